/*
 * Checks the local CA and server certificate in a folder and, by running the openssl program,
 * remakes whatever is missing, too close to expiry, not matching its key or not covering the
 * names. New files are made in a temporary folder beside the final ones and moved in. The server
 * certificate is checked only when the CA passed. A remade CA therefore always brings a new server
 * certificate.
 */
#include "certificati.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace srv {

namespace {

// 3650 days, about ten years.
constexpr int validitaCaGiorni = 3650;
// 30 × 86,400 = 2,592,000 seconds. A certificate expiring within 30 days counts as invalid.
constexpr qint64 margineSecondi = 30 * 86400;

struct Esecuzione {
    bool ok = false;
    QByteArray uscita;
    QString errore;
};

Esecuzione openssl(const QStringList &argomenti)
{
    Esecuzione e;
    // openssl is looked up on the PATH. When it is missing, every call fails with the same
    // message.
    const QString programma = QStandardPaths::findExecutable("openssl");
    if (programma.isEmpty()) {
        e.errore = "Per creare i certificati serve il programma openssl (lo installa scripts/install-deps)";
        return e;
    }
    QProcess p;
    p.start(programma, argomenti);
    // Waits up to 60 s. A hung process is killed and reaped before returning the failure.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        e.errore = "openssl non ha terminato: " + argomenti.value(0);
        return e;
    }
    e.uscita = p.readAllStandardOutput();
    // Success only on a normal exit with code 0. The error names the subcommand and carries
    // openssl's stderr.
    e.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!e.ok)
        e.errore = "openssl " + argomenti.value(0) + ": " + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return e;
}

std::optional<QSslCertificate> certificato(const QString &file)
{
    // Only the first certificate of the PEM file is considered.
    const QList<QSslCertificate> l = QSslCertificate::fromPath(file, QSsl::Pem);
    if (l.isEmpty() || l.first().isNull())
        return std::nullopt;
    return l.first();
}

bool valido(const QSslCertificate &c)
{
    const QDateTime ora = QDateTime::currentDateTimeUtc();
    // A certificate not yet valid, or expiring in, say, 20 days, is rejected.
    return c.effectiveDate() <= ora && c.expiryDate() > ora.addSecs(margineSecondi);
}

// The certificate and the private key hold the same public key.
bool chiaveCorrisponde(const QString &fileCertificato, const QString &fileChiave)
{
    const Esecuzione a = openssl({"x509", "-in", fileCertificato, "-noout", "-pubkey"});
    const Esecuzione b = openssl({"pkey", "-in", fileChiave, "-pubout"});
    // The PEM public keys printed by both commands must be byte-identical. Empty output never
    // matches.
    return a.ok && b.ok && !a.uscita.isEmpty() && a.uscita == b.uscita;
}

bool copreNomi(const QSslCertificate &c, const QStringList &nomi)
{
    const auto alt = c.subjectAlternativeNames();
    for (const QString &nome : nomi) {
        // A name that parses as an address is compared with IP entries as an address; any other
        // name with DNS entries, ignoring case. An empty list of names passes.
        const QHostAddress ip(nome);
        bool trovato = false;
        if (!ip.isNull()) {
            for (const QString &v : alt.values(QSsl::IpAddressEntry))
                trovato = trovato || QHostAddress(v).isEqual(ip);
        } else {
            trovato = alt.values(QSsl::DnsEntry).contains(nome, Qt::CaseInsensitive);
        }
        if (!trovato)
            return false;
    }
    return true;
}

bool soloProprietario(const QString &file)
{
    // Mode 0600.
    return QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Moves the files made in `tmp` into `cartella`, replacing what is there.
bool sposta(const QDir &tmp, const QDir &cartella, const QStringList &file, QString *errore)
{
    for (const QString &f : file) {
        // QFile::rename does not overwrite an existing file, so the old one is removed first.
        QFile::remove(cartella.filePath(f));
        if (!QFile::rename(tmp.filePath(f), cartella.filePath(f))) {
            *errore = "Impossibile scrivere " + cartella.filePath(f);
            return false;
        }
    }
    return true;
}

} // namespace

bool preparaCertificati(const QString &cartellaCert, const QStringList &nomi, CertificatiLocali *esito,
                        QString *errore, int giorniServer)
{
    QDir cartella(cartellaCert);
    if (!QDir().mkpath(cartellaCert)) {
        *errore = "Cartella dei certificati non utilizzabile: " + cartellaCert;
        return false;
    }
    // The folder gets mode 0700.
    QFile::setPermissions(cartellaCert, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    esito->ca = cartella.filePath("ca.pem");
    esito->certificato = cartella.filePath("server.pem");
    esito->chiave = cartella.filePath("server.key");
    esito->creati = false;
    const QString chiaveCa = cartella.filePath("ca.key");

    const auto ca = certificato(esito->ca);
    // The CA must also match the key at ca.key, which is the key later used to sign the server
    // certificate.
    const bool caBuona = ca && valido(*ca) && chiaveCorrisponde(esito->ca, chiaveCa);
    bool serverBuono = false;
    if (caBuona) {
        const auto srv = certificato(esito->certificato);
        // openssl verify checks that the present server certificate chains to this CA.
        serverBuono = srv && valido(*srv) && copreNomi(*srv, nomi)
                   && openssl({"verify", "-CAfile", esito->ca, esito->certificato}).ok
                   && chiaveCorrisponde(esito->certificato, esito->chiave);
    }
    if (caBuona && serverBuono)
        return true;

    // Made in a private folder (mode 0700) beside the final files, then moved in.
    QTemporaryDir lavoro(cartella.filePath(".certificati-XXXXXX"));
    if (!lavoro.isValid()) {
        *errore = "Cartella temporanea non creata in " + cartellaCert;
        return false;
    }
    const QDir tmp(lavoro.path());
    // P-256 EC keys without a passphrase (-nodes), signed with SHA-256.
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-sha256"};

    if (!caBuona) {
        const Esecuzione e = openssl(QStringList{"req", "-x509", "-new"} + ec + QStringList{
            "-days", QString::number(validitaCaGiorni), "-keyout", tmp.filePath("ca.key"), "-out",
            tmp.filePath("ca.pem"), "-subj", "/O=Saettix/CN=Saettix CA locale", "-addext",
            "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign", "-addext",
            "subjectKeyIdentifier=hash"});
        if (!e.ok) {
            *errore = e.errore;
            return false;
        }
        // The key is restricted before it is moved. ca.pem alone is then opened to group and
        // others (0644).
        if (!soloProprietario(tmp.filePath("ca.key")) || !sposta(tmp, cartella, {"ca.key", "ca.pem"}, errore))
            return false;
        QFile::setPermissions(esito->ca, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                             | QFileDevice::ReadOther);
    }

    QStringList alt;
    for (const QString &nome : nomi)
        alt.append((QHostAddress(nome).isNull() ? "DNS:" : "IP:") + nome);
    QFile ext(tmp.filePath("ext.cnf"));
    if (!ext.open(QIODevice::WriteOnly)) {
        *errore = "Impossibile scrivere " + ext.fileName();
        return false;
    }
    ext.write("basicConstraints=critical,CA:FALSE\n"
              "keyUsage=critical,digitalSignature,keyEncipherment\n"
              "extendedKeyUsage=serverAuth\n"
              "subjectKeyIdentifier=hash\n"
              "authorityKeyIdentifier=keyid\n"
              "subjectAltName=" + alt.join(',').toUtf8() + "\n");
    ext.close();

    Esecuzione e = openssl(QStringList{"req", "-new"} + ec + QStringList{
        "-keyout", tmp.filePath("server.key"), "-out", tmp.filePath("server.csr"), "-subj",
        "/O=Saettix/CN=" + nomi.value(0, "localhost")});
    if (e.ok) {
        // A random 64-bit value shifted right by one keeps the top bit clear, so the serial is
        // positive and fits 63 bits, written in hex with "0x".
        const QString seriale = "0x" + QString::number(QRandomGenerator::system()->generate64() >> 1, 16);
        e = openssl({"x509", "-req", "-in", tmp.filePath("server.csr"), "-CA", esito->ca, "-CAkey", chiaveCa,
                     "-set_serial", seriale, "-days", QString::number(giorniServer), "-sha256",
                     "-extfile", ext.fileName(), "-out", tmp.filePath("server.pem")});
    }
    if (!e.ok) {
        *errore = e.errore;
        return false;
    }
    // Only the key and certificate are moved. The CSR and ext.cnf go away with the temporary
    // folder.
    if (!soloProprietario(tmp.filePath("server.key")) || !sposta(tmp, cartella, {"server.key", "server.pem"}, errore))
        return false;
    esito->creati = true;
    return true;
}

} // namespace srv
