// Club administration: the archer list, new archers with a generated password,
// role lists, profile photos for the staff, removal and certificate expiries.
// Every command checks the login's roles here, whatever the client shows.
#include "password.h"
#include "server_impl.h"

#include <QDate>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <string_view>

namespace srv {

namespace {

const QByteArray no = "no";

QString testo(const QByteArray &b) { return QString::fromUtf8(b); }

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

} // namespace

Json Server::Impl::altreChiaviRuoli() const
{
    const std::optional<Json> j = leggiJson(archivio.impostazione(chiaveAltreRuoli).toStdString());
    return j && j->is_object() ? *j : Json::object();
}

void Server::Impl::registraComandiAdmin()
{
    auto &c = comandi;

    // Assistance: an administrator's session acts for another (non-administrator) archer
    // until the next login on it.
    c["login_admin"] = {.campi = 1, .ruoli = {"A_"}, .gestore = [this](Sessione &s, const QList<QByteArray> &a) -> QByteArray {
                            const QString tessera = testo(a[0]).trimmed();
                            if (tessera == s.tesseraLogin)
                                return no;
                            auto r = archivio.arciere(tessera);
                            if (!r || tieneRuolo(r->ruoli, "A_"))
                                return no;
                            s.tesseraAttiva = tessera;
                            registra(QString("#%1 %2 assiste %3").arg(s.id).arg(s.tesseraLogin, perRegistro(tessera)));
                            return testoRuoli(r->ruoli).toUtf8();
                        }};

    // [tessera, cognome, nome, expiry or null] of every archer, then the base row.
    c["get_tessere"] = {0, Accesso::Login, ruoliElencoArcieri, {}, [this](Sessione &, const QList<QByteArray> &) -> QByteArray {
                            Json lista = Json::array();
                            for (const RigaArciere &r : archivio.arcieri()) {
                                const Json d = datiDi(r);
                                const auto sc = d.find("Scadenza_visita_media");
                                lista.push_back(Json::array({r.tessera.toStdString(), testoJson(d, "cognome").toStdString(),
                                                             testoJson(d, "nome").toStdString(),
                                                             sc != d.end() && sc->is_string() ? *sc : Json()}));
                            }
                            lista.push_back(Json::array({"0", "base", "base", nullptr}));
                            return QByteArray::fromStdString(scriviJson(lista));
                        }};

    // Only the hash is kept, pending for this administrator until `new_arciere` uses it.
    c["get_new_password"] = {
        .campi = 0, .accesso = Accesso::Login, .ruoli = {"A_", "Ga_"},
        .differito = [this](Sessione &s, const QList<QByteArray> &) -> QFuture<QByteArray> {
            const QString p = passwordCasuale();
            auto calcolo = [p, iterazioni = opzioni.iterazioniPbkdf2] { return hashPassword(p, iterazioni); };
            return QtConcurrent::run(calcolo).then(q, [this, id = s.id, admin = s.tesseraLogin, p](const QString &hash) {
                passwordInAttesa.insert(admin, hash);
                registra(QString("#%1 password generata per %2").arg(id).arg(admin));
                return p.toUtf8();
            });
        }};

    Comando nuovo{3, Accesso::Login, {"A_", "Ga_"}, {}, [this](Sessione &s, const QList<QByteArray> &a) -> QByteArray {
                      const QString nome = testo(a[0]).trimmed(), cognome = testo(a[1]).trimmed(),
                                    tessera = testo(a[2]).trimmed();
                      // A card number is a whole number: it names files and logs in.
                      if (nome.isEmpty() || cognome.isEmpty() || tessera.isEmpty()
                          || !std::all_of(tessera.begin(), tessera.end(), [](QChar c) { return c >= '0' && c <= '9'; }))
                          return no;
                      if (archivio.arciere(tessera))
                          return "No";
                      const auto attesa = passwordInAttesa.constFind(s.tesseraLogin);
                      if (attesa == passwordInAttesa.constEnd())
                          return no;
                      Json dati = Json::object();
                      dati["tessera"] = tessera.toStdString();
                      dati["nome"] = nome.toStdString();
                      dati["cognome"] = cognome.toStdString();
                      Json agg = Json::object();
                      if (std::optional<Json> base = leggiJson(archivio.base()); base && base->is_object())
                          if (auto it = base->find("agg"); it != base->end() && it->is_object())
                              for (auto &[k, v] : it->items())
                                  agg[k] = "";
                      dati["agg"] = std::move(agg);
                      RigaArciere r;
                      r.tessera = tessera;
                      r.hashPassword = *attesa;
                      r.dati = QByteArray::fromStdString(scriviJson(dati));
                      r.stamp = nuovoStamp();
                      r.tokenNotifica = QString::number(QRandomGenerator::system()->generate64(), 16)
                                        + QString::number(QRandomGenerator::system()->generate64(), 16);
                      if (!archivio.salvaArciere(r))
                          return no;
                      passwordInAttesa.remove(s.tesseraLogin);
                      registra(QString("#%1 %2 crea l'arciere %3").arg(s.id).arg(s.tesseraLogin, tessera));
                      return "ok";
                  }};
    nuovo.crea = true;
    c["new_arciere"] = nuovo;

    // The lists of the stored roles, then the keys the server does not use, as they came.
    c["get_ruoli"] = {0, Accesso::Login, {"A_"}, {}, [this](Sessione &, const QList<QByteArray> &) -> QByteArray {
                          Json mappa = Json::object();
                          for (const ListaRuolo &l : listeRuoli)
                              mappa[l.chiave] = Json::array();
                          for (const RigaArciere &r : archivio.arcieri())
                              for (const ListaRuolo &l : listeRuoli)
                                  if (tieneRuolo(r.ruoli, l.token))
                                      mappa[l.chiave].push_back(r.tessera.toStdString());
                          const Json altre = altreChiaviRuoli();
                          for (auto &[k, v] : altre.items())
                              if (!mappa.contains(k))
                                  mappa[k] = v;
                          return QByteArray::fromStdString(scriviJson(mappa));
                      }};

    // Rebuilds every archer's roles from the lists; the administrators and the
    // requester keep theirs, a list left out keeps its role as stored. Sessions
    // already open keep their roles until their next login.
    c["set_ruoli"] = {1, Accesso::Login, {"A_"}, {}, [this](Sessione &s, const QList<QByteArray> &a) -> QByteArray {
                          const std::optional<Json> mappa = leggiJson(a[0].toStdString());
                          if (!mappa || !mappa->is_object())
                              return no;
                          Json altre = Json::object();
                          for (auto &[k, v] : mappa->items()) {
                              const bool nota = std::any_of(listeRuoli.begin(), listeRuoli.end(),
                                                            [&](const ListaRuolo &l) { return k == l.chiave; });
                              if (!nota) {
                                  altre[k] = v;
                                  continue;
                              }
                              if (!v.is_array()
                                  || !std::all_of(v.begin(), v.end(), [](const Json &t) { return t.is_string(); }))
                                  return no;
                          }
                          std::vector<std::pair<QString, QString>> nuovi;
                          for (const RigaArciere &r : archivio.arcieri()) {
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
                          if (!archivio.salvaRuoli(nuovi)
                              || !archivio.salvaImpostazione(chiaveAltreRuoli, QString::fromStdString(scriviJson(altre))))
                              return no;
                          registra(QString("#%1 %2 aggiorna i ruoli di %3 arcieri").arg(s.id).arg(s.tesseraLogin).arg(nuovi.size()));
                          return "ok";
                      }};

    // The pending generated password becomes the archer's; never for oneself or an administrator.
    Comando reimposta{1, Accesso::Login, {"A_"}, {}, [this](Sessione &s, const QList<QByteArray> &a) -> QByteArray {
                          const QString tessera = testo(a[0]).trimmed();
                          if (tessera.isEmpty() || tessera == s.tesseraLogin)
                              return no;
                          const auto r = archivio.arciere(tessera);
                          if (!r || tieneRuolo(r->ruoli, "A_"))
                              return no;
                          const auto attesa = passwordInAttesa.constFind(s.tesseraLogin);
                          if (attesa == passwordInAttesa.constEnd() || !archivio.salvaHashPassword(tessera, *attesa))
                              return no;
                          passwordInAttesa.remove(s.tesseraLogin);
                          registra(QString("#%1 %2 reimposta la password di %3").arg(s.id).arg(s.tesseraLogin, tessera));
                          return "ok";
                      }};
    reimposta.crea = true;
    c["reset_password"] = reimposta;

    c["get_foto_profilo_arciere_for_admin"] = {
        1, Accesso::Login, {"A_", "Am_"}, {}, [this](Sessione &, const QList<QByteArray> &a) -> QByteArray {
            const std::optional<QByteArray> f = archivio.fotoProfiloAdmin(testo(a[0]).trimmed());
            return f ? f->toBase64() : QByteArray("No");
        }};

    // Never an administrator, never one's own card.
    c["delate_arciere"] = {1, Accesso::Login, {"A_", "Ga_"}, {}, [this](Sessione &s, const QList<QByteArray> &a) -> QByteArray {
                               const QString tessera = testo(a[0]).trimmed();
                               if (tessera.isEmpty() || tessera == s.tesseraLogin || tessera == s.tesseraAttiva)
                                   return no;
                               const auto r = archivio.arciere(tessera);
                               if (!r || tieneRuolo(r->ruoli, "A_"))
                                   return no;
                               if (!archivio.eliminaArciere(tessera))
                                   return no;
                               registra(QString("#%1 %2 elimina l'arciere %3").arg(s.id).arg(s.tesseraLogin, tessera));
                               return "ok";
                           }};

    c["set_scadenza_certificato_medico_atleta"] = {
        2, Accesso::Login, {"A_"}, {}, [this](Sessione &s, const QList<QByteArray> &a) -> QByteArray {
            const QString tessera = testo(a[0]).trimmed(), data = testo(a[1]).trimmed();
            if (data.size() != 10 || !QDate::fromString(data, "yyyy-MM-dd").isValid())
                return no;
            const auto r = archivio.arciere(tessera);
            if (!r)
                return no;
            Json dati = datiDi(*r);
            dati["Scadenza_visita_media"] = data.toStdString();
            if (!archivio.aggiornaParte(tessera, ParteRecord::Dati, QByteArray::fromStdString(scriviJson(dati)),
                                        nuovoStamp()))
                return no;
            avvisaArciere(tessera, s.tesseraAttiva == tessera ? s.id : 0);
            return "Ok";
        }};
}

// About thirty archers around the role accounts: certificates expired, due in days,
// far off and absent, counted from the seeding day; a second administrator.
void Server::Impl::seminaDemoAdmin()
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
        q->aggiungiArciere(tessera, "socio123", "", scriviJson(r));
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
    q->aggiungiArciere("100009", "admin2123", "A_", scriviJson(admin));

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
    q->aggiungiArciere("100040", "staff123", "Am_Gg_Ga_Gb_Gm_C_", scriviJson(staff));
    // A key of the role map that the client leaves as it is.
    archivio.salvaImpostazione(chiaveAltreRuoli, QStringLiteral(R"({"Ospiti":["100020"]})"));
}

} // namespace srv
