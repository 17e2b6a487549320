// Commands as values and the calls that read the reply the caller asked for, against
// the club server (its fixed replies stand for a server that refuses or sends junk).
#include <sessione_prova.h>

#include "comando.h"
#include "connessione.h"
#include "dati_globali.h"

namespace {
const QString tessera = QStringLiteral("100");
const Json record = {{"tessera", "100"}, {"nome", "Mario"}};

enum class Chiamata { Testo, Id, Elenco, Oggetto };

// The failure's kind, or 0 for a success.
QCoro::Task<int> chiama(Chiamata chiamata, Comando c, QString *valore)
{
    switch (chiamata) {
    case Chiamata::Testo: {
        const tk::Esito<QString> r = co_await chiedi(c);
        *valore = r ? *r : QString();
        co_return r.tipoErrore();
    }
    case Chiamata::Id: {
        const tk::Esito<qint64> r = co_await chiediId(c);
        *valore = r ? QString::number(*r) : QString();
        co_return r.tipoErrore();
    }
    case Chiamata::Elenco: {
        const tk::Esito<Json> r = co_await chiediElenco(c);
        *valore = r ? json::codifica(*r) : QString();
        co_return r.tipoErrore();
    }
    case Chiamata::Oggetto: {
        const tk::Esito<Json> r = co_await chiediOggetto(c);
        *valore = r ? json::codifica(*r) : QString();
        co_return r.tipoErrore();
    }
    }
    co_return -1;
}
} // namespace

Q_DECLARE_METATYPE(Chiamata)
Q_DECLARE_METATYPE(Motivo)

class TestComando : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<prova::SessioneProva> s;
    std::shared_ptr<Connessione> canale;

private slots:
    void init()
    {
        s = std::make_unique<prova::SessioneProva>(tessera, QStringLiteral("segreta"));
        QString errore;
        QVERIFY2(s->avviaServer(record, &errore), qPrintable(errore));
        canale = s->canaleCollegato(&errore);
        QVERIFY2(canale, qPrintable(errore));
        s->server.svuotaComandiRicevuti();
    }

    void cleanup()
    {
        if (canale)
            QCoro::waitFor(canale->stop());
        canale.reset();
        DatiGlobali::connessione.reset();
        s.reset();
    }

    // Every kind of reply read by every call: the value, or the kind of failure.
    void risposte_data()
    {
        QTest::addColumn<Chiamata>("chiamata");
        QTest::addColumn<QString>("risposta");
        QTest::addColumn<Motivo>("atteso");   // Motivo(0): success
        QTest::addColumn<QString>("valore");
        const Motivo ok{};
        QTest::newRow("testo") << Chiamata::Testo << "Ok" << ok << "Ok";
        QTest::newRow("testo no") << Chiamata::Testo << "no" << Motivo::Rifiuto << "";
        QTest::newRow("testo vuoto") << Chiamata::Testo << "" << Motivo::Vuota << "";
        QTest::newRow("testo No maiuscolo") << Chiamata::Testo << "No" << ok << "No";
        QTest::newRow("testo []") << Chiamata::Testo << "[]" << ok << "[]";
        QTest::newRow("id") << Chiamata::Id << "42" << ok << "42";
        QTest::newRow("id 18 cifre") << Chiamata::Id << "123456789012345678" << ok << "123456789012345678";
        QTest::newRow("id 19 cifre") << Chiamata::Id << "1234567890123456789" << Motivo::Illeggibile << "";
        QTest::newRow("id zero") << Chiamata::Id << "0" << Motivo::Illeggibile << "";
        QTest::newRow("id con segno") << Chiamata::Id << "-5" << Motivo::Illeggibile << "";
        QTest::newRow("id con spazio") << Chiamata::Id << " 5" << Motivo::Illeggibile << "";
        QTest::newRow("id testo") << Chiamata::Id << "ok" << Motivo::Illeggibile << "";
        QTest::newRow("id no") << Chiamata::Id << "no" << Motivo::Rifiuto << "";
        QTest::newRow("elenco") << Chiamata::Elenco << "[1, \"a\"]" << ok << "[1,\"a\"]";
        QTest::newRow("elenco []") << Chiamata::Elenco << "[]" << Motivo::ElencoVuoto << "";
        QTest::newRow("elenco no") << Chiamata::Elenco << "no" << Motivo::Rifiuto << "";
        QTest::newRow("elenco vuoto") << Chiamata::Elenco << "" << Motivo::Vuota << "";
        QTest::newRow("elenco oggetto") << Chiamata::Elenco << "{}" << Motivo::Illeggibile << "";
        QTest::newRow("elenco troncato") << Chiamata::Elenco << "[1," << Motivo::Illeggibile << "";
        QTest::newRow("elenco ok") << Chiamata::Elenco << "ok" << Motivo::Illeggibile << "";
        QTest::newRow("oggetto") << Chiamata::Oggetto << "{\"a\":1}" << ok << "{\"a\":1}";
        QTest::newRow("oggetto vuoto {}") << Chiamata::Oggetto << "{}" << ok << "{}";
        QTest::newRow("oggetto elenco") << Chiamata::Oggetto << "[]" << Motivo::Illeggibile << "";
        QTest::newRow("oggetto no") << Chiamata::Oggetto << "no" << Motivo::Rifiuto << "";
    }
    void risposte()
    {
        QFETCH(Chiamata, chiamata);
        QFETCH(QString, risposta);
        QFETCH(Motivo, atteso);
        QFETCH(QString, valore);
        s->server.rispostaFissa(QStringLiteral("get_prova"), risposta);
        QString letto;
        const int tipo = QCoro::waitFor(chiama(chiamata, Comando(QStringLiteral("get_prova")) << QStringLiteral("x"), &letto));
        QCOMPARE(Motivo(tipo), atteso);
        QCOMPARE(letto, valore);
        QCOMPARE(s->server.comandiRicevuti(), QStringList{QStringLiteral("get_prova||x")});
    }

    // A field that would move the server's fields is never sent; JSON fields always are.
    void separatore_data()
    {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<bool>("inviato");
        QTest::newRow("semplice") << "Rossi Mario" << true;
        QTest::newRow("una barra dentro") << "a|b" << true;
        QTest::newRow("separatore dentro") << "a||b" << false;
        QTest::newRow("barra all'inizio") << "|a" << false;
        QTest::newRow("barra alla fine") << "a|" << false;
        QTest::newRow("solo separatore") << "||" << false;
        QTest::newRow("vuoto") << "" << true;
    }
    void separatore()
    {
        QFETCH(QString, campo);
        QFETCH(bool, inviato);
        s->server.rispostaFissa(QStringLiteral("set_prova"), QStringLiteral("ok"));
        const tk::Esito<QString> r = QCoro::waitFor(chiedi(Comando(QStringLiteral("set_prova")) << campo << qint64(7)));
        QCOMPARE(bool(r), inviato);
        QCOMPARE(motivo(r), inviato ? Motivo{} : Motivo::CampoNonValido);
        const QStringList ricevuti = prova::ricevutiPrimaDellaSonda(s->server);
        QCOMPARE(ricevuti, inviato ? QStringList{QStringLiteral("set_prova||") + campo + QStringLiteral("||7")} : QStringList{});
    }

    void campoJsonArrivaIntero()
    {
        const Json valore = {{"descrizione", "a||b|"}, {"n", 1}};
        QString arrivato;
        s->server.rispostaFissa(QStringLiteral("set_prova"), QStringLiteral("ok"));
        connect(&s->server, &srv::Server::comandoRicevuto, this, [&](const QString &c) { arrivato = c; });
        Comando c(QStringLiteral("set_prova"));
        c.json(valore) << QStringLiteral("coda");
        QVERIFY(c.valido());
        const tk::Esito<QString> r = QCoro::waitFor(chiedi(c));
        QVERIFY2(r, qPrintable(r.errore()));
        const QStringList campi = arrivato.split(QStringLiteral("||"));
        QCOMPARE(campi.size(), 3);
        QCOMPARE(campi[2], QStringLiteral("coda"));
        QCOMPARE(c.lunghezza(), arrivato.size());   // what a save's time limit is counted from
        const tk::Esito<Json> letto = json::leggi(campi[1]);
        QVERIFY(letto);
        QVERIFY2(*letto == valore, qPrintable(json::codifica(*letto)));
    }

    void senzaCanaleFallisceComeCanale()
    {
        DatiGlobali::connessione.reset();
        const tk::Esito<Json> r = QCoro::waitFor(chiediElenco(Comando(QStringLiteral("get_prova"))));
        QVERIFY(!r);
        QCOMPARE(motivo(r), Motivo::Canale);
        QVERIFY(!nessunRisultato(r));
        QVERIFY(!r.errore().isEmpty());
    }

    // What a page that shows "nothing" takes as nothing: refusals and empty answers, not
    // a channel failure nor junk.
    void nessunRisultatoSoloPerLeRisposteDiNulla()
    {
        const QList<std::pair<QString, bool>> righe = {
            {QStringLiteral("no"), true}, {QString(), true}, {QStringLiteral("[]"), true},
            {QStringLiteral("{}"), false}, {QStringLiteral("[1]"), false}};
        for (const auto &[risposta, nulla] : righe) {
            const tk::Esito<Json> r = leggiElenco(risposta);
            QVERIFY2(nessunRisultato(r) == nulla, qPrintable(risposta));
        }
    }
};

QTEST_MAIN(TestComando)
#include "tst_comando.moc"
