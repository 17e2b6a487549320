#pragma once
// Asset path resolution: the artwork ships in the project's asset bundle
// (data/saettix_assets next to the program), keyed by its source path:
//
//   QPixmap logo(tk::percorsoAsset("assets/images/logo.png"));
//
// With no engine running (unit tests) the key resolves in the source tree.
// Keys are relative; one that is absolute or climbs out of the bundle with ".."
// gives an empty string. The file itself is not checked.
#include <QString>

namespace tk {

QString percorsoAsset(const QString &chiave);

} // namespace tk
