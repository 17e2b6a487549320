#pragma once
// The competitions hub of the staff: add a competition of the national calendar to
// the club calendar by its code, remove one, and open the registration answers.
#include "json.h"
#include "toolkit/pagina.h"

#include <QCoroTask>

class GestioneGareAdminPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit GestioneGareAdminPage(QWidget *genitore = nullptr);

    QCoro::Task<> mostraDialogAggiungiGara();
    QCoro::Task<> mostraDialogEliminaGara();

protected:
    void costruisci(QWidget *area) override;
};
