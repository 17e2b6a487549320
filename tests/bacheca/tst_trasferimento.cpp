// Names, uploads and downloads in slices against the club server on loopback,
// the server's checks of attachment paths, and the image preparation.
#include <sessione_prova.h>
#include "../supporto/pixel_prova.h"

#include "comando.h"
#include "dati_globali.h"
#include "nomi_file.h"
#include "preparazione_immagini.h"
#include "trasferimento_a_pacchetti.h"
#include "toolkit/dialoghi.h"
#include "toolkit/messaggi.h"
#include "toolkit/overlay.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

using T = TrasferimentoAPacchetti;

namespace {

// Card number of the test archer; init gives the same value to the server, the archer record and
// the session, so they all refer to one member.
const QString tessera = QStringLiteral("100");

// ARGB32 keeps an alpha channel, so a colour such as Qt::transparent stays transparent in the
// encoded PNG that trasparenzaSuBianco feeds to the preparation.
QByteArray png(QSize s, QColor colore = Qt::red) { return prova::png(s, colore, QImage::Format_ARGB32); }

QByteArray jpeg(QSize s) { return prova::jpeg(s, Qt::blue); }

// Decodes only as JPEG, so a size check on the result also fails if the prepared text is not a
// JPEG; bad input gives a null QImage.
QImage daBase64(const QString &b64)
{
    return QImage::fromData(QByteArray::fromBase64(b64.toLatin1()), "JPEG");
}

// Filters the server's received commands by prefix and keeps their order; callers pass a prefix
// ending in "||" so only complete command names match.
QStringList comandiCon(const srv::Server &server, const QString &inizio)
{
    QStringList out;
    for (const QString &c : server.comandiRicevuti())
        if (c.startsWith(inizio))
            out << c;
    return out;
}

} // namespace

class TestTrasferimento : public QObject
{
    Q_OBJECT
private:
    // Rebuilt by init and dropped by cleanup, so every test function gets its own server, session
    // and board message.
    std::unique_ptr<prova::SessioneProva> s;
    // Id of the board message the test works on; some tests replace it with a message they create.
    qint64 id = 0;

    // A message holding `path`, with that file in the server's data folder.
    void allegato(const QString &nome, const QByteArray &contenuto)
    {
        const QString path = QStringLiteral("bacheca/%1/%2").arg(id).arg(nome);
        // QFile does not create folders, so bacheca/<id> is made first; the file then lands where
        // the server reads attachment paths from.
        QDir().mkpath(s->cartella.filePath(QStringLiteral("bacheca/%1").arg(id)));
        QFile f(s->cartella.filePath(path));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contenuto);
    }

private slots:
    void init()
    {
        tk::GestoreTema::impostaAnimazioni(false);
        s = std::make_unique<prova::SessioneProva>(tessera, QStringLiteral("segreta"));
        QString errore;
        // Order matters: the server must run before the archer is added, and the archer must exist
        // before the session logs in with its password.
        QVERIFY2(s->avviaServer(Json{{"tessera", "100"}}, &errore), qPrintable(errore));
        s->server.aggiungiArciere(tessera, s->password, QStringLiteral("Gb_"), R"({"tessera":"100"})");
        QVERIFY2(s->apriSessione(Json{{"tessera", "100"}}, {420, 700}, &errore), qPrintable(errore));
        id = s->server.aggiungiMessaggioBacheca("Verbale", "Testo", "[]");
        // Clears the commands sent while opening the session and creating the message, so each
        // comandiCon count covers only the test's own traffic.
        s->server.svuotaComandiRicevuti();
    }
    void cleanup()
    {
        s->chiudiSessione();
        s.reset();
    }

    void nomi_data()
    {
        QTest::addColumn<QString>("memorizzato");
        QTest::addColumn<QString>("visualizzato");
        // Only the leading number and its underscore are dropped and the other underscores become
        // spaces: in the foto row the trailing number survives as part of the name.
        QTest::newRow("verbale") << "1712345678901_Verbale_assemblea.pdf" << "Verbale assemblea.pdf";
        QTest::newRow("foto") << "1712345678999_Foto_Scattata_1712345600000.jpg" << "Foto Scattata 1712345600000.jpg";
        QTest::newRow("senza trattino") << "relazione.pdf" << "relazione.pdf";
    }
    void nomi()
    {
        QFETCH(QString, memorizzato);
        QFETCH(QString, visualizzato);
        QCOMPARE(NomiFile::nomeVisualizzato(memorizzato), visualizzato);
    }

    void nomiConCartelleEBarreVerticali_data()
    {
        QTest::addColumn<QString>("scelto");
        QTest::addColumn<QString>("atteso");
        // Each row is reduced to its last path segment after either kind of slash, and every
        // space, bar or control character becomes one underscore, e.g. "a||b.pdf" gives
        // "a__b.pdf".
        QTest::newRow("blank") << "Verbale assemblea.pdf" << "1712345678901_Verbale_assemblea.pdf";
        QTest::newRow("linux") << "/home/anna/Documenti/a b.pdf" << "1712345678901_a_b.pdf";
        QTest::newRow("windows") << "C:\\Users\\anna\\a.pdf" << "1712345678901_a.pdf";
        QTest::newRow("barre verticali") << "a||b.pdf" << "1712345678901_a__b.pdf";
        QTest::newRow("controllo") << QString("a\nb\tc.pdf") << "1712345678901_a_b_c.pdf";
    }
    void nomiConCartelleEBarreVerticali()
    {
        QFETCH(QString, scelto);
        QFETCH(QString, atteso);
        // The clock is a fixed lambda, so the prefix is always 1712345678901 and the expected
        // names can be literal.
        const QString n = NomiFile::nomeMemorizzato(scelto, [] { return qint64(1712345678901); });
        QCOMPARE(n, atteso);
        // Slashes would name folders, and '|' would split the "||" fields of the upload command.
        QVERIFY(!n.contains('/') && !n.contains('|') && !n.contains('\\'));
        QCOMPARE(NomiFile::estensione("FOTO.JPG"), QString("jpg"));
        // A name without a dot comes back whole as its own extension.
        QCOMPARE(NomiFile::estensione("archivio"), QString("archivio"));
    }

    // Only the name and the message id; caricaFile adds the stored name, the 1-based slice number,
    // the slice count and the data, as the check in caricamento spells out.
    Comando testa() const { return Comando(QStringLiteral("carica_file_chunk_bacheca")) << id; }

    // A slice the server refused counted as sent: the file was reported stored.
    void guasto_fettaRifiutataFermaIlCaricamento_data()
    {
        QTest::addColumn<QString>("risposta");
        QTest::newRow("no") << "no";
        QTest::newRow("vuota") << "";
    }
    void guasto_fettaRifiutataFermaIlCaricamento()
    {
        QFETCH(QString, risposta);
        // Every slice gets this fixed reply. The text is two slices long, so the checks show the
        // upload stopping after the first refusal with a failed result.
        s->server.rispostaFissa("carica_file_chunk_bacheca", risposta);
        const tk::Esito<> r = QCoro::waitFor(T::caricaFile(testa(), "x.pdf", QString(2 * 262144, 'A'), {}, {}));
        // Restores the server's normal reply before the checks run.
        s->server.rispostaFissa("carica_file_chunk_bacheca", std::nullopt);
        QVERIFY(!r);
        QVERIFY(nessunRisultato(r));
        QCOMPARE(comandiCon(s->server, "carica_file_chunk_bacheca||").size(), 1);
    }

    void caricamento_data()
    {
        QTest::addColumn<int>("caratteri");
        QTest::addColumn<QStringList>("progressi");
        // Slices are 262144 characters: 262145 needs a second slice holding one character, 262144
        // fits exactly in one, and an empty text sends no slice and reports no progress, yet still
        // ends ok.
        QTest::newRow("262145") << 262145 << QStringList{"1/2", "2/2"};
        QTest::newRow("262144") << 262144 << QStringList{"1/1"};
        QTest::newRow("vuoto") << 0 << QStringList{};
    }
    void caricamento()
    {
        QFETCH(int, caratteri);
        QFETCH(QStringList, progressi);
        // Base64 of whole quanta; a text of 262145 characters gets a padded tail.
        QString b64(caratteri, 'A');
        if (caratteri % 4)
            b64 = QString(caratteri - caratteri % 4, 'A') + QString("QQ==").left(caratteri % 4);
        const QString nome = NomiFile::nomeMemorizzato("Verbale assemblea.pdf", [] { return qint64(1712345678901); });
        QStringList visti;
        const tk::Esito<> r = QCoro::waitFor(T::caricaFile(testa(), nome,
                                                           b64, [&](int i, int t) { visti << QString("%1/%2").arg(i).arg(t); },
                                                           [] { return false; }));
        QVERIFY2(r.ok(), qPrintable(r.errore()));
        QCOMPARE(visti, progressi);
        const QStringList inviati = comandiCon(s->server, "carica_file_chunk_bacheca||");
        QCOMPARE(inviati.size(), progressi.size());
        for (int i = 0; i < inviati.size(); ++i)
            QVERIFY(inviati[i].startsWith(QStringLiteral("carica_file_chunk_bacheca||%1||1712345678901_Verbale_assemblea.pdf||%2||%3||")
                                              .arg(id).arg(i + 1).arg(progressi.size())));
        QCOMPARE(T::testoProgressoCaricamento(1, 2, 2, 2), QString("Caricamento file 1 di 2...\n(Pacchetto 2 di 2)"));
    }

    // Three slices. Cancelling before the first sends nothing, and cancelling once progress has
    // fired stops after one slice; in both cases the result is ok, not an error.
    void caricamentoAnnullato()
    {
        const QString b64(3 * 262144, 'A');
        int chiamate = 0;
        auto carica = [&](std::function<bool()> annullato) {
            const tk::Esito<> r = QCoro::waitFor(T::caricaFile(testa(), "x.pdf",
                                                               b64, [&](int, int) { ++chiamate; }, annullato));
            QVERIFY(r.ok());
        };
        carica([] { return true; });
        QCOMPARE(comandiCon(s->server, "carica_file_chunk_bacheca||").size(), 0);
        carica([&] { return chiamate >= 1; });
        QCOMPARE(comandiCon(s->server, "carica_file_chunk_bacheca||").size(), 1);
    }

    // Upload, listing and download of the same bytes, through the server's own storage.
    void caricaEScaricaGliStessiByte()
    {
        // The byte pattern gives each position a value that depends on its index, so a slice
        // stored in the wrong place or dropped changes the content. Its 800000 base64 characters
        // go up in four slices.
        QByteArray contenuto(600000, '\0');
        for (int i = 0; i < contenuto.size(); ++i)
            contenuto[i] = char(i * 7 % 251);
        const QString nome = NomiFile::nomeMemorizzato("dati.doc");
        const tk::Esito<> r = QCoro::waitFor(T::caricaFile(testa(), nome,
                                                           QString::fromLatin1(contenuto.toBase64()), {}, {}));
        QVERIFY(r.ok());
        // The first message of the listing must now name the uploaded file in paths_allegati,
        // which shows the server tied the stored file to the message.
        const Json m = Json::parse(QCoro::waitFor(prova::invia(DatiGlobali::connessione, "get_messaggi_bacheca||1||0||None")).toStdString())[0];
        const QString paths = QString::fromStdString(m["paths_allegati"].get<std::string>());
        QCOMPARE(paths, QStringLiteral("[\"bacheca/%1/%2\"]").arg(id).arg(nome));
        // The entries come from the JSON path list alone, so nothing is marked as downloaded yet.
        const QList<VoceAllegato> voci = QCoro::waitFor(T::elencaAllegati(paths));
        QCOMPARE(voci.size(), 1);
        QVERIFY(!voci[0].isDownloaded);
        const std::optional<QString> b64 = QCoro::waitFor(T::scaricaFile(s->navigatore, voci[0]));
        QVERIFY(b64);
        QCOMPARE(QByteArray::fromBase64(b64->toLatin1()), contenuto);
        QCOMPARE(comandiCon(s->server, "scarica_allegato_chunk||").size(), 5);   // 4 slices and EOF
    }

    void serverServeSoloGliAllegatiElencati_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("atteso");
        // "YWJj" is the base64 of the "abc" written by allegato. The other rows are refused
        // although the files exist; the ".." row even resolves to the listed file.
        QTest::newRow("elencato") << "bacheca/ID/a.txt" << "YWJj";
        QTest::newRow("non elencato") << "bacheca/ID/b.txt" << "No";
        QTest::newRow("risale") << "bacheca/ID/../ID/a.txt" << "No";
        QTest::newRow("assoluto") << "/etc/passwd" << "No";
        QTest::newRow("database") << "saettix.sqlite" << "No";
        QTest::newRow("altro archivio") << "magazzino/ID/a.txt" << "No";
    }
    void serverServeSoloGliAllegatiElencati()
    {
        QFETCH(QString, path);
        QFETCH(QString, atteso);
        // The new message lists a path under id + 1, the id it is expected to get; the returned id
        // then becomes id, so allegato writes into that folder.
        id = s->server.aggiungiMessaggioBacheca("A", "B", QStringLiteral("[\"bacheca/%1/a.txt\"]").arg(id + 1));
        allegato("a.txt", "abc");
        allegato("b.txt", "abc");
        path.replace("ID", QString::number(id));
        auto c = DatiGlobali::connessione;
        QCOMPARE(QCoro::waitFor(prova::invia(c, "scarica_allegato||" + path)), atteso);
        // Download slices are numbered from 0, unlike the 1-based upload slices; a 3-byte file is
        // one slice, so index 1 answers EOF.
        QCOMPARE(QCoro::waitFor(prova::invia(c, "scarica_allegato_chunk||" + path + "||0")), atteso);
        QCOMPARE(QCoro::waitFor(prova::invia(c, "get_totale_chunks||" + path)), atteso == "No" ? "No" : "1");
        if (atteso != "No")
            QCOMPARE(QCoro::waitFor(prova::invia(c, "scarica_allegato_chunk||" + path + "||1")), QString("EOF"));
    }

    void serverFetteRipetuteEFuoriOrdine()
    {
        auto c = DatiGlobali::connessione;
        const QString testa = QStringLiteral("carica_file_chunk_bacheca||%1||x.doc||").arg(id);
        const QString fetta(262144, 'A');
        QCOMPARE(QCoro::waitFor(prova::invia(c, testa + "1||3||" + fetta)), QString("ok"));
        // Resending slice 1 is accepted, and slice 3 while slice 2 is due is refused. Nothing
        // appears in the board listing before the upload completes.
        QCOMPARE(QCoro::waitFor(prova::invia(c, testa + "1||3||" + fetta)), QString("ok"));   // resent: ignored
        QCOMPARE(QCoro::waitFor(prova::invia(c, testa + "3||3||QQ==")), QString("no"));       // out of order
        QCOMPARE(QCoro::waitFor(prova::invia(c, "get_messaggi_bacheca||1||0||None")).contains("x.doc"), false);
        // A new slice 1 with a total of 2 restarts the upload; after the refused non-base64 slice,
        // a one-slice upload completes, and the file holds only that last upload's "A".
        QCOMPARE(QCoro::waitFor(prova::invia(c, testa + "1||2||" + fetta)), QString("ok"));
        QCOMPARE(QCoro::waitFor(prova::invia(c, testa + "2||2||QQ=!")), QString("no"));       // not base64
        QCOMPARE(QCoro::waitFor(prova::invia(c, testa + "1||1||QQ==")), QString("ok"));
        QFile f(s->cartella.filePath(QStringLiteral("bacheca/%1/x.doc").arg(id)));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("A"));
        // An unknown message id and a ".." name are both refused.
        QCOMPARE(QCoro::waitFor(prova::invia(c, "carica_file_chunk_bacheca||999999||x.doc||1||1||QQ==")), QString("no"));
        QCOMPARE(QCoro::waitFor(prova::invia(c, QStringLiteral("carica_file_chunk_bacheca||%1||..||1||1||QQ==").arg(id))), QString("no"));
    }

    // Progress texts of a download of three slices, read from the dialog as each request leaves.
    void scaricamentoProgressi_data()
    {
        QTest::addColumn<QString>("totale");
        QTest::addColumn<QStringList>("attesi");
        // The four requests are three slices plus the one that meets EOF: 1 of 3 shows 33% and 2
        // of 3 shows 67%. A total that is not a number jumps to 100% after the first slice.
        QTest::newRow("3") << "3" << QStringList{"0%", "33%", "67%", "100%"};
        QTest::newRow("abc") << "abc" << QStringList{"0%", "100%", "100%", "100%"};
    }
    void scaricamentoProgressi()
    {
        QFETCH(QString, totale);
        QFETCH(QStringList, attesi);
        id = s->server.aggiungiMessaggioBacheca("A", "B", QStringLiteral("[\"bacheca/%1/a.doc\"]").arg(id + 1));
        allegato("a.doc", QByteArray(3 * 196608, 'z'));
        s->server.rispostaFissa("get_totale_chunks", totale);
        QStringList visti;
        QString ultimo;
        // Runs on every command the server receives. It reads the percent from the second line of
        // the dialog text while that request is still unanswered, so each reading shows progress
        // before the reply.
        QObject::connect(&s->server, &srv::Server::comandoRicevuto, [&](const QString &c) {
            if (!c.startsWith("scarica_allegato_chunk"))
                return;
            if (auto *l = prova::visibile<QLabel>(s->finestra.get(), "testoDownload"))
                visti << l->text().section('\n', 1).section(' ', 0, 0);
        });
        VoceAllegato v{QStringLiteral("bacheca/%1/a.doc").arg(id), "a.doc", {}, false};
        auto compito = T::scaricaFile(s->navigatore, v);
        // The dialog must be shown before the task is awaited, or the first reading would have
        // nothing to read.
        QTRY_VERIFY(prova::visibile<QLabel>(s->finestra.get(), "testoDownload"));
        const std::optional<QString> b64 = QCoro::waitFor(std::move(compito));
        QVERIFY(b64);
        QCOMPARE(visti, attesi);
        // The dialog closes once the download is done.
        QTRY_VERIFY(!prova::visibile<QWidget>(s->finestra.get(), "dialogoDownload"));
        s->server.rispostaFissa("get_totale_chunks", std::nullopt);
    }

    void scaricamentoNoAllaPrimaFetta()
    {
        // The path is in no message's list, so the first slice is refused; the result is empty and
        // the overlay shows the error bar.
        VoceAllegato v{"bacheca/1/nessuno.doc", "nessuno.doc", {}, false};
        QVERIFY(!QCoro::waitFor(T::scaricaFile(s->navigatore, v)));
        const auto barre = tk::Overlay::di(s->navigatore)->barre();
        QVERIFY(!barre.isEmpty());
        QCOMPARE(barre.last()->testo(), QString("Errore durante il download."));
    }

    // The fault: a dropped connection during a download left its dialog open.
    void connessioneCadutaChiudeIlDialogoDelDownload()
    {
        id = s->server.aggiungiMessaggioBacheca("A", "B", QStringLiteral("[\"bacheca/%1/a.doc\"]").arg(id + 1));
        allegato("a.doc", "abc");
        // The server drops the connection on a slice request, and the wrong password below keeps
        // the reconnection from succeeding.
        s->server.chiudiDopoRicezione("scarica_allegato_chunk", 2);
        DatiGlobali::connessione->password = "sbagliata";   // the recovery fails too
        VoceAllegato v{QStringLiteral("bacheca/%1/a.doc").arg(id), "a.doc", {}, false};
        QVERIFY(!QCoro::waitFor(T::scaricaFile(s->navigatore, v)));
        QTRY_VERIFY(!prova::visibile<QWidget>(s->finestra.get(), "dialogoDownload"));
        QCOMPARE(tk::Overlay::di(s->navigatore)->barre().last()->testo(), QString("Errore durante il download."));
    }

    void annullaDuranteLUltimaFettaTieneIlFile()
    {
        id = s->server.aggiungiMessaggioBacheca("A", "B", QStringLiteral("[\"bacheca/%1/a.doc\"]").arg(id + 1));
        allegato("a.doc", "abc");
        // Each slice reply waits 300 ms, which leaves time to press the dialog's first action
        // while the request for index 1, the one meeting EOF, is still pending.
        s->server.ritardaRisposta("scarica_allegato_chunk", 300);
        VoceAllegato v{QStringLiteral("bacheca/%1/a.doc").arg(id), "a.doc", {}, false};
        auto compito = T::scaricaFile(s->navigatore, v);
        QTRY_VERIFY(s->server.comandiRicevuti().contains(QStringLiteral("scarica_allegato_chunk||bacheca/%1/a.doc||1").arg(id)));
        auto *d = prova::visibile<tk::Dialogo>(s->finestra.get(), "dialogoDownload");
        QVERIFY(d);
        d->azioni().first()->click();
        s->server.ritardaRisposta("scarica_allegato_chunk", 0);
        const std::optional<QString> b64 = QCoro::waitFor(std::move(compito));
        // Cancelled while the request that meets EOF was in flight: the file is kept.
        QVERIFY(b64);
        QCOMPARE(QByteArray::fromBase64(b64->toLatin1()), QByteArray("abc"));
    }

    void immagini_data()
    {
        QTest::addColumn<QByteArray>("byte");
        QTest::addColumn<QSize>("attesa");
        // Widths above 1024 are scaled down to 1024 with the same proportions: 1025x2050 gives
        // 1024x2048 and 4000x3000 gives 1024x768. A width of exactly 1024 is left as it is.
        QTest::newRow("1025x2050 png") << png({1025, 2050}) << QSize(1024, 2048);
        QTest::newRow("1024x300 png") << png({1024, 300}) << QSize(1024, 300);
        QTest::newRow("4000x3000 jpeg") << jpeg({4000, 3000}) << QSize(1024, 768);
        // Bytes that do not decode as an image give no result.
        QTest::newRow("testo chiamato x.jpg") << QByteArray("non sono una foto") << QSize();
    }
    void immagini()
    {
        QFETCH(QByteArray, byte);
        QFETCH(QSize, attesa);
        const std::optional<QString> r = QCoro::waitFor(immagini::prepara(byte));
        if (!attesa.isValid()) {
            QVERIFY(!r);
            return;
        }
        QVERIFY(r);
        // The base64 text is padded to whole groups of four characters.
        QCOMPARE(r->size() % 4, 0);
        const QImage img = daBase64(*r);
        QCOMPARE(img.size(), attesa);
    }

    void trasparenzaSuBianco()
    {
        const std::optional<QString> r = QCoro::waitFor(immagini::prepara(png({50, 50}, Qt::transparent)));
        QVERIFY(r);
        const QColor c = daBase64(*r).pixelColor(25, 25);
        // Transparent pixels come out near white rather than black; the 245 threshold allows for
        // JPEG rounding.
        QVERIFY2(c.red() > 245 && c.green() > 245 && c.blue() > 245, qPrintable(c.name()));
    }

    void tesseraAllaDimensioneDellaTessera()
    {
        // The image is scaled to a height of 320 with its proportions kept, so 4000x3000 gives a
        // width of about 427, inside the checked bounds.
        const QImage img = QCoro::waitFor(immagini::decodificaPerTessera(jpeg({4000, 3000}), 320));
        QCOMPARE(img.height(), 320);
        QVERIFY(img.width() >= 320 && img.width() < 1000);
    }
};

QTEST_MAIN(TestTrasferimento)
#include "tst_trasferimento.moc"
