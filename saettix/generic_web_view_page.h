#pragma once
// Opens a web address in the system browser and closes itself. Only http and
// https addresses are opened; anything else is refused with a console line.
// When no browser can open it, the red bar "Impossibile aprire il browser."
// stays on the window after the page closes. Callers push it and ignore its result.
#include "toolkit/pagina.h"

#include <QCoroTask>

class GenericWebViewPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit GenericWebViewPage(QString url, QWidget *genitore = nullptr);

    const QString url;

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    QCoro::Task<> apriBrowserEsterno(QString indirizzo);
};
