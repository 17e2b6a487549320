#pragma once
// Followed competitions inside the archer record (vet[0], records `GaraSeguita`)
// and their registration entries, one text per turn. Free functions over `Json`:
// null reads as absent, unknown keys stay, records are edited in place.
//
// Entry of a turn: "" (free), an entry ("Arco Olimpico Tripla Seniores, Stato:⏳",
// optionally with ", Note: ..." before the status tail) or an unsubscription
// ("d:" + the whole previous entry). The unsubscription's own mark lives in
// `stato_disiscrizione[t]`.
#include "json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Competizioni {

// Status marks.
inline const QString attesa = QStringLiteral("⏳");
inline const QString confermato = QStringLiteral("🟢");
inline const QString listaAttesa = QStringLiteral("🟠");
inline const QString annullato = QStringLiteral("🔴");
inline const QString prefissoDisiscrizione = QStringLiteral("d:");

// The current moment for the date rules; tests replace it.
inline std::function<QDateTime()> adesso = [] { return QDateTime::currentDateTime(); };

// ---- Reading ----------------------------------------------------------------

int numeroTurni(const Json &gara);                  // `turni`, absent = 1
QString voceTurno(const Json &gara, int turno);     // "" past the end or without `partecipi`
bool iscrittoTurno(const Json &gara, int turno);
bool disiscrittoTurno(const Json &gara, int turno);
// The unsubscription's mark of turn t: stato_disiscrizione[t] when not empty, else "⏳".
QString statoDisiscrizione(const Json &gara, int turno);
// partecipi[0] holds "Note" (made with the note field).
bool iscrizioneManuale(const Json &gara);
// The text after ", Stato:" to the end ("" when there is none).
QString statoVoce(const QString &voce);

// Index of the first record of `lista` with that `codice`, else -1.
int trovaIndice(const Json &lista, const QString &codice);

// ---- Dates and display ------------------------------------------------------

enum class Variante { Dettaglio, Elenco };
// The first day of a competition at local midnight; an unreadable or impossible
// date gives `adesso()`. The detail variant cuts at "al" whenever the text holds
// it; the list variant only when it holds both "Dal" and "al".
QDateTime estraiData(const QString &data, Variante variante);
QString nomeMese(int mese);                          // "Gennaio" .. "Dicembre", "" otherwise
QString getIconaGara(const QString &tipo);              // Material icon name
QString luogoBreve(const QString &luogo);            // up to and including the first ")"

// ---- Registration sheet -----------------------------------------------------

bool garaGiovanile(const QString &codice);           // the code begins with "g" or "G"
QStringList archiPer(const QString &tipo);
QStringList divisioniPer(const QString &tipo, bool giovanile);
QStringList calcolaVisualeDinamica(const QString &tipo, const QString &divisione, const QString &arco);
// bow + " " [+ face + " "] + class, then ", Note: " + note when offered, then ", Stato:⏳".
QString componiVoce(const QString &arco, const QString &visuale, const QString &divisione,
                    const std::optional<QString> &nota);

// ---- Writing ----------------------------------------------------------------

// A new record from a competition as shown: every key copied, `turni` set,
// `partecipi` and `stato_disiscrizione` of `turni` empty texts, then the entry.
Json nuovaGaraSeguita(const Json &gara, int turno, const QString &voce);
// Registration for a followed record: partecipi padded to `turni`, the entry set,
// a present stato_disiscrizione[t] emptied.
void registraTurno(Json &gara, int turno, const QString &voce);
// Unsubscription: partecipi[t] = "d:" + voce; stato_disiscrizione padded to
// `turni` (absent: t + 1) with element t = "⏳".
void disiscriviTurno(Json &gara, int turno, const QString &voce);
// Removes, from the end, every record whose partecipi[0] holds "Note" and whose
// first day (list variant) is before `limite`. The number removed.
int rimuoviManualiPassate(Json &lista, const QDateTime &limite);

// ---- Staff answers to the requests ------------------------------------------

// One request row of `get_vet_iscritti_gare`: ["<nome> <cognome>:\n<entry>",
// "<tessera>", "<stato_disiscrizione>"?]. The entry after the first ":\n" is an
// unsubscription when it begins with "d:"; its status is the text after its last
// "Stato:", and the shown detail stops before that tail (", " and blanks dropped).
// A status outside the four marks reads as "⏳".
struct RigaIscrizione {
    bool disiscrizione = false;
    QString nome, dettaglio, tessera;
    QString stato;                 // of the registration
    QString statoDisiscrizione;    // of the unsubscription request
};
RigaIscrizione leggiRigaIscrizione(const Json &riga);
// The mark itself when it is one of the four, else "⏳".
QString statoNoto(const QString &stato);
// The entry with its status set: after its last "Stato:", or as a new
// ", Stato:" tail when it has none.
QString conStato(const QString &voce, const QString &stato);
// Applies the staff's answer to a followed record: the registration's status, or the
// unsubscription's (stato_disiscrizione made of `turni` empty texts when absent).
// false, and the record unchanged, when the turn is beyond the record's lists.
bool applicaStato(Json &gara, int turno, const QString &stato, bool disiscrizione);

} // namespace Competizioni
