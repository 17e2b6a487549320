#pragma once
// What an archer's own `set_vet` may change in the stored `vet`. The server keeps:
// - the registration states of the followed competitions (vet[0]): an entry the server
//   holds keeps its status mark, a new entry (or a changed one the staff have not
//   answered yet) is stored with one status, the waiting mark ("⏳"), whatever marks it
//   carries; a turn the server holds an entry for is never emptied (sent as "", as no
//   text, or left out of a shorter `partecipi`): a registration is left only by its
//   withdrawal ("d:"), which is the archer's, and its answer in `stato_disiscrizione`
//   stays the staff's; the turn count is the stored record's or the club calendar's (a
//   competition it does not know: the sent count, refused above `turniMassimi`); a
//   competition the staff answered is never dropped by leaving it out of the list (only a
//   past manual registration, which the athlete's list purges, may go); a list of
//   competitions that is not one (null reads as empty) is refused;
// - the assigned trainings (vet[2]): the stored entries, their order and the
//   instructor's fields; from the archer only `descrizione`, `score` and
//   `allenamento_privato` of the entry matched by its day and kind;
// - the instructor's note (vet[3]) and every slot after it.
// A slot the archer did not send stays as stored. The texts keep their format.
#include "json_server.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

namespace srv {

// The tail of a `cose_da_fare` that links attachments: this marker, then ids ended by ",".
inline const QString marcatoreAllegati = QStringLiteral("\n\nAllegat_ijd87:");

// The most turns a competition can have.
inline constexpr int turniMassimi = 99;

// The club calendar of the base record `base`: its vet[0] (an empty list when it has none).
Json calendarioDelClub(const std::string &base);

// The `vet` text to store for `inviato`, given the stored one and the club calendar;
// nullopt when `inviato` is not a JSON list within the nesting limit, its vet[0] is not a
// list or it claims a turn count no competition has. Unchanged texts come back as they were sent.
std::optional<QByteArray> vetDellAtleta(const QByteArray &inviato, const QByteArray &memorizzato,
                                        const Json &calendario);
// The same with the club's base record as stored.
std::optional<QByteArray> vetDellAtleta(const QByteArray &inviato, const QByteArray &memorizzato,
                                        const std::string &base = {});

} // namespace srv
