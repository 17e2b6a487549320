#include "fotocamera.h"

#include "toolkit/messaggi.h"

namespace fotocamera {

namespace {

Scatto &sostituto()
{
    static Scatto s;
    return s;
}

QCoro::Task<std::optional<QByteArray>> pronta(std::optional<QByteArray> jpeg)
{
    co_return jpeg;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> scatta(QWidget *da)
{
    if (Scatto s = sostituto()) {
        std::optional<QByteArray> jpeg = co_await s(da);
        co_return jpeg;
    }
    tk::BarraMessaggio::mostra(da, {.testo = QStringLiteral("Nessuna fotocamera disponibile."),
                                    .tipo = tk::TipoMessaggio::Avviso});
    co_return std::nullopt;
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

} // namespace fotocamera
