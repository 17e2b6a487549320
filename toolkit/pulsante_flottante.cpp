#include "toolkit/pulsante_flottante.h"
#include "toolkit/card.h"
#include "toolkit/icone.h"
#include "toolkit/tema.h"

#include <QPainter>

namespace tk {

namespace {
constexpr int kMargine = 8;   // room for the shadow
}

PulsanteFlottante::PulsanteFlottante(QWidget *genitore) : QAbstractButton(genitore)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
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

QSize PulsanteFlottante::sizeHint() const
{
    const int d = tema().diametroPulsanteFlottante + 2 * kMargine;
    return {d, d};
}

void PulsanteFlottante::paintEvent(QPaintEvent *)
{
    const Tema &t = tema();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int d = t.diametroPulsanteFlottante;
    const QRectF c(kMargine, kMargine - 2, d, d);
    dipingiOmbra(p, c, d / 2.0, isDown() ? 3 : 4);
    QColor fondo = t.primario;
    if (isDown())
        fondo = fondo.darker(115);
    else if (m_sopra)
        fondo = fondo.darker(106);
    p.setPen(Qt::NoPen);
    p.setBrush(fondo);
    p.drawRoundedRect(c, 16, 16);
    p.setFont(fontIcone(t.dimensioneIcona));
    p.setPen(t.testoSuPrimario);
    p.drawText(c, Qt::AlignCenter, m_icona);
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
