/*
 * Encodes testo once in the constructor with libzint, keeping only the vector rectangles and the
 * symbol size, and paintEvent scales those into the widget. If creating, encoding or building the
 * vector fails, m_rettangoli stays empty, which valido() reports and paintEvent draws as plain
 * white.
 */
#include "codice_zint.h"

#include <QPainter>

#include <zint.h>

CodiceZint::CodiceZint(Tipo tipo, QString t, QWidget *genitore)
    : QWidget(genitore)
    , testo(std::move(t))
    , m_tipo(tipo)
{
    zint_symbol *s = ZBarcode_Create();
    if (!s)
        return;
    s->symbology = tipo == Tipo::Code128 ? BARCODE_CODE128 : BARCODE_QRCODE;
    s->show_hrt = 0;
    s->input_mode = UNICODE_MODE;
    const QByteArray utf8 = testo.toUtf8();
    // libzint returns codes below ZINT_ERROR for success and warnings, so a warning still draws.
    if (ZBarcode_Encode(s, reinterpret_cast<const unsigned char *>(utf8.constData()), int(utf8.size())) < ZINT_ERROR
        && ZBarcode_Buffer_Vector(s, 0) < ZINT_ERROR && s->vector) {
        m_dimensione = QSizeF(s->vector->width, s->vector->height);
        for (const zint_vector_rect *r = s->vector->rectangles; r; r = r->next)
            m_rettangoli.append(QRectF(r->x, r->y, r->width, r->height));
    }
    // The rectangles are copied out first, because freeing the symbol releases its vector.
    ZBarcode_Delete(s);
}

void CodiceZint::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (m_rettangoli.isEmpty() || m_dimensione.isEmpty())
        return;
    // A quiet zone of 4 % around the symbol; the QR code keeps its square shape.
    const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
    double sx = area.width() / m_dimensione.width();
    double sy = area.height() / m_dimensione.height();
    // Code 128 is stretched on each axis separately. For a QR code in a 200×100 area with a 50×50
    // symbol, 4 and 2 become 2, so it is drawn 100×100 and centred.
    if (m_tipo == Tipo::QrCode)
        sx = sy = std::min(sx, sy);
    p.translate(area.center().x() - m_dimensione.width() * sx / 2, area.center().y() - m_dimensione.height() * sy / 2);
    p.scale(sx, sy);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const QRectF &r : m_rettangoli)
        p.drawRect(r);
}
