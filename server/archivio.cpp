/*
 * Stores archers, training attachments, the club's base record and settings in SQLite through Qt's
 * named connections. Every query method asks `db()` for the calling thread's own connection of the
 * current opening, or otherwise the archive's main one, and runs its SQL through `Preparata`.
 * `Preparata` lends a statement from a thread-local cache, keyed by connection name and then SQL
 * text, and resets it when the scope ends. `apri` must come before any query, and a connection's
 * cached statements are dropped before it is closed and removed. Thread-local state lists each
 * thread's extra connections, and process-wide atomics count generations and the connections
 * closed when their thread ends.
 */
#include "archivio.h"
#include "archivio_contabilita.h"
#include "server_impl.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <atomic>
#include <unordered_map>

namespace srv {

namespace {

// Binds bytes as a BLOB (no text conversion, empty is not NULL).
QVariant blob(const QByteArray &b) { return b.isNull() ? QVariant(QByteArray("")) : QVariant(b); }

} // namespace

QByteArray RigaArciere::record() const
{
    // A `dati` that does not end in '}' is replaced by "{}", so the result is always one JSON
    // object.
    QByteArray r = dati.trimmed();
    if (!r.endsWith('}'))
        r = "{}";
    // Dropping the closing brace lets the parts be appended. For example, dati `{"a":1}` with
    // archi `[1]` gives `{"a":1` + `,"Archi":[1]` + `}`.
    r.chop(1);
    // When only "{" is left (dati "{}"), the first part added needs no comma: archi `[1]` gives
    // `{"Archi":[1]}`.
    const bool vuoto = r.trimmed() == "{";
    r.reserve(r.size() + archi.size() + vet.size() + 20);
    if (!archi.isEmpty()) {
        r += vuoto ? "\"Archi\":" : ",\"Archi\":";
        r += archi;
    }
    if (!vet.isEmpty()) {
        // `vet` goes without a comma only when the object was empty and no `Archi` came before it.
        r += vuoto && archi.isEmpty() ? "\"vet\":" : ",\"vet\":";
        r += vet;
    }
    r += '}';
    return r;
}

namespace {

// Each `apri` takes the next value, so a thread connection recorded under an earlier opening no
// longer matches in `db()` or `usaNelFilo`.
std::atomic<quint64> prossimaGenerazione{1};
// This is only a tally read by `connessioniChiuseAllaFineDelFilo`, so relaxed ordering is enough.
std::atomic<int> chiuseAllaFineDelFilo{0};

struct HashTesto {
    size_t operator()(const QString &s) const { return qHash(s); }
};

// `inUso` is set while a live `Preparata` holds this statement, so a nested use of the same SQL
// gets a query of its own.
struct Statement {
    QSqlQuery q;
    bool inUso = false;
};
using Statements = std::unordered_map<QString, Statement, HashTesto>;

// The connections this thread opened for archives opened elsewhere, closed when the
// thread ends, and the statements this thread prepared, by connection name.
struct ConnessioniDelFilo {
    // There is one entry per archive given a connection on this thread, tied to the `apri`
    // generation that was current then.
    struct Voce {
        const Archivio *archivio;
        quint64 generazione;
        QString nome;
    };
    std::vector<Voce> voci;
    std::unordered_map<QString, Statements, HashTesto> preparate;
    // This runs at thread end. The cached queries are cleared before the connections are removed,
    // because Qt warns when a connection is removed while queries on it still exist.
    ~ConnessioniDelFilo()
    {
        preparate.clear();
        for (const Voce &v : voci) {
            chiuseAllaFineDelFilo.fetch_add(1, std::memory_order_relaxed);
            QSqlDatabase::database(v.nome, false).close();
            QSqlDatabase::removeDatabase(v.nome);
        }
    }
};
// The list and cache are thread_local, so each connection and its statements are used only by the
// thread that made them.
thread_local ConnessioniDelFilo connessioniDelFilo;

} // namespace

Preparata::Preparata(const QSqlDatabase &db, const QString &sql)
{
    // `operator[]` creates the connection's statement map on its first use.
    Statements &kept = connessioniDelFilo.preparate[db.connectionName()];
    auto it = kept.find(sql);
    if (it == kept.end()) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // A statement that fails to prepare is not cached. This object owns it, and the later
        // `esegui` reports the error.
        if (!q.prepare(sql)) {   // its error comes out of the run
            m_propria.emplace(std::move(q));
            m_q = &*m_propria;
            return;
        }
        it = kept.emplace(sql, Statement{std::move(q)}).first;
    }
    // When the same SQL is already lent further up the stack, a fresh uncached query owned by this
    // object is prepared.
    if (it->second.inUso) {
        m_propria.emplace(db);
        m_propria->setForwardOnly(true);
        m_propria->prepare(sql);
        m_q = &*m_propria;
        return;
    }
    // `m_inUso` points into the map node. References to unordered_map elements stay valid when
    // other entries are inserted.
    it->second.inUso = true;
    m_inUso = &it->second.inUso;
    m_q = &it->second.q;
    // The connection name and SQL are kept as the cache key, so the destructor can erase the
    // entry.
    m_connessione = db.connectionName();
    m_sql = sql;
}

Preparata::~Preparata()
{
    // Only a lent cached statement needs resetting; an owned one is destroyed along with
    // `m_propria`.
    if (!m_inUso)
        return;
    if (m_lascia) {
        // Erasing the entry destroys the query together with the large row it keeps; the next use
        // prepares the statement again.
        connessioniDelFilo.preparate[m_connessione].erase(m_sql);
        return;
    }
    // `finish` releases the active result so no read stays open. The bound values are then
    // replaced with nulls so no blob stays referenced.
    m_q->finish();
    for (int i = 0, n = int(m_q->boundValues().size()); i < n; ++i)
        m_q->bindValue(i, QVariant());
    *m_inUso = false;
}

void Preparata::lasciaSeGrande(qsizetype byte)
{
    // The flag is sticky. `rigaGrande` is 1<<20 = 1,048,576, so a read of 2,000,000 bytes sets it
    // and smaller later reads do not clear it.
    m_lascia = m_lascia || byte >= rigaGrande;
}

// Only the calling thread's cache loses the entries; other threads keep theirs.
void dimenticaPreparate(const QString &nome) { connessioniDelFilo.preparate.erase(nome); }

// The UUID gives every instance its own name in Qt's connection registry, so several archives can
// be open at once.
Archivio::Archivio() : m_nomeConnessione("srv-" + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

Archivio::~Archivio() { chiudi(); }

QSqlDatabase Archivio::db() const
{
    // A connection is returned only for the current generation; an entry from an older opening
    // falls through to the main connection. Passing false means neither lookup opens a connection.
    for (const auto &v : connessioniDelFilo.voci)
        if (v.archivio == this && v.generazione == m_generazione)
            return QSqlDatabase::database(v.nome, false);
    return QSqlDatabase::database(m_nomeConnessione, false);
}

bool Archivio::usaNelFilo() const
{
    auto &voci = connessioniDelFilo.voci;
    for (const auto &v : voci)
        if (v.archivio == this && v.generazione == m_generazione)
            return true;
    // A stale entry of this archive from an earlier opening is dropped before the new one is
    // added.
    lasciaIlFilo();   // of an earlier opening
    const QString nome = m_nomeConnessione + "-filo-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", nome);
        d.setDatabaseName(m_file);
        // Waiting up to 5000 ms on a locked file lets a reader wait for the writer instead of
        // failing at once.
        d.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
        if (!d.open()) {
            qWarning("archivio: connessione del filo non aperta: %s", qPrintable(d.lastError().text()));
            // The local handle is emptied before `removeDatabase`, so no copy of the connection is
            // still in use.
            d = QSqlDatabase();
            QSqlDatabase::removeDatabase(nome);
            return false;
        }
        // A first read opens the journal files now, while descriptors are to be had.
        QSqlQuery q(d);
        q.exec("SELECT count(*) FROM sqlite_master");
    }
    // The entry lives until `lasciaIlFilo` or the end of the thread.
    voci.push_back({this, m_generazione, nome});
    return true;
}

int Archivio::connessioniChiuseAllaFineDelFilo() { return chiuseAllaFineDelFilo.load(std::memory_order_relaxed); }

void Archivio::lasciaIlFilo() const
{
    auto &voci = connessioniDelFilo.voci;
    // `usaNelFilo` calls this before adding, which keeps one entry per archive on a thread, so
    // only the first match is removed.
    for (auto it = voci.begin(); it != voci.end(); ++it) {
        if (it->archivio != this)
            continue;
        dimenticaPreparate(it->nome);
        QSqlDatabase::database(it->nome, false).close();
        QSqlDatabase::removeDatabase(it->nome);
        // `erase` invalidates the iterator, which is why the loop returns at once.
        voci.erase(it);
        return;
    }
}

bool creaSchema(const QSqlDatabase &db, std::initializer_list<const char *> tabelle, QString *errore,
                std::initializer_list<Colonna> aggiunte)
{
    // The lambda copies the query's error when asked and returns false, so each failure site exits
    // in one step.
    const auto fallita = [errore](const QSqlQuery &q) {
        if (errore)
            *errore = q.lastError().text();
        return false;
    };
    for (const char *sql : tabelle) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromUtf8(sql)))
            return fallita(q);
    }
    for (const Colonna &a : aggiunte) {
        QStringList colonne;
        QSqlQuery info(db);
        if (info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(a.tabella))))
            while (info.next())
                colonne << info.value(1).toString();
        if (colonne.contains(QLatin1String(a.colonna)))
            continue;
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                        .arg(QLatin1String(a.tabella), QLatin1String(a.colonna), QLatin1String(a.tipo))))
            return fallita(q);
    }
    return true;
}

// The connection must be both registered and open.
bool Archivio::aperto() const { return QSqlDatabase::contains(m_nomeConnessione) && db().isOpen(); }

bool Archivio::apri(const QString &file, QString *errore)
{
    // Closing first releases the earlier connection and this thread's statements for it before the
    // name is registered again.
    chiudi();
    m_file = file;
    // The new generation makes every thread's older connection unused: `db()` falls back to the
    // main connection until `usaNelFilo` runs again.
    m_generazione = prossimaGenerazione++;
    // A new file may hold a different base record, so cached readings of it must go.
    m_versioneBase.fetch_add(1, std::memory_order_release);
    {
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", m_nomeConnessione);
        d.setDatabaseName(m_file);
        if (!d.open()) {
            if (errore)
                *errore = d.lastError().text();
            return false;
        }
    }
    // The tables of the archive itself; each area makes its own (`Area::creaSchema`).
    if (!srv::creaSchema(
            db(),
            {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
             "CREATE TABLE IF NOT EXISTS arcieri ("
             " tessera TEXT PRIMARY KEY, password TEXT NOT NULL, ruoli TEXT NOT NULL DEFAULT '',"
             " dati BLOB NOT NULL, archi BLOB, vet BLOB, stamp TEXT NOT NULL,"
             " stamp_client TEXT NOT NULL DEFAULT '', token_notifica TEXT NOT NULL DEFAULT '')",
             "CREATE TABLE IF NOT EXISTS base (id INTEGER PRIMARY KEY CHECK (id = 1), record TEXT NOT NULL)",
             "CREATE TABLE IF NOT EXISTS impostazioni (chiave TEXT PRIMARY KEY, valore TEXT NOT NULL)"},
            errore)) {
        // After a schema failure the connection is closed again, so `aperto` reports false.
        chiudi();
        return false;
    }
    return true;
}

void Archivio::chiudi()
{
    // There is nothing to do when the archive was never opened or is already closed.
    if (!QSqlDatabase::contains(m_nomeConnessione))
        return;
    dimenticaPreparate(m_nomeConnessione);
    db().close();
    QSqlDatabase::removeDatabase(m_nomeConnessione);
}

bool Archivio::salvaArciere(const RigaArciere &r)
{
    // This is an upsert on the card. `stamp_client` is left out, so an update keeps its stored
    // value and an insert gets ''.
    Preparata pq(db(), "INSERT INTO arcieri (tessera, password, ruoli, dati, archi, vet, stamp, token_notifica)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"
                       " ON CONFLICT(tessera) DO UPDATE SET password = excluded.password, ruoli = excluded.ruoli,"
                       " dati = excluded.dati, archi = excluded.archi, vet = excluded.vet, stamp = excluded.stamp,"
                       " token_notifica = excluded.token_notifica");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(r.tessera));
    q.addBindValue(testo(r.hashPassword));
    q.addBindValue(testo(r.ruoli));
    // `dati` is NOT NULL, so an empty one is stored as "{}".
    q.addBindValue(blob(r.dati.isEmpty() ? QByteArray("{}") : r.dati));
    // Empty `archi` and `vet` are stored as NULL and read back as empty bytes, meaning the key is
    // absent.
    q.addBindValue(r.archi.isEmpty() ? QVariant() : blob(r.archi));
    q.addBindValue(r.vet.isEmpty() ? QVariant() : blob(r.vet));
    q.addBindValue(testo(r.stamp));
    q.addBindValue(testo(r.tokenNotifica));
    return esegui(q);
}

std::optional<RigaArciere> Archivio::arciere(const QString &tessera) const
{
    Preparata pq(db(), "SELECT tessera, password, ruoli, dati, archi, vet, stamp, token_notifica FROM arcieri WHERE tessera = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(tessera));
    // A failed run and a missing card both give nullopt.
    if (!esegui(q) || !q.next())
        return std::nullopt;
    RigaArciere r;
    r.tessera = q.value(0).toString();
    r.hashPassword = q.value(1).toString();
    r.ruoli = q.value(2).toString();
    r.dati = q.value(3).toByteArray();
    r.archi = q.value(4).toByteArray();
    r.vet = q.value(5).toByteArray();
    r.stamp = q.value(6).toString();
    r.tokenNotifica = q.value(7).toString();
    // The three parts count together. For example, 614,400 + 512,000 = 1,126,400 bytes is at least
    // 1,048,576, so the cached statement is dropped.
    pq.lasciaSeGrande(r.dati.size() + r.archi.size() + r.vet.size());
    return r;
}

std::optional<QByteArray> Archivio::vetArciere(const QString &tessera) const
{
    Preparata pq(db(), "SELECT vet FROM arcieri WHERE tessera = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(tessera));
    if (!esegui(q) || !q.next())
        return std::nullopt;
    // A NULL `vet` reads as empty bytes, so a known card gives "" rather than nullopt.
    QByteArray vet = q.value(0).toByteArray();
    pq.lasciaSeGrande(vet.size());
    return vet;
}

bool Archivio::aggiornaParte(const QString &tessera, ParteRecord parte, const QByteArray &valore, const QString &stamp)
{
    // Each of the three texts is its own cache key and is built only once.
    static const QString sql[] = {
        QStringLiteral("UPDATE arcieri SET dati = ?, stamp = ? WHERE tessera = ?"),
        QStringLiteral("UPDATE arcieri SET archi = ?, stamp = ? WHERE tessera = ?"),
        QStringLiteral("UPDATE arcieri SET vet = ?, stamp = ? WHERE tessera = ?"),
    };
    // Dati maps to 0, Archi to 1, and any other value to 2.
    Preparata pq(db(), sql[parte == ParteRecord::Dati ? 0 : parte == ParteRecord::Archi ? 1 : 2]);
    QSqlQuery &q = *pq;
    q.addBindValue(blob(valore));
    q.addBindValue(testo(stamp));
    q.addBindValue(testo(tessera));
    // The update must change exactly one row, so an unknown card gives false.
    return esegui(q) && q.numRowsAffected() == 1;
}

bool Archivio::aggiornaStampClient(const QString &tessera, const QString &stamp)
{
    Preparata pq(db(), "UPDATE arcieri SET stamp_client = ? WHERE tessera = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(stamp));
    q.addBindValue(testo(tessera));
    // This returns true even when no row matched.
    return esegui(q);
}

bool Archivio::aggiornaHash(const QString &tessera, const QString &vecchio, const QString &nuovo)
{
    // The old hash in the WHERE makes this a compare-and-set: when another change got there first,
    // no row matches and the call returns false.
    Preparata pq(db(), "UPDATE arcieri SET password = ? WHERE tessera = ? AND password = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(nuovo));
    q.addBindValue(testo(tessera));
    q.addBindValue(testo(vecchio));
    return esegui(q) && q.numRowsAffected() == 1;
}

bool creaSchemaAllegati(const QSqlDatabase &db, QString *errore)
{
    return creaSchema(db,
                      {"CREATE TABLE IF NOT EXISTS allegati_allenamento ("
                       " id_allegato INTEGER PRIMARY KEY AUTOINCREMENT, proprietario TEXT NOT NULL,"
                       " titolo TEXT NOT NULL, descrizione TEXT NOT NULL DEFAULT '')",
                       "CREATE TABLE IF NOT EXISTS immagini_allegato ("
                       " id_allegato INTEGER NOT NULL REFERENCES allegati_allenamento(id_allegato),"
                       " posizione INTEGER NOT NULL, versione TEXT NOT NULL, dati BLOB NOT NULL,"
                       " PRIMARY KEY (id_allegato, posizione))"},
                      errore);
}

qint64 Archivio::aggiungiAllegato(const QString &proprietario, const QString &titolo, const QString &descrizione)
{
    Preparata pq(db(), "INSERT INTO allegati_allenamento (proprietario, titolo, descrizione) VALUES (?, ?, ?)");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(proprietario));
    q.addBindValue(testo(titolo));
    q.addBindValue(testo(descrizione));
    // 0 marks failure; AUTOINCREMENT ids start at 1.
    if (!esegui(q))
        return 0;
    return q.lastInsertId().toLongLong();
}

bool Archivio::salvaImmagineAllegato(qint64 id, int posizione, const QString &versione, const QByteArray &dati)
{
    // Saving to an existing (id, position) replaces that image's version and data.
    Preparata pq(db(), "INSERT INTO immagini_allegato (id_allegato, posizione, versione, dati) VALUES (?, ?, ?, ?)"
                       " ON CONFLICT(id_allegato, posizione) DO UPDATE SET versione = excluded.versione, dati = excluded.dati");
    QSqlQuery &q = *pq;
    q.addBindValue(id);
    q.addBindValue(posizione);
    q.addBindValue(testo(versione));
    q.addBindValue(blob(dati));
    return esegui(q);
}

std::optional<RigaAllegato> Archivio::allegato(qint64 id) const
{
    Preparata pq(db(), "SELECT proprietario, titolo, descrizione FROM allegati_allenamento WHERE id_allegato = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(id);
    if (!esegui(q) || !q.next())
        return std::nullopt;
    RigaAllegato r;
    r.id = id;
    r.proprietario = q.value(0).toString();
    r.titolo = q.value(1).toString();
    r.descrizione = q.value(2).toString();
    // This is a different SQL text from `pq`, so it takes its own cache entry while `pq` is still
    // held.
    Preparata pv(db(), "SELECT versione FROM immagini_allegato WHERE id_allegato = ? ORDER BY posizione");
    QSqlQuery &v = *pv;
    v.addBindValue(id);
    // A failing image query discards the whole attachment, not only its versions.
    if (!esegui(v))
        return std::nullopt;
    while (v.next())
        r.versioni.append(v.value(0).toString());
    return r;
}

std::optional<QByteArray> Archivio::immagineAllegato(qint64 id, int posizione) const
{
    Preparata pq(db(), "SELECT dati FROM immagini_allegato WHERE id_allegato = ? AND posizione = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(id);
    q.addBindValue(posizione);
    if (!esegui(q) || !q.next())
        return std::nullopt;
    QByteArray dati = q.value(0).toByteArray();
    pq.lasciaSeGrande(dati.size());
    return dati;
}

std::string Archivio::base() const
{
    Preparata pq(db(), "SELECT record FROM base WHERE id = 1");
    QSqlQuery &q = *pq;
    // With no base row, or on failure, the result is an empty string.
    if (!esegui(q) || !q.next())
        return {};
    return q.value(0).toString().toStdString();
}

bool Archivio::salvaBase(const std::string &record)
{
    Preparata pq(db(), "INSERT INTO base (id, record) VALUES (1, ?) ON CONFLICT(id) DO UPDATE SET record = excluded.record");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(QString::fromStdString(record)));
    const bool fatto = esegui(q);
    // The version is bumped even when the write failed.
    m_versioneBase.fetch_add(1, std::memory_order_release);
    return fatto;
}

QString Archivio::impostazione(const QString &chiave) const
{
    Preparata pq(db(), "SELECT valore FROM impostazioni WHERE chiave = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(chiave));
    // A missing key and a failed query both return an empty string.
    if (!esegui(q) || !q.next())
        return {};
    return q.value(0).toString();
}

bool Archivio::salvaImpostazione(const QString &chiave, const QString &valore)
{
    Preparata pq(db(), "INSERT INTO impostazioni (chiave, valore) VALUES (?, ?)"
                       " ON CONFLICT(chiave) DO UPDATE SET valore = excluded.valore");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(chiave));
    q.addBindValue(testo(valore));
    return esegui(q);
}
} // namespace srv
