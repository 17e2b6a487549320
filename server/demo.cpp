// The demo club: one archer per role with bows, personal data, trainings with score
// sheets of every kind (and the instructor's attachments they name), followed
// competitions and an instructor note; then every area seeds its own rows.
#include "immagine_demo.h"
#include "server_impl.h"

#include <QDate>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QUrl>
#include <cmath>

namespace srv {

namespace {

// ---- bow templates -----------------------------------------------------------

enum TipoArco { Olimpico = 1, Compound = 2, Nudo = 4, Longbow = 8, Tutti = 15 };

// Pairs a bow-record field key with the bitmask of bow types whose template includes that field.
struct CampoArco {
    const char *chiave;
    int tipi;
};

// A template gets each field whose mask shares its type bit; for example, Tutti & ~Compound is 13,
// which selects Olimpico, Nudo and Longbow.
constexpr CampoArco campiArco[] = {
    {"arco", Compound | Longbow},  {"riser", Olimpico | Nudo},      {"flettenti", Olimpico | Nudo},
    {"libbre", Tutti},             {"allungo", Tutti},              {"brace", Olimpico | Nudo},
    {"tiller", Olimpico | Nudo},   {"corda", Tutti & ~Compound},    {"lunghezza", Longbow},
    {"rest", Tutti & ~Longbow},    {"diottra", Compound | Olimpico}, {"lente", Compound},
    {"visete", Compound},          {"sgancio", Compound},           {"patella", Olimpico | Nudo | Longbow},
    {"bottone", Olimpico | Nudo},  {"peso", Nudo},                  {"asta_i", Tutti},
    {"punta_i", Tutti},            {"aletta_i", Tutti},             {"cocca_i", Tutti},
    {"lunghezza_i", Tutti},        {"asta_e", Tutti},               {"punta_e", Tutti},
    {"aletta_e", Tutti},           {"cocca_e", Tutti},              {"lunghezza_e", Tutti},
    {"sequenza_di_tiro", Tutti},
};

// The `bit` argument selects the fields: Longbow (8) gets arco, libbre, allungo, corda, lunghezza,
// patella, the arrow fields and sequenza_di_tiro, but not rest. Every field starts as an empty
// string, and `agg` holds the extra fields.
Json templateArco(const char *tipo, int bit, const Json &agg)
{
    Json a = Json::object();
    a["tipo"] = tipo;
    for (const CampoArco &c : campiArco)
        if (c.tipi & bit)
            a[c.chiave] = "";
    a["agg"] = agg;
    return a;
}

Json templates(const Json &aggOlimpico = Json::object(), const Json &aggCompound = Json::object())
{
    // The order is fixed at Olimpico 0, Compound 1, Nudo 2, Longbow 3; archiDemo picks templates
    // by these indices.
    return Json::array({templateArco("Olimpico", Olimpico, aggOlimpico),
                        templateArco("Compound", Compound, aggCompound),
                        templateArco("Nudo", Nudo, Json::object()),
                        templateArco("Longbow", Longbow, Json::object())});
}

// ---- score sheets ------------------------------------------------------------

struct Faccia {
    // Outer radius of each ring as a fraction of the face radius, in ascending order; punti gives
    // the value of the ring at the same index.
    std::vector<double> raggi;
    std::vector<int> punti;     // 10 for "X"
    // When set, index 0 is the X ring, which compound scoring treats differently from a plain 10.
    bool conX;
};

// Full face of 11 rings, where the X and the 10 are both worth 10 for recurve.
const Faccia faccia40{{0.05, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}, {10, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, true};
// Reduced face: the rings from 10 down to 6 only, with the X at 0.1.
const Faccia faccia40R{{0.1, 0.2, 0.4, 0.6, 0.8, 1.0}, {10, 10, 9, 8, 7, 6}, true};
const Faccia faccia80R{{0.083, 0.167, 0.333, 0.5, 0.667, 0.833, 1.0}, {10, 10, 9, 8, 7, 6, 5}, true};
// Field face scored from 6 to 1 with no X ring.
const Faccia facciaHF{{0.1, 0.2, 0.4, 0.6, 0.8, 1.0}, {6, 5, 4, 3, 2, 1}, false};

// Ring value of an arrow at (x, y) face radii: line-cutter allowance 0.035, outside = 0;
// compound turns the 10 ring (not the X ring) into 9.
int punteggio(const Faccia &f, double x, double y, bool compound)
{
    // The allowance makes an arrow touching a line take the higher ring. Trace on faccia40: at
    // (0.3, 0.4) the distance is 0.5, d = 0.465, and the first radius ≥ d is 0.5 at index 5, worth
    // 6. At (0.12, 0), d = 0.085 falls in index 1, worth 10 for recurve and 9 for compound, while
    // (0.08, 0) gives d = 0.045, the X ring, which is 10 for both.
    const double d = std::max(0.0, std::sqrt(x * x + y * y) - 0.035);
    if (d > 1)
        return 0;
    for (size_t i = 0; i < f.raggi.size(); ++i) {
        if (f.raggi[i] >= d) {
            const bool anelloX = f.conX && i == 0;
            if (compound && !anelloX && f.punti[i] == 10)
                return 9;
            return f.punti[i];
        }
    }
    return 1;
}

QByteArray componente(const QString &s) { return QUrl::toPercentEncoding(s); }

QByteArray base64Json(const Json &j)
{
    // The JSON is serialized, Base64-encoded, then percent-encoded so that '+', '/' and '='
    // survive inside the URL.
    return componente(QString::fromLatin1(QByteArray::fromStdString(scriviJson(j)).toBase64()));
}

struct Archer {
    QString tessera, nome, cognome;
};

QByteArray query(const Archer &a, const QString &giorno)
{
    // The name goes in as surname, then first name, separated by a space.
    return "nome=" + componente(a.cognome + ' ' + a.nome) + "&tessera=" + componente(a.tessera) +
           "&giorno=" + componente(giorno);
}

// Table sheet of `volee` ends of `frecce` arrows with values drawn from `tasti`
// (weighted towards the first ones).
QString linkTabella(const QString &host, const char *pagina, const Archer &a, const QString &giorno, int volee,
                    int frecce, const std::vector<QString> &tasti, QRandomGenerator &rng)
{
    Json celle = Json::array();
    int totale = 0;
    for (int i = 0; i < volee * frecce; ++i) {
        // The index is a + b·c with a and b in 0..2 and c in 0..1, so it ranges over 0..4, skewed
        // low and capped at the last key. With tastiIndoor only "10" to "6" ever appear, while all
        // five keys of tasti3D can appear.
        const int k = std::min<int>(int(tasti.size()) - 1, int(rng.bounded(3)) + int(rng.bounded(3)) * int(rng.bounded(2)));
        const QString t = tasti[size_t(k)];
        celle.push_back(t.toStdString());
        // X counts as 10 and M as 0; any other key counts as its number, so "11" in 3D adds 11.
        totale += t == "X" ? 10 : (t == "M" ? 0 : t.toInt());
    }
    return "https://" + host + '/' + pagina + '?' + query(a, giorno) + "&data=" + base64Json(celle) +
           "&tot=" + QString::number(totale);
}

// Visual sheet with `volee` ends; `bersagli` targets per end share the `frecce` arrows.
QString linkVisuale(const QString &host, const char *pagina, const Faccia &f, const Archer &a, const QString &giorno,
                    int volee, int frecce, int bersagli, bool compound, double dispersione, QRandomGenerator &rng)
{
    Json ends = Json::array();
    int totale = 0;
    for (int v = 0; v < volee; ++v) {
        Json end = Json::array();
        for (int b = 0; b < bersagli; ++b)
            end.push_back(Json::array());
        for (int n = 1; n <= frecce; ++n) {
            // |u1 + u2 − 1| is triangular and peaks at 0, so arrows cluster near the centre; the
            // radius reaches at most 1.6 × dispersione, for example 0.72 for 0.45, and can land
            // outside the face, where it scores 0.
            const double r = std::abs(rng.generateDouble() + rng.generateDouble() - 1.0) * dispersione * 1.6;
            const double ang = rng.generateDouble() * 2 * M_PI;
            const int xi = int(std::lround(r * std::cos(ang) * 1000));
            const int yi = int(std::lround(r * std::sin(ang) * 1000));
            // The score is computed from the same rounded thousandths that go into the link, so
            // tot agrees with the stored coordinates.
            totale += punteggio(f, xi / 1000.0, yi / 1000.0, compound);
            // Arrow n goes to target (n − 1) % bersagli; with 3 arrows and 3 targets each target
            // receives one arrow per end.
            end[size_t((n - 1) % bersagli)].push_back(Json::array({n, xi, yi}));
        }
        ends.push_back(std::move(end));
    }
    // Unlike the table sheet, the arrow data follows '#' in the fragment, after the query with the
    // name and day.
    QString link = "https://" + host + '/' + pagina + '?' + query(a, giorno) + "#frecce=" + QString::number(frecce) +
                   "&bersagli=" + QString::number(bersagli) + "&d=" + base64Json(ends) + "&tot=" + QString::number(totale);
    if (compound)
        link += "&comp=1";
    return link;
}

QString linkNuovo(const QString &host, const char *pagina, const Archer &a, const QString &giorno)
{
    // A link with only the archer and day and no data, which represents a sheet not yet filled in.
    return "https://" + host + '/' + pagina + '?' + query(a, giorno);
}

Json allenamento(const QString &data, const QString &cose, const QString &descrizione, const char *tipo,
                 const char *tipoGara, bool privato, const QStringList &score)
{
    Json t = Json::object();
    t["data"] = data.toStdString();
    t["cose_da_fare"] = cose.toStdString();
    t["descrizione"] = descrizione.toStdString();
    t["tipo"] = tipo;
    t["tipo_gara_ufficiale"] = tipoGara;
    t["allenamento_privato"] = privato;
    Json s = Json::array();
    for (const QString &l : score)
        s.push_back(l.toStdString());
    t["score"] = std::move(s);
    return t;
}

const std::vector<QString> tastiIndoor = {"10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "M"};
const std::vector<QString> tastiTarga = {"X", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "M"};
const std::vector<QString> tastiHF = {"6", "5", "4", "3", "2", "1", "M"};
const std::vector<QString> tasti3D = {"11", "10", "8", "5", "M"};

Json personali(const QString &host, const Archer &a, QRandomGenerator &rng)
{
    const QDate oggi = QDate::currentDate();
    int passo = 0;
    // Each call returns a day three days further back: today, then −3, −6, and so on, as
    // dd-MM-yyyy.
    auto giorno = [&] { return oggi.addDays(-3 * passo++).toString("dd-MM-yyyy"); };
    Json lista = Json::array();
    auto aggiungi = [&](Json t) { lista.push_back(std::move(t)); };
    QString g;
    g = giorno();
    aggiungi(allenamento(g, "Lavorare sulla trazione", "Buona costanza nelle ultime volée", "Indoor", "18 m", false,
                         {linkTabella(host, "score18.php", a, g, 10, 3, tastiIndoor, rng)}));
    g = giorno();
    aggiungi(allenamento(g, "Visuale intera, 60 frecce", "", "Indoor, V.40cm", "18 m", true,
                         {linkVisuale(host, "ScoreVisuale/ScoreVisuale40.php", faccia40, a, g, 10, 3, 1, false, 0.25, rng),
                          linkVisuale(host, "ScoreVisuale/ScoreVisuale40.php", faccia40, a, g, 10, 3, 1, true, 0.2, rng)}));
    g = giorno();
    aggiungi(allenamento(g, "", "Tripla: centrare ogni visuale", "Indoor, V.40cmR.", "25 m", false,
                         {linkVisuale(host, "ScoreVisuale/ScoreVisuale40Ridotta.php", faccia40R, a, g, 10, 3, 3, false, 0.45, rng)}));
    g = giorno();
    aggiungi(allenamento(g, "Distanza lunga", "", "Targa", "1440 Round (FITA)", true,
                         {linkTabella(host, "scoreT.php", a, g, 6, 6, tastiTarga, rng)}));
    g = giorno();
    aggiungi(allenamento(g, "", "Vento da sinistra", "Targa, V.122cm", "70mt Round + O.R.", false,
                         {linkVisuale(host, "ScoreVisuale/ScoreVisuale80.php", faccia40, a, g, 6, 6, 1, false, 0.35, rng)}));
    g = giorno();
    aggiungi(allenamento(g, "", "", "Targa, V.80cmR.", "900 round", false,
                         {linkVisuale(host, "ScoreVisuale/ScoreVisuale80Ridotta.php", faccia80R, a, g, 6, 6, 1, false, 0.4, rng)}));
    g = giorno();
    aggiungi(allenamento(g, "Percorso nel bosco", "", "HF", "12+12", false,
                         {linkTabella(host, "scoreHF.php", a, g, 12, 3, tastiHF, rng)}));
    g = giorno();
    aggiungi(allenamento(g, "", "", "HF, V.HF", "24+24", true,
                         {linkVisuale(host, "ScoreVisuale/ScoreVisualeHF.php", facciaHF, a, g, 12, 3, 1, false, 0.4, rng)}));
    g = giorno();
    aggiungi(allenamento(g, "Sagome a distanza sconosciuta", "", "3D", "3D", false,
                         {linkTabella(host, "score3D.php", a, g, 12, 2, tasti3D, rng)}));
    g = giorno();
    aggiungi(allenamento(g, "", "", "Trofeo Pinocchio", "Trofeo Pinocchio Estivo", false,
                         {linkTabella(host, "scorePinocchio.php", a, g, 8, 3, tastiTarga, rng)}));
    g = giorno();
    aggiungi(allenamento(g, "", "Da iniziare", "Trofeo Pinocchio, V.80cm", "Trofeo Pinocchio Invernale", false,
                         {linkNuovo(host, "ScoreVisuale/ScoreVisuale80.php", a, g)}));
    g = giorno();
    aggiungi(allenamento(g, "", "", "Trofeo Coni", "Trofeo Coni", false,
                         {linkTabella(host, "scoreConi.php", a, g, 10, 3, tastiTarga, rng)}));
    g = giorno();
    // A session with no score sheets at all.
    aggiungi(allenamento(g, "Solo riscaldamento", "", "Indoor", "18 m", false, {}));
    // Months of indoor and outdoor sessions for the trend chart; two indoor ones share a day.
    for (int k = 0; k < 10; ++k) {
        g = oggi.addDays(-40 - 14 * k).toString("dd-MM-yyyy");
        aggiungi(allenamento(g, "", "", "Indoor", "18 m", false,
                             {linkTabella(host, "score18.php", a, g, 10, 3, tastiIndoor, rng),
                              linkTabella(host, "score18.php", a, g, 10, 3, tastiIndoor, rng)}));
        if (k == 3)
            aggiungi(allenamento(g, "Seconda sessione", "", "Indoor, V.40cm", "18 m", false,
                                 {linkVisuale(host, "ScoreVisuale/ScoreVisuale40.php", faccia40, a, g, 10, 3, 1, false, 0.3, rng)}));
        if (k % 3 == 1) {
            g = oggi.addDays(-45 - 14 * k).toString("dd-MM-yyyy");
            aggiungi(allenamento(g, "", "", "Targa", "1440 Round (FITA)", false,
                                 {linkTabella(host, "scoreT.php", a, g, 6, 6, tastiTarga, rng)}));
        }
    }
    return lista;
}

// A real JPEG for the attachments: a target face on a coloured ground.
QByteArray jpegDemo(QColor sfondo, int anelli)
{
    QImage img(1024, 768, QImage::Format_RGB32);
    img.fill(sfondo);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colori[] = {Qt::white, Qt::black, QColor(0x29, 0x9B, 0xE8), QColor(0xE5, 0x39, 0x35), QColor(0xFD, 0xD8, 0x35)};
    for (int i = 0; i < anelli; ++i) {
        // Rings are drawn from the largest (radius 300) inward, so each smaller disc covers the
        // centre of the one before.
        const double r = 300.0 * (anelli - i) / anelli;
        p.setPen(QPen(Qt::darkGray, 2));
        // i·5/anelli spreads the five colours over the rings: 10 rings give two per colour, and 6
        // rings give white, white, black, blue, red, yellow.
        p.setBrush(colori[(i * 5 / anelli) % 5]);
        p.drawEllipse(QPointF(512, 384), r, r);
    }
    p.end();
    return fileImmagine(img, "JPG", 85);
}

// The instructor's drill sheet: lanes, a shooting line and arrows of distances.
QByteArray schedaDemo()
{
    QImage img(900, 1200, QImage::Format_RGB32);
    img.fill(QColor(0xFA, 0xF7, 0xEF));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x37, 0x47, 0x4F), 6));
    p.drawRect(40, 40, 820, 1120);
    p.setPen(QPen(QColor(0x8D, 0x6E, 0x63), 4, Qt::DashLine));
    // Dashed lane dividers at x = 190, 340, 490, 640 and 790 inside the 40–860 frame.
    for (int x = 190; x < 860; x += 150)
        p.drawLine(x, 80, x, 1120);
    p.setPen(QPen(QColor(0xD3, 0x2F, 0x2F), 10));
    p.drawLine(60, 980, 840, 980);
    p.setPen(QPen(QColor(0x19, 0x76, 0xD2), 8));
    for (int i = 0; i < 5; ++i) {
        // One arrow per lane centre, rising from the line at y = 960; each tip sits 110 px lower
        // than the previous one, from y = 300 to 740.
        const int x = 115 + 150 * i, y = 300 + 110 * i;
        p.drawLine(x, 960, x, y);
        QPainterPath punta;
        punta.moveTo(x - 22, y + 40);
        punta.lineTo(x, y);
        punta.lineTo(x + 22, y + 40);
        p.drawPath(punta);
    }
    p.end();
    return fileImmagine(img, "JPG", 85);
}

Json assegnati(const QString &host, const Archer &a, QRandomGenerator &rng, const QString &idAllegati)
{
    const QDate oggi = QDate::currentDate();
    const QString g1 = oggi.addDays(-2).toString("dd-MM-yyyy");
    // Two days ago with a filled sheet, then two days ahead and four days ahead without sheets;
    // the last carries the attachment ids after its marker, as the comma-separated list built in
    // seminaDemo.
    return Json::array({
        allenamento(g1, "3 serie da 10 volée curando l'ancoraggio", "Fatto, fatica nell'ultima serie", "Indoor", "18 m",
                    true, {linkTabella(host, "score18.php", a, g1, 10, 3, tastiIndoor, rng)}),
        allenamento(oggi.addDays(2).toString("dd-MM-yyyy"), "Tiro a 70 metri, 72 frecce", "",
                    "Targa, V.80cmR.", "70mt Round + O.R.", true, {}),
        allenamento(oggi.addDays(4).toString("dd-MM-yyyy"),
                    "Ripassare la postura con le schede allegate" + QString("\n\nAllegat_ijd87:") + idAllegati, "",
                    "Indoor, V.40cmR.", "18 m", true, {}),
    });
}

Json garaSeguita(const QString &data, const char *luogo, const char *tipo, const char *codice, const char *societa,
                 const QStringList &partecipi, const QStringList &stati)
{
    Json g = Json::object();
    g["data"] = data.toStdString();
    g["luogo"] = luogo;
    g["tipo"] = tipo;
    g["codice"] = codice;
    g["societa"] = societa;
    // turni equals the number of participant slots; stati is expected to run parallel to
    // partecipi.
    g["turni"] = int(partecipi.size());
    Json p = Json::array(), s = Json::array();
    for (const QString &x : partecipi)
        p.push_back(x.toStdString());
    for (const QString &x : stati)
        s.push_back(x.toStdString());
    g["partecipi"] = std::move(p);
    g["stato_disiscrizione"] = std::move(s);
    return g;
}

// Dates use dd/MM/yyyy with slashes, while the trainings use dashes.
QString dataGara(int giorni) { return QDate::currentDate().addDays(giorni).toString("dd/MM/yyyy"); }

// The competitions the demo archers follow, as the calendar holds them: the
// entries are empty; `gareSeguite` fills them per archer.
Json gareDemo()
{
    // Index 3 lies 30 days in the past and index 6 three days in the past; the others are ahead,
    // and index 1 spans two days.
    return Json::array({
        garaSeguita(dataGara(20), "Palazzetto dello Sport (Borgo San Dalmazzo) - Via dello Sport 1", "18",
                    "D0101", "04001 - A.S.D. Arcieri del Borgo", {"", ""}, {"", ""}),
        garaSeguita("Dal " + dataGara(45) + " al " + dataGara(46), "Campo Comunale (Valle Verde)", "1440 Round (FITA)",
                    "D0202", "04002 - Compagnia Arcieri Valle Verde", {"", ""}, {"", ""}),
        garaSeguita(dataGara(60), "Bosco del Lago (Lago Chiaro)", "24+24", "D0303", "", {""}, {""}),
        garaSeguita(dataGara(-30), "Palestra Comunale (Monte Alto)", "25", "D0404", "04003 - Arcieri Monte Alto",
                    {""}, {""}),
        garaSeguita(dataGara(12), "Palestra Scolastica (Borgo San Dalmazzo) - Palestra B", "18 m", "G0505",
                    "04001 - A.S.D. Arcieri del Borgo", {"", ""}, {"", ""}),
        garaSeguita(dataGara(33), "Percorso nel Bosco (Monte Alto) - Ingresso nord", "3D", "D0606", "", {""}, {""}),
        garaSeguita(dataGara(-3), "Campo Comunale (Valle Verde)", "70mt Round + O.R.", "D0707", "", {""}, {""}),
    });
}

// Archer `k`'s followed competitions, varied among the archers: every state of a
// turn (waiting, confirmed, waiting list, cancelled, unsubscribed), a manual entry
// ahead and one three days past (purged on the first visit), a past competition,
// a youth code, a "3D" round; several archers in the same competitions.
Json gareSeguite(int k, const QString &categoria)
{
    const Json pool = gareDemo();
    // Copies pool entry i. turni becomes the larger of the pool's count and the given slots, stati
    // is padded with empty strings to the length of partecipi, and any extra stati are dropped.
    const auto gara = [&](int i, const QStringList &partecipi, const QStringList &stati = {}) {
        Json g = pool[size_t(i)];
        g["turni"] = std::max<int>(g["turni"].get<int>(), int(partecipi.size()));
        Json p = Json::array(), s = Json::array();
        for (const QString &x : partecipi)
            p.push_back(x.toStdString());
        for (qsizetype t = 0; t < partecipi.size(); ++t)
            s.push_back(t < stati.size() ? stati[t].toStdString() : std::string());
        g["partecipi"] = std::move(p);
        g["stato_disiscrizione"] = std::move(s);
        return g;
    };
    const QString voce = categoria + " Seniores";
    // k is the archer's index in demo, so the eight archers cover each of the four variants twice.
    switch (k % 4) {
    case 0:
        return Json::array({
            gara(0, {categoria + " Tripla Seniores, Stato:🟢", ""}),
            gara(1, {"d:" + voce + ", Stato:🟢", voce + ", Stato:⏳"}, {"⏳", ""}),
            gara(2, {voce + ", Note: preferisco il turno del mattino, Stato:⏳"}),
            gara(3, {categoria + " Singola Seniores, Stato:🟢"}),
            gara(6, {voce + ", Note: iscritto dal presidente, Stato:🟢"}),
            gara(4, {"", ""}),
        });
    case 1:
        return Json::array({
            gara(0, {categoria + " Tripla Seniores, Stato:🟠", ""}),
            gara(5, {categoria + " Master, Stato:⏳"}),
            gara(4, {categoria + " Juniores, Stato:🔴", ""}),
            gara(6, {voce + ", Note: turno unico, Stato:⏳"}),
        });
    case 2:
        return Json::array({
            gara(0, {"", "d:" + categoria + " Tripla Seniores, Stato:⏳"}, {"", "🔴"}),
            gara(1, {voce + ", Stato:⏳", ""}),
            gara(5, {categoria + " Seniores, Stato:🟢"}),
        });
    default:
        return Json::array({
            gara(2, {""}),
            gara(3, {voce + ", Stato:🔴"}),
            gara(1, {"d:" + voce + ", Stato:⏳", ""}, {"🟢", ""}),
        });
    }
}

// Markdown text stored as the last element of every archer's vet.
const char *notaIstruttore =
    "# Obiettivi della stagione\n"
    "**Indoor:** superare i 540 punti sulla 18 m.\n\n"
    "# Tecnica\n"
    "Curare l'**ancoraggio** e la **trazione continua**; respirazione prima di ogni freccia.\n\n"
    "# Routine\n"
    "- *Riscaldamento* con l'elastico\n"
    "- Dieci frecce a *distanza ravvicinata*\n";

struct Demo {
    const char *tessera, *password, *ruoli, *nome, *cognome, *nascita, *mano, *certificato, *classe, *categoria;
};

// Each archer's role string goes to aggiungiArciere as written here and to testoRuoli in
// accountDemo.
constexpr Demo demo[] = {
    {"100001", "atleta123", "", "Mario", "Rossi", "15/03/1990", "Destro", "2026-09-30", "Seniores", "Arco Olimpico"},
    {"100002", "istruttore123", "Am_", "Giulia", "Bianchi", "02/07/1985", "Destro", "2026-05-10", "Master", "Arco Compound"},
    {"100003", "gare123", "Gg_", "Luca", "Verdi", "21/11/1999", "Sinistro", "2024-12-31", "Seniores", "Arco Nudo"},
    {"100004", "atleti123", "Ga_", "Sara", "Neri", "09/01/2008", "Destro", "", "Juniores", "Arco Olimpico"},
    {"100005", "bacheca123", "Gb_", "Paolo", "Gallo", "30/05/1972", "Destro", "2026-01-15", "Master", "Arco Longbow"},
    {"100006", "magazzino123", "Gm_", "Anna", "Conti", "12/12/1995", "Sinistro", "2026-11-20", "Seniores", "Arco Compound"},
    {"100007", "contabile123", "C_", "Elena", "Greco", "04/04/1980", "Destro", "2026-03-01", "Master", "Arco Olimpico"},
    {"100008", "admin123", "A_", "Marco", "Ferri", "18/08/1978", "Destro", "2026-06-30", "Master", "Arco Olimpico"},
};

Json archiDemo(const Demo &d)
{
    // Olimpico and Compound templates get the extra Stabilizzatore field; only olimpico fills it.
    Json archi = templates(Json{{"Stabilizzatore", ""}}, Json{{"Stabilizzatore", ""}});
    Json scelti = Json::array();
    Json olimpico = archi[0];
    olimpico["riser"] = "Riser in alluminio 25\"";
    olimpico["flettenti"] = "68\" / 34 lbs";
    olimpico["libbre"] = "36";
    olimpico["allungo"] = "28";
    olimpico["brace"] = "22 cm";
    olimpico["tiller"] = "3 mm";
    olimpico["corda"] = "Dyneema / 16 fili / 66\"";
    olimpico["asta_i"] = "Carbonio 600 / 29\"";
    olimpico["punta_i"] = "110 grani";
    olimpico["asta_e"] = "Carbonio 700 / 29\"";
    olimpico["punta_e"] = "100 grani";
    olimpico["sequenza_di_tiro"] = "Posizione, presa, aggancio, trazione, ancoraggio, rilascio.";
    olimpico["agg"]["Stabilizzatore"] = "30\" centrale";
    Json compound = archi[1];
    compound["arco"] = "Compound 40\"";
    compound["libbre"] = "55";
    compound["allungo"] = "28.5";
    compound["lente"] = "4x";
    compound["sgancio"] = "A pollice";
    Json longbow = archi[3];
    longbow["arco"] = "Longbow in legno";
    longbow["libbre"] = "30";
    longbow["lunghezza"] = "68\"";
    // The bow set is chosen by substring of the category; anything not Compound, Longbow or Nudo
    // gets both the olympic bow and the longbow.
    if (QString(d.categoria).contains("Compound")) {
        scelti.push_back(compound);
    } else if (QString(d.categoria).contains("Longbow")) {
        scelti.push_back(longbow);
    } else if (QString(d.categoria).contains("Nudo")) {
        Json nudo = archi[2];
        nudo["riser"] = "Riser da nudo 25\"";
        nudo["libbre"] = "32";
        nudo["peso"] = "Peso frontale 100 g";
        scelti.push_back(nudo);
    } else {
        scelti.push_back(olimpico);
        scelti.push_back(longbow);
    }
    // Archer 100004 also gets a compound copy with visete renamed to visette, and a Nudo template
    // where only libbre is filled.
    if (QString(d.tessera) == QLatin1String("100004")) {
        // Older records: the sight pins under `visette` only, and a bow with neither
        // model nor riser.
        Json vecchio = archi[1];
        vecchio.erase("visete");
        vecchio["visette"] = "Diottra a 5 pin";
        vecchio["libbre"] = "40";
        scelti.push_back(vecchio);
        Json anonimo = archi[2];
        anonimo["libbre"] = "28";
        scelti.push_back(anonimo);
    }
    return scelti;
}

} // namespace

Json recordBasePredefinito()
{
    Json b = Json::object();
    b["agg"] = Json::object();
    b["Archi"] = templates();
    // vet starts as a single empty array.
    b["vet"] = Json::array({Json::array()});
    return b;
}

QList<AccountDemo> accountDemo()
{
    QList<AccountDemo> lista;
    for (const Demo &d : demo)
        lista.append({d.tessera, d.password, testoRuoli(d.ruoli), QString(d.nome) + ' ' + d.cognome});
    return lista;
}

void Server::Impl::seminaDemo()
{
    // The sheet links point at the command host plus the effective web port.
    const QString host = opzioni.hostComandi + ':' + QString::number(portaWebEffettiva);
    // A fixed seed makes the random sheets repeat from run to run as long as the calls keep their
    // order.
    QRandomGenerator rng(20240601);

    Json base = recordBasePredefinito();
    base["agg"] = Json{{"Taglia maglia", ""}, {"Telefono", ""}};
    base["Archi"] = templates(Json{{"Stabilizzatore", ""}}, Json{{"Stabilizzatore", ""}});
    Json calendario = Json::array();
    for (const Json &g : gareDemo())
        calendario.push_back(Json{{"codice", g["codice"]}, {"luogo", g["luogo"]}, {"data", g["data"]}, {"tipo", g["tipo"]}});
    base["vet"] = Json::array({calendario});
    archivio.salvaBase(scriviJson(base));

    QString idAllegati;
    // The attachments are added under 100002 before any archer record, so their ids are ready for
    // assegnati; each id is followed by a comma, including the last.
    idAllegati += QString::number(q->aggiungiAllegato("100002", "Postura e allineamento", "Schede della posizione di tiro.",
                                                      {jpegDemo(QColor(0x3E, 0x7C, 0x3A), 10), jpegDemo(QColor(0x55, 0x8B, 0x2F), 6)})) + ',';
    idAllegati += QString::number(q->aggiungiAllegato("100002", "Visuale da 40 cm", "",
                                                      {jpegDemo(QColor(0x45, 0x5A, 0x64), 10)})) + ',';
    idAllegati += QString::number(q->aggiungiAllegato("100002", "Esercizio di tiro a distanze crescenti",
                                                      "Cinque frecce, una per corsia, a distanza crescente.",
                                                      {schedaDemo()})) + ',';
    QList<std::pair<QString, QString>> accessi;
    for (const Demo &d : demo)
        accessi.append(std::pair<QString, QString>(d.tessera, d.password));
    // Every tessera/password pair is passed in a single call before the archers are added one at a
    // time.
    preparaHash(accessi);
    for (const Demo &d : demo) {
        const Archer a{d.tessera, d.nome, d.cognome};
        Json r = Json::object();
        r["tessera"] = d.tessera;
        r["nome"] = d.nome;
        r["cognome"] = d.cognome;
        r["data_di_nascita"] = d.nascita;
        r["mano"] = d.mano;
        r["Scadenza_visita_media"] = d.certificato;
        r["classe"] = d.classe;
        r["categoria"] = d.categoria;
        r["Societa"] = "A.S.D. Arcieri del Borgo";
        // The phone number ends with the tessera after its first three characters: "100001" gives
        // "001".
        r["agg"] = Json{{"Taglia maglia", "M"}, {"Telefono", "333 000 " + std::string(d.tessera).substr(3)}};
        r["Archi"] = archiDemo(d);
        // vet holds, in order, followed competitions, personal trainings, assigned trainings and
        // the note; &d − demo is the archer's index, 0 to 7.
        r["vet"] = Json::array({gareSeguite(int(&d - demo), d.categoria), personali(host, a, rng), assegnati(host, a, rng, idAllegati), notaIstruttore});
        q->aggiungiArciere(d.tessera, d.password, d.ruoli, scriviJson(r));
    }

    ClubDemo club{{}, gareDemo()};
    for (const Demo &d : demo)
        club.tessere.append(d.tessera);
    // Each area receives every tessera and the same competitions.
    for (const std::unique_ptr<Area> &area : aree)
        area->seminaDemo(club);
    // The demo flag is written only after all the seeding above has run.
    archivio.salvaImpostazione("demo", "1");
}

} // namespace srv
