// login_v2 / login: "no", the throttle text, or the roles text.
//
// The hash is checked on the hashing workers (`filiHash`); an unknown card is checked
// against a hash of the same cost, so that both refusals take the same time. A hash
// with fewer rounds than configured is renewed. Only wrong passwords count toward the
// throttle; so that parallel attempts of one card cannot pass its limit, at most as
// many run at once as failures are still allowed, the others wait their turn.
// A card number longer than any real one is refused before it leaves a trace. The
// throttle's table of refusals is bounded: expired entries are pruned as it grows, and
// when it is still full the card refused longest ago is forgotten.
#include "ascolto_tls.h"
#include "password.h"
#include "server_impl.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>

namespace srv {

namespace {

const QByteArray troppiTentativi = QStringLiteral("Troppi tentativi, riprova tra qualche minuto.").toUtf8();
const QByteArray no = "no";

struct EsitoVerifica {
    bool calcolato = false;   // false: the connection went away before the hash started
    bool valida = false;
    QString nuovoHash;
};

} // namespace

QList<qint64> &Server::Impl::tentativiDi(const QString &tessera, qint64 ora)
{
    const qint64 finestra = qint64(opzioni.finestraTentativiSecondi) * 1000;
    if (!tentativi.contains(tessera) && tentativi.size() >= opzioni.tessereTracciateMassime) {
        potaTentativi(ora);
        // Still full: forget the card whose last refusal is the oldest.
        if (tentativi.size() >= opzioni.tessereTracciateMassime) {
            auto piuVecchia = tentativi.begin();
            for (auto it = tentativi.begin(); it != tentativi.end(); ++it)
                if ((it->empty() ? 0 : it->back()) < (piuVecchia->empty() ? 0 : piuVecchia->back()))
                    piuVecchia = it;
            tentativi.erase(piuVecchia);
        }
    }
    auto &lista = tentativi[tessera];
    while (!lista.empty() && ora - lista.front() >= finestra)
        lista.pop_front();
    return lista;
}

void Server::Impl::potaTentativi(qint64 ora)
{
    const qint64 finestra = qint64(opzioni.finestraTentativiSecondi) * 1000;
    for (auto it = tentativi.begin(); it != tentativi.end();) {
        if (it->empty() || ora - it->back() >= finestra)
            it = tentativi.erase(it);
        else
            ++it;
    }
}

qsizetype Server::Impl::fallimenti(const QString &tessera) const
{
    const auto it = tentativi.constFind(tessera);
    if (it == tentativi.constEnd())
        return 0;
    const qint64 da = adesso() - qint64(opzioni.finestraTentativiSecondi) * 1000;
    return std::count_if(it->begin(), it->end(), [da](qint64 t) { return t > da; });
}

void Server::Impl::fineLogin(const QString &tessera)
{
    auto it = corsieLogin.find(tessera);
    if (it == corsieLogin.end())
        return;
    --it->inVolo;
    const qsizetype falliti = fallimenti(tessera);
    while (!it->inCoda.empty() && (it->inVolo < opzioni.tentativiMassimi - falliti || falliti >= opzioni.tentativiMassimi)) {
        std::function<void()> avvia = std::move(it->inCoda.front());
        it->inCoda.pop_front();
        ++it->inVolo;
        avvia();   // may answer at once and come back here
        it = corsieLogin.find(tessera);
        if (it == corsieLogin.end())
            return;
    }
    if (it->inVolo <= 0 && it->inCoda.empty())
        corsieLogin.erase(it);
}

// One attempt whose turn came: on the hashing workers, answered on this thread.
void Server::Impl::verificaLogin(quint64 id, const QString &tessera, const QString &password,
                                 std::shared_ptr<std::atomic_bool> annullato,
                                 std::shared_ptr<QPromise<QByteArray>> promessa)
{
    auto rispondi = [this, tessera, promessa](const QByteArray &r) {
        promessa->addResult(r);
        promessa->finish();
        fineLogin(tessera);
    };
    if (*annullato)
        return rispondi(no);
    if (fallimenti(tessera) >= opzioni.tentativiMassimi) {
        registra(QString("#%1 login bloccato per %2").arg(id).arg(perRegistro(tessera)));
        return rispondi(troppiTentativi);
    }
    const auto riga = tessera.isEmpty() ? std::nullopt : archivio.arciere(tessera);
    const int iterazioni = opzioni.iterazioniPbkdf2;
    const QString memorizzato = riga ? riga->hashPassword : hashFittizio(iterazioni);
    auto verifica = [password, memorizzato, iterazioni, esiste = riga.has_value(), annullato] {
        EsitoVerifica e;
        if (*annullato)
            return e;
        e.calcolato = true;
        e.valida = verificaPassword(password, memorizzato) && esiste;
        if (e.valida && iterazioniHash(memorizzato) < iterazioni)
            e.nuovoHash = hashPassword(password, iterazioni);
        return e;
    };
    // After the wait nothing taken before it is used again: the session, the throttle
    // entry and the archer row are all looked up anew.
    QFuture<EsitoVerifica> lavoro = QtConcurrent::run(&filiHash(), verifica);
    lavoro.then(q, [this, id, tessera, memorizzato, rispondi](const EsitoVerifica &e) {
        if (!e.calcolato)
            return rispondi(no);
        if (!e.valida) {
            tentativiDi(tessera, adesso()).push_back(adesso());
            registra(QString("#%1 login rifiutato per %2").arg(id).arg(perRegistro(tessera)));
            return rispondi(no);
        }
        if (!e.nuovoHash.isEmpty() && archivio.aggiornaHash(tessera, memorizzato, e.nuovoHash))
            registra(QString("#%1 hash della password di %2 rinnovato").arg(id).arg(tessera));
        Sessione *s = sessione(id);
        const auto riga = archivio.arciere(tessera);
        // A password changed during the wait is not the one just checked.
        if (!s || s->chiusa || !riga || (riga->hashPassword != memorizzato && riga->hashPassword != e.nuovoHash))
            return rispondi(no);
        tentativi.remove(tessera);
        s->tesseraLogin = s->tesseraAttiva = tessera;
        s->ruoliLogin = riga->ruoli;
        if (serverComandi && s->socket)
            serverComandi->autenticata(s->socket);
        registra(QString("#%1 login di %2").arg(id).arg(tessera));
        rispondi(testoRuoli(riga->ruoli).toUtf8());
    });
}

namespace {

class ComandiAccesso {
public:
    explicit ComandiAccesso(Server::Impl &d) : d(d) {}

    QFuture<QByteArray> login(Sessione &s, const Argomenti &a);

private:
    Server::Impl &d;
};

} // namespace

void Server::Impl::registraComandiAccesso()
{
    using C = ComandiAccesso;
    const Comando regole = {.campi = 2, .accesso = Accesso::Libero, .segreti = {1}};
    aggiungiComandi(std::make_shared<C>(*this), {
        {.nome = "login_v2", .regole = regole, .differito = &C::login},
        {.nome = "login", .regole = regole, .differito = &C::login},
    });
}

namespace {

QFuture<QByteArray> ComandiAccesso::login(Sessione &s, const Argomenti &a)
{
    const QString tessera = QString::fromUtf8(a[0]).trimmed();
    if (tessera.size() > tesseraMassima) {
        d.registra(QString("#%1 login rifiutato: numero di tessera di %2 caratteri").arg(s.id).arg(tessera.size()));
        return QtFuture::makeReadyFuture(no);
    }
    if (d.fallimenti(tessera) >= d.opzioni.tentativiMassimi) {
        d.registra(QString("#%1 login bloccato per %2").arg(s.id).arg(perRegistro(tessera)));
        return QtFuture::makeReadyFuture(troppiTentativi);
    }
    auto promessa = std::make_shared<QPromise<QByteArray>>();
    promessa->start();
    QFuture<QByteArray> risposta = promessa->future();
    // Dropped with the connection: a flood of logins that go away costs no hash.
    auto annullato = std::make_shared<std::atomic_bool>(false);
    s.annullaLavoro = [annullato] { *annullato = true; };
    auto avvia = [d = &d, id = s.id, tessera, password = QString::fromUtf8(a[1]), annullato, promessa] {
        d->verificaLogin(id, tessera, password, annullato, promessa);
    };
    Server::Impl::CorsieLogin &corsie = d.corsieLogin[tessera];
    const qsizetype falliti = d.fallimenti(tessera);
    if (corsie.inVolo < d.opzioni.tentativiMassimi - falliti) {
        ++corsie.inVolo;
        avvia();
    } else {
        corsie.inCoda.push_back(std::move(avvia));
    }
    return risposta;
}

} // namespace

} // namespace srv
