#pragma once
// Named channels: the only road from the module to native code.
//
//   const tk::RisultatoCanale r = co_await tk::Canali::invoca(
//       "saettix/url_launcher", "canOpen", {{"url", indirizzo}});
//   if (!r.ok) tk::console("Errore: " + r.errore);
//
// Errors are values: invoca never throws; an unregistered channel, an unknown
// method or a handler that throws all come back as ok == false with an Italian
// text. Plug-ins install their handlers through the RegistrarPlugin the engine
// gives them (Engine::registrar); tests replace any channel with
// SostituzioneCanale, which restores the previous handler when it goes.
// Everything runs on the UI thread.
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>

namespace tk {

struct RisultatoCanale
{
    bool ok = false;
    QVariant valore;
    QString errore;   // Italian, empty when ok

    static RisultatoCanale successo(QVariant valore = {});
    static RisultatoCanale fallimento(const QString &errore);
};

// Error text of every method of a plug-in that is not built yet.
inline const QString testoNonDisponibile = QStringLiteral("Non ancora disponibile");

// A channel's handler: one call per method invocation. It may suspend (co_await)
// before answering.
using GestoreCanale =
    std::function<QCoro::Task<RisultatoCanale>(const QString &metodo, const QVariantMap &argomenti)>;

class Canali
{
public:
    static QCoro::Task<RisultatoCanale> invoca(QString canale, QString metodo,
                                               QVariantMap argomenti = {});

    // Installs `gestore` for `canale` (an empty one removes it) and returns the
    // handler it replaced (empty when none).
    static GestoreCanale impostaGestore(const QString &canale, GestoreCanale gestore);
    static bool registrato(const QString &canale);
};

// Test helper: while alive, `canale` is served by `gestore`.
class SostituzioneCanale
{
public:
    SostituzioneCanale(QString canale, GestoreCanale gestore);
    ~SostituzioneCanale();
    SostituzioneCanale(const SostituzioneCanale &) = delete;
    SostituzioneCanale &operator=(const SostituzioneCanale &) = delete;

private:
    QString m_canale;
    GestoreCanale m_precedente;
};

// What a plug-in receives at registration: its registration name and the way
// to install its channels. Owned by the engine.
class RegistrarPlugin
{
public:
    explicit RegistrarPlugin(QString nome) : m_nome(std::move(nome)) {}
    QString nome() const { return m_nome; }
    void impostaGestore(const QString &canale, GestoreCanale gestore);
    QStringList canali() const { return m_canali; }

private:
    QString m_nome;
    QStringList m_canali;
};

// Plug-ins that are registered but not built yet answer every call with this.
GestoreCanale gestoreNonDisponibile();

} // namespace tk
