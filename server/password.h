#pragma once
// Password hashes: PBKDF2-HMAC-SHA256 (OpenSSL's libcrypto) with a random 16-byte salt per password,
// stored as "pbkdf2-sha256$<rounds>$<salt base64>$<hash base64>".
#include <QString>

class QThreadPool;

namespace srv {

QString hashPassword(const QString &password, int iterazioni);
// Constant-time comparison; false for a malformed stored text.
bool verificaPassword(const QString &password, const QString &memorizzato);
// Rounds of a stored text (0 when malformed).
int iterazioniHash(const QString &memorizzato);
// A well-formed stored text that no password matches: verifying against it costs
// what verifying against a real hash of `iterazioni` rounds costs.
QString hashFittizio(int iterazioni);
// The workers that hash: one per core, apart from the global pool, never the serving thread.
QThreadPool &filiHash();

} // namespace srv
