/*
 * Implements the side-panel modal: apri, aperto and chiudi find drawers among the direct children
 * of the window's Overlay, so opening one first closes any that is open, and the content callback
 * fills the new panel before mostra shows it. The base Modale animates through geometriaPannello,
 * with a fraction t, and paints through dipingiPannello.
 */
#include "toolkit/drawer.h"
#include "toolkit/card.h"
#include "toolkit/tema.h"

#include <QPainter>
#include <QPainterPath>

namespace tk {

Drawer::Drawer(Opzioni o) : Modale({true, true, 0.5}), m_op(o)
{
    m_durata = tema().durataNavigazione;
}

QPointer<Drawer> Drawer::apri(QWidget *da, Opzioni opzioni, std::function<void(QWidget *)> costruisci)
{
    if (Drawer *d = aperto(da)) d->chiudi();
    auto *d = new Drawer(opzioni);
    if (costruisci) costruisci(d->pannello());
    QPointer<Drawer> p(d);
    d->mostra(da);
    return p;
}

Drawer *Drawer::aperto(QWidget *da)
{
    Overlay *ov = Overlay::di(da);
    if (!ov) return nullptr;
    for (Drawer *d : ov->findChildren<Drawer *>(QString(), Qt::FindDirectChildrenOnly))
        if (d->aperta() && !d->chiusa()) return d;
    return nullptr;
}

void Drawer::chiudi(QWidget *da)
{
    if (Drawer *d = aperto(da)) d->chiudi();
}

QRect Drawer::geometriaPannello(const QRect &area, double t) const
{
    // Example: an area 1000 px wide with frazione 0.85 gives 850 px, cut to 400 px when
    // larghezzaMassima is 400.
    int w = int(area.width() * m_op.frazione);
    if (m_op.larghezzaMassima > 0) w = qMin(w, m_op.larghezzaMassima);
    // At t 0 a left drawer lies its full width beyond the area's left edge and at t 1 flush with
    // it; a right drawer mirrors this from right() + 1, since QRect::right is inclusive.
    const int x = m_op.lato == Lato::Sinistro ? area.left() - int(w * (1.0 - t)) : area.right() + 1 - int(w * t);
    return QRect(x, area.top(), w, area.height());
}

void Drawer::dipingiPannello(QPainter &p, const QRect &r)
{
    const Tema &t = tema();
    const qreal rg = 16;
    QRectF s(r);
    // Round only the inner edge.
    const QRectF esteso = m_op.lato == Lato::Sinistro ? s.adjusted(-rg, 0, 0, 0) : s.adjusted(0, 0, rg, 0);
    dipingiOmbra(p, esteso, rg, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(t.superficie);
    p.save();
    p.setClipRect(s);
    p.drawRoundedRect(esteso, rg, rg);
    p.restore();
}

} // namespace tk
