// A top-level window whose size follows the monitor's DPI, whose title bar
// follows the user's light/dark preference, and which sizes one hosted child
// window to its client area. It opens inside the monitor's work area, frame
// included, smaller than asked when the work area is. Its client area never shrinks below
// kMinimumClientSize (logical pixels at 96 DPI), the size at which every page
// still lays out, unless the monitor's work area is smaller: the minimum never
// asks for more than that. Messages reach the virtual HandleMessage.
#pragma once

#include "host/win32.h"

class Win32Window
{
public:
    struct Point
    {
        unsigned int x;
        unsigned int y;
    };
    struct Size
    {
        unsigned int width;
        unsigned int height;
    };

    // 360 x 600: a phone-sized column; the pages' narrowest layout.
    static constexpr Size kMinimumClientSize{360, 600};

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window, hidden; origin and size are logical pixels at 96 DPI. Its
    // outer rectangle, frame included, is made to fit the monitor's work area.
    bool Create(const WString &title, const Point &origin, const Size &size);
    // `window` (an outer rectangle) no larger than `workArea` and moved inside it.
    static RECT FitToWorkArea(const RECT &window, const RECT &workArea);
    bool Show();
    void Destroy();
    void SetExitOnClose(bool exitOnClose);
    RECT ClientRect();
    void AttachChildWindow(HWND content);

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static void ApplySystemTheme(HWND window);

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnCreate();
    virtual void OnDestroy();

private:
    friend class WindowClassRegistry;

    bool exitOnClose = false;
    HWND windowHandle = nullptr;
    HWND childContent = nullptr;
    double dpiScale = 1.0;   // of the window's monitor, from creation and WM_DPICHANGED
};
