// The demo club: accounts by role, records, and score-sheet links that the score pages can read.
#include "prova_server.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QDate>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QUrl>
#include <cmath>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

// Splits a query string on '&' and percent-decodes each value. A part with no '=' gets an empty
// value, a part with an empty name is dropped, and a repeated name keeps its last value. For
// example, "a=1+2&b=%41&=z" gives a="1 2" and b="A".
QMap<QString, QString> parametri(const QString &testo)
{
    QMap<QString, QString> p;
    for (const QString &parte : testo.split('&', Qt::SkipEmptyParts)) {
        const qsizetype uguale = parte.indexOf('=');
        const QString nome = uguale < 0 ? parte : parte.left(uguale);
        QByteArray valore = uguale < 0 ? QByteArray() : parte.mid(uguale + 1).toUtf8();
        // '+' becomes a space before percent-decoding, so an encoded "%2B" still comes out as a
        // literal '+'.
        valore.replace('+', ' ');
        if (!nome.isEmpty())
            p[nome] = QUrl::fromPercentEncoding(valore);
    }
    return p;
}

// Decodes strict base64 and then parses JSON without exceptions. A bad base64 string gives a null
// Json, and bad JSON gives a discarded value. Callers test is_array(), so both failures are
// rejected the same way.
Json daBase64(const QString &s)
{
    auto b = QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The result is false when decoding stopped on a character outside the base64 alphabet or on
    // bad padding.
    if (!b)
        return Json();
    return Json::parse(b.decoded.toStdString(), nullptr, false);
}

// The grid of a table score sheet: volee rows of frecce cells, each cell holding one of the keys
// in tasti.
struct Tabella {
    int volee, frecce;
    QStringList tasti;
};

// Keyed by the page path captured from a link. A link to one of these pages must carry exactly
// volee×frecce cells; for scoreT.php that is 6×6 = 36 cells.
const QMap<QString, Tabella> tabelle = {
    {"scoreT.php", {6, 6, {"X", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "M"}}},
    {"scoreHF.php", {12, 3, {"6", "5", "4", "3", "2", "1", "M"}}},
    {"score3D.php", {12, 2, {"11", "10", "8", "5", "M"}}},
    {"scorePinocchio.php", {8, 3, {"X", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "M"}}},
    {"scoreConi.php", {10, 3, {"X", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "M"}}},
    {"score18.php", {10, 3, {"10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "M"}}},
};

// Ring radii of the faces with the value of each ring ("X" counted as 10 with a flag).
struct Visuale {
    // Ring radii as fractions of the face radius, in ascending order, so the first one that covers
    // a distance is the innermost ring hit.
    QList<double> raggi;
    // The score of the ring at the same index in raggi.
    QList<int> valori;
    // When set, index 0 is the X ring, which keeps its 10 even for a compound bow.
    bool primoEX;
};

// Picks the face by a case-insensitive substring of the page path. Paths that match none of the
// three cases, such as ScoreVisuale40.php and ScoreVisuale80.php, get the full ten-ring face.
Visuale visualeDaPercorso(const QString &percorso)
{
    const QString p = percorso.toLower();
    if (p.contains("40ridotta"))
        return {{0.1, 0.2, 0.4, 0.6, 0.8, 1.0}, {10, 10, 9, 8, 7, 6}, true};
    if (p.contains("80ridotta"))
        return {{0.083, 0.167, 0.333, 0.5, 0.667, 0.833, 1.0}, {10, 10, 9, 8, 7, 6, 5}, true};
    if (p.contains("hf"))
        return {{0.1, 0.2, 0.4, 0.6, 0.8, 1.0}, {6, 5, 4, 3, 2, 1}, false};
    return {{0.05, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}, {10, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, true};
}

int valoreFreccia(const Visuale &v, double x, double y, bool compound)
{
    double d = std::hypot(x, y) - 0.035;
    if (d < 0)
        d = 0;
    // Anything past the outer edge, after the 0.035 reduction, is a miss worth 0.
    if (d > 1)
        return 0;
    for (int i = 0; i < v.raggi.size(); ++i)
        if (v.raggi[i] >= d)
            return compound && v.valori[i] == 10 && !(v.primoEX && i == 0) ? 9 : v.valori[i];
    return 1;
}

} // namespace

// Starts the server in demo mode once and then checks the seeded club through client requests and
// direct record reads.
class TestDemo : public QObject {
    Q_OBJECT
    AmbienteServer amb;
    // The day before and after the seed: it may run across midnight.
    QDate giorniDelSeme[2];

    // Checks one link and returns its page path ("" when the check failed).
    QString verificaLink(const QString &link, const Json &archiere)
    {
        // Captures the page path (1), the query (2) and an optional fragment (3). The link must be
        // https with a non-empty host.
        const QRegularExpression forma(R"(^https://[^/]+/([^?#]+)\?([^#]*)(?:#(.*))?$)");
        const auto m = forma.match(link);
        if (!m.hasMatch()) {
            qWarning("forma non valida: %s", qPrintable(link));
            return {};
        }
        const QString percorso = m.captured(1);
        const auto q = parametri(m.captured(2));
        // The expected name is the surname, a space, then the given name, taken from the archer's
        // record.
        const QString nomeAtteso = QString::fromStdString(archiere["cognome"].get<std::string>() + " " +
                                                          archiere["nome"].get<std::string>());
        // The giorno parameter must be shaped dd-mm-yyyy; only the digit pattern is checked, not
        // the calendar date.
        if (q.value("nome") != nomeAtteso || q.value("tessera") != QString::fromStdString(archiere["tessera"]) ||
            !QRegularExpression(R"(^\d\d-\d\d-\d{4}$)").match(q.value("giorno")).hasMatch()) {
            qWarning("nome, tessera o giorno: %s", qPrintable(link));
            return {};
        }
        // ScoreVisuale pages carry their data in the fragment. A link with no fragment is a sheet
        // with nothing entered yet and is reported with " (nuovo)".
        if (link.contains("ScoreVisuale")) {
            if (m.captured(3).isEmpty())
                return percorso + " (nuovo)";
            const auto f = parametri(m.captured(3));
            const int frecce = f.value("frecce").toInt(), bersagli = f.value("bersagli").toInt();
            const bool compound = f.value("comp") == "1";
            const Json d = daBase64(f.value("d"));
            // Both counts must be within 1..12, and d must be a non-empty array of volleys.
            if (frecce < 1 || frecce > 12 || bersagli < 1 || bersagli > 12 || !d.is_array() || d.empty()) {
                qWarning("visuale non leggibile: %s", qPrintable(link));
                return {};
            }
            const Visuale v = visualeDaPercorso(percorso);
            int totale = 0;
            // Each volley has one entry per target, and each target is a list of arrows [number,
            // x, y] with x and y in thousandths of the face radius. The arrow numbers of a volley
            // are sorted and must read 1..frecce. With frecce = 3, {2,1,3} passes, while {1,1,3}
            // fails at the second position.
            for (const Json &volee : d) {
                if (!volee.is_array() || int(volee.size()) != bersagli)
                    return {};
                QList<int> numeri;
                for (const Json &b : volee)
                    for (const Json &fr : b) {
                        if (!fr.is_array() || fr.size() != 3 || !fr[0].is_number_integer() ||
                            !fr[1].is_number_integer() || !fr[2].is_number_integer())
                            return {};
                        numeri.append(fr[0].get<int>());
                        totale += valoreFreccia(v, fr[1].get<int>() / 1000.0, fr[2].get<int>() / 1000.0, compound);
                    }
                std::sort(numeri.begin(), numeri.end());
                for (int i = 0; i < numeri.size(); ++i)
                    if (numeri[i] != i + 1 || numeri.size() != frecce)
                        return {};
            }
            // The tot parameter must equal the total recomputed from the arrow positions, written
            // as a plain decimal.
            if (f.value("tot") != QString::number(totale)) {
                qWarning("totale %d atteso in %s", totale, qPrintable(link));
                return {};
            }
            return percorso + (compound ? " (compound)" : "");
        }
        // A table page must be one listed in tabelle and must carry no fragment.
        if (!tabelle.contains(percorso) || !m.captured(3).isEmpty())
            return {};
        const Tabella t = tabelle.value(percorso);
        const Json celle = daBase64(q.value("data"));
        if (!celle.is_array() || int(celle.size()) != t.volee * t.frecce)
            return {};
        int totale = 0;
        for (const Json &c : celle) {
            const QString s = QString::fromStdString(c.get<std::string>());
            if (!t.tasti.contains(s))
                return {};
            // "X" counts as 10; "M" gives 0 through toInt() failing.
            totale += s == "X" ? 10 : s.toInt();
        }
        // The data parameter is percent-encoded as a URI component.
        if (QRegularExpression("data=[^&]*[+/=]").match(m.captured(2)).hasMatch() || q.value("tot") != QString::number(totale))
            return {};
        return percorso;
    }

private slots:
    // The date is read before and after the seeded start, so that quoteEPrestitiDelDemo can accept
    // a seed that ran on either side of midnight.
    void initTestCase()
    {
        giorniDelSeme[0] = QDate::currentDate();
        QVERIFY(amb.avvia([](srv::Opzioni &o) { o.demo = true; }));
        giorniDelSeme[1] = QDate::currentDate();
    }

    // The demo message was never shown: it lacked "attivo", which the application requires.
    void guasto_messaggioDemoSenzaAttivo()
    {
        // The message is parsed with exceptions enabled, so malformed JSON aborts the test instead
        // of yielding a discarded value.
        const Json m = Json::parse(srv::messaggioServerDemo().toStdString());
        QVERIFY(m.value("attivo", false) == true);
        // Four newlines mean the text has five lines.
        QCOMPARE(QString::fromStdString(m.value("testo", std::string())).count('\n'), 4);
    }

    // The demo photos were never seeded: their images were not built into the server.
    void guasto_fotoDemoMancanti()
    {
        // Every demo account except the last must have a profile photo. For those accounts the
        // hash is anything but "No", and the served base64 must load as an image.
        const auto account = srv::accountDemo();
        for (int i = 0; i < account.size(); ++i) {
            auto c = amb.client();
            QVERIFY(c->richiesta("login_v2||" + account[i].tessera + "||" + account[i].password) != "no");
            const QString hash = c->richiesta("get_hash_foto_profilo");
            QCOMPARE(hash == "No", i + 1 == account.size());
            if (i + 1 < account.size()) {
                QImage img;
                QVERIFY(img.loadFromData(QByteArray::fromBase64(c->richiesta("get_foto_profilo").toLatin1())));
            }
        }
    }

    // The login_v2 reply is the account's role string, and the accounts must come in this exact
    // role order.
    void accountPerRuolo()
    {
        const auto account = srv::accountDemo();
        QStringList ruoli;
        for (const srv::AccountDemo &a : account) {
            auto c = amb.client();
            QCOMPARE(c->richiesta("login_v2||" + a.tessera + "||" + a.password), a.ruoli);
            ruoli.append(a.ruoli);
        }
        QCOMPARE(ruoli, (QStringList{"Atleta", "Am_", "Gg_", "Ga_", "Gb_", "Gm_", "C_", "A_"}));
    }

    // ordered_json keeps keys in insertion order, so this comparison also checks the order of the
    // record's fields.
    void recordCompleti()
    {
        for (const srv::AccountDemo &a : srv::accountDemo()) {
            const Json r = Json::parse(amb.server.record(a.tessera));
            QStringList chiavi;
            for (auto &[k, v] : r.items())
                chiavi.append(QString::fromStdString(k));
            QCOMPARE(chiavi, (QStringList{"tessera", "nome", "cognome", "data_di_nascita", "mano", "Scadenza_visita_media",
                                          "classe", "categoria", "Societa", "agg", "Archi", "vet"}));
            QVERIFY(!r["agg"].empty());
            QVERIFY(!r["Archi"].empty());
            // vet has four parts: the competitions in [0], with one partecipi entry and one
            // stato_disiscrizione entry per round, and a non-empty string in [3].
            QCOMPARE(r["vet"].size(), size_t(4));
            QVERIFY(!r["vet"][0].empty());
            QVERIFY(r["vet"][3].is_string() && !r["vet"][3].get<std::string>().empty());
            for (const Json &g : r["vet"][0]) {
                QCOMPARE(g["partecipi"].size(), size_t(g["turni"].get<int>()));
                QCOMPARE(g["stato_disiscrizione"].size(), size_t(g["turni"].get<int>()));
            }
        }
    }

    // Every demo row has the fields its screen shows: each archer's personal data, each
    // fee row's name (the athlete's card lists it with no stand-in); the athlete with a
    // surname ending in "d" has a record of their own and their registrations.
    void righeComplete()
    {
        // The admin account lists every card; the row whose card is "0" is skipped.
        auto admin = amb.clientConLogin("100008", "admin123");
        const Json tessere = Json::parse(admin->richiesta("get_tessere").toStdString(), nullptr, false);
        QVERIFY(tessere.is_array() && tessere.size() > 25);
        for (const Json &t : tessere) {
            const QString tessera = QString::fromStdString(t[0].get<std::string>());
            if (tessera == "0")
                continue;   // the base row
            const Json r = Json::parse(amb.server.record(tessera), nullptr, false);
            for (const char *chiave : {"nome", "cognome", "data_di_nascita", "mano", "classe", "categoria", "Societa"})
                QVERIFY2(r.contains(chiave) && r[chiave].is_string() && !r[chiave].get<std::string>().empty(),
                         qPrintable(tessera + ": " + chiave));
        }
        // Every fee row of every year must name its fee. The cards that appear in these rows are
        // collected to choose which accounts get checked next.
        const Json anni = Json::parse(admin->richiesta("get_anni_contabili").toStdString(), nullptr, false);
        QVERIFY(anni.is_array() && anni.size() >= 2);
        QSet<QString> conQuote;
        for (const Json &a : anni) {
            const Json righe = Json::parse(admin->richiesta(QString("get_quote_arcieri||%1").arg(a["id_anno"].get<qint64>()))
                                               .toStdString(), nullptr, false);
            QVERIFY(righe.is_array());
            for (const Json &q : righe) {
                QVERIFY2(q["nome_quota"].is_string() && !q["nome_quota"].get<std::string>().empty(), q.dump().c_str());
                conQuote.insert(QString::fromStdString(q["tessera"].get<std::string>()));
            }
        }
        QVERIFY(conQuote.contains("100001"));
        // Only demo accounts that have fees log in, and each detail of their own summary must name
        // its fee.
        for (const srv::AccountDemo &a : srv::accountDemo()) {
            if (!conQuote.contains(a.tessera))
                continue;
            auto c = amb.clientConLogin(a.tessera, a.password);
            const Json riepilogo = Json::parse(c->richiesta("get_riepilogo_contabile_utente").toStdString(), nullptr, false);
            for (const Json &anno : riepilogo)
                for (const Json &d : anno["dettagli"])
                    QVERIFY2(d["nome_quota"].is_string() && !d["nome_quota"].get<std::string>().empty(),
                             qPrintable(a.tessera + ": " + QString::fromStdString(d.dump())));
        }
        // Card 100009 must exist with its own record, yet it must not be among the registrations
        // of competition D0505.
        QCOMPARE(QString::fromStdString(Json::parse(amb.server.record("100009"))["cognome"].get<std::string>()),
                 QString("Pellegrini"));
        auto gare = amb.clientConLogin("100003", "gare123");
        const Json iscrizioni = Json::parse(gare->richiesta("get_vet_iscritti_gare").toStdString(), nullptr, false);
        QVERIFY(iscrizioni.contains("D0505"));
        QStringList righe;
        // iscrizioni["D0505"][1] holds the rounds, and each row is [name:…, card]. The text is
        // rebuilt as "card name" with the name cut at the first ':'.
        for (const Json &turno : iscrizioni["D0505"][1])
            for (const Json &r : turno)
                righe << QString::fromStdString(r[1].get<std::string>() + " " + r[0].get<std::string>().substr(0, r[0].get<std::string>().find(':')));
        QVERIFY2(righe.contains("100041 Mario Conrad"), qPrintable(righe.join(", ")));
        QVERIFY2(!righe.join(' ').contains("100009"), qPrintable(righe.join(", ")));
    }

    // Walks the trainings in vet[1] and vet[2] of card 100001. Each entry must have exactly these
    // keys in this order, and every score link must pass verificaLink. The kinds that pass are
    // collected, and all thirteen listed kinds must appear.
    void linkDiOgniTipo()
    {
        const Json r = Json::parse(amb.server.record("100001"));
        QSet<QString> tipi;
        for (int lista : {1, 2}) {
            for (const Json &t : r["vet"][lista]) {
                QStringList chiavi;
                for (auto &[k, v] : t.items())
                    chiavi.append(QString::fromStdString(k));
                QCOMPARE(chiavi, (QStringList{"data", "cose_da_fare", "descrizione", "tipo", "tipo_gara_ufficiale",
                                              "allenamento_privato", "score"}));
                for (const Json &l : t["score"]) {
                    const QString link = QString::fromStdString(l.get<std::string>());
                    const QString tipo = verificaLink(link, r);
                    QVERIFY2(!tipo.isEmpty(), qPrintable(link));
                    tipi.insert(tipo);
                }
            }
        }
        // The first assigned training must be marked private.
        QCOMPARE(r["vet"][2][0]["allenamento_privato"].get<bool>(), true);
        const QStringList attesi{"scoreT.php", "scoreHF.php", "score3D.php", "scorePinocchio.php", "scoreConi.php",
                                 "score18.php", "ScoreVisuale/ScoreVisuale40.php",
                                 "ScoreVisuale/ScoreVisuale40.php (compound)", "ScoreVisuale/ScoreVisuale40Ridotta.php",
                                 "ScoreVisuale/ScoreVisuale80Ridotta.php", "ScoreVisuale/ScoreVisualeHF.php",
                                 "ScoreVisuale/ScoreVisuale80.php", "ScoreVisuale/ScoreVisuale80.php (nuovo)"};
        for (const QString &t : attesi)
            QVERIFY2(tipi.contains(t), qPrintable(t));
    }

    void bachecaEBase()
    {
        auto c = amb.clientConLogin("100001", "atleta123");
        const Json m = Json::parse(c->richiesta("get_messaggi_bacheca||2||0||None").toStdString());
        QCOMPARE(m.size(), size_t(2));
        const Json b = Json::parse(c->richiesta("get_base").toStdString());
        QCOMPARE(b["Archi"].size(), size_t(4));
        QVERIFY(!b["agg"].empty());
        QVERIFY(!b["vet"][0].empty());
    }

    // Sixty messages; the recent ones carry one attachment of each kind, all served,
    // the big photo in slices that join into a 4000x3000 JPEG.
    void bachecaConAllegati()
    {
        // Messages are fetched with a limit of 100 so that all sixty come back. Each attachment
        // path is filed by suffix, and a later path with the same suffix replaces the earlier one.
        auto c = amb.clientConLogin("100001", "atleta123");
        const Json tutti = Json::parse(c->richiesta("get_messaggi_bacheca||100||0||None").toStdString());
        QCOMPARE(tutti.size(), size_t(60));
        QMap<QString, QString> perEstensione;
        for (const Json &m : tutti) {
            const Json paths = Json::parse(m["paths_allegati"].get<std::string>(), nullptr, false);
            QVERIFY(paths.is_array());
            for (const Json &p : paths)
                perEstensione[QFileInfo(QString::fromStdString(p.get<std::string>())).suffix()] =
                    QString::fromStdString(p.get<std::string>());
        }
        QCOMPARE(perEstensione.keys(), QStringList({"jpg", "pdf", "png", "rtf", "sh", "txt"}));
        for (const QString &p : perEstensione)
            QVERIFY2(c->richiesta("get_totale_chunks||" + p).toInt() >= 1, qPrintable(p));

        // The big photo lies in the same first two path segments as the jpg attachment, under a
        // fixed file name.
        const QString foto = perEstensione["jpg"].section('/', 0, 1) + "/Campo di gara.jpg";
        const int fette = c->richiesta("get_totale_chunks||" + foto).toInt();
        QVERIFY(fette > 1);
        QByteArray jpeg;
        for (int i = 0; i < fette; ++i)
            jpeg += QByteArray::fromBase64(c->richiesta("scarica_allegato_chunk||" + foto + "||" + QString::number(i)).toLatin1());
        // Asking for the slice at index fette, one past the last, must return "EOF".
        QCOMPARE(c->richiesta("scarica_allegato_chunk||" + foto + "||" + QString::number(fette)), QString("EOF"));
        QBuffer b(&jpeg);
        QImageReader lettore(&b, "jpeg");
        // QImageReader::size() reads only the header, so the joined slices must form a JPEG whose
        // header declares 4000x3000.
        QCOMPARE(lettore.size(), QSize(4000, 3000));

        const QByteArray pdf = QByteArray::fromBase64(c->richiesta("scarica_allegato||" + perEstensione["pdf"]).toLatin1());
        QVERIFY(pdf.startsWith("%PDF"));
        // The pattern counts page objects followed by a newline, carriage return or space, which
        // leaves "/Type /Pages" out. At least two pages are required.
        QVERIFY(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page ") >= 2);
        const QString testo = QString::fromUtf8(QByteArray::fromBase64(c->richiesta("scarica_allegato||" + perEstensione["txt"]).toLatin1()));
        QVERIFY(testo.contains("Perché è importante"));
    }

    // Months of trainings for the chart, and two attachments with real JPEGs
    // linked from an assigned training.
    void allenamentiEAllegati()
    {
        const Json vet = Json::parse(amb.server.record("100001"))["vet"];
        int indoor = 0;
        bool senzaScore = false, inCorso = false, targa = false;
        QMap<std::string, int> perGiorno;
        QDate primo = QDate::currentDate();
        for (const Json &t : vet[1]) {
            const QString tipo = QString::fromStdString(t["tipo"].get<std::string>());
            const QDate d = QDate::fromString(QString::fromStdString(t["data"].get<std::string>()), "dd-MM-yyyy");
            primo = std::min(primo, d);
            senzaScore = senzaScore || t["score"].empty();
            targa = targa || tipo.startsWith("Targa");
            for (const Json &l : t["score"])
                inCorso = inCorso || !QString::fromStdString(l.get<std::string>()).contains("tot=");
            // Both counters move for an Indoor training that has a score. perGiorno then shows
            // whether one day holds two or more such trainings.
            if (tipo.startsWith("Indoor") && !t["score"].empty())
                ++indoor, ++perGiorno[t["data"].get<std::string>()];
        }
        QVERIFY(indoor >= 8);
        QVERIFY(std::any_of(perGiorno.begin(), perGiorno.end(), [](int n) { return n >= 2; }));
        QVERIFY(senzaScore && inCorso && targa);
        // The earliest training must lie more than 90 days before today, so the chart covers
        // months.
        QVERIFY(primo.daysTo(QDate::currentDate()) > 90);
        QStringList id;
        for (const Json &t : vet[2]) {
            const QString cose = QString::fromStdString(t["cose_da_fare"].get<std::string>());
            QVERIFY(!QString::fromStdString(t["tipo"].get<std::string>()).contains("Visuale 80cm"));
            // The attachment ids follow the marker as a comma-separated list. If several assigned
            // trainings carry the marker, the last one wins.
            if (cose.contains("\n\nAllegat_ijd87:"))
                id = cose.section("\n\nAllegat_ijd87:", 1).split(',', Qt::SkipEmptyParts);
        }
        QCOMPARE(id.size(), 3);
        auto istruttore = amb.clientConLogin("100002", "istruttore123");
        QCOMPARE(Json::parse(istruttore->richiesta("get_allegati_allenamenti_propri").toStdString()).size(), size_t(3));
        QVERIFY(Json::parse(istruttore->richiesta("get_allenamenti||100001").toStdString()) == vet[2]);
        const QByteArray nota = QByteArray::fromBase64(istruttore->richiesta("get_note_dell_istruttore||100001").toLatin1());
        QVERIFY(nota.contains("**ancoraggio**"));
        QVERIFY(!Json::parse(istruttore->richiesta("get_allenamenti_publici||100001").toStdString()).empty());
        auto c = amb.clientConLogin("100001", "atleta123");
        for (const QString &i : id) {
            const Json a = Json::parse(c->richiesta("get_dati_allegato_allenamento||" + i).toStdString());
            QVERIFY(!a["immagini"].empty());
            QString img = c->richiesta("get_imagine_allegato_allenamento||" + i + "||0");
            // The first and last characters of the reply are dropped before the base64 is decoded.
            img = img.mid(1, img.size() - 2);
            const QByteArray jpeg = QByteArray::fromBase64(img.toLatin1());
            // The decoded bytes must start with the JPEG start-of-image marker.
            QVERIFY(jpeg.startsWith("\xFF\xD8\xFF"));
        }
    }

    // The warehouse: six items, one with no piece left, one without category or
    // description; open and returned loans, with and without a due date, of several archers.
    void magazzinoDelDemo()
    {
        auto c = amb.clientConLogin("100006", "magazzino123");
        const Json inventario = Json::parse(c->richiesta("get_inventario").toStdString());
        QCOMPARE(inventario.size(), size_t(6));
        int esauriti = 0, senzaCategoria = 0;
        for (const Json &a : inventario) {
            // The comparison yields a bool, which is added as 0 or 1; an item counts as exhausted
            // when no piece is left outside loans.
            esauriti += a["quantita_totale"].get<int>() - a["quantita_in_prestito"].get<int>() < 1;
            senzaCategoria += a["nome_categoria"].is_null() && a["descrizione"].is_null();
        }
        QCOMPARE(esauriti, 1);
        QCOMPARE(senzaCategoria, 1);
        const Json prestiti = Json::parse(c->richiesta("get_prestiti_magazzino").toStdString());
        QSet<std::string> arcieri;
        int aperti = 0, resi = 0, senzaScadenza = 0;
        for (const Json &p : prestiti) {
            arcieri.insert(p["nome_arciere"].get<std::string>());
            (p["data_restituzione"].is_null() ? aperti : resi) += 1;
            senzaScadenza += p["data_scadenza"].is_null();
        }
        // At least one loan has no due date, but not all of them.
        QVERIFY(aperti >= 2 && resi >= 2 && senzaScadenza >= 1 && senzaScadenza < int(prestiti.size()));
        QVERIFY(arcieri.size() >= 4);
    }

    // Fees over two years (one settled by 20,20 against 10,05 + 10,15, one with 30,00
    // due), an archer without fees, loans with and without a due date.
    void quoteEPrestitiDelDemo()
    {
        auto c = amb.clientConLogin("100005", "bacheca123");
        const QString quote = c->richiesta("get_riepilogo_contabile_utente");
        // The raw reply must show the binary floating-point sum of 10.05 and 10.15. The parsed
        // value is then compared with 20.2 through QCOMPARE's fuzzy double comparison.
        QVERIFY2(quote.contains("20.200000000000003"), qPrintable(quote));
        const Json q = Json::parse(quote.toStdString());
        QCOMPARE(q.size(), size_t(2));
        QCOMPARE(q[0]["nome_anno"], "Anno 2024");
        QCOMPARE(q[0]["totale_dovuto"].get<double>(), 30.0);
        QCOMPARE(q[0]["totale_pagato"].get<double>(), 0.0);
        QCOMPARE(q[1]["totale_pagato"].get<double>(), 20.2);
        QCOMPARE(q[1]["dettagli"].dump(), R"([{"nome_quota":"Quota associativa","importo":10.05},)"
                                          R"({"nome_quota":"Tesseramento federale","importo":10.15}])");
        // Builds the exact expected reply: one open loan dated three days before the seed day,
        // with no due date.
        const auto prestito = [](const QDate &seme) {
            return QStringLiteral(R"([{"id_prestito":3,"nome_arciere":"Paolo Gallo","nome_articolo":"Faretra da campo",)"
                                  R"("codice_univoco":"FAR-014","quantita_prestata":1,"data_prestito":"%1","data_scadenza":null,)"
                                  R"("data_restituzione":null}])")
                .arg(seme.addDays(-3).toString(Qt::ISODate));
        };
        const QString prestiti = c->richiesta("get_prestiti_utente");
        // Whichever seed day matches the reply is used, so a seed that crossed midnight still
        // passes.
        QCOMPARE(prestiti, prestito(giorniDelSeme[prestiti == prestito(giorniDelSeme[0]) ? 0 : 1]));

        auto senza = amb.clientConLogin("100007", "contabile123");
        // An archer with no fees and no loans gets empty arrays, not an error.
        QCOMPARE(senza->richiesta("get_riepilogo_contabile_utente"), QStringLiteral("[]"));
        QCOMPARE(senza->richiesta("get_prestiti_utente"), QStringLiteral("[]"));

        auto mario = amb.clientConLogin("100001", "atleta123");
        const Json p = Json::parse(mario->richiesta("get_prestiti_utente").toStdString());
        QCOMPARE(p.size(), size_t(2));
        QCOMPARE(p[0]["data_prestito"], "2024-05-03 10:15:00");
        QVERIFY(p[0]["data_scadenza"].is_string());
        QCOMPARE(p[1]["quantita_prestata"], 6);
        QVERIFY(p[1]["data_scadenza"].is_null());
    }

    // set_foto_profilo: strict base64 of a JPEG or PNG of at most 1 MiB, else "No".
    void fotoProfiloSoloImmaginiValide()
    {
        // Encodes the image in the given format into an in-memory buffer.
        const auto codifica = [](const QImage &img, const char *formato) {
            QByteArray b;
            QBuffer buf(&b);
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, formato);
            return b;
        };
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        const QByteArray jpeg = codifica(img, "JPG"), png = codifica(img, "PNG");
        QByteArray grande = jpeg;
        // A valid JPEG followed by 1 MiB of zero bytes, so it passes the header check while
        // exceeding the size bound.
        grande.append(QByteArray(1024 * 1024, '\0'));
        const struct { const char *nome; QByteArray testo; const char *risposta; } casi[] = {
            {"jpeg", jpeg.toBase64(), "Ok"},
            {"png", png.toBase64(), "Ok"},
            {"testo", QByteArray("solo testo").toBase64(), "No"},
            {"non base64", "@@@@", "No"},
            {"senza riempimento", jpeg.toBase64(QByteArray::OmitTrailingEquals).left(jpeg.toBase64().size() - 1), "No"},
            {"intestazione jpeg senza immagine", QByteArray("\xFF\xD8\xFF\xE0garbage").toBase64(), "No"},
            {"oltre 1 MiB", grande.toBase64(), "No"},
            {"vuoto", "", "No"},
        };
        auto c = amb.clientConLogin("100006", "magazzino123");
        for (const auto &k : casi) {
            // On "Ok" the stored hash must be the hex SHA-256 of the decoded bytes, and the photo
            // must come back exactly as sent. On "No" the hash must be unchanged.
            const QString hashPrima = c->richiesta("get_hash_foto_profilo");
            QCOMPARE(c->richiesta("set_foto_profilo||" + QString::fromLatin1(k.testo)), QString(k.risposta));
            const QString hash = c->richiesta("get_hash_foto_profilo");
            if (QByteArray(k.risposta) == "Ok") {
                const QByteArray dati = QByteArray::fromBase64(k.testo);
                QCOMPARE(hash, QString::fromLatin1(QCryptographicHash::hash(dati, QCryptographicHash::Sha256).toHex()));
                QCOMPARE(c->richiesta("get_foto_profilo"), QString::fromLatin1(k.testo));
            } else {
                QVERIFY2(hash == hashPrima, k.nome);
            }
        }
    }

    // After a restart in demo mode, card 100001's stamp and the count of sixty messages must both
    // be unchanged, showing the seed did not run again.
    void seminataUnaVolta()
    {
        const QString stamp = amb.server.stamp("100001");
        amb.server.ferma();
        QVERIFY(amb.avvia([](srv::Opzioni &o) { o.demo = true; }));
        QCOMPARE(amb.server.stamp("100001"), stamp);
        auto c = amb.clientConLogin("100002", "istruttore123");
        QCOMPARE(Json::parse(c->richiesta("get_messaggi_bacheca||100||0||None").toStdString()).size(), size_t(60));
    }
};

QTEST_MAIN(TestDemo)
#include "tst_demo.moc"
