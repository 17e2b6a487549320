// The merge of an archer's own `vet` with the stored one, against a club calendar.
// Input: the `vet` sent, "stored\0sent" or "stored\0sent\0base record". Checks on what
// is kept:
// - the result is a JSON list, not much larger than what was sent and stored;
// - every entry of a followed competition is the stored entry at its place, as stored,
//   or carries exactly one status, the waiting mark; a withdrawal's answer is the stored
//   one when the stored entry was a withdrawal too, else the waiting mark;
// - a turn the server holds an entry for is never emptied: a registration the staff
//   answered stays as stored or becomes its withdrawal, a withdrawal stays with its answer;
// - the turn count is the stored record's, else the calendar's;
// - the assigned trainings (vet[2]) are the stored ones in their order, each with the
//   staff's fields (`cose_da_fare` among them) as stored;
// - the instructor's note (vet[3]) and every later slot stay the stored ones.
#include "json_server.h"
#include "vet_atleta.h"

#include <QByteArray>
#include <QDateTime>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

const std::string stato = "Stato:";
const std::string attesa = "⏳";

const char *memorizzatoPredefinito = R"([
 [{"codice":"G1","luogo":"Roma","turni":2,
   "partecipi":["Arco Olimpico Seniores, Stato:🟢","d:Arco Nudo Master, Stato:🟢",""],
   "stato_disiscrizione":["","🟢"]},
  {"codice":"G2","partecipi":["Arco Compound Master, Stato:⏳"]},
  {"codice":"G4","turni":3,"partecipi":["Arco Nudo Seniores, Stato:🟠","","Arco Longbow Master, Stato:🔴"]}],
 [],
 [{"data":"2026-01-10","cose_da_fare":"Tiri a 18 m\n\nAllegat_ijd87:4,7,","descrizione":"","tipo":"Indoor",
   "tipo_gara_ufficiale":"18 m","allenamento_privato":true,"score":[]},
  {"cose_da_fare":"Riposo"},
  {"data":"2026-01-10","cose_da_fare":"Seconda serie","tipo":"Indoor","tipo_gara_ufficiale":"18 m","score":["s"]}],
 "Nota dell'istruttore: tenere il gomito alto",
 {"slot":"dopo la nota"}
])";

// The club calendar: G3 (not followed) has two turns, G1 three (the stored count wins).
const char *basePredefinita = R"({"agg":{},"Archi":[],"vet":[[{"codice":"G3","turni":2},{"codice":"G1","turni":3},)"
                              R"({"codice":"G5","turni":"4"}]]})";

const char *const campiAtleta[] = {"descrizione", "score", "allenamento_privato"};

bool dellAtleta(const std::string &chiave)
{
    return std::find(std::begin(campiAtleta), std::end(campiAtleta), chiave) != std::end(campiAtleta);
}

std::string testoDi(const srv::Json &v) { return v.is_string() ? v.get<std::string>() : std::string(); }

std::optional<int> turniValidi(const srv::Json &g)
{
    if (!g.is_object() || !g.contains("turni") || !g["turni"].is_number_integer())
        return std::nullopt;
    const auto n = g["turni"].get<std::int64_t>();
    return n >= 1 && n <= srv::turniMassimi ? std::optional<int>(int(n)) : std::nullopt;
}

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
    const QString codice = srv::testoJson(gara, "codice");
    if (codice.isEmpty() || !prima.is_array() || prima.empty() || !prima[0].is_array())
        return nullptr;
    for (const srv::Json &g : prima[0])
        if (srv::testoJson(g, "codice") == codice)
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

// Whether a stored competition holds an answer of the staff: an entry (a withdrawal's
// included) whose status is not the waiting mark, or a withdrawal's answer that is not.
bool rispostaDelloStaff(const srv::Json &g)
{
    for (std::size_t t = 0; g.contains("partecipi") && g["partecipi"].is_array() && t < g["partecipi"].size(); ++t) {
        const std::string voce = testoDi(elemento(&g, "partecipi", t));
        const std::size_t p = voce.find(stato);
        if (p != std::string::npos && voce.substr(p + stato.size()) != attesa)
            return true;
        const std::string risposta = testoDi(elemento(&g, "stato_disiscrizione", t));
        if (voce.rfind("d:", 0) == 0 && !risposta.empty() && risposta != attesa)
            return true;
    }
    return false;
}

// A manual registration (its first entry holds "Note") whose date the competitions list
// may read as more than two days past; a date within a day of that limit counts too,
// so the clock between the merge and this check decides nothing.
bool manualePassata(const srv::Json &g)
{
    if (testoDi(elemento(&g, "partecipi", 0)).find("Note") == std::string::npos)
        return false;
    std::string data = g.contains("data") ? testoDi(g["data"]) : std::string();
    if (data.find("Dal") != std::string::npos && data.find("al") != std::string::npos) {
        const std::size_t a = data.find("al") + 2, b = data.find("al", a);
        data = QString::fromStdString(data.substr(a, b == std::string::npos ? std::string::npos : b - a)).trimmed().toStdString();
    }
    if (std::count(data.begin(), data.end(), '/') != 2)
        return false;
    int campi[3];
    for (std::size_t i = 0, da = 0; i < 3; ++i) {
        const std::size_t fine = i < 2 ? data.find('/', da) : data.size();
        const QString pezzo = QString::fromStdString(data.substr(da, fine - da)).trimmed();
        bool ok = !pezzo.isEmpty() && std::all_of(pezzo.begin(), pezzo.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        campi[i] = ok ? pezzo.toInt(&ok) : 0;
        if (!ok)
            return false;
        da = fine + 1;
    }
    const QDate giorno(campi[2], campi[1], campi[0]);
    return giorno.isValid() && giorno.startOfDay() < QDateTime::currentDateTime().addSecs(-172800 + 86400);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dati, size_t n)
{
    const QByteArray ingresso(reinterpret_cast<const char *>(dati), qsizetype(n));
    const qsizetype zero = ingresso.indexOf('\0');
    const qsizetype secondo = zero < 0 ? -1 : ingresso.indexOf('\0', zero + 1);
    const QByteArray memorizzato = zero < 0 ? QByteArray(memorizzatoPredefinito) : ingresso.left(zero);
    const QByteArray inviato = zero < 0 ? ingresso : ingresso.mid(zero + 1, secondo < 0 ? -1 : secondo - zero - 1);
    const std::string base = secondo < 0 ? std::string(basePredefinita) : ingresso.mid(secondo + 1).toStdString();
    const srv::Json calendario = srv::calendarioDelClub(base);

    const std::optional<QByteArray> esito = srv::vetDellAtleta(inviato, memorizzato, calendario);
    const std::optional<srv::Json> inviatoLetto = srv::leggiJson(inviato.toStdString());
    const bool gareInviate = inviatoLetto && inviatoLetto->is_array() && !inviatoLetto->empty();
    if (esito && gareInviate && !(*inviatoLetto)[0].is_array() && !(*inviatoLetto)[0].is_null())
        guasto("una lista di gare che non è una lista è stata presa", inviato, *esito);
    if (!esito)
        return 0;
    // The codes of the competitions sent: any other in the result is a stored one kept
    // (all of them when no list was sent).
    std::set<QString> inviati;
    for (const srv::Json &g : gareInviate && (*inviatoLetto)[0].is_array() ? (*inviatoLetto)[0] : srv::Json::array())
        inviati.insert(srv::testoJson(g, "codice"));
    const std::optional<srv::Json> vet = srv::leggiJson(esito->toStdString());
    if (!vet || !vet->is_array())
        guasto("il vet memorizzato non è una lista JSON", inviato, *esito);
    if (esito->size() > 8 * inviato.size() + 2 * memorizzato.size() + 1024)
        guasto("il vet memorizzato cresce oltre ciò che è stato inviato", inviato, esito->left(200));
    const srv::Json prima = srv::leggiJson(memorizzato.toStdString()).value_or(srv::Json::array());

    if (!vet->empty() && (*vet)[0].is_array()) {
        std::set<QString> viste;
        for (const srv::Json &g : (*vet)[0]) {
            if (!g.is_object())
                continue;
            // Only the first record of a code is the stored one.
            const bool primaCopia = viste.insert(srv::testoJson(g, "codice")).second;
            if (!g.contains("partecipi") || !g["partecipi"].is_array() || !inviati.count(srv::testoJson(g, "codice")))
                continue;
            const srv::Json *vecchia = primaCopia ? garaMemorizzata(prima, g) : nullptr;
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
                // Answers read as text: none stored, or none at all where the record stays
                // as stored, reads as the empty answer the padding writes.
                const std::string risposta = testoDi(elemento(&g, "stato_disiscrizione", t));
                const std::string rispostaPrima = testoDi(elemento(vecchia, "stato_disiscrizione", t));
                const bool eraRitiro = primaVoce.rfind("d:", 0) == 0;
                if (eraRitiro ? risposta != rispostaPrima : risposta != attesa)
                    guasto("la risposta a un ritiro non è quella dello staff né l'attesa", inviato, *esito);
            }
        }
    }
    // The turns the server holds, never emptied (in the first record of a code); the
    // turn count the server's.
    const srv::Json calendarioComeVet = srv::Json::array({calendario});
    if (!vet->empty() && (*vet)[0].is_array()) {
        std::set<QString> viste;
        for (const srv::Json &g : (*vet)[0]) {
            const srv::Json *vecchia = garaMemorizzata(prima, g);
            if (!g.is_object())
                continue;
            const bool primaCopia = viste.insert(srv::testoJson(g, "codice")).second;
            if (!inviati.count(srv::testoJson(g, "codice")))
                continue;   // kept as stored
            const srv::Json *delCalendario = garaMemorizzata(calendarioComeVet, g);
            const std::optional<int> attesi = vecchia ? turniValidi(*vecchia) : std::nullopt;
            const std::optional<int> delClub = delCalendario ? turniValidi(*delCalendario) : std::nullopt;
            if (const std::optional<int> atteso = attesi ? attesi : delClub; atteso && turniValidi(g).value_or(1) != *atteso)
                guasto("il numero dei turni non è quello del server", inviato, *esito);
            if (!vecchia || !primaCopia)
                continue;
            for (std::size_t t = 0; vecchia->contains("partecipi") && (*vecchia)["partecipi"].is_array()
                                    && t < (*vecchia)["partecipi"].size(); ++t) {
                const std::string primaVoce = testoDi(elemento(vecchia, "partecipi", t));
                if (primaVoce.empty())
                    continue;
                const std::string voce = testoDi(elemento(&g, "partecipi", t));
                if (voce.empty())
                    guasto("un turno che il server tiene è stato svuotato", inviato, *esito);
                const std::size_t p = primaVoce.find(stato);
                const bool risposta = p != std::string::npos && primaVoce.substr(p + stato.size()) != attesa;
                if (primaVoce.rfind("d:", 0) == 0) {
                    if (voce != primaVoce && voce.rfind("d:", 0) == 0)
                        guasto("un ritiro che il server tiene è cambiato", inviato, *esito);
                    if (voce == primaVoce && testoDi(elemento(&g, "stato_disiscrizione", t))
                                                 != testoDi(elemento(vecchia, "stato_disiscrizione", t)))
                        guasto("la risposta dello staff a un ritiro è cambiata", inviato, *esito);
                } else if (risposta && voce != primaVoce && voce != "d:" + primaVoce) {
                    guasto("un'iscrizione a cui lo staff ha risposto è cambiata", inviato, *esito);
                }
            }
        }
    }
    // The stored competitions the staff answered (the first record of each code): left out
    // of the list sent, each stays as stored; only a past manual registration may go.
    // Nothing sent in place of the list: the stored list stays whole.
    const srv::Json &gareDopo = vet->empty() ? srv::Json() : (*vet)[0];
    if (prima.is_array() && !prima.empty() && prima[0].is_array()) {
        if (!gareInviate && gareDopo != prima[0])
            guasto("la lista delle gare non inviata è cambiata", inviato, *esito);
        std::set<QString> viste;
        const srv::Json gareDopoComeVet = srv::Json::array({gareDopo});
        for (const srv::Json &g : prima[0]) {
            const QString codice = srv::testoJson(g, "codice");
            if (codice.isEmpty() || !viste.insert(codice).second || inviati.count(codice) || !rispostaDelloStaff(g)
                || manualePassata(g))
                continue;
            const srv::Json *dopo = garaMemorizzata(gareDopoComeVet, g);
            if (!dopo || *dopo != g)
                guasto("una gara a cui lo staff ha risposto è stata tolta", inviato, *esito);
        }
    }
    // The staff's parts: the assigned trainings with their staff fields, the note, the rest.
    if (prima.is_array() && prima.size() > 2 && prima[2].is_array()) {
        const srv::Json &dopo = vet->size() > 2 ? (*vet)[2] : srv::Json();
        if (!dopo.is_array() || dopo.size() != prima[2].size())
            guasto("gli allenamenti assegnati non sono quelli memorizzati", inviato, *esito);
        for (std::size_t i = 0; i < dopo.size(); ++i) {
            const srv::Json &a = prima[2][i], &b = dopo[i];
            if (a.is_object() != b.is_object() || (!a.is_object() && a != b))
                guasto("un allenamento assegnato è cambiato", inviato, *esito);
            if (!a.is_object())
                continue;
            for (auto it = a.begin(); it != a.end(); ++it)
                if (!dellAtleta(it.key()) && (!b.contains(it.key()) || b[it.key()] != it.value()))
                    guasto("un campo dello staff di un allenamento assegnato è cambiato", inviato, *esito);
            for (auto it = b.begin(); it != b.end(); ++it)
                if (!dellAtleta(it.key()) && !a.contains(it.key()))
                    guasto("un allenamento assegnato ha un campo dello staff nuovo", inviato, *esito);
        }
    }
    for (std::size_t i = 3; prima.is_array() && i < prima.size(); ++i)
        if (vet->size() <= i || (*vet)[i] != prima[i])
            guasto("la nota dell'istruttore o uno slot dopo di essa cambia col salvataggio dell'arciere", inviato, *esito);
    return 0;
}
