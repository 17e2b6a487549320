/*
 * Turns loan dates into the day/month/year display and gives a natural-order comparison for names
 * and codes holding numbers. formattaDataIt relies on dataAssente for the no-date texts and on
 * leggiDataIso for parsing.
 */
#include "formati.h"

#include "date_iso.h"

bool dataAssente(const QString &testo)
{
    return testo.isEmpty() || testo == QLatin1String("None") || testo == QLatin1String("null");
}

QString formattaDataIt(const QString &testo)
{
    if (dataAssente(testo))
        return QStringLiteral("Nessuna");
    const std::optional<QDate> d = leggiDataIso(testo);
    if (!d)
        return testo;
    // Day and month are padded to two digits, e.g. 2024-06-30 gives "30/06/2024".
    return QStringLiteral("%1/%2/%3").arg(d->day(), 2, 10, QLatin1Char('0')).arg(d->month(), 2, 10, QLatin1Char('0')).arg(d->year());
}

int confrontoNaturale(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            // The runs without leading zeros: the longer is larger, else the first digit that differs.
            qsizetype fi = i, fj = j;
            while (fi < a.size() && a[fi] == QLatin1Char('0'))
                ++fi;
            while (fj < b.size() && b[fj] == QLatin1Char('0'))
                ++fj;
            qsizetype ei = fi, ej = fj;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // The lengths exclude leading zeros, so "10" (2 digits) is above "9" (1 digit).
            if (ei - fi != ej - fj)
                return ei - fi < ej - fj ? -1 : 1;
            for (qsizetype k = 0; k < ei - fi; ++k)
                if (a[fi + k] != b[fj + k])
                    return a[fi + k] < b[fj + k] ? -1 : 1;
            // Both runs are skipped whole, so "007" and "7" step past as equal.
            i = ei;
            j = ej;
            continue;
        }
        const QChar x = a[i].toCaseFolded(), y = b[j].toCaseFolded();
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is a prefix of the other in natural order: the longer sorts after.
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Equal in natural order (e.g. "a7" and "A007"): the plain comparison breaks the tie so the
    // order is total.
    return QString::compare(a, b);
}
