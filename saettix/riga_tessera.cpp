/*
 * Reads the archer rows of "get_tessere", the role map of "get_ruoli" and the certificate expiry
 * line. Every reader of a row goes through `campo`, which turns any JSON field into text. That way
 * search, display names, role-list matching and the expiry all print a numeric card the same way.
 * `carica` sends the command and parses the reply on a worker through `leggiArcieri`. `perDialogo`
 * makes a role map that `stati` reads and `applica` edits in place. Both walk `modificabili` by
 * index, so a `Stati` entry always pairs with the same list.
 */
#include "riga_tessera.h"

#include "comando.h"
#include "dati_globali.h"
#include "toolkit/lavori.h"

#include <QRegularExpression>

#include <cmath>

namespace RigaTessera {

// A row that is not an array, or an index out of range or negative, gives "". Bools, arrays and
// objects fall through to `json::codifica`.
QString campo(const Json &riga, int i)
{
    if (!riga.is_array() || i < 0 || size_t(i) >= riga.size())
        return {};
    const Json &v = riga[size_t(i)];
    if (v.is_string())
        return json::qstr(v.get<std::string>());
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    if (v.is_number_unsigned())
        return QString::number(v.get<quint64>());
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // A whole float below 1e15 prints as an integer, so 123456.0 gives "123456". The bound
        // keeps the value where a double holds every integer exactly, so the cast to qint64 loses
        // nothing. Other finite values such as 12.5 print with 'f' and -1, giving "12.5" with no
        // exponent.
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'f', -1);
    }
    if (v.is_null())
        return {};
    return json::codifica(v);
}

bool base(const Json &riga) { return campo(riga, 1) == QLatin1String("base"); }

tk::Esito<Json> leggiArcieri(const QString &risposta)
{
    // A reply that does not read as a list is handed back as it is, error included.
    tk::Esito<Json> lista = json::leggi(risposta, json::Atteso::Lista);
    if (!lista)
        return lista;
    Json righe = Json::array();
    for (const Json &riga : *lista)
        if (!base(riga))
            righe.push_back(riga);
    return righe;
}

QCoro::Task<tk::Esito<Tessere>> carica()
{
    QCoro::Task<tk::Esito<QString>> invio = chiedi(Comando(QStringLiteral("get_tessere")));
    const tk::Esito<QString> risposta = co_await invio;
    // Checked before the failure test, so a no-result reply gives an empty `Tessere` marked
    // `vuota` rather than an error.
    if (nessunRisultato(risposta))
        co_return Tessere{.arcieri = Json::array(), .vuota = true};
    if (!risposta)
        co_return tk::Errore{risposta.errore()};
    Tessere t{.risposta = *risposta, .arcieri = Json::array()};
    // Thousands of archers: read on a worker.
    QCoro::Task<tk::Esito<Json>> lettura = tk::inBackground([testo = *risposta] { return leggiArcieri(testo); });
    // A parse failure lands in `arcieri`, not in the task's own result, so the caller still gets
    // the raw reply.
    t.arcieri = co_await lettura;
    co_return t;
}

QString nomeVisualizzato(const Json &riga) { return campo(riga, 2) + QLatin1Char(' ') + campo(riga, 1); }

QString testoOpzione(const Json &riga) { return nomeVisualizzato(riga) + QStringLiteral(" (") + campo(riga, 0) + QLatin1Char(')'); }

QString testoRicerca(const Json &riga) { return (nomeVisualizzato(riga) + QLatin1Char(' ') + campo(riga, 0)).toLower(); }

std::optional<QString> scadenza(const Json &riga)
{
    const QString s = campo(riga, 3);
    // `campo` already gives "" for a null or missing field; the literal text "null" is also read
    // as no expiry.
    if (s.isEmpty() || s == QLatin1String("null"))
        return std::nullopt;
    return s;
}

Json filtra(const Json &righe, const QString &testo)
{
    // A query of " Ros " becomes "ros" and keeps a row whose field 1 is "Rossi". A blank query
    // keeps every row because `trovata` starts true.
    const QString q = testo.toLower().trimmed();
    Json filtrati = Json::array();
    for (const Json &riga : righe) {
        bool trovata = q.isEmpty();
        for (int i = 0; i < 3 && !trovata; ++i)
            trovata = campo(riga, i).toLower().contains(q);
        if (trovata)
            filtrati.push_back(riga);
    }
    return filtrati;
}

} // namespace RigaTessera

namespace MappaRuoli {

tk::Esito<Json> amministratori(const Json &mappa)
{
    if (!mappa.is_object())
        return tk::Errore{QStringLiteral("la mappa dei ruoli non è un oggetto")};
    // The keys are tried in order and the first one present decides. A present value that is not a
    // list fails instead of falling through to the next key.
    for (const char *chiave : {"Admin", "Amministratori"}) {
        const auto it = mappa.find(chiave);
        if (it == mappa.end())
            continue;
        if (!it->is_array())
            return tk::Errore{QStringLiteral("\"%1\" non è una lista").arg(QLatin1String(chiave))};
        return *it;
    }
    return Json::array();
}

tk::Esito<Json> perDialogo(const QString &risposta)
{
    const tk::Esito<QString> testo = leggiTesto(risposta);
    // Any failure of `leggiTesto` is replaced by the generic "Errore server", and its own message
    // is dropped.
    if (!testo)
        return tk::Errore{QStringLiteral("Errore server")};
    tk::Esito<Json> letta = json::leggi(*testo, json::Atteso::Oggetto);
    if (!letta)
        return letta;
    Json mappa = std::move(letta).valore();
    // These three may arrive absent or null and are filled with empty lists, so the checks below
    // and `applica` find lists there.
    for (const char *chiave : {"Contabile", "Gestore_bacheca", "Gestore_magazzino"})
        if (const auto it = mappa.find(chiave); it == mappa.end() || it->is_null())
            mappa[chiave] = Json::array();
    for (const char *chiave : {"Istruttori", "Gestore_gare", "Gestore_atleti"})
        if (const auto it = mappa.find(chiave); it == mappa.end() || !it->is_array())
            return tk::Errore{QStringLiteral("\"%1\" manca o non è una lista").arg(QLatin1String(chiave))};
    // By now each of the six keys exists, so `mappa[r.lista]` adds nothing. A filled key holding,
    // say, a string fails here.
    for (const RuoloModificabile &r : modificabili)
        if (!mappa[r.lista].is_array())
            return tk::Errore{QStringLiteral("\"%1\" non è una lista").arg(QLatin1String(r.lista))};
    return mappa;
}

bool contiene(const Json &lista, const QString &tessera)
{
    if (!lista.is_array())
        return false;
    for (const Json &t : lista)
        if (RigaTessera::campo(Json::array({t}), 0) == tessera)
            return true;
    return false;
}

Stati stati(const Json &mappa, const QString &tessera)
{
    // `Stati{}` starts every switch off, and lists missing from the map stay off.
    Stati s{};
    for (size_t i = 0; i < modificabili.size(); ++i)
        if (const auto it = mappa.find(modificabili[i].lista); it != mappa.end())
            s[i] = contiene(*it, tessera);
    return s;
}

void applica(Json &mappa, const QString &tessera, const Stati &stati)
{
    for (size_t i = 0; i < modificabili.size(); ++i) {
        Json &lista = mappa[modificabili[i].lista];
        // A value that is not a list is left untouched, and its switch has no effect.
        if (!lista.is_array())
            continue;
        if (stati[i]) {
            if (!contiene(lista, tessera))
                lista.push_back(tessera.toStdString());
            continue;
        }
        // Only the first match is erased. The `break` also stops the loop from using the iterator
        // that `erase` invalidated.
        for (auto it = lista.begin(); it != lista.end(); ++it)
            if (RigaTessera::campo(Json::array({*it}), 0) == tessera) {
                lista.erase(it);
                break;
            }
    }
}

} // namespace MappaRuoli

QDate dataScadenza(const QString &scadenza)
{
    QString s = scadenza.trimmed();
    // An ISO text with a time after 'T' or a blank is cut to its date part. The length check then
    // leaves only the ten-character "yyyy-MM-dd" form to `fromString`.
    const qsizetype taglio = s.indexOf(QRegularExpression(QStringLiteral("[T ]")));
    if (taglio >= 0)
        s.truncate(taglio);
    if (s.size() != 10)
        return {};
    return QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
}

// Grey with "Nessuna scadenza impostata" for none, empty or "null"; grey with another text for a
// date that does not read. For a readable date, n is the days from `oggi`: n = -2 is red "Scaduto
// da 2 giorni", n = 0 is orange, and n = 3 is green "Scade tra 3 giorni".
StatoCertificato statoCertificato(const std::optional<QString> &scadenza, QDate oggi)
{
    StatoCertificato st{QStringLiteral("Nessuna scadenza impostata"), StatoCertificato::Colore::Grigio};
    if (!scadenza || scadenza->isEmpty() || *scadenza == QLatin1String("null"))
        return st;
    const QDate d = dataScadenza(*scadenza);
    if (!d.isValid()) {
        st.testo = QStringLiteral("Formato data non valido");
        return st;
    }
    const qint64 n = oggi.daysTo(d);
    if (n < 0) {
        st.testo = QStringLiteral("Scaduto da %1 giorni (%2)").arg(-n).arg(*scadenza);
        st.colore = StatoCertificato::Colore::Rosso;
    } else if (n == 0) {
        st.testo = QStringLiteral("Scade OGGI! (%1)").arg(*scadenza);
        st.colore = StatoCertificato::Colore::Arancione;
    } else {
        st.testo = QStringLiteral("Scade tra %1 giorni (%2)").arg(n).arg(*scadenza);
        st.colore = StatoCertificato::Colore::Verde;
    }
    return st;
}
