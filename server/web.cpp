// The maker's web server: ConfigurazioneApp and the pages the application opens in
// the system browser. Query values are shown HTML-escaped. It runs on a thread of its
// own; a guard ahead of the HTTP server bounds each request's head and body and
// answers the methods a route does not serve.
#include "ascolto_tls.h"
#include "pagine_web.h"
#include "score_pdf.h"
#include "server_impl.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QMutexLocker>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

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

constexpr qsizetype testaMassima = 16 * 1024;
constexpr qint64 corpoMassimo = qint64(1) << 20;
// Large enough for one whole request the HTTP server holds while it parses.
constexpr qint64 bufferSocketWeb = testaMassima + corpoMassimo + 64 * 1024;

const QSet<QByteArray> &percorsiNoti()
{
    static const QSet<QByteArray> noti = [] {
        QSet<QByteArray> s{"/app_config.json", "/Score2PDF.php", "/Fitarco/InvitoGara.php",
                             "/codiceSocietaDaGara.php", "/fotoSocietaDaGara.php",
                           "/get_gare_italia.php", "/GraficoMieGareJson.php"};
        for (const Pagina &p : pagine())
            s.insert(p.percorso);
        return s;
    }();
    return noti;
}

// Where the first empty line of a head starts (the line feed ending the line before it),
// with either line end, searching from `da`; -1 when none yet. `lunghezza` gets the
// bytes from there to the end of the empty line.
qsizetype rigaVuota(const QByteArray &t, qsizetype da, qsizetype *lunghezza)
{
    for (qsizetype p = t.indexOf('\n', da); p >= 0; p = t.indexOf('\n', p + 1)) {
        if (p + 1 < t.size() && t[p + 1] == '\n') {
            *lunghezza = 2;
            return p;
        }
        if (p + 2 < t.size() && t[p + 1] == '\r' && t[p + 2] == '\n') {
            *lunghezza = 3;
            return p;
        }
    }
    return -1;
}

// How many bytes of blank lines (white space only) begin `t`.
qsizetype righeVuoteIniziali(const QByteArray &t)
{
    qsizetype n = 0;
    for (qsizetype p = t.indexOf('\n'); p >= 0 && QByteArrayView(t).sliced(n, p - n).trimmed().isEmpty(); p = t.indexOf('\n', n))
        n = p + 1;
    return n;
}

// A protocol the HTTP server reads: "HTTP/", a digit, a dot, a digit (it closes the
// connection without a reply on any other).
bool protocolloLetto(QByteArrayView p)
{
    const auto cifra = [](char c) { return c >= '0' && c <= '9'; };
    return p.size() == 8 && p.startsWith("HTTP/") && cifra(p[5]) && p[6] == '.' && cifra(p[7]);
}

bool nomeDiCampo(QByteArrayView nome)
{
    static constexpr QByteArrayView altri("!#$%&'*+-.^_`|~");
    return !nome.isEmpty() && std::all_of(nome.begin(), nome.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || altri.contains(c);
    });
}

// The fields of a head (its lines after the request line) as the HTTP server reads them:
// a name of token characters, a colon, the value trimmed, lines beginning with a blank
// or a tab continuing the value before them, at most 100 fields; names in lower case.
// Where the HTTP server would drop every field (a line without a colon, a name it does
// not take, a continuation first, one field too many): nullopt.
std::optional<QList<std::pair<QByteArray, QByteArray>>> campiDellaTesta(const QList<QByteArray> &righe)
{
    constexpr qsizetype campiMassimi = 100;
    QList<std::pair<QByteArray, QByteArray>> campi;
    for (qsizetype k = 1; k < righe.size(); ++k) {
        const QByteArray &r = righe[k];
        if (r.startsWith(' ') || r.startsWith('\t')) {
            if (campi.isEmpty())
                return std::nullopt;
            const QByteArray altro = r.trimmed();
            QByteArray &valore = campi.back().second;
            if (!altro.isEmpty())
                valore += (valore.isEmpty() ? QByteArray() : QByteArray(" ")) + altro;
            continue;
        }
        const qsizetype dp = r.indexOf(':');
        if (dp < 0 || !nomeDiCampo(QByteArrayView(r).first(dp)) || campi.size() >= campiMassimi)
            return std::nullopt;
        campi.append({r.left(dp).toLower(), r.mid(dp + 1).trimmed()});
    }
    return campi;
}

// Watches the bytes of one connection as they arrive, before the HTTP server reads
// them (its slot is connected first), and refuses a request out of bounds: the bytes
// from that request on are taken off the socket, the HTTP server answers the requests
// before it, then the refusal goes out and the connection closes. The HTTP server reads
// one request per delivery and leaves the rest for the next (which it raises itself):
// what it left unread, measured after its reading (a slot connected after its own),
// was examined already, and only the bytes after it are new.
class GuardiaHttp : public QObject {
public:
    GuardiaHttp(QSslSocket *s, QTcpServer *ascolto, int attesaMs) : QObject(s), sock(s)
    {
        inattivita.setSingleShot(true);
        inattivita.setInterval(attesaMs);
        connect(&inattivita, &QTimer::timeout, this, [this] { sock->abort(); });
        inattivita.start();
        connect(sock, &QIODevice::readyRead, this, [this] { osserva(); });
        // The HTTP server connects its reader when it takes the connection, just after
        // this: then the measure of what it left goes after it.
        auto *presa = new QObject(this);
        connect(ascolto, &QTcpServer::pendingConnectionAvailable, presa, [this, presa] {
            connect(sock, &QIODevice::readyRead, this, [this] { nonLetti = sock->bytesAvailable(); });
            presa->deleteLater();
        });
    }

private:
    void osserva()
    {
        if (rifiutata) {
            // Only what came before the refused request is left for the HTTP server.
            taglia(std::min(restoPrima, sock->bytesAvailable()));
            return;
        }
        const qint64 disponibili = sock->bytesAvailable();
        const qint64 visti = std::min(nonLetti, disponibili);
        const qint64 primoNonLetto = esaminati - visti;   // where the unread bytes start, in the stream
        const QByteArray nuovi = sock->peek(disponibili).mid(visti);
        qsizetype i = 0;
        while (i < nuovi.size() && !rifiutata) {
            if (corpoRestante > 0) {
                const qint64 n = std::min<qint64>(corpoRestante, nuovi.size() - i);
                corpoRestante -= n;
                i += n;
                if (corpoRestante == 0)
                    inattivita.start();
                continue;
            }
            // Head: up to its empty line. The blank lines before a request line are
            // skipped, as the HTTP server skips them.
            const qsizetype prima = testa.size();
            if (prima == 0)
                inizio = esaminati + i;
            testa.append(nuovi.constData() + i, std::min<qsizetype>(nuovi.size() - i, testaMassima + 4 - prima));
            const qsizetype tolti = righeVuoteIniziali(testa);
            testa.remove(0, tolti);
            inizio += tolti;
            qsizetype lunghezzaFine = 0;
            const qsizetype fine = rigaVuota(testa, std::max<qsizetype>(0, prima - tolti - 2), &lunghezzaFine);
            if (fine < 0) {
                if (testa.size() > testaMassima)
                    rifiuta(431, "Request Header Fields Too Large");
                i = nuovi.size();
                break;
            }
            i += fine + lunghezzaFine + tolti - prima;
            esamina(testa.left(fine));
            testa.clear();
            if (!rifiutata && corpoRestante == 0)
                inattivita.start();
        }
        esaminati += nuovi.size();
        if (rifiutata) {
            restoPrima = std::max<qint64>(inizio - primoNonLetto, 0);
            taglia(restoPrima);
            QMetaObject::invokeMethod(this, [this] { scriviRifiuto(); }, Qt::QueuedConnection);
        }
    }

    // Leaves the first `n` unread bytes on the socket and drops the rest.
    void taglia(qint64 n)
    {
        const qint64 tutti = sock->bytesAvailable();
        if (tutti <= n)
            return;
        // A request the HTTP server has begun reading keeps its transaction.
        const bool transazione = sock->isTransactionStarted();
        if (transazione)
            sock->commitTransaction();
        const QByteArray letti = sock->read(tutti);
        for (qint64 k = std::min<qint64>(n, letti.size()); k-- > 0;)
            sock->ungetChar(letti[k]);
        if (transazione)
            sock->startTransaction();
    }

    // After the HTTP server has read the requests before the refused one (it answers
    // them as it reads them).
    void scriviRifiuto()
    {
        restoPrima = sock->bytesAvailable();
        if (restoPrima > 0 && ++turniAttesa < 64 && sock->state() == QAbstractSocket::ConnectedState) {
            QMetaObject::invokeMethod(this, [this] { scriviRifiuto(); }, Qt::QueuedConnection);
            return;
        }
        restoPrima = 0;
        taglia(0);
        sock->write(rifiuto);
        sock->disconnectFromHost();
    }

    void esamina(const QByteArray &t)
    {
        const QList<QByteArray> righe = t.split('\n');
        QList<QByteArray> richiesta;
        for (const QByteArray &parte : righe.value(0).trimmed().split(' '))
            if (!parte.isEmpty())
                richiesta.append(parte);
        const std::optional<QList<std::pair<QByteArray, QByteArray>>> campi = campiDellaTesta(righe);
        if (richiesta.size() != 3 || !protocolloLetto(richiesta[2]) || !campi) {
            rifiuta(400, "Bad Request");
            return;
        }
        qint64 lunghezza = 0;
        bool lunghezzaVista = false;
        for (const auto &[nome, valore] : *campi) {
            if (nome == "transfer-encoding") {
                rifiuta(411, "Length Required");
                return;
            }
            if (nome == "content-length") {
                // One header of digits only: a second one, even equal, is refused.
                const bool cifre = !valore.isEmpty() && valore.size() <= 18
                                   && std::all_of(valore.begin(), valore.end(), [](char c) { return c >= '0' && c <= '9'; });
                if (!cifre || lunghezzaVista) {
                    rifiuta(400, "Bad Request");
                    return;
                }
                lunghezza = valore.toLongLong();
                lunghezzaVista = true;
            }
        }
        if (lunghezza > corpoMassimo) {
            rifiuta(413, "Content Too Large");
            return;
        }
        const QByteArray percorso = QUrl::fromEncoded(richiesta[1]).path(QUrl::FullyEncoded).toUtf8();
        if (percorsiNoti().contains(percorso) && richiesta[0] != "GET") {
            rifiuta(405, "Method Not Allowed", "Allow: GET\r\n");
            return;
        }
        corpoRestante = lunghezza;
    }

    void rifiuta(int stato, const char *motivo, const char *intestazioni = "")
    {
        rifiutata = true;
        inattivita.stop();
        rifiuto = "HTTP/1.1 " + QByteArray::number(stato) + ' ' + motivo + "\r\n" + intestazioni
                  + "Content-Length: 0\r\nConnection: close\r\n\r\n";
    }

    QSslSocket *sock;
    QByteArray testa;
    // Bytes of the stream examined, where the request being read starts in it, and how
    // many of the examined ones the HTTP server had not read at its last reading.
    qint64 esaminati = 0, inizio = 0, nonLetti = 0;
    qint64 corpoRestante = 0;
    bool rifiutata = false;
    QByteArray rifiuto;      // the refusal's reply, written after the replies before it
    qint64 restoPrima = 0;   // unread bytes of the requests before the refused one
    int turniAttesa = 0;
    QTimer inattivita;       // a connection with no whole request for this long is closed
};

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

void Server::Impl::pubblicaConfigurazione()
{
    QByteArray corpo = configGrezza ? *configGrezza : configurazioneJson();
    const int stato = configGrezza ? statoConfigGrezza : 200;
    QMutexLocker blocco(&muteWeb);
    corpoConfigurazione = std::move(corpo);
    statoConfigurazione = stato;
}

bool Server::Impl::avviaWeb(QString *errore)
{
    filoWeb = new QThread();
    filoWeb->setObjectName("saettix-web");
    filoWeb->start();
    auto *radice = new QObject();
    radice->moveToThread(filoWeb);
    QMetaObject::invokeMethod(radice, [this, radice] { creaWeb(radice); }, Qt::BlockingQueuedConnection);
    if (portaWebEffettiva == 0) {
        *errore = QString("Porta web %1 su %2 non disponibile").arg(opzioni.portaWeb).arg(opzioni.indirizzo.toString());
        return false;
    }
    return true;
}

void Server::Impl::fermaWeb()
{
    if (!filoWeb)
        return;
    QObject *radice = web ? web->parent() : nullptr;
    if (radice)
        QMetaObject::invokeMethod(radice, [radice] { delete radice; }, Qt::BlockingQueuedConnection);
    web = nullptr;
    ascoltoWeb = nullptr;
    portaWebEffettiva = 0;
    filoWeb->quit();
    filoWeb->wait();
    delete filoWeb;
    filoWeb = nullptr;
}

// On the web thread: the HTTP server and its listener, children of `radice`.
void Server::Impl::creaWeb(QObject *radice)
{
    web = new QHttpServer(radice);
    web->route("/app_config.json", [this](const QHttpServerRequest &) {
        QMutexLocker blocco(&muteWeb);
        return QHttpServerResponse("application/json", corpoConfigurazione,
                                   QHttpServerResponse::StatusCode(statoConfigurazione));
    });
    web->route("/Score2PDF.php", [](const QHttpServerRequest &req) {
        QString errore;
        const QByteArray d = req.query().queryItemValue("d", QUrl::FullyDecoded).toLatin1();
        if (const std::optional<QStringList> link = linkDaParametro(d, &errore))
            return QHttpServerResponse("application/pdf", pdfScore(*link));
        return QHttpServerResponse("text/html; charset=utf-8",
                                   html("Esportazione degli score in PDF",
                                        {"Impossibile leggere gli score ricevuti: " + errore + "."}, false),
                                   QHttpServerResponse::StatusCode::BadRequest);
    });
    for (const Pagina &p : pagine()) {
        web->route(QString::fromLatin1(p.percorso), [&p](const QHttpServerRequest &req) {
            const QUrlQuery q = req.query();
            const bool scuro = valore(q, "mode") == "dark" || valore(q, "theme") == "dark";
            return QHttpServerResponse("text/html; charset=utf-8", html(QString::fromUtf8(p.titolo), p.corpo(q), scuro));
        });
    }
    aggiungiPagineProfilo(*web, q->percorsoDatabase());
    aggiungiPagineGare(*web, q->percorsoDatabase());
    aggiungiPaginaFederazione(*web, [this] {
        QMutexLocker blocco(&muteWeb);
        return federazione;
    });
    auto *ascolto = new AscoltoTls(confTls, {opzioni.connessioniMassime, opzioni.connessioniPerIndirizzo,
                                            std::min(opzioni.attesaLoginMs, 10000), opzioni.connessioniPerIndirizzo});
    const int attesa = opzioni.attesaLoginMs;
    QObject::connect(ascolto, &AscoltoTls::cifrata, ascolto, [ascolto, attesa](QSslSocket *s) {
        s->setReadBufferSize(bufferSocketWeb);
        QObject::connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
        new GuardiaHttp(s, ascolto, attesa);
    });
    if (!ascolto->ascolta(opzioni.indirizzo, opzioni.portaWeb)) {
        delete ascolto;
        return;
    }
    web->bind(ascolto);
    ascoltoWeb = ascolto;
    portaWebEffettiva = ascolto->serverPort();
}

} // namespace srv
