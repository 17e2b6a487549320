#pragma once
// The attachments of a screen that adds files to a record or shows them: an object held
// by the page (its child), which owns the section's state and behaviour and adds the
// section to the page's column on each rebuild. Two kinds, one look:
//
//     // An editor: files picked ("Scegli") or shot ("Scatta") wait as tiles with a cross;
//     // the page's save sends them once its record exists.
//     m_allegati = SezioneAllegati::editor(this, {
//         .titolo = QStringLiteral("Allegati (%1/%2):"), .massimo = 10,
//         .testoTroppoGrande = QStringLiteral("%1 supera i 20MB."),
//         .record = [this] { return recordCreato(); }});       // none until it exists
//     m_allegati->costruisci(col);                              // in costruisci()
//     m_allegati->inizia(QStringLiteral("Creazione messaggio in corso..."));   // the save starts
//     auto salvataggio = m_allegati->salva(m_record, crea, campi, modifica);   // the record, then its files
//     const RecordCreato salvato = co_await salvataggio;        // no id: the record or a file failed
//
//     // A detail: the record's files, "Gestisci File"/"Fine", deleting, adding at once.
//     m_allegati = SezioneAllegati::dettaglio(this, {
//         .titolo = QStringLiteral("Allegati (PDF, Word, Immagini):"),
//         .testoVuoto = QStringLiteral("Nessun file allegato."),
//         .record = [this] { return RecordAllegati{.comando = Comando(fette) << id, .oggetto = QStringLiteral("messaggio")}; },
//         .percorsi = [this](bool rileggi) -> QCoro::Task<std::optional<QString>> { ... },
//         .elimina = [this](VoceAllegato v) -> QCoro::Task<bool> { ... }});
//     m_allegati->_scaricaInfoImmagini();                                   // in impostazione()
//
// What it does, the same on every screen:
// - "Scegli" opens the file dialog (every supported file, or pictures only), "Scatta" the
//   camera (`fotocamera::scatta`); full (`massimo`), both say "Massimo N file ammessi." /
//   "Massimo N foto." instead. Chosen files pass `leggiPercorsi` (20 MB, the room left; an
//   unreadable one is skipped with a console line); a file picked again replaces its copy
//   still waiting. Each file gets its stored name once, kept across retries, so a file
//   reaches the record once.
// - Files wait in a queue. An editor shows them (and those already sent under its
//   record, without the cross) until its save; a detail sends them at once and keeps
//   those whose upload failed, veiled "In attesa", with "Riprova" beside them and in the
//   red bar, until they are sent or dropped by their cross.
// - `invia` sends the queue in slices under `record().comando`, with the progress text
//   (files and slices) and the ring; `annulla` stops before the next slice. With
//   `record().conserva` the queue is written on the device first and each file dropped
//   from there once sent: a program closed meanwhile offers them at the next opening of
//   the record's detail (`caricamentoIncompleto::offri`).
// - A detail lists the record's files from `percorsi` (pictures fetched whole), decodes
//   the previews on a worker, opens a file on a tap (downloading it first when needed),
//   deletes through `elimina` in "Gestisci" mode and lists again after every change.
//   Without `record` it is read-only: no toggle, and no head while there is nothing.
// Fixed object names: "titoloAllegati", "gestisciAllegati", "scattaAllegato",
// "scegliAllegato", "preparazioneAllegati", "anelloAllegati", "statoAllegati",
// "nessunAllegato", "attesaAllegati", "riprovaAllegati", the tiles "tesseraAllegato" in
// "grigliaAllegati"; the sending view "anelloInvio", "statoInvio", "annullaInvio".
//
// Its pieces, each in a file of its own: `RecordUnaVolta` (record_una_volta.h: the record
// an editor makes once, taken by `salva`), `TessereAllegati` (tessere_allegati.h: the tiles
// and their previews), `leggiPercorsi` (lettura_percorsi.h: the chosen paths, the size
// limit, the room left), `fotoScattata` (foto_scattata.h: the camera's picture, prepared
// for upload).
#include "caricamento_incompleto.h"
#include "comando.h"
#include "lettura_file.h"
#include "record_una_volta.h"
#include "tessere_allegati.h"
#include "toolkit/esito.h"
#include "trasferimento_a_pacchetti.h"
#include "visualizzatori_allegati.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;
class QWidget;
namespace tk { class Pagina; }

// The record the files go to.
struct RecordAllegati
{
    // The slice command with the record's fields (carica_file_chunk_bacheca, 12); none:
    // nowhere to send.
    std::optional<Comando> comando;
    QString oggetto;          // the questions' noun, masculine: "messaggio", "movimento"
    QString premessa;         // an editor left with files missing asks "<premessa>, ma ..."
    std::optional<Comando> comandoElimina;   // its "Elimina"; none: the editor is left without asking
    bool conserva = false;    // the files waiting are kept on the device until sent or dropped
};

class SezioneAllegati : public QObject
{
    Q_OBJECT
public:
    struct Opzioni
    {
        QString titolo;              // bold; "%1" the section's files, "%2" `massimo`
        int massimo = 0;             // files at most; 0: no limit
        // Pictures only: the group "Immagini supportate", no size message (the reader
        // refuses what is over the limit), photos "Foto_<ms>.jpg", the texts of photos.
        bool soloImmagini = false;
        QString testoTroppoGrande;   // "%1" the name; empty: refused silently
        // The record; none while the editor's is not created (or for a read-only detail).
        std::function<std::optional<RecordAllegati>()> record;

        // Detail only.
        QString testoVuoto;          // no files; empty: nothing then
        // The record's `paths_allegati` text as the page holds it, or read again from the
        // server after an upload (`rileggi`); none when it cannot be read (the list stays).
        std::function<QCoro::Task<std::optional<QString>>(bool rileggi)> percorsi;
        // Deletes one stored file on the server and from the page's record; false when
        // it did not (the page has said why).
        std::function<QCoro::Task<bool>(VoceAllegato)> elimina;
        TestiApertura apertura;
        QString testoFileAggiunti;   // green, once added files are listed; empty: nothing
    };

    static SezioneAllegati *editor(tk::Pagina *pagina, Opzioni o);
    static SezioneAllegati *dettaglio(tk::Pagina *pagina, Opzioni o);

    // Adds the section to `col` (on every rebuild of the page).
    void costruisci(QVBoxLayout *col);
    // An editor's save: the ring of the file being sent, the state text and "Annulla";
    // with no file to send, the turning ring above `senzaFile` (when given).
    struct OpzioniInvio
    {
        QColor colore;
        QString senzaFile;
        bool annullabile = true;
    };
    void costruisciInvio(QVBoxLayout *col, const OpzioniInvio &o);

    bool occupata() const { return m_caricamentoFoto; }          // a detail lists, sends or deletes
    bool preparazione() const { return m_elaborazioneFile; }  // files are read or prepared
    bool inInvio() const { return m_invio; }
    bool gestione() const { return m_gestioneFile; }
    void impostaGestione(bool si);
    QString stato() const { return m_testoProgresso; }
    double progresso() const { return m_progresso; }
    bool annullato() const { return *m_annullato; }
    bool modificato() const { return m_modificato; }      // a detail added or deleted files
    const QList<VoceAllegato> &elenco() const { return m_elenco; }   // a detail's stored files
    QImage anteprima(int indice) const;                   // of `elenco()`, at tile size
    QList<FileDaCaricare> inAttesa() const;
    QList<FileDaCaricare> inviati() const;   // an editor's files already under its record
    int conteggio() const;                   // stored or sent, and waiting

    QCoro::Task<> _selezionaFile();
    QCoro::Task<> aggiungiPercorsi(QStringList percorsi);   // as chosen in the dialog
    QCoro::Task<> _scattaNuovaFoto();
    void aggiungi(FileDaCaricare f);                        // a file read elsewhere
    void togli(int indice);                                 // of `inAttesa()`

    // An editor's save starts: `stato` shows, nothing is cancelled yet.
    void inizia(const QString &stato);
    // Sends the files waiting under the record (after the slice in flight, `annulla`
    // stops it: still a success). A failure keeps the files not sent whole.
    QCoro::Task<tk::Esito<>> invia();
    // An editor's save: `record.salva(crea, campi, modifica)`, then `invia`; the record's id,
    // or why there is none yet or why its files did not all go (`connessione` then).
    QCoro::Task<RecordCreato> salva(RecordUnaVolta &record, Comando crea, QStringList campi,
                                    std::function<Comando(qint64)> modifica = {});
    void annulla();
    // A detail sends the files waiting again.
    QCoro::Task<> riprova();
    // An editor is left: false while it asks whether to keep its record without the files
    // waiting (then the page closes with true on "Tieni" or "Elimina").
    bool lascia();

    QCoro::Task<> _scaricaInfoImmagini();   // a detail lists its record's files
    QCoro::Task<> apri(int indice);
    QCoro::Task<> elimina(QString path);

private:
    SezioneAllegati(tk::Pagina *pagina, Opzioni o, bool editor);
    QString chiaveArchivio(const RecordAllegati &r) const;
    void accoda(FileDaCaricare f);
    void anteprimaFile(const VoceInCoda &v);
    QCoro::Task<> elenca(bool rileggi);
    QCoro::Task<> offriInSospeso();
    QCoro::Task<tk::Esito<>> inviaCoda(bool fotoSola);
    QCoro::Task<> _aggiungiNuoviFile(bool foto);
    QCoro::Task<> chiediSeTenere(RecordAllegati r);
    bool pieno();
    void inizioLavoro(const QString &stato);
    void costruisciTestata(QVBoxLayout *col);
    void costruisciTessere(QVBoxLayout *col);

    tk::Pagina *m_pagina;
    Opzioni m_o;
    const bool m_editor;
    TessereAllegati m_tessere;
    QList<VoceInCoda> m_fileDaCaricare;
    QList<VoceInCoda> m_inviati;
    QList<VoceAllegato> m_elenco;
    quint64 m_prossima = 1;
    int m_giro = 0;   // the latest listing
    bool m_caricamentoFoto = false;
    bool m_elaborazioneFile = false;
    bool m_invio = false;
    bool m_gestioneFile = false;
    bool m_modificato = false;
    bool m_domanda = false;
    bool m_offerto = false;
    bool m_conFile = false;   // the save started with files to send
    QString m_testoProgresso;
    double m_progresso = 0;
    // Shared with the upload in flight, which may outlive the page.
    std::shared_ptr<bool> m_annullato = std::make_shared<bool>(false);
};
