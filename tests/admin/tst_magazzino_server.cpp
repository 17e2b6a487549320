// The warehouse commands of the club server over the real channel on loopback: the
// inventory with the pieces lent, lending within the free pieces, partial returns,
// the loans in one shape for the staff lists, an item's history and the archer's own
// page, and the rights (administrator and warehouse manager only).
#include "connessione.h"
#include "dati_globali.h"
#include "sessione_prova.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

using prova::invia;

// The tests share one server and one database, and they depend on running in order: the loans made
// in the first test are still open when the second test reads the archer's own page.
class TestServerMagazzino : public QObject
{
    Q_OBJECT

    prova::SessioneProva s{QStringLiteral("100006"), QStringLiteral("magazzino123")};
    qint64 m_arco = 0, m_paglione = 0;

    // Sends on the global channel, which is logged in as the warehouse user.
    QString manda(const QString &testo) { return QCoro::waitFor(invia(DatiGlobali::connessione, testo)); }
    // Parses without throwing; a non-array reply becomes a discarded value. The check sits in a
    // lambda because QVERIFY returns from its enclosing function, so on failure the test is marked
    // failed but j is still returned.
    Json lista(const QString &testo)
    {
        const QString r = manda(testo);
        const Json j = Json::parse(r.toStdString(), nullptr, false);
        [&] { QVERIFY2(j.is_array(), qPrintable(testo + " -> " + r)); }();
        return j;
    }
    // A null Json when the item is not in the inventory.
    Json articolo(qint64 id)
    {
        for (const Json &a : lista(QStringLiteral("get_inventario")))
            if (a["id_articolo"] == id)
                return a;
        return nullptr;
    }
    // Writes straight into the server's SQLite file through a connection named "scrittura". The
    // inner scope destroys the database handle and the query before removeDatabase, which Qt
    // requires. A null category is stored as an empty string, and the inventory later reports it
    // as null. Returns 0 if the insert fails.
    qint64 aggiungi(const QString &codice, const QString &nome, const QString &categoria, int totale)
    {
        qint64 id = 0;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "scrittura");
            db.setDatabaseName(s.server.percorsoDatabase());
            if (db.open()) {
                QSqlQuery q(db);
                q.prepare("INSERT INTO articoli_magazzino (codice_univoco, nome_articolo, categoria, quantita_totale)"
                          " VALUES (?, ?, ?, ?)");
                q.addBindValue(codice);
                q.addBindValue(nome);
                q.addBindValue(categoria.isNull() ? QStringLiteral("") : categoria);
                q.addBindValue(totale);
                if (q.exec())
                    id = q.lastInsertId().toLongLong();
                else
                    qWarning() << q.lastError().text();
            }
        }
        QSqlDatabase::removeDatabase("scrittura");
        return id;
    }

private slots:
    void initTestCase()
    {
        QString errore;
        QVERIFY2(s.avviaServer(Json{{"nome", "Anna"}, {"cognome", "Conti"}}, &errore), qPrintable(errore));
        s.server.aggiungiArciere(s.tessera, s.password, QStringLiteral("Gm_"), R"({"nome":"Anna","cognome":"Conti"})");
        s.server.aggiungiArciere(QStringLiteral("4711"), QStringLiteral("atleta123"), QString(),
                                 R"({"nome":"Mario","cognome":"Rossi"})");
        s.server.aggiungiArciere(QStringLiteral("100007"), QStringLiteral("contabile123"), QStringLiteral("C_"), "{}");
        s.server.aggiungiArciere(QStringLiteral("100008"), QStringLiteral("admin123"), QStringLiteral("A_"), "{}");
        QVERIFY2(s.apriSessione(Json::object(), {400, 700}, &errore), qPrintable(errore));
        m_arco = aggiungi(QStringLiteral("ARC-1"), QStringLiteral("Arco scuola"), QStringLiteral("Archi"), 3);
        m_paglione = aggiungi(QStringLiteral("PAG-1"), QStringLiteral("Paglione"), QString(), 1);
        QVERIFY(m_arco > 0 && m_paglione > 0);
    }
    void cleanupTestCase() { s.chiudiSessione(); }

    void inventarioEPrestitiEntroIDisponibili()
    {
        Json a = articolo(m_arco);
        QCOMPARE(a["nome"].get<std::string>(), std::string("Arco scuola"));
        QCOMPARE(a["codice_univoco"].get<std::string>(), std::string("ARC-1"));
        QCOMPARE(a["nome_categoria"].get<std::string>(), std::string("Archi"));
        QVERIFY(a["descrizione"].is_null());
        QCOMPARE(a["quantita_totale"].get<qint64>(), qint64(3));
        QCOMPARE(a["quantita_in_prestito"].get<qint64>(), qint64(0));
        QVERIFY(articolo(m_paglione)["nome_categoria"].is_null());

        const QString arco = QString::number(m_arco);
        // Each is refused: 4 is more than the 3 free pieces, 0 and −1 are too small, "abc" is not
        // a number, the archer and the item are unknown, the date is not ISO, and the date does
        // not exist.
        for (const QString &rifiutato : {QStringLiteral("crea_prestito||%1||4711||4||None").arg(arco),
                                         QStringLiteral("crea_prestito||%1||4711||0||None").arg(arco),
                                         QStringLiteral("crea_prestito||%1||4711||-1||None").arg(arco),
                                         QStringLiteral("crea_prestito||%1||4711||abc||None").arg(arco),
                                         QStringLiteral("crea_prestito||%1||999999||1||None").arg(arco),
                                         QStringLiteral("crea_prestito||987654||4711||1||None"),
                                         QStringLiteral("crea_prestito||%1||4711||1||05/03/2026").arg(arco),
                                         QStringLiteral("crea_prestito||%1||4711||1||2026-02-30").arg(arco)})
            QVERIFY2(manda(rifiutato) == QLatin1String("no"), qPrintable(rifiutato));
        // Refused requests lend nothing.
        QCOMPARE(articolo(m_arco)["quantita_in_prestito"].get<qint64>(), qint64(0));

        // 2 + 1 pieces lent, so all 3 are out.
        QCOMPARE(manda(QStringLiteral("crea_prestito||%1||4711||2||2026-03-05").arg(arco)), QStringLiteral("ok"));
        QCOMPARE(manda(QStringLiteral("crea_prestito||%1||100008||1||None").arg(arco)), QStringLiteral("ok"));
        // All three are out now.
        QCOMPARE(manda(QStringLiteral("crea_prestito||%1||4711||1||None").arg(arco)), QStringLiteral("no"));
        QCOMPARE(articolo(m_arco)["quantita_in_prestito"].get<qint64>(), qint64(3));

        const Json prestiti = lista(QStringLiteral("get_prestiti_magazzino"));
        QCOMPARE(prestiti.size(), size_t(2));
        // Index 1 is the earlier loan, made for card 4711.
        const Json &p = prestiti[1];   // newest first
        QCOMPARE(p["nome_arciere"].get<std::string>(), std::string("Mario Rossi"));
        QCOMPARE(p["nome_articolo"].get<std::string>(), std::string("Arco scuola"));
        QCOMPARE(p["codice_univoco"].get<std::string>(), std::string("ARC-1"));
        QCOMPARE(p["quantita_prestata"].get<qint64>(), qint64(2));
        QCOMPARE(p["data_scadenza"].get<std::string>(), std::string("2026-03-05"));
        QVERIFY(p["data_restituzione"].is_null());
        // The server stamps the loan date itself, with today's date.
        QCOMPARE(QString::fromStdString(p["data_prestito"].get<std::string>()).left(10),
                 QDate::currentDate().toString(Qt::ISODate));
        QVERIFY(prestiti[0]["data_scadenza"].is_null());
        QCOMPARE(prestiti[0]["nome_arciere"].get<std::string>(), std::string("100008"));   // a record without a name: the card
    }

    // Returning 2 of 3 closes the loan for 2 and keeps 1 open as a new loan with the
    // same dates; the pieces come back to the shelf.
    void restituzioneParziale()
    {
        // Holds the Paglione id; that item is never lent, so its history is empty at the end.
        const QString arco = QString::number(m_paglione);
        QCOMPARE(aggiungi(QStringLiteral("FRE-1"), QStringLiteral("Frecce"), QStringLiteral("Frecce"), 12) > 0, true);
        qint64 frecce = 0;
        for (const Json &a : lista(QStringLiteral("get_inventario")))
            if (a["codice_univoco"] == "FRE-1")
                frecce = a["id_articolo"].get<qint64>();
        // 3 of the 12 arrows lent, which is the item's only loan so far.
        QCOMPARE(manda(QStringLiteral("crea_prestito||%1||4711||3||2026-04-01").arg(frecce)), QStringLiteral("ok"));
        Json storico = lista(QStringLiteral("get_storico_articolo||%1").arg(frecce));
        QCOMPARE(storico.size(), size_t(1));
        const qint64 id = storico[0]["id_prestito"].get<qint64>();
        const Json dataPrestito = storico[0]["data_prestito"];

        // Refused: 4 is more than the 3 lent, 0 is too small, "x" is not a number, and the loan
        // does not exist.
        for (const QString &rifiutato : {QStringLiteral("chiudi_prestito||%1||4").arg(id),
                                         QStringLiteral("chiudi_prestito||%1||0").arg(id),
                                         QStringLiteral("chiudi_prestito||%1||x").arg(id),
                                         QStringLiteral("chiudi_prestito||987654||1")})
            QVERIFY2(manda(rifiutato) == QLatin1String("no"), qPrintable(rifiutato));

        QCOMPARE(manda(QStringLiteral("chiudi_prestito||%1||2").arg(id)), QStringLiteral("ok"));
        QCOMPARE(articolo(frecce)["quantita_in_prestito"].get<qint64>(), qint64(1));
        storico = lista(QStringLiteral("get_storico_articolo||%1").arg(frecce));
        QCOMPARE(storico.size(), size_t(2));
        // The history lists the newer loan first: the split-off open loan is at 0 and the
        // original, now closed, at 1.
        QCOMPARE(storico[1]["id_prestito"].get<qint64>(), id);
        QCOMPARE(storico[1]["quantita_prestata"].get<qint64>(), qint64(2));
        QVERIFY(storico[1]["data_restituzione"].is_string());
        QVERIFY(storico[0]["data_restituzione"].is_null());
        QCOMPARE(storico[0]["quantita_prestata"].get<qint64>(), qint64(1));
        // The split-off loan keeps the original loan date and due date.
        QVERIFY(storico[0]["data_prestito"] == dataPrestito);
        QCOMPARE(storico[0]["data_scadenza"].get<std::string>(), std::string("2026-04-01"));
        // The closed loan cannot be returned again (a resend after a lost reply).
        QCOMPARE(manda(QStringLiteral("chiudi_prestito||%1||2").arg(id)), QStringLiteral("no"));
        // Returning the last piece leaves no arrows lent.
        QCOMPARE(manda(QStringLiteral("chiudi_prestito||%1||1").arg(storico[0]["id_prestito"].get<qint64>())),
                 QStringLiteral("ok"));
        QCOMPARE(articolo(frecce)["quantita_in_prestito"].get<qint64>(), qint64(0));
        QCOMPARE(lista(QStringLiteral("get_storico_articolo||%1").arg(arco)).size(), size_t(0));

        // The borrower's own page reads the same loans, open ones only, oldest first.
        auto c = std::make_shared<Connessione>([](const QString &) {}, s.server.indirizzo().toString());
        // collega gives a false value when the login succeeds.
        QVERIFY(!QCoro::waitFor(prova::collega(c, QStringLiteral("4711"), QStringLiteral("atleta123"))));
        const Json propri = Json::parse(QCoro::waitFor(invia(c, QStringLiteral("get_prestiti_utente"))).toStdString());
        // For card 4711 only the 2-piece bow loan from the first test is still open; the arrow
        // loans are closed and the other bow loan belongs to card 100008.
        QCOMPARE(propri.size(), size_t(1));
        QCOMPARE(propri[0]["nome_articolo"].get<std::string>(), std::string("Arco scuola"));
        QCOMPARE(propri[0]["quantita_prestata"].get<qint64>(), qint64(2));
        QCOMPARE(propri[0]["data_scadenza"].get<std::string>(), std::string("2026-03-05"));
        QCoro::waitFor(c->stop());
    }

    void soloAmministratoreEMagazziniere_data()
    {
        QTest::addColumn<QString>("tessera");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("ammesso");
        QTest::newRow("atleta") << "4711" << "atleta123" << false;
        QTest::newRow("contabile") << "100007" << "contabile123" << false;
        QTest::newRow("amministratore") << "100008" << "admin123" << true;
    }
    void soloAmministratoreEMagazziniere()
    {
        QFETCH(QString, tessera);
        QFETCH(QString, password);
        QFETCH(bool, ammesso);
        // A new item for each data row, with a code made unique by the card number.
        const qint64 nuovo = aggiungi(QStringLiteral("DIR-") + tessera, QStringLiteral("Diottra"), QString(), 2);
        auto c = std::make_shared<Connessione>([](const QString &) {}, s.server.indirizzo().toString());
        QVERIFY(!QCoro::waitFor(prova::collega(c, tessera, password)));
        const QStringList comandi = {
            QStringLiteral("get_inventario"),
            QStringLiteral("get_prestiti_magazzino"),
            QStringLiteral("get_storico_articolo||%1").arg(nuovo),
            QStringLiteral("crea_prestito||%1||4711||1||None").arg(nuovo),
        };
        // A command must be refused exactly when the account is not admitted. For the admitted
        // account this crea_prestito succeeds and creates a loan.
        for (const QString &comando : comandi) {
            const QString r = QCoro::waitFor(invia(c, comando));
            QVERIFY2((r == QLatin1String("no")) == !ammesso, qPrintable(comando + " -> " + r));
        }
        // Read on the warehouse user's channel, so the history is there for every data row.
        const Json storico = lista(QStringLiteral("get_storico_articolo||%1").arg(nuovo));
        QCOMPARE(storico.size(), size_t(ammesso ? 1 : 0));
        // When the account's own loan was refused, the warehouse user creates one, so there is an
        // open loan to try to return.
        if (!ammesso) {
            // A loan that exists, refused all the same.
            QCOMPARE(manda(QStringLiteral("crea_prestito||%1||4711||1||None").arg(nuovo)), QStringLiteral("ok"));
        }
        const qint64 id = lista(QStringLiteral("get_storico_articolo||%1").arg(nuovo))[0]["id_prestito"].get<qint64>();
        // The return is refused or accepted by the same rule, and the count below checks whether
        // the piece came back.
        const QString r = QCoro::waitFor(invia(c, QStringLiteral("chiudi_prestito||%1||1").arg(id)));
        QCOMPARE(r == QLatin1String("no"), !ammesso);
        QCOMPARE(articolo(nuovo)["quantita_in_prestito"].get<qint64>(), qint64(ammesso ? 0 : 1));
        QCoro::waitFor(c->stop());
    }
};

QTEST_MAIN(TestServerMagazzino)
#include "tst_magazzino_server.moc"
