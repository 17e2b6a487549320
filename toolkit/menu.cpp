#include "toolkit/menu.h"
#include "toolkit/icone.h"
#include "toolkit/tema.h"

#include <QStyleOptionMenuItem>

namespace tk {

namespace {
const char *const chiaveDistruttiva = "tkDistruttiva";
const char *const chiaveIcona = "tkIcona";
} // namespace

Menu::Menu(QWidget *genitore) : QMenu(genitore) {}

QAction *Menu::aggiungi(const QString &nomeIcona, const QString &testo)
{
    return addAction(icona(nomeIcona), testo);
}

QAction *Menu::aggiungiDistruttiva(const QString &nomeIcona, const QString &testo)
{
    QAction *a = addAction(icona(nomeIcona, tema().errore), testo);
    a->setProperty(chiaveDistruttiva, true);
    a->setProperty(chiaveIcona, nomeIcona);
    return a;
}

bool Menu::distruttiva(const QAction *a)
{
    return a && a->property(chiaveDistruttiva).toBool();
}

void Menu::apriIn(QWidget *vicino, QPoint punto)
{
    ensurePolished();
    popup(posizioneNellaFinestra(sizeHint(), vicino, punto));
}

void Menu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    QMenu::initStyleOption(option, action);
    if (!distruttiva(action) || !action->isEnabled()) return;
    const QColor rosso = tema().errore;
    for (auto r : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText, QPalette::HighlightedText})
        option->palette.setColor(r, rosso);
    // The theme may have changed since the entry was made.
    option->icon = icona(action->property(chiaveIcona).toString(), rosso);
}

QPoint posizioneNellaFinestra(QSize dimensione, QWidget *vicino, QPoint punto, int sopraDi)
{
    QPoint p = vicino->mapToGlobal(punto);
    const QWidget *finestra = vicino->window();
    const QRect area(finestra->mapToGlobal(QPoint(0, 0)), finestra->size());
    if (p.x() + dimensione.width() > area.right() + 1) p.setX(area.right() + 1 - dimensione.width());
    if (p.y() + dimensione.height() > area.bottom() + 1) p.setY(p.y() - sopraDi - dimensione.height());
    p.setX(qMax(p.x(), area.left()));
    p.setY(qMax(p.y(), area.top()));
    return p;
}

} // namespace tk
