// The roads of the archer record (DatiGlobali): the local copy, the session road, assistance.
#include "dati_globali.h"

#include "comando.h"
#include "connessione.h"
#include "fusione_record.h"
#include "preferenze.h"
#include "sessione_utente.h"
#include "toolkit/console.h"

namespace {

// The pending parts are parts of the record.
[[maybe_unused]] const bool recordDellaSessione = (SessioneUtente::usaRecord(DatiGlobali::arciere), true);

DatiGlobali::SeguiRicarica &seguito()
{
    static DatiGlobali::SeguiRicarica s;
    return s;
}

// `arciere` was replaced.
void ricaricato(FusioneRecord::Corrispondenza personali, FusioneRecord::Corrispondenza assegnati, bool nota)
{
    if (seguito())
        seguito()(std::move(personali), std::move(assegnati), nota);
}

// The name of a part in the stored "arciere_server_json".
const char *nomeParte(ParteRecord parte)
{
    switch (parte) {
    case ParteRecord::Vet:
        return "vet";
    case ParteRecord::Archi:
        return "Archi";
    case ParteRecord::DatiPersonali:
        break;
    }
    return "dati_personali";
}

// The local copy as stored: the record, the server's side of its pending parts, which
// parts are pending.
struct CopiaLocale
{
    std::optional<Json> arciere;
    Json copiaServer = Json::object();
    SessioneUtente::Segnate segnate{};
};

// `arciere` with `server`, the server's side of its pending parts (an object by part
// name; absent parts are not pending).
CopiaLocale copiaDa(Json arciere, const Json &server)
{
    CopiaLocale c;
    c.copiaServer = FusioneRecord::parti(arciere);
    for (ParteRecord p : SessioneUtente::parti) {
        const Json &valore = json::oggetto(server, nomeParte(p));
        if (!server.is_object() || !server.contains(nomeParte(p)) || !valore.is_object())
            continue;
        c.segnate[std::size_t(p)] = true;
        SessioneUtente::scriviParte(p, c.copiaServer, valore);
    }
    c.arciere = std::move(arciere);
    return c;
}

tk::Esito<CopiaLocale> leggiCopiaLocale()
{
    const std::optional<QString> testoArciere = Preferenze::arciereJson.letto();
    if (!testoArciere)
        return CopiaLocale{};
    tk::Esito<Json> letto = json::leggi(*testoArciere, json::Atteso::Oggetto);
    if (!letto)
        return tk::Errore{QStringLiteral("record salvato non valido: ") + letto.errore()};
    Json server = Json::object();
    if (const std::optional<QString> testoServer = Preferenze::arciereServerJson.letto()) {
        tk::Esito<Json> s = json::leggi(*testoServer, json::Atteso::Oggetto);
        if (s)
            server = std::move(s).valore();
        else
            tk::console(QStringLiteral("Modifiche non inviate illeggibili: ") + s.errore());
    }
    return copiaDa(std::move(letto).valore(), server);
}

// The server's side of the parts of `arciere` that are pending (by part name).
Json latoServer(const Json &arciere, const Json &copiaServer, const SessioneUtente::Segnate &segnate)
{
    Json server = Json::object();
    for (ParteRecord p : SessioneUtente::parti)
        if (segnate[std::size_t(p)] && !SessioneUtente::stessaParte(p, arciere, copiaServer))
            server[nomeParte(p)] = SessioneUtente::valoreParte(p, copiaServer);
    return server;
}

// The pending changes of cards other than the session's, kept on the device by card
// ("tessera" -> {"arciere": the record's parts, "server": their server side}).
Json leggiAccantonate()
{
    const std::optional<QString> testo = Preferenze::modificheAltreTessere.letto();
    if (!testo)
        return Json::object();
    tk::Esito<Json> tutte = json::leggi(*testo, json::Atteso::Oggetto);
    if (!tutte) {
        tk::console(QStringLiteral("Modifiche non inviate di altre tessere illeggibili: ") + tutte.errore());
        return Json::object();
    }
    return std::move(tutte).valore();
}

void scriviAccantonate(const Json &tutte)
{
    QString errore;
    const bool ok = tutte.empty() ? !Preferenze::modificheAltreTessere.contiene()
                                        || Preferenze::modificheAltreTessere.rimuovi(&errore)
                                  : Preferenze::modificheAltreTessere.imposta(json::codifica(tutte), &errore);
    if (!ok)
        tk::console(QStringLiteral("Modifiche non inviate di altre tessere non salvate: ") + errore);
}

// What `c` has pending is kept for its card, unless the card is `tessera` (the one
// whose record comes in).
void accantona(const CopiaLocale &c, const QString &tessera)
{
    if (!c.arciere)
        return;
    const QString sua = json::testoOppureValore(*c.arciere, "tessera");
    const Json server = latoServer(*c.arciere, c.copiaServer, c.segnate);
    if (sua.isEmpty() || sua == tessera || server.empty())
        return;
    Json parti = FusioneRecord::parti(*c.arciere);
    parti["tessera"] = sua.toStdString();
    Json tutte = leggiAccantonate();
    tutte[sua.toStdString()] = Json{{"arciere", std::move(parti)}, {"server", server}};
    scriviAccantonate(tutte);
    tk::console(QStringLiteral("Modifiche non inviate della tessera %1 tenute per il suo prossimo accesso.").arg(sua));
}

// The changes kept for `tessera`, taken out of the store.
std::optional<CopiaLocale> prendiAccantonate(const QString &tessera)
{
    Json tutte = leggiAccantonate();
    const auto it = tutte.find(tessera.toStdString());
    if (it == tutte.end() || !it->is_object() || !json::oggetto(*it, "arciere").is_object())
        return std::nullopt;
    CopiaLocale c = copiaDa(json::oggetto(*it, "arciere"), json::oggetto(*it, "server"));
    tutte.erase(it);
    scriviAccantonate(tutte);
    return c;
}

void avvisaTornato(const Json &allenamento)
{
    const QString testo =
        QStringLiteral("L'allenamento del %1 che avevi eliminato è tornato: un altro dispositivo vi aveva modifiche "
                       "non ancora inviate.")
            .arg(json::testo(allenamento, "data"));
    tk::console(testo);
    if (DatiGlobali::avvisaUtente)
        DatiGlobali::avvisaUtente(testo, QString());
}

// A change of this device that the merge could not keep as it was.
void avvisaFusione(const FusioneRecord::Avviso &avviso)
{
    tk::console(avviso.daCopiare.isEmpty() ? avviso.testo : avviso.testo + QStringLiteral(" Testo: ") + avviso.daCopiare);
    if (DatiGlobali::avvisaUtente)
        DatiGlobali::avvisaUtente(avviso.testo, avviso.daCopiare);
}

// The stored side of the pending parts; "" when none is pending.
QString testoCopiaServer()
{
    const Json server = latoServer(DatiGlobali::arciere, SessioneUtente::copiaServer, SessioneUtente::segnate);
    return server.empty() ? QString() : json::codifica(server);
}

} // namespace

void DatiGlobali::seguiRicariche(SeguiRicarica segui)
{
    seguito() = std::move(segui);
}

bool DatiGlobali::salvaDatiLocale(QString *errore)
{
    SessioneUtente::ricontaNonInviate();
    // The local copy is the administrator's own: an assisted record never reaches it.
    if (tesseraAdminAssistenza)
        return true;
    if (!Preferenze::arciereJson.imposta(json::codifica(arciere), errore))
        return false;
    if (!Preferenze::ultimaModifica.imposta(ultimaModifica, errore))
        return false;
    const QString server = testoCopiaServer();
    if (!server.isEmpty() ? !Preferenze::arciereServerJson.imposta(server, errore)
                          : Preferenze::arciereServerJson.contiene() && !Preferenze::arciereServerJson.rimuovi(errore))
        return false;
    tk::console(QStringLiteral("Dati arciere salvati in locale!"));
    return true;
}

bool DatiGlobali::caricaDatiLocale(QString *errore)
{
    tk::Esito<CopiaLocale> copia = leggiCopiaLocale();
    if (!copia) {
        if (errore)
            *errore = copia.errore();
        return false;
    }
    if (copia->arciere) {
        arciere = std::move(*copia->arciere);
        SessioneUtente::copiaServer = std::move(copia->copiaServer);
        SessioneUtente::segnate = copia->segnate;
        ricaricato({}, {}, false);
        SessioneUtente::ricontaNonInviate();
    }
    if (const std::optional<QString> stamp = Preferenze::ultimaModifica.letto())
        ultimaModifica = *stamp;
    return true;
}

namespace {

// A call on `canale` that fails too when the session's channel changed meanwhile.
template<typename T>
QCoro::Task<tk::Esito<T>> sulCanale(std::shared_ptr<Connessione> canale, QCoro::Task<tk::Esito<T>> chiamata)
{
    tk::Esito<T> risposta = co_await chiamata;
    if (risposta && DatiGlobali::connessione != canale)
        co_return tk::Errore{SessioneUtente::canaleCambiato};
    co_return risposta;
}

// The administrator's login again, with the channel's password: the roles text.
Comando accessoAmministratore(const Connessione &canale, const QString &tesseraAdmin)
{
    return Comando(QStringLiteral("login")) << tesseraAdmin << canale.password;
}

Comando annuncioStamp(const QString &stamp)
{
    return Comando(QStringLiteral("set_ultimo_aggiornamento_del_client")) << stamp;
}

// The stamp of "get_data".
QCoro::Task<tk::Esito<QString>> scaricaStamp(std::shared_ptr<Connessione> canale)
{
    QCoro::Task<tk::Esito<QString>> invio = sulCanale(canale, chiedi(canale, Comando(QStringLiteral("get_data"))));
    const tk::Esito<QString> stamp = co_await invio;
    if (nessunRisultato(stamp))
        co_return tk::Errore{QStringLiteral("il server non ha inviato la data dei dati")};
    co_return stamp;
}

// "get_all" read as a JSON object whose "tessera" is `tessera`. `negata` is set for a
// reply "no" or "", to tell it from the other failures.
QCoro::Task<tk::Esito<Json>> scaricaScheda(std::shared_ptr<Connessione> canale, QString tessera, bool *negata = nullptr)
{
    // The record parsed from the bytes received: no text of it is made.
    QCoro::Task<tk::Esito<QByteArray>> invio = sulCanale(canale, chiediUtf8(canale, Comando(QStringLiteral("get_all"))));
    const tk::Esito<QByteArray> risposta = co_await invio;
    if (nessunRisultato(risposta)) {
        if (negata)
            *negata = true;
        co_return tk::Errore{QStringLiteral("il server non ha inviato la scheda dell'arciere")};
    }
    if (!risposta)
        co_return tk::Errore{risposta.errore()};
    tk::Esito<Json> record = json::leggi(*risposta, json::Atteso::Oggetto);
    if (!record)
        co_return tk::Errore{QStringLiteral("scheda dell'arciere non valida: ") + record.errore()};
    if (json::testoOppureValore(*record, "tessera") != tessera)
        co_return tk::Errore{QStringLiteral("la scheda ricevuta è di un'altra tessera")};
    co_return record;
}

// The channel acts for the administrator again: a login with its password.
QCoro::Task<> tornaAmministratore(std::shared_ptr<Connessione> canale, QString tesseraAdmin)
{
    canale->tesseraAssistita.reset();
    QCoro::Task<tk::Esito<QString>> invio = chiedi(canale, accessoAmministratore(*canale, tesseraAdmin));
    const tk::Esito<QString> r = co_await invio;
    if (!r)
        tk::console(QStringLiteral("Errore ritorno all'amministratore: ") + r.errore());
}

} // namespace

namespace {

// After each reconnection of the session's channel: the session road again (missed
// changes, then what is pending), unless one is already running.
void installaRiconnessione(const std::shared_ptr<Connessione> &canale)
{
    canale->callbackRiconnessione = [debole = std::weak_ptr<Connessione>(canale)](const QString &comando) {
        // A whole part made before the reconnection could undo what was missed: it stays
        // pending and goes after the reload below.
        const bool scrittura = eComando(comando, u"set_vet") || eComando(comando, u"set_archi")
                               || eComando(comando, u"set_dp");
        const std::shared_ptr<Connessione> c = debole.lock();
        const QString tessera = DatiGlobali::tesseraUtente.value_or(QString());
        if (!c || c != DatiGlobali::connessione || tessera.isEmpty())
            return true;
        if (SessioneUtente::sincronizzazioni.value() > 0) {
            SessioneUtente::chiediAltroGiro();
            return !scrittura;
        }
        SessioneUtente::avviaStaccato(
            [c, tessera]() -> QCoro::Task<> {
                QCoro::Task<tk::Esito<Sincronizzazione>> road = DatiGlobali::sincronizzaArciere(c, tessera);
                const tk::Esito<Sincronizzazione> esito = co_await road;
                if (!esito)
                    tk::console(QStringLiteral("Dati non ricaricati dopo la riconnessione: ") + esito.errore());
            },
            QStringLiteral("Errore dopo la riconnessione: "));
        return !scrittura;
    };
}

} // namespace

QCoro::Task<tk::Esito<Sincronizzazione>> DatiGlobali::sincronizzaArciere(std::shared_ptr<Connessione> canale,
                                                                          QString tessera, bool forza)
{
    if (!canale)
        co_return tk::Errore{QStringLiteral("nessuna connessione al server")};
    installaRiconnessione(canale);
    struct InCorso
    {
        InCorso() { SessioneUtente::sincronizzazioni.incrementa(); }
        ~InCorso() { SessioneUtente::sincronizzazioni.setValue(SessioneUtente::sincronizzazioni.value() - 1); }
    } inCorso;

    QCoro::Task<tk::Esito<QString>> lettura = scaricaStamp(canale);
    const tk::Esito<QString> stamp = co_await lettura;
    if (!stamp)
        co_return tk::Errore{stamp.errore()};
    if (!forza && *stamp == ultimaModifica && json::testoOppureValore(arciere, "tessera") == tessera) {
        tk::console(QStringLiteral("Dati già aggiornati, uso la memoria locale."));
        SessioneUtente::avviaInvioInSospeso();
        co_return Sincronizzazione::GiaAggiornato;
    }

    tk::console(QStringLiteral("Dati obsoleti o utente cambiato. Scarico il JSON completo..."));
    QCoro::Task<tk::Esito<Json>> scarico = scaricaScheda(canale, tessera);
    tk::Esito<Json> record = co_await scarico;
    if (!record)
        co_return tk::Errore{record.errore()};
    const Json ricevuto = std::move(record).valore();

    // This archer's pending changes: in memory, in the local copy when memory holds
    // another archer's record (after assistance), or kept for the card when another
    // card used the device meanwhile. Another card's pending changes are kept for it.
    const bool inMemoria = json::testoOppureValore(arciere, "tessera") == tessera;
    std::optional<CopiaLocale> copia;
    if (inMemoria) {
        copia = CopiaLocale{arciere, SessioneUtente::copiaServer, SessioneUtente::segnate};
    } else {
        accantona(CopiaLocale{arciere, SessioneUtente::copiaServer, SessioneUtente::segnate}, tessera);
        SessioneUtente::dimenticaEliminati();
        if (tk::Esito<CopiaLocale> letta = leggiCopiaLocale(); letta && letta->arciere) {
            const QString sua = json::testoOppureValore(*letta->arciere, "tessera");
            if (sua == tessera)
                copia = std::move(letta).valore();
            else if (sua != json::testoOppureValore(arciere, "tessera"))
                accantona(*letta, tessera);
        }
        if (!copia)
            copia = prendiAccantonate(tessera);
    }
    FusioneRecord::Esito fuso{ricevuto, {}, {}};
    if (copia) {
        // The parts not pending count as unchanged here: the server's stand, with what
        // it may have taken from this device without a reply.
        Json base = FusioneRecord::parti(*copia->arciere);
        for (ParteRecord p : SessioneUtente::parti)
            if (copia->segnate[std::size_t(p)]) {
                SessioneUtente::scriviParte(p, base, SessioneUtente::valoreParte(p, copia->copiaServer));
                if (inMemoria)
                    for (const Json &inviato : SessioneUtente::senzaRisposta(p))
                        base = FusioneRecord::baseDopoInvio(base, inviato, ricevuto);
            }
        fuso = FusioneRecord::fondi(base, *copia->arciere, ricevuto);
    }
    SessioneUtente::dimenticaInvii();
    if (inMemoria)
        for (const Json &tornato : SessioneUtente::eliminatiTornati(SessioneUtente::copiaServer, ricevuto))
            avvisaTornato(tornato);
    for (const Json &tornato : fuso.tornati)
        avvisaTornato(tornato);
    for (const FusioneRecord::Avviso &avviso : fuso.avvisi)
        avvisaFusione(avviso);
    arciere = std::move(fuso.record);
    SessioneUtente::copiaServer = FusioneRecord::parti(ricevuto);
    for (ParteRecord p : SessioneUtente::parti)
        SessioneUtente::segnate[std::size_t(p)] = copia && !SessioneUtente::stessaParte(p, arciere, SessioneUtente::copiaServer);
    ricaricato(std::move(fuso.personali), std::move(fuso.assegnati), inMemoria);
    ultimaModifica = *stamp;
    QString errore;
    if (!salvaDatiLocale(&errore))
        tk::console(QStringLiteral("Dati arciere non salvati in locale: ") + errore);
    DatiGlobali::triggerAggiornamento.incrementa();
    SessioneUtente::avviaInvioInSospeso();
    co_return Sincronizzazione::Aggiornato;
}

QCoro::Task<Assistenza> DatiGlobali::entraAssistenza(std::shared_ptr<Connessione> canale, QString tessera)
{
    const auto fallita = [](const QString &causa) {
        tk::console(QStringLiteral("Errore accesso temporaneo: ") + causa);
    };
    if (!canale) {
        fallita(QStringLiteral("nessuna connessione"));
        co_return Assistenza::Fallita;
    }
    const QString tesseraAdmin = DatiGlobali::tesseraUtente.value_or(QString());
    QCoro::Task<tk::Esito<QString>> accesso = chiedi(canale, Comando(QStringLiteral("login_admin")) << tessera);
    const tk::Esito<QString> ruoli = co_await accesso;
    if (motivo(ruoli) == Motivo::Rifiuto)
        co_return Assistenza::Rifiutata;

    // Until the record is here the session stays the administrator's.
    QString causa = ruoli.errore();
    tk::Esito<QString> stamp = tk::Errore{causa};
    tk::Esito<Json> record = tk::Errore{causa};
    bool negata = false;
    if (ruoli) {
        canale->tesseraAssistita = tessera;
        QCoro::Task<tk::Esito<QString>> lettura = scaricaStamp(canale);
        stamp = co_await lettura;
        causa = stamp.errore();
    }
    if (stamp) {
        QCoro::Task<tk::Esito<Json>> scarico = scaricaScheda(canale, tessera, &negata);
        record = co_await scarico;
        causa = negata ? QString() : record.errore();
    }
    if (!record) {
        if (!causa.isEmpty())
            fallita(causa);
        // Not awaited: the caller goes on while the channel logs in again.
        tornaAmministratore(canale, tesseraAdmin);
        co_return Assistenza::Fallita;
    }

    struct Prima
    {
        std::optional<QString> tesseraAdminAssistenza, tessera;
        QString ruoli;
        Json arciere;
        QString ultimaModifica;
        Json copiaServer;
        SessioneUtente::Segnate segnate;
    };
    Prima prima{tesseraAdminAssistenza, DatiGlobali::tesseraUtente, DatiGlobali::ruoliUtente, arciere,
                ultimaModifica, SessioneUtente::copiaServer, SessioneUtente::segnate};
    installaRiconnessione(canale);
    tesseraAdminAssistenza = DatiGlobali::tesseraUtente;
    DatiGlobali::tesseraUtente = tessera;
    DatiGlobali::ruoliUtente = *ruoli;
    arciere = std::move(record).valore();
    ultimaModifica = *stamp;
    // The administrator's pending changes stay in the local copy meanwhile.
    SessioneUtente::copiaServer = FusioneRecord::parti(arciere);
    SessioneUtente::segnate = {};
    ricaricato({}, {}, false);
    SessioneUtente::ricontaNonInviate();
    QCoro::Task<tk::Esito<QString>> annuncio = chiedi(canale, annuncioStamp(ultimaModifica));
    const tk::Esito<QString> annunciato = co_await annuncio;
    if (!annunciato && !nessunRisultato(annunciato)) {
        // Back to the administrator's session, unless the channel's report already did it.
        if (tesseraAdminAssistenza == prima.tessera && DatiGlobali::tesseraUtente == tessera) {
            tesseraAdminAssistenza = std::move(prima.tesseraAdminAssistenza);
            DatiGlobali::tesseraUtente = std::move(prima.tessera);
            DatiGlobali::ruoliUtente = std::move(prima.ruoli);
            arciere = std::move(prima.arciere);
            ultimaModifica = std::move(prima.ultimaModifica);
            SessioneUtente::copiaServer = std::move(prima.copiaServer);
            SessioneUtente::segnate = prima.segnate;
            ricaricato({}, {}, false);
            SessioneUtente::ricontaNonInviate();
        }
        fallita(annunciato.errore());
        tornaAmministratore(canale, tesseraAdmin);
        co_return Assistenza::Fallita;
    }
    DatiGlobali::triggerAggiornamento.incrementa();
    co_return Assistenza::Attiva;
}

QCoro::Task<tk::Esito<>> DatiGlobali::esciAssistenza()
{
    const QString tesseraAdmin = tesseraAdminAssistenza.value_or(QString());
    const std::shared_ptr<Connessione> canale = DatiGlobali::connessione;
    if (!canale)
        co_return tk::Errore{QStringLiteral("nessuna connessione al server")};
    // What is pending for the assisted archer goes while the channel still acts for it.
    QCoro::Task<> inSospeso = SessioneUtente::inviaInSospeso();
    co_await inSospeso;
    if (DatiGlobali::connessione != canale)
        co_return tk::Errore{SessioneUtente::canaleCambiato};
    QCoro::Task<tk::Esito<QString>> accesso =
        sulCanale(canale, chiedi(canale, accessoAmministratore(*canale, tesseraAdmin)));
    const tk::Esito<QString> ruoli = co_await accesso;
    // A refused login leaves assistance in force.
    if (motivo(ruoli) == Motivo::Rifiuto || (ruoli && ruoli->contains(QLatin1String("Troppi"))))
        co_return tk::riuscito;
    if (!ruoli)
        co_return tk::Errore{ruoli.errore()};

    canale->tesseraAssistita.reset();   // the connection acts for the administrator again
    QCoro::Task<tk::Esito<Sincronizzazione>> sincronizza = sincronizzaArciere(canale, tesseraAdmin, true);
    const tk::Esito<Sincronizzazione> esito = co_await sincronizza;
    if (DatiGlobali::connessione != canale)
        co_return tk::Errore{SessioneUtente::canaleCambiato};
    DatiGlobali::tesseraUtente = tesseraAdmin;
    DatiGlobali::ruoliUtente = *ruoli;
    if (!esito) {
        // The connection acts for the administrator already: so does the session, on the
        // local copy (the administrator's own), or a change of the assisted record would
        // land in the administrator's account.
        tesseraAdminAssistenza.reset();
        QString erroreLocale;
        if (!caricaDatiLocale(&erroreLocale))
            tk::console(QStringLiteral("Copia locale non letta: ") + erroreLocale);
        DatiGlobali::triggerAggiornamento.incrementa();
        co_return tk::Errore{esito.errore()};
    }
    QCoro::Task<tk::Esito<QString>> annuncio = sulCanale(canale, chiedi(canale, annuncioStamp(ultimaModifica)));
    const tk::Esito<QString> annunciato = co_await annuncio;
    if (!annunciato && !nessunRisultato(annunciato))
        co_return tk::Errore{annunciato.errore()};
    tesseraAdminAssistenza.reset();
    // Only now is the record the administrator's own to keep on disk.
    QString erroreLocale;
    if (!salvaDatiLocale(&erroreLocale))
        tk::console(QStringLiteral("Dati arciere non salvati in locale: ") + erroreLocale);
    DatiGlobali::triggerAggiornamento.incrementa();
    co_return tk::riuscito;
}

QCoro::Task<> DatiGlobali::assistenzaPersa(QString ruoli)
{
    if (!tesseraAdminAssistenza)
        co_return;
    const QString tesseraAdmin = *tesseraAdminAssistenza;
    DatiGlobali::tesseraUtente = tesseraAdmin;
    DatiGlobali::ruoliUtente = ruoli;
    tesseraAdminAssistenza.reset();
    // The local copy (the administrator's own, never written during assistance) stands in
    // at once: a save still on its way stores it again, never the member's record.
    QString erroreLocale;
    const bool locale = caricaDatiLocale(&erroreLocale);
    const std::shared_ptr<Connessione> canale = DatiGlobali::connessione;
    QCoro::Task<tk::Esito<Sincronizzazione>> sincronizza = sincronizzaArciere(canale, tesseraAdmin, true);
    const tk::Esito<Sincronizzazione> esito = co_await sincronizza;
    if (esito || DatiGlobali::connessione != canale)
        co_return;
    tk::console(QStringLiteral("Dati amministratore non ricaricati, uso la copia locale: ") + esito.errore());
    if (!locale)
        tk::console(QStringLiteral("Copia locale non letta: ") + erroreLocale);
    DatiGlobali::triggerAggiornamento.incrementa();
}
