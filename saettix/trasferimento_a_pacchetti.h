#pragma once
// Files between the application and the club server, as base64 text over the
// command channel (picked by `SceltaFile`, read by `LetturaFile`, named by `NomiFile`): uploads in slices of 262144 characters, one command each,
// strictly in turn; downloads whole (pictures, when a record's attachments are
// listed) or slice by slice under a progress dialog the user can cancel.
//
//     const QString nome = NomiFile::nomeMemorizzato(f.nome);   // nomi_file.h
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
    static constexpr std::chrono::milliseconds attesaPacchetto{8000};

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
};
