#pragma once
// The instructor's note on one athlete (not built yet: a title and a notice).
#include "toolkit/pagina.h"

class NotaIstruttoreAdminPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit NotaIstruttoreAdminPage(QString tessera, QWidget *genitore = nullptr);

protected:
    void costruisci(QWidget *area) override;

private:
    const QString m_tessera;
};
