#pragma once
// Files between the application and the club server, as base64 text over the
// command channel: uploads in slices of 262144 characters, one command each,
// strictly in turn; downloads whole (pictures, when a record's attachments are
// listed) or slice by slice under a progress dialog the user can cancel.
//
//     const QString nome = TrasferimentoAPacchetti::nomeMemorizzato(f.nome);
//     auto r = co_await TrasferimentoAPacchetti::caricaFile(
//         Comando(QStringLiteral("carica_file_chunk_bacheca")) << id, nome, f.b64,
//         [&](int i, int t) { stato->impostaTesto(...); }, [&] { return annullato; });
//     TK_ESCI_SE_CHIUSA(g);
//
//     m_allegati = co_await TrasferimentoAPacchetti::elencaAllegati(json::testo(msg, "paths_allegati"));
//     auto b64 = co_await TrasferimentoAPacchetti::scaricaFile(this, voce);   // nullopt: cancelled / failed
//
// Each user of the design gives its own command head; the board's is
// "carica_file_chunk_bacheca" with the message id. The channel is DatiGlobali::connessione.
// Failures come back as values (tk::Esito, a `Motivo` kind); the slices already sent stay.
// A slice waits for its reply at most `attesaPacchetto`, the channel's time-out: a
// server that stopped answering ends the upload then, while the channel goes on trying
// to reach it again on its own.
#include "comando.h"
#include "toolkit/esito.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

struct FileDaCaricare
{
    QString nome;          // base name as picked, or generated for a camera photo
    QString b64;           // standard base64 of the content (a picture already prepared)
    QString origine;       // the path it was read from; empty for a camera photo
    QString memorizzato;   // the stored name, once given: a retry sends the file under it again
};

struct VoceAllegato
{
    QString path;               // the server path as listed
    QString nome;               // its last segment
    QString b64;                // the content, empty until fetched
    bool isDownloaded = false;  // b64 holds the content
};

class TrasferimentoAPacchetti
{
public:
    TrasferimentoAPacchetti() = delete;

    static constexpr qsizetype dimensionePacchetto = 262144;
    static constexpr qint64 dimensioneMassimaFile = 20971520;
    static constexpr std::chrono::milliseconds attesaPacchetto{8000};

    // The last segment of a path after "/" and after "\".
    static QString nomeBase(const QString &percorso);
    // Milliseconds of `orologio` (the local clock by default), "_", then `nome` with
    // blanks, "|", "/", "\" and control characters as "_".
    static QString nomeMemorizzato(const QString &nome, const std::function<qint64()> &orologio = {});
    // The text after the first "_" with the other "_" as blanks; `nome` when it has none.
    static QString nomeVisualizzato(const QString &nome);
    // After the last ".", lower-cased; the whole name lower-cased when there is none.
    static QString estensione(const QString &nome);
    static bool isImmagine(const QString &estensione);   // jpg, jpeg, png

    // "Caricamento file k di n...\n(Pacchetto i di t)"
    static QString testoProgressoCaricamento(int file, int file_totali, int pacchetto, int pacchetti);

    // Sends `b64` in slices as `testa`'s fields then nome, i, t, slice; `progresso(i, t)`
    // before each, `annullato()` tested before each. An empty text sends nothing. A slice
    // answered "no" or "" ends it as a failure.
    static QCoro::Task<tk::Esito<>> caricaFile(Comando testa, QString nomeMemorizzato, QString b64,
                                               std::function<void(int, int)> progresso,
                                               std::function<bool()> annullato);

    // The attachments of a `paths_allegati` text: pictures fetched whole ("No" leaves
    // them out), other files listed unfetched. A failure ends the listing with what it
    // has (a console line gives the cause).
    static QCoro::Task<QList<VoceAllegato>> elencaAllegati(QString pathsAllegati);

    // Downloads `voce` slice by slice under the progress dialog on `da`'s window; the
    // joined base64 text, or nullopt when cancelled ("Download annullato.") or failed
    // or empty ("Errore durante il download."). The dialog is closed in every case.
    static QCoro::Task<std::optional<QString>> scaricaFile(QWidget *da, VoceAllegato voce);

    // Reads a picked file for upload (`origine` its path): nullopt when unreadable or larger
    // than the limit. Pictures are prepared off the UI thread; the bytes' base64 when that
    // yields nothing.
    static QCoro::Task<std::optional<FileDaCaricare>> leggiFile(QString percorso);

    // The bytes of a picked file, read on a worker. Fails with "Impossibile leggere il
    // file <nome>." when it does not open or read, and with "Il file <nome> è troppo
    // grande." when `massimo` (bytes, > 0) is exceeded; the cause goes to the console.
    static QCoro::Task<tk::Esito<QByteArray>> leggiByte(QString percorso, qint64 massimo = 0);

    // The system's open dialog through the file-selection plug-in, several files, one
    // group "File supportati" (or `gruppo` of `estensioni`); the chosen paths (empty
    // when cancelled or failed).
    static QCoro::Task<QStringList> scegliFile(QString titolo = {}, QString gruppo = {}, QStringList estensioni = {});
    // Pictures only: the group "Immagini supportate" (jpg, jpeg, png).
    static QCoro::Task<QStringList> scegliImmagini();
    // One file: the first path chosen, "" when cancelled; a channel failure as its error.
    static QCoro::Task<tk::Esito<QString>> scegliUnFile(QString titolo, QString gruppo, QStringList estensioni);
};
