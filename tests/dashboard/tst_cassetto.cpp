// The drawer's entries against the club server on loopback: the password
// change, Telegram, the notification history and the logout.
#include "../shell/ambiente_shell.h"
#include "../supporto/pixel_prova.h"

#include "archivio_protetto.h"
#include "cassetto_home.h"
#include "connessione.h"
#include "dati_globali.h"
#include "generic_web_view_page.h"
#include "foto_profilo.h"
#include "foto_profilo_home.h"
#include "home.h"
#include "login_page.h"
#include "sessione_home.h"

#include "toolkit/campo_testo.h"
#include "toolkit/dialoghi.h"
#include "toolkit/drawer.h"
#include "toolkit/messaggi.h"
#include "toolkit/overlay.h"
#include "toolkit/segmenti.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QLabel>
#include <QAbstractButton>
#include <QPushButton>
#include <QScopeGuard>

#include <giri_prova.h>

// Each helper reaches into Home's session, drawer or photo part, so a test can start a drawer
// action or read the photo state directly instead of clicking through the menu.
class ProvaHome
{
public:
    // Returns a reference, so the logout test can overwrite the session's connected flag and play
    // the "not connected" case.
    static bool &connesso(Home *h) { return h->m_sessione->m_connesso; }
    static void cambiaPassword(Home *h) { h->m_cassetto->_mostraCambiaPasswordDialog(); }
    static void telegram(Home *h) { h->m_cassetto->_mostraAssociaTelegramDialog(); }
    static void cronologia(Home *h) { h->m_cassetto->cronologiaNotifiche(); }
    static void logout(Home *h) { h->m_sessione->logout(); }
    static void drawer(Home *h) { h->apriDrawer(); }
    static void caricaFoto(Home *h) { h->m_foto->_caricaFotoProfilo(); }
    // True once a photo is held. Tests poll it because the image is decoded after the reply
    // arrives.
    static bool conFoto(Home *h) { return h->m_foto->foto().has_value(); }
    // apriHome waits for this to turn false. A load started while another runs would be skipped.
    static bool fotoInCorso(Home *h) { return h->m_foto->inCorso(); }
};

class ProvaLogin
{
public:
    // The logout test compares this status text with the login page's "ready" message.
    static QString stato(const LoginPage *p) { return p->m_messaggioStato; }
};

namespace {

// An 8 x 8 PNG of one colour, as a photo the server holds.
QByteArray pngPieno(QColor colore) { return prova::png(QSize(8, 8), colore); }

} // namespace

// Each data row gets a fresh environment from init(), which cleanup() tears down. The fake
// protected store keeps its state in scritti and rifiutate, both emptied in init().
class TstCassetto : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<prova::Ambiente> amb;
    std::unique_ptr<tk::CatturaConsole> console;
    // Handed to amb->apri. cleanup() only nulls it and never deletes it.
    Home *home = nullptr;
    // Writes to the protected store: key → value; a key in `rifiutate` fails.
    QMap<QString, QString> scritti;
    // Keys whose "write" on the fake store fails with "Portachiavi bloccato".
    QStringList rifiutate;
    // Replaces the protected-store channel for the whole test function. Its handler captures this,
    // so it reads scritti and rifiutate live.
    std::unique_ptr<tk::SostituzioneCanale> archivio;

    // Logs card 100 in with password "segreta" on a new Connessione. It fills DatiGlobali as a
    // login would: the roles reply, the get_data stamp and the decoded get_all reply. The
    // dereference assumes get_all decodes.
    void accedi()
    {
        auto c = std::make_shared<Connessione>([](const QString &) {}, amb->server.indirizzo().toString());
        QCoro::waitFor(c->start());
        const QString ruoli = QCoro::waitFor(c->send("login_v2||100||segreta"));
        // "no" is the server's refusal of the login_v2 command.
        QVERIFY(ruoli != "no");
        // Stored on the connection because a dropped channel logs in again with them.
        // cambioPassword checks this through the "login||100||" command after a forced drop.
        c->utente = "100";
        c->password = "segreta";
        DatiGlobali::connessione = c;
        DatiGlobali::ruoliUtente = ruoli;
        DatiGlobali::tesseraUtente = QStringLiteral("100");
        DatiGlobali::ultimaModifica = QCoro::waitFor(c->send("get_data"));
        DatiGlobali::arciere = *json::decodifica(QCoro::waitFor(c->send("get_all")));
    }
    // Logs in, builds the home page in the window and waits for the first photo load. It then
    // forgets the commands received so far, so each test sees only the commands it caused.
    void apriHome()
    {
        accedi();
        home = new Home;
        amb->apri(home);
        // The first photo load has ended (between its two requests the channel is idle):
        // a load started while it runs would be skipped.
        QTRY_VERIFY_WITH_TIMEOUT(amb->server.comandiRicevuti().contains("get_hash_foto_profilo")
                                     && !ProvaHome::fotoInCorso(home) && !DatiGlobali::connessione->isOccupato(),
                                 10000);
        // Without this, apriHome's get_data, get_all and photo commands would pollute every later
        // comparison of comandi().
        amb->server.svuotaComandiRicevuti();
    }
    QStringList comandi() const { return amb->server.comandiRicevuti(); }
    // The message bars shown by the window's overlay, in the order the overlay keeps them.
    QList<tk::BarraMessaggio *> barre() const { return tk::Overlay::di(amb->finestra.get())->barre(); }
    QStringList testiBarre() const
    {
        QStringList t;
        for (tk::BarraMessaggio *b : barre())
            t.append(b->testo());
        return t;
    }
    // Searches the whole window by object name. Returns null when no such child exists.
    template<class T> T *trova(const QString &nome) const { return amb->finestra->findChild<T *>(nome); }
    // False both when the dialog was never built and when it is hidden. The telegram "lettura"
    // case checks absence with trova directly.
    bool dialogoAperto(const QString &nome) const
    {
        auto *d = trova<tk::Dialogo>(nome);
        return d && d->isVisible();
    }
    // Opens the password dialog, fills it and presses "Salva".
    void salvaPassword(const QString &vecchia, const QString &nuova)
    {
        ProvaHome::cambiaPassword(home);
        QTRY_VERIFY(dialogoAperto("dialogoCambiaPassword"));
        trova<tk::CampoTesto>("campoVecchia")->impostaTesto(vecchia);
        trova<tk::CampoTesto>("campoNuova")->impostaTesto(nuova);
        trova<tk::CampoTesto>("campoConferma")->impostaTesto(nuova);
        trova<QPushButton>("salvaPassword")->click();
    }

private slots:
    void init();
    void cleanup();
    void cambioPassword_data();
    void cambioPassword();
    void telegram_data();
    void telegram();
    void cronologia_data();
    void cronologia();
    void cronologiaSenzaBrowser_data();
    void cronologiaSenzaBrowser();
    void logout_data();
    void logout();
    void guasto_fotoDecodificataCorrompevaLaMemoria_data();
    void guasto_fotoDecodificataCorrompevaLaMemoria();
    void guasto_fotoArrivataDopoIlCambioDiTessera();
    void guasto_voceOltreIlBordoDelCassetto_data();
    void guasto_voceOltreIlBordoDelCassetto();
    void cassettoAll85PerCentoDellaFinestra_data();
    void cassettoAll85PerCentoDellaFinestra();
    void schermate();
};

// Starts the loopback server environment, failing the row with its error text. It then captures
// console output and installs the fake protected store.
void TstCassetto::init()
{
    amb = std::make_unique<prova::Ambiente>();
    QString errore;
    QVERIFY2(amb->avvia(&errore), qPrintable(errore));
    console = std::make_unique<tk::CatturaConsole>();
    scritti.clear();
    rifiutate.clear();
    // Fake store: "write" fails for a key in rifiutate, otherwise records key → value. "read"
    // returns the recorded value. Any other call, or an unknown key, succeeds with no value.
    archivio = std::make_unique<tk::SostituzioneCanale>(
        prova::canaleProtetto, [this](const QString &metodo, const QVariantMap &a) -> QCoro::Task<tk::RisultatoCanale> {
            const QString chiave = a.value("key").toString();
            if (metodo == "write") {
                if (rifiutate.contains(chiave))
                    co_return tk::RisultatoCanale::fallimento(QStringLiteral("Portachiavi bloccato"));
                scritti.insert(chiave, a.value("value").toString());
                co_return tk::RisultatoCanale::successo();
            }
            if (metodo == "read" && scritti.contains(chiave))
                co_return tk::RisultatoCanale::successo(scritti.value(chiave));
            co_return tk::RisultatoCanale::successo();
        });
}

// Console capture ends before the environment goes down. The store's replacement is reset last, so
// it stays in place while the environment is destroyed.
void TstCassetto::cleanup()
{
    home = nullptr;
    console.reset();
    amb.reset();
    archivio.reset();
}

void TstCassetto::cambioPassword_data()
{
    // "caso" picks the path: "ok" succeeds, "no" sends a wrong old password, "caduta" has the
    // server close on change_pass, and "archivio" has the store refuse the new password.
    QTest::addColumn<QString>("caso");
    QTest::newRow("ok then a forced reconnect") << "ok";
    QTest::newRow("no: wrong old password") << "no";
    QTest::newRow("connection dropped") << "caduta";
    QTest::newRow("protected store fails") << "archivio";
}

void TstCassetto::cambioPassword()
{
    QFETCH(QString, caso);
    // Same arguments as in logout(), which also stores credentials in the fake store.
    prova::Ambiente::preferenze(true, true);
    apriHome();
    if (caso == "caduta")
        amb->server.chiudiDopoRicezione("change_pass", 2);
    // Only the password key is refused, so the server side of the change still succeeds.
    if (caso == "archivio")
        rifiutate << ArchivioProtetto::chiavePassword;
    // Only the "no" row sends the wrong old password "sbagliata". Every row asks for "nuovapass1".
    salvaPassword(caso == "no" ? "sbagliata" : "segreta", "nuovapass1");

    // On failure the dialog stays open with its error, "Salva" is enabled again and no success bar
    // shows. The connection keeps "segreta" and nothing reaches the store.
    if (caso == "no" || caso == "caduta") {
        auto *errore = trova<QLabel>("erroreCambiaPassword");
        const QString atteso = caso == "no" ? "Errore, la vecchia password non è corretta" : "Errore di connessione";
        QTRY_COMPARE_WITH_TIMEOUT(errore->text(), atteso, 10000);
        QVERIFY(errore->isVisible());
        QVERIFY(dialogoAperto("dialogoCambiaPassword"));
        QVERIFY(trova<QPushButton>("salvaPassword")->isEnabled());
        QVERIFY(!testiBarre().contains("Password cambiata con successo!"));
        QCOMPARE(DatiGlobali::connessione->password, QStringLiteral("segreta"));
        QVERIFY(!scritti.contains(ArchivioProtetto::chiavePassword));
        // The old password still logs in.
        Connessione prova([](const QString &) {}, amb->server.indirizzo().toString());
        QCoro::waitFor(prova.start());
        QVERIFY(QCoro::waitFor(prova.send("login_v2||100||segreta")) != "no");
        QCoro::waitFor(prova.stop());
        return;
    }

    QTRY_VERIFY_WITH_TIMEOUT(testiBarre().contains("Password cambiata con successo!"), 10000);
    QTRY_VERIFY(!dialogoAperto("dialogoCambiaPassword"));
    QCOMPARE(DatiGlobali::connessione->password, QStringLiteral("nuovapass1"));
    // The server and the connection have the new password, but the store refused it. The result is
    // a warning bar, one console line carrying the store's error, and the "salva_credenziali"
    // preference turned off.
    if (caso == "archivio") {
        QTRY_VERIFY(testiBarre().contains("Password cambiata, ma non memorizzata su questo computer."));
        for (tk::BarraMessaggio *b : barre())
            if (b->testo().startsWith("Password cambiata, ma"))
                QCOMPARE(b->tipo(), tk::TipoMessaggio::Avviso);
        QCOMPARE(console->righe().filter("Password cambiata ma non memorizzata: Portachiavi bloccato").size(), 1);
        QCOMPARE(Preferenze::booleano("salva_credenziali"), std::optional<bool>(false));
        QVERIFY(!testiBarre().contains("Errore di connessione"));
        return;
    }
    // On the plain "ok" path the new password is stored and the success bar is the only bar.
    QCOMPARE(scritti.value(ArchivioProtetto::chiavePassword), QStringLiteral("nuovapass1"));
    QCOMPARE(testiBarre().size(), 1);

    // The next drop logs in again with the new password, and the command is answered.
    amb->server.svuotaComandiRicevuti();
    // The server closes after the next get_data. The recorded sequence get_data, login, get_data
    // shows the first request was lost, the connection logged in again with "login||100||" and the
    // command was resent and answered with card 100's stamp.
    amb->server.chiudiDopoRicezione("get_data");
    const QString stamp = QCoro::waitFor(DatiGlobali::connessione->send("get_data"));
    QCOMPARE(stamp, amb->server.stamp("100"));
    QCOMPARE(prova::nomiComandi(comandi()), (QStringList{"get_data", "login", "get_data"}));
    QVERIFY(comandi().at(1).startsWith("login||100||"));
    // After the change the old password is refused with "no".
    Connessione vecchia([](const QString &) {}, amb->server.indirizzo().toString());
    QCoro::waitFor(vecchia.start());
    QCOMPARE(QCoro::waitFor(vecchia.send("login_v2||100||segreta")), QStringLiteral("no"));
    QCoro::waitFor(vecchia.stop());
}

void TstCassetto::telegram_data()
{
    // "ok" saves the ID, "no" makes the server answer set_idTelegram with "no", and "lettura"
    // closes the channel on the initial get_idTelegram.
    QTest::addColumn<QString>("caso");
    QTest::newRow("saved") << "ok";
    QTest::newRow("reply no") << "no";
    QTest::newRow("failed read") << "lettura";
}

void TstCassetto::telegram()
{
    QFETCH(QString, caso);
    apriHome();
    if (caso == "no")
        amb->server.rispostaFissa("set_idTelegram", QStringLiteral("no"));
    if (caso == "lettura")
        amb->server.chiudiDopoRicezione("get_idTelegram", 2);
    ProvaHome::telegram(home);
    // When the current ID cannot be read, only an error bar appears. The dialog is never built and
    // nothing is sent.
    if (caso == "lettura") {
        QTRY_VERIFY_WITH_TIMEOUT(testiBarre().contains("Impossibile leggere l'ID Telegram."), 10000);
        QCOMPARE(barre().first()->tipo(), tk::TipoMessaggio::Errore);
        QVERIFY(!trova<tk::Dialogo>("dialogoTelegram"));
        QVERIFY(!prova::nomiComandi(comandi()).contains("set_idTelegram"));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(dialogoAperto("dialogoTelegram"), 10000);
    // The surrounding spaces are removed before sending, as the expected command
    // "set_idTelegram||12345" shows.
    trova<tk::CampoTesto>("campoTelegram")->impostaTesto(" 12345 ");
    trova<QPushButton>("salvaTelegram")->click();
    QTRY_VERIFY_WITH_TIMEOUT(comandi().contains("set_idTelegram||12345"), 10000);
    // A refusal keeps the dialog open with its inline error and shows no success bar.
    if (caso == "no") {
        auto *errore = trova<QLabel>("erroreTelegram");
        QTRY_COMPARE(errore->text(), QStringLiteral("ID Telegram non salvato."));
        QVERIFY(errore->isVisible());
        QVERIFY(dialogoAperto("dialogoTelegram"));
        QVERIFY(!testiBarre().contains("ID Telegram salvato!"));
        return;
    }
    QTRY_VERIFY(testiBarre().contains("ID Telegram salvato!"));
    QTRY_VERIFY(!dialogoAperto("dialogoTelegram"));
    // Read back on the next opening.
    ProvaHome::telegram(home);
    QTRY_VERIFY_WITH_TIMEOUT(dialogoAperto("dialogoTelegram"), 10000);
    QCOMPARE(trova<tk::CampoTesto>("campoTelegram")->testo(), QStringLiteral("12345"));
}

void TstCassetto::cronologiaSenzaBrowser_data()
{
    // false makes the launcher answer successo(false), meaning it opened nothing. true makes it
    // fail with an error.
    QTest::addColumn<bool>("errore");   // the plug-in fails, else it answers no
    QTest::newRow("nessun browser") << false;
    QTest::newRow("errore del plug-in") << true;
}

void TstCassetto::cronologiaSenzaBrowser()
{
    QFETCH(bool, errore);
    // The lambda captures errore by reference, and both live until the function returns.
    tk::SostituzioneCanale url("saettix/url_launcher",
        [&](const QString &, const QVariantMap &) -> QCoro::Task<tk::RisultatoCanale> {
            co_return errore ? tk::RisultatoCanale::fallimento(QStringLiteral("nessun gestore")) : tk::RisultatoCanale::successo(false);
        });
    QString e;
    // A cached token, so opening goes straight to the launcher, as the "a+b/c" row of cronologia
    // shows.
    QVERIFY(Preferenze::tokenNotificaInterno.imposta(QStringLiteral("abc"), &e));
    apriHome();
    ProvaHome::cronologia(home);
    // Either launcher outcome gives the same error bar, and the home page stays on top of the
    // navigator.
    QTRY_VERIFY_WITH_TIMEOUT(testiBarre().contains("Impossibile aprire il browser."), 10000);
    QTRY_VERIFY(qobject_cast<Home *>(amb->navigatore->cima()));
}

void TstCassetto::cronologia_data()
{
    QTest::addColumn<QString>("memorizzato");
    QTest::addColumn<QString>("risposta");   // "" = no get_tokenNotifica expected
    QTest::addColumn<QString>("token");      // "" = not available
    // A cached "NULL" counts as no token: the server is asked, and its "abc" is cached and used.
    QTest::newRow("cached NULL, then abc stored") << "NULL" << "abc" << "abc";
    // A cached token needs no request. It is percent-encoded in the URL: '+' → %2B, '/' → %2F.
    QTest::newRow("cached a+b/c") << "a+b/c" << "" << "a%2Bb%2Fc";
    // With nothing cached and a "No" reply, no URL opens and the cache keeps its empty value.
    QTest::newRow("server No") << "" << "No" << "";
}

void TstCassetto::cronologia()
{
    QFETCH(QString, memorizzato);
    QFETCH(QString, risposta);
    QFETCH(QString, token);
    QStringList aperti;
    // Records every URL passed to "open" and always reports success.
    tk::SostituzioneCanale url("saettix/url_launcher",
        [&](const QString &metodo, const QVariantMap &a) -> QCoro::Task<tk::RisultatoCanale> {
            if (metodo == "open")
                aperti.append(a.value("url").toString());
            co_return tk::RisultatoCanale::successo(true);
        });
    QString e;
    QVERIFY(Preferenze::tokenNotificaInterno.imposta(memorizzato, &e));
    apriHome();
    // A fixed reply is set only for the rows that expect a get_tokenNotifica request.
    if (!risposta.isEmpty())
        amb->server.rispostaFissa("get_tokenNotifica", risposta);
    ProvaHome::cronologia(home);
    if (token.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(testiBarre().contains("Cronologia notifiche non disponibile."), 10000);
        QVERIFY(aperti.isEmpty());
        QCOMPARE(Preferenze::tokenNotificaInterno.valore(), memorizzato);
        return;
    }
    // Exactly one URL opens. Its tail carries the token and last_id=0.
    QTRY_COMPARE_WITH_TIMEOUT(aperti.size(), 1, 10000);
    QVERIFY2(aperti.first().endsWith("/NotificationApp/cronologia.php?token=" + token + "&last_id=0"),
             qPrintable(aperti.first()));
    // A request happens only for the rows with a fixed reply, and its answer replaces the cached
    // value.
    QCOMPARE(prova::nomiComandi(comandi()).contains("get_tokenNotifica"), !risposta.isEmpty());
    if (!risposta.isEmpty())
        QCOMPARE(Preferenze::tokenNotificaInterno.valore(), risposta);
}

// After the logout no channel of the session is left and nothing logs in again, also
// when the connection drops on "exit", a request waits behind it (both made the old
// channel reconnect and log in behind the login page) or another road replaced the
// channel meanwhile. The login page then opens a channel of its own and waits.
void TstCassetto::logout_data()
{
    QTest::addColumn<bool>("connesso");
    QTest::addColumn<QString>("guasto");
    // "attesi" is compared with everything the server recorded after apriHome cleared it. In the
    // replaced-channel row the other channel's login appears with its password recorded as ***.
    QTest::addColumn<QStringList>("attesi");   // commands the server gets from the logout on
    const QStringList exit{"exit"};
    QTest::newRow("connected") << true << "" << exit;
    QTest::newRow("not connected") << false << "" << QStringList{};
    QTest::newRow("connection dropped on exit") << true << "exit chiude" << exit;
    QTest::newRow("request waiting behind exit") << true << "in coda" << exit;
    QTest::newRow("not connected, request after") << false << "in coda" << QStringList{};
    QTest::newRow("channel replaced during exit") << true << "sostituito" << QStringList{"exit", "login_v2||100||***"};
}

void TstCassetto::logout()
{
    QFETCH(bool, connesso);
    QFETCH(QString, guasto);
    QFETCH(QStringList, attesi);
    prova::Ambiente::preferenze(true, true);
    // Stored credentials, as after a login with saved credentials.
    scritti.insert(ArchivioProtetto::chiaveTessera, "100");
    scritti.insert(ArchivioProtetto::chiavePassword, "segreta");
    apriHome();
    QVERIFY(ProvaHome::connesso(home));
    // false makes the logout believe it is offline, so no "exit" is sent in those rows.
    ProvaHome::connesso(home) = connesso;
    if (guasto == "exit chiude")
        amb->server.chiudiDopoRicezione("exit", 1);
    if (guasto == "sostituito")
        amb->server.ritardaRisposta("exit", 300);
    // A strong reference keeps the old channel alive for the "in coda" request. The weak
    // references later prove that both old channels are freed.
    std::shared_ptr<Connessione> canale = DatiGlobali::connessione;
    std::weak_ptr<Connessione> vecchie[2] = {canale, {}};
    // Whether a channel was left when the login page took the place of the home.
    std::optional<bool> canaleAlCambio;
    // At the first stack change that puts the login page on top, this records whether
    // DatiGlobali::connessione was still set. The test requires false.
    const QMetaObject::Connection cambio = connect(amb->navigatore, &tk::Navigatore::pilaCambiata, this, [&] {
        if (!canaleAlCambio && qobject_cast<LoginPage *>(amb->navigatore->cima()))
            canaleAlCambio = bool(DatiGlobali::connessione);
    });
    // Disconnects before the captured locals go out of scope.
    const auto scollega = qScopeGuard([&] { disconnect(cambio); });

    ProvaHome::logout(home);
    if (guasto == "in coda") {
        // A request on the old channel after the logout fails with this error instead of
        // reconnecting and logging in.
        QCoro::Task<tk::Esito<QString>> inCoda = canale->invia(QStringLiteral("get_data"));
        const tk::Esito<QString> e = QCoro::waitFor(inCoda);
        QVERIFY(!e);
        QCOMPARE(e.errore(), QStringLiteral("Riconnessione fallita: Connessione chiusa"));
    }
    if (guasto == "sostituito") {
        auto altro = std::make_shared<Connessione>([](const QString &) {}, amb->server.indirizzo().toString());
        QCoro::waitFor(altro->start());
        QCOMPARE(QCoro::waitFor(altro->send("login_v2||100||segreta")), QStringLiteral("Atleta"));
        altro->utente = "100";
        altro->password = "segreta";
        // The global still holds the old channel here. Swapping it checks that the logout clears
        // whichever channel is in place.
        QVERIFY(DatiGlobali::connessione == canale);
        DatiGlobali::connessione = altro;
        vecchie[1] = altro;
    }
    QTRY_VERIFY_WITH_TIMEOUT(canaleAlCambio, 10000);
    QCOMPARE(*canaleAlCambio, false);
    auto *login = qobject_cast<LoginPage *>(amb->navigatore->cima());
    QVERIFY(login);
    // Once the test's own reference is dropped, nothing may keep either old channel alive.
    canale.reset();
    QTRY_VERIFY(vecchie[0].expired() && vecchie[1].expired());

    // The login page's own channel, not logged in: the one session left on the server.
    const auto quiete = [&] {
        return ProvaLogin::stato(login) == "Connesso al server. Pronto per il login." && DatiGlobali::connessione
            && amb->server.sessioniAperte() == 1 && comandi() == attesi;
    };
    QTRY_VERIFY_WITH_TIMEOUT(quiete(), 10000);
    // Still so after a timer that ends past the delayed exit reply and whatever it could start.
    QVERIFY(prova::dopoIlTimer(std::chrono::milliseconds(300)));
    QVERIFY2(quiete(), qPrintable(comandi().join(", ") + QStringLiteral(" / sessioni ")
                                  + QString::number(amb->server.sessioniAperte())));
    QVERIFY(amb->navigatore->cima()->isVisible());
}

// The photo cache (decoding a photo used to corrupt the heap): a second load with the same hash and file sends one command;
// a missing file or hash fetches again; "No", "" and bad base64 write nothing.
void TstCassetto::guasto_fotoDecodificataCorrompevaLaMemoria_data()
{
    // "immagine" or "hash" deletes that file after the first load; "" leaves both files.
    QTest::addColumn<QString>("prima");      // what happens to the files after the first load
    QTest::addColumn<QString>("hash");
    QTest::addColumn<QString>("foto");       // "png" = a valid image
    // Photo commands expected from the second load: 1 is the hash only, 2 is the hash then the
    // photo.
    QTest::addColumn<int>("comandiSeconda");
    QTest::addColumn<bool>("file");
    QTest::newRow("same hash and file") << "" << "h1" << "png" << 1 << true;
    QTest::newRow("file deleted") << "immagine" << "h1" << "png" << 2 << true;
    QTest::newRow("no hash file") << "hash" << "h1" << "png" << 2 << true;
    // A "No" hash stops after one command and stores nothing.
    QTest::newRow("hash No") << "" << "No" << "png" << 1 << false;
    QTest::newRow("photo No") << "" << "h1" << "No" << 2 << false;
    QTest::newRow("photo empty") << "" << "h1" << "" << 2 << false;
    // '*' is not a base64 character, so decoding fails and an error line is logged.
    QTest::newRow("bad base64") << "" << "h1" << "aGV*bG8=" << 2 << false;
}

void TstCassetto::guasto_fotoDecodificataCorrompevaLaMemoria()
{
    QFETCH(QString, prima);
    QFETCH(QString, hash);
    QFETCH(QString, foto);
    QFETCH(int, comandiSeconda);
    QFETCH(bool, file);
    // Keeps QStandardPaths in its test locations, away from the user's real files.
    QStandardPaths::setTestModeEnabled(true);
    const std::optional<FileFotoProfilo> f = percorsoFotoProfilo(QStringLiteral("100"));
    QVERIFY(f);
    QDir().mkpath(QFileInfo(f->immagine).path());
    // Every row starts with neither file, so the first load always fetches.
    QFile::remove(f->immagine);
    QFile::remove(f->hash);
    const QByteArray png = pngPieno(Qt::red);
    amb->server.rispostaFissa("get_hash_foto_profilo", hash);
    // The "png" row sends the base64 of the red PNG. The other rows send their string as it is.
    amb->server.rispostaFissa("get_foto_profilo", foto == "png" ? QString::fromLatin1(png.toBase64()) : foto);
    apriHome();
    // The image is decoded and written on a worker after the reply.
    QTRY_COMPARE_WITH_TIMEOUT(ProvaHome::conFoto(home), file, 10000);
    QCOMPARE(QFileInfo::exists(f->immagine), file);
    QCOMPARE(QFileInfo::exists(f->hash), file);
    if (file)
        QCOMPARE(QImage(f->immagine).pixelColor(0, 0), QColor(Qt::red));
    if (prima == "immagine")
        QFile::remove(f->immagine);
    if (prima == "hash")
        QFile::remove(f->hash);
    ProvaHome::caricaFoto(home);
    // Waits for at least the expected photo commands and an idle channel.
    QTRY_VERIFY_WITH_TIMEOUT(prova::nomiComandi(comandi()).filter("foto_profilo").size() >= comandiSeconda && !DatiGlobali::connessione->isOccupato(), 10000);
    if (file)
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(f->immagine) && QFileInfo::exists(f->hash), 10000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(!console->righe().filter("Errore caricamento foto:").isEmpty() || foto != "aGV*bG8=", 10000);
    // For example, comandiSeconda 1 keeps only "get_hash_foto_profilo".
    const QStringList attesi = QStringList{"get_hash_foto_profilo", "get_foto_profilo"}.mid(0, comandiSeconda);
    // The photo's own commands: the home page's other loads may come meanwhile.
    QCOMPARE(prova::nomiComandi(comandi()).filter("foto_profilo"), attesi);
    QCOMPARE(QFileInfo::exists(f->immagine), file);
    QCOMPARE(QFileInfo::exists(f->hash), file);
    if (foto == "aGV*bG8=")
        QVERIFY(!console->righe().filter("Errore caricamento foto:").isEmpty());
    // Removes the files so the next row starts clean.
    QFile::remove(f->immagine);
    QFile::remove(f->hash);
}

// The card changes while its photo is on its way (assistance entered or left): the bytes
// that come after it were kept as the old card's, on screen and in its file.
void TstCassetto::guasto_fotoArrivataDopoIlCambioDiTessera()
{
    QStandardPaths::setTestModeEnabled(true);
    // The two cards have separate photo files, so a photo kept under the wrong card can be
    // detected.
    const std::optional<FileFotoProfilo> prima = percorsoFotoProfilo(QStringLiteral("100"));
    const std::optional<FileFotoProfilo> dopo = percorsoFotoProfilo(QStringLiteral("900"));
    QVERIFY(prima && dopo);
    for (const FileFotoProfilo &f : {*prima, *dopo}) {
        QDir().mkpath(QFileInfo(f.immagine).path());
        QFile::remove(f.immagine);
        QFile::remove(f.hash);
    }
    const QByteArray png = pngPieno(Qt::blue);
    amb->server.rispostaFissa("get_hash_foto_profilo", "h1");
    amb->server.rispostaFissa("get_foto_profilo", QString::fromLatin1(png.toBase64()));
    // 800 ms keeps the photo reply pending long enough to change the card before it arrives.
    amb->server.ritardaRisposta("get_foto_profilo", 800);
    accedi();
    home = new Home;
    amb->apri(home);
    QTRY_VERIFY_WITH_TIMEOUT(amb->server.comandiRicevuti().contains("get_foto_profilo"), 10000);
    // Switched only after the request reached the server, so the bytes arrive after the change.
    DatiGlobali::tesseraUtente = QStringLiteral("900");
    // The load goes on for the new card, whose photo is kept.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dopo->immagine) && !ProvaHome::fotoInCorso(home), 10000);
    QVERIFY(!QFileInfo::exists(prima->immagine));
    QVERIFY(ProvaHome::conFoto(home));
    for (const FileFotoProfilo &f : {*prima, *dopo}) {
        QFile::remove(f.immagine);
        QFile::remove(f.hash);
    }
}

// The theme selector and "Esci" used to run past the drawer's edge on narrow windows:
// every entry now lies inside the panel, the three segments side by side or stacked.
void TstCassetto::guasto_voceOltreIlBordoDelCassetto_data()
{
    QTest::addColumn<int>("larghezza");
    QTest::newRow("360 px") << 360;
    QTest::newRow("420 px") << 420;
    QTest::newRow("1280 px") << 1280;
}

void TstCassetto::guasto_voceOltreIlBordoDelCassetto()
{
    QFETCH(int, larghezza);
    apriHome();
    amb->finestra->resize(larghezza, 820);
    ProvaHome::drawer(home);
    QWidget *pannello = nullptr;
    QTRY_VERIFY((pannello = trova<QWidget>("drawerImpostazioni")) && pannello->isVisible());
    // The panel is 85 % of the width, truncated: 360 → 306, 420 → 357, 1280 → 1088.
    QTRY_COMPARE(pannello->width(), int(larghezza * 0.85));
    QWidget *esci = trova<QWidget>("voceEsci");
    QTRY_VERIFY(esci->isVisible() && esci->width() > 0);
    QStringList fuori;
    // Each visible child is mapped into panel coordinates. right() is left + width − 1, so a child
    // ending exactly on the edge passes.
    for (QWidget *w : pannello->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->width() <= 0)
            continue;
        const QRect r(w->mapTo(pannello, QPoint(0, 0)), w->size());
        if (r.left() < 0 || r.right() >= pannello->width())
            fuori << w->objectName() + "/" + w->metaObject()->className();
    }
    QVERIFY2(fuori.isEmpty(), qPrintable(fuori.join(", ")));
    for (const char *nome : {"segmentoChiaro", "segmentoScuro", "segmentoSistema"}) {
        auto *s = trova<QAbstractButton>(nome);
        QVERIFY(s && s->isVisible());
        // Each theme segment stays at least 48 px wide, whether side by side or stacked.
        QVERIFY(s->width() >= 48);
    }
    // A tap on "Sistema" selects it alone.
    trova<QAbstractButton>("segmentoSistema")->click();
    QTRY_VERIFY(trova<QAbstractButton>("segmentoSistema")->isChecked());
    QVERIFY(!trova<QAbstractButton>("segmentoChiaro")->isChecked());
    QVERIFY(!trova<QAbstractButton>("segmentoScuro")->isChecked());
    // Selecting "Chiaro" again leaves the light theme for the next rows.
    trova<QAbstractButton>("segmentoChiaro")->click();
    QTRY_VERIFY(trova<QAbstractButton>("segmentoChiaro")->isChecked());
    tk::Drawer::chiudi(home);
}

// The drawer takes 85 % of the window's width at every width, a wide window too;
// its entries stay inside it.
void TstCassetto::cassettoAll85PerCentoDellaFinestra_data()
{
    QTest::addColumn<int>("larghezza");
    QTest::addColumn<int>("attesa");
    QTest::newRow("900 px") << 900 << int(900 * 0.85);
    QTest::newRow("1280 px") << 1280 << int(1280 * 0.85);
    // 1920 × 0.85 = 1632, not the 1088 of a 1280 px window.
    QTest::newRow("1920 px: non limitato a 1088") << 1920 << int(1920 * 0.85);
    QTest::newRow("2560 px") << 2560 << int(2560 * 0.85);
}

void TstCassetto::cassettoAll85PerCentoDellaFinestra()
{
    QFETCH(int, larghezza);
    QFETCH(int, attesa);
    apriHome();
    amb->finestra->resize(larghezza, 820);
    ProvaHome::drawer(home);
    QWidget *pannello = nullptr;
    QTRY_VERIFY((pannello = trova<QWidget>("drawerImpostazioni")) && pannello->isVisible());
    QTRY_COMPARE(pannello->width(), attesa);
    QWidget *esci = trova<QWidget>("voceEsci");
    QTRY_VERIFY(esci->isVisible());
    // "Esci" fits inside the panel at every width.
    QVERIFY(esci->width() < pannello->width());
    tk::Drawer::chiudi(home);
}

// PNGs of the drawer and both dialogs in both themes when SAETTIX_SCHERMATE names a folder.
void TstCassetto::schermate()
{
    // Without the variable the test is skipped, so normal runs write no images.
    const QString cartella = qEnvironmentVariable("SAETTIX_SCHERMATE");
    if (cartella.isEmpty())
        QSKIP("SAETTIX_SCHERMATE non impostata");
    QDir().mkpath(cartella);
    apriHome();
    for (bool scuro : {false, true}) {
        // Applies each theme in turn before the captures.
        tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro);
        const QString suffisso = scuro ? QStringLiteral("_scuro.png") : QStringLiteral("_chiaro.png");
        ProvaHome::drawer(home);
        QTRY_VERIFY(trova<QWidget>("drawerImpostazioni") && trova<QWidget>("drawerImpostazioni")->isVisible());
        QVERIFY(amb->finestra->grab().save(cartella + "/drawer" + suffisso));
        amb->finestra->resize(360, 820);
        // At 360 px the panel is 306 px and the theme selector stacks its segments at 56 px
        // height.
        QTRY_COMPARE(trova<QWidget>("drawerImpostazioni")->width(), 306);
        QTRY_VERIFY(trova<tk::Segmenti>("selettoreTema")->impilati() && trova<QWidget>("selettoreTema")->height() == 56);
        QVERIFY(amb->finestra->grab().save(cartella + "/drawer_360" + suffisso));
        // The window is widened back to 420 px before the drawer closes, so the dialogs are shot
        // at that width.
        amb->finestra->resize(420, 820);
        tk::Drawer::chiudi(home);
        QTRY_VERIFY(!trova<QWidget>("drawerImpostazioni") || !trova<QWidget>("drawerImpostazioni")->isVisible());
        ProvaHome::cambiaPassword(home);
        QTRY_VERIFY(dialogoAperto("dialogoCambiaPassword"));
        // A new password of "corta" is rejected on save, so the capture shows the dialog with its
        // error.
        trova<tk::CampoTesto>("campoNuova")->impostaTesto("corta");
        trova<QPushButton>("salvaPassword")->click();
        QTRY_VERIFY(trova<QLabel>("erroreCambiaPassword")->isVisible());
        // The dialog grows to its new content on the next turn of the loop.
        QTRY_VERIFY(trova<tk::CampoTesto>("campoConferma")->height() >= trova<tk::CampoTesto>("campoConferma")->sizeHint().height());
        QVERIFY(amb->finestra->grab().save(cartella + "/dialogo_password" + suffisso));
        // Closes the dialog with false, so nothing is saved.
        trova<tk::Dialogo>("dialogoCambiaPassword")->chiudi(false);
        QTRY_VERIFY(!dialogoAperto("dialogoCambiaPassword"));
        ProvaHome::telegram(home);
        QTRY_VERIFY_WITH_TIMEOUT(dialogoAperto("dialogoTelegram"), 10000);
        QVERIFY(amb->finestra->grab().save(cartella + "/dialogo_telegram" + suffisso));
        trova<tk::Dialogo>("dialogoTelegram")->chiudi(false);
        QTRY_VERIFY(!dialogoAperto("dialogoTelegram"));
    }
    // The light theme is applied again after the captures.
    tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro);
}

QTEST_MAIN(TstCassetto)
#include "tst_cassetto.moc"
