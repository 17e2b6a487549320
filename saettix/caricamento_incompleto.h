#pragma once
// The question a page asks when it is left after a failed upload, while the record it
// created stands on the server without some of its files: keep it without them, delete
// it, or stay.
//
//     const bool esci = co_await caricamentoIncompleto::chiedi(this, {
//         .oggetto = QStringLiteral("movimento"), .premessa = QStringLiteral("Il movimento è già registrato"),
//         .mancanti = 2, .comandoElimina = QStringLiteral("elimina_movimento||12")});
//     TK_ESCI_SE_CHIUSA(g);
//     if (esci) chiudi(true);
//
// The dialog "<Oggetto> incompleto" (object name "dialogo<Oggetto>Incompleto") offers
// "Annulla", "Elimina" and "Tieni". "Annulla" or a dismissal gives false; "Tieni" gives
// true. "Elimina" sends `comandoElimina`: "ok" shows "<Oggetto> eliminato." and gives
// true; any other reply or a channel failure writes "Errore eliminazione <oggetto>: " and
// the cause, shows the red "Errore durante l'eliminazione del <oggetto>." and gives false.
// The texts are built for a masculine noun.
#include <QCoroTask>
#include <QString>

class QWidget;

namespace caricamentoIncompleto {

struct Domanda
{
    QString oggetto;          // lower case: "messaggio", "movimento"
    QString premessa;         // "Il messaggio è già in bacheca"
    qsizetype mancanti = 0;   // files not on the server
    QString comandoElimina;   // "elimina_messaggio_bacheca||<id>"
};

QCoro::Task<bool> chiedi(QWidget *pagina, Domanda d);

} // namespace caricamentoIncompleto
