// Sharing: registered, not built yet; every call answers "Non ancora disponibile".
#include "plugins/registrazione.h"
#include "toolkit/engine.h"

extern "C" void SxSharePluginRegister(SxPluginRegistrarRef registrar)
{
    if (tk::RegistrarPlugin *r = tk::registrarDa(registrar))
        r->impostaGestore(QStringLiteral("saettix/share"), tk::gestoreNonDisponibile());
}
