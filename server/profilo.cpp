// The archer's own profile: photo, password change, Telegram id, fee summary and
// open loans; the web pages of
// the notification history, the followed competitions and the federation ranking;
// the demo photos, tokens, notifications and certificate expiries.
#include "archivio_contabilita.h"
#include "archivio_magazzino.h"
#include "aree.h"
#include "lavoro_altrove.h"
#include "pagine_web.h"
#include "password.h"
#include "server_impl.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QImageReader>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QPromise>
#include <QThreadPool>
#include <QUrlQuery>

#include <algorithm>
#include <atomic>

namespace srv {

namespace {

// True only for a non-empty text of ASCII digits, so "" and "-5" both fail.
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
    // p.size() counts UTF-16 units, so a character outside the BMP counts as two; a password of
    // eight spaces fails the trimmed test.
    return !p.contains(QLatin1String("||")) && !p.contains(QLatin1String("&|&")) && !p.trimmed().isEmpty()
           && p.size() >= 8;
}

// Upper bound on the decoded photo, passed to a.base64 in salvaFoto.
constexpr qsizetype fotoMassima = 1024 * 1024;

// The photo of set_foto_profilo (strict padded base64, at most 1 MiB once decoded):
// a JPEG or PNG that decodes as an image.
std::optional<QByteArray> fotoAccettabile(const std::optional<QByteArray> &decodificata)
{
    if (!decodificata || decodificata->isEmpty())
        return std::nullopt;
    const QByteArray &b = *decodificata;
    // The signatures are checked before any decoder runs, so other formats never reach
    // QImageReader.
    const bool jpeg = b.startsWith("\xFF\xD8\xFF");
    const bool png = b.startsWith("\x89PNG\r\n\x1A\n");
    if (!jpeg && !png)
        return std::nullopt;
    // QBuffer needs a non-const byte array, so the reader works on a copy; the bytes returned are
    // the original ones, not re-encoded.
    QByteArray copia = b;
    QBuffer dispositivo(&copia);
    dispositivo.open(QIODevice::ReadOnly);
    QImageReader lettore(&dispositivo, jpeg ? "jpeg" : "png");
    // A header from which no valid size can be read is refused even when the signature matched.
    if (!lettore.canRead() || !lettore.size().isValid())
        return std::nullopt;
    return b;
}

QString valore(const QUrlQuery &q, const char *chiave)
{
    // Returns an empty string for a missing key, so every page below treats an absent parameter as
    // empty.
    return q.queryItemValue(QString::fromLatin1(chiave), QUrl::FullyDecoded);
}

// Profile commands bound to the server's shared state; each handler works on the session's active
// card.
class AreaProfilo final : public Area {
public:
    explicit AreaProfilo(Server::Impl &d) : d(d) {}

    void registra() override;
    bool creaSchema(const QSqlDatabase &db, QString *errore) override { return creaSchemaProfilo(db, errore); }
    void seminaDemo(const ClubDemo &club) override;

    QByteArray hashFoto(Sessione &s, const Argomenti &);
    QByteArray foto(Sessione &s, const Argomenti &);
    QByteArray salvaFoto(Sessione &s, const Argomenti &a);
    QByteArray riepilogoContabile(Sessione &s, const Argomenti &);
    QByteArray prestiti(Sessione &s, const Argomenti &);
    QFuture<QByteArray> cambiaPassword(Sessione &s, const Argomenti &a);
    QByteArray idTelegram(Sessione &s, const Argomenti &);
    QByteArray salvaIdTelegram(Sessione &s, const Argomenti &a);

private:
    // The server's shared state (archive, options, login limiter, sessions); it must outlive the
    // area.
    Server::Impl &d;
};

void AreaProfilo::registra()
{
    using C = AreaProfilo;
    // Each entry maps a command name to its handler; .campi sets how many arguments it takes, and
    // change_pass alone is registered as deferred, answering through a QFuture.
    d.aggiungiComandi(this, {
        {"get_hash_foto_profilo", &C::hashFoto},
        {"get_foto_profilo", &C::foto},
        {"set_foto_profilo", &C::salvaFoto, {.campi = 1}},
        {"get_riepilogo_contabile_utente", &C::riepilogoContabile},
        {"get_prestiti_utente", &C::prestiti},
        {.nome = "change_pass", .regole = {.campi = 2, .segreti = {0, 1}}, .differito = &C::cambiaPassword},
        {"get_idTelegram", &C::idTelegram},
        {"set_idTelegram", &C::salvaIdTelegram, {.campi = 1}},
    });
}

void AreaProfilo::seminaDemo(const ClubDemo &club)
{
    const QStringList &tessere = club.tessere;
    // Photos for every archer but the last one.
    for (int i = 0; i + 1 < tessere.size(); ++i) {
        // i % 7 + 1 cycles through seven images: the eighth archer (i = 7) gets foto_1 again. A
        // resource that fails to open is skipped.
        QFile f(QStringLiteral(":/demo/foto_%1.png").arg(i % 7 + 1));
        if (f.open(QIODevice::ReadOnly))
            d.archivio.salvaFoto(tessere[i], f.readAll());
    }

    // Certificate expiries from the seeding day: in 20 days, expired, missing, months ahead.
    const QDate oggi = QDate::currentDate();
    const QString scadenze[] = {oggi.addDays(20).toString(Qt::ISODate), oggi.addDays(-12).toString(Qt::ISODate),
                                QString(), oggi.addMonths(7).toString(Qt::ISODate)};
    for (int i = 0; i < tessere.size(); ++i) {
        const auto riga = d.archivio.arciere(tessere[i]);
        std::optional<Json> dati = riga ? leggiJson(riga->dati.toStdString()) : std::nullopt;
        // An archer who is not found, or whose data is not a JSON object, is left as it is.
        if (!dati || !dati->is_object())
            continue;
        // i % 4 picks the expiry: archer 0 gets +20 days, archer 1 an expired one, archer 2 a JSON
        // null, archer 3 seven months, and archer 4 starts over.
        const QString &s = scadenze[i % 4];
        (*dati)["Scadenza_visita_media"] = s.isEmpty() ? Json(nullptr) : Json(s.toStdString());
        // The stamp read with the row is passed back along with the rewritten data.
        d.archivio.aggiornaParte(tessere[i], ParteRecord::Dati, QByteArray::fromStdString(scriviJson(*dati)), riga->stamp);
    }

    // Notification tokens (one with "+" and "/"), a Telegram id, a few notifications each.
    for (int i = 0; i < tessere.size(); ++i) {
        // Only the first archer gets the token containing "+" and "/"; the rest get plain ones
        // built from their card.
        const QString token = i == 0 ? QStringLiteral("demo+tok/%1==").arg(tessere[i])
                                     : QStringLiteral("demo-token-%1").arg(tessere[i]);
        d.archivio.salvaTokenNotifica(tessere[i], token);
        // Archer i's first two notifications are dated i + 1 days back, so archer 0's are from
        // yesterday; the third is always today.
        const QString giorno = oggi.addDays(-i - 1).toString(QStringLiteral("dd-MM-yyyy"));
        d.archivio.aggiungiNotifica(tessere[i], {0, QStringLiteral("Bacheca"), QStringLiteral("Nuovo messaggio in bacheca."), giorno});
        d.archivio.aggiungiNotifica(tessere[i], {0, QStringLiteral("Gare"), QStringLiteral("Iscrizione alla gara sociale confermata."), giorno});
        d.archivio.aggiungiNotifica(tessere[i], {0, QStringLiteral("Allenamento"), QStringLiteral("Nuovo allenamento assegnato dall'istruttore."), oggi.toString(QStringLiteral("dd-MM-yyyy"))});
    }
    // Only the first archer gets a Telegram id; with no archers nothing is stored.
    if (!tessere.isEmpty())
        d.archivio.salvaIdTelegram(tessere[0], QStringLiteral("123456789"));
}

QByteArray AreaProfilo::hashFoto(Sessione &s, const Argomenti &)
{
    const auto f = d.archivio.foto(s.tesseraAttiva);
    // Answers nessuno when the card has no photo.
    return f ? f->hash.toUtf8() : nessuno;
}

QByteArray AreaProfilo::foto(Sessione &s, const Argomenti &)
{
    const auto f = d.archivio.foto(s.tesseraAttiva);
    return f ? f->immagine.toBase64() : nessuno;
}

QByteArray AreaProfilo::salvaFoto(Sessione &s, const Argomenti &a)
{
    // Decoding, the size limit and the content check all come before any write; a failed save also
    // answers nessuno.
    const std::optional<QByteArray> foto = fotoAccettabile(a.base64(0, fotoMassima));
    if (!foto || !d.archivio.salvaFoto(s.tesseraAttiva, *foto))
        return nessuno;
    return "Ok";
}

QByteArray AreaProfilo::riepilogoContabile(Sessione &s, const Argomenti &)
{
    return QByteArray::fromStdString(scriviJson(ArchivioContabilita(d.archivio.sql()).riepilogo(s.tesseraAttiva)));
}

// The archer's open loans, oldest first, in the warehouse's shape.
QByteArray AreaProfilo::prestiti(Sessione &s, const Argomenti &)
{
    // Only this card's loans with no return date; the card is bound as a parameter rather than
    // written into the condition.
    const Json righe = ArchivioMagazzino(d.archivio).vociPrestito(
        QStringLiteral("p.tessera = ? AND p.data_restituzione IS NULL"), {s.tesseraAttiva}, false);
    return QByteArray::fromStdString(scriviJson(righe));
}

// Only for the archer who logged in on this connection, never in assistance. A wrong
// old password counts as a refused login of that card. Both hashes are worked out on
// a worker thread, like a login's. The card's other open sessions end.
QFuture<QByteArray> AreaProfilo::cambiaPassword(Sessione &s, const Argomenti &a)
{
    // In assistance the active card differs from the login card, so the request is refused before
    // any attempt is counted.
    if (s.tesseraAttiva != s.tesseraLogin)
        return QtFuture::makeReadyFuture(no);
    const QString tessera = s.tesseraLogin;
    const QString indirizzo = indirizzoDelPeer(s.peer);
    const qint64 ora = d.adesso();
    // A card and address already over the limit are refused without reading the archive or
    // hashing.
    if (d.freno.bloccato(tessera, indirizzo, ora))
        return QtFuture::makeReadyFuture(no);
    const auto riga = d.archivio.arciere(tessera);
    if (!riga)
        return QtFuture::makeReadyFuture(no);
    // Counted now, so that parallel attempts cannot pass the limit; taken back on success.
    d.freno.registra(tessera, indirizzo, ora);
    // The old hash read now is later the expected value for aggiornaHash, so a change made by
    // another session in between makes this one fail.
    const QString vecchio = riga->hashPassword;
    // Captures only copies, no session or archive reference, since it runs on a pool thread. It
    // yields nullopt for a wrong current password, an empty string for an unacceptable new one,
    // and otherwise the new hash.
    auto lavoro = [attuale = a.testo(0), nuova = a.testo(1), vecchio, iterazioni = d.opzioni.iterazioniPbkdf2] {
        if (!verificaPassword(attuale, vecchio))
            return std::optional<QString>();
        return std::optional<QString>(passwordAccettabile(nuova) ? hashPassword(nuova, iterazioni) : QString());
    };
    // Dropped with the connection: no hash is worked out and nothing changes.
    auto annullato = std::make_shared<std::atomic_bool>(false);
    s.annullaLavoro = [annullato] { *annullato = true; };
    // Shared because both the future returned now and the later callback reach it; start() puts
    // the future in its running state.
    auto promessa = std::make_shared<QPromise<QByteArray>>();
    promessa->start();
    QFuture<QByteArray> risposta = promessa->future();
    // A cancellation that arrives before the worker starts skips both PBKDF2 runs.
    auto calcola = [lavoro, annullato] { return *annullato ? std::optional<QString>() : lavoro(); };
    auto esito = [d = &d, id = s.id, tessera, indirizzo, vecchio, ora](const std::optional<QString> &nuovo) -> QByteArray {
        if (!nuovo) {
            d->registra(QString("#%1 cambio password rifiutato per %2").arg(id).arg(tessera));
            return no;
        }
        // A correct old password takes back the attempt counted above, even when the new password
        // is then refused.
        d->freno.ritira(tessera, indirizzo, ora);
        // Refused when the new one is not acceptable or the password changed meanwhile.
        if (nuovo->isEmpty() || !d->archivio.aggiornaHash(tessera, vecchio, *nuovo))
            return no;
        d->registra(QString("#%1 password cambiata per %2").arg(id).arg(tessera));
        // Reached only after the stored hash really changed; this session's id goes along to both
        // calls.
        d->avvisaChiusura(tessera, motivoPasswordCambiata, id);
        d->chiudiSessioniDi(tessera, id);
        return ok;
    };
    // calcola runs on Qt's global pool, not on filiHash; the second lambda receives its result and
    // completes the promise.
    lavoraAltrove(*QThreadPool::globalInstance(), d.q, calcola,
                  [esito, annullato, promessa](const std::optional<QString> &nuovo) {
                      if (*annullato)
                          return;   // the reply's future ends cancelled with its promise
                      promessa->addResult(esito(nuovo));
                      promessa->finish();
                  });
    return risposta;
}

QByteArray AreaProfilo::idTelegram(Sessione &s, const Argomenti &)
{
    const QString id = d.archivio.idTelegram(s.tesseraAttiva);
    // An empty stored id is answered as nessuno rather than as an empty text.
    return id.isEmpty() ? nessuno : id.toUtf8();
}

QByteArray AreaProfilo::salvaIdTelegram(Sessione &s, const Argomenti &a)
{
    const QString id = a.testo(0);
    // The raw argument is checked against the configured length before the digit test: "123456789"
    // passes, "12a" fails, and the literal "NULL" clears the stored id by saving an empty string.
    if (a[0].size() > d.opzioni.identificativoMassimo || (id != QLatin1String("NULL") && !soloCifre(id)))
        return no;
    return d.archivio.salvaIdTelegram(s.tesseraAttiva, id == QLatin1String("NULL") ? QString() : id) ? ok : no;
}

} // namespace

// Creates the profile area bound to the server's shared state.
std::unique_ptr<Area> areaProfilo(Server::Impl &d) { return std::make_unique<AreaProfilo>(d); }

void aggiungiPagineProfilo(QHttpServer &web, const QString &fileDatabase)
{
    // The token in the query picks the card; a database that does not open and an unknown token
    // both give the same "Token non valido." page.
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
            // Whether the card's roles contain "Gg_" is passed to notifiche as its second
            // argument.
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
            // The card comes straight from the query with no token; an empty card skips the lookup
            // and leaves only the heading.
            const auto riga = a && !tessera.isEmpty() ? a->arciere(tessera) : std::nullopt;
            const std::optional<Json> vet = riga ? leggiJson(riga->vet.toStdString()) : std::nullopt;
            // Only the first element of vet is read, and only when it is itself an array; each
            // object in it gives one line, with missing or non-string fields left empty.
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
            // r holds only the heading line when no competition was listed.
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

// Builds the demo's club message as JSON text with the keys attivo, titolo and testo; the lines of
// the text are split by newlines.
QString messaggioServerDemo()
{
    Json m = Json::object();
    m["attivo"] = true;   // the application shows only an active message
    m["titolo"] = "Comunicazione della società";
    m["testo"] = "Benvenuti nella versione dimostrativa di Saettix.\n"
                 "Il campo esterno è aperto tutti i giorni dalle 9:00 alle 19:00.\n"
                 "Sabato prossimo corso di avviamento per i nuovi soci.\n"
                 "Ricordate di rinnovare il certificato medico prima della scadenza.\n"
                 "Per assistenza scrivete alla segreteria della società.";
    return QString::fromStdString(scriviJson(m));
}

} // namespace srv
