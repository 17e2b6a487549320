// Linux implementation of the host's Win32 subset over Qt Widgets.
#include "host/win32_qt.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QHash>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

QString testo(LPCWSTR t)
{
    return t ? QString::fromUtf16(t) : QString();
}

struct Classe
{
    WNDPROC procedura = nullptr;
    HICON icona = nullptr;
};

QHash<QString, Classe> &classi()
{
    static QHash<QString, Classe> c;
    return c;
}

std::deque<MSG> &coda()
{
    static std::deque<MSG> c;
    return c;
}

// Read once, as PNG by name: a reader left to find the format asks every image plug-in of
// the system first, loading each one (and the libraries under them) before the window exists.
// Kept in the PNG's own format (alpha not premultiplied), the one the window system's icon
// property takes: neither the reading nor the window's icon converts it.
QIcon &iconaProgramma()
{
    static QIcon icona = [] {
        QImageReader lettore(QStringLiteral(":/saettix/icona.png"), "png");
        lettore.setAutoDetectImageFormat(false);
        return QIcon(QPixmap::fromImage(lettore.read(), Qt::NoFormatConversion));
    }();
    return icona;
}

// What an HICON of LoadIconW stands for: the icon is read when a window first needs it.
struct RisorsaIcona
{
    QIcon &(*leggi)();
};

const RisorsaIcona iconaDelProgramma{&iconaProgramma};

// A window manager's frame as Qt reports it: none yet, or while the manager is still
// framing the window a rectangle not yet its own (negative or wider than the window).
bool corniceValida(const QMargins &m, const QSize &esterno)
{
    return !m.isNull() && m.left() >= 0 && m.top() >= 0 && m.right() >= 0 && m.bottom() >= 0
        && m.left() + m.right() < esterno.width() / 2 && m.top() + m.bottom() < esterno.height() / 2;
}

// A top-level window made by CreateWindowExW.
class FinestraWin32 : public QWidget
{
public:
    FinestraWin32(WNDPROC procedura, HICON icona, QWidget *genitore)
        : QWidget(genitore)
        , m_procedura(procedura)
        , m_icona(reinterpret_cast<const RisorsaIcona *>(icona))
    {
        connect(qApp, &QGuiApplication::fontDatabaseChanged, this, [this] { invia(WM_FONTCHANGE, 0, 0); });
    }

    LRESULT invia(UINT messaggio, WPARAM w, LPARAM l)
    {
        return m_procedura ? m_procedura(hwnd(), messaggio, w, l) : 0;
    }
    HWND hwnd() { return reinterpret_cast<HWND>(static_cast<QWidget *>(this)); }
    // The window procedure's minimum track size, frame included: the client's minimum
    // is what the frame leaves of it.
    void applicaLimiti()
    {
        MINMAXINFO info{};
        invia(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        const QSize cornice = dimensioneCornice();
        setMinimumSize(qMax(0, int(info.ptMinTrackSize.x) - cornice.width()),
                       qMax(0, int(info.ptMinTrackSize.y) - cornice.height()));
    }
    QSize dimensioneCornice() const { return frameGeometry().size() - size(); }
    // The outer rectangle, frame included, as Win32 places and sizes a window. The
    // window manager's frame is known only once it has framed the window: until then
    // the client takes the whole size, and the first frame drawn afterwards gives the
    // client what the frame leaves, so that the first place and size are the ones asked.
    void impostaEsterno(const QRect &esterno)
    {
        m_esterno = esterno;
        m_corniceAttesa = windowHandle() == nullptr || !corniceValida(windowHandle()->frameMargins(), esterno.size());
        if (!m_corniceAttesa) {
            setGeometry(clienteNellEsterno());
            return;
        }
        resize(esterno.size());
        move(esterno.topLeft());   // a window's position is its frame's
    }
    // The client that the frame known now leaves of the outer rectangle asked.
    QRect clienteNellEsterno() const
    {
        const auto rettangolo = [](const QRect &r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; };
        const QMargins m = windowHandle()->frameMargins();
        const QScreen *s = windowHandle()->screen();
        const RECT c = SxClienteNellEsterno(rettangolo(m_esterno), RECT{m.left(), m.top(), m.right(), m.bottom()},
                                            windowHandle()->devicePixelRatio(),
                                            rettangolo(s ? s->availableGeometry() : m_esterno));
        return QRect(c.left, c.top, c.right - c.left, c.bottom - c.top);
    }
    void collegaSchermo()
    {
        QWindow *w = windowHandle();
        if (!w || w == m_finestraCollegata)
            return;
        m_finestraCollegata = w;
        connect(w, &QWindow::screenChanged, this, [this](QScreen *schermo) { cambioSchermo(schermo); });
    }

    LONG_PTR datiUtente = 0;
    bool distrutta = false;

protected:
    bool event(QEvent *e) override
    {
        if (m_corniceAttesa && !distrutta && isVisible() && windowHandle()
            && corniceValida(windowHandle()->frameMargins(), m_esterno.size())) {
            m_corniceAttesa = false;
            applicaLimiti();   // the minimum first: it is the client's, now smaller by the frame
            setGeometry(clienteNellEsterno());
        }
        if (!distrutta) {
            switch (e->type()) {
            case QEvent::Resize:
                invia(WM_SIZE, SIZE_RESTORED, MAKELPARAM(width(), height()));
                break;
            case QEvent::WindowActivate:
                invia(WM_ACTIVATE, WA_ACTIVE, 0);
                break;
            case QEvent::ThemeChange:
                invia(WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
                break;
            case QEvent::ApplicationFontChange:
                invia(WM_FONTCHANGE, 0, 0);
                break;
            case QEvent::WinIdChange:
                collegaSchermo();
                break;
            case QEvent::Show:
                if (std::exchange(m_iconaDaDare, false))
                    QTimer::singleShot(0, this, [this] { applicaIcona(); });
                break;
            default:
                break;
            }
        }
        return QWidget::event(e);
    }

    void closeEvent(QCloseEvent *e) override
    {
        // The window procedure decides; DefWindowProcW destroys the window.
        e->ignore();
        if (!distrutta)
            invia(WM_CLOSE, 0, 0);
    }

private:
    // The class's icon, given once the window is shown: reading it and handing it to the
    // window system (a 256 x 256 image) took as long as making the window, and the window
    // manager takes an icon that comes after the map as well. The first one is the
    // application's too, for the program's dialogs.
    void applicaIcona()
    {
        if (!m_icona || distrutta)
            return;
        const QIcon &icona = m_icona->leggi();
        setWindowIcon(icona);
        if (QApplication::windowIcon().isNull())
            QApplication::setWindowIcon(icona);
    }

    void cambioSchermo(QScreen *schermo)
    {
        if (!schermo || distrutta)
            return;
        const double prima = m_dpi > 0 ? m_dpi : 96.0;
        // Qt scales by the device pixel ratio itself: as SxGetDpiForMonitor, only the logical DPI.
        const double dpi = schermo->logicalDotsPerInch();
        m_dpi = dpi;
        const double fattore = dpi / prima;
        const QRect g = frameGeometry();
        RECT suggerito{g.x(), g.y(), g.x() + LONG(g.width() * fattore), g.y() + LONG(g.height() * fattore)};
        const WORD d = WORD(qRound(dpi));
        invia(WM_DPICHANGED, MAKEWPARAM(d, d), reinterpret_cast<LPARAM>(&suggerito));
        if (!distrutta)
            applicaLimiti();
    }

    WNDPROC m_procedura;
    const RisorsaIcona *m_icona;
    bool m_iconaDaDare = true;
    QRect m_esterno;
    bool m_corniceAttesa = false;
    QPointer<QWindow> m_finestraCollegata;
    double m_dpi = 0;
};

QWidget *widget(HWND h)
{
    return reinterpret_cast<QWidget *>(h);
}

FinestraWin32 *finestra(HWND h)
{
    return dynamic_cast<FinestraWin32 *>(widget(h));
}

} // namespace

RECT SxClienteNellEsterno(const RECT &esterno, const RECT &cornice, double rapporto, const RECT &lavoro)
{
    const RECT semplice{esterno.left + cornice.left, esterno.top + cornice.top, esterno.right - cornice.right,
                        esterno.bottom - cornice.bottom};
    const double s = rapporto > 0 ? rapporto : 1.0;
    constexpr double quasi = 1e-9;
    // What Qt makes of a place or a size in the window system's pixels.
    const auto nativo = [s](LONG v) { return LONG(qRound(double(v) * s)); };
    // The widest side the window system may have for one Qt reports as `m`: qRound(n / s) == m.
    const auto lato = [s](LONG m) { return LONG(std::ceil((double(m) + 0.5) * s - quasi)) - 1; };
    // A rectangle in the window system's pixels, rounded inwards.
    const auto dentro = [&](const RECT &r) {
        return RECT{LONG(std::ceil(double(r.left) * s - quasi)), LONG(std::ceil(double(r.top) * s - quasi)),
                    LONG(std::floor(double(r.right) * s + quasi)), LONG(std::floor(double(r.bottom) * s + quasi))};
    };
    const RECT area = dentro(lavoro);
    // A window that fits the work area with its widest frame keeps its size.
    const LONG x0 = nativo(semplice.left), y0 = nativo(semplice.top);
    if (x0 - lato(cornice.left) >= area.left && y0 - lato(cornice.top) >= area.top
        && x0 + nativo(semplice.right - semplice.left) + lato(cornice.right) <= area.right
        && y0 + nativo(semplice.bottom - semplice.top) + lato(cornice.bottom) <= area.bottom)
        return semplice;
    // Else the client is what the outer rectangle, kept in the work area and rounded
    // inwards, leaves inside the widest frame.
    const RECT fuori = dentro(esterno);
    const LONG sinistra = std::max(fuori.left, area.left) + lato(cornice.left);
    const LONG sopra = std::max(fuori.top, area.top) + lato(cornice.top);
    const LONG destra = std::min(fuori.right, area.right) - lato(cornice.right);
    const LONG sotto = std::min(fuori.bottom, area.bottom) - lato(cornice.bottom);
    // The first place whose pixel is not before `minimo`, the longest size whose end is not past `massimo`.
    const auto primo = [&](LONG minimo) {
        LONG v = LONG(std::floor(double(minimo) / s)) - 1;
        while (nativo(v) < minimo) ++v;
        return v;
    };
    const auto lunghezza = [&](LONG inizio, LONG massimo) {
        LONG v = LONG(std::floor(double(massimo - nativo(inizio)) / s)) + 1;
        while (v > 0 && nativo(inizio) + nativo(v) > massimo) --v;
        return std::max<LONG>(v, 0);
    };
    const LONG x = primo(sinistra), y = primo(sopra);
    return RECT{x, y, x + lunghezza(x, destra), y + lunghezza(y, sotto)};
}

ATOM RegisterClassW(const WNDCLASSW *c)
{
    if (!c || !c->lpszClassName || classi().contains(testo(c->lpszClassName)))
        return 0;
    classi().insert(testo(c->lpszClassName), Classe{c->lpfnWndProc, c->hIcon});
    return 1;
}

BOOL UnregisterClassW(LPCWSTR nome, HINSTANCE)
{
    return classi().remove(testo(nome)) > 0;
}

HMODULE GetModuleHandleW(LPCWSTR)
{
    static int modulo;
    return reinterpret_cast<HMODULE>(&modulo);
}

HICON LoadIconW(HINSTANCE, LPCWSTR nome)
{
    // Resource 101 is the program's icon.
    if (reinterpret_cast<std::uintptr_t>(nome) != 101)
        return nullptr;
    return reinterpret_cast<HICON>(const_cast<RisorsaIcona *>(&iconaDelProgramma));
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR)
{
    static int freccia;
    return reinterpret_cast<HCURSOR>(&freccia);
}

HWND CreateWindowExW(DWORD, LPCWSTR nomeClasse, LPCWSTR titolo, DWORD stile, int x, int y, int larghezza,
                     int altezza, HWND genitore, HMENU menu, HINSTANCE istanza, void *parametro)
{
    const auto it = classi().constFind(testo(nomeClasse));
    if (it == classi().constEnd() || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    auto *f = new FinestraWin32(it->procedura, it->icona, widget(genitore));
    f->setWindowTitle(testo(titolo));
    f->winId();
    if (genitore)
        f->setGeometry(x, y, larghezza, altezza);
    else
        f->impostaEsterno(QRect(x, y, larghezza, altezza));
    f->collegaSchermo();

    CREATESTRUCTW cs{parametro, istanza, menu, genitore, altezza, larghezza, y, x, LONG(stile), titolo, nomeClasse, 0};
    const LPARAM l = reinterpret_cast<LPARAM>(&cs);
    if (!f->invia(WM_NCCREATE, 0, l) || f->invia(WM_CREATE, 0, l) == -1) {
        DestroyWindow(f->hwnd());
        return nullptr;
    }
    f->applicaLimiti();
    if (stile & WS_VISIBLE)
        f->show();
    return f->hwnd();
}

BOOL DestroyWindow(HWND h)
{
    QWidget *w = widget(h);
    if (!w)
        return FALSE;
    if (FinestraWin32 *f = finestra(h)) {
        if (f->distrutta)
            return FALSE;
        f->invia(WM_DESTROY, 0, 0);
        f->invia(WM_NCDESTROY, 0, 0);
        f->distrutta = true;
    }
    w->hide();
    // Later: this may run inside the widget's own event handler.
    w->deleteLater();
    return TRUE;
}

LRESULT DefWindowProcW(HWND h, UINT messaggio, WPARAM, LPARAM)
{
    switch (messaggio) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(h);
        return 0;
    default:
        return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND h, int indice, LONG_PTR valore)
{
    FinestraWin32 *f = finestra(h);
    if (!f || indice != GWLP_USERDATA)
        return 0;
    return std::exchange(f->datiUtente, valore);
}

LONG_PTR GetWindowLongPtrW(HWND h, int indice)
{
    FinestraWin32 *f = finestra(h);
    return f && indice == GWLP_USERDATA ? f->datiUtente : 0;
}

BOOL GetClientRect(HWND h, RECT *r)
{
    if (!h || !r)
        return FALSE;
    *r = RECT{0, 0, widget(h)->width(), widget(h)->height()};
    return TRUE;
}

BOOL GetWindowRect(HWND h, RECT *r)
{
    if (!h || !r)
        return FALSE;
    const QRect g = widget(h)->isWindow() ? widget(h)->frameGeometry() : widget(h)->geometry();
    *r = RECT{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
    return TRUE;
}

BOOL MoveWindow(HWND h, int x, int y, int larghezza, int altezza, BOOL ridisegna)
{
    if (!h)
        return FALSE;
    if (FinestraWin32 *f = finestra(h); f && f->isWindow())
        f->impostaEsterno(QRect(x, y, larghezza, altezza));
    else
        widget(h)->setGeometry(x, y, larghezza, altezza);
    if (ridisegna)
        widget(h)->update();
    return TRUE;
}

BOOL SetWindowPos(HWND h, HWND, int x, int y, int cx, int cy, UINT flag)
{
    if (!h)
        return FALSE;
    QWidget *w = widget(h);
    FinestraWin32 *f = finestra(h);
    if (f && f->isWindow() && !(flag & SWP_NOSIZE)) {
        // A top-level window's rectangle is its outer one, frame included.
        const QPoint posizione = (flag & SWP_NOMOVE) ? f->frameGeometry().topLeft() : QPoint(x, y);
        f->impostaEsterno(QRect(posizione, QSize(cx, cy)));
        return TRUE;
    }
    if (!(flag & SWP_NOMOVE))
        w->move(x, y);
    if (!(flag & SWP_NOSIZE))
        w->resize(cx, cy);
    return TRUE;
}

HWND SetFocus(HWND h)
{
    QWidget *prima = QApplication::focusWidget();
    if (h) {
        // The widgets inside a window are no windows here: as a child window
        // restores its own focus on WM_SETFOCUS, the one inside that had the
        // focus last (also while the window was inactive) keeps it.
        QWidget *w = widget(h);
        QWidget *dentro = w->window()->focusWidget();
        if (dentro && dentro != w && w->isAncestorOf(dentro) && dentro->isVisible() && dentro->isEnabled())
            dentro->setFocus(Qt::ActiveWindowFocusReason);
        else
            w->setFocus(Qt::OtherFocusReason);
    }
    return reinterpret_cast<HWND>(prima);
}

HWND SetParent(HWND figlio, HWND genitore)
{
    if (!figlio)
        return nullptr;
    QWidget *w = widget(figlio);
    QWidget *prima = w->parentWidget();
    w->setParent(widget(genitore));
    // Engine views are visible child windows.
    w->show();
    return reinterpret_cast<HWND>(prima);
}

BOOL ShowWindow(HWND h, int comando)
{
    if (!h)
        return FALSE;
    QWidget *w = widget(h);
    const bool eraVisibile = w->isVisible();
    switch (comando) {
    case SW_HIDE:
        w->hide();
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        w->showNormal();
        break;
    default:
        w->show();
        break;
    }
    return eraVisibile;
}

BOOL IsWindowVisible(HWND h)
{
    return h && widget(h)->isVisible();
}

void PostQuitMessage(int codice)
{
    coda().push_back(MSG{nullptr, WM_QUIT, WPARAM(codice), 0, 0, {0, 0}});
    if (auto *d = QAbstractEventDispatcher::instance())
        d->wakeUp();
}

BOOL GetMessageW(MSG *messaggio, HWND, UINT, UINT)
{
    // Qt's events are the "sent" messages: they are dispatched while waiting.
    while (coda().empty()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    *messaggio = coda().front();
    coda().pop_front();
    return messaggio->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG *)
{
    return FALSE;
}

LRESULT DispatchMessageW(const MSG *m)
{
    if (FinestraWin32 *f = m ? finestra(m->hwnd) : nullptr)
        return f->invia(m->message, m->wParam, m->lParam);
    return 0;
}

HMONITOR MonitorFromPoint(POINT p, DWORD)
{
    QScreen *s = QGuiApplication::screenAt(QPoint(p.x, p.y));
    if (!s) {
        // The nearest screen to the point.
        qint64 migliore = -1;
        for (QScreen *c : QGuiApplication::screens()) {
            const QRect g = c->geometry();
            const qint64 dx = p.x < g.left() ? g.left() - p.x : (p.x > g.right() ? p.x - g.right() : 0);
            const qint64 dy = p.y < g.top() ? g.top() - p.y : (p.y > g.bottom() ? p.y - g.bottom() : 0);
            const qint64 d = dx * dx + dy * dy;
            if (migliore < 0 || d < migliore) {
                migliore = d;
                s = c;
            }
        }
    }
    return reinterpret_cast<HMONITOR>(s);
}

HMONITOR MonitorFromWindow(HWND h, DWORD)
{
    QWidget *w = widget(h);
    QScreen *s = w ? w->screen() : nullptr;
    return reinterpret_cast<HMONITOR>(s ? s : QGuiApplication::primaryScreen());
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO *info)
{
    auto *s = reinterpret_cast<QScreen *>(monitor);
    if (!s || !info || info->cbSize < sizeof(MONITORINFO))
        return FALSE;
    const auto rettangolo = [](const QRect &r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; };
    info->rcMonitor = rettangolo(s->geometry());
    info->rcWork = rettangolo(s->availableGeometry());
    info->dwFlags = s == QGuiApplication::primaryScreen() ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

HMODULE LoadLibraryW(LPCWSTR)
{
    // No system DLLs here: the steps that need one are skipped.
    return nullptr;
}

FARPROC GetProcAddress(HMODULE, LPCSTR)
{
    return nullptr;
}

BOOL FreeLibrary(HMODULE)
{
    return FALSE;
}

LSTATUS RegGetValueW(HKEY chiave, LPCWSTR sottochiave, LPCWSTR valore, DWORD flag, DWORD *tipo, void *dati,
                     DWORD *dimensione)
{
    if (chiave != HKEY_CURRENT_USER || (flag & RRF_RT_REG_DWORD) == 0
        || testo(sottochiave) != QLatin1String("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize")
        || testo(valore) != QLatin1String("AppsUseLightTheme"))
        return ERROR_FILE_NOT_FOUND;
    bool ok = false;
    const uint letto = qEnvironmentVariable("SAETTIX_APPS_USE_LIGHT_THEME").toUInt(&ok);
    if (!ok)
        return ERROR_FILE_NOT_FOUND;
    if (tipo)
        *tipo = 4; // REG_DWORD
    if (dati) {
        if (!dimensione || *dimensione < sizeof(DWORD))
            return ERROR_MORE_DATA;
        const DWORD d = letto;
        std::memcpy(dati, &d, sizeof d);
    }
    if (dimensione)
        *dimensione = sizeof(DWORD);
    return ERROR_SUCCESS;
}

HRESULT DwmSetWindowAttribute(HWND h, DWORD attributo, const void *valore, DWORD dimensione)
{
    if (!h || !valore || dimensione != sizeof(BOOL))
        return -1;
    BOOL b = 0;
    std::memcpy(&b, valore, sizeof b);
    widget(h)->setProperty(QStringLiteral("dwmAttributo%1").arg(attributo).toUtf8().constData(), int(b));
    return S_OK;
}

HRESULT CoInitializeEx(void *, DWORD)
{
    return S_OK;
}

void CoUninitialize()
{
}

BOOL AttachConsole(DWORD)
{
    return TRUE;
}

BOOL IsDebuggerPresent()
{
    return FALSE;
}

BOOL AllocConsole()
{
    return FALSE;
}

int freopen_s(FILE **risultato, const char *percorso, const char *modo, FILE *flusso)
{
    FILE *f = std::freopen(percorso, modo, flusso);
    if (risultato)
        *risultato = f;
    return f ? 0 : errno;
}

int _dup2(int da, int a)
{
    return ::dup2(da, a) < 0 ? -1 : 0;
}

int _fileno(FILE *flusso)
{
    return ::fileno(flusso);
}

namespace {

// Quotes one argument so that CommandLineToArgvW gives it back unchanged.
std::u16string quota(const std::u16string &a)
{
    if (!a.empty() && a.find_first_of(u" \t\"") == std::u16string::npos)
        return a;
    std::u16string r = u"\"";
    size_t barre = 0;
    for (char16_t c : a) {
        if (c == u'\\') {
            ++barre;
            continue;
        }
        if (c == u'"')
            r.append(barre * 2 + 1, u'\\');
        else
            r.append(barre, u'\\');
        barre = 0;
        r.push_back(c);
    }
    r.append(barre * 2, u'\\');
    r.push_back(u'"');
    return r;
}

} // namespace

LPWSTR GetCommandLineW()
{
    // The process's arguments as one Windows command line.
    static std::u16string riga;
    riga.clear();
    const QStringList argomenti = QCoreApplication::arguments();
    for (qsizetype i = 0; i < argomenti.size(); ++i) {
        if (i > 0)
            riga.push_back(u' ');
        const std::u16string a = argomenti[i].toStdU16String();
        riga += i == 0 ? u"\"" + a + u"\"" : quota(a);
    }
    return riga.data();
}

LPWSTR *CommandLineToArgvW(LPCWSTR riga, int *conteggio)
{
    if (!riga || !conteggio)
        return nullptr;
    std::vector<std::u16string> argomenti;
    const char16_t *p = riga;
    // The program name: up to the closing quote or the first blank, no escapes.
    std::u16string nome;
    if (*p == u'"') {
        for (++p; *p && *p != u'"'; ++p)
            nome.push_back(*p);
        if (*p == u'"')
            ++p;
    } else {
        for (; *p && *p != u' ' && *p != u'\t'; ++p)
            nome.push_back(*p);
    }
    argomenti.push_back(nome);
    for (;;) {
        while (*p == u' ' || *p == u'\t')
            ++p;
        if (!*p)
            break;
        std::u16string a;
        bool virgolette = false;
        while (*p && (virgolette || (*p != u' ' && *p != u'\t'))) {
            if (*p == u'\\') {
                size_t barre = 0;
                while (*p == u'\\') {
                    ++barre;
                    ++p;
                }
                if (*p == u'"') {
                    a.append(barre / 2, u'\\');
                    if (barre % 2) {
                        a.push_back(u'"');
                        ++p;
                    }
                } else {
                    a.append(barre, u'\\');
                }
            } else if (*p == u'"') {
                ++p;
                if (virgolette && *p == u'"') {
                    a.push_back(u'"');
                    ++p;
                } else {
                    virgolette = !virgolette;
                }
            } else {
                a.push_back(*p++);
            }
        }
        argomenti.push_back(a);
    }

    // One block, freed by LocalFree: the pointers, then the texts.
    size_t byte = (argomenti.size() + 1) * sizeof(LPWSTR);
    for (const auto &a : argomenti)
        byte += (a.size() + 1) * sizeof(char16_t);
    auto *blocco = static_cast<char *>(std::malloc(byte));
    if (!blocco)
        return nullptr;
    auto *puntatori = reinterpret_cast<LPWSTR *>(blocco);
    auto *testi = reinterpret_cast<char16_t *>(blocco + (argomenti.size() + 1) * sizeof(LPWSTR));
    for (size_t i = 0; i < argomenti.size(); ++i) {
        puntatori[i] = testi;
        std::memcpy(testi, argomenti[i].c_str(), (argomenti[i].size() + 1) * sizeof(char16_t));
        testi += argomenti[i].size() + 1;
    }
    puntatori[argomenti.size()] = nullptr;
    *conteggio = int(argomenti.size());
    return puntatori;
}

HLOCAL LocalFree(HLOCAL memoria)
{
    std::free(memoria);
    return nullptr;
}

int WideCharToMultiByte(UINT codice, DWORD flag, LPCWSTR t, int lunghezza, char *uscita, int dimensione, LPCSTR,
                        BOOL *)
{
    if (codice != CP_UTF8 || !t || lunghezza == 0 || dimensione < 0)
        return 0;
    const size_t n = lunghezza < 0 ? std::char_traits<char16_t>::length(t) + 1 : size_t(lunghezza);
    std::string r;
    for (size_t i = 0; i < n; ++i) {
        char32_t c = t[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (t[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (flag & WC_ERR_INVALID_CHARS)
                return 0;
            c = 0xFFFD;
        }
        if (c < 0x80) {
            r.push_back(char(c));
        } else if (c < 0x800) {
            r.push_back(char(0xC0 | (c >> 6)));
            r.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            r.push_back(char(0xE0 | (c >> 12)));
            r.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            r.push_back(char(0x80 | (c & 0x3F)));
        } else {
            r.push_back(char(0xF0 | (c >> 18)));
            r.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            r.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            r.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    if (dimensione == 0)
        return int(r.size());
    if (!uscita || size_t(dimensione) < r.size())
        return 0;
    std::memcpy(uscita, r.data(), r.size());
    return int(r.size());
}
