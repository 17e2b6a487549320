// The attachment commands of the club server, the attachment page with its image
// cache and the full-screen viewer.
#include "connessione.h"
#include "dati_globali.h"
#include "fixture_allenamenti.h"
#include "../supporto/pixel_prova.h"

#include "visualizza_allegato_page.h"
#include "toolkit/console.h"
#include "toolkit/spinner.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QStandardPaths>
#include <QWheelEvent>

using namespace prova;

namespace {

// Every test image is a 40×30 PNG of one colour, so a server reply can be compared byte for byte
// with it; for example, image 2 of `idTre` equals `png(Qt::blue)`.
QByteArray png(QColor colore) { return prova::png(QSize(40, 30), colore); }

Json conAllegati(const QStringList &id)
{
    // The ids follow the marker, each with a trailing comma, so `{"5","6"}` gives
    // `...Allegat_ijd87:5,6,`.
    Json t = allenamento("05-03-2026", "Indoor", {}, "18 m", "Guarda\n\nAllegat_ijd87:" + id.join(',') + ',');
    t["allenamento_privato"] = true;
    // The training goes in the assigned slot of `vet`, with no personal trainings.
    return record(Json::array(), Json::array({t}));
}

int richieste(const SessioneProva &s, const QString &comando)
{
    // Counts from the last `svuotaComandiRicevuti`, which `prepara` calls in `init`, so each test
    // starts from zero.
    int n = 0;
    for (const QString &c : s.server.comandiRicevuti())
        n += c.startsWith(comando);
    return n;
}

} // namespace

class TestAllegati : public QObject
{
    Q_OBJECT

    FixtureAllenamenti f;
    QString cartellaCache;
    // Filled with the ids `aggiungiAllegato` returns. `idAltrui` is never listed in the session's
    // record, so the rights checks can use it as an attachment the archer may not see.
    qint64 idTre = 0, idVuoto = 0, idAltrui = 0;

    Json dati(qint64 id)
    {
        // Blocks on the global connection until the reply arrives; a `no` reply is not checked
        // before parsing.
        const QString r = QCoro::waitFor(invia(DatiGlobali::connessione, "get_dati_allegato_allenamento||" + QString::number(id)));
        return Json::parse(r.toStdString());
    }

    VisualizzaAllegatoPage *apri(const QString &id, const Json &d)
    {
        auto *p = f.apri(new VisualizzaAllegatoPage(id, d));
        QSignalSpy fine(p, &VisualizzaAllegatoPage::caricamentoFinito);
        // If the page is not loading right after the push, it is returned at once. Otherwise the
        // wait is up to 5 s for `caricamentoFinito`, and nullptr means a timeout.
        if (!p->caricamento() || fine.wait(5000))
            return p;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // Test mode points `AppDataLocation` at a test folder; emptying it at the start means
        // cache files from earlier runs cannot hide requests.
        QStandardPaths::setTestModeEnabled(true);
        cartellaCache = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir(cartellaCache).removeRecursively();
        QString errore;
        QVERIFY2(f.avviaServer(&errore), qPrintable(errore));
        idTre = f.server.aggiungiAllegato("100002", "Postura", "Tre schede", {png(Qt::red), png(Qt::green), png(Qt::blue)});
        idVuoto = f.server.aggiungiAllegato("100002", "Senza immagini", "", {});
        idAltrui = f.server.aggiungiAllegato("100002", "Di un altro", "", {png(Qt::black)});
        // A second archer with `Am_` in the third field, used by the rows with `istruttore` true
        // through a separate login.
        f.server.aggiungiArciere("7777", "istruttore", "Am_", record(Json::array()).dump());
    }

    void init()
    {
        QString errore;
        // Every test starts with a session whose record lists `idTre` and `idVuoto` but not
        // `idAltrui`.
        QVERIFY2(f.prepara(conAllegati({QString::number(idTre), QString::number(idVuoto)}), &errore), qPrintable(errore));
        // Clears the fixed reply and the delay that `rispostaUnaVirgoletta` and
        // `chiusaDuranteIlCaricamento` set, so they do not leak into the next test.
        f.server.rispostaFissa("get_imagine_allegato_allenamento", std::nullopt);
        f.server.ritardaRisposta("get_imagine_allegato_allenamento", 0);
    }

    void cleanup() { f.chiudiSessione(); }

    void dirittiSulServer_data()
    {
        QTest::addColumn<QString>("comando");
        QTest::addColumn<bool>("istruttore");
        QTest::addColumn<QString>("atteso");   // "" = any reply but "no"
        // `%1` becomes `idTre` and `%3` becomes `idAltrui`, both replaced in `dirittiSulServer`.
        QTest::newRow("collegato") << "get_dati_allegato_allenamento||%1" << false << "";
        QTest::newRow("non collegato") << "get_dati_allegato_allenamento||%3" << false << "no";
        QTest::newRow("istruttore") << "get_dati_allegato_allenamento||%3" << true << "";
        // `;1` after the id makes it non-numeric, and the server must refuse it even for the
        // second archer.
        QTest::newRow("id non numerico") << "get_dati_allegato_allenamento||%1;1" << true << "no";
        QTest::newRow("inesistente") << "get_dati_allegato_allenamento||999999" << true << "no";
        QTest::newRow("immagine") << "get_imagine_allegato_allenamento||%1||2" << false << "";
        // `idTre` has images 0 to 2, so index 3 is one past the end.
        QTest::newRow("immagine oltre") << "get_imagine_allegato_allenamento||%1||3" << false << "no";
        QTest::newRow("immagine altrui") << "get_imagine_allegato_allenamento||%3||0" << false << "no";
        QTest::newRow("immagine negativa") << "get_imagine_allegato_allenamento||%1||-1" << true << "no";
    }
    void dirittiSulServer()
    {
        QFETCH(QString, comando);
        QFETCH(bool, istruttore);
        QFETCH(QString, atteso);
        comando.replace("%1", QString::number(idTre)).replace("%3", QString::number(idAltrui));
        std::shared_ptr<Connessione> c = DatiGlobali::connessione;
        if (istruttore) {
            // A fresh connection logged in as `7777`; a falsy result from `collega` means success
            // here. It is stopped at the end of the row.
            c = std::make_shared<Connessione>([](const QString &) {}, f.server.indirizzo().toString());
            QVERIFY(!QCoro::waitFor(collega(c, "7777", "istruttore")));
        }
        const QString r = QCoro::waitFor(invia(c, comando));
        if (atteso.isEmpty())
            QVERIFY2(r != "no" && !r.isEmpty(), qPrintable(r));
        else
            QCOMPARE(r, atteso);
        if (comando.contains("immagine") && atteso.isEmpty())
            QCOMPARE(VisualizzaAllegatoPage::decodificaImmagine(r).value_or(QByteArray()), png(Qt::blue));
        if (istruttore)
            QCoro::waitFor(c->stop());
    }

    void datiDelServer()
    {
        const Json d = dati(idTre);
        QVERIFY(d["titolo"] == "Postura");
        QVERIFY(d["descrizione"] == "Tre schede");
        // One entry per image, each `"1"` until `sostituisciImmagineAllegato` gives one a
        // different string.
        QVERIFY(d["immagini"] == Json::array({"1", "1", "1"}));
    }

    void decodifica_data()
    {
        QTest::addColumn<QString>("risposta");
        QTest::addColumn<QString>("atteso");   // "!" = failure
        // Whitespace and surrounding quotes are stripped before the base64 decoding, and the
        // expected bytes are `hello`.
        QTest::newRow("virgolette e spazi") << "  \"aGVsbG8=\"  " << "hello";
        QTest::newRow("a capo") << "\n\"aGVsbG8=\"\r\n" << "hello";
        QTest::newRow("senza virgolette") << "aGVsbG8=" << "hello";
        // An unmatched quote, alone or only at the start, must fail rather than decode what is
        // left.
        QTest::newRow("una virgoletta") << "\"" << "!";
        QTest::newRow("virgoletta aperta") << "\"aGVsbG8=" << "!";
        QTest::newRow("non base64") << "\"a?b\"" << "!";
    }
    void decodifica()
    {
        QFETCH(QString, risposta);
        QFETCH(QString, atteso);
        const std::optional<QByteArray> b = VisualizzaAllegatoPage::decodificaImmagine(risposta);
        if (atteso == "!")
            QVERIFY(!b);
        else
            QCOMPARE(b.value_or("?"), atteso.toUtf8());
    }

    // The first opening fetches all three images and writes the cache; the version file of index 2
    // proves the last one was stored.
    void cacheEVersioni()
    {
        QDir(cartellaCache).removeRecursively();
        const QString id = QString::number(idTre);
        auto *p = apri(id, dati(idTre));
        QVERIFY(p);
        QCOMPARE(p->immagini().size(), 3);
        QCOMPARE(richieste(f, "get_imagine_allegato_allenamento"), 3);
        QCOMPARE(p->immagini()[1].immagine.pixelColor(5, 5), QColor(Qt::green));
        QTRY_VERIFY(!prova::visibile<tk::IndicatoreProgresso>(p, "caricamentoImmagini"));
        QCOMPARE(visibili(p, "tesseraImmagine").size(), 3);
        QVERIFY(QFile::exists(VisualizzaAllegatoPage::fileVersione(cartellaCache, id, 2)));
        f.navigatore->pop();

        // Cached: no request.
        f.server.svuotaComandiRicevuti();
        QVERIFY(apri(id, dati(idTre)));
        // The second opening finds every image cached and sends no request.
        QCOMPARE(richieste(f, "get_imagine_allegato_allenamento"), 0);
        f.navigatore->pop();

        // Image 1 replaced, image 0's file gone: only those two are fetched.
        QVERIFY(f.server.sostituisciImmagineAllegato(idTre, 1, "2", png(Qt::yellow)));
        QVERIFY(QFile::remove(VisualizzaAllegatoPage::fileImmagine(cartellaCache, id, 0)));
        f.server.svuotaComandiRicevuti();
        auto *terza = apri(id, dati(idTre));
        QVERIFY(terza);
        QStringList chieste;
        for (const QString &c : f.server.comandiRicevuti())
            if (c.startsWith("get_imagine"))
                chieste.append(c.section("||", 2));
        QCOMPARE(chieste, (QStringList{"0", "1"}));
        QCOMPARE(terza->immagini()[1].immagine.pixelColor(5, 5), QColor(Qt::yellow));
        // Puts back green with version `"1"` so later tests see the original attachment.
        QVERIFY(f.server.sostituisciImmagineAllegato(idTre, 1, "1", png(Qt::green)));
    }

    void rispostaUnaVirgoletta()
    {
        QDir(cartellaCache).removeRecursively();
        // A reply of one quote fails decoding for every index, so the page ends with no images and
        // logs one error for each of 0, 1 and 2.
        f.server.rispostaFissa("get_imagine_allegato_allenamento", QString("\""));
        tk::CatturaConsole console;
        auto *p = apri(QString::number(idTre), dati(idTre));
        QVERIFY(p);
        QVERIFY(p->immagini().isEmpty());
        for (int i = 0; i < 3; ++i)
            QVERIFY(console.contiene(QString("Errore download immagine allegato %1: ").arg(i)));
    }

    void chiusaDuranteIlCaricamento()
    {
        QDir(cartellaCache).removeRecursively();
        // The 100 ms delay keeps the first request pending while the page is popped.
        f.server.ritardaRisposta("get_imagine_allegato_allenamento", 100);
        const QString id = QString::number(idTre);
        auto *p = f.apri(new VisualizzaAllegatoPage(id, dati(idTre)));
        QTRY_COMPARE(richieste(f, "get_imagine_allegato_allenamento"), 1);
        f.navigatore->pop();
        QVERIFY(p->eliminata());
        // Downloads go on after the page is deleted and still finish the cache, so reopening it
        // needs no request.
        QTRY_VERIFY(QFile::exists(VisualizzaAllegatoPage::fileVersione(cartellaCache, id, 2)));
        f.server.svuotaComandiRicevuti();
        auto *di_nuovo = apri(id, dati(idTre));
        QVERIFY(di_nuovo);
        QCOMPARE(di_nuovo->immagini().size(), 3);
        QCOMPARE(richieste(f, "get_imagine_allegato_allenamento"), 0);
    }

    void senzaImmagini()
    {
        // An attachment with no images finishes at once: not loading, title shown, spinner hidden,
        // and no description label for its empty description.
        auto *p = apri(QString::number(idVuoto), dati(idVuoto));
        QVERIFY(p);
        QVERIFY(!p->caricamento());
        QTRY_VERIFY(prova::visibile<QLabel>(p, "titoloAllegato"));
        QTRY_VERIFY(!prova::visibile<tk::IndicatoreProgresso>(p, "caricamentoImmagini"));
        QVERIFY(!prova::visibile<QLabel>(p, "descrizioneAllegato"));
    }

    void idNonNumericoNelVisore()
    {
        tk::CatturaConsole console;
        // A path-like id is refused before any request, so nothing is asked for and no
        // `allegato_.` cache file is made.
        auto *p = apri("../1", Json{{"titolo", "x"}, {"immagini", Json::array({"1"})}});
        QVERIFY(p);
        QVERIFY(console.contiene("Id allegato non valido: ../1"));
        QCOMPARE(richieste(f, "get_imagine_allegato_allenamento"), 0);
        QVERIFY(QDir(cartellaCache).entryList({"allegato_..*"}).isEmpty());
    }

    void zoomNeiLimiti()
    {
        QImage img(200, 100, QImage::Format_RGB32);
        img.fill(Qt::red);
        auto *v = f.apri(new FullScreenImageViewer(img));
        QTRY_VERIFY(v->vista()->isVisible());
        tk::AreaZoom *z = v->vista();
        const QPointF centro(z->width() / 2.0, z->height() / 2.0);
        auto rotella = [&](int passi) {
            for (int i = 0; i < std::abs(passi); ++i) {
                // Each event is one 120-unit notch; 20 notches up stop at the 4.0 maximum and 40
                // down at the 0.5 minimum.
                QWheelEvent e(centro, z->mapToGlobal(centro), {}, {0, passi > 0 ? 120 : -120}, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(z, &e);
            }
        };
        rotella(20);
        QCOMPARE(z->scala(), 4.0);
        rotella(-40);
        QCOMPARE(z->scala(), 0.5);
        // The fitted image is centred and the ground is black.
        z->reimposta();
        const QImage grab = z->grab().toImage();
        QCOMPARE(grab.pixelColor(grab.width() / 2, grab.height() / 2), QColor(Qt::red));
        QCOMPARE(grab.pixelColor(2, 2), QColor(Qt::black));
    }
};

QTEST_MAIN(TestAllegati)
#include "tst_allegati.moc"
