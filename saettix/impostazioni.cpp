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
    QSslConfiguration ssl;
};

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
    v.ssl = QSslConfiguration::defaultConfiguration();
    const QString fileCa = qEnvironmentVariable("SAETTIX_CA_FILE");
    if (!fileCa.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(fileCa, QSsl::Pem);
        if (extra.isEmpty())
            tk::console(QStringLiteral("Certificati CA non leggibili: ") + fileCa);
        else
            v.ssl.addCaCertificates(extra);
    }
    return v;
}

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
void ricarica() { valori() = leggi(); }

} // namespace Impostazioni
