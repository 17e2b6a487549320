// Archer list and removal for the club administration commands.
#include "archivio.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace srv {

namespace {


// The profile tables (photo, Telegram id, notifications) may be missing in an older file.
bool haTabella(const QSqlDatabase &db, const QString &nome)
{
    // True only when the lookup runs and sqlite_master lists a table of exactly that name. A
    // failed lookup counts as an absent table, so callers skip the table instead of failing.
    Preparata pq(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(nome);
    return esegui(q) && q.next();
}

} // namespace

// Lists every archer by card number, with dati kept as raw bytes. A failed query returns an empty
// list, which looks the same as an empty table.
std::vector<RigaArciere> Archivio::arcieri() const
{
    Preparata pq(db(), "SELECT tessera, ruoli, dati, stamp FROM arcieri ORDER BY tessera");
    QSqlQuery &q = *pq;
    std::vector<RigaArciere> righe;
    if (!esegui(q))
        return righe;
    while (q.next()) {
        RigaArciere r;
        r.tessera = q.value(0).toString();
        r.ruoli = q.value(1).toString();
        r.dati = q.value(2).toByteArray();
        r.stamp = q.value(3).toString();
        righe.push_back(std::move(r));
    }
    return righe;
}

std::optional<QByteArray> Archivio::fotoProfiloAdmin(const QString &tessera) const
{
    // There is no photo when the photo table is absent, when the card has no row, or when the
    // stored image is empty.
    if (!haTabella(db(), QStringLiteral("foto_profilo")))
        return std::nullopt;
    Preparata pq(db(), "SELECT immagine FROM foto_profilo WHERE tessera = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(tessera));
    if (!esegui(q) || !q.next())
        return std::nullopt;
    const QByteArray b = q.value(0).toByteArray();
    return b.isEmpty() ? std::nullopt : std::optional<QByteArray>(b);
}

bool Archivio::eliminaArciere(const QString &tessera)
{
    QSqlDatabase d = db();
    // The archer and that card's rows in the profile tables go in one transaction. Unless exactly
    // one archer row is deleted, everything rolls back and the result is false.
    d.transaction();
    Preparata pq(d, "DELETE FROM arcieri WHERE tessera = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(tessera));
    if (!esegui(q) || q.numRowsAffected() != 1) {
        d.rollback();
        return false;
    }
    for (const char *tabella : {"foto_profilo", "telegram", "notifiche"}) {
        if (!haTabella(d, QLatin1String(tabella)))
            continue;
        // The table name is pasted into the SQL because a bound value cannot name a table. It only
        // ever comes from the fixed list above.
        Preparata pf(d, QStringLiteral("DELETE FROM %1 WHERE tessera = ?").arg(QLatin1String(tabella)));
        QSqlQuery &f = *pf;
        f.addBindValue(testo(tessera));
        if (!esegui(f)) {
            d.rollback();
            return false;
        }
    }
    return d.commit();
}

bool Archivio::salvaRuoli(const std::vector<std::pair<QString, QString>> &ruoli)
{
    QSqlDatabase d = db();
    // Every pair goes in one transaction. A card with no row is not an error, but any failed
    // statement rolls back all the pairs. An empty list just commits.
    d.transaction();
    for (const auto &[tessera, testoRuoli] : ruoli) {
        Preparata pq(d, "UPDATE arcieri SET ruoli = ? WHERE tessera = ?");
        QSqlQuery &q = *pq;
        q.addBindValue(testo(testoRuoli));
        q.addBindValue(testo(tessera));
        if (!esegui(q)) {
            d.rollback();
            return false;
        }
    }
    return d.commit();
}

} // namespace srv
