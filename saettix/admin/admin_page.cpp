/*
 * Gives the administrator page an area holding an empty vertical layout.
 */
#include "admin/admin_page.h"

#include <QVBoxLayout>

AdminPage::AdminPage(QWidget *genitore)
    : tk::Pagina(genitore)
{}

void AdminPage::costruisci(QWidget *area)
{
    new QVBoxLayout(area);
}
