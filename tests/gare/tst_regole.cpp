// The reading and writing rules of followed competitions, dates, icons, place cut.
#include "competizioni.h"
#include "gestore_rete.h"

#include <QTest>

using namespace Competizioni;

namespace {
// Frozen instant that init installs as `adesso`, so any result that falls back to the current time
// compares against this fixed value instead of the wall clock.
const QDateTime momento(QDate(2026, 5, 20), QTime(10, 30));
// Parses literal JSON text so each case can be written inline as a raw string.
Json j(const char *testo) { return Json::parse(testo); }
// Serialises a JSON value to a QString so QCOMPARE prints both sides readably on a mismatch.
QString t(const Json &v) { return QString::fromStdString(v.dump()); }
} // namespace

// Table-driven checks of the competition rules: date extraction, reading and writing followed
// records, sheet choices, icons, place names, month names, purging of manual entries and URI
// encoding.
class TestRegole : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function, so each one starts with the clock fixed at `momento`, even
    // when an earlier test changed it.
    void init() { adesso = [] { return momento; }; }
    // Puts the real clock back once every test function has run.
    void cleanupTestCase() { adesso = [] { return QDateTime::currentDateTime(); }; }

    // Each row gives a date text and the expected result for the Dettaglio and Elenco variants.
    // Text that cannot be read falls back to `momento`, the frozen current time.
    void estraiData_data()
    {
        QTest::addColumn<QString>("testo");
        QTest::addColumn<QDateTime>("dettaglio");
        QTest::addColumn<QDateTime>("elenco");
        const QDateTime d12 = QDate(2026, 3, 12).startOfDay();
        const QDateTime d14 = QDate(2026, 3, 14).startOfDay();
        // With "Dal", both variants take the first day of the range, 12 March.
        QTest::newRow("intervallo con Dal") << "Dal 12/03/2026 al 14/03/2026" << d12 << d12;
        // Without "Dal", Dettaglio is expected to take the last date, 14 March, while Elenco falls
        // back to the current time.
        QTest::newRow("intervallo senza Dal") << "12/03/2026 al 14/03/2026" << d14 << momento;
        QTest::newRow("giorno singolo") << "12/03/2026" << d12 << d12;
        QTest::newRow("non leggibile") << "x" << momento << momento;
        QTest::newRow("vuoto") << "" << momento << momento;
        QTest::newRow("non numerico") << "12/mar/2026" << momento << momento;
        // Well-formed digits that name no real day are expected to behave like unreadable text.
        // The rows below extend this to month 13, day 0 and an impossible first day inside a "Dal"
        // range.
        QTest::newRow("fault: 31 febbraio impossibile") << "31/02/2026" << momento << momento;
        QTest::newRow("fault: mese 13 e giorno 0 impossibili") << "00/13/2026" << momento << momento;
        QTest::newRow("fault: Dal con data impossibile") << "Dal 30/02/2026 al 02/03/2026" << momento << momento;
    }
    // Runs both variants on the same text, so one row covers both readings of the date.
    void estraiData()
    {
        QFETCH(QString, testo);
        QFETCH(QDateTime, dettaglio);
        QFETCH(QDateTime, elenco);
        QCOMPARE(Competizioni::estraiData(testo, Variante::Dettaglio), dettaglio);
        QCOMPARE(Competizioni::estraiData(testo, Variante::Elenco), elenco);
    }

    // Each case pairs a competition record with what the readers must return. Absent or null
    // "turni" counts as 1, and a null entry reads as "". A non-string entry such as 5 reads as its
    // text "5". A "d:" prefix marks the turn as unsubscribed. The only case expecting a manual
    // subscription is the one whose entry carries a "Note:" part.
    void regoleDiLettura()
    {
        // `voci` holds the expected entries of turns 0 and 1. `iscritto1` and `disiscritto0` are
        // the expected subscribed state of turn 1 and unsubscribed state of turn 0. `stato0` is
        // the mark read from stato_disiscrizione for turn 0.
        struct Caso { const char *gara; int turni; QStringList voci; bool iscritto1; bool disiscritto0; QString stato0; bool manuale; };
        const Caso casi[] = {
            {"{}", 1, {"", ""}, false, false, attesa, false},
            {R"({"turni":null,"partecipi":null,"stato_disiscrizione":null})", 1, {"", ""}, false, false, attesa, false},
            {R"({"turni":3,"partecipi":["d:Arco Nudo Master, Note: x, Stato:🟢"]})", 3, {"d:Arco Nudo Master, Note: x, Stato:🟢", ""}, false, true, attesa, true},
            {R"({"turni":2,"partecipi":["d:A, Stato:⏳","Arco Olimpico Seniores, Stato:🟠"],"stato_disiscrizione":["🟢",""]})",
             2, {"d:A, Stato:⏳", "Arco Olimpico Seniores, Stato:🟠"}, true, true, confermato, false},
            {R"({"turni":2,"partecipi":[null, 5]})", 2, {"", "5"}, true, false, attesa, false},
        };
        for (const Caso &c : casi) {
            const Json g = j(c.gara);
            QCOMPARE(numeroTurni(g), c.turni);
            QCOMPARE(voceTurno(g, 0), c.voci[0]);
            QCOMPARE(voceTurno(g, 1), c.voci[1]);
            // Index 7 lies past every list in the cases, so it must give an empty QString rather
            // than fail.
            QCOMPARE(voceTurno(g, 7), QString());
            QCOMPARE(iscrittoTurno(g, 1), c.iscritto1);
            QCOMPARE(disiscrittoTurno(g, 0), c.disiscritto0);
            QCOMPARE(statoDisiscrizione(g, 0), c.stato0);
            QCOMPARE(iscrizioneManuale(g), c.manuale);
        }
        // The state is the text after "Stato:". An entry without that part gives an empty QString.
        QCOMPARE(statoVoce("Arco Olimpico Seniores, Note: a, Stato:🟢"), confermato);
        QCOMPARE(statoVoce("Arco Olimpico Seniores"), QString());
        // The null element is skipped. The two "B" records show that the first match, index 2, is
        // returned. A non-array value gives -1.
        const Json lista = j(R"([{"codice":"A"},null,{"codice":"B"},{"codice":"B","x":1}])");
        QCOMPARE(trovaIndice(lista, "B"), 2);
        QCOMPARE(trovaIndice(lista, "C"), -1);
        QCOMPARE(trovaIndice(Json(), "A"), -1);
    }

    // A new followed record keeps the search result's keys in their original order. It then writes
    // partecipi and stato_disiscrizione sized to `turni`, with the entry only at the chosen turn.
    void nuovoRecordOrdineChiaviERiempimento()
    {
        const Json ricerca = j(R"~({"data":"12/03/2026","luogo":"Roma (RM)","tipo":"18","codice":"X1","societa":null,"turni":1,"partecipi":[""]})~");
        // In a one-turn competition, the search's placeholder [""] is replaced by the entry, and
        // one empty mark is added.
        const Json r = nuovaGaraSeguita(ricerca, 0, "Arco Nudo Seniores, Note: , Stato:⏳");
        QCOMPARE(QString::fromStdString(r.dump()),
                 QString::fromUtf8(R"~({"data":"12/03/2026","luogo":"Roma (RM)","tipo":"18","codice":"X1","societa":null,"turni":1,)~"
                                R"~("partecipi":["Arco Nudo Seniores, Note: , Stato:⏳"],"stato_disiscrizione":[""]})~"));
        // Turn 2 of an unfollowed three-turn competition: unknown keys and their order kept.
        const Json tre = nuovaGaraSeguita(j(R"({"codice":"T","turni":3,"extra":true})"), 1, "V");
        QCOMPARE(QString::fromStdString(tre.dump()),
                 QString::fromUtf8(R"({"codice":"T","turni":3,"extra":true,"partecipi":["","V",""],"stato_disiscrizione":["","",""]})"));
        // A record without "turni" gets "turni":1, appended after its existing keys, before the
        // two lists.
        const Json senzaTurni = nuovaGaraSeguita(j(R"({"codice":"S"})"), 0, "V");
        QCOMPARE(QString::fromStdString(senzaTurni.dump()),
                 QString::fromUtf8(R"({"codice":"S","turni":1,"partecipi":["V"],"stato_disiscrizione":[""]})"));
    }

    void registrazioneEDisiscrizione()
    {
        // Rule 2: a short list padded to `turni`, the unsubscription mark emptied in a copy.
        Json g = j(R"({"codice":"A","turni":3,"partecipi":["d:X, Stato:🟢"],"stato_disiscrizione":["🟢"],"altro":"resta"})");
        // Turn 2 on a one-entry list pads partecipi with "" up to index 2. A stato_disiscrizione
        // shorter than turni is left as it was.
        registraTurno(g, 2, "Nuova");
        QCOMPARE(QString::fromStdString(g.dump()),
                 QString::fromUtf8(R"({"codice":"A","turni":3,"partecipi":["d:X, Stato:🟢","","Nuova"],"stato_disiscrizione":["🟢"],"altro":"resta"})"));
        // Registering turn 0 again empties that turn's unsubscription mark, turning "🟢" into "".
        registraTurno(g, 0, "Prima");
        QCOMPARE(t(g["stato_disiscrizione"]), t(j(R"([""])")));
        // Rule 3: two turns without stato_disiscrizione.
        Json d = j(R"({"codice":"B","turni":2,"partecipi":["","Arco Olimpico Seniores, Stato:🟢"]})");
        // Unsubscribing prefixes the entry with "d:" and creates stato_disiscrizione with `turni`
        // slots. It sets "⏳" only at the unsubscribed turn.
        disiscriviTurno(d, 1, voceTurno(d, 1));
        QCOMPARE(t(d["partecipi"]), t(j(R"(["","d:Arco Olimpico Seniores, Stato:🟢"])")));
        QCOMPARE(t(d["stato_disiscrizione"]), t(j(R"(["","⏳"])")));
        // Without `turni`: padded up to t + 1.
        Json s = j(R"({"partecipi":["V"]})");
        disiscriviTurno(s, 0, "V");
        QCOMPARE(t(s["stato_disiscrizione"]), t(j(R"(["⏳"])")));
    }

    // Covers how a sheet entry is composed and which choices each competition type offers.
    void vociEScelteDelFoglio()
    {
        // With std::nullopt as the note, the "Note:" part is dropped. A non-Standard target face,
        // here "Tripla", goes between bow and division.
        QCOMPARE(componiVoce("Arco Olimpico", "Tripla", "Seniores", std::nullopt), QStringLiteral("Arco Olimpico Tripla Seniores, Stato:⏳"));
        // An empty QString note still writes "Note: ". The "Standard" target face is left out of
        // the entry.
        QCOMPARE(componiVoce("Arco Nudo", "Standard", "Master", QString()), QStringLiteral("Arco Nudo Master, Note: , Stato:⏳"));
        QCOMPARE(archiPer("3D").first(), QStringLiteral("Arco Compound"));
        // With the second argument true, a 3D competition offers only "Under 20".
        QCOMPARE(divisioniPer("3D", true), QStringList{"Under 20"});
        QCOMPARE(divisioniPer("25+18", false).last(), QStringLiteral("Master"));
        // The target faces depend on type, division and bow together. Here Olimpico Seniores at
        // 25+18 gets two choices, while Compound or a youth division gets only Standard.
        QCOMPARE(calcolaVisualeDinamica("25+18", "Seniores", "Arco Olimpico"), (QStringList{"Singola", "Tripla"}));
        QCOMPARE(calcolaVisualeDinamica("25+18", "Seniores", "Arco Compound"), QStringList{"Standard"});
        QCOMPARE(calcolaVisualeDinamica("18", "Giovanissimo", "Arco Nudo"), QStringList{"Standard"});
        // A code starting with g or G marks a youth competition. An empty code and a D code do
        // not.
        QVERIFY(garaGiovanile("g123") && garaGiovanile("G55") && !garaGiovanile("") && !garaGiovanile("D1"));
    }

    void iconeLuoghiMesi()
    {
        // Types are matched by their wording. Field and 3D forms give "forest", indoor forms give
        // "house" and outdoor target rounds give "wb_sunny". Anything else, including the empty
        // type, gives "emoji_events".
        const QList<std::pair<QString, QString>> icone = {
            {"3D", "forest"}, {"24+24", "forest"}, {"Campagna", "forest"}, {"HF 12+12", "forest"},
            {"18", "house"}, {"Indoor 25", "house"}, {"Al chiuso", "house"},
            {"1440 Round (FITA)", "wb_sunny"}, {"70mt Round", "wb_sunny"}, {"Targa", "wb_sunny"},
            {"Sociale", "emoji_events"}, {"", "emoji_events"}};
        for (const auto &[tipo, nome] : icone)
            QCOMPARE(getIconaGara(tipo), nome);
        // Only the part before " - " is kept, so later parentheses are dropped with the rest. Text
        // without a separator comes back whole.
        QCOMPARE(luogoBreve("Roma (RM) - Campo 2 (nord)"), QStringLiteral("Roma (RM)"));
        QCOMPARE(luogoBreve("Roma"), QStringLiteral("Roma"));
        QCOMPARE(nomeMese(1), QStringLiteral("Gennaio"));
        QCOMPARE(nomeMese(12), QStringLiteral("Dicembre"));
        // A month outside 1..12 gives an empty QString.
        QCOMPARE(nomeMese(13), QString());
    }

    // Only B is expected to go: it is manual (it has a Note part) and its date has passed. C has
    // no note, D's date cannot be read, and E has no entries, so all three stay even when old.
    void purgaManualiOltre48Ore()
    {
        Json lista = j(R"([
            {"codice":"B","data":"17/05/2026","partecipi":["Arco Nudo Master, Note: x, Stato:⏳"]},
            {"codice":"C","data":"17/05/2026","partecipi":["Arco Nudo Master, Stato:⏳"]},
            {"codice":"D","data":"x","partecipi":["d:Note"]},
            {"codice":"E","data":"01/01/2020"}])");
        const QDateTime primoGiorno = QDate(2026, 5, 17).startOfDay();
        // limite(ore) is ore hours after 17/05 00:00, shifted back 48 hours (172800 s). For
        // example, 47 gives 16/05 23:00, before the first day, and 49 gives 17/05 01:00, after it.
        const auto limite = [&](int ore) { return primoGiorno.addSecs(ore * 3600).addSecs(-172800); };
        QCOMPARE(rimuoviManualiPassate(lista, limite(47)), 0);
        QCOMPARE(rimuoviManualiPassate(lista, limite(49)), 1);
        QCOMPARE(trovaIndice(lista, "B"), -1);
        QCOMPARE(int(lista.size()), 3);
        // A second run with the same limit removes nothing, since B is already gone.
        QCOMPARE(rimuoviManualiPassate(lista, limite(49)), 0);
    }

    // Expected to follow encodeURIComponent: space becomes %20 and the reserved characters + / ? &
    // = # are escaped. The marks - _ . ! ~ * ' ( ) stay as they are. Non-ASCII text is encoded as
    // its UTF-8 bytes, so ì becomes %C3%AC.
    void componenteUri()
    {
        QCOMPARE(codificaComponenteUri("Roma (RM)"), QStringLiteral("Roma%20(RM)"));
        QCOMPARE(codificaComponenteUri("a+b/c?d&e=f#"), QStringLiteral("a%2Bb%2Fc%3Fd%26e%3Df%23"));
        QCOMPARE(codificaComponenteUri("-_.!~*'()"), QStringLiteral("-_.!~*'()"));
        QCOMPARE(codificaComponenteUri("Forlì"), QStringLiteral("Forl%C3%AC"));
        QCOMPARE(codificaComponenteUri("D0101"), QStringLiteral("D0101"));
    }
};

// No widgets are involved, so a GUI-less application object is enough.
QTEST_GUILESS_MAIN(TestRegole)
#include "tst_regole.moc"
