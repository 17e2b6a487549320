// Statistics over 1,000 stored sheets of 72 arrows, against the cost of merely
// decoding the same links (address, parameters, strict base64, JSON) in the
// same run. Prints the median of each over several rounds and their ratio.
#include "calcolatore_statistiche.h"
#include "link_score.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

constexpr int kSchede = 1000;
constexpr int kFrecce = 72;
constexpr int kGiri = 15;

const QStringList kValori = {"X", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "M"};

// Table sheets as the table page stores them (72 cells: 24 ends of 3).
QStringList linkTabella(QRandomGenerator &rng)
{
    QStringList links;
    for (int s = 0; s < kSchede; ++s) {
        SchedaTabella scheda;
        scheda.nome = QStringLiteral("Rossi Mario");
        scheda.tessera = QStringLiteral("123456");
        scheda.giorno = QStringLiteral("05-03-2026");
        for (int i = 0; i < kFrecce; ++i)
            scheda.celle << kValori[int(rng.bounded(kValori.size()))];
        links << LinkScore::scriviTabella(QStringLiteral("https://saettix.test/score18.php"), scheda);
    }
    return links;
}

// Drawn sheets as the visual page stores them (12 ends of 6 arrows on one target).
QStringList linkVisuale(QRandomGenerator &rng)
{
    QStringList links;
    const QString aperto = QStringLiteral(
        "https://saettix.test/ScoreVisuale/ScoreVisuale40.php?nome=Rossi%20Mario&tessera=123456&giorno=05-03-2026");
    for (int s = 0; s < kSchede; ++s) {
        SchedaVisuale scheda;
        scheda.iniziata = true;
        scheda.frecce = 6;
        scheda.bersagli = 1;
        for (int v = 0; v < kFrecce / 6; ++v) {
            BersaglioFrecce bersaglio;
            for (int f = 0; f < 6; ++f)
                bersaglio.append(scattaMillesimi(Freccia{f + 1, rng.bounded(2000) / 1000.0 - 1,
                                                         rng.bounded(2000) / 1000.0 - 1}));
            scheda.volee.append(VoleeFrecce{bersaglio});
        }
        links << LinkScore::scriviVisuale(aperto, scheda);
    }
    return links;
}

// What any reader of the stored arrows must do: parse the address, take the
// parameter, strict base64, JSON.
int soloDecodifica(const QStringList &links)
{
    int elementi = 0;
    for (const QString &link : links) {
        const auto indirizzo = LinkScore::analizza(link);
        if (!indirizzo)
            continue;
        std::optional<QString> valore = indirizzo->parametriQuery().valore(QStringLiteral("data"));
        if (!valore && indirizzo->frammento)
            valore = leggiParametri(*indirizzo->frammento).valore(QStringLiteral("d"));
        if (!valore)
            continue;
        const auto byte = LinkScore::base64Rigoroso(*valore);
        if (!byte)
            continue;
        const Json j = Json::parse(byte->cbegin(), byte->cend(), nullptr, false);
        elementi += int(j.size());
    }
    return elementi;
}

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template<typename F>
double misura(F &&f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

void confronta(QTextStream &out, const QString &nome, const QStringList &links)
{
    std::vector<double> decodifica, statistiche;
    volatile int pozzo = 0;
    for (int g = 0; g < kGiri; ++g) {
        // Alternate the order so neither side always runs on a warm cache.
        auto a = [&] { pozzo = pozzo + soloDecodifica(links); };
        auto b = [&] { pozzo = pozzo + CalcolatoreStatistiche::calcola(links).frecceTotali; };
        if (g % 2 == 0) {
            decodifica.push_back(misura(a));
            statistiche.push_back(misura(b));
        } else {
            statistiche.push_back(misura(b));
            decodifica.push_back(misura(a));
        }
    }
    const double d = mediana(decodifica), s = mediana(statistiche);
    out << nome << ": decodifica " << QString::number(d, 'f', 2) << " ms, statistiche "
        << QString::number(s, 'f', 2) << " ms, rapporto " << QString::number(s / d, 'f', 2) << "x\n";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QRandomGenerator rng(20260305);
    const QStringList tabelle = linkTabella(rng);
    const QStringList visuali = linkVisuale(rng);

    const DatiStatisticiAllenamento verifica = CalcolatoreStatistiche::calcola(tabelle);
    if (verifica.frecceTotali != kSchede * kFrecce) {
        out << "Frecce lette: " << verifica.frecceTotali << " invece di " << kSchede * kFrecce << "\n";
        return 1;
    }

    out << kSchede << " score da " << kFrecce << " frecce, mediana di " << kGiri << " giri\n";
    confronta(out, QStringLiteral("tabella"), tabelle);
    confronta(out, QStringLiteral("visuale"), visuali);
    QStringList misti = tabelle.mid(0, kSchede / 2) + visuali.mid(0, kSchede / 2);
    confronta(out, QStringLiteral("misti"), misti);
    return 0;
}
