#include "vet_atleta.h"

#include <algorithm>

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

// The entry without its status tail: up to its last "Stato:", less the blanks and the
// one comma before it.
std::string corpo(const std::string &voce)
{
    const std::size_t p = voce.rfind(stato);
    if (p == std::string::npos)
        return voce;
    std::string c = voce.substr(0, p);
    while (!c.empty() && (c.back() == ' ' || c.back() == '\t'))
        c.pop_back();
    if (!c.empty() && c.back() == ',')
        c.pop_back();
    return c;
}

// The entry with the waiting mark as its status.
std::string inAttesa(const std::string &voce)
{
    const std::size_t p = voce.rfind(stato);
    return (p == std::string::npos ? voce + ", " + stato : voce.substr(0, p + stato.size())) + attesa;
}

const Json *seguitaDi(const Json &memorizzate, const Json &gara)
{
    const QString codice = testoJson(gara, "codice");
    if (codice.isEmpty() || !memorizzate.is_array())
        return nullptr;
    for (const Json &g : memorizzate)
        if (testoJson(g, "codice") == codice)
            return &g;
    return nullptr;
}

bool iscrizioni(Json &inviate, const Json &memorizzate)
{
    if (!inviate.is_array())
        return false;
    bool cambiato = false;
    for (Json &g : inviate) {
        if (!g.is_object() || !g.contains("partecipi") || !g["partecipi"].is_array())
            continue;
        const Json *vecchia = seguitaDi(memorizzate, g);
        const Json &partecipiPrima = campo(vecchia, "partecipi");
        const Json &statiPrima = campo(vecchia, "stato_disiscrizione");
        const int turni = g.contains("turni") && g["turni"].is_number_integer() ? g["turni"].get<int>() : 1;
        Json &partecipi = g["partecipi"];
        for (std::size_t t = 0; t < partecipi.size(); ++t) {
            if (!partecipi[t].is_string() || partecipi[t].get<std::string>().empty())
                continue;
            const std::string voce = partecipi[t].get<std::string>();
            const std::string prima = testoIn(partecipiPrima, t);
            std::string tenuta;
            std::optional<std::string> risposta;   // the withdrawal's answer
            if (iniziaCon(voce, ritiro)) {
                if (iniziaCon(prima, ritiro)) {
                    tenuta = prima;
                    risposta = testoIn(statiPrima, t);
                } else {
                    tenuta = ritiro + (prima.empty() ? inAttesa(voce.substr(ritiro.size())) : prima);
                    risposta = attesa;
                }
            } else {
                const bool stessa = !prima.empty() && !iniziaCon(prima, ritiro) && corpo(prima) == corpo(voce);
                tenuta = stessa ? prima : inAttesa(voce);
            }
            if (tenuta != voce) {
                partecipi[t] = tenuta;
                cambiato = true;
            }
            if (!risposta)
                continue;
            Json &stati = g["stato_disiscrizione"];
            if (!stati.is_array()) {
                stati = Json::array();
                cambiato = true;
            }
            while (stati.size() < std::max<std::size_t>(t + 1, std::size_t(std::max(turni, 1)))) {
                stati.push_back("");
                cambiato = true;
            }
            if (stati[t] != Json(*risposta)) {
                stati[t] = *risposta;
                cambiato = true;
            }
        }
    }
    return cambiato;
}

std::string codaAllegati(const Json &allenamento)
{
    const std::string marcatore = marcatoreAllegati.toStdString();
    if (!allenamento.is_object() || !allenamento.contains("cose_da_fare") || !allenamento["cose_da_fare"].is_string())
        return {};
    const std::string t = allenamento["cose_da_fare"].get<std::string>();
    const std::size_t m = t.find(marcatore);
    return m == std::string::npos ? std::string() : t.substr(m);
}

bool allegati(Json &inviati, const Json &memorizzati)
{
    if (!inviati.is_array())
        return false;
    const std::string marcatore = marcatoreAllegati.toStdString();
    bool cambiato = false;
    for (std::size_t i = 0; i < inviati.size(); ++i) {
        Json &a = inviati[i];
        if (!a.is_object())
            continue;
        const std::string coda = memorizzati.is_array() && i < memorizzati.size() ? codaAllegati(memorizzati[i]) : std::string();
        const auto it = a.find("cose_da_fare");
        if (it == a.end()) {
            if (!coda.empty()) {
                a["cose_da_fare"] = coda;
                cambiato = true;
            }
            continue;
        }
        if (!it->is_string())
            continue;
        const std::string t = it->get<std::string>();
        const std::size_t m = t.find(marcatore);
        const std::string tenuto = (m == std::string::npos ? t : t.substr(0, m)) + coda;
        if (tenuto != t) {
            *it = tenuto;
            cambiato = true;
        }
    }
    return cambiato;
}

} // namespace

std::optional<QByteArray> vetDellAtleta(const QByteArray &inviato, const QByteArray &memorizzato)
{
    std::optional<Json> vet = leggiJson(inviato.toStdString());
    if (!vet || !vet->is_array())
        return std::nullopt;
    const Json prima = leggiJson(memorizzato.toStdString()).value_or(Json::array());
    const auto posto = [&prima](std::size_t i) -> const Json & {
        static const Json vuoto = Json::array();
        return prima.is_array() && i < prima.size() ? prima[i] : vuoto;
    };
    bool cambiato = false;
    if (vet->size() > 0)
        cambiato |= iscrizioni((*vet)[0], posto(0));
    if (vet->size() > 2)
        cambiato |= allegati((*vet)[2], posto(2));
    return cambiato ? QByteArray::fromStdString(scriviJson(*vet)) : inviato;
}

} // namespace srv
