#include "gare_page.h"

#include <QVBoxLayout>

GarePage::GarePage(QWidget *genitore)
    : tk::Pagina(genitore)
{}

void GarePage::costruisci(QWidget *area)
{
    new QVBoxLayout(area);
}
