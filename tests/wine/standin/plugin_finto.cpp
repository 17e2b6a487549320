// Stand-in plug-in DLL, built once per plug-in: records its registration and
// the registrar it was handed.
#include "plugins/registrazione.h"
#include "standin.h"

#include <string>

extern "C" __declspec(dllexport) void SX_FUNZIONE(SxPluginRegistrarRef registrar)
{
    SxStandInRegistra((std::string("plugin:" SX_NOME " con:") + SxStandInNomeRegistrar(registrar)).c_str());
}
