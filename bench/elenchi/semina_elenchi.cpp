// Loads a running club server, over the protocol, with a large club's lists: 5,000
// warehouse items, 1,000 personal trainings of the logged-in archer and an accounting
// year of 100,000 movements ("Esercizio 100.000 movimenti"). bench_elenchi loads its
// own server with it; scripts/carica-elenchi loads the demo server of scripts/run.
// A server that already holds that year is left as it is.
//
//   semina_elenchi --host 127.0.0.1 --porta 9181 --ca ca.pem [--tessera 100008 --password admin123]
//                  [--articoli 5000] [--allenamenti 1000] [--movimenti 100000]
#include "canale_semplice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTextStream>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// Logs in over a CanaleSemplice and stops early, with success, if the accounting year named here
// already exists. Otherwise it seeds warehouse items, replaces the archer's personal trainings
// through get_all and set_vet, then creates the year and fills it with movements. Every exchange
// writes and then reads on the same channel. inviaTutti pipelines commands and matches each reply
// to its command only by position, since the server answers in order. The year name is used both
// for the early-exit check and to find the new year's id.
constexpr const char *nomeEsercizio = "Esercizio 100.000 movimenti";
// At most this many frames are written before their replies are read. With quanti 1200 the batches
// are 0–499, 500–999 and 1000–1199.
constexpr int lotto = 500;

QTextStream &err()
{
    // Static, so every caller shares one stream on stderr; Qt::endl flushes it after each message.
    static QTextStream s(stderr);
    return s;
}

// Sends the commands in batches, checking every reply with `buono`.
bool inviaTutti(CanaleSemplice &c, int quanti, const std::function<QByteArray(int)> &comando,
                const std::function<bool(const QByteArray &)> &buono, const char *cosa)
{
    QElapsedTimer t;
    t.start();
    for (int inizio = 0; inizio < quanti; inizio += lotto) {
        const int fine = std::min(quanti, inizio + lotto);
        for (int i = inizio; i < fine; ++i)
            c.scrivi(comando(i));
        for (int i = inizio; i < fine; ++i) {
            // Waits up to leggi's default 60 s for each reply; push frames are skipped inside
            // CanaleSemplice.
            const auto r = c.leggi();
            // Stops at the first missing or rejected reply, leaving the rest of the batch unread,
            // since the caller then exits.
            if (!r || !buono(*r)) {
                // i + 1 gives the command's 1-based number; the reply is shown cut to 200 bytes.
                err() << cosa << ": risposta inattesa al comando " << i + 1 << ": "
                      << (r ? QString::fromUtf8(r->left(200)) : QStringLiteral("nessuna")) << Qt::endl;
                return false;
            }
        }
    }
    QTextStream(stdout) << cosa << ": " << quanti << " in " << t.elapsed() << " ms" << Qt::endl;
    return true;
}

// Day-first form, e.g. 14-12-2026. The same string goes into each training's data and into its
// score URLs.
std::string dataIt(QDate d)
{
    return d.toString(QStringLiteral("dd-MM-yyyy")).toStdString();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription("Carica un server della società con gli elenchi di una società grande.");
    p.addHelpOption();
    const QCommandLineOption host("host", "Indirizzo del server dei comandi.", "HOST", "127.0.0.1");
    const QCommandLineOption porta("porta", "Porta dei comandi.", "PORTA", "9181");
    const QCommandLineOption ca("ca", "CA del server (PEM).", "FILE");
    const QCommandLineOption tessera("tessera", "Tessera di chi carica (ruoli A_).", "TESSERA", "100008");
    const QCommandLineOption password("password", "Password di chi carica.", "PASSWORD", "admin123");
    const QCommandLineOption articoli("articoli", "Articoli di magazzino.", "N", "5000");
    const QCommandLineOption allenamenti("allenamenti", "Allenamenti personali.", "N", "1000");
    const QCommandLineOption movimenti("movimenti", "Movimenti dell'esercizio.", "N", "100000");
    const QCommandLineOption web("web", "Indirizzo del server web negli score.", "URL", "https://localhost:8443");
    p.addOptions({host, porta, ca, tessera, password, articoli, allenamenti, movimenti, web});
    p.process(app);

    CanaleSemplice c;
    // Blocks up to 10 s for the TLS handshake. A port that does not parse becomes 0 and fails
    // here.
    if (!c.apri(p.value(host), quint16(p.value(porta).toUInt()), p.value(ca))) {
        err() << "Connessione non riuscita: " << c.socket.errorString() << Qt::endl;
        return 1;
    }
    c.scrivi("login_v2||" + p.value(tessera).toUtf8() + "||" + p.value(password).toUtf8());
    const auto ruoli = c.leggi();
    // A reply counts as rejected if it is missing, is exactly "no", or lacks the substring "A_"
    // anywhere.
    if (!ruoli || *ruoli == "no" || !ruoli->contains("A_")) {
        err() << "Login rifiutato o senza ruolo A_: " << (ruoli ? QString::fromUtf8(*ruoli) : QString()) << Qt::endl;
        return 1;
    }

    c.scrivi("get_anni_contabili");
    const auto anni = c.leggi();
    // Parsing without exceptions turns invalid JSON into a discarded value that is not an array,
    // so seeding goes ahead as if no year existed.
    const Json elencoAnni = anni ? Json::parse(anni->toStdString(), nullptr, false) : Json();
    if (elencoAnni.is_array())
        for (const Json &a : elencoAnni)
            if (a.value("nome_anno", "") == nomeEsercizio) {
                QTextStream(stdout) << "Server già caricato (c'è \"" << nomeEsercizio << "\")." << Qt::endl;
                return 0;
            }

    // Accepts any reply that is non-empty and is not exactly "no" or "Errore".
    const auto sempreBuono = [](const QByteArray &r) { return !r.isEmpty() && r != "no" && r != "Errore"; };
    const int nArticoli = p.value(articoli).toInt();
    if (!inviaTutti(c, nArticoli, [](int i) {
            // Both %1 take the zero-padded number, so i = 0 gives "Articolo 0001". The category
            // cycles 1..40 and the last field cycles 1..20.
            return QStringLiteral("aggiungi_articolo_magazzino||Articolo %1||Descrizione dell'articolo %1||Categoria %2||%3")
                .arg(i + 1, 4, 10, QLatin1Char('0'))
                .arg(i % 40 + 1)
                .arg(1 + i % 20)
                .toUtf8();
        }, sempreBuono, "articoli"))
        return 1;

    // The trainings: one a day backwards, three table sheets each, in the archer's vet[1].
    c.scrivi("get_all");
    const auto record = c.leggi();
    Json r = record ? Json::parse(record->toStdString(), nullptr, false) : Json();
    Json vet = r.is_object() && r.contains("vet") && r["vet"].is_array() ? r["vet"] : Json::array();
    // Pads vet to four entries: missing slots 0–2 become empty arrays and slot 3 an empty string.
    // Entries already present are kept.
    while (vet.size() < 4)
        vet.push_back(vet.size() == 3 ? Json("") : Json::array());
    Json personali = Json::array();
    // Training i falls i days before this date, so i = 1 is 13-12-2026.
    const QDate ultimo(2026, 12, 14);
    const std::string base = p.value(web).toStdString();
    const char *tipi[] = {"Indoor", "Targa", "Campagna"};
    for (int i = 0; i < p.value(allenamenti).toInt(); ++i) {
        const std::string g = dataIt(ultimo.addDays(-i));
        Json score = Json::array();
        for (int s = 0; s < 3; ++s)
            score.push_back(base + "/score18.php?nome=Ferri%20Marco&tessera=100008&giorno=" + g
                            + "&data=WyIxMCIsIjkiXQ%3D%3D&tot=" + std::to_string(250 + (i * 7 + s * 13) % 60));
        personali.push_back(Json{{"data", g}, {"cose_da_fare", ""}, {"descrizione", "Allenamento n. " + std::to_string(i + 1)},
                                 {"tipo", tipi[i % 3]}, {"tipo_gara_ufficiale", "18 m"}, {"allenamento_privato", false},
                                 {"score", score}});
    }
    vet[1] = std::move(personali);
    // The whole vet goes as one command (quanti 1), so any trainings previously in vet[1] are
    // replaced.
    if (!inviaTutti(c, 1, [&](int) { return "set_vet||" + QByteArray::fromStdString(vet.dump()); },
                    [](const QByteArray &r) { return r != "no" && !r.isEmpty(); }, "allenamenti (set_vet)"))
        return 1;

    // The reply is only checked for presence. Creation is confirmed by finding the name in the
    // list that follows.
    c.scrivi(QByteArray("crea_anno_contabile||") + nomeEsercizio + "||None||100.5||0");
    const auto creato = c.leggi();
    c.scrivi("get_anni_contabili");
    const auto dopo = c.leggi();
    qint64 idAnno = 0;
    const Json elenco = dopo ? Json::parse(dopo->toStdString(), nullptr, false) : Json();
    if (elenco.is_array())
        for (const Json &a : elenco)
            if (a.value("nome_anno", "") == nomeEsercizio)
                idAnno = a.value("id_anno", qint64(0));
    if (!creato || idAnno == 0) {
        err() << "Esercizio non creato: " << (creato ? QString::fromUtf8(*creato) : QString()) << Qt::endl;
        return 1;
    }
    const int nMovimenti = p.value(movimenti).toInt();
    if (!inviaTutti(c, nMovimenti, [idAnno](int i) {
            // The offset from 2016-01-01 stays within 0..3649 days; i = 1 gives day 619.
            const QDate d = QDate(2016, 1, 1).addDays((i * 7919) % 3650);
            // Amount in cents, 1..500000. For i = 1 it is 104730, which is sent as "1047.30"; a
            // multiple of 100 such as 500 is sent as "5".
            const int centesimi = int(1 + (qint64(i) * 104729) % 500000);
            const QString importo = centesimi % 100 == 0 ? QString::number(centesimi / 100)
                                                         : QString::number(centesimi / 100.0, 'f', 2);
            return QStringLiteral("aggiungi_movimento||%1||%2||Categoria %3||Movimento n. %4||%5||%6||%7||%8||[]")
                .arg(idAnno)
                .arg(d.toString(Qt::ISODate))
                .arg(i % 300 + 1)
                .arg(i + 1)
                .arg(importo)
                .arg(i % 2 ? QStringLiteral("Uscita") : QStringLiteral("Entrata"))
                .arg(i % 3 ? QStringLiteral("Telematico") : QStringLiteral("Contanti"))
                .arg(i % 7 == 0 ? QStringLiteral("10000%1").arg(i % 8 + 1) : QStringLiteral("None"))
                .toUtf8();
        }, sempreBuono, "movimenti"))
        return 1;
    QTextStream(stdout) << "Server caricato: " << nArticoli << " articoli, " << p.value(allenamenti)
                        << " allenamenti di " << p.value(tessera) << ", " << nMovimenti << " movimenti in \""
                        << nomeEsercizio << "\"." << Qt::endl;
    return 0;
}
