// Load on the club command server: N concurrent TLS clients (plain QSslSocket, spread
// over a few threads) log in, then loop get_all and set_vet for a fixed time while new
// logins keep arriving; at the end every client reads its record back, and each last
// acknowledged write must be there. The server is the real saettix-server in its own
// process on 127.0.0.1, with a generated database of accounts hashed at the production
// cost. The same load runs against a plain Qt reference server (same framing, SQLite,
// PBKDF2 with libcrypto on a pool of worker threads; no project code) in the same run, for the ratio.
//
// Beside the load: a burst of N logins at the same instant (max and p99), the hash of
// one login against the reference's and QPasswordDigestor's, another connection served
// while logins hash, the demo's first start, junk logins,
// a crowd of anonymous connections, oversized frames and large replies, with the
// project server's resident memory idle, after the load and a while later.
//
//   bench_carico [--clienti 50,200,500] [--secondi 10] [--login-al-secondo 20]
//                [--fili 4] [--cpu-server LISTA] [--server PERCORSO] [--senza-riferimento]
//                [--raffica 500] [--attesa-memoria 60]   (0: no wait, for a quick run)
//                [--solo-carico]   (only the load rows)
#include "archivio.h"
#include "archivio_contabilita.h"
#include "archivio_magazzino.h"
#include "password.h"

#include <saettix_test_support.h>

#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QPasswordDigestor>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>
#include <nlohmann/json.hpp>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Runs as two programs in one binary. With --riferimento, main only starts Riferimento and runs
// its event loop; otherwise it builds the account database, starts the project server and a second
// copy of itself as the reference, then measures both. Each load round is run by giro, which makes
// one Gruppo per client thread and drives the groups only through blocking queued calls (crea,
// carico, fine, verifica, chiudi) while the main thread polls their atomic counters. Gruppo
// clients walk a state machine through login, get_all, set_vet and a final read-back, recording
// samples in Misure that giro merges into an Esito for stampa. The side measurements use connetti
// and insieme, which run on the main thread's own event loop.
constexpr const char *passwordBench = "carico-pw";
// The churn accounts start at index primoChurn, which is the largest N, so these logins never
// reuse a load client's card.
constexpr int accountChurn = 100;   // accounts beyond the largest N, for the logins during the load
// Row counts written into the accounting and warehouse tables for the large-reply rows; the same
// numbers appear in that row's report.
constexpr int movimentiGrandi = 100000;
constexpr int articoliGrandi = 5000;

// Card numbers are 500000 plus the client index, e.g. index 7 gives "500007"; the staff account
// 499999 sits just below this range.
QString tessera(int i) { return QString::number(500000 + i); }

// Clients come from several loopback addresses, as from distinct machines: the project
// server caps connections per address.
constexpr int indirizziClienti = 8;
// With the default 4 threads this keeps about 16 handshakes and logins in flight against the
// server, because each finished login starts the next client.
constexpr int loginInVolo = 4;   // initial logins in flight per client thread
QHostAddress sorgente(int i) { return QHostAddress(QString("127.0.1.%1").arg(1 + i % indirizziClienti)); }

// The machine's load average over 1, 5 and 15 minutes.
QByteArray caricoMedio()
{
    // Linux only: the first line of /proc/loadavg holds the three averages followed by more
    // fields, which mid(0, 3) drops.
    QFile f("/proc/loadavg");
    if (!f.open(QIODevice::ReadOnly))
        return "?";
    return f.readLine().split(' ').mid(0, 3).join(' ');
}

QByteArray frame(const QByteArray &payload)
{
    // The prefix is the payload size as 4 big-endian bytes, e.g. "exit" becomes 00 00 00 04
    // followed by its four bytes.
    QByteArray f(4, Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), f.data());
    return f + payload;
}

// Cuts whole frames off `buffer`.
template <typename F>
void taglia(QByteArray &buffer, F &&suFrame)
{
    // Walks the buffer by offset and removes all consumed bytes once at the end, so a trailing
    // partial frame or partial header stays in buffer for the next readyRead.
    qsizetype pos = 0;
    while (buffer.size() - pos >= 4) {
        const quint32 n = qFromBigEndian<quint32>(buffer.constData() + pos);
        // The body of this frame has not fully arrived: stop, and keep its header to be read again
        // next time.
        if (buffer.size() - pos - 4 < qsizetype(n))
            break;
        // suFrame gets the body alone, without its 4-byte prefix.
        suFrame(buffer.mid(pos + 4, n));
        pos += 4 + n;
    }
    buffer.remove(0, pos);
}

// Nearest-rank selection with nth_element, which reorders v in place. For 200 samples and p 0.99,
// k = min(199, 198) = 198, the 199th smallest value. No samples gives 0.
double percentile(std::vector<float> &v, double p)
{
    if (v.empty())
        return 0;
    const size_t k = std::min(v.size() - 1, size_t(p * double(v.size())));
    std::nth_element(v.begin(), v.begin() + long(k), v.end());
    return v[k];
}

// ---- the reference server ------------------------------------------------------------

// PBKDF2-HMAC-SHA256 with libcrypto against a stored "pbkdf2-sha256$giri$sale$hash" (base64).
bool passwordGiusta(const QByteArray &pw, const QString &memorizzato)
{
    // Anything not split into exactly four '$'-separated parts is refused. The first part, the
    // scheme name, is not inspected.
    const QStringList m = memorizzato.split('$');
    if (m.size() != 4)
        return false;
    const QByteArray sale = QByteArray::fromBase64(m[2].toLatin1());
    const QByteArray atteso = QByteArray::fromBase64(m[3].toLatin1());
    // The stored hash must be exactly 32 bytes, the SHA-256 output size; the iteration count comes
    // from the second part through toInt.
    unsigned char h[32];
    if (atteso.size() != sizeof h
        || PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()), reinterpret_cast<const unsigned char *>(sale.constData()),
                             int(sale.size()), m[1].toInt(), EVP_sha256(), sizeof h, h) != 1)
        return false;
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    return CRYPTO_memcmp(h, atteso.constData(), sizeof h) == 0;
}

// Plain Qt: QSslServer, length-prefixed frames, SQLite, PBKDF2-SHA256 (libcrypto) on the global pool.
class Riferimento : public QObject {
public:
    // Opens the SQLite file under the connection name "riferimento", loads the certificate and RSA
    // key, and listens on localhost at porta. Any failure returns false, and main then exits with
    // 1.
    bool avvia(const QString &db, quint16 porta, const QString &cert, const QString &chiave)
    {
        m_db = QSqlDatabase::addDatabase("QSQLITE", "riferimento");
        m_db.setDatabaseName(db);
        if (!m_db.open())
            return false;
        QSqlQuery(m_db).exec("PRAGMA journal_mode=WAL");
        QSqlQuery(m_db).exec("PRAGMA synchronous=NORMAL");
        QFile fc(cert), fk(chiave);
        if (!fc.open(QIODevice::ReadOnly) || !fk.open(QIODevice::ReadOnly))
            return false;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificateChain(QSslCertificate::fromData(fc.readAll()));
        conf.setPrivateKey(QSslKey(fk.readAll(), QSsl::Rsa));
        // Clients are not asked for certificates.
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(conf);
        // Each time the signal fires, every pending connection is taken and handed to accogli.
        connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
            while (auto *s = qobject_cast<QSslSocket *>(m_server.nextPendingConnection()))
                accogli(s);
        });
        // Every error calls resumeAccepting, so a listener that paused starts taking connections
        // again.
        connect(&m_server, &QSslServer::errorOccurred, this, [this] { m_server.resumeAccepting(); });
        // Qt pauses accepting at 30 handshakes in progress by default: 500 clients
        // starting together need more, and a listen queue to match.
        m_server.setMaxPendingConnections(1000);
        m_server.setListenBacklogSize(1024);
        return m_server.listen(QHostAddress::LocalHost, porta);
    }

private:
    // Per-connection state shared by the lambdas through shared_ptr: unread bytes, the logged-in
    // card (empty until a login succeeds), whether a login hash is running, and the frames waiting
    // behind it.
    struct Conn {
        QByteArray buffer, tessera;
        bool inAttesa = false;
        std::vector<QByteArray> coda;
    };
    QSslServer m_server;
    QSqlDatabase m_db;

    // Each readyRead appends the bytes, moves whole frames into the queue and runs avanti. The
    // Conn is freed with the last lambda that holds it, the hash watcher's included.
    void accogli(QSslSocket *s)
    {
        auto c = std::make_shared<Conn>();
        connect(s, &QSslSocket::readyRead, this, [this, s, c] {
            c->buffer += s->readAll();
            taglia(c->buffer, [&](QByteArray f) { c->coda.push_back(std::move(f)); });
            avanti(s, c);
        });
        connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
    }

    // Serves queued frames in order until the queue is empty or a login starts hashing. While
    // inAttesa is true the later frames stay queued, so a get_all sent right after a login is
    // answered only after the login's reply.
    void avanti(QSslSocket *s, const std::shared_ptr<Conn> &c)
    {
        while (!c->inAttesa && !c->coda.empty()) {
            const QByteArray f = std::move(c->coda.front());
            c->coda.erase(c->coda.begin());
            // For "login_v2||500000||carico-pw" the parts are login_v2, "", 500000, "", carico-pw:
            // p[2] is the card and p[4] the password.
            const QList<QByteArray> p = f.split('|');   // "a||b" -> a, "", b
            if (p[0] == "login_v2" && p.size() >= 5) {
                c->inAttesa = true;
                QSqlQuery q(m_db);
                q.prepare("SELECT password FROM arcieri WHERE tessera = ?");
                q.addBindValue(QString::fromUtf8(p[2]));
                // The lookup runs on this thread, before the hash. An unknown card leaves
                // memorizzato empty, which passwordGiusta refuses, so the "no" still comes through
                // the asynchronous path.
                const QString memorizzato = q.exec() && q.next() ? q.value(0).toString() : QString();
                const QByteArray t = p[2], pw = p[4];
                // The watcher is parented to the server object and deletes itself in its finished
                // handler.
                auto *w = new QFutureWatcher<bool>(this);
                // The socket is captured as a QPointer so that a client gone during the hash is
                // noticed instead of written to.
                connect(w, &QFutureWatcherBase::finished, this, [this, s = QPointer<QSslSocket>(s), c, w, t] {
                    w->deleteLater();
                    if (!s)
                        return;   // the client left during the hash
                    if (w->result())
                        c->tessera = t;
                    // Clearing inAttesa before avanti resumes the frames that arrived during the
                    // hash.
                    c->inAttesa = false;
                    s->write(frame(w->result() ? "Atleta" : "no"));
                    avanti(s, c);
                });
                // The hash runs on QtConcurrent's global thread pool, so several connections hash
                // at once while this thread keeps serving other frames.
                w->setFuture(QtConcurrent::run([memorizzato, pw] { return passwordGiusta(pw, memorizzato); }));
                return;
            }
            // Commands other than login need a successful login first; without one they fall
            // through to "no".
            if (f == "get_all" && !c->tessera.isEmpty()) {
                QSqlQuery q(m_db);
                q.prepare("SELECT dati, archi, vet FROM arcieri WHERE tessera = ?");
                q.addBindValue(QString::fromUtf8(c->tessera));
                if (q.exec() && q.next()) {
                    // Splices the stored JSON object. chop(1) drops its closing brace, then Archi
                    // and vet are appended, e.g. {"tessera":"500000",...} becomes
                    // {...,"Archi":[],"vet":[[],[],[],""]}.
                    QByteArray r = q.value(0).toByteArray();
                    r.chop(1);
                    r += ",\"Archi\":" + q.value(1).toByteArray() + ",\"vet\":" + q.value(2).toByteArray() + '}';
                    s->write(frame(r));
                } else {
                    s->write(frame("no"));
                }
            } else if (f.startsWith("set_vet||") && !c->tessera.isEmpty()) {
                // mid(9) skips the 9 bytes of "set_vet||".
                const QByteArray vet = f.mid(9);
                // The UPDATE is prepared either way. When ok is false the short-circuit skips exec
                // and the reply is "no".
                const bool ok = nlohmann::json::accept(vet.begin(), vet.end());
                QSqlQuery q(m_db);
                q.prepare("UPDATE arcieri SET vet = ?, stamp = ? WHERE tessera = ?");
                q.addBindValue(vet);
                // A successful write is answered with this UTC timestamp in milliseconds; Gruppo
                // takes any reply other than "no" as an acknowledgment.
                const QString stamp = QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd HH:mm:ss.zzz");
                q.addBindValue(stamp);
                q.addBindValue(QString::fromUtf8(c->tessera));
                s->write(frame(ok && q.exec() ? stamp.toUtf8() : QByteArray("no")));
            } else if (f == "exit") {
                // Replies "ok" before closing; the return drops any frames still queued.
                s->write(frame("ok"));
                s->disconnectFromHost();
                return;
            } else {
                s->write(frame("no"));
            }
        }
    }
};

// ---- the load ----------------------------------------------------------------------

enum class Fase { Login, Carico, Fine, Verifica };

// Samples are in milliseconds. lettureDiverse counts get_all replies whose vet differs from the
// last acknowledged write, persi the same at the final check, and verificati the clients read
// back. Only the owning Gruppo's thread writes these fields.
struct Misure {
    std::vector<float> comandiMs, loginMs, loginDuranteMs;
    qint64 comandi = 0, errori = 0, lettureDiverse = 0, persi = 0, verificati = 0;
};

// A group of clients owned by one thread.
class Gruppo : public QObject {
public:
    // host and porta are set before the object moves to its thread.
    QString host;
    quint16 porta = 0;
    // The main thread reads these through giro while the group's thread updates them. pronti
    // counts clients whose login has ended, fermi those stopped after the load, and verificati
    // those done with the final check.
    std::atomic<int> pronti{0}, fermi{0}, verificati{0};
    Misure m;

    // Creates one socket per index, parented to this object so it lives on this thread, and wires
    // its handlers. Only loginInVolo clients are started here; each login that ends, or fails,
    // starts the next through avviaProssimo.
    void crea(const std::vector<int> &indici)
    {
        for (int i : indici) {
            auto c = std::make_unique<Cliente>();
            c->indice = i;
            c->tessera = tessera(i).toUtf8();
            c->sock = new QSslSocket(this);
            c->sock->setSslConfiguration(srv::prova::configurazioneClient());
            // Each Cliente is on the heap, so p stays valid while clienti grows.
            Cliente *p = c.get();
            connect(c->sock, &QSslSocket::encrypted, this, [this, p] {
                p->stato = Stato::Login;
                invia(*p, "login_v2||" + p->tessera + "||" + passwordBench);
            });
            connect(c->sock, &QSslSocket::readyRead, this, [this, p] {
                p->buffer += p->sock->readAll();
                taglia(p->buffer, [&](const QByteArray &f) { risposta(*p, f); });
            });
            // A failure counts as an error and settles the client's counters so that giro's waits
            // still end. Failing during connect or login counts in pronti and frees a slot for the
            // next client, and also counts in fermi. Failing in the final check counts in
            // verificati. Failing in GetAll or SetVet counts in fermi.
            connect(c->sock, &QSslSocket::errorOccurred, this, [this, p] {
                if (p->stato != Stato::Chiuso) {
                    ++m.errori;
                    std::fprintf(stderr, "cliente %d: %s\n", p->indice, qPrintable(p->sock->errorString()));
                    if (p->stato == Stato::Connessione || p->stato == Stato::Login) {
                        ++pronti;
                        avviaProssimo();
                    }
                    if (p->stato == Stato::Verifica)
                        ++verificati;
                    else if (p->stato != Stato::Fermo && p->stato != Stato::Pronto)
                        ++fermi;
                    // Once Chiuso, later errors on the same socket are not counted again.
                    p->stato = Stato::Chiuso;
                }
            });
            clienti.push_back(std::move(c));
        }
        // Initial logins a few at a time per thread, as clients arrive over a while:
        // all at once they would only measure the queue of hashes.
        for (int k = 0; k < loginInVolo; ++k)
            avviaProssimo();
    }
    // Starts the load cycle for every client already logged in. Clients still logging in join it
    // from risposta when their reply arrives, since fase is now Carico.
    void carico()
    {
        fase = Fase::Carico;
        for (auto &c : clienti)
            if (c->stato == Stato::Pronto)
                getAll(*c);
    }
    // Only switches the phase. Each client finishes its command in flight and then stops in
    // risposta, where it counts in fermi.
    void fine() { fase = Fase::Fine; }
    // Sends one last get_all for each client stopped after the load. Every other client counts as
    // verified at once, so the total reaches the group's size.
    void verifica()
    {
        fase = Fase::Verifica;
        for (auto &c : clienti) {
            if (c->stato == Stato::Fermo) {
                c->stato = Stato::Verifica;
                invia(*c, "get_all");
            } else {
                ++verificati;
            }
        }
    }
    // Sets every client to Chiuso before abort so the error handler skips the teardown, then drops
    // the records. The sockets stay children of this object until it is deleted.
    void chiudi()
    {
        for (auto &c : clienti) {
            c->stato = Stato::Chiuso;
            c->sock->abort();
        }
        clienti.clear();
    }
    // Logins of fresh connections while the load goes on, one every `intervalloMs`.
    void avviaLoginDurante(int primo, int quanti, int intervalloMs)
    {
        // The timer deletes itself on the first tick after the phase leaves Carico.
        auto *timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        // k counts the connections this timer has started, and the card cycles through quanti
        // accounts from primo: primo 500 and quanti 25 give indices 500 to 524, then 500 again.
        connect(timer, &QTimer::timeout, this, [this, primo, quanti, timer, k = 0]() mutable {
            if (fase != Fase::Carico) {
                timer->deleteLater();
                return;
            }
            auto *s = new QSslSocket(this);
            s->setSslConfiguration(srv::prova::configurazioneClient());
            // Timing starts at encrypted, so loginDuranteMs covers the login alone and not the TLS
            // handshake.
            auto t = std::make_shared<QElapsedTimer>();
            auto buf = std::make_shared<QByteArray>();
            const QByteArray tes = tessera(primo + (k++ % quanti)).toUtf8();
            connect(s, &QSslSocket::encrypted, this, [s, t, tes] {
                t->start();
                s->write(frame("login_v2||" + tes + "||" + passwordBench));
            });
            connect(s, &QSslSocket::readyRead, this, [this, s, t, buf] {
                *buf += s->readAll();
                taglia(*buf, [&](const QByteArray &f) {
                    // A successful login is timed and followed by exit. The server's "ok" to the
                    // exit is ignored, and any other reply, a refused login included, counts in
                    // errori.
                    if (f == "Atleta") {
                        m.loginDuranteMs.push_back(float(t->nsecsElapsed() / 1e6));
                        s->write(frame("exit"));
                    } else if (f != "ok") {
                        ++m.errori;
                    }
                });
            });
            // Each of these sockets deletes itself on disconnect or error; their errors are not
            // counted.
            connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QSslSocket::errorOccurred, s, [s] { s->deleteLater(); });
            // k has already been incremented, so the source address follows the count of started
            // connections.
            s->bind(sorgente(k));
            s->connectToHostEncrypted(host, porta);
        });
        timer->start(intervalloMs);
    }

private:
    // Connessione until TLS is up, Login while the login is in flight, Pronto after it, GetAll and
    // SetVet during the load cycle, Fermo after the load, Verifica during the final read, and
    // Chiuso after an error or the teardown.
    enum class Stato { Connessione, Login, Pronto, GetAll, SetVet, Fermo, Verifica, Chiuso };
    struct Cliente {
        int indice = 0;
        QByteArray tessera;
        QSslSocket *sock = nullptr;
        QByteArray buffer;
        Stato stato = Stato::Connessione;
        // Each invia restarts t, so its elapsed time at the reply is that command's round trip.
        QElapsedTimer t;
        // contatore numbers each write, so every description is unique per client, e.g. client 3's
        // fifth write is "c3-5".
        int contatore = 0;
        QByteArray inviato, confermato;   // the written description of the write in flight / last acknowledged
    };
    std::vector<std::unique_ptr<Cliente>> clienti;
    // Index of the next client to connect; clients start in vector order.
    size_t avviati = 0;
    Fase fase = Fase::Login;

    // Once every client has started, the calls made by the last logins as they finish return at
    // once.
    void avviaProssimo()
    {
        if (avviati >= clienti.size())
            return;
        Cliente &c = *clienti[avviati++];
        c.sock->bind(sorgente(c.indice));
        c.sock->connectToHostEncrypted(host, porta);
    }

    void invia(Cliente &c, const QByteArray &payload)
    {
        c.t.start();
        c.sock->write(frame(payload));
    }
    void getAll(Cliente &c)
    {
        c.stato = Stato::GetAll;
        invia(c, "get_all");
    }
    // Reads the description in the first entry of vet's second element, where set_vet writes it.
    // Parsing without exceptions turns bad JSON, such as "no", into a discarded value. Any other
    // shape gives an empty array; the seeded vet [[],[],[],""] reads as empty.
    QByteArray vetLetto(const QByteArray &record)
    {
        const auto j = nlohmann::json::parse(record.begin(), record.end(), nullptr, false);
        const nlohmann::json::json_pointer scritto("/vet/1/0/descrizione");
        if (!j.is_object() || !j.contains(scritto) || !j[scritto].is_string())
            return {};
        return QByteArray::fromStdString(j[scritto].get<std::string>());
    }
    // Dispatches a reply by the client's state. Cases that break fall through to the end, where
    // the client becomes Fermo and counts in fermi; cases that return either carry on with the
    // cycle or have already settled their counters.
    void risposta(Cliente &c, const QByteArray &f)
    {
        // Measured first, so the sample is the round trip of the command this reply answers.
        const float ms = float(c.t.nsecsElapsed() / 1e6);
        switch (c.stato) {
        case Stato::Login:
            // A refused login still marks the client ready and counts in pronti, so giro's wait
            // for the logins still ends.
            if (f == "no" || f.startsWith("Troppi"))
                ++m.errori;
            m.loginMs.push_back(ms);
            c.stato = Stato::Pronto;
            ++pronti;
            avviaProssimo();
            // A login that ends after the load has begun joins the cycle at once.
            if (fase == Fase::Carico)
                getAll(c);
            return;
        case Stato::GetAll:
            // Only replies during the load count toward throughput and latency. A reply that
            // arrives after fine is still checked but not timed.
            if (fase == Fase::Carico) {
                m.comandiMs.push_back(ms);
                ++m.comandi;
            }
            if (f == "no")
                ++m.errori;
            else if (!c.confermato.isEmpty() && vetLetto(f) != c.confermato)
                ++m.lettureDiverse;
            // After fine the client stops here instead of writing again.
            if (fase != Fase::Carico)
                break;
            c.stato = Stato::SetVet;
            // The description is "c" plus the index, "-" and the counter. It stays in inviato
            // until the server acknowledges it.
            c.inviato = "c" + QByteArray::number(c.indice) + "-" + QByteArray::number(++c.contatore);
            // The body puts it at vet[1][0].descrizione, the same path that vetLetto reads back.
            invia(c, R"(set_vet||[[],[{"descrizione":")" + c.inviato + R"("}],[],""])");
            return;
        case Stato::SetVet:
            if (fase == Fase::Carico) {
                m.comandiMs.push_back(ms);
                ++m.comandi;
            }
            if (f == "no")
                ++m.errori;
            else
                c.confermato = c.inviato;
            if (fase == Fase::Carico) {
                getAll(c);
                return;
            }
            break;
        case Stato::Verifica:
            // A client with no acknowledged write compares against empty, which matches the seeded
            // vet.
            if (vetLetto(f) != c.confermato)
                ++m.persi;
            ++m.verificati;
            c.stato = Stato::Fermo;
            // This return skips the end, so a verified client is not counted in fermi a second
            // time.
            ++verificati;
            return;
        default:
            return;
        }
        c.stato = Stato::Fermo;
        ++fermi;
    }
};

// Polls the predicate every 5 ms on the calling thread without running its event loop. Returns
// true if the predicate held within ms and false on timeout.
bool attendi(const std::function<bool()> &fatto, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!fatto()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(5);
    }
    return true;
}

// One round's merged measurements. secondi is the measured length of the load and is the divisor
// for throughput.
struct Esito {
    int clienti = 0;
    double secondi = 0;
    Misure m;
    // CPU seconds of the server during the load: its main thread, the whole process.
    double cpuPrincipale = 0, cpuProcesso = 0;
};

// CPU seconds (user + system) of process `pid`: its main thread alone, or all its threads.
double cpu(qint64 pid, bool soloPrincipale)
{
    // Linux only. For the main thread the task id equals the pid.
    QFile f(soloPrincipale ? QString("/proc/%1/task/%1/stat").arg(pid) : QString("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray t = f.readAll();
    // After the name in parentheses: state is field 3, utime and stime fields 14 and 15.
    const QList<QByteArray> campi = t.mid(t.lastIndexOf(')') + 2).split(' ');
    // Clock ticks divided by the tick rate give seconds.
    return campi.size() > 12 ? (campi[11].toDouble() + campi[12].toDouble()) / double(sysconf(_SC_CLK_TCK)) : 0;
}

// One round against the server on porta: n clients over fili threads, initial logins, a load of
// secondi seconds with churn logins, then stop, read-back, merge. pid is used only to read CPU
// time, and primoChurn is the first account index for the churn logins.
Esito giro(const QString &host, quint16 porta, qint64 pid, int n, int secondi, int fili, int loginAlSecondo,
           int primoChurn)
{
    std::vector<std::unique_ptr<QThread>> thread;
    std::vector<Gruppo *> gruppi;
    for (int f = 0; f < fili; ++f) {
        // Each Gruppo is moved to its own started thread, so its sockets and timers are created
        // and served there.
        auto t = std::make_unique<QThread>();
        t->start();
        auto *g = new Gruppo;
        g->host = host;
        g->porta = porta;
        g->moveToThread(t.get());
        gruppi.push_back(g);
        thread.push_back(std::move(t));
    }
    // Runs fn on each group's thread in turn and waits for it, so the main thread never touches a
    // group's non-atomic state while that thread might.
    auto suTutti = [&](const std::function<void(Gruppo &)> &fn) {
        for (Gruppo *g : gruppi)
            QMetaObject::invokeMethod(g, [g, fn] { fn(*g); }, Qt::BlockingQueuedConnection);
    };
    // Sums one atomic member over all groups, given as a pointer to member such as
    // &Gruppo::pronti.
    auto somma = [&](auto membro) {
        int s = 0;
        for (Gruppo *g : gruppi)
            s += (g->*membro).load();
        return s;
    };
    QElapsedTimer tLogin;
    tLogin.start();
    for (int f = 0; f < fili; ++f) {
        std::vector<int> indici;
        // Clients are dealt round-robin: with n 10 and fili 4, thread 0 gets 0, 4, 8, thread 1
        // gets 1, 5, 9, thread 2 gets 2, 6 and thread 3 gets 3, 7.
        for (int i = f; i < n; i += fili)
            indici.push_back(i);
        QMetaObject::invokeMethod(gruppi[size_t(f)], [g = gruppi[size_t(f)], indici] { g->crea(indici); },
                                  Qt::BlockingQueuedConnection);
    }
    // Waits up to 10 minutes for every login to end, in success or failure. On timeout the load
    // starts anyway with the clients that are ready.
    if (!attendi([&] { return somma(&Gruppo::pronti) >= n; }, 600000))
        std::fprintf(stderr, "login non completati: %d su %d\n", somma(&Gruppo::pronti), n);
    const double loginTotaleS = tLogin.elapsed() / 1000.0;

    QElapsedTimer tCarico;
    tCarico.start();
    // CPU time is read around the load alone, so the hashing of the initial logins is left out of
    // the cost per command.
    const double cpuPrincipale = cpu(pid, true), cpuProcesso = cpu(pid, false);
    suTutti([](Gruppo &g) { g.carico(); });
    if (loginAlSecondo > 0) {
        // The churn rate is split across threads: 20 per second over 4 threads gives 5 per group,
        // one every 200 ms. A rate below the thread count is raised to one per second per group.
        const int perGruppo = std::max(1, loginAlSecondo / fili);
        for (int f = 0; f < fili; ++f)
            QMetaObject::invokeMethod(gruppi[size_t(f)], [g = gruppi[size_t(f)], primoChurn, f, fili, perGruppo] {
                // Each group gets its own slice of the churn accounts, 25 of the 100 with 4
                // threads, starting at primoChurn + f * 25.
                g->avviaLoginDurante(primoChurn + f * (accountChurn / fili), accountChurn / fili, 1000 / perGruppo);
            });
    }
    // The main thread sleeps through the load; all traffic runs on the groups' threads.
    QThread::sleep(unsigned(secondi));
    suTutti([](Gruppo &g) { g.fine(); });
    // Taken after every group has handled fine, so the duration includes the time to reach them.
    const double durata = tCarico.nsecsElapsed() / 1e9;
    const double cpuPrincipaleDopo = cpu(pid, true), cpuProcessoDopo = cpu(pid, false);
    // Up to 60 s for the commands in flight to finish; the read-back starts regardless.
    attendi([&] { return somma(&Gruppo::fermi) >= n; }, 60000);
    suTutti([](Gruppo &g) { g.verifica(); });
    attendi([&] { return somma(&Gruppo::verificati) >= n; }, 60000);
    QThread::msleep(200);   // the last logins during the load
    Esito e;
    e.clienti = n;
    e.secondi = durata;
    e.cpuPrincipale = cpuPrincipaleDopo - cpuPrincipale;
    e.cpuProcesso = cpuProcessoDopo - cpuProcesso;
    // The merge runs on each group's own thread, so each Misure is read by the thread that wrote
    // it. chiudi runs first, so no reply can arrive during the merge.
    suTutti([&](Gruppo &g) {
        g.chiudi();
        auto unisci = [](std::vector<float> &a, const std::vector<float> &b) { a.insert(a.end(), b.begin(), b.end()); };
        unisci(e.m.comandiMs, g.m.comandiMs);
        unisci(e.m.loginMs, g.m.loginMs);
        unisci(e.m.loginDuranteMs, g.m.loginDuranteMs);
        e.m.comandi += g.m.comandi;
        e.m.errori += g.m.errori;
        e.m.lettureDiverse += g.m.lettureDiverse;
        e.m.persi += g.m.persi;
        e.m.verificati += g.m.verificati;
    });
    for (size_t f = 0; f < gruppi.size(); ++f) {
        // Each group is deleted on its own thread, taking its sockets with it, before that thread
        // is stopped and joined.
        QMetaObject::invokeMethod(gruppi[f], [g = gruppi[f]] { delete g; }, Qt::BlockingQueuedConnection);
        thread[f]->quit();
        thread[f]->wait();
    }
    std::printf("  %3d clienti: login iniziali in %.1f s\n", n, loginTotaleS);
    return e;
}

// Prints one row. e is non-const because percentile reorders the sample vectors. CPU per command
// is CPU seconds times 1e6 over at least one command: 0.5 s over 100000 commands prints 5 µs.
void stampa(const char *chi, Esito &e)
{
    std::printf("  %-10s %3d clienti  %8.0f comandi/s  p50 %6.2f ms  p99 %7.2f ms  errori %lld  "
                "login p50 %6.1f ms p99 %6.1f ms  login durante il carico %zu: p50 %6.1f ms p99 %6.1f ms  "
                "letture diverse %lld  scritture perse %lld su %lld  "
                "CPU per comando: thread principale %.0f µs, processo %.0f µs\n",
                chi, e.clienti, double(e.m.comandi) / e.secondi, percentile(e.m.comandiMs, 0.5),
                percentile(e.m.comandiMs, 0.99), (long long)e.m.errori, percentile(e.m.loginMs, 0.5),
                percentile(e.m.loginMs, 0.99), e.m.loginDuranteMs.size(), percentile(e.m.loginDuranteMs, 0.5),
                percentile(e.m.loginDuranteMs, 0.99), (long long)e.m.lettureDiverse, (long long)e.m.persi,
                (long long)e.m.verificati, 1e6 * e.cpuPrincipale / double(std::max<qint64>(1, e.m.comandi)),
                1e6 * e.cpuProcesso / double(std::max<qint64>(1, e.m.comandi)));
    std::fflush(stdout);
}

// Resident memory of a process, MiB.
double memoria(qint64 pid)
{
    // The second field of statm is resident pages, counted here as 4096 bytes each: 25600 pages
    // print 100 MiB.
    QFile f(QString("/proc/%1/statm").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> campi = f.readAll().split(' ');
    return campi.size() > 1 ? campi[1].toDouble() * 4096 / 1048576 : 0;
}

// Waits on the event loop of this thread.
bool attendiEventi(const std::function<bool()> &fatto, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!fatto()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Connects `n` clients from `indirizzi` source addresses; those encrypted within `ms`.
std::vector<std::unique_ptr<QSslSocket>> connetti(quint16 porta, int n, int indirizzi, int ms = 60000, int rete = 2)
{
    std::vector<std::unique_ptr<QSslSocket>> s;
    for (int i = 0; i < n; ++i) {
        auto c = std::make_unique<QSslSocket>();
        c->setSslConfiguration(srv::prova::configurazioneClient());
        c->bind(QHostAddress(QString("127.0.%1.%2").arg(rete).arg(1 + i % indirizzi)));
        c->connectToHostEncrypted("127.0.0.1", porta);
        s.push_back(std::move(c));
    }
    attendiEventi([&] {
        return std::all_of(s.begin(), s.end(), [](const auto &c) {
            return c->isEncrypted() || c->state() == QAbstractSocket::UnconnectedState;
        });
    }, ms);
    std::erase_if(s, [](const auto &c) { return !c->isEncrypted(); });
    return s;
}

// Sends one frame on every socket at once; the time of each first reply, ms (-1: none).
std::vector<float> insieme(std::vector<std::unique_ptr<QSslSocket>> &s, const std::function<QByteArray(int)> &testo,
                           int ms = 60000)
{
    std::vector<float> tempi(s.size(), -1);
    std::vector<QByteArray> buffer(s.size());
    QElapsedTimer t;
    std::vector<QMetaObject::Connection> c;
    for (size_t i = 0; i < s.size(); ++i)
        c.push_back(QObject::connect(s[i].get(), &QIODevice::readyRead, [&, i] {
            buffer[i] += s[i]->readAll();
            // The time is taken the first time the buffer holds the 4-byte length plus that many
            // bytes.
            if (tempi[i] < 0 && buffer[i].size() >= 4
                && buffer[i].size() >= 4 + qsizetype(qFromBigEndian<quint32>(buffer[i].constData())))
                tempi[i] = float(t.nsecsElapsed() / 1e6);
        }));
    // The clock starts before the first write, so the times of later sockets include the writing
    // of the earlier frames.
    t.start();
    for (size_t i = 0; i < s.size(); ++i)
        s[i]->write(frame(testo(int(i))));
    attendiEventi([&] { return std::none_of(tempi.begin(), tempi.end(), [](float v) { return v < 0; }); }, ms);
    for (auto &x : c)
        QObject::disconnect(x);
    return tempi;
}

// Asks the system for a free port on localhost; the listener closes on return, leaving the port
// for a server to bind.
quint16 portaLibera()
{
    QTcpServer t;
    t.listen(QHostAddress::LocalHost, 0);
    return t.serverPort();
}

// Retries a full TLS handshake, each with up to 1 s, until one succeeds or 30 s pass, so true
// means the server already speaks TLS on porta.
bool prontoSu(quint16 porta)
{
    return attendi([&] {
        QSslSocket s;
        s.setSslConfiguration(srv::prova::configurazioneClient());
        s.connectToHostEncrypted("127.0.0.1", porta);
        return s.waitForEncrypted(1000);
    }, 30000);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    const QCommandLineOption clienti("clienti", "Clienti per giro.", "LISTA", "50,200,500");
    const QCommandLineOption secondi("secondi", "Durata del carico per giro.", "S", "10");
    const QCommandLineOption loginAlSecondo("login-al-secondo", "Nuovi login durante il carico.", "N", "20");
    const QCommandLineOption fili("fili", "Thread dei clienti.", "N", "4");
    const QCommandLineOption cpu("cpu-server", "CPU dei server (taskset -c).", "LISTA");
    const QCommandLineOption server("server", "Programma saettix-server.", "PERCORSO", SAETTIX_SERVER_BIN);
    const QCommandLineOption senzaRif("senza-riferimento", "Solo il server del progetto.");
    const QCommandLineOption soloCarico("solo-carico", "Solo i giri di carico (niente hash, demo, raffica, client ostili).");
    const QCommandLineOption raffica("raffica", "Login tutti nello stesso istante.", "N", "500");
    const QCommandLineOption attesaMemoria("attesa-memoria", "Secondi prima dell'ultima misura della memoria (0: subito).",
                                           "S", "60");
    // These two options are how main launches a copy of itself as the reference server.
    const QCommandLineOption rifPorta("riferimento", "(interno) server di riferimento su PORTA.", "PORTA");
    const QCommandLineOption rifDb("db", "(interno) database del riferimento.", "FILE");
    p.addOptions({clienti, secondi, loginAlSecondo, fili, cpu, server, senzaRif, soloCarico, raffica, attesaMemoria, rifPorta, rifDb});
    p.process(app);

    const QString cert = srv::prova::cartellaCertificati() + "/server.pem";
    const QString chiave = srv::prova::cartellaCertificati() + "/server.key";
    // In reference mode the process only serves; none of the measurements below run.
    if (p.isSet(rifPorta)) {
        Riferimento r;
        if (!r.avvia(p.value(rifDb), quint16(p.value(rifPorta).toUInt()), cert, chiave))
            return 1;
        return app.exec();
    }

    QList<int> ns;
    for (const QString &s : p.value(clienti).split(','))
        ns.append(s.toInt());
    // The largest round sizes the database: accounts 0 to massimo-1 serve the load clients, and
    // the next 100 serve the churn logins.
    const int massimo = *std::max_element(ns.begin(), ns.end());
    const int primoChurn = massimo;

    // Accounts: one hash at the production cost, shared (each login still pays for it).
    QTemporaryDir dir;
    {
        QElapsedTimer t;
        t.start();
        srv::Archivio a;
        QString errore;
        if (!a.apri(dir.filePath("saettix.sqlite"), &errore)) {
            std::fprintf(stderr, "%s\n", qPrintable(errore));
            return 1;
        }
        const QString hash = srv::hashPassword(passwordBench, srv::iterazioniMinimePbkdf2);
        for (int i = 0; i < massimo + accountChurn; ++i) {
            srv::RigaArciere r;
            r.tessera = tessera(i);
            r.hashPassword = hash;
            // dati is a JSON object ending in '}', which the reference's get_all relies on when it
            // splices fields.
            r.dati = R"({"tessera":")" + r.tessera.toUtf8() + R"(","nome":"Carico","cognome":")" +
                     QByteArray::number(i) + R"("})";
            r.archi = "[]";
            // vet starts with an empty second element, so vetLetto reads an empty description
            // until a write is acknowledged.
            r.vet = R"([[],[],[],""])";
            r.stamp = "2026-01-01 00:00:00.000";
            a.salvaArciere(r);
        }
        // A manager of both, a year of 100,000 movements and a 5,000-item warehouse.
        srv::RigaArciere staff;
        staff.tessera = "499999";
        staff.hashPassword = hash;
        staff.ruoli = "Gm_C_";
        staff.dati = R"({"tessera":"499999","nome":"Staff"})";
        staff.stamp = "2026-01-01 00:00:00.000";
        a.salvaArciere(staff);
        QSqlDatabase db = a.sql();
        // Their tables are the areas' own, made when a server opens the file: made here
        // first, or the rows go nowhere and the large replies carry nothing.
        if (!srv::creaSchemaContabilita(db, &errore) || !srv::creaSchemaMagazzino(db, &errore)) {
            std::fprintf(stderr, "%s\n", qPrintable(errore));
            return 1;
        }
        // One transaction around all the inserts; without it SQLite would commit each row on its
        // own.
        db.transaction();
        QSqlQuery q(db);
        q.exec("INSERT INTO anni_contabili (nome_anno) VALUES ('Anno grande')");
        q.prepare("INSERT INTO movimenti_contabili (id_anno, data_movimento, tipo_movimento, metodo_pagamento, importo,"
                  " nome_categoria, descrizione, tessera_arciere) VALUES (1, ?, 'Entrata', 'Cassa', ?, 'Quote', ?, ?)");
        for (int i = 0; i < movimentiGrandi; ++i) {
            // Dates cycle months 01 to 12 and days 01 to 28: i 13 gives 2026-02-14.
            q.addBindValue(QString("2026-%1-%2").arg(1 + i % 12, 2, 10, QChar('0')).arg(1 + i % 28, 2, 10, QChar('0')));
            q.addBindValue(1000 + i);
            q.addBindValue("Quota associativa e tesseramento, movimento " + QString::number(i));
            // Movements are spread over the load accounts, index i modulo massimo.
            q.addBindValue(tessera(i % massimo));
            q.exec();
        }
        q.prepare("INSERT INTO articoli_magazzino (codice_univoco, nome_articolo, descrizione, categoria) VALUES (?, ?, ?, ?)");
        for (int i = 0; i < articoliGrandi; ++i) {
            q.addBindValue("ART-" + QString::number(i));
            q.addBindValue("Arco da allenamento " + QString::number(i));
            q.addBindValue("Arco ricurvo in legno, 68 pollici, libbraggio 24");
            q.addBindValue("Archi");
            q.exec();
        }
        db.commit();
        db = QSqlDatabase();
        a.chiudi();
        std::printf("%d account (PBKDF2 %d giri), %d movimenti e %d articoli creati in %.1f s\n", massimo + accountChurn,
                    srv::iterazioniMinimePbkdf2, movimentiGrandi, articoliGrandi, t.elapsed() / 1000.0);
    }
    // The reference gets a byte copy of the finished file, so both servers start from the same
    // rows.
    QFile::copy(dir.filePath("saettix.sqlite"), dir.filePath("riferimento.sqlite"));

    // A default Processo has a null proc; every later use checks proc before it touches a server.
    struct Processo {
        QString nome;
        std::unique_ptr<QProcess> proc;
        quint16 porta;
    };
    // Starts the program directly or, with --cpu-server, as "taskset -c LIST program args" to pin
    // it. stderr goes to /tmp/bench_<name>.err only when BENCH_ERR is set. If the start fails, or
    // TLS does not answer within prontoSu's wait, it returns an empty Processo.
    auto avvia = [&](const QString &nome, const QString &programma, QStringList args, quint16 porta) {
        auto proc = std::make_unique<QProcess>();
        proc->setProcessChannelMode(QProcess::ForwardedOutputChannel);
        proc->setStandardErrorFile(qEnvironmentVariableIsSet("BENCH_ERR") ? "/tmp/bench_" + nome + ".err" : QProcess::nullDevice());
        if (p.isSet(cpu)) {
            args.prepend(programma);
            args.prepend(p.value(cpu));
            args.prepend("-c");
            proc->start("taskset", args);
        } else {
            proc->start(programma, args);
        }
        if (!proc->waitForStarted() || !prontoSu(porta)) {
            std::fprintf(stderr, "%s non avviato\n", qPrintable(nome));
            return Processo{};
        }
        return Processo{nome, std::move(proc), porta};
    };

    std::vector<Processo> server_;
    const quint16 portaProgetto = portaLibera();
    // The project server is always first in server_, which the ratio and the hostile rows rely on.
    server_.push_back(avvia("saettix", p.value(server),
                            {"--bind", "127.0.0.1", "--port", QString::number(portaProgetto), "--web-port", "0",
                             "--data", dir.path(), "--cert", cert, "--key", chiave},
                            portaProgetto));
    if (!p.isSet(senzaRif)) {
        const quint16 portaRif = portaLibera();
        server_.push_back(avvia("riferimento", QCoreApplication::applicationFilePath(),
                                {"--riferimento", QString::number(portaRif), "--db", dir.filePath("riferimento.sqlite")},
                                portaRif));
    }

    const int attesa = p.value(attesaMemoria).toInt();
    auto memorie = [&](const char *quando) {
        std::printf("  memoria residente %s:", quando);
        for (Processo &s : server_)
            if (s.proc)
                std::printf("  %s %.0f MiB", qPrintable(s.nome), memoria(s.proc->processId()));
        std::printf("\n");
        std::fflush(stdout);
    };
    std::printf("\n");
    memorie("a riposo");
    // The idle figure is kept for the report of the large-reply row.
    const double riposo = server_[0].proc ? memoria(server_[0].proc->processId()) : 0;

    const bool contorno = !p.isSet(soloCarico);
    // The hash of one login: the project against the reference's plain libcrypto call and QPasswordDigestor.
    if (contorno) {
        // A fresh hash at the same cost. Its salt, the third '$' part, feeds QPasswordDigestor so
        // that all three derive the same key.
        const QString h = srv::hashPassword(passwordBench, srv::iterazioniMinimePbkdf2);
        const QByteArray sale = QByteArray::fromBase64(h.split('$')[2].toLatin1());
        QElapsedTimer t;
        t.start();
        bool giusti = true;
        for (int i = 0; i < 5; ++i)
            giusti &= srv::verificaPassword(passwordBench, h);
        // Mean per call in ms: nanoseconds over 5 runs divided by 1e6, hence 5e6.
        const double progetto = t.nsecsElapsed() / 5e6;
        t.start();
        for (int i = 0; i < 5; ++i)
            giusti &= passwordGiusta(passwordBench, h);
        const double rif = t.nsecsElapsed() / 5e6;
        t.start();
        for (int i = 0; i < 5; ++i)
            QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, passwordBench, sale, srv::iterazioniMinimePbkdf2, 32);
        const double digestor = t.nsecsElapsed() / 5e6;
        std::printf("\nhash PBKDF2 di un login: progetto %.1f ms, riferimento (libcrypto) %.1f ms (rapporto %.2f), "
                    "QPasswordDigestor %.1f ms%s\n",
                    progetto, rif, rif / progetto, digestor, giusti ? "" : "  ERRORE: hash non riconosciuto");
    }

    // Another connection while logins hash: its get_all with 16 logins in flight against
    // the same get_all alone (the best of 5), on both servers.
    if (contorno) {
        std::printf("\nun'altra connessione mentre 16 login calcolano l'hash (scopo: come da sola)\n");
        for (Processo &s : server_) {
            if (!s.proc)
                continue;
            // One client logs in first as tessera(0). Its get_all is then timed alone five times,
            // and the best time is kept.
            auto altro = connetti(s.porta, 1, 1);
            insieme(altro, [](int) { return "login_v2||" + tessera(0).toUtf8() + "||" + passwordBench; });
            const auto leggi = [&] { return insieme(altro, [](int) { return QByteArray("get_all"); })[0]; };
            float daSola = 1e9f;
            for (int i = 0; i < 5; ++i)
                daSola = std::min(daSola, leggi());
            // 16 more connections send logins without waiting for the replies, so the hashes run
            // while the timed get_all is served.
            auto login = connetti(s.porta, 16, 16);
            for (size_t i = 0; i < login.size(); ++i)
                login[i]->write(frame("login_v2||" + tessera(int(i) + 1).toUtf8() + "||" + passwordBench));
            const float durante = leggi();
            std::printf("  %-10s get_all da sola %.2f ms, con i login in corso %.2f ms (rapporto %.1f)\n",
                        qPrintable(s.nome), daSola, durante, durante / std::max(0.001f, daSola));
            std::fflush(stdout);
        }
    }

    // The demo's first start on an empty folder: port open, then the first answer.
    if (contorno) {
        // An empty data folder with --demo: first the time until the port accepts TCP, then a full
        // TLS login round trip.
        QTemporaryDir vuota;
        const quint16 porta = portaLibera();
        QProcess demo;
        demo.setStandardErrorFile(QProcess::nullDevice());
        demo.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        demo.start(p.value(server), {"--bind", "127.0.0.1", "--port", QString::number(porta), "--web-port", "0", "--data",
                                     vuota.path(), "--cert", cert, "--key", chiave, "--demo"});
        bool aperta = false;
        // Each attempt opens a fresh plain TCP connection and allows it 20 ms.
        attendi([&] {
            QTcpSocket prova;
            prova.connectToHost("127.0.0.1", porta);
            aperta = prova.waitForConnected(20);
            return aperta;
        }, 30000);
        const double apertaS = t.elapsed() / 1000.0;
        QElapsedTimer r;
        r.start();
        QSslSocket c;
        c.setSslConfiguration(srv::prova::configurazioneClient());
        c.connectToHostEncrypted("127.0.0.1", porta);
        QByteArray risposta;
        if (c.waitForEncrypted(30000)) {
            c.write(frame("login_v2||100001||atleta123"));
            // Reads until the buffer holds one complete frame, or until a 30 s wait for data
            // fails.
            while (risposta.size() < 4 || risposta.size() < 4 + qsizetype(qFromBigEndian<quint32>(risposta.constData()))) {
                if (!c.waitForReadyRead(30000))
                    break;
                risposta += c.readAll();
            }
        }
        // The reply body is printed without its 4-byte prefix.
        std::printf("\n--demo su una cartella vuota: porta aperta a %.2f s, prima risposta %.2f s dopo (%s; scopo <= 0.5 s)\n",
                    apertaS, r.elapsed() / 1000.0, risposta.mid(4).constData());
        demo.terminate();
        demo.waitForFinished(5000);
    }

    // Logins arriving together, as after a restart.
    if (const int nr = p.value(raffica).toInt(); contorno && nr > 0) {
        std::printf("\n%d login nello stesso istante (scopo: tutti con risposta, massimo <= 3 s)\n", nr);
        for (Processo &s : server_) {
            if (!s.proc)
                continue;
            // Connections come from 64 source addresses, and fewer than nr may get encrypted.
            // Sockets with no reply keep -1 in tempi.
            auto c = connetti(s.porta, nr, 64);
            std::vector<float> tempi = insieme(c, [](int i) { return "login_v2||" + tessera(i).toUtf8() + "||" + passwordBench; });
            const auto senza = std::count_if(tempi.begin(), tempi.end(), [](float v) { return v < 0; });
            const float massimo = tempi.empty() ? 0 : *std::max_element(tempi.begin(), tempi.end());
            std::printf("  %-10s connessi %zu, senza risposta %lld, p50 %.0f ms, p99 %.0f ms, massimo %.0f ms\n",
                        qPrintable(s.nome), c.size(), (long long)senza, percentile(tempi, 0.5), percentile(tempi, 0.99),
                        massimo);
            std::fflush(stdout);
        }
    }

    // Each round runs against every started server in turn, the project first, with the same
    // client count and options.
    for (int n : ns) {
        std::printf("\n%d clienti, %s s di carico, %s login/s durante il carico%s\n", n, qPrintable(p.value(secondi)),
                    qPrintable(p.value(loginAlSecondo)),
                    p.isSet(cpu) ? qPrintable(" (server su CPU " + p.value(cpu) + ")") : "");
        std::vector<Esito> esiti;
        for (Processo &s : server_) {
            if (!s.proc)
                continue;
            esiti.push_back(giro("127.0.0.1", s.porta, s.proc->processId(), n, p.value(secondi).toInt(), p.value(fili).toInt(),
                                 p.value(loginAlSecondo).toInt(), primoChurn));
            stampa(qPrintable(s.nome), esiti.back());
        }
        // The ratios need both servers' rows; with the reference absent or not started, only the
        // rows are printed.
        if (esiti.size() == 2) {
            const auto perComando = [](const Esito &e, double cpu) { return cpu / double(std::max<qint64>(1, e.m.comandi)); };
            // Each ratio is project over reference: 20000 against 10000 commands/s prints 2.00.
            std::printf("  rapporto saettix/riferimento: comandi/s %.2f, p99 %.2f, CPU del thread principale per comando "
                        "%.2f  (carico medio della macchina %s)\n",
                        (esiti[0].m.comandi / esiti[0].secondi) / (esiti[1].m.comandi / esiti[1].secondi),
                        percentile(esiti[0].m.comandiMs, 0.99) / std::max(0.001, percentile(esiti[1].m.comandiMs, 0.99)),
                        perComando(esiti[0], esiti[0].cpuPrincipale) / std::max(1e-9, perComando(esiti[1], esiti[1].cpuPrincipale)),
                        caricoMedio().constData());
        }
    }
    std::printf("\n");
    memorie("dopo il carico");
    // The last memory reading waits --attesa-memoria seconds after the load, to show whether
    // resident memory falls back.
    if (attesa > 0) {
        QThread::sleep(unsigned(attesa));
        memorie(qPrintable(QString("%1 s dopo").arg(attesa)));
    }

    // The hostile rows, against the project server only.
    if (Processo &s = server_[0]; contorno && s.proc) {
        const qint64 pid = s.proc->processId();
        std::printf("\nClient ostili (server del progetto)\n");
        // Refused logins with distinct card numbers of nearly 1 MiB.
        {
            const double prima = memoria(pid);
            auto c = connetti(s.porta, 16, 16);
            for (int k = 0; k < 8; ++k)
                insieme(c, [k](int i) { return "login_v2||" + QByteArray::number(k * 16 + i).rightJustified((1 << 20) - 64, '9') + "||x"; });
            // Signed change of resident memory over the 128 logins, in MiB.
            std::printf("  128 login con tessere di 1 MiB: memoria %+.0f MiB (scopo: limitata)\n", memoria(pid) - prima);
        }
        // 1,000 connections not logged in from 4 addresses, then real clients.
        {
            std::vector<std::unique_ptr<QSslSocket>> folla;
            for (int a = 0; a < 4; ++a) {
                // Each batch uses a single source address. Only the handshakes the server
                // completes are kept, so folla.size() is the number accepted.
                auto parte = connetti(s.porta, 250, 1, 60000, 3 + a);   // from 127.0.3.1 ... 127.0.6.1
                for (auto &x : parte)
                    folla.push_back(std::move(x));
            }
            // While the crowd stays connected, 100 real clients from 50 addresses on 127.0.2.x log
            // in and get 20 s for the replies.
            auto veri = connetti(s.porta, 100, 50);
            std::vector<float> tempi = insieme(veri, [](int i) { return "login_v2||" + tessera(i).toUtf8() + "||" + passwordBench; }, 20000);
            const auto serviti = std::count_if(tempi.begin(), tempi.end(), [](float v) { return v >= 0; });
            std::printf("  1000 connessioni anonime da 4 indirizzi: %zu accettate; clienti veri serviti %lld su 100 "
                        "(scopo: tutti)\n", folla.size(), (long long)serviti);
        }
        // One athlete, 4 connections each announcing a 200 MiB frame and sending part of it.
        {
            const double prima = memoria(pid);
            // The four connections share one address, and each logs in as its own card, 500000 to
            // 500003.
            auto c = connetti(s.porta, 4, 1);
            insieme(c, [](int i) { return "login_v2||" + tessera(i).toUtf8() + "||" + passwordBench; });
            // Each connection then sends a header announcing 200 MiB (200 << 20 bytes), followed
            // by "set_vet||" and only 8 MiB of body.
            const QByteArray pezzo(8 << 20, 'x');
            for (auto &x : c) {
                QByteArray h(4, Qt::Uninitialized);
                qToBigEndian(quint32(200u << 20), h.data());
                x->write(h + "set_vet||" + pezzo);
            }
            // Runs the event loop for 2 s so the writes flush and the server can react before
            // memory and open connections are counted.
            attendiEventi([] { return false; }, 2000);
            const auto aperte = std::count_if(c.begin(), c.end(), [](const auto &x) { return x->state() == QAbstractSocket::ConnectedState; });
            std::printf("  4 frame annunciati da 200 MiB: memoria %+.0f MiB, connessioni ancora aperte %lld (scopo: un tetto)\n",
                        memoria(pid) - prima, (long long)aperte);
        }
        // Large replies: a year of 100,000 movements 4 times, a 5,000-item warehouse 3 times.
        {
            auto c = connetti(s.porta, 1, 1);
            // Logs in as the staff account 499999 seeded above.
            insieme(c, [](int) { return QByteArray("login_v2||499999||") + passwordBench; });
            const double prima = memoria(pid);
            QElapsedTimer t;
            t.start();
            qsizetype byte = 0;
            int vuote = 0;   // replies without the rows (a refusal, an empty list)
            for (int k = 0; k < 7; ++k) {
                QByteArray buffer;
                // Four rounds of the movements for year id 1, then three of the inventory.
                const QByteArray comando = k < 4 ? "get_movimenti_contabili||1" : "get_inventario";
                c[0]->write(frame(comando));
                // Waits up to 120 s per reply until one whole frame has arrived.
                attendiEventi([&] {
                    buffer += c[0]->readAll();
                    return buffer.size() >= 4 && buffer.size() >= 4 + qsizetype(qFromBigEndian<quint32>(buffer.constData()));
                }, 120000);
                byte += buffer.size();
                // A reply under 1 MiB is taken as one without the rows.
                vuote += buffer.size() < (1 << 20);
            }
            if (vuote > 0)
                std::printf("  ERRORE: %d risposte grandi su 7 senza le righe\n", vuote);
            // Memory is read at once, 3 s later and after the connection closes, to tell buffers
            // still held from growth that lasts.
            const double subito = memoria(pid);
            attendiEventi([] { return false; }, 3000);
            const double dopo = memoria(pid);
            c.clear();
            attendiEventi([] { return false; }, 3000);
            std::printf("  risposte grandi (4 anni da %d movimenti, 3 magazzini da %d articoli, %.0f MiB in %.1f s): "
                        "memoria a riposo %.0f MiB, prima %.0f, subito dopo %.0f, 3 s dopo %.0f, chiusa la connessione "
                        "%.0f MiB (scopo: vicino al riposo)\n",
                        movimentiGrandi, articoliGrandi, byte / 1048576.0, t.elapsed() / 1000.0, riposo, prima, subito,
                        dopo, memoria(pid));
        }
    }

    // Each server gets terminate and up to 5 s to exit.
    for (Processo &s : server_)
        if (s.proc) {
            s.proc->terminate();
            s.proc->waitForFinished(5000);
        }
    return 0;
}
