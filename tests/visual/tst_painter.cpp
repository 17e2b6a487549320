// The target and rosette painters, read back from the pixels they paint.
#include "rosette_painter.h"
#include "target_painter.h"
#include "visual_score_rosette_view.h"
#include "visual_score_target_area.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

namespace {

Freccia freccia(int n, double x, double y)
{
    Freccia f;
    f.numero = n;
    f.x = x;
    f.y = y;
    return f;
}

QImage tela(QSize dim, qreal dpr = 1, QRgb sfondo = 0xFF808080)
{
    QImage img(dim * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(sfondo);
    return img;
}

// Largest difference of one channel between two images of the same size.
int differenzaMassima(const QImage &a, const QImage &b)
{
    int massima = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *rb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            massima = std::max({massima, std::abs(qRed(ra[x]) - qRed(rb[x])),
                                std::abs(qGreen(ra[x]) - qGreen(rb[x])), std::abs(qBlue(ra[x]) - qBlue(rb[x]))});
    }
    return massima;
}

bool vicino(QRgb a, QColor b, int tolleranza = 6)
{
    return std::abs(qRed(a) - b.red()) <= tolleranza && std::abs(qGreen(a) - b.green()) <= tolleranza
           && std::abs(qBlue(a) - b.blue()) <= tolleranza;
}

} // namespace

Q_DECLARE_METATYPE(QList<Freccia>)

class TestPainter : public QObject
{
    Q_OBJECT
private slots:
    void geometriaDellaFaccia_data();
    void geometriaDellaFaccia();
    void facciaInCacheUgualeAQuellaDisegnata_data();
    void facciaInCacheUgualeAQuellaDisegnata();
    void frecceEvidenziataEGrigie();
    void lenteCentraLaFreccia();
    void facciaHFQuadratoBianco();
    void ellisseRosata_data();
    void ellisseRosata();
    void rosataSenzaFrecceSoloFaccia();
    void zoomEPanDellaRosata();
    void lenteNellArea_data();
    void lenteNellArea();
};

void TestPainter::geometriaDellaFaccia_data()
{
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QPointF>("centro");
    QTest::addColumn<double>("R");
    QTest::newRow("500x800") << QSize(500, 800) << QPointF(250, 400) << 218.4;
    QTest::newRow("1280x720") << QSize(1280, 720) << QPointF(640, 360) << 314.496;   // 0.455 * 0.96 * 720
    QTest::newRow("300x300") << QSize(300, 300) << QPointF(150, 150) << 131.04;       // 0.455 * 288
}

// The outer white ring ends at R: just inside it is white, just outside the background.
void TestPainter::geometriaDellaFaccia()
{
    QFETCH(QSize, area);
    QFETCH(QPointF, centro);
    QFETCH(double, R);
    QCOMPARE(VisualScoreTargetArea::raggioFaccia(area), R);
    QImage img = tela(area);
    {
        QPainter p(&img);
        const ElencoVolee vuoto;
        TargetPainter(VisualeConfig::config40(), 0, 0, 1, vuoto).paint(p, area);
    }
    QCOMPARE(img.pixel(centro.toPoint() + QPoint(int(R) - 3, 0)), qRgb(255, 255, 255));
    QCOMPARE(img.pixel(centro.toPoint() + QPoint(int(R) + 3, 0)), qRgb(128, 128, 128));
    // Gold centre (off the centre mark), black ring 4 at 0.65 R.
    QVERIFY(vicino(img.pixel(centro.toPoint() + QPoint(int(0.15 * R), 0)), QColor(0xFFFFD700)));
    QVERIFY(vicino(img.pixel(centro.toPoint() + QPoint(0, int(0.65 * R))), QColor(Qt::black)));
}

void TestPainter::facciaInCacheUgualeAQuellaDisegnata_data()
{
    QTest::addColumn<QSize>("area");
    QTest::addColumn<double>("dpr");
    QTest::addColumn<int>("faccia");
    QTest::newRow("40 a 1x") << QSize(641, 359) << 1.0 << 0;
    QTest::newRow("40 a 2x") << QSize(641, 359) << 2.0 << 0;
    QTest::newRow("HF a 1.5x") << QSize(500, 377) << 1.5 << 1;
    QTest::newRow("80R a 1.25x") << QSize(333, 333) << 1.25 << 2;
}

// The cached face must be pixel-aligned: blitted, it matches the vector drawing.
void TestPainter::facciaInCacheUgualeAQuellaDisegnata()
{
    QFETCH(QSize, area);
    QFETCH(double, dpr);
    QFETCH(int, faccia);
    const VisualeConfig &config = faccia == 0   ? VisualeConfig::config40()
                                  : faccia == 1 ? VisualeConfig::configHF()
                                                : VisualeConfig::config80R();
    const ElencoVolee volee = {{{freccia(1, 0.1, 0.2), freccia(2, -0.5, 0.3)}}};
    QImage diretta = tela(area, dpr), cache = tela(area, dpr);
    CacheFaccia c;
    {
        QPainter p(&diretta);
        TargetPainter(config, 0, 0, 2, volee).paint(p, area);
    }
    for (int i = 0; i < 2; ++i) {   // the second frame comes from the cache
        cache.fill(0xFF808080);
        QPainter p(&cache);
        TargetPainter(config, 0, 0, 2, volee, {.cache = &c}).paint(p, area);
    }
    QVERIFY2(differenzaMassima(diretta, cache) <= 24,
             qPrintable(QString::number(differenzaMassima(diretta, cache))));
}

void TestPainter::frecceEvidenziataEGrigie()
{
    const QSize area(500, 800);
    const double R = 218.4, r = 0.035 * R;
    const QPointF c(250, 400);
    // End 0 holds a grey arrow, end 1 (current) arrows 1 and 2; arrow 2 selected.
    const ElencoVolee volee = {{{freccia(1, -0.6, 0.6)}}, {{freccia(1, 0.5, 0.5), freccia(2, -0.5, -0.5)}}};
    auto pixelDi = [&](int selezionata, QPointF dove) {
        QImage img = tela(area, 1, 0xFF000000);
        QPainter p(&img);
        TargetPainter(VisualeConfig::config40R(), 0, 1, selezionata, volee).paint(p, area);
        p.end();
        return img.pixel((c + dove * R).toPoint() + QPoint(int(r * 0.6), 0));
    };
    // Selected: opaque arrow colour; the white ring sits at radius + 2.
    QVERIFY(vicino(pixelDi(2, {-0.5, -0.5}), coloreFreccia(2), 8));
    {
        QImage img = tela(area, 1, 0xFF000000);
        QPainter p(&img);
        TargetPainter(VisualeConfig::config40R(), 0, 1, 2, volee).paint(p, area);
        p.end();
        const QPoint anello = (c + QPointF(-0.5, -0.5) * R + QPointF(r + 2, 0)).toPoint();
        QCOMPARE(img.pixel(anello), qRgb(255, 255, 255));
    }
    // Not selected (selection −1): the colour blended at 0.7 over the face.
    const QRgb tenue = pixelDi(-1, {-0.5, -0.5});
    QVERIFY(!vicino(tenue, coloreFreccia(2), 8));
    // The other end: grey at 0.4, smaller: at 0.6 r from its centre it is still grey-ish.
    const QRgb grigia = pixelDi(2, {-0.6, 0.6});
    QVERIFY(qRed(grigia) > 40 && std::abs(qRed(grigia) - qGreen(grigia)) < 60);
}

// In the magnifier (scale 2, 200 x 200) the arrow being placed sits in the middle
// and the cross-hair runs to the edges; no blue reticle.
void TestPainter::lenteCentraLaFreccia()
{
    const ElencoVolee volee = {{{}}};
    QImage img = tela(QSize(200, 200), 1, 0xFFFFFFFF);
    {
        QPainter p(&img);
        TargetPainter(VisualeConfig::config40(), 0, 0, 3, volee,
                      {.currentTouch = QPointF(250, 400), .isPlacing = true, .magnifierCenter = QPointF(250, 400),
                       .magnifierScale = 2, .baseSize = 480, .screenWidth = 500, .screenHeight = 800})
            .paint(p, QSizeF(200, 200));
    }
    QVERIFY(vicino(img.pixel(100 + 5, 100 + 5), coloreFreccia(3), 10));
    // Cross-hair near the left edge, on the white ring of the face... drawn dark.
    const QRgb croce = img.pixel(2, 100);
    QVERIFY(qRed(croce) < 200);
    // The reticle belongs to the full view only: with no other arrow to draw, the
    // magnifier looks the same whether or not the drag flag is set.
    QImage senzaFlag = tela(QSize(200, 200), 1, 0xFFFFFFFF);
    {
        QPainter p(&senzaFlag);
        TargetPainter(VisualeConfig::config40(), 0, 0, 3, volee,
                      {.currentTouch = QPointF(250, 400), .isPlacing = false, .magnifierCenter = QPointF(250, 400),
                       .magnifierScale = 2, .baseSize = 480, .screenWidth = 500, .screenHeight = 800})
            .paint(p, QSizeF(200, 200));
    }
    QCOMPARE(differenzaMassima(img, senzaFlag), 0);
}

// The field face's white square shows only outside the outer (black) disc.
void TestPainter::facciaHFQuadratoBianco()
{
    const QSize area(400, 400);
    const double R = 0.455 * 384;
    QImage img = tela(area, 1, 0xFF808080);
    {
        QPainter p(&img);
        const ElencoVolee vuoto;
        TargetPainter(VisualeConfig::configHF(), 0, 0, 1, vuoto).paint(p, area);
    }
    const QPoint angolo(int(200 + 1.05 * R), int(200 + 1.05 * R));
    QCOMPARE(img.pixel(angolo), qRgb(255, 255, 255));
    QVERIFY(vicino(img.pixel(200 + int(0.9 * R), 200), QColor(Qt::black)));
    QCOMPARE(img.pixel(int(200 + 1.12 * R), 200), qRgb(128, 128, 128));
}

void TestPainter::ellisseRosata_data()
{
    QTest::addColumn<QList<Freccia>>("frecce");
    QTest::addColumn<QRectF>("attesa");
    const double R = 0.455 * 400;
    const double w1 = std::max(2 * 0.03 * R, 10.0);
    QTest::newRow("una freccia") << QList<Freccia>{freccia(1, 0.2, -0.1)}
                                 << QRectF(200 + 0.2 * R - w1 / 2, 200 - 0.1 * R - w1 / 2, w1, w1);
    // Spread sideways only: width follows the spread, height the 10-pixel floor.
    const double sx = 0.3, w = 2 * sx * R;
    QTest::newRow("solo in orizzontale")
        << QList<Freccia>{freccia(1, -0.3, 0.1), freccia(2, 0.3, 0.1)}
        << QRectF(200 - w / 2, 200 + 0.1 * R - std::max(2 * 0.03 * R, 10.0) / 2, w, std::max(2 * 0.03 * R, 10.0));
}

void TestPainter::ellisseRosata()
{
    QFETCH(QList<Freccia>, frecce);
    QFETCH(QRectF, attesa);
    const QRectF e = RosettePainter(VisualeConfig::config40(), frecce).ellisse(QSizeF(400, 400));
    QCOMPARE(e.center().x(), attesa.center().x());
    QCOMPARE(e.center().y(), attesa.center().y());
    QCOMPARE(e.width(), attesa.width());
    QCOMPARE(e.height(), attesa.height());
}

void TestPainter::rosataSenzaFrecceSoloFaccia()
{
    QVERIFY(RosettePainter(VisualeConfig::config40(), {}).ellisse(QSizeF(400, 400)).isEmpty());
    QImage a = tela(QSize(400, 400)), b = tela(QSize(400, 400));
    {
        QPainter p(&a);
        RosettePainter(VisualeConfig::config40(), {}).paint(p, QSizeF(400, 400));
    }
    {
        QPainter p(&b);
        p.setRenderHint(QPainter::Antialiasing);
        disegnaDischiFaccia(p, VisualeConfig::config40(), QPointF(200, 200), 0.455 * 400);
    }
    QCOMPARE(differenzaMassima(a, b), 0);
}

void TestPainter::zoomEPanDellaRosata()
{
    VisualScoreRosetteView v;
    v.resize(400, 300);
    v.impostaFrecce(VisualeConfig::config40(), {freccia(1, 0, 0)});
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    QCOMPARE(v.rettangoloTela(), QRectF(56, 6, 288, 288));
    for (int i = 0; i < 20; ++i)
        v.zooma(1.5, QPointF(200, 150));
    QCOMPARE(v.scala(), 4.0);
    for (int i = 0; i < 20; ++i)
        v.zooma(0.5, QPointF(200, 150));
    QCOMPARE(v.scala(), 0.5);
    v.reimposta();
    // Wheel zoom around the pointer keeps that point still.
    QWheelEvent ruota(QPointF(100, 100), v.mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&v, &ruota);
    QCOMPARE(v.scala(), 1.2);
    QCOMPARE((QPointF(100, 100) - v.traslazione()) / v.scala(), QPointF(100, 100));
    // A pan far to the right stops 60 pixels past the edge.
    QTest::mousePress(&v, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(&v, QPoint(390, 290));
    QTest::mouseRelease(&v, Qt::LeftButton, {}, QPoint(390, 290));
    QCOMPARE(v.traslazione(), QPointF(60, 60));
}

void TestPainter::lenteNellArea_data()
{
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QPointF>("tocco");
    QTest::addColumn<QPointF>("angolo");
    QTest::newRow("in mezzo") << QSize(500, 800) << QPointF(250, 500) << QPointF(150, 280);
    QTest::newRow("in alto") << QSize(500, 800) << QPointF(250, 100) << QPointF(150, 0);
    QTest::newRow("a destra") << QSize(500, 800) << QPointF(495, 500) << QPointF(300, 280);
    QTest::newRow("a sinistra") << QSize(500, 800) << QPointF(10, 500) << QPointF(0, 280);
    QTest::newRow("in basso") << QSize(500, 300) << QPointF(250, 330) << QPointF(150, 100);
    QTest::newRow("area stretta: centrata") << QSize(150, 600) << QPointF(140, 500) << QPointF(-25, 280);
}

void TestPainter::lenteNellArea()
{
    QFETCH(QSize, area);
    QFETCH(QPointF, tocco);
    QFETCH(QPointF, angolo);
    QCOMPARE(VisualScoreTargetArea::rettangoloLente(tocco, area), QRectF(angolo, QSizeF(200, 200)));
}

QTEST_MAIN(TestPainter)
#include "tst_painter.moc"
