// Two devices of one athlete against the club server, which is stopped and started
// again on the same data. This device (the session) keeps what the server has not
// acknowledged: it survives the other device's saves, the change notice and a restart
// of the program, and reaches the server; an open detail page stays on its training.
#include "connessione.h"
#include "dati_globali.h"
#include "fixture_allenamenti.h"

#include "allenamenti_archivio.h"
#include "dettaglio_allenamento_page.h"
#include "elenco_archi_page.h"
#include "native_table_score_page.h"
#include "selezione_tipo_allenamento.h"
#include "sessione_utente.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/dialoghi.h"
#include "toolkit/foglio_inferiore.h"
#include "toolkit/guardia.h"
#include "toolkit/lavori.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTest>
#include <QUrlQuery>

using namespace prova;
using namespace std::chrono_literals;

namespace {

// A classic 18 m sheet holding `celle`.
QString foglio(const QStringList &celle)
{
    QStringList voci;
    for (const QString &c : celle)
        voci << '"' + c + '"';
    const QByteArray dati = ('[' + voci.join(',') + ']').toUtf8().toBase64();
    return QStringLiteral("https://web.test/score18.php?nome=Rossi%20Maria&tessera=4242&giorno=05-03-2026&data=")
           + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(dati))) + QStringLiteral("&tot=0");
}

// The cells of a sheet link, as the table page reads them.
QStringList celleDi(const QString &link)
{
    const QUrlQuery q(QUrl(link).query());
    const QByteArray dati = QByteArray::fromBase64(QUrl::fromPercentEncoding(q.queryItemValue("data", QUrl::FullyEncoded).toLatin1()).toLatin1());
    QStringList celle;
    for (const Json &c : Json::parse(dati.toStdString(), nullptr, false))
        if (c.is_string() && !c.get<std::string>().empty())
            celle << QString::fromStdString(c.get<std::string>());
    return celle;
}

const QString oggi = QStringLiteral("05-03-2026");

} // namespace

class TestDispositivi : public QObject
{
    Q_OBJECT
    FixtureAllenamenti f;
    std::shared_ptr<Connessione> b;   // the other device

    // This device logs in by the session road; a change notice runs it again, as the
    // home shell does.
    bool accedi(std::shared_ptr<Connessione> canale, bool forza = true)
    {
        DatiGlobali::connessione = canale;
        DatiGlobali::tesseraUtente = f.tessera;
        canale->callbackNotifiche = [](const QString &) {
            SessioneUtente::avviaStaccato(
                []() -> QCoro::Task<> {
                    QCoro::Task<tk::Esito<Sincronizzazione>> road =
                        DatiGlobali::sincronizzaArciere(DatiGlobali::connessione, DatiGlobali::tesseraUtente.value());
                    const tk::Esito<Sincronizzazione> esito = co_await road;
                    Q_UNUSED(esito);
                },
                "notifica: ");
        };
        return QCoro::waitFor(DatiGlobali::sincronizzaArciere(canale, f.tessera, forza)).ok();
    }

    std::shared_ptr<Connessione> canaleNuovo()
    {
        auto c = std::make_shared<Connessione>([](const QString &) {}, f.server.indirizzo().toString());
        c->utente = f.tessera;
        c->password = f.password;
        if (QCoro::waitFor(collega(c, f.tessera, f.password)))
            return nullptr;
        return c;
    }

    bool avvia(const Json &r)
    {
        QString errore;
        if (!f.prepara(r, &errore))
            return false;
        return accedi(DatiGlobali::connessione);
    }

    void fermaServer()
    {
        f.server.ferma();
        fermo = true;
    }

    // Again on the same address (reserved to this process) and data.
    bool riavviaServer()
    {
        fermo = false;
        srv::Opzioni o = srv::prova::opzioniProva(f.cartella.path());
        o.indirizzo = indirizzo;
        o.hostComandi = indirizzo.toString();
        QString errore;
        // Its address taken meanwhile by another test program: the server moves, and the
        // channels follow it as they would a club server on a new address.
        if (!f.server.avvia(o, &errore)
            && !srv::prova::avviaSuLoopback(f.server, srv::prova::opzioniProva(f.cartella.path()), &errore)) {
            qWarning("riavvio del server: %s", qPrintable(errore));
            return false;
        }
        indirizzo = f.server.indirizzo();
        for (const std::shared_ptr<Connessione> &c : {DatiGlobali::connessione, b})
            if (c)
                c->host = indirizzo.toString();
        return true;
    }

    // The other device's record (it logs in first).
    Json recordDaB()
    {
        if (!b)
            b = canaleNuovo();
        return Json::parse(QCoro::waitFor(invia(b, "get_all")).toStdString(), nullptr, false);
    }

    // The other device stores its `vet` or `Archi`.
    void salvaDaB(const QString &chiave, const Json &valore)
    {
        const QString comando = chiave == "vet" ? QStringLiteral("set_vet||") : QStringLiteral("set_archi||");
        const QString r = QCoro::waitFor(invia(b, comando + ArchivioAllenamenti::testoPerComando(valore)));
        QVERIFY2(!r.isEmpty() && r != "no" && !r.startsWith("Riconnessione"), qPrintable(r));
    }

    bool segnoVisibile(tk::Pagina *p) const
    {
        QLabel *s = p->barraTitolo()->segno();
        return s && !s->isHidden();
    }

    // The channel's own retry waits while the other device saves: this device's reload,
    // merge and store then come after the other device's change, in that order.
    void trattieniRiprova() { SessioneUtente::intervalloRiprova = std::chrono::hours(1); }
    void liberaRiprova()
    {
        SessioneUtente::intervalloRiprova = 200ms;
        QCoro::waitFor(SessioneUtente::inviaInSospeso());
    }

    QHostAddress indirizzo;
    bool fermo = false;

private slots:
    void initTestCase()
    {
        QString errore;
        QVERIFY2(f.avviaServer(&errore), qPrintable(errore));
        indirizzo = f.server.indirizzo();
        SessioneUtente::intervalloRiprova = 200ms;
    }

    void cleanup()
    {
        if (b) {
            b->vietaRiconnessione();
            QCoro::waitFor(b->stop());
            b.reset();
        }
        if (fermo)
            QVERIFY(riavviaServer());
        f.chiudiSessione();
        DatiGlobali::tesseraUtente.reset();
        SessioneUtente::intervalloRiprova = 200ms;
    }

    // Arrows scored while the server is down: the score page keeps them on the device
    // with the unsent mark; they reach the server next to the other device's new
    // training, by the program's next start (before or after the other device saved)
    // or by the channel's own reconnection.
    void frecceOfflineArrivanoAlServer_data()
    {
        QTest::addColumn<bool>("riavvio");      // this device's program starts again
        QTest::addColumn<bool>("bPrima");       // the other device saves before that
        QTest::newRow("riavvio, poi l'altro dispositivo e l'avviso") << true << false;
        QTest::newRow("l'altro dispositivo, poi il riavvio") << true << true;
        QTest::newRow("riconnessione del canale") << false << true;
    }

    void frecceOfflineArrivanoAlServer()
    {
        QFETCH(bool, riavvio);
        QFETCH(bool, bPrima);
        QVERIFY(avvia(record(Json::array({allenamento(oggi, "Indoor", {foglio({})})}))));
        auto *p = f.apri(new NativeTableScorePage(foglio({}), {.indiceLista = 1}));
        QTRY_VERIFY(p->isVisible());
        for (char c : {'9', '9', '8', '8'})
            QTest::keyClick(p, c);
        QTRY_COMPARE(celleDi(json::qstr(voce(f.recordSulServer(), "/vet/1/0/score/0"))).size(), 4);

        if (!riavvio)
            trattieniRiprova();
        fermaServer();
        for (char c : {'7', '7', '6', '6', '5'})
            QTest::keyClick(p, c);
        QTRY_COMPARE(SessioneUtente::nonInviate.value(), 1);
        QVERIFY(segnoVisibile(p));
        QCOMPARE(celleDi(json::qstr(voce(DatiGlobali::arciere, "/vet/1/0/score/0"))).size(), 9);

        const auto nuovoDaB = [this] {
            Json r = recordDaB();
            QVERIFY(r.is_object());
            r["vet"][1].insert(r["vet"][1].begin(), allenamento(oggi, "Indoor", {}, "18 m", "da B"));
            salvaDaB("vet", r["vet"]);
        };
        if (riavvio) {
            // The program closes with the arrows only on the device.
            f.finestra.reset();
            f.navigatore = nullptr;
            DatiGlobali::connessione->vietaRiconnessione();
            DatiGlobali::connessione.reset();
            QVERIFY(riavviaServer());
            if (bPrima)
                nuovoDaB();
            DatiGlobali::arciere = Json::object();
            QVERIFY(DatiGlobali::caricaDatiLocale());
            QCOMPARE(SessioneUtente::nonInviate.value(), 1);
            std::shared_ptr<Connessione> a = canaleNuovo();
            QVERIFY(a);
            QVERIFY(accedi(a, false));   // as the login page: the stamp decides
        } else {
            QVERIFY(riavviaServer());
            nuovoDaB();
            liberaRiprova();
        }
        QTRY_COMPARE(SessioneUtente::nonInviate.value(), 0);
        if (!bPrima)
            nuovoDaB();

        QTRY_COMPARE(voce(f.recordSulServer(), "/vet/1").size(), size_t(2));
        const Json server = f.recordSulServer();
        QCOMPARE(json::testo(voce(server, "/vet/1/0"), "cose_da_fare"), QStringLiteral("da B"));
        QCOMPARE(celleDi(json::qstr(voce(server, "/vet/1/1/score/0"))),
                 (QStringList{"9", "9", "8", "8", "7", "7", "6", "6", "5"}));
        // This device shows both, after the change notice too.
        QTRY_COMPARE(voce(DatiGlobali::arciere, "/vet/1").size(), size_t(2));
        QCOMPARE(celleDi(json::qstr(voce(DatiGlobali::arciere, "/vet/1/1/score/0"))).size(), 9);
        if (!riavvio)
            QTRY_VERIFY(!segnoVisibile(p));
    }

    // A bow added while the server is down joins the list at once, is kept on the
    // device and reaches the server by the reconnection, beside the other device's
    // change to another bow.
    void arcoAggiuntoOffline()
    {
        Json r = record(Json::array());
        r["Archi"] = Json::array({Json{{"tipo", "Compound"}, {"arco", "B"}}});
        QVERIFY(avvia(r));
        auto *pagina = new ElencoArchiPage;
        f.navigatore->push(pagina);
        const auto aggiungi = [&] {
            ElencoArchiPage::mostraAggiungiArco(pagina, [] { return true; });
            QPushButton *pulsante = nullptr;
            QTRY_VERIFY((pulsante = pulsanteTesto(f.finestra.get(), "Aggiungi")));
            QTest::mouseClick(pulsante, Qt::LeftButton);
            QTRY_VERIFY(!f.finestra->findChild<tk::Dialogo *>("dialogoAggiungiArco"));
        };
        aggiungi();   // online: the templates are known from now on
        QTRY_COMPARE(json::lista(f.recordSulServer(), "Archi").size(), size_t(2));

        trattieniRiprova();
        fermaServer();
        tk::BarraMessaggio::chiudiTutte(pagina);
        aggiungi();
        QCOMPARE(json::lista(DatiGlobali::arciere, "Archi").size(), size_t(3));
        QTRY_COMPARE(SessioneUtente::nonInviate.value(), 1);
        QVERIFY(barraMostrata(f.finestra.get(), "Arco Olimpico aggiunto: sarà inviato al server alla riconnessione."));

        QVERIFY(riavviaServer());
        Json suB = recordDaB();
        suB["Archi"][0]["arco"] = "B2";
        salvaDaB("Archi", suB["Archi"]);
        liberaRiprova();

        QTRY_COMPARE(SessioneUtente::nonInviate.value(), 0);
        const Json archi = json::lista(f.recordSulServer(), "Archi");
        QCOMPARE(archi.size(), size_t(3));
        QCOMPARE(json::testo(archi[0], "arco"), QStringLiteral("B2"));
        QCOMPARE(json::testo(archi[2], "tipo"), QStringLiteral("Olimpico"));
        QVERIFY(json::lista(DatiGlobali::arciere, "Archi") == archi);
    }

    // An open detail page stays on its training when the other device inserts one of
    // the same day and kind above it, and says so when the other device deletes it.
    void dettaglioLegatoAlSuoAllenamento_data()
    {
        QTest::addColumn<bool>("elimina");
        QTest::newRow("inserito sopra") << false;
        QTest::newRow("eliminato") << true;
    }

    void dettaglioLegatoAlSuoAllenamento()
    {
        QFETCH(bool, elimina);
        QVERIFY(avvia(record(Json::array({allenamento(oggi, "Indoor", {}, "18 m", "mia")}))));
        auto *p = f.apri(new DettaglioAllenamentoPage(0, 1));
        QTRY_VERIFY(p->isVisible());
        QCOMPARE(p->campoCoseDaFare()->toPlainText(), QStringLiteral("mia"));

        Json suB = recordDaB();
        if (elimina)
            suB["vet"][1] = Json::array();
        else
            suB["vet"][1].insert(suB["vet"][1].begin(), allenamento(oggi, "Indoor", {}, "18 m", ""));
        salvaDaB("vet", suB["vet"]);
        QTRY_COMPARE(voce(DatiGlobali::arciere, "/vet/1").size(), elimina ? size_t(0) : size_t(2));

        if (elimina) {
            QTRY_VERIFY(visibile(p, "allenamentoEliminato"));
            QVERIFY(p->campoCoseDaFare()->isReadOnly());
            f.server.svuotaComandiRicevuti();
            QVERIFY(p->richiestaIndietro() == false);
            QTRY_VERIFY(f.navigatore->cima() != p);
            QCOMPARE(f.setVet().size(), 0);
            QVERIFY(voce(f.recordSulServer(), "/vet/1").empty());
            return;
        }
        QCOMPARE(p->campoCoseDaFare()->toPlainText(), QStringLiteral("mia"));
        QVERIFY(!visibile(p, "allenamentoEliminato"));
        p->campoCoseDaFare()->moveCursor(QTextCursor::End);
        QTest::keyClicks(p->campoCoseDaFare(), " nota");
        QVERIFY(p->richiestaIndietro() == false);
        QTRY_VERIFY(f.navigatore->cima() != p);
        QTRY_COMPARE(json::testo(voce(f.recordSulServer(), "/vet/1/1"), "cose_da_fare"), QStringLiteral("mia nota"));
        QCOMPARE(json::testo(voce(f.recordSulServer(), "/vet/1/0"), "cose_da_fare"), QString());
    }

    // One tap on the new-training sheet when the server answers after the channel's
    // time-out (it took the store; its recovery reloads the record): one training, on
    // the server and here, and the sheet is gone at once.
    void creazioneConRispostaTardivaFaUnSoloAllenamento()
    {
        QVERIFY(avvia(record(Json::array({allenamento("04-03-2026", "Indoor", {}, "18 m", "ieri")}))));
        f.server.ritardaRisposta("set_vet", 9000);   // past the channel's 8 s
        tk::FoglioInferiore *foglio = SelezioneTipoAllenamento::apri(f.navigatore->cima());
        tk::Guardia g(foglio);
        auto *s = foglio->findChild<SelezioneTipoAllenamento *>();
        QWidget *classico = nullptr;
        QTRY_VERIFY((classico = s->findChild<QWidget *>("opzione_Score")) && classico->isVisible());
        QTest::mouseClick(classico, Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_VERIFY(!g);
        QVERIFY(qobject_cast<DettaglioAllenamentoPage *>(f.navigatore->cima()));
        QTRY_COMPARE(f.setVet().size(), 1);
        f.server.ritardaRisposta("set_vet", 0);

        // The recovery's reload, after the store.
        const auto ricaricato = [this] {
            const QStringList c = f.server.comandiRicevuti();
            const auto store = std::find_if(c.begin(), c.end(), [](const QString &x) { return x.startsWith("set_vet||"); });
            return store != c.end() && c.lastIndexOf("get_all") > store - c.begin();
        };
        QTRY_VERIFY_WITH_TIMEOUT(ricaricato(), 30000);
        QTRY_VERIFY(!DatiGlobali::connessione->isOccupato() && SessioneUtente::nonInviate.value() == 0);
        QCOMPARE(voce(f.recordSulServer(), "/vet/1").size(), size_t(2));
        QCOMPARE(voce(DatiGlobali::arciere, "/vet/1").size(), size_t(2));
        QCOMPARE(json::testo(voce(DatiGlobali::arciere, "/vet/1/1"), "cose_da_fare"), QStringLiteral("ieri"));
    }

    // With the server down, the back arrow and Esc leave the training detail and the
    // table page at once; the change stays on the device, pending, and reaches the server
    // once it is back.
    void uscitaConServerFermo_data()
    {
        QTest::addColumn<bool>("tabella");
        QTest::addColumn<bool>("esc");
        QTest::newRow("dettaglio, freccia") << false << false;
        QTest::newRow("dettaglio, Esc") << false << true;
        QTest::newRow("tabella, freccia") << true << false;
        QTest::newRow("tabella, Esc") << true << true;
    }

    void uscitaConServerFermo()
    {
        QFETCH(bool, tabella);
        QFETCH(bool, esc);
        QVERIFY(avvia(record(Json::array({allenamento(oggi, "Indoor", {foglio({})}, "18 m", "nota")}))));
        trattieniRiprova();
        fermaServer();
        tk::Pagina *p = nullptr;
        if (tabella) {
            p = f.apri(new NativeTableScorePage(foglio({}), {.indiceLista = 1}));
            QTRY_VERIFY(p->isVisible());
            for (char c : {'9', '8'})
                QTest::keyClick(p, c);
        } else {
            auto *d = f.apri(new DettaglioAllenamentoPage(0, 1));
            QTRY_VERIFY(d->isVisible());
            d->campoCoseDaFare()->moveCursor(QTextCursor::End);
            QTest::keyClicks(d->campoCoseDaFare(), " offline");
            p = d;
        }
        QVERIFY(f.navigatore->cima() == p);
        if (esc)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : p, Qt::Key_Escape);
        else
            p->barraTitolo()->pulsanteIndietro()->click();
        // At once: the channel's retries (over 10 s) are not waited for.
        QTRY_VERIFY_WITH_TIMEOUT(f.navigatore->cima() != p, 3000);
        QVERIFY(SessioneUtente::inSospeso(ParteRecord::Vet));
        const QString locale = Preferenze::arciereJson.valore();
        if (tabella)
            QCOMPARE(celleDi(json::qstr(voce(DatiGlobali::arciere, "/vet/1/0/score/0"))), (QStringList{"9", "8"}));
        else
            QCOMPARE(json::testo(voce(DatiGlobali::arciere, "/vet/1/0"), "cose_da_fare"), QStringLiteral("nota offline"));
        QVERIFY(voce(Json::parse(locale.toStdString(), nullptr, false), "/vet") == voce(DatiGlobali::arciere, "/vet"));

        QVERIFY(riavviaServer());
        liberaRiprova();
        QTRY_COMPARE(SessioneUtente::nonInviate.value(), 0);
        if (tabella)
            QCOMPARE(celleDi(json::qstr(voce(f.recordSulServer(), "/vet/1/0/score/0"))), (QStringList{"9", "8"}));
        else
            QCOMPARE(json::testo(voce(f.recordSulServer(), "/vet/1/0"), "cose_da_fare"), QStringLiteral("nota offline"));
    }

    // A reload while the user types: the field being edited keeps the user's text, the
    // others take the other device's, and the save merges the two.
    void ricaricaDuranteLaScrittura()
    {
        QVERIFY(avvia(record(Json::array({allenamento(oggi, "Indoor", {}, "18 m", "")}))));
        auto *p = f.apri(new DettaglioAllenamentoPage(0, 1));
        QTRY_VERIFY(p->isVisible());
        Json suB = recordDaB();   // ready first: its one command lands within the page's delay
        suB["vet"][1][0]["descrizione"] = "da h2";
        suB["vet"][1][0]["cose_da_fare"] = "cambiato su B";

        QTest::keyClicks(p->campoCoseDaFare(), "scritto su A");
        salvaDaB("vet", suB["vet"]);
        QVERIFY(p->salvataggioInAttesa());   // the reload comes while the text is still the page's
        QTRY_COMPARE(p->campoDescrizione()->toPlainText(), QStringLiteral("da h2"));
        QCOMPARE(p->campoCoseDaFare()->toPlainText(), QStringLiteral("scritto su A"));

        QVERIFY(p->richiestaIndietro() == false);
        QTRY_VERIFY(f.navigatore->cima() != p);
        QTRY_COMPARE(json::testo(voce(f.recordSulServer(), "/vet/1/0"), "cose_da_fare"), QStringLiteral("scritto su A"));
        QCOMPARE(json::testo(voce(f.recordSulServer(), "/vet/1/0"), "descrizione"), QStringLiteral("da h2"));
    }
};

QTEST_MAIN(TestDispositivi)
#include "tst_dispositivi.moc"
