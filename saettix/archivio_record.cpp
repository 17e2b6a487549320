#include "archivio_record.h"

#include "dati_globali.h"
#include "toolkit/console.h"


namespace ArchivioRecord {

Comando comandoArchi(const Json &archi)
{
    Comando c(QStringLiteral("set_archi"));
    c.json(archi);
    return c;
}

Comando comandoDatiPersonali(const Json &arciere)
{
    auto semplice = [&](const char *chiave) {
        QString t = json::testoOppureValore(arciere, chiave);
        t.remove(QLatin1Char('|'));
        return t;
    };
    Comando c(QStringLiteral("set_dp"));
    c << semplice("mano") << semplice("data_di_nascita");
    c.json(json::oggetto(arciere, "agg"));
    return c;
}

tk::Esito<QString> aggiornaStamp(const tk::Esito<QString> &risposta)
{
    const tk::Esito<QString> stamp = leggiTesto(risposta);
    if (!stamp)
        return stamp;
    // "No": the archer's row is gone, nothing was stored.
    if (nienteDaDare(*stamp))
        return tk::Errore{QStringLiteral("il server ha risposto \"No\""), int(Motivo::Rifiuto)};
    DatiGlobali::ultimaModifica = *stamp;
    return stamp;
}

QCoro::Task<EsitoSalvataggio> salva(ParteRecord parte, std::function<Comando(const Json &valore)> comando,
                                    QString contesto, bool soloInSospeso)
{
    EsitoSalvataggio esito;
    // Pending from now on: a reload before the server has it keeps it.
    DatiGlobali::segnaNonInviato(parte);
    if (DatiGlobali::connessione) {
        Json inviato;
        bool giaPreso = false;
        QCoro::Task<tk::Esito<QString>> invio =
            DatiGlobali::inviaAlTurno([&inviato, &giaPreso, &comando, parte, soloInSospeso]() -> std::optional<Comando> {
                giaPreso = soloInSospeso && !DatiGlobali::inSospeso(parte);
                if (giaPreso)
                    return std::nullopt;
                inviato = DatiGlobali::valoreParte(parte);
                DatiGlobali::invioPartito(parte, inviato);
                return comando(inviato);
            });
        const tk::Esito<QString> risposta = co_await invio;
        if (giaPreso) {
            esito.inviato = true;
        } else if (const tk::Esito<QString> r = aggiornaStamp(risposta)) {
            esito.inviato = true;
            DatiGlobali::confermaInvio(parte, inviato);
        } else {
            esito.rifiutato = motivo(r) != Motivo::Canale;
            esito.errore = r.errore();
            tk::console(contesto + esito.errore);
        }
    }
    QString erroreLocale;
    esito.salvatoLocale = DatiGlobali::salvaDatiLocale(&erroreLocale);
    if (!esito.salvatoLocale) {
        tk::console(QStringLiteral("Errore salvataggio locale: ") + erroreLocale);
        if (esito.errore.isEmpty())
            esito.errore = erroreLocale;
    }
    co_return esito;
}

QCoro::Task<EsitoSalvataggio> salvaArchi(bool soloInSospeso)
{
    return salva(ParteRecord::Archi, [](const Json &v) { return comandoArchi(json::lista(v, "Archi")); },
                 QStringLiteral("Errore salvataggio archi: "), soloInSospeso);
}

QCoro::Task<EsitoSalvataggio> salvaDatiPersonali(bool soloInSospeso)
{
    return salva(ParteRecord::DatiPersonali, [](const Json &v) { return comandoDatiPersonali(v); },
                 QStringLiteral("Errore auto-salvataggio Dati Personali: "), soloInSospeso);
}

} // namespace ArchivioRecord
