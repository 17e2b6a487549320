// Secure storage of small secrets in the system keyring (Secret Service on
// Linux, the credential store on Windows), service "saettix".
//   read {key}          -> the text, or null when the key holds nothing
//   write {key, value}  -> true
//   delete {key}        -> true (also when nothing was stored)
// Never falls back to a clear-text file; values never appear in error texts.
#include "plugins/registrazione.h"
#include "toolkit/engine.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

const QString canale = QStringLiteral("saettix/secure_storage");
const QString servizio = QStringLiteral("saettix");

QString testoErrore(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::NoBackendAvailable:
        return QStringLiteral("Portachiavi di sistema non disponibile");
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return QStringLiteral("Accesso al portachiavi di sistema negato");
    case QKeychain::CouldNotDeleteEntry:
        return QStringLiteral("Impossibile eliminare la voce dal portachiavi: ") + job.errorString();
    default:
        return QStringLiteral("Portachiavi di sistema non raggiungibile: ") + job.errorString();
    }
}

template<typename JobT>
std::unique_ptr<JobT> nuovoJob(const QString &chiave)
{
    auto job = std::make_unique<JobT>(servizio);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(chiave);
    return job;
}

QCoro::Task<void> esegui(QKeychain::Job &job)
{
    // start() only queues the job: the signal cannot fire before the await.
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
}

QCoro::Task<tk::RisultatoCanale> gestisci(const QString &metodo, const QVariantMap &argomenti)
{
    const QString chiave = argomenti.value(QStringLiteral("key")).toString();
    const bool conosciuto = metodo == QLatin1String("read") || metodo == QLatin1String("write")
        || metodo == QLatin1String("delete");
    if (!conosciuto)
        co_return tk::RisultatoCanale::fallimento(QStringLiteral("Metodo non supportato: ") + metodo);
    if (chiave.isEmpty())
        co_return tk::RisultatoCanale::fallimento(QStringLiteral("Chiave mancante"));

    if (metodo == QLatin1String("read")) {
        auto job = nuovoJob<QKeychain::ReadPasswordJob>(chiave);
        co_await esegui(*job);
        if (job->error() == QKeychain::EntryNotFound)
            co_return tk::RisultatoCanale::successo(QVariant());
        if (job->error() != QKeychain::NoError)
            co_return tk::RisultatoCanale::fallimento(testoErrore(*job));
        co_return tk::RisultatoCanale::successo(job->textData());
    }
    if (metodo == QLatin1String("write")) {
        const QVariant valore = argomenti.value(QStringLiteral("value"));
        if (!valore.canConvert<QString>())
            co_return tk::RisultatoCanale::fallimento(QStringLiteral("Valore mancante"));
        auto job = nuovoJob<QKeychain::WritePasswordJob>(chiave);
        job->setTextData(valore.toString());
        co_await esegui(*job);
        if (job->error() != QKeychain::NoError)
            co_return tk::RisultatoCanale::fallimento(testoErrore(*job));
        co_return tk::RisultatoCanale::successo(true);
    }
    auto job = nuovoJob<QKeychain::DeletePasswordJob>(chiave);
    co_await esegui(*job);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        co_return tk::RisultatoCanale::fallimento(testoErrore(*job));
    co_return tk::RisultatoCanale::successo(true);
}

} // namespace

extern "C" void SxSecureStoragePluginRegister(SxPluginRegistrarRef registrar)
{
    if (tk::RegistrarPlugin *r = tk::registrarDa(registrar))
        r->impostaGestore(canale, gestisci);
}
