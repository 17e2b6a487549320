#include "admin/grafico_atleta_admin_widget.h"

#include "toolkit/testi.h"

#include <QVBoxLayout>

GraficoAtletaAdminWidget::GraficoAtletaAdminWidget(QString tessera, Json allenamentiAssegnati, QWidget *genitore)
    : QWidget(genitore)
    , m_tessera(std::move(tessera))
    , m_allenamentiAssegnati(std::move(allenamentiAssegnati))
{
    setObjectName(QStringLiteral("graficoAtleta"));
    setFixedHeight(250);
    auto *l = new QVBoxLayout(this);
    l->addWidget(tk::etichetta(QStringLiteral("Il grafico dei punteggi non è ancora disponibile."),
                               {.stile = tk::StileTesto::Piccolo, .allineamento = Qt::AlignCenter}));
}
