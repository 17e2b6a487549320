#pragma once
// The offline Lite mode, opened by the login page. Still an empty page.
#include "toolkit/pagina.h"

class SaettixLitePage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit SaettixLitePage(QWidget *genitore = nullptr);

protected:
    void costruisci(QWidget *area) override;
};
