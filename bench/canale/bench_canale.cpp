// Round trip and throughput of Connessione beside a plain QSslSocket client that
// frames the same way, both against the in-process command server on loopback.
// The server runs on a thread of its own; its work still shares the machine, so
// compare the ratios, measured in the same run.
// A reference that shares no code with the project: a minimal QSslServer, started
// as a process of its own (this program with --riferimento), sends the same frames
// to the plain client; the project's server with the channel is compared with it.
//
//   bench_canale [giri [MiB]]   (default 5 rounds, one 64 MiB frame; medians are printed)
#include "connessione.h"
#include "impostazioni.h"

#include <saettix_test_support.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int inviiPerGiro = 1000;
constexpr int frameBrevi = 10000;

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The straightforward client: append what arrives, cut frames, decode.
class ClientSemplice
{
public:
    std::function<void(const QString &)> suFrame;

    bool connetti(const QString &host, quint16 porta = 9181)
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

    void scrivi(const QString &testo)
    {
        const QByteArray utf8 = testo.toUtf8();
        char testa[4];
        qToBigEndian<quint32>(quint32(utf8.size()), testa);
        socket.write(testa, 4);
        socket.write(utf8);
    }

    QString richiedi(const QString &testo)
    {
        QString risposta;
        bool arrivata = false;
        QEventLoop ciclo;
        suFrame = [&](const QString &t) { risposta = t; arrivata = true; ciclo.quit(); };
        scrivi(testo);
        if (!arrivata)
            ciclo.exec();
        suFrame = nullptr;
        return risposta;
    }

    void chiudi()
    {
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(1000);
    }

private:
    void leggi()
    {
        buffer.append(socket.readAll());
        qsizetype inizio = 0;
        for (;;) {
            if (buffer.size() - inizio < 4)
                break;
            const qsizetype n = qFromBigEndian<quint32>(buffer.constData() + inizio);
            if (buffer.size() - inizio - 4 < n)
                break;
            const QString testo = QString::fromUtf8(buffer.constData() + inizio + 4, n);
            inizio += 4 + n;
            if (suFrame)
                suFrame(testo);
        }
        buffer.remove(0, inizio);
    }

    QSslSocket socket;
    QByteArray buffer;
};

// The server lives on its own thread; every call to it goes through here.
class FiloServer
{
public:
    FiloServer()
    {
        filo.start();
        contesto.moveToThread(&filo);
    }
    ~FiloServer()
    {
        esegui([this] { server.reset(); });
        filo.quit();
        filo.wait();
    }
    void esegui(const std::function<void()> &f)
    {
        QMetaObject::invokeMethod(&contesto, f, Qt::BlockingQueuedConnection);
    }
    template<typename F>
    auto chiedi(F f)
    {
        decltype(f(*server)) r{};
        esegui([&] { r = f(*server); });
        return r;
    }

    std::unique_ptr<srv::Server> server;

private:
    QThread filo;
    QObject contesto;
};

// The reference server: frames like the project, answers "ping" with "pong",
// "grande" with one frame of `byteGrande` bytes and "brevi" with `frameBrevi` short
// frames. Prints its port, then serves until stdin closes.
int riferimento(qsizetype byteGrande, const QString &testoBreve)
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
    auto frame = [](const QByteArray &p) {
        QByteArray f(4, Qt::Uninitialized);
        qToBigEndian<quint32>(quint32(p.size()), f.data());
        return f + p;
    };
    const QByteArray grande = frame(QByteArray(byteGrande, 'A'));
    const QByteArray pong = frame("pong");
    const QByteArray breve = frame(("modifica_dati||" + testoBreve).toUtf8());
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
                    if (testo == "grande")
                        s->write(grande);
                    else if (testo == "brevi")
                        for (int i = 0; i < frameBrevi; ++i)
                            s->write(breve);
                    else
                        s->write(pong);
                }
            });
        }
    });
    std::printf("%u\n", server.serverPort());
    std::fflush(stdout);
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

void attendi(const std::function<bool()> &condizione)
{
    while (!condizione())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void riga(const char *misura, double canale, double semplice, const char *unita, bool piuAltoMeglio,
          const char *nomi = "canale %10.2f %-6s  QSslSocket %10.2f %-6s")
{
    const double rapporto = piuAltoMeglio ? canale / semplice : semplice / canale;
    std::printf("%-34s ", misura);
    std::printf(nomi, canale, unita, semplice, unita);
    std::printf("  rapporto %.2f\n", rapporto);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int giri = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int mib = argc > 2 ? std::max(1, atoi(argv[2])) : 64;
    const qsizetype byteGrande = qsizetype(mib) << 20;
    const QString testoBreve = QStringLiteral("Aggiornamento_dati 0123456789");
    if (app.arguments().contains(QStringLiteral("--riferimento")))
        return riferimento(byteGrande, testoBreve);

    QTemporaryDir dati;
    FiloServer filo;
    QString errore;
    QString host;
    filo.esegui([&] {
        filo.server = std::make_unique<srv::Server>();
        if (!srv::prova::avviaSuLoopback(*filo.server, srv::prova::opzioniProva(dati.path()), &errore))
            return;
        host = filo.server->indirizzo().toString();
        filo.server->rispostaFissa(QStringLiteral("ping"), QStringLiteral("pong"));
        filo.server->rispostaFissa(QStringLiteral("grande"), QString(byteGrande, QLatin1Char('A')));
    });
    if (host.isEmpty()) {
        std::fprintf(stderr, "Server non avviato: %s\n", qPrintable(errore));
        return 1;
    }
    qputenv("SAETTIX_CA_FILE", srv::prova::fileCa().toUtf8());
    Impostazioni::ricarica();
    auto inviaPushBrevi = [&] {
        QMetaObject::invokeMethod(filo.server.get(), [&] {
            for (int i = 0; i < frameBrevi; ++i)
                filo.server->inviaPush(QString(), testoBreve);
        });
    };
    auto nessunaSessione = [&] {
        return filo.chiedi([](srv::Server &s) { return s.sessioniAperte(); }) == 0;
    };
    const double byteBrevi = double(frameBrevi) * (4 + 15 + testoBreve.size());

    QProcess processoRif;
    processoRif.start(QCoreApplication::applicationFilePath(),
                      {QString::number(giri), QString::number(mib), QStringLiteral("--riferimento")});
    if (!processoRif.waitForReadyRead(10000)) {
        std::fprintf(stderr, "Server di riferimento non avviato\n");
        return 1;
    }
    const quint16 portaRif = quint16(processoRif.readLine().trimmed().toUInt());

    std::vector<double> rttCanale, rttSemplice, grandeCanale, grandeSemplice, breviCanale, breviSemplice;
    std::vector<double> rttRif, grandeRif, breviRif;
    QElapsedTimer t;

    auto giroCanale = [&] {
        int push = 0;
        auto c = std::make_shared<Connessione>([&](const QString &) { ++push; }, host);
        QCoro::waitFor(c->start());
        QCoro::waitFor(c->send(QStringLiteral("ping")));

        t.start();
        for (int i = 0; i < inviiPerGiro; ++i)
            QCoro::waitFor(c->send(QStringLiteral("ping")));
        rttCanale.push_back(double(t.nsecsElapsed()) / 1000.0 / inviiPerGiro);

        t.start();
        const QString r = QCoro::waitFor(c->send(QStringLiteral("grande"), std::chrono::seconds(60)));
        grandeCanale.push_back(double(r.size()) / 1048576.0 / (double(t.nsecsElapsed()) / 1e9));

        t.start();
        inviaPushBrevi();
        attendi([&] { return push >= frameBrevi; });
        breviCanale.push_back(byteBrevi / 1048576.0 / (double(t.nsecsElapsed()) / 1e9));

        QCoro::waitFor(c->stop());
        attendi(nessunaSessione);
    };

    auto giroSemplice = [&] {
        ClientSemplice s;
        if (!s.connetti(host)) {
            std::fprintf(stderr, "Client semplice non connesso\n");
            return false;
        }
        s.richiedi(QStringLiteral("ping"));

        t.start();
        for (int i = 0; i < inviiPerGiro; ++i)
            s.richiedi(QStringLiteral("ping"));
        rttSemplice.push_back(double(t.nsecsElapsed()) / 1000.0 / inviiPerGiro);

        t.start();
        const QString r = s.richiedi(QStringLiteral("grande"));
        grandeSemplice.push_back(double(r.size()) / 1048576.0 / (double(t.nsecsElapsed()) / 1e9));

        int push = 0;
        s.suFrame = [&](const QString &) { ++push; };
        t.start();
        inviaPushBrevi();
        attendi([&] { return push >= frameBrevi; });
        breviSemplice.push_back(byteBrevi / 1048576.0 / (double(t.nsecsElapsed()) / 1e9));

        s.chiudi();
        attendi(nessunaSessione);
        return true;
    };

    auto giroRiferimento = [&] {
        ClientSemplice s;
        if (!s.connetti(QStringLiteral("127.0.0.1"), portaRif)) {
            std::fprintf(stderr, "Client semplice non connesso al riferimento\n");
            return false;
        }
        s.richiedi(QStringLiteral("ping"));
        t.start();
        for (int i = 0; i < inviiPerGiro; ++i)
            s.richiedi(QStringLiteral("ping"));
        rttRif.push_back(double(t.nsecsElapsed()) / 1000.0 / inviiPerGiro);

        t.start();
        const QString r = s.richiedi(QStringLiteral("grande"));
        grandeRif.push_back(double(r.size()) / 1048576.0 / (double(t.nsecsElapsed()) / 1e9));

        int push = 0;
        s.suFrame = [&](const QString &) { ++push; };
        t.start();
        s.scrivi(QStringLiteral("brevi"));
        attendi([&] { return push >= frameBrevi; });
        breviRif.push_back(byteBrevi / 1048576.0 / (double(t.nsecsElapsed()) / 1e9));
        s.chiudi();
        return true;
    };

    // Alternate which client goes first: the second one finds memory already touched.
    for (int g = 0; g < giri; ++g) {
        if (g % 2 == 0)
            giroCanale();
        if (!giroSemplice() || !giroRiferimento())
            return 1;
        if (g % 2 == 1)
            giroCanale();
    }
    processoRif.closeWriteChannel();
    processoRif.waitForFinished(5000);

    std::printf("Mediane di %d giri\n", giri);
    riga("andata e ritorno, comando breve", mediana(rttCanale), mediana(rttSemplice), "us", false);
    riga(qPrintable(QStringLiteral("un frame da %1 MiB").arg(mib)), mediana(grandeCanale), mediana(grandeSemplice), "MiB/s", true);
    riga("10000 frame brevi", mediana(breviCanale), mediana(breviSemplice), "MiB/s", true);
    std::printf("Server e canale del progetto contro un QSslServer minimo in un altro processo\n");
    const char *nomiRif = "progetto %10.2f %-6s  riferimento %10.2f %-6s";
    riga("andata e ritorno, comando breve", mediana(rttCanale), mediana(rttRif), "us", false, nomiRif);
    riga(qPrintable(QStringLiteral("un frame da %1 MiB").arg(mib)), mediana(grandeCanale), mediana(grandeRif), "MiB/s",
         true, nomiRif);
    riga("10000 frame brevi", mediana(breviCanale), mediana(breviRif), "MiB/s", true, nomiRif);
    return 0;
}
