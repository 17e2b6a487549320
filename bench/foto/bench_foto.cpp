// The profile photo (`elaboraFotoInBackground`) from a 6000x4000 photo-like JPEG,
// against a plain Qt program doing the same work in the same run: full decode,
// centre square crop, smooth scale to 256x256, JPEG 80, base64. Prints the medians
// of interleaved rounds, the ratio and how far apart the two results are.
#include "elabora_foto.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTextStream>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Seven rounds, so the median is sorted element 3, the exact middle.
constexpr int kGiri = 7;

// Sky, field and coloured blobs with per-pixel noise, as the encoder meets on a photo.
QByteArray fotoSimulata()
{
    QImage img(6000, 4000, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 4000);
    g.setColorAt(0, QColor(0x64, 0x95, 0xD4));
    g.setColorAt(0.5, QColor(0xE0, 0xE8, 0xEE));
    g.setColorAt(0.51, QColor(0x50, 0x88, 0x3C));
    g.setColorAt(1, QColor(0x30, 0x52, 0x24));
    p.fillRect(img.rect(), g);
    // The fixed seed gives the same blobs and noise on every run, so sizes and timings compare
    // across runs.
    QRandomGenerator rng(11);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 300; ++i) {
        p.setBrush(QColor::fromHsv(int(rng.bounded(360)), 130, 210, 150));
        p.drawEllipse(QPointF(rng.bounded(6000), rng.bounded(4000)), rng.bounded(250) + 30, rng.bounded(250) + 30);
    }
    p.end();
    // The painter has ended, so its drawing is complete before the scanlines are edited directly.
    for (int y = 0; y < img.height(); ++y) {
        auto *riga = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // bounded(20) gives 0..19, so n is -10..9; the clamp keeps channels in range, e.g. red
            // 250 + 9 = 259 becomes 255.
            const int n = int(rng.bounded(20)) - 10;
            const QRgb c = riga[x];
            riga[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255), std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG", 90);
    return out;
}

QString riferimento(const QByteArray &jpeg)
{
    const QImage img = QImage::fromData(jpeg, "JPG");
    // For 6000x4000 the side is 4000, cut from x = (6000-4000)/2 = 1000 and y = 0.
    const int lato = std::min(img.width(), img.height());
    const QImage quadrato = img.copy((img.width() - lato) / 2, (img.height() - lato) / 2, lato, lato)
                                .scaled(256, 256, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    quadrato.save(&b, "JPG", 80);
    // The base64 of the JPEG bytes, decoded by distanza the same way as the result under test.
    return QString::fromLatin1(out.toBase64());
}

// Mean absolute difference per channel of two 256x256 results (0..255).
double distanza(const QString &a, const QString &b)
{
    const QImage x = QImage::fromData(QByteArray::fromBase64(a.toLatin1())).convertToFormat(QImage::Format_RGB32);
    const QImage y = QImage::fromData(QByteArray::fromBase64(b.toLatin1())).convertToFormat(QImage::Format_RGB32);
    // A result that does not decode to 256x256 counts as the largest possible distance.
    if (x.size() != QSize(256, 256) || y.size() != x.size())
        return 255;
    double somma = 0;
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            somma += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    // Divides by 256*256 pixels times 3 channels, i.e. 196608 samples.
    return somma / (256.0 * 256.0 * 3.0);
}

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // For even sizes this takes the upper of the two middle values.
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    const QByteArray jpeg = fotoSimulata();
    out << "foto 6000x4000, JPEG 90: " << jpeg.size() / 1024 << " KiB\n";

    std::vector<double> nostri, rif;
    QString a, b;
    // Each round times both sides back to back, so slow drift during the run touches both series
    // alike.
    for (int i = 0; i < kGiri; ++i) {
        QElapsedTimer t;
        t.start();
        a = elaboraFotoInBackground(jpeg);
        nostri.push_back(t.nsecsElapsed() / 1e6);
        t.start();
        b = riferimento(jpeg);
        rif.push_back(t.nsecsElapsed() / 1e6);
        // Checked every round, after both timings; a and b keep only the last round's results for
        // distanza.
        if (a.isEmpty()) {
            out << "ERRORE: preparazione fallita\n";
            return 1;
        }
    }
    const double n = mediana(nostri), r = mediana(rif);
    out << "foto profilo:  " << QString::number(n, 'f', 1) << " ms\n";
    out << "riferimento:   " << QString::number(r, 'f', 1) << " ms\n";
    // Above 1 means the profile-photo path is slower than the plain Qt one.
    out << "rapporto (foto profilo / riferimento): " << QString::number(n / r, 'f', 2) << "\n";
    out << "differenza media dei pixel: " << QString::number(distanza(a, b), 'f', 1) << " / 255\n";
    return 0;
}
