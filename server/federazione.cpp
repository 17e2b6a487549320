// The federation's archer-status page, served here so that the Lite mode's lookup
// needs no outside site: the demo club's card numbers and one more archer answer
// with their table, declared ISO-8859-1 like the federation's own pages; any other
// number gets a page without the "Matricola" row.
#include "pagine_web.h"
#include "server_impl.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QThread>
#include <QUrlQuery>

namespace srv {

namespace {

struct ArcieroFederale {
    QString tessera, cognome, nome, societa;
};

QList<ArcieroFederale> arcieriFederali()
{
    const QString societaDemo = QStringLiteral("01/001 - A.S.D. Arcieri Città di Saettix");
    QList<ArcieroFederale> lista;
    for (const AccountDemo &a : accountDemo())
        lista.append({a.tessera, a.nome.section(' ', 1), a.nome.section(' ', 0, 0), societaDemo});
    lista.append({QStringLiteral("672051"), QStringLiteral("Moretti"), QStringLiteral("Carla"),
                  QStringLiteral("07/012 - Compagnia Arcieri Città Alta")});
    return lista;
}

QString escape(const QString &s) { return s.toHtmlEscaped(); }

QString pagina(const QString &codice, const QByteArray &charset)
{
    QString righe;
    for (const ArcieroFederale &a : arcieriFederali()) {
        if (a.tessera != codice)
            continue;
        // The athlete cell carries markup, as the federation's does.
        righe = QStringLiteral("<tr><td class=\"etichetta\">Atleta</td>\n<td class=\"valore\"> <b>%1</b> %2 </td></tr>\n"
                               "<tr><td class=\"etichetta\">Società</td><td class=\"valore\">%3</td></tr>\n"
                               "<tr><td class=\"etichetta\">Matricola</td><td class=\"valore\">%4</td></tr>\n")
                    .arg(escape(a.cognome.toUpper()), escape(a.nome.toUpper()), escape(a.societa), escape(a.tessera));
    }
    if (righe.isEmpty())
        righe = QStringLiteral("<tr><td class=\"etichetta\">Esito</td><td>Nessun tesserato con il codice indicato.</td></tr>\n");
    const QString meta = charset.isEmpty() ? QString()
                                           : QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=")
                                                 + QString::fromLatin1(charset) + QStringLiteral("\">");
    return QStringLiteral("<!DOCTYPE html>\n<html><head>") + meta
           + QStringLiteral("<title>Situazione arciere</title></head>\n<body><h1>Situazione tesseramento</h1>\n"
                            "<table class=\"situazione\">\n")
           + righe + QStringLiteral("</table></body></html>\n");
}

QByteArray codifica(const QString &testo, const QByteArray &charset)
{
    if (charset.compare("UTF-8", Qt::CaseInsensitive) == 0)
        return testo.toUtf8();
    // ISO-8859-1, windows-1252 and no declaration: Latin-1 bytes (the page has no
    // character beyond Latin-1).
    return testo.toLatin1();
}

} // namespace

void aggiungiPaginaFederazione(QHttpServer &web, std::function<std::optional<Server::ProvaFederazione>()> prova)
{
    web.route("/arcieri/situazione.php", [prova](const QHttpServerRequest &req) {
        const Server::ProvaFederazione p = prova().value_or(Server::ProvaFederazione{});
        if (p.ritardoMs > 0)
            QThread::msleep(ulong(p.ritardoMs));   // the web thread serves tests only then
        const QString codice = req.query().queryItemValue(QStringLiteral("Codice"), QUrl::FullyDecoded);
        const QByteArray corpo = p.corpo ? *p.corpo : codifica(pagina(codice, p.charset), p.charset);
        const QByteArray tipo = p.charset.isEmpty() ? QByteArray("text/html") : "text/html; charset=" + p.charset;
        return QHttpServerResponse(tipo, corpo, QHttpServerResponse::StatusCode(p.stato));
    });
}

} // namespace srv
