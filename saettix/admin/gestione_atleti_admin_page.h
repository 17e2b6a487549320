#pragma once
// The athletes manager's list: add and delete only; the user's own card is left
// out and every load shows the spinner.
#include "admin/lista_arcieri_page.h"

class GestioneAtletiAdminPage : public ListaArcieriPage
{
    Q_OBJECT
public:
    explicit GestioneAtletiAdminPage(QWidget *genitore = nullptr);

protected:
    void rigaPremuta(const Json &riga, const QString &pulsante) override;
};
