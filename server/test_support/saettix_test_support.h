#pragma once
// Helpers for tests that run the club server in-process (target `saettix_test_support`).
//
// Certificates: scripts/make-certs writes a local CA and a server certificate (valid for
// localhost, 127.0.0.1 ... 127.0.0.40 and ::1, from a day before it ran) into
// SAETTIX_TEST_CERTS_DIR; every CTest run renews them first (fixture `certificati_di_prova`),
// the build step `test-certs` at each build. Clients trust that CA through
// `configurazioneClient()`; verification stays on. A server is not started on
// certificates that cannot serve now (`erroreCertificati()`): the test fails at once
// with the cause instead of waiting on handshakes that cannot succeed.
//
// Addresses: the command port is 9181 in production, so tests that keep it run each
// server on its own loopback address; `avviaSuLoopback` takes the first free one of
// 127.0.0.2 ... 127.0.0.40 (starting from a per-process offset), so parallel test
// executables do not collide. An address of the pool once served by a process stays
// reserved to it while it runs (a lock file per address), so a server it stops and starts
// again on the same address finds it free; addresses reserved by others are taken only
// when no other is free. The web port is ephemeral (`portaHttps()`).
// Two addresses lie outside that pool and the certificate: `indirizzoFuoriCertificato()`
// for a server whose name the certificate does not cover, `indirizzoSenzaServer()`
// where no test ever listens. Tests take every loopback address from here.
#include "server_comandi.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <map>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#ifndef SAETTIX_TEST_CERTS_DIR
#error "link the target saettix_test_support"
#endif

namespace srv::prova {

inline QString cartellaCertificati() { return QStringLiteral(SAETTIX_TEST_CERTS_DIR); }
inline QString fileCa() { return cartellaCertificati() + "/ca.pem"; }

// Why the test certificates cannot serve now, "" when they can.
inline QString erroreCertificati()
{
    const QDateTime ora = QDateTime::currentDateTimeUtc();
    for (const char *nome : {"ca.pem", "server.pem"}) {
        const QString file = cartellaCertificati() + '/' + QLatin1String(nome);
        const QList<QSslCertificate> c = QSslCertificate::fromPath(file, QSsl::Pem);
        if (c.isEmpty())
            return QStringLiteral("certificato di prova assente o illeggibile: %1").arg(file);
        const QString rinnova = QStringLiteral(" (ctest lo rinnova da sé; a mano: scripts/make-certs %1)").arg(cartellaCertificati());
        if (c.first().effectiveDate() > ora)
            return QStringLiteral("certificato di prova %1 valido solo dal %2%3")
                .arg(file, c.first().effectiveDate().toString(Qt::ISODate), rinnova);
        if (c.first().expiryDate() <= ora)
            return QStringLiteral("certificato di prova %1 scaduto il %2%3")
                .arg(file, c.first().expiryDate().toString(Qt::ISODate), rinnova);
    }
    return QString();
}

// Client TLS configuration that trusts the test CA (in addition to the system's roots).
inline QSslConfiguration configurazioneClient()
{
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.addCaCertificates(QSslCertificate::fromPath(fileCa(), QSsl::Pem));
    return c;
}

// Options for a test server: test certificates, data in `cartellaDati`, port 9181,
// ephemeral web port, host in /app_config.json = the address it binds (set by avviaSuLoopback),
// test hooks on and cheap password hashes (tests seed many accounts).
inline Opzioni opzioniProva(const QString &cartellaDati)
{
    Opzioni o;
    o.agganciProva = true;
    o.iterazioniPbkdf2 = 1000;
    o.cartellaDati = cartellaDati;
    o.fileCertificato = cartellaCertificati() + "/server.pem";
    o.fileChiave = cartellaCertificati() + "/server.key";
    o.porta = 9181;
    o.portaWeb = 0;
    o.conservaComandi = true;
    return o;
}

// The folder of the lock files of `riservaIndirizzo`, the same for every test process of
// the run: under the TMPDIR the run started with (each test binary's own is private to it,
// tests/supporto/isolamento.cpp), one per user.
inline QString cartellaRiservazioni()
{
    const QString base = qEnvironmentVariable("SAETTIX_TMPDIR_DELLA_CORSA", QDir::tempPath());
#ifdef Q_OS_UNIX
    return base + QStringLiteral("/saettix-prova-indirizzi-%1").arg(::getuid());
#else
    return base + QStringLiteral("/saettix-prova-indirizzi");
#endif
}

// Reserves `ip` to this process until it ends (the system drops the lock even on a
// crash). False when another process holds it; true when this one does, or when no lock
// can be made (as without reservations).
inline bool riservaIndirizzo(const QString &ip)
{
#ifdef Q_OS_UNIX
    static std::map<QString, int> tenuti;
    if (tenuti.count(ip))
        return true;
    const QString cartella = cartellaRiservazioni();
    QDir().mkpath(cartella);
    const int fd = ::open(QFile::encodeName(cartella + '/' + ip).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    tenuti.emplace(ip, fd);
#else
    Q_UNUSED(ip);
#endif
    return true;
}

// Starts `s` on the address it had before when it can listen there, else on the first
// loopback address 127.0.0.2 ... 127.0.0.40 where it can, those reserved by other
// processes last; `o.indirizzo` and `o.hostComandi`
// are set to that address. False, with the reason, on test certificates that cannot
// serve now.
inline bool avviaSuLoopback(Server &s, Opzioni o, QString *errore = nullptr)
{
    if (const QString e = erroreCertificati(); !e.isEmpty()) {
        if (errore)
            *errore = e;
        return false;
    }
    const int inizio = int(QCoreApplication::applicationPid() % 39);
    QString ultimo;
    bool provato[39] = {};
    const auto prova = [&](int n) {
        const QString ip = QStringLiteral("127.0.0.%1").arg(2 + n);
        provato[n] = true;
        o.indirizzo = QHostAddress(ip);
        o.hostComandi = ip;
        return s.avvia(o, &ultimo);
    };
    // A server started again takes the address it had, which its clients still name.
    const QString prima = s.indirizzo().toString();
    for (int n = 0; n < 39; ++n)
        if (prima == QStringLiteral("127.0.0.%1").arg(2 + n) && riservaIndirizzo(prima) && prova(n))
            return true;
    for (const bool altrui : {false, true}) {
        for (int i = 0; i < 39; ++i) {
            const int n = (inizio + i) % 39;
            if (provato[n] || (!altrui && !riservaIndirizzo(QStringLiteral("127.0.0.%1").arg(2 + n))))
                continue;
            if (prova(n))
                return true;
        }
    }
    if (errore)
        *errore = ultimo;
    return false;
}

// Not covered by the test certificate; a test may listen here on 9181 for a moment.
inline QString indirizzoFuoriCertificato() { return QStringLiteral("127.0.0.41"); }

// No test listens here: connecting fails at once.
inline QString indirizzoSenzaServer() { return QStringLiteral("127.0.0.42"); }

// The IPv6 loopback, covered by the certificate and outside the pool: a test may start a
// server here on 9181 at a moment of its choosing (nothing listens here before).
inline QString indirizzoIPv6() { return QStringLiteral("::1"); }

// For programs started with ephemeral ports (--port 0), as a newcomer's would bind.
inline QString indirizzoPorteEffimere() { return QStringLiteral("127.0.0.1"); }

// For a program started on the command port 9181 (the channel's): covered by the
// certificate, outside the pool and apart from `indirizzoIPv6()`, so no in-process server
// of another test, and no channel reconnecting to one, lands on it. Other programs here
// take ephemeral ports.
inline QString indirizzoProgramma() { return QStringLiteral("127.0.0.1"); }

} // namespace srv::prova
