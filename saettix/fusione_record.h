#pragma once
// The archer record received from the server merged with this device's changes that
// the server has not acknowledged yet, and the entries of a list followed across it.
//
//     const FusioneRecord::Esito e = FusioneRecord::fondi(base, DatiGlobali::arciere, ricevuto);
//     DatiGlobali::arciere = e.record;   // e.personali[i]: where local training i went
//
// Three copies of the record: `base`, the parts the server held when this device last
// heard from it (a record received or a store acknowledged); `locale`, the record in
// memory; `server`, the one just received. Only the parts written whole by this device
// are merged (`vet`, `Archi`, `mano`, `data_di_nascita`, `agg`); everything else is the
// server's. A part that this device did not change since `base` is the server's whole.
//
// Entries are matched by identity and content, never by position alone: a training by
// `data`, `tipo` and `tipo_gara_ufficiale` and then by the most similar content, order
// kept (a new personal training goes to the top, so equal neighbours are matched from the
// end of the list); a followed competition by `codice`; a bow by `tipo`. Then, entry by
// entry and key by key, what this device changed since `base` wins over the server's;
// what it did not change is the server's.
// - vet[1] (personal trainings), vet[0] and the bows: an entry added here is added (new
//   trainings at the top, bows and competitions at the end); one removed here is removed
//   unless the server changed it meanwhile; one removed on the server is gone unless this
//   device changed it (then it comes back: the change is never dropped silently).
// - vet[2] (assigned): the server's entries, set and order; from this device only
//   `descrizione`, `score` and `allenamento_privato` of the entries it changed.
// - vet[3] (the instructor's note) and every slot after it: the server's.
// - `score` of a training: sheet by sheet, this device's changed sheets over the
//   server's, a sheet changed on both sides merged end by end (`fondiFoglio`); sheets
//   added on either side are kept (the server's first). When a sheet was removed on
//   either side, this device's list stands.
// - a key changed on both sides to different values: the server's stands, and the user
//   is told (`avvisi`) with this device's value to copy; the texts of a training
//   (`descrizione`, `cose_da_fare`) keep both, the server's first.
// - an assigned training the instructor removed: gone, and when this device had changed
//   it, the user is told, with the feedback written here to copy.
// - `agg`: field by field.
#include "json.h"

#include <QList>
#include <QString>

#include <vector>

namespace FusioneRecord {

// For each entry of the first list, the index of the same entry in the second (-1: gone).
using Corrispondenza = std::vector<int>;

// Where new entries of a list usually appear: equal neighbours are matched from there.
enum class Verso { NuoviInTesta, NuoviInCoda };

// The identity text of a training: its `data`, `tipo` and `tipo_gara_ufficiale`.
QString identitaAllenamento(const Json &allenamento);

// Entries of `prima` matched to entries of `dopo`: same identity (`chiave`), then the
// most similar content, order kept; then, for what is left, equal entries in any order.
Corrispondenza abbinaAllenamenti(const Json &prima, const Json &dopo, Verso verso);

// Something the merge did to a change of this device that the user must hear of.
struct Avviso
{
    QString testo;
    QString daCopiare;   // this device's text that did not stand ("" when none)
};

// The same score sheet in two link texts: same kind and page, same archer and day.
bool stessoFoglio(const QString &a, const QString &b);

// A score sheet changed here (`locale`) and elsewhere (`server`) since `base`, merged end
// by end: an end changed on one side only takes that side's; ends added on both sides
// are all kept, the server's first (a table sheet moves this device's into the next
// empty ends); an end changed on both sides (or with no room left) keeps the server's.
struct EsitoFoglio
{
    QString link;
    QList<int> dove;      // end i of `locale` -> its end in `link` (-1: not kept)
    QList<int> contese;   // ends of `locale` (0-based) whose change did not stand
};
EsitoFoglio fondiFoglio(const QString &base, const QString &locale, const QString &server);
// What the user is told of `contese` ("" when empty).
QString testoContese(const QList<int> &contese);

struct Esito
{
    Json record;                  // the server's record with this device's changes
    Corrispondenza personali;     // vet[1] of `locale` -> vet[1] of `record`
    Corrispondenza assegnati;     // vet[2] of `locale` -> vet[2] of `record`
    // Personal trainings removed here that stay, because the server changed them.
    Json tornati = Json::array();
    std::vector<Avviso> avvisi;
};

// The parts of `record` that this device writes whole (the keys that are present).
Json parti(const Json &record);

Esito fondi(const Json &base, const Json &locale, const Json &server);

// `base` (parts) once the server may have taken `inviato` (a part this device sent
// with no reply): where `server` holds what was sent as it was sent (the whole part, an
// entry changed or added, a field of `agg`), that is the server's already, so the
// merge never adds this device's own store a second time.
Json baseDopoInvio(const Json &base, const Json &inviato, const Json &server);

} // namespace FusioneRecord
