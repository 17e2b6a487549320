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

QCoro::Task<QString> GestoreRete::scaricaTesto(QString url)
{
    if (const auto it = _cacheRechieste.constFind(url); it != _cacheRechieste.cend())
        co_return *it;

    QNetworkRequest richiesta{QUrl(url)};
    richiesta.setSslConfiguration(Impostazioni::configurazioneSsl());
    richiesta.setTransferTimeout(30000);
    std::unique_ptr<QNetworkReply> risposta(rete().get(richiesta));
    co_await risposta.get();

    const int stato = risposta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (risposta->error() != QNetworkReply::NoError && stato == 0) {
        tk::console(QStringLiteral("Errore di rete: ") + risposta->errorString());
        co_return QString();
    }
    if (stato != 200) {
        tk::console(QStringLiteral("Errore di rete: Errore HTTP: ") + QString::number(stato));
        co_return QString();
    }
    const QString corpo = QString::fromUtf8(risposta->readAll());
    _cacheRechieste.insert(url, corpo);
    co_return corpo;
}
