/*
 * Builds the summary view of a started sheet from a SchedaInCorso that it only reads, and turns
 * each tap into a signal (voleeScelta, rosataScelta or aggiuntaScelta) for the page to act on.
 * _buildScoreView sets the title bar's total, then lays a scrolling column of cards under a layer
 * of floating buttons that shares the same grid cell. The number of target columns comes from
 * colonne for the page's width and is kept in m_colonneCostruite, so that daRiadattare can tell
 * whether a resize needs a rebuild.
 */
#include "visual_score_scorecard.h"

#include "visual_score_scheda_in_corso.h"
#include "visual_score_widgets_p.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/disposizione.h"
#include "toolkit/pagina.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace visual_score {

Scorecard::Scorecard(const SchedaInCorso &scheda, tk::Pagina *pagina, bool solaLettura)
    : QObject(pagina), m_scheda(scheda), m_pagina(pagina), m_solaLettura(solaLettura)
{
}

int Scorecard::colonne(int w, int bersagli)
{
    // The width picks a column count, capped by the number of targets and never below 1. For
    // example, w = 500 with 5 targets gives 3 columns, while w = 1200 with 3 targets gives 3.
    const int perLarghezza = w < 270 ? 1 : w < 360 ? 2 : w < 600 ? 3 : w < 800 ? 4 : w < 1000 ? 6 : 12;
    return std::max(1, std::min(bersagli, perLarghezza));
}

bool Scorecard::daRiadattare(int larghezza) const
{
    // m_colonneCostruite starts at 0 and colonne never returns 0, so this is true before the first
    // build.
    return colonne(larghezza, m_scheda.scheda().bersagli) != m_colonneCostruite;
}

void Scorecard::_buildScoreView(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    const SchedaVisuale &scheda = m_scheda.scheda();
    const VisualeConfig &config = m_scheda.config();
    auto *titolo = tk::etichetta(QStringLiteral("Totale: %1").arg(m_scheda.totale()),
                                 {.dimensione = t.testoTitoloBarra, .grassetto = true,
                                  .colore = tk::Ruolo::TestoBarraTitolo, .allineamento = Qt::AlignCenter,
                                  .aCapo = false});
    titolo->setObjectName(QStringLiteral("titoloTotale"));
    m_pagina->barraTitolo()->impostaWidgetTitolo(titolo);

    // The list body goes into cell 0,0 here, and the floating layer is added to the same cell at
    // the end, so it sits on top.
    auto *griglia = new QGridLayout(area);
    griglia->setContentsMargins(0, 0, 0, 0);
    auto *corpo = new QWidget;
    griglia->addWidget(corpo, 0, 0);
    auto *col = tk::colonnaScorrevole(corpo, QStringLiteral("scorecard"), t.margine);
    col->setSpacing(t.spaziatura);

    const int B = scheda.bersagli;
    const int N = colonne(m_pagina->width(), B);
    m_colonneCostruite = N;
    // Rounded-up division gives the rows per end. For example, B = 5 and N = 3 give 2 rows:
    // targets 0-2 on the first row, and targets 3-4 plus one blank cell on the second.
    const int righePerVolee = (B + N - 1) / N;

    // Scorecard: a grid on the divider colour, 1 pixel apart, so the gaps are the lines.
    auto *card = new tk::Card;
    card->setObjectName(QStringLiteral("cardScorecard"));
    card->impostaPadding(0);
    auto *tabella = new QWidget;
    tabella->setObjectName(QStringLiteral("tabellaScore"));
    tk::riempi(tabella, tk::Ruolo::Divisore);
    auto *g = new QGridLayout(tabella);
    g->setSpacing(1);
    g->setContentsMargins(0, 0, 0, 0);
    // Column 0 is the end number, 1..N the targets, N+1 the end's sum, N+2 the running sum and N+3
    // the rosette button; row 0 holds these headers.
    auto intestazione = [&](const QString &testo, int colonna) {
        g->addWidget(etichettaCella(testo, true, tk::Ruolo::Testo, tk::Ruolo::PrimarioTenue), 0, colonna);
    };
    intestazione(QStringLiteral("Vol."), 0);
    for (int c = 0; c < N; ++c)
        intestazione(B == 1 ? QStringLiteral("B1") : QStringLiteral("Bersagli"), 1 + c);
    intestazione(QStringLiteral("Tot."), N + 1);
    intestazione(QStringLiteral("Cum."), N + 2);
    intestazione(QStringLiteral("🎯"), N + 3);
    for (int c = 0; c < N; ++c)
        g->setColumnStretch(1 + c, 1);

    int riga = 1;
    for (int e = 0; e < scheda.volee.size(); ++e) {
        const VoleeFrecce &volee = scheda.volee[e];
        // riga runs over the rows of all ends, starting after the header row.
        for (int r = 0; r < righePerVolee; ++r, ++riga) {
            // The end number goes only on an end's first row; its sums and rosette button go only
            // on its last row.
            const bool prima = r == 0, ultima = r == righePerVolee - 1;
            g->addWidget(etichettaCella(prima ? QString::number(e + 1) : QString(), true), riga, 0);
            for (int c = 0; c < N; ++c) {
                const int b = r * N + c;
                // Cells past the last target are still filled, so the divider lines stay complete
                // across the row.
                if (b >= B) {
                    g->addWidget(etichettaCella(QString(), false), riga, 1 + c);
                    continue;
                }
                // An end holding fewer targets than B shows an empty face for the missing ones;
                // the B1, B2... label is shown only when there are several targets.
                auto *cella = new CellaBersaglio(config, scheda.compound,
                                                 b < volee.size() ? volee[b] : BersaglioFrecce(),
                                                 B > 1 ? QStringLiteral("B%1").arg(b + 1) : QString());
                cella->setObjectName(QStringLiteral("cella_%1_%2").arg(e).arg(b));
                // Every target cell of an end emits that end's index, captured by value.
                cella->clic = [this, e] { emit voleeScelta(e); };
                g->addWidget(cella, riga, 1 + c);
            }
            auto *tot = etichettaCella(ultima ? QString::number(m_scheda.voleeSum(e)) : QString(), true,
                                       tk::Ruolo::TestoAccento);
            auto *cum = etichettaCella(ultima ? QString::number(m_scheda.cumSum(e)) : QString(), false);
            // The object names are set only on the last row, so each name appears once per end.
            if (ultima) {
                tot->setObjectName(QStringLiteral("totaleVolee%1").arg(e));
                cum->setObjectName(QStringLiteral("cumulativoVolee%1").arg(e));
            }
            g->addWidget(tot, riga, N + 1);
            g->addWidget(cum, riga, N + 2);
            if (ultima) {
                auto *contenitore = new QWidget;
                // The card-surface fill hides the divider colour around the small button.
                tk::riempi(contenitore, tk::Ruolo::SuperficieCard);
                auto *l = new QHBoxLayout(contenitore);
                l->setContentsMargins(0, 0, 0, 0);
                l->addWidget(pulsanteRosata(QStringLiteral("rosataVolee%1").arg(e),
                                            [this, e] { emit rosataScelta(Rosata::Modo::volee, e); }),
                             0, Qt::AlignCenter);
                g->addWidget(contenitore, riga, N + 3);
            } else {
                g->addWidget(etichettaCella(QString(), false), riga, N + 3);
            }
        }
    }
    card->colonna()->addWidget(tabella);
    col->addWidget(card);

    // Averages by arrow number.
    auto *stat = new tk::Card;
    stat->setObjectName(QStringLiteral("cardStatistiche"));
    stat->colonna()->addWidget(tk::etichetta(QStringLiteral("Statistiche per Freccia"), tk::StileTesto::Titolo));
    // One row for each arrow number from 1 to frecce; the sum and count from puntiFreccia are
    // formatted by testoFrecciaMedia.
    for (int n = 1; n <= scheda.frecce; ++n) {
        const SchedaVisuale::PuntiFreccia punti = scheda.puntiFreccia(n, config);
        auto *r = new QHBoxLayout;
        r->addWidget(new DiscoFreccia(n));
        auto *media = tk::etichetta(QStringLiteral("Media: ") + testoFrecciaMedia(punti.somma, punti.conteggio));
        media->setObjectName(QStringLiteral("mediaFreccia%1").arg(n));
        r->addWidget(media, 1);
        r->addWidget(pulsanteRosata(QStringLiteral("rosataFreccia%1").arg(n),
                                    [this, n] { emit rosataScelta(Rosata::Modo::arrow, n); }));
        stat->colonna()->addLayout(r);
    }
    col->addWidget(stat);

    // The per-target rosettes are shown only when there is more than one target.
    if (B > 1) {
        auto *rosate = new tk::Card;
        rosate->setObjectName(QStringLiteral("cardRosateBersaglio"));
        rosate->colonna()->addWidget(tk::etichetta(QStringLiteral("Rosate per Bersaglio"), tk::StileTesto::Titolo));
        for (int b = 0; b < B; ++b) {
            const int somma = scheda.totaleBersaglio(b, config);
            auto *r = new QHBoxLayout;
            r->addWidget(tk::etichetta(QStringLiteral("Bersaglio %1").arg(b + 1), tk::StileTesto::Grassetto));
            auto *tot = tk::etichetta(QStringLiteral("Totale: %1").arg(somma));
            tot->setObjectName(QStringLiteral("totaleBersaglio%1").arg(b));
            r->addWidget(tot, 1);
            r->addWidget(pulsanteRosata(QStringLiteral("rosataBersaglio%1").arg(b),
                                        [this, b] { emit rosataScelta(Rosata::Modo::target, b); }));
            rosate->colonna()->addLayout(r);
        }
        col->addWidget(rosate);
    }
    // The extra space lets the bottom of the list scroll clear of the floating buttons that sit
    // over it.
    col->addSpacing(80);
    col->addStretch();

    // Floating buttons over the list.
    auto *flottanti = new QWidget;
    // Translucent, so the list stays visible behind the button column.
    flottanti->setAttribute(Qt::WA_TranslucentBackground);
    auto *fc = new QVBoxLayout(flottanti);
    fc->setContentsMargins(t.margine, t.margine, t.margine, t.margine);
    fc->setSpacing(12);
    auto *fab = new tk::PulsanteFlottante;
    fab->setObjectName(QStringLiteral("rosataTotale"));
    fab->imposta(QStringLiteral("track_changes"), QStringLiteral("Rosata Totale"),
                 [this] { emit rosataScelta(Rosata::Modo::total, -1); });
    fc->addWidget(fab, 0, Qt::AlignRight);
    if (!m_solaLettura) {
        auto *aggiungi = tk::pulsante(QStringLiteral("Aggiungi Volée"), tk::TipoPulsante::Pieno, QStringLiteral("add"));
        aggiungi->setObjectName(QStringLiteral("aggiungiVolee"));
        aggiungi->setMinimumHeight(tk::tema().altezzaPulsanteModulo);
        // Disabled once the sheet holds massimoVolee ends, the same limit the rules enforce.
        aggiungi->setEnabled(scheda.volee.size() < SchedaInCorso::massimoVolee);
        connect(aggiungi, &QPushButton::clicked, this, &Scorecard::aggiuntaScelta);
        fc->addWidget(aggiungi, 0, Qt::AlignRight);
    }
    // With an alignment, the layer takes only its own size in the corner, so the rest of the list
    // still receives clicks.
    griglia->addWidget(flottanti, 0, 0, Qt::AlignRight | Qt::AlignBottom);
}

} // namespace visual_score
