/*
 * Builds the movements tab and keeps it in step with the server. `_caricaMovimenti` fetches the
 * year's movements and, on a worker, decodes them and works out the balances, the list order and
 * the current filter; it then installs all of these at once. `filtriCambiati` reruns only the
 * search and filter on a worker. Two turn counters decide which result reaches the screen:
 * `m_turnoCaricamento` for loads, and the shared atomic `m_turnoFiltro` for filters, which running
 * filter work also polls so it can stop early. Rows reach the view and the count only through
 * `mostraFiltrati`, and `_buildTabMovimenti` redraws the balance head from `m_saldi`.
 */
#include "Contabilita/scheda_movimenti.h"

#include "Contabilita/colori.h"
#include "Contabilita/elenco_movimenti.h"
#include "comando.h"
#include "dati_globali.h"
#include "scrittura.h"
#include "toolkit/campo_testo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/disposizione.h"
#include "toolkit/foglio_inferiore.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/interruttore.h"
#include "toolkit/lavori.h"
#include "toolkit/memoria.h"
#include "toolkit/messaggi.h"
#include "toolkit/pulsanti.h"
#include "toolkit/scelta_data.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

// The constructor does not start a load: the tab stays in the waiting state, spinner shown, until
// `_caricaMovimenti` is called.
SchedaMovimenti::SchedaMovimenti(AnnoContabile anno, QWidget *genitore) : QWidget(genitore), m_anno(std::move(anno))
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 8, 12, 0);
    m_attesa = new tk::IndicatoreProgresso;
    col->addWidget(m_attesa, 0, Qt::AlignCenter);
    m_testa = new QWidget;
    new QVBoxLayout(m_testa);
    m_testa->layout()->setContentsMargins(0, 0, 0, 0);
    m_ricercaMovimenti = tk::CampoTesto::ricerca(QStringLiteral("cercaMovimenti"), QStringLiteral("Cerca categoria o descrizione..."),
                                      [this](const QString &t) {
                                          // Each keystroke stores the text and starts a new filter
                                          // run. The turn counter makes any older run stop and
                                          // drops its result.
                                          m_filtri.ricerca = t;
                                          filtriCambiati();
                                      });
    // The balances and the search keep the cards' column on wide windows.
    auto *testaCentrata = new tk::ColonnaCentrata(tk::tema().larghezzaColonna);
    testaCentrata->colonna()->addWidget(m_testa);
    testaCentrata->colonna()->addWidget(m_ricercaMovimenti);
    col->addWidget(testaCentrata);
    m_vista = new VistaMovimenti;
    col->addWidget(m_vista, 1);
    m_nessuno = tk::etichetta(QStringLiteral("Nessun movimento trovato con questi filtri."),
                              {.stile = tk::StileTesto::Piccolo, .allineamento = Qt::AlignCenter});
    col->addWidget(m_nessuno, 1);
    connect(m_vista, &VistaMovimenti::aperto, this, [this](int riga) {
        if (const MovimentoContabile *m = m_vista->modello()->movimento(riga))
            emit aperturaRichiesta(*m);
    });
    // The deletion runs as its own coroutine; the tab's guard inside it ends it if the tab is
    // closed meanwhile.
    connect(m_vista, &VistaMovimenti::eliminaRichiesto, this, [this](qint64 id) { eliminaMovimento(id); });
    // The amount colours depend on the theme (colori.h).
    connect(&tk::GestoreTema::istanza(), &tk::GestoreTema::temaCambiato, this, [this] { _buildTabMovimenti(); });
    _buildTabMovimenti();
    impostaAttesa(true);
}

void SchedaMovimenti::impostaAttesa(bool attesa)
{
    // The flag is stored so that `mostraFiltrati` can reapply the same visibility later without
    // knowing whether a load is still running.
    m_caricamento = attesa;
    m_attesa->setVisible(attesa);
    m_testa->setVisible(!attesa);
    m_ricercaMovimenti->setVisible(!attesa);
    // Out of the waiting state, exactly one of the view and the "none found" label shows, chosen
    // by whether `m_filtrati` is empty.
    m_vista->setVisible(!attesa && !m_filtrati.empty());
    m_nessuno->setVisible(!attesa && m_filtrati.empty());
}

void SchedaMovimenti::_calcolaSalditotali()
{
    // Unlike a load, this sums on the interface thread over the list already held; it then redraws
    // the head with the new figures.
    m_saldi = calcolaSaldi(*m_anno, *m_movimenti);
    _buildTabMovimenti();
}

// ---- loading ---------------------------------------------------------------------

QCoro::Task<> SchedaMovimenti::_caricaMovimenti()
{
    tk::Guardia g(this);
    // Only the latest load fills the tab: an earlier one may finish after it.
    const int turno = ++m_turnoCaricamento;
    impostaAttesa(true);
    // A year without `id_anno` asks for year 0.
    const qint64 id = m_anno->value("id_anno", qint64(0));
    QCoro::Task<tk::Esito<QByteArray>> invio = chiediUtf8(Comando(QStringLiteral("get_movimenti_contabili")) << id);
    tk::Esito<QByteArray> r = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    // Checked again after each await: the request and the decoding are both long enough for a
    // newer load to start in between.
    if (turno != m_turnoCaricamento)
        co_return;
    // A year of a large club is far more than a frame's work: decoded, summed and put in
    // order on a worker with copies of the inputs; the spinner keeps turning.
    struct Letti
    {
        // Starts as an error with empty text; both paths in the worker overwrite it.
        tk::Esito<Movimenti> movimenti = tk::Errore{QString()};
        std::shared_ptr<const std::vector<int>> ordine;
        Json anno;
        FiltriMovimenti filtri;
        Saldi saldi;
        std::vector<int> filtrati;
    };
    // The worker gets copies of the year and the filters, never the tab's members, which the
    // interface thread may change while it runs.
    auto lettura = tk::inBackground([r = std::move(r), anno = *m_anno, filtri = m_filtri]() mutable {
        Letti l{.anno = std::move(anno), .filtri = std::move(filtri)};
        // "no" and nothing are a year without movements, as "[]" is.
        auto decodificati = r                    ? decodificaMovimenti(*r)
                            : nessunRisultato(r) ? tk::Esito<std::vector<MovimentoContabile>>(std::vector<MovimentoContabile>{})
                                                 : tk::Esito<std::vector<MovimentoContabile>>(tk::Errore{r.errore()});
        r = tk::Errore{QString()};   // the reply's bytes are freed here
        if (!decodificati) {
            l.movimenti = tk::Errore{decodificati.errore()};
            return l;
        }
        // Freed on a worker when the last of the tabs and the searches lets go of it.
        auto movimenti = tk::condivisoGrande(std::move(*decodificati));
        auto ordine = tk::condivisoGrande(ordineMovimenti(*movimenti));
        l.saldi = calcolaSaldi(l.anno, *movimenti);
        l.filtrati = movimentiFiltrati(*movimenti, *ordine, l.filtri);
        l.movimenti = std::move(movimenti);
        l.ordine = std::move(ordine);
        return l;
    });
    Letti l = co_await lettura;
    TK_ESCI_SE_CHIUSA(g);
    if (turno != m_turnoCaricamento)
        co_return;
    // On a failed load, the previous list stays in place and is emitted again, so the report tab
    // still gets a list.
    if (!l.movimenti) {
        tk::console(QStringLiteral("Errore caricamento movimenti: ") + l.movimenti.errore());
        impostaAttesa(false);
        emit movimentiCaricati(m_movimenti);
        co_return;
    }
    // The view is emptied first because it holds a raw pointer into the current vector (see
    // `mostraFiltrati`). Replacing `m_movimenti` may free that vector.
    m_vista->modello()->imposta(nullptr, {});
    m_movimenti = std::move(*l.movimenti);
    m_ordine = std::move(l.ordine);
    // What was worked out from inputs changed meanwhile is worked out again.
    m_saldi = l.anno == *m_anno ? l.saldi : calcolaSaldi(*m_anno, *m_movimenti);
    _buildTabMovimenti();
    // A filter run already under way read the old list; raising the turn makes it stop and its
    // result be dropped.
    ++*m_turnoFiltro;   // a search under way read the old rows
    // The worker's filter result is reused only if the filters did not change during the load.
    mostraFiltrati(l.filtri == m_filtri ? std::move(l.filtrati) : movimentiFiltrati(*m_movimenti, *m_ordine, m_filtri));
    impostaAttesa(false);
    emit movimentiCaricati(m_movimenti);
    tk::restituisciMemoria();   // what the decoding left free on the worker
}

// ---- search and filters ------------------------------------------------------------

QCoro::Task<> SchedaMovimenti::filtriCambiati()
{
    tk::Guardia g(this);
    // The shared counter is raised before the worker starts, so the previous run sees the new
    // value on its next poll and stops.
    const int turno = ++*m_turnoFiltro;
    // The shared pointers are captured, not the tab, so the list and order the worker reads stay
    // alive even if a reload replaces them meanwhile.
    auto lavoro = tk::inBackground([m = m_movimenti, o = m_ordine, f = m_filtri, t = m_turnoFiltro, turno,
                                    filo = m_filoRicerca] {
        // Recorded for `filoUltimaRicerca`.
        filo->store(QThread::currentThread());
        // The predicate reports true once a newer filter has started, and `movimentiFiltrati` uses
        // it to abandon the work early.
        return movimentiFiltrati(*m, *o, f, [&] { return t->load() != turno; });
    });
    std::vector<int> filtrati = co_await lavoro;
    TK_ESCI_SE_CHIUSA(g);
    // Even a run that finished must yield to a newer one started while its result was on its way
    // back.
    if (turno != m_turnoFiltro->load())
        co_return;
    mostraFiltrati(std::move(filtrati));
}

void SchedaMovimenti::mostraFiltrati(std::vector<int> filtrati)
{
    m_filtrati = std::move(filtrati);
    // The view is given a raw pointer into `m_movimenti`, so it must be emptied before that vector
    // is replaced, as a load does.
    m_vista->modello()->imposta(m_movimenti.get(), m_filtrati);
    // The label is created by `_buildTabMovimenti`, which the constructor runs before any rows can
    // arrive.
    if (m_conteggio)
        m_conteggio->setText(QString::number(m_filtrati.size()) + QStringLiteral(" Movimenti"));
    impostaAttesa(m_caricamento);
    emit filtratiAggiornati();
}

// ---- the head: balances, count, filter button ----------------------------------------

QWidget *SchedaMovimenti::_buildRiquadroSaldo(const QString &etichetta, QLabel *&valore)
{
    auto *c = new tk::Card;
    c->impostaPadding(12);
    c->colonna()->addWidget(tk::etichetta(etichetta, tk::StileTesto::Piccolo));
    valore = tk::etichetta(QString(), {.stile = tk::StileTesto::Grassetto, .dimensione = 18});
    valore->setObjectName(QStringLiteral("valoreSaldo"));
    c->colonna()->addWidget(valore);
    return c;
}

void SchedaMovimenti::_buildTabMovimenti()
{
    // The previous head body is found by its object name and deleted, taking the old balance and
    // count labels with it. On the first build nothing is found and nothing is deleted.
    delete m_testa->findChild<QWidget *>(QStringLiteral("testaCorpo"), Qt::FindDirectChildrenOnly);
    auto *corpo = new QWidget;
    corpo->setObjectName(QStringLiteral("testaCorpo"));
    auto *col = new QVBoxLayout(corpo);
    col->setContentsMargins(0, 0, 0, 0);
    auto *saldi = new QHBoxLayout;
    saldi->addWidget(_buildRiquadroSaldo(QStringLiteral("Cassa (Contanti)"), m_cassa), 1);
    saldi->addWidget(_buildRiquadroSaldo(QStringLiteral("Banca (Telematico)"), m_banca), 1);
    // The balance labels just built are filled and coloured: dark red for a negative balance, dark
    // green otherwise.
    for (auto [l, v] : {std::pair{m_cassa, m_saldi.cassa}, std::pair{m_banca, m_saldi.banca}}) {
        l->setText(v.saldo());
        tk::applicaStile(l, {.stile = tk::StileTesto::Grassetto, .dimensione = 18,
                             .coloreDato = v.negativo() ? rossoScuro() : verdeScuro()});
    }
    col->addLayout(saldi);
    auto *riga = new QHBoxLayout;
    // The count is written from the current rows, since a rebuild after a theme change must not
    // reset it.
    m_conteggio = tk::etichetta(QString::number(m_filtrati.size()) + QStringLiteral(" Movimenti"),
                                {.stile = tk::StileTesto::Grassetto, .colore = tk::Ruolo::TestoSecondario});
    m_conteggio->setObjectName(QStringLiteral("conteggioMovimenti"));
    riga->addWidget(m_conteggio, 1);
    auto *filtra = tk::pulsante(QStringLiteral("Filtra / Ordina"), tk::TipoPulsante::Testo, QStringLiteral("filter_list"));
    filtra->setObjectName(QStringLiteral("filtraOrdina"));
    connect(filtra, &QPushButton::clicked, this, [this] { mostraPannelloFiltri(); });
    riga->addWidget(filtra);
    col->addLayout(riga);
    m_testa->layout()->addWidget(corpo);
}

QCoro::Task<> SchedaMovimenti::mostraPannelloFiltri()
{
    tk::Guardia g(this);
    auto *f = new tk::FoglioInferiore({});
    f->setObjectName(QStringLiteral("foglioFiltri"));
    auto *contenuto = new QWidget;
    f->contenuto()->addWidget(contenuto);
    // The builder is held by a shared pointer so that the change handlers can call it and the
    // coroutine can empty it when the sheet closes.
    auto costruisci = std::make_shared<std::function<void()>>();
    // Every change shows at once: the state, then the sheet rebuilt in the next turn.
    const auto cambiato = [this, costruisci](bool subito) {
        filtriCambiati();
        if (subito)
            (*costruisci)();
        else
            QMetaObject::invokeMethod(this, [costruisci] { if (*costruisci) (*costruisci)(); }, Qt::QueuedConnection);
    };
    *costruisci = [this, contenuto, cambiato] {
        // The old layout is deleted at once so a new one can be set; the old widgets go later,
        // because one of them may still be inside the signal that triggered the rebuild.
        delete contenuto->layout();
        for (QWidget *w : contenuto->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            w->deleteLater();
        auto *col = new QVBoxLayout(contenuto);
        col->addWidget(tk::etichetta(QStringLiteral("Filtri e Ordinamento"), tk::StileTesto::Titolo));
        col->addWidget(tk::divisore());
        // The pointer-to-member binds each combo to one text field of `FiltriMovimenti`, so one
        // helper serves both "Tipo" and "Metodo".
        const auto tendina = [&](const QString &etichetta, const QStringList &voci, QString FiltriMovimenti::*campo,
                                 const QString &nome) {
            col->addWidget(tk::etichetta(etichetta, tk::StileTesto::Piccolo));
            auto *c = new QComboBox;
            c->setObjectName(nome);
            c->addItems(voci);
            // The combo is set before it is connected, so showing the current filter does not
            // count as a change.
            c->setCurrentText(m_filtri.*campo);
            connect(c, &QComboBox::currentTextChanged, this, [this, campo, cambiato](const QString &t) {
                m_filtri.*campo = t;
                cambiato(false);
            });
            col->addWidget(c);
        };
        tendina(QStringLiteral("Tipo"), {QStringLiteral("Tutti"), QStringLiteral("Entrata"), QStringLiteral("Uscita")},
                &FiltriMovimenti::tipo, QStringLiteral("filtroTipo"));
        tendina(QStringLiteral("Metodo"),
                {QStringLiteral("Tutti"), QStringLiteral("Contanti"), QStringLiteral("Telematico")},
                &FiltriMovimenti::metodo, QStringLiteral("filtroMetodo"));
        auto *rigaOrdine = new QHBoxLayout;
        rigaOrdine->addWidget(tk::etichetta(QStringLiteral("Più recenti in alto")), 1);
        auto *ordine = new tk::Interruttore;
        ordine->setObjectName(QStringLiteral("piuRecenti"));
        ordine->setChecked(m_filtri.piuRecentiInAlto);
        connect(ordine, &tk::Interruttore::toggled, this, [this, cambiato](bool si) {
            m_filtri.piuRecentiInAlto = si;
            cambiato(false);
        });
        rigaOrdine->addWidget(ordine);
        col->addLayout(rigaOrdine);
        auto *date = new QHBoxLayout;
        for (bool dal : {true, false}) {
            // The same loop builds both date buttons; the boolean picks the field they show and
            // set, and their label shows that date if one is set.
            const std::optional<QDate> &v = dal ? m_filtri.dal : m_filtri.al;
            auto *p = tk::pulsante(v ? dataBreve(*v) : (dal ? QStringLiteral("Da data") : QStringLiteral("A data")),
                                   tk::TipoPulsante::Contorno, QStringLiteral("calendar_today"));
            p->setObjectName(dal ? QStringLiteral("filtroDal") : QStringLiteral("filtroAl"));
            connect(p, &QPushButton::clicked, this, [this, dal, cambiato]() -> QCoro::Task<> {
                tk::Guardia g(this);
                // The picker always opens on today's date, not on the date already in the filter.
                auto scelta = tk::scegliData(this, opzioniDataContabile(QDate::currentDate()));
                const std::optional<QDate> d = co_await scelta;
                TK_ESCI_SE_CHIUSA(g);
                // A cancelled pick leaves the filter untouched and does not rebuild.
                if (!d)
                    co_return;
                (dal ? m_filtri.dal : m_filtri.al) = *d;
                cambiato(true);
            });
            date->addWidget(p, 1);
        }
        col->addLayout(date);
        // The reset button exists only while some filter is active, so every change rebuilds the
        // sheet to add or remove it.
        if (m_filtri.filtriAttivi()) {
            auto *reset = tk::pulsante(QStringLiteral("Resetta Filtri"), tk::TipoPulsante::Testo);
            reset->setObjectName(QStringLiteral("resettaFiltri"));
            connect(reset, &QPushButton::clicked, this, [this, cambiato] {
                m_filtri.resetta();
                cambiato(false);
            });
            col->addWidget(reset, 0, Qt::AlignCenter);
        }
    };
    (*costruisci)();
    co_await f->mostra(this);
    TK_ESCI_SE_CHIUSA(g);
    *costruisci = nullptr;
}

// ---- deleting a movement -------------------------------------------------------------

QCoro::Task<> SchedaMovimenti::eliminaMovimento(qint64 idMovimento)
{
    tk::Guardia g(this);
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Elimina Movimento")});
    d->setObjectName(QStringLiteral("dialogoEliminaMovimento"));
    tk::applicaStile(d->etichettaTitolo(), {.stile = tk::StileTesto::Titolo, .colore = tk::Ruolo::TestoErrore});
    d->contenuto()->addWidget(tk::etichetta(QStringLiteral("Sei sicuro di voler eliminare questa registrazione?")));
    d->aggiungiAzione(QStringLiteral("Annulla"));
    // "Elimina" is the second action, so the dialog returns 1 for it; any other result, including
    // a close, leaves the movement in place.
    d->aggiungiAzione(QStringLiteral("Elimina"), tk::Dialogo::Ruolo::Distruttiva);
    const QVariant v = co_await d->mostra(this);
    TK_ESCI_SE_CHIUSA(g);
    if (!v.isValid() || v.toInt() != 1)
        co_return;
    // The spinner hides the list while the deletion is on its way; after the write, `ricarica`
    // asks the tab's owner for a reload.
    impostaAttesa(true);
    auto invio = inviaScrittura(this, {.comando = Comando(QStringLiteral("elimina_movimento")) << idMovimento,
                                       .cosa = QStringLiteral("eliminazione movimento"),
                                       .ricarica = [this] { emit ricaricaRichiesta(); }});
    const Scrittura r = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    if (r)
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Movimento eliminato.")});
}
