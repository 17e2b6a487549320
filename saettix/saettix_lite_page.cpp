#include "saettix_lite_page.h"

#include <QVBoxLayout>

SaettixLitePage::SaettixLitePage(QWidget *genitore)
    : tk::Pagina(genitore)
{}

void SaettixLitePage::costruisci(QWidget *area)
{
    new QVBoxLayout(area);
}
