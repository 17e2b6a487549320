// The HTTPS web server: /app_config.json from the options and the browser pages.
#include "prova_server.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

// Result of one HTTPS GET as the tests see it: stato stays 0 when no HTTP status arrived, and
// errore is empty only when the reply finished with no network error.
struct Risposta {
    int stato = 0;
    QByteArray corpo;
    QString tipo;
    QString errore;
};

} // namespace

class TestWeb : public QObject {
    Q_OBJECT
    AmbienteServer amb;
    // One network manager for every download of this test object, the demo server's included.
    QNetworkAccessManager rete;

    // Shortcut to the shared server started in initTestCase; the second overload serves other
    // environments, such as the demo server below.
    Risposta scarica(const QString &percorso) { return scarica(amb, percorso); }
    Risposta scarica(AmbienteServer &a, const QString &percorso)
    {
        // The URL is built from the server's own address and HTTPS port, so the request goes
        // wherever the server actually listened.
        QNetworkRequest req(QUrl("https://" + a.server.indirizzo().toString() + ':' +
                                 QString::number(a.server.portaHttps()) + percorso));
        req.setSslConfiguration(srv::prova::configurazioneClient());
        QNetworkReply *r = rete.get(req);
        QSignalSpy fine(r, &QNetworkReply::finished);
        // Waits at most 10 s; after a timeout the reply is read as it stands, so a hung server
        // shows up as status 0 and an empty body instead of a stuck test.
        fine.wait(10000);
        // Aggregate order matters: status, body, content type, error text, as declared in
        // Risposta.
        Risposta out{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->readAll(),
                     r->header(QNetworkRequest::ContentTypeHeader).toString(),
                     r->error() == QNetworkReply::NoError ? QString() : r->errorString()};
        r->deleteLater();
        return out;
    }

private slots:
    void initTestCase()
    {
        // These values are exactly what configurazioneDalleOpzioni expects in the served JSON; Qt
        // runs slots in declaration order, so that test sees them before
        // configurazioneInEsecuzione replaces them.
        QVERIFY(amb.avvia([](srv::Opzioni &o) {
            o.versioneMinima = "4.0.2";
            o.manutenzione = true;
            o.messaggioJson = R"({"attivo":true,"titolo":"Avviso","testo":"Campo chiuso"})";
        }));
        // Port 0 means no HTTPS listener, and every download below would fail.
        QVERIFY(amb.server.portaHttps() != 0);
    }

    void configurazioneDalleOpzioni()
    {
        const Risposta r = scarica("/app_config.json");
        QVERIFY2(r.errore.isEmpty(), qPrintable(r.errore));
        QCOMPARE(r.stato, 200);
        QVERIFY(r.tipo.startsWith("application/json"));
        const Json j = Json::parse(r.corpo.toStdString());
        // (no raw strings ending in a quote here: moc misreads them)
        const std::string atteso = "{\"host\":\"" + amb.server.indirizzo().toString().toStdString() +
                                   "\",\"versione_minima\":\"4.0.2\",\"manutenzione\":true,"
                                   "\"messaggio\":{\"attivo\":true,\"titolo\":\"Avviso\",\"testo\":\"Campo chiuso\"}}";
        // Compared as dumped text: ordered_json keeps the received key order, so host,
        // versione_minima, manutenzione and messaggio must come in that order, not just with those
        // values.
        QCOMPARE(QString::fromStdString(j.dump()), QString::fromStdString(atteso));
    }

    void configurazioneInEsecuzione()
    {
        // Without a message argument the served JSON has no messaggio key at all.
        QVERIFY(amb.server.impostaConfigurazione("club.example", "4.1", false));
        QCOMPARE(scarica("/app_config.json").corpo,
                 QByteArray(R"({"host":"club.example","versione_minima":"4.1","manutenzione":false})"));
        // A message that is an array or not JSON is refused, and the whole previous configuration
        // stays, as the unchanged host below shows.
        QVERIFY(!amb.server.impostaConfigurazione("altro", "9", true, "[1,2]"));
        QVERIFY(!amb.server.impostaConfigurazione("altro", "9", true, "{rotto"));
        QCOMPARE(Json::parse(scarica("/app_config.json").corpo.toStdString())["host"].get<std::string>(),
                 std::string("club.example"));
        // An object message is accepted and served back as given.
        QVERIFY(amb.server.impostaConfigurazione("h", "4.0.3", false, R"({"attivo":false})"));
        QCOMPARE(Json::parse(scarica("/app_config.json").corpo.toStdString())["messaggio"].dump(),
                 std::string(R"({"attivo":false})"));
    }

    void configurazioneGrezza()
    {
        // Raw mode serves body and status verbatim, even text that is not JSON; nullopt goes back
        // to the generated configuration with status 200.
        amb.server.configurazioneGrezza(QByteArray("{non json"), 200);
        QCOMPARE(scarica("/app_config.json").corpo, QByteArray("{non json"));
        amb.server.configurazioneGrezza(QByteArray("{}"), 503);
        QCOMPARE(scarica("/app_config.json").stato, 503);
        amb.server.configurazioneGrezza(std::nullopt);
        QCOMPARE(scarica("/app_config.json").stato, 200);
    }

    // Each row pairs a path, query included, with the text expected in the page's h1.
    void pagine_data()
    {
        QTest::addColumn<QString>("percorso");
        QTest::addColumn<QString>("titolo");
        QTest::newRow("privacy") << "/privacy.html" << "Informativa sulla privacy e termini di utilizzo";
        QTest::newRow("mie gare") << "/Fitarco/MieGare.php?tessera=100001&mode=dark" << "Le mie gare";
        QTest::newRow("cronologia") << "/NotificationApp/cronologia.php?token=abc&last_id=0" << "Cronologia notifiche";
        QTest::newRow("invito") << "/Fitarco/InvitoGara.php?codice=D0101" << "Invito gara";
        QTest::newRow("meteo") << "/meteo.php?luogo=Roma&theme=dark" << "Meteo";
        QTest::newRow("grafico") << "/Fitarco/GraficoGareArcere.php?indietro=flase&tessera=1&tipo=18" << "Grafico delle gare";
        QTest::newRow("distanze HF") << "/vari/distanzeHF.html" << "Distanze HF";
        QTest::newRow("semaforo") << "/vari/Semaforo/index.html" << "Semaforo";
        QTest::newRow("delay") << "/delay.html" << "Delay Cam";
        QTest::newRow("calcolatrice") << "/vari/calcolatrice.html?mode=light" << "Calcolatrice";
        QTest::newRow("metronomo") << "/vari/metronomo.html?mode=dark" << "Metronomo";
        QTest::newRow("FOC") << "/calcolo_FOC.html?mode=dark" << "Calcola F.O.C.";
        QTest::newRow("FOC Lite") << "/vari/calcolo_FOC.html?mode=dark" << "Calcola F.O.C.";
        QTest::newRow("convertitore") << "/vari/convertitore.html" << "Convertitore";
        QTest::newRow("livella") << "/vari/livella.html" << "Livella";
        QTest::newRow("calendario") << "/vari/Calendario.php?mode=light" << "Calendario";
    }
    void pagine()
    {
        QFETCH(QString, percorso);
        QFETCH(QString, titolo);
        const Risposta r = scarica(percorso);
        QCOMPARE(r.stato, 200);
        QVERIFY(r.tipo.startsWith("text/html"));
        const QString html = QString::fromUtf8(r.corpo);
        QVERIFY2(html.contains("<h1>" + titolo.toHtmlEscaped() + "</h1>"), qPrintable(html));
        // A page must carry the dark background colour exactly when its query asks for dark, so
        // mode=light and pages without mode must lack it.
        QCOMPARE(html.contains("#121212"), percorso.contains("=dark"));
    }

    // A registration notice reaches the competitions managers' history, with the sender's card,
    // and no other archer's.
    void notificaGareNellaCronologiaDeiGestori()
    {
        // Its own demo-mode server, whose archers and tokens are fixed by that mode, so the shared
        // server's configuration is untouched.
        AmbienteServer demo;
        QVERIFY(demo.avvia([](srv::Opzioni &o) { o.demo = true; }));
        auto c = demo.clientConLogin("100001", "atleta123");
        QVERIFY(c);
        QCOMPARE(c->richiesta("notifi||Rossi Mario si è iscritto al turno 1"), QString("ok"));
        // The competitions manager's history must show the notice with the sender's card appended,
        // plus the general board message.
        const QString gestore = QString::fromUtf8(scarica(demo, "/NotificationApp/cronologia.php?token=demo-token-100003").corpo);
        QVERIFY2(gestore.contains("Gare: Rossi Mario si è iscritto al turno 1 (tessera 100001)"), qPrintable(gestore));
        QVERIFY(gestore.contains("Nuovo messaggio in bacheca."));
        // The archer's token is percent-encoded so its reserved characters survive the query; that
        // history gets the board message but not the other archer's notice.
        const QString atleta = QString::fromUtf8(scarica(demo, "/NotificationApp/cronologia.php?token=demo%2Btok%2F100001%3D%3D").corpo);
        QVERIFY(atleta.contains("Nuovo messaggio in bacheca."));
        QVERIFY(!atleta.contains("al turno 1"));
    }

    void testiDellaRichiestaEscapati()
    {
        // The place name carries a script tag; the page must echo it only HTML-escaped.
        const Risposta r = scarica("/meteo.php?luogo=%3Cscript%3Ealert(1)%3C%2Fscript%3E%20(Roma)");
        QCOMPARE(r.stato, 200);
        QVERIFY(!r.corpo.contains("<script>"));
        QVERIFY(r.corpo.contains("&lt;script&gt;alert(1)&lt;/script&gt; (Roma)"));
    }

    // A path with no page behind it must get 404, not a default page.
    void percorsoSconosciuto() { QCOMPARE(scarica("/get_gare_italia.php_non_esiste").stato, 404); }
};

QTEST_MAIN(TestWeb)
#include "tst_web.moc"
