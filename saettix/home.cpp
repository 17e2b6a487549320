/*
 * Home shell: a page view with four tabs (bows, dashboard, competitions, trainings) that share
 * their indices with the bottom navigation bar through `m_paginaCorrente`. Around them it arranges
 * the title bar, the floating button and the drawer, with helper objects for the session, the
 * bulletin preview, the profile photo and the drawer. `impostazione` starts the session, registers
 * listeners, installs the global user alert and, after the first frame, loads the messages and
 * then the photo; `eliminazione` removes those listeners. Each `ricostruisci` runs `costruisci`,
 * which applies the title, actions and floating button for the current tab and assistance mode,
 * then passes fresh data to the dashboard and rebuilds it.
 */
#include "home.h"

#include "anteprima_bacheca.h"
#include "cambiamenti.h"
#include "cassetto_home.h"
#include "dashboard_page.h"
#include "dati_globali.h"
#include "elenco_archi_page.h"
#include "foto_profilo_home.h"
#include "gare_page.h"
#include "gestore_notifiche.h"
#include "mantieni_stato.h"
#include "pagina_allenamenti.h"
#include "segno_non_inviato.h"
#include "sessione_home.h"

#include "toolkit/asset.h"
#include "toolkit/barra_navigazione.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/dialoghi.h"
#include "toolkit/disposizione.h"
#include "toolkit/drawer.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/messaggi.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"
#include "toolkit/vista_pagine.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

using namespace std::chrono_literals;

Home::Home(QWidget *genitore)
    : tk::Pagina(genitore)
    , m_sessione(new SessioneHome(this))
    , m_bacheca(new AnteprimaBacheca(this))
    , m_foto(new FotoProfiloHome(this))
    , m_cassetto(new CassettoHome(this))
{
    setObjectName(QStringLiteral("Home"));
    // The dashboard may not exist yet, which is why it is checked; the rebuild passes the messages
    // again anyway through `passaDatiDashboard`.
    connect(m_bacheca, &AnteprimaBacheca::caricata, this, [this] {
        if (m_dashboard)
            m_dashboard->impostaMessaggi(m_bacheca->messaggi());
        ricostruisci();
    });
    connect(m_cassetto, &CassettoHome::esciRichiesto, this, [this] { m_sessione->logout(); });

    // The page view is created once and re-added to the fresh layout of each `costruisci`, so the
    // pages and their state outlive rebuilds.
    m_controllerPagine = conserva(new tk::VistaPagine);
    m_controllerPagine->setObjectName(QStringLiteral("controllerPagine"));
    // The order of the four pages must match the order of the items added to `m_barra` below,
    // because one index drives both.
    m_controllerPagine->aggiungi([] {
        auto *pagina = new QWidget;
        auto *col = new QVBoxLayout(pagina);
        const tk::Tema &t = tk::tema();
        col->setContentsMargins(0, t.margine, 0, 0);
        col->setSpacing(t.spaziatura);
        // The heading stands over the cards: in their centred column.
        auto *testa = new tk::ColonnaCentrata(t.larghezzaColonna);
        testa->layout()->setContentsMargins(t.margine, 0, t.margine, 0);
        auto *titolo = tk::etichetta(QStringLiteral("I Miei Archi"), tk::StileTesto::Titolo);
        titolo->setObjectName(QStringLiteral("titoloArchi"));
        testa->colonna()->addWidget(titolo);
        col->addWidget(testa);
        col->addWidget(new ElencoArchiPage, 1);
        return new MantieniStato(pagina);
    });
    m_controllerPagine->aggiungi([this] {
        // `m_dashboard` stays null until this factory runs; every use of it checks for that.
        m_dashboard = new DashboardPage;
        m_dashboard->impostaAzioni({
            .primaDellaCostruzione = [this] { m_foto->controllaTessera(); },
            .messaggioToccato = [this] { m_bacheca->commutaEspanso(); ricostruisci(); },
            .bachecaChiusa = [this] { m_bacheca->_caricaUltimiMessaggiBacheca(); },
            .datiPersonaliChiusi = [this] { m_foto->aggiornaDopoDatiPersonali(); },
        });
        passaDatiDashboard();
        return new MantieniStato(m_dashboard);
    });
    m_controllerPagine->aggiungi([] { return new MantieniStato(new GarePage); });
    m_controllerPagine->aggiungi([] { return new MantieniStato(new PaginaAllenamenti); });
    m_controllerPagine->impostaIndice(m_paginaCorrente, tk::Animato::No);
    // `m_paginaCorrente` changes only here, and the rebuild updates the title actions, the drawer
    // and the floating button for the new tab.
    connect(m_controllerPagine, &tk::VistaPagine::paginaCambiata, this, [this](int indice) {
        m_paginaCorrente = indice;
        ricostruisci();
    });

    m_barra = new tk::BarraNavigazione;
    m_barra->setObjectName(QStringLiteral("barraNavigazione"));
    m_barra->aggiungi(tk::iconaImmagine(tk::percorsoAsset(QStringLiteral("assets/icone/archery-bow.png"))),
                      QStringLiteral("Archi"));
    m_barra->aggiungi(tk::iconaImmagine(tk::percorsoAsset(QStringLiteral("assets/icone/home.png"))),
                      QStringLiteral("Home"));
    m_barra->aggiungi(tk::iconaImmagine(tk::percorsoAsset(QStringLiteral("assets/icone/paglione.png"))),
                      QStringLiteral("Gare"));
    m_barra->aggiungi(tk::iconaImmagine(tk::percorsoAsset(QStringLiteral("assets/icone/allenamento.png"))),
                      QStringLiteral("Allenamenti"));
    m_barra->impostaIndice(m_paginaCorrente);
    // The tap only asks the page view to move; the index is recorded by the `paginaCambiata`
    // handler.
    connect(m_barra, &tk::BarraNavigazione::voceToccata, this, [this](int i) { voceToccata(i); });
    impostaBarraInferiore(m_barra);

    // Title: the logo and a text, white on the title bar.
    m_titolo = new QWidget;
    m_titolo->setObjectName(QStringLiteral("titoloHome"));
    auto *riga = new QHBoxLayout(m_titolo);
    riga->setContentsMargins(0, 0, 0, 0);
    riga->setSpacing(0);
    QWidget *logo = tk::logo(DatiGlobali::percorsoLogo(), 40);
    logo->setObjectName(QStringLiteral("logo"));
    auto *testo = tk::etichetta(QString(), {.dimensione = 20, .grassetto = true, .colore = tk::Ruolo::TestoBarraTitolo, .aCapo = false});
    testo->setObjectName(QStringLiteral("testoTitolo"));
    riga->addWidget(logo);
    riga->addWidget(testo);
    riga->addStretch();

    // The button's visibility is set in `costruisci`, and only the bows tab shows it.
    pulsanteFlottante()->imposta(QStringLiteral("add"), QStringLiteral("Aggiungi Arco"),
                                 [this] { MostraAggiungiArcoDialog(); });
    SegnoNonInviato::segui(this);
}

Home::~Home() = default;

void Home::impostazione()
{
    m_sessione->avvia();
    // Kept so `eliminazione` can remove exactly these listeners.
    m_ascolti = {DatiGlobali::triggerAggiornamento.aggiungiAscoltatore(this, [this] { ricostruisci(); }),
                 Cambiamenti::ruoli.aggiungiAscoltatore(this, [this] { ricostruisci(); }),
                 Cambiamenti::bacheca.aggiungiAscoltatore(this, [this] { m_bacheca->_caricaUltimiMessaggiBacheca(); })};
    // Rebuilds once more, after notifications are active.
    ridisegnaDopoNotifiche();
    // A global callback, so it captures a guard and does nothing once this page is gone.
    DatiGlobali::avvisaUtente = [this, g = tk::Guardia(this)](const QString &testo, const QString &daCopiare) {
        if (!g)
            return;
        // Without text to copy, an 8-second warning bar is enough.
        if (daCopiare.isEmpty()) {
            tk::BarraMessaggio::mostra(this, {.testo = testo, .tipo = tk::TipoMessaggio::Avviso,
                                              .durata = std::chrono::seconds(8)});
            return;
        }
        // The text stays in the dialog, selectable and copyable, until the user closes it.
        auto *d = new tk::Dialogo({.titolo = QStringLiteral("Modifica non salvata"), .testo = testo,
                                   .chiudibileFuori = false});
        auto *campo = new QPlainTextEdit(daCopiare);
        campo->setObjectName(QStringLiteral("testoDaCopiare"));
        campo->setReadOnly(true);
        campo->setMaximumHeight(160);
        d->contenuto()->addWidget(campo);
        d->aggiungiAzione(QStringLiteral("Copia"), tk::Dialogo::Ruolo::Normale,
                          [daCopiare] { QGuiApplication::clipboard()->setText(daCopiare); });
        d->aggiungiAzione(QStringLiteral("OK"), tk::Dialogo::Ruolo::Primaria);
        d->mostra(this);
    };
    // After the first frame.
    QTimer::singleShot(0, this, [this, g = tk::Guardia(this)] {
        if (g)
            caricaDopoPrimoFrame();
    });
}

QCoro::Task<> Home::ridisegnaDopoNotifiche()
{
    tk::Guardia g(this);
    co_await GestoreNotifiche::sonoAttive();
    TK_ESCI_SE_CHIUSA(g);
    ricostruisci();
}

QCoro::Task<> Home::caricaDopoPrimoFrame()
{
    tk::Guardia g(this);
    // The card-change load of the dashboard waits for this one; one already running
    // keeps its own mark, so two loads never run at once.
    m_foto->trattieni(true);
    // The messages are loaded before the photo is started; the hold on the dashboard's card-change
    // load is released only after they finish and only if the page still exists.
    QCoro::Task<> messaggi = m_bacheca->_caricaUltimiMessaggiBacheca();
    co_await messaggi;
    TK_ESCI_SE_CHIUSA(g);
    m_foto->trattieni(false);
    QCoro::Task<> foto = m_foto->_caricaFotoProfilo();
    co_await foto;
}

void Home::eliminazione()
{
    for (const QMetaObject::Connection &a : m_ascolti)
        ContatoreOsservabile::rimuoviAscoltatore(a);
}

void Home::cicloVitaCambiato(tk::CicloVita stato)
{
    // Only a resume notifies the session; other lifecycle states are ignored.
    if (stato == tk::CicloVita::Resumed)
        m_sessione->alRisveglio();
}

void Home::costruisci(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    // Assistance mode is on whenever an assistance card number is set; it changes the title bar
    // background, the title text and the actions.
    const bool assistenza = DatiGlobali::tesseraAdminAssistenza.has_value();

    tk::BarraTitolo *barra = barraTitolo();
    barra->impostaIndietro(tk::BarraTitolo::Indietro::Mai);
    barra->impostaSfondo(assistenza ? t.sfondoBarraTitoloAssistenza : QColor());
    if (auto *testo = m_titolo->findChild<QLabel *>(QStringLiteral("testoTitolo"))) {
        testo->setText(assistenza ? QStringLiteral(" MODALITÀ ASSISTENZA") : QStringLiteral(" Saettix"));
        tk::applicaStile(testo, {.dimensione = assistenza ? 15 : 20,
                                 .grassetto = assistenza,
                                 .colore = tk::Ruolo::TestoBarraTitolo,
                                 .aCapo = false});
    }
    barra->impostaWidgetTitolo(m_titolo);

    std::vector<tk::AzioneBarra> azioni;
    if (assistenza) {
        azioni.push_back({.icona = QStringLiteral("logout"),
                          .testo = QStringLiteral("Esci"),
                          .suggerimento = QStringLiteral("Esci dalla modalità assistenza"),
                          .azione = [this] { m_sessione->esciAssistenza(); }});
    } else if (m_paginaCorrente == 1) {
        azioni.push_back({.icona = QStringLiteral("menu"),
                          .suggerimento = QStringLiteral("Menu"),
                          .azione = [this] { apriDrawer(); }});
    }
    barra->impostaAzioni(std::move(azioni));
    // Closes a drawer left open once that condition no longer holds, such as after switching tab.
    if ((assistenza || m_paginaCorrente != 1) && tk::Drawer::aperto(this))
        tk::Drawer::chiudi(this);

    // `area` gets a new layout on each build, and the kept page view is moved into it.
    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_controllerPagine);

    m_barra->impostaIndice(m_paginaCorrente);
    impostaPulsanteFlottanteVisibile(m_paginaCorrente == 0);

    // The dashboard follows every build of the shell.
    if (m_dashboard) {
        passaDatiDashboard();
        m_dashboard->ricostruisci();
    }
}

void Home::MostraAggiungiArcoDialog()
{
    // The check runs when the dialog asks for it, so it fails once the page is gone or the session
    // is disconnected.
    ElencoArchiPage::mostraAggiungiArco(this, [g = tk::Guardia(this), this] { return g && m_sessione->connesso(); });
}

void Home::voceToccata(int indice)
{
    m_controllerPagine->vaiA(indice);
}

bool Home::richiestaIndietro()
{
    const auto ora = orologio();
    // A second press within 2 s (2,000,000 µs) exits. For example, a press at 0 s shows the hint,
    // a press at 1.5 s exits, and a press at 2.5 s would instead show the hint again and restart
    // the window. Both paths return false, because the exit runs through `esci`.
    if (!m_ultimoIndietro || ora - *m_ultimoIndietro > 2000000us) {
        m_ultimoIndietro = ora;
        tk::BarraMessaggio::chiudiTutte(this);
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Premi di nuovo per uscire"), .durata = 2s});
        return false;
    }
    esci();
    return false;
}

QCoro::Task<> Home::esci()
{
    tk::Guardia g(this);
    // "exit" on the open channel only: a dead one is not reopened for it.
    QCoro::Task<> chiusura = m_sessione->chiudiCanali(true);
    co_await chiusura;
    TK_ESCI_SE_CHIUSA(g);
    if (QWidget *finestra = window())
        finestra->close();
    QCoreApplication::quit();
}

void Home::apriDrawer()
{
    // Same rule as the menu action in `costruisci`: no drawer outside the dashboard tab or in
    // assistance mode.
    if (m_paginaCorrente != 1 || DatiGlobali::tesseraAdminAssistenza)
        return;
    // Rebuilds before opening so the drawer opens over the current title bar and data.
    ricostruisci();
    m_cassetto->apri();
}

void Home::passaDatiDashboard()
{
    // Before the dashboard page has been created there is nothing to pass.
    if (!m_dashboard)
        return;
    m_dashboard->impostaMessaggi(m_bacheca->messaggi());
    m_dashboard->impostaFoto(m_foto->foto());
    m_dashboard->impostaMessaggioEspanso(m_bacheca->espanso());
}
