/*
 * A round or pill-shaped floating action button painted by hand. sizeHint adds a shadow margin
 * around the theme diameter, and paintEvent draws the shadow, the state-coloured fill, the focus
 * ring, and then the icon alone or the icon followed by the label. The enter and leave events keep
 * m_sopra in step with the mouse for the hover shade. imposta stores the icon and the action that
 * the clicked connection runs when one is set; impostaEtichetta resizes the button because a label
 * widens it.
 */
#include "toolkit/pulsante_flottante.h"
#include "toolkit/card.h"
#include "toolkit/icone.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"

#include <QPainter>

namespace tk {

namespace {
constexpr int kMargine = 8;   // room for the shadow
}

PulsanteFlottante::PulsanteFlottante(QWidget *genitore) : QAbstractButton(genitore)
{
    setObjectName(QStringLiteral("tkPulsanteFlottante"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Return and Enter then click the button, as Space does.
    invioPreme(this);
    setAttribute(Qt::WA_Hover);
    // Gives the button its size before any layout places it.
    resize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_azione) m_azione();
    });
}

void PulsanteFlottante::imposta(const QString &icona, const QString &suggerimento, std::function<void()> azione)
{
    m_icona = icona;
    setToolTip(suggerimento);
    setAccessibleName(suggerimento);
    m_azione = std::move(azione);
    update();
}

void PulsanteFlottante::impostaEtichetta(const QString &etichetta)
{
    m_etichetta = etichetta;
    resize(sizeHint());
    updateGeometry();
    update();
}

QSize PulsanteFlottante::sizeHint() const
{
    const Tema &t = tema();
    const int d = t.diametroPulsanteFlottante + 2 * kMargine;
    if (m_etichetta.isEmpty())
        return {d, d};
    const int testo = QFontMetrics(t.font(t.testoCorpo, true)).horizontalAdvance(m_etichetta);
    // The extended width is a 16 px lead, the icon, an 8 px gap, the text and 20 px after it, plus
    // both shadow margins; paintEvent places the icon and label with the same offsets.
    return {16 + t.dimensioneIcona + 8 + testo + 20 + 2 * kMargine, d};
}

int PulsanteFlottante::spazioRiservato()
{
    const Tema &t = tema();
    return t.diametroPulsanteFlottante + 2 * kMargine + t.margine;
}

void PulsanteFlottante::paintEvent(QPaintEvent *)
{
    const Tema &t = tema();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int d = t.diametroPulsanteFlottante;
    // The face sits 2 px above the centre, leaving 10 px of margin below it for the shadow and 6
    // px above.
    const QRectF c(kMargine, kMargine - 2, width() - 2 * kMargine, d);
    // A pressed button uses a lower shadow, 3 instead of 4.
    dipingiOmbra(p, c, d / 2.0, isDown() ? 3 : 4);
    QColor fondo = t.primario;
    // Disabled takes precedence over pressed, and pressed over hover.
    if (!isEnabled())
        fondo = t.sfondoDisabilitato;
    else if (isDown())
        fondo = fondo.darker(115);
    else if (m_sopra)
        fondo = fondo.darker(106);
    p.setPen(hasFocus() ? QPen(t.anelloFocus, 2) : QPen(Qt::NoPen));
    if (!isEnabled()) {
        // The translucent disabled fill over the surface, not over the shadow.
        p.setBrush(t.superficie);
        p.drawRoundedRect(c, 16, 16);
    }
    p.setBrush(fondo);
    p.drawRoundedRect(c.adjusted(1, 1, -1, -1), 15, 15);
    p.setFont(fontIcone(t.dimensioneIcona));
    p.setPen(isEnabled() ? t.testoSuPrimario : t.testoDisabilitato);
    if (m_etichetta.isEmpty()) {
        p.drawText(c, Qt::AlignCenter, m_icona);
        return;
    }
    const QRectF icona(c.left() + 16, c.top(), t.dimensioneIcona, c.height());
    p.drawText(icona, Qt::AlignCenter, m_icona);
    p.setFont(t.font(t.testoCorpo, true));
    p.drawText(c.adjusted(16 + t.dimensioneIcona + 8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_etichetta);
}

void PulsanteFlottante::enterEvent(QEnterEvent *)
{
    m_sopra = true;
    update();
}

void PulsanteFlottante::leaveEvent(QEvent *)
{
    m_sopra = false;
    update();
}

} // namespace tk
