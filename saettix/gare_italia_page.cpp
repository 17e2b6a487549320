#include "gare_italia_page.h"

#include "toolkit/barra_titolo.h"
#include "toolkit/testi.h"

#include <QVBoxLayout>

GareItaliaPage::GareItaliaPage(bool daLite_, QWidget *genitore)
    : tk::Pagina(genitore)
    , daLite(daLite_)
{
    setObjectName(QStringLiteral("GareItaliaPage"));
}

void GareItaliaPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Cerca Gare"));
    auto *l = new QVBoxLayout(area);
    l->addStretch();
    l->addWidget(tk::etichetta(QStringLiteral("La ricerca nel calendario nazionale non è ancora disponibile."),
                               {.colore = tk::Ruolo::TestoSecondario, .allineamento = Qt::AlignCenter}));
    l->addStretch();
}
