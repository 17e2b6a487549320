/*
 * Paints the face for the placement view and turns mouse presses into drag signals, while holding
 * no scoring state of its own. The page hands it Dati (face, ends and cursor) through impostaDati,
 * and the touch point through impostaTocco. paintEvent draws the face with TargetPainter and,
 * while placing with a touch point, a magnified copy inside a round lens plus a bubble with the
 * score under the finger. The static geometry helpers map a pointer position to face radii, so
 * that the page and the painting agree on where an arrow lands. m_cache is dropped on resize and
 * on theme change.
 */
#include "visual_score_target_area.h"

#include "toolkit/card.h"
#include "toolkit/tema.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {
// Lens side in pixels, lens border width, lens magnification and bubble font size in pixels.
constexpr double latoLente = 200;
constexpr double bordoLente = 4;
constexpr double scalaLente = 2;
constexpr int pixelBolla = 24;
} // namespace

VisualScoreTargetArea::VisualScoreTargetArea(QWidget *genitore)
    : QWidget(genitore)
{
    setObjectName(QStringLiteral("areaBersaglio"));
    // Not opaque, so Qt fills the background first; this matters when paintEvent returns early and
    // draws nothing.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMinimumSize(120, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The cached face uses theme colours, so a theme change drops it and repaints.
    connect(&tk::GestoreTema::istanza(), &tk::GestoreTema::temaCambiato, this, [this] {
        m_cache.invalida();
        update();
    });
}

void VisualScoreTargetArea::impostaDati(const Dati &dati)
{
    m_dati = dati;
    // When the data turn read-only in the middle of a press, the pending press and drag are
    // dropped, so a later move or release emits nothing.
    if (!m_dati.trascinabile && (m_premuto || m_trascinando)) {
        m_premuto.reset();
        m_trascinando = false;
    }
    update();
}

void VisualScoreTargetArea::impostaTocco(bool inPosizionamento, std::optional<QPointF> puntoTocco)
{
    m_inPosizionamento = inPosizionamento;
    m_tocco = puntoTocco;
    update();
}

double VisualScoreTargetArea::baseFaccia(QSizeF area)
{
    // For example, a 400 × 600 area gives a base of 384 and a face radius of 174.72.
    return 0.96 * std::min(area.width(), area.height());
}

QPointF VisualScoreTargetArea::inRaggiFaccia(QPointF tocco, QSizeF area)
{
    const double R = raggioFaccia(area);
    // A zero-size area maps every point to the face centre.
    if (R <= 0)
        return {};
    // The result is in face radii: (0,0) is the centre and 1 is the edge. The finger offset is
    // subtracted from y. For example, in a 400 × 600 area with an offset of 80, a touch at (200,
    // 380) gives (0, 0).
    return QPointF((tocco.x() - area.width() / 2) / R,
                   (tocco.y() - TargetPainter::scostamentoDito - area.height() / 2) / R);
}

QRectF VisualScoreTargetArea::rettangoloLente(QPointF tocco, QSizeF area)
{
    // Narrower than the magnifier: centre it rather than pin it to one side.
    const double sinistra = area.width() < latoLente
                                ? (area.width() - latoLente) / 2
                                : std::clamp(tocco.x() - latoLente / 2, 0.0, area.width() - latoLente);
    // The lens sits 220 pixels above the finger, is pinned at the top edge and is kept above the
    // bottom edge. For example, touch y 500 with height 600 gives min(280, 400) = 280.
    const double alto = std::min(std::max(tocco.y() - 220, 0.0), area.height() - latoLente);
    return QRectF(sinistra, alto, latoLente, latoLente);
}

QString VisualScoreTargetArea::etichettaBolla() const
{
    if (!m_inPosizionamento || !m_tocco || !m_dati.config)
        return {};
    const QPointF f = inRaggiFaccia(*m_tocco, size());
    // The coordinates are snapped with scattaMillesimi before scoring, as posa does with the
    // stored arrow, and the sheet's compound flag is applied.
    return m_dati.config->getScore(scattaMillesimi(f.x()), scattaMillesimi(f.y()), m_dati.compound);
}

QRectF VisualScoreTargetArea::rettangoloBolla() const
{
    const QString testo = etichettaBolla();
    if (testo.isEmpty())
        return {};
    const QFontMetricsF fm(tk::tema().font(pixelBolla, true));
    // The bubble is the text width plus 40, at least 64 wide, and the font height plus 16, centred
    // horizontally 10 pixels from the top.
    const double w = std::max(fm.horizontalAdvance(testo) + 40, 64.0);
    const double h = fm.height() + 16;
    return QRectF(width() / 2.0 - w / 2, 10, w, h);
}

void VisualScoreTargetArea::paintEvent(QPaintEvent *)
{
    // Without a face or ends there is nothing to draw; the background filled by Qt stays.
    if (!m_dati.config || !m_dati.volee)
        return;
    const QSizeF area = size();
    const double W = area.width(), H = area.height(), base = baseFaccia(area);
    QPainter p(this);
    // The first pass fills the whole area, using the cached face.
    TargetPainter(*m_dati.config, m_dati.indiceBersaglio, m_dati.indiceVolee, m_dati.frecciaSelezionata,
                  *m_dati.volee,
                  {.currentTouch = m_tocco, .isPlacing = m_inPosizionamento, .baseSize = base,
                   .screenWidth = W, .screenHeight = H, .cache = &m_cache})
        .paint(p, area);

    // The lens and the bubble appear only while placing with a touch point.
    if (!m_inPosizionamento || !m_tocco)
        return;
    const tk::Tema &tema = tk::tema();
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF lente = rettangoloLente(*m_tocco, area);
    // An opaque disc in the page background colour sits under the magnified face.
    tk::dipingiOmbra(p, lente, latoLente / 2, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(tema.sfondoPagina);
    p.drawEllipse(lente);
    // The clip to the circle and the shift to the lens origin are undone by restore before the
    // border is drawn. The lens pass is drawn centred on the touch at scalaLente and gets no
    // cache.
    p.save();
    QPainterPath cerchio;
    cerchio.addEllipse(lente);
    p.setClipPath(cerchio);
    p.translate(lente.topLeft());
    TargetPainter(*m_dati.config, m_dati.indiceBersaglio, m_dati.indiceVolee, m_dati.frecciaSelezionata,
                  *m_dati.volee,
                  {.currentTouch = m_tocco, .isPlacing = true, .magnifierCenter = m_tocco,
                   .magnifierScale = scalaLente, .baseSize = base, .screenWidth = W, .screenHeight = H})
        .paint(p, lente.size());
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(tema.primario, bordoLente));
    // Inset by half the pen width, so the whole stroke falls inside the lens square.
    p.drawEllipse(lente.adjusted(bordoLente / 2, bordoLente / 2, -bordoLente / 2, -bordoLente / 2));

    const QString etichetta = etichettaBolla();
    const QRectF bolla = rettangoloBolla();
    tk::dipingiOmbra(p, bolla, 20, 4);
    p.setPen(Qt::NoPen);
    // Both the bubble and text colours follow the score label.
    p.setBrush(m_dati.config->getScoreBgColor(etichetta));
    p.drawRoundedRect(bolla, 20, 20);
    p.setPen(m_dati.config->getScoreTextColor(etichetta));
    p.setFont(tema.font(pixelBolla, true));
    p.drawText(bolla, Qt::AlignCenter, etichetta);
}

void VisualScoreTargetArea::mousePressEvent(QMouseEvent *e)
{
    // Other buttons, read-only data or a missing face are ignored, which lets Qt pass the event
    // on.
    if (e->button() != Qt::LeftButton || !m_dati.trascinabile || !m_dati.config) {
        e->ignore();
        return;
    }
    // Only the press point is kept; no drag and no signal start yet.
    m_premuto = e->position();
    m_trascinando = false;
    e->accept();
}

void VisualScoreTargetArea::mouseMoveEvent(QMouseEvent *e)
{
    if (!(e->buttons() & Qt::LeftButton) || !m_dati.trascinabile) {
        e->ignore();
        return;
    }
    const QPointF pos = e->position();
    if (!m_trascinando) {
        // Moves shorter than the platform drag distance (as a Manhattan length) are skipped, so a
        // small jitter stays a click, which places nothing.
        if (!m_premuto || (pos - *m_premuto).manhattanLength() < QApplication::startDragDistance())
            return;
        m_trascinando = true;
        // The press is cleared once the drag starts; the signal carries the current position, not
        // the press point.
        m_premuto.reset();
        emit trascinamentoIniziato(pos);
        return;
    }
    emit trascinamentoMosso(pos);
}

void VisualScoreTargetArea::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    m_premuto.reset();
    // A release that never became a drag emits nothing.
    if (!m_trascinando)
        return;
    m_trascinando = false;
    // The arrow lands where the pointer was released.
    if (m_dati.trascinabile)
        emit trascinamentoMosso(e->position());
    // The end of the drag is signalled after the final position.
    emit trascinamentoFinito();
}

void VisualScoreTargetArea::resizeEvent(QResizeEvent *e)
{
    // Dropped before the base handling, so the next paint rebuilds the face at the new size.
    m_cache.invalida();
    QWidget::resizeEvent(e);
}
