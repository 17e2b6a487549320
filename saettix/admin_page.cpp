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

namespace {

constexpr int altezzaSpazio = 24;

// One tappable row: icon tile, bold title over a muted description, chevron.
QWidget *rigaArea(const QString &icona, const QString &titolo, const QString &descrizione)
{
    auto *riga = new QWidget;
    auto *h = new QHBoxLayout(riga);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(14);
    auto *tessera = new QWidget;
    tessera->setFixedSize(48, 48);
    tk::riempi(tessera, tk::Ruolo::PrimarioTenue);
    auto *ht = new QHBoxLayout(tessera);
    ht->setContentsMargins(0, 0, 0, 0);
    ht->addWidget(tk::etichettaIcona(icona, 28, tk::tema().testoPrimario), 0, Qt::AlignCenter);
    h->addWidget(tessera, 0, Qt::AlignVCenter);
    auto *testi = new QVBoxLayout;
    testi->setSpacing(2);
    testi->addWidget(tk::etichetta(titolo, tk::StileTesto::Grassetto));
    testi->addWidget(tk::etichetta(descrizione, tk::StileTesto::Piccolo));
    h->addLayout(testi, 1);
    h->addWidget(tk::etichettaIcona(QStringLiteral("chevron_right"), 24, tk::tema().testoSecondario), 0,
                 Qt::AlignVCenter);
    return riga;
}

} // namespace

AdminPage::AdminPage(QWidget *genitore)
    : tk::Pagina(genitore)
{
    // Open to every staff role; each area asks for its own.
    cambioRuoli::richiedi(this, {QStringLiteral("A_"), QStringLiteral("Am_"), QStringLiteral("Gg_"), QStringLiteral("Ga_"),
                                 QStringLiteral("Gm_"), QStringLiteral("Gb_"), QStringLiteral("C_")});
    Cambiamenti::ruoli.aggiungiAscoltatore(this, [this] { ricostruisci(); });
}

void AdminPage::apri(tk::Pagina *pagina, const QStringList &ruoli)
{
    cambioRuoli::richiedi(pagina, ruoli);
    if (tk::Navigatore *nav = navigatore())
        nav->push(pagina);
    else
        delete pagina;
}

tk::Card *AdminPage::_buildAdminCard(const QString &icona, const QString &titolo, const QString &descrizione,
                                     std::function<void()> azione)
{
    auto *c = new tk::Card;
    c->setObjectName(QStringLiteral("cardArea"));
    c->setProperty("titolo", titolo);
    c->colonna()->addWidget(rigaArea(icona, titolo, descrizione));
    c->impostaCliccabile(true);
    connect(c, &tk::Card::cliccata, this, std::move(azione));
    return c;
}

void AdminPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Area Amministrazione"));
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, tk::tema().larghezzaColonna);
    col->addWidget(tk::etichetta(QStringLiteral("Seleziona un'area di gestione:"), tk::StileTesto::Grassetto));

    const QString &r = Sessione::ruoli;
    const bool admin = r.contains(QLatin1String("A_"));
    // Three groups of areas with a fixed gap between them, there even when the
    // cards around it are not.
    auto aggiungi = [col](QWidget *card) { col->addWidget(card); };
    auto nuovoGruppo = [col] {
        auto *s = new QWidget;
        s->setObjectName(QStringLiteral("spazioFisso"));
        s->setFixedHeight(altezzaSpazio);
        col->addWidget(s);
    };

    if (admin)
        aggiungi(_buildAdminCard(QStringLiteral("admin_panel_settings"), QStringLiteral("Gestione Arcieri (Admin)"),
                                 QStringLiteral("Gestione globale: assistenza, reset password e assegnazione permessi."),
                                 [this] { apri(new GestioneArcieriPage, {QStringLiteral("A_")}); }));
    if (r.contains(QLatin1String("Ga_")) && !admin)
        aggiungi(_buildAdminCard(QStringLiteral("person_add"), QStringLiteral("Aggiungi / Rimuovi Atleta"),
                                 QStringLiteral("Inserisci un nuovo arciere nel sistema o rimuovi un profilo."),
                                 [this] { apri(new GestioneAtletiAdminPage, {QStringLiteral("Ga_")}); }));
    nuovoGruppo();
    if (admin)
        aggiungi(_buildAdminCard(QStringLiteral("list"), QStringLiteral("Gestione Campi e Dati"),
                                 QStringLiteral("Aggiungi o rimuovi campi personalizzati per le tipologie di arco."),
                                 [this] { apri(new GestioneCampiAdminPage, {QStringLiteral("A_")}); }));
    if (admin || r.contains(QLatin1String("Gg_")))
        aggiungi(_buildAdminCard(QStringLiteral("emoji_events"), QStringLiteral("Gestione Gare"),
                                 QStringLiteral("Crea competizioni, eliminale e conferma le iscrizioni ai turni."),
                                 [this] { apri(new GestioneGareAdminPage, {QStringLiteral("A_"), QStringLiteral("Gg_")}); }));
    if (admin || r.contains(QLatin1String("Gb_")))
        aggiungi(_buildAdminCard(QStringLiteral("campaign"), QStringLiteral("Bacheca Societaria"),
                                 QStringLiteral("Pubblica, modifica o rimuovi messaggi e allegati per tutti i soci."),
                                 [this] { apri(new GestioneBachecaAdminPage, {QStringLiteral("A_"), QStringLiteral("Gb_")}); }));
    if (admin || r.contains(QLatin1String("Gm_")))
        aggiungi(_buildAdminCard(
            QStringLiteral("inventory_2"), QStringLiteral("Gestione Magazzino"),
            QStringLiteral("Aggiungi attrezzatura, monitora le giacenze e gestisci prestiti e restituzioni."),
            [this] { apri(new GestioneMagazzinoPage, {QStringLiteral("A_"), QStringLiteral("Gm_")}); }));
    nuovoGruppo();
    if (r.contains(QLatin1String("Am_")) && !admin)
        aggiungi(_buildAdminCard(QStringLiteral("contact_page"), QStringLiteral("Profili Atleti"),
                                 QStringLiteral("Consulta i dati anagrafici e l'attrezzatura tecnica di ogni arciere."),
                                 [this] { apri(new ProfiliAtletiIstruttorePage, {QStringLiteral("Am_")}); }));
    if (admin || r.contains(QLatin1String("Am_"))) {
        // One card, two rows with a divider.
        auto *c = new tk::Card;
        c->setObjectName(QStringLiteral("cardAllenamenti"));
        auto riga = [this, c](const QString &icona, const QString &titolo, const QString &descrizione,
                              std::function<void()> azione) {
            auto *r = new tk::Card;
            r->setObjectName(QStringLiteral("cardArea"));
            r->setProperty("titolo", titolo);
            r->impostaElevazione(0);
            r->impostaPadding(4);
            r->colonna()->addWidget(rigaArea(icona, titolo, descrizione));
            r->impostaCliccabile(true);
            connect(r, &tk::Card::cliccata, this, std::move(azione));
            c->colonna()->addWidget(r);
        };
        riga(QStringLiteral("directions_run"), QStringLiteral("Gestione Allenamenti"),
             QStringLiteral("Assegna allenamenti agli atleti, leggi i punteggi e scrivi feedback."),
             [this] { apri(new GestioneAllenamentiAdminPage, {QStringLiteral("A_"), QStringLiteral("Am_")}); });
        c->colonna()->addWidget(tk::divisore());
        riga(QStringLiteral("attach_file"), QStringLiteral("Allegati Allenamenti"),
             QStringLiteral("Crea e gestisci i moduli e le immagini da allegare agli allenamenti."),
             [this] { apri(new GestioneAllegatiAdminPage, {QStringLiteral("A_"), QStringLiteral("Am_")}); });
        aggiungi(c);
    }
    if (admin || r.contains(QLatin1String("C_")))
        aggiungi(_buildAdminCard(QStringLiteral("account_balance_wallet"), QStringLiteral("Gestione Contabilità"),
                                 QStringLiteral("Gestisci esercizi annuali, entrate, uscite, quote e stampa resoconti PDF."),
                                 [this] { apri(new GestioneContabilitaPage, {QStringLiteral("A_"), QStringLiteral("C_")}); }));
    col->addStretch();
}
