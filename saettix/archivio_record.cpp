#include "archivio_record.h"

#include "dati_globali.h"
#include "toolkit/console.h"


namespace ArchivioRecord {

bool rispostaRifiutata(const QString &risposta)
{
    return risposta.isEmpty() || risposta == QLatin1String("no") || risposta == QLatin1String("No");
}

QString comandoArchi(const Json &archi)
{
    return QStringLiteral("set_archi||") + ArchivioAllenamenti::testoPerComando(archi);
}

QString comandoDatiPersonali(const Json &arciere)
{
    auto semplice = [&](const char *chiave) {
        QString t = json::testoOppureValore(arciere, chiave);
        t.remove(QLatin1Char('|'));
        return t;
    };
    const Json &agg = json::oggetto(arciere, "agg");
    return QStringLiteral("set_dp||") + semplice("mano") + QStringLiteral("||") + semplice("data_di_nascita")
           + QStringLiteral("||") + ArchivioAllenamenti::testoPerComando(agg);
}

tk::Esito<QString> aggiornaStamp(const tk::Esito<QString> &risposta)
{
    if (!risposta)
        return risposta;
    if (rispostaRifiutata(*risposta))
        return tk::Errore{risposta->isEmpty() ? QStringLiteral("risposta vuota dal server")
                                              : QStringLiteral("il server ha risposto \"%1\"").arg(*risposta)};
    DatiGlobali::ultimaModifica = *risposta;
    return risposta;
}

QCoro::Task<EsitoSalvataggio> salva(ParteRecord parte, std::function<QString(const Json &valore)> comando,
                                    QString contesto)
{
    EsitoSalvataggio esito;
    // Pending from now on: a reload before the server has it keeps it.
    DatiGlobali::segnaNonInviato(parte);
    if (DatiGlobali::connessione) {
        Json inviato;
        QCoro::Task<tk::Esito<QString>> invio = DatiGlobali::inviaAlTurno([&inviato, &comando, parte] {
            inviato = DatiGlobali::valoreParte(parte);
            return comando(inviato);
        });
        const tk::Esito<QString> risposta = co_await invio;
        const tk::Esito<QString> r = aggiornaStamp(risposta);
        esito.inviato = r.ok();
        esito.rifiutato = risposta.ok() && !r.ok();
        if (r) {
            DatiGlobali::confermaInvio(parte, inviato);
        } else {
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

QCoro::Task<EsitoSalvataggio> salvaArchi()
{
    return salva(ParteRecord::Archi, [](const Json &v) { return comandoArchi(json::lista(v, "Archi")); },
                 QStringLiteral("Errore salvataggio archi: "));
}

QCoro::Task<EsitoSalvataggio> salvaDatiPersonali()
{
    return salva(ParteRecord::DatiPersonali, [](const Json &v) { return comandoDatiPersonali(v); },
                 QStringLiteral("Errore auto-salvataggio Dati Personali: "));
}

} // namespace ArchivioRecord
