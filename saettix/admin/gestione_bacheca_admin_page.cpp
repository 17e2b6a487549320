/*
 * Runs the staff's notice board around a shared message list. The list reports taps, check-box
 * presses and long presses to the page. The page keeps the selection-mode flag and the ordered
 * selected ids, and every change to them repaints the cards through the decorator and rebuilds the
 * title bar and floating button. Deletions ask for confirmation, send a server write and then
 * reload the list from the server. The composer and the detail page are pushed on the navigator
 * and reload the list when they close with true.
 */
#include "admin/gestione_bacheca_admin_page.h"

#include "comando.h"
#include "connessione.h"
#include "dati_globali.h"
#include "scrittura.h"
#include "dettaglio_messaggio_bacheca_page.h"
#include "editor_messaggio_bacheca_page.h"
#include "elenco_messaggi_bacheca.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/dialoghi.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"

#include <QToolButton>
#include <QVBoxLayout>

GestioneBachecaAdminPage::GestioneBachecaAdminPage(QWidget *genitore)
    : tk::Pagina(genitore)
{
    // The list is created once here; costruisci only places it in the area on each rebuild.
    m_elenco = conserva(new ElencoMessaggiBacheca);
    m_elenco->impostaTesti(QStringLiteral("Cerca un messaggio per titolo..."), QStringLiteral("Nessun messaggio in bacheca."));
    // The decorator hands each card to decora, which adds the check box or the menu button from
    // the current selection state.
    m_elenco->impostaDecoratore([this](tk::Scheda &s, const Json &m) { decora(s, m); });
    connect(m_elenco, &ElencoMessaggiBacheca::messaggioToccato, this, &GestioneBachecaAdminPage::toccato);
    tk::ElencoSchede *e = m_elenco->elenco();
    // The card's key role carries the message id. "Seleziona" enters selection mode with that
    // message already selected.
    e->impostaMenu([this](tk::Menu *menu, const QModelIndex &i) {
        const qint64 id = i.data(tk::ModelloSchede::RuoloChiave).toLongLong();
        menu->aggiungi(QStringLiteral("check_box"), QStringLiteral("Seleziona"),
                       [this, id] {
                           m_modalitaSelezione = true;
                           aggiungi(id);
                           aggiornaSelezione();
                       },
                       {.nome = QStringLiteral("voceSeleziona"), .coloreIcona = tk::tema().iconaSelezione});
        menu->aggiungi(QStringLiteral("delete"), QStringLiteral("Elimina"), [this, id] { eliminaSingolo(id); },
                       {.distruttiva = true, .nome = QStringLiteral("voceElimina")});
    });
    // Only the check-box press toggles selection here; any other button id is ignored.
    connect(e, &tk::ElencoSchede::pulsantePremuto, this, [this](const QModelIndex &i, const QString &pulsante) {
        if (pulsante != QLatin1String("casella"))
            return;
        const qint64 id = i.data(tk::ModelloSchede::RuoloChiave).toLongLong();
        m_selezionati.contains(id) ? togli(id) : aggiungi(id);
    });
    // A long press enters selection mode and flips the pressed message. A long press on the only
    // selected card therefore deselects it and, through togli, leaves the mode again.
    connect(e, &tk::ElencoSchede::pressioneLunga, this, [this](const QModelIndex &i) {
        m_modalitaSelezione = true;
        inverti(i.data(tk::ModelloSchede::RuoloChiave).toLongLong());
    });
}

void GestioneBachecaAdminPage::impostazione()
{
    m_elenco->caricaMessaggi(true);
}

// In selection mode a check box at the left and no menu; a selected card is tinted.
void GestioneBachecaAdminPage::decora(tk::Scheda &s, const Json &m) const
{
    const bool scelto = m_selezionati.contains(idMessaggio(m));
    if (m_modalitaSelezione)
        s.casella = scelto;
    else
        s.pulsanti.push_back({.tipo = tk::PulsanteScheda::Tipo::Menu, .suggerimento = QStringLiteral("Altre azioni")});
    s.selezionata = scelto;
}

void GestioneBachecaAdminPage::aggiungi(qint64 id)
{
    // Duplicates are skipped so the title's count, e.g. "2 Selezionati", matches the distinct
    // messages chosen.
    if (!m_selezionati.contains(id))
        m_selezionati.append(id);
    aggiornaSelezione();
}

void GestioneBachecaAdminPage::togli(qint64 id)
{
    m_selezionati.removeAll(id);
    // Removing the last id leaves selection mode, so the rebuild brings back the board's title,
    // the back button and the floating button.
    if (m_selezionati.isEmpty())
        m_modalitaSelezione = false;
    aggiornaSelezione();
}

void GestioneBachecaAdminPage::inverti(qint64 id)
{
    m_selezionati.contains(id) ? togli(id) : aggiungi(id);
}

// Both the flag and the ids are cleared before repainting, so no card keeps its check box or tint
// afterwards.
void GestioneBachecaAdminPage::esciDallaSelezione()
{
    m_modalitaSelezione = false;
    m_selezionati.clear();
    aggiornaSelezione();
}

void GestioneBachecaAdminPage::toccato(const Json &m)
{
    // In selection mode a tap toggles the message instead of opening its detail.
    if (m_modalitaSelezione)
        inverti(idMessaggio(m));
    else
        apriDettaglio(m);
}

// The cards follow the selection when repainted; the chrome through a rebuild.
void GestioneBachecaAdminPage::aggiornaSelezione()
{
    // Both steps are needed: repainting alone would leave the title's count and the delete
    // action's enabled state stale.
    m_elenco->aggiornaRighe();
    ricostruisci();
}

QCoro::Task<> GestioneBachecaAdminPage::eliminaSingolo(qint64 id)
{
    // Each co_await below is followed by TK_ESCI_SE_CHIUSA(g) against this guard before the page's
    // members are used again.
    tk::Guardia g(this);
    tk::Attesa<bool> domanda = tk::conferma(this, {.titolo = QStringLiteral("Elimina"),
                                                  .testo = QStringLiteral("Sei sicuro di voler eliminare questo messaggio?"),
                                                  .conferma = QStringLiteral("Elimina"),
                                                  .distruttiva = true,
                                                  .titoloDistruttivo = true});
    const bool si = co_await domanda;
    TK_ESCI_SE_CHIUSA(g);
    // A declined dialog or a missing connection ends here without any write.
    if (!si || !DatiGlobali::connessione)
        co_return;
    // Refused or failed, it says so; the list shows what the server holds.
    auto invio = inviaScrittura(this, {.comando = Comando(QStringLiteral("elimina_messaggio_bacheca")) << id,
                                       .cosa = QStringLiteral("eliminazione messaggio"),
                                       .ricarica = [this] { m_elenco->caricaMessaggi(true); }});
    co_await invio;
}

QCoro::Task<> GestioneBachecaAdminPage::eliminaSelezionati()
{
    tk::Guardia g(this);
    // The ids are copied first, so the loop deletes the selection as it stood when the dialog
    // opened.
    const QList<qint64> ids = m_selezionati;
    if (ids.isEmpty())
        co_return;
    // The count is part of the question, e.g. three selected ids give "eliminare 3 messaggi
    // selezionati?".
    tk::Attesa<bool> domanda = tk::conferma(
        this, {.titolo = QStringLiteral("Elimina Selezionati"),
               .testo = QStringLiteral("Sei sicuro di voler eliminare %1 messaggi selezionati?").arg(ids.size()),
               .conferma = QStringLiteral("Elimina Tutti"),
               .distruttiva = true,
               .titoloDistruttivo = true});
    const bool si = co_await domanda;
    TK_ESCI_SE_CHIUSA(g);
    if (!si)
        co_return;
    // Messages are deleted one at a time in selection order, each write awaited before the next. A
    // lost connection stops the loop and leaves the selection as it is, without a reload.
    for (qint64 id : ids) {
        if (!DatiGlobali::connessione)
            co_return;
        auto invio = inviaScrittura(this, {.comando = Comando(QStringLiteral("elimina_messaggio_bacheca")) << id,
                                           .cosa = QStringLiteral("eliminazione messaggio")});
        const Scrittura r = co_await invio;
        TK_ESCI_SE_CHIUSA(g);
        if (!r) {
            // What was deleted stays deleted; the rest is not tried.
            esciDallaSelezione();
            m_elenco->caricaMessaggi(true);
            co_return;
        }
    }
    // Only after every write succeeds is the selection cleared and the list reloaded.
    esciDallaSelezione();
    m_elenco->caricaMessaggi(true);
}

QCoro::Task<> GestioneBachecaAdminPage::apriEditor()
{
    tk::Guardia g(this);
    tk::Navigatore *nav = navigatore();
    if (!nav)
        co_return;
    // push yields an awaitable that completes with the value the composer closes with; only true
    // triggers a reload.
    tk::Attesa<QVariant> chiusura = nav->push(new EditorMessaggioBachecaPage);
    const QVariant r = co_await chiusura;
    TK_ESCI_SE_CHIUSA(g);
    if (r.toBool())
        m_elenco->caricaMessaggi(true);
}

QCoro::Task<> GestioneBachecaAdminPage::apriDettaglio(Json m)
{
    tk::Guardia g(this);
    tk::Navigatore *nav = navigatore();
    if (!nav)
        co_return;
    tk::Attesa<QVariant> chiusura = nav->push(new DettaglioMessaggioBachecaPage(std::move(m)));
    const QVariant r = co_await chiusura;
    TK_ESCI_SE_CHIUSA(g);
    if (r.toBool())
        m_elenco->caricaMessaggi(true);
}

// Runs again on every selection change. In selection mode the title shows the count, there is no
// back button, the menu slot closes the selection, and the delete action is enabled only while
// something is selected.
void GestioneBachecaAdminPage::costruisci(QWidget *area)
{
    tk::BarraTitolo *b = barraTitolo();
    if (m_modalitaSelezione) {
        b->impostaTitolo(QStringLiteral("%1 Selezionati").arg(m_selezionati.size()));
        b->impostaIndietro(tk::BarraTitolo::Indietro::Mai);
        b->impostaMenu([this] { esciDallaSelezione(); }, QStringLiteral("close"), QStringLiteral("Chiudi"));
        b->impostaAzioni({{.icona = QStringLiteral("delete"), .suggerimento = QStringLiteral("Elimina selezionati"),
                           .azione = [this] { eliminaSelezionati(); }}});
        for (QToolButton *p : b->pulsantiAzione())
            p->setEnabled(!m_selezionati.isEmpty());
    } else {
        b->impostaTitolo(QStringLiteral("Bacheca Società"));
        b->impostaIndietro(tk::BarraTitolo::Indietro::Auto);
        b->impostaMenu({});
        b->impostaAzioni({});
    }
    tk::PulsanteFlottante *fab = pulsanteFlottante();
    fab->imposta(QStringLiteral("add"), QStringLiteral("Nuovo Messaggio"), [this] { apriEditor(); });
    fab->impostaEtichetta(QStringLiteral("Nuovo Messaggio"));
    // In selection mode the floating button and the list's space reserved for it are removed
    // together.
    impostaPulsanteFlottanteVisibile(!m_modalitaSelezione);
    m_elenco->elenco()->impostaSpazioPulsanteFlottante(!m_modalitaSelezione);

    // The list keeps its cards in the theme's column and its scroll bar at the window's edge.
    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_elenco, 1);
}
