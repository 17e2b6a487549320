#pragma once
// The command channel to the club server: one TLS socket on port 9181 carrying
// frames of a 4-byte big-endian length and UTF-8 text.
//
// One request is on the wire at a time: `send` waits (polling every 50 ms, no
// queue) while another request, with its recovery, is in flight. A failed attempt
// (time-out, closed connection, no socket) stops the socket, starts it again, logs
// in again with `utente`/`password` when both are set and sends the command once
// more. Only when that fails too does `send` throw, and it throws nothing else.
//
// While `tesseraAssistita` is set (an administrator acting for that archer), the
// recovery sends "login_admin||" + that card after the re-login and before the
// command. Refused ("no", "") or failed there, the card is cleared, the command is
// not sent, `callbackAssistenzaPersa` gets the re-login's roles reply and `send`
// throws.
//
// Frames beginning "modifica_dati||" are pushes: the rest of their text goes to
// `callbackNotifiche` and is never taken as a reply.
//
// Lifetime: the object is owned through `std::shared_ptr` (`DatiGlobali::connessione`).
// A caller keeps its own copy of the pointer across a `co_await` on it, so that a
// channel replaced meanwhile stays alive until the call returns.
// Everything runs on the UI thread, except that a reply of 1 MiB or more becomes
// text on a worker; the frames behind it wait for it.
#include "toolkit/esito.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringDecoder>
#include <QtGlobal>
#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QSslSocket;
class RispostaInAttesa;

// The failure of the channel. `send` throws it with the message
// "Riconnessione fallita: " + cause; `start` with the connection error itself.
class ErroreConnessione : public std::runtime_error
{
public:
    explicit ErroreConnessione(const QString &messaggio, bool rifiutata = false)
        : std::runtime_error(messaggio.toStdString())
        , m_rifiutata(rifiutata)
    {}
    QString messaggio() const { return QString::fromUtf8(what()); }
    // `start` only: nothing listens on the port (a server not started yet).
    bool rifiutata() const { return m_rifiutata; }

private:
    bool m_rifiutata;
};

class Connessione
{
public:
    using CallbackNotifiche = std::function<void(const QString &)>;
    using CallbackAssistenzaPersa = std::function<void(const QString &ruoli)>;

    Connessione(CallbackNotifiche callback, QString host);
    ~Connessione();
    Connessione(const Connessione &) = delete;
    Connessione &operator=(const Connessione &) = delete;

    // Opens the TLS connection; the certificate must chain to a trusted root and
    // match `host`. Connecting gives up after 10 s. Throws ErroreConnessione with
    // the error on failure.
    QCoro::Task<> start();

    // Sends one command and returns its reply text. Throws only ErroreConnessione
    // ("Riconnessione fallita: " + cause) when the recovery fails as well. A re-login
    // answered "no", "" or a text holding "Troppi" counts as refused. A command whose
    // reply comes late may reach the server twice; a creating one runs there once (the
    // server answers the copy with the first reply). Time-outs use precise timers.
    QCoro::Task<QString> send(QString testo,
                              std::chrono::milliseconds timeout = std::chrono::seconds(8));

    // `send` with the failure as a value: the reply text, or the channel's error
    // ("Riconnessione fallita: " + cause). Never throws. The reply is returned as it
    // came: what "no" or "" mean is the caller's.
    QCoro::Task<tk::Esito<QString>> invia(QString testo,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(8));

    // Fails a pending reply with "Connessione chiusa", clears the receive state and
    // closes the socket; nothing that arrives on it afterwards is delivered. Never throws.
    QCoro::Task<> stop();

    // From now on the channel opens no connection: `start` throws ErroreConnessione
    // ("Connessione chiusa") and a start in flight drops its socket, so no recovery
    // logs in again. The open socket stays for the requests on it; `stop` closes it.
    void vietaRiconnessione() { riconnessioneVietata = true; }

    // A request is in flight or waiting for its turn.
    bool isOccupato() const { return occupato || inAttesa > 0; }

    QString host;
    const quint16 porta = 9181;
    QString utente;
    QString password;
    CallbackNotifiche callbackNotifiche;
    // The archer an administrator acts for ("login_admin" accepted), or none.
    std::optional<QString> tesseraAssistita;
    CallbackAssistenzaPersa callbackAssistenzaPersa;
    // Called once a recovery has logged in again (and acts for the assisted archer
    // again), before the command is resent: whatever was missed meanwhile may be
    // fetched. Returning false keeps that command from going (`send` throws): a command
    // made from a state the server may have changed meanwhile is remade by the caller.
    std::function<bool(const QString &comando)> callbackRiconnessione;

private:
    friend class ProvaConnessione;   // tests feed bytes to _onDataReceived

    QCoro::Task<QString> _tentaInvio(QString testo, std::chrono::milliseconds timeout);
    void _inviaFisicamente(const QString &testo);
    // Appends `bytes` (none: what `leggiSocket` already put in the buffer) and cuts frames.
    void _onDataReceived(QByteArrayView bytes);
    void leggiSocket();
    // Hands the buffer with the large reply just cut (its last `n` bytes before
    // `inizioBuffer`) to a worker that makes its text; delivered from the event loop.
    void convertiSuLavoratore(qsizetype n);
    void _smistaMessaggio(const QString &testo);
    void notifica(const QString &testo);

    void chiudiSottoscrizione();
    void finePerErrore(const QString &errore);
    void finePerChiusura();

    std::unique_ptr<QSslSocket> socket;
    std::shared_ptr<RispostaInAttesa> completerRisposta;
    // Bytes before `inizioBuffer` are already cut into frames; the front is dropped
    // only once it outweighs the rest, so cutting frames stays linear. A payload that
    // is not valid UTF-8 is dropped with one console line.
    QByteArray bufferRicezione;
    std::optional<quint32> lunghezzaAttesa;
    QStringDecoder decodificatore{QStringDecoder::Utf8,
                                  QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom};
    bool occupato = false;
    bool inConversione = false;   // a large reply is becoming text on a worker
    std::function<void()> fineDopoConversione;   // a close or error that waits for it
    int inAttesa = 0;   // sends waiting for their turn

    std::unique_ptr<QObject> ascolto;   // receiver of the socket's events; reset ends them
    qsizetype inizioBuffer = 0;
    quint64 generazione = 0;   // bumped by stop(): receive state started over
    bool riconnessioneVietata = false;
    std::shared_ptr<bool> vivo = std::make_shared<bool>(true);
};
