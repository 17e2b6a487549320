/*
 * Wraps one top-level window and the child content placed inside it. Create registers the shared
 * window class on first use, scales the requested origin and size by the monitor's DPI, fits them
 * into the work area and creates the window with the object as its creation parameter.
 * WindowProcedure stores that object pointer in the window's user data at WM_NCCREATE and routes
 * every later message to HandleMessage, which tracks the DPI scale, answers minimum-size queries
 * and keeps the child sized and focused. Destroy runs OnDestroy, destroys the window and
 * unregisters the class once liveWindowCount, shared by all objects, is zero.
 */
#include "host/win32_window.h"

#include "toolkit/engine_api.h"

#include <algorithm>

namespace {

constexpr const WCHAR *kWindowClassName = WTXT("SAETTIX_WINDOW");

// Window objects alive; the class is unregistered when the last one goes.
int liveWindowCount = 0;

using EnableNonClientDpiScalingFn = BOOL(WINAPI *)(HWND);

} // namespace

// Registers the window class once per process.
class WindowClassRegistry
{
public:
    static WindowClassRegistry *GetInstance()
    {
        // A function-local static: built on the first call and shared by every window object.
        static WindowClassRegistry instance;
        return &instance;
    }

    const WCHAR *GetWindowClass()
    {
        // The flag is cleared by UnregisterWindowClass, so a window created after that registers
        // the class again.
        if (!registered) {
            WNDCLASSW windowClass{};
            windowClass.style = CS_HREDRAW | CS_VREDRAW;
            windowClass.lpfnWndProc = Win32Window::WindowProcedure;
            windowClass.cbClsExtra = 0;
            windowClass.cbWndExtra = 0;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(101));
            windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            windowClass.hbrBackground = nullptr;
            windowClass.lpszMenuName = nullptr;
            windowClass.lpszClassName = kWindowClassName;
            RegisterClassW(&windowClass);
            registered = true;
        }
        return kWindowClassName;
    }

    void UnregisterWindowClass()
    {
        UnregisterClassW(kWindowClassName, nullptr);
        registered = false;
    }

private:
    bool registered = false;
};

Win32Window::Win32Window()
{
    ++liveWindowCount;
}

Win32Window::~Win32Window()
{
    --liveWindowCount;
    Destroy();
}

bool Win32Window::Create(const WString &title, const Point &origin, const Size &size)
{
    // Any window this object already owns is destroyed first, so calling Create twice replaces the
    // window.
    Destroy();

    const WCHAR *windowClass = WindowClassRegistry::GetInstance()->GetWindowClass();

    const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const UINT dpi = SxGetDpiForMonitor(monitor);
    // Example: a DPI of 144 gives 1.5, so origin (100, 50) and size 800x600 become the rectangle
    // 150, 75 to 1350, 975; the casts truncate fractions.
    const double scale = dpi / 96.0;
    dpiScale = scale;

    RECT rect{static_cast<LONG>(origin.x * scale), static_cast<LONG>(origin.y * scale), 0, 0};
    rect.right = rect.left + static_cast<LONG>(size.width * scale);
    rect.bottom = rect.top + static_cast<LONG>(size.height * scale);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    // If the monitor info can't be read, the scaled rectangle is used as it is.
    if (GetMonitorInfoW(monitor, &info))
        rect = FitToWorkArea(rect, info.rcWork);

    // Passing this makes the object reach WindowProcedure as lpCreateParams at WM_NCCREATE.
    HWND window = CreateWindowExW(0, windowClass, title.c_str(), WS_OVERLAPPEDWINDOW, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), this);
    // On failure OnCreate is not called and Create returns false.
    if (!window)
        return false;

    ApplySystemTheme(window);
    // The result of OnCreate becomes the result of Create.
    return OnCreate();
}

RECT Win32Window::FitToWorkArea(const RECT &window, const RECT &workArea)
{
    const LONG width = std::min(window.right - window.left, workArea.right - workArea.left);
    const LONG height = std::min(window.bottom - window.top, workArea.bottom - workArea.top);
    // Example: with a work area of 0 to 1920 and a window at left 1500 that is 800 wide, left
    // becomes max(0, min(1500, 1120)) = 1120; a window wider than the area gets the area's width
    // and left edge.
    const LONG left = std::max(workArea.left, std::min(window.left, workArea.right - width));
    const LONG top = std::max(workArea.top, std::min(window.top, workArea.bottom - height));
    return RECT{left, top, left + width, top + height};
}

bool Win32Window::Show()
{
    return ShowWindow(windowHandle, SW_SHOWNORMAL);
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Until WM_NCCREATE stores the pointer, the user data is zero and messages go straight to
    // DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));

        // The function is looked up at run time, so its absence is skipped; the library is freed
        // right after the only call.
        if (HMODULE user32 = LoadLibraryW(WTXT("User32.dll"))) {
            auto enable = reinterpret_cast<EnableNonClientDpiScalingFn>(
                reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
            if (enable)
                enable(window);
            FreeLibrary(user32);
        }

        auto *that = static_cast<Win32Window *>(create->lpCreateParams);
        // Set here, before CreateWindowExW returns, so messages sent during creation already find
        // the handle.
        that->windowHandle = window;
    } else if (auto *that = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return that->HandleMessage(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // Cleared first, so that Destroy does not call DestroyWindow again on the window that is
        // already being destroyed.
        windowHandle = nullptr;
        Destroy();
        if (exitOnClose)
            PostQuitMessage(0);
        return 0;

    case WM_DPICHANGED: {
        // LOWORD of wparam is the new DPI: 120 gives a scale of 1.25, which later WM_GETMINMAXINFO
        // replies use.
        dpiScale = LOWORD(wparam) / 96.0;
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }

    case WM_GETMINMAXINFO: {
        // The minimum is for the client area: add the frame the window has around it.
        // It never asks for more than the monitor's work area.
        RECT frame{};
        RECT client{};
        GetWindowRect(window, &frame);
        GetClientRect(window, &client);
        // Example: an outer 1000x700 with a client of 984x661 gives a frame of 16 by 39.
        const LONG frameWidth = (frame.right - frame.left) - (client.right - client.left);
        const LONG frameHeight = (frame.bottom - frame.top) - (client.bottom - client.top);
        LONG width = static_cast<LONG>(kMinimumClientSize.width * dpiScale) + frameWidth;
        LONG height = static_cast<LONG>(kMinimumClientSize.height * dpiScale) + frameHeight;
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
            width = std::min(width, monitor.rcWork.right - monitor.rcWork.left);
            height = std::min(height, monitor.rcWork.bottom - monitor.rcWork.top);
        }
        auto *info = reinterpret_cast<MINMAXINFO *>(lparam);
        info->ptMinTrackSize.x = width;
        info->ptMinTrackSize.y = height;
        return 0;
    }

    case WM_SIZE: {
        // Each resize stretches the child over the whole client area.
        const RECT rect = ClientRect();
        if (childContent)
            MoveWindow(childContent, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
        return 0;
    }

    case WM_ACTIVATE:
        // Focus goes to the child on every WM_ACTIVATE, whatever the activation state in wparam.
        if (childContent)
            SetFocus(childContent);
        return 0;

    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplySystemTheme(window);
        return 0;
    }
    // The message's own window: after WM_DESTROY windowHandle is already null,
    // and WM_NCDESTROY still belongs to that window.
    return DefWindowProcW(window, message, wparam, lparam);
}

void Win32Window::Destroy()
{
    // OnDestroy runs on every call, even when there is no window, including the call at the start
    // of Create.
    OnDestroy();

    if (windowHandle) {
        DestroyWindow(windowHandle);
        windowHandle = nullptr;
    }
    // Only the destructor of the last live object brings the count to zero, so the class stays
    // registered while any window object exists.
    if (liveWindowCount == 0)
        WindowClassRegistry::GetInstance()->UnregisterWindowClass();
}

void Win32Window::SetExitOnClose(bool exit)
{
    exitOnClose = exit;
}

RECT Win32Window::ClientRect()
{
    RECT rect{};
    GetClientRect(windowHandle, &rect);
    return rect;
}

void Win32Window::AttachChildWindow(HWND content)
{
    // Needs a created window: the child is reparented into it, sized to its client area and
    // focused, and later WM_SIZE and WM_ACTIVATE keep doing so.
    childContent = content;
    SetParent(content, windowHandle);
    const RECT rect = ClientRect();
    MoveWindow(content, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    SetFocus(childContent);
}

void Win32Window::ApplySystemTheme(HWND window)
{
    DWORD light = 0;
    DWORD size = sizeof(light);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER,
                                        WTXT("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
                                        WTXT("AppsUseLightTheme"), RRF_RT_REG_DWORD, nullptr, &light, &size);
    // When the value can't be read, the window's attribute is left untouched.
    if (status != ERROR_SUCCESS)
        return;
    // A stored value of zero means the user prefers dark, so the dark-mode attribute is set to
    // TRUE.
    const BOOL dark = light == 0;
    DwmSetWindowAttribute(window, kDwmwaUseImmersiveDarkMode, &dark, sizeof(dark));
}

bool Win32Window::OnCreate()
{
    // Default hook that lets Create succeed; its result decides what Create returns.
    return true;
}

void Win32Window::OnDestroy()
{
}
