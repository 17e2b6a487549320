// The Firebase core plug-in, compiled into the host: it takes its registrar and
// installs nothing (the module never calls it).
#include "plugins/registrazione.h"

extern "C" SX_EXPORT void SxFirebaseCorePluginRegister(SxPluginRegistrarRef registrar)
{
    (void)registrar;
}
