// The saettix-server program started as a newcomer would: no certificates, no data folder.
#include "prova_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>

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
    constexpr int attesa = 30000;
    QSslSocket s;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates(QSslCertificate::fromPath(ca, QSsl::Pem));
    s.setSslConfiguration(conf);
    s.connectToHostEncrypted(srv::prova::indirizzoPorteEffimere(), porta);
    // Long waits that end as soon as the answer comes: the demo's logins hash with the
    // full cost, slow under the sanitizers on a loaded machine.
    if (!s.waitForEncrypted(attesa))
        return "errore: " + s.errorString();
    s.write(grezzo ? richiesta : frame(richiesta));
    QByteArray ricevuto;
    const bool completa = QTest::qWaitFor([&] {
        s.waitForReadyRead(50);
        ricevuto += s.readAll();
        return grezzo ? ricevuto.contains("\r\n\r\n") : ricevuto.size() >= 4 && ricevuto.size() >= 4 + qFromBigEndian<quint32>(ricevuto.constData());
    }, attesa);
    if (!completa)
        return QStringLiteral("errore: risposta incompleta (%1 byte)").arg(ricevuto.size());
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
    // Every area makes its own tables when the server starts, on a new file and on a
    // file an older server made, which gains the columns added since.
    void tabelleDiOgniArea_data()
    {
        QTest::addColumn<QString>("tabella");
        QTest::addColumn<QString>("colonna");
        QTest::newRow("archivio") << "arcieri" << "token_notifica";
        QTest::newRow("impostazioni") << "impostazioni" << "valore";
        QTest::newRow("bacheca") << "messaggi_bacheca" << "paths_allegati";
        QTest::newRow("allegati") << "immagini_allegato" << "versione";
        QTest::newRow("gare") << "calendario" << "classe";
        QTest::newRow("profilo: foto") << "foto_profilo" << "hash";
        QTest::newRow("profilo: telegram") << "telegram" << "id_telegram";
        QTest::newRow("profilo: colonna aggiunta") << "notifiche" << "mittente_attivo";
        QTest::newRow("contabilità: colonna aggiunta") << "movimenti_contabili" << "importo_testo";
        QTest::newRow("contabilità: listino") << "listino_quote" << "importo_base";
        QTest::newRow("magazzino: colonna aggiunta") << "articoli_magazzino" << "quantita_totale";
        QTest::newRow("magazzino: prestiti") << "prestiti" << "data_restituzione";
        QTest::newRow("magazzino: foto") << "foto_magazzino" << "path";
    }
    void tabelleDiOgniArea()
    {
        QFETCH(QString, tabella);
        QFETCH(QString, colonna);
        for (const bool vecchio : {false, true}) {
            QTemporaryDir dir;
            const QString file = dir.filePath("saettix.sqlite");
            if (vecchio) {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "vecchio");
                db.setDatabaseName(file);
                QVERIFY(db.open());
                for (const char *sql :
                     {"CREATE TABLE notifiche (id INTEGER PRIMARY KEY AUTOINCREMENT, tessera TEXT NOT NULL,"
                      " titolo TEXT NOT NULL, testo TEXT NOT NULL, data TEXT NOT NULL)",
                      "CREATE TABLE movimenti_contabili (id_movimento INTEGER PRIMARY KEY AUTOINCREMENT,"
                      " id_anno INTEGER NOT NULL, data_movimento TEXT NOT NULL, tipo_movimento TEXT NOT NULL,"
                      " metodo_pagamento TEXT NOT NULL, importo INTEGER NOT NULL, nome_categoria TEXT,"
                      " descrizione TEXT, tessera_arciere TEXT, paths_allegati TEXT NOT NULL DEFAULT '[]')",
                      "CREATE TABLE articoli_magazzino (id_articolo INTEGER PRIMARY KEY AUTOINCREMENT,"
                      " codice_univoco TEXT NOT NULL UNIQUE, nome_articolo TEXT NOT NULL)"})
                    QVERIFY(QSqlQuery(db).exec(sql));
                db.close();
                db = {};
                QSqlDatabase::removeDatabase("vecchio");
            }
            {
                srv::Server server;
                srv::Opzioni o = srv::prova::opzioniProva(dir.path());
                QString errore;
                QVERIFY2(srv::prova::avviaSuLoopback(server, o, &errore), qPrintable(errore));
                QCOMPARE(server.percorsoDatabase(), file);
            }
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "letto");
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QStringList colonne;
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(tabella)));
            while (q.next())
                colonne << q.value(1).toString();
            q = QSqlQuery();
            db.close();
            db = {};
            QSqlDatabase::removeDatabase("letto");
            QVERIFY2(colonne.contains(colonna), qPrintable(tabella + (vecchio ? " (file vecchio): " : ": ") + colonne.join(',')));
        }
    }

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
        QVERIFY(p.waitForFinished(30000));
    }

    // Mended: SIGTERM and SIGINT ended the program at once (sessions saw a reset, no log
    // line, exit by the signal) and so did SIGHUP. Now the login being checked when the
    // signal comes is answered, each session is told the server stops and closed, the
    // archive is closed (its write-ahead log folded back), a line says so and the program
    // exits 0 within 10 s; SIGHUP is logged and the server goes on.
    void segnaliDiArresto_data()
    {
        QTest::addColumn<int>("segnale");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void segnaliDiArresto()
    {
        QFETCH(int, segnale);
        QTemporaryDir dati;
        Programma server;
        QVERIFY(server.avvia(casa.path(), {"--data", dati.path(), "--cert", srv::prova::cartellaCertificati() + "/server.pem",
                                           "--key", srv::prova::cartellaCertificati() + "/server.key", "--demo"}));
        const QList<srv::AccountDemo> account = srv::accountDemo();
        const auto connesso = [&] {
            auto c = std::make_unique<ClientProva>();
            c->socket->connectToHostEncrypted(srv::prova::indirizzoPorteEffimere(), server.porta);
            (void)QTest::qWaitFor([&] { return c->socket->isEncrypted() || c->socket->state() == QAbstractSocket::UnconnectedState; },
                                  attesaRisposta);
            return c;
        };
        auto ferma = connesso();
        QVERIFY(ferma->login(account[0].tessera, account[0].password));
        auto inVolo = connesso();
        QVERIFY(inVolo->socket->isEncrypted());
        // The signal once the server has read the login (its log line), its hash on the way.
        inVolo->invia("login_v2||" + account[1].tessera + "||" + account[1].password);
        const QString letto = "<- login_v2||" + account[1].tessera + "||";
        QVERIFY(QTest::qWaitFor([&] {
            server.errori += QString::fromUtf8(server.p.readAllStandardError());
            return server.errori.contains(letto);
        }, attesaRisposta));
        QElapsedTimer t;
        t.start();
        QCOMPARE(::kill(pid_t(server.p.processId()), segnale), 0);
        const QString ruoli = QString::fromUtf8(inVolo->prossimo().value_or("<nessuna risposta>"));
        QVERIFY2(ruoli != "no" && !ruoli.startsWith('<') && !ruoli.startsWith("modifica_dati"), qPrintable(ruoli));
        if (segnale == SIGHUP) {
            QVERIFY(QTest::qWaitFor([&] {
                server.errori += QString::fromUtf8(server.p.readAllStandardError());
                return server.errori.contains("SIGHUP ricevuto");
            }, attesaRisposta));
            QVERIFY(ferma->richiesta("get_data").startsWith("20"));
            QVERIFY(inVolo->richiesta("get_data").startsWith("20"));
            QCOMPARE(server.p.state(), QProcess::Running);
            return;
        }
        for (ClientProva *c : {inVolo.get(), ferma.get()}) {
            QCOMPARE(c->prossimo().value_or("<nessuna>"), QByteArray("modifica_dati||Sessione_chiusa||server_fermato"));
            QVERIFY(c->chiuso());
        }
        QVERIFY(server.p.waitForFinished(10000));
        qInfo("fermato in %lld ms", t.elapsed());
        QVERIFY(t.elapsed() < 10000);
        QCOMPARE(server.p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.p.exitCode(), 0);
        server.errori += QString::fromUtf8(server.p.readAllStandardError());
        QVERIFY2(server.errori.contains("server fermato: 2 sessioni avvisate"), qPrintable(server.errori.right(600)));
        QVERIFY(!QFile::exists(QDir(dati.path()).filePath("saettix.sqlite-wal")));
        QVERIFY(QFile::exists(QDir(dati.path()).filePath("saettix.sqlite")));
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
