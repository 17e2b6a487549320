#pragma once
// A staff area reached from the administrator panel; its screen is not built yet.
#include "toolkit/pagina.h"

class GestioneBachecaAdminPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit GestioneBachecaAdminPage(QWidget *genitore = nullptr);

protected:
    void costruisci(QWidget *area) override;
};
