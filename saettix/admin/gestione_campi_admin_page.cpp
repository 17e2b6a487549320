#include "admin/gestione_campi_admin_page.h"

#include "toolkit/barra_titolo.h"
#include "toolkit/testi.h"

#include <QVBoxLayout>

GestioneCampiAdminPage::GestioneCampiAdminPage(QWidget *genitore)
    : tk::Pagina(genitore)
{}

void GestioneCampiAdminPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Gestione Campi e Dati"));
    auto *col = new QVBoxLayout(area);
    col->addWidget(tk::etichetta(QStringLiteral("Questa sezione non è ancora disponibile."),
                                 {.stile = tk::StileTesto::Piccolo, .allineamento = Qt::AlignCenter}));
}
