#pragma once
// What an archer's own `set_vet` may change in the stored `vet`. The server keeps:
// - the registration states of the followed competitions (vet[0]): an entry the server
//   holds keeps its status mark, a new entry is stored waiting ("⏳") whatever mark it
//   carries, a withdrawal ("d:") is the archer's, and its answer in
//   `stato_disiscrizione` stays the staff's;
// - the attachments the instructor linked to the assigned trainings (vet[2]): each
//   entry's `cose_da_fare` keeps the stored entry's attachment tail at the same place.
// The texts keep their format; only marks and tails are put back.
#include "json_server.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace srv {

// The tail of a `cose_da_fare` that links attachments: this marker, then ids ended by ",".
inline const QString marcatoreAllegati = QStringLiteral("\n\nAllegat_ijd87:");

// The `vet` text to store for `inviato`, given the stored one; nullopt when `inviato` is
// not a JSON list within the nesting limit. Unchanged texts come back as they were sent.
std::optional<QByteArray> vetDellAtleta(const QByteArray &inviato, const QByteArray &memorizzato);

} // namespace srv
