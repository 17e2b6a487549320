#include "admin/gestione_gare_admin_page.h"

#include "toolkit/barra_titolo.h"
#include "toolkit/testi.h"

#include <QVBoxLayout>

GestioneGareAdminPage::GestioneGareAdminPage(QWidget *genitore)
    : tk::Pagina(genitore)
{}

void GestioneGareAdminPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Gestione Gare"));
    auto *col = new QVBoxLayout(area);
    col->addWidget(tk::etichetta(QStringLiteral("Questa sezione non è ancora disponibile."),
                                 {.stile = tk::StileTesto::Piccolo, .allineamento = Qt::AlignCenter}));
}
