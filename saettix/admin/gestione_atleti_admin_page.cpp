#include "admin/gestione_atleti_admin_page.h"

#include "admin/riga_tessera.h"
#include "toolkit/card.h"
#include "toolkit/pulsanti.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

GestioneAtletiAdminPage::GestioneAtletiAdminPage(QWidget *genitore)
    : ListaArcieriPage({.titolo = QStringLiteral("Gestione Atleti"),
                        .suggerimento = QStringLiteral("Cerca per eliminare..."),
                        .spinnerARicarica = true,
                        .richiediParentesi = false,
                        .escludiPropria = true,
                        .conteggioMostrati = true,
                        .trovati = false},
                       genitore)
{}

QWidget *GestioneAtletiAdminPage::rigaArciere(const Json &riga)
{
    auto *c = new tk::Card;
    c->setObjectName(QStringLiteral("rigaArciere"));
    c->setProperty("tessera", RigaTessera::campo(riga, 0));
    auto *h = new QHBoxLayout;
    auto *testi = new QVBoxLayout;
    testi->setSpacing(2);
    testi->addWidget(tk::etichetta(RigaTessera::nomeVisualizzato(riga), tk::StileTesto::Grassetto));
    testi->addWidget(tk::etichetta(QStringLiteral("Tessera: ") + RigaTessera::campo(riga, 0), tk::StileTesto::Piccolo));
    h->addLayout(testi, 1);
    auto *elimina = tk::pulsanteIcona(QStringLiteral("delete"), QStringLiteral("Elimina Atleta"), nullptr,
                                      tk::tema().errore);
    elimina->setObjectName(QStringLiteral("pulsanteEliminaRiga"));
    connect(elimina, &QToolButton::clicked, this, [this, riga] { _mostraDialogElimina(riga); });
    h->addWidget(elimina);
    c->colonna()->addLayout(h);
    return c;
}
