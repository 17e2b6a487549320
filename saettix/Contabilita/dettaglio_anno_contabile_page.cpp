#include "Contabilita/dettaglio_anno_contabile_page.h"
#include "Contabilita/colori.h"

#include "Contabilita/editor_movimento_page.h"
#include "Contabilita/elenco_movimenti.h"
#include "Contabilita/visualizza_movimento_page.h"
#include "dati_globali.h"
#include "riga_tessera.h"
#include "toolkit/barra_titolo.h"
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
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/pulsanti.h"
#include "toolkit/scelta_data.h"
#include "toolkit/schede.h"
#include "toolkit/spinner.h"
#include "toolkit/testi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int indiceResoconto = 2;

// Replaces the content of `contenitore` with a fresh widget and returns it.
QWidget *nuovoCorpo(QWidget *contenitore, QWidget *&corpo)
{
    delete corpo;
    corpo = new QWidget;
    contenitore->layout()->addWidget(corpo);
    return corpo;
}

} // namespace

DettaglioAnnoContabilePage::DettaglioAnnoContabilePage(AnnoContabile anno, QWidget *genitore)
    : tk::Pagina(genitore), m_anno(std::move(anno))
{
    setObjectName(QStringLiteral("DettaglioAnnoContabilePage"));
    m_cerca = new tk::CampoTesto;
    m_cerca->setObjectName(QStringLiteral("cercaMovimenti"));
    m_cerca->impostaSuggerimento(QStringLiteral("Cerca categoria o descrizione..."));
    m_cerca->editor()->addAction(tk::icona(QStringLiteral("search")), QLineEdit::LeadingPosition);
    m_cerca->editor()->setClearButtonEnabled(true);
    connect(m_cerca->editor(), &QLineEdit::textChanged, this, [this](const QString &t) {
        m_filtri.ricerca = t;
        filtriCambiati();
    });

    m_tabMovimenti = new QWidget;
    auto *colM = new QVBoxLayout(m_tabMovimenti);
    colM->setContentsMargins(12, 8, 12, 0);
    m_attesaMovimenti = new tk::IndicatoreProgresso;
    colM->addWidget(m_attesaMovimenti, 0, Qt::AlignCenter);
    m_testaMovimenti = new QWidget;
    auto *testa = new QVBoxLayout(m_testaMovimenti);
    testa->setContentsMargins(0, 0, 0, 0);
    // The balances and the search keep the cards' column on wide windows.
    auto *testaCentrata = new tk::ColonnaCentrata(tk::tema().larghezzaColonna);
    testaCentrata->colonna()->addWidget(m_testaMovimenti);
    testaCentrata->colonna()->addWidget(m_cerca);
    colM->addWidget(testaCentrata);
    m_vista = new VistaMovimenti;
    colM->addWidget(m_vista, 1);
    m_nessunMovimento = tk::etichetta(QStringLiteral("Nessun movimento trovato con questi filtri."),
                                      {.stile = tk::StileTesto::Piccolo, .allineamento = Qt::AlignCenter});
    colM->addWidget(m_nessunMovimento, 1);
    connect(m_vista, &VistaMovimenti::aperto, this, [this](int riga) { apriMovimento(riga); });
    connect(m_vista, &VistaMovimenti::eliminaRichiesto, this, [this](qint64 id) { _eliminaMovimento(id); });

    m_tabResoconto = new QWidget;
    new QVBoxLayout(m_tabResoconto);
    m_tabResoconto->layout()->setContentsMargins(0, 0, 0, 0);

    m_schede = conserva(new tk::Schede(tk::Schede::Stile::SuBarraTitolo));
    m_schede->setObjectName(QStringLiteral("schedeAnno"));
    m_schede->aggiungi(QStringLiteral("Movimenti"), [this] { return m_tabMovimenti; });
    m_schede->aggiungi(QStringLiteral("Quote"), [this] { return m_tabQuote; });
    m_schede->aggiungi(QStringLiteral("Resoconto"), [this] { return m_tabResoconto; });
    connect(m_schede, &tk::Schede::schedaCambiata, this, [this](int indice) {
        if (indice == indiceResoconto && m_resocontoDaCostruire)
            montaTabResoconto();
        ricostruisci();
    });
    _buildTabQuote();
    costruisciTabMovimenti();
    costruisciTabResoconto();
}

void DettaglioAnnoContabilePage::impostazione()
{
    m_ascolto = DatiGlobali::triggerAggiornamento.aggiungiAscoltatore(this, [this] { _caricaDati(); });
    // The amount colours depend on the theme (colori.h).
    connect(&tk::GestoreTema::istanza(), &tk::GestoreTema::temaCambiato, this, [this] {
        costruisciTabMovimenti();
        costruisciTabResoconto();
    });
    _caricaDati();
}

void DettaglioAnnoContabilePage::eliminazione()
{
    ContatoreOsservabile::rimuoviAscoltatore(m_ascolto);
}

void DettaglioAnnoContabilePage::costruisci(QWidget *area)
{
    auto *b = barraTitolo();
    b->impostaTitolo(nomeAnno(*m_anno));
    const bool daZero = !m_anno->contains("id_anno_precedente") || (*m_anno)["id_anno_precedente"].is_null();
    if (daZero)
        b->impostaAzioni({{.icona = QStringLiteral("edit"), .suggerimento = QStringLiteral("Modifica Saldi Iniziali"),
                           .azione = [this] { _mostraDialogModificaSaldi(); }}});
    else
        b->impostaAzioni({});
    pulsanteFlottante()->imposta(QStringLiteral("add"), QStringLiteral("Registra"), [this] { apriEditor(); });
    impostaPulsanteFlottanteVisibile(m_schede->indice() == 0);
    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_schede);
}

// ---- loading -------------------------------------------------------------------

QCoro::Task<> DettaglioAnnoContabilePage::_caricaDati()
{
    tk::Guardia g(this);
    auto movimenti = _caricaMovimenti();
    auto quote = _caricaQuote();
    auto arcieri = _caricaTuttiGliArcieri();
    co_await movimenti;
    co_await quote;
    co_await arcieri;
}

QCoro::Task<> DettaglioAnnoContabilePage::_caricaMovimenti()
{
    tk::Guardia g(this);
    // Only the latest load fills the tab: an earlier one may finish after it.
    const int turno = ++m_turnoMovimenti;
    _caricamentoMovimenti = true;
    costruisciTabMovimenti();
    costruisciTabResoconto();
    const qint64 id = m_anno->value("id_anno", qint64(0));
    QCoro::Task<tk::Esito<QString>> invio = DatiGlobali::invia(QStringLiteral("get_movimenti_contabili||%1").arg(id));
    tk::Esito<QString> r = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    if (turno != m_turnoMovimenti)
        co_return;
    // A year of a large club is far more than a frame's work: decoded, summed, ordered
    // and reported on a worker with copies of the inputs; the spinner keeps turning.
    struct Letti
    {
        tk::Esito<std::vector<MovimentoContabile>> movimenti;
        Json anno;
        FiltriMovimenti filtri;
        ParametriResoconto parametri;
        Saldi saldi;
        std::vector<int> filtrati;
        Resoconto resoconto;
    };
    auto letti = std::make_shared<Letti>(Letti{tk::Errore{QString()}, *m_anno, m_filtri, m_parametri, {}, {}, {}});
    auto lettura = tk::inBackground([letti, r = std::move(r)]() mutable {
        Letti &l = *letti;
        l.movimenti = r ? decodificaMovimenti(*r) : tk::Esito<std::vector<MovimentoContabile>>(tk::Errore{r.errore()});
        r = tk::Errore{QString()};   // the reply's text is freed here
        if (l.movimenti) {
            l.saldi = calcolaSaldi(l.anno, *l.movimenti);
            l.filtrati = movimentiFiltrati(*l.movimenti, l.filtri);
            l.resoconto = calcolaResoconto(l.anno, *l.movimenti, l.parametri);
        }
    });
    co_await lettura;
    TK_ESCI_SE_CHIUSA(g);
    if (turno != m_turnoMovimenti)
        co_return;
    Letti &l = *letti;
    _caricamentoMovimenti = false;
    if (!l.movimenti) {
        tk::console(QStringLiteral("Errore caricamento movimenti: ") + l.movimenti.errore());
        filtriCambiati();
        resocontoCambiato();
        co_return;
    }
    m_vista->modello()->imposta(&_movimenti, {});
    // The old rows are freed on a worker too.
    auto vecchi = std::exchange(_movimenti, std::move(*l.movimenti));
    QThreadPool::globalInstance()->start([vecchi = std::move(vecchi)]() mutable { vecchi.clear(); });
    // What was worked out from inputs changed meanwhile is worked out again here.
    if (l.anno == *m_anno) {
        _saldoCassa = l.saldi.cassa;
        _saldoBanca = l.saldi.banca;
    } else {
        _calcolaSalditotali(_movimenti);
    }
    if (l.filtri == m_filtri) {
        m_filtrati = std::move(l.filtrati);
        m_vista->modello()->imposta(&_movimenti, m_filtrati);
        costruisciTabMovimenti();
    } else {
        filtriCambiati();
    }
    if (l.anno == *m_anno && l.parametri == m_parametri) {
        m_resoconto = std::move(l.resoconto);
        costruisciTabResoconto();
    } else {
        resocontoCambiato();
    }
}

QCoro::Task<> DettaglioAnnoContabilePage::_caricaTuttiGliArcieri()
{
    tk::Guardia g(this);
    QCoro::Task<tk::Esito<RigaTessera::Tessere>> caricamento = RigaTessera::carica();
    tk::Esito<RigaTessera::Tessere> tessere = co_await caricamento;
    TK_ESCI_SE_CHIUSA(g);
    const QString errore = !tessere ? tessere.errore() : tessere->arcieri.errore();
    if (!errore.isEmpty()) {
        tk::console(QStringLiteral("Errore caricamento tessere: ") + errore);
        co_return;
    }
    if (tessere->vuota())
        co_return;
    std::vector<Json> righe;
    for (Json &riga : *tessere->arcieri)
        if (riga.is_array() && riga.size() >= 3)
            righe.push_back(std::move(riga));
    // By display name in character-code order (capitals first), no locale.
    std::stable_sort(righe.begin(), righe.end(), [](const Json &a, const Json &b) {
        return QString::compare(RigaTessera::nomeVisualizzato(a), RigaTessera::nomeVisualizzato(b)) < 0;
    });
    _tuttiGliArcieri = Json::array();
    for (Json &riga : righe)
        _tuttiGliArcieri.push_back(std::move(riga));
    costruisciElencoQuote();
}

void DettaglioAnnoContabilePage::_calcolaSalditotali(const std::vector<MovimentoContabile> &movimenti)
{
    const Saldi s = calcolaSaldi(*m_anno, movimenti);
    _saldoCassa = s.cassa;
    _saldoBanca = s.banca;
}

void DettaglioAnnoContabilePage::erroreScrittura(const QString &cosa, const QString &errore)
{
    tk::console(QStringLiteral("Errore %1: %2").arg(cosa, errore));
    _caricamentoMovimenti = false;
    costruisciTabMovimenti();
    costruisciTabResoconto();
    tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Errore di connessione."),
                                      .tipo = tk::TipoMessaggio::Errore});
}

// ---- opening balances ------------------------------------------------------------

QCoro::Task<> DettaglioAnnoContabilePage::_mostraDialogModificaSaldi()
{
    tk::Guardia g(this);
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Modifica Saldi Iniziali")});
    d->setObjectName(QStringLiteral("dialogoSaldi"));
    d->contenuto()->addWidget(tk::etichetta(QStringLiteral("Modifica le cifre di partenza di questo esercizio:")));
    auto *cassa = new tk::CampoTesto(QStringLiteral("Cassa Iniziale (€)"));
    auto *banca = new tk::CampoTesto(QStringLiteral("Banca Iniziale (€)"));
    cassa->setObjectName(QStringLiteral("cassaIniziale"));
    banca->setObjectName(QStringLiteral("bancaIniziale"));
    const auto grezzo = [this](const char *k) {
        return m_anno->contains(k) ? Importo::testoGrezzo((*m_anno)[k]) : QStringLiteral("0");
    };
    cassa->impostaTesto(grezzo("saldo_iniziale_cassa"));
    banca->impostaTesto(grezzo("saldo_iniziale_telematico"));
    d->contenuto()->addWidget(cassa);
    d->contenuto()->addWidget(banca);
    auto valori = std::make_shared<std::optional<std::pair<Importo, Importo>>>();
    d->aggiungiAzione(QStringLiteral("Annulla"));
    d->aggiungiAzione(QStringLiteral("Salva"), tk::Dialogo::Ruolo::Primaria, [=] {
        const std::optional<Importo> c = Importo::leggiCampo(cassa->testo()), b = Importo::leggiCampo(banca->testo());
        if (!c || !b) {
            tk::BarraMessaggio::mostra(this, {.testo = Importo::testoNonValido(), .tipo = tk::TipoMessaggio::Avviso});
            return;
        }
        *valori = std::pair{*c, *b};
        d->chiudi(true);
    });
    co_await d->mostra(this);
    TK_ESCI_SE_CHIUSA(g);
    if (!*valori)
        co_return;
    const auto [c, b] = **valori;
    _caricamentoMovimenti = true;
    costruisciTabMovimenti();
    QCoro::Task<tk::Esito<QString>> invio = DatiGlobali::invia(QStringLiteral("modifica_saldi_iniziali||%1||%2||%3")
                                                             .arg(m_anno->value("id_anno", qint64(0)))
                                                             .arg(c.comando(), b.comando()));
    const tk::Esito<QString> r = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    if (!r) {
        erroreScrittura(QStringLiteral("modifica saldi iniziali"), r.errore());
        co_return;
    }
    if (*r != QLatin1String("ok")) {
        // The server kept the old balances: so does the year.
        tk::console(QStringLiteral("Errore modifica saldi iniziali: risposta ") + *r);
        _caricamentoMovimenti = false;
        costruisciTabMovimenti();
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Errore durante il salvataggio."),
                                          .tipo = tk::TipoMessaggio::Errore});
        co_return;
    }
    (*m_anno)["saldo_iniziale_cassa"] = double(c.centesimi()) / 100.0;
    (*m_anno)["saldo_iniziale_telematico"] = double(b.centesimi()) / 100.0;
    _caricaDati();
    tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Saldi iniziali aggiornati!"),
                                      .tipo = tk::TipoMessaggio::Successo});
}

// ---- movements tab ----------------------------------------------------------------

void DettaglioAnnoContabilePage::filtriCambiati()
{
    m_filtrati = movimentiFiltrati(_movimenti, m_filtri);
    m_vista->modello()->imposta(&_movimenti, m_filtrati);
    costruisciTabMovimenti();
}

QWidget *DettaglioAnnoContabilePage::_buildRiquadroSaldo(const QString &etichetta, Importo valore)
{
    auto *c = new tk::Card;
    c->impostaPadding(12);
    c->colonna()->addWidget(tk::etichetta(etichetta, tk::StileTesto::Piccolo));
    auto *l = tk::etichetta(valore.saldo(), {.stile = tk::StileTesto::Grassetto, .dimensione = 18,
                                             .coloreDato = valore.negativo() ? rossoScuro() : verdeScuro()});
    l->setObjectName(QStringLiteral("valoreSaldo"));
    c->colonna()->addWidget(l);
    return c;
}

void DettaglioAnnoContabilePage::costruisciTabMovimenti()
{
    const bool attesa = _caricamentoMovimenti;
    m_attesaMovimenti->setVisible(attesa);
    m_testaMovimenti->setVisible(!attesa);
    m_cerca->setVisible(!attesa);
    m_vista->setVisible(!attesa && !m_filtrati.empty());
    m_nessunMovimento->setVisible(!attesa && m_filtrati.empty());
    if (attesa)
        return;
    auto *vecchio = m_testaMovimenti->findChild<QWidget *>(QStringLiteral("testaCorpo"), Qt::FindDirectChildrenOnly);
    delete vecchio;
    auto *corpo = new QWidget;
    corpo->setObjectName(QStringLiteral("testaCorpo"));
    auto *col = new QVBoxLayout(corpo);
    col->setContentsMargins(0, 0, 0, 0);
    auto *saldi = new QHBoxLayout;
    saldi->addWidget(_buildRiquadroSaldo(QStringLiteral("Cassa (Contanti)"), _saldoCassa), 1);
    saldi->addWidget(_buildRiquadroSaldo(QStringLiteral("Banca (Telematico)"), _saldoBanca), 1);
    col->addLayout(saldi);
    auto *riga = new QHBoxLayout;
    auto *conteggio = tk::etichetta(QString::number(m_filtrati.size()) + QStringLiteral(" Movimenti"),
                                    {.stile = tk::StileTesto::Grassetto, .colore = tk::Ruolo::TestoSecondario});
    conteggio->setObjectName(QStringLiteral("conteggioMovimenti"));
    riga->addWidget(conteggio, 1);
    auto *filtra = tk::pulsante(QStringLiteral("Filtra / Ordina"), tk::TipoPulsante::Testo, QStringLiteral("filter_list"));
    filtra->setObjectName(QStringLiteral("filtraOrdina"));
    connect(filtra, &QPushButton::clicked, this, [this] { _mostraPannelloFiltri(); });
    riga->addWidget(filtra);
    col->addLayout(riga);
    m_testaMovimenti->layout()->addWidget(corpo);
}

QCoro::Task<> DettaglioAnnoContabilePage::_mostraPannelloFiltri()
{
    tk::Guardia g(this);
    auto *f = new tk::FoglioInferiore({});
    f->setObjectName(QStringLiteral("foglioFiltri"));
    auto *contenuto = new QWidget;
    f->contenuto()->addWidget(contenuto);
    auto costruisci = std::make_shared<std::function<void()>>();
    *costruisci = [this, contenuto, costruisci] {
        delete contenuto->layout();
        for (QWidget *w : contenuto->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            w->deleteLater();
        auto *col = new QVBoxLayout(contenuto);
        col->addWidget(tk::etichetta(QStringLiteral("Filtri e Ordinamento"), tk::StileTesto::Titolo));
        col->addWidget(tk::divisore());
        const auto tendina = [&](const QString &etichetta, const QStringList &voci, QString FiltriMovimenti::*campo,
                                 const QString &nome) {
            col->addWidget(tk::etichetta(etichetta, tk::StileTesto::Piccolo));
            auto *c = new QComboBox;
            c->setObjectName(nome);
            c->addItems(voci);
            c->setCurrentText(m_filtri.*campo);
            connect(c, &QComboBox::currentTextChanged, this, [this, campo, costruisci](const QString &t) {
                m_filtri.*campo = t;
                filtriCambiati();
                QMetaObject::invokeMethod(this, [costruisci] { (*costruisci)(); }, Qt::QueuedConnection);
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
        connect(ordine, &tk::Interruttore::toggled, this, [this, costruisci](bool si) {
            m_filtri.piuRecentiInAlto = si;
            filtriCambiati();
            QMetaObject::invokeMethod(this, [costruisci] { (*costruisci)(); }, Qt::QueuedConnection);
        });
        rigaOrdine->addWidget(ordine);
        col->addLayout(rigaOrdine);
        auto *date = new QHBoxLayout;
        for (bool dal : {true, false}) {
            const std::optional<QDate> &v = dal ? m_filtri.dal : m_filtri.al;
            auto *p = tk::pulsante(v ? dataBreve(*v) : (dal ? QStringLiteral("Da data") : QStringLiteral("A data")),
                                   tk::TipoPulsante::Contorno, QStringLiteral("calendar_today"));
            p->setObjectName(dal ? QStringLiteral("filtroDal") : QStringLiteral("filtroAl"));
            connect(p, &QPushButton::clicked, this, [this, dal, costruisci]() -> QCoro::Task<> {
                tk::Guardia g(this);
                auto scelta = tk::scegliData(this, opzioniDataContabile(QDate::currentDate()));
                const std::optional<QDate> d = co_await scelta;
                TK_ESCI_SE_CHIUSA(g);
                if (!d)
                    co_return;
                (dal ? m_filtri.dal : m_filtri.al) = *d;
                filtriCambiati();
                (*costruisci)();
            });
            date->addWidget(p, 1);
        }
        col->addLayout(date);
        if (m_filtri.filtriAttivi()) {
            auto *reset = tk::pulsante(QStringLiteral("Resetta Filtri"), tk::TipoPulsante::Testo);
            reset->setObjectName(QStringLiteral("resettaFiltri"));
            connect(reset, &QPushButton::clicked, this, [this, costruisci] {
                m_filtri.resetta();
                filtriCambiati();
                QMetaObject::invokeMethod(this, [costruisci] { (*costruisci)(); }, Qt::QueuedConnection);
            });
            col->addWidget(reset, 0, Qt::AlignCenter);
        }
    };
    (*costruisci)();
    co_await f->mostra(this);
    TK_ESCI_SE_CHIUSA(g);
    *costruisci = nullptr;
}

QCoro::Task<> DettaglioAnnoContabilePage::_eliminaMovimento(qint64 idMovimento)
{
    tk::Guardia g(this);
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Elimina Movimento")});
    d->setObjectName(QStringLiteral("dialogoEliminaMovimento"));
    tk::applicaStile(d->etichettaTitolo(), {.stile = tk::StileTesto::Titolo, .colore = tk::Ruolo::TestoErrore});
    d->contenuto()->addWidget(tk::etichetta(QStringLiteral("Sei sicuro di voler eliminare questa registrazione?")));
    d->aggiungiAzione(QStringLiteral("Annulla"));
    d->aggiungiAzione(QStringLiteral("Elimina"), tk::Dialogo::Ruolo::Distruttiva);
    const QVariant v = co_await d->mostra(this);
    TK_ESCI_SE_CHIUSA(g);
    if (!v.isValid() || v.toInt() != 1)
        co_return;
    _caricamentoMovimenti = true;
    costruisciTabMovimenti();
    QCoro::Task<tk::Esito<QString>> invio = DatiGlobali::invia(QStringLiteral("elimina_movimento||%1").arg(idMovimento));
    const tk::Esito<QString> r = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    if (!r) {
        erroreScrittura(QStringLiteral("eliminazione movimento"), r.errore());
        co_return;
    }
    _caricaDati();
    tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Movimento eliminato.")});
}

QCoro::Task<> DettaglioAnnoContabilePage::apriMovimento(int riga)
{
    tk::Guardia g(this);
    const MovimentoContabile *m = m_vista->modello()->movimento(riga);
    if (!m)
        co_return;
    std::optional<QString> etichetta;
    if (!m->tessera.isEmpty())
        for (const Json &r : _tuttiGliArcieri)
            if (json::qstr(r[0]) == m->tessera) {
                etichetta = json::qstr(r[2]) + QLatin1Char(' ') + json::qstr(r[1]) + QStringLiteral(" (")
                          + json::qstr(r[0]) + QLatin1Char(')');
                break;
            }
    const QVariant v = co_await tk::Navigatore::di(this)->push(new VisualizzaMovimentoPage(m->dati, etichetta));
    TK_ESCI_SE_CHIUSA(g);
    if (v.toBool())
        _caricaDati();
}

QCoro::Task<> DettaglioAnnoContabilePage::apriEditor()
{
    tk::Guardia g(this);
    const QVariant v =
        co_await tk::Navigatore::di(this)->push(new EditorMovimentoPage(m_anno->value("id_anno", qint64(0))));
    TK_ESCI_SE_CHIUSA(g);
    if (v.toBool())
        _caricaDati();
}

// ---- report tab -------------------------------------------------------------------

void DettaglioAnnoContabilePage::resocontoCambiato()
{
    m_resoconto = calcolaResoconto(*m_anno, _movimenti, m_parametri);
    costruisciTabResoconto();
}

DatiStampa DettaglioAnnoContabilePage::datiStampa() const
{
    DatiStampa d;
    d.entrate = m_resoconto.entrate.senza(_categorieEscluse);
    d.uscite = m_resoconto.uscite.senza(_categorieEscluse);
    d.mostraCassaBanca = _mostraCassaBanca;
    d.mostraPatrimonio = _mostraPatrimonio;
    d.nomeEsercizio = nomeAnno(*m_anno);
    d.periodo = testoPeriodo(m_parametri.dal, m_parametri.al);
    d.totaleEntrate = m_resoconto.totaleEntrate;
    d.totaleUscite = m_resoconto.totaleUscite;
    d.risultato = m_resoconto.risultato;
    d.saldoCassa = m_resoconto.saldoCassa;
    d.saldoBanca = m_resoconto.saldoBanca;
    d.patrimonioTotale = m_resoconto.patrimonioTotale;
    return d;
}

QWidget *DettaglioAnnoContabilePage::_buildMiniTotale(const QString &etichetta, const QColor &colore, Importo valore,
                                                      bool bold)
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
    v->setObjectName(QStringLiteral("miniTotale_") + etichetta);
    c->addWidget(v);
    return w;
}

QWidget *DettaglioAnnoContabilePage::_buildCheckboxStampa(const QString &nome, Importo valore, const QColor &colore)
{
    Q_UNUSED(colore);
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("rigaStampa"));
    auto *riga = new QHBoxLayout(w);
    riga->setContentsMargins(0, 0, 0, 0);
    auto *spunta = new QCheckBox;
    spunta->setObjectName(QStringLiteral("stampa_") + nome);
    spunta->setChecked(!_categorieEscluse.contains(nome));
    connect(spunta, &QCheckBox::toggled, this, [this, nome](bool si) {
        if (si)
            _categorieEscluse.remove(nome);
        else
            _categorieEscluse.insert(nome);
    });
    riga->addWidget(spunta);
    auto *testi = new QVBoxLayout;
    auto *titolo = new QHBoxLayout;
    titolo->addWidget(tk::etichetta(nome));
    const bool gruppo = std::any_of(m_parametri.gruppi.begin(), m_parametri.gruppi.end(),
                                    [&](const auto &g) { return g.first == nome; });
    if (gruppo)
        titolo->addWidget(tk::etichettaIcona(QStringLiteral("merge_type"), 16, tk::tema().testoSecondario));
    titolo->addStretch();
    testi->addLayout(titolo);
    testi->addWidget(tk::etichetta(valore.semplice(), tk::StileTesto::Piccolo));
    riga->addLayout(testi, 1);
    return w;
}

QCoro::Task<> DettaglioAnnoContabilePage::scegliPeriodo(bool inizio)
{
    tk::Guardia g(this);
    const std::optional<QDate> attuale = inizio ? m_parametri.dal : m_parametri.al;
    auto scelta = tk::scegliData(this, opzioniDataContabile(attuale.value_or(QDate::currentDate())));
    const std::optional<QDate> d = co_await scelta;
    TK_ESCI_SE_CHIUSA(g);
    if (!d)
        co_return;
    (inizio ? m_parametri.dal : m_parametri.al) = *d;
    resocontoCambiato();
}

void DettaglioAnnoContabilePage::costruisciTabResoconto()
{
    // Hidden, it is built in a turn of its own: a large year has hundreds of categories,
    // a row of widgets each, and the movements come first.
    if (m_schede->indice() == indiceResoconto) {
        montaTabResoconto();
        return;
    }
    if (std::exchange(m_resocontoDaCostruire, true))
        return;
    QTimer::singleShot(0, this, [this] {
        if (m_resocontoDaCostruire)
            montaTabResoconto();
    });
}

void DettaglioAnnoContabilePage::montaTabResoconto()
{
    m_resocontoDaCostruire = false;
    QWidget *corpo = nuovoCorpo(m_tabResoconto, m_corpoResoconto);
    corpo->setObjectName(QStringLiteral("corpoResoconto"));
    if (_caricamentoMovimenti) {
        auto *c = new QVBoxLayout(corpo);
        c->addStretch();
        c->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignCenter);
        c->addStretch();
        return;
    }
    auto *col = tk::colonnaScorrevole(corpo, QStringLiteral("resoconto"), -1, tk::tema().larghezzaColonna);
    const Resoconto &r = m_resoconto;
    const bool periodo = m_parametri.dal || m_parametri.al;

    col->addWidget(tk::etichetta(QStringLiteral("Filtro Periodo (per il Bilancio Esercizio):"), tk::StileTesto::Grassetto));
    auto *band = new QHBoxLayout;
    for (bool inizio : {true, false}) {
        const std::optional<QDate> &v = inizio ? m_parametri.dal : m_parametri.al;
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
            m_parametri.dal.reset();
            m_parametri.al.reset();
            resocontoCambiato();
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
    patrimonio->addWidget(_buildMiniTotale(QStringLiteral("TOTALE"), r.patrimonioTotale.negativo() ? rossoScuro() : bluScuro(),
                                           r.patrimonioTotale, true), 1);
    box->colonna()->addLayout(patrimonio);
    col->addWidget(box);

    auto *personalizza = new QHBoxLayout;
    personalizza->addWidget(tk::etichetta(QStringLiteral("Personalizza Stampa"), tk::StileTesto::Grassetto), 1);
    auto *accorpa = tk::pulsante(QStringLiteral("Accorpa Voci"), tk::TipoPulsante::Testo, QStringLiteral("merge_type"));
    accorpa->setObjectName(QStringLiteral("accorpaVoci"));
    connect(accorpa, &QPushButton::clicked, this, [this] { _mostraDialogAccorpaVoci(); });
    personalizza->addWidget(accorpa);
    col->addLayout(personalizza);
    col->addWidget(tk::etichetta(QStringLiteral("Togli la spunta alle categorie che non vuoi stampare (i totali "
                                                "rimangono invariati)."),
                                 tk::StileTesto::Piccolo));
    if (!r.entrate.isEmpty()) {
        col->addWidget(
            tk::etichetta(QStringLiteral("ENTRATE"), {.stile = tk::StileTesto::Grassetto, .coloreDato = verdeTesto()}));
        for (const auto &[nome, v] : r.entrate.voci())
            col->addWidget(_buildCheckboxStampa(nome, v, verdeTesto()));
        col->addSpacing(12);
    }
    if (!r.uscite.isEmpty()) {
        col->addWidget(
            tk::etichetta(QStringLiteral("USCITE"), {.stile = tk::StileTesto::Grassetto, .coloreDato = rossoTesto()}));
        for (const auto &[nome, v] : r.uscite.voci())
            col->addWidget(_buildCheckboxStampa(nome, v, rossoTesto()));
    }
    col->addSpacing(12);
    col->addWidget(tk::etichetta(QStringLiteral("Opzioni Documento PDF:"), tk::StileTesto::Grassetto));
    auto *opzioni = new tk::Card;
    const auto opzione = [&](const QString &testo, bool *valore, const QString &nome) {
        auto *c = new QCheckBox(testo);
        c->setObjectName(nome);
        c->setChecked(*valore);
        connect(c, &QCheckBox::toggled, this, [valore](bool si) { *valore = si; });
        opzioni->colonna()->addWidget(c);
    };
    opzione(QStringLiteral("Mostra Cassa e Banca separati"), &_mostraCassaBanca, QStringLiteral("mostraCassaBanca"));
    opzione(QStringLiteral("Mostra il Patrimonio Totale (Disponibilità)"), &_mostraPatrimonio,
            QStringLiteral("mostraPatrimonio"));
    col->addWidget(opzioni);
    auto *pdf = tk::pulsante(QStringLiteral("Genera Documento PDF"), tk::TipoPulsante::Pieno,
                             QStringLiteral("picture_as_pdf"));
    pdf->setObjectName(QStringLiteral("generaPdf"));
    connect(pdf, &QPushButton::clicked, this, [this] { GeneratorePdf::mostraAnteprima(datiStampa()); });
    col->addWidget(pdf);
    col->addSpacing(24);
    col->addStretch();
}

QCoro::Task<> DettaglioAnnoContabilePage::_mostraDialogAccorpaVoci()
{
    tk::Guardia g(this);
    const QStringList libere = categorieLibere(_movimenti, m_parametri.gruppi);
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Unisci Categorie (Stampa)")});
    d->setObjectName(QStringLiteral("dialogoAccorpa"));
    d->contenuto()->addWidget(tk::etichetta(QStringLiteral("Seleziona 2 o più voci da unire:"), tk::StileTesto::Grassetto));
    auto spuntate = std::make_shared<QStringList>();
    auto *nome = new tk::CampoTesto(QStringLiteral("Nome nuova voce (es. Utenze)"));
    nome->setObjectName(QStringLiteral("nomeGruppo"));
    if (libere.isEmpty())
        d->contenuto()->addWidget(tk::etichetta(QStringLiteral("Nessuna voce libera rimasta."), tk::StileTesto::Piccolo));
    QPushButton *unisci = nullptr;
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
    auto scelta = std::make_shared<std::optional<Scelta>>();
    auto *reset = d->aggiungiAzione(QStringLiteral("Resetta Tutti"), tk::Dialogo::Ruolo::Distruttiva, [=] {
        *scelta = Scelta{true, {}, {}};
        d->chiudi(true);
    });
    reset->setObjectName(QStringLiteral("resettaGruppi"));
    unisci = d->aggiungiAzione(QStringLiteral("Unisci"), tk::Dialogo::Ruolo::Primaria, [=] {
        *scelta = Scelta{false, nome->testo().trimmed(), *spuntate};
        d->chiudi(true);
    });
    unisci->setObjectName(QStringLiteral("unisci"));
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
    if ((*scelta)->resetta)
        m_parametri.gruppi.clear();
    else
        impostaGruppo(m_parametri.gruppi, (*scelta)->nome, (*scelta)->voci);
    resocontoCambiato();
}
