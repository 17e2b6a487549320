/*
 * Parses the archer record's ISO dates and turns the medical certificate's expiry into the
 * dashboard banner. leggiDataIso checks the whole text, time included, but returns only the date
 * part. bannerCertificato builds on it and compares against a `oggi` it is given, so a test can
 * fix the day.
 */
#include "date_iso.h"

#include <QDateTime>
#include <QTime>

std::optional<QDate> leggiDataIso(const QString &testo)
{
    const QString t = testo.trimmed();
    if (t.size() < 10)
        return std::nullopt;
    const QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        return std::nullopt;
    if (t.size() == 10)
        return d;
    const QChar sep = t.at(10);
    if (sep != u'T' && sep != u' ')
        return std::nullopt;
    QString ora = t.mid(11);
    // A zone ("Z", "+01:00") may follow the time.
    if (ora.endsWith(u'Z'))
        ora.chop(1);
    // The last '+' or '-' marks a zone. The position must be above zero, so a sign at the very
    // start is not cut. For example "10:20:30.5+01:00" becomes "10:20:30.5", then "10:20:30" after
    // the dot below.
    const qsizetype zona = std::max(ora.lastIndexOf(u'+'), ora.lastIndexOf(u'-'));
    if (zona > 0)
        ora = ora.left(zona);
    const qsizetype punto = ora.indexOf(u'.');
    if (punto > 0)
        ora = ora.left(punto);
    if (!QTime::fromString(ora, QStringLiteral("HH:mm:ss")).isValid()
        && !QTime::fromString(ora, QStringLiteral("HH:mm")).isValid())
        return std::nullopt;
    return d;
}

std::optional<BannerCertificato> bannerCertificato(const QString &scadenza, const QDate &oggi)
{
    if (scadenza.isEmpty() || scadenza == QLatin1String("null"))
        return std::nullopt;
    const std::optional<QDate> d = leggiDataIso(scadenza);
    if (!d)
        return std::nullopt;
    const qint64 giorni = oggi.daysTo(*d);
    const QColor rosso(0xFFD32F2F);
    if (giorni < 0)
        return BannerCertificato{QStringLiteral("Certificato Medico SCADUTO da %1 giorni!").arg(-giorni), rosso};
    if (giorni == 0)
        return BannerCertificato{QStringLiteral("Il tuo Certificato Medico scade OGGI!"), rosso};
    // A banner appears only from 1 to 40 days ahead; at 41 days or more there is none.
    if (giorni <= 40)
        return BannerCertificato{QStringLiteral("Il tuo Certificato Medico scade tra %1 giorni").arg(giorni),
                                 QColor(0xFFFF7043)};
    return std::nullopt;
}
