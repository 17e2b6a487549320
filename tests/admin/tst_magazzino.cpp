// The warehouse screen against the club server on loopback: item cards with the free
// pieces, the loan and return dialogs and the commands they send, the loans' search
// and status filter, the busy state after a dropped loan, and 5,000 items and loans
// loaded without a widget per row and without holding up the interface thread.
#include "admin/gestione_magazzino_page.h"
#include "cambiamenti.h"
#include "scelta_arciere.h"
#include "dati_globali.h"
#include "formati.h"

#include "toolkit/campo_testo.h"
#include "toolkit/card.h"
#include "toolkit/dialoghi.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/overlay.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/schede.h"
#include "toolkit/tema.h"

#include <elenco_prova.h>
#include <giri_prova.h>
#include <schermata_prova.h>
#include <sessione_prova.h>
#include <tastiera_prova.h>

#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Fixed inventory reply with one item per availability case. Free pieces are the total minus those
// lent: 3 − 1 = 2 free, 3 − 3 = 0 free, and the item with no lent count shows 2 of 2. The second
// item also has a numeric code and a null category.
const char *inventario = R"([
 {"id_articolo":12,"nome":"Arco scuola","codice_univoco":"ARC-1","nome_categoria":"Archi","descrizione":null,
  "quantita_totale":3,"quantita_in_prestito":1},
 {"id_articolo":13,"nome":"Paglione","codice_univoco":100000000000,"nome_categoria":null,"descrizione":null,
  "quantita_totale":3,"quantita_in_prestito":3},
 {"id_articolo":14,"nome":"Parabraccio","codice_univoco":"PAR-1","nome_categoria":"Accessori","quantita_totale":2}
])";

// Fixed loans reply: an open loan with a due date, a returned loan whose due date is the text
// "None", and an open loan with a null due date. Cards keep this order, so card 1 is the returned
// loan (id 41).
const char *prestiti = R"([
 {"id_prestito":40,"nome_arciere":"Mario Rossi","nome_articolo":"Arco scuola","codice_univoco":"ARC-1",
  "quantita_prestata":3,"data_prestito":"2026-03-01 10:00:00","data_scadenza":"2026-03-05","data_restituzione":null},
 {"id_prestito":41,"nome_arciere":"Giulia Bianchi","nome_articolo":"Frecce","codice_univoco":"FRE-1",
  "quantita_prestata":6,"data_prestito":"2026-01-10","data_scadenza":"None","data_restituzione":"2026-02-01 18:00:00"},
 {"id_prestito":42,"nome_arciere":"Luca Verdi","nome_articolo":"Paglione","codice_univoco":"PAG-1",
  "quantita_prestata":1,"data_prestito":"2026-02-10","data_scadenza":null,"data_restituzione":null}
])";

} // namespace

// One session and one loopback server serve every test function. Each function gets a fresh page
// in init, and cleanup pops it, so a fixed reply a test changes must be put back before that test
// ends.
class TestMagazzino : public QObject
{
    Q_OBJECT

    prova::SessioneProva s{QStringLiteral("100006"), QStringLiteral("magazzino123")};
    // Owned by the navigator once pushed; cleanup waits for it to be destroyed.
    GestioneMagazzinoPage *m_pagina = nullptr;

    // Looks through the whole window, not just the page, so it also finds widgets inside dialogs
    // shown on the overlay.
    template<typename W = QWidget>
    W *aperto(const QString &nome) { return prova::visibile<W>(s.finestra.get(), nome); }
    // Null when the overlay's top modal is missing or is not a tk::Dialogo; the loop in cleanup
    // stops on that null.
    tk::Dialogo *dialogo() { return qobject_cast<tk::Dialogo *>(tk::Overlay::di(s.finestra.get())->modaleInCima()); }
    // Null when the page has no list with that name; premi uses the result without checking.
    tk::ElencoSchede *elenco(const char *nome) { return m_pagina->findChild<tk::ElencoSchede *>(nome); }
    // The rows of a shown list ("elencoInventario", "elencoPrestiti").
    std::vector<tk::Scheda> card(const char *nome)
    {
        tk::ElencoSchede *e = elenco(nome);
        // A hidden list gives no rows, so the list of the inactive tab reads as empty;
        // attendiCaricato depends on this.
        return prova::tutteLeRighe(e && e->isVisible() ? e : nullptr);
    }
    // Returns the first button with that id, or null when the card has none, as on a returned loan
    // with no "ritira". Most callers dereference the result directly, so the button must exist.
    static const tk::PulsanteScheda *pulsante(const tk::Scheda &s, const char *id)
    {
        for (const tk::PulsanteScheda &b : s.pulsanti)
            if (b.id == QLatin1String(id))
                return &b;
        return nullptr;
    }
    // A press on button `id` of row `riga`, where the user would press.
    void premi(const char *nome, int riga, const char *id)
    {
        tk::ElencoSchede *e = elenco(nome);
        prova::clicca(e, e->model()->index(riga, 0), QString::fromLatin1(id));
    }
    // Prefix match on the raw commands received since the last svuotaComandiRicevuti.
    // "crea_prestito" matches the whole "crea_prestito||id||card||qty||date" line.
    QStringList inviati(const char *inizio)
    {
        QStringList l;
        for (const QString &c : s.server.comandiRicevuti())
            if (c.startsWith(QLatin1String(inizio)))
                l.append(c);
        return l;
    }
    // A page still sliding in after a push is not at x 0, so the capture waits until its left edge
    // meets the window's.
    void schermata(const QString &nome)
    {
        const auto pronta = [this] { return m_pagina->mapTo(s.finestra.get(), QPoint()).x() == 0; };
        prova::schermata(s.finestra.get(), nome, {.dimensioni = true, .attesa = 50ms, .pronta = pronta});
    }
    // Both checks are needed: loading can be over while the rows are not yet in the list, and rows
    // only count once the inventory tab is showing.
    void attendiCaricato()
    {
        QTRY_VERIFY(!m_pagina->caricamento());
        QTRY_VERIFY(!card("elencoInventario").empty());
    }
    // The loan dialog of the first item open, with its fields.
    void apriPrestito(SceltaArciere *&arciere, tk::CampoTesto *&quantita)
    {
        attendiCaricato();
        m_pagina->schede()->impostaIndice(0, tk::Animato::No);
        premi("elencoInventario", 0, "presta");
        // The assignment is inside the retried condition, so the quantity field is read again
        // until the dialog has built it.
        QTRY_VERIFY(dialogo() && (quantita = dialogo()->findChild<tk::CampoTesto *>("quantitaPrestito")));
        arciere = dialogo()->findChild<SceltaArciere *>();
        QVERIFY(arciere);
    }

private slots:
    // The fixed replies make the page show the fixtures above whatever the database holds. Card
    // 4711 is given a name so the archer picker can offer it.
    void initTestCase()
    {
        QString errore;
        QVERIFY2(s.avviaServer(Json::object(), &errore), qPrintable(errore));
        s.server.aggiungiArciere(s.tessera, s.password, QStringLiteral("Gm_"), "{}");
        s.server.aggiungiArciere(QStringLiteral("4711"), QStringLiteral("x"), QString(), R"({"nome":"Mario","cognome":"Rossi"})");
        s.server.rispostaFissa(QStringLiteral("get_inventario"), QString::fromUtf8(inventario));
        s.server.rispostaFissa(QStringLiteral("get_prestiti_magazzino"), QString::fromUtf8(prestiti));
        QVERIFY2(s.apriSessione(Json::object(), {480, 800}, &errore), qPrintable(errore));
    }
    // Clearing the received commands here means each test's inviati counts only what that test
    // sent, not the page's initial load.
    void init()
    {
        m_pagina = new GestioneMagazzinoPage;
        s.navigatore->push(m_pagina);
        attendiCaricato();
        s.server.svuotaComandiRicevuti();
    }
    // Closes every open dialog before popping, so no modal outlives the page it belongs to.
    void cleanup()
    {
        while (auto *d = dialogo())
            d->chiudi({});
        // A QPointer clears itself when the page is deleted, so the check below can see the page
        // is gone.
        QPointer<GestioneMagazzinoPage> vecchia = m_pagina;
        s.navigatore->chiudiFinoAlPrimo();
        QTRY_VERIFY(s.navigatore->profondita() == 1);
        QTRY_VERIFY(!vecchia);   // gone, not sliding over the next page
    }
    void cleanupTestCase() { s.chiudiSessione(); }

    // Tab in the inventory: the back arrow, the tab row, the list and its first card's
    // "Presta", the floating button; a card whose "Presta" is off has no stop for it.
    // Space on "Presta" opens the loan dialog.
    void ordineTab()
    {
        // The page takes the focus first, so the recorded Tab walk starts from the top of the
        // page.
        m_pagina->schede()->impostaIndice(0, tk::Animato::No);
        m_pagina->setFocus();
        QCOMPARE(prova::giroTab().join(' '), QStringList({"tkIndietro", "schedeMagazzino", "elencoInventario",
                                                          "elencoInventario#presta", "tkPulsanteFlottante"})
                                                 .join(' '));
        auto *elenco = m_pagina->findChild<tk::ElencoSchede *>(QStringLiteral("elencoInventario"));
        elenco->setFocus(Qt::TabFocusReason);
        // The current row moves to the second item, with 0 of 3 free; its disabled "Presta" gives
        // no stop, so Tab goes straight to the floating button.
        prova::tasto(Qt::Key_Down);   // the item with nothing free
        prova::tasto(Qt::Key_Tab);
        QCOMPARE(prova::nomeDelFuoco(), QStringLiteral("tkPulsanteFlottante"));
        elenco->setFocus(Qt::TabFocusReason);
        // Back on the first item, whose "Presta" is enabled, so Tab lands on it.
        prova::tasto(Qt::Key_Up);
        prova::tasto(Qt::Key_Tab);
        QCOMPARE(prova::nomeDelFuoco(), QStringLiteral("elencoInventario#presta"));
        prova::tasto(Qt::Key_Space);
        QTRY_VERIFY(dialogo());
    }

    // Mended: the "Presta" dialog closing left the focus on the card, not on its "Presta".
    // Back there by Esc, and after a loan sent (the inventory reloaded meanwhile).
    void fuocoTornaSuPresta_data()
    {
        QTest::addColumn<bool>("inviato");
        QTest::newRow("annullato con Esc") << false;
        QTest::newRow("prestito inviato") << true;
    }
    void fuocoTornaSuPresta()
    {
        QFETCH(bool, inviato);
        m_pagina->schede()->impostaIndice(0, tk::Animato::No);
        auto *elenco = m_pagina->findChild<tk::ElencoSchede *>(QStringLiteral("elencoInventario"));
        elenco->setFocus(Qt::TabFocusReason);
        // From the list, Tab moves to the "Presta" of the current row, which here is row 0.
        prova::tasto(Qt::Key_Tab);
        QCOMPARE(prova::nomeDelFuoco(), QStringLiteral("elencoInventario#presta"));
        prova::tasto(Qt::Key_Space);
        tk::CampoTesto *quantita = nullptr;
        QTRY_VERIFY(dialogo() && (quantita = dialogo()->findChild<tk::CampoTesto *>("quantitaPrestito")));
        if (inviato) {
            auto *arciere = dialogo()->findChild<SceltaArciere *>();
            QVERIFY(arciere && arciere->scegli(QStringLiteral("4711")));
            // Action 1 is the confirm button. The quantity keeps its default of 1, which is within
            // the 2 free pieces.
            dialogo()->azioni()[1]->click();
            QTRY_COMPARE(inviati("crea_prestito").size(), 1);
            // A sent loan makes the page fetch the inventory again; the focus check below must
            // survive that reload.
            QTRY_VERIFY(inviati("get_inventario").size() >= 1);
            QTRY_VERIFY(!m_pagina->caricamento());
        } else {
            prova::tasto(Qt::Key_Escape);
        }
        QTRY_VERIFY(!dialogo());
        QTRY_COMPARE(prova::nomeDelFuoco(), QStringLiteral("elencoInventario#presta"));
        // After the dialog, and after any reload, the current row is still the first item.
        QCOMPARE(elenco->currentIndex().row(), 0);
    }

    // 3 with 1 lent: green, 2 of 3, "Presta" on; 3 of 3: red, off; no lent count: all free.
    void inventarioConIDisponibili()
    {
        // Three cards, in the order of the fixed reply.
        const std::vector<tk::Scheda> c = card("elencoInventario");
        QCOMPARE(c.size(), size_t(3));
        QCOMPARE(m_pagina->pulsanteFlottante()->etichetta(), QStringLiteral("Nuovo Articolo"));
        // The availability text sits in the second text row of each card.
        const auto disp = [](const tk::Scheda &k) { return k.righe.at(1).testo; };
        QCOMPARE(disp(c[0]), QStringLiteral("Disponibili: 2 su 3"));
        QCOMPARE(c[0].icona, QStringLiteral("check_circle"));
        // Green for an item with free pieces, red for an item fully lent, both read after the
        // theme is applied.
        QCOMPARE(c[0].coloreIcona.risolto(), QColor(0x38, 0x8E, 0x3C));
        QVERIFY(pulsante(c[0], "presta")->abilitato);
        QCOMPARE(pulsante(c[0], "presta")->testo, QStringLiteral("Presta"));
        QCOMPARE(disp(c[1]), QStringLiteral("Disponibili: 0 su 3"));
        QCOMPARE(c[1].icona, QStringLiteral("cancel"));
        QCOMPARE(c[1].coloreIcona.risolto(), QColor(0xD3, 0x2F, 0x2F));
        QVERIFY(!pulsante(c[1], "presta")->abilitato);
        QCOMPARE(disp(c[2]), QStringLiteral("Disponibili: 2 su 2"));
        // Gathers the title and every text row, so the checks pass whichever row carries the code
        // or the category.
        QStringList testi{c[1].titolo};
        for (const tk::TestoScheda &l : c[1].righe)
            testi << l.testo;
        // A code sent as a JSON number, written without exponent; a missing category.
        QVERIFY2(testi.contains(QStringLiteral("Paglione (Cod: 100000000000)")), qPrintable(testi.join('|')));
        QVERIFY(testi.contains(QStringLiteral("Categoria: N/A")));
        schermata(QStringLiteral("magazzino_inventario"));
    }

    void prestitoInviato()
    {
        SceltaArciere *arciere = nullptr;
        tk::CampoTesto *quantita = nullptr;
        apriPrestito(arciere, quantita);
        QCOMPARE(dialogo()->etichettaTitolo()->text(), QStringLiteral("Presta Arco scuola"));
        // The quantity starts at 1.
        QCOMPARE(quantita->testo(), QStringLiteral("1"));
        QVERIFY(arciere);
        tk::Dialogo *d = dialogo();
        QPushButton *conferma = d->azioni()[1];
        QCOMPARE(conferma->text(), QStringLiteral("Conferma Prestito"));
        // No archer: nothing, whatever the quantity.
        quantita->impostaTesto(QStringLiteral("2"));
        conferma->click();
        QVERIFY(arciere->scegli(QStringLiteral("4711")));
        // With an archer chosen, each of these quantities is refused: 3 is more than the 2 free
        // pieces, 0 is too small, and the empty and non-numeric texts are not numbers. The dialog
        // stays the same object.
        for (const char *q : {"3", "0", "", "abc"}) {
            quantita->impostaTesto(QString::fromLatin1(q));
            conferma->click();
        }
        QVERIFY(dialogo() == d);
        QVERIFY(inviati("crea_prestito").isEmpty());

        aperto<QPushButton>("dataScadenza")->click();
        QCalendarWidget *cal = nullptr;
        QTRY_VERIFY((cal = aperto<QCalendarWidget>("calendarioData")));
        // The calendar accepts nothing earlier than today.
        QCOMPARE(cal->minimumDate(), QDate::currentDate());
        QCOMPARE(cal->maximumDate(), QDate(2100, 1, 1));
        const QDate scadenza = QDate::currentDate().addDays(80);
        cal->setSelectedDate(scadenza);
        // The last action of the calendar dialog confirms the chosen date.
        dialogo()->azioni().last()->click();
        // The label shows the date without leading zeros (d/M/yyyy), while the command below
        // carries it in ISO form.
        QTRY_COMPARE(prova::testoVisibile<QLabel>(s.finestra.get(), "testoScadenza"), scadenza.toString(QStringLiteral("d/M/yyyy")));
        quantita->impostaTesto(QStringLiteral("2"));
        schermata(QStringLiteral("magazzino_dialogo_prestito"));
        conferma->click();
        // Fields are joined by "||": item id 12, archer card 4711, quantity 2, due date.
        QTRY_COMPARE(inviati("crea_prestito"),
                     QStringList{QStringLiteral("crea_prestito||12||4711||2||") + scadenza.toString(Qt::ISODate)});
        QTRY_VERIFY(!m_pagina->caricamento());
    }

    void prestitoSenzaScadenzaEArciereDelCampo()
    {
        SceltaArciere *arciere = nullptr;
        tk::CampoTesto *quantita = nullptr;
        apriPrestito(arciere, quantita);
        QVERIFY(arciere->scegli(QStringLiteral("4711")));
        // Edited away from the chosen option: no archer any more.
        arciere->campo()->impostaTesto(QStringLiteral("Luca"));
        dialogo()->azioni()[1]->click();
        QVERIFY(inviati("crea_prestito").isEmpty());
        QVERIFY(arciere->scegli(QStringLiteral("4711")));
        quantita->impostaTesto(QStringLiteral("2"));   // equal to the free pieces
        dialogo()->azioni()[1]->click();
        // With no date picked, the last field is the text "None".
        QTRY_COMPARE(inviati("crea_prestito"), QStringList{QStringLiteral("crea_prestito||12||4711||2||None")});
    }

    void restituzione()
    {
        m_pagina->schede()->impostaIndice(1, tk::Animato::No);
        // Switches to the loans tab and waits for all three fixture loans as cards.
        QTRY_COMPARE(card("elencoPrestiti").size(), size_t(3));
        schermata(QStringLiteral("magazzino_prestiti"));
        const std::vector<tk::Scheda> c = card("elencoPrestiti");
        QCOMPARE(c[0].titolo, QStringLiteral("Mario Rossi -> Arco scuola"));
        // The loan date is cut to its date part and shown as dd/MM/yyyy.
        QCOMPARE(c[0].righe.at(0).testo, QStringLiteral("Qta: 3 | Prestato il: 01/03/2026"));
        QCOMPARE(c[0].righe.at(1).testo, QStringLiteral("Scadenza: 05/03/2026"));
        QCOMPARE(c[2].righe.at(1).testo, QStringLiteral("Scadenza: Nessuna"));
        // A returned loan shows its return date where an open loan shows its due date.
        QCOMPARE(c[1].righe.at(1).testo, QStringLiteral("Restituito il: 01/02/2026"));
        QVERIFY(!pulsante(c[1], "ritira"));
        QCOMPARE(pulsante(c[1], "chiuso")->testo, QStringLiteral("Chiuso"));
        premi("elencoPrestiti", 0, "ritira");
        tk::CampoTesto *q = nullptr;
        QTRY_VERIFY(dialogo() && (q = dialogo()->findChild<tk::CampoTesto *>("quantitaRestituita")));
        // The returned quantity starts at the amount lent, 3.
        QCOMPARE(q->testo(), QStringLiteral("3"));
        QCOMPARE(dialogo()->etichettaTitolo()->text(), QStringLiteral("Registra Restituzione"));
        schermata(QStringLiteral("magazzino_dialogo_restituzione"));
        // 4 is more than the 3 lent, 0 is too small, and "x" is not a number; none of them sends
        // anything.
        for (const char *t : {"4", "0", "x"}) {
            q->impostaTesto(QString::fromLatin1(t));
            dialogo()->azioni()[1]->click();
        }
        QVERIFY(inviati("chiudi_prestito").isEmpty());
        q->impostaTesto(QStringLiteral("2"));
        dialogo()->azioni()[1]->click();
        // Loan id 40, with 2 of its 3 pieces returned.
        QTRY_COMPARE(inviati("chiudi_prestito"), QStringList{QStringLiteral("chiudi_prestito||40||2")});
    }

    // Search is case-insensitive and matches both the archer's and the item's name. The status
    // filter splits loans by whether they have a return date; both apply together, so "mario"
    // among the returned loans finds nothing.
    void ricercaEFiltri_data()
    {
        QTest::addColumn<QString>("ricerca");
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<QStringList>("id");
        QTest::newRow("tutti") << "" << "Tutti" << QStringList{"40", "41", "42"};
        QTest::newRow("arciere minuscolo") << "mario" << "Tutti" << QStringList{"40"};
        QTest::newRow("articolo minuscolo") << "frecce" << "Tutti" << QStringList{"41"};
        QTest::newRow("in corso") << "" << "In Corso" << QStringList{"40", "42"};
        QTest::newRow("restituiti") << "" << "Restituiti" << QStringList{"41"};
        QTest::newRow("nessuno") << "mario" << "Restituiti" << QStringList{};
    }
    void ricercaEFiltri()
    {
        QFETCH(QString, ricerca);
        QFETCH(QString, filtro);
        QFETCH(QStringList, id);
        m_pagina->schede()->impostaIndice(1, tk::Animato::No);
        m_pagina->findChild<tk::CampoTesto *>("cercaPrestiti")->impostaTesto(ricerca);
        m_pagina->findChild<QComboBox *>("filtroStato")->setCurrentText(filtro);
        const auto mostrati = [&] {
            QStringList l;
            for (const tk::Scheda &c : card("elencoPrestiti"))
                l << QString::number(m_pagina->prestiti()[size_t(c.chiave.toInt())]["id_prestito"].get<qint64>());
            return l;
        };
        QTRY_COMPARE(mostrati(), id);
        // When no loan matches, a visible placeholder label replaces the rows.
        if (id.isEmpty()) {
            const auto vuoto = [&] {
                for (auto *l : m_pagina->findChildren<QLabel *>())
                    if (l->isVisible() && l->text() == QLatin1String("Nessun prestito trovato."))
                        return true;
                return false;
            };
            QTRY_VERIFY(vuoto());
        }
    }

    // A leading date, whether alone or followed by a time after a space or a "T", becomes
    // dd/MM/yyyy. "None", "null", empty and null texts become "Nessuna", and any other text comes
    // back unchanged.
    void date_data()
    {
        QTest::addColumn<QString>("testo");
        QTest::addColumn<QString>("atteso");
        QTest::newRow("data") << "2026-03-05" << "05/03/2026";
        QTest::newRow("data e ora") << "2026-03-05 14:30:00" << "05/03/2026";
        QTest::newRow("data T ora") << "2026-03-05T14:30:00" << "05/03/2026";
        QTest::newRow("None") << "None" << "Nessuna";
        QTest::newRow("null") << "null" << "Nessuna";
        QTest::newRow("vuota") << "" << "Nessuna";
        QTest::newRow("nulla") << QString() << "Nessuna";
        QTest::newRow("testo") << "5 marzo" << "5 marzo";
    }
    void date()
    {
        QFETCH(QString, testo);
        QFETCH(QString, atteso);
        QCOMPARE(formattaDataIt(testo), atteso);
    }

    // The channel fails for the loan: the busy state ends, one red message, a reload.
    void guasto_prestitoCadutoNonLasciaOccupato()
    {
        SceltaArciere *arciere = nullptr;
        tk::CampoTesto *quantita = nullptr;
        apriPrestito(arciere, quantita);
        QVERIFY(arciere->scegli(QStringLiteral("4711")));
        // The server drops the channel after receiving crea_prestito, so the page's send fails
        // with a connection error instead of a reply.
        s.server.chiudiDopoRicezione(QStringLiteral("crea_prestito"), 2);
        dialogo()->azioni()[1]->click();
        // The long timeout leaves room for the channel to come back before the page fetches the
        // inventory again.
        QTRY_VERIFY_WITH_TIMEOUT(inviati("get_inventario").size() >= 1, 15000);
        QTRY_VERIFY(!m_pagina->caricamento());
        // Any message bar in the window counts, as long as it carries the connection error text in
        // the error style.
        bool rosso = false;
        for (auto *b : s.finestra->findChildren<tk::BarraMessaggio *>())
            rosso |= b->testo() == QLatin1String("Errore di connessione.") && b->tipo() == tk::TipoMessaggio::Errore;
        QVERIFY(rosso);
    }

    // A loan or a return the server refuses used to reload as if it had gone through:
    // now one red message, and the lists loaded again.
    void guasto_scritturaRifiutataMostraIlMessaggio_data()
    {
        QTest::addColumn<QString>("comando");
        QTest::newRow("prestito") << "crea_prestito";
        QTest::newRow("restituzione") << "chiudi_prestito";
    }
    void guasto_scritturaRifiutataMostraIlMessaggio()
    {
        QFETCH(QString, comando);
        // The command now gets the fixed reply "no" instead of reaching the server's handler.
        s.server.rispostaFissa(comando, QStringLiteral("no"));
        if (comando == QLatin1String("crea_prestito")) {
            SceltaArciere *arciere = nullptr;
            tk::CampoTesto *quantita = nullptr;
            apriPrestito(arciere, quantita);
            QVERIFY(arciere->scegli(QStringLiteral("4711")));
        } else {
            m_pagina->schede()->impostaIndice(1, tk::Animato::No);
            QTRY_COMPARE(card("elencoPrestiti").size(), size_t(3));
            premi("elencoPrestiti", 0, "ritira");
            QTRY_VERIFY(dialogo() && dialogo()->findChild<tk::CampoTesto *>("quantitaRestituita"));
        }
        // Clearing here makes the count below equal the sends made by this one click.
        s.server.svuotaComandiRicevuti();
        dialogo()->azioni()[1]->click();
        QTRY_COMPARE(inviati(qPrintable(comando)).size(), 1);
        const auto rossa = [this] {
            for (auto *b : s.finestra->findChildren<tk::BarraMessaggio *>())
                if (b->isVisible() && b->testo() == QLatin1String("Operazione rifiutata dal server.")
                    && b->tipo() == tk::TipoMessaggio::Errore)
                    return true;
            return false;
        };
        QTRY_VERIFY(rossa());
        QTRY_VERIFY(inviati("get_inventario").size() >= 1);
        QTRY_VERIFY(!m_pagina->caricamento());
        // Putting the real handler back, and closing the bars, keeps this case from changing the
        // next data row or the next test.
        s.server.rispostaFissa(comando, std::nullopt);
        tk::BarraMessaggio::chiudiTutte(s.finestra.get());
    }

    // Item codes and names that hold numbers come in natural order, whatever the reply's.
    void guasto_codiciInOrdineNaturale()
    {
        Json articoli = Json::array();
        int id = 500;
        // The codes come in scrambled order, all under the same item name.
        for (const char *codice : {"ART-1000", "ART-10", "ART-0", "ART-100", "ART-1"})
            articoli.push_back({{"id_articolo", id++}, {"nome", "Frecce"}, {"codice_univoco", codice},
                                {"quantita_totale", 1}, {"quantita_in_prestito", 0}});
        // Mixed case, with numbers of different lengths.
        for (const char *nome : {"Arco 10", "arco 9", "Arco 100"})
            articoli.push_back({{"id_articolo", id++}, {"nome", nome}, {"codice_univoco", "X"},
                                {"quantita_totale", 1}, {"quantita_in_prestito", 0}});
        s.server.rispostaFissa(QStringLiteral("get_inventario"), QString::fromStdString(articoli.dump()));
        // Bumping this counter makes the open page load the inventory again with the new reply.
        Cambiamenti::magazzino.incrementa();
        const auto titoli = [this] {
            QStringList t;
            for (const tk::Scheda &c : card("elencoInventario"))
                t << c.titolo;
            return t;
        };
        // Sorted by name without regard to case, then by code, with runs of digits compared by
        // value: 9 < 10 < 100 and 0 < 1 < 10 < 100 < 1000.
        QTRY_COMPARE(titoli(), (QStringList{"arco 9 (Cod: X)", "Arco 10 (Cod: X)", "Arco 100 (Cod: X)",
                                            "Frecce (Cod: ART-0)", "Frecce (Cod: ART-1)", "Frecce (Cod: ART-10)",
                                            "Frecce (Cod: ART-100)", "Frecce (Cod: ART-1000)"}));
        // Puts back the fixture inventory for the tests that follow.
        s.server.rispostaFissa(QStringLiteral("get_inventario"), QString::fromUtf8(inventario));
    }

    // 5,000 items and 5,000 loans: the rows are painted from models (no widget per
    // row), and the replies are read and made into rows on a worker while the window's
    // event loop keeps turning.
    void guasto_magazzinoGrandeNonBloccaLaFinestra()
    {
        // The page's widget count with three items, used as the baseline for the large load.
        const qsizetype widgetPiccolo = m_pagina->findChildren<QWidget *>().size();
        constexpr int n = 5000;
        Json articoli = Json::array(), voci = Json::array();
        // Item i has i % 4 of its 3 pieces lent, so every fourth item is fully lent. Loan i is
        // returned when i is odd, which leaves 2,500 open.
        for (int i = 0; i < n; ++i) {
            const std::string k = std::to_string(i);
            articoli.push_back({{"id_articolo", 1000 + i}, {"nome", "Arco scuola " + k}, {"codice_univoco", "ARC-" + k},
                                {"nome_categoria", "Archi"}, {"descrizione", "Legno, 24 libbre, per i corsi"},
                                {"quantita_totale", 3}, {"quantita_in_prestito", i % 4}});
            voci.push_back({{"id_prestito", 20000 + i}, {"nome_arciere", "Arciere " + k}, {"nome_articolo", "Arco scuola " + k},
                            {"codice_univoco", "ARC-" + k}, {"quantita_prestata", 1}, {"data_prestito", "2026-03-01 10:00:00"},
                            {"data_scadenza", "2026-03-05"},
                            {"data_restituzione", i % 2 ? Json("2026-03-04 18:00:00") : Json()}});
        }
        s.server.rispostaFissa(QStringLiteral("get_inventario"), QString::fromStdString(articoli.dump()));
        s.server.rispostaFissa(QStringLiteral("get_prestiti_magazzino"), QString::fromStdString(voci.dump()));

        // Turns of the loop while a worker is busy, the channel idle (its own worker turns
        // large replies into text) and the page still loading: work done on this thread
        // would let the loop turn only before and after it.
        prova::Giri giri;
        // Counts the loop's turns while the page is loading and the channel is idle, which is the
        // stretch when the page's own worker is parsing the replies.
        giri.avvia([this] { return m_pagina->caricamento() && !DatiGlobali::connessione->isOccupato(); });
        // Triggers the reload with the 5,000-row replies.
        Cambiamenti::magazzino.incrementa();
        QTRY_VERIFY_WITH_TIMEOUT(card("elencoInventario").size() == size_t(n), 10000);
        QTRY_VERIFY(!m_pagina->caricamento());
        giri.ferma();
        qInfo("%d giri del ciclo, %d con un lavoro in corso", giri.giri(), giri.conLavoro());
        // At least 10 loop turns must fall while that work is running.
        QVERIFY2(giri.conLavoro() >= 10, qPrintable(QString::number(giri.conLavoro())));
        // Under natural order, item 4999 sorts last.
        QCOMPARE(card("elencoInventario").back().titolo, QStringLiteral("Arco scuola 4999 (Cod: ARC-4999)"));
        QCOMPARE(m_pagina->prestiti().size(), size_t(n));
        // At most 10 widgets more than with three items, so the rows are not widgets.
        QVERIFY2(m_pagina->findChildren<QWidget *>().size() <= widgetPiccolo + 10,
                 qPrintable(QString::number(m_pagina->findChildren<QWidget *>().size())));

        // Searching the 5,000 loans answers at once: the rows are there when the text is.
        m_pagina->schede()->impostaIndice(1, tk::Animato::No);
        m_pagina->findChild<tk::CampoTesto *>("cercaPrestiti")->impostaTesto(QStringLiteral("arciere 49"));
        // The space is part of the search text, so only numbers that start with 49 match: 1 + 10 +
        // 100 = 111.
        QCOMPARE(card("elencoPrestiti").size(), size_t(111));   // 49, 490-499, 4900-4999
        // Scrolled to the end, the last open loan's "Ritira" stands clear of "Nuovo Articolo".
        m_pagina->findChild<tk::CampoTesto *>("cercaPrestiti")->impostaTesto(QString());
        m_pagina->findChild<QComboBox *>("filtroStato")->setCurrentText(QStringLiteral("In Corso"));
        // The 2,500 loans with even index are the open ones.
        QCOMPARE(card("elencoPrestiti").size(), size_t(n / 2));
        tk::ElencoSchede *e = elenco("elencoPrestiti");
        // Scrolls to the end, then lets the view lay itself out before the button's rectangle is
        // read.
        e->verticalScrollBar()->setValue(e->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        // The rectangle is in viewport coordinates; it is mapped into the page's coordinates to
        // compare it with the floating button.
        const QRect ritira = e->rettangoloPulsante(e->model()->index(n / 2 - 1, 0), QStringLiteral("ritira"));
        const QRect inPagina(e->viewport()->mapTo(m_pagina, ritira.topLeft()), ritira.size());
        QVERIFY(m_pagina->pulsanteFlottante()->isVisible());
        QVERIFY(e->viewport()->rect().contains(ritira));
        QVERIFY(!inPagina.intersects(m_pagina->pulsanteFlottante()->geometry()));
        // Resets the filter and the fixed replies, so later tests see the fixtures again.
        m_pagina->findChild<QComboBox *>("filtroStato")->setCurrentText(QStringLiteral("Tutti"));

        s.server.rispostaFissa(QStringLiteral("get_inventario"), QString::fromUtf8(inventario));
        s.server.rispostaFissa(QStringLiteral("get_prestiti_magazzino"), QString::fromUtf8(prestiti));
    }
};

QTEST_MAIN(TestMagazzino)
#include "tst_magazzino.moc"
