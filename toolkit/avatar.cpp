/*
 * Paints a filled circle, then either the photo clipped to it or a centred person icon, choosing
 * both colours from the neutral flag.
 */
#include "avatar.h"

#include "icone.h"
#include "tema.h"

#include <QPainter>
#include <QPainterPath>

namespace tk {

Avatar::Avatar(int diametro, std::optional<QImage> foto, QWidget *genitore)
    : QWidget(genitore), m_foto(std::move(foto))
{
    setFixedSize(diametro, diametro);
}

void Avatar::paintEvent(QPaintEvent *)
{
    const Tema &t = tema();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath cerchio;
    cerchio.addEllipse(QRectF(rect()));
    p.fillPath(cerchio, m_neutro ? t.sfondoCampo : t.primarioTenue);
    if (m_foto) {
        p.setClipPath(cerchio);
        // KeepAspectRatioByExpanding makes the photo cover the whole circle; the overflow is
        // centred and cut off by the clip. Example: 200x100 in 70x70 becomes 140x70, drawn from x
        // -35.
        const QSize s = m_foto->size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRect((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height()), *m_foto);
        return;
    }
    const int lato = width() * 4 / 7;
    const QPixmap ic = pixmapIcona(QStringLiteral("person"), lato, m_neutro ? t.testoSecondario : t.primario,
                                     devicePixelRatioF());
    p.drawPixmap(QRect((width() - lato) / 2, (height() - lato) / 2, lato, lato), ic);
}

} // namespace tk
