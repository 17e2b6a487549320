/*
 * Paints a card as a rounded surface over a blurred drop shadow, and turns mouse, key and
 * tap-and-hold input into click and long-press signals. For each radius and elevation pair, a
 * small square shadow image is blurred once and cached, then stretched as a nine-patch around the
 * surface rectangle by dipingiOmbra. impostaPadding and paintEvent use the same shadow-margin
 * formulas, so the layout's content stays inside the painted surface. The mouse handlers, the
 * long-press timer and the gesture handler share the press state in m_premuta and m_lungaEmessa,
 * and impostaCliccabile(true) must create the timer before any press is handled.
 */
#include "toolkit/card.h"
#include "toolkit/tema.h"

#include <QGestureEvent>
#include <QHash>
#include <QTapAndHoldGesture>
#include <QTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace tk {

namespace {
// Blur margin in pixels is twice the elevation and at least 2, so elevation 3 gives 6.
int sfocatura(int elevazione) { return qMax(2, elevazione * 2); }
// The downward shadow shift is 0.7 times the elevation, rounded, and at least 1, so elevation 3
// gives lround(2.1) = 2.
int scostamento(int elevazione) { return qMax(1, int(std::lround(elevazione * 0.7))); }

// Blurs the alpha channel with three rounds of horizontal-then-vertical box blur and writes black
// with the blurred alpha back into each pixel. It reads scanlines as QRgb, so it expects a 32-bit
// format. A radius below 1 leaves the image unchanged.
void sfocaAlfa(QImage &img, int raggio)
{
    if (raggio < 1) return;
    const int w = img.width(), h = img.height();
    // One buffer sized to the longer side serves both the row passes and the column passes.
    std::vector<int> riga(size_t(qMax(w, h)));
    auto passata = [&](bool orizzontale) {
        const int n = orizzontale ? w : h, m = orizzontale ? h : w;
        for (int j = 0; j < m; ++j) {
            // Maps index i along the current row or column to its pixel, so the same loop handles
            // both directions.
            auto pix = [&](int i) -> QRgb & {
                return orizzontale ? reinterpret_cast<QRgb *>(img.scanLine(j))[i]
                                   : reinterpret_cast<QRgb *>(img.scanLine(i))[j];
            };
            // The alphas are copied out first, because the loop below overwrites pixels that later
            // windows still need in their original form.
            for (int i = 0; i < n; ++i) riga[size_t(i)] = qAlpha(pix(i));
            int somma = 0;
            // Primes the sum over the window [-raggio, raggio] around index 0; out-of-range
            // indices are clamped, so edge pixels are repeated.
            for (int i = -raggio; i <= raggio; ++i) somma += riga[size_t(qBound(0, i, n - 1))];
            for (int i = 0; i < n; ++i) {
                // Averages over 2·raggio+1 samples, so raggio 3 divides by 7.
                const int a = somma / (2 * raggio + 1);
                pix(i) = qRgba(0, 0, 0, a);
                // Slides the window one step by adding the sample entering at i+raggio+1 and
                // dropping the one leaving at i−raggio, both clamped to the line.
                somma += riga[size_t(qBound(0, i + raggio + 1, n - 1))] - riga[size_t(qBound(0, i - raggio, n - 1))];
            }
        }
    };
    // Three box passes per axis; repeated box blurs approach a Gaussian falloff.
    for (int k = 0; k < 3; ++k) {
        passata(true);
        passata(false);
    }
}

// Returns the shadow image for a radius and elevation, building it on the first request. The
// reference points into a function-static cache whose entries are never removed.
const QImage &immagineOmbra(int raggio, int elevazione)
{
    static QHash<quint64, QImage> cache;
    // The radius goes in the upper 32 bits of the key and the elevation in the lower 32.
    const quint64 chiave = (quint64(raggio) << 32) | quint64(elevazione);
    auto it = cache.find(chiave);
    if (it != cache.end()) return *it;
    const int b = sfocatura(elevazione);
    // Each corner slice spans the radius plus the blur spill. For radius 12 and elevation 3: b=6,
    // angolo=24, lato=49.
    const int angolo = raggio + 2 * b;
    // The side is odd: two corners plus one middle row and column that get stretched.
    const int lato = 2 * angolo + 1;
    QImage img(lato, lato, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        // The shape is inset by 2b so the blur can fade out before the image edge; with lato 49
        // and b 6 it covers 25×25 pixels starting at 12.
        p.drawRoundedRect(QRectF(2 * b, 2 * b, lato - 4 * b, lato - 4 * b), raggio, raggio);
    }
    // The box radius is half the margin and at least 1, so b=6 gives 3.
    sfocaAlfa(img, qMax(1, b / 2));
    // insert returns an iterator to the stored copy, so the returned reference is to the cached
    // image, not to the local one.
    return *cache.insert(chiave, img);
}
} // namespace

void dipingiOmbra(QPainter &p, const QRectF &superficie, qreal raggio, int elevazione)
{
    if (elevazione <= 0) return;
    const Tema &t = tema();
    const int r = int(raggio);
    const QImage &img = immagineOmbra(r, elevazione);
    const int b = sfocatura(elevazione);
    const int angolo = r + 2 * b;
    // The target matches the cached image's layout: the surface shifted down by the offset, then
    // grown by 2b on every side, the same inset used to draw the shape.
    const QRect dest = superficie.toRect().translated(0, scostamento(elevazione)).adjusted(-2 * b, -2 * b, 2 * b, 2 * b);
    p.save();
    // Opacity is multiplied rather than set, so a painter that is already translucent stays so.
    p.setOpacity(p.opacity() * t.ombra.alphaF());
    // When the target cannot hold two corners plus a middle pixel, the whole image is scaled
    // instead; save and restore still pair up.
    if (dest.width() < 2 * angolo + 1 || dest.height() < 2 * angolo + 1) {
        p.drawImage(dest, img);
        p.restore();
        return;
    }
    // L equals 2c+1. Each corner is copied unscaled as c×c. The single row or column at index c is
    // stretched along the edges, and the one centre pixel fills the interior.
    const int L = img.width();
    const int c = angolo;
    // These are the stretched middle spans; a 200×100 target with c=24 gives 152×52.
    const int mx = dest.width() - 2 * c, my = dest.height() - 2 * c;
    const int x0 = dest.left(), y0 = dest.top(), x1 = dest.left() + c + mx, y1 = dest.top() + c + my;
    // corners
    p.drawImage(QRect(x0, y0, c, c), img, QRect(0, 0, c, c));
    p.drawImage(QRect(x1, y0, c, c), img, QRect(L - c, 0, c, c));
    p.drawImage(QRect(x0, y1, c, c), img, QRect(0, L - c, c, c));
    p.drawImage(QRect(x1, y1, c, c), img, QRect(L - c, L - c, c, c));
    // edges
    p.drawImage(QRect(x0 + c, y0, mx, c), img, QRect(c, 0, 1, c));
    p.drawImage(QRect(x0 + c, y1, mx, c), img, QRect(c, L - c, 1, c));
    p.drawImage(QRect(x0, y0 + c, c, my), img, QRect(0, c, c, 1));
    p.drawImage(QRect(x1, y0 + c, c, my), img, QRect(L - c, c, c, 1));
    // centre
    p.drawImage(QRect(x0 + c, y0 + c, mx, my), img, QRect(c, c, 1, 1));
    p.restore();
}

// Uses the theme's default elevation only, so it ignores impostaElevazione on a particular card.
int Card::margineOmbra()
{
    return sfocatura(tema().elevazioneCard);
}

Card::Card(QWidget *genitore) : QWidget(genitore)
{
    m_colonna = new QVBoxLayout(this);
    m_colonna->setSpacing(8);
    impostaPadding(16);
}

void Card::impostaPadding(int pixel)
{
    // A negative m_elevazione, as in the initial -1, follows the theme's elevation.
    const int e = m_elevazione < 0 ? tema().elevazioneCard : m_elevazione;
    const int b = e > 0 ? sfocatura(e) : 0;
    const int o = e > 0 ? scostamento(e) : 0;
    // Top is b−o because the shadow shifted down needs less room above, and bottom is b+o. With
    // elevation 3 and padding 16 the margins are 22, 20, 22 and 24.
    m_colonna->setContentsMargins(b + pixel, qMax(0, b - o) + pixel, b + pixel, b + o + pixel);
    // Stored as a dynamic property so impostaElevazione can recompute the margins; the constructor
    // sets it, so it is always present.
    setProperty("_tk_padding", pixel);
}

void Card::impostaColore(QColor colore)
{
    m_colore = colore;
    update();
}

void Card::impostaElevazione(int e)
{
    m_elevazione = e;
    impostaPadding(property("_tk_padding").toInt());
    update();
}

void Card::impostaCliccabile(bool si)
{
    m_cliccabile = si;
    // The timer and the gesture grab are created only on the first enable and are kept after
    // disabling. The press handlers check m_cliccabile before using the timer.
    if (si && !m_timerPressione) {
        m_timerPressione = new QTimer(this);
        m_timerPressione->setSingleShot(true);
        m_timerPressione->setTimerType(Qt::PreciseTimer);
        m_timerPressione->setInterval(msPressioneLunga);
        // After msPressioneLunga of holding, this clears the press, so the later release sees
        // m_premuta false and emits no click.
        connect(m_timerPressione, &QTimer::timeout, this, [this] {
            m_premuta = false;
            m_lungaEmessa = true;
            update();
            emit pressioneLunga();
        });
        grabGesture(Qt::TapAndHoldGesture);
    }
    setCursor(si ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover, si);
    // TabFocus makes the card reachable by keyboard, but clicking does not focus it.
    setFocusPolicy(si ? Qt::TabFocus : Qt::NoFocus);
}

void Card::impostaTinta(QColor colore)
{
    m_tinta = colore;
    update();
}

bool Card::event(QEvent *e)
{
    if (e->type() == QEvent::Gesture && m_cliccabile) {
        auto *g = static_cast<QGestureEvent *>(e);
        if (auto *t = static_cast<QTapAndHoldGesture *>(g->gesture(Qt::TapAndHoldGesture))) {
            // Touch presses also reach the card as mouse presses: one signal per press.
            if (t->state() == Qt::GestureFinished && !m_lungaEmessa) {
                m_lungaEmessa = true;
                // Stopping the timer keeps a second pressioneLunga from firing later for this
                // press.
                m_timerPressione->stop();
                m_premuta = false;
                update();
                emit pressioneLunga();
            }
            // The gesture is accepted and consumed in every state, not only when finished, so it
            // never reaches the parent.
            g->accept(t);
            return true;
        }
    }
    return QWidget::event(e);
}

void Card::paintEvent(QPaintEvent *)
{
    const Tema &t = tema();
    const int e = m_elevazione < 0 ? t.elevazioneCard : m_elevazione;
    const int b = e > 0 ? sfocatura(e) : 0;
    const int o = e > 0 ? scostamento(e) : 0;
    // Same inset as the layout margins from impostaPadding: room for the blur on every side, with
    // the top and bottom adjusted for the downward offset.
    const QRectF s = QRectF(rect()).adjusted(b, qMax(0, b - o), -b, -(b + o));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shadow is drawn first so the opaque surface covers its centre.
    dipingiOmbra(p, s, t.raggioCard, e);
    p.setPen(Qt::NoPen);
    p.setBrush(m_colore.isValid() ? m_colore : t.superficieCard);
    p.drawRoundedRect(s, t.raggioCard, t.raggioCard);
    if (m_tinta.isValid()) {
        QColor c = m_tinta;
        // The tint is always drawn at 40 %, whatever alpha it was given.
        c.setAlphaF(0.4);
        p.setBrush(c);
        p.drawRoundedRect(s, t.raggioCard, t.raggioCard);
    }
    if (m_cliccabile && (m_sopra || m_premuta)) {
        QColor c = t.testoSuSuperficie;
        // Overlay in the text colour: 10 % while pressed, 5 % while hovered.
        c.setAlphaF(m_premuta ? 0.10 : 0.05);
        p.setBrush(c);
        p.drawRoundedRect(s, t.raggioCard, t.raggioCard);
    }
    if (m_cliccabile && hasFocus()) {
        p.setPen(QPen(t.anelloFocus, 2));
        p.setBrush(Qt::NoBrush);
        // Inset by 1 pixel so the 2-pixel pen stays on the surface, with the radius reduced to
        // match.
        p.drawRoundedRect(s.adjusted(1, 1, -1, -1), t.raggioCard - 1, t.raggioCard - 1);
    }
}

void Card::keyPressEvent(QKeyEvent *e)
{
    const bool premi = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Only Space, Return or Enter with no modifier except the keypad one counts; anything else
    // goes to the base class.
    if (!m_cliccabile || !premi || (e->modifiers() & ~Qt::KeypadModifier)) return QWidget::keyPressEvent(e);
    e->accept();
    // Emits on key press, so each auto-repeated press emits again.
    emit cliccata();
}

void Card::mousePressEvent(QMouseEvent *e)
{
    if (!m_cliccabile || e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    m_premuta = true;
    // A new press clears the long-press flag and restarts the timer.
    m_lungaEmessa = false;
    m_timerPressione->start();
    update();
}

void Card::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_cliccabile || e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    // The card rect includes the transparent shadow margin, so a release there still counts as
    // inside.
    const bool dentro = rect().contains(e->position().toPoint());
    // After a long press the timer has already cleared m_premuta, so no click follows.
    const bool era = m_premuta;
    m_premuta = false;
    m_timerPressione->stop();
    update();
    if (era && dentro) emit cliccata();
}

void Card::enterEvent(QEnterEvent *)
{
    // Hover is tracked even when the card is not clickable, so the state is right if it becomes
    // clickable later.
    m_sopra = true;
    if (m_cliccabile) update();
}

void Card::leaveEvent(QEvent *)
{
    m_sopra = false;
    if (m_cliccabile) update();
}

} // namespace tk
