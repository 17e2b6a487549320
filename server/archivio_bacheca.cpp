// SQL of the notice board: its messages, newest first, with the paths of their
// attachments.
#include "archivio.h"

#include <QSqlQuery>
#include <QVariant>

namespace srv {

bool creaSchemaBacheca(const QSqlDatabase &db, QString *errore)
{
    // Creating the table is idempotent. paths_allegati starts as '[]', an empty JSON list of
    // attachment paths.
    return creaSchema(db,
                      {"CREATE TABLE IF NOT EXISTS messaggi_bacheca ("
                       " id_messaggio INTEGER PRIMARY KEY AUTOINCREMENT, titolo TEXT NOT NULL, testo TEXT NOT NULL,"
                       " data_creazione TEXT NOT NULL, paths_allegati TEXT NOT NULL DEFAULT '[]')"},
                      errore);
}

namespace {

QString escapeLike(QString s)
{
    // The backslash is replaced first; otherwise the backslashes added before % and _ would be
    // doubled again. For example, 50%_a\b becomes 50\%\_a\\b, which then matches literally under
    // ESCAPE '\'.
    s.replace('\\', "\\\\").replace('%', "\\%").replace('_', "\\_");
    return s;
}

} // namespace

qint64 Archivio::aggiungiMessaggio(const RigaMessaggio &m)
{
    // Returns the new message's id, or 0 when the insert fails.
    Preparata pq(db(), "INSERT INTO messaggi_bacheca (titolo, testo, data_creazione, paths_allegati) VALUES (?, ?, ?, ?)");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(m.titolo));
    q.addBindValue(testo(m.testo));
    q.addBindValue(testo(m.dataCreazione));
    q.addBindValue(testo(m.pathsAllegati));
    if (!esegui(q))
        return 0;
    return q.lastInsertId().toLongLong();
}

std::vector<RigaMessaggio> Archivio::messaggi(int quanti, int scarto, const QString &ricerca) const
{
    // Returns a page of messages, newest id first: quanti=20 with scarto=40 gives rows 41 to 60.
    // With a search, the two LIKE placeholders come before LIMIT and OFFSET, so the binds below
    // must follow that order.
    QString sql = "SELECT id_messaggio, titolo, testo, data_creazione, paths_allegati FROM messaggi_bacheca";
    if (!ricerca.isEmpty())
        sql += " WHERE titolo LIKE ? ESCAPE '\\' OR testo LIKE ? ESCAPE '\\'";
    sql += " ORDER BY id_messaggio DESC LIMIT ? OFFSET ?";
    Preparata pq(db(), sql);
    QSqlQuery &q = *pq;
    if (!ricerca.isEmpty()) {
        // The surrounding % turn the escaped text into a substring match, tried on the title and
        // on the text.
        const QString modello = '%' + escapeLike(ricerca) + '%';
        q.addBindValue(modello);
        q.addBindValue(modello);
    }
    q.addBindValue(quanti);
    q.addBindValue(scarto);
    std::vector<RigaMessaggio> righe;
    if (!esegui(q))
        return righe;
    while (q.next())
        righe.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                         q.value(3).toString(), q.value(4).toString()});
    return righe;
}

std::optional<RigaMessaggio> Archivio::messaggio(qint64 id) const
{
    // Returns nothing for an unknown id or a failed query.
    Preparata pq(db(), "SELECT id_messaggio, titolo, testo, data_creazione, paths_allegati FROM messaggi_bacheca WHERE id_messaggio = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(id);
    if (!esegui(q) || !q.next())
        return std::nullopt;
    return RigaMessaggio{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                         q.value(3).toString(), q.value(4).toString()};
}

bool Archivio::impostaAllegati(qint64 id, const QString &pathsAllegatiJson)
{
    // True only when exactly one message row was changed, so an unknown id gives false. The edit
    // and the removal below follow the same rule.
    Preparata pq(db(), "UPDATE messaggi_bacheca SET paths_allegati = ? WHERE id_messaggio = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(pathsAllegatiJson));
    q.addBindValue(id);
    return esegui(q) && q.numRowsAffected() == 1;
}

bool Archivio::modificaMessaggio(qint64 id, const QString &titolo, const QString &testoMessaggio)
{
    Preparata pq(db(), "UPDATE messaggi_bacheca SET titolo = ?, testo = ? WHERE id_messaggio = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(titolo));
    q.addBindValue(testo(testoMessaggio));
    q.addBindValue(id);
    return esegui(q) && q.numRowsAffected() == 1;
}

bool Archivio::eliminaMessaggio(qint64 id)
{
    Preparata pq(db(), "DELETE FROM messaggi_bacheca WHERE id_messaggio = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(id);
    return esegui(q) && q.numRowsAffected() == 1;
}

} // namespace srv
