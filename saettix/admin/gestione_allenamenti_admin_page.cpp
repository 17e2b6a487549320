/*
 * Lists the archers through PaginaArcieri, with a running-figure card per row and a heading over
 * the list. A tap pushes the athlete's training hub.
 */
#include "admin/gestione_allenamenti_admin_page.h"

#include "admin/hub_allenamenti_atleta_page.h"
#include "riga_tessera.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/navigatore.h"
#include "toolkit/testi.h"

#include <QVBoxLayout>

namespace {

// A running figure on a tonal tile, the name, the card, the arrow.
tk::Scheda schedaArciere(const Json &riga)
{
    return ElencoArcieri::schedaDaAprire(riga, QStringLiteral("directions_run"), tk::Scheda::Forma::Tessera);
}

} // namespace

GestioneAllenamentiAdminPage::GestioneAllenamentiAdminPage(QWidget *genitore)
    : PaginaArcieri(QStringLiteral("Cerca atleta..."), &schedaArciere, genitore)
{
    setObjectName(QStringLiteral("gestioneAllenamenti"));
}

void GestioneAllenamentiAdminPage::impostazione() { caricaArcieri(); }

void GestioneAllenamentiAdminPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Gestione Allenamenti"));
    // The heading goes in only when costruisciElenco returns a layout to put it in.
    if (QVBoxLayout *testa = costruisciElenco(area))
        testa->insertWidget(0, tk::etichetta(QStringLiteral("Seleziona un atleta per gestirne gli allenamenti e le note.")));
}

void GestioneAllenamentiAdminPage::rigaPremuta(const Json &r, const QString &)
{
    // Passes the row's first three fields (card, name part 1, name part 2) to the hub. Without a
    // navigator the tap does nothing.
    if (tk::Navigatore *nav = navigatore())
        nav->push(new HubAllenamentiAtletaPage(RigaTessera::campo(r, 0), RigaTessera::campo(r, 1), RigaTessera::campo(r, 2)));
}

QCoro::Task<> GestioneAllenamentiAdminPage::caricaArcieri()
{
    return caricaElenco(QStringLiteral("Errore caricamento arcieri per allenamenti: "), false);
}
