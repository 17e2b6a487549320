#pragma once
// The staff's composer of a board message: title, text and up to 10 files (picked
// or from the camera), shown as tiles. "Pubblica" creates the message, then sends
// its files slice by slice under a progress view with "Annulla". Returns true once
// published (also when the upload was cancelled); nothing when left by back before.
#include "trasferimento_a_pacchetti.h"

#include "toolkit/pagina.h"

#include <QImage>
#include <QList>

#include <memory>

class QLineEdit;
class QPlainTextEdit;

class EditorMessaggioBachecaPage : public tk::Pagina
{
    Q_OBJECT
public:
    static constexpr int massimoFile = 10;
    static constexpr int latoTessera = 120;

    explicit EditorMessaggioBachecaPage(QWidget *genitore = nullptr);

    QLineEdit *campoTitolo() const { return _campoTitolo; }
    QPlainTextEdit *campoTesto() const { return _campoTesto; }
    const QList<FileDaCaricare> &fileDaCaricare() const { return _fileDaCaricare; }
    bool elaborazioneFile() const { return _elaborazioneFile; }
    bool pubblicazione() const { return _pubblicazione; }
    QString statoCaricamento() const { return _statoCaricamento; }
    double progresso() const { return _progresso; }

    QCoro::Task<> _selezionaFile();
    QCoro::Task<> _scattaFoto();
    QCoro::Task<> _salvaMessaggio();
    void annulla() { *_annullato = true; }

    bool richiestaIndietro() override;

protected:
    void costruisci(QWidget *area) override;

private:
    void accoda(FileDaCaricare f);
    QCoro::Task<> anteprima(QString b64);
    QWidget *vistaModulo();
    QWidget *vistaPubblicazione();

    QLineEdit *_campoTitolo;
    QPlainTextEdit *_campoTesto;
    QList<FileDaCaricare> _fileDaCaricare;
    QHash<QString, QImage> m_anteprime;   // by content, decoded at tile size
    bool _elaborazioneFile = false;
    bool _pubblicazione = false;
    // Shared with the upload in flight, which may outlive the page (back while publishing).
    std::shared_ptr<bool> _annullato = std::make_shared<bool>(false);
    double _progresso = 0;
    QString _statoCaricamento;
};
