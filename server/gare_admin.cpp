// Club administration of the custom fields and of the competitions: the field lists of
// the base record, the club calendar (vet[0] of the base record) and the answers to
// the athletes' registration requests, which live in each archer's vet[0]
// (`Archivio::gareSeguite`).
#include "aree.h"
#include "server_impl.h"
#include "vet_atleta.h"

#include <QDate>

namespace srv {

namespace {

// The names of one list of `update_campi` as an object with empty values, in order.
Json campiDaLista(const QString &lista)
{
    // The split is on ", " exactly, so "Telefono, Taglia maglia" gives two names while "a,b" stays
    // one. Names are not trimmed, blank ones are skipped, and a repeated name collapses onto one
    // key.
    Json agg = Json::object();
    for (const QString &nome : lista.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
        if (!nome.trimmed().isEmpty())
            agg[nome.toStdString()] = "";
    }
    return agg;
}

Json baseDi(const Archivio &archivio)
{
    // The stored base record is used when it parses as a JSON object; otherwise the default record
    // stands in.
    std::optional<Json> b = leggiJson(archivio.base());
    if (!b || !b->is_object())
        b = recordBasePredefinito();
    return *b;
}

// vet[0] of a record (the calendar of the base record, the followed competitions of an
// archer), created when absent.
Json &primoVet(Json &vet)
{
    // Repairs the shape in place and returns a reference into `vet`, so whatever the caller writes
    // lands in the record it later saves.
    if (!vet.is_array())
        vet = Json::array();
    if (vet.empty())
        vet.push_back(Json::array());
    if (!vet[0].is_array())
        vet[0] = Json::array();
    return vet[0];
}

int turniDi(const Json &gara)
{
    const auto it = gara.find("turni");
    // Turns default to 1 when the value is missing, not an integer, or zero or less.
    return it != gara.end() && it->is_number_integer() && it->get<int>() > 0 ? it->get<int>() : 1;
}

// A linear search by code. Returning `lista.size()` means "not found", and every caller compares
// against it.
std::vector<Json>::size_type posizione(const Json &lista, const QString &codice)
{
    for (std::size_t i = 0; i < lista.size(); ++i) {
        if (testoJson(lista[i], "codice") == codice)
            return i;
    }
    return lista.size();
}

// The roles allowed to run the competition commands; "update_campi" takes only "A_".
const QStringList gestoriGare = {"A_", "Gg_"};

class AreaGareAdmin final : public Area {
public:
    explicit AreaGareAdmin(Server::Impl &d) : d(d) {}

    void registra() override;
    void seminaDemo(const ClubDemo &) override;

    QByteArray aggiornaCampi(Sessione &, const Argomenti &a);
    QByteArray aggiungiGara(Sessione &, const Argomenti &a);
    QByteArray eliminaGara(Sessione &, const Argomenti &a);
    QByteArray iscrizioni(Sessione &, const Argomenti &);
    QByteArray gareArciere(Sessione &, const Argomenti &a);
    QByteArray salvaGareArciere(Sessione &, const Argomenti &a);

private:
    void allineaCampiPersonali(const Json &prima, const Json &dopo);
    Server::Impl &d;
};

void AreaGareAdmin::registra()
{
    using C = AreaGareAdmin;
    const QStringList &r = gestoriGare;
    d.aggiungiComandi(this, {
        {"update_campi", &C::aggiornaCampi, {.campi = 5, .ruoli = {"A_"}, .crea = true}},
        {"aggiungi_gara", &C::aggiungiGara, {.campi = 2, .ruoli = r, .crea = true}},
        {"elimina_gara", &C::eliminaGara, {.campi = 1, .ruoli = r}},
        {"get_vet_iscritti_gare", &C::iscrizioni, {.ruoli = r}},
        {"get_gare_from_arciere", &C::gareArciere, {.campi = 1, .ruoli = r}},
        {"set_gare_from_arciere", &C::salvaGareArciere, {.campi = 2, .ruoli = r, .crea = true}},
    });
}

// Five lists of names joined by ", ": the personal fields, then the four bow types.
QByteArray AreaGareAdmin::aggiornaCampi(Sessione &, const Argomenti &a)
{
    if (!a.testoSenzaSeparatore(4))
        return no;
    Json base = baseDi(d.archivio);
    // The old personal fields are kept before they are overwritten, so `allineaCampiPersonali` can
    // tell which fields were removed.
    const Json prima = base.contains("agg") && base["agg"].is_object() ? base["agg"] : Json::object();
    base["agg"] = campiDaLista(a.testo(0));
    // `Archi` is padded to four entries from the default record, so indexes 0–3 below exist.
    // Entries past the fourth are left untouched.
    if (!base.contains("Archi") || !base["Archi"].is_array() || base["Archi"].size() < 4) {
        const Json modelli = recordBasePredefinito()["Archi"];
        if (!base.contains("Archi") || !base["Archi"].is_array())
            base["Archi"] = Json::array();
        for (std::size_t i = base["Archi"].size(); i < 4; ++i)
            base["Archi"].push_back(modelli[i]);
    }
    // Lists 1 to 4 become the `agg` of bows 0 to 3. A bow that is not an object is replaced by an
    // empty one first.
    for (int i = 0; i < 4; ++i) {
        Json &arco = base["Archi"][i];
        if (!arco.is_object())
            arco = Json::object();
        arco["agg"] = campiDaLista(a.testo(i + 1));
    }
    if (!d.archivio.salvaBase(scriviJson(base)))
        return no;
    // Archers are aligned only after the base is saved. A failed save changes no archer.
    allineaCampiPersonali(prima, base["agg"]);
    return ok;
}

// A competition of the national calendar joins the club calendar once.
QByteArray AreaGareAdmin::aggiungiGara(Sessione &, const Argomenti &a)
{
    const QString codice = a.testo(0).trimmed();
    // The number of turns must be an integer from 1 to `turniMassimi`.
    const std::optional<qint64> turni = a.intero(1, 1, turniMassimi);
    if (codice.isEmpty() || !turni)
        return no;
    const std::optional<RigaCalendario> g = d.archivio.garaCalendario(codice);
    if (!g)
        return no;
    Json base = baseDi(d.archivio);
    Json &calendario = primoVet(base["vet"]);
    // A code already in the club calendar is refused.
    if (posizione(calendario, codice) < calendario.size())
        return no;
    // Place, date and type are copied from the national row as it is now; later changes to that
    // row do not reach this copy.
    calendario.push_back(Json{{"codice", g->codice.toStdString()},
                              {"luogo", g->luogo.toStdString()},
                              {"data", g->data.toStdString()},
                              {"tipo", g->tipo.toStdString()},
                              {"turni", int(*turni)}});
    return d.archivio.salvaBase(scriviJson(base)) ? ok : no;
}

QByteArray AreaGareAdmin::eliminaGara(Sessione &, const Argomenti &a)
{
    Json base = baseDi(d.archivio);
    Json &calendario = primoVet(base["vet"]);
    // An unknown or blank code replies no, and nothing is saved.
    const auto i = posizione(calendario, a.testo(0).trimmed());
    if (i >= calendario.size())
        return no;
    calendario.erase(calendario.begin() + std::ptrdiff_t(i));
    return d.archivio.salvaBase(scriviJson(base)) ? ok : no;
}

QByteArray AreaGareAdmin::gareArciere(Sessione &, const Argomenti &a)
{
    const std::optional<QString> tessera = a.tessera(0);
    const std::optional<RigaArciere> r = tessera ? d.archivio.arciere(*tessera) : std::nullopt;
    if (!r)
        return no;
    // A `vet` that does not parse counts as an empty array. The reply is its `vet[0]`, or "[]"
    // when absent, and nothing is stored.
    Json vet = leggiJson(r->vet.toStdString()).value_or(Json::array());
    return QByteArray::fromStdString(scriviJson(primoVet(vet)));
}

// Replaces the archer's followed competitions; the archer's devices reload the record.
QByteArray AreaGareAdmin::salvaGareArciere(Sessione &s, const Argomenti &a)
{
    const std::optional<QString> numero = a.tessera(0);
    // The second argument must read as a JSON list; anything else, or an unknown card, replies no.
    const std::optional<Json> lista = a.json(1, '[');
    const std::optional<RigaArciere> r = numero ? d.archivio.arciere(*numero) : std::nullopt;
    if (!lista || !r)
        return no;
    const QString &tessera = *numero;
    Json vet = leggiJson(r->vet.toStdString()).value_or(Json::array());
    // `vet[0]` is replaced whole; the other `vet` entries keep their values.
    primoVet(vet) = *lista;
    const QString stamp = d.nuovoStamp();
    if (!d.archivio.aggiornaParte(tessera, ParteRecord::Vet, QByteArray::fromStdString(scriviJson(vet)), stamp))
        return no;
    // Devices are told only after the update is stored.
    d.avvisaArciere(tessera, 0);
    d.avvisaStaff(tessera, s.id);
    return ok;
}

// Every archer's `agg` follows the personal fields: a new field is added empty, a
// removed one goes only where it holds no value (what an archer wrote is kept).
void AreaGareAdmin::allineaCampiPersonali(const Json &prima, const Json &dopo)
{
    for (const RigaArciere &r : d.archivio.arcieri()) {
        Json dati = leggiJson(r.dati.toStdString()).value_or(Json::object());
        // A record whose `dati` is not an object is left alone.
        if (!dati.is_object())
            continue;
        if (!dati.contains("agg") || !dati["agg"].is_object())
            dati["agg"] = Json::object();
        Json &agg = dati["agg"];
        bool cambiato = false;
        for (auto it = dopo.begin(); it != dopo.end(); ++it)
            if (!agg.contains(it.key())) {
                agg[it.key()] = "";
                cambiato = true;
            }
        for (auto it = prima.begin(); it != prima.end(); ++it) {
            auto v = agg.find(it.key());
            // Removing "Taglia maglia" erases it where it is "" or null, but keeps "L" where an
            // archer filled it in.
            if (!dopo.contains(it.key()) && v != agg.end() && (v->is_null() || (v->is_string() && v->get<std::string>().empty()))) {
                agg.erase(v);
                cambiato = true;
            }
        }
        // Each changed archer is saved with a fresh stamp, and their devices are told only when
        // that save succeeds.
        if (cambiato
            && d.archivio.aggiornaParte(r.tessera, ParteRecord::Dati, QByteArray::fromStdString(scriviJson(dati)), d.nuovoStamp()))
            d.avvisaArciere(r.tessera, 0);
    }
}

// code -> [description, turns], each turn a list of ["<nome> <cognome>:\n<entry>",
// "<tessera>", "<stato_disiscrizione>"?], for the competitions with at least one
// request: the club calendar's order first, then the others in the order met.
QByteArray AreaGareAdmin::iscrizioni(Sessione &, const Argomenti &)
{
    // One competition of the reply: its description and one list of rows for each turn.
    struct Gara {
        std::string descrizione;
        std::vector<Json> turni;
    };
    std::vector<std::string> ordine;
    // Lookup is by code; `ordine` gives the reply order.
    std::map<std::string, Gara> gare;
    const auto descrizione = [](const Json &g) {
        QStringList parti;
        for (const char *chiave : {"luogo", "data", "tipo"}) {
            const QString t = testoJson(g, chiave).trimmed();
            if (!t.isEmpty())
                parti.append(t);
        }
        return parti.join(QStringLiteral(" • ")).toStdString();
    };
    // Returns the entry for a code, creating it on first sight. The description comes from the
    // first copy met.
    const auto garaPer = [&](const Json &g) -> Gara & {
        const std::string codice = testoJson(g, "codice").toStdString();
        auto it = gare.find(codice);
        if (it == gare.end()) {
            ordine.push_back(codice);
            it = gare.emplace(codice, Gara{descrizione(g), {}}).first;
        }
        return it->second;
    };

    Json base = baseDi(d.archivio);
    // Club calendar codes are registered first so that they lead the reply. They still drop out at
    // the end if nobody asked.
    for (const Json &g : primoVet(base["vet"])) {
        if (!testoJson(g, "codice").isEmpty())
            garaPer(g);
    }

    for (const GareSeguite &r : d.archivio.gareSeguite()) {
        const Json dati = leggiJson(r.dati.toStdString()).value_or(Json::object());
        const Json seguite = leggiJson(r.gare.toStdString()).value_or(Json::array());
        // Name comes before surname here, the opposite of the members' page.
        const QString nome = (testoJson(dati, "nome") + ' ' + testoJson(dati, "cognome")).trimmed();
        for (const Json &g : seguite) {
            if (!g.is_object() || testoJson(g, "codice").isEmpty() || !g.contains("partecipi") || !g["partecipi"].is_array())
                continue;
            const Json &partecipi = g["partecipi"];
            const Json stati = g.contains("stato_disiscrizione") && g["stato_disiscrizione"].is_array()
                                   ? g["stato_disiscrizione"] : Json::array();
            for (std::size_t t = 0; t < partecipi.size(); ++t) {
                if (!partecipi[t].is_string() || partecipi[t].get<std::string>().empty())
                    continue;
                Gara &gara = garaPer(g);
                // A competition with 3 turns and a request in turn 0 gets three turn lists, two of
                // them empty. A request at t=4 grows it to five.
                const std::size_t serve = std::max<std::size_t>(t + 1, std::size_t(turniDi(g)));
                if (gara.turni.size() < serve)
                    gara.turni.resize(serve, Json::array());
                // A row reads like "Mario Conrad:\nArco Nudo Master, Stato:🟢". Withdrawn entries
                // keep their "d:" prefix.
                Json riga = Json::array({(nome + QStringLiteral(":\n")).toStdString() + partecipi[t].get<std::string>(),
                                         r.tessera.toStdString()});
                // The state is added only when it is a string, so a row has two or three elements.
                if (t < stati.size() && stati[t].is_string())
                    riga.push_back(stati[t]);
                gara.turni[t].push_back(std::move(riga));
            }
        }
    }

    Json risposta = Json::object();
    for (const std::string &codice : ordine) {
        const Gara &g = gare[codice];
        // A code with no request yet, such as an untouched club calendar entry, is left out.
        if (g.turni.empty())
            continue;   // no request yet
        Json turni = Json::array();
        for (const Json &t : g.turni)
            turni.push_back(t);
        risposta[codice] = Json::array({g.descrizione, std::move(turni)});
    }
    return QByteArray::fromStdString(scriviJson(risposta));
}

Json garaDemo(const char *codice, const char *luogo, const QString &data, const char *tipo, const QStringList &partecipi,
              std::optional<QStringList> stati)
{
    // The number of turns is the number of entries given, including empty ones.
    Json g = Json{{"codice", codice}, {"luogo", luogo}, {"data", data.toStdString()}, {"tipo", tipo},
                  {"turni", int(partecipi.size())}};
    Json p = Json::array();
    for (const QString &x : partecipi)
        p.push_back(x.toStdString());
    g["partecipi"] = std::move(p);
    if (stati) {
        Json s = Json::array();
        for (const QString &x : *stati)
            s.push_back(x.toStdString());
        g["stato_disiscrizione"] = std::move(s);
    }
    return g;
}

// Fields out of alphabetical order, a three-turn competition with requests in every
// status, and an athlete whose surname ends in "d".
void AreaGareAdmin::seminaDemo(const ClubDemo &)
{
    // A date 75 days from today, shared by the club entry, the national row and every demo
    // request.
    const QString tra60 = QDate::currentDate().addDays(75).toString("dd/MM/yyyy");
    const char *luogo = "Palazzetto Comunale (Riva Bassa)";
    Json base = baseDi(d.archivio);
    Json agg = Json::object();
    agg["Telefono"] = "";
    agg["Taglia maglia"] = "";
    agg["Club di provenienza"] = "";
    base["agg"] = std::move(agg);
    Json &calendario = primoVet(base["vet"]);
    // The entry is added only when the code is absent, so seeding again does not duplicate it.
    if (posizione(calendario, "D0505") == calendario.size())
        calendario.push_back(Json{{"codice", "D0505"}, {"luogo", luogo}, {"data", tra60.toStdString()},
                                  {"tipo", "18 m"}, {"turni", 3}});
    d.archivio.salvaBase(scriviJson(base));

    // National calendar rows that the staff can add to the club calendar.
    const QString tra90 = QDate::currentDate().addDays(90).toString("dd/MM/yyyy");
    // Demo rows have type id 0 and an empty class, so type and class filters of the national
    // search leave them out.
    d.archivio.salvaGaraCalendario({"D0505", tra60, luogo, "18 m", "04003 - Arcieri Monte Alto", "Piemonte", 0, {}});
    d.archivio.salvaGaraCalendario({"R2X123", tra90, "Campo Sportivo (Colle Alto)", "1440 Round (FITA)",
                                  "04002 - Compagnia Arcieri Valle Verde", "Piemonte", 0, {}});

    // Replaces the archer's entry with the same code, or appends one. An unknown card is skipped.
    const auto aggiungiSeguita = [this](const QString &tessera, const Json &gara) {
        const std::optional<RigaArciere> r = d.archivio.arciere(tessera);
        if (!r)
            return;
        Json vet = leggiJson(r->vet.toStdString()).value_or(Json::array());
        Json &seguite = primoVet(vet);
        const auto i = posizione(seguite, testoJson(gara, "codice"));
        if (i < seguite.size())
            seguite[i] = gara;
        else
            seguite.push_back(gara);
        d.archivio.aggiornaParte(tessera, ParteRecord::Vet, QByteArray::fromStdString(scriviJson(vet)), d.nuovoStamp());
    };
    // The empty second entry is skipped by both registration views.
    aggiungiSeguita("100001", garaDemo("D0505", luogo, tra60, "18 m",
                                       {"Arco Olimpico Seniores, Stato:🟢", "", "Arco Olimpico Seniores, Stato:🟠"},
                                       QStringList{"", "", ""}));
    // The withdrawn second entry carries the stored state "⏳".
    aggiungiSeguita("100004", garaDemo("D0505", luogo, tra60, "18 m",
                                       {"Arco Olimpico Juniores, Note: arrivo alle 9, Stato:⏳", "d:Arco Olimpico Juniores, Stato:🟢",
                                        "Arco Olimpico Juniores, Stato:🔴"},
                                       QStringList{"", "⏳", ""}));

    const QString tessera = QStringLiteral("100041");   // 100009 is the second administrator
    // The archer is created only when the card is not there yet.
    if (!d.archivio.arciere(tessera)) {
        Json r = Json::object();
        r["tessera"] = tessera.toStdString();
        r["nome"] = "Mario";
        r["cognome"] = "Conrad";
        r["data_di_nascita"] = "03/10/1968";
        r["mano"] = "Destro";
        r["classe"] = "Master";
        r["categoria"] = "Arco Nudo";
        r["Societa"] = "A.S.D. Arcieri del Borgo";
        r["agg"] = Json{{"Telefono", ""}, {"Taglia maglia", "L"}, {"Club di provenienza", ""}};
        r["Archi"] = Json::array();
        // `vet` holds three empty lists and a string.
        r["vet"] = Json::array({Json::array(), Json::array(), Json::array(), ""});
        d.q->aggiungiArciere(tessera, QStringLiteral("conrad123"), QString(), scriviJson(r));
    }
    // With no state list, the withdrawn entry shows "⏳" on the members' page, and its row in
    // `iscrizioni` has two elements.
    aggiungiSeguita(tessera, garaDemo("D0505", luogo, tra60, "18 m",
                                      {"Arco Nudo Master, Note: 2nd: pomeriggio, Stato:⏳", "d:Arco Nudo Master, Stato:🟢",
                                       "Arco Nudo Master, Stato:🟢"},
                                      std::nullopt));
}

} // namespace

std::unique_ptr<Area> areaGareAdmin(Server::Impl &d) { return std::make_unique<AreaGareAdmin>(d); }

// Stores the given text as the base record.
void Server::impostaBase(const std::string &recordJson) { d->archivio.salvaBase(recordJson); }

std::string Server::base() const { return d->archivio.base(); }

} // namespace srv
