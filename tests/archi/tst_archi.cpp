// Bows, personal-data storing and their rules, against the real server on loopback.
#include "archivio_record.h"
#include "dati_globali.h"
#include "elenco_archi_page.h"
#include "Contabilita/importo.h"
#include "formati.h"
#include "elabora_foto.h"
#include "sessione_prova.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

class TestArchi : public QObject
{
    Q_OBJECT
private slots:
    // Amounts come in as JSON numbers, and the expected debt is written with a decimal comma and
    // two digits.
    void importiInCentesimi_data()
    {
        QTest::addColumn<QString>("riga");
        QTest::addColumn<QString>("debito");
        QTest::newRow("50/50") << R"({"totale_dovuto":50,"totale_pagato":50})" << "0,00";
        QTest::newRow("50/20") << R"({"totale_dovuto":50,"totale_pagato":20})" << "30,00";
        QTest::newRow("20/50") << R"({"totale_dovuto":20,"totale_pagato":50})" << "-30,00";
        // A missing totale_pagato counts as zero, so the debt is the whole amount due.
        QTest::newRow("senza pagato") << R"({"totale_dovuto":12.5})" << "12,50";
        QTest::newRow("residuo binario") << R"({"totale_dovuto":0.30000000000000004,"totale_pagato":0.3})" << "0,00";
        QTest::newRow("somma 10.05+10.15") << R"({"totale_dovuto":20.200000000000003,"totale_pagato":20.2})" << "0,00";
    }
    void importiInCentesimi()
    {
        QFETCH(QString, riga);
        QFETCH(QString, debito);
        const Json r = Json::parse(riga.toStdString());
        const Importo d = Importo::daJson(r, "totale_dovuto") - Importo::daJson(r, "totale_pagato");
        QCOMPARE(d.cifre(), debito);
        // The debt is zero or below exactly when the text is "0,00" or starts with a minus. This
        // makes the binary-residue rows compare equal to zero and not slightly above it.
        QCOMPARE(d <= Importo(), debito == "0,00" || debito.startsWith('-'));
        // Whole and fractional JSON numbers both print with the euro sign and two decimals.
        QCOMPARE(Importo::daJson(Json(1234)).semplice(), QStringLiteral("€1234,00"));
        QCOMPARE(Importo::daJson(Json(12.5)).semplice(), QStringLiteral("€12,50"));
    }

    // Empty, "None" and "null" become "Nessuna". An ISO date, alone or followed by a time after a
    // space or a "T", becomes dd/MM/yyyy. Text already in another form is passed through
    // unchanged.
    void dateDeiPrestiti_data()
    {
        QTest::addColumn<QString>("testo");
        QTest::addColumn<QString>("atteso");
        QTest::newRow("vuoto") << "" << "Nessuna";
        QTest::newRow("None") << "None" << "Nessuna";
        QTest::newRow("null") << "null" << "Nessuna";
        QTest::newRow("iso") << "2024-06-30" << "30/06/2024";
        QTest::newRow("data e ora") << "2024-05-03 10:15:00" << "03/05/2024";
        QTest::newRow("con T") << "2024-05-03T10:15:00" << "03/05/2024";
        QTest::newRow("altra forma") << "30/06/2024" << "30/06/2024";
    }
    void dateDeiPrestiti()
    {
        QFETCH(QString, testo);
        QFETCH(QString, atteso);
        QCOMPARE(formattaDataIt(testo), atteso);
    }

    // As the rows expect, a missing "arco" falls back to the riser, while a blank "arco" gives the
    // fixed sentence even when a riser is there. Blank pounds are left out of the line.
    void cardDellArco_data()
    {
        QTest::addColumn<QString>("arco");
        QTest::addColumn<QString>("linea");
        QTest::newRow("arco assente, riser, libbre") << R"({"riser":"RiserX","libbre":38})"
                                                     << "Modello: RiserX • 38 lbs";
        QTest::newRow("arco vuoto") << R"({"arco":"  ","riser":"RiserX"})" << "Modello: Modello non specificato";
        QTest::newRow("libbre vuote") << R"({"arco":"A1","libbre":"  "})" << "Modello: A1";
        QTest::newRow("niente") << "{}" << "Modello: Modello non specificato";
    }
    void cardDellArco()
    {
        QFETCH(QString, arco);
        QFETCH(QString, linea);
        QCOMPARE(ElencoArchiPage::lineaModello(Json::parse(arco.toStdString())), linea);
        // The icon path depends on the bow type; Barebow gets the track_changes icon, not an icon
        // of its own.
        QCOMPARE(ElencoArchiPage::getPathIconaPerArco("Olimpico"), QStringLiteral("assets/icone/olimpico.svg"));
        QCOMPARE(ElencoArchiPage::getPathIconaPerArco("Barebow"), QStringLiteral("assets/icone/track_changes.svg"));
    }

    // A "||" typed in `mano` would shift the fields of set_dp.
    void barraInManoNonSpostaICampi()
    {
        const Json a = Json::parse(R"({"mano":"De||stro","data_di_nascita":"05/03/1990"})");
        QCOMPARE(ArchivioRecord::comandoDatiPersonali(a).testo(), QStringLiteral("set_dp||Destro||05/03/1990||{}"));
        const Json b = Json::parse(R"({"mano":"D","agg":{"x":"a|b"}})");
        QCOMPARE(ArchivioRecord::comandoDatiPersonali(b).testo(), QStringLiteral("set_dp||D||||{\"x\":\"a\\u007cb\"}"));
    }

    // x is where the centred 300-pixel square starts: (400−300)/2 = 50, and (301−300)/2 = 0 in
    // integer division.
    void fotoTagliataAlCentro_data()
    {
        QTest::addColumn<int>("larghezza");
        QTest::addColumn<int>("x");
        QTest::newRow("400x300") << 400 << 50;
        QTest::newRow("301x300") << 301 << 0;
    }
    void fotoTagliataAlCentro()
    {
        QFETCH(int, larghezza);
        QFETCH(int, x);
        // Red left of the cut, green inside, blue right of it.
        QImage img(larghezza, 300, QImage::Format_RGB32);
        img.fill(Qt::blue);
        for (int yy = 0; yy < 300; ++yy)
            for (int xx = 0; xx < larghezza; ++xx)
                img.setPixelColor(xx, yy, xx < x ? Qt::red : xx < x + 300 ? Qt::green : Qt::blue);
        QByteArray png;
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
        // The result is base64 text of a JPEG. After decoding, the bytes must start with the JPEG
        // start-of-image marker FF D8.
        const QByteArray jpeg = QByteArray::fromBase64(elaboraFotoInBackground(png).toLatin1());
        QVERIFY(jpeg.startsWith("\xFF\xD8"));
        const QImage out = QImage::fromData(jpeg);
        // The output is 256x256. Pixels one step in from the left and right edges must be green,
        // showing that the crop took exactly the centre square: red or blue there would mean the
        // crop was shifted. JPEG is lossy, so the colours are checked with margins.
        QCOMPARE(out.size(), QSize(256, 256));
        for (QPoint p : {QPoint(1, 128), QPoint(254, 128)}) {
            const QColor c = out.pixelColor(p);
            QVERIFY2(c.green() > 200 && c.red() < 60 && c.blue() < 60, qPrintable(c.name()));
        }
        // Bytes that do not decode as an image give an empty string, not an error.
        QVERIFY(elaboraFotoInBackground("non un'immagine").isEmpty());
    }

    // A refused set_archi ("no", "No", "") kept the stamp and counted as stored.
    void rispostaRifiutataTieneLoStamp_data()
    {
        QTest::addColumn<QString>("risposta");
        QTest::newRow("no") << "no";
        QTest::newRow("No") << "No";
        QTest::newRow("vuota") << "";
    }
    // With the fixed refusal, salvaArchi reports the data as stored on the device but not sent,
    // and the stamp stays "stamp0". Clearing the fixed reply with nullopt lets the server answer
    // normally. The second call is then sent, changes the stamp, and leaves one bow in the
    // server's record.
    void rispostaRifiutataTieneLoStamp()
    {
        QFETCH(QString, risposta);
        prova::SessioneProva s(QStringLiteral("4001"), QStringLiteral("pw"));
        const Json record = Json::parse(R"({"tessera":"4001","Archi":[{"tipo":"Olimpico"}]})");
        QString errore;
        QVERIFY2(s.avviaServer(record, &errore), qPrintable(errore));
        QVERIFY2(s.apriSessione(record, QSize(360, 600), &errore), qPrintable(errore));
        DatiGlobali::ultimaModifica = QStringLiteral("stamp0");
        s.server.rispostaFissa(QStringLiteral("set_archi"), risposta);
        const auto esito = QCoro::waitFor(ArchivioRecord::salvaArchi());
        QVERIFY(!esito.inviato);
        QVERIFY(esito.salvatoLocale);
        QCOMPARE(DatiGlobali::ultimaModifica, QStringLiteral("stamp0"));
        s.server.rispostaFissa(QStringLiteral("set_archi"), std::nullopt);
        const auto bene = QCoro::waitFor(ArchivioRecord::salvaArchi());
        QVERIFY(bene.inviato);
        QVERIFY(DatiGlobali::ultimaModifica != QStringLiteral("stamp0"));
        QCOMPARE(json::lista(s.recordSulServer(), "Archi").size(), size_t(1));
        s.chiudiSessione();
    }
};

QTEST_MAIN(TestArchi)
#include "tst_archi.moc"
