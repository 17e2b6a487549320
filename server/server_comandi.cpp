#include "server_comandi.h"

#include "ascolto_tls.h"
#include "password.h"
#include "server_impl.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSemaphore>
#include <QSet>
#include <QSslKey>
#include <QStringEncoder>
#include <QVarLengthArray>
#include <QMetaMethod>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>
#include <cctype>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef Q_OS_LINUX
#include <dlfcn.h>
#endif
#include <cstdio>
#include <cstring>

namespace srv {

namespace {

constexpr int pausaDivisioneMs = 20;
// Commands that only read the archive and nothing else of the server: they run on the
// readers' threads, each on a database connection of its own, while this thread goes
// on serving. Writes stay here, in arrival order.
const QSet<QByteArray> comandiInLettura = {"get_all", "get_data", "get_base", "get_messaggi_bacheca",
                                           "get_movimenti_contabili", "get_inventario"};
// Commands that may change stored roles: every open session reads its roles again.
const QSet<QByteArray> comandiDeiRuoli = {"set_ruoli"};
// After a reply this large, the memory freed is given back to the system once the
// output has drained (`restituzione`).
constexpr qsizetype rispostaGrande = qsizetype(1) << 20;
constexpr int attesaRestituzioneMs = 1000;
// Frames up to this size are read without taking room from the shared budget.
constexpr qint64 frameLibero = 64 * 1024;
// Requests taken from one connection in one turn of the event loop.
constexpr int lotto = 64;
// The socket's own read buffer: beyond it the kernel holds the bytes back.
constexpr qint64 bufferSocket = qint64(1) << 20;

// Logged text on one line: control characters, line and paragraph separators and the
// backslash itself are written as escapes, so that no received text can forge a line.
QString senzaControlli(const QString &t)
{
    QString out;
    out.reserve(t.size());
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        if (u == '\\')
            out += QLatin1String("\\\\");
        else if (u == '\n')
            out += QLatin1String("\\n");
        else if (u == '\r')
            out += QLatin1String("\\r");
        else if (u == '\t')
            out += QLatin1String("\\t");
        else if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// A text that begins with a login word but is not a login as sent ("login_v2|1|pw",
// "LOGIN||1||pw", a card field holding "|") may carry its password anywhere: only the
// word is kept, each "||" field shown as "***". nullopt for every other text.
std::optional<QByteArray> loginMalformato(const QByteArray &t)
{
    if (!t.left(5).toLower().startsWith("login"))
        return std::nullopt;
    const QByteArray nome = nomeComando(t);
    if (nome == "login" || nome == "login_v2" || nome == "login_admin") {
        const qsizetype da = nome.size() + 2;
        const qsizetype fine = t.indexOf("||", da);
        if (t.mid(da, (fine < 0 ? t.size() : fine) - da).indexOf('|') < 0)
            return std::nullopt;   // the card field is clean; the password is masked as usual
    }
    qsizetype n = 0;
    while (n < nome.size() && n < 32 && (std::isalnum(static_cast<unsigned char>(nome[n])) || nome[n] == '_'))
        ++n;
    QByteArray out = nome.left(n);
    if (!nome.mid(n).trimmed().isEmpty())
        out += "|***";
    else
        out += nome.mid(n, 8);
    const qsizetype campi = std::min<qsizetype>(t.count("||"), 8);
    for (qsizetype i = 0; i < campi; ++i)
        out += "||***";
    return out;
}

QByteArray intestazione(quint32 n)
{
    QByteArray h(4, Qt::Uninitialized);
    qToBigEndian(n, h.data());
    return h;
}

// SQLite counts every allocation of every connection under one process-wide mutex, for
// memory statistics the server never reads. With the readers on their own connections
// that mutex is contended, and the serving thread spent a large share of its time on it
// and on the wake-ups it causes. Qt's driver uses the system library, so the
// count is turned off there, once, before the first connection opens it; once SQLite is
// initialised (an earlier server in the same process) the call does nothing.
void senzaStatisticheSqlite()
{
#ifdef Q_OS_LINUX
    static const bool fatto = [] {
        constexpr int configMemstatus = 9;   // SQLITE_CONFIG_MEMSTATUS
        if (void *lib = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL))
            if (auto config = reinterpret_cast<int (*)(int, ...)>(dlsym(lib, "sqlite3_config")))
                config(configMemstatus, 0);
        return true;
    }();
    Q_UNUSED(fatto);
#endif
}

bool caricaTls(const Opzioni &o, QSslConfiguration &conf, QString *errore)
{
    QFile fc(o.fileCertificato), fk(o.fileChiave);
    if (!fc.open(QIODevice::ReadOnly)) {
        *errore = "Certificato non leggibile: " + o.fileCertificato;
        return false;
    }
    if (!fk.open(QIODevice::ReadOnly)) {
        *errore = "Chiave non leggibile: " + o.fileChiave;
        return false;
    }
    const QList<QSslCertificate> catena = QSslCertificate::fromData(fc.readAll(), QSsl::Pem);
    const QByteArray pemChiave = fk.readAll();
    QSslKey chiave(pemChiave, QSsl::Rsa, QSsl::Pem);
    if (chiave.isNull())
        chiave = QSslKey(pemChiave, QSsl::Ec, QSsl::Pem);
    if (catena.isEmpty() || chiave.isNull()) {
        *errore = "Certificato o chiave non validi";
        return false;
    }
    conf = configurazioneTls(catena, chiave);
    return true;
}

// Runs `f` once on every thread of `pool` (as many as its maximum), each task holding
// its thread until all have run, and returns when they have.
void suOgniFilo(QThreadPool &pool, const std::function<void()> &f)
{
    const int fili = pool.maxThreadCount();
    auto arrivati = std::make_shared<QSemaphore>(), via = std::make_shared<QSemaphore>();
    for (int i = 0; i < fili; ++i)
        pool.start([&f, arrivati, via] {
            f();
            arrivati->release();
            via->acquire();
        });
    arrivati->acquire(fili);
    via->release(fili);
}

} // namespace

Server::Impl::Impl(Server *s) : q(s)
{
    orologio = [] { return QDateTime::currentMSecsSinceEpoch(); };
    QObject::connect(&potatura, &QTimer::timeout, q, [this] { potaTentativi(adesso()); });
    // Building and sending a large reply, or closing connections, leaves the allocator
    // holding the freed pages (the many small pieces of the JSON, the large buffers that
    // glibc's rising mmap threshold puts on the heap, the sockets' buffers): at most once
    // a second, once no large output is pending, they go back to the system.
    restituzione.setSingleShot(true);
    restituzione.setInterval(attesaRestituzioneMs);
    QObject::connect(&restituzione, &QTimer::timeout, q, [this] {
        for (const auto &[id, sessione] : sessioni)
            if (inUscita(*sessione) >= rispostaGrande) {
                restituzione.start();
                return;
            }
#ifdef __GLIBC__
        malloc_trim(0);
#endif
    });
    registraComandi();
}

qint64 Server::Impl::adesso() const { return orologio(); }

bool Server::Impl::registroAttivo() const
{
    return opzioni.registro ||
           (opzioni.agganciProva && q->isSignalConnected(QMetaMethod::fromSignal(&Server::rigaRegistro)));
}

void Server::Impl::registra(const QString &riga) const
{
    if (!registroAttivo())
        return;
    const bool segnale = opzioni.agganciProva && q->isSignalConnected(QMetaMethod::fromSignal(&Server::rigaRegistro));
    const QString pulita = senzaControlli(riga);
    if (segnale)
        emit q->rigaRegistro(pulita);
    if (!opzioni.registro)
        return;
    const QByteArray r = ("[saettix-server] " + pulita + '\n').toUtf8();
    std::fwrite(r.constData(), 1, size_t(r.size()), stderr);
    std::fflush(stderr);
}

QString Server::Impl::nuovoStamp()
{
    const qint64 ms = std::max(QDateTime::currentMSecsSinceEpoch(), ultimoStampMs + 1);
    ultimoStampMs = ms;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss.zzz");
}

Sessione *Server::Impl::sessione(quint64 id)
{
    auto it = sessioni.find(id);
    return it == sessioni.end() ? nullptr : it->second.get();
}

void Server::Impl::nuovaConnessione()
{
    while (serverComandi->hasPendingConnections()) {
        auto *sock = qobject_cast<QSslSocket *>(serverComandi->nextPendingConnection());
        if (!sock)
            continue;
        if (sock->state() != QAbstractSocket::ConnectedState) {   // gave way while pending
            sock->deleteLater();
            continue;
        }
        auto s = std::make_unique<Sessione>();
        s->id = prossimoId++;
        s->socket = sock;
        s->peer = sock->peerAddress().toString() + ':' + QString::number(sock->peerPort());
        const quint64 id = s->id;
        sock->setReadBufferSize(bufferSocket);
        QTimer::singleShot(opzioni.attesaLoginMs, sock, [this, id] {
            Sessione *s = sessione(id);
            if (s && !s->autenticata()) {
                registra(QString("#%1 nessun login entro %2 ms: connessione chiusa").arg(id).arg(opzioni.attesaLoginMs));
                chiudiSessione(*s);
            }
        });
        QObject::connect(sock, &QSslSocket::readyRead, q, [this, id] {
            if (Sessione *s = sessione(id))
                datiRicevuti(*s);
        });
        QObject::connect(sock, &QSslSocket::bytesWritten, q, [this, id] {
            Sessione *s = sessione(id);
            if (!s)
                return;
            if (s->chiudiQuandoScritto && s->uscita.empty() && s->socket && s->socket->bytesToWrite() == 0)
                chiudiSessione(*s);
            else if (s->fermaPerUscita && inUscita(*s) < opzioni.uscitaMassima / 2)
                riprendiInCoda(*s);
        });
        QObject::connect(sock, &QSslSocket::encryptedBytesWritten, q, [this, id] {
            Sessione *s = sessione(id);
            if (s && s->fermaPerUscita && inUscita(*s) < opzioni.uscitaMassima / 2)
                riprendiInCoda(*s);
        });
        QObject::connect(sock, &QSslSocket::disconnected, q, [this, id] { rimuovi(id); });
        QObject::connect(sock, &QSslSocket::errorOccurred, q, [this, id](QAbstractSocket::SocketError e) {
            if (e == QAbstractSocket::RemoteHostClosedError)
                return;   // followed by disconnected
            if (Sessione *s = sessione(id)) {
                registra(QString("#%1 errore: %2").arg(id).arg(s->socket ? s->socket->errorString() : QString()));
                chiudiSessione(*s);
            }
        });
        registra(QString("#%1 connessione da %2").arg(id).arg(s->peer));
        sessioni.emplace(id, std::move(s));
        if (sock->bytesAvailable() > 0)
            datiRicevuti(*sessione(id));
    }
}

void Server::Impl::datiRicevuti(Sessione &s)
{
    if (!s.socket || s.chiusa)
        return;
    // Requests still waiting, or too much unsent: read on when they are done.
    if (!s.richieste.empty() || s.rispostaInRitardo)
        return;
    if (inUscita(s) >= opzioni.uscitaMassima) {
        s.fermaPerUscita = true;
        return;
    }
    // A frame header waiting for room in the shared budget: nothing more is read.
    if (s.lunghezzaAttesa && s.riservati < qint64(*s.lunghezzaAttesa) && !riserva(s))
        return;
    // Read straight into the buffer: no temporary array per delivery.
    const qint64 disponibili = s.socket->bytesAvailable();
    if (disponibili > 0) {
        const qsizetype vecchia = s.buffer.size();
        s.buffer.resize(vecchia + disponibili);
        const qint64 letti = s.socket->read(s.buffer.data() + vecchia, disponibili);
        s.buffer.resize(vecchia + std::max<qint64>(letti, 0));
    }
    const quint64 id = s.id;
    while (s.richieste.size() < size_t(lotto)) {
        const qsizetype disponibili = s.buffer.size() - s.inizio;
        if (!s.lunghezzaAttesa) {
            if (disponibili < 4)
                break;
            const quint32 n = qFromBigEndian<quint32>(s.buffer.constData() + s.inizio);
            s.inizio += 4;
            const qint64 limite = s.autenticata() ? opzioni.frameMassimo : opzioni.frameMassimoAnonimo;
            if (n > limite) {
                registra(QString("#%1 frame troppo grande (%2 byte): connessione chiusa").arg(id).arg(n));
                chiudiSessione(s);
                return;
            }
            s.lunghezzaAttesa = n;
            if (!riserva(s))
                break;   // read on when another frame gives its room back
            // One allocation for a large frame instead of repeated growth.
            if (s.buffer.capacity() < s.inizio + qsizetype(n))
                s.buffer.reserve(s.inizio + n);
            continue;
        }
        const qsizetype n = *s.lunghezzaAttesa;
        if (disponibili < n)
            break;
        QByteArray payload;
        if (n >= frameLibero && s.inizio + n == s.buffer.size()) {
            // A large frame that ends the buffer takes the buffer itself: no copy, and
            // its pages leave with it.
            s.buffer.remove(0, s.inizio);
            payload = std::exchange(s.buffer, QByteArray());
            s.inizio = 0;
        } else {
            payload = s.buffer.mid(s.inizio, n);
            s.inizio += n;
        }
        s.lunghezzaAttesa.reset();
        restituisci(s);
        if (!utf8Valido(payload)) {
            registra(QString("#%1 <- (UTF-8 non valido, %2 byte)").arg(id).arg(n));
            if (opzioni.agganciProva && opzioni.conservaComandi)
                ricevuti.append(QByteArray());
            s.richieste.push_back(std::nullopt);
            continue;
        }
        const std::optional<QByteArray> celato =
            registroAttivo() || opzioni.agganciProva ? loginMalformato(payload) : std::nullopt;
        if (registroAttivo())
            registra(QString("#%1 <- %2").arg(id).arg(celato ? QString::fromUtf8(*celato) : testoRegistro(payload)));
        const QByteArray visibile = !opzioni.agganciProva ? QByteArray() : celato ? *celato : mascherato(payload);
        if (opzioni.agganciProva && opzioni.conservaComandi)
            ricevuti.append(visibile);
        s.richieste.push_back(std::move(payload));
        if (opzioni.agganciProva && q->isSignalConnected(QMetaMethod::fromSignal(&Server::comandoRicevuto))) {
            emit q->comandoRicevuto(QString::fromUtf8(visibile));
            if (!sessione(id))
                return;   // a slot closed the server
        }
    }
    // Drop consumed bytes once per delivery; the tail is at most one batch of frames.
    if (s.inizio > 0) {
        s.buffer.remove(0, s.inizio);
        s.inizio = 0;
    }
    elabora(s);
}

void Server::Impl::elabora(Sessione &s)
{
    const quint64 id = s.id;
    while (!s.chiusa && !s.rispostaInRitardo && !s.richieste.empty()) {
        if (inUscita(s) >= opzioni.uscitaMassima) {
            s.fermaPerUscita = true;   // `bytesWritten` resumes
            return;
        }
        std::optional<QByteArray> testo = std::move(s.richieste.front());
        s.richieste.pop_front();
        if (!testo) {
            inviaFrame(s, "no");
            continue;
        }
        const QByteArray nome = nomeComando(*testo);
        if (auto c = chiusure.find(nome); opzioni.agganciProva && c != chiusure.end()) {
            if (--*c <= 0)
                chiusure.erase(c);
            registra(QString("#%1 %2: connessione chiusa senza risposta").arg(id).arg(QString::fromUtf8(nome)));
            chiudiSessione(s);
            return;
        }
        if (senzaRuolo(s, nome))
            avvisaRuoli(s);
        Risposta risposta = inLettura(nome) ? Risposta{{}, leggiInParallelo(s, std::move(*testo))} : rispondi(s, *testo);
        testo.reset();
        if (comandiDeiRuoli.contains(nome))
            rileggiRuoli();
        if (!sessione(id))
            return;
        if (auto c = chiusureDopoEsecuzione.find(nome); opzioni.agganciProva && c != chiusureDopoEsecuzione.end()) {
            if (--*c <= 0)
                chiusureDopoEsecuzione.erase(c);
            registra(QString("#%1 %2 eseguito: connessione chiusa senza risposta").arg(id).arg(QString::fromUtf8(nome)));
            chiudiSessione(s);
            return;
        }
        const int ritardo = opzioni.agganciProva ? ritardi.value(nome) : 0;
        if (risposta.differita) {
            s.rispostaInRitardo = true;
            risposta.differita->then(q, [this, id, ritardo](const QByteArray &r) {
                if (Sessione *s = sessione(id))
                    consegna(*s, r, ritardo);
            });
            return;
        }
        if (ritardo > 0) {
            s.rispostaInRitardo = true;
            consegna(s, std::move(risposta.testo), ritardo);
            return;
        }
        inviaFrame(s, risposta.testo);
    }
    // One batch per turn: the rest of the input waits for the next one. A partial frame
    // waits for `readyRead` instead: re-queued, it would spin.
    if (!s.chiusa && !s.rispostaInRitardo && s.richieste.empty() && s.socket &&
        (frameCompleto(s) || s.socket->bytesAvailable() > 0))
        riprendiInCoda(s);
}

bool Server::Impl::inLettura(const QByteArray &nome) const
{
    if (!filiLettura || !comandiInLettura.contains(nome))
        return false;
    // Commands a test hook acts on stay on this thread, where the hooks live.
    return !opzioni.agganciProva
        || !(risposteFisse.contains(nome) || ritardi.contains(nome) || chiusureDopoEsecuzione.contains(nome));
}

QFuture<QByteArray> Server::Impl::leggiInParallelo(const Sessione &s, QByteArray testo)
{
    // The handler sees who is asking, never the connection itself.
    auto copia = std::make_shared<Sessione>();
    copia->id = s.id;
    copia->peer = s.peer;
    copia->tesseraLogin = s.tesseraLogin;
    copia->ruoliLogin = s.ruoliLogin;
    copia->tesseraAttiva = s.tesseraAttiva;
    return QtConcurrent::run(filiLettura.get(), [this, copia, testo = std::move(testo)] {
        if (!archivio.usaNelFilo())
            return QByteArray("no");
        return rispondi(*copia, testo).testo;
    });
}

void Server::Impl::rileggiRuoli()
{
    QHash<QString, QString> letti;
    for (auto &[id, s] : sessioni) {
        if (!s->autenticata())
            continue;
        auto it = letti.find(s->tesseraLogin);
        if (it == letti.end()) {
            const auto r = archivio.arciere(s->tesseraLogin);
            it = letti.insert(s->tesseraLogin, r ? r->ruoli : QString());   // removed: no role left
        }
        if (std::exchange(s->ruoliLogin, *it) != *it)
            avvisaRuoli(*s);
    }
}

void Server::Impl::avvisaRuoli(const Sessione &s)
{
    const quint64 id = s.id;
    push(QLatin1String(tokenAvvisoRuoli) + QStringLiteral("||") + testoRuoli(s.ruoliLogin),
         [id](const Sessione &x) { return x.id == id; });
}

bool Server::Impl::riserva(Sessione &s)
{
    const qint64 n = s.lunghezzaAttesa ? qint64(*s.lunghezzaAttesa) : 0;
    if (n < frameLibero || s.riservati >= n)
        return true;
    if (frameInCorso + n > opzioni.frameInCorsoMassimi) {
        if (!s.attendeMemoria) {
            s.attendeMemoria = true;
            inAttesaDiMemoria.push_back(s.id);
            registra(QString("#%1 frame di %2 byte in attesa di memoria").arg(s.id).arg(n));
        }
        return false;
    }
    s.attendeMemoria = false;
    s.riservati = n;
    frameInCorso += n;
    return true;
}

void Server::Impl::restituisci(Sessione &s)
{
    if (s.riservati == 0)
        return;
    frameInCorso -= s.riservati;
    s.riservati = 0;
    // The oldest waiting header first, as far as the room goes.
    while (!inAttesaDiMemoria.empty()) {
        Sessione *w = sessione(inAttesaDiMemoria.front());
        if (w && w->attendeMemoria) {
            if (frameInCorso + qint64(*w->lunghezzaAttesa) > opzioni.frameInCorsoMassimi)
                break;
            w->attendeMemoria = false;   // queued again if the room is gone when it reads
            riprendiInCoda(*w);
        }
        inAttesaDiMemoria.pop_front();
    }
}

bool Server::Impl::frameCompleto(const Sessione &s) const
{
    const qsizetype disponibili = s.buffer.size() - s.inizio;
    if (s.lunghezzaAttesa)
        return disponibili >= qsizetype(*s.lunghezzaAttesa);
    return disponibili >= 4
        && disponibili - 4 >= qsizetype(qFromBigEndian<quint32>(s.buffer.constData() + s.inizio));
}

qint64 Server::Impl::inUscita(const Sessione &s) const
{
    // Plain text not yet encrypted, and records not yet handed to the system.
    qint64 n = s.raccolti.size() + (s.socket ? s.socket->bytesToWrite() + s.socket->encryptedBytesToWrite() : 0);
    for (const Sessione::Pezzo &p : s.uscita)
        n += p.dati.size();
    return n;
}

void Server::Impl::riprendiInCoda(Sessione &s)
{
    s.fermaPerUscita = false;
    if (s.ripresaInCoda)
        return;
    s.ripresaInCoda = true;
    const quint64 id = s.id;
    QMetaObject::invokeMethod(q, [this, id] {
        Sessione *s = sessione(id);
        if (!s)
            return;
        s->ripresaInCoda = false;
        if (!s->richieste.empty())
            elabora(*s);
        else
            datiRicevuti(*s);
    }, Qt::QueuedConnection);
}

// Sends a reply held back (computed later or delayed by a test) and goes on with the
// connection's next requests.
void Server::Impl::consegna(Sessione &s, QByteArray risposta, int ritardo)
{
    const quint64 id = s.id;
    if (ritardo > 0) {
        QTimer::singleShot(ritardo, Qt::PreciseTimer, q, [this, id, r = std::move(risposta)] {
            if (Sessione *s = sessione(id))
                consegna(*s, r, 0);
        });
        return;
    }
    s.rispostaInRitardo = false;
    inviaFrame(s, risposta);
    if (Sessione *ancora = sessione(id))
        elabora(*ancora);
}

void Server::Impl::inviaFrame(Sessione &s, const QByteArray &payload)
{
    if (s.chiusa || !s.socket)
        return;
    if (payload.size() >= rispostaGrande && !restituzione.isActive())
        restituzione.start();
    const qsizetype taglio = opzioni.agganciProva ? divisione : 0;
    if (taglio > 0 && taglio < 4 + payload.size()) {
        const QByteArray testa = intestazione(quint32(payload.size()));
        if (taglio < 4) {
            s.uscita.push_back({testa.left(taglio)});
            s.uscita.push_back({{}, true});
            s.uscita.push_back({testa.mid(taglio)});
            if (!payload.isEmpty())
                s.uscita.push_back({payload});
        } else {
            s.uscita.push_back({testa + payload.left(taglio - 4)});
            s.uscita.push_back({{}, true});
            s.uscita.push_back({payload.mid(taglio - 4)});
        }
    } else if (s.uscita.empty() && !s.uscitaInPausa) {
        char testa[4];
        qToBigEndian(quint32(payload.size()), testa);
        // A frame goes straight into the socket's buffer, which Qt encrypts at the end of
        // the turn of the event loop. Once that buffer holds a frame not yet encrypted,
        // the short frames after it are gathered and written once (`scaricaRaccolti`):
        // a lone reply queues nothing more.
        if (payload.size() < frameLibero && (s.frameNelGiro || s.socket->bytesToWrite() > 0)) {
            s.raccolti.append(testa, 4);
            s.raccolti.append(payload);
            if (!s.frameNelGiro) {
                s.frameNelGiro = true;
                QMetaObject::invokeMethod(q, [this, id = s.id] {
                    if (Sessione *s = sessione(id)) {
                        s->frameNelGiro = false;
                        scaricaRaccolti(*s);
                    }
                }, Qt::QueuedConnection);
            }
        } else {
            scaricaRaccolti(s);
            s.socket->write(testa, 4);
            s.socket->write(payload);
        }
        return;   // `bytesWritten` closes a session that waits for its output
    } else {
        s.uscita.push_back({intestazione(quint32(payload.size()))});
        s.uscita.push_back({payload});
    }
    pompaUscita(s);
}

void Server::Impl::scaricaRaccolti(Sessione &s)
{
    if (s.raccolti.isEmpty() || !s.socket || s.chiusa)
        return;
    s.socket->write(std::exchange(s.raccolti, QByteArray()));
}

void Server::Impl::pompaUscita(Sessione &s)
{
    if (!s.uscita.empty())
        scaricaRaccolti(s);   // they came first
    while (!s.uscitaInPausa && !s.uscita.empty() && s.socket && !s.chiusa) {
        Sessione::Pezzo p = std::move(s.uscita.front());
        s.uscita.pop_front();
        if (!p.pausa) {
            s.socket->write(p.dati);
            continue;
        }
        // Push the first part out in its own TLS record, then hold the rest back.
        s.socket->flush();
        s.uscitaInPausa = true;
        const quint64 id = s.id;
        QTimer::singleShot(pausaDivisioneMs, q, [this, id] {
            if (Sessione *s = sessione(id)) {
                s->uscitaInPausa = false;
                pompaUscita(*s);
            }
        });
        return;
    }
    if (s.chiudiQuandoScritto && s.uscita.empty() && s.socket && s.socket->bytesToWrite() == 0)
        chiudiSessione(s);
}

void Server::Impl::chiudiSessione(Sessione &s)
{
    if (s.chiusa)
        return;
    s.chiusa = true;
    if (s.annullaLavoro)
        s.annullaLavoro();
    creati.chiusa(s.id, adesso());   // a resend may come before `disconnected`
    s.richieste.clear();
    s.uscita.clear();
    restituisci(s);
    if (s.socket && !s.raccolti.isEmpty() && s.socket->state() == QAbstractSocket::ConnectedState)
        s.socket->write(std::exchange(s.raccolti, QByteArray()));   // flushed by the close
    if (s.socket) {
        if (s.socket->state() == QAbstractSocket::ConnectedState) {
            s.socket->disconnectFromHost();   // flushes what was written; `disconnected` removes the session
            if (s.socket && s.socket->state() != QAbstractSocket::UnconnectedState)
                return;
        }
    }
    rimuovi(s.id);
}

void Server::Impl::rimuovi(quint64 id)
{
    auto it = sessioni.find(id);
    if (it == sessioni.end())
        return;
    std::unique_ptr<Sessione> s = std::move(it->second);
    sessioni.erase(it);
    restituisci(*s);
    if (!restituzione.isActive())
        restituzione.start();   // its buffers too
    if (s->annullaLavoro)
        s->annullaLavoro();
    creati.chiusa(id, adesso());
    registra(QString("#%1 connessione chiusa").arg(id));
    if (s->socket) {
        QObject::disconnect(s->socket, nullptr, q, nullptr);
        s->socket->abort();
        s->socket->deleteLater();
    }
}

void Server::Impl::preparaHash(const QList<std::pair<QString, QString>> &accessi)
{
    const int iterazioni = opzioni.iterazioniPbkdf2;
    const QList<QString> hash = QtConcurrent::blockingMapped(
        &filiHash(), accessi, [iterazioni](const std::pair<QString, QString> &a) { return hashPassword(a.second, iterazioni); });
    for (qsizetype i = 0; i < accessi.size(); ++i)
        hashPronti.insert(accessi[i].first + '\n' + accessi[i].second, hash[i]);
}

QList<qint64> &Server::Impl::tentativiDi(const QString &tessera, qint64 ora)
{
    const qint64 finestra = qint64(opzioni.finestraTentativiSecondi) * 1000;
    if (!tentativi.contains(tessera) && tentativi.size() >= opzioni.tessereTracciateMassime) {
        potaTentativi(ora);
        // Still full: forget the card whose last refusal is the oldest.
        if (tentativi.size() >= opzioni.tessereTracciateMassime) {
            auto piuVecchia = tentativi.begin();
            for (auto it = tentativi.begin(); it != tentativi.end(); ++it)
                if ((it->empty() ? 0 : it->back()) < (piuVecchia->empty() ? 0 : piuVecchia->back()))
                    piuVecchia = it;
            tentativi.erase(piuVecchia);
        }
    }
    auto &lista = tentativi[tessera];
    while (!lista.empty() && ora - lista.front() >= finestra)
        lista.pop_front();
    return lista;
}

void Server::Impl::potaTentativi(qint64 ora)
{
    const qint64 finestra = qint64(opzioni.finestraTentativiSecondi) * 1000;
    for (auto it = tentativi.begin(); it != tentativi.end();) {
        if (it->empty() || ora - it->back() >= finestra)
            it = tentativi.erase(it);
        else
            ++it;
    }
}

void Server::Impl::push(const QString &testo, const std::function<bool(const Sessione &)> &filtro)
{
    static constexpr QByteArrayView prefisso("modifica_dati||");
    QStringEncoder utf8(QStringEncoder::Utf8);
    const qsizetype massimo = prefisso.size() + utf8.requiredSpace(testo.size());
    // Encodes the payload at `inizio` of `out`, after `testa` bytes for its header.
    const auto scrivi = [&](QByteArray &out, qsizetype testa) {
        const qsizetype inizio = out.size();
        out.resize(inizio + testa + massimo);
        char *p = out.data() + inizio + testa;
        std::memcpy(p, prefisso.data(), size_t(prefisso.size()));
        char *fine = utf8.appendToBuffer(p + prefisso.size(), testo);
        if (testa)
            qToBigEndian(quint32(fine - p), p - 4);
        out.resize(fine - out.constData());
    };
    QVarLengthArray<quint64, 16> ids;
    for (auto &[id, s] : sessioni)
        if (!s->chiusa && filtro(*s))
            ids.push_back(id);
    // A burst of pushes to one connection that gathers this turn's frames: each frame is
    // encoded in place, as `inviaFrame` would append it.
    if (ids.size() == 1 && massimo < frameLibero && !(opzioni.agganciProva && divisione > 0)) {
        Sessione *s = sessione(ids.front());
        if (s && s->socket && s->frameNelGiro && s->uscita.empty() && !s->uscitaInPausa) {
            scrivi(s->raccolti, 4);
            return;
        }
    }
    QByteArray payload;
    scrivi(payload, 0);
    for (quint64 id : ids)
        if (Sessione *s = sessione(id))
            inviaFrame(*s, payload);
}

void Server::Impl::avvisaArciere(const QString &tessera, quint64 escludi)
{
    push(tokenDatiArciere,
         [&](const Sessione &s) { return s.id != escludi && s.autenticata() && s.tesseraAttiva == tessera; });
}

// ---------------------------------------------------------------------------

Server::Server(QObject *parent) : QObject(parent), d(std::make_unique<Impl>(this)) {}

Server::~Server() { ferma(); }

bool Server::avvia(const Opzioni &o, QString *errore)
{
    QString e;
    if (!errore)
        errore = &e;
    ferma();
    d->opzioni = o;
    d->opzioni.iterazioniPbkdf2 = std::max(o.iterazioniPbkdf2, o.agganciProva ? 1 : iterazioniMinimePbkdf2);
    if (!impostaConfigurazione(o.hostComandi, o.versioneMinima, o.manutenzione, o.messaggioJson)) {
        *errore = "--messaggio non è un oggetto JSON";
        return false;
    }
    QSslConfiguration conf;
    if (!caricaTls(o, conf, errore))
        return false;
    if (o.cartellaDati.isEmpty() || !QDir().mkpath(o.cartellaDati)) {
        *errore = "Cartella dati non utilizzabile: " + o.cartellaDati;
        return false;
    }
    senzaStatisticheSqlite();
    if (!d->archivio.apri(percorsoDatabase(), errore))
        return false;
    if (d->archivio.base().empty())
        d->archivio.salvaBase(scriviJson(recordBasePredefinito()));

    d->confTls = conf;
    // Readers started now, each with its connection, and kept: short of descriptors
    // later, a new thread or connection could not be made.
    const int lettori = std::max(2, QThread::idealThreadCount());
    d->filiLettura = std::make_unique<QThreadPool>();
    d->filiLettura->setMaxThreadCount(lettori);
    d->filiLettura->setExpiryTimeout(-1);
    d->filiLettura->setObjectName(QStringLiteral("saettix-lettori"));
    suOgniFilo(*d->filiLettura, [this] { d->archivio.usaNelFilo(); });
    // The web port first: the demo's links name it. The demo is seeded before the
    // command port listens, so that its first command is answered at once.
    if (!d->avviaWeb(errore)) {
        ferma();
        return false;
    }
    if (o.demo && d->archivio.impostazione("demo").isEmpty()) {
        d->seminaDemo();
        d->hashPronti.clear();
    }
    d->serverComandi = new AscoltoTls(conf, {o.connessioniMassime, o.connessioniPerIndirizzo,
                                             std::min(o.attesaLoginMs, 10000), o.anonimePerIndirizzo, true}, this);
    connect(d->serverComandi, &QTcpServer::pendingConnectionAvailable, this, [this] { d->nuovaConnessione(); });
    if (!d->serverComandi->ascolta(o.indirizzo, o.porta)) {
        *errore = QString("Porta comandi %1 su %2: %3")
                      .arg(o.porta).arg(o.indirizzo.toString(), d->serverComandi->errorString());
        ferma();
        return false;
    }
    d->potatura.start(60 * 1000);
    d->registra(QString("comandi su %1:%2, web su %1:%3")
                    .arg(o.indirizzo.toString()).arg(portaComandi()).arg(portaHttps()));
    return true;
}

void Server::ferma()
{
    if (d->serverComandi) {
        d->serverComandi->chiudi();
        d->serverComandi->deleteLater();
        d->serverComandi = nullptr;
    }
    while (!d->sessioni.empty())
        d->rimuovi(d->sessioni.begin()->first);
    // Each reader closes its connection before its thread ends: a thread's own
    // destructors may run after QThreadPool let it go, as late as the process's exit,
    // when Qt Sql's registry is gone.
    if (d->filiLettura) {
        d->filiLettura->waitForDone();
        suOgniFilo(*d->filiLettura, [this] { d->archivio.lasciaIlFilo(); });
        d->filiLettura.reset();
    }
    d->creati.svuota();
    d->potatura.stop();
    d->fermaWeb();
    d->archivio.chiudi();
}

quint16 Server::portaComandi() const { return d->serverComandi ? d->serverComandi->serverPort() : 0; }
quint16 Server::portaHttps() const { return d->portaWebEffettiva; }
QHostAddress Server::indirizzo() const { return d->opzioni.indirizzo; }

QString Server::percorsoDatabase() const { return QDir(d->opzioni.cartellaDati).filePath("saettix.sqlite"); }

void Server::aggiungiArciere(const QString &tessera, const QString &password, const QString &ruoli,
                             const std::string &recordJson)
{
    Json record = leggiJson(recordJson).value_or(Json::object());
    if (!record.is_object())
        record = Json::object();
    Json dati = Json::object();
    if (!record.contains("tessera"))
        dati["tessera"] = tessera.toStdString();
    RigaArciere r;
    for (auto &[k, v] : record.items()) {
        if (k == "Archi")
            r.archi = QByteArray::fromStdString(scriviJson(v));
        else if (k == "vet")
            r.vet = QByteArray::fromStdString(scriviJson(v));
        else
            dati[k] = v;
    }
    r.dati = QByteArray::fromStdString(scriviJson(dati));
    r.tessera = tessera;
    const QString pronto = d->hashPronti.take(tessera + '\n' + password);
    r.hashPassword = pronto.isEmpty() ? hashPassword(password, d->opzioni.iterazioniPbkdf2) : pronto;
    r.ruoli = normalizzaRuoli(ruoli);
    r.stamp = d->nuovoStamp();
    r.tokenNotifica = QString::number(QRandomGenerator::system()->generate64(), 16) +
                      QString::number(QRandomGenerator::system()->generate64(), 16);
    if (auto vecchio = d->archivio.arciere(tessera); vecchio && !vecchio->tokenNotifica.isEmpty())
        r.tokenNotifica = vecchio->tokenNotifica;
    d->archivio.salvaArciere(r);
}

std::string Server::record(const QString &tessera) const
{
    auto r = d->archivio.arciere(tessera);
    return r ? r->record().toStdString() : std::string();
}

QString Server::stamp(const QString &tessera) const
{
    auto r = d->archivio.arciere(tessera);
    return r ? r->stamp : QString();
}

qint64 Server::aggiungiMessaggioBacheca(const QString &titolo, const QString &testo, const QString &pathsAllegatiJson)
{
    return d->archivio.aggiungiMessaggio(
        {0, titolo, testo, QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss"), pathsAllegatiJson});
}

void Server::ritardaRisposta(const QString &comando, int ms)
{
    if (ms > 0)
        d->ritardi[comando.toUtf8()] = ms;
    else
        d->ritardi.remove(comando.toUtf8());
}

void Server::chiudiDopoRicezione(const QString &comando, int volte)
{
    if (volte > 0)
        d->chiusure[comando.toUtf8()] = volte;
    else
        d->chiusure.remove(comando.toUtf8());
}

void Server::chiudiDopoEsecuzione(const QString &comando, int volte)
{
    if (volte > 0)
        d->chiusureDopoEsecuzione[comando.toUtf8()] = volte;
    else
        d->chiusureDopoEsecuzione.remove(comando.toUtf8());
}

void Server::comandoCreanteDiProva(const QString &nome)
{
    // One argument; the reply counts the executions of this command.
    d->comandi[nome.toUtf8()] = {1, Accesso::Login, {}, {},
                                 [n = 0](Sessione &, const QList<QByteArray> &) mutable -> QByteArray {
                                     return "creato " + QByteArray::number(++n);
                                 },
                                 true};
}

void Server::dividiRisposte(int byte) { d->divisione = std::max(byte, 0); }

void Server::inviaPush(const QString &tessera, const QString &testo)
{
    d->push(testo, [&](const Sessione &s) { return tessera.isEmpty() || s.tesseraAttiva == tessera; });
}

void Server::inviaFrameGrezzo(const QByteArray &payload)
{
    std::vector<quint64> ids;
    for (auto &[id, s] : d->sessioni)
        ids.push_back(id);
    for (quint64 id : ids)
        if (Sessione *s = d->sessione(id))
            d->inviaFrame(*s, payload);
}

void Server::rispostaFissa(const QString &comando, std::optional<QString> risposta, int dallaChiamata)
{
    if (risposta)
        d->risposteFisse[comando.toUtf8()] = {risposta->toUtf8(), std::max(dallaChiamata, 1) - 1};
    else
        d->risposteFisse.remove(comando.toUtf8());
}

QStringList Server::comandiRicevuti() const
{
    QStringList l;
    l.reserve(d->ricevuti.size());
    for (const QByteArray &t : d->ricevuti)
        l.append(QString::fromUtf8(t));
    return l;
}
void Server::svuotaComandiRicevuti() { d->ricevuti.clear(); }
int Server::sessioniAperte() const { return int(d->sessioni.size()); }

qint64 Server::uscitaInAttesa() const
{
    qint64 n = 0;
    for (const auto &[id, s] : d->sessioni)
        n += d->inUscita(*s);
    return n;
}

int Server::tessereTracciate() const { return int(d->tentativi.size()); }

bool Server::impostaConfigurazione(const QString &hostComandi, const QString &versioneMinima, bool manutenzione,
                                   const QString &messaggioJson)
{
    std::optional<Json> messaggio;
    if (!messaggioJson.trimmed().isEmpty()) {
        messaggio = leggiJson(messaggioJson);
        if (!messaggio || !messaggio->is_object())
            return false;
    }
    d->opzioni.hostComandi = hostComandi;
    d->opzioni.versioneMinima = versioneMinima;
    d->opzioni.manutenzione = manutenzione;
    d->opzioni.messaggioJson = messaggioJson;
    d->messaggio = std::move(messaggio);
    d->pubblicaConfigurazione();
    return true;
}

void Server::configurazioneGrezza(std::optional<QByteArray> corpo, int stato)
{
    d->configGrezza = std::move(corpo);
    d->statoConfigGrezza = stato;
    d->pubblicaConfigurazione();
}

void Server::provaFederazione(std::optional<ProvaFederazione> prova)
{
    QMutexLocker blocco(&d->muteWeb);
    d->federazione = std::move(prova);
}

void Server::impostaOrologio(std::function<qint64()> msDaEpoca)
{
    d->orologio = msDaEpoca ? std::move(msDaEpoca) : [] { return QDateTime::currentMSecsSinceEpoch(); };
}

void Server::avvisaBacheca(quint64 escludi)
{
    d->push(tokenBacheca, [&](const Sessione &s) { return s.id != escludi && s.autenticata(); });
}

void Server::avvisaContabilita(quint64 escludi)
{
    d->push(tokenContabilita, [&](const Sessione &s) { return s.id != escludi && s.autenticata(); });
}

} // namespace srv
