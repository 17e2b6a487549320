/*
 * Fills the four target-face tables and scores arrow positions against them. costruisci turns a
 * centre-outward ring table into a VisualeConfig. Labels and scoring radii keep that order, while
 * drawing discs and their colours are reversed to outer-first, and rings without a disc are
 * skipped. getScore reduces the distance from the centre by the cutter allowance and returns the
 * first ring whose radius reaches it. Bubble colours follow the label, and text colour follows the
 * bubble's luminance. The position helpers round to thousandths, the precision of stored sheets.
 */
#include "visuale_config.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// One ring of a face: its label, outer radius, and the disc that draws it
// (none for the X ring of the reduced 80 cm face).
struct Anello
{
    const char *etichetta;
    double raggio;
    // Empty means the ring scores but draws no disc; costruisci then leaves it out of both
    // raggiDisegno and colori, keeping those two lists aligned.
    std::optional<double> raggioDisco;
    QRgb colore;
};

constexpr QRgb oro = 0xFFFFD700;
constexpr QRgb rossoScuro = 0xFFB71C2C;
constexpr QRgb rosso = 0xFFDC3545;
constexpr QRgb blu = 0xFF2284BC;
constexpr QRgb azzurro = 0xFF3B9ED8;
constexpr QRgb nero = 0xFF000000;
constexpr QRgb bianco = 0xFFFFFFFF;

// Rings from the centre outwards.
const Anello anelli40[] = {
    {"X", 0.05, 0.05, oro},      {"10", 0.1, 0.1, oro},     {"9", 0.2, 0.2, oro},
    {"8", 0.3, 0.3, rossoScuro}, {"7", 0.4, 0.4, rosso},    {"6", 0.5, 0.5, blu},
    {"5", 0.6, 0.6, azzurro},    {"4", 0.7, 0.7, nero},     {"3", 0.8, 0.8, nero},
    {"2", 0.9, 0.9, bianco},     {"1", 1.0, 1.0, bianco},
};
const Anello anelli40R[] = {
    {"X", 0.1, 0.1, oro},        {"10", 0.2, 0.2, oro}, {"9", 0.4, 0.4, oro},
    {"8", 0.6, 0.6, rossoScuro}, {"7", 0.8, 0.8, rosso}, {"6", 1.0, 1.0, blu},
};
// The X ring here has no disc, so seven scoring rings are drawn with six discs; the colour 0 of
// that entry is never read.
const Anello anelli80R[] = {
    {"X", 0.083, std::nullopt, 0},   {"10", 0.167, 0.167, oro},      {"9", 0.333, 0.333, oro},
    {"8", 0.5, 0.5, rossoScuro},     {"7", 0.667, 0.667, rosso},     {"6", 0.833, 0.833, blu},
    {"5", 1.0, 1.0, azzurro},
};
const Anello anelliHF[] = {
    {"6", 0.1, 0.1, oro}, {"5", 0.2, 0.2, oro}, {"4", 0.4, 0.4, nero},
    {"3", 0.6, 0.6, nero}, {"2", 0.8, 0.8, nero}, {"1", 1.0, 1.0, nero},
};

// Bubble colours by label.
constexpr QRgb bollaOro = 0xFFFFD700;
constexpr QRgb bollaRossa = 0xFFE53935;
constexpr QRgb bollaAzzurra = 0xFF039BE5;
constexpr QRgb bollaNera = 0xFF222222;
constexpr QRgb bollaBianca = 0xFFFFFFFF;
constexpr QRgb bollaMancata = 0xFF555555;

template <std::size_t N>
VisualeConfig costruisci(const Anello (&anelli)[N], bool isHF)
{
    VisualeConfig c;
    c.isHF = isHF;
    for (const Anello &a : anelli) {
        c.raggi.append(a.raggio);
        c.punteggi.append(QString::fromLatin1(a.etichetta));
    }
    // Counting down from N walks outer rings first, so larger discs are appended before smaller
    // ones and are painted underneath them.
    for (std::size_t i = N; i-- > 0;) {
        if (!anelli[i].raggioDisco)
            continue;
        c.raggiDisegno.append(*anelli[i].raggioDisco);
        c.colori.append(QColor::fromRgba(anelli[i].colore));
    }
    return c;
}

// Absorbs the rounding of sqrt and of the subtraction, so that an arrow stored at
// exactly the touching distance counts as touching.
constexpr double margineConfronto = 1e-9;

double linearizza(double c)
{
    // sRGB transfer curve: small channel values are scaled linearly, the rest follow the 2.4
    // power.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

const VisualeConfig &VisualeConfig::config40()
{
    static const VisualeConfig c = costruisci(anelli40, false);
    return c;
}

const VisualeConfig &VisualeConfig::config40R()
{
    static const VisualeConfig c = costruisci(anelli40R, false);
    return c;
}

const VisualeConfig &VisualeConfig::config80R()
{
    static const VisualeConfig c = costruisci(anelli80R, false);
    return c;
}

const VisualeConfig &VisualeConfig::configHF()
{
    static const VisualeConfig c = costruisci(anelliHF, true);
    return c;
}

QString VisualeConfig::getScore(double x, double y, bool compound) const
{
    // Subtracting the allowance lets a shaft touching a line take the inner ring: at distance 0.13
    // on the 40 face, d is 0.095, within the 0.1 radius, so "10".
    double d = std::sqrt(x * x + y * y) - tolleranzaTaglio;
    if (d < 0)
        d = 0;
    // Past the face edge plus margin it is a miss: distance 1.04 gives d 1.005, so "M".
    if (d > 1 + margineConfronto)
        return QStringLiteral("M");
    for (qsizetype i = 0; i < raggi.size(); ++i) {
        if (raggi[i] + margineConfronto >= d) {
            const QString &etichetta = punteggi[i];
            // Only the "10" label is lowered; an "X" keeps its label and valoreAnello still counts
            // it as 10.
            if (compound && etichetta == QLatin1String("10"))
                return QStringLiteral("9");
            return etichetta;
        }
    }
    return QStringLiteral("1");
}

QColor VisualeConfig::getScoreBgColor(const QString &etichetta) const
{
    // Labels not matched below, such as "M" or unknown text, keep the grey miss colour; 5 and 6
    // are gold on the field face, whose central rings carry those labels.
    QRgb c = bollaMancata;
    if (etichetta == QLatin1String("X") || etichetta == QLatin1String("10") || etichetta == QLatin1String("9"))
        c = bollaOro;
    else if (etichetta == QLatin1String("8") || etichetta == QLatin1String("7"))
        c = bollaRossa;
    else if (etichetta == QLatin1String("6") || etichetta == QLatin1String("5"))
        c = isHF ? bollaOro : bollaAzzurra;
    else if (etichetta == QLatin1String("4") || etichetta == QLatin1String("3"))
        c = bollaNera;
    else if (etichetta == QLatin1String("2") || etichetta == QLatin1String("1"))
        c = bollaBianca;
    return QColor::fromRgba(c);
}

QColor VisualeConfig::getScoreTextColor(const QString &etichetta) const
{
    // Gold's luminance is about 0.7, so its text is black; the grey miss bubble's is under 0.1, so
    // its text is white.
    return luminanza(getScoreBgColor(etichetta)) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

double VisualeConfig::luminanza(const QColor &colore)
{
    return 0.2126 * linearizza(colore.redF()) + 0.7152 * linearizza(colore.greenF())
           + 0.0722 * linearizza(colore.blueF());
}

int VisualeConfig::valoreAnello(const QString &etichetta)
{
    if (etichetta == QLatin1String("X"))
        return 10;
    if (etichetta == QLatin1String("M"))
        return 0;
    bool ok = false;
    // Text that is not a number fails toInt and counts 0, the same as a miss.
    const int v = etichetta.toInt(&ok);
    return ok ? v : 0;
}

QColor coloreFreccia(int numero)
{
    const int n = int(coloriFrecce.size());
    // The double modulo keeps the index in 0..11 for zero or negative numbers: numero 0 gives (-1
    // % 12 + 12) % 12 = 11, the last colour.
    return QColor::fromRgba(coloriFrecce[std::size_t(((numero - 1) % n + n) % n)]);
}

double scattaMillesimi(double v)
{
    // Going through the integer form makes snapping and storing round the same way: 0.1234 becomes
    // 123 thousandths, so 0.123.
    return inMillesimi(v) / 1000.0;
}

Freccia scattaMillesimi(const Freccia &f)
{
    return {f.numero, scattaMillesimi(f.x), scattaMillesimi(f.y)};
}

int inMillesimi(double v)
{
    // Positions beyond a thousand face radii never come from a real placement.
    constexpr double limite = 1e6;
    // NaN or infinity is stored as 0, the centre, rather than reaching lround.
    if (!std::isfinite(v))
        return 0;
    // Clamping before lround keeps the result within int: 2000 radii would be 2000000 and is cut
    // to 1000000.
    return int(std::lround(std::clamp(v * 1000.0, -limite, limite)));
}
