#pragma once
// Draws one target face of the visual score page with the arrows of one target:
// the current end in colour, the same target of the other ends as faint grey
// marks, the selected arrow highlighted and, while dragging, the placing reticle
// or the magnified view around the landing point. A painter is a cheap value
// built for every frame; what does not change between frames (the face itself)
// may be kept by the caller in a `CacheFaccia`.
#include "visuale_config.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QSizeF>
#include <optional>

class QPainter;

// The ends of a sheet: each end its targets, each target its arrows in placing order.
using ElencoVolee = QList<VoleeFrecce>;

// The static part of a face (discs, ring lines, X ring, centre mark) rendered once
// into a pixmap at the device pixel ratio of the target, covering the face's
// bounding square only. Rebuilt when the size, the base, the face or the ratio
// change; owners call `invalida()` on theme changes.
class CacheFaccia
{
public:
    // Draws the face centred in an area of `area` logical pixels with scoring
    // radius R = 0.455 × `base`, from the cache when it is still valid.
    void disegna(QPainter &p, const VisualeConfig &config, QSizeF area, double base);
    void invalida() { m_pixmap = QPixmap(); }

private:
    QPixmap m_pixmap;
    QPointF m_origine;   // top-left of the pixmap in logical pixels
    QSizeF m_area;
    double m_base = 0;
    qreal m_dpr = 0;
    const VisualeConfig *m_config = nullptr;
};

// Named parameters of a TargetPainter.
struct OpzioniTargetPainter
{
    std::optional<QPointF> currentTouch = {};    // finger position in the drawing area
    bool isPlacing = false;                  // a drag is in progress
    std::optional<QPointF> magnifierCenter;  // draw the magnified view around it
    double magnifierScale = 1;
    std::optional<double> baseSize;          // face base in pixels
    std::optional<double> screenWidth;       // size of the area whose centre is
    std::optional<double> screenHeight;      // the face centre
    CacheFaccia *cache = nullptr;            // optional, unused in the magnifier
};

class TargetPainter
{
public:
    using Opzioni = OpzioniTargetPainter;

    // `frecciaSelezionata` −1 selects no arrow (target selection cards).
    TargetPainter(const VisualeConfig &config, int indiceBersaglio, int indiceVolee,
                  int frecciaSelezionata, const ElencoVolee &elencoVolee, Opzioni opzioni = {});

    void paint(QPainter &p, QSizeF size) const;

    // Offset of the arrow above the finger while placing, in pixels.
    static constexpr double scostamentoDito = 80;

private:
    struct FrecciaDaDisegnare
    {
        QColor colore;
        bool evidenziata;
        int numero;
        QPointF centro;
        double raggio;
        double opacita;
    };
    // Draws through per-arrow sprites at device resolution when the transform allows.
    static void disegnaFrecce(QPainter &p, const QList<FrecciaDaDisegnare> &frecce);
    static void drawArrow(QPainter &p, const QColor &colore, bool evidenziata, int etichetta,
                          double x, double y, double raggio, double opacita);

    const VisualeConfig &m_config;
    int m_bersaglio;
    int m_volee;
    int m_selezionata;
    const ElencoVolee &m_volees;
    Opzioni m_opz;
};

// Step shared with the rosette: fills the discs of the face and strokes their ring
// lines, centred on `centro` with scoring radius `R`.
void disegnaDischiFaccia(QPainter &p, const VisualeConfig &config, QPointF centro, double R);
