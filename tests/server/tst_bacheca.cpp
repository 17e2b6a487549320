// Writes to the notice board: only the board manager and the administrator change it,
// every change reaches the other connections, and deleted messages take their files.
#include "prova_server.h"

#include <QDir>
#include <QFile>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

// Record passed to every archer added; no check reads it.
const char *recordBase = R"({"nome":"N","cognome":"C"})";

} // namespace

// Every function uses the server in amb, started once in initTestCase, so messages of earlier
// functions stay on the board and each test works only on ids it made.
class TestBachecaServer : public QObject {
    Q_OBJECT
    AmbienteServer amb;

    // A message with one file on disk, listed in its paths.
    qint64 conFile(const QString &nome)
    {
        // Predicts the next id from a placeholder (placeholder 7, so 8), writes the file into
        // bacheca/8 first, then adds the message listing it; ids must grow by one.
        const qint64 id = amb.server.aggiungiMessaggioBacheca("Segnaposto", "x") + 1;
        // The same relative path is written under amb.dir and listed in the message.
        const QString path = QStringLiteral("bacheca/%1/%2").arg(id).arg(nome);
        QDir().mkpath(amb.dir.filePath(QStringLiteral("bacheca/%1").arg(id)));
        QFile f(amb.dir.filePath(path));
        f.open(QIODevice::WriteOnly);
        f.write("contenuto");
        f.close();
        const qint64 creato = amb.server.aggiungiMessaggioBacheca("Con file", "t", QStringLiteral("[\"%1\"]").arg(path));
        // -1 when the id was not the predicted one, so the caller's QVERIFY(id > 0) fails.
        return creato == id ? id : -1;
    }
    // The message as client c's board listing shows it, or a null Json when it is not listed,
    // which the deletion checks use.
    Json messaggio(ClientProva &c, qint64 id)
    {
        const Json l = Json::parse(c.richiesta("get_messaggi_bacheca||200||0||None").toStdString());
        for (const Json &m : l)
            if (m["id_messaggio"] == id)
                return m;
        return Json();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(amb.avvia());
        // 3001 with no roles and 3002 with Am_ are refused writes; 3003 with Gb_ and 3004 with A_
        // make them.
        amb.server.aggiungiArciere("3001", "pw", "", recordBase);
        amb.server.aggiungiArciere("3002", "pw", "Am_", recordBase);
        amb.server.aggiungiArciere("3003", "pw", "Gb_", recordBase);
        amb.server.aggiungiArciere("3004", "pw", "A_", recordBase);
    }

    void scrittureRifiutateSenzaRuolo_data()
    {
        QTest::addColumn<QString>("tessera");
        // Roles pushed before each refusal; the card stored with no roles is pushed as Atleta.
        QTest::addColumn<QByteArray>("ruoli");
        QTest::newRow("atleta") << "3001" << QByteArray("Atleta");
        QTest::newRow("istruttore") << "3002" << QByteArray("Am_");
    }
    // Each refusal comes after the push of the roles the login holds, so that an
    // application showing a write it may no longer make is told at once.
    void scrittureRifiutateSenzaRuolo()
    {
        QFETCH(QString, tessera);
        QFETCH(QByteArray, ruoli);
        // The message carries a file, so refused deletes can be seen to leave it on disk.
        const qint64 id = conFile("a.pdf");
        QVERIFY(id > 0);
        const QString path = QStringLiteral("bacheca/%1/a.pdf").arg(id);
        auto c = amb.clientConLogin(tessera, "pw");
        const Json prima = messaggio(*c, id);
        for (const QString &comando : {QStringLiteral("aggiungi_messaggio_bacheca||T||X||[]"),
                                       QStringLiteral("modifica_messaggio_bacheca||%1||T||X").arg(id),
                                       QStringLiteral("elimina_messaggio_bacheca||%1").arg(id),
                                       QStringLiteral("elimina_allegato_bacheca||%1||%2").arg(id).arg(path),
                                       QStringLiteral("carica_file_chunk_bacheca||%1||b.txt||1||1||QQ==").arg(id)}) {
            c->invia(comando);
            // The push must come before the no, never after it.
            QCOMPARE(c->prossimo(), std::optional<QByteArray>("modifica_dati||Aggiornamento_ruoli||" + ruoli));
            QCOMPARE(c->prossimo(), std::optional<QByteArray>("no"));
        }
        QVERIFY(messaggio(*c, id) == prima);
        QVERIFY(QFile::exists(amb.dir.filePath(path)));
        // Relies on the newest message being listed first: a refused add that stored a message
        // would take this place.
        QCOMPARE(Json::parse(c->richiesta("get_messaggi_bacheca||200||0||None").toStdString())[0]["id_messaggio"].get<qint64>(), id);
    }

    void scrittureDelGestoreEAvvisi_data()
    {
        QTest::addColumn<QString>("tessera");
        QTest::newRow("gestore bacheca") << "3003";
        QTest::newRow("amministratore") << "3004";
    }
    void scrittureDelGestoreEAvvisi()
    {
        QFETCH(QString, tessera);
        auto c = amb.clientConLogin(tessera, "pw");
        auto altro = amb.clientConLogin("3001", "pw");
        qint64 id = 0;
        // Each change names its message.
        auto avviso = [&] {
            // id is read when avviso is called, after it is set; value_or makes a missing push a
            // failed check, not an exception.
            return altro->prossimo().value_or("") == "modifica_dati||Aggiornamento_bacheca||" + QByteArray::number(id);
        };

        // No avviso for refusals: a push sent by one would be read by the next avviso and fail it.
        QCOMPARE(c->richiesta("aggiungi_messaggio_bacheca|| ||X||[]"), QString("no"));
        QCOMPARE(c->richiesta("aggiungi_messaggio_bacheca||T||||[]"), QString("no"));
        const QString r = c->richiesta("aggiungi_messaggio_bacheca||Gara Sociale||Ciao||[]");
        bool ok = false;
        id = r.toLongLong(&ok);
        // A successful add answers the new id; the reply is printed if it is not a number.
        QVERIFY2(ok && id >= 1, qPrintable(r));
        QVERIFY(avviso());
        Json m = messaggio(*c, id);
        QCOMPARE(QString::fromStdString(m["titolo"].get<std::string>()), QString("Gara Sociale"));
        QCOMPARE(QString::fromStdString(m["paths_allegati"].get<std::string>()), QString("[]"));
        QVERIFY(QDateTime::fromString(QString::fromStdString(m["data_creazione"].get<std::string>()), "yyyy-MM-dd HH:mm:ss").isValid());

        // Unlike the add, a change accepts an empty title.
        QCOMPARE(c->richiesta(QStringLiteral("modifica_messaggio_bacheca||%1||||Nuovo").arg(id)), QString("ok"));
        QVERIFY(avviso());
        m = messaggio(*c, id);
        QCOMPARE(QString::fromStdString(m["titolo"].get<std::string>()), QString(""));
        QCOMPARE(QString::fromStdString(m["testo"].get<std::string>()), QString("Nuovo"));
        QCOMPARE(c->richiesta("modifica_messaggio_bacheca||99999||T||X"), QString("no"));

        // A single slice, 1 of 1, completes the upload and is announced like any change.
        QCOMPARE(c->richiesta(QStringLiteral("carica_file_chunk_bacheca||%1||a.txt||1||1||QQ==").arg(id)), QString("ok"));
        QVERIFY(avviso());
        // Deleting removes the folder bacheca/<id> with the uploaded file; a second delete is
        // refused.
        QCOMPARE(c->richiesta(QStringLiteral("elimina_messaggio_bacheca||%1").arg(id)), QString("ok"));
        QVERIFY(avviso());
        QVERIFY(messaggio(*c, id).is_null());
        QVERIFY(!QDir(amb.dir.filePath(QStringLiteral("bacheca/%1").arg(id))).exists());
        QCOMPARE(c->richiesta(QStringLiteral("elimina_messaggio_bacheca||%1").arg(id)), QString("no"));
    }

    void eliminaAllegatoSoloDelSuoMessaggio()
    {
        const qint64 uno = conFile("uno.pdf");
        const qint64 due = conFile("due.pdf");
        QVERIFY(uno > 0 && due > 0);
        const QString pathUno = QStringLiteral("bacheca/%1/uno.pdf").arg(uno);
        const QString pathDue = QStringLiteral("bacheca/%1/due.pdf").arg(due);
        auto c = amb.clientConLogin("3003", "pw");
        // Refused for message uno: due's file, a climb through .. from uno's folder into due's, a
        // name outside bacheca, and an empty path.
        for (const QString &path : {pathDue, QStringLiteral("bacheca/%1/../%2/due.pdf").arg(uno).arg(due),
                                    QStringLiteral("saettix.sqlite"), QString()})
            QCOMPARE(c->richiesta(QStringLiteral("elimina_allegato_bacheca||%1||%2").arg(uno).arg(path)), QString("no"));
        QVERIFY(QFile::exists(amb.dir.filePath(pathDue)));
        QCOMPARE(QString::fromStdString(messaggio(*c, due)["paths_allegati"].get<std::string>()), QStringLiteral("[\"%1\"]").arg(pathDue));

        // Its own file goes from disk and from the list; removing it twice is refused.
        QCOMPARE(c->richiesta(QStringLiteral("elimina_allegato_bacheca||%1||%2").arg(uno).arg(pathUno)), QString("ok"));
        QVERIFY(!QFile::exists(amb.dir.filePath(pathUno)));
        QCOMPARE(QString::fromStdString(messaggio(*c, uno)["paths_allegati"].get<std::string>()), QString("[]"));
        QCOMPARE(c->richiesta(QStringLiteral("elimina_allegato_bacheca||%1||%2").arg(uno).arg(pathUno)), QString("no"));
    }

    // An upload whose message goes before its last slice is never listed anywhere.
    void caricamentoInterrottoDallEliminazione()
    {
        auto c = amb.clientConLogin("3003", "pw");
        const qint64 id = c->richiesta("aggiungi_messaggio_bacheca||Con upload||x||[]").toLongLong();
        const QString testa = QStringLiteral("carica_file_chunk_bacheca||%1||b.doc||").arg(id);
        // Slice 1 of 2, 262144 characters, accepted while the message exists.
        QCOMPARE(c->richiesta(testa + "1||2||" + QString(262144, 'A')), QString("ok"));
        QCOMPARE(c->richiesta(QStringLiteral("elimina_messaggio_bacheca||%1").arg(id)), QString("ok"));
        // The last slice arrives after the deletion: refused, and no folder for the id remains.
        QCOMPARE(c->richiesta(testa + "2||2||QQ=="), QString("no"));
        QVERIFY(!QDir(amb.dir.filePath(QStringLiteral("bacheca/%1").arg(id))).exists());
    }

    // The server kept a copy of every command it received, upload slices included,
    // for as long as it ran; only a test server keeps them now.
    void guasto_comandiRicevutiConservatiPerSempre()
    {
        // A second server beside amb, with conservaComandi off, gone when the function returns.
        AmbienteServer reale;
        QVERIFY(reale.avvia([](srv::Opzioni &o) { o.conservaComandi = false; }));
        reale.server.aggiungiArciere("3003", "pw", "Gb_", recordBase);
        auto c = reale.clientConLogin("3003", "pw");
        const qint64 id = c->richiesta("aggiungi_messaggio_bacheca||Titolo||x||[]").toLongLong();
        QCOMPARE(c->richiesta(QStringLiteral("carica_file_chunk_bacheca||%1||a.txt||1||1||QQ==").arg(id)), QString("ok"));
        // An add and an upload slice went through, and nothing was kept.
        QVERIFY(reale.server.comandiRicevuti().isEmpty());
        QVERIFY(amb.server.comandiRicevuti().size() > 0);   // the test server keeps them
    }
};

QTEST_GUILESS_MAIN(TestBachecaServer)
#include "tst_bacheca.moc"
