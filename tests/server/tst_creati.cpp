// Creating commands resent on a new connection: the kept reply once, nothing run twice.
#include "creati.h"
#include "prova_server.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <nlohmann/json.hpp>

namespace {

const char *recordBase = R"({"nome":"N","cognome":"C"})";

} // namespace

class TestCreati : public QObject {
    Q_OBJECT
    AmbienteServer amb;
    qint64 ora = 1700000000000;

    QHash<QString, QString> valori;   // fixture ids for the creating commands

    qint64 conta(const QString &sql)
    {
        qint64 n = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "conta");
            db.setDatabaseName(amb.server.percorsoDatabase());
            QSqlQuery q(db);
            if (db.open() && q.exec(sql) && q.next())
                n = q.value(0).toLongLong();
        }
        QSqlDatabase::removeDatabase("conta");
        return n;
    }

    static QString password(const QString &tessera)
    {
        return tessera == "3001" ? "pw-uno" : tessera == "3002" ? "pw-due" : "pw-tre";
    }

private slots:
    void initTestCase()
    {
        QVERIFY(amb.avvia());
        amb.server.impostaOrologio([this] { return ora; });
        amb.server.aggiungiArciere("3001", "pw-uno", "", recordBase);
        amb.server.aggiungiArciere("3002", "pw-due", "", recordBase);
        amb.server.aggiungiArciere("3003", "pw-tre", "A_", recordBase);
        auto admin = amb.clientConLogin("3003", "pw-tre");
        QCOMPARE(admin->richiesta("crea_anno_contabile||Precedente||None||0.0||0.0"), QString("ok"));
        QCOMPARE(admin->richiesta("crea_anno_contabile||Corrente||None||0.0||0.0"), QString("ok"));
        const auto anni = nlohmann::json::parse(admin->richiesta("get_anni_contabili").toStdString(), nullptr, false);
        QVERIFY(anni.is_array() && anni.size() == 2);
        valori["{precedente}"] = QString::number(anni[0]["id_anno"].get<qint64>());
        valori["{anno}"] = QString::number(anni[1]["id_anno"].get<qint64>());
        // A fee row of a price-list item in the earlier year, for the import.
        QCOMPARE(admin->richiesta("aggiungi_voce_listino||Base||10.0"), QString("ok"));
        const auto voci = nlohmann::json::parse(admin->richiesta("get_listino_quote").toStdString(), nullptr, false);
        QVERIFY(voci.is_array() && voci.size() == 1);
        QCOMPARE(admin->richiesta(QString("imposta_quota_arciere||%1||3001||%2||10.0")
                                      .arg(valori["{precedente}"]).arg(voci[0]["id_listino"].get<qint64>())),
                 QString("ok"));
        valori["{articolo}"] = admin->richiesta("aggiungi_articolo_magazzino||Arco||d||c||5");
        valori["{msg}"] = QString::number(amb.server.aggiungiMessaggioBacheca("Con file", "t"));
        QVERIFY(valori["{articolo}"].toLongLong() > 0);
        admin.reset();
        QTRY_COMPARE(amb.server.sessioniAperte(), 0);
    }

    // A runs the command and (unless kept open) drops, its reply delivered or not; B logs
    // in and sends the same or another text. Only a resend straight after the login takes
    // A's reply, and only when A never delivered it.
    void secondaConnessione_data()
    {
        QTest::addColumn<bool>("consegnata");   // A's reply written out and read
        QTest::addColumn<bool>("primaAperta");
        QTest::addColumn<qint64>("attesaMs");
        QTest::addColumn<QString>("tesseraB");
        QTest::addColumn<bool>("stessoTesto");
        QTest::addColumn<QString>("poiSuA");      // sent on A after the reply, before the drop
        QTest::addColumn<QString>("primaSuB");    // sent on B between the login and the text
        QTest::addColumn<QString>("assistito");   // both connections act for this card
        QTest::addColumn<bool>("conservata");
        const QString nulla;
        QTest::newRow("stesso login e testo, subito") << false << false << qint64(0) << "3001" << true << nulla << nulla << nulla << true;
        QTest::newRow("dopo 119 s") << false << false << qint64(119000) << "3001" << true << nulla << nulla << nulla << true;
        QTest::newRow("dopo 2 minuti") << false << false << qint64(120000) << "3001" << true << nulla << nulla << nulla << false;
        QTest::newRow("altro login") << false << false << qint64(0) << "3002" << true << nulla << nulla << nulla << false;
        QTest::newRow("altro testo") << false << false << qint64(0) << "3001" << false << nulla << nulla << nulla << false;
        QTest::newRow("prima connessione ancora aperta") << true << true << qint64(0) << "3001" << true << nulla << nulla << nulla << false;
        QTest::newRow("risposta già giunta su A") << true << false << qint64(0) << "3001" << true << "get_data" << nulla << nulla << false;
        QTest::newRow("non il primo comando su B") << false << false << qint64(0) << "3001" << true << nulla << "get_data" << nulla << false;
        QTest::newRow("assistenza ripresa, poi il reinvio") << false << false << qint64(0) << "3003" << true << nulla << nulla << "3001" << true;
        QTest::newRow("assistenza di un altro arciere") << false << false << qint64(0) << "3003" << true << nulla << "login_admin||3002"
                                                        << "3001" << false;
        // Mended: an identical command sent on purpose after a re-login took the reply A
        // had delivered, and created nothing.
        QTest::newRow("risposta letta, poi lo stesso comando") << true << false << qint64(0) << "3001" << true << nulla << nulla
                                                                << nulla << false;
    }
    void secondaConnessione()
    {
        QFETCH(bool, consegnata);
        QFETCH(bool, primaAperta);
        QFETCH(qint64, attesaMs);
        QFETCH(QString, tesseraB);
        QFETCH(bool, stessoTesto);
        QFETCH(QString, poiSuA);
        QFETCH(QString, primaSuB);
        QFETCH(QString, assistito);
        QFETCH(bool, conservata);
        amb.server.comandoCreanteDiProva("crea");   // counter from 0
        // Texts of their own: the connections of the rows before are kept too.
        const QString testoA = QString("crea||%1 x").arg(QTest::currentDataTag());
        const QString testoB = stessoTesto ? testoA : QString("crea||%1 y").arg(QTest::currentDataTag());
        const auto accedi = [&](const QString &tessera) {
            auto c = amb.clientConLogin(tessera, password(tessera));
            if (!assistito.isEmpty())
                c->richiesta("login_admin||" + assistito);
            return c;
        };

        auto a = accedi(assistito.isEmpty() ? QStringLiteral("3001") : tesseraB);
        if (consegnata) {
            QCOMPARE(a->richiesta(testoA), "creato 1");
        } else {
            amb.server.chiudiDopoEsecuzione("crea", 1);
            a->invia(testoA);
            QVERIFY(a->chiuso());
        }
        if (!poiSuA.isEmpty())
            QVERIFY(a->richiesta(poiSuA) != "no");
        if (!primaAperta) {
            a->socket->disconnectFromHost();
            QTRY_COMPARE(amb.server.sessioniAperte(), 0);
        }
        ora += attesaMs;
        auto b = accedi(tesseraB);
        if (!primaSuB.isEmpty())
            QVERIFY(b->richiesta(primaSuB) != "no");
        QCOMPARE(b->richiesta(testoB), conservata ? "creato 1" : "creato 2");
        // Kept once; identical commands on one connection stay two.
        QCOMPARE(b->richiesta(testoB), conservata ? "creato 2" : "creato 3");
        QCOMPARE(b->richiesta(testoB), conservata ? "creato 3" : "creato 4");
        a.reset();
        b.reset();
        QTRY_COMPARE(amb.server.sessioniAperte(), 0);
    }

    // Every creating command, run on a connection that drops before its reply, then
    // resent by the channel after its re-login: the first reply, and one thing made.
    void ogniComandoCreanteRinviato_data()
    {
        QTest::addColumn<QString>("prima");     // sent on the first connection before it
        QTest::addColumn<QString>("comando");
        QTest::addColumn<QString>("conteggio");
        QTest::addColumn<int>("creati");
        const QString nulla;
        QTest::newRow("aggiungi_messaggio_bacheca") << nulla << "aggiungi_messaggio_bacheca||Gara||Domenica||[]"
                                                    << "SELECT COUNT(*) FROM messaggi_bacheca" << 1;
        QTest::newRow("carica_file_chunk_bacheca") << nulla << "carica_file_chunk_bacheca||{msg}||a.txt||1||1||YWJj"
                                                   << "SELECT COUNT(*) FROM messaggi_bacheca WHERE paths_allegati LIKE '%a.txt%'" << 1;
        QTest::newRow("crea_anno_contabile") << nulla << "crea_anno_contabile||Anno 2026||None||0.0||0.0"
                                             << "SELECT COUNT(*) FROM anni_contabili" << 1;
        QTest::newRow("aggiungi_movimento") << nulla
                                            << "aggiungi_movimento||{anno}||2025-03-05||Varie||x||5.0||Uscita||Contanti||None||[]"
                                            << "SELECT COUNT(*) FROM movimenti_contabili" << 1;
        QTest::newRow("aggiungi_voce_listino") << nulla << "aggiungi_voce_listino||Quota||10.0"
                                               << "SELECT COUNT(*) FROM listino_quote" << 1;
        QTest::newRow("imposta_quota_arciere") << nulla << "imposta_quota_arciere||{anno}||3001||0||20.0"
                                               << "SELECT COUNT(*) FROM quote_arcieri" << 1;
        QTest::newRow("importa_quote_anno_precedente") << nulla << "importa_quote_anno_precedente||{anno}||{precedente}||[]"
                                                       << "SELECT COUNT(*) FROM quote_arcieri" << 1;
        QTest::newRow("crea_prestito") << nulla << "crea_prestito||{articolo}||3001||1||None"
                                       << "SELECT COUNT(*) FROM prestiti" << 1;
        QTest::newRow("aggiungi_articolo_magazzino") << nulla << "aggiungi_articolo_magazzino||Faretra||d||c||1"
                                                     << "SELECT COUNT(*) FROM articoli_magazzino" << 1;
        QTest::newRow("new_arciere") << "get_new_password" << "new_arciere||Mario||Rossi||3100"
                                     << "SELECT COUNT(*) FROM arcieri" << 1;
        QTest::newRow("reset_password") << "get_new_password" << "reset_password||3002"
                                        << "SELECT COUNT(*) FROM arcieri" << 0;
        QTest::newRow("aggiungi_allegato_allenamento") << nulla << "aggiungi_allegato_allenamento||Scheda||d||[]"
                                                       << "SELECT COUNT(*) FROM allegati_allenamento" << 1;
    }
    void ogniComandoCreanteRinviato()
    {
        QFETCH(QString, prima);
        QFETCH(QString, comando);
        QFETCH(QString, conteggio);
        QFETCH(int, creati);
        for (auto it = valori.begin(); it != valori.end(); ++it)
            comando.replace(it.key(), it.value());
        const QString nome = comando.section("||", 0, 0);
        const qint64 prima_ = conta(conteggio);
        QVERIFY(prima_ >= 0);

        auto a = amb.clientConLogin("3003", "pw-tre");
        if (!prima.isEmpty())
            QVERIFY(a->richiesta(prima) != "no");
        amb.server.chiudiDopoEsecuzione(nome, 1);
        a->invia(comando);
        QVERIFY(a->chiuso());
        QTRY_COMPARE(amb.server.sessioniAperte(), 0);
        auto b = amb.clientConLogin("3003", "pw-tre");
        const QString r = b->richiesta(comando);
        QVERIFY2(r != "no" && r != "No" && r != "Errore" && !r.startsWith("<"), qPrintable(r));
        QCOMPARE(conta(conteggio), prima_ + creati);
        b.reset();
        a.reset();
        QTRY_COMPARE(amb.server.sessioniAperte(), 0);
    }

    // The store stays within its entries and bytes; the oldest go first.
    void registroLimitato()
    {
        srv::RegistroCreati r({.voci = 3, .byte = 2000, .perConnessione = 2, .durataMs = 1000});
        for (quint64 conn = 1; conn <= 3; ++conn)
            for (int i = 0; i < 3; ++i)
                r.registra(conn, "3001", "c||" + QByteArray::number(conn * 10 + i), "r" + QByteArray::number(i));
        QCOMPARE(r.voci(), 3);
        for (quint64 conn = 1; conn <= 3; ++conn)
            r.chiusa(conn, 0);
        // Connection 3 kept its last two, connection 2 its last one.
        QCOMPARE(r.riprendi("3001", "c||30", 10), std::nullopt);
        QCOMPARE(r.riprendi("3001", "c||20", 10), std::nullopt);
        QCOMPARE(r.riprendi("3001", "c||21", 10), std::nullopt);
        QCOMPARE(r.riprendi("3001", "c||22", 10), std::optional<QByteArray>("r2"));
        QCOMPARE(r.riprendi("3001", "c||22", 10), std::nullopt);   // once
        QCOMPARE(r.riprendi("3002", "c||31", 10), std::nullopt);   // another login
        QCOMPARE(r.voci(), 2);

        // Bytes: a reply beyond the bound is not kept; large ones push the old out.
        r.registra(4, "3001", "grande", QByteArray(5000, 'g'));
        QCOMPARE(r.voci(), 2);
        for (int i = 0; i < 4; ++i)
            r.registra(5 + i, "3001", "medio" + QByteArray::number(i), QByteArray(700, 'm'));
        QVERIFY(r.byte() <= 2000);
        QCOMPARE(r.voci(), 2);
        r.chiusa(8, 0);
        QCOMPARE(r.riprendi("3001", "medio3", 10), std::optional<QByteArray>(QByteArray(700, 'm')));
        QCOMPARE(r.riprendi("3001", "c||31", 10), std::nullopt);

        // Expiry: kept up to `durataMs` after the drop.
        r.registra(9, "3001", "tardi", "t");
        r.chiusa(7, 100);
        r.chiusa(9, 100);
        QCOMPARE(r.riprendi("3001", "tardi", 1100), std::nullopt);
        QCOMPARE(r.voci(), 0);
        QCOMPARE(r.byte(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCreati)
#include "tst_creati.moc"
