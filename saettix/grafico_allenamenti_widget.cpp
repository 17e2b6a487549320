/*
 * Draws a line chart of training scores per day, read from DatiGlobali::arciere["vet"] lists 1 and
 * 2 and filtered by four menu choices. GraficoAllenamentiWidget owns the choices (ScelteGrafico)
 * and the drawing box (AreaGrafico). Any change calls aggiorna, which rebuilds the points in
 * preparaDati and invalidates the box. The box caches its painting in a pixmap and asks a callback
 * for a fresh ChartPainter only when the cache is stale. A click is mapped to the nearest point
 * with the same xPunto geometry the painter uses, and opens that training's detail page.
 */
#include "grafico_allenamenti_widget.h"

#include "dati_globali.h"
#include "dettaglio_allenamento_page.h"
#include "link_score.h"
#include "tipi_allenamento.h"
#include "toolkit/menu_etichettato.h"
#include "toolkit/navigatore.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QComboBox>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Truncates toward zero: 9.9 gives "9" and -2.5 gives "-2".
QString troncato(double v) { return QString::number(qint64(std::trunc(v))); }

QFont fontGrafico(int pixel, bool grassetto)
{
    QFont f = tk::tema().font(pixel, grassetto);
    return f;
}

// Scales the colour's existing alpha rather than replacing it.
QColor attenuato(QColor c, double opacita)
{
    c.setAlphaF(c.alphaF() * opacita);
    return c;
}

} // namespace

// ---- ChartPainter -----------------------------------------------------------

double ChartPainter::xPunto(int i, int n, double larghezza)
{
    // A 40 px left margin holds the axis numbers and a 20 px right margin is kept. A single point
    // is centred. Example: width 460 with n = 3 gives x = 40, 240, 440.
    if (n == 1)
        return 40 + (larghezza - 60) / 2;
    return 40 + i * (larghezza - 60) / (n - 1);
}

std::optional<int> ChartPainter::puntoToccato(int n, double larghezza, double x)
{
    // The nearest point is chosen by x alone. Ties keep the earlier point (strict <), and n = 0
    // yields nullopt.
    std::optional<int> migliore;
    double distanza = 0;
    for (int i = 0; i < n; ++i) {
        const double d = std::abs(xPunto(i, n, larghezza) - x);
        if (!migliore || d < distanza) {
            migliore = i;
            distanza = d;
        }
    }
    // A click more than 30 px from every point selects nothing.
    if (migliore && distanza < 30)
        return migliore;
    return std::nullopt;
}

// The card outline is drawn even with no data, and the empty message goes inside it. Theme colours
// are copied into the members before paint, because paint is const and reads them.
void ChartPainter::paintCard(QPainter &p, const QRect &area)
{
    const tk::Tema &t = tk::tema();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.divisore, 1));
    p.setBrush(t.superficie);
    // The half-pixel inset keeps the 1 px border inside the area.
    p.drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    if (punti.isEmpty()) {
        p.setPen(t.testoSecondario);
        p.setFont(t.font(t.testoCorpo));
        p.drawText(area, Qt::AlignCenter, QStringLiteral("Nessun dato per questo periodo"));
        return;
    }
    coloreTesto = t.testoSuSuperficie;
    coloreGriglia = t.divisore;
    coloreSuperficie = t.superficie;
    p.save();
    p.translate(area.topLeft());
    paint(p, area.size());
    p.restore();
}

void ChartPainter::paint(QPainter &p, QSizeF dimensione) const
{
    if (punti.isEmpty())
        return;
    const double W = dimensione.width();
    const double H = dimensione.height();
    const int n = int(punti.size());

    double lo = punti.front().valore, hi = lo;
    for (const PuntoGrafico &pt : punti) {
        lo = std::min(lo, pt.valore);
        hi = std::max(hi, pt.valore);
    }
    // The range is padded by 15 % of the span, with the lower end never below 0. Example: values
    // 200 to 300 give 185 to 315. A flat series gets ±5 (all 50 gives 45 to 55), which also avoids
    // dividing by zero below.
    if (lo != hi) {
        const double m = (hi - lo) * 0.15;
        lo = std::max(0.0, lo - m);
        hi = hi + m;
    } else {
        lo -= 5;
        hi += 5;
    }
    // The base line sits 30 px above the bottom to leave room for dates. The plot height H - 70
    // leaves 40 px on top for value labels.
    const double base = H - 30;
    const double h = H - 70;

    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // Grid and its labels.
    const QFont piccolo = fontGrafico(10, false);
    p.setFont(piccolo);
    const QFontMetricsF mp(piccolo);
    // Six grid lines at fifths of the range, each labelled with its truncated value.
    for (int i = 0; i <= 5; ++i) {
        const double y = base - i * h / 5;
        p.setPen(QPen(coloreGriglia, 1));
        p.drawLine(QPointF(40, y), QPointF(W - 20, y));
        const QString t = troncato(lo + i * (hi - lo) / 5);
        const double lt = mp.horizontalAdvance(t);
        p.setPen(attenuato(coloreTesto, 0.6));
        // The label is right-aligned so it ends 5 px left of the 40 px axis.
        p.drawText(QRectF(40 - 5 - lt, y - mp.height() / 2, lt, mp.height()), Qt::AlignRight | Qt::AlignVCenter, t);
    }

    QList<QPointF> pos;
    pos.reserve(n);
    for (int i = 0; i < n; ++i)
        pos.append({xPunto(i, n, W), base - (punti[i].valore - lo) / (hi - lo) * h});

    if (n >= 2) {
        // Both control points sit at the horizontal midpoint, one at each end's height. So each
        // segment leaves and enters flat, and its y stays between its two points.
        QPainterPath path(pos[0]);
        for (int i = 0; i + 1 < n; ++i) {
            const double mx = (pos[i].x() + pos[i + 1].x()) / 2;
            path.cubicTo(QPointF(mx, pos[i].y()), QPointF(mx, pos[i + 1].y()), pos[i + 1]);
        }
        p.setPen(QPen(coloreLinea, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }

    p.setPen(Qt::NoPen);
    // Each point is a line-coloured disc with a surface-coloured centre.
    for (const QPointF &c : pos) {
        p.setBrush(coloreLinea);
        p.drawEllipse(c, 5, 5);
        p.setBrush(coloreSuperficie);
        p.drawEllipse(c, 2.5, 2.5);
    }

    // Value labels: below when the point is lower on screen than its neighbours say.
    const QFont grassetto = fontGrafico(12, true);
    p.setFont(grassetto);
    const QFontMetricsF mg(grassetto);
    // Labels above and labels below are spaced separately, so an upper and a lower label may share
    // the same x range.
    double ultimoSopra = -999, ultimoSotto = -999;
    p.setPen(coloreTesto);
    for (int i = 0; i < n; ++i) {
        bool sotto = false;
        if (n >= 2) {
            // End points compare with their single neighbour. Inner points compare with the mean
            // of both neighbours.
            if (i == 0)
                sotto = pos[0].y() > pos[1].y();
            else if (i == n - 1)
                sotto = pos[i].y() > pos[i - 1].y();
            else
                sotto = pos[i].y() > (pos[i - 1].y() + pos[i + 1].y()) / 2;
        }
        const QString t = troncato(punti[i].valore);
        const double lt = mg.horizontalAdvance(t);
        // Centred on the point, kept right of the y-axis numbers and inside the box.
        const double sinistra = std::clamp(pos[i].x() - lt / 2, 40.0 + 2, std::max(42.0, W - 2 - lt));
        double &ultimo = sotto ? ultimoSotto : ultimoSopra;
        // A label is skipped when it would start within 10 px of the previous label's right edge
        // on the same side.
        if (sinistra <= ultimo + 10)
            continue;
        const double top = sotto ? pos[i].y() + 9 : pos[i].y() - 9 - mg.height();
        p.drawText(QRectF(sinistra, top, lt, mg.height()), Qt::AlignCenter, t);
        ultimo = sinistra + lt;
    }

    // Dates under the base line.
    p.setFont(piccolo);
    p.setPen(attenuato(coloreTesto, 0.6));
    double ultimaData = -999;
    for (int i = 0; i < n; ++i) {
        const QString t = punti[i].dataGiorno.toString(QStringLiteral("dd/MM"));
        const double lt = mp.horizontalAdvance(t);
        const double sinistra = pos[i].x() - lt / 2;
        // Dates need a 15 px gap; crowded ones are dropped.
        if (sinistra <= ultimaData + 15)
            continue;
        p.drawText(QRectF(sinistra, base + 8, lt, mp.height()), Qt::AlignCenter, t);
        ultimaData = sinistra + lt;
    }
    p.restore();
}

// ---- the box ----------------------------------------------------------------

AreaGrafico::AreaGrafico(std::function<ChartPainter()> pittore, std::function<void(double)> tocco, QWidget *genitore)
    : QWidget(genitore), m_pittore(std::move(pittore)), m_tocco(std::move(tocco))
{
    // Fixed at 250 px high and as wide as the layout allows. A theme change invalidates the cached
    // drawing.
    setObjectName(QStringLiteral("areaGrafico"));
    setFixedHeight(250);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&tk::GestoreTema::istanza(), &tk::GestoreTema::temaCambiato, this, &AreaGrafico::ridisegna);
}

void AreaGrafico::ridisegna()
{
    // Only marks the cache stale. The pixmap is rebuilt on the next paintEvent.
    m_disegnoValido = false;
    update();
}

void AreaGrafico::paintEvent(QPaintEvent *)
{
    const qreal dpr = devicePixelRatioF();
    const QSize lato = (QSizeF(size()) * dpr).toSize();
    // The pixmap is sized in device pixels. It is rebuilt when invalidated or when the size or
    // pixel ratio changes, so a resize redraws with the new width.
    if (!m_disegnoValido || m_disegno.size() != lato || m_disegno.devicePixelRatio() != dpr) {
        m_disegno = QPixmap(lato);
        m_disegno.setDevicePixelRatio(dpr);
        m_disegno.fill(Qt::transparent);
        QPainter c(&m_disegno);
        // The callback builds a fresh painter with the widget's current points and type colour.
        ChartPainter cp = m_pittore();
        cp.paintCard(c, rect());
        m_disegnoValido = true;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_disegno);
}

void AreaGrafico::mouseReleaseEvent(QMouseEvent *e)
{
    // x is in widget coordinates, the same width paintCard draws into, so puntoToccato can reuse
    // xPunto.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        m_tocco(e->position().x());
}

// ---- the choices --------------------------------------------------------------

ScelteGrafico::ScelteGrafico(QStringList sorgenti, QString sorgente)
    : m_sorgenti(std::move(sorgenti))
    , m_tipo(GraficoAllenamentiWidget::opzioniTipo().front())
    , m_periodo(GraficoAllenamentiWidget::opzioniPeriodo().front())
    , m_sorgente(std::move(sorgente))
    , m_calcolo(GraficoAllenamentiWidget::opzioniCalcolo().front())
{
}

// Menu i is set from valori[i]. This relies on costruisci appending the menus in the order tipo,
// periodo, sorgente, calcolo. Signals are blocked so no change callback fires, and the caller
// refreshes once. Before costruisci, m_menu is empty and only the fields change.
void ScelteGrafico::imposta(const QString &tipo, const QString &periodo, const QString &sorgente, const QString &calcolo)
{
    m_tipo = tipo;
    m_periodo = periodo;
    m_sorgente = sorgente;
    m_calcolo = calcolo;
    const QString valori[] = {tipo, periodo, sorgente, calcolo};
    for (int i = 0; i < int(m_menu.size()); ++i) {
        const QSignalBlocker b(m_menu[i]);
        m_menu[i]->setCurrentText(valori[i]);
    }
}

QGridLayout *ScelteGrafico::costruisci(const std::function<void()> &cambiato)
{
    // Each menu gets the address of its field and the shared callback. Its combo box is kept for
    // imposta.
    m_menu.clear();
    const auto menu = [&](const QString &etichetta, const QStringList &opzioni, QString *scelta) {
        const tk::MenuEtichettato m = tk::menuEtichettato(etichetta, opzioni, scelta, cambiato);
        m_menu.append(m.tendina);
        return m.widget;
    };
    auto *griglia = new QGridLayout;
    griglia->setHorizontalSpacing(8);
    griglia->setVerticalSpacing(10);
    griglia->setColumnStretch(0, 1);
    griglia->setColumnStretch(1, 1);
    griglia->addWidget(menu(QStringLiteral("Tipo"), GraficoAllenamentiWidget::opzioniTipo(), &m_tipo), 0, 0);
    griglia->addWidget(menu(QStringLiteral("Periodo"), GraficoAllenamentiWidget::opzioniPeriodo(), &m_periodo), 0, 1);
    griglia->addWidget(menu(QStringLiteral("Sorgente"), m_sorgenti, &m_sorgente), 1, 0);
    griglia->addWidget(menu(QStringLiteral("Calcolo"), GraficoAllenamentiWidget::opzioniCalcolo(), &m_calcolo), 1, 1);
    return griglia;
}

std::optional<int> ScelteGrafico::giorniPeriodo() const
{
    // Any other period, "Auto Range" and "Tutto" included, gives nullopt, which preparaDati treats
    // as no lower bound.
    if (m_periodo == QLatin1String("Ultimo mese"))
        return 30;
    if (m_periodo == QLatin1String("Ultimi 3 mesi"))
        return 90;
    if (m_periodo == QLatin1String("Ultimi 6 mesi"))
        return 180;
    if (m_periodo == QLatin1String("Ultimo anno"))
        return 365;
    return std::nullopt;
}

// Needs a non-empty list, because front() is read; preparaDati only builds days that have totals.
// Example: 300, 280, 290 give an average of 290, a sum of 870 and a best of 300. Any unmatched
// choice falls back to the average.
double ScelteGrafico::valoreGiorno(const QList<int> &totali) const
{
    double somma = 0;
    int massimo = totali.front();
    for (int v : totali) {
        somma += v;
        massimo = std::max(massimo, v);
    }
    if (m_calcolo == QLatin1String("Somma Giornaliera"))
        return somma;
    if (m_calcolo == QLatin1String("Miglior Punteggio"))
        return massimo;
    return somma / double(totali.size());
}

// ---- the widget -------------------------------------------------------------

const QStringList &GraficoAllenamentiWidget::opzioniTipo()
{
    static const QStringList o = {"Indoor", "Targa", "HF", "3D", "Trofeo Pinocchio", "Trofeo Coni"};
    return o;
}
const QStringList &GraficoAllenamentiWidget::opzioniPeriodo()
{
    static const QStringList o = {"Auto Range", "Ultimo mese", "Ultimi 3 mesi", "Ultimi 6 mesi", "Ultimo anno", "Tutto"};
    return o;
}
const QStringList &GraficoAllenamentiWidget::opzioniSorgente()
{
    static const QStringList o = {"Personali", "Assegnati", "Entrambi"};
    return o;
}
const QStringList &GraficoAllenamentiWidget::opzioniCalcolo()
{
    static const QStringList o = {"Media Giornaliera", "Somma Giornaliera", "Miglior Punteggio"};
    return o;
}

GraficoAllenamentiWidget::GraficoAllenamentiWidget(QWidget *genitore)
    : QWidget(genitore)
    , m_scelte(opzioniSorgente(), opzioniSorgente().front())
{
    setObjectName(QStringLiteral("graficoAllenamenti"));
    auto *colonna = new QVBoxLayout(this);
    colonna->setContentsMargins(0, 0, 0, 0);
    colonna->setSpacing(0);
    colonna->addLayout(m_scelte.costruisci([this] { aggiorna(); }));
    colonna->addSpacing(16);
    m_area = new AreaGrafico(
        [this] {
            ChartPainter cp;
            cp.punti = m_punti;
            cp.coloreLinea = coloreDelTipo();
            return cp;
        },
        [this](double x) { tocco(x); }, this);
    colonna->addWidget(m_area);
    // The first refresh comes after m_area exists, because aggiorna calls its ridisegna.
    aggiorna();
}

QWidget *GraficoAllenamentiWidget::area() const { return m_area; }

void GraficoAllenamentiWidget::impostaScelte(const QString &tipo, const QString &periodo, const QString &sorgente,
                                             const QString &calcolo)
{
    m_scelte.imposta(tipo, periodo, sorgente, calcolo);
    aggiorna();
}

void GraficoAllenamentiWidget::aggiorna()
{
    m_punti = preparaDati();
    m_area->ridisegna();
}

QColor GraficoAllenamentiWidget::coloreDelTipo() const
{
    return TipiAllenamento::getColorePerTipo(m_scelte.tipo());
}

QDateTime GraficoAllenamentiWidget::parseData(const QString &data)
{
    // Expects "day-month-year". Extra dash-separated parts are ignored.
    const QStringList pezzi = data.split(u'-');
    if (pezzi.size() >= 3) {
        bool okG = false, okM = false, okA = false;
        const int g = pezzi[0].toInt(&okG);
        const int m = pezzi[1].toInt(&okM);
        const int a = pezzi[2].toInt(&okA);
        // QDate refuses 31-02: build from 1 January and carry the rest over.
        const QDate d = QDate(a, 1, 1).addMonths(m - 1).addDays(g - 1);
        if (okG && okM && okA && d.isValid())
            return d.startOfDay();
    }
    // Unreadable text counts as now, so such a training passes any period filter.
    return DatiGlobali::adesso();
}

QList<int> GraficoAllenamentiWidget::estraiPunteggiSingoli(const Json &score)
{
    QList<int> totali;
    if (!score.is_array())
        return totali;
    // Entries whose link yields no total are dropped.
    for (const Json &link : score)
        if (const std::optional<int> t = LinkScore::totale(json::qstr(link)))
            totali.append(*t);
    return totali;
}

QList<PuntoGrafico> GraficoAllenamentiWidget::preparaDati() const
{
    struct Raccolto
    {
        // Points into DatiGlobali::arciere and is only used within this call.
        const Json *allenamento;
        int lista;
        int indice;
    };
    QList<Raccolto> raccolti;
    const Json &arciere = DatiGlobali::arciere;
    const Json *vet = arciere.is_object() && arciere.contains("vet") ? &arciere["vet"] : nullptr;
    if (vet && vet->is_array()) {
        auto prendi = [&](std::size_t posizione) {
            if (vet->size() <= posizione || !(*vet)[posizione].is_array())
                return;
            const Json &l = (*vet)[posizione];
            for (std::size_t i = 0; i < l.size(); ++i)
                raccolti.append({&l[i], int(posizione), int(i)});
        };
        // List 1 is read unless the source is "Assegnati", and list 2 unless it is "Personali", so
        // "Entrambi" reads both.
        if (m_scelte.sorgente() != QLatin1String("Assegnati"))
            prendi(1);
        if (m_scelte.sorgente() != QLatin1String("Personali"))
            prendi(2);
    }
    if (raccolti.isEmpty())
        return {};

    const std::optional<int> periodo = m_scelte.giorniPeriodo();
    // The start keeps the current time of day. A training parsed to midnight exactly 30 days back
    // is excluded once the clock is past midnight.
    const QDateTime inizio = periodo ? DatiGlobali::adesso().addDays(-*periodo) : QDate(1900, 1, 1).startOfDay();

    struct Giorno
    {
        QList<int> valori;
        int indice = 0;
        int lista = 1;
    };
    std::map<QDate, Giorno> giorni;
    for (const Raccolto &r : raccolti) {
        const Json &a = *r.allenamento;
        if (!a.is_object())
            continue;
        const QString tipo = json::testo(a, "tipo");
        // Only the part before the first comma is compared, so "Targa, 70m" matches "Targa".
        if (tipo.section(u',', 0, 0).trimmed() != m_scelte.tipo())
            continue;
        const QDateTime giorno = parseData(json::testo(a, "data"));
        if (giorno < inizio)
            continue;
        const QList<int> totali = estraiPunteggiSingoli(json::lista(a, "score"));
        if (totali.isEmpty())
            continue;
        // The std::map keeps days sorted. Trainings on the same day pool their totals, and the
        // indices of the last one processed are kept, so list 2 wins over list 1.
        Giorno &g = giorni[giorno.date()];
        g.valori += totali;
        g.indice = r.indice;
        g.lista = r.lista;
    }

    QList<PuntoGrafico> punti;
    for (const auto &[data, g] : giorni)
        punti.append({data, m_scelte.valoreGiorno(g.valori), g.indice, g.lista});
    return punti;
}

void GraficoAllenamentiWidget::tocco(double x)
{
    // The current box width is used, which is the width the chart was drawn with.
    const std::optional<int> i = ChartPainter::puntoToccato(int(m_punti.size()), m_area->width(), x);
    if (!i)
        return;
    const PuntoGrafico pt = m_punti[*i];
    emit puntoScelto(pt.indiceAllenamento, pt.indiceLista);
    // The signal goes out whether or not a navigator is found to push the detail.
    if (tk::Navigatore *nav = tk::Navigatore::di(this))
        nav->push(new DettaglioAllenamentoPage(pt.indiceAllenamento, pt.indiceLista));
}
