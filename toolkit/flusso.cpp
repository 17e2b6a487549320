/*
 * Lays out items in wrapping rows and paints rounded tags. LayoutFlusso owns its items in m_voci
 * and deletes them in its destructor. One routine, disponi, both measures (heightForWidth, applica
 * false) and places (setGeometry, applica true), so the reported height always matches the
 * placement. Chip combines a bold label with an optional icon button whose click is forwarded as
 * azione, and it repaints when the theme changes.
 */
#include "flusso.h"

#include "pulsanti.h"
#include "tema.h"
#include "testi.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVarLengthArray>

#include <algorithm>
#include <utility>

namespace tk {

LayoutFlusso::LayoutFlusso(int spazioOrizzontale, int spazioVerticale, QWidget *genitore)
    : QLayout(genitore), m_oriz(spazioOrizzontale), m_vert(spazioVerticale)
{
    setContentsMargins(0, 0, 0, 0);
}

LayoutFlusso::~LayoutFlusso()
{
    // takeAt(0) returns null once the list is empty, ending the loop after every item is deleted.
    while (QLayoutItem *v = takeAt(0))
        delete v;
}

void LayoutFlusso::addItem(QLayoutItem *item) { m_voci.append(item); }

QLayoutItem *LayoutFlusso::itemAt(int i) const { return i >= 0 && i < m_voci.size() ? m_voci.at(i) : nullptr; }

QLayoutItem *LayoutFlusso::takeAt(int i) { return i >= 0 && i < m_voci.size() ? m_voci.takeAt(i) : nullptr; }

int LayoutFlusso::heightForWidth(int larghezza) const { return disponi(QRect(0, 0, larghezza, 0), false); }

// The largest single item plus margins: the layout can always shrink to one item per row. sizeHint
// returns the same value, and the real height comes from heightForWidth.
QSize LayoutFlusso::minimumSize() const
{
    QSize s;
    for (const QLayoutItem *v : m_voci)
        s = s.expandedTo(v->minimumSize());
    const QMargins m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize LayoutFlusso::sizeHint() const { return minimumSize(); }

void LayoutFlusso::setGeometry(const QRect &r)
{
    QLayout::setGeometry(r);
    disponi(r, true);
}

void LayoutFlusso::impostaRigheCentrate(bool centrate)
{
    m_centrate = centrate;
    invalidate();
}

// Places the items row by row; the height used.
int LayoutFlusso::disponi(const QRect &r, bool applica) const
{
    const QRect area = r.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), altezzaRiga = 0;
    // The row being filled, placed from the left; shifted when it closes.
    QVarLengthArray<std::pair<QLayoutItem *, QRect>, 16> riga;
    const auto chiudiRiga = [&] {
        if (applica && !riga.isEmpty()) {
            // Example: area.x 0 and width 300, with the last item ending at x 199, gives usata 200
            // and a centring shift of (300 − 200) / 2 = 50.
            const int usata = riga.back().second.right() + 1 - area.x();
            const int spostamento = m_centrate ? std::max(0, (area.width() - usata) / 2) : 0;
            for (const auto &[v, g] : riga)
                v->setGeometry(g.translated(spostamento, 0));
        }
        riga.clear();
    };
    for (QLayoutItem *v : m_voci) {
        // Hidden items take no space and do not break a row.
        if (v->isEmpty())
            continue;
        // An item wider than the area is capped to the area's width rather than overflowing it.
        const QSize s = v->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
        // Wraps only when the row already has an item, so the first item of a row is always
        // placed. Example: area 0..299, x 250 and an item 60 wide give 310 > 300, so a new row
        // starts.
        if (x > area.x() && x + s.width() > area.right() + 1) {
            chiudiRiga();
            x = area.x();
            y += altezzaRiga + m_vert;
            altezzaRiga = 0;
        }
        riga.append({v, QRect(QPoint(x, y), s)});
        x += s.width() + m_oriz;
        altezzaRiga = std::max(altezzaRiga, s.height());
    }
    chiudiRiga();
    const QMargins m = contentsMargins();
    // y started at the top of the area, so the top margin is already included. An empty layout
    // returns just the top and bottom margins.
    return y + altezzaRiga - r.y() + m.bottom();
}

Chip::Chip(const QString &testo, const QString &icona, QColor coloreIcona, QWidget *genitore)
    : QWidget(genitore), m_testo(testo)
{
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(12, 4, icona.isEmpty() ? 12 : 4, 4);
    h->setSpacing(4);
    h->addWidget(etichetta(testo, {.stile = StileTesto::Corpo, .grassetto = true, .aCapo = false}));
    if (!icona.isEmpty()) {
        m_pulsante = pulsanteIcona(icona, {}, this, coloreIcona);
        m_pulsante->setIconSize(QSize(18, 18));
        connect(m_pulsante, &QToolButton::clicked, this, &Chip::azione);
        h->addWidget(m_pulsante);
    }
    // The background comes only from paintEvent.
    setAttribute(Qt::WA_StyledBackground, false);
    connect(&GestoreTema::istanza(), &GestoreTema::temaCambiato, this, [this] { update(); });
}

void Chip::paintEvent(QPaintEvent *)
{
    const Tema &t = tema();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.bordoCampo, 1));
    p.setBrush(t.sfondoCampo);
    // The half-pixel inset puts the 1 px border on whole pixels, so it is neither blurred nor
    // clipped at the edges.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, 8, 8);
}

} // namespace tk
