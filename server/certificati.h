#pragma once
// The server's own certificates, for a start without --cert and --key: a local CA and a
// server certificate signed by it, made once with the openssl program in `cartella`.
#include <QString>
#include <QStringList>

namespace srv {

struct CertificatiLocali {
    QString ca, certificato, chiave;   // ca.pem, server.pem, server.key
    bool creati = false;               // made (or the server certificate renewed) now
};

// Keeps the files that are present, valid for another month, signed by the CA, matching
// their key and covering every name of `nomi` (DNS names or IP addresses); makes the rest.
// A CA made again means a new server certificate too. Private keys get mode 0600.
// False with the reason in `errore` when openssl is missing or fails.
// `giorniServer` is the validity of a server certificate made now.
bool preparaCertificati(const QString &cartella, const QStringList &nomi, CertificatiLocali *esito,
                        QString *errore, int giorniServer = 825);

} // namespace srv
