// Checks of the Windows host under Wine, in one process: the window logic
// in-process against the stand-in engine, the program saettix.exe as child
// processes, and its resources. One line per check; the exit code is the
// number of failed checks.
#include "host/avvio_host.h"
#include "host/view_host_window.h"
#include "saettix_versione.h"
#include "standin.h"

#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

int falliti = 0;

// Prints one line per check, either "ok: name" or "FALLITO: name -- detail". The detail is added
// only when the check fails and the detail is not empty, so passing checks stay short.
void verifica(bool ok, const std::string &nome, const std::string &dettaglio = {})
{
    const bool conDettaglio = !ok && !dettaglio.empty();
    std::printf("%s: %s%s%s\n", ok ? "ok" : "FALLITO", nome.c_str(), conDettaglio ? " -- " : "",
                conDettaglio ? dettaglio.c_str() : "");
    // Each line is flushed at once, so output already printed keeps its order even if a later
    // check crashes.
    std::fflush(stdout);
    if (!ok)
        ++falliti;
}

// Formats a rectangle as "left,top widthxheight". For example, {10, 10, 1290, 730} gives "10,10
// 1280x720".
std::string rett(const RECT &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x"
        + std::to_string(r.bottom - r.top);
}

bool uguali(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Dispatches messages until `fatto` holds or 5 s have passed.
bool attendi(const std::function<bool()> &fatto)
{
    // The 5 s limit counts from the first call. If fatto already holds, the function returns true
    // without pumping any messages.
    const ULONGLONG limite = GetTickCount64() + 5000;
    while (!fatto()) {
        if (GetTickCount64() > limite)
            return false;
        // Waits up to 20 ms or until input arrives, so fatto is polled without busy spinning.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT is posted again so a later PeekMessage for WM_QUIT can still see it. The
            // wait then ends with whatever fatto says at that moment.
            if (m.message == WM_QUIT) {
                PostQuitMessage(int(m.wParam));
                return fatto();
            }
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    return true;
}

// Calls of DwmSetWindowAttribute made by the host code of this program.
struct ChiamataDwm
{
    HWND finestra;
    DWORD attributo;
    // Holds the BOOL passed by the caller, or -1 when the data size is not the size of a BOOL.
    BOOL valore;
};
// Holds every recorded call in order. proveFinestra clears it before creating its window, then
// checks the count and contents.
std::vector<ChiamataDwm> chiamateDwm;
using DwmSetFn = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);
// The real function, taken from the import slot. dwmRegistrato forwards to it, so it must be set
// before the slot points at the recorder.
DwmSetFn dwmOriginale = nullptr;

HRESULT WINAPI dwmRegistrato(HWND w, DWORD a, LPCVOID v, DWORD n)
{
    chiamateDwm.push_back({w, a, n == sizeof(BOOL) ? *static_cast<const BOOL *>(v) : -1});
    return dwmOriginale(w, a, v, n);
}

// Points this program's import of dwmapi!DwmSetWindowAttribute at the recorder.
bool intercettaDwm()
{
    // Walks this executable's own import table, starting from the module base: the DOS header,
    // then the NT headers, then the import directory. The descriptor list ends at an entry whose
    // Name is 0.
    auto *base = reinterpret_cast<BYTE *>(GetModuleHandleW(nullptr));
    auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const auto &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto *imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress); imp->Name; ++imp) {
        if (lstrcmpiA(reinterpret_cast<char *>(base + imp->Name), "dwmapi.dll") != 0)
            continue;
        auto *nomi = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->OriginalFirstThunk);
        auto *indirizzi = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->FirstThunk);
        // The name thunks and the address thunks run in parallel and end at a zero entry. Entries
        // imported by ordinal have no name to compare, so they are skipped.
        for (; nomi->u1.AddressOfData; ++nomi, ++indirizzi) {
            if (IMAGE_SNAP_BY_ORDINAL(nomi->u1.Ordinal))
                continue;
            auto *nome = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + nomi->u1.AddressOfData);
            if (lstrcmpA(reinterpret_cast<char *>(nome->Name), "DwmSetWindowAttribute") != 0)
                continue;
            DWORD prima;
            // The import address slot may be read-only after loading. It is made writable for the
            // single pointer store, and its previous protection is then restored.
            VirtualProtect(&indirizzi->u1.Function, sizeof(void *), PAGE_READWRITE, &prima);
            dwmOriginale = reinterpret_cast<DwmSetFn>(indirizzi->u1.Function);
            indirizzi->u1.Function = reinterpret_cast<ULONG_PTR>(&dwmRegistrato);
            VirtualProtect(&indirizzi->u1.Function, sizeof(void *), prima, &prima);
            return true;
        }
    }
    // Returns false when dwmapi.dll is not imported here, or when it has no DwmSetWindowAttribute
    // entry imported by name. The DWM checks then record no calls.
    return false;
}

const wchar_t *kPersonalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Writes AppsUseLightTheme as a DWORD under the current user's Personalize key. A negative value
// deletes the value instead, so the checks can cover dark, light and missing.
void impostaTemaChiaro(int valore)   // -1: no value
{
    if (valore < 0) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
        return;
    }
    const DWORD d = DWORD(valore);
    RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_DWORD, &d, sizeof d);
}

HWND finestraPrincipale()
{
    // Uses the view the engine created most recently. Its root ancestor is the top-level host
    // window, or null when no view exists.
    HWND vista = static_cast<HWND>(SxStandInVista());
    return vista ? GetAncestor(vista, GA_ROOT) : nullptr;
}

// Create receives this origin and size. proveGeometria expects both scaled by dpi/96.
const Win32Window::Point origine{10, 10};
const Win32Window::Size dimensione{1280, 720};

ProjectSettings progetto()
{
    ProjectSettings p = ProjectSettings::FromDataFolder("data");
    p.entryArguments = {"uno"};
    return p;
}

std::wstring cartellaProgramma()
{
    wchar_t percorso[MAX_PATH];
    // n is the number of characters written, which is at most MAX_PATH.
    const DWORD n = GetModuleFileNameW(nullptr, percorso, MAX_PATH);
    std::wstring p(percorso, n);
    // Keeps the trailing separator so a file name can be appended directly. With no separator,
    // npos + 1 wraps to 0 and the result is empty.
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

std::string leggiFile(const std::wstring &percorso)
{
    std::string r;
    // A missing or unreadable file gives an empty string, so every later find on it fails.
    if (FILE *f = _wfopen(percorso.c_str(), L"rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            r.append(buf, n);
        std::fclose(f);
    }
    return r;
}

// Runs saettix.exe with `riga` as its command line; returns the exit code and
// the stand-in's record.
int eseguiProgramma(const std::wstring &riga, const wchar_t *variabile, std::string &registro)
{
    // The old record is deleted first so a previous run cannot satisfy this run's checks. The
    // child finds the log path because it inherits this process's environment.
    const std::wstring log = cartellaProgramma() + L"registro_programma.txt";
    DeleteFileW(log.c_str());
    SetEnvironmentVariableW(L"SAETTIX_STANDIN_LOG", log.c_str());
    // The extra variable selects the engine's behaviour in the child: SAETTIX_STANDIN_CHIUDI
    // closes after the first frame, and SAETTIX_STANDIN_RIFIUTA refuses the view.
    SetEnvironmentVariableW(variabile, L"1");
    // CreateProcessW may write into the command-line buffer, so it gets a writable copy.
    std::wstring comando = riga;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWMAXIMIZED;   // ignored: the window is shown normal on the first frame
    PROCESS_INFORMATION pi{};
    const std::wstring programma = cartellaProgramma() + L"saettix.exe";
    DWORD codice = DWORD(-1);
    if (CreateProcessW(programma.c_str(), comando.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       cartellaProgramma().c_str(), &si, &pi)) {
        // After 30 s the child is terminated. codice then stays DWORD(-1), so the function returns
        // -1, the same as when CreateProcessW fails.
        if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0)
            GetExitCodeProcess(pi.hProcess, &codice);
        else
            TerminateProcess(pi.hProcess, 99);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    // Both variables are removed again so they cannot affect the next run.
    SetEnvironmentVariableW(variabile, nullptr);
    SetEnvironmentVariableW(L"SAETTIX_STANDIN_LOG", nullptr);
    registro = leggiFile(log);
    return int(codice);
}

// The exact registration sequence expected in the record. Each registrar request is followed by a
// plug-in line naming that registrar, except firebase_core, which has no plug-in line.
const char *kOrdinePlugin =
    "registrar:saettix/file_selector\nplugin:file_selector con:saettix/file_selector\n"
    "registrar:saettix/firebase_core\n"
    "registrar:saettix/secure_storage\nplugin:secure_storage con:saettix/secure_storage\n"
    "registrar:saettix/permissions\nplugin:permissions con:saettix/permissions\n"
    "registrar:saettix/printing\nplugin:printing con:saettix/printing\n"
    "registrar:saettix/share\nplugin:share con:saettix/share\n"
    "registrar:saettix/pdf_viewer\nplugin:pdf_viewer con:saettix/pdf_viewer\n"
    "registrar:saettix/url_launcher\nplugin:url_launcher con:saettix/url_launcher\n";

void proveWideToUtf8()
{
    struct Caso
    {
        const char *nome;
        std::wstring testo;
        bool nullo;
        std::string atteso;
    };
    // 32766 units plus a surrogate pair make 32768 units, so a cut at 32767 falls between the two
    // halves of the pair. The check expects an empty result in that case.
    std::wstring coppiaTagliata(32766, L'x');
    coppiaTagliata += L"\U0001F3F9";
    // 32765 units plus the pair make exactly 32767, so the emoji must survive as its four UTF-8
    // bytes.
    std::wstring coppiaIntera(32765, L'x');
    coppiaIntera += L"\U0001F3F9";
    const std::vector<Caso> casi{
        {"nullo", L"", true, ""},
        {"vuoto", L"", false, ""},
        {"accenti ed emoji", L"perch\u00e9 \U0001F3F9", false, "perch\xc3\xa9 \xf0\x9f\x8f\xb9"},
        {"surrogato spaiato", std::wstring(L"a") + wchar_t(0xD800) + L"b", false, ""},
        {"tagliato a 32767 unita", std::wstring(40000, L'x'), false, std::string(32767, 'x')},
        {"il taglio divide una coppia", coppiaTagliata, false, ""},
        {"coppia entro il limite", coppiaIntera, false, std::string(32765, 'x') + "\xf0\x9f\x8f\xb9"},
    };
    for (const Caso &c : casi) {
        // The case nullo passes a null pointer rather than an empty string. On failure, the detail
        // reports the length of the result.
        const std::string r = WideToUtf8(c.nullo ? nullptr : c.testo.c_str());
        verifica(r == c.atteso, std::string("WideToUtf8 ") + c.nome, "lunghezza " + std::to_string(r.size()));
    }
}

void proveGeometria()
{
    struct Caso
    {
        unsigned dpi;
        RECT atteso;
    };
    // On the 1920 x 1080 screen: at 144 dpi, 1920 x 1080 at (15, 15) would pass its edges; it
    // is moved inside its work area.
    const std::vector<Caso> casi{{96, {10, 10, 1290, 730}}, {120, {12, 12, 1612, 912}}, {144, {0, 0, 1920, 1080}}};
    for (const Caso &c : casi) {
        // Set before each window so SxGetDpiForMonitor returns this value during Create.
        SxStandInImpostaDpi(c.dpi);
        ViewHostWindow finestra(progetto());
        const bool creata = finestra.Create(L"saettix", origine, dimensione);
        HWND w = finestraPrincipale();
        RECT r{};
        GetWindowRect(w, &r);
        verifica(creata && uguali(r, c.atteso), "finestra a " + std::to_string(c.dpi) + " dpi", rett(r));
    }
    // Setting 0 restores the fallback to SAETTIX_STANDIN_DPI, and then to 96.
    SxStandInImpostaDpi(0);
}

void proveFinestra()
{
    // Clears the in-memory record so the plug-in and frame checks see only this window's lines.
    // The counters are not reset, so their starting values are saved instead.
    SxStandInAzzera();
    const int frameIniziali = SxStandInFrame();
    const int distruttiIniziali = SxStandInDistrutti();
    // The theme value is set to 0 before creation, so the first DWM call, made when the window is
    // shown, must pass TRUE.
    impostaTemaChiaro(0);
    chiamateDwm.clear();

    ViewHostWindow finestra(progetto());
    const bool creata = finestra.Create(L"saettix", origine, dimensione);
    verifica(creata, "Create riuscito");
    HWND w = finestraPrincipale();
    HWND vista = static_cast<HWND>(SxStandInVista());
    wchar_t titolo[64] = {};
    GetWindowTextW(w, titolo, 64);
    verifica(std::wstring(titolo) == L"saettix", "titolo saettix");
    verifica(GetParent(vista) == w, "vista figlia della finestra");
    // No frame may run inside Create, and the window must stay hidden until a frame callback shows
    // it.
    verifica(!IsWindowVisible(w) && SxStandInFrame() == frameIniziali, "nascosta fino al primo frame");
    verifica(std::string(SxStandInRegistro()).find(kOrdinePlugin) != std::string::npos, "plug-in nell'ordine fisso",
             SxStandInRegistro());

    // The first frame arrives as a posted message, so messages must be pumped before the window
    // can become visible.
    verifica(attendi([&] { return IsWindowVisible(w) != FALSE; }), "mostrata al primo frame");
    verifica(!IsZoomed(w) && !IsIconic(w), "mostrata nello stato normale");
    // The record must show the root hidden during the frame and visible right after the frame
    // callbacks have run.
    verifica(std::string(SxStandInRegistro()).find("frame radice_visibile:0\ndopo_callback radice_visibile:1")
                 != std::string::npos,
             "mostrata dalla callback del primo frame", SxStandInRegistro());

    verifica(chiamateDwm.size() == 1 && chiamateDwm[0].finestra == w && chiamateDwm[0].attributo == 20
                 && chiamateDwm[0].valore == TRUE,
             "titolo scuro con AppsUseLightTheme 0");
    impostaTemaChiaro(1);
    // With the value now 1, the colour-change message must produce a second call passing FALSE.
    SendMessageW(w, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    verifica(chiamateDwm.size() == 2 && chiamateDwm[1].valore == FALSE, "titolo chiaro dopo il cambio di colore");
    impostaTemaChiaro(-1);
    SendMessageW(w, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    // With the value deleted, no further DWM call is expected, so the count must stay at 2.
    verifica(chiamateDwm.size() == 2, "senza valore nel registro il titolo resta com'e");

    SetWindowPos(w, nullptr, 0, 0, 900, 600, SWP_NOMOVE | SWP_NOZORDER);
    RECT client{}, figlio{};
    GetClientRect(w, &client);
    GetWindowRect(vista, &figlio);
    // The RECT is treated as two POINTs so both corners are converted from screen coordinates to
    // the parent's client coordinates.
    MapWindowPoints(HWND_DESKTOP, w, reinterpret_cast<POINT *>(&figlio), 2);
    verifica(uguali(client, figlio) && client.right > 0, "WM_SIZE porta la vista sull'area client",
             rett(client) + " / " + rett(figlio));

    RECT suggerito{100, 80, 1100, 1080};
    // The suggested rectangle is 1000 x 1000 at (100, 80). The window must end up exactly there.
    SendMessageW(w, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggerito));
    RECT dopo{};
    GetWindowRect(w, &dopo);
    verifica(uguali(dopo, suggerito), "WM_DPICHANGED usa il rettangolo suggerito", rett(dopo));

    // At 144 dpi the client area keeps at least 540 x 900 (360 x 600 logical).
    MINMAXINFO limiti{};
    SendMessageW(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limiti));
    RECT area{};
    GetClientRect(w, &area);
    // The frame size is the window size minus the client size. The minimum track size must
    // therefore be 540 x 900 plus the frame.
    const LONG corniceX = (dopo.right - dopo.left) - area.right;
    const LONG corniceY = (dopo.bottom - dopo.top) - area.bottom;
    verifica(limiti.ptMinTrackSize.x == 540 + corniceX && limiti.ptMinTrackSize.y == 900 + corniceY,
             "WM_GETMINMAXINFO: area client minima 360 x 600 scalata dai dpi",
             std::to_string(limiti.ptMinTrackSize.x) + "x" + std::to_string(limiti.ptMinTrackSize.y));
    // A 100 x 100 request is below the minimum, so the client area must be clamped to exactly 540
    // x 900.
    SetWindowPos(w, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(w, &area);
    verifica(area.right == 540 && area.bottom == 900, "la finestra non scende sotto il minimo", rett(area));
    // Restores the suggested rectangle before the remaining checks.
    SetWindowPos(w, nullptr, suggerito.left, suggerito.top, suggerito.right - suggerito.left,
                 suggerito.bottom - suggerito.top, SWP_NOZORDER);

    const int font = SxStandInRicarichiFont();
    SendMessageW(w, WM_FONTCHANGE, 0, 0);
    verifica(SxStandInRicarichiFont() == font + 1, "WM_FONTCHANGE ricarica i font dell'engine");

    const UINT proprio = WM_APP + 7;
    // The engine claims this message and answers 42. SendMessageW must return that value, and the
    // engine must have been offered the message exactly once.
    SxStandInGestisci(proprio, 42);
    const LRESULT risposta = SendMessageW(w, proprio, 0, 0);
    verifica(risposta == 42 && SxStandInOfferti(proprio) == 1, "messaggio gestito dall'engine");
    // WM_SIZE and WM_FONTCHANGE were sent earlier in this function, so nonzero counts show they
    // reached the engine.
    verifica(SxStandInOfferti(WM_SIZE) > 0 && SxStandInOfferti(WM_FONTCHANGE) > 0,
             "l'engine vede i messaggi prima della finestra");

    finestra.SetExitOnClose(true);
    SendMessageW(w, WM_CLOSE, 0, 0);
    MSG quit{};
    // PM_REMOVE takes the quit message out of the queue so it cannot end later message loops.
    const bool quitInCoda = PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
    verifica(!IsWindow(w) && SxStandInDistrutti() == distruttiIniziali + 1 && quitInCoda && quit.wParam == 0,
             "chiusura: engine rilasciato, poi il messaggio di uscita con codice 0");
}

void proveProgramma()
{
    std::string registro;
    // Passes five arguments: a plain word, a quoted pair of words, an accented word, an escaped
    // quote and an empty quoted string. The record must list all five in UTF-8.
    const int codice = eseguiProgramma(L"saettix.exe uno \"due tre\" citt\u00e0 \"a\\\"b\" \"\"",
                                       L"SAETTIX_STANDIN_CHIUDI", registro);
    verifica(codice == 0, "saettix.exe chiuso esce con 0", std::to_string(codice) + "\n" + registro);
    verifica(registro.find("argomenti:5\narg:uno\narg:due tre\narg:citt\xc3\xa0\narg:a\"b\narg:\n") != std::string::npos,
             "argomenti dalla riga di comando, UTF-8", registro);
    verifica(registro.find("asset:data\\" SX_ASSET_BUNDLE_NAME "\nicu:data\\icudtl.dat\nmodulo:data\\app.so\n")
                 != std::string::npos,
             "progetto relativo a data", registro);
    verifica(registro.find("dpi:96 monitor:si\n") != std::string::npos
                 && registro.find("crea:") != std::string::npos,
             "DPI dal monitor dell'origine", registro);
    verifica(registro.find(kOrdinePlugin) != std::string::npos, "saettix.exe registra i plug-in in ordine", registro);
    // Although the show command asks for maximized, the record must show the root visible and not
    // maximized once the callbacks have run.
    verifica(registro.find("dopo_callback radice_visibile:1 massimizzata:0") != std::string::npos,
             "saettix.exe mostrato normale al primo frame nonostante SW_SHOWMAXIMIZED", registro);
    verifica(registro.find("distrutto\n") != std::string::npos, "saettix.exe rilascia l'engine", registro);

    // Running with no arguments and the view refused, the child must exit with 1 and draw no
    // frame.
    const int rifiuto = eseguiProgramma(L"saettix.exe", L"SAETTIX_STANDIN_RIFIUTA", registro);
    verifica(rifiuto == 1, "vista rifiutata: saettix.exe esce con 1", std::to_string(rifiuto) + "\n" + registro);
    verifica(registro.find("argomenti:0\n") != std::string::npos && registro.find("frame") == std::string::npos,
             "senza argomenti: lista vuota, nessun frame", registro);
}

void proveRisorse()
{
    const std::wstring programma = cartellaProgramma() + L"saettix.exe";
    DWORD nulla = 0;
    // A size of 0 means there is no version resource. letta is then false, every value reads as
    // empty and the check fails.
    const DWORD n = GetFileVersionInfoSizeW(programma.c_str(), &nulla);
    std::vector<char> dati(n);
    const bool letta = n && GetFileVersionInfoW(programma.c_str(), 0, n, dati.data());
    auto valore = [&](const wchar_t *nome) {
        wchar_t *v = nullptr;
        UINT lunghezza = 0;
        const std::wstring chiave = std::wstring(L"\\StringFileInfo\\040904e4\\") + nome;
        // VerQueryValueW returns a pointer into dati, so the string is copied before the lambda
        // returns.
        if (!letta || !VerQueryValueW(dati.data(), chiave.c_str(), reinterpret_cast<void **>(&v), &lunghezza))
            return std::wstring();
        return std::wstring(v);
    };
    // String-literal concatenation turns the version macro into a wide literal.
    const std::wstring versione = L"" SAETTIX_VERSIONE_COMPLETA;
    verifica(valore(L"FileVersion") == versione && valore(L"ProductVersion") == versione
                 && valore(L"FileDescription") == L"saettix" && valore(L"InternalName") == L"saettix"
                 && valore(L"ProductName") == L"saettix" && valore(L"OriginalFilename") == L"saettix.exe",
             "risorsa di versione");

    // Loaded as a data file so its resources can be read without running the executable's code.
    HMODULE modulo = LoadLibraryExW(programma.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    std::string manifesto;
    // The manifest is read as the raw bytes of resource 1 and searched as text. A missing module
    // or resource leaves it empty.
    if (HRSRC r = modulo ? FindResourceW(modulo, MAKEINTRESOURCEW(1), RT_MANIFEST) : nullptr)
        manifesto.assign(static_cast<const char *>(LockResource(LoadResource(modulo, r))), SizeofResource(modulo, r));
    verifica(manifesto.find("level=\"asInvoker\" uiAccess=\"false\"") != std::string::npos
                 && manifesto.find(">PerMonitorV2<") != std::string::npos
                 && manifesto.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos,
             "manifesto");

    bool iconaPng = false;
    if (HRSRC g = modulo ? FindResourceW(modulo, MAKEINTRESOURCEW(101), RT_GROUP_ICON) : nullptr) {
        const auto *gruppo = static_cast<const BYTE *>(LockResource(LoadResource(modulo, g)));
        // GRPICONDIR: 6 bytes, then 14-byte entries whose last WORD is the icon id.
        const WORD voci = *reinterpret_cast<const WORD *>(gruppo + 4);
        // In an icon entry, a width byte of 0 means 256 pixels. The check also requires exactly
        // one entry.
        const BYTE larghezza = gruppo[6];
        const WORD id = *reinterpret_cast<const WORD *>(gruppo + 6 + 12);
        if (HRSRC i = voci == 1 && larghezza == 0 ? FindResourceW(modulo, MAKEINTRESOURCEW(id), RT_ICON) : nullptr) {
            const auto *png = static_cast<const BYTE *>(LockResource(LoadResource(modulo, i)));
            // The image data must begin with the PNG signature.
            iconaPng = png[0] == 0x89 && png[1] == 'P' && png[2] == 'N' && png[3] == 'G';
        }
    }
    verifica(iconaPng, "icona 101: una immagine 256x256 PNG");
    if (modulo)
        FreeLibrary(modulo);
}

} // namespace

int wmain()
{
    // The hook goes in before any window is created, so every later DWM call is recorded.
    verifica(intercettaDwm(), "import di DwmSetWindowAttribute trovato");
    proveWideToUtf8();
    proveGeometria();
    proveFinestra();
    proveProgramma();
    proveRisorse();
    std::printf("esito: %d falliti\n", falliti);
    // The exit code is the number of failed checks, so 0 means every check passed.
    return falliti;
}
