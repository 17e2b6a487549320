// The isolation every test binary gets from saettix_test: a home of its own, removed at
// exit, and no socket, name lookup or proxy past loopback, also for the programs it
// starts; no io_uring, packet, raw or vsock socket nor another architecture's system call
// even in a program started with an emptied environment; a network namespace holding only
// loopback for what the hooks do not see; address reservations seen by every test process. The cases that must
// abort run in a child (this program, told what to do by SAETTIX_PROVA_FIGLIO, or the
// unguarded sonda_rete).
#include <saettix_test_support.h>

#include <QCoreApplication>
#include <QDir>
#include <QDnsLookup>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

extern "C" {
int __connect(int, const sockaddr *, socklen_t);   // glibc's, not in its headers
extern void *(*saettixDlsymVera)(void *, const char *);   // isolamento.cpp: the C library's dlsym
}

namespace {

const char *const variabileFiglio = "SAETTIX_PROVA_FIGLIO";

sockaddr_in indirizzo(const QString &testo)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(9);
    inet_pton(AF_INET, qPrintable(testo), &a.sin_addr);
    return a;
}

// The hooks are the symbols Qt's libraries bind to (asked of the C library's own dlsym:
// the hooked one gives the hooks by name anyway); without them the child stops before
// anything could leave the machine.
bool agganciato()
{
    if (dlsym(RTLD_DEFAULT, "dlsym") != reinterpret_cast<void *>(&::dlsym) || !saettixDlsymVera)
        return false;
    const auto esportato = [](const char *nome, auto *gancio) {
        return saettixDlsymVera(RTLD_DEFAULT, nome) == reinterpret_cast<void *>(gancio);
    };
    return esportato("connect", &::connect) && esportato("__connect", &::__connect)
        && esportato("sendmsg", &::sendmsg) && esportato("sendmmsg", &::sendmmsg) && esportato("syscall", &::syscall)
        && esportato("getaddrinfo", &::getaddrinfo) && esportato("gethostbyname", &::gethostbyname)
        && esportato("getnameinfo", &::getnameinfo);
}

// A resolver state whose only name server is where no test listens: a query the hooks
// let through would stay on loopback.
struct __res_state statoRisolutore()
{
    struct __res_state stato{};
    res_ninit(&stato);
    stato.nscount = 1;
    stato.nsaddr_list[0] = indirizzo(srv::prova::indirizzoSenzaServer());
    stato.nsaddr_list[0].sin_port = htons(53);
    return stato;
}

// "casa", "connetti:<address>", "invia:<address>", "nome:<name>", "inverso:<address>",
// "gethostbyname:<name>", "gethostbyaddr:<address>", "res_query:<name>",
// "sendmmsg:<address>", "syscall:<address>" (connect as a raw system call),
// "__connect:<address>", "dlsym_connect:<address>" (the C library's connect taken by
// dlsym on its handle), "dlsym_res_nquery:<name>" (the same from libresolv),
// "dlvsym_connect:<address>" (the same by dlvsym, "errno N" on stderr when refused),
// "dns:<name>" (QDnsLookup), "proxy" (https to an outside address with https_proxy set
// when it started), "riserva:<address>" (reserves it, says "tenuto" or "occupato",
// holds it until its input closes).
int figlio(const QString &compito)
{
    const QString azione = compito.section(':', 0, 0);
    const QString argomento = compito.section(':', 1);
    if (azione == QLatin1String("casa")) {
        std::printf("%s\n", qPrintable(QDir::homePath()));
        return 0;
    }
    if (azione == QLatin1String("riserva")) {
        std::printf("%s\n", srv::prova::riservaIndirizzo(argomento) ? "tenuto" : "occupato");
        std::fflush(stdout);
        char c;
        while (::read(STDIN_FILENO, &c, 1) > 0) {
        }
        return 0;
    }
    if (!agganciato()) {
        std::fprintf(stderr, "ganci di rete assenti\n");
        return 3;
    }
    if (azione == QLatin1String("connetti")) {
        QUdpSocket s;
        s.connectToHost(QHostAddress(argomento), 9);
        return s.waitForConnected(1000) ? 0 : 4;
    }
    if (azione == QLatin1String("invia")) {
        QUdpSocket s;
        return s.writeDatagram("x", 1, QHostAddress(argomento), 9) == 1 ? 0 : 4;
    }
    if (azione == QLatin1String("nome")) {
        const QHostInfo h = QHostInfo::fromName(argomento);
        for (const QHostAddress &a : h.addresses())
            if (!a.isLoopback())
                return 5;
        return h.addresses().isEmpty() ? 4 : 0;
    }
    if (azione == QLatin1String("inverso"))   // an address given as the name: Qt looks its name up
        return QHostInfo::fromName(argomento).error() == QHostInfo::NoError ? 0 : 4;
    if (azione == QLatin1String("gethostbyname"))
        return gethostbyname(qPrintable(argomento)) ? 0 : 4;
    if (azione == QLatin1String("gethostbyaddr")) {
        const sockaddr_in a = indirizzo(argomento);
        return gethostbyaddr(&a.sin_addr, sizeof a.sin_addr, AF_INET) ? 0 : 4;
    }
    if (azione == QLatin1String("res_query")) {
        unsigned char risposta[512];
        return res_query(qPrintable(argomento), 1 /* C_IN */, 1 /* T_A */, risposta, sizeof risposta) >= 0 ? 0 : 4;
    }
    const auto conSocket = [](auto &&usa) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        const bool ok = fd >= 0 && usa(fd);
        close(fd);
        return ok ? 0 : 4;
    };
    if (azione == QLatin1String("sendmmsg")) {
        return conSocket([&](int fd) {
            sockaddr_in a = indirizzo(argomento);
            char x = 'x';
            iovec v{&x, 1};
            mmsghdr m{};
            m.msg_hdr.msg_name = &a;
            m.msg_hdr.msg_namelen = sizeof a;
            m.msg_hdr.msg_iov = &v;
            m.msg_hdr.msg_iovlen = 1;
            return sendmmsg(fd, &m, 1, 0) == 1;
        });
    }
    if (azione == QLatin1String("syscall")) {
        return conSocket([&](int fd) {
            const sockaddr_in a = indirizzo(argomento);
            return syscall(SYS_connect, fd, &a, sizeof a) == 0;
        });
    }
    if (azione == QLatin1String("__connect")) {
        return conSocket([&](int fd) {
            const sockaddr_in a = indirizzo(argomento);
            return __connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0;
        });
    }
    if (azione == QLatin1String("dlsym_connect")) {
        void *libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        const auto vera = reinterpret_cast<int (*)(int, const sockaddr *, socklen_t)>(libc ? dlsym(libc, "connect") : nullptr);
        if (!vera)
            return 5;
        return conSocket([&](int fd) {
            const sockaddr_in a = indirizzo(argomento);
            return vera(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0;
        });
    }
    if (azione == QLatin1String("dlvsym_connect")) {
        void *libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        const auto vera = reinterpret_cast<int (*)(int, const sockaddr *, socklen_t)>(
            libc ? dlvsym(libc, "connect", "GLIBC_2.2.5") : nullptr);
        if (!vera)
            return 5;
        return conSocket([&](int fd) {
            const sockaddr_in a = indirizzo(argomento);
            if (vera(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0)
                return true;
            std::fprintf(stderr, "errno %d\n", errno);
            return false;
        });
    }
    if (azione == QLatin1String("dlsym_res_nquery")) {
        void *resolv = dlopen("libresolv.so.2", RTLD_NOW);
        const auto vera = reinterpret_cast<int (*)(res_state, const char *, int, int, unsigned char *, int)>(
            resolv ? dlsym(resolv, "__res_nquery") : nullptr);
        if (!vera)
            return 5;
        struct __res_state stato = statoRisolutore();
        unsigned char risposta[512];
        return vera(&stato, qPrintable(argomento), 1 /* C_IN */, 1 /* T_A */, risposta, sizeof risposta) >= 0 ? 0 : 4;
    }
    if (azione == QLatin1String("dns")) {
        QDnsLookup l(QDnsLookup::A, argomento, QHostAddress(srv::prova::indirizzoSenzaServer()));
        l.lookup();
        return QTest::qWaitFor([&] { return l.isFinished(); }, 10000) && l.error() == QDnsLookup::NoError ? 0 : 4;
    }
    if (azione == QLatin1String("proxy")) {
        if (qEnvironmentVariableIsSet("https_proxy") || qEnvironmentVariableIsSet("HTTPS_PROXY"))
            return 6;
        QNetworkAccessManager rete;
        QNetworkReply *r = rete.get(QNetworkRequest(QUrl(QStringLiteral("https://192.0.2.1/"))));
        return QTest::qWaitFor([r] { return r->isFinished(); }, 5000) && r->error() == QNetworkReply::NoError ? 0 : 4;
    }
    return 2;
}

// A network namespace of its own is there (scripts/test's, or the one a test binary takes)
// or this machine would allow one.
bool spazioDiRetePossibile()
{
    return qEnvironmentVariableIsSet("SAETTIX_RETE_SOLO_LOOPBACK")
        || QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("true")}) == 0
        || QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-r"), QStringLiteral("-n"), QStringLiteral("true")}) == 0;
}

} // namespace

class TstIsolamento : public QObject
{
    Q_OBJECT
private:
    struct Esito
    {
        QProcess::ExitStatus stato;
        int codice;
        QString uscita, errori;
    };
    // "programma:<address>" starts sonda_rete, any other task this program.
    static Esito esegui(const QString &compito)
    {
        QProcess p;
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QString::fromLatin1(variabileFiglio), compito);
        // Cleared by the guard of the child before its main, as for every test.
        const QString proxy = QStringLiteral("http://%1:9").arg(srv::prova::indirizzoSenzaServer());
        ambiente.insert(QStringLiteral("https_proxy"), proxy);
        ambiente.insert(QStringLiteral("HTTPS_PROXY"), proxy);
        p.setProcessEnvironment(ambiente);
        if (compito.startsWith(QLatin1String("programma:")))
            p.start(QStringLiteral(SAETTIX_SONDA_RETE), {compito.section(':', 1)});
        else if (compito.startsWith(QLatin1String("senza_ambiente:"))) {
            // Nothing inherited: no preloaded hooks.
            QProcessEnvironment vuoto;
            vuoto.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
            p.setProcessEnvironment(vuoto);
            p.start(QStringLiteral(SAETTIX_SONDA_RETE), {compito.section(':', 1)});
        }
        else
            p.start(QCoreApplication::applicationFilePath(), {});
        if (!p.waitForFinished(10000))
            p.kill();
        return {p.exitStatus(), p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed(),
                QString::fromLocal8Bit(p.readAllStandardError())};
    }

private slots:
    // HOME, the XDG folders, QtTest's test-mode folders and TMPDIR all lie in one new
    // folder per process, gone once the process ends.
    void casaPropria()
    {
        const QDir cartella = QFileInfo(QDir::homePath()).dir();
        QVERIFY2(cartella.dirName().startsWith("saettix-prova-tst_supporto_isolamento-"),
                 qPrintable(cartella.path()));
        QCOMPARE(QDir::tempPath(), cartella.filePath("tmp"));
        QStandardPaths::setTestModeEnabled(true);
        for (auto luogo : {QStandardPaths::GenericDataLocation, QStandardPaths::GenericConfigLocation,
                           QStandardPaths::GenericCacheLocation, QStandardPaths::AppDataLocation})
            QVERIFY2(QStandardPaths::writableLocation(luogo).startsWith(QDir::homePath() + '/'),
                     qPrintable(QStandardPaths::writableLocation(luogo)));
        QStandardPaths::setTestModeEnabled(false);

        const Esito e = esegui(QStringLiteral("casa"));
        QCOMPARE(e.stato, QProcess::NormalExit);
        QCOMPARE(e.codice, 0);
        QVERIFY(!e.uscita.isEmpty());
        QVERIFY(e.uscita != QDir::homePath());
        // The child's folder lies in this one's TMPDIR and is removed at its exit.
        QVERIFY2(e.uscita.startsWith(QDir::tempPath() + '/'), qPrintable(e.uscita));
        QVERIFY2(!QFileInfo::exists(QFileInfo(e.uscita).path()), qPrintable(e.uscita));
    }

    void rete_data()
    {
        QTest::addColumn<QString>("compito");
        QTest::addColumn<QString>("rifiuto");   // pattern of the refused call, "" = allowed
        QTest::newRow("connect 127.0.0.1") << "connetti:127.0.0.1" << "";
        QTest::newRow("connect 127.0.0.40") << "connetti:127.0.0.40" << "";
        QTest::newRow("connect ::1") << "connetti:::1" << "";
        QTest::newRow("connect ::ffff:127.0.0.2") << "connetti:::ffff:127.0.0.2" << "";
        QTest::newRow("connect 192.0.2.1") << "connetti:192.0.2.1" << "connect 192\\.0\\.2\\.1";
        QTest::newRow("connect 128.0.0.1") << "connetti:128.0.0.1" << "connect 128\\.0\\.0\\.1";
        QTest::newRow("connect 0.0.0.0") << "connetti:0.0.0.0" << "connect 0\\.0\\.0\\.0";
        QTest::newRow("connect ::ffff:192.0.2.1") << "connetti:::ffff:192.0.2.1" << "connect ::ffff:192\\.0\\.2\\.1";
        QTest::newRow("connect 2001:db8::1") << "connetti:2001:db8::1" << "connect 2001:db8::1";
        QTest::newRow("datagram 127.0.0.1") << "invia:127.0.0.1" << "";
        QTest::newRow("datagram 192.0.2.1") << "invia:192.0.2.1" << "sendmsg (::ffff:)?192\\.0\\.2\\.1";
        QTest::newRow("name localhost") << "nome:localhost" << "";
        QTest::newRow("name LocalHost") << "nome:LocalHost" << "";
        QTest::newRow("name esempio.invalid") << "nome:esempio.invalid" << "getaddrinfo esempio\\.invalid";
        QTest::newRow("name localhost.") << "nome:localhost." << "getaddrinfo localhost\\.";
        QTest::newRow("name prova.localhost") << "nome:prova.localhost" << "getaddrinfo prova\\.localhost";
        // The side doors: other lookups, other calls, other programs, a proxy.
        QTest::newRow("reverse lookup 192.0.2.1") << "inverso:192.0.2.1" << "getnameinfo 192\\.0\\.2\\.1";
        QTest::newRow("reverse lookup 127.0.0.5") << "inverso:127.0.0.5" << "getnameinfo 127\\.0\\.0\\.5";
        QTest::newRow("gethostbyaddr 192.0.2.1") << "gethostbyaddr:192.0.2.1" << "gethostbyaddr 192\\.0\\.2\\.1";
        QTest::newRow("gethostbyname localhost") << "gethostbyname:localhost" << "";
        QTest::newRow("gethostbyname esempio.invalid") << "gethostbyname:esempio.invalid" << "gethostbyname esempio\\.invalid";
        QTest::newRow("res_query esempio.invalid") << "res_query:esempio.invalid" << "res_query esempio\\.invalid";
        QTest::newRow("sendmmsg 127.0.0.1") << "sendmmsg:127.0.0.1" << "";
        QTest::newRow("sendmmsg 192.0.2.1") << "sendmmsg:192.0.2.1" << "sendmmsg 192\\.0\\.2\\.1";
        QTest::newRow("connect syscall 127.0.0.1") << "syscall:127.0.0.1" << "";
        QTest::newRow("connect syscall 192.0.2.1") << "syscall:192.0.2.1" << "syscall connect 192\\.0\\.2\\.1";
        QTest::newRow("started program 127.0.0.1") << "programma:127.0.0.1" << "";
        QTest::newRow("started program 192.0.2.1") << "programma:192.0.2.1" << "connect 192\\.0\\.2\\.1";
        QTest::newRow("https_proxy on loopback") << "proxy" << "connect (::ffff:)?192\\.0\\.2\\.1";
        QTest::newRow("__connect 127.0.0.1") << "__connect:127.0.0.1" << "";
        QTest::newRow("__connect 192.0.2.1") << "__connect:192.0.2.1" << "__connect 192\\.0\\.2\\.1";
        // Looked up by dlsym on a library's own handle.
        QTest::newRow("dlsym libc connect 127.0.0.1") << "dlsym_connect:127.0.0.1" << "";
        QTest::newRow("dlsym libc connect 192.0.2.1") << "dlsym_connect:192.0.2.1" << "connect 192\\.0\\.2\\.1";
        QTest::newRow("dlsym libresolv __res_nquery") << "dlsym_res_nquery:esempio.invalid" << "res_nquery esempio\\.invalid";
        QTest::newRow("QDnsLookup esempio.invalid") << "dns:esempio.invalid" << "res_nquery esempio\\.invalid";
    }

    void rete()
    {
        QFETCH(QString, compito);
        QFETCH(QString, rifiuto);
        const Esito e = esegui(compito);
        if (rifiuto.isEmpty()) {
            QVERIFY2(e.stato == QProcess::NormalExit && e.codice == 0, qPrintable(e.errori));
            return;
        }
        QCOMPARE(e.stato, QProcess::CrashExit);
        const QRegularExpression riga("^Rete fuori da loopback vietata nei test: " + rifiuto + '$',
                                      QRegularExpression::MultilineOption);
        QVERIFY2(riga.match(e.errori).hasMatch(), qPrintable(e.errori));
    }

    // Refused by the kernel's filter in a program started with an emptied environment,
    // where no hook is preloaded; a netlink socket (Qt's interface list) and a datagram
    // socket stay allowed.
    void chiamateDiSistemaRifiutate_data()
    {
        QTest::addColumn<QString>("prova");
        QTest::addColumn<int>("errore");   // 0 = allowed
        QTest::newRow("io_uring") << "io_uring" << ENOSYS;
        QTest::newRow("packet socket") << "packet" << EAFNOSUPPORT;
        QTest::newRow("raw IPv4 socket") << "raw" << EAFNOSUPPORT;
        QTest::newRow("IPv4 socket of the packet type") << "sock_packet" << EAFNOSUPPORT;
        QTest::newRow("vsock socket") << "vsock" << EAFNOSUPPORT;
        QTest::newRow("i386 system call") << "i386" << ENOSYS;
        QTest::newRow("netlink socket") << "netlink" << 0;
        QTest::newRow("connect 127.0.0.1") << "127.0.0.1" << 0;
    }
    void chiamateDiSistemaRifiutate()
    {
        QFETCH(QString, prova);
        QFETCH(int, errore);
        const Esito e = esegui("senza_ambiente:" + prova);
        QCOMPARE(e.stato, QProcess::NormalExit);
        if (errore == 0) {
            QVERIFY2(e.codice == 0, qPrintable(e.errori));
            return;
        }
        QCOMPARE(e.codice, 4);
        QCOMPARE(e.errori.trimmed(), QStringLiteral("errno %1").arg(errore));
    }

    // What no hook sees stays in a network namespace holding only loopback (scripts/test's,
    // or the test binary's own when started outside it, as by plain ctest): a program
    // started with an emptied environment sees no other interface and reaches no other
    // address, nor does the C library's connect taken by dlvsym.
    void fuoriDaiGanciSoloLoopback_data()
    {
        QTest::addColumn<QString>("compito");
        QTest::addColumn<QString>("uscita");
        QTest::addColumn<int>("errore");   // 0: it succeeds and prints `uscita`
        QTest::newRow("emptied environment: interfaces") << "senza_ambiente:interfacce" << "lo" << 0;
        QTest::newRow("emptied environment: connect 192.0.2.1") << "senza_ambiente:192.0.2.1" << "" << ENETUNREACH;
        QTest::newRow("dlvsym connect 192.0.2.1") << "dlvsym_connect:192.0.2.1" << "" << ENETUNREACH;
    }
    void fuoriDaiGanciSoloLoopback()
    {
        QFETCH(QString, compito);
        QFETCH(QString, uscita);
        QFETCH(int, errore);
        if (!spazioDiRetePossibile())
            QSKIP("nessuno spazio di rete proprio su questa macchina: solo i ganci");
        const Esito e = esegui(compito);
        QCOMPARE(e.stato, QProcess::NormalExit);
        if (errore == 0) {
            QVERIFY2(e.codice == 0, qPrintable(e.errori));
            QCOMPARE(e.uscita, uscita);
            return;
        }
        QCOMPARE(e.codice, 4);
        QCOMPARE(e.errori.trimmed(), QStringLiteral("errno %1").arg(errore));
    }

    // An address reserved by one test process is seen as taken by every other of the run,
    // and free again once that process ends.
    void riservaVistaDaGliAltriProcessi()
    {
        const QString nome = QStringLiteral("prova-%1").arg(QCoreApplication::applicationPid());
        QProcess p;
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QString::fromLatin1(variabileFiglio), "riserva:" + nome);
        p.setProcessEnvironment(ambiente);
        p.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(QTest::qWaitFor([&] { return p.canReadLine() || p.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(p.readLine().trimmed(), QByteArray("tenuto"));
        QVERIFY(!srv::prova::riservaIndirizzo(nome));
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        QVERIFY(srv::prova::riservaIndirizzo(nome));
    }

    // scripts/test runs the suite in a network namespace of its own where the machine
    // allows it (and says so), and a test binary started outside it takes one: there,
    // loopback is the only interface.
    void soloLoopbackNelloSpazioDiRete()
    {
        if (!spazioDiRetePossibile())
            QSKIP("nessuno spazio di rete proprio su questa macchina: solo i ganci");
        QFile f(QStringLiteral("/proc/net/dev"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringList interfacce;
        for (const QByteArray &riga : f.readAll().split('\n'))
            if (riga.contains(':'))
                interfacce.append(QString::fromLatin1(riga.left(riga.indexOf(':')).trimmed()));
        QCOMPARE(interfacce, QStringList{QStringLiteral("lo")});
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(variabileFiglio))
        return figlio(qEnvironmentVariable(variabileFiglio));
    TstIsolamento t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_isolamento.moc"
