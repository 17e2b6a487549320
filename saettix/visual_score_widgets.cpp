/*
 * Paints and lays out the widgets of a visual score view and builds its shared controls.
 * Cliccabile turns a left-button release inside the widget into a call to its clic callback.
 * CellaBersaglio packs arrow discs into centred rows. ChipFreccia shows one arrow's placed and
 * selected state. SchedaBersaglio draws a card with a title, a points strip and an optional target
 * face. GrigliaSchede adopts cards through aggiungi and places them in resizeEvent using the same
 * misure as heightForWidth, so the height it reports matches the geometry it sets. The free
 * functions build a rosata button, table cell labels, a title row with a back button, and a help
 * dialog.
 */
#include "visual_score_widgets_p.h"

#include "toolkit/card.h"
#include "toolkit/dialoghi.h"
#include "toolkit/disposizione.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace visual_score {

namespace {

// Card width used by misure to pick the column count. A card can end up slightly wider: up to this
// value plus spazioSchede divided by the number of columns.
constexpr int larghezzaMassimaScheda = 310;
// Gap between cards, also used as the margin around the whole grid.
constexpr int spazioSchede = 16;

// Disc in an arrow's colour with a white text (number or ring label).
void disegnaDisco(QPainter &p, QPointF c, double raggio, const QColor &colore, const QString &testo, int pixel)
{
    // The disc is drawn with no outline so it fills exactly the given radius. The text is centred
    // in the disc's bounding square.
    p.setPen(Qt::NoPen);
    p.setBrush(colore);
    p.drawEllipse(c, raggio, raggio);
    p.setPen(Qt::white);
    p.setFont(tk::tema().font(pixel, true));
    p.drawText(QRectF(c.x() - raggio, c.y() - raggio, 2 * raggio, 2 * raggio), Qt::AlignCenter, testo);
}

} // namespace

QString testoFrecciaMedia(double somma, int conteggio)
{
    // A zero count gives "-" instead of dividing by zero; for example, a sum of 27 over 3 arrows
    // gives "9.0".
    return conteggio == 0 ? QStringLiteral("-") : QString::number(somma / conteggio, 'f', 1);
}

// ---- Cliccabile ----------------------------------------------------------------

void Cliccabile::mousePressEvent(QMouseEvent *e)
{
    // Accepting the press makes Qt deliver the matching release to this widget, which is where the
    // click is decided.
    e->accept();
}

void Cliccabile::mouseReleaseEvent(QMouseEvent *e)
{
    // The click fires only if the release is still inside the widget, so dragging off cancels it,
    // and only if a callback is set.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && clic)
        clic();
}

// ---- CellaBersaglio --------------------------------------------------------------

CellaBersaglio::CellaBersaglio(const VisualeConfig &config, bool compound, const BersaglioFrecce &frecce,
                               QString didascalia)
    : m_config(config), m_compound(compound), m_frecce(frecce), m_didascalia(std::move(didascalia))
{
    setAutoFillBackground(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Mirrors the layout in paintEvent. Columns are (w-8)/passo rounded down, at least 1. Rows are the
// arrow count divided by columns, rounded up, at least 1, so the empty placeholder still has a
// row. Add 8 px of padding, plus 14 px when there is a caption.
int CellaBersaglio::heightForWidth(int w) const
{
    const int perRiga = std::max(1, (w - 8) / passo);
    const int righe = std::max(1, int((m_frecce.size() + perRiga - 1) / perRiga));
    return 8 + (m_didascalia.isEmpty() ? 0 : 14) + righe * passo;
}

void CellaBersaglio::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const tk::Tema &t = tk::tema();
    p.fillRect(rect(), t.superficieCard);
    // Starts at half of the 8 px vertical padding that heightForWidth reserves.
    double y = 4;
    if (!m_didascalia.isEmpty()) {
        p.setPen(grigioVuoto);
        p.setFont(t.font(10, true));
        p.drawText(QRectF(0, y, width(), 14), Qt::AlignHCenter | Qt::AlignVCenter, m_didascalia);
        y += 14;
    }
    // With no arrows, a single dot fills the one row that heightForWidth reserves.
    if (m_frecce.isEmpty()) {
        p.setPen(grigioVuoto);
        p.setFont(t.font(16, true));
        p.drawText(QRectF(0, y, width(), passo), Qt::AlignCenter, QStringLiteral("·"));
        return;
    }
    const int perRiga = std::max(1, (width() - 8) / passo);
    // Centring uses the width of the first row. Later partial rows start at the same x0, so they
    // line up under it from the left.
    const int inRiga = std::min<int>(perRiga, int(m_frecce.size()));
    const double x0 = (width() - inRiga * passo) / 2.0;
    for (int i = 0; i < m_frecce.size(); ++i) {
        const Freccia &f = m_frecce[i];
        const QPointF c(x0 + (i % perRiga) * passo + passo / 2.0, y + (i / perRiga) * passo + passo / 2.0);
        // The label is the score VisualeConfig gives for the arrow's coordinates. The radius
        // leaves a 3 px gap between neighbouring discs.
        disegnaDisco(p, c, passo / 2.0 - 1.5, coloreFreccia(f.numero), m_config.getScore(f.x, f.y, m_compound), 10);
    }
}

// ---- DiscoFreccia ------------------------------------------------------------------

DiscoFreccia::DiscoFreccia(int numero) : m_numero(numero)
{
    // Matches the disc below, centred at 15,15 with radius 14.
    setFixedSize(30, 30);
}

void DiscoFreccia::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    disegnaDisco(p, QPointF(15, 15), 14, coloreFreccia(m_numero), QString::number(m_numero), 13);
}

// ---- ChipFreccia -------------------------------------------------------------------

ChipFreccia::ChipFreccia(int numero, bool posizionata, bool selezionata)
    : m_numero(numero), m_posizionata(posizionata), m_selezionata(selezionata)
{
    // A 2 px margin on each side keeps the 3 px selection border and the tick badge from being
    // clipped; r starts at 2,2.
    setFixedSize(diametroChip + 4, diametroChip + 4);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("chip%1").arg(numero));
    setToolTip(QStringLiteral("Freccia %1").arg(numero));
}

void ChipFreccia::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const tk::Tema &t = tk::tema();
    const QRectF r(2, 2, diametroChip, diametroChip);
    const QColor colore = coloreFreccia(m_numero);
    const double bordo = m_selezionata ? 3 : 1;
    // Selection overrides the border colour. An unplaced chip gets the surface fill and a grey
    // border.
    const QColor coloreBordo = m_selezionata ? t.primario : (m_posizionata ? colore : grigioVuoto);
    p.setBrush(m_posizionata ? colore : t.superficie);
    p.setPen(QPen(coloreBordo, bordo));
    // Inset by half the pen width so the stroke stays inside r.
    p.drawEllipse(r.adjusted(bordo / 2, bordo / 2, -bordo / 2, -bordo / 2));
    p.setPen(m_posizionata ? QColor(Qt::white) : t.testoSuSuperficie);
    p.setFont(t.font(16, true));
    p.drawText(r, Qt::AlignCenter, QString::number(m_numero));
    if (m_posizionata) {
        // The tick badge sits on the chip's top-right corner, with a white ring that separates it
        // from the chip fill.
        const QPointF c(r.right() - 5, r.top() + 5);
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(coloreSpunta);
        p.drawEllipse(c, 7, 7);
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        const QPointF tick[] = {c + QPointF(-3.2, 0.2), c + QPointF(-0.8, 2.6), c + QPointF(3.4, -2.2)};
        p.drawPolyline(tick, 3);
    }
}

// ---- SchedaBersaglio ---------------------------------------------------------------

SchedaBersaglio::SchedaBersaglio(const VisualeConfig &config, const ElencoVolee &volee, int indiceVolee,
                                 int bersaglio, int punti)
    : m_config(config), m_volee(volee), m_indiceVolee(indiceVolee), m_bersaglio(bersaglio), m_punti(punti)
{
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("bersaglio%1").arg(bersaglio));
}

QString SchedaBersaglio::didascalia() const
{
    // Cards narrower than 130 px use the short form. The shown number is the zero-based index plus
    // one.
    return (width() >= 130 ? QStringLiteral("Bersaglio %1") : QStringLiteral("B. %1")).arg(m_bersaglio + 1);
}

void SchedaBersaglio::resizeEvent(QResizeEvent *)
{
    // The caption depends on the width, so the accessible name is refreshed on every resize.
    setAccessibleName(didascalia());
}

void SchedaBersaglio::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const tk::Tema &t = tk::tema();
    // The 3 px inset leaves room for the shadow around the card.
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    tk::dipingiOmbra(p, r, t.raggioCard, t.elevazioneCard);
    QPainterPath forma;
    forma.addRoundedRect(r, t.raggioCard, t.raggioCard);
    p.fillPath(forma, t.superficieCard);
    p.save();
    // Clipping to the rounded shape keeps the points strip and the face inside the corners. The
    // restore below removes the clip and the translation.
    p.setClipPath(forma);
    const double altezzaTitolo = 30, altezzaPunti = 34;
    p.setPen(t.testoSuSuperficie);
    p.setFont(t.font(t.testoCorpo, true));
    p.drawText(QRectF(r.left() + 8, r.top() + 4, r.width() - 16, altezzaTitolo), Qt::AlignCenter, didascalia());
    const QRectF striscia(r.left(), r.bottom() - altezzaPunti, r.width(), altezzaPunti);
    p.fillRect(striscia, t.primarioTenue);
    p.setPen(t.primario);
    p.drawText(striscia, Qt::AlignCenter, testoPunti());
    if (mostraFaccia()) {
        const QRectF libero(r.left() + 6, r.top() + altezzaTitolo + 4, r.width() - 12,
                            r.height() - altezzaTitolo - altezzaPunti - 8);
        // The face is the largest centred square in the space between title and strip. For
        // example, a 200x250 card gives a 188x178 area, so the side is 178. Faces 10 px or smaller
        // are skipped.
        const double lato = std::min(libero.width(), libero.height());
        if (lato > 10) {
            // Moves the origin so the painter draws the face from 0,0 within the square.
            p.translate(libero.center() - QPointF(lato / 2, lato / 2));
            TargetPainter(m_config, m_bersaglio, m_indiceVolee, -1, m_volee).paint(p, QSizeF(lato, lato));
        }
    }
    p.restore();
}

// ---- GrigliaSchede -----------------------------------------------------------------

void GrigliaSchede::aggiungi(QWidget *w)
{
    // Reparenting makes the grid own the card. Its position is set only in resizeEvent.
    w->setParent(this);
    m_schede.append(w);
}

int GrigliaSchede::heightForWidth(int w) const
{
    const auto [colonne, lato] = misure(w);
    const int righe = int((m_schede.size() + colonne - 1) / colonne);
    // Each card is lato/0.8 tall, which is 1.25 times its width. For w=700: utile is 668, colonne
    // is ceil(668/326)=3, lato is (668-32)/3=212. Five cards make 2 rows, so the height is
    // 32+2*265+16=578.
    return int(2 * spazioSchede + righe * lato / 0.8 + std::max(0, righe - 1) * spazioSchede);
}

void GrigliaSchede::resizeEvent(QResizeEvent *)
{
    const auto [colonne, lato] = misure(width());
    const double alto = lato / 0.8;
    for (int i = 0; i < m_schede.size(); ++i) {
        const int c = i % colonne, r = i / colonne;
        m_schede[i]->setGeometry(
            QRectF(spazioSchede + c * (lato + spazioSchede), spazioSchede + r * (alto + spazioSchede), lato, alto)
                .toRect());
    }
}

std::pair<int, double> GrigliaSchede::misure(int w)
{
    // Clamped to at least 1 so very narrow widths still give one column with a positive size.
    const double utile = std::max(1, w - 2 * spazioSchede);
    const int colonne = std::max(1, int(std::ceil(utile / (larghezzaMassimaScheda + spazioSchede))));
    const double lato = (utile - (colonne - 1) * spazioSchede) / colonne;
    return {colonne, lato};
}

// ---- Builders ------------------------------------------------------------------------

QToolButton *pulsanteRosata(const QString &nome, std::function<void()> azione)
{
    auto *b = tk::pulsanteIcona(QStringLiteral("track_changes"), QStringLiteral("Rosata"), nullptr,
                                tk::tema().primario);
    b->setObjectName(nome);
    // Using the button as the connection context ends the connection when the button is destroyed.
    QObject::connect(b, &QToolButton::clicked, b, std::move(azione));
    return b;
}

QLabel *etichettaCella(const QString &testo, bool grassetto, tk::Ruolo colore, tk::Ruolo sfondo)
{
    auto *l = tk::etichetta(testo, {.dimensione = 13, .grassetto = grassetto, .colore = colore,
                                    .allineamento = Qt::AlignCenter, .aCapo = false});
    tk::riempi(l, sfondo);
    // Vertical padding gives cells in the same row a consistent height, since text never wraps.
    l->setContentsMargins(4, 6, 4, 6);
    return l;
}

QWidget *titoloInterno(const QString &titolo, const QString &sottotitolo, std::function<void()> indietro,
                       const QList<QWidget *> &coda)
{
    const tk::Tema &t = tk::tema();
    auto *w = new QWidget;
    auto *riga = new QHBoxLayout(w);
    riga->setContentsMargins(0, 0, 0, 0);
    riga->setSpacing(8);
    auto *b = tk::pulsanteIcona(QStringLiteral("arrow_back"), QStringLiteral("Indietro"), nullptr, t.testoBarraTitolo);
    b->setObjectName(QStringLiteral("indietroVista"));
    // The connection is tied to the returned widget, so it lives as long as the title row does.
    QObject::connect(b, &QToolButton::clicked, w, std::move(indietro));
    riga->addWidget(b);
    auto *colonna = new QVBoxLayout;
    colonna->setSpacing(0);
    // With no subtitle, the title uses the larger title-bar size to fill the row.
    auto *lt = tk::etichetta(titolo, {.dimensione = sottotitolo.isEmpty() ? t.testoTitoloBarra : t.testoTitolo,
                                      .grassetto = true, .colore = tk::Ruolo::TestoBarraTitolo, .aCapo = false});
    lt->setObjectName(QStringLiteral("titoloVista"));
    colonna->addWidget(lt);
    if (!sottotitolo.isEmpty()) {
        auto *ls = tk::etichetta(sottotitolo, {.dimensione = t.testoPiccolo, .colore = tk::Ruolo::TestoBarraTitolo,
                                               .aCapo = false});
        ls->setObjectName(QStringLiteral("sottotitoloVista"));
        colonna->addWidget(ls);
    }
    // The stretch on the title column pushes the trailing widgets to the right end of the row.
    riga->addLayout(colonna, 1);
    for (QWidget *c : coda)
        riga->addWidget(c);
    return w;
}

void mostraAiuto(QWidget *da, const QString &titolo, const QString &testo, int altezzaScorrevole)
{
    auto *d = new tk::Dialogo({.titolo = titolo});
    auto *corpo = tk::etichetta(testo, tk::StileTesto::Corpo);
    corpo->setWordWrap(true);
    // A positive height puts the wrapped text in a vertical scroll area with that minimum height.
    // Zero or less adds the label directly.
    if (altezzaScorrevole > 0) {
        auto *s = tk::scorrimento(corpo, Qt::Vertical);
        s->setMinimumHeight(altezzaScorrevole);
        d->contenuto()->addWidget(s);
    } else {
        d->contenuto()->addWidget(corpo);
    }
    d->aggiungiAzione(QStringLiteral("Capito"), tk::Dialogo::Ruolo::Primaria);
    d->mostra(da);
}

} // namespace visual_score
