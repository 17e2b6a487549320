// The administrator's custom fields, club calendar and registration answers against
// the club server on loopback: the commands sent, what the server stores, the
// request rows as read and edited, and the rights the server checks.
#include "admin/gestione_campi_admin_page.h"
#include "admin/gestione_gare_admin_page.h"
#include "admin/iscritti_gare_admin_page.h"
#include "competizioni.h"
#include "connessione.h"
#include "dati_globali.h"

#include "toolkit/campo_testo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/flusso.h"
#include "toolkit/foglio_inferiore.h"
#include "toolkit/messaggi.h"
#include "toolkit/overlay.h"
#include "toolkit/sezione_espandibile.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"

#include <schermata_prova.h>
#include <sessione_prova.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

// Tests three administrator pages and the server rules behind them, on one loopback server and one
// administrator session kept for the whole run. init only empties the command log. cleanup closes
// every modal and bar, returns the navigator to its first page and clears the scripted replies of
// the commands these tests script. Page tests load baseProva through impostaBase, the base record
// whose agg and Archi[].agg hold the custom fields and whose vet[0] is the club calendar. They
// then drive the page and check the commands sent (comandi), the bars shown and what the server
// stored. Row parsing and status editing in Competizioni are tested directly on JSON. The rights
// tests log in on separate connections with other roles, expect "no" and check that the server's
// base and records stayed as they were.
const QString admin = QStringLiteral("100008");
const QString passwordAdmin = QStringLiteral("admin123");

// Archi[1] has an empty agg and Archi[2] none at all, so adding to that section must create the
// object. The second calendar entry has no luogo, which the delete sheet shows as "Sconosciuto".
const Json baseProva = Json::parse(R"J({"agg":{"Taglia":"","Club":""},
    "Archi":[{"tipo":"Olimpico","agg":{"Libbraggio":""}},{"tipo":"Compound","agg":{}},{"tipo":"Nudo"},{"tipo":"Longbow","agg":{}}],
    "vet":[[{"codice":"R2A001","luogo":"Palazzetto (Borgo)","data":"05/03/2027","tipo":"18 m","turni":1},
            {"codice":"R2A002","data":"06/03/2027","tipo":"25 m"}]]})J");

// Type of the newest bar, or Predefinito when no bar is shown.
tk::TipoMessaggio tipoBarra(QWidget *w)
{
    const auto barre = tk::Overlay::di(w)->barre();
    return barre.isEmpty() ? tk::TipoMessaggio::Predefinito : barre.last()->tipo();
}

// Texts of the visible chips under a section, in child order.
QStringList chip(QWidget *sezione)
{
    QStringList t;
    for (auto *c : sezione->findChildren<tk::Chip *>())
        if (c->isVisible())
            t.append(c->testo());
    return t;
}

// A null root gives false; otherwise the label must be visible and match exactly.
bool haTesto(QWidget *radice, const QString &testo)
{
    if (!radice)
        return false;
    for (auto *l : radice->findChildren<QLabel *>())
        if (l->isVisible() && l->text() == testo)
            return true;
    return false;
}

// A competition entry as it sits in an archer's vet[0]: partecipi holds one text per turn, empty
// for a turn with no request, and stato_disiscrizione is added only when given.
Json garaSeguita(const char *codice, int turni, const QStringList &partecipi,
                 std::optional<QStringList> stati = std::nullopt)
{
    Json g{{"codice", codice}, {"luogo", "Borgo"}, {"turni", turni}, {"societa", "x"}};
    Json p = Json::array();
    for (const QString &v : partecipi)
        p.push_back(v.toStdString());
    g["partecipi"] = p;
    if (stati) {
        Json s = Json::array();
        for (const QString &v : *stati)
            s.push_back(v.toStdString());
        g["stato_disiscrizione"] = s;
    }
    return g;
}

// vet is the followed competitions, then two empty lists and an empty text.
Json recordAtleta(const char *tessera, const char *nome, const char *cognome, const Json &seguite)
{
    return Json{{"tessera", tessera}, {"nome", nome}, {"cognome", cognome},
                {"vet", Json::array({seguite, Json::array(), Json::array(), ""})}};
}

} // namespace

class TstGareAdmin : public QObject
{
    Q_OBJECT
private:
    // Shared by every test, so each one sets the base it needs and adds the archers it reads.
    std::unique_ptr<prova::SessioneProva> s;
    std::unique_ptr<tk::CatturaConsole> console;

    QWidget *finestra() const { return s->finestra.get(); }

    // Keeps a command equal to nome or starting with nome and "||". For example, "update_campi"
    // keeps "update_campi||a" but not "update_campi_x".
    QStringList comandi(const QString &nome) const
    {
        QStringList out;
        for (const QString &c : s->server.comandiRicevuti())
            if (c == nome || c.startsWith(nome + QStringLiteral("||")))
                out.append(c);
        return out;
    }

    void schermata(const QString &nome)
    {
        QWidget *w = finestra();
        // The shot waits until no modal spinner covers the window.
        prova::schermata(w, nome, {.dimensioni = true, .attesa = 0ms, .pronta = [w] { return !tk::SpinnerModale::di(w); }});
    }

    template<typename P>
    P *apri()
    {
        auto *p = new P;
        s->navigatore->push(p);
        return p;
    }

    // The base is set before the page exists because the page reads it when it loads. Returns
    // nullptr if loading or the base fails to arrive within 5 s, so callers QVERIFY the result.
    // processEvents lets the sections build their chips before they are read.
    GestioneCampiAdminPage *apriCampi()
    {
        s->server.impostaBase(baseProva.dump());
        auto *p = apri<GestioneCampiAdminPage>();
        if (!QTest::qWaitFor([p] { return !p->caricamento() && p->base().has_value(); }, 5000))
            return nullptr;
        QCoreApplication::processEvents();
        return p;
    }

    // Sections are found by the object name "sezione<n>" and only while visible. In this base, 1
    // is the base agg and 2 to 5 are Archi[0] to Archi[3].
    QWidget *sezione(int n) { return prova::visibile<QWidget>(finestra(), QStringLiteral("sezione%1").arg(n)); }

    tk::Dialogo *dialogo(const QString &nome)
    {
        // A dialog that has been closed but still sits in the widget tree is skipped.
        for (auto *d : finestra()->findChildren<tk::Dialogo *>(nome))
            if (d->aperta() && !d->chiusa())
                return d;
        return nullptr;
    }

    tk::Dialogo *dialogoInCima()
    {
        return qobject_cast<tk::Dialogo *>(tk::Overlay::di(finestra())->modaleInCima());
    }

    // The registrations list, read through its model.
    tk::ElencoSchede *iscrizioni() { return prova::visibile<tk::ElencoSchede>(finestra(), "elencoIscrizioni"); }
    // Row data read through the delegate, the same the list paints.
    tk::Scheda riga(int r) { return tk::DelegatoSchede::schedaDi(iscrizioni()->model()->index(r, 0)); }
    // The shown row of the request of `tessera` (an unsubscription: its name struck through), or -1.
    int richiesta(const QString &tessera, bool disiscrizione)
    {
        tk::ElencoSchede *e = iscrizioni();
        for (int r = 0; e && r < e->model()->rowCount(); ++r) {
            const tk::Scheda x = riga(r);
            if (x.righe.size() == 2 && x.righe[1].testo.contains(QStringLiteral("Tessera: ") + tessera)
                && x.righe[0].barrato == disiscrizione)
                return r;
        }
        return -1;
    }
    // The first button of a row is its status mark; a row of -1 gives an empty text.
    QString stato(int r) { return r < 0 ? QString() : riga(r).pulsanti.at(0).testo; }
    // A press on the status mark of row `r`: its menu.
    tk::Menu *menuStato(int r)
    {
        tk::ElencoSchede *e = iscrizioni();
        const QModelIndex i = e->model()->index(r, 0);
        e->scrollTo(i);
        QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, e->rettangoloPulsante(i, QStringLiteral("stato")).center());
        return e->menuAperto();
    }
    // The competitions' titles in the list's order.
    QStringList gare()
    {
        QStringList t;
        tk::ElencoSchede *e = iscrizioni();
        for (int r = 0; e && r < e->model()->rowCount(); ++r)
            if (riga(r).titolo.startsWith(QStringLiteral("Gara ")))
                t.append(riga(r).titolo);
        return t;
    }
    // A tap on a competition's head.
    void alterna(const QString &codice)
    {
        tk::ElencoSchede *e = iscrizioni();
        for (int r = 0; e && r < e->model()->rowCount(); ++r)
            if (riga(r).titolo == QStringLiteral("Gara ") + codice) {
                const QModelIndex i = e->model()->index(r, 0);
                e->scrollTo(i);
                QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, e->visualRect(i).center());
                return;
            }
        QFAIL(qPrintable(QStringLiteral("no competition ") + codice));
    }

private slots:
    void initTestCase()
    {
        // One session opened as the administrator in a 420×760 window for all tests; roles are set
        // to "A_" locally too.
        s = std::make_unique<prova::SessioneProva>(admin, passwordAdmin);
        QString errore;
        const Json r{{"tessera", admin.toStdString()}, {"nome", "Marco"}, {"cognome", "Ferri"}};
        QVERIFY2(s->avviaServer(r, &errore), qPrintable(errore));
        s->server.aggiungiArciere(admin, passwordAdmin, "A_", r.dump());
        QVERIFY2(s->apriSessione(r, QSize(420, 760), &errore), qPrintable(errore));
        DatiGlobali::ruoliUtente = "A_";
        console = std::make_unique<tk::CatturaConsole>();
        // With animations off, dialogs and sheets open and close without waiting for a transition.
        tk::GestoreTema::istanza().impostaAnimazioni(false);
    }
    void cleanupTestCase()
    {
        s->chiudiSessione();
        s.reset();
    }
    void init() { s->server.svuotaComandiRicevuti(); }
    void cleanup()
    {
        // Modals are closed from the top one down, and the count is then awaited because closing
        // may finish later.
        while (auto *m = tk::Overlay::di(finestra())->modaleInCima())
            m->chiudi();
        tk::BarraMessaggio::chiudiTutte(finestra());
        s->navigatore->chiudiFinoAlPrimo();
        QTRY_COMPARE(tk::Overlay::di(finestra())->numeroModali(), 0);
        // These replies are cleared so the next test gets the server's own answers.
        for (const char *c : {"get_base", "aggiungi_gara", "elimina_gara", "get_vet_iscritti_gare", "get_gare_from_arciere"})
            s->server.rispostaFissa(QLatin1String(c), std::nullopt);
    }

    // ---- custom fields ---------------------------------------------------------

    void campiAggiuntiERimossi()
    {
        // Fields are sent as five lists joined by "||": the base agg, then Archi[0] to Archi[3],
        // names inside a list joined by ", ". campoNuovo(i) feeds list i, so campoNuovo(4) with "
        // Peso " sends "Peso", trimmed, as the fifth list.
        auto *p = apriCampi();
        QVERIFY(p);
        QCOMPARE(chip(sezione(1)), QStringList({"Taglia", "Club"}));
        QCOMPARE(chip(sezione(2)), QStringList({"Libbraggio"}));

        p->campoNuovo(4)->impostaTesto(QStringLiteral("  Peso "));
        prova::visibile<QPushButton>(finestra(), QStringLiteral("aggiungi5"))->click();
        QTRY_COMPARE(comandi("update_campi"), QStringList({"update_campi||Taglia, Club||Libbraggio||||||Peso"}));
        QTRY_COMPARE(prova::ultimaBarra(finestra()), QStringLiteral("Campi aggiornati con successo!"));
        QCOMPARE(p->campoNuovo(4)->testo(), QString());
        // The page takes no new change until the fields reload from the server.
        QTRY_VERIFY(!tk::SpinnerModale::di(finestra()));
        QCOMPARE(chip(sezione(5)), QStringList({"Peso"}));

        // What the server stored: each list rebuilt in order, with empty values.
        const Json base = Json::parse(s->server.base());
        QCOMPARE(QString::fromStdString(base["agg"].dump()), QStringLiteral(R"({"Taglia":"","Club":""})"));
        QCOMPARE(QString::fromStdString(base["Archi"][3]["agg"].dump()), QStringLiteral(R"({"Peso":""})"));
        QCOMPARE(QString::fromStdString(base["Archi"][0]["tipo"].dump()), QStringLiteral("\"Olimpico\""));

        s->server.svuotaComandiRicevuti();
        // The chip's own delete button removes Libbraggio, so the second list goes out empty.
        auto *elimina = sezione(2)->findChild<tk::Chip *>()->pulsante();
        elimina->click();
        QTRY_COMPARE(comandi("update_campi"), QStringList({"update_campi||Taglia, Club||||||||Peso"}));
        QTRY_COMPARE(chip(sezione(2)), QStringList());
        QTRY_VERIFY(haTesto(sezione(2), QStringLiteral("Nessun campo aggiuntivo presente.")));
        schermata("campi");
    }

    void campiRifiutati_data()
    {
        QTest::addColumn<int>("sezione");
        QTest::addColumn<QString>("nome");
        // When inviato is empty nothing may be sent, and avviso is the bar expected (empty for
        // none).
        QTest::addColumn<QString>("inviato");   // "" = nothing sent
        QTest::addColumn<QString>("avviso");
        QTest::newRow("blanks") << 0 << "   " << "" << "";
        QTest::newRow("already there: same lists, one chip") << 0 << "Taglia"
                                                              << "update_campi||Taglia, Club||Libbraggio||||||" << "";
        // ", " is the separator inside a list, so a name holding it is refused with a warning bar.
        QTest::newRow("fault: comma and blank would split the field") << 0 << "Rosso, blu" << ""
            << "Il nome del campo non può contenere \", \" (virgola e spazio).";
        // Sent as plain text: "a||b|" becomes "a b" in the second list.
        QTest::newRow("plain text: || to a blank") << 1 << "a||b|" << "update_campi||Taglia, Club||Libbraggio, a b||||||" << "";
        QTest::newRow("absent section object is created") << 3 << "Peso" << "update_campi||Taglia, Club||Libbraggio||||Peso||" << "";
    }
    void campiRifiutati()
    {
        QFETCH(int, sezione);
        QFETCH(QString, nome);
        QFETCH(QString, inviato);
        QFETCH(QString, avviso);
        auto *p = apriCampi();
        QVERIFY(p);
        QCOMPARE(chip(this->sezione(3)), QStringList());
        p->campoNuovo(sezione)->impostaTesto(nome);
        p->aggiungiCampo(sezione);
        if (inviato.isEmpty()) {
            // No update_campi reached the server.
            QCOMPARE(prova::ricevutiPrimaDellaSonda(s->server).filter(QStringLiteral("update_campi")), QStringList());
            QCOMPARE(prova::ultimaBarra(finestra()), avviso);
            if (!avviso.isEmpty())
                QCOMPARE(tipoBarra(finestra()), tk::TipoMessaggio::Avviso);
            return;
        }
        QTRY_COMPARE(comandi("update_campi"), QStringList({inviato}));
        QTRY_VERIFY(!tk::SpinnerModale::di(finestra()));
        QCOMPARE(chip(this->sezione(1)), QStringList({"Taglia", "Club"}));
    }

    // update_campi also rewrites each archer's own agg. With the record's Taglia "M", Club "" and
    // Vecchio "x", the list "Taglia, Club, Telefono" only adds Telefono "". Then the list
    // "Telefono" drops Club, which is empty, and keeps Taglia and Vecchio, which hold values.
    void campiPersonaliSeguitiDagliArcieri()
    {
        s->server.impostaBase(baseProva.dump());
        Json r = recordAtleta("4713", "Nadia", "Bo", Json::array());
        r["agg"] = Json{{"Taglia", "M"}, {"Club", ""}, {"Vecchio", "x"}};
        s->server.aggiungiArciere("4713", "x", "", r.dump());
        const auto agg = [this] { return QString::fromStdString(Json::parse(s->server.record("4713"))["agg"].dump()); };
        QCOMPARE(QCoro::waitFor(prova::invia(DatiGlobali::connessione, "update_campi||Taglia, Club, Telefono||||||||")),
                 QStringLiteral("ok"));
        QCOMPARE(agg(), QStringLiteral(R"({"Taglia":"M","Club":"","Vecchio":"x","Telefono":""})"));
        // Removed: gone where empty, kept where the archer wrote a value.
        QCOMPARE(QCoro::waitFor(prova::invia(DatiGlobali::connessione, "update_campi||Telefono||||||||")), QStringLiteral("ok"));
        QCOMPARE(agg(), QStringLiteral(R"({"Taglia":"M","Vecchio":"x","Telefono":""})"));
    }

    // With the base refused, aggiungiCampo sends nothing, and a later riprova that loads the base
    // does not send it either.
    void campiSenzaRecord()
    {
        s->server.rispostaFissa("get_base", QStringLiteral("no"));
        auto *p = apri<GestioneCampiAdminPage>();
        QTRY_VERIFY(!p->caricamento());
        QTRY_VERIFY(prova::visibile<QPushButton>(finestra(), QStringLiteral("riprova")));
        p->aggiungiCampo(0);
        s->server.rispostaFissa("get_base", std::nullopt);
        s->server.impostaBase(baseProva.dump());
        prova::visibile<QPushButton>(finestra(), QStringLiteral("riprova"))->click();
        QTRY_VERIFY(p->base().has_value());
        QCOMPARE(comandi("update_campi"), QStringList());
    }

    // ---- competitions hub -----------------------------------------------------

    void aggiungiGara_data()
    {
        QTest::addColumn<QString>("codice");
        QTest::addColumn<int>("piu");
        QTest::addColumn<QString>("fissa");     // fixed reply, "" = the server's own
        // inviato is the exact command expected; messaggio is the bar that follows.
        QTest::addColumn<QString>("inviato");
        QTest::addColumn<QString>("messaggio");
        // Each press of turniPiu adds one turn to the starting 1, so four presses send 5.
        QTest::newRow("trimmed, four pluses") << "  R2X123 " << 4 << "" << "aggiungi_gara||R2X123||5"
                                              << "Gara aggiunta con successo!";
        // Only the exact reply "ok" counts as success; "OK" is an error.
        QTest::newRow("OK is not ok") << "R2X124" << 0 << "OK" << "aggiungi_gara||R2X124||1" << "Gara non trovata o errore!";
        QTest::newRow("unknown code") << "ZZ999" << 0 << "" << "aggiungi_gara||ZZ999||1" << "Gara non trovata o errore!";
        QTest::newRow("blank code") << "   " << 0 << "" << "" << "";
    }
    void aggiungiGara()
    {
        QFETCH(QString, codice);
        QFETCH(int, piu);
        QFETCH(QString, fissa);
        QFETCH(QString, inviato);
        QFETCH(QString, messaggio);
        s->server.impostaBase(baseProva.dump());
        // The calendar source the server draws the added competition's place, date and type from.
        s->server.aggiungiGaraCalendario("R2X123", "01/06/2027", "Campo (Colle)", "1440 Round (FITA)", "04002 - Valle");
        if (!fissa.isEmpty())
            s->server.rispostaFissa("aggiungi_gara", fissa);
        auto *p = apri<GestioneGareAdminPage>();
        p->mostraDialogAggiungiGara();
        tk::Dialogo *d = nullptr;
        QTRY_VERIFY((d = dialogo(QStringLiteral("dialogoAggiungiGara"))));
        auto *meno = d->findChild<QToolButton *>("turniMeno");
        // The minus button starts disabled at one turn.
        QVERIFY(!meno->isEnabled());
        for (int i = 0; i < piu; ++i)
            d->findChild<QToolButton *>("turniPiu")->click();
        QCOMPARE(d->findChild<QLabel *>("numeroTurni")->text(), QString::number(1 + piu));
        d->findChild<tk::CampoTesto *>("codiceGara")->impostaTesto(codice);
        prova::azione(d, "Aggiungi")->click();
        if (inviato.isEmpty()) {
            // A blank code sends nothing and leaves the dialog open.
            QCOMPARE(prova::ricevutiPrimaDellaSonda(s->server).filter(QStringLiteral("aggiungi_gara")), QStringList());
            QVERIFY(dialogo(QStringLiteral("dialogoAggiungiGara")));
            return;
        }
        QTRY_COMPARE(prova::ultimaBarra(finestra()), messaggio);
        QCOMPARE(comandi("aggiungi_gara"), QStringList({inviato}));
        QCOMPARE(tipoBarra(finestra()), messaggio.contains("successo") ? tk::TipoMessaggio::Successo : tk::TipoMessaggio::Errore);
        QTRY_VERIFY(!dialogo(QStringLiteral("dialogoAggiungiGara")));
        if (messaggio.contains("successo")) {
            // The competition is appended after the two in baseProva with the data from the
            // calendar source and the chosen turns.
            const Json cal = Json::parse(s->server.base())["vet"][0];
            QCOMPARE(cal.size(), size_t(3));
            QCOMPARE(QString::fromStdString(cal[2].dump()),
                     QStringLiteral(R"J({"codice":"R2X123","luogo":"Campo (Colle)","data":"01/06/2027","tipo":"1440 Round (FITA)","turni":5})J"));
            // A second add of the same code is refused.
            QCOMPARE(QCoro::waitFor(prova::invia(DatiGlobali::connessione, "aggiungi_gara||R2X123||1")), QStringLiteral("no"));
        }
    }

    // The sheet opens at 0.7 of the height, and a request of 2.0 is clamped to 0.9. The second
    // card, titled "Sconosciuto", is removed after the confirm dialog, leaving one calendar entry.
    void eliminaGara()
    {
        s->server.impostaBase(baseProva.dump());
        auto *p = apri<GestioneGareAdminPage>();
        p->mostraDialogEliminaGara();
        tk::FoglioInferiore *f = nullptr;
        QTRY_VERIFY((f = finestra()->findChild<tk::FoglioInferiore *>("foglioEliminaGara")));
        QTRY_VERIFY(f->aperta());
        QCOMPARE(f->frazioneAltezza(), 0.7);
        f->impostaFrazioneAltezza(2.0);
        QCOMPARE(f->frazioneAltezza(), 0.9);
        QStringList titoli;
        for (auto *c : f->findChildren<tk::Card *>("garaCalendario"))
            titoli.append(c->findChild<QLabel *>()->text());
        QCOMPARE(titoli, QStringList({"Palazzetto (Borgo)", "Sconosciuto"}));
        schermata("gare_elimina");
        f->findChildren<tk::Card *>("garaCalendario").at(1)->findChild<QToolButton *>("eliminaGara")->click();
        tk::Dialogo *conferma = nullptr;
        QTRY_VERIFY((conferma = dialogoInCima()));
        QCOMPARE(conferma->etichettaTitolo()->text(), QStringLiteral("Conferma"));
        prova::azione(conferma, "Elimina")->click();
        QTRY_COMPARE(prova::ultimaBarra(finestra()), QStringLiteral("Gara eliminata"));
        QCOMPARE(comandi("elimina_gara"), QStringList({"elimina_gara||R2A002"}));
        QTRY_COMPARE(tk::Overlay::di(finestra())->numeroModali(), 0);
        QCOMPARE(Json::parse(s->server.base())["vet"][0].size(), size_t(1));
    }

    // A long place name wraps inside its card: no card reaches past the sheet's visible width.
    void eliminaGaraLuogoLungoNonTagliaLaCard()
    {
        Json base = baseProva;
        base["vet"][0][0]["luogo"] = "Palazzetto dello Sport Comunale (Borgo San Dalmazzo di Sopra) - Via dello Sport "
                                     "e dei Giochi Olimpici 1, ingresso laterale dal parcheggio nord";
        s->server.impostaBase(base.dump());
        auto *p = apri<GestioneGareAdminPage>();
        p->mostraDialogEliminaGara();
        tk::FoglioInferiore *f = nullptr;
        QTRY_VERIFY((f = finestra()->findChild<tk::FoglioInferiore *>("foglioEliminaGara")));
        QTRY_VERIFY(f->aperta());
        auto *area = f->findChild<QScrollArea *>();
        QVERIFY(area);
        const QList<tk::Card *> carte = f->findChildren<tk::Card *>("garaCalendario");
        QCOMPARE(carte.size(), 2);
        for (tk::Card *c : carte) {
            QTRY_VERIFY(c->isVisible());
            // The card's rectangle in viewport coordinates must end inside the viewport, and its
            // delete button inside the card.
            const QRect r(c->mapTo(area->viewport(), QPoint(0, 0)), c->size());
            QVERIFY2(r.right() < area->viewport()->width(),
                     qPrintable(QStringLiteral("%1 > %2").arg(r.right()).arg(area->viewport()->width())));
            QVERIFY(c->findChild<QToolButton *>("eliminaGara")->geometry().right() < c->width());
        }
    }

    void calendarioVuotoOAssente_data()
    {
        QTest::addColumn<QString>("risposta");
        // carte -1 means no sheet must open, only the bar.
        QTest::addColumn<int>("carte");      // -1 = no sheet
        QTest::addColumn<QString>("messaggio");
        QTest::newRow("empty calendar") << R"({"vet":[[]]})" << 0 << "";
        // Refused or unanswered: said, where it was silent.
        QTest::newRow("no") << "no" << -1 << "Operazione rifiutata dal server.";
        QTest::newRow("empty reply") << "" << -1 << "Operazione rifiutata dal server.";
        QTest::newRow("no vet[0] list") << R"({"vet":[]})" << -1 << "Calendario non disponibile.";
    }
    void calendarioVuotoOAssente()
    {
        QFETCH(QString, risposta);
        QFETCH(int, carte);
        QFETCH(QString, messaggio);
        s->server.rispostaFissa("get_base", risposta);
        auto *p = apri<GestioneGareAdminPage>();
        p->mostraDialogEliminaGara();
        // Exactly one get_base, so no retry ran.
        QTRY_COMPARE(comandi("get_base").size(), 1);
        if (carte < 0) {
            QTRY_VERIFY(!tk::SpinnerModale::di(finestra()));
            QTRY_COMPARE(prova::ultimaBarra(finestra()), messaggio);
            QVERIFY(!finestra()->findChild<tk::FoglioInferiore *>("foglioEliminaGara"));
            return;
        }
        tk::FoglioInferiore *f = nullptr;
        QTRY_VERIFY((f = finestra()->findChild<tk::FoglioInferiore *>("foglioEliminaGara")));
        QCOMPARE(f->findChildren<tk::Card *>("garaCalendario").size(), carte);
    }

    void gareConnessioneCaduta()
    {
        s->server.impostaBase(baseProva.dump());
        // The count 2 closes on the first get_base and on its resend, so the page reports the
        // connection error.
        s->server.chiudiDopoRicezione("get_base", 2);
        auto *p = apri<GestioneGareAdminPage>();
        p->mostraDialogEliminaGara();
        QTRY_COMPARE(prova::ultimaBarra(finestra()), QStringLiteral("Errore di connessione."));
        QTRY_VERIFY(!tk::SpinnerModale::di(finestra()));

        s->server.aggiungiGaraCalendario("R2X777", "01/06/2027", "Campo", "18 m", "");
        s->server.chiudiDopoRicezione("aggiungi_gara", 2);
        // Bars closed so ultimaBarra below reads the add's own result.
        tk::BarraMessaggio::chiudiTutte(finestra());
        p->mostraDialogAggiungiGara();
        tk::Dialogo *d = nullptr;
        QTRY_VERIFY((d = dialogo(QStringLiteral("dialogoAggiungiGara"))));
        d->findChild<tk::CampoTesto *>("codiceGara")->impostaTesto("R2X777");
        prova::azione(d, "Aggiungi")->click();
        QTRY_COMPARE(prova::ultimaBarra(finestra()), QStringLiteral("Errore di connessione."));
        QTRY_VERIFY(!tk::SpinnerModale::di(finestra()));
    }

    // ---- request rows and status edit ----------------------------------------

    void rigaLetta_data()
    {
        // A row is [text, card, optional unsubscription status]. The text is "Name:\n" then the
        // detail. A "d:" right after the newline marks an unsubscription. The last ", Stato:"
        // splits off the status, which becomes ⏳ when missing or unknown.
        QTest::addColumn<QString>("riga");
        QTest::addColumn<bool>("disiscrizione");
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QString>("dettaglio");
        QTest::addColumn<QString>("stato");
        QTest::addColumn<QString>("statoDisiscrizione");
        QTest::newRow("registration with a note") << R"(["Mario Rossi:\nArco Olimpico Seniores, Note: turno 2, Stato:🟠","4711"])"
                                                  << false << "Mario Rossi" << "Arco Olimpico Seniores, Note: turno 2" << "🟠" << "⏳";
        QTest::newRow("no status") << R"(["Mario Rossi:\nArco Olimpico Seniores","4711"])" << false << "Mario Rossi"
                                   << "Arco Olimpico Seniores" << "⏳" << "⏳";
        // Without a third element the unsubscription status is ⏳.
        QTest::newRow("unsubscription without [2]") << R"(["Anna Neri:\nd:Arco Nudo Master, Stato:🟢","5811"])" << true
                                                    << "Anna Neri" << "Arco Nudo Master" << "🟢" << "⏳";
        QTest::newRow("unsubscription answered") << R"(["Anna Neri:\nd:Arco Nudo Master, Stato:🟢","5811","🟢"])" << true
                                                 << "Anna Neri" << "Arco Nudo Master" << "🟢" << "🟢";
        // Only "d:" right after the newline counts, so a name ending in d stays a registration.
        QTest::newRow("fault: name ending in d is a registration") << R"(["Mario Conrad:\nArco Nudo Master, Stato:🟢","6"])"
                                                                   << false << "Mario Conrad" << "Arco Nudo Master" << "🟢" << "⏳";
        QTest::newRow("fault: a note holding d: as typed") << R"(["Luca Bo:\nArco Nudo Master, Note: 2nd: pomeriggio, Stato:⏳","7"])"
                                                           << false << "Luca Bo" << "Arco Nudo Master, Note: 2nd: pomeriggio" << "⏳" << "⏳";
        QTest::newRow("fault: a note holding Stato: keeps its words") << R"(["Luca Bo:\nArco, Note: Stato: incerto, Stato:🔴","7"])"
                                                                      << false << "Luca Bo" << "Arco, Note: Stato: incerto" << "🔴" << "⏳";
        QTest::newRow("unknown status") << R"(["Luca Bo:\nArco, Stato:✅","7","x"])" << false << "Luca Bo" << "Arco" << "⏳" << "⏳";
        // A card given as a number does not change what is read from the text.
        QTest::newRow("card as a number") << R"(["Luca Bo:\nArco, Stato:🟢",4711])" << false << "Luca Bo" << "Arco" << "🟢" << "⏳";
    }
    void rigaLetta()
    {
        QFETCH(QString, riga);
        QFETCH(bool, disiscrizione);
        const Competizioni::RigaIscrizione r = Competizioni::leggiRigaIscrizione(Json::parse(riga.toStdString()));
        QCOMPARE(r.disiscrizione, disiscrizione);
        QTEST(r.nome, "nome");
        QTEST(r.dettaglio, "dettaglio");
        QTEST(r.stato, "stato");
        QTEST(r.statoDisiscrizione, "statoDisiscrizione");
    }

    void statoApplicato_data()
    {
        QTest::addColumn<QString>("gara");
        QTest::addColumn<int>("turno");
        QTest::addColumn<QString>("stato");
        QTest::addColumn<bool>("disiscrizione");
        // dopo is the expected JSON after the change; empty means applicaStato returns false.
        QTest::addColumn<QString>("dopo");    // "" = refused
        QTest::newRow("registration") << R"({"codice":"G","partecipi":["Arco, Note: turno 2, Stato:🟠"]})" << 0 << "🔴" << false
                                      << R"({"codice":"G","partecipi":["Arco, Note: turno 2, Stato:🔴"]})";
        QTest::newRow("no status yet") << R"({"codice":"G","partecipi":["Arco Nudo Master"]})" << 0 << "🟢" << false
                                       << R"({"codice":"G","partecipi":["Arco Nudo Master, Stato:🟢"]})";
        // A missing stato_disiscrizione is created with one empty text per partecipi entry and the
        // status at the turn's index.
        QTest::newRow("unsubscription, list created") << R"({"codice":"G","turni":3,"partecipi":["","d:A, Stato:🟢",""]})" << 1
                                                      << "🟢" << true
                                                      << R"({"codice":"G","turni":3,"partecipi":["","d:A, Stato:🟢",""],"stato_disiscrizione":["","🟢",""]})";
        // Only the last ", Stato:" is replaced, so a note's own "Stato:" text stays.
        QTest::newRow("fault: note holding Stato:") << R"({"codice":"G","partecipi":["A, Note: Stato: x, Stato:⏳"]})" << 0 << "🟢"
                                                    << false << R"({"codice":"G","partecipi":["A, Note: Stato: x, Stato:🟢"]})";
        QTest::newRow("turn beyond the list") << R"({"codice":"G","partecipi":["A"]})" << 2 << "🟢" << false << "";
    }
    void statoApplicato()
    {
        QFETCH(QString, gara);
        QFETCH(int, turno);
        QFETCH(QString, stato);
        QFETCH(bool, disiscrizione);
        QFETCH(QString, dopo);
        Json g = Json::parse(gara.toStdString());
        QCOMPARE(Competizioni::applicaStato(g, turno, stato, disiscrizione), !dopo.isEmpty());
        // On refusal the JSON must be unchanged; the refused row has no blanks inside its strings,
        // so removing them from the input matches the compact dump.
        QCOMPARE(QString::fromStdString(g.dump()), dopo.isEmpty() ? gara.remove(' ') : dopo);
    }

    void cambioStatoSulServer()
    {
        s->server.impostaBase(baseProva.dump());
        // The note holds "||" so the test can check how it travels inside the command.
        const Json seguite = Json::array({garaSeguita("R2A001", 1, {"Arco Olimpico Seniores, Note: a||b, Stato:🟠"}),
                                          garaSeguita("R2A002", 3, {"", "d:Arco Nudo Master, Stato:🟢", ""})});
        s->server.aggiungiArciere("4711", "x", "", recordAtleta("4711", "Mario", "Rossi", seguite).dump());
        s->server.aggiungiArciere("4712", "x", "", recordAtleta("4712", "Sara", "Conrad", Json::array({garaSeguita("R2A001", 1, {"Arco Nudo Master, Stato:🟢"})})).dump());
        auto *p = apri<IscrittiGareAdminPage>();
        QTRY_VERIFY(!p->caricamento());
        QStringList codici;
        for (auto it = p->iscritti().begin(); it != p->iscritti().end(); ++it)
            codici.append(QString::fromStdString(it.key()));
        // The page's competitions follow the calendar's order.
        QCOMPARE(codici, QStringList({"R2A001", "R2A002"}));   // the calendar's order
        p->alternaTutto();
        QTRY_VERIFY(richiesta("4711", false) >= 0);
        QTRY_COMPARE(prova::testoVisibile<QPushButton>(finestra(), "espandiTutto"), QStringLiteral("Comprimi tutto"));
        schermata("iscrizioni_aperte");

        const int rossi = richiesta("4711", false);
        QVERIFY(rossi >= 0);
        QCOMPARE(stato(rossi), QStringLiteral("🟠"));
        tk::Menu *menu = menuStato(rossi);
        QVERIFY(menu);
        const auto scelte = menu->actions();
        // A registration's menu offers four statuses; an unsubscription's, checked below, two.
        QCOMPARE(scelte.size(), 4);
        s->server.svuotaComandiRicevuti();
        scelte.at(2)->trigger();   // 🔴
        menu->close();
        QTRY_COMPARE(comandi("set_gare_from_arciere").size(), 1);
        // The archer's competitions are read first, then written back whole.
        QCOMPARE(comandi("get_gare_from_arciere"), QStringList({"get_gare_from_arciere||4711"}));
        QVERIFY2(comandi("set_gare_from_arciere").at(0).contains(R"(Note: a\u007c\u007cb, Stato:🔴)"),
                 qPrintable(comandi("set_gare_from_arciere").at(0)));
        QTRY_VERIFY(!tk::SpinnerModale::di(finestra()));
        Json vet = Json::parse(s->server.record("4711"))["vet"][0];
        QCOMPARE(QString::fromStdString(vet[0]["partecipi"][0].get<std::string>()),
                 QStringLiteral("Arco Olimpico Seniores, Note: a||b, Stato:🔴"));
        // Fields the change does not touch, such as societa, are kept, and the other archer's
        // record is untouched.
        QCOMPARE(QString::fromStdString(vet[0]["societa"].get<std::string>()), QStringLiteral("x"));
        QCOMPARE(QString::fromStdString(Json::parse(s->server.record("4712"))["vet"][0][0]["partecipi"][0].get<std::string>()),
                 QStringLiteral("Arco Nudo Master, Stato:🟢"));
        QTRY_COMPARE(stato(richiesta("4711", false)), QStringLiteral("🔴"));

        // The unsubscription of turn 2 of 3: its answer list made of empty texts.
        QTRY_VERIFY(richiesta("4711", true) >= 0);
        const int disiscritto = richiesta("4711", true);
        QCOMPARE(stato(disiscritto), QStringLiteral("⏳"));
        menu = menuStato(disiscritto);
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 2);
        s->server.svuotaComandiRicevuti();
        menu->actions().at(0)->trigger();   // 🟢
        menu->close();
        QTRY_COMPARE(comandi("set_gare_from_arciere").size(), 1);
        QTRY_VERIFY(!tk::SpinnerModale::di(finestra()));
        vet = Json::parse(s->server.record("4711"))["vet"][0];
        QCOMPARE(QString::fromStdString(vet[1]["stato_disiscrizione"].dump()), QStringLiteral(R"(["","🟢",""])"));
        QCOMPARE(QString::fromStdString(vet[1]["partecipi"].dump()), QStringLiteral(R"(["","d:Arco Nudo Master, Stato:🟢",""])"));

        // Choosing the status already shown sends nothing; a competition gone sends nothing.
        s->server.svuotaComandiRicevuti();
        QTRY_COMPARE(stato(richiesta("4711", true)), QStringLiteral("🟢"));
        menu = menuStato(richiesta("4711", true));
        QVERIFY(menu);
        menu->actions().at(0)->trigger();
        s->server.rispostaFissa("get_gare_from_arciere", QStringLiteral("[]"));
        menu->actions().at(1)->trigger();
        menu->close();
        QTRY_COMPARE(comandi("get_gare_from_arciere").size(), 1);
        QTRY_VERIFY(!tk::SpinnerModale::di(finestra()));
        QCOMPARE(comandi("set_gare_from_arciere"), QStringList());
    }

    // A refused reading of the archer's competitions changed nothing and said nothing.
    void guasto_letturaIscrizioniRifiutataSenzaMessaggio()
    {
        // A refused read must bring a bar, no write, and the row's status as it was.
        s->server.impostaBase(baseProva.dump());
        s->server.aggiungiArciere("4711", "x", "", recordAtleta("4711", "Mario", "Rossi",
                                                                Json::array({garaSeguita("R2A001", 1, {"Arco Nudo Master, Stato:🟠"})})).dump());
        auto *p = apri<IscrittiGareAdminPage>();
        QTRY_VERIFY(!p->caricamento());
        p->alternaTutto();
        QTRY_VERIFY(richiesta("4711", false) >= 0);
        tk::Menu *menu = menuStato(richiesta("4711", false));
        QVERIFY(menu);
        s->server.rispostaFissa("get_gare_from_arciere", QStringLiteral("no"));
        s->server.svuotaComandiRicevuti();
        menu->actions().at(0)->trigger();
        menu->close();
        QTRY_COMPARE(prova::ultimaBarra(finestra()), QStringLiteral("Operazione rifiutata dal server."));
        QTRY_VERIFY(!tk::SpinnerModale::di(finestra()));
        QCOMPARE(comandi("set_gare_from_arciere"), QStringList());
        QCOMPARE(stato(richiesta("4711", false)), QStringLiteral("🟠"));
    }

    // With the list refused, the map is empty and the empty-list text is shown. The scripted reply
    // maps each code to a title and a list of turns, and the turns to rows.
    void schermoIscrizioni()
    {
        s->server.rispostaFissa("get_vet_iscritti_gare", QStringLiteral("no"));
        auto *p = apri<IscrittiGareAdminPage>();
        QTRY_VERIFY(!p->caricamento());
        QVERIFY(p->iscritti().empty());
        QTRY_VERIFY(haTesto(finestra(), QStringLiteral("Nessuna gara o iscritto trovato.")));
        s->navigatore->chiudiFinoAlPrimo();

        s->server.rispostaFissa("get_vet_iscritti_gare",
                                QStringLiteral(R"({"Z9":["Ultima",[[["A B:\nArco, Stato:🟢","1"]]]],"A1":["Prima",[[],[["C D:\nArco","2"]]]]})"));
        p = apri<IscrittiGareAdminPage>();
        QTRY_VERIFY(!p->iscritti().empty());
        QTRY_VERIFY(gare().contains("Gara A1"));
        // Competitions keep the reply's key order, not a sorted one.
        QCOMPARE(gare(), QStringList({"Gara Z9", "Gara A1"}));   // the reply's key order
        QCOMPARE(iscrizioni()->model()->rowCount(), 2);         // closed: the heads only
        schermata("iscrizioni_chiuse");
        alterna("Z9");
        // Opening one competition of two does not count as all open.
        QVERIFY(!p->tuttoEspanso());
        QTRY_VERIFY(p->espansa("Z9"));
        // Open: the head, "Turno 1", the request, one card split over three rows.
        QTRY_COMPARE(iscrizioni()->model()->rowCount(), 4);
        QCOMPARE(riga(1).titolo, QStringLiteral("Turno 1"));
        QCOMPARE(riga(2).righe.at(0).testo, QStringLiteral("A B"));
        // The detail and the card share the second line, separated by a newline.
        QCOMPARE(riga(2).righe.at(1).testo, QStringLiteral("Arco\nTessera: 1"));
        QCOMPARE(stato(2), QStringLiteral("🟢"));
        QCOMPARE(riga(0).posizione, tk::Scheda::Posizione::Inizio);
        QCOMPARE(riga(2).posizione, tk::Scheda::Posizione::Fine);
        QTRY_VERIFY(gare().contains("Gara A1"));
        alterna("A1");
        QTRY_VERIFY(p->tuttoEspanso());
        QTRY_COMPARE(prova::testoVisibile<QPushButton>(finestra(), "espandiTutto"), QStringLiteral("Comprimi tutto"));
        alterna("Z9");
        QTRY_COMPARE(prova::testoVisibile<QPushButton>(finestra(), "espandiTutto"), QStringLiteral("Espandi tutto"));
        p->mostraLegenda();
        QTRY_VERIFY(finestra()->findChild<tk::FoglioInferiore *>("foglioLegenda"));
        schermata("legenda");
    }

    // ---- rights ---------------------------------------------------------------

    void diritti_data()
    {
        QTest::addColumn<QString>("ruoli");
        QTest::addColumn<QString>("comando");
        // An athlete, with no roles, is refused every one of these commands.
        for (const char *c : {"update_campi||a||||||||", "aggiungi_gara||R2X123||1", "elimina_gara||R2A001", "get_vet_iscritti_gare",
                              "get_gare_from_arciere||4711", "set_gare_from_arciere||4711||[]"})
            QTest::addRow("athlete: %s", c) << "" << c;
        QTest::newRow("competitions manager: update_campi") << "Gg_" << "update_campi||a||||||||";
        // Even the administrator is refused a command with the wrong number of lists or a set
        // whose payload is not a list.
        QTest::newRow("administrator: wrong field count") << "A_" << "update_campi||a||b";
        QTest::newRow("administrator: set with no list") << "A_" << "set_gare_from_arciere||4711||{}";
    }
    void diritti()
    {
        QFETCH(QString, ruoli);
        QFETCH(QString, comando);
        s->server.impostaBase(baseProva.dump());
        const std::string prima = s->server.base();
        s->server.aggiungiArciere("4711", "x", "", recordAtleta("4711", "Mario", "Rossi", Json::array()).dump());
        const std::string recordPrima = s->server.record("4711");
        // A separate account with the row's roles, logged in on its own connection; collega
        // returns std::nullopt on success.
        s->server.aggiungiArciere("7001", "pw7001", ruoli, Json{{"tessera", "7001"}}.dump());
        auto c = std::make_shared<Connessione>([](const QString &) {}, s->server.indirizzo().toString());
        c->utente = QStringLiteral("7001");
        c->password = QStringLiteral("pw7001");
        QCOMPARE(QCoro::waitFor(prova::collega(c, "7001", "pw7001")), std::nullopt);
        QCOMPARE(QCoro::waitFor(prova::invia(c, comando)), QStringLiteral("no"));
        QCoro::waitFor(c->stop());
        // The refusal left the base and the archer's record byte for byte as they were.
        QCOMPARE(s->server.base(), prima);
        QCOMPARE(s->server.record("4711"), recordPrima);
    }

    // The role "Gg_", refused update_campi above, may read registrations and delete a competition.
    void gestoreGareAmmesso()
    {
        s->server.impostaBase(baseProva.dump());
        s->server.aggiungiArciere("7002", "pw7002", "Gg_", Json{{"tessera", "7002"}}.dump());
        s->server.aggiungiArciere("4711", "x", "", recordAtleta("4711", "Mario", "Rossi", Json::array({garaSeguita("R2A001", 1, {"A, Stato:⏳"})})).dump());
        auto c = std::make_shared<Connessione>([](const QString &) {}, s->server.indirizzo().toString());
        QCOMPARE(QCoro::waitFor(prova::collega(c, "7002", "pw7002")), std::nullopt);
        const Json iscritti = Json::parse(QCoro::waitFor(prova::invia(c, "get_vet_iscritti_gare")).toStdString());
        // The server builds each row from the record's name and the stored partecipi text,
        // followed by the card.
        QCOMPARE(QString::fromStdString(iscritti["R2A001"][1][0][0].dump()), QStringLiteral(R"(["Mario Rossi:\nA, Stato:⏳","4711"])"));
        QCOMPARE(QCoro::waitFor(prova::invia(c, "elimina_gara||R2A001")), QStringLiteral("ok"));
        QCoro::waitFor(c->stop());
    }
};

QTEST_MAIN(TstGareAdmin)
#include "tst_gare_admin.moc"
