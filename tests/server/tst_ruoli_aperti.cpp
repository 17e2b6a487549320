// Roles taken away by the administrator act at once on the sessions already open, and
// those sessions are told their new roles (also before a refusal for a missing role).
#include "prova_server.h"

class TestRuoliAperti : public QObject {
    Q_OBJECT

private slots:
    void ruoloTolto_data()
    {
        QTest::addColumn<QString>("lista");
        QTest::addColumn<QString>("ruolo");
        QTest::addColumn<QString>("comando");
        QTest::newRow("istruttore") << "Istruttori" << "Am_" << "get_arciere||2001";
        QTest::newRow("magazzino") << "Gestore_magazzino" << "Gm_" << "get_inventario";
        QTest::newRow("contabile") << "Contabile" << "C_" << "get_categorie_contabili";
    }
    void ruoloTolto()
    {
        QFETCH(QString, lista);
        QFETCH(QString, ruolo);
        QFETCH(QString, comando);
        AmbienteServer amb;
        QVERIFY(amb.avvia());
        amb.server.aggiungiArciere("1000", "admin", "A_", R"({"nome":"Ada"})");
        amb.server.aggiungiArciere("2001", "staff", ruolo, R"({"nome":"Bea"})");
        auto staff = amb.clientConLogin("2001", "staff");
        auto altra = amb.clientConLogin("2001", "staff");   // a second device of the same card
        QVERIFY(staff->richiesta(comando) != "no");
        auto admin = amb.clientConLogin("1000", "admin");
        // An empty list for the role: nobody keeps it.
        QCOMPARE(admin->richiesta("set_ruoli||{\"" + lista + "\":[]}"), QString("ok"));
        // Both sessions hear their roles at once, and again before each refusal.
        for (ClientProva *c : {staff.get(), altra.get()}) {
            QCOMPARE(c->prossimo().value_or("<nulla>"), QByteArray("modifica_dati||Aggiornamento_ruoli||Atleta"));
            c->invia(comando);
            QCOMPARE(c->prossimo().value_or("<nulla>"), QByteArray("modifica_dati||Aggiornamento_ruoli||Atleta"));
            QCOMPARE(c->prossimo().value_or("<nulla>"), QByteArray("no"));
        }
        // Given back, it acts again without a new login.
        QCOMPARE(admin->richiesta("set_ruoli||{\"" + lista + "\":[\"2001\"]}"), QString("ok"));
        QCOMPARE(staff->prossimo().value_or("<nulla>"), ("modifica_dati||Aggiornamento_ruoli||" + ruolo).toUtf8());
        QVERIFY(risposta(*staff, comando) != "no");
        // The administrator's own roles did not change: no notice for it.
        QCOMPARE(admin->richiesta("get_ruoli").left(1), QString("{"));
    }
};

QTEST_MAIN(TestRuoliAperti)
#include "tst_ruoli_aperti.moc"
