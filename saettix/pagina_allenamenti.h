#pragma once
// The trainings hub: page 3 of the home shell. Still an empty page.
#include "toolkit/pagina.h"

class PaginaAllenamenti : public tk::Pagina
{
    Q_OBJECT
public:
    explicit PaginaAllenamenti(QWidget *genitore = nullptr);

protected:
    void costruisci(QWidget *area) override;
};
