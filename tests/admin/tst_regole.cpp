// The archer-row readers, the sendable text fields, the certificate status line and
// the picker's first day.
#include "admin/gestione_arcieri_page.h"
#include "comando.h"
#include "riga_tessera.h"

#include <QTest>

// Each *_data slot fills a table of rows, and QTest runs the paired slot once per row, reading the
// row through QFETCH and QTEST.
class TstRegole : public QObject
{
    Q_OBJECT
private slots:
    void campi_data();
    void campi();
    void testoInviabileBarraAiBordiNonSpostaTesto_data();
    void testoInviabileBarraAiBordiNonSpostaTesto();
    void statoCertificato_data();
    void statoCertificato();
    void scadenzaFuoriIntervalloIniziaNelIntervallo_data();
    void scadenzaFuoriIntervalloIniziaNelIntervallo();
    void amministratori();
};

// Each row is a JSON array held as text. The tessera column expects the first element back as text
// whether it is a string, an integer or a whole real number (100001.0 gives "100001"), and a
// 14-digit number keeps every digit. The option text is element 2, a space, element 1, then
// element 0 in brackets. The search text is those three in lowercase, split by spaces.
void TstRegole::campi_data()
{
    QTest::addColumn<QString>("riga");
    QTest::addColumn<QString>("tessera");
    QTest::addColumn<QString>("opzione");
    QTest::addColumn<QString>("ricerca");
    QTest::addColumn<QString>("scadenza");   // "-" = none
    QTest::addColumn<bool>("base");
    QTest::newRow("testi") << R"(["4711","Rossi","Mario","2026-01-01"])" << "4711" << "Mario Rossi (4711)"
                           << "mario rossi 4711" << "2026-01-01" << false;
    QTest::newRow("tessera numero") << R"([4711,"Rossi","Mario"])" << "4711" << "Mario Rossi (4711)"
                                    << "mario rossi 4711" << "-" << false;
    // A fourth element that is null, the string "null" or empty gives no scadenza, so the row
    // expects "-".
    QTest::newRow("tessera reale intera") << R"([100001.0,"Rossi","Mario",null])" << "100001"
                                          << "Mario Rossi (100001)" << "mario rossi 100001" << "-" << false;
    QTest::newRow("tessera grande") << R"([12345678901234,"A","B","null"])" << "12345678901234"
                                    << "B A (12345678901234)" << "b a 12345678901234" << "-" << false;
    // Null fields read as empty strings, so only the separators survive: "  ()" for the option and
    // two spaces for the search text.
    QTest::newRow("campi nulli") << R"([null,null,null,""])" << "" << "  ()" << "  " << "-" << false;
    // Only this row, with tessera "0" and both names "base", expects base() to be true.
    QTest::newRow("base") << R"(["0","base","base"])" << "0" << "base base (0)" << "base base 0" << "-" << true;
}

void TstRegole::campi()
{
    QFETCH(QString, riga);
    const Json r = Json::parse(riga.toStdString());
    QTEST(RigaTessera::campo(r, 0), "tessera");
    QTEST(RigaTessera::testoOpzione(r), "opzione");
    QTEST(RigaTessera::testoRicerca(r), "ricerca");
    QFETCH(QString, scadenza);
    // scadenza() returns an optional, and value_or("-") maps the empty case onto the table's
    // marker, so present and absent dates compare in one column.
    QCOMPARE(RigaTessera::scadenza(r).value_or("-"), scadenza);
    QTEST(RigaTessera::base(r), "base");
}

// The argument is trimmed of spaces, bars and line breaks at both edges, and each "||" pair
// becomes one space. So "a|||b" gives "a |b": the first pair turns into a space and the third bar
// stays. The single-line form also turns each break (\r\n, \r or \n) into one space. That is why
// "a\n\nb" gives two spaces and "a\r\nb\rc" gives "a b c".
void TstRegole::testoInviabileBarraAiBordiNonSpostaTesto_data()
{
    QTest::addColumn<QString>("digitato");
    QTest::addColumn<QString>("argomento");
    QTest::addColumn<QString>("riga");   // on one line (`rigaInviabile`)
    QTest::newRow("spazi") << " Mario " << "Mario" << "Mario";
    QTest::newRow("doppia barra") << "De||Luca" << "De Luca" << "De Luca";
    QTest::newRow("barra in fondo") << "Mario|" << "Mario" << "Mario";
    QTest::newRow("barra in testa") << "|Rossi" << "Rossi" << "Rossi";
    QTest::newRow("barre e spazi ai bordi") << " | |x| " << "x" << "x";
    QTest::newRow("tripla barra") << "a|||b" << "a |b" << "a |b";
    QTest::newRow("barra interna") << "a|b" << "a|b" << "a|b";
    QTest::newRow("a capo") << "Arco\nda gara" << "Arco\nda gara" << "Arco da gara";
    QTest::newRow("a capo Windows, un solo spazio") << "a\r\nb\rc" << "a\r\nb\rc" << "a b c";
    QTest::newRow("righe vuote") << "a\n\nb" << "a\n\nb" << "a  b";
    QTest::newRow("a capo ai bordi") << "\n|x|\r\n" << "x" << "x";
    QTest::newRow("barre tra le righe") << "a|\n|b" << "a|\n|b" << "a| |b";
}

void TstRegole::testoInviabileBarraAiBordiNonSpostaTesto()
{
    QFETCH(QString, digitato);
    const QString a = testoInviabile(digitato);
    QTEST(a, "argomento");
    QTEST(rigaInviabile(digitato), "riga");
    // Joined as a command, the fields split back into the same fields.
    Comando c(QStringLiteral("new_arciere"));
    // valido() holds for every row because no cleaned field still contains "||".
    c << a << rigaInviabile(digitato) << QStringLiteral("4711");
    QVERIFY(c.valido());
    // A creating command goes under its mark: "una_volta||" + mark + "||" first.
    QVERIFY(!c.marca().isEmpty());
    // mid(2) drops the two leading pieces, so index 0 is the command name and the fields follow in
    // order. A field that still held "||" would split into extra pieces and shift every later
    // comparison.
    const QStringList campi = c.testo().split("||").mid(2);
    QCOMPARE(campi.value(0), QStringLiteral("new_arciere"));
    QCOMPARE(campi.value(1), a);
    QCOMPARE(campi.value(2), rigaInviabile(digitato));
}

// The test slot fixes today at 2025-03-10. A past date is red, today is orange, a future date is
// green, and null, absent or unreadable input is grey. A time after "T" or a space still counts by
// its date part. Leap example: 365 + 365 days reach 2027-03-10, then 366 − 10 days reach
// 2028-02-29, 1086 in all.
void TstRegole::statoCertificato_data()
{
    QTest::addColumn<QString>("scadenza");   // "-" = none
    QTest::addColumn<QString>("testo");
    QTest::addColumn<int>("colore");
    using C = StatoCertificato::Colore;
    QTest::newRow("ieri") << "2025-03-09" << "Scaduto da 1 giorni (2025-03-09)" << int(C::Rosso);
    QTest::newRow("oggi con T") << "2025-03-10T08:00:00" << "Scade OGGI! (2025-03-10T08:00:00)" << int(C::Arancione);
    QTest::newRow("oggi con spazio") << "2025-03-10 08:00:00" << "Scade OGGI! (2025-03-10 08:00:00)" << int(C::Arancione);
    QTest::newRow("domani") << "2025-03-11" << "Scade tra 1 giorni (2025-03-11)" << int(C::Verde);
    QTest::newRow("null") << "null" << "Nessuna scadenza impostata" << int(C::Grigio);
    QTest::newRow("assente") << "-" << "Nessuna scadenza impostata" << int(C::Grigio);
    QTest::newRow("altro formato") << "10/03/2025" << "Formato data non valido" << int(C::Grigio);
    QTest::newRow("anno bisestile") << "2028-02-29" << "Scade tra 1086 giorni (2028-02-29)" << int(C::Verde);
}

void TstRegole::statoCertificato()
{
    QFETCH(QString, scadenza);
    // Only the "-" marker becomes nullopt; the text "null" is passed as a string. Passing the
    // reference day keeps the result independent of the clock.
    const StatoCertificato s = ::statoCertificato(scadenza == "-" ? std::nullopt : std::optional(scadenza), QDate(2025, 3, 10));
    QTEST(s.testo, "testo");
    QTEST(int(s.colore), "colore");
}

// A readable date inside the range starts the picker on that day. 1990 clamps to the first day of
// 2000 and 2150 to the first day of 2100. An unreadable date falls back to the day passed in.
void TstRegole::scadenzaFuoriIntervalloIniziaNelIntervallo_data()
{
    QTest::addColumn<QString>("scadenza");
    QTest::addColumn<QDate>("inizio");
    QTest::newRow("prima del 2000") << "1990-01-01" << QDate(2000, 1, 1);
    QTest::newRow("dopo il 2100") << "2150-01-01" << QDate(2100, 1, 1);
    QTest::newRow("nel campo") << "2031-03-05" << QDate(2031, 3, 5);
    QTest::newRow("non leggibile") << "10/03/2025" << QDate(2025, 3, 10);
}

void TstRegole::scadenzaFuoriIntervalloIniziaNelIntervallo()
{
    QFETCH(QString, scadenza);
    QTEST(GestioneArcieriPage::dataInizialeCertificato(scadenza, QDate(2025, 3, 10)), "inizio");
}

// The "Admin" key wins when both keys are present. With neither key the result is an empty array.
// An "Admin" value that is not an array gives a result that tests false, which is why only the
// first three results are dereferenced.
void TstRegole::amministratori()
{
    QVERIFY(*MappaRuoli::amministratori(Json::parse(R"({"Admin":["1"],"Amministratori":["2"]})")) == Json::parse(R"(["1"])"));
    QVERIFY(*MappaRuoli::amministratori(Json::parse(R"({"Amministratori":["2"]})")) == Json::parse(R"(["2"])"));
    QVERIFY(*MappaRuoli::amministratori(Json::parse(R"({"Istruttori":[]})")) == Json::array());
    QVERIFY(!MappaRuoli::amministratori(Json::parse(R"({"Admin":"1"})")));
}

QTEST_GUILESS_MAIN(TstRegole)
#include "tst_regole.moc"
