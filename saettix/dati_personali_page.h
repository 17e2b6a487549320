#pragma once
// The personal-data page. Still minimal: the "Saettix Pass" button.
#include "toolkit/pagina.h"

class DatiPersonaliPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit DatiPersonaliPage(QWidget *genitore = nullptr);

protected:
    void costruisci(QWidget *area) override;
};
