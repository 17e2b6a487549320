// The merge of an archer's own `vet` with the stored one. Input: the `vet` sent, or
// "stored\0sent". Checks on what is kept:
// - the result is a JSON list, not much larger than what was sent and stored;
// - every entry of a followed competition is the stored entry at its place, as stored,
//   or carries exactly one status, the waiting mark; a withdrawal's answer is the stored
//   one when the stored entry was a withdrawal too, else the waiting mark;
// - the instructor's note (vet[3]) stays the stored one.
#include "json_server.h"
#include "vet_atleta.h"

#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string stato = "Stato:";
const std::string attesa = "⏳";

const char *memorizzatoPredefinito = R"([
 [{"codice":"G1","luogo":"Roma","turni":2,
   "partecipi":["Arco Olimpico Seniores, Stato:🟢","d:Arco Nudo Master, Stato:🟢",""],
   "stato_disiscrizione":["","🟢"]},
  {"codice":"G2","partecipi":["Arco Compound Master, Stato:⏳"]}],
 [],
 [{"data":"2026-01-10","cose_da_fare":"Tiri a 18 m\n\nAllegat_ijd87:4,7,"},{"cose_da_fare":"Riposo"}],
 "Nota dell'istruttore: tenere il gomito alto"
])";

[[noreturn]] void guasto(const char *cosa, const QByteArray &inviato, const QByteArray &esito)
{
    std::fprintf(stderr, "fuzz set_vet: %s\ninviato: %s\nesito: %s\n", cosa, inviato.left(2000).constData(),
                 esito.left(2000).constData());
    std::abort();
}

std::size_t conta(const std::string &t, const std::string &p)
{
    std::size_t n = 0;
    for (std::size_t i = t.find(p); i != std::string::npos; i = t.find(p, i + p.size()))
        ++n;
    return n;
}

// What the application shows as an entry's status: the text after its first "Stato:".
bool unaSolaAttesa(const std::string &voce)
{
    const std::size_t p = voce.find(stato);
    return conta(voce, stato) == 1 && voce.substr(p + stato.size()) == attesa;
}

const srv::Json *garaMemorizzata(const srv::Json &prima, const srv::Json &gara)
{
    if (!gara.is_object() || !gara.contains("codice") || !prima.is_array() || prima.empty() || !prima[0].is_array())
        return nullptr;
    for (const srv::Json &g : prima[0])
        if (g.is_object() && g.contains("codice") && g["codice"] == gara["codice"])
            return &g;
    return nullptr;
}

const srv::Json &elemento(const srv::Json *o, const char *chiave, std::size_t i)
{
    static const srv::Json nulla;
    if (!o || !o->is_object() || !o->contains(chiave) || !(*o)[chiave].is_array() || i >= (*o)[chiave].size())
        return nulla;
    return (*o)[chiave][i];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dati, size_t n)
{
    const QByteArray ingresso(reinterpret_cast<const char *>(dati), qsizetype(n));
    const qsizetype zero = ingresso.indexOf('\0');
    const QByteArray memorizzato = zero < 0 ? QByteArray(memorizzatoPredefinito) : ingresso.left(zero);
    const QByteArray inviato = zero < 0 ? ingresso : ingresso.mid(zero + 1);

    const std::optional<QByteArray> esito = srv::vetDellAtleta(inviato, memorizzato);
    if (!esito)
        return 0;
    const std::optional<srv::Json> vet = srv::leggiJson(esito->toStdString());
    if (!vet || !vet->is_array())
        guasto("il vet memorizzato non è una lista JSON", inviato, *esito);
    if (esito->size() > 8 * inviato.size() + 2 * memorizzato.size() + 1024)
        guasto("il vet memorizzato cresce oltre ciò che è stato inviato", inviato, esito->left(200));
    const srv::Json prima = srv::leggiJson(memorizzato.toStdString()).value_or(srv::Json::array());

    if (!vet->empty() && (*vet)[0].is_array()) {
        for (const srv::Json &g : (*vet)[0]) {
            if (!g.is_object() || !g.contains("partecipi") || !g["partecipi"].is_array())
                continue;
            const srv::Json *vecchia = garaMemorizzata(prima, g);
            const srv::Json &partecipi = g["partecipi"];
            for (std::size_t t = 0; t < partecipi.size(); ++t) {
                if (!partecipi[t].is_string() || partecipi[t].get<std::string>().empty())
                    continue;
                const std::string voce = partecipi[t].get<std::string>();
                const srv::Json &p = elemento(vecchia, "partecipi", t);
                const std::string primaVoce = p.is_string() ? p.get<std::string>() : std::string();
                // A new withdrawal is the stored entry under "d:", its own status kept.
                const bool ritiroDellaVoce = voce.rfind("d:", 0) == 0 && voce.substr(2) == primaVoce;
                if (voce != primaVoce && !ritiroDellaVoce && !unaSolaAttesa(voce))
                    guasto("una voce nuova o cambiata non ha come unico stato l'attesa", inviato, *esito);
                if (voce.rfind("d:", 0) != 0)
                    continue;
                const srv::Json &risposta = elemento(&g, "stato_disiscrizione", t);
                // No answer stored reads as the empty answer the padding writes.
                const srv::Json &letta = elemento(vecchia, "stato_disiscrizione", t);
                const srv::Json rispostaPrima = letta.is_null() ? srv::Json("") : letta;
                const bool eraRitiro = primaVoce.rfind("d:", 0) == 0;
                if (eraRitiro ? risposta != rispostaPrima : risposta != srv::Json(attesa))
                    guasto("la risposta a un ritiro non è quella dello staff né l'attesa", inviato, *esito);
            }
        }
    }
    if (prima.is_array() && prima.size() > 3 && (vet->size() <= 3 || (*vet)[3] != prima[3]))
        guasto("la nota dell'istruttore cambia col salvataggio dell'arciere", inviato, *esito);
    return 0;
}
