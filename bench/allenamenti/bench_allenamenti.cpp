// The trend chart in the same run as plain Qt references that share no code with
// the project: the points of 1,000 trainings of three stored sheets against
// reading `tot` of the same 3,000 links with QUrl and QUrlQuery; the painting of
// 365 points at 1280 x 250 against a minimal QPainter drawing of the same path
// and dots; the personal list of the 1,000 trainings against a QListView over a
// QStringListModel of their titles. Prints the median of each over several rounds and their ratio.
#include "dati_globali.h"
#include "grafico_allenamenti_widget.h"
#include "link_score.h"
#include "lista_allenamenti_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QStringListModel>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <vector>

namespace {

// Odd counts: 1,000 trainings of three sheets each give the 3,000 links, and 15 rounds give each
// median a single middle value.
constexpr int kAllenamenti = 1000;
constexpr int kGiri = 15;

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs f kGiri times and returns the median in milliseconds. The first round, which pays the
// warm-up costs, is included in that median.
template<typename F>
double misura(F f)
{
    std::vector<double> tempi;
    for (int i = 0; i < kGiri; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        tempi.push_back(t.nsecsElapsed() / 1e6);
    }
    return mediana(tempi);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTextStream out(stdout);

    // 1,000 indoor trainings, one every day backwards, three table sheets each.
    Json personali = Json::array();
    QStringList link;
    const QDate oggi = QDate::currentDate();
    for (int i = 0; i < kAllenamenti; ++i) {
        // Training i is dated i days before today, in dd-MM-yyyy form.
        const QString g = oggi.addDays(-i).toString("dd-MM-yyyy");
        Json score = Json::array();
        for (int s = 0; s < 3; ++s) {
            // tot is 250 + (i*7 + s*13) % 60, so it falls between 250 and 309. For example, i = 1
            // and s = 2 give 33, so tot is 283.
            const QString l = "https://saettix.test/score18.php?nome=Rossi%20Mario&tessera=123456&giorno=" + g
                              + "&data=WyIxMCIsIjkiXQ%3D%3D&tot=" + QString::number(250 + (i * 7 + s * 13) % 60);
            link << l;
            score.push_back(l.toStdString());
        }
        personali.push_back(Json{{"data", g.toStdString()}, {"cose_da_fare", ""}, {"descrizione", ""}, {"tipo", "Indoor"},
                                 {"tipo_gara_ufficiale", "18 m"}, {"allenamento_privato", false}, {"score", score}});
    }
    // The 1,000 trainings go in slot 1 of the four-slot "vet" array. The other slots stay empty.
    DatiGlobali::arciere = Json{{"vet", Json::array({Json::array(), personali, Json::array(), ""})}};

    GraficoAllenamentiWidget grafico;
    grafico.impostaScelte("Indoor", "Tutto", "Personali", "Media Giornaliera");
    // Every measured task adds to controllo, and main returns 1 if it is still 0.
    qint64 controllo = 0;
    // The chart's point preparation, the QUrlQuery reading of tot and LinkScore::totale all work
    // over the same 3,000 links, and the two ratios are taken from these times.
    const double tPunti = misura([&] { controllo += grafico.preparaDati().size(); });
    const double tUrl = misura([&] {
        for (const QString &l : link)
            controllo += QUrlQuery(QUrl(l).query()).queryItemValue("tot").toInt();
    });
    const double tTotale = misura([&] {
        for (const QString &l : link)
            controllo += LinkScore::totale(l).value_or(0);
    });
    out << "LinkScore::totale dei 3000 score: " << tTotale << " ms; punti / totale: " << tPunti / tTotale << Qt::endl;
    out << "Punti del grafico (1000 allenamenti, 3000 score): " << tPunti << " ms; lettura di tot con QUrlQuery: "
        << tUrl << " ms; rapporto " << tPunti / tUrl << Qt::endl;

    // 365 points painted.
    ChartPainter cp;
    for (int i = 0; i < 365; ++i)
        cp.punti.append({oggi.addDays(i - 365), 250.0 + (i * 37) % 60, i, 1});
    cp.coloreLinea = QColor(0x8E, 0xC7, 0x3E);
    cp.coloreTesto = Qt::black;
    cp.coloreGriglia = Qt::lightGray;
    cp.coloreSuperficie = Qt::white;
    QImage tela(1280, 250, QImage::Format_ARGB32_Premultiplied);
    const double tPittore = misura([&] {
        // Clearing the canvas each round means every paint starts from the same white image.
        tela.fill(Qt::white);
        QPainter p(&tela);
        cp.paint(p, tela.size());
    });
    const double tMinimo = misura([&] {
        tela.fill(Qt::white);
        QPainter p(&tela);
        p.setRenderHint(QPainter::Antialiasing);
        QList<QPointF> pos;
        for (int i = 0; i < 365; ++i)
            pos << QPointF(40 + i * (1280 - 60) / 364.0, 220 - ((i * 37) % 60) * 3.0);
        QPainterPath path(pos[0]);
        for (int i = 0; i + 1 < pos.size(); ++i) {
            // Both control points sit at the midpoint x, at the heights of the two ends, so the
            // curve leaves and reaches each point level.
            const double mx = (pos[i].x() + pos[i + 1].x()) / 2;
            path.cubicTo(QPointF(mx, pos[i].y()), QPointF(mx, pos[i + 1].y()), pos[i + 1]);
        }
        p.setPen(QPen(Qt::green, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        // A green disc of radius 5 with a white disc of radius 2.5 on top draws each point as a
        // ring.
        for (const QPointF &c : pos) {
            p.setBrush(Qt::green);
            p.drawEllipse(c, 5, 5);
            p.setBrush(Qt::white);
            p.drawEllipse(c, 2.5, 2.5);
        }
    });
    out << "Pittura di 365 punti a 1280x250: " << tPittore << " ms; QPainter minimo: " << tMinimo << " ms; rapporto "
        << tPittore / tMinimo << Qt::endl;

    // The personal list of the 1,000 trainings, built and laid out.
    const double tLista = misura([&] {
        // The page is built, shown, rebuilt and laid out inside each timed round, so construction
        // counts in the time.
        ListaAllenamentiPage pagina(1, QStringLiteral("Personale"));
        pagina.resize(480, 900);
        pagina.show();
        pagina.ricostruisciOra();
        // One pass of the event loop handles the pending layout and show events before the round's
        // time is read.
        QCoreApplication::processEvents();
        controllo += pagina.findChildren<QWidget *>(QStringLiteral("rigaAllenamento")).size();
    });
    QStringList titoli;
    // The list view's rows are the training dates, one per training.
    for (const Json &t : personali)
        titoli << QString::fromStdString(t["data"].get<std::string>());
    const double tVista = misura([&] {
        // The model and view are also built fresh each round, to match the cost the page pays.
        QStringListModel modello(titoli);
        QListView vista;
        vista.setModel(&modello);
        vista.resize(480, 900);
        vista.show();
        QCoreApplication::processEvents();
        controllo += modello.rowCount();
    });
    out << "Lista di 1000 allenamenti: " << tLista << " ms; QListView su QStringListModel: " << tVista
        << " ms; rapporto " << tLista / tVista << Qt::endl;
    return controllo == 0 ? 1 : 0;
}
