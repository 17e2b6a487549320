// login_v2 / login: "no", the throttle text, or the roles text; and the throttle
// (`FrenoAccessi`, accesso.h).
//
// The hash is checked on the hashing workers (`filiHash`); an unknown card is checked
// against a hash of the same cost, so that both refusals take the same time. A hash
// with fewer rounds than configured is renewed. Only wrong passwords count toward the
// throttle, per card and address; so that parallel attempts of one card from one
// address cannot pass its limit, at most as many run at once as failures are still
// allowed, the others wait their turn.
// A card number longer than any real one is refused before it leaves a trace. Hashes
// wait in one line per address, the lines taken in turn, so that a flood of logins from
// some addresses delays another address's login by one hash of each of them. A login
// whose hash would wait past `attesaHashMassimaMs` (by the hashes before it in turn) is
// refused at once with a text the login page shows; a hash whose connection has gone is
// not worked out.
#include "accesso.h"

#include "aree.h"
#include "ascolto_tls.h"
#include "lavoro_altrove.h"
#include "password.h"
#include "server_impl.h"

#include <QElapsedTimer>
#include <QPromise>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace srv {

namespace {

qint64 ultimoDi(const QList<qint64> &l) { return l.empty() ? 0 : l.back(); }

qint64 ultimoDi(const QHash<QString, QList<qint64>> &indirizzi)
{
    qint64 u = 0;
    for (const QList<qint64> &l : indirizzi)
        u = std::max(u, ultimoDi(l));
    return u;
}

} // namespace

FrenoAccessi::Conto FrenoAccessi::conto(const QString &tessera, const QString &indirizzo, qint64 ora) const
{
    Conto c;
    const auto it = m_tentativi.constFind(tessera);
    if (it == m_tentativi.constEnd())
        return c;
    const qint64 da = ora - finestra();
    for (auto a = it->begin(); a != it->end(); ++a) {
        const qsizetype n = std::count_if(a->begin(), a->end(), [da](qint64 t) { return t > da; });
        (a.key() == indirizzo ? c.qui : c.altrove) += n;
        if (n > 0 && a.key() == indirizzo)
            c.ultimoQui = a->back();
        if (n > 0)
            c.ultimo = std::max(c.ultimo, a->back());
    }
    return c;
}

qsizetype FrenoAccessi::rimasti(const QString &tessera, const QString &indirizzo, qint64 ora) const
{
    const Conto c = conto(tessera, indirizzo, ora);
    const auto perIndirizzo = qsizetype(std::floor(double(m_opzioni.tentativiPerIndirizzo) - debito(indirizzo, ora) + 1e-9));
    return std::min<qsizetype>(m_opzioni.tentativiMassimi - c.qui, perIndirizzo);
}

double FrenoAccessi::debito(const QString &indirizzo, qint64 ora) const
{
    const auto it = m_perIndirizzo.constFind(indirizzo);
    if (it == m_perIndirizzo.constEnd())
        return 0;
    const double resi = double(std::max<qint64>(0, ora - it->da)) * m_opzioni.tentativiPerIndirizzoOra / 3'600'000.0;
    return std::max(0.0, it->refusi - resi);
}

qint64 FrenoAccessi::ritardo(qsizetype n) const
{
    if (n <= 0)
        return 0;
    const qint64 base = m_opzioni.attesaDopoRifiutoMs;
    return std::min(base * 8, base << std::min<qsizetype>(n - 1, 3));
}

qint64 FrenoAccessi::attesa(const QString &tessera, const QString &indirizzo, qint64 ora) const
{
    const Conto c = conto(tessera, indirizzo, ora);
    const int passo = std::max(1, m_opzioni.tentativiMassimi);
    qint64 fino = std::max(c.ultimoQui + ritardo(c.qui), c.ultimo + ritardo((c.qui + c.altrove) / passo));
    if (const auto it = m_perIndirizzo.constFind(indirizzo); it != m_perIndirizzo.constEnd())
        fino = std::max(fino, it->da + ritardo(qsizetype(it->refusi) / passo));
    return std::max<qint64>(0, fino - ora);
}

void FrenoAccessi::registra(const QString &tessera, const QString &indirizzo, qint64 ora)
{
    if (!m_tentativi.contains(tessera) && m_tentativi.size() >= m_opzioni.tessereTracciateMassime) {
        pota(ora);
        // Still full: forget the card whose last refusal is the oldest.
        if (m_tentativi.size() >= m_opzioni.tessereTracciateMassime) {
            auto piuVecchia = m_tentativi.begin();
            for (auto it = m_tentativi.begin(); it != m_tentativi.end(); ++it)
                if (ultimoDi(*it) < ultimoDi(*piuVecchia))
                    piuVecchia = it;
            m_tentativi.erase(piuVecchia);
        }
    }
    Indirizzi &indirizzi = m_tentativi[tessera];
    if (!indirizzi.contains(indirizzo) && indirizzi.size() >= indirizziPerTessera) {
        auto piuVecchio = indirizzi.begin();
        for (auto it = indirizzi.begin(); it != indirizzi.end(); ++it)
            if (ultimoDi(*it) < ultimoDi(*piuVecchio))
                piuVecchio = it;
        indirizzi.erase(piuVecchio);
    }
    QList<qint64> &lista = indirizzi[indirizzo];
    while (!lista.empty() && ora - lista.front() >= finestra())
        lista.pop_front();
    lista.push_back(ora);

    if (!m_perIndirizzo.contains(indirizzo) && m_perIndirizzo.size() >= m_opzioni.tessereTracciateMassime) {
        pota(ora);
        if (m_perIndirizzo.size() >= m_opzioni.tessereTracciateMassime) {
            auto minimo = m_perIndirizzo.begin();
            for (auto it = m_perIndirizzo.begin(); it != m_perIndirizzo.end(); ++it)
                if (debito(it.key(), ora) < debito(minimo.key(), ora))
                    minimo = it;
            m_perIndirizzo.erase(minimo);
        }
    }
    const double prima = debito(indirizzo, ora);
    m_perIndirizzo[indirizzo] = {prima + 1, ora};
}

bool FrenoAccessi::ritira(const QString &tessera, const QString &indirizzo, qint64 ora)
{
    const auto t = m_tentativi.find(tessera);
    if (t == m_tentativi.end())
        return false;
    const auto a = t->find(indirizzo);
    if (a == t->end())
        return false;
    const auto it = std::find(a->begin(), a->end(), ora);
    if (it == a->end())
        return false;
    a->erase(it);
    if (const auto d = m_perIndirizzo.find(indirizzo); d != m_perIndirizzo.end())
        d->refusi = std::max(0.0, d->refusi - 1);
    return true;
}

void FrenoAccessi::dimentica(const QString &tessera, const QString &indirizzo)
{
    const auto t = m_tentativi.find(tessera);
    if (t == m_tentativi.end())
        return;
    t->remove(indirizzo);
    if (t->isEmpty())
        m_tentativi.erase(t);
}

void FrenoAccessi::pota(qint64 ora)
{
    for (auto t = m_tentativi.begin(); t != m_tentativi.end();) {
        for (auto a = t->begin(); a != t->end();) {
            if (a->empty() || ora - a->back() >= finestra())
                a = t->erase(a);
            else
                ++a;
        }
        t = t->isEmpty() ? m_tentativi.erase(t) : std::next(t);
    }
    for (auto a = m_perIndirizzo.begin(); a != m_perIndirizzo.end();)
        a = debito(a.key(), ora) <= 0 ? m_perIndirizzo.erase(a) : std::next(a);
}

namespace {

const QByteArray troppiTentativi = QStringLiteral("Troppi tentativi, riprova tra qualche minuto.").toUtf8();
const QByteArray serverOccupato = QStringLiteral("Troppi accessi insieme: server occupato, riprova tra poco.").toUtf8();

struct EsitoVerifica {
    bool calcolato = false;   // false: the connection went away before the hash started
    bool tardi = false;       // its turn came past the bound on the wait: not computed
    bool valida = false;
    qint64 ms = 0;            // the hash's time
    QString nuovoHash;
};

class AreaAccesso final : public Area {
public:
    explicit AreaAccesso(Server::Impl &d) : d(d) {}

    void registra() override;
    QFuture<QByteArray> login(Sessione &s, const Argomenti &a);

private:
    // A card as logged into from one address: the throttle counts them apart.
    using Chi = std::pair<QString, QString>;   // card, address
    void verifica(quint64 id, const Chi &chi, const QString &password,
                  std::shared_ptr<std::atomic_bool> annullato, std::shared_ptr<QPromise<QByteArray>> promessa);
    void fine(const Chi &chi);
    qsizetype rimasti(const Chi &chi) const { return d.freno.rimasti(chi.first, chi.second, d.adesso()); }

    Server::Impl &d;
    // Logins of one card from one address being checked, and those waiting for their turn.
    struct Corsie {
        int inVolo = 0;
        std::deque<std::function<void()>> inCoda;
    };
    QHash<Chi, Corsie> m_corsie;

    // The hashing queue: one line per address, the lines taken in turn, and only as many
    // hashes handed to the workers as there are workers. So a flood from a few addresses
    // puts at most one hash of each of them before another address's login.
    struct Hash {
        Chi chi;
        std::shared_ptr<std::atomic_bool> annullato;
        std::function<void()> parti;                      // hands it to a worker
        std::function<void(const QByteArray &)> rifiuta;  // answers without a hash
        QElapsedTimer inCoda;
        bool inFila = true;   // counted in its line's `vivi` (not yet taken, not dropped)
    };
    struct Fila {
        std::deque<std::shared_ptr<Hash>> hash;
        qsizetype vivi = 0;   // of them, those whose connection is still there
    };
    void accoda(std::shared_ptr<Hash> h);
    void togliDallaFila(Hash &h);
    void distribuisci();
    // Hashes before one more of `indirizzo` (on the workers, and ahead of it in turn).
    qsizetype davanti(const QString &indirizzo) const;
    QHash<QString, Fila> m_file;
    std::deque<QString> m_turni;   // addresses with hashes waiting, in turn
    int m_alLavoro = 0;
    bool m_distribuendo = false;
    double m_msPerHash = 0;   // the time one hash takes (smoothed)
};

void AreaAccesso::registra()
{
    using C = AreaAccesso;
    const Regole regole = {.campi = 2, .accesso = Accesso::Libero, .segreti = {1}};
    d.aggiungiComandi(this, {
        {.nome = "login_v2", .regole = regole, .differito = &C::login},
        {.nome = "login", .regole = regole, .differito = &C::login},
    });
}

QFuture<QByteArray> AreaAccesso::login(Sessione &s, const Argomenti &a)
{
    const QString tessera = a.testo(0).trimmed();
    if (tessera.size() > tesseraMassima) {
        d.registra(QString("#%1 login rifiutato: numero di tessera di %2 caratteri").arg(s.id).arg(tessera.size()));
        return QtFuture::makeReadyFuture(no);
    }
    const Chi chi{tessera, indirizzoDelPeer(s.peer)};
    if (rimasti(chi) <= 0) {
        d.registra(QString("#%1 login bloccato per %2 da %3").arg(s.id).arg(perRegistro(tessera), chi.second));
        return QtFuture::makeReadyFuture(troppiTentativi);
    }
    // Logging in, not idle: its place among the anonymous ones of its address goes to
    // the next connection (the time limit for logging in still holds).
    if (d.serverComandi && s.socket)
        d.serverComandi->accessoInCorso(s.socket);
    auto promessa = std::make_shared<QPromise<QByteArray>>();
    promessa->start();
    QFuture<QByteArray> risposta = promessa->future();
    // Dropped with the connection: a flood of logins that go away costs no hash.
    auto annullato = std::make_shared<std::atomic_bool>(false);
    s.annullaLavoro = [annullato] { *annullato = true; };
    auto avvia = [this, id = s.id, chi, password = a.testo(1), annullato, promessa] {
        verifica(id, chi, password, annullato, promessa);
    };
    auto inCorsia = [this, chi, avvia = std::move(avvia)]() mutable {
        Corsie &corsie = m_corsie[chi];
        if (corsie.inVolo < rimasti(chi)) {
            ++corsie.inVolo;
            avvia();
        } else {
            corsie.inCoda.push_back(std::move(avvia));
        }
    };
    // After refusals of the card the check waits its time (see FrenoAccessi).
    if (const qint64 attesa = d.freno.attesa(chi.first, chi.second, d.adesso()); attesa > 0)
        QTimer::singleShot(attesa, Qt::PreciseTimer, d.q, std::move(inCorsia));
    else
        inCorsia();
    return risposta;
}

void AreaAccesso::fine(const Chi &chi)
{
    auto it = m_corsie.find(chi);
    if (it == m_corsie.end())
        return;
    --it->inVolo;
    const qsizetype ancora = rimasti(chi);
    while (!it->inCoda.empty() && (it->inVolo < ancora || ancora <= 0)) {
        std::function<void()> avvia = std::move(it->inCoda.front());
        it->inCoda.pop_front();
        ++it->inVolo;
        avvia();   // may answer at once and come back here
        it = m_corsie.find(chi);
        if (it == m_corsie.end())
            return;
    }
    if (it->inVolo <= 0 && it->inCoda.empty())
        m_corsie.erase(it);
}

// One attempt whose turn came: on the hashing workers, answered on this thread.
qsizetype AreaAccesso::davanti(const QString &indirizzo) const
{
    const qsizetype posto = m_file.value(indirizzo).vivi;
    qsizetype n = m_alLavoro + posto;
    for (auto it = m_file.cbegin(); it != m_file.cend(); ++it)
        if (it.key() != indirizzo)
            n += std::min(it->vivi, posto + 1);
    return n;
}

void AreaAccesso::accoda(std::shared_ptr<Hash> h)
{
    Fila &f = m_file[h->chi.second];
    if (f.hash.empty())
        m_turni.push_back(h->chi.second);
    ++f.vivi;
    h->inCoda.start();
    f.hash.push_back(std::move(h));
    distribuisci();
}

void AreaAccesso::togliDallaFila(Hash &h)
{
    if (!std::exchange(h.inFila, false))
        return;
    if (const auto f = m_file.find(h.chi.second); f != m_file.end())
        --f->vivi;
}

void AreaAccesso::distribuisci()
{
    if (m_distribuendo)
        return;   // the loop below goes on with what was added meanwhile
    m_distribuendo = true;
    const int fili = std::max(1, filiHash().maxThreadCount());
    while (m_alLavoro < fili && !m_turni.empty()) {
        const QString indirizzo = m_turni.front();
        m_turni.pop_front();
        const auto f = m_file.find(indirizzo);
        if (f == m_file.end() || f->hash.empty()) {
            if (f != m_file.end())
                m_file.erase(f);
            continue;
        }
        std::shared_ptr<Hash> h = std::move(f->hash.front());
        f->hash.pop_front();
        togliDallaFila(*h);
        if (f->hash.empty())
            m_file.erase(f);
        else
            m_turni.push_back(indirizzo);
        // Its connection went, or its address or card ran out of refusals meanwhile: no hash.
        if (*h->annullato) {
            h->rifiuta(no);
        } else if (rimasti(h->chi) <= 0) {
            h->rifiuta(troppiTentativi);
        } else {
            ++m_alLavoro;
            h->parti();
        }
    }
    m_distribuendo = false;
}

// One attempt whose turn came in its card's lane: it waits for the workers in its
// address's line, and is answered on this thread.
void AreaAccesso::verifica(quint64 id, const Chi &chi, const QString &password,
                           std::shared_ptr<std::atomic_bool> annullato, std::shared_ptr<QPromise<QByteArray>> promessa)
{
    const QString &tessera = chi.first;
    auto rispondi = [this, chi, promessa](const QByteArray &r) {
        promessa->addResult(r);
        promessa->finish();
        fine(chi);
    };
    if (*annullato)
        return rispondi(no);
    if (rimasti(chi) <= 0) {
        d.registra(QString("#%1 login bloccato per %2 da %3").arg(id).arg(perRegistro(tessera), chi.second));
        return rispondi(troppiTentativi);
    }
    // The hashing queue is bounded by the wait it makes: a login that would wait longer
    // (by the hashes before it in turn and the time one takes) is refused now, one whose
    // turn comes later than that anyway is refused then, rather than answered after its
    // client gave up.
    const int massimoMs = d.opzioni.attesaHashMassimaMs;
    const int fili = std::max(1, filiHash().maxThreadCount());
    if (m_msPerHash * double(davanti(chi.second) + 1) / fili > massimoMs) {
        d.registra(QString("#%1 login rifiutato: troppi hash in attesa").arg(id));
        return rispondi(serverOccupato);
    }
    auto h = std::make_shared<Hash>();
    h->chi = chi;
    h->annullato = annullato;
    h->rifiuta = rispondi;
    // Dropped with the connection: out of its line at once, so that it no longer counts
    // for the wait of the others, and never hashed.
    if (Sessione *s = d.sessione(id))
        s->annullaLavoro = [this, annullato, debole = std::weak_ptr<Hash>(h)] {
            *annullato = true;
            if (const std::shared_ptr<Hash> h = debole.lock())
                togliDallaFila(*h);
        };
    h->parti = [this, id, chi, password, annullato, rispondi, massimoMs, debole = std::weak_ptr<Hash>(h)] {
        const QString &tessera = chi.first;
        const auto riga = tessera.isEmpty() ? std::nullopt : d.archivio.arciere(tessera);
        const int iterazioni = d.opzioni.iterazioniPbkdf2;
        const QString memorizzato = riga ? riga->hashPassword : hashFittizio(iterazioni);
        QElapsedTimer inCoda;
        if (const std::shared_ptr<Hash> h = debole.lock())
            inCoda = h->inCoda;
        auto calcola = [password, memorizzato, iterazioni, esiste = riga.has_value(), annullato, inCoda, massimoMs,
                        ritardo = d.ritardoHashMs, calcolati = d.hashCalcolati] {
            EsitoVerifica e;
            if (*annullato)
                return e;
            if (inCoda.isValid() && inCoda.elapsed() > massimoMs) {
                e.tardi = true;
                return e;
            }
            QElapsedTimer tempo;
            tempo.start();
            if (ritardo > 0)
                QThread::msleep(ulong(ritardo));   // test hook: a slower machine
            e.calcolato = true;
            ++*calcolati;
            e.valida = verificaPassword(password, memorizzato) && esiste;
            if (e.valida && iterazioniHash(memorizzato) < iterazioni)
                e.nuovoHash = hashPassword(password, iterazioni);
            e.ms = std::max<qint64>(tempo.elapsed(), 1);
            return e;
        };
        // After the wait nothing taken before it is used again: the session, the throttle
        // entry and the archer row are all looked up anew.
        lavoraAltrove(filiHash(), d.q, calcola, [this, id, chi, tessera, memorizzato, rispondi](const EsitoVerifica &e) {
            --m_alLavoro;
            distribuisci();
            if (e.ms > 0)
                m_msPerHash = m_msPerHash == 0 ? double(e.ms) : 0.8 * m_msPerHash + 0.2 * double(e.ms);
            if (e.tardi) {
                d.registra(QString("#%1 login rifiutato: il suo hash ha atteso oltre %2 ms").arg(id).arg(d.opzioni.attesaHashMassimaMs));
                return rispondi(serverOccupato);
            }
            if (!e.calcolato)
                return rispondi(no);
            if (!e.valida) {
                d.freno.registra(tessera, chi.second, d.adesso());
                d.registra(QString("#%1 login rifiutato per %2").arg(id).arg(perRegistro(tessera)));
                return rispondi(no);
            }
            if (!e.nuovoHash.isEmpty() && d.archivio.aggiornaHash(tessera, memorizzato, e.nuovoHash))
                d.registra(QString("#%1 hash della password di %2 rinnovato").arg(id).arg(tessera));
            Sessione *s = d.sessione(id);
            const auto riga = d.archivio.arciere(tessera);
            // A password changed during the wait is not the one just checked.
            if (!s || s->chiusa || !riga || (riga->hashPassword != memorizzato && riga->hashPassword != e.nuovoHash))
                return rispondi(no);
            d.freno.dimentica(tessera, chi.second);
            d.facciLargo(tessera, id);
            d.impostaTessere(*s, tessera, tessera);
            s->ruoliLogin = riga->ruoli;
            if (d.serverComandi && s->socket)
                d.serverComandi->autenticata(s->socket);
            d.registra(QString("#%1 login di %2").arg(id).arg(tessera));
            rispondi(testoRuoli(riga->ruoli).toUtf8());
        });
    };
    accoda(std::move(h));
}

} // namespace

std::unique_ptr<Area> areaAccesso(Server::Impl &d) { return std::make_unique<AreaAccesso>(d); }

} // namespace srv
