/*
 * Runs the login screen. On setup it loads the local record and any saved credentials, then finds
 * the server through the downloaded app configuration and opens a Connessione. On Login it signs
 * in, syncs the archer record, stores or erases the keyring credentials and moves to the home
 * screen. Progress is held in m_inCaricamento, m_connesso, m_versioneObsoleta and
 * m_messaggioStato. The form is rebuilt from them through impostaStato or ricostruisci, and each
 * build also syncs the busy overlay. Every coroutine holds a tk::Guardia and stops after any await
 * that finds the page gone. A newer connection attempt replaces DatiGlobali::connessione, and the
 * older attempt then stands down.
 */
#include "login_page.h"

#include "archivio_protetto.h"
#include "comando.h"
#include "configurazione_app.h"
#include "connessione.h"
#include "dati_globali.h"
#include "generic_web_view_page.h"
#include "gestore_notifiche.h"
#include "impostazioni.h"
#include "json.h"
#include "preferenze.h"
#include "schermate.h"

#include "toolkit/campo_testo.h"
#include "toolkit/canali.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/disposizione.h"
#include "toolkit/engine.h"
#include "toolkit/guardia.h"
#include "toolkit/interruttore.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QCheckBox>
#include <QCoroTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <optional>

namespace {

using ArchivioProtetto::chiavePassword;
using ArchivioProtetto::chiaveTessera;

} // namespace

LoginPage::LoginPage(bool daLogout, QWidget *genitore)
    : tk::Pagina(genitore)
    , m_daLogout(daLogout)
    , m_versioneAttuale(QString::fromLatin1(versioneModulo))
{
    setObjectName(QStringLiteral("LoginPage"));
    // The fields are created once in the constructor and added again on each build, so typed text
    // survives every rebuild.
    m_tesseraController = conserva(new tk::CampoTesto(QStringLiteral("💳 Tessera")));
    m_tesseraController->setObjectName(QStringLiteral("campoTessera"));
    m_tesseraController->impostaSoloNumeri(true);
    m_tesseraController->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_passwordController = conserva(new tk::CampoTesto(QStringLiteral("🔐 Password"), tk::CampoTesto::Password));
    m_passwordController->setObjectName(QStringLiteral("campoPassword"));
    // The password visibility is mirrored into m_mostraPassword and reapplied on each build.
    m_passwordController->impostaVisibile(m_mostraPassword);
    connect(m_passwordController, &tk::CampoTesto::visibilitaCambiata, this,
            [this](bool visibile) { m_mostraPassword = visibile; });
    // Enter in the password field logs in only when the Login button would be enabled, that is, no
    // load running and the version allowed.
    connect(m_passwordController->editor(), &QLineEdit::returnPressed, this,
            [this] { if (!m_inCaricamento && !m_versioneObsoleta) avviaLoginConControllo(); });
    // After each rebuild the initial focus is tried again, because the fields may only now be
    // visible.
    connect(this, &tk::Pagina::ricostruita, this, &LoginPage::daiFocusIniziale);
}

LoginPage::~LoginPage() = default;

void LoginPage::impostazione()
{
    avviaOperazioniInParallelo();
}

void LoginPage::eliminazione()
{
    // Drops the busy overlay when the page is torn down.
    m_overlay.reset();
}

void LoginPage::showEvent(QShowEvent *e)
{
    tk::Pagina::showEvent(e);
    daiFocusIniziale();
}

void LoginPage::daiFocusIniziale()
{
    // Given while the window is not yet active it waits there for the activation
    // (the host keeps a focus found inside its view).
    if (!m_focusDaDare || !m_tesseraController->isVisible())
        return;
    // Focus is given only once per page: to the card field when it is empty, otherwise to the
    // password.
    m_focusDaDare = false;
    tk::CampoTesto *campo = m_tesseraController->testo().isEmpty() ? m_tesseraController : m_passwordController;
    campo->editor()->setFocus(Qt::OtherFocusReason);
}

void LoginPage::costruisci(QWidget *area)
{
    impostaBarraTitoloVisibile(false);
    const tk::Tema &t = tk::tema();
    // A form: a readable width, centred, on wide windows.
    QVBoxLayout *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, t.larghezzaModulo);
    col->setSpacing(t.spaziatura);

    // Logo and name.
    auto *riga = new QHBoxLayout;
    riga->setSpacing(0);
    QWidget *logo = tk::logo(DatiGlobali::percorsoLogo(), 50);
    logo->setObjectName(QStringLiteral("logo"));
    riga->addStretch();
    riga->addWidget(logo);
    riga->addWidget(tk::etichetta(QStringLiteral(" Saettix"), tk::StileTesto::Grande));
    riga->addStretch();
    col->addSpacing(t.margine);
    col->addLayout(riga);
    col->addSpacing(t.spaziatura);

    // Login card.
    auto *card = new tk::Card;
    QVBoxLayout *c = card->colonna();
    c->setSpacing(t.spaziatura);
    c->addWidget(m_tesseraController);
    c->addWidget(m_passwordController);
    m_passwordController->impostaVisibile(m_mostraPassword);

    auto *rigaRicorda = new QHBoxLayout;
    auto *etichettaRicorda = tk::etichetta(QStringLiteral("Salva Tessera e Password"));
    etichettaRicorda->setWordWrap(false);
    auto *interruttore = new tk::Interruttore;
    interruttore->setObjectName(QStringLiteral("ricordaCredenziali"));
    interruttore->setAccessibleName(QStringLiteral("Salva Tessera e Password"));
    interruttore->setChecked(m_ricordaCredenziali);
    // The switch only updates the flag. The keyring is written or cleared after a successful
    // login, in `accedi`.
    connect(interruttore, &QAbstractButton::toggled, this, [this](bool si) { m_ricordaCredenziali = si; });
    rigaRicorda->addWidget(etichettaRicorda, 1);
    rigaRicorda->addWidget(interruttore);
    c->addLayout(rigaRicorda);

    if (!m_messaggioStato.isEmpty()) {
        // Red is chosen from the text: a message containing "Errore" or "errati", or any message
        // while the version is obsolete.
        const bool rosso = m_messaggioStato.contains(QLatin1String("Errore"))
            || m_messaggioStato.contains(QLatin1String("errati")) || m_versioneObsoleta;
        // Dark grey is the secondary text role (#616161 in the light theme).
        auto *stato = tk::etichetta(m_messaggioStato, {.stile = tk::StileTesto::Grassetto,
                                                     .colore = rosso ? tk::Ruolo::TestoErrore : tk::Ruolo::TestoSecondario,
                                                     .allineamento = Qt::AlignCenter,
                                                     .aCapo = true});
        stato->setObjectName(QStringLiteral("messaggioStato"));
        c->addWidget(stato);
    }

    // Made inside the card: a busy button keeps its current width as its minimum.
    auto *login = tk::pulsante(QStringLiteral("Login"), tk::TipoPulsante::Pieno, QString(), card);
    login->setObjectName(QStringLiteral("pulsanteLogin"));
    login->setMinimumHeight(tk::tema().altezzaPulsantePrincipale);
    // Busy state and enablement follow the flags, so only a rebuild re-enables the button after a
    // load.
    tk::impostaOccupato(login, m_inCaricamento);
    login->setEnabled(!m_inCaricamento && !m_versioneObsoleta);
    connect(login, &QPushButton::clicked, this, [this] { avviaLoginConControllo(); });
    c->addWidget(login);
    col->addWidget(card);

    // Lite card.
    auto *lite = new tk::Card;
    auto *testoLite = tk::etichetta(
        QStringLiteral("Non hai un account di Saettix?\nPuoi usare Saettix Lite premendo qui sotto"),
        {.stile = tk::StileTesto::Grassetto, .allineamento = Qt::AlignCenter, .aCapo = true});
    lite->colonna()->setSpacing(t.spaziatura);
    lite->colonna()->addWidget(testoLite);
    auto *pulsanteLite = tk::pulsante(QStringLiteral("Saettix Lite"), tk::TipoPulsante::Tonale);
    pulsanteLite->setObjectName(QStringLiteral("pulsanteLite"));
    pulsanteLite->setMinimumHeight(tk::tema().altezzaPulsanteSecondario);
    connect(pulsanteLite, &QPushButton::clicked, this, [this] {
        // Lite also needs the terms accepted; the dialog runs apriLite once they are.
        if (m_terminiAccettati)
            apriLite();
        else
            mostraDialogTermini([this] { apriLite(); });
    });
    lite->colonna()->addWidget(pulsanteLite);
    col->addWidget(lite);

    col->addStretch(1);
    auto *privacy = tk::pulsante(QStringLiteral("Info Privacy e Termini"), tk::TipoPulsante::Testo);
    privacy->setObjectName(QStringLiteral("pulsantePrivacy"));
    connect(privacy, &QPushButton::clicked, this, [this] {
        if (tk::Navigatore *nav = navigatore())
            nav->push(new GenericWebViewPage(Impostazioni::urlWeb() + QStringLiteral("/privacy.html")));
    });
    col->addWidget(privacy, 0, Qt::AlignHCenter);

    // Each build ends by matching the overlay to m_inCaricamento.
    sincronizzaOverlay();
}

void LoginPage::sincronizzaOverlay()
{
    // No overlay when idle or once the page has been eliminated, so a late rebuild cannot create
    // one on a page that is going away.
    if (!m_inCaricamento || eliminata()) {
        m_overlay.reset();
        return;
    }
    // The overlay shows the current status text, or "Attendere..." when there is none.
    const QString testo = m_messaggioStato.isEmpty() ? QStringLiteral("Attendere...") : m_messaggioStato;
    // An existing overlay is reused, so only its text changes.
    if (!m_overlay)
        m_overlay = std::make_unique<tk::GuardiaSpinner>(this, testo);
    else
        m_overlay->impostaTesto(testo);
}

void LoginPage::impostaStato(const QString &testo)
{
    m_messaggioStato = testo;
    // Every status change rebuilds the whole form.
    ricostruisci();
}

void LoginPage::apriLite()
{
    // Schermate::lite() returns a factory, which is called here to make the page.
    if (tk::Navigatore *nav = navigatore())
        nav->push(Schermate::lite()());
}

QCoro::Task<> LoginPage::avviaOperazioniInParallelo()
{
    tk::Guardia g(this);

    QString errore;
    if (!DatiGlobali::caricaDatiLocale(&errore)) {
        // A damaged record must not block every start: drop it and go on.
        tk::console(QStringLiteral("Dati locali illeggibili, li elimino: ") + errore);
        // Only the record and its timestamp are removed; other preferences and the keyring are
        // untouched.
        Preferenze::arciereJson.rimuovi();
        Preferenze::ultimaModifica.rimuovi();
    }

    // Read before anything below uses it, including the automatic login at the end of cercaServer.
    m_terminiAccettati = Preferenze::terminiAccettati.valore();

    if (Preferenze::salvaCredenziali.valore()) {
        const tk::Esito<std::optional<QString>> tessera = co_await ArchivioProtetto::leggi(chiaveTessera);
        TK_ESCI_SE_CHIUSA(g);
        // Starts as an empty value, so a missing card number skips the password read and leaves no
        // error to log.
        tk::Esito<std::optional<QString>> password = std::optional<QString>();
        if (tessera && *tessera) {
            password = co_await ArchivioProtetto::leggi(chiavePassword);
            TK_ESCI_SE_CHIUSA(g);
        }
        // Only one error is logged: the card's if its read failed, otherwise the password's.
        const QString errore = !tessera ? tessera.errore() : password.errore();
        if (!errore.isEmpty())
            tk::console(QStringLiteral("Credenziali salvate non leggibili: ") + errore);
        // When both values are stored, the form is filled, remembering is switched on and the
        // connection starts. cercaServer may then log in automatically.
        if (tessera && *tessera && password && *password) {
            DatiGlobali::tesseraUtente = **tessera;
            m_ricordaCredenziali = true;
            // The card field waiting empty for the first key: the password is next.
            const bool inAttesaDellaTessera = m_tesseraController->testo().isEmpty()
                && window()->focusWidget() == m_tesseraController->editor();
            m_tesseraController->impostaTesto(**tessera);
            m_passwordController->impostaTesto(**password);
            if (inAttesaDellaTessera)
                m_passwordController->editor()->setFocus(Qt::OtherFocusReason);
            ricostruisci();
            // Started without awaiting, so this coroutine ends while the connection runs.
            inizializzaConnessioneBackground();
            co_return;
        }
    }

    const QString lite = Preferenze::liteTessera.valore();
    // After a logout, or with no Lite card stored, the normal connection runs. Otherwise the
    // stored Lite card goes straight to the Lite screen, which replaces this page.
    if (lite.isEmpty() || m_daLogout) {
        inizializzaConnessioneBackground();
        co_return;
    }
    if (tk::Navigatore *nav = navigatore())
        nav->sostituisci(Schermate::lite()());
}

// Sets the search status before any deferral, so the first frame on screen already says the server
// is being searched.
QCoro::Task<> LoginPage::inizializzaConnessioneBackground()
{
    tk::Guardia g(this);
    // A reconnection from the Login button keeps its own text on the busy overlay.
    if (!m_inCaricamento)
        impostaStato(QStringLiteral("Ricerca server in corso..."));

    // At start-up the page is built before the window is shown: the request (and
    // the network stack's first load) waits for the window to be on screen.
    if (tk::Engine::rimandaAllaFinestra(this, [this] { cercaServer(); }))
        co_return;
    // Reached only when rimandaAllaFinestra did not take the call, so cercaServer runs once either
    // way.
    co_await cercaServer();
}

// One search: the configuration is downloaded, the version and maintenance are checked, the
// channel is swapped and started, with retries on refusal during the first window.
QCoro::Task<> LoginPage::cercaServer()
{
    tk::Guardia g(this);
    QString errore;
    std::shared_ptr<Connessione> canale;
    // The do/while(false) lets each failure break, with `errore` set, to the shared handling
    // below.
    do {
        const ConfigurazioneApp::Esito esito = co_await ConfigurazioneApp::scarica();
        TK_ESCI_SE_CHIUSA(g);
        if (!esito.configurazione) {
            errore = esito.errore;
            break;
        }
        const ConfigurazioneApp &config = *esito.configurazione;
        // A configuration without a minimum version is handled as a connection error.
        if (!config.versioneMinima) {
            errore = QStringLiteral("Campo 'versione_minima' mancante");
            break;
        }
        m_versioneMinima = *config.versioneMinima;
        DatiGlobali::messaggioServer = config.messaggio;

        // Maintenance and an obsolete version both end the search without a channel. The obsolete
        // flag also disables Login, and nothing on this page clears it.
        if (config.manutenzione) {
            m_inCaricamento = false;
            impostaStato(QStringLiteral("Il Server è in manutenzione.\nSi prega di riprovare più tardi."));
            co_return;
        }
        if (isVersioneObsoleta(m_versioneMinima)) {
            m_versioneObsoleta = true;
            m_connesso = false;
            m_inCaricamento = false;
            impostaStato(QStringLiteral("AGGIORNAMENTO RICHIESTO!\n\nVersione attuale: ") + m_versioneAttuale
                         + QStringLiteral("\nVersione minima: ") + m_versioneMinima);
            co_return;
        }

        // The notification callback only logs the text.
        canale = std::make_shared<Connessione>(
            [](const QString &testo) { tk::console(QStringLiteral("Notifica: ") + testo); }, config.host);
        // The replaced channel is closed, not just dropped.
        std::shared_ptr<Connessione> vecchio = std::exchange(DatiGlobali::connessione, canale);
        if (vecchio && vecchio != canale) {
            co_await vecchio->stop();
            TK_ESCI_SE_CHIUSA(g);
        }
        // The first road waits quietly for a server whose port is not open yet.
        const auto limite = std::chrono::steady_clock::now()
            + (std::exchange(m_primaStrada, false) ? attesaServerInAvvio : std::chrono::milliseconds(0));
        // Only the first search on this page gets the attesaServerInAvvio window for refused
        // starts. Later searches get a zero window, so a single refusal is final.
        for (;;) {
            bool rifiutata = false;
            errore.clear();
            try {
                co_await canale->start();
            } catch (const ErroreConnessione &e) {
                errore = e.messaggio();
                rifiutata = e.rifiutata();
            }
            TK_ESCI_SE_CHIUSA(g);
            // Retries only after a refusal, only while this channel is still the global one, and
            // only while the window lasts. Each retry waits 250 ms first.
            if (!rifiutata || DatiGlobali::connessione != canale || std::chrono::steady_clock::now() >= limite)
                break;
            QCoro::Task<> pausa = QCoro::sleepFor(std::chrono::milliseconds(250));
            co_await pausa;
            TK_ESCI_SE_CHIUSA(g);
        }
    } while (false);

    if (canale && DatiGlobali::connessione != canale) {
        // A later road (Login pressed meanwhile) replaced this channel: that road reports.
        co_await canale->stop();
        co_return;
    }

    // The raw error goes to the console; the archer sees a general network message.
    if (!errore.isEmpty()) {
        tk::console(QStringLiteral("Errore connessione: ") + errore);
        m_connesso = false;
        m_inCaricamento = false;
        impostaStato(QStringLiteral("Errore di connessione: Verifica la tua rete."));
        co_return;
    }

    m_connesso = true;
    // Set without a rebuild here, because both branches below rebuild.
    m_messaggioStato = QStringLiteral("Connesso al server. Pronto per il login.");
    // Logs in automatically only when remembering is on, the terms are accepted, this is not after
    // a logout, and both fields are filled.
    if (!m_daLogout && m_ricordaCredenziali && m_terminiAccettati && !m_tesseraController->testo().isEmpty()
        && !m_passwordController->testo().isEmpty()) {
        ricostruisci();
        eseguiLogin();
        co_return;
    }
    m_inCaricamento = false;
    ricostruisci();
}

bool LoginPage::isVersioneObsoleta(const QString &minima) const
{
    // versioneInferiore does the comparison: the app is obsolete when the running version is below
    // the server's minimum.
    return versioneInferiore(m_versioneAttuale, minima);
}

QCoro::Task<> LoginPage::avviaLoginConControllo()
{
    // Without accepted terms, the dialog runs the login after acceptance and this coroutine
    // returns at once.
    if (m_terminiAccettati)
        co_await eseguiLogin();
    else
        mostraDialogTermini([this] { eseguiLogin(); });
}

// Order: validate the fields, reconnect if needed, sign in, store the notification token, then go
// home.
QCoro::Task<> LoginPage::eseguiLogin()
{
    tk::Guardia g(this);
    const QString tessera = m_tesseraController->testo();
    const QString password = m_passwordController->testo();

    // A failed validation only sets the status; no request is sent.
    if (tessera.isEmpty() || password.isEmpty()) {
        impostaStato(QStringLiteral("Completare tutti i campi."));
        co_return;
    }
    // Digits only, at least one.
    static const QRegularExpression numeroIntero(QStringLiteral("^[0-9]+$"));
    if (!numeroIntero.match(tessera).hasMatch()) {
        impostaStato(QStringLiteral("Numero di tessera non valido."));
        co_return;
    }

    // With no live channel, the button reconnects instead of logging in. The login then follows
    // only if cercaServer's automatic-login conditions hold; otherwise the archer presses Login
    // again.
    if (!m_connesso || !DatiGlobali::connessione) {
        m_inCaricamento = true;
        // m_inCaricamento is set first so inizializzaConnessioneBackground keeps this text instead
        // of the search message.
        impostaStato(QStringLiteral("Riconnessione al server in corso..."));
        if (std::shared_ptr<Connessione> vecchio = std::exchange(DatiGlobali::connessione, nullptr)) {
            co_await vecchio->stop();
            TK_ESCI_SE_CHIUSA(g);
        }
        co_await inizializzaConnessioneBackground();
        co_return;
    }

    m_inCaricamento = true;
    impostaStato(QStringLiteral("Accesso in corso..."));

    // The channel is copied so the whole login talks to one channel, even if a reconnect replaces
    // the global one.
    const std::shared_ptr<Connessione> canale = DatiGlobali::connessione;
    const tk::Esito<bool> esito = co_await accedi(canale, tessera, password);
    TK_ESCI_SE_CHIUSA(g);
    if (!esito) {
        tk::console(QStringLiteral("Errore durante il login: ") + esito.errore());
        m_inCaricamento = false;
        impostaStato(QStringLiteral("Errore durante il login: ") + esito.errore());
        co_return;
    }
    // false means refused: wrong credentials or too many attempts.
    if (!*esito) {
        // Refused: `accedi` has set the status text.
        m_inCaricamento = false;
        ricostruisci();
        co_return;
    }

    QCoro::Task<tk::Esito<QString>> invioToken = chiedi(canale, Comando(QStringLiteral("get_tokenNotifica")));
    const tk::Esito<QString> token = co_await invioToken;
    TK_ESCI_SE_CHIUSA(g);
    // No result, or a token GestoreNotifiche finds unusable, leaves nothing to store. A request
    // error or a failed save is only logged, and the login still proceeds.
    const bool senzaToken = nessunRisultato(token) || (token && !GestoreNotifiche::tokenUsabile(*token));
    QString e = token.errore();
    if (!senzaToken && (!token || !Preferenze::tokenNotificaInterno.imposta(*token, &e)))
        tk::console(QStringLiteral("Errore aggiornamento token interno post-login: ") + e);

    // Home replaces the login page.
    if (tk::Navigatore *nav = navigatore())
        nav->sostituisci(Schermate::home()());
}

QCoro::Task<tk::Esito<bool>> LoginPage::accedi(std::shared_ptr<Connessione> canale, QString tessera,
                                               QString password)
{
    tk::Guardia g(this);
    QCoro::Task<tk::Esito<QString>> accesso = chiedi(canale, Comando(QStringLiteral("login_v2")) << tessera << password);
    const tk::Esito<QString> risposta = co_await accesso;
    // Returns an error, not false, when the page has closed; the caller's guard exits before
    // reading it.
    if (!g)
        co_return tk::Errore{QStringLiteral("pagina chiusa")};
    // A password that breaks the separator rule cannot be one the server keeps.
    if (motivo(risposta) == Motivo::Rifiuto || motivo(risposta) == Motivo::CampoNonValido) {
        // Only the text is set; eseguiLogin rebuilds to show it.
        m_messaggioStato = QStringLiteral("Tessera o Password errati");
        co_return false;
    }
    if (!risposta)
        co_return tk::Errore{risposta.errore()};
    const QString &ruoli = *risposta;
    // A reply containing "Troppi" is shown as it is and treated as a refusal.
    if (ruoli.contains(QLatin1String("Troppi"))) {
        m_messaggioStato = ruoli;
        co_return false;
    }
    // Session globals are set only after an accepted reply, and before the record sync.
    DatiGlobali::ruoliUtente = ruoli;
    DatiGlobali::tesseraUtente = tessera;
    // A session of its own: an assistance the last one ended in is over (else this card's
    // record would never be kept on the device).
    DatiGlobali::tesseraAdminAssistenza.reset();
    canale->utente = tessera;
    canale->password = password;

    // A failed sync fails the login, even though the server accepted the credentials.
    const tk::Esito<Sincronizzazione> sincronizzato = co_await DatiGlobali::sincronizzaArciere(canale, tessera);
    if (!g)
        co_return tk::Errore{QStringLiteral("pagina chiusa")};
    if (!sincronizzato)
        co_return tk::Errore{sincronizzato.errore()};

    QCoro::Task<tk::Esito<QString>> annuncio =
        chiedi(canale, Comando(QStringLiteral("set_ultimo_aggiornamento_del_client")) << DatiGlobali::ultimaModifica);
    const tk::Esito<QString> annunciato = co_await annuncio;
    // An empty result is accepted; only a real error fails the login.
    if (!annunciato && !nessunRisultato(annunciato))
        co_return tk::Errore{annunciato.errore()};
    if (!g)
        co_return tk::Errore{QStringLiteral("pagina chiusa")};

    // Remembered credentials go to the keyring only; a missing keyring
    // only means nothing is remembered, and the archer is told so.
    bool ricordate = false;
    // The card is written first, and the password only if that write succeeded.
    if (m_ricordaCredenziali) {
        tk::Esito<> scritto = co_await ArchivioProtetto::scrivi(chiaveTessera, tessera);
        if (!g)
            co_return tk::Errore{QStringLiteral("pagina chiusa")};
        if (scritto) {
            scritto = co_await ArchivioProtetto::scrivi(chiavePassword, password);
            if (!g)
                co_return tk::Errore{QStringLiteral("pagina chiusa")};
        }
        if (scritto) {
            ricordate = true;
        } else {
            tk::console(QStringLiteral("Impossibile ricordare Tessera e Password: ") + scritto.errore());
            tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Credenziali non memorizzate su questo computer."),
                                              .tipo = tk::TipoMessaggio::Avviso});
        }
    }
    // When nothing is remembered, both keys are erased so no stale pair remains. An erase error is
    // logged and stops the loop only when remembering was off; a failed write has already warned
    // the archer.
    if (!ricordate) {
        for (const QString &chiave : {chiaveTessera, chiavePassword}) {
            const tk::Esito<> eliminato = co_await ArchivioProtetto::elimina(chiave);
            if (!g)
                co_return tk::Errore{QStringLiteral("pagina chiusa")};
            if (!eliminato && !m_ricordaCredenziali) {
                tk::console(QStringLiteral("Impossibile cancellare le credenziali salvate: ") + eliminato.errore());
                break;
            }
        }
    }
    QString errorePreferenza;
    // The preference records whether the keyring holds the pair, and the next start reads it.
    // Failing to save it fails the login.
    if (!Preferenze::salvaCredenziali.imposta(ricordate, &errorePreferenza))
        co_return tk::Errore{errorePreferenza};
    co_return true;
}

void LoginPage::mostraDialogTermini(std::function<void()> azione)
{
    // With chiudibileFuori false, only the dialog's buttons close it.
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Informativa e Termini"),
                               .testo = QStringLiteral("Per procedere devi accettare la Privacy Policy e i Termini di Utilizzo."),
                               .chiudibileFuori = false});
    d->setObjectName(QStringLiteral("dialogoTermini"));
    auto *privacy = new QCheckBox(QStringLiteral("Accetto la Privacy Policy"));
    privacy->setObjectName(QStringLiteral("accettoPrivacy"));
    auto *termini = new QCheckBox(QStringLiteral("Accetto i Termini di Utilizzo"));
    termini->setObjectName(QStringLiteral("accettoTermini"));
    d->contenuto()->addWidget(privacy);
    d->contenuto()->addWidget(termini);
    d->aggiungiAzione(QStringLiteral("Annulla"));
    // The guard is captured by copy, so a click after the page has gone only closes the dialog.
    QPushButton *ok = d->aggiungiAzione(QStringLiteral("OK"), tk::Dialogo::Ruolo::Primaria, [this, g = tk::Guardia(this), d, azione] {
        if (!g) {
            d->chiudi();
            return;
        }
        QString e;
        if (!Preferenze::terminiAccettati.imposta(true, &e))
            tk::console(QStringLiteral("Impossibile salvare l'accettazione dei termini: ") + e);
        // The acceptance is kept in memory even when saving it failed, so this session can go on.
        m_terminiAccettati = true;
        d->chiudi(true);
        if (azione)
            azione();
    });
    ok->setObjectName(QStringLiteral("okTermini"));
    // OK starts disabled and is enabled only while both boxes are ticked.
    ok->setEnabled(false);
    const auto aggiorna = [=] { ok->setEnabled(privacy->isChecked() && termini->isChecked()); };
    // The dialog is the context of these connections, so they end with it.
    connect(privacy, &QCheckBox::toggled, d, aggiorna);
    connect(termini, &QCheckBox::toggled, d, aggiorna);
    d->mostra(this);
}
