/*
 * Keeps one process-wide table from channel name to handler. invoca looks a handler up by name,
 * awaits it, and turns a missing handler or any exception into a failed RisultatoCanale.
 * impostaGestore is the only code that writes the table; SostituzioneCanale and RegistrarPlugin
 * both go through it.
 */
#include "toolkit/canali.h"

#include <QHash>

#include <exception>

namespace tk {

namespace {
QHash<QString, GestoreCanale> &gestori()
{
    static QHash<QString, GestoreCanale> tabella;
    return tabella;
}
} // namespace

RisultatoCanale RisultatoCanale::successo(QVariant valore)
{
    return {true, std::move(valore), {}};
}

RisultatoCanale RisultatoCanale::fallimento(const QString &errore)
{
    return {false, {}, errore};
}

// Arguments are taken by value because the coroutine may outlive any references its caller passed.
QCoro::Task<RisultatoCanale> Canali::invoca(QString canale, QString metodo, QVariantMap argomenti)
{
    // A copy: the handler may be replaced while this call is suspended.
    const GestoreCanale gestore = gestori().value(canale);
    if (!gestore)
        co_return RisultatoCanale::fallimento(QStringLiteral("Canale non registrato: ") + canale);
    try {
        co_return co_await gestore(metodo, argomenti);
    } catch (const std::exception &e) {
        co_return RisultatoCanale::fallimento(QStringLiteral("Errore del canale %1: %2")
                                                  .arg(canale, QString::fromUtf8(e.what())));
    } catch (...) {
        co_return RisultatoCanale::fallimento(QStringLiteral("Errore del canale ") + canale);
    }
}

GestoreCanale Canali::impostaGestore(const QString &canale, GestoreCanale gestore)
{
    // take removes the old entry, so an empty gestore leaves the channel unregistered.
    GestoreCanale precedente = gestori().take(canale);
    if (gestore)
        gestori().insert(canale, std::move(gestore));
    return precedente;
}

bool Canali::registrato(const QString &canale)
{
    return gestori().contains(canale);
}

SostituzioneCanale::SostituzioneCanale(QString canale, GestoreCanale gestore)
    : m_canale(std::move(canale))
    , m_precedente(Canali::impostaGestore(m_canale, std::move(gestore)))
{
}

SostituzioneCanale::~SostituzioneCanale()
{
    // With no previous handler, m_precedente is empty and the channel is removed again; nested
    // replacements of one channel restore the first handler only when destroyed in reverse order.
    Canali::impostaGestore(m_canale, std::move(m_precedente));
}

void RegistrarPlugin::impostaGestore(const QString &canale, GestoreCanale gestore)
{
    // Each name is listed once, in the order it was first registered.
    if (!m_canali.contains(canale))
        m_canali.append(canale);
    Canali::impostaGestore(canale, std::move(gestore));
}

GestoreCanale gestoreNonDisponibile()
{
    return [](const QString &, const QVariantMap &) -> QCoro::Task<RisultatoCanale> {
        co_return RisultatoCanale::fallimento(testoNonDisponibile);
    };
}

} // namespace tk
