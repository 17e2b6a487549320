/*
 * Registration functions of the native plug-ins, one per library, plain C.
 * The host hands each one the registrar that the engine gives for the
 * plug-in's registration name (the first comment of each line).
 */
#ifndef SAETTIX_PLUGIN_REGISTRAZIONE_H
#define SAETTIX_PLUGIN_REGISTRAZIONE_H

#include "toolkit/engine_api.h"

#if defined(_WIN32) && !defined(SAETTIX_PLUGIN_BUILD)
#  define SX_PLUGIN_API __declspec(dllimport)
#else
#  define SX_PLUGIN_API SX_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* "saettix/file_selector" */
SX_PLUGIN_API void SxFileSelectorPluginRegister(SxPluginRegistrarRef registrar);
/* "saettix/secure_storage" */
SX_PLUGIN_API void SxSecureStoragePluginRegister(SxPluginRegistrarRef registrar);
/* "saettix/permissions" */
SX_PLUGIN_API void SxPermissionsPluginRegister(SxPluginRegistrarRef registrar);
/* "saettix/printing" */
SX_PLUGIN_API void SxPrintingPluginRegister(SxPluginRegistrarRef registrar);
/* "saettix/share" */
SX_PLUGIN_API void SxSharePluginRegister(SxPluginRegistrarRef registrar);
/* "saettix/pdf_viewer" */
SX_PLUGIN_API void SxPdfViewerPluginRegister(SxPluginRegistrarRef registrar);
/* "saettix/url_launcher" */
SX_PLUGIN_API void SxUrlLauncherPluginRegister(SxPluginRegistrarRef registrar);

/* "saettix/firebase_core": compiled into the host program, which exports it. */
SX_EXPORT void SxFirebaseCorePluginRegister(SxPluginRegistrarRef registrar);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
