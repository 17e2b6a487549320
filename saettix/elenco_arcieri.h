#pragma once
// What a staff list of archers shows: the "get_tessere" rows, those passing the search and
// their cards, read, filtered and made on a worker (a club has thousands of archers).
//
//     QCoro::Task<tk::Esito<ElencoArcieri>> c = ElencoArcieri::carica(ricerca, &schedaArciere);
//     tk::Esito<ElencoArcieri> e = co_await c;
//     TK_ESCI_SE_CHIUSA(g);
//     if (e && !e->vuoto) { ... e->arcieri, e->filtrati, e->schede ... }
//
// The card maker runs on the worker: it reads only the row.
#include "json.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/esito.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

struct ElencoArcieri
{
    using FaiScheda = tk::Scheda (*)(const Json &riga);

    Json arcieri = Json::array();     // no "base" row, nor the card left out
    Json filtrati = Json::array();    // `RigaTessera::filtra` of them by the search
    std::vector<tk::Scheda> schede;   // one per filtered row
    bool vuoto = false;               // the server sent "no" or "": no list

    // The card of a row that opens a page: the name, "Tessera: " and the card, the arrow; `icona` on `forma`.
    static tk::Scheda schedaDaAprire(const Json &riga, const QString &icona, tk::Scheda::Forma forma);
    // One card per row.
    static std::vector<tk::Scheda> schedeDi(const Json &righe, FaiScheda scheda);
    // `arcieri` but the card `esclusa`, filtered by `ricerca` and made into cards, on a worker.
    static QCoro::Task<ElencoArcieri> prepara(Json arcieri, std::optional<QString> esclusa, QString ricerca,
                                              FaiScheda scheda);
    // `RigaTessera::carica`, then `prepara`. Fails with the channel's or the reading's error;
    // a reply "no" or "" is an empty list, `vuoto`. Never throws.
    static QCoro::Task<tk::Esito<ElencoArcieri>> carica(QString ricerca, FaiScheda scheda);
};
