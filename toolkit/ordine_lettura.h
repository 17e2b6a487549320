#pragma once
// The Tab order of a page or a dialog: its stops in reading order, whatever the
// order in which their widgets were made (retained widgets made at set-up, chrome
// configured later, rows rebuilt).
//
//     QList<QWidget *> fermate = tk::fermateInLettura(pannello, {}, QApplication::focusWidget());
//     tk::passaAllaFermata(fermate, QApplication::focusWidget(), avanti);
//
// Reading order is layout order: a box layout's items in their order (reversed
// for right-to-left and bottom-to-top boxes), a grid's and a form's by row, then
// column; children outside any layout (a field's eye, an overlaid button) after
// the laid-out ones, in the order they were added. A stop is a visible, enabled
// widget that takes Tab (`Qt::TabFocus`) and passes it to no proxy, not a scrolling
// page (QScrollArea). Hidden subtrees and other windows are left out.
#include <QList>

class QWidget;

namespace tk {

// The stops under `radice` (itself excluded), in reading order. `ordine`
// overrides the order of `radice`'s own children: those listed come first, in
// that order (a page: title bar, content, floating button, bottom bar). `anche`
// stands in the list at its place even when it is no stop (the widget holding
// the focus, so that Tab goes on from where it is).
QList<QWidget *> fermateInLettura(QWidget *radice, const QList<QWidget *> &ordine = {},
                                  const QWidget *anche = nullptr);

// Moves the focus to the stop after (or before) `da` in `fermate`, round; from a
// widget not in the list (the page or dialog itself) to the first (or last).
// False when there is no stop but `da`.
bool passaAllaFermata(const QList<QWidget *> &fermate, QWidget *da, bool avanti);

} // namespace tk
