/*
 * Builds the athletes manager on the shared archers list. Each row becomes a card showing the
 * display name, a card-number line and a single red delete icon. Pressing that icon opens the
 * delete dialog.
 */
#include "admin/gestione_atleti_admin_page.h"

#include "riga_tessera.h"

namespace {

// Name and card; only the red bin acts.
tk::Scheda schedaAtleta(const Json &riga)
{
    // The row's first field is the card number, which is used both as the card's key and in its
    // text line.
    const QString tessera = RigaTessera::campo(riga, 0);
    return {.chiave = tessera,
            .titolo = RigaTessera::nomeVisualizzato(riga),
            .righe = {{.testo = QStringLiteral("Tessera: ") + tessera}},
            .pulsanti = {{.id = QStringLiteral("elimina"), .tipo = tk::PulsanteScheda::Tipo::Icona,
                          .icona = QStringLiteral("delete"), .colore = tk::Ruolo::TestoErrore,
                          .suggerimento = QStringLiteral("Elimina Atleta")}},
            .cliccabile = false};
}

} // namespace

GestioneAtletiAdminPage::GestioneAtletiAdminPage(QWidget *genitore)
    : ListaArcieriPage({.titolo = QStringLiteral("Gestione Atleti"),
                        .suggerimento = QStringLiteral("Cerca per eliminare..."),
                        .spinnerARicarica = true,
                        .richiediParentesi = false,
                        .escludiPropria = true,
                        .conteggioMostrati = true,
                        .trovati = false,
                        .scheda = &schedaAtleta},
                       genitore)
{}

// Only the "elimina" button id opens the delete dialog; any other id is ignored, and the card
// itself is not clickable.
void GestioneAtletiAdminPage::rigaPremuta(const Json &riga, const QString &pulsante)
{
    if (pulsante == QLatin1String("elimina"))
        mostraDialogElimina(riga);
}
