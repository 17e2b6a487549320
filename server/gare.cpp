// Competitions: the registration notifications, the registered archers of the club
// built from every archer's followed competitions (`Archivio::gareSeguite`), the web
// pages and images of the organisers and the national calendar, and the demo's
// calendar.
#include "aree.h"
#include "pagine_web.h"
#include "server_impl.h"

#include <QDate>
#include <QDateTime>
#include <QHttpServer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QUrlQuery>

namespace srv {

namespace {

// Prefix of the settings key that holds a card's stored chart reply. The card number is appended
// to it, both when `seminaDemo` and `impostaGraficoGare` write and when "/GraficoMieGareJson.php"
// reads.
const QString chiaveGraficoGare = QStringLiteral("grafico_gare:");

// Small target-face images standing for the clubs' logos.
const QByteArray logoBlu = QByteArray::fromRawData("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x30\x00\x00\x00\x30\x08\x02\x00\x00\x00\xd8\x60\x6e\xd0\x00\x00\x00\xf2\x49\x44\x41\x54\x78\xda\xed\x99\x31\x16\xc3\x20\x0c\x43\x75\x92\xcc\x3d\x53\x4f\x9c\x33\x75\x69\xb7\x2e\x0d\x46\x16\x06\xd4\xd7\xf2\x18\x63\xe7\x3f\x0c\xb6\x11\x78\x9a\x0d\xc8\x96\xc7\xfd\x0c\xe6\x3a\xa0\x98\x63\x9c\x0c\xf3\x50\x34\x2c\xcc\x46\xc9\x62\x61\x0d\x0a\x8f\x85\x11\x9a\x72\xc3\x08\xa8\x64\x43\x08\x4e\x90\x72\x54\x9b\x20\x58\xa0\xda\xbc\x92\x75\x8b\x35\x34\xbc\xf3\x3e\x50\x6d\x65\xc8\x01\x09\x34\xe5\x26\x11\xd0\x60\x7e\xe2\xcd\xaf\x81\x0a\xd3\x8c\xe0\xa1\x0f\x34\xbb\xb8\x76\x80\x48\x47\x85\xb5\xa2\xf5\x19\xf8\xe5\x29\xaf\x5f\x43\x40\xc1\xcf\x1e\xe7\xed\x3d\x53\x4c\x4d\x20\xc1\xf8\x13\xa5\x8b\x45\x46\x0d\x72\xbc\x5a\x34\x2d\x26\x32\x6a\x90\xe3\x95\x05\x22\xa3\x26\x02\xc5\x34\xfc\x22\xfd\x81\x7e\x17\x68\xf3\xa6\xde\x7c\xec\xf7\x27\x46\xbb\xd2\xf1\x05\xc5\x75\x7f\xfb\x61\xd7\xa0\x39\xb6\xb0\x76\x4d\xbe\xe3\x35\xc8\xee\xa2\xe8\x78\x95\xb6\x13\x1b\x1c\xe5\x18\x47\xc1\xca\x51\xd2\x73\x14\x3d\x1d\x65\x61\x53\xe1\xdc\xf4\x69\xc1\xf4\xf1\x65\xf6\x78\x01\xfa\x6b\xc6\x4a\x09\x5e\x97\xcd\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 299);
// "/fotoSocietaDaGara.php" replies with this image for every calendar row that names an organiser,
// whatever the club.
const QByteArray logoRosso = QByteArray::fromRawData("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x30\x00\x00\x00\x30\x08\x02\x00\x00\x00\xd8\x60\x6e\xd0\x00\x00\x00\xef\x49\x44\x41\x54\x78\xda\xed\x99\x41\x12\xc3\x20\x0c\x03\xf5\x9c\xfc\xff\x15\x79\x53\x2f\xed\xb1\x87\x14\x23\x0b\x03\xca\xa4\x0c\xc7\xd8\xd9\xc1\x60\x1b\x81\xb7\xd9\x80\x6c\x79\x1e\x47\x30\xd7\x01\xc5\x1c\xe3\x64\x98\x87\xa2\x61\x61\x36\x4a\x16\x0b\x6b\x50\x78\x2c\x8c\xd0\x94\x1b\x46\x40\x25\x1b\x42\x70\x82\x94\xa3\xda\x04\xc1\x02\xd5\xe6\x95\xac\x5b\xac\xa1\xe1\x9d\xf7\x81\x6a\x2b\x43\x0e\x48\xa0\x29\x37\x89\x80\x06\xf3\x13\x6f\xfe\x1b\xa8\x30\xcd\x08\x1e\xfa\x40\xb3\x8b\x6b\x07\x88\x74\x54\x58\x2b\x5a\x9f\x81\x5f\x9e\xf2\xfa\x35\x04\x14\xfc\xec\x75\x7e\x67\x8a\xa9\x09\x24\x18\x5f\x51\xba\x58\x64\xd4\x20\xc7\xab\x45\xd3\x62\x22\xa3\x06\x39\x5e\x59\x20\x32\x6a\x22\x50\x4c\xc3\x2f\xd2\x1f\xe8\xb9\x40\x9b\x37\xf5\xe6\x63\xbf\x3f\x31\xda\x95\x8e\x1b\x14\xd7\xfd\xed\x87\x5d\x83\xe6\xd8\xc2\xda\x35\xf9\x8e\xd7\x20\xbb\x8b\xa2\xe3\x55\xda\x4e\x6c\x70\x94\x63\x1c\x05\x2b\x47\x49\xcf\x51\xf4\x74\x94\x85\x4d\x85\x73\xd3\xa7\x05\xd3\xc7\x97\xd9\xe3\x03\xe5\x00\x2d\x2a\x45\xbd\xfc\x07\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 296);
const QByteArray logoVerde = QByteArray::fromRawData("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x30\x00\x00\x00\x30\x08\x02\x00\x00\x00\xd8\x60\x6e\xd0\x00\x00\x00\xf2\x49\x44\x41\x54\x78\xda\xed\x99\xc1\x15\xc3\x20\x0c\x43\x35\x4e\x86\xe8\x9c\x9d\x29\x33\xf5\xd2\xde\x7a\x69\x30\xb2\x30\xa0\xbe\x96\xc7\x31\x76\xfe\xc3\x60\x1b\x81\xa7\xd9\x80\x6c\x79\xdc\x6f\xc1\x5c\x07\x14\x73\x8c\x93\x61\x1e\x8a\x86\x85\xd9\x28\x59\x2c\xac\x41\xe1\xb1\x30\x42\x53\x6e\x18\x01\x95\x6c\x08\xc1\x09\x52\x8e\x6a\x13\x04\x0b\x54\x9b\x57\xb2\x6e\xb1\x86\x86\x77\xde\x07\xaa\xad\x0c\x39\x20\x81\xa6\xdc\x24\x02\x1a\xcc\x4f\xbc\xf9\x35\x50\x61\x9a\x11\x3c\xf4\x81\x66\x17\xd7\x0e\x10\xe9\xa8\xb0\x56\xb4\x3e\x03\xbf\x3c\xe5\xf5\x6b\x08\x28\xf8\xd9\xe3\x3c\xde\x33\xc5\xd4\x04\x12\x8c\x3f\x51\xba\x58\x64\xd4\x20\xc7\xab\x45\xd3\x62\x22\xa3\x06\x39\x5e\x59\x20\x32\x6a\x22\x50\x4c\xc3\x2f\xd2\x1f\xe8\x77\x81\x36\x6f\xea\xcd\xc7\x7e\x7f\x62\xb4\x2b\x1d\x5f\x50\x5c\xf7\xb7\x1f\x76\x0d\x9a\x63\x0b\x6b\xd7\xe4\x3b\x5e\x83\xec\x2e\x8a\x8e\x57\x69\x3b\xb1\xc1\x51\x8e\x71\x14\xac\x1c\x25\x3d\x47\xd1\xd3\x51\x16\x36\x15\xce\x4d\x9f\x16\x4c\x1f\x5f\x66\x8f\x17\xb0\x0c\xba\x43\xe7\x48\xf7\x08\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 299);

// The federation code of a club -> its logo (the demo clubs).
QByteArray logoFederazione(const QString &club)
{
    // The whole code must match exactly. "/LogoSocieta/04001.png" arrives here as "04001" after
    // the route chops off ".png".
    if (club == QLatin1String("04001"))
        return logoBlu;
    if (club == QLatin1String("04002"))
        return logoVerde;
    if (club == QLatin1String("04003"))
        return logoRosso;
    // Any other code gives an empty array, which the logo route turns into a 404.
    return {};
}

// Keeps a place up to and including its first ")". "Campo Comunale (Cuneo CN) - Via dello Sport 3"
// becomes "Campo Comunale (Cuneo CN)". A text with no ")" is returned whole.
QString luogoBreve(const QString &luogo)
{
    const qsizetype i = luogo.indexOf(')');
    return i < 0 ? luogo : luogo.left(i + 1);
}

// Drops the status tail of an entry, so "Arco Nudo Master, Stato:🟢" gives "Arco Nudo Master". The
// ", Stato:" form is tried first so that its comma goes too; a bare "Stato:" is cut just before
// it. The caller then appends the stored withdrawal state in place of the tail.
QString senzaCoda(const QString &voce)
{
    qsizetype i = voce.indexOf(", Stato:");
    if (i < 0)
        i = voce.indexOf("Stato:");
    return i < 0 ? voce : voce.left(i);
}

// The value comes back with percent-escapes decoded, so a region name or a class letter compares
// as plain text. An absent key gives an empty string.
QString valore(const QUrlQuery &q, const char *chiave)
{
    return q.queryItemValue(QString::fromLatin1(chiave), QUrl::FullyDecoded);
}

// The calendar's region ids, as the search sends them.
const QHash<QString, int> &idRegioni()
{
    // Keys must match `RigaCalendario::regione` exactly; they are spelled as in the `seminaDemo`
    // table. A row whose region is not listed gets -1 in `nelFiltro`.
    static const QHash<QString, int> ids{
        {"Abruzzo", 13}, {"Basilicata", 17}, {"Bolzano", 21}, {"Calabria", 18}, {"Campania", 15},
        {"Emilia-Romagna", 8}, {"Friuli Venezia Giulia", 7}, {"Lazio", 12}, {"Liguria", 3},
        {"Lombardia", 4}, {"Marche", 10}, {"Molise", 14}, {"Piemonte", 1}, {"Puglia", 16},
        {"Sardegna", 20}, {"Sicilia", 19}, {"Toscana", 9}, {"Trento", 5}, {"Umbria", 11},
        {"Valle d'Aosta", 2}, {"Veneto", 6}, {"Estero", 100}};
    return ids;
}

// The first day of a calendar date text ("dd/MM/yyyy" or "Dal dd/MM/yyyy al dd/MM/yyyy").
QDate primoGiorno(const QString &data)
{
    // The pattern is not anchored, so the first date in the text wins. For "Dal dd/MM/yyyy al
    // dd/MM/yyyy" that is the first day, never the last.
    static const QRegularExpression re(QStringLiteral("(\\d{1,2})/(\\d{1,2})/(\\d{4})"));
    const QRegularExpressionMatch m = re.match(data);
    // A match that is no real day, such as "31/02/yyyy", gives an invalid QDate, the same as no
    // match at all.
    return m.hasMatch() ? QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt()) : QDate();
}

// Whole numbers joined by ","; nullopt when any piece is not one.
std::optional<QSet<int>> interi(const QString &testo)
{
    // The pattern is anchored, so "4,12" passes while "", "4,", " 4" or a seven-digit piece fail
    // the whole text. At most six digits keeps `toInt` well inside int. Repeated numbers collapse
    // in the set.
    static const QRegularExpression re(QStringLiteral("^\\d{1,6}(,\\d{1,6})*$"));
    if (!re.match(testo).hasMatch())
        return std::nullopt;
    QSet<int> out;
    for (const QString &x : testo.split(','))
        out.insert(x.toInt());
    return out;
}

// A parsed search. An unset optional, an invalid date or an empty class means that criterion is
// not applied.
struct FiltroCalendario {
    std::optional<QSet<int>> regioni, tipi;
    QDate dal, al;
    QString classe;
};

// The filter of a search query; nullopt when a value is malformed.
std::optional<FiltroCalendario> filtroDa(const QUrlQuery &q)
{
    // Each parameter may be absent. One that is present but malformed rejects the whole query, and
    // the route replies 400.
    FiltroCalendario f;
    // The assignment inside the condition both stores the parsed set and tests it. A malformed
    // value leaves nullopt and returns at once.
    if (q.hasQueryItem("regione") && !(f.regioni = interi(valore(q, "regione"))))
        return std::nullopt;
    if (q.hasQueryItem("idsTipoGare") && !(f.tipi = interi(valore(q, "idsTipoGare"))))
        return std::nullopt;
    // The exact ISO shape is checked before parsing, so a one-digit month or day is refused rather
    // than read leniently.
    static const QRegularExpression giorno(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    // One loop handles both bounds by writing through pointers into `f`.
    for (auto [chiave, data] : {std::pair{"dal", &f.dal}, std::pair{"al", &f.al}}) {
        if (!q.hasQueryItem(chiave))
            continue;
        const QString v = valore(q, chiave);
        *data = giorno.match(v).hasMatch() ? QDate::fromString(v, Qt::ISODate) : QDate();
        // A well-shaped but impossible day, such as month 13, also fails here.
        if (!data->isValid())
            return std::nullopt;
    }
    if (q.hasQueryItem("idClasseEvento")) {
        f.classe = valore(q, "idClasseEvento");
        // The class must be exactly one letter, the same shape as the single-letter classes of
        // calendar rows.
        if (f.classe.size() != 1 || !f.classe[0].isLetter())
            return std::nullopt;
    }
    return f;
}

// A row passes only when it meets every criterion that is set.
bool nelFiltro(const RigaCalendario &g, const FiltroCalendario &f)
{
    // The row's region name is turned into its id. An unknown name maps to -1, which `interi` can
    // never produce, so such a row fails any region filter.
    if (f.regioni && !f.regioni->contains(idRegioni().value(g.regione, -1)))
        return false;
    if (f.tipi && !f.tipi->contains(g.idTipo))
        return false;
    if (!f.classe.isEmpty() && g.classe != f.classe)
        return false;
    // Both bounds are inclusive and are compared against the first day only. A row with no
    // readable day fails as soon as either bound is set.
    if (f.dal.isValid() || f.al.isValid()) {
        const QDate primo = primoGiorno(g.data);
        if (!primo.isValid() || (f.dal.isValid() && primo < f.dal) || (f.al.isValid() && primo > f.al))
            return false;
    }
    return true;
}

// {"gare":[...]} of the calendar rows that pass the filter, by first day.
QByteArray gareItalia(std::vector<RigaCalendario> righe, const FiltroCalendario &f)
{
    // `righe` is taken by value, so filtering and sorting work on the caller's copy of the
    // calendar.
    std::erase_if(righe, [&](const RigaCalendario &g) { return !nelFiltro(g, f); });
    // A stable sort keeps the archive's order among rows that share the same first day.
    std::stable_sort(righe.begin(), righe.end(), [](const RigaCalendario &a, const RigaCalendario &b) {
        return primoGiorno(a.data) < primoGiorno(b.data);
    });
    Json gare = Json::array();
    for (const RigaCalendario &g : righe) {
        Json o = Json::object();
        o["data"] = g.data.toStdString();
        o["localita"] = g.luogo.toStdString();
        o["tipologia"] = g.tipo.toStdString();
        o["codice"] = g.codice.toStdString();
        // Only an organiser with its federation code is named in the reply; for the
        // others the client asks "/codiceSocietaDaGara.php".
        static const QRegularExpression conCodice(QStringLiteral("^\\d+ - "));
        // An organiser such as "01000 - A.S.D. Arcieri di Pescara" is sent. "Compagnia Arcieri
        // Cuneo" and an empty organiser are left out.
        if (conCodice.match(g.organizzatore).hasMatch())
            o["societa"] = g.organizzatore.toStdString();
        o["regione"] = g.regione.toStdString();
        gare.push_back(std::move(o));
    }
    Json r = Json::object();
    r["gare"] = std::move(gare);
    // The reply is `{"gare":[...]}`; with no matching row it is `{"gare":[]}`.
    return QByteArray::fromStdString(r.dump());
}

// Serves the "notifi" and "get_iscritti_gare" commands and seeds the demo calendar and charts. All
// of its state lives in the `Server::Impl` it holds.
class AreaGare final : public Area {
public:
    explicit AreaGare(Server::Impl &d) : d(d) {}

    void registra() override;
    bool creaSchema(const QSqlDatabase &db, QString *errore) override { return creaSchemaGare(db, errore); }
    void seminaDemo(const ClubDemo &club) override;

    QByteArray notifica(Sessione &s, const Argomenti &a);
    QByteArray iscritti(Sessione &, const Argomenti &);

private:
    // A reference, so the Impl must outlive this area.
    Server::Impl &d;
};

void AreaGare::registra()
{
    using C = AreaGare;
    // Each entry binds a command name to a member handler called on `this`. Only "notifi" declares
    // a field count, one, which matches its single `a[0]` argument.
    d.aggiungiComandi(this, {
        {"notifi", &C::notifica, {.campi = 1, .crea = true}},
        {"get_iscritti_gare", &C::iscritti},
    });
}

// The national calendar: the demo archers' followed competitions among a few hundred
// others; and the chart replies of the demo cards.
void AreaGare::seminaDemo(const ClubDemo &club)
{
    const Json &seguite = club.gareSeguite;
    const QStringList &tessere = club.tessere;
    struct Regione {
        const char *nome, *citta, *sigla;
    };
    static const Regione regioni[] = {
        {"Abruzzo", "Pescara", "PE"}, {"Basilicata", "Matera", "MT"}, {"Bolzano", "Merano", "BZ"},
        {"Calabria", "Cosenza", "CS"}, {"Campania", "Salerno", "SA"}, {"Emilia-Romagna", "Modena", "MO"},
        {"Friuli Venezia Giulia", "Udine", "UD"}, {"Lazio", "Roma", "RM"}, {"Liguria", "Savona", "SV"},
        {"Lombardia", "Bergamo", "BG"}, {"Marche", "Ancona", "AN"}, {"Molise", "Isernia", "IS"},
        {"Piemonte", "Cuneo", "CN"}, {"Puglia", "Lecce", "LE"}, {"Sardegna", "Oristano", "OR"},
        {"Sicilia", "Catania", "CT"}, {"Toscana", "Arezzo", "AR"}, {"Trento", "Rovereto", "TN"},
        {"Umbria", "Perugia", "PG"}, {"Valle d'Aosta", "Aosta", "AO"}, {"Veneto", "Treviso", "TV"},
        {"Estero", "Lugano", "CH"}};
    static const std::pair<int, const char *> tipi[] = {
        {1, "1440 Round (FITA)"}, {2, "2x1440 Round"}, {3, "70mt Round + O.R."}, {4, "1/2 FITA"},
        {5, "900 round"}, {6, "50mt Match Round"}, {7, "70/60mt Round - 50mt"}, {8, "Outdoor 25 metri"},
        {11, "25 m"}, {12, "18 m"}, {13, "25+18"}, {21, "12+12"}, {22, "24+24"}, {23, "Fita Forest Round"},
        {30, "Ski Archery"}, {31, "Clout"}, {39, "Altro"}, {40, "3D"}, {50, "Trofeo Pinocchio Estivo"},
        {51, "Trofeo Pinocchio Invernale"}, {52, "Coppa Italia Master"}, {53, "Run Archery"}, {54, "Trofeo Coni"}};
    static const char *const classi = "EGJIRNPDS";
    static const char *const impianti[] = {"Palazzetto dello Sport", "Campo Comunale", "Parco Fluviale",
                                           "Palestra Scolastica", "Bosco Comunale", "Centro Sportivo"};
    // Turns a type name into its calendar id. The short names "18" and "25" also map to 12 and 11,
    // and anything unknown becomes 39, the "Altro" entry.
    const auto idTipo = [](const QString &nome) {
        for (const auto &[id, n] : tipi)
            if (nome == QLatin1String(n) || (nome == QLatin1String("18") && id == 12) || (nome == QLatin1String("25") && id == 11))
                return id;
        return 39;
    };

    // This season from 1 January, and the next spring up to 31 March.
    const QDate oggi = QDate::currentDate();
    // `giorni` spans from 1 January up to 31 March of the next year. The offset drawn below
    // therefore lands a first day anywhere in that range, both ends included.
    const QDate inizio(oggi.year(), 1, 1);
    const qint64 giorni = inizio.daysTo(QDate(oggi.year() + 1, 3, 31));
    // A fixed seed gives the same sequence of offsets on every seeding.
    QRandomGenerator rng(20250101);
    // 330 rows make 15 rows for each of the 22 regions, taken in turn.
    for (int i = 0; i < 330; ++i) {
        const Regione &r = regioni[i % 22];
        // 7 and 23 share no factor, so every run of 23 consecutive rows uses each type once.
        const auto &[id, tipo] = tipi[(i * 7) % 23];
        // The class changes every second row and cycles through the nine letters.
        const QChar classe = QLatin1Char(classi[(i / 2) % 9]);
        const QDate primo = inizio.addDays(rng.bounded(int(giorni) + 1));
        const QString giorno = primo.toString(QStringLiteral("dd/MM/yyyy"));
        // Rows 1, 5, 9 and so on span two days in the "Dal … al …" form. `primoGiorno` files them
        // under their first day.
        const QString data = i % 4 == 1 ? "Dal " + giorno + " al " + primo.addDays(1).toString(QStringLiteral("dd/MM/yyyy"))
                                        : giorno;
        const QString citta = QString::fromUtf8(r.citta);
        const QString luogo = QString::fromUtf8(impianti[i % 6]) + " (" + citta + " " + r.sigla + ") - Via dello Sport "
                              + QString::number(1 + i % 40);
        // When i % 3 == 0 the organiser is coded; i=0 gives "01000 - A.S.D. Arcieri di Pescara".
        // When i % 3 == 1 it is uncoded. When i % 3 == 2 it stays empty, so the photo route
        // replies 404 and the code route returns an empty body.
        QString organizzatore;
        if (i % 3 == 0)
            organizzatore = QStringLiteral("%1 - A.S.D. Arcieri di %2").arg(1000 + i % 97, 5, 10, QLatin1Char('0')).arg(citta);
        else if (i % 3 == 1)
            organizzatore = "Compagnia Arcieri " + citta;
        const bool giovanile = classe == QLatin1Char('G') || classe == QLatin1Char('J');
        // The code is "G" for the youth classes G and J and "N" otherwise, followed by 24000 + i.
        // i=0 (class E) gives "N24000"; i=2 (class G) gives "G24002".
        const QString codice = QStringLiteral("%1%2").arg(giovanile ? "G" : "N").arg(24000 + i);
        d.archivio.salvaGaraCalendario({codice, data, luogo, QString::fromUtf8(tipo), organizzatore,
                                      QString::fromUtf8(r.nome), id, QString(classe)});
    }
    // The demo archers' followed competitions are in the calendar too.
    for (const Json &g : seguite) {
        const QString tipo = testoJson(g, "tipo");
        // Region "Piemonte" and class "R" are fixed here, so a region search for id 1 finds every
        // followed competition.
        d.archivio.salvaGaraCalendario({testoJson(g, "codice"), testoJson(g, "data"), testoJson(g, "luogo"), tipo,
                                      testoJson(g, "societa"), QStringLiteral("Piemonte"), idTipo(tipo), QStringLiteral("R")});
    }

    // Counts by type, in a fixed order; one archer (the fourth) has none.
    static const char *const ordine[] = {"18 m", "25+18", "1440 Round (FITA)", "3D", "Clout", "Fita Forest Round"};
    for (qsizetype k = 0; k < tessere.size(); ++k) {
        // A skipped card gets no stored reply. The chart route then answers it with empty data,
        // provided the card is a known archer.
        if (k == 3)
            continue;
        Json dati = Json::object();
        int totale = 0;
        for (int t = 0; t < 6; ++t) {
            // For k=0 the counts are 6, 3, 6, 0, 3, 6. The zero is skipped, leaving a total of 24.
            // The +6 on t=0 means "18 m" always has at least six.
            const int n = (int(k) * 5 + t * 3) % 9 + (t == 0 ? 6 : 0);
            if (n == 0)
                continue;
            dati[ordine[t]] = n;
            totale += n;
        }
        Json r = Json::object();
        r["success"] = true;
        r["totale"] = totale;
        r["dati"] = std::move(dati);
        // The whole reply is stored as text, and the chart route serves it unchanged.
        d.archivio.salvaImpostazione(chiaveGraficoGare + tessere[k], QString::fromStdString(r.dump()));
    }
}

// The members' page of registrations: by competition in the order met, each archer's
// entries, withdrawn ones struck through with their state, then the legend.
QByteArray AreaGare::iscritti(Sessione &, const Argomenti &)
{
    // One competition's heading and lines. `iscritti` counts every non-empty entry, withdrawn ones
    // included.
    struct Blocco {
        QString luogo, data;
        QStringList righe;
        int iscritti = 0;
    };
    QStringList ordine;
    // The blocks are keyed by code. `ordine` keeps the order in which codes were first met, since
    // the hash has none.
    QHash<QString, Blocco> blocchi;
    for (const GareSeguite &a : d.archivio.gareSeguite()) {
        const std::optional<Json> dati = leggiJson(a.dati.toStdString());
        const std::optional<Json> gare = leggiJson(a.gare.toStdString());
        // A record whose followed list is not a JSON array is skipped whole. Unreadable `dati`
        // only leaves the name blank.
        if (!gare || !gare->is_array())
            continue;
        // Surname comes first, then name. Trimming drops the space when one half is missing. The
        // name is escaped once here because it goes into every line of this archer.
        const QString nome = (testoJson(dati.value_or(Json()), "cognome") + ' ' + testoJson(dati.value_or(Json()), "nome"))
                                 .trimmed().toHtmlEscaped();
        for (const Json &g : *gare) {
            const QString codice = testoJson(g, "codice");
            if (codice.isEmpty() || !g.contains("partecipi") || !g["partecipi"].is_array())
                continue;
            const Json &partecipi = g["partecipi"];
            const Json stati = g.contains("stato_disiscrizione") && g["stato_disiscrizione"].is_array()
                                   ? g["stato_disiscrizione"] : Json::array();
            // Index t of `partecipi` pairs with index t of `stato_disiscrizione`. A shorter or
            // missing state list leaves the state empty.
            for (size_t t = 0; t < partecipi.size(); ++t) {
                if (!partecipi[t].is_string())
                    continue;
                const QString voce = QString::fromStdString(partecipi[t].get<std::string>());
                if (voce.isEmpty())
                    continue;
                // A block is created on the first non-empty entry only, so a competition followed
                // with nothing but empty entries gets no heading. Its place and date come from
                // that first archer's copy.
                if (!blocchi.contains(codice)) {
                    ordine.append(codice);
                    blocchi[codice] = Blocco{luogoBreve(testoJson(g, "luogo")), testoJson(g, "data"), {}, 0};
                }
                Blocco &b = blocchi[codice];
                ++b.iscritti;
                // A "d:" prefix marks a withdrawal. "d:Arco Olimpico Juniores, Stato:🟢" with
                // stored state "⏳" shows struck through as "Arco Olimpico Juniores, Stato:⏳".
                if (voce.startsWith("d:")) {
                    QString stato = t < stati.size() && stati[t].is_string()
                                        ? QString::fromStdString(stati[t].get<std::string>()) : QString();
                    if (stato.isEmpty())
                        stato = QStringLiteral("⏳");
                    b.righe.append("<s><b>" + nome + ":</b></s><br>&nbsp;&nbsp;<s>"
                                   + senzaCoda(voce.mid(2)).toHtmlEscaped() + ", Stato:" + stato.toHtmlEscaped() + "</s><br>");
                } else {
                    // An active entry keeps its own "Stato:" text as written.
                    b.righe.append("<b>" + nome + ":</b><br>&nbsp;&nbsp;" + voce.toHtmlEscaped() + "<br>");
                }
            }
        }
    }
    QStringList parti;
    for (const QString &codice : ordine) {
        const Blocco &b = blocchi[codice];
        parti.append("<h3>" + (b.luogo + ' ' + b.data).toHtmlEscaped() + ", Iscritti: " + QString::number(b.iscritti)
                     + "</h3>\n" + b.righe.join('\n'));
    }
    // Blocks are separated by <hr>, with one more before the legend. With no blocks the page is
    // only the legend.
    QString html = parti.join("<hr>");
    if (!html.isEmpty())
        html += "<hr>";
    html += QStringLiteral("<b>Legenda:</b><br>⏳ Attesa<br>🟢 Confermato<br>🟠 Lista d'attesa<br>🔴 Annullato<br>"
                           "<s>Barrato</s> = Disiscritto");
    return html.toUtf8();
}

// The text is kept with the connection's own cards, never with a name inside it.
// Stored with no card: it is addressed to every competitions manager.
// A notification is one sentence of the registration sheet: a bounded text, and a
// bounded number a day from one person.
QByteArray AreaGare::notifica(Sessione &s, const Argomenti &a)
{
    constexpr qsizetype caratteriMassimi = 500;
    constexpr qint64 alGiornoMassime = 100;
    // A raw argument longer than four times the character limit is refused before `a.testo`
    // decodes it. The exact character count is checked next.
    if (a[0].size() > 4 * caratteriMassimi)
        return no;
    const QString testo = a.testo(0);
    if (testo.size() > caratteriMassimi)
        return no;
    // `quando` reads "dd-MM-yyyy HH:mm", so its first 10 characters are the day that
    // `notificheDelGiorno` counts for the login card.
    const QString quando = QDateTime::fromMSecsSinceEpoch(d.adesso()).toString("dd-MM-yyyy HH:mm");
    const qint64 oggi = d.archivio.notificheDelGiorno(s.tesseraLogin, quando.left(10));
    // A negative count is treated as a failure. Refusal starts at 100, so at most 100
    // notifications a day are accepted.
    if (oggi < 0 || oggi >= alGiornoMassime)
        return no;
    // The category is fixed to "Gare". Both the login card and the active card of the session are
    // kept as the sender.
    const RigaNotifica n{0, QStringLiteral("Gare"), testo, quando, s.tesseraLogin, s.tesseraAttiva};
    // Any store result that is not positive replies no.
    return d.archivio.aggiungiNotifica(QString(), n) > 0 ? ok : no;
}

} // namespace

std::unique_ptr<Area> areaGare(Server::Impl &d) { return std::make_unique<AreaGare>(d); }

void aggiungiPagineGare(QHttpServer &web, const QString &fileDatabase)
{
    // The organiser text of a calendar code, as plain text. The body is empty for an unknown code
    // or when the archive cannot open, in which case `conArchivio` passes null.
    web.route("/codiceSocietaDaGara.php", [fileDatabase](const QHttpServerRequest &req) {
        const auto g = conArchivio(fileDatabase, [&](Archivio *a) {
            return a ? a->garaCalendario(valore(req.query(), "CodGara")) : std::nullopt;
        });
        return QHttpServerResponse("text/plain; charset=utf-8", (g ? g->organizzatore : QString()).toUtf8());
    });
    web.route("/fotoSocietaDaGara.php", [fileDatabase](const QHttpServerRequest &req) {
        const auto g = conArchivio(fileDatabase, [&](Archivio *a) {
            return a ? a->garaCalendario(valore(req.query(), "CodGara")) : std::nullopt;
        });
        // A 404 comes for an unknown code or a row with no organiser. Every other row gets the
        // same image.
        if (!g || g->organizzatore.isEmpty())
            return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
        return QHttpServerResponse("image/png", logoRosso);
    });
    web.route("/LogoSocieta/<arg>", [](const QString &file, const QHttpServerRequest &) {
        // Only a name ending in ".png" whose stem is one of the three demo codes gets an image.
        const QByteArray png = file.endsWith(".png") ? logoFederazione(file.chopped(4)) : QByteArray();
        if (png.isEmpty())
            return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
        return QHttpServerResponse("image/png", png);
    });
    web.route("/get_gare_italia.php", [fileDatabase](const QHttpServerRequest &req) {
        // The query is checked before the archive is opened, so a malformed search never reaches
        // the database.
        const std::optional<FiltroCalendario> f = filtroDa(req.query());
        if (!f)
            return QHttpServerResponse("text/plain; charset=utf-8", "Parametri della ricerca non validi.",
                                       QHttpServerResponse::StatusCode::BadRequest);
        // The whole calendar is loaded and then filtered in memory by `gareItalia`.
        const std::vector<RigaCalendario> righe = conArchivio(fileDatabase, [](Archivio *a) {
            return a ? a->calendario() : std::vector<RigaCalendario>();
        });
        return QHttpServerResponse("application/json", gareItalia(righe, *f));
    });
    // The competitions of one card by type: the stored reply, else no data for a
    // known archer and "success" false for an unknown card.
    web.route("/GraficoMieGareJson.php", [fileDatabase](const QHttpServerRequest &req) {
        const QString tessera = valore(req.query(), "tessera");
        const QByteArray corpo = conArchivio(fileDatabase, [&](Archivio *a) -> QByteArray {
            if (!a)
                return R"({"success":false})";
            // A stored reply takes precedence and is served as stored.
            const QString fisso = a->impostazione(chiaveGraficoGare + tessera);
            if (!fisso.isEmpty())
                return fisso.toUtf8();
            // A card with no stored reply but a known archer gets zero competitions; an unknown
            // card, or a missing archive, gets `"success":false`.
            return a->arciere(tessera) ? R"({"success":true,"totale":0,"dati":[]})" : R"({"success":false})";
        });
        return QHttpServerResponse("application/json", corpo);
    });
    web.route("/Fitarco/InvitoGara.php", [fileDatabase](const QHttpServerRequest &req) {
        const QUrlQuery q = req.query();
        const QString codice = valore(q, "codice");
        // The first line names the requested code even when it is not in the calendar.
        QStringList righe{"Invito della gara con codice " + codice + "."};
        const auto g = conArchivio(fileDatabase, [&](Archivio *a) { return a ? a->garaCalendario(codice) : std::nullopt; });
        if (g) {
            righe << "Data: " + g->data << "Luogo: " + g->luogo << "Tipologia: " + g->tipo
                  << "Società organizzatrice: " + (g->organizzatore.isEmpty() ? QStringLiteral("non indicata") : g->organizzatore)
                  << "Regione: " + g->regione << "Classe: " + g->classe;
        } else {
            righe << QStringLiteral("La gara non è nel calendario di questo server.");
        }
        // "mode=dark" selects the dark page style; any other value, or none, gives the default.
        return QHttpServerResponse("text/html; charset=utf-8",
                                   paginaHtml(QStringLiteral("Invito gara"), righe, valore(q, "mode") == "dark"));
    });
}

void Server::aggiungiGaraCalendario(const QString &codice, const QString &data, const QString &luogo,
                                    const QString &tipo, const QString &organizzatore, const QString &regione,
                                    int idTipo, const QString &classe)
{
    // Field order follows `RigaCalendario`: code, date, place, type, organiser, region, type id,
    // class.
    d->archivio.salvaGaraCalendario({codice, data, luogo, tipo, organizzatore, regione, idTipo, classe});
}

void Server::svuotaCalendario()
{
    d->archivio.svuotaCalendario();
}

void Server::impostaGraficoGare(const QString &tessera, const QString &risposta)
{
    d->archivio.salvaImpostazione(chiaveGraficoGare + tessera, risposta);
}

QList<QStringList> Server::notifiche() const
{
    QList<QStringList> out;
    // An empty card selects the notifications stored for every competitions manager.
    const std::vector<RigaNotifica> righe = d->archivio.notifiche(QString());
    // The list is walked backwards, so the result runs in the reverse of the archive's order. Each
    // item is sender, active sender and text.
    for (auto n = righe.rbegin(); n != righe.rend(); ++n)
        out.append({n->mittente, n->mittenteAttivo, n->testo});
    return out;
}

} // namespace srv
