// The competition detail and registration by turn against the real club server.
#include "cambiamenti.h"
#include "dati_globali.h"
#include "fixture_gare.h"
#include "elenco_prova.h"

#include "dettaglio_gara_page.h"
#include "gare_page.h"
#include "iscritti_gare_page.h"

#include "toolkit/campo_testo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/foglio_inferiore.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>

using namespace prova;

namespace {
// Reads a turn card as "stato: label | label", taking labels in child order and skipping empty
// ones. For example, a free first turn reads "libero: Iscriviti | Clicca per iscriverti a questo
// turno". When visibile finds no card, the result is empty, and tests poll on that while the page
// builds.
QString testoTurno(QWidget *radice, int numero)
{
    auto *c = visibile<tk::Card>(radice, QStringLiteral("turno%1").arg(numero));
    if (!c)
        return {};
    QStringList t;
    for (auto *l : c->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            t << l->text();
    // The card's stato property leads, so one comparison checks both the state and every label.
    return c->property("stato").toString() + ": " + t.join(" | ");
}
} // namespace

class TestDettaglio : public QObject
{
    Q_OBJECT
private slots:
    // The server and the browser capture start once for the whole class. cleanup runs after every
    // test function and after each data row, closing the session and resetting per-test server
    // replies and preferences.
    void initTestCase() { QString e; QVERIFY2(f.avvia(&e), qPrintable(e)); }
    void cleanup() { f.chiudi(); }

    void primaIscrizioneDaRicercaConNotaSeparatore();
    void disiscrizioneTurno2();
    void faultIscrizioneNonInviataAnnullata_data();
    void faultIscrizioneNonInviataAnnullata();
    void notifiFallitaIscrizioneResta();
    void sceltePredefiniteDelFoglio_data();
    void sceltePredefiniteDelFoglio();
    void turno2DiGaraNonSeguitaATreTurni();
    void garaChiusaDaIeri();
    void bannerDellIscrizioneManuale();
    void daLiteSenzaIscrizioni();
    void faultIndirizziCodificati();
    void organizzatoreDalServer();
    void parserDelleRighe();
    void faultRigaDisiscrittaSpezzataSuDueRighe();
    void elencoEPuliziaDelleGare();
    void intestazioniDeiMesiTraGliAnni();
    void puliziaA47E49Ore();
    void puliziaSenzaCanaleSalvaInLocale();
    void schermate();

private:
    // Opens the session with gare as vet[0], then pushes a detail page for gara. gara need not
    // appear in gare, and that is how a search result not yet followed is shown. On failure it
    // logs the error and returns null, so the caller's QVERIFY fails.
    DettaglioGaraPage *apri(const Json &gare, const Json &gara, bool daLite = false)
    {
        QString e;
        if (!f.apri(gare, &e)) {
            qWarning("%s", qPrintable(e));
            return nullptr;
        }
        auto *p = new DettaglioGaraPage(gara, daLite);
        f.sessione.navigatore->push(p);
        return p;
    }
    // Looks the registration sheet up by object name on each call. It returns null when no such
    // sheet is in the window, which tests use to know the sheet has gone.
    tk::FoglioInferiore *foglio() const
    {
        return f.sessione.finestra->findChild<tk::FoglioInferiore *>(QStringLiteral("foglioIscrizione"));
    }
    FixtureGare f;
};

// The list leaves out a withdrawn one-turn manual record and sorts by first day; the
// page's set-up removes the manual records more than 48 hours past with one set_vet.
void TestDettaglio::elencoEPuliziaDelleGare()
{
    // Each record spans two days starting at giorno(giorni), with turni set to the length of
    // partecipi.
    const auto gara = [](const char *codice, int giorni, const Json &partecipi) {
        Json g = risultatoRicerca(codice, "Dal " + giorno(giorni) + " al " + giorno(giorni + 1), "18");
        g["turni"] = int(partecipi.size());
        g["partecipi"] = partecipi;
        return g;
    };
    // RITIRATA has one turn whose entry starts with d: and carries a Note, so it is the record
    // left out. DUE has the same entry but two turns, so it stays. PASSATA's first day was three
    // days ago.
    const Json gare = Json::array({
        gara("TARDI", 30, Json::array({""})),
        gara("PRESTO", 5, Json::array({"Arco Olimpico Singola Seniores, Stato:⏳"})),
        gara("RITIRATA", 8, Json::array({"d:Arco Olimpico, Note: x, Stato:⏳"})),
        gara("DUE", 12, Json::array({"d:Arco Olimpico, Note: x, Stato:⏳", ""})),
        gara("PASSATA", -3, Json::array({"Arco Olimpico, Note: manuale, Stato:🟢"})),
    });
    QString e;
    QVERIFY2(f.apri(gare, &e), qPrintable(e));
    QStringList codici;
    for (const Json &g : GarePage::gareElencate())
        codici << QString::fromStdString(g["codice"].get<std::string>());
    // Before the list page is opened, PASSATA is still listed, and first, because its first day is
    // the earliest.
    QCOMPARE(codici, (QStringList{"PASSATA", "PRESTO", "DUE", "TARDI"}));

    f.sessione.navigatore->push(new GarePage);
    // Pushing GarePage runs the purge. Exactly one set_vet shows that the expired record went out
    // in a single save.
    QTRY_COMPARE(f.comandi("set_vet").size(), 1);
    codici.clear();
    for (const Json &g : GarePage::gareElencate())
        codici << QString::fromStdString(g["codice"].get<std::string>());
    QCOMPARE(codici, (QStringList{"PRESTO", "DUE", "TARDI"}));
    QVERIFY(!f.comandi("set_vet")[0].contains("PASSATA"));
}

void TestDettaglio::primaIscrizioneDaRicercaConNotaSeparatore()
{
    // A search result with no followed records, so registering must add a new followed record to
    // vet[0].
    const Json gara = risultatoRicerca("X100", giorno(10), "18");
    auto *p = apri(Json::array(), gara);
    QVERIFY(p);
    QTRY_COMPARE(testoTurno(p, 1), QStringLiteral("libero: Iscriviti | Clicca per iscriverti a questo turno"));
    QVERIFY(premiColMouse<tk::Card>(p, "turno1"));
    QTRY_VERIFY(foglio());
    auto *nota = foglio()->findChild<tk::CampoTesto *>("nota");
    QVERIFY(nota);   // always offered for a competition not followed yet
    // With no remembered choices, the sheet starts on these defaults for this type.
    QCOMPARE(foglio()->findChild<QComboBox *>("arco")->currentText(), QStringLiteral("Arco Olimpico"));
    QCOMPARE(foglio()->findChild<QComboBox *>("divisione")->currentText(), QStringLiteral("Seniores"));
    foglio()->findChild<QComboBox *>("visuale")->setCurrentText("Tripla");
    // The note carries ||, the same separator the commands use between their fields.
    nota->impostaTesto("turno 2||mattino");
    QTest::mouseClick(foglio()->findChild<QPushButton *>("confermaIscrizione"), Qt::LeftButton);

    QTRY_COMPARE(f.comandi("notifi").size(), 1);
    // The entry as the page builds it: bow, face and class, then the note and the status.
    const QString voce = QString::fromUtf8("Arco Olimpico Tripla Seniores, Note: turno 2||mattino, Stato:⏳");
    // One set_vet field: the "|" go as JSON escapes and the JSON gives the note back.
    const QStringList setVet = f.comandi("set_vet");
    QCOMPARE(setVet.size(), 1);
    // Only one || appears in the whole command, the one right after set_vet. So the two in the
    // note must have been escaped inside the JSON.
    QCOMPARE(setVet[0].count(QStringLiteral("||")), 1);
    // mid(9) skips "set_vet||", which is 7 letters plus the 2-character separator, leaving only
    // the JSON vet array.
    const Json inviato = Json::parse(setVet[0].mid(9).toStdString());
    Json atteso = Json::parse(R"([[],[],[],""])");
    // The expected record is built by nuovaGaraSeguita for turn index 0, so this checks that the
    // page sent exactly that.
    atteso[0].push_back(Competizioni::nuovaGaraSeguita(gara, 0, voce));
    QCOMPARE(QString::fromStdString(inviato.dump()), QString::fromStdString(atteso.dump()));
    // The record is also spelled out field by field. stato_disiscrizione gains one empty entry per
    // turn, and the note keeps its || inside the JSON string.
    QCOMPARE(QString::fromStdString(inviato[0][0].dump()),
             QString::fromUtf8(R"~({"data":")~") + giorno(10) + QString::fromUtf8(R"~(","luogo":"Roma (RM) - Palazzetto","tipo":"18","codice":"X100","societa":"","turni":1,"partecipi":["Arco Olimpico Tripla Seniores, Note: turno 2||mattino, Stato:⏳"],"stato_disiscrizione":[""]})~"));
    // In the notifi text, by contrast, the note's || shows as a space, so it cannot split the
    // command's fields.
    QCOMPARE(f.comandi("notifi")[0],
             QStringLiteral("notifi||Neri Anna si e' iscritto/a a Roma (RM) - Palazzetto ") + giorno(10)
                 + QString::fromUtf8(", al turno 1, come Arco Olimpico Tripla Seniores, Note: turno 2 mattino, Stato:⏳"));
    // The server keeps it with the connection's own card.
    QCOMPARE(f.sessione.server.notifiche().last().mid(0, 2), (QStringList{"7101", "7101"}));
    // All three choices are stored for the next sheet. chiudi removes them again after the test.
    QCOMPARE(Preferenze::testo("pref_arco_iscrizione_gare"), std::optional<QString>("Arco Olimpico"));
    QCOMPARE(Preferenze::testo("pref_divisione_iscrizione_gare"), std::optional<QString>("Seniores"));
    QCOMPARE(Preferenze::testo("pref_visuale_iscrizione_gare"), std::optional<QString>("Tripla"));
    QTRY_COMPARE(testoTurno(p, 1), QStringLiteral("iscritto: Iscritto | ") + voce);
    // After the save, the session's last-change mark equals the server's stamp for the card.
    QCOMPARE(DatiGlobali::ultimaModifica, f.sessione.server.stamp("7101"));
    QVERIFY(f.messaggiErrore().isEmpty());
}

void TestDettaglio::disiscrizioneTurno2()
{
    // Two turns, with only the second registered, so only that card has a withdraw button.
    Json g = risultatoRicerca("D2", giorno(5), "1440 Round (FITA)");
    g["turni"] = 2;
    g["partecipi"] = Json::array({"", "Arco Olimpico Seniores, Stato:🟢"});
    auto *p = apri(Json::array({g}), g);
    QVERIFY(p);
    QToolButton *disiscriviti = nullptr;
    // The button is searched inside the visible turno2 card, and the loop waits until both exist.
    QTRY_VERIFY((disiscriviti = visibile<QToolButton>(visibile<tk::Card>(p, "turno2"), "disiscriviti")));
    QTest::mouseClick(disiscriviti, Qt::LeftButton);
    QTRY_COMPARE(f.comandi("notifi").size(), 1);
    const Json sulServer = voce(f.sessione.recordSulServer(), "/vet/0/0");
    // Withdrawing keeps the entry and prefixes it with d: instead of removing it. Only the second
    // turn's stato_disiscrizione gets a value, and the first stays empty.
    QCOMPARE(QString::fromStdString(voce(sulServer, "/partecipi").dump()), QString::fromUtf8(R"(["","d:Arco Olimpico Seniores, Stato:🟢"])"));
    QCOMPARE(QString::fromStdString(voce(sulServer, "/stato_disiscrizione").dump()), QString::fromUtf8(R"(["","⏳"])"));
    QCOMPARE(f.comandi("notifi")[0], "notifi||Neri Anna si e' disiscritto/a da Roma (RM) - Palazzetto " + giorno(5) + ", al turno 2");
    QTRY_COMPARE(testoTurno(p, 2), QString::fromUtf8("disiscritto: Turno 2 - Disiscritto | Stato disiscrizione: ⏳\nClicca per iscriverti di nuovo"));
    // A withdrawal goes straight out without opening the registration sheet.
    QVERIFY(!foglio());
}

void TestDettaglio::faultIscrizioneNonInviataAnnullata_data()
{
    // Four ways for the save to fail, each tried for registering and for withdrawing, which makes
    // eight rows.
    QTest::addColumn<QString>("guasto");
    QTest::addColumn<bool>("disiscrivi");
    for (bool d : {false, true}) {
        const char *cosa = d ? "disiscrizione" : "iscrizione";
        QTest::addRow("%s senza canale", cosa) << "canale" << d;
        QTest::addRow("%s set_vet no", cosa) << "no" << d;
        QTest::addRow("%s set_vet vuoto", cosa) << "vuoto" << d;
        QTest::addRow("%s connessione caduta", cosa) << "caduta" << d;
    }
}

void TestDettaglio::faultIscrizioneNonInviataAnnullata()
{
    QFETCH(QString, guasto);
    QFETCH(bool, disiscrivi);
    Json seguita = risultatoRicerca("F1", giorno(5), "25", "Roma (RM)", "04001 - Arcieri");
    seguita["partecipi"] = Json::array({disiscrivi ? "Arco Nudo Master, Stato:🟢" : ""});
    seguita["stato_disiscrizione"] = Json::array({""});
    // A key the page has no use for. The later comparison with prima therefore also checks that
    // such keys survive the undo.
    seguita["chiave_ignota"] = 7;
    // A registration for a followed record, or the first one from the search.
    const Json gare = Json::array({seguita});
    // For withdrawing, vet[0] holds the registered record. For registering, vet[0] is empty and
    // the page starts from the search result.
    auto *p = apri(disiscrivi ? gare : Json::array(), seguita);
    QVERIFY(p);
    const Json prima = DatiGlobali::arciere;
    // A marker in the stored local copy. It lets the later check see that the copy was written
    // again, and with what.
    QVERIFY(Preferenze::impostaTesto("arciere_json", "prima"));
    // canale stops and drops the connection, no and vuoto fix the reply to set_vet, and any other
    // value closes the connection after set_vet arrives.
    if (guasto == "canale")
        QCoro::waitFor(DatiGlobali::connessione->stop()), DatiGlobali::connessione.reset();
    else if (guasto == "no")
        f.sessione.server.rispostaFissa("set_vet", QStringLiteral("no"));
    else if (guasto == "vuoto")
        f.sessione.server.rispostaFissa("set_vet", QString());
    else
        f.sessione.server.chiudiDopoRicezione("set_vet", 2);

    const QString statoPrima = testoTurno(p, 1);
    // Waits until the turn card is built before acting on it.
    QTRY_VERIFY(!testoTurno(p, 1).isEmpty());
    if (disiscrivi) {
        QToolButton *disiscriviti = nullptr;
        QTRY_VERIFY((disiscriviti = visibile<QToolButton>(visibile<tk::Card>(p, "turno1"), "disiscriviti")));
        QTest::mouseClick(disiscriviti, Qt::LeftButton);
    } else {
        QVERIFY(premiColMouse<tk::Card>(p, "turno1"));
        QTRY_VERIFY(foglio());
        QTest::mouseClick(foglio()->findChild<QPushButton *>("confermaIscrizione"), Qt::LeftButton);
    }
    const QString avviso = disiscrivi ? QStringLiteral("Disiscrizione non inviata: riprova quando sei connesso.")
                                      : QStringLiteral("Iscrizione non inviata: riprova quando sei connesso.");
    // Exactly one error bar is shown, worded for the action that failed.
    QTRY_COMPARE(f.messaggiErrore(), QStringList{avviso});
    // The in-memory record is back to exactly what it was before the attempt, including the extra
    // key.
    QCOMPARE(QString::fromStdString(DatiGlobali::arciere.dump()), QString::fromStdString(prima.dump()));
    // The card returns to its state before the attempt, whether that was registered or free.
    QTRY_COMPARE(testoTurno(p, 1), disiscrivi ? QString::fromUtf8("iscritto: Iscritto | Arco Nudo Master, Stato:🟢")
                                              : QStringLiteral("libero: Iscriviti | Clicca per iscriverti a questo turno"));
    // With no channel, the local copy is not checked.
    if (guasto != "canale") {
        // The local copy holds the record as it was, never the undone change.
        const auto locale = json::decodifica(Preferenze::testo("arciere_json").value_or(QString()));
        QVERIFY(locale);
        QCOMPARE(QString::fromStdString((*locale)["vet"].dump()), QString::fromStdString(prima["vet"].dump()));
    }
    // No notifi follows a failed save. Only in the row without a channel is the command list not
    // required to be empty.
    QVERIFY(f.comandi("notifi").isEmpty() || guasto == "canale");
    Q_UNUSED(statoPrima);
}

void TestDettaglio::notifiFallitaIscrizioneResta()
{
    const Json gara = risultatoRicerca("N1", giorno(3), "Sociale");
    auto *p = apri(Json::array(), gara);
    QVERIFY(p);
    // Here only the notifi command fails, and set_vet goes through normally.
    f.sessione.server.chiudiDopoRicezione("notifi", 2);
    // Captures console output from here on, so the logged save error can be found.
    tk::CatturaConsole console;
    QTRY_VERIFY(visibile<tk::Card>(p, "turno1"));
    QVERIFY(premiColMouse<tk::Card>(p, "turno1"));
    QTRY_VERIFY(foglio());
    QTest::mouseClick(foglio()->findChild<QPushButton *>("confermaIscrizione"), Qt::LeftButton);
    QTRY_VERIFY(console.contiene("Errore salvataggio gara: "));
    // The registration stands: the card reads iscritto, the server holds one followed record and
    // no error bar appears, because only the message was lost.
    QTRY_COMPARE(testoTurno(p, 1).section(':', 0, 0), QStringLiteral("iscritto"));
    QCOMPARE(voce(f.sessione.recordSulServer(), "/vet/0").size(), size_t(1));
    QVERIFY(f.messaggiErrore().isEmpty());
}

void TestDettaglio::sceltePredefiniteDelFoglio_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("codice");
    QTest::addColumn<QStringList>("ricordate");   // bow, class, face ("" = none)
    QTest::addColumn<QString>("cambiaArco");
    QTest::addColumn<QStringList>("attese");      // bow, class, face or "-" when hidden
    // The rows show several rules. Codes g123 and G55 lead to Under 20 and Allievo whatever the
    // case of the letter. For G55, a remembered Master gives way to Allievo. Switching to Arco
    // Compound hides the face box. A remembered Tripla is kept for type 18 but not shown for 1440
    // Round (FITA).
    QTest::newRow("3D giovanile") << "3D" << "g123" << QStringList{"", "", ""} << "" << QStringList{"Arco Compound", "Under 20", "-"};
    QTest::newRow("18 m giovanile con Master ricordato") << "18 m" << "G55" << QStringList{"", "Master", ""} << ""
                                                        << QStringList{"Arco Olimpico", "Allievo", "Singola"};
    QTest::newRow("25+18 poi Compound") << "25+18" << "D9" << QStringList{"", "", ""} << "Arco Compound"
                                        << QStringList{"Arco Compound", "Seniores", "-"};
    QTest::newRow("Tripla ricordata al 18") << "18" << "D9" << QStringList{"Arco Nudo", "Master", "Tripla"} << ""
                                           << QStringList{"Arco Nudo", "Master", "Tripla"};
    QTest::newRow("Tripla ricordata altrove") << "1440 Round (FITA)" << "D9" << QStringList{"", "", "Tripla"} << ""
                                             << QStringList{"Arco Olimpico", "Seniores", "-"};
}

void TestDettaglio::sceltePredefiniteDelFoglio()
{
    QFETCH(QString, tipo);
    QFETCH(QString, codice);
    QFETCH(QStringList, ricordate);
    QFETCH(QString, cambiaArco);
    QFETCH(QStringList, attese);
    const char *chiavi[] = {"pref_arco_iscrizione_gare", "pref_divisione_iscrizione_gare", "pref_visuale_iscrizione_gare"};
    // Only non-empty values are stored, and chiudi clears all three keys after each row, so rows
    // do not leak into each other.
    for (int i = 0; i < 3; ++i)
        if (!ricordate[i].isEmpty())
            QVERIFY(Preferenze::impostaTesto(QLatin1String(chiavi[i]), ricordate[i]));
    auto *p = apri(Json::array(), risultatoRicerca(codice, giorno(9), tipo));
    QVERIFY(p);
    QTRY_VERIFY(visibile<tk::Card>(p, "turno1"));
    QVERIFY(premiColMouse<tk::Card>(p, "turno1"));
    QTRY_VERIFY(foglio());
    // The bow is changed before any box is read, so the face box's visibility already reflects the
    // new bow.
    if (!cambiaArco.isEmpty())
        foglio()->findChild<QComboBox *>("arco")->setCurrentText(cambiaArco);
    auto *visuale = foglio()->findChild<QComboBox *>("visuale");
    QCOMPARE(foglio()->findChild<QComboBox *>("arco")->currentText(), attese[0]);
    QCOMPARE(foglio()->findChild<QComboBox *>("divisione")->currentText(), attese[1]);
    QCOMPARE(visuale->isVisible() ? visuale->currentText() : QStringLiteral("-"), attese[2]);
    QTest::mouseClick(foglio()->findChild<QPushButton *>("confermaIscrizione"), Qt::LeftButton);
    QTRY_COMPARE(f.comandi("notifi").size(), 1);
    // The expected entry leaves out the face when it is hidden or Standard. For example, Arco
    // Olimpico with Singola and Allievo gives "Arco Olimpico Singola Allievo", while a hidden face
    // gives "Arco Compound Seniores".
    const QString voce = attese[2] == "-" || attese[2] == "Standard" ? attese[0] + ' ' + attese[1]
                                                                     : attese[0] + ' ' + attese[2] + ' ' + attese[1];
    QVERIFY2(f.comandi("notifi")[0].endsWith(voce + QString::fromUtf8(", Note: , Stato:⏳")), qPrintable(f.comandi("notifi")[0]));
    // The next row must not find this sheet while it slides away.
    QTRY_VERIFY(!foglio());
}

void TestDettaglio::turno2DiGaraNonSeguitaATreTurni()
{
    // Three turns, but partecipi still holds the single empty entry that risultatoRicerca builds.
    Json g = risultatoRicerca("T3", giorno(30), "Sociale");
    g["turni"] = 3;
    auto *p = apri(Json::array(), g);
    QVERIFY(p);
    QTRY_COMPARE(testoTurno(p, 2), QStringLiteral("libero: Turno 2 | Clicca per iscriverti a questo turno"));
    QVERIFY(premiColMouse<tk::Card>(p, "turno2"));
    QTRY_VERIFY(foglio());
    QTest::mouseClick(foglio()->findChild<QPushButton *>("confermaIscrizione"), Qt::LeftButton);
    QTRY_COMPARE(f.comandi("notifi").size(), 1);
    const Json r = voce(f.sessione.recordSulServer(), "/vet/0/0");
    // Registering turn 2 fills partecipi out to all three turns, with the entry at index 1 and the
    // others empty.
    QCOMPARE(QString::fromStdString(voce(r, "/partecipi").dump()), QString::fromUtf8(R"(["","Arco Olimpico Seniores, Note: , Stato:⏳",""])"));
    QVERIFY(f.comandi("notifi")[0].contains(", al turno 2, come "));
}

void TestDettaglio::garaChiusaDaIeri()
{
    // The first day was yesterday. Turn 1 is registered, turn 2 is withdrawn and turn 3 has no
    // entry at all.
    Json g = risultatoRicerca("C1", giorno(-1), "18");
    g["turni"] = 3;
    g["partecipi"] = Json::array({"Arco Nudo Master, Stato:🟢", "d:Arco Nudo Master, Stato:⏳"});
    auto *p = apri(Json::array({g}), g);
    QVERIFY(p);
    QTRY_COMPARE(testoTurno(p, 1), QString::fromUtf8("iscritto: Turno 1 - Iscritto | Arco Nudo Master, Stato:🟢"));
    // A past competition offers no withdraw button, even on a registered turn.
    QVERIFY(!visibile<QToolButton>(visibile<tk::Card>(p, "turno1"), "disiscriviti"));
    QCOMPARE(testoTurno(p, 2), QString::fromUtf8("disiscritto: Turno 2 - Disiscritto | Stato disiscrizione: ⏳\nNon puoi iscriverti a un evento passato"));
    QCOMPARE(testoTurno(p, 3), QStringLiteral("chiusa: Turno 3 - Gara Chiusa | Non puoi iscriverti a un evento passato"));
    // On the first day itself it is still open.
    DatiGlobali::oggi = [] { return oggiProva.addDays(-1); };
    // Bumping triggerAggiornamento makes the page redraw with the moved date. The fixture's date
    // is restored afterwards for the later tests.
    DatiGlobali::triggerAggiornamento.incrementa();
    QTRY_COMPARE(testoTurno(p, 3), QStringLiteral("libero: Turno 3 | Clicca per iscriverti a questo turno"));
    DatiGlobali::oggi = [] { return oggiProva; };
}

void TestDettaglio::bannerDellIscrizioneManuale()
{
    // Three turns but a single entry carrying a Note. The page shows it as a manual registration
    // with its own card and a banner, and hides the per-turn cards.
    Json g = risultatoRicerca("M1", giorno(12), "Sociale");
    g["turni"] = 3;
    g["partecipi"] = Json::array({"Arco Nudo Master, Note: mattino, Stato:⏳"});
    g["stato_disiscrizione"] = Json::array({""});
    auto *p = apri(Json::array({g}), g);
    QVERIFY(p);
    QTRY_VERIFY(visibile<tk::Card>(p, "turnoManuale"));
    QVERIFY(visibile<tk::Card>(p, "bannerGaraAggiornata"));
    QVERIFY(!visibile<tk::Card>(p, "turno1"));
    QToolButton *disiscriviti = nullptr;
    QTRY_VERIFY((disiscriviti = visibile<QToolButton>(visibile<tk::Card>(p, "turnoManuale"), "disiscriviti")));
    QTest::mouseClick(disiscriviti, Qt::LeftButton);
    // After withdrawing, a disiscrizioneManuale box takes the manual card's place.
    QTRY_VERIFY(visibile<tk::Card>(p, "disiscrizioneManuale"));
    QTRY_COMPARE(f.comandi("notifi").size(), 1);
    QVERIFY(!visibile<tk::Card>(p, "turnoManuale"));
    // Once the manual card is gone, the per-turn cards return as free.
    QCOMPARE(testoTurno(p, 1), QStringLiteral("libero: Turno 1 | Clicca per iscriverti a questo turno"));
    QCOMPARE(testoTurno(p, 3), QStringLiteral("libero: Turno 3 | Clicca per iscriverti a questo turno"));
    QStringList box;
    for (auto *l : visibile<tk::Card>(p, "disiscrizioneManuale")->findChildren<QLabel *>())
        box << l->text();
    // The box shows the entry and its withdrawal status on two lines.
    QVERIFY(box.contains(QString::fromUtf8("Arco Nudo Master, Note: mattino, Stato:⏳\nStato disiscrizione: ⏳")));
}

void TestDettaglio::daLiteSenzaIscrizioni()
{
    // With daLite true, the page offers the invitation but no turn cards.
    auto *p = apri(Json::array(), risultatoRicerca("L1", giorno(2), "18"), true);
    QVERIFY(p);
    QTRY_VERIFY(visibile<QPushButton>(p, "leggiInvito"));
    QVERIFY(!visibile<tk::Card>(p, "turno1"));
    QVERIFY(premiColMouse<QPushButton>(p, "leggiInvito"));
    // Pressing leggiInvito hands exactly one address to the captured browser.
    QTRY_COMPARE(f.aperti.size(), 1);
}

void TestDettaglio::faultIndirizziCodificati()
{
    // The code, place and club contain spaces, + and /, so each must come out percent-encoded.
    const Json g = risultatoRicerca("A B+C", giorno(2), "18", "Roma (RM) - Campo 2", "04 / 01 - Club");
    auto *p = apri(Json::array(), g);
    QVERIFY(p);
    QTRY_VERIFY(visibile<QPushButton>(p, "vediMeteo"));
    // Each theme is checked in turn. The capture is cleared first so that the invitation is
    // aperti[0] and the weather page is aperti[1].
    for (bool scuro : {false, true}) {
        tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
        f.aperti.clear();
        QVERIFY(premiColMouse<QPushButton>(p, "leggiInvito"));
        QTRY_COMPARE(f.aperti.size(), 1);
        QVERIFY(premiColMouse<QPushButton>(p, "vediMeteo"));
        QTRY_COMPARE(f.aperti.size(), 2);
        const QUrl invito(f.aperti[0]), meteo(f.aperti[1]);
        QCOMPARE(invito.path(), QStringLiteral("/Fitarco/InvitoGara.php"));
        // The space becomes %20 and the + becomes %2B, so decoding gives back "A B+C" instead of
        // reading + as a space.
        QCOMPARE(invito.query(QUrl::FullyEncoded).section('&', 0, 0), QStringLiteral("codice=A%20B%2BC"));
        QCOMPARE(QUrlQuery(invito).queryItemValue("codice", QUrl::FullyDecoded), QStringLiteral("A B+C"));
        // mode=dark appears only in the dark theme. In the light theme the item is absent, so its
        // value is empty.
        QCOMPARE(QUrlQuery(invito).queryItemValue("mode"), scuro ? QStringLiteral("dark") : QString());
        // The weather place is the part of luogo before " - ": "Roma (RM) - Campo 2" gives "Roma
        // (RM)".
        QCOMPARE(QUrlQuery(meteo).queryItemValue("luogo", QUrl::FullyDecoded), QStringLiteral("Roma (RM)"));
        QCOMPARE(QUrlQuery(meteo).queryItemValue("theme"), scuro ? QStringLiteral("dark") : QString());
    }
    tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
    // The logo name is the club's part before " - ", with spaces dropped and / encoded: "04 / 01 -
    // Club" becomes "04/01" and then 04%2F01.png.
    QCOMPARE(p->urlLogoSocieta(), "https://" + f.sessione.server.indirizzo().toString() + ':'
                                      + QString::number(f.sessione.server.portaHttps()) + "/LogoSocieta/04%2F01.png");
    // Letters and digits stay as they are.
    QCOMPARE(codificaComponenteUri("D0101"), QStringLiteral("D0101"));
}

void TestDettaglio::organizzatoreDalServer()
{
    // O1 is added to the server's calendar. O2 is not there, and O3 carries its club in the search
    // result.
    f.sessione.server.aggiungiGaraCalendario("O1", giorno(4), "Lago (LC)", "18", "A.S.D. Arcieri del Lago");
    auto *senza = apri(Json::array(), risultatoRicerca("O1", giorno(4), "18"));
    QVERIFY(senza);
    // With no club in the result, the name comes from the server's calendar and the logo from the
    // per-competition address.
    QTRY_COMPARE(senza->nomeSocieta(), QStringLiteral("A.S.D. Arcieri del Lago"));
    QVERIFY(senza->urlLogoSocieta().endsWith("/fotoSocietaDaGara.php?CodGara=O1"));
    QTRY_VERIFY(senza->logoCaricato());
    // Each page gets its own session, so the previous one is closed before opening the next.
    f.chiudi();
    auto *ignota = apri(Json::array(), risultatoRicerca("O2", giorno(4), "18"));
    QVERIFY(ignota);
    // A competition the server does not know shows the fallback name.
    QTRY_COMPARE(ignota->nomeSocieta(), QStringLiteral("Non Disponibile..."));
    f.chiudi();
    auto *federale = apri(Json::array(), risultatoRicerca("O3", giorno(4), "18", "X", "04001 - A.S.D. Arcieri del Borgo"));
    QVERIFY(federale);
    // A club in the result is shown as it stands, with no waiting, and the code before " - " names
    // the logo file.
    QCOMPARE(federale->nomeSocieta(), QStringLiteral("04001 - A.S.D. Arcieri del Borgo"));
    QVERIFY(federale->urlLogoSocieta().endsWith("/LogoSocieta/04001.png"));
    QTRY_VERIFY(federale->logoCaricato());
}

void TestDettaglio::parserDelleRighe()
{
    // Two sections separated by <hr>, then a legend. Names are bold and end in a colon, entries
    // follow &nbsp;&nbsp;, and <s> marks withdrawn ones.
    const QString html = QString::fromUtf8(
        "<h3>Roma (RM) 12/03/2026, Iscritti: 2</h3>\n<b>Rossi Mario:</b><br>&nbsp;&nbsp;Arco Nudo Master, Stato:🟢<br>"
        "<s><b>Neri Anna:</b></s><br>&nbsp;&nbsp;<s>Arco Olimpico Seniores, Stato:⏳</s><br><hr>"
        "<h3>Due\nrighe</h3><b>A &amp; B:</b><br>&nbsp;&nbsp;x &lt;y&gt;<br><hr><b>Legenda:</b><br>⏳ Attesa");
    const QList<GaraIscritti> g = IscrittiGarePage::parseHtml(html);
    QCOMPARE(g.size(), 2);
    // The heading loses ", Iscritti:" and keeps the count after a single space.
    QCOMPARE(g[0].nomeGara, QStringLiteral("Roma (RM) 12/03/2026 2"));
    QCOMPARE(g[0].iscritti, (QList<ArciereIscritto>{{"Rossi Mario", QString::fromUtf8("Arco Nudo Master, Stato:🟢"), false},
                                                     {"Neri Anna", QString::fromUtf8("Arco Olimpico Seniores, Stato:⏳"), true}}));
    QCOMPARE(g[1].nomeGara, QString());   // a heading over two lines is not one
    // The unmatched heading's text runs into the following name, and HTML entities are decoded in
    // both name and entry.
    QCOMPARE(g[1].iscritti, (QList<ArciereIscritto>{{"Due\nrigheA & B", "x <y>", false}}));
    // A legend with no section before it yields no competitions.
    QVERIFY(IscrittiGarePage::parseHtml("<b>Legenda:</b><br>x").isEmpty());
    // The server's own reply, built from the archers' records.
    Json a = risultatoRicerca("P1", "12/03/2026", "18", "Roma (RM) - Campo");
    a["turni"] = 2;
    // Turn 1 is withdrawn. Turn 2 has a note containing || and <c>, which the server's HTML must
    // carry through intact.
    a["partecipi"] = Json::array({"d:Arco Nudo Master, Stato:🟢", "Arco Nudo Master, Note: a||b <c>, Stato:🟠"});
    a["stato_disiscrizione"] = Json::array({"", ""});
    QString e;
    QVERIFY2(f.apri(Json::array({a}), &e), qPrintable(e));
    // Asks the server directly for its registration list, without going through a page.
    const QString risposta = QCoro::waitFor(invia(DatiGlobali::connessione, "get_iscritti_gare"));
    const QList<GaraIscritti> s = IscrittiGarePage::parseHtml(risposta);
    QCOMPARE(s.size(), 1);
    QCOMPARE(s[0].nomeGara, QStringLiteral("Roma (RM) 12/03/2026 2"));
    // The withdrawn entry comes back struck out, without its d: prefix and with a different status
    // mark. The note keeps || and <c> as plain text.
    QCOMPARE(s[0].iscritti, (QList<ArciereIscritto>{{"Neri Anna", QString::fromUtf8("Arco Nudo Master, Stato:⏳"), true},
                                                     {"Neri Anna", QString::fromUtf8("Arco Nudo Master, Note: a||b <c>, Stato:🟠"), false}}));
}

void TestDettaglio::intestazioniDeiMesiTraGliAnni()
{
    // Records are given out of order across two years, with two in the same December and one given
    // as a date range.
    const Json gare = Json::array({
        risultatoRicerca("M27", "15/03/2027", "18"), risultatoRicerca("D26", "20/12/2026", "18"),
        risultatoRicerca("G27", "Dal 10/01/2027 al 11/01/2027", "18"), risultatoRicerca("M26", "01/03/2026", "18"),
        risultatoRicerca("D26b", "02/12/2026", "25"),
    });
    QString e;
    QVERIFY2(f.apri(gare, &e), qPrintable(e));
    auto *p = new GarePage;
    f.sessione.navigatore->push(p);
    QTRY_VERIFY(visibile<QWidget>(p, "elencoGare"));
    const QStringList mesi = prova::titoli(prova::elenco(p, "elencoGare"), tk::Scheda::Tipo::Intestazione);
    // One heading per month present, in date order, each with its year. The two December records
    // share one heading, and the range is placed by its first day.
    QCOMPARE(mesi, (QStringList{"Marzo 2026", "Dicembre 2026", "Gennaio 2027", "Marzo 2027"}));
}

// A manual record is purged once its first day is more than 48 hours past: kept
// at 47 h, removed at 49 h with one set_vet, and a further pass sends nothing.
void TestDettaglio::puliziaA47E49Ore()
{
    // The manual record's first day begins two days before the fixture's day. At 23:00 on the
    // previous day it is 47 h old, and at 01:00 on the fixture's day it is 49 h old.
    Json manuale = risultatoRicerca("MAN", "18/05/2026", "18");
    manuale["partecipi"] = Json::array({"Arco Olimpico, Note: manuale, Stato:⏳"});
    const Json gare = Json::array({manuale, risultatoRicerca("ALTRA", giorno(3), "18")});
    Competizioni::adesso = [] { return QDateTime(QDate(2026, 5, 19), QTime(23, 0)); };
    QString e;
    QVERIFY2(f.apri(gare, &e), qPrintable(e));
    f.sessione.navigatore->push(new GarePage);
    QTRY_VERIFY(visibile<QWidget>(f.sessione.finestra.get(), "elencoGare"));
    // At 47 h both records are still listed.
    QCOMPARE(GarePage::gareElencate().size(), size_t(2));

    Competizioni::adesso = [] { return QDateTime(QDate(2026, 5, 20), QTime(1, 0)); };
    // A refresh with the clock now at 49 h runs the purge again.
    DatiGlobali::triggerAggiornamento.incrementa();
    QTRY_COMPARE(f.comandi("set_vet").size(), 1);
    QCOMPARE(GarePage::gareElencate().size(), size_t(1));
    QVERIFY(!f.comandi("set_vet")[0].contains("MAN"));
    // The server's stored record no longer contains the removed code.
    QTRY_VERIFY(!QString::fromStdString(f.sessione.server.record(f.sessione.tessera)).contains("\"MAN\""));
    DatiGlobali::triggerAggiornamento.incrementa();
    QTRY_VERIFY(visibile<QWidget>(f.sessione.finestra.get(), "elencoGare"));
    // Still only one set_vet before the probe, so the second refresh found nothing left to remove.
    QCOMPARE(prova::ricevutiPrimaDellaSonda(f.sessione.server).filter(QStringLiteral("set_vet||")).size(), 1);
    // Restores the fixture's clock for the tests that follow.
    Competizioni::adesso = [] { return QDateTime(oggiProva, QTime(10, 0)); };
}

// Without a channel the purge still removes the record and saves the local copy.
void TestDettaglio::puliziaSenzaCanaleSalvaInLocale()
{
    // giorno(-3) at the fixture clock's 10:00 puts the first day 82 h back, well past 48 h.
    Json manuale = risultatoRicerca("MAN", giorno(-3), "18");
    manuale["partecipi"] = Json::array({"Arco Olimpico, Note: manuale, Stato:⏳"});
    QString e;
    QVERIFY2(f.apri(Json::array({manuale, risultatoRicerca("ALTRA", giorno(3), "18")}), &e), qPrintable(e));
    // The marker is replaced only if the purge writes the local copy.
    QVERIFY(Preferenze::impostaTesto("arciere_json", "prima"));
    // The connection is stopped and dropped before the list opens, so the purge runs with no
    // channel.
    QCoro::waitFor(DatiGlobali::connessione->stop());
    DatiGlobali::connessione.reset();
    f.sessione.navigatore->push(new GarePage);
    QTRY_COMPARE(GarePage::gareElencate().size(), size_t(1));
    QTRY_VERIFY(Preferenze::testo("arciere_json").value_or(QString()) != QLatin1String("prima"));
    const auto locale = json::decodifica(Preferenze::testo("arciere_json").value_or(QString()));
    QVERIFY(locale);
    // Only ALTRA remains in the local copy's vet[0].
    QCOMPARE((*locale)["vet"][0].size(), size_t(1));
    QCOMPARE(QString::fromStdString((*locale)["vet"][0][0]["codice"].get<std::string>()), QStringLiteral("ALTRA"));
    // Nothing reaches the server, since the connection was gone before the purge ran.
    QVERIFY(f.comandi("set_vet").isEmpty());
}

// A withdrawn entry's struck part was laid out at a quarter of its label's
// preferred width and broke over two lines on a wide card.
void TestDettaglio::faultRigaDisiscrittaSpezzataSuDueRighe()
{
    // A single withdrawn entry with a status mark, shown on a 900-pixel-wide window.
    Json a = risultatoRicerca("W1", giorno(6), "18", "Roma (RM) - Campo");
    a["turni"] = 1;
    a["partecipi"] = Json::array({"d:Arco Nudo Tripla Seniores, Stato:🟢"});
    a["stato_disiscrizione"] = Json::array({"🔴"});
    QString e;
    QVERIFY2(f.apri(Json::array({a}), &e, QSize(900, 700)), qPrintable(e));
    auto *p = new IscrittiGarePage;
    f.sessione.navigatore->push(p);
    QLabel *barrato = nullptr;
    // The struck text and its status mark are separate labels, looked up by object name.
    QTRY_VERIFY((barrato = visibile<QLabel>(p, QStringLiteral("dettaglioBarrato"))));
    auto *stato = visibile<QLabel>(p, QStringLiteral("statoDettaglio"));
    QVERIFY(stato);
    // Waits for layout to give the label a real width before measuring.
    QTRY_VERIFY(barrato->width() > 0);
    QCOMPARE(barrato->text(), QStringLiteral("Arco Nudo Tripla Seniores"));
    // On the wide card the struck text stays on one line, so its height is under two line
    // spacings.
    QVERIFY2(barrato->height() < 2 * barrato->fontMetrics().lineSpacing(), qPrintable(QString::number(barrato->height())));
    // the mark follows the struck text, not the card's far edge
    QVERIFY(stato->geometry().left() - barrato->geometry().right() < 8);
    // on a narrow card the struck text still wraps instead of widening the page
    f.sessione.finestra->resize(200, 700);
    // At 200 pixels it wraps to at least two lines, and the page keeps within the window's width.
    QTRY_VERIFY(barrato->height() >= 2 * barrato->fontMetrics().lineSpacing());
    QVERIFY(p->width() <= 200);
}

void TestDettaglio::schermate()
{
    // Screenshots are saved only when SAETTIX_SCHERMATE names a folder. Otherwise the test is
    // skipped.
    const QString cartella = qEnvironmentVariable("SAETTIX_SCHERMATE");
    if (cartella.isEmpty())
        QSKIP("SAETTIX_SCHERMATE non impostata");
    QDir().mkpath(cartella);
    Json g = risultatoRicerca("S1", giorno(6), "18", "Palazzetto (Borgo) - Via 1", "04001 - A.S.D. Arcieri del Borgo");
    g["turni"] = 4;
    g["partecipi"] = Json::array({"Arco Olimpico Tripla Seniores, Stato:🟢", "d:Arco Olimpico Seniores, Stato:🟢"});
    g["stato_disiscrizione"] = Json::array({"", "🟢"});
    Json chiusa = risultatoRicerca("S2", giorno(-2), "1440 Round (FITA)");
    Json manuale = risultatoRicerca("S3", giorno(8), "24+24");
    manuale["turni"] = 2;
    manuale["partecipi"] = Json::array({"Arco Nudo Master, Note: mattino, Stato:⏳"});
    // Every page is shot in both themes, and the light theme is set again at the end.
    for (bool scuro : {false, true}) {
        tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
        const QString tema = scuro ? "scuro" : "chiaro";
        // Three detail pages per theme, each opened on a session that holds all three records.
        for (const auto &[nome, gara] : {std::pair{QString("dettaglio_turni"), g}, {QString("dettaglio_chiusa"), chiusa},
                                         {QString("dettaglio_manuale"), manuale}}) {
            auto *p = apri(Json::array({g, chiusa, manuale}), gara);
            QVERIFY(p);
            // Waits for the club name to stop showing its loading text before grabbing.
            QTRY_VERIFY(!p->nomeSocieta().startsWith("Caricamento"));
            // qWait(0) processes pending events once before the visibility check and the grab.
            QTest::qWait(0);
            QTRY_VERIFY(p->isVisible());
            QVERIFY(f.sessione.finestra->grab().save(cartella + "/" + nome + "_" + tema + ".png"));
            // The session for the past competition is closed at once, and no sheet is opened for
            // it.
            if (nome == "dettaglio_chiusa") {
                f.chiudi();
                continue;
            }
            if (nome == "dettaglio_turni") {
                // Turn 3 has no entry, so pressing it opens the registration sheet for a second
                // screenshot.
                QVERIFY(premiColMouse<tk::Card>(p, "turno3"));
                QTRY_VERIFY(foglio());
                QTRY_VERIFY(foglio()->isVisible());
                QVERIFY(f.sessione.finestra->grab().save(cartella + "/foglio_iscrizione_" + tema + ".png"));
            }
            f.chiudi();
        }
    }
    // Leaves the light theme set for whatever runs next.
    tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
}

QTEST_MAIN(TestDettaglio)
#include "tst_dettaglio.moc"
