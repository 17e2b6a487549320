#pragma once
// The staff entry point: one card per management area the roles text grants
// (case-sensitive token tests on DatiGlobali::ruoliUtente, read at every build; rebuilt
// on `Cambiamenti::ruoli`). The areas are one table in the source (`gruppiAree`): an
// area's icon, texts, the roles that show it and open it, and its page; a new staff area
// is one line there.
// Holds no data and sends no command; each card pushes its area's screen.
#include "toolkit/pagina.h"

#include <QStringList>

class AdminPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit AdminPage(QWidget *genitore = nullptr);

protected:
    void costruisci(QWidget *area) override;

private:
    // Pushes an area's page, open while the roles hold one of `ruoli` (cambio_ruoli.h).
    void apri(tk::Pagina *pagina, const QStringList &ruoli);
};
