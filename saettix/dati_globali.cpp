#include "dati_globali.h"

#include "preferenze.h"
#include "toolkit/console.h"

ContatoreOsservabile DatiGlobali::triggerAggiornamento;

void ContatoreOsservabile::setValue(int valore)
{
    m_valore = valore;
    emit changed(m_valore);
}

QMetaObject::Connection ContatoreOsservabile::aggiungiAscoltatore(QObject *contesto,
                                                                   std::function<void()> ascoltatore)
{
    return connect(this, &ContatoreOsservabile::changed, contesto,
                   [a = std::move(ascoltatore)](int) { a(); });
}

void ContatoreOsservabile::rimuoviAscoltatore(const QMetaObject::Connection &connessione)
{
    QObject::disconnect(connessione);
}

namespace {

// Strict whole-number parse: digits with an optional sign, nothing around them.
std::optional<int> intero(const QString &s)
{
    if (s.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        const bool cifra = c >= u'0' && c <= u'9';
        if (!cifra && !(i == 0 && s.size() > 1 && (c == u'+' || c == u'-')))
            return std::nullopt;
    }
    bool ok = false;
    const int n = s.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

} // namespace

bool DatiGlobali::salvaDatiLocale(QString *errore)
{
    // The local copy is the administrator's own: an assisted record never reaches it.
    if (tesseraAdminAssistenza)
        return true;
    if (!Preferenze::arciereJson.imposta(json::codifica(arciere), errore))
        return false;
    if (!Preferenze::ultimaModifica.imposta(ultimaModifica, errore))
        return false;
    tk::console(QStringLiteral("Dati arciere salvati in locale!"));
    return true;
}

bool DatiGlobali::caricaDatiLocale(QString *errore)
{
    const std::optional<QString> testoArciere = Preferenze::arciereJson.letto();
    const std::optional<QString> stamp = Preferenze::ultimaModifica.letto();
    if (testoArciere) {
        tk::Esito<Json> letto = json::leggi(*testoArciere, json::Atteso::Oggetto);
        if (!letto) {
            if (errore)
                *errore = QStringLiteral("record salvato non valido: ") + letto.errore();
            return false;
        }
        arciere = std::move(letto).valore();
    }
    if (stamp)
        ultimaModifica = *stamp;
    return true;
}

namespace {

const QString sessioneCambiata = QStringLiteral("la sessione è cambiata durante la sincronizzazione");

// The channel's documented failure as a value; also a channel gone meanwhile.
QCoro::Task<tk::Esito<QString>> inviaSulCanale(std::shared_ptr<Connessione> canale, QString comando)
{
    QCoro::Task<tk::Esito<QString>> invio = canale->invia(std::move(comando));
    tk::Esito<QString> risposta = co_await invio;
    if (risposta && DatiGlobali::connessione != canale)
        co_return tk::Errore{sessioneCambiata};
    co_return risposta;
}

bool rifiutata(const QString &risposta)
{
    return risposta.isEmpty() || risposta == QLatin1String("no");
}

// The stamp of "get_data".
QCoro::Task<tk::Esito<QString>> scaricaStamp(std::shared_ptr<Connessione> canale)
{
    QCoro::Task<tk::Esito<QString>> invio = inviaSulCanale(canale, QStringLiteral("get_data"));
    const tk::Esito<QString> stamp = co_await invio;
    if (stamp && rifiutata(*stamp))
        co_return tk::Errore{QStringLiteral("il server non ha inviato la data dei dati")};
    co_return stamp;
}

// "get_all" read as a JSON object whose "tessera" is `tessera`. `negata` is set for a
// reply "no" or "", to tell it from the other failures.
QCoro::Task<tk::Esito<Json>> scaricaScheda(std::shared_ptr<Connessione> canale, QString tessera, bool *negata = nullptr)
{
    QCoro::Task<tk::Esito<QString>> invio = inviaSulCanale(canale, QStringLiteral("get_all"));
    const tk::Esito<QString> risposta = co_await invio;
    if (!risposta)
        co_return tk::Errore{risposta.errore()};
    if (rifiutata(*risposta)) {
        if (negata)
            *negata = true;
        co_return tk::Errore{QStringLiteral("il server non ha inviato la scheda dell'arciere")};
    }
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
    QCoro::Task<tk::Esito<QString>> invio =
        canale->invia(QStringLiteral("login||") + tesseraAdmin + QStringLiteral("||") + canale->password);
    const tk::Esito<QString> r = co_await invio;
    if (!r)
        tk::console(QStringLiteral("Errore ritorno all'amministratore: ") + r.errore());
}

} // namespace

QCoro::Task<tk::Esito<QString>> DatiGlobali::invia(QString testo, std::chrono::milliseconds timeout)
{
    const std::shared_ptr<Connessione> canale = connessione;
    if (!canale)
        co_return tk::Errore{QStringLiteral("nessuna connessione")};
    QCoro::Task<tk::Esito<QString>> invio = canale->invia(std::move(testo), timeout);
    co_return co_await invio;
}

QCoro::Task<tk::Esito<Sincronizzazione>> DatiGlobali::sincronizzaArciere(std::shared_ptr<Connessione> canale,
                                                                          QString tessera, bool forza)
{
    if (!canale)
        co_return tk::Errore{QStringLiteral("nessuna connessione al server")};
    QCoro::Task<tk::Esito<QString>> lettura = scaricaStamp(canale);
    const tk::Esito<QString> stamp = co_await lettura;
    if (!stamp)
        co_return tk::Errore{stamp.errore()};
    if (!forza && *stamp == ultimaModifica && json::testoOppureValore(arciere, "tessera") == tessera) {
        tk::console(QStringLiteral("Dati già aggiornati, uso la memoria locale."));
        co_return Sincronizzazione::GiaAggiornato;
    }

    tk::console(QStringLiteral("Dati obsoleti o utente cambiato. Scarico il JSON completo..."));
    QCoro::Task<tk::Esito<Json>> scarico = scaricaScheda(canale, tessera);
    tk::Esito<Json> record = co_await scarico;
    if (!record)
        co_return tk::Errore{record.errore()};
    arciere = std::move(record).valore();
    ultimaModifica = *stamp;
    QString errore;
    if (!salvaDatiLocale(&errore))
        tk::console(QStringLiteral("Dati arciere non salvati in locale: ") + errore);
    triggerAggiornamento.incrementa();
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
    const QString tesseraAdmin = tesseraUtente.value_or(QString());
    QCoro::Task<tk::Esito<QString>> accesso = canale->invia(QStringLiteral("login_admin||") + tessera);
    const tk::Esito<QString> ruoli = co_await accesso;
    if (ruoli && *ruoli == QLatin1String("no"))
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

    struct Sessione
    {
        std::optional<QString> tesseraAdminAssistenza, tesseraUtente;
        QString ruoliUtente;
        Json arciere;
        QString ultimaModifica;
    };
    Sessione prima{tesseraAdminAssistenza, tesseraUtente, ruoliUtente, arciere, ultimaModifica};
    tesseraAdminAssistenza = tesseraUtente;
    tesseraUtente = tessera;
    ruoliUtente = *ruoli;
    arciere = std::move(record).valore();
    ultimaModifica = *stamp;
    QCoro::Task<tk::Esito<QString>> annuncio =
        canale->invia(QStringLiteral("set_ultimo_aggiornamento_del_client||") + ultimaModifica);
    const tk::Esito<QString> annunciato = co_await annuncio;
    if (!annunciato) {
        // Back to the administrator's session, unless the channel's report already did it.
        if (tesseraAdminAssistenza == prima.tesseraUtente && tesseraUtente == tessera) {
            tesseraAdminAssistenza = std::move(prima.tesseraAdminAssistenza);
            tesseraUtente = std::move(prima.tesseraUtente);
            ruoliUtente = std::move(prima.ruoliUtente);
            arciere = std::move(prima.arciere);
            ultimaModifica = std::move(prima.ultimaModifica);
        }
        fallita(annunciato.errore());
        tornaAmministratore(canale, tesseraAdmin);
        co_return Assistenza::Fallita;
    }
    triggerAggiornamento.incrementa();
    co_return Assistenza::Attiva;
}

QCoro::Task<tk::Esito<>> DatiGlobali::esciAssistenza()
{
    const QString tesseraAdmin = tesseraAdminAssistenza.value_or(QString());
    const std::shared_ptr<Connessione> canale = connessione;
    if (!canale)
        co_return tk::Errore{QStringLiteral("nessuna connessione al server")};
    QCoro::Task<tk::Esito<QString>> accesso =
        inviaSulCanale(canale, QStringLiteral("login||") + tesseraAdmin + QStringLiteral("||") + canale->password);
    const tk::Esito<QString> ruoli = co_await accesso;
    if (!ruoli)
        co_return tk::Errore{ruoli.errore()};
    // A refused login leaves assistance in force.
    if (*ruoli == QLatin1String("no") || ruoli->contains(QLatin1String("Troppi")))
        co_return tk::Esito<>();

    canale->tesseraAssistita.reset();   // the connection acts for the administrator again
    QCoro::Task<tk::Esito<Sincronizzazione>> sincronizza = sincronizzaArciere(canale, tesseraAdmin, true);
    const tk::Esito<Sincronizzazione> esito = co_await sincronizza;
    if (connessione != canale)
        co_return tk::Errore{sessioneCambiata};
    tesseraUtente = tesseraAdmin;
    ruoliUtente = *ruoli;
    if (!esito) {
        // The connection acts for the administrator already: so does the session, on the
        // local copy (the administrator's own), or a change of the assisted record would
        // land in the administrator's account.
        tesseraAdminAssistenza.reset();
        QString erroreLocale;
        if (!caricaDatiLocale(&erroreLocale))
            tk::console(QStringLiteral("Copia locale non letta: ") + erroreLocale);
        triggerAggiornamento.incrementa();
        co_return tk::Errore{esito.errore()};
    }
    QCoro::Task<tk::Esito<QString>> annuncio =
        inviaSulCanale(canale, QStringLiteral("set_ultimo_aggiornamento_del_client||") + ultimaModifica);
    const tk::Esito<QString> annunciato = co_await annuncio;
    if (!annunciato)
        co_return tk::Errore{annunciato.errore()};
    tesseraAdminAssistenza.reset();
    // Only now is the record the administrator's own to keep on disk.
    QString erroreLocale;
    if (!salvaDatiLocale(&erroreLocale))
        tk::console(QStringLiteral("Dati arciere non salvati in locale: ") + erroreLocale);
    triggerAggiornamento.incrementa();
    co_return tk::Esito<>();
}

QCoro::Task<> DatiGlobali::assistenzaPersa(QString ruoli)
{
    if (!tesseraAdminAssistenza)
        co_return;
    const QString tesseraAdmin = *tesseraAdminAssistenza;
    tesseraUtente = tesseraAdmin;
    ruoliUtente = ruoli;
    tesseraAdminAssistenza.reset();
    // The local copy (the administrator's own, never written during assistance) stands in
    // at once: a save still on its way stores it again, never the member's record.
    QString erroreLocale;
    const bool locale = caricaDatiLocale(&erroreLocale);
    const std::shared_ptr<Connessione> canale = connessione;
    QCoro::Task<tk::Esito<Sincronizzazione>> sincronizza = sincronizzaArciere(canale, tesseraAdmin, true);
    const tk::Esito<Sincronizzazione> esito = co_await sincronizza;
    if (esito || connessione != canale)
        co_return;
    tk::console(QStringLiteral("Dati amministratore non ricaricati, uso la copia locale: ") + esito.errore());
    if (!locale)
        tk::console(QStringLiteral("Copia locale non letta: ") + erroreLocale);
    triggerAggiornamento.incrementa();
}

QString DatiGlobali::percorsoLogo()
{
    const QDate d = oggi();
    const bool natale = (d.month() == 12 && d.day() >= 8) || (d.month() == 1 && d.day() <= 6);
    return natale ? QStringLiteral("assets/images/Saettix_natale.png")
                  : QStringLiteral("assets/images/logo.png");
}

bool DatiGlobali::isCompleanno()
{
    const QString data = json::testo(arciere, "data_di_nascita").trimmed();
    if (data.isEmpty())
        return false;

    std::optional<int> giorno, mese;
    if (data.contains(u'/')) {
        const QStringList parti = data.split(u'/');
        if (parti.size() < 2)
            return false;
        giorno = intero(parti[0]);
        mese = intero(parti[1]);
    } else if (data.contains(u'-')) {
        const QStringList parti = data.split(u'-');
        if (parti.size() < 2)
            return false;
        if (parti[0].size() == 4) {
            if (parti.size() < 3)
                return false;
            mese = intero(parti[1]);
            giorno = intero(parti[2].section(u' ', 0, 0));
        } else {
            giorno = intero(parti[0]);
            mese = intero(parti[1]);
        }
    } else {
        return false;
    }
    if (!giorno || !mese)
        return false;
    const QDate d = oggi();
    return *giorno == d.day() && *mese == d.month();
}

bool DatiGlobali::haQualcheRuolo()
{
    for (const QString &t : tokenRuoli)
        if (haRuolo(t))
            return true;
    return false;
}
