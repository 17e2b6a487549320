#include "admin/gestione_allenamenti_admin_page.h"

#include "toolkit/barra_titolo.h"
#include "toolkit/testi.h"

#include <QVBoxLayout>

GestioneAllenamentiAdminPage::GestioneAllenamentiAdminPage(QWidget *genitore)
    : tk::Pagina(genitore)
{}

void GestioneAllenamentiAdminPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Gestione Allenamenti"));
    auto *col = new QVBoxLayout(area);
    col->addWidget(tk::etichetta(QStringLiteral("Questa sezione non è ancora disponibile."),
                                 {.stile = tk::StileTesto::Piccolo, .allineamento = Qt::AlignCenter}));
}
