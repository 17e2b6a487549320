/*
 * Builds the score entry panel. A row at the top shows previous and next buttons around the
 * current arrow position, and below it sits a flowing grid of coloured keys for the values of the
 * table kind, then a cancel key. Each button forwards to the `Azioni` callbacks: `inserisci` with
 * the key's value, `cancella`, or `sposta` with −1 or +1. The panel keeps no score state of its
 * own.
 */
#include "tastiera_score.h"

#include "toolkit/flusso.h"
#include "toolkit/icone.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Keys follow the colours of the target rings.
constexpr QRgb kAmbra = 0xFFFFC107, kRosso = 0xFFF44336, kAzzurro = 0xFF03A9F4, kNero = 0xFF000000,
               kBianco = 0xFFFFFFFF, kGrigio400 = 0xFFBDBDBD, kRosso700 = 0xFFD32F2F, kNero26 = 0x42000000;

// One key of the score keyboard: 55 x 50, rounded by 8; without a value, the cancel key.
class TastoScore : public QAbstractButton
{
public:
    TastoScore(const Tasto &t, QWidget *genitore) : QAbstractButton(genitore), m_tasto(t)
    {
        setFixedSize(55, 50);
        setFocusPolicy(Qt::NoFocus);   // the page keeps the keyboard
        setCursor(Qt::PointingHandCursor);
        // Text and accessible name are the value, which is empty for the cancel key until
        // `setAccessibleName` renames it after construction.
        setText(t.valore);
        setAccessibleName(t.valore);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A half-pixel inset puts a 1 px outline on pixel centres, so it is not clipped at the
        // widget edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor sfondo = QColor::fromRgba(m_tasto.sfondo);
        // A pressed key's background is darkened by a factor of 1.15.
        if (isDown())
            sfondo = sfondo.darker(115);
        // Only keys with `contorno` get an outline, here the white "2" and "1" keys.
        p.setPen(m_tasto.contorno ? QPen(QColor::fromRgba(kNero26), 1) : Qt::NoPen);
        p.setBrush(sfondo);
        p.drawRoundedRect(r, 8, 8);
        // A key with no value shows a centred 24 px backspace icon tinted with its text colour at
        // the widget's pixel ratio.
        if (m_tasto.valore.isEmpty()) {
            p.drawPixmap(QRect(QPoint(0, 0), QSize(24, 24)).translated((width() - 24) / 2, (height() - 24) / 2),
                         tk::pixmapIcona(QStringLiteral("backspace"), 24, QColor::fromRgba(m_tasto.testo),
                                         devicePixelRatioF()));
            return;
        }
        QFont f = font();
        f.setPixelSize(20);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor::fromRgba(m_tasto.testo));
        p.drawText(rect(), Qt::AlignCenter, m_tasto.valore);
    }

private:
    Tasto m_tasto;
};

} // namespace

// Key order is layout order. `targa`, `pinocchio` and `coni` put "X" before the indoor keys. `hf`
// runs 6 to 1, `treD` offers 11, 10, 8 and 5, and "M" is last in every list. `indoor`, and any
// unlisted kind, falls through to the indoor keys.
std::vector<Tasto> tastiPer(TipoTabella tipo)
{
    const std::vector<Tasto> indoor = {
        {"10", kAmbra, kNero}, {"9", kAmbra, kNero},   {"8", kRosso, kBianco},       {"7", kRosso, kBianco},
        {"6", kAzzurro, kNero}, {"5", kAzzurro, kNero}, {"4", kNero, kBianco},        {"3", kNero, kBianco},
        {"2", kBianco, kNero, true}, {"1", kBianco, kNero, true}, {"M", kGrigio400, kNero},
    };
    switch (tipo) {
    case TipoTabella::targa:
    case TipoTabella::pinocchio:
    case TipoTabella::coni: {
        std::vector<Tasto> t = {{"X", kAmbra, kNero}};
        t.insert(t.end(), indoor.begin(), indoor.end());
        return t;
    }
    case TipoTabella::hf:
        return {{"6", kAmbra, kNero}, {"5", kAmbra, kNero}, {"4", kNero, kBianco}, {"3", kNero, kBianco},
                {"2", kNero, kBianco}, {"1", kNero, kBianco}, {"M", kGrigio400, kNero}};
    case TipoTabella::treD:
        return {{"11", kAmbra, kNero}, {"10", kAmbra, kNero}, {"8", kNero, kBianco}, {"5", kNero, kBianco},
                {"M", kGrigio400, kNero}};
    case TipoTabella::indoor:
        break;
    }
    return indoor;
}

PannelloTastiera::PannelloTastiera(TipoTabella tipo, int cursore, int frecce, Azioni azioni, QWidget *genitore)
    : QWidget(genitore)
{
    const tk::Tema &t = tk::tema();
    setObjectName(QStringLiteral("tastiera"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 12, 12, 14);
    col->setSpacing(10);

    auto *riga = new QHBoxLayout;
    auto *sinistra = tk::pulsanteIcona(QStringLiteral("arrow_back_ios"), QStringLiteral("Freccia precedente"),
                                       nullptr, t.testoSuSuperficie);
    sinistra->setObjectName(QStringLiteral("frecciaPrecedente"));
    auto *destra = tk::pulsanteIcona(QStringLiteral("arrow_forward_ios"), QStringLiteral("Freccia successiva"),
                                     nullptr, t.testoSuSuperficie);
    destra->setObjectName(QStringLiteral("frecciaSuccessiva"));
    // `cursore` is zero-based and is shown from 1.
    auto *posizione = tk::etichetta(QStringLiteral("Freccia %1 di %2").arg(cursore + 1).arg(frecce),
                                    {.dimensione = 16, .grassetto = true, .allineamento = Qt::AlignCenter,
                                     .aCapo = false});
    posizione->setObjectName(QStringLiteral("posizioneCursore"));
    riga->addWidget(sinistra);
    riga->addWidget(posizione, 1);
    riga->addWidget(destra);
    col->addLayout(riga);
    // Each lambda captures its own copy of the callback, so it does not depend on `azioni` after
    // construction.
    connect(sinistra, &QToolButton::clicked, this, [sposta = azioni.sposta] { sposta(-1); });
    connect(destra, &QToolButton::clicked, this, [sposta = azioni.sposta] { sposta(+1); });

    auto *tasti = new QWidget;
    auto *flusso = new tk::LayoutFlusso(8, 8, tasti);
    flusso->impostaRigheCentrate(true);
    for (const Tasto &tasto : tastiPer(tipo)) {
        auto *b = new TastoScore(tasto, tasti);
        // Object names are built from the value, e.g. "tasto_X".
        b->setObjectName(QStringLiteral("tasto_") + tasto.valore);
        flusso->addWidget(b);
        connect(b, &QAbstractButton::clicked, this,
                [inserisci = azioni.inserisci, valore = tasto.valore] { inserisci(valore); });
    }
    // The cancel key is always added after the value keys, so it ends the grid.
    auto *cancella = new TastoScore(Tasto{QString(), kRosso700, kBianco}, tasti);
    cancella->setObjectName(QStringLiteral("tasto_cancella"));
    cancella->setAccessibleName(QStringLiteral("Cancella"));
    flusso->addWidget(cancella);
    connect(cancella, &QAbstractButton::clicked, this, [azione = azioni.cancella] { azione(); });
    col->addWidget(tasti);
}

void PannelloTastiera::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const tk::Tema &t = tk::tema();
    p.fillRect(rect(), t.superficie);
    // A 6 px band at the top fades from alpha 60 to transparent.
    QLinearGradient ombra(0, 0, 0, 6);
    QColor c = t.ombra;
    c.setAlpha(60);
    ombra.setColorAt(0, c);
    c.setAlpha(0);
    ombra.setColorAt(1, c);
    p.fillRect(QRect(0, 0, width(), 6), ombra);
}

// Presses in the gaps between keys are accepted, so they stop here and do not reach the parent.
void PannelloTastiera::mousePressEvent(QMouseEvent *e) { e->accept(); }
