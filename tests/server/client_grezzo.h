#pragma once
// A TLS client on a raw descriptor (OpenSSL over a non-blocking socket), for the ends a
// QSslSocket cannot make: its TLS close alone with TCP left open, a FIN, a reset, a
// handshake left half done, a reply read in part, replies never read. The server runs in
// the same thread: every wait here turns the event loop.
#include "prova_server.h"

#include <QHostAddress>
#include <QTest>
#include <QtEndian>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

// A frame header announcing `n` bytes (the frame sent in parts, or never completed).
inline QByteArray intestazione(quint32 n)
{
    QByteArray h(4, Qt::Uninitialized);
    qToBigEndian(n, h.data());
    return h;
}

inline void ignoraSigpipe() { ::signal(SIGPIPE, SIG_IGN); }

class ClientGrezzo {
public:
    ClientGrezzo() = default;
    ClientGrezzo(const ClientGrezzo &) = delete;
    ClientGrezzo &operator=(const ClientGrezzo &) = delete;
    ~ClientGrezzo()
    {
        if (m_ssl)
            SSL_free(m_ssl);
        if (m_ctx)
            SSL_CTX_free(m_ctx);
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // TCP to `indirizzo`:`porta`; `ricezione` > 0 shrinks the socket's receive buffer first,
    // so that a client that stops reading soon holds the server's output back.
    bool apri(const QHostAddress &indirizzo, quint16 porta, int ricezione = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return false;
        if (ricezione > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &ricezione, sizeof ricezione);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(porta);
        a.sin_addr.s_addr = htonl(indirizzo.toIPv4Address());
        if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0 && errno != EINPROGRESS)
            return false;
        int errore = 0;
        const bool fatto = QTest::qWaitFor([&] {
            socklen_t n = sizeof errore;
            sockaddr_in pari{};
            socklen_t np = sizeof pari;
            return ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &errore, &n) != 0 || errore != 0
                || ::getpeername(m_fd, reinterpret_cast<sockaddr *>(&pari), &np) == 0;
        }, attesaRisposta);
        return fatto && errore == 0;
    }

    // Sends the ClientHello only: the handshake is left half done.
    bool iniziaHandshake()
    {
        if (!preparaSsl())
            return false;
        const int r = SSL_connect(m_ssl);
        return r == 1 || SSL_get_error(m_ssl, r) == SSL_ERROR_WANT_READ;
    }

    // One step of the handshake: 1 done, 0 waiting for the socket, -1 failed.
    int passoHandshake()
    {
        if (!m_ssl && !preparaSsl())
            return -1;
        const int r = SSL_connect(m_ssl);
        return r == 1 ? 1 : inAttesa(r) ? 0 : -1;
    }
    bool cifra()
    {
        int esito = 0;
        (void)QTest::qWaitFor([&] { return (esito = passoHandshake()) != 0; }, attesaRisposta);
        return esito == 1;
    }

    // Writes all of `dati`; false when the connection ended first.
    bool scrivi(const QByteArray &dati)
    {
        qsizetype scritti = 0;
        bool rotto = false;
        (void)QTest::qWaitFor([&] {
            while (scritti < dati.size()) {
                const int n = SSL_write(m_ssl, dati.constData() + scritti, int(std::min<qsizetype>(dati.size() - scritti, 1 << 16)));
                if (n <= 0) {
                    rotto = !inAttesa(n);
                    return rotto;
                }
                scritti += n;
            }
            return true;
        }, attesaRisposta);
        return !rotto && scritti == dati.size();
    }
    bool invia(const QString &testo) { return scrivi(frame(testo.toUtf8())); }

    // Plain bytes up to `n` (fewer when the connection ends or `ms` pass).
    QByteArray leggi(qsizetype n, int ms = attesaRisposta)
    {
        (void)QTest::qWaitFor([&] {
            char b[16384];
            while (m_letti.size() < n) {
                const int r = SSL_read(m_ssl, b, int(std::min<qsizetype>(sizeof b, n - m_letti.size())));
                if (r <= 0)
                    return !inAttesa(r);
                m_letti.append(b, r);
            }
            return true;
        }, ms);
        const QByteArray out = m_letti.left(n);
        m_letti.remove(0, out.size());
        return out;
    }
    std::optional<QByteArray> prossimo(int ms = attesaRisposta)
    {
        const QByteArray testa = leggi(4, ms);
        if (testa.size() < 4)
            return std::nullopt;
        const qsizetype n = qFromBigEndian<quint32>(testa.constData());
        QByteArray corpo = leggi(n, ms);
        return corpo.size() == n ? std::optional(corpo) : std::nullopt;
    }
    // The next frame that is not a push.
    QString risposta(const QString &testo)
    {
        if (!invia(testo))
            return QStringLiteral("<chiusa>");
        for (;;) {
            const std::optional<QByteArray> f = prossimo();
            if (!f)
                return QStringLiteral("<nessuna risposta>");
            if (!f->startsWith("modifica_dati||"))
                return QString::fromUtf8(*f);
        }
    }

    // The TLS close alone: the TCP connection stays open.
    void notifica() { SSL_shutdown(m_ssl); }
    // The TCP connection's end from this side (FIN); reading stays possible.
    void fin() { ::shutdown(m_fd, SHUT_WR); }
    // A reset: the descriptor closed with a zero linger.
    void rst()
    {
        const linger l{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(m_fd);
        m_fd = -1;
    }
    bool aperto() const { return m_fd >= 0; }

    // Whether the server ended the TCP connection within `ms`: whatever it still sends is
    // read raw and dropped, until its end (FIN or reset).
    bool chiusoDalServer(int ms = attesaRisposta)
    {
        if (m_fd < 0)
            return true;
        return QTest::qWaitFor([this] {
            char b[65536];
            for (;;) {
                const ssize_t n = ::recv(m_fd, b, sizeof b, 0);
                if (n == 0)
                    return true;
                if (n < 0)
                    return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
            }
        }, ms);
    }

private:
    bool preparaSsl()
    {
        m_ctx = SSL_CTX_new(TLS_client_method());
        if (!m_ctx)
            return false;
        SSL_CTX_set_verify(m_ctx, SSL_VERIFY_NONE, nullptr);   // the server is under test, not the client
        m_ssl = SSL_new(m_ctx);
        return m_ssl && SSL_set_fd(m_ssl, m_fd) == 1;
    }
    // The call only waits for the socket (else the connection failed or ended).
    bool inAttesa(int r) const
    {
        const int e = SSL_get_error(m_ssl, r);
        ERR_clear_error();
        return e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE;
    }

    int m_fd = -1;
    SSL_CTX *m_ctx = nullptr;
    SSL *m_ssl = nullptr;
    QByteArray m_letti;
};
