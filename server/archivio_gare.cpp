// SQL of the competitions: the national calendar and the followed competitions of every
// archer, for the registration lists.
#include "archivio.h"

#include <QSqlQuery>
#include <QVariant>

namespace srv {

// The calendar table is keyed by competition code, so each code has at most one row and saving it
// again replaces that row (see salvaGaraCalendario).
bool creaSchemaGare(const QSqlDatabase &db, QString *errore)
{
    return creaSchema(db,
                      {"CREATE TABLE IF NOT EXISTS calendario ("
                       " codice TEXT PRIMARY KEY, data TEXT NOT NULL, luogo TEXT NOT NULL, tipo TEXT NOT NULL,"
                       " organizzatore TEXT NOT NULL, regione TEXT NOT NULL, id_tipo INTEGER NOT NULL,"
                       " classe TEXT NOT NULL)"},
                      errore);
}

namespace {
// Reads columns by position, so it depends on the column order of colonneCalendario: a column
// added or moved there must be added or moved here too.
RigaCalendario rigaCalendario(const QSqlQuery &q)
{
    return {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
            q.value(4).toString(), q.value(5).toString(), q.value(6).toInt(), q.value(7).toString()};
}
// Shared SELECT prefix: callers append their own WHERE or ORDER BY clause after it.
const char *colonneCalendario = "SELECT codice, data, luogo, tipo, organizzatore, regione, id_tipo, classe FROM calendario";
} // namespace

// INSERT OR REPLACE swaps the whole row when the code already exists, so saving the same calendar
// twice updates it instead of failing on the primary key.
bool Archivio::salvaGaraCalendario(const RigaCalendario &g)
{
    Preparata pq(db(), "INSERT OR REPLACE INTO calendario (codice, data, luogo, tipo, organizzatore, regione, id_tipo, classe)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    QSqlQuery &q = *pq;
    // The six text fields are bound in the order of the column list, then idTipo as an integer,
    // then classe, matching the eight placeholders.
    for (const QString &v : {g.codice, g.data, g.luogo, g.tipo, g.organizzatore, g.regione})
        q.addBindValue(testo(v));
    q.addBindValue(g.idTipo);
    q.addBindValue(testo(g.classe));
    return esegui(q);
}

bool Archivio::svuotaCalendario()
{
    return cambia(db(), "DELETE FROM calendario", {});
}

// Null both when the query fails and when no row has the code, so the caller cannot tell the two
// apart.
std::optional<RigaCalendario> Archivio::garaCalendario(const QString &codice) const
{
    Preparata pq(db(), QString::fromLatin1(colonneCalendario) + " WHERE codice = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(codice));
    if (!esegui(q) || !q.next())
        return std::nullopt;
    return rigaCalendario(q);
}

// Sorted by code; a failed query gives the same empty list as an empty table.
std::vector<RigaCalendario> Archivio::calendario() const
{
    std::vector<RigaCalendario> out;
    Preparata pq(db(), QString::fromLatin1(colonneCalendario) + " ORDER BY codice");
    QSqlQuery &q = *pq;
    if (esegui(q))
        while (q.next())
            out.push_back(rigaCalendario(q));
    return out;
}

std::vector<GareSeguite> Archivio::gareSeguite() const
{
    // The record's parts are stored as bytes: read as text for the JSON functions.
    Preparata pq(db(), "SELECT tessera, dati, json_extract(CAST(vet AS TEXT), '$[0]') FROM arcieri"
                       " WHERE CASE WHEN json_valid(CAST(vet AS TEXT)) THEN json_type(CAST(vet AS TEXT), '$[0]') END = 'array'"
                       " ORDER BY tessera");
    QSqlQuery &q = *pq;
    std::vector<GareSeguite> righe;
    if (!esegui(q))
        return righe;
    while (q.next())
        righe.push_back({q.value(0).toString(), q.value(1).toByteArray(), q.value(2).toByteArray()});
    return righe;
}

} // namespace srv
