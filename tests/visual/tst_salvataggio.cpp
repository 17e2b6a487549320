// Saving the visual sheet through the real command server on loopback: the
// 300 ms debounce, the saves at once, no save in read-only mode, the pending save
// kept when the page or the window closes, and saving by position after a reload.
#include "cambiamenti.h"
#include "dati_globali.h"
#include "fixture_visuale.h"

#include "toolkit/ciclo_vita.h"
#include "toolkit/console.h"

#include <QPushButton>

using namespace prova;

class TestSalvataggio : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void unSetVetPerRaffica();
    void iniziaScoreSalvaSubito();
    void compoundRestaAOgniSalvataggio();
    void solaLetturaNonSalvaMai();
    void salvataggioInSospesoNonPersoAllaChiusuraPagina();
    void salvataggioInSospesoNonPersoAllaChiusuraFinestra();
    void salvataggioPerPosizioneDopoRicaricaDeiDati_data();
    void salvataggioPerPosizioneDopoRicaricaDeiDati();
    // Last: the application's "detached" notification is sent once per process.
    void salvataggioInSospesoNonPersoAllUscita();

private:
    FixtureVisuale f;
};

void TestSalvataggio::initTestCase()
{
    QString errore;
    QVERIFY2(f.avviaServer(&errore), qPrintable(errore));
}

void TestSalvataggio::cleanup()
{
    f.chiudi();
}

// Six quick changes within 300 ms: one set_vet, carrying the last state.
void TestSalvataggio::unSetVetPerRaffica()
{
    QString errore;
    QVERIFY2(f.prepara(recordCon({linkIniziato(6, 1)}), &errore), qPrintable(errore));
    auto *p = f.apri();
    p->apriVolee(0);
    QTRY_VERIFY(p->areaBersaglio()->isVisible());
    auto *area = p->areaBersaglio();
    const QPoint c = area->rect().center();
    for (int n = 1; n <= 6; ++n) {
        CLICCA(p, QStringLiteral("chip%1").arg(n));
        trascina(area, c + QPoint(0, 100), c + QPoint(4 * n, 80 + 2 * n));
        QTRY_VERIFY(p->findChild<QAbstractButton *>(QStringLiteral("chip%1").arg(n)));
    }
    QCOMPARE(p->elencoVolee()[0][0].size(), 6);
    QVERIFY(p->salvataggioInAttesa());
    QCOMPARE(f.setVetRicevuti(), 0);
    QTRY_COMPARE(f.setVetRicevuti(), 1);
    const QString atteso = json::qstr(DatiGlobali::arciere["vet"][1][0]["score"][0]);
    QTRY_COMPARE(f.linkSulServer(0, 0), atteso);
    QCOMPARE(LinkScore::leggiVisuale(atteso).volee, p->elencoVolee());
    QCOMPARE(LinkScore::totale(atteso), std::optional<int>(p->grandSum()));
    f.giroCompleto();
    QCOMPARE(f.setVetRicevuti(), 1);
}

// A new sheet started with the defaults stores frecce 3, bersagli 1, d = [[[]]], tot 0.
void TestSalvataggio::iniziaScoreSalvaSubito()
{
    QString errore;
    QVERIFY2(f.prepara(recordCon({linkNuovo()}), &errore), qPrintable(errore));
    int contatore = 0;
    DatiGlobali::triggerAggiornamento.aggiungiAscoltatore(f.finestra.get(), [&] { ++contatore; });
    auto *p = f.apri();
    CLICCA(p, "iniziaScore");
    QCOMPARE(int(p->vista()), int(NativeVisualScorePage::ViewState::score));
    QVERIFY(!p->salvataggioInAttesa());
    QTRY_COMPARE(f.setVetRicevuti(), 1);
    const QString link = f.linkSulServer(0, 0);
    QVERIFY(link.startsWith(linkNuovo() + "#"));
    const auto parametri = LinkScore::analizza(link)->parametri();
    QCOMPARE(parametri.testo("frecce"), "3");
    QCOMPARE(parametri.testo("bersagli"), "1");
    QCOMPARE(QString::fromUtf8(*LinkScore::base64Rigoroso(parametri.testo("d"))), "[[[]]]");
    QCOMPARE(parametri.testo("tot"), "0");
    QTRY_COMPARE(contatore, 1);
    // The device holds it too.
    QVERIFY(Preferenze::testo("arciere_json").value_or(QString()).contains("frecce=3"));
}

void TestSalvataggio::compoundRestaAOgniSalvataggio()
{
    QString errore;
    QVERIFY2(f.prepara(recordCon({linkIniziato(3, 1, {}, true)}), &errore), qPrintable(errore));
    auto *p = f.apri();
    CLICCA(p, "aggiungiVolee");
    QTRY_COMPARE(f.setVetRicevuti(), 1);
    QTRY_VERIFY(f.linkSulServer(0, 0).endsWith("&comp=1"));
    CLICCA(p, "aggiungiVolee");
    QTRY_COMPARE(f.setVetRicevuti(), 2);
    QTRY_COMPARE(LinkScore::leggiVisuale(f.linkSulServer(0, 0)).volee.size(), 3);
    QVERIFY(f.linkSulServer(0, 0).endsWith("&comp=1"));
}

// Read-only: "Inizia Score →" shows the empty scorecard, chips and the bin change the
// sheet in memory, closing the page stores nothing.
void TestSalvataggio::solaLetturaNonSalvaMai()
{
    QString errore;
    QVERIFY2(f.prepara(recordCon({linkNuovo()}), &errore), qPrintable(errore));
    const Json prima = DatiGlobali::arciere;
    auto *p = f.apri(0, true);
    CLICCA(p, "iniziaScore");
    QTRY_VERIFY(p->findChild<QWidget *>("rosataTotale"));
    QVERIFY(!p->findChild<QWidget *>("aggiungiVolee"));
    p->apriVolee(0);
    QTRY_VERIFY(p->findChild<QWidget *>("chip2"));
    CLICCA(p, "chip2");
    QTRY_COMPARE(p->frecciaSelezionata(), 2);
    CLICCA(p, "bersaglioSuccessivo");
    QTRY_COMPARE(p->elencoVolee().size(), 2);
    QVERIFY(!p->salvataggioInAttesa());
    f.navigatore->pop();
    f.giroCompleto();
    QCOMPARE(f.setVetRicevuti(), 0);
    QVERIFY(DatiGlobali::arciere == prima);
}

// Leaving the page 100 ms after a change still stores that change.
void TestSalvataggio::salvataggioInSospesoNonPersoAllaChiusuraPagina()
{
    QString errore;
    QVERIFY2(f.prepara(recordCon({linkIniziato(3, 1)}), &errore), qPrintable(errore));
    auto *p = f.apri();
    p->apriVolee(0);
    QTRY_VERIFY(p->areaBersaglio()->isVisible());
    const QPoint c = p->areaBersaglio()->rect().center();
    trascina(p->areaBersaglio(), c, c + QPoint(0, 60));
    QVERIFY(p->salvataggioInAttesa());
    QTest::keyClick(f.finestra.get(), Qt::Key_Escape);   // placement -> scorecard
    QTRY_COMPARE(int(p->vista()), int(NativeVisualScorePage::ViewState::score));
    QVERIFY(f.navigatore->pop());
    QTRY_COMPARE(f.setVetRicevuti(), 1);
    QTRY_COMPARE(LinkScore::leggiVisuale(f.linkSulServer(0, 0)).volee[0][0].size(), 1);
}

void TestSalvataggio::salvataggioInSospesoNonPersoAllaChiusuraFinestra()
{
    QString errore;
    QVERIFY2(f.prepara(recordCon({linkIniziato(3, 1)}), &errore), qPrintable(errore));
    auto *p = f.apri();
    p->apriVolee(0);
    QTRY_VERIFY(p->findChild<QWidget *>("chip3"));
    CLICCA(p, "chip3");
    const QPoint c = p->areaBersaglio()->rect().center();
    trascina(p->areaBersaglio(), c, c + QPoint(-20, 70));
    QVERIFY(p->salvataggioInAttesa());
    f.finestra->close();
    f.finestra.reset();   // window and page go away
    QTRY_COMPARE(f.setVetRicevuti(), 1);
    const auto volee = LinkScore::leggiVisuale(f.linkSulServer(0, 0)).volee;
    QCOMPARE(volee[0][0].size(), 1);
    QCOMPARE(volee[0][0][0].numero, 3);
}

// The record is reloaded while the page is open (another screen or a push replaced
// it): the sheet is found again by its link, never written into another training,
// and a sheet that is gone is not written at all.
void TestSalvataggio::salvataggioPerPosizioneDopoRicaricaDeiDati_data()
{
    QTest::addColumn<QString>("ricarica");
    QTest::addColumn<int>("allenamentoAtteso");   // −1: nothing written
    QTest::newRow("nuovo allenamento in testa") << "inserisci" << 1;
    QTest::newRow("allenamento eliminato") << "elimina" << -1;
    QTest::newRow("vet assente") << "senzaVet" << -1;
    QTest::newRow("stesso record") << "uguale" << 0;
}

void TestSalvataggio::salvataggioPerPosizioneDopoRicaricaDeiDati()
{
    QFETCH(QString, ricarica);
    QFETCH(int, allenamentoAtteso);
    const QString mio = linkIniziato(3, 1);
    const QString altro = linkIniziato(3, 1, {{{freccia(1, 0.5, 0.5)}}});
    Json record = recordCon({mio});
    QString errore;
    QVERIFY2(f.prepara(record, &errore), qPrintable(errore));
    auto *p = f.apri();
    QTRY_VERIFY(p->findChild<QWidget *>("aggiungiVolee"));

    Json nuovo = record;
    if (ricarica == "inserisci")
        nuovo["vet"][1].insert(nuovo["vet"][1].begin(), allenamento("06-03-2026", {altro}));
    else if (ricarica == "elimina")
        nuovo["vet"][1] = Json::array({allenamento("06-03-2026", {altro})});
    else if (ricarica == "senzaVet")
        nuovo.erase("vet");
    DatiGlobali::arciere = nuovo;

    tk::CatturaConsole console;
    CLICCA(p, "aggiungiVolee");
    QTRY_COMPARE(p->elencoVolee().size(), 2);
    if (allenamentoAtteso < 0) {
        QVERIFY(console.contiene("Score non più presente nei dati"));
        f.giroCompleto();
        QCOMPARE(f.setVetRicevuti(), 0);
        if (ricarica == "elimina")
            QCOMPARE(json::qstr(DatiGlobali::arciere["vet"][1][0]["score"][0]), altro);
        return;
    }
    QTRY_COMPARE(f.setVetRicevuti(), 1);
    QTRY_COMPARE(LinkScore::leggiVisuale(f.linkSulServer(allenamentoAtteso, 0)).volee.size(), 2);
    if (ricarica == "inserisci")
        QCOMPARE(f.linkSulServer(0, 0), altro);
    // A second save finds the sheet by the link it wrote last.
    CLICCA(p, "aggiungiVolee");
    QTRY_COMPARE(f.setVetRicevuti(), 2);
    QTRY_COMPARE(LinkScore::leggiVisuale(f.linkSulServer(allenamentoAtteso, 0)).volee.size(), 3);
}

// Quitting within 300 ms of a change: the sheet is written into the record and the
// record saved on the device at once, even though the server may never answer.
void TestSalvataggio::salvataggioInSospesoNonPersoAllUscita()
{
    QString errore;
    QVERIFY2(f.prepara(recordCon({linkIniziato(3, 1)}), &errore), qPrintable(errore));
    Preferenze::rimuovi("arciere_json");
    auto *p = f.apri();
    p->apriVolee(0);
    QTRY_VERIFY(p->areaBersaglio()->isVisible());
    const QPoint c = p->areaBersaglio()->rect().center();
    trascina(p->areaBersaglio(), c, c + QPoint(0, 60));
    QVERIFY(p->salvataggioInAttesa());
    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    tk::OsservatoreCicloVita::istanza().valutaOra();
    QVERIFY(!p->salvataggioInAttesa());   // at once, not 300 ms later
    const QString scritto = json::qstr(DatiGlobali::arciere["vet"][1][0]["score"][0]);
    QCOMPARE(LinkScore::leggiVisuale(scritto).volee[0][0].size(), 1);
    QVERIFY(Preferenze::testo("arciere_json").value_or(QString()).contains(LinkScore::analizza(scritto)->frammento.value_or("-")));
    QTRY_COMPARE(f.setVetRicevuti(), 1);
}

QTEST_MAIN(TestSalvataggio)
#include "tst_salvataggio.moc"
