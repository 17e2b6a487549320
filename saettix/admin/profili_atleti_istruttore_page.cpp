#include "admin/profili_atleti_istruttore_page.h"

#include "toolkit/barra_titolo.h"
#include "toolkit/testi.h"

#include <QVBoxLayout>

ProfiliAtletiIstruttorePage::ProfiliAtletiIstruttorePage(QWidget *genitore)
    : tk::Pagina(genitore)
{}

void ProfiliAtletiIstruttorePage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Profili Atleti"));
    auto *col = new QVBoxLayout(area);
    col->addWidget(tk::etichetta(QStringLiteral("Questa sezione non è ancora disponibile."),
                                 {.stile = tk::StileTesto::Piccolo, .allineamento = Qt::AlignCenter}));
}
