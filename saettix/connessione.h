#pragma once
// The command channel to the club server: one TLS socket on port 9181 carrying
// frames of a 4-byte big-endian length and UTF-8 text.
//
// One request is on the wire at a time. Requests take their turn in the order made:
// one queue, first in first out, each handed the turn as the one before it ends (with
// its recovery). A failed attempt (time-out, closed connection, no socket) stops the
// socket, starts it again, logs in again with `utente`/`password` when both are set and
// sends the command once more. Only when that fails too does `send` throw, and it throws
// nothing else. A channel with no session to restore (no credentials, nobody assisted)
// and no socket opens one quietly at the request's turn: the server closes an idle
// connection not logged in, and the next request opens it again without a failed attempt.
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
// Everything runs on the UI thread. A reply is kept as the UTF-8 bytes received
// (checked as they arrive): `inviaUtf8` hands them over as they are, for a JSON
// decoder; `send`/`invia` make them text (on a worker from 1 MiB). A frame of 1 MiB or
// more goes into a buffer of its own (`canale::FrameGrande`), kept for the next large
// frame; a header announcing more than `canale::frameMassimo` ends the connection.
// Short frames reuse one buffer, and a push one text: a push costs no allocation unless
// its handler keeps the text.
#include "frame_grande.h"
#include "toolkit/esito.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QtGlobal>
#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

class QSslSocket;
class RispostaInAttesa;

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

    // The texts of the channel's own re-login and what its replies mean, written by the
    // command layer above (comando.cpp) when the program loads.
    struct Riaccesso
    {
        // "nome||campo||…", or nullopt when a field would not fit in it.
        std::function<std::optional<QString>(const QString &nome, const QStringList &campi)> componi;
        // The reply is a text: neither "no" nor "".
        std::function<bool(const QString &risposta)> accettata;
    };
    static Riaccesso &riaccesso();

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

    // `invia` with the reply as its UTF-8 bytes, checked and never made text (a large
    // reply shares the channel's buffer, kept for the next one once the caller drops it).
    QCoro::Task<tk::Esito<QByteArray>> inviaUtf8(QString testo,
                                                 std::chrono::milliseconds timeout = std::chrono::seconds(8));

    // A request whose text is made at its turn, right before it goes (nothing runs in
    // between): `testo` gives the text, or an error returned as it is with nothing sent.
    // The reply as `inviaUtf8` gives it.
    using TestoAlTurno = std::function<tk::Esito<QString>()>;
    QCoro::Task<tk::Esito<QByteArray>> inviaAlTurno(TestoAlTurno testo,
                                                    std::chrono::milliseconds timeout = std::chrono::seconds(8));

    // Fails a pending reply with "Connessione chiusa", clears the receive state and
    // closes the socket; nothing that arrives on it afterwards is delivered. Never throws.
    QCoro::Task<> stop();

    // From now on the channel opens no connection: `start` throws ErroreConnessione
    // ("Connessione chiusa") and a start in flight drops its socket, so no recovery
    // logs in again. The open socket stays for the requests on it; `stop` closes it.
    void vietaRiconnessione()
    {
        m_riconnessioneVietata = true;
        m_contestoRitorno.reset();   // no automatic try either
    }

    // A request is in flight or waiting for its turn.
    bool isOccupato() const { return m_occupato || !m_coda.empty(); }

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
    // Set by the session: a connection lost while no request is on it (the server
    // restarted), or left closed by a recovery that failed, is opened again by the channel
    // itself, with the re-login, after a pause that doubles from 1 s up to 30 s between
    // tries, until it opens, the re-login is refused or reconnecting is forbidden. Once it
    // opens, `callbackRiconnessione` is called with an empty command: what was missed may
    // be fetched.
    bool ritornoAutomatico = false;
    // Called (from the event loop, after `send` has failed) when a recovery's re-login is
    // refused for the card or the password ("no" or ""; not the throttle's text): the
    // session cannot be restored with what the channel holds.
    std::function<void()> callbackAccessoNegato;

private:
    friend class ProvaConnessione;   // tests feed bytes to onDataReceived

    // co_await: the turn, in the order asked; `lasciaTurno` hands it to the next.
    struct Turno;
    Turno prendiTurno();
    void lasciaTurno();
    // The turn, the text made, the attempt and its recovery. None: `testo` declined
    // (`rifiuto` set). Throws ErroreConnessione.
    QCoro::Task<std::optional<QByteArray>> alTurno(TestoAlTurno testo, std::chrono::milliseconds timeout,
                                                   std::optional<tk::Errore> *rifiuto);
    QCoro::Task<QByteArray> inviaConRecupero(QString testo, std::chrono::milliseconds timeout);
    // A new connection with the session restored on it: the re-login and the assisted
    // archer again. Throws ErroreConnessione; `assistenzaPersa` gets the roles reply when
    // the assisted archer was lost, `negato` whether the card or password was refused.
    QCoro::Task<> riapri(std::chrono::milliseconds timeout, std::optional<QString> *assistenzaPersa, bool *negato);
    // Reports a failed `riapri` to the session's callbacks (from the event loop).
    void dopoRiaperturaFallita(const std::optional<QString> &assistenzaPersa, bool negato);
    // The next automatic try (`ritornoAutomatico`), after its pause; and the try itself.
    void programmaRitorno();
    QCoro::Task<> ritorna();
    QCoro::Task<QByteArray> tentaInvio(QString testo, std::chrono::milliseconds timeout);
    void inviaFisicamente(const QString &testo);
    // Appends `bytes` (none: what `leggiSocket` already put in the buffer) and cuts frames.
    void onDataReceived(QByteArrayView bytes);
    void leggiSocket();
    // A large frame is whole: its payload goes where it belongs.
    void grandeFinito();
    void smistaMessaggio(QByteArrayView payload, const QByteArray *intero);
    void notifica(const QString &testo);
    // A request waits for its reply.
    bool rispostaInAttesa() const;
    // Whether a lost socket would need a re-login (credentials set, or an archer assisted).
    bool haSessione() const;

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
    canale::FrameGrande m_grande;   // the large frame whose bytes are arriving
    std::unique_ptr<QObject> m_contestoRiserva;   // frees the large frame's buffer when idle
    bool m_occupato = false;   // a request holds the turn
    std::deque<std::coroutine_handle<>> m_coda;   // requests waiting for it, in order

    std::unique_ptr<QObject> m_ascolto;   // receiver of the socket's events; reset ends them
    qsizetype m_inizioBuffer = 0;
    quint64 m_generazione = 0;   // bumped by stop(): receive state started over
    bool m_riconnessioneVietata = false;
    std::unique_ptr<QObject> m_contestoRitorno;   // owns the pending automatic try
    int m_tentativiRitorno = 0;   // automatic tries failed in a row
    std::shared_ptr<bool> m_vivo = std::make_shared<bool>(true);
};
