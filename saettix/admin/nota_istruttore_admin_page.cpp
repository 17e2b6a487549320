#include "admin/nota_istruttore_admin_page.h"

#include "toolkit/barra_titolo.h"
#include "toolkit/testi.h"

#include <QVBoxLayout>

NotaIstruttoreAdminPage::NotaIstruttoreAdminPage(QString tessera, QWidget *genitore)
    : tk::Pagina(genitore)
    , m_tessera(std::move(tessera))
{}

void NotaIstruttoreAdminPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Note sull'Atleta"));
    auto *col = new QVBoxLayout(area);
    col->addWidget(tk::etichetta(QStringLiteral("Questa sezione non è ancora disponibile."),
                                 {.stile = tk::StileTesto::Piccolo, .allineamento = Qt::AlignCenter}));
}
