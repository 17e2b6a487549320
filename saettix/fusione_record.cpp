/*
 * Merges three copies of a record (the base both sides started from, this device's copy and the
 * server's) into one, and works out the base that holds after a send. `fondi` starts from the
 * server's record and takes the keys this device changed: each `vet` slot and `Archi` go through
 * `fondiLista`. That pairs entries with `abbina` and merges each pair's fields with `fondiVoce`,
 * whose `score` values go through `fondiScore` and, for two versions of the same sheet link,
 * `fondiFoglio` and `fondiVolee`. Conflicts are written as `Avviso` notices when a list is given.
 * `baseDopoInvio` uses the same matching to keep, per entry, what the server shows it received.
 */
#include "fusione_record.h"

#include "cose_da_fare.h"
#include "link_score.h"

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

namespace FusioneRecord {

namespace {

// The five top-level keys that `parti` copies, the same five that `fondi` merges one by one.
const char *const chiaviParti[] = {"vet", "Archi", "mano", "data_di_nascita", "agg"};

using Chiave = std::function<QString(const Json &)>;

// A shared null value, returned by reference, so that lookups of missing keys give a value that
// lives past the call.
const Json &nullo()
{
    static const Json n;
    return n;
}

// A read-only lookup: a missing key or a non-object gives the shared null, so a field that is
// absent compares equal to one that holds null.
const Json &campo(const Json &o, const char *chiave)
{
    if (!o.is_object())
        return nullo();
    const auto it = o.find(chiave);
    return it == o.end() ? nullo() : *it;
}

bool presente(const Json &o, const std::string &chiave)
{
    // Presence, not value: a key holding null is present, which tells a key set to null apart from
    // a removed one.
    return o.is_object() && o.contains(chiave);
}

// The slot `i` of a `vet` as a list (an empty one when missing or of another kind).
const Json &slot(const Json &vet, std::size_t i)
{
    static const Json vuota = Json::array();
    // The slot is used only if it exists and is itself a list; anything else reads as the shared
    // empty list.
    return vet.is_array() && i < vet.size() && vet[i].is_array() ? vet[i] : vuota;
}

QString chiaveCodice(const Json &gara)
{
    // Entries without `codice` all encode the same missing value, so they share one identity and
    // can be paired with each other.
    return json::codifica(campo(gara, "codice"));
}

QString chiaveTipo(const Json &arco)
{
    return json::codifica(campo(arco, "tipo"));
}

// One entry prepared for matching: its identity, its whole text and the text of each key.
struct Voce
{
    QString chiave;
    QString tutto;
    std::map<std::string, QString> campi;
};

std::vector<Voce> prepara(const Json &lista, const Chiave &chiave)
{
    // A non-list yields no entries, so every entry on the other side stays unmatched.
    std::vector<Voce> v;
    if (!lista.is_array())
        return v;
    v.reserve(lista.size());
    for (const Json &e : lista) {
        Voce voce{chiave(e), json::codifica(e), {}};
        // Only objects get per-key texts; any other entry can score only 1 or 9 in `somiglianza`.
        if (e.is_object())
            for (auto it = e.begin(); it != e.end(); ++it)
                voce.campi.emplace(it.key(), json::codifica(it.value()));
        v.push_back(std::move(voce));
    }
    return v;
}

// How alike two entries of the same identity are (0: not matchable).
int somiglianza(const Voce &a, const Voce &b)
{
    // Entries of different identity never pair, whatever their content.
    if (a.chiave != b.chiave)
        return 0;
    // One point for the shared identity, one per key of `a` whose text `b` repeats, and eight for
    // equal whole texts. For example, with three keys of which two are equal, the score is 1 + 2 =
    // 3; with all three equal it is 1 + 3 + 8 = 12.
    int p = 1;
    for (const auto &[k, t] : a.campi) {
        const auto it = b.campi.find(k);
        if (it != b.campi.end() && it->second == t)
            ++p;
    }
    if (a.tutto == b.tutto)
        p += 8;
    return p;
}

// For each entry of `prima`, the index of its match in `dopo`, or -1. Each entry of `dopo` is
// taken at most once, tracked in `preso`.
Corrispondenza abbina(const Json &prima, const Json &dopo, const Chiave &chiave, Verso verso)
{
    const std::vector<Voce> x = prepara(prima, chiave);
    const std::vector<Voce> y = prepara(dopo, chiave);
    Corrispondenza m(x.size(), -1);
    std::vector<bool> preso(y.size(), false);
    const auto unisci = [&](std::size_t i, std::size_t j) {
        m[i] = int(j);
        preso[j] = true;
    };

    // Equal ends first: from the end where new entries appear, so that an equal
    // neighbour added there is taken as the new one.
    std::size_t inizioX = 0, inizioY = 0, fineX = x.size(), fineY = y.size();
    // Pairs equal entries from the front while both middles are non-empty; `taglioCoda` does the
    // same from the back.
    const auto taglioTesta = [&] {
        while (inizioX < fineX && inizioY < fineY && x[inizioX].tutto == y[inizioY].tutto)
            unisci(inizioX++, inizioY++);
    };
    const auto taglioCoda = [&] {
        while (inizioX < fineX && inizioY < fineY && x[fineX - 1].tutto == y[fineY - 1].tutto)
            unisci(--fineX, --fineY);
    };
    // Example: with `prima` = [A] and `dopo` = [A, A] and new entries at the head, trimming the
    // tail first pairs A with the second A, so the first one counts as added.
    if (verso == Verso::NuoviInTesta) {
        taglioCoda();
        taglioTesta();
    } else {
        taglioTesta();
        taglioCoda();
    }

    // Sizes of the untrimmed middles; matching is weighed only when both are non-empty.
    const std::size_t n = fineX - inizioX, k = fineY - inizioY;
    if (n > 0 && k > 0) {
        // The table holds (n+1)(k+1) ints, so the cap bounds its memory at about four million
        // cells.
        if (n * k <= 4'000'000) {
            // The most alike matching that keeps the order (weighted common subsequence).
            std::vector<int> dp((n + 1) * (k + 1), 0);
            const auto at = [&](std::size_t i, std::size_t j) -> int & { return dp[i * (k + 1) + j]; };
            // Filled from the ends backwards: `at(i, j)` is the best total weight that pairs
            // middle entries from `i` and `j` onward, keeping order on both sides.
            for (std::size_t i = n; i-- > 0;)
                for (std::size_t j = k; j-- > 0;) {
                    int migliore = std::max(at(i + 1, j), at(i, j + 1));
                    if (const int w = somiglianza(x[inizioX + i], y[inizioY + j]))
                        migliore = std::max(migliore, at(i + 1, j + 1) + w);
                    at(i, j) = migliore;
                }
            // Walks the table forward, taking at each step a move that keeps the best total.
            std::size_t i = 0, j = 0;
            while (i < n && j < k) {
                const int w = somiglianza(x[inizioX + i], y[inizioY + j]);
                const bool abbinati = w > 0 && at(i, j) == at(i + 1, j + 1) + w;
                // With new entries at the head, an entry of `dopo` is skipped whenever skipping
                // loses no weight. Matches then go to later entries, and the earlier ones are left
                // as new.
                if (verso == Verso::NuoviInTesta && at(i, j) == at(i, j + 1)) {
                    ++j;
                } else if (abbinati) {
                    unisci(inizioX + i, inizioY + j);
                    ++i;
                    ++j;
                } else if (at(i, j) == at(i + 1, j)) {
                    ++i;
                } else {
                    ++j;
                }
            }
        } else {
            // Too many to weigh: the most alike free entry of the same identity.
            for (std::size_t i = inizioX; i < fineX; ++i) {
                // Each middle entry of `prima`, in order, takes the free entry of highest positive
                // weight; a later entry cannot take back one already taken.
                int migliore = 0;
                std::size_t scelto = 0;
                for (std::size_t j = inizioY; j < fineY; ++j) {
                    if (preso[j])
                        continue;
                    const int w = somiglianza(x[i], y[j]);
                    // On equal weight, new-at-head lists take the later entry, as the weighted
                    // path does.
                    if (w > migliore || (w == migliore && w > 0 && verso == Verso::NuoviInTesta)) {
                        migliore = w;
                        scelto = j;
                    }
                }
                if (migliore > 0)
                    unisci(i, scelto);
            }
        }
    }

    // What moved: equal entries, in any order.
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Unmatched entries of `prima` pair with the first free entry of `dopo` of equal text
        // anywhere in the list, outside the middles too.
        if (m[i] >= 0)
            continue;
        for (std::size_t j = 0; j < y.size(); ++j)
            if (!preso[j] && x[i].tutto == y[j].tutto) {
                unisci(i, j);
                break;
            }
    }
    return m;
}

// Where the merge tells what it did: the training's day, and the list of notices.
struct Contesto
{
    // Null means the merge adds no notices. `data` prefixes the messages, and `assegnato` picks
    // the name shown for `descrizione`.
    std::vector<Avviso> *avvisi = nullptr;
    QString data;
    bool assegnato = false;
};

// Three-way merge of a `score` list: base `b`, this device's `l`, the server's `s`.
Json fondiScore(const Json &b, const Json &l, const Json &s, const Contesto &ctx)
{
    // Unchanged here: the server's list stands as it is.
    if (l == b)
        return s;
    // Unchanged on the server, already the same, not all lists, or shorter than the base on either
    // side: this device's list stands whole.
    if (s == b || s == l || !b.is_array() || !l.is_array() || !s.is_array() || l.size() < b.size()
        || s.size() < b.size())
        return l;
    Json r = Json::array();
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Only positions present in the base are merged one by one; each takes whichever side
        // changed it.
        const bool suiDueLati = l[i] != b[i] && s[i] != b[i] && l[i] != s[i];
        // Two different edits of the same sheet link are merged end by end. Conflicting ends give
        // a notice that numbers the score from 1.
        if (suiDueLati && l[i].is_string() && s[i].is_string() && b[i].is_string()
            && stessoFoglio(json::qstr(b[i]), json::qstr(l[i])) && stessoFoglio(json::qstr(b[i]), json::qstr(s[i]))) {
            const EsitoFoglio f = fondiFoglio(json::qstr(b[i]), json::qstr(l[i]), json::qstr(s[i]));
            r.push_back(json::stringa(f.link));
            if (ctx.avvisi && !f.contese.isEmpty())
                ctx.avvisi->push_back({QStringLiteral("Allenamento del %1, score %2. ").arg(ctx.data).arg(i + 1)
                                           + testoContese(f.contese),
                                       {}});
            continue;
        }
        // When both sides changed a position to different values that are not the same sheet, this
        // device's value wins.
        r.push_back(l[i] != b[i] ? l[i] : s[i]);
    }
    // Positions beyond the base: the server's additions first, then this device's, so both are
    // kept.
    for (std::size_t i = b.size(); i < s.size(); ++i)
        r.push_back(s[i]);
    for (std::size_t i = b.size(); i < l.size(); ++i)
        r.push_back(l[i]);
    return r;
}

QString nomeCampo(const std::string &chiave, bool assegnato)
{
    // The same key is named in two ways depending on `assegnato`.
    if (chiave == "descrizione")
        return assegnato ? QStringLiteral("Feedback per l'istruttore") : QStringLiteral("Descrizione");
    if (chiave == "cose_da_fare")
        return QStringLiteral("Cose da fare");
    return QString::fromStdString(chiave);
}

// The text of a value as the user wrote it (a JSON text for anything but a string).
QString testoValore(const Json &v)
{
    return v.is_string() ? json::qstr(v) : json::codifica(v);
}

// Both texts of a training's text changed on both sides: the server's, then this
// device's (before the attachment marker, which stays last).
Json dueTesti(const Json &server, const Json &locale)
{
    // Example: with the server's text "A⟨marker⟩X" and the local "B", the result is
    // "A\n\nB⟨marker⟩X". Only the `istruzioni` part of the local text is kept.
    const QString s = json::qstr(server), l = json::qstr(locale);
    const qsizetype marcatore = s.indexOf(ArchivioAllenamenti::marcatoreAllegati);
    const QString lSolo = ArchivioAllenamenti::dividiCoseDaFare(l).istruzioni;
    // With no marker in the server's text, the local text just goes at the end.
    if (marcatore < 0)
        return json::stringa(s + QStringLiteral("\n\n") + lSolo);
    return json::stringa(s.left(marcatore) + QStringLiteral("\n\n") + lSolo + s.mid(marcatore));
}

struct Regole
{
    // Gives each entry of a list its identity for `abbina`.
    Chiave chiave;
    Verso verso = Verso::NuoviInCoda;
    // With it set, local removals and additions are not applied, and only three fields of an entry
    // can be taken from this device.
    bool soloCampiAtleta = false;   // vet[2]: the server's entries, three fields from here
};

// `s` with the keys that `l` changed since `b` (all keys, or the athlete's three).
Json fondiVoce(const Json &b, const Json &l, const Json &s, bool soloCampiAtleta, const Contesto &ctx = {})
{
    // A non-object on either side cannot be merged by key: the server's entry is used under
    // `soloCampiAtleta`, this device's otherwise.
    if (!l.is_object() || !s.is_object())
        return soloCampiAtleta ? s : l;
    std::vector<std::string> chiavi;
    if (soloCampiAtleta) {
        chiavi = {"descrizione", "score", "allenamento_privato"};
    } else {
        // The union of the keys, in the order server, local, base; each key is visited once.
        for (const Json *o : {&s, &l, &b})
            if (o->is_object())
                for (auto it = o->begin(); it != o->end(); ++it)
                    if (std::find(chiavi.begin(), chiavi.end(), it.key()) == chiavi.end())
                        chiavi.push_back(it.key());
    }
    // Starts from the server's entry, so keys not changed here keep the server's value.
    Json r = s;
    for (const std::string &k : chiavi) {
        const bool inL = presente(l, k), inB = presente(b, k);
        // Same presence and, if present, the same value as the base: this device did not touch the
        // key.
        if (inL == inB && (!inL || l[k] == b[k]))
            continue;   // not changed here
        const bool inS = presente(s, k);
        const bool cambiataSulServer = inS != inB || (inS && s[k] != b[k]);
        // `score` is always merged position by position when it is present here; a side lacking it
        // counts as an empty list.
        if (k == "score" && inL) {
            r[k] = fondiScore(inB ? b[k] : Json::array(), l[k], inS ? s[k] : Json::array(), ctx);
        } else if (ctx.avvisi && cambiataSulServer && inL && inS && l[k] != s[k]) {
            // Changed on both sides: never replaced without a word.
            const QString campo = nomeCampo(k, ctx.assegnato);
            // Only two text fields, and only as strings, are joined with `dueTesti`; for any other
            // key the server's value stays in `r`.
            const bool testo = (k == "descrizione" || k == "cose_da_fare") && l[k].is_string() && s[k].is_string();
            if (testo)
                r[k] = dueTesti(s[k], l[k]);
            {
                // Without a date, the notice starts directly with the field name.
                const QString dove = ctx.data.isEmpty() ? QString()
                                                        : QStringLiteral("Allenamento del %1: ").arg(ctx.data);
                // The notice carries this device's value as its second part, so what was written
                // here can still be seen.
                ctx.avvisi->push_back(
                    {dove
                         + (testo ? QStringLiteral("«%1» era stato cambiato su un altro dispositivo prima che la "
                                                   "modifica di questo arrivasse al server. Restano entrambi i "
                                                   "testi: quello di questo dispositivo è in fondo.")
                                  : QStringLiteral("«%1» era stato cambiato su un altro dispositivo prima che la "
                                                   "modifica di questo arrivasse al server: resta quello "
                                                   "dell'altro dispositivo."))
                               .arg(campo),
                     testoValore(l[k])});
            }
        } else if (!inL) {
            // Removed here: the key goes, even if the server changed it.
            r.erase(k);
        } else {
            // Otherwise this device's value wins. That includes both-sided changes when no notice
            // list is given.
            r[k] = l[k];
        }
    }
    return r;
}

struct ListaFusa
{
    Json lista = Json::array();
    // For each entry of this device's list, its index in the merged `lista`, or -1 if it was left
    // out.
    Corrispondenza daLocale;
    Json tornati = Json::array();   // removed here, kept because the server changed them
};

ListaFusa fondiLista(const Json &b, const Json &l, const Json &s, const Regole &regole,
                     std::vector<Avviso> *avvisi = nullptr)
{
    // Both copies are paired with the base, so that each entry's three versions can be found.
    const Corrispondenza bl = abbina(b, l, regole.chiave, regole.verso);
    const Corrispondenza bs = abbina(b, s, regole.chiave, regole.verso);
    // Inverse maps: for each server or local entry, the index of its base entry, or -1.
    std::vector<int> bDiS(s.size(), -1), bDiL(l.size(), -1);
    for (std::size_t i = 0; i < bs.size(); ++i)
        if (bs[i] >= 0)
            bDiS[std::size_t(bs[i])] = int(i);
    for (std::size_t i = 0; i < bl.size(); ++i)
        if (bl[i] >= 0)
            bDiL[std::size_t(bl[i])] = int(i);

    struct Uscita
    {
        Json valore;
        int locale;
    };
    std::vector<Uscita> corpo;
    Json tornati = Json::array();
    // The merged list follows the server's order; local-only entries are placed after this walk.
    for (std::size_t k = 0; k < s.size(); ++k) {
        const int ib = bDiS[k];
        if (ib < 0) {
            corpo.push_back({s[k], -1});   // new on the server
            continue;
        }
        const int il = bl[std::size_t(ib)];
        const Json &vb = b[std::size_t(ib)];
        if (il < 0) {
            // Removed here: gone, unless the server changed it meanwhile.
            if (regole.soloCampiAtleta || s[k] != vb) {
                corpo.push_back({s[k], -1});
                if (!regole.soloCampiAtleta)
                    tornati.push_back(s[k]);
            }
            continue;
        }
        const Json &vl = l[std::size_t(il)];
        // The date in notices is read from the server's version of the entry.
        const Contesto ctx{avvisi, json::testo(s[k], "data"), regole.soloCampiAtleta};
        // An entry unchanged here is the server's as it is, with no field merge.
        corpo.push_back({vl == vb ? s[k] : fondiVoce(vb, vl, s[k], regole.soloCampiAtleta, ctx), il});
    }

    // Added here, or changed here and removed on the server: this device's, in its order.
    std::vector<int> nuovi;
    if (!regole.soloCampiAtleta) {
        for (std::size_t il = 0; il < l.size(); ++il) {
            const int ib = bDiL[il];
            // A local entry with no base match is new. One whose base entry the server removed is
            // kept only if this device changed it.
            if (ib < 0 || (bs[std::size_t(ib)] < 0 && l[il] != b[std::size_t(ib)]))
                nuovi.push_back(int(il));
        }
    } else if (avvisi) {
        // Removed by the instructor: it stays removed, and what the athlete wrote is told.
        for (std::size_t il = 0; il < l.size(); ++il) {
            const int ib = bDiL[il];
            // Only entries the server removed and this device still holds are reported.
            if (ib < 0 || bs[std::size_t(ib)] >= 0)
                continue;
            const Json &vb = b[std::size_t(ib)], &vl = l[il];
            bool cambiato = false;
            for (const char *k : {"descrizione", "score", "allenamento_privato"})
                cambiato = cambiato || campo(vl, k) != campo(vb, k);
            if (!cambiato)
                continue;
            const bool feedback = campo(vl, "descrizione") != campo(vb, "descrizione");
            QString testo = QStringLiteral("L'istruttore ha eliminato l'allenamento assegnato del %1: le modifiche "
                                           "fatte qui e non ancora inviate non sono state salvate.")
                                .arg(json::testo(vl, "data"));
            if (feedback)
                testo += QStringLiteral(" Il tuo feedback è qui sotto, da copiare.");
            avvisi->push_back({testo, feedback ? json::testo(vl, "descrizione") : QString()});
        }
    }
    std::vector<Uscita> tutte;
    // Local entries go before the server's body for head lists and after it for tail lists, in
    // this device's order.
    if (regole.verso == Verso::NuoviInTesta)
        for (int il : nuovi)
            tutte.push_back({l[std::size_t(il)], il});
    for (Uscita &u : corpo)
        tutte.push_back(std::move(u));
    if (regole.verso == Verso::NuoviInCoda)
        for (int il : nuovi)
            tutte.push_back({l[std::size_t(il)], il});

    ListaFusa r;
    r.tornati = std::move(tornati);
    // Sized to the local list; an entry not placed in `tutte` keeps -1.
    r.daLocale.assign(l.is_array() ? l.size() : 0, -1);
    for (std::size_t i = 0; i < tutte.size(); ++i) {
        if (tutte[i].locale >= 0)
            r.daLocale[std::size_t(tutte[i].locale)] = int(i);
        r.lista.push_back(std::move(tutte[i].valore));
    }
    return r;
}

// One rule set per `vet` slot (0, 1, 2 in order) and one for `Archi`; only the slot-2 rules set
// `soloCampiAtleta`.
const Regole regoleCompetizioni{chiaveCodice, Verso::NuoviInCoda, false};
const Regole regolePersonali{identitaAllenamento, Verso::NuoviInTesta, false};
const Regole regoleAssegnati{identitaAllenamento, Verso::NuoviInCoda, true};
const Regole regoleArchi{chiaveTipo, Verso::NuoviInCoda, false};

bool cambiata(const Json &base, const Json &locale, const char *chiave)
{
    // A key counts as changed if it was added, removed, or holds a different value.
    const bool inL = presente(locale, chiave), inB = presente(base, chiave);
    return inL != inB || (inL && locale[chiave] != base[chiave]);
}

// `b` where `s` shows entries of `v` as they were sent: those changed or added in `v`
// count as the server's. Each entry of `s` stands for one entry only.
Json baseDopoInvioLista(const Json &b, const Json &v, const Json &s, const Regole &regole)
{
    // Without a sent list and a server list to compare, the base stays as it was.
    if (!v.is_array() || !s.is_array())
        return b;
    // The server holds exactly what was sent, so that becomes the base.
    if (s == v)
        return v;
    // Base entries that the sent list lacks stay in `r` untouched.
    Json r = b.is_array() ? b : Json::array();
    const Corrispondenza bv = abbina(r, v, regole.chiave, regole.verso);
    std::vector<bool> usato(s.size(), false), daBase(v.size(), false);
    // Consumes one equal, still unused server entry per call. This way two equal sent entries need
    // two equal server entries.
    const auto nelServer = [&](const Json &e) {
        for (std::size_t j = 0; j < s.size(); ++j)
            if (!usato[j] && s[j] == e) {
                usato[j] = true;
                return true;
            }
        return false;
    };
    // Unchanged entries claim their server copies first, so a changed entry that now equals them
    // cannot take those copies.
    for (std::size_t i = 0; i < bv.size(); ++i)
        if (bv[i] >= 0 && v[std::size_t(bv[i])] == r[i]) {
            daBase[std::size_t(bv[i])] = true;
            nelServer(r[i]);
        }
    // A changed entry replaces its base only if the server holds the sent version.
    for (std::size_t i = 0; i < bv.size(); ++i) {
        if (bv[i] < 0 || daBase[std::size_t(bv[i])])
            continue;
        daBase[std::size_t(bv[i])] = true;
        if (const Json &e = v[std::size_t(bv[i])]; nelServer(e))
            r[i] = e;
    }
    // Sent entries with no base match that the server holds are added at the end where new entries
    // go.
    Json aggiunti = Json::array();
    for (std::size_t j = 0; j < v.size(); ++j)
        if (!daBase[j] && nelServer(v[j]))
            aggiunti.push_back(v[j]);
    r.insert(regole.verso == Verso::NuoviInTesta ? r.begin() : r.end(), aggiunti.begin(), aggiunti.end());
    return r;
}

} // namespace

QString identitaAllenamento(const Json &allenamento)
{
    // A non-object gets an empty identity, shared by every such entry.
    if (!allenamento.is_object())
        return QString();
    // Identity is the encoded triple of three fields, a missing one as null, so entries differing
    // only in other fields share it.
    Json chiave = Json::array();
    for (const char *k : {"data", "tipo", "tipo_gara_ufficiale"})
        chiave.push_back(campo(allenamento, k));
    return json::codifica(chiave);
}

Corrispondenza abbinaAllenamenti(const Json &prima, const Json &dopo, Verso verso)
{
    return abbina(prima, dopo, identitaAllenamento, verso);
}

Json parti(const Json &record)
{
    Json p = Json::object();
    for (const char *k : chiaviParti)
        if (presente(record, k))
            p[k] = record[k];
    return p;
}

bool stessoFoglio(const QString &a, const QString &b)
{
    // Both must parse, be of the same kind and share a base (compared ignoring case).
    const std::optional<IndirizzoLink> x = LinkScore::analizza(a), y = LinkScore::analizza(b);
    if (!x || !y || LinkScore::isVisuale(a) != LinkScore::isVisuale(b)
        || x->base().compare(y->base(), Qt::CaseInsensitive) != 0)
        return false;
    // Two sheets of the first kind must have equal queries; the others must agree on three
    // parameters.
    if (LinkScore::isVisuale(a))
        return x->query == y->query;
    const ParametriLink px = x->parametri(), py = y->parametri();
    for (const char *k : {"nome", "tessera", "giorno"})
        if (px.testo(QLatin1String(k)) != py.testo(QLatin1String(k)))
            return false;
    return true;
}

namespace {

// The ends of the three copies, merged by the rules of `fondiFoglio`; `vuota` tells an
// end that holds nothing. With `posti` (a table), ends added on both sides move this
// device's into the next empty ends; otherwise they go after the last end, up to `massimo`.
struct FusioneVolee
{
    // `dove` gives, for each local end, its index in the result or -1; `contese` lists local ends
    // that were not applied.
    QList<int> dove, contese;
};

template<typename V>
FusioneVolee fondiVolee(const QList<V> &b, const QList<V> &l, const QList<V> &s, QList<V> &r, bool posti,
                        int massimo, const std::function<bool(const V &)> &vuota)
{
    FusioneVolee f;
    f.dove.fill(-1, l.size());
    // The result starts as the server's ends; local ends are written over it or added.
    r = s;
    QList<int> daSpostare;
    for (int i = 0; i < l.size(); ++i) {
        const bool inBase = i < b.size(), suServer = i < s.size();
        // Unchanged here: it stays where the server has it, or is gone if the server lacks that
        // position.
        if (inBase && l[i] == b[i]) {
            f.dove[i] = suServer ? i : -1;   // not changed here
        } else if (suServer && s[i] == l[i]) {
            f.dove[i] = i;                   // the same on both sides
        } else if (!inBase) {
            daSpostare.append(i);            // added here: after the server's
        } else if (!suServer || s[i] == b[i]) {
            if (suServer) {
                r[i] = l[i];
            } else {
                r.append(l[i]);
            }
            f.dove[i] = int(suServer ? i : r.size() - 1);
        } else if (vuota(b[i])) {
            daSpostare.append(i);            // added on both sides
        } else {
            f.contese.append(i);             // changed on both sides: the server's stands
        }
    }
    for (int i : daSpostare) {
        // In a table, an empty local end adds nothing.
        if (vuota(l[i]) && posti)
            continue;
        int j = -1;
        // In a table, it moves to the first empty end after its own position; with none, it is not
        // placed.
        if (posti) {
            for (int k = i + 1; k < r.size() && j < 0; ++k)
                if (vuota(r[k]))
                    j = k;
            if (j >= 0)
                r[j] = l[i];
        } else if (r.size() < massimo) {
            r.append(l[i]);
            j = int(r.size()) - 1;
        }
        f.dove[i] = j;
        // A non-empty end that found no place counts as contested.
        if (j < 0 && !vuota(l[i]))
            f.contese.append(i);
    }
    return f;
}

} // namespace

EsitoFoglio fondiFoglio(const QString &base, const QString &locale, const QString &server)
{
    EsitoFoglio e;
    // Nothing to merge: the server's link if this side is unchanged, this device's otherwise
    // (equal to the server, or another sheet).
    if (locale == base || locale == server || !stessoFoglio(locale, server)) {
        e.link = locale == base ? server : locale;
        return e;
    }
    if (LinkScore::isVisuale(locale)) {
        const SchedaVisuale sb = LinkScore::leggiVisuale(base), sl = LinkScore::leggiVisuale(locale),
                            ss = LinkScore::leggiVisuale(server);
        // Sheets whose ends can be merged must agree on these four settings.
        const auto impostazioni = [](const SchedaVisuale &v) {
            return std::tuple(v.iniziata, v.frecce, v.bersagli, v.compound);
        };
        const auto vuota = [](const VoleeFrecce &v) {
            return std::all_of(v.begin(), v.end(), [](const BersaglioFrecce &b) { return b.isEmpty(); });
        };
        SchedaVisuale r = ss;
        // When the server's sheet is not started, this device's settings and sheet are used;
        // otherwise the two sets of settings must match.
        if (!ss.iniziata || impostazioni(sl) == impostazioni(ss)) {
            if (!ss.iniziata)
                r = sl;
            // An unstarted sheet has no ends to keep.
            const QList<VoleeFrecce> vb = sb.iniziata ? sb.volee : QList<VoleeFrecce>();
            const QList<VoleeFrecce> vs = ss.iniziata ? ss.volee : QList<VoleeFrecce>();
            // Ends are appended in order, up to 20.
            const FusioneVolee f = fondiVolee<VoleeFrecce>(vb, sl.volee, vs, r.volee, false, 20, vuota);
            // A sheet always keeps at least one end, built empty from its targets.
            if (r.volee.isEmpty())
                r.volee = {SchedaVisuale::_creaVoleeVota(r.bersagli)};
            e.dove = f.dove;
            e.contese = f.contese;
        } else {
            // Started with other settings on both sides: the server's sheet stands.
            e.dove.fill(-1, sl.volee.size());
            for (int i = 0; i < sl.volee.size(); ++i)
                if (!vuota(sl.volee[i]))
                    e.contese.append(i);
        }
        // The merged sheet is written into this device's link.
        e.link = LinkScore::scriviVisuale(locale, r);
        return e;
    }

    const SchedaTabella tb = LinkScore::leggiTabella(base), tl = LinkScore::leggiTabella(locale),
                        ts = LinkScore::leggiTabella(server);
    // The group size comes from this device's format. Cells after the last whole group are not
    // part of any end.
    const int n = tl.formato.freccePerVolee;
    const auto volee = [n](const SchedaTabella &t) {
        QList<QStringList> v;
        for (int i = 0; i + n <= t.celle.size(); i += n)
            v.append(t.celle.mid(i, n));
        return v;
    };
    const auto vuota = [](const QStringList &v) {
        return std::all_of(v.begin(), v.end(), [](const QString &c) { return c.isEmpty(); });
    };
    QList<QStringList> r;
    const FusioneVolee f = fondiVolee<QStringList>(volee(tb), volee(tl), volee(ts), r, true, 0, vuota);
    // The table keeps this device's other data; only its cells are replaced by the merged ends.
    SchedaTabella t = tl;
    t.celle.clear();
    for (const QStringList &v : r)
        t.celle += v;
    e.link = LinkScore::scriviTabella(locale, t);
    e.dove = f.dove;
    e.contese = f.contese;
    return e;
}

QString testoContese(const QList<int> &contese)
{
    // Ends are numbered from 1. Example: [0, 2, 4] gives "1, 3 e 5" in the plural message.
    if (contese.isEmpty())
        return QString();
    QStringList numeri;
    for (int i : contese)
        numeri << QString::number(i + 1);
    if (numeri.size() == 1)
        return QStringLiteral("La volée %1 era stata cambiata anche su un altro dispositivo: resta quella salvata "
                              "per prima.")
            .arg(numeri.front());
    const QString ultimo = numeri.takeLast();
    return QStringLiteral("Le volée %1 e %2 erano state cambiate anche su un altro dispositivo: restano quelle "
                          "salvate per prime.")
        .arg(numeri.join(QStringLiteral(", ")), ultimo);
}

Esito fondi(const Json &base, const Json &locale, const Json &server)
{
    // The result starts as the server's record with no notices. The matchings below hold when
    // `vet` is not merged.
    Esito e{server, {}, {}, Json::array(), {}};
    const Json &vetL = campo(locale, "vet");
    const Json &vetS = campo(server, "vet");
    e.personali = abbinaAllenamenti(slot(vetL, 1), slot(vetS, 1), Verso::NuoviInTesta);
    e.assegnati = abbinaAllenamenti(slot(vetL, 2), slot(vetS, 2), Verso::NuoviInCoda);
    // A server record that is not an object is returned as it is.
    if (!e.record.is_object())
        return e;

    if (cambiata(base, locale, "vet") && vetL.is_array()) {
        const Json &vetB = campo(base, "vet");
        // The server's `vet` is padded with empty lists up to the slots this device holds.
        Json vet = vetS.is_array() ? vetS : Json::array();
        const Regole *regole[] = {&regoleCompetizioni, &regolePersonali, &regoleAssegnati};
        for (std::size_t i = 0; i < 3 && i < vetL.size(); ++i) {
            while (vet.size() <= i)
                vet.push_back(Json::array());
            const Json &b = slot(vetB, i), &l = slot(vetL, i);
            // An unchanged slot keeps the server's list and its default matching.
            if (l == b)
                continue;   // not changed here: the server's
            // Trainings only: a competition's marks are merged by the server's own rules.
            ListaFusa f = fondiLista(b, l, slot(vetS, i), *regole[i], i == 0 ? nullptr : &e.avvisi);
            vet[i] = std::move(f.lista);
            // Only the slot-1 and slot-2 matchings are returned, and `tornati` comes from slot 1
            // only.
            if (i == 1) {
                e.personali = std::move(f.daLocale);
                e.tornati = std::move(f.tornati);
            }
            else if (i == 2)
                e.assegnati = std::move(f.daLocale);
        }
        e.record["vet"] = std::move(vet);
    }

    // `Archi` is merged only if it changed here and is still a list; its merge makes no notices.
    if (cambiata(base, locale, "Archi") && campo(locale, "Archi").is_array())
        e.record["Archi"] = fondiLista(campo(base, "Archi"), locale["Archi"], campo(server, "Archi"), regoleArchi).lista;

    // A change here to either key overwrites the server's value, or removes it.
    for (const char *k : {"mano", "data_di_nascita"}) {
        if (!cambiata(base, locale, k))
            continue;
        if (presente(locale, k))
            e.record[k] = locale[k];
        else
            e.record.erase(k);
    }
    // With no context, a conflict on an `agg` key takes this device's value, with no notice.
    if (cambiata(base, locale, "agg") && campo(locale, "agg").is_object())
        e.record["agg"] = fondiVoce(campo(base, "agg"), locale["agg"], campo(server, "agg"), false);
    return e;
}

// The base to use after sending `inviato` and receiving `server`. Keys not sent keep their old
// base value.
Json baseDopoInvio(const Json &base, const Json &inviato, const Json &server)
{
    Json r = base.is_object() ? base : Json::object();
    if (!inviato.is_object())
        return r;
    for (auto it = inviato.begin(); it != inviato.end(); ++it) {
        const std::string &k = it.key();
        const Json &v = it.value();
        const Json &s = campo(server, k.c_str());
        // The server holds exactly what was sent, so the sent value becomes the base.
        if (presente(server, k) && s == v) {
            r[k] = v;
        } else if (k == "vet" && v.is_array() && s.is_array()) {
            Json vet = campo(r, "vet").is_array() ? r["vet"] : Json::array();
            const Regole *regole[] = {&regoleCompetizioni, &regolePersonali, &regoleAssegnati};
            // Each sent slot, up to three, is updated by entry, with the same rules used for
            // merging.
            for (std::size_t i = 0; i < 3 && i < v.size(); ++i) {
                while (vet.size() <= i)
                    vet.push_back(Json::array());
                Json lista = baseDopoInvioLista(slot(vet, i), slot(v, i), slot(s, i), *regole[i]);
                vet[i] = std::move(lista);
            }
            r["vet"] = std::move(vet);
        } else if (k == "Archi") {
            Json archi = baseDopoInvioLista(campo(r, "Archi"), v, s, regoleArchi);
            r["Archi"] = std::move(archi);
        } else if (k == "agg" && v.is_object() && s.is_object()) {
            Json agg = campo(r, "agg").is_object() ? r["agg"] : Json::object();
            // Only `agg` fields that the server shows as sent move into the base.
            for (auto campoInviato = v.begin(); campoInviato != v.end(); ++campoInviato)
                if (s.contains(campoInviato.key()) && s[campoInviato.key()] == campoInviato.value())
                    agg[campoInviato.key()] = campoInviato.value();
            r["agg"] = std::move(agg);
        }
    }
    return r;
}

} // namespace FusioneRecord
