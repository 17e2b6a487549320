// The staff screens against the club server on loopback: the panel by roles, the
// archers list, the add and delete dialogs, the actions sheet, the certificate
// save, and the rights the server checks for every administration command.
#include "admin_page.h"
#include "admin/gestione_arcieri_page.h"
#include "admin/gestione_atleti_admin_page.h"
#include "connessione.h"
#include "dati_globali.h"
#include "riga_tessera.h"
#include "allenamenti_archivio.h"

#include "toolkit/campo_testo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/foglio_inferiore.h"
#include "toolkit/messaggi.h"
#include "toolkit/overlay.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"

#include <elenco_prova.h>
#include <schermata_prova.h>
#include <sessione_prova.h>
#include <tastiera_prova.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <QCalendarWidget>
#include <QPushButton>
#include <QFile>

using namespace std::chrono_literals;

namespace {

// The administrator's card and password for the shared session. initTestCase registers this archer
// with role token "A_", and later tests use it as the logged-in user's own card.
const QString admin = QStringLiteral("100008");
const QString passwordAdmin = QStringLiteral("admin123");

// Builds the JSON record the server stores for an archer: card, first name and surname. The card
// is kept as a string, so "00123" keeps its leading zeros.
Json record(const QString &tessera, const char *nome, const char *cognome)
{
    return Json{{"tessera", tessera.toStdString()}, {"nome", nome}, {"cognome", cognome}};
}

// Shorthand over prova::visibile that finds a visible widget of type W by object name. Tests poll
// it inside QTRY_VERIFY until a dialog or sheet appears or disappears.
template<typename W = QWidget>
W *aperto(QWidget *radice, const QString &nome)
{
    return prova::visibile<W>(radice, nome);
}

// Collects the "titolo" property of each visible card named "cardArea", in findChildren order.
// Hidden cards are skipped, so the list holds only the areas the current roles show.
QStringList titoliCard(QWidget *radice)
{
    QStringList t;
    for (auto *c : radice->findChildren<tk::Card *>("cardArea"))
        if (c->isVisible())
            t.append(c->property("titolo").toString());
    return t;
}

// The cards of the shown archers' list, read through its model.
QStringList tessereMostrate(QWidget *radice)
{
    return prova::chiavi(prova::elenco(radice, QStringLiteral("elencoArcieri")));
}

} // namespace

// All slots share one session, one loopback server and one window. Each slot pushes its own page,
// and cleanup brings everything back to the first page with no canned replies. This lets slots run
// in sequence without leaking dialogs or fixed answers into one another.
class TstPagine : public QObject
{
    Q_OBJECT
private:
    // Owns the loopback server, the main window and the navigator. It is created once in
    // initTestCase and reset in cleanupTestCase after the session is closed.
    std::unique_ptr<prova::SessioneProva> s;
    // Captures console lines. Tests use it to check logged errors and to check that no generated
    // password is ever printed.
    std::unique_ptr<tk::CatturaConsole> console;

    // Saves a screenshot of the whole window under the given name with no extra wait. It is taken
    // only once no modal spinner remains on the window, so images never show a page still loading.
    void schermata(const QString &nome)
    {
        QWidget *w = s->finestra.get();
        prova::schermata(w, nome, {.dimensioni = true, .attesa = 0ms, .pronta = [w] { return !tk::SpinnerModale::di(w); }});
    }

    // Pushes a fresh page of type P onto the navigator and returns it. The test keeps only a raw
    // pointer, and that pointer is used only until chiudiTutto pops the page.
    template<typename P>
    P *apri()
    {
        auto *p = new P;
        s->navigatore->push(p);
        return p;
    }
    // Closes the top modal repeatedly until none remain, then every message bar, then pops every
    // page above the first. The final QTRY_COMPARE waits until the overlay really counts zero
    // modals, so the next step starts from an empty overlay.
    void chiudiTutto()
    {
        while (auto *m = tk::Overlay::di(s->finestra.get())->modaleInCima())
            m->chiudi();
        tk::BarraMessaggio::chiudiTutte(s->finestra.get());
        s->navigatore->chiudiFinoAlPrimo();
        QTRY_COMPARE(tk::Overlay::di(s->finestra.get())->numeroModali(), 0);
    }
    // Seeds six archers. Three are plain members, "100009" is another administrator (A_), "100004"
    // holds Ga_, and "100001" has its own password. Later slots rely on these cards, for example
    // 00123 for deletion and 100009 as a protected administrator.
    void seminaSoci()
    {
        s->server.aggiungiArciere("4711", "x", "", record("4711", "Mario", "Rossi").dump());
        s->server.aggiungiArciere("5811", "x", "", record("5811", "Anna", "Bianchi").dump());
        s->server.aggiungiArciere("00123", "x", "", record("00123", "Luca", "Verdi").dump());
        s->server.aggiungiArciere("100009", "x", "A_", record("100009", "Laura", "Pellegrini").dump());
        s->server.aggiungiArciere("100004", "x", "Ga_", record("100004", "Sara", "Neri").dump());
        s->server.aggiungiArciere("100001", "atleta123", "", record("100001", "Piero", "Atleta").dump());
    }

private slots:
    // The order of steps matters. The server must run before archers are added, and the admin
    // record must exist before the session logs in. Roles and console capture are set only after
    // login. Animations are turned off so QTRY waits and screenshots do not depend on transitions.
    void initTestCase()
    {
        s = std::make_unique<prova::SessioneProva>(admin, passwordAdmin);
        QString errore;
        const Json r = record(admin, "Marco", "Ferri");
        QVERIFY2(s->avviaServer(r, &errore), qPrintable(errore));
        s->server.aggiungiArciere(admin, passwordAdmin, "A_", r.dump());
        seminaSoci();
        QVERIFY2(s->apriSessione(r, QSize(420, 760), &errore), qPrintable(errore));
        DatiGlobali::ruoliUtente = "A_";
        console = std::make_unique<tk::CatturaConsole>();
        tk::GestoreTema::istanza().impostaAnimazioni(false);
    }
    void cleanupTestCase()
    {
        s->chiudiSessione();
        s.reset();
    }
    // Runs after every slot. It closes dialogs and pages, clears each canned reply (nullopt lets
    // the server answer normally again), and restores the administrator's "A_" roles that pannello
    // and other slots overwrite.
    void cleanup()
    {
        chiudiTutto();
        s->server.rispostaFissa("get_tessere", std::nullopt);
        s->server.rispostaFissa("get_ruoli", std::nullopt);
        s->server.rispostaFissa("set_ruoli", std::nullopt);
        s->server.rispostaFissa("get_foto_profilo_arciere_for_admin", std::nullopt);
        s->server.rispostaFissa("get_new_password", std::nullopt);
        s->server.rispostaFissa("new_arciere", std::nullopt);
        DatiGlobali::ruoliUtente = "A_";
    }

    // Each row gives a role string, the card titles expected in order, and the layout pattern.
    // Both rows holding A_ expect the same eight titles and the same pattern, so the order of
    // tokens in the role string does not change the panel.
    void pannello_data()
    {
        QTest::addColumn<QString>("ruoli");
        QTest::addColumn<QStringList>("titoli");
        QTest::addColumn<QString>("disposizione");   // top to bottom: C a card, - a fixed gap
        const QString all = "Gestione Allenamenti", allg = "Allegati Allenamenti";
        const QStringList amministratore = {"Gestione Arcieri (Admin)", "Gestione Campi e Dati", "Gestione Gare",
                                            "Bacheca Societaria", "Gestione Magazzino", all, allg, "Gestione Contabilità"};
        QTest::newRow("C_") << "C_" << QStringList{"Gestione Contabilità"} << QStringLiteral("--C");
        QTest::newRow("Am_Ga_") << "Am_Ga_" << QStringList{"Aggiungi / Rimuovi Atleta", "Profili Atleti", all, allg} << QStringLiteral("C--CC");
        QTest::newRow("A_Am_Ga_") << "A_Am_Ga_" << amministratore << QStringLiteral("C-CCCC-CC");
        QTest::newRow("Ga_A_") << "Ga_A_" << amministratore << QStringLiteral("C-CCCC-CC");
        QTest::newRow("Am_") << "Am_" << QStringList{"Profili Atleti", all, allg} << QStringLiteral("--CC");
        QTest::newRow("Gg_Gb_") << "Gg_Gb_" << QStringList{"Gestione Gare", "Bacheca Societaria"} << QStringLiteral("-CC-");
    }
    // The two gaps keep the places of the hidden cards for every user: an
    // instructor's areas stand as low as an administrator's.
    void pannello()
    {
        QFETCH(QString, ruoli);
        DatiGlobali::ruoliUtente = ruoli;
        apri<AdminPage>();
        // Polls until at least one visible card exists, so titles are compared only after the page
        // has filled in its cards.
        QTRY_VERIFY(!titoliCard(s->finestra.get()).isEmpty());
        QTEST(titoliCard(s->finestra.get()), "titoli");
        // Gaps are widgets named "spazioFisso". At least one must be visible with a positive
        // height, and its parent's layout is the column scanned below.
        QWidget *spazio = s->finestra->findChild<QWidget *>(QStringLiteral("spazioFisso"));
        QVERIFY(spazio && spazio->isVisible() && spazio->height() > 0);
        QString disposizione;
        QLayout *colonna = spazio->parentWidget()->layout();
        // Walks the column top to bottom, writing '-' for each visible gap and 'C' for each
        // visible card. Hidden widgets and other items add nothing. For "C_", the result "--C"
        // means both gaps sit above the single card.
        for (int i = 0; i < colonna->count(); ++i) {
            QWidget *w = colonna->itemAt(i)->widget();
            if (w && w->isVisible() && w->objectName() == QLatin1String("spazioFisso"))
                disposizione += '-';
            else if (w && w->isVisible() && qobject_cast<tk::Card *>(w))
                disposizione += 'C';
        }
        QTEST(disposizione, "disposizione");
        if (ruoli == "A_Am_Ga_")
            schermata("pannello_admin");
        if (ruoli == "Am_Ga_")
            schermata("pannello_am_ga");
    }

    // Tab in a list of archers: the back arrow and the search before the rows, a card's
    // button right after its card, the floating button last.
    void ordineTabElenco()
    {
        auto *p = apri<GestioneArcieriPage>();
        QTRY_VERIFY(!tessereMostrate(s->finestra.get()).isEmpty());
        // Waits for the page itself to hold focus, so the Tab walk starts from the page and not
        // from a widget focused earlier.
        QTRY_COMPARE(p->window()->focusWidget(), static_cast<QWidget *>(p));
        // giroTab returns the object names reached by pressing Tab in sequence. The expected
        // string fixes the whole cycle, with nothing extra between the list and the floating
        // button.
        QCOMPARE(prova::giroTab().join(' '), QStringList({"tkIndietro", "campoRicerca", "elencoArcieri",
                                                          "elencoArcieri#azioni", "tkPulsanteFlottante"})
                                                 .join(' '));
    }

    void filtro()
    {
        // The third row has card "0" and an extra null field. The expectation below shows it is
        // left out, so only two archers are shown.
        s->server.rispostaFissa("get_tessere", R"([["4711","Rossi","Mario"],["5811","Bianchi","Anna"],["0","base","base",null]])");
        auto *p = apri<GestioneArcieriPage>();
        QTRY_COMPARE(tessereMostrate(s->finestra.get()), QStringList({"4711", "5811"}));
        // The page's own list also holds two entries, so the "0" row is dropped when the data
        // loads, not merely hidden by the filter.
        QCOMPARE(p->arcieri().size(), size_t(2));
        // Sets the search text, lets the event loop run the filter, and returns how many archers
        // pass it.
        auto conta = [&](const QString &q) {
            p->campoRicerca()->setText(q);
            QCoreApplication::processEvents();
            return int(p->arcieriFiltrati().size());
        };
        // A first-name-then-surname query finds nothing here, while a single surname does, so a
        // query is not matched across the two fields in that order.
        QCOMPARE(conta("Mario Rossi"), 0);
        // A query of only spaces counts as empty: both archers pass and the counter reads
        // "Trovati: 2".
        QCOMPARE(conta("  "), 2);
        QTRY_COMPARE(prova::testoVisibile<QLabel>(s->finestra.get(), "trovati"), QString("Trovati: 2"));
        QCOMPARE(aperto<QLabel>(s->finestra.get(), "arcieriTotali")->text(), QString("Arcieri totali: 2"));
        // "11" matches both 4711 and 5811, so cards are searched by substring. "ROSSI" then
        // matches one surname regardless of case.
        QCOMPARE(conta("11"), 2);
        QCOMPARE(conta("ROSSI"), 1);
        QTRY_COMPARE(tessereMostrate(s->finestra.get()), QStringList({"4711"}));
        schermata("lista_ricerca");
    }

    void risposte()
    {
        console->svuota();
        // A JSON object instead of a list of rows: GestioneArcieriPage logs that the reply was
        // ignored and still leaves the loading state.
        s->server.rispostaFissa("get_tessere", R"({"a":1})");
        auto *p = apri<GestioneArcieriPage>();
        QTRY_VERIFY(!p->caricamento());
        QVERIFY(console->contiene(R"(Risposta ignorata perché non è un JSON valido: {"a":1})"));
        chiudiTutto();
        // GestioneAtletiAdminPage, given the same object, logs a loading error instead, and also
        // stops loading.
        auto *a = apri<GestioneAtletiAdminPage>();
        QTRY_VERIFY(!a->caricamento());
        QVERIFY(console->contiene("Errore caricamento arcieri: "));
        chiudiTutto();
        // A "no" reply leaves the athletes page with an empty list and a total of 0.
        s->server.rispostaFissa("get_tessere", "no");
        a = apri<GestioneAtletiAdminPage>();
        QTRY_VERIFY(!a->caricamento());
        QTRY_COMPARE(prova::testoVisibile<QLabel>(s->finestra.get(), "arcieriTotali"), QString("Arcieri totali: 0"));
        chiudiTutto();
        // A row whose card is a number is still read, and shown as the text "4711".
        s->server.rispostaFissa("get_tessere", R"([[4711,"Rossi","Mario"]])");
        apri<GestioneArcieriPage>();
        QTRY_COMPARE(tessereMostrate(s->finestra.get()), QStringList({"4711"}));
    }

    // A tap on a row or on its dots opens that archer's actions; the athletes
    // manager's red bin asks to delete that archer.
    void righeApronoLeAzioni()
    {
        // Two fixed rows, so row 1 is always Anna with card 5811.
        s->server.rispostaFissa("get_tessere", R"([["4711","Rossi","Mario"],["5811","Bianchi","Anna"]])");
        auto *p = apri<GestioneArcieriPage>();
        QTRY_COMPARE(tessereMostrate(s->finestra.get()), QStringList({"4711", "5811"}));
        tk::ElencoSchede *e = p->elenco();
        const QModelIndex anna = e->model()->index(1, 0);
        // The first pass clicks the row body, 100 px left of centre and away from its buttons. The
        // second pass clicks the row's "azioni" button. Both must open the sheet for that same
        // archer.
        for (const QString &pulsante : {QString(), QStringLiteral("azioni")}) {
            QTest::mouseClick(e->viewport(), Qt::LeftButton, {},
                              pulsante.isEmpty() ? e->visualRect(anna).center() - QPoint(100, 0)
                                                 : e->rettangoloPulsante(anna, pulsante).center());
            tk::FoglioInferiore *f = nullptr;
            QTRY_VERIFY((f = aperto<tk::FoglioInferiore>(s->finestra.get(), "foglioAzioni")));
            QStringList testi;
            for (auto *l : f->findChildren<QLabel *>())
                testi << l->text();
            QVERIFY2(testi.contains("Tessera: 5811"), qPrintable(testi.join('|')));
            // The sheet is closed and its absence awaited, so the next pass finds a newly opened
            // sheet rather than this one.
            f->chiudi();
            QTRY_VERIFY(!aperto<tk::FoglioInferiore>(s->finestra.get(), "foglioAzioni"));
        }
        chiudiTutto();
        auto *a = apri<GestioneAtletiAdminPage>();
        QTRY_COMPARE(tessereMostrate(s->finestra.get()), QStringList({"4711", "5811"}));
        e = a->elenco();
        // The card itself does nothing; the bin opens the dialog for its archer.
        QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, e->visualRect(e->model()->index(1, 0)).center() - QPoint(100, 0));
        QCoreApplication::processEvents();
        // processEvents gives a dialog the chance to appear before asserting that none did.
        QVERIFY(!aperto<tk::Dialogo>(s->finestra.get(), "dialogoElimina"));
        QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, e->rettangoloPulsante(e->model()->index(1, 0), "elimina").center());
        tk::Dialogo *d = nullptr;
        QTRY_VERIFY((d = aperto<tk::Dialogo>(s->finestra.get(), "dialogoElimina")));
        // The confirmation field's placeholder shows the card the user must type. It reads 5811,
        // proving the bin opened the dialog for row 1 and not row 0.
        QCOMPARE(d->findChild<tk::CampoTesto *>("campoConferma")->editor()->placeholderText(), QString("5811"));
    }

    void aggiunta()
    {
        auto *p = apri<GestioneArcieriPage>();
        QTRY_VERIFY(!p->caricamento());
        QCOMPARE(p->pulsanteFlottante()->etichetta(), QString("Aggiungi Atleta"));
        // Clears the command log, so the counts below include only commands from this dialog.
        s->server.svuotaComandiRicevuti();
        // Opening the dialog requests a password right away. The test reads it from the
        // "passwordGenerata" label and expects 10 characters.
        p->mostraDialogAggiungi();
        QLabel *pw = nullptr;
        QTRY_VERIFY((pw = aperto<QLabel>(s->finestra.get(), "passwordGenerata")));
        const QString prima = pw->text();
        QCOMPARE(prima.size(), 10);
        auto *d = aperto<tk::Dialogo>(s->finestra.get(), "dialogoAggiungi");
        auto campo = [&](const char *n) { return d->findChild<tk::CampoTesto *>(n); };
        auto *crea = d->findChild<QPushButton *>("pulsanteCrea");
        auto *errore = d->findChild<QLabel *>("erroreAggiungi");
        // An empty field sends nothing.
        campo("campoNome")->impostaTesto(" Mario ");
        crea->click();
        QTRY_COMPARE(errore->text(), QString("Attenzione: Completa tutti i campi."));
        // An existing card: a new password and the error, kept on a second "No".
        campo("campoCognome")->impostaTesto("De||Luca");
        campo("campoTessera")->impostaTesto("4711");
        // Each attempt on an existing card is refused. Each refusal fetches a new password and
        // shows the same error. The second pass checks the dialog stays usable and the button is
        // enabled again.
        for (int volta = 0; volta < 2; ++volta) {
            const QString vecchia = pw->text();
            crea->click();
            QTRY_VERIFY(pw->text() != vecchia);
            QTRY_COMPARE(errore->text(), QString("Errore: Tessera già presente.\nLa password è stata rigenerata."));
            QTRY_VERIFY(crea->isEnabled());
        }
        schermata("dialogo_aggiungi_errore");
        const QStringList ricevuti = s->server.comandiRicevuti();
        // Both attempts arrive as "new_arciere||Mario||De Luca||4711". The name is trimmed and the
        // "||" typed in the surname becomes a space, so a field cannot add another field to the
        // command.
        QCOMPARE(ricevuti.count("new_arciere||Mario||De Luca||4711"), 2);
        // Three password requests: one on opening and one after each of the two refusals.
        QCOMPARE(ricevuti.count("get_new_password"), 3);
        QVERIFY(!console->contiene(pw->text()));

        // A new card after a dropped connection: the password shown still pairs.
        const QString mostrata = pw->text();
        campo("campoTessera")->impostaTesto("4712");
        // The server drops the connection right after receiving new_arciere. The page still shows
        // success and lists 4712, and the login below proves the stored password matches the one
        // that was displayed.
        s->server.chiudiDopoRicezione("new_arciere");
        crea->click();
        QTRY_VERIFY(!aperto<tk::Dialogo>(s->finestra.get(), "dialogoAggiungi"));
        QTRY_COMPARE(prova::ultimaBarra(s->finestra.get()), QString("Atleta Mario aggiunto con successo!"));
        QTRY_VERIFY(tessereMostrate(s->finestra.get()).contains("4712"));
        // A separate connection logs in as 4712 with the displayed password. A result of nullopt
        // means no error.
        auto c = std::make_shared<Connessione>([](const QString &) {}, s->server.indirizzo().toString());
        QCOMPARE(QCoro::waitFor(prova::collega(c, "4712", mostrata)), std::nullopt);
        QCoro::waitFor(c->stop());
        const Json nuovo = Json::parse(s->server.record("4712"));
        QVERIFY(nuovo["cognome"] == Json("De Luca"));
        // No clear generated password in the database, the commands received or the console.
        QFile db(s->server.percorsoDatabase());
        QVERIFY(db.open(QIODevice::ReadOnly));
        QVERIFY(!db.readAll().contains(mostrata.toUtf8()));
        QVERIFY(!s->server.comandiRicevuti().join('\n').contains(mostrata));
        QVERIFY(!console->contiene(mostrata));
    }

    // A "no" from the server reaches the user. Before, the password dialogs showed "no"
    // as the new password, and a refused new card closed the dialog with "aggiunto con
    // successo!".
    void guasto_rifiutoPresoPerPasswordOSuccesso_data()
    {
        // The first two rows refuse the password request itself, from the reset dialog and from
        // the add dialog. The third row refuses only the creation command.
        QTest::addColumn<QString>("azione");
        QTest::addColumn<QString>("comando");   // the one answered "no"
        QTest::newRow("reimposta password") << "password" << "get_new_password";
        QTest::newRow("apri aggiunta") << "aggiunta" << "get_new_password";
        QTest::newRow("crea atleta") << "crea" << "new_arciere";
    }
    void guasto_rifiutoPresoPerPasswordOSuccesso()
    {
        QFETCH(QString, azione);
        QFETCH(QString, comando);
        auto *p = apri<GestioneArcieriPage>();
        QTRY_VERIFY(!p->caricamento());
        // For "crea", the dialog opens before the refusal is set up. Its password request
        // therefore gets a normal answer, and only new_arciere is refused.
        if (azione == "crea") {
            p->mostraDialogAggiungi();
            QTRY_VERIFY(aperto(s->finestra.get(), "dialogoAggiungi"));
        }
        // The canned "no" is set after the page has loaded, so get_tessere is not affected.
        s->server.rispostaFissa(comando, "no");
        s->server.svuotaComandiRicevuti();
        if (azione == "password") {
            p->mostraDialogPassword("5811", "Bianchi", "Anna");
            // A refused password request shows the refusal in a bar and leaves no password dialog
            // open.
            QTRY_COMPARE(prova::ultimaBarra(s->finestra.get()), QString("Operazione rifiutata dal server."));
            QVERIFY(!aperto(s->finestra.get(), "dialogoPassword"));
        } else if (azione == "aggiunta") {
            p->mostraDialogAggiungi();
            QTRY_COMPARE(prova::ultimaBarra(s->finestra.get()), QString("Operazione rifiutata dal server."));
            QVERIFY(!aperto(s->finestra.get(), "dialogoAggiungi"));
        } else {
            auto *d = aperto<tk::Dialogo>(s->finestra.get(), "dialogoAggiungi");
            d->findChild<tk::CampoTesto *>("campoNome")->impostaTesto("Nuovo");
            d->findChild<tk::CampoTesto *>("campoCognome")->impostaTesto("Socio");
            d->findChild<tk::CampoTesto *>("campoTessera")->impostaTesto("4799");
            auto *crea = d->findChild<QPushButton *>("pulsanteCrea");
            crea->click();
            // A refused creation keeps the dialog open with the message inside it. It re-enables
            // the button for another try and shows no bar.
            QTRY_COMPARE(d->findChild<QLabel *>("erroreAggiungi")->text(), QString("Operazione rifiutata dal server."));
            QTRY_VERIFY(crea->isEnabled());
            QVERIFY(aperto(s->finestra.get(), "dialogoAggiungi"));
            QVERIFY(prova::ultimaBarra(s->finestra.get()).isEmpty());
            QVERIFY(s->server.comandiRicevuti().contains("new_arciere||Nuovo||Socio||4799"));
        }
        // No row sends reset_password, so a refused request never leads on to a reset.
        QVERIFY(!s->server.comandiRicevuti().join('\n').contains("reset_password"));
    }

    void foglio()
    {
        auto *p = apri<GestioneArcieriPage>();
        QTRY_VERIFY(!p->caricamento());
        // Opens the actions sheet for the given card, waits for it, and returns the protection
        // note if the sheet has one, otherwise the number of cards in it. "nessun foglio" and
        // "senza certificato" report that the sheet or its certificate entry never appeared.
        auto note = [&](const QString &tessera) -> QString {
            for (const Json &r : p->arcieri())
                if (RigaTessera::campo(r, 0) == tessera)
                    p->apriAzioniArciere(r);
            tk::FoglioInferiore *f = nullptr;
            (void)QTest::qWaitFor([&] { return (f = aperto<tk::FoglioInferiore>(s->finestra.get(), "foglioAzioni")); }, prova::attesaProva);
            if (!f)
                return "nessun foglio";
            if (!f->findChild<QWidget *>("voceCertificato"))
                return "senza certificato";
            auto *nota = f->findChild<QLabel *>("notaProtetta");
            const QString t = nota ? nota->text() : QString::number(f->findChildren<tk::Card *>().size());
            return t;
        };
        // The user's own card gets the self-account note instead of the management tiles.
        QCOMPARE(note(admin), QString("Le opzioni di gestione non sono disponibili per il tuo stesso account."));
        schermata("foglio_protetto");
        chiudiTutto();
        // The page is opened again because chiudiTutto closed it.
        p = apri<GestioneArcieriPage>();
        QTRY_VERIFY(!p->caricamento());
        // Another administrator gets the restricted note instead of the sensitive tiles.
        QCOMPARE(note("100009"), QString("Le azioni sensibili non sono permesse su un altro Amministratore."));
        chiudiTutto();
        // With the roles lookup refused and a photo reply that is not base64, the sheet for 100009
        // shows five cards rather than the note. The photo is still requested for that card, and
        // the bad reply does not stop the sheet.
        s->server.rispostaFissa("get_ruoli", "no");
        s->server.rispostaFissa("get_foto_profilo_arciere_for_admin", "%%%non base64");
        p = apri<GestioneArcieriPage>();
        QTRY_VERIFY(!p->caricamento());
        QCOMPARE(note("100009"), QString("5"));   // certificate and four tiles
        QTRY_VERIFY(s->server.comandiRicevuti().contains("get_foto_profilo_arciere_for_admin||100009"));
        schermata("foglio_azioni");
    }

    void eliminazione()
    {
        auto *p = apri<GestioneArcieriPage>();
        // 00123 has leading zeros that the confirmation below must match exactly.
        QTRY_VERIFY(tessereMostrate(s->finestra.get()).contains("00123"));
        Json riga;
        for (const Json &r : p->arcieri())
            if (RigaTessera::campo(r, 0) == "00123")
                riga = r;
        // Outside click sends nothing.
        s->server.svuotaComandiRicevuti();
        // The dialog is opened and closed without confirming. The check after the loop shows that
        // nothing was sent.
        p->mostraDialogElimina(riga);
        tk::Dialogo *d = nullptr;
        QTRY_VERIFY((d = aperto<tk::Dialogo>(s->finestra.get(), "dialogoElimina")));
        d->chiudi();
        QTRY_VERIFY(!aperto<tk::Dialogo>(s->finestra.get(), "dialogoElimina"));
        p->mostraDialogElimina(riga);
        QTRY_VERIFY((d = aperto<tk::Dialogo>(s->finestra.get(), "dialogoElimina")));
        auto *campo = d->findChild<tk::CampoTesto *>("campoConferma");
        auto *elimina = d->findChild<QPushButton *>("pulsanteElimina");
        // A dropped zero, an extra digit, and the letter O in place of a zero all keep the button
        // disabled. The text must equal the card exactly, zeros included.
        for (const char *t : {"0123", "001234", "0O123"}) {
            campo->editor()->setText(QString::fromLatin1(t));
            QVERIFY2(!elimina->isEnabled(), t);
        }
        schermata("dialogo_elimina_disabilitato");
        // Surrounding spaces are ignored: " 00123 " enables the button.
        campo->editor()->setText(" 00123 ");
        QVERIFY(elimina->isEnabled());
        schermata("dialogo_elimina_abilitato");
        // No delete command has been sent, even though the dialog was opened twice.
        QVERIFY(!s->server.comandiRicevuti().join('\n').contains("delate_arciere"));
        elimina->click();
        // The success bar uses the first name. The command sent, the row removed and the empty
        // server record confirm the deletion.
        QTRY_COMPARE(prova::ultimaBarra(s->finestra.get()), QString("Luca rimosso dal sistema."));
        QVERIFY(s->server.comandiRicevuti().contains("delate_arciere||00123"));
        QTRY_VERIFY(!tessereMostrate(s->finestra.get()).contains("00123"));
        QVERIFY(s->server.record("00123").empty());
    }

    void gestoreAtletiNonEliminaAmministratori()
    {
        // The athletes manager's own session.
        auto c = std::make_shared<Connessione>([](const QString &) {}, s->server.indirizzo().toString());
        // Gives 100004 a known password, so this connection can log in as that Ga_ archer.
        s->server.aggiungiArciere("100004", "atleti123", "Ga_", record("100004", "Sara", "Neri").dump());
        c->utente = "100004";
        c->password = "atleti123";
        QCOMPARE(QCoro::waitFor(prova::collega(c, "100004", "atleti123")), std::nullopt);
        // The global connection, archer and roles are switched to Sara's for this slot and set
        // back at its end. Other slots rely on the administrator's session.
        const auto vecchia = DatiGlobali::connessione;
        DatiGlobali::connessione = c;
        DatiGlobali::arciere = record("100004", "Sara", "Neri");
        DatiGlobali::ruoliUtente = "Ga_";
        auto *p = apri<GestioneAtletiAdminPage>();
        QTRY_VERIFY(tessereMostrate(s->finestra.get()).contains("100009"));
        // The manager's own card is neither listed nor found by search, while administrator 100009
        // is listed.
        QVERIFY(!tessereMostrate(s->finestra.get()).contains("100004"));
        p->campoRicerca()->setText("100004");
        QTRY_VERIFY(tessereMostrate(s->finestra.get()).isEmpty());
        p->campoRicerca()->setText("");
        QTRY_VERIFY(tessereMostrate(s->finestra.get()).contains("100009"));
        schermata("gestione_atleti");
        Json riga;
        for (const Json &r : p->arcieri())
            if (RigaTessera::campo(r, 0) == "100009")
                riga = r;
        // The dialog for administrator 100009 is confirmed with the correct text, so only the
        // server's check stands in the way.
        p->mostraDialogElimina(riga);
        tk::Dialogo *d = nullptr;
        QTRY_VERIFY((d = aperto<tk::Dialogo>(s->finestra.get(), "dialogoElimina")));
        d->findChild<tk::CampoTesto *>("campoConferma")->editor()->setText("100009");
        d->findChild<QPushButton *>("pulsanteElimina")->click();
        // The server refuses: the page says so instead of "Laura rimosso dal sistema.".
        QTRY_COMPARE(prova::ultimaBarra(s->finestra.get()), QString("Operazione rifiutata dal server."));
        QTRY_VERIFY(!p->caricamento());
        QTRY_VERIFY(tessereMostrate(s->finestra.get()).contains("100009"));
        QVERIFY(!s->server.record("100009").empty());
        // Deleting its own card by a direct command is refused too.
        QCOMPARE(QCoro::waitFor(prova::invia(c, "delate_arciere||100004")), QString("no"));
        chiudiTutto();
        QCoro::waitFor(c->stop());
        DatiGlobali::connessione = vecchia;
        DatiGlobali::arciere = record(admin, "Marco", "Ferri");
    }

    void certificato()
    {
        auto *p = apri<GestioneArcieriPage>();
        QTRY_VERIFY(tessereMostrate(s->finestra.get()).contains("4711"));
        // A filter is set so the test can check that the refresh after saving keeps it: only 4711
        // stays shown.
        p->campoRicerca()->setText("Ros");
        // A stored day beyond the range starts the picker on its last day; cancelling sends nothing.
        s->server.svuotaComandiRicevuti();
        p->mostraDialogScadenzaCertificato("4711", "Rossi", "Mario", QString("2150-01-01"));
        QCalendarWidget *cal = nullptr;
        QTRY_VERIFY((cal = aperto<QCalendarWidget>(s->finestra.get(), "calendarioData")));
        QCOMPARE(cal->selectedDate(), QDate(2100, 1, 1));
        QCOMPARE(cal->minimumDate(), QDate(2000, 1, 1));
        auto *d = qobject_cast<tk::Dialogo *>(tk::Overlay::di(s->finestra.get())->modaleInCima());
        QVERIFY(d);
        // The title uses the first name. The dialog has exactly two actions, with cancel first and
        // save second.
        QCOMPARE(d->etichettaTitolo()->text(), QString("Scadenza Certificato Mario"));
        QCOMPARE(d->azioni().size(), 2);
        QCOMPARE(d->azioni()[0]->text(), QString("Annulla"));
        QCOMPARE(d->azioni()[1]->text(), QString("Salva Scadenza"));
        d->azioni()[0]->click();
        QTRY_VERIFY(!aperto(s->finestra.get(), "calendarioData"));
        QVERIFY(!s->server.comandiRicevuti().join('\n').contains("set_scadenza"));
        // 5 March 2031 picked and saved.
        p->mostraDialogScadenzaCertificato("4711", "Rossi", "Mario", std::nullopt);
        QTRY_VERIFY((cal = aperto<QCalendarWidget>(s->finestra.get(), "calendarioData")));
        cal->setSelectedDate(QDate(2031, 3, 5));
        schermata("scelta_data_certificato");
        d = qobject_cast<tk::Dialogo *>(tk::Overlay::di(s->finestra.get())->modaleInCima());
        d->azioni()[1]->click();
        // The bar uses the surname and the ISO date. The command carries card and date joined by
        // "||", and the server stores the date under "Scadenza_visita_media".
        QTRY_COMPARE(prova::ultimaBarra(s->finestra.get()), QString("Certificato di Rossi aggiornato a 2031-03-05"));
        QVERIFY(s->server.comandiRicevuti().contains("set_scadenza_certificato_medico_atleta||4711||2031-03-05"));
        QVERIFY(Json::parse(s->server.record("4711"))["Scadenza_visita_media"] == Json("2031-03-05"));
        // The page's own list reflects the save: field 3 of the 4711 row holds the new date.
        Json riga;
        for (const Json &r : p->arcieri())
            if (RigaTessera::campo(r, 0) == "4711")
                riga = r;
        QCOMPARE(RigaTessera::campo(riga, 3), QString("2031-03-05"));
        QCOMPARE(tessereMostrate(s->finestra.get()), QStringList({"4711"}));
        // Pinning today to 1 March 2031 makes the status exact: from 1 to 5 March is 4 days, hence
        // "Scade tra 4 giorni". The real clock is restored right after, so later slots see today's
        // date.
        DatiGlobali::oggi = [] { return QDate(2031, 3, 1); };
        p->apriAzioniArciere(riga);
        QWidget *voce = nullptr;
        QTRY_VERIFY((voce = aperto(s->finestra.get(), "voceCertificato")));
        QCOMPARE(voce->property("stato").toString(), QString("Scade tra 4 giorni (2031-03-05)"));
        DatiGlobali::oggi = [] { return QDate::currentDate(); };
        // Not a date: refused.
        QCOMPARE(QCoro::waitFor(prova::invia(DatiGlobali::connessione, "set_scadenza_certificato_medico_atleta||4711||2031-02-30")),
                 QString("no"));
    }

    void ruoli_data()
    {
        QTest::addColumn<QString>("mappa");
        QTest::addColumn<QStringList>("cambi");   // switches turned
        QTest::addColumn<QString>("atteso");      // the map sent, "" = no dialog
        // In the base map, "Gestore_gare" lists "5" twice and "X" is an unknown key holding a
        // number.
        const QString base = R"({"Admin":["1"],"Istruttori":[],"Gestore_gare":["5","5"],"Gestore_atleti":[],"X":[9]})";
        // The map sent keeps the received key order and leaves "X" as it was. Gestore_gare ends
        // with a single "5", and "Contabile" holds "5" after its switch is turned. The absent
        // "Gestore_bacheca" and "Gestore_magazzino" are appended after the known keys.
        QTest::newRow("switches") << base << QStringList{"ruolo_Gestore_gare", "ruolo_Contabile"}
                                  << R"({"Admin":["1"],"Istruttori":[],"Gestore_gare":["5"],"Gestore_atleti":[],"X":[9],"Contabile":["5"],"Gestore_bacheca":[],"Gestore_magazzino":[]})";
        // Nothing is clicked, yet the null "Contabile" is sent as an empty list. "Y" keeps its
        // text, and the two absent keys are appended.
        QTest::newRow("untouched") << R"({"Istruttori":["5"],"Gestore_gare":[],"Gestore_atleti":[],"Contabile":null,"Y":"a|b"})"
                                   << QStringList{}
                                   << R"({"Istruttori":["5"],"Gestore_gare":[],"Gestore_atleti":[],"Contabile":[],"Y":"a|b","Gestore_bacheca":[],"Gestore_magazzino":[]})";
        // A map with no "Gestore_gare" list, or one where it is not a list, opens no dialog.
        // Neither does a "no" reply.
        QTest::newRow("no Gestore_gare") << R"({"Istruttori":[],"Gestore_atleti":[]})" << QStringList{} << "";
        QTest::newRow("Gestore_gare not a list") << R"({"Istruttori":[],"Gestore_gare":"x","Gestore_atleti":[]})"
                                                 << QStringList{} << "";
        QTest::newRow("no") << "no" << QStringList{} << "";
    }
    void ruoli()
    {
        QFETCH(QString, mappa);
        QFETCH(QStringList, cambi);
        QFETCH(QString, atteso);
        auto *p = apri<GestioneArcieriPage>();
        QTRY_VERIFY(!p->caricamento());
        s->server.rispostaFissa("get_ruoli", mappa);
        s->server.rispostaFissa("set_ruoli", "ok");
        s->server.svuotaComandiRicevuti();
        console->svuota();
        // Asks for the roles of user "5", whose surname "Rossi" appears in the title.
        p->mostraDialogRuoli("5", "Rossi");
        if (atteso.isEmpty()) {
            // Each failure logs exactly one "Errore ruoli: " line and leaves neither the dialog
            // nor the spinner on screen.
            QTRY_COMPARE(console->righe().size(), 1);
            QVERIFY(console->righe().first().startsWith("Errore ruoli: "));
            QVERIFY(!aperto(s->finestra.get(), "dialogoRuoli"));
            QVERIFY(!tk::SpinnerModale::di(s->finestra.get()));
            // A map that does not read is only a console line; a refusal is told.
            if (mappa == "no")
                QCOMPARE(prova::ultimaBarra(s->finestra.get()), QString("Operazione rifiutata dal server."));
            else
                QVERIFY(tk::Overlay::di(s->finestra.get())->barre().isEmpty());
            return;
        }
        tk::Dialogo *d = nullptr;
        QTRY_VERIFY((d = aperto<tk::Dialogo>(s->finestra.get(), "dialogoRuoli")));
        QCOMPARE(d->etichettaTitolo()->text(), QString("Ruoli di Rossi"));
        for (const QString &nome : cambi)
            d->findChild<QAbstractButton *>(nome)->click();
        if (QTest::currentDataTag() == QLatin1String("switches"))
            schermata("dialogo_ruoli");
        d->findChild<QPushButton *>("pulsanteSalvaRuoli")->click();
        QTRY_COMPARE(prova::ultimaBarra(s->finestra.get()), QString("Ruoli aggiornati con successo!"));
        QString inviato;
        // Keeps the payload of the last set_ruoli command; 11 is the length of "set_ruoli||".
        for (const QString &c : s->server.comandiRicevuti())
            if (c.startsWith("set_ruoli||"))
                inviato = c.mid(11);
        // The payload has no '|', so the JSON cannot be split into extra command fields.
        QVERIFY(!inviato.contains('|'));
        // Parsed, in the key order sent.
        QCOMPARE(QString::fromStdString(Json::parse(inviato.toStdString()).dump()),
                 QString::fromStdString(Json::parse(atteso.toStdString()).dump()));
    }

    void ruoliSulServer()
    {
        // The real map: "4711" becomes an instructor and a warehouse manager; the
        // administrators and the requester stay as stored whatever the map says.
        const QString prima = QCoro::waitFor(prova::invia(DatiGlobali::connessione, "get_ruoli"));
        Json mappa = Json::parse(prima.toStdString());
        QVERIFY(mappa.contains("Admin"));
        // "4711" appears twice and "999999" has no archer. The stored list is just ["4711"], so
        // duplicates and unknown cards are dropped.
        mappa["Istruttori"].push_back("4711");
        mappa["Istruttori"].push_back("4711");
        mappa["Istruttori"].push_back("999999");   // no archer
        mappa["Gestore_magazzino"].push_back("4711");
        // Tries to make 4711 an administrator and to give the requester a Contabile entry.
        // Afterwards Admin equals what was stored before, and Contabile is empty.
        mappa["Admin"] = Json::array({"4711"});
        mappa["Contabile"] = Json::array({admin.toStdString()});
        // An unknown key holding numbers is stored as sent.
        mappa["Nuova"] = Json::array({1, 2});
        const QString comando = "set_ruoli||" + ArchivioAllenamenti::testoPerComando(mappa);
        QCOMPARE(QCoro::waitFor(prova::invia(DatiGlobali::connessione, comando)), QString("ok"));
        const Json dopo = Json::parse(QCoro::waitFor(prova::invia(DatiGlobali::connessione, "get_ruoli")).toStdString());
        QVERIFY(dopo["Admin"] == Json::parse(prima.toStdString())["Admin"]);
        QVERIFY(dopo["Istruttori"] == Json::array({"4711"}));
        QVERIFY(dopo["Contabile"] == Json::array());
        QVERIFY(dopo["Nuova"] == Json::array({1, 2}));
        // After the update, "Admin" is still the first key.
        QCOMPARE(QString::fromStdString(dopo.items().begin().key()), QString("Admin"));
        // The archer's next login holds the new tokens.
        auto c = std::make_shared<Connessione>([](const QString &) {}, s->server.indirizzo().toString());
        QCoro::waitFor(c->start());
        // Login returns the role tokens. 4711 is now an instructor and a warehouse manager, so the
        // reply is "Am_Gm_".
        QCOMPARE(QCoro::waitFor(prova::invia(c, "login||4711||x")), QString("Am_Gm_"));
        QCoro::waitFor(c->stop());
        // Known lists of anything but texts: refused, nothing stored.
        QCOMPARE(QCoro::waitFor(prova::invia(DatiGlobali::connessione, R"(set_ruoli||{"Istruttori":[4711]})")), QString("no"));
        // A top-level array is refused as well. The next check shows the stored map is unchanged
        // by either refusal.
        QCOMPARE(QCoro::waitFor(prova::invia(DatiGlobali::connessione, "set_ruoli||[]")), QString("no"));
        QVERIFY(Json::parse(QCoro::waitFor(prova::invia(DatiGlobali::connessione, "get_ruoli")).toStdString()) == dopo);
    }

    void password()
    {
        auto *p = apri<GestioneArcieriPage>();
        QTRY_VERIFY(!p->caricamento());
        s->server.svuotaComandiRicevuti();
        console->svuota();
        // Outside click or "Annulla": nothing sent.
        for (int volta = 0; volta < 2; ++volta) {
            p->mostraDialogPassword("5811", "Bianchi", "Anna");
            tk::Dialogo *d = nullptr;
            QTRY_VERIFY((d = aperto<tk::Dialogo>(s->finestra.get(), "dialogoPassword")));
            // The first pass closes the dialog by an outside click, the second by its first
            // action.
            if (volta == 0)
                d->chiudi();
            else
                d->azioni().first()->click();
            QTRY_VERIFY(!aperto(s->finestra.get(), "dialogoPassword"));
        }
        QVERIFY(!s->server.comandiRicevuti().join('\n').contains("reset_password"));
        // Confirmed after a dropped connection between the two commands.
        p->mostraDialogPassword("5811", "Bianchi", "Anna");
        tk::Dialogo *d = nullptr;
        QTRY_VERIFY((d = aperto<tk::Dialogo>(s->finestra.get(), "dialogoPassword")));
        // The title shows the first name and then the surname, on a second line.
        QCOMPARE(d->etichettaTitolo()->text(), QString("Reimposta Password\nAnna Bianchi"));
        const QString mostrata = d->findChild<QLabel *>("passwordNuova")->text();
        QCOMPARE(mostrata.size(), 10);
        schermata("dialogo_password");
        // The server drops the connection right after reset_password arrives. The page still
        // reports success.
        s->server.chiudiDopoRicezione("reset_password");
        d->findChild<QPushButton *>("pulsanteConfermaPassword")->click();
        QTRY_COMPARE(prova::ultimaBarra(s->finestra.get()), QString("Password di Bianchi resettata!"));
        QVERIFY(!aperto(s->finestra.get(), "dialogoPassword"));
        auto c = std::make_shared<Connessione>([](const QString &) {}, s->server.indirizzo().toString());
        // A value means an error: the old password "x" no longer works, while the displayed one
        // does.
        QVERIFY(QCoro::waitFor(prova::collega(c, "5811", "x")).has_value());
        QCOMPARE(QCoro::waitFor(prova::collega(c, "5811", mostrata)), std::nullopt);
        QCoro::waitFor(c->stop());
        // Used up: a second reset without a new password is refused.
        QCOMPARE(QCoro::waitFor(prova::invia(DatiGlobali::connessione, "reset_password||5811")), QString("no"));
        // Never for oneself or an administrator.
        QCoro::waitFor(prova::invia(DatiGlobali::connessione, "get_new_password"));
        // A new password was fetched just before, so the refusals for the user's own card and for
        // 100009 depend only on who the target is.
        QCOMPARE(QCoro::waitFor(prova::invia(DatiGlobali::connessione, "reset_password||" + admin)), QString("no"));
        QCOMPARE(QCoro::waitFor(prova::invia(DatiGlobali::connessione, "reset_password||100009")), QString("no"));
        // Neither the database file, the command log nor the console holds the reset password in
        // clear.
        QFile db(s->server.percorsoDatabase());
        QVERIFY(db.open(QIODevice::ReadOnly));
        QVERIFY(!db.readAll().contains(mostrata.toUtf8()));
        QVERIFY(!s->server.comandiRicevuti().join('\n').contains(mostrata));
        QVERIFY(!console->contiene(mostrata));
        // Any reply, an empty one too, is shown as the password.
        s->server.rispostaFissa("get_new_password", "");
        p->mostraDialogPassword("5811", "Bianchi", "Anna");
        QTRY_VERIFY((d = aperto<tk::Dialogo>(s->finestra.get(), "dialogoPassword")));
        QCOMPARE(d->findChild<QLabel *>("passwordNuova")->text(), QString());
        // Restores the normal answer at once. cleanup does the same after the slot.
        s->server.rispostaFissa("get_new_password", std::nullopt);
    }

    // Each row lists the role tokens allowed to send the command. "%1" becomes the loop index, so
    // each role acts on its own target ("8i", "9i", a distinct date or key). A success by one role
    // therefore cannot change what the next role finds.
    void dirittiControllatiDalServer_data()
    {
        QTest::addColumn<QString>("comando");
        QTest::addColumn<QStringList>("ammessi");   // role tokens that may send it
        QTest::newRow("get_tessere") << "get_tessere" << QStringList{"A_", "Am_", "Ga_", "Gm_", "C_"};
        QTest::newRow("get_new_password") << "get_new_password" << QStringList{"A_", "Ga_"};
        QTest::newRow("new_arciere") << "new_arciere||Nuovo||Socio||9%1" << QStringList{"A_", "Ga_"};
        QTest::newRow("get_ruoli") << "get_ruoli" << QStringList{"A_"};
        QTest::newRow("foto") << "get_foto_profilo_arciere_for_admin||4711" << QStringList{"A_", "Am_"};
        QTest::newRow("delate_arciere") << "delate_arciere||8%1" << QStringList{"A_", "Ga_"};
        QTest::newRow("certificato") << "set_scadenza_certificato_medico_atleta||5811||2030-01-0%1" << QStringList{"A_"};
        QTest::newRow("set_ruoli") << R"(set_ruoli||{"Istruttori":["5811"],"Q%1":[]})" << QStringList{"A_"};
        QTest::newRow("reset_password") << "reset_password||8%1" << QStringList{"A_"};
        QTest::newRow("login_admin") << "login_admin||8%1" << QStringList{"A_"};
    }
    void dirittiControllatiDalServer()
    {
        QFETCH(QString, comando);
        QFETCH(QStringList, ammessi);
        // Eight role strings, including none. Index i gives each role its own archer "77i" with
        // password "p" and its own target "8i" with password "x".
        const QStringList ruoli = {"", "Am_", "Gg_", "Ga_", "Gb_", "Gm_", "C_", "A_"};
        for (int i = 0; i < ruoli.size(); ++i) {
            const QString tessera = QString("77%1").arg(i);
            s->server.aggiungiArciere(tessera, "p", ruoli[i], record(tessera, "R", "R").dump());
            s->server.aggiungiArciere(QString("8%1").arg(i), "x", "", record(QString("8%1").arg(i), "D", "D").dump());
            auto c = std::make_shared<Connessione>([](const QString &) {}, s->server.indirizzo().toString());
            QCOMPARE(QCoro::waitFor(prova::collega(c, tessera, "p")), std::nullopt);
            // new_arciere and reset_password need a freshly fetched password, so a refusal
            // reflects the role check.
            if (comando.startsWith("new_arciere") || comando.startsWith("reset_password"))
                QCoro::waitFor(prova::invia(c, "get_new_password"));
            // Snapshots 5811's record and this user's get_ruoli reply before the command, to show
            // that a refused command changed neither.
            const std::string prima = s->server.record("5811");
            const QString ruoliPrima = QCoro::waitFor(prova::invia(c, "get_ruoli"));
            const QString testo = comando.contains("%1") ? comando.arg(i) : comando;
            const QString r = QCoro::waitFor(prova::invia(c, testo));
            // The command counts as allowed only when the user's token equals one listed. The
            // empty token never counts.
            const bool ammesso = std::any_of(ammessi.begin(), ammessi.end(),
                                             [&](const QString &t) { return !ruoli[i].isEmpty() && ruoli[i] == t; });
            // An allowed command must get any reply but "no"; a forbidden one must get exactly
            // "no". On failure, the message shows the role and the reply.
            QVERIFY2(ammesso ? r != "no" : r == "no", qPrintable(ruoli[i] + ": " + r));
            if (!ammesso) {
                QCOMPARE(s->server.record("5811"), prima);
                // After a refusal the target archer still exists, and new_arciere has created no
                // "9i".
                QVERIFY(!s->server.record(QString("8%1").arg(i)).empty());
                if (comando.startsWith("new_arciere"))
                    QVERIFY(s->server.record(QString("9%1").arg(i)).empty());
                if (ruoli[i] == "A_")
                    QCOMPARE(QCoro::waitFor(prova::invia(c, "get_ruoli")), ruoliPrima);
                // The archer's password and acting card are untouched.
                auto altra = std::make_shared<Connessione>([](const QString &) {}, s->server.indirizzo().toString());
                // The target still logs in with "x", so its password was not reset.
                QCOMPARE(QCoro::waitFor(prova::collega(altra, QString("8%1").arg(i), "x")), std::nullopt);
                QCoro::waitFor(altra->stop());
                QCOMPARE(QCoro::waitFor(prova::invia(c, "get_data")), s->server.stamp(tessera));
            }
            QCoro::waitFor(c->stop());
        }
    }
};

// QTEST_MAIN creates the application object and runs the private slots in declaration order. The
// moc include supplies the Q_OBJECT code for a class declared inside this .cpp.
QTEST_MAIN(TstPagine)
#include "tst_pagine.moc"
