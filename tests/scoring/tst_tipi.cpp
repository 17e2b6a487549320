// Round types, macro categories and type colours.
#include "tipi_allenamento.h"

#include <QTest>

using namespace TipiAllenamento;

class TestTipi : public QObject
{
    Q_OBJECT
private slots:
    // The fixed order of the 23 official types is checked at a few positions. Every type must map
    // to one of the six macro categories.
    void tipiUfficialiInOrdine();
    void macroCategoria_data();
    void macroCategoria();
    void macroCategoriaDiTipo_data();
    void macroCategoriaDiTipo();
    void crc32Standard_data();
    void crc32Standard();
    void colore_data();
    void colore();
};

void TestTipi::tipiUfficialiInOrdine()
{
    const QStringList &t = tipiGaraUfficiali();
    QCOMPARE(t.size(), 23);
    QCOMPARE(t.first(), QStringLiteral("18 m"));
    QCOMPARE(t[3], QStringLiteral("Outdoor 25 metri"));
    QCOMPARE(t[15], QStringLiteral("Altro"));
    QCOMPARE(t.last(), QStringLiteral("Trofeo Coni"));
    QCOMPARE(macroCategorie(), (QStringList{"Indoor", "Targa", "HF", "3D", "Trofeo Pinocchio", "Trofeo Coni"}));
    for (const QString &tipo : t)
        QVERIFY2(macroCategorie().contains(getMacroCategoria(tipo)), qPrintable(tipo));
}

void TestTipi::macroCategoria_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("categoria");
    // Each row maps a type name to its expected macro category. The two commented groups check the
    // exact-match and substring rules.
    const char *tabella[][2] = {
        {"18 m", "Indoor"}, {"25 m", "Indoor"}, {"25+18", "Indoor"}, {"Outdoor 25 metri", "Indoor"},
        {"1440 Round (FITA)", "Targa"}, {"2x1440 Round", "Targa"}, {"70mt Round + O.R.", "Targa"},
        {"1/2 FITA", "Targa"}, {"900 round", "Targa"}, {"50mt Match Round", "Targa"},
        {"70/60mt Round - 50mt", "Targa"}, {"Clout", "Targa"}, {"Ski Archery", "Targa"},
        {"Run Archery", "Targa"}, {"Coppa Italia Master", "Targa"}, {"Altro", "Targa"},
        {"12+12", "HF"}, {"24+24", "HF"}, {"Fita Forest Round", "HF"}, {"3D", "3D"},
        {"Trofeo Pinocchio Estivo", "Trofeo Pinocchio"}, {"Trofeo Pinocchio Invernale", "Trofeo Pinocchio"},
        {"Trofeo Coni", "Trofeo Coni"},
        // Whole-text rules are exact: case and blanks matter.
        {"3d", "Targa"}, {" 3D", "Targa"}, {"3D ", "Targa"}, {"12+12 ", "Targa"}, {" 18 m", "Targa"},
        // Substring rules, Pinocchio first.
        {"Coni e Pinocchio", "Trofeo Pinocchio"}, {"Gara Coni", "Trofeo Coni"}, {"pinocchio", "Targa"},
        {"", "Targa"},
    };
    for (const auto &r : tabella)
        QTest::newRow(r[0][0] ? r[0] : "vuoto") << QString::fromUtf8(r[0]) << QString::fromUtf8(r[1]);
}

void TestTipi::macroCategoria()
{
    QFETCH(QString, tipo);
    QFETCH(QString, categoria);
    QCOMPARE(getMacroCategoria(tipo), categoria);
}

void TestTipi::macroCategoriaDiTipo_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("categoria");
    QTest::newRow("sola") << "Indoor" << "Indoor";
    QTest::newRow("con faccia") << "Indoor, V.40cmR." << "Indoor";
    // Only the text before the first comma counts, trimmed: "  Targa ,V.122cm" gives "Targa". An
    // empty input gives an empty category.
    QTest::newRow("due virgole") << "Trofeo Pinocchio, V.80cm, altro" << "Trofeo Pinocchio";
    QTest::newRow("spazi") << "  Targa ,V.122cm" << "Targa";
    QTest::newRow("vuoto") << "" << "";
}

void TestTipi::macroCategoriaDiTipo()
{
    QFETCH(QString, tipo);
    QFETCH(QString, categoria);
    QCOMPARE(TipiAllenamento::macroCategoriaDiTipo(tipo), categoria);
}

void TestTipi::crc32Standard_data()
{
    QTest::addColumn<QString>("testo");
    QTest::addColumn<quint32>("crc");
    // The empty text gives 0, and "123456789" gives CBF43926, the usual check value of the
    // standard CRC-32.
    QTest::newRow("vuoto") << "" << quint32(0);
    QTest::newRow("vettore di controllo") << "123456789" << quint32(0xCBF43926u);
    QTest::newRow("frase") << "The quick brown fox jumps over the lazy dog" << quint32(0x414FA339u);
    // UTF-8 bytes, not UTF-16: "è" is C3 A8.
    QTest::newRow("accento") << QString::fromUtf8("è") << quint32(0x7903BDA8u);
}

void TestTipi::crc32Standard()
{
    QFETCH(QString, testo);
    QFETCH(quint32, crc);
    QCOMPARE(TipiAllenamento::crc32(testo), crc);
}

void TestTipi::colore_data()
{
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QRgb>("argb");
    // The expected colour for each type and macro category name. "3D" and "Trofeo Coni" are both
    // types and categories, so each appears only once, and the empty name has its own colour.
    const std::pair<const char *, QRgb> tabella[] = {
        {"18 m", 0xFF8EC73E}, {"25 m", 0xFF8EC73E}, {"25+18", 0xFFF44336},
        {"Outdoor 25 metri", 0xFFFF5722}, {"1440 Round (FITA)", 0xFF3F51B5},
        {"2x1440 Round", 0xFFFF9800}, {"70mt Round + O.R.", 0xFFFFEB3B}, {"1/2 FITA", 0xFF795548},
        {"900 round", 0xFF3F51B5}, {"50mt Match Round", 0xFFF44336},
        {"70/60mt Round - 50mt", 0xFF795548}, {"Clout", 0xFFFFEB3B}, {"Ski Archery", 0xFFE91E63},
        {"Run Archery", 0xFF795548}, {"Coppa Italia Master", 0xFF9C27B0}, {"Altro", 0xFFF44336},
        {"12+12", 0xFFFF9800}, {"24+24", 0xFFCDDC39}, {"Fita Forest Round", 0xFF00BCD4},
        {"3D", 0xFF8EC73E}, {"Trofeo Pinocchio Estivo", 0xFFF44336},
        {"Trofeo Pinocchio Invernale", 0xFF00BCD4}, {"Trofeo Coni", 0xFF9C27B0},
        // The six macro categories; "Indoor" is coloured as "18 m".
        {"Indoor", 0xFF8EC73E}, {"Targa", 0xFFFF9800}, {"HF", 0xFF009688},
        {"Trofeo Pinocchio", 0xFFFFEB3B},
        {"", 0xFF607D8B},
    };
    for (const auto &[nome, argb] : tabella)
        QTest::newRow(nome[0] ? nome : "vuoto") << QString::fromUtf8(nome) << argb;
}

void TestTipi::colore()
{
    QFETCH(QString, nome);
    QFETCH(QRgb, argb);
    // Compares the whole ARGB word. Every entry has FF in the alpha byte, so the next line also
    // checks that the colour is fully opaque.
    QCOMPARE(getColorePerTipo(nome).rgba(), argb);
    QCOMPARE(getColorePerTipo(nome).alpha(), 255);
}

// The tested functions need no application object or event loop.
QTEST_APPLESS_MAIN(TestTipi)
#include "tst_tipi.moc"
