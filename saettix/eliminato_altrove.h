#pragma once
// A page that shows one record (a movement, a warehouse item) whose record another device
// deleted: the dialogs over it close, it leaves with the result true (the list behind
// reloads), and the window says why, so that nothing is offered that cannot succeed.
// The list page that opened it tells it, when a load no longer holds its record:
//
//     if (m_dettaglio && !trovato)
//         eliminatoAltrove(m_dettaglio, QStringLiteral("Il movimento è stato eliminato da un altro dispositivo."));
namespace tk {
class Pagina;
}
class QString;

void eliminatoAltrove(tk::Pagina *pagina, const QString &testo);
