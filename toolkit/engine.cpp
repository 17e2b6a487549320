#include "toolkit/engine.h"

#include "toolkit/barriera_uscita.h"
#include "toolkit/console.h"
#include "toolkit/tema.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFileInfo>
#include <QImage>
#include <QLibrary>
#include <QPaintEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <iostream>
#include <optional>

#include <dlfcn.h>

namespace tk {

namespace {

Engine *engineCorrente = nullptr;

// The engine's view: reports every paint as a drawn frame.
class VistaMotore : public QWidget
{
public:
    explicit VistaMotore(Engine *engine, std::function<void()> alDisegno)
        : m_alDisegno(std::move(alDisegno))
    {
        Q_UNUSED(engine);
        setObjectName(QStringLiteral("vistaEngine"));
        // It holds the focus the host gives on activation, but is no Tab stop:
        // it draws no focus mark.
        setFocusPolicy(Qt::ClickFocus);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent *evento) override
    {
        QWidget::paintEvent(evento);
        m_alDisegno();
    }

private:
    std::function<void()> m_alDisegno;
};

// The plug-ins' libraries lie beside the engine's own.
QString cartellaLibrerie()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&SxEngineRegisterPluginLibrary), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return QCoreApplication::applicationDirPath();
}

QCoro::Task<RisultatoCanale> fallimento(QString errore)
{
    co_return RisultatoCanale::fallimento(errore);
}

} // namespace

// Construction and teardown for the C functions below.
struct EngineAccesso
{
    static std::unique_ptr<Engine> crea()
    {
        std::unique_ptr<Engine> e(new Engine);
        engineCorrente = e.get();
        return e;
    }
    static void impostaProgetto(Engine &e, QStringList argomenti, QString asset)
    {
        e.m_argomenti = std::move(argomenti);
        e.m_cartellaAsset = std::move(asset);
    }
    static bool creaVista(Engine &e, int larghezza, int altezza)
    {
        if (larghezza <= 0 || altezza <= 0 || !qobject_cast<QApplication *>(QCoreApplication::instance()))
            return false;
        e.m_vista = new VistaMotore(&e, [&e] { e.notificaFrame(); });
        e.m_vista->resize(larghezza, altezza);
        return true;
    }
    static void avvia(Engine &e, SxModuleEntry entry) { e.avviaModulo(entry); }
};

Engine *Engine::corrente()
{
    return engineCorrente;
}

Engine::~Engine()
{
    if (engineCorrente == this)
        engineCorrente = nullptr;
    delete m_vista.data();
    // Channels of this engine's plug-ins go with it.
    for (auto &[nome, registrar] : m_registrar)
        for (const QString &canale : registrar->canali())
            Canali::impostaGestore(canale, {});
}

void Engine::impostaRadice(QWidget *radice)
{
    if (!m_vista)
        return;
    if (m_radice && m_radice != radice)
        delete m_radice.data();
    m_radice = radice;
    if (radice)
        m_vista->layout()->addWidget(radice);
    programmaFrame();
}

RegistrarPlugin *Engine::registrar(const QString &nome)
{
    auto it = m_registrar.find(nome);
    if (it == m_registrar.end()) {
        it = m_registrar.emplace(nome, std::make_unique<RegistrarPlugin>(nome)).first;
        m_ordineRegistrazioni.append(nome);
    }
    return it->second.get();
}

void Engine::registraAlPrimoUso(const QString &nome, const QString &libreria, const QByteArray &funzione)
{
    RegistrarPlugin *r = registrar(nome);
    // Empty while the library is not loaded yet, or once it registered.
    auto errore = std::make_shared<std::optional<QString>>();
    r->impostaGestore(nome, [=](const QString &metodo, const QVariantMap &argomenti) -> QCoro::Task<RisultatoCanale> {
        if (errore->has_value())
            // Loaded, yet this stand-in is still the channel: the plug-in did not install it.
            return fallimento(errore->value().isEmpty() ? QStringLiteral("Il plug-in %1 non ha registrato il canale").arg(nome)
                                                        : errore->value());
        QLibrary l(QDir(cartellaLibrerie()).filePath(libreria));
        const bool caricata = l.load();
        auto registra = caricata ? reinterpret_cast<SxPluginRegisterFunction>(l.resolve(funzione.constData())) : nullptr;
        if (!registra) {
            const QString causa = caricata ? QStringLiteral("%1 non ha la funzione %2").arg(libreria, QString::fromUtf8(funzione))
                                           : l.errorString();
            console(QStringLiteral("Impossibile caricare il plug-in %1: %2").arg(nome, causa));
            *errore = QStringLiteral("Impossibile caricare il plug-in ") + nome;
            return fallimento(errore->value());
        }
        *errore = QString();
        // Replaces this stand-in in the channels' table; the call goes on to the plug-in's handler.
        registra(reinterpret_cast<SxPluginRegistrarRef>(r));
        return Canali::invoca(nome, metodo, argomenti);
    });
}

void Engine::ricaricaFont()
{
    ++m_ricarichiFont;
    // Qt keeps no font cache of ours: re-applying the font makes every widget of
    // the view lay its text out again with the current system fonts.
    if (m_vista) {
        m_vista->setFont(QFont());
        m_vista->update();
    }
}

void Engine::alProssimoFrame(std::function<void()> callback)
{
    if (callback)
        m_callbackFrame.push_back(std::move(callback));
}

bool Engine::rimandaAllaFinestra(QObject *contesto, std::function<void()> f)
{
    Engine *e = corrente();
    if (!e || !e->m_vista || e->m_vista->isVisible() || e->m_frameDisegnati > 0)
        return false;
    e->alProssimoFrame([c = QPointer<QObject>(contesto), f = std::move(f)] {
        if (c)
            f();
    });
    return true;
}

void Engine::forzaRidisegno()
{
    programmaFrame();
}

void Engine::avviaModulo(SxModuleEntry entry)
{
    // Queued, as a real engine runs its entry on its own loop: the host
    // registers the plug-ins before the module's code runs.
    QTimer::singleShot(0, this, [this, entry] {
        std::vector<QByteArray> utf8;
        std::vector<const char *> argv;
        for (const QString &a : std::as_const(m_argomenti))
            utf8.push_back(a.toUtf8());
        for (const QByteArray &a : utf8)
            argv.push_back(a.constData());
        argv.push_back(nullptr);
        entry(int(utf8.size()), argv.data());
        programmaFrame();
    });
}

void Engine::programmaFrame()
{
    if (m_framePendente || !m_vista)
        return;
    m_framePendente = true;
    QTimer::singleShot(0, this, [this] { disegnaFrame(); });
}

void Engine::disegnaFrame()
{
    m_framePendente = false;
    if (!m_vista)
        return;
    if (m_vista->isVisible()) {
        m_vista->update();
        return;
    }
    // Hidden (the host shows its window only after the first frame): draw off
    // screen so the frame exists all the same. One pixel is enough: the widgets
    // are polished and laid out whole, and only those over that pixel paint (the
    // window's first paint on screen, right after, draws them all: twice would
    // double the text shaping and the pictures' reading before the window shows).
    QImage immagine(1, 1, QImage::Format_ARGB32_Premultiplied);
    immagine.fill(Qt::transparent);
    m_vista->render(&immagine, QPoint(), QRegion(0, 0, 1, 1));
}

void Engine::notificaFrame()
{
    ++m_frameDisegnati;
    if (m_notificaPendente)
        return;
    m_notificaPendente = true;
    // Not from inside the paint: the callbacks may show or resize the window.
    QTimer::singleShot(0, this, [this] {
        m_notificaPendente = false;
        auto callback = std::exchange(m_callbackFrame, {});
        for (auto &c : callback)
            c();
        emit frameDisegnato();
    });
}

QString risolviPercorsoProgetto(const QString &percorso)
{
    QString p = percorso;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isRelativePath(p))
        p = QDir(QCoreApplication::applicationDirPath()).filePath(p);
    return QDir::cleanPath(p);
}

} // namespace tk

// ---- The plain C interface (engine_api.h) ----

struct SxViewControllerT
{
    std::unique_ptr<tk::Engine> engine;
};

namespace {
SxEngineRef riferimento(tk::Engine *e)
{
    return reinterpret_cast<SxEngineRef>(e);
}
tk::Engine *engineDi(SxEngineRef e)
{
    return reinterpret_cast<tk::Engine *>(e);
}
} // namespace

extern "C" {

unsigned int SxGetDpiForMonitor(void *monitor)
{
    bool ok = false;
    const unsigned int forzato = qEnvironmentVariable("SAETTIX_DPI").toUInt(&ok);
    if (ok && forzato > 0)
        return forzato;
    const QScreen *schermo = monitor ? static_cast<QScreen *>(monitor) : QGuiApplication::primaryScreen();
    if (!schermo)
        return 96;
    // The host's window pixels are Qt's device-independent pixels, which Qt already
    // scales by the screen's ratio (QT_SCALE_FACTOR, a high-DPI screen): only the
    // logical DPI beyond that ratio is the host's to apply.
    return unsigned(qRound(schermo->logicalDotsPerInch()));
}

SxViewControllerRef SxViewControllerCreate(int width, int height, const SxProject *project)
{
    if (!project || project->struct_size < sizeof(SxProject) || !project->module_path)
        return nullptr;

    const QString modulo = tk::risolviPercorsoProgetto(QString::fromUtf8(project->module_path));
    // The module's first frame is in the system's theme: its reading (the session bus's
    // connection, most of it) goes on while the module loads.
    tk::GestoreTema::anticipaSistema();
    // Lazy binding: the module's functions are bound on their first call, not all
    // before the first frame. A missing library still fails the load.
    QLibrary libreria(modulo);
    if (!libreria.load()) {
        tk::console(QStringLiteral("Impossibile caricare il modulo: ") + libreria.errorString());
        return nullptr;
    }
    // The module stays loaded for the life of the process: its widgets,
    // meta-objects and statics must outlive every engine.
    auto entry = reinterpret_cast<SxModuleEntry>(libreria.resolve(SX_MODULE_ENTRY_SYMBOL));
    if (!entry) {
        tk::console(QStringLiteral("Il modulo non ha l'entrata " SX_MODULE_ENTRY_SYMBOL ": ") + modulo);
        return nullptr;
    }

    QStringList argomenti;
    for (int i = 0; i < project->entry_argc && project->entry_argv; ++i)
        argomenti.append(QString::fromUtf8(project->entry_argv[i] ? project->entry_argv[i] : ""));
    const QString asset = project->assets_path
        ? tk::risolviPercorsoProgetto(QString::fromUtf8(project->assets_path))
        : QString();

    auto *controller = new SxViewControllerT;
    controller->engine = tk::EngineAccesso::crea();
    tk::Engine &engine = *controller->engine;
    tk::EngineAccesso::impostaProgetto(engine, argomenti, asset);
    if (tk::EngineAccesso::creaVista(engine, width, height))
        tk::EngineAccesso::avvia(engine, entry);
    return controller;
}

void SxViewControllerDestroy(SxViewControllerRef controller)
{
    delete controller;
}

SxEngineRef SxViewControllerGetEngine(SxViewControllerRef controller)
{
    return controller ? riferimento(controller->engine.get()) : nullptr;
}

SxViewRef SxViewControllerGetView(SxViewControllerRef controller)
{
    if (!controller || !controller->engine || !controller->engine->vista())
        return nullptr;
    return reinterpret_cast<SxViewRef>(controller->engine->vista());
}

void SxViewControllerForceRedraw(SxViewControllerRef controller)
{
    if (controller && controller->engine)
        controller->engine->forzaRidisegno();
}

bool SxViewControllerHandleTopLevelWindowProc(SxViewControllerRef, void *, unsigned int message, uintptr_t,
                                              intptr_t, intptr_t *result)
{
    // Qt follows DPI, theme and settings changes of its own windows; of the host's
    // messages the engine needs only the close request.
    constexpr unsigned int wmClose = 0x0010;
    if (message != wmClose)
        return false;
    if (tk::BarrieraUscita::inAttesa()) {
        if (result)
            *result = 0;
        return true;
    }
    tk::BarrieraUscita::termina();
    return false;
}

void *SxViewGetNativeWindow(SxViewRef view)
{
    // On Linux the host's window handles are the widgets themselves.
    return static_cast<void *>(reinterpret_cast<QWidget *>(view));
}

void SxEngineReloadSystemFonts(SxEngineRef engine)
{
    if (engine)
        engineDi(engine)->ricaricaFont();
}

void SxEngineSetNextFrameCallback(SxEngineRef engine, SxFrameCallback callback, void *user_data)
{
    if (engine && callback)
        engineDi(engine)->alProssimoFrame([callback, user_data] { callback(user_data); });
}

SxPluginRegistrarRef SxEngineGetPluginRegistrar(SxEngineRef engine, const char *plugin_name)
{
    if (!engine || !plugin_name)
        return nullptr;
    return reinterpret_cast<SxPluginRegistrarRef>(engineDi(engine)->registrar(QString::fromUtf8(plugin_name)));
}

void SxEngineRegisterPluginLibrary(SxEngineRef engine, const char *plugin_name, const char *library,
                                   const char *register_symbol)
{
    if (!engine || !plugin_name || !library || !register_symbol)
        return;
    engineDi(engine)->registraAlPrimoUso(QString::fromUtf8(plugin_name), QString::fromUtf8(library),
                                         QByteArray(register_symbol));
}

void SxResyncOutputStreams(void)
{
    // The C++ streams share the C streams' buffers here; flushing is all it takes.
    std::fflush(stdout);
    std::fflush(stderr);
    std::cout.flush();
    std::cerr.flush();
}

} // extern "C"
