/*
 * Draws Material icon glyphs from a font and tints pixmaps. The font family is looked up once, and
 * every icon path goes through fontIcone. icona returns a QIcon backed by MotoreGlifo, which
 * renders the glyph name as text at whatever size and scale Qt asks for. pixmapIcona and
 * etichettaIcona render a single fixed-size pixmap instead. Where the given colour is invalid, the
 * theme's text-on-surface colour is used, read at paint time.
 */
#include "toolkit/icone.h"
#include "toolkit/tema.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>

namespace tk {

namespace {
const char *kFileFont = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

QString caricaFamiglia()
{
    // Candidates are tried in order: the system file, the source assets folder when defined at
    // build time, then the data folder beside the executable. The first file that registers with a
    // family wins.
    QStringList candidati = {QString::fromUtf8(kFileFont)};
#ifdef SAETTIX_SOURCE_ASSETS
    candidati << QStringLiteral(SAETTIX_SOURCE_ASSETS "/fonts/MaterialIcons-Regular.ttf");
#endif
    candidati << QCoreApplication::applicationDirPath() + QStringLiteral("/data/MaterialIcons-Regular.ttf");
    for (const QString &f : candidati) {
        if (!QFile::exists(f)) continue;
        const int id = QFontDatabase::addApplicationFont(f);
        if (id < 0) continue;
        const QStringList fam = QFontDatabase::applicationFontFamilies(id);
        if (!fam.isEmpty()) return fam.first();
    }
    // Falls back to an already installed family of that name; otherwise the family is empty.
    if (QFontDatabase::families().contains(QStringLiteral("Material Icons")))
        return QStringLiteral("Material Icons");
    return {};
}

// Draws the glyph at paint time, so the icon stays sharp at any size.
class MotoreGlifo : public QIconEngine
{
public:
    MotoreGlifo(QString nome, QColor colore) : m_nome(std::move(nome)), m_colore(colore) {}
    void paint(QPainter *p, const QRect &r, QIcon::Mode mode, QIcon::State) override
    {
        // The disabled mode always uses the theme's disabled colour. The theme is read on every
        // paint, so a theme change shows on the next repaint.
        const QColor c = mode == QIcon::Disabled ? tema().testoDisabilitato
                         : m_colore.isValid()     ? m_colore
                                                  : tema().testoSuSuperficie;
        p->save();
        p->setRenderHint(QPainter::TextAntialiasing);
        // The glyph is sized to the shorter side of the target rect.
        p->setFont(fontIcone(qMin(r.width(), r.height())));
        p->setPen(c);
        p->drawText(r, Qt::AlignCenter, m_nome);
        p->restore();
    }
    QPixmap pixmap(const QSize &s, QIcon::Mode mode, QIcon::State state) override
    {
        if (s.isEmpty())
            return {};   // a button squeezed to nothing
        QPixmap pm(s);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), s), mode, state);
        return pm;
    }
    QPixmap scaledPixmap(const QSize &s, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // Example: a 24×24 request at scale 2 paints 48×48 physical pixels; the ratio set below
        // keeps the logical size at 24×24.
        QPixmap pm(s * scale);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            paint(&p, QRect(QPoint(0, 0), pm.size()), mode, state);
        }
        pm.setDevicePixelRatio(scale);
        return pm;
    }
    QIconEngine *clone() const override { return new MotoreGlifo(m_nome, m_colore); }

private:
    QString m_nome;
    QColor m_colore;
};
} // namespace

QString famigliaIcone()
{
    // caricaFamiglia runs only on the first call; its result, even an empty one, is reused
    // afterwards.
    static const QString fam = caricaFamiglia();
    return fam;
}

QFont fontIcone(int pixel)
{
    QFont f(famigliaIcone());
    f.setPixelSize(qMax(1, pixel));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QPixmap pixmapIcona(const QString &nome, int pixel, QColor colore, qreal dpr)
{
    // A ratio of 0 or less means the application's ratio, or 1 when no application exists.
    if (dpr <= 0) dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // Example: pixel 24 at ratio 1.5 gives a 36×36 pixmap drawn with a 36 px font.
    QPixmap pm(QSize(pixel, pixel) * dpr);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(fontIcone(int(pixel * dpr)));
        p.setPen(colore.isValid() ? colore : tema().testoSuSuperficie);
        p.drawText(QRect(QPoint(0, 0), pm.size()), Qt::AlignCenter, nome);
    }
    pm.setDevicePixelRatio(dpr);
    return pm;
}

QIcon icona(const QString &nome, QColor colore, int)
{
    // Called for its side effect: the font is registered before the icon's first paint. The size
    // argument is not used.
    famigliaIcone();
    return QIcon(new MotoreGlifo(nome, colore));
}

QLabel *etichettaIcona(const QString &nome, int pixel, QColor colore, QWidget *genitore)
{
    auto *l = new QLabel(genitore);
    l->setPixmap(pixmapIcona(nome, pixel, colore));
    l->setFixedSize(pixel, pixel);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QIcon iconaImmagine(const QString &percorso)
{
    return QIcon(percorso);
}

QPixmap tinta(const QPixmap &origine, const QColor &colore)
{
    QPixmap pm(origine.size());
    pm.setDevicePixelRatio(origine.devicePixelRatio());
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.drawPixmap(0, 0, origine);
    // SourceIn keeps the original alpha and replaces every colour, turning the image into a
    // single-colour silhouette.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRect(QPoint(0, 0), origine.size()), colore);
    return pm;
}

} // namespace tk
