// The archer's own profile: photo, password change, Telegram id; the web pages of
// the notification history, the followed competitions and the federation ranking;
// the demo photos, tokens, notifications and certificate expiries.
#include "password.h"
#include "server_impl.h"

#include <QDate>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QUrlQuery>

namespace srv {

namespace {

const QByteArray no = "no";
const QByteArray nessuno = "No";

QString testo(const QByteArray &b) { return QString::fromUtf8(b); }

bool soloCifre(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The four rules of a new password.
bool passwordAccettabile(const QString &p)
{
    return !p.contains(QLatin1String("||")) && !p.contains(QLatin1String("&|&")) && !p.trimmed().isEmpty()
           && p.size() >= 8;
}

QString valore(const QUrlQuery &q, const char *chiave)
{
    return q.queryItemValue(QString::fromLatin1(chiave), QUrl::FullyDecoded);
}

} // namespace

void Server::Impl::registraComandiProfilo()
{
    auto &c = comandi;

    c["get_hash_foto_profilo"] = {0, Accesso::Login, {}, {}, [this](Sessione &s, const QList<QByteArray> &) -> QByteArray {
                                      const auto f = archivio.foto(s.tesseraAttiva);
                                      return f ? f->hash.toUtf8() : nessuno;
                                  }};
    c["get_foto_profilo"] = {0, Accesso::Login, {}, {}, [this](Sessione &s, const QList<QByteArray> &) -> QByteArray {
                                 const auto f = archivio.foto(s.tesseraAttiva);
                                 return f ? f->immagine.toBase64() : nessuno;
                             }};

    // Only for the archer who logged in on this connection, never in assistance. A
    // wrong old password counts as a refused login of that card.
    c["change_pass"] = {2, Accesso::Login, {}, {0, 1}, [this](Sessione &s, const QList<QByteArray> &a) -> QByteArray {
                            if (s.tesseraAttiva != s.tesseraLogin)
                                return no;
                            const QString tessera = s.tesseraLogin;
                            const qint64 ora = adesso();
                            auto &lista = tentativi[tessera];
                            const qint64 finestra = qint64(opzioni.finestraTentativiSecondi) * 1000;
                            while (!lista.empty() && ora - lista.front() >= finestra)
                                lista.pop_front();
                            if (int(lista.size()) >= opzioni.tentativiMassimi)
                                return no;
                            const auto riga = archivio.arciere(tessera);
                            if (!riga || !verificaPassword(testo(a[0]), riga->hashPassword)) {
                                lista.push_back(ora);
                                registra(QString("#%1 cambio password rifiutato per %2").arg(s.id).arg(tessera));
                                return no;
                            }
                            const QString nuova = testo(a[1]);
                            if (!passwordAccettabile(nuova))
                                return no;
                            if (!archivio.salvaHashPassword(tessera, hashPassword(nuova, opzioni.iterazioniPbkdf2)))
                                return no;
                            registra(QString("#%1 password cambiata per %2").arg(s.id).arg(tessera));
                            return "ok";
                        }};

    c["get_idTelegram"] = {0, Accesso::Login, {}, {}, [this](Sessione &s, const QList<QByteArray> &) -> QByteArray {
                               const QString id = archivio.idTelegram(s.tesseraAttiva);
                               return id.isEmpty() ? nessuno : id.toUtf8();
                           }};
    c["set_idTelegram"] = {1, Accesso::Login, {}, {}, [this](Sessione &s, const QList<QByteArray> &a) -> QByteArray {
                               const QString id = testo(a[0]);
                               if (id != QLatin1String("NULL") && !soloCifre(id))
                                   return no;
                               return archivio.salvaIdTelegram(s.tesseraAttiva, id == QLatin1String("NULL") ? QString() : id)
                                          ? "ok"
                                          : no;
                           }};
}

void aggiungiPagineProfilo(QHttpServer &web, const QString &fileDatabase)
{
    web.route("/NotificationApp/cronologia.php", [fileDatabase](const QHttpServerRequest &req) {
        const QUrlQuery q = req.query();
        const bool scuro = valore(q, "mode") == QLatin1String("dark");
        const QString token = valore(q, "token");
        const QStringList righe = conArchivio(fileDatabase, [&](Archivio *a) {
            const auto tessera = a ? a->tesseraDelToken(token) : std::nullopt;
            if (!tessera)
                return QStringList{QStringLiteral("Token non valido.")};
            QStringList r;
            const auto arciere = a->arciere(*tessera);
            const bool gestoreGare = arciere && arciere->ruoli.contains(QLatin1String("Gg_"));
            for (const RigaNotifica &n : a->notifiche(*tessera, gestoreGare))
                r << n.data + QStringLiteral(" - ") + n.titolo + QStringLiteral(": ") + n.testo
                         + (n.mittenteAttivo.isEmpty() ? QString() : QStringLiteral(" (tessera ") + n.mittenteAttivo + ')');
            if (r.isEmpty())
                r << QStringLiteral("Nessuna notifica ricevuta.");
            return r;
        });
        return QHttpServerResponse("text/html; charset=utf-8",
                                   paginaHtml(QStringLiteral("Cronologia notifiche"), righe, scuro));
    });
    web.route("/Fitarco/MieGare.php", [fileDatabase](const QHttpServerRequest &req) {
        const QUrlQuery q = req.query();
        const bool scuro = valore(q, "mode") == QLatin1String("dark");
        const QString tessera = valore(q, "tessera");
        const QStringList righe = conArchivio(fileDatabase, [&](Archivio *a) {
            QStringList r{QStringLiteral("Gare seguite dall'arciere con tessera ") + tessera + QStringLiteral(".")};
            const auto riga = a && !tessera.isEmpty() ? a->arciere(tessera) : std::nullopt;
            const std::optional<Json> vet = riga ? leggiJson(riga->vet.toStdString()) : std::nullopt;
            if (vet && vet->is_array() && !vet->empty() && (*vet)[0].is_array()) {
                for (const Json &g : (*vet)[0]) {
                    if (!g.is_object())
                        continue;
                    auto campo = [&](const char *k) {
                        return g.contains(k) && g[k].is_string() ? QString::fromStdString(g[k].get<std::string>())
                                                                 : QString();
                    };
                    r << campo("data") + QStringLiteral(" - ") + campo("luogo") + QStringLiteral(" (")
                             + campo("tipo") + QStringLiteral(")");
                }
            }
            if (r.size() == 1)
                r << QStringLiteral("Nessuna gara seguita.");
            return r;
        });
        return QHttpServerResponse("text/html; charset=utf-8", paginaHtml(QStringLiteral("Le mie gare"), righe, scuro));
    });
    // The federation's ranking page, served here so that the demo needs no outside site.
    web.route("/gare-e-risultati/ranking.html", [](const QHttpServerRequest &) {
        return QHttpServerResponse(
            "text/html; charset=utf-8",
            paginaHtml(QStringLiteral("Ranking"),
                       {QStringLiteral("Classifiche nazionali degli arcieri."),
                        QStringLiteral("Questo server dimostrativo non dispone delle classifiche federali.")},
                       false));
    });
}

QString messaggioServerDemo()
{
    Json m = Json::object();
    m["titolo"] = "Comunicazione della società";
    m["testo"] = "Benvenuti nella versione dimostrativa di Saettix.\n"
                 "Il campo esterno è aperto tutti i giorni dalle 9:00 alle 19:00.\n"
                 "Sabato prossimo corso di avviamento per i nuovi soci.\n"
                 "Ricordate di rinnovare il certificato medico prima della scadenza.\n"
                 "Per assistenza scrivete alla segreteria della società.";
    return QString::fromStdString(scriviJson(m));
}

void Server::Impl::seminaDemoProfilo(const QList<QString> &tessere)
{
    // Photos for every archer but the last one.
    for (int i = 0; i + 1 < tessere.size(); ++i) {
        QFile f(QStringLiteral(":/demo/foto_%1.png").arg(i % 7 + 1));
        if (f.open(QIODevice::ReadOnly))
            archivio.salvaFoto(tessere[i], f.readAll());
    }

    // Certificate expiries from the seeding day: in 20 days, expired, missing, months ahead.
    const QDate oggi = QDate::currentDate();
    const QString scadenze[] = {oggi.addDays(20).toString(Qt::ISODate), oggi.addDays(-12).toString(Qt::ISODate),
                                QString(), oggi.addMonths(7).toString(Qt::ISODate)};
    for (int i = 0; i < tessere.size(); ++i) {
        const auto riga = archivio.arciere(tessere[i]);
        std::optional<Json> dati = riga ? leggiJson(riga->dati.toStdString()) : std::nullopt;
        if (!dati || !dati->is_object())
            continue;
        const QString &s = scadenze[i % 4];
        (*dati)["Scadenza_visita_media"] = s.isEmpty() ? Json(nullptr) : Json(s.toStdString());
        archivio.aggiornaParte(tessere[i], ParteRecord::Dati, QByteArray::fromStdString(scriviJson(*dati)), riga->stamp);
    }

    // Notification tokens (one with "+" and "/"), a Telegram id, a few notifications each.
    for (int i = 0; i < tessere.size(); ++i) {
        const QString token = i == 0 ? QStringLiteral("demo+tok/%1==").arg(tessere[i])
                                     : QStringLiteral("demo-token-%1").arg(tessere[i]);
        archivio.salvaTokenNotifica(tessere[i], token);
        const QString giorno = oggi.addDays(-i - 1).toString(QStringLiteral("dd-MM-yyyy"));
        archivio.aggiungiNotifica(tessere[i], {0, QStringLiteral("Bacheca"), QStringLiteral("Nuovo messaggio in bacheca."), giorno});
        archivio.aggiungiNotifica(tessere[i], {0, QStringLiteral("Gare"), QStringLiteral("Iscrizione alla gara sociale confermata."), giorno});
        archivio.aggiungiNotifica(tessere[i], {0, QStringLiteral("Allenamento"), QStringLiteral("Nuovo allenamento assegnato dall'istruttore."), oggi.toString(QStringLiteral("dd-MM-yyyy"))});
    }
    if (!tessere.isEmpty())
        archivio.salvaIdTelegram(tessere[0], QStringLiteral("123456789"));
}

} // namespace srv
