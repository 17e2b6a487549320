#pragma once
// Replies of the creating commands, kept so that a command resent on a new connection
// (the channel does so right after its re-login) creates nothing the second time.
//
// A connection's last creating command is kept with its reply while it is open and
// for `durataMs` after it drops with the reply not delivered; any later command on that
// connection shows the reply arrived, and the entry goes, as it does when the
// connection drops after writing the reply out whole. The same command text from the same login, sent as the
// first command after a login on another connection within that time, takes the kept
// reply out once. Nothing else takes it: an identical command sent later, or on a
// connection still open, is a new one.
// Bounded in entries and bytes; the oldest entries go first.
#include <QByteArray>
#include <QSet>
#include <QString>
#include <deque>
#include <optional>

namespace srv {

class RegistroCreati {
public:
    struct Limiti {
        qsizetype voci = 4096;
        qint64 byte = qint64(16) << 20;
        qsizetype perConnessione = 16;
        qint64 durataMs = 120000;
    };

    RegistroCreati() = default;
    explicit RegistroCreati(Limiti l) : limiti(l) {}

    enum class Tipo { Login, Assistenza, Altro };
    // Every command received on `connessione`, before it runs: a login makes the next
    // command a possible resend (an assistance login after it keeps that); any command
    // drops what the connection kept. True when this command may be a resend.
    bool ricevuto(quint64 connessione, Tipo tipo);
    // `chi` identifies the login (and whose data it acts on).
    void registra(quint64 connessione, const QString &chi, const QByteArray &testo, const QByteArray &risposta);
    // The reply of the connection's kept command has been handed to its socket.
    void inviata(quint64 connessione);
    // The connection dropped at `ora`: its entries are kept until `ora + durataMs`, but
    // those whose reply was handed over go when `scritto` (the socket wrote all it had).
    void chiusa(quint64 connessione, qint64 ora, bool scritto = false);
    // The kept reply of the same text by `chi` from a dropped connection, taken out.
    std::optional<QByteArray> riprendi(const QString &chi, const QByteArray &testo, qint64 ora);
    void svuota();

    qsizetype voci() const { return qsizetype(elenco.size()); }
    qint64 byte() const { return totaleByte; }

private:
    struct Voce {
        quint64 connessione = 0;
        QString chi;
        QByteArray impronta;   // SHA-256 of the command text: large texts are not kept
        QByteArray risposta;
        std::optional<qint64> scadenza;   // set when the connection drops
        bool inviata = false;             // the reply was handed to the socket
        qint64 peso() const;
    };
    void scarta(std::deque<Voce>::iterator it);
    void scartaScadute(qint64 ora);

    Limiti limiti;
    std::deque<Voce> elenco;   // oldest first
    QSet<quint64> dopoLogin;   // connections whose next command may be a resend
    QSet<quint64> conVoci;     // open connections that may hold entries
    qint64 totaleByte = 0;
};

} // namespace srv
