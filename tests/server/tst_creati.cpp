// Creating commands resent on a new connection: the kept reply once, nothing run twice.
#include "creati.h"
#include "prova_server.h"
#include "una_volta.h"

#include <QRegularExpression>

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

    // Every creating command: what runs first on the connection, the command, and how
    // what it made is counted (empty: it replaces a whole, only its kept reply is checked).
    struct Creante {
        const char *nome, *prima, *comando, *conteggio;
        int creati;
    };
    static const std::vector<Creante> &creanti()
    {
        static const std::vector<Creante> righe{
            {"aggiungi_messaggio_bacheca", "", "aggiungi_messaggio_bacheca||Gara||Domenica||[]",
             "SELECT COUNT(*) FROM messaggi_bacheca", 1},
            {"carica_file_chunk_bacheca", "", "carica_file_chunk_bacheca||{msg}||a.txt||1||1||YWJj",
             "SELECT COUNT(*) FROM messaggi_bacheca WHERE paths_allegati LIKE '%a.txt%'", 1},
            {"crea_anno_contabile", "", "crea_anno_contabile||Anno 2026||None||0.0||0.0", "SELECT COUNT(*) FROM anni_contabili", 1},
            {"aggiungi_movimento", "", "aggiungi_movimento||{anno}||2025-03-05||Varie||x||5.0||Uscita||Contanti||None||[]",
             "SELECT COUNT(*) FROM movimenti_contabili", 1},
            {"aggiungi_voce_listino", "", "aggiungi_voce_listino||Quota||10.0", "SELECT COUNT(*) FROM listino_quote", 1},
            {"imposta_quota_arciere", "", "imposta_quota_arciere||{anno}||3001||0||20.0", "SELECT COUNT(*) FROM quote_arcieri", 1},
            {"importa_quote_anno_precedente", "", "importa_quote_anno_precedente||{anno}||{precedente}||[]",
             "SELECT COUNT(*) FROM quote_arcieri", 1},
            {"crea_prestito", "", "crea_prestito||{articolo}||3001||1||None", "SELECT COUNT(*) FROM prestiti", 1},
            {"aggiungi_articolo_magazzino", "", "aggiungi_articolo_magazzino||Faretra||d||c||1",
             "SELECT COUNT(*) FROM articoli_magazzino", 1},
            {"new_arciere", "get_new_password", "new_arciere||Mario||Rossi||{nuova}", "SELECT COUNT(*) FROM arcieri", 1},
            {"reset_password", "get_new_password", "reset_password||3002", "SELECT COUNT(*) FROM arcieri", 0},
            {"aggiungi_allegato_allenamento", "", "aggiungi_allegato_allenamento||Scheda||d||[]",
             "SELECT COUNT(*) FROM allegati_allenamento", 1},
            {"notifi", "", "notifi||Iscrizione {riga}", "SELECT COUNT(*) FROM notifiche", 1},
            {"aggiungi_gara", "", "aggiungi_gara||{gara}||2", "", 0},
            {"set_gare_from_arciere", "", "set_gare_from_arciere||3001||[]", "", 0},
            {"set_allenamenti", "", "set_allenamenti||3001||[]", "", 0},
            {"update_campi", "", "update_campi||Club||||||||", "", 0},
        };
        return righe;
    }

    // `{chiave}` of the fixture in `comando`; a new card and a new competition for each use.
    // A reply, past the notices of earlier rows' changes that reach this card's sessions.
    static QString risposta(ClientProva &c, const QString &testo)
    {
        c.invia(testo);
        const std::optional<QByteArray> f = c.prossimaRisposta();
        return f ? QString::fromUtf8(*f) : QStringLiteral("<nessuna risposta>");
    }

    QString testoDi(QString comando)
    {
        ++usi;
        valori["{nuova}"] = QString::number(3100 + usi);
        valori["{riga}"] = QString::number(usi);
        if (comando.contains("quot")) {   // a year of its own: a fee is set, and imported, once a year
            auto admin = amb.clientConLogin("3003", "pw-tre");
            risposta(*admin, QString("crea_anno_contabile||Uso %1||None||0.0||0.0").arg(usi));
            qint64 massimo = 0;
            for (const auto &a : nlohmann::json::parse(risposta(*admin, "get_anni_contabili").toStdString(), nullptr, false))
                massimo = std::max(massimo, a.value("id_anno", qint64(0)));
            valori["{anno}"] = QString::number(massimo);
        }
        if (comando.contains("{msg}"))   // a message of its own: each use adds the file once
            valori["{msg}"] = QString::number(amb.server.aggiungiMessaggioBacheca("Con file", "t"));
        if (comando.contains("{gara}")) {
            valori["{gara}"] = QString("G%1").arg(usi);
            amb.server.aggiungiGaraCalendario(valori["{gara}"], "2026-05-10", "Campo", "Indoor", "Club");
        }
        for (auto it = valori.begin(); it != valori.end(); ++it)
            comando.replace(it.key(), it.value());
        return comando;
    }
    int usi = 0;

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
        for (const Creante &c : creanti())
            if (!QString(c.conteggio).isEmpty())
                QTest::newRow(c.nome) << QString(c.prima) << QString(c.comando) << QString(c.conteggio) << c.creati;
    }
    void ogniComandoCreanteRinviato()
    {
        QFETCH(QString, prima);
        QFETCH(QString, comando);
        QFETCH(QString, conteggio);
        QFETCH(int, creati);
        comando = testoDi(comando);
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

    // A creating command under its mark ("una_volta||mark||command"), as the module sends
    // it: every copy of one mark is carried out once, whichever connection brings it, after
    // any other command, after the reply was read, after the server restarted; a new mark
    // on the same text is a new tap and runs again.
    void marcatoUnaVolta_data()
    {
        QTest::addColumn<QString>("prima");
        QTest::addColumn<QString>("comando");
        QTest::addColumn<QString>("conteggio");
        QTest::addColumn<int>("creati");
        QTest::addColumn<QString>("modo");
        for (const char *modo : {"persa, copia dopo un altro comando", "persa, server riavviato",
                                 "consegnata, poi la stessa marca", "consegnata, poi una nuova marca"})
            for (const Creante &c : creanti())
                QTest::newRow(qPrintable(QString("%1: %2").arg(modo, c.nome)))
                    << QString(c.prima) << QString(c.comando) << QString(c.conteggio) << c.creati << QString(modo);
    }
    void marcatoUnaVolta()
    {
        QFETCH(QString, prima);
        QFETCH(QString, comando);
        QFETCH(QString, conteggio);
        QFETCH(int, creati);
        QFETCH(QString, modo);
        comando = testoDi(comando);
        const QString nome = comando.section("||", 0, 0);
        const QString marca = unaVolta::nuovaMarca();
        const QString marcato = unaVolta::avvolgi(marca, comando);
        const qint64 prima_ = conteggio.isEmpty() ? 0 : conta(conteggio);
        QVERIFY(prima_ >= 0);
        QStringList eseguiti;
        QObject ascolto;   // the connection goes with the row, whatever its end
        connect(&amb.server, &srv::Server::rigaRegistro, &ascolto, [&](const QString &riga) {
            if (riga.contains("già eseguito"))
                eseguiti.append(riga);
        });

        auto a = amb.clientConLogin("3003", "pw-tre");
        if (!prima.isEmpty())
            QVERIFY(risposta(*a, prima) != "no");
        QString primaRisposta;
        if (modo.startsWith("persa")) {
            amb.server.chiudiDopoEsecuzione(nome, 1);
            a->invia(marcato);
            QVERIFY(a->chiuso());
            QTRY_COMPARE(amb.server.sessioniAperte(), 0);
        } else {
            primaRisposta = risposta(*a, marcato);
            QVERIFY2(primaRisposta != "no" && primaRisposta != "", qPrintable(primaRisposta));
            a.reset();
            QTRY_COMPARE(amb.server.sessioniAperte(), 0);
        }
        if (modo.contains("riavviato")) {
            amb.server.ferma();
            QVERIFY(amb.avvia());
            amb.server.impostaOrologio([this] { return ora; });
        }
        auto b = amb.clientConLogin("3003", "pw-tre");
        QVERIFY(risposta(*b, "get_data") != "no");   // not the first command after the login
        const bool nuova = modo.contains("nuova marca");
        if (nuova && !prima.isEmpty())
            QVERIFY(risposta(*b, prima) != "no");
        // A new tap runs (what a second run of it answers is the command's own affair).
        const QString r = risposta(*b, nuova ? unaVolta::avvolgi(unaVolta::nuovaMarca(), comando) : marcato);
        QCOMPARE(eseguiti.size(), nuova ? 0 : 1);
        if (!nuova) {
            QVERIFY2(r != "no" && r != "No" && r != "Errore" && !r.startsWith("<"), qPrintable(r));
            if (!primaRisposta.isEmpty())
                QCOMPARE(r, primaRisposta);
            if (!conteggio.isEmpty())
                QCOMPARE(conta(conteggio), prima_ + creati);
        }
        b.reset();
        a.reset();
        QTRY_COMPARE(amb.server.sessioniAperte(), 0);
    }

    // The module marks the commands the server's table marks as creating, no more, no less;
    // a mark on any other command, a malformed mark or one before the login is refused.
    void creantiCondivisi()
    {
        QStringList modulo = unaVolta::creanti();
        modulo.sort();
        QCOMPARE(amb.server.comandiCreanti().filter(QRegularExpression("^(?!crea$)")), modulo);
        auto anonimo = amb.client();
        QCOMPARE(anonimo->richiesta(unaVolta::avvolgi(unaVolta::nuovaMarca(), "notifi||x")), QString("no"));
        auto a = amb.clientConLogin("3001", "pw-uno");
        for (const QString &testo : {unaVolta::avvolgi(unaVolta::nuovaMarca(), "get_data"),
                                     unaVolta::avvolgi("corta", "notifi||x"),
                                     unaVolta::avvolgi(QString(65, 'a'), "notifi||x"),
                                     unaVolta::avvolgi("aaaaaaaaaaaaaaaa|b", "notifi||x"),
                                     QString("una_volta||") + unaVolta::nuovaMarca(),
                                     unaVolta::avvolgi(unaVolta::nuovaMarca(), "login||3001||pw-uno")})
            QCOMPARE(a->richiesta(testo), QString("no"));
        QCOMPARE(a->richiesta(unaVolta::avvolgi(unaVolta::nuovaMarca(), "notifi||marcato")), QString("ok"));
        a.reset();
        anonimo.reset();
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
