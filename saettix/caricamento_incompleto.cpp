/*
 * Asks the user what to do with a record left without some of its attachments, and keeps those
 * attachments on the device until they can be sent. Both dialogs are coroutines that await the
 * dialog's closing and check a page guard after each suspension, giving a neutral answer if the
 * page went away. Stored files live in one folder per key, named from a SHA-256 fingerprint, with
 * an elenco.json index beside them. The four functions that touch the folder hold one process-wide
 * mutex, so the worker-side write and read cannot interleave with `togli` or `dimentica`.
 */
#include "caricamento_incompleto.h"

#include "comando.h"
#include "dati_globali.h"
#include "json.h"
#include "lettura_file.h"
#include "toolkit/barriera_uscita.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/guardia.h"
#include "toolkit/lavori.h"
#include "toolkit/messaggi.h"
#include "toolkit/testi.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace caricamentoIncompleto {

namespace {

QString maiuscola(const QString &s)
{
    // Upper-cases only the first character, so "movimento" becomes "Movimento" for the titles and
    // object names; an empty string stays empty.
    return s.left(1).toUpper() + s.mid(1);
}

// The premise, the missing files, the question.
QString testo(const Domanda &d)
{
    // Only exactly 1 takes the singular: with premessa "Il movimento è già registrato" and 2
    // missing, the text reads "Il movimento è già registrato, ma 2 allegati non sono stati
    // caricati." and then the question; 0 would also take the plural.
    return d.premessa
        + (d.mancanti == 1 ? QStringLiteral(", ma 1 allegato non è stato caricato.")
                           : QStringLiteral(", ma %1 allegati non sono stati caricati.").arg(d.mancanti))
        + QStringLiteral(" Vuoi tenerlo senza gli allegati mancanti o eliminarlo?");
}

// "Questo movimento ha 2 allegati non caricati. Vuoi inviarli ora o lasciare il movimento senza?"
QString testoInSospeso(const QString &oggetto, qsizetype mancanti)
{
    return QStringLiteral("Questo ") + oggetto
        + (mancanti == 1 ? QStringLiteral(" ha 1 allegato non caricato. Vuoi inviarlo ora")
                         : QStringLiteral(" ha %1 allegati non caricati. Vuoi inviarli ora").arg(mancanti))
        + QStringLiteral(" o lasciare il ") + oggetto + QStringLiteral(" senza?");
}

// ---- the files kept on the device ----------------------------------------------------
// <dati>/caricamenti/<hash of the key>/elenco.json holds the key and, in order, each file's
// name and stored name; its content is <hash of the stored name>.b64 beside it.

QMutex &serratura()
{
    // A function-local static, so the mutex is created on first use and shared by every caller.
    static QMutex m;
    return m;
}

QString impronta(const QString &testo)
{
    // Keeps the first 32 hex digits of the SHA-256, giving a fixed-length name whatever characters
    // the key or stored name contains.
    return QString::fromLatin1(QCryptographicHash::hash(testo.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

QString cartellaDi(const QString &chiave)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/caricamenti/")
        + impronta(chiave);
}

QString fileDati(const QString &cartella, const QString &memorizzato)
{
    return cartella + QLatin1Char('/') + impronta(memorizzato) + QStringLiteral(".b64");
}

bool scriviTutto(const QString &percorso, const QByteArray &dati)
{
    QSaveFile f(percorso);
    // QSaveFile writes to a temporary and replaces the target only on commit, so a failed or short
    // write leaves any earlier file in place.
    return f.open(QIODevice::WriteOnly) && f.write(dati) == dati.size() && f.commit();
}

// The entries of the key's list (objects with "nome" and "memorizzato"); empty when none.
Json elencoDi(const QString &cartella)
{
    QFile f(cartella + QStringLiteral("/elenco.json"));
    if (!f.open(QIODevice::ReadOnly))
        return Json::array();
    // A missing file, an unreadable one, or one that is not an object, reads as no entries, so
    // callers start a fresh list instead of failing.
    const tk::Esito<Json> letto = json::leggi(f.readAll(), json::Atteso::Oggetto);
    if (!letto)
        return Json::array();
    const Json &file = json::lista(*letto, "file");
    return file.is_array() ? file : Json::array();
}

bool scriviElenco(const QString &chiave, const QString &cartella, const Json &file)
{
    // The whole index, key and entries together, is rewritten on each call.
    const Json tutto{{"chiave", chiave.toStdString()}, {"file", file}};
    return scriviTutto(cartella + QStringLiteral("/elenco.json"), json::codifica(tutto).toUtf8());
}

bool haMemorizzato(const Json &file, const QString &memorizzato)
{
    for (const Json &v : file)
        if (json::testo(v, "memorizzato") == memorizzato)
            return true;
    return false;
}

// On a worker: the files not kept yet are written, then the list.
bool scriviInSospeso(const QString &chiave, const QList<FileDaCaricare> &nuovi)
{
    QMutexLocker blocco(&serratura());
    const QString cartella = cartellaDi(chiave);
    if (!QDir().mkpath(cartella))
        return false;
    Json file = elencoDi(cartella);
    for (const FileDaCaricare &f : nuovi) {
        // Entries without a stored name, or already listed, are skipped, so calling again with the
        // same files neither duplicates entries nor rewrites content.
        if (f.memorizzato.isEmpty() || haMemorizzato(file, f.memorizzato))
            continue;
        // On a failed data write it returns false at once and the index keeps its previous
        // content.
        if (!scriviTutto(fileDati(cartella, f.memorizzato), f.b64.toLatin1()))
            return false;
        file.push_back({{"nome", f.nome.toStdString()}, {"memorizzato", f.memorizzato.toStdString()}});
    }
    return scriviElenco(chiave, cartella, file);
}

QList<FileDaCaricare> leggiInSospeso(const QString &chiave)
{
    QMutexLocker blocco(&serratura());
    const QString cartella = cartellaDi(chiave);
    QList<FileDaCaricare> out;
    for (const Json &v : elencoDi(cartella)) {
        // The name and stored name come from the entry; the members between them start empty, and
        // `b64` is filled from the data file below.
        FileDaCaricare f{json::testo(v, "nome"), {}, {}, json::testo(v, "memorizzato")};
        QFile d(fileDati(cartella, f.memorizzato));
        // An entry lacking either name, or whose data file cannot be opened, is left out without
        // notice.
        if (f.nome.isEmpty() || f.memorizzato.isEmpty() || !d.open(QIODevice::ReadOnly))
            continue;
        f.b64 = QString::fromLatin1(d.readAll());
        out.append(std::move(f));
    }
    return out;
}

} // namespace

QCoro::Task<bool> chiedi(QWidget *pagina, Domanda d)
{
    // Checked after each co_await: if the page is gone while the dialog or the command is pending,
    // the coroutine returns false without touching it.
    tk::Guardia g(pagina);
    const QString nome = maiuscola(d.oggetto);
    auto *dialogo = new tk::Dialogo({.titolo = nome + QStringLiteral(" incompleto")});
    dialogo->setObjectName(QStringLiteral("dialogo") + nome + QStringLiteral("Incompleto"));
    dialogo->contenuto()->addWidget(tk::etichetta(testo(d), {.aCapo = true}));
    dialogo->aggiungiAzione(QStringLiteral("Annulla"));
    // Close value 2 means delete and 1 means keep; any other value returns false.
    dialogo->aggiungiAzione(QStringLiteral("Elimina"), tk::Dialogo::Ruolo::Distruttiva, [dialogo] { dialogo->chiudi(2); });
    dialogo->aggiungiAzione(QStringLiteral("Tieni"), tk::Dialogo::Ruolo::Primaria, [dialogo] { dialogo->chiudi(1); });
    tk::Attesa<QVariant> chiusura = dialogo->mostra(pagina);
    const QVariant scelta = co_await chiusura;
    if (!g)
        co_return false;
    if (scelta == QVariant(1))
        co_return true;
    if (scelta != QVariant(2))
        co_return false;
    // Only the delete choice sends the command, and its result picks between the success and the
    // error message.
    QCoro::Task<tk::Esito<QString>> invio = chiediOk(d.comandoElimina);
    const tk::Esito<QString> r = co_await invio;
    if (!g)
        co_return false;
    // The cause goes to the console and a red bar to the user; false keeps the caller in its
    // editor.
    if (!r) {
        tk::console(QStringLiteral("Errore eliminazione ") + d.oggetto + QStringLiteral(": ") + r.errore());
        tk::BarraMessaggio::mostra(pagina, {.testo = QStringLiteral("Errore durante l'eliminazione del ") + d.oggetto
                                                + QLatin1Char('.'),
                                            .tipo = tk::TipoMessaggio::Errore});
        co_return false;
    }
    tk::BarraMessaggio::mostra(pagina, {.testo = nome + QStringLiteral(" eliminato."), .tipo = tk::TipoMessaggio::Predefinito});
    co_return true;
}

QCoro::Task<Scelta> offri(QWidget *pagina, QString oggetto, qsizetype mancanti)
{
    tk::Guardia g(pagina);
    auto *dialogo = new tk::Dialogo({.titolo = QStringLiteral("Allegati non caricati")});
    dialogo->setObjectName(QStringLiteral("dialogoAllegatiInSospeso"));
    dialogo->contenuto()->addWidget(tk::etichetta(testoInSospeso(oggetto, mancanti), {.aCapo = true}));
    dialogo->aggiungiAzione(QStringLiteral("Lascia senza"), tk::Dialogo::Ruolo::Normale, [dialogo] { dialogo->chiudi(2); });
    dialogo->aggiungiAzione(QStringLiteral("Invia"), tk::Dialogo::Ruolo::Primaria, [dialogo] { dialogo->chiudi(1); });
    tk::Attesa<QVariant> chiusura = dialogo->mostra(pagina);
    const QVariant scelta = co_await chiusura;
    // A vanished page, or any value other than 1 or 2, maps to `Dopo`, so the caller neither sends
    // nor drops the files.
    if (!g || (scelta != QVariant(1) && scelta != QVariant(2)))
        co_return Scelta::Dopo;
    co_return scelta == QVariant(1) ? Scelta::Invia : Scelta::LasciaSenza;
}

QCoro::Task<bool> conserva(QString chiave, QList<FileDaCaricare> file)
{
    // Held until the coroutine ends, which spans the background write and the log line after it.
    tk::BarrieraUscita::Lavoro lavoro(QStringLiteral("Errore salvataggio allegati in sospeso: "));
    // `chiave` and `file` are captured by value, so the worker does not depend on the caller's
    // objects while it runs.
    auto scrittura = tk::inBackground([chiave, file] { return scriviInSospeso(chiave, file); });
    const bool ok = co_await std::move(scrittura);
    if (!ok)
        tk::console(QStringLiteral("Errore salvataggio allegati in sospeso: scrittura non riuscita in ") + cartellaDi(chiave));
    co_return ok;
}

void togli(const QString &chiave, const QString &memorizzato)
{
    QMutexLocker blocco(&serratura());
    const QString cartella = cartellaDi(chiave);
    Json file = elencoDi(cartella);
    Json resto = Json::array();
    for (Json &v : file)
        if (json::testo(v, "memorizzato") != memorizzato)
            resto.push_back(std::move(v));
    // The data file is removed even when its stored name was not listed. When no entry remains,
    // the whole folder goes, index included.
    QFile::remove(fileDati(cartella, memorizzato));
    if (resto.empty())
        QDir(cartella).removeRecursively();
    else if (!scriviElenco(chiave, cartella, resto))
        tk::console(QStringLiteral("Errore salvataggio allegati in sospeso: elenco non scritto in ") + cartella);
}

void dimentica(const QString &chiave)
{
    QMutexLocker blocco(&serratura());
    // Drops the key's data files and index in one step, under the same lock, so it cannot overlap
    // a pending write.
    QDir(cartellaDi(chiave)).removeRecursively();
}

QCoro::Task<QList<FileDaCaricare>> inSospeso(QString chiave)
{
    // The read runs on a worker; the result holds the base64 text of each readable entry, in index
    // order.
    auto lettura = tk::inBackground([chiave] { return leggiInSospeso(chiave); });
    co_return co_await std::move(lettura);
}

} // namespace caricamentoIncompleto
