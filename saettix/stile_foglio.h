#pragma once
// The look of the score sheet: drawn like the printed score card, the same in both
// themes (white paper, black lines and text), with the paper card's column widths.
#include <QColor>

struct StileFoglio
{
    QColor carta = QColor::fromRgb(0xFFFFFFFF);
    QColor linee = QColor::fromRgb(0xFF000000);
    QColor testo = QColor::fromRgb(0xFF000000);
    QColor intestazione = QColor::fromRgb(0xFFF4F4F4);   // header cells and end numbers
    QColor cursore = QColor::fromRgb(0xFFFFE0B2);        // light orange, shade 100
    QColor sfondoPaginaChiaro = QColor::fromRgb(0xFFF4F4F4);
    int larghezzaMassima = 600;
    int raggio = 10;
    int colonnaVolee = 33;
    int colonnaFreccia = 35;
    int colonnaParziale = 46;
    int colonnaTotale = 50;
    int colonnaContatore = 40;
    int riga = 35;
    int testoCella = 14;
    int testoArciere = 15;
    int testoTitolo = 28;
    int lato = 60;   // logo
};

inline const StileFoglio &stileFoglio()
{
    static const StileFoglio s;
    return s;
}
