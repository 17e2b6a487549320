// The host program as a process: a copy of it with the stand-in module in a
// folder of its own, started with arguments and a monitor DPI.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Esito
{
    int codice = -1;
    QString uscita;
};

Esito avvia(bool conModulo, const QStringList &argomenti, const QByteArray &dpi)
{
    QTemporaryDir cartella;
    if (!cartella.isValid())
        return {};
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

    void vistaNonCreataEsceConUno()
    {
        const Esito e = avvia(false, {}, "96");
        QCOMPARE(e.codice, 1);
        QVERIFY2(e.uscita.contains(QStringLiteral("Impossibile caricare il modulo")), qPrintable(e.uscita));
    }
};

QTEST_GUILESS_MAIN(TstHostProgramma)
#include "tst_host_programma.moc"
