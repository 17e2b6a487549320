#pragma once
// The protected store (the system keyring) over the "saettix/secure_storage"
// channel: the remembered card number and password. Errors are values.
#include "toolkit/esito.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace ArchivioProtetto {

inline const QString canale = QStringLiteral("saettix/secure_storage");
inline const QString chiaveTessera = QStringLiteral("tessera");
inline const QString chiavePassword = QStringLiteral("password");

// The stored text; nullopt when nothing is stored.
QCoro::Task<tk::Esito<std::optional<QString>>> leggi(QString chiave);
QCoro::Task<tk::Esito<>> scrivi(QString chiave, QString valore);
QCoro::Task<tk::Esito<>> elimina(QString chiave);

} // namespace ArchivioProtetto
