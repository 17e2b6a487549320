/*
 * Starts the host: a console for output, COM for the UI thread, the project read from the data
 * folder plus the command line's arguments, then the main window and its message loop until the
 * window ends it. Command-line text is turned from UTF-16 into UTF-8 before the engine sees it.
 */
#include "host/avvio_host.h"

#include "host/project_settings.h"
#include "host/view_host_window.h"
#include "toolkit/engine_api.h"

#include <cstdio>
#include <iostream>

void AttachParentConsole()
{
    // Without a parent console, one is made only under a debugger; stdout and stderr are then
    // reopened on it and the C++ and engine streams resynced to the new handles.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) {
        if (AllocConsole()) {
            FILE *unused = nullptr;
            if (freopen_s(&unused, "CONOUT$", "w", stdout))
                _dup2(_fileno(stdout), 1);
            if (freopen_s(&unused, "CONOUT$", "w", stderr))
                _dup2(_fileno(stdout), 2);
            std::ios::sync_with_stdio();
            SxResyncOutputStreams();
        }
    }
}

std::vector<std::string> ReadCommandLineArguments()
{
    int count = 0;
    WCHAR **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr)
        return {};

    std::vector<std::string> result;
    // Index 0 is the program name, so it is skipped; the array is one allocation, released with
    // LocalFree.
    for (int i = 1; i < count; ++i)
        result.push_back(WideToUtf8(arguments[i]));
    LocalFree(arguments);
    return result;
}

std::string WideToUtf8(const WCHAR *text)
{
    if (text == nullptr)
        return {};

    int length = 0;
    while (length < 32767 && text[length] != 0)
        ++length;

    // The first call only asks the size; the explicit length keeps the terminator out, so the
    // string holds just the text, e.g. L"aé" gives 3 bytes.
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
    if (size == 0)
        return {};

    std::string utf8(static_cast<size_t>(size), '\0');
    const int converted =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, utf8.data(), size, nullptr, nullptr);
    if (converted == 0)
        return {};
    return utf8;
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    AttachParentConsole();

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    ProjectSettings project = ProjectSettings::FromDataFolder("data");
    project.entryArguments = ReadCommandLineArguments();

    // Stays 1 when the window cannot be created; the inner scope destroys the window before
    // returning.
    int exitCode = 1;
    {
        ViewHostWindow window(project);
        const Win32Window::Point origin{10, 10};
        const Win32Window::Size size{1280, 720};
        if (window.Create(WTXT("saettix"), origin, size)) {
            window.SetExitOnClose(true);

            MSG message;
            // > 0: GetMessage answers -1 on an error, which must end the loop too.
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            CoUninitialize();
            exitCode = 0;
        }
    }
    return exitCode;
}
