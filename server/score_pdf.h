#pragma once
// "/Score2PDF.php": the score sheets of one training as a PDF document.
#include <QByteArray>
#include <QString>
#include <optional>

namespace srv {

// The largest `d` value and decompressed sheet list accepted.
inline constexpr qsizetype massimoParametroPdf = 1 << 20;
inline constexpr qint64 massimoListaPdf = 4 << 20;

// The links carried by `d` (base64url of the gzip of a JSON list of link texts);
// nullopt with the reason in `errore` when it cannot be read.
std::optional<QStringList> linkDaParametro(const QByteArray &d, QString *errore);
// One page per sheet: "Score i", archer, card, day, the ends with their arrows,
// end and running totals, and the total.
QByteArray pdfScore(const QStringList &link);

} // namespace srv
