// The host program as a process: a copy of it with the stand-in module in a
// folder of its own, started with arguments and a monitor DPI.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

struct Esito
{
    int codice = -1;
    QString uscita;
};

// An offscreen screen of `dimensione` pixels (its work area the whole of it), as the
// variable that sets it.
QString schermo(const QTemporaryDir &cartella, QSize dimensione)
{
    QFile configurazione(cartella.filePath(QStringLiteral("schermo.json")));
    if (!configurazione.open(QIODevice::WriteOnly))
        return {};
    configurazione.write(QStringLiteral(R"({"screens":[{"name":"prova","x":0,"y":0,"width":%1,"height":%2,)"
                                        R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})")
                             .arg(dimensione.width())
                             .arg(dimensione.height())
                             .toUtf8());
    return QStringLiteral("QT_QPA_PLATFORM=offscreen:configfile=") + configurazione.fileName();
}

Esito avvia(bool conModulo, const QStringList &argomenti, const QByteArray &dpi, const QByteArray &lavoro = {},
            QStringList variabili = {})
{
    QTemporaryDir cartella;
    if (!cartella.isValid())
        return {};
    if (!std::any_of(variabili.begin(), variabili.end(), [](const QString &v) { return v.startsWith("QT_QPA_PLATFORM="); }))
        variabili.prepend(schermo(cartella, QSize(2560, 1440)));
    const QString programma = cartella.filePath(QStringLiteral("saettix"));
    QFile::copy(QStringLiteral(PROGRAMMA_PROVA), programma);
    QFile::setPermissions(programma, QFile::permissions(programma) | QFileDevice::ExeOwner);
    if (conModulo) {
        QDir(cartella.path()).mkdir(QStringLiteral("data"));
        QFile::copy(QStringLiteral(MODULO_PROVA), cartella.filePath(QStringLiteral("data/app.so")));
    }
    QProcess processo;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ambiente.insert(QStringLiteral("SAETTIX_PROVA_CHIUDI"), QStringLiteral("1"));
    ambiente.insert(QStringLiteral("SAETTIX_DPI"), QString::fromLatin1(dpi));
    if (!lavoro.isNull())
        ambiente.insert(QStringLiteral("SAETTIX_PROVA_LAVORO"), QString::fromLatin1(lavoro));
    for (const QString &v : variabili)   // NOME=valore
        ambiente.insert(v.section(QLatin1Char('='), 0, 0), v.section(QLatin1Char('='), 1));
    processo.setProcessEnvironment(ambiente);
    processo.setProcessChannelMode(QProcess::MergedChannels);
    processo.start(programma, argomenti);
    if (!processo.waitForFinished(30000)) {
        processo.kill();
        processo.waitForFinished();
        return {};
    }
    return {processo.exitStatus() == QProcess::NormalExit ? processo.exitCode() : -1,
            QString::fromUtf8(processo.readAll())};
}

} // namespace

class TstHostProgramma : public QObject
{
    Q_OBJECT

private slots:
    void chiusuraDellaFinestraEsceConZero()
    {
        const Esito e = avvia(true, {QStringLiteral("uno"), QStringLiteral("due tre"), QStringLiteral("città")},
                              "144");
        QVERIFY2(e.codice == 0, qPrintable(e.uscita));
        QVERIFY2(e.uscita.contains(QStringLiteral("finestra:15,15,1920,1080 visibile:1 massimizzata:0 titolo:saettix")),
                 qPrintable(e.uscita));
        QVERIFY2(e.uscita.contains(QStringLiteral(
                     "plugin:saettix/file_selector,saettix/firebase_core,saettix/secure_storage,"
                     "saettix/permissions,saettix/printing,saettix/share,saettix/pdf_viewer,"
                     "saettix/url_launcher")),
                 qPrintable(e.uscita));
        QVERIFY2(e.uscita.contains(QStringLiteral("argomenti:3\narg:uno\narg:due tre\narg:città\n")),
                 qPrintable(e.uscita));
    }

    void senzaArgomentiListaVuota()
    {
        const Esito e = avvia(true, {}, "96");
        QVERIFY2(e.codice == 0, qPrintable(e.uscita));
        QVERIFY2(e.uscita.contains(QStringLiteral("argomenti:0\n")), qPrintable(e.uscita));
        QVERIFY2(e.uscita.contains(QStringLiteral("finestra:10,10,1280,720 ")), qPrintable(e.uscita));
    }

    // Closing flushes and waits for the work on its way, no longer than the quit
    // bound, with the window already hidden; a second close meanwhile is the same close.
    void chiusuraAttendeIlLavoroEntroIlLimite_data()
    {
        QTest::addColumn<QByteArray>("lavoro");
        QTest::addColumn<bool>("scaduto");
        QTest::newRow("lavoro che finisce") << QByteArray("300") << false;
        QTest::newRow("lavoro senza fine") << QByteArray("-1") << true;
    }
    void chiusuraAttendeIlLavoroEntroIlLimite()
    {
        QFETCH(QByteArray, lavoro);
        QFETCH(bool, scaduto);
        QElapsedTimer t;
        t.start();
        const Esito e = avvia(true, {}, "96", lavoro);
        const qint64 trascorso = t.elapsed();
        QVERIFY2(e.codice == 0, qPrintable(e.uscita));
        QCOMPARE(e.uscita.count(QStringLiteral("svuotato visibile:0\n")), 1);
        QCOMPARE(e.uscita.contains(QStringLiteral("Prova: il server non ha risposto entro 3000 ms")), scaduto);
        if (scaduto)   // the whole limit waited; the line above says it then gave up
            QVERIFY2(trascorso >= 3000, qPrintable(QString::number(trascorso)));
    }

    // Scaled by Qt (a scale factor, a high-DPI screen), the window keeps its size in
    // device-independent pixels, 1280 x 720 frame included, where the screen's work
    // area holds it, and opens inside it, smaller, where it does not; its minimum stays
    // within the work area too.
    void finestraScalataDaQtNonRiscalata_data()
    {
        QTest::addColumn<QString>("variabile");
        QTest::addColumn<QSize>("schermo");   // in the screen's own pixels
        QTest::addColumn<QRect>("finestra");  // device-independent, frame included
        QTest::addColumn<QSize>("minima");    // of the client
        QTest::addColumn<double>("rapporto");
        const QSize grande(2560, 1440);
        const QRect normale(10, 10, 1280, 720);
        QTest::newRow("scala 1") << QStringLiteral("QT_SCALE_FACTOR=1") << grande << normale << QSize(360, 600) << 1.0;
        QTest::newRow("scala 1.5") << QStringLiteral("QT_SCALE_FACTOR=1.5") << grande << normale << QSize(360, 600) << 1.5;
        QTest::newRow("scala 2: lo schermo intero") << QStringLiteral("QT_SCALE_FACTOR=2") << grande
                                                    << QRect(0, 0, 1280, 720) << QSize(360, 600) << 2.0;
        QTest::newRow("scala 2 per schermo") << QStringLiteral("QT_SCREEN_SCALE_FACTORS=2") << grande
                                             << QRect(0, 0, 1280, 720) << QSize(360, 600) << 2.0;
        // 640 x 500 device-independent; the offscreen frame takes 1 px each side.
        QTest::newRow("scala 2, schermo basso: la minima nell'area")
            << QStringLiteral("QT_SCALE_FACTOR=2") << QSize(1280, 1000) << QRect(0, 0, 640, 500) << QSize(360, 498) << 2.0;
        QTest::newRow("1280 x 720, scala 1") << QStringLiteral("QT_SCALE_FACTOR=1") << QSize(1280, 720)
                                             << QRect(0, 0, 1280, 720) << QSize(360, 600) << 1.0;
    }
    void finestraScalataDaQtNonRiscalata()
    {
        QFETCH(QString, variabile);
        QFETCH(QSize, schermo);
        QFETCH(QRect, finestra);
        QFETCH(QSize, minima);
        QFETCH(double, rapporto);
        QTemporaryDir cartella;
        QVERIFY(cartella.isValid());
        const Esito e = avvia(true, {}, "", {}, {variabile, ::schermo(cartella, schermo)});
        QVERIFY2(e.codice == 0, qPrintable(e.uscita));
        QVERIFY2(e.uscita.contains(QStringLiteral("finestra:%1,%2,%3,%4 visibile:1")
                                       .arg(finestra.x()).arg(finestra.y()).arg(finestra.width()).arg(finestra.height())),
                 qPrintable(e.uscita));
        QVERIFY2(e.uscita.contains(QStringLiteral("minima:%1x%2 rapporto:%3\n").arg(minima.width()).arg(minima.height()).arg(rapporto)),
                 qPrintable(e.uscita));
    }

    void vistaNonCreataEsceConUno()
    {
        const Esito e = avvia(false, {}, "96");
        QCOMPARE(e.codice, 1);
        QVERIFY2(e.uscita.contains(QStringLiteral("Impossibile caricare il modulo")), qPrintable(e.uscita));
    }
};

QTEST_GUILESS_MAIN(TstHostProgramma)
#include "tst_host_programma.moc"
