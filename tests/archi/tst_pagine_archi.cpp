// The bows list, the add dialog and the bow editor against the real server on loopback.
#include "cambiamenti.h"
#include "dati_globali.h"
#include "dettaglio_arco_page.h"
#include "elenco_archi_page.h"
#include "schermata_prova.h"
#include "sessione_prova.h"

#include "toolkit/campo_testo.h"
#include "toolkit/dialoghi.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/tema.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <giri_prova.h>

using namespace std::chrono_literals;

namespace {

// Keeps the commands the loopback server has logged so far that begin with the prefix, in the
// order they arrived. The tests count the result, for example how many "set_archi" commands went
// out.
QStringList ricevuti(const srv::Server &server, const QString &prefisso)
{
    QStringList r;
    for (const QString &c : server.comandiRicevuti())
        if (c.startsWith(prefisso))
            r << c;
    return r;
}

// An archer record for member "4001" with four bows of four types. Olimpico and Nudo store their
// model under "riser", and Compound and Longbow under "arco", so the models read A, B, C, D in
// list order. Only the first bow has an "agg" section.
Json quattroArchi()
{
    return Json::parse(R"({"tessera":"4001","Archi":[
        {"tipo":"Olimpico","riser":"A","libbre":"36","agg":{"Stabilizzatore":"30"}},
        {"tipo":"Compound","arco":"B"},
        {"tipo":"Nudo","riser":"C"},
        {"tipo":"Longbow","arco":"D"}]})");
}

// Takes "riser" when a bow has that key and "arco" otherwise. For quattroArchi() this gives [A, B,
// C, D], which lets one helper compare the order of mixed bow types.
QStringList modelli(const Json &record)
{
    QStringList m;
    for (const Json &a : json::lista(record, "Archi"))
        m << json::testo(a, a.contains("riser") ? "riser" : "arco");
    return m;
}

// Enabling of "Porta su" and "Porta giù" in each card's menu, in list order.
QList<QPair<bool, bool>> menuAbilitati(QWidget *pagina)
{
    QList<QPair<bool, bool>> r;
    // Hidden cards are skipped, so only the cards the user can see are counted. For each card, the
    // first two actions of the menu on its "menuArco" button are read as move up and move down.
    for (QWidget *card : pagina->findChildren<QWidget *>("cardArco")) {
        if (!card->isVisible())
            continue;
        QMenu *m = card->findChild<QToolButton *>("menuArco")->findChild<QMenu *>();
        const QList<QAction *> a = m->actions();
        r.append({a[0]->isEnabled(), a[1]->isEnabled()});
    }
    return r;
}

// Returns the first visible button whose text matches exactly, or nullptr. The tests poll it until
// a dialog's button shows up or goes away.
QPushButton *pulsanteConTesto(QWidget *radice, const QString &testo)
{
    for (QPushButton *b : radice->findChildren<QPushButton *>())
        if (b->text() == testo && b->isVisible())
            return b;
    return nullptr;
}

// A shown label holding that text.
bool mostraTesto(QWidget *radice, const QString &parte)
{
    for (QLabel *l : radice->findChildren<QLabel *>())
        if (l->isVisible() && l->text().contains(parte))
            return true;
    return false;
}

} // namespace

class TestPagineArchi : public QObject
{
    Q_OBJECT

    std::unique_ptr<prova::SessioneProva> s;
    QString cartellaSchermate = qEnvironmentVariable("SAETTIX_SCHERMATE");

    // Each test gets a fresh server seeded with the record and a window of the given size logged
    // in as 4001. The stamp is set to a known value and the command log is emptied after login.
    // Later checks therefore see only the commands and stamp changes the test itself causes.
    void apri(const Json &record, QSize dimensione = QSize(420, 800))
    {
        s = std::make_unique<prova::SessioneProva>(QStringLiteral("4001"), QStringLiteral("pw"));
        QString errore;
        QVERIFY2(s->avviaServer(record, &errore), qPrintable(errore));
        QVERIFY2(s->apriSessione(record, dimensione, &errore), qPrintable(errore));
        DatiGlobali::ultimaModifica = QStringLiteral("stamp0");
        s->server.svuotaComandiRicevuti();
    }

    // Captures the window under the given name after a 20 ms wait.
    void schermata(const QString &nome) { prova::schermata(s->finestra.get(), nome, {.attesa = 20ms}); }

private slots:
    void initTestCase()
    {
        // Test mode keeps QStandardPaths away from the user's real folders. With animations off,
        // widgets reach their final state without waiting for transitions.
        QStandardPaths::setTestModeEnabled(true);
        tk::GestoreTema::impostaAnimazioni(false);
    }

    void cleanup()
    {
        // Runs after every test. The session is closed only if apri got far enough to create it,
        // then dropped so the next test starts from nothing.
        if (s)
            s->chiudiSessione();
        s.reset();
    }

    // The first of [A,B,C,D] dropped after C: [B,C,A,D], one set_archi in that order.
    void riordinoConUnSoloInvio()
    {
        apri(quattroArchi());
        auto *pagina = new ElencoArchiPage;
        s->navigatore->push(pagina);
        QTRY_COMPARE(pagina->findChildren<QWidget *>("cardArco").size(), 4);
        schermata("archi_elenco");
        // With four cards, the first cannot move up and the last cannot move down, while the
        // middle two can do both.
        QCOMPARE(menuAbilitati(pagina), (QList<QPair<bool, bool>>{{false, true}, {true, true}, {true, true}, {true, false}}));
        // spostaA(0, 2) takes A out of [A,B,C,D], which leaves [B,C,D], and inserts it at index 2,
        // giving [B,C,A,D]. The local record must change before the single set_archi is awaited
        // and the server's copy compared.
        QCoro::waitFor(pagina->spostaA(0, 2));
        QCOMPARE(modelli(DatiGlobali::arciere), (QStringList{"B", "C", "A", "D"}));
        QTRY_COMPARE(ricevuti(s->server, "set_archi").size(), 1);
        QCOMPARE(modelli(s->recordSulServer()), (QStringList{"B", "C", "A", "D"}));
        // A successful save replaces the stamp that apri set.
        QVERIFY(DatiGlobali::ultimaModifica != QStringLiteral("stamp0"));
    }

    void elencoVuoto()
    {
        apri(Json::parse(R"({"tessera":"4001","Archi":[]})"));
        auto *pagina = new ElencoArchiPage;
        s->navigatore->push(pagina);
        QTRY_VERIFY(prova::visibile(pagina, "nessunArco"));
        schermata("archi_vuoto");
    }

    // Not connected: nothing sent; get_base "no" and set_archi "no" keep the dialog;
    // the retry adds exactly one bow.
    void aggiuntaSoloDopoIlSuccesso()
    {
        apri(Json::parse(R"({"tessera":"4001","Archi":[{"tipo":"Compound","arco":"B"}]})"));
        auto *pagina = new ElencoArchiPage;
        s->navigatore->push(pagina);
        // With a single bow, neither move is allowed.
        QTRY_COMPARE(menuAbilitati(pagina), (QList<QPair<bool, bool>>{{false, false}}));
        bool connesso = false;
        // The lambda reads connesso by reference, so changing the flag later changes what the open
        // dialog sees without reopening it.
        ElencoArchiPage::mostraAggiungiArco(pagina, [&connesso] { return connesso; });
        QPushButton *aggiungi = nullptr;
        QTRY_VERIFY((aggiungi = pulsanteConTesto(s->finestra.get(), "Aggiungi")));
        schermata("archi_aggiungi");
        QTest::mouseClick(aggiungi, Qt::LeftButton);
        // While disconnected, the click must send nothing at all to the server.
        QCOMPARE(prova::ricevutiPrimaDellaSonda(s->server), QStringList());

        connesso = true;
        // A "no" to get_base must stop before set_archi and re-enable the button, so the dialog
        // stays open for a retry. std::nullopt gives the server back its normal answers.
        s->server.rispostaFissa("get_base", "no");
        QTest::mouseClick(aggiungi, Qt::LeftButton);
        QTRY_COMPARE(ricevuti(s->server, "get_base").size(), 1);
        QTRY_VERIFY(aggiungi->isEnabled());
        QCOMPARE(ricevuti(s->server, "set_archi").size(), 0);
        s->server.rispostaFissa("get_base", std::nullopt);

        // A refused set_archi must leave the local list at one bow and the stamp unchanged: the
        // bow is added only once the server accepts it.
        s->server.rispostaFissa("set_archi", "no");
        QTest::mouseClick(aggiungi, Qt::LeftButton);
        QTRY_COMPARE(ricevuti(s->server, "set_archi").size(), 1);
        QTRY_VERIFY(aggiungi->isEnabled());
        QCOMPARE(json::lista(DatiGlobali::arciere, "Archi").size(), size_t(1));
        QCOMPARE(DatiGlobali::ultimaModifica, QStringLiteral("stamp0"));
        s->server.rispostaFissa("set_archi", std::nullopt);

        // The third click succeeds. It is the second set_archi, the dialog closes, and the new
        // Olimpico bow is appended at index 1 both locally and on the server.
        QTest::mouseClick(aggiungi, Qt::LeftButton);
        QTRY_COMPARE(ricevuti(s->server, "set_archi").size(), 2);
        QTRY_VERIFY(!s->finestra->findChild<tk::Dialogo *>("dialogoAggiungiArco"));
        const Json &archi = json::lista(DatiGlobali::arciere, "Archi");
        QCOMPARE(archi.size(), size_t(2));
        QCOMPARE(json::testo(archi[1], "tipo"), QStringLiteral("Olimpico"));
        QCOMPARE(json::lista(s->recordSulServer(), "Archi").size(), size_t(2));
    }

    // Keystrokes: one set_archi 1500 ms after the last; "no" shows "Errore ❌"; a
    // reload that reorders the bows keeps the same bow; a reload without it writes nothing.
    void editorDellArco()
    {
        apri(quattroArchi());
        // Index 0 is the Olimpico bow whose riser is "A".
        auto *pagina = new DettaglioArcoPage(0);
        s->navigatore->push(pagina);
        tk::CampoTesto *riser = nullptr;
        QTRY_VERIFY((riser = prova::visibile<tk::CampoTesto>(pagina, "campo_riser")));
        QVERIFY(prova::visibile<tk::CampoTesto>(pagina, "campo_agg_Stabilizzatore") == nullptr);   // section closed
        schermata("arco_olimpico");
        riser->editor()->setFocus();
        // Moves the cursor to the end so the typed text is appended after "A".
        riser->editor()->end(false);
        // The arrivals are measured from riparti(), called after the last keystroke, so the single
        // time recorded is the delay since typing ended.
        prova::Arrivi arrivi(s->server, "set_archi||");
        QTest::keyClicks(riser->editor(), "123456789X");
        arrivi.riparti();
        QTRY_COMPARE(ricevuti(s->server, "set_archi").size(), 1);
        // 1500 ms after the last keystroke (a coarse timer may end a little early).
        QCOMPARE(arrivi.ms().size(), 1);
        QVERIFY2(arrivi.ms()[0] >= 1400, qPrintable(QString::number(arrivi.ms()[0])));
        // "A" followed by the ten typed characters.
        QCOMPARE(json::testo(json::lista(s->recordSulServer(), "Archi")[0], "riser"), QStringLiteral("A123456789X"));
        QTRY_COMPARE(pagina->statoSalvataggio(), QStringLiteral("Salvato ✓"));

        s->server.rispostaFissa("set_archi", "no");
        QTest::keyClicks(riser->editor(), "y");
        // The 4000 ms timeout covers the 1500 ms save delay plus the refused round trip.
        QTRY_COMPARE_WITH_TIMEOUT(pagina->statoSalvataggio(), QStringLiteral("Errore ❌"), 4000);
        s->server.rispostaFissa("set_archi", std::nullopt);

        // A reload putting the open bow last.
        Json &archi = DatiGlobali::arciere["Archi"];
        // Copies the first bow before erasing it, then appends the copy. The list becomes
        // [B,C,D,A] and the trigger announces a reload.
        const Json aperto = archi[0];
        archi.erase(archi.begin());
        archi.push_back(aperto);
        DatiGlobali::triggerAggiornamento.incrementa();
        // The next save must land on the bow now at index 3. "y" is still in the field after the
        // refused save, so the riser becomes "A123456789Xyz" and index 0 keeps "B".
        QTest::keyClicks(riser->editor(), "z");
        QTRY_COMPARE_WITH_TIMEOUT(pagina->statoSalvataggio(), QStringLiteral("Salvato ✓"), 4000);
        QCOMPARE(json::testo(json::lista(DatiGlobali::arciere, "Archi")[3], "riser"), QStringLiteral("A123456789Xyz"));
        QCOMPARE(json::testo(json::lista(DatiGlobali::arciere, "Archi")[0], "arco"), QStringLiteral("B"));

        // A reload without it: nothing written, read-only.
        s->server.svuotaComandiRicevuti();
        // Removes the open bow, at index 3, and reloads. The page must report the bow as missing,
        // show the error text and make the field read-only.
        DatiGlobali::arciere["Archi"].erase(DatiGlobali::arciere["Archi"].begin() + 3);
        DatiGlobali::triggerAggiornamento.incrementa();
        QTRY_VERIFY(!pagina->arcoPresente());
        QTRY_COMPARE(pagina->statoSalvataggio(), QStringLiteral("Errore ❌"));
        QTRY_VERIFY((riser = prova::visibile<tk::CampoTesto>(pagina, "campo_riser")) && riser->editor()->isReadOnly());
        // A save started by the reload would have left once its delay ran out.
        QVERIFY(prova::dopoIlTimer(1600ms));
        QCOMPARE(prova::ricevutiPrimaDellaSonda(s->server).filter(QStringLiteral("set_archi||")), QStringList());
    }

    // Deleting the second of four through its menu and the confirmation. The dialog's text was
    // built inside the awaited call and destroyed twice, freeing what the dialog still painted.
    void eliminaArcoSenzaDoppiaDistruzioneDelTestoDelDialogo()
    {
        apri(quattroArchi());
        auto *pagina = new ElencoArchiPage;
        s->navigatore->push(pagina);
        QTRY_COMPARE(pagina->findChildren<QWidget *>("cardArco").size(), 4);
        // The second card is bow B.
        QWidget *seconda = pagina->findChildren<QWidget *>("cardArco")[1];
        QMenu *m = seconda->findChild<QToolButton *>("menuArco")->findChild<QMenu *>();
        // "Elimina" alone is drawn red (text and icon).
        QVERIFY(tk::Menu::distruttiva(m->actions().last()));
        QVERIFY(!tk::Menu::distruttiva(m->actions().first()));
        // Triggers the action directly, without opening the menu.
        m->actions().last()->trigger();
        QPushButton *elimina = nullptr;
        QTRY_VERIFY((elimina = pulsanteConTesto(s->finestra.get(), QStringLiteral("Elimina"))));
        QVERIFY(mostraTesto(s->finestra.get(), QStringLiteral("Sei sicuro di voler eliminare l'arco 'B'?")));
        QTest::mouseClick(elimina, Qt::LeftButton);
        QTRY_COMPARE(ricevuti(s->server, "set_archi").size(), 1);
        // B is gone from the server, and the other three keep their order.
        QCOMPARE(modelli(s->recordSulServer()), (QStringList{"A", "C", "D"}));
        QTRY_VERIFY(!pulsanteConTesto(s->finestra.get(), QStringLiteral("Elimina")));
        // Each grab repaints the window; every grab must give an image after the confirmation
        // dialog has closed.
        for (int i = 0; i < 5; ++i)   // repaints of whatever still shows the dialog's text
            QVERIFY(!s->finestra->grab().isNull());
    }

    // Each type's editor (grabbed when asked), and back while a keystroke's delay runs sends first.
    void editorPerTipoEIndietro()
    {
        // A taller window fits the longer editors.
        apri(quattroArchi(), QSize(420, 900));
        // Indices 1 to 3 are Compound, Nudo and Longbow. Each page is captured and closed, and the
        // test waits for it to be deleted before opening the next.
        for (int i = 1; i < 4; ++i) {
            auto *p = new DettaglioArcoPage(i);
            s->navigatore->push(p);
            QTRY_VERIFY(p->isVisible());
            schermata(QStringLiteral("arco_%1").arg(i));
            p->chiudi();
            QTRY_VERIFY(p->eliminata());
        }
        // Reopens Compound bow B, types "2" and goes back before the 1500 ms delay runs out. The
        // pending save must still go out, so the server holds "B2".
        auto *pagina = new DettaglioArcoPage(1);
        s->navigatore->push(pagina);
        tk::CampoTesto *arco = nullptr;
        QTRY_VERIFY((arco = prova::visibile<tk::CampoTesto>(pagina, "campo_arco")));
        arco->editor()->setFocus();
        QTest::keyClicks(arco->editor(), "2");
        tk::azioneIndietro(s->finestra.get());
        QTRY_COMPARE(ricevuti(s->server, "set_archi").size(), 1);
        QTRY_VERIFY(pagina->eliminata());
        QCOMPARE(json::testo(json::lista(s->recordSulServer(), "Archi")[1], "arco"), QStringLiteral("B2"));
    }
};

QTEST_MAIN(TestPagineArchi)
#include "tst_pagine_archi.moc"
