#pragma once
// The staff's composer of a board message: title, text and up to 10 files (picked
// or from the camera), shown as tiles. "Pubblica" creates the message, then sends
// its files slice by slice under a progress view with "Annulla". Returns true once
// published (also when the upload was cancelled); nothing when left by back before.
//
// A publication that fails after the server gave the message's id keeps that id:
// the next "Pubblica" sends only what is missing to that message (the title and
// text when changed, the files not yet sent whole, which keep their tiles without
// the remove badge) and never creates a second message. Leaving the composer then
// asks whether to keep the message without the missing files or delete it.
#include "trasferimento_a_pacchetti.h"

#include "toolkit/pagina.h"

#include <QImage>
#include <QList>

#include <memory>
#include <optional>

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
    std::optional<qint64> idMessaggioCreato() const { return m_idCreato; }
    int fileInviati() const { return m_fileInviati; }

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
    QCoro::Task<> chiediSeTenere();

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
    std::optional<qint64> m_idCreato;   // the message the server created for this form
    QString m_titoloInviato, m_testoInviato;   // as the server holds them
    int m_fileInviati = 0;   // the first files of the queue, on the server whole
    bool m_domanda = false;   // the keep-or-delete question is open
};
