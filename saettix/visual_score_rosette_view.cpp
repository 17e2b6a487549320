/*
 * A zoomable area that paints the given arrows with RosettePainter onto a centred square canvas;
 * setting new arrows also resets the zoom.
 */
#include "visual_score_rosette_view.h"

#include "rosette_painter.h"

#include <QPainter>
#include <algorithm>

VisualScoreRosetteView::VisualScoreRosetteView(QWidget *genitore)
    : tk::AreaZoom(genitore)
{
    setObjectName(QStringLiteral("areaRosata"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(100, 100);
    impostaLimiti(scalaMinima, scalaMassima, margine);
}

void VisualScoreRosetteView::impostaFrecce(const VisualeConfig &config, QList<Freccia> frecce)
{
    m_config = &config;
    m_frecce = std::move(frecce);
    reimposta();
}

QRectF VisualScoreRosetteView::rettangoloTela() const
{
    // A 500×300 widget gives a side of 288, placed at (106, 6).
    const double lato = 0.96 * std::min(width(), height());
    return QRectF((width() - lato) / 2, (height() - lato) / 2, lato, lato);
}

void VisualScoreRosetteView::dipingiContenuto(QPainter &p)
{
    // Nothing is drawn until impostaFrecce has supplied a config.
    if (!m_config)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tela = rettangoloTela();
    p.translate(tela.topLeft());
    RosettePainter(*m_config, m_frecce).paint(p, tela.size());
}
