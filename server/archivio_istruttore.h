#pragma once
// SQL of the instructor's attachment library (beyond what `Archivio` keeps for every
// area): an owner's list, an edit that keeps unchanged images, a removal. Made for one
// call over the calling thread's connection of an `Archivio`.
#include "archivio.h"
#include "json_server.h"

#include <QList>
#include <functional>
#include <optional>

namespace srv {

class ArchivioIstruttore {
public:
    explicit ArchivioIstruttore(Archivio &a) : m_archivio(a), m_db(a.sql()) {}

    // The owner's attachments by id, as the list replies them (id, title, description).
    std::optional<Json> allegatiDi(const QString &proprietario) const;
    // Title, description and images at once: an image equal to the stored one keeps its
    // version, a changed one gets `nuovaVersione()`, the positions past the last go.
    bool modificaAllegato(qint64 id, const QString &titolo, const QString &descrizione,
                          const QList<QByteArray> &immagini, const std::function<QString()> &nuovaVersione);
    // The attachment with its images.
    bool eliminaAllegato(qint64 id);

private:
    Archivio &m_archivio;
    QSqlDatabase m_db;
};

} // namespace srv
