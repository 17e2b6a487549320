/*
 * Keeps a list of items, each an icon or a glyph name with a label, and splits the width evenly
 * among them. It emits voceToccata on a mouse release over the pressed item, on Space or Return
 * for the focused item, or on a Ctrl or Alt digit shortcut. Three indices stay separate: m_indice
 * is the selection set from outside, m_premuta the item under a held mouse button, and m_fuoco the
 * item that keyboard activation would tap.
 */
#include "toolkit/barra_navigazione.h"
#include "toolkit/icone.h"
#include "toolkit/overlay.h"
#include "toolkit/tema.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

namespace tk {

BarraNavigazione::BarraNavigazione(QWidget *genitore) : QWidget(genitore)
{
    setFixedHeight(tema().altezzaBarraNavigazione);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

int BarraNavigazione::aggiungi(const QIcon &icona, const QString &etichetta)
{
    m_voci.push_back({icona, {}, etichetta});
    aggiungiScorciatoie(int(m_voci.size()) - 1);
    update();
    return int(m_voci.size()) - 1;
}

int BarraNavigazione::aggiungi(const QString &nomeIcona, const QString &etichetta)
{
    m_voci.push_back({{}, nomeIcona, etichetta});
    aggiungiScorciatoie(int(m_voci.size()) - 1);
    update();
    return int(m_voci.size()) - 1;
}

void BarraNavigazione::aggiungiScorciatoie(int i)
{
    // Only the first nine items get shortcuts; index 0 maps to Key_1.
    if (i >= 9) return;
    for (const Qt::Modifier m : {Qt::CTRL, Qt::ALT}) {
        auto *s = new QShortcut(QKeySequence(m | Qt::Key(Qt::Key_1 + i)), this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, [this, i] { toccaDaScorciatoia(i); });
    }
}

void BarraNavigazione::toccaDaScorciatoia(int i)
{
    // Not from under a dialog, a sheet or the drawer.
    const Overlay *o = Overlay::di(this);
    // When an overlay is found and reports a modal on top, the shortcut is dropped without
    // emitting.
    if (o && o->modaleInCima()) return;
    // A focus on the bar follows to the item chosen (else it moves with the page).
    if (hasFocus() && i >= 0 && i < int(m_voci.size())) {
        m_fuoco = i;
        update();
    }
    emit voceToccata(i);
}

void BarraNavigazione::impostaIndice(int i)
{
    if (i == m_indice) return;
    m_indice = i;
    update();
}

QRect BarraNavigazione::rettangoloVoce(int i) const
{
    if (m_voci.empty()) return {};
    const int n = int(m_voci.size());
    // Integer edges from i*width/n tile the width with no gap: for width 400 and 3 items the edges
    // are 0, 133, 266 and 400.
    const int x0 = i * width() / n, x1 = (i + 1) * width() / n;
    return QRect(x0, 0, x1 - x0, height());
}

QSize BarraNavigazione::sizeHint() const
{
    return {400, tema().altezzaBarraNavigazione};
}

void BarraNavigazione::paintEvent(QPaintEvent *)
{
    const Tema &t = tema();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), t.sfondoBarraNavigazione);
    p.fillRect(QRect(0, 0, width(), 1), t.divisore);
    const int ic = t.dimensioneIcona;
    for (int i = 0; i < int(m_voci.size()); ++i) {
        const Voce &v = m_voci[size_t(i)];
        const QRect r = rettangoloVoce(i);
        const bool sel = i == m_indice;
        const QColor c = sel ? t.voceSelezionata : t.voceNonSelezionata;
        const QRect ri(r.center().x() - ic / 2, r.top() + 10, ic, ic);
        if (i == m_premuta) {
            QColor h = t.testoSuSuperficie;
            h.setAlphaF(0.06);
            p.setPen(Qt::NoPen);
            p.setBrush(h);
            // The press highlight is a 64 px pill centred on the item, in the surface text colour
            // at 6 % alpha.
            p.drawRoundedRect(QRect(r.center().x() - 32, 4, 64, r.height() - 8), 16, 16);
        }
        if (!v.nomeGlifo.isEmpty()) {
            p.setFont(fontIcone(ic));
            p.setPen(c);
            p.drawText(ri, Qt::AlignCenter, v.nomeGlifo);
        } else if (!v.icona.isNull()) {
            const qreal dpr = devicePixelRatioF();
            QPixmap pm = v.icona.pixmap(QSize(ic, ic), dpr);
            p.drawPixmap(ri, tinta(pm, c));
        }
        if (i == m_fuoco && hasFocus()) {
            p.setPen(QPen(t.anelloFocus, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(r).adjusted(4, 3, -4, -3), 12, 12);
        }
        QFont f = t.font(sel ? t.testoPiccolo + 1 : t.testoPiccolo, sel);
        p.setFont(f);
        p.setPen(c);
        p.drawText(QRect(r.left(), ri.bottom() + 4, r.width(), QFontMetrics(f).height() + 2),
                   Qt::AlignHCenter | Qt::AlignTop, v.etichetta);
    }
}

void BarraNavigazione::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) return;
    for (int i = 0; i < int(m_voci.size()); ++i)
        if (rettangoloVoce(i).contains(e->position().toPoint())) m_premuta = i;
    update();
}

void BarraNavigazione::mouseReleaseEvent(QMouseEvent *e)
{
    // The pressed item is cleared in every case so the highlight goes. The tap needs the release
    // inside the same slot, so dragging off cancels it.
    const int premuta = std::exchange(m_premuta, -1);
    update();
    if (e->button() != Qt::LeftButton || premuta < 0) return;
    if (!rettangoloVoce(premuta).contains(e->position().toPoint())) return;
    emit voceToccata(premuta);
}

void BarraNavigazione::keyPressEvent(QKeyEvent *e)
{
    const int n = int(m_voci.size());
    // Keypad is the only modifier tolerated, so numeric-keypad arrows still move, while Ctrl+Left
    // falls through to QWidget.
    const bool semplice = !(e->modifiers() & ~Qt::KeypadModifier);
    if (n > 0 && semplice && (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right)) {
        // Adding n-1 modulo n steps left with wraparound: with 4 items, Left from 0 gives 3 and
        // Right from 3 gives 0.
        m_fuoco = (m_fuoco + (e->key() == Qt::Key_Right ? 1 : n - 1)) % n;
        update();
        return;
    }
    if (n > 0 && semplice && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        // qBound clamps m_fuoco into the item range before emitting.
        emit voceToccata(qBound(0, m_fuoco, n - 1));
        return;
    }
    QWidget::keyPressEvent(e);
}

void BarraNavigazione::focusInEvent(QFocusEvent *e)
{
    // Tab enters at the first item, Shift+Tab at the last; otherwise the selected one.
    const int n = int(m_voci.size());
    if (e->reason() == Qt::TabFocusReason)
        m_fuoco = 0;
    else if (e->reason() == Qt::BacktabFocusReason)
        m_fuoco = qMax(0, n - 1);
    else
        m_fuoco = qBound(0, m_indice, qMax(0, n - 1));
    QWidget::focusInEvent(e);
}

bool BarraNavigazione::focusNextPrevChild(bool avanti)
{
    // Tab walks the items before it leaves the bar.
    const int n = int(m_voci.size());
    // Returning true keeps focus on the bar while another item lies in that direction; at the last
    // item (or the first, going back) QWidget moves focus out.
    if (hasFocus() && (avanti ? m_fuoco < n - 1 : m_fuoco > 0)) {
        m_fuoco += avanti ? 1 : -1;
        update();
        return true;
    }
    return QWidget::focusNextPrevChild(avanti);
}

} // namespace tk
