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
#include "native_visual_score_page.h"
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
#include <QScopeGuard>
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

// A started visual sheet (40 cm face, 3 arrows, one target): each end three arrows at `x`.
QString visuale(const QList<double> &volee)
{
    SchedaVisuale s;
    s.iniziata = true;
    for (double x : volee)
        s.volee.append(VoleeFrecce{BersaglioFrecce{Freccia{1, x, 0}, Freccia{2, x, 0}, Freccia{3, x, 0}}});
    return LinkScore::scriviVisuale(
        QStringLiteral("https://web.test/ScoreVisuale/ScoreVisuale40.php?nome=Rossi%20Maria&tessera=4242&giorno=05-03-2026"),
        s);
}

// The x of the first arrow of each end of a visual sheet (-1 for an empty end).
QList<double> voleeDi(const QString &link)
{
    QList<double> x;
    for (const VoleeFrecce &v : LinkScore::leggiVisuale(link).volee)
        x.append(v.value(0).isEmpty() ? -1 : v[0][0].x);
    return x;
}

QStringList ripeti(int n, const QString &valore)
{
    QStringList c;
    for (int i = 0; i < n; ++i)
        c << valore;
    return c;
}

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

    // A score sheet open here follows the other device's saves of it while nothing typed
    // here waits, and what is added here then goes after the other device's end.
    void schedaApertaSegueLAltroDispositivo_data()
    {
        QTest::addColumn<bool>("tabella");
        QTest::newRow("tabella") << true;
        QTest::newRow("visuale") << false;
    }

    void schedaApertaSegueLAltroDispositivo()
    {
        QFETCH(bool, tabella);
        const QString iniziale = tabella ? foglio(ripeti(6, "9")) : visuale({0.1, 0.2});
        const QString suB = tabella ? foglio(ripeti(6, "9") + ripeti(3, "5")) : visuale({0.1, 0.2, 0.0});
        QVERIFY(avvia(record(Json::array({allenamento(oggi, "Indoor", {iniziale})}))));
        tk::Pagina *p = tabella ? static_cast<tk::Pagina *>(f.apri(new NativeTableScorePage(iniziale, {.indiceLista = 1})))
                                : f.apri(new NativeVisualScorePage(iniziale, {.indiceLista = 1}));
        QTRY_VERIFY(p->isVisible());

        Json vetB = recordDaB()["vet"];
        vetB[1][0]["score"][0] = suB.toStdString();
        salvaDaB("vet", vetB);
        auto *t = qobject_cast<NativeTableScorePage *>(p);
        auto *v = qobject_cast<NativeVisualScorePage *>(p);
        if (tabella)
            QTRY_COMPARE(t->celle().mid(0, 9), ripeti(6, "9") + ripeti(3, "5"));
        else
            QTRY_COMPARE(v->elencoVolee().size(), 3);

        // This device's end 4.
        if (tabella) {
            for (int i = 0; i < 9; ++i)
                QTest::keyClick(p, Qt::Key_Right);
            for (char c : {'4', '4', '4'})
                QTest::keyClick(p, c);
        } else {
            v->apriVolee(2);
            v->bersaglioSuccessivo();   // on the last target of the last end: a new end
        }
        p->richiestaIndietro();
        // (Back from the visual page's inner views saves after the usual delay.)
        QTRY_VERIFY(!(v && v->salvataggioInAttesa()) && !DatiGlobali::connessione->isOccupato()
                    && SessioneUtente::nonInviate.value() == 0);
        const QString server = json::qstr(voce(f.recordSulServer(), "/vet/1/0/score/0"));
        if (tabella)
            QCOMPARE(celleDi(server), ripeti(6, "9") + ripeti(3, "5") + ripeti(3, "4"));
        else
            QCOMPARE(voleeDi(server), (QList<double>{0.1, 0.2, 0.0, -1}));
    }

    // A change typed here on a copy the other device has changed since: the write merges
    // the two end by end. Ends added on both are both kept, this device's after; an end
    // changed on both keeps the other device's, saved first, and this page says so.
    void modificaSuCopiaVecchiaFusa_data()
    {
        QTest::addColumn<bool>("tabella");
        QTest::addColumn<int>("cella");          // where this device types (table)
        QTest::addColumn<QString>("daB");        // the other device's copy
        QTest::addColumn<QString>("atteso");     // the server's afterwards
        QTest::addColumn<QString>("avviso");     // told on this page ("" none)

        const QStringList due = ripeti(6, "9");
        QTest::newRow("tabella: stessa volée nuova dai due lati")
            << true << 6 << foglio(due + ripeti(3, "5")) << foglio(due + ripeti(3, "5") + ripeti(3, "4")) << "";
        QTest::newRow("tabella: volée 1 cambiata dai due lati")
            << true << 0 << foglio(QStringList{"8"} + due.mid(1)) << foglio(QStringList{"8"} + due.mid(1))
            << "La volée 1 era stata cambiata anche su un altro dispositivo: resta quella salvata per prima.";
        QTest::newRow("visuale: volée nuova dai due lati")
            << false << 0 << visuale({0.1, 0.2, 0.0}) << visuale({0.1, 0.2, 0.0}) << "";
    }

    void modificaSuCopiaVecchiaFusa()
    {
        QFETCH(bool, tabella);
        QFETCH(int, cella);
        QFETCH(QString, daB);
        QFETCH(QString, atteso);
        QFETCH(QString, avviso);
        const QString iniziale = tabella ? foglio(ripeti(6, "9")) : visuale({0.1, 0.2});
        QVERIFY(avvia(record(Json::array({allenamento(oggi, "Indoor", {iniziale})}))));
        tk::Pagina *p = tabella ? static_cast<tk::Pagina *>(f.apri(new NativeTableScorePage(iniziale, {.indiceLista = 1})))
                                : f.apri(new NativeVisualScorePage(iniziale, {.indiceLista = 1}));
        QTRY_VERIFY(p->isVisible());
        Json vetB = recordDaB()["vet"];
        vetB[1][0]["score"][0] = daB.toStdString();
        // The other device's change, stored and brought here by a reload, while this page
        // still shows the copy it opened.
        DatiGlobali::connessione->callbackNotifiche = [](const QString &) {};
        salvaDaB("vet", vetB);
        auto *t = qobject_cast<NativeTableScorePage *>(p);
        auto *v = qobject_cast<NativeVisualScorePage *>(p);
        if (tabella) {
            for (int i = 0; i < cella; ++i)
                QTest::keyClick(p, Qt::Key_Right);
            for (char c : cella == 0 ? std::vector<char>{'0'} : std::vector<char>{'4', '4', '4'})
                QTest::keyClick(p, c);
            QVERIFY(t->salvataggioInAttesa());
        } else {
            v->apriVolee(1);
            v->bersaglioSuccessivo();   // a new end 3 here
            QVERIFY(v->salvataggioInAttesa());
        }
        DatiGlobali::arciere["vet"] = vetB;
        p->richiestaIndietro();
        // (Back from the visual page's inner views saves after the usual delay.)
        QTRY_VERIFY(!(v && v->salvataggioInAttesa()) && !DatiGlobali::connessione->isOccupato()
                    && SessioneUtente::nonInviate.value() == 0);
        const QString server = json::qstr(voce(f.recordSulServer(), "/vet/1/0/score/0"));
        if (tabella) {
            QCOMPARE(celleDi(server), celleDi(atteso));
            QCOMPARE(t->celle(), LinkScore::leggiTabella(atteso).celle);
        } else {
            QCOMPARE(voleeDi(server), (QList<double>{0.1, 0.2, 0.0, -1}));
            QCOMPARE(v->elencoVolee().size(), 4);
            QCOMPARE(v->voleeCorrente(), 3);   // the entry followed its end
        }
        QCOMPARE(barraMostrata(f.finestra.get(), avviso), !avviso.isEmpty());
    }

    // Arrows scored here while the server is down, on a sheet the other device added an
    // end to meanwhile: at the reconnection both ends reach the server, and the open page
    // shows them.
    void frecceOfflineSuSchedaCambiataAltrove()
    {
        const QString iniziale = foglio(ripeti(6, "9"));
        QVERIFY(avvia(record(Json::array({allenamento(oggi, "Indoor", {iniziale})}))));
        auto *p = f.apri(new NativeTableScorePage(iniziale, {.indiceLista = 1}));
        QTRY_VERIFY(p->isVisible());
        Json vetB = recordDaB()["vet"];
        vetB[1][0]["score"][0] = foglio(ripeti(6, "9") + ripeti(3, "5")).toStdString();
        DatiGlobali::connessione->callbackNotifiche = [](const QString &) {};
        salvaDaB("vet", vetB);

        trattieniRiprova();
        fermaServer();
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(p, Qt::Key_Right);
        for (char c : {'4', '4', '4'})
            QTest::keyClick(p, c);
        QTRY_COMPARE(SessioneUtente::nonInviate.value(), 1);
        QVERIFY(riavviaServer());
        liberaRiprova();
        QTRY_VERIFY(SessioneUtente::nonInviate.value() == 0 && !DatiGlobali::connessione->isOccupato());
        const QStringList atteso = ripeti(6, "9") + ripeti(3, "5") + ripeti(3, "4");
        QTRY_COMPARE(celleDi(json::qstr(voce(f.recordSulServer(), "/vet/1/0/score/0"))), atteso);
        QTRY_COMPARE(p->celle().mid(0, 12), atteso);
    }

    // A text written here while the server was down, on a training the other side had
    // changed since (this device not told yet): a description changed on the other device
    // is not replaced, this device's text is kept after it; an assigned training that the
    // instructor deleted stays deleted. Either way this device says so, its text to copy.
    void testoInSospesoSuCopiaCambiataAltrove_data()
    {
        QTest::addColumn<bool>("assegnato");
        QTest::addColumn<QString>("scritto");
        QTest::addColumn<QString>("avviso");   // the start of what this device says
        QTest::newRow("descrizione cambiata sull'altro dispositivo")
            << false << "PARK-A" << "Allenamento del 05-03-2026: «Descrizione» era stato cambiato su un altro dispositivo";
        QTest::newRow("assegnato eliminato dall'istruttore")
            << true << "il mio feedback" << "L'istruttore ha eliminato l'allenamento assegnato del 05-03-2026";
    }

    void testoInSospesoSuCopiaCambiataAltrove()
    {
        QFETCH(bool, assegnato);
        QFETCH(QString, scritto);
        QFETCH(QString, avviso);
        const Json allenamenti = Json::array({allenamento(oggi, "Indoor", {}, "18 m", "istruzioni")});
        QVERIFY(avvia(assegnato ? record(Json::array(), allenamenti) : record(allenamenti)));
        QStringList avvisi, copie;
        DatiGlobali::avvisaUtente = [&](const QString &t, const QString &c) {
            avvisi << t;
            copie << c;
        };
        const auto ripristina = qScopeGuard([] { DatiGlobali::avvisaUtente = nullptr; });
        auto *p = f.apri(new DettaglioAllenamentoPage(0, assegnato ? 2 : 1));
        QTRY_VERIFY(p->isVisible());

        DatiGlobali::connessione->callbackNotifiche = [](const QString &) {};
        if (assegnato) {
            f.server.aggiungiArciere("9001", "istruttore", "A_",
                                     Json{{"nome", "Ivo"}, {"cognome", "Bruni"}, {"tessera", "9001"}}.dump());
            auto istruttore = std::make_shared<Connessione>([](const QString &) {}, f.server.indirizzo().toString());
            QVERIFY(!QCoro::waitFor(collega(istruttore, "9001", "istruttore")));
            QCOMPARE(QCoro::waitFor(invia(istruttore, "set_allenamenti||" + f.tessera + "||[]")), QStringLiteral("ok"));
            istruttore->vietaRiconnessione();
            QCoro::waitFor(istruttore->stop());
        } else {
            Json vetB = recordDaB()["vet"];
            vetB[1][0]["descrizione"] = " NEWER-h1";
            salvaDaB("vet", vetB);
        }

        trattieniRiprova();
        fermaServer();
        QTest::keyClicks(p->campoDescrizione(), scritto);
        QVERIFY(p->richiestaIndietro() == false);
        QTRY_VERIFY(f.navigatore->cima() != p);
        QTRY_COMPARE(SessioneUtente::nonInviate.value(), 1);
        QVERIFY(riavviaServer());
        liberaRiprova();
        QTRY_VERIFY(SessioneUtente::nonInviate.value() == 0 && !DatiGlobali::connessione->isOccupato());

        if (assegnato) {
            QVERIFY(voce(f.recordSulServer(), "/vet/2").empty());
            QVERIFY(voce(DatiGlobali::arciere, "/vet/2").empty());
        } else {
            QCOMPARE(json::testo(voce(f.recordSulServer(), "/vet/1/0"), "descrizione"),
                     QStringLiteral(" NEWER-h1\n\nPARK-A"));
        }
        QCOMPARE(avvisi.size(), 1);
        QVERIFY2(avvisi[0].startsWith(avviso), qPrintable(avvisi[0]));
        QCOMPARE(copie, QStringList{scritto});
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
