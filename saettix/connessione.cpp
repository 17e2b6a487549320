#include "connessione.h"

#include "impostazioni.h"
#include "toolkit/console.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QSslSocket>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cstring>

using namespace std::chrono_literals;

// A one-shot slot completed by a text or an error, awaited with a time-out.
// The waiting coroutine is resumed from the event loop, never from inside the
// call that completes the slot, so completing it from the receive loop is safe.
class RispostaInAttesa : public std::enable_shared_from_this<RispostaInAttesa>
{
public:
    bool completa = false;
    QByteArray dati;
    std::optional<QString> errore;

    void completaCon(QByteArray d)
    {
        if (completa)
            return;
        completa = true;
        dati = std::move(d);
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

    // co_await: resumes when completed or after `timeout` without a sign of the reply
    // (`prolunga`); read `completa` afterwards.
    auto attendi(std::chrono::milliseconds timeout)
    {
        struct Attesa
        {
            std::shared_ptr<RispostaInAttesa> r;
            std::chrono::milliseconds timeout;
            bool await_ready() const noexcept { return r->completa; }
            void await_suspend(std::coroutine_handle<> h)
            {
                r->m_inAttesa = h;
                r->m_durata = timeout;
                r->m_ultimoSegno = std::chrono::steady_clock::now();
                r->m_limite = r->m_ultimoSegno + prolungamentoMassimo * timeout;
                r->avviaScadenza(timeout);
            }
            void await_resume() const noexcept {}
        };
        return Attesa{shared_from_this(), timeout};
    }

    // Bytes came while waiting: the time-out counts again from now, so a large reply
    // arriving steadily over a slow link or from a busy server is not cut short; a
    // trickle that never ends still ends the wait, at `prolungamentoMassimo` time-outs.
    // Only the time is noted here (it runs for every delivery); the timer, when it
    // fires, waits on for what is left.
    void prolunga()
    {
        if (m_inAttesa)
            m_ultimoSegno = std::chrono::steady_clock::now();
    }

private:
    static constexpr int prolungamentoMassimo = 10;

    void avviaScadenza(std::chrono::milliseconds tra)
    {
        m_contesto = std::make_unique<QObject>();   // the previous time-out goes with its context
        // A coarse timer may fire up to 5 % early and lose a reply still in time.
        QTimer::singleShot(tra, Qt::PreciseTimer, m_contesto.get(), [this] { scaduta(); });
    }

    void scaduta()
    {
        const auto fine = std::min(m_ultimoSegno + m_durata, m_limite);
        const auto ora = std::chrono::steady_clock::now();
        if (fine > ora)
            avviaScadenza(std::chrono::ceil<std::chrono::milliseconds>(fine - ora));
        else
            riprendi();
    }

    void riprendi()
    {
        if (!m_inAttesa)
            return;
        const std::coroutine_handle<> h = std::exchange(m_inAttesa, {});
        m_contesto.reset();   // cancels the time-out
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [h, tieni = shared_from_this()] { h.resume(); }, Qt::QueuedConnection);
    }

    std::coroutine_handle<> m_inAttesa;
    std::chrono::milliseconds m_durata{};
    std::chrono::steady_clock::time_point m_ultimoSegno;   // the last bytes while waiting
    std::chrono::steady_clock::time_point m_limite;        // no extension beyond it
    std::unique_ptr<QObject> m_contesto;   // owns the time-out while a coroutine waits
};

namespace {

constexpr auto timeoutConnessione = 10s;
// Capacity kept after a frame, so that short frames in a row reuse their pages; large
// frames never go through the receive buffer.
constexpr qsizetype capacitaTrattenuta = qsizetype(1) << 20;
// Bytes read from the socket into the receive buffer at a time.
constexpr qsizetype letturaMassima = qsizetype(256) << 10;
// The large frame's buffer is kept this long after its frame for the next one.
constexpr auto riservaTrattenuta = 30s;

const QString prefissoPush = QStringLiteral("modifica_dati||");
constexpr QByteArrayView prefissoPushUtf8("modifica_dati||");

// Appends checked `utf8` to `testo` in place (its capacity is reused). False if it is
// not UTF-8.
bool aggiungiTesto(QString &testo, QByteArrayView utf8, QStringDecoder &decodificatore)
{
    // ASCII, as most pushes are: checked a word at a time and widened as it is.
    if (canale::soloAscii(utf8)) {
        testo.append(QLatin1StringView(utf8));
        return true;
    }
    if (!canale::utf8Valido(utf8))
        return false;
    const qsizetype prima = testo.size();
    testo.resize(prima + utf8.size());
    QChar *const fine = decodificatore.appendToBuffer(testo.data() + prima, utf8);
    testo.resize(fine - testo.constData());
    return true;
}

void scartato(qsizetype n)
{
    tk::console(QStringLiteral("Frame scartato: il testo non è UTF-8 valido (%1 byte)").arg(n));
}

QString senzaSpazi(const QString &s)
{
    QString r;
    r.reserve(s.size());
    for (const QChar c : s)
        if (!c.isSpace())
            r.append(c);
    return r;
}

bool accettata(const QString &risposta)
{
    const auto &leggi = Connessione::riaccesso().accettata;
    return leggi && leggi(risposta);
}

// Refused: "no", "" or the throttle's text.
bool loginRifiutato(const QString &risposta)
{
    return !accettata(risposta) || risposta.contains(QLatin1String("Troppi"));
}

std::optional<QString> componi(const QString &nome, const QStringList &campi)
{
    const auto &c = Connessione::riaccesso().componi;
    return c ? c(nome, campi) : std::nullopt;
}

QString testoErrore(const std::exception &e)
{
    if (auto c = dynamic_cast<const ErroreConnessione *>(&e))
        return c->messaggio();
    return QString::fromUtf8(e.what());
}

} // namespace

// Waits for the turn: at once when nobody holds it and nobody waits, else behind the
// last waiting request. The holder resumes the first of them as it ends.
struct Connessione::Turno
{
    Connessione *c;
    bool await_ready() const noexcept
    {
        if (c->m_occupato || !c->m_coda.empty())
            return false;
        c->m_occupato = true;
        return true;
    }
    void await_suspend(std::coroutine_handle<> h) { c->m_coda.push_back(h); }
    void await_resume() const noexcept {}

    // Held by whoever took the turn: it passes on when the holder ends, whatever the
    // outcome (unless the channel went meanwhile).
    struct Libera
    {
        Connessione *c;
        std::shared_ptr<bool> vita;
        ~Libera()
        {
            if (*vita)
                c->lasciaTurno();
        }
    };
};

Connessione::Turno Connessione::prendiTurno()
{
    return Turno{this};
}

void Connessione::lasciaTurno()
{
    if (m_coda.empty()) {
        m_occupato = false;
        return;
    }
    // The turn passes on at once (`m_occupato` stays set); the next request resumes from
    // the event loop, not inside the coroutine that is ending.
    const std::coroutine_handle<> h = m_coda.front();
    m_coda.pop_front();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
}

Connessione::Riaccesso &Connessione::riaccesso()
{
    static Riaccesso r;
    return r;
}

Connessione::Connessione(CallbackNotifiche callback, QString host_)
    : host(std::move(host_))
    , callbackNotifiche(std::move(callback))
{
}

Connessione::~Connessione()
{
    *m_vivo = false;
    m_grande.annulla();
    if (m_completerRisposta && !m_completerRisposta->completa)
        m_completerRisposta->fallisci(QStringLiteral("Connessione chiusa"));
    // Requests still waiting for a turn end ("Connessione chiusa").
    for (const std::coroutine_handle<> h : std::exchange(m_coda, {}))
        QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    chiudiSottoscrizione();
    // May run inside one of the socket's own signals.
    if (m_socket)
        m_socket.release()->deleteLater();
}

bool Connessione::rispostaInAttesa() const
{
    return m_completerRisposta && !m_completerRisposta->completa;
}

bool Connessione::haSessione() const
{
    return (!senzaSpazi(utente).isEmpty() && !senzaSpazi(password).isEmpty()) || tesseraAssistita.has_value();
}

QCoro::Task<> Connessione::start()
{
    if (m_riconnessioneVietata)
        throw ErroreConnessione(QStringLiteral("Connessione chiusa"));
    if (m_socket)
        co_await stop();

    auto nuovo = std::make_unique<QSslSocket>();
    nuovo->setSslConfiguration(Impostazioni::configurazioneSsl());
    nuovo->setPeerVerifyMode(QSslSocket::VerifyPeer);

    auto esito = std::make_shared<RispostaInAttesa>();
    // Bytes are taken from the kernel a megabyte at a time, so one turn of the event loop
    // decrypts at most that much of a large reply, not all the socket holds.
    nuovo->setReadBufferSize(qint64(1) << 20);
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

    const auto vita = m_vivo;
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
    if (m_socket)
        co_await stop();
    if (m_riconnessioneVietata) {
        nuovo->abort();
        nuovo.release()->deleteLater();
        throw ErroreConnessione(QStringLiteral("Connessione chiusa"));
    }

    m_socket = std::move(nuovo);
    m_ascolto = std::make_unique<QObject>();
    QObject::connect(s, &QIODevice::readyRead, m_ascolto.get(), [this] { leggiSocket(); });
    QObject::connect(s, &QAbstractSocket::errorOccurred, m_ascolto.get(),
                     [this, s](QAbstractSocket::SocketError codice) {
                         if (codice == QAbstractSocket::RemoteHostClosedError)
                             finePerChiusura();
                         else
                             finePerErrore(s->errorString());
                     });
    QObject::connect(s, &QAbstractSocket::disconnected, m_ascolto.get(), [this] { finePerChiusura(); });
    if (s->bytesAvailable() > 0)
        leggiSocket();
}

void Connessione::leggiSocket()
{
    if (!m_socket)
        return;
    if (m_completerRisposta && !m_completerRisposta->completa)
        m_completerRisposta->prolunga();
    const auto vita = m_vivo;
    const quint64 gen = m_generazione;
    for (;;) {
        // The bytes of a large frame go straight from the socket into its buffer.
        if (m_grande.attivo()) {
            m_grande.accogli(m_socket->bytesAvailable(),
                             [this](char *dove, qsizetype n) { return m_socket->read(dove, n); });
            if (m_grande.mancanti() > 0)
                return;
            grandeFinito();
            // Its handler may have stopped or dropped this channel.
            if (!*vita || gen != m_generazione || !m_socket)
                return;
        }
        // The rest straight into the receive buffer: no array per delivery.
        const qint64 disponibili = m_socket->bytesAvailable();
        if (disponibili <= 0)
            return;
        if (m_inizioBuffer > 0 && m_inizioBuffer == m_bufferRicezione.size()) {
            m_bufferRicezione.resize(0);
            m_inizioBuffer = 0;
        }
        // A bounded read: the bytes of a large frame whose header comes in it go to its
        // own buffer from the next read on.
        const qint64 daLeggere = std::min<qint64>(disponibili, letturaMassima);
        const qsizetype prima = m_bufferRicezione.size();
        if (m_bufferRicezione.capacity() < prima + daLeggere)
            m_bufferRicezione.reserve(std::max(prima + daLeggere, m_bufferRicezione.capacity() * 2));
        m_bufferRicezione.resize(prima + daLeggere);
        const qint64 letti = m_socket->read(m_bufferRicezione.data() + prima, daLeggere);
        m_bufferRicezione.resize(prima + std::max<qint64>(letti, 0));
        onDataReceived({});
        if (!*vita || gen != m_generazione || !m_socket || letti <= 0)
            return;
    }
}

void Connessione::grandeFinito()
{
    const qsizetype n = m_grande.dimensione();
    std::optional<QByteArray> payload = m_grande.finisci();
    // The buffer stays for the next large frame a while, then goes.
    m_contestoRiserva = std::make_unique<QObject>();
    QTimer::singleShot(riservaTrattenuta, m_contestoRiserva.get(), [this] { m_grande.rilascia(); });
    if (!payload) {
        scartato(n);
        return;
    }
    smistaMessaggio(*payload, &*payload);
}

void Connessione::chiudiSottoscrizione()
{
    if (!m_ascolto)
        return;
    // Runs inside one of the socket's signals: cut the connections now, free the
    // receiver later.
    if (m_socket)
        QObject::disconnect(m_socket.get(), nullptr, m_ascolto.get(), nullptr);
    m_ascolto.release()->deleteLater();
}

void Connessione::finePerErrore(const QString &errore)
{
    chiudiSottoscrizione();
    tk::console(QStringLiteral("Errore nel socket: ") + errore);
    const bool inAttesa = isOccupato();
    stop();
    if (!inAttesa && *m_vivo)
        programmaRitorno();
}

void Connessione::finePerChiusura()
{
    // What arrived before the close is delivered first.
    if (m_socket && m_socket->bytesAvailable() > 0) {
        const auto vita = m_vivo;
        leggiSocket();
        if (!*vita || !m_ascolto)
            return;
    }
    chiudiSottoscrizione();
    // The server closes an idle connection not logged in (the login page's) as it
    // should: nothing to report, the next request opens it again.
    if (haSessione() || rispostaInAttesa())
        tk::console(QStringLiteral("Connessione persa o chiusa dal server."));
    const bool inAttesa = isOccupato();
    stop();
    if (!inAttesa && *m_vivo)
        programmaRitorno();   // a request in flight recovers by itself
}

QCoro::Task<> Connessione::stop()
{
    if (m_completerRisposta && !m_completerRisposta->completa)
        m_completerRisposta->fallisci(QStringLiteral("Connessione chiusa"));
    m_bufferRicezione.clear();
    m_inizioBuffer = 0;
    m_lunghezzaAttesa.reset();
    m_grande.annulla();
    ++m_generazione;
    chiudiSottoscrizione();
    if (!m_socket)
        co_return;

    // Detached first: no byte of this socket reaches the channel any more. Its signals
    // reach only the wait below, so closing it frees nothing anyone holds.
    std::unique_ptr<QSslSocket> vecchio = std::move(m_socket);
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

QCoro::Task<std::optional<QByteArray>> Connessione::alTurno(TestoAlTurno faiTesto, std::chrono::milliseconds timeout,
                                                            std::optional<tk::Errore> *rifiuto)
{
    const auto vita = m_vivo;
    co_await prendiTurno();
    if (!*vita)
        throw ErroreConnessione(QStringLiteral("Riconnessione fallita: Connessione chiusa"));

    // The turn passes on before the caller resumes, whatever the outcome.
    Turno::Libera libera{this, vita};

    tk::Esito<QString> testo = faiTesto();
    if (!testo) {
        *rifiuto = tk::Errore{testo.errore(), testo.tipoErrore()};
        co_return std::nullopt;
    }
    QCoro::Task<QByteArray> invio = inviaConRecupero(std::move(*testo), timeout);
    co_return co_await invio;
}

QCoro::Task<QByteArray> Connessione::inviaConRecupero(QString testo, std::chrono::milliseconds timeout)
{
    const auto vita = m_vivo;
    // Nothing to restore: a missing socket is only opened (quietly; a failure to open
    // is the attempt's, below).
    if (!m_socket && !haSessione() && !m_riconnessioneVietata) {
        QCoro::Task<> apertura = start();
        try {
            co_await apertura;
        } catch (const std::exception &) {
        }
        if (!*vita)
            throw ErroreConnessione(QStringLiteral("Riconnessione fallita: Connessione chiusa"));
    }

    QString errorePrimo;
    try {
        co_return co_await tentaInvio(testo, timeout);
    } catch (const std::exception &e) {
        errorePrimo = testoErrore(e);
    }

    tk::console(QStringLiteral("Errore o Timeout invio messaggio: ") + errorePrimo
                + QStringLiteral(". Tentativo riconnessione..."));
    co_await stop();

    QString causa;
    std::optional<QString> assistenzaPersa;   // the re-login's roles reply
    bool negato = false;
    try {
        QCoro::Task<> apertura = riapri(timeout, &assistenzaPersa, &negato);
        co_await apertura;
        // A copy: the callback may replace itself.
        if (const std::function<bool(const QString &)> riconnessa = callbackRiconnessione; riconnessa && !riconnessa(testo))
            throw ErroreConnessione(QStringLiteral("riconnesso, comando da rifare sui dati aggiornati"));
        co_return co_await tentaInvio(testo, timeout);
    } catch (const std::exception &e) {
        causa = testoErrore(e);
    } catch (...) {
        causa = QStringLiteral("errore sconosciuto");
    }
    if (*vita) {
        dopoRiaperturaFallita(assistenzaPersa, negato);
        // Left closed: the channel tries again by itself.
        if (!m_socket && !negato)
            programmaRitorno();
    }
    throw ErroreConnessione(QStringLiteral("Riconnessione fallita: ") + causa);
}

QCoro::Task<> Connessione::riapri(std::chrono::milliseconds timeout, std::optional<QString> *assistenzaPersa, bool *negato)
{
    co_await start();
    QString ruoli;
    if (!senzaSpazi(utente).isEmpty() && !senzaSpazi(password).isEmpty()) {
        const std::optional<QString> accesso = componi(QStringLiteral("login"), {utente, password});
        if (!accesso)
            throw ErroreConnessione(QStringLiteral("Login fallito dopo riconnessione"));
        const QString risposta = canale::testo(co_await tentaInvio(*accesso, timeout));
        if (loginRifiutato(risposta)) {
            *negato = !accettata(risposta);
            throw ErroreConnessione(QStringLiteral("Login fallito dopo riconnessione"));
        }
        ruoli = risposta;
    }
    // The new connection acts for the administrator: act for the assisted
    // archer again before the command goes, or send nothing.
    if (tesseraAssistita) {
        const std::optional<QString> comando = componi(QStringLiteral("login_admin"), {*tesseraAssistita});
        QString risposta;
        QString errore;
        try {
            if (!comando)
                throw ErroreConnessione(QStringLiteral("assistenza rifiutata dopo riconnessione"));
            QCoro::Task<QByteArray> invio = tentaInvio(*comando, timeout);
            risposta = canale::testo(co_await invio);
        } catch (const std::exception &e) {
            errore = testoErrore(e);
        }
        if (errore.isEmpty() && !accettata(risposta))
            errore = QStringLiteral("assistenza rifiutata dopo riconnessione");
        if (!errore.isEmpty()) {
            tesseraAssistita.reset();
            *assistenzaPersa = ruoli;
            throw ErroreConnessione(errore);
        }
    }
}

void Connessione::dopoRiaperturaFallita(const std::optional<QString> &assistenzaPersa, bool negato)
{
    if (assistenzaPersa) {
        // A copy: the callback may replace itself.
        const CallbackAssistenzaPersa avvisa = callbackAssistenzaPersa;
        if (avvisa)
            avvisa(*assistenzaPersa);
    }
    if (negato && callbackAccessoNegato)
        QMetaObject::invokeMethod(QCoreApplication::instance(), callbackAccessoNegato, Qt::QueuedConnection);
}

void Connessione::programmaRitorno()
{
    if (!ritornoAutomatico || m_riconnessioneVietata || !haSessione() || m_contestoRitorno)
        return;
    const auto pausa = std::min<std::chrono::milliseconds>(1000ms * (1 << std::min(m_tentativiRitorno, 5)), 30s);
    m_contestoRitorno = std::make_unique<QObject>();
    QTimer::singleShot(pausa, Qt::PreciseTimer, m_contestoRitorno.get(), [this] {
        m_contestoRitorno.release()->deleteLater();
        ritorna();
    });
}

QCoro::Task<> Connessione::ritorna()
{
    const auto vita = m_vivo;
    co_await prendiTurno();
    if (!*vita)
        co_return;
    Turno::Libera libera{this, vita};
    // A request reconnected meanwhile, or the session ended.
    if (m_socket || m_riconnessioneVietata || !haSessione())
        co_return;

    std::optional<QString> assistenzaPersa;
    bool negato = false;
    bool aperto = false;
    try {
        QCoro::Task<> apertura = riapri(std::chrono::seconds(8), &assistenzaPersa, &negato);
        co_await apertura;
        aperto = true;
    } catch (const std::exception &) {
    }
    if (!*vita)
        co_return;
    if (!aperto) {
        co_await stop();
        if (!*vita)
            co_return;
        ++m_tentativiRitorno;
        dopoRiaperturaFallita(assistenzaPersa, negato);
        if (!negato)
            programmaRitorno();
        co_return;
    }
    m_tentativiRitorno = 0;
    tk::console(QStringLiteral("Connessione ristabilita."));
    // A copy: the callback may replace itself.
    if (const std::function<bool(const QString &)> riconnessa = callbackRiconnessione)
        riconnessa(QString());
}

QCoro::Task<QString> Connessione::send(QString testo, std::chrono::milliseconds timeout)
{
    std::optional<tk::Errore> nessuno;
    QCoro::Task<std::optional<QByteArray>> invio =
        alTurno([t = std::move(testo)]() -> tk::Esito<QString> { return t; }, timeout, &nessuno);
    std::optional<QByteArray> risposta = co_await invio;
    QCoro::Task<QString> testoRisposta = canale::testoInBackground(std::move(*risposta));
    co_return co_await testoRisposta;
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

QCoro::Task<tk::Esito<QByteArray>> Connessione::inviaUtf8(QString testo, std::chrono::milliseconds timeout)
{
    QCoro::Task<tk::Esito<QByteArray>> invio =
        inviaAlTurno([t = std::move(testo)]() -> tk::Esito<QString> { return t; }, timeout);
    co_return co_await invio;
}

QCoro::Task<tk::Esito<QByteArray>> Connessione::inviaAlTurno(TestoAlTurno testo, std::chrono::milliseconds timeout)
{
    std::optional<tk::Errore> rifiuto;
    try {
        QCoro::Task<std::optional<QByteArray>> invio = alTurno(std::move(testo), timeout, &rifiuto);
        std::optional<QByteArray> risposta = co_await invio;
        if (!risposta)
            co_return *rifiuto;
        co_return std::move(*risposta);
    } catch (const std::exception &e) {
        co_return tk::Errore{testoErrore(e)};
    }
}

QCoro::Task<QByteArray> Connessione::tentaInvio(QString testo, std::chrono::milliseconds timeout)
{
    if (m_completerRisposta && !m_completerRisposta->completa)
        m_completerRisposta->fallisci(QStringLiteral("Cancellato per nuovo invio"));
    auto risposta = std::make_shared<RispostaInAttesa>();
    m_completerRisposta = risposta;

    inviaFisicamente(testo);

    co_await risposta->attendi(timeout);
    if (!risposta->completa)
        throw ErroreConnessione(QStringLiteral("Timeout: nessuna risposta entro %1 ms").arg(timeout.count()));
    if (risposta->errore)
        throw ErroreConnessione(*risposta->errore);
    // Moved out: the caller holds the only copy of a large reply.
    co_return std::move(risposta->dati);
}

void Connessione::inviaFisicamente(const QString &testo)
{
    if (!m_socket)
        throw ErroreConnessione(QStringLiteral("Socket non connesso"));
    // Header and text in one write: a socket that failed inside a write (and was stopped
    // by its error signal) is never written again.
    const qsizetype n = testo.size() * 3;   // room for the UTF-8 of any text
    QByteArray frame(4 + n, Qt::Uninitialized);
    QStringEncoder codifica(QStringEncoder::Utf8);
    char *const fine = codifica.appendToBuffer(frame.data() + 4, testo);
    frame.resize(fine - frame.constData());
    qToBigEndian<quint32>(quint32(frame.size() - 4), frame.data());
    QSslSocket *const s = m_socket.get();
    const qint64 scritti = s->write(frame);
    if (scritti != frame.size())
        throw ErroreConnessione(m_socket.get() == s ? s->errorString() : QStringLiteral("Connessione chiusa"));
}

void Connessione::onDataReceived(QByteArrayView bytes)
{
    if (m_grande.attivo() && !bytes.isEmpty()) {
        bytes = bytes.sliced(m_grande.accogli(bytes));
        if (m_grande.mancanti() > 0)
            return;
        const auto vita = m_vivo;
        const quint64 gen = m_generazione;
        grandeFinito();
        if (!*vita || gen != m_generazione)
            return;
    }
    if (!bytes.isEmpty())
        m_bufferRicezione.append(bytes.data(), bytes.size());
    if (m_grande.attivo())
        return;
    const auto vita = m_vivo;
    const quint64 gen = m_generazione;

    for (;;) {
        qsizetype disponibili = m_bufferRicezione.size() - m_inizioBuffer;
        if (!m_lunghezzaAttesa) {
            if (disponibili < 4)
                break;
            m_lunghezzaAttesa = qFromBigEndian<quint32>(m_bufferRicezione.constData() + m_inizioBuffer);
            m_inizioBuffer += 4;
            disponibili -= 4;
            const qsizetype n = qsizetype(*m_lunghezzaAttesa);
            if (n > canale::frameMassimo) {
                // No frame of the server's: nothing after this header can be read as frames.
                m_lunghezzaAttesa.reset();
                finePerErrore(QStringLiteral("un frame annuncia %1 byte, oltre il massimo di %2").arg(n).arg(canale::frameMassimo));
                return;
            }
            if (n >= canale::frameGrande) {
                m_lunghezzaAttesa.reset();
                m_grande.inizia(n);
                const qsizetype presi = m_grande.accogli(
                    QByteArrayView(m_bufferRicezione.constData() + m_inizioBuffer, std::min(n, disponibili)));
                m_inizioBuffer += presi;
                if (m_grande.mancanti() > 0)
                    break;
                grandeFinito();
                if (!*vita || gen != m_generazione)
                    return;
                continue;
            }
            if (n > disponibili) {
                // A frame still to come: move its first bytes to the front and make
                // room for all of it once.
                if (m_inizioBuffer > 0) {
                    m_bufferRicezione.remove(0, m_inizioBuffer);
                    m_inizioBuffer = 0;
                }
                if (n > m_bufferRicezione.capacity())
                    m_bufferRicezione.reserve(n);
            }
        }
        const qsizetype n = qsizetype(*m_lunghezzaAttesa);
        if (disponibili < n)
            break;

        const QByteArrayView payload(m_bufferRicezione.constData() + m_inizioBuffer, n);
        m_inizioBuffer += n;
        m_lunghezzaAttesa.reset();
        smistaMessaggio(payload, nullptr);
        // The push callback may have stopped or dropped this channel.
        if (!*vita || gen != m_generazione)
            return;
    }

    if (m_inizioBuffer == m_bufferRicezione.size()) {
        if (m_bufferRicezione.capacity() > capacitaTrattenuta)
            m_bufferRicezione = QByteArray();
        else
            m_bufferRicezione.resize(0);
        m_inizioBuffer = 0;
    } else if (m_inizioBuffer > 0 && m_inizioBuffer >= m_bufferRicezione.size() - m_inizioBuffer) {
        m_bufferRicezione.remove(0, m_inizioBuffer);
        m_inizioBuffer = 0;
    }
}

void Connessione::notifica(const QString &testo)
{
    callbackNotifiche(testo);   // keeps itself alive if it replaces itself
}

// A whole payload: a push (decoded into the text kept for pushes) or the reply, as its
// bytes. `intero`: the payload as an array already (a large frame), handed over as is.
void Connessione::smistaMessaggio(QByteArrayView payload, const QByteArray *intero)
{
    // Compared inline: it runs for every frame.
    if (payload.size() >= prefissoPushUtf8.size()
        && std::memcmp(payload.data(), prefissoPushUtf8.data(), size_t(prefissoPushUtf8.size())) == 0) {
        // The prefix is ASCII: only the rest is decoded.
        m_testoPush.resize(0);
        if (!aggiungiTesto(m_testoPush, payload.sliced(prefissoPushUtf8.size()), m_decodificatore)) {
            scartato(payload.size());
            return;
        }
        // The callback may stop or drop this channel: nothing of it is touched afterwards
        // unless it still lives, and the callback reads a text of its own (shared, not copied).
        const auto vita = m_vivo;
        {
            const QString testo = m_testoPush;
            notifica(testo);
        }
        if (!*vita)
            return;
        if (m_testoPush.capacity() > capacitaTrattenuta)
            m_testoPush = QString();
        return;
    }
    // A large frame was checked as it arrived.
    if (!intero && !canale::utf8Valido(payload)) {
        scartato(payload.size());
        return;
    }
    if (m_completerRisposta && !m_completerRisposta->completa)
        m_completerRisposta->completaCon(intero ? *intero : payload.toByteArray());
}
