#pragma once
// The home dashboard: page 1 of the home shell. It keeps no state of its own:
// what it shows lives in the shell (the board preview, the profile photo).
// Still a minimal page: the archer's name and the board preview titles.
#include "toolkit/pagina.h"

#include <QPointer>

class Home;

class DashboardPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit DashboardPage(Home &shell, QWidget *genitore = nullptr);

protected:
    void costruisci(QWidget *area) override;

private:
    QPointer<Home> m_shell;
};
