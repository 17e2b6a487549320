// A burst of logins on a server whose hashing cannot keep up (a small club's one-core
// machine: one hashing worker, and a wait before each hash): the queue of hashes grows
// longer than the time a connection has to log in.
#include "client_grezzo.h"

#include "password.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThreadPool>

namespace {

constexpr int accessi = 48;
// How long the burst's hashes take in all on the one hashing worker, and the time a
// connection has to log in (longer than the burst's handshakes take, under the
// sanitizers on a loaded machine too).
constexpr int codaMs = 14000;
constexpr int attesaLoginMs = 6000;
const QString occupato = QStringLiteral("Troppi accessi insieme: server occupato, riprova tra poco.");

QString tessera(int i) { return QString::number(20000 + i); }

// A TLS client from the given loopback source address (nullptr when not encrypted).
std::unique_ptr<ClientProva> clientDa(const srv::Server &s, const QString &sorgente)
{
    auto c = std::make_unique<ClientProva>();
    c->socket->bind(QHostAddress(sorgente));
    return c->connetti(s) ? std::move(c) : nullptr;
}

// Connections of one address logging in again and again with made-up card numbers, each
// sending its next login as soon as the last is answered, until told to stop.
struct Inondazione {
    std::vector<std::unique_ptr<ClientProva>> connessioni;
    int risposte = 0, troppi = 0;
    bool ferma = false;

    bool avvia(const srv::Server &s, const QString &sorgente, int quante, quint32 seme)
    {
        auto caso = std::make_shared<QRandomGenerator>(seme);
        for (int i = 0; i < quante; ++i) {
            auto c = clientDa(s, sorgente);
            if (!c)
                return false;
            ClientProva *p = c.get();
            const auto prossimo = [p, caso] { p->invia(QString("login_v2||%1||x").arg(caso->bounded(100000, 999999))); };
            QObject::connect(p->socket.get(), &QSslSocket::readyRead, p->socket.get(), [this, p, prossimo] {
                while (!p->frames.empty()) {
                    const QByteArray r = p->frames.front();
                    p->frames.pop_front();
                    ++risposte;
                    troppi += r.startsWith("Troppi tentativi");
                    if (!ferma)
                        prossimo();
                }
            });
            prossimo();
            connessioni.push_back(std::move(c));
        }
        return true;
    }
};

} // namespace

class TestAccessiInMassa : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ignoraSigpipe();
        srv::filiHash().setMaxThreadCount(1);   // one core
    }

    // A hash queue that refused only when a hash's turn came late kept every refused
    // client waiting the whole bound for its refusal. Once the hashes are timed, a login
    // whose predicted wait passes the bound is refused at once: every refusal of the burst
    // comes well before the bound, and so do the first logins' replies. From one address
    // and from several, whose lines are taken in turn.
    void rifiutiSubitoQuandoLAttesaPassaIlLimite_data()
    {
        QTest::addColumn<int>("indirizzi");
        QTest::newRow("un indirizzo") << 1;
        QTest::newRow("quattro indirizzi") << 4;
    }
    void rifiutiSubitoQuandoLAttesaPassaIlLimite()
    {
        QFETCH(int, indirizzi);
        constexpr int limiteMs = 3000, hashMs = 250, burst = 32;
        AmbienteServer a;
        QVERIFY(a.avvia([&](srv::Opzioni &o) {
            o.conservaComandi = false;
            o.attesaLoginMs = 60000;
            o.attesaHashMassimaMs = limiteMs;
        }));
        for (int i = 0; i < burst; ++i)
            a.server.aggiungiArciere(tessera(i), "segreta", "", "{}");
        a.server.ritardaHash(hashMs);
        QCOMPARE(a.client()->richiesta("login_v2||" + tessera(0) + "||segreta"), QString("Atleta"));   // timed

        std::vector<std::unique_ptr<ClientProva>> club;
        for (int i = 0; i < burst; ++i) {
            club.push_back(clientDa(a.server, QStringLiteral("127.0.0.%1").arg(120 + i % indirizzi)));
            QVERIFY(club.back());
        }
        std::vector<qint64> quando(burst, -1);
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < burst; ++i) {
            ClientProva *c = club[i].get();
            QObject::connect(c->socket.get(), &QSslSocket::readyRead, c->socket.get(), [&quando, &t, c, i] {
                if (quando[i] < 0 && !c->frames.empty())
                    quando[i] = t.elapsed();
            });
            c->invia("login_v2||" + tessera(i) + "||segreta");
        }
        QVERIFY(QTest::qWaitFor([&] { return std::none_of(quando.begin(), quando.end(), [](qint64 q) { return q < 0; }); },
                                attesaRisposta));
        int entrati = 0, rifiutati = 0;
        for (int i = 0; i < burst; ++i) {
            const QString r = QString::fromUtf8(club[i]->frames.front());
            if (r == "Atleta") {
                ++entrati;
                continue;
            }
            QCOMPARE(r, occupato);
            ++rifiutati;
            QVERIFY2(quando[i] < limiteMs / 2,
                     qPrintable(QString("rifiuto %1 dopo %2 ms, limite %3 ms").arg(i).arg(quando[i]).arg(limiteMs)));
        }
        qInfo("%d entrati, %d rifiutati; ultimo rifiuto dopo %lld ms", entrati, rifiutati,
              *std::max_element(quando.begin(), quando.end()));
        QVERIFY(entrati >= 2);
        QVERIFY(rifiutati >= burst / 2);
    }

    // Mended: a flood of logins with made-up card numbers (each a hash, no card twice, so
    // no card's throttle) refused every other login, the administrator's too, as "server
    // occupato". The hashing line of each address is taken in turn, and an address's
    // failures whatever the card slow and then stop it: the administrator's logins from
    // an address that is not flooding all get in, each within 3 s, while up to ten
    // addresses flood a one-worker server whose hash takes what a real one takes.
    void inondazioneDiTessereInventate_data()
    {
        QTest::addColumn<int>("indirizzi");
        QTest::addColumn<int>("perIndirizzo");
        QTest::newRow("3 indirizzi x 40") << 3 << 40;
        QTest::newRow("10 indirizzi x 20") << 10 << 20;
    }
    void inondazioneDiTessereInventate()
    {
        QFETCH(int, indirizzi);
        QFETCH(int, perIndirizzo);
        AmbienteServer a;
        QVERIFY(a.avvia([&](srv::Opzioni &o) {
            o.conservaComandi = false;
            o.attesaLoginMs = 60000;
        }));
        a.server.aggiungiArciere("100008", "admin123", "A_", "{}");
        a.server.ritardaHash(40);   // a real hash on one core
        std::vector<std::unique_ptr<Inondazione>> inondazioni;
        for (int i = 0; i < indirizzi; ++i) {
            inondazioni.push_back(std::make_unique<Inondazione>());
            QVERIFY(inondazioni.back()->avvia(a.server, QStringLiteral("127.0.0.%1").arg(140 + i), perIndirizzo, 66u + quint32(i)));
        }
        // The flood under way: the line holds many hashes.
        QVERIFY(QTest::qWaitFor([&] { return a.server.hashCalcolati() >= 2 * indirizzi; }, attesaRisposta));
        const int hashPrima = a.server.hashCalcolati();
        int troppiPrima = 0;
        for (const auto &i : inondazioni)
            troppiPrima += i->troppi;
        qint64 peggiore = 0;
        for (int volta = 0; volta < 6; ++volta) {
            auto admin = clientDa(a.server, "127.0.0.200");
            QVERIFY(admin);
            QElapsedTimer t;
            t.start();
            const QString r = admin->richiesta("login_v2||100008||admin123");
            peggiore = std::max(peggiore, t.elapsed());
            QCOMPARE(r, QString("A_"));
            QVERIFY2(t.elapsed() < 3000, qPrintable(QString("login %1 dopo %2 ms").arg(volta).arg(t.elapsed())));
        }
        int risposte = 0, troppi = 0;
        for (const auto &i : inondazioni) {
            i->ferma = true;
            risposte += i->risposte;
            troppi += i->troppi;
        }
        qInfo("login dell'amministratore: il più lento %lld ms; %d hash dell'inondazione intanto, %d risposte, %d 'troppi'",
              peggiore, a.server.hashCalcolati() - hashPrima, risposte, troppi);
        // The flood went on meanwhile: still hashing, or held back by its addresses' bound
        // (on a slow machine it can reach the bound before the first of these logins).
        QVERIFY2(a.server.hashCalcolati() - hashPrima > 6 || troppi > troppiPrima,
                 qPrintable(QString("%1 hash, %2 'troppi'").arg(a.server.hashCalcolati() - hashPrima).arg(troppi - troppiPrima)));
    }

    // An address guessing with made-up card numbers gets at most `tentativiPerIndirizzo`
    // refusals, then one more for each share of an hour at `tentativiPerIndirizzoOra`;
    // another address is not held back.
    void tentativiDiUnIndirizzoLimitati()
    {
        const QString troppi = "Troppi tentativi, riprova tra qualche minuto.";
        qint64 ora = 1'800'000'000'000;
        AmbienteServer a;
        QVERIFY(a.avvia([](srv::Opzioni &o) {
            o.conservaComandi = false;
            o.attesaDopoRifiutoMs = 1;
        }));
        a.server.impostaOrologio([&ora] { return ora; });
        a.server.aggiungiArciere("2101", "segreta", "", "{}");
        const srv::Opzioni o;
        const auto indovina = [&](ClientProva &c, int massimo) {
            int no = 0;
            for (int i = 0; i <= massimo; ++i) {
                const QString r = c.richiesta(QString("login_v2||%1||x").arg(300000 + int(ora % 1000) * 100 + i));
                if (r == troppi)
                    return no;
                if (r != "no")
                    return -1;
                ++no;
            }
            return no;
        };
        auto ladro = clientDa(a.server, "127.0.0.160");
        QVERIFY(ladro);
        QCOMPARE(indovina(*ladro, 2 * o.tentativiPerIndirizzo), o.tentativiPerIndirizzo);
        const int hash = a.server.hashCalcolati();
        QCOMPARE(ladro->richiesta("login_v2||2101||segreta"), troppi);   // its own card too, and no hash
        QCOMPARE(a.server.hashCalcolati(), hash);
        auto altro = clientDa(a.server, "127.0.0.161");
        QVERIFY(altro);
        QCOMPARE(altro->richiesta("login_v2||2101||segreta"), QString("Atleta"));
        ora += 3'600'000 / o.tentativiPerIndirizzoOra;
        QCOMPARE(indovina(*ladro, o.tentativiPerIndirizzo), 1);
        ora += 3'600'000;
        QCOMPARE(indovina(*ladro, 2 * o.tentativiPerIndirizzo), o.tentativiPerIndirizzo);
    }

    // Logins once closed at the login limit with no reply while their hash waited. Each
    // one whose login has arrived gets its reply: the roles or, past the bound on the
    // hashing queue, a refusal the login page shows. A hash whose connection has gone
    // (its reset, its TLS close) is not worked out.
    void ogniAccessoArrivatoHaRisposta_data()
    {
        QTest::addColumn<int>("attesaHashMassimaMs");
        QTest::addColumn<bool>("vanno");   // most connections go while their hash waits
        QTest::newRow("coda oltre il limite del login") << 60000 << false;
        QTest::newRow("coda oltre il suo limite") << 1500 << false;
        QTest::newRow("connessioni che se ne vanno") << 60000 << true;
    }
    void ogniAccessoArrivatoHaRisposta()
    {
        QFETCH(int, attesaHashMassimaMs);
        QFETCH(bool, vanno);
        AmbienteServer a;
        QVERIFY(a.avvia([&](srv::Opzioni &o) {
            o.conservaComandi = false;
            o.attesaLoginMs = attesaLoginMs;
            o.attesaHashMassimaMs = attesaHashMassimaMs;
            o.anonimePerIndirizzo = o.connessioniPerIndirizzo = 2 * accessi;
        }));
        for (int i = 0; i < accessi; ++i)
            a.server.aggiungiArciere(tessera(i), "segreta", "", "{}");
        const int fili = srv::filiHash().maxThreadCount();
        a.server.ritardaHash(codaMs / accessi);

        // With `vanno`, those not among the first hashes go as soon as their login is sent,
        // by a reset or by their TLS close.
        const auto resta = [&](int i) { return !vanno || i < fili || i % 4 == 0; };
        // The handshakes side by side, then every login at once.
        std::vector<std::unique_ptr<ClientGrezzo>> club(accessi);
        for (auto &c : club) {
            c = std::make_unique<ClientGrezzo>();
            QVERIFY(c->apri(a.server.indirizzo(), a.server.portaComandi()));
        }
        std::vector<int> stato(accessi, 0);
        QVERIFY(QTest::qWaitFor([&] {
            for (int i = 0; i < accessi; ++i)
                if (stato[i] == 0)
                    stato[i] = club[i]->passoHandshake();
            return std::none_of(stato.begin(), stato.end(), [](int s) { return s == 0; });
        }, attesaRisposta));
        QVERIFY(std::all_of(stato.begin(), stato.end(), [](int s) { return s == 1; }));
        for (int i = 0; i < accessi; ++i)
            QVERIFY(club[i]->invia("login_v2||" + tessera(i) + "||segreta"));
        // The closes the server has read (each logs its line once it is done with that
        // connection): the hashes begun by then are all the ones that went may have cost.
        int chiuse = 0;
        QObject ascolto;
        static const QRegularExpression chiusa("^#\\d+ connessione chiusa$");
        connect(&a.server, &srv::Server::rigaRegistro, &ascolto, [&](const QString &r) { chiuse += chiusa.match(r).hasMatch(); });
        int restati = 0;
        for (int i = 0; i < accessi; ++i) {
            if (resta(i))
                ++restati;
            else if (i % 2)
                club[i]->rst();
            else
                club[i]->notifica();
        }

        int hashAlleChiusure = 0;
        if (vanno) {
            QVERIFY(QTest::qWaitFor([&] { return chiuse >= accessi - restati; }, attesaRisposta));
            hashAlleChiusure = a.server.hashCalcolati();
        }

        int entrati = 0, rifiutati = 0;
        for (int i = 0; i < accessi; ++i) {
            if (!resta(i))
                continue;
            const std::optional<QByteArray> r = club[i]->prossimo();
            QVERIFY2(r, qPrintable(tessera(i) + ": nessuna risposta"));
            if (*r == "Atleta")
                ++entrati;
            else if (QString::fromUtf8(*r) == occupato)
                ++rifiutati;
            else
                QFAIL(qPrintable(tessera(i) + ": " + QString::fromUtf8(*r)));
        }
        if (attesaHashMassimaMs < codaMs) {
            QVERIFY(entrati >= fili);
            QVERIFY(rifiutati > 0);
        } else {
            QCOMPARE(entrati, restati);
        }
        // Once their closes are read, the 36 that went cost no hash: every hash begun after
        // is one of those that stayed (however many began while the closes were being read).
        if (vanno)
            QVERIFY2(a.server.hashCalcolati() - hashAlleChiusure <= restati,
                     qPrintable(QString("%1 hash dopo le chiusure per %2 accessi restati")
                                    .arg(a.server.hashCalcolati() - hashAlleChiusure)
                                    .arg(restati)));
        a.server.ritardaHash(0);
        ClientGrezzo dopo;
        QVERIFY(dopo.apri(a.server.indirizzo(), a.server.portaComandi()) && dopo.cifra());
        QCOMPARE(dopo.risposta("login_v2||" + tessera(0) + "||segreta"), QString("Atleta"));
    }
};

QTEST_GUILESS_MAIN(TestAccessiInMassa)
#include "tst_accessi_in_massa.moc"
