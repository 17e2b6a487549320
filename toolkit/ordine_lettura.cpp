/*
 * Builds the Tab order of a widget tree with a depth-first walk that visits each widget's children
 * in layout order, then moves the focus along that list. fermateInLettura starts the walk with the
 * caller's preferred order for the root's own children. Raccolta collects stops as it goes down,
 * skipping other windows and subtrees hidden relative to the root. passaAllaFermata then steps
 * through the result, wrapping at either end.
 */
#include "toolkit/ordine_lettura.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace tk {

namespace {

bool fermata(QWidget *w, const QWidget *radice)
{
    // A scrolling page is no stop (tk::Stile also makes it take the focus by click only).
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->focusProxy() && !qobject_cast<QScrollArea *>(w)
        && w->isVisibleTo(radice->window());
}

struct Raccolta
{
    const QWidget *radice;
    const QWidget *anche;
    QList<QWidget *> fermate;

    // Each child is listed once, in this order: the `ordine` entries that are direct children of
    // `w`, then the layout's widgets, then any other children in creation order. contains() keeps
    // a widget met twice at its first place. Only the root receives `ordine`; deeper calls use the
    // empty default.
    void widget(QWidget *w, const QList<QWidget *> &ordine = {})
    {
        if (w != radice) {
            // Returning here drops the whole subtree, because the recursion below is never reached
            // for it.
            if (w->isWindow() || !w->isVisibleTo(radice)) return;
            if (w == anche || fermata(w, radice)) fermate << w;
        }
        QList<QWidget *> figli;
        for (QWidget *o : ordine)
            if (o && o->parentWidget() == w && !figli.contains(o)) figli << o;
        if (QLayout *l = w->layout()) layout(l, figli);
        for (QObject *o : w->children())
            if (auto *f = qobject_cast<QWidget *>(o); f && !figli.contains(f)) figli << f;
        for (QWidget *f : figli) widget(f);
    }

    // Appends the layout's widgets to `figli` in reading order.
    static void layout(QLayout *l, QList<QWidget *> &figli)
    {
        struct Voce
        {
            int riga, colonna;
            QLayoutItem *elemento;
        };
        std::vector<Voce> voci;
        for (int i = 0; i < l->count(); ++i) {
            QLayoutItem *it = l->itemAt(i);
            // Outside grids and forms the item index stands as the row, so the sort keeps the
            // layout's own order.
            int riga = i, colonna = 0;
            if (auto *g = qobject_cast<QGridLayout *>(l)) {
                int rs = 0, cs = 0;
                g->getItemPosition(i, &riga, &colonna, &rs, &cs);
            } else if (auto *f = qobject_cast<QFormLayout *>(l)) {
                QFormLayout::ItemRole ruolo{};
                f->getItemPosition(i, &riga, &ruolo);
                // The form role serves as the column, so a row's label sorts before its field.
                colonna = int(ruolo);
            }
            voci.push_back({riga, colonna, it});
        }
        if (auto *b = qobject_cast<QBoxLayout *>(l);
            b && (b->direction() == QBoxLayout::RightToLeft || b->direction() == QBoxLayout::BottomToTop))
            std::reverse(voci.begin(), voci.end());
        std::stable_sort(voci.begin(), voci.end(), [](const Voce &a, const Voce &b) {
            return a.riga != b.riga ? a.riga < b.riga : a.colonna < b.colonna;
        });
        for (const Voce &v : voci) {
            if (QWidget *w = v.elemento->widget()) {
                if (!figli.contains(w)) figli << w;
            } else if (QLayout *sotto = v.elemento->layout()) {
                // A nested layout is flattened in place, so its widgets keep their slot among
                // their siblings.
                layout(sotto, figli);
            }
        }
    }
};

} // namespace

QList<QWidget *> fermateInLettura(QWidget *radice, const QList<QWidget *> &ordine, const QWidget *anche)
{
    if (!radice) return {};
    Raccolta r{radice, anche, {}};
    r.widget(radice, ordine);
    return r.fermate;
}

bool passaAllaFermata(const QList<QWidget *> &fermate, QWidget *da, bool avanti)
{
    // A single stop that already holds the focus has nowhere to go, so nothing moves.
    if (fermate.isEmpty() || (fermate.size() == 1 && fermate.front() == da)) return false;
    const auto n = fermate.size();
    const auto i = fermate.indexOf(da);
    // With n = 4, index 3 forward gives (3+1)%4 = 0, and index 0 backward gives (0+3)%4 = 3.
    // Adding n-1 keeps the sum non-negative. A `da` not in the list (i = -1) goes to 0 or 3.
    const auto prossima = i < 0 ? (avanti ? 0 : n - 1) : (i + (avanti ? 1 : n - 1)) % n;
    fermate[prossima]->setFocus(avanti ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace tk
