// The web server's request guard over raw bytes: where a head ends (bare LF, CRLF or
// both), bodies counted by Content-Length whatever they hold, and pipelined requests
// each judged from its own first byte.
#include "prova_server.h"

namespace {

// Status codes of the responses, in order, read off the raw bytes of the connection.
QList<int> stati(const QByteArray &dati)
{
    QList<int> out;
    qsizetype pos = 0;
    while (pos < dati.size()) {
        const qsizetype fineTesta = dati.indexOf("\r\n\r\n", pos);
        if (fineTesta < 0 || !dati.mid(pos, 9).startsWith("HTTP/1."))
            break;
        const QByteArray testa = dati.mid(pos, fineTesta - pos);
        out.append(testa.mid(9, 3).toInt());
        qint64 corpo = 0;
        for (const QByteArray &r : testa.split('\n'))
            if (r.toLower().startsWith("content-length:"))
                corpo = r.mid(15).trimmed().toLongLong();
        pos = fineTesta + 4 + corpo;
    }
    return out;
}

} // namespace

class TestGuardiaWeb : public QObject {
    Q_OBJECT
    AmbienteServer amb;

    // Writes `scritture` in turn, each once `dopo` of its row's replies have come;
    // returns the statuses until `attese` came or the connection closed.
    QList<int> aPezzi(const QList<QByteArray> &scritture, const QList<int> &dopo, int attese)
    {
        QSslSocket sock;
        sock.setSslConfiguration(srv::prova::configurazioneClient());
        QByteArray dati;
        qsizetype scritte = 0;
        auto scrivi = [&] {
            while (scritte < scritture.size() && stati(dati).size() >= dopo.value(scritte))
                sock.write(scritture[scritte++]);
        };
        QObject::connect(&sock, &QSslSocket::encrypted, scrivi);
        QObject::connect(&sock, &QIODevice::readyRead, [&] {
            dati += sock.readAll();
            scrivi();
        });
        sock.connectToHostEncrypted(amb.server.indirizzo().toString(), amb.server.portaHttps());
        (void)QTest::qWaitFor([&] {
            return stati(dati).size() >= attese || sock.state() == QAbstractSocket::UnconnectedState;
        }, 5000);
        return stati(dati);
    }
    // Each write once every request before it is answered.
    QList<int> scambia(const QList<QByteArray> &scritture, int attese)
    {
        QList<int> dopo;
        for (int i = 0; i < scritture.size(); ++i)
            dopo.append(i);
        return aPezzi(scritture, dopo, attese);
    }

private slots:
    void initTestCase() { QVERIFY(amb.avvia()); }

    void richieste_data()
    {
        QTest::addColumn<QList<QByteArray>>("richieste");
        QTest::addColumn<QList<int>>("attesi");
        const QByteArray b = "GET /privacy.html HTTP/1.1\r\nHost: x\r\n\r\n";
        const QList<std::pair<const char *, QList<QByteArray>>> casi = {
            {"CRLF", {b}},
            {"solo LF", {"GET /privacy.html HTTP/1.1\nHost: x\n\n"}},
            {"misto, riga vuota CRLF", {"GET /privacy.html HTTP/1.1\nHost: x\n\r\n"}},
            {"misto, riga vuota LF", {"GET /privacy.html HTTP/1.1\r\nHost: x\r\n\n"}},
            {"due in fila", {b, b}},
            {"testa LF, corpo con CRLFCRLF",
             {"GET /meteo.php?luogo=a HTTP/1.1\nHost: x\nContent-Length: 8\n\nab\r\n\r\ncd", b}},
            {"testa CRLF, corpo con LFLF",
             {"GET /meteo.php?luogo=a HTTP/1.1\r\nHost: x\r\nContent-Length: 6\r\n\r\nab\n\ncd", b}},
            {"corpo che sembra una richiesta",
             {"GET /meteo.php?luogo=a HTTP/1.1\nHost: x\nContent-Length: 39\n\n" + b.left(39), b}},
            {"seconda oltre il limite della testa",
             {b, "GET /privacy.html HTTP/1.1\nHost: x\nX: " + QByteArray(20 * 1024, 'a') + "\n\n"}},
        };
        for (const auto &[nome, richieste] : casi) {
            QList<int> attesi(richieste.size(), 200);
            if (QByteArray(nome).contains("oltre"))
                attesi.back() = 431;
            QTest::addRow("%s, a una a una", nome) << richieste << attesi;
            if (richieste.size() > 1) {
                // One write: the body's bytes must not shift where the next head starts.
                QTest::addRow("%s, in una scrittura", nome) << QList<QByteArray>{richieste.join()} << attesi;
            }
        }
    }
    void richieste()
    {
        QFETCH(QList<QByteArray>, richieste);
        QFETCH(QList<int>, attesi);
        QCOMPARE(scambia(richieste, int(attesi.size())), attesi);
    }

    // Mended: a refused request dropped the replies to the valid ones before it in the
    // same delivery; a second Content-Length header, equal or not, passed the guard.
    // Requests in one write: each answered or refused in order, nothing after a refusal.
    void rifiutoInOrdine_data()
    {
        QTest::addColumn<QByteArray>("scrittura");
        QTest::addColumn<QList<int>>("attesi");
        const QByteArray b = "GET /privacy.html HTTP/1.1\r\nHost: x\r\n\r\n";
        const QByteArray post = "POST /app_config.json HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}";
        const auto lunghezze = [](const QByteArray &righe) {
            return "POST /meteo.php HTTP/1.1\r\nHost: x\r\n" + righe + "\r\nab";
        };
        const QList<std::tuple<const char *, QByteArray, QList<int>>> casi = {
            {"pagina sconosciuta poi metodo vietato", "GET /x HTTP/1.1\r\nHost: x\r\n\r\n" + post, {404, 405}},
            {"due valide poi metodo vietato", b + b + post, {200, 200, 405}},
            {"valida con corpo poi metodo vietato",
             "GET /meteo.php?luogo=a HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nabcde" + post, {200, 405}},
            {"niente dopo il rifiuto", b + post + b + b, {200, 405}},
            {"valida poi riga di richiesta sbagliata", b + "GET /privacy.html\r\nHost: x\r\n\r\n" + b, {200, 400}},
            {"valida poi corpo a pezzi", b + "POST /meteo.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", {200, 411}},
            {"valida poi corpo troppo grande", b + "POST /meteo.php HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n", {200, 413}},
            {"due lunghezze diverse", lunghezze("Content-Length: 2\r\nContent-Length: 40\r\n") + b, {400}},
            {"due lunghezze uguali", lunghezze("Content-Length: 2\r\nContent-Length: 2\r\n") + b, {400}},
            {"valida poi due lunghezze", b + lunghezze("Content-Length: 2\r\ncontent-length: 2\r\n"), {200, 400}},
            {"lunghezza con segno", lunghezze("Content-Length: +2\r\n") + b, {400}},
            {"lunghezza con due valori", lunghezze("Content-Length: 2, 2\r\n") + b, {400}},
            {"lunghezza vuota", lunghezze("Content-Length:\r\n") + b, {400}},
            {"sconosciuta poi riga di richiesta sbagliata", "GET /x HTTP/1.1\r\n\r\nGET /privacy.html\r\n\r\n", {404, 400}},
            {"sconosciuta poi riga senza due punti", "GET /x HTTP/1.1\r\n\r\nGET /x HTTP/1.1\r\nJunk\r\n\r\n", {404, 400}},
            {"due sconosciute poi metodo vietato", "GET /x HTTP/1.1\r\n\r\nGET /x HTTP/1.1\r\n\r\nPOST /privacy.html HTTP/1.1\r\n\r\n", {404, 404, 405}},
            {"sconosciuta poi corpo a pezzi", "GET /x HTTP/1.1\r\n\r\nPOST /meteo.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", {404, 411}},
            {"sconosciuta con corpo poi corpo troppo grande", "GET /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET /x HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n", {404, 413}},
            {"sconosciuta poi testa troppo grande", "GET /x HTTP/1.1\r\n\r\nGET /x HTTP/1.1\r\nX: " + QByteArray(20000, 'a') + "\r\n\r\n", {404, 431}},
            {"sconosciuta poi riga sbagliata, solo LF", "GET /x HTTP/1.1\n\nGET /x\n\n", {404, 400}},
            {"due sconosciute poi un protocollo che il server non legge", "GET /x HTTP/1.1\r\n\r\nGET /x HTTP/1.1\r\n\r\nGET /a XTTP/1.1\r\n\r\n", {404, 404, 400}},
        };
        for (const auto &[nome, scrittura, attesi] : casi)
            QTest::addRow("%s", nome) << scrittura << attesi;
    }
    void rifiutoInOrdine()
    {
        QFETCH(QByteArray, scrittura);
        QFETCH(QList<int>, attesi);
        // Waits for one reply more than expected, or the close: nothing follows a refusal.
        QCOMPARE(scambia({scrittura}, int(attesi.size()) + 1), attesi);
    }

    // Mended: the guard read a head otherwise than the HTTP server behind it. A field line
    // without a colon (or a name with a blank, a continuation first, a field past the
    // hundredth) makes the HTTP server drop every field, Content-Length included, while
    // the guard counted a body: the request hidden in it reached the HTTP server unjudged
    // (a POST to a page, 200). A continuation line belongs to the field before it; blank
    // lines before a request line are skipped, and so are extra blanks between its parts;
    // a protocol the HTTP server does not read (it closed without a word) is refused.
    void testaComeIlServer_data()
    {
        QTest::addColumn<QByteArray>("scrittura");
        QTest::addColumn<QList<int>>("attesi");
        const QByteArray b = "GET /privacy.html HTTP/1.1\r\nHost: x\r\n\r\n";
        const QByteArray nascosta = "POST /privacy.html HTTP/1.1\r\nHost: x\r\n\r\n";
        const QByteArray lunghezza = "Content-Length: " + QByteArray::number(nascosta.size());
        const auto con = [&](const QByteArray &campi, const char *fine = "\r\n") {
            return b + "GET /meteo.php?luogo=a HTTP/1.1" + fine + "Host: x" + fine + campi + fine + nascosta;
        };
        QByteArray cento;
        for (int k = 0; k < 100; ++k)
            cento += "X" + QByteArray::number(k) + ": a\r\n";
        const QList<std::tuple<const char *, QByteArray, QList<int>>> casi = {
            {"riga senza due punti", con("Junk\r\n" + lunghezza + "\r\n"), {200, 400}},
            {"riga senza due punti, solo LF", con("Junk\n" + lunghezza + "\n", "\n"), {200, 400}},
            {"riga senza due punti dopo la lunghezza", con(lunghezza + "\r\nJunk\r\n"), {200, 400}},
            {"nome con uno spazio", con("Content-Length : " + QByteArray::number(nascosta.size()) + "\r\n"), {200, 400}},
            {"nome vuoto", con(": a\r\n" + lunghezza + "\r\n"), {200, 400}},
            {"continuazione per prima",
             b + "GET /meteo.php?luogo=a HTTP/1.1\r\n X: a\r\n" + lunghezza + "\r\n\r\n" + nascosta, {200, 400}},
            {"oltre cento campi", con(lunghezza + "\r\n" + cento), {200, 400}},
            {"lunghezza in una continuazione", con("X: a\r\n " + lunghezza + "\r\n"), {200, 200, 405}},
            {"continuazione della lunghezza", con(lunghezza + "\r\n\t9\r\n"), {200, 400}},
            {"cento campi", con(lunghezza + "\r\n" + cento.left(cento.indexOf("X98"))), {200, 200}},
            {"continuazione vuota", b + "GET /meteo.php?luogo=a HTTP/1.1\r\nX: a\r\n\t\r\nContent-Length: 2\r\n\r\nab" + b, {200, 200, 200}},
            {"righe vuote prima della richiesta", "\r\n\n \r\n" + b, {200}},
            {"corpo seguito da CRLF", "GET /meteo.php?luogo=a HTTP/1.1\r\nContent-Length: 2\r\n\r\nab\r\n" + b, {200, 200}},
            {"spazi in più nella riga di richiesta", "GET  /privacy.html  HTTP/1.1\r\n\r\n" + b, {200, 200}},
            {"protocollo HTTP/2", b + "GET /privacy.html HTTP/2\r\n\r\n" + b, {200, 400}},
            {"protocollo in minuscolo", b + "GET /privacy.html http/1.1\r\n\r\n" + b, {200, 400}},
            {"protocollo con due cifre", b + "GET /privacy.html HTTP/1.10\r\n\r\n" + b, {200, 400}},
            {"protocollo 1.0", "GET /privacy.html HTTP/1.0\r\n\r\n" + b, {200, 200}},
        };
        for (const auto &[nome, scrittura, attesi] : casi)
            QTest::addRow("%s", nome) << scrittura << attesi;
    }
    void testaComeIlServer()
    {
        QFETCH(QByteArray, scrittura);
        QFETCH(QList<int>, attesi);
        // After a refusal one reply more is waited for, or the close: nothing follows it.
        const bool rifiuto = QList<int>{400, 405}.contains(attesi.last());
        QCOMPARE(scambia({scrittura}, int(attesi.size()) + (rifiuto ? 1 : 0)), attesi);
    }

    // Mended: pipelined requests whose last one was completed by a later write were
    // judged on bytes examined twice (the HTTP server had not read them yet), refusing a
    // request nobody sent. Each request is answered or refused in order, however split.
    void richiesteSpezzate_data()
    {
        QTest::addColumn<QList<QByteArray>>("scritture");
        QTest::addColumn<QList<int>>("dopo");     // replies awaited before each write
        QTest::addColumn<QList<int>>("attesi");
        const QByteArray x = "GET /x HTTP/1.1\r\nHost: x\r\n\r\n";
        const QByteArray b = "GET /privacy.html HTTP/1.1\r\nHost: x\r\n\r\n";
        const QByteArray post = "POST /app_config.json HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}";
        const QByteArray corpo = "GET /meteo.php?luogo=a HTTP/1.1\r\nHost: x\r\nContent-Length: 6\r\n\r\n";
        QTest::newRow("due e un inizio, poi la riga vuota") << QList<QByteArray>{x + b + "junk", "\r\n\r\n"} << QList<int>{0, 2}
                                                            << QList<int>{404, 200, 400};
        QTest::newRow("due e mezza richiesta") << QList<QByteArray>{x + b + b.left(20), b.mid(20)} << QList<int>{0, 2}
                                               << QList<int>{404, 200, 200};
        QTest::newRow("testa senza la riga vuota") << QList<QByteArray>{x + b.chopped(2), "\r\n"} << QList<int>{0, 1}
                                                   << QList<int>{404, 200};
        QTest::newRow("metodo vietato a pezzi") << QList<QByteArray>{x + b + post.left(10), post.mid(10)} << QList<int>{0, 2}
                                                << QList<int>{404, 200, 405};
        QTest::newRow("prima richiesta a pezzi") << QList<QByteArray>{x.left(7), x.mid(7) + b + "junk", "\r\n\r\n"}
                                                 << QList<int>{0, 0, 2} << QList<int>{404, 200, 400};
        QTest::newRow("corpo a pezzi") << QList<QByteArray>{x + corpo + "ab", "cd\r\n" + b} << QList<int>{0, 1}
                                       << QList<int>{404, 200, 200};
        QTest::newRow("corpo che sembra una richiesta") << QList<QByteArray>{x + corpo + "GE", "T / " + b} << QList<int>{0, 1}
                                                        << QList<int>{404, 200, 200};
        QTest::newRow("tre scritture") << QList<QByteArray>{x + "junk", "\r\n", "\r\n" + b} << QList<int>{0, 1, 1}
                                       << QList<int>{404, 400};
    }
    void richiesteSpezzate()
    {
        QFETCH(QList<QByteArray>, scritture);
        QFETCH(QList<int>, dopo);
        QFETCH(QList<int>, attesi);
        // After a refusal one reply more is waited for, or the close: nothing follows it.
        const bool rifiuto = QList<int>{400, 405, 411, 413, 431}.contains(attesi.last());
        QCOMPARE(aPezzi(scritture, dopo, int(attesi.size()) + (rifiuto ? 1 : 0)), attesi);
    }
};

QTEST_MAIN(TestGuardiaWeb)
#include "tst_guardia_web.moc"
