// The Win32 subset the host is written against. On Windows these are the
// system's own headers; on Linux host/win32_qt.h implements the same subset over
// Qt (see there), so the window logic is one code on both platforms.
#pragma once

#if defined(_WIN32)
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#  include <dwmapi.h>
#  include <io.h>
#  include <shellapi.h>
#  define WTXT(s) L##s
#else
#  include "host/win32_qt.h"
#  define WTXT(s) u##s
#endif

#include <string>

using WString = std::basic_string<WCHAR>;

// Not in every SDK's headers.
constexpr DWORD kDwmwaUseImmersiveDarkMode = 20;
