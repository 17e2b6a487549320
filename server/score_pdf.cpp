/*
 * Turns a URL-safe base64 parameter holding a gzip-compressed JSON list of score links into a PDF.
 * linkDaParametro unpacks and checks the parameter, reporting the first failure through errore.
 * pdfScore then reads each link with leggi into a Foglio of volleys, arrow labels and totals, and
 * draws one sheet per link, starting another page whenever the volley rows reach the bottom
 * margin. Two shapes of link are read: a target-face sheet whose arrows are scored from their
 * coordinates, and a table sheet of cells.
 */
#include "score_pdf.h"

#include "compressione.h"
#include "json.h"
#include "link_score.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>

namespace srv {

std::optional<QStringList> linkDaParametro(const QByteArray &d, QString *errore)
{
    // errore must not be null, since it is written on every refusal; the raw length is bounded
    // before any decoding.
    if (d.isEmpty() || d.size() > massimoParametroPdf) {
        *errore = d.isEmpty() ? QStringLiteral("nessuno score ricevuto") : QStringLiteral("parametro troppo lungo");
        return std::nullopt;
    }
    const auto b = QByteArray::fromBase64Encoding(d, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!b) {
        *errore = QStringLiteral("testo base64 non valido");
        return std::nullopt;
    }
    // massimoListaPdf is passed to gunzip as its limit on the decompressed text.
    const std::optional<QByteArray> testo = Compressione::gunzip(*b, massimoListaPdf);
    if (!testo) {
        *errore = QStringLiteral("dati compressi non validi");
        return std::nullopt;
    }
    const std::optional<Json> lista = json::decodifica(QString::fromUtf8(*testo), errore);
    if (!lista || !lista->is_array()) {
        // When the decoding itself fails, errore is left as json::decodifica set it.
        if (lista)
            *errore = QStringLiteral("non è un elenco di score");
        return std::nullopt;
    }
    QStringList link;
    // A single non-string element refuses the whole list; an empty array is accepted and gives an
    // empty list.
    for (const Json &l : *lista) {
        if (!l.is_string()) {
            *errore = QStringLiteral("uno score non è un testo");
            return std::nullopt;
        }
        link.append(json::qstr(l));
    }
    return link;
}

namespace {

struct Volee
{
    QStringList frecce;
    int totale = 0;
};

struct Foglio
{
    QString nome, tessera, giorno;
    QList<Volee> volee;
    int totale = 0;
};

Foglio leggi(const QString &link)
{
    Foglio f;
    // Name, card and day come from the link's query and stay empty when analizza fails; each
    // arrow's label comes from its x and y.
    if (LinkScore::isVisuale(link)) {
        const VisualeConfig &config = LinkScore::visualePerLink(link);
        const SchedaVisuale s = LinkScore::leggiVisuale(link);
        if (const auto a = LinkScore::analizza(link)) {
            const ParametriLink q = a->parametriQuery();
            f.nome = q.testo(QStringLiteral("nome"));
            f.tessera = q.testo(QStringLiteral("tessera"));
            f.giorno = q.testo(QStringLiteral("giorno"));
        }
        for (int i = 0; i < s.volee.size(); ++i) {
            Volee v;
            for (const BersaglioFrecce &b : s.volee[i])
                for (const Freccia &fr : b)
                    v.frecce.append(config.getScore(fr.x, fr.y, s.compound));
            v.totale = s.voleeSum(i, config);
            // Volleys with no arrows are dropped, so the PDF numbers only the kept volleys, while
            // f.totale still comes from the whole sheet.
            if (!v.frecce.isEmpty())
                f.volee.append(v);
        }
        f.totale = s.totale(config);
    } else {
        const SchedaTabella s = LinkScore::leggiTabella(link);
        f.nome = s.nome;
        f.tessera = s.tessera;
        f.giorno = s.giorno;
        for (int e = 0; e < s.formato.volee; ++e) {
            Volee v;
            for (int a = 0; a < s.formato.freccePerVolee; ++a) {
                // Cells run volley by volley: with 6 arrows per volley, volley 2 arrow 1 is cell 2
                // * 6 + 1 = 13. A missing or empty cell shows as "-".
                const QString c = s.celle.value(e * s.formato.freccePerVolee + a);
                v.frecce.append(c.isEmpty() ? QStringLiteral("-") : c);
                v.totale += SchedaTabella::valorePunti(c);
            }
            f.volee.append(v);
        }
        f.totale = s.totale();
    }
    return f;
}

} // namespace

QByteArray pdfScore(const QStringList &link)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter w(&buffer);
    w.setTitle(QStringLiteral("Score"));
    w.setCreator(QStringLiteral("Saettix"));
    w.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dots per inch one pixel is one point, so the A4 paint rectangle below is measured in
    // points.
    w.setResolution(72);
    QPainter p(&w);
    const QRect pagina = QRect(QPoint(0, 0), w.pageLayout().paintRectPixels(72).size());
    const int margine = 40;
    for (int i = 0; i < link.size(); ++i) {
        if (i > 0)
            w.newPage();
        const Foglio f = leggi(link[i]);
        int y = margine;
        QFont titolo(QStringLiteral("DejaVu Sans"), 18, QFont::Bold);
        QFont corpo(QStringLiteral("DejaVu Sans"), 10);
        p.setFont(titolo);
        p.drawText(margine, y + 18, QStringLiteral("Score %1").arg(i + 1));
        y += 36;
        p.setFont(corpo);
        for (const QString &riga : {QStringLiteral("Arciere: ") + f.nome, QStringLiteral("Tessera: ") + f.tessera,
                                    QStringLiteral("Giorno: ") + f.giorno}) {
            p.drawText(margine, y + 10, riga);
            y += 16;
        }
        y += 10;
        int progressivo = 0;
        const int altezzaRiga = 16;
        for (int e = 0; e < f.volee.size(); ++e) {
            // A row that would run into the bottom margin plus 30 more units starts a new page,
            // where y returns to the top margin.
            if (y + altezzaRiga > pagina.height() - margine - 30) {
                w.newPage();
                y = margine;
            }
            // progressivo is the running total printed in the last column, e.g. volleys of 50 and
            // 48 show 50, then 98.
            progressivo += f.volee[e].totale;
            p.drawText(margine, y + 11, QStringLiteral("Volée %1").arg(e + 1));
            p.drawText(margine + 70, y + 11, f.volee[e].frecce.join(QStringLiteral("  ")));
            p.drawText(pagina.width() - margine - 120, y + 11, QString::number(f.volee[e].totale));
            p.drawText(pagina.width() - margine - 50, y + 11, QString::number(progressivo));
            y += altezzaRiga;
        }
        y += 10;
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 12, QFont::Bold));
        p.drawText(margine, y + 12, QStringLiteral("Totale: %1").arg(f.totale));
    }
    // With no links, the single blank page shows this notice instead.
    if (link.isEmpty())
        p.drawText(margine, margine + 12, QStringLiteral("Nessuno score."));
    // end() finishes the PDF into out while the writer and buffer still exist, before it is
    // returned.
    p.end();
    return out;
}

} // namespace srv
