#pragma once
// The user's roles changed while the program runs. The server pushes the new roles text
// ("Aggiornamento_ruoli||C_Gm_") when an administrator changes them, and again before it
// refuses a command whose role the session no longer has. Home applies it: an open page
// of an area whose role is gone leaves, with the pages above it, and the user is back
// at a home rebuilt with the rights they now have, told why.
//
//     cambioRuoli::richiedi(pagina, {"A_", "Gm_"});   // the staff panel opening an area
//     if (auto ruoli = cambioRuoli::daAvviso(testo)) cambioRuoli::applica(navigatore(), *ruoli);
//
// In assistance the session's roles are the assisted archer's and stay as they are.
#include <QString>
#include <QStringList>

#include <optional>

namespace tk {
class Navigatore;
class Pagina;
}

namespace cambioRuoli {

// The roles text of a push, none when the push is of another kind.
std::optional<QString> daAvviso(const QString &avviso);
// Any one of `token` opens `pagina`.
void richiedi(tk::Pagina *pagina, const QStringList &token);
// Whether the roles text `ruoli` opens `pagina` (a page without tokens always).
bool ammessa(const tk::Pagina *pagina, const QString &ruoli);
// Takes `ruoli` as the session's: when a page on `navigatore` is no longer open to
// them, every page above the first goes and "Non hai più accesso a quest'area: i tuoi
// ruoli sono cambiati." shows; then `Cambiamenti::ruoli` fires. False when nothing changed.
bool applica(tk::Navigatore *navigatore, const QString &ruoli);
// The message of an area no longer open to the user.
QString testoAreaTolta();

} // namespace cambioRuoli
