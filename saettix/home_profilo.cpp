// The home shell's profile photo loader and its settings drawer.
#include "home.h"

#include "archivio_protetto.h"
#include "cassetto_impostazioni.h"
#include "comando.h"
#include "connessione.h"
#include "copia_versionata.h"
#include "dashboard_page.h"
#include "dati_globali.h"
#include "foto_profilo.h"
#include "generic_web_view_page.h"
#include "gestore_notifiche.h"
#include "gestore_rete.h"
#include "impostazioni.h"
#include "login_page.h"
#include "preferenze.h"

#include "toolkit/campo_testo.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/drawer.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include "toolkit/disposizione.h"

using namespace std::chrono_literals;

namespace {


} // namespace

// The dashboard gets the last board messages, the photo and the expanded message as data; when the
// dashboard page is gone the QPointer is null and nothing happens, so this can be called at any
// time.
void Home::passaDatiDashboard()
{
    if (!m_dashboard)
        return;
    m_dashboard->impostaMessaggi(m_ultimiMessaggi);
    m_dashboard->impostaFoto(m_fotoProfilo);
    m_dashboard->impostaMessaggioEspanso(m_messaggioEspanso);
}

// Acts only when the session's card number differs from the one the photo belongs to, with no card
// counting as "". The work runs on a zero-delay timer after the current event and is dropped if
// this page is destroyed first; the old photo is cleared and the page rebuilt before loading, so
// the previous card's photo never shows for the new one.
void Home::controllaTesseraFoto()
{
    const QString tessera = Sessione::tessera.value_or(QString());
    if (tessera == m_tesseraFoto)
        return;
    m_tesseraFoto = tessera;
    QTimer::singleShot(0, this, [this, g = tk::Guardia(this)] {
        if (!g)
            return;
        m_fotoProfilo.reset();
        ricostruisci();
        _caricaFotoProfilo();
    });
}

// After a personal-data change the photo is first read from the local file; only when there is no
// path or no readable image does a server load start.
void Home::aggiornaFotoDopoDatiPersonali()
{
    const std::optional<FileFotoProfilo> file = percorsoFotoProfilo(Sessione::tessera);
    if (std::optional<QImage> foto = file ? leggiFotoProfilo(file->immagine) : std::nullopt) {
        m_fotoProfilo = std::move(foto);
        ricostruisci();
        return;
    }
    _caricaFotoProfilo();
}

// The flag makes every _caricaFotoProfilo call return at once while the board preview loads; once
// it is cleared, the photo load starts, so the two requests never overlap on the server.
QCoro::Task<> Home::caricaDopoPrimoFrame()
{
    tk::Guardia g(this);
    // The card-change load of the dashboard waits for this one; one already running
    // keeps its own mark, so two loads never run at once.
    m_fotoDopoIMessaggi = true;
    QCoro::Task<> messaggi = _caricaUltimiMessaggiBacheca();
    co_await messaggi;
    TK_ESCI_SE_CHIUSA(g);
    m_fotoDopoIMessaggi = false;
    QCoro::Task<> foto = _caricaFotoProfilo();
    co_await foto;
}

// One load at a time: a load asked for meanwhile (another card) runs after it.
QCoro::Task<> Home::_caricaFotoProfilo()
{
    // A call while a load is running or the board is loading returns at once; the running loop
    // catches a card change by itself, as shown below.
    tk::Guardia g(this);
    if (m_fotoInCorso || m_fotoDopoIMessaggi)
        co_return;
    m_fotoInCorso = true;
    QString caricata;
    // The load repeats while the card changed under it. Example: a load starts for card A, the
    // user switches to B; after A's load caricata is A, not B, so the loop loads B before the flag
    // is cleared.
    do {
        caricata = Sessione::tessera.value_or(QString());
        QCoro::Task<> carico = caricaFotoUnaVolta(caricata);
        co_await carico;
        TK_ESCI_SE_CHIUSA(g);
    } while (caricata != Sessione::tessera.value_or(QString()));
    m_fotoInCorso = false;
}

// Asks the server for the photo's hash, reuses the local versioned copy when one comes back for
// that hash, and otherwise downloads, decodes, stores and shows the image; an empty card number
// does nothing.
QCoro::Task<> Home::caricaFotoUnaVolta(QString tessera)
{
    tk::Guardia g(this);
    if (tessera.isEmpty())
        co_return;
    const std::optional<FileFotoProfilo> file = percorsoFotoProfilo(tessera);
    if (!file) {
        tk::console(QStringLiteral("Errore caricamento foto: numero di tessera non valido"));
        co_return;
    }
    const auto fallito = [](const QString &causa) { tk::console(QStringLiteral("Errore caricamento foto: ") + causa); };
    QCoro::Task<tk::Esito<QString>> invioHash = chiedi(Comando(QStringLiteral("get_hash_foto_profilo")));
    const tk::Esito<QString> hash = co_await invioHash;
    TK_ESCI_SE_CHIUSA(g);
    // "No": no photo on the server.
    if (nessunRisultato(hash) || nienteDaDare(hash))
        co_return;
    if (!hash) {
        fallito(hash.errore());
        co_return;
    }
    // A copy returned for this hash spares the download; an empty result falls through to the
    // server request.
    QCoro::Task<std::optional<QByteArray>> copia = copiaVersionata::leggi(file->immagine, file->hash, *hash);
    const std::optional<QByteArray> tenuta = co_await copia;
    TK_ESCI_SE_CHIUSA(g);
    if (tenuta) {
        m_fotoProfilo = fotoProfiloDaByte(*tenuta);
        ricostruisci();
        co_return;
    }
    // The image request is given a 30 s timeout.
    QCoro::Task<tk::Esito<QString>> invioFoto = chiedi(Comando(QStringLiteral("get_foto_profilo")), 30s);
    const tk::Esito<QString> foto = co_await invioFoto;
    TK_ESCI_SE_CHIUSA(g);
    if (nessunRisultato(foto) || nienteDaDare(foto))
        co_return;
    if (!foto) {
        fallito(foto.errore());
        co_return;
    }
    // The text answer is decoded to image bytes off the UI thread.
    auto decodifica = immagini::decodificaImmagineInBackground(*foto);
    const tk::Esito<QByteArray> byte = co_await decodifica;
    TK_ESCI_SE_CHIUSA(g);
    if (!byte) {
        fallito(byte.errore());
        co_return;
    }
    // The copy is written before the photo is shown: a failed write is logged and leaves the
    // current photo unchanged, even though the bytes were decoded.
    QCoro::Task<tk::Esito<>> scrittura = copiaVersionata::scrivi(file->immagine, file->hash, *hash, *byte);
    const tk::Esito<> scritta = co_await scrittura;
    TK_ESCI_SE_CHIUSA(g);
    if (!scritta) {
        fallito(scritta.errore());
        co_return;
    }
    m_fotoProfilo = fotoProfiloDaByte(*byte);
    ricostruisci();
}

// Refused off the dashboard page and while an assistance card is set, so the assistance mode never
// offers the settings.
void Home::apriDrawer()
{
    if (m_paginaCorrente != 1 || DatiGlobali::tesseraAdminAssistenza)
        return;
    ricostruisci();
    tk::Drawer::apri(this, CassettoImpostazioni::apertura(), [this](QWidget *pannello) { costruisciDrawer(pannello); });
}

void Home::costruisciDrawer(QWidget *pannello)
{
    // The entries appear in the order written: password, theme, Telegram, notification history,
    // logout.
    CassettoImpostazioni c(this, pannello, {.nome = QStringLiteral("drawerImpostazioni"), .titolo = QStringLiteral("Impostazioni"),
                                            .nomePiede = QStringLiteral("piedeDrawer"), .prodotto = QStringLiteral("Saettix Divur")});
    c.voce(QStringLiteral("Cambia Password"), QStringLiteral("lock_reset"), QStringLiteral("voceCambiaPassword"),
           [this] { _mostraCambiaPasswordDialog(); });
    c.divisore();
    c.sceltaTema();
    c.divisore();
    c.voce(QStringLiteral("Associa a Telegram"), QStringLiteral("send"), QStringLiteral("voceTelegram"),
           [this] { _mostraAssociaTelegramDialog(); });
    c.nota(QStringLiteral("Collega Saettix al bot"));
    c.divisore();
    c.voce(QStringLiteral("Cronologia Notifiche"), QStringLiteral("history"), QStringLiteral("voceCronologia"),
           [this] { _cronologiaNotifiche(); });
    c.divisore();
    c.voce(QStringLiteral("Esci"), QStringLiteral("logout"), QStringLiteral("voceEsci"), [this] { _logout(); },
           tk::TipoPulsante::Pericolo);
}

// The error of a new password (and of the old one, which travels in the same
// command), or "" when it may be sent.
QString Home::erroreNuovaPassword(const QString &vecchia, const QString &nuova, const QString &conferma)
{
    // The checks run in order and the first failure wins. Example: "abc" twice passes the match
    // and characters, is not blank, and fails with "minimo 8 caratteri"; eight spaces twice fail
    // with "completa i campi".
    if (nuova != conferma)
        return QStringLiteral("Errore, le password non corrispondono");
    // Both passwords are tested by building the real change_pass command and asking whether it is
    // valid, so a value the command would refuse is caught before sending; "&|&" in the new one is
    // refused separately.
    if (!(Comando(QStringLiteral("change_pass")) << vecchia << nuova).valido() || nuova.contains(QLatin1String("&|&")))
        return QStringLiteral("Errore, caratteri non accettati");
    if (nuova.trimmed().isEmpty())
        return QStringLiteral("Errore, completa i campi");
    if (nuova.size() < 8)
        return QStringLiteral("Errore, minimo 8 caratteri");
    return {};
}

QCoro::Task<> Home::_mostraCambiaPasswordDialog()
{
    tk::Guardia g(this);
    // The dialog cannot be dismissed by a click outside or by back, only by its actions.
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Cambia Password"), .chiudibileFuori = false,
                               .chiudibileIndietro = false});
    d->setObjectName(QStringLiteral("dialogoCambiaPassword"));
    auto *vecchia = new tk::CampoTesto(QStringLiteral("Vecchia password"), tk::CampoTesto::Password);
    auto *nuova = new tk::CampoTesto(QStringLiteral("Nuova password"), tk::CampoTesto::Password);
    auto *conferma = new tk::CampoTesto(QStringLiteral("Conferma password"), tk::CampoTesto::Password);
    vecchia->setObjectName(QStringLiteral("campoVecchia"));
    nuova->setObjectName(QStringLiteral("campoNuova"));
    conferma->setObjectName(QStringLiteral("campoConferma"));
    const QList<tk::CampoTesto *> campi{vecchia, nuova, conferma};
    // One visibility flag for the three fields.
    for (tk::CampoTesto *c : campi) {
        d->contenuto()->addWidget(c);
        connect(c, &tk::CampoTesto::visibilitaCambiata, d, [campi](bool si) {
            for (tk::CampoTesto *altro : campi)
                if (altro->testoVisibile() != si)
                    altro->impostaVisibile(si);
        });
    }
    auto *errore = tk::etichetta(QString(), {.stile = tk::StileTesto::Errore, .allineamento = Qt::AlignCenter});
    errore->setObjectName(QStringLiteral("erroreCambiaPassword"));
    errore->hide();
    d->contenuto()->addWidget(errore);
    d->aggiungiAzione(QStringLiteral("Annulla"));
    QPushButton *salva = nullptr;
    salva = d->aggiungiAzione(QStringLiteral("Salva"), tk::Dialogo::Ruolo::Primaria, [=, this] {
        salvaPassword(d, salva, errore, vecchia->testo(), nuova->testo(), conferma->testo());
    });
    salva->setObjectName(QStringLiteral("salvaPassword"));
    // The coroutine only waits for the dialog to close; the save itself runs in salvaPassword each
    // time "Salva" is pressed.
    tk::Attesa<QVariant> chiusura = d->mostra(this);
    co_await chiusura;
}

QCoro::Task<> Home::salvaPassword(tk::Dialogo *d, QPushButton *salva, QLabel *errore, QString vecchia, QString nuova,
                                  QString conferma)
{
    // Two guards: after each await the coroutine stops if Home is gone, while a closed dialog only
    // skips the dialog updates.
    tk::Guardia g(this);
    tk::Guardia gd(d);
    auto mostraErrore = [errore](const QString &t) {
        errore->setText(t);
        errore->setVisible(!t.isEmpty());
    };
    // A validation error is shown in the dialog without contacting the server.
    if (const QString e = erroreNuovaPassword(vecchia, nuova, conferma); !e.isEmpty()) {
        mostraErrore(e);
        co_return;
    }
    mostraErrore(QString());
    // The actions stay disabled and "Salva" busy while the request is in flight, so it cannot be
    // sent twice.
    d->impostaAzioniAbilitate(false);
    tk::impostaOccupato(salva, true);
    // The channel that took the new password is the one that keeps it for its re-logins.
    const std::shared_ptr<Connessione> canale = Sessione::canale;
    QCoro::Task<tk::Esito<QString>> invio = chiediOk(Comando(QStringLiteral("change_pass")) << vecchia << nuova);
    const tk::Esito<QString> risposta = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    // Only a channel failure is logged; it also picks the connection message at the end instead of
    // the wrong-password one.
    const bool canaleCaduto = !risposta && motivo(risposta) == Motivo::Canale;
    if (canaleCaduto)
        tk::console(QStringLiteral("Errore cambio password: ") + risposta.errore());
    if (risposta) {
        if (canale)
            canale->password = nuova;
        QString nonMemorizzata;
        // With saved credentials on, the new password is written to the protected archive; if that
        // fails the preference is turned off and a warning follows the success message.
        if (Preferenze::salvaCredenziali.valore()) {
            QCoro::Task<tk::Esito<>> scrittura = ArchivioProtetto::scrivi(ArchivioProtetto::chiavePassword, nuova);
            const tk::Esito<> scritto = co_await scrittura;
            TK_ESCI_SE_CHIUSA(g);
            if (!scritto) {
                nonMemorizzata = scritto.errore();
                tk::console(QStringLiteral("Password cambiata ma non memorizzata: ") + nonMemorizzata);
                QString e;
                if (!Preferenze::salvaCredenziali.imposta(false, &e))
                    tk::console(QStringLiteral("Errore salvataggio preferenze: ") + e);
            }
        }
        // The dialog is closed only if it still exists; the success message is shown on Home
        // either way.
        if (gd)
            d->chiudi(true);
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Password cambiata con successo!"),
                                          .tipo = tk::TipoMessaggio::Successo});
        if (!nonMemorizzata.isEmpty())
            tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Password cambiata, ma non memorizzata su questo computer."),
                                              .tipo = tk::TipoMessaggio::Avviso});
        co_return;
    }
    // On failure there is nothing to restore once the dialog is gone.
    if (!gd)
        co_return;
    d->impostaAzioniAbilitate(true);
    tk::impostaOccupato(salva, false);
    // Any failure other than a dropped channel is reported as a wrong old password.
    mostraErrore(canaleCaduto ? QStringLiteral("Errore di connessione")
                              : QStringLiteral("Errore, la vecchia password non è corretta"));
}

QCoro::Task<> Home::_mostraAssociaTelegramDialog()
{
    tk::Guardia g(this);
    std::optional<QString> id;
    {
        // The spinner lives only in this block and is gone before any message or dialog appears.
        tk::GuardiaSpinner attesa(this);
        QCoro::Task<tk::Esito<QString>> lettura = chiedi(Comando(QStringLiteral("get_idTelegram")));
        const tk::Esito<QString> r = co_await lettura;
        // "No" or nothing: no id stored yet.
        if (r)
            id = nienteDaDare(*r) ? QString() : *r;
        else if (motivo(r) == Motivo::Vuota)
            id = QString();
        else
            tk::console(QStringLiteral("Errore lettura ID Telegram: ") + r.errore());
    }
    TK_ESCI_SE_CHIUSA(g);
    // A failed read never offers a field that "Salva" would store empty.
    if (!id) {
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Impossibile leggere l'ID Telegram."),
                                          .tipo = tk::TipoMessaggio::Errore});
        co_return;
    }
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Associa Telegram"),
                               .testo = QStringLiteral("Cerca Saettix_bot su Telegram e avvialo.\nPremi 'Visualizza ID' "
                                                       "sul bot e inserisci qui sotto il numero fornito."),
                               .titoloCentrato = true});
    d->setObjectName(QStringLiteral("dialogoTelegram"));
    auto *campo = new tk::CampoTesto(QStringLiteral("ID Telegram"));
    campo->setObjectName(QStringLiteral("campoTelegram"));
    campo->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    // The validator lets through digits and spaces only; inner spaces are then refused by
    // comandoIdTelegram.
    campo->editor()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]*")), campo));
    campo->impostaTesto(*id);
    d->contenuto()->addWidget(campo);
    auto *errore = tk::etichetta(QString(), {.stile = tk::StileTesto::Errore, .allineamento = Qt::AlignCenter});
    errore->setObjectName(QStringLiteral("erroreTelegram"));
    errore->hide();
    d->contenuto()->addWidget(errore);
    d->aggiungiAzione(QStringLiteral("Annulla"));
    auto *salva = d->aggiungiAzione(QStringLiteral("Salva"), tk::Dialogo::Ruolo::Primaria,
                                    [=, this] { salvaTelegram(d, campo->testo(), errore); });
    salva->setObjectName(QStringLiteral("salvaTelegram"));
    tk::Attesa<QVariant> chiusura = d->mostra(this);
    co_await chiusura;
}

std::optional<Comando> Home::comandoIdTelegram(const QString &campo)
{
    // Only the ends are trimmed. Example: " 123 " sends "123"; "" or "0" sends "NULL", clearing
    // the association; "12 34" returns nothing because of the inner space.
    const QString t = campo.trimmed();
    Comando comando(QStringLiteral("set_idTelegram"));
    if (t.isEmpty() || t == QLatin1String("0"))
        return comando << QStringLiteral("NULL");
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return comando << t;
}

QCoro::Task<> Home::salvaTelegram(tk::Dialogo *d, QString testo, QLabel *errore)
{
    tk::Guardia g(this);
    tk::Guardia gd(d);
    const std::optional<Comando> comando = comandoIdTelegram(testo);
    auto rosso = [errore](const QString &t) {
        errore->setText(t);
        errore->show();
    };
    // Non-digit input is shown in red without contacting the server.
    if (!comando) {
        rosso(QStringLiteral("Inserisci solo cifre."));
        co_return;
    }
    QCoro::Task<tk::Esito<QString>> invio = chiediOk(*comando);
    const tk::Esito<QString> risposta = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    // Failures other than "no result" are logged; then a closed dialog ends the coroutine.
    if (!risposta && !nessunRisultato(risposta))
        tk::console(QStringLiteral("Errore salvataggio ID Telegram: ") + risposta.errore());
    if (!gd)
        co_return;
    // Success closes the dialog with a note; any failure, including "no result", keeps it open
    // with the red message.
    if (risposta) {
        d->chiudi(true);
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("ID Telegram salvato!")});
        co_return;
    }
    rosso(QStringLiteral("ID Telegram non salvato."));
}

QString Home::indirizzoCronologia(const QString &token, bool scuro)
{
    // The token is URI-encoded for the query; last_id=0 is always sent, and dark mode adds
    // "&mode=dark".
    return Impostazioni::urlWeb() + QStringLiteral("/NotificationApp/cronologia.php?token=") + codificaComponenteUri(token)
           + QStringLiteral("&last_id=0") + (scuro ? QStringLiteral("&mode=dark") : QString());
}

QCoro::Task<> Home::_cronologiaNotifiche()
{
    tk::Guardia g(this);
    // Held in a unique_ptr so the spinner can be ended before each message rather than only when
    // the coroutine finishes.
    auto attesa = std::make_unique<tk::GuardiaSpinner>(this);
    QString token = Preferenze::tokenNotificaInterno.valore();
    if (!GestoreNotifiche::tokenUsabile(token)) {
        // Cleared first, so an unusable stored token never reaches the address.
        token.clear();
        QCoro::Task<tk::Esito<QString>> lettura = chiedi(Comando(QStringLiteral("get_tokenNotifica")));
        const tk::Esito<QString> r = co_await lettura;
        TK_ESCI_SE_CHIUSA(g);
        // A connection error ends with its own message; a "no result" answer goes on with an empty
        // token and ends with "non disponibile".
        if (!r && !nessunRisultato(r)) {
            tk::console(QStringLiteral("Errore lettura token notifiche: ") + r.errore());
            attesa.reset();
            tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Errore di connessione al server."),
                                              .tipo = tk::TipoMessaggio::Errore});
            co_return;
        }
        // Only a usable token is kept and saved to the preferences; a failed save is logged but
        // the token is still used for this view.
        if (r && GestoreNotifiche::tokenUsabile(*r)) {
            token = *r;
            QString e;
            if (!Preferenze::tokenNotificaInterno.imposta(*r, &e))
                tk::console(QStringLiteral("Errore salvataggio token notifiche: ") + e);
        }
    }
    attesa.reset();
    if (token.isEmpty()) {
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Cronologia notifiche non disponibile."),
                                          .tipo = tk::TipoMessaggio::Errore});
        co_return;
    }
    if (auto *nav = navigatore())
        nav->push(new GenericWebViewPage(indirizzoCronologia(token, tk::GestoreTema::istanza().scuroEffettivo())));
}

QCoro::Task<> Home::_logout()
{
    tk::Guardia g(this);
    // m_connesso decides whether "exit" is sent before the channels close.
    QCoro::Task<> chiusura = chiudiCanali(m_connesso);
    co_await chiusura;
    // The notice is shown as a warning, not an error, because pending changes stay on the device
    // for the next login with this card.
    TK_ESCI_SE_CHIUSA(g);
    // They stay on the device, kept for this card across other cards' logins.
    tornaAlLogin(Sessione::haModificheInSospeso()
                     ? QStringLiteral("Ci sono modifiche non ancora inviate al server: verranno inviate al prossimo "
                                      "accesso con questa tessera.")
                     : QString(),
                 false);
}

QCoro::Task<> Home::sessioneChiusa(QString motivo)
{
    tk::Guardia g(this);
    QCoro::Task<> chiusura = chiudiCanali(false);   // the server closes the connection itself
    co_await chiusura;
    TK_ESCI_SE_CHIUSA(g);
    QString testo = QStringLiteral("La sessione è stata chiusa dal server: accedi di nuovo.");
    // Any reason other than the two known ones keeps the generic text; the message is shown as an
    // error.
    if (motivo == QLatin1String("tessera_eliminata"))
        testo = QStringLiteral("La tua tessera è stata eliminata dal club: la sessione è stata chiusa.");
    else if (motivo == QLatin1String("password_cambiata"))
        testo = QStringLiteral("La password di questa tessera è stata cambiata: accedi di nuovo con la nuova password.");
    tornaAlLogin(testo, true);
}

QCoro::Task<> Home::chiudiCanali(bool saluta)
{
    if (const std::shared_ptr<Connessione> canale = Sessione::canale) {
        // No road of this session reconnects or logs in again behind the login page:
        // "exit" and the requests already waiting go on the open connection only.
        canale->vietaRiconnessione();
        // "exit" is sent only when asked for; a failure to send it is logged and the channel is
        // stopped anyway.
        if (saluta) {
            QCoro::Task<tk::Esito<QString>> invio = chiedi(canale, Comando(QStringLiteral("exit")));
            const tk::Esito<QString> uscita = co_await invio;
            if (!uscita)
                tk::console(QStringLiteral("Errore durante l'invio di exit: ") + uscita.errore());
        }
        QCoro::Task<> arresto = canale->stop();
        co_await arresto;
        // Reset only if it is still the same channel; one that replaced it during the stop is
        // handled by the loop below.
        if (Sessione::canale == canale)
            Sessione::canale.reset();
    }
    // Any channel a road of this session made meanwhile goes as well.
    while (const std::shared_ptr<Connessione> canale = std::exchange(Sessione::canale, nullptr)) {
        // Each turn swaps Sessione::canale for null, so every channel is taken once and the loop
        // ends when none was made during the last stop.
        canale->vietaRiconnessione();
        QCoro::Task<> arresto = canale->stop();
        co_await arresto;
    }
}

void Home::tornaAlLogin(const QString &messaggio, bool errore)
{
    tk::Navigatore *nav = navigatore();
    // Without a navigator nothing happens, not even the message.
    if (!nav)
        return;
    // The whole stack is replaced, so the message is shown on the navigator rather than on this
    // page, which is being removed; it lasts 8 s, as an error or a warning.
    nav->sostituisciTutto(new LoginPage(true));
    if (!messaggio.isEmpty())
        tk::BarraMessaggio::mostra(nav, {.testo = messaggio,
                                         .tipo = errore ? tk::TipoMessaggio::Errore : tk::TipoMessaggio::Avviso,
                                         .durata = std::chrono::seconds(8)});
}
