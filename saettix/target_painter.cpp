/*
 * Renders a target face and its arrows with QPainter, using two caches to keep frames cheap.
 * `TargetPainter::paint` applies the optional magnifier transform and draws the static face,
 * either through a caller-owned `CacheFaccia` or as vectors. It then gathers the arrows into a
 * list: grey marks for the same target in other ends, then the current end in colour, then the
 * selected arrow last and highlighted. `disegnaFrecce` blits each arrow from a sprite cache when
 * the transform is a plain uniform scale, and calls `drawArrow` otherwise. A second batch draws
 * the arrow being placed over the reticle or the magnifier cross.
 */
#include "target_painter.h"

#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QStaticText>
#include <algorithm>
#include <cmath>

namespace {

const QColor grigio(0xFF9E9E9E);
const QColor blu(0xFF2196F3);
const QColor nero45 = QColor::fromRgba(0x73000000);
const QColor nero54 = QColor::fromRgba(0x8A000000);
const QColor bianco54 = QColor::fromRgba(0x8AFFFFFF);
const QColor bianco60 = QColor::fromRgba(0x99FFFFFF);

constexpr double spessoreRighe = 0.8;

QColor conOpacita(QColor c, double opacita)
{
    c.setAlphaF(float(c.alphaF() * opacita));
    return c;
}

// The static part of a face: the field face's white square, the discs, the X ring
// and the centre mark.
void disegnaFacciaStatica(QPainter &p, const VisualeConfig &config, QPointF c, double R)
{
    // The field face's square has a side of 2.16 R, a half-side of 1.08 R, which matches the 1.08
    // margin factor in `CacheFaccia::disegna`.
    if (config.isHF) {
        const double lato = 2.16 * R;
        p.fillRect(QRectF(c.x() - lato / 2, c.y() - lato / 2, lato, lato), Qt::white);
    }
    disegnaDischiFaccia(p, config, c, R);
    // The X ring is stroked only on non-HF faces that have radii, at the first entry of `raggi`
    // times R.
    if (!config.isHF && !config.raggi.isEmpty()) {
        p.setPen(QPen(nero54, spessoreRighe));
        p.setBrush(Qt::NoBrush);
        const double rx = config.raggi.first() * R;
        p.drawEllipse(c, rx, rx);
    }
    // The centre mark is a cross with arms of 3.5 units in painter coordinates.
    p.setPen(QPen(nero45, spessoreRighe));
    p.drawLine(QPointF(c.x() - 3.5, c.y()), QPointF(c.x() + 3.5, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - 3.5), QPointF(c.x(), c.y() + 3.5));
}

struct Etichetta
{
    QFont font;
    QStaticText testo;
};

// Arrow labels are laid out once per number and size; painting a prepared
// QStaticText costs a fraction of a drawText call. UI thread only.
const Etichetta &etichetta(int numero, int pixel)
{
    // The function-local static is shared by every caller for the life of the program.
    static QHash<quint64, Etichetta> cache;
    // The pixel size goes in the upper 32 bits and the number in the lower 32. Pixel 12 with
    // number 3 gives (12 << 32) | 3. A negative number keeps its bit pattern through `quint32`.
    const quint64 chiave = (quint64(quint32(pixel)) << 32) | quint32(numero);
    auto it = cache.find(chiave);
    if (it == cache.end()) {
        // Past 512 entries the whole cache is dropped rather than trimmed. A returned reference
        // should not be kept across a later call that may insert.
        if (cache.size() > 512)
            cache.clear();
        Etichetta e;
        e.font.setBold(true);
        e.font.setPixelSize(pixel);
        e.testo.setText(QString::number(numero));
        e.testo.setTextFormat(Qt::PlainText);
        e.testo.setPerformanceHint(QStaticText::AggressiveCaching);
        // The layout is prepared once for the identity transform and this font, so later draws
        // reuse it.
        e.testo.prepare(QTransform(), e.font);
        it = cache.insert(chiave, e);
    }
    return *it;
}


// One arrow as drawn by `drawArrow`, rendered once at device resolution.
// Translucent antialiased discs are slow to fill in the raster engine; a cached
// sprite is blitted in about a microsecond.
struct ChiaveSprite
{
    QRgb colore;
    // Values are stored as rounded integers so that near-equal floats share a sprite: a radius of
    // 5.03 gives 80.48 sixteenths, which rounds to 80, the same key as 5.0.
    int raggio;     // 1/16 px
    int opacita;    // 1/1000
    bool evidenziata;
    int numero;
    // Includes the device pixel ratio, so a change of magnifier scale or screen ratio makes a new
    // sprite.
    int scala;      // 1/1000, device pixels per logical pixel
    // Defaulted equality, together with `qHash` below, lets the struct key a QHash.
    bool operator==(const ChiaveSprite &) const = default;
};

size_t qHash(const ChiaveSprite &k, size_t seme = 0)
{
    // Hashes exactly the fields that `==` compares, as QHash requires equal keys to hash alike.
    return qHashMulti(seme, k.colore, k.raggio, k.opacita, k.evidenziata, k.numero, k.scala);
}

} // namespace

void TargetPainter::disegnaFrecce(QPainter &p, const QList<FrecciaDaDisegnare> &frecce)
{
    const QTransform t = p.worldTransform();
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Only a translation plus an equal, positive x/y scale can use sprites. Rotation, shear,
    // mirroring or unequal scales take the vector path.
    const bool uniforme = t.type() <= QTransform::TxScale && qFuzzyCompare(t.m11(), t.m22()) && t.m11() > 0;
    if (!uniforme) {
        for (const FrecciaDaDisegnare &f : frecce)
            drawArrow(p, f.colore, f.evidenziata, f.numero, f.centro.x(), f.centro.y(), f.raggio, f.opacita);
        return;
    }
    // A static cache shared by all painters. Its key carries the full look and scale, so different
    // faces can share entries.
    static QHash<ChiaveSprite, QPixmap> sprite;
    const double s = t.m11();
    p.save();
    // With the world transform reset, each pixmap is drawn unscaled. Centres are mapped by hand
    // through `t` further down.
    p.setWorldTransform(QTransform());
    for (const FrecciaDaDisegnare &f : frecce) {
        const ChiaveSprite k{f.colore.rgba(), int(std::lround(f.raggio * 16)), int(std::lround(f.opacita * 1000)),
                             f.evidenziata, f.numero, int(std::lround(s * dpr * 1000))};
        auto it = sprite.find(k);
        if (it == sprite.end()) {
            if (sprite.size() > 400)
                sprite.clear();
            // The ring of a highlighted arrow reaches raggio + 2 + 1.25 for its 2.5 pen, so a
            // margin of 4 covers it.
            const double meta = f.raggio + 4;   // outline and highlight ring included
            // Side in device pixels. A radius of 6 at scale 2 and ratio 2 gives meta 10 and a side
            // of ceil(80) = 80.
            const int lato = int(std::ceil(2 * meta * s * dpr));
            QPixmap pm(lato, lato);
            pm.setDevicePixelRatio(dpr);
            pm.fill(Qt::transparent);
            QPainter q(&pm);
            q.setRenderHint(QPainter::Antialiasing);
            q.setRenderHint(QPainter::TextAntialiasing);
            q.scale(s, s);   // the magnifier enlarges strokes and labels too
            // Converts the side to logical pixels, undoes `q.scale` and halves it: 80 / 2 / 2 / 2
            // = 10, which equals `meta`, so the arrow sits in the middle of the sprite.
            const double c = lato / dpr / s / 2;
            drawArrow(q, f.colore, f.evidenziata, f.numero, c, c, f.raggio, f.opacita);
            q.end();
            it = sprite.insert(k, pm);
        }
        const QPointF centro = t.map(f.centro);
        // Half the sprite's width in logical pixels, measured from the stored pixmap.
        const double meta = it->width() / dpr / 2;
        // Whole device pixels keep the blit unscaled.
        const QPointF alto(std::round((centro.x() - meta) * dpr) / dpr,
                           std::round((centro.y() - meta) * dpr) / dpr);
        // The top-left corner was rounded to whole device pixels just above, so the blit is not
        // resampled.
        p.drawPixmap(alto, *it);
    }
    p.restore();
}

void disegnaDischiFaccia(QPainter &p, const VisualeConfig &config, QPointF c, double R)
{
    // Draws only as many discs as both lists hold, in list order, so later discs paint over
    // earlier ones.
    const auto n = std::min(config.raggiDisegno.size(), config.colori.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QColor colore(config.colori[i]);
        QColor riga;
        // HF faces use light ring lines up to index 3 and dark ones after. Other faces pick a
        // light line on pure black or on dark colours with luminance under 0.2.
        if (config.isHF)
            riga = i > 3 ? nero45 : bianco60;
        else
            riga = (colore.rgb() == 0xFF000000 || VisualeConfig::luminanza(colore) < 0.2) ? bianco54 : nero45;
        const double r = config.raggiDisegno[i] * R;
        p.setBrush(colore);
        p.setPen(QPen(riga, spessoreRighe));
        p.drawEllipse(c, r, r);
    }
}

void CacheFaccia::disegna(QPainter &p, const VisualeConfig &config, QSizeF area, double base)
{
    const QPointF centro(area.width() / 2, area.height() / 2);
    // R is the scoring radius, the same 0.455 × base used by `paint`.
    const double R = 0.455 * base;
    const QTransform t = p.worldTransform();
    // Any transform beyond a translation, and any R of zero or less, draws the vector face and
    // leaves the cache untouched.
    if (t.type() > QTransform::TxTranslate || R <= 0) {
        // Rotated or scaled painters draw the vector face; the cache would blur it.
        disegnaFacciaStatica(p, config, centro, R);
        return;
    }
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // `config` is compared by address, so edits to the same object need `invalida()` to take
    // effect.
    if (m_pixmap.isNull() || m_area != area || m_base != base || m_dpr != dpr || m_config != &config) {
        // Half-side of the face's bounding square: 1.08 R for the HF square, R otherwise, plus a 2
        // px margin.
        const double meta = R * (config.isHF ? 1.08 : 1.0) + 2;
        // Align the pixmap to whole device pixels so that it is blitted unscaled.
        const QPointF disp(t.dx(), t.dy());
        const QPointF alto = (centro - QPointF(meta, meta) + disp) * dpr;
        // Example with centre 200, meta 100, translation 0.3 and ratio 2: alto = 200.6, floored to
        // 200, and the origin becomes 100 − 0.3 = 99.7. Origin plus translation is then 100, a
        // whole device pixel.
        m_origine = QPointF(std::floor(alto.x()), std::floor(alto.y())) / dpr - disp;
        // Two extra device pixels keep the edge from being clipped after the origin is floored.
        const int lato = int(std::ceil(2 * meta * dpr)) + 2;
        m_pixmap = QPixmap(lato, lato);
        m_pixmap.setDevicePixelRatio(dpr);
        m_pixmap.fill(Qt::transparent);
        QPainter q(&m_pixmap);
        q.setRenderHint(QPainter::Antialiasing);
        // The face is drawn relative to the pixmap's own origin.
        disegnaFacciaStatica(q, config, centro - m_origine, R);
        m_area = area;
        m_base = base;
        m_dpr = dpr;
        m_config = &config;
    }
    p.drawPixmap(m_origine, m_pixmap);
}

TargetPainter::TargetPainter(const VisualeConfig &config, int indiceBersaglio, int indiceVolee,
                             int frecciaSelezionata, const ElencoVolee &elencoVolee, Opzioni opzioni)
    : m_config(config)
    , m_bersaglio(indiceBersaglio)
    , m_volee(indiceVolee)
    , m_selezionata(frecciaSelezionata)
    , m_volees(elencoVolee)
    , m_opz(opzioni)
{
}

void TargetPainter::paint(QPainter &p, QSizeF size) const
{
    // Explicit screen sizes keep the face centre fixed when the painted area differs from the area
    // the face is laid out in.
    const double W = m_opz.screenWidth.value_or(size.width());
    const double H = m_opz.screenHeight.value_or(size.height());
    // By default the base is 96% of the shorter side.
    const double base = m_opz.baseSize.value_or(0.96 * std::min(W, H));

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The point `scostamentoDito` above the touch is moved to (size.width() / 2, size.width() / 2)
    // and magnified around it.
    if (m_opz.magnifierCenter) {
        const QPointF c = *m_opz.magnifierCenter;
        p.translate(size.width() / 2, size.width() / 2);
        p.scale(m_opz.magnifierScale, m_opz.magnifierScale);
        p.translate(-c.x(), -(c.y() - scostamentoDito));
    }

    const QPointF centro(W / 2, H / 2);
    const double R = 0.455 * base;
    // The face cache is skipped under the magnifier, whose scaled transform would make
    // `CacheFaccia` draw vectors anyway.
    if (m_opz.cache && !m_opz.magnifierCenter)
        m_opz.cache->disegna(p, m_config, QSizeF(W, H), base);
    else
        disegnaFacciaStatica(p, m_config, centro, R);

    // Arrow radius is 3.5% of the scoring radius.
    const double r = 0.035 * R;
    QList<FrecciaDaDisegnare> frecce;
    // Arrow coordinates are in units of R from the face centre.
    auto punto = [&](const Freccia &f) { return QPointF(f.x * R + centro.x(), f.y * R + centro.y()); };

    for (qsizetype v = 0; v < m_volees.size(); ++v) {
        // Grey marks come from every other end, at 70% size and 0.4 opacity. An out-of-range
        // target index shows none.
        if (v == m_volee || m_bersaglio < 0 || m_bersaglio >= m_volees[v].size())
            continue;
        for (const Freccia &f : m_volees[v][m_bersaglio]) {
            const QPointF q = punto(f);
            frecce.append({grigio, false, f.numero, q, 0.7 * r, 0.4});
        }
    }

    const bool voleeValida = m_volee >= 0 && m_volee < m_volees.size() && m_bersaglio >= 0
                             && m_bersaglio < m_volees[m_volee].size();
    if (voleeValida) {
        const auto &bersaglio = m_volees[m_volee][m_bersaglio];
        for (const Freccia &f : bersaglio) {
            // The selected arrow is left out here so that it is appended last and drawn on top.
            if (f.numero == m_selezionata)
                continue;
            const QPointF q = punto(f);
            frecce.append({coloreFreccia(f.numero), false, f.numero, q, r, 0.7});
        }
        // While placing, the selected arrow is not drawn at its stored spot; it follows the finger
        // in the second batch.
        if (!m_opz.isPlacing) {
            auto it = std::find_if(bersaglio.begin(), bersaglio.end(),
                                   [&](const Freccia &f) { return f.numero == m_selezionata; });
            if (it != bersaglio.end()) {
                const QPointF q = punto(*it);
                frecce.append({coloreFreccia(it->numero), true, it->numero, q, r, 1});
            }
        }
    }

    // The first batch is drawn before the cross or reticle lines, so those lines lie over the
    // placed arrows.
    disegnaFrecce(p, frecce);
    frecce.clear();

    // The magnifier cross reaches 100 units each way under the magnified transform, so it appears
    // scaled.
    if (m_opz.magnifierCenter) {
        const QPointF c = *m_opz.magnifierCenter;
        const QPointF q(c.x(), c.y() - scostamentoDito);
        p.setPen(QPen(nero45, 1));
        p.drawLine(QPointF(q.x() - 100, q.y()), QPointF(q.x() + 100, q.y()));
        p.drawLine(QPointF(q.x(), q.y() - 100), QPointF(q.x(), q.y() + 100));
        frecce.append({coloreFreccia(m_selezionata), true, m_selezionata, q, r, 1});
    } else if (m_opz.isPlacing && m_opz.currentTouch) {
        const QPointF t = *m_opz.currentTouch;
        const QPointF q(t.x(), t.y() - scostamentoDito);
        p.setPen(QPen(blu, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(q, 18, 18);
        p.drawLine(QPointF(q.x() - 28, q.y()), QPointF(q.x() - 21, q.y()));
        p.drawLine(QPointF(q.x() + 21, q.y()), QPointF(q.x() + 28, q.y()));
        p.drawLine(QPointF(q.x(), q.y() - 28), QPointF(q.x(), q.y() - 21));
        p.drawLine(QPointF(q.x(), q.y() + 21), QPointF(q.x(), q.y() + 28));
        frecce.append({coloreFreccia(m_selezionata), true, m_selezionata, q, r, 1});
    }
    disegnaFrecce(p, frecce);
    p.restore();
}

// Draws a filled disc, then a ring: a highlighted arrow gets a full white ring 2 px outside the
// disc, any other a thin white outline at 0.8 × its opacity.
void TargetPainter::drawArrow(QPainter &p, const QColor &colore, bool evidenziata, int numero,
                              double x, double y, double raggio, double opacita)
{
    const QPointF c(x, y);
    p.setPen(Qt::NoPen);
    p.setBrush(conOpacita(colore, opacita));
    p.drawEllipse(c, raggio, raggio);
    p.setBrush(Qt::NoBrush);
    if (evidenziata) {
        p.setPen(QPen(Qt::white, 2.5));
        p.drawEllipse(c, raggio + 2, raggio + 2);
    } else {
        p.setPen(QPen(conOpacita(Qt::white, 0.8 * opacita), 1));
        p.drawEllipse(c, raggio, raggio);
    }
    // The label's pixel size is the radius rounded, with a minimum of 9.
    const int pixel = std::max(9, int(std::lround(raggio)));
    const Etichetta &e = etichetta(numero, pixel);
    const QSizeF dim = e.testo.size();
    p.setFont(e.font);
    p.setPen(conOpacita(Qt::white, opacita));
    // The label is centred on its prepared size.
    p.drawStaticText(QPointF(x - dim.width() / 2, y - dim.height() / 2), e.testo);
}
