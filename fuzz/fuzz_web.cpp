// The web server's guard with pipelined requests: the input chooses up to six requests
// (method, path, the length headers, a body), sent in one write on a new connection.
// The requests the guard must refuse are known from its rules (a request line that is
// not three words, Transfer-Encoding, a bad, negative or disagreeing Content-Length, a
// body over 1 MiB, a method other than GET on a page of the server). Checks: each
// request before the first refused one is answered, in order; the refused one gets its
// status; then the connection closes. Without a refusal every request is answered and
// the connection stays open.
#include "banco.h"

#include <QSslSocket>

namespace {

const char *const metodi[] = {"GET", "POST", "PUT", "DELETE"};
const char *const percorsi[] = {"/app_config.json", "/privacy.html", "/meteo.php?luogo=Roma", "/x",
                                "/vari/metronomo.html", "/vari/livella.html?mode=dark", "/app_config.json?a=1",
                                "/nessuna/pagina.html"};

struct Richiesta {
    QByteArray testo;
    int rifiuto = 0;   // the guard's status, 0 when it lets the request through
};

Richiesta richiesta(quint8 a, quint8 b, bool righeStorte)
{
    const QByteArray metodo = metodi[a & 3];
    const int p = (a >> 2) % int(std::size(percorsi));
    const QByteArray percorso = percorsi[p];
    const bool pagina = p != 3 && p != 7;
    const int corpo = b >> 4;
    Richiesta r;
    r.testo = metodo + ' ' + percorso + (righeStorte ? " HTTP/1.1 x" : " HTTP/1.1") + "\r\nHost: 127.0.0.1\r\n";
    if (righeStorte)
        r.rifiuto = 400;
    QByteArray fine;
    switch (b & 7) {
    case 0: break;
    case 1: r.testo += "Content-Length: 0\r\n"; break;
    case 2: r.testo += "Content-Length: " + QByteArray::number(corpo) + "\r\n"; fine = QByteArray(corpo, 'c'); break;
    case 3: r.testo += "Content-Length: -1\r\n"; r.rifiuto = r.rifiuto ? r.rifiuto : 400; break;
    case 4: r.testo += "Content-Length: abc\r\n"; r.rifiuto = r.rifiuto ? r.rifiuto : 400; break;
    case 5: r.testo += "Content-Length: 2000000\r\n"; r.rifiuto = r.rifiuto ? r.rifiuto : 413; break;
    case 6: r.testo += "Transfer-Encoding: chunked\r\n"; r.rifiuto = r.rifiuto ? r.rifiuto : 411; break;
    case 7:
        r.testo += "Content-Length: 1\r\nContent-Length: 2\r\n";
        r.rifiuto = r.rifiuto ? r.rifiuto : 400;
        break;
    }
    if (!r.rifiuto && pagina && metodo != "GET")
        r.rifiuto = 405;
    r.testo += "\r\n" + fine;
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
    for (const Richiesta &r : elenco) {
        tutto += r.testo;
        ++attese;
        if (r.rifiuto) {
            rifiuto = r.rifiuto;
            break;
        }
    }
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
    sock.write(tutto);
    const bool finito = fuzz::attendi(sock, [&] {
        return stati.size() >= attese && (!rifiuto || sock.state() == QAbstractSocket::UnconnectedState);
    }, 20000);
    QByteArray dettaglio = tutto.left(1500) + "\n--- stati:";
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
