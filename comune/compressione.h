#pragma once
// gzip streams (RFC 1952) for the PDF export address and the Lite backup.
#include <QByteArray>
#include <optional>

namespace Compressione {

// `dati` as one gzip member at `livello` (0..9), default window and memory.
QByteArray gzip(const QByteArray &dati, int livello = 6);
// The content of a gzip stream; nullopt when it is damaged, truncated or would
// grow beyond `massimo` bytes.
std::optional<QByteArray> gunzip(const QByteArray &dati, qint64 massimo);

} // namespace Compressione
