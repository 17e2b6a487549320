// Login, the archer record commands with their pushes, assistance, the board and storage.
#include "prova_server.h"

#include <QFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <map>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

const char *recordBase = R"({"nome":"N","cognome":"C","mano":"Destro","agg":{"Taglia":"M"},"Archi":[],"vet":[[],[],[],""]})";

} // namespace

// One server environment serves every slot of this class, filled once by initTestCase, so archers,
// sessions and login counts made by one test are still there for the next; tests that need a
// server of their own, such as the board or the restart, build a separate AmbienteServer.
class TestSessione : public QObject {
    Q_OBJECT
    AmbienteServer amb;
    // Test time in milliseconds, handed to the server through the lambda set in initTestCase;
    // because the lambda captures this, each change made here, as troppiTentativi does, is what
    // the server reads next.
    qint64 ora = 1700000000000;

private slots:
    void initTestCase()
    {
        // Five attempts in a 600-second window are the numbers troppiTentativi works with, and
        // 10000 PBKDF2 iterations is the least passwordNonInChiaro accepts in a stored hash.
        QVERIFY(amb.avvia([](srv::Opzioni &o) {
            o.tentativiMassimi = 5;
            o.finestraTentativiSecondi = 600;
            o.attesaDopoRifiutoMs = 20;
            o.iterazioniPbkdf2 = 10000;
        }));
        // The clock is set after the server starts and before any login, so every timed check in
        // these tests uses ora.
        amb.server.impostaOrologio([this] { return ora; });
        // The third argument is the role string; an empty one makes login answer "Atleta", as the
        // first login row expects.
        amb.server.aggiungiArciere("2001", "atleta-pw", "", recordBase);
        amb.server.aggiungiArciere("2002", "atleta-pw", "", recordBase);
        amb.server.aggiungiArciere("2003", "istr-pw", "Am_", recordBase);
        // 2004 holds every manager role but not A_, so loginAdminRifiutato expects it refused and
        // pushConFiltro expects it to read the accounting.
        amb.server.aggiungiArciere("2004", "staff-pw", "Gg_Ga_Gb_Gm_C_", recordBase);
        amb.server.aggiungiArciere("2005", "admin-pw", "A_", recordBase);
        // Stored as "C_A_", these roles come back from login as "A_C_", so the answer is put in a
        // fixed order rather than repeated as stored.
        amb.server.aggiungiArciere("2006", "admin2-pw", "C_A_", recordBase);
        // Only troppiTentativi logs in as 2099, so the lock it sets on this card touches no other
        // test.
        amb.server.aggiungiArciere("2099", "blocco-pw", "", recordBase);
    }

    void login_data()
    {
        QTest::addColumn<QString>("comando");
        QTest::addColumn<QString>("risposta");
        QTest::newRow("atleta senza ruoli") << "login_v2||2001||atleta-pw" << "Atleta";
        QTest::newRow("istruttore") << "login_v2||2003||istr-pw" << "Am_";
        // The reply is "A_C_" although the archer was added with "C_A_".
        QTest::newRow("ruoli in ordine canonico") << "login_v2||2006||admin2-pw" << "A_C_";
        QTest::newRow("tutti i gestori") << "login||2004||staff-pw" << "Gg_Ga_Gb_Gm_C_";
        // The password differs from "admin-pw" only in letter case, so the comparison is
        // case-sensitive.
        QTest::newRow("password errata") << "login_v2||2005||admin-PW" << "no";
        QTest::newRow("tessera sconosciuta") << "login_v2||9999||admin-pw" << "no";
        // "login||||admin-pw" splits into an empty card number between the separators, which is
        // refused.
        QTest::newRow("tessera vuota") << "login||||admin-pw" << "no";
    }
    void login()
    {
        QFETCH(QString, comando);
        QFETCH(QString, risposta);
        // A fresh connection for each row, so no login from an earlier row is still active on it.
        auto c = amb.client();
        QCOMPARE(c->richiesta(comando), risposta);
    }

    void senzaLoginSoloNo_data()
    {
        QTest::addColumn<QString>("comando");
        // Every command here needs a logged-in session, login_admin included.
        for (const char *c : {"get_data", "get_all", "get_tokenNotifica", "get_base", "set_vet||[]", "set_archi||[]",
                              "set_dp||a||b||{}", "get_messaggi_bacheca||2||0||None", "login_admin||2001",
                              "set_ultimo_aggiornamento_del_client||x"})
            QTest::newRow(c) << QString(c);
    }
    // The command is refused both before and after a failed login, so a refused login leaves the
    // connection without a session.
    void senzaLoginSoloNo()
    {
        QFETCH(QString, comando);
        auto c = amb.client();
        QCOMPARE(c->richiesta(comando), QString("no"));
        // A refused login (on a card number of its own, so the throttle stays out of it).
        QCOMPARE(c->richiesta("login_v2||7" + QString::number(qHash(QString(QTest::currentDataTag())) % 100000) +
                              "||nonvalida"),
                 QString("no"));
        QCOMPARE(c->richiesta(comando), QString("no"));
    }

    void troppiTentativi()
    {
        const QString troppi = "Troppi tentativi, riprova tra qualche minuto.";
        auto c = amb.client();
        // Five refusals one second apart: the first at the starting time t, the fifth at t+4000,
        // leaving ora at t+5000.
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(c->richiesta("login_v2||2099||sbagliata"), QString("no"));
            ora += 1000;
        }
        // Locked, even with the right password and with the other login command.
        QCOMPARE(c->richiesta("login_v2||2099||blocco-pw"), troppi);
        QCOMPARE(c->richiesta("login||2099||blocco-pw"), troppi);
        // The lock refusal gives the connection no session either.
        QCOMPARE(c->richiesta("get_data"), QString("no"));
        // Another card number is not affected.
        QCOMPARE(c->richiesta("login_v2||2002||atleta-pw"), QString("Atleta"));
        // The window counts from the first refusal.
        ora += 600000 - 5000 - 1;
        QCOMPARE(c->richiesta("login_v2||2099||blocco-pw"), troppi);
        // Now ora is t+600001, past the 600-second window from t, so the right password is
        // accepted.
        ora += 2;
        QCOMPARE(c->richiesta("login_v2||2099||blocco-pw"), QString("Atleta"));
        // A success clears the count.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(c->richiesta("login_v2||2099||sbagliata"), QString("no"));
        QCOMPARE(c->richiesta("login_v2||2099||blocco-pw"), QString("Atleta"));
        // Had the success not cleared the count, this refusal would be the fifth and the next
        // login would answer the lock message instead of "Atleta".
        QCOMPARE(c->richiesta("login_v2||2099||sbagliata"), QString("no"));
        QCOMPARE(c->richiesta("login_v2||2099||blocco-pw"), QString("Atleta"));
    }

    void datiEStamp()
    {
        // get_data answers the record's current stamp, the same value stamp() reads on the server
        // side.
        auto c = amb.clientConLogin("2001", "atleta-pw");
        QCOMPARE(c->richiesta("get_data"), amb.server.stamp("2001"));
        const Json r = Json::parse(c->richiesta("get_all").toStdString());
        QCOMPARE(r["tessera"].get<std::string>(), std::string("2001"));   // added in front
        // ordered_json keeps keys in the order received, so begin() shows "tessera" is the first
        // key of the answer.
        QCOMPARE(r.begin().key(), std::string("tessera"));
        QCOMPARE(r["agg"]["Taglia"].get<std::string>(), std::string("M"));
        // Sending back the current stamp as the client's last update is answered "ok".
        QCOMPARE(c->richiesta("set_ultimo_aggiornamento_del_client||" + amb.server.stamp("2001")), QString("ok"));
        const QString token = c->richiesta("get_tokenNotifica");
        // The token is at least 16 characters and the same on a second read.
        QVERIFY(token.size() >= 16);
        QCOMPARE(c->richiesta("get_tokenNotifica"), token);
    }

    void salvataggiSpingonoAlleAltreSessioni_data()
    {
        QTest::addColumn<QString>("comando");
        QTest::addColumn<QString>("chiave");
        // Each row gives the command, the record key it changes and the compact dump expected for
        // that key; dump() writes no spaces, which is why the expected strings have none.
        QTest::addColumn<QString>("atteso");   // JSON of the stored key
        QTest::newRow("set_vet") << R"(set_vet||[[{"codice":"G1"}],[{"data":"01-02-2025","score":[]}],[],""])"
                                 << "vet" << R"([[{"codice":"G1"}],[{"data":"01-02-2025","score":[]}],[],""])";
        QTest::newRow("set_archi") << R"(set_archi||[{"tipo":"Olimpico","libbre":"36","agg":{}}])"
                                   << "Archi" << R"([{"tipo":"Olimpico","libbre":"36","agg":{}}])";
        // The first field ends up in "mano" (the empty row checks it) and the third replaces "agg"
        // whole, with the new key "Nuovo" kept.
        QTest::newRow("set_dp agg") << R"(set_dp||Sinistro||05/03/1990||{"Taglia":"L","Nuovo":""})"
                                    << "agg" << R"({"Taglia":"L","Nuovo":""})";
        QTest::newRow("set_dp vuoto") << "set_dp||||||{}" << "mano" << "\"\"";   // moc misreads a raw string ending in a quote
    }
    void salvataggiSpingonoAlleAltreSessioni()
    {
        QFETCH(QString, comando);
        QFETCH(QString, chiave);
        QFETCH(QString, atteso);
        // a saves, b is a second session of the same card, altro is a session of another card that
        // must hear nothing.
        auto a = amb.clientConLogin("2002", "atleta-pw");
        auto b = amb.clientConLogin("2002", "atleta-pw");
        auto altro = amb.clientConLogin("2001", "atleta-pw");
        const QString prima = amb.server.stamp("2002");
        const QString stamp = a->richiesta(comando);
        QVERIFY(stamp != "no");
        // A save always moves the stamp, and the returned stamp is the server's current one.
        QVERIFY(stamp != prima);
        QCOMPARE(stamp, amb.server.stamp("2002"));
        QCOMPARE(a->richiesta("get_data"), stamp);
        const Json r = Json::parse(amb.server.record("2002"));
        // Only the key named by the row is compared, as a compact JSON dump.
        QCOMPARE(QString::fromStdString(r[chiave.toStdString()].dump()), atteso);
        // The stored record keeps its card number although the saved payload has none.
        QCOMPARE(r["tessera"].get<std::string>(), std::string("2002"));
        // The other session of the card gets the update notice as its next frame; the saver itself
        // gets none, as the frame below proves.
        QCOMPARE(b->prossimo().value_or(""), QByteArray("modifica_dati||Aggiornamento_dati"));
        // A frame to every connection after it comes next: no other push was sent.
        amb.server.inviaFrameGrezzo("fine");
        for (ClientProva *c : {a.get(), b.get(), altro.get()})
            QCOMPARE(c->prossimo().value_or("<nessuna>"), QByteArray("fine"));
    }

    // Mended: the card's ninth login closed its oldest session by login, even the one
    // used last, with no word of why. The session used least recently gives way, told
    // first ("Sessione_chiusa||troppi_dispositivi"); the others, the one used first among
    // them, stay. The order of use is made by the rows: which of the eight sends last.
    void sessioneMenoUsataLasciaIlPosto_data()
    {
        // Each row lists, by login order, which of the eight sessions send a read and in what
        // order; cede is the one expected to give way.
        QTest::addColumn<QList<int>>("usate");   // sessions (by login order) sending a read, in order
        QTest::addColumn<int>("cede");
        // With no reads after login, the least recently used session is the first to log in, index
        // 0.
        QTest::newRow("nessuna usata dopo il login") << QList<int>{} << 0;
        QTest::newRow("la prima usata di recente") << QList<int>{0} << 1;
        // Every session reads, session 3 first, so 3 is the least recently used although 0 logged
        // in earlier.
        QTest::newRow("tutte usate, la quarta per prima") << QList<int>{3, 0, 1, 2, 4, 5, 6, 7} << 3;
    }
    void sessioneMenoUsataLasciaIlPosto()
    {
        QFETCH(QList<int>, usate);
        QFETCH(int, cede);
        // A separate server, so the eight sessions of 2101 are its only ones.
        AmbienteServer a;
        QVERIFY(a.avvia());
        a.server.aggiungiArciere("2101", "pw", "", recordBase);
        std::vector<std::unique_ptr<ClientProva>> sue;
        // Eight logins on one card; the ninth below is the one that makes a session give way.
        for (int i = 0; i < 8; ++i)
            sue.push_back(a.clientConLogin("2101", "pw"));
        for (int i : usate)
            QCOMPARE(sue[i]->richiesta("get_data"), a.server.stamp("2101"));
        auto nona = a.clientConLogin("2101", "pw");
        QCOMPARE(sue[cede]->prossimo().value_or("<nessuna>"), QByteArray("modifica_dati||Sessione_chiusa||troppi_dispositivi"));
        // After the notice the connection of the session that gave way is closed.
        QVERIFY(sue[cede]->chiuso());
        for (int i = 0; i < 8; ++i)
            if (i != cede)
                QCOMPARE(sue[i]->richiesta("get_data"), a.server.stamp("2101"));
        // The ninth session works like the seven that stayed.
        QCOMPARE(nona->richiesta("get_data"), a.server.stamp("2101"));
    }

    // A save reaches the other sessions acting for the card as they stand now: after a
    // new login on a connection, an assistance started, moved or ended, a session closed.
    // a and b log in as 2002, c as 2001, m as the administrator 2005.
    void avvisoAlleSessioniDellaTesseraDiOra_data()
    {
        // Steps run before the save, each as "<connection>:<command>", with the connection's
        // letter first and the command after the colon.
        QTest::addColumn<QStringList>("passi");   // "<connection>:<command>", in order
        QTest::addColumn<QString>("scrive");      // the connection that saves
        QTest::addColumn<QString>("avvisate");    // the connections told of it
        // b changes to card 2001 on the same connection.
        const QStringList altroLogin{"b:login_v2||2001||atleta-pw"};
        // m, an administrator, starts assisting 2002.
        const QStringList assiste{"m:login_admin||2002"};
        // m assists 2002, then moves the assistance to 2001.
        const QStringList spostata{"m:login_admin||2002", "m:login_admin||2001"};
        QTest::newRow("due sessioni della tessera") << QStringList() << "a" << "b";
        // After b's new login only a acts for 2002, so a's save tells nobody.
        QTest::newRow("nuovo login su un'altra tessera") << altroLogin << "a" << "";
        QTest::newRow("nuovo login, salva l'altra tessera") << altroLogin << "c" << "b";
        // b changes to 2001 and back to 2002, so it is told again.
        QTest::newRow("di nuovo la tessera") << (altroLogin + QStringList{"b:login_v2||2002||atleta-pw"}) << "a" << "b";
        // While m assists 2002, a's save reaches both b and m.
        QTest::newRow("assistenza") << assiste << "a" << "bm";
        QTest::newRow("salva chi assiste") << assiste << "m" << "ab";
        QTest::newRow("assistenza spostata") << spostata << "a" << "b";
        // m now acts for 2001, so c's save on 2001 reaches m; b is back on... no, b never left
        // 2002 here, so it hears nothing of 2001.
        QTest::newRow("assistenza spostata, salva l'altra tessera") << spostata << "c" << "m";
        // m's own login ends the assistance, so a's save tells only b.
        QTest::newRow("assistenza finita con un login") << (assiste + QStringList{"m:login||2005||admin-pw"}) << "a" << "b";
        // b has closed its connection, so a's save has no one left to tell.
        QTest::newRow("sessione chiusa") << QStringList{"b:exit"} << "a" << "";
    }
    void avvisoAlleSessioniDellaTesseraDiOra()
    {
        QFETCH(QStringList, passi);
        QFETCH(QString, scrive);
        QFETCH(QString, avvisate);
        std::map<QChar, std::unique_ptr<ClientProva>> c;
        c['a'] = amb.clientConLogin("2002", "atleta-pw");
        c['b'] = amb.clientConLogin("2002", "atleta-pw");
        c['c'] = amb.clientConLogin("2001", "atleta-pw");
        c['m'] = amb.clientConLogin("2005", "admin-pw");
        QSet<QChar> chiuse;
        for (const QString &passo : passi) {
            const QString comando = passo.mid(2);
            // A refused step stops the row and prints the failing step.
            QVERIFY2(c[passo[0]]->richiesta(comando) != "no", qPrintable(passo));
            // A closed connection is left out when the frames are read below.
            if (comando == "exit")
                chiuse.insert(passo[0]);
        }
        // A save that changes the record (one that changes nothing tells no one).
        const QString descrizione = QString::fromUtf8(QTest::currentDataTag()).replace('\'', ' ');
        // A refusal would answer "no"; the stamps returned by these saves begin with "20".
        QVERIFY(c[scrive[0]]->richiesta("set_vet||[[],[{\"descrizione\":\"" + descrizione + "\"}],[],\"\"]").startsWith("20"));
        amb.server.inviaFrameGrezzo("fine");
        // What each open connection received up to the frame sent to all after the save
        // (the staff's notice of an athlete's change aside: `avvisoAlloStaff`).
        QStringList visti, attesi;
        // std::map walks the connections in key order a, b, c, m, so the joined strings are built
        // in a fixed order.
        for (const auto &[nome, client] : c) {
            if (chiuse.contains(nome))
                continue;
            QString visto = QString(nome) + ":";
            // At most a notice and "fine" are expected; reading up to three frames lets an
            // unexpected extra frame show up in the comparison.
            for (int i = 0; i < 3; ++i) {
                QByteArray f = client->prossimo().value_or("<nessuna>");
                if (f.startsWith("modifica_dati||Aggiornamento_atleta||"))
                    f = client->prossimo().value_or("<nessuna>");
                // An update notice is written as "avviso", so a told connection reads like "b:
                // avviso fine" and an untold one like "a: fine".
                visto += " " + QString::fromUtf8(f == "modifica_dati||Aggiornamento_dati" ? "avviso" : f);
                if (f == "fine" || f == "<nessuna>")
                    break;
            }
            visti << visto;
            attesi << QString(nome) + ":" + (avvisate.contains(nome) ? " avviso" : "") + " fine";
        }
        QCOMPARE(visti.join(" | "), attesi.join(" | "));
    }

    void stampCambiaAOgniSalvataggio()
    {
        // ora does not move in this loop, and from the second save on the vet stored is the same
        // each time.
        auto c = amb.clientConLogin("2001", "atleta-pw");
        QStringList visti{amb.server.stamp("2001")};
        for (int i = 0; i < 20; ++i) {
            const QString s = c->richiesta(R"(set_vet||[[],[],[],""])");
            // Each answer must be a stamp not seen before, the starting one included.
            QVERIFY2(!visti.contains(s), qPrintable(s));
            visti.append(s);
        }
    }

    void salvataggiNonValidi_data()
    {
        QTest::addColumn<QString>("comando");
        // The rows are a truncated array, an object where vet needs an array, a string for the
        // bows and a list where agg needs an object.
        QTest::newRow("vet non JSON") << "set_vet||[[],";
        QTest::newRow("vet oggetto") << R"(set_vet||{"a":1})";
        QTest::newRow("archi testo") << "set_archi||\"x\"";
        QTest::newRow("agg lista") << "set_dp||D||01/01/2000||[]";
    }
    void salvataggiNonValidi()
    {
        QFETCH(QString, comando);
        auto c = amb.clientConLogin("2001", "atleta-pw");
        const QString stamp = amb.server.stamp("2001");
        const std::string record = amb.server.record("2001");
        QCOMPARE(c->richiesta(comando), QString("no"));
        // A refused save leaves both the stamp and the stored record exactly as they were.
        QCOMPARE(amb.server.stamp("2001"), stamp);
        QCOMPARE(amb.server.record("2001"), record);
    }

    void loginAdminRifiutato_data()
    {
        QTest::addColumn<QString>("tessera");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("assistito");
        // Only a session with A_ may assist, and only an archer who exists and is not an
        // administrator: the last three rows try itself, another A_ holder and an unknown card.
        QTest::newRow("atleta") << "2001" << "atleta-pw" << "2002";
        QTest::newRow("istruttore") << "2003" << "istr-pw" << "2001";
        QTest::newRow("tutti i gestori senza A_") << "2004" << "staff-pw" << "2001";
        QTest::newRow("admin verso sé stesso") << "2005" << "admin-pw" << "2005";
        QTest::newRow("admin verso un altro admin") << "2005" << "admin-pw" << "2006";
        QTest::newRow("admin verso tessera sconosciuta") << "2005" << "admin-pw" << "9999";
    }
    void loginAdminRifiutato()
    {
        QFETCH(QString, tessera);
        QFETCH(QString, password);
        QFETCH(QString, assistito);
        // The session logs in with the row's own card and password.
        auto c = amb.clientConLogin(tessera, password);
        // A refusal for a missing role comes after the notice of the session's roles.
        QCOMPARE(risposta(*c, "login_admin||" + assistito), QString("no"));
        // The session still acts for its own archer.
        QCOMPARE(c->richiesta("get_data"), amb.server.stamp(tessera));
    }

    void loginAdminAccettato()
    {
        auto admin = amb.clientConLogin("2005", "admin-pw");
        auto assistito = amb.clientConLogin("2003", "istr-pw");
        // The answer to login_admin is the assisted archer's roles, "Am_" for 2003.
        QCOMPARE(admin->richiesta("login_admin||2003"), QString("Am_"));
        QCOMPARE(admin->richiesta("get_data"), amb.server.stamp("2003"));
        const Json r = Json::parse(admin->richiesta("get_all").toStdString());
        QCOMPARE(r["tessera"].get<std::string>(), std::string("2003"));
        // Stores go to the assisted archer and reach the archer's own session.
        const QString statoAdmin = amb.server.stamp("2005");
        const QString stamp = admin->richiesta(R"(set_vet||[[],[{"descrizione":"admin"}],[],"nota admin"])");
        // The save's stamp is the assisted archer's, while the administrator's own record stays
        // untouched.
        QCOMPARE(stamp, amb.server.stamp("2003"));
        QCOMPARE(amb.server.stamp("2005"), statoAdmin);
        QCOMPARE(assistito->prossimo().value_or(""), QByteArray("modifica_dati||Aggiornamento_dati"));
        // A new login on the session ends the assistance.
        QCOMPARE(admin->richiesta("login||2005||admin-pw"), QString("A_"));
        // After the new login the session reads its own record again.
        QCOMPARE(admin->richiesta("get_data"), amb.server.stamp("2005"));
    }

    void messaggiBacheca()
    {
        AmbienteServer propria;
        // A separate server, so the board starts empty and the message ids start from this test.
        QVERIFY(propria.avvia());
        propria.server.aggiungiArciere("3001", "pw", "", recordBase);
        auto c = propria.clientConLogin("3001", "pw");
        QCOMPARE(c->richiesta("get_messaggi_bacheca||2||0||None"), QString("[]"));
        // Five messages: number 3 alone has the text "Orari della palestra", number 2 alone has an
        // attachment.
        for (int i = 1; i <= 5; ++i)
            propria.server.aggiungiMessaggioBacheca(QString("Titolo %1").arg(i), i == 3 ? "Orari della palestra" : "Testo",
                                                     i == 2 ? R"(["bacheca/a.pdf"])" : "[]");
        auto titoli = [&](const QString &comando) {
            const Json l = Json::parse(c->richiesta(comando).toStdString());
            QStringList t;
            for (const Json &m : l)
                t.append(QString::fromStdString(m["titolo"].get<std::string>()));
            return t.join(',');
        };
        // The fields are count, offset and filter, newest first: offset 0 gives 5 and 4, offset 2
        // gives 3 and 2, offset 4 only 1, offset 5 nothing.
        QCOMPARE(titoli("get_messaggi_bacheca||2||0||None"), QString("Titolo 5,Titolo 4"));
        QCOMPARE(titoli("get_messaggi_bacheca||2||2||None"), QString("Titolo 3,Titolo 2"));
        QCOMPARE(titoli("get_messaggi_bacheca||2||4||None"), QString("Titolo 1"));
        QCOMPARE(c->richiesta("get_messaggi_bacheca||2||5||None"), QString("[]"));
        // The filter matches the text regardless of case ("PALESTRA" finds "palestra") and, as the
        // next line shows, the title too.
        QCOMPARE(titoli("get_messaggi_bacheca||10||0||PALESTRA"), QString("Titolo 3"));
        QCOMPARE(titoli("get_messaggi_bacheca||10||0||Titolo 1"), QString("Titolo 1"));
        // "%" finds nothing, so it is matched as a plain character rather than as a pattern.
        QCOMPARE(c->richiesta("get_messaggi_bacheca||10||0||%"), QString("[]"));
        // The quote and comment marks are matched as plain text too, finding no message.
        QCOMPARE(c->richiesta("get_messaggi_bacheca||10||0||' OR 1=1 --"), QString("[]"));
        // A count that is not a number or a negative offset is refused.
        QCOMPARE(c->richiesta("get_messaggi_bacheca||x||0||None"), QString("no"));
        QCOMPARE(c->richiesta("get_messaggi_bacheca||2||-1||None"), QString("no"));
        // Count 1 at offset 3 is the fourth newest, "Titolo 2", the one with the attachment.
        const Json m = Json::parse(c->richiesta("get_messaggi_bacheca||1||3||None").toStdString())[0];
        QStringList chiavi;
        for (auto &[k, v] : m.items())
            chiavi.append(QString::fromStdString(k));
        // The keys must come in exactly this order.
        QCOMPARE(chiavi, (QStringList{"id_messaggio", "titolo", "testo", "data_creazione", "paths_allegati"}));
        QVERIFY(m["id_messaggio"].is_number_integer());
        // The attachment list comes as a JSON string holding the list, not as an array.
        QCOMPARE(m["paths_allegati"].get<std::string>(), std::string(R"(["bacheca/a.pdf"])"));
    }

    // A change notice reaches the other sessions that read what changed, naming it: the
    // board every one (the message), the accounting and the warehouse their staff and the
    // archers it touched (the year, the item).
    void avvisiAiLettori_data()
    {
        QTest::addColumn<QString>("comando");
        QTest::addColumn<QString>("avviso");
        QTest::addColumn<QStringList>("destinatari");
        // {risposta}, {anno} and {articolo} are filled in by the test: the new message id, the
        // year id and the item id.
        const QString bacheca = "modifica_dati||Aggiornamento_bacheca||{risposta}";
        const QString conti = "modifica_dati||Aggiornamento_contabilita||{anno}";
        const QString magazzino = "modifica_dati||Aggiornamento_magazzino||{articolo}";
        // The board notice reaches every logged-in reader, plain athletes included.
        QTest::newRow("messaggio in bacheca") << "aggiungi_messaggio_bacheca||Orari||Testo||[]" << bacheca
                                              << QStringList{"2001", "2002", "2003", "2004"};
        // A fee for 2001 reaches 2001 and the accounting staff 2004, not the instructor 2003.
        QTest::newRow("quota di un arciere") << "imposta_quota_arciere||{anno}||2001||None||30.0" << conti
                                             << QStringList{"2001", "2004"};
        // A movement with no archer ("None") reaches only the staff.
        QTest::newRow("movimento senza arciere")
            << "aggiungi_movimento||{anno}||2025-03-05||Luce||Bolletta||12.5||Uscita||Contanti||None||[]" << conti
            << QStringList{"2004"};
        QTest::newRow("movimento di un arciere")
            << "aggiungi_movimento||{anno}||2025-03-05||Quote||Quota||30.0||Entrata||Contanti||2002||[]" << conti
            << QStringList{"2002", "2004"};
        QTest::newRow("saldi iniziali") << "modifica_saldi_iniziali||{anno}||10.0||20.0" << conti << QStringList{"2004"};
        // A loan to 2002 reaches 2002 and the warehouse staff.
        QTest::newRow("prestito") << "crea_prestito||{articolo}||2002||1||None" << magazzino
                                  << QStringList{"2002", "2004"};
        QTest::newRow("articolo") << "modifica_articolo_magazzino||{articolo}||Faretra||d||c||3" << magazzino
                                  << QStringList{"2004"};
    }
    void avvisiAiLettori()
    {
        QFETCH(QString, comando);
        QFETCH(QString, avviso);
        QFETCH(QStringList, destinatari);
        auto admin = amb.clientConLogin("2005", "admin-pw");
        // The year is named after the row's tag, so each row creates its own year and finds its id
        // by that name.
        const QString anno = QTest::currentDataTag();
        QCOMPARE(admin->richiesta("crea_anno_contabile||" + anno + "||None||0.0||0.0"), QString("ok"));
        for (const Json &a : Json::parse(admin->richiesta("get_anni_contabili").toStdString()))
            if (a["nome_anno"] == anno.toStdString())
                for (QString *t : {&comando, &avviso})
                    t->replace("{anno}", QString::number(a["id_anno"].get<qint64>()));
        // The year just created must have been found in the list.
        QVERIFY(!comando.contains("{anno}"));
        // A witness hears the new item's notice, which waits for photos, before the others log in.
        auto testimone = amb.clientConLogin("2006", "admin2-pw");
        // The answer to the new item is its id.
        const QString articolo = admin->richiesta("aggiungi_articolo_magazzino||Arco||d||c||5");
        QVERIFY(articolo.toLongLong() > 0);
        const QByteArray avvisoArticolo = "modifica_dati||Aggiornamento_magazzino||" + articolo.toUtf8();
        std::optional<QByteArray> f = testimone->prossimo();
        // Other frames are skipped until the item's own notice; a missing notice ends the loop
        // with no value and fails below.
        while (f && *f != avvisoArticolo)
            f = testimone->prossimo();
        QVERIFY(f);
        for (QString *t : {&comando, &avviso})
            t->replace("{articolo}", articolo);

        // These four log in only after the item's notice, so none of them receives it.
        std::map<QString, std::unique_ptr<ClientProva>> altri;
        for (const auto &[tessera, password] : {std::pair{"2001", "atleta-pw"}, std::pair{"2002", "atleta-pw"},
                                                std::pair{"2003", "istr-pw"}, std::pair{"2004", "staff-pw"}})
            altri[tessera] = amb.clientConLogin(tessera, password);
        // A connection with no login, which must hear only the frame sent to all.
        auto anonimo = amb.client();
        const QString risposta = admin->richiesta(comando);
        // A command answers "ok" or the id of what it created.
        QVERIFY2(risposta == "ok" || risposta.toLongLong() > 0, qPrintable(risposta));
        avviso.replace("{risposta}", risposta);
        // A new record's notice may wait for its files: each reader gets it first.
        for (const auto &[tessera, client] : altri)
            if (destinatari.contains(tessera))
                QCOMPARE(client->prossimo().value_or("<nessuna>"), avviso.toUtf8());
        // Each connection's next frame after its notice must be "fine".
        amb.server.inviaFrameGrezzo("fine");   // after every notice: nobody reads a second one
        for (const auto &[tessera, client] : altri)
            QCOMPARE(client->prossimo().value_or("<nessuna>"), QByteArray("fine"));
        QCOMPARE(anonimo->prossimo().value_or("<nessuna>"), QByteArray("fine"));
        QCOMPARE(admin->prossimo().value_or("<nessuna>"), QByteArray("fine"));   // its own change: no notice
    }

    // One publish with its files is one notice: a board post with two files used to make
    // every session read the board three times, an item with two photos the warehouse.
    void unAvvisoPerPubblicazione_data()
    {
        QTest::addColumn<QString>("crea");
        // In the slice command %1 is the record id and %2 the file's number, 1 or 2.
        QTest::addColumn<QString>("fetta");   // a slice of file %2 of the record %1
        QTest::addColumn<QString>("avviso");
        QTest::newRow("messaggio con due file") << "aggiungi_messaggio_bacheca||Gara||Iscrizioni aperte||[]"
                                                << "carica_file_chunk_bacheca||%1||%2.pdf||1||1||QQ=="
                                                << "modifica_dati||Aggiornamento_bacheca||%1";
        QTest::newRow("articolo con due foto") << "aggiungi_articolo_magazzino||Faretra||d||c||2"
                                               << "carica_file_chunk_magazzino||%1||170000000000%2_Foto.jpg||1||1||QQ=="
                                               << "modifica_dati||Aggiornamento_magazzino||%1";
    }
    void unAvvisoPerPubblicazione()
    {
        QFETCH(QString, crea);
        QFETCH(QString, fetta);
        QFETCH(QString, avviso);
        auto admin = amb.clientConLogin("2005", "admin-pw");
        auto staff = amb.clientConLogin("2004", "staff-pw");
        const QString id = admin->richiesta(crea);
        QVERIFY2(id.toLongLong() > 0, qPrintable(id));
        // Two files uploaded to the record just created, each in one slice.
        for (int i = 1; i <= 2; ++i)
            QCOMPARE(admin->richiesta(fetta.arg(id).arg(i)), QString("ok"));
        // The staff's first frame is the one notice naming the new record.
        QCOMPARE(staff->prossimo().value_or("<nessuna>"), avviso.arg(id).toUtf8());
        // The next change's notice is the next frame: none came for the files in between.
        const QString dopo = admin->richiesta(crea);
        // Had the uploads made notices, one of them would be read here instead of the second
        // record's notice.
        QCOMPARE(staff->prossimo().value_or("<nessuna>"), avviso.arg(dopo).toUtf8());
    }

    // The public push: every logged-in session, those that may read a command, those of a card.
    void pushConFiltro()
    {
        auto atleta = amb.clientConLogin("2001", "atleta-pw");
        auto istruttore = amb.clientConLogin("2003", "istr-pw");
        auto staff = amb.clientConLogin("2004", "staff-pw");
        // The filter picks every logged-in session, the sessions that may read a given command, or
        // the sessions of given cards; an empty filter picks nobody.
        amb.server.push("tutti", {.tutti = true});
        amb.server.push("contabili", {.letture = {"get_anni_contabili"}});
        amb.server.push("di 2003", {.tessere = {"2003"}});
        amb.server.push("nessuno", {});
        amb.server.inviaFrameGrezzo("fine");
        const auto letti = [](ClientProva &c) {
            QStringList l;
            for (std::optional<QByteArray> f = c.prossimo(); f && *f != "fine"; f = c.prossimo())
                l.append(QString::fromUtf8(f->mid(15)));
            return l;
        };
        QCOMPARE(letti(*atleta), (QStringList{"tutti"}));
        // 2003 hears the push addressed to its card, and nothing of the accounting.
        QCOMPARE(letti(*istruttore), (QStringList{"tutti", "di 2003"}));
        // 2004 may read get_anni_contabili, so it hears the accounting push.
        QCOMPARE(letti(*staff), (QStringList{"tutti", "contabili"}));
    }

    void base()
    {
        auto c = amb.clientConLogin("2001", "atleta-pw");
        const Json b = Json::parse(c->richiesta("get_base").toStdString());
        // The base data lists four bow types in a fixed order, each with an "agg" object.
        QCOMPARE(b["Archi"].size(), size_t(4));
        QStringList tipi;
        for (const Json &a : b["Archi"]) {
            tipi.append(QString::fromStdString(a["tipo"].get<std::string>()));
            QVERIFY(a["agg"].is_object());
        }
        QCOMPARE(tipi, (QStringList{"Olimpico", "Compound", "Nudo", "Longbow"}));
        QVERIFY(b["agg"].is_object());
    }

    void passwordNonInChiaro()
    {
        // The server's database file is opened directly to look at what is stored.
        const QString file = amb.server.percorsoDatabase();
        QStringList hash;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "lettura");
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("SELECT tessera, password FROM arcieri WHERE tessera IN ('2001', '2002')"));
            while (q.next()) {
                const QString h = q.value(1).toString();
                QVERIFY(!h.contains("atleta-pw"));
                // The stored hash has four "$"-separated parts: the scheme name, then the
                // iteration count, at least the 10000 set in initTestCase.
                const QStringList parti = h.split('$');
                QCOMPARE(parti.size(), 4);
                QCOMPARE(parti[0], QString("pbkdf2-sha256"));
                QVERIFY(parti[1].toInt() >= 10000);
                hash.append(h);
            }
        }
        QSqlDatabase::removeDatabase("lettura");
        QCOMPARE(hash.size(), 2);
        QVERIFY(hash[0] != hash[1]);   // same password, different salts
        // Nor anywhere in the files of the database.
        for (const QString &f : {file, file + "-wal"}) {
            QFile in(f);
            if (in.open(QIODevice::ReadOnly))
                QVERIFY(!in.readAll().contains("atleta-pw"));
        }
    }

    void datiSopravvivonoAlRiavvio()
    {
        // A separate server, so stopping and starting it leaves the shared one alone.
        AmbienteServer propria;
        QVERIFY(propria.avvia());
        propria.server.aggiungiArciere("4001", "pw", "Am_", recordBase);
        {
            // The client lives in this block, so its connection is gone before the server stops.
            auto c = propria.clientConLogin("4001", "pw");
            QVERIFY(c->richiesta(R"(set_vet||[[],[{"descrizione":"salvata"}],[],""])") != "no");
        }
        const QString stamp = propria.server.stamp("4001");
        propria.server.ferma();
        // avvia starts the same environment again, on the same database file.
        QVERIFY(propria.avvia());
        auto c = propria.clientConLogin("4001", "pw");
        QCOMPARE(c->richiesta("get_data"), stamp);
        // The saved vet survived: its second list holds the description written before the
        // restart.
        QCOMPARE(Json::parse(c->richiesta("get_all").toStdString())["vet"][1][0]["descrizione"].get<std::string>(), std::string("salvata"));
    }
};

// The tests run on a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestSessione)
#include "tst_sessione.moc"
