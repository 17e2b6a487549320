// The isolation every test binary gets from saettix_test: a home of its own, removed at
// exit, and no socket or name lookup past loopback. The cases that must abort run in a
// child (this program, told what to do by SAETTIX_PROVA_FIGLIO).
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QUdpSocket>

#include <dlfcn.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstdio>

namespace {

const char *const variabileFiglio = "SAETTIX_PROVA_FIGLIO";

// The hooks are the symbols Qt's libraries bind to; without them the child stops
// before anything could leave the machine.
bool agganciato()
{
    return dlsym(RTLD_DEFAULT, "connect") == reinterpret_cast<void *>(&::connect)
        && dlsym(RTLD_DEFAULT, "sendmsg") == reinterpret_cast<void *>(&::sendmsg)
        && dlsym(RTLD_DEFAULT, "getaddrinfo") == reinterpret_cast<void *>(&::getaddrinfo);
}

// "casa", "connetti:<address>", "invia:<address>", "nome:<name>".
int figlio(const QString &compito)
{
    const QString azione = compito.section(':', 0, 0);
    const QString argomento = compito.section(':', 1);
    if (azione == QLatin1String("casa")) {
        std::printf("%s\n", qPrintable(QDir::homePath()));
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
    return 2;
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
    static Esito esegui(const QString &compito)
    {
        QProcess p;
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QString::fromLatin1(variabileFiglio), compito);
        p.setProcessEnvironment(ambiente);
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
