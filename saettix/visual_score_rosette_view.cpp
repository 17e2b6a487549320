#include "visual_score_rosette_view.h"

#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

VisualScoreRosetteView::VisualScoreRosetteView(QWidget *genitore)
    : QWidget(genitore)
{
    setObjectName(QStringLiteral("areaRosata"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(100, 100);
    setCursor(Qt::OpenHandCursor);
}

void VisualScoreRosetteView::impostaFrecce(const VisualeConfig &config, QList<Freccia> frecce)
{
    m_config = &config;
    m_frecce = std::move(frecce);
    reimposta();
}

void VisualScoreRosetteView::reimposta()
{
    m_scala = 1;
    m_traslazione = {};
    update();
}

QRectF VisualScoreRosetteView::rettangoloTela() const
{
    const double lato = 0.96 * std::min(width(), height());
    return QRectF((width() - lato) / 2, (height() - lato) / 2, lato, lato);
}

void VisualScoreRosetteView::zooma(double fattore, QPointF fisso)
{
    const double nuova = std::clamp(m_scala * fattore, scalaMinima, scalaMassima);
    // The content point under `fisso` stays under it.
    const QPointF contenuto = (fisso - m_traslazione) / m_scala;
    m_scala = nuova;
    m_traslazione = fisso - contenuto * m_scala;
    limita();
    update();
}

void VisualScoreRosetteView::limita()
{
    auto intervallo = [](double vista, double contenuto, double t) {
        const double lo = std::min(vista - contenuto, 0.0) - margine;
        const double hi = std::max(vista - contenuto, 0.0) + margine;
        return std::clamp(t, lo, hi);
    };
    m_traslazione.setX(intervallo(width(), width() * m_scala, m_traslazione.x()));
    m_traslazione.setY(intervallo(height(), height() * m_scala, m_traslazione.y()));
}

void VisualScoreRosetteView::paintEvent(QPaintEvent *)
{
    if (!m_config)
        return;
    QPainter p(this);
    p.translate(m_traslazione);
    p.scale(m_scala, m_scala);
    const QRectF tela = rettangoloTela();
    p.translate(tela.topLeft());
    RosettePainter(*m_config, m_frecce).paint(p, tela.size());
}

void VisualScoreRosetteView::wheelEvent(QWheelEvent *e)
{
    const double passi = e->angleDelta().y() / 120.0;
    if (passi == 0) {
        e->ignore();
        return;
    }
    zooma(std::pow(1.2, passi), e->position());
    e->accept();
}

bool VisualScoreRosetteView::event(QEvent *e)
{
    if (e->type() == QEvent::NativeGesture) {
        auto *g = static_cast<QNativeGestureEvent *>(e);
        if (g->gestureType() == Qt::ZoomNativeGesture) {
            zooma(1 + g->value(), g->position());
            return true;
        }
    }
    return QWidget::event(e);
}

void VisualScoreRosetteView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    m_ultimo = e->position();
    setCursor(Qt::ClosedHandCursor);
}

void VisualScoreRosetteView::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_ultimo)
        return;
    m_traslazione += e->position() - *m_ultimo;
    m_ultimo = e->position();
    limita();
    update();
}

void VisualScoreRosetteView::mouseReleaseEvent(QMouseEvent *)
{
    m_ultimo.reset();
    setCursor(Qt::OpenHandCursor);
}

void VisualScoreRosetteView::resizeEvent(QResizeEvent *e)
{
    limita();
    QWidget::resizeEvent(e);
}
