// File selection (open and save dialogs): registered, not built yet; every call answers "Non ancora disponibile".
#include "plugins/registrazione.h"
#include "toolkit/engine.h"

extern "C" void SxFileSelectorPluginRegister(SxPluginRegistrarRef registrar)
{
    if (tk::RegistrarPlugin *r = tk::registrarDa(registrar))
        r->impostaGestore(QStringLiteral("saettix/file_selector"), tk::gestoreNonDisponibile());
}
