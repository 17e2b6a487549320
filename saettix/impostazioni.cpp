/*
 * Reads the module's settings from environment variables on first use and caches them in one
 * shared record that every public accessor reads from. The URL values fall back to the built-in
 * defaults and lose any trailing slashes. The card alias is split at '=' into the typed number and
 * the looked-up number. Certificates from the CA file are added to the system's default TLS
 * configuration. ricarica replaces the cached record with a fresh read.
 */
#include "impostazioni.h"

#include "toolkit/console.h"

#include <QFile>
#include <QSslCertificate>
#include <optional>

namespace Impostazioni {

namespace {

struct Valori
{
    QString urlWeb;
    QString urlFederazione;
    QString aliasDa, aliasA;
    QSslConfiguration ssl;
};

// Strips every trailing slash, not just one: "x//" becomes "x".
QString senzaBarraFinale(QString s)
{
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

QString daAmbiente(const char *nome, const char *predefinito)
{
    const QString v = qEnvironmentVariable(nome).trimmed();
    return senzaBarraFinale(v.isEmpty() ? QString::fromLatin1(predefinito) : v);
}

Valori leggi()
{
    Valori v;
    v.urlWeb = daAmbiente("SAETTIX_WEB_URL", urlWebPredefinito);
    v.urlFederazione = daAmbiente("SAETTIX_FEDERATION_URL", urlFederazionePredefinito);
    // An unset variable gives the built-in alias. A variable that is set but empty after trimming
    // leaves both alias fields empty, which turns the lookup off.
    const QString alias = qEnvironmentVariableIsSet("SAETTIX_LITE_ALIAS_TESSERA")
                              ? qEnvironmentVariable("SAETTIX_LITE_ALIAS_TESSERA").trimmed()
                              : QStringLiteral("58206=672051");
    if (!alias.isEmpty()) {
        const qsizetype uguale = alias.indexOf(QLatin1Char('='));
        // Each side of '=' must have at least one character. "=5" and "5=" are logged and leave
        // the alias off.
        if (uguale > 0 && uguale < alias.size() - 1) {
            v.aliasDa = alias.left(uguale).trimmed();
            v.aliasA = alias.mid(uguale + 1).trimmed();
        } else {
            tk::console(QStringLiteral("SAETTIX_LITE_ALIAS_TESSERA non valida (atteso numero=numero): ") + alias);
        }
    }
    v.ssl = QSslConfiguration::defaultConfiguration();
    const QString fileCa = qEnvironmentVariable("SAETTIX_CA_FILE");
    if (!fileCa.isEmpty()) {
        // An unreadable file, or one with no PEM certificates, is only logged; the default
        // configuration is kept unchanged.
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(fileCa, QSsl::Pem);
        if (extra.isEmpty())
            tk::console(QStringLiteral("Certificati CA non leggibili: ") + fileCa);
        else
            v.ssl.addCaCertificates(extra);
    }
    return v;
}

// The reference to the lazily filled static is what lets ricarica overwrite the cache in place.
std::optional<Valori> &valori()
{
    static std::optional<Valori> v;
    if (!v)
        v = leggi();
    return v;
}

} // namespace

QString urlWeb() { return valori()->urlWeb; }
QString urlFederazione() { return valori()->urlFederazione; }
QSslConfiguration configurazioneSsl() { return valori()->ssl; }

QString tesseraLite(const QString &numero)
{
    const Valori &v = *valori();
    // The emptiness check keeps an empty numero from matching a disabled alias.
    return !v.aliasDa.isEmpty() && numero == v.aliasDa ? v.aliasA : numero;
}
void ricarica() { valori() = leggi(); }

} // namespace Impostazioni
