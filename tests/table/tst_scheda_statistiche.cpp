// The statistics card on real widgets.
#include "link_prova.h"
#include "statistiche_allenamento_widget.h"
#include "toolkit/tema.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using prova::linkTabella;

namespace {

// Reads the value shown by the tile whose object name is "tile_" plus the label, so rows compare
// text as the user sees it. An absent tile yields "(nessuna)", which lets a row expect that a tile
// is not shown, as the Media/Score tile in the single-score rows.
QString valoreTile(const QWidget &w, const QString &etichetta)
{
    auto *tile = w.findChild<QWidget *>("tile_" + etichetta);
    if (!tile)
        return "(nessuna)";
    return tile->findChild<QLabel *>("valore")->text();
}

// Flattens the shown zones into "zona=count" pairs in the widget's own order, joined by commas, so
// a whole breakdown compares against one string such as "X=2,9=1".
QString zone(const StatisticheAllenamentoWidget &w)
{
    QStringList s;
    for (const auto &z : w.zoneMostrate())
        s << z.zona + '=' + QString::number(z.conteggio);
    return s.join(',');
}

} // namespace

class TestSchedaStatistiche : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives links, kind and expected tile texts. In row one, X,X,9 with X worth 10 make
    // 29 points: 29/3 = 9.67 per arrow, and 29.0 per end since three cells make one end. In row
    // two, thirty 10s plus an empty sheet give 300/30 = 10.00 per arrow, 300 over 10 ends = 30.0,
    // and (300+0)/2 = 150 per score, so the empty sheet counts only in the score average.
    void medieEZone_data()
    {
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("freccia");
        QTest::addColumn<QString>("volee");
        QTest::addColumn<QString>("score");
        QTest::addColumn<QString>("zoneAttese");

        QTest::newRow("indoor X X 9") << QStringList{linkTabella("score18.php", {"X", "X", "9"})} << "Indoor"
                                      << "9.67" << "29.0" << "(nessuna)" << "X=2,9=1";
        QTest::newRow("due score 300 e 0")
            << QStringList{linkTabella("scoreT.php", QStringList(30, "10")), linkTabella("scoreT.php", {})} << "Targa"
            << "10.00" << "30.0" << "150" << "10=30";
        // X and 9 still add points here (40 over 4 arrows, 40 over 2 ends) but are left out of the
        // 3D breakdown. The next row does the same with 11 and 12 on a target sheet: 33 points,
        // only 10 shown.
        QTest::newRow("3D non mostra X e 9")
            << QStringList{linkTabella("score3D.php", {"X", "9", "11", "10"})} << "3D" << "10.00" << "20.0"
            << "(nessuna)" << "11=1,10=1";
        QTest::newRow("zona fuori ordine: 11 in targa")
            << QStringList{linkTabella("scoreT.php", {"11", "12", "10"})} << "Targa" << "11.00" << "33.0"
            << "(nessuna)" << "10=1";
        QTest::newRow("campagna 12+12") << QStringList{linkTabella("scoreHF.php", {"6", "5", "1", "M"})}
                                        << "HF, 12+12" << "3.00" << "6.0" << "(nessuna)" << "6=1,5=1,1=1,M=1";
        // A 9 and seven 8s make 65: 65/8 = 8.125 rounds up to 8.13, and 8 cells make 3 ends, so
        // 65/3 = 21.67 is shown as 21.7.
        QTest::newRow("mezzo esatto verso l'alto")
            << QStringList{linkTabella("score18.php", {"9", "8", "8", "8", "8", "8", "8", "8"})} << "Indoor"
            << "8.13" << "21.7" << "(nessuna)" << "9=1,8=7";
    }

    void medieEZone()
    {
        QFETCH(QStringList, links);
        QFETCH(QString, tipo);
        QFETCH(QString, freccia);
        QFETCH(QString, volee);
        QFETCH(QString, score);
        QFETCH(QString, zoneAttese);

        StatisticheAllenamentoWidget w(links, tipo);
        QCOMPARE(valoreTile(w, "Media/Freccia"), freccia);
        QCOMPARE(valoreTile(w, "Media/Volée"), volee);
        QCOMPARE(valoreTile(w, "Media/Score"), score);
        QCOMPARE(zone(w), zoneAttese);
        // The breakdown heading carries the arrow total taken from the widget's own statistics, so
        // it must agree with what the card computed.
        auto *ripartizione = w.findChild<QLabel *>("ripartizione");
        QCOMPARE(ripartizione->text(),
                 QStringLiteral("Ripartizione Punteggi (%1 frecce)").arg(w.statistiche().frecceTotali));
    }

    // formattaMedia divides n by d and rounds to decimali places with halves going up (5/2 gives
    // 3, 1/8 = 0.125 gives 0.13). A zero divisor yields zero in the requested format, and -5/3
    // gives -1.67.
    void formattaMedia_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<qint64>("d");
        QTest::addColumn<int>("decimali");
        QTest::addColumn<QString>("testo");
        QTest::newRow("9.67") << qint64(29) << qint64(3) << 2 << "9.67";
        QTest::newRow("25.7") << qint64(257) << qint64(10) << 1 << "25.7";
        QTest::newRow("257") << qint64(257) << qint64(1) << 0 << "257";
        QTest::newRow("mezzo in su 2.5 -> 3") << qint64(5) << qint64(2) << 0 << "3";
        QTest::newRow("mezzo in su 0.125 -> 0.13") << qint64(1) << qint64(8) << 2 << "0.13";
        QTest::newRow("nessuna volée") << qint64(30) << qint64(0) << 1 << "0.0";
        QTest::newRow("negativo") << qint64(-5) << qint64(3) << 2 << "-1.67";
    }

    void formattaMedia()
    {
        QFETCH(qint64, n);
        QFETCH(qint64, d);
        QFETCH(int, decimali);
        QFETCH(QString, testo);
        QCOMPARE(StatisticheAllenamentoWidget::formattaMedia(n, d, decimali), testo);
    }

    // Each row pairs a zone's fill for the kind with the text colour chosen for that fill: black
    // on light fills such as gold, white on darker ones. A kind holding both 24+24 and 3D is read
    // by its 24+24 part, and lowercase "hf" matches like "HF".
    void colori_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("zona");
        QTest::addColumn<QString>("colore");
        QTest::addColumn<QString>("testo");
        QTest::newRow("indoor X") << "Indoor" << "X" << "#ffffd700" << "#ff000000";
        QTest::newRow("indoor 7") << "Indoor" << "7" << "#ffdc3545" << "#ffffffff";
        QTest::newRow("indoor 5") << "Indoor" << "5" << "#ff2284bc" << "#ffffffff";
        QTest::newRow("indoor 3") << "Indoor" << "3" << "#ff222222" << "#ffffffff";
        QTest::newRow("indoor 1") << "Indoor" << "1" << "#ffe0e0e0" << "#ff000000";
        QTest::newRow("indoor M") << "Indoor" << "M" << "#ff757575" << "#ffffffff";
        QTest::newRow("HF 5 oro") << "HF, V.HF" << "5" << "#ffffd700" << "#ff000000";
        QTest::newRow("24+24 prima di 3D") << "3D 24+24" << "10" << "#ff757575" << "#ffffffff";
        QTest::newRow("3D 8") << "3D" << "8" << "#ff000000" << "#ffffffff";
        QTest::newRow("3D M") << "3D" << "M" << "#ff9e9e9e" << "#ffffffff";
        QTest::newRow("minuscolo hf") << "hf" << "6" << "#ffffd700" << "#ff000000";
    }

    void colori()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, zona);
        QFETCH(QString, colore);
        QFETCH(QString, testo);
        const QColor c = StatisticheAllenamentoWidget::getColorePunteggio(zona, tipo);
        QCOMPARE(c.name(QColor::HexArgb), colore);
        QCOMPARE(StatisticheAllenamentoWidget::getColoreTesto(c).name(QColor::HexArgb), testo);
    }

    // 3D has its five zones from highest to M; "hf 24+24" yields seven zones; an empty kind gives
    // a list that begins with X.
    void ordineZone()
    {
        QCOMPARE(StatisticheAllenamentoWidget::getOrdineChiavi("3D"), (QStringList{"11", "10", "8", "5", "M"}));
        QCOMPARE(StatisticheAllenamentoWidget::getOrdineChiavi("hf 24+24").size(), 7);
        QCOMPARE(StatisticheAllenamentoWidget::getOrdineChiavi("").first(), QStringLiteral("X"));
    }

    // No arrows: the card takes no room in its parent.
    void senzaFrecceNessunoSpazio()
    {
        // An empty sheet and a string that is not a link both add no arrows. With margins and
        // spacing at zero, sotto can sit at y 0 only if the hidden card takes no height in the
        // layout.
        QWidget genitore;
        auto *l = new QVBoxLayout(&genitore);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        auto *w = new StatisticheAllenamentoWidget(QStringList{linkTabella("score18.php", {"", ""}), "nessun link"},
                                                   "Indoor");
        l->addWidget(w);
        auto *sotto = new QWidget;
        sotto->setFixedHeight(20);
        l->addWidget(sotto);
        genitore.resize(300, 20);
        genitore.show();
        QVERIFY(QTest::qWaitForWindowExposed(&genitore));
        QVERIFY(!w->isVisible());
        QCOMPARE(sotto->y(), 0);
        QCOMPARE(w->statistiche().frecceTotali, 0);
    }

    // The bar draws one gold segment per zone, wide in proportion to its count.
    void barraProporzionale()
    {
        // Two X and one 7 should give gold and red segments in a 2:1 width ratio.
        StatisticheAllenamentoWidget w(QStringList{linkTabella("score18.php", {"X", "X", "7"})}, "Indoor");
        w.resize(420, 400);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *barra = w.findChild<QWidget *>("barraZone");
        QVERIFY(barra);
        // Waits until the layout gives the bar real width, so the pixel counts are large enough
        // for the ratio check.
        QTRY_VERIFY(barra->width() > 100);
        const QImage img = barra->grab().toImage();
        const int y = img.height() / 2;
        int oro = 0, rosso = 0;
        for (int x = 0; x < img.width(); ++x) {
            // OR-ing in full alpha compares only RGB, so partly transparent pixels in the grab
            // still match the expected fills.
            const QRgb c = img.pixel(x, y) | 0xFF000000;
            if (c == 0xFFFFD700)
                ++oro;
            else if (c == 0xFFDC3545)
                ++rosso;
        }
        // Six pixels of slack absorb rounding at segment edges: 200 gold against 100 red passes,
        // and 210 against 100 fails.
        QVERIFY2(std::abs(oro - 2 * rosso) <= 6, qPrintable(QString("%1 %2").arg(oro).arg(rosso)));
        // Without this, a bar with no coloured pixels (0 gold, 0 red) would also satisfy the
        // ratio.
        QVERIFY(rosso > 50);
    }
};

// QTEST_MAIN builds a full application object, which these tests need to show and grab widgets.
QTEST_MAIN(TestSchedaStatistiche)
#include "tst_scheda_statistiche.moc"
