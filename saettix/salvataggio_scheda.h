#pragma once
// The one saving road of an editing page: debounce, write, detached store,
// versions, and the flush on dispose, lifecycle change, destruction and quit.
//
//     // a member declared LAST, so that it is destroyed first and its flush
//     // still finds the page's state
//     SalvataggioScheda m_salvataggio{SalvataggioScheda::nelloScore(m_riferimento, [this] { return link(); })};
//     SalvataggioScheda m_note{SalvataggioScheda::nellAllenamento(m_allenamento, [this](Json &a) { ... }),
//                              {.ritardo = 1s}};
//     // or any writer of its own (synchronous: the state goes where it belongs)
//     SalvataggioScheda m_salvataggio{[this] { return scrivi(); }};
//     void MiaPage::tasto() { ...; m_salvataggio.modificato(); }          // after the delay
//     void MiaPage::eliminazione() { m_salvataggio.eliminazione(); }    // flush on dispose
//     bool ok = co_await m_salvataggio.salvaEAttendi();                  // a step that needs it stored
//     m_salvataggio.salvaInUscita();                                      // back: leaves at once
//
// Every change is numbered; a save carries the number it started with and
// confirms it when stored (`salvato()`), so a failed save leaves the change
// unconfirmed and the next trigger saves it again. `NelRecord` runs
// `ArchivioAllenamenti::salvaVet` detached: stored means the server took it
// (without a channel, the device did). Failures never throw: they are one
// console line from `salvaVet` (or `contesto` + the error).
// By itself it flushes (starts the pending save at once) when the application
// goes inactive, hidden or paused, at quit through tk::BarrieraUscita (then the
// record is also saved on the device before the bounded wait), and when it is
// destroyed (then, with a store still on its way, the record is saved on the
// device at once). The write runs before any wait, so the page may go at once.
#include "allenamenti_archivio.h"
#include "toolkit/ciclo_vita.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

namespace tk {
class Antirimbalzo;
}

class SalvataggioScheda : public QObject
{
    Q_OBJECT
public:
    enum class Scrittura {
        Assente,       // the entry is gone (record reloaded or removed): nothing to store
        NelRecord,     // written into the archer record: salvaVet stores it
        Memorizzata,   // stored elsewhere already (e.g. the Lite file)
    };
    enum class Quando { DopoIlRitardo, Subito };

    struct Opzioni
    {
        std::chrono::milliseconds ritardo{300};   // score pages; notes 1 s, personal data 1500 ms
        QString contesto = QStringLiteral("Errore salvataggio score: ");
        bool aggiornaContatore = true;   // salvaVet's DatiGlobali::triggerAggiornamento
        // The store of a NelRecord write; empty = salvaVet(aggiornaContatore).
        std::function<QCoro::Task<ArchivioAllenamenti::EsitoSalvataggio>()> memorizza = {};
    };

    // Identity-checked writers for the usual places; the reference must outlive the helper.
    // The sheet at `riferimento` gets `link()`; the training at `riferimento` is changed by `cambia`.
    static std::function<Scrittura()> nelloScore(ArchivioAllenamenti::RiferimentoScore &riferimento,
                                                 std::function<QString()> link);
    static std::function<Scrittura()> nellAllenamento(ArchivioAllenamenti::RiferimentoAllenamento &riferimento,
                                                      std::function<void(Json &)> cambia);

    explicit SalvataggioScheda(std::function<Scrittura()> scrivi);
    SalvataggioScheda(std::function<Scrittura()> scrivi, Opzioni opzioni);
    ~SalvataggioScheda() override;

    // A change to save, after the delay (restarted by every change) or at once.
    void modificato(Quando quando = Quando::DopoIlRitardo);
    // Starts the unsaved change now, without waiting (nothing when there is none).
    void salvaSubito();
    // Saves now (even with nothing new) and waits; true when stored.
    QCoro::Task<bool> salvaEAttendi();
    // The page leaves: saves now (even with nothing new) without waiting for the server.
    // The change is in the record and on the device at once, pending until the server
    // takes it (the store goes on after the page).
    void salvaInUscita();
    // The page is disposed: flush, and no more `salvato()`.
    void eliminazione();

    bool inAttesa() const;     // the delay is running
    bool daSalvare() const;    // some change is not confirmed yet
    bool inCorso() const { return m_inVolo > 0; }   // a store is on its way

signals:
    void salvato();   // a save was confirmed (also when the entry was gone)
    void avviato();   // a store is starting (a status line may say so)
    void nonSalvato(const QString &errore);   // a store failed; the change stays unconfirmed

private:
    QCoro::Task<bool> esegui();
    void avviaStaccato();
    void perCicloVita(tk::CicloVita stato);
    void perUscita();
    static void salvaLocale();

    std::function<Scrittura()> m_scrivi;
    Opzioni m_opzioni;
    tk::Antirimbalzo *m_ritardo = nullptr;
    int m_versione = 0;
    int m_versioneAvviata = 0;
    int m_versioneConfermata = 0;
    int m_inVolo = 0;
    bool m_eliminata = false;
};
