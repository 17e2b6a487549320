// Framing, command splitting and the test hooks of the command server.
#include "prova_server.h"

#include <QElapsedTimer>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

// One AmbienteServer is shared by every slot, so records, hooks and open connections carry over
// between tests; init resets only the reply split and the command log, and tests that set other
// hooks (fixed replies, delays) clear them before returning.
class TestProtocollo : public QObject {
    Q_OBJECT
    AmbienteServer amb;

private slots:
    void initTestCase()
    {
        // frameGrande sends a frame over the default cap.
        QVERIFY(amb.avvia([](srv::Opzioni &o) {
            // 128 << 20 is 134217728 bytes, worked in 64 bits; frameGrande's vet of 64 MiB of text
            // plus its JSON wrapping must fit under this cap.
            o.frameMassimo = qint64(128) << 20;
            // The vet cap is raised to the frame cap, or the 64 MiB vet would be refused even
            // though its frame fits.
            o.vetMassimo = o.frameMassimo;   // the large frames' road, beyond a member's record
        }));
        // Card 1001 is the working record: later tests log in with it, compare replies with its
        // stamp and overwrite its vet.
        amb.server.aggiungiArciere("1001", "segreta", "", R"({"nome":"Mario","vet":[[],[],[],""]})");
        // This password contains the command separator, so campiComandi can show that the last
        // field of login_v2 takes the rest of the line.
        amb.server.aggiungiArciere("1002", "a||b||c", "", R"({"nome":"Lia","vet":[]})");
    }
    void init()
    {
        // Tests such as risposteGrandiInOrdine and dividiRisposte set a split; 0 turns it off
        // before every test.
        amb.server.dividiRisposte(0);
        // frameVuoto and comandiRicevutiMascherati compare the whole command log, so each test
        // starts with it empty.
        amb.server.svuotaComandiRicevuti();
    }

    void intestazioneDivisa()
    {
        auto c = amb.client();
        const QByteArray f = frame("login_v2||1001||segreta");
        // The server reads each piece on its own: a round trip of another connection,
        // sent after it, takes several turns of the server's loop.
        auto altro = amb.client();
        // The pieces are 1, 3 and 5 bytes and then the rest, so the frame's start arrives cut at
        // several points.
        for (const QByteArray &pezzo : {f.left(1), f.mid(1, 3), f.mid(4, 5), f.mid(9)}) {
            c->inviaGrezzo(pezzo);
            // An anonymous get_tokenNotifica is answered "no"; the full round trip between pieces
            // gives the server time to read each piece on its own.
            QCOMPARE(altro->richiesta("get_tokenNotifica"), QString("no"));
        }
        // The login is answered only after the last piece completes the frame.
        QCOMPARE(c->prossimo().value_or("<nessuna>"), QByteArray("Atleta"));
    }

    void piuFrameInUnaScrittura()
    {
        auto c = amb.client();
        // Two whole frames and the first two bytes of a third header in one write.
        const QByteArray terzo = frame("get_data");
        // The third frame is cut after two bytes, so the server holds a partial header once it has
        // answered the first two.
        c->inviaGrezzo(frame("login_v2||1001||segreta") + frame("get_tokenNotifica") + terzo.left(2));
        QCOMPARE(c->prossimo().value_or("<nessuna>"), QByteArray("Atleta"));
        const QByteArray token = c->prossimo().value_or("<nessuna>");
        // The token is accepted if it has at least 16 characters and is not "No"; on failure its
        // text is shown.
        QVERIFY2(token.size() >= 16 && token != "No", token.constData());
        // The partial header is answered by nothing: the next frame is its command's reply.
        c->inviaGrezzo(terzo.mid(2));
        // get_data is answered with the stamp of card 1001, so this proves the two halves joined
        // into one command.
        QCOMPARE(QString::fromUtf8(c->prossimo().value_or("<nessuna>")), amb.server.stamp("1001"));
    }

    void moltiFrameInOrdine()
    {
        auto c = amb.client();
        QVERIFY(c->login("1001", "segreta"));
        QByteArray tutti;
        // Odd i sends get_data and even i sends an unknown command; the replies must alternate in
        // the same order.
        for (int i = 0; i < 500; ++i)
            tutti += frame(i % 2 ? "get_data" : "sconosciuto");
        c->inviaGrezzo(tutti);
        const QByteArray stamp = amb.server.stamp("1001").toUtf8();
        for (int i = 0; i < 500; ++i)
            QCOMPARE(c->prossimo().value_or("<nessuna>"), i % 2 ? stamp : QByteArray("no"));
    }

    void frameVuoto()
    {
        auto c = amb.client();
        // Four zero bytes make a frame whose text is empty.
        c->inviaGrezzo(QByteArray(4, '\0'));
        QCOMPARE(c->prossimo().value_or("<nessuna>"), QByteArray("no"));
        // The empty text is still logged, as one empty string.
        QCOMPARE(amb.server.comandiRicevuti(), QStringList{QString()});
    }

    void frameGrande()
    {
        auto c = amb.client();
        QVERIFY(c->login("1001", "segreta"));
        // 64 << 20 is 67108864 characters, about half the raised frame cap.
        const std::string grande(64 << 20, 'x');
        // The vet has two slots: an empty one, and one holding a single object with the large
        // "descrizione".
        const std::string vet = Json::array({Json::array(), Json::array({Json{{"descrizione", grande}}})}).dump();
        const QString prima = amb.server.stamp("1001");
        // A reply of this size can take long to receive, so the wait is raised to 180000 ms.
        const QString stamp = c->richiesta("set_vet||" + QString::fromStdString(vet), 180000);
        QCOMPARE(stamp, amb.server.stamp("1001"));
        // The save took a new stamp, and the reply is that stamp.
        QVERIFY(stamp != prima);
        auto tutto = c->prossimo(0);
        // With a 0 ms wait, nothing else is pending: the save sent no extra frame to its own
        // session.
        QVERIFY(!tutto);
        c->invia("get_all");
        const QByteArray record = c->prossimo(180000).value_or(QByteArray());
        const Json r = Json::parse(record.toStdString(), nullptr, false);
        QVERIFY(!r.is_discarded());
        // The read-back record keeps the full length of the large text.
        QCOMPARE(r["vet"][1][0]["descrizione"].get<std::string>().size(), grande.size());
        // Leave a small record for the cases that follow.
        QVERIFY(c->richiesta(R"(set_vet||[[],[],[],""])") != "no");
    }

    // Large replies leave a slice at a time as the socket drains: on one connection and on
    // two at once, with the replies split by the test hook or not, every frame arrives
    // whole and in order, and a push made while they leave comes after them.
    void risposteGrandiInOrdine_data()
    {
        QTest::addColumn<int>("connessioni");
        QTest::addColumn<int>("divisione");
        // A split of 0 means no cut. The "risposte divise" row cuts each reply's first write at 5
        // bytes, as dividiRisposte checks.
        QTest::newRow("una connessione") << 1 << 0;
        QTest::newRow("due connessioni insieme") << 2 << 0;
        QTest::newRow("risposte divise") << 1 << 5;
    }
    void risposteGrandiInOrdine()
    {
        QFETCH(int, connessioni);
        QFETCH(int, divisione);
        // (3 << 20) + 17 is 3145745 bytes, so the length is not a round multiple.
        QByteArray grande((3 << 20) + 17, Qt::Uninitialized);
        for (qsizetype i = 0; i < grande.size(); ++i)
            grande[i] = char('a' + (i * 7 + i / 4093) % 26);
        // The copy has the same size as grande but differs wherever 'a' stood, so the two large
        // replies can be told apart.
        const QByteArray grandeAltro = QByteArray(grande).replace('a', 'A');
        // Every byte is an ASCII letter, so fromLatin1 maps each byte to one character.
        amb.server.rispostaFissa("grande", QString::fromLatin1(grande));
        amb.server.rispostaFissa("altro", QString::fromLatin1(grandeAltro));
        amb.server.rispostaFissa("piccolo", "p");
        amb.server.dividiRisposte(divisione);
        // contesto owns the connection; its destruction at the end of the test removes the lambda
        // before later tests run.
        QObject contesto;
        // The queued call makes the push after the command is handled, while the large replies may
        // still be leaving.
        connect(&amb.server, &srv::Server::comandoRicevuto, &contesto, [this](const QString &t) {
            if (t == "piccolo")
                QMetaObject::invokeMethod(&amb.server, [this] { amb.server.inviaPush({}, "dopo"); }, Qt::QueuedConnection);
        });
        std::vector<std::unique_ptr<ClientProva>> client;
        for (int i = 0; i < connessioni; ++i) {
            client.push_back(amb.client());
            QVERIFY(client.back()->login("1001", "segreta"));
        }
        for (const auto &c : client)
            c->inviaGrezzo(frame("grande") + frame("piccolo") + frame("altro") + frame("grande"));
        const QList<QByteArray> attese{grande, "p", grandeAltro, grande};
        for (const auto &c : client) {
            // One push per connection's "piccolo", made once its batch of requests is answered.
            QList<QByteArray> risposte;
            QList<qsizetype> posizioniPush;
            // Each connection's "piccolo" pushes to all connections. With two connections, each
            // client therefore waits for four replies and two pushes.
            for (qsizetype i = 0; risposte.size() < attese.size() || posizioniPush.size() < connessioni; ++i) {
                const std::optional<QByteArray> f = c->prossimo(20000);
                QVERIFY(f);
                // The push arrives as "modifica_dati||" followed by its text, and is kept apart
                // from the replies.
                if (*f == "modifica_dati||dopo")
                    posizioniPush.append(i);
                else
                    risposte.append(*f);
            }
            QCOMPARE(risposte.size(), attese.size());
            for (qsizetype i = 0; i < attese.size(); ++i) {
                QCOMPARE(risposte[i].size(), attese[i].size());
                // The sizes are compared first, so a mismatch reports the sizes before the
                // contents are compared.
                QVERIFY(risposte[i] == attese[i]);
            }
            if (connessioni == 1)
                QCOMPARE(posizioniPush, QList<qsizetype>{attese.size()});
            // Nothing else arrives within 100 ms.
            QVERIFY(!c->prossimo(100));
        }
        // The fixed replies are removed only after the server's queued output has drained.
        QTRY_COMPARE(amb.server.uscitaInAttesa(), 0);
        for (const char *nome : {"grande", "altro", "piccolo"})
            amb.server.rispostaFissa(nome, std::nullopt);
    }

    void utf8NonValido()
    {
        auto c = amb.client();
        // The first frame's text is not valid UTF-8 and the second is a valid login, both in one
        // write.
        c->inviaGrezzo(frame("\xff\xfe get_data") + frame("login_v2||1001||segreta"));
        QCOMPARE(c->prossimo().value_or("<nessuna>"), QByteArray("no"));
        // The bad frame is refused with "no", and the connection goes on to serve the next frame.
        QCOMPARE(c->prossimo().value_or("<nessuna>"), QByteArray("Atleta"));
    }

    void campiComandi_data()
    {
        QTest::addColumn<QString>("comando");
        QTest::addColumn<QString>("risposta");
        QTest::newRow("sconosciuto") << "comando_inesistente" << "no";
        QTest::newRow("sconosciuto con argomenti") << "comando_inesistente||1||2" << "no";
        QTest::newRow("testo vuoto") << "" << "no";
        // get_data takes no arguments; one extra field is enough to refuse it.
        QTest::newRow("argomento in più a get_data") << "get_data||x" << "no";
        QTest::newRow("login_v2 senza password") << "login_v2||1001" << "no";
        QTest::newRow("login_v2 senza argomenti") << "login_v2" << "no";
        // set_dp with only two fields is refused; argomentoJsonConSeparatore shows the three-field
        // form accepted.
        QTest::newRow("set_dp con due campi") << "set_dp||Destro||01/01/2000" << "no";
        // The password field takes the rest of the line, separators included, so it matches
        // "a||b||c" in full.
        QTest::newRow("password con ||") << "login_v2||1002||a||b||c" << "Atleta";
        QTest::newRow("password tagliata") << "login_v2||1002||a||b" << "no";
        // Command names are matched with their case: the upper-case name is refused.
        QTest::newRow("nome con maiuscole") << "LOGIN_V2||1001||segreta" << "no";
    }
    void campiComandi()
    {
        QFETCH(QString, comando);
        QFETCH(QString, risposta);
        auto c = amb.client();
        QCOMPARE(c->richiesta(comando), risposta);
    }

    void argomentoJsonConSeparatore()
    {
        auto c = amb.client();
        QVERIFY(c->login("1001", "segreta"));
        const QString agg = R"({"Note":"uno||due","Vuoto":""})";
        // The JSON is the last argument, so its own "||" stays inside it, as the stored Note
        // shows.
        QVERIFY(c->richiesta("set_dp||Sinistro||02/03/2001||" + agg) != "no");
        const Json r = Json::parse(amb.server.record("1001"));
        QCOMPARE(r["agg"]["Note"].get<std::string>(), std::string("uno||due"));
        QCOMPARE(r["mano"].get<std::string>(), std::string("Sinistro"));
        QCOMPARE(r["data_di_nascita"].get<std::string>(), std::string("02/03/2001"));
    }

    void comandiRicevutiMascherati()
    {
        QSignalSpy segnale(&amb.server, &srv::Server::comandoRicevuto);
        auto c = amb.client();
        c->richiesta("login_v2||1002||a||b||c");
        c->richiesta("login||1001||segreta");
        c->richiesta("get_data");
        c->richiesta("login_v2||1001");
        // Password fields are logged as ***. login_v2 with no password field is logged as sent.
        const QStringList attesi{"login_v2||1002||***", "login||1001||***", "get_data", "login_v2||1001"};
        QCOMPARE(amb.server.comandiRicevuti(), attesi);
        // The signal fires once per command and carries the same masked text as the log.
        QCOMPARE(segnale.count(), 4);
        QCOMPARE(segnale.at(0).at(0).toString(), attesi[0]);
        amb.server.svuotaComandiRicevuti();
        QVERIFY(amb.server.comandiRicevuti().isEmpty());
    }

    void exitChiudeLaConnessione()
    {
        auto c = amb.client();
        // The session count is checked with QTRY because the server opens the session only when it
        // handles the connection, after amb.client() returns.
        QTRY_VERIFY(amb.server.sessioniAperte() >= 1);
        const int aperte = amb.server.sessioniAperte();
        QCOMPARE(c->richiesta("exit"), QString("ok"));
        // The server answers "ok" and then closes the connection.
        QVERIFY(c->chiuso());
        QTRY_COMPARE(amb.server.sessioniAperte(), aperte - 1);
    }

    void sessioniAperte()
    {
        // Connections from earlier tests may still be closing, so the test waits for zero first.
        QTRY_COMPARE(amb.server.sessioniAperte(), 0);
        auto a = amb.client();
        auto b = amb.client();
        QTRY_COMPARE(amb.server.sessioniAperte(), 2);
        // The server notices a client-side disconnect as well as the client being destroyed at
        // 240.
        a->socket->disconnectFromHost();
        QTRY_COMPARE(amb.server.sessioniAperte(), 1);
        b.reset();
        QTRY_COMPARE(amb.server.sessioniAperte(), 0);
    }

    void ritardaRisposta()
    {
        auto c = amb.client();
        QVERIFY(c->login("1001", "segreta"));
        // Every get_data reply is held for 300 ms.
        amb.server.ritardaRisposta("get_data", 300);
        auto altro = amb.client();
        QElapsedTimer t;
        t.start();
        // The reply after the delayed one keeps its place in the order.
        c->inviaGrezzo(frame("get_data") + frame("get_tokenNotifica"));
        // Another connection is served meanwhile (a command not delayed); neither reply has come.
        QCOMPARE(altro->richiesta("get_tokenNotifica"), QString("no"));
        // The other connection has been served, but neither of c's replies has arrived: the second
        // waits behind the delayed one.
        QVERIFY(c->frames.empty());
        QCOMPARE(QString::fromUtf8(c->prossimo().value_or("")), amb.server.stamp("1001"));
        // The check allows a 10 ms margin below the 300 ms delay.
        QVERIFY(t.elapsed() >= 290);
        QVERIFY(c->prossimo().value_or("No") != "No");
        // 0 clears: after a delay of a minute, the reply comes within the usual wait.
        amb.server.ritardaRisposta("get_data", 60000);
        // If 0 did not clear the delay, the next richiesta would have to wait a minute.
        amb.server.ritardaRisposta("get_data", 0);
        QCOMPARE(c->richiesta("get_data"), amb.server.stamp("1001"));
    }

    void chiudiDopoRicezione()
    {
        // The next two get_data commands close their connection instead of being answered.
        amb.server.chiudiDopoRicezione("get_data", 2);
        for (int i = 0; i < 2; ++i) {
            auto c = amb.client();
            QVERIFY(c->login("1001", "segreta"));
            c->invia("get_data");
            QVERIFY(c->chiuso());
            // The connection is closed and no reply frame arrived.
            QVERIFY(c->frames.empty());
        }
        auto c = amb.client();
        QVERIFY(c->login("1001", "segreta"));
        QCOMPARE(c->richiesta("get_data"), amb.server.stamp("1001"));
        // All three get_data commands are logged, including the two that closed their connections.
        QVERIFY(amb.server.comandiRicevuti().count("get_data") == 3);
    }

    void dividiRisposte_data()
    {
        QTest::addColumn<int>("taglio");
        // A cut of 1 falls inside the header, and 6 falls inside the text.
        QTest::newRow("dentro l'intestazione") << 1;
        QTest::newRow("dopo due byte di intestazione") << 2;
        QTest::newRow("dentro il testo") << 6;
    }
    void dividiRisposte()
    {
        QFETCH(int, taglio);
        auto c = amb.client();
        QVERIFY(c->login("1001", "segreta"));
        // The read log is cleared, so only this reply's reads are counted.
        c->letture.clear();
        amb.server.dividiRisposte(taglio);
        c->invia("get_data");
        QCOMPARE(QString::fromUtf8(c->prossimo().value_or("")), amb.server.stamp("1001"));
        QVERIFY(c->letture.size() >= 2);
        // The first read is exactly the cut, and the rest comes in at least one more read.
        QCOMPARE(c->letture.first(), qint64(taglio));
        // A frame shorter than the cut goes out whole.
        amb.server.dividiRisposte(100);
        QCOMPARE(c->richiesta("comando_inesistente"), QString("no"));
    }

    void rispostaFissa()
    {
        auto c = amb.client();
        // "No" differs from the default "no" given at 314, so a match proves the fixed reply was
        // used.
        amb.server.rispostaFissa("get_idTelegram", QString("No"));
        // A fixed reply takes the place of even a valid login.
        amb.server.rispostaFissa("login_v2", QString("Troppi tentativi, riprova tra qualche minuto."));
        QCOMPARE(c->richiesta("get_idTelegram"), QString("No"));
        QCOMPARE(c->richiesta("login_v2||1001||segreta"), QString("Troppi tentativi, riprova tra qualche minuto."));
        // std::nullopt removes the fixed reply, and normal handling returns.
        amb.server.rispostaFissa("get_idTelegram", std::nullopt);
        amb.server.rispostaFissa("login_v2", std::nullopt);
        QCOMPARE(c->richiesta("get_idTelegram"), QString("no"));
        QCOMPARE(c->richiesta("login_v2||1001||segreta"), QString("Atleta"));
    }

    void inviaPushEFrameGrezzo()
    {
        auto mario = amb.clientConLogin("1001", "segreta");
        auto lia = amb.clientConLogin("1002", "a||b||c");
        auto anonimo = amb.client();
        // A push to a card reaches only that card's sessions.
        amb.server.inviaPush("1001", "Aggiornamento_bacheca");
        QCOMPARE(mario->prossimo().value_or(""), QByteArray("modifica_dati||Aggiornamento_bacheca"));
        // An empty card reaches every connection, including the one with no login.
        amb.server.inviaPush("", "Aggiornamento_contabilita");
        for (ClientProva *c : {mario.get(), lia.get(), anonimo.get()})
            QCOMPARE(c->prossimo().value_or(""), QByteArray("modifica_dati||Aggiornamento_contabilita"));
        // The raw frame, sent to all, is the next one everywhere: nothing came in between.
        const QByteArray grezzo("\xc3\x28 non UTF-8", 12);
        // The raw frame is sent as given, without the "modifica_dati||" prefix.
        amb.server.inviaFrameGrezzo(grezzo);
        QCOMPARE(lia->prossimo().value_or(""), grezzo);
        QCOMPARE(mario->prossimo().value_or(""), grezzo);
    }

    // Pushes made in one turn of the event loop are gathered (for a single target, each
    // encoded in place): every frame arrives whole and in order, whatever its text.
    void raffichePushInOrdine_data()
    {
        QTest::addColumn<QString>("tessera");
        QTest::addColumn<bool>("ancheLia");
        QTest::newRow("una connessione") << "1001" << false;
        // An empty tessera sends every push to all connections.
        QTest::newRow("tutte le connessioni") << "" << true;
    }
    void raffichePushInOrdine()
    {
        QFETCH(QString, tessera);
        QFETCH(bool, ancheLia);
        auto mario = amb.clientConLogin("1001", "segreta");
        auto lia = amb.clientConLogin("1002", "a||b||c");
        // The texts cover an empty string, accented letters, a character outside the BMP and 3000
        // é, which is 6000 bytes in UTF-8.
        const QStringList testi{QStringLiteral("Aggiornamento_bacheca"), QString(), QStringLiteral("città è più"),
                                QStringLiteral("\U0001F3F9 arco"), QString(3000, QChar(0x00E9)),
                                QStringLiteral("ultimo")};
        // All 300 pushes are made in the same turn of the event loop.
        constexpr int giri = 300;
        amb.server.inviaFrameGrezzo("primo");   // the turn's first frame goes straight out
        for (int i = 0; i < giri; ++i)
            amb.server.inviaPush(tessera, testi[i % testi.size()] + QString::number(i));
        QList<ClientProva *> destinatari{mario.get()};
        if (ancheLia)
            destinatari.append(lia.get());
        for (ClientProva *c : destinatari) {
            QCOMPARE(c->prossimo().value_or("<nessuna>"), QByteArray("primo"));
            for (int i = 0; i < giri; ++i)
                QCOMPARE(QString::fromUtf8(c->prossimo().value_or("<nessuna>")),
                         "modifica_dati||" + testi[i % testi.size()] + QString::number(i));
        }
        if (!ancheLia) {
            // Lia gets only the raw frame; sending "fine" next proves no pushes meant for 1001
            // reached her.
            QCOMPARE(lia->prossimo().value_or("<nessuna>"), QByteArray("primo"));
            amb.server.inviaFrameGrezzo("fine");   // next for her: none of the pushes
            QCOMPARE(lia->prossimo().value_or("<nessuna>"), QByteArray("fine"));
        }
    }
};

// The tests run under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestProtocollo)
#include "tst_protocollo.moc"
