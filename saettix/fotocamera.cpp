/*
 * Opens the camera picker and returns a JPEG, with test hooks. scatta first uses any substitute
 * shot, then lists the substitute cameras, or the system ones loaded from a library beside the
 * module, and hands them to SelettoreFotocamera. Sostituzione and SostituzioneCamere swap
 * function-local statics and restore the previous values in their destructors, so they nest.
 */
#include "fotocamera.h"

#include "selettore_fotocamera.h"
#include "toolkit/console.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"

#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

namespace fotocamera {

namespace {

Scatto &sostituto()
{
    // Function-local static: one substitute shot for the process, empty when none is set.
    static Scatto s;
    return s;
}

std::optional<Camere> &camereSostitute()
{
    static std::optional<Camere> c;
    return c;
}

QCoro::Task<std::optional<QByteArray>> pronta(std::optional<QByteArray> jpeg)
{
    co_return jpeg;
}

void avviso(QWidget *da, const QString &testo)
{
    tk::BarraMessaggio::mostra(da, {.testo = testo, .tipo = tk::TipoMessaggio::Avviso});
}

} // namespace

Camere camereDiSistema()
{
    // Loaded once, at the first call, from beside the module; kept for the process.
    static const std::optional<Camere> diSistema = []() -> std::optional<Camere> {
        Dl_info info{};
        // dladdr on this function finds the file of the module that holds it, so the library is
        // looked for in that module's directory.
        if (!dladdr(reinterpret_cast<void *>(&camereDiSistema), &info) || !info.dli_fname)
            return std::nullopt;
        const QString file = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath()
                             + QLatin1Char('/') + QLatin1StringView(libreriaCamere);
        if (!QFileInfo::exists(file))
            return std::nullopt;   // built without Qt Multimedia
        QLibrary libreria(file);
        using Camere_ = void (*)(Camere *);
        const auto camere =
            libreria.load() ? reinterpret_cast<Camere_>(libreria.resolve(entrataCamere)) : nullptr;
        // A failed load or a missing entry point is logged once; the static keeps nullopt, so it
        // is never retried.
        if (!camere) {
            tk::console(QStringLiteral("Errore fotocamera: ") + libreria.errorString());
            return std::nullopt;
        }
        Camere c;
        camere(&c);
        return c;
    }();
    if (diSistema)
        return *diSistema;
    // Without system cameras: an empty list and no apri, which scatta reports as no camera
    // available.
    return {.elenco = [] { return QList<Dispositivo>(); }, .apri = {}};
}

QCoro::Task<std::optional<QByteArray>> scatta(QWidget *da)
{
    // Copied out of the static before the await, so a Sostituzione destroyed meanwhile does not
    // take the function away from this call.
    if (Scatto s = sostituto()) {
        std::optional<QByteArray> jpeg = co_await s(da);
        co_return jpeg;
    }
    Camere camere = camereSostitute() ? *camereSostitute() : camereDiSistema();
    QList<Dispositivo> elenco = camere.elenco ? camere.elenco() : QList<Dispositivo>();
    if (elenco.isEmpty() || !camere.apri) {
        avviso(da, QStringLiteral("Nessuna fotocamera disponibile."));
        co_return std::nullopt;
    }
    tk::Guardia g(da);
    QCoro::Task<SelettoreFotocamera::Esito> scelta = SelettoreFotocamera::scegli(da, std::move(camere), std::move(elenco));
    SelettoreFotocamera::Esito esito = co_await scelta;
    if (!esito) {
        tk::console(QStringLiteral("Errore fotocamera: ") + esito.errore());
        // The warning needs a live widget; the console line is written either way.
        if (g)
            avviso(da, QStringLiteral("Impossibile usare la fotocamera."));
        co_return std::nullopt;
    }
    co_return *esito;
}

// Takes the previous substitute out, which leaves the static empty until the wrapper below is
// installed.
Sostituzione::Sostituzione(Scatto scatto) : m_precedente(std::exchange(sostituto(), {}))
{
    // The counter is shared through its pointer, so chiamate() sees every call made through the
    // installed wrapper.
    sostituto() = [scatto = std::move(scatto), n = m_chiamate](QWidget *da) {
        ++*n;
        return scatto(da);
    };
}

Sostituzione::Sostituzione(std::optional<QByteArray> jpeg)
    : Sostituzione([jpeg](QWidget *) { return pronta(jpeg); })
{}

Sostituzione::~Sostituzione()
{
    // Restores whatever was installed before, so nested substitutions unwind in order.
    sostituto() = std::move(m_precedente);
}

SostituzioneCamere::SostituzioneCamere(Camere camere)
    : m_precedenti(std::exchange(camereSostitute(), std::move(camere)))
{}

SostituzioneCamere::~SostituzioneCamere()
{
    camereSostitute() = std::move(m_precedenti);
}

} // namespace fotocamera
