#pragma once
// The painting of tk::ElencoSchede's rows, one function per kind of row, called by
// DelegatoSchede::paint with the row's layout (DelegatoSchede::disponi); and the fonts
// the layout measures with. Toolkit-internal: screens give Scheda values, not paints.
#include "toolkit/elenco_schede.h"

class QPainter;

namespace tk::pittura {

QFont fontTitolo(const QFont &base, const Scheda &s);
QFont fontRiga(const QFont &base, const TestoScheda &r);
QFont fontPulsante(const QFont &base, PulsanteScheda::Tipo t);
int pixelTitolo(const Scheda &s);
int pixelRiga(const TestoScheda &r);
// A button's id as pulsantePremuto gives it ("menu" for an unnamed Menu button).
QString idDi(const PulsanteScheda &b);

// What a row is painted with besides its Scheda and layout.
struct Riga
{
    QRect rettangolo;        // the row in the view
    QRect colonna;           // the column the card surfaces stand in
    QFont font;              // the view's
    bool sopra = false;      // under the mouse
    bool corrente = false;   // the current row of a focused view
    QString pulsanteFocus;   // the current card's button holding the keyboard ("" = none)
};

// A section header: bold text over a divider.
void intestazione(QPainter &p, const Scheda &s, const Riga &r);
// A card, whole or one of its rows (head, a line below it, the last line).
void card(QPainter &p, const Scheda &s, const DelegatoSchede::Disposizione &d, const Riga &r);
// An action line: a text button on a card surface.
void azione(QPainter &p, const Scheda &s, const DelegatoSchede::Disposizione &d, const Riga &r);

} // namespace tk::pittura
