/*
 * Builds the engine's project description from the settings, creates the view controller sized to
 * the client area, registers the native plug-ins and embeds the engine's view as a child window.
 * The window is shown from the engine's next-frame callback, so it appears once there is something
 * drawn. Top-level messages go to the engine first, then to the base window.
 */
#include "host/view_host_window.h"

#include "plugins/registrazione.h"

#include <vector>

ProjectSettings ProjectSettings::FromDataFolder(const std::string &dataFolder)
{
    ProjectSettings project;
    // Paths are joined with backslashes and the bundle name macro is pasted into the literal, so
    // "data" gives "data\icudtl.dat" and the like.
    project.assetsPath = dataFolder + "\\" SX_ASSET_BUNDLE_NAME;
    project.icuDataPath = dataFolder + "\\icudtl.dat";
    project.modulePath = dataFolder + "\\app.so";
    return project;
}

ViewHostWindow::ViewHostWindow(const ProjectSettings &project)
    : project(project)
{
}

ViewHostWindow::~ViewHostWindow()
{
    if (viewController) {
        SxViewControllerDestroy(viewController);
        viewController = nullptr;
    }
}

bool ViewHostWindow::OnCreate()
{
    if (!Win32Window::OnCreate())
        return false;

    const RECT frame = ClientRect();

    // These pointers point into the member project.entryArguments, so they stay valid for the
    // creation call; with no arguments the engine gets a null array.
    std::vector<const char *> arguments;
    for (const std::string &argument : project.entryArguments)
        arguments.push_back(argument.c_str());
    SxProject description{};
    description.struct_size = sizeof(description);
    description.assets_path = project.assetsPath.c_str();
    description.icu_data_path = project.icuDataPath.c_str();
    description.module_path = project.modulePath.c_str();
    description.entry_argc = static_cast<int>(arguments.size());
    description.entry_argv = arguments.empty() ? nullptr : arguments.data();

    SxViewControllerRef created =
        SxViewControllerCreate(frame.right - frame.left, frame.bottom - frame.top, &description);
    // A controller from an earlier creation is released, so only one is held.
    if (viewController)
        SxViewControllerDestroy(viewController);
    viewController = created;

    SxEngineRef engine = SxViewControllerGetEngine(viewController);
    SxViewRef view = SxViewControllerGetView(viewController);
    // On failure the controller stays held; OnDestroy or the destructor releases it.
    if (!engine || !view)
        return false;

    RegisterNativePlugins(engine);
    AttachChildWindow(static_cast<HWND>(SxViewGetNativeWindow(view)));

    // `this` goes to the engine; the controller, and with it the engine, is released in OnDestroy
    // or the destructor. The forced redraw makes that first frame come.
    SxEngineSetNextFrameCallback(
        engine, [](void *window) { static_cast<ViewHostWindow *>(window)->Show(); }, this);
    SxViewControllerForceRedraw(viewController);
    return true;
}

void ViewHostWindow::OnDestroy()
{
    if (viewController) {
        // The member is cleared first, so messages arriving during the destruction skip the engine
        // in HandleMessage.
        SxViewControllerRef controller = viewController;
        viewController = nullptr;
        SxViewControllerDestroy(controller);
    }
    Win32Window::OnDestroy();
}

LRESULT ViewHostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // A close goes at once for the user; the engine may still wait for its work
    // (within its quit bound) before the window is destroyed.
    if (message == WM_CLOSE)
        ShowWindow(window, SW_HIDE);
    if (viewController) {
        intptr_t result = 0;
        if (SxViewControllerHandleTopLevelWindowProc(viewController, window, message, wparam, lparam, &result))
            return static_cast<LRESULT>(result);
    }

    // Reached only when the engine did not take the message.
    if (message == WM_FONTCHANGE && viewController)
        SxEngineReloadSystemFonts(SxViewControllerGetEngine(viewController));

    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

#if defined(_WIN32)
// The plug-in DLLs are imported at load time.
#  define SX_REGISTER_PLUGIN(engine, nome, funzione) funzione(SxEngineGetPluginRegistrar(engine, "saettix/" nome))
#else
// Each library (lib/libsaettix_<nome>.so) is loaded when the module first calls its channel.
#  define SX_REGISTER_PLUGIN(engine, nome, funzione) \
      SxEngineRegisterPluginLibrary(engine, "saettix/" nome, "libsaettix_" nome ".so", #funzione)
#endif

void RegisterNativePlugins(SxEngineRef engine)
{
    SX_REGISTER_PLUGIN(engine, "file_selector", SxFileSelectorPluginRegister);
    // The Firebase core plug-in is compiled into the host, so it is called directly on both
    // platforms instead of through the macro.
    SxFirebaseCorePluginRegister(SxEngineGetPluginRegistrar(engine, "saettix/firebase_core"));
    SX_REGISTER_PLUGIN(engine, "secure_storage", SxSecureStoragePluginRegister);
    SX_REGISTER_PLUGIN(engine, "permissions", SxPermissionsPluginRegister);
    SX_REGISTER_PLUGIN(engine, "printing", SxPrintingPluginRegister);
    SX_REGISTER_PLUGIN(engine, "share", SxSharePluginRegister);
    SX_REGISTER_PLUGIN(engine, "pdf_viewer", SxPdfViewerPluginRegister);
    SX_REGISTER_PLUGIN(engine, "url_launcher", SxUrlLauncherPluginRegister);
}
