// Linux implementation of the host's Win32 subset, over Qt (no Qt types here).
//
// A window handle is the QWidget itself: top-level windows made by
// CreateWindowExW are widgets of our own that turn Qt's events into the window
// messages the host handles (WM_SIZE, WM_ACTIVATE, WM_DPICHANGED on a screen
// change, WM_GETMINMAXINFO after creation and after WM_DPICHANGED: its minimum
// track size less the frame becomes the widget's minimum size, WM_DWMCOLORIZATIONCOLORCHANGED on a theme change, WM_FONTCHANGE when
// the font list or the application font changes, WM_CLOSE, WM_DESTROY); the
// engine's view is a plain widget. GetMessageW runs Qt's event loop until a
// posted message (WM_QUIT) is there. A top-level window's rectangle (CreateWindowExW,
// GetWindowRect, MoveWindow, SetWindowPos) is its outer one, the window manager's
// frame included, as on Windows: its position is the frame's, and the client gets
// what the frame leaves once the frame is known (after the window manager has framed
// it: the first frame drawn then corrects the client's size). Texts are UTF-16 (char16_t). Pixels are Qt's
// device-independent pixels: Qt scales them by the screen's ratio itself, so the
// DPI the host applies on top is the screen's logical DPI (SxGetDpiForMonitor).
// A monitor is a QScreen; its work area is the screen's available geometry.
//
// The user's light/dark preference ("AppsUseLightTheme") is read from the
// environment variable SAETTIX_APPS_USE_LIGHT_THEME (absent: no such value).
// DwmSetWindowAttribute keeps the value as the widget property
// "dwmAttributo<number>". No console is attached or created: the standard
// streams already are the parent's.
#pragma once

#include <cstdint>
#include <cstdio>

using WCHAR = char16_t;
using LPCWSTR = const WCHAR *;
using LPWSTR = WCHAR *;
using PWSTR = WCHAR *;
using LPCSTR = const char *;
using BOOL = int;
using UINT = unsigned int;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using LSTATUS = LONG;
using HRESULT = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LONG_PTR = std::intptr_t;
using ATOM = WORD;

#define WINAPI
#define CALLBACK
#define APIENTRY
#ifndef TRUE
#  define TRUE 1
#  define FALSE 0
#endif

struct HWND__;
struct HINSTANCE__;
struct HICON__;
struct HCURSOR__;
struct HBRUSH__;
struct HMENU__;
struct HMONITOR__;
struct HKEY__;
using HWND = HWND__ *;
using HINSTANCE = HINSTANCE__ *;
using HMODULE = HINSTANCE;
using HICON = HICON__ *;
using HCURSOR = HCURSOR__ *;
using HBRUSH = HBRUSH__ *;
using HMENU = HMENU__ *;
using HMONITOR = HMONITOR__ *;
using HKEY = HKEY__ *;
using HLOCAL = void *;
using FARPROC = void (*)();
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct POINT { LONG x; LONG y; };
struct RECT { LONG left; LONG top; LONG right; LONG bottom; };
struct MONITORINFO { DWORD cbSize; RECT rcMonitor; RECT rcWork; DWORD dwFlags; };
struct MINMAXINFO { POINT ptReserved; POINT ptMaxSize; POINT ptMaxPosition; POINT ptMinTrackSize; POINT ptMaxTrackSize; };
struct MSG { HWND hwnd; UINT message; WPARAM wParam; LPARAM lParam; DWORD time; POINT pt; };
struct WNDCLASSW {
    UINT style; WNDPROC lpfnWndProc; int cbClsExtra; int cbWndExtra; HINSTANCE hInstance;
    HICON hIcon; HCURSOR hCursor; HBRUSH hbrBackground; LPCWSTR lpszMenuName; LPCWSTR lpszClassName;
};
struct CREATESTRUCTW {
    void *lpCreateParams; HINSTANCE hInstance; HMENU hMenu; HWND hwndParent;
    int cy; int cx; int y; int x; LONG style; LPCWSTR lpszName; LPCWSTR lpszClass; DWORD dwExStyle;
};

#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(i))))
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define LOWORD(l) (static_cast<WORD>(static_cast<std::uintptr_t>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<std::uintptr_t>(l) >> 16) & 0xffff))
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>((static_cast<WORD>(l)) | (static_cast<DWORD>(static_cast<WORD>(h)) << 16))))
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>((static_cast<WORD>(l)) | (static_cast<DWORD>(static_cast<WORD>(h)) << 16))))

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_FONTCHANGE = 0x001D;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_DPICHANGED = 0x02E0;
constexpr UINT WM_DWMCOLORIZATIONCOLORCHANGED = 0x0320;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr int GWLP_USERDATA = -21;
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_RESTORE = 9;
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
constexpr DWORD MONITORINFOF_PRIMARY = 1;
constexpr DWORD RRF_RT_REG_DWORD = 0x00000010;
constexpr LSTATUS ERROR_SUCCESS = 0;
constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
constexpr LSTATUS ERROR_MORE_DATA = 234;
constexpr HRESULT S_OK = 0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD ATTACH_PARENT_PROCESS = static_cast<DWORD>(-1);
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))

ATOM RegisterClassW(const WNDCLASSW *windowClass);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
HMODULE GetModuleHandleW(LPCWSTR name);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void *param);
BOOL DestroyWindow(HWND window);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
BOOL GetClientRect(HWND window, RECT *rect);
BOOL GetWindowRect(HWND window, RECT *rect);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
HWND SetFocus(HWND window);
HWND SetParent(HWND child, HWND parent);
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
void PostQuitMessage(int exitCode);
BOOL GetMessageW(MSG *message, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG *message);
LRESULT DispatchMessageW(const MSG *message);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
HMONITOR MonitorFromWindow(HWND window, DWORD flags);
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO *info);
HMODULE LoadLibraryW(LPCWSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, DWORD *type, void *data,
                     DWORD *size);
HRESULT DwmSetWindowAttribute(HWND window, DWORD attribute, const void *value, DWORD size);
HRESULT CoInitializeEx(void *reserved, DWORD flags);
void CoUninitialize();
BOOL AttachConsole(DWORD processId);
BOOL IsDebuggerPresent();
BOOL AllocConsole();
int freopen_s(FILE **result, const char *path, const char *mode, FILE *stream);
int _dup2(int from, int to);
int _fileno(FILE *stream);
LPWSTR GetCommandLineW();
LPWSTR *CommandLineToArgvW(LPCWSTR commandLine, int *count);
HLOCAL LocalFree(HLOCAL memory);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, char *out, int outSize,
                        LPCSTR defaultChar, BOOL *usedDefault);

// The client rectangle of a top-level window whose outer rectangle (frame included) is
// `esterno`, whose frame Qt reports as `cornice` (its left, top, right and bottom sides)
// and whose screen's work area is `lavoro`, all in Qt's device-independent pixels at the
// window's device pixel ratio `rapporto`. Qt rounds a window's place and size to the
// window system's pixels on their own and its frame's sides from them, so at a
// fractional ratio (1.5) a window filling the work area could pass it by one there: only
// then is the client made small enough that it never does. A window that fits keeps
// `esterno` less `cornice` (always so at ratios 1 and 2).
RECT SxClienteNellEsterno(const RECT &esterno, const RECT &cornice, double rapporto, const RECT &lavoro);
