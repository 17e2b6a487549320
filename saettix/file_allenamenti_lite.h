#pragma once
// The Lite trainings file "lite_trainings.json" in the user's documents folder: one
// JSON list of records {link, type, date, total} (all texts, in this order), newest
// first. It is the user's only copy of their Lite trainings, so:
//  - every writer (the Lite home, the table page's Lite save, the import, the
//    migration) writes the whole list at once through QSaveFile;
//  - a file that exists but is no JSON list is moved aside before the next write, to
//    "lite_trainings.json.bad" or the first free ".bad-N" (never overwritten), with
//    one console line; the table page's save writes nothing on such a file;
//  - backups are read whole, capped and checked before they replace anything.
//
//     FileAllenamentiLite archivio;                 // registers as ArchivioLite::attivo()
//     const auto lista = FileAllenamentiLite::carica();
//     FileAllenamentiLite::scrivi(lista);
//
// Tests point the folder at a scratch directory with `usaCartella`.
#include "json.h"
#include "lite_archivio_interfaccia.h"

#include "toolkit/esito.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDate>
#include <QString>
#include <optional>

// One record of the file.
struct AllenamentoLite
{
    QString link, type, date, total;

    Json json() const;   // keys link, type, date, total in this order
};

class FileAllenamentiLite : public ArchivioLite
{
public:
    FileAllenamentiLite();      // registers itself with ArchivioLite::impostaAttivo
    ~FileAllenamentiLite() override;
    FileAllenamentiLite(const FileAllenamentiLite &) = delete;
    FileAllenamentiLite &operator=(const FileAllenamentiLite &) = delete;

    // The path of the file (the folder is made when missing).
    static QString getFileAllenamenti();
    // Uses `cartella` instead of the documents folder ("" returns to it).
    static void usaCartella(const QString &cartella);

    // What the file holds: nullopt when it does not exist; an error when it cannot be
    // read or is no JSON list.
    static std::optional<tk::Esito<Json>> leggi();

    // The list of the Lite home at start and after the score page: with the legacy
    // preference "lite_trainings" present, its list (or [] when it is no list) is written
    // to the file and the preference removed; otherwise the file's list, [] for an
    // unreadable file, nullopt for no file (the list on screen stays).
    static std::optional<Json> carica();

    // Writes `lista` whole. A bad file is moved aside first; when that fails nothing is
    // written.
    static tk::Esito<> scrivi(const Json &lista);
    // Removes the file (no file is a success).
    static tk::Esito<> elimina();

    // Sets `link` and `total` of the record at `indice` (else of the one holding
    // `linkAtteso`) and writes the whole list. No file, a bad file or no such record:
    // nothing written, false.
    bool salvaScore(int indice, const QString &linkAtteso, const QString &link, int totale) override;

    // The new record of `tipo` for the Lite identity, dated `giorno`.
    static AllenamentoLite nuovo(const QString &tipo, const QString &nome, const QString &tessera, const QDate &giorno);

    // Backups. The file: standard base64 of the gzip (level 6) of the UTF-8 JSON list,
    // one line without a line end.
    static QByteArray testoBackup(const Json &lista);
    static QString nomeBackup(const QDate &giorno);   // "Backup_dd_MM_yyyy.BKSaettixDurozLite"
    // A chosen backup file's bytes (trimmed, strict base64, gunzip capped, strict
    // UTF-8, JSON list, well-formed records only).
    static tk::Esito<Json> leggiBackup(const QByteArray &contenuto);
    // The backup of `lista` to the file the user chooses in the save dialog of the
    // file-selection plug-in (`nomeSuggerito` offered), written whole on a worker: true
    // once written, false when the user chose nothing. A failure's cause is the error and
    // one console line.
    static QCoro::Task<tk::Esito<bool>> esportaBackup(Json lista, QString nomeSuggerito);
    // The backup file the user chooses in the open dialog, read and decoded on workers (at
    // most `massimoBackup` bytes, `LetturaFile::leggiByte`) and checked as
    // `leggiBackup` does: its list, nullopt when the user chose nothing. A failure's cause
    // is the error and one console line.
    static QCoro::Task<tk::Esito<std::optional<Json>>> importaBackup();
    // The earlier version's text: base64 of the UTF-8 JSON list, no compression.
    static tk::Esito<Json> leggiTestoVecchio(const QString &testo);
    // The records of an imported list: objects whose `link` is a non-empty text,
    // rebuilt in key order with texts ("" when absent, a number as its text). A
    // non-empty list with none kept fails; dropped ones are one console line.
    static tk::Esito<Json> soloRecordValidi(const Json &lista);

    // Caps of what an import reads: the file, and the gunzipped JSON.
    static constexpr qint64 massimoBackup = qint64(16) << 20;

    // For tests: the next writes fail before their commit (the old file stays).
    static void impostaGuastoScrittura(bool guasto);
};
