#pragma once
// tk::AreaZoom: a pan-and-zoom surface. The content is painted by the subclass in
// widget coordinates at scale 1; the area zooms it between `scalaMinima` and
// `scalaMassima` with the wheel or a pinch (a touch pinch or a trackpad zoom
// gesture) around the pointer, pans it by dragging, and keeps it within
// `margine` pixels of its edges.
//
//     class Vista : public tk::AreaZoom {
//     protected:
//         void dipingiContenuto(QPainter &p) override { p.drawImage(rect(), m_img); }
//     };
#include <QPointF>
#include <QWidget>
#include <optional>

class QPainter;

namespace tk {

class AreaZoom : public QWidget
{
    Q_OBJECT
public:
    explicit AreaZoom(QWidget *genitore = nullptr);

    void impostaLimiti(double scalaMinima, double scalaMassima, double margine);
    double scala() const { return m_scala; }
    QPointF traslazione() const { return m_traslazione; }
    double scalaMinima() const { return m_min; }
    double scalaMassima() const { return m_max; }
    // Zooms by `fattore` keeping the point `fisso` (widget coordinates) still.
    void zooma(double fattore, QPointF fisso);
    void reimposta();

protected:
    virtual void dipingiContenuto(QPainter &p) = 0;

    void paintEvent(QPaintEvent *) override;
    void wheelEvent(QWheelEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *) override;

private:
    void limita();
    double m_min = 0.5;
    double m_max = 4;
    double m_margine = 60;
    double m_scala = 1;
    QPointF m_traslazione;
    std::optional<QPointF> m_ultimo;
};

} // namespace tk
