#pragma once
// The archer's bows: page 0 of the home shell, under its heading. Still an empty page.
#include "toolkit/pagina.h"

class ElencoArchiPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit ElencoArchiPage(QWidget *genitore = nullptr);

protected:
    void costruisci(QWidget *area) override;
};
