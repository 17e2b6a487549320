#pragma once
// An athlete's assigned trainings as the instructor reads and writes them with
// "get_allenamenti" / "set_allenamenti". Every write re-reads the server's list
// and applies its one change to that fresh list, so sheets the athlete recorded
// meanwhile survive and nothing is written over a list that could not be read:
//
//     const auto esito = co_await AllenamentiAssegnati::modifica(tessera, cambia);
//     TK_ESCI_SE_CHIUSA(g);
//     if (esito.stato == AllenamentiAssegnati::Stato::Sparito) ...   // nothing sent
//
// `cambia` edits the fresh list in place and returns false when the training it
// looks for is no longer there.
#include "json.h"
#include "toolkit/esito.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace AllenamentiAssegnati {

// The athlete's list; "no" and "" read as nothing assigned (an empty list). Fails on
// a channel failure or a reply that is not a JSON list.
QCoro::Task<tk::Esito<Json>> carica(QString tessera);

enum class Stato { Inviato, Sparito, Errore };
struct EsitoModifica
{
    Stato stato = Stato::Errore;
    Json lista = Json::array();   // the list sent (when Inviato)
    QString errore;
};
QCoro::Task<EsitoModifica> modifica(QString tessera, std::function<bool(Json &)> cambia);

// Position in `lista` of the training with that identity
// (`RiferimentoAllenamento::identitaAllenamento`) and that `cose_da_fare`; -1 if none.
int trova(const Json &lista, const QString &identita, const QString &coseDaFare);

} // namespace AllenamentiAssegnati
