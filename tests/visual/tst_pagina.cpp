// The visual score page on the offscreen platform: opening from a link, the
// editing rules, the views, arrow placement with real mouse events, the scorecard.
#include "fixture_visuale.h"
#include "tastiera_prova.h"
#include "visual_score_scorecard.h"

#include "toolkit/dialoghi.h"
#include "toolkit/interruttore.h"
#include <QGridLayout>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

using namespace prova;
using VS = NativeVisualScorePage::ViewState;

Q_DECLARE_METATYPE(QList<VoleeFrecce>)

class TestPagina : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void apertura_data();
    void apertura();
    void regole_data();
    void regole();
    void viste_data();
    void viste();
    void geometriaDelPosizionamento_data();
    void geometriaDelPosizionamento();
    void clicSenzaMovimentoNonPosiziona();
    void trascinamentoFuoriDallAreaContinua();
    void bollaDelPunteggio();
    void chipEStrisciaFrecce();
    void colonneDellaScorecard_data();
    void colonneDellaScorecard();
    void scorecardTotaliEMedie();
    void limiteVentiVolee();
    void interruttoreCompound_data();
    void interruttoreCompound();
    void schedeDellaSelezione();
    void rosate_data();
    void rosate();
    void aiutoDelleViste_data();
    void aiutoDelleViste();
    void cursoriTengonoIlFuoco();
    void fuocoTornaAllApritoreDellaVista_data();
    void fuocoTornaAllApritoreDellaVista();

private:
    NativeVisualScorePage *apriCon(const QString &link, bool solaLettura = false, QSize dim = QSize(480, 860));
    // One fixture for the whole run: the server lives across tests, while each test opens and
    // closes its own session.
    FixtureVisuale f;
};

void TestPagina::initTestCase()
{
    QString errore;
    // The server starts once here; a failure stops the whole test case.
    QVERIFY2(f.avviaServer(&errore), qPrintable(errore));
}

void TestPagina::init() {}

void TestPagina::cleanup()
{
    // Closes the session after every test and data row, so the next apriCon starts from a fresh
    // record and window.
    f.chiudi();
}

NativeVisualScorePage *TestPagina::apriCon(const QString &link, bool solaLettura, QSize dim)
{
    QString errore;
    // Both sides get a record whose only training holds `link`, so the page below opens score 0 of
    // training 0.
    if (!f.prepara(recordCon({link}), &errore, dim)) {
        qWarning() << errore;
        return nullptr;
    }
    auto *p = f.apri(0, solaLettura);
    // Placement and clicks need real geometry, so this waits for the window to be shown; a null
    // return makes the caller's QVERIFY fail.
    if (!QTest::qWaitForWindowExposed(f.finestra.get()))
        return nullptr;
    return p;
}

void TestPagina::apertura_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("vista");
    QTest::addColumn<int>("frecce");
    QTest::addColumn<int>("bersagli");
    QTest::addColumn<bool>("compound");
    QTest::addColumn<int>("volee");
    QTest::addColumn<int>("faccia");   // 0 40, 1 40R, 2 80R, 3 HF

    // A new link opens on the settings with 3 arrows, 1 target and one empty end.
    QTest::newRow("nuovo: impostazioni") << linkNuovo() << int(VS::setup) << 3 << 1 << false << 1 << 0;
    // Two ends are given, each with three targets; only the first target of the first end holds
    // arrow 1.
    QTest::newRow("iniziato: scorecard")
        << linkIniziato(6, 3, {{{freccia(1, 0, 0)}, {}, {}}, {{}, {}, {}}}) << int(VS::score) << 6 << 3 << false << 2
        << 0;
    // The R. type picks the reduced 40 face, and the compound flag written into the sheet comes
    // back unchanged.
    QTest::newRow("compound ridotta") << linkIniziato(3, 3, {}, true, "Indoor, V.40cmR.") << int(VS::score) << 3 << 3
                                      << true << 1 << 1;
    QTest::newRow("80 ridotta") << linkNuovo("Targa, V.80cmR.") << int(VS::setup) << 3 << 1 << false << 1 << 2;
    QTest::newRow("HF") << linkIniziato(4, 1, {}, false, "HF, V.HF") << int(VS::score) << 4 << 1 << false << 1 << 3;
    // The fragment's d value is not base64; the page still opens with the fragment's 3 arrows and
    // 2 targets, and a single empty end.
    QTest::newRow("d non base64: una volée vuota")
        << linkNuovo() + "#frecce=3&bersagli=2&d=%%%&tot=0" << int(VS::score) << 3 << 2 << false << 1 << 0;
}

void TestPagina::apertura()
{
    QFETCH(QString, link);
    QFETCH(int, vista);
    QFETCH(int, frecce);
    QFETCH(int, bersagli);
    QFETCH(bool, compound);
    QFETCH(int, volee);
    QFETCH(int, faccia);
    auto *p = apriCon(link);
    QVERIFY(p);
    QCOMPARE(int(p->vista()), vista);
    QCOMPARE(p->frecceVolee(), frecce);
    QCOMPARE(p->bersagliVolee(), bersagli);
    QCOMPARE(p->arcoCompound(), compound);
    QCOMPARE(p->elencoVolee().size(), volee);
    // Every end holds one entry per target, also when it comes from padding or from the broken
    // fragment.
    for (const VoleeFrecce &v : p->elencoVolee())
        QCOMPARE(v.size(), bersagli);
    const VisualeConfig *facce[] = {&VisualeConfig::config40(), &VisualeConfig::config40R(),
                                    &VisualeConfig::config80R(), &VisualeConfig::configHF()};
    // Compared by address: the page must hand back one of the shared face configurations, not a
    // copy.
    QCOMPARE(&p->config(), facce[faccia]);
    // QTRY because the title bar only shows once the navigator has displayed the page.
    QTRY_VERIFY(p->barraTitolo()->isVisible());
}

// The editing rules, from a sheet opened at end `volee`, target `bersaglio`.
void TestPagina::regole_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("volee");
    QTest::addColumn<int>("bersaglio");
    QTest::addColumn<QString>("azione");
    QTest::addColumn<int>("argomento");
    QTest::addColumn<int>("vista");
    QTest::addColumn<int>("numeroVolee");
    QTest::addColumn<int>("voleeAttesa");
    QTest::addColumn<int>("bersaglioAtteso");
    QTest::addColumn<int>("selezionata");
    QTest::addColumn<QString>("frecceVolee");   // arrow numbers per target of the current end: "13|2|"

    // Arrows on the horizontal axis at 0.1, 0.2 and 0.3 radii; in these rows only their numbers
    // and order matter.
    const Freccia a1 = freccia(1, 0.1, 0), a2 = freccia(2, 0.2, 0), a3 = freccia(3, 0.3, 0);
    // Arrows 1 and 3 are placed, so the selection goes to 2, the lowest arrow on no target.
    QTest::newRow("libere 2: 1 e 3 posate") << linkIniziato(3, 1, {{{a1, a3}}}) << 0 << 0 << "nessuna" << 0
                                            << int(VS::target) << 1 << 0 << 0 << 2 << "13";
    QTest::newRow("tutte posate: la prima del bersaglio")
        << linkIniziato(3, 1, {{{a3, a1, a2}}}) << 0 << 0 << "nessuna" << 0 << int(VS::target) << 1 << 0 << 0 << 3
        << "312";
    QTest::newRow("scegli 2 la toglie dall'altro bersaglio")
        << linkIniziato(3, 3, {{{a2}, {}, {}}}) << 0 << 1 << "scegli" << 2 << int(VS::target) << 1 << 0 << 1 << 2
        << "||";
    QTest::newRow("posa 2: sposta la 2 dell'altro bersaglio")
        << linkIniziato(3, 3, {{{a2, a1}, {}, {}}}) << 0 << 1 << "posa" << 2 << int(VS::target) << 1 << 0 << 1 << 3
        << "1|2|";
    QTest::newRow("terza freccia, un bersaglio: resta e seleziona la prima")
        << linkIniziato(3, 1, {{{a1, a2}}}) << 0 << 0 << "posa" << 3 << int(VS::target) << 1 << 0 << 0 << 1 << "123";
    QTest::newRow("bersaglio pieno passa al successivo")
        << linkIniziato(3, 3, {{{a1, a2}, {}, {}}}) << 0 << 0 << "posa" << 3 << int(VS::target) << 1 << 0 << 1 << 1
        << "123||";
    QTest::newRow("ultimo bersaglio pieno: selezione bersagli")
        << linkIniziato(1, 3, {{{a1}, {}, {}}}) << 0 << 2 << "posa" << 1 << int(VS::targetSelection) << 1 << 0 << 2
        << 1 << "||1";
    QTest::newRow("succ sull'ultimo bersaglio aggiunge una volée")
        << linkIniziato(3, 2, {{{a1}, {a2}}}) << 0 << 1 << "succ" << 0 << int(VS::target) << 2 << 1 << 0 << 1 << "|";
    QTest::newRow("B. succ va al bersaglio dopo")
        << linkIniziato(3, 2, {{{a1}, {a2}}}) << 0 << 0 << "succ" << 0 << int(VS::target) << 1 << 0 << 1 << 3 << "1|2";
    QTest::newRow("prec dal bersaglio 0 va all'ultimo della volée prima")
        << linkIniziato(3, 3, {{{a1}, {}, {a2}}, {{}, {}, {}}}) << 1 << 0 << "prec" << 0 << int(VS::target) << 2 << 0
        << 2 << 3 << "1||2";
    QTest::newRow("prec su 0,0 non si muove")
        << linkIniziato(3, 1, {{{a1}}}) << 0 << 0 << "prec" << 0 << int(VS::target) << 1 << 0 << 0 << 2 << "1";
    QTest::newRow("cestino: toglie la selezionata, la selezione resta")
        << linkIniziato(3, 1, {{{a1, a2, a3}}}) << 0 << 0 << "cestino" << 0 << int(VS::target) << 1 << 0 << 0 << 1
        << "23";
    QTest::newRow("aggiungi volée dalla scorecard")
        << linkIniziato(3, 1, {{{a1}}}) << 0 << 0 << "aggiungi" << 0 << int(VS::target) << 2 << 0 << 0 << 2 << "1";
    // From end 0's selection, Nuova creates end 1 and shows its target selection, with both
    // targets empty.
    QTest::newRow("nuova dalla selezione") << linkIniziato(3, 2, {{{a1}, {}}}) << 0 << 0 << "nuova" << 0
                                           << int(VS::targetSelection) << 2 << 1 << 0 << 2 << "|";
}

void TestPagina::regole()
{
    QFETCH(QString, link);
    QFETCH(int, volee);
    QFETCH(int, bersaglio);
    QFETCH(QString, azione);
    QFETCH(int, argomento);
    QFETCH(int, vista);
    QFETCH(int, numeroVolee);
    QFETCH(int, voleeAttesa);
    QFETCH(int, bersaglioAtteso);
    QFETCH(int, selezionata);
    QFETCH(QString, frecceVolee);

    auto *p = apriCon(link);
    QVERIFY(p);
    // With several targets the target is chosen explicitly; with one, the test relies on apriVolee
    // alone to reach the placement area.
    p->apriVolee(volee);
    if (p->bersagliVolee() > 1)
        p->scegliBersaglio(bersaglio);
    QTRY_VERIFY(p->areaBersaglio()->isVisible());
    if (azione == "scegli") {
        CLICCA(p, QStringLiteral("chip%1").arg(argomento));
    } else if (azione == "posa") {
        CLICCA(p, QStringLiteral("chip%1").arg(argomento));
        // The chip click may rebuild the view, so the area is looked up again before the drag.
        QTRY_VERIFY(p->areaBersaglio()->isVisible());
        const QPoint c = p->areaBersaglio()->rect().center();
        // Starts 90 px below the centre and ends at (10, 80) from it, well past the drag distance.
        trascina(p->areaBersaglio(), c + QPoint(0, 90), c + QPoint(10, 80));
    } else if (azione == "succ") {
        CLICCA(p, "bersaglioSuccessivo");
    } else if (azione == "prec") {
        QPushButton *b = nullptr;
        QTRY_VERIFY((b = qobject_cast<QPushButton *>(visibile(p, "bersaglioPrecedente"))));
        // A disabled button can't be clicked, so the slot is called directly to show it does
        // nothing at end 0, target 0.
        if (b->isEnabled())
            QTest::mouseClick(b, Qt::LeftButton);
        else
            p->bersaglioPrecedente();
    } else if (azione == "cestino") {
        CLICCA(p, "cestino");
    } else if (azione == "aggiungi") {
        // The add control lives on the scorecard; the test then returns to the target view, so the
        // view check reads target.
        p->mostraVista(VS::score);
        QTRY_VERIFY(p->findChild<QWidget *>("aggiungiVolee"));
        CLICCA(p, "aggiungiVolee");
        p->mostraVista(VS::target);
    } else if (azione == "nuova") {
        p->mostraVista(VS::targetSelection);
        QTRY_VERIFY(p->findChild<QWidget *>("voleeSuccessiva"));
        CLICCA(p, "voleeSuccessiva");
    }
    QCOMPARE(int(p->vista()), vista);
    QCOMPARE(p->elencoVolee().size(), numeroVolee);
    QCOMPARE(p->voleeCorrente(), voleeAttesa);
    QCOMPARE(p->bersaglioCorrente(), bersaglioAtteso);
    QCOMPARE(p->frecciaSelezionata(), selezionata);
    QStringList bersagli;
    // Arrow numbers per target of the current end, joined by '|': targets [1, 3], [2] and [] give
    // "13|2|".
    for (const BersaglioFrecce &b : p->elencoVolee()[p->voleeCorrente()]) {
        QString n;
        for (const Freccia &fr : b)
            n += QString::number(fr.numero);
        bersagli << n;
    }
    QCOMPARE(bersagli.join('|'), frecceVolee);
}

// Which view each control shows.
void TestPagina::viste_data()
{
    QTest::addColumn<int>("bersagli");
    QTest::addColumn<QStringList>("passi");   // "clic:<name>", "esc", "vista:<n>"
    QTest::addColumn<int>("vista");

    // With one target a scorecard cell goes straight to placement; with three it goes through
    // target selection.
    QTest::newRow("cella, un bersaglio: posizionamento") << 1 << QStringList{"clic:cella_0_0"} << int(VS::target);
    QTest::newRow("cella, tre bersagli: selezione") << 3 << QStringList{"clic:cella_0_1"} << int(VS::targetSelection);
    QTest::newRow("scheda bersaglio: posizionamento")
        << 3 << QStringList{"clic:cella_0_1", "clic:bersaglio2"} << int(VS::target);
    // The title's back arrow goes one step back: to the scorecard from a one-target placement, to
    // the selection from a three-target one.
    QTest::newRow("indietro del titolo, un bersaglio: scorecard")
        << 1 << QStringList{"clic:cella_0_0", "clic:indietroVista"} << int(VS::score);
    QTest::newRow("indietro del titolo, tre bersagli: selezione")
        << 3 << QStringList{"clic:cella_0_0", "clic:bersaglio0", "clic:indietroVista"} << int(VS::targetSelection);
    // Esc from placement skips the selection and returns straight to the scorecard.
    QTest::newRow("esc dal posizionamento: scorecard")
        << 3 << QStringList{"clic:cella_0_0", "clic:bersaglio0", "esc"} << int(VS::score);
    QTest::newRow("esc dalla selezione: scorecard") << 3 << QStringList{"clic:cella_0_0", "esc"} << int(VS::score);
    QTest::newRow("rosata totale e ritorno") << 1 << QStringList{"clic:rosataTotale", "clic:indietroVista"}
                                             << int(VS::score);
    QTest::newRow("rosata di volée, esc") << 1 << QStringList{"clic:rosataVolee0", "esc"} << int(VS::score);
    QTest::newRow("rosata totale, esc") << 1 << QStringList{"clic:rosataTotale", "esc"} << int(VS::score);
    // Focus is cleared first, so the Esc reaches the window with no focus widget and must still
    // close the rosette.
    QTest::newRow("rosata senza fuoco prima, esc")
        << 1 << QStringList{"senzafuoco", "clic:rosataVolee0", "esc"} << int(VS::score);
    // The second Esc, now on the scorecard, leaves the page; -1 means no view is checked.
    QTest::newRow("due esc: rosata, poi fuori") << 1 << QStringList{"clic:rosataVolee0", "esc", "esc"} << -1;
    QTest::newRow("rosata per freccia") << 1 << QStringList{"clic:rosataFreccia2"} << int(VS::rosette);
}

void TestPagina::viste()
{
    QFETCH(int, bersagli);
    QFETCH(QStringList, passi);
    QFETCH(int, vista);
    auto *p = apriCon(linkIniziato(3, bersagli));
    QVERIFY(p);
    // Guarded, since leaving the page can delete it.
    QPointer<NativeVisualScorePage> pagina(p);
    for (const QString &passo : passi) {
        if (passo == "esc") {
            // As the window system delivers it: to the focus, or the window without one.
            QTest::keyClick(f.finestra->windowHandle(), Qt::Key_Escape);
        } else if (passo == "senzafuoco") {
            if (QWidget *w = f.finestra->focusWidget())
                w->clearFocus();
        } else {
            // The name after "clic:", looked up in the whole window because the back arrow belongs
            // to the title bar, not to the page.
            const QString nome = passo.section(':', 1);
            CLICCA(p->window(), nome);
        }
        // Delivers the events the step queued before the next step runs.
        QCoreApplication::processEvents();
    }
    if (vista < 0) {   // left the page
        // Passes whether the page was deleted or only taken off the navigator.
        QTRY_VERIFY(!pagina || !f.navigatore->contiene(pagina));
        return;
    }
    QTRY_COMPARE(int(p->vista()), vista);
    QVERIFY(f.navigatore->contiene(p));
}

void TestPagina::geometriaDelPosizionamento_data()
{
    QTest::addColumn<QSize>("finestra");
    QTest::addColumn<QPoint>("dito");         // from the area's centre (QRect::center, rounded down)
    QTest::addColumn<QSize>("areaAttesa");    // fixed: what the layout gives the face
    QTest::addColumn<QPointF>("atteso");      // fixed: the arrow in face radii
    QTest::addColumn<QString>("anello");

    // R = 0.455 * 0.96 * 480 = 209.664 px; wide window R = 0.455 * 0.96 * 536 = 234.125 px.
    QTest::newRow("dito al centro: 80 px sopra") << QSize(480, 860) << QPoint(0, 0) << QSize(480, 676)
                                                 << QPointF(-0.005, -0.386) << "7";
    // The 480 x 676 area has its centre at (239, 337); the finger at (299, 457) gives x = 59 /
    // 209.664 = 0.281 and y = (457 − 80 − 338) / 209.664 = 0.186.
    QTest::newRow("a destra e in basso") << QSize(480, 860) << QPoint(60, 120) << QSize(480, 676)
                                         << QPointF(0.281, 0.186) << "7";
    // A 1280 x 536 area has its centre at (639, 267); the finger at (439, 307) gives x = −201 /
    // 234.125 = −0.859 and y = (307 − 80 − 268) / 234.125 = −0.175.
    QTest::newRow("finestra larga") << QSize(1280, 720) << QPoint(-200, 40) << QSize(1280, 536)
                                    << QPointF(-0.859, -0.175) << "2";
    // The offset (1, 81) lands on (240, 418), exactly W/2 and H/2 + 80, so both coordinates are 0.
    QTest::newRow("freccia nel centro esatto") << QSize(480, 860) << QPoint(1, 81) << QSize(480, 676)
                                               << QPointF(0, 0) << "X";
    // x = 42 / 209.664 = 0.2003, snapped to 0.200, on the border between 9 and 8, which scores 9.
    QTest::newRow("sul bordo fra 9 e 8: vale 9") << QSize(480, 860) << QPoint(43, 81) << QSize(480, 676)
                                                 << QPointF(0.2, 0) << "9";
    // y = −63 / 209.664 = −0.3005, snapped to −0.300, on the border between 8 and 7, which scores
    // 8.
    QTest::newRow("sul bordo fra 8 e 7: vale 8") << QSize(480, 860) << QPoint(1, 81 - 63) << QSize(480, 676)
                                                 << QPointF(0, -0.3) << "8";
}

// x = (finger.x − W/2) / R, y = (finger.y − 80 − H/2) / R, snapped to thousandths;
// fixed values beside the formula, so that a wrong constant shows on one side.
void TestPagina::geometriaDelPosizionamento()
{
    QFETCH(QSize, finestra);
    QFETCH(QPoint, dito);
    QFETCH(QSize, areaAttesa);
    QFETCH(QPointF, atteso);
    QFETCH(QString, anello);
    auto *p = apriCon(linkIniziato(3, 1), false, finestra);
    QVERIFY(p);
    p->apriVolee(0);
    QTRY_VERIFY(p->areaBersaglio()->isVisible());
    auto *area = p->areaBersaglio();
    // Waits for the layout to settle before reading the size that the mapping depends on.
    QTRY_VERIFY(area->height() > 200);
    QTRY_COMPARE(area->size(), areaAttesa);
    const QSizeF dim = area->size();
    // The test's own copy of the face radius, 0.455 × 0.96 of the area's shorter side.
    const double R = 0.455 * 0.96 * std::min(dim.width(), dim.height());
    const QPoint punto = area->rect().center() + dito;
    // The drag starts 5 px off the centre, so the checks show the arrow lands where the drag ends,
    // not where it began.
    trascina(area, area->rect().center() + QPoint(5, 5), punto);
    QCOMPARE(p->elencoVolee()[0][0].size(), 1);
    const Freccia fr = p->elencoVolee()[0][0][0];
    QCOMPARE(fr.numero, 1);
    QCOMPARE(fr.x, scattaMillesimi((punto.x() - dim.width() / 2) / R));
    QCOMPARE(fr.y, scattaMillesimi((punto.y() - 80 - dim.height() / 2) / R));
    QCOMPARE(fr.x, atteso.x());
    QCOMPARE(fr.y, atteso.y());
    QCOMPARE(p->getScore(fr.x, fr.y), anello);
    // After release the drag state is cleared and a save is pending for the new arrow.
    QVERIFY(!p->inPosizionamento());
    QVERIFY(!p->puntoTocco());
    QVERIFY(p->salvataggioInAttesa());
}

void TestPagina::clicSenzaMovimentoNonPosiziona()
{
    auto *p = apriCon(linkIniziato(3, 1));
    QVERIFY(p);
    p->apriVolee(0);
    QTRY_VERIFY(p->areaBersaglio()->isVisible());
    auto *area = p->areaBersaglio();
    const QPoint c = area->rect().center();
    QTest::mousePress(area, Qt::LeftButton, {}, c);
    // A 2 px move stays under the drag distance, so placement never starts and the release adds
    // nothing.
    QTest::mouseMove(area, c + QPoint(2, 1));
    QVERIFY(!p->inPosizionamento());
    QTest::mouseRelease(area, Qt::LeftButton, {}, c + QPoint(2, 1));
    QVERIFY(p->elencoVolee()[0][0].isEmpty());
    // No arrow was added, so no save is requested.
    QVERIFY(!p->salvataggioInAttesa());
}

// A drag that leaves the area keeps tracking; the arrow lands where the button is released.
void TestPagina::trascinamentoFuoriDallAreaContinua()
{
    auto *p = apriCon(linkIniziato(3, 1));
    QVERIFY(p);
    p->apriVolee(0);
    QTRY_VERIFY(p->areaBersaglio()->isVisible());
    auto *area = p->areaBersaglio();
    const QPoint c = area->rect().center();
    QTest::mousePress(area, Qt::LeftButton, {}, c);
    // 30 px down passes the drag distance, so placement is already on before the pointer leaves
    // the area.
    QTest::mouseMove(area, c + QPoint(0, 30));
    QVERIFY(p->inPosizionamento());
    const QPoint fuori(area->width() + 40, -30);
    QTest::mouseMove(area, fuori);
    // The touch point keeps following the pointer outside the area, without clamping.
    QCOMPARE(p->puntoTocco(), std::optional<QPointF>(QPointF(fuori)));
    QTest::mouseRelease(area, Qt::LeftButton, {}, fuori);
    QCOMPARE(p->elencoVolee()[0][0].size(), 1);
    // The same mapping the page uses, taken from the area's static helper.
    const QPointF atteso = VisualScoreTargetArea::inRaggiFaccia(fuori, area->size());
    QCOMPARE(p->elencoVolee()[0][0][0].x, scattaMillesimi(atteso.x()));
    // Fixed: a 480 x 676 area, R = 209.664, finger at (520, -30).
    QCOMPARE(area->size(), QSize(480, 676));
    // (520 − 240) / 209.664 = 1.335 and (−30 − 80 − 338) / 209.664 = −2.137, off the face, which
    // scores M.
    QCOMPARE(p->elencoVolee()[0][0][0].x, 1.335);
    QCOMPARE(p->elencoVolee()[0][0][0].y, -2.137);
    QCOMPARE(p->getScore(p->elencoVolee()[0][0][0].x, p->elencoVolee()[0][0][0].y), QStringLiteral("M"));
}

void TestPagina::bollaDelPunteggio()
{
    auto *p = apriCon(linkIniziato(3, 1, {}, false, "HF, V.HF"));
    QVERIFY(p);
    p->apriVolee(0);
    QTRY_VERIFY(p->areaBersaglio()->isVisible());
    auto *area = p->areaBersaglio();
    const QPoint c = area->rect().center();
    QTest::mousePress(area, Qt::LeftButton, {}, c + QPoint(0, 120));
    // The first move passes the drag distance and starts placement; the second brings the finger
    // 80 px below the centre.
    QTest::mouseMove(area, c + QPoint(0, 100));
    QTest::mouseMove(area, c + QPoint(0, 80));   // the arrow sits on the centre
    // The HF centre scores 6, and the bubble shows it while the drag lasts.
    QCOMPARE(area->etichettaBolla(), QStringLiteral("6"));
    const QRectF bolla = area->rettangoloBolla();
    // The bubble sits 10 px from the top, centred across the area.
    QCOMPARE(bolla.top(), 10.0);
    QCOMPARE(bolla.center().x(), area->width() / 2.0);
    const QImage img = area->grab().toImage();
    // Samples the grabbed image 6 px inside the bubble's right edge on its centre line; the red
    // channel must be within 3 of 255.
    QVERIFY(std::abs(qRed(img.pixel(bolla.center().toPoint() + QPoint(int(bolla.width() / 2) - 6, 0))) - 255) < 4);
    QTest::mouseRelease(area, Qt::LeftButton, {}, c + QPoint(0, 80));
    // Release clears the bubble's label.
    QVERIFY(area->etichettaBolla().isEmpty());
}

// Chip state: placed on the current target only; read-only pages drag nothing but
// still change the sheet in memory with the chips.
void TestPagina::chipEStrisciaFrecce()
{
    // Opened read-only, with arrow 1 on target 0 and arrow 2 on target 1.
    auto *p = apriCon(linkIniziato(3, 2, {{{freccia(1, 0, 0)}, {freccia(2, 0.1, 0.1)}}}), true);
    QVERIFY(p);
    p->apriVolee(0);
    p->scegliBersaglio(0);
    QTRY_VERIFY(p->findChild<QAbstractButton *>("chip2"));
    QTRY_VERIFY(p->findChild<QAbstractButton *>("cestino"));
    auto *cestino = p->findChild<QPushButton *>("cestino");
    // Selection is 3, the only arrow on neither target.
    QCOMPARE(p->frecciaSelezionata(), 3);
    QVERIFY(!cestino->isEnabled());
    auto *area = p->areaBersaglio();
    const QPoint c = area->rect().center();
    // A full drag on a read-only page places nothing and leaves no placement running.
    trascina(area, c, c + QPoint(30, 30));
    QCOMPARE(p->elencoVolee()[0][0].size(), 1);
    QVERIFY(!p->inPosizionamento());
    CLICCA(p, "chip2");   // takes arrow 2 off target 1
    QTRY_VERIFY(p->elencoVolee()[0][1].isEmpty());
    QCOMPARE(p->frecciaSelezionata(), 2);
    // The chip changed the sheet in memory, yet the read-only page requested no save.
    QVERIFY(!p->salvataggioInAttesa());
}

void TestPagina::colonneDellaScorecard_data()
{
    QTest::addColumn<int>("larghezza");
    QTest::addColumn<int>("bersagli");
    QTest::addColumn<int>("colonne");
    // Expected column counts per scorecard width; at 1200, five targets give 5 where twelve give
    // 12, so the count is held to the number of targets here.
    QTest::newRow("260") << 260 << 3 << 1;
    QTest::newRow("350, tre bersagli") << 350 << 3 << 2;
    QTest::newRow("500") << 500 << 12 << 3;
    QTest::newRow("700") << 700 << 12 << 4;
    QTest::newRow("900") << 900 << 12 << 6;
    QTest::newRow("1200, cinque bersagli") << 1200 << 5 << 5;
    QTest::newRow("1200") << 1200 << 12 << 12;
}

void TestPagina::colonneDellaScorecard()
{
    QFETCH(int, larghezza);
    QFETCH(int, bersagli);
    QFETCH(int, colonne);
    // Checked as a plain function, without opening a page.
    QCOMPARE(visual_score::Scorecard::colonne(larghezza, bersagli), colonne);
}

// 350 pixels and three targets: two columns, two rows per end; the end number in
// the first row, totals and the rosette button in the second.
void TestPagina::scorecardTotaliEMedie()
{
    // Both are arrow 1: at 0.1 radii it scores 10, at 0.19 it scores 9.
    const Freccia dieci = freccia(1, 0.1, 0), nove = freccia(1, 0.19, 0);
    auto *p = apriCon(linkIniziato(3, 3, {{{dieci}, {}, {}}, {{nove}, {nove}, {}}}), false, QSize(350, 900));
    QVERIFY(p);
    // cella_1_2 is the last cell, so once it exists the grid is built.
    QTRY_VERIFY(p->findChild<QWidget *>("cella_1_2"));
    // Row of a cell in the grid shown now (a rebuild replaces the grid).
    auto rigaDi = [&](const QString &nome) {
        QWidget *tabella = visibile(p, "tabellaScore");
        auto *g = tabella ? qobject_cast<QGridLayout *>(tabella->layout()) : nullptr;
        QWidget *cella = g ? visibile(tabella, nome) : nullptr;
        // Returns -1 when the table, its grid or the cell is not shown.
        int r = -1, c, rs, cs;
        if (const int i = cella ? g->indexOf(cella) : -1; i >= 0)
            g->getItemPosition(i, &r, &c, &rs, &cs);
        return r;
    };
    QCOMPARE(rigaDi("cella_0_0"), rigaDi("cella_0_1"));
    // With two columns, cell 0_2 wraps to the next row, which also holds the end's total.
    QCOMPARE(rigaDi("cella_0_2"), rigaDi("cella_0_0") + 1);
    QCOMPARE(rigaDi("totaleVolee0"), rigaDi("cella_0_2"));
    // End 0 is 10; end 1 is 9 + 9 = 18, so the cumulative total after it is 28.
    QCOMPARE(p->findChild<QLabel *>("totaleVolee0")->text(), "10");
    QCOMPARE(p->findChild<QLabel *>("cumulativoVolee1")->text(), "28");
    QVERIFY(p->findChild<QWidget *>("rosataVolee1"));
    // Arrow 1 was shot three times: (10 + 9 + 9) / 3 = 9.33, shown to one decimal; arrow 2 was
    // never shot and shows "-".
    QCOMPARE(p->findChild<QLabel *>("mediaFreccia1")->text(), "Media: 9.3");
    QCOMPARE(p->findChild<QLabel *>("mediaFreccia2")->text(), "Media: -");
    // Target 0 holds the 10 of end 0 and the 9 of end 1.
    QCOMPARE(p->findChild<QLabel *>("totaleBersaglio0")->text(), "Totale: 19");
    QCOMPARE(p->grandSum(), 28);
    auto *titolo = p->window()->findChild<QLabel *>("titoloTotale");
    QVERIFY(titolo);
    // The title bar repeats the same grand total.
    QCOMPARE(titolo->text(), "Totale: 28");
    // Wider: three columns, one row per end.
    f.finestra->resize(700, 900);
    // QTRY because the resize rebuilds the grid, and rigaDi finds the new one.
    QTRY_COMPARE(rigaDi("cella_0_2"), rigaDi("cella_0_0"));
}

void TestPagina::limiteVentiVolee()
{
    // Twenty ends of two empty targets each, the limit.
    QList<VoleeFrecce> venti(20, VoleeFrecce(2));
    auto *p = apriCon(linkIniziato(3, 2, venti));
    QVERIFY(p);
    QTRY_VERIFY(p->findChild<QPushButton *>("aggiungiVolee"));
    QVERIFY(!p->findChild<QPushButton *>("aggiungiVolee")->isEnabled());
    p->apriVolee(19);
    QTRY_VERIFY(p->findChild<QWidget *>("voleeSuccessiva"));
    // On the last end the next control reads Nuova, since it would create an end.
    QCOMPARE(p->findChild<QPushButton *>("voleeSuccessiva")->text(), "Nuova");
    CLICCA(p, "voleeSuccessiva");
    QTRY_VERIFY(testiBarre(p).contains("Limite massimo di 20 volée."));
    QCOMPARE(p->elencoVolee().size(), 20);
    // Closes the first bar so the next check sees the bar raised by the target control.
    tk::BarraMessaggio::chiudiTutte(p);
    p->scegliBersaglio(1);
    QTRY_VERIFY(p->findChild<QWidget *>("bersaglioSuccessivo"));
    QCOMPARE(p->findChild<QPushButton *>("bersaglioSuccessivo")->text(), "Succ →");
    // Next on the last target of the last end would add an end; instead it shows a message and
    // stays on end 19, target 1.
    CLICCA(p, "bersaglioSuccessivo");
    QTRY_VERIFY(testiBarre(p).contains("Raggiunto il limite massimo di 20 volée."));
    QCOMPARE(p->voleeCorrente(), 19);
    QCOMPARE(p->bersaglioCorrente(), 1);
    QCOMPARE(p->elencoVolee().size(), 20);
    QVERIFY(p->salvataggioInAttesa());   // the control asks for a save in every case
}

void TestPagina::interruttoreCompound_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<bool>("presente");
    // Only the 40 cm faces, full and reduced, offer the compound switch.
    QTest::newRow("40") << "Indoor, V.40cm" << true;
    QTest::newRow("40R") << "Indoor, V.40cmR." << true;
    QTest::newRow("80R") << "Targa, V.80cmR." << false;
    QTest::newRow("HF") << "HF, V.HF" << false;
}

void TestPagina::interruttoreCompound()
{
    QFETCH(QString, tipo);
    QFETCH(bool, presente);
    auto *p = apriCon(linkNuovo(tipo));
    QVERIFY(p);
    // Waits for iniziaScore so the settings view is built before the switch is looked up.
    QTRY_VERIFY(p->findChild<QWidget *>("iniziaScore"));
    auto *interruttore = p->findChild<tk::Interruttore *>("interruttoreCompound");
    QCOMPARE(interruttore != nullptr, presente);
    if (!interruttore)
        return;
    QVERIFY(!p->arcoCompound());
    // The page starts without compound; one click on the switch sets it.
    QTest::mouseClick(interruttore, Qt::LeftButton);
    QVERIFY(p->arcoCompound());
}

// Cards: "B. 2" when narrower than 130 pixels, no face when shorter than 120.
void TestPagina::schedeDellaSelezione()
{
    // Three targets in a 300-pixel window, with arrows on targets 0 and 1.
    auto *p = apriCon(linkIniziato(3, 3, {{{freccia(1, 0, 0)}, {freccia(1, 0.5, 0)}, {}}}), false, QSize(300, 800));
    QVERIFY(p);
    p->apriVolee(0);
    QTRY_VERIFY(p->findChild<QWidget *>("bersaglio1"));
    auto *scheda = p->findChild<QWidget *>("bersaglio1");
    // The card gets its width only after layout.
    QTRY_VERIFY(scheda->width() > 0);
    // 300 wide: one column, the margins and perhaps a scroll bar off 300 pixels.
    QVERIFY(scheda->width() <= 268 && scheda->width() > 230);
    QCOMPARE(scheda->accessibleName(), "Bersaglio 2");
    QCOMPARE(p->window()->findChild<QLabel *>("titoloVista")->text(), "Volée 1 - Scegli Bersaglio");
    QCOMPARE(p->findChild<QLabel *>("numeroVolee")->text(), "Volée 1 / 1");
    // On the only end, the previous-end control is disabled.
    QVERIFY(!p->findChild<QPushButton *>("voleePrecedente")->isEnabled());
    // At 150 wide the card drops below 130 px and its name shortens.
    f.finestra->resize(150, 800);
    QTRY_VERIFY(scheda->width() < 130);
    QCOMPARE(scheda->accessibleName(), "B. 2");
    CLICCA(p, "bersaglio1");
    QTRY_COMPARE(int(p->vista()), int(VS::target));
    QCOMPARE(p->bersaglioCorrente(), 1);
    // The title then names end and target in the short form.
    QTRY_COMPARE(p->window()->findChild<QLabel *>("titoloVista")->text(), "Volée 1 · B2");
}

void TestPagina::rosate_data()
{
    using Modo = NativeVisualScorePage::ModoRosata;
    QTest::addColumn<NativeVisualScorePage::ModoRosata>("modo");
    QTest::addColumn<int>("indice");
    QTest::addColumn<QString>("titolo");
    QTest::addColumn<QString>("sottotitolo");
    QTest::addColumn<int>("frecce");
    // All five arrows of both ends: 28 + 16 = 44.
    QTest::newRow("totale") << Modo::total << -1 << "Rosata Totale" << "Totale: 44 — 2 volée" << 5;
    QTest::newRow("volée 2") << Modo::volee << 1 << "Rosata Volée 2" << "Totale: 16" << 2;
    // In arrow mode the index is the arrow number itself; arrow 1 was shot in both ends, averaging
    // (10 + 9) / 2 = 9.5.
    QTest::newRow("freccia 1: indice senza + 1") << Modo::arrow << 1 << "Rosata Freccia 1" << "Tiri: 2 — Media: 9.5" << 2;
    QTest::newRow("freccia 3") << Modo::arrow << 3 << "Rosata Freccia 3" << "Tiri: 1 — Media: 10.0" << 1;
    // Arrow 4 exists in the settings (four per end) but was never placed: no arrows, and average
    // "-".
    QTest::newRow("freccia 4, mai tirata") << Modo::arrow << 4 << "Rosata Freccia 4" << "Tiri: 0 — Media: -" << 0;
    // Target mode is zero-based like end mode: index 1 is target 2, with 9 + 10 = 19.
    QTest::newRow("bersaglio 2") << Modo::target << 1 << "Rosata Bersaglio 2" << "Totale Bersaglio: 19" << 2;
}

void TestPagina::rosate()
{
    QFETCH(NativeVisualScorePage::ModoRosata, modo);
    QFETCH(int, indice);
    QFETCH(QString, titolo);
    QFETCH(QString, sottotitolo);
    QFETCH(int, frecce);
    // End 1: X + 9 | 9 = 28; end 2: 6 | 10 = 16. Arrow 1: X and 9; arrow 3: one 10.
    const QList<VoleeFrecce> volee = {
        {{freccia(1, 0, 0), freccia(2, 0.15, 0)}, {freccia(1, 0.19, 0)}},
        {{freccia(2, 0.45, 0)}, {freccia(3, 0.12, 0)}},
    };
    auto *p = apriCon(linkIniziato(4, 2, volee));
    QVERIFY(p);
    // Opened directly, without the scorecard's buttons, to check titles and arrow sets.
    p->apriRosata(modo, indice);
    QTRY_COMPARE(int(p->vista()), int(VS::rosette));
    QCOMPARE(p->titoloRosata(), titolo);
    QCOMPARE(p->frecceRosata().size(), frecce);
    // The page's list and the drawn area must hold the same number of arrows.
    QCOMPARE(p->areaRosata()->frecce().size(), frecce);
    QTRY_VERIFY(p->window()->findChild<QLabel *>("sottotitoloVista"));
    // The title bar's subtitle shows exactly the page's rosette subtitle.
    QCOMPARE(p->window()->findChild<QLabel *>("sottotitoloVista")->text(), p->sottotitoloRosata());
    QCOMPARE(p->sottotitoloRosata(), sottotitolo);
}

// The help of the settings (the title bar's action) and of the placement (its "?"): the
// dialog with its title, the text, and "Capito", which closes it.
void TestPagina::aiutoDelleViste_data()
{
    QTest::addColumn<bool>("posizionamento");
    QTest::addColumn<QString>("titolo");
    QTest::addColumn<QString>("inizio");
    QTest::newRow("impostazioni") << false << "Come funziona?" << "Configura le regole";
    QTest::newRow("posizionamento") << true << "Inserimento Punti" << "• Posiziona la freccia";
}

void TestPagina::aiutoDelleViste()
{
    QFETCH(bool, posizionamento);
    QFETCH(QString, titolo);
    QFETCH(QString, inizio);
    auto *p = apriCon(posizionamento ? linkIniziato(3, 1) : linkNuovo());
    QVERIFY(p);
    if (posizionamento) {
        p->apriVolee(0);
        // QTRY repeats the click until the help button is shown and enabled.
        QTRY_VERIFY(clicca(p->window(), "aiuto"));
    } else {
        // The settings' title bar carries one action, which opens the help.
        QTRY_COMPARE(p->barraTitolo()->pulsantiAzione().size(), 1);
        p->barraTitolo()->pulsantiAzione().first()->click();
    }
    tk::Dialogo *d = nullptr;
    // Waited for, since the dialog opens as a child of the window after the click.
    QTRY_VERIFY((d = p->window()->findChild<tk::Dialogo *>()));
    QCOMPARE(d->etichettaTitolo()->text(), titolo);
    bool testo = false;
    // Any label of the dialog may carry the text, and only its start is compared.
    for (QLabel *l : d->findChildren<QLabel *>())
        testo = testo || l->text().startsWith(inizio);
    QVERIFY(testo);
    QCOMPARE(d->azioni().size(), 1);
    QCOMPARE(d->azioni().first()->text(), QStringLiteral("Capito"));
    QPointer<tk::Dialogo> aperto(d);
    d->azioni().first()->click();
    // The guarded pointer clears once the dialog closed by Capito is destroyed.
    QTRY_VERIFY(!aperto);
}

QTEST_MAIN(TestPagina)
#include "tst_pagina.moc"

// Mended: an arrow step on a slider of the settings rebuilt the view and dropped the
// focus (the ring gone, a second step lost, the next Tab on the back arrow). Each step
// acts and keeps it, also when the keys come faster than the rebuild.
void TestPagina::cursoriTengonoIlFuoco()
{
    auto *p = apriCon(linkNuovo());
    QVERIFY(p);
    QTRY_VERIFY(p->findChild<QSlider *>("cursoreFrecce"));
    // Focus arrives with the Tab reason, as it would for a keyboard user.
    p->findChild<QSlider *>("cursoreFrecce")->setFocus(Qt::TabFocusReason);
    // Starting from 3 arrows, each Right adds one, and focus must still be on the slider after the
    // rebuild.
    for (const int atteso : {4, 5, 6}) {
        prova::tasto(Qt::Key_Right);
        QTRY_COMPARE(p->frecceVolee(), atteso);
        QTRY_COMPARE(prova::nomeDelFuoco(), QStringLiteral("cursoreFrecce"));
    }
    // Typed at once: Left, then on through the bearing slider and the switch to "Inizia Score".
    prova::tasto(Qt::Key_Left);
    prova::tasto(Qt::Key_Tab);
    // Checked at once, without QTRY, so the Tab must move on from the slider even before the
    // Left's rebuild has run.
    QCOMPARE(prova::nomeDelFuoco(), QStringLiteral("cursoreBersagli"));
    prova::tasto(Qt::Key_Right);
    prova::tasto(Qt::Key_Tab);
    prova::tasto(Qt::Key_Tab);
    QTRY_COMPARE(prova::nomeDelFuoco(), QStringLiteral("iniziaScore"));
    // Return on Inizia Score starts the sheet with the values typed: 6 − 1 = 5 arrows and 1 + 1 =
    // 2 targets.
    prova::tasto(Qt::Key_Return);
    QTRY_COMPARE(int(p->vista()), int(VS::score));
    QCOMPARE(p->frecceVolee(), 5);
    QCOMPARE(p->bersagliVolee(), 2);
}

// Mended: back from a rosette the focus was on the page (the next Tab went to the back
// arrow), not on the control that opened it. Every face opened from the scorecard gives
// it back to its opener, by Esc or by its own back arrow.
void TestPagina::fuocoTornaAllApritoreDellaVista_data()
{
    QTest::addColumn<QString>("apritore");
    QTest::addColumn<int>("vista");
    QTest::addColumn<bool>("conEsc");
    // Each opener appears twice: closed by Esc, and by the title's back arrow.
    for (const bool esc : {true, false}) {
        const char *come = esc ? ", Esc" : ", freccia indietro";
        QTest::newRow(qPrintable(QStringLiteral("rosata della volée") + come)) << "rosataVolee1" << int(VS::rosette) << esc;
        QTest::newRow(qPrintable(QStringLiteral("rosata della freccia") + come)) << "rosataFreccia2" << int(VS::rosette) << esc;
        QTest::newRow(qPrintable(QStringLiteral("rosata totale") + come)) << "rosataTotale" << int(VS::rosette) << esc;
    }
}

void TestPagina::fuocoTornaAllApritoreDellaVista()
{
    QFETCH(QString, apritore);
    QFETCH(int, vista);
    QFETCH(bool, conEsc);
    // Two ends of one target with arrows 1 and 2, so rosataVolee1 and rosataFreccia2 both exist.
    const QList<VoleeFrecce> volee = {{{freccia(1, 0, 0), freccia(2, 0.15, 0)}}, {{freccia(1, 0.3, 0), freccia(2, 0.1, 0)}}};
    auto *p = apriCon(linkIniziato(2, 1, volee));
    QVERIFY(p);
    QTRY_VERIFY(p->findChild<QAbstractButton *>(apritore));
    auto *b = p->findChild<QAbstractButton *>(apritore);
    b->setFocus(Qt::TabFocusReason);
    QCOMPARE(prova::nomeDelFuoco(), apritore);
    // Space activates the focused opener.
    prova::tasto(Qt::Key_Space);
    QTRY_COMPARE(int(p->vista()), vista);
    if (conEsc) {
        prova::tasto(Qt::Key_Escape);
    } else {
        QTRY_VERIFY(p->window()->findChild<QAbstractButton *>("indietroVista"));
        QTest::mouseClick(p->window()->findChild<QAbstractButton *>("indietroVista"), Qt::LeftButton);
    }
    QTRY_COMPARE(int(p->vista()), int(VS::score));
    // QTRY because focus returns to the named opener only after the scorecard is shown again.
    QTRY_COMPARE(prova::nomeDelFuoco(), apritore);
    // Tab goes on from there, not from the page's top.
    prova::tasto(Qt::Key_Tab);
    // Compared by name only: any widget but tkIndietro passes.
    QVERIFY(prova::nomeDelFuoco() != QLatin1String("tkIndietro"));
}
