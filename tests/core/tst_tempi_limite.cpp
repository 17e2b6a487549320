// Time-outs of the command channel and of the HTTPS requests, against the in-process
// club server and an HTTPS peer on loopback. Its own program: it waits about 8 s.
#include "connessione.h"
#include "gestore_rete.h"
#include "impostazioni.h"

#include <saettix_test_support.h>

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>

namespace {

// The result of one channel send. finito is set last, after either risposta or errore has been
// filled.
struct Esito
{
    bool finito = false;
    QString risposta;
    std::optional<QString> errore;
};

// Catches ErroreConnessione, so a time-out ends the coroutine with its message instead of an
// escaping exception. finito is set in both cases.
QCoro::Task<> inviaIn(std::shared_ptr<Connessione> c, QString testo, std::shared_ptr<Esito> esito)
{
    try {
        esito->risposta = co_await c->send(testo);   // the default 8 s
    } catch (const ErroreConnessione &e) {
        esito->errore = e.messaggio();
    }
    esito->finito = true;
}

// Logs in, giving nullopt on success or the error's message on failure.
QCoro::Task<std::optional<QString>> avviaIn(std::shared_ptr<Connessione> c)
{
    try {
        co_await c->start();
    } catch (const ErroreConnessione &e) {
        co_return e.messaggio();
    }
    co_return std::nullopt;
}

// HTTPS peer that answers "/tardi" at a set time after `orologio` started and never
// answers "/muto".
class RisponditoreTardivo : public QObject
{
public:
    // Serves TLS with the certificate and RSA key taken from the test certificate directory.
    RisponditoreTardivo(const QHostAddress &indirizzo, const QElapsedTimer &orologio, int rispostaMs)
    {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        const QString dir = srv::prova::cartellaCertificati();
        conf.setLocalCertificateChain(QSslCertificate::fromPath(dir + "/server.pem"));
        QFile k(dir + "/server.key");
        if (k.open(QIODevice::ReadOnly))
            conf.setPrivateKey(QSslKey(k.readAll(), QSsl::Rsa));
        server.setSslConfiguration(conf);
        // orologio is captured by reference, so it must outlive this object; the test keeps both
        // in the same function.
        connect(&server, &QSslServer::pendingConnectionAvailable, this, [this, &orologio, rispostaMs] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                connect(s, &QIODevice::readyRead, this, [s, &orologio, rispostaMs] {
                    // peek leaves the bytes in the socket until the header's blank line has
                    // arrived, so a partly received request just waits for more. Any request other
                    // than GET /tardi is never answered, which is how /muto stays silent.
                    const QByteArray richiesta = s->peek(s->bytesAvailable());
                    if (!richiesta.contains("\r\n\r\n") || !richiesta.startsWith("GET /tardi "))
                        return;
                    s->readAll();
                    // The delay is counted from orologio's start, not from the request. With 5850
                    // and a request seen at 40 ms, the reply is scheduled 5810 ms later; a request
                    // later than 5850 gets 0.
                    const qint64 attesa = std::max<qint64>(0, rispostaMs - orologio.elapsed());
                    // A precise timer, so the reply itself is not sent early by coarse rounding.
                    QTimer::singleShot(attesa, Qt::PreciseTimer, s, [s] {
                        s->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nfatto");
                    });
                });
            }
        });
        // Port 0 lets the system choose a port, and url() reads the chosen one back.
        server.listen(indirizzo, 0);
    }
    QString url(const char *percorso) const
    {
        return QStringLiteral("https://%1:%2%3").arg(server.serverAddress().toString()).arg(server.serverPort())
            .arg(QLatin1String(percorso));
    }
    QSslServer server;
};

// Records orologio's time when the request returns, so the test can check how long the silent one
// waited.
QCoro::Task<> richiestaIn(QString url, int timeoutMs, std::shared_ptr<GestoreRete::Risposta> esito,
                          std::shared_ptr<qint64> durata, const QElapsedTimer *orologio)
{
    *esito = co_await GestoreRete::richiesta(url, timeoutMs);
    *durata = orologio->elapsed();
}

} // namespace

class TestTempiLimite : public QObject
{
    Q_OBJECT

    QTemporaryDir dati;
    // The in-process club server on loopback, started once for the whole test case.
    srv::Server server;

private slots:
    // The CA file is set and the settings are reloaded before any channel or HTTPS request is
    // made, so the loopback certificate is checked against it.
    void initTestCase()
    {
        QVERIFY(dati.isValid());
        QString errore;
        QVERIFY2(srv::prova::avviaSuLoopback(server, srv::prova::opzioniProva(dati.path()), &errore),
                 qPrintable(errore));
        server.aggiungiArciere(QStringLiteral("1001"), QStringLiteral("segreta"), QString(), R"({"nome":"Anna"})");
        qputenv("SAETTIX_CA_FILE", srv::prova::fileCa().toUtf8());
        Impostazioni::ricarica();
    }

    // Mended: coarse timers fired up to 5 % early, so a reply inside its time was lost.
    // A coarse timer rounds its deadline to a round fraction of the monotonic second:
    // started at about .27 s, an 8 s or 6 s one fires about 270 ms early. The channel's
    // 8 s and the HTTPS time-out wait side by side to keep the cost down.
    void tempiLimiteNonScadonoInAnticipo()
    {
        // The "lento" reply comes at 7800, which is 200 below the channel's default 8 s. A timer
        // firing about 270 ms early would therefore drop it.
        server.rispostaFissa(QStringLiteral("lento"), QStringLiteral("fatto"));
        server.ritardaRisposta(QStringLiteral("lento"), 7800);
        auto c = std::make_shared<Connessione>(nullptr, server.indirizzo().toString());
        c->utente = QStringLiteral("1001");
        c->password = QStringLiteral("segreta");
        const std::optional<QString> errore = QCoro::waitFor(avviaIn(c));
        QVERIFY2(!errore, qPrintable(errore.value_or(QString())));
        QElapsedTimer orologio;
        // /tardi answers at 5850 on orologio, 150 before the 6000 time-out, which is inside the
        // window an early coarse timer would cut.
        RisponditoreTardivo web(server.indirizzo(), orologio, 5850);
        QVERIFY(web.server.isListening());

        const auto frazione = [] {
            const auto t = std::chrono::steady_clock::now().time_since_epoch();
            return std::chrono::duration_cast<std::chrono::milliseconds>(t).count() % 1000;
        };
        // Waits until the monotonic clock is 250 to 289 ms into its second, the start that makes a
        // coarse timer's rounding fall earliest.
        QVERIFY(QTest::qWaitFor([&] { return frazione() >= 250 && frazione() < 290; }, 2000));
        orologio.start();
        auto canale = std::make_shared<Esito>();
        inviaIn(c, QStringLiteral("lento"), canale);
        auto tardi = std::make_shared<GestoreRete::Risposta>();
        auto muto = std::make_shared<GestoreRete::Risposta>();
        auto durataTardi = std::make_shared<qint64>(-1), durataMuto = std::make_shared<qint64>(-1);
        // The channel send and both requests start on the same clock and run side by side.
        richiestaIn(web.url("/tardi"), 6000, tardi, durataTardi, &orologio);
        richiestaIn(web.url("/muto"), 6000, muto, durataMuto, &orologio);

        // -1 marks a duration not yet recorded. All three results must be in within 12 s.
        QTRY_VERIFY_WITH_TIMEOUT(canale->finito && *durataTardi >= 0 && *durataMuto >= 0, 12000);
        QCOMPARE(tardi->errore, QString());
        QCOMPARE(tardi->stato, 200);
        QCOMPARE(tardi->corpo, QByteArray("fatto"));
        QCOMPARE(muto->stato, 0);
        QCOMPARE(muto->errore, QStringLiteral("Nessuna risposta entro 6000 ms"));
        // The silent request must not end before its full 6000 ms.
        QVERIFY2(*durataMuto >= 6000, qPrintable(QString::number(*durataMuto)));

        QCOMPARE(canale->errore, std::nullopt);
        QCOMPARE(canale->risposta, QStringLiteral("fatto"));
        QCOMPARE(server.comandiRicevuti(), QStringList{QStringLiteral("lento")});   // no resend
        // The channel's reply must come no earlier than the server's delay, which shows it
        // answered the one send and not a later copy.
        QVERIFY2(orologio.elapsed() >= 7800, qPrintable(QString::number(orologio.elapsed())));
        QCoro::waitFor(c->stop());
    }
};

QTEST_GUILESS_MAIN(TestTempiLimite)
#include "tst_tempi_limite.moc"
