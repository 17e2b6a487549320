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
#include <QSqlDatabase>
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

// The replies of the marked creating commands ("una_volta||" + mark + "||" + command), kept
// in the archive under the login and the mark: a copy of the command, whenever it comes
// and on whatever connection, even after a restart, gets the first reply and runs
// nothing. A mark is kept `giorniUnaVolta` days; a login keeps at most `perLoginUnaVolta`.
inline constexpr int giorniUnaVolta = 7;
inline constexpr int perLoginUnaVolta = 2000;
bool creaSchemaUnaVolta(const QSqlDatabase &db, QString *errore);
// The reply kept for `chi`'s command `testo` under `marca`, if any.
std::optional<QByteArray> rispostaUnaVolta(const QSqlDatabase &db, const QString &chi, const QByteArray &marca,
                                           const QByteArray &testo);
// Keeps `risposta` for `chi`'s command `testo` under `marca`, dropping what is too old.
bool conservaUnaVolta(const QSqlDatabase &db, const QString &chi, const QByteArray &marca, const QByteArray &testo,
                      const QByteArray &risposta, qint64 oraMs);

} // namespace srv
