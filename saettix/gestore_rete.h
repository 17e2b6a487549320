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
    // Never fails: any error becomes one console line and "".
    static QCoro::Task<QString> scaricaTesto(QString url);

    // The one network manager of the module, with the module's TLS settings.
    static QNetworkAccessManager &rete();

    // For tests: forget every cached body.
    static void svuotaCache() { _cacheRechieste.clear(); }

private:
    static inline QHash<QString, QString> _cacheRechieste;
};
