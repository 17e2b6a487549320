// Club administration: the archer list, new archers with a generated password,
// role lists, profile photos for the staff, removal, certificate expiries and the
// assistance of an archer.
// Every command checks the login's roles here, whatever the client shows.
#include "aree.h"
#include "lavoro_altrove.h"
#include "password.h"
#include "server_impl.h"

#include <QDate>
#include <QRandomGenerator>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <string_view>

namespace srv {

namespace {

bool tieneRuolo(const QString &ruoli, const char *token)
{
    return normalizzaRuoli(ruoli).split('_', Qt::SkipEmptyParts).contains(QString::fromLatin1(token).chopped(1));
}

// Keys of the role lists and the token each stands for.
struct ListaRuolo {
    const char *chiave, *token;
};
constexpr std::array<ListaRuolo, 7> listeRuoli = {{{"Admin", "A_"},
                                                   {"Istruttori", "Am_"},
                                                   {"Gestore_gare", "Gg_"},
                                                   {"Gestore_atleti", "Ga_"},
                                                   {"Gestore_bacheca", "Gb_"},
                                                   {"Gestore_magazzino", "Gm_"},
                                                   {"Contabile", "C_"}}};

// The roles whose pages list the archers: athletes, instructors, warehouse, accounting.
const QStringList ruoliElencoArcieri = {"A_", "Am_", "Ga_", "Gm_", "C_"};

QString passwordCasuale()
{
    static const char alfabeto[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    constexpr int n = int(sizeof(alfabeto)) - 1;
    QString p;
    for (int i = 0; i < 10; ++i)
        p += QLatin1Char(alfabeto[QRandomGenerator::system()->bounded(n)]);
    return p;
}

// Keys of the role map that the server does not use, kept as they came.
const QString chiaveAltreRuoli = QStringLiteral("mappa_ruoli_altre_chiavi");

Json datiDi(const RigaArciere &r)
{
    std::optional<Json> d = leggiJson(r.dati.toStdString());
    return d && d->is_object() ? *d : Json::object();
}

class AreaAdmin final : public Area {
public:
    explicit AreaAdmin(Server::Impl &d) : d(d) {}

    void registra() override;
    void seminaDemo(const ClubDemo &) override;

    QByteArray tessere(Sessione &, const Argomenti &);
    QFuture<QByteArray> nuovaPassword(Sessione &s, const Argomenti &);
    QByteArray nuovoArciere(Sessione &s, const Argomenti &a);
    QByteArray ruoli(Sessione &, const Argomenti &);
    QByteArray impostaRuoli(Sessione &s, const Argomenti &a);
    QByteArray reimpostaPassword(Sessione &s, const Argomenti &a);
    QByteArray fotoProfilo(Sessione &, const Argomenti &a);
    QByteArray eliminaArciere(Sessione &s, const Argomenti &a);
    QByteArray scadenzaCertificato(Sessione &s, const Argomenti &a);
    QByteArray assisti(Sessione &s, const Argomenti &a);

private:
    Json altreChiaviRuoli() const;   // role-map keys the server does not use
    Server::Impl &d;
    // Generated passwords, hashed, waiting for `new_arciere` or `reset_password`; keyed
    // by the administrator's card, so that a re-login keeps the pairing.
    QHash<QString, QString> m_passwordInAttesa;
};

void AreaAdmin::registra()
{
    using C = AreaAdmin;
    d.aggiungiComandi(this, {
        {"get_tessere", &C::tessere, {.ruoli = ruoliElencoArcieri}},
        {.nome = "get_new_password", .regole = {.ruoli = {"A_", "Ga_"}}, .differito = &C::nuovaPassword},
        {"new_arciere", &C::nuovoArciere, {.campi = 3, .ruoli = {"A_", "Ga_"}, .crea = true}},
        {"get_ruoli", &C::ruoli, {.ruoli = {"A_"}}},
        {"set_ruoli", &C::impostaRuoli, {.campi = 1, .ruoli = {"A_"}, .cambiaRuoli = true}},
        {"reset_password", &C::reimpostaPassword, {.campi = 1, .ruoli = {"A_"}, .crea = true}},
        {"get_foto_profilo_arciere_for_admin", &C::fotoProfilo, {.campi = 1, .ruoli = {"A_", "Am_"}}},
        {"delate_arciere", &C::eliminaArciere, {.campi = 1, .ruoli = {"A_", "Ga_"}}},
        {"set_scadenza_certificato_medico_atleta", &C::scadenzaCertificato, {.campi = 2, .ruoli = {"A_"}}},
        {"login_admin", &C::assisti, {.campi = 1, .ruoli = {"A_"}}},
    });
}

// About thirty archers around the role accounts: certificates expired, due in days,
// far off and absent, counted from the seeding day; a second administrator.
void AreaAdmin::seminaDemo(const ClubDemo &)
{
    struct Socio {
        const char *nome, *cognome;
        int giorni;   // certificate expiry from today; 9999 = none
    };
    static constexpr Socio soci[] = {
        {"Francesca", "Russo", -40},  {"Davide", "Marino", -3},   {"Chiara", "Bruno", 0},
        {"Matteo", "Costa", 5},       {"Silvia", "Fontana", 12},  {"Alessandro", "Rizzo", 25},
        {"Martina", "Lombardi", 90},  {"Simone", "Moretti", 200}, {"Federica", "Barbieri", 400},
        {"Andrea", "Galli", 9999},    {"Valentina", "Mariani", 9999}, {"Lorenzo", "Rinaldi", -200},
        {"Giorgia", "Caruso", 33},    {"Riccardo", "Ferrara", 150}, {"Alice", "Santoro", 9999},
        {"Tommaso", "Leone", 2},      {"Beatrice", "Longo", -1},  {"Gabriele", "Gentile", 60},
        {"Camilla", "Martinelli", 300}, {"Nicola", "Vitale", 9999}, {"Sofia", "Serra", 18},
    };
    const QDate oggi = QDate::currentDate();
    // The personal data their pages show, varied by member.
    const char *classi[] = {"Seniores", "Master", "Juniores", "Allievo"};
    const char *categorie[] = {"Arco Olimpico", "Arco Compound", "Arco Nudo", "Arco Longbow", "Arco Istintivo"};
    int n = 10;
    for (const Socio &p : soci) {
        const int i = n - 10;
        const QString tessera = QString::number(100000 + n++);
        Json r = Json::object();
        r["tessera"] = tessera.toStdString();
        r["nome"] = p.nome;
        r["cognome"] = p.cognome;
        r["data_di_nascita"] = QDate(1960 + i * 2, i % 12 + 1, i % 27 + 1).toString("dd/MM/yyyy").toStdString();
        r["mano"] = i % 5 == 3 ? "Sinistro" : "Destro";
        if (p.giorni != 9999)
            r["Scadenza_visita_media"] = oggi.addDays(p.giorni).toString("yyyy-MM-dd").toStdString();
        r["classe"] = classi[i % 4];
        r["categoria"] = categorie[i % 5];
        r["Societa"] = "A.S.D. Arcieri del Borgo";
        r["agg"] = Json{{"Taglia maglia", ""}, {"Telefono", ""}};
        d.q->aggiungiArciere(tessera, "socio123", "", scriviJson(r));
    }
    Json admin = Json::object();
    admin["tessera"] = "100009";
    admin["nome"] = "Laura";
    admin["cognome"] = "Pellegrini";
    admin["data_di_nascita"] = "22/02/1975";
    admin["mano"] = "Destro";
    admin["Scadenza_visita_media"] = oggi.addDays(-10).toString("yyyy-MM-dd").toStdString();
    admin["classe"] = "Master";
    admin["categoria"] = "Arco Olimpico";
    admin["Societa"] = "A.S.D. Arcieri del Borgo";
    d.q->aggiungiArciere("100009", "admin2123", "A_", scriviJson(admin));

    // A member holding every role the administrator's switches grant.
    Json staff = Json::object();
    staff["tessera"] = "100040";
    staff["nome"] = "Giorgio";
    staff["cognome"] = "Esposito";
    staff["data_di_nascita"] = "07/09/1983";
    staff["mano"] = "Sinistro";
    staff["Scadenza_visita_media"] = oggi.addDays(45).toString("yyyy-MM-dd").toStdString();
    staff["classe"] = "Master";
    staff["categoria"] = "Arco Compound";
    staff["Societa"] = "A.S.D. Arcieri del Borgo";
    d.q->aggiungiArciere("100040", "staff123", "Am_Gg_Ga_Gb_Gm_C_", scriviJson(staff));
    // A key of the role map that the client leaves as it is.
    d.archivio.salvaImpostazione(chiaveAltreRuoli, QStringLiteral(R"({"Ospiti":["100020"]})"));
}

Json AreaAdmin::altreChiaviRuoli() const
{
    const std::optional<Json> j = leggiJson(d.archivio.impostazione(chiaveAltreRuoli).toStdString());
    return j && j->is_object() ? *j : Json::object();
}

// [tessera, cognome, nome, expiry or null] of every archer, then the base row.
QByteArray AreaAdmin::tessere(Sessione &, const Argomenti &)
{
    Json lista = Json::array();
    for (const RigaArciere &r : d.archivio.arcieri()) {
        const Json dati = datiDi(r);
        const auto sc = dati.find("Scadenza_visita_media");
        lista.push_back(Json::array({r.tessera.toStdString(), testoJson(dati, "cognome").toStdString(),
                                     testoJson(dati, "nome").toStdString(),
                                     sc != dati.end() && sc->is_string() ? *sc : Json()}));
    }
    lista.push_back(Json::array({"0", "base", "base", nullptr}));
    return QByteArray::fromStdString(scriviJson(lista));
}

// Only the hash is kept, pending for this administrator until `new_arciere` uses it.
QFuture<QByteArray> AreaAdmin::nuovaPassword(Sessione &s, const Argomenti &)
{
    const QString p = passwordCasuale();
    auto calcolo = [p, iterazioni = d.opzioni.iterazioniPbkdf2] { return hashPassword(p, iterazioni); };
    auto promessa = std::make_shared<QPromise<QByteArray>>();
    promessa->start();
    QFuture<QByteArray> risposta = promessa->future();
    lavoraAltrove(*QThreadPool::globalInstance(), d.q, calcolo,
                  [this, id = s.id, admin = s.tesseraLogin, p, promessa](const QString &hash) {
                      m_passwordInAttesa.insert(admin, hash);
                      d.registra(QString("#%1 password generata per %2").arg(id).arg(admin));
                      promessa->addResult(p.toUtf8());
                      promessa->finish();
                  });
    return risposta;
}

QByteArray AreaAdmin::nuovoArciere(Sessione &s, const Argomenti &a)
{
    const QString nome = a.testo(0).trimmed(), cognome = a.testo(1).trimmed();
    const std::optional<QString> numero = a.tessera(2);
    // A card number is a whole number: it names files and logs in.
    if (nome.isEmpty() || cognome.isEmpty() || !numero
        || !std::all_of(numero->begin(), numero->end(), [](QChar c) { return c >= '0' && c <= '9'; }))
        return no;
    const QString &tessera = *numero;
    if (d.archivio.arciere(tessera))
        return nessuno;
    const auto attesa = m_passwordInAttesa.constFind(s.tesseraLogin);
    if (attesa == m_passwordInAttesa.constEnd())
        return no;
    Json dati = Json::object();
    dati["tessera"] = tessera.toStdString();
    dati["nome"] = nome.toStdString();
    dati["cognome"] = cognome.toStdString();
    Json agg = Json::object();
    if (std::optional<Json> base = leggiJson(d.archivio.base()); base && base->is_object())
        if (auto it = base->find("agg"); it != base->end() && it->is_object())
            for (auto &[k, v] : it->items())
                agg[k] = "";
    dati["agg"] = std::move(agg);
    RigaArciere r;
    r.tessera = tessera;
    r.hashPassword = *attesa;
    r.dati = QByteArray::fromStdString(scriviJson(dati));
    r.stamp = d.nuovoStamp();
    r.tokenNotifica = QString::number(QRandomGenerator::system()->generate64(), 16)
                      + QString::number(QRandomGenerator::system()->generate64(), 16);
    if (!d.archivio.salvaArciere(r))
        return no;
    m_passwordInAttesa.remove(s.tesseraLogin);
    d.registra(QString("#%1 %2 crea l'arciere %3").arg(s.id).arg(s.tesseraLogin, tessera));
    d.push(avvisoDi(tokenArcieri, tessera), {.letture = {"get_tessere"}, .escludi = s.id});
    return ok;
}

// The lists of the stored roles, then the keys the server does not use, as they came.
QByteArray AreaAdmin::ruoli(Sessione &, const Argomenti &)
{
    Json mappa = Json::object();
    for (const ListaRuolo &l : listeRuoli)
        mappa[l.chiave] = Json::array();
    for (const RigaArciere &r : d.archivio.arcieri())
        for (const ListaRuolo &l : listeRuoli)
            if (tieneRuolo(r.ruoli, l.token))
                mappa[l.chiave].push_back(r.tessera.toStdString());
    const Json altre = altreChiaviRuoli();
    for (auto &[k, v] : altre.items())
        if (!mappa.contains(k))
            mappa[k] = v;
    return QByteArray::fromStdString(scriviJson(mappa));
}

// Rebuilds every archer's roles from the lists; the administrators and the requester
// keep theirs, a list left out keeps its role as stored. Sessions already open read
// their roles again once this has run (`.cambiaRuoli`).
QByteArray AreaAdmin::impostaRuoli(Sessione &s, const Argomenti &a)
{
    const std::optional<Json> mappa = a.json(0, '{');
    if (!mappa)
        return no;
    Json altre = Json::object();
    for (auto &[k, v] : mappa->items()) {
        const bool nota = std::any_of(listeRuoli.begin(), listeRuoli.end(),
                                      [&c = k](const ListaRuolo &l) { return c == l.chiave; });
        if (!nota) {
            altre[k] = v;
            continue;
        }
        if (!v.is_array() || !std::all_of(v.begin(), v.end(), [](const Json &t) { return t.is_string(); }))
            return no;
    }
    std::vector<std::pair<QString, QString>> nuovi;
    for (const RigaArciere &r : d.archivio.arcieri()) {
        if (r.tessera == s.tesseraLogin)
            continue;
        const std::string tessera = r.tessera.toStdString();
        QString ruoli;
        for (const ListaRuolo &l : listeRuoli) {
            const auto lista = mappa->find(l.chiave);
            const bool ha = std::string_view(l.token) == "A_" || lista == mappa->end()
                                ? tieneRuolo(r.ruoli, l.token)
                                : std::find(lista->begin(), lista->end(), Json(tessera)) != lista->end();
            if (ha)
                ruoli += QLatin1String(l.token);
        }
        if (ruoli != normalizzaRuoli(r.ruoli))
            nuovi.emplace_back(r.tessera, ruoli);
    }
    if (!d.archivio.salvaRuoli(nuovi)
        || !d.archivio.salvaImpostazione(chiaveAltreRuoli, QString::fromStdString(scriviJson(altre))))
        return no;
    d.registra(QString("#%1 %2 aggiorna i ruoli di %3 arcieri").arg(s.id).arg(s.tesseraLogin).arg(nuovi.size()));
    return ok;
}

// The pending generated password becomes the archer's; never for oneself or an
// administrator. The archer's open sessions end.
QByteArray AreaAdmin::reimpostaPassword(Sessione &s, const Argomenti &a)
{
    const std::optional<QString> tessera = a.tessera(0);
    if (!tessera || *tessera == s.tesseraLogin)
        return no;
    const auto r = d.archivio.arciere(*tessera);
    if (!r || tieneRuolo(r->ruoli, "A_"))
        return no;
    const auto attesa = m_passwordInAttesa.constFind(s.tesseraLogin);
    if (attesa == m_passwordInAttesa.constEnd() || !d.archivio.salvaHashPassword(*tessera, *attesa))
        return no;
    m_passwordInAttesa.remove(s.tesseraLogin);
    d.registra(QString("#%1 %2 reimposta la password di %3").arg(s.id).arg(s.tesseraLogin, *tessera));
    d.avvisaChiusura(*tessera, motivoPasswordCambiata);
    d.chiudiSessioniDi(*tessera);
    return ok;
}

QByteArray AreaAdmin::fotoProfilo(Sessione &, const Argomenti &a)
{
    const std::optional<QString> tessera = a.tessera(0);
    const std::optional<QByteArray> f = tessera ? d.archivio.fotoProfiloAdmin(*tessera) : std::nullopt;
    return f ? f->toBase64() : nessuno;
}

// Never an administrator, never one's own card. The archer's open sessions end, and so
// do the administrators' assisting it.
QByteArray AreaAdmin::eliminaArciere(Sessione &s, const Argomenti &a)
{
    const std::optional<QString> tessera = a.tessera(0);
    if (!tessera || *tessera == s.tesseraLogin || *tessera == s.tesseraAttiva)
        return no;
    const auto r = d.archivio.arciere(*tessera);
    if (!r || tieneRuolo(r->ruoli, "A_"))
        return no;
    if (!d.archivio.eliminaArciere(*tessera))
        return no;
    d.registra(QString("#%1 %2 elimina l'arciere %3").arg(s.id).arg(s.tesseraLogin, *tessera));
    d.avvisaChiusura(*tessera, motivoTesseraEliminata);
    d.chiudiSessioniDi(*tessera, 0, true);
    d.push(avvisoDi(tokenArcieri, *tessera), {.letture = {"get_tessere"}, .escludi = s.id});
    return ok;
}

QByteArray AreaAdmin::scadenzaCertificato(Sessione &s, const Argomenti &a)
{
    const std::optional<QString> tessera = a.tessera(0), data = a.data(1);
    const auto r = tessera && data ? d.archivio.arciere(*tessera) : std::nullopt;
    if (!r)
        return no;
    Json dati = datiDi(*r);
    dati["Scadenza_visita_media"] = data->toStdString();
    if (!d.archivio.aggiornaParte(*tessera, ParteRecord::Dati, QByteArray::fromStdString(scriviJson(dati)), d.nuovoStamp()))
        return no;
    d.avvisaArciere(*tessera, s.tesseraAttiva == *tessera ? s.id : 0);
    return "Ok";
}

// Assistance: an administrator's session acts for another (non-administrator) archer
// until the next login on it.
QByteArray AreaAdmin::assisti(Sessione &s, const Argomenti &a)
{
    const std::optional<QString> tessera = a.tessera(0);
    if (!tessera || *tessera == s.tesseraLogin)
        return no;
    auto r = d.archivio.arciere(*tessera);
    if (!r || tieneRuolo(r->ruoli, "A_"))
        return no;
    d.impostaTessere(s, s.tesseraLogin, *tessera);
    d.registra(QString("#%1 %2 assiste %3").arg(s.id).arg(s.tesseraLogin, perRegistro(*tessera)));
    return testoRuoli(r->ruoli).toUtf8();
}

} // namespace

std::unique_ptr<Area> areaAdmin(Server::Impl &d) { return std::make_unique<AreaAdmin>(d); }

} // namespace srv
