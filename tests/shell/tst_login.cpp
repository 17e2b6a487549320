// The start road and the login page against the club server on loopback.
#include "ambiente_shell.h"

#include "connessione.h"
#include "dati_globali.h"
#include "home.h"
#include "login_page.h"
#include "saettix_lite_page.h"

#include "toolkit/campo_testo.h"
#include "toolkit/canali.h"
#include "toolkit/messaggi.h"
#include "toolkit/dialoghi.h"
#include "toolkit/overlay.h"
#include "toolkit/spinner.h"

#include "host/win32.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <optional>

using namespace std::chrono_literals;

// Reads the page's state for the assertions.
class ProvaLogin
{
public:
    // Each accessor reads the page's state directly rather than its widgets; the status text read
    // here can be ahead of the visible label, which only shows it after the page rebuilds, so the
    // tests wait on both separately.
    static QString stato(const LoginPage *p) { return p->m_messaggioStato; }
    static bool inCaricamento(const LoginPage *p) { return p->m_inCaricamento; }
    static bool connesso(const LoginPage *p) { return p->m_connesso; }
    static bool obsoleta(const LoginPage *p) { return p->m_versioneObsoleta; }
    // Reads the text held by the card field's controller, the same one scrivi sets, so it also
    // shows credentials the page filled in from the protected store on its own.
    static QString tessera(const LoginPage *p) { return p->m_tesseraController->testo(); }
    static QString password(const LoginPage *p) { return p->m_passwordController->testo(); }
    // Sets both controllers without any key events, so a test needs neither focus nor typing
    // before it presses the login button.
    static void scrivi(LoginPage *p, const QString &tessera, const QString &password)
    {
        p->m_tesseraController->impostaTesto(tessera);
        p->m_passwordController->impostaTesto(password);
    }
    static QWidget *area(const LoginPage *p) { return p->area(); }
    template<typename W>
    static W *widget(const LoginPage *p, const char *nome)
    {
        // Looks a widget up by object name under the page's current area; gives nullptr while no
        // area is built or no child has that name, which is why several QTRY checks test the
        // pointer before using it.
        return p->area() ? p->area()->findChild<W *>(QString::fromLatin1(nome)) : nullptr;
    }
};

namespace {

// The status every login test waits for before typing: the configuration was read and the channel
// started, with one open session and no command sent yet (primoAvvio).
const QString statoPronto = QStringLiteral("Connesso al server. Pronto per il login.");
// The one status for every failed start: any bad configuration reply, a channel that cannot start,
// or a command port that stays closed past the retry window.
const QString statoRete = QStringLiteral("Errore di connessione: Verifica la tua rete.");
// Compared exactly, so its line break and accents must match what the page sets.
const QString statoManutenzione =
    QStringLiteral("Il Server è in manutenzione.\nSi prega di riprovare più tardi.");

} // namespace

// Drives LoginPage inside a fresh prova::Ambiente per test and checks three things side by side:
// the page's state through ProvaLogin, the commands and sessions the loopback server saw, and the
// globals in DatiGlobali and Preferenze. Tests that touch the protected store skip themselves when
// no keyring answers.
class TstLogin : public QObject
{
    Q_OBJECT
private:
    // Rebuilt by init for every test, and rebuilt again inside
    // guasto_primoLoginDopoLaChiusuraInattiva with a shorter login wait before the server starts.
    std::unique_ptr<prova::Ambiente> amb;
    // Created in init only after the environment has started; tests search its lines for log
    // messages and also check that some lines never appear.
    std::unique_ptr<tk::CatturaConsole> console;

    // With daLogout false this is the start road, where remembered credentials can log in by
    // themselves and a stored lite card can lead straight to the Lite page; with true, the fields
    // are filled but nothing happens until the button is pressed.
    LoginPage *apriLogin(bool daLogout = false)
    {
        auto *p = new LoginPage(daLogout);
        amb->apri(p);
        return p;
    }
    // Gives nullptr once another page, such as Home or SaettixLitePage, is on top of the
    // navigator.
    LoginPage *login() const { return qobject_cast<LoginPage *>(amb->navigatore->cima()); }
    bool homeAperta() const { return qobject_cast<Home *>(amb->navigatore->cima()) != nullptr; }
    // Writes both keys through the protected store's channel; a failed QVERIFY here only returns
    // from this helper, so the calling test records the failure and keeps going.
    void ricorda(const QString &tessera, const QString &password)
    {
        QVERIFY(prova::invocaProtetto("write", "tessera", tessera).ok);
        QVERIFY(prova::invocaProtetto("write", "password", password).ok);
    }
    // The button must exist and be enabled before the click: a click on a disabled button does
    // nothing, and the test would then fail much later on a timeout instead of here.
    void premiLogin(LoginPage *p)
    {
        QPushButton *b = ProvaLogin::widget<QPushButton>(p, "pulsanteLogin");
        QVERIFY(b);
        QVERIFY(b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Keeps only the command names in the order received, so the tests can compare lists such as
    // {"login_v2", "get_data", "get_all"} without the arguments.
    QStringList comandi() const { return prova::nomiComandi(amb->server.comandiRicevuti()); }
    // A first login ("100", "segreta") up to the terms dialog, left in `d` (nullptr if it never opens).
    void finoAiTermini(tk::Dialogo *&d)
    {
        // No call to prova::Ambiente::preferenze here, unlike the tests that log in directly; with
        // this setup the login stops at the terms dialog before any command is sent.
        LoginPage *p = apriLogin();
        QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), statoPronto, 10000);
        ProvaLogin::scrivi(p, "100", "segreta");
        premiLogin(p);
        // The assignment runs again on every poll, so d ends up as the dialog once it exists; on a
        // timeout it stays nullptr, and callers check that with QVERIFY(d).
        QTRY_VERIFY((d = amb->finestra->findChild<tk::Dialogo *>("dialogoTermini")));
    }
    // The message bars that say the credentials were not remembered.
    QList<tk::BarraMessaggio *> avvisiCredenziali() const
    {
        // Matches the exact text of the bar, so the tests can count the bars and require exactly
        // one, not one for each key that failed.
        QList<tk::BarraMessaggio *> avvisi;
        for (tk::BarraMessaggio *b : tk::Overlay::di(amb->finestra.get())->barre())
            if (b->testo() == QStringLiteral("Credenziali non memorizzate su questo computer."))
                avvisi.append(b);
        return avvisi;
    }

private slots:
    void init();
    void cleanup();

    void primoAvvio();
    void loginAutomatico_data();
    void loginAutomatico();
    void daLogoutNonEntraDaSolo();
    void soloUnaChiaveProtettaNonRicorda();
    void manutenzione();
    void versioni_data();
    void versioni();
    void erroriConfigurazione_data();
    void erroriConfigurazione();
    void rispostaLogin_data();
    void rispostaLogin();
    void campiNonValidi_data();
    void campiNonValidi();
    void liteAllAvvio_data();
    void liteAllAvvio();
    void dialogoTermini();
    void dialogoTerminiDaTastiera();
    void terminiEHomeApronoConIlFocus();
    void riconnessioneDalPulsante();
    void credenzialiNelPortachiavi_data();
    void credenzialiNelPortachiavi();
    void senzaPortachiavi();
    void messaggioServer_data();
    void messaggioServer();

    // Mended faults.
    void guasto_arciereJsonIllegibileNonBloccaAvvio();
    void guasto_getAllVuotoPerAltroArciereNonApreHome_data();
    void guasto_getAllVuotoPerAltroArciereNonApreHome();
    void guasto_canaleSostituitoVieneChiuso();
    void guasto_assistenzaDellaSessionePrimaRestava();
    void guasto_risposteRifiutateNonApronoHome_data();
    void guasto_risposteRifiutateNonApronoHome();
    void guasto_memorizzazioneRifiutataAvvisa_data();
    void guasto_memorizzazioneRifiutataAvvisa();
    void guasto_focusInizialeNelCampo_data();
    void guasto_focusInizialeNelCampo();
    void guasto_primaConnessioneRifiutataRiprova_data();
    void guasto_primaConnessioneRifiutataRiprova();
    void guasto_primoLoginDopoLaChiusuraInattiva();
};

void TstLogin::init()
{
    // A refused first connection is retried for a while; these tests need not wait for it.
    LoginPage::attesaServerInAvvio = 500ms;
    // A new environment per test, so servers, windows and sessions from one test never carry over
    // to the next.
    amb = std::make_unique<prova::Ambiente>();
    QString errore;
    // The error filled in by avvia becomes the failure message, so a server that fails to start
    // explains why.
    QVERIFY2(amb->avvia(&errore), qPrintable(errore));
    console = std::make_unique<tk::CatturaConsole>();
    // Remembered keys are cleared only when a keyring answers; in the run without a keyring there
    // is nothing to clear and the calls are skipped.
    if (prova::portachiaviDisponibile()) {
        prova::invocaProtetto("delete", "tessera");
        prova::invocaProtetto("delete", "password");
    }
}

void TstLogin::cleanup()
{
    // Stops capturing before the environment goes away, the reverse of the order init built them
    // in.
    console.reset();
    amb.reset();
}

void TstLogin::primoAvvio()
{
    LoginPage *p = apriLogin();
    // Checked at once, with no wait: the page shows this searching text as soon as it is opened,
    // before any reply arrives.
    QCOMPARE(ProvaLogin::stato(p), QStringLiteral("Ricerca server in corso..."));
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), statoPronto, 10000);
    QVERIFY(ProvaLogin::connesso(p));
    QVERIFY(!ProvaLogin::inCaricamento(p));
    QVERIFY(DatiGlobali::connessione);
    // Polled, because the server can count the session a little after the page already says it is
    // ready.
    QTRY_COMPARE(amb->server.sessioniAperte(), 1);
    // Connecting alone sends nothing; commands only start with a login.
    QVERIFY(amb->server.comandiRicevuti().isEmpty());
    QVERIFY(!homeAperta());
}

void TstLogin::loginAutomatico_data()
{
    // Each row sets whether the stored record already matches the server's, which decides whether
    // get_all is asked for and which console line explains the choice.
    QTest::addColumn<bool>("recordLocaleAggiornato");
    QTest::addColumn<QStringList>("attesi");
    QTest::addColumn<QString>("rigaConsole");
    QTest::newRow("record to download")
        << false
        << QStringList{"login_v2", "get_data", "get_all", "set_ultimo_aggiornamento_del_client",
                       "get_tokenNotifica"}
        << "Dati obsoleti o utente cambiato. Scarico il JSON completo...";
    QTest::newRow("record already up to date")
        << true
        << QStringList{"login_v2", "get_data", "set_ultimo_aggiornamento_del_client", "get_tokenNotifica"}
        << "Dati già aggiornati, uso la memoria locale.";
}

// The remembered card and password must log in by themselves at start, with no press of the
// button.
void TstLogin::loginAutomatico()
{
    if (!prova::portachiaviDisponibile())
        QSKIP("Nessun portachiavi in questa sessione (scripts/test ne avvia uno)");
    QFETCH(bool, recordLocaleAggiornato);
    QFETCH(QStringList, attesi);
    QFETCH(QString, rigaConsole);

    // Preferences plus both keys in the store are what lets the start road log in alone;
    // daLogoutNonEntraDaSolo uses the same setup and expects no automatic login.
    prova::Ambiente::preferenze(true, true);
    ricorda("100", "segreta");
    // Copying the server's own record and stamp into the preferences makes the local copy current,
    // so the session skips get_all: the second row's command list has no get_all.
    if (recordLocaleAggiornato) {
        Preferenze::impostaTesto("arciere_json", QString::fromStdString(amb->server.record("100")));
        Preferenze::impostaTesto("ultima_modifica", amb->server.stamp("100"));
    }

    LoginPage *p = apriLogin();
    // Polled, because the fields are filled only after the protected store has been read.
    QTRY_COMPARE(ProvaLogin::tessera(p), QStringLiteral("100"));
    QCOMPARE(ProvaLogin::password(p), QStringLiteral("segreta"));
    // The card is already in DatiGlobali::tesseraUtente at this point, before home opens.
    QCOMPARE(DatiGlobali::tesseraUtente.value_or(QString()), QStringLiteral("100"));

    QTRY_VERIFY_WITH_TIMEOUT(homeAperta(), 10000);
    const QStringList ricevuti = amb->server.comandiRicevuti();
    // Only the first attesi.size() commands are compared, since more may follow once home is open.
    QCOMPARE(prova::nomiComandi(ricevuti).mid(0, attesi.size()), attesi);
    // The first command carries the password as "***", so the recorded commands never hold the
    // real one.
    QCOMPARE(ricevuti.first(), QStringLiteral("login_v2||100||***"));
    const QString stamp = amb->server.stamp("100");
    // After syncing, the client reports to the server the stamp it now holds.
    QVERIFY(ricevuti.contains("set_ultimo_aggiornamento_del_client||" + stamp));
    QVERIFY(console->contiene(rigaConsole));

    // The globals home depends on: the roles from the login reply, the stamp, the archer's record,
    // and the channel's stored credentials.
    QCOMPARE(DatiGlobali::ruoliUtente, QString::fromLatin1(srv::ruoliAtleta));
    QCOMPARE(DatiGlobali::ultimaModifica, stamp);
    QCOMPARE(json::testo(DatiGlobali::arciere, "nome"), QStringLiteral("Mario"));
    QCOMPARE(DatiGlobali::connessione->utente, QStringLiteral("100"));
    QCOMPARE(DatiGlobali::connessione->password, QStringLiteral("segreta"));
    QCOMPARE(Preferenze::testo("ultima_modifica").value_or(QString()), stamp);
}

// After a logout the remembered credentials only fill the form; the login waits for the button.
void TstLogin::daLogoutNonEntraDaSolo()
{
    if (!prova::portachiaviDisponibile())
        QSKIP("Nessun portachiavi in questa sessione (scripts/test ne avvia uno)");
    prova::Ambiente::preferenze(true, true);
    ricorda("100", "segreta");
    LoginPage *p = apriLogin(true);
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), statoPronto, 10000);
    QCOMPARE(ProvaLogin::tessera(p), QStringLiteral("100"));
    QCOMPARE(ProvaLogin::password(p), QStringLiteral("segreta"));
    // The remember switch shows as on because the credentials came from the store.
    QVERIFY(ProvaLogin::widget<QAbstractButton>(p, "ricordaCredenziali")->isChecked());
    QVERIFY(!ProvaLogin::inCaricamento(p));
    // No command at all before the button is pressed.
    QVERIFY(amb->server.comandiRicevuti().isEmpty());

    premiLogin(p);
    QTRY_VERIFY_WITH_TIMEOUT(homeAperta(), 10000);
}

void TstLogin::soloUnaChiaveProtettaNonRicorda()
{
    if (!prova::portachiaviDisponibile())
        QSKIP("Nessun portachiavi in questa sessione (scripts/test ne avvia uno)");
    prova::Ambiente::preferenze(true, true);
    // Only the card is written; with the password key missing the page treats nothing as
    // remembered: empty fields, no tesseraUtente, and no login.
    QVERIFY(prova::invocaProtetto("write", "tessera", "100").ok);
    LoginPage *p = apriLogin();
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), statoPronto, 10000);
    QVERIFY(ProvaLogin::tessera(p).isEmpty());
    QVERIFY(!DatiGlobali::tesseraUtente);
    QVERIFY(amb->server.comandiRicevuti().isEmpty());
}

void TstLogin::manutenzione()
{
    // The third argument sets maintenance mode; the minimum version "4.0.0" is below the client's,
    // so maintenance alone decides the outcome.
    QVERIFY(amb->server.impostaConfigurazione(amb->server.indirizzo().toString(), "4.0.0", true));
    LoginPage *p = apriLogin();
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), statoManutenzione, 10000);
    // Under maintenance no channel is created and no session opens on the server.
    QVERIFY(!ProvaLogin::connesso(p));
    QVERIFY(!DatiGlobali::connessione);
    QCOMPARE(amb->server.sessioniAperte(), 0);
    // The page shows it on the rebuild that follows.
    QTRY_COMPARE(ProvaLogin::widget<QLabel>(p, "messaggioStato") ? ProvaLogin::widget<QLabel>(p, "messaggioStato")->text()
                                                                  : QString(),
                 statoManutenzione);
    QLabel *stato = ProvaLogin::widget<QLabel>(p, "messaggioStato");
    // The maintenance text is not drawn in the theme's error colour, unlike an outdated version.
    QVERIFY(stato->palette().color(QPalette::WindowText) != tk::tema().errore);
    // The login button stays enabled, so the user can try again later.
    QVERIFY(ProvaLogin::widget<QPushButton>(p, "pulsanteLogin")->isEnabled());
}

void TstLogin::versioni_data()
{
    QTest::addColumn<QString>("minima");
    QTest::addColumn<bool>("obsoleta");
    QTest::newRow("4.0.4") << "4.0.4" << true;
    QTest::newRow("4.1") << "4.1" << true;
    QTest::newRow("5") << "5" << true;
    QTest::newRow("4.0.3.1") << "4.0.3.1" << true;
    QTest::newRow("4.0.3") << "4.0.3" << false;
    QTest::newRow("4.0") << "4.0" << false;
    QTest::newRow("3.9.9") << "3.9.9" << false;
    QTest::newRow("4.0.3.0") << "4.0.3.0" << false;
}

void TstLogin::versioni()
{
    QFETCH(QString, minima);
    QFETCH(bool, obsoleta);
    QVERIFY(amb->server.impostaConfigurazione(amb->server.indirizzo().toString(), minima));
    LoginPage *p = apriLogin();
    // A minimum at or below the client's version leaves the normal start unchanged.
    if (!obsoleta) {
        QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), statoPronto, 10000);
        return;
    }
    // For a minimum of "4.1", for instance, the status reads "AGGIORNAMENTO RICHIESTO!\n\nVersione
    // attuale: 4.0.3\nVersione minima: 4.1".
    const QString atteso = "AGGIORNAMENTO RICHIESTO!\n\nVersione attuale: 4.0.3\nVersione minima: " + minima;
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), atteso, 10000);
    QVERIFY(ProvaLogin::obsoleta(p));
    // An outdated client never creates a channel.
    QVERIFY(!DatiGlobali::connessione);
    QTRY_VERIFY(ProvaLogin::widget<QLabel>(p, "messaggioStato"));
    // The status text is state; the label shows it after the next rebuild.
    QTRY_COMPARE(ProvaLogin::widget<QLabel>(p, "messaggioStato")->palette().color(QPalette::WindowText),
                 tk::tema().errore);
    QPushButton *b = ProvaLogin::widget<QPushButton>(p, "pulsanteLogin");
    // Login is disabled for an outdated client.
    QVERIFY(!b->isEnabled());
    // The Lite mode stays usable.
    QVERIFY(ProvaLogin::widget<QPushButton>(p, "pulsanteLite")->isEnabled());
}

void TstLogin::erroriConfigurazione_data()
{
    QTest::addColumn<QByteArray>("corpo");
    QTest::addColumn<int>("stato");
    QTest::addColumn<bool>("canaleCreato");
    // A valid body with status 404 still fails, so the status is checked before the body is read.
    QTest::newRow("status 404") << QByteArray(R"({"host":"x","versione_minima":"1"})") << 404 << false;
    QTest::newRow("status 500") << QByteArray("errore") << 500 << false;
    QTest::newRow("not JSON") << QByteArray("<html></html>") << 200 << false;
    // The host has to be present and has to be text; a number such as 7 is rejected like a missing
    // host.
    QTest::newRow("host missing") << QByteArray(R"({"versione_minima":"4.0.0"})") << 200 << false;
    QTest::newRow("host not text") << QByteArray(R"({"host":7,"versione_minima":"4.0.0"})") << 200 << false;
    // An address where no server listens, used both as a host with no version and as a complete
    // configuration.
    const QByteArray senzaServer = srv::prova::indirizzoSenzaServer().toLatin1();
    // A host without versione_minima fails before any channel is made, so canaleCreato is false.
    QTest::newRow("versione_minima missing") << QByteArray(R"({"host":")" + senzaServer + R"("})") << 200 << false;
    // Nothing listens on this loopback address: the channel cannot start.
    QTest::newRow("channel cannot start")
        << QByteArray(R"({"host":")" + senzaServer + R"(","versione_minima":"4.0.0"})") << 200 << true;
}

// Every bad configuration ends in the same network error, idle and not connected; only the last
// row leaves a channel in DatiGlobali::connessione.
void TstLogin::erroriConfigurazione()
{
    QFETCH(QByteArray, corpo);
    QFETCH(int, stato);
    QFETCH(bool, canaleCreato);
    amb->server.configurazioneGrezza(corpo, stato);
    LoginPage *p = apriLogin();
    // The longer timeout leaves room for the channel-start row, whose refused first connection is
    // retried for LoginPage::attesaServerInAvvio, set to 500 ms in init, before the error shows.
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), statoRete, 15000);
    QVERIFY(!ProvaLogin::connesso(p));
    QVERIFY(!ProvaLogin::inCaricamento(p));
    QCOMPARE(bool(DatiGlobali::connessione), canaleCreato);
    // Every row logs the generic prefix; rows with a status other than 200 also log the
    // status-code reason.
    QVERIFY(console->contiene("Errore connessione: "));
    if (stato != 200)
        QVERIFY(console->contiene("Errore connessione: Status code non 200"));
    // The status text is state; the label shows it after the next rebuild.
    QTRY_COMPARE(ProvaLogin::widget<QLabel>(p, "messaggioStato")->palette().color(QPalette::WindowText),
                 tk::tema().errore);
}

void TstLogin::rispostaLogin_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("rispostaFissa");   // "" = the server's own reply
    QTest::addColumn<QString>("statoAtteso");
    QTest::addColumn<bool>("rosso");
    QTest::addColumn<QStringList>("inviati");
    const QStringList login{"login_v2"};
    // The server's own reply to a wrong password is shown in the error colour.
    QTest::newRow("wrong password") << "sbagliata" << "" << "Tessera o Password errati" << true << login;
    // A fixed reply from the server is passed through word for word and is not shown in the error
    // colour.
    QTest::newRow("Troppi")
        << "segreta" << "Troppi tentativi, riprova tra qualche minuto."
        << "Troppi tentativi, riprova tra qualche minuto." << false << login;
    // Its fields would shift on the server: never sent, no password can hold it.
    QTest::newRow("separator in the password") << "seg||reta" << "" << "Tessera o Password errati" << true
                                               << QStringList{};
}

// A refused login leaves the page connected and idle with the button enabled, sends only the
// commands listed, and opens no home.
void TstLogin::rispostaLogin()
{
    QFETCH(QString, password);
    QFETCH(QString, rispostaFissa);
    QFETCH(QString, statoAtteso);
    QFETCH(bool, rosso);
    QFETCH(QStringList, inviati);
    // Terms already accepted, so the login goes straight to the server with no dialog.
    prova::Ambiente::preferenze(true, false);
    // An empty rispostaFissa leaves the server answering login_v2 itself.
    if (!rispostaFissa.isEmpty())
        amb->server.rispostaFissa("login_v2", rispostaFissa);
    LoginPage *p = apriLogin();
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), statoPronto, 10000);
    ProvaLogin::scrivi(p, "100", password);
    premiLogin(p);
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), statoAtteso, 10000);
    QVERIFY(!ProvaLogin::inCaricamento(p));
    // The channel survives a refused login and can be used for the next attempt.
    QVERIFY(ProvaLogin::connesso(p));
    QVERIFY(!homeAperta());
    // Exactly the listed commands: nothing after a refused login_v2, and nothing at all for a
    // password that holds the "||" separator.
    QCOMPARE(comandi(), inviati);
    // The page shows it on the rebuild that follows.
    QTRY_COMPARE(ProvaLogin::widget<QLabel>(p, "messaggioStato") ? ProvaLogin::widget<QLabel>(p, "messaggioStato")->text()
                                                                  : QString(),
                 statoAtteso);
    // Compares whether the label uses the error colour with the row's rosso flag, so both outcomes
    // are checked with one line.
    QTRY_COMPARE(ProvaLogin::widget<QLabel>(p, "messaggioStato")->palette().color(QPalette::WindowText)
                     == tk::tema().errore,
                 rosso);
    // No card is left behind in the globals after a refusal.
    QVERIFY(!DatiGlobali::tesseraUtente);
    QVERIFY(ProvaLogin::widget<QPushButton>(p, "pulsanteLogin")->isEnabled());
}

void TstLogin::campiNonValidi_data()
{
    QTest::addColumn<QString>("tessera");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("statoAtteso");
    // Empty fields are reported first, before the card is checked; "-100" and "1 00" show that
    // neither a sign nor an inner blank passes as a card number.
    QTest::newRow("empty card") << "" << "segreta" << "Completare tutti i campi.";
    QTest::newRow("empty password") << "100" << "" << "Completare tutti i campi.";
    QTest::newRow("letters") << "10a" << "segreta" << "Numero di tessera non valido.";
    QTest::newRow("negative") << "-100" << "segreta" << "Numero di tessera non valido.";
    QTest::newRow("blank inside") << "1 00" << "segreta" << "Numero di tessera non valido.";
}

// Fields that fail validation are caught on the page: the status changes and login_v2 is never
// sent.
void TstLogin::campiNonValidi()
{
    QFETCH(QString, tessera);
    QFETCH(QString, password);
    QFETCH(QString, statoAtteso);
    prova::Ambiente::preferenze(true, false);
    LoginPage *p = apriLogin();
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), statoPronto, 10000);
    ProvaLogin::scrivi(p, tessera, password);
    premiLogin(p);
    QTRY_COMPARE(ProvaLogin::stato(p), statoAtteso);
    QVERIFY(ProvaLogin::widget<QLabel>(p, "messaggioStato"));
    // The colour is compared by its exact value, not through the theme, so a change to it shows up
    // here.
    QTRY_COMPARE(ProvaLogin::widget<QLabel>(p, "messaggioStato")->palette().color(QPalette::WindowText),
                 QColor(0x61, 0x61, 0x61));
    // Fields that do not read never reach the server as a login.
    QVERIFY2(!comandi().contains(QStringLiteral("login_v2")), qPrintable(comandi().join(',')));
}

void TstLogin::liteAllAvvio_data()
{
    QTest::addColumn<bool>("daLogout");
    QTest::newRow("at start") << false;
    QTest::newRow("after a logout") << true;
}

void TstLogin::liteAllAvvio()
{
    QFETCH(bool, daLogout);
    // A stored lite card decides the start road before any server is contacted.
    Preferenze::impostaTesto("lite_tessera", "555");
    LoginPage *p = apriLogin(daLogout);
    // After a logout the stored lite card is ignored, and the login page stays on top.
    if (daLogout) {
        QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), statoPronto, 10000);
        QVERIFY(login());
        return;
    }
    QTRY_VERIFY(qobject_cast<SaettixLitePage *>(amb->navigatore->cima()));
    // Only one page is on the stack, so the login page is not left underneath the Lite page.
    QCOMPARE(amb->navigatore->profondita(), 1);
    // No server was contacted at all.
    QVERIFY(!DatiGlobali::connessione);
    QCOMPARE(amb->server.sessioniAperte(), 0);
}

// The terms dialog gates the login: OK is enabled only while both boxes are ticked, and nothing
// goes to the server until OK is pressed.
void TstLogin::dialogoTermini()
{
    tk::Dialogo *d = nullptr;
    finoAiTermini(d);
    QVERIFY(d);
    QCOMPARE(d->etichettaTitolo()->text(), QStringLiteral("Informativa e Termini"));
    auto *privacy = d->findChild<QCheckBox *>("accettoPrivacy");
    auto *termini = d->findChild<QCheckBox *>("accettoTermini");
    auto *ok = d->findChild<QPushButton *>("okTermini");
    QVERIFY(privacy && termini && ok);
    QCOMPARE(privacy->text(), QStringLiteral("Accetto la Privacy Policy"));
    QCOMPARE(termini->text(), QStringLiteral("Accetto i Termini di Utilizzo"));
    // Both boxes start unticked with OK disabled; unticking one box after both were ticked
    // disables OK again.
    QVERIFY(!privacy->isChecked() && !termini->isChecked());
    QVERIFY(!ok->isEnabled());
    privacy->click();
    QVERIFY(!ok->isEnabled());
    termini->click();
    QVERIFY(ok->isEnabled());
    privacy->click();
    QVERIFY(!ok->isEnabled());
    privacy->click();
    // Accepting is needed before the first login command, so the server has seen nothing yet.
    QVERIFY(amb->server.comandiRicevuti().isEmpty());
    QTest::mouseClick(ok, Qt::LeftButton);

    QTRY_VERIFY_WITH_TIMEOUT(homeAperta(), 10000);
    // The acceptance is stored in the preferences, so the dialog is not shown again.
    QCOMPARE(Preferenze::booleano("termini_accettati"), std::optional<bool>(true));
    QCOMPARE(comandi().first(), QStringLiteral("login_v2"));
}

void TstLogin::dialogoTerminiDaTastiera()
{
    tk::Dialogo *d = nullptr;
    finoAiTermini(d);
    QVERIFY(d);
    auto *ok = d->findChild<QPushButton *>("okTermini");
    // Each key goes to whichever widget holds the focus at that moment; a QVERIFY failure inside
    // only leaves the lambda.
    const auto tasto = [](Qt::Key k) {
        QVERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), k);
    };
    tasto(Qt::Key_Return);   // OK is off: nothing happens
    QVERIFY(!d->chiusa());
    // Tab reaches the first box and Space ticks it, then the same for the second box.
    tasto(Qt::Key_Tab);
    tasto(Qt::Key_Space);
    tasto(Qt::Key_Tab);
    tasto(Qt::Key_Space);
    QVERIFY(ok->isEnabled());
    // From the second box, two Tabs reach OK in the dialog's tab order.
    tasto(Qt::Key_Tab);
    tasto(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), ok);
    tasto(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(homeAperta(), 10000);
    QCOMPARE(Preferenze::booleano("termini_accettati"), std::optional<bool>(true));
}

// The keys as the window system delivers them, from the first moment: the terms
// dialog opens holding the focus (Tab reaches its first box, Esc closes it), and the
// home that follows the login holds it too (Esc gives the exit hint at once).
void TstLogin::terminiEHomeApronoConIlFocus()
{
    tk::Dialogo *d = nullptr;
    finoAiTermini(d);
    QVERIFY(d);
    // True when the focus is on the dialog or on any widget inside it.
    const auto nelDialogo = [this, &d] {
        QWidget *f = amb->finestra->focusWidget();
        return f && (f == d || d->isAncestorOf(f));
    };
    QTRY_VERIFY(nelDialogo());
    // Keys go to the window's handle, the way the window system delivers them, not to a chosen
    // widget.
    const auto tasto = [this](Qt::Key k) { QTest::keyClick(amb->finestra->windowHandle(), k); };
    tasto(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), d->findChild<QWidget *>("accettoPrivacy"));
    // The dialog can be deleted when it closes; QPointer turns null then instead of dangling.
    QPointer<tk::Dialogo> primo(d);
    tasto(Qt::Key_Escape);
    QTRY_VERIFY(!primo || primo->chiusa());

    // Escape dismissed the terms without logging in, so the login page is on top again.
    LoginPage *p = qobject_cast<LoginPage *>(amb->navigatore->cima());
    QVERIFY(p);
    premiLogin(p);
    // A new dialog has to open, not the one that was closed.
    QTRY_VERIFY((d = amb->finestra->findChild<tk::Dialogo *>("dialogoTermini")) && d != primo && !d->chiusa());
    QTRY_VERIFY(nelDialogo());
    // Here Return is sent while the focus is still on the second box, and the now enabled OK
    // accepts.
    for (Qt::Key k : {Qt::Key_Tab, Qt::Key_Space, Qt::Key_Tab, Qt::Key_Space, Qt::Key_Return})
        tasto(k);
    QTRY_VERIFY_WITH_TIMEOUT(homeAperta(), 10000);
    // No modal is left over the window once home is open.
    QTRY_VERIFY(tk::Overlay::di(amb->finestra.get())->numeroModali() == 0);
    tk::Pagina *home = amb->navigatore->cima();
    QTRY_VERIFY(amb->finestra->focusWidget() && (amb->finestra->focusWidget() == home
                                                 || home->isAncestorOf(amb->finestra->focusWidget())));
    tasto(Qt::Key_Escape);
    // Looks for the exit hint among the window's message bars.
    const auto suggerimento = [this] {
        const QList<tk::BarraMessaggio *> barre = tk::Overlay::di(amb->finestra.get())->barre();
        return std::any_of(barre.cbegin(), barre.cend(),
                           [](tk::BarraMessaggio *b) { return b->testo() == QStringLiteral("Premi di nuovo per uscire"); });
    };
    QTRY_VERIFY(suggerimento());
}

void TstLogin::riconnessioneDalPulsante()
{
    prova::Ambiente::preferenze(true, false);
    // A 503 reply with a non-JSON body makes the start road fail with the network error.
    amb->server.configurazioneGrezza(QByteArray("giù"), 503);
    LoginPage *p = apriLogin();
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), statoRete, 10000);

    // std::nullopt returns the server to its normal configuration before the retry.
    amb->server.configurazioneGrezza(std::nullopt);
    ProvaLogin::scrivi(p, "100", "segreta");
    premiLogin(p);
    // Right after the click the button first reconnects: the status and the busy flag change
    // before any reply comes back.
    QCOMPARE(ProvaLogin::stato(p), QStringLiteral("Riconnessione al server in corso..."));
    QVERIFY(ProvaLogin::inCaricamento(p));
    // The busy overlay: the window's spinner with the status text.
    QTRY_VERIFY(tk::SpinnerModale::di(amb->finestra.get()));
    // The login button is disabled while the page is busy.
    QVERIFY(!ProvaLogin::widget<QPushButton>(p, "pulsanteLogin")->isEnabled());

    // No remembered login: the road ends idle and the button logs in.
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), statoPronto, 10000);
    QVERIFY(!ProvaLogin::inCaricamento(p));
    QTRY_VERIFY(!tk::SpinnerModale::di(amb->finestra.get()));
    // The reconnect itself sent no login, so a second press is needed to log in.
    QVERIFY(amb->server.comandiRicevuti().isEmpty());
    premiLogin(p);
    QTRY_VERIFY_WITH_TIMEOUT(homeAperta(), 10000);
}

void TstLogin::credenzialiNelPortachiavi_data()
{
    QTest::addColumn<bool>("ricordare");
    QTest::newRow("switch on") << true;
    QTest::newRow("switch off") << false;
}

void TstLogin::credenzialiNelPortachiavi()
{
    if (!prova::portachiaviDisponibile())
        QSKIP("Nessun portachiavi in questa sessione (scripts/test ne avvia uno)");
    QFETCH(bool, ricordare);
    prova::Ambiente::preferenze(true, false);
    ricorda("777", "vecchia");   // left by an earlier login
    // After a logout the old keys "777" / "vecchia" fill the form; scrivi then replaces them.
    LoginPage *p = apriLogin(true);
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), statoPronto, 10000);
    ProvaLogin::scrivi(p, "100", "segreta");
    auto *interruttore = ProvaLogin::widget<QAbstractButton>(p, "ricordaCredenziali");
    // The switch starts off, as preferenze was given false.
    QVERIFY(!interruttore->isChecked());
    if (ricordare)
        QTest::mouseClick(interruttore, Qt::LeftButton);
    premiLogin(p);
    QTRY_VERIFY_WITH_TIMEOUT(homeAperta(), 10000);

    // The stored setting follows the switch after a successful login.
    QCOMPARE(Preferenze::booleano("salva_credenziali"), std::optional<bool>(ricordare));
    const tk::RisultatoCanale tessera = prova::invocaProtetto("read", "tessera");
    const tk::RisultatoCanale password = prova::invocaProtetto("read", "password");
    QVERIFY(tessera.ok && password.ok);
    // With the switch off, the old keys are removed rather than kept: both reads succeed, and the
    // password comes back null.
    QCOMPARE(tessera.valore.toString(), ricordare ? QStringLiteral("100") : QString());
    QCOMPARE(password.valore.toString(), ricordare ? QStringLiteral("segreta") : QString());
    QCOMPARE(password.valore.isNull(), !ricordare);

    // The password never reaches the preferences file nor the console.
    QFile file(Preferenze::percorsoFile());
    // The preferences file is searched as raw bytes for the password.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("segreta"));
    // Not one captured console line may hold the password.
    for (const QString &riga : console->righe())
        QVERIFY2(!riga.contains("segreta"), qPrintable(riga));
}

// Run by the CTest entry shell_login_senza_portachiavi, whose D-Bus address
// leads nowhere: remembering fails, the login does not.
void TstLogin::senzaPortachiavi()
{
    if (prova::portachiaviDisponibile())
        QSKIP("Un portachiavi risponde: questo caso gira con shell_login_senza_portachiavi");
    prova::Ambiente::preferenze(true, true);
    LoginPage *p = apriLogin();
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), statoPronto, 10000);
    // Reading the store fails at start; this is logged and the fields stay empty, with no login
    // attempted.
    QVERIFY(console->contiene("Credenziali salvate non leggibili: "));
    QVERIFY(ProvaLogin::tessera(p).isEmpty());

    ProvaLogin::scrivi(p, "100", "segreta");
    // The switch is turned on, so remembering is tried and fails.
    QTest::mouseClick(ProvaLogin::widget<QAbstractButton>(p, "ricordaCredenziali"), Qt::LeftButton);
    premiLogin(p);
    QTRY_VERIFY_WITH_TIMEOUT(homeAperta(), 10000);
    // The login still opens home; the failure is logged and shown in one bar, and the stored
    // setting goes back to false.
    QVERIFY(console->contiene("Impossibile ricordare Tessera e Password: "));
    QCOMPARE(avvisiCredenziali().size(), 1);
    QCOMPARE(Preferenze::booleano("salva_credenziali"), std::optional<bool>(false));
    QFile file(Preferenze::percorsoFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("segreta"));
}

void TstLogin::messaggioServer_data()
{
    QTest::addColumn<QString>("messaggio");
    QTest::addColumn<bool>("impostato");
    QTest::addColumn<bool>("manutenzione");
    // A message is stored only when attivo is true; a missing attivo counts as false, and
    // maintenance does not stop an active message from being stored.
    QTest::newRow("active") << R"({"attivo":true,"titolo":"Avviso","testo":"Gara sabato"})" << true << false;
    QTest::newRow("active under maintenance")
        << R"({"attivo":true,"testo":"Lavori in corso"})" << true << true;
    QTest::newRow("inactive") << R"({"attivo":false,"titolo":"Avviso"})" << false << false;
    QTest::newRow("attivo missing") << R"({"titolo":"Avviso"})" << false << false;
}

void TstLogin::messaggioServer()
{
    QFETCH(QString, messaggio);
    QFETCH(bool, impostato);
    QFETCH(bool, manutenzione);
    // The fourth argument carries the message JSON inside the configuration.
    QVERIFY(amb->server.impostaConfigurazione(amb->server.indirizzo().toString(), "4.0.0", manutenzione,
                                              messaggio));
    LoginPage *p = apriLogin();
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), manutenzione ? statoManutenzione : statoPronto, 10000);
    QCOMPARE(DatiGlobali::messaggioServer.has_value(), impostato);
    if (impostato)
        QVERIFY(*DatiGlobali::messaggioServer == *json::decodifica(messaggio));
}

void TstLogin::guasto_arciereJsonIllegibileNonBloccaAvvio()
{
    // An unreadable stored record, plus a stamp, to check that both are dropped at start.
    Preferenze::impostaTesto("arciere_json", "{non è json");
    Preferenze::impostaTesto("ultima_modifica", "123");
    prova::Ambiente::preferenze(true, false);
    LoginPage *p = apriLogin();
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), statoPronto, 10000);
    // Exactly one line logged, and both keys removed, so the login that follows downloads a full
    // record.
    QCOMPARE(console->righe().filter("Dati locali illeggibili, li elimino: ").size(), 1);
    QVERIFY(!Preferenze::contiene("arciere_json"));
    QVERIFY(!Preferenze::contiene("ultima_modifica"));

    ProvaLogin::scrivi(p, "100", "segreta");
    premiLogin(p);
    QTRY_VERIFY_WITH_TIMEOUT(homeAperta(), 10000);
    // With the local record gone, get_all is asked for.
    QVERIFY(comandi().contains("get_all"));
}

void TstLogin::guasto_getAllVuotoPerAltroArciereNonApreHome_data()
{
    QTest::addColumn<QString>("recordLocale");   // "" = none stored
    QTest::addColumn<bool>("apreHome");
    // Every row expects no home: an empty get_all reply fails the session whatever is stored
    // locally.
    QTest::newRow("another archer's record") << R"({"tessera":"999","nome":"Altro"})" << false;
    QTest::newRow("no stored record") << "" << false;
    // Not even over the archer's own stored record: a reply without the record
    // is a failed session road.
    QTest::newRow("own record, new stamp") << R"({"tessera":"100","nome":"Mario"})" << false;
}

void TstLogin::guasto_getAllVuotoPerAltroArciereNonApreHome()
{
    QFETCH(QString, recordLocale);
    QFETCH(bool, apreHome);
    prova::Ambiente::preferenze(true, false);
    if (!recordLocale.isEmpty()) {
        Preferenze::impostaTesto("arciere_json", recordLocale);
        // A stored stamp different from the server's one, so the session asks for get_all.
        Preferenze::impostaTesto("ultima_modifica", "stamp_vecchio");
    }
    // get_all answers with an empty string.
    amb->server.rispostaFissa("get_all", QString());
    LoginPage *p = apriLogin();
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), statoPronto, 10000);
    ProvaLogin::scrivi(p, "100", "segreta");
    premiLogin(p);

    if (apreHome) {
        QTRY_VERIFY_WITH_TIMEOUT(homeAperta(), 10000);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p),
                              QStringLiteral("Errore durante il login: il server non ha inviato la scheda dell'arciere"),
                              10000);
    QVERIFY(!ProvaLogin::inCaricamento(p));
    QVERIFY(!homeAperta());
    // Nothing of the other archer's session goes to the server.
    QCOMPARE(comandi(), (QStringList{"login_v2", "get_data", "get_all"}));
    // The stamp stays as it was loaded: "stamp_vecchio" from the preferences, or
    // "mai_sincronizzato" when nothing was stored.
    QCOMPARE(DatiGlobali::ultimaModifica, recordLocale.isEmpty() ? QStringLiteral("mai_sincronizzato")
                                                                 : QStringLiteral("stamp_vecchio"));
}

void TstLogin::guasto_canaleSostituitoVieneChiuso()
{
    // The session of a logout: a started channel in DatiGlobali::connessione.
    auto vecchio = std::make_shared<Connessione>([](const QString &) {}, amb->server.indirizzo().toString());
    // Runs the event loop until the channel's start has finished.
    QCoro::waitFor(vecchio->start());
    DatiGlobali::connessione = vecchio;
    QTRY_COMPARE(amb->server.sessioniAperte(), 1);

    // The page opened after a logout creates its own channel in place of the one already in the
    // globals.
    LoginPage *p = apriLogin(true);
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), statoPronto, 10000);
    QVERIFY(DatiGlobali::connessione != vecchio);
    // Once the new channel has been served, only its session is left.
    QCOMPARE(QCoro::waitFor(DatiGlobali::connessione->send("login_v2||100||segreta")),
             QString::fromLatin1(srv::ruoliAtleta));
    // One session at the end means the replaced channel's session was closed.
    QTRY_COMPARE(amb->server.sessioniAperte(), 1);
}

// A session closed by the server while its administrator assisted a member left the next
// login in that assistance: the new card's record was never kept on the device.
void TstLogin::guasto_assistenzaDellaSessionePrimaRestava()
{
    prova::Ambiente::preferenze(true, false);
    // An assistance card left over from the session before.
    DatiGlobali::tesseraAdminAssistenza = QStringLiteral("900");
    LoginPage *p = apriLogin(true);
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), statoPronto, 10000);
    ProvaLogin::scrivi(p, "100", "segreta");
    premiLogin(p);
    QTRY_VERIFY_WITH_TIMEOUT(homeAperta(), 10000);
    // Read first and reset before the check, so a failure does not leave the assistance card set
    // for the tests that follow.
    const bool rimasta = DatiGlobali::tesseraAdminAssistenza.has_value();
    DatiGlobali::tesseraAdminAssistenza.reset();
    QVERIFY(!rimasta);
}

// The login, the push and the resume differed on "no" and empty replies; the one
// session road refuses them all: the stored record stays, the shell stays shut,
// one console line.
void TstLogin::guasto_risposteRifiutateNonApronoHome_data()
{
    QTest::addColumn<QString>("comando");
    QTest::addColumn<QString>("risposta");
    QTest::addColumn<QString>("errore");
    // Each row makes one command's reply unacceptable; the status ends in the row's reason after
    // "Errore durante il login: ".
    QTest::newRow("get_data no") << "get_data" << "no" << "il server non ha inviato la data dei dati";
    QTest::newRow("get_data empty") << "get_data" << "" << "il server non ha inviato la data dei dati";
    QTest::newRow("get_all no") << "get_all" << "no" << "il server non ha inviato la scheda dell'arciere";
    QTest::newRow("get_all of another card") << "get_all" << R"({"tessera":"999","nome":"Altro"})"
                                             << "la scheda ricevuta è di un'altra tessera";
}

void TstLogin::guasto_risposteRifiutateNonApronoHome()
{
    QFETCH(QString, comando);
    QFETCH(QString, risposta);
    QFETCH(QString, errore);
    prova::Ambiente::preferenze(true, false);
    // A local record whose name differs from the server's, so the checks can tell which record is
    // in memory.
    const QString locale = R"({"tessera":"100","nome":"Locale"})";
    Preferenze::impostaTesto("arciere_json", locale);
    Preferenze::impostaTesto("ultima_modifica", "stamp_vecchio");
    amb->server.rispostaFissa(comando, risposta);
    LoginPage *p = apriLogin();
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), statoPronto, 10000);
    ProvaLogin::scrivi(p, "100", "segreta");
    premiLogin(p);

    const QString stato = "Errore durante il login: " + errore;
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), stato, 10000);
    QVERIFY(!ProvaLogin::inCaricamento(p));
    QVERIFY(!homeAperta());
    // Exactly one console line for the failure.
    QCOMPARE(console->righe().filter("Errore durante il login: ").size(), 1);
    // The stored record stays both in memory and in the preferences, with the old stamp.
    QCOMPARE(json::testo(DatiGlobali::arciere, "nome"), QStringLiteral("Locale"));
    QCOMPARE(DatiGlobali::ultimaModifica, QStringLiteral("stamp_vecchio"));
    QCOMPARE(Preferenze::testo("arciere_json"), std::optional<QString>(locale));
    // No stamp is reported for a session that failed.
    QVERIFY(!comandi().contains("set_ultimo_aggiornamento_del_client"));
}

// A remember refused by the protected store went unnoticed: the login goes on
// and an orange bar says so.
void TstLogin::guasto_memorizzazioneRifiutataAvvisa_data()
{
    QTest::addColumn<QString>("chiaveRifiutata");   // "" = the store keeps both
    QTest::addColumn<QString>("errore");
    QTest::newRow("no keyring") << "tessera" << "Nessun portachiavi disponibile";
    QTest::newRow("locked keyring") << "tessera" << "Portachiavi bloccato";
    QTest::newRow("prompt cancelled on the password") << "password" << "Richiesta annullata";
    QTest::newRow("kept") << "" << "";
}

void TstLogin::guasto_memorizzazioneRifiutataAvvisa()
{
    QFETCH(QString, chiaveRifiutata);
    QFETCH(QString, errore);
    // Replaces the protected store's channel for the rest of the function; the lambda captures the
    // row's values by reference, and archivio is declared after them, so it is destroyed before
    // they are.
    tk::SostituzioneCanale archivio(prova::canaleProtetto,
        [&](const QString &metodo, const QVariantMap &argomenti) -> QCoro::Task<tk::RisultatoCanale> {
            // Only a write of the chosen key fails; every other call succeeds with no value, so
            // nothing is read back at start.
            if (metodo == "write" && argomenti.value("key").toString() == chiaveRifiutata)
                co_return tk::RisultatoCanale::fallimento(errore);
            co_return tk::RisultatoCanale::successo();
        });
    prova::Ambiente::preferenze(true, false);
    LoginPage *p = apriLogin(true);
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), statoPronto, 10000);
    ProvaLogin::scrivi(p, "100", "segreta");
    QTest::mouseClick(ProvaLogin::widget<QAbstractButton>(p, "ricordaCredenziali"), Qt::LeftButton);
    premiLogin(p);
    QTRY_VERIFY_WITH_TIMEOUT(homeAperta(), 10000);

    const QList<tk::BarraMessaggio *> avvisi = avvisiCredenziali();
    // The setting is stored as true only when both writes succeeded.
    QCOMPARE(Preferenze::booleano("salva_credenziali"), std::optional<bool>(chiaveRifiutata.isEmpty()));
    if (chiaveRifiutata.isEmpty()) {
        QVERIFY(avvisi.isEmpty());
        return;
    }
    QCOMPARE(avvisi.size(), 1);
    // The bar is a warning, not an error, and the login still goes through.
    QCOMPARE(avvisi.first()->tipo(), tk::TipoMessaggio::Avviso);
    QCOMPARE(console->righe().filter("Impossibile ricordare Tessera e Password: " + errore).size(), 1);
}

namespace {

// As the host's window does on every activation: the focus to its content, unless
// a widget inside already has it (SetFocus of the host's window layer).
class AttivazioneComeLHost : public QObject
{
public:
    using QObject::QObject;

protected:
    // Returns false, so the activation event still reaches the window; the filter only adds the
    // SetFocus call, and the cast assumes it is installed on a QWidget, as the focus test does.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::WindowActivate)
            SetFocus(reinterpret_cast<HWND>(static_cast<QWidget *>(o)));
        return false;
    }
};

} // namespace

// The first key typed went nowhere under a window manager: the page gave no focus,
// and the activation handed it to the window's content. The card field takes it at
// start, the password field when the card number is remembered.
void TstLogin::guasto_focusInizialeNelCampo_data()
{
    QTest::addColumn<bool>("ricordata");
    QTest::newRow("nessuna tessera ricordata: la tessera") << false;
    QTest::newRow("tessera ricordata: la password") << true;
}

void TstLogin::guasto_focusInizialeNelCampo()
{
    QFETCH(bool, ricordata);
    // With ricordata, reads give back "100" for the card and "segreta" for the password; without
    // it, the reads give back nothing.
    tk::SostituzioneCanale archivio(prova::canaleProtetto,
        [&](const QString &metodo, const QVariantMap &argomenti) -> QCoro::Task<tk::RisultatoCanale> {
            if (metodo == "read" && ricordata)
                co_return tk::RisultatoCanale::successo(argomenti.value("key").toString() == "tessera" ? "100" : "segreta");
            co_return tk::RisultatoCanale::successo();
        });
    prova::Ambiente::preferenze(true, ricordata);
    // The window is built by hand instead of through amb->apri, so the activation filter is in
    // place before the window is first shown.
    auto *p = new LoginPage(true);
    amb->finestra = std::make_unique<QWidget>();
    amb->finestra->resize(420, 820);
    amb->finestra->installEventFilter(new AttivazioneComeLHost(amb->finestra.get()));
    auto *col = new QVBoxLayout(amb->finestra.get());
    col->setContentsMargins(0, 0, 0, 0);
    amb->navigatore = new tk::Navigatore;
    col->addWidget(amb->navigatore);
    amb->navigatore->push(p);
    amb->finestra->show();
    QVERIFY(QTest::qWaitForWindowExposed(amb->finestra.get()));
    // Activating the window triggers the filter's SetFocus, which the page's own focus has to win.
    QApplication::setActiveWindow(amb->finestra.get());
    const QString campo = ricordata ? QStringLiteral("campoPassword") : QStringLiteral("campoTessera");
    auto *atteso = p->findChild<tk::CampoTesto *>(campo)->editor();
    // The editor inside tk::CampoTesto takes the focus: the password's when the card is
    // remembered, otherwise the card's.
    QTRY_COMPARE(QApplication::focusWidget(), atteso);
    // Away and back: the field keeps it, and what is typed goes there.
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(amb->finestra.get());
    QCOMPARE(QApplication::focusWidget(), atteso);
    const QString prima = atteso->text();
    // A typed key lands in the field that has the focus.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4"));
    QCOMPARE(atteso->text(), prima + QStringLiteral("4"));
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), statoPronto, 10000);
}

// A first start of the demo server opened its command port only after preparing its
// accounts, and the page's first connection, refused, showed the network error. The
// first road now tries again quietly for a while; past it the error shows as before.
void TstLogin::guasto_primaConnessioneRifiutataRiprova_data()
{
    // The server opens after 800 ms in the first row and never in the second; the second row
    // expects the network error.
    QTest::addColumn<int>("ritardo");   // before the command port opens; -1 never
    QTest::addColumn<bool>("errore");
    QTest::newRow("porta aperta dopo 800 ms") << 800 << false;
    QTest::newRow("porta mai aperta") << -1 << true;
}

void TstLogin::guasto_primaConnessioneRifiutataRiprova()
{
    QFETCH(int, ritardo);
    QFETCH(bool, errore);
    // The retry window lasts 6000 ms, longer than the 800 ms delay, when the server does open, and
    // 1000 ms when it never does, to keep the error case short.
    LoginPage::attesaServerInAvvio = errore ? 1000ms : 6000ms;
    // The configuration names a command server that is not there: on the IPv6 loopback,
    // where a server starts after `ritardo`, or where no test ever listens.
    QTemporaryDir cartella;
    QVERIFY(cartella.isValid());
    srv::Server comandi;
    srv::Opzioni o = srv::prova::opzioniProva(cartella.filePath(QStringLiteral("dati")));
    // Both the configuration and the server use this host; the server listens on the IPv6 loopback
    // only when it is started at all.
    o.hostComandi = ritardo >= 0 ? srv::prova::indirizzoIPv6() : srv::prova::indirizzoSenzaServer();
    o.indirizzo = QHostAddress(o.hostComandi);
    QVERIFY(amb->server.impostaConfigurazione(o.hostComandi, QStringLiteral("4.0.0")));
    // A machine without IPv6 cannot run the first case.
    std::optional<bool> avviato;
    if (ritardo >= 0)
        QTimer::singleShot(ritardo, &comandi, [&] { avviato = comandi.avvia(o); });

    prova::Ambiente::preferenze(true, false);
    LoginPage *p = apriLogin();
    QStringList stati;
    // Records the status at each rebuild, to check afterwards whether the network error was ever
    // shown.
    connect(p, &tk::Pagina::ricostruita, this, [&] { stati << ProvaLogin::stato(p); });
    // Also stops waiting when the IPv6 server failed to start, which then skips the test.
    QTRY_VERIFY_WITH_TIMEOUT(ProvaLogin::stato(p) == (errore ? statoRete : statoPronto) || avviato == false, 15000);
    if (avviato == false)
        QSKIP("Il server sul loopback IPv6 non si avvia su questa macchina");
    // A server that opens late is waited for quietly: the network error never appears.
    QCOMPARE(stati.contains(statoRete), errore);
    QCOMPARE(ProvaLogin::connesso(p), !errore);
    QVERIFY(!ProvaLogin::inCaricamento(p));
}

QTEST_MAIN(TstLogin)
#include "tst_login.moc"

namespace {

// Connections of this process's channel to `indirizzo`:`porta` it has not closed yet
// (established, or closed by the server and not yet seen: CLOSE_WAIT), as the kernel
// lists them; -1 without /proc. The file is made while it is read: read again.
int aperteVerso(const QHostAddress &indirizzo, quint16 porta)
{
    const QByteArray remoto =
        QString::asprintf("%08X:%04X", qToBigEndian(indirizzo.toIPv4Address()), unsigned(porta)).toLatin1();
    int massimo = -1;
    // Three reads, keeping the highest count, so a connection missed during one read is still
    // counted.
    for (int lettura = 0; lettura < 3; ++lettura) {
        QFile f(QStringLiteral("/proc/net/tcp"));
        // Gives -1 when /proc cannot be read.
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        int n = 0;
        for (const QByteArray &riga : f.readAll().split('\n')) {
            const QList<QByteArray> campi = riga.simplified().split(' ');
            // After simplified(), field 2 is the remote address and field 3 the state, "01" for
            // established and "08" for CLOSE_WAIT; the header line never matches.
            if (campi.size() > 3 && campi[2] == remoto && (campi[3] == "01" || campi[3] == "08"))
                ++n;
        }
        massimo = qMax(massimo, n);
    }
    return massimo;
}

} // namespace

// Mended: the server closes a connection not logged in after its limit; the first Login
// after that failed an attempt first ("Errore o Timeout invio messaggio: Socket non
// connesso. Tentativo riconnessione...") and went through the channel's recovery. And that
// expected close wrote "Connessione persa o chiusa dal server." on the terminal while the
// page said it was ready.
void TstLogin::guasto_primoLoginDopoLaChiusuraInattiva()
{
    // The environment is rebuilt so that attesaLoginMs can be set before the server starts.
    console.reset();
    amb.reset();
    amb = std::make_unique<prova::Ambiente>();
    // The server closes a connection that has not logged in after 300 ms.
    amb->attesaLoginMs = 300;
    QString errore;
    QVERIFY2(amb->avvia(&errore), qPrintable(errore));
    console = std::make_unique<tk::CatturaConsole>();
    prova::Ambiente::preferenze(true, false);

    LoginPage *p = apriLogin();
    QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), statoPronto, 10000);
    // The idle connection closed by the server, and the channel has seen it (its end of
    // the connection closed too), with no line on the terminal.
    QTRY_COMPARE_WITH_TIMEOUT(amb->server.sessioniAperte(), 0, 10000);
    // aperteVerso reads only the IPv4 table, so it cannot check a server on another protocol.
    if (amb->server.indirizzo().protocol() != QAbstractSocket::IPv4Protocol)
        QSKIP("il server di prova non è su IPv4");
    // Zero means the channel has closed its end as well, so no connection is left in CLOSE_WAIT.
    QTRY_COMPARE_WITH_TIMEOUT(aperteVerso(amb->server.indirizzo(), amb->server.portaComandi()), 0, 10000);
    QVERIFY2(!console->contiene(QStringLiteral("Connessione persa o chiusa dal server.")), qPrintable(console->righe().join('|')));

    ProvaLogin::scrivi(p, "100", "segreta");
    premiLogin(p);
    QTRY_VERIFY_WITH_TIMEOUT(homeAperta(), 10000);
    // Exactly one login reaches the server, so the first attempt was not sent over the closed
    // connection.
    QCOMPARE(amb->server.comandiRicevuti().filter(QRegularExpression(QStringLiteral("^login"))),
             QStringList{QStringLiteral("login_v2||100||***")});
    // No captured line holds "Errore", from the close through the login.
    for (const QString &riga : console->righe())
        QVERIFY2(!riga.contains(QStringLiteral("Errore")), qPrintable(riga));
}
