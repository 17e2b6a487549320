/*
 * Plain C interface of the engine: what the host program asks of it.
 *
 * The host uses only these functions, on Linux (implemented by the Qt engine in
 * the toolkit library) and on Windows (implemented by the engine DLL). No Qt or
 * C++ types cross this boundary. Texts are UTF-8; paths in the project may be
 * relative (to the program's folder) and may use '\' or '/' as separator.
 *
 * Ownership: the host owns the view controller; the controller owns the engine
 * and the view, and SxViewControllerDestroy releases all three.
 */
#ifndef SAETTIX_ENGINE_API_H
#define SAETTIX_ENGINE_API_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(SAETTIX_ENGINE_BUILD)
#    define SX_ENGINE_API __declspec(dllexport)
#  else
#    define SX_ENGINE_API __declspec(dllimport)
#  endif
#  define SX_EXPORT __declspec(dllexport)
#else
#  define SX_ENGINE_API __attribute__((visibility("default")))
#  define SX_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SxViewControllerT *SxViewControllerRef;
typedef struct SxEngineT *SxEngineRef;
typedef struct SxViewT *SxViewRef;
typedef struct SxPluginRegistrarT *SxPluginRegistrarRef;

/* What an engine is started with. Copied by SxViewControllerCreate. */
typedef struct {
    size_t struct_size;            /* sizeof(SxProject) */
    const char *assets_path;       /* asset bundle folder */
    const char *icu_data_path;     /* ICU data file (unused by the Linux engine) */
    const char *module_path;       /* the application module */
    int entry_argc;                /* entry arguments handed to the module */
    const char *const *entry_argv;
} SxProject;

/* The standard name of the asset bundle folder inside the project's data folder. */
#define SX_ASSET_BUNDLE_NAME "saettix_assets"

/* The application module's entry point, looked up by this name. */
#define SX_MODULE_ENTRY_SYMBOL "saettix_module_main"
typedef int (*SxModuleEntry)(int argc, const char *const *argv);
/* Defined by the application module (data/app.so). */
SX_EXPORT int saettix_module_main(int argc, const char *const *argv);

/* Each native plug-in exports one registration function of this type. */
typedef void (*SxPluginRegisterFunction)(SxPluginRegistrarRef registrar);

typedef void (*SxFrameCallback)(void *user_data);

/* DPI of a monitor (96 = 100 %). `monitor` is the platform's monitor handle; null
 * means the primary monitor. */
SX_ENGINE_API unsigned int SxGetDpiForMonitor(void *monitor);

/* Starts an engine with `project` (loads the module, runs its entry with the entry
 * arguments) and creates its view of width x height physical pixels. Returns null
 * when the project is unusable; when the engine starts but its view cannot be
 * created, the controller exists without a view. */
SX_ENGINE_API SxViewControllerRef SxViewControllerCreate(int width, int height,
                                                         const SxProject *project);
/* Destroys the controller, its view and its engine. Null is accepted. */
SX_ENGINE_API void SxViewControllerDestroy(SxViewControllerRef controller);
SX_ENGINE_API SxEngineRef SxViewControllerGetEngine(SxViewControllerRef controller);
SX_ENGINE_API SxViewRef SxViewControllerGetView(SxViewControllerRef controller);
/* Schedules a new frame of the view even when nothing changed. */
SX_ENGINE_API void SxViewControllerForceRedraw(SxViewControllerRef controller);
/* Offers a message of the top-level window to the engine. Returns true when the
 * engine handled it; *result then holds what the window procedure returns.
 * WM_CLOSE (0x0010) is the program's end: the engine flushes what must not be lost
 * and waits for it, within its quit bound, then returns false so that the window is
 * destroyed; a WM_CLOSE that arrives during that wait is handled (the same close). */
SX_ENGINE_API bool SxViewControllerHandleTopLevelWindowProc(SxViewControllerRef controller,
                                                            void *window, unsigned int message,
                                                            uintptr_t wparam, intptr_t lparam,
                                                            intptr_t *result);

/* The native window of a view (a child window the host embeds). */
SX_ENGINE_API void *SxViewGetNativeWindow(SxViewRef view);

/* Reloads the system fonts (after the system's font list changed). */
SX_ENGINE_API void SxEngineReloadSystemFonts(SxEngineRef engine);
/* Runs `callback` once, on the engine's next drawn frame. */
SX_ENGINE_API void SxEngineSetNextFrameCallback(SxEngineRef engine, SxFrameCallback callback,
                                                void *user_data);
/* The registrar through which the plug-in registered as `plugin_name` installs its
 * channels. Valid as long as the engine. */
SX_ENGINE_API SxPluginRegistrarRef SxEngineGetPluginRegistrar(SxEngineRef engine,
                                                              const char *plugin_name);

/* Registers the plug-in `plugin_name` without loading its library yet: its registrar is
 * made now (registrations keep the order of the calls, whichever form they take) and the
 * channel of the same name is served by a stand-in. The first call of that channel loads
 * `library` (a file name, looked up beside the engine library), runs its registration
 * function `register_symbol` with the registrar and hands the call on to the channel the
 * plug-in installed. When the library or its function cannot be had, that call and every
 * later one answer with an error. */
SX_ENGINE_API void SxEngineRegisterPluginLibrary(SxEngineRef engine, const char *plugin_name,
                                                 const char *library, const char *register_symbol);

/* Resynchronises the engine library's standard output and error after the host
 * reopened them. */
SX_ENGINE_API void SxResyncOutputStreams(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* SAETTIX_ENGINE_API_H */
