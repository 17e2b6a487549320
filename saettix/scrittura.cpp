/*
 * Sends one staff command and turns its reply or its failure into a Scrittura outcome, then acts
 * on the page. Depending on the outcome, the dialog is closed or its actions are turned back on, a
 * red or green bar (or the page's own error line) is shown, and the reload callback runs. The
 * outcome is worked out first, before any widget is touched, so a page deleted during the wait
 * still gets its outcome back.
 */
#include "scrittura.h"

#include "comando.h"
#include "dati_globali.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/messaggi.h"
#include "toolkit/spinner.h"

QString testoErroreConnessione() { return QStringLiteral("Errore di connessione."); }

QString testoRifiuto() { return QStringLiteral("Operazione rifiutata dal server."); }

QString testoCampoNonValido()
{
    return QStringLiteral("Il testo non può contenere \"||\" né iniziare o finire con \"|\".");
}

QCoro::Task<Scrittura> inviaScrittura(QWidget *pagina, OpzioniScrittura o)
{
    // Guards the page across the wait. Once the page is deleted, the outcome is returned without
    // touching the dialog or the bars, and without running `ricarica`.
    QPointer<QWidget> p(pagina);
    Scrittura s;
    if (o.dialogo)
        o.dialogo->impostaAzioniAbilitate(false);
    QCoro::Task<tk::Esito<QString>> invio = o.spinner ? tk::conSpinner(pagina, chiedi(o.comando)) : chiedi(o.comando);
    const tk::Esito<QString> r = co_await invio;
    // `propria` is checked before `atteso` and `accettata`, so a reply the page handles itself is
    // never counted as a refusal. With `atteso` "ok", a reply "preso" that `propria` takes gives
    // Propria; if `propria` rejects it, the result is Rifiutata.
    if (r && o.propria && o.propria(*r))
        s = {.esito = Scrittura::Esito::Propria, .risposta = *r};
    else if (r)
        s = {.esito = (o.atteso.isEmpty() || *r == o.atteso) && (!o.accettata || o.accettata(*r))
                          ? Scrittura::Esito::Accettata
                          : Scrittura::Esito::Rifiutata,
             .risposta = *r};
    else if (motivo(r) == Motivo::Rifiuto)
        s = {.esito = Scrittura::Esito::Rifiutata, .risposta = QStringLiteral("no")};
    else if (motivo(r) == Motivo::Vuota)
        s = {.esito = Scrittura::Esito::Rifiutata};
    else
        s = {.esito = motivo(r) == Motivo::CampoNonValido ? Scrittura::Esito::NonInviata : Scrittura::Esito::Fallita,
             .risposta = r.errore()};
    if (!p)
        co_return s;
    if (o.dialogo) {
        // A success always closes the dialog, and a refusal closes it only with
        // `chiudiSeRifiutata`. Propria, Fallita and NonInviata leave it open with its actions on
        // again.
        if (s || (o.chiudiSeRifiutata && s.esito == Scrittura::Esito::Rifiutata))
            o.dialogo->chiudi(true);
        else
            o.dialogo->impostaAzioniAbilitate(true);
    }
    // Propria is left out here because the page reports that reply itself.
    if (!s && s.esito != Scrittura::Esito::Propria) {
        // For a refusal the console cause is the reply in quotes. For the other failures
        // `risposta` already holds the channel's error text.
        const QString causa = s.esito == Scrittura::Esito::Rifiutata ? QStringLiteral("risposta \"%1\"").arg(s.risposta)
                                                                      : s.risposta;
        tk::console(QStringLiteral("Errore %1: %2").arg(o.cosa, causa));
        // Any outcome here that is neither Rifiutata nor Fallita is NonInviata, so it gets the
        // separator-rule text.
        const QString testo = s.esito == Scrittura::Esito::Rifiutata  ? o.rifiuto
                              : s.esito == Scrittura::Esito::Fallita ? testoErroreConnessione()
                                                                      : testoCampoNonValido();
        if (o.mostraErrore)
            o.mostraErrore(testo);
        else
            tk::BarraMessaggio::mostra(p, {.testo = testo, .tipo = tk::TipoMessaggio::Errore});
    } else if (s && !o.successo.isEmpty()) {
        tk::BarraMessaggio::mostra(p, {.testo = o.successo, .tipo = tk::TipoMessaggio::Successo});
    }
    // Runs on every outcome, Propria included, as long as the page still exists.
    if (o.ricarica)
        o.ricarica();
    co_return s;
}
