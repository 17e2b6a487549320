// Commands of many connections at once: reads served beside one another and beside a
// long one, writes of each archer kept in order, everything acknowledged read back.
#include "archivio.h"
#include "prova_server.h"

#include <QDir>
#include <QFile>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <nlohmann/json.hpp>
#include <semaphore>
#include <thread>

using Json = nlohmann::ordered_json;

namespace {

// The text a client last wrote into its record (the first training's description).
QByteArray ultimoScritto(const QByteArray &record)
{
    const Json j = Json::parse(record.toStdString(), nullptr, false);
    const Json::json_pointer scritto("/vet/1/0/descrizione");
    if (!j.is_object() || !j.contains(scritto) || !j[scritto].is_string())
        return "<illeggibile>";
    return QByteArray::fromStdString(j[scritto].get<std::string>());
}

// An accounting year of `movimenti` movements of `tessera`, created by the manager's `c`.
bool annoConMovimenti(AmbienteServer &amb, ClientProva &c, int movimenti, const QString &tessera)
{
    if (c.richiesta("crea_anno_contabile||Anno 2026||None||0||0") != "ok")
        return false;
    for (int i = 0; i < movimenti; ++i)
        amb.server.aggiungiMovimentoContabile(1, "2026-03-01", "Entrata", "Cassa", 100 + i, "Quote",
                                              "Movimento numero " + QString::number(i), tessera);
    return true;
}

// The next frame that is not a push.
QByteArray risposta(ClientProva &c) { return c.prossimaRisposta().value_or("<nessuna risposta>"); }

} // namespace

class TestParallelo : public QObject {
    Q_OBJECT

private slots:
    // A stopped server's readers closed their connections only as their threads ended,
    // after the pool let them go: at the process's exit that came after Qt Sql's registry
    // was gone, and wrote through a null pointer. They close them while still the pool's.
    void lettoriChiudonoPrimaDiFinire()
    {
        const int prima = srv::Archivio::connessioniChiuseAllaFineDelFilo();
        {
            AmbienteServer amb;
            QVERIFY(amb.avvia());
            amb.server.aggiungiArciere("4001", "pw", "", R"({"vet":[]})");
            auto c = amb.clientConLogin("4001", "pw");
            for (int i = 0; i < 20; ++i)
                QCOMPARE(c->richiesta("get_data"), amb.server.stamp("4001"));
            amb.server.ferma();
        }
        // Every reader thread has gone, destructors and all.
        const auto lettoriVivi = [] {
            int n = 0;
            for (const QFileInfo &f : QDir("/proc/self/task").entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile comm(f.filePath() + "/comm");
                if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("saettix-lettori"))
                    ++n;
            }
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(lettoriVivi(), 0, attesaRisposta);
        QCOMPARE(srv::Archivio::connessioniChiuseAllaFineDelFilo(), prima);
    }

    // Several connections per archer write and read in turn, all at once: every read
    // shows the connection's own last acknowledged write or a later one of the same
    // archer, and the stored record ends with the last acknowledged one.
    void scrittureInOrdineELettureFresche()
    {
        AmbienteServer amb;
        QVERIFY(amb.avvia());
        constexpr int arcieri = 6, perArciere = 3, giri = 25;
        std::vector<std::unique_ptr<ClientProva>> c;
        for (int a = 0; a < arcieri; ++a) {
            amb.server.aggiungiArciere(QString::number(3000 + a), "pw", "", R"({"vet":[[],[],[],""]})");
            for (int k = 0; k < perArciere; ++k)
                c.push_back(amb.clientConLogin(QString::number(3000 + a), "pw"));
        }
        // Each connection writes "<connection>-<round>": the rounds of one archer's
        // connections interleave, and each later write replaces the earlier ones.
        for (int g = 0; g < giri; ++g) {
            for (size_t i = 0; i < c.size(); ++i)
                c[i]->invia("set_vet||[[],[{\"descrizione\":\"" + QString("%1-%2").arg(i).arg(g) + "\"}],[],\"\"]");
            for (size_t i = 0; i < c.size(); ++i)
                c[i]->invia("get_all");
            for (size_t i = 0; i < c.size(); ++i) {
                const QByteArray stamp = risposta(*c[i]);
                QVERIFY2(stamp.startsWith("20"), stamp.constData());
            }
            for (size_t i = 0; i < c.size(); ++i) {
                const QByteArray letto = ultimoScritto(risposta(*c[i]));
                // Its own write or one of the same round by a sibling connection.
                const int primo = int(i / perArciere) * perArciere;
                bool atteso = false;
                for (int k = 0; k < perArciere; ++k)
                    atteso = atteso || letto == QString("%1-%2").arg(primo + k).arg(g).toUtf8();
                QVERIFY2(atteso, qPrintable(QString("connessione %1, giro %2: letto %3").arg(i).arg(g).arg(letto)));
            }
        }
        // Read back: the last acknowledged write of each archer, from a new connection too.
        for (int a = 0; a < arcieri; ++a) {
            const QByteArray finale = ultimoScritto(QByteArray::fromStdString(amb.server.record(QString::number(3000 + a))));
            QVERIFY2(finale.endsWith(QString("-%1").arg(giri - 1).toUtf8()), finale.constData());
            auto nuovo = amb.clientConLogin(QString::number(3000 + a), "pw");
            QCOMPARE(ultimoScritto(nuovo->richiesta("get_all").toUtf8()), finale);
        }
    }

    // A long read (a year of many movements) does not hold up the other connections.
    void letturaLungaNonFermaGliAltri()
    {
        AmbienteServer amb;
        QVERIFY(amb.avvia());
        amb.server.aggiungiArciere("4001", "pw", "C_", R"({"vet":[]})");
        amb.server.aggiungiArciere("4002", "pw", "", R"({"vet":[]})");
        auto contabile = amb.clientConLogin("4001", "pw");
        QCOMPARE(contabile->richiesta("crea_anno_contabile||Anno 2026||None||0||0"), QString("ok"));
        for (int i = 0; i < 12000; ++i)
            amb.server.aggiungiMovimentoContabile(1, "2026-03-01", "Entrata", "Cassa", 100 + i, "Quote",
                                                  "Movimento numero " + QString::number(i), "4002");
        auto altro = amb.clientConLogin("4002", "pw");
        contabile->letture.clear();
        contabile->invia("get_movimenti_contabili||1");
        QCOMPARE(serviteNellAttesa(*altro, "get_data", amb.server.stamp("4002"), *contabile, 2), 2);
        const std::optional<QByteArray> anno = contabile->prossimo(20000);
        QVERIFY(anno);
        QCOMPARE(Json::parse(anno->toStdString()).size(), size_t(12000));
    }

    // Replies leave in request order on one connection, whatever thread serves each:
    // a write or a quick read sent in the same delivery as a long read ahead of them is
    // never answered before it.
    void risposteInOrdineDietroUnaLetturaLunga()
    {
        AmbienteServer amb;
        QVERIFY(amb.avvia());
        amb.server.aggiungiArciere("4001", "pw", "C_", R"({"vet":[]})");
        auto c = amb.clientConLogin("4001", "pw");
        QVERIFY(annoConMovimenti(amb, *c, 5000, "4001"));
        QByteArray insieme;
        for (int giro = 0; giro < 3; ++giro)
            insieme += frame("get_movimenti_contabili||1") + frame("set_vet||[[],[{\"descrizione\":\"" + QByteArray::number(giro) + "\"}],[]]")
                     + frame("get_data") + frame("get_base");
        c->inviaGrezzo(insieme);
        for (int giro = 0; giro < 3; ++giro) {
            const QByteArray anno = risposta(*c);
            QVERIFY2(anno.startsWith('['), anno.left(40).constData());
            QCOMPARE(Json::parse(anno.toStdString()).size(), size_t(5000));
            const QByteArray stamp = risposta(*c);
            QVERIFY2(stamp.startsWith("20"), stamp.left(40).constData());
            QCOMPARE(risposta(*c), stamp);
            QCOMPARE(risposta(*c), QByteArray::fromStdString(amb.server.base()));
        }
        QCOMPARE(ultimoScritto(QByteArray::fromStdString(amb.server.record("4001"))), QByteArray("2"));
    }

    // Reads handed to the readers together: connections that go away with reads in
    // flight (a long one, quick ones) leave the others answered, each with its own
    // archer's data, round after round, and the readers serve a new connection after.
    void lettureDiConnessioniChiuseNonFermanoLeAltre()
    {
        AmbienteServer amb;
        QVERIFY(amb.avvia());
        amb.server.aggiungiArciere("4001", "pw", "C_", R"({"vet":[]})");
        auto contabile = amb.clientConLogin("4001", "pw");
        QVERIFY(annoConMovimenti(amb, *contabile, 5000, "4001"));
        constexpr int restano = 12, vanno = 6, giri = 10;
        std::vector<std::unique_ptr<ClientProva>> c;
        for (int i = 0; i < restano + vanno; ++i) {
            const QString tessera = QString::number(4100 + i);
            amb.server.aggiungiArciere(tessera, "pw", "", R"({"vet":[]})");
            c.push_back(amb.clientConLogin(tessera, "pw"));
        }
        contabile->invia("get_movimenti_contabili||1");
        contabile->socket->abort();
        for (int g = 0; g < giri; ++g) {
            for (auto &x : c)
                x->invia("get_data");
            if (g == 0)
                for (int i = restano; i < restano + vanno; ++i)
                    c[size_t(i)]->socket->abort();
            for (int i = 0; i < restano; ++i) {
                const QString atteso = amb.server.stamp(QString::number(4100 + i));
                QCOMPARE(QString::fromUtf8(risposta(*c[size_t(i)])), atteso);
            }
        }
        auto nuovo = amb.clientConLogin("4001", "pw");
        const std::optional<QByteArray> anno = (nuovo->invia("get_movimenti_contabili||1"), nuovo->prossimo());
        QVERIFY(anno);
        QCOMPARE(Json::parse(anno->toStdString()).size(), size_t(5000));
    }

    // The archive keeps its statements between uses: a reader thread's connection that
    // read a row sees the next write of another connection in its next, different read
    // (no read left open), and one SQL text used twice at once gives two statements.
    void statementiTenutiNonTrattengonoLetture()
    {
        QTemporaryDir dir;
        srv::Archivio a;
        QString errore;
        QVERIFY2(a.apri(dir.filePath("archivio.sqlite"), &errore), qPrintable(errore));
        QVERIFY(a.salvaArciere({.tessera = "5001", .hashPassword = "h", .dati = "{}", .stamp = "s1"}));
        QVERIFY(a.salvaBase("prima"));

        std::binary_semaphore scritto(0), letto(0);
        std::string dopo;
        bool trovato = false;
        std::thread lettore([&] {
            a.usaNelFilo();
            trovato = a.arciere("5001").has_value() && a.base() == "prima";
            letto.release();
            scritto.acquire();
            dopo = a.base();
            a.lasciaIlFilo();
        });
        letto.acquire();
        QVERIFY(a.salvaBase("dopo"));
        scritto.release();
        lettore.join();
        QVERIFY(trovato);
        QCOMPARE(QString::fromStdString(dopo), QString("dopo"));

        srv::Preparata esterna(a.sql(), "SELECT ?");
        esterna->addBindValue(1);
        QVERIFY(esterna->exec() && esterna->next());
        {
            srv::Preparata interna(a.sql(), "SELECT ?");
            interna->addBindValue(2);
            QVERIFY(interna->exec() && interna->next());
            QCOMPARE(interna->value(0).toInt(), 2);
        }
        QCOMPARE(esterna->value(0).toInt(), 1);
    }

    // A kept statement holds a copy of the last row it read until it is cleared: a large
    // record read on a reader thread stayed in memory per thread (eight readers, eight
    // copies) until that thread read the next record. After a large read the memory is
    // given back; a small row keeps its statement.
    void rigaGrandeNonRestaNelFilo()
    {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
        QSKIP("glibc's allocator counts the bytes in use");
#else
        QTemporaryDir dir;
        srv::Archivio a;
        QString errore;
        QVERIFY2(a.apri(dir.filePath("archivio.sqlite"), &errore), qPrintable(errore));
        const qsizetype grande = 8 * srv::Preparata::rigaGrande;
        QVERIFY(a.salvaArciere({.tessera = "5002", .hashPassword = "h", .dati = "{}", .vet = QByteArray(grande, 'v'),
                                .stamp = "s1"}));
        QVERIFY(a.salvaArciere({.tessera = "5003", .hashPassword = "h", .dati = "{}", .vet = "[]", .stamp = "s1"}));
        const auto inUso = [] { return qsizetype(mallinfo2().uordblks + mallinfo2().hblkhd); };
        // The statements prepared and kept by a small row.
        QVERIFY(a.arciere("5003").has_value() && a.vetArciere("5003").has_value());
        const qsizetype prima = inUso();
        for (int i = 0; i < 3; ++i) {
            const std::optional<srv::RigaArciere> r = a.arciere("5002");
            QVERIFY(r && r->vet.size() == grande);
            QVERIFY(a.vetArciere("5002").value_or(QByteArray()).size() == grande);
        }
        QVERIFY2(inUso() - prima < grande / 2, qPrintable(QString("%1 byte in più").arg(inUso() - prima)));
#endif
    }
};

QTEST_MAIN(TestParallelo)
#include "tst_parallelo.moc"
