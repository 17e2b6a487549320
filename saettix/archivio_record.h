#pragma once
// Storing the parts of the archer record other than `vet`: the bows (`set_archi`)
// and the personal data (`set_dp`), with the same steps as `salvaVet`.
//
//     const auto esito = co_await ArchivioRecord::salvaArchi();   // never throws
//     if (!esito.errore.isEmpty()) mostraErrore();                 // console line written
//
// A reply "no", "No" or "" is a refusal: `ultimaModifica` is kept. Every other
// reply is the record's new stamp. The record is saved on the device whether or
// not the server took it. Neither function touches `DatiGlobali::triggerAggiornamento`.
// The store of the bows and the one of the personal data are the roads that
// `SessioneUtente::inviaInSospeso` takes for those parts (registered when the program loads).
#include "comando.h"
#include "json.h"
#include "sessione_utente.h"
#include "toolkit/esito.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace ArchivioRecord {

// How a store of a part ended.
struct EsitoSalvataggio
{
    bool inviato = false;        // the server took it (`ultimaModifica` updated)
    bool salvatoLocale = false;  // the record is saved on the device
    bool rifiutato = false;      // the server answered "no", "No" or "" (not a channel failure)
    QString errore;              // "" when both went well (or there was no channel)
};

// "set_archi||" + the JSON of `archi` (a "|" in a text escaped).
Comando comandoArchi(const Json &archi);
// "set_dp||" + `mano` + "||" + `data_di_nascita` + "||" + the JSON of `agg`
// ("" for an absent text, {} for an absent map). A "|" in the two plain texts
// is dropped, so the fields can never shift.
Comando comandoDatiPersonali(const Json &arciere);

// `chiedi` on the session's channel, but the command is made by `comando` only when
// the channel is free, right before it goes: a store then carries the record as it is
// at its turn, never as it was before a reload that went first. No command then
// (nullopt): nothing is sent, and the failure returned says nothing of the channel.
QCoro::Task<tk::Esito<QString>> inviaAlTurno(std::function<std::optional<Comando>()> comando);

// The reply of a storing command (`inviaAlTurno`): a refusal or the channel's
// failure as the error; else the new stamp, already stored as `ultimaModifica`.
tk::Esito<QString> aggiornaStamp(const tk::Esito<QString> &risposta);

// The one store of a part written whole: with a channel, at its turn
// (`inviaAlTurno`), the part as it is then (`SessioneUtente::valoreParte`) made
// into `comando` and sent, its stamp taken (`aggiornaStamp`); taken, that value is the
// server's copy (`SessioneUtente::confermaInvio`), else (or without a channel) the part is
// pending (`SessioneUtente::segnaNonInviato`). Then the local save, whether or not the
// server took it. A failure writes one console line (`contesto` + the cause, or
// "Errore salvataggio locale: " + the cause). Never throws.
// `soloInSospeso`: at its turn, a part no longer pending (a store queued before took the
// same value) is not sent again, and counts as taken.
QCoro::Task<EsitoSalvataggio> salva(ParteRecord parte, std::function<Comando(const Json &valore)> comando,
                                    QString contesto, bool soloInSospeso = false);

// `salva` of the record's whole `Archi` list ("Errore salvataggio archi: ").
QCoro::Task<EsitoSalvataggio> salvaArchi(bool soloInSospeso = false);
// `salva` of the record's personal data ("Errore auto-salvataggio Dati Personali: ").
QCoro::Task<EsitoSalvataggio> salvaDatiPersonali(bool soloInSospeso = false);

} // namespace ArchivioRecord
