#pragma once
// Files stored under the data folder for the board, the movements and the warehouse
// items: names, the JSON lists that name them, whole writes and the download replies
// (base64 slices of `RicezioneAFette::caratteriPerFetta` characters).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace srv {

// A stored name: one path segment, not "." or "..", no control characters.
bool nomeFileValido(const QString &nome);
// The strings of a JSON list ("" reads as an empty list; other values are skipped), and
// the list written back.
QStringList elencoPaths(const QString &testo);
QString testoPaths(const QStringList &paths);
// Writes `dati` to `file` whole, its folder made first; false when anything fails.
bool salvaFile(const QString &file, const QByteArray &dati);

// The replies of the three downloads of a file; nullopt (not served) and a file that
// does not open reply "No". Slice `indice` of the base64 text is the base64 of its
// own bytes; past the last one the reply is "EOF".
QByteArray fileInBase64(const std::optional<QString> &file);
QByteArray numeroFette(const std::optional<QString> &file);
QByteArray fettaDelFile(const std::optional<QString> &file, const QByteArray &indice);

} // namespace srv
