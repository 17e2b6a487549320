#pragma once
// What of the archer record has yet to reach the server: the parts written whole that the
// server has not acknowledged, with the roads that store them. Static members only, read
// and written on the UI thread. Who is logged in (card, roles, channel) is `DatiGlobali`'s.
//
//     QCoro::Task<> invio = SessioneUtente::inviaInSospeso();   // every pending part, by its road
//
// It lies above the session state (`DatiGlobali`, whose channel it uses) and below the stores
// of the record, which it never names: the record the parts are read from is given to it
// (`usaRecord`, by the session roads), and each
// store of a part registers the road that stores it (`registraStrada`), both when the
// program loads. A part whose road is not registered is never sent.
// Surprising: editing the record marks nothing. A part is pending from the start of a store
// of it (`segnaNonInviato`) for as long as it differs from `copiaServer`, and the count that
// the unsent-changes mark follows (`nonInviate`) is recounted only at a local save, a reload
// or an acknowledgement.
#include "contatore_osservabile.h"
#include "json.h"

#include <QCoroTask>

#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Connessione;

// The parts of the archer record that this device writes whole: `vet` (set_vet),
// `Archi` (set_archi) and the personal data `mano`, `data_di_nascita`, `agg` (set_dp).
enum class ParteRecord { Vet, Archi, DatiPersonali };

class SessioneUtente
{
public:
    SessioneUtente() = delete;

    // The failure of a call whose channel stopped being the session's meanwhile.
    static inline const QString canaleCambiato = QStringLiteral("la sessione è cambiata durante la sincronizzazione");


    // Starts `lavoro` without waiting for it. A failure that escapes it writes one
    // console line `contesto` + the error instead of ending the program.
    static void avviaStaccato(std::function<QCoro::Task<>()> lavoro, const QString &contesto);

    // ---- Pending parts ---------------------------------------------------------

    // Changes not acknowledged by the server. `copiaServer` holds the parts written
    // whole as the server holds them, as far as this device knows: taken from every
    // record received and from every store the server acknowledged. A part of the record
    // that differs from it is pending: kept with the local copy, sent at start, after
    // every reconnection and after every reload, and merged onto every record received
    // before that record replaces the session's (see `DatiGlobali::sincronizzaArciere`).
    static inline Json copiaServer = Json::object();
    // A store of `parte` starts: the part is pending while it differs from
    // `copiaServer`, until the server acknowledges it (the count follows at the next
    // local save, so a store on its way shows no mark).
    static void segnaNonInviato(ParteRecord parte);
    // The number of pending parts (0 to 3), recounted after every local save and reload:
    // the unsent-changes mark listens to it.
    static ContatoreOsservabile nonInviate;
    // While something is pending after a channel failure (not a refusal), how often a
    // store is tried again (tests shorten it).
    static inline std::chrono::milliseconds intervalloRiprova = std::chrono::seconds(30);
    static bool inSospeso(ParteRecord parte);
    // How the last store at its turn ended: only after a channel failure (the server may
    // come back), not after a refusal, is a pending part tried again by the clock.
    static void esitoUltimoInvio(bool canaleFallito);
    // The keys of `parte` present in the record (a copy).
    static Json valoreParte(ParteRecord parte);
    static Json valoreParte(ParteRecord parte, const Json &record);
    // A store of `valore` (a `valoreParte`) leaves: until a reply or a record comes, the
    // server may or may not hold it, and a record received that holds it as sent is not
    // merged with it a second time (FusioneRecord::baseDopoInvio).
    static void invioPartito(ParteRecord parte, const Json &valore);
    // The server acknowledged a store of `valore` (a `valoreParte` taken when it was sent).
    static void confermaInvio(ParteRecord parte, const Json &valore);
    // Some part is pending now.
    static bool haModificheInSospeso();
    // Stores every pending part through the road registered for it, one round at a time;
    // a call during a round asks for one more. Never throws.
    static QCoro::Task<> inviaInSospeso();

    // ---- Registration, when the program loads ----------------------------------

    // The store of `parte` when it is pending (its store, sending it only if still pending
    // at its turn).
    using Strada = std::function<QCoro::Task<>()>;
    static void registraStrada(ParteRecord parte, Strada strada);
    // The archer record the parts are read from; it outlives the session.
    static void usaRecord(const Json &record);

    // ---- For the session road, which replaces all this with each record ---------

    static constexpr ParteRecord parti[] = {ParteRecord::Vet, ParteRecord::Archi, ParteRecord::DatiPersonali};
    // Parts whose last store did not reach the server, by `ParteRecord`.
    using Segnate = std::array<bool, 3>;
    static inline Segnate segnate{};
    // Whether `a` and `b` hold the same keys of `parte` with the same values.
    static bool stessaParte(ParteRecord parte, const Json &a, const Json &b);
    // `valore` (a valoreParte) written over the keys of `parte` in `record`.
    static void scriviParte(ParteRecord parte, Json &record, const Json &valore);
    // The values of `parte` sent since the server was last heard of, with no reply yet:
    // the server may hold any of them. `dimenticaInvii` forgets them all.
    static const std::vector<Json> &senzaRisposta(ParteRecord parte);
    static void dimenticaInvii();
    // The personal trainings this device removed (as the server last took them) that
    // `ricevuto` brings back: new on the server since `prima` and matching one removed
    // here. They are forgotten as removed; `dimenticaEliminati` forgets all of them.
    static Json eliminatiTornati(const Json &prima, const Json &ricevuto);
    static void dimenticaEliminati();
    // Session roads running (their count): meanwhile the clock tries no store, and a store
    // of a part waits for them at its turn, so that the record they bring is merged into
    // it first and no store goes out on a copy older than what the server announced.
    static ContatoreOsservabile sincronizzazioni;
    static QCoro::Task<> attendiSincronizzazioni();
    // One more round after the one running, if any.
    static void chiediAltroGiro();
    // `nonInviate` and the clock of the stores tried again, after the record changed.
    static void ricontaNonInviate();
    // `inviaInSospeso` without waiting for it, when something is pending.
    static void avviaInvioInSospeso();
};
