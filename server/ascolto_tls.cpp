#include "ascolto_tls.h"

#include <QPointer>
#include <QSslCertificate>
#include <QSslCipher>
#include <QSslKey>
#include <QSocketNotifier>
#include <QSslSocket>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <sys/socket.h>
#endif

namespace srv {

namespace {

constexpr int ripresaDopoEsaurimentoMs = 250;
constexpr int accettatePerRisveglio = 64;

} // namespace

QSslConfiguration configurazioneTls(const QList<QSslCertificate> &catena, const QSslKey &chiave)
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificateChain(catena);
    conf.setPrivateKey(chiave);
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);   // clients carry no certificate
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    QList<QSslCipher> suite;
    for (const QSslCipher &c : QSslConfiguration::supportedCiphers()) {
        // TLS 1.2: ephemeral key exchange and an AEAD cipher only (no CBC).
        const bool aead = c.name().contains(QLatin1String("-GCM-")) || c.name().contains(QLatin1String("CHACHA20"));
        if (c.protocol() == QSsl::TlsV1_3 || c.name().startsWith(QLatin1String("TLS_")) ||
            (c.name().startsWith(QLatin1String("ECDHE-")) && aead))
            suite.append(c);
    }
    conf.setCiphers(suite);
    return conf;
}

AscoltoTls::AscoltoTls(const QSslConfiguration &c, const Limiti &l, QObject *parent)
    : QTcpServer(parent), conf(c), limiti(l)
{
    ripresa.setSingleShot(true);
    connect(&ripresa, &QTimer::timeout, this, [this] { riprendi(); });
    connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        // Out of descriptors (or another accept failure): wait instead of retrying at once.
        esaurito = true;
        pauseAccepting();
        if (!ripresa.isActive())
            ripresa.start(ripresaDopoEsaurimentoMs);
    });
}

bool AscoltoTls::ascolta(const QHostAddress &indirizzo, quint16 porta)
{
    if (!listen(indirizzo, porta))
        return false;
#ifdef Q_OS_LINUX
    QTcpServer::pauseAccepting();
    notifica = new QSocketNotifier(socketDescriptor(), QSocketNotifier::Read, this);
    connect(notifica, &QSocketNotifier::activated, this, [this] { accetta(); });
#endif
    return true;
}

void AscoltoTls::chiudi()
{
    delete notifica;
    notifica = nullptr;
    ripresa.stop();
    close();
}

void AscoltoTls::accetta()
{
#ifdef Q_OS_LINUX
    for (int i = 0; i < accettatePerRisveglio && notifica; ++i) {
        const int fd = ::accept4(int(socketDescriptor()), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            incomingConnection(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // Out of descriptors: wait instead of retrying at once.
            esaurito = true;
            notifica->setEnabled(false);
            if (!ripresa.isActive())
                ripresa.start(ripresaDopoEsaurimentoMs);
        }
        return;   // EAGAIN: nothing more waiting
    }
#endif
}

void AscoltoTls::riprendi()
{
    ripresa.stop();
    esaurito = false;
    if (notifica)
        notifica->setEnabled(true);
    else if (isListening())
        resumeAccepting();
}

void AscoltoTls::autenticata(QSslSocket *socket) { togliAnonima(socket); }

void AscoltoTls::togliAnonima(QObject *socket)
{
    auto it = contate.find(socket);
    if (it == contate.end() || !anonime.erase(it->ordine) || it->inFila)
        return;
    const QHostAddress peer = it->peer;
    if (--anonimePerIndirizzo[peer] <= 0)
        anonimePerIndirizzo.remove(peer);
    avviaDallaFila(peer);
}

void AscoltoTls::avviaDallaFila(const QHostAddress &peer)
{
    auto f = fila.find(peer);
    while (f != fila.end() && !f->empty() && anonimePerIndirizzo.value(peer) < limiti.anonimePerIndirizzo) {
        QPointer<QSslSocket> sock = f->front();
        f->pop_front();
        auto it = sock ? contate.find(sock.data()) : contate.end();
        if (it == contate.end() || !it->inFila || sock->state() != QAbstractSocket::ConnectedState)
            continue;
        it->inFila = false;
        ++anonimePerIndirizzo[peer];
        avviaCifratura(sock);
        f = fila.find(peer);   // the handshake may have ended at once
    }
    if (f != fila.end() && f->empty())
        fila.erase(f);
}

void AscoltoTls::avviaCifratura(QSslSocket *sock)
{
    if (auto *tempo = sock->findChild<QTimer *>(QStringLiteral("tempoHandshake")))
        tempo->start();
    sock->setSslConfiguration(conf);
    sock->startServerEncryption();
}

void AscoltoTls::rilascia(QObject *socket)
{
    if (!contate.contains(socket))
        return;
    togliAnonima(socket);   // may start a waiting handshake
    const auto it = contate.find(socket);
    --totale;
    if (--perIndirizzo[it->peer] <= 0)
        perIndirizzo.remove(it->peer);
    contate.erase(it);
}

bool AscoltoTls::cediPiuVecchia()
{
    if (anonime.empty())
        return false;
    QSslSocket *vecchia = anonime.begin()->second;
    rilascia(vecchia);
    // Closing it tells its owner (the handshake here, or the session) to drop it.
    vecchia->abort();
    return true;
}

QTcpSocket *AscoltoTls::nextPendingConnection()
{
    // The base class resumes its own accepting here; ours, or a pause, must hold.
    QTcpSocket *s = QTcpServer::nextPendingConnection();
    if (esaurito || notifica)
        QTcpServer::pauseAccepting();
    return s;
}

void AscoltoTls::incomingConnection(qintptr descrittore)
{
    auto *sock = new QSslSocket(this);
    if (!sock->setSocketDescriptor(descrittore)) {
        delete sock;
        return;
    }
    const QHostAddress peer = sock->peerAddress();
    const bool pieno = totale >= limiti.totale && !(limiti.cediAnonime && cediPiuVecchia());
    if (pieno || perIndirizzo.value(peer) >= limiti.perIndirizzo) {
        sock->abort();
        delete sock;
        return;
    }
    // Beyond the anonymous connections of its address it waits for its handshake (the
    // time limit below runs from the handshake's start, not from its wait in line): a
    // crowd logging in from one address gets in as the ones before it log in, however
    // slow the machine, and idle ones hold their places only until their time ends.
    const bool inFila = anonimePerIndirizzo.value(peer) >= limiti.anonimePerIndirizzo;
    ++perIndirizzo[peer];
    if (!inFila)
        ++anonimePerIndirizzo[peer];
    ++totale;
    const quint64 ordine = prossimo++;
    contate.insert(sock, {peer, ordine, inFila});
    anonime.emplace(ordine, sock);
    connect(sock, &QObject::destroyed, this, [this, sock] {
        rilascia(sock);
        if (esaurito)
            riprendi();   // a descriptor freed
    });

    // Until encrypted the socket is ours; any end of the handshake frees it.
    auto *fase = new QObject(sock);
    auto scarta = [sock] {
        sock->abort();
        sock->deleteLater();
    };
    connect(sock, &QSslSocket::encrypted, fase, [this, sock, fase] {
        delete fase;
        emit cifrata(sock);
        if (sock->state() == QAbstractSocket::ConnectedState)
            addPendingConnection(sock);
        else
            sock->deleteLater();
    });
    connect(sock, &QAbstractSocket::errorOccurred, fase, scarta);
    connect(sock, &QAbstractSocket::disconnected, fase, scarta);
    auto *tempo = new QTimer(fase);
    tempo->setObjectName(QStringLiteral("tempoHandshake"));
    tempo->setSingleShot(true);
    tempo->setInterval(limiti.handshakeMs);
    connect(tempo, &QTimer::timeout, fase, scarta);
    if (inFila)
        fila[peer].push_back(sock);
    else
        avviaCifratura(sock);
}

} // namespace srv
