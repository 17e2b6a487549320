/*
 * Builds the home shell's settings drawer and runs the coroutines behind its entries. apri hands
 * costruisci to tk::Drawer as the panel builder, and each entry's lambda either starts one
 * coroutine (password, Telegram, notification history) or emits esciRichiesto. Every coroutine
 * holds a tk::Guardia on the shell and checks it with TK_ESCI_SE_CHIUSA after each await before
 * touching the shell again; those that work on a dialog also guard the dialog, which may close
 * during the wait. The input rules sit in static functions taking plain strings, so they need no
 * widgets.
 */
#include "cassetto_home.h"

#include "archivio_protetto.h"
#include "cassetto_impostazioni.h"
#include "comando.h"
#include "connessione.h"
#include "dati_globali.h"
#include "generic_web_view_page.h"
#include "gestore_notifiche.h"
#include "gestore_rete.h"
#include "impostazioni.h"
#include "preferenze.h"

#include "toolkit/campo_testo.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/drawer.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/pagina.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

// Parenting to the shell ties this object's lifetime to it, as Qt deletes children with their
// parent.
CassettoHome::CassettoHome(tk::Pagina *shell)
    : QObject(shell), m_shell(shell)
{
}

void CassettoHome::apri()
{
    // The entries are created by costruisci when tk::Drawer calls back with its panel, not by apri
    // itself.
    tk::Drawer::apri(m_shell, CassettoImpostazioni::apertura(), [this](QWidget *pannello) { costruisci(pannello); });
}

void CassettoHome::costruisci(QWidget *pannello)
{
    // c only holds layout pointers. The widgets belong to pannello, and each entry's connection
    // has m_shell as its context, so c can end with this function.
    CassettoImpostazioni c(m_shell, pannello, {.nome = QStringLiteral("drawerImpostazioni"), .titolo = QStringLiteral("Impostazioni"),
                                               .nomePiede = QStringLiteral("piedeDrawer"), .prodotto = QStringLiteral("Saettix Divur")});
    // The returned coroutine task is not awaited; the coroutine starts on the click and runs on
    // its own.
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
           [this] { cronologiaNotifiche(); });
    c.divisore();
    // Because an entry closes the drawer before its action, the signal is emitted with the drawer
    // already closed.
    c.voce(QStringLiteral("Esci"), QStringLiteral("logout"), QStringLiteral("voceEsci"), [this] { emit esciRichiesto(); },
           tk::TipoPulsante::Pericolo);
}

// The error of a new password (and of the old one, which travels in the same
// command), or "" when it may be sent.
QString CassettoHome::erroreNuovaPassword(const QString &vecchia, const QString &nuova, const QString &conferma)
{
    // Checks run in a fixed order and the first failure wins: "abcdefgh" against "abcdefgX"
    // reports the mismatch, not the length.
    if (nuova != conferma)
        return QStringLiteral("Errore, le password non corrispondono");
    // The same change_pass command that will be sent is built here only to reuse Comando's field
    // rules, so the old password is checked too. "abc||def" or "pass|" makes it invalid, while
    // "&|&" is refused separately.
    if (!(Comando(QStringLiteral("change_pass")) << vecchia << nuova).valido() || nuova.contains(QLatin1String("&|&")))
        return QStringLiteral("Errore, caratteri non accettati");
    // Eight spaces stop here as empty and never reach the length test.
    if (nuova.trimmed().isEmpty())
        return QStringLiteral("Errore, completa i campi");
    // "short" with a matching confirmation passes the earlier tests, and its size of 5 fails here.
    if (nuova.size() < 8)
        return QStringLiteral("Errore, minimo 8 caratteri");
    return {};
}

QCoro::Task<> CassettoHome::_mostraCambiaPasswordDialog()
{
    tk::Guardia g(m_shell);
    // Since the dialog can't be closed by clicking outside it or by going back, only its actions
    // end it.
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Cambia Password"), .chiudibileFuori = false,
                               .chiudibileIndietro = false});
    d->setObjectName(QStringLiteral("dialogoCambiaPassword"));
    auto *vecchia = new tk::CampoTesto(QStringLiteral("Vecchia password"), tk::CampoTesto::Password);
    auto *nuova = new tk::CampoTesto(QStringLiteral("Nuova password"), tk::CampoTesto::Password);
    auto *conferma = new tk::CampoTesto(QStringLiteral("Conferma password"), tk::CampoTesto::Password);
    vecchia->setObjectName(QStringLiteral("campoVecchia"));
    nuova->setObjectName(QStringLiteral("campoNuova"));
    conferma->setObjectName(QStringLiteral("campoConferma"));
    // Each lambda below holds its own copy of this list.
    const QList<tk::CampoTesto *> campi{vecchia, nuova, conferma};
    // One visibility flag for the three fields.
    for (tk::CampoTesto *c : campi) {
        d->contenuto()->addWidget(c);
        // With d as the connection's context, the connection ends with the dialog.
        connect(c, &tk::CampoTesto::visibilitaCambiata, d, [campi](bool si) {
            // Only fields that differ are changed. If a setter emits visibilitaCambiata again, the
            // other fields already match and the chain stops.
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
    tk::Attesa<QVariant> chiusura = d->mostra(m_shell);
    // Awaiting the closing keeps this coroutine, and its guard, alive for as long as the dialog is
    // shown.
    co_await chiusura;
}

QCoro::Task<> CassettoHome::salvaPassword(tk::Dialogo *d, QPushButton *salva, QLabel *errore, QString vecchia, QString nuova,
                                  QString conferma)
{
    // gd is needed on top of g because the dialog can be closed while the reply is awaited; d is
    // touched only after gd is checked.
    tk::Guardia g(m_shell);
    tk::Guardia gd(d);
    auto mostraErrore = [errore](const QString &t) {
        errore->setText(t);
        errore->setVisible(!t.isEmpty());
    };
    // Invalid input shows its error and sends nothing, and the actions stay enabled.
    if (const QString e = erroreNuovaPassword(vecchia, nuova, conferma); !e.isEmpty()) {
        mostraErrore(e);
        co_return;
    }
    // Clears the error left by a previous attempt.
    mostraErrore(QString());
    // The actions are disabled while the reply is awaited, so a second Salva can't send the
    // command twice.
    d->impostaAzioniAbilitate(false);
    tk::impostaOccupato(salva, true);
    // The channel that took the new password is the one that keeps it for its re-logins.
    const std::shared_ptr<Connessione> canale = DatiGlobali::connessione;
    // chiediOk yields an error for a dropped channel (Motivo::Canale), for "no" and for an
    // unexpected reply (both Motivo::Rifiuto), and for an empty reply (Motivo::Vuota).
    QCoro::Task<tk::Esito<QString>> invio = chiediOk(Comando(QStringLiteral("change_pass")) << vecchia << nuova);
    const tk::Esito<QString> risposta = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    // Only a channel failure is logged and reported as a connection error; every other failure
    // shows the wrong-old-password text below.
    const bool canaleCaduto = !risposta && motivo(risposta) == Motivo::Canale;
    if (canaleCaduto)
        tk::console(QStringLiteral("Errore cambio password: ") + risposta.errore());
    if (risposta) {
        if (canale)
            canale->password = nuova;
        QString nonMemorizzata;
        // The secure store is written only when credentials are being saved. If the write fails,
        // the preference is switched off and a warning follows the success bar.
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
        // The dialog may already have closed during the awaits, so it is closed only while the
        // guard still holds it.
        if (gd)
            d->chiudi(true);
        tk::BarraMessaggio::mostra(m_shell, {.testo = QStringLiteral("Password cambiata con successo!"),
                                             .tipo = tk::TipoMessaggio::Successo});
        if (!nonMemorizzata.isEmpty())
            tk::BarraMessaggio::mostra(m_shell, {.testo = QStringLiteral("Password cambiata, ma non memorizzata su questo computer."),
                                                 .tipo = tk::TipoMessaggio::Avviso});
        co_return;
    }
    // When a failure leaves no dialog, there is nothing to re-enable or show.
    if (!gd)
        co_return;
    d->impostaAzioniAbilitate(true);
    tk::impostaOccupato(salva, false);
    mostraErrore(canaleCaduto ? QStringLiteral("Errore di connessione")
                              : QStringLiteral("Errore, la vecchia password non è corretta"));
}

QCoro::Task<> CassettoHome::_mostraAssociaTelegramDialog()
{
    tk::Guardia g(m_shell);
    // Three states: nullopt when the read failed, empty when no id is stored, otherwise the stored
    // id that fills the field.
    std::optional<QString> id;
    {
        // The spinner lives only inside this block, so it is gone before the dialog or the error
        // bar appears.
        tk::GuardiaSpinner attesa(m_shell);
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
        tk::BarraMessaggio::mostra(m_shell, {.testo = QStringLiteral("Impossibile leggere l'ID Telegram."),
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
    // The validator accepts digits and spaces while typing. "123 456" gets through here and is
    // then refused by comandoIdTelegram with "Inserisci solo cifre.".
    campo->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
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
    tk::Attesa<QVariant> chiusura = d->mostra(m_shell);
    co_await chiusura;
}

std::optional<Comando> CassettoHome::comandoIdTelegram(const QString &campo)
{
    // Surrounding blanks are trimmed. "" or "0", even as " 0 ", sends NULL to clear the link;
    // "123" sends "123"; "12a" or "1 2" gives nullopt. "00" is not the exact "0" and goes out as
    // "00".
    const QString t = campo.trimmed();
    Comando comando(QStringLiteral("set_idTelegram"));
    if (t.isEmpty() || t == QLatin1String("0"))
        return comando << QStringLiteral("NULL");
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return comando << t;
}

QCoro::Task<> CassettoHome::salvaTelegram(tk::Dialogo *d, QString testo, QLabel *errore)
{
    tk::Guardia g(m_shell);
    tk::Guardia gd(d);
    // The command is built before anything is sent, so rejected input never reaches the server.
    const std::optional<Comando> comando = comandoIdTelegram(testo);
    auto rosso = [errore](const QString &t) {
        errore->setText(t);
        errore->show();
    };
    if (!comando) {
        rosso(QStringLiteral("Inserisci solo cifre."));
        co_return;
    }
    QCoro::Task<tk::Esito<QString>> invio = chiediOk(*comando);
    const tk::Esito<QString> risposta = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    // Every failure except a "no result" reply is logged.
    if (!risposta && !nessunRisultato(risposta))
        tk::console(QStringLiteral("Errore salvataggio ID Telegram: ") + risposta.errore());
    if (!gd)
        co_return;
    // On success the dialog closes. On failure it stays open with the red text, so the user can
    // retry.
    if (risposta) {
        d->chiudi(true);
        tk::BarraMessaggio::mostra(m_shell, {.testo = QStringLiteral("ID Telegram salvato!")});
        co_return;
    }
    rosso(QStringLiteral("ID Telegram non salvato."));
}

QString CassettoHome::indirizzoCronologia(const QString &token, bool scuro)
{
    // With scuro true the address ends in "&last_id=0&mode=dark"; otherwise it ends at
    // "last_id=0". Because the token is percent-encoded, characters such as & or = in it cannot
    // split the query.
    return Impostazioni::urlWeb() + QStringLiteral("/NotificationApp/cronologia.php?token=") + codificaComponenteUri(token)
           + QStringLiteral("&last_id=0") + (scuro ? QStringLiteral("&mode=dark") : QString());
}

QCoro::Task<> CassettoHome::cronologiaNotifiche()
{
    tk::Guardia g(m_shell);
    // Kept in a unique_ptr so the spinner can be removed before a message bar is shown.
    auto attesa = std::make_unique<tk::GuardiaSpinner>(m_shell);
    // The stored token is used when it is usable; the server is asked only otherwise.
    QString token = Preferenze::tokenNotificaInterno.valore();
    if (!GestoreNotifiche::tokenUsabile(token)) {
        token.clear();
        QCoro::Task<tk::Esito<QString>> lettura = chiedi(Comando(QStringLiteral("get_tokenNotifica")));
        const tk::Esito<QString> r = co_await lettura;
        TK_ESCI_SE_CHIUSA(g);
        // A real error aborts with a connection message. A "no result" reply falls through with an
        // empty token to "non disponibile".
        if (!r && !nessunRisultato(r)) {
            tk::console(QStringLiteral("Errore lettura token notifiche: ") + r.errore());
            attesa.reset();
            tk::BarraMessaggio::mostra(m_shell, {.testo = QStringLiteral("Errore di connessione al server."),
                                                 .tipo = tk::TipoMessaggio::Errore});
            co_return;
        }
        // A usable token from the server is also stored, so the next call needs no request.
        if (r && GestoreNotifiche::tokenUsabile(*r)) {
            token = *r;
            QString e;
            if (!Preferenze::tokenNotificaInterno.imposta(*r, &e))
                tk::console(QStringLiteral("Errore salvataggio token notifiche: ") + e);
        }
    }
    attesa.reset();
    if (token.isEmpty()) {
        tk::BarraMessaggio::mostra(m_shell, {.testo = QStringLiteral("Cronologia notifiche non disponibile."),
                                             .tipo = tk::TipoMessaggio::Errore});
        co_return;
    }
    // Without a navigator nothing is pushed. The theme is read once, when the page opens.
    if (auto *nav = m_shell->navigatore())
        nav->push(new GenericWebViewPage(indirizzoCronologia(token, tk::GestoreTema::istanza().scuroEffettivo())));
}
