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
// Everything runs on the UI thread, except that a frame of 1 MiB or more becomes text
// on a worker piece by piece while its bytes still arrive; the frames behind it wait
// for it. Short frames reuse one buffer and one text: a push costs no allocation
// unless its handler keeps the text.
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
#include <type_traits>

class QSslSocket;
class RispostaInAttesa;
class TestoInArrivo;

// The push handler. It may replace itself while it runs (each call keeps the running
// one alive), and calling it allocates nothing.
class CallbackNotifiche
{
public:
    CallbackNotifiche() = default;
    CallbackNotifiche(std::nullptr_t) {}
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, CallbackNotifiche>
                                                && std::is_invocable_v<F &, const QString &>>>
    CallbackNotifiche(F f) : m_f(std::make_shared<const std::function<void(const QString &)>>(std::move(f)))
    {}
    explicit operator bool() const { return m_f && *m_f; }
    void operator()(const QString &testo) const
    {
        if (const auto tieni = m_f; tieni && *tieni)
            (*tieni)(testo);
    }

private:
    std::shared_ptr<const std::function<void(const QString &)>> m_f;
};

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
    using CallbackNotifiche = ::CallbackNotifiche;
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
    // server answers the copy with the first reply). Time-outs use precise timers; bytes
    // arriving meanwhile (a large reply, a push) count it again from then, up to ten
    // time-outs in all.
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
    void vietaRiconnessione() { m_riconnessioneVietata = true; }

    // A request is in flight or waiting for its turn.
    bool isOccupato() const { return m_occupato || m_inAttesa > 0; }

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
    // A large frame of `n` bytes begins: the worker takes its bytes already in the buffer
    // (`presenti`, from `m_inizioBuffer`) and those still to come (`m_mancanti`).
    void iniziaGrande(qsizetype n, qsizetype presenti);
    // Hands the worker up to `massimo` of the `m_mancanti` bytes, read by
    // `leggi(destinazione, massimo)`, or taken from `bytes`; returns how many it took.
    template <class Leggi>
    qsizetype accogliGrande(qsizetype massimo, Leggi leggi);
    qsizetype accogliGrande(QByteArrayView bytes);
    void consegnaPezzo();
    void consegna(QByteArray dati, qsizetype inizio, qsizetype n);
    void testoGrandePronto(std::optional<QString> testo, qsizetype n);
    void _smistaMessaggio(const QString &testo);
    void notifica(const QString &testo);

    void chiudiSottoscrizione();
    void finePerErrore(const QString &errore);
    void finePerChiusura();

    std::unique_ptr<QSslSocket> m_socket;
    std::shared_ptr<RispostaInAttesa> m_completerRisposta;
    // Bytes before `m_inizioBuffer` are already cut into frames; the front is dropped
    // only once it outweighs the rest, so cutting frames stays linear. A payload that
    // is not valid UTF-8 is dropped with one console line.
    QByteArray m_bufferRicezione;
    std::optional<quint32> m_lunghezzaAttesa;
    QStringDecoder m_decodificatore{QStringDecoder::Utf8,
                                  QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom};
    QString m_testoPush;   // reused for every short push
    std::shared_ptr<TestoInArrivo> m_inArrivo;   // the large frame whose bytes are arriving
    QByteArray m_pezzo;          // the piece of it being filled
    qsizetype m_mancanti = 0;    // its bytes still to come
    bool m_occupato = false;
    bool m_inConversione = false;   // a large frame, whole, is becoming text on a worker
    std::function<void()> m_fineDopoConversione;   // a close or error that waits for it
    int m_inAttesa = 0;   // sends waiting for their turn

    std::unique_ptr<QObject> m_ascolto;   // receiver of the socket's events; reset ends them
    qsizetype m_inizioBuffer = 0;
    quint64 m_generazione = 0;   // bumped by stop(): receive state started over
    bool m_riconnessioneVietata = false;
    std::shared_ptr<bool> m_vivo = std::make_shared<bool>(true);
};
