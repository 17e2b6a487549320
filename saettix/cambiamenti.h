#pragma once
// What changed, one signal per kind, so that a page reloads only on the changes it shows.
// The archer record's own is `DatiGlobali::triggerAggiornamento` (dati_globali.h);
// `cambioRuoli::applica` fires `ruoli`, and Home turns each server notice into its kind
// ("Aggiornamento_bacheca", "Aggiornamento_contabilita", "Aggiornamento_magazzino"). The
// server tells a notice only to the other sessions that read it: a page's own write
// reloads that page by itself.
//
//     m_ascolto = Cambiamenti::contabilita.aggiungiAscoltatore(this, [this] { caricaAnni(); });
//     ContatoreOsservabile::rimuoviAscoltatore(m_ascolto);   // in eliminazione()
#include "contatore_osservabile.h"

struct Cambiamenti
{
    Cambiamenti() = delete;

    static inline ContatoreOsservabile bacheca;       // the notice board
    static inline ContatoreOsservabile contabilita;   // years, movements, fees, price list
    static inline ContatoreOsservabile magazzino;     // items and loans
    static inline ContatoreOsservabile ruoli;         // the session's roles
};
