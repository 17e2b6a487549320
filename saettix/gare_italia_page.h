#pragma once
// The national competition search. For now a page that says the search is not
// available yet.
#include "toolkit/pagina.h"

class GareItaliaPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit GareItaliaPage(bool daLite, QWidget *genitore = nullptr);

    const bool daLite;

protected:
    void costruisci(QWidget *area) override;
};
