#pragma once
// "Aggiungi Articolo": registers a new warehouse item with up to 5 photos. Saving
// creates the item, sends each photo in slices under its id and closes with true.
//
// A save that fails after the server gave the item's id keeps that id: the next
// "Salva in Magazzino" sends only the photos not yet sent whole, under it, and never
// creates a second item.
#include "toolkit/pagina.h"
#include "trasferimento_a_pacchetti.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <optional>

class QPlainTextEdit;
namespace tk { class CampoTesto; }

class EditorArticoloMagazzinoPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit EditorArticoloMagazzinoPage(QWidget *genitore = nullptr);

    static constexpr int massimoFoto = 5;
    const QList<FileDaCaricare> &immagini() const { return _immagini; }
    bool elaborazioneFoto() const { return _elaborazioneFoto; }
    bool salvataggio() const { return _salvataggio; }
    std::optional<qint64> idArticoloCreato() const { return m_idCreato; }
    // Files chosen elsewhere than the dialog, prepared as `_selezionaImmagini` prepares them.
    QCoro::Task<> aggiungiPercorsi(QStringList percorsi);
    QCoro::Task<> _scattaFoto();
    QCoro::Task<> _salvaArticolo();

protected:
    void costruisci(QWidget *area) override;

private:
    QCoro::Task<> _selezionaImmagini();
    QCoro::Task<> anteprima(QString b64);
    void aggiungi(FileDaCaricare f);

    QList<FileDaCaricare> _immagini;
    bool _elaborazioneFoto = false;
    bool _salvataggio = false;
    double _progresso = 0;
    QString _testoProgresso;
    std::optional<qint64> m_idCreato;   // the item the server created for this form
    QHash<QString, QImage> m_anteprime;  // by base64 text

    tk::CampoTesto *_campoNome;
    tk::CampoTesto *_campoCategoria;
    tk::CampoTesto *_campoQuantita;
    QPlainTextEdit *_campoDescrizione;
};
