// The module's entry, run by the engine once the host registered the plug-ins.
// The entry arguments are not read.
//
// The root with the login page is built before the first frame, after which the
// host shows its window: the first frame on screen is the page itself. What the
// page needs from the network waits for that frame (LoginPage).
#include "saettix_app.h"
#include "theme_manager.h"
#include "toolkit/engine.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QPointer>

namespace {

QCoro::Task<> avvia()
{
    QPointer<tk::Engine> engine = tk::Engine::corrente();
    co_await ThemeManager::init();
    if (!engine)
        co_return;
    // Made in the view: a root moved into it would restyle its whole tree.
    engine->impostaRadice(new Saettix(engine->vista()));
    // After the host's own callback, which shows the window: hand that to the
    // window system at once.
    engine->alProssimoFrame([] { QGuiApplication::sync(); });
}

} // namespace

extern "C" SX_EXPORT int saettix_module_main(int, const char *const *)
{
    if (!tk::Engine::corrente())
        return 1;
    avvia();
    return 0;
}
