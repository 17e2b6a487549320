// Preparing a 24 MP photo-like JPEG (6000x4000, quality 90) for upload, against a
// plain Qt program doing the same work the obvious way in the same run: full
// decode, smooth scale to 1024x683, JPEG 80, base64. Prints the median of
// interleaved rounds, the output sizes and the ratio.
#include "preparazione_immagini.h"

#include <QBuffer>
#include <QFile>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

// Nine rounds, an odd count, so mediana returns the true middle value: index 4 of the nine sorted
// times.
constexpr int kGiri = 9;

// Gradients, shapes and per-pixel noise, so the encoder works as on a photo.
QByteArray fotoSimulata()
{
    // RGB32 has no alpha, so the JPEG encoder gets plain opaque pixels at the full 24 MP size.
    QImage img(6000, 4000, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 4000);
    g.setColorAt(0, QColor(0x5A, 0x8F, 0xD0));
    // Stops 0.45 and 0.46 are one hundredth apart, so the colour jumps across about 40 rows near y
    // = 1800 and gives a hard horizontal edge.
    g.setColorAt(0.45, QColor(0xDD, 0xE8, 0xF0));
    g.setColorAt(0.46, QColor(0x4C, 0x8A, 0x3A));
    g.setColorAt(1, QColor(0x2D, 0x50, 0x22));
    p.fillRect(img.rect(), g);
    // A fixed seed draws the same shapes and noise on every run, so the output sizes can be
    // compared from run to run.
    QRandomGenerator rng(7);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 400; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromHsv(int(rng.bounded(360)), 120, 200, 140));
        // Each radius is between 20 and 319 pixels.
        p.drawEllipse(QPointF(rng.bounded(6000), rng.bounded(4000)), rng.bounded(300) + 20, rng.bounded(300) + 20);
    }
    p.end();
    for (int y = 0; y < img.height(); ++y) {
        auto *riga = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // bounded(24) gives 0..23, so n is in -12..11. The same offset goes to all three
            // channels, and each channel is clamped to 0..255.
            const int n = int(rng.bounded(24)) - 12;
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

// The reference decodes the whole image, scales it smoothly, saves it as JPEG 80 and returns
// base64, all with stock Qt calls.
QString riferimento(const QByteArray &jpeg)
{
    QImage img;
    img.loadFromData(jpeg, "JPG");
    // IgnoreAspectRatio costs almost nothing here: 6000/4000 is 1.5 and 1024/683 is about 1.499.
    const QImage piccola = img.scaled(1024, 683, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    piccola.save(&b, "JPG", 80);
    // Base64 output is pure ASCII, so fromLatin1 maps each byte to one character.
    return QString::fromLatin1(out.toBase64());
}

// Peak resident memory since the last reset, in MiB (Linux; 0 elsewhere).
void azzeraPicco()
{
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double piccoMiB()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The VmHWM line is in kB. For example, "VmHWM:  122880 kB" gives 122880 / 1024 = 120 MiB.
    for (const QByteArray &riga : f.readAll().split('\n'))
        if (riga.startsWith("VmHWM:"))
            return riga.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// The vector is taken by value, so sorting leaves the caller's copy alone. It must not be empty.
// With an even count it returns the upper of the two middle values.
double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    // The source JPEG is built once, outside every timed section.
    const QByteArray jpeg = fotoSimulata();
    out << "foto 6000x4000, JPEG 90: " << jpeg.size() / 1024 << " KiB\n";

    std::vector<double> nostri, rif, memNostra, memRif;
    qsizetype dimNostra = 0, dimRif = 0;
    for (int i = 0; i < kGiri; ++i) {
        QElapsedTimer t;
        // Reset the peak, then read the baseline, so the growth measured below belongs to this
        // call only.
        azzeraPicco();
        const double prima = piccoMiB();
        t.start();
        const std::optional<QString> a = immagini::processaImmagineInBackground(jpeg);
        nostri.push_back(t.nsecsElapsed() / 1e6);
        memNostra.push_back(piccoMiB() - prima);
        azzeraPicco();
        const double primaRif = piccoMiB();
        t.start();
        const QString b = riferimento(jpeg);
        rif.push_back(t.nsecsElapsed() / 1e6);
        memRif.push_back(piccoMiB() - primaRif);
        // Failure is checked only after both sides have run and recorded their time and memory.
        // The first failure ends the program with 1.
        if (!a) {
            out << "ERRORE: preparazione fallita\n";
            return 1;
        }
        // Sizes are kept from the last round. They are character counts of ASCII text, so they
        // equal the byte counts.
        dimNostra = a->size();
        dimRif = b.size();
    }
    const double n = mediana(nostri), r = mediana(rif);
    out << "preparazione:  " << QString::number(n, 'f', 1) << " ms, picco +" << QString::number(mediana(memNostra), 'f', 0)
        << " MiB, base64 " << dimNostra / 1024 << " KiB\n";
    out << "riferimento:   " << QString::number(r, 'f', 1) << " ms, picco +" << QString::number(mediana(memRif), 'f', 0)
        << " MiB, base64 " << dimRif / 1024 << " KiB\n";
    // A ratio above 1 means the project's preparation was slower than the plain Qt path.
    out << "rapporto (preparazione / riferimento): " << QString::number(n / r, 'f', 2) << "\n";
    return 0;
}
