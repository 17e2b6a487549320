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
    return QStringLiteral("%1/%2/%3").arg(d->day(), 2, 10, QLatin1Char('0')).arg(d->month(), 2, 10, QLatin1Char('0')).arg(d->year());
}
