#pragma once
// The home shell: the page that replaces the login page for the whole session.
//
// Four pages in a page view, each kept alive (bows, dashboard, competitions,
// trainings) with a bottom navigation bar; a title bar that turns red in
// assistance mode; the settings drawer (CassettoHome) on the dashboard page only.
//
// Behind the pages, each job has its own object and the shell coordinates them:
// SessioneHome keeps the session in step (pushes, resume, assistance) and ends it;
// AnteprimaBacheca keeps the two-message board preview and FotoProfiloHome the
// profile photo, both handed to the dashboard as data. After the first frame the
// preview loads, then the photo.
//
// The back action is refused: a first press arms the exit ("Premi di nuovo per
// uscire", 2 s); a second one within 2 s sends "exit" and closes the window.
#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace tk {
class VistaPagine;
class BarraNavigazione;
}
class AnteprimaBacheca;
class CassettoHome;
class DashboardPage;
class FotoProfiloHome;
class SessioneHome;

class Home : public tk::Pagina
{
    Q_OBJECT
public:
    explicit Home(QWidget *genitore = nullptr);
    ~Home() override;

    // The clock of the double back press; tests replace it.
    using Orologio = std::function<std::chrono::steady_clock::time_point()>;
    static inline Orologio orologio = [] { return std::chrono::steady_clock::now(); };

    bool richiestaIndietro() override;

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    void eliminazione() override;
    void cicloVitaCambiato(tk::CicloVita stato) override;

private:
    friend class ProvaHome;

    void voceToccata(int indice);
    QCoro::Task<> esci();
    QCoro::Task<> ridisegnaDopoNotifiche();
    // The board preview, then the photo.
    QCoro::Task<> caricaDopoPrimoFrame();
    void apriDrawer();
    void passaDatiDashboard();
    void MostraAggiungiArcoDialog();

    SessioneHome *m_sessione = nullptr;
    AnteprimaBacheca *m_bacheca = nullptr;
    FotoProfiloHome *m_foto = nullptr;
    CassettoHome *m_cassetto = nullptr;

    tk::VistaPagine *m_controllerPagine = nullptr;
    int m_paginaCorrente = 1;
    std::optional<std::chrono::steady_clock::time_point> m_ultimoIndietro;

    tk::BarraNavigazione *m_barra = nullptr;
    QWidget *m_titolo = nullptr;
    QPointer<DashboardPage> m_dashboard;
    std::vector<QMetaObject::Connection> m_ascolti;   // record, roles, board
};
