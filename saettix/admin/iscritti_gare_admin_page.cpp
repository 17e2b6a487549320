/*
 * Lists the registration and unsubscription requests of each competition and lets the staff change
 * each one's status. caricaIscritti fetches "get_vet_iscritti_gare" and parses the reply into
 * m_iscritti on a worker. costruisciRighe turns m_iscritti into cards plus the index-aligned
 * m_righe, and ricostruisci redraws the page. m_espanse holds each competition's open state by
 * code, and m_tuttoEspanso tracks whether all of them are open. cambiaStato reads the archer's
 * competition list, edits one entry, writes the whole list back and then reloads; m_occupato lets
 * only one change run at a time.
 */
#include "admin/iscritti_gare_admin_page.h"

#include "allenamenti_archivio.h"
#include "comando.h"
#include "competizioni.h"
#include "connessione.h"
#include "dati_globali.h"
#include "scrittura.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/console.h"
#include "toolkit/foglio_inferiore.h"
#include "toolkit/guardia.h"
#include "toolkit/disposizione.h"
#include "toolkit/icone.h"
#include "toolkit/lavori.h"
#include "toolkit/messaggi.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Competizioni;

IscrittiGareAdminPage::IscrittiGareAdminPage(QWidget *genitore)
    : tk::Pagina(genitore)
{
    m_elenco = conserva(new tk::ElencoSchede);
    m_elenco->setObjectName(QStringLiteral("elencoIscrizioni"));
    m_modello = new tk::ModelloSchedeFisse(m_elenco);
    m_elenco->impostaModello(m_modello);
    // A tap on a competition's head opens or closes it; the status mark opens its menu.
    connect(m_elenco, &tk::ElencoSchede::aperta, this, [this](const QModelIndex &i) {
        // m_righe is index-aligned with the model rows, so a row outside it is ignored. Any row
        // with turno >= 0 (a turn header or a request) is ignored too, so only a competition's
        // head toggles.
        if (i.row() < 0 || size_t(i.row()) >= m_righe.size() || m_righe[size_t(i.row())].turno >= 0)
            return;
        const QString codice = m_righe[size_t(i.row())].codice;
        // value() gives false for a code never seen, so the first tap on a competition opens it.
        espansioneCambiata(codice, !m_espanse.value(codice));
    });
    // apriStati adds no entries for rows other than requests.
    m_elenco->impostaMenu([this](tk::Menu *menu, const QModelIndex &i) { apriStati(i, menu); });
}

void IscrittiGareAdminPage::impostazione()
{
    // The connection handle is kept so that eliminazione can remove the listener; every global
    // refresh trigger reloads the list.
    m_ascoltatore = DatiGlobali::triggerAggiornamento.aggiungiAscoltatore(this, [this] { caricaIscritti(); });
    caricaIscritti();
}

void IscrittiGareAdminPage::eliminazione() { ContatoreOsservabile::rimuoviAscoltatore(m_ascoltatore); }

QCoro::Task<> IscrittiGareAdminPage::caricaIscritti()
{
    // After each co_await, the guard is checked through TK_ESCI_SE_CHIUSA before any member is
    // touched.
    tk::Guardia g(this);
    QCoro::Task<tk::Esito<QByteArray>> invio =
        chiediUtf8(Comando(QStringLiteral("get_vet_iscritti_gare")));
    const tk::Esito<QByteArray> risposta = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    // "no" and "": nobody has asked.
    QString errore = nessunRisultato(risposta) ? QString() : risposta.errore();
    if (risposta) {
        // Every request of every competition: read on a worker.
        auto lavoro = tk::inBackground([testo = *risposta] { return json::leggi(testo, json::Atteso::Oggetto); });
        tk::Esito<Json> o = co_await lavoro;
        TK_ESCI_SE_CHIUSA(g);
        if (o)
            m_iscritti = std::move(*o);
        else
            errore = o.errore();
    }
    if (!errore.isEmpty())
        tk::console(QStringLiteral("Errore caricamento iscritti gare admin: ") + errore);
    // Loading ends whatever the outcome, so costruisci then shows either the list or the empty
    // message.
    m_caricamento = false;
    // The rows must be rebuilt before ricostruisci, because costruisci places m_elenco as it
    // already is.
    costruisciRighe();
    ricostruisci();
}

QCoro::Task<> IscrittiGareAdminPage::cambiaStato(QString codice, int turno, QString tessera, QString stato,
                                                 bool disiscrizione)
{
    // A second change started while one is running is dropped, not queued.
    if (m_occupato)
        co_return;
    tk::Guardia g(this);
    m_occupato = true;
    // The spinner stays up through the read, the write and the reload.
    tk::GuardiaSpinner spinner(this);
    // The whole list of competitions followed by this card is read. Only the entry for codice is
    // edited, and the full list is sent back.
    QCoro::Task<tk::Esito<Json>> lettura = chiediElenco(Comando(QStringLiteral("get_gare_from_arciere")) << tessera);
    tk::Esito<Json> lista = co_await lettura;
    TK_ESCI_SE_CHIUSA(g);
    // "[]": the archer follows no competition, nothing to change. A refusal of the
    // reading is told like one of the writing.
    bool rifiuto = nessunRisultato(lista) && motivo(lista) != Motivo::ElencoVuoto;
    QString errore = !lista && motivo(lista) != Motivo::ElencoVuoto ? lista.errore() : QString();
    // An index of -1 (the competition is not in the list, or the list was not read) skips the
    // write.
    const int i = lista ? trovaIndice(*lista, codice) : -1;
    bool ricarica = true;
    // applicaStato fails when the entry has no such turn. The message counts turns from 1, so
    // turno 0 is reported as "turno 1".
    if (i >= 0 && !applicaStato((*lista)[size_t(i)], turno, stato, disiscrizione)) {
        errore = QStringLiteral("turno %1 non presente").arg(turno + 1);
    } else if (i >= 0) {
        Comando comando(QStringLiteral("set_gare_from_arciere"));
        comando << tessera;
        comando.json(*lista);
        QCoro::Task<Scrittura> scrittura =
            inviaScrittura(this, {.comando = comando, .cosa = QStringLiteral("aggiornamento stato")});
        const Scrittura scritta = co_await scrittura;
        TK_ESCI_SE_CHIUSA(g);
        // Told by the write itself; the list reloads unless the channel failed.
        rifiuto = false;
        // After the write, the reload happens for both an accepted and a refused write, but not
        // when the channel failed.
        ricarica = scritta.esito == Scrittura::Esito::Accettata || scritta.esito == Scrittura::Esito::Rifiutata;
    }
    // Any error stops the reload and goes only to the console.
    if (!errore.isEmpty()) {
        tk::console(QStringLiteral("Errore aggiornamento stato: ") + errore);
    } else if (ricarica) {
        // m_occupato stays set while the reload runs, so no new change can start from stale rows.
        QCoro::Task<> ricaricamento = caricaIscritti();
        co_await ricaricamento;
        TK_ESCI_SE_CHIUSA(g);
    }
    if (rifiuto) {
        tk::console(QStringLiteral("Errore aggiornamento stato: il server ha rifiutato"));
        tk::BarraMessaggio::mostra(this, {.testo = testoRifiuto(), .tipo = tk::TipoMessaggio::Errore});
    }
    // These lines run only while the page is still open.
    spinner.chiudi();
    m_occupato = false;
}

void IscrittiGareAdminPage::espansioneCambiata(const QString &codice, bool aperta)
{
    m_espanse[codice] = aperta;
    if (!aperta) {
        // Closing any competition means not all of them are open.
        m_tuttoEspanso = false;
    } else {
        // Only codes present in the current reply are counted. For example, with 3 competitions
        // and 2 already open, opening the third gives aperte 3 == size 3, which sets
        // m_tuttoEspanso.
        int aperte = 0;
        for (auto it = m_iscritti.begin(); it != m_iscritti.end(); ++it)
            aperte += m_espanse.value(QString::fromStdString(it.key())) ? 1 : 0;
        if (aperte == int(m_iscritti.size()))
            m_tuttoEspanso = true;
    }
    costruisciRighe();
    ricostruisci();
}

void IscrittiGareAdminPage::alternaTutto()
{
    // The flipped value is written to every competition in the reply, so the toggle overrides each
    // card's own state.
    m_tuttoEspanso = !m_tuttoEspanso;
    for (auto it = m_iscritti.begin(); it != m_iscritti.end(); ++it)
        m_espanse[QString::fromStdString(it.key())] = m_tuttoEspanso;
    costruisciRighe();
    ricostruisci();
}

void IscrittiGareAdminPage::mostraLegenda()
{
    // A new sheet is built on every call.
    auto *f = new tk::FoglioInferiore({});
    f->setObjectName(QStringLiteral("foglioLegenda"));
    f->contenuto()->addWidget(tk::etichetta(QStringLiteral("Legenda Stati"), {.dimensione = 20, .grassetto = true}));
    // The marks are the same constants that apriStati offers and that the status buttons display.
    const std::pair<QString, const char *> voci[] = {{attesa, "Attesa"},
                                                     {confermato, "Confermato"},
                                                     {listaAttesa, "Lista d'attesa"},
                                                     {annullato, "Annullato"}};
    for (const auto &[segno, testo] : voci) {
        auto *h = new QHBoxLayout;
        h->addWidget(tk::etichetta(segno, {.dimensione = 20}));
        h->addWidget(tk::etichetta(QString::fromUtf8(testo)), 1);
        f->contenuto()->addLayout(h);
    }
    auto *h = new QHBoxLayout;
    // This row explains the greyed, struck-out names that costruisciRighe gives to
    // unsubscriptions.
    h->addWidget(tk::etichettaIcona(QStringLiteral("cancel"), 24, tk::tema().testoSecondario));
    h->addWidget(tk::etichetta(QStringLiteral("Barrato = Disiscritto"),
                               {.barrato = true, .colore = tk::Ruolo::TestoSecondario}),
                 1);
    f->contenuto()->addLayout(h);
    f->mostra(this);
}

// The rows of the competitions in the reply's order; an open one shows per turn a
// tinted "Turno N" row and its requests, a line between two requests.
void IscrittiGareAdminPage::costruisciRighe()
{
    using P = tk::Scheda::Posizione;
    // Each card pushed to schede must be matched by a push to m_righe at the same index; otherwise
    // taps and menus would act on the wrong row.
    std::vector<tk::Scheda> schede;
    m_righe.clear();
    for (auto it = m_iscritti.begin(); it != m_iscritti.end(); ++it) {
        const QString codice = QString::fromStdString(it.key());
        const Json &voce = it.value();
        // Each entry is read as an array: [0] is the description and [1] is the array of turns,
        // each turn being an array of request rows. Any other shape gives an empty description.
        const QString descrizione = voce.is_array() && !voce.empty() ? json::qstr(voce[0]) : QString();
        const bool aperta = m_espanse.value(codice);
        // The head's index is kept so its position can be set once its rows are known.
        const size_t testa = schede.size();
        schede.push_back({.chiave = codice,
                          .titolo = QStringLiteral("Gara ") + codice,
                          .righe = {{.testo = descrizione, .dimensione = 12}},
                          .pulsanti = {{.id = QStringLiteral("espandi"), .tipo = tk::PulsanteScheda::Tipo::Chevron,
                                        .icona = aperta ? QStringLiteral("expand_less") : QStringLiteral("expand_more")}}});
        m_righe.push_back({.codice = codice});
        if (!aperta)
            continue;
        // A missing or non-array turn list gives the competition no turn rows.
        const Json turni = voce.is_array() && voce.size() > 1 && voce[1].is_array() ? voce[1] : Json::array();
        for (size_t t = 0; t < turni.size(); ++t) {
            schede.push_back({.posizione = P::Mezzo,
                              .titolo = QStringLiteral("Turno %1").arg(t + 1),
                              .selezionata = true,
                              .densa = true,
                              .cliccabile = false});
            m_righe.push_back({.codice = codice, .turno = int(t)});
            // A turn that is not an array still gets its header, but no request rows.
            if (!turni[t].is_array())
                continue;
            bool prima = true;
            for (const Json &riga : turni[t]) {
                const RigaIscrizione r = leggiRigaIscrizione(riga);
                const std::optional<tk::Ruolo> grigio = r.disiscrizione ? std::optional(tk::Ruolo::TestoSecondario) : std::nullopt;
                // For example, a detail "Arco nudo" and card 123 give "Arco nudo\nTessera: 123" on
                // 2 lines. An empty detail gives just "Tessera: 123" on 1 line.
                const QString sotto = (r.dettaglio.isEmpty() ? QString() : r.dettaglio + u'\n') + QStringLiteral("Tessera: ") + r.tessera;
                schede.push_back({.posizione = P::Mezzo,
                                  .righe = {{.testo = r.nome, .dimensione = 15, .grassetto = true,
                                             .colore = grigio.value_or(tk::Ruolo::Testo), .barrato = r.disiscrizione},
                                            {.testo = sotto, .dimensione = 13, .righe = r.dettaglio.isEmpty() ? 1 : 2}},
                                  .pulsanti = {{.id = QStringLiteral("stato"), .tipo = tk::PulsanteScheda::Tipo::Menu,
                                                .testo = r.disiscrizione ? r.statoDisiscrizione : r.stato,
                                                .colore = tk::Ruolo::Testo, .suggerimento = QStringLiteral("Stato")}},
                                  .densa = true,
                                  .divisore = !prima,
                                  .cliccabile = false});
                m_righe.push_back({.codice = codice, .turno = int(t), .richiesta = r});
                prima = false;
            }
        }
        // Only a competition with rows under its head is marked Inizio…Fine. A closed competition,
        // or one with no turns, keeps its single card's position.
        if (schede.size() > testa + 1) {
            schede[testa].posizione = P::Inizio;
            schede.back().posizione = P::Fine;
        }
    }
    // The model's cards are replaced all at once.
    m_modello->imposta(std::move(schede));
}

// A registration offers the four marks, an unsubscription two; the mark shown does nothing.
void IscrittiGareAdminPage::apriStati(const QModelIndex &i, tk::Menu *menu)
{
    if (i.row() < 0 || size_t(i.row()) >= m_righe.size() || !m_righe[size_t(i.row())].richiesta)
        return;
    // The row is copied, and [=] copies the request as well, so each menu action keeps its data
    // after a reload rebuilds m_righe.
    const Riga riga = m_righe[size_t(i.row())];
    const RigaIscrizione &r = *riga.richiesta;
    const QString attuale = r.disiscrizione ? r.statoDisiscrizione : r.stato;
    const QStringList scelte = r.disiscrizione ? QStringList{confermato, attesa}
                                               : QStringList{confermato, listaAttesa, annullato, attesa};
    menu->setObjectName(QStringLiteral("menuStato"));
    for (const QString &s : scelte)
        menu->aggiungi(QString(), s, [=, this] {
            // Picking the mark already shown sends nothing.
            if (s != attuale)
                cambiaStato(riga.codice, riga.turno, r.tessera, s, r.disiscrizione);
        });
}

void IscrittiGareAdminPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Conferma Iscrizioni"));
    barraTitolo()->impostaAzioni({{.icona = QStringLiteral("info"), .suggerimento = QStringLiteral("Legenda"),
                                   .azione = [this] { mostraLegenda(); }}});
    // While loading, the area holds only a progress indicator.
    if (m_caricamento) {
        auto *l = new QVBoxLayout(area);
        l->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignCenter);
        return;
    }
    // This also covers a first load that failed, since m_iscritti starts as an empty object.
    if (m_iscritti.empty()) {
        auto *l = new QVBoxLayout(area);
        l->addWidget(tk::etichetta(QStringLiteral("Nessuna gara o iscritto trovato."), {.allineamento = Qt::AlignCenter}));
        return;
    }
    // The toggle over the list, in a column as wide as the cards.
    auto *testa = new tk::ColonnaCentrata(tk::tema().larghezzaColonna);
    // The column has no bottom margin, so the toggle sits directly above the list.
    testa->layout()->setContentsMargins(tk::tema().margine, tk::tema().margine, tk::tema().margine, 0);
    auto *interruttore = tk::pulsante(m_tuttoEspanso ? QStringLiteral("Comprimi tutto") : QStringLiteral("Espandi tutto"),
                                      tk::TipoPulsante::Testo,
                                      m_tuttoEspanso ? QStringLiteral("unfold_less") : QStringLiteral("unfold_more"));
    interruttore->setObjectName(QStringLiteral("espandiTutto"));
    connect(interruttore, &QPushButton::clicked, this, [this] { alternaTutto(); });
    testa->colonna()->addWidget(interruttore, 0, Qt::AlignLeft);
    auto *l = new QVBoxLayout(area);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(testa);
    // m_elenco is created once, in the constructor, and is added again on each build; stretch 1
    // gives it the remaining height.
    l->addWidget(m_elenco, 1);
}
