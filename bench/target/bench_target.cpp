// Median paint time per frame of the placement view's face (a drag in progress:
// the finger moves every frame), with 6 and with 240 arrows at two window sizes,
// beside a minimal QPainter program that blits the same face from a pixmap and
// draws the same circles and labels. Run with QT_QPA_PLATFORM=offscreen.
#include "saettix/target_painter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Timed frames per case; mediana adds 20 untimed warm-up frames on top.
constexpr int fotogrammi = 300;

ElencoVolee volee(int numeroVolee, int frecce)
{
    ElencoVolee elenco;
    // A fixed-seed linear congruential generator, so every run places the same arrows.
    unsigned seme = 12345;
    auto casuale = [&] {
        seme = seme * 1103515245u + 12345u;
        // Takes bits 8..23 of the state and scales them to 0..1.
        return double((seme >> 8) & 0xFFFF) / 65535.0;
    };
    for (int v = 0; v < numeroVolee; ++v) {
        QList<Freccia> bersaglio;
        for (int n = 1; n <= frecce; ++n) {
            // Angle up to about 2π and distance up to 0.7, so x and y stay within -0.7..0.7.
            const double a = casuale() * 6.283, d = casuale() * 0.7;
            Freccia f;
            f.numero = n;
            f.x = d * std::cos(a);
            f.y = d * std::sin(a);
            bersaglio.append(f);
        }
        elenco.append({bersaglio});
    }
    return elenco;
}

// The finger path circles the point 80 px below the centre, e.g. i = 0 gives (w/2 + 120, h/2 +
// 80).
QPointF tocco(int i, QSize area)
{
    return QPointF(area.width() / 2.0 + 120 * std::cos(i * 0.05),
                   area.height() / 2.0 + 80 + 90 * std::sin(i * 0.07));
}

template<typename F>
double mediana(QImage &img, F disegna)
{
    std::vector<double> tempi;
    tempi.reserve(fotogrammi);
    // Frames with negative i are warm-up and are not recorded; the callback still receives them.
    for (int i = -20; i < fotogrammi; ++i) {
        QElapsedTimer t;
        t.start();
        // Each frame starts from the same background, and the fill and painter setup count toward
        // its time.
        img.fill(0xFFFAFAFA);
        QPainter p(&img);
        disegna(p, i);
        p.end();
        if (i >= 0)
            tempi.push_back(t.nsecsElapsed() / 1e6);
    }
    // A partial sort is enough to put the middle value, index 150 of 300, in place.
    std::nth_element(tempi.begin(), tempi.begin() + tempi.size() / 2, tempi.end());
    return tempi[tempi.size() / 2];
}

// The minimal program: the face as a pixmap drawn once, then plain drawEllipse and
// drawText calls for every arrow and the reticle.
struct Minimo
{
    QPixmap faccia;
    QPointF origine;

    Minimo(const VisualeConfig &config, QSize area)
    {
        // For 1280x720, base is 691.2 and R is about 314.5, so lato = ceil(628.99) + 4 = 633.
        const double base = 0.96 * std::min(area.width(), area.height()), R = 0.455 * base;
        const int lato = int(std::ceil(2 * R)) + 4;
        faccia = QPixmap(lato, lato);
        faccia.fill(Qt::transparent);
        QPainter q(&faccia);
        q.setRenderHint(QPainter::Antialiasing);
        for (qsizetype i = 0; i < config.raggiDisegno.size(); ++i) {
            q.setBrush(QColor(config.colori[i]));
            q.setPen(QPen(QColor(0, 0, 0, 115), 0.8));
            q.drawEllipse(QPointF(lato / 2.0, lato / 2.0), config.raggiDisegno[i] * R,
                          config.raggiDisegno[i] * R);
        }
        // Floored so the pixmap lands on whole pixels.
        origine = QPointF(std::floor(area.width() / 2.0 - lato / 2.0),
                          std::floor(area.height() / 2.0 - lato / 2.0));
    }

    void disegna(QPainter &p, QSize area, const ElencoVolee &elenco, QPointF t)
    {
        const double base = 0.96 * std::min(area.width(), area.height()), R = 0.455 * base;
        const double r = 0.035 * R;
        const QPointF c(area.width() / 2.0, area.height() / 2.0);
        p.setRenderHint(QPainter::Antialiasing);
        p.drawPixmap(origine, faccia);
        QFont font;
        font.setBold(true);
        for (qsizetype v = 0; v < elenco.size(); ++v) {
            // The last volley is current and gets the full radius and the arrow's colour; older
            // volleys are 0.7 times smaller, in translucent grey.
            const bool corrente = v == elenco.size() - 1;
            const double raggio = corrente ? r : 0.7 * r;
            // At least 9 px; with R about 314.5, r is 11, so current labels are 11 px and older
            // ones (7.7) are 9 px.
            font.setPixelSize(std::max(9, int(std::lround(raggio))));
            p.setFont(font);
            // Only the first target of each volley is drawn.
            for (const Freccia &f : elenco[v][0]) {
                const QPointF q(f.x * R + c.x(), f.y * R + c.y());
                p.setBrush(corrente ? coloreFreccia(f.numero) : QColor(158, 158, 158, 102));
                p.setPen(QPen(QColor(255, 255, 255, 160), 1));
                p.drawEllipse(q, raggio, raggio);
                p.setPen(Qt::white);
                p.drawText(QRectF(q.x() - raggio, q.y() - raggio, 2 * raggio, 2 * raggio),
                           Qt::AlignCenter, QString::number(f.numero));
            }
        }
        p.setPen(QPen(QColor(0xFF2196F3), 2));
        p.setBrush(Qt::NoBrush);
        // The reticle is a circle of radius 18 drawn 80 px above the touch point.
        p.drawEllipse(t - QPointF(0, 80), 18, 18);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const VisualeConfig &config = VisualeConfig::config40();
    std::printf("%-10s %7s %12s %12s %12s %7s\n", "size", "arrows", "painter ms", "uncached ms",
                "minimal ms", "ratio");
    for (QSize area : {QSize(1280, 720), QSize(2560, 1440)}) {
        QImage img(area, QImage::Format_ARGB32_Premultiplied);
        // One volley of 6 arrows, then 20 volleys of 12, i.e. 240 arrows.
        for (auto [numeroVolee, frecce] : {std::pair{1, 6}, std::pair{20, 12}}) {
            const ElencoVolee elenco = volee(numeroVolee, frecce);
            const int corrente = numeroVolee - 1;
            CacheFaccia cache;
            auto painter = [&](QPainter &p, int i, CacheFaccia *c) {
                TargetPainter(config, 0, corrente, 1, elenco,
                              {.currentTouch = tocco(i, area), .isPlacing = true, .cache = c})
                    .paint(p, area);
            };
            // One cache is shared across all frames of this case; the next line passes nullptr to
            // time the uncached path.
            const double conCache = mediana(img, [&](QPainter &p, int i) { painter(p, i, &cache); });
            const double senza = mediana(img, [&](QPainter &p, int i) { painter(p, i, nullptr); });
            Minimo minimo(config, area);
            const double base = mediana(img, [&](QPainter &p, int i) {
                minimo.disegna(p, area, elenco, tocco(i, area));
            });
            // The ratio compares the cached painter with the minimal program.
            std::printf("%4dx%-5d %7d %12.3f %12.3f %12.3f %7.2f\n", area.width(), area.height(),
                        numeroVolee * frecce, conCache, senza, base, conCache / base);
        }
    }
    return 0;
}
