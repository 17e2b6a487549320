// The session road (DatiGlobali::sincronizzaArciere) against the club server,
// with its fixed replies standing for a server that refuses or sends junk.
#include <sessione_prova.h>

#include "cambiamenti.h"
#include "connessione.h"
#include "dati_globali.h"
#include "toolkit/console.h"

namespace {
// The card used by the session, by the server's record and by every sync call.
const QString tessera = QStringLiteral("100");
// The record the test server holds for card 100. vet holds three empty lists and an empty string.
const Json record = {{"tessera", "100"}, {"nome", "Mario"}, {"vet", Json::array({Json::array(), Json::array(), Json::array(), ""})}};
// Preset before each test. Its nome differs from the server's, so a stored reply can be told apart
// from untouched local data.
const Json locale = {{"tessera", "100"}, {"nome", "Locale"}};
} // namespace

// Each test starts a new test server holding the record and connects a channel. It then presets
// the local record and an old stamp, and clears the log of commands received so far.
class TestSessione : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<prova::SessioneProva> s;
    std::shared_ptr<Connessione> canale;

private slots:
    // The server must be running before canaleCollegato. The command log is cleared last, so the
    // login's own commands are not counted against the sync.
    void init()
    {
        s = std::make_unique<prova::SessioneProva>(tessera, QStringLiteral("segreta"));
        QString errore;
        QVERIFY2(s->avviaServer(record, &errore), qPrintable(errore));
        canale = s->canaleCollegato(&errore);
        QVERIFY2(canale, qPrintable(errore));
        DatiGlobali::arciere = locale;
        DatiGlobali::ultimaModifica = QStringLiteral("stamp_vecchio");
        s->server.svuotaComandiRicevuti();
    }

    // Stops the channel if one was made, then drops the global connection and the session, so the
    // next init starts from nothing.
    void cleanup()
    {
        if (canale)
            QCoro::waitFor(canale->stop());
        canale.reset();
        DatiGlobali::connessione.reset();
        s.reset();
    }

    // Each row sets fixed replies for get_data and get_all, with "-" keeping the server's own. It
    // also says whether the local stamp matches the server's, gives the expected error, and lists
    // the exact commands the server must receive.
    void sincronizza_data()
    {
        QTest::addColumn<QString>("getData");   // "-" = the server's own reply
        QTest::addColumn<QString>("getAll");
        QTest::addColumn<bool>("stessoStamp");  // the session holds the server's stamp
        QTest::addColumn<QString>("errore");    // "" = success
        QTest::addColumn<QStringList>("comandi");
        const QStringList entrambi{"get_data", "get_all"};
        const QString nessunaScheda = "il server non ha inviato la scheda dell'arciere";
        QTest::newRow("stamp nuovo") << "-" << "-" << false << "" << entrambi;
        // With a matching stamp only get_data is sent, and get_all is skipped.
        QTest::newRow("stesso stamp") << "-" << "-" << true << "" << QStringList{"get_data"};
        // A missing or empty date stops the road before get_all is ever sent.
        QTest::newRow("get_data no") << "no" << "-" << false << "il server non ha inviato la data dei dati"
                                     << QStringList{"get_data"};
        QTest::newRow("get_data vuoto") << "" << "-" << false << "il server non ha inviato la data dei dati"
                                        << QStringList{"get_data"};
        QTest::newRow("get_all no") << "-" << "no" << false << nessunaScheda << entrambi;
        QTest::newRow("get_all vuoto") << "-" << "" << false << nessunaScheda << entrambi;
        // A record of another card, or one with no card at all, is refused as another card's
        // record.
        QTest::newRow("get_all di un'altra tessera") << "-" << R"({"tessera":"999","nome":"Altro"})" << false
                                                     << "la scheda ricevuta è di un'altra tessera" << entrambi;
        QTest::newRow("get_all senza tessera") << "-" << R"({"nome":"Altro"})" << false
                                               << "la scheda ricevuta è di un'altra tessera" << entrambi;
        // Decoding failures are prefixed "scheda dell'arciere non valida: " and followed by the
        // decoder's own reason.
        QTest::newRow("get_all lista") << "-" << "[]" << false << "scheda dell'arciere non valida: il JSON non è un oggetto"
                                       << entrambi;
        QTest::newRow("get_all annidato") << "-" << "{\"a\":" + QString(100000, '[') + QString(100000, ']') + "}"
                                          << false << "scheda dell'arciere non valida: JSON annidato oltre 64 livelli"
                                          << entrambi;
    }

    void sincronizza()
    {
        QFETCH(QString, getData);
        QFETCH(QString, getAll);
        QFETCH(bool, stessoStamp);
        QFETCH(QString, errore);
        QFETCH(QStringList, comandi);
        if (getData != "-")
            s->server.rispostaFissa("get_data", getData);
        if (getAll != "-")
            s->server.rispostaFissa("get_all", getAll);
        // For the matching-stamp row, the local stamp and record are made equal to the server's
        // before the call.
        if (stessoStamp) {
            DatiGlobali::ultimaModifica = s->server.stamp(tessera);
            DatiGlobali::arciere = record;
        }
        // The state is taken before the call, to show that a failed road leaves all of it
        // untouched.
        const Json prima = DatiGlobali::arciere;
        const QString stampPrima = DatiGlobali::ultimaModifica;
        // triggerAggiornamento counts announcements, and a stored update must raise it by exactly
        // one.
        const int contatore = DatiGlobali::triggerAggiornamento.value();

        tk::CatturaConsole console;
        // errore() is empty on success, so one comparison covers both outcomes.
        const tk::Esito<Sincronizzazione> r = QCoro::waitFor(DatiGlobali::sincronizzaArciere(canale, tessera));
        QCOMPARE(r.errore(), errore);
        // The list must match in full, so an extra or missing request also fails the row.
        QCOMPARE(s->server.comandiRicevuti(), comandi);

        if (!errore.isEmpty()) {
            // Nothing of the reply is kept, nothing is announced.
            QVERIFY(DatiGlobali::arciere == prima);
            QCOMPARE(DatiGlobali::ultimaModifica, stampPrima);
            QCOMPARE(DatiGlobali::triggerAggiornamento.value(), contatore);
            // A refused reply must not have been written to the stored preferences either.
            QVERIFY(!Preferenze::contiene("arciere_json"));
            return;
        }
        if (stessoStamp) {
            QCOMPARE(*r, Sincronizzazione::GiaAggiornato);
            // The console must hold exactly this one line and nothing more.
            QCOMPARE(console.righe(), QStringList{"Dati già aggiornati, uso la memoria locale."});
            QCOMPARE(DatiGlobali::triggerAggiornamento.value(), contatore);
            return;
        }
        // After an update, the local record, the stamp and both stored preferences hold the
        // server's data.
        QCOMPARE(*r, Sincronizzazione::Aggiornato);
        QVERIFY(DatiGlobali::arciere["nome"] == Json("Mario"));
        QCOMPARE(DatiGlobali::ultimaModifica, s->server.stamp(tessera));
        QCOMPARE(Preferenze::testo("ultima_modifica"), std::optional<QString>(s->server.stamp(tessera)));
        QVERIFY(Preferenze::testo("arciere_json").value_or(QString()).contains("Mario"));
        QCOMPARE(DatiGlobali::triggerAggiornamento.value(), contatore + 1);
    }

    // A stamp that is equal but of a record of another card is no match: the
    // record of the card logging in is fetched.
    void stessoStampAltraTessera()
    {
        // The stamp matches the server's, but the local record belongs to card 999.
        DatiGlobali::ultimaModifica = s->server.stamp(tessera);
        DatiGlobali::arciere = {{"tessera", "999"}};
        const tk::Esito<Sincronizzazione> r = QCoro::waitFor(DatiGlobali::sincronizzaArciere(canale, tessera));
        QVERIFY2(r, qPrintable(r.errore()));
        QCOMPARE(*r, Sincronizzazione::Aggiornato);
        QVERIFY(DatiGlobali::arciere["tessera"] == Json("100"));
    }

    // The session's channel replaced during the road (a logout and a new login):
    // the reply of the old session is not stored.
    void canaleSostituitoNonScrive()
    {
        // The get_all reply is delayed so the global connection can be dropped while that reply is
        // still pending.
        s->server.ritardaRisposta("get_all", 300);
        auto compito = DatiGlobali::sincronizzaArciere(canale, tessera);
        // Waits until get_all has reached the server, so the reset happens in the middle of the
        // request.
        QTRY_VERIFY(s->server.comandiRicevuti().contains("get_all"));
        // Clearing DatiGlobali::connessione stands for a logout, while the channel passed to the
        // road stays alive.
        DatiGlobali::connessione.reset();
        const tk::Esito<Sincronizzazione> r = QCoro::waitFor(std::move(compito));
        QVERIFY(!r);
        QCOMPARE(r.errore(), QStringLiteral("la sessione è cambiata durante la sincronizzazione"));
        QVERIFY(DatiGlobali::arciere == locale);
        QCOMPARE(DatiGlobali::ultimaModifica, QStringLiteral("stamp_vecchio"));
    }

    void senzaCanale()
    {
        // A null channel fails at once, with its own reason.
        const tk::Esito<Sincronizzazione> r = QCoro::waitFor(DatiGlobali::sincronizzaArciere(nullptr, tessera));
        QCOMPARE(r.errore(), QStringLiteral("nessuna connessione al server"));
    }
};

QTEST_MAIN(TestSessione)
#include "tst_sessione.moc"
