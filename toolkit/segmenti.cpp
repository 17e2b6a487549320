/*
 * Lays out a row of checkable Segmento buttons inside one rounded frame, and paints the frame, the
 * dividers and the selected fill itself. On each resize, disponi asks stannoAffiancati whether
 * every text fits beside its icon in an equal share of the width. If not, all segments switch
 * together to icon above text, and the control takes the taller fixed height. The segments draw
 * only their content; the selection is held in m_selezionato and mirrored in each button's checked
 * state.
 */
#include "toolkit/segmenti.h"

#include "toolkit/icone.h"
#include "toolkit/tema.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace tk {

namespace {

constexpr int altezzaRiga = 40;
constexpr int altezzaImpilata = 56;
constexpr int latoIcona = 18;
constexpr int distanza = 6;      // icon to text
constexpr int imbottitura = 8;   // each side of a segment's content
constexpr int raggio = 10;

QFont fontSegmento()
{
    const Tema &t = tema();
    return t.font(t.testoCorpo, true);
}

class Segmento : public QAbstractButton
{
public:
    Segmento(const Segmenti::Voce &voce, bool impilato, QWidget *genitore)
        : QAbstractButton(genitore), m_voce(voce), m_impilato(impilato)
    {
        setText(voce.testo);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    void impostaImpilato(bool si) { m_impilato = si; update(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Tema &t = tema();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colore = isChecked() ? t.testoSuPrimario : t.testoPrimario;
        const QFont f = fontSegmento();
        p.setFont(f);
        p.setPen(colore);
        const QFontMetrics fm(f);
        const QPixmap pm = pixmapIcona(m_voce.icona, latoIcona, colore, devicePixelRatioF());
        const int spazio = width() - 2 * imbottitura;
        if (m_impilato) {
            // Icon, a 2 px gap and one text line are centred together: height 56 with a 16 px font
            // line gives a top of 10.
            const int alto = (height() - latoIcona - 2 - fm.height()) / 2;
            p.drawPixmap(QRect((width() - latoIcona) / 2, alto, latoIcona, latoIcona), pm);
            p.drawText(QRect(imbottitura, alto + latoIcona + 2, spazio, fm.height()), Qt::AlignCenter,
                       fm.elidedText(m_voce.testo, Qt::ElideRight, spazio));
        } else {
            // The text is elided to what padding, icon and gap leave, then icon and text are
            // centred as one block: a 100-wide segment gives the text at most 60 px.
            const QString testo = fm.elidedText(m_voce.testo, Qt::ElideRight, qMax(0, spazio - latoIcona - distanza));
            const int largo = latoIcona + distanza + fm.horizontalAdvance(testo);
            const int x = (width() - largo) / 2;
            p.drawPixmap(QRect(x, (height() - latoIcona) / 2, latoIcona, latoIcona), pm);
            p.drawText(QRect(x + latoIcona + distanza, 0, largo - latoIcona - distanza, height()), Qt::AlignVCenter | Qt::AlignLeft,
                       testo);
        }
        if (hasFocus()) {
            p.setPen(QPen(tema().anelloFocus, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 6, 6);
        }
    }

private:
    Segmenti::Voce m_voce;
    bool m_impilato;
};

} // namespace

Segmenti::Segmenti(std::vector<Voce> voci, QWidget *genitore)
    : QWidget(genitore), m_voci(std::move(voci))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(altezzaRiga);
    for (int i = 0; i < int(m_voci.size()); ++i) {
        auto *s = new Segmento(m_voci[i], false, this);
        // A click on the segment already checked unchecks it first, as a checkable button does.
        // impostaSelezionato checks it again, so one stays selected, and scelto is emitted even
        // then.
        connect(s, &QAbstractButton::clicked, this, [this, i] {
            impostaSelezionato(i);
            emit scelto(i);
        });
        m_segmenti.push_back(s);
    }
    connect(&GestoreTema::istanza(), &GestoreTema::temaCambiato, this, [this] {
        // A theme may change the font, and with it the widths that sizeHint and stannoAffiancati
        // measure.
        updateGeometry();
        update();
        for (QAbstractButton *s : m_segmenti)
            s->update();
    });
}

void Segmenti::impostaSelezionato(int indice)
{
    m_selezionato = indice;
    // An index out of range leaves every segment unchecked and no fill painted.
    for (int i = 0; i < int(m_segmenti.size()); ++i)
        m_segmenti[i]->setChecked(i == indice);
    update();
}

bool Segmenti::stannoAffiancati(int larghezza) const
{
    if (m_voci.empty())
        return true;
    const QFontMetrics fm(fontSegmento());
    // Each segment needs 40 px plus its text. At width 300 with two entries each has 150, so a
    // text of 111 px or more forces stacking.
    const int per = larghezza / int(m_voci.size());
    for (const Voce &v : m_voci)
        if (2 * imbottitura + latoIcona + distanza + fm.horizontalAdvance(v.testo) > per)
            return false;
    return true;
}

QSize Segmenti::sizeHint() const
{
    const QFontMetrics fm(fontSegmento());
    int largo = 0;
    for (const Voce &v : m_voci)
        largo = qMax(largo, 2 * imbottitura + latoIcona + distanza + fm.horizontalAdvance(v.testo));
    return {largo * int(m_voci.size()), m_impilati ? altezzaImpilata : altezzaRiga};
}

QSize Segmenti::minimumSizeHint() const
{
    // 34 px per segment, the icon and its padding only, so the control never asks for more width
    // than icons alone.
    return {int(m_voci.size()) * (latoIcona + 2 * imbottitura), m_impilati ? altezzaImpilata : altezzaRiga};
}

void Segmenti::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    disponi();
}

void Segmenti::disponi()
{
    const bool impilati = !stannoAffiancati(width());
    if (impilati != m_impilati) {
        m_impilati = impilati;
        setFixedHeight(impilati ? altezzaImpilata : altezzaRiga);
    }
    const int n = int(m_segmenti.size());
    for (int i = 0; i < n; ++i) {
        // Edges come from integer division, so the segments cover the width with no gap: 301 over
        // 3 gives widths 100, 100 and 101.
        const int x0 = width() * i / n;
        const int x1 = width() * (i + 1) / n;
        m_segmenti[i]->setGeometry(x0, 0, x1 - x0, height());
        static_cast<Segmento *>(m_segmenti[i])->impostaImpilato(m_impilati);
    }
}

void Segmenti::paintEvent(QPaintEvent *)
{
    const Tema &t = tema();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px border on whole pixels.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath bordo;
    bordo.addRoundedRect(r, raggio, raggio);
    const int n = int(m_segmenti.size());
    if (m_selezionato >= 0 && m_selezionato < n) {
        p.save();
        // Clipping to the rounded border keeps the selected fill out of the outer corners of the
        // first and last segments.
        p.setClipPath(bordo);
        p.fillRect(m_segmenti[m_selezionato]->geometry(), t.primario);
        p.restore();
    }
    p.setPen(QPen(t.primario, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(bordo);
    // A divider sits at the left edge of every segment but the first.
    for (int i = 1; i < n; ++i) {
        const qreal x = m_segmenti[i]->geometry().left() + 0.5;
        p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
    }
}

} // namespace tk
