// The storing steps of `vet` against the real command server on loopback.
#include "allenamenti_archivio.h"
#include "cambiamenti.h"
#include "connessione.h"
#include "dati_globali.h"
#include "impostazioni.h"
#include "preferenze.h"
#include "salvataggio_scheda.h"
#include "saettix_test_support.h"
#include "sessione_utente.h"
#include "toolkit/console.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ArchivioAllenamenti;
using namespace std::chrono_literals;

namespace {
const QString tessera = QStringLiteral("7001");
const QString password = QStringLiteral("segreta-7001");

// The record the test archer starts with on the server. init copies it back into
// DatiGlobali::arciere before each test, so every test begins from the same four-entry vet: one
// list holding a competition, two empty lists and a text.
const char *recordIniziale = R"({"tessera":"7001","nome":"Anna","cognome":"Rossi","vet":[[{"gara":1}],[],[],"nota"]})";

// Decodes the record the server now holds for the test card and returns its "vet" list. An
// unreadable record gives a default Json, so the comparisons that use it fail instead of
// dereferencing an empty result.
Json vetSulServer(const srv::Server &s)
{
    const auto r = json::decodifica(QString::fromStdString(s.record(tessera)));
    return r ? json::lista(*r, "vet") : Json();
}
} // namespace

// Lets QTest data columns hold std::optional<QString>. rispostaDelServer_data needs this to tell
// "no fixed reply" apart from a fixed empty reply.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestSalvataggio : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void rispostaDelServer_data();
    void rispostaDelServer();
    void connessionePersaSalvaComunqueInLocale();
    void senzaConnessioneSoloLocale();
    void separatoreNeiTestiArrivaIntatto();
    void testoPresoPrimaDellAttesa();
    void salvataggioStaccatoNonTermina();
    void salvataggioSchedaNellAllenamento();
    void inSospesoGiaPresoNonRiparte();

private:
    // Holds both the preferences file and the server's data for the whole run, so nothing is
    // written outside the temporary folder.
    QTemporaryDir cartella;
    // A single server started once in initTestCase. Its state outlives each test, so any delay or
    // cut a test sets on it must be undone by that test or by init.
    srv::Server server;
    QString host;
    // Counts DatiGlobali::triggerAggiornamento events. init sets it to zero, so only the events
    // raised by a test's body are counted.
    int contatore = 0;
};

void TestSalvataggio::initTestCase()
{
    QVERIFY(cartella.isValid());
    // The CA file must be in the environment before Impostazioni::ricarica reads the settings, or
    // the connection would not know the test certificate.
    qputenv("SAETTIX_CA_FILE", srv::prova::fileCa().toUtf8());
    Impostazioni::ricarica();
    Preferenze::usaFile(cartella.filePath("preferenze.ini"));
    QString errore;
    QVERIFY2(srv::prova::avviaSuLoopback(server, srv::prova::opzioniProva(cartella.filePath("dati")), &errore),
             qPrintable(errore));
    host = server.indirizzo().toString();
    server.aggiungiArciere(tessera, password, "", recordIniziale);
    // Each update trigger bumps the counter. The tests use it to check whether salvaVet's flag
    // raised exactly one event.
    DatiGlobali::triggerAggiornamento.aggiungiAscoltatore(this, [this] { ++contatore; });
}

void TestSalvataggio::init()
{
    // std::nullopt removes any fixed reply, so set_vet is handled normally unless a test sets one
    // again.
    server.rispostaFissa("set_vet", std::nullopt);
    // Clears the received commands, so the command counts in each test start from that test's own
    // sends.
    server.svuotaComandiRicevuti();
    DatiGlobali::arciere = *json::decodifica(QString::fromUtf8(recordIniziale));
    DatiGlobali::ultimaModifica = QStringLiteral("stamp-iniziale");
    // Removes the stored record and stamp. The later checks on Preferenze then see only what this
    // test's save wrote.
    Preferenze::rimuovi("arciere_json");
    Preferenze::rimuovi("ultima_modifica");

    // A fresh connection per test is logged in before it is published in DatiGlobali. The login
    // must answer with the athlete roles, or init fails.
    auto c = std::make_shared<Connessione>([](const QString &) {}, host);
    c->utente = tessera;
    c->password = password;
    QCoro::waitFor(c->start());
    QCOMPARE(QCoro::waitFor(c->send("login_v2||" + tessera + "||" + password)), QString(srv::ruoliAtleta));
    DatiGlobali::connessione = c;
    contatore = 0;
}

void TestSalvataggio::cleanup()
{
    // As at a logout: a store still waiting for its reply fails, rather than reconnecting
    // this channel and landing on the server during the next test.
    if (auto c = std::exchange(DatiGlobali::connessione, nullptr)) {
        c->vietaRiconnessione();
        QCoro::waitFor(c->stop());
    }
}

void TestSalvataggio::cleanupTestCase()
{
    server.ferma();
    // An empty path moves the preferences away from the temporary folder before it is deleted with
    // the test object.
    Preferenze::usaFile(QString());
}

// A refused reply keeps the stamp and writes one line; the record is saved on the
// device in every case, so an unaccepted change is not lost.
void TestSalvataggio::rispostaDelServer_data()
{
    // "fissa" is the reply the server gives to set_vet, where an empty optional means normal
    // handling. "contatore" is the flag passed to salvaVet. "inviato" is the expected outcome:
    // "no", "No" and an empty reply all count as refused.
    QTest::addColumn<std::optional<QString>>("fissa");
    QTest::addColumn<bool>("contatore");
    QTest::addColumn<bool>("inviato");
    QTest::newRow("accettato, con contatore") << std::optional<QString>() << true << true;
    QTest::newRow("accettato, senza contatore") << std::optional<QString>() << false << true;
    QTest::newRow("no") << std::optional<QString>("no") << true << false;
    QTest::newRow("No") << std::optional<QString>("No") << false << false;
    QTest::newRow("vuota") << std::optional<QString>("") << true << false;
}

void TestSalvataggio::rispostaDelServer()
{
    QFETCH(std::optional<QString>, fissa);
    QFETCH(bool, contatore);
    QFETCH(bool, inviato);
    // Only rows with a fixed reply set one, because init has already cleared it.
    if (fissa)
        server.rispostaFissa("set_vet", fissa);
    // Putting a new training at the front makes the local vet differ from the server's, so a store
    // that went through can be told apart from one that did nothing.
    Json &personali = *listaPerScrittura(allenamentiPersonali);
    personali.insert(personali.begin(), nuovaSchedaAllenamento({.data = "01-03-2024", .tipo = "Indoor",
                                                                 .tipoGaraUfficiale = "18 m"}));
    const Json vetLocale = DatiGlobali::arciere["vet"];

    tk::CatturaConsole console;
    const EsitoSalvataggio esito = QCoro::waitFor(salvaVet(contatore));
    QCOMPARE(esito.inviato, inviato);
    QVERIFY(esito.salvatoLocale);
    // The counter follows the flag alone, whether or not the server accepted the store.
    QCOMPARE(this->contatore, contatore ? 1 : 0);
    QVERIFY(console.contiene("Dati arciere salvati in locale!"));
    const auto salvato = json::decodifica(*Preferenze::testo("arciere_json"));
    // The device copy always equals the in-memory vet, even on refusal.
    QVERIFY(salvato && (*salvato)["vet"] == vetLocale);

    if (inviato) {
        // On acceptance the stamp is replaced by the server's new one for this card.
        QCOMPARE(DatiGlobali::ultimaModifica, server.stamp(tessera));
        QVERIFY(DatiGlobali::ultimaModifica != QLatin1String("stamp-iniziale"));
        QVERIFY(vetSulServer(server) == vetLocale);   // the whole list, competitions included
        QVERIFY(esito.errore.isEmpty());
        QVERIFY(console.righe().filter("Errore").isEmpty());
    } else {
        QCOMPARE(DatiGlobali::ultimaModifica, QStringLiteral("stamp-iniziale"));
        const QStringList errori = console.righe().filter("Errore");
        // A refusal prints exactly one error line, and its text is the prefix followed by
        // esito.errore.
        QCOMPARE(errori.size(), 1);
        QCOMPARE(errori.first(), "Errore salvataggio vet: " + esito.errore);
    }
    // The stored stamp follows the global one in both cases: new on acceptance, unchanged on
    // refusal.
    QCOMPARE(*Preferenze::testo("ultima_modifica"), DatiGlobali::ultimaModifica);
}

void TestSalvataggio::connessionePersaSalvaComunqueInLocale()
{
    // The first try and the one after the re-login are both cut off.
    server.chiudiDopoRicezione("set_vet", 2);
    DatiGlobali::arciere["vet"][1] = Json::array({Json{{"descrizione", "cambiata offline"}}});
    // A snapshot taken before the store, to prove that the cut store left the server's record
    // untouched.
    const std::string primaSulServer = server.record(tessera);

    tk::CatturaConsole console;
    const EsitoSalvataggio esito = QCoro::waitFor(salvaVet(true));
    QVERIFY(!esito.inviato);
    QVERIFY(esito.salvatoLocale);
    QVERIFY2(esito.errore.startsWith("Riconnessione fallita: "), qPrintable(esito.errore));
    // Joining the filtered lines and comparing them with a single line shows that exactly one save
    // error was printed, even though two tries were cut off.
    QCOMPARE(console.righe().filter("Errore salvataggio").join('\n'), "Errore salvataggio vet: " + esito.errore);
    QCOMPARE(DatiGlobali::ultimaModifica, QStringLiteral("stamp-iniziale"));
    // The counter is still raised once, even though nothing reached the server.
    QCOMPARE(contatore, 1);
    QVERIFY(json::lista(*json::decodifica(*Preferenze::testo("arciere_json")), "vet")[1][0]["descrizione"] == Json("cambiata offline"));
    QCOMPARE(server.record(tessera), primaSulServer);

    // The change goes with the next successful store.
    const EsitoSalvataggio dopo = QCoro::waitFor(salvaVet(false));
    QVERIFY(dopo.inviato);
    QVERIFY(vetSulServer(server)[1][0]["descrizione"] == Json("cambiata offline"));
}

void TestSalvataggio::senzaConnessioneSoloLocale()
{
    // Stopping and dropping the connection leaves DatiGlobali::connessione null, which is what
    // salvaVet sees as "no connection".
    QCoro::waitFor(DatiGlobali::connessione->stop());
    DatiGlobali::connessione.reset();
    DatiGlobali::arciere.erase("vet");
    // With "vet" erased, listaPerScrittura rebuilds it. The check at the end shows it as three
    // empty lists.
    listaPerScrittura(allenamentiAssegnati);
    // Clearing the commands here lets the empty check below prove that the store sent nothing at
    // all.
    server.svuotaComandiRicevuti();

    tk::CatturaConsole console;
    const EsitoSalvataggio esito = QCoro::waitFor(salvaVet(true));
    QVERIFY(!esito.inviato);
    QVERIFY(esito.salvatoLocale);
    // Having no connection is not an error: errore stays empty, and the local-save line is the
    // only output.
    QVERIFY(esito.errore.isEmpty());
    QCOMPARE(console.righe(), QStringList{"Dati arciere salvati in locale!"});
    QCOMPARE(contatore, 1);
    QVERIFY(server.comandiRicevuti().isEmpty());
    QCOMPARE(json::codifica(json::lista(*json::decodifica(*Preferenze::testo("arciere_json")), "vet")),
             QStringLiteral("[[],[],[]]"));
}

void TestSalvataggio::separatoreNeiTestiArrivaIntatto()
{
    Json &personali = *listaPerScrittura(allenamentiPersonali);
    // The texts contain "||" and "|", the command separator and part of it. Only one "||" in the
    // command shows they were encoded, and the server reading back the same vet shows they were
    // decoded intact.
    personali.push_back(nuovaSchedaAllenamento({.data = "02-03-2024", .coseDaFare = "a||b|c",
                                                .descrizione = "||", .tipo = "Targa"}));
    QVERIFY(QCoro::waitFor(salvaVet(false)).inviato);
    const QString inviato = server.comandiRicevuti().last();
    QCOMPARE(inviato.count("||"), 1);   // only the one after the command name
    QVERIFY(vetSulServer(server) == DatiGlobali::arciere["vet"]);
}

// Two stores that overlap: each sends `vet` as it stood when it started.
void TestSalvataggio::testoPresoPrimaDellAttesa()
{
    // A 150 ms delay on the reply keeps the first store waiting while the second one starts.
    server.ritardaRisposta("set_vet", 150);
    DatiGlobali::arciere["vet"][1] = Json::array({Json{{"descrizione", "primo"}}});
    // The task is not awaited here. The change at the next line must not reach what this store
    // sends, and the command contents check that.
    auto primo = salvaVet(false);
    DatiGlobali::arciere["vet"][1] = Json::array({Json{{"descrizione", "secondo"}}});
    auto secondo = salvaVet(false);
    QVERIFY(QCoro::waitFor(primo).inviato);
    QVERIFY(QCoro::waitFor(secondo).inviato);
    // init does not undo the delay, so it is reset here to keep later tests fast.
    server.ritardaRisposta("set_vet", 0);
    const QStringList comandi = server.comandiRicevuti().filter("set_vet||");
    // The commands arrive in the order the stores started, so the last one started wins on the
    // server.
    QCOMPARE(comandi.size(), 2);
    QVERIFY(comandi[0].contains("\"primo\""));
    QVERIFY(comandi[1].contains("\"secondo\""));
    QVERIFY(vetSulServer(server)[1][0]["descrizione"] == Json("secondo"));
}

// Fault mended: a detached save whose failure escaped ended the program.
void TestSalvataggio::salvataggioStaccatoNonTermina()
{
    tk::CatturaConsole console;
    bool finito = false;
    // Three detached tasks: one fails after suspending, one throws before its first suspension,
    // and one completes a real store. Both failures must be printed with the given prefix followed
    // by the exception text.
    SessioneUtente::avviaStaccato(
        []() -> QCoro::Task<> {
            co_await QCoro::sleepFor(10ms);
            throw ErroreConnessione("Riconnessione fallita: prova");
        },
        "Errore salvataggio score: ");
    SessioneUtente::avviaStaccato([]() -> QCoro::Task<> { throw std::runtime_error("subito"); }, "Errore salvataggio score: ");
    SessioneUtente::avviaStaccato(
        [&finito]() -> QCoro::Task<> {
            const EsitoSalvataggio e = co_await salvaVet(true);
            finito = e.inviato;
        },
        "Errore salvataggio score: ");
    QTRY_VERIFY(console.contiene("Errore salvataggio score: Riconnessione fallita: prova"));
    QVERIFY(console.contiene("Errore salvataggio score: subito"));
    QTRY_VERIFY(finito);
    // Only the third task's salvaVet(true) raises the counter.
    QCOMPARE(contatore, 1);
}

// The one saving road outside a page: a training written once per burst after the
// delay, by identity after a reload; a refused store stays unconfirmed and the
// flush at destruction stores it again.
void TestSalvataggio::salvataggioSchedaNellAllenamento()
{
    Json &personali = *listaPerScrittura(allenamentiPersonali);
    personali.push_back(nuovaSchedaAllenamento({.data = "01-03-2024", .tipo = "Indoor"}));
    // The reference is opened while the training is at index 0. The insert below moves it to index
    // 1, so the writes must find it by identity, not by position.
    auto riferimento = RiferimentoAllenamento::apri(allenamentiPersonali, 0);
    QString testo;
    // The callback copies the current testo into the training at save time. The 100 ms delay
    // merges quick edits, and aggiornaContatore false keeps the counter still.
    auto salvataggio = std::make_unique<SalvataggioScheda>(
        SalvataggioScheda::nellAllenamento(riferimento,
                                           [&testo](Json &a) { a["descrizione"] = testo.toStdString(); }),
        SalvataggioScheda::Opzioni{.ritardo = 100ms, .aggiornaContatore = false});
    QSignalSpy salvato(salvataggio.get(), &SalvataggioScheda::salvato);
    // A reload put another training first.
    personali.insert(personali.begin(), nuovaSchedaAllenamento({.data = "02-03-2024", .tipo = "Targa"}));

    // Three edits within the delay collapse into a single send carrying the last text, "abc".
    for (const char *t : {"a", "ab", "abc"}) {
        testo = QString::fromLatin1(t);
        salvataggio->modificato();
    }
    QVERIFY(salvataggio->inAttesa());
    QVERIFY(salvataggio->daSalvare());
    QTRY_COMPARE(salvato.count(), 1);
    QVERIFY(!salvataggio->daSalvare());
    QCOMPARE(server.comandiRicevuti().filter("set_vet||").size(), 1);
    QVERIFY(vetSulServer(server)[1][1]["descrizione"] == Json("abc"));
    // The training inserted at the front keeps the empty description it was created with, so the
    // write did not land on index 0.
    QVERIFY(vetSulServer(server)[1][0]["descrizione"] == Json(""));
    QCOMPARE(contatore, 0);

    // With the store refused, the change stays pending and salvato is not emitted again.
    // Quando::Subito sends without waiting for the delay.
    server.rispostaFissa("set_vet", QStringLiteral("no"));
    testo = QStringLiteral("abcd");
    salvataggio->modificato(SalvataggioScheda::Quando::Subito);
    QTRY_COMPARE(server.comandiRicevuti().filter("set_vet||").size(), 2);
    QTRY_VERIFY(!salvataggio->inCorso());
    QVERIFY(salvataggio->daSalvare());
    QCOMPARE(salvato.count(), 1);

    server.rispostaFissa("set_vet", std::nullopt);
    // Destroying the object stores the unconfirmed change again, which gives the third set_vet
    // carrying "abcd".
    salvataggio.reset();
    QTRY_COMPARE(server.comandiRicevuti().filter("set_vet||").size(), 3);
    QTRY_VERIFY(vetSulServer(server)[1][1]["descrizione"] == Json("abcd"));
}

// The pending road's store queued behind a page's store of the same change: at its turn
// the part is the server's already, and it is not sent a second time.
void TestSalvataggio::inSospesoGiaPresoNonRiparte()
{
    // Replaces vet[1] with a single training carrying the given description.
    const auto descrivi = [](const char *testo) {
        Json a = nuovaSchedaAllenamento({.data = "01-03-2024", .tipo = "Indoor"});
        a["descrizione"] = testo;
        DatiGlobali::arciere["vet"][1] = Json::array({a});
    };
    const auto descritto = [this] { return vetSulServer(server)[1][0].value("descrizione", std::string()); };
    // Taking the server copy from the current record means the change made next is what marks vet
    // as pending, as the check below shows.
    SessioneUtente::copiaServer = DatiGlobali::arciere;
    descrivi("nuova");
    bool fatto = false;
    SessioneUtente::avviaStaccato(
        [&fatto]() -> QCoro::Task<> {
            const EsitoSalvataggio e = co_await salvaVet(false);
            fatto = e.inviato;
        },
        "Errore salvataggio score: ");
    QVERIFY(SessioneUtente::inSospeso(ParteRecord::Vet));
    // The pending road queues behind the detached store of the same change, and at its turn it
    // finds nothing left to send: one set_vet in all.
    QCoro::waitFor(SessioneUtente::inviaInSospeso());
    QTRY_VERIFY(fatto);
    QCOMPARE(server.comandiRicevuti().filter("set_vet||").size(), 1);
    QVERIFY(!SessioneUtente::inSospeso(ParteRecord::Vet));
    QCOMPARE(descritto(), std::string("nuova"));

    // Changed again meanwhile: the pending road sends it.
    descrivi("ancora");
    // This detached store sends "ancora". The later change to "ultima" leaves vet pending, so the
    // pending road sends a third set_vet.
    SessioneUtente::avviaStaccato([]() -> QCoro::Task<> { co_await salvaVet(false); }, "Errore salvataggio score: ");
    descrivi("ultima");
    QCoro::waitFor(SessioneUtente::inviaInSospeso());
    QTRY_COMPARE(server.comandiRicevuti().filter("set_vet||").size(), 3);
    QVERIFY(!SessioneUtente::inSospeso(ParteRecord::Vet));
    QCOMPARE(descritto(), std::string("ultima"));
}

// Runs with a core application and its event loop, which the connection, the timers and QTRY need.
QTEST_GUILESS_MAIN(TestSalvataggio)
#include "tst_salvataggio.moc"
