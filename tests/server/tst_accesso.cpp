// Logins over TLS: stored hashes of every age keep working, and only wrong passwords
// count toward the throttle, also when many attempts of one card arrive together.
#include "password.h"
#include "prova_server.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// Made by the server's earlier hashing code (Qt's own PBKDF2) for "Freccia d'oro è 10".
const QString hashDiPrima =
    "pbkdf2-sha256$100000$cLA50nkjg0LupvA24wbNFA==$lrUXpGeRYIrs9sR0A76n9D6f5/RPiDhHUs7/XCuvjd4=";

void memorizzaHash(const srv::Server &s, const QString &tessera, const QString &hash)
{
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "prova-hash");
    db.setDatabaseName(s.percorsoDatabase());
    QVERIFY(db.open());
    QSqlQuery q(db);
    q.prepare("UPDATE arcieri SET password = ? WHERE tessera = ?");
    q.addBindValue(hash);
    q.addBindValue(tessera);
    QVERIFY(q.exec());
    QCOMPARE(q.numRowsAffected(), 1);
    q.finish();
    db.close();
    db = {};
    QSqlDatabase::removeDatabase("prova-hash");
}

// A TLS client from the given loopback source address.
std::unique_ptr<ClientProva> clientDa(AmbienteServer &amb, const QString &sorgente)
{
    auto c = std::make_unique<ClientProva>();
    c->socket->bind(QHostAddress(sorgente));
    if (!c->connetti(amb.server))
        qWarning("connessione TLS da %s non riuscita", qPrintable(sorgente));
    return c;
}

// Milliseconds from sending `comando` to its reply, which goes to `r`.
qint64 msRisposta(ClientProva &c, const QString &comando, QString *r)
{
    QElapsedTimer t;
    t.start();
    *r = c.richiesta(comando);
    return t.elapsed();
}

// Sends `comando` on `n` fresh connections at once; the replies, in connection order.
QStringList insieme(AmbienteServer &amb, const QString &comando, int n)
{
    std::vector<std::unique_ptr<ClientProva>> c;
    for (int i = 0; i < n; ++i)
        c.push_back(amb.client());
    for (auto &x : c)
        x->invia(comando);
    QStringList risposte;
    for (auto &x : c) {
        const auto f = x->prossimo();
        risposte.append(f ? QString::fromUtf8(*f) : QStringLiteral("<nessuna risposta>"));
    }
    return risposte;
}

// A server whose throttle's clock is held at `ora` (every wait is the throttle's whole
// one), waiting `base` ms after a first refusal, with the administrator 9001 / "giusta".
bool conOrologioFermo(AmbienteServer &amb, qint64 &ora, int base)
{
    if (!amb.avvia([base](srv::Opzioni &o) {
            o.iterazioniPbkdf2 = 10000;
            o.attesaDopoRifiutoMs = base;
        }))
        return false;
    amb.server.impostaOrologio([&ora] { return ora; });
    amb.server.aggiungiArciere("9001", "giusta", "A_", R"({"nome":"Admin"})");
    return true;
}

} // namespace

class TestAccesso : public QObject {
    Q_OBJECT

private slots:
    void hashDelCodiceDiPrimaAccede()
    {
        AmbienteServer amb;
        QVERIFY(amb.avvia());
        amb.server.aggiungiArciere("2001", "provvisoria", "", R"({"nome":"Anna"})");
        memorizzaHash(amb.server, "2001", hashDiPrima);
        QCOMPARE(amb.client()->richiesta("login_v2||2001||Freccia d'oro è 10"), QString("Atleta"));
        QCOMPARE(amb.client()->richiesta("login_v2||2001||Freccia d'oro e 10"), QString("no"));
        QVERIFY(srv::verificaPassword("Freccia d'oro è 10", hashDiPrima));
        const QString nuovo = srv::hashPassword("x", 1000);
        QVERIFY(nuovo.startsWith("pbkdf2-sha256$1000$"));
        QVERIFY(srv::verificaPassword("x", nuovo));
        QVERIFY(!srv::verificaPassword("y", nuovo));
    }

    // Correct logins of one card arriving together all get in; wrong ones together
    // never pass the limit, and a wrong one counts for the correct ones after it.
    void soloGliErroriContano()
    {
        AmbienteServer amb;
        QVERIFY(amb.avvia([](srv::Opzioni &o) {
            o.iterazioniPbkdf2 = 20000;
            o.attesaDopoRifiutoMs = 50;
            // The clients of a burst connect one by one before any sends: on a loaded
            // machine the first would outwait the no-login limit, which is not tried here.
            o.attesaLoginMs = 600000;
        }));
        amb.server.aggiungiArciere("2002", "giusta", "Am_", R"({"nome":"Bruno"})");
        amb.server.aggiungiArciere("2003", "giusta", "", R"({"nome":"Carla"})");

        QCOMPARE(insieme(amb, "login_v2||2002||giusta", 40), QStringList(40, "Am_"));

        const QStringList errate = insieme(amb, "login_v2||2003||errata", 12);
        QCOMPARE(errate.count("no"), 5);
        QCOMPARE(errate.count("Troppi tentativi, riprova tra qualche minuto."), 7);
        QCOMPARE(amb.client()->richiesta("login_v2||2003||giusta"), QString("Troppi tentativi, riprova tra qualche minuto."));

        // Four failures leave room for the correct ones that follow.
        amb.server.aggiungiArciere("2004", "giusta", "", R"({"nome":"Dario"})");
        QCOMPARE(insieme(amb, "login_v2||2004||errata", 4), QStringList(4, "no"));
        QCOMPARE(insieme(amb, "login_v2||2004||giusta", 10), QStringList(10, "Atleta"));
        QCOMPARE(insieme(amb, "login_v2||2004||errata", 6).count("no"), 5);
    }

    // Mended: five wrong passwords from one address locked the card everywhere, the
    // staff's too, and the owner's login and the application's re-login from elsewhere got
    // "Troppi tentativi". The address that guesses waits longer after each refusal and is
    // then refused; another address gets in, only slowed; a third one, while the card
    // is guessed at, keeps its own tries.
    void erroriDiUnIndirizzoNonBloccanoGliAltri()
    {
        const QString troppi = "Troppi tentativi, riprova tra qualche minuto.";
        constexpr int base = 200;
        qint64 ora = 1'800'000'000'000;
        AmbienteServer amb;
        QVERIFY(conOrologioFermo(amb, ora, base));
        auto ladro = clientDa(amb, "127.0.0.81");
        QString r;
        for (int i = 0; i < 5; ++i) {
            const qint64 ms = msRisposta(*ladro, "login_v2||9001||errata", &r);
            QCOMPARE(r, QString("no"));
            const qint64 attesa = i == 0 ? 0 : qint64(base) << (i - 1);
            QVERIFY2(ms >= attesa, qPrintable(QString("tentativo %1 dopo %2 ms, attesa %3 ms").arg(i + 1).arg(ms).arg(attesa)));
        }
        QCOMPARE(ladro->richiesta("login_v2||9001||giusta"), troppi);
        QCOMPARE(clientDa(amb, "127.0.0.81")->richiesta("login||9001||giusta"), troppi);

        // The owner from another address, and the application's re-login after a drop.
        auto proprietario = clientDa(amb, "127.0.0.82");
        QVERIFY(msRisposta(*proprietario, "login_v2||9001||giusta", &r) >= base);
        QCOMPARE(r, QString("A_"));
        QCOMPARE(clientDa(amb, "127.0.0.82")->richiesta("login||9001||giusta"), QString("A_"));
        QVERIFY(proprietario->richiesta("get_data").startsWith("20"));

        // A third address while the card is guessed at: its own typo does not lock it out.
        auto altro = clientDa(amb, "127.0.0.83");
        QCOMPARE(altro->richiesta("login_v2||9001||errata"), QString("no"));
        QCOMPARE(altro->richiesta("login_v2||9001||giusta"), QString("A_"));
        // Still refused to the one that guessed, until the window is over.
        QCOMPARE(ladro->richiesta("login_v2||9001||giusta"), troppi);
        ora += 601 * 1000;
        QCOMPARE(ladro->richiesta("login_v2||9001||giusta"), QString("A_"));
    }

    // Mended: five failures of the card from elsewhere, then one typo of the owner, locked
    // the owner out of his own address for the whole window. An address is locked out of
    // a card only by its own five failures; the others' only slow its login, by a few
    // seconds at most. Rows: the other addresses' failures, then the owner's own.
    void erroriAltruiNonBloccanoIlProprietario_data()
    {
        QTest::addColumn<QList<int>>("altrui");   // failures from each other address
        QTest::addColumn<int>("propri");
        QTest::addColumn<bool>("entra");
        QTest::newRow("cinque da un altro, un errore del proprietario") << QList<int>{5} << 1 << true;
        QTest::newRow("sei da un altro, un errore del proprietario") << QList<int>{6} << 1 << true;
        QTest::newRow("cinque da ciascuno di tre, quattro del proprietario") << QList<int>{5, 5, 5} << 4 << true;
        QTest::newRow("nessuno altrove, cinque del proprietario") << QList<int>{} << 5 << false;
        QTest::newRow("cinque da un altro, cinque del proprietario") << QList<int>{5} << 5 << false;
    }
    void erroriAltruiNonBloccanoIlProprietario()
    {
        QFETCH(QList<int>, altrui);
        QFETCH(int, propri);
        QFETCH(bool, entra);
        constexpr int base = 100;
        qint64 ora = 1'800'000'000'000;
        AmbienteServer amb;
        QVERIFY(conOrologioFermo(amb, ora, base));
        for (int i = 0; i < altrui.size(); ++i) {
            auto altro = clientDa(amb, QStringLiteral("127.0.0.%1").arg(91 + i));
            for (int k = 0; k < altrui[i]; ++k)
                QVERIFY(altro->richiesta("login_v2||9001||errata") != "A_");
        }
        auto proprietario = clientDa(amb, "127.0.0.99");
        for (int k = 0; k < propri; ++k)
            QCOMPARE(proprietario->richiesta("login_v2||9001||errata"), QString("no"));
        QString r;
        const qint64 ms = msRisposta(*proprietario, "login_v2||9001||giusta", &r);
        QCOMPARE(r, entra ? QString("A_") : QString("Troppi tentativi, riprova tra qualche minuto."));
        // The card's and the address's waits, eight times the first at most, and the hash.
        QVERIFY2(ms < 8 * base + 5000, qPrintable(QString("%1 ms").arg(ms)));
    }

    // Mended: a deleted archer's open session still sent notices and read the board, and
    // a session kept acting after its password was reset or changed elsewhere. Every
    // open session of that card ends at once; the session that changed the password
    // and the other cards' sessions stay.
    void sessioniDellaTesseraChiuse_data()
    {
        QTest::addColumn<QString>("azione");
        QTest::newRow("arciere eliminato") << "delate_arciere";
        QTest::newRow("password reimpostata") << "reset_password";
        QTest::newRow("password cambiata da un'altra sessione") << "change_pass";
    }
    void sessioniDellaTesseraChiuse()
    {
        QFETCH(QString, azione);
        AmbienteServer amb;
        QVERIFY(amb.avvia());
        amb.server.aggiungiArciere("9001", "amministra", "A_", R"({"nome":"A"})");
        amb.server.aggiungiArciere("2001", "vecchia-pw", "", R"({"nome":"B"})");
        amb.server.aggiungiArciere("2002", "altra-pw", "", R"({"nome":"C"})");
        auto admin = amb.clientConLogin("9001", "amministra");
        auto vittima = amb.clientConLogin("2001", "vecchia-pw");
        auto stessa = amb.clientConLogin("2001", "vecchia-pw");
        auto altra = amb.clientConLogin("2002", "altra-pw");
        amb.server.aggiungiArciere("9002", "assiste", "A_", R"({"nome":"D"})");
        auto assistente = amb.clientConLogin("9002", "assiste");
        QVERIFY(assistente->richiesta("login_admin||2001") != "no");
        if (azione == "change_pass") {
            QCOMPARE(stessa->richiesta("change_pass||vecchia-pw||nuova-password"), QString("ok"));
        } else {
            if (azione == "reset_password")
                QVERIFY(admin->richiesta("get_new_password") != "no");
            QCOMPARE(risposta(*admin, azione + "||2001"), QString("ok"));
            QVERIFY(stessa->chiuso());
        }
        QVERIFY(vittima->chiuso());
        if (azione == "delate_arciere")   // an assistance of a deleted card acts for nobody
            QVERIFY(assistente->chiuso());
        const qsizetype notifiche = amb.server.notifiche().size();
        vittima->invia("notifi||dopo la chiusura");
        QCOMPARE(altra->richiesta("notifi||altra tessera"), QString("ok"));
        QCOMPARE(amb.server.notifiche().size(), notifiche + 1);
        QVERIFY(risposta(*admin, "get_messaggi_bacheca||1||0||None") != "<nessuna risposta>");
        if (azione == "change_pass")
            QCOMPARE(stessa->richiesta("notifi||chi ha cambiato"), QString("ok"));
    }

    // A login whose hash was checked against the password as it was before a reset or a
    // deletion that came during the check does not get in.
    void loginDuranteIlCambioRifiutato_data()
    {
        QTest::addColumn<QString>("azione");
        QTest::newRow("password reimpostata") << "reset_password";
        QTest::newRow("arciere eliminato") << "delate_arciere";
    }
    void loginDuranteIlCambioRifiutato()
    {
        QFETCH(QString, azione);
        AmbienteServer amb;
        QVERIFY(amb.avvia());
        amb.server.aggiungiArciere("9001", "amministra", "A_", R"({"nome":"A"})");
        amb.server.aggiungiArciere("2001", "x", "", R"({"nome":"B"})");
        // A slow stored hash: the check lasts long enough for the change to come first.
        memorizzaHash(amb.server, "2001", srv::hashPassword("lenta-pw", 1'500'000));
        auto admin = amb.clientConLogin("9001", "amministra");
        if (azione == "reset_password")
            QVERIFY(admin->richiesta("get_new_password") != "no");
        bool arrivato = false;
        QObject ascolto;
        connect(&amb.server, &srv::Server::comandoRicevuto, &ascolto, [&](const QString &c) {
            arrivato = arrivato || c.startsWith("login_v2||2001");
        });
        auto c = amb.client();
        c->invia("login_v2||2001||lenta-pw");
        QTRY_VERIFY(arrivato);
        QCOMPARE(risposta(*admin, azione + "||2001"), QString("ok"));
        const std::optional<QByteArray> r = c->prossimo(20000);
        QCOMPARE(r.value_or("<nessuna risposta>"), QByteArray("no"));
    }
};

QTEST_MAIN(TestAccesso)
#include "tst_accesso.moc"
