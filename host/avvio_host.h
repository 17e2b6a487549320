// Start-up of the host program: console, COM, project, main window, loop.
#pragma once

#include "host/win32.h"

#include <string>
#include <vector>

void AttachParentConsole();
// The process's arguments after the program name, as UTF-8.
std::vector<std::string> ReadCommandLineArguments();
// UTF-16 to UTF-8; empty on a null text or any failure. At most 32767 units.
std::string WideToUtf8(const WCHAR *text);

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int showCommand);
