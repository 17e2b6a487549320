#pragma once
// The members' notice board, opened from the dashboard: the paged, searchable list;
// a tapped message opens its detail. Returns nothing.
#include "toolkit/pagina.h"

class ElencoMessaggiBacheca;

class BachecaUtentePage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit BachecaUtentePage(QWidget *genitore = nullptr);
    ElencoMessaggiBacheca *elenco() const { return m_elenco; }

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    ElencoMessaggiBacheca *m_elenco;
};
