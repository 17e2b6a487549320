/*
 * Provides layout helpers: a centred column with a width cap, a scroll area factory, background
 * fills that follow the theme, a logo decoded off the GUI thread, and drag scrolling. A fill is
 * recorded as a Riempimento child object on the widget. impostaRiempimento reuses an existing
 * Riempimento, and scorrimento looks for one to decide whether the content keeps its fill. Logo
 * starts decoding on a worker when it is built and decodes again when painting finds a different
 * device size.
 */
#include "toolkit/disposizione.h"
#include "toolkit/asset.h"

#include <QApplication>
#include <QEvent>
#include <QFuture>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScroller>
#include <QScrollerProperties>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace tk {

namespace {

// The inner widget of a ColonnaCentrata: it asks for its maximum width, so the
// centring alignment gives it min(available, maximum).
class Limitata : public QWidget
{
public:
    explicit Limitata(QWidget *g) : QWidget(g) {}
    QSize sizeHint() const override
    {
        QSize s = QWidget::sizeHint();
        // With no cap, maximumWidth is QWIDGETSIZE_MAX, so the column fills all the available
        // width.
        s.setWidth(std::max(s.width(), maximumWidth()));
        return s;
    }
};

class Riempimento : public QObject
{
public:
    // Parented to the widget, so it lives as long as the widget does. Only role-based fills are
    // reapplied on theme change, because fixed colours stay the same.
    Riempimento(QWidget *w, std::optional<Ruolo> ruolo, QColor colore)
        : QObject(w), ruolo(ruolo), colore(colore), m_w(w)
    {
        // Explicitly set palettes get no ApplicationPaletteChange: follow the manager.
        connect(&GestoreTema::istanza(), &GestoreTema::temaCambiato, this, [this] {
            if (this->ruolo) applica();
        });
        applica();
    }
    void applica()
    {
        // The colour goes in the palette's Window role with automatic fill turned on.
        m_w->setAutoFillBackground(true);
        QPalette p = m_w->palette();
        p.setColor(QPalette::Window, ruolo ? tema().colore(*ruolo) : colore);
        m_w->setPalette(p);
    }
    std::optional<Ruolo> ruolo;
    QColor colore;

private:
    QWidget *m_w;
};

void impostaRiempimento(QWidget *w, std::optional<Ruolo> ruolo, QColor colore)
{
    if (!w) return;
    // Updates the existing Riempimento rather than adding another, so each widget has one fill and
    // one theme connection.
    for (QObject *c : w->children())
        if (auto *r = dynamic_cast<Riempimento *>(c)) {
            r->ruolo = ruolo;
            r->colore = colore;
            r->applica();
            return;
        }
    new Riempimento(w, ruolo, colore);
}

// Keeps only the image it draws: the file is decoded at the drawn size in
// device pixels, and again when that size or the device pixel ratio changes.
// The first decoding, at the primary screen's ratio, starts on a worker as the
// logo is made: the first paint only takes it.
class Logo : public QWidget
{
public:
    Logo(const QString &percorso, int altezza, QWidget *g) : QWidget(g), m_percorso(percorso)
    {
        const QSize originale = QImageReader(m_percorso).size();   // from the header only
        m_leggibile = originale.isValid() && !originale.isEmpty();
        // Width keeps the file's aspect ratio: a 400×100 file at height 40 gives 160. An
        // unreadable file gets a square box and paints nothing.
        const int larghezza = m_leggibile ? qRound(double(altezza) * originale.width() / originale.height())
                                          : altezza;
        setFixedSize(larghezza, altezza);
        if (!m_leggibile) return;
        // Decoded ahead at the application's ratio; if the widget's own ratio differs, the first
        // paint discards this result.
        m_pixelAnticipati = size() * qApp->devicePixelRatio();
        m_anticipata = QtConcurrent::run(&Logo::decodifica, m_percorso, m_pixelAnticipati);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_leggibile) return;
        const qreal dpr = devicePixelRatioF();
        const QSize px = size() * dpr;
        // The file is decoded again only when the device-pixel size changes.
        if (m_pixel != px) leggi(px, dpr);
        if (m_scalata.isNull()) return;
        QPainter p(this);
        const QSizeF logico = QSizeF(m_scalata.size()) / dpr;
        // The fit keeps the aspect ratio, so the image may be slightly smaller than the box and is
        // centred in it.
        p.drawPixmap(QPointF((width() - logico.width()) / 2, (height() - logico.height()) / 2), m_scalata);
    }

private:
    static QImage decodifica(const QString &percorso, QSize px)
    {
        QImageReader lettore(percorso);
        const QSize originale = lettore.size();
        if (!originale.isValid() || originale.isEmpty()) return {};
        // The reader scales while decoding, to fit px with the aspect ratio kept.
        lettore.setScaledSize(originale.scaled(px, Qt::KeepAspectRatio));
        return lettore.read();
    }

    void leggi(QSize px, qreal dpr)
    {
        m_pixel = px;
        QImage immagine;
        if (m_anticipata.isValid()) {
            // result() blocks until the worker finishes if it is still running.
            const QImage anticipata = m_anticipata.result();
            // Cleared so later size changes decode on this thread.
            m_anticipata = {};
            if (px == m_pixelAnticipati) immagine = anticipata;
        }
        if (immagine.isNull()) immagine = decodifica(m_percorso, px);
        m_scalata = QPixmap::fromImage(std::move(immagine));
        m_scalata.setDevicePixelRatio(dpr);
    }

    QString m_percorso;
    bool m_leggibile = false;
    QSize m_pixel;        // the device size m_scalata was read for
    QSize m_pixelAnticipati;
    QFuture<QImage> m_anticipata;   // the first decoding, on a worker
    QPixmap m_scalata;
};

} // namespace

ColonnaCentrata::ColonnaCentrata(int larghezzaMassima, QWidget *genitore) : QWidget(genitore)
{
    auto *esterno = new QVBoxLayout(this);
    esterno->setContentsMargins(0, 0, 0, 0);
    esterno->setSpacing(0);
    m_interno = new Limitata(this);
    // Zero or a negative value means no cap.
    m_interno->setMaximumWidth(larghezzaMassima > 0 ? larghezzaMassima : QWIDGETSIZE_MAX);
    m_colonna = new QVBoxLayout(m_interno);
    m_colonna->setContentsMargins(0, 0, 0, 0);
    // The theme spacing is read once, at construction.
    m_colonna->setSpacing(tema().spaziatura);
    // Stretch 1 gives the column all the vertical space, and AlignHCenter centres it.
    esterno->addWidget(m_interno, 1, Qt::AlignHCenter);
}

void ColonnaCentrata::impostaLarghezzaMassima(int pixel)
{
    m_interno->setMaximumWidth(pixel > 0 ? pixel : QWIDGETSIZE_MAX);
    // Makes the layout ask Limitata for its size hint again.
    m_interno->updateGeometry();
}

int ColonnaCentrata::larghezzaMassima() const
{
    // Returns QWIDGETSIZE_MAX when there is no cap, not 0.
    return m_interno->maximumWidth();
}

QScrollArea *scorrimento(QWidget *contenuto, Qt::Orientations direzioni, QWidget *genitore)
{
    auto *s = new QScrollArea(genitore);
    s->setFrameShape(QFrame::NoFrame);
    s->setWidgetResizable(true);
    s->setHorizontalScrollBarPolicy(direzioni & Qt::Horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    s->setVerticalScrollBarPolicy(direzioni & Qt::Vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    s->setAutoFillBackground(false);
    s->viewport()->setAutoFillBackground(false);
    if (contenuto) {
        s->setWidget(contenuto);   // (which turns the content's fill on)
        const QObjectList figli = contenuto->children();
        const bool riempito = std::any_of(figli.begin(), figli.end(),
                                          [](QObject *c) { return dynamic_cast<Riempimento *>(c) != nullptr; });
        // Keeps the content transparent so the background behind the scroll area shows through,
        // unless a fill was set with riempi.
        if (!riempito) contenuto->setAutoFillBackground(false);
    }
    return s;
}

void riempi(QWidget *w, Ruolo ruolo)
{
    impostaRiempimento(w, ruolo, {});
}

void riempi(QWidget *w, const QColor &coloreDato)
{
    impostaRiempimento(w, std::nullopt, coloreDato);
}

QWidget *logo(const QString &chiaveAsset, int altezza, QWidget *genitore)
{
    return new Logo(percorsoAsset(chiaveAsset), altezza, genitore);
}

} // namespace tk

namespace tk {

void trascinabile(QAbstractScrollArea *s)
{
    // Dragging with the left mouse button on the viewport scrolls through QScroller.
    QScroller::grabGesture(s->viewport(), QScroller::LeftMouseButtonGesture);
    QScrollerProperties p = QScroller::scroller(s->viewport())->scrollerProperties();
    const QVariant sempre = QVariant::fromValue(QScrollerProperties::OvershootAlwaysOn);
    // Overshoot is on only for axes whose scroll bar is not always off, so the scroll bar policies
    // must be set before this call.
    p.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                      s->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                          ? QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff) : sempre);
    p.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                      s->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                          ? QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff) : sempre);
    QScroller::scroller(s->viewport())->setScrollerProperties(p);
}

} // namespace tk
