/*
 * Reads, writes and deletes single texts of the protected store by invoking the channel's "read",
 * "write" and "delete" methods with a map holding "key" and, for writes, "value". A failed
 * invocation becomes an error value carrying the channel's text. A read that returns null, or
 * anything not convertible to text, counts as nothing stored rather than as an error.
 */
#include "archivio_protetto.h"

#include "toolkit/canali.h"

#include <QVariantMap>

namespace ArchivioProtetto {

namespace {

// (Built apart: g++ 12 rejects braced lists inside coroutines.)
QVariantMap argomenti(const QString &chiave, const QVariant &valore = {})
{
    QVariantMap a;
    a.insert(QStringLiteral("key"), chiave);
    // A default (invalid) QVariant leaves "value" out, so read and delete send only the key.
    if (valore.isValid())
        a.insert(QStringLiteral("value"), valore);
    return a;
}

} // namespace

QCoro::Task<tk::Esito<std::optional<QString>>> leggi(QString chiave)
{
    const tk::RisultatoCanale r = co_await tk::Canali::invoca(canale, QStringLiteral("read"), argomenti(chiave));
    if (!r.ok)
        co_return tk::Errore{r.errore};
    if (r.valore.isNull() || !r.valore.canConvert<QString>())
        co_return std::optional<QString>();
    co_return std::optional<QString>(r.valore.toString());
}

QCoro::Task<tk::Esito<>> scrivi(QString chiave, QString valore)
{
    const tk::RisultatoCanale r =
        co_await tk::Canali::invoca(canale, QStringLiteral("write"), argomenti(chiave, valore));
    if (!r.ok)
        co_return tk::Errore{r.errore};
    co_return tk::riuscito;
}

QCoro::Task<tk::Esito<>> elimina(QString chiave)
{
    const tk::RisultatoCanale r = co_await tk::Canali::invoca(canale, QStringLiteral("delete"), argomenti(chiave));
    if (!r.ok)
        co_return tk::Errore{r.errore};
    co_return tk::riuscito;
}

} // namespace ArchivioProtetto
