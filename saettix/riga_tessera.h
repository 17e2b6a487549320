#pragma once
// The archer rows of "get_tessere" and the role lists of "get_ruoli", read the one
// way every staff list and picker reads them.
//
//     for (const Json &riga : righe)
//         if (!RigaTessera::base(riga))
//             combo->addItem(RigaTessera::testoOpzione(riga), RigaTessera::campo(riga, 0));
//
// A row is [card, name part 1, name part 2, optional expiry]; fields may come as
// texts or numbers: a card sent as a JSON number prints as an integer (no
// exponent), a null or missing field gives "".
#include "json.h"

#include <QColor>
#include <QCoroTask>
#include <QDate>
#include <QString>

#include <array>
#include <optional>

namespace RigaTessera {

// The text form of field `i`.
QString campo(const Json &riga, int i);
// Rows whose [1] is "base" are not archers.
bool base(const Json &riga);
// A "get_tessere" reply (a JSON list) read as its archer rows, "base" rows left out.
tk::Esito<Json> leggiArcieri(const QString &risposta);

// A "get_tessere" reply with its rows.
struct Tessere
{
    QString risposta;          // as the server sent it; empty when `vuota`
    tk::Esito<Json> arcieri;   // `leggiArcieri` of it; an empty list when `vuota`
    bool vuota = false;        // "no" or "": the server sent no list
};
// Sends "get_tessere" on the session's channel and reads the reply on a worker. Fails
// only with the channel's error ("nessuna connessione" without one); an unreadable
// reply comes back in `arcieri`. Never throws.
QCoro::Task<tk::Esito<Tessere>> carica();
// "[2] [1]".
QString nomeVisualizzato(const Json &riga);
// "[2] [1] ([0])".
QString testoOpzione(const Json &riga);
// "[2] [1] [0]" lower-cased: a picker's row matches when it contains the lower-cased query.
QString testoRicerca(const Json &riga);
// The expiry of [3]; none for an absent or null field, "null" and "".
std::optional<QString> scadenza(const Json &riga);
// The rows of the staff lists' search: those whose [0], [1] or [2], each alone,
// contains the trimmed query, case aside (all of them for a blank query).
Json filtra(const Json &righe, const QString &testo);

} // namespace RigaTessera

namespace MappaRuoli {

// The administrators' list: "Admin", else "Amministratori", else empty. Fails when
// the value there is not a list.
tk::Esito<Json> amministratori(const Json &mappa);

// The six roles an administrator grants, in the dialog's and the saving order
// ("Istruttori", "Gestore_gare", "Gestore_atleti", "Gestore_bacheca",
// "Gestore_magazzino", "Contabile").
struct RuoloModificabile
{
    const char *lista;
    const char *titolo;
    const char *sottotitolo;
};
inline constexpr std::array<RuoloModificabile, 6> modificabili = {{
    {"Istruttori", "Istruttore", "Vede i profili e assegna allenamenti"},
    {"Gestore_gare", "Gestione Gare", "Crea gare e conferma iscrizioni"},
    {"Gestore_atleti", "Gestione Atleti", "Aggiunge/Rimuove atleti"},
    {"Gestore_bacheca", "Gestione Bacheca", "Concedi l'accesso alla Bacheca"},
    {"Gestore_magazzino", "Gestione Magazzino", "Gestisce l'inventario e i prestiti"},
    {"Contabile", "Contabile", "Gestisce bilanci, resoconti e quote"},
}};
using Stati = std::array<bool, modificabili.size()>;

// The "get_ruoli" reply for the roles dialog: "no" or "" fail with "Errore server";
// a JSON object whose "Contabile", "Gestore_bacheca" and "Gestore_magazzino" become
// empty lists when absent or null (added at the end, in this order), and whose
// first three lists must be lists. Other keys stay as received.
tk::Esito<Json> perDialogo(const QString &risposta);
// Whether a list holds the card (elements read as texts).
bool contiene(const Json &lista, const QString &tessera);
// The switch states of the card.
Stati stati(const Json &mappa, const QString &tessera);
// Each list in order: on, the card appended when missing; off, its first
// occurrence removed. Nothing else changes.
void applica(Json &mappa, const QString &tessera, const Stati &stati);

} // namespace MappaRuoli

// The certificate status line of an expiry text, counted from `oggi`.
struct StatoCertificato
{
    enum class Colore { Grigio, Rosso, Arancione, Verde };
    QString testo;
    Colore colore = Colore::Grigio;
};
StatoCertificato statoCertificato(const std::optional<QString> &scadenza, QDate oggi);
// The date of an expiry text: "yyyy-MM-dd", optionally followed by a time after
// "T" or a blank; an invalid date when it does not read.
QDate dataScadenza(const QString &scadenza);
