/*
 * Sends the bows and the personal data of the archer record to the server, then saves the record
 * on the device. salva drives each store. It marks the part pending and lets inviaAlTurno build
 * the command only when the channel reaches it. If a reload is in progress at that turn, it waits
 * and tries again. The reply goes through aggiornaStamp, and a taken value is confirmed to the
 * session. The two pending-part roads are registered with SessioneUtente during static
 * initialization.
 */
#include "archivio_record.h"

#include "comando.h"
#include "connessione.h"
#include "dati_globali.h"
#include "sessione_utente.h"
#include "toolkit/console.h"

namespace ArchivioRecord {

namespace {

// The roads of the pending bows and personal data.
[[maybe_unused]] const bool strade = [] {
    // Passing true means that when the road runs, a part already taken by an earlier store is not
    // sent a second time.
    SessioneUtente::registraStrada(ParteRecord::Archi, []() -> QCoro::Task<> {
        QCoro::Task<EsitoSalvataggio> invio = salvaArchi(true);
        co_await invio;
    });
    SessioneUtente::registraStrada(ParteRecord::DatiPersonali, []() -> QCoro::Task<> {
        QCoro::Task<EsitoSalvataggio> invio = salvaDatiPersonali(true);
        co_await invio;
    });
    return true;
}();

} // namespace

Comando comandoArchi(const Json &archi)
{
    Comando c(QStringLiteral("set_archi"));
    c.json(archi);
    return c;
}

Comando comandoDatiPersonali(const Json &arciere)
{
    // Each plain field loses every '|', so it can never forge a "||" separator; for example "a|b"
    // goes out as "ab".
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

QCoro::Task<tk::Esito<QString>> inviaAlTurno(std::function<std::optional<Comando>()> comando)
{
    // The channel is captured once. If DatiGlobali::connessione is another one by the time the
    // turn comes, the lambda sends nothing.
    const std::shared_ptr<Connessione> canale = DatiGlobali::connessione;
    if (!canale)
        co_return tk::Errore{QStringLiteral("nessuna connessione"), int(Motivo::Canale)};
    // Made at its turn on the channel, behind the requests queued before it, and sent at once.
    bool cambiata = false, nulla = false;
    QCoro::Task<tk::Esito<QString>> invio =
        chiediAlTurno(canale, [&cambiata, &nulla, &canale, &comando]() -> tk::Esito<Comando> {
            cambiata = DatiGlobali::connessione != canale;
            if (cambiata)
                return tk::Errore{SessioneUtente::canaleCambiato, int(Motivo::Canale)};
            std::optional<Comando> c = comando();
            nulla = !c;
            if (nulla)
                return tk::Errore{QStringLiteral("niente da inviare"), int(Motivo::Vuota)};
            return std::move(*c);
        });
    tk::Esito<QString> risposta = co_await invio;
    // The session is told whether this send failed for a channel reason, and only when a command
    // was actually made.
    if (!cambiata && !nulla)
        SessioneUtente::esitoUltimoInvio(motivo(risposta) == Motivo::Canale);
    co_return risposta;
}

tk::Esito<QString> aggiornaStamp(const tk::Esito<QString> &risposta)
{
    const tk::Esito<QString> stamp = leggiTesto(risposta);
    if (!stamp)
        return stamp;
    // "No": the archer's row is gone, nothing was stored.
    if (nienteDaDare(*stamp))
        return tk::Errore{QStringLiteral("il server ha risposto \"No\""), int(Motivo::Rifiuto)};
    // Only a readable stamp that is not a refusal reaches this line, so a refused store leaves
    // ultimaModifica as it was.
    DatiGlobali::ultimaModifica = *stamp;
    return stamp;
}

QCoro::Task<EsitoSalvataggio> salva(ParteRecord parte, std::function<Comando(const Json &valore)> comando,
                                    QString contesto, bool soloInSospeso)
{
    EsitoSalvataggio esito;
    // Pending from now on: a reload before the server has it keeps it.
    SessioneUtente::segnaNonInviato(parte);
    if (DatiGlobali::connessione) {
        Json inviato;
        bool giaPreso = false;
        tk::Esito<QString> risposta = tk::Errore{QString()};
        for (;;) {
            // A reload on its way at our turn: its record is merged into the part first (the
            // part stays pending meanwhile), then the part goes, unless the reload's own
            // sending of what is pending took it.
            bool ricarica = false;
            QCoro::Task<tk::Esito<QString>> invio = inviaAlTurno(
                [&inviato, &giaPreso, &ricarica, &comando, parte, soloInSospeso]() -> std::optional<Comando> {
                    ricarica = SessioneUtente::sincronizzazioni.value() > 0;
                    giaPreso = !ricarica && soloInSospeso && !SessioneUtente::inSospeso(parte);
                    if (ricarica || giaPreso)
                        return std::nullopt;
                    // The value is read at the turn, after any earlier store or reload, and
                    // recorded as in flight before the command is built from it; the same value is
                    // later confirmed.
                    inviato = SessioneUtente::valoreParte(parte);
                    SessioneUtente::invioPartito(parte, inviato);
                    return comando(inviato);
                });
            risposta = co_await invio;
            if (!ricarica)
                break;
            QCoro::Task<> attesa = SessioneUtente::attendiSincronizzazioni();
            co_await attesa;
            // The reload may have sent the pending part itself, so the retry sends it only if it
            // is still pending.
            soloInSospeso = true;
            if (!DatiGlobali::connessione) {
                risposta = tk::Errore{QStringLiteral("nessuna connessione"), int(Motivo::Canale)};
                break;
            }
        }
        // Another store already took the same value: this counts as sent, without touching the
        // stamp and without confirming again.
        if (giaPreso) {
            esito.inviato = true;
        } else if (const tk::Esito<QString> r = aggiornaStamp(risposta)) {
            esito.inviato = true;
            SessioneUtente::confermaInvio(parte, inviato);
        } else {
            // Any failure whose reason is not Motivo::Canale counts as refused; a channel failure
            // does not.
            esito.rifiutato = motivo(r) != Motivo::Canale;
            esito.errore = r.errore();
            tk::console(contesto + esito.errore);
        }
    }
    QString erroreLocale;
    // Runs whether or not there was a channel and whether or not the server step succeeded.
    esito.salvatoLocale = DatiGlobali::salvaDatiLocale(&erroreLocale);
    if (!esito.salvatoLocale) {
        tk::console(QStringLiteral("Errore salvataggio locale: ") + erroreLocale);
        // A server error keeps precedence in errore; the local cause fills it only when the server
        // step left it empty.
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
