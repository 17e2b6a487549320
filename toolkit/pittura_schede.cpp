/*
 * Paints the rows of a card list with a QPainter: a section header, a whole card or one of its
 * rows, or an action line. Each paint takes a Scheda, the layout DelegatoSchede::Disposizione
 * computed for it, and a Riga carrying the view's font and hover and focus state. The public font
 * and pixel helpers are shared with the layout, so text is measured and painted with the same
 * fonts. card paints the surface first and the text block last, so each later part sits over the
 * fill. The helpers share one painter and set their own pen, brush and font before drawing rather
 * than restoring them.
 */
#include "toolkit/pittura_schede.h"
#include "toolkit/card.h"
#include "toolkit/icone.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace tk::pittura {

int pixelTitolo(const Scheda &s)
{
    // A positive dimensioneTitolo wins; zero or negative means unset, giving 16 px for an
    // Intestazione and 15 px for any other kind.
    return s.dimensioneTitolo > 0 ? s.dimensioneTitolo : (s.tipo == Scheda::Tipo::Intestazione ? 16 : 15);
}

// Same rule as the title: a dimensione of zero or less falls back to the theme's small text size.
int pixelRiga(const TestoScheda &r) { return r.dimensione > 0 ? r.dimensione : tema().testoPiccolo; }

QFont fontTitolo(const QFont &base, const Scheda &s)
{
    QFont f = base;
    f.setPixelSize(pixelTitolo(s));
    f.setBold(true);
    return f;
}

QFont fontRiga(const QFont &base, const TestoScheda &r)
{
    QFont f = base;
    f.setPixelSize(pixelRiga(r));
    f.setBold(r.grassetto);
    f.setStrikeOut(r.barrato);
    return f;
}

QFont fontPulsante(const QFont &base, PulsanteScheda::Tipo t)
{
    QFont f = base;
    switch (t) {
    case PulsanteScheda::Tipo::Etichetta: f.setPixelSize(tema().testoPiccolo); break;
    // Valore is a fixed 16 px bold; Etichetta is small and not bold; every other type is body size
    // and bold.
    case PulsanteScheda::Tipo::Valore: f.setPixelSize(16); f.setBold(true); break;
    default: f.setPixelSize(tema().testoCorpo); f.setBold(true); break;
    }
    return f;
}

QString idDi(const PulsanteScheda &b)
{
    // An unnamed Menu button reports "menu" so the keyboard ring in pulsanti can match it; other
    // unnamed buttons keep "", which never matches because pulsanti requires a non-empty
    // pulsanteFocus.
    return b.id.isEmpty() && b.tipo == PulsanteScheda::Tipo::Menu ? QStringLiteral("menu") : b.id;
}

namespace {

using B = PulsanteScheda::Tipo;

// Lines of `testo` in `larghezza`, at most `massimo`, the last cut with an ellipsis.
QStringList righeTesto(const QString &testo, const QFont &f, int larghezza, int massimo)
{
    const QFontMetrics fm(f);
    // With room for one line at most (massimo 1 or less) or no width, newlines become spaces and
    // the whole text is elided into a single line, the width clamped at 0.
    if (massimo <= 1 || larghezza <= 0)
        return {fm.elidedText(QString(testo).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight, qMax(0, larghezza))};
    QStringList out;
    // Each newline is replaced by one LineSeparator, so the string keeps its length and textStart
    // offsets still index into the original testo.
    QTextLayout l(QString(testo).replace(QLatin1Char('\n'), QChar::LineSeparator), f);
    l.beginLayout();
    for (;;) {
        QTextLine riga = l.createLine();
        if (!riga.isValid())
            break;
        riga.setLineWidth(larghezza);
        // On the last allowed line, all the text from here to the end is simplified into one line
        // and elided; with massimo 3 that gives two wrapped lines and then the remainder cut with
        // an ellipsis.
        if (out.size() == massimo - 1) {
            out << fm.elidedText(testo.mid(riga.textStart()).simplified(), Qt::ElideRight, larghezza);
            break;
        }
        out << testo.mid(riga.textStart(), riga.textLength()).trimmed();
    }
    l.endLayout();
    return out;
}

QColor mescola(const QColor &sotto, const QColor &sopra, double alfa)
{
    // A per-channel linear blend that ignores both alphas and returns an opaque colour; for
    // example a red of 0.2 under 1.0 at alfa 0.4 gives 0.2·0.6 + 1.0·0.4 = 0.52.
    return QColor::fromRgbF(sotto.redF() * (1 - alfa) + sopra.redF() * alfa, sotto.greenF() * (1 - alfa) + sopra.greenF() * alfa,
                            sotto.blueF() * (1 - alfa) + sopra.blueF() * alfa);
}

// The card surface with its shadow, tint and hover; the focus ring with `anello`. A row
// of a split card paints a surface running past its ends, clipped to the row.
void superficie(QPainter &p, const Scheda &s, const DelegatoSchede::Disposizione &d, const Riga &r, bool sopra, bool anello)
{
    using P = Scheda::Posizione;
    const Tema &t = tema();
    // The overhang (corner radius plus three shadow margins) puts the rounded corners and shadow
    // of a cut end outside the row, where the clip removes them, so the rows of one card join edge
    // to edge.
    const qreal oltre = t.raggioCard + 3 * Card::margineOmbra();
    QRectF forma = d.carta;
    // Mezzo and Fine rows reach upward and Mezzo and Inizio rows reach downward; a Sola card keeps
    // its own rectangle and is not clipped.
    if (s.posizione == P::Mezzo || s.posizione == P::Fine)
        forma.setTop(forma.top() - oltre);
    if (s.posizione == P::Mezzo || s.posizione == P::Inizio)
        forma.setBottom(forma.bottom() + oltre);
    if (s.posizione != P::Sola)
        p.setClipRect(r.rettangolo, Qt::IntersectClip);
    dipingiOmbra(p, forma, t.raggioCard, t.elevazioneCard);
    QPainterPath percorso;
    percorso.addRoundedRect(forma, t.raggioCard, t.raggioCard);
    QColor fondo = t.superficieCard;
    if (s.selezionata) {
        const QColor tinta = s.tinta.risolto();
        // The tint's own alpha scales the 0.4 blend, so a tint with alpha 0.5 blends at 0.2.
        fondo = mescola(fondo, tinta, 0.4 * tinta.alphaF());
    }
    // Hover adds 6% of the primary colour on top of any selection tint.
    if (sopra)
        fondo = mescola(fondo, t.primario, 0.06);
    p.fillPath(percorso, fondo);
    if (anello) {
        p.setPen(QPen(t.primario, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(percorso);
    }
    // This turns off all clipping, including any clip the painter had before this call, so the
    // later parts of the row are not limited to the row rectangle.
    p.setClipping(false);
    if (s.divisore)
        p.fillRect(QRectF(d.carta.left() + 12, d.carta.top(), d.carta.width() - 24, 1), t.divisore);
}

void casella(QPainter &p, bool spuntata, const QRect &dove)
{
    const Tema &t = tema();
    // The unchecked box is inset one more pixel so its 2 px pen stays inside the given rectangle.
    const QRectF r = QRectF(dove).adjusted(1, 1, -1, -1);
    if (spuntata) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.primario);
        p.drawRoundedRect(r, 3, 3);
        p.setFont(fontIcone(18));
        p.setPen(t.testoSuPrimario);
        // The icon font draws the name "check" as its glyph.
        p.drawText(r, Qt::AlignCenter, QStringLiteral("check"));
    } else {
        p.setPen(QPen(t.testoSecondario, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 3, 3);
    }
}

void icona(QPainter &p, const Scheda &s, const QRect &dove, const QFont &font)
{
    p.setPen(Qt::NoPen);
    p.setBrush(s.sfondoIcona.risolto());
    // Only Tessera and Cerchio get a background shape; any other shape paints just the glyph.
    if (s.forma == Scheda::Forma::Tessera)
        p.drawRoundedRect(dove, 12, 12);
    else if (s.forma == Scheda::Forma::Cerchio)
        p.drawEllipse(dove);
    if (s.iconaTesto) {
        QFont f = font;
        // A text icon is sized at half the box height, for example 24 px in a 48 px box.
        f.setPixelSize(dove.height() / 2);
        f.setBold(true);
        p.setFont(f);
    } else {
        p.setFont(fontIcone(s.forma == Scheda::Forma::Tessera ? 26 : 24));
    }
    p.setPen(s.coloreIcona.risolto());
    p.drawText(dove, Qt::AlignCenter, s.icona);
}

// Icona, Menu and Chevron: a Material icon, or a status mark in plain text.
void pulsanteIcona(QPainter &p, const PulsanteScheda &b, const QRect &r, const QFont &font, bool densa)
{
    p.setPen(b.colore.valido() ? b.colore.risolto() : tema().testoSecondario);
    // A button with text but no icon shows that text at 20 px, except a Chevron, which always
    // falls through to a glyph.
    if (b.icona.isEmpty() && !b.testo.isEmpty() && b.tipo != B::Chevron) {
        QFont f = font;
        f.setPixelSize(20);
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, b.testo);
        return;
    }
    // Without an explicit icon, Menu draws more_vert and every other type draws chevron_right.
    const QString nome = !b.icona.isEmpty() ? b.icona
                         : b.tipo == B::Menu ? QStringLiteral("more_vert") : QStringLiteral("chevron_right");
    p.setFont(fontIcone(densa ? 20 : 24));
    p.drawText(r, Qt::AlignCenter, nome);
}

// An icon (optional) then a text from `x`, for Tonale, Testo and Etichetta.
void iconaETesto(QPainter &p, const PulsanteScheda &b, const QRect &r, const QFont &font, const QColor &col, int x,
                 int dopoIcona, int allargaTesto)
{
    if (!b.icona.isEmpty()) {
        p.setFont(fontIcone(18));
        p.setPen(col);
        p.drawText(QRect(x, r.top(), 18, r.height()), Qt::AlignCenter, b.icona);
        x += 18 + dopoIcona;
    }
    p.setFont(fontPulsante(font, b.tipo));
    p.setPen(col);
    // QRect::right() is left + width − 1, so an allargaTesto of 1 lets the text reach the
    // rectangle's full right edge.
    p.drawText(QRect(x, r.top(), r.right() - x + allargaTesto, r.height()), Qt::AlignLeft | Qt::AlignVCenter, b.testo);
}

void pulsanteTesto(QPainter &p, const PulsanteScheda &b, const QRect &r, const QFont &font)
{
    const Tema &t = tema();
    const bool tonale = b.tipo == B::Tonale;
    if (tonale) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.primarioTenue);
        p.drawRoundedRect(r, t.raggioPulsante, t.raggioPulsante);
    }
    const QColor col = b.colore.valido() ? b.colore.risolto() : tonale ? t.testoSuSuperficie : t.testoPrimario;
    // Tonale text is indented 16 px inside its filled pill and Testo 12 px, with a 6 px gap after
    // an icon.
    iconaETesto(p, b, r, font, col, r.left() + (tonale ? 16 : 12), 6, 0);
}

void etichetta(QPainter &p, const PulsanteScheda &b, const QRect &r, const QFont &font)
{
    iconaETesto(p, b, r, font, b.colore.valido() ? b.colore.risolto() : tema().testoSecondario, r.left(), 4, 1);
}

void valore(QPainter &p, const PulsanteScheda &b, const QRect &r, const QFont &font)
{
    p.setFont(fontPulsante(font, b.tipo));
    p.setPen(b.colore.valido() ? b.colore.risolto() : tema().testoSuSuperficie);
    p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, b.testo);
}

// The buttons at the right (an action line's one), dimmed when disabled, the one holding
// the keyboard ringed.
void pulsanti(QPainter &p, const Scheda &s, const DelegatoSchede::Disposizione &d, const Riga &r)
{
    const Tema &t = tema();
    // The loop stops at the shorter of the two lists, so a button with no laid-out rectangle is
    // not painted.
    for (size_t k = 0; k < s.pulsanti.size() && k < d.pulsanti.size(); ++k) {
        const PulsanteScheda &b = s.pulsanti[k];
        const QRect dove = d.pulsanti[k];
        // Opacity is reset after each button, so the focus ring and the next button paint fully
        // opaque.
        p.setOpacity(b.abilitato ? 1.0 : 0.38);
        switch (b.tipo) {
        case B::Icona:
        case B::Menu:
        case B::Chevron: pulsanteIcona(p, b, dove, r.font, s.densa); break;
        case B::Tonale:
        case B::Testo: pulsanteTesto(p, b, dove, r.font); break;
        case B::Etichetta: etichetta(p, b, dove, r.font); break;
        case B::Valore: valore(p, b, dove, r.font); break;
        }
        p.setOpacity(1.0);
        if (r.corrente && !r.pulsanteFocus.isEmpty() && idDi(b) == r.pulsanteFocus) {
            p.setPen(QPen(t.anelloFocus, 2));
            p.setBrush(Qt::NoBrush);
            // Icona and Menu rings are pills with a radius of half the height; every other type
            // uses the theme's button radius.
            const qreal raggio = b.tipo == B::Icona || b.tipo == B::Menu ? dove.height() / 2.0 : t.raggioPulsante;
            p.drawRoundedRect(QRectF(dove).adjusted(1, 1, -1, -1), raggio, raggio);
        }
    }
}

// The title and the lines under it, centred as one block in `testi`.
void testi(QPainter &p, const Scheda &s, const QRect &testi, const QFont &font)
{
    const Tema &t = tema();
    const QFont ft = fontTitolo(font, s);
    const int larghezza = testi.width();
    // Two passes: the blocks are built and their total height summed first, then drawn from the
    // top of the vertically centred block.
    struct Blocco { QStringList righe; QFont font; QColor colore; int passo; };
    std::vector<Blocco> blocchi;
    int altezza = 0;
    if (!s.titolo.isEmpty()) {
        const QFontMetrics fm(ft);
        // The title is always one elided line stepped by the font height, while body lines step by
        // lineSpacing.
        blocchi.push_back({{fm.elidedText(s.titolo, Qt::ElideRight, larghezza)}, ft, t.testoSuSuperficie, fm.height()});
        altezza += fm.height();
    }
    for (const TestoScheda &r : s.righe) {
        const QFont f = fontRiga(font, r);
        const QFontMetrics fm(f);
        // A requested line count below 1 is raised to 1.
        Blocco b{righeTesto(r.testo, f, larghezza, qMax(1, r.righe)), f, r.colore.risolto(), fm.lineSpacing()};
        altezza += 2 + b.passo * int(b.righe.size());
        blocchi.push_back(std::move(b));
    }
    // For example, an area 60 px tall holding 40 px of text starts drawing 10 px below its top;
    // text taller than the area gives a negative offset and overflows both edges.
    int y = testi.top() + (testi.height() - altezza) / 2;
    bool primo = true;
    for (const Blocco &b : blocchi) {
        if (!primo)
            y += 2;
        primo = false;
        p.setFont(b.font);
        p.setPen(b.colore);
        for (const QString &riga : b.righe) {
            p.drawText(QRect(testi.left(), y, larghezza, b.passo), Qt::AlignLeft | Qt::AlignVCenter, riga);
            y += b.passo;
        }
    }
}

} // namespace

void intestazione(QPainter &p, const Scheda &s, const Riga &r)
{
    const Tema &t = tema();
    const int om = Card::margineOmbra();
    p.setFont(fontTitolo(r.font, s));
    p.setPen(t.testoPrimario);
    // The title box starts 16 px below the row top, is 26 px tall, and is inset by the shadow
    // margin on each side of the column.
    const QRect testo(r.colonna.left() + om, r.rettangolo.top() + 16, r.colonna.width() - 2 * om, 26);
    p.drawText(testo, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(p.font()).elidedText(s.titolo, Qt::ElideRight, testo.width()));
    // The divider lies 4 px above the row's bottom edge.
    p.fillRect(QRect(r.colonna.left() + om, r.rettangolo.bottom() - 4, r.colonna.width() - 2 * om, 1), t.divisore);
}

void card(QPainter &p, const Scheda &s, const DelegatoSchede::Disposizione &d, const Riga &r)
{
    // The hover shade is applied only to clickable cards, and the surface gets the focus ring when
    // the row is current.
    superficie(p, s, d, r, s.cliccabile && r.sopra, r.corrente);
    if (s.casella)
        casella(p, *s.casella, d.casella);
    // The icon is painted only when the layout gave it a rectangle.
    if (!d.icona.isNull())
        icona(p, s, d.icona, r.font);
    pulsanti(p, s, d, r);
    testi(p, s, d.testi, r.font);
}

void azione(QPainter &p, const Scheda &s, const DelegatoSchede::Disposizione &d, const Riga &r)
{
    // An action line's surface never shows the hover shade or the ring; focus shows only on its
    // focused button.
    superficie(p, s, d, r, false, false);
    pulsanti(p, s, d, r);
}

} // namespace tk::pittura
