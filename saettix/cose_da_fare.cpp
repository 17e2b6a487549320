/*
 * Splits and rebuilds a text that may carry a marker followed by comma-separated attachment ids.
 * `sostituisciIstruzioni` reuses the split, so the tail survives an edit untouched.
 */
#include "cose_da_fare.h"

namespace ArchivioAllenamenti {

CoseDaFare dividiCoseDaFare(const QString &valore)
{
    CoseDaFare c;
    // Only the first marker counts; a second one stays inside the tail.
    const qsizetype pos = valore.indexOf(marcatoreAllegati);
    if (pos < 0) {
        c.istruzioni = valore;
        return c;
    }
    c.istruzioni = valore.left(pos);
    c.coda = valore.mid(pos + marcatoreAllegati.size());
    // Pieces are kept untrimmed; only blank ones are dropped.
    for (const QString &pezzo : c.coda->split(QLatin1Char(',')))
        if (!pezzo.trimmed().isEmpty())
            c.idAllegati.append(pezzo);
    return c;
}

QString componiCoseDaFare(const QString &istruzioni, const QStringList &idAllegati)
{
    if (idAllegati.isEmpty())
        return istruzioni;
    QString testo = istruzioni + marcatoreAllegati;
    for (const QString &id : idAllegati)
        testo += id + QLatin1Char(',');
    return testo;
}

QString sostituisciIstruzioni(const QString &vecchio, const QString &nuoveIstruzioni)
{
    const CoseDaFare c = dividiCoseDaFare(vecchio);
    return c.coda ? nuoveIstruzioni + marcatoreAllegati + *c.coda : nuoveIstruzioni;
}

} // namespace ArchivioAllenamenti
