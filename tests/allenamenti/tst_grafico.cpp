// The trend chart: points from the archer record, the painter's geometry and the tap.
#include "record_prova.h"
#include "testi_dipinti.h"
#include "dati_globali.h"
#include "grafico_allenamenti_widget.h"
#include "tipi_allenamento.h"
#include "toolkit/tema.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace prova;

namespace {

// Fixed clock for every test: initTestCase makes DatiGlobali::adesso return it, so "today" is
// 15-03-2026 at 14:30 and every relative date below stays stable.
const QDateTime adesso(QDate(2026, 3, 15), QTime(14, 30));

// Date `indietro` days before the fixed clock, in the day-month-year form the records use. For
// example, giorno(3) gives "12-03-2026" and giorno(30) gives "13-02-2026".
QString giorno(int indietro) { return adesso.date().addDays(-indietro).toString("dd-MM-yyyy"); }

// The chart of `punti`, in plain colours, painted on `tela` of size `dimensione`.
void dipingi(TelaTesti &tela, const QList<PuntoGrafico> &punti, QSize dimensione)
{
    // Only the four colours are set here, so nothing in this drawing depends on the current theme;
    // the texts it paints are what the tests read back.
    ChartPainter cp;
    cp.punti = punti;
    cp.coloreLinea = Qt::red;
    cp.coloreTesto = Qt::black;
    cp.coloreGriglia = Qt::gray;
    cp.coloreSuperficie = Qt::white;
    QPainter p(&tela);
    cp.paint(p, dimensione);
}

// Paints the chart on a recording canvas of the given size, 400 by 250 by default, and returns the
// strings it drew in drawing order.
QStringList testiDipinti(const QList<PuntoGrafico> &punti, QSize dimensione = {400, 250})
{
    TelaTesti tela(dimensione);
    dipingi(tela, punti, dimensione);
    return tela.testi();
}

} // namespace

class TestGrafico : public QObject
{
    Q_OBJECT

private slots:
    // Runs before any test slot. Animations are turned off and the clock is pinned before any
    // widget is built, because the widgets read DatiGlobali::adesso when they filter by period.
    void initTestCase()
    {
        tk::GestoreTema::impostaAnimazioni(false);
        DatiGlobali::adesso = [] { return adesso; };
    }

    // The rows show that parsing overflows instead of rejecting. "31-02-2024" becomes 2 March,
    // because February 2024 has 29 days and 31 − 29 = 2. Month 13 rolls into January of the next
    // year. "2024-02-10" is read as day 2024, month 2, year 10. Text that cannot be split into
    // three numbers gives the full current time, not the start of the day.
    void parseData_data()
    {
        QTest::addColumn<QString>("testo");
        QTest::addColumn<QDateTime>("atteso");
        QTest::newRow("normale") << "05-03-2026" << QDate(2026, 3, 5).startOfDay();
        QTest::newRow("senza zeri") << "5-3-2026" << QDate(2026, 3, 5).startOfDay();
        QTest::newRow("31 febbraio") << "31-02-2024" << QDate(2024, 3, 2).startOfDay();
        QTest::newRow("mese 13") << "10-13-2025" << QDate(2026, 1, 10).startOfDay();
        QTest::newRow("anno in testa") << "2024-02-10" << QDate(10, 1, 1).addMonths(1).addDays(2023).startOfDay();
        QTest::newRow("vuota") << "" << adesso;
        QTest::newRow("due pezzi") << "05-03" << adesso;
        QTest::newRow("barre") << "05/03/2026" << adesso;
        QTest::newRow("lettere") << "aa-03-2026" << adesso;
    }
    void parseData()
    {
        QFETCH(QString, testo);
        QFETCH(QDateTime, atteso);
        QCOMPARE(GraficoAllenamentiWidget::parseData(testo), atteso);
    }

    // Only entries with a numeric tot are kept, in input order, whether tot sits in the query or
    // after '#'. A score of 0 survives, while the linkTot(-1) entry and "tot=abc" give nothing.
    // Null Json gives an empty list.
    void punteggiSingoli()
    {
        const Json score = Json::array({linkTot(250).toStdString(), linkTot(-1).toStdString(),
                                        "https://web.test/ScoreVisuale/ScoreVisuale40.php?nome=a#frecce=3&d=x&tot=287&comp=1",
                                        linkTot(0).toStdString(), "https://web.test/score18.php?tot=abc"});
        QCOMPARE(GraficoAllenamentiWidget::estraiPunteggiSingoli(score), (QList<int>{250, 287, 0}));
        QVERIFY(GraficoAllenamentiWidget::estraiPunteggiSingoli(Json()).isEmpty());
    }

    // Two trainings on one day: 250 and 270, then 290.
    void calcoli_data()
    {
        QTest::addColumn<QString>("calcolo");
        QTest::addColumn<double>("valore");
        QTest::newRow("media") << "Media Giornaliera" << 270.0;
        QTest::newRow("somma") << "Somma Giornaliera" << 810.0;
        QTest::newRow("migliore") << "Miglior Punteggio" << 290.0;
    }
    // Three scores on one day, spread over two trainings. The mean is (250 + 270 + 290) / 3 = 270,
    // the sum is 810 and the best is 290. "Indoor, V.40cmR." still passes the "Indoor" filter. The
    // single point points at training 1, the later one, in list 1.
    void calcoli()
    {
        QFETCH(QString, calcolo);
        QFETCH(double, valore);
        DatiGlobali::arciere = record(Json::array({allenamento(giorno(3), "Indoor", {linkTot(250), linkTot(270)}),
                                                   allenamento(giorno(3), "Indoor, V.40cmR.", {linkTot(290)})}));
        GraficoAllenamentiWidget g;
        g.resize(400, 400);
        g.impostaScelte("Indoor", "Tutto", "Personali", calcolo);
        QCOMPARE(g.punti().size(), 1);
        QCOMPARE(g.punti()[0].valore, valore);
        QCOMPARE(g.punti()[0].indiceAllenamento, 1);
        QCOMPARE(g.punti()[0].indiceLista, 1);
        QCOMPARE(g.punti()[0].dataGiorno, adesso.date().addDays(-3));
    }

    // The expected values show that type matching is case-sensitive: "indoor" with 999 is
    // excluded. A training without tot adds no point. "Ultimo mese" keeps 29 days ago but drops 30
    // days ago.
    void selezione_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("periodo");
        QTest::addColumn<QString>("sorgente");
        QTest::addColumn<QList<double>>("valori");
        // personal: 30 days ago 100, 29 days ago 110, "indoor" 999, no tot, Targa 300;
        // assigned: 29 days ago 200 (same day as 110).
        QTest::newRow("tutto") << "Indoor" << "Tutto" << "Personali" << QList<double>{100, 110};
        QTest::newRow("auto") << "Indoor" << "Auto Range" << "Personali" << QList<double>{100, 110};
        QTest::newRow("ultimo mese") << "Indoor" << "Ultimo mese" << "Personali" << QList<double>{110};
        QTest::newRow("assegnati") << "Indoor" << "Tutto" << "Assegnati" << QList<double>{200};
        // With both sources, personal 110 and assigned 200 fall on the same day and average to
        // 155.
        QTest::newRow("entrambi") << "Indoor" << "Tutto" << "Entrambi" << QList<double>{100, 155};
        QTest::newRow("targa") << "Targa" << "Ultimi 3 mesi" << "Personali" << QList<double>{300};
        QTest::newRow("hf vuoto") << "HF" << "Tutto" << "Entrambi" << QList<double>{};
    }
    // The record holds a personal list and an assigned list. The Targa training 60 days ago
    // carries a round name and is counted within "Ultimi 3 mesi".
    void selezione()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, periodo);
        QFETCH(QString, sorgente);
        QFETCH(QList<double>, valori);
        DatiGlobali::arciere = record(Json::array({allenamento(giorno(30), "Indoor", {linkTot(100)}),
                                                   allenamento(giorno(29), "Indoor", {linkTot(110)}),
                                                   allenamento(giorno(5), "indoor", {linkTot(999)}),
                                                   allenamento(giorno(4), "Indoor", {linkTot(-1)}),
                                                   allenamento(giorno(60), "Targa", {linkTot(300)}, "1440 Round (FITA)")}),
                                      Json::array({allenamento(giorno(29), "Indoor, V.40cm", {linkTot(200)})}));
        GraficoAllenamentiWidget g;
        g.impostaScelte(tipo, periodo, sorgente, "Media Giornaliera");
        QList<double> trovati;
        for (const PuntoGrafico &p : g.punti())
            trovati.append(p.valore);
        QCOMPARE(trovati, valori);
        // On a shared day the point refers to list 2, the assigned one.
        if (sorgente == "Entrambi" && tipo == "Indoor")
            QCOMPARE(g.punti().back().indiceLista, 2);   // the assigned one wins the day
    }

    // The empty date parses to the current time, so it counts as today and falls inside the last
    // month. "2024-02-10" parses to year 10 and is filtered out.
    void dataIllegibileContaOra()
    {
        DatiGlobali::arciere = record(Json::array({allenamento("", "Indoor", {linkTot(120)}),
                                                   allenamento("2024-02-10", "Indoor", {linkTot(130)})}));
        GraficoAllenamentiWidget g;
        g.impostaScelte("Indoor", "Ultimo mese", "Personali", "Media Giornaliera");
        QCOMPARE(g.punti().size(), 1);
        QCOMPARE(g.punti()[0].valore, 120.0);
        QCOMPARE(g.punti()[0].dataGiorno, adesso.date());
    }

    // A "vet" holding a single empty array, and then a record with no "vet" at all, both yield no
    // points. aggiorna recomputes from the current DatiGlobali::arciere without new choices.
    void vetCorto()
    {
        DatiGlobali::arciere = Json{{"vet", Json::array({Json::array()})}};
        GraficoAllenamentiWidget g;
        g.impostaScelte("Indoor", "Tutto", "Entrambi", "Media Giornaliera");
        QVERIFY(g.punti().isEmpty());
        DatiGlobali::arciere = Json::object();
        g.aggiorna();
        QVERIFY(g.punti().isEmpty());
    }

    // The rows imply that points span x 40 to 380 of a 400 px width, with a single point at 210. A
    // tap hits when it is less than 30 px away: 29 hits and 30 misses. The midpoint 125 is 85 px
    // from both 40 and 210, so it selects nothing.
    void tocco_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("atteso");   // -1: none
        // W = 400: one point at 210; three points at 40, 210, 380.
        QTest::newRow("uno al centro") << 1 << 210.0 << 0;
        QTest::newRow("uno a 29") << 1 << 239.0 << 0;
        QTest::newRow("uno a 30") << 1 << 240.0 << -1;
        QTest::newRow("tre, il primo") << 3 << 50.0 << 0;
        QTest::newRow("tre, il secondo") << 3 << 200.0 << 1;
        QTest::newRow("tre, a metà") << 3 << 125.0 << -1;
        QTest::newRow("vuoto") << 0 << 10.0 << -1;
    }
    void tocco()
    {
        QFETCH(int, n);
        QFETCH(double, x);
        QFETCH(int, atteso);
        // A static call, so hit testing is checked without a widget: point count, width and tap x
        // go in, and an optional index comes out.
        const std::optional<int> i = ChartPainter::puntoToccato(n, 400, x);
        QCOMPARE(i.value_or(-1), atteso);
    }

    // The click lands near the single point, just right of the area's centre. The signal carries
    // training index 1, the later training of the day, and list 1. The click at x = 20 is too far
    // from that point and emits nothing.
    void toccoApreLUltimoDelGiorno()
    {
        DatiGlobali::arciere = record(Json::array({allenamento(giorno(3), "Indoor", {linkTot(250), linkTot(270)}),
                                                   allenamento(giorno(3), "Indoor", {linkTot(290)})}));
        GraficoAllenamentiWidget g;
        g.resize(400, 400);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        // QSignalSpy records each emission's arguments; [0][0] and [0][1] are the first emission's
        // two values.
        QSignalSpy scelto(&g, &GraficoAllenamentiWidget::puntoScelto);
        QTest::mouseClick(g.area(), Qt::LeftButton, {}, QPoint(g.area()->width() / 2 + 10, 10));
        QCOMPARE(scelto.count(), 1);
        QCOMPARE(scelto[0][0].toInt(), 1);
        QCOMPARE(scelto[0][1].toInt(), 1);
        QTest::mouseClick(g.area(), Qt::LeftButton, {}, QPoint(20, 100));
        QCOMPARE(scelto.count(), 1);
    }

    // For one value of 270, the axis runs from 265 to 275 in steps of 2, giving six labels. Adding
    // the value label and the "05/03" date makes exactly 8 texts.
    void unPuntoEtichetteGriglia()
    {
        const QStringList t = testiDipinti({{QDate(2026, 3, 5), 270, 0, 1}});
        for (const char *e : {"265", "267", "269", "271", "273", "275", "270", "05/03"})
            QVERIFY2(t.contains(e), qPrintable(t.join(',')));
        QCOMPARE(t.size(), 8);
    }

    // Every text that is neither one of the 6 axis labels nor a date (contains '/') is a value
    // label. Crowding must drop some of each kind but keep more than two.
    void etichetteSaltate()
    {
        // 30 points 12 px apart: value labels and dates cannot all fit.
        QList<PuntoGrafico> punti;
        for (int i = 0; i < 30; ++i)
            punti.append({QDate(2026, 1, 1).addDays(i), 200.0 + (i % 2) * 50, i, 1});
        const QStringList t = testiDipinti(punti);
        const int date = int(std::count_if(t.begin(), t.end(), [](const QString &s) { return s.contains('/'); }));
        QVERIFY2(date > 2 && date < 30, qPrintable(QString::number(date)));
        const int valori = int(t.size()) - 6 - date;
        QVERIFY2(valori > 2 && valori < 30, qPrintable(QString::number(valori)));
        // Far apart: everything is drawn.
        const QStringList due = testiDipinti({{QDate(2026, 1, 1), 200, 0, 1}, {QDate(2026, 1, 9), 250, 1, 1}});
        // 6 axis labels, 2 values and 2 dates: nothing is skipped.
        QCOMPARE(due.size(), 6 + 2 + 2);
    }

    // The first point sits on the y axis: its value label stays right of the
    // axis numbers, the last one inside the box (trend and instructor charts).
    void etichetteFuoriDallAsse_data()
    {
        QTest::addColumn<QList<double>>("valori");
        QTest::addColumn<int>("larghezza");
        QTest::newRow("un punto") << QList<double>{1440} << 400;
        QTest::newRow("due punti") << QList<double>{1440, 1500} << 400;
        QTest::newRow("primo in alto") << QList<double>{1500, 1440, 1460} << 360;
        QTest::newRow("due cifre") << QList<double>{20, 95} << 300;
    }
    // Value labels are measured with the bold 12 font and axis labels with the 10 font. Values
    // must start at x ≥ 40 and end within the width, while axis labels end by x = 36, so they
    // never overlap. The last check requires exactly six axis labels.
    void etichetteFuoriDallAsse()
    {
        QFETCH(QList<double>, valori);
        QFETCH(int, larghezza);
        QList<PuntoGrafico> punti;
        for (int i = 0; i < valori.size(); ++i)
            punti.append({QDate(2026, 1, 1).addDays(i * 10), valori[i], i, 1});
        const QSize dimensione(larghezza, 250);
        TelaTesti tela(dimensione);
        dipingi(tela, punti, dimensione);
        QStringList numeriValori;
        for (double v : valori)
            numeriValori << QString::number(qint64(v));
        const QFontMetricsF mg(tk::tema().font(12, true)), mp(tk::tema().font(10));
        int valoriDipinti = 0, asse = 0;
        for (const RegistroTesti::Testo &t : tela.motore.testi) {
            if (t.testo.contains('/'))
                continue;   // dates
            if (numeriValori.contains(t.testo)) {
                ++valoriDipinti;
                QVERIFY2(t.base.x() >= 40, qPrintable(QStringLiteral("%1 a %2").arg(t.testo).arg(t.base.x())));
                QVERIFY(t.base.x() + mg.horizontalAdvance(t.testo) <= larghezza);
            } else {
                ++asse;
                QVERIFY(t.base.x() + mp.horizontalAdvance(t.testo) <= 36);
            }
        }
        QCOMPARE(valoriDipinti, int(valori.size()));
        QCOMPARE(asse, 6);
    }

    // Exact-colour pixel counting only works with a known theme, hence light mode first. More than
    // 50 pixels in the Targa colour show that the line uses the type's colour.
    void nessunDatoEColoreTarga()
    {
        tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
        DatiGlobali::arciere = record(Json::array({allenamento(giorno(10), "Targa", {linkTot(300)}, "1440 Round (FITA)"),
                                                   allenamento(giorno(5), "Targa", {linkTot(320)}, "1440 Round (FITA)")}));
        GraficoAllenamentiWidget g;
        g.resize(400, 400);
        g.impostaScelte("Targa", "Tutto", "Personali", "Media Giornaliera");
        const QColor targa = TipiAllenamento::getColorePerTipo("Targa");
        const QImage img = g.area()->grab().toImage();
        int trovati = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) == targa)
                    ++trovati;
        QVERIFY2(trovati > 50, qPrintable(QString::number(trovati)));

        // After switching to a type with no data, the grab must contain no pixel of that colour,
        // so the old drawing cannot linger.
        g.impostaScelte("HF", "Tutto", "Personali", "Media Giornaliera");
        QVERIFY(g.punti().isEmpty());
        const QImage vuota = g.area()->grab().toImage();
        for (int y = 0; y < vuota.height(); ++y)
            for (int x = 0; x < vuota.width(); ++x)
                QVERIFY(vuota.pixelColor(x, y) != targa);
    }

    // The chart is drawn once and copied by the repaints that follow (a page pushed over
    // the hub repaints it twice); drawn again when its data, the theme or its size change.
    void disegnatoUnaVolta()
    {
        tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
        int disegni = 0;
        const QList<PuntoGrafico> punti = {{QDate(2026, 3, 1), 300, 0, 1}, {QDate(2026, 3, 2), 320, 1, 1}};
        // The first argument builds the painter and counts each build. Comparing that count after
        // each step tells a real redraw apart from a copied image.
        AreaGrafico area(
            [&] {
                ++disegni;
                ChartPainter cp;
                cp.punti = punti;
                cp.coloreLinea = Qt::red;
                return cp;
            },
            [](double) {}, nullptr);
        area.resize(400, 250);
        // Two grabs in a row cost one build and give identical images.
        const QImage prima = area.grab().toImage();
        const QImage seconda = area.grab().toImage();
        QCOMPARE(disegni, 1);
        QCOMPARE(seconda, prima);
        // ridisegna, a resize and a theme change each force exactly one new build.
        area.ridisegna();
        area.grab();
        QCOMPARE(disegni, 2);
        area.resize(300, 250);
        area.grab();
        QCOMPARE(disegni, 3);
        tk::GestoreTema::istanza().applica(tk::ModalitaTema::Scuro, tk::Animato::No);
        const QImage scura = area.grab().toImage();
        QCOMPARE(disegni, 4);
        // A pixel near the top differs between the dark-theme grab and the light one.
        QVERIFY(scura.pixelColor(150, 5) != prima.pixelColor(150, 5));
        // Restores the light theme so the dark mode set above does not carry into anything that
        // runs afterwards.
        tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
    }
};

// TestGrafico is declared in this .cpp, so the moc output must be included here for Q_OBJECT to
// link. QTEST_MAIN builds the application and runs the slots in declaration order.
QTEST_MAIN(TestGrafico)
#include "tst_grafico.moc"
