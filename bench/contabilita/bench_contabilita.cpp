// The accounting year screen over a ledger of 100,000 movements (300 categories, ten
// years) given as the reply text of get_movimenti_contabili. Medians of interleaved
// rounds of: decoding with the balances, one search keystroke with type and date
// filters and the sort, the report of a period with two merge groups, the movements
// list's first frame, and the PDF of that report. Beside them, in the same run, plain
// programs sharing no code with the project: parsing the same text with nlohmann
// ordered_json and summing `importo` into cents per method and type; a minimal
// QPdfWriter/QPainter program drawing the same rows.
//
//   bench_contabilita [giri]   (default 5; 1 is enough under callgrind)
#include "Contabilita/elenco_movimenti.h"
#include "Contabilita/filtri_movimenti.h"
#include "Contabilita/generatore_pdf.h"
#include "Contabilita/movimento_contabile.h"
#include "Contabilita/resoconto.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTextStream>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr int kMovimenti = 100000;
constexpr int kCategorie = 300;

QString libroMastro(int n)
{
    // The fixed seed makes every run build the same ledger, so rounds and runs time identical
    // input.
    QRandomGenerator rng(25);
    QString t;
    // About 220 characters are reserved per movement, so the text grows without repeated
    // reallocation while 100,000 objects are appended.
    t.reserve(n * 220);
    t += QLatin1Char('[');
    for (int i = 0; i < n; ++i) {
        // Dates fall on any of 3650 days from 1 January 2015, the ten years the heading speaks of.
        const QDate d = QDate(2015, 1, 1).addDays(int(rng.bounded(3650)));
        const int cat = int(rng.bounded(kCategorie));
        const bool entrata = rng.bounded(2) == 0;
        const bool contanti = rng.bounded(2) == 0;
        // Amounts run from 1 to 499,999 cents; below, whole euros are written without decimals
        // (12300 becomes 123) and the rest with two (12345 becomes 123.45), so both number forms
        // reach the decoder.
        const int centesimi = int(rng.bounded(1, 500000));
        if (i)
            t += QLatin1Char(',');
        t += QStringLiteral("{\"id_movimento\":%1,\"id_anno\":1,\"data_movimento\":\"%2\",\"tipo_movimento\":\"%3\","
                            "\"metodo_pagamento\":\"%4\",\"importo\":%5,\"nome_categoria\":%6,\"descrizione\":"
                            "\"Movimento %1 del libro\",\"tessera_arciere\":%7,\"paths_allegati\":\"[]\"}")
                 .arg(i + 1)
                 .arg(d.toString(Qt::ISODate) + (i % 50 == 0 ? QStringLiteral(" 14:30:00") : QString()))
                 .arg(entrata ? QStringLiteral("Entrata") : QStringLiteral("Uscita"))
                 .arg(contanti ? QStringLiteral("Contanti") : QStringLiteral("Telematico"))
                 .arg(centesimi % 100 == 0 ? QString::number(centesimi / 100) : QString::number(centesimi / 100.0, 'f', 2))
                 .arg(cat == 0 ? QStringLiteral("null") : QStringLiteral("\"Categoria %1\"").arg(cat))
                 .arg(i % 7 == 0 ? QStringLiteral("\"1000%1\"").arg(i % 10) : QStringLiteral("null"));
    }
    t += QLatin1Char(']');
    return t;
}

// Reference: parse and sum cents per method and type.
std::array<long long, 4> riferimentoSomme(const std::string &testo)
{
    // Parsing is inside the timed region, so the reference time covers parse plus summing, as the
    // decoding it is compared with does.
    const nlohmann::ordered_json lista = nlohmann::ordered_json::parse(testo);
    std::array<long long, 4> somme{};
    for (const auto &m : lista) {
        const auto it = m.find("importo");
        // A missing or non-numeric importo counts as zero.
        const double v = (it != m.end() && it->is_number()) ? it->get<double>() : 0.0;
        // Slot 0 is cash income, 1 cash outflow, 2 any other method's income, 3 its outflow; any
        // type other than "Entrata" counts as outflow.
        const int k = (m.value("metodo_pagamento", "") == "Contanti" ? 0 : 2) + (m.value("tipo_movimento", "") == "Entrata" ? 0 : 1);
        // Rounding rather than truncating keeps binary doubles exact to the cent: 0.29 * 100 is
        // 28.999… and rounds to 29.
        somme[size_t(k)] += std::llround(v * 100);
    }
    return somme;
}

// Reference: the same rows drawn plainly on A4 pages.
QByteArray riferimentoPdf(const DatiStampa &d)
{
    QByteArray byte;
    QBuffer b(&byte);
    b.open(QIODevice::WriteOnly);
    QPdfWriter w(&b);
    w.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dpi painter units are points, so the A4 page is about 595 by 842 and the 515-wide rows
    // from x = 40 fit its width.
    w.setResolution(72);
    QPainter p(&w);
    QFont f = p.font();
    f.setPointSizeF(10);
    p.setFont(f);
    double y = 40;
    const auto riga = [&](const QString &a, const QString &c) {
        // Rows start at y = 40 and step by 22, so a page holds 35 rows (the last at y = 788)
        // before y passes 800 and a new page begins.
        if (y > 800) {
            w.newPage();
            y = 40;
        }
        p.drawRect(QRectF(40, y, 515, 22));
        p.drawText(QRectF(46, y, 380, 22), Qt::AlignVCenter | Qt::AlignLeft, a);
        p.drawText(QRectF(430, y, 119, 22), Qt::AlignVCenter | Qt::AlignRight, c);
        y += 22;
    };
    // Income items are drawn first, then outflow items, each as its name and "EUR" with the
    // amount's cifre().
    for (const auto *voci : {&d.entrate, &d.uscite})
        for (const auto &[nome, importo] : voci->voci())
            riga(nome, QStringLiteral("EUR %1").arg(importo.cifre()));
    p.end();
    return byte;
}

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // Takes the upper middle after sorting (index 2 of 5 rounds); the vector must not be empty.
    return v[v.size() / 2];
}

double misura(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    // Nanoseconds become fractional milliseconds.
    return t.nsecsElapsed() / 1e6;
}

// The first frame of the movements list with `righe` rows.
double primoFotogramma(const std::vector<MovimentoContabile> &movimenti, int righe)
{
    // The view's construction, its model fill and the grab are all inside the timed region, so the
    // frame includes building the widget.
    return misura([&] {
        VistaMovimenti vista;
        vista.resize(420, 760);
        // Rows are the first righe movements in ledger order, with no filter or sort.
        std::vector<int> indici(static_cast<size_t>(righe));
        for (int i = 0; i < righe; ++i)
            indici[size_t(i)] = i;
        vista.modello()->imposta(&movimenti, std::move(indici));
        // grab() paints the whole view into a pixmap, which is the frame being timed; the pixmap
        // itself is discarded.
        const QPixmap frame = vista.grab();
        Q_UNUSED(frame);
    });
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication exists: a platform given by the caller is kept, otherwise offscreen
    // lets the run work with no display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTextStream out(stdout);
    // A non-numeric argument reads as 0 and is raised to 1 round.
    const int giri = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    const QString risposta = libroMastro(kMovimenti);
    const std::string testo = risposta.toStdString();
    // The QString, std::string and UTF-8 forms are all made once here, so no conversion falls
    // inside a timed region.
    const QByteArray utf8 = risposta.toUtf8();   // the reply's bytes, as the channel hands them over
    out << "libro: " << kMovimenti << " movimenti, " << kCategorie << " categorie, dieci anni, "
        << testo.size() / 1024 << " KiB\n";
    // The 100.5 opening cash balance is the 10050 cents added to the reference cash balance after
    // the rounds.
    const Json anno = Json::parse(R"({"id_anno":1,"nome_anno":"Anno di prova","saldo_iniziale_cassa":100.5,"saldo_iniziale_telematico":0})");

    std::vector<double> tDecodifica, tRif, tTasto, tResoconto, tPdf, tPdfRif, tFrame, tFrame100;
    std::vector<MovimentoContabile> movimenti;
    Saldi saldi;
    std::array<long long, 4> somme{};
    FiltriMovimenti filtri;
    filtri.tipo = QStringLiteral("Entrata");
    filtri.dal = QDate(2017, 3, 1);
    filtri.al = QDate(2022, 10, 31);
    ParametriResoconto parametri;
    parametri.resocontoDal = QDate(2016, 1, 1);
    parametri.resocontoAl = QDate(2023, 12, 31);
    impostaGruppo(parametri.gruppiAccorpati, QStringLiteral("Utenze"),
                  {QStringLiteral("Categoria 10"), QStringLiteral("Categoria 11"), QStringLiteral("Varie")});
    impostaGruppo(parametri.gruppiAccorpati, QStringLiteral("Gare"), {QStringLiteral("Categoria 20"), QStringLiteral("Categoria 21")});
    Resoconto resoconto;
    DatiStampa stampa;
    std::size_t filtrati = 0;
    QByteArray pdf, pdfRif;

    // Each round runs every measurement once in the same order, so slow spells spread over all of
    // them rather than hitting one.
    for (int giro = 0; giro < giri; ++giro) {
        tDecodifica.push_back(misura([&] {
            auto r = decodificaMovimenti(utf8);
            if (!r) {
                out << "ERRORE: " << r.errore() << "\n";
                std::exit(1);
            }
            // The balances are read from *r before it is moved into movimenti, which later stages
            // use.
            saldi = calcolaSaldi(anno, *r);
            movimenti = std::move(*r);
        }));
        tRif.push_back(misura([&] { somme = riferimentoSomme(testo); }));
        tTasto.push_back(misura([&] {
            // Odd rounds search "categoria 1", even rounds "categoria 12".
            filtri.ricerca = giro % 2 ? QStringLiteral("categoria 1") : QStringLiteral("categoria 12");
            filtrati = movimentiFiltrati(movimenti, filtri).size();
        }));
        tResoconto.push_back(misura([&] { resoconto = calcolaResoconto(anno, movimenti, parametri); }));
        // Copying the report into the print data stays outside every timed region.
        stampa.entrate = resoconto.entrate;
        stampa.uscite = resoconto.uscite;
        stampa.nomeEsercizio = QStringLiteral("Anno di prova");
        stampa.periodo = testoPeriodo(parametri.resocontoDal, parametri.resocontoAl);
        stampa.totaleEntrate = resoconto.totaleEntrate;
        stampa.totaleUscite = resoconto.totaleUscite;
        stampa.risultato = resoconto.risultato;
        stampa.saldoCassa = resoconto.saldoCassa;
        stampa.saldoBanca = resoconto.saldoBanca;
        stampa.patrimonioTotale = resoconto.patrimonioTotale;
        tPdf.push_back(misura([&] { pdf = GeneratorePdf::componi(stampa, QImage()); }));
        tPdfRif.push_back(misura([&] { pdfRif = riferimentoPdf(stampa); }));
        // The full-ledger frame is compared with the 100-row frame below, so the ratio shows how
        // painting scales with the row count.
        tFrame.push_back(primoFotogramma(movimenti, int(movimenti.size())));
        tFrame100.push_back(primoFotogramma(movimenti, 100));
    }

    // Cash is the 10050-cent opening plus cash income minus cash outflow; the bank starts at zero,
    // so it is income minus outflow for the other method.
    const Importo cassaRif = Importo::daCentesimi(10050 + somme[0] - somme[1]);
    const Importo bancaRif = Importo::daCentesimi(somme[2] - somme[3]);
    const bool concordi = cassaRif == saldi.cassa && bancaRif == saldi.banca;
    const double rif = mediana(tRif);
    // Each line prints the time, its ratio to base and the aim text; the aim is only printed,
    // never checked.
    const auto riga = [&](const char *nome, double ms, double base, const char *mira) {
        out << QString::fromUtf8(nome).leftJustified(44) << QString::number(ms, 'f', 1).rightJustified(8) << " ms   "
            << "rapporto " << QString::number(ms / base, 'f', 2) << " (mira " << mira << ")\n";
    };
    out << "riferimento: parse nlohmann + somme in centesimi " << QString::number(rif, 'f', 1) << " ms\n";
    riga("decodifica con i saldi", mediana(tDecodifica), rif, "<= 1.1");
    riga("un tasto (ricerca, tipo, date, ordine)", mediana(tTasto), rif, "<= 0.5");
    riga("resoconto (periodo, due gruppi)", mediana(tResoconto), rif, "<= 0.5");
    out << "primo fotogramma con 100 movimenti             " << QString::number(mediana(tFrame100), 'f', 1) << " ms\n";
    riga("primo fotogramma con 100.000 movimenti", mediana(tFrame), mediana(tFrame100), "<= 2");
    out << "riferimento: PDF minimo delle stesse righe       " << QString::number(mediana(tPdfRif), 'f', 1) << " ms\n";
    riga("PDF del resoconto", mediana(tPdf), mediana(tPdfRif), "<= 1.5");
    out << "movimenti filtrati: " << filtrati << ", voci: " << resoconto.entrate.voci().size() << " + "
        << resoconto.uscite.voci().size() << ", PDF " << pdf.size() / 1024 << " KiB (riferimento "
        << pdfRif.size() / 1024 << " KiB)\n";
    out << "saldi: cassa " << saldi.cassa.saldo() << ", banca " << saldi.banca.saldo()
        << (concordi ? " (uguali al riferimento)\n" : " (DIVERSI dal riferimento)\n");
    // The exit status depends only on the balances matching the nlohmann reference, not on any
    // timing aim.
    return concordi ? 0 : 1;
}
