// The saettix-server program started as a newcomer would: no certificates, no data folder.
#include "prova_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>

#ifndef SAETTIX_SERVER_PROGRAMMA
#error "SAETTIX_SERVER_PROGRAMMA must name the saettix-server program"
#endif

namespace {

// The program on loopback with ephemeral ports, in a home folder of its own.
struct Programma {
    QProcess p;
    QString uscita, errori;
    quint16 porta = 0, portaWeb = 0;

    bool avvia(const QString &casa, const QStringList &argomenti)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", casa);
        env.insert("XDG_DATA_HOME", casa + "/dati-utente");
        p.setProcessEnvironment(env);
        p.start(SAETTIX_SERVER_PROGRAMMA, QStringList{"--bind", srv::prova::indirizzoPorteEffimere(), "--port", "0",
                                                      "--web-port", "0"} + argomenti);
        static const QRegularExpression pronto("comandi su [^ ]+:(\\d+), web su [^ ]+:(\\d+)");
        QRegularExpressionMatch m;
        const bool ok = QTest::qWaitFor([&] {
            uscita += QString::fromUtf8(p.readAllStandardOutput());
            errori += QString::fromUtf8(p.readAllStandardError());
            m = pronto.match(errori);
            return m.hasMatch() || p.state() == QProcess::NotRunning;
        }, 60000);   // a first start makes the certificates and seeds the demo: slow on a loaded machine
        if (!ok || !m.hasMatch()) {
            qWarning("saettix-server non avviato: %s", qPrintable(errori));
            return false;
        }
        porta = quint16(m.captured(1).toUInt());
        portaWeb = quint16(m.captured(2).toUInt());
        uscita += QString::fromUtf8(p.readAllStandardOutput());
        return true;
    }

    int ferma()
    {
        if (p.state() != QProcess::NotRunning) {
            p.terminate();
            if (!p.waitForFinished(5000)) {
                p.kill();
                p.waitForFinished();
            }
        }
        return p.exitCode();
    }
    ~Programma() { ferma(); }
};

// A TLS connection to the program's port trusting only `ca`; the first reply to `richiesta`.
QString scambio(quint16 porta, const QString &ca, const QByteArray &richiesta, bool grezzo = false)
{
    QSslSocket s;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates(QSslCertificate::fromPath(ca, QSsl::Pem));
    s.setSslConfiguration(conf);
    s.connectToHostEncrypted(srv::prova::indirizzoPorteEffimere(), porta);
    if (!s.waitForEncrypted(5000))
        return "errore: " + s.errorString();
    s.write(grezzo ? richiesta : frame(richiesta));
    QByteArray ricevuto;
    QTest::qWaitFor([&] {
        s.waitForReadyRead(50);
        ricevuto += s.readAll();
        return grezzo ? ricevuto.contains("\r\n\r\n") : ricevuto.size() >= 4 && ricevuto.size() >= 4 + qFromBigEndian<quint32>(ricevuto.constData());
    }, 5000);
    return QString::fromUtf8(grezzo ? ricevuto.left(ricevuto.indexOf("\r\n")) : ricevuto.mid(4));
}

QByteArray contenuto(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestAvvio : public QObject {
    Q_OBJECT
    QTemporaryDir casa;

    QString cartellaCert() const { return casa.path() + "/dati-utente/saettix-server/certs"; }

private slots:
    // Without --cert, --key and --data: a CA and a server certificate are made once in the
    // user's data folder and the CA file is printed for the application.
    void primoAvvioSenzaCertificati()
    {
        Programma server;
        QVERIFY(server.avvia(casa.path(), {"--demo"}));
        const QString ca = cartellaCert() + "/ca.pem";
        QVERIFY2(server.uscita.contains("Certificati creati in " + cartellaCert()), qPrintable(server.uscita));
        QVERIFY2(server.uscita.contains("SAETTIX_CA_FILE=" + ca + "\n"), qPrintable(server.uscita));
        QVERIFY(QFile::exists(casa.path() + "/dati-utente/saettix-server/saettix.sqlite"));
        for (const char *chiave : {"/server.key", "/ca.key"})
            QCOMPARE(QFile::permissions(cartellaCert() + chiave) & 0x7777,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

        // Both ports serve TLS to a client that trusts only the printed CA.
        QCOMPARE(scambio(server.porta, ca, "login_v2||100001||atleta123"), "Atleta");
        QCOMPARE(scambio(server.portaWeb, ca, "GET /app_config.json HTTP/1.1\r\nHost: localhost\r\n\r\n", true),
                 "HTTP/1.1 200 OK");
    }

    // The next start keeps the files; explicit files still win.
    void avviiSeguenti()
    {
        const QByteArray ca = contenuto(cartellaCert() + "/ca.pem");
        const QByteArray certificato = contenuto(cartellaCert() + "/server.pem");
        QVERIFY(!ca.isEmpty() && !certificato.isEmpty());
        {
            Programma server;
            QVERIFY(server.avvia(casa.path(), {}));
            QVERIFY2(!server.uscita.contains("Certificati creati"), qPrintable(server.uscita));
            QVERIFY(server.uscita.contains("SAETTIX_CA_FILE=" + cartellaCert() + "/ca.pem\n"));
            QCOMPARE(scambio(server.porta, cartellaCert() + "/ca.pem", "login_v2||100001||atleta123"), "Atleta");
        }
        QCOMPARE(contenuto(cartellaCert() + "/ca.pem"), ca);
        QCOMPARE(contenuto(cartellaCert() + "/server.pem"), certificato);

        Programma esplicito;
        QVERIFY(esplicito.avvia(casa.path(), {"--cert", srv::prova::cartellaCertificati() + "/server.pem", "--key",
                                              srv::prova::cartellaCertificati() + "/server.key"}));
        QVERIFY2(!esplicito.uscita.contains("SAETTIX_CA_FILE"), qPrintable(esplicito.uscita));
        QCOMPARE(scambio(esplicito.porta, srv::prova::fileCa(), "login_v2||100001||atleta123"), "Atleta");
        QVERIFY(scambio(esplicito.porta, cartellaCert() + "/ca.pem", "ping").startsWith("errore: "));
    }

    // A name the certificate does not cover renews it under the same CA.
    void nuovoNomeRinnovaIlCertificato()
    {
        const QByteArray ca = contenuto(cartellaCert() + "/ca.pem");
        Programma server;
        QVERIFY(server.avvia(casa.path(), {"--host-comandi", "club.prova"}));
        QVERIFY2(server.uscita.contains("Certificati creati"), qPrintable(server.uscita));
        QCOMPARE(contenuto(cartellaCert() + "/ca.pem"), ca);
        const QList<QSslCertificate> c = QSslCertificate::fromPath(cartellaCert() + "/server.pem");
        QCOMPARE(c.size(), 1);
        QVERIFY(c.first().subjectAlternativeNames().values(QSsl::DnsEntry).contains("club.prova"));
        QCOMPARE(scambio(server.porta, cartellaCert() + "/ca.pem", "login_v2||100001||atleta123"), "Atleta");
    }

    // The demo's first start on an empty folder answers as soon as its port takes
    // connections (its accounts were once hashed one by one after it listened).
    void demoRispondeAppenaAperta()
    {
        QTemporaryDir dati;
        quint16 porta = 0;
        {
            QTcpServer libera;
            QVERIFY(libera.listen(QHostAddress(srv::prova::indirizzoPorteEffimere()), 0));
            porta = libera.serverPort();
        }
        QProcess p;
        p.start(SAETTIX_SERVER_PROGRAMMA, {"--bind", srv::prova::indirizzoPorteEffimere(), "--port", QString::number(porta),
                                           "--web-port", "0", "--data", dati.path(), "--cert",
                                           srv::prova::cartellaCertificati() + "/server.pem", "--key",
                                           srv::prova::cartellaCertificati() + "/server.key", "--demo"});
        QVERIFY(QTest::qWaitFor([&] {
            QTcpSocket t;
            t.connectToHost(srv::prova::indirizzoPorteEffimere(), porta);
            return t.waitForConnected(20);
        }, 120000));
        // The moment the port takes connections, the demo club is whole: the seed marked
        // done and every account there with its hash, nothing left for the serving thread.
        QStringList conHash;
        QString seme;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "lettura-demo");
            db.setDatabaseName(QDir(dati.path()).filePath("saettix.sqlite"));
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec("SELECT tessera FROM arcieri WHERE password LIKE 'pbkdf2-sha256$%'"))
                    while (q.next())
                        conHash.append(q.value(0).toString());
                if (q.exec("SELECT valore FROM impostazioni WHERE chiave = 'demo'") && q.next())
                    seme = q.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase("lettura-demo");
        QCOMPARE(seme, QString("1"));
        for (const srv::AccountDemo &a : srv::accountDemo())
            QVERIFY2(conHash.contains(a.tessera), qPrintable(a.tessera));
        QCOMPARE(scambio(porta, srv::prova::fileCa(), "login_v2||100001||atleta123"), "Atleta");
        p.terminate();
        QVERIFY(p.waitForFinished(5000));
    }

    void certificatoSenzaChiave()
    {
        QProcess p;
        p.start(SAETTIX_SERVER_PROGRAMMA, {"--data", casa.path() + "/altro", "--cert", srv::prova::fileCa()});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardError().contains("--cert e --key vanno indicati insieme."));
    }
};

QTEST_GUILESS_MAIN(TestAvvio)
#include "tst_avvio.moc"
