#pragma once
// The drawing area of the rosette view: a square canvas painted by
// RosettePainter in the middle of the widget, zoomed between 0.5 and 4 times
// with the wheel (or a pinch) around the pointer and panned by dragging, the
// content kept within a 60-pixel margin of the area's edges.
#include "visuale_config.h"
#include "toolkit/area_zoom.h"

class VisualScoreRosetteView : public tk::AreaZoom
{
    Q_OBJECT
public:
    static constexpr double scalaMinima = 0.5;
    static constexpr double scalaMassima = 4;
    static constexpr double margine = 60;

    explicit VisualScoreRosetteView(QWidget *genitore = nullptr);

    // `config` must outlive the widget. Resets the zoom.
    void impostaFrecce(const VisualeConfig &config, QList<Freccia> frecce);
    const QList<Freccia> &frecce() const { return m_frecce; }

    // The canvas square before the zoom: side 0.96 × min(W, H), centred.
    QRectF rettangoloTela() const;

protected:
    void dipingiContenuto(QPainter &p) override;

private:
    const VisualeConfig *m_config = nullptr;
    QList<Freccia> m_frecce;
};
