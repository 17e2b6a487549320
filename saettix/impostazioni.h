#pragma once
// Settings of the module, read once from the environment at first use:
//   SAETTIX_WEB_URL         base address of the maker's web server
//   SAETTIX_FEDERATION_URL  base address of the federation's web site
//   SAETTIX_CA_FILE         PEM file with extra CA certificates, trusted for HTTPS
//                           and for the command channel besides the system roots
#include <QSslConfiguration>
#include <QString>

namespace Impostazioni {

inline constexpr const char *urlWebPredefinito = "https://www.saettix.it";
inline constexpr const char *urlFederazionePredefinito = "https://www.fitarco-italia.org";

// Base addresses without a trailing "/".
QString urlWeb();
QString urlFederazione();

// The system's default TLS configuration plus the certificates of SAETTIX_CA_FILE.
// Peer verification stays on.
QSslConfiguration configurazioneSsl();

// Tests change the environment and call this to read it again.
void ricarica();

} // namespace Impostazioni
