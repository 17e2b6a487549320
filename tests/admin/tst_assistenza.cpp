// The assistance login from the archers management with the real home shell and
// the club server on loopback: the session acting for the member, the failure
// roads that must leave the administrator's session, and the channel's re-login
// during assistance.
#include "../shell/ambiente_shell.h"
#include "../supporto/schermata_prova.h"

#include "admin/gestione_arcieri_page.h"
#include "allenamenti_archivio.h"
#include "connessione.h"
#include "dati_globali.h"
#include "home.h"

#include "toolkit/messaggi.h"
#include "toolkit/overlay.h"
#include "toolkit/spinner.h"

#include <QDir>
#include <QAbstractButton>
#include <QLabel>

using namespace std::chrono_literals;

namespace {

// Drives the administrator's access as a member end to end, against the real Home shell and a
// loopback club server. init logs the administrator in on a live connection, stores that session
// in DatiGlobali, opens Home, pushes the archers management page, then empties the server's
// command log so each test reads only its own traffic. Each test calls accediCome for card 5811
// and checks the switched session or a full return to the administrator. It does so through the
// command log, the records the server stored, the visible labels and the message bars. Scripted
// replies (rispostaFissa) and connection drops (chiudiDopoRicezione) pick the failure branch and
// last until cleared with std::nullopt or until cleanup destroys the environment.
const QString admin = QStringLiteral("100008");
const QString passwordAdmin = QStringLiteral("admin123");
// The two server records differ in name and in the last vet entry, so a search in a dumped record
// or in the local copy tells whose data was written.
const char *recordAdmin = R"({"tessera":"100008","nome":"Marco","cognome":"Ferri","Archi":[],"vet":[[],[],[],"admin"]})";
const char *recordSocio = R"({"tessera":"5811","nome":"Anna","cognome":"Bianchi","Archi":[],"vet":[[],[],[],"socio"]})";

} // namespace

class TstAssistenza : public QObject
{
    Q_OBJECT
private:
    // Recreated by every init and destroyed by cleanup, so server state, scripted replies and the
    // window never carry from one test to the next.
    std::unique_ptr<prova::Ambiente> amb;
    // Created as init's last step, so contiene only matches what the test body itself writes.
    std::unique_ptr<tk::CatturaConsole> console;
    // Owned by the navigator once pushed; on the panel profondita() is 2, on Home it is 1.
    GestioneArcieriPage *pagina = nullptr;

    // The commands the server received since the last svuotaComandiRicevuti, in arrival order.
    QStringList comandi() const { return amb->server.comandiRicevuti(); }
    // Texts of the message bars the overlay holds right now, oldest first.
    QStringList barre() const
    {
        QStringList t;
        for (tk::BarraMessaggio *b : tk::Overlay::di(amb->finestra.get())->barre())
            t.append(b->testo());
        return t;
    }
    // Only a visible label counts, so a title left hidden by a rebuilt shell reads as no
    // assistance; the match includes the leading blank.
    bool titoloAssistenza() const
    {
        for (QLabel *l : amb->finestra->findChildren<QLabel *>())
            if (l->isVisible() && l->text() == QStringLiteral(" MODALITÀ ASSISTENZA"))
                return true;
        return false;
    }
    // Reads the record stored on the server, not the session's copy, and returns its vet as JSON
    // text, so a substring check tells whether a value reached that card.
    QString vetSalvato(const QString &tessera) const
    {
        return QString::fromStdString(Json::parse(amb->server.record(tessera))["vet"].dump());
    }
    void schermata(const QString &nome) { prova::schermata(amb->finestra.get(), nome, {.attesa = 0ms}); }
    // Waits up to 10 s for the shared connection to finish its work (retries and re-logins
    // included) before a test reads the session.
    void attendiLibero()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!DatiGlobali::connessione->isOccupato(), 10000);
    }

private slots:
    // Performs by hand the login that the app's own start would do, so Home opens already signed
    // in as the administrator with roles "A_".
    void init()
    {
        amb = std::make_unique<prova::Ambiente>();
        QString errore;
        QVERIFY2(amb->avvia(&errore), qPrintable(errore));
        amb->server.aggiungiArciere(admin, passwordAdmin, "A_", recordAdmin);
        amb->server.aggiungiArciere("5811", "socio", "Gb_", recordSocio);
        // The callback ignores every notice; only the replies to send matter here.
        auto c = std::make_shared<Connessione>([](const QString &) {}, amb->server.indirizzo().toString());
        QCoro::waitFor(c->start());
        const QString ruoli = QCoro::waitFor(c->send("login_v2||" + admin + "||" + passwordAdmin));
        QCOMPARE(ruoli, QString("A_"));
        // The credentials kept on the connection are what the re-login after a drop uses, which
        // later tests expect as "login||100008||***".
        c->utente = admin;
        c->password = passwordAdmin;
        DatiGlobali::connessione = c;
        DatiGlobali::ruoliUtente = ruoli;
        DatiGlobali::tesseraUtente = admin;
        DatiGlobali::ultimaModifica = QCoro::waitFor(c->send("get_data"));
        DatiGlobali::arciere = *json::decodifica(QCoro::waitFor(c->send("get_all")));
        // Writes the administrator's record as the local copy; tests read it back through
        // Preferenze "arciere_json" to prove assistance never overwrote it.
        QVERIFY(DatiGlobali::salvaDatiLocale());
        amb->apri(new Home);
        // Home's start-up requests must have arrived before the log is emptied at the end of init,
        // or they would appear inside a test's expected sequence.
        QTRY_VERIFY_WITH_TIMEOUT(comandi().contains("get_messaggi_bacheca||2||0||None"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(comandi().contains("get_hash_foto_profilo"), 10000);
        attendiLibero();
        pagina = new GestioneArcieriPage;
        amb->navigatore->push(pagina);
        QTRY_VERIFY_WITH_TIMEOUT(!pagina->caricamento(), 10000);
        attendiLibero();
        // From here the log starts empty, so comandi().mid(0, 4) in a test begins at login_admin.
        amb->server.svuotaComandiRicevuti();
        console = std::make_unique<tk::CatturaConsole>();
    }
    void cleanup()
    {
        console.reset();
        amb.reset();
    }

    void accessoComeSocio()
    {
        // Success path: the server switches to the member, the session reloads stamp and record,
        // sends the stamp back, and the navigator returns to Home.
        pagina->accediCome("5811", "Bianchi");
        QTRY_COMPARE(DatiGlobali::tesseraAdminAssistenza, std::optional<QString>(admin));
        QTRY_COMPARE(amb->navigatore->profondita(), 1);
        // The member's stamp as the server holds it, expected both as the value sent back and as
        // the session's ultimaModifica.
        const QString stamp = amb->server.stamp("5811");
        QCOMPARE(comandi().mid(0, 4), (QStringList{"login_admin||5811", "get_data", "get_all",
                                                   "set_ultimo_aggiornamento_del_client||" + stamp}));
        QCOMPARE(DatiGlobali::tesseraUtente, std::optional<QString>("5811"));
        QCOMPARE(DatiGlobali::ruoliUtente, QString("Gb_"));
        QCOMPARE(json::testo(DatiGlobali::arciere, "nome"), QString("Anna"));
        QCOMPARE(DatiGlobali::ultimaModifica, stamp);
        // The connection keeps the administrator's credentials and only records the assisted card.
        QCOMPARE(DatiGlobali::connessione->tesseraAssistita, std::optional<QString>("5811"));
        QCOMPARE(DatiGlobali::connessione->utente, admin);
        QTRY_VERIFY(barre().contains("Accesso effettuato come Bianchi"));
        QTRY_VERIFY(titoloAssistenza());
        attendiLibero();
        schermata("home_assistenza");
        // Back on Home never reaches the panel.
        QVERIFY(!amb->navigatore->indietro());
        QCOMPARE(amb->navigatore->profondita(), 1);

        // A score saved during assistance reaches the member, never the local copy.
        DatiGlobali::arciere["vet"][1].push_back(Json{{"data", "2026-01-01"}});
        const ArchivioAllenamenti::EsitoSalvataggio esito = QCoro::waitFor(ArchivioAllenamenti::salvaVet(false));
        QVERIFY2(esito.errore.isEmpty(), qPrintable(esito.errore));
        QVERIFY(vetSalvato("5811").contains("2026-01-01"));
        QVERIFY(!vetSalvato(admin).contains("2026-01-01"));
        const QString locale = Preferenze::testo("arciere_json").value_or(QString());
        QVERIFY(locale.contains("Marco") && !locale.contains("Anna") && !locale.contains("2026-01-01"));
    }

    void guasto_accessoRifiutatoLasciavaIlServerSulSocio_data()
    {
        QTest::addColumn<QString>("comando");
        QTest::addColumn<QString>("risposta");
        // The console column, when not empty, is text the log must contain; when empty, the log
        // must not contain the access error.
        QTest::addColumn<QString>("console");   // "" = none expected
        QTest::newRow("login_admin no") << "login_admin" << "no" << "";
        QTest::newRow("get_all no") << "get_all" << "no" << "";
        QTest::newRow("get_all empty") << "get_all" << "" << "";
        QTest::newRow("get_all not JSON") << "get_all" << "{x" << "Errore accesso temporaneo: ";
        QTest::newRow("get_all a list") << "get_all" << "[1]" << "Errore accesso temporaneo: ";
        QTest::newRow("get_data no") << "get_data" << "no" << "Errore accesso temporaneo: ";
        QTest::newRow("get_all of another card") << "get_all" << R"({"tessera":"4711","nome":"Altro"})"
                                                 << "Errore accesso temporaneo: ";
    }
    // Each row scripts one reply. A refused login_admin stops before get_data. Every later failure
    // happens after the server switched to the member, so the session must log in again as the
    // administrator. In both cases nothing of the member reaches DatiGlobali and the panel stays
    // open.
    void guasto_accessoRifiutatoLasciavaIlServerSulSocio()
    {
        QFETCH(QString, comando);
        QFETCH(QString, risposta);
        QFETCH(QString, console);
        // Snapshots taken before the attempt; after any failure the session must equal them
        // exactly.
        const Json prima = DatiGlobali::arciere;
        const QString stampPrima = DatiGlobali::ultimaModifica;
        amb->server.rispostaFissa(comando, risposta);
        pagina->accediCome("5811", "Bianchi");
        if (comando == "login_admin") {
            QTRY_VERIFY(barre().contains("Impossibile accedere al profilo."));
            QVERIFY(!comandi().contains("get_data"));
        } else {
            // The server acts for the administrator again.
            QTRY_VERIFY(comandi().contains("login||" + admin + "||***"));
        }
        attendiLibero();
        QVERIFY(!tk::SpinnerModale::di(amb->finestra.get()));
        QVERIFY(!DatiGlobali::tesseraAdminAssistenza);
        QVERIFY(!DatiGlobali::connessione->tesseraAssistita);
        QCOMPARE(DatiGlobali::tesseraUtente, std::optional<QString>(admin));
        QCOMPARE(DatiGlobali::ruoliUtente, QString("A_"));
        QVERIFY(DatiGlobali::arciere == prima);
        QCOMPARE(DatiGlobali::ultimaModifica, stampPrima);
        QCOMPARE(amb->navigatore->profondita(), 2);
        if (console.isEmpty())
            QVERIFY(!this->console->contiene("Errore accesso temporaneo"));
        else
            QVERIFY(this->console->contiene(console));
        // With the script cleared, a fresh get_data must return the administrator's stamp, proving
        // the server session itself is the administrator's again.
        amb->server.rispostaFissa(comando, std::nullopt);
        QCOMPARE(QCoro::waitFor(DatiGlobali::connessione->send("get_data")), amb->server.stamp(admin));
    }

    void guasto_cadutaDopoIlCambioLasciavaLAssistenza()
    {
        // The drop at the stamp and again at its resend: the session goes back.
        const Json prima = DatiGlobali::arciere;
        const QString stampPrima = DatiGlobali::ultimaModifica;
        // The count 2 closes the connection on the stamp and again on its resend, so the retry
        // also fails and the rollback runs.
        amb->server.chiudiDopoRicezione("set_ultimo_aggiornamento_del_client", 2);
        pagina->accediCome("5811", "Bianchi");
        // Longer timeout because the path goes through two reconnects before it gives up.
        QTRY_VERIFY_WITH_TIMEOUT(console->contiene("Errore accesso temporaneo: "), 20000);
        attendiLibero();
        QVERIFY(!DatiGlobali::tesseraAdminAssistenza);
        QVERIFY(!DatiGlobali::connessione->tesseraAssistita);
        QCOMPARE(DatiGlobali::tesseraUtente, std::optional<QString>(admin));
        QCOMPARE(DatiGlobali::ruoliUtente, QString("A_"));
        QVERIFY(DatiGlobali::arciere == prima);
        QCOMPARE(DatiGlobali::ultimaModifica, stampPrima);
        QCOMPARE(QCoro::waitFor(DatiGlobali::connessione->send("get_data")), amb->server.stamp(admin));
    }

    void guasto_uscitaSenzaRecordLasciavaIlSocioSulCanaleAdmin()
    {
        pagina->accediCome("5811", "Bianchi");
        QTRY_VERIFY(titoloAssistenza());
        attendiLibero();
        // "Esci": the login back succeeds, the administrator's record does not come.
        amb->server.rispostaFissa("get_all", "no");
        // The title bar's action is shown once the shell's rebuild is laid out.
        const auto pulsanteEsci = [this]() -> QAbstractButton * {
            for (QAbstractButton *b : amb->finestra->findChildren<QAbstractButton *>())
                if (b->isVisible() && b->text().contains("Esci"))
                    return b;
            return nullptr;
        };
        QAbstractButton *esci = nullptr;
        // QTRY repeats the search until the rebuilt title bar shows the button.
        QTRY_VERIFY((esci = pulsanteEsci()));
        esci->click();
        // With the reload refused, the session still leaves assistance and keeps the
        // administrator's card and record already in memory.
        QTRY_VERIFY(console->contiene("Errore uscita assistenza: "));
        attendiLibero();
        QVERIFY(!DatiGlobali::tesseraAdminAssistenza);
        QCOMPARE(DatiGlobali::tesseraUtente, std::optional<QString>(admin));
        QCOMPARE(json::testo(DatiGlobali::arciere, "nome"), QString("Marco"));
        // A change now reaches the administrator's own record, as the session shows it.
        amb->server.rispostaFissa("get_all", std::nullopt);
        const QString vetSocio = vetSalvato("5811");
        DatiGlobali::arciere["vet"][1].push_back(Json{{"data", "dopo"}});   // the note (vet[3]) is the instructor's
        QCoro::waitFor(ArchivioAllenamenti::salvaVet(false));
        QVERIFY(vetSalvato(admin).contains("dopo"));
        QCOMPARE(vetSalvato("5811"), vetSocio);
    }

    void guasto_riconnessioneInAssistenzaScrivevaNellAdmin()
    {
        pagina->accediCome("5811", "Bianchi");
        QTRY_VERIFY(titoloAssistenza());
        attendiLibero();
        const QString vetAdmin = vetSalvato(admin);
        // A dropped set_vet: the re-login acts for the member again before the resend.
        amb->server.svuotaComandiRicevuti();
        // The server closes the connection once, after receiving the set_vet sent here.
        amb->server.chiudiDopoRicezione("set_vet");
        DatiGlobali::arciere["vet"][1].push_back(Json{{"data", "ripreso"}});
        ArchivioAllenamenti::EsitoSalvataggio esito = QCoro::waitFor(ArchivioAllenamenti::salvaVet(false));
        // The whole vet made before the reconnection is not resent blindly: the session
        // road reloads the member's record first, then sends the change again.
        QTRY_VERIFY(vetSalvato("5811").contains("ripreso"));
        attendiLibero();
        QStringList dopo = comandi();
        // Dropped so the indexes below see only the save's own sequence.
        dopo.removeAll("get_hash_foto_profilo");
        QVERIFY(dopo[0].startsWith("set_vet||"));
        // Order expected: the dropped set_vet, the re-login as administrator, the switch back to
        // the member, and a final set_vet after the record reload.
        QCOMPARE(dopo.mid(1, 2), (QStringList{"login||" + admin + "||***", "login_admin||5811"}));
        QVERIFY(dopo.last().startsWith("set_vet||"));
        // The administrator's stored vet is byte for byte what it was before the save.
        QCOMPARE(vetSalvato(admin), vetAdmin);
        QVERIFY(titoloAssistenza());

        // The member refused at the next re-login: nothing resent, assistance left.
        amb->server.svuotaComandiRicevuti();
        // Second half: the same drop, but the switch back to the member is refused, so the change
        // must not be sent again.
        amb->server.rispostaFissa("login_admin", "no");
        amb->server.chiudiDopoRicezione("set_vet");
        DatiGlobali::arciere["vet"][1].push_back(Json{{"data", "perso"}});
        esito = QCoro::waitFor(ArchivioAllenamenti::salvaVet(false));
        QVERIFY(!esito.errore.isEmpty());
        QTRY_VERIFY(barre().contains("Assistenza interrotta: la connessione è stata ristabilita come amministratore."));
        QCOMPARE(comandi().count("login_admin||5811"), 1);
        // Only the first, dropped set_vet; none follows the refused login_admin.
        QCOMPARE(comandi().filter("set_vet||").size(), 1);
        QVERIFY(!DatiGlobali::tesseraAdminAssistenza);
        QVERIFY(!DatiGlobali::connessione->tesseraAssistita);
        QCOMPARE(DatiGlobali::tesseraUtente, std::optional<QString>(admin));
        QCOMPARE(DatiGlobali::ruoliUtente, QString("A_"));
        QTRY_COMPARE(json::testo(DatiGlobali::arciere, "nome"), QString("Marco"));
        QTRY_VERIFY(!titoloAssistenza());
        attendiLibero();
        // The session reloaded the administrator's own stamp from the server.
        QCOMPARE(DatiGlobali::ultimaModifica, amb->server.stamp(admin));
        QCOMPARE(vetSalvato(admin), vetAdmin);
        QVERIFY(!vetSalvato("5811").contains("perso"));
        QVERIFY(!vetSalvato(admin).contains("perso"));
        schermata("home_assistenza_persa");
    }

    // Mended: assistance lost during a save, the save's local copy stored the member's
    // record as the administrator's, and without the administrator's record the session
    // went on with it. Now the session is the administrator's own local copy at once.
    void guasto_assistenzaPersaScrivevaIlSocioNellaCopiaAdmin()
    {
        pagina->accediCome("5811", "Bianchi");
        QTRY_VERIFY(titoloAssistenza());
        attendiLibero();
        // The member switch and the administrator's record reload are both refused, so the session
        // can only fall back on the administrator's local copy.
        amb->server.rispostaFissa("login_admin", "no");
        amb->server.rispostaFissa("get_all", "no");
        amb->server.chiudiDopoRicezione("set_vet");
        DatiGlobali::arciere["vet"][1].push_back(Json{{"data", "perso"}});
        const ArchivioAllenamenti::EsitoSalvataggio esito = QCoro::waitFor(ArchivioAllenamenti::salvaVet(false));
        QVERIFY(!esito.errore.isEmpty());
        QTRY_VERIFY(barre().contains("Assistenza interrotta: la connessione è stata ristabilita come amministratore."));
        QTRY_VERIFY(console->contiene("Dati amministratore non ricaricati, uso la copia locale: "));
        QVERIFY(!DatiGlobali::tesseraAdminAssistenza);
        QVERIFY(!DatiGlobali::connessione->tesseraAssistita);
        QCOMPARE(DatiGlobali::tesseraUtente, std::optional<QString>(admin));
        QCOMPARE(DatiGlobali::ruoliUtente, QString("A_"));
        QCOMPARE(json::testo(DatiGlobali::arciere, "nome"), QString("Marco"));
        QTRY_VERIFY(!titoloAssistenza());
        attendiLibero();
        QVERIFY(!vetSalvato(admin).contains("perso"));
        // The local copy still holds the administrator's record and nothing of the member's.
        const QString locale = Preferenze::testo("arciere_json").value_or(QString());
        QVERIFY(locale.contains("Marco") && !locale.contains("Anna"));
    }
};

QTEST_MAIN(TstAssistenza)
#include "tst_assistenza.moc"
