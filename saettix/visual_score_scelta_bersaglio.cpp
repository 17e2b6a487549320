/*
 * Builds the view where the user picks a target within the current end. It reads the sheet through
 * the SchedaInCorso reference and puts one card per target in a scrolling grid, each showing that
 * target's points for this end. A bottom bar moves between ends. Every card and button only emits
 * a signal; changing end or target is left to the page.
 */
#include "visual_score_scelta_bersaglio.h"

#include "visual_score_scheda_in_corso.h"
#include "visual_score_widgets_p.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/disposizione.h"
#include "toolkit/pagina.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace visual_score {

SceltaBersaglio::SceltaBersaglio(const SchedaInCorso &scheda, tk::Pagina *pagina)
    : QObject(pagina), m_scheda(scheda), m_pagina(pagina)
{
}

void SceltaBersaglio::_buildTargetSelectionView(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    const SchedaVisuale &scheda = m_scheda.scheda();
    const int corrente = m_scheda.voleeCorrente();
    m_pagina->barraTitolo()->impostaWidgetTitolo(titoloInterno(
        QStringLiteral("Volée %1 - Scegli Bersaglio").arg(corrente + 1), QString(), [this] { emit indietroScelto(); }));

    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *griglia = new GrigliaSchede;
    griglia->setObjectName(QStringLiteral("grigliaBersagli"));
    // One card for each of the sheet's targets per end, indexed from 0; a click emits that index.
    for (int b = 0; b < scheda.bersagli; ++b) {
        const int punti = scheda.totaleBersaglio(b, m_scheda.config(), corrente);
        auto *carta = new SchedaBersaglio(m_scheda.config(), scheda.volee, corrente, b, punti);
        carta->clic = [this, b] { emit bersaglioScelto(b); };
        griglia->aggiungi(carta);
    }
    auto *s = tk::scorrimento(griglia, Qt::Vertical);
    s->setObjectName(QStringLiteral("scorrimentoBersagli"));
    col->addWidget(s, 1);

    auto *barra = new QWidget;
    barra->setObjectName(QStringLiteral("barraVolee"));
    tk::riempi(barra, tk::Ruolo::Superficie);
    auto *r = new QHBoxLayout(barra);
    r->setContentsMargins(t.margine, 8, t.margine, 8);
    auto *prec = tk::pulsante(QStringLiteral("Prec"), tk::TipoPulsante::Tonale, QStringLiteral("arrow_back"));
    prec->setObjectName(QStringLiteral("voleePrecedente"));
    prec->setEnabled(corrente > 0);
    connect(prec, &QPushButton::clicked, this, &SceltaBersaglio::voleePrecedenteScelta);
    r->addWidget(prec);
    // Shows the end 1-based against the count of ends, for example "Volée 3 / 5" for index 2.
    auto *mezzo = tk::etichetta(QStringLiteral("Volée %1 / %2").arg(corrente + 1).arg(scheda.volee.size()),
                                tk::StileTesto::Grassetto);
    mezzo->setObjectName(QStringLiteral("numeroVolee"));
    mezzo->setWordWrap(false);
    mezzo->setAlignment(Qt::AlignCenter);
    r->addWidget(mezzo, 1);
    // On the last end the forward button reads "Nuova" and emits nuovaVoleeScelta instead. The
    // choice is fixed when the view is built, so it reflects the end count at that moment.
    const bool ultima = corrente >= scheda.volee.size() - 1;
    auto *succ = tk::pulsante(ultima ? QStringLiteral("Nuova") : QStringLiteral("Succ"), tk::TipoPulsante::Pieno,
                              QStringLiteral("arrow_forward"));
    succ->setObjectName(QStringLiteral("voleeSuccessiva"));
    // Right-to-left direction puts the arrow icon after the text.
    succ->setLayoutDirection(Qt::RightToLeft);
    connect(succ, &QPushButton::clicked, this,
            ultima ? &SceltaBersaglio::nuovaVoleeScelta : &SceltaBersaglio::voleeSuccessivaScelta);
    r->addWidget(succ);
    col->addWidget(barra);
}

} // namespace visual_score
