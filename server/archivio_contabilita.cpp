/*
 * Keeps club accounts in SQLite: years with opening cash and bank balances, movements, fees owed
 * by each archer, and a price list of fee items. All amounts are stored as integer cents and
 * turned into euro when written as JSON. Most methods run one statement, or a transaction, through
 * Qt SQL. The list of a year's movements instead goes through FlussoMovimenti, which opens its own
 * read-only sqlite3 connection. It measures the whole JSON text in a first pass and writes it in
 * pieces in a second pass over the same snapshot. Creating a year from an earlier one carries over
 * the closing balances and the unpaid fees.
 */
#include "archivio_contabilita.h"

#include "archivio.h"
#include "file_allegati.h"
#include "utf8_stretto.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

namespace srv {

namespace {

// A stored amount as a JSON number: an integer when whole, else a real.
Json numero(qint64 c)
{
    // 1200 cents gives the integer 12; 1250 gives the real 12.5. A negative value such as -150 has
    // a nonzero remainder, so it gives -1.5.
    if (c % 100 == 0)
        return Json(c / 100);
    return Json(double(c) / 100.0);
}

// Typed null values, bound wherever SQL NULL is wanted.
const QVariant testoNullo(QMetaType::fromType<QString>());
const QVariant idNullo(QMetaType::fromType<qlonglong>());

// A null QString is stored as NULL, while an empty but non-null one is stored as ''.
QVariant oNullo(const QString &t) { return t.isNull() ? testoNullo : QVariant(t); }

struct Chiusura {
    // Both balances are in cents: cassa holds cash, banca holds every other payment method.
    qint64 cassa = 0, banca = 0;
};

// Closing balances of a year: opening ones plus every movement.
std::optional<Chiusura> chiusura(const QSqlDatabase &db, qint64 anno)
{
    // Returns nothing when the year does not exist or a query fails.
    Preparata pq(db, "SELECT saldo_iniziale_cassa, saldo_iniziale_telematico FROM anni_contabili WHERE id_anno = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(anno);
    if (!esegui(q) || !q.next())
        return std::nullopt;
    Chiusura c{q.value(0).toLongLong(), q.value(1).toLongLong()};
    // Grouping on two boolean expressions (cash or not, income or not) gives at most four sums.
    Preparata pm(db, "SELECT metodo_pagamento = 'Contanti', tipo_movimento = 'Entrata', SUM(importo)"
                     " FROM movimenti_contabili WHERE id_anno = ? GROUP BY 1, 2");
    QSqlQuery &m = *pm;
    m.addBindValue(anno);
    if (!esegui(m))
        return std::nullopt;
    while (m.next()) {
        // Income is added and any other tipo_movimento is subtracted. For example, opening cash of
        // 10000 with 2500 cash income and 1000 cash expense closes at 11500.
        const qint64 v = m.value(2).toLongLong() * (m.value(1).toBool() ? 1 : -1);
        (m.value(0).toBool() ? c.cassa : c.banca) += v;
    }
    return c;
}

// ---- the movements of a year as JSON text, straight from the rows ----------------

using utf8::lunghezzaSequenza;
using utf8::sequenzaValida;

// The length of `p` (`n` bytes) as a JSON string, quotes included, written as `scriviJson`
// writes it: the controls, the quote and the backslash escaped, the rest as it is; -1
// when `p` is not valid UTF-8.
qsizetype lunghezzaStringa(const unsigned char *p, qsizetype n)
{
    qsizetype l = n + 2;
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c >= 0x80) {
            const int k = lunghezzaSequenza(c);
            if (k == 0 || n - i < k || !sequenzaValida(p + i, k))
                return -1;
            i += k;
            continue;
        }
        if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t')
            l += 1;
        else if (c < 0x20)
            l += 5;
        ++i;
    }
    return l;
}

// Writes exactly the number of bytes lunghezzaStringa counts, so the caller must have made that
// much room. It returns the position after the closing quote. Bytes of 0x80 and above are copied
// unchecked, because only text already measured as valid reaches it.
char *scriviStringa(char *o, const unsigned char *p, qsizetype n)
{
    static constexpr char cifre[] = "0123456789abcdef";
    *o++ = '"';
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        if (c >= 0x20 && c != '"' && c != '\\') {
            *o++ = char(c);
            continue;
        }
        *o++ = '\\';
        switch (c) {
        case '"': *o++ = '"'; break;
        case '\\': *o++ = '\\'; break;
        case '\b': *o++ = 'b'; break;
        case '\f': *o++ = 'f'; break;
        case '\n': *o++ = 'n'; break;
        case '\r': *o++ = 'r'; break;
        case '\t': *o++ = 't'; break;
        default:
            *o++ = 'u';
            *o++ = '0';
            *o++ = '0';
            *o++ = cifre[c >> 4];
            *o++ = cifre[c & 15];
        }
    }
    *o++ = '"';
    return o;
}

// One value of a row: bytes written as they are (a number, null) or a string.
struct Valore {
    // Points to bytes it does not own: SQLite's column buffer, a string in m_sostituti, or a
    // buffer of RigaMovimento. These stay valid only until the next step or read, so scrivi must
    // run before then.
    const char *p = nullptr;
    qsizetype n = 0;
    bool stringa = false;
    // For a string this counts the quotes and escapes; for raw bytes it equals n.
    qsizetype testo = 0;   // its length in the JSON text
};

// The keys in the order of the columns read, each with what comes before it.
constexpr std::array<std::string_view, 10> chiaviMovimento = {
    "{\"id_movimento\":", ",\"id_anno\":", ",\"data_movimento\":", ",\"tipo_movimento\":",
    ",\"metodo_pagamento\":", ",\"importo\":", ",\"nome_categoria\":", ",\"descrizione\":",
    ",\"tessera_arciere\":", ",\"paths_allegati\":"};
// Built at compile time; each row's length starts from this total of key prefixes plus the closing
// brace.
constexpr qsizetype lunghezzaChiavi = [] {
    qsizetype n = 1;   // the closing brace
    for (std::string_view c : chiaviMovimento)
        n += qsizetype(c.size());
    return n;
}();

// The row the statement stands on, read as the list built as a tree reads it through Qt's
// driver: text as it is when valid UTF-8, else as the driver decodes it.
class RigaMovimento {
public:
    // False when a value cannot be read.
    bool leggi(sqlite3_stmt *q)
    {
        // Resetting the length here is what lets one object be reused for every row.
        m_lunghezza = lunghezzaChiavi;
        numero(0, sqlite3_column_int64(q, 0), m_id);
        numero(1, sqlite3_column_int64(q, 1), m_anno);
        // Columns 0 to 9 line up with the keys, so column and slot numbers coincide. Column 10,
        // importo_testo, only feeds the amount. A NULL in columns 2–4 and 9 becomes "", while a
        // NULL in columns 6–8 becomes null.
        for (int c : {2, 3, 4})
            testo(q, c, c, false);
        importo(q);
        for (int c : {6, 7, 8})
            testo(q, c, c, true);
        testo(q, 9, 9, false);
        return true;
    }
    qsizetype lunghezza() const { return m_lunghezza; }
    // Writes exactly lunghezza() bytes, keys and values alternating and then the brace, and
    // returns the end.
    char *scrivi(char *o) const
    {
        for (size_t i = 0; i < m_valori.size(); ++i) {
            std::memcpy(o, chiaviMovimento[i].data(), chiaviMovimento[i].size());
            o += chiaviMovimento[i].size();
            const Valore &v = m_valori[i];
            if (v.stringa) {
                o = scriviStringa(o, reinterpret_cast<const unsigned char *>(v.p), v.n);
            } else {
                std::memcpy(o, v.p, size_t(v.n));
                o += v.n;
            }
        }
        *o++ = '}';
        return o;
    }

private:
    // Raw bytes, such as a number or null, take as many characters in the JSON as they have bytes.
    void grezzo(int i, const char *p, qsizetype n)
    {
        m_valori[size_t(i)] = {p, n, false, n};
        m_lunghezza += n;
    }
    // The int64 text needs at most 20 characters, which fits in 40. Id and year have separate
    // buffers because both must survive until scrivi.
    void numero(int i, qint64 v, std::array<char, 40> &buffer)
    {
        const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v);
        grezzo(i, buffer.data(), r.ptr - buffer.data());
    }
    void stringa(int i, const char *p, qsizetype n, qsizetype testo)
    {
        m_valori[size_t(i)] = {p, n, true, testo};
        m_lunghezza += testo;
    }
    void testo(sqlite3_stmt *q, int c, int i, bool nullo)
    {
        // Each slot has its own replacement string, so one column's replacement never overwrites
        // another's before scrivi.
        std::string &sostituto = m_sostituti[size_t(i)];
        switch (sqlite3_column_type(q, c)) {
        case SQLITE_NULL:
            if (nullo)
                grezzo(i, "null", 4);
            else
                stringa(i, "", 0, 2);
            return;
        case SQLITE_BLOB: {
            const auto *b = static_cast<const char *>(sqlite3_column_blob(q, c));
            // A BLOB is decoded as Qt decodes UTF-8, and the result is measured below like any
            // replacement.
            sostituto = QString::fromUtf8(b, sqlite3_column_bytes(q, c)).toStdString();
            break;
        }
        default: {
            const auto *p = sqlite3_column_text(q, c);
            const qsizetype n = sqlite3_column_bytes(q, c);
            // Valid text is used in place in SQLite's buffer, with no copy.
            if (const qsizetype l = lunghezzaStringa(p, n); l >= 0) {
                stringa(i, reinterpret_cast<const char *>(p), n, l);
                return;
            }
            // What the driver makes of it: SQLite's UTF-16, then Qt's UTF-8.
            const auto *u = static_cast<const QChar *>(sqlite3_column_text16(q, c));
            sostituto = QString(u, sqlite3_column_bytes16(q, c) / qsizetype(sizeof(QChar))).toStdString();
        }
        }
        const auto *s = reinterpret_cast<const unsigned char *>(sostituto.data());
        // The replacement text is measured again, because escaping changes its length.
        stringa(i, sostituto.data(), qsizetype(sostituto.size()), lunghezzaStringa(s, qsizetype(sostituto.size())));
    }
    // The amount as received when it was a JSON number, else the cents in euro (`numero`).
    void importo(sqlite3_stmt *q)
    {
        constexpr int i = 5;
        // If the stored text is a JSON number, it is written back out with scriviJson rather than
        // copied byte for byte. m_importoTesto keeps that text alive until scrivi.
        if (sqlite3_column_type(q, 10) != SQLITE_NULL) {
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(q, 10));
            const std::optional<Json> j = leggiJson(QString::fromUtf8(p, sqlite3_column_bytes(q, 10)));
            if (j && j->is_number()) {
                m_importoTesto = scriviJson(*j);
                grezzo(i, m_importoTesto.data(), qsizetype(m_importoTesto.size()));
                return;
            }
        }
        // Otherwise the cents are used: 1200 is written as 12, and 1250 as the real 12.5.
        const qint64 c = sqlite3_column_int64(q, 5);
        if (c % 100 == 0) {
            numero(i, c / 100, m_importo);
            return;
        }
        // The tree's own writer of reals, for the same digits.
        char *fine = nlohmann::detail::to_chars(m_importo.data(), m_importo.data() + m_importo.size(), double(c) / 100.0);
        grezzo(i, m_importo.data(), fine - m_importo.data());
    }

    std::array<Valore, 10> m_valori;
    // Each string here owns a column's decoded replacement text and is rewritten on the next read.
    std::array<std::string, 10> m_sostituti;
    std::string m_importoTesto;
    std::array<char, 40> m_id{}, m_anno{};
    std::array<char, 40> m_importo{};
    qsizetype m_lunghezza = 0;
};

// The year's list, on a read-only connection of its own that holds one snapshot of the
// file: read once to count the bytes (the frame's length goes first), then again to write
// them, a piece at a time, on whichever thread sends them (one at a time).
class FlussoMovimenti final : public FlussoRisposta {
public:
    static std::shared_ptr<FlussoRisposta> apri(const QString &file, qint64 anno)
    {
        // Returns null when the file cannot be opened, a statement cannot be prepared, or the
        // counting pass fails.
        auto f = std::make_shared<FlussoMovimenti>();
        if (!f->prepara(file, anno))
            return nullptr;
        return f;
    }
    ~FlussoMovimenti() override
    {
        // The statement is finalized before the connection is closed. Both handles may still be
        // null, or half-opened, after a failed prepara.
        sqlite3_finalize(m_q);
        sqlite3_close_v2(m_db);   // the read transaction ends with it
    }
    qsizetype lunghezza() const override { return m_lunghezza; }
    // Appends about circa bytes to dove. A started row is always written whole, so a piece can run
    // past circa. For example, rows of 150 and 170 bytes give a length of 323. A call with circa
    // 200 appends '[', both rows and the comma (322 bytes). The next call meets SQLITE_DONE, adds
    // ']' and ends exactly at 323.
    bool prossimi(QByteArray &dove, qsizetype circa) override
    {
        const qsizetype inizio = dove.size();
        // The opening bracket is written only on the first call; the length is at least 2, even
        // for an empty year.
        if (m_fatti == 0 && m_lunghezza > 0)
            dove.append('[');
        while (dove.size() - inizio < circa && m_fatti + (dove.size() - inizio) < m_lunghezza) {
            const int rc = sqlite3_step(m_q);
            if (rc == SQLITE_DONE) {
                dove.append(']');
                break;
            }
            if (rc != SQLITE_ROW || !m_riga.leggi(m_q))
                return false;
            const bool primo = m_righe++ == 0;
            const qsizetype da = dove.size();
            // Grows dove by the row plus, for every row after the first, a leading comma, then
            // fills that space.
            dove.resize(da + m_riga.lunghezza() + (primo ? 0 : 1));
            char *o = dove.data() + da;
            if (!primo)
                *o++ = ',';
            m_riga.scrivi(o);
        }
        m_fatti += dove.size() - inizio;
        // The rows of the snapshot cannot change: anything else is a fault of this writer.
        return m_fatti < m_lunghezza ? dove.size() > inizio : m_fatti == m_lunghezza;
    }

private:
    bool prepara(const QString &file, qint64 anno)
    {
        // NOMUTEX relies on only one thread using the connection at a time. On failure, the
        // handles are left for the destructor to release.
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            return false;
        // Waits up to 5000 ms on a locked file instead of failing at once.
        sqlite3_busy_timeout(m_db, 5000);
        if (sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK
            || sqlite3_prepare_v2(m_db,
                                  "SELECT id_movimento, id_anno, data_movimento, tipo_movimento, metodo_pagamento, importo,"
                                  " nome_categoria, descrizione, tessera_arciere, paths_allegati, importo_testo"
                                  " FROM movimenti_contabili WHERE id_anno = ? ORDER BY data_movimento, id_movimento",
                                  -1, &m_q, nullptr) != SQLITE_OK
            || sqlite3_bind_int64(m_q, 1, anno) != SQLITE_OK)
            return false;
        // The first pass only counts bytes. The read transaction it starts inside the BEGIN stays
        // open through the reset, so the second pass sees the same rows.
        qsizetype n = 0, righe = 0;
        int rc;
        while ((rc = sqlite3_step(m_q)) == SQLITE_ROW) {
            if (!m_riga.leggi(m_q))
                return false;
            n += m_riga.lunghezza();
            ++righe;
        }
        if (rc != SQLITE_DONE)
            return false;
        sqlite3_reset(m_q);   // the transaction, and its snapshot, stay
        // The brackets, every row, and one comma between rows: three rows of 100 bytes give 2 +
        // 300 + 2 = 304.
        m_lunghezza = 2 + n + std::max<qsizetype>(righe - 1, 0);
        return true;
    }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_q = nullptr;
    RigaMovimento m_riga;
    qsizetype m_lunghezza = 0, m_righe = 0;
};

} // namespace

bool creaSchemaContabilita(const QSqlDatabase &db, QString *errore)
{
    // Money columns are integer cents. Creating the tables and the index is idempotent, so this
    // can run on every opening.
    return creaSchema(
        db,
        {"CREATE TABLE IF NOT EXISTS anni_contabili ("
         " id_anno INTEGER PRIMARY KEY AUTOINCREMENT, nome_anno TEXT NOT NULL, id_anno_precedente INTEGER,"
         " saldo_iniziale_cassa INTEGER NOT NULL DEFAULT 0, saldo_iniziale_telematico INTEGER NOT NULL DEFAULT 0)",
         "CREATE TABLE IF NOT EXISTS movimenti_contabili ("
         " id_movimento INTEGER PRIMARY KEY AUTOINCREMENT, id_anno INTEGER NOT NULL, data_movimento TEXT NOT NULL,"
         " tipo_movimento TEXT NOT NULL, metodo_pagamento TEXT NOT NULL, importo INTEGER NOT NULL,"
         " nome_categoria TEXT, descrizione TEXT, tessera_arciere TEXT, paths_allegati TEXT NOT NULL DEFAULT '[]',"
         " importo_testo TEXT)",
         "CREATE INDEX IF NOT EXISTS movimenti_per_anno ON movimenti_contabili (id_anno)",
         "CREATE TABLE IF NOT EXISTS quote_arcieri ("
         " id_quota INTEGER PRIMARY KEY AUTOINCREMENT, id_anno INTEGER NOT NULL, tessera TEXT NOT NULL,"
         " id_listino INTEGER, nome_quota TEXT, importo_dovuto INTEGER NOT NULL DEFAULT 0)",
         "CREATE TABLE IF NOT EXISTS listino_quote ("
         " id_listino INTEGER PRIMARY KEY AUTOINCREMENT, nome_quota TEXT NOT NULL, importo_base INTEGER NOT NULL)"},
        errore,
        // Older files: the amount's text as received.
        {{"movimenti_contabili", "importo_testo", "TEXT"}});
}

// Returns nothing when the query fails. Balances go through numero, and a missing earlier year is
// written as JSON null.
std::optional<Json> ArchivioContabilita::anni() const
{
    Preparata pq(m_db, "SELECT id_anno, nome_anno, id_anno_precedente, saldo_iniziale_cassa, saldo_iniziale_telematico"
                       " FROM anni_contabili ORDER BY id_anno");
    QSqlQuery &q = *pq;
    if (!esegui(q))
        return std::nullopt;
    Json lista = Json::array();
    while (q.next()) {
        Json o = Json::object();
        o["id_anno"] = q.value(0).toLongLong();
        o["nome_anno"] = q.value(1).toString().toStdString();
        o["id_anno_precedente"] = q.value(2).isNull() ? Json(nullptr) : Json(q.value(2).toLongLong());
        o["saldo_iniziale_cassa"] = numero(q.value(3).toLongLong());
        o["saldo_iniziale_telematico"] = numero(q.value(4).toLongLong());
        lista.push_back(std::move(o));
    }
    return lista;
}

bool ArchivioContabilita::esisteAnno(qint64 anno) const
{
    // A failed query also answers false.
    Preparata pe(m_db, "SELECT 1 FROM anni_contabili WHERE id_anno = ?");
    QSqlQuery &e = *pe;
    e.addBindValue(anno);
    return esegui(e) && e.next();
}

std::optional<qint64> ArchivioContabilita::annoDiNome(const QString &nome) const
{
    // The schema does not make nome_anno unique; with duplicates, the first row returned wins.
    Preparata pcerca(m_db, "SELECT id_anno FROM anni_contabili WHERE nome_anno = ?");
    QSqlQuery &cerca = *pcerca;
    cerca.addBindValue(nome);
    if (!esegui(cerca) || !cerca.next())
        return std::nullopt;
    return cerca.value(0).toLongLong();
}

qint64 ArchivioContabilita::creaAnno(const QString &nome, std::optional<qint64> precedente, qint64 cassa, qint64 banca)
{
    QSqlDatabase db = m_db;
    // With an earlier year, the given balances are ignored and replaced by its closing balances.
    // An unknown earlier year makes the whole call return 0, and nothing is inserted.
    if (precedente) {
        const std::optional<Chiusura> c = chiusura(db, *precedente);
        if (!c)
            return 0;
        cassa = c->cassa;
        banca = c->banca;
    }
    db.transaction();
    Preparata pq(db, "INSERT INTO anni_contabili (nome_anno, id_anno_precedente, saldo_iniziale_cassa,"
                     " saldo_iniziale_telematico) VALUES (?, ?, ?, ?)");
    QSqlQuery &q = *pq;
    q.addBindValue(nome);
    q.addBindValue(precedente ? QVariant(*precedente) : idNullo);
    q.addBindValue(cassa);
    q.addBindValue(banca);
    if (!esegui(q)) {
        db.rollback();
        return 0;
    }
    // The new id becomes the id_anno of the carried-over rows. For example, an archer who owed
    // 5000 and paid 3000 gets a 'Riporto Contabile' row of 2000. One who paid 6000 gets no row,
    // since overpayment is not carried.
    const qint64 nuovo = q.lastInsertId().toLongLong();
    // Each archer's unpaid rest of the earlier year: fees due less income linked to them.
    if (precedente
        && !cambia(db,
                   "INSERT INTO quote_arcieri (id_anno, tessera, id_listino, nome_quota, importo_dovuto)"
                   " SELECT ?, d.tessera, NULL, 'Riporto Contabile', d.dovuto - COALESCE(p.pagato, 0) FROM"
                   " (SELECT tessera, SUM(importo_dovuto) AS dovuto FROM quote_arcieri WHERE id_anno = ?"
                   "  GROUP BY tessera) d LEFT JOIN"
                   " (SELECT tessera_arciere, SUM(importo) AS pagato FROM movimenti_contabili"
                   "  WHERE id_anno = ? AND tipo_movimento = 'Entrata' AND tessera_arciere IS NOT NULL"
                   "  GROUP BY tessera_arciere) p ON p.tessera_arciere = d.tessera"
                   " WHERE d.dovuto - COALESCE(p.pagato, 0) > 0",
                   {nuovo, *precedente, *precedente})) {
        db.rollback();
        return 0;
    }
    db.commit();
    return nuovo;
}

std::optional<QList<qint64>> ArchivioContabilita::eliminaAnno(qint64 anno)
{
    QSqlDatabase db = m_db;
    QList<qint64> movimenti;
    // The ids are read before deleting, so the caller gets the movements that were removed.
    Preparata pelenco(db, "SELECT id_movimento FROM movimenti_contabili WHERE id_anno = ?");
    QSqlQuery &elenco = *pelenco;
    elenco.addBindValue(anno);
    if (!esegui(elenco))
        return std::nullopt;
    while (elenco.next())
        movimenti.append(elenco.value(0).toLongLong());
    db.transaction();
    // The year's movements and fees go first, then the year itself. Any failure rolls back all
    // three deletes.
    for (const char *sql : {"DELETE FROM movimenti_contabili WHERE id_anno = ?",
                            "DELETE FROM quote_arcieri WHERE id_anno = ?",
                            "DELETE FROM anni_contabili WHERE id_anno = ?"}) {
        if (!cambia(db, sql, {anno})) {
            db.rollback();
            return std::nullopt;
        }
    }
    db.commit();
    return movimenti;
}

bool ArchivioContabilita::modificaSaldi(qint64 anno, qint64 cassa, qint64 banca)
{
    // Sets the opening balances directly; an earlier year's closing is not recomputed here.
    return cambia(m_db, "UPDATE anni_contabili SET saldo_iniziale_cassa = ?, saldo_iniziale_telematico = ? WHERE id_anno = ?",
                  {cassa, banca, anno}, 1);
}

std::shared_ptr<FlussoRisposta> ArchivioContabilita::movimenti(qint64 anno) const
{
    // The stream opens the same file by name on a connection of its own, separate from m_db.
    return FlussoMovimenti::apri(m_db.databaseName(), anno);
}

qint64 ArchivioContabilita::aggiungiMovimento(qint64 anno, const QString &data, const QString &tipo,
                                              const QString &metodo, qint64 importo, const QString &categoria,
                                              const QString &descrizione, const QString &tessera)
{
    // Category, description and card are stored as NULL only when their QString is null. Returns
    // the new id, or 0 when the insert fails.
    Preparata pq(m_db, "INSERT INTO movimenti_contabili (id_anno, data_movimento, tipo_movimento, metodo_pagamento, importo,"
                       " nome_categoria, descrizione, tessera_arciere) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    QSqlQuery &q = *pq;
    q.addBindValue(anno);
    q.addBindValue(data);
    q.addBindValue(tipo);
    q.addBindValue(metodo);
    q.addBindValue(importo);
    q.addBindValue(oNullo(categoria));
    q.addBindValue(oNullo(descrizione));
    q.addBindValue(oNullo(tessera));
    return esegui(q) ? q.lastInsertId().toLongLong() : 0;
}

qint64 ArchivioContabilita::aggiungiMovimento(qint64 anno, const CampiMovimento &m)
{
    const qint64 nuovo = aggiungiMovimento(anno, m.data, m.tipo, m.metodo, m.importo, m.categoria, m.descrizione, m.tessera);
    // The received amount text is stored afterwards, and the outcome of that update is not
    // checked. FlussoMovimenti later prefers that text when it parses as a number.
    if (nuovo)
        cambia(m_db, "UPDATE movimenti_contabili SET importo_testo = ? WHERE id_movimento = ?", {m.testoImporto, nuovo});
    return nuovo;
}

bool ArchivioContabilita::modificaMovimento(qint64 movimento, const CampiMovimento &m)
{
    // An empty category becomes NULL and a card goes through oNullo. The description is bound as
    // given.
    return cambia(m_db,
                  "UPDATE movimenti_contabili SET data_movimento = ?, nome_categoria = ?, descrizione = ?, importo = ?,"
                  " importo_testo = ?, tipo_movimento = ?, metodo_pagamento = ?, tessera_arciere = ?"
                  " WHERE id_movimento = ?",
                  {m.data, m.categoria.isEmpty() ? testoNullo : QVariant(m.categoria), m.descrizione, m.importo,
                   m.testoImporto, m.tipo, m.metodo, oNullo(m.tessera), movimento},
                  1);
}

bool ArchivioContabilita::eliminaMovimento(qint64 movimento)
{
    return cambia(m_db, "DELETE FROM movimenti_contabili WHERE id_movimento = ?", {movimento}, 1);
}

std::optional<QStringList> ArchivioContabilita::categorie() const
{
    // Distinct category names, sorted, with NULL and empty ones left out.
    Preparata pq(m_db, "SELECT DISTINCT nome_categoria FROM movimenti_contabili WHERE nome_categoria IS NOT NULL"
                       " AND nome_categoria <> '' ORDER BY nome_categoria");
    QSqlQuery &q = *pq;
    if (!esegui(q))
        return std::nullopt;
    QStringList nomi;
    while (q.next())
        nomi.append(q.value(0).toString());
    return nomi;
}

std::optional<std::pair<qint64, QStringList>> ArchivioContabilita::allegati(qint64 movimento) const
{
    // Returns the movement's year and its attachment paths as parsed by elencoPaths, or nothing
    // for an unknown movement.
    Preparata pq(m_db, "SELECT id_anno, paths_allegati FROM movimenti_contabili WHERE id_movimento = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(movimento);
    if (!esegui(q) || !q.next())
        return std::nullopt;
    return std::pair{q.value(0).toLongLong(), elencoPaths(q.value(1).toString())};
}

bool ArchivioContabilita::impostaAllegati(qint64 movimento, const QStringList &paths)
{
    return cambia(m_db, "UPDATE movimenti_contabili SET paths_allegati = ? WHERE id_movimento = ?",
                  {testoPaths(paths), movimento});
}

std::optional<Json> ArchivioContabilita::quote(qint64 anno) const
{
    // totale_pagato is all of the archer's income in that year, so it repeats on each of their
    // rows. For example, two fee rows and 3000 paid both show 30.0.
    Preparata pq(m_db, "SELECT q.tessera, q.id_listino, q.nome_quota, q.importo_dovuto, COALESCE((SELECT SUM(m.importo)"
                       " FROM movimenti_contabili m WHERE m.id_anno = q.id_anno AND m.tipo_movimento = 'Entrata'"
                       " AND m.tessera_arciere = q.tessera), 0) FROM quote_arcieri q WHERE q.id_anno = ? ORDER BY q.id_quota");
    QSqlQuery &q = *pq;
    q.addBindValue(anno);
    if (!esegui(q))
        return std::nullopt;
    Json righe = Json::array();
    while (q.next())
        righe.push_back(Json{{"tessera", q.value(0).toString().toStdString()},
                             {"id_listino", q.value(1).isNull() ? Json(nullptr) : Json(q.value(1).toLongLong())},
                             {"nome_quota", q.value(2).isNull() ? Json(nullptr) : Json(q.value(2).toString().toStdString())},
                             {"importo_dovuto", double(q.value(3).toLongLong()) / 100.0},
                             {"totale_pagato", double(q.value(4).toLongLong()) / 100.0}});
    return righe;
}

bool ArchivioContabilita::impostaQuota(qint64 anno, const QString &tessera, qint64 voce, qint64 importo)
{
    // voce 0 means no price list item: the name stays NULL and COALESCE(id_listino, 0) = 0 matches
    // rows without an item. With an item, its name is copied from the price list, and an unknown
    // item gives false.
    QVariant nome = testoNullo;
    if (voce) {
        Preparata pl(m_db, "SELECT nome_quota FROM listino_quote WHERE id_listino = ?");
        QSqlQuery &l = *pl;
        l.addBindValue(voce);
        if (!esegui(l) || !l.next())
            return false;
        nome = l.value(0).toString();
    }
    // The same item twice for one archer and year updates the amount.
    Preparata pu(m_db, "UPDATE quote_arcieri SET importo_dovuto = ? WHERE tessera = ? AND id_anno = ?"
                       " AND COALESCE(id_listino, 0) = ?");
    QSqlQuery &u = *pu;
    u.addBindValue(importo);
    u.addBindValue(tessera);
    u.addBindValue(anno);
    u.addBindValue(voce);
    if (!esegui(u))
        return false;
    // An update that matches no row falls through to an insert. For example, setting item 3 twice
    // for one archer and year leaves one row with the second amount.
    return u.numRowsAffected() != 0
           || cambia(m_db,
                     "INSERT INTO quote_arcieri (id_anno, tessera, id_listino, nome_quota, importo_dovuto)"
                     " VALUES (?, ?, ?, ?, ?)",
                     {anno, tessera, voce ? QVariant(voce) : idNullo, nome, importo});
}

bool ArchivioContabilita::modificaQuota(qint64 anno, const QString &tessera, qint64 voce, qint64 importo)
{
    // Matches rows the same way as impostaQuota, including voce 0 for rows without an item.
    return cambia(m_db,
                  "UPDATE quote_arcieri SET importo_dovuto = ? WHERE tessera = ? AND id_anno = ?"
                  " AND COALESCE(id_listino, 0) = ?",
                  {importo, tessera, anno, voce}, -1);
}

bool ArchivioContabilita::eliminaQuota(qint64 anno, const QString &tessera, qint64 voce)
{
    return cambia(m_db, "DELETE FROM quote_arcieri WHERE tessera = ? AND id_anno = ? AND COALESCE(id_listino, 0) = ?",
                  {tessera, anno, voce}, -1);
}

bool ArchivioContabilita::importaQuote(qint64 anno, qint64 precedente, const QVariantList &esclusi)
{
    // One ? per excluded item: two exclusions give " AND p.id_listino NOT IN (?,?)". The binds
    // then follow the placeholders: anno, precedente, the exclusions, anno.
    QStringList segnaposti;
    for (qsizetype i = 0; i < esclusi.size(); ++i)
        segnaposti << QStringLiteral("?");
    // Copies the earlier year's fee rows that have a price list item, except carried-over rows,
    // excluded items, and items the archer already has in the new year.
    Preparata pq(m_db, QStringLiteral("INSERT INTO quote_arcieri (id_anno, tessera, id_listino, nome_quota, importo_dovuto)"
                             " SELECT ?, p.tessera, p.id_listino, p.nome_quota, p.importo_dovuto FROM quote_arcieri p"
                             " WHERE p.id_anno = ? AND p.id_listino IS NOT NULL"
                             " AND COALESCE(p.nome_quota, '') <> 'Riporto Contabile'%1"
                             " AND NOT EXISTS (SELECT 1 FROM quote_arcieri n WHERE n.id_anno = ?"
                             "  AND n.tessera = p.tessera AND n.id_listino = p.id_listino) ORDER BY p.id_quota")
                  .arg(segnaposti.isEmpty() ? QString()
                                            : QStringLiteral(" AND p.id_listino NOT IN (%1)").arg(segnaposti.join(','))));
    QSqlQuery &q = *pq;
    q.addBindValue(anno);
    q.addBindValue(precedente);
    for (const QVariant &v : esclusi)
        q.addBindValue(v);
    q.addBindValue(anno);
    return esegui(q);
}

qint64 ArchivioContabilita::aggiungiQuota(qint64 anno, const QString &tessera, qint64 voce, const QString &nome,
                                          qint64 importo)
{
    // Always inserts, even if the archer already has that item in that year.
    Preparata pq(m_db, "INSERT INTO quote_arcieri (id_anno, tessera, id_listino, nome_quota, importo_dovuto) VALUES (?, ?, ?, ?, ?)");
    QSqlQuery &q = *pq;
    q.addBindValue(anno);
    q.addBindValue(tessera);
    q.addBindValue(voce ? QVariant(voce) : idNullo);
    q.addBindValue(oNullo(nome));
    q.addBindValue(importo);
    return esegui(q) ? q.lastInsertId().toLongLong() : 0;
}

bool ArchivioContabilita::collegaQuote(qint64 anno, const QString &nome, qint64 voce)
{
    // Links every fee of that name in the year to the item, for example rows first entered without
    // one.
    return cambia(m_db, "UPDATE quote_arcieri SET id_listino = ? WHERE id_anno = ? AND nome_quota = ?", {voce, anno, nome});
}

QStringList ArchivioContabilita::arcieriDellAnno(qint64 anno) const
{
    // UNION drops duplicate cards. An empty card fails <> '', and so does a NULL one, since NULL
    // <> '' is not true. A failed query gives an empty list.
    Preparata pq(m_db, "SELECT tessera FROM quote_arcieri WHERE id_anno = ? UNION SELECT tessera_arciere"
                       " FROM movimenti_contabili WHERE id_anno = ? AND tessera_arciere <> ''");
    QSqlQuery &q = *pq;
    q.addBindValue(anno);
    q.addBindValue(anno);
    QStringList tessere;
    for (bool letta = esegui(q); letta && q.next();)
        tessere.append(q.value(0).toString());
    return tessere;
}

QString ArchivioContabilita::arciereDelMovimento(qint64 movimento) const
{
    Preparata pq(m_db, "SELECT tessera_arciere FROM movimenti_contabili WHERE id_movimento = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(movimento);
    // Returns an empty string for an unknown movement or a NULL card.
    return esegui(q) && q.next() ? q.value(0).toString() : QString();
}

// Amounts are reals in euro; the total due is the items' reals added up (10.05 + 10.15
// gives 20.200000000000003), so the client's reading in cents is what counts.
Json ArchivioContabilita::riepilogo(const QString &tessera) const
{
    Json righe = Json::array();
    // The archer's years: those with a fee or with income linked to their card.
    Preparata panni(m_db, "SELECT a.id_anno, a.nome_anno FROM anni_contabili a WHERE"
                          " EXISTS (SELECT 1 FROM quote_arcieri q WHERE q.id_anno = a.id_anno AND q.tessera = ?) OR"
                          " EXISTS (SELECT 1 FROM movimenti_contabili m WHERE m.id_anno = a.id_anno"
                          "  AND m.tipo_movimento = 'Entrata' AND m.tessera_arciere = ?) ORDER BY a.id_anno");
    QSqlQuery &anni = *panni;
    anni.addBindValue(tessera);
    anni.addBindValue(tessera);
    if (!esegui(anni))
        return righe;
    while (anni.next()) {
        const qint64 anno = anni.value(0).toLongLong();
        Json dettagli = Json::array();
        // A failed fee query leaves the year with no details and a total due of 0.
        double dovuto = 0;
        Preparata pvoci(m_db, "SELECT nome_quota, importo_dovuto FROM quote_arcieri WHERE id_anno = ? AND tessera = ?"
                              " ORDER BY id_quota");
        QSqlQuery &voci = *pvoci;
        voci.addBindValue(anno);
        voci.addBindValue(tessera);
        if (esegui(voci))
            while (voci.next()) {
                const double euro = double(voci.value(1).toLongLong()) / 100.0;
                dovuto += euro;
                dettagli.push_back(Json{{"nome_quota", voci.value(0).toString().toStdString()}, {"importo", euro}});
            }
        Preparata ppagato(m_db, "SELECT COALESCE(SUM(importo), 0) FROM movimenti_contabili WHERE id_anno = ?"
                                " AND tipo_movimento = 'Entrata' AND tessera_arciere = ?");
        QSqlQuery &pagato = *ppagato;
        pagato.addBindValue(anno);
        pagato.addBindValue(tessera);
        // Income is summed in cents by SQL and divided once, so totale_pagato has no added
        // rounding drift.
        const qint64 versato = esegui(pagato) && pagato.next() ? pagato.value(0).toLongLong() : 0;
        righe.push_back(Json{{"nome_anno", anni.value(1).toString().toStdString()},
                             {"totale_dovuto", dovuto},
                             {"totale_pagato", double(versato) / 100.0},
                             {"dettagli", std::move(dettagli)}});
    }
    return righe;
}

std::optional<Json> ArchivioContabilita::listino() const
{
    // Returns nothing when the query fails; base amounts are written in euro.
    Preparata pq(m_db, "SELECT id_listino, nome_quota, importo_base FROM listino_quote ORDER BY id_listino");
    QSqlQuery &q = *pq;
    if (!esegui(q))
        return std::nullopt;
    Json voci = Json::array();
    while (q.next())
        voci.push_back(Json{{"id_listino", q.value(0).toLongLong()},
                            {"nome_quota", q.value(1).toString().toStdString()},
                            {"importo_base", double(q.value(2).toLongLong()) / 100.0}});
    return voci;
}

qint64 ArchivioContabilita::aggiungiVoce(const QString &nome, qint64 importo)
{
    // Returns the new item's id, or 0 when the insert fails.
    Preparata pq(m_db, "INSERT INTO listino_quote (nome_quota, importo_base) VALUES (?, ?)");
    QSqlQuery &q = *pq;
    q.addBindValue(nome);
    q.addBindValue(importo);
    return esegui(q) ? q.lastInsertId().toLongLong() : 0;
}

bool ArchivioContabilita::modificaVoce(qint64 voce, const QString &nome, qint64 importo, qint64 anno)
{
    QSqlDatabase db = m_db;
    db.transaction();
    // The rename reaches only the fee rows of year anno; other years keep the old name. A new
    // importo_base does not change any importo_dovuto. Both updates run in one transaction.
    if (!cambia(db, "UPDATE listino_quote SET nome_quota = ?, importo_base = ? WHERE id_listino = ?", {nome, importo, voce}, 1)
        || !cambia(db, "UPDATE quote_arcieri SET nome_quota = ? WHERE id_listino = ? AND id_anno = ?", {nome, voce, anno})) {
        db.rollback();
        return false;
    }
    db.commit();
    return true;
}

bool ArchivioContabilita::eliminaVoce(qint64 voce)
{
    // Fee rows that used the item keep its id_listino.
    return cambia(m_db, "DELETE FROM listino_quote WHERE id_listino = ?", {voce}, 1);
}

} // namespace srv
