#pragma once
// The application style (Fusion underneath) and the desktop habits every
// screen gets without asking; the theme installs both on its first apply.
//
//  - Check boxes and radio buttons are drawn in the theme's colours, read at
//    paint time; the keyboard focus frame is the theme's focus ring.
//  - Drop-down lists show a chevron at their right end and open under their
//    field as a plain list showing every item up to ten rows, then scroll.
//  - Tab passes scroll areas by (they draw no focus mark); a click on one
//    still gives it the keys that scroll it.
//  - A control reached by Tab inside a scrolling page is scrolled into sight,
//    also when the Tab started outside the page (title bar, tab row).
//  - The mouse wheel over a drop-down or a value control that has no focus
//    scrolls the page under it; with focus it changes the value, as before.
//  - A click outside an open suggestion list (QCompleter) closes the list and
//    still reaches what was clicked: the first click on a button after typing
//    counts. The list is drawn as the drop-downs' lists are: a framed surface
//    with padded rows.
#include <QProxyStyle>

namespace tk {

class Stile : public QProxyStyle
{
    Q_OBJECT
public:
    explicit Stile(QStyle *base);

    void polish(QWidget *w) override;
    void unpolish(QWidget *w) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
    void drawPrimitive(PrimitiveElement pe, const QStyleOption *o, QPainter *p, const QWidget *w = nullptr) const override;
    int styleHint(StyleHint h, const QStyleOption *o = nullptr, const QWidget *w = nullptr,
                  QStyleHintReturn *r = nullptr) const override;
};

// Sets tk::Stile over Fusion and the application-wide desktop filter (once).
void installaStile();

} // namespace tk
