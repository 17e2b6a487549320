/*
 * Decodes picture bytes at a reduced size through QImageReader. decodifica reads the upright
 * header size, asks the caller's function for a target size, and sets that size on the reader
 * before decoding. One caller caps the width at 1024 and encodes the result as JPEG in base64. The
 * other covers a square. prepara and decodificaPerTessera run each of them on a background worker.
 */
#include "preparazione_immagini.h"

#include "toolkit/lavori.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace immagini {

namespace {

constexpr int larghezzaMassima = 1024;

// The size the header records, turned upright when the orientation swaps the sides.
QSize dimensioneDritta(QImageReader &lettore)
{
    QSize s = lettore.size();
    // A 90-degree orientation swaps the sides: a 3000x4000 header becomes 4000x3000 upright.
    if (lettore.transformation() & QImageIOHandler::TransformationRotate90)
        s.transpose();
    return s;
}

QImage suBianco(QImage img)
{
    // A picture without alpha is returned unchanged; others are painted over white because JPEG
    // keeps no alpha.
    if (!img.hasAlphaChannel())
        return img;
    QImage out(img.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, img);
    return out;
}

// Decodes with the reader scaled to `scala(dimensione upright)`; null on failure.
template<typename F>
QImage decodifica(const QByteArray &byte, F scala)
{
    QBuffer buffer;
    buffer.setData(byte);
    buffer.open(QIODevice::ReadOnly);
    QImageReader lettore(&buffer);
    lettore.setAutoTransform(true);
    const QSize dritta = dimensioneDritta(lettore);
    // An invalid size means the header could not be read, so a null image is returned without
    // decoding.
    if (!dritta.isValid())
        return {};
    QSize voluta = scala(dritta);
    if (voluta != dritta) {
        // The scaled size applies before the orientation is turned.
        if (lettore.transformation() & QImageIOHandler::TransformationRotate90)
            voluta.transpose();
        lettore.setScaledSize(voluta);
    }
    QImage img = lettore.read();
    return img;
}

} // namespace

std::optional<QString> processaImmagineInBackground(QByteArray byte)
{
    const QImage img = decodifica(byte, [](QSize s) {
        if (s.width() <= larghezzaMassima)
            return s;
        // The height keeps the aspect ratio: 4000x3000 becomes 1024x768.
        return QSize(larghezzaMassima, qRound(s.height() * double(larghezzaMassima) / s.width()));
    });
    if (img.isNull())
        return std::nullopt;
    QByteArray jpeg;
    QBuffer uscita(&jpeg);
    uscita.open(QIODevice::WriteOnly);
    QImageWriter scrittore(&uscita, "jpeg");
    scrittore.setQuality(80);
    if (!scrittore.write(suBianco(img)) || jpeg.isEmpty())
        return std::nullopt;
    return QString::fromLatin1(jpeg.toBase64());
}

QImage decodificaCoprente(const QByteArray &byte, int lato)
{
    return decodifica(byte, [lato](QSize s) {
        const int corto = qMin(s.width(), s.height());
        // A non-positive lato, or a shorter side already at most lato, keeps the full size, so a
        // picture is never enlarged.
        if (lato <= 0 || corto <= lato)
            return s;
        const double f = double(lato) / corto;
        // Both sides scale by lato over the shorter side, and qMax keeps rounding from dropping
        // below lato: 4000x3000 at lato 300 gives 400x300.
        return QSize(qMax(lato, qRound(s.width() * f)), qMax(lato, qRound(s.height() * f)));
    });
}

// Plain functions, not coroutines: the bytes travel in the worker's lambda only.
QCoro::Task<std::optional<QString>> prepara(QByteArray byte)
{
    return tk::inBackground([byte] { return processaImmagineInBackground(byte); });
}

QCoro::Task<QImage> decodificaPerTessera(QByteArray byte, int lato)
{
    return tk::inBackground([byte, lato] { return decodificaCoprente(byte, lato); });
}

} // namespace immagini
