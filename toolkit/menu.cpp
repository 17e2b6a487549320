/*
 * Builds themed popup menus. aggiungi stores per-action properties (the destructive flag, the
 * glyph name, a data colour), and paintEvent reads them back to draw each entry in the theme of
 * the moment, while QMenu keeps geometry and input. posizioneMenu computes a clamped global
 * position beside an anchor rectangle. apriMenuPresso maps a widget-local anchor to global
 * coordinates and pops any QMenu there; when the menu is opened by keyboard, it also activates the
 * first usable entry.
 */
#include "toolkit/menu.h"
#include "toolkit/icone.h"
#include "toolkit/tema.h"

#include <QPainter>

namespace tk {

namespace {
const char *const chiaveDistruttiva = "tkDistruttiva";
const char *const chiaveIcona = "tkIcona";              // the glyph, drawn in the colour of the moment
const char *const chiaveColoreIcona = "tkColoreIcona";  // a data colour given with the entry
} // namespace

Menu::Menu(QWidget *genitore) : QMenu(genitore) {}

QAction *Menu::aggiungi(const QString &nomeIcona, const QString &testo, std::function<void()> azione, Opzioni o)
{
    // The QIcon made here carries the colour of this moment; the glyph name is kept so paintEvent
    // can redraw it in the current one.
    QAction *a = addAction(icona(nomeIcona, o.coloreIcona), testo);
    a->setProperty(chiaveIcona, nomeIcona);
    // An invalid colour is not stored, so paintEvent falls back to the entry's own colour.
    if (o.coloreIcona.isValid())
        a->setProperty(chiaveColoreIcona, o.coloreIcona);
    a->setObjectName(o.nome);
    a->setEnabled(o.abilitata);
    if (o.distruttiva)
        segnaDistruttiva(a);
    if (azione)
        connect(a, &QAction::triggered, this, [azione = std::move(azione)] { azione(); });
    return a;
}

void Menu::segnaDistruttiva(QAction *a)
{
    a->setProperty(chiaveDistruttiva, true);
}

bool Menu::distruttiva(const QAction *a)
{
    return a && a->property(chiaveDistruttiva).toBool();
}

void Menu::apriIn(QWidget *vicino, QPoint punto)
{
    // An empty rectangle at the point, with AlignLeft, puts the menu's top-left on the point
    // before it is clamped into the window.
    apriMenuPresso(this, vicino, QRect(punto, QSize(0, 0)), Qt::AlignLeft);
}

// Painted here rather than by the style sheet, which gives every entry the menu's
// one text colour; geometry, keys and mouse stay QMenu's.
void Menu::paintEvent(QPaintEvent *)
{
    const Tema &t = tema();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), t.superficie);
    p.setPen(t.divisore);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    QColor sopra = t.primario;
    sopra.setAlphaF(0.10);
    for (QAction *a : actions()) {
        if (!a->isVisible())
            continue;
        const QRect r = actionGeometry(a);
        if (a->isSeparator()) {
            p.fillRect(QRect(r.left() + 8, r.center().y(), r.width() - 16, 1), t.divisore);
            continue;
        }
        // Disabled entries get no highlight, even when the keyboard or pointer rests on them.
        if (a == activeAction() && a->isEnabled()) {
            p.setPen(Qt::NoPen);
            p.setBrush(sopra);
            p.drawRoundedRect(QRectF(r).adjusted(2, 1, -2, -1), 4, 4);
        }
        const bool rossa = distruttiva(a);
        QColor colore = rossa ? t.errore : t.testoSuSuperficie;
        if (!a->isEnabled())
            colore.setAlphaF(0.38);
        int x = r.left() + 12;
        const QString glifo = a->property(chiaveIcona).toString();
        const QIcon::Mode modo = a->isEnabled() ? QIcon::Normal : QIcon::Disabled;
        const QRect quadro(x, r.center().y() - 10, 20, 20);
        if (!glifo.isEmpty()) {
            const QVariant dato = a->property(chiaveColoreIcona);
            // A data colour wins; otherwise red for a destructive entry, secondary text for the
            // rest.
            const QColor c = dato.isValid() ? dato.value<QColor>() : rossa ? t.errore : t.testoSecondario;
            icona(glifo, c).paint(&p, quadro, Qt::AlignCenter, modo);
            x += 20 + 12;
        } else if (!a->icon().isNull()) {
            a->icon().paint(&p, quadro, Qt::AlignCenter, modo);
            x += 20 + 12;
        }
        QFont f = font();
        f.setBold(false);
        p.setFont(f);
        p.setPen(colore);
        p.drawText(QRect(x, r.top(), r.right() - x - 8, r.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                   a->text());
    }
}

QPoint posizioneMenu(const QSize &dimensione, const QRect &ancora, const QRect &finestra, Qt::AlignmentFlag bordo)
{
    int x = bordo == Qt::AlignLeft ? ancora.left() : ancora.right() + 1 - dimensione.width();
    // Clamped so the right edge stays inside the window; when the menu is wider than the window,
    // the left edge wins.
    x = qMax(finestra.left(), qMin(x, finestra.right() + 1 - dimensione.width()));
    int y = ancora.bottom() + 1;
    // A 300-high menu under an anchor spanning y 380..399 in a 600-high window would end at 700,
    // so it goes above: y 80.
    if (y + dimensione.height() > finestra.bottom() + 1)
        y = ancora.top() - dimensione.height();
    y = qMax(finestra.top(), qMin(y, finestra.bottom() + 1 - dimensione.height()));
    return {x, y};
}

void apriMenuPresso(QMenu *menu, QWidget *vicino, const QRect &ancora, Qt::AlignmentFlag bordo, bool daTastiera)
{
    const QWidget *f = vicino->window();
    const QRect finestra(f->mapToGlobal(QPoint(0, 0)), f->size());
    const QRect globale(vicino->mapToGlobal(ancora.topLeft()), ancora.size());
    // Polished first, so the style sheet's sizes are in sizeHint.
    menu->ensurePolished();
    menu->popup(posizioneMenu(menu->sizeHint(), globale, finestra, bordo));
    if (!daTastiera)
        return;
    for (QAction *a : menu->actions())
        if (a->isVisible() && a->isEnabled() && !a->isSeparator()) {
            menu->setActiveAction(a);
            break;
        }
}

} // namespace tk
