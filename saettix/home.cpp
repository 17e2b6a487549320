#include "home.h"

#include "cambiamenti.h"
#include "cambio_ruoli.h"
#include "comando.h"
#include "configurazione_app.h"
#include "connessione.h"
#include "dashboard_page.h"
#include "dati_globali.h"
#include "elenco_archi_page.h"
#include "gare_page.h"
#include "gestore_notifiche.h"
#include "mantieni_stato.h"
#include "pagina_allenamenti.h"
#include "segno_non_inviato.h"

#include "toolkit/asset.h"
#include "toolkit/barra_navigazione.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/console.h"
#include "toolkit/disposizione.h"
#include "toolkit/drawer.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"
#include "toolkit/vista_pagine.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

bool inAssistenza()
{
    return DatiGlobali::tesseraAdminAssistenza.has_value();
}

} // namespace

Home::Home(QWidget *genitore)
    : tk::Pagina(genitore)
{
    setObjectName(QStringLiteral("Home"));

    m_controllerPagine = conserva(new tk::VistaPagine);
    m_controllerPagine->setObjectName(QStringLiteral("controllerPagine"));
    m_controllerPagine->aggiungi([] {
        auto *pagina = new QWidget;
        auto *col = new QVBoxLayout(pagina);
        const tk::Tema &t = tk::tema();
        col->setContentsMargins(0, t.margine, 0, 0);
        col->setSpacing(t.spaziatura);
        auto *titolo = tk::etichetta(QStringLiteral("I Miei Archi"), tk::StileTesto::Titolo);
        titolo->setContentsMargins(t.margine, 0, t.margine, 0);
        col->addWidget(titolo);
        col->addWidget(new ElencoArchiPage, 1);
        return new MantieniStato(pagina);
    });
    m_controllerPagine->aggiungi([this] {
        m_dashboard = new DashboardPage;
        m_dashboard->impostaAzioni({
            .primaDellaCostruzione = [this] { controllaTesseraFoto(); },
            .messaggioToccato = [this] { m_messaggioEspanso = !m_messaggioEspanso; ricostruisci(); },
            .bachecaChiusa = [this] { _caricaUltimiMessaggiBacheca(); },
            .datiPersonaliChiusi = [this] { aggiornaFotoDopoDatiPersonali(); },
        });
        passaDatiDashboard();
        return new MantieniStato(m_dashboard);
    });
    m_controllerPagine->aggiungi([] { return new MantieniStato(new GarePage); });
    m_controllerPagine->aggiungi([] { return new MantieniStato(new PaginaAllenamenti); });
    m_controllerPagine->impostaIndice(m_paginaCorrente, tk::Animato::No);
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
    connect(m_barra, &tk::BarraNavigazione::voceToccata, this, [this](int i) { _onItemTapped(i); });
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

    pulsanteFlottante()->imposta(QStringLiteral("add"), QStringLiteral("Aggiungi Arco"),
                                 [this] { mostraAggiungiArcoDialog(); });
    SegnoNonInviato::segui(this);
}

Home::~Home() = default;

void Home::impostazione()
{
    installaGestoreNotifiche();
    m_connesso = true;
    m_ascolti = {Cambiamenti::record.aggiungiAscoltatore(this, [this] { ricostruisci(); }),
                 Cambiamenti::ruoli.aggiungiAscoltatore(this, [this] { ricostruisci(); }),
                 Cambiamenti::bacheca.aggiungiAscoltatore(this, [this] { _caricaUltimiMessaggiBacheca(); })};
    ridisegnaDopoNotifiche();
    DatiGlobali::avvisaUtente = [this, g = tk::Guardia(this)](const QString &testo) {
        if (g)
            tk::BarraMessaggio::mostra(this, {.testo = testo, .tipo = tk::TipoMessaggio::Avviso,
                                              .durata = std::chrono::seconds(8)});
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

void Home::eliminazione()
{
    for (const QMetaObject::Connection &a : m_ascolti)
        ContatoreOsservabile::rimuoviAscoltatore(a);
}

void Home::installaGestoreNotifiche()
{
    if (!Sessione::canale)
        return;
    Sessione::canale->callbackNotifiche = [this, g = tk::Guardia(this)](const QString &testo) {
        if (g)
            _gestisciNotificheServer(testo);
    };
    Sessione::canale->callbackAssistenzaPersa = [this, g = tk::Guardia(this)](const QString &ruoli) {
        if (g)
            _assistenzaInterrotta(ruoli);
    };
}

QCoro::Task<> Home::_assistenzaInterrotta(QString ruoli)
{
    tk::Guardia g(this);
    if (!inAssistenza())
        co_return;
    if (tk::Navigatore *n = navigatore())
        n->chiudiFinoAlPrimo();
    tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Assistenza interrotta: la connessione è stata ristabilita come amministratore."),
                                      .tipo = tk::TipoMessaggio::Errore});
    QCoro::Task<> fine = DatiGlobali::assistenzaPersa(ruoli);
    co_await fine;
    TK_ESCI_SE_CHIUSA(g);
    ricostruisci();
}

void Home::costruisci(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    const bool assistenza = inAssistenza();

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
                          .azione = [this] { _esciAssistenza(); }});
    } else if (m_paginaCorrente == 1) {
        azioni.push_back({.icona = QStringLiteral("menu"),
                          .suggerimento = QStringLiteral("Menu"),
                          .azione = [this] { apriDrawer(); }});
    }
    barra->impostaAzioni(std::move(azioni));
    if ((assistenza || m_paginaCorrente != 1) && tk::Drawer::aperto(this))
        tk::Drawer::chiudi(this);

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

void Home::mostraAggiungiArcoDialog()
{
    ElencoArchiPage::mostraAggiungiArco(this, [g = tk::Guardia(this), this] { return g && m_connesso; });
}

void Home::_onItemTapped(int index)
{
    m_controllerPagine->vaiA(index);
}

bool Home::richiestaIndietro()
{
    const auto ora = orologio();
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
    if (Sessione::canale) {
        QCoro::Task<tk::Esito<QString>> invio = chiedi(Comando(QStringLiteral("exit")));
        const tk::Esito<QString> uscita = co_await invio;
        if (!uscita)
            tk::console(QStringLiteral("Errore chiusura socket: ") + uscita.errore());
        TK_ESCI_SE_CHIUSA(g);
    }
    if (QWidget *finestra = window())
        finestra->close();
    QCoreApplication::quit();
}

void Home::cicloVitaCambiato(tk::CicloVita stato)
{
    if (stato == tk::CicloVita::Resumed)
        alRisveglio();
}

QCoro::Task<> Home::alRisveglio()
{
    tk::Guardia g(this);
    tk::console(QStringLiteral("App risvegliata dallo standby. Ripristino la connessione..."));
    co_await _riapriConnessioneInSicurezza();
    TK_ESCI_SE_CHIUSA(g);
    if (inAssistenza())
        co_await _esciAssistenza();
}

QCoro::Task<> Home::_riapriConnessioneInSicurezza()
{
    tk::Guardia g(this);
    if (!Sessione::canale || !m_connesso) {
        QCoro::Task<> riapertura = _riapriConnessione();   // reports its own failures
        co_await riapertura;
        co_return;
    }
    // The kept channel could not bring the record back: the wake failed.
    QCoro::Task<tk::Esito<>> sincronizzazione = risincronizza();
    const tk::Esito<> esito = co_await sincronizzazione;
    TK_ESCI_SE_CHIUSA(g);
    if (!esito) {
        tk::console(QStringLiteral("Impossibile ristabilire la connessione al risveglio: ") + esito.errore());
        m_connesso = false;
        ricostruisci();
    }
}

QCoro::Task<> Home::_riapriConnessione()
{
    tk::Guardia g(this);
    tk::console(QStringLiteral("Controllo connessione al risveglio..."));
    if (Sessione::canale) {
        QCoro::Task<tk::Esito<>> sincronizzazione = risincronizza();
        const tk::Esito<> esito = co_await sincronizzazione;
        TK_ESCI_SE_CHIUSA(g);
        if (!esito) {
            tk::console(QStringLiteral("Errore durante l'aggiornamento automatico: ") + esito.errore());
        } else if (!m_connesso) {
            // The kept channel works again after a failed wake.
            m_connesso = true;
            ricostruisci();
        }
        co_return;
    }
    tk::console(QStringLiteral("Connessione persa durante lo standby. Riprovo a connettermi..."));
    const ConfigurazioneApp::Esito esito = co_await ConfigurazioneApp::scarica();
    TK_ESCI_SE_CHIUSA(g);
    if (esito.statoHttp != 200 && esito.statoHttp != 0)
        co_return;
    QString errore;
    if (!esito.configurazione) {
        errore = esito.errore;
    } else {
        const ConfigurazioneApp &config = *esito.configurazione;
        if (config.manutenzione || config.host == QLatin1String("manutenzione"))
            co_return;
        // Nobody else may have made one meanwhile (a push or another resume).
        if (Sessione::canale)
            co_return;
        auto canale = std::make_shared<Connessione>(std::function<void(const QString &)>(), config.host);
        Sessione::canale = canale;
        installaGestoreNotifiche();
        bool avviato = true;
        try {
            co_await canale->start();
        } catch (const ErroreConnessione &e) {
            avviato = false;
            errore = e.messaggio();
        }
        TK_ESCI_SE_CHIUSA(g);
        if (avviato) {
            m_connesso = true;
            ricostruisci();
            tk::console(QStringLiteral("Connessione ristabilita con successo!"));
            co_return;
        }
    }
    tk::console(QStringLiteral("Errore durante il ripristino della connessione in standby: ") + errore);
    m_connesso = false;
    ricostruisci();
}

QCoro::Task<> Home::_gestisciNotificheServer(QString testo)
{
    tk::Guardia g(this);
    static const QString sessioneFinita = QStringLiteral("Sessione_chiusa||");
    if (testo.startsWith(sessioneFinita)) {
        QCoro::Task<> chiusura = sessioneChiusa(testo.mid(sessioneFinita.size()));
        co_await chiusura;
        co_return;
    }
    if (const std::optional<QString> ruoli = cambioRuoli::daAvviso(testo)) {
        cambioRuoli::applica(navigatore(), *ruoli);   // rebuilt on Cambiamenti::ruoli
        co_return;
    }
    // Each notice to its own signal: only the pages that read what changed reload.
    for (const auto &[token, cambiamento] : {std::pair{"Aggiornamento_contabilita", &Cambiamenti::contabilita},
                                             std::pair{"Aggiornamento_magazzino", &Cambiamenti::magazzino},
                                             std::pair{"Aggiornamento_bacheca", &Cambiamenti::bacheca}})
        if (testo.contains(QLatin1String(token))) {
            cambiamento->incrementa();
            co_return;
        }

    QCoro::Task<tk::Esito<>> sincronizzazione = risincronizza();
    const tk::Esito<> esito = co_await sincronizzazione;
    TK_ESCI_SE_CHIUSA(g);
    if (!esito)
        tk::console(QStringLiteral("Errore durante l'aggiornamento automatico: ") + esito.errore());
}

QCoro::Task<tk::Esito<>> Home::risincronizza()
{
    tk::Guardia g(this);
    const QString tessera = Sessione::tessera.value_or(QString());
    const tk::Esito<Sincronizzazione> esito = co_await DatiGlobali::sincronizzaArciere(Sessione::canale, tessera);
    if (!esito)
        co_return tk::Errore{esito.errore()};
    if (g && *esito == Sincronizzazione::Aggiornato)
        ricostruisci();
    co_return tk::riuscito;
}

QCoro::Task<> Home::_caricaUltimiMessaggiBacheca()
{
    tk::Guardia g(this);
    Json messaggi = Json::array();
    QString errore;
    if (!Sessione::canale) {
        errore = QStringLiteral("nessuna connessione al server");
    } else {
        Comando comando(QStringLiteral("get_messaggi_bacheca"));
        comando << 2 << 0 << QStringLiteral("None");
        QCoro::Task<tk::Esito<Json>> invio = chiediElenco(comando);
        // "no", "" and "[]": the board is empty.
        tk::Esito<Json> lista = elencoOppureVuoto(co_await invio);
        TK_ESCI_SE_CHIUSA(g);
        if (lista)
            messaggi = std::move(lista).valore();
        else
            errore = lista.errore();
    }
    if (!errore.isEmpty()) {
        tk::console(QStringLiteral("Errore caricamento ultimi messaggi bacheca: ") + errore);
        co_return;
    }
    m_ultimiMessaggi = std::move(messaggi);
    if (m_dashboard)
        m_dashboard->impostaMessaggi(m_ultimiMessaggi);
    ricostruisci();
}

QCoro::Task<> Home::_esciAssistenza()
{
    tk::Guardia g(this);
    auto attesa = std::make_unique<tk::GuardiaSpinner>(this);
    QCoro::Task<tk::Esito<>> uscita = DatiGlobali::esciAssistenza();
    const tk::Esito<> esito = co_await uscita;
    TK_ESCI_SE_CHIUSA(g);
    if (!esito)
        tk::console(QStringLiteral("Errore uscita assistenza: ") + esito.errore());
    attesa.reset();
    ricostruisci();
}
