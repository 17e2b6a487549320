/*
 * Paints a group of arrows whose x and y are in face units. Each is scaled by R = 0.455 × canvas
 * width and offset from the canvas centre, both here and in `ellisse`, so the discs and the
 * ellipse line up. `paint` draws the face first, then the numbered discs, then the translucent
 * ellipse and its mean cross on top.
 */
#include "rosette_painter.h"

#include "target_painter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
const QColor grigioEllisse(0xFF9E9E9E);
const QColor verdeMedia(0xFF4CAF50);
constexpr double raggioFreccia = 9;
} // namespace

RosettePainter::RosettePainter(const VisualeConfig &config, QList<Freccia> frecce)
    : m_config(config)
    , m_frecce(std::move(frecce))
{
}

// Mean and population standard deviation, divided by n rather than n − 1, on each axis; each side
// of the box is 2σ·R. On a 400 px canvas R is 182, so σx = 0.1 gives 36.4 px. A zero spread uses
// 0.03, and each side is at least 10 px, so one arrow still gets a visible ellipse.
QRectF RosettePainter::ellisse(QSizeF size) const
{
    if (m_frecce.isEmpty())
        return {};
    const double cx = size.width() / 2, cy = size.height() / 2, R = 0.455 * size.width();
    const double n = double(m_frecce.size());
    double mx = 0, my = 0;
    for (const Freccia &f : m_frecce) {
        mx += f.x;
        my += f.y;
    }
    mx /= n;
    my /= n;
    double vx = 0, vy = 0;
    for (const Freccia &f : m_frecce) {
        vx += (f.x - mx) * (f.x - mx);
        vy += (f.y - my) * (f.y - my);
    }
    double sx = std::sqrt(vx / n), sy = std::sqrt(vy / n);
    if (sx == 0)
        sx = 0.03;
    if (sy == 0)
        sy = 0.03;
    const double w = std::max(2 * sx * R, 10.0), h = std::max(2 * sy * R, 10.0);
    const QPointF centro(cx + mx * R, cy + my * R);
    return QRectF(centro.x() - w / 2, centro.y() - h / 2, w, h);
}

void RosettePainter::paint(QPainter &p, QSizeF size) const
{
    const QPointF c(size.width() / 2, size.height() / 2);
    const double R = 0.455 * size.width();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (m_config.isHF) {
        const double lato = 2.16 * R;
        p.fillRect(QRectF(c.x() - lato / 2, c.y() - lato / 2, lato, lato), Qt::white);
    }
    disegnaDischiFaccia(p, m_config, c, R);

    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(9);
    p.setFont(font);
    // Each disc is 18 px across, and its number is centred in that square in a 9 px bold font.
    for (const Freccia &f : m_frecce) {
        const QPointF q(f.x * R + c.x(), f.y * R + c.y());
        p.setBrush(coloreFreccia(f.numero));
        p.setPen(QPen(Qt::white, 1.5));
        p.drawEllipse(q, raggioFreccia, raggioFreccia);
        p.setPen(Qt::white);
        p.drawText(QRectF(q.x() - raggioFreccia, q.y() - raggioFreccia, 2 * raggioFreccia,
                          2 * raggioFreccia),
                   Qt::AlignCenter, QString::number(f.numero));
    }

    const QRectF e = ellisse(size);
    // Sides are at least 10 px, so the ellipse is empty only when there are no arrows.
    if (!e.isEmpty()) {
        QColor riempimento = grigioEllisse;
        riempimento.setAlphaF(0.55f);
        p.setBrush(riempimento);
        p.setPen(QPen(grigioEllisse, 1.5));
        p.drawEllipse(e);
        const QPointF m = e.center();
        p.setPen(QPen(verdeMedia, 2));
        p.drawLine(QPointF(m.x() - 10, m.y()), QPointF(m.x() + 10, m.y()));
        p.drawLine(QPointF(m.x(), m.y() - 10), QPointF(m.x(), m.y() + 10));
    }
    p.restore();
}
