/*
 * Builds the year screen's report tab: a background computation of the report from the movements,
 * the year and the period and group parameters, then a widget tree with the totals, per-category
 * print checkboxes and the PDF options. Every input change goes through `calcola`, which counts
 * turns in `m_turno` so that only the newest computation's result is kept. Display goes through
 * `aggiorna`, which rebuilds only while the tab is visible and otherwise leaves `m_daCostruire`
 * for `showEvent`. Print choices (excluded categories and the two options) live in members read by
 * `datiStampa` when the PDF is asked for.
 */
#include "Contabilita/scheda_resoconto.h"

#include "Contabilita/colori.h"
#include "Contabilita/filtri_movimenti.h"
#include "toolkit/campo_testo.h"
#include "toolkit/card.h"
#include "toolkit/dialoghi.h"
#include "toolkit/disposizione.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/lavori.h"
#include "toolkit/pulsanti.h"
#include "toolkit/scelta_data.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

SchedaResoconto::SchedaResoconto(AnnoContabile anno, QWidget *genitore) : QWidget(genitore), m_anno(std::move(anno))
{
    // Zero margins on the outer layout, which only ever holds `m_corpo`; each rebuild replaces
    // that one body widget.
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    // The amount colours depend on the theme (colori.h).
    connect(&tk::GestoreTema::istanza(), &tk::GestoreTema::temaCambiato, this, [this] { aggiorna(); });
    // First display: built now if already visible, otherwise deferred to the first `showEvent`.
    aggiorna();
}

void SchedaResoconto::impostaAttesa(bool attesa)
{
    m_attesa = attesa;
    // Raising the turn means a `calcola` still in flight finds a different turn when it resumes
    // and drops its result, so the spinner stays until new movements start a fresh computation.
    if (attesa)
        ++m_turno;   // a report under way belongs to the old movements
    aggiorna();
}

void SchedaResoconto::impostaMovimenti(Movimenti movimenti)
{
    m_movimenti = std::move(movimenti);
    // Waiting is set before `calcola` so it shows the spinner, not the previous movements' report,
    // while the new one is computed.
    m_attesa = true;
    calcola();
}

void SchedaResoconto::ricalcola()
{
    // Unlike `impostaMovimenti` it leaves `m_attesa` alone, so when not waiting the old report
    // stays on screen until the new result replaces it.
    calcola();
}

// On a worker, with copies of the inputs; a newer input drops this result.
QCoro::Task<> SchedaResoconto::calcola()
{
    tk::Guardia g(this);
    // Each call takes a new turn. Example: a run takes turn 5, then a period change starts turn 6;
    // when the first run returns, 5 differs from 6 and its result is thrown away.
    const int turno = ++m_turno;
    if (m_attesa)
        aggiorna();   // the spinner until the new movements' report
    // The lambda captures `m_movimenti`, the dereferenced year and the parameters by value, so
    // edits made on the UI thread during the computation don't reach it.
    auto lavoro = tk::inBackground([m = m_movimenti, anno = *m_anno, p = m_parametri] {
        return calcolaResoconto(anno, *m, p);
    });
    Resoconto r = co_await lavoro;
    // If the widget went away during the wait, stop before touching any member.
    TK_ESCI_SE_CHIUSA(g);
    // A newer call or `impostaAttesa` has moved the turn on: this result is stale.
    if (turno != m_turno)
        co_return;
    m_resoconto = std::move(r);
    m_attesa = false;
    aggiorna();
}

DatiStampa SchedaResoconto::datiStampa() const
{
    DatiStampa d;
    // Excluded categories are taken out of the lists only; the totals below come from the full
    // report, so unticking a category leaves the printed totals unchanged.
    d.entrate = m_resoconto.entrate.senza(m_categorieEscluse);
    d.uscite = m_resoconto.uscite.senza(m_categorieEscluse);
    d.mostraCassaBanca = m_mostraCassaBanca;
    d.mostraPatrimonio = m_mostraPatrimonio;
    d.nomeEsercizio = nomeAnno(*m_anno);
    d.periodo = testoPeriodo(m_parametri.resocontoDal, m_parametri.resocontoAl);
    d.totaleEntrate = m_resoconto.totaleEntrate;
    d.totaleUscite = m_resoconto.totaleUscite;
    d.risultato = m_resoconto.risultato;
    d.saldoCassa = m_resoconto.saldoCassa;
    d.saldoBanca = m_resoconto.saldoBanca;
    d.patrimonioTotale = m_resoconto.patrimonioTotale;
    return d;
}

void SchedaResoconto::aggiorna()
{
    // Hidden, it waits to be shown: a large year's print list is thousands of widgets,
    // a stall the movements tab would pay for a tab maybe never opened.
    m_daCostruire = true;
    // While hidden, the dirty flag stays set and `showEvent` does the build.
    if (isVisible())
        _buildTabResoconto();
}

void SchedaResoconto::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Built only when something changed since the last build, so showing the tab again costs
    // nothing otherwise.
    if (m_daCostruire)
        _buildTabResoconto();
}

QWidget *SchedaResoconto::_buildMiniTotale(const QString &etichetta, const QColor &colore, Importo valore, bool bold)
{
    auto *w = new QWidget;
    auto *c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(2);
    c->addWidget(tk::etichetta(etichetta, {.stile = bold ? tk::StileTesto::Grassetto : tk::StileTesto::Corpo,
                                           .dimensione = bold ? 14 : 12, .colore = tk::Ruolo::TestoSecondario,
                                           .allineamento = Qt::AlignCenter}));
    auto *v = tk::etichetta(valore.saldo(), {.stile = tk::StileTesto::Grassetto, .dimensione = bold ? 17 : 14,
                                            .coloreDato = colore, .allineamento = Qt::AlignCenter});
    // The name carries the label, for example "miniTotale_Entrate", so each value label can be
    // told apart by name.
    v->setObjectName(QStringLiteral("miniTotale_") + etichetta);
    c->addWidget(v);
    return w;
}

QWidget *SchedaResoconto::_buildCheckboxStampa(const QString &nome, Importo valore)
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("rigaStampa"));
    auto *riga = new QHBoxLayout(w);
    riga->setContentsMargins(0, 0, 0, 0);
    auto *spunta = new QCheckBox;
    spunta->setObjectName(QStringLiteral("stampa_") + nome);
    // The state comes from `m_categorieEscluse`, so a category's exclusion survives rebuilds and
    // recomputations.
    spunta->setChecked(!m_categorieEscluse.contains(nome));
    // Toggling only edits the exclusion set: no rebuild and no recomputation, since the set is
    // read by `datiStampa` at print time.
    connect(spunta, &QCheckBox::toggled, this, [this, nome](bool si) {
        if (si)
            m_categorieEscluse.remove(nome);
        else
            m_categorieEscluse.insert(nome);
    });
    riga->addWidget(spunta);
    auto *testi = new QVBoxLayout;
    auto *titolo = new QHBoxLayout;
    titolo->addWidget(tk::etichetta(nome));
    // The merge icon marks a category whose name is the first element of a pair in
    // `gruppiAccorpati`, that is, a merged group's name.
    const bool gruppo = std::any_of(m_parametri.gruppiAccorpati.begin(), m_parametri.gruppiAccorpati.end(),
                                    [&](const auto &g) { return g.first == nome; });
    if (gruppo)
        titolo->addWidget(tk::etichettaIcona(QStringLiteral("merge_type"), 16, tk::tema().testoSecondario));
    titolo->addStretch();
    testi->addLayout(titolo);
    testi->addWidget(tk::etichetta(valore.semplice(), tk::StileTesto::Piccolo));
    riga->addLayout(testi, 1);
    return w;
}

QCoro::Task<> SchedaResoconto::scegliPeriodo(bool inizio)
{
    tk::Guardia g(this);
    const std::optional<QDate> attuale = inizio ? m_parametri.resocontoDal : m_parametri.resocontoAl;
    // The picker opens on the current bound of that side, or today when the bound is unset.
    auto scelta = tk::scegliData(this, opzioniDataContabile(attuale.value_or(QDate::currentDate())));
    const std::optional<QDate> d = co_await scelta;
    TK_ESCI_SE_CHIUSA(g);
    // A cancelled pick leaves the period untouched and computes nothing.
    if (!d)
        co_return;
    (inizio ? m_parametri.resocontoDal : m_parametri.resocontoAl) = *d;
    calcola();
}

void SchedaResoconto::_buildTabResoconto()
{
    // Cleared first so the build counts even when it stops early at the spinner.
    m_daCostruire = false;
    // The whole previous body and its children go; every build starts from an empty widget.
    delete m_corpo;
    m_corpo = new QWidget;
    m_corpo->setObjectName(QStringLiteral("corpoResoconto"));
    layout()->addWidget(m_corpo);
    // While waiting, the body holds only a centred progress indicator.
    if (m_attesa) {
        auto *c = new QVBoxLayout(m_corpo);
        c->addStretch();
        c->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignCenter);
        c->addStretch();
        return;
    }
    auto *col = tk::colonnaScorrevole(m_corpo, QStringLiteral("resoconto"), -1, tk::tema().larghezzaColonna);
    const Resoconto &r = m_resoconto;
    // True when either bound is set; it switches the card title and shows the button that clears
    // both bounds.
    const bool periodo = m_parametri.resocontoDal || m_parametri.resocontoAl;

    col->addWidget(tk::etichetta(QStringLiteral("Filtro Periodo (per il Bilancio Esercizio):"), tk::StileTesto::Grassetto));
    auto *band = new QHBoxLayout;
    // Two passes, "from" then "to"; an unset bound shows "Da Inizio" or "A Fine" instead of a
    // date, and the separator goes only after the first.
    for (bool inizio : {true, false}) {
        const std::optional<QDate> &v = inizio ? m_parametri.resocontoDal : m_parametri.resocontoAl;
        auto *p = tk::pulsante(v ? dataBreve(*v) : (inizio ? QStringLiteral("Da Inizio") : QStringLiteral("A Fine")),
                               tk::TipoPulsante::Contorno, QStringLiteral("calendar_today"));
        p->setObjectName(inizio ? QStringLiteral("periodoDal") : QStringLiteral("periodoAl"));
        connect(p, &QPushButton::clicked, this, [this, inizio] { scegliPeriodo(inizio); });
        band->addWidget(p, 1);
        if (inizio)
            band->addWidget(tk::etichetta(QStringLiteral(" - ")));
    }
    if (periodo) {
        auto *x = tk::pulsanteIcona(QStringLiteral("clear"), QStringLiteral("Rimuovi filtri"), nullptr, tk::tema().errore);
        x->setObjectName(QStringLiteral("rimuoviPeriodo"));
        connect(x, &QToolButton::clicked, this, [this] {
            m_parametri.resocontoDal.reset();
            m_parametri.resocontoAl.reset();
            calcola();
        });
        band->addWidget(x);
    }
    col->addLayout(band);

    auto *box = new tk::Card;
    box->colonna()->addWidget(tk::etichetta(periodo ? QStringLiteral("BILANCIO (Solo del periodo selezionato)")
                                                    : QStringLiteral("BILANCIO DELL'ESERCIZIO"),
                                            {.stile = tk::StileTesto::Piccolo, .grassetto = true}));
    auto *totali = new QHBoxLayout;
    totali->addWidget(_buildMiniTotale(QStringLiteral("Entrate"), verdeTesto(), r.totaleEntrate, true), 1);
    totali->addWidget(_buildMiniTotale(QStringLiteral("Uscite"), rossoTesto(), r.totaleUscite, true), 1);
    // The result is dark red when negative, dark green otherwise (zero included).
    totali->addWidget(_buildMiniTotale(QStringLiteral("Utile"), r.risultato.negativo() ? rossoScuro() : verdeScuro(),
                                           r.risultato, true), 1);
    box->colonna()->addLayout(totali);
    box->colonna()->addWidget(tk::divisore());
    box->colonna()->addWidget(tk::etichetta(QStringLiteral("PATRIMONIO REALE (Calcolato fino alla Data Fine)"),
                                            {.stile = tk::StileTesto::Piccolo, .grassetto = true,
                                             .colore = tk::Ruolo::TestoInfo}));
    auto *patrimonio = new QHBoxLayout;
    patrimonio->addWidget(_buildMiniTotale(QStringLiteral("Cassa (Contanti)"),
                                               r.saldoCassa.negativo() ? rossoTesto() : verdeTesto(), r.saldoCassa), 1);
    patrimonio->addWidget(_buildMiniTotale(QStringLiteral("Banca (Telematico)"),
                                               r.saldoBanca.negativo() ? rossoTesto() : verdeTesto(), r.saldoBanca), 1);
    patrimonio->addWidget(_buildMiniTotale(QStringLiteral("TOTALE"),
                                               r.patrimonioTotale.negativo() ? rossoScuro() : bluScuro(),
                                               r.patrimonioTotale, true), 1);
    box->colonna()->addLayout(patrimonio);
    col->addWidget(box);

    auto *personalizza = new QHBoxLayout;
    personalizza->addWidget(tk::etichetta(QStringLiteral("Personalizza Stampa"), tk::StileTesto::Grassetto), 1);
    auto *accorpa = tk::pulsante(QStringLiteral("Accorpa Voci"), tk::TipoPulsante::Testo, QStringLiteral("merge_type"));
    accorpa->setObjectName(QStringLiteral("accorpaVoci"));
    connect(accorpa, &QPushButton::clicked, this, [this] { mostraDialogAccorpaVoci(); });
    personalizza->addWidget(accorpa);
    col->addLayout(personalizza);
    col->addWidget(tk::etichetta(QStringLiteral("Togli la spunta alle categorie che non vuoi stampare (i totali "
                                                "rimangono invariati)."),
                                 tk::StileTesto::Piccolo));
    // An empty side gets no heading and no rows.
    if (!r.entrate.isEmpty()) {
        col->addWidget(
            tk::etichetta(QStringLiteral("ENTRATE"), {.stile = tk::StileTesto::Grassetto, .coloreDato = verdeTesto()}));
        for (const auto &[nome, v] : r.entrate.voci())
            col->addWidget(_buildCheckboxStampa(nome, v));
        col->addSpacing(12);
    }
    if (!r.uscite.isEmpty()) {
        col->addWidget(
            tk::etichetta(QStringLiteral("USCITE"), {.stile = tk::StileTesto::Grassetto, .coloreDato = rossoTesto()}));
        for (const auto &[nome, v] : r.uscite.voci())
            col->addWidget(_buildCheckboxStampa(nome, v));
    }
    col->addSpacing(12);
    col->addWidget(tk::etichetta(QStringLiteral("Opzioni Documento PDF:"), tk::StileTesto::Grassetto));
    auto *opzioni = new tk::Card;
    // Each option binds a checkbox to a member flag through a pointer: toggling writes the flag
    // directly, with no rebuild, and `datiStampa` reads it.
    const auto opzione = [&](const QString &testo, bool *valore, const QString &nome) {
        auto *c = new QCheckBox(testo);
        c->setObjectName(nome);
        c->setChecked(*valore);
        connect(c, &QCheckBox::toggled, this, [valore](bool si) { *valore = si; });
        opzioni->colonna()->addWidget(c);
    };
    opzione(QStringLiteral("Mostra Cassa e Banca separati"), &m_mostraCassaBanca, QStringLiteral("mostraCassaBanca"));
    opzione(QStringLiteral("Mostra il Patrimonio Totale (Disponibilità)"), &m_mostraPatrimonio,
            QStringLiteral("mostraPatrimonio"));
    col->addWidget(opzioni);
    auto *pdf = tk::pulsante(QStringLiteral("Genera Documento PDF"), tk::TipoPulsante::Pieno,
                             QStringLiteral("picture_as_pdf"));
    pdf->setObjectName(QStringLiteral("generaPdf"));
    // The print data is gathered at click time, so it reflects the current exclusions and options.
    connect(pdf, &QPushButton::clicked, this, [this] { GeneratorePdf::mostraAnteprima(datiStampa()); });
    col->addWidget(pdf);
    col->addSpacing(24);
    col->addStretch();
}

QCoro::Task<> SchedaResoconto::mostraDialogAccorpaVoci()
{
    tk::Guardia g(this);
    // The choices come from `categorieLibere` over the current movements and the existing groups.
    const QStringList libere = categorieLibere(*m_movimenti, m_parametri.gruppiAccorpati);
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Unisci Categorie (Stampa)")});
    d->setObjectName(QStringLiteral("dialogoAccorpa"));
    d->contenuto()->addWidget(tk::etichetta(QStringLiteral("Seleziona 2 o più voci da unire:"), tk::StileTesto::Grassetto));
    // Shared between the checkbox handlers, the enable check and the "Unisci" action; names are
    // appended in the order they are ticked.
    auto spuntate = std::make_shared<QStringList>();
    auto *nome = new tk::CampoTesto(QStringLiteral("Nome nuova voce (es. Utenze)"));
    nome->setObjectName(QStringLiteral("nomeGruppo"));
    if (libere.isEmpty())
        d->contenuto()->addWidget(tk::etichetta(QStringLiteral("Nessuna voce libera rimasta."), tk::StileTesto::Piccolo));
    std::vector<QCheckBox *> caselle;
    for (const QString &c : libere) {
        auto *box = new QCheckBox(c);
        box->setObjectName(QStringLiteral("voce_") + c);
        d->contenuto()->addWidget(box);
        caselle.push_back(box);
    }
    d->contenuto()->addWidget(tk::divisore());
    d->contenuto()->addWidget(nome);
    struct Scelta {
        bool resetta = false;
        QString nome;
        QStringList voci;
    };
    // Stays empty when the dialog closes without either action, and then nothing changes.
    auto scelta = std::make_shared<std::optional<Scelta>>();
    auto *reset = d->aggiungiAzione(QStringLiteral("Resetta Tutti"), tk::Dialogo::Ruolo::Distruttiva, [=] {
        *scelta = Scelta{true, {}, {}};
        d->chiudi(true);
    });
    reset->setObjectName(QStringLiteral("resettaGruppi"));
    QPushButton *unisci = d->aggiungiAzione(QStringLiteral("Unisci"), tk::Dialogo::Ruolo::Primaria, [=] {
        *scelta = Scelta{false, nome->testo().trimmed(), *spuntate};
        d->chiudi(true);
    });
    unisci->setObjectName(QStringLiteral("unisci"));
    // Off until at least two categories are ticked and the name field is not empty.
    unisci->setEnabled(false);
    const auto abilita = [unisci, spuntate, nome] {
        unisci->setEnabled(spuntate->size() >= 2 && !nome->testo().isEmpty());
    };
    for (QCheckBox *box : caselle)
        connect(box, &QCheckBox::toggled, d, [=](bool si) {
            if (si)
                spuntate->append(box->text());
            else
                spuntate->removeAll(box->text());
            abilita();
        });
    connect(nome->editor(), &QLineEdit::textChanged, d, abilita);
    co_await d->mostra(this);
    TK_ESCI_SE_CHIUSA(g);
    if (!*scelta)
        co_return;
    // Reset drops every group; otherwise `impostaGruppo` records the name with the ticked
    // categories.
    if ((*scelta)->resetta)
        m_parametri.gruppiAccorpati.clear();
    else
        impostaGruppo(m_parametri.gruppiAccorpati, (*scelta)->nome, (*scelta)->voci);
    // The groups are part of the parameters the computation reads, so the report is computed
    // again.
    calcola();
}
