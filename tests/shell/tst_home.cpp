// The home shell against the club server on loopback: pushes, the board
// preview, resume, the assistance exit, the double back press and the pages.
#include "ambiente_shell.h"

#include "anteprima_bacheca.h"
#include "archivio_record.h"
#include "cambiamenti.h"
#include "connessione.h"
#include "dashboard_page.h"
#include "dati_globali.h"
#include "home.h"
#include "login_page.h"
#include "giri_prova.h"
#include "sessione_home.h"
#include "sessione_utente.h"

#include "toolkit/barra_navigazione.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/ciclo_vita.h"
#include "toolkit/drawer.h"
#include "toolkit/messaggi.h"
#include "toolkit/overlay.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/vista_pagine.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QToolButton>

#include <array>

using namespace std::chrono_literals;

class ProvaHome
{
public:
    static int pagina(const Home *h) { return h->m_paginaCorrente; }
    static bool connesso(const Home *h) { return h->m_sessione->connesso(); }
    static const Json &messaggi(const Home *h) { return h->m_bacheca->messaggi(); }
    static tk::BarraTitolo *barra(Home *h) { return h->barraTitolo(); }
    static tk::VistaPagine *vista(const Home *h) { return h->m_controllerPagine; }
    static tk::BarraNavigazione *navigazione(const Home *h) { return h->m_barra; }
    static DashboardPage *dashboard(const Home *h) { return h->m_dashboard; }
    static void logout(Home *h) { h->m_sessione->logout(); }
    static QString titolo(const Home *h)
    {
        auto *l = h->m_titolo->findChild<QLabel *>(QStringLiteral("testoTitolo"));
        return l ? l->text() : QString();
    }
    // The title bar's colour, read from its pixels beside the title.
    static QColor coloreBarra(Home *h)
    {
        tk::BarraTitolo *b = h->barraTitolo();
        return b->grab().toImage().pixelColor(b->width() / 2, 2);
    }
    static QStringList azioni(Home *h)
    {
        QStringList testi;
        for (QToolButton *b : h->barraTitolo()->pulsantiAzione())
            testi.append(b->text().isEmpty() ? b->toolTip() : b->text());
        return testi;
    }
    static QToolButton *azione(Home *h, const QString &testo)
    {
        for (QToolButton *b : h->barraTitolo()->pulsantiAzione())
            if (b->text() == testo || b->toolTip() == testo)
                return b;
        return nullptr;
    }
};

namespace {

const QColor arancione(0xFF, 0x7F, 0x2A);
const QColor rosso(0xD3, 0x2F, 0x2F);

// The clock of the double back press, moved by hand.
struct OrologioProva
{
    static inline std::chrono::steady_clock::time_point ora{std::chrono::hours(1)};
};

} // namespace

class TstHome : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<prova::Ambiente> amb;
    std::unique_ptr<tk::CatturaConsole> console;
    Home *home = nullptr;

    // Logs `tessera` in on a channel of its own, as the login page does.
    void accedi(const QString &tessera, const QString &password)
    {
        auto c = std::make_shared<Connessione>([](const QString &) {}, amb->server.indirizzo().toString());
        QCoro::waitFor(c->start());
        const QString ruoli = QCoro::waitFor(c->send("login_v2||" + tessera + "||" + password));
        QVERIFY(ruoli != "no");
        c->utente = tessera;
        c->password = password;
        DatiGlobali::connessione = c;
        DatiGlobali::ruoliUtente = ruoli;
        DatiGlobali::tesseraUtente = tessera;
        DatiGlobali::ultimaModifica = QCoro::waitFor(c->send("get_data"));
        DatiGlobali::arciere = *json::decodifica(QCoro::waitFor(c->send("get_all")));
    }
    // The assistance entry of the archers' administration.
    void entraInAssistenza(const QString &assistito)
    {
        const std::shared_ptr<Connessione> c = DatiGlobali::connessione;
        const QString ruoli = QCoro::waitFor(c->send("login_admin||" + assistito));
        QVERIFY(ruoli != "no");
        const QString stamp = QCoro::waitFor(c->send("get_data"));
        const QString record = QCoro::waitFor(c->send("get_all"));
        DatiGlobali::tesseraAdminAssistenza = DatiGlobali::tesseraUtente;
        DatiGlobali::tesseraUtente = assistito;
        DatiGlobali::ruoliUtente = ruoli;
        DatiGlobali::arciere = *json::decodifica(record);
        DatiGlobali::ultimaModifica = stamp;
        QCoro::waitFor(c->send("set_ultimo_aggiornamento_del_client||" + stamp));
        DatiGlobali::triggerAggiornamento.incrementa();
    }
    // Opens the shell and waits for its first board load and its photo load.
    void apriHome()
    {
        home = new Home;
        amb->apri(home);
        QTRY_VERIFY_WITH_TIMEOUT(amb->server.comandiRicevuti().contains("get_messaggi_bacheca||2||0||None"), 10000);
        const int foto = DatiGlobali::tesseraUtente.value_or(QString()).isEmpty() ? 0 : 1;
        QTRY_VERIFY_WITH_TIMEOUT(amb->server.comandiRicevuti().count("get_hash_foto_profilo") >= foto
                                     && !DatiGlobali::connessione->isOccupato(), 10000);
        amb->server.svuotaComandiRicevuti();
    }
    QStringList comandi() const { return amb->server.comandiRicevuti(); }
    QStringList barre() const
    {
        QStringList testi;
        for (tk::BarraMessaggio *b : tk::Overlay::di(amb->finestra.get())->barre())
            testi.append(b->testo());
        return testi;
    }
    // Away (hidden) and back: the toolkit's "resumed".
    void nascondiEMostra()
    {
        amb->finestra->hide();
        QTRY_COMPARE(tk::OsservatoreCicloVita::istanza().stato(), tk::CicloVita::Paused);
        amb->finestra->show();
        QTRY_COMPARE(tk::OsservatoreCicloVita::istanza().stato(), tk::CicloVita::Resumed);
    }

private slots:
    void init();
    void cleanup();

    void pushRisincronizza_data();
    void pushRisincronizza();
    void guasto_pushConRispostaRifiutataNonSovrascrive_data();
    void guasto_pushConRispostaRifiutataNonSovrascrive();
    void pushToken_data();
    void pushToken();
    void anteprimaBacheca_data();
    void anteprimaBacheca();
    void anteprimaBachecaNonValidaResta();
    void esciAssistenza_data();
    void esciAssistenza();
    void risveglioInAssistenza();
    void risveglioSenzaCanale_data();
    void risveglioSenzaCanale();
    void risveglioConCanaleCaduto();
    void guasto_cambioFocusNonERisveglio();
    void doppioIndietro_data();
    void doppioIndietro();
    void pagine();
    void guasto_escInUnaTendinaNonEsce_data();
    void guasto_escInUnaTendinaNonEsce();
    void guasto_barraInferioreDaTastiera_data();
    void guasto_barraInferioreDaTastiera();
    void fuocoSegueLaSchedaScelta_data();
    void fuocoSegueLaSchedaScelta();
    void primoTabSullaBarraDelTitolo_data();
    void primoTabSullaBarraDelTitolo();
    void sessioneChiusaDalServer_data();
    void sessioneChiusaDalServer();
    void esciConModificheInSospeso_data();
    void esciConModificheInSospeso();
    void avvisoConTestoDaCopiare_data();
    void avvisoConTestoDaCopiare();
    void riaccessoRifiutatoDopoCambioPassword();
    void serverRiavviatoSottoUnDispositivoFermo();
};

void TstHome::init()
{
    amb = std::make_unique<prova::Ambiente>();
    QString errore;
    QVERIFY2(amb->avvia(&errore), qPrintable(errore));
    amb->server.aggiungiArciere("900", "capo", "A_", R"({"tessera":"900","nome":"Anna","cognome":"Bianchi"})");
    console = std::make_unique<tk::CatturaConsole>();
    Home::orologio = [] { return OrologioProva::ora; };
}

void TstHome::cleanup()
{
    home = nullptr;
    console.reset();
    amb.reset();
    Home::orologio = [] { return std::chrono::steady_clock::now(); };
}

void TstHome::pushRisincronizza_data()
{
    QTest::addColumn<bool>("nuovoStamp");
    QTest::newRow("same stamp") << false;
    QTest::newRow("new stamp") << true;
}

void TstHome::pushRisincronizza()
{
    QFETCH(bool, nuovoStamp);
    accedi("100", "segreta");
    apriHome();
    const int contatore = DatiGlobali::triggerAggiornamento.value();

    if (nuovoStamp) {
        // Another device of the same archer stores its trainings: the server tells this session.
        Connessione altro([](const QString &) {}, amb->server.indirizzo().toString());
        QCoro::waitFor(altro.start());
        QCoro::waitFor(altro.send("login_v2||100||segreta"));
        QCoro::waitFor(altro.send(R"(set_vet||[[],[{"data":"01-02-2025","descrizione":"nota"}],[]])"));
        amb->server.svuotaComandiRicevuti();
        QTRY_COMPARE_WITH_TIMEOUT(DatiGlobali::ultimaModifica, amb->server.stamp("100"), 10000);
        QTRY_COMPARE(DatiGlobali::triggerAggiornamento.value(), contatore + 1);
        QCOMPARE(prova::nomiComandi(comandi()), (QStringList{"get_data", "get_all"}));
        QVERIFY(DatiGlobali::arciere["vet"][1][0]["descrizione"] == Json("nota"));
        QVERIFY(Preferenze::testo("arciere_json").value_or(QString()).contains("nota"));
        QCOMPARE(Preferenze::testo("ultima_modifica"), std::optional<QString>(amb->server.stamp("100")));
        QCoro::waitFor(altro.stop());
        return;
    }
    amb->server.inviaPush("100", srv::tokenDatiArciere);
    QTRY_COMPARE(comandi(), QStringList{"get_data"});
    QCOMPARE(DatiGlobali::triggerAggiornamento.value(), contatore);
    QVERIFY(!Preferenze::contiene("arciere_json"));
}

// The push and the resume went on over a "no" or an empty reply; the one session
// road keeps the record and writes one console line.
void TstHome::guasto_pushConRispostaRifiutataNonSovrascrive_data()
{
    QTest::addColumn<QString>("comando");
    QTest::addColumn<QString>("risposta");
    QTest::addColumn<QString>("errore");
    QTest::newRow("get_data no") << "get_data" << "no" << "il server non ha inviato la data dei dati";
    QTest::newRow("get_data empty") << "get_data" << "" << "il server non ha inviato la data dei dati";
    QTest::newRow("get_all no") << "get_all" << "no" << "il server non ha inviato la scheda dell'arciere";
    QTest::newRow("get_all empty") << "get_all" << "" << "il server non ha inviato la scheda dell'arciere";
    QTest::newRow("get_all of another card") << "get_all" << R"({"tessera":"999"})"
                                             << "la scheda ricevuta è di un'altra tessera";
}

void TstHome::guasto_pushConRispostaRifiutataNonSovrascrive()
{
    QFETCH(QString, comando);
    QFETCH(QString, risposta);
    QFETCH(QString, errore);
    accedi("100", "segreta");
    apriHome();
    DatiGlobali::ultimaModifica = QStringLiteral("stamp_vecchio");
    const Json prima = DatiGlobali::arciere;
    const int contatore = DatiGlobali::triggerAggiornamento.value();
    amb->server.rispostaFissa(comando, risposta);
    amb->server.inviaPush("100", srv::tokenDatiArciere);

    const QString riga = "Errore durante l'aggiornamento automatico: " + errore;
    QTRY_VERIFY_WITH_TIMEOUT(console->contiene(riga), 10000);
    QCOMPARE(console->righe().filter("Errore durante l'aggiornamento automatico: ").size(), 1);
    QVERIFY(DatiGlobali::arciere == prima);
    QCOMPARE(DatiGlobali::ultimaModifica, QStringLiteral("stamp_vecchio"));
    QCOMPARE(DatiGlobali::triggerAggiornamento.value(), contatore);
    QVERIFY(!Preferenze::contiene("arciere_json"));
}

// Each notice moves its own signal only; the board's also reloads the preview.
void TstHome::pushToken_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("segnale");   // index in `segnali()`
    QTest::addColumn<QStringList>("attesi");
    QTest::newRow("board") << "Aggiornamento_bacheca" << 1 << QStringList{"get_messaggi_bacheca||2||0||None"};
    QTest::newRow("accounts") << "Aggiornamento_contabilita" << 2 << QStringList{};
    QTest::newRow("warehouse") << "Aggiornamento_magazzino" << 3 << QStringList{};
}

void TstHome::pushToken()
{
    QFETCH(QString, token);
    QFETCH(int, segnale);
    QFETCH(QStringList, attesi);
    accedi("100", "segreta");
    apriHome();
    amb->server.aggiungiMessaggioBacheca("Gara sociale", "Domenica alle 9");
    const std::array<ContatoreOsservabile *, 5> segnali = {&DatiGlobali::triggerAggiornamento, &Cambiamenti::bacheca,
                                                           &Cambiamenti::contabilita, &Cambiamenti::magazzino,
                                                           &Cambiamenti::ruoli};
    std::array<int, 5> prima{};
    for (size_t i = 0; i < segnali.size(); ++i)
        prima[i] = segnali[i]->value();
    amb->server.inviaPush("100", token);
    QTRY_COMPARE(segnali[size_t(segnale)]->value(), prima[size_t(segnale)] + 1);
    QTRY_COMPARE(comandi(), attesi);
    QTRY_COMPARE(int(ProvaHome::messaggi(home).size()), attesi.isEmpty() ? 0 : 1);
    // Raised once only, and no other kind.
    QCoreApplication::processEvents();
    for (size_t i = 0; i < segnali.size(); ++i)
        QCOMPARE(segnali[i]->value(), prima[i] + (int(i) == segnale ? 1 : 0));
}

void TstHome::anteprimaBacheca_data()
{
    QTest::addColumn<int>("messaggi");            // messages on the board
    QTest::addColumn<QString>("rispostaFissa");   // "-" = the server's own reply
    QTest::addColumn<QStringList>("titoli");
    QTest::newRow("three messages: the newest two")
        << 3 << "-" << QStringList{"Senza Titolo", "Messaggio 2"};
    QTest::newRow("empty board") << 0 << "-" << QStringList{};
    QTest::newRow("reply []") << 2 << "[]" << QStringList{};
    QTest::newRow("reply no") << 2 << "no" << QStringList{};
    QTest::newRow("empty reply") << 2 << "" << QStringList{};
}

void TstHome::anteprimaBacheca()
{
    QFETCH(int, messaggi);
    QFETCH(QString, rispostaFissa);
    QFETCH(QStringList, titoli);
    for (int i = 1; i <= messaggi; ++i)
        amb->server.aggiungiMessaggioBacheca(i == 3 ? QString() : QStringLiteral("Messaggio %1").arg(i),
                                             "testo", i == 2 ? R"(["a.pdf"])" : "[]");
    if (rispostaFissa != "-")
        amb->server.rispostaFissa("get_messaggi_bacheca", rispostaFissa);
    accedi("100", "segreta");
    apriHome();

    QStringList ricevuti;
    for (const Json &m : ProvaHome::messaggi(home))
        ricevuti.append(json::testo(m, "titolo").isEmpty() ? "Senza Titolo" : json::testo(m, "titolo"));
    QCOMPARE(ricevuti, titoli);
    // The dashboard shows what the shell holds, handed over as data.
    QVERIFY(ProvaHome::dashboard(home)->messaggi() == ProvaHome::messaggi(home));
    QTRY_COMPARE(ProvaHome::dashboard(home)->findChildren<QLabel *>("titoloMessaggio").size(),
                 int(titoli.size()));
}

void TstHome::anteprimaBachecaNonValidaResta()
{
    amb->server.aggiungiMessaggioBacheca("Primo", "testo");
    accedi("100", "segreta");
    apriHome();
    QCOMPARE(int(ProvaHome::messaggi(home).size()), 1);
    amb->server.rispostaFissa("get_messaggi_bacheca", "{rotto");
    amb->server.inviaPush("100", srv::tokenBacheca);
    QTRY_VERIFY(console->contiene("Errore caricamento ultimi messaggi bacheca: "));
    QCOMPARE(int(ProvaHome::messaggi(home).size()), 1);
}

void TstHome::esciAssistenza_data()
{
    QTest::addColumn<QString>("rispostaLogin");   // "-" = the server's own reply
    QTest::addColumn<bool>("esce");
    QTest::newRow("login accepted") << "-" << true;
    QTest::newRow("login refused") << "no" << false;
    QTest::newRow("too many attempts") << "Troppi tentativi, riprova tra qualche minuto." << false;
}

void TstHome::esciAssistenza()
{
    QFETCH(QString, rispostaLogin);
    QFETCH(bool, esce);
    accedi("900", "capo");
    entraInAssistenza("100");
    apriHome();

    QTRY_COMPARE(ProvaHome::titolo(home), QStringLiteral(" MODALITÀ ASSISTENZA"));
    QTRY_COMPARE(ProvaHome::coloreBarra(home), rosso);
    QCOMPARE(ProvaHome::azioni(home), QStringList{"Esci"});
    QCOMPARE(json::testo(DatiGlobali::arciere, "nome"), QStringLiteral("Mario"));

    if (rispostaLogin != "-")
        amb->server.rispostaFissa("login", rispostaLogin);
    QTest::mouseClick(ProvaHome::azione(home, "Esci"), Qt::LeftButton);

    if (!esce) {
        QTRY_COMPARE(comandi(), QStringList{"login||900||***"});
        QTRY_VERIFY(!tk::Overlay::di(amb->finestra.get())->modaleInCima());
        QCOMPARE(DatiGlobali::tesseraAdminAssistenza, std::optional<QString>("900"));
        QCOMPARE(DatiGlobali::tesseraUtente, std::optional<QString>("100"));
        QCOMPARE(ProvaHome::azioni(home), QStringList{"Esci"});
        QCOMPARE(ProvaHome::coloreBarra(home), rosso);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!DatiGlobali::tesseraAdminAssistenza, 10000);
    // (The photo load of the new card may come in between: it is checked below.)
    QStringList sessione = prova::nomiComandi(comandi());
    sessione.removeAll(QStringLiteral("get_hash_foto_profilo"));
    QCOMPARE(sessione, (QStringList{"login", "get_data", "get_all", "set_ultimo_aggiornamento_del_client"}));
    QCOMPARE(comandi().first(), QStringLiteral("login||900||***"));
    QCOMPARE(DatiGlobali::tesseraUtente, std::optional<QString>("900"));
    QCOMPARE(DatiGlobali::ruoliUtente, QStringLiteral("A_"));
    QCOMPARE(json::testo(DatiGlobali::arciere, "nome"), QStringLiteral("Anna"));
    QCOMPARE(DatiGlobali::ultimaModifica, amb->server.stamp("900"));
    QVERIFY(Preferenze::testo("arciere_json").value_or(QString()).contains("Anna"));
    QTRY_COMPARE(ProvaHome::titolo(home), QStringLiteral(" Saettix"));
    QTRY_COMPARE(ProvaHome::coloreBarra(home), arancione);
    QCOMPARE(ProvaHome::azioni(home), QStringList{"Menu"});
    QTRY_VERIFY(!tk::Overlay::di(amb->finestra.get())->modaleInCima());
    // The session changed archer: the shell loads the administrator's photo.
    QTRY_VERIFY(comandi().contains("get_hash_foto_profilo") && !DatiGlobali::connessione->isOccupato());
}

void TstHome::risveglioInAssistenza()
{
    accedi("900", "capo");
    entraInAssistenza("100");
    apriHome();
    nascondiEMostra();
    QTRY_VERIFY_WITH_TIMEOUT(!DatiGlobali::tesseraAdminAssistenza, 10000);
    QVERIFY(console->contiene("App risvegliata dallo standby. Ripristino la connessione..."));
    // First the record is checked, then the administrator logs in again.
    QCOMPARE(prova::nomiComandi(comandi()).mid(0, 2), (QStringList{"get_data", "login"}));
    QTRY_COMPARE(ProvaHome::coloreBarra(home), arancione);
}

void TstHome::risveglioSenzaCanale_data()
{
    QTest::addColumn<bool>("manutenzione");
    QTest::addColumn<QString>("host");   // "" = the server's address
    QTest::addColumn<bool>("ricostruito");
    QTest::newRow("configuration fine") << false << "" << true;
    QTest::newRow("maintenance") << true << "" << false;
    QTest::newRow("host manutenzione") << false << "manutenzione" << false;
}

void TstHome::risveglioSenzaCanale()
{
    QFETCH(bool, manutenzione);
    QFETCH(QString, host);
    QFETCH(bool, ricostruito);
    accedi("100", "segreta");
    apriHome();
    QCoro::waitFor(DatiGlobali::connessione->stop());
    DatiGlobali::connessione.reset();
    QVERIFY(amb->server.impostaConfigurazione(host.isEmpty() ? amb->server.indirizzo().toString() : host,
                                              "4.0.0", manutenzione));
    console->svuota();

    nascondiEMostra();
    QTRY_VERIFY(console->contiene("Connessione persa durante lo standby. Riprovo a connettermi..."));
    QVERIFY(console->contiene("Controllo connessione al risveglio..."));
    if (!ricostruito) {
        // Nothing to wait for but the configuration: a later push must find no channel.
        QTRY_VERIFY(!console->contiene("Connessione ristabilita con successo!") && !DatiGlobali::connessione);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(console->contiene("Connessione ristabilita con successo!"), 10000);
    QVERIFY(DatiGlobali::connessione);
    QVERIFY(ProvaHome::connesso(home));
    QVERIFY(DatiGlobali::connessione->callbackNotifiche);
    QTRY_COMPARE(amb->server.sessioniAperte(), 1);
}

// The kept channel fails on wake (the resent copy too): the wake says so and the shell
// counts as not connected; the next wake that reaches the server counts it connected again.
void TstHome::risveglioConCanaleCaduto()
{
    accedi("100", "segreta");
    apriHome();
    console->svuota();
    amb->server.chiudiDopoRicezione("get_data", 2);
    nascondiEMostra();
    QTRY_VERIFY_WITH_TIMEOUT(console->contiene("Impossibile ristabilire la connessione al risveglio: "), 10000);
    QVERIFY(!ProvaHome::connesso(home));
    console->svuota();
    nascondiEMostra();
    QTRY_VERIFY_WITH_TIMEOUT(ProvaHome::connesso(home), 10000);
    QVERIFY(console->contiene("Controllo connessione al risveglio..."));
    QVERIFY(!console->contiene("Impossibile ristabilire la connessione al risveglio: "));
}

void TstHome::guasto_cambioFocusNonERisveglio()
{
    accedi("100", "segreta");
    apriHome();
    console->svuota();
    QWidget altra;
    altra.resize(200, 200);
    altra.show();
    altra.activateWindow();
    QApplication::setActiveWindow(&altra);
    amb->finestra->activateWindow();
    QApplication::setActiveWindow(amb->finestra.get());
    tk::OsservatoreCicloVita::istanza().valutaOra();
    QCoreApplication::processEvents();
    QVERIFY(!console->contiene("App risvegliata dallo standby. Ripristino la connessione..."));
    QVERIFY(comandi().isEmpty());
}

void TstHome::doppioIndietro_data()
{
    QTest::addColumn<int>("intervalloMs");
    QTest::addColumn<bool>("esce");
    QTest::newRow("1.5 s apart") << 1500 << true;
    QTest::newRow("exactly 2 s apart") << 2000 << true;
    QTest::newRow("2.5 s apart") << 2500 << false;
}

void TstHome::doppioIndietro()
{
    QFETCH(int, intervalloMs);
    QFETCH(bool, esce);
    accedi("100", "segreta");
    apriHome();

    QTest::keyClick(amb->finestra.get(), Qt::Key_Escape);
    QTRY_COMPARE(barre(), QStringList{"Premi di nuovo per uscire"});
    QCOMPARE(tk::Overlay::di(amb->finestra.get())->barre().first()->opzioni().durata, 2000ms);
    QVERIFY(amb->finestra->isVisible());
    QCOMPARE(amb->navigatore->cima(), home);

    OrologioProva::ora += std::chrono::milliseconds(intervalloMs);
    QTest::keyClick(amb->finestra.get(), Qt::Key_Escape);
    if (esce) {
        QTRY_VERIFY(!amb->finestra->isVisible());
        QCOMPARE(comandi(), QStringList{"exit"});
        return;
    }
    QTRY_COMPARE(barre(), QStringList{"Premi di nuovo per uscire"});
    QVERIFY(amb->finestra->isVisible());
    QVERIFY(comandi().isEmpty());
    // The hint re-armed the exit: a quick third press leaves.
    OrologioProva::ora += 500ms;
    QTest::keyClick(amb->finestra.get(), Qt::Key_Escape);
    QTRY_VERIFY(!amb->finestra->isVisible());
    QCOMPARE(comandi(), QStringList{"exit"});
}

void TstHome::pagine()
{
    accedi("100", "segreta");
    apriHome();
    tk::BarraNavigazione *nav = ProvaHome::navigazione(home);
    QCOMPARE(ProvaHome::pagina(home), 1);
    QCOMPARE(nav->indice(), 1);
    QCOMPARE(ProvaHome::azioni(home), QStringList{"Menu"});
    QVERIFY(!home->pulsanteFlottante()->isVisible());

    // The drawer opens from the right, 85 % wide.
    QTest::mouseClick(ProvaHome::azione(home, "Menu"), Qt::LeftButton);
    QTRY_VERIFY(tk::Drawer::aperto(home));
    QCOMPARE(tk::Drawer::aperto(home)->opzioniDrawer().lato, tk::Drawer::Lato::Destro);
    QCOMPARE(tk::Drawer::aperto(home)->opzioniDrawer().frazione, 0.85);
    tk::Drawer::chiudi(home);
    QTRY_VERIFY(!tk::Drawer::aperto(home));

    // "Gare" animates to page 2: no drawer button there, no floating button.
    tk::GestoreTema::impostaAnimazioni(true);
    QTest::mouseClick(nav, Qt::LeftButton, {}, nav->rettangoloVoce(2).center());
    QVERIFY(ProvaHome::vista(home)->inAnimazione());
    QTRY_COMPARE(ProvaHome::pagina(home), 2);
    tk::GestoreTema::impostaAnimazioni(false);
    QTRY_COMPARE(nav->indice(), 2);
    QTRY_VERIFY(ProvaHome::azioni(home).isEmpty());
    QVERIFY(!home->pulsanteFlottante()->isVisible());

    QTest::mouseClick(nav, Qt::LeftButton, {}, nav->rettangoloVoce(0).center());
    QTRY_COMPARE(ProvaHome::pagina(home), 0);
    QTRY_VERIFY(home->pulsanteFlottante()->isVisible());
    QCOMPARE(home->pulsanteFlottante()->toolTip(), QStringLiteral("Aggiungi Arco"));
    QVERIFY(ProvaHome::azioni(home).isEmpty());

    QTest::mouseClick(nav, Qt::LeftButton, {}, nav->rettangoloVoce(1).center());
    QTRY_COMPARE(ProvaHome::pagina(home), 1);
    QTRY_COMPARE(ProvaHome::azioni(home), QStringList{"Menu"});
    QVERIFY(!home->pulsanteFlottante()->isVisible());
    // The dashboard kept its page alive all along.
    QVERIFY(ProvaHome::dashboard(home));
    QCOMPARE(ProvaHome::dashboard(home)->findChild<QLabel *>("nome")->text(), QStringLiteral("Mario"));
}

// On "Hub Allenamenti" an Esc that closed the "Sorgente" drop-down also armed the
// exit, and a second one in "Periodo" ended the program: closing a drop-down is all
// it does now; an Esc on the page still arms the exit.
void TstHome::guasto_escInUnaTendinaNonEsce_data()
{
    QTest::addColumn<QStringList>("tendine");
    QTest::newRow("Sorgente") << QStringList{"menuSorgente"};
    QTest::newRow("Sorgente, poi Periodo") << QStringList{"menuSorgente", "menuPeriodo"};
}

void TstHome::guasto_escInUnaTendinaNonEsce()
{
    QFETCH(QStringList, tendine);
    accedi("100", "segreta");
    apriHome();
    QTest::keyClick(amb->finestra->windowHandle(), Qt::Key_4, Qt::ControlModifier);
    QTRY_COMPARE(ProvaHome::pagina(home), 3);
    for (const QString &nome : tendine) {
        QComboBox *tendina = nullptr;
        QTRY_VERIFY((tendina = amb->finestra->findChild<QComboBox *>(nome)) && tendina->isVisible());
        tendina->setFocus(Qt::TabFocusReason);
        tendina->showPopup();
        QTRY_VERIFY(tendina->view()->isVisible());
        QTest::keyClick(amb->finestra->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!tendina->view()->isVisible());
        QCoreApplication::processEvents();
        QVERIFY2(barre().isEmpty(), qPrintable(barre().join(", ")));
        QVERIFY(amb->finestra->isVisible());
    }
    QVERIFY(comandi().isEmpty());
    QTest::keyClick(amb->finestra->windowHandle(), Qt::Key_Escape);
    QTRY_COMPARE(barre(), QStringList{"Premi di nuovo per uscire"});
    QVERIFY(comandi().isEmpty());
}

// "Archi", "Gare" and "Allenamenti" could not be reached by keyboard: the bar is in the
// Tab order (each item a stop, Return taps it) and Ctrl+1..4 or Alt+1..4 switch pages.
void TstHome::guasto_barraInferioreDaTastiera_data()
{
    QTest::addColumn<int>("tasto");
    QTest::addColumn<int>("modificatore");
    QTest::addColumn<int>("pagina");
    QTest::newRow("Ctrl+1 Archi") << int(Qt::Key_1) << int(Qt::ControlModifier) << 0;
    QTest::newRow("Ctrl+3 Gare") << int(Qt::Key_3) << int(Qt::ControlModifier) << 2;
    QTest::newRow("Ctrl+4 Allenamenti") << int(Qt::Key_4) << int(Qt::ControlModifier) << 3;
    QTest::newRow("Alt+3 Gare") << int(Qt::Key_3) << int(Qt::AltModifier) << 2;
    QTest::newRow("Alt+1 Archi") << int(Qt::Key_1) << int(Qt::AltModifier) << 0;
}

void TstHome::guasto_barraInferioreDaTastiera()
{
    QFETCH(int, tasto);
    QFETCH(int, modificatore);
    QFETCH(int, pagina);
    accedi("100", "segreta");
    apriHome();
    QTest::keyClick(amb->finestra->windowHandle(), Qt::Key(tasto), Qt::KeyboardModifiers(modificatore));
    QTRY_COMPARE(ProvaHome::pagina(home), pagina);
    QTest::keyClick(amb->finestra->windowHandle(), Qt::Key_2, Qt::KeyboardModifiers(modificatore));
    QTRY_COMPARE(ProvaHome::pagina(home), 1);

    // By Tab from the title bar: the bar's items come round, "Gare" is the third.
    tk::BarraNavigazione *nav = ProvaHome::navigazione(home);
    ProvaHome::azione(home, "Menu")->setFocus(Qt::TabFocusReason);
    int passi = 0;
    while (QApplication::focusWidget() != nav && passi++ < 200)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), nav);
    QCOMPARE(nav->voceConFocus(), 0);
    QTest::keyClick(nav, Qt::Key_Tab);
    QTest::keyClick(nav, Qt::Key_Tab);
    QCOMPARE(nav->voceConFocus(), 2);
    QTest::keyClick(nav, Qt::Key_Return);
    QTRY_COMPARE(ProvaHome::pagina(home), 2);
}

// Mended: with the focus on "Archi" of the bar, Ctrl+3 showed "Gare" and left the ring on
// "Archi" (Space went back there). The focus follows the tab chosen: on the bar's item when
// the bar has it, else (from the title bar's ☰, also when ☰ goes) into the page shown.
void TstHome::fuocoSegueLaSchedaScelta_data()
{
    QTest::addColumn<int>("tasto");
    QTest::addColumn<int>("modificatore");
    QTest::addColumn<bool>("dallaBarra");
    QTest::addColumn<int>("pagina");
    QTest::newRow("Ctrl+3 dalla barra") << int(Qt::Key_3) << int(Qt::ControlModifier) << true << 2;
    QTest::newRow("Alt+4 dalla barra") << int(Qt::Key_4) << int(Qt::AltModifier) << true << 3;
    QTest::newRow("Ctrl+2 dalla barra") << int(Qt::Key_2) << int(Qt::ControlModifier) << true << 1;
    QTest::newRow("Ctrl+1 dalla pagina") << int(Qt::Key_1) << int(Qt::ControlModifier) << false << 0;
    // ☰ goes with Home's page: the focus it held went by Tab to the bar's "Archi".
    QTest::newRow("Ctrl+3 dal menu") << int(Qt::Key_3) << int(Qt::ControlModifier) << false << 2;
}

void TstHome::fuocoSegueLaSchedaScelta()
{
    QFETCH(int, tasto);
    QFETCH(int, modificatore);
    QFETCH(bool, dallaBarra);
    QFETCH(int, pagina);
    accedi("100", "segreta");
    apriHome();
    tk::BarraNavigazione *nav = ProvaHome::navigazione(home);
    if (dallaBarra) {
        nav->setFocus(Qt::TabFocusReason);   // on "Archi"
        QCOMPARE(nav->voceConFocus(), 0);
    } else {
        ProvaHome::azione(home, "Menu")->setFocus(Qt::TabFocusReason);
    }
    QTest::keyClick(amb->finestra->windowHandle(), Qt::Key(tasto), Qt::KeyboardModifiers(modificatore));
    QTRY_COMPARE(ProvaHome::pagina(home), pagina);
    QTRY_VERIFY(!ProvaHome::vista(home)->inAnimazione());
    QWidget *f = QApplication::focusWidget();
    if (dallaBarra) {
        QCOMPARE(f, static_cast<QWidget *>(nav));
        QCOMPARE(nav->voceConFocus(), pagina);
        // Space taps the item with the ring: the page stays.
        QTest::keyClick(nav, Qt::Key_Space);
        QTRY_VERIFY(!ProvaHome::vista(home)->inAnimazione());
        QCOMPARE(ProvaHome::pagina(home), pagina);
    } else {
        QWidget *mostrata = ProvaHome::vista(home)->pagina(pagina);
        QVERIFY(mostrata);
        // On the new page, or on the bar's item of that page.
        QTRY_VERIFY2((f = QApplication::focusWidget())
                         && (f == mostrata || mostrata->isAncestorOf(f) || (f == nav && nav->voceConFocus() == pagina)),
                     f ? qPrintable(QStringLiteral("%1 %2").arg(f->metaObject()->className()).arg(nav->voceConFocus()))
                   : "nessuno");
    }
}

// After a login the first Tab on Home goes to the title bar, every time, also once the
// board and the photo have come (reported landing on the bottom bar's "Archi").
void TstHome::primoTabSullaBarraDelTitolo_data()
{
    QTest::addColumn<bool>("dopoLaBacheca");
    QTest::newRow("appena aperta") << false;
    QTest::newRow("bacheca e foto arrivate") << true;
}

void TstHome::primoTabSullaBarraDelTitolo()
{
    QFETCH(bool, dopoLaBacheca);
    accedi("100", "segreta");
    home = new Home;
    amb->apri(home);
    QTRY_VERIFY(QApplication::focusWidget() && amb->finestra->isAncestorOf(QApplication::focusWidget()));
    if (dopoLaBacheca) {
        QTRY_VERIFY_WITH_TIMEOUT(amb->server.comandiRicevuti().contains("get_messaggi_bacheca||2||0||None"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(amb->server.comandiRicevuti().count("get_hash_foto_profilo") >= 1
                                     && !DatiGlobali::connessione->isOccupato(), 10000);
        prova::giri(3);
    }
    QTest::keyClick(amb->finestra->windowHandle(), Qt::Key_Tab);
    QWidget *f = QApplication::focusWidget();
    QVERIFY2(f && ProvaHome::barra(home)->isAncestorOf(f), f ? qPrintable(f->objectName() + " " + f->metaObject()->className()) : "nessuno");
    QCOMPARE(f, static_cast<QWidget *>(ProvaHome::azione(home, "Menu")));
}

QTEST_MAIN(TstHome)
// The server ends the session (the card deleted, its password changed on another
// device, its place taken by the card's logins on too many devices): the shell says why
// and the login page takes its place; nothing logs in again.
void TstHome::sessioneChiusaDalServer_data()
{
    QTest::addColumn<QString>("azione");
    QTest::addColumn<QString>("messaggio");
    QTest::newRow("tessera eliminata") << "delate_arciere||100"
                                       << "La tua tessera è stata eliminata dal club: la sessione è stata chiusa.";
    QTest::newRow("password cambiata altrove")
        << "change_pass||segreta||nuovapass1"
        << "La password di questa tessera è stata cambiata: accedi di nuovo con la nuova password.";
    QTest::newRow("troppi dispositivi") << "" << "Questa tessera è stata usata su troppi dispositivi: accedi di nuovo.";
}

void TstHome::sessioneChiusaDalServer()
{
    QFETCH(QString, azione);
    QFETCH(QString, messaggio);
    accedi("100", "segreta");
    apriHome();
    const bool eliminata = azione.startsWith("delate");
    std::vector<std::unique_ptr<Connessione>> altri;
    // The card's further logins elsewhere: with the eighth the home's session, used least
    // recently, gives way.
    for (int i = 0; i < (azione.isEmpty() ? 8 : 1); ++i) {
        altri.push_back(std::make_unique<Connessione>([](const QString &) {}, amb->server.indirizzo().toString()));
        QCoro::waitFor(altri.back()->start());
        QVERIFY(QCoro::waitFor(altri.back()->send(eliminata ? "login_v2||900||capo" : "login_v2||100||segreta")) != "no");
    }
    amb->server.svuotaComandiRicevuti();
    if (!azione.isEmpty())
        QCOMPARE(QCoro::waitFor(altri.back()->send(azione)), QStringLiteral("ok"));

    QTRY_VERIFY(qobject_cast<LoginPage *>(amb->navigatore->cima()));
    QTRY_VERIFY(barre().contains(messaggio));
    QCOMPARE(prova::nomiComandi(comandi()).filter(QRegularExpression("^login")), QStringList{});
    for (const auto &altro : altri)
        QCoro::waitFor(altro->stop());
}

// "Esci" with changes the server has not taken says they stay for this card.
void TstHome::esciConModificheInSospeso_data()
{
    QTest::addColumn<bool>("inSospeso");
    QTest::newRow("con modifiche in sospeso") << true;
    QTest::newRow("senza") << false;
}

void TstHome::esciConModificheInSospeso()
{
    QFETCH(bool, inSospeso);
    accedi("100", "segreta");
    apriHome();
    if (inSospeso) {
        amb->server.rispostaFissa("set_archi", "no");
        DatiGlobali::arciere["Archi"] = Json::array({Json{{"tipo", "Olimpico"}, {"libbre", "34"}}});
        QVERIFY(!QCoro::waitFor(ArchivioRecord::salvaArchi()).inviato);
    }
    ProvaHome::logout(home);
    QTRY_VERIFY(qobject_cast<LoginPage *>(amb->navigatore->cima()));
    const QString testo = QStringLiteral("Ci sono modifiche non ancora inviate al server: verranno inviate al "
                                         "prossimo accesso con questa tessera.");
    if (inSospeso)
        QTRY_VERIFY(barre().contains(testo));
    QCoreApplication::processEvents();
    QCOMPARE(barre().contains(testo), inSospeso);
    // Taken, for the tests after this one (the pending state is the process's).
    SessioneUtente::confermaInvio(ParteRecord::Archi, SessioneUtente::valoreParte(ParteRecord::Archi));
}

// What the session tells the user of their data: a plain notice is a message bar; one
// with a text of theirs that did not stand keeps that text in a dialog, copied by "Copia".
void TstHome::avvisoConTestoDaCopiare_data()
{
    QTest::addColumn<QString>("daCopiare");
    QTest::newRow("senza testo") << QString();
    QTest::newRow("con il testo dell'utente") << QStringLiteral("il mio feedback");
}

void TstHome::avvisoConTestoDaCopiare()
{
    QFETCH(QString, daCopiare);
    accedi("100", "segreta");
    apriHome();
    QVERIFY(DatiGlobali::avvisaUtente);
    const QString testo = QStringLiteral("Modifica non tenuta.");
    DatiGlobali::avvisaUtente(testo, daCopiare);
    if (daCopiare.isEmpty()) {
        QTRY_VERIFY(barre().contains(testo));
        QVERIFY(!amb->finestra->findChild<QPlainTextEdit *>("testoDaCopiare"));
        return;
    }
    QPlainTextEdit *campo = nullptr;
    QTRY_VERIFY((campo = amb->finestra->findChild<QPlainTextEdit *>("testoDaCopiare")));
    QCOMPARE(campo->toPlainText(), daCopiare);
    QVERIFY(campo->isReadOnly());
    QVERIFY(!barre().contains(testo));
    QPushButton *copia = nullptr;
    for (QPushButton *b : amb->finestra->findChildren<QPushButton *>())
        if (b->text() == QLatin1String("Copia"))
            copia = b;
    QVERIFY(copia);
    QGuiApplication::clipboard()->clear();
    copia->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), daCopiare);
    QVERIFY(amb->finestra->findChild<QPlainTextEdit *>("testoDaCopiare"));   // stays until "OK"
}

// Mended: with the password changed on another device while this one was offline with a
// change to send, the channel's re-login was refused every 30 s for ever, the device kept
// its page and was never told. It says so and returns to the login page; the change stays
// for this card, and nothing tries the old password again.
void TstHome::riaccessoRifiutatoDopoCambioPassword()
{
    accedi("100", "segreta");
    apriHome();
    amb->server.rispostaFissa("set_archi", "no");
    DatiGlobali::arciere["Archi"] = Json::array({Json{{"tipo", "Olimpico"}, {"libbre", "36"}}});
    QVERIFY(!QCoro::waitFor(ArchivioRecord::salvaArchi()).inviato);
    amb->server.rispostaFissa("set_archi", std::nullopt);
    QVERIFY(SessioneUtente::haModificheInSospeso());
    // Offline: the connection gone without a word; the password changes meanwhile.
    QCoro::waitFor(DatiGlobali::connessione->stop());
    QTRY_COMPARE(amb->server.sessioniAperte(), 0);
    {
        Connessione altro([](const QString &) {}, amb->server.indirizzo().toString());
        QCoro::waitFor(altro.start());
        QVERIFY(QCoro::waitFor(altro.send("login_v2||100||segreta")) != "no");
        QCOMPARE(QCoro::waitFor(altro.send("change_pass||segreta||nuovapass1")), QStringLiteral("ok"));
        QCoro::waitFor(altro.stop());
    }
    amb->server.svuotaComandiRicevuti();

    SessioneUtente::avviaInvioInSospeso();
    QTRY_VERIFY(qobject_cast<LoginPage *>(amb->navigatore->cima()));
    QTRY_VERIFY(barre().contains(QStringLiteral(
        "Accesso automatico rifiutato: la password di questa tessera è stata cambiata. Accedi di nuovo con la nuova "
        "password. Le modifiche non ancora inviate restano su questo dispositivo e verranno inviate al prossimo "
        "accesso con questa tessera.")));
    QVERIFY(SessioneUtente::haModificheInSospeso());
    QCOMPARE(prova::nomiComandi(comandi()).filter(QRegularExpression("^login")), QStringList{"login"});

    // The password back, and the change taken, for the tests after this one.
    amb->server.aggiungiArciere(QStringLiteral("100"), QStringLiteral("segreta"), QString(),
                                R"({"tessera":"100","nome":"Mario","cognome":"Rossi","Archi":[],"vet":[[],[],[],""]})");
    SessioneUtente::confermaInvio(ParteRecord::Archi, SessioneUtente::valoreParte(ParteRecord::Archi));
}

// Mended: an idle device did not reconnect after the server restarted until the user
// sent something, so it heard no notices and kept stale data. It reconnects by itself and
// reads what changed meanwhile.
void TstHome::serverRiavviatoSottoUnDispositivoFermo()
{
    accedi("100", "segreta");
    apriHome();
    // The session road, as the login runs it: it listens to the channel's reconnections.
    QVERIFY(QCoro::waitFor(DatiGlobali::sincronizzaArciere(DatiGlobali::connessione, "100", true)));
    const QString indirizzo = amb->server.indirizzo().toString();
    amb->server.ferma();
    srv::Opzioni o = srv::prova::opzioniProva(amb->cartella.filePath(QStringLiteral("dati")));
    o.versioneMinima = QStringLiteral("4.0.0");
    QString errore;
    QVERIFY2(srv::prova::avviaSuLoopback(amb->server, o, &errore), qPrintable(errore));
    QCOMPARE(amb->server.indirizzo().toString(), indirizzo);
    qputenv("SAETTIX_WEB_URL",
            QStringLiteral("https://%1:%2").arg(indirizzo).arg(amb->server.portaHttps()).toUtf8());
    Impostazioni::ricarica();
    // Changed while the device was away: no notice reaches it.
    const char *cambiato = R"({"tessera":"100","nome":"Mario","cognome":"Rossi","Archi":[],)"
                           R"("vet":[[],[{"data":"09-03-2026","tipo":"Indoor","score":[]}],[],""]})";
    amb->server.aggiungiArciere(QStringLiteral("100"), QStringLiteral("segreta"), QString(), cambiato);

    QTRY_COMPARE_WITH_TIMEOUT(amb->server.sessioniAperte(), 1, 15000);
    const auto dataLetta = [] {
        const Json p = DatiGlobali::arciere.value(Json::json_pointer("/vet/1/0/data"), Json());
        return p.is_string() ? QString::fromStdString(p.get<std::string>()) : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(dataLetta(), QStringLiteral("09-03-2026"), 15000);
    QVERIFY(console->contiene(QStringLiteral("Connessione ristabilita.")));
    amb->server.aggiungiArciere(QStringLiteral("100"), QStringLiteral("segreta"), QString(),
                                R"({"tessera":"100","nome":"Mario","cognome":"Rossi","Archi":[],"vet":[[],[],[],""]})");
}

#include "tst_home.moc"
