/*
 * Tracks, per `ParteRecord`, what of the archer record has yet to reach the server, using the
 * static members of `SessioneUtente` and one function-local `StatoInvio`. A part is pending when
 * it is marked in `segnate` and its keys in the record differ from `copiaServer`. `confermaInvio`
 * writes an acknowledged value into `copiaServer` and clears the mark once the two match.
 * `inviaInSospeso` walks the parts in order, running the registered road of each pending part, and
 * runs further rounds while more are asked for. A timer retries while something is pending after a
 * channel failure, and removed personal trainings are remembered so `eliminatiTornati` can spot
 * them coming back.
 */
#include "sessione_utente.h"

#include "dati_globali.h"
#include "fusione_record.h"
#include "toolkit/console.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <exception>

ContatoreOsservabile SessioneUtente::nonInviate;
ContatoreOsservabile SessioneUtente::sincronizzazioni;

namespace {

const std::vector<const char *> &chiaviDi(ParteRecord parte)
{
    // `DatiPersonali` leaves the switch and falls to the final return, so it gets the three
    // personal-data keys.
    static const std::vector<const char *> vet{"vet"}, archi{"Archi"}, dati{"mano", "data_di_nascita", "agg"};
    switch (parte) {
    case ParteRecord::Vet:
        return vet;
    case ParteRecord::Archi:
        return archi;
    case ParteRecord::DatiPersonali:
        break;
    }
    return dati;
}

struct StatoInvio
{
    const Json *record = nullptr;
    // The three arrays are indexed by `ParteRecord` cast to `size_t`: Vet 0, Archi 1,
    // DatiPersonali 2.
    std::array<SessioneUtente::Strada, 3> strade{};
    std::array<std::vector<Json>, 3> senzaRisposta{};
    // Personal trainings this device removed, as the server last took them.
    Json eliminatiQui = Json::array();
    // `invioInCorso` lets only one round run at a time; `ancora` asks the running round for one
    // more pass.
    bool invioInCorso = false;
    bool ancora = false;
    bool riprova = false;   // the last store at its turn failed on the channel
};

// Function-local: the stores register while the program loads.
StatoInvio &statoInvio()
{
    static StatoInvio s;
    return s;
}

const Json &record()
{
    // Until `usaRecord` is called, an empty object is read, so every part reads as having none of
    // its keys.
    static const Json vuoto = Json::object();
    const Json *r = statoInvio().record;
    return r ? *r : vuoto;
}

// While something is pending, a store is tried every `intervalloRiprova`: with the
// server back, its recovery is the reconnection that sends the rest.
void aggiornaRiprova(bool serve)
{
    static QPointer<QTimer> timer;
    // Without an application object no timer is made, and a timer that exists is stopped.
    if (!serve || !QCoreApplication::instance()) {
        if (timer)
            timer->stop();
        return;
    }
    if (!timer) {
        // Created once and parented to the application; the `QPointer` tells whether it still
        // exists.
        timer = new QTimer(QCoreApplication::instance());
        QObject::connect(timer, &QTimer::timeout, [] {
            // A tick stores only when a channel exists, no round is running and no session road is
            // running.
            if (DatiGlobali::connessione && !statoInvio().invioInCorso && SessioneUtente::sincronizzazioni.value() == 0)
                SessioneUtente::avviaInvioInSospeso();
        });
    }
    // The interval is set on every arming, so a changed `intervalloRiprova` takes effect at the
    // next call.
    timer->setInterval(SessioneUtente::intervalloRiprova);
    if (!timer->isActive())
        timer->start();
}

// The personal list at vet[1] of a record (parts).
const Json &personaliDi(const Json &record)
{
    static const Json vuota = Json::array();
    const Json &vet = json::lista(record, "vet");
    // `vet[1]` only when `vet` has at least two entries and the second is an array; otherwise the
    // shared empty array.
    return vet.size() > 1 && vet[1].is_array() ? vet[1] : vuota;
}

// The personal trainings the server has dropped since `prima` and that `dopo` (what it
// took from this device) no longer holds: removed here.
void registraEliminati(const Json &prima, const Json &dopo)
{
    Json &eliminati = statoInvio().eliminatiQui;
    const FusioneRecord::Corrispondenza m =
        FusioneRecord::abbinaAllenamenti(prima, dopo, FusioneRecord::Verso::NuoviInTesta);
    // Each training of `prima` with no match in `dopo` (index below 0) is recorded as removed
    // here.
    for (std::size_t i = 0; i < m.size(); ++i)
        if (m[i] < 0)
            eliminati.push_back(prima[i]);
    constexpr std::size_t massimo = 20;
    // Only the 20 most recent removals are kept: with 23 entries, the 3 oldest at the front are
    // erased.
    if (eliminati.size() > massimo)
        eliminati.erase(eliminati.begin(), eliminati.begin() + std::ptrdiff_t(eliminati.size() - massimo));
}

QCoro::Task<> eseguiProtetto(std::function<QCoro::Task<>()> lavoro, QString contesto)
{
    try {
        co_await lavoro();
    } catch (const std::exception &e) {
        tk::console(contesto + QString::fromUtf8(e.what()));
    } catch (...) {
        tk::console(contesto + QStringLiteral("errore sconosciuto"));
    }
}

} // namespace

void SessioneUtente::avviaStaccato(std::function<QCoro::Task<>()> lavoro, const QString &contesto)
{
    // The task runs on by itself; its frame goes when it finishes.
    eseguiProtetto(std::move(lavoro), contesto);
}

void SessioneUtente::esitoUltimoInvio(bool canaleFallito)
{
    statoInvio().riprova = canaleFallito;
}

bool SessioneUtente::stessaParte(ParteRecord parte, const Json &a, const Json &b)
{
    for (const char *k : chiaviDi(parte)) {
        const bool inA = a.is_object() && a.contains(k), inB = b.is_object() && b.contains(k);
        // A key absent from both sides counts as equal; present on only one side, or with
        // different values, the parts differ. A non-object has no keys.
        if (inA != inB || (inA && a[k] != b[k]))
            return false;
    }
    return true;
}

void SessioneUtente::scriviParte(ParteRecord parte, Json &record, const Json &valore)
{
    for (const char *k : chiaviDi(parte)) {
        // Keys missing from `valore` are erased, so afterwards the part in `record` matches
        // `valore` exactly.
        if (valore.is_object() && valore.contains(k))
            record[k] = valore[k];
        else
            record.erase(k);
    }
}

bool SessioneUtente::inSospeso(ParteRecord parte)
{
    // The mark alone is not enough: a marked part whose value has come back to `copiaServer` is
    // not pending.
    return segnate[std::size_t(parte)] && !stessaParte(parte, record(), copiaServer);
}

Json SessioneUtente::valoreParte(ParteRecord parte)
{
    return valoreParte(parte, record());
}

Json SessioneUtente::valoreParte(ParteRecord parte, const Json &record)
{
    Json v = Json::object();
    for (const char *k : chiaviDi(parte))
        if (record.is_object() && record.contains(k))
            v[k] = record[k];
    return v;
}

void SessioneUtente::segnaNonInviato(ParteRecord parte)
{
    segnate[std::size_t(parte)] = true;
}

void SessioneUtente::invioPartito(ParteRecord parte, const Json &valore)
{
    std::vector<Json> &inviati = statoInvio().senzaRisposta[std::size_t(parte)];
    inviati.push_back(valore);
    // Keeps the four most recent values sent; a fifth pushes out the oldest.
    constexpr std::size_t massimo = 4;
    if (inviati.size() > massimo)
        inviati.erase(inviati.begin());
}

void SessioneUtente::confermaInvio(ParteRecord parte, const Json &valore)
{
    statoInvio().senzaRisposta[std::size_t(parte)].clear();
    // The removed trainings are computed before `copiaServer` is overwritten, since they need the
    // old server copy.
    if (parte == ParteRecord::Vet)
        registraEliminati(personaliDi(copiaServer), personaliDi(valore));
    scriviParte(parte, copiaServer, valore);
    // The mark is cleared only when the record equals what was acknowledged; a local edit made
    // after the send keeps the part pending.
    if (stessaParte(parte, record(), copiaServer))
        segnate[std::size_t(parte)] = false;
    ricontaNonInviate();
}

bool SessioneUtente::haModificheInSospeso()
{
    return std::any_of(std::begin(parti), std::end(parti), [](ParteRecord p) { return inSospeso(p); });
}

QCoro::Task<> SessioneUtente::inviaInSospeso()
{
    StatoInvio &stato = statoInvio();
    if (stato.invioInCorso) {
        // A call during a round only asks for another pass and returns at once.
        stato.ancora = true;
        co_return;
    }
    stato.invioInCorso = true;
    do {
        stato.ancora = false;
        for (ParteRecord p : parti) {
            const Strada &strada = stato.strade[std::size_t(p)];
            // A part with no registered road is skipped; pending is checked at each part's turn,
            // so a part acknowledged meanwhile is not sent.
            if (strada && inSospeso(p)) {
                QCoro::Task<> invio = strada();
                co_await invio;
            }
        }
    } while (stato.ancora && DatiGlobali::connessione);
    stato.invioInCorso = false;
}

void SessioneUtente::registraStrada(ParteRecord parte, Strada strada)
{
    statoInvio().strade[std::size_t(parte)] = std::move(strada);
}

void SessioneUtente::usaRecord(const Json &record)
{
    // Only the address is kept, so the record must outlive every later read.
    statoInvio().record = &record;
}

const std::vector<Json> &SessioneUtente::senzaRisposta(ParteRecord parte)
{
    return statoInvio().senzaRisposta[std::size_t(parte)];
}

void SessioneUtente::dimenticaInvii()
{
    for (std::vector<Json> &inviati : statoInvio().senzaRisposta)
        inviati.clear();
}

Json SessioneUtente::eliminatiTornati(const Json &prima, const Json &ricevuto)
{
    Json &eliminati = statoInvio().eliminatiQui;
    Json tornati = Json::array();
    if (eliminati.empty())
        return tornati;
    const Json &dopo = personaliDi(ricevuto);
    const FusioneRecord::Corrispondenza vecchi =
        FusioneRecord::abbinaAllenamenti(dopo, personaliDi(prima), FusioneRecord::Verso::NuoviInTesta);
    Json nuovi = Json::array();
    for (std::size_t i = 0; i < vecchi.size(); ++i)
        if (vecchi[i] < 0)
            nuovi.push_back(dopo[i]);
    // Second pass: each removed entry is matched against the new ones. Matches are returned and
    // forgotten; the others stay. With removed [A], prima [B] and received [A', B], if A' matches
    // A, the result is [A'] and nothing stays removed.
    const FusioneRecord::Corrispondenza m =
        FusioneRecord::abbinaAllenamenti(eliminati, nuovi, FusioneRecord::Verso::NuoviInTesta);
    Json restano = Json::array();
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (m[i] >= 0)
            tornati.push_back(nuovi[std::size_t(m[i])]);
        else
            restano.push_back(eliminati[i]);
    }
    eliminati = std::move(restano);
    return tornati;
}

void SessioneUtente::dimenticaEliminati()
{
    statoInvio().eliminatiQui = Json::array();
}

QCoro::Task<> SessioneUtente::attendiSincronizzazioni()
{
    // Returns at once when no session road runs; otherwise it wakes on each change of the count
    // until it reaches 0.
    while (sincronizzazioni.value() > 0)
        co_await qCoro(&sincronizzazioni, &ContatoreOsservabile::changed);
}

void SessioneUtente::chiediAltroGiro()
{
    statoInvio().ancora = true;
}

void SessioneUtente::ricontaNonInviate()
{
    int n = 0;
    for (ParteRecord p : parti)
        n += inSospeso(p) ? 1 : 0;
    // The retry clock runs only when something is pending and the last store failed on the
    // channel.
    aggiornaRiprova(n > 0 && statoInvio().riprova);
    // Set only on a change, so listeners hear only real changes of the count.
    if (nonInviate.value() != n)
        nonInviate.setValue(n);
}

void SessioneUtente::avviaInvioInSospeso()
{
    // Nothing is started when no part is pending.
    if (!haModificheInSospeso())
        return;
    SessioneUtente::avviaStaccato(
        []() -> QCoro::Task<> {
            QCoro::Task<> invio = inviaInSospeso();
            co_await invio;
        },
        QStringLiteral("Errore invio modifiche in sospeso: "));
}
