#pragma once
// A staff area reached from the administrator panel; its screen is not built yet.
#include "toolkit/pagina.h"

class GestioneContabilitaPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit GestioneContabilitaPage(QWidget *genitore = nullptr);

protected:
    void costruisci(QWidget *area) override;
};
