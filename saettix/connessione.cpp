#include "connessione.h"

#include "impostazioni.h"
#include "toolkit/console.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QSslSocket>
#include <QStringDecoder>
#include <QThreadPool>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <coroutine>
#include <cstring>

using namespace std::chrono_literals;

// A one-shot slot completed by a text or an error, awaited with a time-out.
// The waiting coroutine is resumed from the event loop, never from inside the
// call that completes the slot, so completing it from the receive loop is safe.
class RispostaInAttesa : public std::enable_shared_from_this<RispostaInAttesa>
{
public:
    bool completa = false;
    QString testo;
    std::optional<QString> errore;

    void completaCon(const QString &t)
    {
        if (completa)
            return;
        completa = true;
        testo = t;
        riprendi();
    }

    void fallisci(const QString &e)
    {
        if (completa)
            return;
        completa = true;
        errore = e;
        riprendi();
    }

    // co_await: resumes when completed or after `timeout`; read `completa` afterwards.
    auto attendi(std::chrono::milliseconds timeout)
    {
        struct Attesa
        {
            std::shared_ptr<RispostaInAttesa> r;
            std::chrono::milliseconds timeout;
            bool await_ready() const noexcept { return r->completa; }
            void await_suspend(std::coroutine_handle<> h)
            {
                r->inAttesa = h;
                r->contesto = std::make_unique<QObject>();
                // A coarse timer may fire up to 5 % early and lose a reply still in time.
                QTimer::singleShot(timeout, Qt::PreciseTimer, r->contesto.get(), [r = r.get()] { r->riprendi(); });
            }
            void await_resume() const noexcept {}
        };
        return Attesa{shared_from_this(), timeout};
    }

private:
    void riprendi()
    {
        if (!inAttesa)
            return;
        const std::coroutine_handle<> h = std::exchange(inAttesa, {});
        contesto.reset();   // cancels the time-out
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [h, tieni = shared_from_this()] { h.resume(); }, Qt::QueuedConnection);
    }

    std::coroutine_handle<> inAttesa;
    std::unique_ptr<QObject> contesto;   // owns the time-out while a coroutine waits
};

namespace {

constexpr auto timeoutConnessione = 10s;
// Capacity kept after a frame, so that large replies in a row reuse their pages.
constexpr qsizetype capacitaTrattenuta = qsizetype(128) << 20;
// A header never reserves more than this at once; beyond it the buffer grows as data comes.
constexpr qsizetype riservaMassima = qsizetype(256) << 20;
// A reply this large becomes text on a worker: 25 MB are a long stall of the interface
// thread (a fresh 50 MB string, its pages touched first).
constexpr qsizetype testoSuLavoratore = qsizetype(1) << 20;

// Whether no byte has its top bit set, a word at a time.
bool soloAscii(QByteArrayView v)
{
    const char *p = v.data();
    const char *const fine = p + v.size();
    quint64 bit = 0;
    for (; fine - p >= 8; p += 8) {
        quint64 parola;
        std::memcpy(&parola, p, 8);
        bit |= parola;
    }
    for (; p < fine; ++p)
        bit |= quint8(*p);
    return (bit & 0x8080808080808080ULL) == 0;
}

// The payload as text: ASCII the fast way, the rest decoded strictly; none if not UTF-8.
std::optional<QString> testoDi(QByteArrayView payload, QStringDecoder &decodificatore)
{
    if (soloAscii(payload))
        return QString::fromLatin1(payload);
    QString testo = decodificatore.decode(payload);
    if (decodificatore.hasError()) {
        decodificatore.resetState();
        return std::nullopt;
    }
    return testo;
}

const QString prefissoPush = QStringLiteral("modifica_dati||");
constexpr QByteArrayView prefissoPushUtf8("modifica_dati||");

QString senzaSpazi(const QString &s)
{
    QString r;
    r.reserve(s.size());
    for (const QChar c : s)
        if (!c.isSpace())
            r.append(c);
    return r;
}

bool loginRifiutato(const QString &risposta)
{
    return risposta == QLatin1String("no") || risposta.isEmpty()
        || risposta.contains(QLatin1String("Troppi"));
}

QString testoErrore(const std::exception &e)
{
    if (auto c = dynamic_cast<const ErroreConnessione *>(&e))
        return c->messaggio();
    return QString::fromUtf8(e.what());
}

} // namespace

Connessione::Connessione(CallbackNotifiche callback, QString host_)
    : host(std::move(host_))
    , callbackNotifiche(std::move(callback))
{
}

Connessione::~Connessione()
{
    *vivo = false;
    if (completerRisposta && !completerRisposta->completa)
        completerRisposta->fallisci(QStringLiteral("Connessione chiusa"));
    chiudiSottoscrizione();
    // May run inside one of the socket's own signals.
    if (socket)
        socket.release()->deleteLater();
}

QCoro::Task<> Connessione::start()
{
    if (riconnessioneVietata)
        throw ErroreConnessione(QStringLiteral("Connessione chiusa"));
    if (socket)
        co_await stop();

    auto nuovo = std::make_unique<QSslSocket>();
    nuovo->setSslConfiguration(Impostazioni::configurazioneSsl());
    nuovo->setPeerVerifyMode(QSslSocket::VerifyPeer);

    auto esito = std::make_shared<RispostaInAttesa>();
    auto contesto = std::make_unique<QObject>();
    QSslSocket *s = nuovo.get();
    QObject::connect(s, &QSslSocket::encrypted, contesto.get(), [esito] { esito->completaCon({}); });
    QObject::connect(s, &QSslSocket::sslErrors, contesto.get(),
                     [esito](const QList<QSslError> &errori) {
                         QStringList testi;
                         for (const QSslError &e : errori)
                             testi.append(e.errorString());
                         esito->fallisci(testi.join(QLatin1String("; ")));
                     });
    auto rifiutata = std::make_shared<bool>(false);
    QObject::connect(s, &QAbstractSocket::errorOccurred, contesto.get(),
                     [esito, s, rifiutata](QAbstractSocket::SocketError codice) {
                         if (!esito->completa)
                             *rifiutata = codice == QAbstractSocket::ConnectionRefusedError;
                         esito->fallisci(s->errorString());
                     });
    s->connectToHostEncrypted(host, porta);

    const auto vita = vivo;
    co_await esito->attendi(timeoutConnessione);
    contesto.reset();
    if (!*vita) {
        nuovo.release()->deleteLater();
        throw ErroreConnessione(QStringLiteral("Connessione chiusa"));
    }

    QString errore;
    if (!esito->completa)
        errore = QStringLiteral("Timeout di connessione a %1:%2").arg(host).arg(porta);
    else if (esito->errore)
        errore = *esito->errore;
    if (!errore.isEmpty()) {
        tk::console(QStringLiteral("Errore durante la connessione: ") + errore);
        nuovo->abort();
        nuovo.release()->deleteLater();
        throw ErroreConnessione(errore, esito->completa && *rifiutata);
    }

    // A start that overlapped this one: keep the newest socket only.
    if (socket)
        co_await stop();
    if (riconnessioneVietata) {
        nuovo->abort();
        nuovo.release()->deleteLater();
        throw ErroreConnessione(QStringLiteral("Connessione chiusa"));
    }

    socket = std::move(nuovo);
    ascolto = std::make_unique<QObject>();
    QObject::connect(s, &QIODevice::readyRead, ascolto.get(), [this] { leggiSocket(); });
    QObject::connect(s, &QAbstractSocket::errorOccurred, ascolto.get(),
                     [this, s](QAbstractSocket::SocketError codice) {
                         if (codice == QAbstractSocket::RemoteHostClosedError)
                             finePerChiusura();
                         else
                             finePerErrore(s->errorString());
                     });
    QObject::connect(s, &QAbstractSocket::disconnected, ascolto.get(), [this] { finePerChiusura(); });
    if (s->bytesAvailable() > 0)
        leggiSocket();
}

void Connessione::leggiSocket()
{
    // Straight from the socket into the receive buffer: no array per delivery.
    const qint64 disponibili = socket ? socket->bytesAvailable() : 0;
    if (disponibili <= 0)
        return;
    if (inizioBuffer > 0 && inizioBuffer == bufferRicezione.size()) {
        bufferRicezione.resize(0);
        inizioBuffer = 0;
    }
    const qsizetype prima = bufferRicezione.size();
    if (bufferRicezione.capacity() < prima + disponibili)
        bufferRicezione.reserve(std::max(prima + disponibili, bufferRicezione.capacity() * 2));
    bufferRicezione.resize(prima + disponibili);
    const qint64 letti = socket->read(bufferRicezione.data() + prima, disponibili);
    bufferRicezione.resize(prima + std::max<qint64>(letti, 0));
    _onDataReceived({});
}

void Connessione::chiudiSottoscrizione()
{
    if (!ascolto)
        return;
    // Runs inside one of the socket's signals: cut the connections now, free the
    // receiver later.
    if (socket)
        QObject::disconnect(socket.get(), nullptr, ascolto.get(), nullptr);
    ascolto.release()->deleteLater();
}

void Connessione::finePerErrore(const QString &errore)
{
    if (inConversione) {
        // What was received before the error is delivered first.
        fineDopoConversione = [this, errore] { finePerErrore(errore); };
        return;
    }
    chiudiSottoscrizione();
    tk::console(QStringLiteral("Errore nel socket: ") + errore);
    stop();
}

void Connessione::finePerChiusura()
{
    if (socket && socket->bytesAvailable() > 0) {
        const auto vita = vivo;
        leggiSocket();
        if (!*vita || !ascolto)
            return;
    }
    if (inConversione) {
        // The large reply received before the close is delivered first.
        fineDopoConversione = [this] { finePerChiusura(); };
        return;
    }
    chiudiSottoscrizione();
    tk::console(QStringLiteral("Connessione persa o chiusa dal server."));
    stop();
}

QCoro::Task<> Connessione::stop()
{
    if (completerRisposta && !completerRisposta->completa)
        completerRisposta->fallisci(QStringLiteral("Connessione chiusa"));
    bufferRicezione.clear();
    inizioBuffer = 0;
    lunghezzaAttesa.reset();
    inConversione = false;
    fineDopoConversione = nullptr;
    ++generazione;
    chiudiSottoscrizione();
    if (!socket)
        co_return;

    // Detached first: no byte of this socket reaches the channel any more.
    std::unique_ptr<QSslSocket> vecchio = std::move(socket);
    if (vecchio->state() != QAbstractSocket::UnconnectedState) {
        auto chiuso = std::make_shared<RispostaInAttesa>();
        auto contesto = std::make_unique<QObject>();
        QObject::connect(vecchio.get(), &QAbstractSocket::disconnected, contesto.get(),
                         [chiuso] { chiuso->completaCon({}); });
        vecchio->disconnectFromHost();
        if (vecchio->state() != QAbstractSocket::UnconnectedState)
            co_await chiuso->attendi(1s);
    }
    vecchio->abort();
    vecchio.release()->deleteLater();
}

QCoro::Task<QString> Connessione::send(QString testo, std::chrono::milliseconds timeout)
{
    ++inAttesa;
    while (occupato)
        co_await QCoro::sleepFor(50ms);
    --inAttesa;
    occupato = true;

    // `occupato` is clear again before the caller resumes, whatever the outcome.
    struct Libera
    {
        Connessione *c;
        std::shared_ptr<bool> vita;
        ~Libera()
        {
            if (*vita)
                c->occupato = false;
        }
    } libera{this, vivo};

    QString errorePrimo;
    try {
        co_return co_await _tentaInvio(testo, timeout);
    } catch (const std::exception &e) {
        errorePrimo = testoErrore(e);
    }

    tk::console(QStringLiteral("Errore o Timeout invio messaggio: ") + errorePrimo
                + QStringLiteral(". Tentativo riconnessione..."));
    co_await stop();

    QString causa;
    std::optional<QString> assistenzaPersa;   // the re-login's roles reply
    try {
        co_await start();
        QString ruoli;
        if (!senzaSpazi(utente).isEmpty() && !senzaSpazi(password).isEmpty()) {
            const QString risposta = co_await _tentaInvio(
                QStringLiteral("login||") + utente + QStringLiteral("||") + password, timeout);
            if (loginRifiutato(risposta))
                throw ErroreConnessione(QStringLiteral("Login fallito dopo riconnessione"));
            ruoli = risposta;
        }
        // The new connection acts for the administrator: act for the assisted
        // archer again before the command goes, or send nothing.
        if (tesseraAssistita) {
            const QString comando = QStringLiteral("login_admin||") + *tesseraAssistita;
            QString risposta;
            QString errore;
            try {
                QCoro::Task<QString> invio = _tentaInvio(comando, timeout);
                risposta = co_await invio;
            } catch (const std::exception &e) {
                errore = testoErrore(e);
            }
            if (errore.isEmpty() && (risposta.isEmpty() || risposta == QLatin1String("no")))
                errore = QStringLiteral("assistenza rifiutata dopo riconnessione");
            if (!errore.isEmpty()) {
                tesseraAssistita.reset();
                assistenzaPersa = ruoli;
                throw ErroreConnessione(errore);
            }
        }
        // A copy: the callback may replace itself.
        if (const std::function<bool(const QString &)> riconnessa = callbackRiconnessione; riconnessa && !riconnessa(testo))
            throw ErroreConnessione(QStringLiteral("riconnesso, comando da rifare sui dati aggiornati"));
        co_return co_await _tentaInvio(testo, timeout);
    } catch (const std::exception &e) {
        causa = testoErrore(e);
    } catch (...) {
        causa = QStringLiteral("errore sconosciuto");
    }
    if (assistenzaPersa) {
        // A copy: the callback may replace itself.
        const CallbackAssistenzaPersa avvisa = callbackAssistenzaPersa;
        if (avvisa)
            avvisa(*assistenzaPersa);
    }
    throw ErroreConnessione(QStringLiteral("Riconnessione fallita: ") + causa);
}

QCoro::Task<tk::Esito<QString>> Connessione::invia(QString testo, std::chrono::milliseconds timeout)
{
    try {
        QCoro::Task<QString> invio = send(std::move(testo), timeout);
        co_return co_await invio;
    } catch (const std::exception &e) {
        co_return tk::Errore{testoErrore(e)};
    }
}

QCoro::Task<QString> Connessione::_tentaInvio(QString testo, std::chrono::milliseconds timeout)
{
    if (completerRisposta && !completerRisposta->completa)
        completerRisposta->fallisci(QStringLiteral("Cancellato per nuovo invio"));
    auto risposta = std::make_shared<RispostaInAttesa>();
    completerRisposta = risposta;

    _inviaFisicamente(testo);

    co_await risposta->attendi(timeout);
    if (!risposta->completa)
        throw ErroreConnessione(QStringLiteral("Timeout: nessuna risposta entro %1 ms").arg(timeout.count()));
    if (risposta->errore)
        throw ErroreConnessione(*risposta->errore);
    // Moved out: the caller holds the only copy of a large reply.
    co_return std::move(risposta->testo);
}

void Connessione::_inviaFisicamente(const QString &testo)
{
    if (!socket)
        throw ErroreConnessione(QStringLiteral("Socket non connesso"));
    const QByteArray utf8 = testo.toUtf8();
    char intestazione[4];
    qToBigEndian<quint32>(quint32(utf8.size()), intestazione);
    if (socket->write(intestazione, 4) != 4 || socket->write(utf8) != utf8.size())
        throw ErroreConnessione(socket->errorString());
}

void Connessione::_onDataReceived(QByteArrayView bytes)
{
    if (!bytes.isEmpty())
        bufferRicezione.append(bytes.data(), bytes.size());
    // Frames behind a large one being converted wait for it, in order.
    if (inConversione)
        return;
    const auto vita = vivo;
    const quint64 gen = generazione;

    for (;;) {
        qsizetype disponibili = bufferRicezione.size() - inizioBuffer;
        if (!lunghezzaAttesa) {
            if (disponibili < 4)
                break;
            lunghezzaAttesa = qFromBigEndian<quint32>(bufferRicezione.constData() + inizioBuffer);
            inizioBuffer += 4;
            disponibili -= 4;
            const qsizetype n = qsizetype(*lunghezzaAttesa);
            if (n > disponibili) {
                // A frame still to come: move its first bytes to the front and make
                // room for all of it once.
                if (inizioBuffer > 0) {
                    bufferRicezione.remove(0, inizioBuffer);
                    inizioBuffer = 0;
                }
                if (n > bufferRicezione.capacity())
                    bufferRicezione.reserve(std::min(n, riservaMassima));
            }
        }
        const qsizetype n = qsizetype(*lunghezzaAttesa);
        if (disponibili < n)
            break;

        QByteArrayView payload(bufferRicezione.constData() + inizioBuffer, n);
        inizioBuffer += n;
        lunghezzaAttesa.reset();

        // The push prefix is ASCII: test it on the bytes and decode only the rest.
        const bool push = payload.startsWith(prefissoPushUtf8);
        if (push)
            payload = payload.sliced(prefissoPushUtf8.size());
        if (!push && n >= testoSuLavoratore) {
            convertiSuLavoratore(n);
            return;
        }
        const std::optional<QString> testo = testoDi(payload, decodificatore);
        if (!testo) {
            tk::console(QStringLiteral("Frame scartato: il testo non è UTF-8 valido (%1 byte)").arg(n));
            continue;
        }
        if (push)
            notifica(*testo);
        else
            _smistaMessaggio(*testo);
        // The push callback may have stopped or dropped this channel.
        if (!*vita || gen != generazione)
            return;
    }

    if (inizioBuffer == bufferRicezione.size()) {
        if (bufferRicezione.capacity() > capacitaTrattenuta)
            bufferRicezione = QByteArray();
        else
            bufferRicezione.resize(0);
        inizioBuffer = 0;
    } else if (inizioBuffer > 0 && inizioBuffer >= bufferRicezione.size() - inizioBuffer) {
        bufferRicezione.remove(0, inizioBuffer);
        inizioBuffer = 0;
    }
}

void Connessione::convertiSuLavoratore(qsizetype n)
{
    // The buffer leaves with the frame (no copy of it here); the bytes behind it stay.
    QByteArray blocco = std::exchange(bufferRicezione, {});
    const qsizetype inizio = inizioBuffer - n;
    bufferRicezione = QByteArray(blocco.constData() + inizioBuffer, blocco.size() - inizioBuffer);
    inizioBuffer = 0;
    inConversione = true;
    QThreadPool::globalInstance()->start([this, blocco = std::move(blocco), inizio, n, vita = vivo,
                                          gen = generazione]() mutable {
        QStringDecoder d(QStringDecoder::Utf8,
                         QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        std::optional<QString> testo = testoDi(QByteArrayView(blocco).sliced(inizio, n), d);
        blocco = QByteArray();   // freed here, not on the interface thread
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, testo = std::move(testo), n, vita = std::move(vita), gen]() mutable {
                // A stopped or dropped channel takes nothing more from the old stream.
                if (!*vita || gen != generazione)
                    return;
                inConversione = false;
                if (!testo)
                    tk::console(QStringLiteral("Frame scartato: il testo non è UTF-8 valido (%1 byte)").arg(n));
                else
                    _smistaMessaggio(*testo);
                if (*vita && gen == generazione)
                    _onDataReceived({});
                // A close or an error that came meanwhile, unless another large reply waits again.
                if (*vita && gen == generazione && !inConversione)
                    if (const auto fine = std::exchange(fineDopoConversione, nullptr))
                        fine();
            },
            Qt::QueuedConnection);
    });
}

void Connessione::notifica(const QString &testo)
{
    // A copy: the callback may replace itself.
    const CallbackNotifiche callback = callbackNotifiche;
    if (callback)
        callback(testo);
}

void Connessione::_smistaMessaggio(const QString &testo)
{
    if (testo.startsWith(prefissoPush)) {
        notifica(testo.mid(prefissoPush.size()));
        return;
    }
    if (completerRisposta && !completerRisposta->completa)
        completerRisposta->completaCon(testo);
}
