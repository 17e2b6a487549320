#pragma once
// A picture drawn for the demo club (photos, sheets, a timetable) as the bytes of its file.
#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace srv {

// `formato` as QImage names it ("JPG", "PNG"); `qualita` -1 takes the format's default.
inline QByteArray fileImmagine(const QImage &img, const char *formato, int qualita = -1)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, formato, qualita);
    return out;
}

} // namespace srv
