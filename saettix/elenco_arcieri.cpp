/*
 * Loads and shapes an archer list for staff pages. carica awaits RigaTessera::carica, turns its
 * failures into errors and an empty reply into `vuoto`, then calls prepara. prepara drops the
 * excluded card, filters by the search and builds one card per filtered row, all in one background
 * job.
 */
#include "elenco_arcieri.h"

#include "riga_tessera.h"
#include "toolkit/lavori.h"

tk::Scheda ElencoArcieri::schedaDaAprire(const Json &riga, const QString &icona, tk::Scheda::Forma forma)
{
    // The first field is the card number, used both as the card's key and in its line.
    const QString tessera = RigaTessera::campo(riga, 0);
    return {.chiave = tessera,
            .titolo = RigaTessera::nomeVisualizzato(riga),
            .righe = {{.testo = QStringLiteral("Tessera: ") + tessera}},
            .icona = icona,
            .forma = forma,
            .pulsanti = {{.tipo = tk::PulsanteScheda::Tipo::Chevron}}};
}

std::vector<tk::Scheda> ElencoArcieri::schedeDi(const Json &righe, FaiScheda scheda)
{
    std::vector<tk::Scheda> s;
    s.reserve(righe.size());
    for (const Json &r : righe)
        s.push_back(scheda(r));
    return s;
}

QCoro::Task<ElencoArcieri> ElencoArcieri::prepara(Json arcieri, std::optional<QString> esclusa, QString ricerca,
                                                  FaiScheda scheda)
{
    QCoro::Task<ElencoArcieri> lavoro =
        tk::inBackground([arcieri = std::move(arcieri), esclusa, ricerca, scheda]() mutable {
            ElencoArcieri e;
            for (Json &riga : arcieri)
                if (!esclusa || RigaTessera::campo(riga, 0) != *esclusa)
                    e.arcieri.push_back(std::move(riga));
            e.filtrati = RigaTessera::filtra(e.arcieri, ricerca);
            e.schede = schedeDi(e.filtrati, scheda);
            return e;
        });
    co_return co_await lavoro;
}

QCoro::Task<tk::Esito<ElencoArcieri>> ElencoArcieri::carica(QString ricerca, FaiScheda scheda)
{
    QCoro::Task<tk::Esito<RigaTessera::Tessere>> caricamento = RigaTessera::carica();
    tk::Esito<RigaTessera::Tessere> tessere = co_await caricamento;
    if (!tessere)
        co_return tk::Errore{tessere.errore()};
    if (!tessere->arcieri)
        co_return tk::Errore{tessere->arcieri.errore()};
    if (tessere->vuota)
        co_return ElencoArcieri{.vuoto = true};
    QCoro::Task<ElencoArcieri> preparazione = prepara(std::move(*tessere->arcieri), std::nullopt, ricerca, scheda);
    co_return co_await preparazione;
}
