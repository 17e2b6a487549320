/*
 * Fetches the per-type competition counts of one card number and shows them as a single bar of
 * proportional coloured segments with a wrapping legend. `recuperaDati` moves `m_stato` through
 * `Attesa` and then `Errore`, `Vuoto` or `Dati`, and calls `mostra` at each step; `mostra` empties
 * the column and rebuilds it for the current state. In `Dati` it builds the private `AreaGrafico`,
 * which lays out its items for the current width, paints them and hands a tapped type to
 * `apriGraficoWeb`. `m_generazione` drops replies to loads that a newer load has replaced.
 */
#include "grafico_mie_gare.h"

#include "generic_web_view_page.h"
#include "gestore_rete.h"
#include "impostazioni.h"
#include "tipi_allenamento.h"

#include "toolkit/guardia.h"
#include "toolkit/navigatore.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The bar height also sets the bar's clip rectangle, the white separators and the top of the first
// legend row.
constexpr int altezzaBarra = 35;
// Used both as the gap between legend items on a row and as the column spacing in the constructor.
constexpr int spazio = 15;
constexpr int quadrato = 14;
constexpr int spazioRighe = 4;

// The bar and the legend, painted; items are laid out for the current width.
class AreaGrafico : public QWidget
{
public:
    using Voce = GraficoMieGare::Voce;

    AreaGrafico(QList<Voce> voci, int totale, std::function<void(const QString &)> tocco, QWidget *genitore)
        : QWidget(genitore), m_voci(std::move(voci)), m_totale(totale), m_tocco(std::move(tocco))
    {
        setObjectName(QStringLiteral("areaGraficoGare"));
        QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Fixed);
        p.setHeightForWidth(true);
        setSizePolicy(p);
        setCursor(Qt::PointingHandCursor);
        // Lays the items out once at a nominal width so `voci()` has rectangles before the first
        // resize.
        disponi(200);
    }

    QList<Voce> voci() const { return m_voci; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        // Works on a copy, because the layout asks for heights at widths other than the one
        // painted, and `m_voci` must keep the rectangles that are drawn and hit-tested.
        QList<Voce> prova = m_voci;
        return calcola(w, prova);
    }
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }

protected:
    void resizeEvent(QResizeEvent *) override { disponi(width()); }

    void paintEvent(QPaintEvent *) override
    {
        const tk::Tema &t = tk::tema();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half a pixel so the antialiased 1 px border falls on pixel centres.
        const QRectF barra(0.5, 0.5, width() - 1.0, altezzaBarra - 1.0);
        QPainterPath forma;
        forma.addRoundedRect(barra, 6, 6);
        p.save();
        // Clipping to the rounded shape makes the first and last segments follow the rounded
        // corners.
        p.setClipPath(forma);
        QFont grassetto = font();
        grassetto.setBold(true);
        for (const Voce &v : m_voci) {
            p.fillRect(v.segmento, v.colore);
            p.fillRect(QRect(v.segmento.right(), 0, 1, altezzaBarra), Qt::white);
            if (v.etichetta) {
                // White or black, whichever reads on the segment; white keeps its soft shadow.
                const QColor testo = tk::testoSu(v.colore);
                p.setFont(grassetto);
                // The translucent black copy, offset by one pixel, is drawn first so the white
                // count sits on top of it.
                if (testo == QColor(Qt::white)) {
                    p.setPen(QColor(0, 0, 0, 110));
                    p.drawText(v.segmento.translated(1, 1), Qt::AlignCenter, QString::number(v.conteggio));
                }
                p.setPen(testo);
                p.drawText(v.segmento, Qt::AlignCenter, QString::number(v.conteggio));
            }
        }
        p.restore();
        QColor bordo = t.testoSecondario;
        bordo.setAlphaF(0.3);
        p.setPen(QPen(bordo, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(forma);

        const QFontMetrics fm(font()), fg(grassetto);
        for (const Voce &v : m_voci) {
            const QRect r = v.legenda;
            p.fillRect(QRect(r.left(), r.center().y() - quadrato / 2, quadrato, quadrato), v.colore);
            const QString n = "(" + QString::number(v.conteggio) + ")";
            const int larghezzaNumero = fg.horizontalAdvance(n);
            const int xNome = r.left() + quadrato + 6;
            // The name is elided to the item's width minus the bold count, so the count always
            // stays visible even when the item was narrowed to the row width.
            const QString nome = fm.elidedText(v.tipo + ' ', Qt::ElideRight, r.right() - xNome - larghezzaNumero);
            p.setPen(t.testoSuSuperficie);
            p.setFont(font());
            p.drawText(QRect(xNome, r.top(), r.width(), r.height()), Qt::AlignLeft | Qt::AlignVCenter, nome);
            p.setFont(grassetto);
            p.drawText(QRect(xNome + fm.horizontalAdvance(nome), r.top(), larghezzaNumero + 2, r.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, n);
        }
    }

    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The first item in list order whose segment or legend item contains the release point
        // wins; a release outside all of them does nothing.
        for (const Voce &v : m_voci)
            if (v.segmento.contains(e->position().toPoint()) || v.legenda.contains(e->position().toPoint())) {
                m_tocco(v.tipo);
                return;
            }
    }

private:
    void disponi(int w)
    {
        // Unlike `heightForWidth`, this writes into `m_voci`, and it repaints because the segment
        // and legend rectangles have moved.
        calcola(w, m_voci);
        update();
    }

    // Places the segments and the legend of `voci` in width `w`; the height it needs.
    // The layout asks heights for other widths too, so this never touches `m_voci` itself.
    int calcola(int w, QList<Voce> &voci) const
    {
        // Keeps the legend width positive when the widget is laid out at zero width.
        w = std::max(w, 1);
        long somma = 0;
        for (const Voce &v : voci)
            somma += std::max(v.conteggio, 0);
        long cumulato = 0;
        int x = 0;
        QFont grassetto = font();
        grassetto.setBold(true);
        const QFontMetrics fm(font()), fg(grassetto);
        const int altezzaRiga = std::max(quadrato, fm.height());
        int lx = 0, ly = altezzaBarra + spazio;
        for (Voce &v : voci) {
            cumulato += std::max(v.conteggio, 0);
            // Each end comes from the running total, not from adding up widths, so rounding never
            // accumulates and the last end is exactly `w`. For counts 1, 1, 1 at w=100 the ends
            // are 33, 66 and 100. Negative counts count as 0 and give zero-width segments; when
            // every count is 0, all segments sit at x.
            const int fine = somma > 0 ? int(cumulato * w / somma) : x;
            v.segmento = QRect(x, 0, fine - x, altezzaBarra);
            // Compares against the reply's total, not the sum of counts. With a total of 40, a
            // segment shows its count only above 2.
            v.etichetta = v.conteggio > m_totale * 0.05;
            x = fine;
            const int desiderata = quadrato + 6 + fm.horizontalAdvance(v.tipo + ' ')
                                   + fg.horizontalAdvance("(" + QString::number(v.conteggio) + ")") + 2;
            // An item wider than the row is clamped to it; `paintEvent` then elides its name.
            const int larghezza = std::min(desiderata, w);
            // It wraps only when the row already holds an item, so an over-wide item takes a row
            // to itself instead of leaving an empty row.
            if (lx > 0 && lx + larghezza > w) {
                lx = 0;
                ly += altezzaRiga + spazioRighe;
            }
            v.legenda = QRect(lx, ly, larghezza, altezzaRiga);
            lx += larghezza + spazio;
        }
        // Returns the bottom of the last legend row, or just the bar's height when there are no
        // items.
        return voci.isEmpty() ? altezzaBarra : ly + altezzaRiga;
    }

    QList<Voce> m_voci;
    int m_totale = 0;
    std::function<void(const QString &)> m_tocco;
};

} // namespace

GraficoMieGare::GraficoMieGare(QString tessera, QWidget *genitore)
    : QWidget(genitore)
    , m_tessera(std::move(tessera))
{
    setObjectName(QStringLiteral("GraficoMieGare"));
    m_col = new QVBoxLayout(this);
    m_col->setContentsMargins(0, 0, 0, 0);
    m_col->setSpacing(spazio);
    // The task is not awaited: the constructor returns with the spinner shown.
    recuperaDati();
}

void GraficoMieGare::impostaTessera(const QString &tessera)
{
    if (tessera == m_tessera)
        return;
    m_tessera = tessera;
    recuperaDati();
}

QString GraficoMieGare::urlDati() const
{
    // The card number is URI-encoded, so spaces or `&` in it cannot break the query.
    return Impostazioni::urlWeb() + QStringLiteral("/GraficoMieGareJson.php?tessera=") + codificaComponenteUri(m_tessera);
}

QString GraficoMieGare::urlGraficoWeb(const QString &tipo) const
{
    QString u = Impostazioni::urlWeb() + QStringLiteral("/Fitarco/GraficoGareArcere.php?indietro=flase&tessera=")
                + codificaComponenteUri(m_tessera) + QStringLiteral("&tipo=") + codificaComponenteUri(tipo);
    // Follows the effective theme at the moment of the tap, not the one in force when the data was
    // loaded.
    if (tk::GestoreTema::istanza().scuroEffettivo())
        u += QStringLiteral("&mode=dark");
    return u;
}

void GraficoMieGare::apriGraficoWeb(const QString &tipo)
{
    // Without a navigator above this widget the tap does nothing.
    if (tk::Navigatore *nav = tk::Navigatore::di(this))
        nav->push(new GenericWebViewPage(urlGraficoWeb(tipo)));
}

std::optional<Json> GraficoMieGare::leggiRisposta(const QString &testo)
{
    Json fallito = Json::object();
    fallito["success"] = false;
    // An empty reply counts as a failure reply, not as unreadable text.
    if (testo.isEmpty())
        return fallito;
    const tk::Esito<Json> r = json::leggi(testo);
    if (!r)
        return std::nullopt;
    if (!r->is_object())
        return fallito;
    Json o = *r;
    // A `dati` list becomes an empty object, so a successful reply with a list shows "no
    // competitions" rather than iterating array entries as categories.
    if (o.contains("dati") && o["dati"].is_array())
        o["dati"] = Json::object();
    return o;
}

QCoro::Task<> GraficoMieGare::recuperaDati()
{
    tk::Guardia g(this);
    // Each load takes a new generation; a reply that arrives after a newer load has started is
    // dropped after the await.
    const quint64 generazione = ++m_generazione;
    m_stato = Stato::Attesa;
    mostra();
    const QString url = urlDati();
    const QString testo = co_await GestoreRete::scaricaTesto(url);
    TK_ESCI_SE_CHIUSA(g);
    if (generazione != m_generazione)
        co_return;
    const std::optional<Json> r = leggiRisposta(testo);
    // On unreadable text `m_dati` becomes a null Json, and the state below is `Errore`.
    m_dati = r.value_or(Json());
    if (!r || !json::booleano(*r, "success")) {
        m_stato = Stato::Errore;
    } else {
        const Json &dati = json::oggetto(*r, "dati");
        // Empty when the reply's total is 0 or less or there are no categories, even if individual
        // counts are positive.
        m_stato = json::numero(*r, "totale") <= 0 || dati.empty() ? Stato::Vuoto : Stato::Dati;
        long somma = 0;
        for (const auto &[k, v] : dati.items())
            somma += v.is_number() ? std::max<long>(v.get<long>(), 0) : 0;
        if (m_stato == Stato::Dati && somma == 0)
            m_stato = Stato::Vuoto;   // counts adding up to nothing: no bar to draw
    }
    mostra();
}

QList<GraficoMieGare::Voce> GraficoMieGare::voci() const
{
    // `m_area` is a plain `QWidget` pointer; it is null except in the `Dati` state, and then the
    // list is empty.
    auto *a = dynamic_cast<AreaGrafico *>(m_area);
    return a ? a->voci() : QList<Voce>();
}

void GraficoMieGare::mostra()
{
    // Widgets are deleted later because `mostra` can run from inside one of their own handlers.
    while (QLayoutItem *i = m_col->takeAt(0)) {
        if (QWidget *w = i->widget())
            w->deleteLater();
        delete i;
    }
    // Reset before rebuilding, so `voci()` never reaches an area that is waiting to be deleted.
    m_area = nullptr;
    const auto centrato = [this](const QString &testo) {
        auto *l = tk::etichetta(testo, {.colore = tk::Ruolo::TestoSecondario, .allineamento = Qt::AlignCenter});
        l->setObjectName(QStringLiteral("statoGraficoGare"));
        m_col->addWidget(l);
    };
    switch (m_stato) {
    case Stato::Attesa:
        m_col->addWidget(new tk::IndicatoreProgresso(32), 0, Qt::AlignCenter);
        return;
    case Stato::Errore:
        centrato(QStringLiteral("Nessuna gara trovata o errore di rete"));
        return;
    case Stato::Vuoto:
        centrato(QStringLiteral("Ancora nessuna gara registrata."));
        return;
    case Stato::Dati:
        break;
    }
    // The reply's `totale` labels the title and sets the 5% label threshold; it can differ from
    // the sum of the counts.
    const int totale = int(json::numero(m_dati, "totale"));
    auto *titolo = tk::etichetta(QStringLiteral("Statistiche Gare (Totale: %1)").arg(totale), tk::StileTesto::Grassetto);
    titolo->setObjectName(QStringLiteral("titoloGraficoGare"));
    m_col->addWidget(titolo);
    QList<Voce> voci;
    QStringList tipi;
    for (const auto &[k, v] : json::oggetto(m_dati, "dati").items()) {
        tipi.append(QString::fromStdString(k));
        // A non-numeric count is shown as 0.
        voci.append({tipi.back(), v.is_number() ? v.get<int>() : 0, {}, {}, false, {}});
    }
    // Every category its own colour on the bar.
    const QList<QColor> colori = TipiAllenamento::coloriDistinti(tipi);
    // The colours are indexed in the same order as `tipi`, which was built alongside `voci`.
    for (qsizetype i = 0; i < voci.size(); ++i)
        voci[i].colore = colori[i];
    m_area = new AreaGrafico(voci, totale, [this](const QString &tipo) { apriGraficoWeb(tipo); }, this);
    m_col->addWidget(m_area);
}
