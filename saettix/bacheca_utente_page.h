#pragma once
// The members' notice-board list, opened from the dashboard. Still an empty page.
#include "toolkit/pagina.h"

class BachecaUtentePage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit BachecaUtentePage(QWidget *genitore = nullptr);

protected:
    void costruisci(QWidget *area) override;
};
