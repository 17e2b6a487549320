#include "password.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace srv {

namespace {

constexpr int lunghezzaHash = 32;

QByteArray deriva(const QString &password, const QByteArray &sale, int iterazioni)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), sale,
                                              iterazioni, lunghezzaHash);
}

} // namespace

QString hashPassword(const QString &password, int iterazioni)
{
    iterazioni = std::max(iterazioni, 10000);
    QByteArray sale(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(sale.data()), sale.size() / 4);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterazioni)
        .arg(QString::fromLatin1(sale.toBase64()), QString::fromLatin1(deriva(password, sale, iterazioni).toBase64()));
}

bool verificaPassword(const QString &password, const QString &memorizzato)
{
    const QStringList parti = memorizzato.split('$');
    if (parti.size() != 4 || parti[0] != "pbkdf2-sha256")
        return false;
    bool ok = false;
    const int iterazioni = parti[1].toInt(&ok);
    if (!ok || iterazioni < 1 || iterazioni > 10'000'000)
        return false;
    const QByteArray sale = QByteArray::fromBase64(parti[2].toLatin1());
    const QByteArray atteso = QByteArray::fromBase64(parti[3].toLatin1());
    if (sale.isEmpty() || atteso.size() != lunghezzaHash)
        return false;
    const QByteArray calcolato = deriva(password, sale, iterazioni);
    unsigned char diff = 0;
    for (int i = 0; i < lunghezzaHash; ++i)
        diff |= static_cast<unsigned char>(calcolato[i] ^ atteso[i]);
    return diff == 0;
}

} // namespace srv
