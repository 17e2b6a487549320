/*
 * Builds the staff panel from one static table of areas, arranged in groups of cards. Each build
 * reads the user's roles text and keeps the areas that `mostrata` accepts. It puts a fixed gap
 * before every group but the first, and renders either a card per area or one combined card with a
 * row per area. Tapping a row calls the area's factory, marks the new page with the area's roles
 * through cambioRuoli and pushes it on the navigator. The constructor asks for the union of all
 * roles in the table and rebuilds the page whenever the roles change.
 */
#include "admin_page.h"

#include "Contabilita/gestione_contabilita_page.h"
#include "admin/gestione_allegati_admin_page.h"
#include "admin/gestione_allenamenti_admin_page.h"
#include "admin/gestione_arcieri_page.h"
#include "admin/gestione_atleti_admin_page.h"
#include "admin/gestione_bacheca_admin_page.h"
#include "admin/gestione_campi_admin_page.h"
#include "admin/gestione_gare_admin_page.h"
#include "admin/gestione_magazzino_page.h"
#include "admin/profili_atleti_istruttore_page.h"
#include "cambiamenti.h"
#include "cambio_ruoli.h"
#include "dati_globali.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/icone.h"
#include "toolkit/navigatore.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Height in pixels of the gap placed between two groups.
constexpr int altezzaSpazio = 24;

// One tappable row: icon tile, bold title over a muted description, chevron.
QWidget *rigaArea(const QString &icona, const QString &titolo, const QString &descrizione)
{
    // A plain widget with no click handling of its own; the card it is put in supplies the click.
    auto *riga = new QWidget;
    auto *h = new QHBoxLayout(riga);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(14);
    auto *tessera = new QWidget;
    tessera->setFixedSize(48, 48);
    tk::riempi(tessera, tk::Ruolo::PrimarioTenue);
    auto *ht = new QHBoxLayout(tessera);
    ht->setContentsMargins(0, 0, 0, 0);
    // The 28-pixel icon sits centred in the 48-pixel tile.
    ht->addWidget(tk::etichettaIcona(icona, 28, tk::tema().testoPrimario), 0, Qt::AlignCenter);
    h->addWidget(tessera, 0, Qt::AlignVCenter);
    auto *testi = new QVBoxLayout;
    testi->setSpacing(2);
    testi->addWidget(tk::etichetta(titolo, tk::StileTesto::Grassetto));
    testi->addWidget(tk::etichetta(descrizione, tk::StileTesto::Piccolo));
    // Stretch factor 1 gives the texts all spare width, which keeps the chevron at the right edge.
    h->addLayout(testi, 1);
    h->addWidget(tk::etichettaIcona(QStringLiteral("chevron_right"), 24, tk::tema().testoSecondario), 0,
                 Qt::AlignVCenter);
    return riga;
}


// One management area: shown to whoever holds one of `ruoli` (with `soloSenzaAdmin`, not to
// the administrator, who reaches the same work from a wider area), and opened with them.
struct VoceArea {
    QString icona;
    QString titolo;
    QString descrizione;
    QStringList ruoli;
    // Factory called on every tap, so each opening gets a new page.
    std::function<tk::Pagina *()> crea;
    // When true, the area is hidden from any roles text holding "A_", whatever other roles the
    // area lists.
    bool soloSenzaAdmin = false;
};

// A card of one area, or of several rows with dividers (then named `nome`).
struct CartaArea {
    QList<VoceArea> righe;
    // Object name given only to a combined card; every single-area card is named "cardArea".
    QString nome;
};

// The panel, group by group: a fixed gap stands between groups, there even when the
// cards around it are not. A new area is one line here.
const QList<QList<CartaArea>> &gruppiAree()
{
    // Used only while the static table is first built.
    const QString A = QStringLiteral("A_");
    // Built once, on the first call. The factories capture nothing, so the table lives for the
    // whole program and cards may keep references into it.
    static const QList<QList<CartaArea>> gruppi = {
        {
            {{{QStringLiteral("admin_panel_settings"), QStringLiteral("Gestione Arcieri (Admin)"),
               QStringLiteral("Gestione globale: assistenza, reset password e assegnazione permessi."), {A},
               [] { return new GestioneArcieriPage; }}}},
            {{{QStringLiteral("person_add"), QStringLiteral("Aggiungi / Rimuovi Atleta"),
               QStringLiteral("Inserisci un nuovo arciere nel sistema o rimuovi un profilo."), {QStringLiteral("Ga_")},
               [] { return new GestioneAtletiAdminPage; }, true}}},
        },
        {
            {{{QStringLiteral("list"), QStringLiteral("Gestione Campi e Dati"),
               QStringLiteral("Aggiungi o rimuovi campi personalizzati per le tipologie di arco."), {A},
               [] { return new GestioneCampiAdminPage; }}}},
            {{{QStringLiteral("emoji_events"), QStringLiteral("Gestione Gare"),
               QStringLiteral("Crea competizioni, eliminale e conferma le iscrizioni ai turni."), {A, QStringLiteral("Gg_")},
               [] { return new GestioneGareAdminPage; }}}},
            {{{QStringLiteral("campaign"), QStringLiteral("Bacheca Societaria"),
               QStringLiteral("Pubblica, modifica o rimuovi messaggi e allegati per tutti i soci."),
               {A, QStringLiteral("Gb_")}, [] { return new GestioneBachecaAdminPage; }}}},
            {{{QStringLiteral("inventory_2"), QStringLiteral("Gestione Magazzino"),
               QStringLiteral("Aggiungi attrezzatura, monitora le giacenze e gestisci prestiti e restituzioni."),
               {A, QStringLiteral("Gm_")}, [] { return new GestioneMagazzinoPage; }}}},
        },
        {
            {{{QStringLiteral("contact_page"), QStringLiteral("Profili Atleti"),
               QStringLiteral("Consulta i dati anagrafici e l'attrezzatura tecnica di ogni arciere."),
               {QStringLiteral("Am_")}, [] { return new ProfiliAtletiIstruttorePage; }, true}}},
            {{{QStringLiteral("directions_run"), QStringLiteral("Gestione Allenamenti"),
               QStringLiteral("Assegna allenamenti agli atleti, leggi i punteggi e scrivi feedback."),
               {A, QStringLiteral("Am_")}, [] { return new GestioneAllenamentiAdminPage; }},
              {QStringLiteral("attach_file"), QStringLiteral("Allegati Allenamenti"),
               QStringLiteral("Crea e gestisci i moduli e le immagini da allegare agli allenamenti."),
               {A, QStringLiteral("Am_")}, [] { return new GestioneAllegatiAdminPage; }}},
             QStringLiteral("cardAllenamenti")},
            {{{QStringLiteral("account_balance_wallet"), QStringLiteral("Gestione Contabilità"),
               QStringLiteral("Gestisci esercizi annuali, entrate, uscite, quote e stampa resoconti PDF."),
               {A, QStringLiteral("C_")}, [] { return new GestioneContabilitaPage; }}}},
        },
    };
    return gruppi;
}

// Substring tests on the whole roles text, case-sensitive. With roles "Am_Gb_", Profili Atleti
// (holds "Am_", no "A_") and Bacheca Societaria are shown. With "A_Am_", Profili Atleti is hidden
// while Gestione Allenamenti stays.
bool mostrata(const VoceArea &voce, const QString &ruoli)
{
    // The administrator check runs first, so "A_" outweighs any other role the area lists.
    if (voce.soloSenzaAdmin && ruoli.contains(QLatin1String("A_")))
        return false;
    return std::any_of(voce.ruoli.begin(), voce.ruoli.end(), [&](const QString &t) { return ruoli.contains(t); });
}

// A tappable card of one area.
tk::Card *_buildAdminCard(const VoceArea &voce)
{
    auto *c = new tk::Card;
    c->setObjectName(QStringLiteral("cardArea"));
    c->setProperty("titolo", voce.titolo);
    c->colonna()->addWidget(rigaArea(voce.icona, voce.titolo, voce.descrizione));
    c->impostaCliccabile(true);
    return c;
}

// Every role some area of the panel opens with, in the table's order.
QStringList ruoliDelPannello()
{
    // For this table the result is A_, Ga_, Gg_, Gb_, Gm_, Am_, C_; a role listed by several areas
    // appears once, at its first place.
    QStringList tutti;
    for (const auto &gruppo : gruppiAree())
        for (const CartaArea &carta : gruppo)
            for (const VoceArea &voce : carta.righe)
                for (const QString &t : voce.ruoli)
                    if (!tutti.contains(t))
                        tutti << t;
    return tutti;
}

} // namespace

AdminPage::AdminPage(QWidget *genitore)
    : tk::Pagina(genitore)
{
    // Open to every staff role; each area asks for its own.
    cambioRuoli::richiedi(this, ruoliDelPannello());
    // Roles may change while the page is open; rebuilding redoes the filtering with the new roles
    // text.
    Cambiamenti::ruoli.aggiungiAscoltatore(this, [this] { ricostruisci(); });
}

void AdminPage::apri(tk::Pagina *pagina, const QStringList &ruoli)
{
    // The requirement is set before the push, so the page never sits on the stack without it.
    cambioRuoli::richiedi(pagina, ruoli);
    // Without a navigator nothing would own the new page, so it is deleted at once.
    if (tk::Navigatore *nav = navigatore())
        nav->push(pagina);
    else
        delete pagina;
}

void AdminPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Area Amministrazione"));
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, tk::tema().larghezzaColonna);
    col->addWidget(tk::etichetta(QStringLiteral("Seleziona un'area di gestione:"), tk::StileTesto::Grassetto));

    // Read afresh at each build; the constructor's listener is what triggers a build with a new
    // value.
    const QString &r = DatiGlobali::ruoliUtente;
    bool primo = true;
    for (const auto &gruppo : gruppiAree()) {
        // std::exchange returns the old flag and clears it, so only the first group goes without a
        // gap; a group whose cards are all hidden still gets its gap.
        if (!std::exchange(primo, false)) {
            auto *s = new QWidget;
            s->setObjectName(QStringLiteral("spazioFisso"));
            s->setFixedHeight(altezzaSpazio);
            col->addWidget(s);
        }
        for (const CartaArea &carta : gruppo) {
            // Pointers into the static table, kept in table order.
            QList<const VoceArea *> righe;
            for (const VoceArea &voce : carta.righe)
                if (mostrata(voce, r))
                    righe << &voce;
            if (righe.isEmpty())
                continue;
            auto cartaCliccabile = [this](const VoceArea &voce) {
                tk::Card *c = _buildAdminCard(voce);
                // The reference points into the static table, so the connection can outlive this
                // build; each tap calls the factory anew.
                connect(c, &tk::Card::cliccata, this, [this, &voce] { apri(voce.crea(), voce.ruoli); });
                return c;
            };
            // Tests the table's row count, not the shown rows: a two-area card with only one area
            // shown still takes the combined form, named after `nome`.
            if (carta.righe.size() == 1) {
                col->addWidget(cartaCliccabile(*righe.front()));
                continue;
            }
            // One card, a row per area with a divider between them.
            auto *c = new tk::Card;
            c->setObjectName(carta.nome);
            for (const VoceArea *voce : righe) {
                // A divider goes before every row but the first.
                if (voce != righe.front())
                    c->colonna()->addWidget(tk::divisore());
                tk::Card *riga = cartaCliccabile(*voce);
                // The inner cards are flat with small padding, so only the outer card shows
                // elevation and margins.
                riga->impostaElevazione(0);
                riga->impostaPadding(4);
                c->colonna()->addWidget(riga);
            }
            col->addWidget(c);
        }
    }
    // The stretch keeps the cards at the top when the column is taller than its content.
    col->addStretch();
}
