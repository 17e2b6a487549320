#include "fusione_record.h"

#include <algorithm>
#include <functional>
#include <map>

namespace FusioneRecord {

namespace {

const char *const chiaviParti[] = {"vet", "Archi", "mano", "data_di_nascita", "agg"};

using Chiave = std::function<QString(const Json &)>;

const Json &nullo()
{
    static const Json n;
    return n;
}

const Json &campo(const Json &o, const char *chiave)
{
    if (!o.is_object())
        return nullo();
    const auto it = o.find(chiave);
    return it == o.end() ? nullo() : *it;
}

bool presente(const Json &o, const std::string &chiave)
{
    return o.is_object() && o.contains(chiave);
}

// The slot `i` of a `vet` as a list (an empty one when missing or of another kind).
const Json &slot(const Json &vet, std::size_t i)
{
    static const Json vuota = Json::array();
    return vet.is_array() && i < vet.size() && vet[i].is_array() ? vet[i] : vuota;
}

QString chiaveCodice(const Json &gara)
{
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
    std::vector<Voce> v;
    if (!lista.is_array())
        return v;
    v.reserve(lista.size());
    for (const Json &e : lista) {
        Voce voce{chiave(e), json::codifica(e), {}};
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
    if (a.chiave != b.chiave)
        return 0;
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
    const auto taglioTesta = [&] {
        while (inizioX < fineX && inizioY < fineY && x[inizioX].tutto == y[inizioY].tutto)
            unisci(inizioX++, inizioY++);
    };
    const auto taglioCoda = [&] {
        while (inizioX < fineX && inizioY < fineY && x[fineX - 1].tutto == y[fineY - 1].tutto)
            unisci(--fineX, --fineY);
    };
    if (verso == Verso::NuoviInTesta) {
        taglioCoda();
        taglioTesta();
    } else {
        taglioTesta();
        taglioCoda();
    }

    const std::size_t n = fineX - inizioX, k = fineY - inizioY;
    if (n > 0 && k > 0) {
        if (n * k <= 4'000'000) {
            // The most alike matching that keeps the order (weighted common subsequence).
            std::vector<int> dp((n + 1) * (k + 1), 0);
            const auto at = [&](std::size_t i, std::size_t j) -> int & { return dp[i * (k + 1) + j]; };
            for (std::size_t i = n; i-- > 0;)
                for (std::size_t j = k; j-- > 0;) {
                    int migliore = std::max(at(i + 1, j), at(i, j + 1));
                    if (const int w = somiglianza(x[inizioX + i], y[inizioY + j]))
                        migliore = std::max(migliore, at(i + 1, j + 1) + w);
                    at(i, j) = migliore;
                }
            std::size_t i = 0, j = 0;
            while (i < n && j < k) {
                const int w = somiglianza(x[inizioX + i], y[inizioY + j]);
                const bool abbinati = w > 0 && at(i, j) == at(i + 1, j + 1) + w;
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
                int migliore = 0;
                std::size_t scelto = 0;
                for (std::size_t j = inizioY; j < fineY; ++j) {
                    if (preso[j])
                        continue;
                    const int w = somiglianza(x[i], y[j]);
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

Json fondiScore(const Json &b, const Json &l, const Json &s)
{
    if (l == b)
        return s;
    if (s == b || s == l || !b.is_array() || !l.is_array() || !s.is_array() || l.size() < b.size()
        || s.size() < b.size())
        return l;
    Json r = Json::array();
    for (std::size_t i = 0; i < b.size(); ++i)
        r.push_back(l[i] != b[i] ? l[i] : s[i]);
    for (std::size_t i = b.size(); i < s.size(); ++i)
        r.push_back(s[i]);
    for (std::size_t i = b.size(); i < l.size(); ++i)
        r.push_back(l[i]);
    return r;
}

struct Regole
{
    Chiave chiave;
    Verso verso = Verso::NuoviInCoda;
    bool soloCampiAtleta = false;   // vet[2]: the server's entries, three fields from here
};

// `s` with the keys that `l` changed since `b` (all keys, or the athlete's three).
Json fondiVoce(const Json &b, const Json &l, const Json &s, bool soloCampiAtleta)
{
    if (!l.is_object() || !s.is_object())
        return soloCampiAtleta ? s : l;
    std::vector<std::string> chiavi;
    if (soloCampiAtleta) {
        chiavi = {"descrizione", "score", "allenamento_privato"};
    } else {
        for (const Json *o : {&s, &l, &b})
            if (o->is_object())
                for (auto it = o->begin(); it != o->end(); ++it)
                    if (std::find(chiavi.begin(), chiavi.end(), it.key()) == chiavi.end())
                        chiavi.push_back(it.key());
    }
    Json r = s;
    for (const std::string &k : chiavi) {
        const bool inL = presente(l, k), inB = presente(b, k);
        if (inL == inB && (!inL || l[k] == b[k]))
            continue;   // not changed here
        if (!inL)
            r.erase(k);
        else if (k == "score")
            r[k] = fondiScore(inB ? b[k] : Json::array(), l[k], presente(s, k) ? s[k] : Json::array());
        else
            r[k] = l[k];
    }
    return r;
}

struct ListaFusa
{
    Json lista = Json::array();
    Corrispondenza daLocale;
    Json tornati = Json::array();   // removed here, kept because the server changed them
};

ListaFusa fondiLista(const Json &b, const Json &l, const Json &s, const Regole &regole)
{
    const Corrispondenza bl = abbina(b, l, regole.chiave, regole.verso);
    const Corrispondenza bs = abbina(b, s, regole.chiave, regole.verso);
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
        corpo.push_back({vl == vb ? s[k] : fondiVoce(vb, vl, s[k], regole.soloCampiAtleta), il});
    }

    // Added here, or changed here and removed on the server: this device's, in its order.
    std::vector<int> nuovi;
    if (!regole.soloCampiAtleta) {
        for (std::size_t il = 0; il < l.size(); ++il) {
            const int ib = bDiL[il];
            if (ib < 0 || (bs[std::size_t(ib)] < 0 && l[il] != b[std::size_t(ib)]))
                nuovi.push_back(int(il));
        }
    }
    std::vector<Uscita> tutte;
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
    r.daLocale.assign(l.is_array() ? l.size() : 0, -1);
    for (std::size_t i = 0; i < tutte.size(); ++i) {
        if (tutte[i].locale >= 0)
            r.daLocale[std::size_t(tutte[i].locale)] = int(i);
        r.lista.push_back(std::move(tutte[i].valore));
    }
    return r;
}

const Regole regoleCompetizioni{chiaveCodice, Verso::NuoviInCoda, false};
const Regole regolePersonali{identitaAllenamento, Verso::NuoviInTesta, false};
const Regole regoleAssegnati{identitaAllenamento, Verso::NuoviInCoda, true};
const Regole regoleArchi{chiaveTipo, Verso::NuoviInCoda, false};

bool cambiata(const Json &base, const Json &locale, const char *chiave)
{
    const bool inL = presente(locale, chiave), inB = presente(base, chiave);
    return inL != inB || (inL && locale[chiave] != base[chiave]);
}

// `b` where `s` shows entries of `v` as they were sent: those changed or added in `v`
// count as the server's. Each entry of `s` stands for one entry only.
Json baseDopoInvioLista(const Json &b, const Json &v, const Json &s, const Regole &regole)
{
    if (!v.is_array() || !s.is_array())
        return b;
    if (s == v)
        return v;
    Json r = b.is_array() ? b : Json::array();
    const Corrispondenza bv = abbina(r, v, regole.chiave, regole.verso);
    std::vector<bool> usato(s.size(), false), daBase(v.size(), false);
    const auto nelServer = [&](const Json &e) {
        for (std::size_t j = 0; j < s.size(); ++j)
            if (!usato[j] && s[j] == e) {
                usato[j] = true;
                return true;
            }
        return false;
    };
    for (std::size_t i = 0; i < bv.size(); ++i)
        if (bv[i] >= 0 && v[std::size_t(bv[i])] == r[i]) {
            daBase[std::size_t(bv[i])] = true;
            nelServer(r[i]);
        }
    for (std::size_t i = 0; i < bv.size(); ++i) {
        if (bv[i] < 0 || daBase[std::size_t(bv[i])])
            continue;
        daBase[std::size_t(bv[i])] = true;
        if (const Json &e = v[std::size_t(bv[i])]; nelServer(e))
            r[i] = e;
    }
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
    if (!allenamento.is_object())
        return QString();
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

Esito fondi(const Json &base, const Json &locale, const Json &server)
{
    Esito e{server, {}, {}};
    const Json &vetL = campo(locale, "vet");
    const Json &vetS = campo(server, "vet");
    e.personali = abbinaAllenamenti(slot(vetL, 1), slot(vetS, 1), Verso::NuoviInTesta);
    e.assegnati = abbinaAllenamenti(slot(vetL, 2), slot(vetS, 2), Verso::NuoviInCoda);
    if (!e.record.is_object())
        return e;

    if (cambiata(base, locale, "vet") && vetL.is_array()) {
        const Json &vetB = campo(base, "vet");
        Json vet = vetS.is_array() ? vetS : Json::array();
        const Regole *regole[] = {&regoleCompetizioni, &regolePersonali, &regoleAssegnati};
        for (std::size_t i = 0; i < 3 && i < vetL.size(); ++i) {
            while (vet.size() <= i)
                vet.push_back(Json::array());
            const Json &b = slot(vetB, i), &l = slot(vetL, i);
            if (l == b)
                continue;   // not changed here: the server's
            ListaFusa f = fondiLista(b, l, slot(vetS, i), *regole[i]);
            vet[i] = std::move(f.lista);
            if (i == 1) {
                e.personali = std::move(f.daLocale);
                e.tornati = std::move(f.tornati);
            }
            else if (i == 2)
                e.assegnati = std::move(f.daLocale);
        }
        e.record["vet"] = std::move(vet);
    }

    if (cambiata(base, locale, "Archi") && campo(locale, "Archi").is_array())
        e.record["Archi"] = fondiLista(campo(base, "Archi"), locale["Archi"], campo(server, "Archi"), regoleArchi).lista;

    for (const char *k : {"mano", "data_di_nascita"}) {
        if (!cambiata(base, locale, k))
            continue;
        if (presente(locale, k))
            e.record[k] = locale[k];
        else
            e.record.erase(k);
    }
    if (cambiata(base, locale, "agg") && campo(locale, "agg").is_object())
        e.record["agg"] = fondiVoce(campo(base, "agg"), locale["agg"], campo(server, "agg"), false);
    return e;
}

Json baseDopoInvio(const Json &base, const Json &inviato, const Json &server)
{
    Json r = base.is_object() ? base : Json::object();
    if (!inviato.is_object())
        return r;
    for (auto it = inviato.begin(); it != inviato.end(); ++it) {
        const std::string &k = it.key();
        const Json &v = it.value();
        const Json &s = campo(server, k.c_str());
        if (presente(server, k) && s == v) {
            r[k] = v;
        } else if (k == "vet" && v.is_array() && s.is_array()) {
            Json vet = campo(r, "vet").is_array() ? r["vet"] : Json::array();
            const Regole *regole[] = {&regoleCompetizioni, &regolePersonali, &regoleAssegnati};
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
            for (auto campoInviato = v.begin(); campoInviato != v.end(); ++campoInviato)
                if (s.contains(campoInviato.key()) && s[campoInviato.key()] == campoInviato.value())
                    agg[campoInviato.key()] = campoInviato.value();
            r["agg"] = std::move(agg);
        }
    }
    return r;
}

} // namespace FusioneRecord
