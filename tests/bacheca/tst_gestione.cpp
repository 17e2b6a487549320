// The staff's notice board: the list with selection and deletion, the composer with
// its uploads, cancel and failures, and the staff detail; real widgets offscreen, the
// club server on loopback, the file dialog and the camera replaced.
#include "../supporto/pixel_prova.h"
#include <elenco_prova.h>
#include <giri_prova.h>
#include <schermata_prova.h>
#include <scelta_file_prova.h>
#include <sessione_prova.h>

#include "admin/gestione_bacheca_admin_page.h"
#include "dati_globali.h"
#include "dettaglio_messaggio_bacheca_page.h"
#include "editor_messaggio_bacheca_page.h"
#include "lettura_file.h"
#include "nomi_file.h"
#include "scrittura.h"
#include "sezione_allegati.h"
#include "elenco_messaggi_bacheca.h"
#include "fotocamera.h"
#include "tessera_allegato.h"
#include "trasferimento_a_pacchetti.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/canali.h"
#include "toolkit/card.h"
#include "toolkit/dialoghi.h"
#include "toolkit/messaggi.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/tema.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>


namespace {

// Card number shared by the session and by the archer that init registers; init repeats the same
// digits as a literal inside its JSON.
const QString tessera = QStringLiteral("100005");

using prova::jpeg;

// Collects the commands the server has received whose text begins with `inizio`, keeping their
// arrival order. Tests pass either a bare command name or a name followed by "||".
QStringList comandiCon(const srv::Server &server, const QString &inizio)
{
    QStringList out;
    for (const QString &c : server.comandiRicevuti())
        if (c.startsWith(inizio))
            out << c;
    return out;
}

// The picked files: the file dialog's channel answers with these paths.
using prova::SceltaFile;

} // namespace

// Each test gets a fresh session from init: a loopback server holding a logged-in staff archer,
// and a 420×760 window. Helpers open the list, the composer or the detail on the session's
// navigator, then read back bars, buttons and the messages the server holds. The folder of picked
// files belongs to the test object, so it outlives single tests.
class TestGestioneBacheca : public QObject
{
    Q_OBJECT
private:
    // Rebuilt by init and reset by cleanup, so no page, stored message or received command passes
    // from one test to the next.
    std::unique_ptr<prova::SessioneProva> s;
    // Folder for the files the replaced dialog hands over. Created once for the whole run, so a
    // name reused by a later test is simply rewritten.
    QTemporaryDir file;

    // Texts of every message bar now under the window. Used with contains() when the bar's type
    // does not matter.
    QStringList barre() const
    {
        QStringList t;
        for (tk::BarraMessaggio *b : s->finestra->findChildren<tk::BarraMessaggio *>())
            t << b->testo();
        return t;
    }
    // True only when a bar shows exactly `testo` with type `tipo`; the same words under another
    // type do not count.
    bool barra(const QString &testo, tk::TipoMessaggio tipo) const
    {
        for (tk::BarraMessaggio *b : s->finestra->findChildren<tk::BarraMessaggio *>())
            if (b->testo() == testo && b->tipo() == tipo)
                return true;
        return false;
    }
    // Writes a file into the picked-files folder and returns its path. Names ending in .jpg get a
    // real 200×150 JPEG whatever `byte` says, so crea("b.jpg", 0) still yields a non-empty image.
    // Other files are resized to `byte` bytes, and WriteOnly truncates any earlier file of that
    // name.
    QString crea(const QString &nome, qint64 byte)
    {
        const QString percorso = file.filePath(nome);
        QFile f(percorso);
        f.open(QIODevice::WriteOnly);
        if (nome.endsWith(".jpg"))
            f.write(jpeg({200, 150}));
        else
            f.resize(byte);
        return percorso;
    }
    // First visible push button whose text equals `testo`, or nullptr. QTRY_VERIFY(pulsante(...))
    // therefore waits until a dialog actually shows the button.
    QPushButton *pulsante(const QString &testo) const
    {
        for (QPushButton *b : s->finestra->findChildren<QPushButton *>())
            if (b->text() == testo && b->isVisible())
                return b;
        return nullptr;
    }
    void salva(const QString &nome) { prova::schermata(s->finestra.get(), nome); }
    // The shown staff list, a message's row in it (invalid when not listed) and its card.
    tk::ElencoSchede *e() const { return prova::elenco(s->finestra.get(), "elencoBacheca"); }
    QModelIndex card(qint64 id) const { return prova::rigaConChiave(e(), id); }
    tk::Scheda scheda(qint64 id) const { return tk::DelegatoSchede::schedaDi(card(id)); }
    // Press point one third of the way across the card and at its vertical centre, used for long
    // presses on the card body.
    QPoint punto(qint64 id) const
    {
        const QRect r = e()->visualRect(card(id));
        return {r.left() + r.width() / 3, r.center().y()};
    }
    // Pushes a fresh staff list and returns it at once, before its first load ends; callers wait
    // on the cards with QTRY.
    GestioneBachecaAdminPage *apriLista()
    {
        auto *p = new GestioneBachecaAdminPage;
        s->navigatore->push(p);
        return p;
    }
    // The composer through the list's "Nuovo Messaggio", so that its result reaches the list.
    EditorMessaggioBachecaPage *apriEditoreDallaLista(GestioneBachecaAdminPage *lista)
    {
        (void)QTest::qWaitFor([&] { return !lista->elenco()->inCaricamento(); }, prova::attesaProva);
        // The wait above lets the first load finish before the floating button is clicked. The
        // composer is then looked for on top of the navigator; nullptr comes back if it does not
        // appear within prova::attesaProva, which callers check with QVERIFY(p).
        lista->pulsanteFlottante()->click();
        EditorMessaggioBachecaPage *p = nullptr;
        (void)QTest::qWaitFor([&] { return (p = qobject_cast<EditorMessaggioBachecaPage *>(s->navigatore->cima())); }, prova::attesaProva);
        return p;
    }
    // Pushes a composer that no list opened, for tests that look only at the composer and its
    // attachment section.
    EditorMessaggioBachecaPage *apriEditore()
    {
        auto *p = new EditorMessaggioBachecaPage;
        s->navigatore->push(p);
        return p;
    }
    // Reads one message straight from the server over the shared connection, asking for up to 1000
    // messages from offset 0. Returns an empty Json when the id is absent, which tests check with
    // is_null() to tell a deleted message.
    Json messaggio(qint64 id)
    {
        const QString r = QCoro::waitFor(prova::invia(DatiGlobali::connessione, "get_messaggi_bacheca||1000||0||None"));
        for (const Json &m : Json::parse(r.toStdString()))
            if (m["id_messaggio"] == id)
                return m;
        return Json();
    }
    // A message with `n` small text attachments on disk.
    qint64 conAllegati(int n, const QString &titolo = QStringLiteral("Con allegati"))
    {
        // A placeholder message is added first and the real id is taken as one past it, so the
        // folder and paths exist before the message that names them. The placeholder stays on the
        // board, so on a fresh server it is 1 and this message is 2.
        const qint64 id = s->server.aggiungiMessaggioBacheca("Segnaposto", "x") + 1;
        Json paths = Json::array();
        QDir().mkpath(s->cartella.filePath(QStringLiteral("bacheca/%1").arg(id)));
        for (int i = 0; i < n; ++i) {
            // Both %2 markers take `i`, since arg() fills every copy of the lowest marker; with id
            // 2 and i 0 the path is bacheca/2/170000000000_nota_0.txt.
            const QString path = QStringLiteral("bacheca/%1/17000000000%2_nota_%2.txt").arg(id).arg(i);
            QFile f(s->cartella.filePath(path));
            f.open(QIODevice::WriteOnly);
            f.write("testo");
            paths.push_back(path.toStdString());
        }
        // The paths go to the server as a JSON array dumped to text; the id returned is the one
        // the folder above was made for.
        return s->server.aggiungiMessaggioBacheca(titolo, "Testo del messaggio", QString::fromStdString(paths.dump()));
    }
    // Stops the server once it has received the n-th board slice from now, before its reply.
    QMetaObject::Connection fermaAllaFetta(int n)
    {
        // Slice replies are held back 100 ms, so the stop can run before the n-th slice is
        // answered. The stop is queued with a zero timer when that slice arrives.
        s->server.ritardaRisposta("carica_file_chunk_bacheca", 100);
        // Slices received earlier, for example in previous rounds of the same test, are counted
        // first so only later ones reach `n`. With 2 earlier and n = 2, the stop comes at the
        // fourth slice overall.
        const int prima = int(comandiCon(s->server, "carica_file_chunk_bacheca").size());
        // The connection is returned so the caller can disconnect it once its pick is over, before
        // the server is restarted.
        return connect(&s->server, &srv::Server::comandoRicevuto, this, [this, n, prima](const QString &c) {
            if (c.startsWith("carica_file_chunk_bacheca") && comandiCon(s->server, "carica_file_chunk_bacheca").size() == prima + n)
                QTimer::singleShot(0, this, [this] { s->server.ferma(); });
        });
    }
    // Again on its data: on the same address while it is free, else on another one of the
    // pool (tests of other programs may take it meanwhile), the channel following.
    bool riavvia(const QHostAddress &indirizzo, QString *errore)
    {
        // Options are rebuilt from the same session folder, so the restarted server finds the
        // messages and files stored before the stop.
        srv::Opzioni o = srv::prova::opzioniProva(s->cartella.path());
        o.indirizzo = indirizzo;
        o.hostComandi = indirizzo.toString();
        // If the old address cannot be taken, any loopback address is tried with default test
        // options. Only when both attempts fail does riavvia return false, with `errore` filled by
        // the failing call.
        if (!s->server.avvia(o, errore)
            && !srv::prova::avviaSuLoopback(s->server, srv::prova::opzioniProva(s->cartella.path()), errore))
            return false;
        // Back on `indirizzo` after a round elsewhere: the channel follows either way.
        DatiGlobali::connessione->host = s->server.indirizzo().toString();
        return true;
    }
    // The page is built from the message as the server now holds it. After its attachment section
    // ends its first work, received commands are cleared, so tests count only what their own
    // actions send.
    DettaglioMessaggioBachecaPage *apriDettaglio(qint64 id)
    {
        auto *p = new DettaglioMessaggioBachecaPage(messaggio(id));
        s->navigatore->push(p);
        (void)QTest::qWaitFor([&] { return !p->sezioneAllegati()->occupata(); }, prova::attesaProva);
        s->server.svuotaComandiRicevuti();
        return p;
    }

private slots:
    void init()
    {
        // Animations are switched off before any page exists.
        tk::GestoreTema::impostaAnimazioni(false);
        s = std::make_unique<prova::SessioneProva>(tessera, QStringLiteral("segreta"));
        QString errore;
        // QVERIFY2 ends the test with the error the server reported if it cannot start.
        QVERIFY2(s->avviaServer(Json{{"tessera", "100005"}}, &errore), qPrintable(errore));
        s->server.aggiungiArciere(tessera, s->password, QStringLiteral("Gb_"), R"({"tessera":"100005"})");
        // The session is opened in a 420×760 window. Its own start-up commands are then cleared so
        // each test's counts begin at zero.
        QVERIFY2(s->apriSessione(Json{{"tessera", "100005"}}, {420, 760}, &errore), qPrintable(errore));
        s->server.svuotaComandiRicevuti();
    }
    void cleanup()
    {
        // The session is closed while the object still exists; then the pointer is reset so init
        // can build the next one.
        s->chiudiSessione();
        s.reset();
    }

    // ---- staff list

    void selezioneEdEliminazioneInOrdine()
    {
        // Ten messages on a fresh server take ids 1 to 10, which the card lookups below rely on.
        for (int i = 1; i <= 10; ++i)
            s->server.aggiungiMessaggioBacheca(QStringLiteral("Avviso %1").arg(i), "Testo");
        GestioneBachecaAdminPage *p = apriLista();
        QTRY_VERIFY(card(7).isValid() && card(3).isValid() && card(9).isValid());
        QCOMPARE(p->elenco()->campoRicerca()->placeholderText(), QString("Cerca un messaggio per titolo..."));
        QVERIFY(prova::haPulsante(e(), card(7), "menu"));
        // Outside selection mode a card has a menu button and no checkbox.
        QVERIFY(!scheda(7).casella.has_value());
        salva("bacheca_staff");

        // "Seleziona" from the menu, then taps in selection mode.
        prova::azioneMenu(e(), 7, "voceSeleziona")->trigger();
        QVERIFY(p->modalitaSelezione());
        // In selection mode, both a tap on the card body and a tap on its checkbox add the card.
        // The order is kept as picked (7, 3, 9), not sorted.
        prova::clicca(e(), card(3));
        prova::clicca(e(), card(9), "casella");
        QCOMPARE(p->selezionati(), (QList<qint64>{7, 3, 9}));
        QTRY_COMPARE(p->barraTitolo()->titolo(), QString("3 Selezionati"));
        // Once selecting, the cards lose their menu button.
        QTRY_VERIFY(!prova::haPulsante(e(), card(7), "menu"));
        QVERIFY(scheda(3).selezionata && !scheda(4).selezionata);
        QVERIFY(scheda(9).casella.value_or(false));
        salva("bacheca_staff_selezione");

        // Cleared so the delete checks see only the three deletes and the reload.
        s->server.svuotaComandiRicevuti();
        // The first action of the title bar opens the delete confirmation.
        p->barraTitolo()->pulsantiAzione().first()->click();
        QTRY_VERIFY(s->finestra->findChild<tk::Dialogo *>());
        auto *d = s->finestra->findChild<tk::Dialogo *>();
        QCOMPARE(d->etichettaTitolo()->text(), QString("Elimina Selezionati"));
        QVERIFY(d->findChildren<QLabel *>().size() > 1);
        bool conta = false;
        for (QLabel *l : d->findChildren<QLabel *>())
            conta |= l->text() == "Sei sicuro di voler eliminare 3 messaggi selezionati?";
        QVERIFY(conta);
        // With several messages selected, the dialog offers "Elimina Tutti".
        QPushButton *tutti = pulsante("Elimina Tutti");
        QVERIFY(tutti);
        tutti->click();
        // Waiting for the single reload means the deletes are done. They went out in selection
        // order; the reload of 25 from offset 0 is the last command, after which selection mode
        // has ended and the plain title is back.
        QTRY_COMPARE(comandiCon(s->server, "get_messaggi_bacheca||").size(), 1);
        QCOMPARE(comandiCon(s->server, "elimina_messaggio_bacheca||"),
                 (QStringList{"elimina_messaggio_bacheca||7", "elimina_messaggio_bacheca||3", "elimina_messaggio_bacheca||9"}));
        const QStringList tuttiComandi = s->server.comandiRicevuti();
        QCOMPARE(tuttiComandi.last(), QString("get_messaggi_bacheca||25||0||None"));
        QVERIFY(!p->modalitaSelezione());
        QTRY_VERIFY(card(8).isValid() && !card(7).isValid());
        QCOMPARE(p->barraTitolo()->titolo(), QString("Bacheca Società"));
    }

    void pressioneLungaSullUnicoSelezionatoEsce()
    {
        s->server.aggiungiMessaggioBacheca("Unico", "Testo");
        GestioneBachecaAdminPage *p = apriLista();
        QTRY_VERIFY(card(1).isValid());
        // The first long press selects the only card. The second press on that same sole selected
        // card deselects it and leaves selection mode. Each release follows its press.
        for (bool atteso : {true, false}) {
            QTest::mousePress(e()->viewport(), Qt::LeftButton, {}, punto(1));
            QTRY_COMPARE(p->selezionati().size(), atteso ? 1 : 0);
            QCOMPARE(p->modalitaSelezione(), atteso);
            QTest::mouseRelease(e()->viewport(), Qt::LeftButton, {}, punto(1));
        }
        QVERIFY(qobject_cast<GestioneBachecaAdminPage *>(s->navigatore->cima()));   // no tap after the long press
        QTRY_COMPARE(p->barraTitolo()->titolo(), QString("Bacheca Società"));
    }

    void eliminaSingoloDalMenu()
    {
        s->server.aggiungiMessaggioBacheca("Primo", "Testo");
        s->server.aggiungiMessaggioBacheca("Secondo", "Testo");
        apriLista();
        QTRY_VERIFY(card(2).isValid());
        prova::azioneMenu(e(), 2, "voceElimina")->trigger();
        QTRY_VERIFY(pulsante("Elimina"));
        QCOMPARE(s->finestra->findChild<tk::Dialogo *>()->etichettaTitolo()->text(), QString("Elimina"));
        s->server.svuotaComandiRicevuti();
        pulsante("Elimina")->click();
        // One reload follows the single delete of id 2, after which card 1 stays and card 2 is
        // gone.
        QTRY_COMPARE(comandiCon(s->server, "get_messaggi_bacheca||").size(), 1);
        QCOMPARE(comandiCon(s->server, "elimina_messaggio_bacheca||"), QStringList{"elimina_messaggio_bacheca||2"});
        QTRY_VERIFY(card(1).isValid() && !card(2).isValid());
    }

    void ricaricaSoloAlRitornoVero()
    {
        // conAllegati(1) makes the placeholder message 1 and this one message 2, with one
        // attachment to delete later.
        const qint64 id = conAllegati(1);
        GestioneBachecaAdminPage *p = apriLista();
        QTRY_VERIFY(card(id).isValid());
        // The composer left by back: nothing reloads.
        p->pulsanteFlottante()->click();
        QTRY_VERIFY(qobject_cast<EditorMessaggioBachecaPage *>(s->navigatore->cima()));
        s->server.svuotaComandiRicevuti();
        s->navigatore->indietro();
        QTRY_COMPARE(s->navigatore->cima(), p);
        // The commands received ahead of the probe must include no list load, so a late reload
        // would still be caught here.
        QCOMPARE(prova::ricevutiPrimaDellaSonda(s->server).filter(QStringLiteral("get_messaggi_bacheca||")), QStringList());
        // The detail after a change: one reload.
        prova::clicca(e(), card(id));
        DettaglioMessaggioBachecaPage *d = nullptr;
        QTRY_VERIFY((d = qobject_cast<DettaglioMessaggioBachecaPage *>(s->navigatore->cima())));
        QTRY_VERIFY(!d->sezioneAllegati()->occupata());
        // Management mode is switched on so the first attachment can be deleted directly from the
        // section.
        d->sezioneAllegati()->impostaGestione(true);
        QCoro::waitFor(d->sezioneAllegati()->elimina(d->sezioneAllegati()->elenco().first().path));
        QTRY_VERIFY(!d->sezioneAllegati()->occupata());
        s->server.svuotaComandiRicevuti();
        s->navigatore->indietro();
        // Leaving a detail that changed something reloads the list exactly once, with the list's
        // own first page of 25.
        QTRY_COMPARE(comandiCon(s->server, "get_messaggi_bacheca||"), QStringList{"get_messaggi_bacheca||25||0||None"});
    }

    // ---- composer

    void pubblicaConTestoSemplice_data()
    {
        // An empty `atteso` marks input the composer must refuse without sending. "||" inside
        // becomes a space, while outer spaces and single bars at the edges go: "Gara||Sociale" is
        // sent as "Gara Sociale" and "|Gara|" as "Gara". A title of spaces, a text of only "||" or
        // a title of one bar leaves nothing, so it is refused.
        QTest::addColumn<QString>("titolo");
        QTest::addColumn<QString>("testo");
        QTest::addColumn<QString>("atteso");
        QTest::newRow("barre e spazi") << "Gara||Sociale" << " Ciao " << "aggiungi_messaggio_bacheca||Gara Sociale||Ciao||[]";
        QTest::newRow("barra al bordo") << "|Gara|" << "Ciao|" << "aggiungi_messaggio_bacheca||Gara||Ciao||[]";
        QTest::newRow("titolo di spazi") << "   " << "Ciao" << "";
        QTest::newRow("solo barre") << "Gara" << "||" << "";
        QTest::newRow("una barra") << "|" << "Ciao" << "";
    }
    void pubblicaConTestoSemplice()
    {
        QFETCH(QString, titolo);
        QFETCH(QString, testo);
        QFETCH(QString, atteso);
        // The composer is opened from the list so that, after publishing, the list is back on top
        // and reloads to show message 1.
        GestioneBachecaAdminPage *lista = apriLista();
        EditorMessaggioBachecaPage *p = apriEditoreDallaLista(lista);
        QVERIFY(p);
        p->campoTitolo()->setText(titolo);
        p->campoTesto()->setPlainText(testo);
        QPushButton *pubblica = nullptr;
        QTRY_VERIFY((pubblica = prova::visibile<QPushButton>(s->finestra.get(), "pulsantePubblica")));
        pubblica->click();
        // Refused input shows the bar, sends no add command and keeps the composer on top.
        if (atteso.isEmpty()) {
            QTRY_VERIFY(barre().contains("Titolo e testo obbligatori."));
            QCOMPARE(comandiCon(s->server, "aggiungi_messaggio_bacheca").size(), 0);
            QCOMPARE(s->navigatore->cima(), p);
            return;
        }
        QTRY_COMPARE(s->navigatore->cima(), lista);
        QCOMPARE(comandiCon(s->server, "aggiungi_messaggio_bacheca"), QStringList{atteso});
        QVERIFY(barra("Messaggio pubblicato!", tk::TipoMessaggio::Successo));
        QTRY_VERIFY(card(1).isValid());
    }

    void limitiDiDimensioneENumero()
    {
        EditorMessaggioBachecaPage *p = apriEditore();
        SceltaFile scelta;
        // A file of exactly LetturaFile::dimensioneMassima is accepted; one byte more is refused
        // with a warning naming the file.
        scelta.percorsi = {crea("giusto.pdf", LetturaFile::dimensioneMassima), crea("troppo.pdf", LetturaFile::dimensioneMassima + 1)};
        QCoro::waitFor(p->sezioneAllegati()->_selezionaFile());
        QCOMPARE(p->sezioneAllegati()->conteggio(), 1);
        QCOMPARE(p->sezioneAllegati()->inAttesa()[0].nome, QString("giusto.pdf"));
        QVERIFY(barra("troppo.pdf supera i 20MB.", tk::TipoMessaggio::Avviso));

        scelta.percorsi.clear();
        // Seven more make 8. Of the next four picks only two fit, so a.txt and b.jpg bring the
        // count to 10. c.txt and d.txt are dropped without the "Massimo 10" bar.
        for (int i = 0; i < 7; ++i)
            scelta.percorsi << crea(QStringLiteral("f%1.txt").arg(i), 10);
        QCoro::waitFor(p->sezioneAllegati()->_selezionaFile());
        QCOMPARE(p->sezioneAllegati()->conteggio(), 8);
        scelta.percorsi = {crea("a.txt", 1), crea("b.jpg", 0), crea("c.txt", 1), crea("d.txt", 1)};
        QCoro::waitFor(p->sezioneAllegati()->_selezionaFile());
        QCOMPARE(p->sezioneAllegati()->conteggio(), 10);
        QCOMPARE(p->sezioneAllegati()->inAttesa()[9].nome, QString("b.jpg"));
        QVERIFY(!barre().contains("Massimo 10 file ammessi."));
        QTRY_COMPARE(prova::testoVisibile<QLabel>(s->finestra.get(), "titoloAllegati"), QString("Allegati (10/10):"));
        QTRY_COMPARE(s->finestra->findChildren<TesseraAllegato *>().size(), 10);
        salva("editor_modulo");

        // scelta.percorsi still holds the four files of the previous pick. With 10 already queued,
        // this pick shows the "Massimo 10" bar, and the camera is refused before it is asked for a
        // picture.
        QCoro::waitFor(p->sezioneAllegati()->_selezionaFile());
        QVERIFY(barre().contains("Massimo 10 file ammessi."));
        {
            fotocamera::Sostituzione camera(jpeg({64, 48}));
            QCoro::waitFor(p->sezioneAllegati()->_scattaNuovaFoto());
            QCOMPARE(camera.chiamate(), 0);   // refused before the camera opens
        }
        QCOMPARE(p->sezioneAllegati()->conteggio(), 10);
    }

    void dueFileInOrdineConProgressi()
    {
        EditorMessaggioBachecaPage *p = apriEditore();
        SceltaFile scelta;
        // uno.pdf is 262144 / 4 * 3 + 1 = 196609 bytes, one more than the 196608 that make one
        // slice, so it goes in two slices. due.txt and the photo take one slice each.
        scelta.percorsi = {crea("uno.pdf", 262144 / 4 * 3 + 1), crea("due.txt", 10)};
        QCoro::waitFor(p->sezioneAllegati()->_selezionaFile());
        {
            // The replacement camera returns a 1600×1200 picture; it is scaled down before upload.
            fotocamera::Sostituzione camera(jpeg({1600, 1200}));
            QCoro::waitFor(p->sezioneAllegati()->_scattaNuovaFoto());
        }
        QCOMPARE(p->sezioneAllegati()->conteggio(), 3);
        QVERIFY(p->sezioneAllegati()->inAttesa()[2].nome.startsWith("Foto_Scattata_"));
        p->campoTitolo()->setText("Con file");
        p->campoTesto()->setPlainText("Vedi allegati");
        // A state is recorded on each rebuild during publishing, skipping repeats. mid(1) leaves
        // the first recorded state out of the comparison.
        QStringList stati;
        connect(p, &tk::Pagina::ricostruita, this, [&] {
            if (p->pubblicazione() && (stati.isEmpty() || stati.last() != p->sezioneAllegati()->stato()))
                stati << p->sezioneAllegati()->stato();
        });
        QCoro::waitFor(p->salvaMessaggio());
        QCOMPARE(stati.mid(1), (QStringList{"Caricamento file 1 di 3...\n(Pacchetto 1 di 2)",
                                            "Caricamento file 1 di 3...\n(Pacchetto 2 di 2)",
                                            "Caricamento file 2 di 3...\n(Pacchetto 1 di 1)",
                                            "Caricamento file 3 di 3...\n(Pacchetto 1 di 1)"}));
        // Slices for message 1 carry the stored name ending in the picked one, then part number
        // and part count, e.g. "_uno.pdf||2||2||" for the second of two.
        const QStringList fette = comandiCon(s->server, "carica_file_chunk_bacheca||1||");
        QCOMPARE(fette.size(), 4);
        QVERIFY(fette[0].contains("_uno.pdf||1||2||") && fette[1].contains("_uno.pdf||2||2||"));
        QVERIFY(fette[2].contains("_due.txt||1||1||") && fette[3].contains("_Foto_Scattata_"));
        const Json paths = Json::parse(messaggio(1)["paths_allegati"].get<std::string>());
        QCOMPARE(paths.size(), size_t(3));
        // The photo was prepared: at most 1024 pixels wide.
        QFile foto(s->cartella.filePath(QString::fromStdString(paths[2].get<std::string>())));
        QVERIFY(foto.open(QIODevice::ReadOnly));
        QCOMPARE(QImage::fromData(foto.readAll()).width(), 1024);
    }

    // Annulla while the message is created, and Annulla or back during the second
    // slice of the first of two files: that slice completes, nothing more leaves.
    void annullaDurantePubblicazione_data()
    {
        // `quando` is the command whose arrival triggers the cancel, and `fette` the slices the
        // server should have seen in the end. That is none when cancelled during creation, and two
        // when stopped at the second slice of grande.pdf.
        QTest::addColumn<QString>("quando");
        QTest::addColumn<bool>("indietro");
        QTest::addColumn<int>("fette");
        QTest::newRow("creazione") << "aggiungi_messaggio_bacheca" << false << 0;
        QTest::newRow("seconda fetta") << "carica_file_chunk_bacheca" << false << 2;
        QTest::newRow("indietro") << "carica_file_chunk_bacheca" << true << 2;
    }
    void annullaDurantePubblicazione()
    {
        QFETCH(QString, quando);
        QFETCH(bool, indietro);
        QFETCH(int, fette);
        GestioneBachecaAdminPage *lista = apriLista();
        EditorMessaggioBachecaPage *p = apriEditoreDallaLista(lista);
        QVERIFY(p);
        SceltaFile scelta;
        // grande.pdf is 3 × 196608 bytes, three slices, so stopping at the second leaves its third
        // unsent and piccolo.txt never starts.
        scelta.percorsi = {crea("grande.pdf", 3 * 196608), crea("piccolo.txt", 5)};
        QCoro::waitFor(p->sezioneAllegati()->_selezionaFile());
        p->campoTitolo()->setText("Titolo");
        p->campoTesto()->setPlainText("Testo");
        s->server.svuotaComandiRicevuti();
        // The delayed reply keeps the triggering command pending while Annulla or back is pressed.
        s->server.ritardaRisposta(quando, 150);
        // The trigger fires at the first add command, or at the second slice command.
        const int attese = quando == "aggiungi_messaggio_bacheca" ? 1 : 2;
        // Tied to p, so the handler goes with the composer. It runs inside the server's signal and
        // either goes back or clicks the visible Annulla button. In the slice cases it first
        // queues a screenshot.
        connect(&s->server, &srv::Server::comandoRicevuto, p, [&, p](const QString &c) {
            if (c.startsWith(quando) && comandiCon(s->server, quando).size() == attese) {
                if (indietro) {
                    s->navigatore->indietro();
                } else {
                    if (quando != "aggiungi_messaggio_bacheca")
                        QTimer::singleShot(0, this, [this] { salva("editor_pubblicazione"); });
                    QPushButton *annulla = prova::visibile<QPushButton>(s->finestra.get(), "annullaInvio");
                    QVERIFY(annulla);
                    annulla->click();
                }
            }
        });
        // Not awaited: the cancel happens while this publication runs, so the test waits on the
        // navigator instead.
        p->salvaMessaggio();
        QTRY_COMPARE(s->navigatore->cima(), lista);
        QTRY_VERIFY(barra("Upload annullato.", tk::TipoMessaggio::Avviso));
        QTRY_COMPARE(comandiCon(s->server, "get_messaggi_bacheca||").size(), 1);
        // A further slice would leave on the delayed reply of the last one: past it, the
        // channel's next command comes before any.
        QVERIFY(prova::dopoIlTimer(std::chrono::milliseconds(200)));
        (void)prova::ricevutiPrimaDellaSonda(s->server);
        // One add and `fette` slices in the end. Message 1 exists but holds no paths, whether the
        // cancel came during creation or mid-file.
        QCOMPARE(comandiCon(s->server, "aggiungi_messaggio_bacheca").size(), 1);
        QCOMPARE(comandiCon(s->server, "carica_file_chunk_bacheca").size(), fette);
        QCOMPARE(QString::fromStdString(messaggio(1)["paths_allegati"].get<std::string>()), QString("[]"));
        QVERIFY(!barre().contains("Messaggio pubblicato!"));
    }

    void rispostaNonValidaTieneIlModulo_data()
    {
        QTest::addColumn<QString>("risposta");
        QTest::newRow("zero") << "0";
        QTest::newRow("testo") << "abc";
        QTest::newRow("caduta") << "";
    }
    void rispostaNonValidaTieneIlModulo()
    {
        QFETCH(QString, risposta);
        EditorMessaggioBachecaPage *p = apriEditore();
        SceltaFile scelta;
        scelta.percorsi = {crea("uno.txt", 5)};
        QCoro::waitFor(p->sezioneAllegati()->_selezionaFile());
        p->campoTitolo()->setText("Titolo");
        p->campoTesto()->setPlainText("Testo");
        // The empty row drops the connection on the add command and on its resend. The other rows
        // answer with a fixed text that is not accepted as a new id.
        if (risposta.isEmpty())
            s->server.chiudiDopoRicezione("aggiungi_messaggio_bacheca", 2);   // the resend fails too
        else
            s->server.rispostaFissa("aggiungi_messaggio_bacheca", risposta);
        QCoro::waitFor(p->salvaMessaggio());
        QVERIFY(barra("Errore durante il salvataggio", tk::TipoMessaggio::Errore));
        QCOMPARE(s->navigatore->cima(), p);
        // The failure leaves the form as it was: publishing over, title and queued file kept, and
        // no slice sent.
        QVERIFY(!p->pubblicazione());
        QCOMPARE(p->campoTitolo()->text(), QString("Titolo"));
        QCOMPARE(p->sezioneAllegati()->conteggio(), 1);
        QCOMPARE(comandiCon(s->server, "carica_file_chunk_bacheca").size(), 0);
        QVERIFY(!barre().contains("Messaggio pubblicato!"));
    }

    // The server stops during the second slice of the first file: the message stands
    // without files. Restarted, "Pubblica" sends the files to that same message.
    void guasto_serverFermatoAMetaNonCreaDueMessaggi()
    {
        // A new message with two queued files; the server is stopped with a zero timer after the
        // second slice arrives, while that slice's reply is held back 100 ms.
        GestioneBachecaAdminPage *lista = apriLista();
        EditorMessaggioBachecaPage *p = apriEditoreDallaLista(lista);
        QVERIFY(p);
        SceltaFile scelta;
        scelta.percorsi = {crea("grande.pdf", 3 * 196608), crea("piccolo.txt", 5)};
        QCoro::waitFor(p->sezioneAllegati()->_selezionaFile());
        p->campoTitolo()->setText("Una volta sola");
        p->campoTesto()->setPlainText("Testo");
        const QHostAddress indirizzo = s->server.indirizzo();
        s->server.ritardaRisposta("carica_file_chunk_bacheca", 100);
        const QMetaObject::Connection ferma = connect(&s->server, &srv::Server::comandoRicevuto, p, [&](const QString &c) {
            if (c.startsWith("carica_file_chunk_bacheca") && comandiCon(s->server, "carica_file_chunk_bacheca").size() == 2)
                QTimer::singleShot(0, this, [this] { s->server.ferma(); });
        });
        QCoro::waitFor(p->salvaMessaggio());
        QVERIFY(barra("Errore durante il salvataggio", tk::TipoMessaggio::Errore));
        QCOMPARE(s->navigatore->cima(), p);
        QVERIFY(!p->pubblicazione());
        // The message was created before the stop, so its id is kept; neither file counts as sent
        // and both stay queued.
        QVERIFY(p->idMessaggioCreato());
        const qint64 id = *p->idMessaggioCreato();
        QCOMPARE(int(p->sezioneAllegati()->inviati().size()), 0);
        QCOMPARE(p->sezioneAllegati()->conteggio(), 2);
        disconnect(ferma);

        QString errore;
        QVERIFY2(riavvia(indirizzo, &errore), qPrintable(errore));
        s->server.svuotaComandiRicevuti();
        // Publishing again sends no add command: the files go to the kept id, and the board ends
        // with one message of this title.
        p->salvaMessaggio();
        QTRY_COMPARE(s->navigatore->cima(), lista);
        QTRY_VERIFY(barra("Messaggio pubblicato!", tk::TipoMessaggio::Successo));
        QCOMPARE(comandiCon(s->server, "aggiungi_messaggio_bacheca").size(), 0);
        int stessoTitolo = 0;
        const QString r = QCoro::waitFor(prova::invia(DatiGlobali::connessione, "get_messaggi_bacheca||1000||0||None"));
        for (const Json &m : Json::parse(r.toStdString()))
            stessoTitolo += m["titolo"] == "Una volta sola";
        QCOMPARE(stessoTitolo, 1);
        QVERIFY(!messaggio(id).is_null());
        const Json paths = Json::parse(messaggio(id)["paths_allegati"].get<std::string>());
        QCOMPARE(paths.size(), size_t(2));
        QVERIFY(QString::fromStdString(paths[0].get<std::string>()).endsWith("_grande.pdf"));
        QFile grande(s->cartella.filePath(QString::fromStdString(paths[0].get<std::string>())));
        // The stored grande.pdf is 589824 bytes, the size of the picked file, so slices of the
        // failed round add nothing to it.
        QCOMPARE(grande.size(), qint64(3 * 196608));
    }

    // Leaving the composer after a failed upload asks: keep the message without the
    // missing files, or delete it; a changed title reaches the same message on a retry.
    void lasciareDopoUnCaricamentoFallitoChiede_data()
    {
        QTest::addColumn<QString>("scelta");
        QTest::addColumn<bool>("resta");
        QTest::newRow("tieni") << "Tieni" << true;
        QTest::newRow("elimina") << "Elimina" << false;
    }
    void lasciareDopoUnCaricamentoFallitoChiede()
    {
        QFETCH(QString, scelta);
        QFETCH(bool, resta);
        GestioneBachecaAdminPage *lista = apriLista();
        EditorMessaggioBachecaPage *p = apriEditoreDallaLista(lista);
        QVERIFY(p);
        // This local `file` hides the member folder only in this test; crea still writes into the
        // member.
        SceltaFile file;
        file.percorsi = {crea("primo.txt", 5), crea("secondo.txt", 5)};
        QCoro::waitFor(p->sezioneAllegati()->_selezionaFile());
        p->campoTitolo()->setText("Prima");
        p->campoTesto()->setPlainText("Testo");
        // The first file goes whole; the second one and its resend find the connection dropped.
        s->server.ritardaRisposta("carica_file_chunk_bacheca", 100);
        const QMetaObject::Connection caduta = connect(&s->server, &srv::Server::comandoRicevuto, p, [&](const QString &c) {
            if (c.startsWith("carica_file_chunk_bacheca") && comandiCon(s->server, "carica_file_chunk_bacheca").size() == 1)
                QTimer::singleShot(0, this, [this] { s->server.chiudiDopoRicezione("carica_file_chunk_bacheca", 2); });
        });
        QCoro::waitFor(p->salvaMessaggio());
        QVERIFY(barra("Errore durante il salvataggio", tk::TipoMessaggio::Errore));
        QCOMPARE(int(p->sezioneAllegati()->inviati().size()), 1);
        disconnect(caduta);
        // The created id is read now, so the retry and the final choice can be checked against
        // this same message.
        const qint64 id = *p->idMessaggioCreato();

        // A retry with a changed title: the same message takes it, the file fails again.
        p->campoTitolo()->setText("Dopo");
        // The same two drops again: the retry reaches the message, but the second file fails once
        // more.
        s->server.chiudiDopoRicezione("carica_file_chunk_bacheca", 2);
        QCoro::waitFor(p->salvaMessaggio());
        QCOMPARE(s->navigatore->cima(), p);
        // Still one add command in total, as commands were not cleared; the new title went to the
        // existing message.
        QCOMPARE(comandiCon(s->server, "aggiungi_messaggio_bacheca").size(), 1);
        QCOMPARE(QString::fromStdString(messaggio(id)["titolo"].get<std::string>()), QString("Dopo"));
        QCOMPARE(int(p->sezioneAllegati()->inviati().size()), 1);

        // Going back with a file unsent opens the choice dialog, and the composer stays on top
        // until a button is pressed.
        s->navigatore->indietro();
        tk::Dialogo *d = nullptr;
        QTRY_VERIFY((d = prova::visibile<tk::Dialogo>(s->finestra.get(), "dialogoMessaggioIncompleto")));
        QCOMPARE(s->navigatore->cima(), p);
        QPushButton *b = nullptr;
        for (QPushButton *a : d->azioni())
            if (a->text() == scelta)
                b = a;
        QVERIFY(b);
        b->click();
        QTRY_COMPARE(s->navigatore->cima(), lista);
        // "Tieni" keeps the message with only primo.txt; "Elimina" removes it from the server and
        // from the reloaded list.
        QCOMPARE(messaggio(id).is_null(), !resta);
        if (resta) {
            const Json paths = Json::parse(messaggio(id)["paths_allegati"].get<std::string>());
            QCOMPARE(paths.size(), size_t(1));
            QVERIFY(QString::fromStdString(paths[0].get<std::string>()).endsWith("_primo.txt"));
        }
        // The list shows what the server holds.
        QTRY_VERIFY(!lista->elenco()->inCaricamento());
        QCOMPARE(card(id).isValid(), resta);
    }

    // ---- staff detail

    void modificaTesto()
    {
        const qint64 id = conAllegati(0, "Titolo vecchio");
        DettaglioMessaggioBachecaPage *p = apriDettaglio(id);
        // With the reply fixed to "no", the save is refused, and the refusal is shown.
        s->server.rispostaFissa("modifica_messaggio_bacheca", "no");
        p->apriModificaTesto();
        QTRY_VERIFY(prova::visibile<QLineEdit>(s->finestra.get(), "modificaTitolo"));
        prova::visibile<QLineEdit>(s->finestra.get(), "modificaTitolo")->clear();
        // The title is emptied, and the text has outer spaces and an inner "||".
        prova::visibile<QPlainTextEdit>(s->finestra.get(), "modificaTesto")->setPlainText(" Nuovo||testo ");
        salva("dettaglio_staff_modifica");
        pulsante("Salva")->click();
        QTRY_COMPARE(comandiCon(s->server, "modifica_messaggio_bacheca").size(), 1);
        QTRY_VERIFY(pulsante("Salva") && pulsante("Salva")->isEnabled());
        QVERIFY(prova::visibile<QLineEdit>(s->finestra.get(), "modificaTitolo"));   // kept open
        QVERIFY(!p->modificato());
        QTRY_VERIFY(barra(testoRifiuto(), tk::TipoMessaggio::Errore));   // the refusal is shown

        // Clearing the fixed reply lets the server answer for real. The text arrives as "Nuovo
        // testo" after the same cleanup as in the composer, and an empty title is accepted here.
        s->server.rispostaFissa("modifica_messaggio_bacheca", std::nullopt);
        pulsante("Salva")->click();
        QTRY_VERIFY(!prova::visibile<QLineEdit>(s->finestra.get(), "modificaTitolo"));
        QCOMPARE(comandiCon(s->server, "modifica_messaggio_bacheca").last(),
                 QStringLiteral("modifica_messaggio_bacheca||%1||||Nuovo testo").arg(id));
        QCOMPARE(QString::fromStdString(messaggio(id)["titolo"].get<std::string>()), QString(""));
        QVERIFY(p->modificato());
        QCOMPARE(json::testo(p->msgData(), "testo"), QString("Nuovo testo"));
    }

    void allegaFinoADieci()
    {
        // Eight stored attachments leave room for two of the four picks.
        const qint64 id = conAllegati(8);
        DettaglioMessaggioBachecaPage *p = apriDettaglio(id);
        SceltaFile scelta;
        scelta.percorsi = {crea("grosso.pdf", LetturaFile::dimensioneMassima + 1), crea("a.txt", 3), crea("b.jpg", 0),
                           crea("c.txt", 3)};
        p->sezioneAllegati()->impostaGestione(true);
        QCoro::waitFor(p->sezioneAllegati()->_selezionaFile());
        QTRY_VERIFY(!p->sezioneAllegati()->occupata());
        QVERIFY(barre().isEmpty());   // the oversized file skipped silently
        const QStringList fette = comandiCon(s->server, "carica_file_chunk_bacheca");
        QCOMPARE(fette.size(), 2);
        QVERIFY(fette[0].contains("_a.txt||1||1||") && fette[1].contains("_b.jpg||1||1||"));
        // After the upload, attachments are read back with a reload of up to 200 messages. The
        // section ends with 10 attachments and leaves management mode.
        QVERIFY(comandiCon(s->server, "get_messaggi_bacheca").contains("get_messaggi_bacheca||200||0||None"));
        QCOMPARE(p->sezioneAllegati()->elenco().size(), 10);
        QVERIFY(p->modificato() && !p->sezioneAllegati()->gestione());
        QTRY_COMPARE(s->finestra->findChildren<TesseraAllegato *>().size(), 10);
        salva("dettaglio_staff");
        // Picking again with 10 stored shows the "Massimo 10" bar even in the detail.
        p->sezioneAllegati()->impostaGestione(true);
        QCoro::waitFor(p->sezioneAllegati()->_selezionaFile());
        QVERIFY(barre().contains("Massimo 10 file ammessi."));
        salva("dettaglio_staff_gestione");
    }

    // An upload that fails after its first file keeps the rest: "Riprova" sends only
    // that, and the message holds each file once.
    void guasto_caricamentoFallitoNonRipeteIFile()
    {
        const qint64 id = conAllegati(0);
        DettaglioMessaggioBachecaPage *p = apriDettaglio(id);
        SceltaFile scelta;
        scelta.percorsi = {crea("primo.txt", 3), crea("secondo.txt", 3)};
        p->sezioneAllegati()->impostaGestione(true);
        // As in the composer, replies are held 100 ms. Once the first slice is in, the server
        // drops the second file and its resend.
        s->server.ritardaRisposta("carica_file_chunk_bacheca", 100);
        const QMetaObject::Connection caduta = connect(&s->server, &srv::Server::comandoRicevuto, p, [&](const QString &c) {
            if (c.startsWith("carica_file_chunk_bacheca") && comandiCon(s->server, "carica_file_chunk_bacheca").size() == 1)
                QTimer::singleShot(0, this, [this] { s->server.chiudiDopoRicezione("carica_file_chunk_bacheca", 2); });
        });
        QCoro::waitFor(p->sezioneAllegati()->_selezionaFile());
        disconnect(caduta);
        QTRY_VERIFY(barra("Errore durante il caricamento degli allegati.", tk::TipoMessaggio::Errore));
        QVERIFY(!p->sezioneAllegati()->occupata());
        QVERIFY(p->modificato());
        // Only the unsent file stays waiting; the sent one is already part of the message.
        QCOMPARE(p->sezioneAllegati()->inAttesa().size(), 1);
        QCOMPARE(p->sezioneAllegati()->inAttesa()[0].nome, QString("secondo.txt"));
        s->server.svuotaComandiRicevuti();
        tk::BarraMessaggio *riprova = nullptr;
        for (tk::BarraMessaggio *b : s->finestra->findChildren<tk::BarraMessaggio *>())
            if (b->testo() == "Errore durante il caricamento degli allegati.")
                riprova = b;
        QVERIFY(riprova && riprova->opzioni().azione == "Riprova");
        // The bar's action callback is invoked directly, as pressing "Riprova" would.
        riprova->opzioni().suAzione();
        QTRY_VERIFY(!p->sezioneAllegati()->occupata() && p->sezioneAllegati()->inAttesa().isEmpty());
        const QStringList fette = comandiCon(s->server, "carica_file_chunk_bacheca");
        QCOMPARE(fette.size(), 1);
        QVERIFY(fette[0].contains("_secondo.txt||1||1||"));
        const Json paths = Json::parse(messaggio(id)["paths_allegati"].get<std::string>());
        QCOMPARE(paths.size(), size_t(2));
        QVERIFY(QString::fromStdString(paths[0].get<std::string>()).endsWith("_primo.txt"));
        QVERIFY(QString::fromStdString(paths[1].get<std::string>()).endsWith("_secondo.txt"));
        QTRY_COMPARE(p->sezioneAllegati()->elenco().size(), 2);
    }

    // The fault: three failed uploads of one PDF queued it three times, shown as "no file",
    // and one "Riprova" stored it three times. Picked again, a waiting file replaces its copy;
    // it shows as waiting; the retry stores it once, byte for byte.
    void guasto_treCaricamentiFallitiUnRiprovaUnFile()
    {
        const qint64 id = conAllegati(0);
        DettaglioMessaggioBachecaPage *p = apriDettaglio(id);
        SezioneAllegati *a = p->sezioneAllegati();
        a->impostaGestione(true);
        QByteArray contenuto(3 * 196608, Qt::Uninitialized);   // three slices
        // A varying byte pattern, so a misplaced or repeated slice changes the stored bytes and
        // the final comparison notices.
        for (qsizetype i = 0; i < contenuto.size(); ++i)
            contenuto[i] = char((i * 7) % 251);
        QFile pdf(file.filePath("verbale.pdf"));
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.write(contenuto);
        pdf.close();
        SceltaFile scelta;
        scelta.percorsi = {pdf.fileName()};
        const QHostAddress indirizzo = s->server.indirizzo();
        // Each round stops the server at its own second slice, closes the error bar and restarts.
        // After each round the file is queued once, not once per failure.
        for (int giro = 1; giro <= 3; ++giro) {
            // The server stops in the middle of the file, then comes back.
            const QMetaObject::Connection arresto = fermaAllaFetta(2);
            QCoro::waitFor(a->_selezionaFile());
            disconnect(arresto);
            QTRY_VERIFY(barra("Errore durante il caricamento degli allegati.", tk::TipoMessaggio::Errore));
            tk::BarraMessaggio::chiudiTutte(s->finestra.get());
            QString errore;
            QVERIFY2(riavvia(indirizzo, &errore), qPrintable(errore));
            QCOMPARE(a->inAttesa().size(), 1);
        }
        // fermaAllaFetta left a 100 ms delay on slice replies; it is cleared before the retry.
        s->server.ritardaRisposta("carica_file_chunk_bacheca", 0);
        // Shown as waiting, not as "no file".
        TesseraAllegato *t = nullptr;
        QTRY_VERIFY((t = prova::visibile<TesseraAllegato>(s->finestra.get(), "tesseraAllegato")));
        QVERIFY(t->inAttesa());
        QVERIFY(!prova::visibile(s->finestra.get(), "nessunAllegato"));
        QCOMPARE(prova::testoVisibile<QLabel>(s->finestra.get(), "attesaAllegati"), QString("1 file in attesa di invio."));
        salva("dettaglio_staff_in_attesa");
        s->server.svuotaComandiRicevuti();
        QCoro::waitFor(a->riprova());
        QTRY_VERIFY(!a->occupata() && a->inAttesa().isEmpty());
        // The retry sends the three slices once, and the stored file matches the picked bytes.
        QCOMPARE(comandiCon(s->server, "carica_file_chunk_bacheca").size(), 3);
        const Json paths = Json::parse(messaggio(id)["paths_allegati"].get<std::string>());
        QCOMPARE(paths.size(), size_t(1));
        const QString path = QString::fromStdString(paths[0].get<std::string>());
        QVERIFY(path.endsWith("_verbale.pdf"));
        QFile salvato(s->cartella.filePath(path));
        QVERIFY(salvato.open(QIODevice::ReadOnly));
        QCOMPARE(salvato.readAll(), contenuto);
        QTRY_COMPARE(a->elenco().size(), 1);
    }

    // The fault: "Riprova" went with its bar after about 4 s, so a server back later meant
    // picking the files again. It stays beside the waiting files until they are sent.
    void guasto_riprovaRestaDopoLaBarra()
    {
        const qint64 id = conAllegati(0);
        DettaglioMessaggioBachecaPage *p = apriDettaglio(id);
        SceltaFile scelta;
        scelta.percorsi = {crea("unico.txt", 5)};
        const QHostAddress indirizzo = s->server.indirizzo();
        // The server stops as the only slice of unico.txt arrives.
        const QMetaObject::Connection arresto = fermaAllaFetta(1);
        QCoro::waitFor(p->sezioneAllegati()->_selezionaFile());
        disconnect(arresto);
        QTRY_VERIFY(barra("Errore durante il caricamento degli allegati.", tk::TipoMessaggio::Errore));
        // The bar goes (as after its 4 s); the server is back later.
        tk::BarraMessaggio::chiudiTutte(s->finestra.get());
        QTRY_VERIFY(barre().isEmpty());
        QString errore;
        QVERIFY2(riavvia(indirizzo, &errore), qPrintable(errore));
        s->server.ritardaRisposta("carica_file_chunk_bacheca", 0);
        QPushButton *riprova = nullptr;
        // The section's own "Riprova" button is beside the waiting file after the bar is gone. It
        // hides once the file is sent.
        QTRY_VERIFY((riprova = prova::visibile<QPushButton>(s->finestra.get(), "riprovaAllegati")));
        riprova->click();
        QTRY_VERIFY(!p->sezioneAllegati()->occupata() && p->sezioneAllegati()->inAttesa().isEmpty());
        QTRY_VERIFY(!prova::visibile(s->finestra.get(), "riprovaAllegati"));
        const Json paths = Json::parse(messaggio(id)["paths_allegati"].get<std::string>());
        QCOMPARE(paths.size(), size_t(1));
        QVERIFY(QString::fromStdString(paths[0].get<std::string>()).endsWith("_unico.txt"));
        QVERIFY(p->modificato());
    }

    // A waiting file dropped by its cross is not sent.
    void fileInAttesaTolto()
    {
        const qint64 id = conAllegati(0);
        DettaglioMessaggioBachecaPage *p = apriDettaglio(id);
        SceltaFile scelta;
        scelta.percorsi = {crea("via.txt", 5)};
        // Dropping the connection on the slice and on its resend leaves the file waiting, with
        // nothing stored on the server.
        s->server.chiudiDopoRicezione("carica_file_chunk_bacheca", 2);
        QCoro::waitFor(p->sezioneAllegati()->_selezionaFile());
        QTRY_COMPARE(p->sezioneAllegati()->inAttesa().size(), 1);
        TesseraAllegato *t = nullptr;
        QTRY_VERIFY((t = prova::visibile<TesseraAllegato>(s->finestra.get(), "tesseraAllegato")) && t->inAttesa());
        // Clicking the tile's badge removes the waiting file; the section then shows no
        // attachments and hides "Riprova".
        QTest::mouseClick(t, Qt::LeftButton, {}, t->rettangoloBadge().center());
        QTRY_VERIFY(p->sezioneAllegati()->inAttesa().isEmpty());
        QTRY_VERIFY(prova::visibile(s->finestra.get(), "nessunAllegato"));
        QVERIFY(!prova::visibile(s->finestra.get(), "riprovaAllegati"));
        QCOMPARE(QString::fromStdString(messaggio(id)["paths_allegati"].get<std::string>()), QString("[]"));
    }

    void oltreIPrimiDuecentoTieneLElenco()
    {
        const qint64 id = conAllegati(1, "Vecchio");
        // Two hundred newer messages push this one past the first 200 that the section reloads.
        // After adding a.txt the section keeps its list of 1, while the server holds 2 paths.
        for (int i = 0; i < 200; ++i)
            s->server.aggiungiMessaggioBacheca(QStringLiteral("Nuovo %1").arg(i), "x");
        DettaglioMessaggioBachecaPage *p = apriDettaglio(id);
        SceltaFile scelta;
        scelta.percorsi = {crea("a.txt", 3)};
        QCoro::waitFor(p->sezioneAllegati()->_selezionaFile());
        QTRY_VERIFY(!p->sezioneAllegati()->occupata());
        QCOMPARE(p->sezioneAllegati()->elenco().size(), 1);
        QCOMPARE(Json::parse(messaggio(id)["paths_allegati"].get<std::string>()).size(), size_t(2));
    }

    void eliminaLUnicoAllegato()
    {
        const qint64 id = conAllegati(1);
        DettaglioMessaggioBachecaPage *p = apriDettaglio(id);
        p->sezioneAllegati()->impostaGestione(true);
        QTRY_VERIFY(prova::visibile(s->finestra.get(), "scegliAllegato"));   // the tiles carry their badge
        TesseraAllegato *t = nullptr;
        QTRY_VERIFY((t = prova::visibile<TesseraAllegato>(s->finestra.get(), "tesseraAllegato")));
        QTest::mouseClick(t, Qt::LeftButton, {}, t->rettangoloBadge().center());
        QTRY_VERIFY(prova::visibile(s->finestra.get(), "nessunAllegato"));
        QCOMPARE(comandiCon(s->server, "elimina_allegato_bacheca").size(), 1);
        QCOMPARE(json::testo(p->msgData(), "paths_allegati"), QString("[]"));
        QCOMPARE(QString::fromStdString(messaggio(id)["paths_allegati"].get<std::string>()), QString("[]"));
        // Deleting the last attachment empties the page's data and sets its result to true; back
        // then leaves one page.
        QCOMPARE(p->risultato().toBool(), true);
        s->navigatore->indietro();
        QCOMPARE(s->navigatore->profondita(), 1);
    }

    void guasto_eliminazioneAllegatoFallitaRestavaOccupata_data()
    {
        QTest::addColumn<bool>("caduta");
        QTest::newRow("rifiutata") << false;
        QTest::newRow("connessione caduta") << true;
    }
    void guasto_eliminazioneAllegatoFallitaRestavaOccupata()
    {
        QFETCH(bool, caduta);
        const qint64 id = conAllegati(2);
        DettaglioMessaggioBachecaPage *p = apriDettaglio(id);
        p->sezioneAllegati()->impostaGestione(true);
        // Either the connection drops on the delete and on its resend, or the server answers "no".
        // In both cases the section is idle again, shows the error, keeps both tiles and marks
        // nothing changed.
        if (caduta)
            s->server.chiudiDopoRicezione("elimina_allegato_bacheca", 2);
        else
            s->server.rispostaFissa("elimina_allegato_bacheca", "no");
        QCoro::waitFor(p->sezioneAllegati()->elimina(p->sezioneAllegati()->elenco().first().path));
        QVERIFY(!p->sezioneAllegati()->occupata());
        QVERIFY(barra("Errore durante l'eliminazione dell'allegato.", tk::TipoMessaggio::Errore));
        QTRY_COMPARE(s->finestra->findChildren<TesseraAllegato *>().size(), 2);
        QVERIFY(!p->modificato());
    }

    void fotoScattataEAggiunta()
    {
        const qint64 id = conAllegati(0);
        DettaglioMessaggioBachecaPage *p = apriDettaglio(id);
        p->sezioneAllegati()->impostaGestione(true);
        // The replaced camera returns a 4000×3000 picture, large enough that preparing it takes a
        // while.
        fotocamera::Sostituzione camera(jpeg({4000, 3000}));
        QStringList stati;
        connect(p, &tk::Pagina::ricostruita, this, [&] {
            if (p->sezioneAllegati()->occupata() && (stati.isEmpty() || stati.last() != p->sezioneAllegati()->stato()))
                stati << p->sezioneAllegati()->stato();
        });
        // Slice replies are delayed 300 ms, and a screenshot is queued as each slice arrives.
        s->server.ritardaRisposta("carica_file_chunk_bacheca", 300);
        connect(&s->server, &srv::Server::comandoRicevuto, p, [&](const QString &c) {
            if (c.startsWith("carica_file_chunk_bacheca"))
                QTimer::singleShot(0, this, [this] { salva("dettaglio_staff_caricamento"); });
        });
        // The state at the preparation's wait (a large picture: the worker cannot be done yet).
        QCoro::Task<> scatto = p->sezioneAllegati()->_scattaNuovaFoto();
        const QString primo = p->sezioneAllegati()->stato();
        QCoro::waitFor(scatto);
        QTRY_VERIFY(!p->sezioneAllegati()->occupata());
        QCOMPARE(primo, QString("Elaborazione foto..."));
        QVERIFY2(stati.contains("Caricamento foto...\n(Pacchetto 1 di 1)"), qPrintable(stati.join(" | ")));
        QVERIFY(barra("Foto scattata e aggiunta!", tk::TipoMessaggio::Successo));
        QCOMPARE(p->sezioneAllegati()->elenco().size(), 1);
        const QString nome = p->sezioneAllegati()->elenco()[0].nome;
        // Stored names are 13 digits, Foto_Scattata_, 13 digits and .jpg. The displayed name keeps
        // the second group: "1234567890123_Foto_Scattata_9876543210987.jpg" shows as "Foto
        // Scattata 9876543210987.jpg".
        const QRegularExpression forma("^(\\d{13})_Foto_Scattata_(\\d{13})\\.jpg$");
        const QRegularExpressionMatch m = forma.match(nome);
        QVERIFY2(m.hasMatch(), qPrintable(nome));
        QCOMPARE(NomiFile::nomeVisualizzato(nome), QStringLiteral("Foto Scattata %1.jpg").arg(m.captured(2)));
        QVERIFY(p->modificato());
    }

    void senzaFotocamera()
    {
        EditorMessaggioBachecaPage *p = apriEditore();
        // Without a fotocamera::Sostituzione no camera is found, so a warning shows, nothing is
        // added and "Pubblica" stays available.
        QCoro::waitFor(p->sezioneAllegati()->_scattaNuovaFoto());
        QVERIFY(barra("Nessuna fotocamera disponibile.", tk::TipoMessaggio::Avviso));
        QVERIFY((p->sezioneAllegati()->conteggio() == 0));
        QTRY_VERIFY(prova::visibile<QPushButton>(s->finestra.get(), "pulsantePubblica"));
        salva("fotocamera_assente");
    }
};

// QTEST_MAIN builds one object for the whole run. It calls init and cleanup around each test and
// runs data-driven tests once per row.
QTEST_MAIN(TestGestioneBacheca)
#include "tst_gestione.moc"
