#pragma once
// The first page of the module and the page a logout returns to.
//
// Set-up starts the start road by itself: the locally saved record, then either
// the remembered login (card number and password from the protected store), the
// Lite mode, or the plain form; then the server configuration, the maintenance
// and version tests and a new `Connessione` in DatiGlobali::connessione. With
// remembered credentials and accepted terms, and unless `daLogout()`, it logs in
// without a tap and replaces itself with the home shell.
//
// The remembered credentials live only in the system keyring (channel
// "saettix/secure_storage"); when the store refuses them nothing is remembered,
// the login works all the same and an orange bar says "Credenziali non
// memorizzate su questo computer.".
//
// When first shown, the card field takes the keyboard focus (the password field
// when the card number is remembered), so that typing starts there at once.
//
// The record is fetched by the session road (DatiGlobali::sincronizzaArciere):
// any failure of it keeps the login page, with "Errore durante il login: " + why.
#include "toolkit/esito.h"
#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class Connessione;
class QLabel;
class QPushButton;
namespace tk {
class CampoTesto;
class GuardiaSpinner;
}

class LoginPage : public tk::Pagina
{
    Q_OBJECT
public:
    // `daLogout`: opened by a logout (of the home shell or of the Lite mode):
    // the remembered credentials are filled in but nothing logs in by itself.
    explicit LoginPage(bool daLogout = false, QWidget *genitore = nullptr);
    ~LoginPage() override;

    bool daLogout() const { return m_daLogout; }

    // A server that is starting refuses connections until its port opens: the
    // page's first road tries again quietly for this long before it shows the
    // connection error. Tests may shorten it.
    static inline std::chrono::milliseconds attesaServerInAvvio{6000};

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    void eliminazione() override;
    void showEvent(QShowEvent *e) override;

private:
    friend class ProvaLogin;

    QCoro::Task<> avviaOperazioniInParallelo();
    QCoro::Task<> inizializzaConnessioneBackground();
    QCoro::Task<> cercaServer();
    bool isVersioneObsoleta(const QString &minima) const;
    QCoro::Task<> avviaLoginConControllo();
    QCoro::Task<> eseguiLogin();
    // The login on a connected channel: the session road, the remembered
    // credentials. False when the server refuses (the status text says why).
    QCoro::Task<tk::Esito<bool>> accedi(std::shared_ptr<Connessione> canale, QString tessera,
                                        QString password);
    void mostraDialogTermini(std::function<void()> azione);

    // Once shown: the focus in the card field, or in the password when the card is there.
    void daiFocusIniziale();
    void impostaStato(const QString &testo);
    void apriLite();
    void sincronizzaOverlay();

    const bool m_daLogout;
    tk::CampoTesto *m_tesseraController = nullptr;
    tk::CampoTesto *m_passwordController = nullptr;
    bool m_mostraPassword = false;
    bool m_ricordaCredenziali = false;
    QString m_messaggioStato;
    bool m_inCaricamento = false;
    bool m_connesso = false;
    QString m_versioneMinima = QStringLiteral("0.0.0");
    QString m_versioneAttuale;
    bool m_versioneObsoleta = false;
    bool m_terminiAccettati = false;
    bool m_focusDaDare = true;
    bool m_primaStrada = true;

    // The busy overlay: the window's modal spinner while `m_inCaricamento`.
    std::unique_ptr<tk::GuardiaSpinner> m_overlay;
};
