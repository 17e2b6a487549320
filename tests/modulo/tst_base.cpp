/*
 * Tests the app's base module against a loopback test server. It covers the theme saved in
 * preferences and how the root window and the module's first engine frame pick it up, and how
 * changing the theme stores its name. It also checks that text downloads are cached only for
 * successful answers, and how the generic web page hands addresses to the url_launcher channel.
 * initTestCase must run first: it points preferences at a temporary file, turns theme animations
 * off, starts the server, exports the CA file and an unreachable login address, then reloads the
 * settings. The temporary folder and the server are members, so they outlast all test functions.
 */
#include "gestore_rete.h"
#include "generic_web_view_page.h"
#include "impostazioni.h"
#include "preferenze.h"
#include "saettix_app.h"
#include "theme_manager.h"

#include "saettix_test_support.h"
#include "toolkit/canali.h"
#include "toolkit/console.h"
#include "toolkit/engine_api.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/overlay.h"
#include "toolkit/tema.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A page that stays below the opener, so the opener has somewhere to go back to.
class PaginaSotto : public tk::Pagina
{
protected:
    // Builds nothing: the page only has to sit on the navigator stack beneath the page under test.
    void costruisci(QWidget *) override {}
};

// One call recorded by the substitute url_launcher handler in apriBrowserEsterno: the method name
// and the "url" argument, which is an empty string when the argument is absent.
struct ChiamataCanale
{
    QString metodo;
    QString url;
};

} // namespace

// QTest runs each private slot as a test function; a slot ending in _data supplies the rows for
// the slot of the same name without the suffix.
class TestModuloBase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void temaSalvatoAllAvvio_data();
    void temaSalvatoAllAvvio();
    void primoFrameELaPaginaNelColoreDelTema_data();
    void primoFrameELaPaginaNelColoreDelTema();
    void cambioTemaSalvaIlNome();
    void scaricaTestoUsaLaCacheSoloPerIl200();
    void apriBrowserEsterno_data();
    void apriBrowserEsterno();

private:
    // Holds the preferences file and the server's data folder, and is removed with the test
    // object.
    QTemporaryDir m_dir;
    // Started on loopback in initTestCase; scaricaTestoUsaLaCacheSoloPerIl200 builds its URLs from
    // this server's address and HTTPS port.
    srv::Server m_server;
};

void TestModuloBase::initTestCase()
{
    // A failed check in initTestCase stops the whole run, since every path below lives in this
    // folder.
    QVERIFY(m_dir.isValid());
    // Every later read or write of tema_selezionato goes to this file inside the temporary folder.
    Preferenze::usaFile(m_dir.filePath("preferenze.ini"));
    // Animations stay off for the whole run, so applying a theme does not depend on timed
    // transitions before colours are read.
    tk::GestoreTema::impostaAnimazioni(false);
    QString errore;
    // The server keeps its data under "dati" in the temporary folder; on failure the error text is
    // printed with the failed check.
    QVERIFY2(srv::prova::avviaSuLoopback(m_server, srv::prova::opzioniProva(m_dir.filePath("dati")), &errore),
             qPrintable(errore));
    // Both variables are exported before the reload on the last line of this function.
    qputenv("SAETTIX_CA_FILE", srv::prova::fileCa().toUtf8());
    // The login page of the root must not reach anything real: no server listens here.
    qputenv("SAETTIX_WEB_URL", ("https://" + srv::prova::indirizzoSenzaServer() + ":1").toUtf8());
    // Comes after both qputenv calls, so the reloaded settings are read with those variables in
    // place.
    Impostazioni::ricarica();
}

void TestModuloBase::temaSalvatoAllAvvio_data()
{
    // An unknown name ("blu") and a missing key both fall back to Sistema.
    QTest::addColumn<QString>("salvato");
    QTest::addColumn<int>("modalita");
    QTest::newRow("dark") << "dark" << int(tk::ModalitaTema::Scuro);
    QTest::newRow("light") << "light" << int(tk::ModalitaTema::Chiaro);
    QTest::newRow("altro") << "blu" << int(tk::ModalitaTema::Sistema);
    // A null string marks the row where the key is removed instead of written.
    QTest::newRow("assente") << QString() << int(tk::ModalitaTema::Sistema);
}

void TestModuloBase::temaSalvatoAllAvvio()
{
    QFETCH(QString, salvato);
    QFETCH(int, modalita);
    // isNull, not isEmpty, tells the absent row apart from a stored value.
    if (salvato.isNull())
        Preferenze::rimuovi("tema_selezionato");
    else
        Preferenze::impostaTesto("tema_selezionato", salvato);

    // waitFor spins the event loop until init completes, so the notifier already holds the mode it
    // read.
    QCoro::waitFor(ThemeManager::init());
    QCOMPARE(int(ThemeManager::themeModeNotifier.valore()), modalita);

    // The root applies the mode before its first frame.
    tk::CatturaConsole cattura;
    Saettix radice;
    radice.resize(400, 300);
    // Expected darkness: Scuro always, Chiaro never, Sistema only when the system prefers dark; on
    // a light system row "assente" gives false and a page colour of #EDEDED.
    const bool scuro = modalita == int(tk::ModalitaTema::Scuro)
        || (modalita == int(tk::ModalitaTema::Sistema) && tk::GestoreTema::sistemaPreferisceScuro());
    // No event is processed between construction and these checks, so the constructor itself must
    // have applied the mode.
    QCOMPARE(tk::GestoreTema::istanza().scuroEffettivo(), scuro);
    QCOMPARE(tk::tema().sfondoPagina, QColor(scuro ? "#2C2C2C" : "#EDEDED"));
    QCOMPARE(radice.windowTitle(), QStringLiteral("Saettix"));
    // The root starts with exactly one page on its navigator.
    QCOMPARE(radice.navigatore()->profondita(), 1);
}

void TestModuloBase::primoFrameELaPaginaNelColoreDelTema_data()
{
    QTest::addColumn<QString>("salvato");
    QTest::addColumn<QColor>("sfondo");
    QTest::newRow("dark") << "dark" << QColor("#2C2C2C");
    QTest::newRow("light") << "light" << QColor("#EDEDED");
}

// The module's entry in an engine of its own: the first frame, after which the host shows
// its window, is already the login page (its fields laid out, its logo drawn) in the saved
// theme's background, whatever theme was in effect.
void TestModuloBase::primoFrameELaPaginaNelColoreDelTema()
{
    QFETCH(QString, salvato);
    QFETCH(QColor, sfondo);
    // The saved theme and the live one are set opposite, so a frame in the saved colour can only
    // come from reading the preference.
    Preferenze::impostaTesto("tema_selezionato", salvato);
    tk::GestoreTema::istanza().applica(salvato == "dark" ? tk::ModalitaTema::Chiaro : tk::ModalitaTema::Scuro,
                                       tk::Animato::No);

    // The {} initialiser zeroes every field not set below.
    SxProject progetto{};
    progetto.struct_size = sizeof(progetto);
    progetto.module_path = MODULO_APP;
    // The module's asset bundle lies beside it (the logo).
    const QByteArray asset = QFileInfo(QStringLiteral(MODULO_APP)).dir().filePath("saettix_assets").toUtf8();
    progetto.assets_path = asset.constData();
    // Creates a 320x200 view controller that loads the module at MODULO_APP with the asset folder
    // beside it.
    SxViewControllerRef controller = SxViewControllerCreate(320, 200, &progetto);
    QVERIFY(controller);
    struct Frame
    {
        QWidget *vista;
        QImage immagine;
        QRect campo, logo;   // in the view
    } frame{static_cast<QWidget *>(SxViewGetNativeWindow(SxViewControllerGetView(controller))), {}, {}, {}};
    QVERIFY(frame.vista);
    // Read in the callback, where the host shows its window.
    SxEngineSetNextFrameCallback(
        SxViewControllerGetEngine(controller),
        [](void *dati) {
            auto *f = static_cast<Frame *>(dati);
            f->immagine = f->vista->grab().toImage();
            // Maps a widget's rectangle into view coordinates; a null or hidden widget gives an
            // empty rectangle, which the checks below treat as not drawn.
            const auto inVista = [f](const QWidget *w) {
                return w && w->isVisibleTo(f->vista) ? QRect(w->mapTo(f->vista, QPoint()), w->size()) : QRect();
            };
            // Only the first visible match for each name is kept: once a rectangle is non-empty,
            // later widgets with that name are skipped.
            for (const QWidget *w : f->vista->findChildren<QWidget *>()) {
                if (w->objectName() == QLatin1String("campoTessera") && f->campo.isEmpty())
                    f->campo = inVista(w);
                if (w->objectName() == QLatin1String("logo") && f->logo.isEmpty())
                    f->logo = inVista(w);
            }
        },
        &frame);
    // QTRY_VERIFY keeps spinning the event loop, up to its default timeout, until the callback has
    // stored an image.
    QTRY_VERIFY(!frame.immagine.isNull());
    // A pixel near the top-left corner must already have the saved theme's background colour.
    QCOMPARE(frame.immagine.pixelColor(2, 2), sfondo);
    // The card field must be found and must start inside the captured image, so the login page was
    // laid out when the frame was drawn.
    QVERIFY2(!frame.campo.isEmpty() && frame.immagine.rect().contains(frame.campo.topLeft()),
             "il primo frame non ha il campo della tessera");
    QVERIFY2(!frame.logo.isEmpty(), "il primo frame non ha il logo");
    // The logo is drawn: some pixel of it is not the background.
    bool disegnato = false;
    // Scans the logo rectangle row by row and stops at the first pixel that differs from the
    // background; QRect's bottom and right are inclusive, hence <=.
    for (int y = frame.logo.top(); y <= frame.logo.bottom() && !disegnato; ++y)
        for (int x = frame.logo.left(); x <= frame.logo.right() && !disegnato; ++x)
            disegnato = frame.immagine.pixelColor(x, y) != sfondo;
    QVERIFY2(disegnato, "il logo del primo frame è vuoto");
    // Comes after the last check that reads from the view.
    SxViewControllerDestroy(controller);
}

void TestModuloBase::cambioTemaSalvaIlNome()
{
    // Storing Scuro and then Sistema shows that each change overwrites the stored name;
    // value_or("") turns a missing key into an empty string, which fails the comparison.
    QCoro::waitFor(ThemeManager::changeTheme(tk::ModalitaTema::Scuro));
    QCOMPARE(Preferenze::testo("tema_selezionato").value_or(""), QStringLiteral("dark"));
    QCoro::waitFor(ThemeManager::changeTheme(tk::ModalitaTema::Sistema));
    QCOMPARE(Preferenze::testo("tema_selezionato").value_or(""), QStringLiteral("system"));
    QCOMPARE(ThemeManager::themeModeNotifier.valore(), tk::ModalitaTema::Sistema);
}

void TestModuloBase::scaricaTestoUsaLaCacheSoloPerIl200()
{
    // An empty cache makes sure the first download really reaches the server.
    GestoreRete::svuotaCache();
    const QString base = QStringLiteral("https://%1:%2").arg(m_server.indirizzo().toString()).arg(m_server.portaHttps());

    // The first answer of the configuration endpoint contains primo.example.
    QVERIFY(m_server.impostaConfigurazione("primo.example", "4.0.0"));
    const QString primo = QCoro::waitFor(GestoreRete::scaricaTesto(base + "/app_config.json"));
    QVERIFY2(primo.contains("primo.example"), qPrintable(primo));
    // A changed answer on the server is not seen: the second call is served from the cache.
    QVERIFY(m_server.impostaConfigurazione("secondo.example", "4.0.0"));
    // Same URL again: the text still matches the first answer although the server now sends
    // secondo.example.
    QCOMPARE(QCoro::waitFor(GestoreRete::scaricaTesto(base + "/app_config.json")), primo);

    // A 404 is not cached: each call asks again and writes its line.
    tk::CatturaConsole cattura;
    QCOMPARE(QCoro::waitFor(GestoreRete::scaricaTesto(base + "/non_esiste")), QString());
    QCOMPARE(QCoro::waitFor(GestoreRete::scaricaTesto(base + "/non_esiste")), QString());
    // Two lines, one per call, show that the 404 was requested twice and not served from the
    // cache.
    QCOMPARE(cattura.righe().count(QStringLiteral("Errore di rete: Errore HTTP: 404")), 2);

    // A request that cannot be made at all.
    cattura.svuota();
    // Port 1 on an address where no server listens: the request fails without any HTTP status and
    // the function still returns an empty string.
    QCOMPARE(QCoro::waitFor(GestoreRete::scaricaTesto("https://" + srv::prova::indirizzoSenzaServer() + ":1/app_config.json")), QString());
    // Only the common prefix of the error line is checked.
    QVERIFY(cattura.contiene("Errore di rete: "));
}

void TestModuloBase::apriBrowserEsterno_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("apribile");     // what the plug-in answers to canOpen
    QTest::addColumn<bool>("aperto");       // open reached the plug-in
    QTest::addColumn<QString>("riga");      // expected console line ("" = none)
    QTest::addColumn<bool>("barra");        // "Impossibile aprire il browser." shown

    // Only a refusal from canOpen shows the bar; text that is not an address, or an address with a
    // non-web scheme, is logged without a bar and never reaches canOpen's answer or open.
    QTest::newRow("https") << "https://127.0.0.1/privacy.html" << true << true << QString() << false;
    QTest::newRow("il sistema non sa aprirlo") << "https://127.0.0.1/x" << false << false
                                               << "Impossibile aprire l'URL: https://127.0.0.1/x" << true;
    QTest::newRow("non un indirizzo") << "non è un indirizzo" << true << false
                                      << "Impossibile aprire l'URL: non è un indirizzo" << false;
    // Addresses may come from stored data: only web addresses are handed to the browser.
    QTest::newRow("schema file rifiutato") << "file:///etc/passwd" << true << false
                                           << "Impossibile aprire l'URL: file:///etc/passwd" << false;
    QTest::newRow("schema javascript rifiutato") << "javascript:alert(1)" << true << false
                                                 << "Impossibile aprire l'URL: javascript:alert(1)" << false;
}

void TestModuloBase::apriBrowserEsterno()
{
    QFETCH(QString, url);
    QFETCH(bool, apribile);
    QFETCH(bool, aperto);
    QFETCH(QString, riga);
    QFETCH(bool, barra);

    QList<ChiamataCanale> chiamate;
    // Replaces the url_launcher channel for the scope of this test: canOpen gets the row's
    // apribile value, and any other method gets true.
    tk::SostituzioneCanale sostituto("saettix/url_launcher",
        [&](const QString &metodo, const QVariantMap &argomenti) -> QCoro::Task<tk::RisultatoCanale> {
            chiamate.append({metodo, argomenti.value("url").toString()});
            co_return tk::RisultatoCanale::successo(metodo == "canOpen" ? apribile : true);
        });

    tk::CatturaConsole cattura;
    tk::Navigatore nav;
    nav.resize(400, 300);
    nav.show();
    // PaginaSotto is pushed first, so the web page has a page to go back to when it closes.
    nav.push(new PaginaSotto);
    nav.push(new GenericWebViewPage(url));
    // Depth back at 1 means the web page popped itself, leaving PaginaSotto; QTRY waits for this
    // through the event loop.
    QTRY_COMPARE(nav.profondita(), 1);   // closes itself in every case

    // Only whether open was called matters, not how many times.
    const bool openChiamato = std::any_of(chiamate.begin(), chiamate.end(),
                                          [](const ChiamataCanale &c) { return c.metodo == "open"; });
    QCOMPARE(openChiamato, aperto);
    // An empty expected line means the console must stay silent; otherwise exactly that one line
    // must appear.
    if (riga.isEmpty())
        QVERIFY2(cattura.righe().isEmpty(), qPrintable(cattura.righe().join('\n')));
    else
        QCOMPARE(cattura.righe(), QStringList{riga});
    QStringList barre;
    // Collects the text of each message bar currently in the navigator's overlay.
    for (tk::BarraMessaggio *b : tk::Overlay::di(&nav)->barre())
        barre << b->testo();
    QCOMPARE(barre, barra ? QStringList{QStringLiteral("Impossibile aprire il browser.")} : QStringList{});
}

QTEST_MAIN(TestModuloBase)
#include "tst_base.moc"
