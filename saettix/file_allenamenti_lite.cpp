/*
 * Keeps the Lite trainings list in one JSON file and moves it between that file, the legacy
 * preference and backup files. Two process-wide values are read by every static method: the folder
 * chosen with `usaCartella` and the test flag that makes writes fail. Each write of the list goes
 * through `scriviIntero`, so a failure leaves the old file as it was. `scrivi` first reads the
 * file through `leggi`, and a file that exists but cannot be read is renamed aside before the
 * write. A backup import reads the bytes on a worker and decodes them on another, then runs
 * `soloRecordValidi` on the calling thread, where its console line is written.
 */
#include "file_allenamenti_lite.h"

#include "compressione.h"
#include "impostazioni.h"
#include "lettura_file.h"
#include "link_score.h"
#include "preferenze.h"

#include "toolkit/canali.h"
#include "toolkit/console.h"
#include "toolkit/lavori.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {

// A function-local static, so `usaCartella` and `getFileAllenamenti` share the folder; an empty
// text means the documents folder.
QString &cartellaScelta()
{
    static QString c;
    return c;
}

// Read by `scriviIntero` only, after the data is written and before the commit.
bool &guastoScrittura()
{
    static bool g = false;
    return g;
}

// A value of an imported record as a text: a text as it is, a number as its text,
// anything else "".
QString comeTesto(const Json &o, const char *chiave)
{
    const auto it = o.find(chiave);
    if (it == o.end())
        return {};
    if (it->is_string())
        return json::qstr(it->get<std::string>());
    if (it->is_number())
        return json::qstr(*it);
    return {};
}

// Moves a file that is no JSON list out of the way; fails when it cannot.
tk::Esito<> spostaFileGuasto(const QString &percorso)
{
    // Takes the first free name: with ".bad" and ".bad-1" both present, n reaches 2 and the file
    // goes to ".bad-2".
    QString destinazione = percorso + QStringLiteral(".bad");
    for (int n = 1; QFileInfo::exists(destinazione); ++n)
        destinazione = percorso + QStringLiteral(".bad-") + QString::number(n);
    // On failure `scrivi` returns this error and writes nothing, so the unreadable file stays
    // where it is.
    if (!QFile::rename(percorso, destinazione))
        return tk::Errore{QStringLiteral("impossibile spostare il file illeggibile in ") + destinazione};
    tk::console(QStringLiteral("File degli allenamenti Lite illeggibile, conservato come ") + destinazione);
    return tk::riuscito;
}

tk::Esito<> scriviIntero(const QString &percorso, const QByteArray &dati)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit; `cancelWriting`
    // discards the temporary file and keeps the old one.
    QSaveFile f(percorso);
    if (!f.open(QIODevice::WriteOnly))
        return tk::Errore{f.errorString()};
    if (f.write(dati) != dati.size()) {
        const QString e = f.errorString();
        f.cancelWriting();
        return tk::Errore{e};
    }
    // The test failure comes after a full write and before the commit, so it behaves like a failed
    // commit.
    if (guastoScrittura()) {
        f.cancelWriting();
        return tk::Errore{QStringLiteral("scrittura interrotta (prova)")};
    }
    if (!f.commit())
        return tk::Errore{f.errorString()};
    return tk::riuscito;
}

// Strict UTF-8, then a JSON list.
tk::Esito<Json> listaDaUtf8(const QByteArray &utf8)
{
    // Decodes the whole buffer in one call; `hasError` turns invalid bytes into a failure instead
    // of replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString testo = decoder(utf8);
    if (decoder.hasError())
        return tk::Errore{QStringLiteral("testo non UTF-8")};
    return json::leggi(testo, json::Atteso::Lista);
}

} // namespace

Json AllenamentoLite::json() const
{
    Json o = Json::object();
    o["link"] = json::stringa(link);
    o["type"] = json::stringa(type);
    o["date"] = json::stringa(date);
    o["total"] = json::stringa(total);
    return o;
}

FileAllenamentiLite::FileAllenamentiLite()
{
    ArchivioLite::impostaAttivo(this);
}

FileAllenamentiLite::~FileAllenamentiLite()
{
    // Clears the registration only while it still points here, so destroying an older instance
    // does not unregister a newer one.
    if (ArchivioLite::attivo() == this)
        ArchivioLite::impostaAttivo(nullptr);
}

void FileAllenamentiLite::usaCartella(const QString &cartella)
{
    cartellaScelta() = cartella;
}

void FileAllenamentiLite::impostaGuastoScrittura(bool guasto)
{
    guastoScrittura() = guasto;
}

QString FileAllenamentiLite::getFileAllenamenti()
{
    const QString cartella = cartellaScelta().isEmpty()
                                 ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                 : cartellaScelta();
    // Made on every call; the result of `mkpath` is not checked, and a failure shows up later as
    // an open error.
    QDir().mkpath(cartella);
    return cartella + QStringLiteral("/lite_trainings.json");
}

std::optional<tk::Esito<Json>> FileAllenamentiLite::leggi()
{
    QFile f(getFileAllenamenti());
    // A missing file is nullopt, kept apart from an error so callers can tell "no list yet" from
    // "unreadable list".
    if (!f.exists())
        return std::nullopt;
    if (!f.open(QIODevice::ReadOnly))
        return tk::Esito<Json>(tk::Errore{f.errorString()});
    return json::leggi(f.readAll(), json::Atteso::Lista);
}

std::optional<Json> FileAllenamentiLite::carica()
{
    // The preference wins over the file; when its text is no list, [] is still written to the file
    // and returned.
    if (const std::optional<QString> vecchio = Preferenze::liteTrainings.letto()) {
        tk::Esito<Json> lista = json::leggi(*vecchio, json::Atteso::Lista);
        if (!lista)
            tk::console(QStringLiteral("Allenamenti Lite precedenti illeggibili: ") + lista.errore());
        const Json migrata = lista ? lista.valore() : Json::array();
        // The preference goes only once its list is in the file.
        const tk::Esito<> scritto = scrivi(migrata);
        QString errore;
        if (!scritto)
            tk::console(QStringLiteral("Migrazione degli allenamenti Lite non riuscita: ") + scritto.errore());
        else if (!Preferenze::liteTrainings.rimuovi(&errore))
            tk::console(QStringLiteral("Impossibile rimuovere lite_trainings: ") + errore);
        // Returned even when the write failed; the preference then stays and the migration runs
        // again on the next `carica`.
        return migrata;
    }
    std::optional<tk::Esito<Json>> letto = leggi();
    if (!letto)
        return std::nullopt;
    if (!*letto) {
        tk::console(QStringLiteral("File degli allenamenti Lite illeggibile: ") + letto->errore());
        // The unreadable file stays on disk until the next `scrivi` moves it aside.
        return Json::array();
    }
    return letto->valore();
}

tk::Esito<> FileAllenamentiLite::scrivi(const Json &lista)
{
    const QString percorso = getFileAllenamenti();
    // Only a file that exists and fails to read is moved; a missing file is simply created.
    if (const std::optional<tk::Esito<Json>> letto = leggi(); letto && !*letto) {
        if (tk::Esito<> spostato = spostaFileGuasto(percorso); !spostato)
            return spostato;
    }
    return scriviIntero(percorso, json::codifica(lista).toUtf8());
}

tk::Esito<> FileAllenamentiLite::elimina()
{
    QFile f(getFileAllenamenti());
    // The `exists` check makes a missing file a success instead of a failed remove.
    if (f.exists() && !f.remove())
        return tk::Errore{f.errorString()};
    return tk::riuscito;
}

bool FileAllenamentiLite::salvaScore(int indice, const QString &linkAtteso, const QString &link, int totale)
{
    const std::optional<tk::Esito<Json>> letto = leggi();
    if (!letto)
        return false;
    if (!*letto) {
        tk::console(QStringLiteral("Score Lite non salvato, file illeggibile: ") + letto->errore());
        return false;
    }
    Json lista = letto->valore();
    auto linkDi = [&](size_t i) { return lista[i].is_object() ? json::testo(lista[i], "link") : QString(); };
    std::optional<size_t> posizione;
    // The hinted index is tried first; if the list shifted (say the record moved from 3 to 4), the
    // scan below takes the first record whose link equals `linkAtteso`.
    if (indice >= 0 && size_t(indice) < lista.size() && linkDi(size_t(indice)) == linkAtteso)
        posizione = size_t(indice);
    for (size_t i = 0; !posizione && i < lista.size(); ++i)
        if (linkDi(i) == linkAtteso)
            posizione = i;
    if (!posizione)
        return false;
    Json &record = lista[*posizione];
    // `total` is stored as the decimal text of the number, like every other value in a record.
    record["link"] = json::stringa(link);
    record["total"] = json::stringa(QString::number(totale));
    // Calls `scriviIntero` directly: an unreadable file already returned false above, so there is
    // nothing to move aside.
    const tk::Esito<> scritto = scriviIntero(getFileAllenamenti(), json::codifica(lista).toUtf8());
    if (!scritto)
        tk::console(QStringLiteral("Errore salvataggio score Lite: ") + scritto.errore());
    return scritto.ok();
}

AllenamentoLite FileAllenamentiLite::nuovo(const QString &tipo, const QString &nome, const QString &tessera,
                                           const QDate &giorno)
{
    // The date is stored as "dd/MM/yyyy" and the total starts empty.
    return {LinkScore::nuovoLinkLite(Impostazioni::urlWeb(), tipo, nome, tessera, giorno), tipo,
            giorno.toString(QStringLiteral("dd/MM/yyyy")), QString()};
}

QByteArray FileAllenamentiLite::testoBackup(const Json &lista)
{
    return Compressione::gzip(json::codifica(lista).toUtf8(), 6).toBase64();
}

QString FileAllenamentiLite::nomeBackup(const QDate &giorno)
{
    return QStringLiteral("Backup_") + giorno.toString(QStringLiteral("dd_MM_yyyy"))
           + QStringLiteral(".BKSaettixDurozLite");
}

namespace {

// A backup's bytes as the JSON list they hold, records not yet checked (no console line:
// it runs on a worker).
tk::Esito<Json> decodificaBackup(const QByteArray &contenuto)
{
    // The size cap is checked before any decoding; `trimmed` drops surrounding whitespace such as
    // a trailing line end.
    if (contenuto.size() > FileAllenamentiLite::massimoBackup)
        return tk::Errore{QStringLiteral("file troppo grande")};
    const std::optional<QByteArray> compresso = LinkScore::base64Rigoroso(QString::fromLatin1(contenuto.trimmed()));
    if (!compresso)
        return tk::Errore{QStringLiteral("non è base64")};
    // The same cap bounds the decompressed size, so a small file cannot expand without limit.
    const std::optional<QByteArray> utf8 = Compressione::gunzip(*compresso, FileAllenamentiLite::massimoBackup);
    if (!utf8)
        return tk::Errore{QStringLiteral("non è gzip o supera il limite")};
    return listaDaUtf8(*utf8);
}

} // namespace

tk::Esito<Json> FileAllenamentiLite::leggiBackup(const QByteArray &contenuto)
{
    tk::Esito<Json> lista = decodificaBackup(contenuto);
    if (!lista)
        return lista;
    // Record checking happens in this wrapper, outside `decodificaBackup`, because it writes a
    // console line.
    return soloRecordValidi(lista.valore());
}

namespace {

const QString canaleFile = QStringLiteral("saettix/file_selector");

// The path chosen in the plug-in's dialog `metodo` ("" when none); a channel failure
// as its error, with one console line.
QCoro::Task<tk::Esito<QString>> percorsoScelto(QString metodo, QVariantMap argomenti)
{
    // `r.valore` becomes the chosen path; an empty text is how "nothing chosen" reaches the
    // callers.
    QCoro::Task<tk::RisultatoCanale> scelta = tk::Canali::invoca(canaleFile, metodo, argomenti);
    const tk::RisultatoCanale r = co_await scelta;
    if (!r.ok) {
        tk::console(QStringLiteral("Selezione del file di backup non riuscita: ") + r.errore);
        co_return tk::Errore{r.errore};
    }
    co_return r.valore.toString();
}

} // namespace

QCoro::Task<tk::Esito<bool>> FileAllenamentiLite::esportaBackup(Json lista, QString nomeSuggerito)
{
    // The worker gets its own copy of `lista`; an empty result from the compression counts as a
    // failure.
    auto comprimi = [lista] { return testoBackup(lista); };
    QCoro::Task<QByteArray> compressione = tk::inBackground(std::move(comprimi));
    const QByteArray testo = co_await compressione;
    if (testo.isEmpty())
        co_return tk::Errore{QStringLiteral("compressione non riuscita")};
    const QVariantMap argomenti{{QStringLiteral("titolo"), QStringLiteral("Esporta Backup")},
                                {QStringLiteral("nomeSuggerito"), nomeSuggerito}};
    QCoro::Task<tk::Esito<QString>> scelta = percorsoScelto(QStringLiteral("saveFile"), argomenti);
    const tk::Esito<QString> percorso = co_await scelta;
    if (!percorso)
        co_return tk::Errore{percorso.errore()};
    // A dialog closed without a choice is false, not an error, so no message is due.
    if (percorso->isEmpty())
        co_return false;
    // Written on a worker with QSaveFile; a failed open or a short write cancels it and reports
    // the file's error.
    auto scrivi = [p = *percorso, testo]() -> tk::Esito<> {
        QSaveFile f(p);
        if (!f.open(QIODevice::WriteOnly) || f.write(testo) != testo.size()) {
            const QString e = f.errorString();
            f.cancelWriting();
            return tk::Errore{e};
        }
        if (!f.commit())
            return tk::Errore{f.errorString()};
        return tk::riuscito;
    };
    QCoro::Task<tk::Esito<>> scrittura = tk::inBackground(std::move(scrivi));
    const tk::Esito<> scritto = co_await scrittura;
    if (!scritto) {
        tk::console(QStringLiteral("Backup Lite non scritto in ") + *percorso + QStringLiteral(": ") + scritto.errore());
        co_return tk::Errore{scritto.errore()};
    }
    co_return true;
}

QCoro::Task<tk::Esito<std::optional<Json>>> FileAllenamentiLite::importaBackup()
{
    const QVariantMap argomenti{{QStringLiteral("titolo"), QStringLiteral("Importa Backup")}};
    QCoro::Task<tk::Esito<QString>> scelta = percorsoScelto(QStringLiteral("openFile"), argomenti);
    const tk::Esito<QString> percorso = co_await scelta;
    if (!percorso)
        co_return tk::Errore{percorso.errore()};
    if (percorso->isEmpty())
        co_return std::optional<Json>();
    // Read and decoded on workers (up to 16 MiB of gzip); the records are checked here,
    // where their console line goes.
    QCoro::Task<tk::Esito<QByteArray>> lettura = LetturaFile::leggiByte(*percorso, massimoBackup);
    const tk::Esito<QByteArray> contenuto = co_await lettura;
    if (!contenuto)
        co_return tk::Errore{contenuto.errore()};
    auto decodifica = [byte = *contenuto] { return decodificaBackup(byte); };
    QCoro::Task<tk::Esito<Json>> decodificazione = tk::inBackground(std::move(decodifica));
    tk::Esito<Json> grezza = co_await decodificazione;
    // Records are checked only when decoding succeeded; otherwise the decoding error is passed on
    // unchanged.
    tk::Esito<Json> elenco = grezza ? soloRecordValidi(*grezza) : std::move(grezza);
    if (!elenco) {
        tk::console(QStringLiteral("Backup Lite non valido: ") + elenco.errore());
        co_return tk::Errore{elenco.errore()};
    }
    co_return std::optional<Json>(std::move(elenco).valore());
}

tk::Esito<Json> FileAllenamentiLite::leggiTestoVecchio(const QString &testo)
{
    const QString pulito = testo.trimmed();
    if (pulito.isEmpty())
        return tk::Errore{QStringLiteral("testo vuoto")};
    // Old-format text is plain base64 of the UTF-8 list, with no gzip step, unlike
    // `decodificaBackup`.
    const std::optional<QByteArray> utf8 = LinkScore::base64Rigoroso(pulito);
    if (!utf8)
        return tk::Errore{QStringLiteral("non è base64")};
    tk::Esito<Json> lista = listaDaUtf8(*utf8);
    if (!lista)
        return lista;
    return soloRecordValidi(lista.valore());
}

tk::Esito<Json> FileAllenamentiLite::soloRecordValidi(const Json &lista)
{
    Json tenuti = Json::array();
    for (const Json &r : lista) {
        // Non-objects and records without a non-empty `link` text are dropped; every kept record
        // is rebuilt with its keys in order.
        if (!r.is_object() || json::testo(r, "link").isEmpty())
            continue;
        tenuti.push_back(AllenamentoLite{json::testo(r, "link"), comeTesto(r, "type"), comeTesto(r, "date"),
                                         comeTesto(r, "total")}.json());
    }
    // For example, 5 input records with 3 kept log "2 voci non valide scartate su 5".
    const size_t scartati = lista.size() - tenuti.size();
    if (scartati > 0)
        tk::console(QStringLiteral("Importazione Lite: %1 voci non valide scartate su %2")
                        .arg(scartati).arg(lista.size()));
    // An empty input gives an empty list as a success; only a non-empty list with nothing kept is
    // an error.
    if (!lista.empty() && tenuti.empty())
        return tk::Errore{QStringLiteral("nessun allenamento valido")};
    return tenuti;
}
