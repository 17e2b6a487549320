#include "gestore_rete.h"

#include "impostazioni.h"
#include "toolkit/console.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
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
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Deleted from the event loop: the coroutine may resume inside one of the reply's
    // own event handlers (the queued abort below), which must not delete it.
    struct PiuTardi {
        void operator()(QObject *o) const { o->deleteLater(); }
    };
    std::unique_ptr<QNetworkReply, PiuTardi> risposta(rete().get(r));

    // The request's own transfer time-out is a coarse timer, which may fire up to 5 %
    // early: this one is precise and, like it, restarts whenever bytes move.
    QTimer tempo;
    tempo.setTimerType(Qt::PreciseTimer);
    tempo.setSingleShot(true);
    tempo.setInterval(timeoutMs);
    bool scaduto = false;
    QNetworkReply *rp = risposta.get();
    // Aborted from the event loop: abort() finishes the reply at once, which resumes
    // this coroutine and would destroy `tempo` inside its own timeout signal.
    QObject::connect(&tempo, &QTimer::timeout, rp, [rp, &scaduto] {
        scaduto = true;
        QMetaObject::invokeMethod(rp, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    QObject::connect(rp, &QNetworkReply::downloadProgress, &tempo, qOverload<>(&QTimer::start));
    QObject::connect(rp, &QNetworkReply::uploadProgress, &tempo, qOverload<>(&QTimer::start));
    tempo.start();
    co_await rp;
    tempo.stop();

    Risposta esito;
    esito.stato = risposta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (scaduto)
        esito = {0, {}, QStringLiteral("Nessuna risposta entro %1 ms").arg(timeoutMs)};
    else if (esito.stato == 0 && risposta->error() != QNetworkReply::NoError)
        esito.errore = risposta->errorString();
    else {
        esito.corpo = risposta->readAll();
        esito.tipoContenuto = risposta->rawHeader("Content-Type");
    }
    co_return esito;
}

QCoro::Task<QString> GestoreRete::scaricaTesto(QString url)
{
    if (const auto it = m_cacheRechieste.constFind(url); it != m_cacheRechieste.cend())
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
    m_cacheRechieste.insert(url, corpo);
    co_return corpo;
}

QString codificaComponenteUri(const QString &testo)
{
    static const char esadecimali[] = "0123456789ABCDEF";
    QString out;
    for (const unsigned char c : testo.toUtf8()) {
        const bool tenuto = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                            || QByteArrayView("-_.!~*'()").contains(char(c));
        if (tenuto) {
            out += QLatin1Char(char(c));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(esadecimali[c >> 4]);
            out += QLatin1Char(esadecimali[c & 0xF]);
        }
    }
    return out;
}
