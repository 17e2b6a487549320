/*
 * Reads and edits the `vet` array inside DatiGlobali::arciere, whose slots hold the personal and
 * assigned training lists and the instructor's note. It also gives display labels for target codes
 * and training types. Each reload reported through DatiGlobali::seguiRicariche is kept as a
 * numbered generation with old-to-new index maps. A RiferimentoAllenamento or RiferimentoScore
 * opened earlier follows those maps and then finds its training again by identity, or its sheet by
 * link. Edits go through those references; salvaVet sends the whole `vet` as a `set_vet` command
 * through ArchivioRecord.
 */
#include "allenamenti_archivio.h"

#include "archivio_record.h"
#include "comando.h"
#include "connessione.h"
#include "dati_globali.h"
#include "sessione_utente.h"
#include "toolkit/console.h"

#include <algorithm>
#include <deque>
#include <memory>

namespace ArchivioAllenamenti {

namespace {

const Json &listaVuota()
{
    // Static, so callers get a reference that stays valid when a slot is missing.
    static const Json vuota = Json::array();
    return vuota;
}

// The empty value of a `vet` slot: a list for the three lists, a text for the note.
Json slotVuoto(int posizione)
{
    // Used when padding `vet`, so each skipped slot gets its proper type.
    return posizione == notaIstruttore ? Json("") : Json::array();
}

Json *vetPerScrittura()
{
    // Creates the archer object and its `vet` array when null; returns null when either holds
    // another type, so nothing already there is replaced.
    Json &arciere = DatiGlobali::arciere;
    if (arciere.is_null())
        arciere = Json::object();
    if (!arciere.is_object())
        return nullptr;
    Json &vet = arciere["vet"];
    if (vet.is_null())
        vet = Json::array();
    return vet.is_array() ? &vet : nullptr;
}

Json *elemento(Json *lista, int indice)
{
    // Null for a missing or non-array list and for any index out of range, negative included.
    if (!lista || !lista->is_array() || indice < 0 || std::size_t(indice) >= lista->size())
        return nullptr;
    return &(*lista)[std::size_t(indice)];
}

Json *listaScore(Json *allenamento)
{
    if (!allenamento || !allenamento->is_object())
        return nullptr;
    const auto it = allenamento->find("score");
    // The training's "score" array, or null when it is absent or not an array.
    return it != allenamento->end() && it->is_array() ? &*it : nullptr;
}

// The list at `posizione` as it stands, without creating anything.
Json *listaEsistente(int posizione)
{
    // Unlike listaPerScrittura, this never pads or creates, so a lookup leaves the record as it
    // is.
    Json &arciere = DatiGlobali::arciere;
    if (!arciere.is_object() || posizione < 0)
        return nullptr;
    const auto it = arciere.find("vet");
    if (it == arciere.end() || !it->is_array() || std::size_t(posizione) >= it->size())
        return nullptr;
    Json &slot = (*it)[std::size_t(posizione)];
    return slot.is_array() ? &slot : nullptr;
}

// The road of a pending `vet`, and the trainings followed through every reload.
[[maybe_unused]] const bool registrato = [] {
    // Runs once at static initialisation. The road for a pending `vet` saves only what is pending
    // and leaves the refresh counter alone.
    SessioneUtente::registraStrada(ParteRecord::Vet, []() -> QCoro::Task<> {
        QCoro::Task<EsitoSalvataggio> invio = salvaVet(false, true);
        co_await invio;
    });
    // Every reload then hands its index maps to registraRicarica.
    DatiGlobali::seguiRicariche(registraRicarica);
    return true;
}();

} // namespace

const Json &lista(int posizione)
{
    const Json &vet = json::lista(DatiGlobali::arciere, "vet");
    // An out-of-range, negative or non-list slot gives the shared empty list, so the result is
    // never null.
    if (posizione < 0 || std::size_t(posizione) >= vet.size())
        return listaVuota();
    const Json &slot = vet[std::size_t(posizione)];
    return slot.is_array() ? slot : listaVuota();
}

QString nota()
{
    const Json &vet = json::lista(DatiGlobali::arciere, "vet");
    // Empty when `vet` is too short to reach the note slot or when that slot is not text.
    if (vet.size() <= std::size_t(notaIstruttore) || !vet[notaIstruttore].is_string())
        return QString();
    return json::qstr(vet[notaIstruttore]);
}

const QStringList &codiciVisuale()
{
    static const QStringList codici = {
        "V.40cm", "V.40cmR.", "V.80cm", "V.80cmR.", "V.122cm", "V.HF",
    };
    return codici;
}

// Anything not matched, "V.40cm", "V.80cm", "V.122cm" and unknown codes alike, reads "Visuale
// Intera".
QString etichettaVisuale(const QString &codice)
{
    if (codice == QLatin1String("V.40cmR."))
        return QStringLiteral("Visuale Ridotta (Tripla)");
    if (codice == QLatin1String("V.80cmR."))
        return QStringLiteral("Visuale Ridotta");
    if (codice == QLatin1String("V.HF"))
        return QStringLiteral("Visuale HF");
    return QStringLiteral("Visuale Intera");
}

// Without a "tipo_gara_ufficiale" key the raw type is returned. Otherwise the text after the last
// ", " in the type is read as a target code: type "70m, V.80cmR." with competition text G gives "G
// (Visuale Ridotta)", and a type without ", " gives G alone.
QString etichettaTipo(const Json &allenamento)
{
    const QString tipo = json::testo(allenamento, "tipo");
    if (!allenamento.is_object() || !allenamento.contains("tipo_gara_ufficiale"))
        return tipo;
    const QString gara = json::testoOppureValore(allenamento, "tipo_gara_ufficiale");
    const QString separatore = QStringLiteral(", ");
    const qsizetype ultimo = tipo.lastIndexOf(separatore);
    if (ultimo < 0)
        return gara;
    return gara + QStringLiteral(" (") + etichettaVisuale(tipo.mid(ultimo + separatore.size()))
           + QLatin1Char(')');
}

// Same shape as etichettaTipo but keeps the raw code, so "70m, V.80cmR." gives "G (V.80cmR.)".
QString etichettaTipoIstruttore(const Json &allenamento)
{
    const QString tipo = json::testo(allenamento, "tipo");
    if (!allenamento.is_object() || !allenamento.contains("tipo_gara_ufficiale"))
        return tipo;
    const QString gara = json::testoOppureValore(allenamento, "tipo_gara_ufficiale");
    const qsizetype ultimo = tipo.lastIndexOf(QStringLiteral(", "));
    return ultimo < 0 ? gara : gara + QStringLiteral(" (") + tipo.mid(ultimo + 2) + QLatin1Char(')');
}

bool idAllegatoValido(const QString &id)
{
    // Accepts one to eighteen ASCII digits; an empty id or "12a" fails and is logged.
    const bool valido = !id.isEmpty() && id.size() <= 18
        && std::all_of(id.begin(), id.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!valido)
        tk::console(QStringLiteral("Id allegato non valido: ") + id);
    return valido;
}

Json nuovaSchedaAllenamento(const DatiAllenamento &d)
{
    Json a = Json::object();
    a["data"] = json::stringa(d.data);
    a["cose_da_fare"] = json::stringa(d.coseDaFare);
    a["descrizione"] = json::stringa(d.descrizione);
    a["tipo"] = json::stringa(d.tipo);
    a["tipo_gara_ufficiale"] = json::stringa(d.tipoGaraUfficiale);
    a["allenamento_privato"] = d.allenamentoPrivato;
    // A new training starts with no score sheets.
    a["score"] = Json::array();
    return a;
}

Json *listaPerScrittura(int posizione)
{
    if (posizione < 0)
        return nullptr;
    Json *vet = vetPerScrittura();
    if (!vet)
        return nullptr;
    // Pads with typed empty slots up to `posizione`: an empty `vet` asked for position 2 gets
    // slots 0, 1 and 2.
    while (vet->size() <= std::size_t(posizione))
        vet->push_back(slotVuoto(int(vet->size())));
    Json &slot = (*vet)[std::size_t(posizione)];
    // A null slot becomes a list; a slot holding another type, such as the note's text, gives
    // null.
    if (slot.is_null())
        slot = Json::array();
    return slot.is_array() ? &slot : nullptr;
}

// ---- Following the trainings across a reload ---------------------------------

namespace {

// One reload: the generation it starts, and for each training list a map from old index to new
// index (negative when the training is gone). The flag must be true for the maps to be followed.
struct Ricarica
{
    int generazione;   // the generation it starts
    FusioneRecord::Corrispondenza personali, assegnati;
    bool nota;
};

struct Ricariche
{
    // Number of reloads so far; 0 before any.
    int generazione = 0;
    std::deque<Ricarica> storia;   // the latest few
};

Ricariche &ricariche()
{
    static Ricariche r;
    return r;
}

} // namespace

void registraRicarica(FusioneRecord::Corrispondenza personali, FusioneRecord::Corrispondenza assegnati, bool nota)
{
    Ricariche &r = ricariche();
    // Pre-increment, so the first reload starts generation 1.
    r.storia.push_back({++r.generazione, std::move(personali), std::move(assegnati), nota});
    // Only the latest 16 reloads are kept; a reference older than that can no longer be followed
    // and falls back to searching.
    while (r.storia.size() > 16)
        r.storia.pop_front();
}

int generazioneRecord()
{
    return ricariche().generazione;
}

// Maps an index known at generation `da` to the current one by walking every later reload.
// Example: `da` 3, reloads 4 and 5 kept, step 4 maps 2 to 0 and step 5 maps 0 to 1, so index 2
// becomes 1. A negative map value returns -1 for a dropped training; nullopt means the place is
// unknown.
std::optional<int> seguiAllenamento(int indiceLista, int indice, int da)
{
    const Ricariche &r = ricariche();
    // No reload since `da`, so the index stands.
    if (da >= r.generazione)
        return indice;
    // The history must still hold generation da+1, and only the two training lists have maps.
    if (r.storia.empty() || r.storia.front().generazione > da + 1
        || (indiceLista != allenamentiPersonali && indiceLista != allenamentiAssegnati))
        return std::nullopt;
    for (const Ricarica &passo : r.storia) {
        if (passo.generazione <= da)
            continue;
        const FusioneRecord::Corrispondenza &c =
            indiceLista == allenamentiPersonali ? passo.personali : passo.assegnati;
        // A step without its flag, or an index its map does not cover, breaks the chain.
        if (!passo.nota || indice < 0 || std::size_t(indice) >= c.size())
            return std::nullopt;
        indice = c[std::size_t(indice)];
        if (indice < 0)
            return -1;
    }
    return indice;
}

// ---- RiferimentoAllenamento -------------------------------------------------

RiferimentoAllenamento RiferimentoAllenamento::apri(int indiceLista, int indiceAllenamento)
{
    // Records the current generation and the training's identity. An out-of-range index leaves the
    // identity empty, and trova then always returns null.
    RiferimentoAllenamento r{indiceLista, indiceAllenamento, {}, generazioneRecord()};
    const Json &l = lista(indiceLista);
    if (indiceAllenamento >= 0 && std::size_t(indiceAllenamento) < l.size())
        r.identita = identitaAllenamento(l[std::size_t(indiceAllenamento)]);
    return r;
}

QString RiferimentoAllenamento::identitaAllenamento(const Json &allenamento)
{
    return FusioneRecord::identitaAllenamento(allenamento);
}

Json *RiferimentoAllenamento::trova()
{
    // `perso` is set once a reload drops the training and is never cleared here.
    if (identita.isEmpty() || perso)
        return nullptr;
    Json *l = listaEsistente(indiceLista);
    // Reloads since the last call are followed first. The generation is brought up to date even
    // when the chain breaks, and the old index then serves only as a first guess.
    if (generazione != generazioneRecord()) {
        const std::optional<int> dove = seguiAllenamento(indiceLista, indiceAllenamento, generazione);
        generazione = generazioneRecord();
        if (dove && *dove < 0) {
            perso = true;
            return nullptr;
        }
        if (dove)
            indiceAllenamento = *dove;
    }
    if (!l)
        return nullptr;
    // Fast path: the training is still at the expected place with the same identity.
    if (Json *a = elemento(l, indiceAllenamento); a && identitaAllenamento(*a) == identita)
        return a;
    // Otherwise the first training with the same identity is used, and its index is kept for the
    // next call.
    for (std::size_t i = 0; i < l->size(); ++i) {
        if (identitaAllenamento((*l)[i]) == identita) {
            indiceAllenamento = int(i);
            return &(*l)[i];
        }
    }
    return nullptr;
}

bool RiferimentoAllenamento::modifica(const std::function<void(Json &)> &cambia)
{
    Json *a = trova();
    if (!a) {
        tk::console(QStringLiteral("Allenamento non più presente nei dati: modifica non salvata"));
        return false;
    }
    cambia(*a);
    // The identity is recomputed after the edit so later lookups match the changed training.
    identita = identitaAllenamento(*a);
    return true;
}

// ---- RiferimentoScore ---------------------------------------------------------

RiferimentoScore RiferimentoScore::apri(int indiceLista, int indiceAllenamento, int indiceScore,
                                        const QString &linkAperto)
{
    // `linkAperto` is the link the sheet held when opened; lookups match against it.
    RiferimentoScore r{indiceLista, indiceAllenamento, indiceScore, linkAperto, {}, generazioneRecord()};
    const Json &l = lista(indiceLista);
    if (indiceAllenamento >= 0 && std::size_t(indiceAllenamento) < l.size())
        r.identitaAllenamento = RiferimentoAllenamento::identitaAllenamento(l[std::size_t(indiceAllenamento)]);
    return r;
}

Json *RiferimentoScore::trova()
{
    // No `perso` flag here: a dropped training gives null on this call only.
    if (generazione != generazioneRecord()) {
        const std::optional<int> dove = seguiAllenamento(indiceLista, indiceAllenamento, generazione);
        generazione = generazioneRecord();
        if (dove && *dove < 0)
            return nullptr;   // its training was dropped by a reload
        if (dove)
            indiceAllenamento = *dove;
    }
    Json *l = listaEsistente(indiceLista);
    if (!l)
        return nullptr;
    // An empty training identity accepts any training.
    const auto stessoAllenamento = [this](const Json &a) {
        return identitaAllenamento.isEmpty()
               || RiferimentoAllenamento::identitaAllenamento(a) == identitaAllenamento;
    };
    const auto tieneLink = [this](const Json &v) { return v.is_string() && json::qstr(v) == linkAtteso; };

    // Tried in order: the exact link at the known place, then the exact link anywhere in a
    // matching training. After that comes the same sheet by FusioneRecord::stessoFoglio at the
    // known place and, when the identity is known, at the same score index in any matching
    // training.
    Json *a = elemento(l, indiceAllenamento);
    if (a && stessoAllenamento(*a)) {
        if (Json *s = elemento(listaScore(a), indiceScore); s && tieneLink(*s))
            return s;
    }
    for (std::size_t i = 0; i < l->size(); ++i) {
        Json &candidato = (*l)[i];
        Json *score = listaScore(&candidato);
        if (!score || !stessoAllenamento(candidato))
            continue;
        for (std::size_t j = 0; j < score->size(); ++j) {
            if (tieneLink((*score)[j])) {
                indiceAllenamento = int(i);
                indiceScore = int(j);
                return &(*score)[j];
            }
        }
    }
    // Changed elsewhere: the same sheet at its place in its training.
    const auto stessoFoglio = [this](const Json *v) {
        return v && v->is_string() && FusioneRecord::stessoFoglio(json::qstr(*v), linkAtteso);
    };
    if (a && stessoAllenamento(*a)) {
        if (Json *s = elemento(listaScore(a), indiceScore); stessoFoglio(s))
            return s;
    }
    // Without an identity the last search would accept any training, so it stops here.
    if (identitaAllenamento.isEmpty())
        return nullptr;
    for (std::size_t i = 0; i < l->size(); ++i) {
        Json &candidato = (*l)[i];
        if (!stessoAllenamento(candidato))
            continue;
        if (Json *s = elemento(listaScore(&candidato), indiceScore); stessoFoglio(s)) {
            indiceAllenamento = int(i);
            return s;
        }
    }
    return nullptr;
}

std::optional<QString> RiferimentoScore::aggiorna()
{
    const Json *s = trova();
    // Null when the sheet is not found or its link is unchanged; otherwise the record's link is
    // adopted as the expected one and returned.
    if (!s || !s->is_string() || json::qstr(*s) == linkAtteso)
        return std::nullopt;
    linkAtteso = json::qstr(*s);
    return linkAtteso;
}

bool RiferimentoScore::scrivi(const QString &nuovoLink)
{
    Json *s = trova();
    if (!s) {
        tk::console(QStringLiteral("Score non più presente nei dati: modifica non salvata"));
        return false;
    }
    // Cleared on each write, so `fusione` only ever describes the latest one.
    fusione = {};
    const QString nelRecord = s->is_string() ? json::qstr(*s) : QString();
    // A three-way merge runs only when the record changed since it was opened and differs from the
    // new link. Expected L0, record L1 and new L2 give fondiFoglio(L0, L2, L1); a record still at
    // L0 or already at L2 is simply overwritten.
    if (nelRecord != linkAtteso && nelRecord != nuovoLink)
        fusione = FusioneRecord::fondiFoglio(linkAtteso, nuovoLink, nelRecord);
    // An empty merged link falls back to the new one.
    const QString scritto = fusione.link.isEmpty() ? nuovoLink : fusione.link;
    *s = json::stringa(scritto);
    // The written link becomes the base for the next write.
    linkAtteso = scritto;
    return true;
}

// ---- Storing ------------------------------------------------------------------

QString testoPerComando(const Json &valore) { return campoJson(valore); }

QCoro::Task<EsitoSalvataggio> salvaVet(bool aggiornaContatore, bool soloInSospeso)
{
    QCoro::Task<EsitoSalvataggio> salvataggio = ArchivioRecord::salva(
        ParteRecord::Vet,
        [](const Json &vet) {
            // The command carries the whole `vet` array of the record that ArchivioRecord::salva
            // passes in.
            Comando c(QStringLiteral("set_vet"));
            c.json(json::lista(vet, "vet"));
            return c;
        },
        QStringLiteral("Errore salvataggio vet: "), soloInSospeso);
    EsitoSalvataggio esito = co_await salvataggio;
    // The counter is bumped after the save finishes, whatever its outcome.
    if (aggiornaContatore)
        DatiGlobali::triggerAggiornamento.incrementa();
    co_return esito;
}

} // namespace ArchivioAllenamenti
