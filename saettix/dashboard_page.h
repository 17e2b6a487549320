#pragma once
// The home dashboard: page 1 of the home shell. What it shows comes from the
// session (DatiGlobali::arciere) and from the shell as data: the board preview
// is handed in with `impostaMessaggi`.
// Still a minimal page: the archer's name and the board preview titles.
#include "json.h"

#include "toolkit/pagina.h"

#include <QCoroTask>

class DashboardPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit DashboardPage(QWidget *genitore = nullptr);

    // The latest board messages (a JSON list of objects with "titolo" and
    // "testo"); anything but a list shows no board card. Takes effect at the
    // next build.
    void impostaMessaggi(Json messaggi);
    const Json &messaggi() const { return m_messaggi; }

signals:
    // "Apri bacheca": the board was opened and is closed again.
    void bachecaChiusa();

protected:
    void costruisci(QWidget *area) override;

private:
    QCoro::Task<> apriBacheca();
    Json m_messaggi = Json::array();
};
