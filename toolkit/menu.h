#pragma once
// tk::Menu: the popup menu of a row or a button. Entries made with
// `aggiungiDistruttiva` ("Elimina") are drawn in the theme's error colour, text
// and icon, read at paint time; the menu opens inside its window, moved left
// or above its anchor when it would pass the window's right or bottom edge.
//
//     auto *m = new tk::Menu;
//     m->aggiungi(QStringLiteral("edit"), QStringLiteral("Modifica"));
//     QAction *elimina = m->aggiungiDistruttiva(QStringLiteral("delete"), QStringLiteral("Elimina"));
//     m->apriIn(vista->viewport(), e->pos());          // or tk::pulsanteMenu(m)
//
// `posizioneNellaFinestra` is the placement alone (a plain QMenu gets it from
// tk::pulsanteMenu too).
#include <QMenu>

namespace tk {

class Menu : public QMenu
{
    Q_OBJECT
public:
    explicit Menu(QWidget *genitore = nullptr);

    QAction *aggiungi(const QString &icona, const QString &testo);
    QAction *aggiungiDistruttiva(const QString &icona, const QString &testo);
    static bool distruttiva(const QAction *a);

    // Pops up with its top-left corner at `punto` of `vicino`, kept inside vicino's window.
    void apriIn(QWidget *vicino, QPoint punto);

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;
};

// Global top-left of a popup of `dimensione` asked at `punto` of `vicino`: moved
// left by its overflow past the window's right edge, above `punto` (by
// `sopraDi` more, the anchor's height) past its bottom edge, never past its
// left or top edge.
QPoint posizioneNellaFinestra(QSize dimensione, QWidget *vicino, QPoint punto, int sopraDi = 0);

} // namespace tk
