// The bounded wait at quit: two open score pages and a slow club server, and the
// barrier's own rules with an owner that is not a page.
#include "fixture_pagina.h"
#include "toolkit/barriera_uscita.h"
#include "toolkit/console.h"
#include "toolkit/engine_api.h"

#include <QElapsedTimer>
#include <QTimer>

#include <giri_prova.h>

#include <memory>

using namespace prova;
using namespace std::chrono_literals;

class TestUscita : public QObject
{
    Q_OBJECT

    FixturePagina f;

private slots:
    void initTestCase()
    {
        QVERIFY(f.cartella.isValid());
        QString errore;
        QVERIFY2(f.avviaServer(&errore), qPrintable(errore));
    }

    void init()
    {
        QString errore;
        QVERIFY2(f.prepara(&errore), qPrintable(errore));
    }

    void cleanup() { f.chiudi(); }

    // Two pages with changes, one under the other: quitting stores both on the
    // device before it waits, then waits for the server no longer than the bound.
    void duePagineEServerLento_data()
    {
        QTest::addColumn<int>("ritardoServer");
        QTest::addColumn<int>("limite");
        QTest::addColumn<bool>("completo");
        QTest::newRow("server lento entro il limite") << 400 << 3000 << true;
        QTest::newRow("server oltre il limite") << 900 << 300 << false;
    }

    void duePagineEServerLento()
    {
        QFETCH(int, ritardoServer);
        QFETCH(int, limite);
        QFETCH(bool, completo);
        f.server.ritardaRisposta("set_vet", ritardoServer);
        NativeTableScorePage *sotto = f.apri(0);
        QTRY_VERIFY(pulsanteVisibile(sotto, "tasto_X"));
        QVERIFY(premi(sotto, "X"));
        NativeTableScorePage *sopra = f.apri(5);
        QTRY_VERIFY(pulsanteVisibile(sopra, "tasto_9"));
        QVERIFY(premi(sopra, "9"));
        QVERIFY(sopra->salvataggioInAttesa());
        Preferenze::rimuovi("arciere_json");

        tk::CatturaConsole console;
        QElapsedTimer t;
        t.start();
        QCOMPARE(tk::BarrieraUscita::completa(std::chrono::milliseconds(limite)), completo);
        const qint64 trascorso = t.elapsed();
        QVERIFY(!sotto->salvataggioInAttesa());
        QVERIFY(!sopra->salvataggioInAttesa());

        // Both sheets are on the device, whatever the server did.
        const Json locale = Json::parse(Preferenze::testo("arciere_json").value_or("{}").toStdString());
        QCOMPARE(json::qstr(locale["vet"][1][0]["score"][0]), sotto->linkCorrente());
        QCOMPARE(json::qstr(locale["vet"][1][0]["score"][5]), sopra->linkCorrente());
        QCOMPARE(LinkScore::leggiTabella(sotto->linkCorrente()).celle.first(), QStringLiteral("X"));
        QCOMPARE(LinkScore::leggiTabella(sopra->linkCorrente()).celle.first(), QStringLiteral("9"));

        const QStringList errori = console.righe().filter("Errore");
        if (completo) {
            QVERIFY(errori.isEmpty());
            QCOMPARE(f.linkSulServer(0), sotto->linkCorrente());
            QCOMPARE(f.linkSulServer(5), sopra->linkCorrente());
        } else {
            // The whole limit, not the server's delay: the store is still on its way.
            QVERIFY2(trascorso >= limite, qPrintable(QString::number(trascorso)));
            QCOMPARE(errori, QStringList{"Errore salvataggio score: il server non ha risposto entro 300 ms"});
            QVERIFY(tk::BarrieraUscita::lavoriInCorso() > 0);
            QTRY_COMPARE_WITH_TIMEOUT(f.linkSulServer(5), sopra->linkCorrente(), 10000);
            QTRY_COMPARE_WITH_TIMEOUT(f.linkSulServer(0), sotto->linkCorrente(), 10000);
        }
    }

    // The window's close request with the club server gone: the change still waiting
    // for its delay is stored on the device and the close goes on well within the
    // quit bound; a second close during the wait is the same close.
    void chiusuraConServerFermo()
    {
        NativeTableScorePage *p = f.apri(0);
        QTRY_VERIFY(pulsanteVisibile(p, "tasto_X"));
        QVERIFY(premi(p, "X"));
        QVERIFY(p->salvataggioInAttesa());
        Preferenze::rimuovi("arciere_json");
        const QHostAddress indirizzo = f.server.indirizzo();
        f.server.ferma();

        constexpr unsigned int wmClose = 0x0010;
        std::optional<bool> seconda;
        QTimer::singleShot(0, [&] {
            intptr_t r = -1;
            seconda = SxViewControllerHandleTopLevelWindowProc(nullptr, nullptr, wmClose, 0, 0, &r);
        });
        intptr_t risultato = -1;
        tk::CatturaConsole console;
        QVERIFY(!SxViewControllerHandleTopLevelWindowProc(nullptr, nullptr, wmClose, 0, 0, &risultato));
        // Ended with the failed store, not at the quit bound with it still on its way.
        QVERIFY2(!console.contiene(QStringLiteral("non ha risposto entro")), qPrintable(console.righe().join('\n')));
        QCOMPARE(tk::BarrieraUscita::lavoriInCorso(), 0);
        QCOMPARE(seconda, std::optional<bool>(true));
        const Json locale = Json::parse(Preferenze::testo("arciere_json").value_or("{}").toStdString());
        QCOMPARE(json::qstr(locale["vet"][1][0]["score"][0]), p->linkCorrente());
        QCOMPARE(LinkScore::leggiTabella(p->linkCorrente()).celle.first(), QStringLiteral("X"));

        // Again on its data for the next tests: the same address while it is free, else
        // another one of the pool (tests of other programs may take it meanwhile).
        srv::Opzioni o = srv::prova::opzioniProva(f.cartella.path());
        o.indirizzo = indirizzo;
        o.hostComandi = indirizzo.toString();
        QString errore;
        if (!f.server.avvia(o, &errore))
            QVERIFY2(srv::prova::avviaSuLoopback(f.server, srv::prova::opzioniProva(f.cartella.path()), &errore),
                     qPrintable(errore));
    }

    // Any object may register: its flush runs on every completion while it lives.
    void registrazioneFinisceConIlProprietario()
    {
        int chiamate = 0;
        auto proprietario = std::make_unique<QObject>();
        tk::BarrieraUscita::registra(proprietario.get(), [&chiamate] { ++chiamate; });
        QVERIFY(tk::BarrieraUscita::completa(0ms));
        QCOMPARE(chiamate, 1);
        // Registering again replaces the flush.
        tk::BarrieraUscita::registra(proprietario.get(), [&chiamate] { chiamate += 10; });
        QVERIFY(tk::BarrieraUscita::completa(0ms));
        QCOMPARE(chiamate, 11);
        proprietario.reset();
        QVERIFY(tk::BarrieraUscita::completa(0ms));
        QCOMPARE(chiamate, 11);
    }

    // The wait ends as soon as the last piece of work does; a second completion
    // asked for while it waits returns false at once instead of nesting.
    void attesaFinisceConLUltimoLavoro()
    {
        auto primo = std::make_unique<tk::BarrieraUscita::Lavoro>(QStringLiteral("Prova: "));
        auto secondo = std::make_unique<tk::BarrieraUscita::Lavoro>(QStringLiteral("Prova: "));
        QCOMPARE(tk::BarrieraUscita::lavoriInCorso(), 2);
        std::optional<bool> annidata;
        QTimer::singleShot(50, [&] {
            primo.reset();
            annidata = tk::BarrieraUscita::completa(1000ms);
        });
        // From the last work's end, the loop turns a few times before the wait ends
        // (at its limit, it would have turned until the cap).
        prova::Giri giri(1000);
        QTimer::singleShot(120, [&] {
            secondo.reset();
            giri.avvia();
        });
        tk::CatturaConsole console;
        QVERIFY(tk::BarrieraUscita::completa(2000ms));
        giri.ferma();
        QVERIFY2(giri.giri() < 50, qPrintable(QString::number(giri.giri())));
        QCOMPARE(annidata, std::optional<bool>(false));
        QCOMPARE(tk::BarrieraUscita::lavoriInCorso(), 0);
        QVERIFY(console.righe().isEmpty());
    }
};

QTEST_MAIN(TestUscita)
#include "tst_uscita.moc"
