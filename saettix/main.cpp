// The module's entry, run by the engine once the host registered the plug-ins.
// The entry arguments are not read.
//
// The first frame, after which the host shows its window, is only the page
// background in the theme's colour: the root with the login page (the theme's
// palette, style sheet and fonts, icons, pictures, the saved record) is built
// right after it, so the window appears as soon as an empty one would.
#include "saettix_app.h"
#include "theme_manager.h"
#include "toolkit/engine.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QTimer>

namespace {

QCoro::Task<> avvia()
{
    QPointer<tk::Engine> engine = tk::Engine::corrente();
    co_await ThemeManager::init();
    if (!engine)
        co_return;
    // The root applies the whole theme; this frame needs only its background.
    auto *sfondo = new QWidget;
    QPalette colori = sfondo->palette();
    colori.setColor(QPalette::Window,
                    tk::Tema::per(tk::GestoreTema::scuroPer(ThemeManager::themeModeNotifier.valore())).sfondoPagina);
    sfondo->setPalette(colori);
    sfondo->setAutoFillBackground(true);
    engine->impostaRadice(sfondo);
    engine->alProssimoFrame([engine] {
        // After the host's own callback, which shows the window: hand that to the
        // window system before the long build, not after it.
        QGuiApplication::sync();
        QTimer::singleShot(0, engine, [engine] {
            if (engine)
                engine->impostaRadice(new Saettix);
        });
    });
}

} // namespace

extern "C" SX_EXPORT int saettix_module_main(int, const char *const *)
{
    if (!tk::Engine::corrente())
        return 1;
    avvia();
    return 0;
}
