/*
 * Builds, parses and checks salted PBKDF2-HMAC-SHA256 password records kept as dollar-separated
 * text. hashPassword draws a 16-byte salt, derives the key through deriva and joins rounds, salt
 * and key with componi. verificaPassword and iterazioniHash parse a stored record through
 * scomponi, which refuses a wrong scheme, field count, round range, empty salt or key not of 32
 * bytes. The comparison ORs every byte difference over the full length rather than stopping at the
 * first mismatch. filiHash owns a separate pool built on first use.
 */
#include "password.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <optional>

#include <openssl/evp.h>

namespace srv {

namespace {

constexpr int lunghezzaHash = 32;
// Upper bound on rounds, used both when hashing (by clamping) and when parsing, so a stored record
// cannot demand more work than this.
constexpr int iterazioniMassime = 10'000'000;

struct Parti {
    int iterazioni = 0;
    QByteArray sale, hash;
};

std::optional<Parti> scomponi(const QString &memorizzato)
{
    const QStringList parti = memorizzato.split('$');
    if (parti.size() != 4 || parti[0] != "pbkdf2-sha256")
        return std::nullopt;
    bool ok = false;
    Parti p;
    p.iterazioni = parti[1].toInt(&ok);
    // Text such as "abc" or "0" fails here, and a count above the limit is refused rather than
    // clamped.
    if (!ok || p.iterazioni < 1 || p.iterazioni > iterazioniMassime)
        return std::nullopt;
    p.sale = QByteArray::fromBase64(parti[2].toLatin1());
    p.hash = QByteArray::fromBase64(parti[3].toLatin1());
    if (p.sale.isEmpty() || p.hash.size() != lunghezzaHash)
        return std::nullopt;
    return p;
}

QString componi(int iterazioni, const QByteArray &sale, const QByteArray &hash)
{
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterazioni)
        .arg(QString::fromLatin1(sale.toBase64()), QString::fromLatin1(hash.toBase64()));
}

QByteArray deriva(const QString &password, const QByteArray &sale, int iterazioni)
{
    const QByteArray utf8 = password.toUtf8();
    QByteArray out(lunghezzaHash, '\0');
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char *>(sale.constData()),
                          int(sale.size()), iterazioni, EVP_sha256(), lunghezzaHash,
                          reinterpret_cast<unsigned char *>(out.data())) != 1)
        return {};
    return out;
}

} // namespace

QString hashPassword(const QString &password, int iterazioni)
{
    iterazioni = std::clamp(iterazioni, 1, iterazioniMassime);
    QByteArray sale(16, Qt::Uninitialized);
    // Four 32-bit words fill the 16 bytes: 16 / 4 = 4.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(sale.data()), sale.size() / 4);
    return componi(iterazioni, sale, deriva(password, sale, iterazioni));
}

bool verificaPassword(const QString &password, const QString &memorizzato)
{
    const std::optional<Parti> p = scomponi(memorizzato);
    if (!p)
        return false;
    const QByteArray calcolato = deriva(password, p->sale, p->iterazioni);
    if (calcolato.size() != lunghezzaHash)
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < lunghezzaHash; ++i)
        diff |= static_cast<unsigned char>(calcolato[i] ^ p->hash[i]);
    return diff == 0;
}

int iterazioniHash(const QString &memorizzato)
{
    const std::optional<Parti> p = scomponi(memorizzato);
    return p ? p->iterazioni : 0;
}

QThreadPool &filiHash()
{
    // Built once, on the first call, by the thread-safe static initialisation; it is never
    // deleted, so it outlives every caller.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        p->setObjectName(QStringLiteral("saettix-hash"));
        return p;
    }();
    return *pool;
}

QString hashFittizio(int iterazioni)
{
    // A derived key of all zero bits is not reachable in practice.
    return componi(std::clamp(iterazioni, 1, iterazioniMassime), QByteArray(16, '\x5a'), QByteArray(lunghezzaHash, '\0'));
}

} // namespace srv
