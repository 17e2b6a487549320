#pragma once
// tk::Menu: the popup menu of a row or a button, painted here in the theme (read
// at paint time, so a theme change reaches a menu made before it). A destructive
// entry ("Elimina") has red text and icon; other icons take the secondary text
// colour, or a colour of the data given with the entry. Entries may come with
// their action:
//
//     auto *m = new tk::Menu;
//     m->aggiungi("edit", "Modifica", [=] { modifica(i); });
//     m->aggiungi("delete", "Elimina", [=] { elimina(i); }, {.distruttiva = true, .nome = "azioneElimina"});
//     m->apriIn(vista->viewport(), e->pos());          // or tk::pulsanteMenu(m), or a tk::ElencoSchede row
//
// Every menu opens inside its window: `apriMenuPresso` (any QMenu) puts it under
// an anchor, or above it when there is no room below, and moves it left at the
// window's right edge; `posizioneMenu` is that placement alone. A menu opened by
// keyboard (a row's menu key, a menu button reached by Tab) has its first entry
// highlighted.
#include <QMenu>

#include <functional>

namespace tk {

class Menu : public QMenu
{
    Q_OBJECT
public:
    struct Opzioni
    {
        bool distruttiva = false;
        bool abilitata = true;
        QString nome;          // objectName of the action
        QColor coloreIcona;    // a colour of the data; invalid = the entry's own
    };
    explicit Menu(QWidget *genitore = nullptr);

    QAction *aggiungi(const QString &icona, const QString &testo, std::function<void()> azione, Opzioni o);
    QAction *aggiungi(const QString &icona, const QString &testo, std::function<void()> azione = {})
    {
        return aggiungi(icona, testo, std::move(azione), Opzioni{});
    }
    QAction *aggiungiDistruttiva(const QString &icona, const QString &testo, std::function<void()> azione = {})
    {
        return aggiungi(icona, testo, std::move(azione), {.distruttiva = true});
    }
    // Marks an entry added otherwise (addAction) as destructive: red text and icon.
    static void segnaDistruttiva(QAction *a);
    static bool distruttiva(const QAction *a);

    // Pops up with its top-left corner at `punto` of `vicino`, kept inside vicino's window.
    void apriIn(QWidget *vicino, QPoint punto);

protected:
    void paintEvent(QPaintEvent *e) override;
};

// Global top-left of a popup of `dimensione` beside `ancora`, kept inside
// `finestra` (both global): under the anchor, above it when there is no room
// below; its left edge on the anchor's left edge (`bordo` Qt::AlignLeft) or its
// right edge on the anchor's right edge (Qt::AlignRight), moved left at the
// window's right edge, never past its left or top edge.
QPoint posizioneMenu(const QSize &dimensione, const QRect &ancora, const QRect &finestra,
                     Qt::AlignmentFlag bordo = Qt::AlignRight);
// Pops `menu` beside `ancora`, a rectangle in `vicino`'s coordinates, inside vicino's window.
// Opened by keyboard, its first enabled entry is highlighted, so that Return runs it.
void apriMenuPresso(QMenu *menu, QWidget *vicino, const QRect &ancora, Qt::AlignmentFlag bordo,
                    bool daTastiera = false);

} // namespace tk
