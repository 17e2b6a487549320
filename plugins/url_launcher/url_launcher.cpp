// Opening web addresses in the desktop's application for them (the system
// browser for http and https).
//   canOpen {url} -> bool: a valid absolute address of a scheme the desktop opens
//   open {url}    -> true, or an error when the address is refused or not opened
#include "plugins/registrazione.h"
#include "toolkit/engine.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

const QString canale = QStringLiteral("saettix/url_launcher");

bool apribile(const QString &testo)
{
    const QUrl url(testo, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return false;
    const QString schema = url.scheme().toLower();
    if (schema == QLatin1String("http") || schema == QLatin1String("https"))
        return !url.host().isEmpty();
    if (schema == QLatin1String("mailto") || schema == QLatin1String("tel"))
        return !url.path().isEmpty();
    if (schema == QLatin1String("file"))
        return url.isLocalFile() && QFileInfo::exists(url.toLocalFile());
    return false;
}

QCoro::Task<tk::RisultatoCanale> gestisci(const QString &metodo, const QVariantMap &argomenti)
{
    const QString url = argomenti.value(QStringLiteral("url")).toString();
    if (metodo == QLatin1String("canOpen"))
        co_return tk::RisultatoCanale::successo(apribile(url));
    if (metodo == QLatin1String("open")) {
        if (!apribile(url))
            co_return tk::RisultatoCanale::fallimento(QStringLiteral("Indirizzo non apribile: ") + url);
        if (!QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode)))
            co_return tk::RisultatoCanale::fallimento(QStringLiteral("Impossibile aprire l'indirizzo: ") + url);
        co_return tk::RisultatoCanale::successo(true);
    }
    co_return tk::RisultatoCanale::fallimento(QStringLiteral("Metodo non supportato: ") + metodo);
}

} // namespace

extern "C" void SxUrlLauncherPluginRegister(SxPluginRegistrarRef registrar)
{
    if (tk::RegistrarPlugin *r = tk::registrarDa(registrar))
        r->impostaGestore(canale, gestisci);
}
