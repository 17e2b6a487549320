/*
 * Turns an asset key into a file path under the running engine's asset folder, or under the
 * compile-time source folder when no engine exists.
 */
#include "toolkit/asset.h"

#include "toolkit/engine.h"

#include <QDir>

#ifndef SAETTIX_SOURCE_ASSETS
#define SAETTIX_SOURCE_ASSETS ""
#endif

namespace tk {

QString percorsoAsset(const QString &chiave)
{
    // Backslashes become slashes before cleanPath, so Windows-style keys normalise too. A key that
    // cleans to the root itself or climbs above it gives an empty string.
    QString relativo = QDir::cleanPath(QString(chiave).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (relativo.isEmpty() || QDir::isAbsolutePath(relativo) || relativo == QLatin1String("..")
        || relativo.startsWith(QLatin1String("../")) || relativo == QLatin1String("."))
        return {};
    // The bundle and the source folder both hold what sits under "assets/".
    const QString prefisso = QStringLiteral("assets/");
    if (relativo.startsWith(prefisso))
        relativo = relativo.mid(prefisso.size());
    if (relativo.isEmpty())
        return {};

    const Engine *engine = Engine::corrente();
    const QString radice = engine ? engine->cartellaAsset() : QStringLiteral(SAETTIX_SOURCE_ASSETS);
    return QDir(radice).filePath(relativo);
}

} // namespace tk
