/*
 * Shows a plain-text preview cut to a fixed number of lines. The full text stays in m_testo, and
 * every shown text is recomputed from it by tronca at the current contents width and font. The
 * constructor, impostaTestoIntero and a font change go through aggiorna, which also asks for new
 * geometry; a resize only replaces the text when the cut differs. heightForWidth runs the same cut
 * at the asked width and counts its lines, so the layout reserves exactly the rows that will be
 * shown.
 */
#include "toolkit/etichetta_righe.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextLayout>

namespace tk {

EtichettaRighe::EtichettaRighe(QString testo, int righe, const OpzioniEtichetta &opzioni, QWidget *genitore)
    : QLabel(genitore)
    , m_testo(std::move(testo))
    , m_righe(std::max(1, righe))
{
    setTextFormat(Qt::PlainText);
    applicaStile(this, opzioni);
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The width is ignored as a size constraint so the long unwrapped text never widens the
    // parent; the layout decides the width and the text is cut to it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    aggiorna();
}

void EtichettaRighe::impostaTestoIntero(const QString &testo)
{
    m_testo = testo;
    aggiorna();
}

QString EtichettaRighe::tronca(const QString &testo, const QFont &font, int larghezza, int righe)
{
    // Before the first layout the width can be 0: the whole text is returned uncut, and the later
    // resize cuts it.
    if (larghezza <= 0)
        return testo;
    const QFontMetrics fm(font);
    QStringList fuori;
    const QStringList paragrafi = testo.split(u'\n');
    // Stops as soon as `righe` lines are collected; the remaining paragraphs are dropped.
    for (int p = 0; p < paragrafi.size() && fuori.size() < righe; ++p) {
        QTextLayout layout(paragrafi[p], font);
        layout.beginLayout();
        for (QTextLine riga = layout.createLine(); riga.isValid(); riga = layout.createLine()) {
            riga.setLineWidth(larghezza);
            const QString pezzo = paragrafi[p].mid(riga.textStart(), riga.textLength());
            // Example with righe 2 and a first paragraph needing 3 lines: line one is appended
            // trimmed, then line two takes the rest of the paragraph, elided at the width. If
            // another paragraph follows, " …" is added so the cut shows even when the rest fits.
            if (fuori.size() == righe - 1) {
                // The last line takes the rest of the text, cut to the width.
                QString resto = paragrafi[p].mid(riga.textStart());
                const bool altro = p + 1 < paragrafi.size();
                if (altro)
                    resto += QStringLiteral(" …");
                fuori.append(fm.elidedText(resto, Qt::ElideRight, larghezza));
                break;
            }
            fuori.append(pezzo.trimmed());
        }
        layout.endLayout();
    }
    return fuori.join(u'\n');
}

void EtichettaRighe::aggiorna()
{
    setText(tronca(m_testo, font(), contentsRect().width(), m_righe));
    updateGeometry();
}

int EtichettaRighe::heightForWidth(int larghezza) const
{
    const QString t = tronca(m_testo, font(), larghezza, m_righe);
    // The line count is the number of breaks plus one, so an empty text still counts as one line.
    const int n = int(t.count(u'\n')) + 1;
    return QFontMetrics(font()).lineSpacing() * n + contentsMargins().top() + contentsMargins().bottom();
}

QSize EtichettaRighe::sizeHint() const
{
    // The height depends on the width, so the current width (at least 1) is used to measure it.
    return {QLabel::sizeHint().width(), heightForWidth(std::max(1, width()))};
}

QSize EtichettaRighe::minimumSizeHint() const { return {0, QFontMetrics(font()).lineSpacing()}; }

void EtichettaRighe::resizeEvent(QResizeEvent *e)
{
    QLabel::resizeEvent(e);
    const QString t = tronca(m_testo, font(), contentsRect().width(), m_righe);
    // Setting the text only when the cut changed avoids a redundant update on every resize.
    if (t != text())
        setText(t);
}

void EtichettaRighe::changeEvent(QEvent *e)
{
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        aggiorna();
}

} // namespace tk
