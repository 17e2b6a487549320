#pragma once
// The one reader of ISO 8601 dates from the archer record: a date
// "yyyy-MM-dd", optionally followed by a time after "T" or a blank.
#include <QColor>
#include <QDate>
#include <QString>

#include <optional>

std::optional<QDate> leggiDataIso(const QString &testo);

// The certificate banner of the dashboard for the record's expiry text.
struct BannerCertificato
{
    QString testo;
    QColor colore;
};
std::optional<BannerCertificato> bannerCertificato(const QString &scadenza, const QDate &oggi);
