#pragma once
// One personal training an athlete shares, read-only: date and type, the two
// texts as stored, the statistics, "Tot: " and the sheets, which open read-only.
#include "json.h"
#include "toolkit/pagina.h"

#include <QCoroTask>

class DettaglioAllenamentoPersonaleCondivisoPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit DettaglioAllenamentoPersonaleCondivisoPage(Json allenamento, QWidget *genitore = nullptr);

    QCoro::Task<> apriScore(int indice);

protected:
    void costruisci(QWidget *area) override;

private:
    const Json m_allenamento;
};
