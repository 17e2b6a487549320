/*
 * Builds the attachment tile and the grid that places tiles. A tile whose name has a picture
 * extension paints its image scaled to cover the square and clipped to the theme's rounded card.
 * Any other tile lays out a file icon over the name, cut to two lines. The veil, the focus ring
 * and the badge are painted on top, in that order. A release or Return/Space runs the badge
 * callback when there is one, else the tap callback. The grid is the Qt parent of its tiles,
 * places them row by row in as many columns as fit, and sets its own fixed height each time it
 * lays them out, which is on every add and every resize.
 */
#include "tessera_allegato.h"

#include "nomi_file.h"
#include "toolkit/icone.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

TesseraAllegato::TesseraAllegato(const QString &nome, QImage immagine, int lato, std::function<void()> tocco,
                                 std::function<void()> badge, const QString &iconaBadge, QWidget *genitore)
    : QWidget(genitore), m_immagine(std::move(immagine)), m_tocco(std::move(tocco)), m_badge(std::move(badge)),
      m_iconaBadge(iconaBadge)
{
    setObjectName(QStringLiteral("tesseraAllegato"));
    setFixedSize(lato, lato);
    // The pointing hand shows only when a press anywhere on the tile does something; with a badge
    // set, taps on the body are ignored, so the tile keeps the arrow.
    setCursor(m_badge || !m_tocco ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // The tile takes Tab focus only when Return/Space would run a callback; a tile with neither
    // callback never takes focus.
    setFocusPolicy(m_badge || m_tocco ? Qt::TabFocus : Qt::NoFocus);
    const QString e = NomiFile::estensione(nome);
    // A picture gets no layout: paintEvent draws m_immagine, and while that image is null only the
    // card surface shows.
    if (NomiFile::isImmagine(e))
        return;
    auto *col = new QVBoxLayout(this);
    // The 8 px margins take 16 px of the width, which is why the name is measured against lato -
    // 16 below.
    col->setContentsMargins(8, 8, 8, 8);
    col->addStretch();
    const bool pdf = e == QLatin1String("pdf");
    // The icon is 40 px on tiles of at least 160, else 30.
    col->addWidget(tk::etichettaIcona(pdf ? QStringLiteral("picture_as_pdf") : QStringLiteral("insert_drive_file"),
                                      lato >= 160 ? 40 : 30, pdf ? tk::tema().statoNegativo : tk::tema().iconaSelezione),
                   0, Qt::AlignHCenter);
    auto *n = tk::etichetta(nome, {.stile = tk::StileTesto::Piccolo, .grassetto = true, .colore = tk::Ruolo::Testo,
                                   .allineamento = Qt::AlignCenter, .aCapo = true});
    n->setObjectName(QStringLiteral("nomeAllegato"));
    n->setToolTip(nome);
    const QFontMetrics fm(n->font());
    // The cap at two line spacings plus 2 px keeps a third wrapped line from ever showing.
    n->setMaximumHeight(fm.lineSpacing() * 2 + 2);
    // The 2 px beyond the margins is slack for the label's own wrap. For example, lato 120 gives
    // 102 px.
    n->setText(nomeSuDueRighe(nome, fm, lato - 16 - 2));
    col->addWidget(n);
    col->addStretch();
}

QString TesseraAllegato::nomeSuDueRighe(const QString &nome, const QFontMetrics &fm, int larghezza)
{
    // What the label's own word wrap shows whole stays as it is.
    const QRect intero = fm.boundingRect(QRect(0, 0, larghezza, 10000), Qt::TextWordWrap | Qt::AlignHCenter, nome);
    // Returns early only when the word wrap needs no line wider than the width and at most two
    // lines. A single word wider than the width fails the first test even on one line.
    if (intero.width() <= larghezza && intero.height() <= 2 * fm.lineSpacing())
        return nome;
    // The longest start that fits the first line.
    qsizetype n = 0;
    // n becomes the count of leading characters whose advance fits one line. Each step measures
    // the whole prefix again.
    while (n < nome.size() && fm.horizontalAdvance(nome.left(n + 1)) <= larghezza)
        ++n;
    // At least one character always goes on the first line, even when that character alone is
    // wider, so the search below has a range to check.
    n = std::max<qsizetype>(n, 1);
    // Looks back from the cut to just past its half for a blank, "_" or "-", and keeps that
    // character at the end of the first line. For example, with n = 20 it checks characters 19
    // down to 10. If none is found, the cut stays mid-word at n.
    for (qsizetype i = n; i > n / 2; --i)
        if (const QChar c = nome.at(i - 1); c == QLatin1Char(' ') || c == QLatin1Char('_') || c == QLatin1Char('-')) {
            n = i;
            break;
        }
    const QString prima = nome.left(n);
    const QString resto = nome.mid(n);
    if (fm.horizontalAdvance(resto) <= larghezza)
        return prima + QLatin1Char('\n') + resto;
    const qsizetype punto = resto.lastIndexOf(QLatin1Char('.'));
    // An extension is kept only when the last dot lies within the last 8 characters of the rest,
    // dot included (".pdf" is 4). A longer tail counts as no extension, and the whole rest is
    // elided.
    const QString estensione = punto >= 0 && resto.size() - punto <= 8 ? resto.mid(punto) : QString();
    const QString radice = resto.left(resto.size() - estensione.size());
    // The root is elided to the width less the extension's advance, so the elided root plus the
    // extension fit one line.
    const QString accorciato = fm.elidedText(radice, Qt::ElideRight, larghezza - fm.horizontalAdvance(estensione));
    return prima + QLatin1Char('\n') + accorciato + estensione;
}

QRect TesseraAllegato::rettangoloBadge() const
{
    // A 26 px square 4 px in from the top and right edges (width - 30 + 26 = width - 4).
    return QRect(width() - 30, 4, 26, 26);
}

void TesseraAllegato::impostaInAttesa(bool si)
{
    m_inAttesa = si;
    // The tooltip exists only while waiting; clearing the wait removes it.
    setToolTip(si ? QStringLiteral("In attesa di invio") : QString());
    update();
}

void TesseraAllegato::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath forma;
    forma.addRoundedRect(QRectF(rect()), tk::tema().raggioCard, tk::tema().raggioCard);
    p.fillPath(forma, tk::tema().superficieCard);
    if (!m_immagine.isNull()) {
        p.save();
        p.setClipPath(forma);
        // The device-independent size honours the image's pixel ratio, so a 240 px preview at
        // ratio 2 counts as 120.
        const QSizeF s = m_immagine.deviceIndependentSize();
        // The larger of the two ratios makes the picture cover the tile; the overflow is centred
        // and cut by the clip. For example, 200x100 on a 120 tile gives ratios 0.6 and 1.2, so the
        // image is drawn 240x120 at x = -60.
        const double f = qMax(width() / s.width(), height() / s.height());
        const QSizeF d = s * f;
        p.drawImage(QRectF((width() - d.width()) / 2, (height() - d.height()) / 2, d.width(), d.height()), m_immagine);
        p.restore();
    }
    if (m_inAttesa) {
        // A veil over the tile and the word at its foot.
        QColor velo = tk::tema().superficieCard;
        velo.setAlphaF(0.6);
        // The veil fills the same rounded path with the card colour at 60%, fading whatever was
        // drawn beneath.
        p.fillPath(forma, velo);
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(12);
        p.setFont(f);
        // A 22 px strip ending 4 px above the bottom edge.
        const QRect piede(0, height() - 26, width(), 22);
        QColor fondo = tk::tema().testoSuSuperficie;
        fondo.setAlphaF(0.75);
        // The pill is the text width plus 8 px each side; a radius of 11, half its height, rounds
        // its ends fully.
        const int w = QFontMetrics(f).horizontalAdvance(QStringLiteral("In attesa")) + 16;
        const QRectF pillola(QRectF((width() - w) / 2.0, piede.top(), w, piede.height()));
        p.setPen(Qt::NoPen);
        p.setBrush(fondo);
        p.drawRoundedRect(pillola, 11, 11);
        p.setPen(tk::tema().superficieCard);
        p.drawText(pillola, Qt::AlignCenter, QStringLiteral("In attesa"));
    }
    if (hasFocus()) {
        p.setPen(QPen(tk::tema().anelloFocus, 2));
        p.setBrush(Qt::NoBrush);
        // The 2 px pen is inset 1 px so the whole stroke stays inside the widget, and the radius
        // shrinks by 1 to follow the card's corner.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), tk::tema().raggioCard - 1, tk::tema().raggioCard - 1);
    }
    if (m_badge) {
        const QRect b = rettangoloBadge();
        p.setPen(Qt::NoPen);
        p.setBrush(tk::tema().errore);
        p.drawEllipse(b);
        // The icon is painted in the badge inset by 4, which is 18x18 inside the 26 px circle.
        tk::icona(m_iconaBadge, Qt::white, 18).paint(&p, b.adjusted(4, 4, -4, -4));
    }
}

void TesseraAllegato::mouseReleaseEvent(QMouseEvent *e)
{
    // Only a left-button release still inside the tile counts, so dragging off the tile before
    // releasing cancels the press.
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()))
        return;
    if (m_badge) {
        // With a badge, only a release within the badge grown by 4 px each side does anything; the
        // tap callback is never run.
        if (rettangoloBadge().adjusted(-4, -4, 4, 4).contains(e->position().toPoint()))
            m_badge();
    } else if (m_tocco) {
        m_tocco();
    }
}

void TesseraAllegato::keyPressEvent(QKeyEvent *e)
{
    const bool premi = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Keypad Enter carries the keypad modifier, so only that modifier is allowed. Other keys,
    // other modifiers, or a tile with no callback go to QWidget so they can propagate.
    if (!premi || (e->modifiers() & ~Qt::KeypadModifier) || (!m_badge && !m_tocco))
        return QWidget::keyPressEvent(e);
    e->accept();
    // The badge takes precedence as it does for the mouse, so Return on a badged tile deletes or
    // removes rather than opens.
    if (m_badge)
        m_badge();
    else
        m_tocco();
}

void TesseraAllegato::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    // Repaints because paintEvent draws the focus ring from hasFocus().
    update();
}

void TesseraAllegato::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    update();
}

GrigliaTessere::GrigliaTessere(int lato, int spazio, QWidget *genitore)
    : QWidget(genitore), m_lato(lato), m_spazio(spazio)
{
    setObjectName(QStringLiteral("grigliaAllegati"));
    // Its height follows its width (set on every resize), so the page never rebuilds for it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void GrigliaTessere::aggiungi(QWidget *tessera)
{
    // The grid becomes the tiles' Qt parent and so deletes them; m_tessere keeps only their order
    // for layout.
    tessera->setParent(this);
    m_tessere.append(tessera);
    tessera->show();
    // Lays out at once, so the new tile is placed and the height grows without waiting for a
    // resize.
    disponi();
}

int GrigliaTessere::colonnePer(int larghezza) const
{
    // Fits n tiles with n - 1 gaps, never fewer than one column. For example, width 400, lato 120
    // and gap 8 give 408 / 128 = 3 columns.
    return qMax(1, (larghezza + m_spazio) / (m_lato + m_spazio));
}

int GrigliaTessere::altezzaPer(int larghezza) const
{
    if (m_tessere.isEmpty())
        return 0;
    // Rows are rounded up. For example, 7 tiles in 3 columns give 3 rows, so 3*120 + 2*8 = 376 px.
    const int righe = (int(m_tessere.size()) + colonnePer(larghezza) - 1) / colonnePer(larghezza);
    return righe * m_lato + (righe - 1) * m_spazio;
}

QSize GrigliaTessere::sizeHint() const
{
    // The preferred width is up to four columns, fewer when there are fewer tiles, and one when
    // there are none.
    const int c = qMin(int(qMax<qsizetype>(1, m_tessere.size())), 4);
    const int w = c * m_lato + (c - 1) * m_spazio;
    return {w, altezzaPer(w)};
}

QSize GrigliaTessere::minimumSizeHint() const
{
    // The minimum is one tile wide, with every tile stacked in a single column.
    return {m_lato, altezzaPer(m_lato)};
}

void GrigliaTessere::resizeEvent(QResizeEvent *)
{
    disponi();
}

void GrigliaTessere::disponi()
{
    const int c = colonnePer(width());
    for (int i = 0; i < m_tessere.size(); ++i)
        m_tessere[i]->move((i % c) * (m_lato + m_spazio), (i / c) * (m_lato + m_spazio));
    // A width below one tile is measured as one tile, so the height matches the single column that
    // colonnePer gives.
    setFixedHeight(altezzaPer(qMax(width(), m_lato)));
}
