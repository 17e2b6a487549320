#include "gestore_rete.h"

#include "impostazioni.h"
#include "toolkit/console.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

QNetworkAccessManager &GestoreRete::rete()
{
    static QNetworkAccessManager *manager = new QNetworkAccessManager;
    return *manager;
}

QCoro::Task<GestoreRete::Risposta> GestoreRete::richiesta(QString url, int timeoutMs)
{
    QNetworkRequest r{QUrl(url)};
    r.setSslConfiguration(Impostazioni::configurazioneSsl());
    r.setTransferTimeout(timeoutMs);
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    std::unique_ptr<QNetworkReply> risposta(rete().get(r));
    co_await risposta.get();

    Risposta esito;
    esito.stato = risposta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (esito.stato == 0 && risposta->error() != QNetworkReply::NoError)
        esito.errore = risposta->errorString();
    else
        esito.corpo = risposta->readAll();
    co_return esito;
}

QCoro::Task<QString> GestoreRete::scaricaTesto(QString url)
{
    if (const auto it = _cacheRechieste.constFind(url); it != _cacheRechieste.cend())
        co_return *it;

    const Risposta r = co_await richiesta(url);
    if (r.stato == 0) {
        tk::console(QStringLiteral("Errore di rete: ") + r.errore);
        co_return QString();
    }
    if (r.stato != 200) {
        tk::console(QStringLiteral("Errore di rete: Errore HTTP: ") + QString::number(r.stato));
        co_return QString();
    }
    const QString corpo = QString::fromUtf8(r.corpo);
    _cacheRechieste.insert(url, corpo);
    co_return corpo;
}
