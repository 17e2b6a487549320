#pragma once
// The accounting screens' dark amount colours: the given colour while it reads on the
// theme's cards (contrast 3 or more), else the theme's own role of the same meaning.
#include "toolkit/tema.h"

#include <QColor>

inline QColor leggibileSuCard(const QColor &colore, const QColor &ruolo)
{
    return tk::contrasto(colore, tk::tema().superficieCard) >= 3.0 ? colore : ruolo;
}
inline QColor verdeScuro() { return leggibileSuCard(QColor(0x1B, 0x5E, 0x20), tk::tema().testoSuccesso); }
inline QColor rossoScuro() { return leggibileSuCard(QColor(0xB7, 0x1C, 0x1C), tk::tema().errore); }
inline QColor bluScuro() { return leggibileSuCard(QColor(0x0D, 0x47, 0xA1), tk::tema().testoInfo); }
