// The server against hostile clients: deep JSON, junk frames, card probing by timing,
// password hashes and what reaches the log.
#include "password.h"
#include "prova_server.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSqlDatabase>
#include <QScopeGuard>
#include <QThreadPool>
#include <QSqlQuery>
#include <QTimer>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

const char *recordBase = R"({"nome":"N","cognome":"C","agg":{},"Archi":[],"vet":[[],[],[],""]})";

QString annidato(int livelli) { return QString(livelli, '[') + QString(livelli, ']'); }


QString hashMemorizzato(const srv::Server &s, const QString &tessera)
{
    QString hash;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "lettura-hash");
        db.setDatabaseName(s.percorsoDatabase());
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare("SELECT password FROM arcieri WHERE tessera = ?");
            q.addBindValue(tessera);
            if (q.exec() && q.next())
                hash = q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase("lettura-hash");
    return hash;
}

// Milliseconds from sending `comando` to its reply.
double msRisposta(ClientProva &c, const QString &comando, QString *risposta = nullptr)
{
    QElapsedTimer t;
    t.start();
    const QString r = c.richiesta(comando);
    if (risposta)
        *risposta = r;
    return t.nsecsElapsed() / 1e6;
}

} // namespace

class TestSicurezza : public QObject {
    Q_OBJECT
    AmbienteServer amb;   // for the cases that need no options of their own
    int prossimaTessera = 3100;

private slots:
    void initTestCase() { QVERIFY(amb.avvia()); }

    // Mended: 80,000 nested arrays in set_dp crashed the server when written back; every
    // JSON from a client is refused beyond 64 levels.
    void jsonTroppoProfondoRifiutato_data()
    {
        QTest::addColumn<QString>("comando");
        QTest::addColumn<bool>("accettato");
        const QString dp = "set_dp||Destro||01/01/2000||";
        QTest::newRow("set_dp 80000 livelli") << dp + R"({"a":)" + annidato(80000) + "}" << false;
        QTest::newRow("set_dp 65 livelli") << dp + R"({"a":)" + annidato(64) + "}" << false;
        QTest::newRow("set_dp 64 livelli") << dp + R"({"a":)" + annidato(63) + "}" << true;
        QTest::newRow("set_vet 80000 livelli") << "set_vet||" + annidato(80000) << false;
        QTest::newRow("set_vet 65 livelli") << "set_vet||" + annidato(65) << false;
        QTest::newRow("set_vet 64 livelli") << "set_vet||" + annidato(64) << true;
        QTest::newRow("set_archi 65 livelli") << "set_archi||" + annidato(65) << false;
        QTest::newRow("set_archi oggetti 64 livelli")
            << "set_archi||[" + QString(R"({"a":)").repeated(63) + "1" + QString("}").repeated(63) + "]" << true;
    }
    void jsonTroppoProfondoRifiutato()
    {
        QFETCH(QString, comando);
        QFETCH(bool, accettato);
        const QString tessera = QString::number(prossimaTessera++);
        amb.server.aggiungiArciere(tessera, "pw", "", recordBase);
        auto c = amb.clientConLogin(tessera, "pw");
        const std::string prima = amb.server.record(tessera);
        const QString r = c->richiesta(comando);
        QCOMPARE(r != "no", accettato);
        if (!accettato)
            QCOMPARE(amb.server.record(tessera), prima);
        // Still serving, and the stored record reads back as JSON.
        const QString tutto = c->richiesta("get_all");
        QVERIFY(Json::accept(tutto.toStdString()));
        QCOMPARE(amb.client()->richiesta("get_data"), QString("no"));
    }

    // Mended: the program recorded every received command for tests, so 1 MiB junk frames
    // from a stranger stayed in memory for good. Hooks act only when a test turns them on.
    void agganciDiProvaSpentiNelProgramma()
    {
        AmbienteServer amb;
        // 32 MiB from a connection that never logs in: more than the login time limit
        // on a loaded machine.
        QVERIFY(amb.avvia([](srv::Opzioni &o) {
            o.agganciProva = false;
            o.attesaLoginMs = 3600 * 1000;
        }));
        amb.server.rispostaFissa("ping", QString("pong"));
        QSignalSpy segnale(&amb.server, &srv::Server::comandoRicevuto);
        auto c = amb.client();
        QCOMPARE(c->richiesta("ping"), QString("no"));
        const QByteArray rifiuto = frame(QByteArray(1 << 20, 'x'));
        (void)c->richiesta("get_data");
        const qint64 prima = memoriaResidente();
        for (int i = 0; i < 32; ++i) {
            c->inviaGrezzo(rifiuto);
            QCOMPARE(c->prossimo(), std::optional<QByteArray>("no"));
        }
        const qint64 crescita = memoriaResidente() - prima;
        qInfo("memoria cresciuta di %lld KiB", crescita >> 10);
        QVERIFY2(crescita < (16 << 20), qPrintable(QString("memoria cresciuta di %1 MiB").arg(crescita >> 20)));
        QVERIFY(amb.server.comandiRicevuti().isEmpty());
        QCOMPARE(segnale.count(), 0);
    }

    // Mended: a wrong password on an existing card took 19 ms, an unknown card 0.25 ms.
    // Fifty refused logins on one connection that never logs in: on a loaded machine
    // they outlast the 10 s the server gives a connection to log in, so that limit is
    // lifted here (it has tests of its own).
    void tesseraIgnotaEPasswordErrataStessoTempo()
    {
        AmbienteServer amb;
        QVERIFY(amb.avvia([](srv::Opzioni &o) {
            o.iterazioniPbkdf2 = 10000;
            o.tentativiMassimi = 100;
            o.tentativiPerIndirizzo = 1000;   // made-up cards from this one address
            o.attesaLoginMs = 3600 * 1000;
            o.attesaDopoRifiutoMs = 0;   // the hash's time alone
        }));
        amb.server.aggiungiArciere("3001", "pw", "", recordBase);
        auto c = amb.client();
        // The same work on both roads: one hash each, of the same cost.
        const int primaDi = amb.server.hashCalcolati();
        QCOMPARE(c->richiesta("login_v2||3001||sbagliata"), QString("no"));
        QCOMPARE(c->richiesta("login_v2||6999||sbagliata"), QString("no"));
        QCOMPARE(amb.server.hashCalcolati() - primaDi, 2);
        QCOMPARE(srv::iterazioniHash(hashMemorizzato(amb.server, "3001")), srv::iterazioniHash(srv::hashFittizio(10000)));
        // The fastest of several, in turns: a loaded machine stretches single samples, and
        // one busy spell can cover a whole round, so a round out of bounds is taken again.
        double errata = 0, ignota = 0;
        bool vicini = false;
        for (int giro = 0; giro < 4 && !vicini; ++giro) {
            errata = ignota = 1e9;
            for (int i = 0; i < 25; ++i) {
                QString r1, r2;
                const QString sconosciuta = QString("login_v2||%1||sbagliata").arg(7000 + giro * 100 + i);
                if (i % 2)
                    ignota = std::min(ignota, msRisposta(*c, sconosciuta, &r2));
                errata = std::min(errata, msRisposta(*c, "login_v2||3001||sbagliata", &r1));
                if (!(i % 2))
                    ignota = std::min(ignota, msRisposta(*c, sconosciuta, &r2));
                QCOMPARE(r1, QString("no"));
                QCOMPARE(r2, QString("no"));
            }
            vicini = ignota > errata * 0.5 && ignota < errata * 2;
        }
        QVERIFY2(vicini, qPrintable(QString("tessera ignota %1 ms, password errata %2 ms").arg(ignota).arg(errata)));
    }

    // Existing 10,000-round hashes keep working and are renewed at the configured cost by
    // the next successful login; the production floor is 100,000.
    void hashVecchioRinnovatoAlLogin()
    {
        AmbienteServer amb;
        QVERIFY(amb.avvia([](srv::Opzioni &o) { o.iterazioniPbkdf2 = 10000; }));
        amb.server.aggiungiArciere("3001", "vecchia", "", recordBase);
        const QString vecchio = hashMemorizzato(amb.server, "3001");
        QCOMPARE(srv::iterazioniHash(vecchio), 10000);
        amb.server.ferma();
        QVERIFY(amb.avvia([](srv::Opzioni &o) {
            o.agganciProva = false;
            o.iterazioniPbkdf2 = 1000;   // below the floor: raised
        }));
        QCOMPARE(amb.client()->richiesta("login_v2||3001||errata"), QString("no"));
        QCOMPARE(hashMemorizzato(amb.server, "3001"), vecchio);
        QCOMPARE(amb.client()->richiesta("login_v2||3001||vecchia"), QString("Atleta"));
        const QString nuovo = hashMemorizzato(amb.server, "3001");
        QCOMPARE(srv::iterazioniHash(nuovo), srv::iterazioniMinimePbkdf2);
        QCOMPARE(nuovo.split('$').size(), 4);
        QVERIFY(nuovo.startsWith("pbkdf2-sha256$100000$"));
        QCOMPARE(amb.client()->richiesta("login_v2||3001||vecchia"), QString("Atleta"));
    }

    // Mended: hashes were computed on the thread serving every connection, so one login
    // or password change stalled everyone for its whole cost.
    void hashNonFermaLeAltreConnessioni_data()
    {
        QTest::addColumn<QString>("comando");
        QTest::addColumn<QString>("atteso");
        QTest::newRow("login tessera ignota") << "login_v2||9999||pw" << "no";
        QTest::newRow("login") << "login_v2||3001||pw" << "Atleta";
        QTest::newRow("cambio password") << "change_pass||pw||Nuova-password-1" << "ok";
        QTest::newRow("cambio password errata") << "change_pass||sbagliata||Nuova-password-1" << "no";
    }
    void hashNonFermaLeAltreConnessioni()
    {
        QFETCH(QString, comando);
        QFETCH(QString, atteso);
        AmbienteServer amb;
        QVERIFY(amb.avvia([](srv::Opzioni &o) { o.iterazioniPbkdf2 = 200000; }));
        amb.server.aggiungiArciere("3001", "pw", "", recordBase);
        auto altro = amb.client();
        auto c = comando.startsWith("change_pass") ? amb.clientConLogin("3001", "pw") : amb.client();
        const QString dopo = atteso == "no" && !comando.startsWith("change_pass") ? "no" : amb.server.stamp("3001");
        c->letture.clear();
        c->invia(comando);
        c->invia("get_data");   // answered after the hash, in order
        QCOMPARE(serviteNellAttesa(*altro, "get_data", "no", *c, 2), 2);
        QCOMPARE(c->prossimo(), std::optional<QByteArray>(atteso.toUtf8()));
        QCOMPARE(c->prossimo(), std::optional<QByteArray>(dopo.toUtf8()));
    }

    // Mended: hashes of logins whose clients had left still ran, so a flood of logins
    // that hang up at once delayed every later login by the whole queue. A refused
    // login whose hash ran leaves its log line; one dropped unhashed leaves none.
    void loginDiClientiAndatiViaNonRitardaGliAltri()
    {
        AmbienteServer amb;
        // The last login of a round waits for the hashes already taken, which on a loaded
        // machine outlast the login time limit and the hashing queue's bound (its refusal,
        // "server occupato", is not what is tried here).
        QVERIFY(amb.avvia([](srv::Opzioni &o) {
            o.iterazioniPbkdf2 = 100000;
            o.attesaLoginMs = 3600 * 1000;
            o.attesaHashMassimaMs = 3600 * 1000;
        }));
        amb.server.aggiungiArciere("3001", "pw", "", recordBase);
        // Two workers whatever the cores: the bound below then leaves room for hashes
        // finished while the server sees the clients go, however loaded the machine.
        const int fili = srv::filiHash().maxThreadCount();
        srv::filiHash().setMaxThreadCount(2);
        const auto ripristina = qScopeGuard([fili] { srv::filiHash().setMaxThreadCount(fili); });
        int ricevuti = 0, calcolati = 0;
        QObject ascolto;   // disconnects before the counters go
        connect(&amb.server, &srv::Server::comandoRicevuto, &ascolto, [&](const QString &c) {
            ricevuti += c.startsWith(QLatin1String("login_v2||7"));
        });
        connect(&amb.server, &srv::Server::rigaRegistro, &ascolto, [&](const QString &r) {
            calcolati += r.contains(QLatin1String(" login rifiutato per 7"));
        });
        // Each round: a flood of logins sent together, the clients gone as soon as the
        // server has read them all, then one login.
        constexpr int giri = 3, perGiro = 32;
        for (int giro = 0; giro < giri; ++giro) {
            std::vector<std::unique_ptr<ClientProva>> via;
            for (int k = 0; k < perGiro; ++k)
                via.push_back(amb.client());
            QEventLoop letti;
            connect(&amb.server, &srv::Server::comandoRicevuto, &letti, [&] {
                if (ricevuti == (giro + 1) * perGiro)
                    letti.quit();
            });
            QTimer::singleShot(10000, &letti, &QEventLoop::quit);
            for (int k = 0; k < perGiro; ++k)
                via[size_t(k)]->invia(QString("login_v2||7%1||errata").arg(giro * 100 + k));
            letti.exec();
            QCOMPARE(ricevuti, (giro + 1) * perGiro);
            via.clear();
            QCOMPARE(amb.client()->richiesta(QString("login_v2||998%1||pw").arg(giro)), QString("no"));
        }
        // Only those a hashing worker had already taken ran.
        qInfo("%d hash calcolati su %d login andati via", calcolati, giri * perGiro);
        QVERIFY2(calcolati <= giri * perGiro / 2, qPrintable(QString::number(calcolati)));
    }

    // Mended: a mistyped command name was logged with its password, and a line end in a
    // payload wrote a forged line into the log.
    void registroSenzaSegretiNeRigheFalse_data()
    {
        QTest::addColumn<QString>("comando");
        QTest::addColumn<QString>("atteso");
        QTest::addColumn<QString>("vietato");
        QTest::newRow("nome sbagliato") << "login_v2 ||3001||segreta" << "<- login_v2 ||***||***" << "segreta";
        QTest::newRow("separatori singoli") << "login_v2|3001|segreta" << "<- login_v2|***" << "segreta";
        QTest::newRow("separatore singolo dopo la tessera") << "login_v2||3001|segreta" << "<- login_v2||***" << "segreta";
        QTest::newRow("maiuscole") << "LOGIN||3001||segreta" << "<- LOGIN||***||***" << "segreta";
        QTest::newRow("nome sconosciuto, tanti campi")
            << "x||a||b||c||d||e||f||g||h||segreta" << "<- x||***||***||***||***||***||***||***||***||… (9 campi)"
            << "segreta";
        QTest::newRow("password mascherata") << "login_v2||3001||segreta\nriga" << "<- login_v2||3001||***" << "segreta";
        QTest::newRow("a capo nel comando")
            << "get_data\n[saettix-server] #1 login di 3001" << "<- get_data\\n[saettix-server] #1 login di 3001"
            << "\n";
        QTest::newRow("a capo nella tessera") << "login_v2||30\r\n01||x" << "login rifiutato per 30\\r\\n01" << "\n";
        QTest::newRow("separatori e barra") << QString("get_data||a\\b") + QChar(0x2028) + QChar(0x1b)
                                            << "<- get_data||a\\\\b\\u2028\\u001b" << QString(QChar(0x2028));
        QTest::newRow("campo lungo") << "set_vet||" + QString(5000, 'v') << "<- set_vet||" + QString(64, 'v') + "… (5000 byte)"
                                     << QString(65, 'v');
    }
    void registroSenzaSegretiNeRigheFalse()
    {
        QFETCH(QString, comando);
        QFETCH(QString, atteso);
        QFETCH(QString, vietato);
        QStringList righe;
        QObject ascolto;   // disconnects before `righe` goes
        connect(&amb.server, &srv::Server::rigaRegistro, &ascolto, [&](const QString &r) { righe.append(r); });
        auto c = amb.client();
        (void)c->richiesta(comando);
        c.reset();
        const QString tutte = righe.join('\n');
        QVERIFY2(tutte.contains(atteso), qPrintable(tutte));
        for (const QString &r : righe)
            QVERIFY2(!r.contains(vietato) && !r.contains('\n') && !r.contains('\r') && r.size() < 300, qPrintable(r));
    }

    // Mended: a password typed into the card field, or a password change with single
    // separators or spaces, reached the log in clear, before and after login.
    void registroPasswordInFormeSbagliateMascherata_data()
    {
        QTest::addColumn<QString>("comando");
        QTest::addColumn<bool>("dopoLogin");
        QTest::addColumn<QString>("atteso");
        const struct {
            const char *riga, *comando, *atteso;
        } casi[] = {
            {"tessera e password con uno spazio", "login_v2||100001 Segreto", "<- login_v2||***"},
            {"solo la password", "login_v2||Segreto", "<- login_v2||***"},
            {"solo la password, login", "login||Segreto", "<- login||***"},
            {"assistenza con testo", "login_admin||Segreto", "<- login_admin||***"},
            {"spazio davanti", " login_v2||3001||Segreto", "<- login_v2||***||***"},
            {"cambio con separatori singoli", "change_pass|Segreto1|Segreto2", "<- change_pass|***"},
            {"cambio con spazi", "change_pass Segreto1 Segreto2", "<- change_pass|***"},
            {"cambio in maiuscole", "CHANGE_PASS||Segreto1||Segreto2", "<- CHANGE_PASS||***||***"},
            // Capitals without "||": only the name tells it is a login.
            {"cambio in maiuscole con spazi", "CHANGE_PASS Segreto1 Segreto2", "<- CHANGE_PASS|***"},
            {"login in maiuscole con separatori singoli", "LOGIN|3001|Segreto", "<- LOGIN|***"},
            {"login a lettere miste con spazi", "Login_V2 3001 Segreto", "<- Login_V2|***"},
            {"cambio con un campo in piu", "change_pass||Segreto1||Segreto2||x", "<- change_pass||***||***||***"},
        };
        for (const auto &k : casi)
            for (const bool dopo : {false, true})
                QTest::addRow("%s%s", k.riga, dopo ? ", dopo il login" : "") << k.comando << dopo << k.atteso;
    }
    void registroPasswordInFormeSbagliateMascherata()
    {
        QFETCH(QString, comando);
        QFETCH(bool, dopoLogin);
        QFETCH(QString, atteso);
        const QString tessera = QString::number(prossimaTessera++);
        amb.server.aggiungiArciere(tessera, "pw", "", recordBase);
        QStringList righe;
        QObject ascolto;   // disconnects before `righe` goes
        connect(&amb.server, &srv::Server::rigaRegistro, &ascolto, [&](const QString &r) { righe.append(r); });
        auto c = dopoLogin ? amb.clientConLogin(tessera, "pw") : amb.client();
        (void)c->richiesta(comando);
        c.reset();
        const QString tutte = righe.join('\n');
        QVERIFY2(tutte.contains(atteso), qPrintable(tutte));
        QVERIFY2(!tutte.contains("Segreto"), qPrintable(tutte));
    }
};

QTEST_GUILESS_MAIN(TestSicurezza)
#include "tst_sicurezza.moc"
