#include "grafico_mie_gare.h"

#include "toolkit/testi.h"

#include <QVBoxLayout>

GraficoMieGare::GraficoMieGare(QString tessera, QWidget *genitore)
    : QWidget(genitore)
    , tesseraArciere(std::move(tessera))
{
    setObjectName(QStringLiteral("GraficoMieGare"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(tk::etichetta(QStringLiteral("Le mie gare"), tk::StileTesto::Grassetto));
}
