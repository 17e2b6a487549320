#pragma once
// A TLS listener for both ports. Sockets are handed out (`nextPendingConnection`)
// only once encrypted; a handshake that fails, closes or outlasts its time frees
// its place at once, so closed half-open connections never stop the accepting.
// Connections are capped in all and per peer address (counted until the socket
// is destroyed), and at the descriptor limit accepting pauses instead of spinning.
// A connection is anonymous until `autenticata` (or `accessoInCorso`): anonymous ones
// in their handshake or idle are capped per address on their own, and a connection
// beyond that cap waits, its handshake not yet begun, until one of them logs in or
// goes; with `cediAnonime` the oldest anonymous one gives way to a new connection
// when the total is full.
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTimer>
#include <deque>
#include <map>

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
        int anonimePerIndirizzo = 256;
        bool cediAnonime = false;
    };
    AscoltoTls(const QSslConfiguration &conf, const Limiti &limiti, QObject *parent = nullptr);

    // Listens like `listen`; on Linux accepting is then done here, so that a shortage
    // of descriptors pauses it (Qt 6.4 takes EMFILE for a passing error and retries at
    // once, spinning). `chiudi` stops listening.
    bool ascolta(const QHostAddress &indirizzo, quint16 porta);
    void chiudi();

    int aperte() const { return totale; }
    // The configuration of the handshakes that start from now on.
    void impostaConfigurazione(const QSslConfiguration &c) { conf = c; }
    QTcpSocket *nextPendingConnection() override;
    // The socket's connection logged in, or sent its login: it no longer counts as
    // anonymous (one that never logs in is closed by its owner's own time limit).
    void autenticata(QSslSocket *socket);
    void accessoInCorso(QSslSocket *socket) { togliAnonima(socket); }

signals:
    // An encrypted socket, just before it is offered as a pending connection: a slot
    // connected here sees its signals before whoever takes it.
    void cifrata(QSslSocket *socket);

protected:
    void incomingConnection(qintptr descrittore) override;

private:
    void riprendi();
    void accetta();
    void rilascia(QObject *socket);
    void togliAnonima(QObject *socket);
    bool cediPiuVecchia();
    void avviaCifratura(QSslSocket *socket);
    void avviaDallaFila(const QHostAddress &peer);

    struct Voce {
        QHostAddress peer;
        quint64 ordine = 0;   // arrival order; anonymous while listed in `anonime`
        bool inFila = false;  // waiting for its handshake: not in `anonimePerIndirizzo`
    };
    QSslConfiguration conf;
    Limiti limiti;
    int totale = 0;
    QHash<QHostAddress, int> perIndirizzo, anonimePerIndirizzo;
    QHash<QObject *, Voce> contate;            // sockets counted, until destroyed or given way
    std::map<quint64, QSslSocket *> anonime;   // oldest first
    QHash<QHostAddress, std::deque<QPointer<QSslSocket>>> fila;   // per address, oldest first
    quint64 prossimo = 0;
    bool esaurito = false;
    QTimer ripresa;   // resumes accepting after a shortage of descriptors
    QSocketNotifier *notifica = nullptr;   // our own accepting (Linux)
};

// TLS configuration of both ports: the chain and key, TLS 1.2 or later, and for
// TLS 1.2 only the suites with ephemeral (forward-secret) key exchange and AEAD.
QSslConfiguration configurazioneTls(const QList<class QSslCertificate> &catena, const class QSslKey &chiave);

} // namespace srv
