#pragma once
// Reading a page as it is shown: the shown widget of a name (a rebuild leaves the old
// one hidden for a while), its pixels as its window shows them, and the pixel that
// stands out most from a background (a text's colour, to test its contrast).
//
//     auto *titolo = prova::trova<QLabel>(finestra, "titoloGraficoGare");
//     QVERIFY(tk::contrasto(prova::piuEvidente(prova::comeMostrato(titolo), fondo), fondo) >= 4.5);
#include "toolkit/tema.h"

#include <QColor>
#include <QImage>
#include <QWidget>

namespace prova {

// The shown widget `nome` of type W under `radice`; nullptr when none is shown.
template<typename W = QWidget>
W *trova(QWidget *radice, const QString &nome)
{
    for (W *w : radice->findChildren<W *>(nome))
        if (w->isVisible())
            return w;
    return nullptr;
}

// The pixels of `w` as shown in its window.
inline QImage comeMostrato(QWidget *w)
{
    return w->window()->grab(QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size())).toImage();
}

// The pixel of `img` with the highest contrast to `fondo` (`fondo` itself when none has more).
inline QColor piuEvidente(const QImage &img, const QColor &fondo)
{
    QColor migliore = fondo;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (tk::contrasto(img.pixelColor(x, y), fondo) > tk::contrasto(migliore, fondo))
                migliore = img.pixelColor(x, y);
    return migliore;
}

} // namespace prova
