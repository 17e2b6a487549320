#include "elabora_foto.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>

QString elaboraFotoInBackground(const QByteArray &bytes)
{
    QByteArray dati = bytes;
    QBuffer ingresso(&dati);
    ingresso.open(QIODevice::ReadOnly);
    QImageReader lettore(&ingresso);
    lettore.setAutoTransform(true);
    // Size and clip are in the stored (untransformed) pixels; the orientation is
    // applied to the finished square. A centred square stays centred under it.
    const QSize dimensione = lettore.size();
    if (dimensione.isValid() && !dimensione.isEmpty()) {
        const int lato = std::min(dimensione.width(), dimensione.height());
        lettore.setClipRect(QRect((dimensione.width() - lato) / 2, (dimensione.height() - lato) / 2, lato, lato));
        lettore.setScaledSize(QSize(256, 256));
    }
    QImage immagine = lettore.read();
    if (immagine.isNull())
        return {};
    if (immagine.size() != QSize(256, 256)) {
        // A reader that could not tell the size first: crop and scale here.
        const int lato = std::min(immagine.width(), immagine.height());
        immagine = immagine.copy((immagine.width() - lato) / 2, (immagine.height() - lato) / 2, lato, lato)
                       .scaled(256, 256, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (immagine.hasAlphaChannel())
        immagine = immagine.convertToFormat(QImage::Format_RGB32);

    QByteArray jpeg;
    QBuffer uscita(&jpeg);
    uscita.open(QIODevice::WriteOnly);
    QImageWriter scrittore(&uscita, "jpeg");
    scrittore.setQuality(80);
    if (!scrittore.write(immagine))
        return {};
    return QString::fromLatin1(jpeg.toBase64());
}
