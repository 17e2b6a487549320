#pragma once
// A file kept on the device beside the version it was fetched at (the server's hash of a
// profile photo, an attachment picture's stamp): read back while that version holds,
// else fetched again by the caller and written file first, version after, so that a file
// without its version is fetched again next time. Reads and writes run on a worker.
//
//     QCoro::Task<std::optional<QByteArray>> lettura = copiaVersionata::leggi(immagine, hash, versione);
//     std::optional<QByteArray> byte = co_await lettura;   // nullopt: fetch it
//     ...
//     QCoro::Task<tk::Esito<>> scrittura = copiaVersionata::scrivi(immagine, hash, versione, nuovi);
#include "toolkit/esito.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace copiaVersionata {

// The bytes of `file` while `fileVersione` holds `versione`; nullopt when it holds another,
// or a file is missing or does not read.
QCoro::Task<std::optional<QByteArray>> leggi(const QString &file, const QString &fileVersione, const QString &versione);
// `byte` to `file`, then `versione` to `fileVersione`, each written whole (the folder made
// when missing); the first failure's cause.
QCoro::Task<tk::Esito<>> scrivi(const QString &file, const QString &fileVersione, const QString &versione,
                                const QByteArray &byte);

} // namespace copiaVersionata
