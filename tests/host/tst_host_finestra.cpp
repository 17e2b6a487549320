// The host's window logic over the Linux window layer, with the real engine and
// plug-ins and a stand-in module (data/app.so beside this binary).
#include "host/avvio_host.h"
#include "host/view_host_window.h"
#include "toolkit/canali.h"
#include "toolkit/console.h"
#include "toolkit/engine.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QMargins>
#include <QVBoxLayout>
#include <QtEndian>
#include <QCoro/QCoroTask>
#include <QtTest>

#include <memory>

#include <dlfcn.h>

Q_DECLARE_METATYPE(std::u16string)

namespace {

const Win32Window::Point origine{10, 10};
const Win32Window::Size dimensione{1280, 720};

// Sets an environment variable for the life of the object.
class Ambiente
{
public:
    Ambiente(const char *nome, const QByteArray &valore)
        : m_nome(nome)
        , m_prima(qgetenv(nome))
        , m_cera(qEnvironmentVariableIsSet(nome))
    {
        if (valore.isNull())
            qunsetenv(nome);
        else
            qputenv(nome, valore);
    }
    ~Ambiente()
    {
        if (m_cera)
            qputenv(m_nome, m_prima);
        else
            qunsetenv(m_nome);
    }

private:
    const char *m_nome;
    QByteArray m_prima;
    bool m_cera;
};

QWidget *finestraDellEngine()
{
    tk::Engine *e = tk::Engine::corrente();
    return e && e->vista() ? e->vista()->window() : nullptr;
}

bool libreriaCaricata(const char *file)
{
    void *h = dlopen(file, RTLD_LAZY | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

tk::RisultatoCanale chiama(const QString &canale, const QString &metodo, const QVariantMap &argomenti = {})
{
    return QCoro::waitFor(tk::Canali::invoca(canale, metodo, argomenti));
}

std::unique_ptr<ViewHostWindow> creaFinestra(bool *creata = nullptr, const char *cartella = "data")
{
    auto finestra = std::make_unique<ViewHostWindow>(ProjectSettings::FromDataFolder(cartella));
    const bool ok = finestra->Create(WTXT("saettix"), origine, dimensione);
    if (creata)
        *creata = ok;
    return finestra;
}

} // namespace

class TstHostFinestra : public QObject
{
    Q_OBJECT

private slots:
    void geometriaScalataDaiDpi_data()
    {
        QTest::addColumn<QByteArray>("dpi");
        QTest::addColumn<QRect>("attesa");
        QTest::addColumn<QSize>("minima");
        QTest::newRow("96 dpi") << QByteArray("96") << QRect(10, 10, 1280, 720) << QSize(360, 600);
        QTest::newRow("120 dpi, 12.5 troncato a 12") << QByteArray("120") << QRect(12, 12, 1600, 900)
                                                     << QSize(450, 750);
        QTest::newRow("144 dpi") << QByteArray("144") << QRect(15, 15, 1920, 1080) << QSize(540, 900);
        // 2560 x 1440 at (20, 20) would pass the screen's right and bottom edges by 20 px.
        QTest::newRow("192 dpi, nello schermo") << QByteArray("192") << QRect(0, 0, 2560, 1440) << QSize(720, 1200);
    }
    void geometriaScalataDaiDpi()
    {
        QFETCH(QByteArray, dpi);
        QFETCH(QRect, attesa);
        QFETCH(QSize, minima);
        Ambiente a("SAETTIX_DPI", dpi);
        bool creata = false;
        auto finestra = creaFinestra(&creata);
        QVERIFY(creata);
        QWidget *w = finestraDellEngine();
        QVERIFY(w);
        QTRY_VERIFY(w->isVisible());
        // The rectangle asked is the outer one, the window manager's frame included
        // (the offscreen platform draws a frame of 2 px): the client is what it leaves.
        const QMargins cornice = w->windowHandle()->frameMargins();
        QVERIFY(!cornice.isNull());
        QCOMPARE(w->frameGeometry(), attesa);
        QCOMPARE(w->geometry(), attesa.marginsRemoved(cornice));
        QCOMPARE(w->windowTitle(), QStringLiteral("saettix"));
        // The engine's view fills the client area.
        QCOMPARE(tk::Engine::corrente()->vista()->geometry(), QRect(QPoint(0, 0), w->size()));
        // Never smaller than the pages' narrowest layout, 360 x 600 logical.
        QCOMPARE(w->minimumSize(), minima);
        w->resize(100, 100);
        QCOMPARE(w->size(), minima);
    }

    // The first place and size, frame included, inside the screen's work area: the
    // default 1280 x 720 at (10, 10) scaled to the monitor, smaller and moved in where
    // the work area is smaller. Work areas in the window system's pixels: a Qt scale
    // factor of 2 halves the screen (and the frame), a Windows scale of 2 doubles the
    // window. The client is what the window manager's frame leaves.
    void primaGeometriaNellAreaDiLavoro_data()
    {
        QTest::addColumn<QRect>("lavoro");       // the work area (QScreen::availableGeometry)
        QTest::addColumn<double>("scala");       // the monitor's DPI / 96
        QTest::addColumn<QMargins>("cornice");   // the frame (QWindow::frameMargins)
        QTest::addColumn<QRect>("client");
        const QMargins cornice(1, 20, 1, 5);
        const QMargins mezza(1, 10, 1, 3);
        QTest::newRow("1280x720, scala 1") << QRect(0, 0, 1280, 720) << 1.0 << cornice << QRect(1, 20, 1278, 695);
        QTest::newRow("1280x720 con pannello, scala 1")
            << QRect(0, 32, 1280, 688) << 1.0 << cornice << QRect(1, 52, 1278, 663);
        QTest::newRow("1920x1080, scala 1") << QRect(0, 0, 1920, 1040) << 1.0 << cornice << QRect(11, 30, 1278, 695);
        QTest::newRow("2560x1440, scala 1") << QRect(0, 0, 2560, 1440) << 1.0 << cornice << QRect(11, 30, 1278, 695);
        QTest::newRow("2560x1440 con Qt a 2") << QRect(0, 0, 1280, 720) << 1.0 << mezza << QRect(1, 10, 1278, 707);
        QTest::newRow("1920x1080 con Qt a 2") << QRect(0, 0, 960, 520) << 1.0 << mezza << QRect(1, 10, 958, 507);
        QTest::newRow("2560x1440, Windows a 2") << QRect(0, 0, 2560, 1400) << 2.0 << cornice << QRect(1, 20, 2558, 1375);
        QTest::newRow("1920x1080, Windows a 2") << QRect(0, 0, 1920, 1040) << 2.0 << cornice << QRect(1, 20, 1918, 1015);
        QTest::newRow("1280x720, Windows a 2") << QRect(0, 0, 1280, 680) << 2.0 << cornice << QRect(1, 20, 1278, 655);
        QTest::newRow("schermo a destra") << QRect(1920, 0, 1280, 720) << 1.0 << cornice << QRect(1921, 20, 1278, 695);
    }
    void primaGeometriaNellAreaDiLavoro()
    {
        QFETCH(QRect, lavoro);
        QFETCH(double, scala);
        QFETCH(QMargins, cornice);
        QFETCH(QRect, client);
        const RECT chiesta{LONG(origine.x * scala), LONG(origine.y * scala), LONG((origine.x + dimensione.width) * scala),
                           LONG((origine.y + dimensione.height) * scala)};
        const RECT area{lavoro.left(), lavoro.top(), lavoro.left() + lavoro.width(), lavoro.top() + lavoro.height()};
        const RECT r = Win32Window::FitToWorkArea(chiesta, area);
        const QRect esterna(r.left, r.top, r.right - r.left, r.bottom - r.top);
        QVERIFY2(lavoro.contains(esterna), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(esterna.x()).arg(esterna.y())
                                                          .arg(esterna.width()).arg(esterna.height())));
        QCOMPARE(esterna.marginsRemoved(cornice), client);
    }

    // At a fractional Qt scale factor the first window, frame included, stays inside the
    // screen's work area in the window system's pixels (it ended 1 px past it at 1.5):
    // Qt rounds the client's place and size to those pixels on their own, and reports
    // each side of the frame rounded from them. A window that fits keeps its size.
    void primaGeometriaAScalaFrazionaria_data()
    {
        QTest::addColumn<QRect>("lavoro");       // the work area in the window system's pixels
        QTest::addColumn<double>("scala");       // QT_SCALE_FACTOR
        QTest::addColumn<QMargins>("cornice");   // the window manager's frame, in its pixels
        QTest::addColumn<bool>("cabe");          // 1280 x 720 fits it with room
        for (const double scala : {1.5, 1.25, 1.0, 2.0})
            for (const QMargins &cornice : {QMargins(1, 30, 1, 5), QMargins(2, 23, 2, 2), QMargins(0, 0, 0, 0), QMargins(4, 28, 4, 4)}) {
                const QString c = QStringLiteral(", cornice %1/%2/%3/%4, scala %5")
                                      .arg(cornice.left()).arg(cornice.top()).arg(cornice.right()).arg(cornice.bottom()).arg(scala);
                QTest::newRow(qPrintable(QStringLiteral("1280x720") + c)) << QRect(0, 0, 1280, 720) << scala << cornice << false;
                QTest::newRow(qPrintable(QStringLiteral("1920x1080, pannello sotto") + c)) << QRect(0, 0, 1920, 1032) << scala << cornice << false;
                QTest::newRow(qPrintable(QStringLiteral("1920x1080, pannello sopra") + c)) << QRect(0, 48, 1920, 1032) << scala << cornice << false;
                QTest::newRow(qPrintable(QStringLiteral("2560x1440") + c)) << QRect(0, 0, 2560, 1440) << scala << cornice << (scala < 2);
            }
    }
    void primaGeometriaAScalaFrazionaria()
    {
        QFETCH(QRect, lavoro);
        QFETCH(double, scala);
        QFETCH(QMargins, cornice);
        QFETCH(bool, cabe);
        // As Qt's high-DPI scaling converts: a place and a size each rounded.
        const auto logico = [scala](int v) { return qRound(v / scala); };
        const auto nativo = [scala](int v) { return qRound(v * scala); };
        const RECT area{logico(lavoro.left()), logico(lavoro.top()), logico(lavoro.left()) + logico(lavoro.width()),
                        logico(lavoro.top()) + logico(lavoro.height())};
        const RECT chiesta{LONG(origine.x), LONG(origine.y), LONG(origine.x + dimensione.width),
                           LONG(origine.y + dimensione.height)};
        const RECT esterno = Win32Window::FitToWorkArea(chiesta, area);
        const RECT margini{logico(cornice.left()), logico(cornice.top()), logico(cornice.right()), logico(cornice.bottom())};
        const RECT c = SxClienteNellEsterno(esterno, margini, scala, area);
        const QRect client(nativo(c.left), nativo(c.top), nativo(c.right - c.left), nativo(c.bottom - c.top));
        const QRect finestra = client.marginsAdded(cornice);
        const QString dove = QStringLiteral("%1,%2 %3x%4").arg(finestra.x()).arg(finestra.y()).arg(finestra.width()).arg(finestra.height());
        QVERIFY2(lavoro.contains(finestra), qPrintable(dove));
        const QRect semplice = QRect(esterno.left, esterno.top, esterno.right - esterno.left, esterno.bottom - esterno.top)
                                   .marginsRemoved(QMargins(margini.left, margini.top, margini.right, margini.bottom));
        if (cabe || scala == 1.0 || scala == 2.0) {   // the size asked, not one pixel less
            QCOMPARE(QRect(c.left, c.top, c.right - c.left, c.bottom - c.top), semplice);
            return;
        }
        // Else no smaller than the rounding needs: the work area's, less three pixels at most.
        const int larghezza = qMin(lavoro.width(), nativo(dimensione.width)), altezza = qMin(lavoro.height(), nativo(dimensione.height));
        QVERIFY2(finestra.width() >= larghezza - 3 && finestra.height() >= altezza - 3, qPrintable(dove));
    }

    // The Linux window shows the artwork of the Windows icon (the PNG inside saettix.ico).
    void iconaComeSuWindows()
    {
        QFile ico(QStringLiteral(SAETTIX_ICONA_WINDOWS));
        QVERIFY(ico.open(QIODevice::ReadOnly));
        const QByteArray dati = ico.readAll();
        // ICONDIR (6 bytes), then one 16-byte entry: size at 8, offset at 12.
        QVERIFY(dati.size() > 22 && qFromLittleEndian<quint16>(dati.constData() + 4) >= 1);
        const quint32 lunghezza = qFromLittleEndian<quint32>(dati.constData() + 6 + 8);
        const quint32 inizio = qFromLittleEndian<quint32>(dati.constData() + 6 + 12);
        QVERIFY(qsizetype(inizio) + qsizetype(lunghezza) <= dati.size());
        const QImage windows = QImage::fromData(dati.mid(inizio, lunghezza)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY(!windows.isNull());

        auto finestra = creaFinestra();
        QWidget *w = finestraDellEngine();
        QVERIFY(w);
        // Given once the window is shown, to the window and to the application (its dialogs).
        QTRY_VERIFY(w->isVisible());
        QTRY_VERIFY(!w->windowIcon().isNull());
        for (const QIcon &icona : {w->windowIcon(), QApplication::windowIcon()}) {
            const QImage suLinux = icona.pixmap(windows.size()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(suLinux.size(), windows.size());
            QVERIFY(suLinux == windows);
        }
    }

    void nascostaFinoAlPrimoFrameEPoiNormale()
    {
        auto finestra = creaFinestra();
        tk::Engine *engine = tk::Engine::corrente();
        QWidget *w = finestraDellEngine();
        QVERIFY(w);
        QVERIFY(!w->isVisible());
        QCOMPARE(engine->frameDisegnati(), 0);
        QTRY_VERIFY(w->isVisible());
        QVERIFY(engine->frameDisegnati() >= 1);
        QVERIFY(!w->isMaximized());
        QVERIFY(!w->isMinimized());
        // The module's root is inside the view, in the shown window.
        QVERIFY(w->findChild<QWidget *>(QStringLiteral("radiceProva")));
    }

    void pluginRegistratiNellOrdineFisso()
    {
        auto finestra = creaFinestra();
        const QStringList attesi{
            "saettix/file_selector", "saettix/firebase_core", "saettix/secure_storage", "saettix/permissions",
            "saettix/printing",      "saettix/share",         "saettix/pdf_viewer",     "saettix/url_launcher"};
        QCOMPARE(tk::Engine::corrente()->registrazioni(), attesi);
        for (const QString &nome : attesi) {
            // The in-host Firebase core installs no channel.
            const bool conCanale = nome != QLatin1String("saettix/firebase_core");
            QCOMPARE(tk::Canali::registrato(nome), conCanale);
        }
    }

    // The host links no plug-in: each library is loaded by the first call of its channel,
    // which the plug-in itself then answers.
    void pluginCaricatiAlPrimoUso()
    {
        const char *librerie[] = {"libsaettix_file_selector.so", "libsaettix_secure_storage.so",
                                  "libsaettix_permissions.so",   "libsaettix_printing.so",
                                  "libsaettix_share.so",         "libsaettix_pdf_viewer.so",
                                  "libsaettix_url_launcher.so"};
        auto finestra = creaFinestra();
        QTRY_VERIFY(finestraDellEngine()->isVisible());
        for (const char *l : librerie)
            QVERIFY2(!libreriaCaricata(l), l);

        const QVariantMap indirizzo{{QStringLiteral("url"), QStringLiteral("https://127.0.0.1/prova")}};
        tk::RisultatoCanale r = chiama(QStringLiteral("saettix/url_launcher"), QStringLiteral("canOpen"), indirizzo);
        QVERIFY2(r.ok, qPrintable(r.errore));
        QCOMPARE(r.valore, QVariant(true));
        QVERIFY(libreriaCaricata("libsaettix_url_launcher.so"));
        r = chiama(QStringLiteral("saettix/url_launcher"), QStringLiteral("metodoIgnoto"), indirizzo);
        QCOMPARE(r.errore, QStringLiteral("Metodo non supportato: metodoIgnoto"));
        r = chiama(QStringLiteral("saettix/share"), QStringLiteral("condividi"));
        QCOMPARE(r.errore, tk::testoNonDisponibile);
        QVERIFY(libreriaCaricata("libsaettix_share.so"));
        QVERIFY(!libreriaCaricata("libsaettix_pdf_viewer.so"));
        QVERIFY(!libreriaCaricata("libsaettix_printing.so"));
        QCOMPARE(tk::Engine::corrente()->registrazioni().size(), 8);
    }

    // A library that cannot be had, or that does not install its channel, answers every
    // call with an error: nothing crashes, nothing loops.
    void pluginIrraggiungibile_data()
    {
        QTest::addColumn<QByteArray>("libreria");
        QTest::addColumn<QByteArray>("funzione");
        QTest::addColumn<QString>("errore");
        QTest::addColumn<bool>("righeConsole");
        QTest::newRow("libreria assente") << QByteArray("libsaettix_assente.so") << QByteArray("SxAssentePluginRegister")
                                          << QStringLiteral("Impossibile caricare il plug-in saettix/prova") << true;
        QTest::newRow("funzione assente") << QByteArray("libsaettix_share.so") << QByteArray("SxAssentePluginRegister")
                                          << QStringLiteral("Impossibile caricare il plug-in saettix/prova") << true;
        QTest::newRow("canale non installato")
            << QByteArray("libsaettix_permissions.so") << QByteArray("SxPermissionsPluginRegister")
            << QStringLiteral("Il plug-in saettix/prova non ha registrato il canale") << false;
    }
    void pluginIrraggiungibile()
    {
        QFETCH(QByteArray, libreria);
        QFETCH(QByteArray, funzione);
        QFETCH(QString, errore);
        QFETCH(bool, righeConsole);
        auto finestra = creaFinestra();
        auto *engine = reinterpret_cast<SxEngineRef>(tk::Engine::corrente());
        SxEngineRegisterPluginLibrary(engine, "saettix/prova", libreria.constData(), funzione.constData());
        QVERIFY(tk::Canali::registrato(QStringLiteral("saettix/prova")));
        tk::CatturaConsole console;
        for (int volta = 0; volta < 2; ++volta) {
            const tk::RisultatoCanale r = chiama(QStringLiteral("saettix/prova"), QStringLiteral("leggi"));
            QVERIFY(!r.ok);
            QCOMPARE(r.errore, errore);
        }
        // The reason once, at the failed load.
        QCOMPARE(console.righe().size(), righeConsole ? 1 : 0);
        if (righeConsole)
            QVERIFY(console.contiene(QStringLiteral("Impossibile caricare il plug-in saettix/prova: ")));
    }

    void ridimensionamentoPortaLaVistaSullAreaClient()
    {
        auto finestra = creaFinestra();
        QWidget *w = finestraDellEngine();
        QTRY_VERIFY(w->isVisible());
        w->resize(800, 650);
        QTRY_COMPARE(tk::Engine::corrente()->vista()->geometry(), QRect(0, 0, 800, 650));
    }

    void cambioFontRaggiungeLEngine()
    {
        auto finestra = creaFinestra();
        tk::Engine *engine = tk::Engine::corrente();
        QTRY_VERIFY(finestraDellEngine()->isVisible());
        QCOMPARE(engine->ricarichiFont(), 0);
        const QFont prima = QApplication::font();
        QFont nuovo = prima;
        nuovo.setPointSize(prima.pointSize() + 3);
        QApplication::setFont(nuovo);
        QApplication::setFont(prima);
        QTRY_VERIFY(engine->ricarichiFont() >= 1);
    }

    void titoloScuroSecondoLaPreferenza_data()
    {
        QTest::addColumn<QByteArray>("allAvvio");
        QTest::addColumn<QVariant>("attesoAllAvvio");
        QTest::addColumn<QByteArray>("dopo");
        QTest::addColumn<QVariant>("attesoDopo");
        QTest::newRow("scuro, poi chiaro") << QByteArray("0") << QVariant(1) << QByteArray("1") << QVariant(0);
        QTest::newRow("chiaro, poi scuro") << QByteArray("1") << QVariant(0) << QByteArray("0") << QVariant(1);
        QTest::newRow("valore assente: resta il predefinito")
            << QByteArray() << QVariant() << QByteArray() << QVariant();
    }
    void titoloScuroSecondoLaPreferenza()
    {
        QFETCH(QByteArray, allAvvio);
        QFETCH(QVariant, attesoAllAvvio);
        QFETCH(QByteArray, dopo);
        QFETCH(QVariant, attesoDopo);
        const char *proprieta = "dwmAttributo20";
        std::unique_ptr<ViewHostWindow> finestra;
        {
            Ambiente a("SAETTIX_APPS_USE_LIGHT_THEME", allAvvio);
            finestra = creaFinestra();
        }
        QWidget *w = finestraDellEngine();
        QCOMPARE(w->property(proprieta), attesoAllAvvio);
        Ambiente a("SAETTIX_APPS_USE_LIGHT_THEME", dopo);
        QEvent cambioTema(QEvent::ThemeChange);
        QApplication::sendEvent(w, &cambioTema);
        QCOMPARE(w->property(proprieta), attesoDopo);
    }

    // The window procedure gives the focus to the engine's view on every
    // activation: the field inside that had it keeps it, also when it was given
    // while the window was not active.
    void attivazioneLasciaIlFocusDentroLaVista_data()
    {
        QTest::addColumn<bool>("datoDaAttiva");
        QTest::newRow("dato a finestra attiva") << true;
        QTest::newRow("dato a finestra non attiva") << false;
    }
    void attivazioneLasciaIlFocusDentroLaVista()
    {
        QFETCH(bool, datoDaAttiva);
        auto finestra = creaFinestra();
        QWidget *w = finestraDellEngine();
        QTRY_VERIFY(w->isVisible());
        QWidget *vista = tk::Engine::corrente()->vista();
        auto *campo = new QLineEdit;
        vista->layout()->addWidget(campo);
        campo->show();
        QApplication::setActiveWindow(w);
        QCOMPARE(QApplication::focusWidget(), vista);   // nothing inside had it yet
        if (!datoDaAttiva)
            QApplication::setActiveWindow(nullptr);
        campo->setFocus(Qt::OtherFocusReason);
        if (datoDaAttiva) {
            QCOMPARE(QApplication::focusWidget(), campo);
            QApplication::setActiveWindow(nullptr);
            QCOMPARE(QApplication::focusWidget(), nullptr);
        }
        QApplication::setActiveWindow(w);
        QCOMPARE(QApplication::focusWidget(), campo);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("100001"));
        QCOMPARE(campo->text(), QStringLiteral("100001"));
        // Tab goes round the fields, never onto the view, which shows no mark.
        auto *secondo = new QLineEdit;
        vista->layout()->addWidget(secondo);
        secondo->show();
        for (QWidget *atteso : {static_cast<QWidget *>(secondo), static_cast<QWidget *>(campo)}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), atteso);
        }
        // A field that went away leaves the focus to the view.
        QApplication::setActiveWindow(nullptr);
        campo->hide();
        QApplication::setActiveWindow(w);
        QCOMPARE(QApplication::focusWidget(), vista);
    }

    void chiusuraRilasciaLEngine()
    {
        auto finestra = creaFinestra();
        QWidget *w = finestraDellEngine();
        QTRY_VERIFY(w->isVisible());
        QPointer<QWidget> vista = tk::Engine::corrente()->vista();
        w->close();
        QVERIFY(!tk::Engine::corrente());
        QVERIFY(!tk::Canali::registrato(QStringLiteral("saettix/url_launcher")));
        QTRY_VERIFY(vista.isNull());
    }

    void moduloAssenteCreazioneFallita()
    {
        tk::CatturaConsole console;
        bool creata = true;
        auto finestra = creaFinestra(&creata, "cartella_senza_modulo");
        QVERIFY(!creata);
        QVERIFY(!tk::Engine::corrente());
        QVERIFY(console.contiene(QStringLiteral("Impossibile caricare il modulo")));
    }

    void wideToUtf8_data()
    {
        QTest::addColumn<std::u16string>("testo");
        QTest::addColumn<bool>("nullo");
        QTest::addColumn<QByteArray>("atteso");
        QTest::newRow("nullo") << std::u16string() << true << QByteArray();
        QTest::newRow("vuoto") << std::u16string() << false << QByteArray();
        QTest::newRow("ascii") << std::u16string(u"saettix") << false << QByteArray("saettix");
        QTest::newRow("accenti ed emoji") << std::u16string(u"perché 🏹") << false
                                          << QByteArray("perch\xc3\xa9 \xf0\x9f\x8f\xb9");
        QTest::newRow("surrogato spaiato") << std::u16string(u"a\xD800" u"b") << false << QByteArray();
        QTest::newRow("tagliato a 32767 unità")
            << std::u16string(40000, u'x') << false << QByteArray(32767, 'x');
        std::u16string coppiaTagliata(32766, u'x');
        coppiaTagliata += u"🏹";
        QTest::newRow("il taglio divide una coppia di surrogati") << coppiaTagliata << false << QByteArray();
        std::u16string coppiaIntera(32765, u'x');
        coppiaIntera += u"🏹";
        QTest::newRow("coppia entro il limite")
            << coppiaIntera << false << QByteArray(32765, 'x') + QByteArray("\xf0\x9f\x8f\xb9");
    }
    void wideToUtf8()
    {
        QFETCH(std::u16string, testo);
        QFETCH(bool, nullo);
        QFETCH(QByteArray, atteso);
        const std::string r = WideToUtf8(nullo ? nullptr : testo.c_str());
        QCOMPARE(QByteArray::fromStdString(r), atteso);
    }
};

QTEST_MAIN(TstHostFinestra)
#include "tst_host_finestra.moc"
