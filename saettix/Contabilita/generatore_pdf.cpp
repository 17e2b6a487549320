/*
 * Builds the accounting report as an A4 PDF in memory and hands it to a platform channel for print
 * preview. The body is a list of blocks, each with a fixed height and a function that paints it at
 * a given top. componi first lays the blocks onto pages so the page count is known, then paints
 * each page's header, its blocks and a footer with the page number. The income and expense
 * sections become titled tables, followed by a summary box with the totals and, when requested,
 * the cash, bank and net worth figures.
 */
#include "Contabilita/generatore_pdf.h"

#include "dati_globali.h"
#include "toolkit/asset.h"
#include "toolkit/canali.h"
#include "toolkit/console.h"
#include "toolkit/tema.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <functional>

namespace {

// Points: the writer runs at 72 dpi, so one unit is one point.
constexpr qreal larghezzaPagina = 595.28, altezzaPagina = 841.89, margine = 40;
// Example: 595.28 − 2 × 40 = 515.28 points of usable width.
constexpr qreal larghezzaUtile = larghezzaPagina - 2 * margine;
// This reserves 96 points. The painted header ends 78 below the margin (title 30, year 22, period
// 20 plus 4, orange bar 2), so the body starts 18 points under the bar.
constexpr qreal altezzaTesta = 24 + 6 + 16 + 6 + 14 + 8 + 2 + 20;
// This reserves 55 points. The footer painted from the body's end uses 9 + 28 + 4 + 14 and ends
// exactly at the bottom margin.
constexpr qreal altezzaPiede = 1 + 8 + 28 + 4 + 14;

const QColor grigioTitolo(0x37, 0x47, 0x4F), grigio616(0x61, 0x61, 0x61), grigio757(0x75, 0x75, 0x75);
const QColor verde(0x2E, 0x7D, 0x32), rosso(0xC6, 0x28, 0x28), blu(0x15, 0x65, 0xC0);
const QColor bordo(0xE0, 0xE0, 0xE0);

// Every text in the report uses this one family; when the system lacks it, Qt substitutes another
// font and the measured widths follow that substitute.
QFont carattere(qreal punti, bool grassetto = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(punti);
    f.setBold(grassetto);
    return f;
}

void testo(QPainter &p, const QRectF &r, const QString &t, qreal punti, bool grassetto, const QColor &colore,
           int allineamento = Qt::AlignLeft | Qt::AlignVCenter)
{
    p.setFont(carattere(punti, grassetto));
    p.setPen(colore);
    p.drawText(r, allineamento, t);
}

// `testo` in one line within `r`'s width: at `punti`, or smaller when it would pass an edge
// (the largest totals a year can reach).
void testoNelRiquadro(QPainter &p, const QRectF &r, const QString &t, qreal punti, bool grassetto,
                      const QColor &colore, int allineamento)
{
    // Width is measured on the painter's device so that it matches the writer's 72 dpi. Example: a
    // 10 pt amount 150 wide in a box 101 wide is scaled by 100 / 150 to about 6.7 pt.
    const qreal largo = QFontMetricsF(carattere(punti, grassetto), p.device()).horizontalAdvance(t);
    // A little room for the rounding of glyph positions.
    const qreal scala = largo > r.width() - 1 ? (r.width() - 1) / largo : 1;
    testo(p, r, t, punti * scala, grassetto, colore, allineamento);
}

// A piece of the body: its height and how to paint it at a given top.
struct Blocco {
    qreal altezza;
    std::function<void(QPainter &, qreal)> dipingi;
};

// An empty block only pushes the next one down. At the end of a page it paints nothing.
void spazio(std::vector<Blocco> &b, qreal h) { b.push_back({h, [](QPainter &, qreal) {}}); }

void buildTabella(std::vector<Blocco> &b, const VociImporto &voci, const QColor &coloreSfondo,
                       const QColor &coloreTesto, const QString &etichettaTotale, Importo totale)
{
    constexpr qreal h = 12 + 12;   // 6 pt inner margin around a 12 pt line
    // c1 is where the line between name and amount falls: three quarters of 515.28 is about 386.5
    // points, which leaves about 129 for the amount.
    const qreal c1 = larghezzaUtile * 3 / 4;
    // Each row captures its texts and colours by value because it is painted after this function
    // returns. An invalid QColor means no fill.
    const auto riga = [=](QString a, QString v, QColor sfondo, QColor colore, bool grassetto) {
        return Blocco{h, [=](QPainter &p, qreal y) {
                          const QRectF r(margine, y, larghezzaUtile, h);
                          if (sfondo.isValid())
                              p.fillRect(r, sfondo);
                          p.setPen(QPen(bordo, 0.5));
                          p.setBrush(Qt::NoBrush);
                          p.drawRect(r);
                          p.drawLine(QPointF(margine + c1, y), QPointF(margine + c1, y + h));
                          // Only the amount column shrinks to fit; the category name always stays
                          // at 10 pt.
                          testo(p, QRectF(margine + 6, y, c1 - 12, h), a, 10, grassetto, colore);
                          testoNelRiquadro(p, QRectF(margine + c1 + 6, y, larghezzaUtile - c1 - 12, h), v, 10,
                                           grassetto, colore, Qt::AlignRight | Qt::AlignVCenter);
                      }};
    };
    // A header row comes first, then one row per item in the order voci() gives, then the total in
    // the section's colours. Each row is its own block, so a table can break across pages between
    // rows.
    b.push_back(riga(QStringLiteral("Categoria"), QStringLiteral("Importo"), QColor(0xEE, 0xEE, 0xEE), Qt::black, true));
    for (const auto &[nome, v] : voci.voci())
        b.push_back(riga(nome, v.pdf(), QColor(), Qt::black, false));
    b.push_back(riga(etichettaTotale, totale.pdf(), coloreSfondo, coloreTesto, true));
}

// A centred column of label and amount inside `r`.
void buildBoxSommario(QPainter &p, const QRectF &r, const QString &etichetta, const QColor &colore, Importo valore,
                        bool isGrande = false)
{
    // The label is 16 high in the large style and 13 otherwise. The amount sits 4 below it in a
    // box 24 or 19 high.
    const qreal hl = isGrande ? 16 : 13;
    // A gap between neighbouring columns.
    const QRectF dentro = r.adjusted(3, 0, -3, 0);
    testoNelRiquadro(p, QRectF(dentro.left(), r.top(), dentro.width(), hl), etichetta, isGrande ? 12 : 10, isGrande,
                     grigio616, Qt::AlignCenter);
    testoNelRiquadro(p, QRectF(dentro.left(), r.top() + hl + 4, dentro.width(), isGrande ? 24 : 19), valore.pdf(),
                     isGrande ? 18 : 14, true, colore, Qt::AlignCenter);
}

Blocco boxSommario(const DatiStampa &d)
{
    // The second band appears when the cash and bank balances or the net total are requested.
    const bool patrimonio = d.mostraCassaBanca || d.mostraPatrimonio;
    const qreal hRiga = 16 + 4 + 24;
    // Example without the second band: 12 + 14 + 8 + 44 + 12 = 90 points. With it, 12 + 1 + 12 +
    // 14 + 8 + 44 = 91 more, 181 in all. The painting below advances by the same steps, so both
    // must change together.
    const qreal h = 12 + 14 + 8 + hRiga + (patrimonio ? 12 + 1 + 12 + 14 + 8 + hRiga : 0) + 12;
    // The lambda copies d, h and hRiga because painting happens later, in componi, after the
    // layout pass.
    return {h, [=](QPainter &p, qreal y) {
                const QRectF box(margine, y, larghezzaUtile, h);
                QPainterPath forma;
                forma.addRoundedRect(box, 8, 8);
                p.fillPath(forma, QColor(0xF5, 0xF5, 0xF5));
                p.setPen(QPen(bordo, 1));
                p.drawPath(forma);
                const QRectF dentro = box.adjusted(12, 12, -12, -12);
                qreal yy = dentro.top();
                testo(p, QRectF(dentro.left(), yy, dentro.width(), 14),
                      QStringLiteral("BILANCIO DELL'ESERCIZIO (Solo movimenti di questo periodo)"), 10, true, grigio616,
                      Qt::AlignCenter);
                yy += 14 + 8;
                const qreal terzo = dentro.width() / 3;
                buildBoxSommario(p, QRectF(dentro.left(), yy, terzo, hRiga), QStringLiteral("TOT. ENTRATE"), verde,
                                   d.totaleEntrate, true);
                buildBoxSommario(p, QRectF(dentro.left() + terzo, yy, terzo, hRiga), QStringLiteral("TOT. USCITE"),
                                   rosso, d.totaleUscite, true);
                // The result is red only when negative, so zero stays green.
                buildBoxSommario(p, QRectF(dentro.left() + 2 * terzo, yy, terzo, hRiga),
                                   QStringLiteral("UTILE / PERDITA"), d.risultato.negativo() ? rosso : verde,
                                   d.risultato, true);
                yy += hRiga;
                if (!patrimonio)
                    return;
                yy += 12;
                p.setPen(QPen(bordo, 1));
                p.drawLine(QPointF(dentro.left(), yy), QPointF(dentro.right(), yy));
                yy += 13;
                testo(p, QRectF(dentro.left(), yy, dentro.width(), 14), QStringLiteral("PATRIMONIO REALE DISPONIBILE"),
                      10, true, blu, Qt::AlignCenter);
                yy += 14 + 8;
                struct Colonna {
                    QString etichetta;
                    QColor colore;
                    Importo valore;
                    bool grande;
                };
                std::vector<Colonna> colonne;
                const QColor piu(0x43, 0xA0, 0x47), meno(0xE5, 0x39, 0x35);
                if (d.mostraCassaBanca) {
                    colonne.push_back({QStringLiteral("Cassa Fisica"), d.saldoCassa.negativo() ? meno : piu, d.saldoCassa, false});
                    colonne.push_back({QStringLiteral("Conto Banca"), d.saldoBanca.negativo() ? meno : piu, d.saldoBanca, false});
                }
                if (d.mostraPatrimonio)
                    colonne.push_back({QStringLiteral("TOTALE"), d.patrimonioTotale.negativo() ? rosso : blu,
                                       d.patrimonioTotale, true});
                // patrimonio guarantees at least one column, so the width is never divided by
                // zero. Both balances plus the total give three columns, and the total alone gives
                // one.
                const qreal w = dentro.width() / qreal(colonne.size());
                for (size_t i = 0; i < colonne.size(); ++i)
                    buildBoxSommario(p, QRectF(dentro.left() + w * qreal(i), yy, w, hRiga), colonne[i].etichetta,
                                       colonne[i].colore, colonne[i].valore, colonne[i].grande);
            }};
}

} // namespace

QString GeneratorePdf::nomeDocumento(const QString &nomeEsercizio)
{
    QString n = nomeEsercizio;
    // Characters that file names cannot hold become underscores. Example: 2023/24 gives
    // Resoconto_Contabile_2023_24.pdf.
    for (QChar c : {u'/', u'\\', u':', u'*', u'?', u'"', u'<', u'>', u'|'})
        n.replace(c, QLatin1Char('_'));
    return QStringLiteral("Resoconto_Contabile_") + n + QStringLiteral(".pdf");
}

QString GeneratorePdf::indirizzoSito() { return QStringLiteral("https://www.saettix.it"); }

QByteArray GeneratorePdf::componi(const DatiStampa &d, const QImage &logo)
{
    std::vector<Blocco> corpo;
    const auto sezione = [&](const VociImporto &voci, const QString &titolo, const QColor &colore,
                             const QColor &sfondoTotale, const QColor &testoTotale, const QString &etichetta,
                             Importo totale, qreal dopo) {
        // A section with no items adds nothing, not even its title. After a section comes a gap of
        // 24 points for income and 30 for expense.
        if (voci.isEmpty())
            return;
        corpo.push_back({18, [=](QPainter &p, qreal y) {
                             testo(p, QRectF(margine, y, larghezzaUtile, 18), titolo, 14, true, colore);
                         }});
        spazio(corpo, 8);
        buildTabella(corpo, voci, sfondoTotale, testoTotale, etichetta, totale);
        spazio(corpo, dopo);
    };
    sezione(d.entrate, QStringLiteral("DETTAGLIO ENTRATE"), verde, QColor(0xE8, 0xF5, 0xE9), QColor(0x1B, 0x5E, 0x20),
            QStringLiteral("TOTALE ENTRATE"), d.totaleEntrate, 24);
    sezione(d.uscite, QStringLiteral("DETTAGLIO USCITE"), rosso, QColor(0xFF, 0xEB, 0xEE), QColor(0xB7, 0x1C, 0x1C),
            QStringLiteral("TOTALE USCITE"), d.totaleUscite, 30);
    corpo.push_back(boxSommario(d));

    // Lay out: blocks onto pages, so the number of pages is known before painting.
    const qreal inizioCorpo = margine + altezzaTesta, fineCorpo = altezzaPagina - margine - altezzaPiede;
    // Layout starts with one empty page so the first block always has a page.
    std::vector<std::vector<std::pair<qreal, const Blocco *>>> pagine(1);
    qreal y = inizioCorpo;
    for (const Blocco &b : corpo) {
        // A block moves to a new page only if the current page already holds something. A block
        // taller than the body is therefore still placed, alone on its page.
        if (y + b.altezza > fineCorpo && !pagine.back().empty()) {
            pagine.emplace_back();
            y = inizioCorpo;
        }
        // These pointers into corpo stay valid because corpo is not changed after this loop.
        pagine.back().push_back({y, &b});
        y += b.altezza;
    }

    QByteArray byte;
    QBuffer buffer(&byte);
    // The writer renders into this buffer, so the finished PDF ends up in byte without touching
    // disk.
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter w(&buffer);
    // Resolution 72 with zero margins makes painter units equal points from the page's top left,
    // which matches the constants above.
    w.setResolution(72);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setPageOrientation(QPageLayout::Portrait);
    w.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    w.setTitle(nomeDocumento(d.nomeEsercizio));
    w.setCreator(QStringLiteral("Saettix"));
    QPainter p(&w);
    const int totale = int(pagine.size());
    for (int n = 0; n < totale; ++n) {
        if (n > 0)
            w.newPage();
        // Header.
        qreal yy = margine;
        testo(p, QRectF(margine, yy, larghezzaUtile, 30), QStringLiteral("RESOCONTO CONTABILE"), 24, true, grigioTitolo);
        yy += 30;
        testo(p, QRectF(margine, yy, larghezzaUtile, 22), QStringLiteral("Esercizio: ") + d.nomeEsercizio, 16, false,
              grigio616);
        yy += 22;
        testo(p, QRectF(margine, yy, larghezzaUtile, 20), d.periodo, 14, false, grigio757);
        yy += 20 + 4;
        p.fillRect(QRectF(margine, yy, larghezzaUtile, 2), QColor(0xFF, 0x98, 0x00));
        // Blocks paint at the top stored during layout, while the header and footer are repainted
        // on every page.
        for (const auto &[top, b] : pagine[size_t(n)])
            b->dipingi(p, top);
        // Footer.
        yy = altezzaPagina - margine - altezzaPiede;
        p.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), 1));
        p.drawLine(QPointF(margine, yy), QPointF(margine + larghezzaUtile, yy));
        yy += 9;
        testo(p, QRectF(margine, yy, larghezzaUtile - 50, 14), QStringLiteral("Contabilità gestita tramite Saettix"), 10,
              true, Qt::black);
        testo(p, QRectF(margine, yy + 14, larghezzaUtile - 50, 14), indirizzoSito(), 10, false, tk::tema().iconaAllegato);
        // The logo is scaled to fit 40 by 40 with its proportions kept, and is right-aligned 6
        // points above the first footer text. A null image leaves the spot empty.
        if (!logo.isNull()) {
            const QSizeF s = QSizeF(logo.size()).scaled(40, 40, Qt::KeepAspectRatio);
            p.drawImage(QRectF(margine + larghezzaUtile - s.width(), yy - 6, s.width(), s.height()), logo);
        }
        yy += 28 + 4;
        // Pages count from 1: the second of three pages reads Pagina 2 di 3.
        testo(p, QRectF(margine, yy, larghezzaUtile, 14),
              QStringLiteral("Pagina %1 di %2").arg(n + 1).arg(totale), 10, false, QColor(0x9E, 0x9E, 0x9E),
              Qt::AlignRight | Qt::AlignVCenter);
    }
    // Ending the painter completes the PDF in the buffer before the bytes are returned.
    p.end();
    return byte;
}

QCoro::Task<> GeneratorePdf::mostraAnteprima(DatiStampa dati)
{
    QImage logo;
    // A logo that cannot be opened or decoded is only logged, and the report is composed without
    // it.
    QFile f(tk::percorsoAsset(DatiGlobali::percorsoLogo()));
    if (!f.open(QIODevice::ReadOnly))
        tk::console(QStringLiteral("Errore caricamento logo per PDF: ") + f.errorString());
    else if (!logo.loadFromData(f.readAll()))
        tk::console(QStringLiteral("Errore caricamento logo per PDF: immagine non leggibile"));
    const QByteArray pdf = componi(dati, logo);
    QVariantMap argomenti;
    argomenti.insert(QStringLiteral("byte"), pdf);
    argomenti.insert(QStringLiteral("nome"), nomeDocumento(dati.nomeEsercizio));
    // The bytes and the file name go to the channel's anteprima method. A failure is only logged,
    // with no message to the user.
    const tk::RisultatoCanale r =
        co_await tk::Canali::invoca(QStringLiteral("saettix/printing"), QStringLiteral("anteprima"), argomenti);
    if (!r.ok)
        tk::console(QStringLiteral("Errore anteprima di stampa: ") + r.errore);
}
