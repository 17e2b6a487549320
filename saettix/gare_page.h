#pragma once
// The followed competitions: page 2 of the home shell. Still an empty page.
#include "toolkit/pagina.h"

class GarePage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit GarePage(QWidget *genitore = nullptr);

protected:
    void costruisci(QWidget *area) override;
};
