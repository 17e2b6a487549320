/*
 * Helpers for attachment files: they check a bare file name, turn a list of paths into JSON array
 * text and back, write a file atomically, and serve a file as base64, whole or in slices.
 * numeroFette and fettaDelFile share RicezioneAFette's slice sizes. numeroFette counts slices of
 * base64 characters, while fettaDelFile reads by raw-byte slices and answers "EOF" past the last
 * one. Missing or unreadable files give nessuno.
 */
#include "file_allegati.h"

#include "argomenti.h"
#include "json_server.h"
#include "ricezione_a_fette.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace srv {

bool nomeFileValido(const QString &n)
{
    // Rejects empty names, "." and "..", and any name containing a separator, so the name is a
    // single path component.
    if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String("..") || n.contains('/') || n.contains('\\'))
        return false;
    return std::none_of(n.begin(), n.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QStringList elencoPaths(const QString &testo)
{
    QStringList paths;
    // Empty text counts as an empty array. Non-array JSON and non-string elements are dropped
    // silently.
    const std::optional<Json> j = leggiJson(testo.isEmpty() ? QStringLiteral("[]") : testo);
    if (j && j->is_array())
        for (const Json &v : *j)
            if (v.is_string())
                paths.append(QString::fromStdString(v.get<std::string>()));
    return paths;
}

QString testoPaths(const QStringList &paths)
{
    Json l = Json::array();
    for (const QString &p : paths)
        l.push_back(stringaJson(p));
    return QString::fromStdString(scriviJson(l));
}

bool salvaFile(const QString &file, const QByteArray &dati)
{
    // The parent directory is created first. QSaveFile replaces the target only on commit, so a
    // short write leaves any old file intact.
    QDir().mkpath(QFileInfo(file).path());
    QSaveFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(dati) == dati.size() && out.commit();
}

QByteArray fileInBase64(const std::optional<QString> &file)
{
    QFile f(file.value_or(QString()));
    return file && f.open(QIODevice::ReadOnly) ? f.readAll().toBase64() : nessuno;
}

QByteArray numeroFette(const std::optional<QString> &file)
{
    if (!file)
        return nessuno;
    constexpr qsizetype caratteri = RicezioneAFette::caratteriPerFetta;
    // Base64 length rounds the size up to whole groups of three bytes, times four: 10 bytes give
    // 16 characters. The count of slices is then rounded up.
    const qint64 base64 = (QFileInfo(*file).size() + 2) / 3 * 4;
    return QByteArray::number((base64 + caratteri - 1) / caratteri);
}

QByteArray fettaDelFile(const std::optional<QString> &file, const QByteArray &indice)
{
    constexpr qsizetype byte = RicezioneAFette::bytePerFetta;
    const std::optional<qint64> i = leggiIntero(indice, 0);
    QFile f(file.value_or(QString()));
    if (!file || !i || !f.open(QIODevice::ReadOnly))
        return nessuno;
    // An index at or past ceil(size/bytePerFetta) returns "EOF" instead of empty data.
    if (*i >= (f.size() + byte - 1) / byte)
        return "EOF";
    return f.seek(*i * byte) ? f.read(byte).toBase64() : nessuno;
}

} // namespace srv
