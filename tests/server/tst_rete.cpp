// The server's ports under hostile or broken clients: handshakes left half-open,
// pipelining without reading, oversized HTTP requests, idle connections, connection
// caps, the login throttle's table and the TLS 1.2 suites.
#include "prova_server.h"
#include "certificati.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSslCipher>
#include <QTcpSocket>
#include <nlohmann/json.hpp>

#ifdef Q_OS_LINUX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

using Json = nlohmann::ordered_json;

namespace {

enum class Porta { Comandi, Web };

// Porta::Web maps to the HTTPS port and every other value maps to the command port, so one data
// column can drive a test against either listener.
quint16 numeroPorta(const srv::Server &s, Porta p) { return p == Porta::Web ? s.portaHttps() : s.portaComandi(); }

// A TLS client from the given source address; true once encrypted.
std::unique_ptr<QSslSocket> connettiTls(const srv::Server &s, Porta p, bool *cifrata,
                                        const QString &sorgente = QString(),
                                        const QSslConfiguration &conf = srv::prova::configurazioneClient())
{
    // The socket is returned even when the handshake fails, and callers keep or drop it based on
    // *cifrata alone.
    auto sock = std::make_unique<QSslSocket>();
    sock->setSslConfiguration(conf);
    if (!sorgente.isEmpty())
        sock->bind(QHostAddress(sorgente));
    sock->connectToHostEncrypted(s.indirizzo().toString(), numeroPorta(s, p));
    // The wait also ends on disconnect, so a refused handshake returns at once instead of after 3
    // s. The trailing isEncrypted() check separates success from refusal, and a timeout also
    // yields false.
    QSslSocket *q = sock.get();
    *cifrata = QTest::qWaitFor([q] { return q->isEncrypted() || q->state() == QAbstractSocket::UnconnectedState; },
                               3000) && q->isEncrypted();
    return sock;
}

// One HTTPS exchange: writes `richiesta` once encrypted and returns what came back
// once a whole head arrived (or the connection closed, or `ms` passed).
QByteArray https(const srv::Server &s, const QByteArray &richiesta, int ms = 3000)
{
    // The socket lives on the stack, so the connection is torn down when the function returns,
    // whatever state it reached.
    QSslSocket sock;
    sock.setSslConfiguration(srv::prova::configurazioneClient());
    QByteArray dati;
    // The request is written only from the encrypted signal, so it always travels inside the TLS
    // session rather than being queued before the handshake.
    QObject::connect(&sock, &QSslSocket::encrypted, [&] { sock.write(richiesta); });
    // The head may arrive over several reads, so chunks are appended until the blank line shows
    // up.
    QObject::connect(&sock, &QIODevice::readyRead, [&] { dati += sock.readAll(); });
    sock.connectToHostEncrypted(s.indirizzo().toString(), s.portaHttps());
    (void)QTest::qWaitFor([&] { return dati.contains("\r\n\r\n") || sock.state() == QAbstractSocket::UnconnectedState; },
                          ms);
    // On a timeout or an early close this may be empty or partial, and stato() then gives 0, which
    // matches no expected status.
    return dati;
}

#ifdef Q_OS_LINUX
// CPU time of this process (all threads) in milliseconds.
double cpuMs()
{
    // The struct is zero-initialised, so if getrusage fails the result is 0 rather than garbage.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // User and system times are added, then seconds and microseconds are converted to ms. For
    // example, utime 1 s + 500000 µs and stime 0 s + 250000 µs gives 1000 + 750 = 1750 ms.
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Whether this process could open one more descriptor.
bool descrittoreLibero()
{
    // This is a real open used as a probe: it fails once the process has reached RLIMIT_NOFILE,
    // and success is undone at once.
    const int fd = ::open("/dev/null", O_RDONLY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The highest descriptor open in this process.
int massimoDescrittore()
{
    int massimo = 0;
    // Each entry in /proc/self/fd is named after a descriptor number, so the largest numeric name
    // is the highest open descriptor.
    for (const QString &n : QDir("/proc/self/fd").entryList(QDir::Files | QDir::System))
        massimo = std::max(massimo, n.toInt());
    return massimo;
}
#endif

int stato(const QByteArray &risposta)
{
    // Only the status line, the text before the first CRLF, is split on spaces. For example,
    // "HTTP/1.1 200 OK" gives ["HTTP/1.1","200","OK"], and the result is 200.
    const QList<QByteArray> parti = risposta.left(risposta.indexOf("\r\n")).split(' ');
    // An empty reply, a reply without a CRLF, or a non-HTTP first line all yield 0.
    return parti.size() >= 2 && parti[0].startsWith("HTTP/1.") ? parti[1].toInt() : 0;
}

} // namespace

// Registering Porta as a metatype lets it be used as a QTest data column type.
Q_DECLARE_METATYPE(Porta)

class TestRete : public QObject {
    Q_OBJECT
    AmbienteServer amb;

private slots:
    // This one server is shared by every test that needs no special options, and it is started
    // once for the whole class.
    void initTestCase()
    {
        QVERIFY(amb.avvia());
        amb.server.aggiungiArciere("1001", "segreta", "", R"({"nome":"Mario","vet":[[],[],[],""]})");
    }

    // Each row runs the same scenario against one of the two listeners.
    void handshakeChiusiNonFermanoLAccettazione_data()
    {
        QTest::addColumn<Porta>("porta");
        QTest::newRow("comandi") << Porta::Comandi;
        QTest::newRow("web") << Porta::Web;
    }
    void handshakeChiusiNonFermanoLAccettazione()
    {
        QFETCH(Porta, porta);
        std::vector<std::unique_ptr<QTcpSocket>> muti;
        // These plain TCP sockets never start TLS, so on the server each of the 31 sits in a
        // handshake that will not finish.
        for (int i = 0; i < 31; ++i) {
            muti.push_back(std::make_unique<QTcpSocket>());
            muti.back()->connectToHost(amb.server.indirizzo(), numeroPorta(amb.server, porta));
        }
        // The client reports ConnectedState as soon as the kernel completes the connection;
        // whether the server accepted it is checked separately below.
        QTRY_VERIFY(std::all_of(muti.begin(), muti.end(),
                                [](const auto &m) { return m->state() == QAbstractSocket::ConnectedState; }));
        // The server takes them all into their handshakes.
        QTRY_COMPARE(daAccettare(amb.server.indirizzo(), numeroPorta(amb.server, porta)), 0);
        // abort() resets each connection mid-handshake, so the server must notice the drop rather
        // than wait out the handshake time-out.
        for (auto &m : muti)
            m->abort();
        // Served well before a held handshake's time-out (10 s) would free a place.
        if (porta == Porta::Comandi) {
            // An anonymous client still gets an answer: "no" to get_data.
            ClientProva c;
            QVERIFY(c.connetti(amb.server));
            QCOMPARE(c.richiesta("get_data"), QString("no"));
        } else {
            // The 2000 ms bound keeps this check well inside the 10 s handshake time-out mentioned
            // above.
            QCOMPARE(stato(https(amb.server, "GET /app_config.json HTTP/1.1\r\nHost: x\r\n\r\n", 2000)), 200);
        }
    }

    void pipelineSenzaLetturaNonAccumulaRisposte()
    {
        AmbienteServer a;
        // The output cap set here is the same 1 << 20 (1 MiB) used in the bound checked further
        // down.
        QVERIFY(a.avvia([](srv::Opzioni &o) { o.uscitaMassima = 1 << 20; }));
        // A 32 KiB name makes every get_all reply at least 32 KiB. A thousand of them is about 32
        // MiB, far above the cap.
        const std::string grande(32 * 1024, 'x');
        a.server.aggiungiArciere("2001", "pw", "", Json{{"nome", grande}, {"vet", Json::array()}}.dump());
        // These are the exact bytes every get_all reply must carry; the reader below compares
        // against them.
        const QByteArray record = QByteArray::fromStdString(a.server.record("2001"));

        // A client that writes a thousand requests and reads nothing for now.
        QSslSocket lento;
        lento.setSslConfiguration(srv::prova::configurazioneClient());
        // A 16 KiB read buffer makes Qt stop draining the socket once it fills, so the TCP window
        // closes and the server's replies back up.
        lento.setReadBufferSize(16 * 1024);
        lento.connectToHostEncrypted(a.server.indirizzo().toString(), a.server.portaComandi());
        QTRY_VERIFY(lento.isEncrypted());
        constexpr int richieste = 1000;
        // All 1001 frames (the login first, then the get_all requests) go out in one write.
        QByteArray tutte = frame("login_v2||2001||pw");
        for (int i = 0; i < richieste; ++i)
            tutte += frame("get_all");
        lento.write(tutte);

        // A second client on the same server shows that replies to the stalled client do not block
        // service to others.
        auto altro = a.client();   // anonymous: "no" replies, served meanwhile
        for (int i = 0; i < 5; ++i)
            QCOMPARE(altro->richiesta("get_data"), QString("no"));
        const qint64 inAttesa = a.server.uscitaInAttesa();
        qInfo("in attesa di invio: %lld byte", inAttesa);
        // The bound is 1 MiB of queued output plus two records plus 64 bytes. With a record of
        // about 32 KiB, that is roughly 1 MiB + 64 KiB.
        QVERIFY2(inAttesa <= (1 << 20) + 2 * record.size() + 64, qPrintable(QString::number(inAttesa)));

        // Reading again, every reply comes, in order.
        lento.setReadBufferSize(0);
        QByteArray buffer;
        int ricevute = 0;
        bool ok = true;
        QObject::connect(&lento, &QIODevice::readyRead, [&] {
            buffer += lento.readAll();
            qsizetype pos = 0;
            // Frames are a 4-byte big-endian length followed by the payload. For example, 00 00 00
            // 06 then "Atleta" is one 10-byte frame.
            while (buffer.size() - pos >= 4) {
                const quint32 n = qFromBigEndian<quint32>(buffer.constData() + pos);
                // A frame that is not yet complete stays in the buffer until more data arrives.
                if (buffer.size() - pos - 4 < qsizetype(n))
                    break;
                const QByteArrayView f(buffer.constData() + pos + 4, n);
                // Checking by position verifies order: reply 0 must be the login's "Atleta", and
                // every later reply must equal the record.
                ok = ok && (ricevute == 0 ? f == QByteArrayView("Atleta") : f == QByteArrayView(record));
                ++ricevute;
                pos += 4 + n;
            }
            // Only the fully parsed prefix is dropped, so a partial trailing frame is kept for the
            // next read.
            buffer.remove(0, pos);
        });
        // Data may already sit in the read buffer, which would raise no new readyRead, so the
        // signal is emitted by hand once.
        emit lento.readyRead();
        // The expected count is 1001 replies: the login plus the 1000 get_all requests.
        QTRY_COMPARE_WITH_TIMEOUT(ricevute, richieste + 1, 4 * attesaRisposta);
        QVERIFY(ok);
    }

    void richiesteHttpFuoriLimite_data()
    {
        QTest::addColumn<QByteArray>("richiesta");
        QTest::addColumn<int>("atteso");
        const QByteArray host = "Host: x\r\n";
        // A 20 KiB header line goes past the 16 KiB head limit.
        QTest::newRow("intestazione oltre 16 KiB")
            << "GET /app_config.json HTTP/1.1\r\n" + host + "X-Lunga: " + QByteArray(20 * 1024, 'a') + "\r\n\r\n" << 431;
        // No blank line is ever sent, so the 431 must come from the size alone, without waiting
        // for the head to end.
        QTest::newRow("intestazione senza fine")
            << "GET /app_config.json HTTP/1.1\r\n" + host + "X-Lunga: " + QByteArray(64 * 1024, 'a') << 431;
        // The status must follow from the declared 2 MiB length, even though only 1000 bytes of
        // body are sent.
        QTest::newRow("corpo oltre 1 MiB")
            << "GET /app_config.json HTTP/1.1\r\n" + host + "Content-Length: 2097152\r\n\r\n" + QByteArray(1000, 'b') << 413;
        // A chunked body is refused with 411 even when its first chunk is well formed.
        QTest::newRow("corpo a pezzi")
            << "GET /app_config.json HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n" << 411;
        QTest::newRow("POST di una pagina")
            << "POST /privacy.html HTTP/1.1\r\n" + host + "Content-Length: 2\r\n\r\nab" << 405;
        QTest::newRow("DELETE della configurazione") << "DELETE /app_config.json HTTP/1.1\r\n" + host + "\r\n" << 405;
        QTest::newRow("percorso sconosciuto") << "GET /nessuno.html HTTP/1.1\r\n" + host + "\r\n" << 404;
        QTest::newRow("GET della configurazione") << "GET /app_config.json HTTP/1.1\r\n" + host + "\r\n" << 200;
        // A 1000-byte body with a matching Content-Length stays within the limit, so the GET is
        // still answered.
        QTest::newRow("GET con corpo nel limite")
            << "GET /meteo.php?luogo=Roma HTTP/1.1\r\n" + host + "Content-Length: 1000\r\n\r\n" + QByteArray(1000, 'c') << 200;
    }
    void richiesteHttpFuoriLimite()
    {
        QFETCH(QByteArray, richiesta);
        QFETCH(int, atteso);
        // Within https()'s 3 s, far before the idle time-out (10 s) that would close
        // without a status a request waiting for more.
        const QByteArray r = https(amb.server, richiesta);
        QCOMPARE(stato(r), atteso);
        // Every 405 reply must name the allowed method in an Allow header.
        if (atteso == 405)
            QVERIFY(r.contains("\r\nAllow: GET\r\n"));
    }

    void richiesteHttpInFilaControllateTutte()
    {
        // A valid request, then one with a too long head on the same connection.
        const QByteArray r = https(amb.server, "GET /privacy.html HTTP/1.1\r\nHost: x\r\n\r\n"
                                               "GET /privacy.html HTTP/1.1\r\nHost: x\r\nX: " +
                                                   QByteArray(20 * 1024, 'a') + "\r\n\r\n");
        QCOMPARE(stato(r), 200);
        // A second connection keeps reading until the 431 appears. This shows the oversized second
        // request in the same buffer is still checked after the first is served.
        QSslSocket sock;
        sock.setSslConfiguration(srv::prova::configurazioneClient());
        QByteArray dati;
        QObject::connect(&sock, &QSslSocket::encrypted, [&] {
            sock.write("GET /privacy.html HTTP/1.1\r\nHost: x\r\n\r\nGET /privacy.html HTTP/1.1\r\nHost: x\r\nX: " +
                       QByteArray(20 * 1024, 'a') + "\r\n\r\n");
        });
        QObject::connect(&sock, &QIODevice::readyRead, [&] { dati += sock.readAll(); });
        sock.connectToHostEncrypted(amb.server.indirizzo().toString(), amb.server.portaHttps());
        QTRY_VERIFY(dati.contains("HTTP/1.1 431"));
        // The 200 comes first, so replies keep request order.
        QVERIFY(dati.startsWith("HTTP/1.1 200"));
    }

    void webNonAttendeIlFiloDeiComandi()
    {
        // This thread, the command server's, blocks: the web server answers all the same.
        QSslSocket sock;
        sock.setSslConfiguration(srv::prova::configurazioneClient());
        sock.connectToHostEncrypted(amb.server.indirizzo().toString(), amb.server.portaHttps());
        QVERIFY(sock.waitForEncrypted(3000));
        sock.write("GET /app_config.json HTTP/1.1\r\nHost: x\r\n\r\n");
        QByteArray dati;
        // Blocking waits stop this thread's event loop, so only a server running elsewhere can
        // fill dati. The loop ends on a full head or after 3 s with no data.
        while (!dati.contains("\r\n\r\n") && sock.waitForReadyRead(3000))
            dati += sock.readAll();
        QCOMPARE(stato(dati), 200);
    }

    void senzaLoginChiusaDopoAttesa()
    {
        AmbienteServer a;
        // A 300 ms wait for login keeps the test short; the elapsed-time check below relies on it.
        QVERIFY(a.avvia([](srv::Opzioni &o) { o.attesaLoginMs = 300; }));
        a.server.aggiungiArciere("1001", "segreta", "", R"({"nome":"Mario"})");
        QElapsedTimer t;
        t.start();
        auto anonimo = a.client();
        auto conLogin = a.clientConLogin("1001", "segreta");
        // These raw TCP sockets never start TLS, on either port.
        QTcpSocket muto, mutoWeb;
        muto.connectToHost(a.server.indirizzo(), a.server.portaComandi());
        mutoWeb.connectToHost(a.server.indirizzo(), a.server.portaHttps());
        QVERIFY(anonimo->chiuso(3000));
        QTRY_COMPARE_WITH_TIMEOUT(muto.state(), QAbstractSocket::UnconnectedState, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(mutoWeb.state(), QAbstractSocket::UnconnectedState, 3000);
        // At least 290 ms (300 minus 10 ms of slack) shows the closes came from the time-out and
        // not straight away.
        QVERIFY(t.elapsed() >= 290);
        // The logged-in client stays connected and served past the same time-out.
        QCOMPARE(conLogin->richiesta("get_data"), a.server.stamp("1001"));
        QCOMPARE(conLogin->socket->state(), QAbstractSocket::ConnectedState);
    }

    void connessioniLimitate_data()
    {
        QTest::addColumn<Porta>("porta");
        QTest::newRow("comandi") << Porta::Comandi;
        QTest::newRow("web") << Porta::Web;
    }
    void connessioniLimitate()
    {
        QFETCH(Porta, porta);
        AmbienteServer a;
        QVERIFY(a.avvia([](srv::Opzioni &o) {
            // The server allows 5 connections in total and 3 per source address.
            o.connessioniMassime = 5;
            o.connessioniPerIndirizzo = 3;
        }));
        std::vector<std::unique_ptr<QSslSocket>> aperte;
        // Only encrypted sockets are kept in aperte, so a refused socket is destroyed when prova
        // returns.
        auto prova = [&](const QString &da) {
            bool ok = false;
            auto sock = connettiTls(a.server, porta, &ok, da);
            if (ok)
                aperte.push_back(std::move(sock));
            return ok;
        };
        for (int i = 0; i < 3; ++i)
            QVERIFY(prova("127.0.0.1"));
        QVERIFY(!prova("127.0.0.1"));      // a fourth from one address
        QVERIFY(prova("127.0.0.50"));
        QVERIFY(prova("127.0.0.50"));
        if (porta == Porta::Comandi) {
            // A sixth in all: the oldest connection not logged in gives way.
            QVERIFY(prova("127.0.0.51"));
            QTRY_COMPARE(aperte.front()->state(), QAbstractSocket::UnconnectedState);
            return;
        }
        QVERIFY(!prova("127.0.0.51"));     // a sixth in all
        aperte.front()->abort();
        bool libera = false;                // once the server has seen a place free
        // The assignment inside the condition stops QTRY from opening a new connection on each
        // retry once one has succeeded.
        QTRY_VERIFY(libera || (libera = prova("127.0.0.51")));
    }

    void tabellaTentativiPotataELimitata()
    {
        // The clock outlives the server, which may read it while it stops.
        qint64 ora = 1'800'000'000'000;
        AmbienteServer a;
        QVERIFY(a.avvia([](srv::Opzioni &o) {
            // At most 3 cards are tracked, and the wait after a refusal is 20 ms.
            o.tessereTracciateMassime = 3;
            o.attesaDopoRifiutoMs = 20;
        }));
        a.server.aggiungiArciere("1001", "segreta", "", R"({"nome":"Mario"})");
        // The lambda captures ora by reference, so advancing ora later moves the server's clock.
        a.server.impostaOrologio([&ora] { return ora; });
        auto c = a.client();
        // The six failures use unknown cards 90 to 95, yet the table never grows past 3.
        for (int i = 0; i < 6; ++i)
            QCOMPARE(c->richiesta(QString("login_v2||9%1||x").arg(i)), QString("no"));
        QCOMPARE(a.server.tessereTracciate(), 3);
        // The lock of a card still holds with the table full.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(c->richiesta("login_v2||1001||errata"), QString("no"));
        // After five wrong passwords, even the right one is refused with a message containing
        // "Troppi".
        QVERIFY(c->richiesta("login_v2||1001||segreta").contains("Troppi"));
        QCOMPARE(a.server.tessereTracciate(), 3);
        // Past the window the old entries go.
        ora += 601 * 1000;
        QCOMPARE(c->richiesta("login_v2||99||x"), QString("no"));
        // Only card 99, just tried, remains in the table.
        QCOMPARE(a.server.tessereTracciate(), 1);
        // The lock on 1001 is gone too, and the right password now yields the athlete roles.
        QCOMPARE(c->richiesta("login_v2||1001||segreta"), QString(srv::ruoliAtleta));
    }

    // Mended: at the descriptor limit the server retried accepting at once, spinning at
    // 100 % CPU. Many connections held open past the limit: the server pauses accepting,
    // keeps serving who is in, and takes new clients once descriptors are free again.
    void limiteDescrittoriNonFermaIlServizio()
    {
#ifndef Q_OS_LINUX
        QSKIP("limite dei descrittori solo su Linux");
#else
        AmbienteServer a;
        QVERIFY(a.avvia());
        a.server.aggiungiArciere("1001", "segreta", "", R"({"nome":"Mario"})");
        // This client logs in before the limit is lowered, so it already holds its descriptor.
        auto dentro = a.clientConLogin("1001", "segreta");
        // Connections the kernel completes before the server (same thread) accepts any.
        sockaddr_in dove{};
        // Port and address go into network byte order, as sockaddr_in requires.
        dove.sin_family = AF_INET;
        dove.sin_port = htons(a.server.portaComandi());
        dove.sin_addr.s_addr = htonl(a.server.indirizzo().toIPv4Address());
        std::vector<int> tenute;
        // This loop never yields to the event loop, so the server on this thread accepts none of
        // these 24 while it runs. They wait in the kernel's backlog.
        for (int i = 0; i < 24; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            QVERIFY(fd >= 0);
            tenute.push_back(fd);
            // connect() returns 0 once the kernel completes the handshake, even though the server
            // has not accepted yet.
            QVERIFY(::connect(fd, reinterpret_cast<const sockaddr *>(&dove), sizeof dove) == 0);
        }
        auto chiudiTenute = [&] {
            for (int fd : tenute)
                ::close(fd);
            tenute.clear();
        };
        // Room for a few of them only: the limit four above the highest descriptor, then
        // every free one filled and four given back (stdin may be closed: /dev/null).
        rlimit prima{};
        QVERIFY(getrlimit(RLIMIT_NOFILE, &prima) == 0);
        rlimit basso = prima;
        // For example, if the highest descriptor is 40, the limit becomes 45, so only numbers
        // below 45 can be opened.
        basso.rlim_cur = rlim_t(massimoDescrittore() + 5);
        QVERIFY(setrlimit(RLIMIT_NOFILE, &basso) == 0);
        struct Ripristino {
            rlimit r;
            ~Ripristino() { setrlimit(RLIMIT_NOFILE, &r); }
        } ripristino{prima};
        std::vector<int> riempitivi;
        // Opening /dev/null until it fails takes every remaining free descriptor below the limit.
        for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;)
            riempitivi.push_back(fd);
        // At least four fillers are needed, so four can be handed back.
        QVERIFY(riempitivi.size() >= 4);
        for (int i = 0; i < 4; ++i) {
            ::close(riempitivi.back());
            riempitivi.pop_back();
        }
        // The guards run on every exit, including a failed QVERIFY. Chiusura is declared later, so
        // it closes the fillers before Ripristino restores the limit.
        struct Chiusura {
            std::vector<int> &fd;
            ~Chiusura()
            {
                for (int f : fd)
                    ::close(f);
            }
        } chiusura{riempitivi};

        // The server takes what fits and meets the limit.
        QTRY_VERIFY(!descrittoreLibero());
        const double cpuPrima = cpuMs();
        QElapsedTimer t;
        t.start();
        int servite = 0;
        // Over about 1 s, the logged-in client sends a request every 50 ms and each must be
        // answered.
        while (t.elapsed() < 1000) {
            QCOMPARE(dentro->richiesta("get_data"), a.server.stamp("1001"));
            ++servite;
            QTest::qWait(50);
        }
        const double cpu = cpuMs() - cpuPrima;
        qInfo("al limite: %d richieste servite in %lld ms, CPU %.0f ms", servite, t.elapsed(), cpu);
        // The process may use less than 400 ms of CPU in that second while accepts keep failing.
        QVERIFY2(cpu < 400, qPrintable(QString("CPU %1 ms in %2 ms").arg(cpu).arg(t.elapsed())));

        // Freed: a new client is served once accepting resumes, still under the lowered limit.
        chiudiTenute();
        // Each retry builds a fresh client, and it counts as served only on a "no" within 1000 ms.
        const auto servito = [&] {
            ClientProva c;
            return c.connetti(a.server) && c.richiesta("get_data", 1000) == "no";
        };
        QTRY_VERIFY(servito());
        QCOMPARE(dentro->richiesta("get_data"), a.server.stamp("1001"));
#endif
    }

    void tls12SoloConScambioEffimero_data()
    {
        QTest::addColumn<Porta>("porta");
        QTest::addColumn<QSsl::SslProtocol>("protocollo");
        QTest::addColumn<QString>("suite");
        QTest::addColumn<bool>("accettata");
        for (Porta p : {Porta::Comandi, Porta::Web}) {
            const char *nome = p == Porta::Web ? "web" : "comandi";
            // Across these rows, the only TLS 1.2 suites accepted are ECDHE with an AEAD cipher;
            // plain RSA, DHE and every CBC suite are refused.
            QTest::addRow("%s, TLS 1.2 RSA", nome) << p << QSsl::TlsV1_2 << "AES128-GCM-SHA256" << false;
            QTest::addRow("%s, TLS 1.2 RSA CBC", nome) << p << QSsl::TlsV1_2 << "AES256-SHA256" << false;
            QTest::addRow("%s, TLS 1.2 DHE", nome) << p << QSsl::TlsV1_2 << "DHE-RSA-AES128-GCM-SHA256" << false;
            QTest::addRow("%s, TLS 1.2 ECDHE", nome) << p << QSsl::TlsV1_2 << "ECDHE-RSA-AES128-GCM-SHA256" << true;
            QTest::addRow("%s, TLS 1.2 ECDHE ChaCha20", nome) << p << QSsl::TlsV1_2 << "ECDHE-RSA-CHACHA20-POLY1305" << true;
            QTest::addRow("%s, TLS 1.2 ECDHE CBC", nome) << p << QSsl::TlsV1_2 << "ECDHE-RSA-AES128-SHA256" << false;
            QTest::addRow("%s, TLS 1.2 ECDHE CBC SHA1", nome) << p << QSsl::TlsV1_2 << "ECDHE-RSA-AES256-SHA" << false;
            // An empty suite skips setCiphers, so TLS 1.3 is tried with the client's default
            // suites.
            QTest::addRow("%s, TLS 1.3", nome) << p << QSsl::TlsV1_3 << "" << true;
        }
    }
    void tls12SoloConScambioEffimero()
    {
        QFETCH(Porta, porta);
        QFETCH(QSsl::SslProtocol, protocollo);
        QFETCH(QString, suite);
        QFETCH(bool, accettata);
        QSslConfiguration conf = srv::prova::configurazioneClient();
        conf.setProtocol(protocollo);
        if (!suite.isEmpty()) {
            const QSslCipher c(suite);
            // A suite the client's TLS library does not offer gives a null QSslCipher, so the row
            // is skipped rather than failed.
            if (c.isNull())
                QSKIP("suite non disponibile nel client");
            conf.setCiphers({c});
        }
        bool cifrata = false;
        auto sock = connettiTls(amb.server, porta, &cifrata, QString(), conf);
        QCOMPARE(cifrata, accettata);
        if (cifrata)
            QCOMPARE(sock->sessionProtocol(), protocollo);
    }

    // A server running past its certificate's validity once served an expired one and
    // every client failed: its own certificate near expiry is renewed while it runs, and
    // new connections of both ports get the new one while open ones go on.
    void certificatoRinnovatoMentreGira()
    {
        QTemporaryDir certs;
        QStringList nomi = {"localhost"};
        for (int i = 2; i <= 40; ++i)
            nomi.append(QStringLiteral("127.0.0.%1").arg(i));
        srv::CertificatiLocali c;
        QString errore;
        QVERIFY2(srv::preparaCertificati(certs.path(), nomi, &c, &errore, 5), qPrintable(errore));   // 5 days left
        AmbienteServer a;
        QVERIFY(a.avvia([&](srv::Opzioni &o) {
            o.fileCertificato = c.certificato;
            o.fileChiave = c.chiave;
            o.cartellaCertificati = certs.path();
            o.nomiCertificato = nomi;
            // The certificate is checked every 200 ms, so a renewal shows up within the 20 s waits
            // below.
            o.controlloCertificatoMs = 200;
        }));
        a.server.aggiungiArciere("1001", "segreta", "", "{}");
        // Trusting the generated CA lets the handshake verify both the old and the renewed
        // certificate.
        QSslConfiguration fidata = QSslConfiguration::defaultConfiguration();
        fidata.addCaCertificates(QSslCertificate::fromPath(c.ca, QSsl::Pem));
        // This returns an invalid QDateTime when the connection fails.
        const auto scadenzaServita = [&](ClientProva &cl) {
            cl.socket->setSslConfiguration(fidata);
            return cl.connetti(a.server) ? cl.socket->peerCertificate().expiryDate() : QDateTime();
        };
        const QDateTime ora = QDateTime::currentDateTimeUtc();
        ClientProva aperta;
        const QDateTime prima = scadenzaServita(aperta);
        // A starting expiry under 6 days confirms the short-lived certificate is the one served
        // first.
        QVERIFY(prima.isValid() && prima < ora.addDays(6));
        QVERIFY(aperta.login("1001", "segreta"));
        // Each retry opens a new connection, since only new handshakes can see a renewed
        // certificate.
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            ClientProva nuova;
            return scadenzaServita(nuova) > ora.addDays(365);
        }(), 20000);
        ClientProva nuova;
        QVERIFY(scadenzaServita(nuova) > ora.addDays(365));
        QVERIFY(nuova.login("1001", "segreta"));
        // The connection opened before the renewal still answers with the same data.
        QCOMPARE(aperta.richiesta("get_data"), a.server.stamp("1001"));
        // The web port serves the new one too.
        const auto scadenzaWeb = [&] {
            bool cifrata = false;
            const auto sock = connettiTls(a.server, Porta::Web, &cifrata, QString(), fidata);
            return cifrata ? sock->peerCertificate().expiryDate() : QDateTime();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(scadenzaWeb() > ora.addDays(365),
                                  qPrintable(QStringLiteral("porta web: scade il %1").arg(scadenzaWeb().toString(Qt::ISODate))),
                                  20000);
    }
};

// The entry point starts the test class without a GUI application.
QTEST_GUILESS_MAIN(TestRete)
#include "tst_rete.moc"
