// The command table: name -> number of arguments, access rule, handler.
#include "password.h"
#include "server_impl.h"

#include <array>

namespace srv {

namespace {

// Canonical order of the role tokens in a roles text.
constexpr std::array<const char *, 7> tokenRuoli = {"A_", "Am_", "Gg_", "Ga_", "Gb_", "Gm_", "C_"};

const QString troppiTentativi = QStringLiteral("Troppi tentativi, riprova tra qualche minuto.");

// Splits the arguments after the name into exactly `campi` fields, the last one taking
// the rest; nullopt when there are fewer.
std::optional<QStringList> dividiCampi(const QString &testo, int campi)
{
    const qsizetype sep = testo.indexOf("||");
    if (campi == 0)
        return sep < 0 ? std::optional<QStringList>(QStringList()) : std::nullopt;
    if (sep < 0)
        return std::nullopt;
    QStringList campiTrovati;
    qsizetype da = sep + 2;
    for (int i = 0; i < campi - 1; ++i) {
        const qsizetype fine = testo.indexOf("||", da);
        if (fine < 0)
            return std::nullopt;
        campiTrovati.append(testo.mid(da, fine - da));
        da = fine + 2;
    }
    campiTrovati.append(testo.mid(da));
    return campiTrovati;
}

bool haRuolo(const QString &ruoli, const QString &token)
{
    if (token.isEmpty())
        return true;
    return normalizzaRuoli(ruoli).split('_', Qt::SkipEmptyParts).contains(token.chopped(1));
}

std::optional<int> intero(const QString &s, int minimo, int massimo)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    if (!ok || v < minimo || v > massimo)
        return std::nullopt;
    return v;
}

} // namespace

QString normalizzaRuoli(const QString &ruoli)
{
    const QStringList parti = ruoli.split('_', Qt::SkipEmptyParts);
    QString out;
    for (const char *t : tokenRuoli) {
        const QString nome = QString::fromLatin1(t).chopped(1);
        if (parti.contains(nome))
            out += QLatin1String(t);
    }
    return out;
}

QString testoRuoli(const QString &ruoli)
{
    const QString r = normalizzaRuoli(ruoli);
    return r.isEmpty() ? QString::fromLatin1(ruoliAtleta) : r;
}

QString Server::Impl::mascherato(const QString &testo) const
{
    const QString nome = testo.section("||", 0, 0);
    auto it = comandi.constFind(nome);
    if (it == comandi.constEnd() || it->segreti.isEmpty())
        return testo;
    // Mask the secret positions of whatever fields are present.
    QStringList parti = testo.split("||");
    QStringList campi = parti.mid(1);
    if (campi.size() > it->campi) {
        const QString resto = campi.mid(it->campi - 1).join("||");
        campi = campi.mid(0, it->campi - 1);
        campi.append(resto);
    }
    for (int i : it->segreti)
        if (i < campi.size())
            campi[i] = "***";
    return nome + (campi.isEmpty() ? QString() : "||" + campi.join("||"));
}

std::optional<QString> Server::Impl::rispondi(Sessione &s, const QString &testo)
{
    const QString nome = testo.section("||", 0, 0);
    if (auto f = risposteFisse.constFind(nome); f != risposteFisse.constEnd())
        return *f;
    auto it = comandi.constFind(nome);
    if (it == comandi.constEnd())
        return QStringLiteral("no");
    const std::optional<QStringList> campi = dividiCampi(testo, it->campi);
    if (!campi)
        return QStringLiteral("no");
    if (it->accesso == Accesso::Login && !s.autenticata())
        return QStringLiteral("no");
    if (!haRuolo(s.ruoliLogin, it->ruolo))
        return QStringLiteral("no");
    return it->gestore(s, *campi);
}

void Server::Impl::registraComandi()
{
    auto &c = comandi;

    // login_v2 / login: "no", the throttle text, or the roles text.
    auto login = [this](Sessione &s, const QStringList &a) -> QString {
        const QString tessera = a[0].trimmed();
        const qint64 ora = adesso();
        auto &lista = tentativi[tessera];
        const qint64 finestra = qint64(opzioni.finestraTentativiSecondi) * 1000;
        while (!lista.empty() && ora - lista.front() >= finestra)
            lista.pop_front();
        if (int(lista.size()) >= opzioni.tentativiMassimi) {
            registra(QString("#%1 login bloccato per %2").arg(s.id).arg(tessera));
            return troppiTentativi;
        }
        const auto riga = tessera.isEmpty() ? std::nullopt : archivio.arciere(tessera);
        if (!riga || !verificaPassword(a[1], riga->hashPassword)) {
            lista.push_back(ora);
            registra(QString("#%1 login rifiutato per %2").arg(s.id).arg(tessera));
            return QStringLiteral("no");
        }
        tentativi.remove(tessera);
        s.tesseraLogin = s.tesseraAttiva = tessera;
        s.ruoliLogin = riga->ruoli;
        registra(QString("#%1 login di %2").arg(s.id).arg(tessera));
        return testoRuoli(riga->ruoli);
    };
    c["login_v2"] = {2, Accesso::Libero, {}, {1}, login};
    c["login"] = {2, Accesso::Libero, {}, {1}, login};

    c["exit"] = {0, Accesso::Libero, {}, {}, [](Sessione &s, const QStringList &) -> QString {
                     s.chiudiQuandoScritto = true;
                     return QStringLiteral("ok");
                 }};

    c["get_data"] = {0, Accesso::Login, {}, {}, [this](Sessione &s, const QStringList &) -> QString {
                         auto r = archivio.arciere(s.tesseraAttiva);
                         return r ? r->stamp : QStringLiteral("no");
                     }};
    c["get_all"] = {0, Accesso::Login, {}, {}, [this](Sessione &s, const QStringList &) -> QString {
                        auto r = archivio.arciere(s.tesseraAttiva);
                        return r ? QString::fromStdString(r->record) : QStringLiteral("no");
                    }};
    c["set_ultimo_aggiornamento_del_client"] = {
        1, Accesso::Login, {}, {}, [this](Sessione &s, const QStringList &a) -> QString {
            return archivio.aggiornaStampClient(s.tesseraAttiva, a[0]) ? QStringLiteral("ok") : QStringLiteral("no");
        }};
    c["get_tokenNotifica"] = {0, Accesso::Login, {}, {}, [this](Sessione &s, const QStringList &) -> QString {
                                  auto r = archivio.arciere(s.tesseraAttiva);
                                  return r && !r->tokenNotifica.isEmpty() ? r->tokenNotifica : QStringLiteral("No");
                              }};

    // Stores `modifica` on the acting archer's record: replies the new stamp and tells
    // the archer's other sessions.
    auto salvaParte = [this](Sessione &s, const std::function<bool(Json &)> &modifica) -> QString {
        auto r = archivio.arciere(s.tesseraAttiva);
        if (!r)
            return QStringLiteral("no");
        std::optional<Json> record = leggiJson(r->record);
        if (!record || !record->is_object())
            record = Json::object();
        if (!modifica(*record))
            return QStringLiteral("no");
        const QString stamp = nuovoStamp();
        if (!archivio.aggiornaRecord(s.tesseraAttiva, scriviJson(*record), stamp))
            return QStringLiteral("no");
        avvisaArciere(s.tesseraAttiva, s.id);
        return stamp;
    };
    c["set_vet"] = {1, Accesso::Login, {}, {}, [salvaParte](Sessione &s, const QStringList &a) -> QString {
                        std::optional<Json> vet = leggiJson(a[0]);
                        if (!vet || !vet->is_array())
                            return QStringLiteral("no");
                        return salvaParte(s, [&](Json &r) { r["vet"] = std::move(*vet); return true; });
                    }};
    c["set_archi"] = {1, Accesso::Login, {}, {}, [salvaParte](Sessione &s, const QStringList &a) -> QString {
                          std::optional<Json> archi = leggiJson(a[0]);
                          if (!archi || !archi->is_array())
                              return QStringLiteral("no");
                          return salvaParte(s, [&](Json &r) { r["Archi"] = std::move(*archi); return true; });
                      }};
    c["set_dp"] = {3, Accesso::Login, {}, {}, [salvaParte](Sessione &s, const QStringList &a) -> QString {
                       std::optional<Json> agg = leggiJson(a[2]);
                       if (!agg || !agg->is_object())
                           return QStringLiteral("no");
                       return salvaParte(s, [&](Json &r) {
                           r["mano"] = a[0].toStdString();
                           r["data_di_nascita"] = a[1].toStdString();
                           r["agg"] = std::move(*agg);
                           return true;
                       });
                   }};

    c["get_messaggi_bacheca"] = {
        3, Accesso::Login, {}, {}, [this](Sessione &, const QStringList &a) -> QString {
            const auto quanti = intero(a[0], 0, 1000);
            const auto scarto = intero(a[1], 0, std::numeric_limits<int>::max());
            if (!quanti || !scarto)
                return QStringLiteral("no");
            const QString ricerca = a[2] == "None" ? QString() : a[2].trimmed();
            Json lista = Json::array();
            for (const RigaMessaggio &m : archivio.messaggi(*quanti, *scarto, ricerca)) {
                Json o = Json::object();
                o["id_messaggio"] = m.id;
                o["titolo"] = m.titolo.toStdString();
                o["testo"] = m.testo.toStdString();
                o["data_creazione"] = m.dataCreazione.toStdString();
                o["paths_allegati"] = m.pathsAllegati.toStdString();
                lista.push_back(std::move(o));
            }
            return QString::fromStdString(scriviJson(lista));
        }};

    // Assistance: an administrator's session acts for another (non-administrator) archer
    // until the next login on it.
    c["login_admin"] = {1, Accesso::Login, "A_", {}, [this](Sessione &s, const QStringList &a) -> QString {
                            const QString tessera = a[0].trimmed();
                            if (tessera == s.tesseraLogin)
                                return QStringLiteral("no");
                            auto r = archivio.arciere(tessera);
                            if (!r || haRuolo(r->ruoli, "A_"))
                                return QStringLiteral("no");
                            s.tesseraAttiva = tessera;
                            registra(QString("#%1 %2 assiste %3").arg(s.id).arg(s.tesseraLogin, tessera));
                            return testoRuoli(r->ruoli);
                        }};

    c["get_base"] = {0, Accesso::Login, {}, {}, [this](Sessione &, const QStringList &) -> QString {
                         const std::string b = archivio.base();
                         return b.empty() ? QStringLiteral("no") : QString::fromStdString(b);
                     }};
}

} // namespace srv
