#pragma once
// A creating command carried out once: the module sends it as
// "una_volta||" + mark + "||" + the command's own text, the mark made once per command
// (a tap), so that every copy of it (the channel's resend after a time-out, a retry of the
// same form) carries the same one. The server keeps the reply under the login and the
// mark and answers a copy with it, running nothing again, across connections and restarts.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace unaVolta {

inline constexpr char nomeComando[] = "una_volta";

// The commands that create or replace something: a movement, a loan, an item, a message
// or its file, an archer, an assigned training, a registration, a fee, a field, a
// competition. The server's table marks the same ones (`Regole::crea`). The archer's own
// record part (`set_vet`) keeps its own road: a store sent without a reply is never
// resent blindly, the record is read again first.
bool creante(QStringView nome);
// The names, for the check that the server marks the same ones.
const QStringList &creanti();

// A new mark: 32 hex digits of the system's random source.
QString nuovaMarca();

// The text on the wire of `testo` under `marca`.
QString avvolgi(const QString &marca, const QString &testo);

// A received text taken apart: the mark and the command's own text.
struct Avvolto {
    QByteArray marca;
    QByteArray testo;
};
// None: not a "una_volta" text. A mark of 16 to 64 letters, digits, "-" or "_"; anything
// else gives an empty mark (the server refuses it).
std::optional<Avvolto> dividi(const QByteArray &testo);

} // namespace unaVolta
