// Archer list and removal for the club administration commands.
#include "archivio.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace srv {

namespace {

bool esegui(QSqlQuery &q)
{
    if (q.exec())
        return true;
    qWarning("archivio: %s", qPrintable(q.lastError().text()));
    return false;
}

QString testo(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

// Profile photos live in a table of their own, which an older file may lack.
bool haTabellaFoto(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'foto_profilo'");
    return esegui(q) && q.next();
}

} // namespace

std::vector<RigaArciere> Archivio::arcieri() const
{
    QSqlQuery q(db());
    q.setForwardOnly(true);
    q.prepare("SELECT tessera, ruoli, dati, stamp FROM arcieri ORDER BY tessera");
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
    if (!haTabellaFoto(db()))
        return std::nullopt;
    QSqlQuery q(db());
    q.setForwardOnly(true);
    q.prepare("SELECT immagine FROM foto_profilo WHERE tessera = ?");
    q.addBindValue(testo(tessera));
    if (!esegui(q) || !q.next())
        return std::nullopt;
    const QByteArray b = q.value(0).toByteArray();
    return b.isEmpty() ? std::nullopt : std::optional<QByteArray>(b);
}

bool Archivio::eliminaArciere(const QString &tessera)
{
    QSqlDatabase d = db();
    d.transaction();
    QSqlQuery q(d);
    q.prepare("DELETE FROM arcieri WHERE tessera = ?");
    q.addBindValue(testo(tessera));
    if (!esegui(q) || q.numRowsAffected() != 1) {
        d.rollback();
        return false;
    }
    if (haTabellaFoto(d)) {
        QSqlQuery f(d);
        f.prepare("DELETE FROM foto_profilo WHERE tessera = ?");
        f.addBindValue(testo(tessera));
        if (!esegui(f)) {
            d.rollback();
            return false;
        }
    }
    return d.commit();
}

} // namespace srv
