/*
 * Paints a score sheet as a fixed-size grid and maps presses back to arrow cells. The constructor
 * stores the data and sizes the widget once from `stileFoglio()` column widths and row height, so
 * the data must be complete when it is built. `rettangoloCella` is the one source of cell
 * geometry, used both by painting and by hit testing. Painting draws the header row, then each end
 * with its arrow cells, end total, running total and two counters, then a footer with the sums.
 * `CartaFoglio` only paints a rounded, shadowed sheet surface.
 */
#include "tabella_score.h"

#include "stile_foglio.h"
#include "toolkit/card.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// Titles of the two counter columns in the header, chosen by table kind.
struct Contatori
{
    QString titolo1, titolo2;
};
// `indoor` breaks out of the switch and shares the fallback with any unlisted value, giving "10"
// and "9".
Contatori contatoriPer(TipoTabella tipo)
{
    switch (tipo) {
    case TipoTabella::targa:
    case TipoTabella::pinocchio:
    case TipoTabella::coni:
        return {"X", "10+X"};
    case TipoTabella::hf:
        return {"6", "5"};
    case TipoTabella::treD:
        return {"11", "10"};
    case TipoTabella::indoor:
        break;
    }
    return {"10", "9"};
}

} // namespace

void CartaFoglio::paintEvent(QPaintEvent *)
{
    const StileFoglio &s = stileFoglio();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Insets the sheet from the widget edges, by 4 at the sides, 2 at the top and 6 at the bottom,
    // leaving room around it for the shadow.
    const QRectF superficie = QRectF(rect()).adjusted(4, 2, -4, -6);
    tk::dipingiOmbra(p, superficie, s.raggio, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(s.carta);
    p.drawRoundedRect(superficie, s.raggio, s.raggio);
}

TabellaScore::TabellaScore(DatiTabella dati, std::function<void(int)> suCella, std::function<void()> suAltro,
                           QWidget *genitore)
    : QWidget(genitore), m_d(std::move(dati)), m_suCella(std::move(suCella)), m_suAltro(std::move(suAltro))
{
    // The size is fixed here from `m_d`, which this file never changes afterwards.
    setFixedSize(larghezza(), altezza());
    setObjectName(QStringLiteral("tabellaScore"));
}

// `targa` always lays out 3 arrow columns and, through `lineePerVolee`, 2 lines, so one of its
// ends holds up to 6 cells; other kinds give one column per arrow.
int TabellaScore::colonneFreccia() const { return m_d.tipo == TipoTabella::targa ? 3 : m_d.freccePerVolee; }

int TabellaScore::lineePerVolee() const { return m_d.tipo == TipoTabella::targa ? 2 : 1; }

int TabellaScore::altezzaVolee() const { return stileFoglio().riga * lineePerVolee(); }

int TabellaScore::larghezza() const
{
    const StileFoglio &s = stileFoglio();
    // Sum of the end-number column, one column per arrow column, the partial and total columns,
    // and the two counter columns.
    return s.colonnaVolee + s.colonnaFreccia * colonneFreccia() + s.colonnaParziale + s.colonnaTotale
           + 2 * s.colonnaContatore;
}

// One `riga` for the header and one for the footer, plus the height of every end.
int TabellaScore::altezza() const { return stileFoglio().riga * 2 + altezzaVolee() * m_d.volee; }

QRect TabellaScore::rettangoloCella(int indice) const
{
    const StileFoglio &s = stileFoglio();
    // Requires `freccePerVolee` > 0. Example on `targa` with 6 arrows per end, index 10: e = 1, a
    // = 4, colonna = 1, linea = 1, so the cell sits one arrow column right of the end column and
    // one row into the second end.
    const int e = indice / m_d.freccePerVolee, a = indice % m_d.freccePerVolee;
    const int colonna = a % colonneFreccia(), linea = a / colonneFreccia();
    return QRect(s.colonnaVolee + colonna * s.colonnaFreccia, s.riga + e * altezzaVolee() + linea * s.riga,
                 s.colonnaFreccia, s.riga);
}

void TabellaScore::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const StileFoglio &s = stileFoglio();
    p.fillRect(rect(), s.carta);
    QFont normale = font();
    normale.setPixelSize(s.testoCella);
    QFont grassetto = normale;
    grassetto.setBold(true);

    // Column x positions are accumulated left to right, so each one starts where the previous
    // column ends.
    const int nc = colonneFreccia();
    const int xPr = s.colonnaVolee + nc * s.colonnaFreccia;
    const int xTot = xPr + s.colonnaParziale;
    const int xC1 = xTot + s.colonnaTotale;
    const int xC2 = xC1 + s.colonnaContatore;
    const Contatori titoli = contatoriPer(m_d.tipo);

    // Draws one grid cell. The background is `sfondo` when it is given, otherwise the header or
    // paper colour. Right and bottom borders are on by default and the left border only on
    // request, so neighbouring cells share a single line. Header text is bold.
    auto cella = [&](const QRect &r, const QString &testo, bool intestazione, bool bordoSinistro = false,
                     bool bordoInferiore = true, bool bordoDestro = true, QColor sfondo = {}) {
        p.fillRect(r, sfondo.isValid() ? sfondo : (intestazione ? s.intestazione : s.carta));
        p.setPen(s.linee);
        if (bordoDestro)
            p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        if (bordoInferiore)
            p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        if (bordoSinistro)
            p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        p.setPen(s.testo);
        p.setFont(intestazione ? grassetto : normale);
        p.drawText(r, Qt::AlignCenter, testo);
    };

    // Header
    cella(QRect(0, 0, s.colonnaVolee, s.riga), QStringLiteral(" "), true, true);
    // Arrow column headings are numbered from 1.
    for (int c = 0; c < nc; ++c)
        cella(QRect(s.colonnaVolee + c * s.colonnaFreccia, 0, s.colonnaFreccia, s.riga), QString::number(c + 1),
              true);
    cella(QRect(xPr, 0, s.colonnaParziale, s.riga), QStringLiteral("Pr."), true);
    cella(QRect(xTot, 0, s.colonnaTotale, s.riga), QStringLiteral("Tot."), true);
    cella(QRect(xC1, 0, s.colonnaContatore, s.riga), titoli.titolo1, true);
    cella(QRect(xC2, 0, s.colonnaContatore, s.riga), titoli.titolo2, true);

    // Ends
    int progressivo = 0, somma1 = 0, somma2 = 0;
    // Running sums are updated before the row is drawn, so the "Tot." cell of end e shows the
    // total through end e.
    for (int e = 0; e < m_d.volee; ++e) {
        const int y = s.riga + e * altezzaVolee();
        const int h = altezzaVolee();
        // `totali` must hold at least `volee` entries; `operator[]` does not check the index.
        const TotaliVolee &t = m_d.totali[size_t(e)];
        progressivo += t.tot;
        somma1 += t.s1;
        somma2 += t.s2;
        cella(QRect(0, y, s.colonnaVolee, h), QString::number(e + 1), true, true);
        // Arrow cells are drawn inline rather than through `cella`, so that only the cursor cell
        // gets the cursor colour and bold text.
        for (int a = 0; a < m_d.freccePerVolee; ++a) {
            const int i = e * m_d.freccePerVolee + a;
            const bool evidenziata = i == m_d.cursore;
            const QRect r = rettangoloCella(i);
            p.fillRect(r, evidenziata ? s.cursore : s.carta);
            p.setPen(s.linee);
            p.drawLine(r.right(), r.top(), r.right(), r.bottom());
            p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
            QFont f = evidenziata ? grassetto : normale;
            p.setFont(f);
            p.setPen(s.testo);
            // `QStringList::value` returns an empty string past the end of `celle`, so arrows not
            // yet entered draw blank.
            p.drawText(r, Qt::AlignCenter, m_d.celle.value(i));
        }
        cella(QRect(xPr, y, s.colonnaParziale, h), QString::number(t.tot), false);
        cella(QRect(xTot, y, s.colonnaTotale, h), QString::number(progressivo), false);
        cella(QRect(xC1, y, s.colonnaContatore, h), QString::number(t.s1), false);
        cella(QRect(xC2, y, s.colonnaContatore, h), QString::number(t.s2), false);
    }

    // Footer
    const int y = s.riga + m_d.volee * altezzaVolee();
    // An empty cell with only its right border, which closes the partial column under the last
    // end.
    cella(QRect(xPr, y, s.colonnaParziale, s.riga), QString(), false, false, false);
    // Footer sums use bold header text on a paper background, with left, right and bottom borders.
    cella(QRect(xTot, y, s.colonnaTotale, s.riga), QString::number(progressivo), true, false, true, true,
          s.carta);
    cella(QRect(xC1, y, s.colonnaContatore, s.riga), QString::number(somma1), true, false, true, true, s.carta);
    cella(QRect(xC2, y, s.colonnaContatore, s.riga), QString::number(somma2), true, false, true, true, s.carta);
    // "Totale" may spill into the empty space on its left.
    p.setFont(grassetto);
    p.setPen(s.testo);
    // The label box starts one arrow column left of the partial column and stops 4 px before the
    // total column. With right alignment, the text runs leftwards into the free space.
    p.drawText(QRect(xPr - s.colonnaFreccia, y, s.colonnaFreccia + s.colonnaParziale - 4, s.riga),
               Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Totale"));
}

void TabellaScore::mousePressEvent(QMouseEvent *e)
{
    // The press is always accepted, even on a read-only table, so it never reaches the parent.
    e->accept();
    if (!m_d.interattiva)
        return;
    // Only indices inside `celle` are tested, and the first cell that contains the point wins. A
    // press on the header, on totals or outside every cell calls `m_suAltro`.
    for (int i = 0; i < int(m_d.celle.size()); ++i) {
        if (rettangoloCella(i).contains(e->position().toPoint())) {
            m_suCella(i);
            return;
        }
    }
    m_suAltro();
}
