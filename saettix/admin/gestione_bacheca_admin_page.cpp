#include "admin/gestione_bacheca_admin_page.h"

#include "toolkit/barra_titolo.h"
#include "toolkit/testi.h"

#include <QVBoxLayout>

GestioneBachecaAdminPage::GestioneBachecaAdminPage(QWidget *genitore)
    : tk::Pagina(genitore)
{}

void GestioneBachecaAdminPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Bacheca Societaria"));
    auto *col = new QVBoxLayout(area);
    col->addWidget(tk::etichetta(QStringLiteral("Questa sezione non è ancora disponibile."),
                                 {.stile = tk::StileTesto::Piccolo, .allineamento = Qt::AlignCenter}));
}
