#pragma once
// Reading a page as it is shown: the shown widget of a name (a rebuild leaves the old
// one hidden for a while), its pixels as its window shows them, and the pixel that
// stands out most from a background (a text's colour, to test its contrast).
//
//     auto *titolo = prova::trova<QLabel>(finestra, "titoloGraficoGare");
//     QVERIFY(tk::contrasto(prova::piuEvidente(prova::comeMostrato(titolo), fondo), fondo) >= 4.5);
#include "toolkit/tema.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace prova {

// A JPEG (quality 90) of `dim` in `fondo` with its top-left quarter yellow: a photo whose
// orientation and scaling a test can read back.
inline QByteArray jpeg(QSize dim, QColor fondo = QColor(40, 120, 200))
{
    QImage img(dim, QImage::Format_RGB32);
    img.fill(fondo);
    QPainter p(&img);
    p.fillRect(QRect(0, 0, dim.width() / 2, dim.height() / 2), Qt::yellow);
    p.end();
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 90);
    return b;
}

// A PNG of one colour (ARGB32 keeps an alpha channel in the file).
inline QByteArray png(QSize dim, QColor colore, QImage::Format formato = QImage::Format_RGB32)
{
    QImage img(dim, formato);
    img.fill(colore);
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return b;
}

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

// The rows between the lowest marked pixel above line `cima` of `img` (a label's text
// over its field, in the left half) and that line; -1 when nothing above is marked.
inline int spazioSopra(const QImage &img, int cima)
{
    const QColor fondo = img.pixelColor(img.width() - 2, 1);
    for (int y = cima - 1; y >= 0; --y)
        for (int x = 0; x < img.width() / 2; ++x)
            if (tk::contrasto(img.pixelColor(x, y), fondo) > 1.5)
                return cima - 1 - y;
    return -1;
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
