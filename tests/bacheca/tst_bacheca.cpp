// The members' board, the message detail and the attachment viewers as a member
// sees them: real widgets offscreen, the club server on loopback.
#include <elenco_prova.h>
#include <schermata_prova.h>
#include <sessione_prova.h>

#include "bacheca_utente_page.h"
#include "dashboard_page.h"
#include "dati_globali.h"
#include "dettaglio_messaggio_bacheca_page.h"
#include "dettaglio_messaggio_utente_page.h"
#include "elenco_messaggi_bacheca.h"
#include "nomi_file.h"
#include "sezione_allegati.h"
#include "tessera_allegato.h"
#include "visualizzatori_allegati.h"
#include "plugins/registrazione.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/canali.h"
#include "toolkit/card.h"
#include "toolkit/messaggi.h"
#include "toolkit/overlay.h"
#include "toolkit/tema.h"
#include "toolkit/tira_per_aggiornare.h"

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSignalSpy>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Side in pixels of one tile in a detail's grid. It sets the preview height (scaled by the device
// pixel ratio) and the expected grid heights.
constexpr int latoTessera = 160;   // a detail's tiles

const QString tessera = QStringLiteral("100");

// Encodes a solid-colour image of the given size in the named format. The result holds whatever
// QImage::save wrote into the buffer.
QByteArray immagine(QSize s, const char *formato)
{
    QImage img(s, QImage::Format_RGB32);
    img.fill(QColor(40, 120, 200));
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, formato);
    return b;
}

// A two-page PDF drawn with QPdfWriter straight into memory, with one line of text per page.
QByteArray pdf()
{
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    QPdfWriter w(&buf);
    QPainter p(&w);
    p.drawText(200, 200, "Pagina 1");
    w.newPage();
    p.drawText(200, 200, "Pagina 2");
    return b;
}

// Counts the logged commands that begin with the prefix; each match adds the bool as 0 or 1.
int conta(const srv::Server &server, const QString &inizio)
{
    int n = 0;
    for (const QString &c : server.comandiRicevuti())
        n += c.startsWith(inizio);
    return n;
}

// The PDF viewer plug-in registered for one test.
struct PluginPdf
{
    // The constructor registers the PDF viewer through this registrar. The destructor clears the
    // channel's handler, so the plug-in lives only as long as the test's local object.
    tk::RegistrarPlugin registrar{QStringLiteral("saettix/pdf_viewer")};
    PluginPdf() { SxPdfViewerPluginRegister(reinterpret_cast<SxPluginRegistrarRef>(&registrar)); }
    ~PluginPdf() { tk::Canali::impostaGestore(QStringLiteral("saettix/pdf_viewer"), {}); }
};

} // namespace

class TestBacheca : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<prova::SessioneProva> s;

    // Pushes a new board page and returns its message list, which the tests drive directly.
    ElencoMessaggiBacheca *apriBacheca()
    {
        auto *p = new BachecaUtentePage;
        s->navigatore->push(p);
        return p->elenco();
    }
    tk::ElencoSchede *lista() const { return prova::elenco(s->finestra.get(), "elencoBacheca"); }
    int carte() const { return int(prova::righe(lista()).size()); }
    // The attachment count a card shows ("" = none shown).
    QString allegatiMostrati() const
    {
        // Returns the text of the first "allegati" button found on any row, or an empty string
        // when no card shows one.
        for (const tk::Scheda &r : prova::righe(lista()))
            for (const tk::PulsanteScheda &b : r.pulsanti)
                if (b.id == QLatin1String("allegati"))
                    return b.testo;
        return {};
    }

    void salva(const QString &nome) { prova::schermata(s->finestra.get(), nome); }

    qint64 messaggioConAllegati(const QList<QPair<QString, QByteArray>> &file)
    {
        // The next message's id, which its paths carry.
        const qint64 id = s->server.aggiungiMessaggioBacheca("Segnaposto", "", "[]") + 1;
        Json paths = Json::array();
        for (const auto &voce : file) {
            const QString path = QStringLiteral("bacheca/%1/%2").arg(id).arg(voce.first);
            // Files are written under the server's folder as bacheca/<id>/<name>. The list of
            // paths is stored on the message as a JSON text.
            QDir().mkpath(s->cartella.filePath(QStringLiteral("bacheca/%1").arg(id)));
            QFile f(s->cartella.filePath(path));
            f.open(QIODevice::WriteOnly);
            f.write(voce.second);
            paths.push_back(path.toStdString());
        }
        return s->server.aggiungiMessaggioBacheca("Con allegati", "Vedi i file", QString::fromStdString(paths.dump())) ;
    }

private slots:
    void init()
    {
        tk::GestoreTema::impostaAnimazioni(false);
        // Every test gets a new server and a session as member "100" in a 420x700 window. The
        // command log is emptied after login so the tests count only their own requests.
        s = std::make_unique<prova::SessioneProva>(tessera, QStringLiteral("segreta"));
        QString errore;
        QVERIFY2(s->avviaServer(Json{{"tessera", "100"}}, &errore), qPrintable(errore));
        QVERIFY2(s->apriSessione(Json{{"tessera", "100"}}, {420, 700}, &errore), qPrintable(errore));
        s->server.svuotaComandiRicevuti();
    }
    void cleanup()
    {
        s->chiudiSessione();
        s.reset();
    }

    void apriBachecaDallaDashboard()
    {
        // The dashboard gets one message with an attachment. Its card opens the board, and popping
        // the board must call bachecaChiusa exactly once.
        auto *d = new DashboardPage;
        d->impostaMessaggi(Json::parse("[{\"titolo\":\"A\",\"paths_allegati\":\"[\\\"x\\\"]\"}]"));
        int chiusa = 0;
        d->impostaAzioni({.bachecaChiusa = [&chiusa] { ++chiusa; }});
        s->navigatore->push(d);
        tk::Card *apri = nullptr;
        QTRY_VERIFY((apri = prova::visibile<tk::Card>(s->finestra.get(), "cardBacheca")));
        QTest::mouseClick(apri, Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<BachecaUtentePage *>(s->navigatore->cima()));
        s->navigatore->pop();
        QTRY_COMPARE(chiusa, 1);
    }

    void vuotaEPrimaPagina()
    {
        ElencoMessaggiBacheca *e = apriBacheca();
        // The first page request: page size 25, offset 0, and "None" when there is no search.
        QTRY_VERIFY(s->server.comandiRicevuti().contains("get_messaggi_bacheca||25||0||None"));
        QTRY_VERIFY(prova::visibile(s->finestra.get(), "bachecaVuota"));
        salva("bacheca_vuota");
        QVERIFY(!e->inCaricamento());
    }

    void paginePerScorrimento()
    {
        // Twenty-five messages fill exactly one page, so the list still expects more and shows the
        // spinner. Only message 25 has paths, two of them, so its button reads "2".
        for (int i = 1; i <= 25; ++i)
            s->server.aggiungiMessaggioBacheca(QString("Avviso %1").arg(i), "Testo dell'avviso, su più righe se serve.",
                                               i == 25 ? "[\"bacheca/1/a.pdf\",\"bacheca/1/b.jpg\"]" : "[]");
        ElencoMessaggiBacheca *e = apriBacheca();
        QTRY_COMPARE(carte(), 25);
        QVERIFY(e->altriDisponibili());
        QTRY_VERIFY(prova::visibile(s->finestra.get(), "rigaSpinner"));
        // new cards are shown by the event loop after they are counted
        QTRY_VERIFY(!allegatiMostrati().isEmpty());
        QCOMPARE(allegatiMostrati(), QString("2"));
        salva("bacheca");
        // Scrolling to the bottom asks for offset 25. The empty answer ends the list and hides the
        // spinner, and the count stays 25.
        e->scorrimento()->verticalScrollBar()->setValue(e->scorrimento()->verticalScrollBar()->maximum());
        QTRY_VERIFY(s->server.comandiRicevuti().contains("get_messaggi_bacheca||25||25||None"));
        QTRY_VERIFY(!e->altriDisponibili());
        QTRY_VERIFY(!prova::visibile(s->finestra.get(), "rigaSpinner"));
        QCOMPARE(carte(), 25);
    }

    void ricercaEPulsanteSvuota()
    {
        s->server.aggiungiMessaggioBacheca("Gara sociale", "domenica", "[]");
        s->server.aggiungiMessaggioBacheca("Orari", "palestra", "[]");
        ElencoMessaggiBacheca *e = apriBacheca();
        QTRY_COMPARE(carte(), 2);
        QAction *svuota = e->findChild<QAction *>("svuotaRicerca");
        // Setting the text alone runs nothing; Return starts the search. The text is trimmed and
        // "||" becomes a space, so "  gara||sociale  " goes out as "gara sociale".
        e->campoRicerca()->setText("  gara||sociale  ");
        QVERIFY(!svuota->isVisible());   // typing alone does not search
        QTest::keyClick(e->campoRicerca(), Qt::Key_Return);
        QTRY_VERIFY(s->server.comandiRicevuti().contains("get_messaggi_bacheca||25||0||gara sociale"));
        QTRY_COMPARE(carte(), 1);
        QVERIFY(svuota->isVisible());
        salva("bacheca_ricerca");
        svuota->trigger();
        QTRY_COMPARE(carte(), 2);
        QVERIFY(e->campoRicerca()->text().isEmpty());
        e->campoRicerca()->setText("   ");
        QTest::keyClick(e->campoRicerca(), Qt::Key_Return);
        // The unfiltered first page has now been requested three times: on opening, after the
        // clear button, and for the blank search, which is sent as "None".
        QTRY_COMPARE(conta(s->server, "get_messaggi_bacheca||25||0||None"), 3);
        // A search with a "|" at either end still goes out, without it.
        e->campoRicerca()->setText("|gara|");
        QTest::keyClick(e->campoRicerca(), Qt::Key_Return);
        QTRY_VERIFY(s->server.comandiRicevuti().contains("get_messaggi_bacheca||25||0||gara"));
        QTRY_COMPARE(carte(), 1);
    }

    void rispostaNonJsonLasciaLElenco()
    {
        s->server.aggiungiMessaggioBacheca("Uno", "x", "[]");
        ElencoMessaggiBacheca *e = apriBacheca();
        QTRY_COMPARE(carte(), 1);
        s->server.rispostaFissa("get_messaggi_bacheca", "non json");
        // The first page was not full, so caricaMessaggi sends nothing. The pull-to-refresh then
        // gets the non-JSON answer, which empties the list and shows the empty placeholder.
        QCoro::waitFor(e->caricaMessaggi());   // the list is complete: nothing is asked
        QCoro::waitFor(e->tiraPerAggiornare()->aggiorna());
        QCOMPARE(e->messaggi().size(), size_t(0));
        QTRY_VERIFY(prova::visibile(s->finestra.get(), "bachecaVuota"));
        QVERIFY(!e->inCaricamento());
        s->server.rispostaFissa("get_messaggi_bacheca", std::nullopt);
    }

    // The fault: a refresh while a page was loading listed the messages twice.
    void caricamentiSovrappostiNonRipetonoMessaggi()
    {
        s->server.aggiungiMessaggioBacheca("Uno", "x", "[]");
        s->server.aggiungiMessaggioBacheca("Due", "x", "[]");
        ElencoMessaggiBacheca *e = apriBacheca();
        QTRY_COMPARE(carte(), 2);
        // A 300 ms delay keeps the first load pending while Return starts a search. Once both
        // finish, the list must hold the two messages once each.
        s->server.ritardaRisposta("get_messaggi_bacheca", 300);
        auto primo = e->caricaMessaggi(true);
        QTest::keyClick(e->campoRicerca(), Qt::Key_Return);   // a search supersedes it
        QTRY_COMPARE(conta(s->server, "get_messaggi_bacheca||25||0||None"), 3);
        QCoro::waitFor(std::move(primo));
        s->server.ritardaRisposta("get_messaggi_bacheca", 0);
        QTRY_VERIFY(!e->inCaricamento());
        QCOMPARE(e->messaggi().size(), size_t(2));
        QTRY_COMPARE(carte(), 2);
    }

    void contoAllegati_data()
    {
        // paths_allegati is counted only when it is a string holding a JSON array. A missing key,
        // null, an empty list, unparsable text, an object, or a real array that is not a string
        // all count 0.
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("numero");
        QTest::newRow("mancante") << "{\"titolo\":\"a\"}" << 0;
        QTest::newRow("null") << "{\"paths_allegati\":null}" << 0;
        QTest::newRow("lista vuota") << "{\"paths_allegati\":\"[]\"}" << 0;
        QTest::newRow("non json") << "{\"paths_allegati\":\"[a\"}" << 0;
        QTest::newRow("oggetto") << "{\"paths_allegati\":\"{\\\"a\\\":1}\"}" << 0;
        QTest::newRow("lista non testo") << "{\"paths_allegati\":[\"a\"]}" << 0;
        QTest::newRow("due") << "{\"paths_allegati\":\"[\\\"a\\\",\\\"b\\\"]\"}" << 2;
    }
    // Tile names keep their start and their extension, in at most two lines.
    void nomeTesseraSuDueRighe_data()
    {
        // The names are checked at 104 pixels in the small bold font. "….pdf" rows require the
        // extension to survive the cut, while names with no usable extension end in a bare "…".
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QString>("inizio");        // the first line begins so
        QTest::addColumn<QString>("fine");          // the last line ends so
        QTest::addColumn<bool>("intero");           // every character shown
        QTest::newRow("corto") << "foto.jpg" << "foto.jpg" << "foto.jpg" << true;
        QTest::newRow("una parola lunga") << "lamento_grande_del_circolo_arcieri_2026_versione_finale.pdf"
                                          << "lamento_" << "….pdf" << false;
        QTest::newRow("due righe a capo da sé") << "Verbale soci 2026.pdf" << "Verbale soci 2026.pdf"
                                                << "Verbale soci 2026.pdf" << true;
        QTest::newRow("tre righe di parole") << "Verbale assemblea straordinaria dei soci del circolo.pdf" << "Verbale "
                                             << "….pdf" << false;
        QTest::newRow("senza estensione") << "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                          << "aaaa" << "…" << false;
        QTest::newRow("punto lontano dalla fine") << "relazione.tecnica_del_campo_di_tiro_invernale_e_estivo"
                                                  << "relazione." << "…" << false;
    }
    // There are never more than two lines, and each line fits when the name is cut. The name comes
    // back intact, newlines removed, exactly when intero is true.
    void nomeTesseraSuDueRighe()
    {
        QFETCH(QString, nome);
        QFETCH(QString, inizio);
        QFETCH(QString, fine);
        QFETCH(bool, intero);
        QFont f = tk::tema().font(tk::tema().testoPiccolo, true);
        const QFontMetrics fm(f);
        const int larghezza = 104;
        const QString t = TesseraAllegato::nomeSuDueRighe(nome, fm, larghezza);
        const QStringList righe = t.split('\n');
        QVERIFY(righe.size() <= 2);
        if (!intero)
            for (const QString &r : righe)
                QVERIFY2(fm.horizontalAdvance(r) <= larghezza, qPrintable(r));
        QVERIFY2(righe.first().startsWith(inizio), qPrintable(t));
        QVERIFY2(righe.last().endsWith(fine), qPrintable(t));
        QCOMPARE(QString(t).remove('\n') == nome, intero);
    }

    void contoAllegati()
    {
        QFETCH(QString, json);
        QFETCH(int, numero);
        QCOMPARE(numeroAllegati(Json::parse(json.toStdString())), numero);
    }

    void senzaTitolo()
    {
        // A message with no "titolo" key is listed as "Senza Titolo".
        s->server.rispostaFissa("get_messaggi_bacheca", "[{\"id_messaggio\":1,\"testo\":\"t\",\"data_creazione\":\"oggi\"}]");
        apriBacheca();
        QTRY_COMPARE(carte(), 1);
        QCOMPARE(prova::titoli(lista()), QStringList{"Senza Titolo"});
        s->server.rispostaFissa("get_messaggi_bacheca", std::nullopt);
    }

    void dettaglioSenzaAllegati_data()
    {
        QTest::addColumn<QString>("paths");
        // Both an empty list and unparsable paths must leave the attachments section idle, with no
        // heading shown.
        QTest::newRow("[]") << "[]";
        QTest::newRow("non json") << "[x";
    }
    void dettaglioSenzaAllegati()
    {
        QFETCH(QString, paths);
        auto *p = new DettaglioMessaggioUtentePage(Json{{"titolo", "T"}, {"testo", "corpo"}, {"paths_allegati", paths.toStdString()}});
        s->navigatore->push(p);
        QTRY_VERIFY(!p->sezioneAllegati()->occupata());
        QVERIFY(!prova::visibile(s->finestra.get(), "titoloAllegati"));
    }

    // Both detail pages show the message in one card: the title, the date line and
    // the text, as plain text whatever markup they hold.
    void cardDelMessaggio_data()
    {
        QTest::addColumn<bool>("staff");
        QTest::newRow("socio") << false;
        QTest::newRow("staff") << true;
    }
    void cardDelMessaggio()
    {
        QFETCH(bool, staff);
        // The title holds markup, so it must be shown as plain text with "<b>" visible. The date
        // line gets the prefix "Pubblicato il: ".
        const Json m{{"id_messaggio", 7}, {"titolo", "<b>Gara</b> sociale"}, {"testo", "Domenica alle 9.\nPortate l'arco."},
                     {"data_creazione", "2026-12-01 10:00"}, {"paths_allegati", "[]"}};
        tk::Pagina *p = staff ? static_cast<tk::Pagina *>(new DettaglioMessaggioBachecaPage(m))
                              : new DettaglioMessaggioUtentePage(m);
        s->navigatore->push(p);
        QLabel *titolo = nullptr;
        QTRY_VERIFY((titolo = prova::visibile<QLabel>(p, "titoloDettaglio")));
        QCOMPARE(titolo->text(), QStringLiteral("<b>Gara</b> sociale"));
        QCOMPARE(titolo->textFormat(), Qt::PlainText);
        QCOMPARE(prova::testoVisibile<QLabel>(p, "testoDettaglio"), QStringLiteral("Domenica alle 9.\nPortate l'arco."));
        auto *card = titolo->parentWidget();
        // Walks up the parents to the enclosing Card and searches only its labels, which proves
        // the date sits in the same card as the title.
        while (card && !qobject_cast<tk::Card *>(card))
            card = card->parentWidget();
        QVERIFY(card);
        QStringList testi;
        for (QLabel *l : card->findChildren<QLabel *>())
            testi << l->text();
        QVERIFY2(testi.contains(QStringLiteral("Pubblicato il: 2026-12-01 10:00")), qPrintable(testi.join('|')));
        salva(staff ? QStringLiteral("dettaglio_card_staff") : QStringLiteral("dettaglio_card"));
        s->navigatore->pop();
    }

    void dettaglioImmagineEPdf()
    {
        PluginPdf plugin;
        // Three attachments: a 4000x3000 JPEG, a two-page PDF, and text with an invalid UTF-8
        // byte. The literal is split so the hex escape cannot take "B" as another digit.
        const qint64 id = messaggioConAllegati({{"1712345678901_Foto_gara.JPG", immagine({4000, 3000}, "JPEG")},
                                                 {"1712345678902_Regolamento_gara.pdf", pdf()},
                                                 {"1712345678903_nota.txt", QByteArray("A\xff" "B")}});
        // Reads the message back through the real connection, so the page gets the record exactly
        // as the server sends it.
        const QString risposta = QCoro::waitFor(prova::invia(DatiGlobali::connessione, "get_messaggi_bacheca||1||0||None"));
        const Json m = Json::parse(risposta.toStdString())[0];
        QCOMPARE(m["id_messaggio"].get<qint64>(), id);
        auto *p = new DettaglioMessaggioUtentePage(m);
        s->navigatore->push(p);
        QTRY_COMPARE(p->sezioneAllegati()->elenco().size(), 3);
        QTRY_VERIFY(!p->sezioneAllegati()->anteprima(0).isNull());
        const qreal dpr = p->devicePixelRatioF();
        // The preview height is the tile side times the device pixel ratio, rounded up: 160 at a
        // ratio of 1, 240 at 1.5.
        QCOMPARE(p->sezioneAllegati()->anteprima(0).height(), qCeil(latoTessera * dpr));
        QTRY_COMPARE(s->finestra->findChildren<QWidget *>("tesseraAllegato").size() >= 3, true);
        QStringList nomi;
        for (QLabel *l : s->finestra->findChildren<QLabel *>("nomeAllegato"))
            if (l->isVisible())
                nomi << l->text();
        // The shown name drops the numeric prefix and turns underscores into spaces.
        QVERIFY2(nomi.contains("Regolamento gara.pdf"), qPrintable(nomi.join(",")));
        salva("dettaglio");

        // The tile grid follows the window's width by itself: no rebuild of the page.
        auto *griglia = prova::visibile<GrigliaTessere>(s->finestra.get(), "grigliaAllegati");
        QVERIFY(griglia);
        QSignalSpy ricostruzioni(p, &tk::Pagina::ricostruita);
        const QSize prima = s->finestra->size();
        // At 900 pixels there are five columns and all three tiles sit in one row, one tile high.
        // At 250 there is one column: 3*160 plus two 8-pixel gaps gives 496. No rebuild signal may
        // fire.
        s->finestra->resize(900, prima.height());
        QTRY_COMPARE(griglia->colonne(), 5);
        QCOMPARE(griglia->height(), latoTessera);
        s->finestra->resize(250, prima.height());
        QTRY_COMPARE(griglia->colonne(), 1);
        QTRY_COMPARE(griglia->height(), 3 * latoTessera + 2 * 8);
        QCOMPARE(ricostruzioni.size(), 0);
        s->finestra->resize(prima);
        QTRY_COMPARE(griglia->colonne(), 2);

        // A picture opens at once, without a download.
        s->server.svuotaComandiRicevuti();
        QCoro::waitFor(p->sezioneAllegati()->apri(0));
        QTRY_VERIFY(qobject_cast<VisualizzatoreImmagine *>(s->navigatore->cima()));
        // A picture opens without asking for any chunks.
        QCOMPARE(conta(s->server, "get_totale_chunks"), 0);
        auto *vi = static_cast<VisualizzatoreImmagine *>(s->navigatore->cima());
        // Zoom is clamped: 9 gives 5, and 0.1 gives 0.5.
        vi->vista()->impostaZoom(9);
        QCOMPARE(vi->vista()->zoom(), 5.0);
        vi->vista()->impostaZoom(0.1);
        QCOMPARE(vi->vista()->zoom(), 0.5);
        vi->vista()->impostaZoom(1);
        salva("visualizzatore_immagine");
        s->navigatore->pop();
        QTRY_COMPARE(s->navigatore->cima(), p);

        // A PDF shows the dialog on its first tap only.
        s->server.ritardaRisposta("scarica_allegato_chunk", 200);
        auto apertura = p->sezioneAllegati()->apri(1);
        QTRY_VERIFY(prova::visibile(s->finestra.get(), "dialogoDownload"));
        salva("dialogo_download");
        s->server.ritardaRisposta("scarica_allegato_chunk", 0);
        QCoro::waitFor(std::move(apertura));
        QTRY_VERIFY(qobject_cast<VisualizzatorePdf *>(s->navigatore->cima()));
        QTRY_VERIFY(prova::visibile(s->finestra.get(), "vistaPdf"));
        QCOMPARE(s->navigatore->cima()->barraTitolo()->titolo(), QString("Regolamento gara.pdf"));
        salva("visualizzatore_pdf");
        s->navigatore->pop();
        QTRY_COMPARE(s->navigatore->cima(), p);
        // Once downloaded, the PDF is marked so, and opening it again asks for no chunks.
        QVERIFY(p->sezioneAllegati()->elenco()[1].isDownloaded);
        s->server.svuotaComandiRicevuti();
        QCoro::waitFor(p->sezioneAllegati()->apri(1));
        QCOMPARE(conta(s->server, "get_totale_chunks"), 0);
        QTRY_VERIFY(qobject_cast<VisualizzatorePdf *>(s->navigatore->cima()));
        s->navigatore->pop();
        QTRY_COMPARE(s->navigatore->cima(), p);

        // Plain text, invalid UTF-8 shown with the replacement character.
        QCoro::waitFor(p->sezioneAllegati()->apri(2));
        QTRY_VERIFY(qobject_cast<VisualizzatoreTesto *>(s->navigatore->cima()));
        auto *vt = static_cast<VisualizzatoreTesto *>(s->navigatore->cima());
        // The byte that is not valid UTF-8 is shown as U+FFFD between A and B.
        QCOMPARE(vt->testoMostrato(), QString("A\uFFFDB"));
        salva("visualizzatore_testo");
    }

    // The fault: downloads were handed to the system whatever their type.
    void tipiNonSicuriNonRaggiungonoNeDiscoNePlugin_data()
    {
        // Types marked false must be neither written to disk nor handed to the launcher; doc and
        // xlsx are both. The uppercase XLSX checks that the extension is compared regardless of
        // case.
        QTest::addColumn<QString>("nome");
        QTest::addColumn<bool>("sistema");
        QTest::newRow("exe") << "1_setup.exe" << false;
        QTest::newRow("sh") << "1_istruzioni.sh" << false;
        QTest::newRow("desktop") << "1_avvia.desktop" << false;
        QTest::newRow("html") << "1_pagina.html" << false;
        QTest::newRow("svg") << "1_logo.svg" << false;
        QTest::newRow("senza estensione") << "archivio" << false;
        QTest::newRow("doc") << "1_verbale.doc" << true;
        QTest::newRow("xlsx") << "1_conti.XLSX" << true;
    }
    void tipiNonSicuriNonRaggiungonoNeDiscoNePlugin()
    {
        QFETCH(QString, nome);
        QFETCH(bool, sistema);
        QStringList aperti;
        // Replaces the launcher channel with a stub that records the URL and fails with "nessuna
        // app". The warning bar is then expected whether or not the file was handed over.
        tk::SostituzioneCanale c(QStringLiteral("saettix/url_launcher"),
                                 [&](const QString &, const QVariantMap &a) -> QCoro::Task<tk::RisultatoCanale> {
                                     aperti << a.value("url").toString();
                                     co_return tk::RisultatoCanale::fallimento("nessuna app");
                                 });
        // The temporary folder is emptied first so the file count measures only this open.
        QDir(allegati::cartellaTemporanea()).removeRecursively();
        auto *p = new prova::PaginaBase;
        s->navigatore->push(p);
        QCoro::waitFor(apriAllegato(p, VoceAllegato{"x", nome, "YWJj", true}));
        const QString ext = NomiFile::estensione(NomiFile::nomeVisualizzato(nome));
        QCOMPARE(aperti.size(), sistema ? 1 : 0);
        QCOMPARE(QDir(allegati::cartellaTemporanea()).entryList(QDir::Files).size(), sistema ? 1 : 0);
        QTRY_VERIFY(!tk::Overlay::di(p)->barre().isEmpty());
        QCOMPARE(tk::Overlay::di(p)->barre().last()->testo(), "Nessuna app compatibile con " + ext);
        QCOMPARE(tk::Overlay::di(p)->barre().last()->tipo(), tk::TipoMessaggio::Avviso);
        if (sistema) {
            QVERIFY(aperti[0].startsWith("file:"));
            const QFileInfo f(QUrl(aperti[0]).toLocalFile());
            QCOMPARE(f.absolutePath(), QDir(allegati::cartellaTemporanea()).absolutePath());
            // A handed-over file sits in the temporary folder, and that folder denies read access
            // to group and others.
            QCOMPARE(QFileInfo(f.absolutePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        }
    }

    void nomiSicuri_data()
    {
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QString>("atteso");
        // Path parts are dropped, a colon becomes "_", a device name or an empty name becomes
        // "allegato", and a leading dot is removed. A backslash counts as a separator, and a
        // 200-character base is cut to 116 before ".doc".
        QTest::newRow("risale") << "../x.doc" << "x.doc";
        QTest::newRow("due punti") << "a:b.doc" << "a_b.doc";
        QTest::newRow("dispositivo") << "CON.doc" << "allegato.doc";
        QTest::newRow("punto iniziale") << ".nascosto.doc" << "nascosto.doc";
        QTest::newRow("vuoto") << "" << "allegato.doc";
        QTest::newRow("barra rovescia") << "a\\..\\b.doc" << "b.doc";
        QTest::newRow("lungo") << QString(200, 'a') + ".doc" << QString(116, 'a') + ".doc";
    }
    void nomiSicuri()
    {
        QFETCH(QString, nome);
        QFETCH(QString, atteso);
        QCOMPARE(allegati::nomeSicuro(nome, "doc"), atteso);
    }

};

QTEST_MAIN(TestBacheca)
#include "tst_bacheca.moc"
