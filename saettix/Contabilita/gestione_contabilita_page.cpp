#include "Contabilita/gestione_contabilita_page.h"

#include "toolkit/barra_titolo.h"
#include "toolkit/testi.h"

#include <QVBoxLayout>

GestioneContabilitaPage::GestioneContabilitaPage(QWidget *genitore)
    : tk::Pagina(genitore)
{}

void GestioneContabilitaPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Gestione Contabilità"));
    auto *col = new QVBoxLayout(area);
    col->addWidget(tk::etichetta(QStringLiteral("Questa sezione non è ancora disponibile."),
                                 {.stile = tk::StileTesto::Piccolo, .allineamento = Qt::AlignCenter}));
}
