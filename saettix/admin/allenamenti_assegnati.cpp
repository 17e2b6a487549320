/*
 * Reads an athlete's assigned list and writes one change to it. modifica always calls carica
 * first, hands the fresh list to cambia, and only when cambia returns true sends the whole list
 * back; trova finds the entry that cambia should touch.
 */
#include "admin/allenamenti_assegnati.h"

#include "allenamenti_archivio.h"
#include "comando.h"

namespace AllenamentiAssegnati {

QCoro::Task<tk::Esito<Json>> carica(QString tessera)
{
    QCoro::Task<tk::Esito<Json>> chiamata = chiediElenco(Comando(QStringLiteral("get_allenamenti")) << tessera);
    tk::Esito<Json> lista = co_await chiamata;
    // Only a "no result" failure becomes an empty list; any other failure reaches the caller
    // unchanged, so modifica never edits a list it could not read.
    if (!lista && nessunRisultato(lista))
        co_return Json::array();
    co_return lista;
}

QCoro::Task<EsitoModifica> modifica(QString tessera, std::function<bool(Json &)> cambia)
{
    EsitoModifica esito;
    QCoro::Task<tk::Esito<Json>> lettura = carica(tessera);
    tk::Esito<Json> fresca = co_await lettura;
    if (!fresca) {
        esito.errore = fresca.errore();
        co_return esito;
    }
    Json lista = std::move(fresca.valore());
    // On Sparito the error text stays empty, which lets callers skip logging and tell it from a
    // real failure.
    if (!cambia(lista)) {
        esito.stato = Stato::Sparito;
        co_return esito;
    }
    Comando comando(QStringLiteral("set_allenamenti"));
    comando << tessera;
    comando.json(lista);
    QCoro::Task<tk::Esito<QString>> invio = chiedi(comando);
    const tk::Esito<QString> risposta = co_await invio;
    if (!risposta) {
        // A "no result" answer to the write has no useful text of its own, so it is reported as a
        // refusal.
        esito.errore = nessunRisultato(risposta) ? QStringLiteral("il server ha rifiutato la lista") : risposta.errore();
        co_return esito;
    }
    esito.stato = Stato::Inviato;
    esito.lista = std::move(lista);
    co_return esito;
}

// Both the identity and the exact cose_da_fare must match, and the first such entry wins. With two
// entries of the same identity, "A" and "B", asking for "B" gives the second one's position.
// Non-object entries are skipped.
int trova(const Json &lista, const QString &identita, const QString &coseDaFare)
{
    if (!lista.is_array())
        return -1;
    for (std::size_t i = 0; i < lista.size(); ++i)
        if (lista[i].is_object()
            && ArchivioAllenamenti::RiferimentoAllenamento::identitaAllenamento(lista[i]) == identita
            && json::testo(lista[i], "cose_da_fare") == coseDaFare)
            return int(i);
    return -1;
}

} // namespace AllenamentiAssegnati
