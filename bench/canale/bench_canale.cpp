// The command channel at full speed: the project's server (in a process of its own)
// with Connessione, against two plain pairs that share no code with the project, each
// with its server in a process of its own:
//  - the Qt pair: a QSslServer that writes a large reply in large pieces as the socket
//    drains (the 10,000 short frames encoded from their text at each request, as the
//    project's pushes are, into one buffer of the connection's, and written in one
//    write) and a QSslSocket client that reads
//    into one buffer kept across rounds, cuts the frames, checks a reply as UTF-8 (Qt's
//    own check) and hands it over as bytes, as the channel hands a JSON reply to its
//    parser, and decodes each push into one QString kept across frames;
//  - the independent pair: the same work on plain OpenSSL over blocking sockets, one
//    thread per connection, to show that the Qt pair is not a slow reference.
// All three run in the same run, in turns; the ratios are printed with the machine's
// load. The large reply is taken as the typed JSON calls take it (`inviaUtf8`, its UTF-8
// bytes), and once more as text (`send`), a row with no aim. A command queued behind
// another: its wait beyond the end of the one ahead, against that one's own time. Last, the project server's memory:
// just started (the figure held to), idle with sessions open, and 3 s after large replies on those sessions, still open.
//
//   bench_canale [giri [MiB]] [--solo N]   (default 5 rounds, one 64 MiB frame; medians are
//   printed; --solo N runs one pair alone, for a profiler: 0 the project, 1 the channel
//   with the plain Qt server, 2 the Qt pair, 3 the OpenSSL pair)
//   bench_canale --solo-memoria   (the server's memory row alone)
#include "connessione.h"
#include "impostazioni.h"

#include <saettix_test_support.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace {

constexpr int inviiPerGiro = 1000;
constexpr int frameBrevi = 10000;
const QString testoBreve = QStringLiteral("Aggiornamento_dati 0123456789");
// The plain servers write a large reply in pieces of this size, at most two queued.
constexpr qsizetype pezzoScrittura = qsizetype(1) << 20;
constexpr int sessioniMemoria = 4;

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

QByteArray estremi(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return QByteArray::number(v.front(), 'f', 1) + "-" + QByteArray::number(v.back(), 'f', 1);
}

QByteArray caricoMacchina()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "?";
    const QList<QByteArray> c = f.readAll().split(' ');
    return c.size() >= 3 ? c[0] + " " + c[1] + " " + c[2] : "?";
}

// A line of /proc/<pid>/status ("VmRSS", "RssAnon"...) in MiB.
double memoriaMiB(qint64 pid, const QByteArray &voce = "VmRSS")
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &r : f.readAll().split('\n'))
        if (r.startsWith(voce + ':'))
            return r.mid(voce.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Waits on stdin's end in a thread of its own, then quits the application.
int finoAllaFineDiStdin()
{
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    QThread *lettore = QThread::create([&in] { in.readAll(); });
    QObject::connect(lettore, &QThread::finished, qApp, &QCoreApplication::quit);
    lettore->start();
    const int r = QCoreApplication::exec();
    lettore->wait();
    delete lettore;
    return r;
}

// The project's server: "ping" answers "pong", "grande" the large frame, "brevi"
// answers "ok" and pushes the short frames to every session. With `recordGrande`
// it holds instead one archer whose record ("get_all") is that many bytes.
int serverProgetto(qsizetype byteGrande, qsizetype recordGrande)
{
    QTemporaryDir dati;
    srv::Server server;
    srv::Opzioni o = srv::prova::opzioniProva(dati.path());
    o.conservaComandi = false;
    QString errore;
    if (!srv::prova::avviaSuLoopback(server, o, &errore)) {
        std::fprintf(stderr, "%s\n", qPrintable(errore));
        return 1;
    }
    server.rispostaFissa(QStringLiteral("ping"), QStringLiteral("pong"));
    if (recordGrande > 0) {
        server.aggiungiArciere(QStringLiteral("1001"), QStringLiteral("segreta"), QString(),
                               R"({"nome":"Anna","note":")" + std::string(size_t(recordGrande), 'n') + R"("})");
#ifdef __GLIBC__
        malloc_trim(0);   // idle means without what making the record left behind
#endif
    } else {
        server.rispostaFissa(QStringLiteral("grande"), QString(byteGrande, QLatin1Char('A')));
        server.rispostaFissa(QStringLiteral("brevi"), QStringLiteral("ok"));
        QObject::connect(&server, &srv::Server::comandoRicevuto, &server, [&server](const QString &t) {
            if (t == QLatin1String("brevi"))
                QMetaObject::invokeMethod(&server, [&server] {
                    for (int i = 0; i < frameBrevi; ++i)
                        server.inviaPush(QString(), testoBreve);
                }, Qt::QueuedConnection);
        });
    }
    std::printf("%s %u\n", qPrintable(server.indirizzo().toString()), server.portaComandi());
    std::fflush(stdout);
    return finoAllaFineDiStdin();
}

QByteArray frame(const QByteArray &p)
{
    QByteArray f(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(p.size()), f.data());
    return f + p;
}

// The replies of both plain servers: the fixed ones encoded once; for "brevi", "ok" and
// the short frames, each encoded from its text into `brevi` (the connection's buffer,
// its capacity kept), as a server makes pushes.
struct Risposte {
    QByteArray grande, pong, ok;
    explicit Risposte(qsizetype byteGrande)
        : grande(frame(QByteArray(byteGrande, 'A'))), pong(frame("pong")), ok(frame("ok"))
    {}
    const QByteArray &per(QByteArrayView comando, QByteArray &brevi) const
    {
        if (comando != "brevi")
            return comando == "grande" ? grande : pong;
        static constexpr QByteArrayView prefisso("modifica_dati||");
        brevi.resize(0);
        brevi.append(ok);
        QStringEncoder utf8(QStringEncoder::Utf8);
        for (int i = 0; i < frameBrevi; ++i) {
            const qsizetype inizio = brevi.size();
            brevi.resize(inizio + 4 + prefisso.size() + utf8.requiredSpace(testoBreve.size()));
            char *p = brevi.data() + inizio + 4;
            std::memcpy(p, prefisso.data(), size_t(prefisso.size()));
            char *fine = utf8.appendToBuffer(p + prefisso.size(), testoBreve);
            qToBigEndian(quint32(fine - p), p - 4);
            brevi.resize(fine - brevi.constData());
        }
        return brevi;
    }
};

// The plain Qt server: one buffer per connection, a large reply written in pieces
// as the previous ones leave, so that encryption and sending overlap.
int serverRiferimento(qsizetype byteGrande)
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    QFile fc(srv::prova::cartellaCertificati() + "/server.pem"), fk(srv::prova::cartellaCertificati() + "/server.key");
    if (!fc.open(QIODevice::ReadOnly) || !fk.open(QIODevice::ReadOnly))
        return 1;
    conf.setLocalCertificateChain(QSslCertificate::fromData(fc.readAll()));
    conf.setPrivateKey(QSslKey(fk.readAll(), QSsl::Rsa));
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    QSslServer server;
    server.setSslConfiguration(conf);
    // On the channel's port, so that Connessione can talk to it too.
    QString indirizzo;
    for (int i = 0; i < 39 && indirizzo.isEmpty(); ++i) {
        const QString ip = QStringLiteral("127.0.0.%1").arg(2 + (QCoreApplication::applicationPid() + i) % 39);
        if (server.listen(QHostAddress(ip), 9181))
            indirizzo = ip;
    }
    if (indirizzo.isEmpty())
        return 1;
    const Risposte risposte(byteGrande);
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [&] {
        while (auto *s = qobject_cast<QSslSocket *>(server.nextPendingConnection())) {
            struct Stato {
                QByteArray ricevuti;
                QByteArrayView daScrivere;   // the rest of a large reply
                QByteArray brevi;
            };
            auto st = std::make_shared<Stato>();
            auto scrivi = [s, st] {
                while (!st->daScrivere.isEmpty() && s->bytesToWrite() + s->encryptedBytesToWrite() < pezzoScrittura) {
                    const QByteArrayView p = st->daScrivere.first(std::min(pezzoScrittura, st->daScrivere.size()));
                    s->write(p.data(), p.size());
                    st->daScrivere = st->daScrivere.sliced(p.size());
                }
            };
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QSslSocket::encryptedBytesWritten, s, scrivi);
            QObject::connect(s, &QIODevice::readyRead, s, [&risposte, s, st, scrivi] {
                st->ricevuti.append(s->readAll());
                qsizetype inizio = 0;
                while (st->ricevuti.size() - inizio >= 4) {
                    const quint32 n = qFromBigEndian<quint32>(st->ricevuti.constData() + inizio);
                    if (st->ricevuti.size() - inizio - 4 < qsizetype(n))
                        break;
                    const QByteArray &r = risposte.per(QByteArrayView(st->ricevuti).sliced(inizio + 4, n), st->brevi);
                    inizio += 4 + n;
                    if (r.size() > pezzoScrittura) {
                        st->daScrivere = r;
                        scrivi();
                    } else {
                        s->write(r);
                    }
                }
                st->ricevuti.remove(0, inizio);
            });
        }
    });
    std::printf("%s %u\n", qPrintable(indirizzo), server.serverPort());
    std::fflush(stdout);
    return finoAllaFineDiStdin();
}

// ---- the independent pair: OpenSSL over blocking sockets ------------------------

bool leggiTutto(SSL *ssl, char *dove, size_t n)
{
    while (n > 0) {
        const int r = SSL_read(ssl, dove, int(std::min<size_t>(n, 1 << 30)));
        if (r <= 0)
            return false;
        dove += r;
        n -= size_t(r);
    }
    return true;
}

bool scriviTutto(SSL *ssl, const char *da, size_t n)
{
    while (n > 0) {
        const int r = SSL_write(ssl, da, int(std::min<size_t>(n, size_t(pezzoScrittura))));
        if (r <= 0)
            return false;
        da += r;
        n -= size_t(r);
    }
    return true;
}

int serverIndipendente(qsizetype byteGrande)
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    const QByteArray cert = (srv::prova::cartellaCertificati() + "/server.pem").toLocal8Bit();
    const QByteArray chiave = (srv::prova::cartellaCertificati() + "/server.key").toLocal8Bit();
    if (SSL_CTX_use_certificate_chain_file(ctx, cert.constData()) != 1
        || SSL_CTX_use_PrivateKey_file(ctx, chiave.constData(), SSL_FILETYPE_PEM) != 1)
        return 1;
    const int ascolto = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t la = sizeof a;
    if (::bind(ascolto, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(ascolto, 16) != 0
        || ::getsockname(ascolto, reinterpret_cast<sockaddr *>(&a), &la) != 0)
        return 1;
    const Risposte risposte(byteGrande);
    std::thread([&] {
        for (;;) {
            const int fd = ::accept(ascolto, nullptr, nullptr);
            if (fd < 0)
                return;
            std::thread([&risposte, ctx, fd] {
                const int uno = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
                SSL *ssl = SSL_new(ctx);
                SSL_set_fd(ssl, fd);
                QByteArray comando, brevi;
                if (SSL_accept(ssl) == 1) {
                    for (;;) {
                        char testa[4];
                        if (!leggiTutto(ssl, testa, 4))
                            break;
                        comando.resize(qFromBigEndian<quint32>(testa));
                        if (!leggiTutto(ssl, comando.data(), size_t(comando.size())))
                            break;
                        const QByteArray &r = risposte.per(comando, brevi);
                        if (!scriviTutto(ssl, r.constData(), size_t(r.size())))
                            break;
                    }
                }
                SSL_free(ssl);
                ::close(fd);
            }).detach();
        }
    }).detach();
    std::printf("127.0.0.1 %u\n", unsigned(ntohs(a.sin_port)));
    std::fflush(stdout);
    char c[4096];
    while (::read(0, c, sizeof c) > 0) {}
    std::fflush(stdout);
    ::_exit(0);
}

// What both plain clients do with the bytes: one buffer and one text kept across
// frames and rounds (their pages touched once, here), each frame cut; a push decoded
// into that text, a reply checked as UTF-8 and handed over as bytes. The caller reads
// them and does not keep them.
class Ritaglio
{
public:
    std::function<void(qsizetype)> suFrame;   // the reply's bytes, or the push's characters

    explicit Ritaglio(qsizetype capacita) : buffer(capacita, '\0'), testo(capacita, u'\0') {}
    char *libero() { return buffer.data() + fine; }
    qsizetype spazio() const { return buffer.size() - fine; }

    void ricevuti(qsizetype n)
    {
        fine += n;
        qsizetype inizio = 0;
        while (fine - inizio >= 4) {
            const qsizetype lunghezza = qFromBigEndian<quint32>(buffer.constData() + inizio);
            if (fine - inizio - 4 < lunghezza)
                break;
            const QByteArrayView payload(buffer.constData() + inizio + 4, lunghezza);
            inizio += 4 + lunghezza;
            qsizetype dimensione = -1;
            if (payload.startsWith("modifica_dati||")) {
                testo.resize(lunghezza);
                const QChar *fineTesto = decodificatore.appendToBuffer(testo.data(), payload.sliced(15));
                testo.resize(fineTesto - testo.constData());
                dimensione = testo.size();
            } else if (payload.isValidUtf8()) {
                dimensione = payload.size();
            }
            if (suFrame && dimensione >= 0)
                suFrame(dimensione);
        }
        if (inizio > 0) {
            std::memmove(buffer.data(), buffer.constData() + inizio, size_t(fine - inizio));
            fine -= inizio;
        }
    }
    void svuota() { fine = 0; }

private:
    QByteArray buffer;
    QString testo;
    QStringDecoder decodificatore{QStringDecoder::Utf8};
    qsizetype fine = 0;
};

class ClientIndipendente
{
public:
    explicit ClientIndipendente(Ritaglio &r) : ritaglio(r) {}
    ~ClientIndipendente()
    {
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        if (fd >= 0)
            ::close(fd);
        SSL_CTX_free(ctx);
    }

    bool connetti(quint16 porta)
    {
        ctx = SSL_CTX_new(TLS_client_method());
        const QByteArray ca = srv::prova::fileCa().toLocal8Bit();
        if (SSL_CTX_load_verify_locations(ctx, ca.constData(), nullptr) != 1)
            return false;
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int uno = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(porta);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            return false;
        ssl = SSL_new(ctx);
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), "127.0.0.1");
        SSL_set_fd(ssl, fd);
        ritaglio.svuota();
        return SSL_connect(ssl) == 1;
    }

    void scrivi(const QByteArray &testo)
    {
        const QByteArray f = frame(testo);
        scriviTutto(ssl, f.constData(), size_t(f.size()));
    }

    // Reads until `fatto` holds.
    void leggiFinche(const std::function<bool()> &fatto)
    {
        while (!fatto()) {
            const int r = SSL_read(ssl, ritaglio.libero(), int(std::min<qsizetype>(ritaglio.spazio(), 1 << 30)));
            if (r <= 0)
                return;
            ritaglio.ricevuti(r);
        }
    }

    // The size of the reply's text.
    qsizetype richiedi(const QByteArray &testo)
    {
        qsizetype risposta = -1;
        ritaglio.suFrame = [&](qsizetype n) { risposta = n; };
        scrivi(testo);
        leggiFinche([&] { return risposta >= 0; });
        ritaglio.suFrame = nullptr;
        return risposta;
    }

private:
    Ritaglio &ritaglio;
    SSL_CTX *ctx = nullptr;
    SSL *ssl = nullptr;
    int fd = -1;
};

// The plain Qt client.
class ClientSemplice
{
public:
    explicit ClientSemplice(Ritaglio &r) : ritaglio(r) {}

    bool connetti(const QString &host, quint16 porta)
    {
        ritaglio.svuota();
        socket.setSslConfiguration(srv::prova::configurazioneClient());
        QEventLoop ciclo;
        bool ok = false;
        QObject::connect(&socket, &QSslSocket::encrypted, &ciclo, [&] { ok = true; ciclo.quit(); });
        QObject::connect(&socket, &QAbstractSocket::errorOccurred, &ciclo, [&] { ciclo.quit(); });
        socket.connectToHostEncrypted(host, porta);
        ciclo.exec();
        QObject::connect(&socket, &QIODevice::readyRead, &socket, [this] {
            for (;;) {
                const qint64 n = socket.read(ritaglio.libero(), ritaglio.spazio());
                if (n <= 0)
                    break;
                ritaglio.ricevuti(n);
            }
        });
        return ok;
    }

    // The size of the reply's text.
    qsizetype richiedi(const QByteArray &testo)
    {
        qsizetype risposta = -1;
        QEventLoop ciclo;
        ritaglio.suFrame = [&](qsizetype n) {
            risposta = n;
            ciclo.quit();
        };
        scrivi(testo);
        if (risposta < 0)
            ciclo.exec();
        ritaglio.suFrame = nullptr;
        return risposta;
    }

    void scrivi(const QByteArray &testo) { socket.write(frame(testo)); }

    void chiudi()
    {
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(1000);
    }

private:
    Ritaglio &ritaglio;
    QSslSocket socket;
};

struct Figlio {
    QProcess p;
    QString host;
    quint16 porta = 0;
    bool avvia(const QStringList &argomenti)
    {
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), argomenti);
        QList<QByteArray> r;
        // The first line of two words: host and port (the server may log before it).
        while (r.size() != 2) {
            if (!p.canReadLine() && !p.waitForReadyRead(20000))
                return false;
            r = p.readLine().trimmed().split(' ');
        }
        host = QString::fromLatin1(r[0]);
        porta = quint16(r[1].toUInt());
        return porta != 0;
    }
    ~Figlio()
    {
        p.closeWriteChannel();
        if (!p.waitForFinished(5000))
            p.kill();
    }
};

void attendi(const std::function<bool()> &condizione)
{
    while (!condizione())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void pausa(int ms)
{
    QEventLoop ciclo;
    QTimer::singleShot(ms, &ciclo, &QEventLoop::quit);
    ciclo.exec();
}

struct Misure {
    std::vector<double> rtt, grande, brevi;   // us, MiB/s, ms
    std::vector<double> grandeTesto;          // MiB/s, the channel's text road
    std::vector<double> coda, davanti;        // us: a queued command's wait beyond the one ahead; that one's time
};

void riga(const char *misura, const Misure &p, const Misure &c, const Misure &r, const Misure &i,
          std::vector<double> Misure::*campo, const char *unita, bool piuAltoMeglio, double scopo)
{
    const double vp = mediana(p.*campo), vc = mediana(c.*campo), vr = mediana(r.*campo), vi = mediana(i.*campo);
    const auto rapporto = [piuAltoMeglio](double a, double b) { return piuAltoMeglio ? a / b : b / a; };
    std::printf("%s (mediane, %s; fra parentesi gli estremi)\n"
                "  progetto             %9.2f (%s)  coppia Qt %9.2f (%s)  rapporto %.2f (scopo >= %.1f)\n"
                "  canale col server Qt %9.2f (%s)  rapporto %.2f\n"
                "  coppia OpenSSL       %9.2f (%s)  Qt/OpenSSL %.2f\n",
                misura, unita, vp, estremi(p.*campo).constData(), vr, estremi(r.*campo).constData(), rapporto(vp, vr),
                scopo, vc, estremi(c.*campo).constData(), rapporto(vc, vr), vi, estremi(i.*campo).constData(),
                rapporto(vr, vi));
}

// Server memory: idle with sessions open, then 3 s after each session had large replies.
void misuraMemoria(qsizetype recordGrande)
{
    Figlio server;
    if (!server.avvia({QStringLiteral("--progetto"), QStringLiteral("--record"), QString::number(recordGrande)})) {
        std::fprintf(stderr, "Server per la memoria non avviato\n");
        return;
    }
    // A fresh server's idle, as a club's server starts: the figure the rest is held to.
    pausa(1000);
    const double fresco = memoriaMiB(server.p.processId());
    std::vector<std::shared_ptr<Connessione>> sessioni;
    for (int i = 0; i < sessioniMemoria; ++i) {
        auto c = std::make_shared<Connessione>(nullptr, server.host);
        QCoro::waitFor(c->start());
        QCoro::waitFor(c->send(QStringLiteral("login_v2||1001||segreta")));
        sessioni.push_back(c);
    }
    pausa(3000);
    const double riposo = memoriaMiB(server.p.processId());
    const double riposoAnon = memoriaMiB(server.p.processId(), "RssAnon");
    qsizetype ricevuti = 0;
    for (int giro = 0; giro < 2; ++giro)
        for (const auto &c : sessioni)
            ricevuti += QCoro::waitFor(c->send(QStringLiteral("get_all"), std::chrono::seconds(60))).size();
    pausa(3000);
    const double dopo = memoriaMiB(server.p.processId());
    const double dopoAnon = memoriaMiB(server.p.processId(), "RssAnon");
    std::printf("memoria del server: appena avviato %.1f MiB; %d sessioni aperte, a riposo %.1f MiB (anonima %.1f);"
                " 3 s dopo %d risposte da %.0f MiB %.1f MiB (anonima %.1f)   rapporto all'avvio %.2f (scopo <= 1.3),"
                " al riposo con le sessioni %.2f\n",
                fresco, sessioniMemoria, riposo, riposoAnon, 2 * sessioniMemoria,
                double(ricevuti) / 2 / sessioniMemoria / 1048576.0, dopo, dopoAnon, dopo / fresco, dopo / riposo);
    for (const auto &c : sessioni)
        QCoro::waitFor(c->stop());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--solo-memoria"))) {
        qputenv("SAETTIX_CA_FILE", srv::prova::fileCa().toUtf8());
        Impostazioni::ricarica();
        misuraMemoria(qsizetype(16) << 20);
        return 0;
    }
    const int giri = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int mib = argc > 2 ? std::max(1, atoi(argv[2])) : 64;
    const qsizetype byteGrande = qsizetype(mib) << 20;
    const QStringList argomenti = app.arguments();
    if (argomenti.contains(QStringLiteral("--progetto"))) {
        const qsizetype i = argomenti.indexOf(QStringLiteral("--record"));
        return serverProgetto(byteGrande, i > 0 ? argomenti.value(i + 1).toLongLong() : 0);
    }
    if (argomenti.contains(QStringLiteral("--riferimento")))
        return serverRiferimento(byteGrande);
    if (argomenti.contains(QStringLiteral("--indipendente")))
        return serverIndipendente(byteGrande);

    const QByteArray caricoPrima = caricoMacchina();
    Figlio progetto, riferimento, indipendente;
    const QStringList args{QString::number(giri), QString::number(mib)};
    if (!progetto.avvia(args + QStringList{"--progetto"}) || !riferimento.avvia(args + QStringList{"--riferimento"})
        || !indipendente.avvia(args + QStringList{"--indipendente"})) {
        std::fprintf(stderr, "Server non avviati\n");
        return 1;
    }
    qputenv("SAETTIX_CA_FILE", srv::prova::fileCa().toUtf8());
    Impostazioni::ricarica();

    Misure mp, mc, mr, mi;   // project, project's channel with the plain Qt server, Qt pair, OpenSSL pair
    QElapsedTimer t;
    const auto mibs = [&t](qsizetype n) { return double(n) / 1048576.0 / (double(t.nsecsElapsed()) / 1e9); };
    const auto ms = [&t] { return double(t.nsecsElapsed()) / 1e6; };

    // One channel object per server across the rounds, connected again each round: a
    // session keeps its channel, as the plain clients keep their buffer.
    struct Canale {
        int push = 0;
        std::shared_ptr<Connessione> c;
    };
    std::map<QString, Canale> canali;
    auto giroCanale = [&](const QString &host, Misure &m) {
        Canale &k = canali[host];
        if (!k.c)
            k.c = std::make_shared<Connessione>([&k](const QString &) { ++k.push; }, host);
        k.push = 0;
        int &push = k.push;
        const std::shared_ptr<Connessione> c = k.c;
        QCoro::waitFor(c->start());
        QCoro::waitFor(c->send(QStringLiteral("ping")));
        t.start();
        for (int i = 0; i < inviiPerGiro; ++i)
            QCoro::waitFor(c->send(QStringLiteral("ping")));
        m.rtt.push_back(double(t.nsecsElapsed()) / 1000.0 / inviiPerGiro);

        // The large reply as the JSON calls take it, then as text.
        t.start();
        {
            // Dropped before the next reply, as a parser drops it: its buffer serves again.
            const tk::Esito<QByteArray> r = QCoro::waitFor(c->inviaUtf8(QStringLiteral("grande"), std::chrono::seconds(60)));
            m.grande.push_back(mibs(r ? r->size() : 0));
        }
        t.start();
        const qsizetype caratteri = QCoro::waitFor(c->send(QStringLiteral("grande"), std::chrono::seconds(60))).size();
        m.grandeTesto.push_back(mibs(caratteri));

        // Two commands made at once: the second waits for the first's turn to end.
        std::vector<double> coda, davanti;
        for (int i = 0; i < inviiPerGiro / 4; ++i) {
            qint64 fineA = 0, fineB = 0;
            const auto comando = [&t, c](qint64 *fine) -> QCoro::Task<> {
                QCoro::Task<QString> invio = c->send(QStringLiteral("ping"));
                co_await invio;
                *fine = t.nsecsElapsed();
            };
            t.start();
            QCoro::Task<> a = comando(&fineA);
            QCoro::Task<> b = comando(&fineB);
            QCoro::waitFor(b);
            QCoro::waitFor(a);
            davanti.push_back(double(fineA) / 1000.0);
            coda.push_back(double(fineB - fineA) / 1000.0);
        }
        m.coda.push_back(mediana(coda));
        m.davanti.push_back(mediana(davanti));

        t.start();
        QCoro::waitFor(c->send(QStringLiteral("brevi")));
        attendi([&] { return push >= frameBrevi; });
        m.brevi.push_back(ms());
        QCoro::waitFor(c->stop());
        return true;
    };

    // One buffer for both plain clients, its pages touched before the first round.
    Ritaglio ritaglio(byteGrande + 64 * 1024);

    auto giroRiferimento = [&] {
        ClientSemplice s(ritaglio);
        if (!s.connetti(riferimento.host, riferimento.porta)) {
            std::fprintf(stderr, "Client semplice non connesso al riferimento\n");
            return false;
        }
        s.richiedi("ping");
        t.start();
        for (int i = 0; i < inviiPerGiro; ++i)
            s.richiedi("ping");
        mr.rtt.push_back(double(t.nsecsElapsed()) / 1000.0 / inviiPerGiro);

        t.start();
        mr.grande.push_back(mibs(s.richiedi("grande")));

        int frame = 0;   // the reply "ok" and the short frames
        ritaglio.suFrame = [&](qsizetype) { ++frame; };
        t.start();
        s.scrivi("brevi");
        attendi([&] { return frame >= frameBrevi + 1; });
        mr.brevi.push_back(ms());
        ritaglio.suFrame = nullptr;
        s.chiudi();
        return true;
    };

    auto giroIndipendente = [&] {
        ClientIndipendente s(ritaglio);
        if (!s.connetti(indipendente.porta)) {
            std::fprintf(stderr, "Client OpenSSL non connesso\n");
            return false;
        }
        s.richiedi("ping");
        t.start();
        for (int i = 0; i < inviiPerGiro; ++i)
            s.richiedi("ping");
        mi.rtt.push_back(double(t.nsecsElapsed()) / 1000.0 / inviiPerGiro);

        t.start();
        mi.grande.push_back(mibs(s.richiedi("grande")));

        int frame = 0;
        ritaglio.suFrame = [&](qsizetype) { ++frame; };
        t.start();
        s.scrivi("brevi");
        s.leggiFinche([&] { return frame >= frameBrevi + 1; });
        mi.brevi.push_back(ms());
        ritaglio.suFrame = nullptr;
        return true;
    };

    // Each pair takes each place in the order in turn: the later ones find the machine warmer.
    const std::vector<std::function<bool()>> coppie{[&] { return giroCanale(progetto.host, mp); },
                                                    [&] { return giroCanale(riferimento.host, mc); }, giroRiferimento,
                                                    giroIndipendente};
    // --solo N runs the N-th of them alone (0 project, 1 channel with the Qt server, 2 Qt, 3 OpenSSL), to profile it.
    const qsizetype solo = argomenti.indexOf(QStringLiteral("--solo"));
    const int sola = solo > 0 ? argomenti.value(solo + 1).toInt() : -1;
    for (int g = 0; g < giri; ++g)
        for (size_t k = 0; k < coppie.size(); ++k) {
            const size_t i = (g + k) % coppie.size();
            if ((sola < 0 || size_t(sola) == i) && !coppie[i]())
                return 1;
        }
    if (sola >= 0)
        return 0;

    std::printf("Mediane di %d giri: server e canale del progetto contro due coppie semplici, ogni server in un processo\n"
                "carico della macchina prima: %s\n",
                giri, caricoPrima.constData());
    riga("andata e ritorno, comando breve", mp, mc, mr, mi, &Misure::rtt, "us", false, 0.9);
    riga(qPrintable(QStringLiteral("un frame da %1 MiB, in byte UTF-8 (la strada delle risposte JSON)").arg(mib)), mp,
         mc, mr, mi, &Misure::grande, "MiB/s", true, 0.8);
    riga("10000 frame brevi", mp, mc, mr, mi, &Misure::brevi, "ms", false, 0.8);
    const double testoP = mediana(mp.grandeTesto), byteR = mediana(mr.grande);
    std::printf("un frame da %d MiB come testo (send; senza scopo: un testo nuovo per chiamante)\n"
                "  progetto             %9.2f (%s)  coppia Qt in byte %9.2f  rapporto %.2f\n",
                mib, testoP, estremi(mp.grandeTesto).constData(), byteR, testoP / byteR);
    const double codaP = mediana(mp.coda), davantiP = mediana(mp.davanti), rttR = mediana(mr.rtt);
    std::printf("comando in coda dietro uno breve (mediane, us)\n"
                "  attesa oltre quello davanti %9.2f (%s)  quello davanti %9.2f  rapporto %.2f (scopo <= 1.5)\n"
                "  coppia Qt, un comando dopo l'altro %9.2f  rapporto %.2f\n",
                codaP, estremi(mp.coda).constData(), davantiP, codaP / davantiP, rttR, codaP / rttR);
    std::fflush(stdout);
    misuraMemoria(byteGrande / 4);
    std::printf("carico della macchina dopo: %s\n", caricoMacchina().constData());
    return 0;
}
