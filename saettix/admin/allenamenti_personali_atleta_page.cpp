#include "admin/allenamenti_personali_atleta_page.h"

#include "toolkit/barra_titolo.h"
#include "toolkit/testi.h"

#include <QVBoxLayout>

AllenamentiPersonaliAtletaPage::AllenamentiPersonaliAtletaPage(QString tessera, QString nomeAtleta, QWidget *genitore)
    : tk::Pagina(genitore)
    , m_tessera(std::move(tessera))
    , m_nomeAtleta(std::move(nomeAtleta))
{}

void AllenamentiPersonaliAtletaPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Condivisi da ") + m_nomeAtleta);
    auto *col = new QVBoxLayout(area);
    col->addWidget(tk::etichetta(QStringLiteral("Questa sezione non è ancora disponibile."),
                                 {.stile = tk::StileTesto::Piccolo, .allineamento = Qt::AlignCenter}));
}
