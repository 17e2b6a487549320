// DatiGlobali's date rules, its local save and load, the refresh counter and the
// preferences store under it.
#include "cambiamenti.h"
#include "dati_globali.h"
#include "preferenze.h"
#include "toolkit/console.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// Test fixture for DatiGlobali and Preferenze. QTest runs init before and cleanup after each test
// function, so every test starts with a fresh temporary store, an empty arciere, no roles and
// "mai_sincronizzato" as the last change, and no test sees state left by another.
class TestDatiGlobali : public QObject
{
    Q_OBJECT

private:
    // Replaced in every init, and replacing it destroys the previous QTemporaryDir, which by
    // default removes its folder, so each test function writes into an empty directory.
    std::unique_ptr<QTemporaryDir> cartella;
    // Tests call Preferenze::usaFile on this path again after writing, so that later reads come
    // back from the file itself.
    QString filePreferenze;

    // Pins the clock that DatiGlobali's date rules use. The date parts are captured by value
    // because the lambda outlives this call; for example, oggiE(2025, 3, 15) makes every later
    // call see 15 March 2025 until cleanup puts back the real date.
    static void oggiE(int anno, int mese, int giorno)
    {
        DatiGlobali::oggi = [=] { return QDate(anno, mese, giorno); };
    }

private slots:
    // QVERIFY inside init fails the current test at once if the temporary directory could not be
    // created, before anything is written.
    void init()
    {
        cartella = std::make_unique<QTemporaryDir>();
        QVERIFY(cartella->isValid());
        filePreferenze = cartella->filePath(QStringLiteral("preferenze.ini"));
        Preferenze::usaFile(filePreferenze);
        DatiGlobali::arciere = Json::object();
        // This is the value that the failed and empty loads below expect to find unchanged
        // afterwards.
        DatiGlobali::ultimaModifica = QStringLiteral("mai_sincronizzato");
        DatiGlobali::ruoliUtente.clear();
    }

    // Puts back the real clock and detaches the store from the temporary file, so date stubs and
    // store paths never leak into the next test.
    void cleanup()
    {
        DatiGlobali::oggi = [] { return QDate::currentDate(); };
        Preferenze::usaFile({});
    }

    // The rows bracket the Christmas window at both ends. 8 December through 6 January give the
    // Christmas logo, while 7 December and 7 January do not. The window crosses the new year, so
    // 31 December and 1 January both fall inside it. 8 November shows that the day number alone
    // does not decide.
    void percorsoLogo_data()
    {
        QTest::addColumn<QDate>("giorno");
        QTest::addColumn<QString>("percorso");
        const QString natale = QStringLiteral("assets/images/Saettix_natale.png");
        const QString normale = QStringLiteral("assets/images/logo.png");
        QTest::newRow("7 dicembre") << QDate(2024, 12, 7) << normale;
        QTest::newRow("8 dicembre") << QDate(2024, 12, 8) << natale;
        QTest::newRow("31 dicembre") << QDate(2024, 12, 31) << natale;
        QTest::newRow("1 gennaio") << QDate(2025, 1, 1) << natale;
        QTest::newRow("6 gennaio") << QDate(2025, 1, 6) << natale;
        QTest::newRow("7 gennaio") << QDate(2025, 1, 7) << normale;
        QTest::newRow("8 novembre") << QDate(2024, 11, 8) << normale;
    }

    void percorsoLogo()
    {
        QFETCH(QDate, giorno);
        QFETCH(QString, percorso);
        // Captures the row's date by value, so the stub keeps returning it after the local goes
        // out of scope.
        DatiGlobali::oggi = [=] { return giorno; };
        QCOMPARE(DatiGlobali::percorsoLogo(), percorso);
    }

    // isCompleanno fixes today at 15 March 2025, so only dates with day 15 and month 3 match,
    // whatever the year. The rows accept slash and dash forms in either order, a trailing time
    // after a space, and surrounding spaces. They reject a T separator, empty or blank text, a
    // missing or numeric field, dots, too few parts and words.
    void isCompleanno_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("atteso");
        // Builds each record as encoded text, so it passes through json::decodifica just like
        // stored data.
        auto nato = [](const char *data) {
            return json::codifica(Json{{"nome", "Anna"}, {"data_di_nascita", data}});
        };
        QTest::newRow("dd/MM/yyyy") << nato("15/03/1990") << true;
        QTest::newRow("yyyy-MM-dd") << nato("1990-03-15") << true;
        QTest::newRow("yyyy-MM-dd con ora") << nato("1990-03-15 08:30:00") << true;
        QTest::newRow("dd-MM-yyyy") << nato("15-03-1990") << true;
        QTest::newRow("spazi attorno") << nato("  15/03/1990 ") << true;
        QTest::newRow("yyyy-MM-ddT") << nato("1990-03-15T08:30:00") << false;
        QTest::newRow("testo vuoto") << nato("") << false;
        QTest::newRow("solo spazi") << nato("   ") << false;
        QTest::newRow("chiave assente") << QStringLiteral(R"({"nome":"Anna"})") << false;
        QTest::newRow("non testo") << QStringLiteral(R"({"data_di_nascita":15031990})") << false;
        QTest::newRow("altro giorno") << nato("16/03/1990") << false;
        QTest::newRow("altro mese") << nato("15/04/1990") << false;
        // Read as day/month/year, this gives month 15, so it cannot match March.
        QTest::newRow("giorno e mese scambiati") << nato("03/15/1990") << false;
        QTest::newRow("senza separatori") << nato("15.03.1990") << false;
        QTest::newRow("parti mancanti /") << nato("15/") << false;
        QTest::newRow("parti mancanti -") << nato("1990-03") << false;
        QTest::newRow("parte non numerica") << nato("15/marzo/1990") << false;
    }

    void isCompleanno()
    {
        QFETCH(QString, record);
        QFETCH(bool, atteso);
        oggiE(2025, 3, 15);
        // Every row holds valid JSON, so the decoded result is dereferenced without a check.
        DatiGlobali::arciere = *json::decodifica(record);
        QCOMPARE(DatiGlobali::isCompleanno(), atteso);
    }

    // Key order, integers, reals and non-ASCII text come back as they were saved.
    void salvaECaricaDatiLocale()
    {
        // "zeta" comes before "alfa" and 2.0 is a real with no fraction. A round trip that sorted
        // keys or wrote 2.0 as 2 would change the encoded text compared below. The empty arrays
        // beside an empty string check mixed element kinds.
        const Json record = Json::parse(R"({"tessera":"12345","zeta":1,"alfa":2.0,"mezzo":-0.25,)"
                                        R"("nome":"Niccolò","agg":{"Z":"1","A":"2"},)"
                                        R"("Archi":[{"tipo":"Olimpico","libbre":32}],"vet":[[],[],[],""]})");
        DatiGlobali::arciere = record;
        DatiGlobali::ultimaModifica = QStringLiteral("2025-03-15 10:00:01");
        {
            // The console capture is scoped to the save alone, so exactly one line, the success
            // message, is expected.
            tk::CatturaConsole console;
            QString errore;
            QVERIFY2(DatiGlobali::salvaDatiLocale(&errore), qPrintable(errore));
            QCOMPARE(console.righe(), QStringList{QStringLiteral("Dati arciere salvati in locale!")});
        }

        // Both globals are overwritten, so the comparisons below can only pass if the values came
        // from the load.
        DatiGlobali::arciere = Json::object();
        DatiGlobali::ultimaModifica = QStringLiteral("altro");
        Preferenze::usaFile(filePreferenze);   // read back from the file itself
        QString errore;
        QVERIFY2(DatiGlobali::caricaDatiLocale(&errore), qPrintable(errore));
        QCOMPARE(DatiGlobali::ultimaModifica, QStringLiteral("2025-03-15 10:00:01"));
        // Comparing encoded text also checks key order and number formatting. The two type checks
        // that follow catch 2.0 coming back as an integer that would still compare equal as a
        // number.
        QCOMPARE(json::codifica(DatiGlobali::arciere), json::codifica(record));
        QVERIFY(DatiGlobali::arciere["zeta"].is_number_integer());
        QVERIFY(DatiGlobali::arciere["alfa"].is_number_float());
    }

    // Only the timestamp is stored. The load still succeeds, takes "S1", and leaves arciere as the
    // empty object that init set.
    void caricaDatiLocaleSoloUltimaModifica()
    {
        QVERIFY(Preferenze::impostaTesto(QStringLiteral("ultima_modifica"), QStringLiteral("S1")));
        // Called with no error pointer, so that argument is optional.
        QVERIFY(DatiGlobali::caricaDatiLocale());
        QCOMPARE(DatiGlobali::ultimaModifica, QStringLiteral("S1"));
        QVERIFY(DatiGlobali::arciere.is_object());
        QVERIFY(DatiGlobali::arciere.empty());
    }

    // With nothing stored, the load reports success and leaves both globals exactly as they were.
    void caricaDatiLocaleNienteSalvato()
    {
        DatiGlobali::arciere = Json{{"tessera", "1"}};
        QVERIFY(DatiGlobali::caricaDatiLocale());
        QCOMPARE(json::codifica(DatiGlobali::arciere), QStringLiteral(R"({"tessera":"1"})"));
        QCOMPARE(DatiGlobali::ultimaModifica, QStringLiteral("mai_sincronizzato"));
    }

    // Each row stores an arciere_json that is not a JSON object, from truncated or empty text to a
    // bare array, string or null, plus very deep nesting.
    void caricaDatiLocaleRecordNonValido_data()
    {
        QTest::addColumn<QString>("salvato");
        QTest::newRow("JSON troncato") << QStringLiteral(R"({"tessera":"1")");
        QTest::newRow("testo vuoto") << QString();
        QTest::newRow("lista") << QStringLiteral("[1,2]");
        QTest::newRow("stringa") << QStringLiteral(R"("tessera")");
        QTest::newRow("null") << QStringLiteral("null");
        // Fault mended: a stored record nested 100,000 deep crashed the start by stack overflow.
        QTest::newRow("guasto: annidato 100000 livelli")
            << QStringLiteral("{\"a\":") + QString(100000, u'[') + QString(100000, u']') + u'}';
    }

    // A rejected record must produce an error text and leave both globals untouched. arciere keeps
    // "777", and ultimaModifica stays "mai_sincronizzato" instead of taking the stored "S2".
    void caricaDatiLocaleRecordNonValido()
    {
        QFETCH(QString, salvato);
        QVERIFY(Preferenze::impostaTesto(QStringLiteral("arciere_json"), salvato));
        QVERIFY(Preferenze::impostaTesto(QStringLiteral("ultima_modifica"), QStringLiteral("S2")));
        const Json prima = Json{{"tessera", "777"}};
        DatiGlobali::arciere = prima;
        QString errore;
        QVERIFY(!DatiGlobali::caricaDatiLocale(&errore));
        QVERIFY(!errore.isEmpty());
        QCOMPARE(json::codifica(DatiGlobali::arciere), json::codifica(prima));
        QCOMPARE(DatiGlobali::ultimaModifica, QStringLiteral("mai_sincronizzato"));
    }

    void salvaDatiLocaleStoreNonScrivibile()
    {
        // The store's folder cannot exist: its parent is a plain file.
        QFile ostacolo(cartella->filePath(QStringLiteral("file")));
        // Creates a plain file named "file", so a store path beneath it can never be created.
        QVERIFY(ostacolo.open(QIODevice::WriteOnly));
        ostacolo.close();
        Preferenze::usaFile(cartella->filePath(QStringLiteral("file/preferenze.ini")));
        tk::CatturaConsole console;
        QString errore;
        // The failed save must name the store file in its error and print no success line.
        QVERIFY(!DatiGlobali::salvaDatiLocale(&errore));
        QVERIFY(errore.contains(QStringLiteral("preferenze.ini")));
        QVERIFY(console.righe().isEmpty());
    }

    // The rows check haRuolo against ruoliUtente. "A_" and "Am_" are both found in "A_Am_", "C_"
    // is not, "Gb_" differs from "gb_" only in case and fails, and "Atleta" has no "A_" in it.
    void ruoli_data()
    {
        QTest::addColumn<QString>("ruoli");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("atteso");
        QTest::newRow("amministratore") << QStringLiteral("A_Am_") << QStringLiteral("A_") << true;
        QTest::newRow("istruttore") << QStringLiteral("A_Am_") << QStringLiteral("Am_") << true;
        QTest::newRow("contabile assente") << QStringLiteral("A_Am_") << QStringLiteral("C_") << false;
        QTest::newRow("maiuscole contano") << QStringLiteral("gb_") << QStringLiteral("Gb_") << false;
        QTest::newRow("atleta") << QStringLiteral("Atleta") << QStringLiteral("A_") << false;
    }

    void ruoli()
    {
        QFETCH(QString, ruoli);
        QFETCH(QString, token);
        QFETCH(bool, atteso);
        DatiGlobali::ruoliUtente = ruoli;
        QCOMPARE(DatiGlobali::haRuolo(token), atteso);
    }

    // "Atleta" counts as no role at all, while "xGm_" counts even with a character in front of the
    // token.
    void haQualcheRuolo()
    {
        DatiGlobali::ruoliUtente = QStringLiteral("Atleta");
        QVERIFY(!DatiGlobali::haQualcheRuolo());
        DatiGlobali::ruoliUtente = QStringLiteral("xGm_");
        QVERIFY(DatiGlobali::haQualcheRuolo());
    }

    // triggerAggiornamento is static and shared by every test, so its values are checked against
    // the starting count and not against zero. After one listener is removed by its handle and the
    // other loses its context object, incrementa still raises the value, but neither callback
    // runs.
    void ascoltatoriDelContatore()
    {
        ContatoreOsservabile &t = DatiGlobali::triggerAggiornamento;
        const int iniziale = t.value();
        int chiamateA = 0, chiamateB = 0;
        auto contestoB = std::make_unique<QObject>();
        // The handle for A is kept so A can be removed explicitly. B's handle is discarded,
        // because destroying contestoB is what must silence B.
        const auto a = t.aggiungiAscoltatore(this, [&] { ++chiamateA; });
        t.aggiungiAscoltatore(contestoB.get(), [&] { ++chiamateB; });

        t.incrementa();
        QCOMPARE(t.value(), iniziale + 1);
        QCOMPARE(chiamateA, 1);
        QCOMPARE(chiamateB, 1);

        contestoB.reset();               // a listener whose screen is gone
        ContatoreOsservabile::rimuoviAscoltatore(a);
        t.incrementa();
        QCOMPARE(t.value(), iniziale + 2);
        QCOMPARE(chiamateA, 1);
        QCOMPARE(chiamateB, 1);
    }

    // Writes one value of each kind, plus a key and a value holding a slash, equals sign,
    // semicolon, quotes and a newline, then reopens the file. Every read therefore checks that the
    // ini form holds these characters after a round trip.
    void preferenzePerTipo()
    {
        QVERIFY(Preferenze::impostaTesto(QStringLiteral("tema_selezionato"), QStringLiteral("scuro")));
        QVERIFY(Preferenze::impostaBooleano(QStringLiteral("termini_accettati"), true));
        QVERIFY(Preferenze::impostaIntero(QStringLiteral("contatore"), -42));
        QVERIFY(Preferenze::impostaTesto(QStringLiteral("con/barra e = ; \"virgolette\""), QStringLiteral("a;b=c\nd")));

        Preferenze::usaFile(filePreferenze);
        QCOMPARE(Preferenze::testo(QStringLiteral("tema_selezionato")), std::optional<QString>(QStringLiteral("scuro")));
        QCOMPARE(Preferenze::booleano(QStringLiteral("termini_accettati")), std::optional<bool>(true));
        QCOMPARE(Preferenze::intero(QStringLiteral("contatore")), std::optional<int>(-42));
        QCOMPARE(Preferenze::testo(QStringLiteral("con/barra e = ; \"virgolette\"")),
                 std::optional<QString>(QStringLiteral("a;b=c\nd")));

        // Absent keys and values of another kind read as nothing.
        QCOMPARE(Preferenze::testo(QStringLiteral("assente")), std::nullopt);
        // A stored text read back as a boolean or an integer gives nothing, not a converted value.
        QCOMPARE(Preferenze::booleano(QStringLiteral("tema_selezionato")), std::nullopt);
        QCOMPARE(Preferenze::intero(QStringLiteral("tema_selezionato")), std::nullopt);

        // The removal is checked in the open store and again after reopening the file, so the key
        // must also be gone from disk.
        QVERIFY(Preferenze::rimuovi(QStringLiteral("termini_accettati")));
        QVERIFY(!Preferenze::contiene(QStringLiteral("termini_accettati")));
        Preferenze::usaFile(filePreferenze);
        QCOMPARE(Preferenze::booleano(QStringLiteral("termini_accettati")), std::nullopt);
    }
};

// Builds a main with a QCoreApplication and no GUI that runs every private slot. The moc include
// that follows is required because this Q_OBJECT class is defined in the .cpp file itself.
QTEST_GUILESS_MAIN(TestDatiGlobali)
#include "tst_dati_globali.moc"
