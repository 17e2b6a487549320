/*
 * Keeps the home shell's session in step with the channel held in `DatiGlobali::connessione`.
 * `avvia` installs three callbacks on that channel: server pushes, lost assistance and a refused
 * re-login. Each callback holds a guard on the shell. Pushes are sorted by their token into one of
 * four outcomes: the end of the session, a role change, a per-subject change signal, or a new
 * synchronisation of the archer record through `risincronizza`. On a resume,
 * `riapriConnessioneInSicurezza` either re-synchronises on the kept channel or downloads the
 * configuration and builds a new channel. `m_connesso` records whether the last attempt brought
 * the channel back. The session ends through `chiudiCanali` followed by `tornaAlLogin`, and every
 * visible change is shown by rebuilding the shell.
 */
#include "sessione_home.h"

#include "cambiamenti.h"
#include "cambio_ruoli.h"
#include "comando.h"
#include "configurazione_app.h"
#include "connessione.h"
#include "dati_globali.h"
#include "schermate.h"
#include "sessione_utente.h"

#include "toolkit/console.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/pagina.h"
#include "toolkit/spinner.h"

#include <utility>

namespace {

// Assistance mode is on exactly while an assistance card is stored in `DatiGlobali`; nothing else
// is checked.
bool inAssistenza()
{
    return DatiGlobali::tesseraAdminAssistenza.has_value();
}

} // namespace

SessioneHome::SessioneHome(tk::Pagina *shell)
    : QObject(shell), m_shell(shell)
{
}

void SessioneHome::avvia()
{
    installaGestoreNotifiche();
    // Set after the install attempt, so `connesso()` reports true even when there was no channel
    // yet and `installaGestoreNotifiche` returned early.
    m_connesso = true;
}

void SessioneHome::installaGestoreNotifiche()
{
    // With no channel nothing is installed; `riapriConnessione` calls this again right after it
    // builds a channel.
    if (!DatiGlobali::connessione)
        return;
    // The object is a child of the shell (see the constructor), so the guard taken on the shell
    // also tells, at call time, whether `this` still exists before a push reaches it.
    DatiGlobali::connessione->callbackNotifiche = [this, g = tk::Guardia(m_shell)](const QString &testo) {
        if (g)
            gestisciNotificheServer(testo);
    };
    DatiGlobali::connessione->callbackAssistenzaPersa = [this, g = tk::Guardia(m_shell)](const QString &ruoli) {
        if (g)
            assistenzaInterrotta(ruoli);
    };
    // Back by itself once the server is (the session road then reads what was missed).
    DatiGlobali::connessione->ritornoAutomatico = true;
    DatiGlobali::connessione->callbackAccessoNegato = [this, g = tk::Guardia(m_shell)] {
        if (g)
            accessoNegato();
    };
}

QCoro::Task<> SessioneHome::accessoNegato()
{
    tk::Guardia g(m_shell);
    // No "exit" is sent: the channel's re-login was refused, so the channels are only stopped
    // before the login page is shown.
    QCoro::Task<> chiusura = chiudiCanali(false);
    co_await chiusura;
    TK_ESCI_SE_CHIUSA(g);
    QString testo = QStringLiteral("Accesso automatico rifiutato: la password di questa tessera è stata cambiata. "
                                   "Accedi di nuovo con la nuova password.");
    // The message grows by one sentence when some part of the record is still pending for this
    // card.
    if (SessioneUtente::haModificheInSospeso())
        testo += QStringLiteral(" Le modifiche non ancora inviate restano su questo dispositivo e verranno inviate al "
                                "prossimo accesso con questa tessera.");
    tornaAlLogin(testo, true);
}

QCoro::Task<> SessioneHome::assistenzaInterrotta(QString ruoli)
{
    tk::Guardia g(m_shell);
    // Acts only while still in assistance; a report that comes after assistance was left changes
    // nothing.
    if (!inAssistenza())
        co_return;
    // The navigator is unwound to its first page before the message shows, so no page of the
    // assisted archer stays open.
    if (tk::Navigatore *n = m_shell->navigatore())
        n->chiudiFinoAlPrimo();
    tk::BarraMessaggio::mostra(m_shell, {.testo = QStringLiteral("Assistenza interrotta: la connessione è stata ristabilita come amministratore."),
                                         .tipo = tk::TipoMessaggio::Errore});
    // The re-login's roles reply is handed to `DatiGlobali::assistenzaPersa`; the shell is rebuilt
    // only after that finished and only if it is still open.
    QCoro::Task<> fine = DatiGlobali::assistenzaPersa(ruoli);
    co_await fine;
    TK_ESCI_SE_CHIUSA(g);
    m_shell->ricostruisci();
}

QCoro::Task<> SessioneHome::alRisveglio()
{
    tk::Guardia g(m_shell);
    tk::console(QStringLiteral("App risvegliata dallo standby. Ripristino la connessione..."));
    // The connection is restored first; assistance is then left on every resume while it is on,
    // even if the reconnection failed.
    co_await riapriConnessioneInSicurezza();
    TK_ESCI_SE_CHIUSA(g);
    if (inAssistenza())
        co_await esciAssistenza();
}

QCoro::Task<> SessioneHome::riapriConnessioneInSicurezza()
{
    tk::Guardia g(m_shell);
    // No channel, or a previous resume left the session disconnected: both go through
    // `riapriConnessione`, which either builds a channel or retries the sync on the kept one.
    if (!DatiGlobali::connessione || !m_connesso) {
        QCoro::Task<> riapertura = riapriConnessione();   // reports its own failures
        co_await riapertura;
        co_return;
    }
    // The kept channel could not bring the record back: the wake failed.
    QCoro::Task<tk::Esito<>> sincronizzazione = risincronizza();
    const tk::Esito<> esito = co_await sincronizzazione;
    TK_ESCI_SE_CHIUSA(g);
    // A failed sync marks the session disconnected and rebuilds the shell, so the next resume
    // takes the `riapriConnessione` road instead.
    if (!esito) {
        tk::console(QStringLiteral("Impossibile ristabilire la connessione al risveglio: ") + esito.errore());
        m_connesso = false;
        m_shell->ricostruisci();
    }
}

QCoro::Task<> SessioneHome::riapriConnessione()
{
    tk::Guardia g(m_shell);
    tk::console(QStringLiteral("Controllo connessione al risveglio..."));
    // A channel exists (a kept one after a failed wake): only the record is synced again. Success
    // flips `m_connesso` back and rebuilds; failure is only logged, leaving `m_connesso` as it
    // was.
    if (DatiGlobali::connessione) {
        QCoro::Task<tk::Esito<>> sincronizzazione = risincronizza();
        const tk::Esito<> esito = co_await sincronizzazione;
        TK_ESCI_SE_CHIUSA(g);
        if (!esito) {
            tk::console(QStringLiteral("Errore durante l'aggiornamento automatico: ") + esito.errore());
        } else if (!m_connesso) {
            // The kept channel works again after a failed wake.
            m_connesso = true;
            m_shell->ricostruisci();
        }
        co_return;
    }
    tk::console(QStringLiteral("Connessione persa durante lo standby. Riprovo a connettermi..."));
    // No channel at all: the configuration is downloaded to learn the host to connect to.
    const ConfigurazioneApp::Esito esito = co_await ConfigurazioneApp::scarica();
    TK_ESCI_SE_CHIUSA(g);
    // Only 200 and 0 go on. Any other status ends the attempt with no log line, leaving
    // `m_connesso` and the shell untouched.
    if (esito.statoHttp != 200 && esito.statoHttp != 0)
        co_return;
    QString errore;
    if (!esito.configurazione) {
        errore = esito.errore;
    } else {
        const ConfigurazioneApp &config = *esito.configurazione;
        // Maintenance, by its flag or by the host "manutenzione", also ends the attempt silently.
        if (config.manutenzione || config.host == QLatin1String("manutenzione"))
            co_return;
        // Nobody else may have made one meanwhile (a push or another resume).
        if (DatiGlobali::connessione)
            co_return;
        // The channel is stored globally and given the handlers before `start()`, so a push
        // arriving during the start already finds them.
        auto canale = std::make_shared<Connessione>(std::function<void(const QString &)>(), config.host);
        DatiGlobali::connessione = canale;
        installaGestoreNotifiche();
        bool avviato = true;
        // Only `ErroreConnessione` is caught here; its message becomes the error logged below.
        try {
            co_await canale->start();
        } catch (const ErroreConnessione &e) {
            avviato = false;
            errore = e.messaggio();
        }
        TK_ESCI_SE_CHIUSA(g);
        if (avviato) {
            m_connesso = true;
            m_shell->ricostruisci();
            tk::console(QStringLiteral("Connessione ristabilita con successo!"));
            co_return;
        }
    }
    // Reached both when no configuration came back and when the start failed: the session is
    // marked disconnected and the shell is rebuilt.
    tk::console(QStringLiteral("Errore durante il ripristino della connessione in standby: ") + errore);
    m_connesso = false;
    m_shell->ricostruisci();
}

QCoro::Task<> SessioneHome::gestisciNotificheServer(AvvisoModifica testo)
{
    tk::Guardia g(m_shell);
    static const QString sessioneFinita = QStringLiteral("Sessione_chiusa||");
    // "Sessione_chiusa||<reason>": what follows the prefix is passed on as the reason, for example
    // "tessera_eliminata".
    if (testo.startsWith(sessioneFinita)) {
        QCoro::Task<> chiusura = sessioneChiusa(testo.mid(sessioneFinita.size()));
        co_await chiusura;
        co_return;
    }
    // Role-change notices are recognised by `cambioRuoli::daAvviso` and applied on the shell's
    // navigator.
    if (const std::optional<QString> ruoli = cambioRuoli::daAvviso(testo)) {
        cambioRuoli::applica(m_shell->navigatore(), *ruoli);   // rebuilt on Cambiamenti::ruoli
        co_return;
    }
    // Each notice to its own signal with its subject ("<token>||<subject>"): only the
    // pages that show what changed reload.
    const QString token = testo.section(QStringLiteral("||"), 0, 0);
    const QString soggetto = testo.section(QStringLiteral("||"), 1);
    for (const auto &[nome, cambiamento] : {std::pair{"Aggiornamento_contabilita", &Cambiamenti::contabilita},
                                            std::pair{"Aggiornamento_magazzino", &Cambiamenti::magazzino},
                                            std::pair{"Aggiornamento_bacheca", &Cambiamenti::bacheca},
                                            std::pair{"Aggiornamento_atleta", &Cambiamenti::atleti},
                                            std::pair{"Aggiornamento_arcieri", &Cambiamenti::arcieri}})
        if (token == QLatin1String(nome)) {
            cambiamento->annuncia(soggetto);
            co_return;
        }
    // Only the session's own record is read again; a notice this version does not know
    // changes nothing here.
    if (token != QLatin1String("Aggiornamento_dati")) {
        tk::console(QStringLiteral("Avviso del server sconosciuto: ") + token);
        co_return;
    }

    // "Aggiornamento_dati": the record is re-read on the session's channel; a failure is only
    // logged.
    QCoro::Task<tk::Esito<>> sincronizzazione = risincronizza();
    const tk::Esito<> esito = co_await sincronizzazione;
    TK_ESCI_SE_CHIUSA(g);
    if (!esito)
        tk::console(QStringLiteral("Errore durante l'aggiornamento automatico: ") + esito.errore());
}

QCoro::Task<tk::Esito<>> SessioneHome::risincronizza()
{
    tk::Guardia g(m_shell);
    // With no card logged in, the sync is asked for with an empty card.
    const QString tessera = DatiGlobali::tesseraUtente.value_or(QString());
    const tk::Esito<Sincronizzazione> esito = co_await DatiGlobali::sincronizzaArciere(DatiGlobali::connessione, tessera);
    if (!esito)
        co_return tk::Errore{esito.errore()};
    // The result is returned even when the shell has closed meanwhile; only the rebuild is
    // skipped, and only an `Aggiornato` result rebuilds.
    if (g && *esito == Sincronizzazione::Aggiornato)
        m_shell->ricostruisci();
    co_return tk::riuscito;
}

QCoro::Task<> SessioneHome::esciAssistenza()
{
    tk::Guardia g(m_shell);
    // The spinner is held for the whole wait and dropped before the rebuild; it is also dropped if
    // the coroutine leaves early.
    auto attesa = std::make_unique<tk::GuardiaSpinner>(m_shell);
    QCoro::Task<tk::Esito<>> uscita = DatiGlobali::esciAssistenza();
    const tk::Esito<> esito = co_await uscita;
    TK_ESCI_SE_CHIUSA(g);
    // A failed exit from assistance is only logged; the shell is rebuilt either way.
    if (!esito)
        tk::console(QStringLiteral("Errore uscita assistenza: ") + esito.errore());
    attesa.reset();
    m_shell->ricostruisci();
}

// ---- end of the session ----------------------------------------------------------

QCoro::Task<> SessioneHome::logout()
{
    tk::Guardia g(m_shell);
    // "exit" is sent only while `m_connesso` is true: after a failed resume nothing is said over a
    // channel that did not come back.
    QCoro::Task<> chiusura = chiudiCanali(m_connesso);
    co_await chiusura;
    TK_ESCI_SE_CHIUSA(g);
    // They stay on the device, kept for this card across other cards' logins.
    tornaAlLogin(SessioneUtente::haModificheInSospeso()
                     ? QStringLiteral("Ci sono modifiche non ancora inviate al server: verranno inviate al prossimo "
                                      "accesso con questa tessera.")
                     : QString(),
                 false);
}

QCoro::Task<> SessioneHome::sessioneChiusa(QString motivo)
{
    tk::Guardia g(m_shell);
    QCoro::Task<> chiusura = chiudiCanali(false);   // the server closes the connection itself
    co_await chiusura;
    TK_ESCI_SE_CHIUSA(g);
    QString testo = QStringLiteral("La sessione è stata chiusa dal server: accedi di nuovo.");
    // Unknown reasons keep the generic text; each known reason replaces it with its own.
    if (motivo == QLatin1String("tessera_eliminata"))
        testo = QStringLiteral("La tua tessera è stata eliminata dal club: la sessione è stata chiusa.");
    else if (motivo == QLatin1String("password_cambiata"))
        testo = QStringLiteral("La password di questa tessera è stata cambiata: accedi di nuovo con la nuova password.");
    else if (motivo == QLatin1String("troppi_dispositivi"))
        testo = QStringLiteral("Questa tessera è stata usata su troppi dispositivi: accedi di nuovo.");
    else if (motivo == QLatin1String("server_fermato"))
        testo = QStringLiteral("Il server della società è stato fermato: accedi di nuovo tra qualche minuto.");
    tornaAlLogin(testo, true);
}

QCoro::Task<> SessioneHome::chiudiCanali(bool saluta)
{
    if (const std::shared_ptr<Connessione> canale = DatiGlobali::connessione) {
        // No road of this session reconnects or logs in again behind the login page:
        // "exit" and the requests already waiting go on the open connection only.
        canale->vietaRiconnessione();
        if (saluta) {
            QCoro::Task<tk::Esito<QString>> invio = chiedi(canale, Comando(QStringLiteral("exit")));
            const tk::Esito<QString> uscita = co_await invio;
            if (!uscita)
                tk::console(QStringLiteral("Errore durante l'invio di exit: ") + uscita.errore());
        }
        QCoro::Task<> arresto = canale->stop();
        co_await arresto;
        // Reset only if the global still holds this channel: another road may have installed a new
        // one during the waits, and the loop below takes that one.
        if (DatiGlobali::connessione == canale)
            DatiGlobali::connessione.reset();
    }
    // Any channel a road of this session made meanwhile goes as well.
    while (const std::shared_ptr<Connessione> canale = std::exchange(DatiGlobali::connessione, nullptr)) {
        canale->vietaRiconnessione();
        QCoro::Task<> arresto = canale->stop();
        co_await arresto;
    }
}

void SessioneHome::tornaAlLogin(const QString &messaggio, bool errore)
{
    tk::Navigatore *nav = m_shell->navigatore();
    // With no navigator nothing happens, not even the message.
    if (!nav)
        return;
    // The whole stack is replaced by the login page; the message, if any, stays 8 seconds as an
    // error or a notice.
    nav->sostituisciTutto(Schermate::login()(true));
    if (!messaggio.isEmpty())
        tk::BarraMessaggio::mostra(nav, {.testo = messaggio,
                                         .tipo = errore ? tk::TipoMessaggio::Errore : tk::TipoMessaggio::Avviso,
                                         .durata = std::chrono::seconds(8)});
}
