// Lifecycle mapping, debounce, background workers, theme switch, localisation.
#include "toolkit/memoria.h"
#include "toolkit/tk.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <giri_prova.h>

using namespace std::chrono_literals;

namespace {

// Collects the first argument of each recorded emission as a CicloVita, in emission order, so a
// whole sequence of lifecycle changes can be compared in one QCOMPARE.
QList<tk::CicloVita> stati(const QSignalSpy &spy)
{
    QList<tk::CicloVita> r;
    for (const auto &a : spy) r << a.at(0).value<tk::CicloVita>();
    return r;
}

// Records the thread it is destroyed on (a moved-from one records nothing).
struct Traccia
{
    // Pointers to counters owned by the test; chiamante is the thread that built the object,
    // captured once in the constructor.
    std::atomic<int> *sulChiamante, *altrove;
    Qt::HANDLE chiamante;
    bool vivo = true;
    Traccia(std::atomic<int> *s, std::atomic<int> *a) : sulChiamante(s), altrove(a), chiamante(QThread::currentThreadId()) {}
    // The moved-from source is marked dead, so only the last owner counts. The temporary handed to
    // liberaInBackground is destroyed on the calling thread after the move, and it must not touch
    // sulChiamante.
    Traccia(Traccia &&o) noexcept : sulChiamante(o.sulChiamante), altrove(o.altrove), chiamante(o.chiamante) { o.vivo = false; }
    // Adds one to sulChiamante if destroyed on the thread that built it, otherwise to altrove; a
    // dead object adds nothing.
    ~Traccia()
    {
        if (vivo) ++*(QThread::currentThreadId() == chiamante ? sulChiamante : altrove);
    }
};

// Filled in by lavora: filo holds the id of the thread that ran the background function, and fatto
// turns true only after the coroutine has resumed.
struct EsitoLavoro
{
    bool fatto = false;
    int valore = 0;
    Qt::HANDLE filo = nullptr;
};

// Runs up to the co_await and returns to the caller; the rest, storing 42 and setting fatto,
// happens later on resumption, so callers must spin the event loop to see it.
QCoro::Task<> lavora(EsitoLavoro *e)
{
    e->valore = co_await tk::inBackground([e] {
        e->filo = QThread::currentThreadId();
        return 6 * 7;
    });
    e->fatto = true;
}

// Page with an empty build that records every lifecycle state delivered to it, to check that pages
// get the same transitions the observer signals.
class PaginaCiclo : public tk::Pagina
{
public:
    QList<tk::CicloVita> ricevuti;

protected:
    void costruisci(QWidget *) override {}
    void cicloVitaCambiato(tk::CicloVita s) override { ricevuti << s; }
};

} // namespace

class TestServizi : public QObject
{
    Q_OBJECT

private slots:
    // Freed on a worker every time, also when the worker is done before the call returns
    // (the pool's threads kept busy by a burst of calls).
    void liberaInBackgroundMaiSulFiloChiamante()
    {
        // Atomic because the destructors run on pool threads while the caller keeps counting.
        std::atomic<int> sulChiamante = 0, altrove = 0;
        constexpr int volte = 20000;
        for (int i = 0; i < volte; ++i) tk::liberaInBackground(Traccia(&sulChiamante, &altrove));
        // All workers must finish before the counters are read; with a 30 s limit, a stuck pool
        // fails here instead of hanging.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QCOMPARE(sulChiamante.load(), 0);
        QCOMPARE(altrove.load(), volte);
    }

    // Runs before every test function, whatever its place in the class: registers CicloVita so
    // QSignalSpy can store it, turns off animations, and creates the observer before any window
    // appears.
    void initTestCase()
    {
        qRegisterMetaType<tk::CicloVita>();
        tk::GestoreTema::impostaAnimazioni(false);
        tk::OsservatoreCicloVita::istanza();
    }

    void cicloVitaRiduciERipristina()
    {
        QWidget w;
        auto *pagina = new PaginaCiclo;
        auto *l = new QVBoxLayout(&w);
        l->addWidget(pagina);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Settles the current state before the spy starts, so only the transitions caused by
        // minimising are recorded.
        tk::OsservatoreCicloVita::istanza().valutaOra();
        QSignalSpy spy(&tk::OsservatoreCicloVita::istanza(), &tk::OsservatoreCicloVita::cambiato);
        w.showMinimized();
        // Minimising goes down in three steps, Inactive, Hidden, Paused; restoring goes back up in
        // a single Resumed.
        QTRY_COMPARE(spy.count(), 3);
        QCOMPARE(stati(spy), (QList<tk::CicloVita>{tk::CicloVita::Inactive, tk::CicloVita::Hidden, tk::CicloVita::Paused}));
        QCOMPARE(tk::OsservatoreCicloVita::istanza().stato(), tk::CicloVita::Paused);
        spy.clear();
        w.showNormal();
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(stati(spy).first(), tk::CicloVita::Resumed);
        QCOMPARE(pagina->ricevuti.last(), tk::CicloVita::Resumed);
        // Three steps down plus Resumed: the page received all four.
        QCOMPARE(pagina->ricevuti.size(), 4);
        spy.clear();
        w.hide();   // hidden is "away" as well
        // Hiding the window gives the same three steps as minimising, and showing it gives the
        // fourth, Resumed.
        QTRY_COMPARE(spy.count(), 3);
        w.show();
        QTRY_COMPARE(spy.count(), 4);
        QCOMPARE(stati(spy).last(), tk::CicloVita::Resumed);
    }

    void cicloVitaAttivazioneSenzaRipresa()
    {
        QWidget a, b;
        a.resize(200, 200);
        b.resize(200, 200);
        a.show();
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        // With two windows of the application, moving activation between them, or minimising one
        // while the other stays visible, must report nothing.
        tk::OsservatoreCicloVita::istanza().valutaOra();
        QSignalSpy spy(&tk::OsservatoreCicloVita::istanza(), &tk::OsservatoreCicloVita::cambiato);
        // Each change is judged a turn later: a few turns after each, nothing was reported.
        for (int i = 0; i < 3; ++i) {
            QApplication::setActiveWindow(&a);
            prova::giri();
            QApplication::setActiveWindow(&b);
            prova::giri();
        }
        a.showMinimized();   // the other window is still on screen
        prova::giri();
        QCOMPARE(spy.count(), 0);
        a.showNormal();
        prova::giri();
        QCOMPARE(spy.count(), 0);
    }

    void antirimbalzoRaffica()
    {
        // Five calls inside the 40 ms delay collapse into one run of the last function, and only
        // once the timer fires.
        tk::Antirimbalzo d(40ms);
        int chiamate = 0;
        for (int i = 0; i < 5; ++i) d.chiama([&] { ++chiamate; });
        QVERIFY(d.inAttesa());
        QCOMPARE(chiamate, 0);
        QTRY_COMPARE(chiamate, 1);
        // Waits past a second 40 ms delay to prove the timer did not fire again.
        QVERIFY(prova::dopoIlTimer(80ms));   // past a second delay
        QCOMPARE(chiamate, 1);
        QVERIFY(!d.inAttesa());
    }

    void antirimbalzoEseguiSubitoEAnnulla()
    {
        tk::Antirimbalzo d(40ms);
        int chiamate = 0;
        d.chiama([&] { ++chiamate; });
        // Runs the pending function at once and clears it, so a second eseguiSubito and the
        // expired timer both find nothing.
        d.eseguiSubito();
        QCOMPARE(chiamate, 1);
        d.eseguiSubito();      // nothing pending any more
        QCOMPARE(chiamate, 1);
        QVERIFY(prova::dopoIlTimer(80ms));
        QCOMPARE(chiamate, 1);
        // A pending call cancelled by annulla never runs, neither from the timer nor from a later
        // eseguiSubito.
        d.chiama();
        d.annulla();
        QVERIFY(prova::dopoIlTimer(80ms));
        QCOMPARE(chiamate, 1);
        d.eseguiSubito();
        QCOMPARE(chiamate, 1);
    }

    void lavoroInBackground()
    {
        EsitoLavoro e;
        // Returns at the first suspension; QTRY_VERIFY spins the event loop until the coroutine
        // resumes and sets fatto.
        lavora(&e);
        QTRY_VERIFY(e.fatto);
        QCOMPARE(e.valore, 42);
        QVERIFY(e.filo != QThread::currentThreadId());
    }

    void cambioTemaSuTuttiIWidget()
    {
        auto &g = tk::GestoreTema::istanza();
        // Starts from light so that the switch to dark is a real change and emits temaCambiato.
        g.applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
        QWidget w;
        w.resize(400, 300);
        auto *l = new QVBoxLayout(&w);
        auto *etichetta = new QLabel(QStringLiteral("testo"));
        auto *campo = new QLineEdit;
        auto *card = new tk::Card;
        card->setMinimumSize(200, 100);
        l->addWidget(etichetta);
        l->addWidget(campo);
        l->addWidget(card);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Near-black text in light mode, near-white after the switch: the label's palette follows
        // the application theme without being set by hand.
        QCOMPARE(etichetta->palette().color(QPalette::WindowText), QColor(0x02, 0x02, 0x02));
        QSignalSpy cambiato(&g, &tk::GestoreTema::temaCambiato);
        g.applica(tk::ModalitaTema::Scuro, tk::Animato::No);
        QCOMPARE(cambiato.count(), 1);
        QVERIFY(g.scuroEffettivo());
        QVERIFY(tk::tema().scuro);
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0x2C, 0x2C, 0x2C));
        QCOMPARE(etichetta->palette().color(QPalette::WindowText), QColor(0xFC, 0xFC, 0xFC));
        QCOMPARE(w.palette().color(QPalette::Window), QColor(0x2C, 0x2C, 0x2C));
        // The card's centre pixel shows its own dark surface, a shade distinct from the window's
        // 0x2C background.
        const QImage img = card->grab().toImage();
        QCOMPARE(img.pixelColor(img.width() / 2, img.height() / 2), QColor(0x3A, 0x3A, 0x3A));
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("rgba(51,51,51,255)")));   // dark field background
        // Applying the mode already in force emits nothing, so the count stays at one.
        g.applica(tk::ModalitaTema::Scuro, tk::Animato::No);     // same theme: nothing to do
        QCOMPARE(cambiato.count(), 1);
        g.applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
        QCOMPARE(etichetta->palette().color(QPalette::WindowText), QColor(0x02, 0x02, 0x02));
        const QImage chiara = card->grab().toImage();
        QCOMPARE(chiara.pixelColor(chiara.width() / 2, chiara.height() / 2), QColor(Qt::white));
    }

    void cambioTemaAnimato()
    {
        auto &g = tk::GestoreTema::istanza();
        g.applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
        QWidget w;
        w.resize(300, 200);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Animations are enabled only here and turned off again at the end, because GestoreTema is
        // one instance shared by all tests.
        tk::GestoreTema::impostaAnimazioni(true);
        g.applica(tk::ModalitaTema::Scuro, tk::Animato::Si);
        // During the fade the window has a single child, the picture of the old look, which is
        // removed within two seconds.
        QCOMPARE(w.children().size(), 1);   // the fading picture of the old look
        QTRY_VERIFY_WITH_TIMEOUT(w.children().isEmpty(), 2000);
        tk::GestoreTema::impostaAnimazioni(false);
        g.applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
    }

    void modalitaSistema_data()
    {
        QTest::addColumn<QByteArray>("preferenza");
        QTest::addColumn<bool>("scuro");
        QTest::newRow("scuro") << QByteArray("dark") << true;
        QTest::newRow("chiaro") << QByteArray("light") << false;
    }
    void modalitaSistema()
    {
        QFETCH(QByteArray, preferenza);
        QFETCH(bool, scuro);
        // The environment variable sets the system preference read in Sistema mode; it is removed
        // and light is restored so later tests start from the same state.
        qputenv("SAETTIX_TEMA_SISTEMA", preferenza);
        auto &g = tk::GestoreTema::istanza();
        g.applica(tk::ModalitaTema::Sistema, tk::Animato::No);
        QCOMPARE(g.modalita(), tk::ModalitaTema::Sistema);
        QCOMPARE(g.scuroEffettivo(), scuro);
        qunsetenv("SAETTIX_TEMA_SISTEMA");
        g.applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
    }

    void nomiModalita()
    {
        QCOMPARE(tk::modalitaDaNome(QStringLiteral("dark")), tk::ModalitaTema::Scuro);
        QCOMPARE(tk::modalitaDaNome(QStringLiteral("light")), tk::ModalitaTema::Chiaro);
        // Any unrecognised name falls back to Sistema.
        QCOMPARE(tk::modalitaDaNome(QStringLiteral("boh")), tk::ModalitaTema::Sistema);
        QCOMPARE(tk::nomeModalita(tk::ModalitaTema::Sistema), QStringLiteral("system"));
    }

    void localizzazioneItaliana()
    {
        QVERIFY(tk::installaLocalizzazioneItaliana());
        QCOMPARE(QLocale().name(), QStringLiteral("it_IT"));
        // Italian formatting: dot as group separator, comma as decimal; the next line checks that
        // Qt's own strings are translated too.
        QCOMPARE(QLocale().toString(1234.5, 'f', 2), QStringLiteral("1.234,50"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annulla"));
    }

    void iconeDelFont()
    {
        QVERIFY(!tk::famigliaIcone().isEmpty());
        // Renders the "home" icon from the icon font and counts the mostly opaque pixels, to tell
        // one glyph apart from the word drawn as text.
        const QImage img = tk::pixmapIcona(QStringLiteral("home"), 24, Qt::black, 1).toImage();
        int pieni = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) pieni += qAlpha(img.pixel(x, y)) > 128;
        QVERIFY2(pieni > 60 && pieni < 400, "the ligature draws one glyph, not the word");
    }
};

QTEST_MAIN(TestServizi)
#include "tst_servizi.moc"
