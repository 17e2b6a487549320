/*
 * Turns page edits into saves. Every change raises a version counter, and a debounce timer or a
 * direct call starts esegui detached. esegui runs the writer at once and, for a record write,
 * awaits the store and judges it against the channel's presence. m_versione counts changes,
 * m_versioneAvviata marks the version last started so repeats are skipped, and
 * m_versioneConfermata holds the highest version stored, which daSalvare compares. m_inVolo counts
 * stores still awaiting a result; while it is above zero, the quit, leave and destructor paths
 * also write the data on the device through salvaLocale.
 */
#include "salvataggio_scheda.h"

#include "allenamenti_archivio.h"
#include "dati_globali.h"
#include "sessione_utente.h"
#include "toolkit/barriera_uscita.h"
#include "toolkit/console.h"
#include "toolkit/lavori.h"

#include <QPointer>

#include <algorithm>

std::function<SalvataggioScheda::Scrittura()>
SalvataggioScheda::nelloScore(ArchivioAllenamenti::RiferimentoScore &riferimento, std::function<QString()> link)
{
    // The lambda keeps the reference, not a copy, and calls link() at each save, so the sheet gets
    // the value current at that moment; a false from scrivi maps to Assente, which esegui treats
    // as confirmed without any store.
    return [&riferimento, link = std::move(link)] {
        return riferimento.scrivi(link()) ? Scrittura::NelRecord : Scrittura::Assente;
    };
}

std::function<SalvataggioScheda::Scrittura()>
SalvataggioScheda::nellAllenamento(ArchivioAllenamenti::RiferimentoAllenamento &riferimento,
                                   std::function<void(Json &)> cambia)
{
    return [&riferimento, cambia = std::move(cambia)] {
        return riferimento.modifica(cambia) ? Scrittura::NelRecord : Scrittura::Assente;
    };
}

SalvataggioScheda::SalvataggioScheda(std::function<Scrittura()> scrivi)
    : SalvataggioScheda(std::move(scrivi), Opzioni())
{
}

SalvataggioScheda::SalvataggioScheda(std::function<Scrittura()> scrivi, Opzioni opzioni)
    : m_scrivi(std::move(scrivi)), m_opzioni(std::move(opzioni))
{
    m_ritardo = new tk::Antirimbalzo(m_opzioni.ritardo, this);
    // Lifecycle changes and quit both lead into flushes; the quit registration is undone first
    // thing in the destructor.
    connect(&tk::OsservatoreCicloVita::istanza(), &tk::OsservatoreCicloVita::cambiato, this,
            &SalvataggioScheda::perCicloVita);
    tk::BarrieraUscita::registra(this, [this] { perUscita(); });
}

SalvataggioScheda::~SalvataggioScheda()
{
    tk::BarrieraUscita::rimuovi(this);
    salvaSubito();
    // The server may never answer now that nobody waits: keep the record on the device.
    if (m_inVolo > 0)
        salvaLocale();
}

void SalvataggioScheda::modificato(Quando quando)
{
    // The count is raised before choosing when, so a delayed save still sees the newest version:
    // three edits inside the delay take the version from 0 to 3, and the single timer callback
    // saves version 3.
    ++m_versione;
    if (quando == Quando::Subito)
        salvaSubito();
    else
        m_ritardo->chiama([this] { salvaSubito(); });
}

void SalvataggioScheda::salvaSubito()
{
    m_ritardo->annulla();
    // Equal versions mean the current change was already started; after a failure esegui sets
    // m_versioneAvviata to -1, so this test passes again.
    if (m_versione != m_versioneAvviata)
        avviaStaccato();
}

QCoro::Task<bool> SalvataggioScheda::salvaEAttendi()
{
    m_ritardo->annulla();
    // Unlike salvaSubito there is no version check, so the writer runs even when nothing changed.
    return esegui();
}

void SalvataggioScheda::salvaInUscita()
{
    m_ritardo->annulla();
    avviaStaccato();
    // The record in memory holds it already, marked pending while the store is on its way.
    if (m_inVolo > 0)
        salvaLocale();
}

void SalvataggioScheda::eliminazione()
{
    salvaSubito();
    // The flag is set after the flush: later saves still write and store, but they emit no signal
    // to a page being disposed.
    m_eliminata = true;
}

bool SalvataggioScheda::inAttesa() const
{
    return m_ritardo->inAttesa();
}

bool SalvataggioScheda::daSalvare() const
{
    return m_versione != m_versioneConfermata;
}

void SalvataggioScheda::avviaStaccato()
{
    // The guard lets the detached task skip the save when the helper is destroyed before the task
    // runs.
    QPointer<SalvataggioScheda> io(this);
    SessioneUtente::avviaStaccato(
        [io]() -> QCoro::Task<> {
            if (io)
                co_await io->esegui();
        },
        m_opzioni.contesto);
}

QCoro::Task<bool> SalvataggioScheda::esegui()
{
    // Everything is taken before the first wait: the owner may go meanwhile.
    const int versione = m_versione;
    m_versioneAvviata = versione;
    QPointer<SalvataggioScheda> io(this);
    // The writer runs before any co_await, so the state goes into the record even if the owner is
    // gone by the time the store finishes.
    const Scrittura scrittura = m_scrivi();

    bool memorizzato = true;
    if (scrittura == Scrittura::NelRecord) {
        // The channel is sampled before the wait: with a channel, only esito.inviato counts as
        // stored; without one, esito.salvatoLocale does.
        const bool conServer = DatiGlobali::connessione != nullptr;
        tk::BarrieraUscita::Lavoro lavoro(m_opzioni.contesto);
        ++m_inVolo;
        if (!m_eliminata)
            emit avviato();
        ArchivioAllenamenti::EsitoSalvataggio esito;
        if (m_opzioni.memorizza)
            esito = co_await m_opzioni.memorizza();
        else
            esito = co_await ArchivioAllenamenti::salvaVet(m_opzioni.aggiornaContatore);
        // If the helper died during the wait, no member may be touched, m_inVolo included; the
        // result is still returned to whoever awaits.
        if (!io)
            co_return conServer ? esito.inviato : esito.salvatoLocale;
        --m_inVolo;
        memorizzato = conServer ? esito.inviato : esito.salvatoLocale;
        if (!memorizzato && !m_eliminata)
            emit nonSalvato(esito.errore);
    }

    if (memorizzato) {
        // max keeps confirmation monotonic: if the save of version 5 finishes after that of
        // version 7, the confirmed version stays 7.
        m_versioneConfermata = std::max(m_versioneConfermata, versione);
        if (!m_eliminata)
            emit salvato();
    } else if (m_versioneAvviata == versione) {
        m_versioneAvviata = -1;   // still unsaved: the next trigger saves again
    }
    co_return memorizzato;
}

void SalvataggioScheda::perCicloVita(tk::CicloVita stato)
{
    if (stato == tk::CicloVita::Inactive || stato == tk::CicloVita::Hidden || stato == tk::CicloVita::Paused)
        salvaSubito();
}

void SalvataggioScheda::perUscita()
{
    salvaSubito();
    // Local first: the record in memory already holds what is on its way.
    if (m_inVolo > 0)
        salvaLocale();
}

// Static, because it needs only DatiGlobali and can run from the destructor.
void SalvataggioScheda::salvaLocale()
{
    QString errore;
    if (!DatiGlobali::salvaDatiLocale(&errore))
        tk::console(QStringLiteral("Errore salvataggio locale: ") + errore);
}
