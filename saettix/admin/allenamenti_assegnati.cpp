#include "admin/allenamenti_assegnati.h"

#include "allenamenti_archivio.h"
#include "dati_globali.h"

namespace AllenamentiAssegnati {

QCoro::Task<tk::Esito<Json>> carica(QString tessera)
{
    const std::shared_ptr<Connessione> c = DatiGlobali::connessione;
    if (!c)
        co_return tk::Errore{QStringLiteral("nessuna connessione")};
    QString risposta;
    try {
        const QString comando = QStringLiteral("get_allenamenti||") + tessera;
        risposta = co_await c->send(comando);
    } catch (const ErroreConnessione &e) {
        co_return tk::Errore{e.messaggio()};
    }
    if (risposta.isEmpty() || risposta == QLatin1String("no"))
        co_return Json::array();
    co_return json::leggi(risposta, json::Atteso::Lista);
}

QCoro::Task<EsitoModifica> modifica(QString tessera, std::function<bool(Json &)> cambia)
{
    EsitoModifica esito;
    tk::Esito<Json> fresca = co_await carica(tessera);
    if (!fresca) {
        esito.errore = fresca.errore();
        co_return esito;
    }
    Json lista = std::move(fresca.valore());
    if (!cambia(lista)) {
        esito.stato = Stato::Sparito;
        co_return esito;
    }
    const std::shared_ptr<Connessione> c = DatiGlobali::connessione;
    if (!c) {
        esito.errore = QStringLiteral("nessuna connessione");
        co_return esito;
    }
    QString risposta;
    try {
        const QString comando = QStringLiteral("set_allenamenti||") + tessera + QStringLiteral("||")
                                + ArchivioAllenamenti::testoPerComando(lista);
        risposta = co_await c->send(comando);
    } catch (const ErroreConnessione &e) {
        esito.errore = e.messaggio();
        co_return esito;
    }
    if (risposta.isEmpty() || risposta == QLatin1String("no")) {
        esito.errore = QStringLiteral("il server ha rifiutato la lista");
        co_return esito;
    }
    esito.stato = Stato::Inviato;
    esito.lista = std::move(lista);
    co_return esito;
}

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
