#pragma once
// The personal trainings an athlete shares with the instructor (not built yet: a
// title and a notice).
#include "toolkit/pagina.h"

class AllenamentiPersonaliAtletaPage : public tk::Pagina
{
    Q_OBJECT
public:
    AllenamentiPersonaliAtletaPage(QString tessera, QString nomeAtleta, QWidget *genitore = nullptr);

protected:
    void costruisci(QWidget *area) override;

private:
    const QString m_tessera, m_nomeAtleta;
};
