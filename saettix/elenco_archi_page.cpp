#include "elenco_archi_page.h"

#include <QVBoxLayout>

ElencoArchiPage::ElencoArchiPage(QWidget *genitore)
    : tk::Pagina(genitore)
{}

void ElencoArchiPage::costruisci(QWidget *area)
{
    new QVBoxLayout(area);
}
