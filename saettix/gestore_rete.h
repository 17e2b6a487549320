#pragma once
// Cached text downloads from HTTPS addresses. Only status 200 enters the cache,
// which lives for the whole process without size limit or expiry.
#include <QCoroTask>
#include <QHash>
#include <QString>

class QNetworkAccessManager;

class GestoreRete
{
public:
    // One uncached HTTPS GET with the module's TLS settings. `stato` is the HTTP
    // status, 0 when the request itself failed (then `errore` says why). It gives up
    // when no byte has moved for `timeoutMs` (a precise timer: never early).
    struct Risposta
    {
        int stato = 0;
        QByteArray corpo;
        QString errore;
        QByteArray tipoContenuto;   // the Content-Type header as sent, "" when none
    };
    static QCoro::Task<Risposta> richiesta(QString url, int timeoutMs = 30000);

    // Never fails: any error becomes one console line and "".
    static QCoro::Task<QString> scaricaTesto(QString url);

    // The one network manager of the module, with the module's TLS settings.
    static QNetworkAccessManager &rete();

    // For tests: forget every cached body.
    static void svuotaCache() { m_cacheRechieste.clear(); }

private:
    static inline QHash<QString, QString> m_cacheRechieste;
};

// `testo` as one URI component: letters, digits and -_.!~*'() kept, every other
// UTF-8 byte as %XX (a blank is %20, "+" is %2B, "/" is %2F).
QString codificaComponenteUri(const QString &testo);
