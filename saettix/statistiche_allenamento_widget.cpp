/*
 * Builds the session statistics card from a list of score texts and a training type. `build` runs
 * once from the constructor. It asks CalcolatoreStatistiche for the totals and derives the zones
 * to show from the type's order and colours. It then lays out a header, two or three average
 * tiles, a caption, the bar and the chips. BarraZone splits its width by count, and ChipZone wraps
 * chips with its own height-for-width layout; each holds its own copy of `m_zone`.
 */
#include "statistiche_allenamento_widget.h"

#include "visuale_config.h"
#include "toolkit/card.h"
#include "toolkit/icone.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Zone colours of the card, by family of training type.
constexpr QRgb kOro = 0xFFFFD700, kScuro = 0xFF222222, kGrigio = 0xFF757575, kNero = 0xFF000000,
               kGrigioChiaro3D = 0xFF9E9E9E, kRosso = 0xFFDC3545, kBlu = 0xFF2284BC, kBiancoSporco = 0xFFE0E0E0,
               kNero26 = 0x42000000;

// Expects an already upper-cased type. This is a substring test, so a marker may appear anywhere
// in the type.
bool campagna(const QString &tipoMaiuscolo)
{
    return tipoMaiuscolo.contains(QLatin1String("HF")) || tipoMaiuscolo.contains(QLatin1String("12+12"))
           || tipoMaiuscolo.contains(QLatin1String("24+24"));
}

// Anything but a JSON array yields an empty list; each entry is turned into text with
// `json::qstr`.
QStringList testiDi(const Json &elenco)
{
    QStringList testi;
    if (elenco.is_array())
        for (const Json &voce : elenco)
            testi << json::qstr(voce);
    return testi;
}

QLabel *testo(const QString &t, int pixel, bool grassetto, tk::Ruolo colore)
{
    return tk::etichetta(t, {.dimensione = pixel, .grassetto = grassetto, .colore = colore, .aCapo = false});
}

// One line of text cut with an ellipsis when it does not fit.
class EtichettaTroncata : public QLabel
{
public:
    using QLabel::QLabel;
    // A minimum width of 0 lets the layout shrink the title below its text width; the paint then
    // elides the text instead of clipping it.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        p.drawText(contentsRect(), int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

// The zone bar: 16 high, rounded by 6; one segment per zone, share by count.
class BarraZone : public QWidget
{
public:
    explicit BarraZone(QList<StatisticheAllenamentoWidget::ZonaMostrata> zone) : m_zone(std::move(zone))
    {
        setFixedHeight(16);
        setObjectName(QStringLiteral("barraZone"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        // The rounded clip shapes only the bar's outer ends; inner segments get their own 2-pixel
        // rounding.
        clip.addRoundedRect(QRectF(rect()), 6, 6);
        p.setClipPath(clip);
        int somma = 0;
        for (const auto &z : m_zone)
            somma += z.conteggio;
        // With no counts nothing is drawn, which avoids dividing by zero below.
        if (somma == 0)
            return;
        double x = 0;
        p.setPen(Qt::NoPen);
        for (const auto &z : m_zone) {
            // Each zone's width is proportional to its count: counts 3 and 1 on a 200-wide bar
            // give 150 and 50. Each segment is inset 0.8 on both sides, leaving a 1.6 gap between
            // neighbours. `x` advances by the full share, so insets do not accumulate.
            const double w = width() * double(z.conteggio) / somma;
            const QRectF r(x + 0.8, 0, std::max(0.0, w - 1.6), height());
            p.setBrush(z.colore);
            p.drawRoundedRect(r, 2, 2);
            x += w;
        }
    }

private:
    QList<StatisticheAllenamentoWidget::ZonaMostrata> m_zone;
};

// The zone chips, wrapped with 6 between them, each "zona: " + count.
class ChipZone : public QWidget
{
public:
    explicit ChipZone(QList<StatisticheAllenamentoWidget::ZonaMostrata> zone) : m_zone(std::move(zone))
    {
        setObjectName(QStringLiteral("chipZone"));
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Height depends on width because chips wrap, so layouts must ask `heightForWidth`.
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
        m_etichetta = font();
        m_etichetta.setPixelSize(12);
        m_etichetta.setBold(true);
        m_numero = font();
        m_numero.setPixelSize(13);
        m_numero.setWeight(QFont::Black);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return disponi(w).second; }
    QSize sizeHint() const override { return QSize(300, heightForWidth(300)); }
    // Before the first layout the width is 0, so 300 is assumed, the same width `sizeHint` uses.
    QSize minimumSizeHint() const override { return QSize(0, heightForWidth(width() > 0 ? width() : 300)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Recomputes the layout for the current width; the rectangles match `m_zone` by index.
        const auto [rettangoli, altezza] = disponi(width());
        Q_UNUSED(altezza);
        const QFontMetrics me(m_etichetta);
        for (int i = 0; i < m_zone.size(); ++i) {
            const auto &z = m_zone[i];
            const QRectF r = rettangoli[i];
            // Only the off-white zone colour gets a faint translucent outline; all other chips are
            // drawn without a pen.
            p.setPen(z.colore.rgba() == kBiancoSporco ? QPen(QColor::fromRgba(kNero26), 1) : Qt::NoPen);
            p.setBrush(z.colore);
            // min(20, h/2) is 14 for 28-high chips, which gives fully rounded ends.
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), std::min(20.0, r.height() / 2),
                              std::min(20.0, r.height() / 2));
            p.setPen(z.coloreTesto);
            const QString prima = z.zona + QStringLiteral(": ");
            p.setFont(m_etichetta);
            const QRectF interno = r.adjusted(kPadX, 0, -kPadX, 0);
            p.drawText(interno, Qt::AlignLeft | Qt::AlignVCenter, prima);
            p.setFont(m_numero);
            // The number starts where the label ends, measured in the label font, so the two fonts
            // sit side by side.
            p.drawText(interno.adjusted(me.horizontalAdvance(prima), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::number(z.conteggio));
        }
    }

private:
    static constexpr int kPadX = 10, kAltezza = 28, kSpazio = 6;

    std::pair<QList<QRectF>, int> disponi(int larghezza) const
    {
        const QFontMetrics me(m_etichetta), mn(m_numero);
        QList<QRectF> r;
        int x = 0, y = 0;
        for (const auto &z : m_zone) {
            // Padding on both sides, plus label and number each measured in its own font, matches
            // what paintEvent draws.
            const int w = 2 * kPadX + me.horizontalAdvance(z.zona + QStringLiteral(": "))
                          + mn.horizontalAdvance(QString::number(z.conteggio));
            // Greedy wrapping: a chip starts a new row only if it overflows and is not first on
            // its row, so an oversized chip sits alone on its row. Example at width 120 with chips
            // 60 and 70: the first sits at 0 and x becomes 66; 66+70 > 120, so the second wraps to
            // y 34, for a height of 62.
            if (x > 0 && x + w > larghezza) {
                x = 0;
                y += kAltezza + kSpazio;
            }
            r.append(QRectF(x, y, w, kAltezza));
            x += w + kSpazio;
        }
        // An empty list takes no height.
        return {r, m_zone.isEmpty() ? 0 : y + kAltezza};
    }

    QList<StatisticheAllenamentoWidget::ZonaMostrata> m_zone;
    QFont m_etichetta, m_numero;
};

// A tile painted on the primary colour at 30 % opacity, rounded by 10.
class Piastrella : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = tk::tema().primario;
        c.setAlphaF(0.3f);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

} // namespace

// `build` runs here, so all statistics and widgets are fixed at construction.
StatisticheAllenamentoWidget::StatisticheAllenamentoWidget(QStringList elencoScore, QString tipoAllenamento,
                                                           QWidget *genitore)
    : QWidget(genitore), m_elencoScore(std::move(elencoScore)), m_tipo(std::move(tipoAllenamento))
{
    setObjectName(QStringLiteral("statisticheAllenamento"));
    build();
}

StatisticheAllenamentoWidget::StatisticheAllenamentoWidget(const Json &elencoScore, QString tipoAllenamento,
                                                           QWidget *genitore)
    : StatisticheAllenamentoWidget(testiDi(elencoScore), std::move(tipoAllenamento), genitore)
{
}

QStringList StatisticheAllenamentoWidget::getOrdineChiavi(const QString &tipoAllenamento)
{
    const QString t = tipoAllenamento.toUpper();
    // 3D is tested first, so a type containing both "3D" and a field marker gets the 3D order.
    if (t.contains(QLatin1String("3D")))
        return {"11", "10", "8", "5", "M"};
    if (campagna(t))
        return {"6", "5", "4", "3", "2", "1", "M"};
    return {"X", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "M"};
}

QColor StatisticheAllenamentoWidget::getColorePunteggio(const QString &zona, const QString &tipoAllenamento)
{
    // Colour by family: field rounds, then 3D, then the target default. A zone not listed for its
    // family, such as "M", falls to that family's last colour.
    const QString t = tipoAllenamento.toUpper();
    auto in = [&](std::initializer_list<const char *> zone) {
        for (const char *z : zone)
            if (zona == QLatin1String(z))
                return true;
        return false;
    };
    if (campagna(t)) {
        if (in({"6", "5"}))
            return QColor::fromRgba(kOro);
        if (in({"4", "3", "2", "1"}))
            return QColor::fromRgba(kScuro);
        return QColor::fromRgba(kGrigio);
    }
    if (t.contains(QLatin1String("3D"))) {
        if (in({"11", "10"}))
            return QColor::fromRgba(kOro);
        if (in({"8", "5"}))
            return QColor::fromRgba(kNero);
        return QColor::fromRgba(kGrigioChiaro3D);
    }
    if (in({"X", "10", "9"}))
        return QColor::fromRgba(kOro);
    if (in({"8", "7"}))
        return QColor::fromRgba(kRosso);
    if (in({"6", "5"}))
        return QColor::fromRgba(kBlu);
    if (in({"4", "3"}))
        return QColor::fromRgba(kScuro);
    if (in({"2", "1"}))
        return QColor::fromRgba(kBiancoSporco);
    return QColor::fromRgba(kGrigio);
}

QColor StatisticheAllenamentoWidget::getColoreTesto(const QColor &colore)
{
    return VisualeConfig::luminanza(colore) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

QString StatisticheAllenamentoWidget::formattaMedia(qint64 numeratore, qint64 denominatore, int decimali)
{
    // A zero denominator shows 0 with the requested decimals, e.g. "0.0". A negative denominator
    // moves its sign to the numerator, so `b` below is always positive.
    if (denominatore == 0)
        numeratore = 0, denominatore = 1;
    if (denominatore < 0)
        numeratore = -numeratore, denominatore = -denominatore;
    qint64 scala = 1;
    for (int i = 0; i < decimali; ++i)
        scala *= 10;
    // floor((2 n s + d) / 2d): the nearest multiple of 1/s, an exact half upwards.
    const qint64 a = 2 * numeratore * scala + denominatore, b = 2 * denominatore;
    // Example 17/4 at 2 decimals: scala 100, a = 3404, b = 8, q = 425, shown as "4.25". Halves:
    // 1/8 gives a = 208, b = 16, q = 13, "0.13"; -1/8 gives a = -192, q = -12, "-0.12". Halves
    // therefore go toward plus infinity.
    qint64 q = a / b;
    // C++ division truncates toward zero, so a non-exact negative quotient is lowered by one to
    // get the floor.
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    // The sign comes from the rounded value, so a result that rounds to zero prints with no minus:
    // -1/1000 at 2 decimals gives a = 800, q = 0, "0.00".
    const bool negativo = q < 0;
    const qint64 m = negativo ? -q : q;
    QString s = QString::number(m / scala);
    if (decimali > 0)
        s += QLatin1Char('.') + QStringLiteral("%1").arg(m % scala, decimali, 10, QLatin1Char('0'));
    return negativo ? QLatin1Char('-') + s : s;
}

QWidget *StatisticheAllenamentoWidget::_buildMetricTile(const QString &etichetta, const QString &valore,
                                                         const QString &icona)
{
    const tk::Tema &t = tk::tema();
    auto *tile = new Piastrella;
    // The object name carries the label, e.g. "tile_Media/Freccia".
    tile->setObjectName(QStringLiteral("tile_") + etichetta);
    auto *col = new QVBoxLayout(tile);
    col->setContentsMargins(6, 10, 6, 10);
    col->setSpacing(4);
    auto *i = tk::etichettaIcona(icona, 20, t.primario);
    i->setAlignment(Qt::AlignCenter);
    auto *v = testo(valore, 16, true, tk::Ruolo::Testo);
    v->setObjectName(QStringLiteral("valore"));
    v->setAlignment(Qt::AlignCenter);
    auto *e = testo(etichetta, 10, false, tk::Ruolo::TestoSecondario);
    e->setAlignment(Qt::AlignCenter);
    col->addWidget(i, 0, Qt::AlignHCenter);
    col->addWidget(v);
    col->addWidget(e);
    return tile;
}

void StatisticheAllenamentoWidget::build()
{
    m_dati = CalcolatoreStatistiche::calcola(m_elencoScore);
    m_zone.clear();
    auto *esterno = new QVBoxLayout(this);
    esterno->setContentsMargins(0, 0, 0, 0);
    // With no arrows the card is never built and the widget collapses to nothing; the empty outer
    // layout stays installed.
    if (m_dati.frecceTotali == 0) {
        // Nothing to show: no room taken.
        setFixedSize(0, 0);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setVisible(false);
        return;
    }

    // Only zones in the type's order with at least one arrow are kept; counts under any other zone
    // name are not shown.
    for (const QString &zona : getOrdineChiavi(m_tipo)) {
        const int n = m_dati.conteggio(zona);
        if (n <= 0)
            continue;
        const QColor c = getColorePunteggio(zona, m_tipo);
        m_zone.append({zona, n, c, getColoreTesto(c)});
    }

    const tk::Tema &t = tk::tema();
    auto *card = new tk::Card;
    esterno->addWidget(card);
    QVBoxLayout *col = card->colonna();
    col->setSpacing(12);

    auto *testata = new QHBoxLayout;
    testata->setSpacing(8);
    testata->addWidget(tk::etichettaIcona(QStringLiteral("analytics"), 24, t.primario));
    auto *titolo = new EtichettaTroncata(QStringLiteral("Statistiche Sessione"));
    titolo->setObjectName(QStringLiteral("titoloStatistiche"));
    tk::applicaStile(titolo, {.stile = tk::StileTesto::Titolo, .allineamento = Qt::AlignLeft | Qt::AlignVCenter,
                              .aCapo = false});
    testata->addWidget(titolo, 1);
    col->addLayout(testata);

    auto *piastrelle = new QHBoxLayout;
    piastrelle->setSpacing(8);
    // Per-arrow average with two decimals, per-volée average with one. A zero volée count prints
    // "0.0" through formattaMedia's zero-denominator rule.
    piastrelle->addWidget(_buildMetricTile(QStringLiteral("Media/Freccia"),
                                               formattaMedia(m_dati.puntiTotali, m_dati.frecceTotali, 2),
                                               QStringLiteral("adjust")),
                          1);
    piastrelle->addWidget(_buildMetricTile(QStringLiteral("Media/Volée"),
                                               formattaMedia(m_dati.puntiTotali, m_dati.voleeTotali, 1),
                                               QStringLiteral("format_list_bulleted")),
                          1);
    // The per-score tile appears only with more than one score link and has no decimals: 590
    // points over 2 scores gives "295".
    if (m_elencoScore.size() > 1)
        piastrelle->addWidget(_buildMetricTile(QStringLiteral("Media/Score"),
                                                   formattaMedia(m_dati.puntiTotali, m_elencoScore.size(), 0),
                                                   QStringLiteral("scoreboard")),
                              1);
    col->addLayout(piastrelle);

    auto *ripartizione = testo(QStringLiteral("Ripartizione Punteggi (%1 frecce)").arg(m_dati.frecceTotali), 13,
                               true, tk::Ruolo::Testo);
    ripartizione->setObjectName(QStringLiteral("ripartizione"));
    col->addWidget(ripartizione);
    // Bar and chips each receive their own copy of the zone list.
    col->addWidget(new BarraZone(m_zone));
    col->addWidget(new ChipZone(m_zone));
}
