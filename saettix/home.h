#pragma once
// The home shell: the page that replaces the login page for the whole session.
//
// Four pages in a page view, each kept alive (bows, dashboard, competitions,
// trainings) with a bottom navigation bar; a title bar that turns red in
// assistance mode; the settings drawer on the dashboard page only.
//
// Behind the pages it keeps the session in step: it installs its push handler on
// Sessione::canale, re-synchronises the archer record on a push or when
// the application returns from minimised or hidden (DatiGlobali::sincronizzaArciere),
// rebuilds the channel on resume when none exists, keeps the two-message board
// preview (handed to the dashboard as data) and, on any resume, tries to end
// assistance mode. When the channel reports that a re-login lost the assisted
// archer, it leaves assistance mode at once.
//
// The back action is refused: a first press arms the exit ("Premi di nuovo per
// uscire", 2 s); a second one within 2 s sends "exit" and closes the window.
#include "comando.h"
#include "json.h"

#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
namespace tk {
class Dialogo;
class VistaPagine;
class BarraNavigazione;
}
class DashboardPage;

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

    // Rules of the drawer's dialogs.
    static QString erroreNuovaPassword(const QString &vecchia, const QString &nuova, const QString &conferma);
    // The command for the Telegram field; none when the field holds more than digits.
    static std::optional<Comando> comandoIdTelegram(const QString &campo);
    static QString indirizzoCronologia(const QString &token, bool scuro);

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    void eliminazione() override;
    void cicloVitaCambiato(tk::CicloVita stato) override;

private:
    friend class ProvaHome;

    void _onItemTapped(int index);
    QCoro::Task<> _gestisciNotificheServer(QString testo);
    // The record synchronised on the session's channel (redrawn when it changed); the failure.
    QCoro::Task<tk::Esito<>> risincronizza();
    QCoro::Task<> _caricaUltimiMessaggiBacheca();
    QCoro::Task<> _riapriConnessioneInSicurezza();
    QCoro::Task<> _riapriConnessione();
    QCoro::Task<> _esciAssistenza();
    // The channel's re-login could not act for the assisted archer again: back to
    // the administrator's own session, with the re-login's roles reply.
    QCoro::Task<> _assistenzaInterrotta(QString ruoli);

    QCoro::Task<> alRisveglio();
    QCoro::Task<> esci();
    QCoro::Task<> ridisegnaDopoNotifiche();
    void installaGestoreNotifiche();
    void apriDrawer();
    void costruisciDrawer(QWidget *pannello);
    QCoro::Task<> _mostraCambiaPasswordDialog();
    QCoro::Task<> _mostraAssociaTelegramDialog();
    QCoro::Task<> _cronologiaNotifiche();
    QCoro::Task<> _logout();
    // The server ended this session (`motivo` of its notice): no channel is left, the
    // login page takes the place of the shell and says why.
    QCoro::Task<> sessioneChiusa(QString motivo);
    // Stops the session's channels for good ("exit" first on the open one when `saluta`).
    QCoro::Task<> chiudiCanali(bool saluta);
    void tornaAlLogin(const QString &messaggio, bool errore);
    QCoro::Task<> salvaPassword(tk::Dialogo *d, QPushButton *salva, QLabel *errore, QString vecchia, QString nuova,
                                QString conferma);
    QCoro::Task<> salvaTelegram(tk::Dialogo *d, QString testo, QLabel *errore);

    // Profile photo (foto_profilo.h): the loader, the card-change check of the
    // dashboard and its refresh after the personal-data page.
    QCoro::Task<> _caricaFotoProfilo();
    QCoro::Task<> caricaFotoUnaVolta(QString tessera);
    QCoro::Task<> caricaDopoPrimoFrame();
    bool m_fotoInCorso = false;
    bool m_fotoDopoIMessaggi = false;   // the first load waits for the board's preview
    void controllaTesseraFoto();
    void aggiornaFotoDopoDatiPersonali();
    void passaDatiDashboard();
    void mostraAggiungiArcoDialog();

    tk::VistaPagine *m_controllerPagine = nullptr;
    int m_paginaCorrente = 1;
    bool m_connesso = false;
    std::optional<QImage> m_fotoProfilo;
    QString m_tesseraFoto;
    std::optional<std::chrono::steady_clock::time_point> m_ultimoIndietro;
    Json m_ultimiMessaggi = Json::array();
    bool m_messaggioEspanso = false;

    tk::BarraNavigazione *m_barra = nullptr;
    QWidget *m_titolo = nullptr;
    QPointer<DashboardPage> m_dashboard;
    std::vector<QMetaObject::Connection> m_ascolti;   // record, roles, board
};
