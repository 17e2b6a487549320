#pragma once
// What changed, one signal per kind, so that a page reloads only on the changes it shows.
// The archer record's own is `DatiGlobali::triggerAggiornamento` (dati_globali.h);
// `cambioRuoli::applica` fires `ruoli`, and Home turns each server notice into its kind
// (`SessioneHome::gestisciNotificheServer`). A notice names what changed, its subject: the
// board's message, the accounting's year (`anni`: a year made or deleted; `listino`: the
// price list), the warehouse's item, the athlete whose registrations or trainings changed,
// the archer added to or removed from the club. A page that shows one thing listens to its
// subject only; a subject "" means anything of the kind. The server tells a notice only to
// the other sessions that read it: a page's own write reloads that page by itself.
//
//     m_ascolto = Cambiamenti::contabilita.aggiungiAscoltatore(this, [this](const QString &anno) {
//         if (anno == m_idAnno) caricaDati();
//     });
//     ContatoreOsservabile::rimuoviAscoltatore(m_ascolto);   // in eliminazione()
#include "contatore_osservabile.h"

#include <QString>

#include <functional>
#include <utility>

// A change kind whose notices name their subject.
class CambiamentoDi : public ContatoreOsservabile
{
public:
    using ContatoreOsservabile::aggiungiAscoltatore;
    using ContatoreOsservabile::ContatoreOsservabile;

    // Fires the kind for `soggetto` ("": anything of it).
    void annuncia(const QString &soggetto)
    {
        const QString prima = std::exchange(m_soggetto, soggetto);
        incrementa();
        m_soggetto = prima;
    }
    // Calls `ascoltatore` with the subject of every change while `contesto` lives.
    QMetaObject::Connection aggiungiAscoltatore(QObject *contesto, std::function<void(const QString &)> ascoltatore)
    {
        return ContatoreOsservabile::aggiungiAscoltatore(contesto,
                                                         [this, a = std::move(ascoltatore)] { a(m_soggetto); });
    }

private:
    QString m_soggetto;
};

struct Cambiamenti
{
    Cambiamenti() = delete;

    static inline CambiamentoDi bacheca;         // the notice board: a message's id
    static inline CambiamentoDi contabilita;     // a year's id (movements, fees), "anni", "listino"
    static inline CambiamentoDi magazzino;       // an item's id (the item, its photos, its loans)
    static inline CambiamentoDi atleti;          // a card: that athlete's registrations or trainings
    static inline CambiamentoDi arcieri;         // a card: an archer added to or removed from the club
    static inline ContatoreOsservabile ruoli;    // the session's roles
};
