// The five views of the visual score page: settings, scorecard, target
// selection, arrow placement and rosette. Each builds from the page's state.
#include "native_visual_score_page.h"

#include "visual_score_rosette_view.h"
#include "visual_score_target_area.h"
#include "visual_score_widgets_p.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/dialoghi.h"
#include "toolkit/disposizione.h"
#include "toolkit/icone.h"
#include "toolkit/interruttore.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace visual_score;

// ---- Views -----------------------------------------------------------------------------

void NativeVisualScorePage::_impostaTitolo(QWidget *titolo)
{
    // The bar deletes the previous content later; hide it now so that it never
    // shows (or takes a click) beside the new one.
    if (m_titolo && m_titolo != titolo)
        m_titolo->hide();
    // The new widget is remembered so the next call can hide it; setup passes nullptr, which
    // leaves nothing to hide next time.
    barraTitolo()->impostaWidgetTitolo(titolo);
    m_titolo = titolo;
}

void NativeVisualScorePage::costruisci(QWidget *area)
{
    // m_area and m_rosetta are kept across rebuilds, so each is hidden unless its own view is the
    // one being built.
    if (m_vista != ViewState::target)
        m_area->hide();
    if (m_vista != ViewState::rosette)
        m_rosetta->hide();
    // Every build starts with the floating button hidden, an empty action list and no title text;
    // each view then sets only what it needs.
    impostaPulsanteFlottanteVisibile(false);
    auto *barra = barraTitolo();
    barra->impostaAzioni({});
    barra->impostaTitolo(QString());
    // Only setup and score use the bar's automatic back button. The inner views get their own back
    // action from titoloInterno instead.
    const bool esterna = m_vista == ViewState::setup || m_vista == ViewState::score;
    barra->impostaIndietro(esterna ? tk::BarraTitolo::Indietro::Auto : tk::BarraTitolo::Indietro::Mai);
    switch (m_vista) {
    case ViewState::setup:
        _buildSetupView(area);
        break;
    case ViewState::score:
        _buildScoreView(area);
        break;
    case ViewState::targetSelection:
        _buildTargetSelectionView(area);
        break;
    case ViewState::target:
        _buildTargetView(area);
        break;
    case ViewState::rosette:
        _buildRosetteView(area);
        break;
    }
}

void NativeVisualScorePage::_buildSetupView(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    // Setup shows a plain title text rather than a title widget, so nullptr clears the previous
    // widget.
    _impostaTitolo(nullptr);
    barraTitolo()->impostaTitolo(QStringLiteral("Impostazioni Iniziali"));
    barraTitolo()->impostaAzioni({{.icona = QStringLiteral("info_outline"),
                                   .suggerimento = QStringLiteral("Informazioni"),
                                   .azione = [this] { _mostraInfoSetup(); }}});

    auto *col = tk::colonnaScorrevole(area, QStringLiteral("impostazioni"));
    col->addStretch();
    auto *card = new tk::Card;
    card->setObjectName(QStringLiteral("cardImpostazioni"));
    auto *c = card->colonna();
    c->setSpacing(10);
    auto *titolo = tk::etichetta(QStringLiteral("Score Visuale"), {.stile = tk::StileTesto::Grande,
                                                                   .colore = tk::Ruolo::TestoAccento,
                                                                   .allineamento = Qt::AlignCenter});
    c->addWidget(titolo);

    // `imposta` is a pointer to a page member function and is called with this->*imposta. Each
    // call adds a bold label showing the value, and a 1-12 slider with one tick per step.
    auto cursore = [&](const QString &testo, int valore, const QString &nome, auto imposta) {
        auto *l = tk::etichetta(testo + QString::number(valore), tk::StileTesto::Grassetto);
        l->setObjectName(nome + QStringLiteral("Etichetta"));
        c->addWidget(l);
        auto *s = new QSlider(Qt::Horizontal);
        s->setObjectName(nome);
        s->setRange(1, 12);
        s->setPageStep(1);
        s->setTickPosition(QSlider::TicksBelow);
        s->setTickInterval(1);
        s->setValue(valore);
        s->setToolTip(QString::number(valore));
        // The label, slider and text are captured by value, so each slider updates its own label
        // and tooltip before handing the value to the page.
        connect(s, &QSlider::valueChanged, this, [this, l, s, testo, imposta](int v) {
            l->setText(testo + QString::number(v));
            s->setToolTip(QString::number(v));
            (this->*imposta)(v);
        });
        c->addWidget(s);
    };
    // Both sliders start from the sheet's current settings.
    cursore(QStringLiteral("Frecce per volée: "), m_scheda.frecce, QStringLiteral("cursoreFrecce"),
            &NativeVisualScorePage::impostaFrecceVolee);
    cursore(QStringLiteral("Bersagli per volée: "), m_scheda.bersagli, QStringLiteral("cursoreBersagli"),
            &NativeVisualScorePage::impostaBersagliVolee);

    // The compound switch appears only for the two faces config40 and config40R, which are
    // compared by address.
    if (m_config == &VisualeConfig::config40() || m_config == &VisualeConfig::config40R()) {
        auto *riga = new QHBoxLayout;
        auto *testi = new QVBoxLayout;
        testi->setSpacing(0);
        testi->addWidget(tk::etichetta(QStringLiteral("Arco Compound"), tk::StileTesto::Grassetto));
        testi->addWidget(tk::etichetta(QStringLiteral("Il 10 vale solo sulla X"), tk::StileTesto::Piccolo));
        riga->addLayout(testi, 1);
        auto *sw = new tk::Interruttore;
        sw->setObjectName(QStringLiteral("interruttoreCompound"));
        sw->setChecked(m_scheda.compound);
        sw->setToolTip(QStringLiteral("Arco Compound"));
        sw->setAccessibleName(QStringLiteral("Arco Compound"));
        // Each toggle goes straight to impostaArcoCompound with the new state.
        connect(sw, &QAbstractButton::toggled, this, &NativeVisualScorePage::impostaArcoCompound);
        riga->addWidget(sw);
        c->addLayout(riga);
    }
    auto *inizia = tk::pulsante(QStringLiteral("Inizia Score →"), tk::TipoPulsante::Pieno);
    inizia->setObjectName(QStringLiteral("iniziaScore"));
    inizia->setMinimumHeight(44);
    // Starting the score is handled by iniziaScore on the page.
    connect(inizia, &QPushButton::clicked, this, &NativeVisualScorePage::iniziaScore);
    c->addSpacing(8);
    c->addWidget(inizia);
    // A form: as wide as the window allows, at most the theme's form width, centred.
    auto *centrata = new tk::ColonnaCentrata(t.larghezzaModulo);
    centrata->colonna()->addWidget(card);
    col->addWidget(centrata);
    col->addStretch();
}

void NativeVisualScorePage::_mostraInfoSetup()
{
    // An information dialog about the three settings, with one primary "Capito" action.
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Come funziona?")});
    auto *testo = tk::etichetta(
        QStringLiteral("Configura le regole per questa sessione di tiro:\n\n"
                       "• Frecce per volée: quante frecce tiri ogni volta.\n"
                       "• Bersagli per volée: se usi visuali multiple (es. visuale tripla = 3 bersagli).\n"
                       "• Arco Compound: se attivo, il punteggio di 10 viene assegnato solo se tocchi "
                       "l'anello interno della X."),
        tk::StileTesto::Corpo);
    testo->setWordWrap(true);
    d->contenuto()->addWidget(testo);
    d->aggiungiAzione(QStringLiteral("Capito"), tk::Dialogo::Ruolo::Primaria);
    d->mostra(this);
}

void NativeVisualScorePage::_buildScoreView(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    auto *titolo = tk::etichetta(QStringLiteral("Totale: %1").arg(grandSum()),
                                 {.dimensione = t.testoTitoloBarra, .grassetto = true,
                                  .colore = tk::Ruolo::TestoBarraTitolo, .allineamento = Qt::AlignCenter,
                                  .aCapo = false});
    titolo->setObjectName(QStringLiteral("titoloTotale"));
    // The total label replaces the title text in the bar.
    _impostaTitolo(titolo);

    auto *griglia = new QGridLayout(area);
    griglia->setContentsMargins(0, 0, 0, 0);
    auto *corpo = new QWidget;
    griglia->addWidget(corpo, 0, 0);
    auto *col = tk::colonnaScorrevole(corpo, QStringLiteral("scorecard"), t.margine);
    col->setSpacing(t.spaziatura);

    const int B = m_scheda.bersagli;
    // The column count is chosen from the page's own width and stored in m_colonneCostruite, for
    // comparison after a resize.
    const int N = colonneBersagli(width(), B);
    m_colonneCostruite = N;
    // Rows per end, rounded up. For example, 7 targets in 3 columns give 3 rows, with the last row
    // holding target 6 and two blank cells.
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
    // One block of righePerVolee rows is built per stored end; grid row 0 holds the headers.
    for (int e = 0; e < m_scheda.volee.size(); ++e) {
        const VoleeFrecce &volee = m_scheda.volee[e];
        for (int r = 0; r < righePerVolee; ++r, ++riga) {
            const bool prima = r == 0, ultima = r == righePerVolee - 1;
            g->addWidget(etichettaCella(prima ? QString::number(e + 1) : QString(), true), riga, 0);
            for (int c = 0; c < N; ++c) {
                const int b = r * N + c;
                // Blank cells past the last target keep the 1-pixel divider grid unbroken.
                if (b >= B) {
                    g->addWidget(etichettaCella(QString(), false), riga, 1 + c);
                    continue;
                }
                // A missing target in a shorter end is drawn as an empty face.
                auto *cella = new CellaBersaglio(*m_config, m_scheda.compound,
                                                 b < volee.size() ? volee[b] : BersaglioFrecce(),
                                                 B > 1 ? QStringLiteral("B%1").arg(b + 1) : QString());
                cella->setObjectName(QStringLiteral("cella_%1_%2").arg(e).arg(b));
                // A tap on any target cell opens that end through apriVolee, with the end index
                // captured by value.
                cella->clic = [this, e] { apriVolee(e); };
                g->addWidget(cella, riga, 1 + c);
            }
            // Sums are shown only on the end's last row, next to its rosette button.
            auto *tot = etichettaCella(ultima ? QString::number(voleeSum(e)) : QString(), true, tk::Ruolo::TestoAccento);
            auto *cum = etichettaCella(ultima ? QString::number(cumSum(e)) : QString(), false);
            if (ultima) {
                tot->setObjectName(QStringLiteral("totaleVolee%1").arg(e));
                cum->setObjectName(QStringLiteral("cumulativoVolee%1").arg(e));
            }
            g->addWidget(tot, riga, N + 1);
            g->addWidget(cum, riga, N + 2);
            if (ultima) {
                auto *contenitore = new QWidget;
                tk::riempi(contenitore, tk::Ruolo::SuperficieCard);
                auto *l = new QHBoxLayout(contenitore);
                l->setContentsMargins(0, 0, 0, 0);
                l->addWidget(pulsanteRosata(QStringLiteral("rosataVolee%1").arg(e),
                                            [this, e] { apriRosata(ModoRosata::volee, e); }),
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
    // One average per arrow number, from 1 to the sheet's arrow count.
    for (int n = 1; n <= m_scheda.frecce; ++n) {
        const SchedaVisuale::PuntiFreccia punti = m_scheda.puntiFreccia(n, *m_config);
        auto *r = new QHBoxLayout;
        r->addWidget(new DiscoFreccia(n));
        auto *media = tk::etichetta(QStringLiteral("Media: ") + testoFrecciaMedia(punti.somma, punti.conteggio));
        media->setObjectName(QStringLiteral("mediaFreccia%1").arg(n));
        r->addWidget(media, 1);
        r->addWidget(pulsanteRosata(QStringLiteral("rosataFreccia%1").arg(n),
                                    [this, n] { apriRosata(ModoRosata::arrow, n); }));
        stat->colonna()->addLayout(r);
    }
    col->addWidget(stat);

    // Rosettes per target appear only when there is more than one target; each total covers every
    // end.
    if (B > 1) {
        auto *rosate = new tk::Card;
        rosate->setObjectName(QStringLiteral("cardRosateBersaglio"));
        rosate->colonna()->addWidget(tk::etichetta(QStringLiteral("Rosate per Bersaglio"), tk::StileTesto::Titolo));
        for (int b = 0; b < B; ++b) {
            const int somma = m_scheda.totaleBersaglio(b, *m_config);
            auto *r = new QHBoxLayout;
            r->addWidget(tk::etichetta(QStringLiteral("Bersaglio %1").arg(b + 1), tk::StileTesto::Grassetto));
            auto *tot = tk::etichetta(QStringLiteral("Totale: %1").arg(somma));
            tot->setObjectName(QStringLiteral("totaleBersaglio%1").arg(b));
            r->addWidget(tot, 1);
            r->addWidget(pulsanteRosata(QStringLiteral("rosataBersaglio%1").arg(b),
                                        [this, b] { apriRosata(ModoRosata::target, b); }));
            rosate->colonna()->addLayout(r);
        }
        col->addWidget(rosate);
    }
    // The extra space keeps the last card clear of the floating buttons over the list's
    // bottom-right corner.
    col->addSpacing(80);
    col->addStretch();

    // Floating buttons over the list.
    auto *flottanti = new QWidget;
    flottanti->setAttribute(Qt::WA_TranslucentBackground);
    auto *fc = new QVBoxLayout(flottanti);
    fc->setContentsMargins(t.margine, t.margine, t.margine, t.margine);
    fc->setSpacing(12);
    auto *fab = new tk::PulsanteFlottante;
    fab->setObjectName(QStringLiteral("rosataTotale"));
    fab->imposta(QStringLiteral("track_changes"), QStringLiteral("Rosata Totale"),
                 [this] { apriRosata(ModoRosata::total, -1); });
    fc->addWidget(fab, 0, Qt::AlignRight);
    if (!m_solaLettura) {
        auto *aggiungi = tk::pulsante(QStringLiteral("Aggiungi Volée"), tk::TipoPulsante::Pieno, QStringLiteral("add"));
        aggiungi->setObjectName(QStringLiteral("aggiungiVolee"));
        aggiungi->setMinimumHeight(48);
        // The add button is disabled at massimoVolee ends and is absent on a read-only page.
        aggiungi->setEnabled(m_scheda.volee.size() < massimoVolee);
        connect(aggiungi, &QPushButton::clicked, this, &NativeVisualScorePage::aggiungiVoleeDaScorecard);
        fc->addWidget(aggiungi, 0, Qt::AlignRight);
    }
    // Aligned to the bottom-right corner, the layer covers only its buttons, so the list under it
    // stays usable.
    griglia->addWidget(flottanti, 0, 0, Qt::AlignRight | Qt::AlignBottom);
}

void NativeVisualScorePage::_buildTargetSelectionView(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    // The title shows the 1-based end number; its back action returns to the scorecard.
    _impostaTitolo(titoloInterno(QStringLiteral("Volée %1 - Scegli Bersaglio").arg(m_voleeCorrente + 1), QString(),
                                 [this] { mostraVista(ViewState::score); }));

    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *griglia = new GrigliaSchede;
    griglia->setObjectName(QStringLiteral("grigliaBersagli"));
    for (int b = 0; b < m_scheda.bersagli; ++b) {
        // The points shown on each card are that target's points in the current end only, not
        // across the sheet.
        const int punti = m_scheda.totaleBersaglio(b, *m_config, m_voleeCorrente);
        auto *scheda = new SchedaBersaglio(*m_config, m_scheda.volee, m_voleeCorrente, b, punti);
        // Choosing a card enters that target through scegliBersaglio.
        scheda->clic = [this, b] { scegliBersaglio(b); };
        griglia->aggiungi(scheda);
    }
    auto *s = tk::scorrimento(griglia, Qt::Vertical);
    s->setObjectName(QStringLiteral("scorrimentoBersagli"));
    // The card grid takes all spare height, keeping the end bar at the bottom.
    col->addWidget(s, 1);

    auto *barra = new QWidget;
    barra->setObjectName(QStringLiteral("barraVolee"));
    tk::riempi(barra, tk::Ruolo::Superficie);
    auto *r = new QHBoxLayout(barra);
    r->setContentsMargins(t.margine, 8, t.margine, 8);
    auto *prec = tk::pulsante(QStringLiteral("Prec"), tk::TipoPulsante::Tonale, QStringLiteral("arrow_back"));
    prec->setObjectName(QStringLiteral("voleePrecedente"));
    // Prec is disabled on the first end.
    prec->setEnabled(m_voleeCorrente > 0);
    connect(prec, &QPushButton::clicked, this, &NativeVisualScorePage::voleePrecedente);
    r->addWidget(prec);
    auto *mezzo = tk::etichetta(QStringLiteral("Volée %1 / %2").arg(m_voleeCorrente + 1).arg(m_scheda.volee.size()),
                                tk::StileTesto::Grassetto);
    mezzo->setObjectName(QStringLiteral("numeroVolee"));
    mezzo->setWordWrap(false);
    mezzo->setAlignment(Qt::AlignCenter);
    r->addWidget(mezzo, 1);
    // On the last end the forward button reads "Nuova" and calls nuovaVoleeDaSelezione; otherwise
    // it reads "Succ" and steps to the next end. For example, on end 3 of 3 it reads "Nuova".
    const bool ultima = m_voleeCorrente >= m_scheda.volee.size() - 1;
    auto *succ = tk::pulsante(ultima ? QStringLiteral("Nuova") : QStringLiteral("Succ"), tk::TipoPulsante::Pieno,
                              QStringLiteral("arrow_forward"));
    succ->setObjectName(QStringLiteral("voleeSuccessiva"));
    // Right-to-left places the arrow icon after the text.
    succ->setLayoutDirection(Qt::RightToLeft);
    connect(succ, &QPushButton::clicked, this, ultima ? &NativeVisualScorePage::nuovaVoleeDaSelezione
                                                      : &NativeVisualScorePage::voleeSuccessiva);
    r->addWidget(succ);
    col->addWidget(barra);
}

void NativeVisualScorePage::_buildTargetView(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    // The help icon uses the title-bar text colour, so it matches the bar.
    auto *aiuto = tk::pulsanteIcona(QStringLiteral("help_outline"), QStringLiteral("Aiuto"), nullptr, t.testoBarraTitolo);
    aiuto->setObjectName(QStringLiteral("aiuto"));
    connect(aiuto, &QToolButton::clicked, this, &NativeVisualScorePage::_mostraInfoTarget);
    // The title bar shows the running sum of the current end.
    auto *tot = tk::etichetta(QStringLiteral("Tot: %1").arg(voleeSum(m_voleeCorrente)),
                              {.stile = tk::StileTesto::Grande, .colore = tk::Ruolo::TestoBarraTitolo,
                               .aCapo = false});
    tot->setObjectName(QStringLiteral("totaleVoleeCorrente"));
    const bool unBersaglio = m_scheda.bersagli == 1;
    // Back goes to the scorecard when there is one target, and to target selection otherwise; the
    // choice is fixed when the view is built.
    _impostaTitolo(titoloInterno(
        QStringLiteral("Volée %1 · B%2").arg(m_voleeCorrente + 1).arg(m_bersaglioCorrente + 1), QString(),
        [this, unBersaglio] { mostraVista(unBersaglio ? ViewState::score : ViewState::targetSelection); },
        {aiuto, tot}));

    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // Arrow strip.
    auto *striscia = new QWidget;
    auto *chips = new QHBoxLayout(striscia);
    chips->setContentsMargins(t.margine, 6, t.margine, 6);
    chips->setSpacing(6);
    const VoleeFrecce vuota;
    // When the cursor is past the stored ends or targets, the references bind to the local empty
    // containers, so the strip still builds with no arrow marked as placed.
    const VoleeFrecce &volee = m_voleeCorrente < m_scheda.volee.size() ? m_scheda.volee[m_voleeCorrente] : vuota;
    const BersaglioFrecce nessuna;
    const BersaglioFrecce &bersaglio = m_bersaglioCorrente < volee.size() ? volee[m_bersaglioCorrente] : nessuna;
    // Checks only the current target, not the whole end.
    auto posizionata = [&](int n) {
        return std::any_of(bersaglio.begin(), bersaglio.end(), [n](const Freccia &f) { return f.numero == n; });
    };
    chips->addStretch();
    for (int n = 1; n <= m_scheda.frecce; ++n) {
        // Each chip shows whether its arrow is on this target and whether it is the chosen one; a
        // click calls scegliFreccia.
        auto *chip = new ChipFreccia(n, posizionata(n), n == m_frecciaSelezionata);
        connect(chip, &QAbstractButton::clicked, this, [this, n] { scegliFreccia(n); });
        chips->addWidget(chip);
    }
    chips->addStretch();
    tk::riempi(striscia, tk::Ruolo::PrimarioTenue);
    auto *s = tk::scorrimento(striscia, Qt::Horizontal);
    s->setObjectName(QStringLiteral("strisciaFrecce"));
    s->setFixedHeight(diametroChip + 4 + 12 + 10);
    col->addWidget(s);

    // The persistent area is refreshed before it is put back into the layout and shown.
    _aggiornaArea();
    col->addWidget(m_area, 1);
    m_area->show();

    auto *righe = new QWidget;
    tk::riempi(righe, tk::Ruolo::Superficie);
    auto *r = new QHBoxLayout(righe);
    r->setContentsMargins(t.margine, 8, t.margine, 8);
    // "← B. Prec" steps back one target; on target 0 the label reads "← Prec", since the step goes
    // to the previous end.
    auto *prec = tk::pulsante(m_bersaglioCorrente > 0 ? QStringLiteral("← B. Prec") : QStringLiteral("← Prec"),
                              tk::TipoPulsante::Tonale);
    prec->setObjectName(QStringLiteral("bersaglioPrecedente"));
    // Disabled only at end 0, target 0, where bersaglioPrecedente has nowhere to go.
    prec->setEnabled(m_voleeCorrente > 0 || m_bersaglioCorrente > 0);
    connect(prec, &QPushButton::clicked, this, &NativeVisualScorePage::bersaglioPrecedente);
    r->addWidget(prec, 1);
    auto *cestino = tk::pulsante(QString(), tk::TipoPulsante::Pericolo, QStringLiteral("delete"));
    cestino->setObjectName(QStringLiteral("cestino"));
    cestino->setToolTip(QStringLiteral("Elimina freccia"));
    cestino->setAccessibleName(QStringLiteral("Elimina freccia"));
    cestino->setIconSize(QSize(24, 24));
    cestino->setFixedSize(56, 44);
    // The bin is enabled only when the chosen arrow is on the current target.
    cestino->setEnabled(posizionata(m_frecciaSelezionata));
    connect(cestino, &QPushButton::clicked, this, &NativeVisualScorePage::eliminaFrecciaSelezionata);
    r->addWidget(cestino);
    // On the last target the forward button reads "Succ →", since bersaglioSuccessivo then moves
    // to the next end.
    const bool ultimoBersaglio = m_bersaglioCorrente >= m_scheda.bersagli - 1;
    auto *succ = tk::pulsante(ultimoBersaglio ? QStringLiteral("Succ →") : QStringLiteral("B. Succ →"),
                              tk::TipoPulsante::Pieno);
    succ->setObjectName(QStringLiteral("bersaglioSuccessivo"));
    connect(succ, &QPushButton::clicked, this, &NativeVisualScorePage::bersaglioSuccessivo);
    r->addWidget(succ, 1);
    col->addWidget(righe);
}

void NativeVisualScorePage::_mostraInfoTarget()
{
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Inserimento Punti")});
    auto *testo = tk::etichetta(
        QStringLiteral("• Posiziona la freccia: Tocca lo schermo, tieni premuto e trascina il dito. La freccia "
                       "seguirà i tuoi movimenti.\n\n"
                       "• Lente d'ingrandimento: Guarda il cerchio in alto mentre trascini per posizionare la "
                       "freccia con precisione estrema, senza che il tuo dito copra il centro.\n\n"
                       "• Regola Line-Cutter: Il cerchio che posizioni ha lo spessore dell'asta reale. Se il bordo "
                       "del cerchio tocca o taglia la riga nera/bianca, ti viene assegnato il punteggio superiore!\n\n"
                       "• Eliminare/Cambiare: Usa il pannello in alto per selezionare una freccia diversa o premi il "
                       "cestino rosso per cancellarla."),
        tk::StileTesto::Corpo);
    testo->setWordWrap(true);
    // The long help text sits in a scroll area at least 220 pixels high, so it fits in the dialog.
    auto *s = tk::scorrimento(testo, Qt::Vertical);
    s->setMinimumHeight(220);
    d->contenuto()->addWidget(s);
    d->aggiungiAzione(QStringLiteral("Capito"), tk::Dialogo::Ruolo::Primaria);
    d->mostra(this);
}

void NativeVisualScorePage::_buildRosetteView(QWidget *area)
{
    // The rosette title and subtitle come from the page; back returns to the scorecard.
    _impostaTitolo(titoloInterno(titoloRosata(), sottotitoloRosata(), [this] { mostraVista(ViewState::score); }));
    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    // The rosette is given new arrows only when frecceRosata() differs from the arrows it already
    // holds.
    if (m_rosetta->frecce() != frecceRosata())
        m_rosetta->impostaFrecce(*m_config, frecceRosata());
    col->addWidget(m_rosetta, 1);
    // Shown explicitly because costruisci hides this persistent widget in every other view.
    m_rosetta->show();
}
