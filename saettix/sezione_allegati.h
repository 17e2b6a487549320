#pragma once
// The attachments section of the screens that add files to a record or show them.
//
// `costruisciSezioneAllegati(col, pagina, o)` adds, to a page's column, on each rebuild:
// - the head row: the bold title and either the add commands ("Scatta"/"Scegli",
//   disabled while files are prepared) or the "Gestisci" toggle ("Fine" while on);
// - while files are prepared (`o.preparazione`), the thin endless bar under it;
// - while files are sent or listed (`o.inCorso`), the ring (with the fraction when
//   there is a state text) and the state line, instead of what follows;
// - the tiles, or the empty line; in management mode, the row of `o.gestione->comandi`.
//
//     costruisciSezioneAllegati(col, this, {
//         .titolo = "Allegati (PDF, Immagini, DOC):",
//         .comandi = {{"Scatta", "photo_camera", "scattaFoto", [this] { _scattaFoto(); }}, ...},
//         .preparazione = _elaborazioneFile,
//         .voci = voci, .lato = 120, .iconaBadge = "cancel"});
//
// The files come in through `leggiPercorsi` (the chosen paths, the size limit, the
// room left) and `fotoScattata` (the camera's picture, prepared for upload); the
// editors make the record they go under with `creaRecord`.
#include "toolkit/pulsanti.h"
#include "toolkit/testi.h"
#include "trasferimento_a_pacchetti.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QVBoxLayout;
class QWidget;

struct ComandoAllegati
{
    QString testo;   // the tooltip of an icon-only command
    QString icona;
    QString nome;    // object name
    std::function<void()> azione;
    tk::TipoPulsante tipo = tk::TipoPulsante::Contorno;
};

struct VoceAllegati
{
    QString nome;                  // as shown (its extension picks picture or icon)
    QString b64;                   // the content, for card tiles
    QImage anteprima;              // the decoded preview, for painted tiles
    std::function<void()> tocco;   // opens it; none: the tile ignores taps
    std::function<void()> badge;   // removes or deletes it; none: no badge
};

struct GestioneAllegati
{
    bool attiva = false;
    QString testo;   // "Gestisci File", "Gestisci Foto"
    QString nome;    // object name of the toggle
    std::function<void()> cambia;
    QList<ComandoAllegati> comandi;   // the row under the tiles while on
    int altezzaComandi = 0;           // 0: their own height
};

struct OpzioniSezioneAllegati
{
    QString titolo;
    QString nomeTitolo;
    int larghezzaTitolo = 0;   // > 0: the title is cut to it with "…"

    // Add commands at the right of the title (the editors).
    QList<ComandoAllegati> comandi;
    bool soloIcone = false;   // icon buttons, `testo` as their tooltip
    bool preparazione = false;
    QString nomePreparazione;

    // The toggle at the right of the title (the detail screens).
    std::optional<GestioneAllegati> gestione;

    // Sending or listing: the ring and its state line in place of the tiles.
    bool inCorso = false;
    int latoAnello = 48;
    QString nomeAnello;
    bool conStato = true;   // false: the ring alone
    QString stato;          // empty: "Recupero informazioni allegati..." and an endless ring
    QString nomeStato = QStringLiteral("statoAllegati");
    double progresso = 0;

    // The tiles: cards (`b64`) sized to the width up to `lato`, or painted tiles
    // (`anteprima`) of side `lato`, or three to a row with `trePerRiga`.
    QList<VoceAllegati> voci;
    bool tessereCard = false;
    int lato = 120;
    bool trePerRiga = false;
    QString iconaBadge = QStringLiteral("close");
    QString testoVuoto;   // empty: nothing shown for no tiles
    QString nomeVuoto;
    tk::StileTesto stileVuoto = tk::StileTesto::Corpo;
};

void costruisciSezioneAllegati(QVBoxLayout *col, QWidget *pagina, const OpzioniSezioneAllegati &o);

struct OpzioniLettura
{
    // The room left for files (checked before and after each read); none: no limit.
    std::function<int()> posti;
    bool limiteDimensione = true;   // files over TrasferimentoAPacchetti::dimensioneMassimaFile are refused
    QString testoTroppoGrande;      // "%1" the file's name; empty: refused without a message
    std::function<void(const QString &percorso)> illeggibile;
    bool fermaSeIlleggibile = false;
};

// Finita: every path was tried; Piena: no room left for the rest; Fermata: an
// unreadable file (with `fermaSeIlleggibile`) or `prendi` stopped it; Chiusa: the page went.
enum class EsitoLettura { Finita, Piena, Fermata, Chiusa };

// Reads `percorsi` in turn and hands each file to `prendi` (false stops). A refused
// file shows its orange message on `pagina`.
QCoro::Task<EsitoLettura> leggiPercorsi(QWidget *pagina, QStringList percorsi, OpzioniLettura o,
                                        std::function<QCoro::Task<bool>(FileDaCaricare)> prendi);

// The record the files go under, created by `comando` (sent once; a retry reuses the
// id): the id the server answered, a whole number of at least 1, or why there is none
// ("risposta " and the reply, or the channel's error with `connessione`).
struct RecordCreato
{
    std::optional<qint64> id;
    QString causa;
    bool connessione = false;
};
QCoro::Task<RecordCreato> creaRecord(QString comando);

// The camera's picture prepared for upload, named `nome` with "%1" the time in ms;
// nothing when none was taken or `pagina` closed. `presa` runs once there is a picture.
QCoro::Task<std::optional<FileDaCaricare>> fotoScattata(QWidget *pagina, QString nome, std::function<void()> presa);
