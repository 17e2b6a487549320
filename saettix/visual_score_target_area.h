#pragma once
// The drawing area of the placement view: the face with the arrows of the
// current target and, while an arrow is dragged, the magnifier and the score
// bubble on top of it.
//
// The area only tracks the pointer: a press becomes a drag once it moves beyond
// the platform's drag distance (a click alone places nothing). The pressed button
// grabs the mouse (Qt's implicit grab), so a drag keeps tracking outside the
// widget and the window until the button is released. The
// page owns the drag state: it hears the signals, updates its fields and hands
// them back with `impostaTocco`. Moving the pointer repaints this widget only.
// The face is kept as a pixmap at the screen's pixel ratio, rebuilt on resize
// and on theme changes.
#include "target_painter.h"

#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <optional>

class VisualScoreTargetArea : public QWidget
{
    Q_OBJECT
public:
    struct Dati
    {
        const VisualeConfig *config = nullptr;
        const ElencoVolee *volee = nullptr;
        int indiceVolee = 0;
        int indiceBersaglio = 0;
        int frecciaSelezionata = 1;
        bool compound = false;
        bool trascinabile = false;  // false in read-only mode
    };

    explicit VisualScoreTargetArea(QWidget *genitore = nullptr);

    // `dati` must point at data that outlive the next paint; repaints.
    void impostaDati(const Dati &dati);
    void impostaTocco(bool inPosizionamento, std::optional<QPointF> puntoTocco);

    bool inPosizionamento() const { return m_inPosizionamento; }
    std::optional<QPointF> puntoTocco() const { return m_tocco; }

    // Geometry of an area of `area` pixels: base = 0.96 × min(W, H), R = 0.455 × base,
    // face centre in the middle; the arrow lands 80 pixels above the finger.
    static double baseFaccia(QSizeF area);
    static double raggioFaccia(QSizeF area) { return 0.455 * baseFaccia(area); }
    static QPointF inRaggiFaccia(QPointF tocco, QSizeF area);
    // The magnifier's 200 × 200 square for a finger at `tocco`.
    static QRectF rettangoloLente(QPointF tocco, QSizeF area);

    // The bubble's label for the current touch ("" when not placing).
    QString etichettaBolla() const;
    QRectF rettangoloBolla() const;

signals:
    void trascinamentoIniziato(QPointF punto);
    void trascinamentoMosso(QPointF punto);
    void trascinamentoFinito();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    Dati m_dati;
    CacheFaccia m_cache;
    std::optional<QPointF> m_premuto;   // press not yet a drag
    bool m_trascinando = false;
    bool m_inPosizionamento = false;
    std::optional<QPointF> m_tocco;
};
