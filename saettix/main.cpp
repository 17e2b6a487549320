// The module's entry, run by the engine once the host registered the plug-ins.
// The entry arguments are not read.
#include "saettix_app.h"
#include "theme_manager.h"
#include "toolkit/engine.h"

#include <QCoroTask>
#include <QPointer>

namespace {

QCoro::Task<> avvia()
{
    QPointer<tk::Engine> engine = tk::Engine::corrente();
    co_await ThemeManager::init();
    if (engine)
        engine->impostaRadice(new Saettix);
}

} // namespace

extern "C" SX_EXPORT int saettix_module_main(int, const char *const *)
{
    if (!tk::Engine::corrente())
        return 1;
    avvia();
    return 0;
}
