// The one road of a staff write (`inviaScrittura`) against the club server on loopback,
// as a table of the outcomes and of the variants its pages use: a reply taken, the one
// success reply expected ("ok", "Ok"), refusals, a channel failure and a field that cannot
// be sent; from a page or from a dialog kept open on a failure (or closed by a refusal).
#include "comando.h"
#include "scrittura.h"
#include "sessione_prova.h"

#include "toolkit/dialoghi.h"

#include <QPointer>
#include <QPushButton>

// Every slot shares the one session s. Each test pushes its own page and ends by returning the
// navigator to depth 1, so the next row starts from the same state.
class TestScrittura : public QObject
{
    Q_OBJECT

    prova::SessioneProva s{QStringLiteral("100008"), QStringLiteral("admin123")};

private slots:
    // The archer is added with the session's own tessera and password before the session opens at
    // 480×800. Any setup error comes back through errore and is printed by QVERIFY2.
    void initTestCase()
    {
        QString errore;
        QVERIFY2(s.avviaServer(Json::object(), &errore), qPrintable(errore));
        s.server.aggiungiArciere(s.tessera, s.password, QStringLiteral("A_"), "{}");
        s.server.comandoCreanteDiProva(QStringLiteral("scrittura_prova"));
        QVERIFY2(s.apriSessione(Json::object(), {480, 800}, &errore), qPrintable(errore));
    }
    void cleanupTestCase() { s.chiudiSessione(); }

    // An empty atteso accepts any reply, so "creato" is accepted. Otherwise the reply must match
    // exactly, so "ok" is refused where "Ok" is expected. "no" and an empty reply are refused.
    // chiudiSeRifiutata closes the dialog only on a refusal; after a dropped channel or an
    // unsendable field the dialog stays open. The field "a||b" cannot be sent.
    void esiti_data()
    {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("risposta");   // "-": the connection drops instead
        QTest::addColumn<QString>("atteso");
        QTest::addColumn<bool>("daDialogo");
        QTest::addColumn<bool>("chiudiSeRifiutata");
        QTest::addColumn<int>("esito");          // Scrittura::Esito
        QTest::addColumn<QString>("barra");
        QTest::addColumn<bool>("dialogoAperto");
        // Esito values are stored as int because the column is an int column.
        const int accettata = int(Scrittura::Esito::Accettata), rifiutata = int(Scrittura::Esito::Rifiutata),
                  fallita = int(Scrittura::Esito::Fallita), nonInviata = int(Scrittura::Esito::NonInviata);
        const QString fatto = QStringLiteral("Fatto!"), rifiuto = QStringLiteral("Rifiutato qui.");
        QTest::newRow("qualsiasi risposta") << "x" << "creato" << "" << false << false << accettata << fatto << false;
        QTest::newRow("ok atteso") << "x" << "ok" << "ok" << true << false << accettata << fatto << false;
        QTest::newRow("Ok atteso") << "x" << "Ok" << "Ok" << true << false << accettata << fatto << false;
        QTest::newRow("ok dove si attende Ok") << "x" << "ok" << "Ok" << true << false << rifiutata << rifiuto << true;
        QTest::newRow("altra risposta") << "x" << "Errore_Quantita" << "ok" << true << false << rifiutata << rifiuto << true;
        QTest::newRow("no") << "x" << "no" << "" << true << false << rifiutata << rifiuto << true;
        QTest::newRow("vuota") << "x" << "" << "ok" << true << false << rifiutata << rifiuto << true;
        QTest::newRow("rifiuto che chiude") << "x" << "no" << "ok" << true << true << rifiutata << rifiuto << false;
        QTest::newRow("canale caduto") << "x" << "-" << "ok" << true << true << fallita << testoErroreConnessione() << true;
        QTest::newRow("campo non inviabile") << "a||b" << "ok" << "ok" << true << true << nonInviata
                                             << testoCampoNonValido() << true;
    }
    void esiti()
    {
        QFETCH(QString, campo);
        QFETCH(QString, risposta);
        QFETCH(QString, atteso);
        QFETCH(bool, daDialogo);
        QFETCH(bool, chiudiSeRifiutata);
        QFETCH(int, esito);
        QFETCH(QString, barra);
        QFETCH(bool, dialogoAperto);
        auto *pagina = new prova::PaginaBase;
        s.navigatore->push(pagina);
        QPointer<tk::Dialogo> d;
        if (daDialogo) {
            d = new tk::Dialogo({.titolo = QStringLiteral("Prova")});
            d->aggiungiAzione(QStringLiteral("Annulla"));
            d->aggiungiAzione(QStringLiteral("Salva"), tk::Dialogo::Ruolo::Primaria);
            d->mostra(pagina);
        }
        // Without a drop, the row's reply is fixed for this command until it is reset after the
        // send.
        if (risposta == QLatin1String("-"))
            s.server.chiudiDopoRicezione(QStringLiteral("scrittura_prova"), 2);   // the channel's retry too
        else
            s.server.rispostaFissa(QStringLiteral("scrittura_prova"), risposta);
        // Clearing the received list lets the later check see only this row's command.
        s.server.svuotaComandiRicevuti();
        int ricariche = 0;
        bool azioniSpente = false;
        // QCoro tasks start eagerly, so the write is already in flight when control returns here.
        QCoro::Task<Scrittura> invio =
            inviaScrittura(pagina, {.comando = Comando(QStringLiteral("scrittura_prova")) << campo,
                                    .cosa = QStringLiteral("prova"), .successo = QStringLiteral("Fatto!"),
                                    .rifiuto = QStringLiteral("Rifiutato qui."), .ricarica = [&] { ++ricariche; },
                                    .atteso = atteso, .dialogo = d, .chiudiSeRifiutata = chiudiSeRifiutata});
        // The second action, "Salva", must be off while the write is pending. Only an unsendable
        // field is excused, since it never goes out.
        if (d)
            azioniSpente = !d->azioni().at(1)->isEnabled();
        const Scrittura r = QCoro::waitFor(std::move(invio));
        // A count of 0 and nullopt restore the server's normal handling, so later rows and tests
        // are not affected.
        s.server.chiudiDopoRicezione(QStringLiteral("scrittura_prova"), 0);
        s.server.rispostaFissa(QStringLiteral("scrittura_prova"), std::nullopt);

        QCOMPARE(int(r.esito), esito);
        QCOMPARE(bool(r), esito == int(Scrittura::Esito::Accettata));
        // ricarica runs exactly once in every outcome, including a field that was never sent.
        QCOMPARE(ricariche, 1);
        QTRY_VERIFY(prova::barraMostrata(s.finestra.get(), barra));
        // The server gets the command in every case except an unsendable field, which never leaves
        // the client.
        QCOMPARE(s.ricevuti(QStringLiteral("scrittura_prova")).isEmpty(), esito == int(Scrittura::Esito::NonInviata));
        if (daDialogo) {
            QVERIFY(azioniSpente || esito == int(Scrittura::Esito::NonInviata));
            // The QPointer turns null if the dialog is deleted on closing, so "d &&" covers both a
            // hidden and a destroyed dialog.
            QTRY_COMPARE(d && d->isVisible(), dialogoAperto);
            if (dialogoAperto) {
                QVERIFY(d->azioni().at(1)->isEnabled());   // another try is one tap away
                d->chiudi();
            }
        }
        // Teardown closes pages and bars, then waits for depth 1 before the next row.
        s.navigatore->chiudiFinoAlPrimo();
        tk::BarraMessaggio::chiudiTutte(s.finestra.get());
        QTRY_COMPARE(s.navigatore->profondita(), 1);
    }

    // A reply the page answers itself shows nothing and keeps the dialog, its actions on;
    // a page's own error line takes the red text in place of a bar.
    void rispostaPropriaETestoNelDialogo()
    {
        auto *pagina = new prova::PaginaBase;
        s.navigatore->push(pagina);
        QPointer<tk::Dialogo> d = new tk::Dialogo({.titolo = QStringLiteral("Prova")});
        d->aggiungiAzione(QStringLiteral("Annulla"));
        d->aggiungiAzione(QStringLiteral("Salva"), tk::Dialogo::Ruolo::Primaria);
        d->mostra(pagina);
        QStringList righe;
        // No rifiuto or atteso is given here. The propria predicate claims "Tessera_presa", and
        // mostraErrore collects error lines in righe instead of showing a bar.
        const auto invia = [&](const QString &risposta) {
            s.server.rispostaFissa(QStringLiteral("scrittura_prova"), risposta);
            QCoro::Task<Scrittura> invio =
                inviaScrittura(pagina, {.comando = Comando(QStringLiteral("scrittura_prova")) << QStringLiteral("x"),
                                        .cosa = QStringLiteral("prova"),
                                        .successo = QStringLiteral("Fatto!"),
                                        .dialogo = d,
                                        .propria = [](const QString &r) { return r == QLatin1String("Tessera_presa"); },
                                        .mostraErrore = [&righe](const QString &t) { righe << t; }});
            return QCoro::waitFor(std::move(invio));
        };
        // A reply the page claims is not a success, keeps its text in risposta, adds no error line
        // and leaves "Salva" enabled for another try.
        const Scrittura propria = invia(QStringLiteral("Tessera_presa"));
        QCOMPARE(int(propria.esito), int(Scrittura::Esito::Propria));
        QVERIFY(!propria);
        QCOMPARE(propria.risposta, QStringLiteral("Tessera_presa"));
        QVERIFY(righe.isEmpty());
        QVERIFY(d && d->isVisible() && d->azioni().at(1)->isEnabled());
        // The refusal gives exactly one line with the default refusal text and shows no bar.
        const Scrittura rifiutata = invia(QStringLiteral("no"));
        QCOMPARE(int(rifiutata.esito), int(Scrittura::Esito::Rifiutata));
        QCOMPARE(righe, QStringList{testoRifiuto()});
        QVERIFY(d && d->isVisible() && d->azioni().at(1)->isEnabled());
        QVERIFY(prova::ultimaBarra(s.finestra.get()).isEmpty());
        // Once accepted, the success bar appears and the dialog closes. righe stays at one line,
        // so success adds no error line.
        const Scrittura accettata = invia(QStringLiteral("ok"));
        QVERIFY(accettata);
        QTRY_VERIFY(prova::barraMostrata(s.finestra.get(), QStringLiteral("Fatto!")));
        QTRY_VERIFY(!d || !d->isVisible());
        QCOMPARE(righe.size(), 1);
        s.server.rispostaFissa(QStringLiteral("scrittura_prova"), std::nullopt);
        s.navigatore->chiudiFinoAlPrimo();
        tk::BarraMessaggio::chiudiTutte(s.finestra.get());
        QTRY_COMPARE(s.navigatore->profondita(), 1);
    }
};

// QTEST_MAIN is used here because the pages and dialogs are widgets and need a full application
// object.
QTEST_MAIN(TestScrittura)
#include "tst_scrittura.moc"
