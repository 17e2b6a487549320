#pragma once
// The focus ring's colour on a coloured ground (the orange title bar and tab
// row, the red assistance bar): the theme colour that stands out most from
// it, since white on orange reads at under 3:1.
//
//     p.setPen(QPen(tk::anelloFocusSu(t.sfondoBarraTitolo), 2));
#include "toolkit/tema.h"

namespace tk {

inline QColor anelloFocusSu(const QColor &fondo)
{
    const Tema &t = tema();
    QColor anello = t.anelloFocus;
    for (const QColor &c : {t.testoBarraTitolo, t.sfondoPagina})
        if (contrasto(c, fondo) > contrasto(anello, fondo)) anello = c;
    return anello;
}

} // namespace tk
