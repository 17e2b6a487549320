// The command channel at full speed: the project's server (in a process of its own)
// with Connessione, against a plain pair that shares no code with the project: a
// QSslServer process that writes each reply in one write (one 64 MiB frame, or the
// 10,000 short frames in one buffer) and a QSslSocket client that reads into a
// preallocated buffer, cuts the frames and decodes each to a QString, as the channel
// hands texts to its callers. Both pairs run in the same run; the ratios are printed.
//
//   bench_canale [giri [MiB]]   (default 5 rounds, one 64 MiB frame; medians are printed)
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
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int inviiPerGiro = 1000;
constexpr int frameBrevi = 10000;
const QString testoBreve = QStringLiteral("Aggiornamento_dati 0123456789");

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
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
// answers "ok" and pushes the short frames to every session.
int serverProgetto(qsizetype byteGrande)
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
    server.rispostaFissa(QStringLiteral("grande"), QString(byteGrande, QLatin1Char('A')));
    server.rispostaFissa(QStringLiteral("brevi"), QStringLiteral("ok"));
    QObject::connect(&server, &srv::Server::comandoRicevuto, &server, [&server](const QString &t) {
        if (t == QLatin1String("brevi"))
            QMetaObject::invokeMethod(&server, [&server] {
                for (int i = 0; i < frameBrevi; ++i)
                    server.inviaPush(QString(), testoBreve);
            }, Qt::QueuedConnection);
    });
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

// The plain server: the same replies, each written in one write.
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
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    const QByteArray grande = frame(QByteArray(byteGrande, 'A'));
    const QByteArray pong = frame("pong");
    QByteArray brevi = frame("ok");
    const QByteArray breve = frame(("modifica_dati||" + testoBreve).toUtf8());
    for (int i = 0; i < frameBrevi; ++i)
        brevi += breve;
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [&] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QIODevice::readyRead, s, [&, s, buffer] {
                buffer->append(s->readAll());
                while (buffer->size() >= 4) {
                    const quint32 n = qFromBigEndian<quint32>(buffer->constData());
                    if (buffer->size() < 4 + qsizetype(n))
                        break;
                    const QByteArray testo = buffer->mid(4, n);
                    buffer->remove(0, 4 + n);
                    s->write(testo == "grande" ? grande : testo == "brevi" ? brevi : pong);
                }
            });
        }
    });
    std::printf("127.0.0.1 %u\n", server.serverPort());
    std::fflush(stdout);
    return finoAllaFineDiStdin();
}

// The plain client: reads into one preallocated buffer, cuts frames, decodes each.
class ClientSemplice
{
public:
    std::function<void(const QString &)> suFrame;

    explicit ClientSemplice(qsizetype capacita) : buffer(capacita, Qt::Uninitialized) {}

    bool connetti(const QString &host, quint16 porta)
    {
        socket.setSslConfiguration(srv::prova::configurazioneClient());
        QEventLoop ciclo;
        bool ok = false;
        QObject::connect(&socket, &QSslSocket::encrypted, &ciclo, [&] { ok = true; ciclo.quit(); });
        QObject::connect(&socket, &QAbstractSocket::errorOccurred, &ciclo, [&] { ciclo.quit(); });
        socket.connectToHostEncrypted(host, porta);
        ciclo.exec();
        QObject::connect(&socket, &QIODevice::readyRead, &socket, [this] { leggi(); });
        return ok;
    }

    QString richiedi(const QByteArray &testo)
    {
        QString risposta;
        bool arrivata = false;
        QEventLoop ciclo;
        suFrame = [&](const QString &t) {
            risposta = t;
            arrivata = true;
            ciclo.quit();
        };
        socket.write(frame(testo));
        if (!arrivata)
            ciclo.exec();
        suFrame = nullptr;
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
    void leggi()
    {
        for (;;) {
            const qint64 n = socket.read(buffer.data() + fine, buffer.size() - fine);
            if (n <= 0)
                break;
            fine += n;
            qsizetype inizio = 0;
            while (fine - inizio >= 4) {
                const qsizetype lunghezza = qFromBigEndian<quint32>(buffer.constData() + inizio);
                if (fine - inizio - 4 < lunghezza)
                    break;
                const QString testo = QString::fromUtf8(buffer.constData() + inizio + 4, lunghezza);
                inizio += 4 + lunghezza;
                if (suFrame)
                    suFrame(testo);
            }
            if (inizio > 0) {
                std::memmove(buffer.data(), buffer.constData() + inizio, size_t(fine - inizio));
                fine -= inizio;
            }
        }
    }

    QSslSocket socket;
    QByteArray buffer;
    qsizetype fine = 0;
};

struct Figlio {
    QProcess p;
    QString host;
    quint16 porta = 0;
    bool avvia(const QStringList &argomenti)
    {
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), argomenti);
        if (!p.waitForReadyRead(20000))
            return false;
        const QList<QByteArray> r = p.readLine().trimmed().split(' ');
        if (r.size() != 2)
            return false;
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

void riga(const char *misura, double progetto, double riferimento, const char *unita, bool piuAltoMeglio, double scopo)
{
    const double rapporto = piuAltoMeglio ? progetto / riferimento : riferimento / progetto;
    std::printf("%-34s progetto %10.2f %-6s  riferimento %10.2f %-6s  rapporto %.2f (scopo >= %.1f)\n", misura, progetto,
                unita, riferimento, unita, rapporto, scopo);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int giri = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int mib = argc > 2 ? std::max(1, atoi(argv[2])) : 64;
    const qsizetype byteGrande = qsizetype(mib) << 20;
    if (app.arguments().contains(QStringLiteral("--progetto")))
        return serverProgetto(byteGrande);
    if (app.arguments().contains(QStringLiteral("--riferimento")))
        return serverRiferimento(byteGrande);

    Figlio progetto, riferimento;
    const QStringList args{QString::number(giri), QString::number(mib)};
    if (!progetto.avvia(args + QStringList{"--progetto"}) || !riferimento.avvia(args + QStringList{"--riferimento"})) {
        std::fprintf(stderr, "Server non avviati\n");
        return 1;
    }
    qputenv("SAETTIX_CA_FILE", srv::prova::fileCa().toUtf8());
    Impostazioni::ricarica();
    const double byteBrevi = double(frameBrevi) * (4 + 15 + testoBreve.size());

    std::vector<double> rttProgetto, grandeProgetto, breviProgetto, rttRif, grandeRif, breviRif;
    QElapsedTimer t;

    auto giroProgetto = [&] {
        int push = 0;
        auto c = std::make_shared<Connessione>([&](const QString &) { ++push; }, progetto.host);
        QCoro::waitFor(c->start());
        QCoro::waitFor(c->send(QStringLiteral("ping")));
        t.start();
        for (int i = 0; i < inviiPerGiro; ++i)
            QCoro::waitFor(c->send(QStringLiteral("ping")));
        rttProgetto.push_back(double(t.nsecsElapsed()) / 1000.0 / inviiPerGiro);

        t.start();
        const QString r = QCoro::waitFor(c->send(QStringLiteral("grande"), std::chrono::seconds(60)));
        grandeProgetto.push_back(double(r.size()) / 1048576.0 / (double(t.nsecsElapsed()) / 1e9));

        t.start();
        QCoro::waitFor(c->send(QStringLiteral("brevi")));
        attendi([&] { return push >= frameBrevi; });
        breviProgetto.push_back(byteBrevi / 1048576.0 / (double(t.nsecsElapsed()) / 1e9));
        QCoro::waitFor(c->stop());
    };

    auto giroRiferimento = [&] {
        ClientSemplice s(byteGrande + 64 * 1024);
        if (!s.connetti(riferimento.host, riferimento.porta)) {
            std::fprintf(stderr, "Client semplice non connesso al riferimento\n");
            return false;
        }
        s.richiedi("ping");
        t.start();
        for (int i = 0; i < inviiPerGiro; ++i)
            s.richiedi("ping");
        rttRif.push_back(double(t.nsecsElapsed()) / 1000.0 / inviiPerGiro);

        t.start();
        const QString r = s.richiedi("grande");
        grandeRif.push_back(double(r.size()) / 1048576.0 / (double(t.nsecsElapsed()) / 1e9));

        int frame = 0;   // the reply "ok" and the short frames
        s.suFrame = [&](const QString &) { ++frame; };
        t.start();
        s.scrivi("brevi");
        attendi([&] { return frame >= frameBrevi + 1; });
        breviRif.push_back(byteBrevi / 1048576.0 / (double(t.nsecsElapsed()) / 1e9));
        s.chiudi();
        return true;
    };

    // Alternate which pair goes first: the second one finds the machine warmer.
    for (int g = 0; g < giri; ++g) {
        if (g % 2 == 0)
            giroProgetto();
        if (!giroRiferimento())
            return 1;
        if (g % 2 == 1)
            giroProgetto();
    }

    std::printf("Mediane di %d giri: server e canale del progetto contro una coppia QSslServer/QSslSocket semplice,"
                " ognuno in un processo\n", giri);
    riga("andata e ritorno, comando breve", mediana(rttProgetto), mediana(rttRif), "us", false, 0.9);
    riga(qPrintable(QStringLiteral("un frame da %1 MiB").arg(mib)), mediana(grandeProgetto), mediana(grandeRif), "MiB/s",
         true, 0.8);
    riga("10000 frame brevi", mediana(breviProgetto), mediana(breviRif), "MiB/s", true, 0.8);
    return 0;
}
