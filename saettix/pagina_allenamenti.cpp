#include "pagina_allenamenti.h"

#include <QVBoxLayout>

PaginaAllenamenti::PaginaAllenamenti(QWidget *genitore)
    : tk::Pagina(genitore)
{}

void PaginaAllenamenti::costruisci(QWidget *area)
{
    new QVBoxLayout(area);
}
