/*
 * Holds the Lite mode's identity and training list in memory and moves them to and from the
 * device. carica or identifica fill the identity and reload the trainings from the file. The add,
 * remove and replace calls change memory only, so salva or salvaSenzaAttendere must follow for
 * them to reach the preferences and the file. elimina clears both the storage and the memory.
 */
#include "dati_lite.h"

#include "file_allenamenti_lite.h"
#include "preferenze.h"

#include "toolkit/console.h"

DatiLite::DatiLite()
    : m_archivio(std::make_unique<FileAllenamentiLite>())
{
}

// Defined here, where FileAllenamentiLite is a complete type, so the unique_ptr can destroy it.
DatiLite::~DatiLite() = default;

void DatiLite::identifica(QString tessera, QString nome, QString societa)
{
    m_tessera = std::move(tessera);
    m_nome = std::move(nome);
    m_societa = std::move(societa);
    m_identificato = true;
    caricaAllenamenti();
}

bool DatiLite::carica()
{
    const QString tessera = Preferenze::liteTessera.valore();
    if (tessera.isEmpty())
        return false;
    m_tessera = tessera;
    m_nome = Preferenze::liteNome.letto().value_or(QStringLiteral("Atleta Sconosciuto"));
    m_societa = Preferenze::liteSocieta.letto().value_or(QStringLiteral("Società non specificata"));
    m_identificato = true;
    caricaAllenamenti();
    return true;
}

void DatiLite::caricaAllenamenti()
{
    // When the file is absent or cannot be read (nullopt), the list already in memory is kept.
    if (std::optional<Json> lista = FileAllenamentiLite::carica())
        m_allenamenti = std::move(*lista);
}

void DatiLite::aggiungiAllenamento(Json record)
{
    m_allenamenti.insert(m_allenamenti.begin(), std::move(record));
}

void DatiLite::rimuoviAllenamento(int indice)
{
    // The caller must pass an index from 0 to size-1.
    m_allenamenti.erase(m_allenamenti.begin() + indice);
}

void DatiLite::sostituisciAllenamenti(Json lista)
{
    m_allenamenti = std::move(lista);
}

QCoro::Task<tk::Esito<>> DatiLite::salva()
{
    QString errore;
    // The test short-circuits: the first preference that fails stops the rest and the file write,
    // and errore holds that preference's message.
    if (!Preferenze::liteTessera.imposta(m_tessera, &errore) || !Preferenze::liteNome.imposta(m_nome, &errore)
        || !Preferenze::liteSocieta.imposta(m_societa, &errore)) {
        tk::console(QStringLiteral("Errore salvataggio dati Lite: ") + errore);
        co_return tk::Errore{errore};
    }
    const tk::Esito<> scritto = FileAllenamentiLite::scrivi(m_allenamenti);
    if (!scritto)
        tk::console(QStringLiteral("Errore salvataggio allenamenti Lite: ") + scritto.errore());
    co_return scritto;
}

QCoro::Task<> DatiLite::salvaSenzaAttendere()
{
    QCoro::Task<tk::Esito<>> salvataggio = salva();
    // Awaited only so that salva writes its console line; the result is dropped.
    const tk::Esito<> esito = co_await std::move(salvataggio);
    Q_UNUSED(esito);
}

void DatiLite::elimina()
{
    QString errore;
    // Each key is tried even after a failure, and the memory below is cleared whatever happened.
    for (const Preferenza<QString> *p : {&Preferenze::liteTessera, &Preferenze::liteNome, &Preferenze::liteSocieta,
                                         &Preferenze::liteTrainings})
        if (!p->rimuovi(&errore))
            tk::console(QStringLiteral("Impossibile rimuovere ") + QLatin1String(p->chiave) + QStringLiteral(": ") + errore);
    if (const tk::Esito<> eliminato = FileAllenamentiLite::elimina(); !eliminato)
        tk::console(QStringLiteral("Impossibile eliminare il file degli allenamenti Lite: ") + eliminato.errore());
    m_tessera.clear();
    m_nome.clear();
    m_societa.clear();
    m_allenamenti = Json::array();
    m_identificato = false;
}

void DatiLite::chiudiArchivio()
{
    m_archivio.reset();
}
