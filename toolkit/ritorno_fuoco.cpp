/*
 * Records where keyboard focus is so it can be put back after the widget tree changes. di captures
 * the widget, its root (a modal, a modal's panel or a page), its name, its class, its centre in
 * the root, and its ordinal among the stops with the same class and name in reading order.
 * ripristina tries the same widget first, then the same-named stop at that ordinal, and then,
 * unless told not to, the stop nearest the old centre. nascondiPerUnPo keeps a RitornoFuoco in a
 * static table keyed by widget while that widget is hidden.
 */
#include "toolkit/ritorno_fuoco.h"
#include "toolkit/navigatore.h"
#include "toolkit/ordine_lettura.h"
#include "toolkit/overlay.h"
#include "toolkit/pagina.h"

#include <QApplication>
#include <QHash>

#include <limits>

namespace tk {

namespace {

// A field's name is often its wrapper's (a tk::CampoTesto hands the focus to its editor).
QString nomeDi(const QWidget *w, const QWidget *radice)
{
    if (!w->objectName().isEmpty()) return w->objectName();
    // Climbs parents for as long as each one's focus-proxy chain ends at w, and takes the first
    // non-empty name; it stops at the root or at a window.
    for (const QWidget *p = w->parentWidget(); p && p != radice && !p->isWindow(); p = p->parentWidget()) {
        const QWidget *delegato = p->focusProxy();
        while (delegato && delegato->focusProxy()) delegato = delegato->focusProxy();
        if (delegato != w) break;
        if (!p->objectName().isEmpty()) return p->objectName();
    }
    return {};
}

QPoint centroIn(const QWidget *w, const QWidget *radice)
{
    return w->mapTo(radice, w->rect().center());
}

bool puoPrendere(const QWidget *w)
{
    return w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
}

} // namespace

QWidget *RitornoFuoco::radiceDi(const QWidget *w)
{
    QWidget *pagina = nullptr;
    for (QWidget *p = const_cast<QWidget *>(w); p && !p->isWindow(); p = p->parentWidget()) {
        // Inside a Modale, the root is its panel when the panel contains w, and otherwise the
        // modal itself.
        if (auto *m = qobject_cast<Modale *>(p)) return m->pannello()->isAncestorOf(w) ? m->pannello() : m;
        if (qobject_cast<Pagina *>(p)) {
            pagina = p;
            // A page directly under a Navigatore is returned at once; otherwise the loop keeps
            // climbing, so the outermost page below the window wins.
            if (qobject_cast<Navigatore *>(p->parentWidget())) return p;
        }
    }
    return pagina ? pagina : (w ? w->window() : nullptr);
}

RitornoFuoco RitornoFuoco::qui(const QWidget *w, QWidget *radice)
{
    if (!w) return {};
    QWidget *f = w->window()->focusWidget();
    // When the window's focus lies outside radice, the root's own last focus widget is used
    // instead, or the root itself if it has none.
    if (radice && !(f && (f == radice || radice->isAncestorOf(f)))) {
        // The focus is elsewhere (a dialog over the page): the page's own last focus.
        f = radice->focusWidget();
        if (!f || !radice->isAncestorOf(f)) f = radice;
    }
    return f ? di(f, radice) : RitornoFuoco();
}

RitornoFuoco RitornoFuoco::di(QWidget *w, QWidget *radice)
{
    RitornoFuoco r;
    if (!w) return r;
    r.m_widget = w;
    r.m_radice = radice ? radice : radiceDi(w);
    if (!r.m_radice) return r;
    // For the root itself no name is recorded, so ripristina can only give focus back to that same
    // widget.
    if (w == r.m_radice) return r;
    r.m_nome = nomeDi(w, r.m_radice);
    r.m_classe = w->metaObject()->className();
    r.m_centro = centroIn(w, r.m_radice);
    if (!r.m_nome.isEmpty()) {
        int n = 0;
        // The ordinal counts earlier stops with the same class and name; if w is not among the
        // stops, m_ordinale keeps its initial value.
        for (QWidget *s : fermateInLettura(r.m_radice, {}, w)) {
            if (s == w) {
                r.m_ordinale = n;
                break;
            }
            if (r.m_classe == s->metaObject()->className() && nomeDi(s, r.m_radice) == r.m_nome) ++n;
        }
    }
    return r;
}

bool RitornoFuoco::ripristina(Qt::FocusReason motivo, Sostituto fin) const
{
    // The recorded widget is reused only while it can take focus and still lies under its root.
    if (m_widget && puoPrendere(m_widget) && (m_widget == m_radice || (m_radice && m_radice->isAncestorOf(m_widget)))) {
        m_widget->setFocus(motivo);
        return true;
    }
    if (!m_radice || !m_radice->isVisible() || m_widget == m_radice) return false;
    const QList<QWidget *> fermate = fermateInLettura(m_radice);
    if (!m_nome.isEmpty() && m_ordinale >= 0) {
        QList<QWidget *> uguali;
        for (QWidget *s : fermate)
            if (m_classe == s->metaObject()->className() && nomeDi(s, m_radice) == m_nome) uguali << s;
        if (!uguali.isEmpty()) {
            // The ordinal is clamped to the last match: a widget recorded as third of its kind
            // goes to the second if only two remain.
            uguali[qMin(int(uguali.size()) - 1, m_ordinale)]->setFocus(motivo);
            return true;
        }
    }
    // With Sostituto::Uguale, a widget without a same-named match does not fall back to the
    // nearest stop.
    if (fin == Sostituto::Uguale || m_classe.isEmpty()) return false;
    QWidget *vicino = nullptr;
    qint64 migliore = std::numeric_limits<qint64>::max();
    for (QWidget *s : fermate) {
        const QPoint d = centroIn(s, m_radice) - m_centro;
        // The squared distance is computed in 64 bits so the products cannot overflow int; on a
        // tie, the stop earlier in reading order wins.
        const qint64 dd = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
        if (dd < migliore) {
            migliore = dd;
            vicino = s;
        }
    }
    if (!vicino) return false;
    vicino->setFocus(motivo);
    return true;
}

void RitornoFuoco::nascondiPerUnPo(QWidget *w, bool nascosto)
{
    static QHash<QWidget *, RitornoFuoco> inAttesa;
    if (!w) return;
    if (nascosto) {
        QWidget *f = QApplication::focusWidget();
        if (w->isVisible() && f && w->isAncestorOf(f)) {
            RitornoFuoco r = di(f);
            if (QWidget *radice = r.radice()) {
                // The destroyed connection is made once per widget and removes its entry, so the
                // table never keeps a deleted widget.
                if (!inAttesa.contains(w))
                    QObject::connect(w, &QObject::destroyed, [w] { inAttesa.remove(w); });
                inAttesa.insert(w, r);
                // Focus is parked on the root before hiding so it does not move on to the next
                // stop meanwhile.
                radice->setFocus(Qt::OtherFocusReason);   // not onto the next stop meanwhile
            }
        }
        w->setVisible(false);
        return;
    }
    w->setVisible(true);
    const RitornoFuoco r = inAttesa.take(w);
    // Focus is restored only if it is still parked on the root, that is, if nothing else took
    // focus while the widget was hidden.
    if (r.valido() && QApplication::focusWidget() == r.radice()) r.ripristina(Qt::OtherFocusReason, Sostituto::Uguale);
}

} // namespace tk
