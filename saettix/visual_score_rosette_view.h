#pragma once
// The drawing area of the rosette view: a square canvas painted by
// RosettePainter in the middle of the widget, zoomed between 0.5 and 4 times
// with the wheel (or a pinch) around the pointer and panned by dragging, the
// content kept within a 60-pixel margin of the area's edges.
#include "rosette_painter.h"

#include <QPointF>
#include <QWidget>
#include <optional>

class VisualScoreRosetteView : public QWidget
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

    double scala() const { return m_scala; }
    QPointF traslazione() const { return m_traslazione; }
    // Zooms by `fattore` keeping the point `fisso` (widget coordinates) still.
    void zooma(double fattore, QPointF fisso);
    void reimposta();
    // The canvas square before the zoom: side 0.96 × min(W, H), centred.
    QRectF rettangoloTela() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void wheelEvent(QWheelEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *) override;

private:
    void limita();
    const VisualeConfig *m_config = nullptr;
    QList<Freccia> m_frecce;
    double m_scala = 1;
    QPointF m_traslazione;
    std::optional<QPointF> m_ultimo;
};
