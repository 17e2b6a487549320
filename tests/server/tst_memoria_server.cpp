// What one member's connections can hold of the server's memory: the budget of large
// frames being received (a card's share of it, and which frame gives way when others
// wait), and the replies a client leaves unread (per connection and on all of them).
#include "client_grezzo.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

// A `set_vet` payload of exactly `n` bytes.
QByteArray setVetDi(qsizetype n, char c)
{
    const QByteArray testa = "set_vet||[[],\"", coda = "\"]";
    return testa + QByteArray(n - testa.size() - coda.size(), c) + coda;
}

// Log lines of a server, kept for the test.
struct Registro {
    QStringList righe;
    QObject ascolto;
    explicit Registro(srv::Server &s)
    {
        QObject::connect(&s, &srv::Server::rigaRegistro, &ascolto, [this](const QString &r) { righe.append(r); });
    }
    qsizetype quante(const QString &testo) const { return righe.filter(testo).size(); }
};

} // namespace

class TestMemoriaServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ignoraSigpipe(); }

    // Eight sessions of one card (as many as a card keeps) each announcing a 32 MiB frame,
    // sending 1 MiB and then a byte now and then, opening again when closed, once held
    // the whole budget: another member's upload slices waited for one of them to give
    // way, 12 s each at best. A frame holds only what it brought, and a card a share of
    // the budget: the slices are taken at once.
    void fetteAccantoAOttoSessioniLente()
    {
        AmbienteServer a;
        QVERIFY(a.avvia([](srv::Opzioni &o) { o.conservaComandi = false; }));
        a.server.aggiungiArciere("1001", "segreta", "", "{}");
        a.server.aggiungiArciere("1002", "altra", "Gb_", "{}");   // who posts on the board
        const qint64 messaggio = a.server.aggiungiMessaggioBacheca("Con file", "t");
        Registro registro(a.server);

        std::vector<std::unique_ptr<ClientProva>> lente(8);
        const auto apri = [&](std::unique_ptr<ClientProva> &c) {
            c = a.clientConLogin("1001", "segreta");
            c->inviaGrezzo(intestazione(32 << 20) + QByteArray(1 << 20, 'x'));
        };
        for (auto &c : lente)
            apri(c);
        QTimer goccia;
        connect(&goccia, &QTimer::timeout, &goccia, [&] {
            for (auto &c : lente)
                if (c->socket->state() != QAbstractSocket::ConnectedState)
                    apri(c);
                else
                    c->inviaGrezzo("x");
        });
        goccia.start(250);
        // Their megabytes are read (a round trip of each after them) and hold only
        // themselves.
        for (auto &c : lente)
            QCOMPARE(c->socket->state(), QAbstractSocket::ConnectedState);
        auto membro = a.clientConLogin("1002", "altra");
        QCOMPARE(membro->richiesta("get_data"), a.server.stamp("1002"));
        const QByteArray file = QByteArray(5 * 196608, 'f');
        const QString base64 = QString::fromLatin1(file.toBase64());
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            const QString r = membro->richiesta(QString("carica_file_chunk_bacheca||%1||foto.jpg||%2||5||%3")
                                                    .arg(messaggio).arg(i + 1).arg(base64.mid(i * 262144, 262144)));
            QCOMPARE(r, QString("ok"));
            QVERIFY2(t.elapsed() < 2000, qPrintable(QString("fetta %1 in %2 ms").arg(i + 1).arg(t.elapsed())));
        }
        goccia.stop();
    }

    // When a frame waits for room, a frame gives way only once it has stopped coming: a
    // frame just begun (the least received, but arriving) stays, an older one that does
    // not come closes.
    void cedeSoloChiTieneDaTempo()
    {
        constexpr int attesa = 2000;
        AmbienteServer a;
        QVERIFY(a.avvia([](srv::Opzioni &o) {
            o.frameInCorsoMassimi = o.frameInCorsoPerTessera = 2 << 20;
            o.attesaFrameMs = attesa;
        }));
        for (const char *t : {"1001", "1002", "1003"})
            a.server.aggiungiArciere(t, "segreta", "", R"({"vet":[]})");
        Registro registro(a.server);
        auto ferma = a.clientConLogin("1001", "segreta");
        auto attende = a.clientConLogin("1002", "segreta");
        auto nuova = a.clientConLogin("1003", "segreta");
        auto altro = a.clientConLogin("1003", "segreta");
        // A round trip of `altro` after bytes sent on another connection: the server read them.
        const auto letto = [&] { return altro->richiesta("get_data") == a.server.stamp("1003"); };

        // An older frame, 600 KiB of 1 MiB sent, that goes no further.
        ferma->inviaGrezzo(intestazione(1 << 20) + QByteArray(600 << 10, 'a'));
        QVERIFY(letto());
        // A frame whose bytes do not fit beside it: the waiting time runs from now.
        const QByteArray grande = setVetDi(3 << 19, 'b');
        constexpr int parte = 1400 << 10;
        attende->inviaGrezzo(frame(grande).left(4 + parte));
        QTRY_COMPARE(registro.quante(QStringLiteral("frame di %1 byte in attesa di memoria").arg(grande.size())), 1);
        QTest::qWait(attesa / 2);   // the room of the next one is held for half of it
        const QByteArray piccolo = setVetDi(512 << 10, 'c');
        nuova->inviaGrezzo(frame(piccolo).left(4 + 8192));
        QVERIFY(letto());

        QTRY_VERIFY_WITH_TIMEOUT(registro.quante("non completato in") > 0, attesaRisposta);
        QCOMPARE(registro.righe.filter("non completato in").first().contains(QStringLiteral("frame di %1 byte").arg(1 << 20)),
                 true);
        QVERIFY(ferma->chiuso());
        QCOMPARE(nuova->socket->state(), QAbstractSocket::ConnectedState);
        // Both are received whole once they come.
        for (auto [c, f, tessera] : {std::tuple{nuova.get(), &piccolo, "1003"}, std::tuple{attende.get(), &grande, "1002"}}) {
            c->inviaGrezzo(frame(*f).mid(c == nuova.get() ? 4 + 8192 : 4 + parte));
            const QByteArray r = c->prossimaRisposta().value_or("<nessuna risposta>");
            QVERIFY2(r != "no" && !r.startsWith('<'), r.constData());
            QVERIFY(QByteArray::fromStdString(a.server.record(tessera)).contains(f->mid(f->indexOf('['))));
        }
    }

    // Replies a client does not read once held the server's memory without end (pushes
    // to it grew for ever; four sessions leaving their `get_all` replies unread pushed the
    // server past a GiB): a connection past its bound closes, and while all of them hold
    // more than theirs the one holding most closes. Readers go on. Short pushes made in
    // one turn are gathered and weighed once for many: the bound still closes within it.
    void risposteNonLetteLimitate_data()
    {
        QTest::addColumn<bool>("spinte");
        QTest::addColumn<int>("byteSpinta");
        QTest::newRow("spinte a una sessione che non legge") << true << (1 << 20);
        QTest::newRow("spinte brevi in un solo giro") << true << (16 << 10);
        QTest::newRow("quattro get_all non letti") << false << 0;
    }
    void risposteNonLetteLimitate()
    {
        QFETCH(bool, spinte);
        QFETCH(int, byteSpinta);
        constexpr qint64 limite = 16 << 20;
        AmbienteServer a;
        QVERIFY(a.avvia([&](srv::Opzioni &o) {
            o.conservaComandi = false;
            if (spinte)
                o.uscitaPerConnessioneMassima = limite;
            else
                o.uscitaTotaleMassima = limite;
        }));
        const QByteArray vet = "[[],\"" + QByteArray(6 << 20, 'v') + "\"]";
        a.server.aggiungiArciere("1001", "segreta", "", spinte ? "{}" : "{\"vet\":" + vet.toStdString() + "}");
        a.server.aggiungiArciere("1002", "altra", "", "{}");
        Registro registro(a.server);
        auto lettore = a.clientConLogin("1002", "altra");

        std::vector<std::unique_ptr<ClientGrezzo>> ferme(spinte ? 1 : 4);
        for (auto &c : ferme) {
            c = std::make_unique<ClientGrezzo>();
            QVERIFY(c->apri(a.server.indirizzo(), a.server.portaComandi(), 16 * 1024));
            QVERIFY(c->cifra());
            QCOMPARE(c->risposta("login_v2||1001||segreta"), QString("Atleta"));
            if (!spinte)
                QVERIFY(c->invia("get_all") && c->invia("get_all"));   // and nothing more is read
        }
        const QString chiusa = spinte ? QStringLiteral("byte di risposte non ritirati: connessione chiusa")
                                      : QStringLiteral("su tutte le connessioni: connessione chiusa");
        const bool inUnGiro = byteSpinta < (1 << 20);
        const QString spinta(byteSpinta, 'p');
        for (qint64 i = 0; spinte && i * byteSpinta < (qint64(40) << 20) && registro.quante(chiusa) == 0; ++i) {
            a.server.inviaPush("1001", spinta);
            if (!inUnGiro)
                QTest::qWait(0);
        }
        if (spinte && inUnGiro)
            QVERIFY(registro.quante(chiusa) > 0);   // before the turn ended
        QTRY_VERIFY_WITH_TIMEOUT(registro.quante(chiusa) > 0, attesaRisposta);
        QVERIFY2(a.server.uscitaInAttesa() <= limite + 4 * (1 << 20), qPrintable(QString::number(a.server.uscitaInAttesa())));
        // Whoever reads is served; what the closed ones held is gone with them.
        QCOMPARE(lettore->richiesta("get_data"), a.server.stamp("1002"));
        if (spinte) {
            QVERIFY(ferme.front()->chiusoDalServer());
            QTRY_COMPARE(a.server.uscitaInAttesa(), qint64(0));
        } else {
            auto suo = a.clientConLogin("1001", "segreta");
            QVERIFY(suo->richiesta("get_all").contains(QString::fromLatin1(vet)));
        }
    }
};

QTEST_GUILESS_MAIN(TestMemoriaServer)
#include "tst_memoria_server.moc"
