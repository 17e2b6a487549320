// Commands as values and the calls that read the reply the caller asked for, against
// the club server (its fixed replies stand for a server that refuses or sends junk).
#include <sessione_prova.h>

#include "comando.h"
#include "record_una_volta.h"
#include "connessione.h"
#include "dati_globali.h"

namespace {
// The member number the session logs in with; init passes it to SessioneProva together with the
// password, and the record below carries the same number in its tessera field.
const QString tessera = QStringLiteral("100");
// The record the server is started with in init.
const Json record = {{"tessera", "100"}, {"nome", "Mario"}};

// Selects which of the four reading calls chiama makes; each row of risposte_data names one of
// them.
enum class Chiamata { Testo, Id, Elenco, Oggetto };

// The failure's kind, or 0 for a success.
QCoro::Task<int> chiama(Chiamata chiamata, Comando c, QString *valore)
{
    // Each case puts the reply, as text, into *valore, or an empty string when the call fails, so
    // failing rows in risposte compare against "". Lists and objects are re-encoded with
    // json::codifica, which is why the row sending "[1, \"a\"]" expects "[1,\"a\"]" back.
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
    // Reached only when chiamata holds none of the four enumerators.
    co_return -1;
}
} // namespace

// Registers the types with Qt's metatype system so that QTest::addColumn and QFETCH can carry them
// through data rows.
Q_DECLARE_METATYPE(Chiamata)
Q_DECLARE_METATYPE(Motivo)

class TestComando : public QObject
{
    Q_OBJECT
private:
    // Rebuilt by init before each test function and destroyed by cleanup, so every test starts
    // with a fresh server.
    std::unique_ptr<prova::SessioneProva> s;
    std::shared_ptr<Connessione> canale;

private slots:
    // Starts the server with the record and connects a channel. It then empties the server's list
    // of received commands, so login traffic does not show up in checks such as the
    // comandiRicevuti comparison in risposte.
    void init()
    {
        s = std::make_unique<prova::SessioneProva>(tessera, QStringLiteral("segreta"));
        QString errore;
        QVERIFY2(s->avviaServer(record, &errore), qPrintable(errore));
        canale = s->canaleCollegato(&errore);
        QVERIFY2(canale, qPrintable(errore));
        s->server.svuotaComandiRicevuti();
    }

    // Runs in this order: stop and release the channel, clear the global connection
    // (recordUnaVoltaRipresoConLaSuaMarca sets it), then destroy the session. The channel is
    // stopped before the server it talks to is torn down.
    void cleanup()
    {
        // Guarded because init may stop at a failed QVERIFY2 before canale is set.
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
        // Motivo{} value-initialises to 0, which matches the 0 that chiama returns on success.
        const Motivo ok{};
        QTest::newRow("testo") << Chiamata::Testo << "Ok" << ok << "Ok";
        // For Testo, only lowercase "no" counts as a refusal. "No" and "[]" come back unchanged as
        // successes, and "" fails as Vuota.
        QTest::newRow("testo no") << Chiamata::Testo << "no" << Motivo::Rifiuto << "";
        QTest::newRow("testo vuoto") << Chiamata::Testo << "" << Motivo::Vuota << "";
        QTest::newRow("testo No maiuscolo") << Chiamata::Testo << "No" << ok << "No";
        QTest::newRow("testo []") << Chiamata::Testo << "[]" << ok << "[]";
        QTest::newRow("id") << Chiamata::Id << "42" << ok << "42";
        QTest::newRow("id 18 cifre") << Chiamata::Id << "123456789012345678" << ok << "123456789012345678";
        // Eighteen digits are accepted, but this nineteen-digit value is expected to be refused,
        // even though it still fits in a qint64.
        QTest::newRow("id 19 cifre") << Chiamata::Id << "1234567890123456789" << Motivo::Illeggibile << "";
        // Zero, a sign, a leading space and letters are all Illeggibile. Only "no" is a refusal.
        QTest::newRow("id zero") << Chiamata::Id << "0" << Motivo::Illeggibile << "";
        QTest::newRow("id con segno") << Chiamata::Id << "-5" << Motivo::Illeggibile << "";
        QTest::newRow("id con spazio") << Chiamata::Id << " 5" << Motivo::Illeggibile << "";
        QTest::newRow("id testo") << Chiamata::Id << "ok" << Motivo::Illeggibile << "";
        QTest::newRow("id no") << Chiamata::Id << "no" << Motivo::Rifiuto << "";
        QTest::newRow("elenco") << Chiamata::Elenco << "[1, \"a\"]" << ok << "[1,\"a\"]";
        // For Elenco, an empty list is its own failure rather than a success with no items.
        QTest::newRow("elenco []") << Chiamata::Elenco << "[]" << Motivo::ElencoVuoto << "";
        QTest::newRow("elenco no") << Chiamata::Elenco << "no" << Motivo::Rifiuto << "";
        QTest::newRow("elenco vuoto") << Chiamata::Elenco << "" << Motivo::Vuota << "";
        // An object, a truncated list and plain text all fail as Illeggibile when a list is asked
        // for.
        QTest::newRow("elenco oggetto") << Chiamata::Elenco << "{}" << Motivo::Illeggibile << "";
        QTest::newRow("elenco troncato") << Chiamata::Elenco << "[1," << Motivo::Illeggibile << "";
        QTest::newRow("elenco ok") << Chiamata::Elenco << "ok" << Motivo::Illeggibile << "";
        QTest::newRow("oggetto") << Chiamata::Oggetto << "{\"a\":1}" << ok << "{\"a\":1}";
        // For Oggetto, an empty object succeeds, unlike the empty list for Elenco.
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
        // The server answers get_prova with this row's text whatever the command carries.
        s->server.rispostaFissa(QStringLiteral("get_prova"), risposta);
        QString letto;
        // One field "x" is appended. The sent text joins the name and its fields with "||", giving
        // "get_prova||x".
        const int tipo = QCoro::waitFor(chiama(chiamata, Comando(QStringLiteral("get_prova")) << QStringLiteral("x"), &letto));
        QCOMPARE(Motivo(tipo), atteso);
        QCOMPARE(letto, valore);
        // Exactly one command reaches the server, even on failing rows, so a bad or refusing reply
        // does not lead to a second send.
        QCOMPARE(s->server.comandiRicevuti(), QStringList{QStringLiteral("get_prova||x")});
    }

    // A field that would move the server's fields is never sent; JSON fields always are.
    void separatore_data()
    {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<bool>("inviato");
        QTest::newRow("semplice") << "Rossi Mario" << true;
        // A single bar inside a field is allowed. "||" anywhere, or a bar at either edge, is
        // refused. A bar at an edge would touch a neighbouring separator: "a|" followed by "||7"
        // becomes "a|||7".
        QTest::newRow("una barra dentro") << "a|b" << true;
        QTest::newRow("separatore dentro") << "a||b" << false;
        QTest::newRow("barra all'inizio") << "|a" << false;
        QTest::newRow("barra alla fine") << "a|" << false;
        QTest::newRow("solo separatore") << "||" << false;
        // An empty field is still sent, giving "set_prova||||7".
        QTest::newRow("vuoto") << "" << true;
    }
    void separatore()
    {
        QFETCH(QString, campo);
        QFETCH(bool, inviato);
        s->server.rispostaFissa(QStringLiteral("set_prova"), QStringLiteral("ok"));
        // The trailing qint64(7) is sent as the last field, "||7".
        const tk::Esito<QString> r = QCoro::waitFor(chiedi(Comando(QStringLiteral("set_prova")) << campo << qint64(7)));
        QCOMPARE(bool(r), inviato);
        QCOMPARE(motivo(r), inviato ? Motivo{} : Motivo::CampoNonValido);
        const QStringList ricevuti = prova::ricevutiPrimaDellaSonda(s->server);
        // Refused rows expect nothing received, so the command never reaches the server.
        QCOMPARE(ricevuti, inviato ? QStringList{QStringLiteral("set_prova||") + campo + QStringLiteral("||7")} : QStringList{});
    }

    void campoJsonArrivaIntero()
    {
        // The description holds "||" and an edge bar, both of which would be refused in a plain
        // field.
        const Json valore = {{"descrizione", "a||b|"}, {"n", 1}};
        QString arrivato;
        s->server.rispostaFissa(QStringLiteral("set_prova"), QStringLiteral("ok"));
        // Captures the raw text the server received, so the fields can be split apart below.
        connect(&s->server, &srv::Server::comandoRicevuto, this, [&](const QString &c) { arrivato = c; });
        Comando c(QStringLiteral("set_prova"));
        c.json(valore) << QStringLiteral("coda");
        QVERIFY(c.valido());
        const tk::Esito<QString> r = QCoro::waitFor(chiedi(c));
        QVERIFY2(r, qPrintable(r.errore()));
        const QStringList campi = arrivato.split(QStringLiteral("||"));
        // Three parts (name, JSON, "coda") means the JSON field's own "||" did not appear raw in
        // the sent text.
        QCOMPARE(campi.size(), 3);
        QCOMPARE(campi[2], QStringLiteral("coda"));
        QCOMPARE(c.lunghezza(), arrivato.size());   // what a save's time limit is counted from
        // Decoding the middle part must give back the original value exactly.
        const tk::Esito<Json> letto = json::leggi(campi[1]);
        QVERIFY(letto);
        QVERIFY2(*letto == valore, qPrintable(json::codifica(*letto)));
    }

    // A creating command carries a mark made with it: its copies keep it, another command
    // of the same name has its own; the hooks that read texts see the command under it.
    void marcaDeiComandiCreanti()
    {
        Comando a(QStringLiteral("aggiungi_movimento"));
        a << qint64(3) << QStringLiteral("Varie");
        const Comando copia = a;
        Comando b(QStringLiteral("aggiungi_movimento"));
        b << qint64(3) << QStringLiteral("Varie");
        // The mark is 32 characters long. A copy shares it, while a separately built command with
        // the same name and fields gets a different one.
        QCOMPARE(a.marca().size(), 32);
        QCOMPARE(copia.testo(), a.testo());
        QVERIFY(b.marca() != a.marca());
        // The creating command is sent wrapped as "una_volta||", then the mark, then the command's
        // own name and fields.
        QCOMPARE(a.testo(), QStringLiteral("una_volta||") + a.marca() + QStringLiteral("||aggiungi_movimento||3||Varie"));
        QCOMPARE(a.lunghezza(), a.testo().size());
        QCOMPARE(a.nome(), QStringLiteral("aggiungi_movimento"));
        // eComando looks through the una_volta wrapper: it matches the inner name, not
        // "una_volta".
        QVERIFY(eComando(a.testo(), u"aggiungi_movimento"));
        QVERIFY(!eComando(a.testo(), u"una_volta"));
        QVERIFY(eComando((Comando(QStringLiteral("set_vet")) << QStringLiteral("[]")).testo(), u"set_vet"));
        const Comando lettura = Comando(QStringLiteral("get_data"));
        // A reading command carries no mark, and its text is just its name.
        QVERIFY(lettura.marca().isEmpty());
        QCOMPARE(lettura.testo(), QStringLiteral("get_data"));
    }

    // Mended: a creating command whose reply was lost after the server acted (the
    // connection dropped, or the reply came past the time-out) was carried out again by
    // the channel's resend. One tap is one record; a second tap is a second record.
    void unTapUnaVolta_data()
    {
        QTest::addColumn<QString>("guasto");
        // The three faults: the server closes the connection after acting once, the reply arrives
        // later than the 500 ms limit used below, or the same delivered command is sent a second
        // time.
        QTest::newRow("chiusa dopo l'esecuzione") << "chiusura";
        QTest::newRow("risposta oltre il tempo") << "ritardo";
        QTest::newRow("consegnata, la stessa richiesta di nuovo") << "di nuovo";
    }
    void unTapUnaVolta()
    {
        QFETCH(QString, guasto);
        // Notifications are counted before the send, so the checks below are relative to this
        // count.
        const qsizetype prima = s->server.notifiche().size();
        const QString nome = QStringLiteral("notifi");
        if (guasto == QLatin1String("chiusura")) {
            s->server.chiudiDopoEsecuzione(nome, 1);
        } else if (guasto == QLatin1String("ritardo")) {
            // Delays the reply by 1500 ms, well past the 500 ms limit. The handler counts received
            // copies of notifi; on the second copy (the resend) it removes the delay, so the
            // resend is answered promptly.
            s->server.ritardaRisposta(nome, 1500);
            connect(&s->server, &srv::Server::comandoRicevuto, this, [this, nome, copie = 0](const QString &t) mutable {
                if (t.startsWith(nome + "||") && ++copie == 2)
                    s->server.ritardaRisposta(nome, 0);
            });
        }
        const Comando tap = Comando(nome) << QStringLiteral("Iscrizione ") + guasto;
        const tk::Esito<QString> r = QCoro::waitFor(chiedi(canale, tap, std::chrono::milliseconds(500)));
        // Drops the handler so that later sends in this test are not affected.
        disconnect(&s->server, &srv::Server::comandoRicevuto, this, nullptr);
        QVERIFY2(r, qPrintable(r.errore()));
        QCOMPARE(*r, QStringLiteral("ok"));
        if (guasto == QLatin1String("di nuovo"))
            QCOMPARE(*QCoro::waitFor(chiedi(canale, tap)), QStringLiteral("ok"));
        // One record, despite the resend or the repeated send.
        QCOMPARE(s->server.notifiche().size(), prima + 1);
        // Another tap of the same text is another record.
        QCOMPARE(*QCoro::waitFor(chiedi(canale, Comando(nome) << QStringLiteral("Iscrizione ") + guasto)),
                 QStringLiteral("ok"));
        QCOMPARE(s->server.notifiche().size(), prima + 2);
    }

    // Mended: a creation whose reply was lost for good (the resend's as well) was made
    // again by the editor's next save, under a new mark: two records for one form. The
    // next save sends it again as it was; fields changed meanwhile follow as an edit.
    void recordUnaVoltaRipresoConLaSuaMarca()
    {
        s->server.aggiungiArciere(QStringLiteral("9001"), QStringLiteral("pw-staff"), QStringLiteral("A_"), R"({"nome":"S"})");
        auto staff = std::make_shared<Connessione>([](const QString &) {}, s->server.indirizzo().toString());
        staff->utente = QStringLiteral("9001");
        staff->password = QStringLiteral("pw-staff");
        const std::optional<QString> errore = QCoro::waitFor(prova::collega(staff, staff->utente, staff->password));
        QVERIFY2(!errore, qPrintable(errore.value_or(QString())));
        DatiGlobali::connessione = staff;
        // Counts bulletin messages. The reply is parsed with exceptions off, so unreadable text
        // gives a discarded value and a count of 0 instead of throwing.
        const auto messaggi = [&] {
            const Json j = Json::parse(QCoro::waitFor(prova::invia(staff, QStringLiteral("get_messaggi_bacheca||1000||0||None"))).toStdString(),
                                       nullptr, false);
            return j.is_array() ? qsizetype(j.size()) : qsizetype(0);
        };
        const qsizetype prima = messaggi();
        const QString nome = QStringLiteral("aggiungi_messaggio_bacheca");
        // The creation carries a title, "Domenica" and an empty list.
        const auto crea = [&](const QString &titolo) { return Comando(nome) << titolo << QStringLiteral("Domenica") << QStringLiteral("[]"); };
        // Returns a function that turns a record id into the edit command for that title. It is
        // handed to salva.
        const auto modifica = [&](const QString &titolo) {
            return [=](qint64 id) { return Comando(QStringLiteral("modifica_messaggio_bacheca")) << id << titolo << QStringLiteral("Domenica"); };
        };
        // Argument 2: the connection is dropped after the act and again after the resend, so
        // neither reply arrives.
        s->server.chiudiDopoEsecuzione(nome, 2);   // the act, then the resend's reply: both lost
        RecordUnaVolta record;
        const RecordCreato perso = QCoro::waitFor(record.salva(crea("Gara"), {"Gara"}, modifica("Gara")));
        // The lost save yields no id but keeps its connection.
        QVERIFY(!perso.id);
        QVERIFY(perso.connessione);
        // The second save changes the title. It must get an id, add only one message in total, and
        // the stored message must show the new title.
        const RecordCreato ripreso = QCoro::waitFor(record.salva(crea("Gara sociale"), {"Gara sociale"}, modifica("Gara sociale")));
        QVERIFY2(ripreso.id, qPrintable(ripreso.causa));
        QCOMPARE(messaggi(), prima + 1);
        const QString elenco = QCoro::waitFor(prova::invia(staff, QStringLiteral("get_messaggi_bacheca||1000||0||None")));
        QVERIFY2(elenco.contains(QStringLiteral("Gara sociale")), qPrintable(elenco));
        // Stops the staff channel. cleanup clears the global connection it was stored in.
        QCoro::waitFor(staff->stop());
    }

    void senzaCanaleFallisceComeCanale()
    {
        // Without a global connection, a call that takes no channel must fail with Motivo::Canale.
        DatiGlobali::connessione.reset();
        const tk::Esito<Json> r = QCoro::waitFor(chiediElenco(Comando(QStringLiteral("get_prova"))));
        QVERIFY(!r);
        QCOMPARE(motivo(r), Motivo::Canale);
        // A channel failure is not "no result", and it still carries an error text.
        QVERIFY(!nessunRisultato(r));
        QVERIFY(!r.errore().isEmpty());
    }

    // What a page that shows "nothing" takes as nothing: refusals and empty answers, not
    // a channel failure nor junk.
    void nessunRisultatoSoloPerLeRisposteDiNulla()
    {
        // "no", an empty reply and "[]" count as nothing. "{}" and "[1]" do not.
        const QList<std::pair<QString, bool>> righe = {
            {QStringLiteral("no"), true}, {QString(), true}, {QStringLiteral("[]"), true},
            {QStringLiteral("{}"), false}, {QStringLiteral("[1]"), false}};
        for (const auto &[risposta, nulla] : righe) {
            // leggiElenco reads the text directly, with no server involved.
            const tk::Esito<Json> r = leggiElenco(risposta);
            QVERIFY2(nessunRisultato(r) == nulla, qPrintable(risposta));
        }
    }
};

// Generates main for the test class. The .moc include is needed because the Q_OBJECT class is
// defined in this .cpp file.
QTEST_MAIN(TestComando)
#include "tst_comando.moc"
