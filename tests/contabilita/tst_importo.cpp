// The money helper: typed text, JSON numbers, every display form, command texts.
#include "Contabilita/importo.h"

#include <QTest>

class TestImporto : public QObject
{
    Q_OBJECT
private slots:
    void testoDigitato_data()
    {
        QTest::addColumn<QString>("testo");
        QTest::addColumn<bool>("legge");
        QTest::addColumn<qint64>("centesimi");
        QTest::newRow("virgola") << "150,50" << true << 15050LL;
        QTest::newRow("un decimale") << "12,5" << true << 1250LL;
        QTest::newRow("negativo") << "-20" << true << -2000LL;
        QTest::newRow("piu") << "+3" << true << 300LL;
        QTest::newRow("migliaia") << "1.234,56" << true << 123456LL;
        QTest::newRow("virgola senza migliaia") << "1234,56" << true << 123456LL;
        QTest::newRow("punto decimale") << "1234.56" << true << 123456LL;
        QTest::newRow("milioni") << "-12.345.678,9" << true << -1234567890LL;
        QTest::newRow("migliaia senza decimali") << "1.234," << true << 123400LL;
        QTest::newRow("punto senza virgola e decimale") << "1.234" << true << 123LL;
        QTest::newRow("gruppo corto") << "1.23,4" << false << 0LL;
        QTest::newRow("gruppo lungo") << "1.2345,6" << false << 0LL;
        QTest::newRow("gruppo iniziale lungo") << "1234.567,8" << false << 0LL;
        QTest::newRow("punto iniziale e virgola") << ".234,5" << false << 0LL;
        QTest::newRow("virgola poi punto") << "1,234.56" << false << 0LL;
        QTest::newRow("due virgole") << "1,2,3" << false << 0LL;
        QTest::newRow("piu punti senza virgola") << "1.234.567" << false << 0LL;
        QTest::newRow("lettere") << "abc" << false << 0LL;
        QTest::newRow("nan") << "nan" << false << 0LL;
        QTest::newRow("inf") << "inf" << false << 0LL;
        QTest::newRow("euro") << "12€" << false << 0LL;
        QTest::newRow("esponente") << "1e3" << false << 0LL;
        QTest::newRow("tre decimali arrotondati") << "12,345" << true << 1235LL;
        QTest::newRow("tre decimali in giu") << "12,344" << true << 1234LL;
        QTest::newRow("negativo arrotondato") << "-0,005" << true << -1LL;
        QTest::newRow("spazi") << "  7 " << true << 700LL;
        QTest::newRow("vuoto") << "" << false << 0LL;
        QTest::newRow("solo segno") << "-" << false << 0LL;
        QTest::newRow("solo punto") << "." << false << 0LL;
        QTest::newRow("punto iniziale") << ",5" << true << 50LL;
        QTest::newRow("troppo grande") << "99999999999999" << false << 0LL;
        QTest::newRow("zeri iniziali") << "000000000000000012" << true << 1200LL;
        QTest::newRow("spazio interno") << "1 2" << false << 0LL;
    }
    void testoDigitato()
    {
        QFETCH(QString, testo);
        QFETCH(bool, legge);
        QFETCH(qint64, centesimi);
        const std::optional<Importo> r = Importo::leggi(testo);
        QCOMPARE(r.has_value(), legge);
        QCOMPARE(Importo::leggiOppureZero(testo).centesimi(), centesimi);
        // A form field: blank is zero, anything else reads as above.
        const std::optional<Importo> campo = Importo::leggiCampo(testo);
        QCOMPARE(campo.has_value(), legge || testo.trimmed().isEmpty());
        QCOMPARE(campo.value_or(Importo()).centesimi(), centesimi);
    }

    void numeriJson_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("centesimi");
        QTest::addColumn<QString>("grezzo");
        QTest::newRow("intero") << "150" << 15000LL << "150";
        QTest::newRow("reale tondo") << "150.0" << 15000LL << "150.0";
        QTest::newRow("reale") << "150.5" << 15050LL << "150.5";
        QTest::newRow("mezzo centesimo come scritto") << "1.005" << 101LL << "1.005";
        QTest::newRow("negativo") << "-20" << -2000LL << "-20";
        QTest::newRow("nullo") << "null" << 0LL << "0";
        QTest::newRow("testo") << "\"12\"" << 0LL << "0";
        QTest::newRow("enorme") << "1e300" << 0LL << "1e+300";
    }
    void numeriJson()
    {
        QFETCH(QString, json);
        QFETCH(qint64, centesimi);
        QFETCH(QString, grezzo);
        const Json v = Json::parse(json.toStdString());
        QCOMPARE(Importo::daJson(v).centesimi(), centesimi);
        QCOMPARE(Importo::testoGrezzo(v), grezzo);
        QCOMPARE(Importo::daJson(Json{{"importo", v}}, "importo").centesimi(), centesimi);
        QCOMPARE(Importo::daJson(Json::object(), "importo").centesimi(), 0LL);
    }

    void sommaSenzaVirgolaMobile()
    {
        const Importo a = Importo::daJson(Json(0.1)), b = Importo::daJson(Json(0.2));
        QCOMPARE((a + b).centesimi(), 30LL);
        QVERIFY(a + b == Importo::daJson(Json(0.3)));
        QCOMPARE((a - b).saldo(), QStringLiteral("€ -0,10"));
    }

    void formeMostrate()
    {
        const Importo a = Importo::daCentesimi(125050), n = Importo::daCentesimi(-2000);
        QCOMPARE(a.saldo(), QStringLiteral("€ 1250,50"));
        QCOMPARE(n.saldo(), QStringLiteral("€ -20,00"));
        QCOMPARE(Importo::daCentesimi(3000).riga(true), QStringLiteral("+ €30,00"));
        QCOMPARE(Importo::daCentesimi(3000).riga(false), QStringLiteral("- €30,00"));
        QCOMPARE(Importo::daCentesimi(5000).semplice(), QStringLiteral("€50,00"));
        QCOMPARE(Importo::daCentesimi(123450).pdf(), QStringLiteral("EUR 1234,50"));
        QCOMPARE(n.pdf(), QStringLiteral("EUR -20,00"));
        QCOMPARE(Importo::daCentesimi(-5).cifre(), QStringLiteral("-0,05"));
        QCOMPARE(Importo().saldo(), QStringLiteral("€ 0,00"));
    }

    void formaComando_data()
    {
        QTest::addColumn<qint64>("centesimi");
        QTest::addColumn<QString>("testo");
        QTest::newRow("50") << 5000LL << "50.0";
        QTest::newRow("12.5") << 1250LL << "12.5";
        QTest::newRow("12.34") << 1234LL << "12.34";
        QTest::newRow("0") << 0LL << "0.0";
        QTest::newRow("0.05") << 5LL << "0.05";
        QTest::newRow("-0.5") << -50LL << "-0.5";
        QTest::newRow("-20") << -2000LL << "-20.0";
    }
    void formaComando()
    {
        QFETCH(qint64, centesimi);
        QFETCH(QString, testo);
        QCOMPARE(Importo::daCentesimi(centesimi).comando(), testo);
        // What goes out reads back as the same amount.
        QCOMPARE(Importo::leggiOppureZero(testo).centesimi(), centesimi);
    }
};

QTEST_GUILESS_MAIN(TestImporto)
#include "tst_importo.moc"
