// Channels, asset paths and the native plug-ins behind their channels.
#include "plugins/registrazione.h"
#include "toolkit/asset.h"
#include "toolkit/canali.h"
#include "toolkit/engine.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUuid>
#include <QtTest>

#include <QCoro/QCoroTask>

#include <stdexcept>

namespace {

// Blocks in QCoro::waitFor, which spins the event loop, until the channel answers; suited to calls
// that open nothing the test must drive while they run.
tk::RisultatoCanale invoca(const QString &canale, const QString &metodo, const QVariantMap &argomenti = {})
{
    return QCoro::waitFor(tk::Canali::invoca(canale, metodo, argomenti));
}

// A plug-in registered through a registrar of its own, as the engine does.
struct PluginRegistrato
{
    // Passes the owned registrar, cast to the opaque registrar handle, to the registration
    // function, which records the plug-in's channels on it.
    PluginRegistrato(const QString &nome, SxPluginRegisterFunction registra)
        : registrar(nome)
    {
        registra(reinterpret_cast<SxPluginRegistrarRef>(&registrar));
    }
    // Clears the handler of each channel the registrar recorded, so a plug-in registered in one
    // test does not answer in the next.
    ~PluginRegistrato()
    {
        for (const QString &c : registrar.canali())
            tk::Canali::impostaGestore(c, {});
    }
    // As the only member it is built before the constructor body hands it to the registration
    // function.
    tk::RegistrarPlugin registrar;
};

// Makes a handler that ignores method and arguments and always succeeds with the captured value,
// which shows which handler answered.
tk::GestoreCanale risponde(const QVariant &valore)
{
    return [valore](const QString &, const QVariantMap &) -> QCoro::Task<tk::RisultatoCanale> {
        co_return tk::RisultatoCanale::successo(valore);
    };
}

// A session bus address in the environment is taken to mean the keyring can be reached;
// archivioProtettoScriveLeggeElimina skips otherwise.
bool portachiaviRaggiungibile()
{
    return qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
}

// Child mode: one read with no session bus and no display, printed as one line.
int letturaSenzaPortachiavi()
{
    // Runs in the child process started by archivioProtettoSenzaPortachiaviDaErrore, after main
    // has found SAETTIX_PROVA_SENZA_PORTACHIAVI set.
    PluginRegistrato p(QStringLiteral("saettix/secure_storage"), SxSecureStoragePluginRegister);
    const tk::RisultatoCanale r = invoca(QStringLiteral("saettix/secure_storage"), QStringLiteral("read"),
                                         {{QStringLiteral("key"), QStringLiteral("qualsiasi")}});
    // Prints ok as 0 or 1 and then the error text, the exact form the parent searches for.
    std::printf("ok:%d errore:%s\n", int(r.ok), qPrintable(r.errore));
    // Returns 0 whatever the result: the parent judges only the printed line.
    return 0;
}

// Keeps an invocation running while the test drives what it opened.
QCoro::Task<> invocaIn(QString canale, QString metodo, QVariantMap argomenti, tk::RisultatoCanale *esito,
                       bool *finito)
{
    // Unlike invoca this does not block: the caller keeps the returned task alive and polls
    // finito, while esito receives the result. The parameters are taken by value so they survive
    // the suspension, and both pointers must stay valid until the call ends.
    QCoro::Task<tk::RisultatoCanale> compito = tk::Canali::invoca(canale, metodo, argomenti);
    *esito = co_await std::move(compito);
    *finito = true;
}

// A two-page A4 PDF: the top half of page 1 red, of page 2 blue.
QByteArray pdfDiDuePagine()
{
    // The writer draws into a buffer over this byte array, which holds the finished document once
    // the painter has ended.
    QByteArray byte;
    QBuffer b(&byte);
    b.open(QIODevice::WriteOnly);
    QPdfWriter w(&b);
    w.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dpi one device unit is one point, so the page is about 595x842 units, the size checked
    // after printing.
    w.setResolution(72);
    QPainter p(&w);
    p.fillRect(QRectF(0, 0, w.width(), w.height() / 2.0), Qt::red);
    w.newPage();
    p.fillRect(QRectF(0, 0, w.width(), w.height() / 2.0), Qt::blue);
    // Ending the painter completes the PDF before the bytes are returned.
    p.end();
    return byte;
}

// Returns the first visible print preview dialog among the top-level widgets, or null when none is
// shown.
QPrintPreviewDialog *anteprimaAperta()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QPrintPreviewDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

} // namespace

// Receives what the url plug-in opens instead of a browser.
class RicevitoreUrl : public QObject
{
    Q_OBJECT
public:
    // Each URL delivered to apri, in arrival order.
    QList<QUrl> aperti;
public slots:
    // A slot, so QDesktopServices::setUrlHandler can call it by the name "apri".
    void apri(const QUrl &url) { aperti.append(url); }
};

class TstPlugin : public QObject
{
    Q_OBJECT

private slots:
    void canaleNonRegistratoRestituisceErrore()
    {
        // An unknown channel gives a failed result naming the channel, not an exception.
        const tk::RisultatoCanale r = invoca(QStringLiteral("saettix/inesistente"), QStringLiteral("x"));
        QVERIFY(!r.ok);
        QCOMPARE(r.errore, QStringLiteral("Canale non registrato: saettix/inesistente"));
    }

    void sostituzioneRipristinaIlGestorePrecedente()
    {
        const QString canale = QStringLiteral("prova/sostituzione");
        // The base handler answers 1; each nested substitution must put back whatever it replaced
        // when it leaves scope.
        tk::Canali::impostaGestore(canale, risponde(1));
        {
            tk::SostituzioneCanale s(canale, risponde(2));
            QCOMPARE(invoca(canale, QStringLiteral("m")).valore, QVariant(2));
            {
                tk::SostituzioneCanale interna(canale, risponde(3));
                QCOMPARE(invoca(canale, QStringLiteral("m")).valore, QVariant(3));
            }
            QCOMPARE(invoca(canale, QStringLiteral("m")).valore, QVariant(2));
        }
        // Both scopes have closed, so the base handler answers again.
        QCOMPARE(invoca(canale, QStringLiteral("m")).valore, QVariant(1));
        // An empty handler unregisters the channel.
        tk::Canali::impostaGestore(canale, {});
        QVERIFY(!tk::Canali::registrato(canale));
        {
            // A substitution on an unregistered channel registers it only for the substitution's
            // lifetime.
            tk::SostituzioneCanale s(canale, risponde(4));
            QVERIFY(tk::Canali::registrato(canale));
        }
        QVERIFY(!tk::Canali::registrato(canale));
    }

    void gestoreCheLanciaDiventaErrore()
    {
        tk::SostituzioneCanale s(QStringLiteral("prova/lancia"),
                                 [](const QString &, const QVariantMap &) -> QCoro::Task<tk::RisultatoCanale> {
                                     // The throw happens before any suspension; the unreachable
                                     // co_return is there to make the lambda a coroutine.
                                     throw std::runtime_error("guasto");
                                     co_return tk::RisultatoCanale::successo();
                                 });
        const tk::RisultatoCanale r = invoca(QStringLiteral("prova/lancia"), QStringLiteral("m"));
        QVERIFY(!r.ok);
        // The exception's message must be carried into the error string.
        QVERIFY2(r.errore.contains(QStringLiteral("guasto")), qPrintable(r.errore));
    }

    void pluginNonAncoraDisponibili_data()
    {
        QTest::addColumn<QString>("nome");
        QTest::addColumn<void *>("registra");
        // Registration functions are stored as void* in the column and cast back to
        // SxPluginRegisterFunction in the test.
        QTest::newRow("permessi") << "saettix/permissions" << reinterpret_cast<void *>(&SxPermissionsPluginRegister);
        QTest::newRow("condivisione") << "saettix/share" << reinterpret_cast<void *>(&SxSharePluginRegister);
    }
    void pluginNonAncoraDisponibili()
    {
        QFETCH(QString, nome);
        QFETCH(void *, registra);
        PluginRegistrato p(nome, reinterpret_cast<SxPluginRegisterFunction>(registra));
        // Each of these plug-ins registers exactly one channel, named as in the row.
        QCOMPARE(p.registrar.canali(), QStringList{nome});
        const tk::RisultatoCanale r = invoca(nome, QStringLiteral("qualsiasi"));
        QVERIFY(!r.ok);
        // Any method name gets the same not-yet-available error.
        QCOMPARE(r.errore, QStringLiteral("Non ancora disponibile"));
    }

    // The preview shows the document's pages on A4 under the document name; printing
    // it to a file gives the same pages; closing it completes the call.
    void anteprimaDiStampaDelPdf()
    {
        // The call opens a preview and does not return until it closes, so it is started through
        // invocaIn and the test drives the dialog while the task waits.
        PluginRegistrato p(QStringLiteral("saettix/printing"), SxPrintingPluginRegister);
        const QString nome = QStringLiteral("Resoconto_Contabile_2024.pdf");
        tk::RisultatoCanale esito;
        bool finito = false;
        QCoro::Task<> compito = invocaIn(QStringLiteral("saettix/printing"), QStringLiteral("anteprima"),
                                         {{"byte", pdfDiDuePagine()}, {"nome", nome}}, &esito, &finito);
        QPrintPreviewDialog *d = nullptr;
        // The assignment inside QTRY_VERIFY keeps the dialog found on the passing attempt.
        QTRY_VERIFY((d = anteprimaAperta()));
        QCOMPARE(d->windowTitle(), nome);
        QCOMPARE(d->printer()->docName(), nome);
        QCOMPARE(d->printer()->pageLayout().pageSize().id(), QPageSize::A4);
        QCOMPARE(d->printer()->pageLayout().orientation(), QPageLayout::Portrait);
        auto *vista = d->findChild<QPrintPreviewWidget *>();
        QVERIFY(vista);
        // Retried, because the preview widget may fill in its pages after the dialog is visible.
        QTRY_COMPARE(vista->pageCount(), 2);

        QTemporaryDir cartella;
        const QString file = cartella.filePath(QStringLiteral("stampa.pdf"));
        // Printing is sent to a PDF file in a temporary folder, so no real printer is used.
        d->printer()->setOutputFormat(QPrinter::PdfFormat);
        d->printer()->setOutputFileName(file);
        vista->print();
        QPdfDocument stampato;
        QCOMPARE(stampato.load(file), QPdfDocument::Error::None);
        QCOMPARE(stampato.pageCount(), 2);
        // 595x842 points is A4 in portrait.
        QCOMPARE(stampato.pagePointSize(0).toSize(), QSize(595, 842));
        const QColor atteso[] = {Qt::red, Qt::blue};
        for (int i = 0; i < 2; ++i) {
            // At 119x168, about a fifth of 595x842, point (60,40) lies in the top half of the page
            // and (60,130) in the bottom half, since 168/2 is 84.
            const QImage img = stampato.render(i, QSize(119, 168));
            const QColor sopra = img.pixelColor(60, 40), sotto = img.pixelColor(60, 130);
            // Only the red and blue components are compared, each within 40 of the expected
            // colour, to allow for small colour shifts through printing and rendering.
            QVERIFY2(qAbs(sopra.red() - atteso[i].red()) < 40 && qAbs(sopra.blue() - atteso[i].blue()) < 40,
                     qPrintable(sopra.name()));
            QCOMPARE(sotto, QColor(Qt::white));
        }

        // Still running: only closing the preview completes the call.
        QVERIFY(!finito);
        // Rejecting the dialog, not printing from it, must still give a successful result.
        d->reject();
        QTRY_VERIFY(finito);
        QVERIFY2(esito.ok, qPrintable(esito.errore));
    }

    // Every file dialog opens in the documents folder, whatever the working folder.
    void dialoghiDiFileNeiDocumenti_data()
    {
        QTest::addColumn<QString>("metodo");
        QTest::addColumn<QString>("suggerito");
        QTest::addColumn<QString>("nome");   // the proposed file name
        // Only a save with a suggested name proposes a file; an empty suggestion and the open
        // dialogs propose none.
        QTest::newRow("salva con nome suggerito") << "saveFile" << "Backup_15-12-2026.BKSaettixDurozLite"
                                                  << "Backup_15-12-2026.BKSaettixDurozLite";
        QTest::newRow("salva senza nome") << "saveFile" << "" << "";
        QTest::newRow("apri un file") << "openFile" << "" << "";
        QTest::newRow("apri piu' file") << "openFiles" << "" << "";
    }
    void dialoghiDiFileNeiDocumenti()
    {
        QFETCH(QString, metodo);
        QFETCH(QString, suggerito);
        QFETCH(QString, nome);
        PluginRegistrato p(QStringLiteral("saettix/file_selector"), SxFileSelectorPluginRegister);
        const QString documenti = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(QDir().mkpath(documenti));
        QTemporaryDir lavoro;
        const QString prima = QDir::currentPath();
        // Moving to an empty temporary working folder makes a dialog that opened there fail the
        // folder check.
        QDir::setCurrent(lavoro.path());
        // proposto starts as "-", a value no row expects, so a dialog that is never found fails
        // the name check.
        QString cartella, proposto = QStringLiteral("-");
        QTimer cerca;
        // invoca blocks in waitFor while the dialog is open, so a zero-interval timer polls on
        // each event loop pass for the modal file dialog.
        cerca.setInterval(0);
        connect(&cerca, &QTimer::timeout, this, [&] {
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!d)
                return;
            cerca.stop();
            cartella = d->directory().absolutePath();
            const QStringList scelti = d->selectedFiles();
            // No selection, or a selection that is a folder, counts as no proposed name.
            proposto = scelti.isEmpty() || QFileInfo(scelti.first()).isDir() ? QString() : QFileInfo(scelti.first()).fileName();
            // Rejecting closes the dialog and lets the blocked call return.
            d->reject();
        });
        cerca.start();
        const tk::RisultatoCanale r = invoca(QStringLiteral("saettix/file_selector"), metodo,
                                             {{"titolo", QStringLiteral("Esporta Backup")}, {"nomeSuggerito", suggerito}});
        // The working folder is restored before any check, so a failed check does not leave it
        // changed.
        QDir::setCurrent(prima);
        // A cancelled dialog still counts as a successful call.
        QVERIFY(r.ok);
        QCOMPARE(cartella, QDir(documenti).absolutePath());
        QCOMPARE(proposto, nome);
    }

    void anteprimaRifiutaCioCheNonEPdf()
    {
        PluginRegistrato p(QStringLiteral("saettix/printing"), SxPrintingPluginRegister);
        const tk::RisultatoCanale r = invoca(QStringLiteral("saettix/printing"), QStringLiteral("anteprima"),
                                             {{"byte", QByteArray("non un pdf")}, {"nome", "x.pdf"}});
        QVERIFY(!r.ok);
        QCOMPARE(r.errore, QStringLiteral("Documento PDF non leggibile"));
        // Bytes that are not a PDF are refused before any preview dialog is shown.
        QVERIFY(!anteprimaAperta());
        // A stampa call without arguments fails as well.
        QVERIFY(!invoca(QStringLiteral("saettix/printing"), QStringLiteral("stampa")).ok);
    }

    void percorsoAssetSenzaEngine_data()
    {
        QTest::addColumn<QString>("chiave");
        QTest::addColumn<QString>("atteso");
        // Expected paths lie under the source asset folder given by SAETTIX_TEST_ASSETS; the
        // "assets/" prefix in a key is optional.
        const QString sorgente = QStringLiteral(SAETTIX_TEST_ASSETS);
        QTest::newRow("logo") << "assets/images/logo.png" << sorgente + "/images/logo.png";
        QTest::newRow("icona svg") << "assets/icone/olimpico.svg" << sorgente + "/icone/olimpico.svg";
        QTest::newRow("senza prefisso") << "icone/home.png" << sorgente + "/icone/home.png";
        // Keys that climb out of the folder, absolute paths and an empty key all give an empty
        // path.
        QTest::newRow("esce dalla cartella") << "assets/../../segreto" << QString();
        QTest::newRow("assoluto") << "/etc/passwd" << QString();
        QTest::newRow("vuoto") << "" << QString();
    }
    void percorsoAssetSenzaEngine()
    {
        QFETCH(QString, chiave);
        QFETCH(QString, atteso);
        // Checked with no current engine, so the path comes from the lookup used when no engine is
        // running.
        QVERIFY(!tk::Engine::corrente());
        QCOMPARE(tk::percorsoAsset(chiave), atteso);
        // Each non-empty answer must name a file that exists.
        if (!atteso.isEmpty())
            QVERIFY2(QFileInfo::exists(atteso), qPrintable(atteso));
    }

    void urlCanOpen_data()
    {
        QTest::addColumn<QVariant>("url");
        QTest::addColumn<bool>("atteso");
        QTemporaryFile file;
        // True for http and https with a host and for mailto; other schemes, plain text, relative
        // paths, a missing file, an empty string and an absent argument give false.
        QTest::newRow("https") << QVariant("https://www.example.org/gare?id=3") << true;
        QTest::newRow("http") << QVariant("http://127.0.0.1:8080/") << true;
        QTest::newRow("mailto") << QVariant("mailto:segreteria@example.org") << true;
        QTest::newRow("http senza host") << QVariant("http://") << false;
        QTest::newRow("testo qualsiasi") << QVariant("non è un indirizzo") << false;
        QTest::newRow("relativo") << QVariant("/percorso/pagina") << false;
        QTest::newRow("javascript") << QVariant("javascript:alert(1)") << false;
        QTest::newRow("schema sconosciuto") << QVariant("ftp://example.org/x") << false;
        QTest::newRow("file assente") << QVariant("file:///non/esiste/affatto.pdf") << false;
        QTest::newRow("vuoto") << QVariant("") << false;
        // An invalid QVariant marks the row where the "url" key is left out of the arguments.
        QTest::newRow("mancante") << QVariant() << false;
    }
    void urlCanOpen()
    {
        QFETCH(QVariant, url);
        QFETCH(bool, atteso);
        PluginRegistrato p(QStringLiteral("saettix/url_launcher"), SxUrlLauncherPluginRegister);
        QVariantMap argomenti;
        if (url.isValid())
            argomenti.insert(QStringLiteral("url"), url);
        const tk::RisultatoCanale r = invoca(QStringLiteral("saettix/url_launcher"), QStringLiteral("canOpen"), argomenti);
        // In every row the call itself succeeds; the answer is in valore.
        QVERIFY(r.ok);
        QCOMPARE(r.valore, QVariant(atteso));
    }

    void urlCanOpenFileEsistente()
    {
        PluginRegistrato p(QStringLiteral("saettix/url_launcher"), SxUrlLauncherPluginRegister);
        QTemporaryFile file;
        // Opening creates the temporary file on disk, so the file URL names an existing file.
        QVERIFY(file.open());
        const QString url = QUrl::fromLocalFile(file.fileName()).toString();
        QCOMPARE(invoca(QStringLiteral("saettix/url_launcher"), QStringLiteral("canOpen"), {{"url", url}}).valore,
                 QVariant(true));
    }

    void urlOpenPassaDaiServiziDelDesktop()
    {
        PluginRegistrato p(QStringLiteral("saettix/url_launcher"), SxUrlLauncherPluginRegister);
        RicevitoreUrl ricevitore;
        // Sends https URLs to the receiver instead of the system browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &ricevitore, "apri");
        const tk::RisultatoCanale aperto = invoca(QStringLiteral("saettix/url_launcher"), QStringLiteral("open"),
                                                  {{"url", "https://www.example.org/classifica"}});
        const tk::RisultatoCanale rifiutato = invoca(QStringLiteral("saettix/url_launcher"), QStringLiteral("open"),
                                                     {{"url", "javascript:alert(1)"}});
        const tk::RisultatoCanale metodo = invoca(QStringLiteral("saettix/url_launcher"), QStringLiteral("launch"));
        // Removed before the checks, so a failed check cannot leave the handler installed.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

        QVERIFY(aperto.ok);
        // Exactly one URL reached the receiver: the javascript address was refused before reaching
        // QDesktopServices.
        QCOMPARE(ricevitore.aperti, QList<QUrl>{QUrl(QStringLiteral("https://www.example.org/classifica"))});
        QVERIFY(!rifiutato.ok);
        QCOMPARE(rifiutato.errore, QStringLiteral("Indirizzo non apribile: javascript:alert(1)"));
        QVERIFY(!metodo.ok);
        QCOMPARE(metodo.errore, QStringLiteral("Metodo non supportato: launch"));
    }

    void archivioProtettoScriveLeggeElimina()
    {
        if (!portachiaviRaggiungibile())
            QSKIP("Nessuna sessione D-Bus con un portachiavi (scripts/test ne avvia una)");
        PluginRegistrato p(QStringLiteral("saettix/secure_storage"), SxSecureStoragePluginRegister);
        const QString canale = QStringLiteral("saettix/secure_storage");
        // A fresh UUID in the key keeps runs from meeting entries left by other runs.
        const QString chiave = QStringLiteral("prova_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The secret holds a non-ASCII letter and pipe characters, which must come back unchanged.
        const QString segreto = QStringLiteral("password è ||segreta||");

        tk::RisultatoCanale r = invoca(canale, QStringLiteral("read"), {{"key", chiave}});
        QVERIFY2(r.ok, qPrintable(r.errore));
        // Reading a key that was never written succeeds with a null value.
        QVERIFY(r.valore.isNull());

        r = invoca(canale, QStringLiteral("write"), {{"key", chiave}, {"value", segreto}});
        QVERIFY2(r.ok, qPrintable(r.errore));
        r = invoca(canale, QStringLiteral("read"), {{"key", chiave}});
        QVERIFY2(r.ok, qPrintable(r.errore));
        QCOMPARE(r.valore.toString(), segreto);

        // Writing an existing key replaces its value.
        r = invoca(canale, QStringLiteral("write"), {{"key", chiave}, {"value", QStringLiteral("nuova")}});
        QVERIFY2(r.ok, qPrintable(r.errore));
        QCOMPARE(invoca(canale, QStringLiteral("read"), {{"key", chiave}}).valore.toString(), QStringLiteral("nuova"));

        r = invoca(canale, QStringLiteral("delete"), {{"key", chiave}});
        QVERIFY2(r.ok, qPrintable(r.errore));
        r = invoca(canale, QStringLiteral("read"), {{"key", chiave}});
        QVERIFY2(r.ok, qPrintable(r.errore));
        QVERIFY(r.valore.isNull());
        // Deleting what is not there is not an error.
        QVERIFY(invoca(canale, QStringLiteral("delete"), {{"key", chiave}}).ok);
    }

    void archivioProtettoArgomentiSbagliati_data()
    {
        QTest::addColumn<QString>("metodo");
        QTest::addColumn<QVariantMap>("argomenti");
        QTest::addColumn<QString>("errore");
        // A missing key, a missing value and an unknown method each give their own error text.
        QTest::newRow("chiave mancante") << "read" << QVariantMap{} << "Chiave mancante";
        QTest::newRow("valore mancante") << "write" << QVariantMap{{"key", "k"}} << "Valore mancante";
        QTest::newRow("metodo sconosciuto") << "readAll" << QVariantMap{{"key", "k"}}
                                            << "Metodo non supportato: readAll";
    }
    void archivioProtettoArgomentiSbagliati()
    {
        QFETCH(QString, metodo);
        QFETCH(QVariantMap, argomenti);
        QFETCH(QString, errore);
        PluginRegistrato p(QStringLiteral("saettix/secure_storage"), SxSecureStoragePluginRegister);
        const tk::RisultatoCanale r = invoca(QStringLiteral("saettix/secure_storage"), metodo, argomenti);
        QVERIFY(!r.ok);
        QCOMPARE(r.errore, errore);
    }

    void archivioProtettoSenzaPortachiaviDaErrore()
    {
        // Starts this same executable as a child; main sees SAETTIX_PROVA_SENZA_PORTACHIAVI and
        // performs one read instead of running the tests.
        QProcess figlio;
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        // With no session bus and no display, and with the offscreen platform, the child can still
        // create its QApplication but has no keyring to reach.
        ambiente.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        ambiente.remove(QStringLiteral("DISPLAY"));
        ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        ambiente.insert(QStringLiteral("SAETTIX_PROVA_SENZA_PORTACHIAVI"), QStringLiteral("1"));
        figlio.setProcessEnvironment(ambiente);
        figlio.start(QCoreApplication::applicationFilePath(), {});
        // Waits up to 30 seconds for the child to exit.
        QVERIFY(figlio.waitForFinished(30000));
        const QString uscita = QString::fromUtf8(figlio.readAllStandardOutput());
        // Only the start of the error text is matched.
        QVERIFY2(uscita.contains(QStringLiteral("ok:0 errore:Portachiavi di sistema")), qPrintable(uscita));
    }
};

int main(int argc, char *argv[])
{
    // Created before the mode check, so the child process also has an application object for the
    // plug-in.
    QApplication applicazione(argc, argv);
    if (qEnvironmentVariableIsSet("SAETTIX_PROVA_SENZA_PORTACHIAVI"))
        return letturaSenzaPortachiavi();
    TstPlugin test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_plugin.moc"
