/*
 * What the stand-in engine DLL offers the Wine tests beyond engine_api.h:
 * knobs and a record of what the host asked of it. Every request is also
 * appended as one line to the file named by SAETTIX_STANDIN_LOG, if set.
 * Environment: SAETTIX_STANDIN_DPI (monitor DPI), SAETTIX_STANDIN_RIFIUTA=1
 * (no view), SAETTIX_STANDIN_CHIUDI=1 (close the window after the first frame).
 */
#ifndef SAETTIX_STANDIN_H
#define SAETTIX_STANDIN_H

#include "toolkit/engine_api.h"

#ifdef __cplusplus
extern "C" {
#endif

SX_ENGINE_API void SxStandInImpostaDpi(unsigned int dpi);      /* 0: from the environment */
SX_ENGINE_API void SxStandInRegistra(const char *riga);        /* appends to the record */
SX_ENGINE_API const char *SxStandInRegistro(void);             /* lines joined by '\n' */
SX_ENGINE_API void SxStandInAzzera(void);
SX_ENGINE_API const char *SxStandInNomeRegistrar(SxPluginRegistrarRef registrar);
SX_ENGINE_API void *SxStandInVista(void);                      /* view of the last controller */
SX_ENGINE_API int SxStandInRicarichiFont(void);
SX_ENGINE_API int SxStandInFrame(void);
SX_ENGINE_API int SxStandInDistrutti(void);
SX_ENGINE_API int SxStandInOfferti(unsigned int messaggio);
/* The engine handles `messaggio` from now on, answering `risultato`. */
SX_ENGINE_API void SxStandInGestisci(unsigned int messaggio, intptr_t risultato);

#ifdef __cplusplus
}
#endif

#endif
