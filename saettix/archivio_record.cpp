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

QCoro::Task<EsitoSalvataggio> salva(QString comando, QString contesto)
{
    EsitoSalvataggio esito;
    if (DatiGlobali::connessione) {
        QCoro::Task<tk::Esito<QString>> invio = DatiGlobali::invia(std::move(comando));
        const tk::Esito<QString> risposta = co_await invio;
        const tk::Esito<QString> r = aggiornaStamp(risposta);
        esito.inviato = r.ok();
        if (!r) {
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
    // The text is taken now: the list may change while the request waits.
    return salva(comandoArchi(json::lista(DatiGlobali::arciere, "Archi")), QStringLiteral("Errore salvataggio archi: "));
}

QCoro::Task<EsitoSalvataggio> salvaDatiPersonali()
{
    return salva(comandoDatiPersonali(DatiGlobali::arciere), QStringLiteral("Errore auto-salvataggio Dati Personali: "));
}

} // namespace ArchivioRecord
