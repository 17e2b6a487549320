#pragma once
// Labels in the theme's text styles. Always PLAIN TEXT (server and user texts
// must never be parsed as HTML); use tk::etichettaRicca only for fixed texts
// of the application that need markup.
//
//     col->addWidget(tk::etichetta("Strumenti", tk::StileTesto::Titolo));
//     auto *l = tk::etichetta(messaggio.value("testo"), tk::StileTesto::Corpo);
//     l->setWordWrap(true);   // (Corpo and Piccolo wrap by default)
//
// With options, naming only what differs from the style:
//
//     tk::etichetta(stato, {.stile = tk::StileTesto::Grassetto, .colore = tk::Ruolo::TestoSecondario,
//                           .allineamento = Qt::AlignCenter});
//     tk::etichetta("Saettix", {.dimensione = 20, .grassetto = true, .colore = tk::Ruolo::TestoBarraTitolo});
//
// Font and colour follow a theme change by themselves; a screen never sets a
// label's palette or style sheet. `coloreDato` is only for a colour that
// belongs to the data (a ring, a type colour), never for the look.
#include "toolkit/tema.h"

#include <QLabel>
#include <QString>
#include <optional>

namespace tk {

enum class StileTesto {
    Corpo,        // 14 px
    Grassetto,    // 14 px bold
    Piccolo,      // 12 px, secondary colour
    Titolo,       // 18 px bold
    Grande,       // 24 px bold
    Errore,       // 13 px bold, red
};

struct OpzioniEtichetta
{
    StileTesto stile = StileTesto::Corpo;
    int dimensione = 0;                  // pixel size; 0 = the style's
    bool grassetto = false;              // bold on top of the style (Grassetto/Titolo/... already are)
    bool barrato = false;                // struck through
    bool corsivo = false;                // italic
    std::optional<Ruolo> colore;         // default: the style's (Testo, Piccolo: TestoSecondario, Errore: TestoErrore)
    QColor coloreDato;                   // a data colour; wins over `colore` when valid
    Qt::Alignment allineamento = {};     // {} = the label's default
    std::optional<bool> aCapo;           // word wrap; default: the style's
};

QLabel *etichetta(const QString &testo, StileTesto stile = StileTesto::Corpo, QWidget *genitore = nullptr);
QLabel *etichetta(const QString &testo, const OpzioniEtichetta &opzioni, QWidget *genitore = nullptr);
QLabel *etichettaRicca(const QString &html, StileTesto stile = StileTesto::Corpo, QWidget *genitore = nullptr);
// Applies the style to an existing label (font, colour role, wrapping); it is
// applied again on every theme change.
void applicaStile(QLabel *l, StileTesto stile);
void applicaStile(QLabel *l, const OpzioniEtichetta &opzioni);

// A horizontal divider line in the theme's divider colour.
QWidget *divisore(QWidget *genitore = nullptr);

} // namespace tk
