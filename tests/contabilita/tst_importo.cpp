// The money helper: typed text, JSON numbers, every display form, command texts.
#include "Contabilita/importo.h"

#include <QTest>

// Each slot pair follows the QtTest data-driven pattern: the _data slot declares columns and adds
// named rows, and the slot of the same name without the suffix runs once per row. That slot pulls
// each column with QFETCH, so names and types must match the addColumn calls exactly.
class TestImporto : public QObject
{
    Q_OBJECT
private slots:
    void testoDigitato_data()
    {
        // Column legge says whether Importo::leggi yields a value. Column centesimi is the
        // expected amount in cents, and it is 0 for refused rows because leggiOppureZero falls
        // back to zero.
        QTest::addColumn<QString>("testo");
        QTest::addColumn<bool>("legge");
        QTest::addColumn<qint64>("centesimi");
        // Comma is the decimal mark: "150,50" is 150 euro and 50 cents, so 15050. A single decimal
        // counts as tens of cents, so "12,5" gives 1250.
        QTest::newRow("virgola") << "150,50" << true << 15050LL;
        QTest::newRow("un decimale") << "12,5" << true << 1250LL;
        QTest::newRow("negativo") << "-20" << true << -2000LL;
        QTest::newRow("piu") << "+3" << true << 300LL;
        // Dots before a comma must split thousands into groups of exactly three digits. "1.234,56"
        // drops the dot and reads 123456 cents.
        QTest::newRow("migliaia") << "1.234,56" << true << 123456LL;
        QTest::newRow("virgola senza migliaia") << "1234,56" << true << 123456LL;
        QTest::newRow("punto decimale") << "1234.56" << true << 123456LL;
        QTest::newRow("milioni") << "-12.345.678,9" << true << -1234567890LL;
        // A trailing comma with nothing after it reads as whole euro: "1.234," gives 123400.
        QTest::newRow("migliaia senza decimali") << "1.234," << true << 123400LL;
        // Dots grouping in threes are thousands: "1.000" is a thousand euro, never 1,00.
        QTest::newRow("mille col punto") << "1.000" << true << 100000LL;
        QTest::newRow("migliaia col punto") << "12.500" << true << 1250000LL;
        QTest::newRow("milione col punto") << "1.000.000" << true << 100000000LL;
        QTest::newRow("migliaia e virgola") << "1.000,50" << true << 100050LL;
        QTest::newRow("migliaia negative") << "-1.000" << true << -100000LL;
        QTest::newRow("punto e tre cifre") << "1.234" << true << 123400LL;
        // One dot followed by one or two digits is the decimal point.
        QTest::newRow("punto e due decimali") << "12.50" << true << 1250LL;
        QTest::newRow("punto e un decimale") << "12.5" << true << 1250LL;
        QTest::newRow("punto iniziale decimale") << ".5" << true << 50LL;
        // Any other dot does not read.
        QTest::newRow("punto e quattro cifre") << "1.2345" << false << 0LL;
        QTest::newRow("migliaia e punto decimale") << "1.234.56" << false << 0LL;
        QTest::newRow("gruppo iniziale zero") << "0.500" << false << 0LL;
        QTest::newRow("punto finale") << "12." << false << 0LL;
        QTest::newRow("punto e virgola dopo") << "12.5,0" << false << 0LL;
        // Exactly 10000000000000 euro, which is massimoCentesimi in cents, is the largest amount
        // that reads. One more cent is refused, and so are fourteen nines.
        QTest::newRow("massimo") << "10000000000000,00" << true << Importo::massimoCentesimi;
        QTest::newRow("massimo col punto") << "10.000.000.000.000" << true << Importo::massimoCentesimi;
        QTest::newRow("oltre il massimo") << "10000000000000,01" << false << 0LL;
        QTest::newRow("gruppo corto") << "1.23,4" << false << 0LL;
        QTest::newRow("gruppo lungo") << "1.2345,6" << false << 0LL;
        QTest::newRow("gruppo iniziale lungo") << "1234.567,8" << false << 0LL;
        QTest::newRow("punto iniziale e virgola") << ".234,5" << false << 0LL;
        QTest::newRow("virgola poi punto") << "1,234.56" << false << 0LL;
        QTest::newRow("due virgole") << "1,2,3" << false << 0LL;
        // Several dots with no comma make every group a thousands group: "1.234.567" reads as
        // 123456700 cents.
        QTest::newRow("piu punti senza virgola") << "1.234.567" << true << 123456700LL;
        QTest::newRow("lettere") << "abc" << false << 0LL;
        // Words, a currency sign and an exponent are all refused, including forms a general
        // floating-point conversion could accept.
        QTest::newRow("nan") << "nan" << false << 0LL;
        QTest::newRow("inf") << "inf" << false << 0LL;
        QTest::newRow("euro") << "12€" << false << 0LL;
        QTest::newRow("esponente") << "1e3" << false << 0LL;
        // A third decimal rounds to the cent: 12,345 is 1234.5 cents and becomes 1235, while
        // 12,344 becomes 1234. For -0,005, the half cent goes to -1, away from zero.
        QTest::newRow("tre decimali arrotondati") << "12,345" << true << 1235LL;
        QTest::newRow("tre decimali in giu") << "12,344" << true << 1234LL;
        QTest::newRow("negativo arrotondato") << "-0,005" << true << -1LL;
        // Spaces around the text are trimmed, but a space between digits refuses the whole text,
        // as the row "1 2" shows.
        QTest::newRow("spazi") << "  7 " << true << 700LL;
        QTest::newRow("vuoto") << "" << false << 0LL;
        QTest::newRow("solo segno") << "-" << false << 0LL;
        QTest::newRow("solo punto") << "." << false << 0LL;
        // The integer part may be missing: ",5" reads as 50 cents.
        QTest::newRow("punto iniziale") << ",5" << true << 50LL;
        QTest::newRow("troppo grande") << "99999999999999" << false << 0LL;
        // Leading zeros do not count against the size bound: eighteen digits still read as 12
        // euro.
        QTest::newRow("zeri iniziali") << "000000000000000012" << true << 1200LL;
        QTest::newRow("spazio interno") << "1 2" << false << 0LL;
    }
    // Each row checks three readers on the same text. leggi returns nothing on refusal,
    // leggiOppureZero turns a refusal into 0, and leggiCampo also accepts blank text.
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
        // For the blank row legge is false, yet campo holds a value, because blank counts as zero.
        // Its cents are 0, which matches the column.
        QCOMPARE(campo.has_value(), legge || testo.trimmed().isEmpty());
        QCOMPARE(campo.value_or(Importo()).centesimi(), centesimi);
    }

    // A form's amount: at most two decimals and at most what the year's report prints whole,
    // each refusal with the message that says why.
    void importoDelModulo_data()
    {
        QTest::addColumn<QString>("testo");
        QTest::addColumn<qint64>("centesimi");
        QTest::addColumn<QString>("rifiuto");   // "" = taken
        // Messages are compared as literal text, so changing their wording in Importo breaks these
        // rows.
        const QString decimali = QStringLiteral("Inserisci al massimo due decimali (es. 12,50).");
        const QString massimo = QStringLiteral("L'importo massimo è € 999999,99.");
        QTest::newRow("vuoto") << "" << 0LL << "";
        QTest::newRow("due decimali") << "12,34" << 1234LL << "";
        // Zeros beyond the cents are accepted, so 12,3400 is 1234. A nonzero digit there, as in
        // 0,001, gets the decimals message instead of being rounded the way leggi rounds.
        QTest::newRow("zeri oltre i centesimi") << "12,3400" << 1234LL << "";
        QTest::newRow("il massimo") << "999999,99" << 99999999LL << "";
        QTest::newRow("il massimo col punto") << "999.999,99" << 99999999LL << "";
        QTest::newRow("il massimo negativo") << "-999999,99" << -99999999LL << "";
        // One million euro is one cent past 999999,99, and the bound applies in the same way to
        // negative amounts.
        QTest::newRow("un centesimo oltre") << "1.000.000" << 0LL << massimo;
        QTest::newRow("undici cifre") << "99999999999" << 0LL << massimo;
        QTest::newRow("oltre negativo") << "-1000000" << 0LL << massimo;
        QTest::newRow("un millesimo") << "0,001" << 0LL << decimali;
        QTest::newRow("tre decimali") << "12,345" << 0LL << decimali;
        QTest::newRow("non legge") << "12a" << 0LL << Importo::testoNonValido();
        // Digits only, too many to read: beyond the bound, not unreadable.
        QTest::newRow("troppe cifre per leggere") << "99999999999999999" << 0LL << massimo;
        // Twenty-two digits are more than a qint64 count of cents can hold. The row still expects
        // the maximum message, not the unreadable one.
        QTest::newRow("ventidue cifre") << "1234567890123456789012" << 0LL << massimo;
        QTest::newRow("ventidue cifre negative con decimali") << "-1234567890123456789012,5" << 0LL << massimo;
        // Badly placed dots still get the unreadable message, so the bound message only comes for
        // text that is otherwise well formed.
        QTest::newRow("punti storti restano illeggibili") << "1.2345" << 0LL << Importo::testoNonValido();
    }
    void importoDelModulo()
    {
        QFETCH(QString, testo);
        QFETCH(qint64, centesimi);
        QFETCH(QString, rifiuto);
        const tk::Esito<Importo> r = Importo::leggiModulo(testo);
        // errore() is empty when the amount is taken, and bool(r) is true exactly then.
        // valoreOppure returns the default Importo on refusal, so refused rows expect 0.
        QCOMPARE(r.errore(), rifiuto);
        QCOMPARE(bool(r), rifiuto.isEmpty());
        QCOMPARE(r.valoreOppure(Importo()).centesimi(), centesimi);
    }

    // A movement's and a fee's amount is above zero, a price-list item's not below it.
    void segnoDelModulo_data()
    {
        QTest::addColumn<QString>("testo");
        QTest::addColumn<int>("segno");
        QTest::addColumn<QString>("rifiuto");   // "" = taken
        // The sign rule travels through the table as an int and is cast back to Importo::Segno in
        // segnoDelModulo, so the enum needs no metatype for the column.
        const int positivo = int(Importo::Segno::Positivo), nonNegativo = int(Importo::Segno::NonNegativo);
        // Positivo refuses zero as well as negatives. NonNegativo accepts zero but refuses even
        // -0,01.
        QTest::newRow("movimento negativo") << "-5" << positivo << Importo::testoPositivo();
        QTest::newRow("movimento zero") << "0" << positivo << Importo::testoPositivo();
        QTest::newRow("movimento un centesimo") << "0,01" << positivo << "";
        QTest::newRow("listino negativo") << "-5" << nonNegativo << Importo::testoNegativo();
        QTest::newRow("listino un centesimo sotto") << "-0,01" << nonNegativo << Importo::testoNegativo();
        QTest::newRow("listino zero") << "0" << nonNegativo << "";
        // The bound is told before the sign.
        QTest::newRow("listino oltre negativo") << "-1000000" << nonNegativo << Importo::testoMassimo();
    }
    void segnoDelModulo()
    {
        QFETCH(QString, testo);
        QFETCH(int, segno);
        QFETCH(QString, rifiuto);
        QCOMPARE(Importo::leggiModulo(testo, Importo::Segno(segno)).errore(), rifiuto);
    }

    // Every printed form a field may hold reads back as the same amount, up to the bound.
    void stampatoRiletto_data()
    {
        QTest::addColumn<qint64>("centesimi");
        QTest::addColumn<QString>("cifre");
        QTest::addColumn<QString>("comando");
        QTest::newRow("zero") << 0LL << "0,00" << "0.0";
        QTest::newRow("un centesimo") << 1LL << "0,01" << "0.01";
        QTest::newRow("mille") << 100000LL << "1000,00" << "1000.0";
        QTest::newRow("mille e cinquanta") << 100050LL << "1000,50" << "1000.5";
        QTest::newRow("negativo") << -123456LL << "-1234,56" << "-1234.56";
        // The bound in both signs prints every digit with no thousands dots and still reads back.
        QTest::newRow("massimo") << Importo::massimoCentesimi << "10000000000000,00" << "10000000000000.0";
        QTest::newRow("massimo negativo") << -Importo::massimoCentesimi << "-10000000000000,00" << "-10000000000000.0";
    }
    // cifre always shows a comma and two decimals. comando uses a dot, drops a trailing zero but
    // keeps at least one decimal, so 100050 becomes "1000.5" and 0 becomes "0.0". The -1 fallback
    // is no row's amount, so a refused read fails the comparison.
    void stampatoRiletto()
    {
        QFETCH(qint64, centesimi);
        QFETCH(QString, cifre);
        QFETCH(QString, comando);
        const Importo a = Importo::daCentesimi(centesimi);
        QCOMPARE(a.cifre(), cifre);
        QCOMPARE(a.comando(), comando);
        QCOMPARE(Importo::leggi(cifre).value_or(Importo::daCentesimi(-1)).centesimi(), centesimi);
        QCOMPARE(Importo::leggi(comando).value_or(Importo::daCentesimi(-1)).centesimi(), centesimi);
        // The same amount from the server, a whole number of euro or a real.
        if (centesimi % 100 == 0)
            QCOMPARE(Importo::daJson(Json(centesimi / 100)).centesimi(), centesimi);
        // The double centesimi/100 is often not exact in binary (0.01, for example), so daJson
        // must round to the nearest cent to match.
        QCOMPARE(Importo::daJson(Json(double(centesimi) / 100)).centesimi(), centesimi);
        QCOMPARE(Importo::leggi(Importo::testoCampo(Json(double(centesimi) / 100)))->centesimi(), centesimi);
    }

    void numeriJson_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("centesimi");
        QTest::addColumn<QString>("grezzo");
        QTest::newRow("intero") << "150" << 15000LL << "150";
        QTest::newRow("reale tondo") << "150.0" << 15000LL << "150.0";
        QTest::newRow("reale") << "150.5" << 15050LL << "150.5";
        // The double for 1.005 sits just below it, yet the row expects 101 cents, which is what
        // rounding the written digits gives. testoGrezzo returns the text as written.
        QTest::newRow("mezzo centesimo come scritto") << "1.005" << 101LL << "1.005";
        QTest::newRow("negativo") << "-20" << -2000LL << "-20";
        // null and strings give 0 and the raw text "0". Numbers past the bound also give 0 but
        // keep their printed number text, such as "1e+300".
        QTest::newRow("nullo") << "null" << 0LL << "0";
        QTest::newRow("testo") << "\"12\"" << 0LL << "0";
        QTest::newRow("enorme") << "1e300" << 0LL << "1e+300";
        QTest::newRow("oltre il massimo") << "10000000000001" << 0LL << "10000000000001";
    }
    void numeriJson()
    {
        QFETCH(QString, json);
        QFETCH(qint64, centesimi);
        QFETCH(QString, grezzo);
        const Json v = Json::parse(json.toStdString());
        QCOMPARE(Importo::daJson(v).centesimi(), centesimi);
        QCOMPARE(Importo::testoGrezzo(v), grezzo);
        // With a key, daJson reads that member of the object, and a missing key gives zero.
        QCOMPARE(Importo::daJson(Json{{"importo", v}}, "importo").centesimi(), centesimi);
        QCOMPARE(Importo::daJson(Json::object(), "importo").centesimi(), 0LL);
    }

    void sommaSenzaVirgolaMobile()
    {
        // In doubles 0.1 plus 0.2 is not 0.3, but in cents 10 + 20 = 30, which equals what daJson
        // reads from 0.3. The difference, -10 cents, prints as "€ -0,10".
        const Importo a = Importo::daJson(Json(0.1)), b = Importo::daJson(Json(0.2));
        QCOMPARE((a + b).centesimi(), 30LL);
        QVERIFY(a + b == Importo::daJson(Json(0.3)));
        QCOMPARE((a - b).saldo(), QStringLiteral("€ -0,10"));
    }

    void formeMostrate()
    {
        // saldo puts a space after € and the minus before the digits. semplice has no space. pdf
        // writes EUR. An amount of -5 keeps its minus even though the euro part is zero.
        const Importo a = Importo::daCentesimi(125050), n = Importo::daCentesimi(-2000);
        QCOMPARE(a.saldo(), QStringLiteral("€ 1250,50"));
        QCOMPARE(n.saldo(), QStringLiteral("€ -20,00"));
        // The sign in riga and dettaglio comes from the bool argument, not from the amount, and
        // dettaglio adds a space after €.
        QCOMPARE(Importo::daCentesimi(3000).riga(true), QStringLiteral("+ €30,00"));
        QCOMPARE(Importo::daCentesimi(3000).riga(false), QStringLiteral("- €30,00"));
        QCOMPARE(Importo::daCentesimi(5000).semplice(), QStringLiteral("€50,00"));
        QCOMPARE(Importo::daCentesimi(123450).pdf(), QStringLiteral("EUR 1234,50"));
        QCOMPARE(n.pdf(), QStringLiteral("EUR -20,00"));
        QCOMPARE(Importo::daCentesimi(-5).cifre(), QStringLiteral("-0,05"));
        QCOMPARE(Importo().saldo(), QStringLiteral("€ 0,00"));
        QCOMPARE(Importo::daCentesimi(100).dettaglio(false), QStringLiteral("- € 1,00"));
        QCOMPARE(Importo::daCentesimi(5000).dettaglio(true), QStringLiteral("+ € 50,00"));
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
        // A dot followed by one or two digits is decimal for leggiOppureZero, so "50.0" reads back
        // as 5000 and "0.05" as 5.
        QCOMPARE(Importo::daCentesimi(centesimi).comando(), testo);
        // What goes out reads back as the same amount.
        QCOMPARE(Importo::leggiOppureZero(testo).centesimi(), centesimi);
    }
};

// This runs every private slot without creating a GUI application. The moc include below is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestImporto)
#include "tst_importo.moc"
