// A burst of logins on a server whose hashing cannot keep up (a small club's one-core
// machine: one hashing worker, and a wait before each hash): the queue of hashes grows
// longer than the time a connection has to log in.
#include "client_grezzo.h"

#include "password.h"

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

} // namespace

class TestAccessiInMassa : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ignoraSigpipe();
        srv::filiHash().setMaxThreadCount(1);   // one core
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
