#include "admin/gestione_magazzino_page.h"

#include "toolkit/barra_titolo.h"
#include "toolkit/testi.h"

#include <QVBoxLayout>

GestioneMagazzinoPage::GestioneMagazzinoPage(QWidget *genitore)
    : tk::Pagina(genitore)
{}

void GestioneMagazzinoPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Gestione Magazzino"));
    auto *col = new QVBoxLayout(area);
    col->addWidget(tk::etichetta(QStringLiteral("Questa sezione non è ancora disponibile."),
                                 {.stile = tk::StileTesto::Piccolo, .allineamento = Qt::AlignCenter}));
}
