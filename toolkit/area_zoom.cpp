/*
 * Keeps a scale and a translation and applies them to the painter before the subclass paints at
 * scale 1. They change from wheel, native zoom gesture, pinch gesture and mouse drag. Every change
 * passes through zooma() or a direct pan, then limita() clamps the translation against the widget
 * size and margin, then update() repaints.
 */
#include "toolkit/area_zoom.h"

#include <QGestureEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace tk {

AreaZoom::AreaZoom(QWidget *genitore)
    : QWidget(genitore)
{
    setCursor(Qt::OpenHandCursor);
    grabGesture(Qt::PinchGesture);
}

void AreaZoom::impostaLimiti(double scalaMinima, double scalaMassima, double margine)
{
    m_min = scalaMinima;
    m_max = scalaMassima;
    m_margine = margine;
    reimposta();
}

void AreaZoom::reimposta()
{
    m_scala = 1;
    m_traslazione = {};
    update();
}

void AreaZoom::zooma(double fattore, QPointF fisso)
{
    // The point under `fisso` is taken into content coordinates before the scale changes, then the
    // translation is recomputed so that point maps back to `fisso`. Example: scale 1, translation
    // 0, fisso (100,50), factor 2 gives content (100,50) and translation (-100,-50).
    const double nuova = std::clamp(m_scala * fattore, m_min, m_max);
    // The content point under `fisso` stays under it.
    const QPointF contenuto = (fisso - m_traslazione) / m_scala;
    m_scala = nuova;
    m_traslazione = fisso - contenuto * m_scala;
    limita();
    update();
}

void AreaZoom::limita()
{
    auto intervallo = [this](double vista, double contenuto, double t) {
        // Content larger than the view slides until its far edge meets the view edge, smaller
        // content until its near edge does, each plus the margin. Example: width 200 at scale 2 is
        // 400 wide, so x stays within [-260, 60] with margin 60.
        const double lo = std::min(vista - contenuto, 0.0) - m_margine;
        const double hi = std::max(vista - contenuto, 0.0) + m_margine;
        return std::clamp(t, lo, hi);
    };
    m_traslazione.setX(intervallo(width(), width() * m_scala, m_traslazione.x()));
    m_traslazione.setY(intervallo(height(), height() * m_scala, m_traslazione.y()));
}

void AreaZoom::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(m_traslazione);
    p.scale(m_scala, m_scala);
    dipingiContenuto(p);
}

void AreaZoom::wheelEvent(QWheelEvent *e)
{
    // A standard notch is 120 units, so each notch multiplies the scale by 1.2 (two notches give
    // 1.44). A purely horizontal scroll gives 0 and is ignored, so a parent can take it.
    const double passi = e->angleDelta().y() / 120.0;
    if (passi == 0) {
        e->ignore();
        return;
    }
    zooma(std::pow(1.2, passi), e->position());
    e->accept();
}

bool AreaZoom::event(QEvent *e)
{
    if (e->type() == QEvent::NativeGesture) {
        auto *g = static_cast<QNativeGestureEvent *>(e);
        if (g->gestureType() == Qt::ZoomNativeGesture) {
            // The native zoom value is a change, so 1 + value is the factor.
            zooma(1 + g->value(), g->position());
            return true;
        }
    } else if (e->type() == QEvent::Gesture) {
        auto *ge = static_cast<QGestureEvent *>(e);
        if (auto *pinch = static_cast<QPinchGesture *>(ge->gesture(Qt::PinchGesture))) {
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                zooma(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
            ge->accept(pinch);
            return true;
        }
    }
    return QWidget::event(e);
}

void AreaZoom::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    m_ultimo = e->position();
    setCursor(Qt::ClosedHandCursor);
}

void AreaZoom::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_ultimo)
        return;
    m_traslazione += e->position() - *m_ultimo;
    m_ultimo = e->position();
    limita();
    update();
}

void AreaZoom::mouseReleaseEvent(QMouseEvent *)
{
    m_ultimo.reset();
    setCursor(Qt::OpenHandCursor);
}

void AreaZoom::resizeEvent(QResizeEvent *e)
{
    limita();
    QWidget::resizeEvent(e);
}

} // namespace tk
