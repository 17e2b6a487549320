// The attachments section in the seven screens that hold it, against the club server on
// loopback: the movement editor and detail, the warehouse item editor and detail, the
// board composer, the staff message detail and the members' message detail. One look
// (fixed names, tiles of 120 in editors and 160 in details), the same picking, camera,
// sending, failing, retrying, opening and deleting; and an upload cut by the program's
// close, offered again when the movement opens.
#include <schermata_prova.h>
#include <scelta_file_prova.h>
#include <sessione_prova.h>
#include "../supporto/pixel_prova.h"

#include "Contabilita/editor_movimento_page.h"
#include "Contabilita/visualizza_movimento_page.h"
#include "admin/dettaglio_articolo_magazzino_page.h"
#include "admin/editor_articolo_magazzino_page.h"
#include "dati_globali.h"
#include "dettaglio_messaggio_bacheca_page.h"
#include "dettaglio_messaggio_utente_page.h"
#include "editor_messaggio_bacheca_page.h"
#include "fotocamera.h"
#include "scrittura.h"
#include "sezione_allegati.h"
#include "tessera_allegato.h"
#include "toolkit/barriera_uscita.h"
#include "toolkit/campo_testo.h"
#include "toolkit/canali.h"
#include "toolkit/dialoghi.h"
#include "visualizzatori_allegati.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

using T = TrasferimentoAPacchetti;
using prova::jpeg;
using prova::visibile;

namespace {

using prova::SceltaFile;

// The three kinds of screen: Editor and Dettaglio each take their own branch of setteSchermi, with
// picking, camera and upload, while SolaLettura only shows its files and opens one.
enum class Tipo { Editor, Dettaglio, SolaLettura };

// One screen: how to open it on a record of its own and the names and texts it shows.
struct Schermo
{
    // Names the data row and prefixes every file the row writes into the temporary folder, so two
    // rows never write the same file.
    QString nome;
    // Chooses the branch in setteSchermi and the tile side: 120 for Editor, 160 for the other two.
    Tipo tipo;
    // True for the two warehouse screens: their second pick is a picture under a .png name instead
    // of a text file, the camera file starts with "Foto_" rather than "Foto_Scattata_", and the
    // buttons read "Gestisci Foto" and "Sfoglia".
    bool soloImmagini = false;
    QString titolo;               // the section's head as shown at first
    QString fette;                // the slice command
    QString salva;                // an editor's save button
    // Opens a fresh page; detail rows first create their record on the server and keep its id
    // where salvati can read it, while editor rows create nothing until the save.
    std::function<tk::Pagina *()> apri;
    QString eliminaFile;          // a detail's delete command, and the red text of its refusal
    // When empty, setteSchermi skips the refused-deletion step for that row.
    QString rifiutoElimina;
    // Reaches the page's section through a static_cast to the type apri built; the cast holds only
    // because each row pairs its own apri and sezione.
    std::function<SezioneAllegati *(tk::Pagina *)> sezione;
    std::function<void(tk::Pagina *)> compila;   // an editor's fields
    // For editors the record is found through the id in the first slice command the server
    // received, so it only gives paths after a save that sent a slice.
    std::function<QStringList()> salvati;        // the record's paths on the server
};

} // namespace

// One server and one session serve the whole run; each row pushes its own page, and cleanup pops
// back to the base page.
class TestPagineAllegati : public QObject
{
    Q_OBJECT

    prova::SessioneProva s{QStringLiteral("100008"), QStringLiteral("admin123")};
    // Holds every file the tests pick; it is removed with the test object.
    QTemporaryDir cartella;
    // Id of the accounting year made in initTestCase; movements are added to it and listed from
    // it.
    qint64 anno = 0;
    // Incremented for each new board message and warehouse item so their titles differ.
    int contatore = 0;
    // Filled once by preparaSchermi; setteSchermi_data makes one row per entry and refers to it by
    // position.
    QList<Schermo> schermi;

    // Sends one raw command over the app's own connection and blocks until the reply text comes
    // back, running the event loop meanwhile.
    QString manda(const QString &testo) { return QCoro::waitFor(prova::invia(DatiGlobali::connessione, testo)); }
    // Used only for commands whose reply is JSON text; the warehouse detail's salvati checks for a
    // "no" reply before it parses anything.
    Json lista(const QString &comando) { return Json::parse(manda(comando).toStdString()); }
    bool mostrato(const QString &testo) { return prova::barraMostrata(s.finestra.get(), testo); }
    // Turns a JSON array of strings into a QStringList, keeping the order.
    static QStringList testi(const Json &l)
    {
        QStringList out;
        for (const Json &v : l)
            out << QString::fromStdString(v.get<std::string>());
        return out;
    }
    // Overwrites any earlier file of the same name and returns the full path to pass to a pick.
    QString crea(const QString &nome, const QByteArray &contenuto)
    {
        QFile f(cartella.filePath(nome));
        f.open(QIODevice::WriteOnly);
        f.write(contenuto);
        return f.fileName();
    }
    // Only visible tiles count, so tiles that are hidden, such as those on a page under the
    // current one, are left out.
    QList<TesseraAllegato *> tessere() const
    {
        QList<TesseraAllegato *> out;
        for (TesseraAllegato *t : s.finestra->findChildren<TesseraAllegato *>(QStringLiteral("tesseraAllegato")))
            if (t->isVisible())
                out << t;
        return out;
    }
    // The tests read a null result as the button being absent or hidden.
    QPushButton *pulsante(const char *nome) const { return visibile<QPushButton>(s.finestra.get(), QString::fromLatin1(nome)); }
    // Rebuilds the window after the close test destroyed it: a 420×760 widget, a navigator that
    // fills it with no margins, and a base page at the bottom of the stack for chiudiFinoAlPrimo
    // to stop at.
    void nuovaFinestra()
    {
        s.finestra = std::make_unique<QWidget>();
        s.finestra->resize(420, 760);
        auto *l = new QVBoxLayout(s.finestra.get());
        l->setContentsMargins(0, 0, 0, 0);
        s.navigatore = new tk::Navigatore(s.finestra.get());
        l->addWidget(s.navigatore);
        s.navigatore->push(new prova::PaginaBase);
        s.finestra->show();
        // Waits for the window to be exposed so clicks and screenshots reach painted widgets; a
        // failure here returns from this helper only.
        QVERIFY(QTest::qWaitForWindowExposed(s.finestra.get()));
    }
    // Scans the year's movements for the id; it returns a null Json when none matches, which
    // percorsiDi turns into an empty list.
    Json movimento(qint64 id)
    {
        for (const Json &m : lista(QStringLiteral("get_movimenti_contabili||%1").arg(anno)))
            if (m["id_movimento"] == id)
                return m;
        return Json();
    }
    // The same search, over the board's message list.
    Json messaggio(qint64 id)
    {
        for (const Json &m : lista(QStringLiteral("get_messaggi_bacheca||1000||0||None")))
            if (m["id_messaggio"] == id)
                return m;
        return Json();
    }
    // The record's paths, from the paths text of `record` (movement and message).
    static QStringList percorsiDi(const Json &record)
    {
        // The paths field is itself JSON text inside the record; a missing field reads as "[]",
        // and a record that was not found gives an empty list.
        return record.is_object() ? testi(Json::parse(record.value("paths_allegati", std::string("[]")))) : QStringList();
    }

    // The ids live in shared_ptrs because apri and salvati are stored as separate std::function
    // copies and must see the same id after this method returns.
    void preparaSchermi()
    {
        // Adds a cash outgoing movement of 5.0 with no attachments to the test year and returns
        // the id the server answers with.
        const auto nuovoMovimento = [this] {
            return manda(QStringLiteral("aggiungi_movimento||%1||2025-03-05||Varie||x||5.0||Uscita||Contanti||None||[]").arg(anno))
                .toLongLong();
        };
        const auto nuovoMessaggio = [this] {
            return manda(QStringLiteral("aggiungi_messaggio_bacheca||Messaggio %1||Testo||[]").arg(++contatore)).toLongLong();
        };
        auto idMovimento = std::make_shared<qint64>(0), idArticolo = std::make_shared<qint64>(0),
             idMessaggio = std::make_shared<qint64>(0);
        schermi = {
            {.nome = QStringLiteral("movimento_editor"), .tipo = Tipo::Editor, .titolo = QStringLiteral("Allegati (PDF, Immagini, DOC):"),
             .fette = QStringLiteral("carica_file_chunk"), .salva = QStringLiteral("registraMovimento"),
             .apri = [this] { return new EditorMovimentoPage(anno); },
             .sezione = [](tk::Pagina *p) { return static_cast<EditorMovimentoPage *>(p)->sezioneAllegati(); },
             .compila = [](tk::Pagina *p) {
                 // Amount and category are filled just before the save is clicked.
                 p->findChild<tk::CampoTesto *>("campoImporto")->impostaTesto(QStringLiteral("10"));
                 p->findChild<tk::CampoTesto *>("campoCategoria")->impostaTesto(QStringLiteral("Varie"));
             },
             .salvati = [this] {
                 // The slice command's second field is the record id; for example,
                 // "carica_file_chunk||42||…" gives "42". If no slice arrived, value(0) is empty
                 // and the lookup finds nothing.
                 const QString id = s.ricevuti(QStringLiteral("carica_file_chunk")).value(0).section(QStringLiteral("||"), 1, 1);
                 return percorsiDi(movimento(id.toLongLong()));
             }},
            {.nome = QStringLiteral("movimento_dettaglio"), .tipo = Tipo::Dettaglio, .titolo = QStringLiteral("Allegati (PDF, Word, Immagini):"),
             .fette = QStringLiteral("carica_file_chunk"),
             .apri = [this, nuovoMovimento, idMovimento] {
                 *idMovimento = nuovoMovimento();
                 // The detail receives the movement exactly as the server lists it, so its paths
                 // field is the server's.
                 return new VisualizzaMovimentoPage(std::make_shared<Json>(movimento(*idMovimento)), std::nullopt);
             },
             .eliminaFile = QStringLiteral("elimina_foto_movimento"), .rifiutoElimina = testoRifiuto(),
             .sezione = [](tk::Pagina *p) { return static_cast<VisualizzaMovimentoPage *>(p)->sezioneAllegati(); },
             .salvati = [this, idMovimento] { return percorsiDi(movimento(*idMovimento)); }},
            {.nome = QStringLiteral("articolo_editor"), .tipo = Tipo::Editor, .soloImmagini = true,
             .titolo = QStringLiteral("Foto allegate (0/5):"), .fette = QStringLiteral("carica_file_chunk_magazzino"),
             .salva = QStringLiteral("salvaArticolo"),
             .apri = [] { return new EditorArticoloMagazzinoPage; },
             .sezione = [](tk::Pagina *p) { return static_cast<EditorArticoloMagazzinoPage *>(p)->sezioneAllegati(); },
             .compila = [](tk::Pagina *p) { p->findChild<tk::CampoTesto *>("campoNome")->impostaTesto(QStringLiteral("Paglione")); },
             .salvati = [this] {
                 // The same id extraction as the movement editor, taken from the warehouse slice
                 // command.
                 const QString id = s.ricevuti(QStringLiteral("carica_file_chunk_magazzino")).value(0).section(QStringLiteral("||"), 1, 1);
                 return testi(lista(QStringLiteral("get_paths_immagini_articolo||") + id));
             }},
            {.nome = QStringLiteral("articolo_dettaglio"), .tipo = Tipo::Dettaglio, .soloImmagini = true,
             .titolo = QStringLiteral("Foto Articolo:"), .fette = QStringLiteral("carica_file_chunk_magazzino"),
             .apri = [this, idArticolo] {
                 *idArticolo = manda(QStringLiteral("aggiungi_articolo_magazzino||Faretra %1||x||Varie||2").arg(++contatore)).toLongLong();
                 // The record is written by hand rather than listed; only its id has to match the
                 // item just created.
                 return new DettaglioArticoloMagazzinoPage(Json{{"id_articolo", *idArticolo}, {"nome", "Faretra"},
                                                                {"codice_univoco", "MAG-1"}, {"quantita_totale", 2}});
             },
             .sezione = [](tk::Pagina *p) { return static_cast<DettaglioArticoloMagazzinoPage *>(p)->sezioneAllegati(); },
             .salvati = [this, idArticolo] {
                 // A "no" reply is not JSON, so it maps to an empty list before anything is
                 // parsed.
                 const QString r = manda(QStringLiteral("get_paths_immagini_articolo||%1").arg(*idArticolo));
                 return r == QLatin1String("no") ? QStringList() : testi(Json::parse(r.toStdString()));
             }},
            {.nome = QStringLiteral("messaggio_editor"), .tipo = Tipo::Editor, .titolo = QStringLiteral("Allegati (0/10):"),
             .fette = QStringLiteral("carica_file_chunk_bacheca"), .salva = QStringLiteral("pulsantePubblica"),
             .apri = [] { return new EditorMessaggioBachecaPage; },
             .sezione = [](tk::Pagina *p) { return static_cast<EditorMessaggioBachecaPage *>(p)->sezioneAllegati(); },
             .compila = [](tk::Pagina *p) {
                 // This editor uses plain Qt fields instead of tk::CampoTesto.
                 p->findChild<QLineEdit *>("campoTitolo")->setText(QStringLiteral("Con allegati"));
                 p->findChild<QPlainTextEdit *>("campoTesto")->setPlainText(QStringLiteral("Vedi i file"));
             },
             .salvati = [this] {
                 // The message id comes from the first board slice, as in the other editors.
                 const QString id = s.ricevuti(QStringLiteral("carica_file_chunk_bacheca")).value(0).section(QStringLiteral("||"), 1, 1);
                 return percorsiDi(messaggio(id.toLongLong()));
             }},
            {.nome = QStringLiteral("messaggio_dettaglio"), .tipo = Tipo::Dettaglio, .titolo = QStringLiteral("Allegati (PDF, Word, Immagini):"),
             .fette = QStringLiteral("carica_file_chunk_bacheca"),
             .apri = [this, nuovoMessaggio, idMessaggio] {
                 *idMessaggio = nuovoMessaggio();
                 // The detail receives the message as listed right after it was created.
                 return new DettaglioMessaggioBachecaPage(messaggio(*idMessaggio));
             },
             .eliminaFile = QStringLiteral("elimina_allegato_bacheca"),
             .rifiutoElimina = QStringLiteral("Errore durante l'eliminazione dell'allegato."),
             .sezione = [](tk::Pagina *p) { return static_cast<DettaglioMessaggioBachecaPage *>(p)->sezioneAllegati(); },
             .salvati = [this, idMessaggio] { return percorsiDi(messaggio(*idMessaggio)); }},
            {.nome = QStringLiteral("messaggio_socio"), .tipo = Tipo::SolaLettura, .titolo = QStringLiteral("Allegati:"),
             .apri = [this, nuovoMessaggio, idMessaggio] {
                 *idMessaggio = nuovoMessaggio();
                 // The read-only screen cannot add files, so a picture and a short text are
                 // uploaded whole with raw slice commands before the page exists.
                 const QString testa = QStringLiteral("carica_file_chunk_bacheca||%1||").arg(*idMessaggio);
                 manda(testa + QStringLiteral("1_Campo.jpg||1||1||") + QString::fromLatin1(jpeg({300, 200}).toBase64()));
                 manda(testa + QStringLiteral("2_Orari_gara.txt||1||1||") + QString::fromLatin1(QByteArray("alle 9").toBase64()));
                 // Built from the message as read after both uploads, so its paths already list
                 // the two files.
                 return new DettaglioMessaggioUtentePage(messaggio(*idMessaggio));
             },
             .sezione = [](tk::Pagina *p) { return static_cast<DettaglioMessaggioUtentePage *>(p)->sezioneAllegati(); },
             .salvati = [this, idMessaggio] { return percorsiDi(messaggio(*idMessaggio)); }},
        };
    }

private slots:
    // The order is needed: server, archer account, session, then a year whose id the lambdas in
    // preparaSchermi read through this.
    void initTestCase()
    {
        QVERIFY(cartella.isValid());
        // With animations off, pushes and pops do not wait on transitions.
        tk::GestoreTema::impostaAnimazioni(false);
        QString errore;
        // On failure the setup's own error text is printed.
        QVERIFY2(s.avviaServer(Json::object(), &errore), qPrintable(errore));
        s.server.aggiungiArciere(s.tessera, s.password, QStringLiteral("A_"), "{}");
        QVERIFY2(s.apriSessione(Json::object(), {420, 760}, &errore), qPrintable(errore));
        QCOMPARE(manda(QStringLiteral("crea_anno_contabile||Anno 2025||None||0.0||0.0")), QStringLiteral("ok"));
        // Takes the id of the last year in the listing.
        anno = lista(QStringLiteral("get_anni_contabili")).back()["id_anno"].get<qint64>();
        preparaSchermi();
    }
    // Each row starts with an empty log, so ricevuti(...).value(0) is this row's first slice.
    void init() { s.server.svuotaComandiRicevuti(); }
    // Undoes what a row may leave: pages above the base, open message bars, and a delay on
    // movement slices.
    void cleanup()
    {
        s.navigatore->chiudiFinoAlPrimo();
        tk::BarraMessaggio::chiudiTutte(s.finestra.get());
        // Only the movement command is reset here; rows that delay another slice command reset it
        // themselves.
        s.server.ritardaRisposta(QStringLiteral("carica_file_chunk"), 0);
    }
    void cleanupTestCase() { s.chiudiSessione(); }

    // One row per screen, named after Schermo::nome and carrying only its index.
    void setteSchermi_data()
    {
        QTest::addColumn<int>("indice");
        for (int i = 0; i < schermi.size(); ++i)
            QTest::newRow(qPrintable(schermi[i].nome)) << i;
    }
    void setteSchermi()
    {
        QFETCH(int, indice);
        const Schermo &c = schermi[indice];
        // Detail rows create a new server record here, so no row sees another row's files.
        tk::Pagina *p = c.apri();
        s.navigatore->push(p);
        SezioneAllegati *a = c.sezione(p);
        // Nothing is picked until the section has finished its first load.
        QTRY_VERIFY(!a->occupata());
        const QString picture = crea(c.nome + QStringLiteral("_campo.jpg"), jpeg({800, 600}, QColor(60, 140, 60)));
        const QByteArray testo = QByteArray("Verbale dell'assemblea\n").repeated(40);
        // Image-only screens get prova::jpeg bytes under a .png name; the others get a 40-line
        // text whose bytes are compared after download.
        const QString documento = c.soloImmagini ? crea(c.nome + QStringLiteral("_bersaglio.png"), jpeg({300, 300}))
                                                 : crea(c.nome + QStringLiteral("_verbale.txt"), testo);
        // The fake file dialog answers the next pick with these paths; assigning percorsi later
        // changes its answer.
        SceltaFile scelta{{picture, documento}};
        // For the rest of the row the camera returns this 640×480 picture.
        fotocamera::Sostituzione camera(jpeg({640, 480}, QColor(200, 60, 60)));
        const int lato = c.tipo == Tipo::Editor ? 120 : 160;

        if (c.tipo == Tipo::SolaLettura) {
            // Only the files: the head, the tiles, a tap that opens; nothing to change.
            QTRY_COMPARE(prova::testoVisibile<QLabel>(s.finestra.get(), "titoloAllegati"), c.titolo);
            // These are the two files uploaded in apri.
            QTRY_COMPARE(tessere().size(), 2);
            QVERIFY(!pulsante("gestisciAllegati") && !pulsante("scegliAllegato") && !pulsante("scattaAllegato"));
            QTRY_VERIFY(!a->anteprima(0).isNull());
            for (TesseraAllegato *t : tessere())
                QCOMPARE(t->size(), QSize(lato, lato));
            prova::schermata(s.finestra.get(), QStringLiteral("pagina_") + c.nome);
            // The second tile is the text file, so tapping it must push the text viewer.
            QTest::mouseClick(tessere().at(1), Qt::LeftButton);
            QTRY_VERIFY(qobject_cast<VisualizzatoreTesto *>(s.navigatore->cima()));
            return;
        }

        if (c.tipo == Tipo::Editor) {
            QTRY_COMPARE(prova::testoVisibile<QLabel>(s.finestra.get(), "titoloAllegati"), c.titolo);
            QCOMPARE(pulsante("scattaAllegato")->text(), QStringLiteral("Scatta"));
            QCOMPARE(pulsante("scegliAllegato")->text(), QStringLiteral("Scegli"));
            pulsante("scegliAllegato")->click();
            // In an editor both picks wait locally; nothing is sent yet.
            QTRY_COMPARE(a->inAttesa().size(), 2);
            // While a file is prepared the save waits: one prepared after the last upload would be lost.
            QCoro::Task<> grande = a->aggiungiPercorsi({crea(c.nome + QStringLiteral("_grande.jpg"), jpeg({4000, 3000}))});
            // While the 4000×3000 picture is prepared, the save button exists but is disabled.
            QTRY_VERIFY(pulsante(qPrintable(c.salva)) && !pulsante(qPrintable(c.salva))->isEnabled());
            // Lets the preparation finish; three files now wait.
            QCoro::waitFor(std::move(grande));
            QTRY_VERIFY(pulsante("scattaAllegato") && pulsante("scattaAllegato")->isEnabled());
            pulsante("scattaAllegato")->click();
            // Two picks, the large picture and the camera's picture make four.
            QTRY_COMPARE(a->inAttesa().size(), 4);
            QVERIFY(a->inAttesa().last().nome.startsWith(c.soloImmagini ? QStringLiteral("Foto_") : QStringLiteral("Foto_Scattata_")));
            QTRY_COMPARE(tessere().size(), 4);
            for (TesseraAllegato *t : tessere()) {
                QCOMPARE(t->size(), QSize(lato, lato));
                // Every waiting tile in an editor has its remove badge and no failed-upload mark.
                QVERIFY(t->conBadge() && !t->inAttesa());
            }
            prova::schermata(s.finestra.get(), QStringLiteral("pagina_") + c.nome);

            // The save: the first file goes whole, the connection drops in the second; the
            // one sent stays as a tile without its cross, the others wait; a second save sends those.
            c.compila(p);
            // The 100 ms delay on each slice reply leaves time for the hook below to set up the
            // drop before the second file's slice.
            s.server.ritardaRisposta(c.fette, 100);
            // When the first slice arrives, the drop is armed on the next event-loop turn rather
            // than inside the signal, so the first file completes and the second meets the closed
            // connection.
            const QMetaObject::Connection caduta = connect(&s.server, &srv::Server::comandoRicevuto, this, [&](const QString &r) {
                if (r.startsWith(c.fette + QStringLiteral("||")) && s.ricevuti(c.fette).size() == 1)
                    QTimer::singleShot(0, this, [&] { s.server.chiudiDopoRicezione(c.fette, 2); });
            });
            QTRY_VERIFY(pulsante(qPrintable(c.salva)) && pulsante(qPrintable(c.salva))->isEnabled());
            pulsante(qPrintable(c.salva))->click();
            // Up to 10 s is allowed because every slice reply is delayed.
            QTRY_VERIFY_WITH_TIMEOUT(mostrato(c.soloImmagini ? QStringLiteral("Errore di connessione.")
                                                             : QStringLiteral("Errore durante il salvataggio")),
                                     10000);
            disconnect(caduta);
            s.server.ritardaRisposta(c.fette, 0);
            // One file acknowledged, three still waiting.
            QCOMPARE(a->inviati().size(), 1);
            QCOMPARE(a->inAttesa().size(), 3);
            // The head now counts all four, for example "Allegati (0/10):" becomes "Allegati
            // (4/10):"; a head with no "(0/" is left unchanged by replace.
            QTRY_COMPARE(prova::testoVisibile<QLabel>(s.finestra.get(), "titoloAllegati"),
                         QString(c.titolo).replace(QStringLiteral("(0/"), QStringLiteral("(4/")));
            QTRY_COMPARE(tessere().size(), 4);
            // The sent tile has lost its badge; the next one still has it.
            QVERIFY(!tessere().at(0)->conBadge());
            QVERIFY(tessere().at(1)->conBadge());
            // QPointer turns null when the page is deleted, which is how the test sees that a full
            // save closed the editor.
            QPointer<tk::Pagina> pagina = p;
            QTRY_VERIFY(pulsante(qPrintable(c.salva)) && pulsante(qPrintable(c.salva))->isEnabled());
            pulsante(qPrintable(c.salva))->click();
            QTRY_VERIFY_WITH_TIMEOUT(!pagina, 10000);
            // After the second save the server's record lists all four files.
            const QStringList salvati = c.salvati();
            QCOMPARE(salvati.size(), 4);
            // The second saved path is the text document; its download must equal the original
            // bytes in base64.
            if (!c.soloImmagini)
                QCOMPARE(manda(QStringLiteral("scarica_allegato||") + salvati[1]), QString::fromLatin1(testo.toBase64()));
            return;
        }

        // A detail: "Gestisci …", adding at once, a failed upload waiting with "Riprova", the
        // camera, opening and deleting.
        QTRY_COMPARE(prova::testoVisibile<QLabel>(s.finestra.get(), "titoloAllegati"), c.titolo);
        const QString gestisci = c.soloImmagini ? QStringLiteral("Gestisci Foto") : QStringLiteral("Gestisci File");
        QCOMPARE(pulsante("gestisciAllegati")->text(), gestisci);
        // An empty detail shows its empty-state label.
        QVERIFY(prova::visibile<QLabel>(s.finestra.get(), "nessunAllegato"));
        pulsante("gestisciAllegati")->click();
        // Management mode is what adds the pick button.
        QTRY_VERIFY(pulsante("scegliAllegato"));
        QCOMPARE(pulsante("gestisciAllegati")->text(), QStringLiteral("Fine"));
        QCOMPARE(pulsante("scattaAllegato")->text(), QStringLiteral("Scatta Foto"));
        QCOMPARE(pulsante("scegliAllegato")->text(), c.soloImmagini ? QStringLiteral("Sfoglia") : QStringLiteral("Allega File"));
        // The pick button's height is capped at 50.
        QCOMPARE(pulsante("scegliAllegato")->maximumHeight(), 50);
        pulsante("scegliAllegato")->click();
        // In a detail each pick uploads at once, so the list already holds both files.
        QTRY_COMPARE(a->elenco().size(), 2);
        QTRY_VERIFY(!a->occupata());
        QVERIFY(!a->gestione());   // an upload that went through ends the mode
        // The section reports that the record changed.
        QVERIFY(a->modificato());
        QCOMPARE(c.salvati().size(), 2);
        QTRY_COMPARE(tessere().size(), 2);
        for (TesseraAllegato *t : tessere())
            QCOMPARE(t->size(), QSize(lato, lato));

        // Re-enters management mode, which the last upload ended.
        a->impostaGestione(true);
        s.server.chiudiDopoRicezione(c.fette, 2);   // the slice and its resend
        // The next pick is a single 200×100 file.
        scelta.percorsi = {crea(c.nome + QStringLiteral("_terzo.png"), jpeg({200, 100}))};
        QTRY_VERIFY(pulsante("scegliAllegato"));
        pulsante("scegliAllegato")->click();
        QTRY_VERIFY(mostrato(QStringLiteral("Errore durante il caricamento degli allegati.")));
        QTRY_COMPARE(tessere().size(), 3);
        // The failed file stays as the last tile, marked as waiting.
        QVERIFY(tessere().last()->inAttesa());
        QVERIFY(pulsante("riprovaAllegati"));
        prova::schermata(s.finestra.get(), QStringLiteral("pagina_") + c.nome);
        // The connection works again, so the retry sends the file.
        pulsante("riprovaAllegati")->click();
        QTRY_COMPARE(a->elenco().size(), 3);
        QTRY_VERIFY(!a->occupata() && a->inAttesa().isEmpty());

        // The upload ended the mode again, so the camera button has to be reached anew.
        a->impostaGestione(true);
        QTRY_VERIFY(pulsante("scattaAllegato"));
        pulsante("scattaAllegato")->click();
        // The camera's picture is uploaded at once, making four files.
        QTRY_VERIFY(mostrato(QStringLiteral("Foto scattata e aggiunta!")));
        QTRY_COMPARE(a->elenco().size(), 4);
        QCOMPARE(c.salvati().size(), 4);

        if (!c.soloImmagini) {
            // The document opens in its viewer, once downloaded.
            int testoIndice = -1;
            // The document is found by its .txt ending rather than by an assumed position.
            for (int i = 0; i < a->elenco().size(); ++i)
                if (a->elenco()[i].nome.endsWith(QLatin1String(".txt")))
                    testoIndice = i;
            QVERIFY(testoIndice >= 0);
            QTRY_VERIFY(tessere().size() == 4);
            // Tiles are taken in the same order as elenco.
            QTest::mouseClick(tessere().at(testoIndice), Qt::LeftButton);
            VisualizzatoreTesto *v = nullptr;
            // The assignment inside QTRY_VERIFY keeps the viewer pointer once the cast succeeds.
            QTRY_VERIFY((v = qobject_cast<VisualizzatoreTesto *>(s.navigatore->cima())));
            QCOMPARE(v->testoMostrato(), QString::fromUtf8(testo));
            s.navigatore->pop();
            QTRY_COMPARE(s.navigatore->cima(), p);
        }
        if (!c.rifiutoElimina.isEmpty()) {
            // A refused deletion says so and keeps the file (the movement's tile went silently).
            s.server.rispostaFissa(c.eliminaFile, "no");
            a->impostaGestione(true);
            QTRY_VERIFY(tessere().size() == 4 && tessere().at(0)->conBadge());
            // The click lands on the centre of the badge, which asks for the deletion.
            QTest::mouseClick(tessere().at(0), Qt::LeftButton, {}, tessere().at(0)->rettangoloBadge().center());
            QTRY_VERIFY(mostrato(c.rifiutoElimina));
            QTRY_VERIFY(!a->occupata());
            QCOMPARE(a->elenco().size(), 4);
            QCOMPARE(c.salvati().size(), 4);
            // Clearing the fixed reply lets the deletion below reach the server.
            s.server.rispostaFissa(c.eliminaFile, std::nullopt);
        }
        a->impostaGestione(true);
        QTRY_VERIFY(tessere().size() == 4 && tessere().at(0)->conBadge());
        TesseraAllegato *prima = tessere().at(0);
        // This deletion goes through: three files remain, both locally and on the server.
        QTest::mouseClick(prima, Qt::LeftButton, {}, prima->rettangoloBadge().center());
        QTRY_COMPARE(a->elenco().size(), 3);
        QCOMPARE(c.salvati().size(), 3);
    }

    // The fault: closing the program (or leaving the editor) while a movement's file was
    // sent left the movement without it and said nothing. The file waits on the device;
    // the movement's detail offers it when it opens: sent, left out, or later.
    void guasto_caricamentoInterrottoOffertoAllaRiapertura_data()
    {
        QTest::addColumn<bool>("chiusura");   // the program closes; else back from the editor
        // The dialog button to press; an empty string closes the dialog without choosing.
        QTest::addColumn<QString>("scelta");
        QTest::newRow("chiusura, invia") << true << "Invia";
        QTest::newRow("chiusura, lascia senza") << true << "Lascia senza";
        QTest::newRow("chiusura, dopo") << true << "";
        QTest::newRow("indietro, invia") << false << "Invia";
    }
    void guasto_caricamentoInterrottoOffertoAllaRiapertura()
    {
        QFETCH(bool, chiusura);
        QFETCH(QString, scelta);
        // The upload is cut while this movement editor is saving.
        auto *e = new EditorMovimentoPage(anno);
        s.navigatore->push(e);
        // 196608 bytes encode to 262144 base64 characters, so this content spans three slices.
        QByteArray contenuto(3 * 196608, Qt::Uninitialized);   // three slices
        // A repeating byte pattern, so a download that lost or reordered a slice would not match.
        for (qsizetype i = 0; i < contenuto.size(); ++i)
            contenuto[i] = char((i * 11 + 3) % 251);
        QTRY_VERIFY(pulsante("registraMovimento"));
        // Added directly as a name and base64 content, without the file dialog.
        e->sezioneAllegati()->aggiungi({QStringLiteral("Fattura luce.pdf"), QString::fromLatin1(contenuto.toBase64())});
        e->findChild<tk::CampoTesto *>("campoImporto")->impostaTesto(QStringLiteral("48"));
        e->findChild<tk::CampoTesto *>("campoCategoria")->impostaTesto(QStringLiteral("Utenze"));
        // A 300 ms delay keeps the first slice in flight while the program closes or the editor is
        // left.
        s.server.ritardaRisposta(QStringLiteral("carica_file_chunk"), 300);
        pulsante("registraMovimento")->click();
        QTRY_COMPARE(s.ricevuti(QStringLiteral("carica_file_chunk")).size(), 1);
        // The first slice's second field is the movement's new id.
        const qint64 id = s.ricevuti(QStringLiteral("carica_file_chunk")).value(0).section(QStringLiteral("||"), 1, 1).toLongLong();
        if (chiusura) {
            // As at the program's end: the quit's flush and wait, then the window goes.
            QVERIFY(tk::BarrieraUscita::completa(std::chrono::milliseconds(2000)));
            // The navigator pointer is cleared along with the window, before nuovaFinestra
            // replaces both.
            s.finestra.reset();
            s.navigatore = nullptr;
        } else {
            // Leaves the editor while the first slice is still in flight.
            s.navigatore->indietro();
        }
        QTRY_VERIFY(!DatiGlobali::connessione->isOccupato());   // the slice in flight ends; no further one goes
        s.server.ritardaRisposta(QStringLiteral("carica_file_chunk"), 0);
        // Only the first slice ever reached the server, and the movement lists no file.
        QCOMPARE(s.ricevuti(QStringLiteral("carica_file_chunk")).size(), 1);
        QCOMPARE(percorsiDi(movimento(id)).size(), 0);
        // After a close, a new window stands for the program's next start.
        if (chiusura)
            nuovaFinestra();
        else
            QTRY_COMPARE(s.navigatore->profondita(), 1);

        // Each opening reads the movement's current record from the server.
        const auto apriDettaglio = [&] {
            auto *p = new VisualizzaMovimentoPage(std::make_shared<Json>(movimento(id)), std::nullopt);
            s.navigatore->push(p);
            return p;
        };
        // Null while the pending-files dialog is not shown.
        const auto domanda = [&] { return visibile<tk::Dialogo>(s.finestra.get(), "dialogoAllegatiInSospeso"); };
        VisualizzaMovimentoPage *p = apriDettaglio();
        QTRY_VERIFY(domanda());
        QStringList righe;
        for (QLabel *l : domanda()->findChildren<QLabel *>())
            righe << l->text();
        QVERIFY2(righe.contains(QStringLiteral("Questo movimento ha 1 allegato non caricato. Vuoi inviarlo ora o lasciare "
                                               "il movimento senza?")),
                 qPrintable(righe.join('|')));
        // The offered file is already in the section's waiting list, under its original name,
        // before any choice is made.
        QCOMPARE(p->sezioneAllegati()->inAttesa().size(), 1);
        QCOMPARE(p->sezioneAllegati()->inAttesa()[0].nome, QStringLiteral("Fattura luce.pdf"));
        prova::schermata(s.finestra.get(), QStringLiteral("pagina_allegati_in_sospeso"));
        if (scelta.isEmpty())
            domanda()->chiudi();
        else
            prova::azione(domanda(), scelta)->click();
        QTRY_VERIFY(!domanda());
        if (scelta == QLatin1String("Invia")) {
            QTRY_COMPARE(p->sezioneAllegati()->elenco().size(), 1);
            const QStringList salvati = percorsiDi(movimento(id));
            QCOMPARE(salvati.size(), 1);
            // The stored name gets a prefix and underscores for spaces: "Fattura luce.pdf" ends in
            // "_Fattura_luce.pdf".
            QVERIFY(salvati[0].endsWith(QLatin1String("_Fattura_luce.pdf")));
            // All three slices arrived, in order.
            QCOMPARE(manda(QStringLiteral("scarica_allegato||") + salvati[0]), QString::fromLatin1(contenuto.toBase64()));
            QVERIFY(p->modificato());
        } else if (scelta.isEmpty()) {
            // Later: it waits, with "Riprova" beside it.
            QTRY_VERIFY(pulsante("riprovaAllegati"));
            QVERIFY(tessere().size() == 1 && tessere()[0]->inAttesa());
            QCOMPARE(percorsiDi(movimento(id)).size(), 0);
        } else {
            // Leaving it out empties the waiting list; the movement stays without the file.
            QTRY_VERIFY(p->sezioneAllegati()->inAttesa().isEmpty());
            QCOMPARE(percorsiDi(movimento(id)).size(), 0);
        }
        // The next opening asks again only when the file still waits.
        s.navigatore->chiudiFinoAlPrimo();
        // Reopens the same movement from a fresh server read.
        p = apriDettaglio();
        QTRY_VERIFY(!p->sezioneAllegati()->occupata());
        // After "later" the file still waits, so the dialog comes back; this time the file is left
        // out.
        if (scelta.isEmpty()) {
            QTRY_VERIFY(domanda());
            prova::azione(domanda(), QStringLiteral("Lascia senza"))->click();
            QTRY_VERIFY(!domanda());
        }
        // Nothing is left on the device to offer.
        const QDir sospesi(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/caricamenti"));
        QTRY_VERIFY(!sospesi.exists() || sospesi.isEmpty());
        QVERIFY(!domanda());
        QCOMPARE(p->sezioneAllegati()->inAttesa().size(), 0);
    }
};

QTEST_MAIN(TestPagineAllegati)
#include "tst_pagine.moc"
