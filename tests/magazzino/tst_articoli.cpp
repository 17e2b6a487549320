// Warehouse items against the club server on loopback: the editor's command and
// photo slices, refused inputs, no item twice, the detail's edit, photos and result,
// and the rights of every item command.
#include "admin/dettaglio_articolo_magazzino_page.h"
#include "admin/editor_articolo_magazzino_page.h"
#include "connessione.h"
#include "dati_globali.h"
#include "fotocamera.h"
#include "giri_prova.h"
#include "schermata_prova.h"
#include "sessione_prova.h"
#include "sezione_allegati.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/campo_testo.h"
#include "toolkit/dialoghi.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/tema.h"
#include "visualizzatori_allegati.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using prova::invia;
using prova::atteso;
using prova::premi;
using prova::visibile;

using namespace std::chrono_literals;

namespace {

// Builds an in-memory JPEG of the given size: the whole image is filled with `colore`, then its
// lower half is painted dark green. With the default 64x48, the green band starts at row 24 and is
// 24 rows high. The tests use it as a real photo for uploads and as the camera's picture.
QByteArray jpeg(QColor colore, QSize dim = {64, 48})
{
    QImage img(dim, QImage::Format_RGB32);
    img.fill(colore);
    // The temporary QPainter is destroyed at the end of this statement, so painting is finished
    // before the image is saved.
    QPainter(&img).fillRect(0, dim.height() / 2, dim.width(), dim.height() / 2, Qt::darkGreen);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG");
    return out;
}

// Bytes that differ slice by slice, so slices joined out of order show.
QByteArray motivo(qsizetype n, int seme = 0)
{
    // Every byte is set in the loop, so the uninitialized allocation is never read. Values cycle
    // through 0..250. With n=3 and seme=0 the bytes are 0, 7, 14; with seme=1 they are 1, 8, 15.
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char((i * 7 + seme) % 251);
    return b;
}

} // namespace

// Runs against one logged-in session `s`, shared by every slot, on a local server whose replies
// can be fixed, delayed or cut per command. QtTest runs the private slots in declaration order.
// init empties the server's log of received commands, so `s.ricevuti` counts only the current
// test. cleanup pops every page and resets the two server overrides used across tests. Other
// overrides are reset inside the tests that set them.
class TestArticoli : public QObject
{
    Q_OBJECT

    prova::SessioneProva s{QStringLiteral("100006"), QStringLiteral("magazzino123")};

    // Sends a raw command over the global connection and blocks in an event loop until its reply
    // text comes back.
    QString manda(const QString &testo) { return QCoro::waitFor(invia(DatiGlobali::connessione, testo)); }
    bool mostrato(const QString &testo) { return prova::barraMostrata(s.finestra.get(), testo); }
    // Parses the server's reply as a JSON array of path strings. It is called only for items known
    // to exist.
    QStringList paths(const QString &id)
    {
        QStringList out;
        for (const Json &p : Json::parse(manda(QStringLiteral("get_paths_immagini_articolo||") + id).toStdString()))
            out << QString::fromStdString(p.get<std::string>());
        return out;
    }
    // The editor once its form shows; null when it did not: check before use.
    QPointer<EditorArticoloMagazzinoPage> apri()
    {
        // The editor is pushed onto the session's navigator before its save button is awaited. A
        // null result means the form never appeared within `atteso`'s wait.
        auto *p = new EditorArticoloMagazzinoPage;
        s.navigatore->push(p);
        return atteso<QPushButton>(p, "salvaArticolo") ? p : nullptr;
    }
    // Fills the editor's four fields. A failed QVERIFY here returns only from this helper: the
    // test is marked failed, but the caller keeps going.
    void compila(EditorArticoloMagazzinoPage *p, const QString &nome, const QString &categoria, const QString &quantita,
                 const QString &descr = {})
    {
        auto *campoNome = atteso<tk::CampoTesto>(p, "campoNome");
        auto *campoCategoria = atteso<tk::CampoTesto>(p, "campoCategoria");
        auto *campoQuantita = atteso<tk::CampoTesto>(p, "campoQuantita");
        auto *campoDescrizione = atteso<QPlainTextEdit>(p, "campoDescrizione");
        QVERIFY(campoNome && campoCategoria && campoQuantita && campoDescrizione);
        campoNome->impostaTesto(nome);
        campoCategoria->impostaTesto(categoria);
        campoQuantita->impostaTesto(quantita);
        campoDescrizione->setPlainText(descr);
    }
    // The text of the label `nome` once it shows; "" when none came.
    QString etichetta(QWidget *p, const QString &nome)
    {
        auto *l = atteso<QLabel>(p, nome);
        return l ? l->text() : QString();
    }
    void salva(EditorArticoloMagazzinoPage *p)
    {
        QPushButton *b = nullptr;
        // Polls until the button is both visible and enabled. The assignment inside the condition
        // keeps the last button found for the click.
        QTRY_VERIFY((b = visibile<QPushButton>(p, "salvaArticolo")) && b->isEnabled());   // disabled while photos are prepared
        b->click();
    }
    // An item as get_inventario would list it.
    Json articolo(const QString &id, const QString &nome, qint64 totale, std::optional<qint64> lent)
    {
        // When `lent` is empty the key "quantita_in_prestito" is left out entirely, rather than
        // set to zero. The category and description match what several tests send to the server.
        Json a = {{"id_articolo", id.toLongLong()}, {"nome", nome.toStdString()}, {"codice_univoco", "MAG-0001"},
                  {"nome_categoria", "Archi"}, {"descrizione", "Per i corsi"}, {"quantita_totale", totale}};
        if (lent)
            a["quantita_in_prestito"] = *lent;
        return a;
    }
    // An item of 2 with one photo on the server, its detail open and listed; `id` its id.
    DettaglioArticoloMagazzinoPage *dettaglioConUnaFoto(const QString &nome, QString &id)
    {
        // The reply to the add command is the new item's id; it is written to the caller's `id`.
        // The item has an empty description and a quantity of 2.
        id = manda(QStringLiteral("aggiungi_articolo_magazzino||%1||||Varie||2").arg(nome));
        // QCOMPARE returns from the function it sits in, which can't be done from a function
        // returning a pointer. The void lambda gives it somewhere to return from.
        [&] {
            // One photo sent as a single slice: item id, file name, the two "1" fields, then the
            // whole base64 in the last field.
            QCOMPARE(manda(QStringLiteral("carica_file_chunk_magazzino||%1||1_f.jpg||1||1||%2")
                               .arg(id, QString::fromLatin1(jpeg(Qt::cyan).toBase64()))), QStringLiteral("ok"));
        }();
        auto *p = new DettaglioArticoloMagazzinoPage(articolo(id, nome, 2, std::nullopt));
        s.navigatore->push(p);
        (void)QTest::qWaitFor([&] { return !p->sezioneAllegati()->occupata(); }, prova::attesaProva);
        return p;
    }
    // Screenshot of the whole window with its dimensions, taken after an 80 ms settle.
    void schermata(const QString &nome) { prova::schermata(s.finestra.get(), nome, {.dimensioni = true, .attesa = 80ms}); }

private slots:
    // Adds the session's own user plus three others with different role prefixes. In the rights
    // test, 100001 and 100007 are refused the item commands and 100008 is allowed. The session
    // window is 420x760.
    void initTestCase()
    {
        QString errore;
        QVERIFY2(s.avviaServer(Json::object(), &errore), qPrintable(errore));
        s.server.aggiungiArciere(s.tessera, s.password, QStringLiteral("Gm_"), "{}");
        s.server.aggiungiArciere(QStringLiteral("100001"), QStringLiteral("atleta123"), QString(), "{}");
        s.server.aggiungiArciere(QStringLiteral("100007"), QStringLiteral("contabile123"), QStringLiteral("C_"), "{}");
        s.server.aggiungiArciere(QStringLiteral("100008"), QStringLiteral("admin123"), QStringLiteral("A_"), "{}");
        QVERIFY2(s.apriSessione(Json::object(), {420, 760}, &errore), qPrintable(errore));
    }
    void init() { s.server.svuotaComandiRicevuti(); }
    // Pops back to the first page and closes message bars, so each test starts on a clean screen.
    // It also undoes the add reply and the slice delay, which several tests set.
    void cleanup()
    {
        s.navigatore->chiudiFinoAlPrimo();
        tk::BarraMessaggio::chiudiTutte(s.finestra.get());
        s.server.rispostaFissa(QStringLiteral("aggiungi_articolo_magazzino"), std::nullopt);
        s.server.ritardaRisposta(QStringLiteral("carica_file_chunk_magazzino"), 0);
    }
    void cleanupTestCase() { s.chiudiSessione(); }

    void nuovoArticoloConFotoInPacchetti()
    {
        QPointer<EditorArticoloMagazzinoPage> p = apri();
        QVERIFY(p);
        QCOMPARE(etichetta(p, "titoloAllegati"), QStringLiteral("Foto allegate (0/5):"));
        compila(p, QStringLiteral(" Paglione "), QString(), QString(), QStringLiteral("riga1\nriga||2"));
        // 600,000 base64 characters (the server checks only that they decode).
        const QString grande = QString::fromLatin1(motivo(450000).toBase64());
        // 450,000 bytes is a multiple of 3, so base64 gives exactly 450000 / 3 * 4 = 600,000
        // characters with no padding.
        QCOMPARE(grande.size(), 600000);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("non immagine.jpg")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(motivo(450000));   // not a picture: sent as its bytes' base64
        f.close();
        QCoro::waitFor(p->sezioneAllegati()->aggiungiPercorsi({f.fileName()}));
        QCOMPARE(p->sezioneAllegati()->inAttesa().size(), 1);
        QCOMPARE(p->sezioneAllegati()->inAttesa()[0].b64, grande);
        // A 100 ms delay per slice keeps each status text on screen long enough for the polling
        // below to see it.
        s.server.ritardaRisposta(QStringLiteral("carica_file_chunk_magazzino"), 100);
        QStringList stati;
        salva(p);
        // The lambda always returns false, so the loop ends only when the page closes after
        // saving, or fails after 10 s. Meanwhile it collects every distinct status text shown.
        QTRY_VERIFY_WITH_TIMEOUT(!p || ([&] {
                                     if (auto *l = visibile<QLabel>(p, "statoInvio"))
                                         if (!stati.contains(l->text()))
                                             stati << l->text();
                                     return false;
                                 }()),
                                 10000);
        const QStringList aggiunti = s.ricevuti("aggiungi_articolo_magazzino");
        QCOMPARE(aggiunti, QStringList{QStringLiteral("aggiungi_articolo_magazzino||Paglione||riga1 riga 2||Varie||1")});
        for (int i = 1; i <= 3; ++i)
            QVERIFY2(stati.contains(QStringLiteral("Caricamento foto 1 di 1...\n(Pacchetto %1 di 3)").arg(i)), qPrintable(stati.join('|')));
        const QStringList fette = s.ricevuti("carica_file_chunk_magazzino");
        QCOMPARE(fette.size(), 3);
        // Slices are at most 262,144 characters: 600000 = 262144 + 262144 + 75712.
        const QList<qsizetype> lunghezze = {262144, 262144, 75712};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(fette[i].section(QStringLiteral("||"), 5).size(), lunghezze[i]);
        const QString id = fette[0].section(QStringLiteral("||"), 1, 1);
        QVERIFY(fette[0].section(QStringLiteral("||"), 2, 2).endsWith(QStringLiteral("_non_immagine.jpg")));
        QTRY_VERIFY(mostrato(QStringLiteral("Articolo aggiunto al magazzino!")));
        QCOMPARE(paths(id).size(), 1);
        // The download must equal the whole uploaded base64, so the three slices were joined in
        // order.
        QCOMPARE(manda(QStringLiteral("scarica_allegato||") + paths(id)[0]), grande);
        // A name that was never uploaded, and a path climbing out of the item's folder, are both
        // answered "No".
        QCOMPARE(manda(QStringLiteral("scarica_allegato||magazzino/%1/altro.jpg").arg(id)), QStringLiteral("No"));
        QCOMPARE(manda(QStringLiteral("scarica_allegato||magazzino/%1/../../x").arg(id)), QStringLiteral("No"));
    }

    // The first three rows are stopped by the form itself, so no add command reaches the server.
    // The last two reach the server, which is made to answer "Errore" or "0". Both are shown as a
    // server error, with exactly one command received.
    void ingressiRifiutati_data()
    {
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QString>("quantita");
        QTest::addColumn<QString>("risposta");   // fixed server reply ("" = none)
        QTest::addColumn<QString>("atteso");
        QTest::newRow("zero") << "Arco" << "0" << "" << "Nome e quantità > 0 obbligatori.";
        QTest::newRow("negativa") << "Arco" << "-2" << "" << "Nome e quantità > 0 obbligatori.";
        QTest::newRow("nome bianco") << "   " << "3" << "" << "Nome e quantità > 0 obbligatori.";
        QTest::newRow("Errore") << "Arco" << "3" << "Errore" << "Errore del server";
        QTest::newRow("zero dal server") << "Arco" << "3" << "0" << "Errore del server";
    }
    void ingressiRifiutati()
    {
        QFETCH(QString, nome);
        QFETCH(QString, quantita);
        QFETCH(QString, risposta);
        QFETCH(QString, atteso);
        // An empty reply means no override. cleanup clears any override set here.
        if (!risposta.isEmpty())
            s.server.rispostaFissa(QStringLiteral("aggiungi_articolo_magazzino"), risposta);
        QPointer<EditorArticoloMagazzinoPage> p = apri();
        QVERIFY(p);
        compila(p, nome, QStringLiteral("Archi"), quantita);
        salva(p);
        QTRY_VERIFY(mostrato(atteso));
        // A refused save leaves the editor open, not saving, and with no item id remembered.
        QVERIFY(p && !p->salvataggio() && !p->idArticoloCreato());
        auto *campoNome = p->findChild<tk::CampoTesto *>("campoNome");
        QVERIFY(campoNome);
        QCOMPARE(campoNome->testo(), nome);   // the form keeps its content
        QCOMPARE(s.ricevuti("aggiungi_articolo_magazzino").size(), risposta.isEmpty() ? 0 : 1);
    }

    // The server refuses, on its own, a blank name, a zero quantity and a non-numeric quantity.
    void serverRifiutaNomeEQuantita()
    {
        for (const char *c : {"aggiungi_articolo_magazzino||  ||x||Varie||1", "aggiungi_articolo_magazzino||A||x||Varie||0",
                              "aggiungi_articolo_magazzino||A||x||Varie||abc"})
            QCOMPARE(manda(QString::fromLatin1(c)), QStringLiteral("Errore"));
    }

    // The camera is replaced by one that serves a blue JPEG and counts its calls. The files are
    // named .png but hold JPEG data.
    void fotoLimiteECinque()
    {
        fotocamera::Sostituzione foto(jpeg(Qt::blue));
        QPointer<EditorArticoloMagazzinoPage> p = apri();
        QVERIFY(p);
        QTemporaryDir dir;
        QStringList scelti;
        for (int i = 0; i < 7; ++i) {
            QFile f(dir.filePath(QStringLiteral("f%1.png").arg(i)));
            f.open(QIODevice::WriteOnly);
            f.write(jpeg(QColor(i * 30, 80, 200)));
            scelti << f.fileName();
        }
        QCoro::waitFor(p->sezioneAllegati()->aggiungiPercorsi(scelti.mid(0, 3)));
        QCOMPARE(p->sezioneAllegati()->inAttesa().size(), 3);
        // Only 2 free places remain out of 5, so f3 and f4 are taken; f5 and f6 are dropped.
        QCoro::waitFor(p->sezioneAllegati()->aggiungiPercorsi(scelti.mid(3, 4)));   // 3 plus 4 chosen: the first 2 taken
        QCOMPARE(p->sezioneAllegati()->inAttesa().size(), 5);
        QCOMPARE(p->sezioneAllegati()->inAttesa()[4].nome, QStringLiteral("f4.png"));
        QTRY_COMPARE(prova::testoVisibile<QLabel>(p, "titoloAllegati"), QStringLiteral("Foto allegate (5/5):"));
        QVERIFY(premi<QPushButton>(p, "scegliAllegato"));
        QTRY_VERIFY(mostrato(QStringLiteral("Massimo 5 foto.")));
        tk::BarraMessaggio::chiudiTutte(s.finestra.get());
        // With 5 photos pending, the camera is never opened, and the limit message is shown again.
        QCoro::waitFor(p->sezioneAllegati()->_scattaNuovaFoto());
        QCOMPARE(foto.chiamate(), 0);
        QTRY_VERIFY(mostrato(QStringLiteral("Massimo 5 foto.")));
        QTRY_COMPARE(p->findChildren<QWidget *>("tesseraAllegato").size(), 5);
        // Screenshots are taken only when SAETTIX_SCHERMATE is set. The message bar is closed
        // first so it doesn't cover the photos.
        if (!qEnvironmentVariableIsEmpty("SAETTIX_SCHERMATE")) {
            tk::BarraMessaggio::chiudiTutte(s.finestra.get());
            schermata(QStringLiteral("magazzino_editor_foto"));
        }
        // A removed thumbnail drops its photo; the camera then adds "Foto_<ms>.jpg".
        QCoro::waitFor(p->sezioneAllegati()->_scattaNuovaFoto());
        // With no thumbnail removed, a further camera attempt still leaves 5 pending.
        QCOMPARE(p->sezioneAllegati()->inAttesa().size(), 5);
    }

    // The server runs the add once and then closes the connection, so the reply is lost. The page
    // must still close. The two surrounding adds then bracket the ids: if prima is 40, Unico gets
    // 41 and dopo 42. A repeated add would push dopo to 43.
    void guasto_rispostaPersaNonCreaDueArticoli()
    {
        const QString prima = manda(QStringLiteral("aggiungi_articolo_magazzino||Conta prima||||Varie||1"));
        QPointer<EditorArticoloMagazzinoPage> p = apri();
        QVERIFY(p);
        compila(p, QStringLiteral("Unico"), QStringLiteral("Varie"), QStringLiteral("2"));
        s.server.chiudiDopoEsecuzione(QStringLiteral("aggiungi_articolo_magazzino"), 1);
        salva(p);
        QTRY_VERIFY_WITH_TIMEOUT(!p, 15000);
        const QString dopo = manda(QStringLiteral("aggiungi_articolo_magazzino||Conta dopo||||Varie||1"));
        QCOMPARE(dopo.toLongLong(), prima.toLongLong() + 2);   // exactly one item between the two
    }

    // Each file of about 200,000 bytes becomes 266,668 base64 characters, just over one 262,144
    // slice. That makes two slices per photo and four in all.
    void guasto_caricamentoFallitoNonRipeteLArticolo()
    {
        QPointer<EditorArticoloMagazzinoPage> p = apri();
        QVERIFY(p);
        compila(p, QStringLiteral("Faretra"), QStringLiteral("Varie"), QStringLiteral("1"));
        QTemporaryDir dir;
        QStringList scelti;
        for (int i = 0; i < 2; ++i) {
            QFile f(dir.filePath(QStringLiteral("g%1.txt.jpg").arg(i)));
            f.open(QIODevice::WriteOnly);
            f.write(motivo(200000 + i, i));   // two slices each
            scelti << f.fileName();
        }
        QCoro::waitFor(p->sezioneAllegati()->aggiungiPercorsi(scelti));
        // 300 ms per slice leaves time to drop the connection in the middle of the upload.
        s.server.ritardaRisposta(QStringLiteral("carica_file_chunk_magazzino"), 300);
        salva(p);
        // At least 3 slices received means the first photo is complete and the second is under
        // way.
        QTRY_VERIFY(s.ricevuti("carica_file_chunk_magazzino").size() >= 3);   // into the second photo
        // A local copy keeps the channel alive while the global is emptied. Sends then fail until
        // it is put back.
        std::shared_ptr<Connessione> canale = DatiGlobali::connessione;
        DatiGlobali::connessione.reset();
        QTRY_VERIFY(mostrato(QStringLiteral("Errore di connessione.")));
        QVERIFY(p && !p->salvataggio());
        // The fully sent photo leaves the pending list. The item id is kept, so the second save
        // reuses it instead of adding again.
        QCOMPARE(p->sezioneAllegati()->inAttesa().size(), 1);   // only the photo not sent whole is kept
        const qint64 id = *p->idArticoloCreato();
        DatiGlobali::connessione = canale;
        s.server.ritardaRisposta(QStringLiteral("carica_file_chunk_magazzino"), 0);
        salva(p);
        QTRY_VERIFY(!p);
        // One add in total, yet both photos stored with their exact bytes. The retry sent only the
        // pending photo, to the same item.
        QCOMPARE(s.ricevuti("aggiungi_articolo_magazzino").size(), 1);
        const QStringList salvati = paths(QString::number(id));
        QCOMPARE(salvati.size(), 2);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(manda(QStringLiteral("scarica_allegato||") + salvati[i]), QString::fromLatin1(motivo(200000 + i, i).toBase64()));
    }

    // The item has a description, so the edit field's placeholder is hidden. The dialog must show
    // a separate label above the field.
    void guasto_descrizioneSenzaEtichettaNellaModifica()
    {
        const QString id = manda(QStringLiteral("aggiungi_articolo_magazzino||Faretra||Per i corsi||Accessori||2"));
        auto *p = new DettaglioArticoloMagazzinoPage(articolo(id, QStringLiteral("Faretra"), 2, 0));
        auto attesa = s.navigatore->push(p);
        QTRY_VERIFY(!p->sezioneAllegati()->occupata());
        p->apriModificaDati();
        tk::Dialogo *d = nullptr;
        QTRY_VERIFY((d = visibile<tk::Dialogo>(s.finestra.get(), "dialogoModificaArticolo")));
        // The filled description hides its placeholder: a label must still say what the field is.
        auto *testo = d->findChild<QPlainTextEdit *>("modificaDescrizione");
        QCOMPARE(testo->toPlainText(), QStringLiteral("Per i corsi"));
        auto *etichetta = d->findChild<QLabel *>("etichettaModificaDescrizione");
        QVERIFY(etichetta && etichetta->isVisible());
        QCOMPARE(etichetta->text(), QStringLiteral("Descrizione"));
        // Both positions are mapped into the dialog's coordinates. The label's bottom edge must
        // not pass the field's top.
        QVERIFY(etichetta->mapTo(d, QPoint()).y() + etichetta->height() <= testo->mapTo(d, QPoint()).y());
        QPointer<tk::Dialogo> aperto = d;
        // The cancel button is found by its text.
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->text() == QLatin1String("Annulla"))
                b->click();
        QTRY_VERIFY(!aperto);
        tk::azioneIndietro(p);
        QTRY_VERIFY(attesa.finita());
    }
    // The future returned by push yields the page's result when it closes: false after only
    // looking, true after an edit or photo delete.
    void dettaglioModificaERisultato()
    {
        const QString id = manda(QStringLiteral("aggiungi_articolo_magazzino||Arco scuola||Per i corsi||Archi||3"));
        QCOMPARE(manda(QStringLiteral("carica_file_chunk_magazzino||%1||1_a.jpg||1||1||%2")
                           .arg(id, QString::fromLatin1(jpeg(Qt::red).toBase64()))), QStringLiteral("ok"));
        QCOMPARE(manda(QStringLiteral("carica_file_chunk_magazzino||%1||2_b.jpg||1||1||%2")
                           .arg(id, QString::fromLatin1(jpeg(Qt::yellow).toBase64()))), QStringLiteral("ok"));
        // Looking only returns false.
        {
            auto *p = new DettaglioArticoloMagazzinoPage(articolo(id, QStringLiteral("Arco scuola"), 3, std::nullopt));
            auto attesa = s.navigatore->push(p);
            // Waits for both the photos and the loan history to finish loading.
            QTRY_VERIFY(!p->sezioneAllegati()->occupata() && !p->caricamentoStorico());
            // Available is the total minus the pieces lent. No lent field here, so 3 - 0 = 3.
            QCOMPARE(etichetta(p, "disponibili"), QStringLiteral("Disponibili: 3"));
            QCOMPARE(p->sezioneAllegati()->elenco().size(), 2);
            QTRY_COMPARE(p->findChildren<QWidget *>("tesseraAllegato").size(), 2);
            schermata(QStringLiteral("magazzino_dettaglio"));
            QVERIFY(premi<QPushButton>(p, "gestisciAllegati"));
            QTRY_VERIFY(visibile<QPushButton>(p, "scegliAllegato"));
            schermata(QStringLiteral("magazzino_dettaglio_gestione"));
            // A tap in management mode opens nothing.
            auto *t = atteso<QWidget>(p, "tesseraAllegato");
            QVERIFY(t);
            // The click lands 10 px from the thumbnail's left and bottom edges.
            QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(10, t->height() - 10));
            prova::giri();   // a viewer would be on the stack by now
            QCOMPARE(s.navigatore->findChildren<VisualizzatoreImmagine *>().size(), 0);
            tk::azioneIndietro(p);
            QTRY_VERIFY(attesa.finita());
        QCOMPARE(attesa.valore(), QVariant(false));
        }
        // Edits: "Errore_Quantita" keeps the card, an empty quantity sends 1, "||" becomes a blank.
        auto *p = new DettaglioArticoloMagazzinoPage(articolo(id, QStringLiteral("Arco scuola"), 3, 0));
        auto attesa = s.navigatore->push(p);
        QTRY_VERIFY(!p->sezioneAllegati()->occupata());
        // A fixed "Errore_Quantita" reply must show the loan message and leave the page's data and
        // its changed flag untouched.
        s.server.rispostaFissa(QStringLiteral("modifica_articolo_magazzino"), QStringLiteral("Errore_Quantita"));
        p->apriModificaDati();
        tk::Dialogo *d = nullptr;
        QTRY_VERIFY((d = visibile<tk::Dialogo>(s.finestra.get(), "dialogoModificaArticolo")));
        auto *modificaQuantita = atteso<tk::CampoTesto>(d, "modificaQuantita");
        QVERIFY(modificaQuantita);
        modificaQuantita->impostaTesto(QStringLiteral("1"));
        QVERIFY(premi<QPushButton>(d, "salvaModifica"));
        QTRY_VERIFY(mostrato(QStringLiteral("Impossibile: la quantità totale non può essere inferiore al numero di "
                                                 "oggetti attualmente in prestito.")));
        QCOMPARE(p->artData()["quantita_totale"].get<qint64>(), 3);
        QVERIFY(!p->modificato());
        s.server.rispostaFissa(QStringLiteral("modifica_articolo_magazzino"), std::nullopt);
        // After the refusal the dialog still closes; it is reopened for the second edit.
        QTRY_VERIFY(!visibile<tk::Dialogo>(s.finestra.get(), "dialogoModificaArticolo"));
        p->apriModificaDati();
        QTRY_VERIFY((d = visibile<tk::Dialogo>(s.finestra.get(), "dialogoModificaArticolo")));
        auto *modificaNome = atteso<tk::CampoTesto>(d, "modificaNome");
        modificaQuantita = atteso<tk::CampoTesto>(d, "modificaQuantita");
        QVERIFY(modificaNome && modificaQuantita);
        // The name holds the field separator and the quantity is empty. The expected command has a
        // blank for the separator, quantity 1, and keeps description and category from the item.
        modificaNome->impostaTesto(QStringLiteral("Arco||nuovo"));
        modificaQuantita->impostaTesto(QString());
        // Clears the log so only this edit's command is compared.
        s.server.svuotaComandiRicevuti();
        QVERIFY(premi<QPushButton>(d, "salvaModifica"));
        QTRY_VERIFY(p->modificato());
        QCOMPARE(s.ricevuti("modifica_articolo_magazzino"),
                 QStringList{QStringLiteral("modifica_articolo_magazzino||%1||Arco nuovo||Per i corsi||Archi||1").arg(id)});
        QTRY_COMPARE(prova::testoVisibile<QLabel>(p, "nomeArticolo"), QStringLiteral("Arco nuovo"));
        QTRY_VERIFY(!visibile<tk::Dialogo>(s.finestra.get(), "dialogoModificaArticolo"));
        // Deleting a photo returns true.
        QCoro::waitFor(p->sezioneAllegati()->elimina(p->sezioneAllegati()->elenco()[0].path));
        QCOMPARE(paths(id).size(), 1);
        QTRY_COMPARE(p->sezioneAllegati()->elenco().size(), 1);
        tk::azioneIndietro(p);
        QTRY_VERIFY(attesa.finita());
        QCOMPARE(attesa.valore(), QVariant(true));
    }

    // Five photos are stored through the raw command, then the server refuses a sixth.
    void dettaglioCinqueFotoENo()
    {
        const QString id = manda(QStringLiteral("aggiungi_articolo_magazzino||Paglioni||||Varie||4"));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(manda(QStringLiteral("carica_file_chunk_magazzino||%1||%2_p.jpg||1||1||%3")
                               .arg(id).arg(i).arg(QString::fromLatin1(jpeg(QColor(40 * i, 90, 90)).toBase64()))),
                     QStringLiteral("ok"));
        // A sixth is refused by the server.
        QCOMPARE(manda(QStringLiteral("carica_file_chunk_magazzino||%1||9_p.jpg||1||1||YQ==").arg(id)), QStringLiteral("no"));
        QCOMPARE(paths(id).size(), 5);
        fotocamera::Sostituzione foto(jpeg(Qt::blue));
        // The override is cleared a few lines down, before the page is opened again.
        s.server.rispostaFissa(QStringLiteral("scarica_allegato"), QStringLiteral("No"), 5);   // the fifth photo: "No"
        // 4 lent out of 4 leaves 0 available.
        auto *p = new DettaglioArticoloMagazzinoPage(articolo(id, QStringLiteral("Paglioni"), 4, 4));
        s.navigatore->push(p);
        QTRY_VERIFY(!p->sezioneAllegati()->occupata());
        QCOMPARE(p->sezioneAllegati()->elenco().size(), 4);   // "No" skipped
        QCOMPARE(etichetta(p, "disponibili"), QStringLiteral("Disponibili: 0"));
        s.server.rispostaFissa(QStringLiteral("scarica_allegato"), std::nullopt);
        s.navigatore->chiudiFinoAlPrimo();
        // A fresh page with no override lists all five photos. The camera is then refused without
        // being called.
        p = new DettaglioArticoloMagazzinoPage(articolo(id, QStringLiteral("Paglioni"), 4, 4));
        s.navigatore->push(p);
        QTRY_VERIFY(!p->sezioneAllegati()->occupata());
        QCOMPARE(p->sezioneAllegati()->elenco().size(), 5);
        QCoro::waitFor(p->sezioneAllegati()->_scattaNuovaFoto());
        QTRY_VERIFY(mostrato(QStringLiteral("Massimo 5 foto.")));
        QCOMPARE(foto.chiamate(), 0);
    }

    // The delete starts while the global connection is empty. The coroutine is awaited only after
    // the channel is restored, so the error is shown first.
    void guasto_eliminaFotoFallitaRestavaOccupata()
    {
        QString id;
        auto *p = dettaglioConUnaFoto(QStringLiteral("Corde"), id);
        std::shared_ptr<Connessione> canale = DatiGlobali::connessione;
        DatiGlobali::connessione.reset();
        auto eliminazione = p->sezioneAllegati()->elimina(p->sezioneAllegati()->elenco()[0].path);
        QTRY_VERIFY(mostrato(QStringLiteral("Errore di connessione.")));
        DatiGlobali::connessione = canale;
        QCoro::waitFor(std::move(eliminazione));
        // Afterwards the section is idle again, the item is not marked changed, and the photo is
        // still on the server.
        QTRY_VERIFY(!p->sezioneAllegati()->occupata());
        QVERIFY(!p->modificato());
        QCOMPARE(paths(id).size(), 1);
    }

    // A refused photo delete counted as done: the item was marked changed, nothing said.
    void guasto_eliminaFotoRifiutataContavaComeFatta()
    {
        // A "no" reply to the delete must show the refusal, leave the item unchanged, and keep the
        // photo on the server.
        QString id;
        auto *p = dettaglioConUnaFoto(QStringLiteral("Archetti"), id);
        s.server.rispostaFissa(QStringLiteral("elimina_foto_magazzino"), QStringLiteral("no"));
        QCoro::waitFor(p->sezioneAllegati()->elimina(p->sezioneAllegati()->elenco()[0].path));
        s.server.rispostaFissa(QStringLiteral("elimina_foto_magazzino"), std::nullopt);
        QTRY_VERIFY(mostrato(QStringLiteral("Operazione rifiutata dal server.")));
        QTRY_VERIFY(!p->sezioneAllegati()->occupata());
        QVERIFY(!p->modificato());
        QCOMPARE(paths(id).size(), 1);
    }

    // An item of 3, of which 2 are lent to 100001 with no due date.
    void eliminaArticoloConStorico()
    {
        const QString id = manda(QStringLiteral("aggiungi_articolo_magazzino||Via||||Varie||3"));
        manda(QStringLiteral("crea_prestito||%1||100001||2||None").arg(id));
        // A total below the pieces lent, or below 1, is refused.
        for (const char *q : {"1", "0", "-1"})
            QCOMPARE(manda(QStringLiteral("modifica_articolo_magazzino||%1||Via||||Varie||%2").arg(id).arg(q)),
                     QStringLiteral("Errore_Quantita"));
        // A total equal to the pieces lent, 2, is accepted. So is the detail that follows, with 2
        // - 2 = 0 available.
        QCOMPARE(manda(QStringLiteral("modifica_articolo_magazzino||%1||Via||||Varie||2").arg(id)), QStringLiteral("ok"));
        auto *p = new DettaglioArticoloMagazzinoPage(articolo(id, QStringLiteral("Via"), 2, 2));
        auto attesa = s.navigatore->push(p);
        QTRY_VERIFY(!p->caricamentoStorico());
        QCOMPARE(p->storico().size(), size_t(1));
        // The loan as a row of the history: the archer, the pieces, no due date.
        tk::ElencoSchede *elencoStorico = nullptr;
        QTRY_VERIFY((elencoStorico = visibile<tk::ElencoSchede>(p, "elencoStorico")));
        QCOMPARE(elencoStorico->model()->rowCount(), 1);
        const tk::Scheda prestito = tk::DelegatoSchede::schedaDi(elencoStorico->model()->index(0, 0));
        // Only the first ten characters are checked: quantity then the start of the next part.
        QCOMPARE(prestito.righe.at(0).testo.left(10), QStringLiteral("Qta: 2 | D"));
        QCOMPARE(prestito.righe.at(1).testo, QStringLiteral("Scadenza: Nessuna"));
        QCOMPARE(prestito.icona, QStringLiteral("timer"));
        // The list must be tall enough to show the whole first row without scrolling.
        QVERIFY(elencoStorico->height() >= elencoStorico->visualRect(elencoStorico->model()->index(0, 0)).bottom());
        schermata(QStringLiteral("magazzino_dettaglio_storico"));
        QCOMPARE(etichetta(p, "disponibili"), QStringLiteral("Disponibili: 0"));
        // Deleting asks for confirmation in a dialog. Confirming closes the page with true.
        p->eliminaArticolo();
        tk::Dialogo *d = nullptr;
        QTRY_VERIFY((d = visibile<tk::Dialogo>(s.finestra.get(), "dialogoEliminaArticolo")));
        QVERIFY(premi<QPushButton>(d, "confermaElimina"));
        QTRY_VERIFY(attesa.finita());
        QCOMPARE(attesa.valore(), QVariant(true));
        // After the delete, the server answers "no" for the item's photos. Its history is either
        // empty or answered "no".
        QCOMPARE(manda(QStringLiteral("get_paths_immagini_articolo||") + id), QStringLiteral("no"));
        const QString storico = manda(QStringLiteral("get_storico_articolo||") + id);
        QVERIFY2(storico == QLatin1String("[]") || storico == QLatin1String("no"), qPrintable(storico));
    }

    void editorSchermate()
    {
        // Only for screenshots: skipped unless SAETTIX_SCHERMATE is set.
        if (qEnvironmentVariableIsEmpty("SAETTIX_SCHERMATE"))
            QSKIP("SAETTIX_SCHERMATE not set");
        QPointer<EditorArticoloMagazzinoPage> p = apri();
        QVERIFY(p);
        schermata(QStringLiteral("magazzino_editor_vuoto"));
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("foto.jpg")));
        f.open(QIODevice::WriteOnly);
        // 500,000 bytes gives 666,668 base64 characters, three slices. At 1.5 s each, the upload
        // takes about 4.5 s, under the 10 s wait below.
        f.write(QByteArray(500000, 'z'));
        f.close();
        QCoro::waitFor(p->sezioneAllegati()->aggiungiPercorsi({f.fileName()}));
        compila(p, QStringLiteral("Bersaglio"), QStringLiteral("Paglioni"), QStringLiteral("2"));
        s.server.ritardaRisposta(QStringLiteral("carica_file_chunk_magazzino"), 1500);
        salva(p);
        QTRY_VERIFY(visibile<QLabel>(p, "statoInvio")
                    && visibile<QLabel>(p, "statoInvio")->text().startsWith(QStringLiteral("Caricamento foto")));
        schermata(QStringLiteral("magazzino_editor_caricamento"));
        QTRY_VERIFY_WITH_TIMEOUT(!p, 10000);
    }

    // One row per role, with whether that archer may run the item commands.
    void diritti_data()
    {
        QTest::addColumn<QString>("tessera");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("ammesso");
        QTest::newRow("atleta") << "100001" << "atleta123" << false;
        QTest::newRow("contabile") << "100007" << "contabile123" << false;
        QTest::newRow("amministratore") << "100008" << "admin123" << true;
    }
    void diritti()
    {
        QFETCH(QString, tessera);
        QFETCH(QString, password);
        QFETCH(bool, ammesso);
        // The item and its photo are created through the session's own connection. Putting the
        // card number in the name keeps each row's item distinct.
        const QString id = manda(QStringLiteral("aggiungi_articolo_magazzino||Diritti %1||||Varie||2").arg(tessera));
        QCOMPARE(manda(QStringLiteral("carica_file_chunk_magazzino||%1||1_d.jpg||1||1||YWJj").arg(id)), QStringLiteral("ok"));
        // value(0) gives an empty path rather than failing when no photo is listed.
        const QString path = paths(id).value(0);
        // A second, separate connection to the same server, logged in as the row's archer. The
        // login must give a false result to count as done.
        auto c = std::make_shared<Connessione>([](const QString &) {}, s.server.indirizzo().toString());
        QVERIFY(!QCoro::waitFor(prova::collega(c, tessera, password)));
        // The photo download is refused with "No" exactly when the archer is not allowed.
        QCOMPARE(QCoro::waitFor(invia(c, QStringLiteral("scarica_allegato||") + path)) == QLatin1String("No"), !ammesso);
        // The commands run in this order: the photo and item deletes come last, so the earlier
        // commands still have something to act on.
        const QStringList comandi = {
            QStringLiteral("aggiungi_articolo_magazzino||X %1||||Varie||1").arg(tessera),
            QStringLiteral("carica_file_chunk_magazzino||%1||2_e.jpg||1||1||YQ==").arg(id),
            QStringLiteral("get_paths_immagini_articolo||%1").arg(id),
            QStringLiteral("modifica_articolo_magazzino||%1||Y||||Varie||2").arg(id),
            QStringLiteral("elimina_foto_magazzino||%1||%2").arg(id, path),
            QStringLiteral("elimina_articolo_magazzino||%1").arg(id),
        };
        for (const QString &comando : comandi) {
            const QString r = QCoro::waitFor(invia(c, comando));
            // A disallowed archer must get "no" for every command. The allowed one must get any
            // other reply.
            QVERIFY2((r == QLatin1String("no")) != ammesso, qPrintable(comando + " -> " + r));
        }
        // Stops the extra connection so it doesn't outlive the test row.
        QCoro::waitFor(c->stop());
    }
};

// Creates the application and runs the slots. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_MAIN(TestArticoli)
#include "tst_articoli.moc"
