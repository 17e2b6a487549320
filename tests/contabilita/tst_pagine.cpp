// The accounting screens against the club server on loopback: the years list, the year
// screen's tabs and writes (also with the connection dropped), and the PDF read back.
#include "Contabilita/dettaglio_anno_contabile_page.h"
#include "Contabilita/editor_movimento_page.h"
#include "Contabilita/elenco_movimenti.h"
#include "Contabilita/gestione_contabilita_page.h"
#include "Contabilita/scheda_movimenti.h"
#include "Contabilita/visualizza_movimento_page.h"
#include "Contabilita/generatore_pdf.h"
#include "cambiamenti.h"
#include "dati_globali.h"
#include "pixel_prova.h"
#include "schermata_prova.h"
#include "sessione_prova.h"
#include "tastiera_prova.h"
#include "toolkit/campo_testo.h"
#include "toolkit/card.h"
#include "toolkit/canali.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/messaggi.h"
#include "toolkit/schede.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/foglio_inferiore.h"
#include "toolkit/interruttore.h"
#include "toolkit/navigatore.h"
#include "toolkit/overlay.h"
#include "toolkit/tema.h"

#include <QAbstractAnimation>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QThread>
#include <QToolButton>

#include <algorithm>
#include <functional>

using namespace std::chrono_literals;

namespace {

using prova::comeMostrato;
using prova::piuEvidente;
using prova::trova;

// Counts the pixels of `img` for which `prova` returns true, scanning every row and column; the
// theme test uses it to tell a box filled with the primary colour from one with only an outline.
int pixelCon(const QImage &img, const std::function<bool(const QColor &)> &prova)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += prova(img.pixelColor(x, y));
    return n;
}

// An animation of the window (a slide, the theme's cross-fade) still running.
bool animazioneInCorso(QWidget *finestra)
{
    // Every QAbstractAnimation that is a child of the window is checked, so a slide or cross-fade
    // parented elsewhere would not be seen here.
    const auto animazioni = finestra->findChildren<QAbstractAnimation *>();
    return std::any_of(animazioni.cbegin(), animazioni.cend(),
                       [](QAbstractAnimation *a) { return a->state() == QAbstractAnimation::Running; });
}

// Counts only the children named `nome` that are visible now, so cards hidden by a search filter
// or rows of a tab not shown do not count.
int visibili(QWidget *radice, const QString &nome)
{
    int n = 0;
    for (QWidget *w : radice->findChildren<QWidget *>(nome))
        n += w->isVisible();
    return n;
}

// Collects the text of every visible label under `radice`, used to look for an amount without
// knowing which label shows it.
QStringList testiEtichette(QWidget *radice)
{
    QStringList t;
    for (QLabel *l : radice->findChildren<QLabel *>())
        if (l->isVisible())
            t << l->text();
    return t;
}

// Joins the text of each PDF page with a newline after it, so a phrase is found whatever page it
// lands on, while words from two pages never run together.
QString testoPdf(QPdfDocument &doc)
{
    QString t;
    for (int i = 0; i < doc.pageCount(); ++i)
        t += doc.getAllText(i).text() + QLatin1Char('\n');
    return t;
}

} // namespace

// Drives the accounting pages through one shared session: a loopback server, a logged-in window of
// 420×760 and its navigator, kept for all test functions, so each test adds its own years and
// relies on `cleanup` to leave the window with only the first page.
class TestPagineContabilita : public QObject
{
    Q_OBJECT

    prova::SessioneProva s{QStringLiteral("100007"), QStringLiteral("contabile123")};

    // Sends a raw "||"-separated command over the global connection and blocks until the reply
    // text arrives; tests use it to prepare server data without going through the screens.
    QString manda(const QString &testo) { return QCoro::waitFor(prova::invia(DatiGlobali::connessione, testo)); }
    // Commands the server has received since its last `svuotaComandiRicevuti`, kept when they
    // start with `nome`; a test clears that record before the click it checks, so only the
    // commands of that action count.
    QStringList ricevuti(const QString &nome)
    {
        // Matching is by prefix, so the name given should be the whole command word.
        QStringList out;
        for (const QString &c : s.server.comandiRicevuti())
            if (c.startsWith(nome))
                out << c;
        return out;
    }
    // True once a message bar with this exact text is shown in the window, the way validation
    // errors reach the user.
    bool mostrato(const QString &testo) { return prova::barraMostrata(s.finestra.get(), testo); }
    GestioneContabilitaPage *apriAnni()
    {
        // Pushed on the shared navigator, which takes the page; tests keep the raw pointer only
        // while the page is on screen, since `chiudiPagine` pops it.
        auto *p = new GestioneContabilitaPage;
        s.navigatore->push(p);
        return p;
    }
    void svuotaAnni()
    {
        // Deletes every year the server returns, one `elimina_anno_contabile` per id, so a test
        // can start from an empty list whatever earlier tests created.
        const Json a = Json::parse(manda(QStringLiteral("get_anni_contabili")).toStdString());
        for (const Json &x : a)
            manda(QStringLiteral("elimina_anno_contabile||%1").arg(x["id_anno"].get<qint64>()));
    }
    bool barraRossa(const QString &testo)
    {
        // Unlike `mostrato`, also requires the error type, so an information bar with the same
        // text would not pass.
        for (auto *b : s.finestra->findChildren<tk::BarraMessaggio *>())
            if (b->testo() == testo && b->tipo() == tk::TipoMessaggio::Errore)
                return true;
        return false;
    }
    // With SAETTIX_SCHERMATE set, the window in both themes as <nome>_chiaro/_scuro.png.
    void schermata(const QString &nome) { prova::schermata(s.finestra.get(), nome, {.attesa = 400ms}); }
    void chiudiPagine()
    {
        // Pops every page above the first one and closes all message bars, so a bar from one test
        // cannot satisfy the next test's check.
        s.navigatore->chiudiFinoAlPrimo();
        tk::BarraMessaggio::chiudiTutte(s.finestra.get());
    }

private slots:
    void initTestCase()
    {
        QString errore;
        // The server starts with an empty configuration; on failure the message from `avviaServer`
        // is shown as the reason.
        QVERIFY2(s.avviaServer(Json::object(), &errore), qPrintable(errore));
        // Registers the archer the session logs in as, with the tessera and password given to `s`.
        s.server.aggiungiArciere(s.tessera, s.password, QStringLiteral("C_"), "{}");
        // Opens the window at 420×760; the wide-window test resizes it and puts this size back.
        QVERIFY2(s.apriSessione(Json::object(), {420, 760}, &errore), qPrintable(errore));
    }
    void cleanup()
    {
        // Runs after each test and each data row: first lets any dialog close, then pops pages and
        // drops the fixed reply for `modifica_saldi_iniziali`, so the server answers that command
        // normally again.
        QTRY_VERIFY(!trova<tk::Dialogo>(s.finestra.get(), QString()));
        chiudiPagine();
        s.server.rispostaFissa(QStringLiteral("modifica_saldi_iniziali"), std::nullopt);
    }
    void cleanupTestCase() { s.chiudiSessione(); }

    void elencoVuotoOrdineERicerca()
    {
        // The list must be empty to check the empty-state title, so every year left by earlier
        // tests is deleted first.
        svuotaAnni();
        auto *p = apriAnni();
        QTRY_VERIFY(!p->caricamento());
        QTRY_VERIFY(trova<QLabel>(p, "vuotoTitolo"));
        QCOMPARE(trova<QLabel>(p, "vuotoTitolo")->text(), QStringLiteral("Nessun esercizio contabile"));

        for (const char *n : {"Anno 2024", "Anno 2025", "Bilancio 2026"})
            manda(QStringLiteral("crea_anno_contabile||%1||None||0.0||0.0").arg(n));
        Cambiamenti::contabilita.incrementa();
        QTRY_COMPARE(p->anni().size(), size_t(3));
        QList<qint64> ids;
        for (const AnnoContabile &a : p->anni())
            ids << (*a)["id_anno"].get<qint64>();
        // The list shows the newest id first: the three years created in order come back as
        // Bilancio 2026, Anno 2025, Anno 2024.
        QVERIFY(ids[0] > ids[1] && ids[1] > ids[2]);
        QTRY_COMPARE(visibili(p, "cardAnno"), 3);

        auto *cerca = p->findChild<tk::CampoTesto *>("cercaAnni");
        // The search ignores case: "ANNO" keeps "Anno 2024" and "Anno 2025" and hides "Bilancio
        // 2026", leaving two visible cards.
        cerca->editor()->setText(QStringLiteral("ANNO"));
        QTRY_COMPARE(visibili(p, "cardAnno"), 2);
        // With no match the empty-state title switches from "Nessun esercizio contabile" to
        // "Nessun risultato trovato".
        cerca->editor()->setText(QStringLiteral("zzz"));
        QTRY_VERIFY(trova<QLabel>(p, "vuotoTitolo"));
        QCOMPARE(trova<QLabel>(p, "vuotoTitolo")->text(), QStringLiteral("Nessun risultato trovato"));
        // Cleared so the search does not carry over when this page is reused before `cleanup` pops
        // it.
        cerca->editor()->clear();
    }

    // Each row gives the bank text and whether to carry over from the previous year; `atteso` is
    // the exact command expected, or empty when nothing must be sent.
    void nuovoAnnoManda_data()
    {
        QTest::addColumn<bool>("riporto");
        QTest::addColumn<QString>("banca");
        QTest::addColumn<QString>("atteso");
        // Name trimmed to "Anno 2030", previous year None, cash "150,50" as 150.5, and an empty
        // bank as 0.0.
        QTest::newRow("da zero") << false << "" << "crea_anno_contabile||Anno 2030||None||150.5||0.0";
        // Italian grouping: "1.000,00" is read as one thousand and sent as 1000.0.
        QTest::newRow("migliaia") << false << "1.000,00" << "crea_anno_contabile||Anno 2030||None||150.5||1000.0";
        // With a previous year chosen both balances go as 0.0 whatever was typed, even the
        // non-amount "abc"; `%1` is filled with the id of the newest year.
        QTest::newRow("riportato") << true << "abc" << "crea_anno_contabile||Anno 2030||%1||0.0||0.0";
        // Without carrying over, "abc" is not an amount: no command must be sent.
        QTest::newRow("non importo") << false << "abc" << "";
    }
    void nuovoAnnoManda()
    {
        QFETCH(bool, riporto);
        QFETCH(QString, banca);
        QFETCH(QString, atteso);
        // Guarantees at least one year exists so the combo box has an entry at index 1 to carry
        // over from.
        manda(QStringLiteral("crea_anno_contabile||Precedente||None||0.0||0.0"));
        auto *p = apriAnni();
        QTRY_VERIFY(!p->caricamento() && !p->anni().empty());
        // The first year in the list has the highest id, which is the one index 1 of the combo box
        // is expected to send.
        const qint64 ultimo = (*p->anni().front())["id_anno"].get<qint64>();
        s.server.svuotaComandiRicevuti();
        p->pulsanteFlottante()->click();
        tk::Dialogo *d = nullptr;
        QTRY_VERIFY((d = trova<tk::Dialogo>(s.finestra.get(), "dialogoNuovoAnno")));
        // Spaces around the name must be trimmed before the command is built, as the expected
        // strings show.
        d->findChild<tk::CampoTesto *>("nomeAnno")->impostaTesto(QStringLiteral("  Anno 2030  "));
        d->findChild<tk::CampoTesto *>("cassaIniziale")->impostaTesto(QStringLiteral("150,50"));
        d->findChild<tk::CampoTesto *>("bancaIniziale")->impostaTesto(banca);
        if (riporto)
            d->findChild<QComboBox *>("annoPrecedente")->setCurrentIndex(1);
        prova::azione(d, QStringLiteral("Crea"))->click();
        // The invalid-amount row: the dialog stays open with "Importo non valido." and no create
        // command is received; it is then cancelled so `cleanup` finds no dialog.
        if (atteso.isEmpty()) {
            QTRY_VERIFY(mostrato(QStringLiteral("Importo non valido.")));
            QVERIFY(trova<tk::Dialogo>(s.finestra.get(), "dialogoNuovoAnno"));
            QVERIFY(ricevuti("crea_anno_contabile").isEmpty());
            prova::azione(d, QStringLiteral("Annulla"))->click();
            QTRY_VERIFY(!trova<tk::Dialogo>(s.finestra.get(), "dialogoNuovoAnno"));
            return;
        }
        QTRY_COMPARE(ricevuti("crea_anno_contabile").size(), 1);
        // For the carry-over row the id read before the click is put into the expected command.
        QCOMPARE(ricevuti("crea_anno_contabile").front(), riporto ? atteso.arg(ultimo) : atteso);
        QTRY_VERIFY(!p->caricamento());
    }

    void nomeVuotoNonCrea()
    {
        auto *p = apriAnni();
        QTRY_VERIFY(!p->caricamento());
        s.server.svuotaComandiRicevuti();
        p->pulsanteFlottante()->click();
        tk::Dialogo *d = nullptr;
        QTRY_VERIFY((d = trova<tk::Dialogo>(s.finestra.get(), "dialogoNuovoAnno")));
        // With the name left empty, "Crea" neither closes the dialog nor sends
        // `crea_anno_contabile`.
        prova::azione(d, QStringLiteral("Crea"))->click();
        QVERIFY(trova<tk::Dialogo>(s.finestra.get(), "dialogoNuovoAnno"));
        prova::azione(d, QStringLiteral("Annulla"))->click();
        QTRY_VERIFY(!trova<tk::Dialogo>(s.finestra.get(), "dialogoNuovoAnno"));
        QVERIFY(ricevuti("crea_anno_contabile").isEmpty());
    }

    // The channel fails twice (the re-sent copy too): the busy state ends with a
    // console line and "Errore di connessione.".
    void creazioneConConnessioneCadutaFinisceIlCaricamento()
    {
        auto *p = apriAnni();
        QTRY_VERIFY(!p->caricamento());
        tk::CatturaConsole console;
        // The server closes the connection after the first `crea_anno_contabile` and after the
        // next `login`, so the reconnection fails and the copy of the command sent again is never
        // answered.
        s.server.chiudiDopoRicezione(QStringLiteral("crea_anno_contabile"), 1);
        s.server.chiudiDopoRicezione(QStringLiteral("login"), 1);
        p->pulsanteFlottante()->click();
        tk::Dialogo *d = nullptr;
        QTRY_VERIFY((d = trova<tk::Dialogo>(s.finestra.get(), "dialogoNuovoAnno")));
        d->findChild<tk::CampoTesto *>("nomeAnno")->impostaTesto(QStringLiteral("Caduto"));
        prova::azione(d, QStringLiteral("Crea"))->click();
        // Waits up to 20 s, longer than the default, because the error appears only after the
        // reconnection attempt has failed.
        QTRY_VERIFY_WITH_TIMEOUT(console.righe().join('\n').contains("Errore creazione esercizio contabile"), 20000);
        QTRY_VERIFY(!p->caricamento());
        bool rosso = false;
        // The red bar is looked for among all message bars in the window, since other bars can be
        // open at the same time.
        for (auto *b : s.finestra->findChildren<tk::BarraMessaggio *>())
            rosso |= b->testo() == QStringLiteral("Errore di connessione.") && b->tipo() == tk::TipoMessaggio::Errore;
        QVERIFY(rosso);
    }

    // A year of the balances example: opening 100 / 50, three movements.
    // Each year has a name of its own: a create re-sent after a dropped connection is
    // answered once from the server's memory without creating.
    Json nuovoAnno(const QString &base, const QString &saldi)
    {
        // The counter is shared by every call in the run, so two years never share a name; with
        // base "Esempio" the names come out as "Esempio 1", "Esempio 2" and so on.
        static int n = 0;
        const QString nome = QStringLiteral("%1 %2").arg(base).arg(++n);
        // `saldi` supplies the last two fields, opening cash then bank, e.g. "100.0||0.0".
        manda(QStringLiteral("crea_anno_contabile||%1||None||%2").arg(nome, saldi));
        // The year is found again by name in the full list, since the create command's reply is
        // not parsed here; an empty object comes back if no year matches.
        for (const Json &a : Json::parse(manda(QStringLiteral("get_anni_contabili")).toStdString()))
            if (a["nome_anno"] == nome.toStdString())
                return a;
        return Json::object();
    }
    // A year opened at 100 in cash with a cash income ("Quote") and a bank expense ("Luce").
    Json annoDelResoconto(const QString &base)
    {
        Json anno = nuovoAnno(base, QStringLiteral("100.0||0.0"));
        const qint64 id = anno["id_anno"].get<qint64>();
        // Amounts are in cents: 5000 is €50,00 in cash under "Quote" and 2000 is €20,00 by bank
        // under "Luce", giving a result of €30,00 on the report.
        s.server.aggiungiMovimentoContabile(id, "2024-01-10", "Entrata", "Contanti", 5000, "Quote");
        s.server.aggiungiMovimentoContabile(id, "2024-02-01", "Uscita", "Telematico", 2000, "Luce");
        return anno;
    }
    // `anno` on screen at its report, once its movements are in and no slide runs (a
    // slide begun by an earlier test paints its picture over the window until it ends);
    // nullptr when it does not get there.
    DettaglioAnnoContabilePage *apriResoconto(const Json &anno)
    {
        // The page gets its own shared copy of the year map; changes it makes to that map are what
        // tests later read through `p->anno()`.
        auto *p = new DettaglioAnnoContabilePage(std::make_shared<Json>(anno));
        s.navigatore->push(p);
        // Each wait uses the default timeout of `QTest::qWaitFor`; a failure returns nullptr so
        // the caller's QVERIFY fails instead of a QTRY timing out inside the helper.
        if (!QTest::qWaitFor([p] { return !p->caricamentoMovimenti(); }))
            return nullptr;
        // Tab 2 is the report; switched with no animation so the "generaPdf" button can show up
        // without a slide running.
        p->schede()->impostaIndice(2, tk::Animato::No);
        if (!QTest::qWaitFor([&] { return trova<QPushButton>(p, "generaPdf") && !animazioneInCorso(s.finestra.get()); }))
            return nullptr;
        return p;
    }
    DettaglioAnnoContabilePage *apriAnnoEsempio(bool daZero = true)
    {
        // Opening balances are 100 cash and 50 bank, so after the three movements cash is 100 + 30
        // − 10 = 120 and bank is 50 − 20 = 30.
        Json anno = nuovoAnno(QStringLiteral("Esempio"), QStringLiteral("100.0||50.0"));
        const qint64 id = anno["id_anno"].get<qint64>();
        // Amounts in cents: income €30,00 in cash with description "Quota Rossi", expense €20,00
        // by bank under "Luce", and €10,00 in cash with no category.
        s.server.aggiungiMovimentoContabile(id, "2024-03-05", "Entrata", "Contanti", 3000, "Quote", "Quota Rossi");
        s.server.aggiungiMovimentoContabile(id, "2024-03-06", "Uscita", "Telematico", 2000, "Luce");
        s.server.aggiungiMovimentoContabile(id, "2024-03-07", "Uscita", "Contanti", 1000);
        // Only the page's copy of the map gets a previous-year id, so the page treats the year as
        // carried over; the server is not told.
        if (!daZero)
            anno["id_anno_precedente"] = 1;
        auto *p = new DettaglioAnnoContabilePage(std::make_shared<Json>(anno));
        s.navigatore->push(p);
        return p;
    }

    void saldiConteggioERighe()
    {
        auto *p = apriAnnoEsempio();
        QTRY_VERIFY(!p->caricamentoMovimenti());
        // The balances match the worked figures in `apriAnnoEsempio`: 100 + 30 − 10 cash, 50 − 20
        // bank.
        QCOMPARE(p->saldi().cassa.saldo(), QStringLiteral("€ 120,00"));
        QCOMPARE(p->saldi().banca.saldo(), QStringLiteral("€ 30,00"));
        QTRY_VERIFY(trova<QLabel>(p, "conteggioMovimenti"));
        QCOMPARE(trova<QLabel>(p, "conteggioMovimenti")->text(), QStringLiteral("3 Movimenti"));
        // Only visible balance labels are collected, so the two shown must be cash then bank in
        // that order.
        const QStringList saldi = [&] {
            QStringList t;
            for (QLabel *l : p->findChildren<QLabel *>("valoreSaldo"))
                if (l->isVisible())
                    t << l->text();
            return t;
        }();
        QCOMPARE(saldi, (QStringList{"€ 120,00", "€ 30,00"}));
        auto *vista = trova<VistaMovimenti>(p, "listaMovimenti");
        QVERIFY(vista);
        QCOMPARE(vista->model()->rowCount(), 3);
        // Row 0 is the newest movement, the uncategorised cash expense of 03-07, shown as
        // "Categoria" with an empty description line and a signed amount.
        QCOMPARE(vista->model()->index(0, 0).data().toString(),
                 QStringLiteral("Categoria\n2024-03-07 • Contanti\n\n- €10,00"));
        // Row 2 is the oldest, the "Quote" income, with its description on the third line and a
        // "+" amount.
        QCOMPARE(vista->model()->index(2, 0).data().toString(),
                 QStringLiteral("Quote\n2024-03-05 • Contanti\nQuota Rossi\n+ €30,00"));
        // "Registra" only on the first tab; the edit action only for a year from zero.
        QVERIFY(p->pulsanteFlottante()->isVisible());
        // On the report tab the floating "Registra" button hides.
        p->schede()->impostaIndice(2, tk::Animato::No);
        QTRY_VERIFY(!p->pulsanteFlottante()->isVisible());
        // Income €30,00 minus expenses €20,00 + €10,00 gives a result of 0,00.
        QCOMPARE(p->resoconto().risultato.cifre(), QStringLiteral("0,00"));
        QCOMPARE(p->datiStampa().nomeEsercizio, QString::fromStdString((*p->anno())["nome_anno"].get<std::string>()));
        QVERIFY(p->datiStampa().nomeEsercizio.startsWith(QStringLiteral("Esempio ")));
    }

    void saldiRifiutatiLascianoLAnno()
    {
        auto *p = apriAnnoEsempio();
        QTRY_VERIFY(!p->caricamentoMovimenti());
        // A fixed reply of "no" for the saldi command makes the server refuse the change, to check
        // that the page keeps the old values.
        s.server.rispostaFissa(QStringLiteral("modifica_saldi_iniziali"), QStringLiteral("no"));
        // The edit action of the title bar opens the dialog.
        QToolButton *modifica = nullptr;
        // The edit action has no object name checked here, so it is found by its tooltip among the
        // visible tool buttons.
        for (QToolButton *b : p->findChildren<QToolButton *>())
            if (b->toolTip() == QStringLiteral("Modifica Saldi Iniziali") && b->isVisible())
                modifica = b;
        QVERIFY(modifica);
        modifica->click();
        tk::Dialogo *d = nullptr;
        QTRY_VERIFY((d = trova<tk::Dialogo>(s.finestra.get(), "dialogoSaldi")));
        // The dialog starts from the year's current cash balance, 100, shown without decimals.
        QCOMPARE(d->findChild<tk::CampoTesto *>("cassaIniziale")->testo(), QStringLiteral("100"));
        // "200,5" goes out as 200.5 and the cleared bank field as 0.0, which the end of the
        // command checks.
        d->findChild<tk::CampoTesto *>("cassaIniziale")->impostaTesto(QStringLiteral("200,5"));
        d->findChild<tk::CampoTesto *>("bancaIniziale")->impostaTesto(QString());
        s.server.svuotaComandiRicevuti();
        prova::azione(d, QStringLiteral("Salva"))->click();
        QTRY_COMPARE(ricevuti("modifica_saldi_iniziali").size(), 1);
        QVERIFY(ricevuti("modifica_saldi_iniziali").front().endsWith("||200.5||0.0"));
        bool errore = false;
        // Because `errore` is captured by reference and only ORed, a bar seen on any retry keeps
        // the check true.
        QTRY_VERIFY([&] {
            for (auto *b : s.finestra->findChildren<tk::BarraMessaggio *>())
                errore |= b->testo() == QStringLiteral("Errore durante il salvataggio.");
            return errore;
        }());
        // The refusal leaves the shared year map at the opening cash of 100.
        QCOMPARE((*p->anno())["saldo_iniziale_cassa"].dump(), std::string("100"));
        QVERIFY(!p->caricamentoMovimenti());

        // Accepted: the typed values go into the shared year map.
        s.server.rispostaFissa(QStringLiteral("modifica_saldi_iniziali"), std::nullopt);
        // The dialog closes after the refused save; it must be gone before the action is clicked
        // again.
        QTRY_VERIFY(!trova<tk::Dialogo>(s.finestra.get(), "dialogoSaldi"));
        modifica->click();
        QTRY_VERIFY((d = trova<tk::Dialogo>(s.finestra.get(), "dialogoSaldi")));
        // A text that is not an amount keeps the dialog open and sends nothing.
        s.server.svuotaComandiRicevuti();
        // "12a" is not an amount, so the dialog must stay open and nothing reach the server.
        d->findChild<tk::CampoTesto *>("bancaIniziale")->impostaTesto(QStringLiteral("12a"));
        prova::azione(d, QStringLiteral("Salva"))->click();
        QTRY_VERIFY(mostrato(QStringLiteral("Importo non valido.")));
        QVERIFY(trova<tk::Dialogo>(s.finestra.get(), "dialogoSaldi"));
        QVERIFY(ricevuti("modifica_saldi_iniziali").isEmpty());
        d->findChild<tk::CampoTesto *>("bancaIniziale")->impostaTesto(QStringLiteral("30"));
        // "1.200,5" is read with the dot as thousands separator: 1200,50, that is 120050 cents.
        d->findChild<tk::CampoTesto *>("cassaIniziale")->impostaTesto(QStringLiteral("1.200,5"));
        prova::azione(d, QStringLiteral("Salva"))->click();
        QTRY_COMPARE(Importo::daJson(*p->anno(), "saldo_iniziale_cassa").centesimi(), 120050LL);
        // The cash balance is worked out again from the new opening: 1200,50 + 30 − 10 = 1220,50.
        QTRY_COMPARE(p->saldi().cassa.saldo(), QStringLiteral("€ 1220,50"));
    }

    // Typing in a large year's search used to filter and sort on the interface thread at
    // every key: now a worker does it, and of several keys typed at once the last one's
    // list is what shows.
    void guasto_ricercaFuoriDalFiloDellInterfaccia()
    {
        Json anno = nuovoAnno(QStringLiteral("Ricerca"), QStringLiteral("0.0||0.0"));
        const qint64 id = anno["id_anno"].get<qint64>();
        // 300 movements alternating expense and income, dated over 200 days, each with a
        // description "Movimento n. i" so the search target is known.
        for (int i = 0; i < 300; ++i)
            s.server.aggiungiMovimentoContabile(id, QDate(2024, 1, 1).addDays(i % 200).toString(Qt::ISODate),
                                                i % 2 ? "Entrata" : "Uscita", "Contanti", 100 + i,
                                                QStringLiteral("Categoria %1").arg(i % 7),
                                                QStringLiteral("Movimento n. %1").arg(i));
        auto *p = new DettaglioAnnoContabilePage(std::make_shared<Json>(anno));
        s.navigatore->push(p);
        QTRY_VERIFY(!p->caricamentoMovimenti() && p->filtrati().size() == 300);
        QLineEdit *campo = trova<tk::CampoTesto>(p, "cercaMovimenti")->editor();
        // Counts how many filtered lists the movements tab shows, to tell one update per key from
        // a single final one.
        QSignalSpy mostrati(p->schedaMovimenti(), &SchedaMovimenti::filtratiAggiornati);
        // All five characters are typed before the event loop runs, so the searches they start
        // overlap.
        QTest::keyClicks(campo, QStringLiteral("n. 19"));   // five keys in one turn
        // The filter text is updated at once, even though the filtered list arrives later from the
        // worker.
        QCOMPARE(p->filtri().ricerca, QStringLiteral("n. 19"));
        // The list shown must equal what `movimentiFiltrati` gives for the final filters, i.e. the
        // last search wins over any earlier one finishing late.
        QTRY_COMPARE(p->filtrati(), movimentiFiltrati(p->movimenti(), p->filtri()));
        // "n. 19" matches movement 19 and 190 to 199, eleven in all; "n. 219" does not contain it.
        QCOMPARE(p->filtrati().size(), size_t(11));   // 19, 190 ... 199
        QVERIFY(p->schedaMovimenti()->filoUltimaRicerca());
        // The last search must have run on a thread other than the test's, which is the interface
        // thread.
        QVERIFY(p->schedaMovimenti()->filoUltimaRicerca() != QThread::currentThread());
        // At least one list must be shown and no more than one per key typed.
        QVERIFY(mostrati.count() >= 1 && mostrati.count() <= 5);
        QTRY_COMPARE(prova::testoVisibile<QLabel>(p, "conteggioMovimenti"), QStringLiteral("11 Movimenti"));
    }

    void annoRiportatoSenzaModifica()
    {
        // A year with a previous year must not offer the visible "Modifica Saldi Iniziali" action.
        auto *p = apriAnnoEsempio(false);
        QTRY_VERIFY(!p->caricamentoMovimenti());
        for (QToolButton *b : p->findChildren<QToolButton *>())
            QVERIFY(!(b->toolTip() == QStringLiteral("Modifica Saldi Iniziali") && b->isVisible()));
    }

    // The filter sheet: every change shows at once; "Resetta Filtri" only for a type, a
    // method or a date, and it leaves the search alone.
    void foglioFiltriERiordino()
    {
        auto *p = apriAnnoEsempio();
        QTRY_VERIFY(!p->caricamentoMovimenti());
        auto *vista = trova<VistaMovimenti>(p, "listaMovimenti");
        QTRY_VERIFY(vista);
        // Saves screenshots only when SAETTIX_SCHERMATE is set; otherwise this does nothing and
        // the test goes on.
        schermata(QStringLiteral("anno_movimenti"));
        QPushButton *filtra = nullptr;
        QTRY_VERIFY((filtra = trova<QPushButton>(p, "filtraOrdina")));
        filtra->click();
        tk::FoglioInferiore *f = nullptr;
        QTRY_VERIFY((f = trova<tk::FoglioInferiore>(s.finestra.get(), "foglioFiltri")));
        QTRY_VERIFY(trova<QComboBox>(f, "filtroTipo"));
        // With no type, method or date filter set, the sheet has no reset button.
        QVERIFY(!trova<QPushButton>(f, "resettaFiltri"));
        QCOMPARE(trova<QPushButton>(f, "filtroDal")->text(), QStringLiteral("Da data"));

        // The order switch alone: no reset; oldest first.
        trova<tk::Interruttore>(f, "piuRecenti")->click();
        // The switch turns the order to oldest first, so row 0 becomes "Quote" of 03-05; ordering
        // alone must not bring up the reset button.
        QTRY_VERIFY(!p->filtri().piuRecentiInAlto);
        QTRY_VERIFY(trova<tk::Interruttore>(f, "piuRecenti"));
        QVERIFY(!trova<QPushButton>(f, "resettaFiltri"));
        QTRY_COMPARE(vista->model()->index(0, 0).data().toString().section('\n', 0, 0), QStringLiteral("Quote"));

        // The sheet can rebuild its widgets after a change, so each control is looked up again
        // instead of holding a pointer.
        QTRY_VERIFY(trova<QComboBox>(f, "filtroTipo"));   // the sheet may be rebuilding meanwhile
        trova<QComboBox>(f, "filtroTipo")->setCurrentText(QStringLiteral("Uscita"));
        QTRY_VERIFY(trova<QPushButton>(f, "resettaFiltri"));
        // "Uscita" keeps the two expenses, "Luce" and the uncategorised one.
        QTRY_COMPARE(vista->model()->rowCount(), 2);
        const auto conteggio = [&] {
            QLabel *l = trova<QLabel>(p, "conteggioMovimenti");
            return l ? l->text() : QString();
        };
        QTRY_COMPARE(conteggio(), QStringLiteral("2 Movimenti"));
        QTRY_VERIFY(trova<QComboBox>(f, "filtroMetodo"));
        trova<QComboBox>(f, "filtroMetodo")->setCurrentText(QStringLiteral("Telematico"));
        // Adding "Telematico" leaves only "Luce".
        QTRY_COMPARE(vista->model()->rowCount(), 1);
        QTRY_COMPARE(conteggio(), QStringLiteral("1 Movimenti"));
        schermata(QStringLiteral("anno_filtri"));

        p->findChild<tk::CampoTesto *>("cercaMovimenti")->impostaTesto(QStringLiteral("zzz"));
        // "zzz" matches nothing: either the empty-list label shows or the model has no rows.
        QTRY_VERIFY(trova<QLabel>(p, "nessunMovimento") || vista->model()->rowCount() == 0);
        QTRY_VERIFY(trova<QPushButton>(f, "resettaFiltri"));
        trova<QPushButton>(f, "resettaFiltri")->click();
        // Reset puts type and method back to "Tutti" and the order back to newest first, but keeps
        // the search text "zzz".
        QTRY_COMPARE(p->filtri().tipo, QStringLiteral("Tutti"));
        QCOMPARE(p->filtri().metodo, QStringLiteral("Tutti"));
        QVERIFY(p->filtri().piuRecentiInAlto);
        QCOMPARE(p->filtri().ricerca, QStringLiteral("zzz"));
        // The sheet stays open after the reset; only its reset button goes away.
        QTRY_VERIFY(trova<tk::FoglioInferiore>(s.finestra.get(), "foglioFiltri"));
        QTRY_VERIFY(!trova<QPushButton>(f, "resettaFiltri"));
        // With filters reset, "ROSSI" finds the "Quota Rossi" income regardless of case.
        p->findChild<tk::CampoTesto *>("cercaMovimenti")->impostaTesto(QStringLiteral("ROSSI"));
        QTRY_COMPARE(vista->model()->rowCount(), 1);
        // Closed here so the next test does not find the sheet covering the page.
        f->chiudi();
    }

    // A tap opens the detail with the list's own map; no archer, no label.
    // Mended: back from "Registra Movimento" the focus was on the year, not on its "+";
    // after a movement deleted from its row menu the list had no current card (no ring,
    // the arrows started from the top). The focus goes back to the opener, and a row gone
    // leaves it on the card now in its place.
    void fuocoTornaAllApritoreNellAnno_data()
    {
        // Each row names the way the page was left: through the floating button, or through a
        // row's context menu.
        QTest::addColumn<QString>("apritore");
        QTest::newRow("Registra, annullato") << "registra";
        QTest::newRow("menu della riga, movimento eliminato") << "elimina";
    }
    void fuocoTornaAllApritoreNellAnno()
    {
        QFETCH(QString, apritore);
        auto *p = apriAnnoEsempio();
        QTRY_VERIFY(!p->caricamentoMovimenti());
        s.server.svuotaComandiRicevuti();
        auto *vista = trova<VistaMovimenti>(p, "listaMovimenti");
        QTRY_VERIFY(vista && vista->isVisible());
        if (apritore == QLatin1String("registra")) {
            // Focus is given to the floating button and it is pressed with Space, so the focus
            // starts on it as it would from the keyboard.
            p->pulsanteFlottante()->setFocus(Qt::TabFocusReason);
            prova::tasto(Qt::Key_Space);
            QTRY_VERIFY(qobject_cast<EditorMovimentoPage *>(s.navigatore->cima()));
            // Escape is sent only once no slide runs, so it reaches the editor page and not a
            // picture of it.
            QTRY_VERIFY(!animazioneInCorso(s.finestra.get()));
            prova::tasto(Qt::Key_Escape);
            QTRY_COMPARE(s.navigatore->cima(), static_cast<tk::Pagina *>(p));
            // Back on the year's page the focus must be on the floating button that opened the
            // editor.
            QTRY_COMPARE(prova::nomeDelFuoco(), QStringLiteral("tkPulsanteFlottante"));
            return;
        }
        vista->setFocus(Qt::TabFocusReason);
        prova::tasto(Qt::Key_Down);
        // From row 0, Down makes row 1 current; its text is kept to check that a different card
        // takes its place.
        QTRY_COMPARE(vista->currentIndex().row(), 1);
        const QString eliminato = vista->currentIndex().data().toString();
        prova::tasto(Qt::Key_Menu);
        QTRY_VERIFY(vista->menuAperto());
        QAction *elimina = nullptr;
        for (QAction *a : vista->menuAperto()->actions())
            if (a->text() == QLatin1String("Elimina"))
                elimina = a;
        QVERIFY(elimina);
        // The "Elimina" entry of the row menu opens a confirmation dialog; its last action
        // confirms.
        elimina->trigger();
        tk::Dialogo *d = nullptr;
        QTRY_VERIFY((d = trova<tk::Dialogo>(s.finestra.get(), "dialogoEliminaMovimento")));
        d->azioni().last()->click();
        QTRY_COMPARE(ricevuti(QStringLiteral("elimina_movimento")).size(), 1);
        QTRY_VERIFY(!trova<tk::Dialogo>(s.finestra.get(), QString()));
        // The list has two rows after the deletion, which was sent once to the server.
        QTRY_COMPARE(vista->model()->rowCount(), 2);
        QTRY_VERIFY(!p->caricamentoMovimenti());
        // The focus comes back to the list, whose current row is still index 1, now the next card.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(vista));
        QCOMPARE(vista->currentIndex().row(), 1);
        QVERIFY(vista->currentIndex().data().toString() != eliminato);
    }

    void tapApreIlDettaglio()
    {
        auto *p = apriAnnoEsempio();
        QTRY_VERIFY(!p->caricamentoMovimenti());
        auto *vista = trova<VistaMovimenti>(p, "listaMovimenti");
        QTRY_VERIFY(vista);
        // Row 2 is the oldest movement, the "Quote" income; the click lands 40 px left of the
        // card's centre.
        const QRect r = vista->visualRect(vista->model()->index(2, 0));
        QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, r.center() - QPoint(40, 0));
        VisualizzaMovimentoPage *d = nullptr;
        QTRY_VERIFY((d = qobject_cast<VisualizzaMovimentoPage *>(s.navigatore->cima())));
        // `filtrati()` holds indices into `movimenti()`, and the detail page must hold the same
        // shared map as the list, not a copy.
        QCOMPARE(d->movimento().get(), p->movimenti()[size_t(p->filtrati()[2])].dati.get());
        // A movement from the accounting list has no archer attached.
        QVERIFY(!d->nomeArciere());
    }

    // Switching the theme while the report is shown: "PATRIMONIO REALE" in the
    // info colour of the theme, the print boxes drawn in the theme's colours.
    void resocontoCambioTemaDalVivo()
    {
        Json anno = annoDelResoconto(QStringLiteral("Tema"));
        const bool animazioni = tk::GestoreTema::animazioni();
        // Animations are off so each grab shows the page itself; the previous setting is put back
        // at the end.
        tk::GestoreTema::impostaAnimazioni(false);   // grabs show the page, not a slide's picture
        // A sheet an earlier test left open would cover the page.
        while (tk::Modale *m = tk::Overlay::di(s.finestra.get())->modaleInCima())
            m->chiudi();
        QTRY_COMPARE(tk::Overlay::di(s.finestra.get())->numeroModali(), 0);
        DettaglioAnnoContabilePage *p = apriResoconto(anno);
        QVERIFY(p);
        QTRY_VERIFY(trova<QCheckBox>(p, "stampa_Luce"));
        // "Luce" unticked and "Quote" left ticked, so one box of each kind can be checked in every
        // theme.
        trova<QCheckBox>(p, "stampa_Luce")->setChecked(false);
        // Dark, light, dark again: switching back proves the colours follow each switch and are
        // not fixed at first build.
        for (bool scuro : {true, false, true}) {
            tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
            const tk::Tema &t = tk::tema();
            QCoreApplication::processEvents();
            QLabel *patrimonio = nullptr;
            QTRY_VERIFY([&] {
                for (QLabel *l : p->findChildren<QLabel *>())
                    if (l->isVisible() && l->text().startsWith(QStringLiteral("PATRIMONIO REALE")))
                        patrimonio = l;
                return patrimonio != nullptr;
            }());
            // The report scrolls, so the label is brought into view before it is grabbed.
            if (auto *scorre = qobject_cast<QScrollArea *>(p->findChild<QScrollArea *>("resoconto")))
                scorre->ensureWidgetVisible(patrimonio);
            QCoreApplication::processEvents();
            // The most prominent colour in the label's grab against the card colour is taken as
            // the text colour and must read at 4.5:1 or more.
            const QColor info = piuEvidente(comeMostrato(patrimonio), t.superficieCard);
            QVERIFY2(tk::contrasto(info, t.superficieCard) >= 4.5, qPrintable(info.name()));
            // Red and blue must both lie within 40 of the theme's info colour, so a different
            // colour that still reads would fail.
            QVERIFY2(qAbs(info.blue() - t.testoInfo.blue()) < 40 && qAbs(info.red() - t.testoInfo.red()) < 40,
                     qPrintable(info.name() + " invece di " + t.testoInfo.name()));

            QCheckBox *quote = trova<QCheckBox>(p, "stampa_Quote");
            QCheckBox *luce = trova<QCheckBox>(p, "stampa_Luce");
            QVERIFY(quote && luce && quote->isChecked() && !luce->isChecked());
            if (auto *scorre = p->findChild<QScrollArea *>("resoconto"))
                scorre->ensureWidgetVisible(luce);
            QCoreApplication::processEvents();
            const QImage spuntata = comeMostrato(quote), vuota = comeMostrato(luce);
            // The top-left pixel of the empty box's grab is taken as the ground behind it.
            const QColor fondo = vuota.pixelColor(0, 0);
            // The ticked box is filled with the primary colour, the empty one has an outline that reads.
            QVERIFY(pixelCon(spuntata, [&](const QColor &c) {
                        return qAbs(c.red() - t.primario.red()) < 20 && qAbs(c.green() - t.primario.green()) < 20;
                    }) >= 40);
            // At least 20 pixels reaching 3:1 on the ground mean the empty box's outline can be
            // seen.
            const int bordo = pixelCon(vuota, [&](const QColor &c) { return tk::contrasto(c, fondo) >= 3.0; });
            QVERIFY2(bordo >= 20, qPrintable(QString::number(bordo)));
        }
        // The light theme is restored for the tests that follow.
        tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
        tk::GestoreTema::impostaAnimazioni(animazioni);
    }

    // A live theme switch (animated, as the running program does it) keeps the chosen tab
    // and its page on screen.
    void cambioTemaTieneLaScheda_data()
    {
        QTest::addColumn<int>("scheda");
        QTest::newRow("Quote") << 1;
        QTest::newRow("Resoconto") << 2;
    }
    void cambioTemaTieneLaScheda()
    {
        QFETCH(int, scheda);
        Json anno = nuovoAnno(QStringLiteral("Scheda"), QStringLiteral("100.0||0.0"));
        // One €50,00 cash income under "Quote" gives both the quotas tab and the report something
        // to show.
        s.server.aggiungiMovimentoContabile(anno["id_anno"].get<qint64>(), "2024-01-10", "Entrata", "Contanti", 5000, "Quote");
        auto *p = new DettaglioAnnoContabilePage(std::make_shared<Json>(anno));
        s.navigatore->push(p);
        QTRY_VERIFY(!p->caricamentoMovimenti());
        p->schede()->impostaIndice(scheda, tk::Animato::No);
        // The chosen tab's page must exist and be visible before the theme changes.
        QTRY_VERIFY(p->schede()->vista()->pagina(scheda) && p->schede()->vista()->pagina(scheda)->isVisible());
        const bool animazioni = tk::GestoreTema::animazioni();
        // Animations are forced on so the switch runs the cross-fade, as the running program does.
        tk::GestoreTema::impostaAnimazioni(true);
        for (bool scuro : {true, false}) {
            tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::Si);
            // The cross-fade runs to its end.
            QTRY_VERIFY(!animazioneInCorso(s.finestra.get()));
            QCOMPARE(p->schede()->indice(), scheda);
            QVERIFY(p->schede()->vista()->pagina(scheda)->isVisible());
            // The first tab's page must stay hidden, so the switch did not bring back tab 0.
            QVERIFY(!p->schede()->vista()->pagina(0)->isVisible());
        }
        tk::GestoreTema::impostaAnimazioni(animazioni);
    }

    // The report's income and expense texts read at about 2.5:1 on the dark cards (and
    // the light green under 4.5:1 on white): every one of them reaches 4.5:1 on its
    // ground, in both themes, through live switches.
    void guasto_testiDelResocontoLeggibili()
    {
        Json anno = annoDelResoconto(QStringLiteral("Contrasto"));
        const bool animazioni = tk::GestoreTema::animazioni();
        tk::GestoreTema::impostaAnimazioni(false);
        DettaglioAnnoContabilePage *p = apriResoconto(anno);
        QVERIFY(p);
        // Four switches alternate themes, so each theme is checked after a live switch from the
        // other.
        for (bool scuro : {true, false, true, false}) {
            tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
            const tk::Tema &t = tk::tema();
            QCoreApplication::processEvents();
            // Amounts on the report's card; the two headings on the page.
            const std::vector<std::pair<QString, QColor>> testi = {
                {QStringLiteral("miniTotale_Entrate"), t.superficieCard},
                {QStringLiteral("miniTotale_Uscite"), t.superficieCard},
                {QStringLiteral("miniTotale_Cassa (Contanti)"), t.superficieCard},
                {QStringLiteral("miniTotale_Banca (Telematico)"), t.superficieCard},
                {QStringLiteral("ENTRATE"), t.sfondoPagina},
                {QStringLiteral("USCITE"), t.sfondoPagina},
            };
            for (const auto &[nome, fondo] : testi) {
                QLabel *l = nullptr;
                QTRY_VERIFY([&] {
                    // Reset on every retry so a label found in an earlier pass does not count.
                    l = nullptr;
                    for (QLabel *e : p->findChildren<QLabel *>())
                        if (e->isVisible() && (e->objectName() == nome || e->text() == nome))
                            l = e;
                    return l != nullptr;
                }());
                if (auto *scorre = p->findChild<QScrollArea *>("resoconto"))
                    scorre->ensureWidgetVisible(l);
                QCoreApplication::processEvents();
                // The label's text colour is again the most prominent colour of its grab against
                // that ground.
                const QColor testo = piuEvidente(comeMostrato(l), fondo);
                QVERIFY2(tk::contrasto(testo, fondo) >= 4.5,
                         qPrintable(QStringLiteral("%1 %2: %3 su %4 (%5:1)")
                                        .arg(nome, scuro ? "scuro" : "chiaro", testo.name(), fondo.name())
                                        .arg(tk::contrasto(testo, fondo), 0, 'f', 2)));
            }
        }
        tk::GestoreTema::impostaAnimazioni(animazioni);
    }

    // On a wide window the "Movimenti" tab stretched its balances, search and cards over
    // the whole width: all keep the cards' column, centred.
    void guasto_movimentiNellaColonnaSuFinestraLarga()
    {
        const QSize prima = s.finestra->size();
        // At 1900 px wide the page is much wider than the theme's column, so stretching to the
        // window would show.
        s.finestra->resize(1900, 900);
        DettaglioAnnoContabilePage *p = apriAnnoEsempio();
        QTRY_VERIFY(!p->caricamentoMovimenti());
        QTRY_VERIFY(trova<QWidget>(p, "cercaMovimenti") && trova<QWidget>(p, "cercaMovimenti")->isVisible());
        QWidget *campo = trova<QWidget>(p, "cercaMovimenti");
        QWidget *saldi = trova<QWidget>(p, "testaCorpo");
        QTRY_VERIFY(saldi && saldi->isVisible());
        const int colonna = tk::tema().larghezzaColonna;
        for (QWidget *w : {campo, saldi}) {
            // Both the search field and the balances head must fit the column and have their
            // centre within 16 px of the page centre.
            QVERIFY2(w->width() <= colonna, qPrintable(w->objectName() + ": " + QString::number(w->width())));
            const int centro = w->mapTo(p, w->rect().center()).x();
            QVERIFY2(qAbs(centro - p->width() / 2) <= 16, qPrintable(QString::number(centro)));
        }
        // The movements' cards keep the same column as the head above them.
        auto *elenco = trova<tk::ElencoSchede>(p, "listaMovimenti");
        QTRY_VERIFY(elenco && elenco->isVisible() && elenco->model()->rowCount() > 0);
        const QModelIndex primo = elenco->model()->index(0, 0);
        // The card's drawn rectangle comes from the delegate's layout for row 0, since a card is
        // painted inside a wider row.
        const QRectF carta = elenco->delegato()
                                 ->disponi(tk::DelegatoSchede::schedaDi(primo), elenco->visualRect(primo), elenco->font())
                                 .carta;
        // The card rectangle is mapped from the viewport into page coordinates so it can be
        // compared with the search field.
        const QRect cartaNellaPagina(elenco->viewport()->mapTo(p, carta.topLeft().toPoint()), carta.size().toSize());
        const QRect testa(campo->mapTo(p, QPoint(0, 0)), campo->size());
        QVERIFY2(cartaNellaPagina.width() <= colonna, qPrintable(QString::number(cartaNellaPagina.width())));
        // Left and right edges may differ from the search field's by the card's shadow margin plus
        // 1 px.
        QVERIFY2(qAbs(cartaNellaPagina.left() - testa.left()) <= tk::Card::margineOmbra() + 1
                     && qAbs(cartaNellaPagina.right() - testa.right()) <= tk::Card::margineOmbra() + 1,
                 qPrintable(QStringLiteral("carta %1..%2, testa %3..%4")
                                .arg(cartaNellaPagina.left()).arg(cartaNellaPagina.right())
                                .arg(testa.left()).arg(testa.right())));
        // The original size is restored so later tests see the usual window.
        s.finestra->resize(prima);
    }

    // The report is worked out as soon as the movements are in, but its widgets (a print
    // row per category: hundreds in a large year) wait until its tab is shown.
    void resocontoCostruitoSoloQuandoMostrato()
    {
        Json anno = nuovoAnno(QStringLiteral("Differito"), QStringLiteral("0.0||0.0"));
        const qint64 id = anno["id_anno"].get<qint64>();
        s.server.aggiungiMovimentoContabile(id, "2024-01-10", "Entrata", "Contanti", 5000, "Quote");
        s.server.aggiungiMovimentoContabile(id, "2024-02-01", "Uscita", "Telematico", 2000, "Luce");
        auto *p = new DettaglioAnnoContabilePage(std::make_shared<Json>(anno));
        s.navigatore->push(p);
        // The report totals are ready as soon as the movements load, before its tab is shown.
        QTRY_VERIFY(!p->caricamentoMovimenti() && !p->resoconto().entrate.isEmpty());
        // Several event loop passes give any deferred building a chance, so an empty result is not
        // down to timing.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QVERIFY(p->findChildren<QWidget *>(QStringLiteral("rigaStampa")).isEmpty());
        p->schede()->impostaIndice(2, tk::Animato::No);
        // Once the report tab is shown, one print row appears for each category: "Quote" and
        // "Luce".
        QTRY_COMPARE(visibili(p, "rigaStampa"), 2);
    }

    // A year's report on screen (a cash income, a bank expense, an uncategorised one),
    // then "Varie" and "Luce" merged as "Utenze".
    void resocontoSulloSchermo()
    {
        Json anno = nuovoAnno(QStringLiteral("Resoconto"), QStringLiteral("100.0||0.0"));
        const qint64 id = anno["id_anno"].get<qint64>();
        s.server.aggiungiMovimentoContabile(id, "2024-01-10", "Entrata", "Contanti", 5000, "Quote");
        s.server.aggiungiMovimentoContabile(id, "2024-02-01", "Uscita", "Telematico", 2000, "Luce");
        // An uncategorised bank expense of €5,50; with "Luce" it brings expenses to €25,50.
        s.server.aggiungiMovimentoContabile(id, "2024-02-03", "Uscita", "Telematico", 550);
        auto *p = new DettaglioAnnoContabilePage(std::make_shared<Json>(anno));
        s.navigatore->push(p);
        QTRY_VERIFY(!p->caricamentoMovimenti());
        p->schede()->impostaIndice(2, tk::Animato::No);
        QTRY_VERIFY(trova<QPushButton>(p, "generaPdf"));
        const auto mini = [&](const char *nome) {
            QLabel *l = trova<QLabel>(p, QStringLiteral("miniTotale_") + QString::fromUtf8(nome));
            return l ? l->text() : QString();
        };
        // Income 50,00; expenses 20,00 + 5,50 = 25,50; result 24,50; cash 100 + 50 = 150,00; bank
        // 0 − 25,50 = −25,50; total 124,50.
        QCOMPARE(mini("Entrate"), QStringLiteral("€ 50,00"));
        QCOMPARE(mini("Uscite"), QStringLiteral("€ 25,50"));
        QCOMPARE(mini("Utile"), QStringLiteral("€ 24,50"));
        QCOMPARE(mini("Cassa (Contanti)"), QStringLiteral("€ 150,00"));
        QCOMPARE(mini("Banca (Telematico)"), QStringLiteral("€ -25,50"));
        QCOMPARE(mini("TOTALE"), QStringLiteral("€ 124,50"));
        // Three print rows: "Quote", "Luce" and the uncategorised expense.
        QCOMPARE(visibili(p, "rigaStampa"), 3);
        // The uncategorised €5,50 shows with no space after the euro sign, unlike the totals.
        QVERIFY(testiEtichette(p).contains(QStringLiteral("€5,50")));
        schermata(QStringLiteral("anno_resoconto"));

        QPushButton *accorpa = nullptr;
        QTRY_VERIFY((accorpa = trova<QPushButton>(p, "accorpaVoci")));
        accorpa->click();
        tk::Dialogo *d = nullptr;
        QTRY_VERIFY((d = trova<tk::Dialogo>(s.finestra.get(), "dialogoAccorpa")));
        QPushButton *unisci = prova::azione(d, QStringLiteral("Unisci"));
        QVERIFY(trova<QCheckBox>(d, "voce_Quote") && trova<QCheckBox>(d, "voce_Luce"));
        // Ticking "voce_Varie" alone is not enough: "Unisci" needs at least two ticked entries and
        // a name.
        trova<QCheckBox>(d, "voce_Varie")->setChecked(true);
        d->findChild<tk::CampoTesto *>("nomeGruppo")->impostaTesto(QStringLiteral("  Utenze "));
        QVERIFY(!unisci->isEnabled());   // one ticked
        trova<QCheckBox>(d, "voce_Luce")->setChecked(true);
        QVERIFY(unisci->isEnabled());
        d->findChild<tk::CampoTesto *>("nomeGruppo")->impostaTesto(QString());
        QVERIFY(!unisci->isEnabled());   // no name
        // The name is given with spaces to be trimmed, as the resulting category "Utenze" shows.
        d->findChild<tk::CampoTesto *>("nomeGruppo")->impostaTesto(QStringLiteral("  Utenze "));
        schermata(QStringLiteral("anno_accorpa"));
        unisci->click();
        QTRY_VERIFY(!trova<tk::Dialogo>(s.finestra.get(), "dialogoAccorpa"));
        QTRY_COMPARE(visibili(p, "rigaStampa"), 2);
        // Merging "Luce" 2000 and the 550 uncategorised expense gives "Utenze" = 2550 cents; print
        // rows go from three to two.
        QCOMPARE(p->resoconto().uscite.valore(QStringLiteral("Utenze")), std::optional(Importo::daCentesimi(2550)));

        // Unticked: out of the PDF's rows, totals unchanged.
        QCheckBox *utenze = nullptr;
        QTRY_VERIFY((utenze = trova<QCheckBox>(p, "stampa_Utenze")));
        // Unticking drops "Utenze" from the PDF's rows, but the expense total printed and shown
        // stays 25,50.
        utenze->setChecked(false);
        QTRY_VERIFY(p->datiStampa().uscite.isEmpty());
        QCOMPARE(p->datiStampa().totaleUscite.centesimi(), 2550LL);
        QCOMPARE(mini("Uscite"), QStringLiteral("€ 25,50"));
        QCOMPARE(p->datiStampa().entrate.voci().size(), size_t(1));

        // "Resetta Tutti": the categories separate again.
        trova<QPushButton>(p, "accorpaVoci")->click();
        QTRY_VERIFY((d = trova<tk::Dialogo>(s.finestra.get(), "dialogoAccorpa")));
        // A merged entry is no longer offered on its own in the dialog.
        QVERIFY(!trova<QCheckBox>(d, "voce_Luce"));
        // "Resetta Tutti" undoes every merge, bringing back three print rows.
        prova::azione(d, QStringLiteral("Resetta Tutti"))->click();
        QTRY_COMPARE(visibili(p, "rigaStampa"), 3);
    }

    // The channel drops on a change and the login that would mend it fails: the
    // loading ends, the console and a red bar say so, nothing changed.
    void connessioneCadutaFinisceIlCaricamento_data()
    {
        // Each row gives the command that drops the connection, the dialog it confirms, the button
        // that confirms and the console line expected.
        QTest::addColumn<QString>("comando");   // the connection drops once it is received
        QTest::addColumn<QString>("dialogo");
        QTest::addColumn<QString>("conferma");
        QTest::addColumn<QString>("errore");    // the console's line
        QTest::newRow("elimina movimento") << "elimina_movimento" << "dialogoEliminaMovimento" << "Elimina"
                                           << "Errore eliminazione movimento";
        QTest::newRow("elimina esercizio") << "elimina_anno_contabile" << "dialogoEliminaAnno"
                                           << "Elimina Definitivamente" << "Errore eliminazione esercizio contabile";
        QTest::newRow("saldi iniziali") << "modifica_saldi_iniziali" << "dialogoSaldi" << "Salva"
                                        << "Errore modifica saldi iniziali";
    }
    void connessioneCadutaFinisceIlCaricamento()
    {
        QFETCH(QString, comando);
        QFETCH(QString, dialogo);
        QFETCH(QString, conferma);
        QFETCH(QString, errore);
        // The years list for a year's deletion, a year's page for the rest.
        GestioneContabilitaPage *elenco = nullptr;
        DettaglioAnnoContabilePage *anno = nullptr;
        size_t anniPrima = 0;
        // A year's deletion is done from the years list; the other two commands need a year's
        // page.
        if (comando == QLatin1String("elimina_anno_contabile")) {
            manda(QStringLiteral("crea_anno_contabile||Da eliminare||None||0.0||0.0"));
            elenco = apriAnni();
            QTRY_VERIFY(!elenco->caricamento() && trova<QToolButton>(elenco, "eliminaAnno"));
            anniPrima = elenco->anni().size();
        } else {
            anno = apriAnnoEsempio();
            QTRY_VERIFY(!anno->caricamentoMovimenti());
        }
        QToolButton *modifica = nullptr;
        if (anno)
            for (QToolButton *b : anno->findChildren<QToolButton *>())
                if (b->toolTip() == QStringLiteral("Modifica Saldi Iniziali") && b->isVisible())
                    modifica = b;
        tk::CatturaConsole console;
        // The connection closes after the command and after the next login, so the retry cannot
        // get through.
        s.server.chiudiDopoRicezione(comando, 1);
        s.server.chiudiDopoRicezione(QStringLiteral("login"), 1);
        if (elenco) {
            trova<QToolButton>(elenco, "eliminaAnno")->click();
        } else if (comando == QLatin1String("elimina_movimento")) {
            // The list's `eliminaRichiesto` slot is called with the first movement's id, the same
            // request its row menu makes.
            QMetaObject::invokeMethod(trova<VistaMovimenti>(anno, "listaMovimenti"), "eliminaRichiesto",
                                      Q_ARG(qint64, anno->movimenti().front().id));
        } else {
            QVERIFY(modifica);
            modifica->click();
        }
        tk::Dialogo *d = nullptr;
        QTRY_VERIFY((d = trova<tk::Dialogo>(s.finestra.get(), dialogo)));
        // A new cash value of 999 is typed, so an unchanged opening of 10000 cents proves nothing
        // was saved.
        if (comando == QLatin1String("modifica_saldi_iniziali"))
            d->findChild<tk::CampoTesto *>("cassaIniziale")->impostaTesto(QStringLiteral("999"));
        prova::azione(d, conferma)->click();
        // Waits up to 20 s for the console line, the reconnection attempt coming first.
        QTRY_VERIFY_WITH_TIMEOUT(console.contiene(errore), 20000);
        if (elenco) {
            QTRY_VERIFY(!elenco->caricamento());
            QVERIFY(barraRossa(QStringLiteral("Errore di connessione.")));
            // The deletion failed, so the list still has as many years as before.
            QCOMPARE(elenco->anni().size(), anniPrima);
        } else if (comando == QLatin1String("elimina_movimento")) {
            QTRY_VERIFY(!anno->caricamentoMovimenti());
            // After the failed deletion the movements list is still on the page.
            QTRY_VERIFY(trova<VistaMovimenti>(anno, "listaMovimenti"));
        } else {
            QTRY_VERIFY(!anno->caricamentoMovimenti());
            QVERIFY(barraRossa(QStringLiteral("Errore di connessione.")));
            // The opening cash stays 100, i.e. 10000 cents, not the 999 typed.
            QCOMPARE(Importo::daJson(*anno->anno(), "saldo_iniziale_cassa").centesimi(), 10000LL);
        }
    }

    // Screens of the years list, looked at by hand (SAETTIX_SCHERMATE).
    void schermateElenco()
    {
        // Only runs when screenshots are asked for, since it only saves pictures and checks
        // little.
        if (qEnvironmentVariableIsEmpty("SAETTIX_SCHERMATE"))
            QSKIP("SAETTIX_SCHERMATE not set");
        svuotaAnni();
        auto *p = apriAnni();
        QTRY_VERIFY(trova<QLabel>(p, "vuotoTitolo"));
        schermata(QStringLiteral("anni_vuoto"));
        chiudiPagine();
        manda(QStringLiteral("crea_anno_contabile||Anno 2024||None||1250.5||300.0"));
        // The first year in the list is the one just created, so the second year is carried over
        // from it.
        const qint64 primo = Json::parse(manda(QStringLiteral("get_anni_contabili")).toStdString()).front()["id_anno"].get<qint64>();
        manda(QStringLiteral("crea_anno_contabile||Anno 2025||%1||0.0||0.0").arg(primo));
        p = apriAnni();
        QTRY_COMPARE(visibili(p, "cardAnno"), 2);
        schermata(QStringLiteral("anni_elenco"));
        p->pulsanteFlottante()->click();
        QTRY_VERIFY(trova<tk::Dialogo>(s.finestra.get(), "dialogoNuovoAnno"));
        schermata(QStringLiteral("anni_nuovo"));
        prova::azione(trova<tk::Dialogo>(s.finestra.get(), "dialogoNuovoAnno"), QStringLiteral("Annulla"))->click();
    }

    void pdfLettoDiNuovo()
    {
        // The print data are filled by hand, so the PDF is tested without any page.
        DatiStampa d;
        d.nomeEsercizio = QStringLiteral("Anno 2024");
        d.periodo = QStringLiteral("Tutto l'anno");
        d.entrate.aggiungi(QStringLiteral("Quote"), Importo::daCentesimi(123450));
        d.uscite.aggiungi(QStringLiteral("Luce"), Importo::daCentesimi(2000));
        d.totaleEntrate = Importo::daCentesimi(123450);
        d.totaleUscite = Importo::daCentesimi(2000);
        // Result 123450 − 2000 = 121450 cents; cash −2000 cents prints as "EUR -20,00".
        d.risultato = d.totaleEntrate - d.totaleUscite;
        d.saldoCassa = Importo::daCentesimi(-2000);
        d.patrimonioTotale = d.saldoCassa;
        // The buffer and document are passed in because the document reads from the buffer, which
        // must live as long as it does.
        const auto leggi = [](const QByteArray &byte, QPdfDocument &doc, QBuffer &b) {
            b.setData(byte);
            b.open(QIODevice::ReadOnly);
            doc.load(&b);
            return doc.status() == QPdfDocument::Status::Ready;
        };
        {
            QPdfDocument doc;
            QBuffer b;
            QVERIFY(leggi(GeneratorePdf::componi(d, QImage()), doc, b));
            // The title metadata matches the document name built from the year's name.
            QCOMPARE(doc.metaData(QPdfDocument::MetaDataField::Title).toString(),
                     QStringLiteral("Resoconto_Contabile_Anno 2024.pdf"));
            const QString t = testoPdf(doc);
            for (const char *atteso : {"RESOCONTO CONTABILE", "Esercizio: Anno 2024", "DETTAGLIO ENTRATE", "EUR 1234,50",
                                       "EUR -20,00", "PATRIMONIO REALE DISPONIBILE", "Cassa Fisica", "Pagina 1 di 1"})
                QVERIFY2(t.contains(QString::fromUtf8(atteso)), atteso);
        }
        {
            // Every category excluded and both options off: totals only.
            DatiStampa vuoto = d;
            // With no categories and both options off, the detail headings and the "PATRIMONIO
            // REALE" box go away but the totals remain.
            vuoto.entrate = {};
            vuoto.uscite = {};
            vuoto.mostraCassaBanca = vuoto.mostraPatrimonio = false;
            QPdfDocument doc;
            QBuffer b;
            QVERIFY(leggi(GeneratorePdf::componi(vuoto, QImage()), doc, b));
            const QString t = testoPdf(doc);
            QVERIFY(!t.contains(QStringLiteral("DETTAGLIO")));
            QVERIFY(!t.contains(QStringLiteral("PATRIMONIO REALE")));
            QVERIFY(t.contains(QStringLiteral("EUR 1234,50")));
        }
        {
            DatiStampa lungo = d;
            // Sixty more expense rows do not fit on one page, so at least two pages are expected.
            for (int i = 0; i < 60; ++i)
                lungo.uscite.aggiungi(QStringLiteral("Voce %1").arg(i), Importo::daCentesimi(100));
            QPdfDocument doc;
            QBuffer b;
            QVERIFY(leggi(GeneratorePdf::componi(lungo, QImage()), doc, b));
            const int n = doc.pageCount();
            QVERIFY(n >= 2);
            for (int i = 0; i < n; ++i) {
                const QString t = doc.getAllText(i).text();
                // Each page repeats the title and numbers itself as "Pagina i di n".
                QVERIFY(t.contains(QStringLiteral("RESOCONTO CONTABILE")));
                QVERIFY(t.contains(QStringLiteral("Pagina %1 di %2").arg(i + 1).arg(n)));
            }
            QVERIFY(testoPdf(doc).contains(QStringLiteral("Voce 59")));
        }
    }

    // Two movements of 999999,99 printed "UTILE / PERDITA EUR -2026896,1" and a "TOTALE" cut
    // at both ends: every figure a year can reach with the amounts its forms take lies
    // within its column, whole (the table's amount column, the summary's three columns).
    void guasto_cifreDelPdfNeiLoroRiquadri_data()
    {
        // Each row gives one category's expenses and the opening of both cash and bank, in cents.
        QTest::addColumn<qint64>("uscite");      // the year's expenses, in one category
        QTest::addColumn<qint64>("iniziale");    // both opening balances
        const qint64 massimo = Importo::massimoModulo;
        // Two movements at the largest amount a form takes, against openings at its negative.
        QTest::newRow("due movimenti al massimo") << 2 * massimo << -massimo;
        QTest::newRow("centomila movimenti al massimo") << 100000 * massimo << -massimo;
        // Expenses at half the largest amount an `Importo` can hold.
        QTest::newRow("il limite di ogni importo") << Importo::massimoCentesimi / 2 << -massimo;
    }
    void guasto_cifreDelPdfNeiLoroRiquadri()
    {
        QFETCH(qint64, uscite);
        QFETCH(qint64, iniziale);
        DatiStampa d;
        d.nomeEsercizio = QStringLiteral("Anno");
        d.periodo = QStringLiteral("Tutto l'anno");
        d.uscite.aggiungi(QStringLiteral("Materiale"), Importo::daCentesimi(uscite));
        d.totaleUscite = Importo::daCentesimi(uscite);
        d.risultato = d.totaleEntrate - d.totaleUscite;
        // Cash is the opening minus the expenses, bank the opening only; the total adds both, so
        // it reaches the largest figures.
        d.saldoCassa = Importo::daCentesimi(iniziale) - d.totaleUscite;
        d.saldoBanca = Importo::daCentesimi(iniziale);
        d.patrimonioTotale = d.saldoCassa + d.saldoBanca;
        QBuffer b;
        b.setData(GeneratorePdf::componi(d, QImage()));
        b.open(QIODevice::ReadOnly);
        QPdfDocument doc;
        doc.load(&b);
        QCOMPARE(doc.status(), QPdfDocument::Status::Ready);
        // The columns as laid out: A4, 40 pt margins, the table's amount a quarter of the
        // width, the summary box's inside 12 pt in and cut in thirds.
        constexpr qreal sinistra = 40, destra = 595.28 - 40, larghezza = destra - sinistra;
        // The box inside is the width less 12 pt each side, cut in three: 515.28 − 24 over 3 gives
        // about 163.76 pt per column.
        const qreal terzo = (larghezza - 24) / 3;
        // Element 0 is the table's amount column, the last quarter of the width: about 426.46 to
        // 555.28 pt.
        std::vector<std::pair<qreal, qreal>> colonne = {{sinistra + larghezza * 3 / 4, destra}};
        for (int k = 0; k < 3; ++k)
            colonne.push_back({sinistra + 12 + k * terzo, sinistra + 12 + (k + 1) * terzo});
        QStringList attese;
        // Each figure expected in the PDF, written as the PDF writes it.
        for (Importo v : {d.totaleUscite, d.risultato, d.saldoCassa, d.saldoBanca, d.patrimonioTotale})
            attese << v.pdf();
        QStringList trovate;
        static const QRegularExpression cifra(QStringLiteral("EUR -?[0-9]+,[0-9]{2}"));
        for (int pagina = 0; pagina < doc.pageCount(); ++pagina) {
            const QString t = doc.getAllText(pagina).text();
            // Above the summary box's heading stand the tables, below it the summary's columns.
            const qsizetype intestazione = t.indexOf(QStringLiteral("BILANCIO DELL'ESERCIZIO"));
            const qreal inizioSommario = intestazione < 0 ? 1e9
                                             : doc.getSelectionAtIndex(pagina, int(intestazione), 8).boundingRectangle().top();
            for (const QRegularExpressionMatch &m : cifra.globalMatch(t)) {
                trovate << m.captured();
                // Each amount's place on the page comes from the selection over the matched
                // characters.
                const QRectF r = doc.getSelectionAtIndex(pagina, int(m.capturedStart()), int(m.capturedLength()))
                                     .boundingRectangle();
                QVERIFY2(r.isValid(), qPrintable(m.captured()));
                // A table's amount, or the summary column its centre falls in; a figure too wide
                // for its column passes its edges.
                const auto colonna = r.top() < inizioSommario ? colonne.begin()
                                                              : std::find_if(colonne.begin() + 1, colonne.end(), [&](const auto &c) {
                                                                    return r.center().x() >= c.first && r.center().x() <= c.second;
                                                                });
                QVERIFY2(colonna != colonne.end(), qPrintable(m.captured()));
                // 0.5 pt of slack is allowed at each edge of the column.
                QVERIFY2(r.left() >= colonna->first - 0.5 && r.right() <= colonna->second + 0.5,
                         qPrintable(QStringLiteral("%1: %2..%3 fuori da %4..%5")
                                        .arg(m.captured()).arg(r.left()).arg(r.right())
                                        .arg(colonna->first).arg(colonna->second)));
            }
        }
        // Every expected figure must have been found whole; a figure cut short would not match its
        // full text.
        for (const QString &a : attese)
            QVERIFY2(trovate.contains(a), qPrintable(a + QStringLiteral(" tra: ") + trovate.join(QStringLiteral(", "))));
        for (const char *etichetta : {"UTILE / PERDITA", "TOTALE", "Cassa Fisica", "Conto Banca"})
            QVERIFY2(testoPdf(doc).contains(QLatin1String(etichetta)), etichetta);
    }

    void nomeDelPdfSenzaCaratteriVietati()
    {
        QCOMPARE(GeneratorePdf::nomeDocumento(QStringLiteral("2024")), QStringLiteral("Resoconto_Contabile_2024.pdf"));
        QCOMPARE(GeneratorePdf::nomeDocumento(QStringLiteral("a/b\\c:d*e?f\"g<h>i|j")),
                 QStringLiteral("Resoconto_Contabile_a_b_c_d_e_f_g_h_i_j.pdf"));
    }

    void generaPdfPassaIBytesAlCanale()
    {
        auto *p = apriAnnoEsempio();
        QTRY_VERIFY(!p->caricamentoMovimenti());
        QByteArray byte;
        QString nome;
        // The printing channel is replaced for the test: its handler keeps the bytes and name it
        // receives and reports success without printing.
        tk::SostituzioneCanale canale(QStringLiteral("saettix/printing"),
                                      [&](const QString &, const QVariantMap &a) -> QCoro::Task<tk::RisultatoCanale> {
                                          byte = a.value(QStringLiteral("byte")).toByteArray();
                                          nome = a.value(QStringLiteral("nome")).toString();
                                          co_return tk::RisultatoCanale::successo();
                                      });
        p->schede()->impostaIndice(2, tk::Animato::No);
        QPushButton *pdf = nullptr;
        QTRY_VERIFY((pdf = trova<QPushButton>(p, "generaPdf")));
        pdf->click();
        // The bytes handed to the channel begin with the PDF signature "%PDF".
        QTRY_VERIFY(byte.startsWith("%PDF"));
        // The name sent is built from the year's name, the same way `nomeDocumento` builds it.
        QCOMPARE(nome, QStringLiteral("Resoconto_Contabile_%1.pdf").arg(p->datiStampa().nomeEsercizio));
    }
};

QTEST_MAIN(TestPagineContabilita)
#include "tst_pagine.moc"
