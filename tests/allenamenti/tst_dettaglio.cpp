// The training detail and its score sheets on real widgets against the in-process
// club server; the PDF export fetched back from its web server.
#include "cambiamenti.h"
#include "dati_globali.h"
#include "fixture_allenamenti.h"

#include "compressione.h"
#include "dettaglio_allenamento_page.h"
#include "impostazioni.h"
#include "link_score.h"
#include "native_table_score_page.h"
#include "native_visual_score_page.h"
#include "sessione_utente.h"
#include "toolkit/barriera_uscita.h"
#include "toolkit/canali.h"
#include "toolkit/console.h"
#include "toolkit/interruttore.h"
#include "toolkit/tema.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QMenu>
#include <QPdfDocument>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QRegularExpression>
#include <QUrlQuery>

using namespace prova;

namespace {

// Separates the visible "cose da fare" text from a comma-separated tail of attachment ids; the
// allegati slots show the page hiding the separator and tail from the field and writing both back
// unchanged after the text before them is edited.
const QString marcatore = QStringLiteral("\n\nAllegat_ijd87:");

// Collects the texts of the visible labels under radice that carry the object name nome, in the
// order visibili returns them; callers compare whole lists, so both the count and the order of the
// labels matter.
QStringList testi(QWidget *radice, const QString &nome)
{
    QStringList t;
    for (QLabel *l : visibili<QLabel>(radice, nome))
        t.append(l->text());
    return t;
}

} // namespace

// Every slot shares the fixture f, whose club server starts once in initTestCase; cleanup closes
// the session after each slot, but fixed answers and delays set on the server persist unless a
// slot resets them.
class TestDettaglio : public QObject
{
    Q_OBJECT

    FixtureAllenamenti f;

    // Loads r as the session's record, pushes a detail page for training indice of list lista, and
    // waits for it to be mounted and shown; it returns nullptr on any failure, so every caller
    // must QVERIFY the result before use.
    DettaglioAllenamentoPage *apri(const Json &r, int indice = 0, int lista = 1)
    {
        QString errore;
        if (!f.prepara(r, &errore)) {
            qWarning() << errore;
            return nullptr;
        }
        auto *p = f.apri(new DettaglioAllenamentoPage(indice, lista));
        if (!QTest::qWaitFor([p] { return p->montata() && p->isVisible(); }))
            return nullptr;
        return p;
    }

    // The guard turns false when the page object is destroyed, so this returns true only if
    // navigating back actually destroyed the page within 5 s, not merely if it was hidden.
    bool indietro(DettaglioAllenamentoPage *p)
    {
        tk::Guardia g(p);
        f.navigatore->indietro();
        return QTest::qWaitFor([&] { return !g; }, 5000);
    }

    // Reads the stored training straight from the server's record; the parameters are list first,
    // then index, the reverse of apri's order, so allenamentoSulServer(2) means list 2, index 0.
    Json allenamentoSulServer(int lista = 1, int indice = 0) const
    {
        return voce(f.recordSulServer(), "/vet/" + std::to_string(lista) + "/" + std::to_string(indice));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.cartella.isValid());
        QString errore;
        QVERIFY2(f.avviaServer(&errore), qPrintable(errore));
    }

    void cleanup() { f.chiudiSessione(); }

    // Two fields typed in quick succession must reach the server as a single set_vet, sent only
    // after the page's delay, and the page's own save must not bump the global refresh counter.
    void unSetVetPerRaffica()
    {
        auto *p = apri(record(Json::array({allenamento("05-03-2026", "Indoor")})));
        QVERIFY(p);
        QSignalSpy contatore(&DatiGlobali::triggerAggiornamento, &ContatoreOsservabile::changed);
        p->campoCoseDaFare()->setFocus();
        QTest::keyClicks(p->campoCoseDaFare(), "trazione");
        QTest::keyClicks(p->campoDescrizione(), " ok");
        QVERIFY(p->salvataggioInAttesa());
        // Directly after typing nothing has been sent, because the save waits on the page's timer.
        QCOMPARE(f.setVet().size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(f.setVet().size(), 1, 10000);   // the page's 1 s delay, on a loaded machine
        // Received is not yet stored: a read of the session still in flight holds it back.
        QTRY_VERIFY(allenamentoSulServer()["cose_da_fare"] == "trazione");
        // The description and the to-do text arrived together, so the count is still one command
        // after both are stored.
        Json a = allenamentoSulServer();
        QVERIFY(a["descrizione"] == " ok");
        QCOMPARE(f.setVet().size(), 1);
        QCOMPARE(contatore.count(), 0);
    }

    // The detail opens holding the focus, whether it was on the list below or nowhere:
    // Esc, as the window system delivers it, leaves it at once.
    void apertoConIlFocus_data()
    {
        // With fuocoAltrove true the window's focus is cleared before opening, covering a detail
        // opened while nothing holds the focus.
        QTest::addColumn<bool>("fuocoAltrove");
        QTest::newRow("dalla pagina sotto") << false;
        QTest::newRow("da nessuna parte") << true;
    }
    void apertoConIlFocus()
    {
        QFETCH(bool, fuocoAltrove);
        QString errore;
        QVERIFY2(f.prepara(record(Json::array({allenamento("05-03-2026", "Indoor")})), &errore), qPrintable(errore));
        if (QWidget *w = f.navigatore->window()->focusWidget(); w && fuocoAltrove)
            w->clearFocus();
        auto *p = f.apri(new DettaglioAllenamentoPage(0, 1));
        QTRY_VERIFY(p->montata() && p->isVisible());
        // The focus must land on the page itself or on one of its descendants, otherwise the Esc
        // below would go elsewhere.
        QTRY_VERIFY(QApplication::focusWidget() && (QApplication::focusWidget() == p || p->isAncestorOf(QApplication::focusWidget())));
        tk::Guardia g(p);
        // Sending to the QWindow rather than to a widget routes the key through the application as
        // a window-system event would.
        QTest::keyClick(p->window()->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!g, 5000);
    }

    // On a wide window the detail's cards and fields ran over the whole width: they keep
    // the theme's column, centred, at 1280 and 1900 pixels.
    void guasto_dettaglioNellaColonnaSuFinestraLarga_data()
    {
        QTest::addColumn<int>("larghezza");
        QTest::newRow("1280") << 1280;
        QTest::newRow("1900") << 1900;
    }
    void guasto_dettaglioNellaColonnaSuFinestraLarga()
    {
        QFETCH(int, larghezza);
        QString errore;
        QVERIFY2(f.prepara(record(Json::array({allenamento("05-03-2026", "Indoor")})), &errore, QSize(larghezza, 900)),
                 qPrintable(errore));
        auto *p = f.apri(new DettaglioAllenamentoPage(0, 1));
        QTRY_VERIFY(p->montata() && p->isVisible() && p->campoCoseDaFare()->isVisible());
        QWidget *campo = p->campoCoseDaFare();
        const int colonna = tk::tema().larghezzaColonna;
        // The field must not exceed the theme's column width even when the window is much wider.
        QVERIFY2(campo->width() <= colonna, qPrintable(QString::number(campo->width())));
        const int centro = campo->mapTo(p, campo->rect().center()).x();
        // The field's centre, mapped into page coordinates, may be at most 32 px from the page's
        // middle; for a 1280 px wide page the middle is 640, so the centre must fall between 608
        // and 672.
        QVERIFY2(qAbs(centro - p->width() / 2) <= 32, qPrintable(QString::number(centro)));
    }

    // The training has no allenamento_privato key, so the switch starts off; one click turns it
    // on, and leaving must store exactly one set_vet carrying true without touching the refresh
    // counter.
    void interruttoreEPoiIndietro()
    {
        Json t = allenamento("05-03-2026", "Indoor");
        t.erase("allenamento_privato");
        auto *p = apri(record(Json::array({t})));
        QVERIFY(p);
        QSignalSpy contatore(&DatiGlobali::triggerAggiornamento, &ContatoreOsservabile::changed);
        QVERIFY(!p->visibile());
        QVERIFY(p->interruttoreVisibile()->isVisible());
        QTest::mouseClick(p->interruttoreVisibile(), Qt::LeftButton);
        QVERIFY(p->visibile());
        QVERIFY(indietro(p));
        QTRY_COMPARE(f.setVet().size(), 1);
        QVERIFY(allenamentoSulServer()["allenamento_privato"] == true);
        QCOMPARE(contatore.count(), 0);
    }

    // Leaving without any edit still stores the training exactly once; the second check counts the
    // set_vet commands the server received, so a duplicate save would show up as two.
    void apertoELasciatoSalvaUnaVolta()
    {
        auto *p = apri(record(Json::array({allenamento("05-03-2026", "Indoor")})));
        QVERIFY(p);
        QVERIFY(indietro(p));
        QTRY_COMPARE(f.setVet().size(), 1);
        QCOMPARE(prova::ricevutiPrimaDellaSonda(f.server).filter(QStringLiteral("set_vet||")).size(), 1);
    }

    // Refused on back, the page leaves all the same: the training stays on the device,
    // pending, and reaches the server once it takes it.
    void indietroRifiutatoEsceERestaInSospeso()
    {
        auto *p = apri(record(Json::array({allenamento("05-03-2026", "Indoor")})));
        QVERIFY(p);
        // The server now answers "no" to set_vet: the page must leave anyway and keep the list
        // part pending in the session.
        f.server.rispostaFissa("set_vet", QString("no"));
        p->campoCoseDaFare()->setPlainText("rifiutato");
        QVERIFY(indietro(p));
        QTRY_COMPARE(f.setVet().size(), 1);
        QVERIFY(SessioneUtente::inSospeso(ParteRecord::Vet));
        // Clearing the fixed answer lets the explicit resend go through, which makes it the second
        // set_vet of this slot.
        f.server.rispostaFissa("set_vet", std::nullopt);
        QCoro::waitFor(SessioneUtente::inviaInSospeso());
        QCOMPARE(f.setVet().size(), 2);
        QCOMPARE(json::testo(allenamentoSulServer(), "cose_da_fare"), QStringLiteral("rifiutato"));
    }

    // The tail after the separator becomes attachment ids: "12,15," gives 12 and 15, an empty tail
    // gives none, and " 7 , ,8," gives " 7 " and "8", dropping the blank piece and the trailing
    // empty one while keeping the spaces around 7.
    void allegati_data()
    {
        QTest::addColumn<QString>("coda");
        QTest::addColumn<QStringList>("id");
        QTest::newRow("12 e 15") << "12,15," << QStringList{"12", "15"};
        QTest::newRow("marcatore solo") << "" << QStringList{};
        QTest::newRow("spazi") << " 7 , ,8," << QStringList{" 7 ", "8"};
    }
    void allegati()
    {
        QFETCH(QString, coda);
        QFETCH(QStringList, id);
        // The fifth argument of allenamento is the to-do text, here "Testo" followed by the
        // separator and the row's tail.
        auto *p = apri(record(Json::array({allenamento("05-03-2026", "Indoor", {}, "18 m", "Testo" + marcatore + coda)})));
        QVERIFY(p);
        QCOMPARE(p->campoCoseDaFare()->toPlainText(), QString("Testo"));
        QCOMPARE(p->idAllegati(), id);
        p->campoCoseDaFare()->selectAll();
        QTest::keyClicks(p->campoCoseDaFare(), "Nuovo");
        QVERIFY(indietro(p));
        QTRY_COMPARE(f.setVet().size(), 1);
        // Only the visible part changes on the server: "Nuovo" followed by the same separator and
        // the tail, byte for byte.
        QVERIFY(allenamentoSulServer()["cose_da_fare"] == ("Nuovo" + marcatore + coda).toStdString());
    }

    // Only the numeric id may turn into a get_dati_allegato command; each malformed id is logged
    // instead and never sent.
    void idNonNumericiSenzaComando()
    {
        // The id returned by the server for the newly added attachment is the one valid entry in
        // the tail.
        const qint64 vero = f.server.aggiungiAllegato("100002", "Postura", "", {QByteArray("x")});
        const QString coda = QString::number(vero) + ",../etc,5a,12;drop,";
        Json assegnato = allenamento("05-03-2026", "Indoor", {}, "18 m", "Guarda" + marcatore + coda);
        assegnato["allenamento_privato"] = true;
        tk::CatturaConsole console;
        // The training sits in list 2 (assigned), so the page is opened with indice 0 and lista 2.
        auto *p = apri(record(Json::array(), Json::array({assegnato})), 0, 2);
        QVERIFY(p);
        QTRY_COMPARE(visibili(p, "cardAllegato").size(), 1);
        // Each rejected id has its own console line, so a single generic message would fail this
        // check.
        for (const char *cattivo : {"../etc", "5a", "12;drop"})
            QVERIFY2(console.contiene(QString("Id allegato non valido: ") + cattivo), cattivo);
        QStringList richieste;
        for (const QString &c : f.server.comandiRicevuti())
            if (c.startsWith("get_dati_allegato"))
                richieste.append(c);
        QCOMPARE(richieste, QStringList{"get_dati_allegato_allenamento||" + QString::number(vero)});
    }

    // An assigned training hides the visibility switch, locks the to-do text and leaves the
    // description editable under the feedback label; leaving stores the feedback in list 2 without
    // changing the instructor's text.
    void assegnato()
    {
        Json t = allenamento("05-03-2026", "Targa, V.80cmR.", {}, "70mt Round + O.R.", "Tira bene");
        t["allenamento_privato"] = true;
        auto *p = apri(record(Json::array(), Json::array({t})), 0, 2);
        QVERIFY(p);
        QVERIFY(!p->interruttoreVisibile()->isVisible());
        QVERIFY(p->campoCoseDaFare()->isReadOnly());
        QVERIFY(!p->campoDescrizione()->isReadOnly());
        bool feedback = false;
        for (QLabel *l : p->findChildren<QLabel *>())
            feedback = feedback || (l->isVisible() && l->text() == "Feedback per l'istruttore");
        QVERIFY(feedback);
        // The type label combines the fourth argument with a suffix the page derives from the type
        // string "Targa, V.80cmR.".
        QCOMPARE(testi(p, "tipoAllenamento"), QStringList{"70mt Round + O.R. (Visuale Ridotta)"});
        QTest::keyClicks(p->campoDescrizione(), "fatto");
        QVERIFY(indietro(p));
        QTRY_COMPARE(f.setVet().size(), 1);
        Json a = allenamentoSulServer(2);
        QVERIFY(a["allenamento_privato"] == true);
        QVERIFY(a["descrizione"] == "fatto");
        QVERIFY(a["cose_da_fare"] == "Tira bene");
    }

    // A reload while a score page is open never puts the old map back.
    void ricaricaDuranteScoreNonRimetteLaVecchiaMappa()
    {
        // The score page opens on a sheet totalling 100, then the record is replaced with one
        // whose sheet totals 290.
        auto *p = apri(record(Json::array({allenamento("05-03-2026", "Indoor", {linkTot(100)})})));
        QVERIFY(p);
        tk::Guardia g(p);
        p->apriScore(0);
        QTRY_VERIFY(qobject_cast<NativeTableScorePage *>(f.navigatore->cima()));
        auto *score = f.navigatore->cima();
        // Another device stored the sheet; the session reloads the record.
        Json nuovo = record(Json::array({allenamento("05-03-2026", "Indoor", {linkTot(290)})}));
        // Assigning the record and incrementing the trigger reproduces what a session reload does.
        DatiGlobali::arciere = nuovo;
        DatiGlobali::triggerAggiornamento.incrementa();
        // Removing the score page brings the detail page back, and it must redraw from the
        // reloaded map.
        f.navigatore->rimuovi(score);
        QTRY_COMPARE(testi(p, "sottotitoloScore"), QStringList{"Punteggio: 290"});
        QTest::keyClicks(p->campoCoseDaFare(), "dopo");
        QVERIFY(indietro(p));
        // At least one store is expected, not exactly one, since the reload and the edit can each
        // cause a save; the assertions that follow require the 290 sheet and the new text
        // together.
        QTRY_VERIFY(f.setVet().size() >= 1);
        Json a = allenamentoSulServer();
        QVERIFY(a["score"][0] == linkTot(290).toStdString());
        QVERIFY(a["cose_da_fare"] == "dopo");
    }

    // Index 0 of list 1 now points at a different training, so the page must refuse to write its
    // edit there: nothing is sent, and the replacing training's to-do text stays empty.
    void allenamentoSparitoNonScritto()
    {
        auto *p = apri(record(Json::array({allenamento("05-03-2026", "Indoor")})));
        QVERIFY(p);
        QTest::keyClicks(p->campoCoseDaFare(), "x");
        DatiGlobali::arciere = record(Json::array({allenamento("01-03-2026", "HF", {}, "12+12")}));
        DatiGlobali::triggerAggiornamento.incrementa();
        // The console capture starts before leaving, so it records the page's message about the
        // missing training.
        tk::CatturaConsole console;
        QVERIFY(indietro(p));
        QVERIFY(console.contiene("Allenamento non più presente"));
        QCOMPARE(f.setVet().size(), 0);
        QVERIFY(DatiGlobali::arciere["vet"][1][0]["cose_da_fare"] == "");
    }

    // Destroying the window while the save is pending must not lose it: the delayed store still
    // reaches the server.
    void finestraChiusaEntroUnSecondo()
    {
        auto *p = apri(record(Json::array({allenamento("05-03-2026", "Indoor")})));
        QVERIFY(p);
        QTest::keyClicks(p->campoCoseDaFare(), "ultima");
        QVERIFY(p->salvataggioInAttesa());
        f.finestra.reset();
        // The navigator pointer is cleared because the window that held it is gone.
        f.navigatore = nullptr;
        QTRY_COMPARE(f.setVet().size(), 1);
        QVERIFY(allenamentoSulServer()["cose_da_fare"] == "ultima");
    }

    // At quit the pending note is stored on the device first, then on the server
    // within the bounded wait.
    void uscitaSalvaLaNotaInSospeso()
    {
        auto *p = apri(record(Json::array({allenamento("05-03-2026", "Indoor")})));
        QVERIFY(p);
        // A 300 ms answer delay on set_vet proves that the exit barrier waits for the server's
        // reply, not only for the request being sent.
        f.server.ritardaRisposta("set_vet", 300);
        QTest::keyClicks(p->campoCoseDaFare(), "prima di uscire");
        QVERIFY(p->salvataggioInAttesa());
        QVERIFY(tk::BarrieraUscita::completa(std::chrono::seconds(5)));
        // A plain QCOMPARE with no retry: once completa returns, the store has already arrived.
        QCOMPARE(f.setVet().size(), 1);
        QVERIFY(allenamentoSulServer()["cose_da_fare"] == "prima di uscire");
        // Reloading the device copy shows the note was also written locally before the program
        // quit.
        QVERIFY(DatiGlobali::caricaDatiLocale());
        QVERIFY(DatiGlobali::arciere["vet"][1][0]["cose_da_fare"] == "prima di uscire");
        // Resets the delay, because the server is shared with the slots that follow.
        f.server.ritardaRisposta("set_vet", 0);
    }

    // ---- sheets ----

    void calcolaTotale_data()
    {
        // Expected totals: the tot query value as an integer, 0 when it is missing or not an
        // integer (2.5 gives 0), the fragment's tot for a visual link, and 0 when a fragment is
        // present without tot even if the query carries tot=287.
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("totale");
        QTest::newRow("tabella") << linkTot(287) << 287;
        QTest::newRow("senza tot") << linkTot(-1) << 0;
        QTest::newRow("visuale compound") << "https://w.t/ScoreVisuale/ScoreVisuale40.php?nome=a#frecce=3&d=&tot=291&comp=1" << 291;
        QTest::newRow("frammento senza tot") << linkTot(287) + "#frecce=3" << 0;
        QTest::newRow("non indirizzo") << "niente" << 0;
        QTest::newRow("non intero") << "https://w.t/score18.php?tot=2.5" << 0;
    }
    void calcolaTotale()
    {
        QFETCH(QString, link);
        QFETCH(int, totale);
        QCOMPARE(DettaglioAllenamentoPage::calcolaTotale(link), totale);
    }

    // Only the finished sheet counts: one "Tot: 287" label, and the sheet without a total shows
    // "In corso...".
    void totaleESchede()
    {
        auto *p = apri(record(Json::array({allenamento("05-03-2026", "Indoor", {linkTot(287), linkTot(-1)})})));
        QVERIFY(p);
        QCOMPARE(testi(p, "totaleScore"), QStringList{"Tot: 287"});
        QCOMPARE(testi(p, "sottotitoloScore"), (QStringList{"Punteggio: 287", "In corso..."}));
    }

    // Deleting the middle of three sheets renumbers the titles to Score 1 and Score 2 with totals
    // 10 and 30, stores two links, and this time does bump the refresh counter once.
    void eliminaScoreRinumera()
    {
        auto *p = apri(record(Json::array({allenamento("05-03-2026", "Indoor", {linkTot(10), linkTot(20), linkTot(30)})})));
        QVERIFY(p);
        QSignalSpy contatore(&DatiGlobali::triggerAggiornamento, &ContatoreOsservabile::changed);
        QTRY_VERIFY(visibili(p, "cardScore").size() > 1);
        auto *menu = visibili(p, "cardScore")[1]->findChild<QToolButton *>("menuScore");
        QVERIFY(menu && menu->findChild<QMenu *>());
        // The delete entry is the first action of the card's menu; the text check guards that
        // position.
        QAction *elimina = menu->findChild<QMenu *>()->actions().front();
        QCOMPARE(elimina->text(), QString("Elimina Score"));
        elimina->trigger();
        QTRY_COMPARE(testi(p, "titoloScore"), (QStringList{"Score 1", "Score 2"}));
        QCOMPARE(testi(p, "sottotitoloScore"), (QStringList{"Punteggio: 10", "Punteggio: 30"}));
        QTRY_COMPARE(f.setVet().size(), 1);
        QCOMPARE(allenamentoSulServer()["score"].size(), std::size_t(2));
        QTRY_COMPARE(contatore.count(), 1);
    }

    void aggiungiScore()
    {
        // Two trainings: index 0 is a plain "Indoor" one, index 1 has a type carrying a face size,
        // which is used further down.
        auto *p = apri(record(Json::array({allenamento("01-03-2026", "Indoor"), allenamento("02-03-2026", "Indoor, V.40cmR.")})));
        QVERIFY(p);
        QCOMPARE(visibili(p, "nessunoScore").size(), 1);
        QVERIFY(prova::premiColMouse<QPushButton>(p, "aggiungiScore"));
        QTRY_VERIFY(qobject_cast<NativeTableScorePage *>(f.navigatore->cima()));
        QTRY_COMPARE(f.setVet().size(), 1);   // the sheet with the page's edits, without waiting for it
        // The new sheet's link is the configured web base, score18.php and the query built from
        // the athlete's name, card number and day.
        const QString atteso = Impostazioni::urlWeb() + "/score18.php?nome=Rossi%20Maria%20Luisa&tessera=4242&giorno=05-03-2026";
        QVERIFY(allenamentoSulServer()["score"] == Json::array({atteso.toStdString()}));
        f.navigatore->pop();
        // Back on the detail, the new sheet has no total yet and shows as in progress.
        QTRY_COMPARE(testi(p, "sottotitoloScore"), QStringList{"In corso..."});

        // A visual training opens the visual page.
        auto *visuale = f.apri(new DettaglioAllenamentoPage(1, 1));
        // The type with a face size opens the visual score page instead of the table page.
        QTRY_VERIFY(visuale->isVisible());
        visuale->aggiungiScore();
        QTRY_VERIFY(qobject_cast<NativeVisualScorePage *>(f.navigatore->cima()));
    }

    // Mended: "Aggiungi" with the server down did nothing for 10-15 s and said nothing.
    // It adds and opens the sheet at once, kept on the device and sent once the server is
    // back, as scoring offline is.
    void aggiungiScoreSenzaServer()
    {
        // With the server stopped the sheet must still open within 3 s, be added to the local
        // record, and be marked pending for the list part.
        auto *p = apri(record(Json::array({allenamento("07-03-2026", "Indoor")})));
        QVERIFY(p);
        f.server.ferma();
        QVERIFY(prova::premiColMouse<QPushButton>(p, "aggiungiScore"));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<NativeTableScorePage *>(f.navigatore->cima()), 3000);
        const Json locale = voce(DatiGlobali::arciere, "/vet/1/0/score");
        QVERIFY(locale.is_array() && locale.size() == 1);
        QTRY_VERIFY_WITH_TIMEOUT(SessioneUtente::inSospeso(ParteRecord::Vet), 15000);

        QString errore;
        QVERIFY2(f.avviaServer(&errore), qPrintable(errore));
        // A store that began while the server was down may still be failing when it is back:
        // the next try takes it.
        const auto inviato = [&] {
            QCoro::waitFor(SessioneUtente::inviaInSospeso());
            return allenamentoSulServer()["score"] == locale;
        };
        // The retry loop resends and compares until the server's score array equals the local one.
        QTRY_VERIFY_WITH_TIMEOUT(inviato(), 15000);
        QVERIFY(!SessioneUtente::inSospeso(ParteRecord::Vet));
    }

    // Exports a table sheet with four scored cells plus a visual sheet; the button opens a URL
    // whose d parameter carries both links.
    void esportaPdf()
    {
        SchedaTabella foglio = LinkScore::leggiTabella(linkTot(-1));
        foglio.celle[0] = "10";
        foglio.celle[1] = "9";
        foglio.celle[2] = "X";
        foglio.celle[3] = "M";
        const QStringList link = {LinkScore::scriviTabella(linkTot(-1), foglio), "https://w.t/ScoreVisuale/ScoreVisuale40.php?nome=Rossi%20Maria&tessera=4242&giorno=05-03-2026"};
        auto *p = apri(record(Json::array({allenamento("05-03-2026", "Indoor", link), allenamento("04-03-2026", "Indoor")})));
        QVERIFY(p);
        QStringList aperti;
        bool puoAprire = true;
        // Replaces the URL launcher channel: canOpen answers with puoAprire, and any other call
        // records the URL and reports success.
        tk::SostituzioneCanale url("saettix/url_launcher",
                                   [&](const QString &metodo, const QVariantMap &a) -> QCoro::Task<tk::RisultatoCanale> {
                                       if (metodo == "canOpen")
                                           co_return tk::RisultatoCanale::successo(puoAprire);
                                       aperti.append(a.value("url").toString());
                                       co_return tk::RisultatoCanale::successo(true);
                                   });
        QVERIFY(prova::premiColMouse<QPushButton>(p, "esportaPdf"));
        QTRY_COMPARE(aperti.size(), 1);
        const QString prefisso = Impostazioni::urlWeb() + "/Score2PDF.php?d=";
        QVERIFY(aperti[0].startsWith(prefisso));
        // The payload is percent-decoded first, then base64url-decoded, with decoding errors
        // aborting so that a malformed payload fails the test.
        const QByteArray d = QByteArray::fromPercentEncoding(aperti[0].mid(prefisso.size()).toLatin1());
        const auto gz = QByteArray::fromBase64Encoding(d, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(gz);
        // The encoded text must be padded or have a length that is a multiple of four.
        QVERIFY(d.endsWith('=') || d.size() % 4 == 0);
        // Decompression is capped at 1 << 20 = 1048576 bytes, and the result must equal the JSON
        // array of the two links in their original order.
        const std::optional<QByteArray> testo = Compressione::gunzip(*gz, 1 << 20);
        QVERIFY(testo);
        QCOMPARE(QString::fromUtf8(*testo), json::codifica(Json::array({link[0].toStdString(), link[1].toStdString()})));

        // The web server turns it into a PDF of two pages.
        const RispostaWeb r = scaricaWeb(f, aperti[0].mid(Impostazioni::urlWeb().size()));
        QCOMPARE(r.stato, 200);
        QCOMPARE(r.tipo, QString("application/pdf"));
        QBuffer b;
        b.setData(r.corpo);
        b.open(QIODevice::ReadOnly);
        QPdfDocument pdf;
        pdf.load(&b);
        QTRY_COMPARE(pdf.status(), QPdfDocument::Status::Ready);
        QCOMPARE(pdf.pageCount(), 2);
        // Keeps only letters, digits, colons and hyphens so the PDF's spacing does not matter;
        // "Totale: 29" becomes "Totale:29".
        auto leggibile = [](QString t) {
            t.remove(QRegularExpression("[^A-Za-z0-9:-]"));
            return t;
        };
        const QString prima = leggibile(pdf.getAllText(0).text());
        for (const char *t : {"Score1", "Arciere:RossiMario", "Tessera:4242", "Giorno:01-01-2026", "Vole1109X2929", "Vole2M--029", "Totale:29"})
            QVERIFY2(prima.contains(t), qPrintable(prima));
        QVERIFY(leggibile(pdf.getAllText(1).text()).contains("Score2"));

        // A payload that cannot be decoded gets a 400 response with a readable message.
        const RispostaWeb cattivo = scaricaWeb(f, "/Score2PDF.php?d=non-valido!");
        QCOMPARE(cattivo.stato, 400);
        QVERIFY(QString::fromUtf8(cattivo.corpo).contains("Impossibile leggere gli score ricevuti"));

        // The two messages.
        puoAprire = false;
        QVERIFY(prova::premiColMouse<QPushButton>(p, "esportaPdf"));
        QTRY_VERIFY(!f.finestra->findChildren<tk::BarraMessaggio *>().isEmpty());
        QCOMPARE(f.finestra->findChildren<tk::BarraMessaggio *>().back()->testo(), QString("Impossibile aprire il browser."));
        tk::BarraMessaggio::chiudiTutte(p);
        f.navigatore->pop();
        // The second training has no sheets, so export shows the empty message, and the count of
        // opened URLs stays at one.
        auto *vuota = f.apri(new DettaglioAllenamentoPage(1, 1));
        QTRY_VERIFY(prova::visibile<QPushButton>(vuota, "esportaPdf"));
        QVERIFY(prova::premiColMouse<QPushButton>(vuota, "esportaPdf"));
        QTRY_VERIFY(std::any_of(f.finestra->findChildren<tk::BarraMessaggio *>().begin(),
                                f.finestra->findChildren<tk::BarraMessaggio *>().end(),
                                [](tk::BarraMessaggio *m) { return m->testo() == "Nessuno score da esportare!"; }));
        QCOMPARE(aperti.size(), 1);
    }
};

// Creates the QApplication and runs the private slots in declaration order.
QTEST_MAIN(TestDettaglio)
#include "tst_dettaglio.moc"
