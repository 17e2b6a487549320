// The maker's web server: ConfigurazioneApp and the pages the application opens in
// the system browser. Query values are shown HTML-escaped.
#include "server_impl.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslServer>
#include <QUrlQuery>

namespace srv {

namespace {

struct Pagina {
    const char *percorso;
    const char *titolo;
    // Builds the paragraphs from the query (plain text, escaped later).
    std::function<QStringList(const QUrlQuery &)> corpo;
};

QString valore(const QUrlQuery &q, const char *chiave)
{
    return q.queryItemValue(QString::fromLatin1(chiave), QUrl::FullyDecoded);
}

QStringList strumento(const char *cosa)
{
    return {QString::fromUtf8(cosa),
            QStringLiteral("Questo server di Saettix non offre lo strumento interattivo: la pagina ne indica solo "
                           "l'indirizzo.")};
}

const std::vector<Pagina> &pagine()
{
    static const std::vector<Pagina> elenco = {
        {"/privacy.html", "Informativa sulla privacy e termini di utilizzo",
         [](const QUrlQuery &) {
             return QStringList{
                 "Saettix conserva sul server della società i dati che servono alla vita del club: numero di "
                 "tessera, nome e cognome, data di nascita, dati personali aggiuntivi, archi, allenamenti, "
                 "gare seguite e messaggi della bacheca.",
                 "Le password sono conservate solo in forma cifrata non reversibile. I dati non sono ceduti a "
                 "terzi e sono visibili soltanto all'arciere e allo staff della società secondo il ruolo.",
                 "Usando Saettix accetti di utilizzarlo per le attività della società e di non condividere le "
                 "credenziali di accesso."};
         }},
        {"/Score2PDF.php", "Esportazione degli score in PDF",
         [](const QUrlQuery &q) {
             return QStringList{valore(q, "d").isEmpty() ? "Nessuno score ricevuto." : "Score ricevuti.",
                                "Questo server non genera il documento PDF degli score."};
         }},
        {"/Fitarco/InvitoGara.php", "Invito gara",
         [](const QUrlQuery &q) {
             return QStringList{"Invito della gara con codice " + valore(q, "codice") + ".",
                                "L'invito non è disponibile su questo server."};
         }},
        {"/meteo.php", "Meteo",
         [](const QUrlQuery &q) {
             return QStringList{"Previsioni meteo per " + valore(q, "luogo") + ".",
                                "Le previsioni non sono disponibili su questo server."};
         }},
        {"/Fitarco/GraficoGareArcere.php", "Grafico delle gare",
         [](const QUrlQuery &q) {
             QString riga = "Grafico dei punteggi di gara dell'arciere con tessera " + valore(q, "tessera");
             if (const QString tipo = valore(q, "tipo"); !tipo.isEmpty())
                 riga += ", tipo " + tipo;
             return QStringList{riga + ".", "Nessun risultato di gara disponibile su questo server."};
         }},
        {"/vari/distanzeHF.html", "Distanze HF", [](const QUrlQuery &) { return strumento("Tabella delle distanze dei percorsi HF."); }},
        {"/vari/Semaforo/index.html", "Semaforo", [](const QUrlQuery &) { return strumento("Semaforo per i tempi di tiro."); }},
        {"/delay.html", "Delay Cam", [](const QUrlQuery &) { return strumento("Videocamera in differita per rivedere il proprio tiro."); }},
        {"/vari/calcolatrice.html", "Calcolatrice", [](const QUrlQuery &) { return strumento("Calcolatrice per arcieri."); }},
        {"/vari/metronomo.html", "Metronomo", [](const QUrlQuery &) { return strumento("Metronomo per il ritmo di tiro."); }},
        {"/calcolo_FOC.html", "Calcola F.O.C.", [](const QUrlQuery &) { return strumento("Calcolo del F.O.C. delle frecce."); }},
        {"/vari/calcolo_FOC.html", "Calcola F.O.C.", [](const QUrlQuery &) { return strumento("Calcolo del F.O.C. delle frecce."); }},
        {"/vari/convertitore.html", "Convertitore", [](const QUrlQuery &) { return strumento("Convertitore di unità di misura."); }},
        {"/vari/livella.html", "Livella", [](const QUrlQuery &) { return strumento("Livella per l'arco."); }},
        {"/vari/Calendario.php", "Calendario", [](const QUrlQuery &) { return strumento("Calendario delle attività."); }},
    };
    return elenco;
}

QByteArray html(const QString &titolo, const QStringList &paragrafi, bool scuro)
{
    QString h = "<!DOCTYPE html>\n<html lang=\"it\"><head><meta charset=\"utf-8\">"
                "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                "<title>" + titolo.toHtmlEscaped() + " - Saettix</title><style>body{font-family:sans-serif;"
                "max-width:40em;margin:2em auto;padding:0 1em;";
    h += scuro ? "background:#121212;color:#eeeeee;}" : "background:#ffffff;color:#212121;}";
    h += "h1{color:#FF7F2A;}</style></head><body><h1>" + titolo.toHtmlEscaped() + "</h1>\n";
    for (const QString &p : paragrafi)
        h += "<p>" + p.toHtmlEscaped() + "</p>\n";
    h += "</body></html>\n";
    return h.toUtf8();
}

} // namespace

QByteArray paginaHtml(const QString &titolo, const QStringList &paragrafi, bool scuro)
{
    return html(titolo, paragrafi, scuro);
}

QByteArray Server::Impl::configurazioneJson() const
{
    Json c = Json::object();
    c["host"] = opzioni.hostComandi.toStdString();
    c["versione_minima"] = opzioni.versioneMinima.toStdString();
    c["manutenzione"] = opzioni.manutenzione;
    if (messaggio)
        c["messaggio"] = *messaggio;
    return QByteArray::fromStdString(scriviJson(c));
}

bool Server::Impl::avviaWeb(QString *errore)
{
    web = new QHttpServer();
    web->route("/app_config.json", [this](const QHttpServerRequest &) {
        if (configGrezza)
            return QHttpServerResponse("application/json", *configGrezza,
                                       QHttpServerResponse::StatusCode(statoConfigGrezza));
        return QHttpServerResponse("application/json", configurazioneJson());
    });
    for (const Pagina &p : pagine()) {
        web->route(QString::fromLatin1(p.percorso), [&p](const QHttpServerRequest &req) {
            const QUrlQuery q = req.query();
            const bool scuro = valore(q, "mode") == "dark" || valore(q, "theme") == "dark";
            return QHttpServerResponse("text/html; charset=utf-8", html(QString::fromUtf8(p.titolo), p.corpo(q), scuro));
        });
    }
    aggiungiPagineProfilo(*web, q->percorsoDatabase());
    QSslConfiguration conf = serverComandi->sslConfiguration();
    web->sslSetup(conf);
    portaWebEffettiva = web->listen(opzioni.indirizzo, opzioni.portaWeb);
    if (portaWebEffettiva == 0) {
        *errore = QString("Porta web %1 su %2 non disponibile").arg(opzioni.portaWeb).arg(opzioni.indirizzo.toString());
        return false;
    }
    return true;
}

} // namespace srv
