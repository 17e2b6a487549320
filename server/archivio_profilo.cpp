// Archer profile tables: the profile photo with its hash, the Telegram id, the
// notifications sent to the archer's devices; the password hash and the notification
// token live in the archers' table.
#include "archivio.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace srv {

// Every statement uses IF NOT EXISTS, so it can run on each start. The trailing list gives the two
// sender columns of notifiche again, with the same definitions they have in the CREATE TABLE.
bool creaSchemaProfilo(const QSqlDatabase &db, QString *errore)
{
    return creaSchema(db,
                      {"CREATE TABLE IF NOT EXISTS foto_profilo ("
                       " tessera TEXT PRIMARY KEY, immagine BLOB NOT NULL, hash TEXT NOT NULL)",
                       "CREATE TABLE IF NOT EXISTS telegram (tessera TEXT PRIMARY KEY, id_telegram TEXT NOT NULL)",
                       "CREATE TABLE IF NOT EXISTS notifiche ("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT, tessera TEXT NOT NULL, titolo TEXT NOT NULL,"
                       " testo TEXT NOT NULL, data TEXT NOT NULL, mittente TEXT NOT NULL DEFAULT '',"
                       " mittente_attivo TEXT NOT NULL DEFAULT '')",
                       "CREATE INDEX IF NOT EXISTS notifiche_tessera ON notifiche (tessera)"},
                      errore,
                      {{"notifiche", "mittente", "TEXT NOT NULL DEFAULT ''"},
                       {"notifiche", "mittente_attivo", "TEXT NOT NULL DEFAULT ''"}});
}

// Gives nullopt both when the query fails and when the card has no photo, so a caller cannot tell
// the two apart. The size is passed to lasciaSeGrande only after the bytes are copied into f.
std::optional<Archivio::Foto> Archivio::foto(const QString &tessera) const
{
    Preparata pq(db(), "SELECT immagine, hash FROM foto_profilo WHERE tessera = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(tessera));
    if (!esegui(q) || !q.next())
        return std::nullopt;
    Foto f{q.value(0).toByteArray(), q.value(1).toString()};
    pq.lasciaSeGrande(f.immagine.size());
    return f;
}

bool Archivio::salvaFoto(const QString &tessera, const QByteArray &immagine)
{
    // Lowercase hex of the SHA-256 digest, always 64 characters, stored next to the bytes it was
    // computed from.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(immagine, QCryptographicHash::Sha256).toHex());
    // An upsert on the tessera primary key keeps one photo per card, and it replaces the image and
    // the hash together.
    Preparata pq(db(), "INSERT INTO foto_profilo (tessera, immagine, hash) VALUES (?, ?, ?)"
                       " ON CONFLICT(tessera) DO UPDATE SET immagine = excluded.immagine, hash = excluded.hash");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(tessera));
    // A null QByteArray binds as SQL NULL and would violate NOT NULL, so it is swapped for an
    // empty one that stores zero bytes.
    q.addBindValue(QVariant(immagine.isNull() ? QByteArray("") : immagine));
    q.addBindValue(hash);
    return esegui(q);
}

QString Archivio::idTelegram(const QString &tessera) const
{
    Preparata pq(db(), "SELECT id_telegram FROM telegram WHERE tessera = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(tessera));
    if (!esegui(q) || !q.next())
        return {};
    return q.value(0).toString();
}

bool Archivio::salvaIdTelegram(const QString &tessera, const QString &id)
{
    // An empty id removes the row rather than storing it, so idTelegram answers empty both after a
    // removal and for a card never set.
    if (id.isEmpty())
        return cambia(db(), "DELETE FROM telegram WHERE tessera = ?", {testo(tessera)});
    Preparata pq(db(), "INSERT INTO telegram (tessera, id_telegram) VALUES (?, ?)"
                       " ON CONFLICT(tessera) DO UPDATE SET id_telegram = excluded.id_telegram");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(tessera));
    q.addBindValue(id);
    return esegui(q);
}

bool Archivio::salvaHashPassword(const QString &tessera, const QString &hash)
{
    Preparata pq(db(), "UPDATE arcieri SET password = ? WHERE tessera = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(hash));
    q.addBindValue(testo(tessera));
    // Succeeds only when exactly one row changed, so an unknown card gives false just as a failed
    // query does.
    return esegui(q) && q.numRowsAffected() == 1;
}

bool Archivio::salvaTokenNotifica(const QString &tessera, const QString &token)
{
    Preparata pq(db(), "UPDATE arcieri SET token_notifica = ? WHERE tessera = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(token));
    q.addBindValue(testo(tessera));
    return esegui(q) && q.numRowsAffected() == 1;
}

std::optional<QString> Archivio::tesseraDelToken(const QString &token) const
{
    // Refused before the query, so an empty token never matches an archer whose stored token is
    // empty.
    if (token.isEmpty())
        return std::nullopt;
    Preparata pq(db(), "SELECT tessera FROM arcieri WHERE token_notifica = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(token);
    if (!esegui(q) || !q.next())
        return std::nullopt;
    // Only the first matching row is read, and the query sets no order.
    return q.value(0).toString();
}

qint64 Archivio::aggiungiNotifica(const QString &tessera, const RigaNotifica &n)
{
    Preparata pq(db(), "INSERT INTO notifiche (tessera, titolo, testo, data, mittente, mittente_attivo)"
                       " VALUES (?, ?, ?, ?, ?, ?)");
    QSqlQuery &q = *pq;
    // The values are bound in the INSERT's column order.
    for (const QString &v : {tessera, n.titolo, n.testo, n.data, n.mittente, n.mittenteAttivo})
        q.addBindValue(testo(v));
    if (!esegui(q))
        return 0;
    return q.lastInsertId().toLongLong();
}

qint64 Archivio::notificheDelGiorno(const QString &mittente, const QString &giorno) const
{
    // Compares the first ten characters of data, the day part when it is written as yyyy-MM-dd,
    // with giorno.
    Preparata pq(db(), "SELECT COUNT(*) FROM notifiche WHERE mittente = ? AND substr(data, 1, 10) = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(mittente));
    q.addBindValue(testo(giorno));
    // Gives -1 on failure, so it stays distinct from a real count of 0.
    return esegui(q) && q.next() ? q.value(0).toLongLong() : -1;
}

std::vector<RigaNotifica> Archivio::notifiche(const QString &tessera, bool gestoreGare) const
{
    Preparata pq(db(), "SELECT id, titolo, testo, data, mittente, mittente_attivo FROM notifiche"
                       " WHERE tessera = ? OR (? AND tessera = '') ORDER BY id DESC");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(tessera));
    q.addBindValue(gestoreGare ? 1 : 0);
    std::vector<RigaNotifica> righe;
    // A failed query gives the same empty list as no notifications.
    if (!esegui(q))
        return righe;
    while (q.next())
        righe.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                         q.value(4).toString(), q.value(5).toString()});
    return righe;
}

} // namespace srv
