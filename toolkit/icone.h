#pragma once
// Icons: the Material Icons font (loaded once, on first use) and tinted images.
//
//     button->setIcon(tk::icona("add"));                       // ligature name
//     auto *l = tk::etichettaIcona("lock_reset", 24);           // a QLabel glyph
//     QIcon arco = tk::iconaImmagine(":/icone/archery-bow.png"); // image file
//     QPixmap p = tk::tinta(pixmap, tk::tema().primario);       // recolour by alpha
//
// Names are the font's ligature names ("home", "menu", "arrow_back", ...);
// a name of one character is taken as a codepoint (QChar(0xe88a)).
// An icon without an explicit colour is drawn in the text colour of the theme
// in effect when it is made: pass a colour, or remake it on tk::GestoreTema::temaCambiato.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QString>

namespace tk {

// The Material Icons family ("" when the font file is missing).
QString famigliaIcone();
QFont fontIcone(int pixel);

QPixmap pixmapIcona(const QString &nome, int pixel = 24, QColor colore = {}, qreal dpr = 0);
QIcon icona(const QString &nome, QColor colore = {}, int pixel = 24);
QLabel *etichettaIcona(const QString &nome, int pixel = 24, QColor colore = {}, QWidget *genitore = nullptr);

// An image file as an icon (not tinted), and a recolouring that keeps alpha.
QIcon iconaImmagine(const QString &percorso);
QPixmap tinta(const QPixmap &origine, const QColor &colore);

} // namespace tk
