#pragma once
// The athlete's score chart inside the instructor's hub (not built yet: a box of
// the chart's height with a notice).
#include "json.h"

#include <QWidget>

class GraficoAtletaAdminWidget : public QWidget
{
    Q_OBJECT
public:
    GraficoAtletaAdminWidget(QString tessera, Json allenamentiAssegnati, QWidget *genitore = nullptr);

private:
    const QString m_tessera;
    const Json m_allenamentiAssegnati;
};
