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

// The channel's documented failure as a value; also a channel gone meanwhile.
QCoro::Task<tk::Esito<QString>> inviaSulCanale(std::shared_ptr<Connessione> canale, QString comando)
{
    QCoro::Task<tk::Esito<QString>> invio = canale->invia(std::move(comando));
    tk::Esito<QString> risposta = co_await invio;
    if (risposta && DatiGlobali::connessione != canale)
        co_return tk::Errore{QStringLiteral("la sessione è cambiata durante la sincronizzazione")};
    co_return risposta;
}

bool rifiutata(const QString &risposta)
{
    return risposta.isEmpty() || risposta == QLatin1String("no");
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
    const tk::Esito<QString> stamp = co_await inviaSulCanale(canale, QStringLiteral("get_data"));
    if (!stamp)
        co_return tk::Errore{stamp.errore()};
    if (rifiutata(*stamp))
        co_return tk::Errore{QStringLiteral("il server non ha inviato la data dei dati")};
    if (!forza && *stamp == ultimaModifica && json::testoOppureValore(arciere, "tessera") == tessera) {
        tk::console(QStringLiteral("Dati già aggiornati, uso la memoria locale."));
        co_return Sincronizzazione::GiaAggiornato;
    }

    tk::console(QStringLiteral("Dati obsoleti o utente cambiato. Scarico il JSON completo..."));
    const tk::Esito<QString> risposta = co_await inviaSulCanale(canale, QStringLiteral("get_all"));
    if (!risposta)
        co_return tk::Errore{risposta.errore()};
    if (rifiutata(*risposta))
        co_return tk::Errore{QStringLiteral("il server non ha inviato la scheda dell'arciere")};
    tk::Esito<Json> record = json::leggi(*risposta, json::Atteso::Oggetto);
    if (!record)
        co_return tk::Errore{QStringLiteral("scheda dell'arciere non valida: ") + record.errore()};
    if (json::testoOppureValore(*record, "tessera") != tessera)
        co_return tk::Errore{QStringLiteral("la scheda ricevuta è di un'altra tessera")};

    arciere = std::move(record).valore();
    ultimaModifica = *stamp;
    QString errore;
    if (!salvaDatiLocale(&errore))
        tk::console(QStringLiteral("Dati arciere non salvati in locale: ") + errore);
    triggerAggiornamento.incrementa();
    co_return Sincronizzazione::Aggiornato;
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
