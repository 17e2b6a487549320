#pragma once
// Settings of the module, read once from the environment at first use:
//   SAETTIX_WEB_URL         base address of the maker's web server
//   SAETTIX_FEDERATION_URL  base address of the federation's web site
//   SAETTIX_CA_FILE         PEM file with extra CA certificates, trusted for HTTPS
//                           and for the command channel besides the system roots
//   SAETTIX_LITE_ALIAS_TESSERA  "typed=looked-up" card number of the Lite lookup
//                           (default "58206=672051"; set empty to turn it off)
#include <QSslConfiguration>
#include <QString>

namespace Impostazioni {

inline constexpr const char *urlWebPredefinito = "https://www.saettix.it";
inline constexpr const char *urlFederazionePredefinito = "https://www.fitarco-italia.org";

// Base addresses without a trailing "/".
QString urlWeb();
QString urlFederazione();

// The card number the Lite lookup uses for `numero`: the alias target when `numero`
// is the alias, else `numero` itself.
QString tesseraLite(const QString &numero);

// The system's default TLS configuration plus the certificates of SAETTIX_CA_FILE.
// Peer verification stays on.
QSslConfiguration configurazioneSsl();

// Tests change the environment and call this to read it again.
void ricarica();

} // namespace Impostazioni
