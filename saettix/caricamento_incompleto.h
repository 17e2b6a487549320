#pragma once
// A record that stands on the server without some of its files: the questions asked
// about it, and the files kept on the device until they reach it.
//
//     const bool esci = co_await caricamentoIncompleto::chiedi(this, {
//         .oggetto = QStringLiteral("movimento"), .premessa = QStringLiteral("Il movimento è già registrato"),
//         .mancanti = 2, .comandoElimina = Comando(QStringLiteral("elimina_movimento")) << 12});
//     TK_ESCI_SE_CHIUSA(g);
//     if (esci) chiudi(true);
//
// `chiedi`, when an editor is left after a failed upload: the dialog "<Oggetto> incompleto"
// (object name "dialogo<Oggetto>Incompleto") offers "Annulla", "Elimina" and "Tieni".
// "Annulla" or a dismissal gives false; "Tieni" gives true. "Elimina" sends
// `comandoElimina`: "ok" shows "<Oggetto> eliminato." and gives true; any other reply or
// a channel failure writes "Errore eliminazione <oggetto>: " and the cause, shows the red
// "Errore durante l'eliminazione del <oggetto>." and gives false.
//
// `offri`, when a record opens whose files were kept on the device (the program closed,
// or the editor was left, while they were sent): the dialog "Allegati non caricati"
// ("dialogoAllegatiInSospeso") with "Lascia senza" and "Invia"; a dismissal decides nothing.
// The texts are built for a masculine noun.
//
// The files kept: `conserva` writes those of `chiave` not kept yet, whole, on a worker
// (the quit waits for it), under the application's data folder, one folder per key;
// `togli` drops one (by its stored name) once it is on the server, `dimentica` all of a
// key, `inSospeso` reads them back (an entry that no longer reads is left out).
#include "comando.h"
#include "lettura_file.h"

#include <QCoroTask>
#include <QList>
#include <QString>

class QWidget;

namespace caricamentoIncompleto {

struct Domanda
{
    QString oggetto;          // lower case: "messaggio", "movimento"
    QString premessa;         // "Il messaggio è già in bacheca"
    qsizetype mancanti = 0;   // files not on the server
    Comando comandoElimina{QString()};   // "elimina_messaggio_bacheca" and the id
};

QCoro::Task<bool> chiedi(QWidget *pagina, Domanda d);

enum class Scelta { Invia, LasciaSenza, Dopo };
QCoro::Task<Scelta> offri(QWidget *pagina, QString oggetto, qsizetype mancanti);

QCoro::Task<bool> conserva(QString chiave, QList<FileDaCaricare> file);
void togli(const QString &chiave, const QString &memorizzato);
void dimentica(const QString &chiave);
QCoro::Task<QList<FileDaCaricare>> inSospeso(QString chiave);

} // namespace caricamentoIncompleto
