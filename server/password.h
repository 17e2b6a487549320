#pragma once
// Password hashes: PBKDF2-HMAC-SHA256 with a random 16-byte salt per password,
// stored as "pbkdf2-sha256$<rounds>$<salt base64>$<hash base64>".
#include <QString>

namespace srv {

QString hashPassword(const QString &password, int iterazioni);
// Constant-time comparison; false for a malformed stored text.
bool verificaPassword(const QString &password, const QString &memorizzato);

} // namespace srv
