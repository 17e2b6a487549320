#include "formati.h"

#include <QDateTime>


std::optional<QDate> dataIso(const QString &testo)
{
    const QString t = testo.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const QDate d = QDate::fromString(t, Qt::ISODate);
    if (d.isValid())
        return d;
    QString conT = t;
    if (conT.size() > 10 && conT.at(10) == QLatin1Char(' '))
        conT[10] = QLatin1Char('T');
    const QDateTime dt = QDateTime::fromString(conT, Qt::ISODateWithMs);
    if (dt.isValid())
        return dt.date();
    return std::nullopt;
}

bool dataAssente(const QString &testo)
{
    return testo.isEmpty() || testo == QLatin1String("None") || testo == QLatin1String("null");
}

QString formattaDataIt(const QString &testo)
{
    if (dataAssente(testo))
        return QStringLiteral("Nessuna");
    const std::optional<QDate> d = dataIso(testo);
    if (!d)
        return testo;
    return QStringLiteral("%1/%2/%3").arg(d->day(), 2, 10, QLatin1Char('0')).arg(d->month(), 2, 10, QLatin1Char('0')).arg(d->year());
}
