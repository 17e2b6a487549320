/*
 * Handles an instructor's training attachments and their images over the Archivio's connection. It
 * lists an owner's attachments as JSON. An edit rewrites the title, the description and the
 * changed images in one transaction. A removal deletes an attachment and its images. Image reads
 * and writes go through the Archivio's own methods, which run inside the transaction opened here.
 */
#include "archivio_istruttore.h"

#include <QSqlQuery>
#include <QVariant>

namespace srv {

std::optional<Json> ArchivioIstruttore::allegatiDi(const QString &proprietario) const
{
    Preparata pq(m_db, "SELECT id_allegato, titolo, descrizione FROM allegati_allenamento WHERE proprietario = ?"
                       " ORDER BY id_allegato");
    QSqlQuery &q = *pq;
    q.addBindValue(testo(proprietario));
    if (!esegui(q))
        return std::nullopt;
    Json lista = Json::array();
    while (q.next())
        lista.push_back(Json{{"id", q.value(0).toLongLong()},
                             {"titolo", q.value(1).toString().toStdString()},
                             {"descrizione", q.value(2).toString().toStdString()}});
    return lista;
}

bool ArchivioIstruttore::modificaAllegato(qint64 id, const QString &titolo, const QString &descrizione,
                                          const QList<QByteArray> &immagini,
                                          const std::function<QString()> &nuovaVersione)
{
    QSqlDatabase db = m_db;
    db.transaction();
    bool ok = cambia(db, "UPDATE allegati_allenamento SET titolo = ?, descrizione = ? WHERE id_allegato = ?",
                     {titolo, testo(descrizione), id});
    // Images are compared position by position: one equal to the stored bytes is skipped and keeps
    // its version, so only changed or new positions call nuovaVersione; the loop stops at the
    // first failed save.
    for (int i = 0; ok && i < immagini.size(); ++i) {
        const std::optional<QByteArray> vecchia = m_archivio.immagineAllegato(id, i);
        if (vecchia && *vecchia == immagini[i])
            continue;
        ok = m_archivio.salvaImmagineAllegato(id, i, nuovaVersione(), immagini[i]);
    }
    // Drops the stored positions from the new count on: with 2 images, positions 2 and up are
    // removed; an empty list removes them all.
    ok = ok && cambia(db, "DELETE FROM immagini_allegato WHERE id_allegato = ? AND posizione >= ?",
                      {id, int(immagini.size())});
    if (!ok) {
        db.rollback();
        return false;
    }
    db.commit();
    return true;
}

bool ArchivioIstruttore::eliminaAllegato(qint64 id)
{
    QSqlDatabase db = m_db;
    db.transaction();
    // The images go first, then the attachment row; a failure in either step rolls both back.
    if (!cambia(db, "DELETE FROM immagini_allegato WHERE id_allegato = ?", {id}) ||
        !cambia(db, "DELETE FROM allegati_allenamento WHERE id_allegato = ?", {id})) {
        db.rollback();
        return false;
    }
    db.commit();
    return true;
}

} // namespace srv
