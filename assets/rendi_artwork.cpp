// Renders the artwork's SVG sources to the PNGs kept in the tree:
//   rendi_artwork <source.svg> <out.png> <size>       square PNG
//   rendi_artwork --ico <in.png> <out.ico>           one-image icon holding the PNG
#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() == 4 && a[1] == QLatin1String("--ico")) {
        QFile in(a[2]);
        const QImage immagine(a[2]);
        if (!in.open(QIODevice::ReadOnly) || immagine.isNull())
            return 1;
        const QByteArray png = in.readAll();
        QFile out(a[3]);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        QDataStream s(&out);
        s.setByteOrder(QDataStream::LittleEndian);
        // Header, one directory entry (0 = 256 pixels), then the PNG itself.
        s << quint16(0) << quint16(1) << quint16(1);
        s << quint8(immagine.width() >= 256 ? 0 : immagine.width())
          << quint8(immagine.height() >= 256 ? 0 : immagine.height()) << quint8(0) << quint8(0)
          << quint16(1) << quint16(32) << quint32(png.size()) << quint32(6 + 16);
        s.writeRawData(png.constData(), int(png.size()));
        return 0;
    }
    if (a.size() != 4)
        return 2;
    QSvgRenderer svg(a[1]);
    const int lato = a[3].toInt();
    if (!svg.isValid() || lato <= 0)
        return 1;
    QImage immagine(lato, lato, QImage::Format_ARGB32_Premultiplied);
    immagine.fill(Qt::transparent);
    QPainter p(&immagine);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p);
    p.end();
    return immagine.save(a[2]) ? 0 : 1;
}
