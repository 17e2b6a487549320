#pragma once
// Labels in the theme's text styles. Always PLAIN TEXT (server and user texts
// must never be parsed as HTML); use tk::etichettaRicca only for fixed texts
// of the application that need markup.
//
//     col->addWidget(tk::etichetta("Strumenti", tk::StileTesto::Titolo));
//     auto *l = tk::etichetta(messaggio.value("testo"), tk::StileTesto::Corpo);
//     l->setWordWrap(true);   // (Corpo and Piccolo wrap by default)
#include <QLabel>
#include <QString>

namespace tk {

enum class StileTesto {
    Corpo,        // 14 px
    Grassetto,    // 14 px bold
    Piccolo,      // 12 px, secondary colour
    Titolo,       // 18 px bold
    Grande,       // 24 px bold
    Errore,       // 13 px bold, red
};

QLabel *etichetta(const QString &testo, StileTesto stile = StileTesto::Corpo, QWidget *genitore = nullptr);
QLabel *etichettaRicca(const QString &html, StileTesto stile = StileTesto::Corpo, QWidget *genitore = nullptr);
// Applies the style to an existing label (font, colour role, wrapping).
void applicaStile(QLabel *l, StileTesto stile);

// A horizontal divider line in the theme's divider colour.
QWidget *divisore(QWidget *genitore = nullptr);

} // namespace tk
