// The web server's guard with pipelined requests: the input chooses up to six requests
// (method, path, the length headers, a body, the head's raw syntax: bare LF or CRLF line
// ends, a mixed empty line, header names in lower case, field lines of other shapes), sent
// on a new connection in one write or, with a byte left at the end of the input, in two
// (the second once the requests wholly in the first are answered) or, when that byte is
// odd, in four written one after the other.
// The requests the guard must refuse are known from its rules (a request line that is
// not three words, a field line the HTTP server would not read, Transfer-Encoding, a
// bad, negative or disagreeing Content-Length, a body over 1 MiB, a method other than
// GET on a page of the server). Checks: each request before the first refused one is
// answered, in order; the refused one gets its status; then the connection closes.
// Without a refusal every request is answered and the connection stays open.
#include "banco.h"

#include <QSslSocket>
#include <algorithm>

namespace {

const char *const metodi[] = {"GET", "POST", "PUT", "DELETE"};
const char *const percorsi[] = {"/app_config.json", "/privacy.html", "/meteo.php?luogo=Roma", "/x",
                                "/vari/metronomo.html", "/vari/livella.html?mode=dark", "/app_config.json?a=1",
                                "/nessuna/pagina.html"};

struct Richiesta {
    QByteArray testo;
    int rifiuto = 0;   // the guard's status, 0 when it lets the request through
};

// Field lines of other shapes, after the host (bit 3 of `b`, the kind from the body's
// size): the HTTP server drops every field of a head holding one of the first four, so
// the guard refuses them; a continuation of a field and blank lines before the request
// line are read alike by both.
enum class Storta { SenzaDuePunti, NomeConSpazio, NomeVuoto, ContinuazionePrima, Continuazione, RigheVuotePrima };

// `a`: method (bits 0-1), path (2-4), bare LF line ends (5), header names in lower case
// (6), an empty line of the other kind (7); `b`: the length headers (0-2), a field line of
// another shape (3), the body's size (4-7).
Richiesta richiesta(quint8 a, quint8 b, bool righeStorte)
{
    const QByteArray metodo = metodi[a & 3];
    const int p = (a >> 2) % int(std::size(percorsi));
    const QByteArray percorso = percorsi[p];
    const bool pagina = p != 3 && p != 7;
    const int corpo = b >> 4;
    const QByteArray fineRiga = (a & 0x20) ? "\n" : "\r\n";
    const auto campo = [&](const char *nome) { return (a & 0x40) ? QByteArray(nome).toLower() : QByteArray(nome); };
    const auto lunghezza = [&](const QByteArray &v) { return campo("Content-Length") + ": " + v + fineRiga; };
    Richiesta r;
    const std::optional<Storta> storta = (b & 8) ? std::optional(Storta((b >> 4) % 6)) : std::nullopt;
    const QByteArray riga = metodo + ' ' + percorso + (righeStorte ? " HTTP/1.1 x" : " HTTP/1.1") + fineRiga;
    const QByteArray host = campo("Host") + ": 127.0.0.1" + fineRiga;
    switch (storta.value_or(Storta::Continuazione)) {
    case Storta::SenzaDuePunti: r.testo = riga + host + "Junk" + fineRiga; break;
    case Storta::NomeConSpazio: r.testo = riga + host + "X-A : a" + fineRiga; break;
    case Storta::NomeVuoto: r.testo = riga + host + ": a" + fineRiga; break;
    case Storta::ContinuazionePrima: r.testo = riga + " X-A: a" + fineRiga + host; break;
    case Storta::Continuazione:
        r.testo = riga + host + (storta ? "X-A: a" + fineRiga + "\tb" + fineRiga : QByteArray());
        break;
    case Storta::RigheVuotePrima: r.testo = fineRiga + " " + fineRiga + riga + host; break;
    }
    if (righeStorte || (storta && *storta < Storta::Continuazione))
        r.rifiuto = 400;
    QByteArray fine;
    switch (b & 7) {
    case 0: break;
    case 1: r.testo += lunghezza("0"); break;
    case 2: r.testo += lunghezza(QByteArray::number(corpo)); fine = QByteArray(corpo, 'c'); break;
    case 3: r.testo += lunghezza("-1"); r.rifiuto = r.rifiuto ? r.rifiuto : 400; break;
    case 4: r.testo += lunghezza("abc"); r.rifiuto = r.rifiuto ? r.rifiuto : 400; break;
    case 5: r.testo += lunghezza("2000000"); r.rifiuto = r.rifiuto ? r.rifiuto : 413; break;
    case 6: r.testo += campo("Transfer-Encoding") + ": chunked" + fineRiga; r.rifiuto = r.rifiuto ? r.rifiuto : 411; break;
    case 7:
        r.testo += lunghezza("1") + lunghezza("2");
        r.rifiuto = r.rifiuto ? r.rifiuto : 400;
        break;
    }
    if (!r.rifiuto && pagina && metodo != "GET")
        r.rifiuto = 405;
    const QByteArray vuota = (a & 0x80) ? QByteArray(fineRiga == "\n" ? "\r\n" : "\n") : fineRiga;
    r.testo += vuota + fine;
    return r;
}

// The status of each whole response in `b` (consumed); heads without a length end the list.
QList<int> risposte(QByteArray &b)
{
    QList<int> stati;
    for (;;) {
        const qsizetype fine = b.indexOf("\r\n\r\n");
        if (fine < 0)
            break;
        const QByteArray testa = b.left(fine);
        qint64 lunghezza = 0;
        for (const QByteArray &riga : testa.split('\n'))
            if (riga.toLower().startsWith("content-length:"))
                lunghezza = riga.mid(15).trimmed().toLongLong();
        if (b.size() < fine + 4 + lunghezza)
            break;
        stati.append(testa.mid(9, 3).toInt());
        b.remove(0, fine + 4 + lunghezza);
    }
    return stati;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dati, size_t n)
{
    fuzz::Banco &b = fuzz::banco();
    QList<Richiesta> elenco;
    for (size_t i = 0; i + 2 <= n && elenco.size() < 6; i += 2)
        elenco.append(richiesta(dati[i], dati[i + 1], i + 2 < n && dati[i + 2] == 0xff));
    if (elenco.isEmpty())
        return 0;
    qsizetype attese = 0;
    int rifiuto = 0;
    QByteArray tutto;
    QList<qsizetype> fini;   // where each request ends in `tutto`
    for (const Richiesta &r : elenco) {
        tutto += r.testo;
        fini.append(tutto.size());
        ++attese;
        if (r.rifiuto) {
            rifiuto = r.rifiuto;
            break;
        }
    }
    // The two writes: cut at a point the last byte chooses. When that byte is odd, the
    // bytes go in four writes cut at points it chooses, one after the other without
    // waiting for a reply.
    const quint8 ultimo = n % 2 ? dati[n - 1] : 0;
    const qsizetype taglio = n % 2 ? std::clamp<qsizetype>(qsizetype(ultimo) * tutto.size() / 256, 1, tutto.size()) : tutto.size();
    const qsizetype intere = std::count_if(fini.begin(), fini.end(), [taglio](qsizetype f) { return f <= taglio; });
    const bool senzaAttesa = ultimo & 1;
    QList<qsizetype> tagli{0};
    for (const int k : {1, 7, 13})
        tagli.append(std::clamp<qsizetype>(qsizetype(ultimo * k % 256) * tutto.size() / 256, 1, tutto.size()));
    std::sort(tagli.begin(), tagli.end());
    tagli.append(tutto.size());
    QSslSocket sock;
    sock.setSslConfiguration(srv::prova::configurazioneClient());
    QByteArray ricevuti;
    QList<int> stati;
    QObject::connect(&sock, &QSslSocket::readyRead, [&] {
        ricevuti += sock.readAll();
        stati += risposte(ricevuti);
    });
    sock.connectToHostEncrypted(b.ambiente->server.indirizzo().toString(), b.ambiente->server.portaHttps());
    fuzz::esigi(sock.waitForEncrypted(10000), "connessione HTTPS non riuscita", sock.errorString().toUtf8());
    if (senzaAttesa) {
        for (qsizetype k = 0; k + 1 < tagli.size() && sock.state() == QAbstractSocket::ConnectedState; ++k)
            if (tagli[k + 1] > tagli[k]) {
                sock.write(tutto.mid(tagli[k], tagli[k + 1] - tagli[k]));
                sock.waitForBytesWritten(1000);
            }
    } else {
        sock.write(tutto.left(taglio));
    }
    if (!senzaAttesa && taglio < tutto.size()) {
        fuzz::attendi(sock, [&] { return stati.size() >= intere || sock.state() == QAbstractSocket::UnconnectedState; }, 20000);
        if (sock.state() == QAbstractSocket::ConnectedState)
            sock.write(tutto.mid(taglio));
    }
    const bool finito = fuzz::attendi(sock, [&] {
        return stati.size() >= attese && (!rifiuto || sock.state() == QAbstractSocket::UnconnectedState);
    }, 20000);
    QByteArray dettaglio = tutto.left(1500) + "\n--- scritture";
    for (const qsizetype t : senzaAttesa ? tagli : QList<qsizetype>{0, taglio, tutto.size()})
        dettaglio += ' ' + QByteArray::number(t);
    dettaglio += senzaAttesa ? " (senza attesa)\n--- stati:" : "\n--- stati:";
    for (int s : stati)
        dettaglio += ' ' + QByteArray::number(s);
    fuzz::esigi(finito || sock.state() == QAbstractSocket::UnconnectedState,
                "richieste senza risposta a connessione aperta", dettaglio);
    fuzz::esigi(stati.size() == attese, "non ogni richiesta ha la sua risposta, in ordine", dettaglio);
    if (rifiuto)
        fuzz::esigi(stati.last() == rifiuto, "il rifiuto non ha lo stato atteso", dettaglio);
    for (qsizetype i = 0; i + 1 < stati.size() || (!rifiuto && i < stati.size()); ++i)
        fuzz::esigi(stati[i] != 400 && stati[i] != 405 && stati[i] != 411 && stati[i] != 413,
                    "una richiesta valida è stata rifiutata", dettaglio);
    sock.abort();
    return 0;
}
