#pragma once
// What the table score page needs of the Lite trainings file: store the sheet of
// one Lite training. The file itself (reading, migration, backups) implements this
// and registers itself with `impostaAttivo`; tests register a double.
#include <QString>

class ArchivioLite
{
public:
    virtual ~ArchivioLite() = default;

    // Sets `link` and `total` (decimal text) of the Lite training at `indice`, whose
    // link is `linkAtteso` (the one the page last read or wrote), and writes the
    // whole file at once. When the record at `indice` holds another link, the
    // implementation looks the training up by `linkAtteso`; when there is no such
    // training (or no file) it writes nothing and returns false. Runs on the UI thread.
    virtual bool salvaScore(int indice, const QString &linkAtteso, const QString &link, int totale) = 0;

    // The archive used by the score pages in Lite mode (nullptr when none). Not owned.
    static ArchivioLite *attivo() { return s_attivo; }
    static void impostaAttivo(ArchivioLite *archivio) { s_attivo = archivio; }

private:
    static inline ArchivioLite *s_attivo = nullptr;
};
