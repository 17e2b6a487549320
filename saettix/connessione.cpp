#include "connessione.h"

#include "comando.h"
#include "impostazioni.h"
#include "toolkit/console.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QSslSocket>
#include <QStringDecoder>
#include <QThreadPool>
#include <QTimer>
#include <QMutex>
#include <QtEndian>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include <algorithm>
#include <coroutine>
#include <cstring>
#include <deque>
#include <vector>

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
// frames never go through the receive buffer whole.
constexpr qsizetype capacitaTrattenuta = qsizetype(1) << 20;
// A frame this large becomes text on a worker as its bytes arrive: 25 MB decoded on the
// interface thread are a long stall (a fresh 50 MB string, its pages touched first).
constexpr qsizetype testoSuLavoratore = qsizetype(1) << 20;
// The pieces in which a large frame's bytes go to the worker (kept for reuse).
constexpr qsizetype dimensionePezzo = qsizetype(256) << 10;
constexpr int pezziTrattenuti = 8;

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

QStringDecoder decodificatoreRigoroso()
{
    return QStringDecoder(QStringDecoder::Utf8,
                          QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
}

// Appends `utf8` to `testo` in place (its capacity is reused): ASCII the fast way, the
// rest decoded strictly. False if it is not UTF-8.
bool aggiungiTesto(QString &testo, QByteArrayView utf8, QStringDecoder &decodificatore)
{
    if (soloAscii(utf8)) {
        testo.append(QLatin1StringView(utf8));
        return true;
    }
    const qsizetype prima = testo.size();
    testo.resize(prima + utf8.size());
    QChar *const fine = decodificatore.appendToBuffer(testo.data() + prima, utf8);
    testo.resize(fine - testo.constData());
    if (decodificatore.hasError()) {
        decodificatore.resetState();
        return false;
    }
    return true;
}

// Asks for large pages where a fresh block this big allows them: touching fresh 4 KiB
// pages for the first time costs far more than writing the text into them.
void pagineGrandi(const void *p, size_t n)
{
#ifdef Q_OS_LINUX
    constexpr uintptr_t grande = uintptr_t(2) << 20;
    const uintptr_t inizio = (uintptr_t(p) + grande - 1) & ~(grande - 1);
    const uintptr_t fine = (uintptr_t(p) + n) & ~(grande - 1);
    if (fine > inizio)
        madvise(reinterpret_cast<void *>(inizio), fine - inizio, MADV_HUGEPAGE);
#else
    Q_UNUSED(p);
    Q_UNUSED(n);
#endif
}

void scartato(qsizetype n)
{
    tk::console(QStringLiteral("Frame scartato: il testo non è UTF-8 valido (%1 byte)").arg(n));
}

// Bytes of the UTF-8 sequence that `primo` begins (1 for a byte that begins none).
int lunghezzaSequenza(quint8 primo)
{
    return primo >= 0xF0 && primo <= 0xF7 ? 4 : primo >= 0xE0 ? (primo <= 0xEF ? 3 : 1) : primo >= 0xC0 ? 2 : 1;
}

} // namespace

// A large frame made text on a worker while its bytes still arrive. The interface
// thread hands over its pieces in order; one worker at a time decodes them into the
// text sized for the whole frame (a sequence cut between two pieces waits for the
// next) and keeps the pieces' buffers for reuse. After the last piece the text, or none
// if it is not UTF-8, goes to `pronto` on the interface thread, unless cancelled.
class TestoInArrivo : public std::enable_shared_from_this<TestoInArrivo>
{
public:
    using Pronto = std::function<void(std::optional<QString>)>;

    TestoInArrivo(qsizetype n, Pronto pronto) : m_pronto(std::move(pronto))
    {
        m_testo.reserve(n);   // pages touched by the worker as it writes
        pagineGrandi(m_testo.constData(), size_t(n) * sizeof(QChar));
    }

    // An empty buffer with room for one piece.
    QByteArray buffer()
    {
        {
            QMutexLocker l(&m_mutex);
            if (!m_liberi.empty()) {
                QByteArray b = std::move(m_liberi.back());
                m_liberi.pop_back();
                return b;
            }
        }
        QByteArray b;
        b.reserve(dimensionePezzo);
        return b;
    }

    // `n` bytes of `dati` from `inizio`; `ultimo` for the frame's last piece.
    void aggiungi(QByteArray dati, qsizetype inizio, qsizetype n, bool ultimo)
    {
        QMutexLocker l(&m_mutex);
        m_coda.push_back({std::move(dati), inizio, n, ultimo});
        if (m_attivo)
            return;
        m_attivo = true;
        QThreadPool::globalInstance()->start([tieni = shared_from_this()] { tieni->lavora(); });
    }

    void annulla() { m_annullato = true; }

private:
    struct Pezzo
    {
        QByteArray dati;
        qsizetype inizio, n;
        bool ultimo;
    };

    void lavora()
    {
        for (;;) {
            Pezzo p;
            {
                QMutexLocker l(&m_mutex);
                if (m_coda.empty() || m_annullato) {
                    m_coda.clear();
                    m_attivo = false;
                    return;
                }
                p = std::move(m_coda.front());
                m_coda.pop_front();
            }
            decodifica(QByteArrayView(p.dati).sliced(p.inizio, p.n));
            if (p.ultimo) {
                finisci();
                return;
            }
            if (p.dati.capacity() == dimensionePezzo && p.dati.isDetached()) {
                p.dati.resize(0);
                QMutexLocker l(&m_mutex);
                if (int(m_liberi.size()) < pezziTrattenuti)
                    m_liberi.push_back(std::move(p.dati));
            }
        }
    }

    void decodifica(QByteArrayView v)
    {
        if (!m_valido)
            return;
        if (m_nResto > 0) {
            const int serve = lunghezzaSequenza(quint8(m_resto[0]));
            while (m_nResto < serve && !v.isEmpty()) {
                m_resto[m_nResto++] = v.front();
                v = v.sliced(1);
            }
            if (m_nResto < serve)
                return;
            m_valido = aggiungiTesto(m_testo, QByteArrayView(m_resto, m_nResto), m_decodificatore);
            m_nResto = 0;
            if (!m_valido)
                return;
        }
        // A sequence that the piece cuts waits for the rest of it.
        qsizetype taglio = v.size();
        for (qsizetype k = 1; k <= 3 && k <= v.size(); ++k) {
            const quint8 b = quint8(v[v.size() - k]);
            if ((b & 0xC0) == 0x80)
                continue;
            if (lunghezzaSequenza(b) > k)
                taglio = v.size() - k;
            break;
        }
        m_valido = aggiungiTesto(m_testo, v.first(taglio), m_decodificatore);
        m_nResto = int(v.size() - taglio);
        std::memcpy(m_resto, v.data() + taglio, size_t(m_nResto));
    }

    void finisci()
    {
        std::optional<QString> testo;
        if (m_valido && m_nResto == 0)
            testo = std::move(m_testo);
        {
            QMutexLocker l(&m_mutex);
            m_liberi.clear();   // freed here, not on the interface thread
            m_attivo = false;
        }
        if (m_annullato)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [pronto = std::move(m_pronto), testo = std::move(testo)]() mutable { pronto(std::move(testo)); },
            Qt::QueuedConnection);
    }

    QMutex m_mutex;
    std::deque<Pezzo> m_coda;
    std::vector<QByteArray> m_liberi;
    bool m_attivo = false;
    std::atomic<bool> m_annullato{false};
    Pronto m_pronto;
    // The worker's alone.
    QString m_testo;
    QStringDecoder m_decodificatore = decodificatoreRigoroso();
    bool m_valido = true;
    char m_resto[4];
    int m_nResto = 0;
};

namespace {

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

// Refused: "no", "" or the throttle's text.
bool loginRifiutato(const QString &risposta)
{
    const tk::Esito<QString> ruoli = leggiTesto(risposta);
    return !ruoli || ruoli->contains(QLatin1String("Troppi"));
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
    *m_vivo = false;
    if (m_inArrivo)
        m_inArrivo->annulla();
    if (m_completerRisposta && !m_completerRisposta->completa)
        m_completerRisposta->fallisci(QStringLiteral("Connessione chiusa"));
    chiudiSottoscrizione();
    // May run inside one of the socket's own signals.
    if (m_socket)
        m_socket.release()->deleteLater();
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
    // The bytes of a large frame go straight from the socket into its pieces.
    if (m_mancanti > 0) {
        accogliGrande(m_socket->bytesAvailable(), [this](char *dove, qsizetype n) { return m_socket->read(dove, n); });
        if (m_mancanti > 0)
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
    const qsizetype prima = m_bufferRicezione.size();
    if (m_bufferRicezione.capacity() < prima + disponibili)
        m_bufferRicezione.reserve(std::max(prima + disponibili, m_bufferRicezione.capacity() * 2));
    m_bufferRicezione.resize(prima + disponibili);
    const qint64 letti = m_socket->read(m_bufferRicezione.data() + prima, disponibili);
    m_bufferRicezione.resize(prima + std::max<qint64>(letti, 0));
    _onDataReceived({});
}

template <class Leggi>
qsizetype Connessione::accogliGrande(qsizetype massimo, Leggi leggi)
{
    qsizetype presi = 0;
    while (m_mancanti > 0 && presi < massimo) {
        if (m_pezzo.capacity() < dimensionePezzo)
            m_pezzo = m_inArrivo->buffer();
        const qsizetype prima = m_pezzo.size();
        const qsizetype k = std::min({massimo - presi, m_mancanti, dimensionePezzo - prima});
        m_pezzo.resize(prima + k);
        const qint64 letti = std::max<qint64>(leggi(m_pezzo.data() + prima, k), 0);
        m_pezzo.resize(prima + letti);
        presi += letti;
        m_mancanti -= letti;
        if (m_pezzo.size() == dimensionePezzo || m_mancanti == 0)
            consegnaPezzo();
        if (letti < k)
            break;
    }
    return presi;
}

qsizetype Connessione::accogliGrande(QByteArrayView bytes)
{
    const char *da = bytes.data();
    return accogliGrande(bytes.size(), [&da](char *dove, qsizetype k) {
        std::memcpy(dove, da, size_t(k));
        da += k;
        return k;
    });
}

void Connessione::consegnaPezzo()
{
    const qsizetype n = m_pezzo.size();
    consegna(std::exchange(m_pezzo, {}), 0, n);
}

void Connessione::consegna(QByteArray dati, qsizetype inizio, qsizetype n)
{
    m_inArrivo->aggiungi(std::move(dati), inizio, n, m_mancanti == 0);
    if (m_mancanti == 0) {
        // Whole: the frames behind it wait for its text.
        m_inArrivo.reset();
        m_inConversione = true;
    }
}

void Connessione::iniziaGrande(qsizetype n, qsizetype presenti)
{
    m_inArrivo = std::make_shared<TestoInArrivo>(
        n, [this, vita = m_vivo, gen = m_generazione, n](std::optional<QString> testo) {
            // A stopped or dropped channel takes nothing more from the old stream.
            if (*vita && gen == m_generazione)
                testoGrandePronto(std::move(testo), n);
        });
    m_mancanti = n;
    if (presenti < dimensionePezzo) {
        accogliGrande(QByteArrayView(m_bufferRicezione.constData() + m_inizioBuffer, presenti));
        m_inizioBuffer += presenti;
        return;
    }
    // Many bytes here already: the buffer leaves with them, the bytes behind them stay.
    QByteArray blocco = std::exchange(m_bufferRicezione, {});
    const qsizetype inizio = m_inizioBuffer;
    m_bufferRicezione = QByteArray(blocco.constData() + inizio + presenti, blocco.size() - inizio - presenti);
    m_inizioBuffer = 0;
    m_mancanti -= presenti;
    consegna(std::move(blocco), inizio, presenti);
}

void Connessione::testoGrandePronto(std::optional<QString> testo, qsizetype n)
{
    const auto vita = m_vivo;
    const quint64 gen = m_generazione;
    m_inConversione = false;
    if (!testo)
        scartato(n);
    else
        _smistaMessaggio(*testo);
    if (*vita && gen == m_generazione)
        _onDataReceived({});
    // A close or an error that came meanwhile, unless another large frame is on its way.
    if (*vita && gen == m_generazione && !m_inConversione && m_mancanti == 0)
        if (const auto fine = std::exchange(m_fineDopoConversione, nullptr))
            fine();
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
    if (m_inConversione) {
        // What was received before the error is delivered first.
        m_fineDopoConversione = [this, errore] { finePerErrore(errore); };
        return;
    }
    chiudiSottoscrizione();
    tk::console(QStringLiteral("Errore nel socket: ") + errore);
    stop();
}

void Connessione::finePerChiusura()
{
    if (m_socket && m_socket->bytesAvailable() > 0) {
        const auto vita = m_vivo;
        leggiSocket();
        if (!*vita || !m_ascolto)
            return;
    }
    if (m_inConversione) {
        // The large reply received before the close is delivered first.
        m_fineDopoConversione = [this] { finePerChiusura(); };
        return;
    }
    chiudiSottoscrizione();
    tk::console(QStringLiteral("Connessione persa o chiusa dal server."));
    stop();
}

QCoro::Task<> Connessione::stop()
{
    if (m_completerRisposta && !m_completerRisposta->completa)
        m_completerRisposta->fallisci(QStringLiteral("Connessione chiusa"));
    m_bufferRicezione.clear();
    m_inizioBuffer = 0;
    m_lunghezzaAttesa.reset();
    if (m_inArrivo)
        m_inArrivo->annulla();
    m_inArrivo.reset();
    m_pezzo = QByteArray();
    m_mancanti = 0;
    m_inConversione = false;
    m_fineDopoConversione = nullptr;
    ++m_generazione;
    chiudiSottoscrizione();
    if (!m_socket)
        co_return;

    // Detached first: no byte of this socket reaches the channel any more.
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

QCoro::Task<QString> Connessione::send(QString testo, std::chrono::milliseconds timeout)
{
    ++m_inAttesa;
    while (m_occupato)
        co_await QCoro::sleepFor(50ms);
    --m_inAttesa;
    m_occupato = true;

    // `occupato` is clear again before the caller resumes, whatever the outcome.
    struct Libera
    {
        Connessione *c;
        std::shared_ptr<bool> vita;
        ~Libera()
        {
            if (*vita)
                c->m_occupato = false;
        }
    } libera{this, m_vivo};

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
            const Comando accesso = Comando(QStringLiteral("login")) << utente << password;
            if (!accesso.valido())
                throw ErroreConnessione(QStringLiteral("Login fallito dopo riconnessione"));
            const QString risposta = co_await _tentaInvio(accesso.testo(), timeout);
            if (loginRifiutato(risposta))
                throw ErroreConnessione(QStringLiteral("Login fallito dopo riconnessione"));
            ruoli = risposta;
        }
        // The new connection acts for the administrator: act for the assisted
        // archer again before the command goes, or send nothing.
        if (tesseraAssistita) {
            const Comando comando = Comando(QStringLiteral("login_admin")) << *tesseraAssistita;
            QString risposta;
            QString errore;
            try {
                QCoro::Task<QString> invio = _tentaInvio(comando.testo(), timeout);
                risposta = co_await invio;
            } catch (const std::exception &e) {
                errore = testoErrore(e);
            }
            if (errore.isEmpty() && !leggiTesto(risposta))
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
    if (m_completerRisposta && !m_completerRisposta->completa)
        m_completerRisposta->fallisci(QStringLiteral("Cancellato per nuovo invio"));
    auto risposta = std::make_shared<RispostaInAttesa>();
    m_completerRisposta = risposta;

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
    if (!m_socket)
        throw ErroreConnessione(QStringLiteral("Socket non connesso"));
    const QByteArray utf8 = testo.toUtf8();
    char intestazione[4];
    qToBigEndian<quint32>(quint32(utf8.size()), intestazione);
    if (m_socket->write(intestazione, 4) != 4 || m_socket->write(utf8) != utf8.size())
        throw ErroreConnessione(m_socket->errorString());
}

void Connessione::_onDataReceived(QByteArrayView bytes)
{
    if (m_mancanti > 0 && !bytes.isEmpty())
        bytes = bytes.sliced(accogliGrande(bytes));
    if (!bytes.isEmpty())
        m_bufferRicezione.append(bytes.data(), bytes.size());
    // Frames behind a large one wait for its text, in order.
    if (m_inConversione || m_mancanti > 0)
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
            if (n >= testoSuLavoratore) {
                m_lunghezzaAttesa.reset();
                iniziaGrande(n, std::min(n, disponibili));
                return;   // the frames behind it wait for its text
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

        QByteArrayView payload(m_bufferRicezione.constData() + m_inizioBuffer, n);
        m_inizioBuffer += n;
        m_lunghezzaAttesa.reset();

        // The push prefix is ASCII: test it on the bytes and decode only the rest, into
        // the text kept for pushes.
        const bool push = payload.startsWith(prefissoPushUtf8);
        QString risposta;   // the caller's own
        if (push) {
            m_testoPush.resize(0);
            payload = payload.sliced(prefissoPushUtf8.size());
        } else if (n > 0) {
            risposta.reserve(n);
        }
        if (!aggiungiTesto(push ? m_testoPush : risposta, payload, m_decodificatore)) {
            scartato(n);
            continue;
        }
        if (push)
            notifica(m_testoPush);
        else
            _smistaMessaggio(risposta);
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

void Connessione::_smistaMessaggio(const QString &testo)
{
    if (testo.startsWith(prefissoPush)) {
        notifica(testo.mid(prefissoPush.size()));
        return;
    }
    if (m_completerRisposta && !m_completerRisposta->completa)
        m_completerRisposta->completaCon(testo);
}
