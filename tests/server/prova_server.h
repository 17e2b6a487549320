#pragma once
// Fixture of the server tests: a server on a free loopback address with its data in a
// temporary folder, and a raw TLS client that speaks the framing byte by byte.
#include "saettix_test_support.h"
#include "server_comandi.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

inline QByteArray frame(const QByteArray &payload)
{
    QByteArray h(4, Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), h.data());
    return h + payload;
}

// How long a client waits for what must come (a reply, the handshake, the close). Every
// wait ends as soon as it comes: the length only keeps a loaded machine from failing a
// sound server; absence checks wait on a later event instead.
inline constexpr int attesaRisposta = 30000;

class ClientProva {
public:
    ClientProva() : socket(std::make_unique<QSslSocket>())
    {
        socket->setSslConfiguration(srv::prova::configurazioneClient());
        QObject::connect(socket.get(), &QSslSocket::readyRead, [this] { leggi(); });
    }

    bool connetti(const srv::Server &s)
    {
        socket->connectToHostEncrypted(s.indirizzo().toString(), s.portaComandi());
        // Ends at the handshake or at the connection's end, whichever comes first.
        (void)QTest::qWaitFor([this] { return socket->isEncrypted() || socket->state() == QAbstractSocket::UnconnectedState; },
                              attesaRisposta);
        return socket->isEncrypted();
    }

    void inviaGrezzo(const QByteArray &b)
    {
        socket->write(b);
        socket->flush();
    }
    void invia(const QString &testo) { inviaGrezzo(frame(testo.toUtf8())); }

    // Next whole frame's payload; nullopt after `ms` without one, or at once when the
    // connection has ended without one.
    std::optional<QByteArray> prossimo(int ms = attesaRisposta)
    {
        // Woken by each delivery or by the close rather than polled: a round trip costs
        // no sleep.
        QDeadlineTimer scadenza(ms);
        while (frames.empty() && socket->state() != QAbstractSocket::UnconnectedState && !scadenza.hasExpired()) {
            QEventLoop giro;
            QObject::connect(socket.get(), &QSslSocket::readyRead, &giro, &QEventLoop::quit);
            QObject::connect(socket.get(), &QSslSocket::disconnected, &giro, &QEventLoop::quit);
            QTimer::singleShot(std::max<qint64>(1, scadenza.remainingTime()), Qt::PreciseTimer, &giro, &QEventLoop::quit);
            giro.exec();
        }
        if (frames.empty() && socket->bytesAvailable() > 0)
            leggi();   // what came before the close
        if (frames.empty())
            return std::nullopt;
        QByteArray f = std::move(frames.front());
        frames.pop_front();
        return f;
    }
    // The next frame that is not a push of another connection's change ("modifica_dati||…");
    // nullopt after `ms` without one.
    std::optional<QByteArray> prossimaRisposta(int ms = attesaRisposta)
    {
        std::optional<QByteArray> f = prossimo(ms);
        while (f && f->startsWith("modifica_dati||"))
            f = prossimo(ms);
        return f;
    }
    // Sends a command and returns the next frame as text ("<nessuna risposta>" on time-out).
    QString richiesta(const QString &testo, int ms = attesaRisposta)
    {
        invia(testo);
        auto f = prossimo(ms);
        return f ? QString::fromUtf8(*f) : QStringLiteral("<nessuna risposta>");
    }
    bool login(const QString &tessera, const QString &password)
    {
        const QString r = richiesta("login_v2||" + tessera + "||" + password);
        return r != "no" && !r.contains("Troppi") && !r.startsWith('<');
    }
    bool chiuso(int ms = attesaRisposta)
    {
        return QTest::qWaitFor([this] { return socket->state() == QAbstractSocket::UnconnectedState; }, ms);
    }

    std::unique_ptr<QSslSocket> socket;
    std::deque<QByteArray> frames;
    QList<qint64> letture;   // sizes of the raw deliveries

private:
    QByteArray buffer;
    void leggi()
    {
        const QByteArray dati = socket->readAll();
        letture.append(dati.size());
        buffer.append(dati);
        qsizetype pos = 0;
        while (buffer.size() - pos >= 4) {
            const quint32 n = qFromBigEndian<quint32>(buffer.constData() + pos);
            if (buffer.size() - pos - 4 < qsizetype(n))
                break;
            frames.push_back(buffer.mid(pos + 4, n));
            pos += 4 + n;
        }
        buffer.remove(0, pos);
    }
};

// The reply to `testo`, past the pushes of the other connections' changes.
inline QString risposta(ClientProva &c, const QString &testo)
{
    c.invia(testo);
    const std::optional<QByteArray> f = c.prossimaRisposta();
    return f ? QString::fromUtf8(*f) : QStringLiteral("<nessuna risposta>");
}

// Connections the kernel completed towards `indirizzo`:`porta` that the listening socket
// still holds for its owner to accept (its queue in /proc/net/tcp); -1 when no such
// socket listens or there is no /proc. The file is made while it is read and may miss a
// line when sockets come and go: read again.
inline int daAccettare(const QHostAddress &indirizzo, quint16 porta)
{
    const QByteArray locale =
        QString::asprintf("%08X:%04X", qToBigEndian(indirizzo.toIPv4Address()), unsigned(porta)).toLatin1();
    for (int lettura = 0; lettura < 5; ++lettura) {
        QFile f(QStringLiteral("/proc/net/tcp"));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &riga : f.readAll().split('\n')) {
            const QList<QByteArray> campi = riga.simplified().split(' ');
            if (campi.size() > 4 && campi[1] == locale && campi[3] == "0A")
                return int(campi[4].mid(campi[4].indexOf(':') + 1).toUInt(nullptr, 16));
        }
    }
    return -1;
}

// Round trips of `altro` (`comando`, answered `risposta`) completed, up to `quante`,
// while no byte of a long piece of work's reply has reached `attende`: work done on the
// thread that serves every connection would let none through before its reply.
inline int serviteNellAttesa(ClientProva &altro, const QString &comando, const QString &risposta,
                             const ClientProva &attende, int quante)
{
    int servite = 0;
    while (servite < quante && attende.letture.isEmpty()) {
        if (altro.richiesta(comando) != risposta || !attende.letture.isEmpty())
            break;
        ++servite;
    }
    return servite;
}

// Resident memory of this process in bytes (0 where /proc is not readable).
inline qint64 memoriaResidente()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> campi = f.readAll().split(' ');
    return campi.size() > 1 ? campi[1].toLongLong() * 4096 : 0;
}

// A server with its own data folder; `avvia` takes a hook to adjust the options.
struct AmbienteServer {
    QTemporaryDir dir;
    srv::Server server;

    bool avvia(const std::function<void(srv::Opzioni &)> &modifica = {})
    {
        srv::Opzioni o = srv::prova::opzioniProva(dir.path());
        if (modifica)
            modifica(o);
        QString errore;
        const bool ok = srv::prova::avviaSuLoopback(server, o, &errore);
        if (!ok)
            qWarning("avvio del server: %s", qPrintable(errore));
        return ok;
    }

    std::unique_ptr<ClientProva> client()
    {
        auto c = std::make_unique<ClientProva>();
        if (!c->connetti(server))
            qWarning("connessione TLS non riuscita: %s", qPrintable(c->socket->errorString()));
        return c;
    }
    std::unique_ptr<ClientProva> clientConLogin(const QString &tessera, const QString &password)
    {
        auto c = client();
        if (!c->login(tessera, password))
            qWarning("login di %s non riuscito", qPrintable(tessera));
        return c;
    }
};
