// The Server object: start and stop, the log, the clock and the stamps, the
// configuration, and the data set-up that tests and the demo use.
#include "server_comandi.h"

#include "ascolto_tls.h"
#include "certificati.h"
#include "lavoro_altrove.h"
#include "password.h"
#include "server_impl.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>
#include <QThreadPool>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstdio>

namespace srv {

namespace {

// How long `restituzione` waits after a large reply before trimming; while any session still holds
// `rispostaGrande` or more unsent, the wait starts over instead.
constexpr int attesaRestituzioneMs = 1000;

// Logged text on one line: control characters, line and paragraph separators and the
// backslash itself are written as escapes, so that no received text can forge a line.
QString senzaControlli(const QString &t)
{
    // Escapes only ever lengthen the text, so the input's size is a lower bound. Example: "a",
    // newline, "b" (3 characters) becomes "a\nb" with a real backslash (4 characters).
    QString out;
    out.reserve(t.size());
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        // The backslash is escaped first, so a received backslash followed by "n" logs as "\\n"
        // and cannot pass for an escaped newline.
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

// Reads the chain and the key from the files named in `o`. `pem` gets the raw chain bytes as soon
// as they are read, before they are checked. False when either file cannot be opened, the chain
// holds no certificate, or the key reads neither as RSA nor as EC.
bool caricaTls(const Opzioni &o, QSslConfiguration &conf, QString *errore, QByteArray *pem = nullptr)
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
    const QByteArray pemCatena = fc.readAll();
    if (pem)
        *pem = pemCatena;
    const QList<QSslCertificate> catena = QSslCertificate::fromData(pemCatena, QSsl::Pem);
    const QByteArray pemChiave = fk.readAll();
    // RSA is tried first; a null key is then read again as EC.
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

} // namespace

Server::Impl::Impl(Server *s) : q(s)
{
    orologio = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // The throttle is pruned on `adesso()`, so a clock replaced by tests also governs pruning.
    QObject::connect(&potatura, &QTimer::timeout, q, [this] { freno.pota(adesso()); });
    QObject::connect(&controlloCertificato, &QTimer::timeout, q, [this] { controllaCertificato(); });
    // One shot: the memory deadline is set again for each wait; a precise timer fires at the
    // deadline asked for.
    scadenzaMemoria.setSingleShot(true);
    scadenzaMemoria.setTimerType(Qt::PreciseTimer);
    QObject::connect(&scadenzaMemoria, &QTimer::timeout, q, [this] { liberaMemoria(); });
    // While stopping in order, `proseguiArresto` runs every 20 ms until the sessions are gone or
    // the deadline passes.
    passoArresto.setInterval(20);
    QObject::connect(&passoArresto, &QTimer::timeout, q, [this] { proseguiArresto(); });
    // Building and sending a large reply, or closing connections, leaves the allocator
    // holding the freed pages (the many small pieces of the JSON, the large buffers that
    // glibc's rising mmap threshold puts on the heap, the sockets' buffers): at most once
    // a second, once no large output is pending, they go back to the system.
#ifdef __GLIBC__
    // The readers build large replies in arenas of their own, whose free top
    // `malloc_trim` leaves alone, and glibc raises its trim threshold with every large
    // block freed (up to 64 MiB): a fixed mmap threshold keeps the trim threshold fixed,
    // so an arena's top goes back to the system as it is freed. At 32 MiB, the highest
    // the dynamic one reaches, mid-sized replies still reuse heap pages (a lower one
    // made every large reply fault in fresh pages, several times slower).
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
    restituzione.setSingleShot(true);
    restituzione.setInterval(attesaRestituzioneMs);
    // After the wait, a session still holding a large unsent reply restarts the timer for another
    // second; only when none does is freed memory trimmed. Without glibc the check runs and
    // nothing is trimmed.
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
    // Every area's command table is added once, when the hub is built.
    registraComandi();
}

qint64 Server::Impl::adesso() const { return orologio(); }

void Server::Impl::controllaCertificato()
{
    // One check at a time: a tick that comes while the previous check is still on the pool is
    // skipped.
    if (controlloInCorso)
        return;
    controlloInCorso = true;
    // openssl and the files off this thread; the new configuration applied here.
    struct Esito {
        QSslConfiguration conf;
        QByteArray pem;
        QString errore;
        bool ok = false;
    };
    // The options are copied for the worker thread, which must not read the hub's `opzioni` while
    // this thread may change them.
    const Opzioni o = opzioni;
    lavoraAltrove(*QThreadPool::globalInstance(), q, [o] {
        Esito e;
        if (!o.cartellaCertificati.isEmpty()) {
            CertificatiLocali c;
            // A failed preparation returns with `ok` false and its reason, and the files are not
            // read.
            if (!preparaCertificati(o.cartellaCertificati, o.nomiCertificato, &c, &e.errore))
                return e;
        }
        e.ok = caricaTls(o, e.conf, &e.errore, &e.pem);
        return e;
    }, [this](const Esito &e) {
        // Cleared before any early return, so the next tick can check again.
        controlloInCorso = false;
        // A null command listener means `ferma` ran during the check, so the result is dropped.
        if (!serverComandi)
            return;   // stopped meanwhile
        if (!e.ok) {
            registra("certificato non rinnovato: " + e.errore);
            return;
        }
        // Only the chain file's bytes are compared; when they are unchanged nothing is applied or
        // logged.
        if (e.pem == pemCertificato)
            return;
        pemCertificato = e.pem;
        confTls = e.conf;
        serverComandi->impostaConfigurazione(e.conf);
        if (ascoltoWeb)
            QMetaObject::invokeMethod(ascoltoWeb, [a = ascoltoWeb, c = e.conf] { a->impostaConfigurazione(c); });
        registra("certificato rinnovato: le nuove connessioni ricevono quello nuovo");
    });
}

bool Server::Impl::registroAttivo() const
{
    // Logging is on with `--registro`, or in test mode while something listens to `rigaRegistro`.
    return opzioni.registro ||
           (opzioni.agganciProva && q->isSignalConnected(QMetaMethod::fromSignal(&Server::rigaRegistro)));
}

void Server::Impl::registra(const QString &riga) const
{
    if (!registroAttivo())
        return;
    const bool segnale = opzioni.agganciProva && q->isSignalConnected(QMetaMethod::fromSignal(&Server::rigaRegistro));
    const QString pulita = senzaControlli(riga);
    // The signal gets the escaped line even when nothing goes to stderr.
    if (segnale)
        emit q->rigaRegistro(pulita);
    if (!opzioni.registro)
        return;
    const QByteArray r = ("[saettix-server] " + pulita + '\n').toUtf8();
    std::fwrite(r.constData(), 1, size_t(r.size()), stderr);
    // Flushed on every line, so each line appears as soon as it is logged.
    std::fflush(stderr);
}

QString Server::Impl::nuovoStamp()
{
    // Stamps strictly increase even within one millisecond or when the clock goes back. Example:
    // last 1000 and now 1000 gives 1001; a further call still at 1000 gives 1002.
    const qint64 ms = std::max(QDateTime::currentMSecsSinceEpoch(), ultimoStampMs + 1);
    ultimoStampMs = ms;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss.zzz");
}

void Server::Impl::preparaHash(const QList<std::pair<QString, QString>> &accessi)
{
    const int iterazioni = opzioni.iterazioniPbkdf2;
    // The results come back in the order of `accessi`, so `hash[i]` belongs to `accessi[i]`; the
    // key matches the one `aggiungiArciere` takes.
    const QList<QString> hash = QtConcurrent::blockingMapped(
        &filiHash(), accessi, [iterazioni](const std::pair<QString, QString> &a) { return hashPassword(a.second, iterazioni); });
    for (qsizetype i = 0; i < accessi.size(); ++i)
        hashPronti.insert(accessi[i].first + '\n' + accessi[i].second, hash[i]);
}

// ---------------------------------------------------------------------------

Server::Server(QObject *parent) : QObject(parent), d(std::make_unique<Impl>(this)) {}

Server::~Server() { ferma(); }

bool Server::avvia(const Opzioni &o, QString *errore)
{
    QString e;
    if (!errore)
        errore = &e;
    // Any earlier run is stopped first, so a second `avvia` starts from nothing.
    ferma();
    d->opzioni = o;
    // The floor of the iteration count is 1 in test mode and `iterazioniMinimePbkdf2` otherwise; a
    // larger requested count is kept.
    d->opzioni.iterazioniPbkdf2 = std::max(o.iterazioniPbkdf2, o.agganciProva ? 1 : iterazioniMinimePbkdf2);
    // The message is checked before anything is opened, so this failure leaves nothing to undo.
    if (!impostaConfigurazione(o.hostComandi, o.versioneMinima, o.manutenzione, o.messaggioJson)) {
        *errore = "--messaggio non è un oggetto JSON";
        return false;
    }
    QSslConfiguration conf;
    // The served PEM is recorded so that the first certificate check can compare against it.
    if (!caricaTls(o, conf, errore, &d->pemCertificato))
        return false;
    if (o.cartellaDati.isEmpty() || !QDir().mkpath(o.cartellaDati)) {
        *errore = "Cartella dati non utilizzabile: " + o.cartellaDati;
        return false;
    }
    senzaStatisticheSqlite();
    if (!d->archivio.apri(percorsoDatabase(), errore))
        return false;
    // Each area's tables, then the shared once-only table; on any failure the archive is closed
    // again.
    for (const std::unique_ptr<Area> &area : d->aree)
        if (!area->creaSchema(d->archivio.sql(), errore)) {
            d->archivio.chiudi();
            return false;
        }
    if (!creaSchemaUnaVolta(d->archivio.sql(), errore)) {
        d->archivio.chiudi();
        return false;
    }
    // A new archive starts with the default base record.
    if (d->archivio.base().empty())
        d->archivio.salvaBase(scriviJson(recordBasePredefinito()));

    d->confTls = conf;
    d->avviaLettori();
    // The web port first: the demo's links name it. The demo is seeded before the
    // command port listens, so that its first command is answered at once.
    if (!d->avviaWeb(errore)) {
        ferma();
        return false;
    }
    // The demo is seeded only while the "demo" setting is empty. Prepared hashes left over
    // afterwards are dropped, so later additions hash their passwords afresh.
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
        // `ferma` also stops the web port and closes the archive, so on failure nothing is left
        // listening.
        ferma();
        return false;
    }
    d->potatura.start(60 * 1000);
    // Certificate checks come no more often than every 100 ms.
    d->controlloCertificato.start(std::max(o.controlloCertificatoMs, 100));
    d->registra(QString("comandi su %1:%2, web su %1:%3")
                    .arg(o.indirizzo.toString()).arg(portaComandi()).arg(portaHttps()));
    return true;
}

void Server::arresta(int entroMs)
{
    // Ignored when a stop is already under way or the server is not running.
    if (d->inArresto || !d->serverComandi)
        return;
    d->inArresto = true;
    d->avvisateInArresto = 0;
    d->fineArresto = QDateTime::currentMSecsSinceEpoch() + entroMs;
    d->registra(QString("arresto: nessuna nuova connessione, %1 connessioni finiscono le richieste in corso")
                    .arg(d->sessioni.size()));
    d->serverComandi->chiudi();
    d->fermaWeb();
    // One step runs at once, so sessions already idle close without waiting for the first tick.
    d->passoArresto.start();
    d->proseguiArresto();
}

void Server::Impl::proseguiArresto()
{
    if (!inArresto)
        return;
    const bool tardi = QDateTime::currentMSecsSinceEpoch() >= fineArresto;
    std::vector<quint64> pronte;
    for (const auto &[id, s] : sessioni)
        if (!s->chiusa && s->richieste.empty() && !s->rispostaInRitardo && s->uscita.empty() && !s->uscitaInPausa)
            pronte.push_back(id);
    const QString avviso = QLatin1String(tokenSessioneChiusa) + QStringLiteral("||") + QLatin1String(motivoServerFermato);
    for (quint64 id : pronte) {
        // Looked up again on each pass, because pushing or closing may already have removed a
        // session of the list.
        Sessione *s = sessione(id);
        if (!s || s->chiusa)
            continue;
        // Only logged-in sessions are told; the notice is queued before the orderly close, which
        // sends what was written first.
        if (s->autenticata()) {
            pushA(avviso, {&id, 1});
            ++avvisateInArresto;
        }
        if ((s = sessione(id)) && !s->chiusa)
            chiudiSessione(*s);
    }
    // Keeps waiting while sessions remain, until the deadline.
    if (!sessioni.empty() && !tardi)
        return;
    passoArresto.stop();
    inArresto = false;
    // Counted before `ferma`, which removes every session: `rimaste` are those still open at the
    // deadline.
    const int rimaste = int(sessioni.size());
    const int avvisate = avvisateInArresto;
    q->ferma();
    registra(QString("server fermato: %1 sessioni avvisate, %2 connessioni chiuse senza attendere, archivio chiuso")
                 .arg(avvisate).arg(rimaste));
    emit q->fermato();
}

void Server::ferma()
{
    d->passoArresto.stop();
    // Also ends an orderly stop under way, so its polling stops with the rest.
    d->inArresto = false;
    if (d->serverComandi) {
        d->serverComandi->chiudi();
        // Deleted once control returns to the event loop, not during this call.
        d->serverComandi->deleteLater();
        d->serverComandi = nullptr;
    }
    // `rimuovi` takes the first session out of the map each time, so the loop ends when the map is
    // empty.
    while (!d->sessioni.empty())
        d->rimuovi(d->sessioni.begin()->first);
    d->fermaLettori();
    d->creati.svuota();
    d->potatura.stop();
    d->controlloCertificato.stop();
    d->scadenzaMemoria.stop();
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
    // A record that is not valid JSON, or not an object, becomes an empty object.
    Json record = leggiJson(recordJson).value_or(Json::object());
    if (!record.is_object())
        record = Json::object();
    Json dati = Json::object();
    if (!record.contains("tessera"))
        dati["tessera"] = tessera.toStdString();
    RigaArciere r;
    // "Archi" and "vet" are stored as separate columns; every other key stays in `dati`.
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
    // A prepared hash is taken out, so each is used at most once; without one, the password is
    // hashed here.
    const QString pronto = d->hashPronti.take(tessera + '\n' + password);
    r.hashPassword = pronto.isEmpty() ? hashPassword(password, d->opzioni.iterazioniPbkdf2) : pronto;
    r.ruoli = normalizzaRuoli(ruoli);
    r.stamp = d->nuovoStamp();
    // Two random 64-bit numbers in hex; an archer already stored keeps its token, so adding the
    // card again leaves it unchanged.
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

bool Server::impostaConfigurazione(const QString &hostComandi, const QString &versioneMinima, bool manutenzione,
                                   const QString &messaggioJson)
{
    std::optional<Json> messaggio;
    // A blank or whitespace-only text means no message; anything else must be a JSON object, or
    // nothing changes.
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
    // The web server's copy of the configuration is rebuilt from the new options.
    d->pubblicaConfigurazione();
    return true;
}

} // namespace srv
