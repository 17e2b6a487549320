/*
 * Builds the staff competitions hub as three clickable cards. The first opens a dialog that sends
 * "aggiungi_gara" with a competition code and a number of rounds. The second reads the club
 * calendar with "get_base" and lists its competitions in a bottom sheet, each with a delete button
 * that asks for confirmation and then sends "elimina_gara". The third pushes the registrations
 * page. Each dialog runs as a coroutine tied to the page by tk::Guardia. The sends run in
 * immediately-invoked coroutine lambdas that hold the page and the dialog or sheet through
 * QPointer, so either may close while a reply is pending and is checked before use.
 */
#include "admin/gestione_gare_admin_page.h"

#include "admin/iscritti_gare_admin_page.h"
#include "comando.h"
#include "connessione.h"
#include "scrittura.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/campo_testo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/disposizione.h"
#include "toolkit/foglio_inferiore.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Lays out an icon 35 wide beside a bold title over a small description. The three cards share the
// object name "cardGare" and differ only in their "titolo" property.
tk::Card *cardAzione(const QString &icona, QColor colore, const QString &titolo, const QString &descrizione)
{
    auto *c = new tk::Card;
    c->setObjectName(QStringLiteral("cardGare"));
    c->setProperty("titolo", titolo);
    auto *h = new QHBoxLayout;
    h->setSpacing(14);
    h->addWidget(tk::etichettaIcona(icona, 35, colore), 0, Qt::AlignVCenter);
    auto *testi = new QVBoxLayout;
    testi->setSpacing(2);
    testi->addWidget(tk::etichetta(titolo, tk::StileTesto::Grassetto));
    testi->addWidget(tk::etichetta(descrizione, tk::StileTesto::Piccolo));
    h->addLayout(testi, 1);
    c->colonna()->addLayout(h);
    c->impostaCliccabile(true);
    return c;
}

// Shows the shared connection-error text as an error bar anchored to the given widget.
void erroreConnessione(QWidget *da)
{
    tk::BarraMessaggio::mostra(da, {.testo = testoErroreConnessione(), .tipo = tk::TipoMessaggio::Errore});
}

} // namespace

GestioneGareAdminPage::GestioneGareAdminPage(QWidget *genitore)
    : tk::Pagina(genitore)
{}

void GestioneGareAdminPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Gestione Gare"));
    // A scrolling column named "principale", limited to the theme's column width, holds the three
    // cards.
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, tk::tema().larghezzaColonna);
    col->setSpacing(10);
    auto *aggiungi = cardAzione(QStringLiteral("add_circle"), tk::tema().statoPositivo, QStringLiteral("Aggiungi Gara"),
                                QStringLiteral("Inserisci il codice FITARCO per aggiungere una gara a calendario"));
    connect(aggiungi, &tk::Card::cliccata, this, [this] { mostraDialogAggiungiGara(); });
    auto *elimina = cardAzione(QStringLiteral("remove_circle"), tk::tema().statoNegativo, QStringLiteral("Elimina Gara"),
                               QStringLiteral("Rimuovi una gara dal calendario della società"));
    connect(elimina, &tk::Card::cliccata, this, [this] { mostraDialogEliminaGara(); });
    auto *conferma = cardAzione(QStringLiteral("checklist"), tk::tema().statoInCorso, QStringLiteral("Conferma Iscrizioni"),
                                QStringLiteral("Gestisci le richieste di iscrizione degli atleti ai turni di gara"));
    connect(conferma, &tk::Card::cliccata, this, [this] { tk::Navigatore::di(this)->push(new IscrittiGareAdminPage); });
    col->addWidget(aggiungi);
    col->addWidget(elimina);
    col->addWidget(conferma);
    // The trailing stretch keeps the cards packed at the top instead of spread over the height.
    col->addStretch();
}

QCoro::Task<> GestioneGareAdminPage::mostraDialogAggiungiGara()
{
    // Ties this coroutine to the page's lifetime while the dialog is awaited.
    tk::Guardia g(this);
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Aggiungi Gara")});
    d->setObjectName(QStringLiteral("dialogoAggiungiGara"));
    auto *codice = new tk::CampoTesto(QStringLiteral("Codice Gara (es. R2...)"));
    codice->setObjectName(QStringLiteral("codiceGara"));
    d->contenuto()->addWidget(codice);
    auto *riga = new QHBoxLayout;
    riga->addWidget(tk::etichetta(QStringLiteral("Numero Turni:")));
    riga->addStretch();
    auto *meno = tk::pulsanteIcona(QStringLiteral("remove_circle_outline"), QStringLiteral("Meno"));
    meno->setObjectName(QStringLiteral("turniMeno"));
    auto *numero = tk::etichetta(QStringLiteral("1"), {.dimensione = 18, .grassetto = true});
    numero->setObjectName(QStringLiteral("numeroTurni"));
    auto *piu = tk::pulsanteIcona(QStringLiteral("add_circle_outline"), QStringLiteral("Più"));
    piu->setObjectName(QStringLiteral("turniPiu"));
    riga->addWidget(meno);
    riga->addWidget(numero);
    riga->addWidget(piu);
    d->contenuto()->addLayout(riga);
    // Shared so that the minus and plus lambdas and the send action, each capturing by value, all
    // see one counter. A plain int would be copied separately into each lambda.
    auto turni = std::make_shared<int>(1);
    // Refreshes the label and disables minus at 1. For example, at 2 a press on minus gives 1 and
    // greys the button, so the count cannot go below 1.
    const auto aggiorna = [=] {
        numero->setText(QString::number(*turni));
        meno->setEnabled(*turni > 1);
    };
    aggiorna();
    // std::max is a second guard in case a click arrives while the button is still enabled.
    connect(meno, &QToolButton::clicked, d, [=] { *turni = std::max(1, *turni - 1); aggiorna(); });
    connect(piu, &QToolButton::clicked, d, [=] { ++*turni; aggiorna(); });
    d->aggiungiAzione(QStringLiteral("Annulla"));
    // The action and the coroutine it starts can outlive the dialog or the page, so both are held
    // through pointers that become null on destruction.
    QPointer<tk::Dialogo> pd(d);
    QPointer<GestioneGareAdminPage> pagina(this);
    // A code that testoInviabile reduces to nothing, or a page already gone, makes the button do
    // nothing, and the dialog stays open.
    d->aggiungiAzione(QStringLiteral("Aggiungi"), tk::Dialogo::Ruolo::Primaria, [=]() -> void {
        const QString testo = testoInviabile(codice->testo());
        if (testo.isEmpty() || !pagina)
            return;
        // The action callback returns void and cannot await, so this coroutine is invoked on the
        // spot. Its inputs are parameters rather than captures because a coroutine lambda's
        // captures live in the temporary lambda object, which dies after the call. Parameters are
        // copied into the coroutine frame. The command carries the code followed by the round
        // count read at click time.
        [](QPointer<GestioneGareAdminPage> p, QPointer<tk::Dialogo> dialogo, Comando comando) -> QCoro::Task<> {
            // The dialog closes whatever the outcome; a refusal, like any reply but "ok", is
            // the text below.
            QCoro::Task<Scrittura> invio =
                inviaScrittura(p, {.comando = comando, .cosa = QStringLiteral("aggiunta gara"),
                                   .successo = QStringLiteral("Gara aggiunta con successo!"),
                                   .rifiuto = QStringLiteral("Gara non trovata o errore!"), .spinner = true,
                                   .atteso = QStringLiteral("ok")});
            // The result is not examined here; inviaScrittura shows the success or refusal text
            // passed to it.
            co_await invio;
            // Either the page or the dialog may have been destroyed during the send.
            if (p && dialogo)
                dialogo->chiudi();
        }(pagina, pd, Comando(QStringLiteral("aggiungi_gara")) << testo << *turni);
    });
    // Awaiting keeps the guard and the dialog's state alive until the dialog is dismissed.
    co_await d->mostra(this);
}

QCoro::Task<> GestioneGareAdminPage::mostraDialogEliminaGara()
{
    tk::Guardia g(this);
    // Reads the base record with a spinner over the page.
    QCoro::Task<tk::Esito<Json>> invio = tk::conSpinner(this, chiediOggetto(Comando(QStringLiteral("get_base"))));
    const tk::Esito<Json> base = co_await invio;
    // Stops if the page closed while the reply was pending.
    TK_ESCI_SE_CHIUSA(g);
    // A channel failure gets the connection message; an empty result gets the refusal text. Both
    // cases are logged to the console.
    if (motivo(base) == Motivo::Canale) {
        tk::console(QStringLiteral("Errore lettura calendario: ") + base.errore());
        erroreConnessione(this);
        co_return;
    }
    if (nessunRisultato(base)) {
        tk::console(QStringLiteral("Errore lettura calendario: ") + base.errore());
        tk::BarraMessaggio::mostra(this, {.testo = testoRifiuto(), .tipo = tk::TipoMessaggio::Errore});
        co_return;
    }
    // The calendar is the first element of "vet", and that element must itself be an array. Any
    // other shape, or a failed read not caught above, ends with "Calendario non disponibile."
    const Json *calendario = nullptr;
    if (base) {
        const Json &vet = json::lista(*base, "vet");
        if (!vet.empty() && vet[0].is_array())
            calendario = &vet[0];
    }
    if (!calendario) {
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Calendario non disponibile."),
                                          .tipo = tk::TipoMessaggio::Errore});
        co_return;
    }

    // The sheet opens at 0.7 and can grow to 0.9, as fractions passed to tk::FoglioInferiore.
    auto *foglio = new tk::FoglioInferiore({.altezzaMassima = 0.9, .altezzaIniziale = 0.7});
    foglio->setObjectName(QStringLiteral("foglioEliminaGara"));
    auto *interno = new QWidget;
    auto *col = new QVBoxLayout(interno);
    col->setContentsMargins(0, 0, 0, 0);
    QPointer<GestioneGareAdminPage> pagina(this);
    QPointer<tk::FoglioInferiore> pf(foglio);
    // Builds one card per competition. The code is read as text or as a raw value, and is kept on
    // the card and captured by its delete button.
    for (const Json &gara : *calendario) {
        const QString codice = json::testoOppureValore(gara, "codice");
        const QString luogo = json::testoOppureValore(gara, "luogo");
        auto *c = new tk::Card;
        c->setObjectName(QStringLiteral("garaCalendario"));
        c->setProperty("codice", codice);
        auto *h = new QHBoxLayout;
        auto *testi = new QVBoxLayout;
        // Places are long: they wrap, so the card keeps to the sheet's width.
        testi->addWidget(tk::etichetta(luogo.isEmpty() ? QStringLiteral("Sconosciuto") : luogo,
                                       {.stile = tk::StileTesto::Grassetto, .aCapo = true}));
        // The second line reads "data • tipo", then "Cod: " with the code on a new line.
        testi->addWidget(tk::etichetta(json::testoOppureValore(gara, "data") + QStringLiteral(" • ")
                                           + json::testoOppureValore(gara, "tipo") + QStringLiteral("\nCod: ") + codice,
                                       {.stile = tk::StileTesto::Piccolo, .aCapo = true}));
        h->addLayout(testi, 1);
        auto *cestino = tk::pulsanteIcona(QStringLiteral("delete"), QStringLiteral("Elimina"), nullptr, tk::tema().errore);
        cestino->setObjectName(QStringLiteral("eliminaGara"));
        h->addWidget(cestino);
        c->colonna()->addLayout(h);
        col->addWidget(c);
        // The sheet is the connection's context, so the button's handler stops with the sheet. The
        // values go to the inner coroutine as parameters for the same frame-lifetime reason as in
        // the add dialog.
        connect(cestino, &QToolButton::clicked, foglio, [pagina, pf, codice]() -> void {
            [](QPointer<GestioneGareAdminPage> p, QPointer<tk::FoglioInferiore> f, QString codice) -> QCoro::Task<> {
                if (!p)
                    co_return;
                // The confirmation is marked destructive, and declining returns without any send.
                tk::Attesa<bool> domanda = tk::conferma(p, {.titolo = QStringLiteral("Conferma"),
                                                            .testo = QStringLiteral("Vuoi davvero eliminare la gara ")
                                                                     + codice + QStringLiteral("?"),
                                                            .conferma = QStringLiteral("Elimina"),
                                                            .annulla = QStringLiteral("No"),
                                                            .distruttiva = true});
                const bool si = co_await domanda;
                // The page is checked again because the confirmation was awaited.
                if (!si || !p)
                    co_return;
                // The sheet closes whatever the outcome.
                QCoro::Task<Scrittura> invio =
                    inviaScrittura(p, {.comando = Comando(QStringLiteral("elimina_gara")) << codice,
                                       .cosa = QStringLiteral("eliminazione gara"), .ricarica = [f] {
                                           // The sheet is closed through the ricarica callback,
                                           // which may run after the sheet is gone, hence the null
                                           // check.
                                           if (f)
                                               f->chiudi();
                                       }});
                const Scrittura r = co_await invio;
                // The success bar appears only for a successful write on a page that still exists.
                if (p && r)
                    tk::BarraMessaggio::mostra(p, {.testo = QStringLiteral("Gara eliminata")});
            }(pagina, pf, codice);
        });
    }
    col->addStretch();
    // The card column is wrapped in a scroll area so long calendars fit inside the sheet.
    foglio->contenuto()->addWidget(tk::scorrimento(interno));
    co_await foglio->mostra(this);
}
