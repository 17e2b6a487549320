#pragma once
// The four drawn target faces, the arrow record and the ring scoring shared by the
// visual score page, the target and rosette painters and the statistics.
//
// Positions are in face radii: centre (0, 0), outer edge of the scoring area at
// distance 1, x to the right, y downwards. Sheets store them as thousandths, so a
// placed arrow is snapped with `scattaMillesimi` before it is scored or stored:
// then the live score, the stored `tot` and a reopened sheet agree.
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

struct Freccia
{
    int numero = 1;     // 1 .. arrows per end
    double x = 0;
    double y = 0;
    bool operator==(const Freccia &) const = default;
};

using BersaglioFrecce = QList<Freccia>;        // arrows of one target, in placing order
using VoleeFrecce = QList<BersaglioFrecce>;    // one end: its targets

struct VisualeConfig
{
    QList<double> raggi;          // outer radius of each scoring ring, ascending, last 1.0
    QStringList punteggi;         // ring labels: "X" or a number
    QList<double> raggiDisegno;   // filled discs that draw the face, outer first
    QList<QColor> colori;         // one per disc
    bool isHF = false;            // field face

    static const VisualeConfig &config40();    // full ten-ring face (also 80 and 122 cm full)
    static const VisualeConfig &config40R();   // reduced 40 cm face, rings 6..10
    static const VisualeConfig &config80R();   // reduced 80 cm face, rings 5..10
    static const VisualeConfig &configHF();    // field face, rings 1..6

    // Line-cutter allowance, also the drawn radius of an arrow.
    static constexpr double tolleranzaTaglio = 0.035;

    // Ring label of an arrow at (x, y): "M", "X" or a number. A shaft that touches
    // a line gets the higher ring; on a compound sheet 10 becomes 9 ("X" stays).
    QString getScore(double x, double y, bool compound = false) const;
    // Colour of a score bubble; 5 and 6 depend on the face.
    QColor getScoreBgColor(const QString &etichetta) const;
    // Black or white text for that bubble.
    QColor getScoreTextColor(const QString &etichetta) const;

    // Value of a ring label in sums: "X" 10, "M" 0, a number its value, other text 0.
    static int valoreAnello(const QString &etichetta);
    // Relative luminance (sRGB linearised) used to pick the bubble text colour.
    static double luminanza(const QColor &colore);

    bool operator==(const VisualeConfig &) const = default;
};

// Colours of arrows 1..12; arrow n takes entry (n - 1) mod 12.
inline constexpr std::array<QRgb, 12> coloriFrecce = {
    0xFFFF6A00, 0xFF3C82FF, 0xFF28C878, 0xFF9C27B0, 0xFFE91E63, 0xFF00BCD4,
    0xFFFF9500, 0xFF34AADC, 0xFF5AC8FA, 0xFFA2845E, 0xFF30D158, 0xFFFF3B30,
};
QColor coloreFreccia(int numero);

// Nearest thousandth, half away from zero: the precision of stored positions.
double scattaMillesimi(double v);
Freccia scattaMillesimi(const Freccia &f);
// round(v * 1000), half away from zero: the stored integer of a coordinate.
int inMillesimi(double v);
