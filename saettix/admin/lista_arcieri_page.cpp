/*
 * Staff page base for archer lists: it loads the cards, filters and prepares them, and shows them
 * through PaginaArcieri. Configurazione sets the title, the counts, the reload spinner, the "["
 * reply check and whether the user's own card is left out. The floating button asks the server for
 * a password and then opens the add dialog, whose Crea action runs creaAtleta with the
 * "new_arciere" command. The delete dialog enables its button only while the typed card matches,
 * and sends the delete command. After a write, and on every Cambiamenti::arcieri signal,
 * caricaArcieri reloads the list.
 */
#include "admin/lista_arcieri_page.h"

#include "cambiamenti.h"
#include "comando.h"
#include "dati_globali.h"
#include "scrittura.h"
#include "elenco_arcieri.h"
#include "riga_tessera.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/campo_testo.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/disposizione.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/messaggi.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ListaArcieriPage::ListaArcieriPage(Configurazione configurazione, QWidget *genitore)
    : PaginaArcieri(configurazione.suggerimento, configurazione.scheda, genitore)
    , m_conf(std::move(configurazione))
{
    elenco()->impostaSpazioPulsanteFlottante(true);
    // A row index refers to m_arcieriFiltrati, the rows currently shown, not the full list; a
    // press outside it is ignored.
    connect(elenco(), &tk::ElencoSchede::pulsantePremuto, this, [this](const QModelIndex &i, const QString &id) {
        if (i.row() >= 0 && size_t(i.row()) < m_arcieriFiltrati.size())
            rigaPremuta(m_arcieriFiltrati[size_t(i.row())], id);
    });
}

void ListaArcieriPage::impostazione()
{
    // An archer added or deleted by another staff session.
    Cambiamenti::arcieri.aggiungiAscoltatore(this, [this] { caricaArcieri(); });
    // This is the first load; later loads come from the listener or after a write.
    caricaArcieri();
}

void ListaArcieriPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(m_conf.titolo);
    // The floating button and its label are set on every build, not once.
    pulsanteFlottante()->imposta(QStringLiteral("person_add"), QStringLiteral("Aggiungi Atleta"),
                                 [this] { mostraDialogAggiungi(); });
    pulsanteFlottante()->impostaEtichetta(QStringLiteral("Aggiungi Atleta"));
    impostaPulsanteFlottanteVisibile(true);

    QVBoxLayout *col = costruisciElenco(area);
    // When costruisciElenco gives no column, the counts row is not added.
    if (!col)
        return;
    auto *conteggi = new QHBoxLayout;
    // For example, with 50 archers and a search that leaves 3, the label shows 3 when
    // conteggioMostrati is set, and 50 otherwise.
    const qsizetype totale = m_conf.conteggioMostrati ? qsizetype(m_arcieriFiltrati.size()) : qsizetype(m_arcieri.size());
    auto *tot = tk::etichetta(QStringLiteral("Arcieri totali: %1").arg(totale),
                              {.stile = tk::StileTesto::Grassetto, .colore = tk::Ruolo::TestoSecondario});
    tot->setObjectName(QStringLiteral("arcieriTotali"));
    conteggi->addWidget(tot);
    conteggi->addStretch();
    // "Trovati" appears only while the search field has text and the configuration allows it.
    if (m_conf.trovati && !m_controllerRicerca->text().isEmpty()) {
        auto *trovati = tk::etichetta(QStringLiteral("Trovati: %1").arg(m_arcieriFiltrati.size()),
                                      {.stile = tk::StileTesto::Grassetto, .colore = tk::Ruolo::TestoAccento});
        trovati->setObjectName(QStringLiteral("trovati"));
        conteggi->addWidget(trovati);
    }
    col->addLayout(conteggi);
}

QCoro::Task<> ListaArcieriPage::caricaArcieri()
{
    tk::Guardia g(this);
    // The spinner is turned on only if no load is already in progress, so a reload triggers just
    // one rebuild.
    if (m_conf.spinnerARicarica && !m_caricamento) {
        m_caricamento = true;
        ricostruisci();
    }
    QCoro::Task<tk::Esito<RigaTessera::Tessere>> caricamento = RigaTessera::carica();
    tk::Esito<RigaTessera::Tessere> tessere = co_await caricamento;
    TK_ESCI_SE_CHIUSA(g);
    // On a failed load, mostra is not called, so the rows already shown stay in place.
    if (!tessere) {
        tk::console(QStringLiteral("Errore caricamento arcieri: ") + tessere.errore());
        m_caricamento = false;
        ricostruisci();
        co_return;
    }
    const QString &risposta = tessere->risposta;
    // An empty reply, or a reply that fails the "[" test when it is required, leaves the list
    // unchanged. Only the second case is logged.
    if (tessere->vuota || (m_conf.richiediParentesi && !risposta.trimmed().startsWith(QLatin1Char('[')))) {
        m_caricamento = false;
        if (m_conf.richiediParentesi)
            tk::console(QStringLiteral("Risposta ignorata perché non è un JSON valido: ") + risposta);
        ricostruisci();
        co_return;
    }
    // The reply arrived, but its rows could not be read.
    if (!tessere->arcieri) {
        m_caricamento = false;
        tk::console(QStringLiteral("Errore caricamento arcieri: ") + tessere->arcieri.errore());
        ricostruisci();
        co_return;
    }
    std::optional<QString> propria;
    // The user's card number is taken from DatiGlobali::arciere and passed to prepara to be left
    // out.
    if (m_conf.escludiPropria)
        propria = json::testoOppureValore(DatiGlobali::arciere, "tessera");
    // The search text is read once, before the await, so the preparation and mostra both use the
    // same text even if the user keeps typing.
    const QString ricerca = m_controllerRicerca->text();
    QCoro::Task<ElencoArcieri> preparazione =
        ElencoArcieri::prepara(std::move(*tessere->arcieri), propria, ricerca, m_conf.scheda);
    ElencoArcieri elenco = co_await preparazione;
    TK_ESCI_SE_CHIUSA(g);
    mostra(std::move(elenco), ricerca);
}

// ---- add dialog ---------------------------------------------------------------

QCoro::Task<> ListaArcieriPage::mostraDialogAggiungi()
{
    tk::Guardia g(this);
    // The password is requested, with a spinner, before any dialog exists; if that fails, no
    // dialog opens.
    QCoro::Task<tk::Esito<QString>> invio = tk::conSpinner(this, chiedi(Comando(QStringLiteral("get_new_password"))));
    tk::Esito<QString> generata = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    // Any reply but "no" is shown as the password, an empty one too.
    if (!generata && motivo(generata) != Motivo::Vuota) {
        tk::console(QStringLiteral("Errore generazione password: ") + generata.errore());
        // A refusal shows the shared refusal text, and any other failure says the server could not
        // be reached.
        tk::BarraMessaggio::mostra(this, {.testo = motivo(generata) == Motivo::Rifiuto
                                                       ? testoRifiuto() : QStringLiteral("Impossibile contattare il server."),
                                          .tipo = tk::TipoMessaggio::Errore});
        co_return;
    }
    // An empty reply leaves the password label empty.
    QString password = generata ? std::move(generata).valore() : QString();

    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Aggiungi Nuovo Atleta"), .chiudibileFuori = false,
                               .chiudibileIndietro = false, .larghezzaMassima = 440});
    d->setObjectName(QStringLiteral("dialogoAggiungi"));
    auto *nome = new tk::CampoTesto(QStringLiteral("Nome"));
    nome->setObjectName(QStringLiteral("campoNome"));
    auto *cognome = new tk::CampoTesto(QStringLiteral("Cognome"));
    cognome->setObjectName(QStringLiteral("campoCognome"));
    auto *tessera = new tk::CampoTesto(QStringLiteral("Numero Tessera"));
    tessera->setObjectName(QStringLiteral("campoTessera"));
    // The card field takes digits only, and the delete dialog compares against the same card
    // number.
    tessera->impostaSoloNumeri(true);
    d->contenuto()->addWidget(nome);
    d->contenuto()->addWidget(cognome);
    d->contenuto()->addWidget(tessera);

    auto *riquadro = new QWidget;
    tk::riempi(riquadro, tk::Ruolo::PrimarioTenue);
    auto *vr = new QVBoxLayout(riquadro);
    vr->setContentsMargins(12, 10, 12, 10);
    vr->addWidget(tk::etichetta(QStringLiteral("Password generata:"), tk::StileTesto::Piccolo));
    auto *pw = tk::etichetta(password, {.stile = tk::StileTesto::Grassetto, .dimensione = 18});
    pw->setObjectName(QStringLiteral("passwordGenerata"));
    QFont f = pw->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    pw->setFont(f);
    // The password can be selected with the mouse so it can be copied.
    pw->setTextInteractionFlags(Qt::TextSelectableByMouse);
    vr->addWidget(pw);
    // Once the label holds the password, the local string is overwritten and emptied; the label
    // goes on showing it.
    password.fill(QLatin1Char(' '));
    password.clear();
    d->contenuto()->addWidget(riquadro);

    // The error label stays hidden until creaAtleta looks it up by object name and fills it in.
    auto *errore = tk::etichetta(QString(), tk::StileTesto::Errore);
    errore->setObjectName(QStringLiteral("erroreAggiungi"));
    errore->setVisible(false);
    d->contenuto()->addWidget(errore);

    d->aggiungiAzione(QStringLiteral("Annulla"));
    // creaAtleta finds the fields, the labels and this button by the object names set here, so
    // renaming any of them breaks it.
    auto *crea = d->aggiungiAzione(QStringLiteral("Crea Atleta"), tk::Dialogo::Ruolo::Primaria,
                                   [this, d] { creaAtleta(d); });
    crea->setObjectName(QStringLiteral("pulsanteCrea"));
    // The coroutine waits here until the dialog is closed.
    co_await d->mostra(this);
}

QCoro::Task<> ListaArcieriPage::creaAtleta(tk::Dialogo *d)
{
    // Two guards are used: one for the page and one for the dialog, because the dialog can be
    // closed while the write is in flight.
    tk::Guardia g(this), gd(d);
    auto campo = [d](const char *n) { return d->findChild<tk::CampoTesto *>(QLatin1String(n)); };
    auto *errore = d->findChild<QLabel *>(QStringLiteral("erroreAggiungi"));
    auto *pw = d->findChild<QLabel *>(QStringLiteral("passwordGenerata"));
    auto *crea = d->findChild<QPushButton *>(QStringLiteral("pulsanteCrea"));
    const QString nome = testoInviabile(campo("campoNome")->testo());
    const QString cognome = testoInviabile(campo("campoCognome")->testo());
    const QString tessera = testoInviabile(campo("campoTessera")->testo());
    // The QPointer makes the call do nothing once the label has been deleted.
    auto mostraErrore = [errore = QPointer<QLabel>(errore)](const QString &t) {
        if (!errore)
            return;
        errore->setText(t);
        errore->setVisible(!t.isEmpty());
    };
    // All three fields are required; nothing is sent if any of them is empty after testoInviabile.
    if (nome.isEmpty() || cognome.isEmpty() || tessera.isEmpty()) {
        mostraErrore(QStringLiteral("Attenzione: Completa tutti i campi."));
        co_return;
    }
    mostraErrore(QString());
    // While busy, every dialog action is disabled and Crea shows its busy state.
    auto occupato = [d, crea](bool si) {
        d->impostaAzioniAbilitate(!si);
        tk::impostaOccupato(crea, si);
    };
    // Both handlers capture locals by reference, which stay alive in the coroutine frame; each one
    // logs the cause, shows its text and ends the busy state.
    const auto fallita = [&](const QString &causa) {
        tk::console(QStringLiteral("Errore creazione atleta: ") + causa);
        mostraErrore(testoErroreConnessione());
        occupato(false);
    };
    const auto respinta = [&](const QString &causa) {
        tk::console(QStringLiteral("Errore creazione atleta: ") + causa);
        mostraErrore(testoRifiuto());
        occupato(false);
    };
    // A failure or a refusal ("no", "") keeps the dialog with what was typed and says so
    // in it; "No" (the card is taken) is the page's own.
    tk::impostaOccupato(crea, true);
    QCoro::Task<Scrittura> invio =
        inviaScrittura(this, {.comando = Comando(QStringLiteral("new_arciere")) << nome << cognome << tessera,
                              .cosa = QStringLiteral("creazione atleta"),
                              .successo = QStringLiteral("Atleta ") + nome + QStringLiteral(" aggiunto con successo!"),
                              .dialogo = d,
                              .propria = [](const QString &r) { return nienteDaDare(r); },
                              .mostraErrore = mostraErrore});
    const Scrittura r = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    if (r) {
        // On success the list is reloaded.
        caricaArcieri();
        co_return;
    }
    // Without the dialog there are no fields or labels left to update.
    if (!gd)
        co_return;
    tk::impostaOccupato(crea, false);
    // When the card is already taken, a fresh password is requested so the next attempt uses a new
    // one, and the typed fields are kept.
    if (r.esito == Scrittura::Esito::Propria) {
        occupato(true);
        QCoro::Task<tk::Esito<QString>> rigenera = chiedi(Comando(QStringLiteral("get_new_password")));
        const tk::Esito<QString> nuova = co_await rigenera;
        // After this await only the dialog is checked, because the widgets touched next all belong
        // to it.
        if (!gd)
            co_return;
        // A refusal or any other failure shows its message and keeps the old password. An empty
        // reply counts as success and leaves the label empty.
        if (motivo(nuova) == Motivo::Rifiuto) {
            respinta(nuova.errore());
            co_return;
        }
        if (!nuova && motivo(nuova) != Motivo::Vuota) {
            fallita(nuova.errore());
            co_return;
        }
        pw->setText(nuova.valoreOppure(QString()));
        mostraErrore(QStringLiteral("Errore: Tessera già presente.\nLa password è stata rigenerata."));
        occupato(false);
    }
}

// ---- delete dialog ------------------------------------------------------------

QCoro::Task<> ListaArcieriPage::mostraDialogElimina(Json riga)
{
    tk::Guardia g(this);
    // Fields 0, 1 and 2 of the row are the card number and two name parts; the text shows field 2
    // first.
    const QString tessera = RigaTessera::campo(riga, 0);
    const QString parte1 = RigaTessera::campo(riga, 1);
    const QString parte2 = RigaTessera::campo(riga, 2);

    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Conferma Eliminazione"), .larghezzaMassima = 440});
    d->setObjectName(QStringLiteral("dialogoElimina"));
    tk::applicaStile(d->etichettaTitolo(), {.stile = tk::StileTesto::Titolo, .colore = tk::Ruolo::TestoErrore});
    d->contenuto()->addWidget(tk::etichetta(QStringLiteral("Sei sicuro di voler cancellare definitivamente il profilo di:\n\n")
                                                + parte2 + QLatin1Char(' ') + parte1 + QStringLiteral("\nTessera: ") + tessera,
                                            {.stile = tk::StileTesto::Grassetto, .aCapo = true}));
    d->contenuto()->addWidget(tk::etichetta(QStringLiteral("Per confermare, scrivi il numero di tessera dell'arciere qui sotto:"),
                                            {.aCapo = true}));
    auto *campo = new tk::CampoTesto;
    campo->setObjectName(QStringLiteral("campoConferma"));
    // The expected card number is shown as the field's hint.
    campo->impostaSuggerimento(tessera);
    campo->impostaSoloNumeri(true);
    d->contenuto()->addWidget(campo);
    d->aggiungiAzione(QStringLiteral("Annulla"));
    auto *elimina = d->aggiungiAzione(QStringLiteral("Elimina Atleta"), tk::Dialogo::Ruolo::Distruttiva, [=, this] {
        // The write runs in an immediately invoked coroutine, and its values are passed as
        // parameters so they live in the coroutine frame rather than in the closure, which may be
        // gone when the coroutine resumes.
        [](ListaArcieriPage *p, tk::Dialogo *d, tk::CampoTesto *campo, QString tessera, QString parte2) -> QCoro::Task<> {
            tk::Guardia g(p), gd(d);
            // A refusal closes the dialog too; a channel failure keeps it with the card typed.
            QCoro::Task<Scrittura> invio =
                inviaScrittura(p, {.comando = Comando(QStringLiteral("delate_arciere")) << tessera,
                                   .cosa = QStringLiteral("eliminazione arciere"), .dialogo = d, .chiudiSeRifiutata = true});
            const Scrittura r = co_await invio;
            // On a channel failure, the dialog stays open and the button is enabled again only if
            // the typed text still matches.
            if (r.esito == Scrittura::Esito::Fallita) {
                if (gd)
                    if (auto *b = d->findChild<QPushButton *>(QStringLiteral("pulsanteElimina")))
                        b->setEnabled(campo->testo().trimmed() == tessera);
                co_return;
            }
            // The page is checked only after the failure case, since only the dialog is needed
            // there.
            if (!g)
                co_return;
            // The list reloads after both an accepted and a refused delete.
            p->caricaArcieri();
            if (r)
                tk::BarraMessaggio::mostra(p, {.testo = parte2 + QStringLiteral(" rimosso dal sistema."),
                                               .tipo = tk::TipoMessaggio::Errore});
        }(this, d, campo, tessera, parte2);
    });
    elimina->setObjectName(QStringLiteral("pulsanteElimina"));
    elimina->setEnabled(false);
    // The trimmed text must match the card exactly. For card "1234", typing " 1234 " enables the
    // button, while "123" does not.
    auto verifica = [campo, elimina, tessera] { elimina->setEnabled(campo->testo().trimmed() == tessera); };
    connect(campo->editor(), &QLineEdit::textChanged, elimina, verifica);
    co_await d->mostra(this);
}
