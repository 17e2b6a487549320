// Stand-in engine DLL: implements engine_api.h with a plain child window as
// the view and records every request, for the host tests under Wine.
#include "standin.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The registrar handed to plug-ins keeps only its name. SxStandInNomeRegistrar returns that name
// for the plug-in's record line.
struct SxPluginRegistrarT
{
    std::string nome;
};

struct SxEngineT
{
    // Holds one registrar per name, so repeated requests for a name return the same object.
    std::map<std::string, std::unique_ptr<SxPluginRegistrarT>> registrar;
    // Callbacks waiting for the next frame. Each frame runs the list and leaves it empty.
    std::vector<std::pair<SxFrameCallback, void *>> callback;
};

struct SxViewControllerT
{
    // The engine is embedded, so an engine handle points inside its controller and lives as long
    // as the controller.
    SxEngineT engine;
    HWND parcheggio = nullptr;   // hidden owner of the view until the host adopts it
    HWND vista = nullptr;
};

namespace {

// Posted to the view by SxViewControllerForceRedraw. Handling it counts as one drawn frame.
constexpr UINT kMsgFrame = WM_APP + 1;
const wchar_t *kClasseVista = L"SAETTIX_STANDIN_VIEW";

// In-memory record, one newline-terminated line per entry. SxStandInAzzera empties it, but the log
// file is never truncated here.
std::string registro;
unsigned int dpiImpostati = 0;
HWND ultimaVista = nullptr;
int ricarichiFont = 0;
int frame = 0;
int distrutti = 0;
// Counts how many times each message number was offered to the engine by the top-level window
// procedure.
std::map<unsigned int, int> offerti;
// Message numbers the engine claims, each with the result to return.
std::map<unsigned int, intptr_t> gestiti;
// Lets the view's window procedure find the controller for a frame message.
std::map<HWND, SxViewControllerT *> controllerDi;

bool ambiente(const char *nome)
{
    // An unset, empty or "0" variable counts as off. Any other value counts as on.
    const char *v = std::getenv(nome);
    return v && *v && std::string(v) != "0";
}

void disegnaFrame(SxViewControllerT *c)
{
    ++frame;
    // Until the host adopts the view, its root is the hidden owner window.
    HWND radice = GetAncestor(c->vista, GA_ROOT);
    SxStandInRegistra(("frame radice_visibile:" + std::to_string(IsWindowVisible(radice) ? 1 : 0)).c_str());
    // The list is moved out before the callbacks run. A callback that asks for another frame
    // callback therefore adds to the fresh list for the next frame, not to this loop.
    auto callback = std::move(c->engine.callback);
    c->engine.callback.clear();
    for (auto &[f, dati] : callback)
        f(dati);
    if (!callback.empty())
        SxStandInRegistra(("dopo_callback radice_visibile:" + std::to_string(IsWindowVisible(radice) ? 1 : 0)
                           + " massimizzata:" + std::to_string(IsZoomed(radice) ? 1 : 0))
                              .c_str());
    // A close is posted only once the view sits in a different top-level window, so the program
    // closes after a frame drawn in the host.
    if (ambiente("SAETTIX_STANDIN_CHIUDI") && radice != c->parcheggio)
        PostMessageW(radice, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK proceduraVista(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    auto it = controllerDi.find(w);
    // The hidden owner uses the same class but is not in controllerDi, so a frame message sent to
    // it falls through to DefWindowProcW.
    if (m == kMsgFrame && it != controllerDi.end()) {
        disegnaFrame(it->second);
        return 0;
    }
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EndPaint(w, &ps);
        return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}

void registraClasse()
{
    // The class is registered once per process with the executable's instance handle, the same
    // handle CreateWindowExW uses.
    static bool fatto = false;
    if (fatto)
        return;
    WNDCLASSW c{};
    c.lpfnWndProc = proceduraVista;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    c.lpszClassName = kClasseVista;
    RegisterClassW(&c);
    fatto = true;
}

} // namespace

extern "C" {

void SxStandInRegistra(const char *riga)
{
    registro += riga;
    registro += '\n';
    // Each line is also appended to the file named by SAETTIX_STANDIN_LOG. The file is opened and
    // closed per line, so every line recorded so far is already written when the process ends.
    if (const char *file = std::getenv("SAETTIX_STANDIN_LOG")) {
        if (FILE *f = std::fopen(file, "ab")) {
            std::fprintf(f, "%s\n", riga);
            std::fclose(f);
        }
    }
}

const char *SxStandInRegistro(void) { return registro.c_str(); }
void SxStandInAzzera(void) { registro.clear(); }
void SxStandInImpostaDpi(unsigned int dpi) { dpiImpostati = dpi; }
const char *SxStandInNomeRegistrar(SxPluginRegistrarRef r) { return r ? r->nome.c_str() : ""; }
void *SxStandInVista(void) { return ultimaVista; }
int SxStandInRicarichiFont(void) { return ricarichiFont; }
int SxStandInFrame(void) { return frame; }
int SxStandInDistrutti(void) { return distrutti; }
// operator[] yields 0 for a message that was never offered.
int SxStandInOfferti(unsigned int m) { return offerti[m]; }
void SxStandInGestisci(unsigned int m, intptr_t r) { gestiti[m] = r; }

unsigned int SxGetDpiForMonitor(void *monitor)
{
    // The value set in-process takes priority, then SAETTIX_STANDIN_DPI, then 96. A variable that
    // does not parse reads as 0 and falls through to 96.
    unsigned int dpi = dpiImpostati;
    if (!dpi) {
        const char *v = std::getenv("SAETTIX_STANDIN_DPI");
        dpi = v ? unsigned(std::atoi(v)) : 0;
    }
    if (!dpi)
        dpi = 96;
    SxStandInRegistra(("dpi:" + std::to_string(dpi) + " monitor:" + (monitor ? "si" : "no")).c_str());
    return dpi;
}

SxViewControllerRef SxViewControllerCreate(int width, int height, const SxProject *p)
{
    // A null project, or one whose struct_size is smaller than SxProject, is refused before
    // anything is recorded.
    if (!p || p->struct_size < sizeof(SxProject))
        return nullptr;
    SxStandInRegistra(("crea:" + std::to_string(width) + "x" + std::to_string(height)).c_str());
    SxStandInRegistra((std::string("asset:") + (p->assets_path ? p->assets_path : "")).c_str());
    SxStandInRegistra((std::string("icu:") + (p->icu_data_path ? p->icu_data_path : "")).c_str());
    SxStandInRegistra((std::string("modulo:") + (p->module_path ? p->module_path : "")).c_str());
    SxStandInRegistra(("argomenti:" + std::to_string(p->entry_argc)).c_str());
    for (int i = 0; i < p->entry_argc; ++i)
        SxStandInRegistra((std::string("arg:") + p->entry_argv[i]).c_str());

    auto *c = new SxViewControllerT;
    // On refusal the controller has no view, so SxViewControllerGetView returns null, while
    // Destroy still releases the controller.
    if (ambiente("SAETTIX_STANDIN_RIFIUTA")) {
        SxStandInRegistra("vista rifiutata");
        return c;
    }
    registraClasse();
    c->parcheggio = CreateWindowExW(0, kClasseVista, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
    c->vista = CreateWindowExW(0, kClasseVista, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, c->parcheggio,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
    if (c->vista)
        controllerDi[c->vista] = c;
    // ultimaVista becomes null if creating the view failed.
    ultimaVista = c->vista;
    return c;
}

void SxViewControllerDestroy(SxViewControllerRef c)
{
    if (!c)
        return;
    ++distrutti;
    SxStandInRegistra("distrutto");
    if (c->vista) {
        // The view is removed from the map first, so frame messages for it are no longer handled.
        controllerDi.erase(c->vista);
        // The view may already have been destroyed together with the host window it was moved
        // into.
        if (IsWindow(c->vista))
            DestroyWindow(c->vista);
    }
    if (c->parcheggio)
        DestroyWindow(c->parcheggio);
    if (ultimaVista == c->vista)
        ultimaVista = nullptr;
    delete c;
}

SxEngineRef SxViewControllerGetEngine(SxViewControllerRef c) { return c ? &c->engine : nullptr; }
SxViewRef SxViewControllerGetView(SxViewControllerRef c)
{
    // The view handle is the controller pointer itself, and SxViewGetNativeWindow casts it back to
    // reach the window.
    return c && c->vista ? reinterpret_cast<SxViewRef>(c) : nullptr;
}
void *SxViewGetNativeWindow(SxViewRef v) { return v ? reinterpret_cast<SxViewControllerT *>(v)->vista : nullptr; }

void SxViewControllerForceRedraw(SxViewControllerRef c)
{
    if (c && c->vista) {
        SxStandInRegistra("ridisegna");
        InvalidateRect(c->vista, nullptr, FALSE);
        // The frame is posted rather than run directly, so it and its callbacks run only once the
        // queue is dispatched.
        PostMessageW(c->vista, kMsgFrame, 0, 0);
    }
}

bool SxViewControllerHandleTopLevelWindowProc(SxViewControllerRef c, void *, unsigned int m, uintptr_t, intptr_t,
                                              intptr_t *risultato)
{
    if (!c)
        return false;
    // Every offer is counted, claimed or not. Only messages set with SxStandInGestisci return true
    // and write their result.
    ++offerti[m];
    auto it = gestiti.find(m);
    if (it == gestiti.end())
        return false;
    if (risultato)
        *risultato = it->second;
    return true;
}

void SxEngineReloadSystemFonts(SxEngineRef)
{
    ++ricarichiFont;
    SxStandInRegistra("font");
}

void SxEngineSetNextFrameCallback(SxEngineRef e, SxFrameCallback f, void *dati)
{
    if (e && f)
        e->callback.emplace_back(f, dati);
}

SxPluginRegistrarRef SxEngineGetPluginRegistrar(SxEngineRef e, const char *nome)
{
    if (!e || !nome)
        return nullptr;
    // Every request is recorded, repeated ones included, because the plug-in order check reads
    // these lines.
    SxStandInRegistra((std::string("registrar:") + nome).c_str());
    auto &r = e->registrar[nome];
    if (!r)
        r = std::make_unique<SxPluginRegistrarT>(SxPluginRegistrarT{nome});
    return r.get();
}

void SxResyncOutputStreams(void)
{
    SxStandInRegistra("resync");
}

} // extern "C"
