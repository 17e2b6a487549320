#pragma once
// The administrator panel, opened from the dashboard for staff roles. Still an empty page.
#include "toolkit/pagina.h"

class AdminPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit AdminPage(QWidget *genitore = nullptr);

protected:
    void costruisci(QWidget *area) override;
};
