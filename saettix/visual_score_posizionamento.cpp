/*
 * Drives the arrow-placing view for one target within one end. The constructor creates the face
 * widget once, hands it to the page to keep across rebuilds, and wires its drag signals to this
 * object. _buildTargetView then lays out the title bar, arrow chips, face and bottom buttons each
 * time the page rebuilds. The drag state (whether a drag is in progress, and the touch point)
 * lives here and is pushed to the face on every change. Ending a drag converts the point to face
 * radii and emits frecciaPosata; every other control only emits a signal for the page.
 */
#include "visual_score_posizionamento.h"

#include "visual_score_scheda_in_corso.h"
#include "visual_score_target_area.h"
#include "visual_score_widgets_p.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/disposizione.h"
#include "toolkit/icone.h"
#include "toolkit/pagina.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace visual_score {

Posizionamento::Posizionamento(const SchedaInCorso &scheda, tk::Pagina *pagina, bool solaLettura)
    : QObject(pagina), m_scheda(scheda), m_pagina(pagina), m_solaLettura(solaLettura)
{
    // Retained across rebuilds; hidden while the view is not shown.
    m_area = new VisualScoreTargetArea;
    m_area->hide();
    pagina->conserva(m_area);
    connect(m_area, &VisualScoreTargetArea::trascinamentoIniziato, this, &Posizionamento::iniziaTrascinamento);
    connect(m_area, &VisualScoreTargetArea::trascinamentoMosso, this, &Posizionamento::muoviTrascinamento);
    connect(m_area, &VisualScoreTargetArea::trascinamentoFinito, this, &Posizionamento::fineTrascinamento);
}

void Posizionamento::nascondi()
{
    m_area->hide();
}

void Posizionamento::_buildTargetView(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    const SchedaVisuale &scheda = m_scheda.scheda();
    // Both indices are zero-based and the title adds 1, so end 0, target 1 shows "Volée 1 · B2".
    const int volee = m_scheda.voleeCorrente(), bersaglioCorrente = m_scheda.bersaglioCorrente();
    auto *aiuto = tk::pulsanteIcona(QStringLiteral("help_outline"), QStringLiteral("Aiuto"), nullptr, t.testoBarraTitolo);
    aiuto->setObjectName(QStringLiteral("aiuto"));
    connect(aiuto, &QToolButton::clicked, this, &Posizionamento::_mostraInfoTarget);
    auto *tot = tk::etichetta(QStringLiteral("Tot: %1").arg(m_scheda.voleeSum(volee)),
                              {.stile = tk::StileTesto::Grande, .colore = tk::Ruolo::TestoBarraTitolo,
                               .aCapo = false});
    tot->setObjectName(QStringLiteral("totaleVoleeCorrente"));
    m_pagina->barraTitolo()->impostaWidgetTitolo(titoloInterno(
        QStringLiteral("Volée %1 · B%2").arg(volee + 1).arg(bersaglioCorrente + 1), QString(),
        [this] { emit indietroScelto(); }, {aiuto, tot}));

    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // Arrow strip.
    auto *striscia = new QWidget;
    auto *chips = new QHBoxLayout(striscia);
    chips->setContentsMargins(t.margine, 6, t.margine, 6);
    chips->setSpacing(6);
    const BersaglioFrecce bersaglio = m_scheda.frecceBersaglio();
    // True when the current target already holds an arrow with number n; used both for the chips
    // and for enabling the bin.
    auto posizionata = [&](int n) {
        return std::any_of(bersaglio.begin(), bersaglio.end(), [n](const Freccia &f) { return f.numero == n; });
    };
    chips->addStretch();
    // Chips are numbered from 1 to the sheet's arrows per end, matching Freccia::numero; the chip
    // equal to the selected arrow is drawn as selected.
    for (int n = 1; n <= scheda.frecce; ++n) {
        auto *chip = new ChipFreccia(n, posizionata(n), n == m_scheda.frecciaSelezionata());
        connect(chip, &QAbstractButton::clicked, this, [this, n] { emit frecciaScelta(n); });
        chips->addWidget(chip);
    }
    chips->addStretch();
    tk::riempi(striscia, tk::Ruolo::PrimarioTenue);
    auto *s = tk::scorrimento(striscia, Qt::Horizontal);
    s->setObjectName(QStringLiteral("strisciaFrecce"));
    s->setFixedHeight(diametroChip + 4 + 12 + 10);
    col->addWidget(s);

    // Pushes the current sheet and drag state into the retained face before it is added to the new
    // layout and shown.
    aggiornaArea();
    col->addWidget(m_area, 1);
    m_area->show();

    auto *righe = new QWidget;
    tk::riempi(righe, tk::Ruolo::Superficie);
    auto *r = new QHBoxLayout(righe);
    r->setContentsMargins(t.margine, 8, t.margine, 8);
    // The label reads "← B. Prec" while an earlier target exists in this end and "← Prec"
    // otherwise. The button is disabled only on the first target of the first end.
    auto *prec = tk::pulsante(bersaglioCorrente > 0 ? QStringLiteral("← B. Prec") : QStringLiteral("← Prec"),
                              tk::TipoPulsante::Tonale);
    prec->setObjectName(QStringLiteral("bersaglioPrecedente"));
    prec->setEnabled(volee > 0 || bersaglioCorrente > 0);
    connect(prec, &QPushButton::clicked, this, &Posizionamento::bersaglioPrecedenteScelto);
    r->addWidget(prec, 1);
    auto *cestino = tk::pulsante(QString(), tk::TipoPulsante::Pericolo, QStringLiteral("delete"));
    cestino->setObjectName(QStringLiteral("cestino"));
    cestino->setToolTip(QStringLiteral("Elimina freccia"));
    cestino->setAccessibleName(QStringLiteral("Elimina freccia"));
    cestino->setIconSize(QSize(24, 24));
    cestino->setFixedSize(56, 44);
    // Deletion is offered only when the selected arrow is already placed on this target.
    cestino->setEnabled(posizionata(m_scheda.frecciaSelezionata()));
    connect(cestino, &QPushButton::clicked, this, &Posizionamento::eliminazioneScelta);
    r->addWidget(cestino);
    // On the last target (index 2 of 3 targets, for example) the label drops the "B."; the same
    // signal is emitted either way.
    const bool ultimoBersaglio = bersaglioCorrente >= scheda.bersagli - 1;
    auto *succ = tk::pulsante(ultimoBersaglio ? QStringLiteral("Succ →") : QStringLiteral("B. Succ →"),
                              tk::TipoPulsante::Pieno);
    succ->setObjectName(QStringLiteral("bersaglioSuccessivo"));
    connect(succ, &QPushButton::clicked, this, &Posizionamento::bersaglioSuccessivoScelto);
    r->addWidget(succ, 1);
    col->addWidget(righe);
}

void Posizionamento::_mostraInfoTarget()
{
    mostraAiuto(m_pagina, QStringLiteral("Inserimento Punti"),
                QStringLiteral("• Posiziona la freccia: Tocca lo schermo, tieni premuto e trascina il dito. La freccia "
                               "seguirà i tuoi movimenti.\n\n"
                               "• Lente d'ingrandimento: Guarda il cerchio in alto mentre trascini per posizionare la "
                               "freccia con precisione estrema, senza che il tuo dito copra il centro.\n\n"
                               "• Regola Line-Cutter: Il cerchio che posizioni ha lo spessore dell'asta reale. Se il bordo "
                               "del cerchio tocca o taglia la riga nera/bianca, ti viene assegnato il punteggio superiore!\n\n"
                               "• Eliminare/Cambiare: Usa il pannello in alto per selezionare una freccia diversa o premi il "
                               "cestino rosso per cancellarla."), 220);
}

// ---- Drag on the face -----------------------------------------------------------

void Posizionamento::aggiornaArea()
{
    const SchedaVisuale &scheda = m_scheda.scheda();
    // The ends and the config are passed by pointer, not copied here. Dragging is turned off for
    // read-only pages.
    m_area->impostaDati({.config = &m_scheda.config(), .volee = &scheda.volee,
                         .indiceVolee = m_scheda.voleeCorrente(), .indiceBersaglio = m_scheda.bersaglioCorrente(),
                         .frecciaSelezionata = m_scheda.frecciaSelezionata(), .compound = scheda.compound,
                         .trascinabile = !m_solaLettura});
    m_area->impostaTocco(m_inPosizionamento, m_puntoTocco);
}

void Posizionamento::iniziaTrascinamento(QPointF punto)
{
    // Read-only pages ignore drags entirely, so no touch point is ever stored or shown.
    if (m_solaLettura)
        return;
    m_inPosizionamento = true;
    m_puntoTocco = punto;
    m_area->impostaTocco(m_inPosizionamento, m_puntoTocco);
}

void Posizionamento::muoviTrascinamento(QPointF punto)
{
    // A move that arrives without a started drag is dropped.
    if (m_solaLettura || !m_inPosizionamento)
        return;
    m_puntoTocco = punto;
    m_area->impostaTocco(m_inPosizionamento, m_puntoTocco);
}

void Posizionamento::fineTrascinamento()
{
    // Without a stored touch point there is nothing to place.
    if (m_solaLettura || !m_puntoTocco)
        return;
    // Converted while both the point and the face size are still available. The state is cleared
    // before the signal, so any aggiornaArea the receiver runs shows no pending touch.
    const QPointF raggi = VisualScoreTargetArea::inRaggiFaccia(*m_puntoTocco, m_area->size());
    m_inPosizionamento = false;
    m_puntoTocco.reset();
    emit frecciaPosata(raggi);
}

} // namespace visual_score
