// Target faces, ring scoring, bubble and arrow colours, position snapping.
#include "visuale_config.h"

#include <QTest>

// Registering the pointer type lets a data column carry one of the faces, so rows hold the address
// of the object each accessor returns instead of a copy.
Q_DECLARE_METATYPE(const VisualeConfig *)

namespace {
// Pairs a row-name prefix with a face; the reference, and every pointer bordiAnelli_data takes
// from it, stays valid only as long as the object the accessor returned.
struct Faccia
{
    const char *nome;
    const VisualeConfig &config;
};
// Every face that bordiAnelli_data walks ring by ring; adding a face here adds its four rows per
// ring there.
const Faccia tutteLeFacce[] = {
    {"config40", VisualeConfig::config40()},
    {"config40R", VisualeConfig::config40R()},
    {"config80R", VisualeConfig::config80R()},
    {"configHF", VisualeConfig::configHF()},
};
} // namespace

// Each slot reads the rows of its matching _data table, so a row's name must be unique within its
// table.
class TestVisuale : public QObject
{
    Q_OBJECT
private slots:
    void facce_data();
    void facce();
    void bordiAnelli_data();
    void bordiAnelli();
    void casiNoti_data();
    void casiNoti();
    void valoreAnello_data();
    void valoreAnello();
    void coloriBolle_data();
    void coloriBolle();
    void coloriFrecce_data();
    void coloriFrecce();
    void scattoMillesimi_data();
    void scattoMillesimi();
};

void TestVisuale::facce_data()
{
    // Each face's lists are index-aligned: raggi grow outwards, punteggi[i] names the ring
    // reaching raggi[i], and raggiDisegno run outermost first.
    QTest::addColumn<const VisualeConfig *>("config");
    QTest::addColumn<QList<double>>("raggi");
    QTest::addColumn<QStringList>("punteggi");
    QTest::addColumn<QList<double>>("dischi");
    QTest::addColumn<QList<QRgb>>("colori");
    QTest::addColumn<bool>("isHF");
    // Colours are opaque ARGB values, because facce compares them through QColor::rgba().
    const QRgb oro = 0xFFFFD700, nero = 0xFF000000, bianco = 0xFFFFFFFF;
    QTest::newRow("config40") << &VisualeConfig::config40()
        << QList<double>{0.05, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}
        << QStringList{"X", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1"}
        << QList<double>{1.0, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1, 0.05}
        << QList<QRgb>{bianco, bianco, nero, nero, 0xFF3B9ED8, 0xFF2284BC, 0xFFDC3545, 0xFFB71C2C, oro, oro, oro}
        << false;
    QTest::newRow("config40R") << &VisualeConfig::config40R()
        << QList<double>{0.1, 0.2, 0.4, 0.6, 0.8, 1.0} << QStringList{"X", "10", "9", "8", "7", "6"}
        << QList<double>{1.0, 0.8, 0.6, 0.4, 0.2, 0.1}
        << QList<QRgb>{0xFF2284BC, 0xFFDC3545, 0xFFB71C2C, oro, oro, oro} << false;
    // This face has seven rings but six drawing discs and six colours: the X ring has no disc of
    // its own.
    QTest::newRow("config80R senza disco X") << &VisualeConfig::config80R()
        << QList<double>{0.083, 0.167, 0.333, 0.5, 0.667, 0.833, 1.0}
        << QStringList{"X", "10", "9", "8", "7", "6", "5"}
        << QList<double>{1.0, 0.833, 0.667, 0.5, 0.333, 0.167}
        << QList<QRgb>{0xFF3B9ED8, 0xFF2284BC, 0xFFDC3545, 0xFFB71C2C, oro, oro} << false;
    QTest::newRow("configHF") << &VisualeConfig::configHF()
        << QList<double>{0.1, 0.2, 0.4, 0.6, 0.8, 1.0} << QStringList{"6", "5", "4", "3", "2", "1"}
        << QList<double>{1.0, 0.8, 0.6, 0.4, 0.2, 0.1} << QList<QRgb>{nero, nero, nero, nero, oro, oro} << true;
}

// QCOMPARE on the lists checks their length and order as well as their values.
void TestVisuale::facce()
{
    QFETCH(const VisualeConfig *, config);
    QFETCH(QList<double>, raggi);
    QFETCH(QStringList, punteggi);
    QFETCH(QList<double>, dischi);
    QFETCH(QList<QRgb>, colori);
    QFETCH(bool, isHF);
    QCOMPARE(config->raggi, raggi);
    QCOMPARE(config->punteggi, punteggi);
    QCOMPARE(config->raggiDisegno, dischi);
    QList<QRgb> argb;
    // Converting to ARGB integers lets the colours be compared as one list.
    for (const QColor &c : config->colori)
        argb.append(c.rgba());
    QCOMPARE(argb, colori);
    QCOMPARE(config->isHF, isHF);
}

// Every ring of every face, on both axes: a shaft touching the outer line of ring i
// scores ring i; one thousandth further out scores the next ring (or "M").
void TestVisuale::bordiAnelli_data()
{
    QTest::addColumn<const VisualeConfig *>("config");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QString>("atteso");
    for (const Faccia &f : tutteLeFacce) {
        const VisualeConfig &c = f.config;
        for (qsizetype i = 0; i < c.raggi.size(); ++i) {
            // The scoring line reaches tolleranzaTaglio beyond the radius; snapping to thousandths
            // puts the row on a coordinate an arrow can actually hold.
            const double tocca = scattaMillesimi(c.raggi[i] + VisualeConfig::tolleranzaTaglio);
            // One thousandth is the smallest step a snapped coordinate can take, so this is the
            // first position past the line.
            const double fuori = tocca + 0.001;
            // Past the outermost ring the expected score is "M".
            const QString dopo = i + 1 < c.raggi.size() ? c.punteggi[i + 1] : QStringLiteral("M");
            const QByteArray n = QByteArray(f.nome) + " " + c.punteggi[i].toUtf8();
            // Each ring is touched on +x and -y and missed on -x and +y, so the score must depend
            // on distance alone, not on the sign or the axis.
            QTest::newRow(n + " tocca x") << &c << tocca << 0.0 << c.punteggi[i];
            QTest::newRow(n + " tocca -y") << &c << 0.0 << -tocca << c.punteggi[i];
            QTest::newRow(n + " fuori -x") << &c << -fuori << 0.0 << dopo;
            QTest::newRow(n + " fuori y") << &c << 0.0 << fuori << dopo;
        }
    }
}

void TestVisuale::bordiAnelli()
{
    QFETCH(const VisualeConfig *, config);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(QString, atteso);
    QCOMPARE(config->getScore(x, y), atteso);
}

void TestVisuale::casiNoti_data()
{
    QTest::addColumn<const VisualeConfig *>("config");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<bool>("compound");
    QTest::addColumn<QString>("atteso");
    const VisualeConfig *c40 = &VisualeConfig::config40();
    QTest::newRow("0.084 X") << c40 << 0.084 << 0.0 << false << "X";
    QTest::newRow("0.086 10") << c40 << 0.0 << 0.086 << false << "10";
    // config40's last ring reaches 1.03 but not 1.04, which matches the same reach past the line
    // as at X (0.084 X, 0.086 10).
    QTest::newRow("1.03 ultimo anello") << c40 << 1.03 << 0.0 << false << "1";
    QTest::newRow("1.04 mancata") << c40 << 1.04 << 0.0 << false << "M";
    QTest::newRow("40R 1.03") << &VisualeConfig::config40R() << 0.0 << 1.03 << false << "6";
    QTest::newRow("40R 1.04") << &VisualeConfig::config40R() << 0.0 << 1.04 << false << "M";
    QTest::newRow("centro") << c40 << 0.0 << 0.0 << false << "X";
    QTest::newRow("centro HF") << &VisualeConfig::configHF() << 0.0 << 0.0 << false << "6";
    // hypot(0.3, 0.4) = 0.5, exactly the radius of config40's "6" ring, so a point on a diagonal
    // is scored by its distance.
    QTest::newRow("diagonale") << c40 << 0.3 << 0.4 << false << "6";   // d 0.465
    // With compound, 0.1 (the "10" ring's radius) drops to 9, while 0.08 stays X and 0.2 stays 9.
    QTest::newRow("compound 0.1 diventa 9") << c40 << 0.1 << 0.0 << true << "9";
    QTest::newRow("compound 0.08 resta X") << c40 << 0.08 << 0.0 << true << "X";
    QTest::newRow("compound 0.2 resta 9") << c40 << 0.2 << 0.0 << true << "9";
    QTest::newRow("compound su 40R") << &VisualeConfig::config40R() << 0.2 << 0.0 << true << "9";
    // 0.1 lies past config80R's X radius of 0.083 and is still inside the line's reach.
    QTest::newRow("80R 0.1 X") << &VisualeConfig::config80R() << 0.1 << 0.0 << false << "X";
    QTest::newRow("lontano") << c40 << -7.5 << 3.0 << false << "M";
    QTest::newRow("non un numero") << c40 << qQNaN() << 0.0 << false << "1";
}

void TestVisuale::casiNoti()
{
    QFETCH(const VisualeConfig *, config);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(bool, compound);
    QFETCH(QString, atteso);
    QCOMPARE(config->getScore(x, y, compound), atteso);
}

void TestVisuale::valoreAnello_data()
{
    QTest::addColumn<QString>("etichetta");
    QTest::addColumn<int>("valore");
    // X counts 10 and M 0; numeric labels keep their value, "11" included, and text or an empty
    // label counts 0.
    QTest::newRow("X") << "X" << 10;
    QTest::newRow("M") << "M" << 0;
    QTest::newRow("10") << "10" << 10;
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("11") << "11" << 11;
    QTest::newRow("testo") << "abc" << 0;
    QTest::newRow("vuoto") << "" << 0;
}

void TestVisuale::valoreAnello()
{
    QFETCH(QString, etichetta);
    QFETCH(int, valore);
    QCOMPARE(VisualeConfig::valoreAnello(etichetta), valore);
}

void TestVisuale::coloriBolle_data()
{
    QTest::addColumn<const VisualeConfig *>("config");
    QTest::addColumn<QString>("etichetta");
    QTest::addColumn<QRgb>("sfondo");
    QTest::addColumn<QRgb>("testo");
    const QRgb nero = 0xFF000000, bianco = 0xFFFFFFFF;
    const VisualeConfig *c40 = &VisualeConfig::config40();
    const VisualeConfig *hf = &VisualeConfig::configHF();
    // On config40 the labels pair up as gold with black text, red and blue with white text, dark
    // for 4 and white for 2 and 1; on HF the gold reaches 5 and 6 and the dark 3.
    QTest::newRow("X") << c40 << "X" << QRgb(0xFFFFD700) << nero;
    QTest::newRow("10") << c40 << "10" << QRgb(0xFFFFD700) << nero;
    QTest::newRow("9") << c40 << "9" << QRgb(0xFFFFD700) << nero;
    QTest::newRow("8") << c40 << "8" << QRgb(0xFFE53935) << bianco;
    QTest::newRow("7") << c40 << "7" << QRgb(0xFFE53935) << bianco;
    QTest::newRow("6") << c40 << "6" << QRgb(0xFF039BE5) << bianco;
    QTest::newRow("5") << c40 << "5" << QRgb(0xFF039BE5) << bianco;
    QTest::newRow("5 HF") << hf << "5" << QRgb(0xFFFFD700) << nero;
    QTest::newRow("6 HF") << hf << "6" << QRgb(0xFFFFD700) << nero;
    QTest::newRow("4") << c40 << "4" << QRgb(0xFF222222) << bianco;
    QTest::newRow("3 HF") << hf << "3" << QRgb(0xFF222222) << bianco;
    QTest::newRow("2") << c40 << "2" << bianco << nero;
    QTest::newRow("1") << c40 << "1" << bianco << nero;
    // "M" and a label no face has ("11") share the grey fallback.
    QTest::newRow("M") << c40 << "M" << QRgb(0xFF555555) << bianco;
    QTest::newRow("11") << c40 << "11" << QRgb(0xFF555555) << bianco;
}

void TestVisuale::coloriBolle()
{
    QFETCH(const VisualeConfig *, config);
    QFETCH(QString, etichetta);
    QFETCH(QRgb, sfondo);
    QFETCH(QRgb, testo);
    QCOMPARE(config->getScoreBgColor(etichetta).rgba(), sfondo);
    QCOMPARE(config->getScoreTextColor(etichetta).rgba(), testo);
}

void TestVisuale::coloriFrecce_data()
{
    QTest::addColumn<int>("numero");
    QTest::addColumn<QRgb>("argb");
    // Colours repeat every 12 arrows: 13 takes 1's colour and 0 takes 12's, so a number below 1
    // wraps to a non-negative index, as -1 does here.
    QTest::newRow("1") << 1 << QRgb(0xFFFF6A00);
    QTest::newRow("2") << 2 << QRgb(0xFF3C82FF);
    QTest::newRow("12") << 12 << QRgb(0xFFFF3B30);
    QTest::newRow("13 come 1") << 13 << QRgb(0xFFFF6A00);
    QTest::newRow("0 resto non negativo") << 0 << QRgb(0xFFFF3B30);
    QTest::newRow("-1") << -1 << QRgb(0xFF30D158);
}

void TestVisuale::coloriFrecce()
{
    QFETCH(int, numero);
    QFETCH(QRgb, argb);
    QCOMPARE(coloreFreccia(numero).rgba(), argb);
}

// The fault of unsnapped placement: an arrow placed at 0.0854 scores 10 live but X
// once stored as 85 thousandths and read back. Snapped, both agree.
void TestVisuale::scattoMillesimi_data()
{
    QTest::addColumn<double>("valore");
    QTest::addColumn<int>("millesimi");
    // Halves round away from zero (0.0845 to 85, -0.0125 to -13); 0.12049 rounds down to 120.
    QTest::newRow("mezzo positivo") << 0.0845 << 85;
    QTest::newRow("mezzo negativo") << -0.0125 << -13;
    QTest::newRow("giu") << 0.12049 << 120;
    QTest::newRow("zero") << 0.0 << 0;
    QTest::newRow("fuori faccia") << -1.2346 << -1235;
}

void TestVisuale::scattoMillesimi()
{
    QFETCH(double, valore);
    QFETCH(int, millesimi);
    QCOMPARE(inMillesimi(valore), millesimi);
    // Snapping must land exactly on millesimi / 1000, and snapping again must not move the value.
    QCOMPARE(scattaMillesimi(valore), millesimi / 1000.0);
    QCOMPARE(inMillesimi(scattaMillesimi(valore)), millesimi);

    const VisualeConfig &c = VisualeConfig::config40();
    QCOMPARE(c.getScore(0.0854, 0), QStringLiteral("10"));
    // Snapping a Freccia moves only its coordinates; its number stays 2.
    const Freccia f = scattaMillesimi(Freccia{2, 0.0854, 0});
    QCOMPARE(f.numero, 2);
    QCOMPARE(c.getScore(f.x, f.y), c.getScore(inMillesimi(f.x) / 1000.0, inMillesimi(f.y) / 1000.0));
}

// The tests create no application object: the checks run directly, without an event loop.
QTEST_APPLESS_MAIN(TestVisuale)
#include "tst_visuale.moc"
