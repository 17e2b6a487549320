/*
 * Stores the warehouse in three tables: items, loans and photos. Its queries turn rows into the
 * JSON the lists reply with, and its writes change items, loans and photos. A loan is open while
 * data_restituzione is NULL, and an item's pieces out on loan are the sum of quantita_prestata
 * over its open loans, as both inventario and inPrestito compute it. Writes with several steps (a
 * new item with its code, an item's removal, a partial return) run in one transaction on a copy of
 * the connection handle and roll back at the first failed step. Loan lists turn card numbers into
 * archer names through the Archivio's archer records.
 */
#include "archivio_magazzino.h"

#include <QHash>
#include <QSqlQuery>
#include <QUuid>

namespace srv {

bool creaSchemaMagazzino(const QSqlDatabase &db, QString *errore)
{
    // Loans and photos point to items through id_articolo without a foreign key, so
    // eliminaArticolo has to delete them itself; the tessera index serves the lookups of loans by
    // card.
    return creaSchema(db,
                      {"CREATE TABLE IF NOT EXISTS articoli_magazzino ("
                       " id_articolo INTEGER PRIMARY KEY AUTOINCREMENT, codice_univoco TEXT NOT NULL UNIQUE,"
                       " nome_articolo TEXT NOT NULL, descrizione TEXT NOT NULL DEFAULT '',"
                       " categoria TEXT NOT NULL DEFAULT '', quantita_totale INTEGER NOT NULL DEFAULT 1)",
                       "CREATE TABLE IF NOT EXISTS prestiti ("
                       " id_prestito INTEGER PRIMARY KEY AUTOINCREMENT, id_articolo INTEGER NOT NULL,"
                       " tessera TEXT NOT NULL, quantita_prestata INTEGER NOT NULL DEFAULT 1, data_prestito TEXT,"
                       " data_scadenza TEXT, data_restituzione TEXT)",
                       "CREATE INDEX IF NOT EXISTS prestiti_tessera ON prestiti (tessera)",
                       "CREATE TABLE IF NOT EXISTS foto_magazzino (id_foto INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " id_articolo INTEGER NOT NULL, path TEXT NOT NULL UNIQUE)"},
                      errore,
                      {{"articoli_magazzino", "descrizione", "TEXT NOT NULL DEFAULT ''"},
                       {"articoli_magazzino", "categoria", "TEXT NOT NULL DEFAULT ''"},
                       {"articoli_magazzino", "quantita_totale", "INTEGER NOT NULL DEFAULT 1"}});
}

namespace {

Json testoONullo(const QVariant &v)
{
    // SQL NULL becomes JSON null, while an empty string stays "", unlike nonVuotoONullo.
    return v.isNull() ? Json(nullptr) : Json(v.toString().toStdString());
}

// "" stored for none: null in the lists.
Json nonVuotoONullo(const QVariant &v)
{
    return v.isNull() || v.toString().isEmpty() ? Json(nullptr) : Json(v.toString().toStdString());
}

} // namespace

std::optional<Json> ArchivioMagazzino::inventario() const
{
    // The subquery adds up each item's open loans, and COALESCE turns the NULL that SUM gives over
    // no rows into 0; items sort by name without case, with the id breaking ties between equal
    // names.
    Preparata pq(m_db, "SELECT a.id_articolo, a.nome_articolo, a.codice_univoco, a.categoria, a.descrizione,"
                       " a.quantita_totale, (SELECT COALESCE(SUM(p.quantita_prestata), 0) FROM prestiti p"
                       "  WHERE p.id_articolo = a.id_articolo AND p.data_restituzione IS NULL)"
                       " FROM articoli_magazzino a ORDER BY a.nome_articolo COLLATE NOCASE, a.id_articolo");
    QSqlQuery &q = *pq;
    if (!esegui(q))
        return std::nullopt;
    Json lista = Json::array();
    while (q.next()) {
        Json o = Json::object();
        o["id_articolo"] = q.value(0).toLongLong();
        o["nome"] = q.value(1).toString().toStdString();
        o["codice_univoco"] = q.value(2).toString().toStdString();
        o["nome_categoria"] = nonVuotoONullo(q.value(3));
        o["descrizione"] = nonVuotoONullo(q.value(4));
        o["quantita_totale"] = q.value(5).toLongLong();
        o["quantita_in_prestito"] = q.value(6).toLongLong();
        lista.push_back(std::move(o));
    }
    return lista;
}

bool ArchivioMagazzino::esisteArticolo(qint64 articolo) const
{
    Preparata pq(m_db, "SELECT 1 FROM articoli_magazzino WHERE id_articolo = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(articolo);
    // A failed query reads as a missing item.
    return esegui(q) && q.next();
}

std::optional<qint64> ArchivioMagazzino::quantitaTotale(qint64 articolo) const
{
    Preparata pq(m_db, "SELECT quantita_totale FROM articoli_magazzino WHERE id_articolo = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(articolo);
    if (!esegui(q) || !q.next())
        return std::nullopt;
    // Null for an unknown item and for a failed query.
    return q.value(0).toLongLong();
}

qint64 ArchivioMagazzino::inPrestito(qint64 articolo) const
{
    Preparata pq(m_db, "SELECT COALESCE(SUM(quantita_prestata), 0) FROM prestiti"
                       " WHERE id_articolo = ? AND data_restituzione IS NULL");
    QSqlQuery &q = *pq;
    q.addBindValue(articolo);
    // 0 both when nothing is out and when the query fails.
    return esegui(q) && q.next() ? q.value(0).toLongLong() : 0;
}

qint64 ArchivioMagazzino::aggiungiArticolo(const QString &nome, const QString &descrizione, const QString &categoria,
                                           qint64 quantita)
{
    QSqlDatabase db = m_db;
    db.transaction();
    // The item is first inserted with a random UUID as its code, which satisfies the NOT NULL
    // UNIQUE column. The code is then rewritten from the new id: id 7 gives "MAG-0007", id 12345
    // gives "MAG-12345", since the width is only a minimum. The transaction keeps a failed rewrite
    // from leaving the UUID behind.
    const qint64 id = aggiungiArticolo(QUuid::createUuid().toString(QUuid::WithoutBraces), nome, categoria, descrizione,
                                       quantita);
    if (!id || !cambia(db, "UPDATE articoli_magazzino SET codice_univoco = ? WHERE id_articolo = ?",
                       {QStringLiteral("MAG-%1").arg(id, 4, 10, QLatin1Char('0')), id})) {
        db.rollback();
        return 0;
    }
    db.commit();
    return id;
}

qint64 ArchivioMagazzino::aggiungiArticolo(const QString &codice, const QString &nome, const QString &categoria,
                                           const QString &descrizione, qint64 quantita)
{
    Preparata pq(m_db, "INSERT INTO articoli_magazzino (codice_univoco, nome_articolo, categoria, descrizione, quantita_totale)"
                       " VALUES (?, ?, ?, ?, ?)");
    QSqlQuery &q = *pq;
    q.addBindValue(codice);
    q.addBindValue(nome);
    q.addBindValue(categoria);
    q.addBindValue(descrizione);
    q.addBindValue(quantita);
    // The new row's id, or 0 when the insert fails (for example on a duplicate codice_univoco).
    return esegui(q) ? q.lastInsertId().toLongLong() : 0;
}

bool ArchivioMagazzino::modificaArticolo(qint64 articolo, const QString &nome, const QString &descrizione,
                                         const QString &categoria, qint64 quantita)
{
    return cambia(m_db,
                  "UPDATE articoli_magazzino SET nome_articolo = ?, descrizione = ?, categoria = ?, quantita_totale = ?"
                  " WHERE id_articolo = ?",
                  {nome, descrizione, categoria, quantita, articolo});
}

bool ArchivioMagazzino::eliminaArticolo(qint64 articolo)
{
    QSqlDatabase db = m_db;
    db.transaction();
    // Loans and photo rows go before the item, all in one transaction, so a failure leaves all
    // three tables as they were; only the photo rows are removed here, not the files their paths
    // name.
    for (const char *sql : {"DELETE FROM prestiti WHERE id_articolo = ?", "DELETE FROM foto_magazzino WHERE id_articolo = ?",
                            "DELETE FROM articoli_magazzino WHERE id_articolo = ?"}) {
        if (!cambia(db, sql, {articolo})) {
            db.rollback();
            return false;
        }
    }
    db.commit();
    return true;
}

QList<qint64> ArchivioMagazzino::articoli() const
{
    Preparata pq(m_db, "SELECT id_articolo FROM articoli_magazzino ORDER BY id_articolo");
    QSqlQuery &q = *pq;
    QList<qint64> id;
    if (esegui(q))
        while (q.next())
            id << q.value(0).toLongLong();
    return id;
}

Json ArchivioMagazzino::vociPrestito(const QString &condizione, const QVariantList &valori, bool recentiPrima) const
{
    // condizione is pasted into the WHERE clause as text and valori are bound in order, so its ?
    // placeholders must match valori one for one; it may use the aliases p and a.
    Preparata pq(m_db, QStringLiteral("SELECT p.id_prestito, p.tessera, a.nome_articolo, a.codice_univoco, p.quantita_prestata,"
                             " p.data_prestito, p.data_scadenza, p.data_restituzione"
                             " FROM prestiti p JOIN articoli_magazzino a ON a.id_articolo = p.id_articolo"
                             " WHERE %1 ORDER BY p.id_prestito %2")
                  .arg(condizione, recentiPrima ? QStringLiteral("DESC") : QStringLiteral("ASC")));
    QSqlQuery &q = *pq;
    for (const QVariant &v : valori)
        q.addBindValue(v);
    Json lista = Json::array();
    // A failed query gives the same empty array as no matching loans.
    if (!esegui(q))
        return lista;
    // Caches each card's display name, so each archer's record is read once per call. A name and
    // surname are joined and trimmed, so a lone name gives just the name. A missing record,
    // unreadable data or an empty result falls back to the card itself.
    QHash<QString, QString> nomi;
    while (q.next()) {
        const QString tessera = q.value(1).toString();
        auto nome = nomi.find(tessera);
        if (nome == nomi.end()) {
            QString n;
            if (const auto r = m_archivio.arciere(tessera)) {
                const std::optional<Json> d = leggiJson(r->dati.toStdString());
                if (d)
                    n = (testoJson(*d, "nome") + ' ' + testoJson(*d, "cognome")).trimmed();
            }
            nome = nomi.insert(tessera, n.isEmpty() ? tessera : n);
        }
        Json v = Json::object();
        v["id_prestito"] = q.value(0).toLongLong();
        v["nome_arciere"] = nome->toStdString();
        v["nome_articolo"] = q.value(2).toString().toStdString();
        v["codice_univoco"] = q.value(3).toString().toStdString();
        v["quantita_prestata"] = q.value(4).toLongLong();
        v["data_prestito"] = testoONullo(q.value(5));
        v["data_scadenza"] = testoONullo(q.value(6));
        v["data_restituzione"] = testoONullo(q.value(7));
        lista.push_back(std::move(v));
    }
    return lista;
}

bool ArchivioMagazzino::aggiungiPrestito(qint64 articolo, const QString &tessera, qint64 quantita, const QString &dal,
                                         const QVariant &scadenza, const QVariant &reso)
{
    // With reso null the loan is open; a date in reso records a loan already returned.
    return cambia(m_db,
                  "INSERT INTO prestiti (id_articolo, tessera, quantita_prestata, data_prestito, data_scadenza,"
                  " data_restituzione) VALUES (?, ?, ?, ?, ?, ?)",
                  {articolo, tessera, quantita, dal, scadenza, reso});
}

QString ArchivioMagazzino::tesseraDelPrestito(qint64 prestito) const
{
    Preparata pq(m_db, "SELECT tessera FROM prestiti WHERE id_prestito = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(prestito);
    // Empty for an unknown loan or a failed query.
    return esegui(q) && q.next() ? q.value(0).toString() : QString();
}

qint64 ArchivioMagazzino::articoloDelPrestito(qint64 prestito) const
{
    Preparata pq(m_db, "SELECT id_articolo FROM prestiti WHERE id_prestito = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(prestito);
    return esegui(q) && q.next() ? q.value(0).toLongLong() : 0;
}

QStringList ArchivioMagazzino::tessereInPrestito(qint64 articolo) const
{
    // DISTINCT lists a card once even when it holds several open loans of the item.
    Preparata pq(m_db, "SELECT DISTINCT tessera FROM prestiti WHERE id_articolo = ? AND data_restituzione IS NULL");
    QSqlQuery &q = *pq;
    q.addBindValue(articolo);
    QStringList tessere;
    // Reads rows only when the query ran; a failure gives an empty list.
    for (bool letta = esegui(q); letta && q.next();)
        tessere.append(q.value(0).toString());
    return tessere;
}

bool ArchivioMagazzino::chiudiPrestito(qint64 prestito, qint64 resi, const QString &quando)
{
    QSqlDatabase db = m_db;
    // Only an open loan is read, so closing a closed or unknown loan fails before any write.
    Preparata pleggi(db, "SELECT id_articolo, tessera, quantita_prestata, data_prestito, data_scadenza FROM prestiti"
                         " WHERE id_prestito = ? AND data_restituzione IS NULL");
    QSqlQuery &leggi = *pleggi;
    leggi.addBindValue(prestito);
    if (!esegui(leggi) || !leggi.next())
        return false;
    const qint64 lenti = leggi.value(2).toLongLong();
    // Returning more than was lent is refused before the transaction starts.
    if (resi > lenti)
        return false;
    db.transaction();
    // The loan row keeps only the pieces returned and gets the return date; for example, 5 lent
    // and 2 returned leaves a closed row of 2 and a new open loan of 3.
    bool riuscito = cambia(db, "UPDATE prestiti SET quantita_prestata = ?, data_restituzione = ? WHERE id_prestito = ?",
                           {resi, quando, prestito});
    if (riuscito && resi < lenti)
        riuscito = cambia(db,
                          "INSERT INTO prestiti (id_articolo, tessera, quantita_prestata, data_prestito, data_scadenza)"
                          " VALUES (?, ?, ?, ?, ?)",
                          {leggi.value(0), leggi.value(1), lenti - resi, leggi.value(3), leggi.value(4)});
    if (!riuscito) {
        db.rollback();
        return false;
    }
    db.commit();
    return true;
}

QStringList ArchivioMagazzino::pathsFoto(qint64 articolo) const
{
    QStringList paths;
    // id_foto grows with each insert, so paths come back in the order they were added.
    Preparata pq(m_db, "SELECT path FROM foto_magazzino WHERE id_articolo = ? ORDER BY id_foto");
    QSqlQuery &q = *pq;
    q.addBindValue(articolo);
    if (esegui(q))
        while (q.next())
            paths << q.value(0).toString();
    return paths;
}

bool ArchivioMagazzino::aggiungiFoto(qint64 articolo, const QString &path)
{
    // path is UNIQUE across the whole table, so a path already stored, even for another item, is
    // silently skipped rather than failing.
    return cambia(m_db, "INSERT OR IGNORE INTO foto_magazzino (id_articolo, path) VALUES (?, ?)", {articolo, path});
}

bool ArchivioMagazzino::eliminaFoto(qint64 articolo, const QString &path)
{
    // Both the item and the path must match, so a path of another item is left untouched.
    return cambia(m_db, "DELETE FROM foto_magazzino WHERE id_articolo = ? AND path = ?", {articolo, path});
}

} // namespace srv
