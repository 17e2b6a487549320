// The main window: runs the engine's view inside a Win32Window. Shown on the
// engine's first frame; the engine sees every top-level message first; the
// view controller (and with it the engine) is released when the window goes.
// A close hides the window at once, then the engine ends its work (bounded wait)
// before the window is destroyed and the message loop ends.
#pragma once

#include "host/project_settings.h"
#include "host/win32_window.h"
#include "toolkit/engine_api.h"

class ViewHostWindow : public Win32Window
{
public:
    explicit ViewHostWindow(const ProjectSettings &project);
    ~ViewHostWindow() override;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool OnCreate() override;
    void OnDestroy() override;

private:
    ProjectSettings project;
    SxViewControllerRef viewController = nullptr;
};

// Registers the native plug-ins with `engine`, in their fixed order.
void RegisterNativePlugins(SxEngineRef engine);
