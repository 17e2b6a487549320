// PDF viewer: registered, not built yet; every call answers "Non ancora disponibile".
#include "plugins/registrazione.h"
#include "toolkit/engine.h"

extern "C" void SxPdfViewerPluginRegister(SxPluginRegistrarRef registrar)
{
    if (tk::RegistrarPlugin *r = tk::registrarDa(registrar))
        r->impostaGestore(QStringLiteral("saettix/pdf_viewer"), tk::gestoreNonDisponibile());
}
