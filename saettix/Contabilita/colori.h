#pragma once
// The accounting screens' amount colours: the given colour while it reads on the
// theme's cards (contrast 4.5 or more, as text must), else the theme's own role of the
// same meaning.
#include "toolkit/tema.h"

#include <QColor>

#include <algorithm>

inline QColor leggibileSuCard(const QColor &colore, const QColor &ruolo)
{
    return tk::contrasto(colore, tk::tema().superficieCard) >= 4.5 ? colore : ruolo;
}
// Text that stands on the cards and on the page (the report's headings): the colour while
// it reads on both, else the theme's role.
inline QColor leggibileSuCardEPagina(const QColor &colore, const QColor &ruolo)
{
    const tk::Tema &t = tk::tema();
    return std::min(tk::contrasto(colore, t.superficieCard), tk::contrasto(colore, t.sfondoPagina)) >= 4.5 ? colore : ruolo;
}
inline QColor verdeTesto() { return leggibileSuCardEPagina(tk::tema().statoPositivo, tk::tema().testoSuccesso); }
inline QColor rossoTesto() { return leggibileSuCardEPagina(tk::tema().statoNegativo, tk::tema().errore); }
inline QColor verdeScuro() { return leggibileSuCard(QColor(0x1B, 0x5E, 0x20), tk::tema().testoSuccesso); }
inline QColor rossoScuro() { return leggibileSuCard(QColor(0xB7, 0x1C, 0x1C), tk::tema().errore); }
inline QColor bluScuro() { return leggibileSuCard(QColor(0x0D, 0x47, 0xA1), tk::tema().testoInfo); }
