/*
 * Shows the camera's latest frame: mostra stores a frame and svuota clears it, each asking for a
 * repaint, and paintEvent draws whatever is stored. Painting clips to a rounded card shape and
 * fills it with the field colour, then either centres the placeholder text or draws the frame
 * scaled to fit.
 */
#include "vista_fotocamera.h"

#include "toolkit/tema.h"

#include <QPainter>
#include <QPainterPath>

namespace fotocamera {

VistaFotocamera::VistaFotocamera(QWidget *genitore) : QWidget(genitore)
{
    setObjectName(QStringLiteral("vistaFotocamera"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void VistaFotocamera::mostra(const QImage &fotogramma)
{
    m_fotogramma = fotogramma;
    update();
}

void VistaFotocamera::svuota()
{
    m_fotogramma = {};
    update();
}

int VistaFotocamera::heightForWidth(int larghezza) const
{
    // Integer 3:4 ratio: 480 gives 360, and 481 also gives 360 because the division truncates.
    return larghezza * 3 / 4;
}

QSize VistaFotocamera::sizeHint() const
{
    return {480, 360};
}

QSize VistaFotocamera::minimumSizeHint() const
{
    return {160, 120};
}

void VistaFotocamera::paintEvent(QPaintEvent *)
{
    const tk::Tema &t = tk::tema();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath bordo;
    bordo.addRoundedRect(QRectF(rect()), t.raggioCard, t.raggioCard);
    p.setClipPath(bordo);
    p.fillRect(rect(), t.sfondoCampo);
    if (m_fotogramma.isNull()) {
        QFont f = font();
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(t.testoSecondario);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Avvio della fotocamera..."));
        return;
    }
    // Fits the frame while keeping its aspect ratio, then centres it. A 640×480 frame in a 400×400
    // widget becomes 400×300 drawn at (0, 50), leaving bands of the fill colour above and below.
    const QSize dentro = m_fotogramma.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect r(QPoint((width() - dentro.width()) / 2, (height() - dentro.height()) / 2), dentro);
    p.drawImage(r, m_fotogramma);
}

} // namespace fotocamera
