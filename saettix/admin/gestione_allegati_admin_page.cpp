#include "admin/gestione_allegati_admin_page.h"

#include "toolkit/barra_titolo.h"
#include "toolkit/testi.h"

#include <QVBoxLayout>

GestioneAllegatiAdminPage::GestioneAllegatiAdminPage(QWidget *genitore)
    : tk::Pagina(genitore)
{}

void GestioneAllegatiAdminPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Allegati Allenamenti"));
    auto *col = new QVBoxLayout(area);
    col->addWidget(tk::etichetta(QStringLiteral("Questa sezione non è ancora disponibile."),
                                 {.stile = tk::StileTesto::Piccolo, .allineamento = Qt::AlignCenter}));
}
