#include "dati_personali_page.h"

#include "saettix_pass_page.h"

#include "toolkit/barra_titolo.h"
#include "toolkit/disposizione.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsanti.h"

#include <QVBoxLayout>

DatiPersonaliPage::DatiPersonaliPage(QWidget *genitore)
    : tk::Pagina(genitore)
{
    setObjectName(QStringLiteral("DatiPersonaliPage"));
}

void DatiPersonaliPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Dati Personali"));
    QVBoxLayout *col = tk::colonnaScorrevole(area, QStringLiteral("datiPersonali"), -1, tk::tema().larghezzaModulo);
    auto *pass = tk::pulsante(QStringLiteral("Saettix Pass"), tk::TipoPulsante::Pieno, QStringLiteral("badge"));
    pass->setObjectName(QStringLiteral("pulsantePass"));
    pass->setMinimumHeight(45);
    connect(pass, &QPushButton::clicked, this, [this] {
        if (auto *nav = navigatore())
            nav->push(new SaettixPassPage);
    });
    col->addWidget(pass);
    col->addStretch();
}
