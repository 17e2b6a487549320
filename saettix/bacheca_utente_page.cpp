#include "bacheca_utente_page.h"

#include <QVBoxLayout>

BachecaUtentePage::BachecaUtentePage(QWidget *genitore)
    : tk::Pagina(genitore)
{}

void BachecaUtentePage::costruisci(QWidget *area)
{
    new QVBoxLayout(area);
}
