#pragma once
// A TLS listener for both ports. Sockets are handed out (`nextPendingConnection`)
// only once encrypted; a handshake that fails, closes or outlasts its time frees
// its place at once, so closed half-open connections never stop the accepting.
// Connections are capped in all and per peer address (counted until the socket
// is destroyed), and at the descriptor limit accepting pauses instead of spinning.
#include <QHash>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTimer>

class QSocketNotifier;
class QSslSocket;

namespace srv {

class AscoltoTls : public QTcpServer {
    Q_OBJECT
public:
    struct Limiti {
        int totale = 1000;
        int perIndirizzo = 256;
        int handshakeMs = 10000;
    };
    AscoltoTls(const QSslConfiguration &conf, const Limiti &limiti, QObject *parent = nullptr);

    // Listens like `listen`; on Linux accepting is then done here, so that a shortage
    // of descriptors pauses it (Qt 6.4 takes EMFILE for a passing error and retries at
    // once, spinning). `chiudi` stops listening.
    bool ascolta(const QHostAddress &indirizzo, quint16 porta);
    void chiudi();

    int aperte() const { return totale; }
    QTcpSocket *nextPendingConnection() override;

signals:
    // An encrypted socket, just before it is offered as a pending connection: a slot
    // connected here sees its signals before whoever takes it.
    void cifrata(QSslSocket *socket);

protected:
    void incomingConnection(qintptr descrittore) override;

private:
    void riprendi();
    void accetta();

    QSslConfiguration conf;
    Limiti limiti;
    int totale = 0;
    QHash<QHostAddress, int> perIndirizzo;
    bool esaurito = false;
    QTimer ripresa;   // resumes accepting after a shortage of descriptors
    QSocketNotifier *notifica = nullptr;   // our own accepting (Linux)
};

// TLS configuration of both ports: the chain and key, TLS 1.2 or later, and for
// TLS 1.2 only the suites with ephemeral (forward-secret) key exchange.
QSslConfiguration configurazioneTls(const QList<class QSslCertificate> &catena, const class QSslKey &chiave);

} // namespace srv
