// Logins over TLS: stored hashes of every age keep working, and only wrong passwords
// count toward the throttle, also when many attempts of one card arrive together.
#include "password.h"
#include "prova_server.h"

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
        QVERIFY(amb.avvia([](srv::Opzioni &o) { o.iterazioniPbkdf2 = 20000; }));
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
};

QTEST_MAIN(TestAccesso)
#include "tst_accesso.moc"
