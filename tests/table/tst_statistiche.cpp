// Session statistics over score-sheet links.
#include "calcolatore_statistiche.h"
#include "link_prova.h"
#include "visuale_config.h"
#include "toolkit/console.h"

#include <QTest>

using prova::linkTabella;
using prova::linkVisuale;

namespace {

// "X=2,9=1": the zones that must hold these counts; every other known zone 0.
using Zone = QList<QPair<QString, int>>;

// Parses "X=2,9=1" into pairs in text order. An empty text gives no pairs because empty parts are
// skipped, and an entry without '=' gets count 0.
Zone zone(const QString &testo)
{
    Zone z;
    for (const QString &voce : testo.split(',', Qt::SkipEmptyParts))
        z.append({voce.section('=', 0, 0), voce.section('=', 1).toInt()});
    return z;
}

// The thirteen zones a fresh DatiStatisticiAllenamento lists, in its order. distribuzioneIniziale
// checks this list, and calcola treats anything past its end as an added zone.
const QStringList kChiavi = {"11", "X", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "M"};

} // namespace

class TestStatistiche : public QObject
{
    Q_OBJECT

private slots:
    // A default-built record must hold exactly the known zones, in kChiavi order, all at zero.
    void distribuzioneIniziale()
    {
        const DatiStatisticiAllenamento d;
        QStringList chiavi;
        for (const auto &[z, n] : d.distribuzione) {
            chiavi << z;
            QCOMPARE(n, 0);
        }
        QCOMPARE(chiavi, kChiavi);
    }

    // Filled cells make ends three at a time, rounding up: X,10,9,empty,M has 4 filled cells, so 2
    // ends and 10+10+9+0 = 29 points. Drawn arrows come as [n,x,y], with x and y in thousandths of
    // the distance calcolaPunteggioDaCoordinate takes, so 80 is 0.08 and -1040 is 1.04.
    void calcola_data()
    {
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<int>("punti");
        QTest::addColumn<int>("frecce");
        QTest::addColumn<int>("volee");
        QTest::addColumn<QString>("attese");      // zone counts
        QTest::addColumn<QString>("aggiunte");    // zones after the 13 known ones, in order

        QTest::newRow("nessuno score") << QStringList{} << 0 << 0 << 0 << "" << "";
        // Sheets without filled cells, a sheet link without data and a drawn-face link without
        // data all add nothing and must log nothing.
        QTest::newRow("score senza frecce")
            << QStringList{linkTabella("score18.php", {"", "", ""}),
                           "https://saettix.test/scoreT.php?nome=a&tessera=1&giorno=01-01-2026",
                           "https://saettix.test/ScoreVisuale/ScoreVisuale40.php?nome=a"}
            << 0 << 0 << 0 << "" << "";
        QTest::newRow("X 10 9 vuota M: 2 volée")
            << QStringList{linkTabella("score18.php", {"X", "10", "9", "", "M"})}
            << 29 << 4 << 2 << "X=1,10=1,9=1,M=1" << "";
        // 0 is read as M and x as X after upper-casing. 12 is not a known zone, so it is appended
        // after the thirteen with its face value: 12+10+0 = 22.
        QTest::newRow("0 vale M, 12 zona nuova in coda")
            << QStringList{linkTabella("score18.php", {"0", "12", "x"})}
            << 22 << 3 << 1 << "M=1,X=1" << "12=1";
        QTest::newRow("minuscole e spazi")
            << QStringList{linkTabella("scoreT.php", {" x", "m ", " 10 "})}
            << 20 << 3 << 1 << "X=1,M=1,10=1" << "";
        // The statistics count filled cells / 3 as ends whatever the kind of table.
        QTest::newRow("3D: sei celle sono due volée")
            << QStringList{linkTabella("score3D.php", {"11", "10", "11", "10", "8", "5"})}
            << 55 << 6 << 2 << "11=2,10=2,8=1,5=1" << "";
        // The four distances 0.08, 0.13, 1.03 and 1.04 give X, 10, 1 and M: 10+10+1+0 = 21 in one
        // end of four arrows.
        QTest::newRow("frecce disegnate: limiti con tolleranza")
            << QStringList{linkVisuale("ScoreVisuale40.php", "[[[[1,80,0],[2,0,130],[3,1030,0],[4,0,-1040]]]]")}
            << 21 << 4 << 1 << "X=1,10=1,1=1,M=1" << "";
        // The empty middle end still counts, giving 3 ends for 2 arrows; 0.6 from the centre
        // scores 5, so 10+5 = 15.
        QTest::newRow("tre volée di cui una vuota")
            << QStringList{linkVisuale("ScoreVisuale40.php", "[[[[1,0,0]]],[[]],[[[1,0,-600]]]]")}
            << 15 << 2 << 3 << "X=1,5=1" << "";
        QTest::newRow("visuale HF a 0.3 vale 4")
            << QStringList{linkVisuale("ScoreVisualeHF.php", "[[[[1,300,0],[2,0,0]]]]")}
            << 10 << 2 << 1 << "4=1,6=1" << "";
        // The sheet adds 34 points in 2 ends (4 cells) and the face adds four X for 40 in 2 ends,
        // so 74 points over 4 ends in all.
        QTest::newRow("tabella e visuale sommate")
            << QStringList{linkTabella("scoreT.php", {"10", "9", "8", "7"}),
                           linkVisuale("ScoreVisuale40.php", "[[[[1,0,0],[2,0,0],[3,0,0]]],[[[1,0,0]]]]")}
            << 74 << 8 << 4 << "10=1,9=1,8=1,7=1,X=4" << "";
    }

    void calcola()
    {
        QFETCH(QStringList, links);
        QFETCH(int, punti);
        QFETCH(int, frecce);
        QFETCH(int, volee);
        QFETCH(QString, attese);
        QFETCH(QString, aggiunte);

        // Every row is well formed, so parsing must print no console line.
        tk::CatturaConsole console;
        const DatiStatisticiAllenamento d = CalcolatoreStatistiche::calcola(links);
        QCOMPARE(console.righe(), QStringList{});
        QCOMPARE(d.puntiTotali, punti);
        QCOMPARE(d.frecceTotali, frecce);
        QCOMPARE(d.voleeTotali, volee);

        const Zone z = zone(attese);
        for (const QString &chiave : kChiavi) {
            int n = 0;
            for (const auto &[k, v] : z)
                if (k == chiave)
                    n = v;
            QVERIFY2(d.conteggio(chiave) == n, qPrintable(chiave + ": " + QString::number(d.conteggio(chiave))));
        }
        // Zones beyond the known thirteen are collected in order, for example "12=1" for the row
        // that scores a 12.
        QStringList extra;
        for (size_t i = size_t(kChiavi.size()); i < d.distribuzione.size(); ++i)
            extra << d.distribuzione[i].first + '=' + QString::number(d.distribuzione[i].second);
        QCOMPARE(extra.join(','), aggiunte);

        // The same list as the JSON `score` of a training gives the same figures.
        Json elenco = Json::array();
        // The JSON array overload is checked for points and ends only.
        for (const QString &l : links)
            elenco.push_back(json::stringa(l));
        const DatiStatisticiAllenamento j = CalcolatoreStatistiche::calcola(elenco);
        QCOMPARE(j.puntiTotali, punti);
        QCOMPARE(j.voleeTotali, volee);
    }

    // calcolaPunteggioDaCoordinate picks the face from the link's page name. On the 40 face, 0.08
    // is still X, 1.03 is still 1 and 1.04 is M. The HF face gives 6 at the centre and 4 at 0.3.
    void zonaDaCoordinate_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<double>("distanza");
        QTest::addColumn<QString>("zona");

        const QString v40 = "https://saettix.test/ScoreVisuale/ScoreVisuale40.php";
        const QString hf = "https://saettix.test/ScoreVisuale/ScoreVisualeHF.php";
        QTest::newRow("centro") << v40 << 0.0 << "X";
        QTest::newRow("0.08 X") << v40 << 0.08 << "X";
        QTest::newRow("0.13 10") << v40 << 0.13 << "10";
        QTest::newRow("0.535 6") << v40 << 0.53 << "6";
        QTest::newRow("1.03 1") << v40 << 1.03 << "1";
        QTest::newRow("1.04 M") << v40 << 1.04 << "M";
        QTest::newRow("HF centro 6") << hf << 0.0 << "6";
        QTest::newRow("HF 0.3 4") << hf << 0.3 << "4";
        QTest::newRow("HF 1.03 1") << hf << 1.03 << "1";
        // A page name with lowercase "hf" is not read as the HF face, so 0.3 is scored on the
        // other face and gives 8.
        QTest::newRow("hf minuscolo non è campagna") << QString(v40).replace("40", "hf") << 0.3 << "8";
    }

    void zonaDaCoordinate()
    {
        QFETCH(QString, link);
        QFETCH(double, distanza);
        QFETCH(QString, zona);
        // The same distance along +x and along -y must give the same zone, so on these two axes
        // only the distance from the centre matters.
        QCOMPARE(CalcolatoreStatistiche::calcolaPunteggioDaCoordinate(link, distanza, 0), zona);
        QCOMPARE(CalcolatoreStatistiche::calcolaPunteggioDaCoordinate(link, 0, -distanza), zona);
    }

    // On purpose the statistics do not score like the sheets: reduced faces are read
    // with the full ten-ring limits and the compound flag is ignored.
    void regoleProprieDiverseDalloScore()
    {
        // 150 is 0.15: the reduced face's own config scores 10 there, while the statistics count a
        // 9.
        const QString ridotta = linkVisuale("ScoreVisuale40Ridotta.php", "[[[[1,150,0]]]]");
        QCOMPARE(VisualeConfig::config40R().getScore(0.15, 0), QStringLiteral("10"));
        QCOMPARE(CalcolatoreStatistiche::calcola(QStringList{ridotta}).conteggio("9"), 1);

        // The trailing true sets the compound flag. At 0.1 the face config with the flag gives 9;
        // the statistics give a 10 and 10 points.
        const QString compound = linkVisuale("ScoreVisuale40.php", "[[[[1,100,0]]]]", true);
        QCOMPARE(VisualeConfig::config40().getScore(0.1, 0, true), QStringLiteral("9"));
        const DatiStatisticiAllenamento d = CalcolatoreStatistiche::calcola(QStringList{compound});
        QCOMPARE(d.conteggio("10"), 1);
        QCOMPARE(d.puntiTotali, 10);
    }

    // Each bad link is followed by a good 9,9,9 sheet that adds 3 arrows and 1 end. These rows
    // give what the bad link leaves before its error: a good arrow and then a two-element one
    // leave 1 arrow and 1 end, and a 7 after a good end leaves 1 arrow and 2 ends.
    void linkIllegibili_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("frecceRimaste");   // what the bad link added before failing
        QTest::addColumn<int>("voleeRimaste");
        QTest::addColumn<QString>("causa");       // how the console line goes on

        const QString base = "https://saettix.test/score18.php?nome=a&tessera=1&giorno=x&data=";
        const QString visuale = "ScoreVisuale40.php";
        QTest::newRow("base64 non valido") << base + "@@@@" << 0 << 0 << QString("base64 non valido");
        QTest::newRow("non JSON") << base + prova::base64Url("[\"X\",") << 0 << 0 << QString("JSON non valido: ");
        QTest::newRow("non una lista") << base + prova::base64Url("{\"a\":1}") << 0 << 0 << QString("il JSON non è una lista");
        QTest::newRow("UTF-8 non valido") << base + prova::base64Url("[\"\xff\"]") << 0 << 0 << QString("JSON non valido: ");
        QTest::newRow("freccia corta dopo una buona")
            << linkVisuale(visuale, "[[[[1,0,0],[2,5]]]]") << 1 << 1 << QString("freccia incompleta");
        QTest::newRow("volée non lista") << linkVisuale(visuale, "[[[[1,0,0]]],7]") << 1 << 2
                                         << QString("forma dei dati non valida");
        QTest::newRow("coordinata testo") << linkVisuale(visuale, "[[[[1,\"a\",0]]]]") << 0 << 1
                                          << QString("coordinata non numerica");
        QTest::newRow("volée in un oggetto") << linkVisuale(visuale, "{\"a\":1}") << 0 << 0
                                             << QString("forma dei dati non valida");
        QTest::newRow("bersaglio non lista") << linkVisuale(visuale, "[[7]]") << 0 << 1 << QString("forma dei dati non valida");
        QTest::newRow("freccia non lista") << linkVisuale(visuale, "[[[7]]]") << 0 << 1 << QString("freccia non valida");
        QTest::newRow("non un indirizzo") << "nessun link" << 0 << 0 << QString("indirizzo non valido");
    }

    void linkIllegibili()
    {
        QFETCH(QString, link);
        QFETCH(int, frecceRimaste);
        QFETCH(int, voleeRimaste);
        QFETCH(QString, causa);

        tk::CatturaConsole console;
        const DatiStatisticiAllenamento d = CalcolatoreStatistiche::calcola(
            QStringList{link, linkTabella("score18.php", {"9", "9", "9"})});
        // There is exactly one error line, and the good sheet after the bad link is still counted,
        // so an error ends only its own link.
        QCOMPARE(console.righe().size(), 1);
        QVERIFY(console.righe().first().startsWith("Errore parsing score per statistiche: "));
        // Causes ending in ": " are only a prefix, because the parser's own message follows them.
        QVERIFY2(console.righe().first().startsWith("Errore parsing score per statistiche: " + causa),
                 qPrintable(console.righe().first()));
        QCOMPARE(d.frecceTotali, frecceRimaste + 3);
        QCOMPARE(d.voleeTotali, voleeRimaste + 1);
    }
};

// These tests build no widgets, so no GUI application is started.
QTEST_GUILESS_MAIN(TestStatistiche)
#include "tst_statistiche.moc"
