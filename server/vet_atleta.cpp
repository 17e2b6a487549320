#include "vet_atleta.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <map>
#include <set>

namespace srv {

namespace {

const std::string stato = "Stato:";
const std::string attesa = "⏳";
const std::string ritiro = "d:";

bool iniziaCon(const std::string &t, const std::string &p) { return t.compare(0, p.size(), p) == 0; }

std::string testoIn(const Json &lista, std::size_t i)
{
    return lista.is_array() && i < lista.size() && lista[i].is_string() ? lista[i].get<std::string>() : std::string();
}

const Json &campo(const Json *o, const char *chiave)
{
    static const Json nulla;
    if (!o || !o->is_object())
        return nulla;
    const auto it = o->find(chiave);
    return it == o->end() ? nulla : *it;
}

// The entry without its status tail: up to its first "Stato:", less the blanks and the
// one comma before it. Whatever follows the first "Stato:" is status, never entry.
std::string corpo(const std::string &voce)
{
    const std::size_t p = voce.find(stato);
    if (p == std::string::npos)
        return voce;
    std::string c = voce.substr(0, p);
    while (!c.empty() && (c.back() == ' ' || c.back() == '\t'))
        c.pop_back();
    if (!c.empty() && c.back() == ',')
        c.pop_back();
    return c;
}

// Whether the entry's status is the waiting mark (or it has none): the staff have not
// answered it.
bool senzaRisposta(const std::string &voce)
{
    const std::size_t p = voce.find(stato);
    return p == std::string::npos || voce.substr(p + stato.size()) == attesa;
}

// The entry with one status, the waiting mark.
std::string inAttesa(const std::string &voce)
{
    const std::size_t p = voce.find(stato);
    return (p == std::string::npos ? voce + ", " + stato : voce.substr(0, p + stato.size())) + attesa;
}

const Json *garaIn(const Json &lista, const QString &codice)
{
    if (codice.isEmpty() || !lista.is_array())
        return nullptr;
    for (const Json &g : lista)
        if (testoJson(g, "codice") == codice)
            return &g;
    return nullptr;
}

std::optional<int> turniValidi(const Json &turni)
{
    if (!turni.is_number_integer())
        return std::nullopt;
    const auto n = turni.get<std::int64_t>();
    return n >= 1 && n <= turniMassimi ? std::optional<int>(int(n)) : std::nullopt;
}

// The turn count of a sent competition: the stored record's, else the club calendar's;
// a competition the server does not know keeps the sent count when it is one a
// competition can have (absent: 1). nullopt: refused.
std::optional<int> turniDi(const Json &gara, const Json *memorizzata, const Json *calendario)
{
    if (const auto n = turniValidi(campo(memorizzata, "turni")))
        return n;
    if (const auto n = turniValidi(campo(calendario, "turni")))
        return n;
    if (memorizzata)
        return 1;
    const Json &inviati = campo(&gara, "turni");
    return inviati.is_null() ? std::optional<int>(1) : turniValidi(inviati);
}

// vet[0]: an entry the server holds keeps its status mark, a new or changed one is
// stored waiting; a withdrawal keeps the staff's answer, a new one waits for it. The
// turn count is the server's. false: refused.
bool iscrizioni(Json &inviate, const Json &memorizzate, const Json &calendario)
{
    if (!inviate.is_array())
        return true;
    std::set<QString> viste;   // codes met: a copy after the first restores nothing
    for (Json &g : inviate) {
        if (!g.is_object())
            continue;
        const QString codice = testoJson(g, "codice");
        const Json *vecchia = garaIn(memorizzate, codice);
        const std::optional<int> turni = turniDi(g, vecchia, garaIn(calendario, codice));
        if (!turni)
            return false;
        if (g.contains("turni") || *turni != 1)
            g["turni"] = *turni;

        const Json &partecipiPrima = campo(vecchia, "partecipi");
        const Json &statiPrima = campo(vecchia, "stato_disiscrizione");
        const auto p = g.find("partecipi");
        const bool inviati = p != g.end() && p->is_array();
        // Turns the server holds an entry for: a save that leaves them out or empties
        // them keeps them. Only the first record of a code is the stored one.
        const bool primaCopia = viste.insert(codice).second;
        std::size_t tenuti = 0;
        for (std::size_t t = 0; primaCopia && partecipiPrima.is_array() && t < partecipiPrima.size(); ++t)
            if (!testoIn(partecipiPrima, t).empty())
                tenuti = t + 1;
        if (!inviati && tenuti == 0)
            continue;
        // Built aside and stored at the end: no reference into `g` outlives an insertion.
        Json partecipi = inviati ? *p : Json::array();
        while (partecipi.size() < tenuti)
            partecipi.push_back("");
        const auto s = g.find("stato_disiscrizione");
        std::optional<Json> stati;
        if (s != g.end() && s->is_array())
            stati = *s;
        const auto rispondi = [&](std::size_t t, const std::string &risposta) {
            if (!stati)
                stati = Json::array();
            while (stati->size() < std::max<std::size_t>(t + 1, std::size_t(*turni)))
                stati->push_back("");
            (*stati)[t] = risposta;
        };
        for (std::size_t t = 0; t < partecipi.size(); ++t) {
            // A later record of the same code is a new one: it takes nothing stored.
            const std::string prima = primaCopia ? testoIn(partecipiPrima, t) : std::string();
            if (!partecipi[t].is_string() || partecipi[t].get<std::string>().empty()) {
                // Emptied: a registration or a withdrawal the server holds stays.
                if (prima.empty())
                    continue;
                partecipi[t] = prima;
                if (iniziaCon(prima, ritiro))
                    rispondi(t, testoIn(statiPrima, t));
                continue;
            }
            const std::string voce = partecipi[t].get<std::string>();
            if (!iniziaCon(voce, ritiro)) {
                // A registration the server holds changes only while it waits.
                const bool iscritta = !prima.empty() && !iniziaCon(prima, ritiro);
                const bool tenuta = iscritta && (corpo(prima) == corpo(voce) || !senzaRisposta(prima));
                partecipi[t] = tenuta ? prima : inAttesa(voce);
                continue;
            }
            if (iniziaCon(prima, ritiro)) {
                partecipi[t] = prima;
                rispondi(t, testoIn(statiPrima, t));
            } else {
                partecipi[t] = ritiro + (prima.empty() ? inAttesa(voce.substr(ritiro.size())) : prima);
                rispondi(t, attesa);
            }
        }
        g["partecipi"] = std::move(partecipi);
        if (stati)
            g["stato_disiscrizione"] = std::move(*stati);
    }
    return true;
}

// Whether a stored followed competition carries an answer of the staff: a registration
// marked other than waiting, or a withdrawal whose entry or whose answer is.
bool conRisposteDelloStaff(const Json &gara)
{
    const Json &partecipi = campo(&gara, "partecipi");
    const Json &stati = campo(&gara, "stato_disiscrizione");
    for (std::size_t t = 0; partecipi.is_array() && t < partecipi.size(); ++t) {
        const std::string voce = testoIn(partecipi, t);
        if (voce.empty())
            continue;
        if (!senzaRisposta(voce))
            return true;
        const std::string risposta = testoIn(stati, t);
        if (iniziaCon(voce, ritiro) && !risposta.empty() && risposta != attesa)
            return true;
    }
    return false;
}

// The first day of a competition as the athlete's list of competitions reads it (a
// range only with "Dal"); nullopt when unreadable, which that list takes as today.
std::optional<QDateTime> primoGiornoInElenco(QString t)
{
    if (t.contains(QLatin1String("Dal")) && t.contains(QLatin1String("al")))
        t = t.split(QStringLiteral("al")).value(1).trimmed();
    const QStringList pezzi = t.split(QLatin1Char('/'));
    if (pezzi.size() != 3)
        return std::nullopt;
    int valori[3];
    for (int i = 0; i < 3; ++i) {
        const QString p = pezzi[i].trimmed();
        bool ok = !p.isEmpty() && std::all_of(p.begin(), p.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        valori[i] = ok ? p.toInt(&ok, 10) : 0;
        if (!ok)
            return std::nullopt;
    }
    const QDate giorno(valori[2], valori[1], valori[0]);
    return giorno.isValid() ? std::optional<QDateTime>(giorno.startOfDay()) : std::nullopt;
}

// A competition the athlete's list purges on its own: a manual registration (its first
// entry holds "Note") whose first day is more than 48 hours past.
bool manualePassata(const Json &gara, const QDateTime &adesso)
{
    if (testoIn(campo(&gara, "partecipi"), 0).find("Note") == std::string::npos)
        return false;
    const std::optional<QDateTime> giorno = primoGiornoInElenco(testoJson(gara, "data"));
    return giorno && *giorno < adesso.addSecs(-172800);
}

// vet[0]: a stored competition the staff answered (the first record of its code) that
// the athlete's list leaves out is put back as stored, at its stored place; only a past
// manual registration may go. A turn is left by its withdrawal, never by dropping it.
void risposteTenute(Json &inviate, const Json &memorizzate, const QDateTime &adesso)
{
    if (!memorizzate.is_array())
        return;
    std::set<QString> inviati, visti;
    for (const Json &g : inviate)
        if (const QString c = testoJson(g, "codice"); !c.isEmpty())
            inviati.insert(c);
    for (std::size_t i = 0; i < memorizzate.size(); ++i) {
        const Json &g = memorizzate[i];
        const QString codice = testoJson(g, "codice");
        if (codice.isEmpty() || !visti.insert(codice).second || inviati.count(codice) != 0)
            continue;
        if (conRisposteDelloStaff(g) && !manualePassata(g, adesso))
            inviate.insert(inviate.begin() + std::ptrdiff_t(std::min(i, inviate.size())), g);
    }
}

// What tells two assigned trainings apart: the day and the kind. The instructions are
// not part of it: the instructor may rewrite them.
std::string identita(const Json &allenamento)
{
    if (!allenamento.is_object())
        return {};
    Json chiave = Json::array();
    for (const char *k : {"data", "tipo", "tipo_gara_ufficiale"})
        chiave.push_back(campo(&allenamento, k));
    return scriviJson(chiave);
}

const char *const campiAtleta[] = {"descrizione", "score", "allenamento_privato"};

// How alike two trainings of the same identity are (at least 1): the fields that only
// the staff write and are equal in both.
int somiglianza(const Json &a, const Json &b)
{
    int p = 1;
    for (auto it = a.begin(); it != a.end(); ++it) {
        if (std::find(std::begin(campiAtleta), std::end(campiAtleta), it.key()) != std::end(campiAtleta))
            continue;
        if (const auto altro = b.find(it.key()); altro != b.end() && *altro == it.value())
            ++p;
    }
    return p;
}

// For each stored assigned training, the sent one it is (-1: none). Trainings pair only
// with their identity; among several of one identity, the most alike pairing that
// keeps their order.
std::vector<int> abbina(const Json &memorizzati, const Json &inviati)
{
    std::vector<int> m(memorizzati.size(), -1);
    std::map<std::string, std::pair<std::vector<std::size_t>, std::vector<std::size_t>>> gruppi;
    for (std::size_t i = 0; i < memorizzati.size(); ++i)
        if (memorizzati[i].is_object())
            gruppi[identita(memorizzati[i])].first.push_back(i);
    for (std::size_t j = 0; j < inviati.size(); ++j)
        if (inviati[j].is_object())
            if (const auto g = gruppi.find(identita(inviati[j])); g != gruppi.end())
                g->second.second.push_back(j);
    for (const auto &[chiave, gruppo] : gruppi) {
        const std::vector<std::size_t> &x = gruppo.first, &y = gruppo.second;
        const std::size_t n = x.size(), k = y.size();
        if (k == 0)
            continue;
        if (n == 1 && k == 1) {
            m[x[0]] = int(y[0]);
            continue;
        }
        if (n * k > 250'000) {
            for (std::size_t i = 0; i < std::min(n, k); ++i)
                m[x[i]] = int(y[i]);
            continue;
        }
        std::vector<int> dp((n + 1) * (k + 1), 0);
        const auto at = [&](std::size_t i, std::size_t j) -> int & { return dp[i * (k + 1) + j]; };
        const auto peso = [&](std::size_t i, std::size_t j) { return somiglianza(memorizzati[x[i]], inviati[y[j]]); };
        for (std::size_t i = n; i-- > 0;)
            for (std::size_t j = k; j-- > 0;)
                at(i, j) = std::max({at(i + 1, j), at(i, j + 1), at(i + 1, j + 1) + peso(i, j)});
        for (std::size_t i = 0, j = 0; i < n && j < k;) {
            if (at(i, j) == at(i + 1, j + 1) + peso(i, j)) {
                m[x[i]] = int(y[j]);
                ++i;
                ++j;
            } else if (at(i, j) == at(i + 1, j)) {
                ++i;
            } else {
                ++j;
            }
        }
    }
    return m;
}

// vet[2]: the stored trainings, in their order with their staff fields; from the
// athlete, only the feedback, the sheets and the visibility of each.
Json assegnati(const Json &inviati, const Json &memorizzati)
{
    if (!memorizzati.is_array() || !inviati.is_array())
        return memorizzati;
    const std::vector<int> m = abbina(memorizzati, inviati);
    Json r = memorizzati;
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (m[i] < 0)
            continue;
        const Json &da = inviati[std::size_t(m[i])];
        bool (*const adatto[])(const Json &) = {
            [](const Json &v) { return v.is_string(); },
            [](const Json &v) { return v.is_array(); },
            [](const Json &v) { return v.is_boolean(); },
        };
        for (std::size_t k = 0; k < std::size(campiAtleta); ++k)
            if (const auto it = da.find(campiAtleta[k]); it != da.end() && adatto[k](*it))
                r[i][campiAtleta[k]] = *it;
    }
    return r;
}

} // namespace

Json calendarioDelClub(const std::string &base)
{
    const std::optional<Json> club = leggiJson(base);
    const Json &vet = campo(club ? &*club : nullptr, "vet");
    return vet.is_array() && !vet.empty() ? vet[0] : Json::array();
}

std::optional<QByteArray> vetDellAtleta(const QByteArray &inviato, const QByteArray &memorizzato, const Json &calendario)
{
    std::optional<Json> vet = leggiJson(inviato.toStdString());
    if (!vet || !vet->is_array())
        return std::nullopt;
    const Json prima = leggiJson(memorizzato.toStdString()).value_or(Json::array());
    const Json vuoto = Json::array();
    const auto posto = [&](const Json &v, std::size_t i) -> const Json & {
        return v.is_array() && i < v.size() ? v[i] : vuoto;
    };
    const std::size_t precedenti = prima.is_array() ? prima.size() : 0;

    Json dopo = Json::array();
    for (std::size_t i = 0; i < std::max(precedenti, std::min<std::size_t>(vet->size(), 3)); ++i) {
        if (i < 2 && i < vet->size())
            dopo.push_back((*vet)[i]);
        else if (i == 2)
            dopo.push_back(i < precedenti ? assegnati(posto(*vet, 2), prima[2]) : Json::array());
        else
            dopo.push_back(prima[i]);   // not sent, or the note and what follows: the server's
    }
    if (!vet->empty()) {
        // A null list of competitions reads as an empty one; anything else is refused.
        if (dopo[0].is_null())
            dopo[0] = Json::array();
        if (!dopo[0].is_array() || !iscrizioni(dopo[0], posto(prima, 0), calendario))
            return std::nullopt;
        risposteTenute(dopo[0], posto(prima, 0), QDateTime::currentDateTime());
    }
    return dopo == *vet ? inviato : QByteArray::fromStdString(scriviJson(dopo));
}

std::optional<QByteArray> vetDellAtleta(const QByteArray &inviato, const QByteArray &memorizzato, const std::string &base)
{
    return vetDellAtleta(inviato, memorizzato, calendarioDelClub(base));
}

} // namespace srv
