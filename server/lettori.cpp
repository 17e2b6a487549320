// The reader threads: commands that only read the archive run there, each thread on a
// database connection of its own, while the serving thread goes on.
#include "server_impl.h"

#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#ifdef Q_OS_LINUX
#include <dlfcn.h>
#endif

namespace srv {

namespace {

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

void Server::Impl::avviaLettori()
{
    // Readers started now, each with its connection, and kept: short of descriptors
    // later, a new thread or connection could not be made.
    const int lettori = std::max(2, QThread::idealThreadCount());
    filiLettura = std::make_unique<QThreadPool>();
    filiLettura->setMaxThreadCount(lettori);
    filiLettura->setExpiryTimeout(-1);
    filiLettura->setObjectName(QStringLiteral("saettix-lettori"));
    suOgniFilo(*filiLettura, [this] { archivio.usaNelFilo(); });
}

void Server::Impl::fermaLettori()
{
    // Each reader closes its connection on its own thread while that thread is still
    // the pool's (the reads queued before go first): `waitForDone` ends the threads, and
    // a thread's own destructors may run after that, as late as the process's exit, when
    // Qt Sql's registry is gone.
    if (filiLettura) {
        suOgniFilo(*filiLettura, [this] { archivio.lasciaIlFilo(); });
        filiLettura->waitForDone();
        filiLettura.reset();
    }
    // Replies of connections that are gone.
    lettureDelGiro.clear();
    QMutexLocker blocco(&coda.mutex);
    coda.fatte.clear();
}

bool Server::Impl::inLettura(const QByteArray &nome) const
{
    // `.lettura` commands run on the readers' threads, each on a database connection of
    // its own, while this thread goes on serving; writes stay here, in arrival order.
    const auto it = comandi.constFind(nome);
    if (!filiLettura || it == comandi.constEnd() || !it->lettura)
        return false;
    // Commands a test hook acts on stay on this thread, where the hooks live.
    return !opzioni.agganciProva
        || !(risposteFisse.contains(nome) || ritardi.contains(nome) || chiusureDopoEsecuzione.contains(nome));
}

void Server::Impl::leggiInParallelo(Sessione &s, QByteArray testo)
{
    // The handler sees who is asking, never the connection itself.
    auto copia = std::make_unique<Sessione>();
    copia->id = s.id;
    copia->peer = s.peer;
    copia->tesseraLogin = s.tesseraLogin;
    copia->ruoliLogin = s.ruoliLogin;
    copia->tesseraAttiva = s.tesseraAttiva;
    s.rispostaInRitardo = true;
    if (lettureDelGiro.empty())
        QMetaObject::invokeMethod(q, [this] { spedisciLetture(); }, Qt::QueuedConnection);
    lettureDelGiro.push_back({std::move(copia), std::move(testo), {}});
}

void Server::Impl::spedisciLetture()
{
    if (lettureDelGiro.empty())
        return;
    if (!filiLettura) {   // stopped meanwhile: their connections are gone
        lettureDelGiro.clear();
        return;
    }
    int nuovi = 0;
    {
        QMutexLocker blocco(&coda.mutex);
        for (Lettura &l : lettureDelGiro)
            coda.daFare.push_back(std::move(l));
        // A reader for each read waiting, as far as the threads go: a reader at work
        // may be on a long read, and no quick one waits behind it while a thread is free.
        const size_t liberi = size_t(std::max(0, filiLettura->maxThreadCount() - coda.lettoriAttivi));
        nuovi = int(std::min(coda.daFare.size(), liberi));
        coda.lettoriAttivi += nuovi;
    }
    lettureDelGiro.clear();
    for (int i = 0; i < nuovi; ++i)
        filiLettura->start([this] { serviLetture(); });
}

void Server::Impl::serviLetture()
{
    for (;;) {
        Lettura l;
        {
            QMutexLocker blocco(&coda.mutex);
            if (coda.daFare.empty()) {
                --coda.lettoriAttivi;
                return;
            }
            l = std::move(coda.daFare.front());
            coda.daFare.pop_front();
        }
        l.risposta = archivio.usaNelFilo() ? rispondi(*l.chi, l.testo).testo : no;
        l.flusso = std::exchange(l.chi->flusso, nullptr);
        l.testo = QByteArray();
        bool primo = false;
        {
            QMutexLocker blocco(&coda.mutex);
            primo = coda.fatte.empty();
            coda.fatte.push_back(std::move(l));
        }
        // One wake of the serving thread for the replies ready by the time it runs.
        if (primo)
            QMetaObject::invokeMethod(q, [this] { consegnaLetture(); }, Qt::QueuedConnection);
    }
}

void Server::Impl::consegnaLetture()
{
    std::vector<Lettura> fatte;
    {
        QMutexLocker blocco(&coda.mutex);
        fatte.swap(coda.fatte);
    }
    for (Lettura &l : fatte)
        if (Sessione *s = sessione(l.chi->id))
            consegna(*s, std::move(l.risposta), 0, std::move(l.flusso));
}

} // namespace srv
