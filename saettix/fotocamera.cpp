#include "fotocamera.h"

#include "selettore_fotocamera.h"
#include "toolkit/console.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"

#ifdef SAETTIX_CON_FOTOCAMERA
#include "sorgente_fotocamera_qt.h"
#endif

namespace fotocamera {

namespace {

Scatto &sostituto()
{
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
#ifdef SAETTIX_CON_FOTOCAMERA
    return SorgenteFotocameraQt::camere();
#else
    return {.elenco = [] { return QList<Dispositivo>(); }, .apri = {}};
#endif
}

QCoro::Task<std::optional<QByteArray>> scatta(QWidget *da)
{
    if (Scatto s = sostituto()) {
        std::optional<QByteArray> jpeg = co_await s(da);
        co_return jpeg;
    }
    Camere camere = camereSostitute().value_or(camereDiSistema());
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
        if (g)
            avviso(da, QStringLiteral("Impossibile usare la fotocamera."));
        co_return std::nullopt;
    }
    co_return *esito;
}

Sostituzione::Sostituzione(Scatto scatto) : m_precedente(std::exchange(sostituto(), {}))
{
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
