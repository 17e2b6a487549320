// The hub, the note page, the training lists and the new-training sheet on real
// widgets against the in-process club server.
#include "cambiamenti.h"
#include "dati_globali.h"
#include "fixture_allenamenti.h"
#include "elenco_prova.h"

#include "dettaglio_allenamento_page.h"
#include "grafico_allenamenti_widget.h"
#include "lista_allenamenti_page.h"
#include "pagina_allenamenti.h"
#include "selezione_tipo_allenamento.h"
#include "sessione_utente.h"
#include "tipi_allenamento.h"
#include "visuale_config.h"
#include "toolkit/console.h"
#include "toolkit/foglio_inferiore.h"
#include "toolkit/pulsante_flottante.h"

#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QTextBlock>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolButton>

using namespace prova;

namespace {

// The month headers, as shown.
QStringList testate(QWidget *pagina)
{
    // Keeps only the entries of type Intestazione in the list named "elencoAllenamenti" and
    // returns their titles, top to bottom.
    return prova::titoli(prova::elenco(pagina, "elencoAllenamenti"), tk::Scheda::Tipo::Intestazione);
}

// The stored positions of the rows, in the order shown.
QList<int> indiciRighe(QWidget *pagina)
{
    // Each row's key is read with QString::toInt, so a key that is not a number is counted as
    // position 0.
    QList<int> l;
    for (const tk::Scheda &s : prova::righe(prova::elenco(pagina, "elencoAllenamenti")))
        l.append(s.chiave.toInt());
    return l;
}

// Opens the row's menu and triggers "Elimina".
bool eliminaRiga(QWidget *pagina, int indice)
{
    // A null action means the row has no menu item of that name. Returning false lets the caller's
    // QVERIFY fail instead of dereferencing null.
    QAction *a = prova::azioneMenu(prova::elenco(pagina, "elencoAllenamenti"), indice, "azioneElimina");
    // Triggering the action directly skips opening the popup menu, so no modal menu can block the
    // test.
    if (!a)
        return false;
    a->trigger();
    return true;
}

// Rows that have a menu button.
int righeConMenu(QWidget *pagina)
{
    // If the list is not found, e is null, the loop guard stops at once and the count is 0.
    tk::ElencoSchede *e = prova::elenco(pagina, "elencoAllenamenti");
    int n = 0;
    for (int r = 0; e && r < e->model()->rowCount(); ++r)
        n += prova::haPulsante(e, e->model()->index(r, 0), "menu");
    return n;
}

} // namespace

// Drives the training pages on real widgets against the fixture's server. The single fixture f is
// shared by every test: initTestCase starts the server once, each test loads its own record
// through prepara, and cleanup closes the session after each test function and each data row.
class TestPagine : public QObject
{
    Q_OBJECT

    FixtureAllenamenti f;

    // QVERIFY2 inside a helper only returns from the helper. The failure is recorded, but the
    // calling test keeps running past a setup that failed.
    void prepara(const Json &r)
    {
        QString errore;
        QVERIFY2(f.prepara(r, &errore), qPrintable(errore));
    }

private slots:
    void initTestCase()
    {
        // Every later test relies on the fixture's folder being usable, so the run is stopped here
        // if it is not.
        QVERIFY(f.cartella.isValid());
        QString errore;
        // The server is started once for the whole run, not once per test.
        QVERIFY2(f.avviaServer(&errore), qPrintable(errore));
    }

    // Closing the session after each row keeps one test's record and pending state from leaking
    // into the next test's prepara.
    void cleanup() { f.chiudiSessione(); }

    // ---- hub and note ----

    void nota_data()
    {
        // In every row except the markdown one, the hub and the note page both show the
        // placeholder. That covers a vet of three entries, a null or whitespace-only fourth entry,
        // and a record with no vet at all.
        QTest::addColumn<QString>("vet");
        QTest::addColumn<QString>("nota");
        QTest::addColumn<QString>("anteprima");
        QTest::newRow("tre voci") << R"([[],[],[]])" << "Nessuna nota presente." << "Nessuna nota presente.";
        QTest::newRow("nulla") << R"([[],[],[],null])" << "Nessuna nota presente." << "Nessuna nota presente.";
        QTest::newRow("vuota") << R"([[],[],[]," \t\n  "])" << "Nessuna nota presente." << "Nessuna nota presente.";
        // The preview drops the markup: "**", "#" and "_" are removed, so "# Titolo_uno" becomes "
        // Titolouno" with its leading space kept. The full note keeps the text as written.
        QTest::newRow("quattro voci") << R"([[],[],[],"**Forte** tiro\n# Titolo_uno"])"
                                      << "**Forte** tiro\n# Titolo_uno" << "Forte tiro\n Titolouno";
        QTest::newRow("senza vet") << "" << "Nessuna nota presente." << "Nessuna nota presente.";
    }
    void nota()
    {
        QFETCH(QString, vet);
        QFETCH(QString, nota);
        QFETCH(QString, anteprima);
        Json r = record(Json::array());
        // An empty "vet" column means the key is removed from the record entirely, not set to an
        // empty value.
        if (vet.isEmpty())
            r.erase("vet");
        else
            r["vet"] = Json::parse(vet.toStdString());
        prepara(r);
        auto *hub = f.apri(new PaginaAllenamenti);
        // QTRY_VERIFY polls, so the preview may appear only after the page has loaded its data.
        QTRY_VERIFY(prova::visibile<QLabel>(hub, "anteprimaNota"));
        QCOMPARE(prova::visibile<QLabel>(hub, "anteprimaNota")->text(), anteprima);
        QVERIFY(prova::premiColMouse<QPushButton>(hub, "continuaLeggere"));
        // Pressing "continuaLeggere" pushes the note page, which the navigator then reports as its
        // top page.
        QTRY_VERIFY(qobject_cast<PaginaNotaIstruttore *>(f.navigatore->cima()));
        auto *pagina = f.navigatore->cima();
        QTRY_VERIFY(prova::visibile<QTextEdit>(pagina, "testoNota"));
        auto *testo = prova::visibile<QTextEdit>(pagina, "testoNota");
        // With NoTextInteraction the note can be neither edited nor selected.
        QCOMPARE(testo->textInteractionFlags(), Qt::NoTextInteraction);
        // Only the markdown row starts with "**", so only that row checks the rendered formatting.
        if (nota.startsWith("**")) {
            // The bold word, the heading, and the line break between them.
            QTextDocument *d = testo->document();
            QCOMPARE(d->blockCount(), 2);
            QCOMPARE(d->firstBlock().text().trimmed(), QString("Forte tiro"));
            QTextCursor c(d->firstBlock());
            // QTextCursor::charFormat gives the format of the character before the cursor. Moving
            // one character forward therefore reads the format of "F".
            c.movePosition(QTextCursor::NextCharacter);
            QVERIFY(c.charFormat().fontWeight() >= QFont::Bold);
            // The "#" line becomes its own block with heading level 1, and its underscore survives
            // in the full note.
            QVERIFY(d->lastBlock().blockFormat().headingLevel() == 1);
            QCOMPARE(d->lastBlock().text(), QString("Titolo_uno"));
        } else {
            QCOMPARE(testo->toPlainText().trimmed(), nota);
        }
    }

    void hubSiAggiornaEGraficoPerTessera()
    {
        // The record's last argument ends up as the note, as the check on the preview shows.
        Json r = record(Json::array({allenamento("01-03-2026", "Indoor", {linkTot(280)})}), Json::array(), "Prima");
        prepara(r);
        auto *hub = f.apri(new PaginaAllenamenti);
        QTRY_COMPARE(prova::testoVisibile<QLabel>(hub, "anteprimaNota"), QString("Prima"));
        GraficoAllenamentiWidget *g = hub->grafico();
        QVERIFY(g);
        QCOMPARE(g->punti().size(), 1);
        // The choices set here must survive the refresh below, because the archer stays the same.
        g->impostaScelte("Indoor", "Tutto", "Personali", "Somma Giornaliera");

        // vet[3] holds the note and vet[1] the personal trainings. Both are changed in the global
        // record, and bumping the trigger makes the hub reload from it.
        DatiGlobali::arciere["vet"][3] = "Seconda";
        DatiGlobali::arciere["vet"][1].push_back(allenamento("02-03-2026", "Indoor", {linkTot(290)}));
        DatiGlobali::triggerAggiornamento.incrementa();
        QTRY_COMPARE(prova::testoVisibile<QLabel>(hub, "anteprimaNota"), QString("Seconda"));
        // The chart object is the same one, so the choices made above carry over, and the new day
        // adds a second point.
        QCOMPARE(hub->grafico(), g);   // same archer: same chart, same choices
        QCOMPARE(g->calcoloSelezionato(), QString("Somma Giornaliera"));
        QCOMPARE(g->punti().size(), 2);

        // A different card number counts as a different archer. The chart's choices then reset,
        // and the calculation returns to "Media Giornaliera".
        DatiGlobali::arciere["tessera"] = "9999";
        DatiGlobali::triggerAggiornamento.incrementa();
        QTRY_COMPARE(hub->grafico()->calcoloSelezionato(), QString("Media Giornaliera"));
    }

    void hubApreLeListe()
    {
        prepara(record(Json::array()));
        auto *hub = f.apri(new PaginaAllenamenti);
        QTRY_VERIFY(prova::visibile<QPushButton>(hub, "apriAssegnati"));
        // The "apriAssegnati" button must open the list with index 2, the one the tests below use
        // for assigned trainings.
        QVERIFY(prova::premiColMouse<QPushButton>(hub, "apriAssegnati"));
        auto *lista = qobject_cast<ListaAllenamentiPage *>(f.navigatore->cima());
        QVERIFY(lista);
        QCOMPARE(lista->indiceLista(), 2);
    }

    // ---- lists ----

    void raggruppamento()
    {
        // The dates come in three spellings: "dd-MM-yyyy", "5-3-2024" without leading zeros, and
        // "05/03/2025" with slashes.
        prepara(record(Json::array({allenamento("05-03-2025", "Indoor"), allenamento("28-02-2025", "Targa"),
                                    allenamento("12-03-2025", "HF"), allenamento("5-3-2024", "3D"),
                                    allenamento("05/03/2025", "Trofeo Coni")})));
        auto *lista = f.apri(new ListaAllenamentiPage(1, "Personale"));
        QTRY_COMPARE(indiciRighe(lista).size(), 5);
        // "05/03/2025" reads as now (March 2026) and comes first.
        QCOMPARE(indiciRighe(lista), (QList<int>{4, 2, 0, 1, 3}));
        QCOMPARE(testate(lista), (QStringList{"Marzo 2026", "Marzo 2025", "Febbraio 2025", "Marzo 2024"}));
        // The personal list offers a floating "Nuovo" button.
        QVERIFY(lista->pulsanteFlottante()->isVisible());
        QCOMPARE(lista->pulsanteFlottante()->etichetta(), QString("Nuovo"));
        QCOMPARE(ListaAllenamentiPage::getIconaTipo("Trofeo Pinocchio"), QString("track_changes"));
        // A type that carries a face code after the comma still gets its category's icon.
        QCOMPARE(ListaAllenamentiPage::getIconaTipo("Indoor, V.40cm"), QString("home"));
        QCOMPARE(ListaAllenamentiPage::getIconaTipo("HF"), QString("forest"));
        QCOMPARE(ListaAllenamentiPage::getIconaTipo("Targa"), QString("wb_sunny"));
        // Out-of-range parts roll over rather than fail. 31 February 2025 is 3 days past the 28th,
        // giving 3 March. Month 13 of 2025 gives January 2026. A trailing suffix makes the text
        // unreadable, and the result falls back to adessoProva.
        QCOMPARE(ListaAllenamentiPage::dataDaTesto("31-02-2025"), QDate(2025, 3, 3).startOfDay());
        QCOMPARE(ListaAllenamentiPage::dataDaTesto("10-13-2025"), QDate(2026, 1, 10).startOfDay());
        QCOMPARE(ListaAllenamentiPage::dataDaTesto("05-03-2025-1"), adessoProva);
    }

    void listaAssegnati()
    {
        Json r = record(Json::array({allenamento("05-03-2025", "Indoor")}));
        // Erasing at index 2 twice removes the third and fourth entries, so vet has no assigned
        // list at all.
        r["vet"].erase(2);
        r["vet"].erase(2);
        prepara(r);
        auto *assegnati = f.apri(new ListaAllenamentiPage(2, "Assegnati"));
        // With no entry 2, the assigned page shows its empty label and offers no visible floating
        // button.
        QTRY_VERIFY(prova::visibile<QLabel>(assegnati, "listaVuota"));
        auto *fab = assegnati->findChild<tk::PulsanteFlottante *>();
        QVERIFY(!fab || !fab->isVisible());

        // Appending an array puts it back at index 2, and the trigger makes the open page reload.
        DatiGlobali::arciere["vet"].push_back(Json::array({allenamento("01-03-2026", "Indoor")}));
        DatiGlobali::triggerAggiornamento.incrementa();
        QTRY_COMPARE(indiciRighe(assegnati).size(), 1);
        // Assigned rows carry no menu, so they cannot be deleted from this page.
        QCOMPARE(righeConMenu(assegnati), 0);
    }

    void eliminaUnoDiDueDelloStessoGiorno()
    {
        // Both trainings fall on the same day, so the deletion has to pick the exact row and not
        // just the date.
        prepara(record(Json::array({allenamento("05-03-2026", "Indoor"), allenamento("05-03-2026", "Targa", {}, "Altro")})));
        auto *lista = f.apri(new ListaAllenamentiPage(1, "Personale"));
        QTRY_COMPARE(indiciRighe(lista).size(), 2);
        QVERIFY(eliminaRiga(lista, 1));
        QTRY_VERIFY(pulsanteTesto(f.finestra.get(), "Elimina"));
        // "Elimina" is looked up in the whole window because the confirmation dialog is not a
        // child of the list.
        QTest::mouseClick(pulsanteTesto(f.finestra.get(), "Elimina"), Qt::LeftButton);
        QTRY_COMPARE(f.setVet().size(), 1);
        // "/vet/1" is a JSON pointer to the personal list as the server now stores it. Only the
        // Indoor training must be left there.
        const Json sulServer = voce(f.recordSulServer(), "/vet/1");
        QCOMPARE(sulServer.size(), std::size_t(1));
        QVERIFY(voce(sulServer, "/0/tipo") == Json("Indoor"));
        QTRY_COMPARE(indiciRighe(lista).size(), 1);
        // A message bar confirms the deletion to the user.
        QTRY_VERIFY(!f.finestra->findChildren<tk::BarraMessaggio *>().isEmpty());
        QCOMPARE(f.finestra->findChildren<tk::BarraMessaggio *>().front()->testo(), QString("Allenamento eliminato."));
    }

    // The row is found again by identity after the question.
    void eliminaDopoRicaricaDuranteLaDomanda_data()
    {
        // With sparito false, the training stays in the reloaded record but at a new position.
        // With sparito true, it is missing from the reloaded record.
        QTest::addColumn<bool>("sparito");
        QTest::newRow("spostato") << false;
        QTest::newRow("sparito") << true;
    }
    void eliminaDopoRicaricaDuranteLaDomanda()
    {
        QFETCH(bool, sparito);
        prepara(record(Json::array({allenamento("04-03-2026", "Indoor"), allenamento("03-03-2026", "Targa", {}, "Altro")})));
        auto *lista = f.apri(new ListaAllenamentiPage(1, "Personale"));
        QTRY_COMPARE(indiciRighe(lista).size(), 2);
        QVERIFY(eliminaRiga(lista, 1));
        QTRY_VERIFY(pulsanteTesto(f.finestra.get(), "Elimina"));
        // A reload replaces the record while the dialog is open.
        Json nuovo = record(Json::array({allenamento("05-03-2026", "HF", {}, "12+12"), allenamento("04-03-2026", "Indoor")}));
        if (!sparito)
            nuovo["vet"][1].push_back(allenamento("03-03-2026", "Targa", {}, "Altro"));
        // The global record is replaced without bumping the trigger, so the list still holds the
        // old row while the dialog stays open.
        DatiGlobali::arciere = nuovo;
        // Captures console output so the "nulla eliminato" log can be checked.
        tk::CatturaConsole console;
        QTest::mouseClick(pulsanteTesto(f.finestra.get(), "Elimina"), Qt::LeftButton);
        // If the training is gone, only a log line results: the record keeps its two trainings and
        // nothing is sent to the server.
        if (sparito) {
            QTRY_VERIFY(console.contiene("nulla eliminato"));
            QCOMPARE(DatiGlobali::arciere["vet"][1].size(), std::size_t(2));
            QCOMPARE(f.setVet().size(), 0);
        } else {
            // If the training only moved, it is removed from its new position. That sends one
            // set_vet and leaves HF and Indoor in order.
            QTRY_COMPARE(f.setVet().size(), 1);
            const Json l = DatiGlobali::arciere["vet"][1];
            QCOMPARE(l.size(), std::size_t(2));
            QVERIFY(l[0]["tipo"] == Json("HF"));
            QVERIFY(l[1]["tipo"] == Json("Indoor"));
        }
    }

    // A thousand trainings stored in no order, one a day: every row under its month, newest
    // first; after a detail and back, and after a rebuild while the detail was open, the
    // list stands where the user left it.
    void milleAllenamentiInOrdineEPosizioneTenuta()
    {
        constexpr int n = 1000;
        const QDate primo(2023, 3, 20);
        Json personali = Json::array();
        for (int i = 0; i < n; ++i) {
            // 7919 is odd and not divisible by 5, so it shares no factor with 1000. The map i →
            // (i*7919) % 1000 therefore hits each day exactly once: i=1 gives day 919 and i=2
            // gives day 838.
            const int giorno = (i * 7919) % n;   // a permutation of the days
            // The two types alternate with i, so same-type trainings are spread across the whole
            // range.
            personali.push_back(allenamento(primo.addDays(giorno).toString("dd-MM-yyyy"), i % 2 ? "Indoor" : "Targa"));
        }
        prepara(record(personali));
        auto *lista = f.apri(new ListaAllenamentiPage(1, "Personale"));
        QTRY_COMPARE(indiciRighe(lista).size(), n);

        QStringList mesi;
        // The days are walked newest first, and a month is appended only when it differs from the
        // last one added. The result is the expected header sequence.
        for (int giorno = n - 1; giorno >= 0; --giorno) {
            const QDate d = primo.addDays(giorno);
            const QString mese = ListaAllenamentiPage::getNomeMese(d.month()) + ' ' + QString::number(d.year());
            if (mesi.isEmpty() || mesi.back() != mese)
                mesi.append(mese);
        }
        // The stored position of each day, newest day first.
        QList<int> posizione(n);
        // This inverts the permutation: posizione[day] is the stored index of that day's training.
        for (int i = 0; i < n; ++i)
            posizione[(i * 7919) % n] = i;
        QList<int> attesi;
        // Newest day first, this list gives the stored positions in the order the rows should
        // appear.
        for (int giorno = n - 1; giorno >= 0; --giorno)
            attesi.append(posizione[giorno]);
        QCOMPARE(indiciRighe(lista), attesi);
        QCOMPARE(testate(lista), mesi);
        QCOMPARE(mesi.front(), QString("Dicembre 2025"));
        QCOMPARE(mesi.back(), QString("Marzo 2023"));
        // Each header stands right above the first day of its month.
        tk::ElencoSchede *e = prova::elenco(lista, "elencoAllenamenti");
        // This list includes the headers, so its length is the number of trainings plus one per
        // month.
        const std::vector<tk::Scheda> tutte = prova::tutteLeRighe(e);
        QCOMPARE(int(tutte.size()), n + int(mesi.size()));
        QString meseSopra;
        for (const tk::Scheda &s : tutte) {
            if (s.tipo == tk::Scheda::Tipo::Intestazione) {
                meseSopra = s.titolo;
                continue;
            }
            // Each card's title is its date, and its month must equal the header last seen above
            // it.
            const QDate d = QDate::fromString(s.titolo, "dd-MM-yyyy");
            QCOMPARE(ListaAllenamentiPage::getNomeMese(d.month()) + ' ' + QString::number(d.year()), meseSopra);
        }

        // Scrolled well down, a card opened by keyboard, then back.
        QScrollBar *barra = e->verticalScrollBar();
        // Polling until the range exceeds 10000 waits for the layout to size all the rows before
        // scrolling.
        QTRY_VERIFY(barra->maximum() > 10000);
        // Half the maximum puts the view deep inside the list, far from both ends.
        barra->setValue(barra->maximum() / 2);
        const int scorrimento = barra->value();
        QModelIndex sotto = e->indexAt(e->viewport()->rect().center());
        QVERIFY(sotto.isValid());
        const int rigaAlCentro = sotto.row();
        // A header is always followed by its month's first card, so if a header sits at the
        // centre, the next row is a card.
        if (sotto.data(tk::ModelloSchede::RuoloTipo).toInt() != int(tk::Scheda::Tipo::Card))
            sotto = sotto.siblingAtRow(sotto.row() + 1);
        QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, e->visualRect(sotto).center());
        QTRY_VERIFY(qobject_cast<DettaglioAllenamentoPage *>(f.navigatore->cima()));
        // Reloading while the detail is open forces the list to rebuild behind it.
        DatiGlobali::triggerAggiornamento.incrementa();   // the record reloaded meanwhile
        // Delivers the reload before the detail page is popped.
        QCoreApplication::processEvents();
        QVERIFY(f.navigatore->pop());
        QCOMPARE(f.navigatore->cima(), lista);
        QTRY_VERIFY(e->isVisible());
        // After going back, the same row sits at the viewport's centre, and the scroll bar keeps
        // its exact value.
        QTRY_COMPARE(e->indexAt(e->viewport()->rect().center()).row(), rigaAlCentro);
        QCOMPARE(barra->value(), scorrimento);
    }

    // ---- new training ----

    void opzioniPerCategoria_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QStringList>("etichette");
        // Each category offers "Score Classico" plus its own faces. 3D offers only the score
        // sheet, and 12+12 offers the HF face.
        QTest::newRow("18 m") << "18 m" << QStringList{"Score Classico", "Visuale Intera", "Visuale Ridotta (Tripla)"};
        QTest::newRow("3D") << "3D" << QStringList{"Score Classico"};
        QTest::newRow("Coni") << "Trofeo Coni" << QStringList{"Score Classico", "Visuale Intera"};
        QTest::newRow("Altro") << "Altro" << QStringList{"Score Classico", "Visuale Intera", "Visuale Ridotta"};
        QTest::newRow("HF") << "12+12" << QStringList{"Score Classico", "Visuale HF"};
    }
    void opzioniPerCategoria()
    {
        QFETCH(QString, tipo);
        QFETCH(QStringList, etichette);
        prepara(record(Json::array()));
        tk::FoglioInferiore *foglio = SelezioneTipoAllenamento::apri(f.navigatore->cima());
        auto *s = foglio->findChild<SelezioneTipoAllenamento *>();
        QVERIFY(s);
        // The sheet opens with "18 m" chosen and offers 23 race types.
        QCOMPARE(s->tipoScelto(), QString("18 m"));
        auto *combo = s->findChild<QComboBox *>("tipoDiGara");
        QCOMPARE(combo->count(), 23);
        // Setting the combo's text selects the type. QTRY waits for the options to be rebuilt for
        // it.
        combo->setCurrentText(tipo);
        QTRY_COMPARE(s->tipoScelto(), tipo);
        QStringList trovate;
        // Only widgets named "opzione_" that carry an "etichetta" property count as option cards.
        // Their labels are collected in the order findChildren returns them.
        for (QWidget *w : s->findChildren<QWidget *>())
            if (w->objectName().startsWith("opzione_") && !w->property("etichetta").isNull())
                trovate.append(w->property("etichetta").toString());
        QCOMPARE(trovate, etichette);
        foglio->chiudi();
    }

    // Every face the sheet offers shows its picture drawn by the target painter:
    // not blank, the face's centre ring at the centre; the score sheets keep their icon.
    void immaginiDelleVisuali_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("codice");
        QTest::addColumn<int>("facce");
        const auto riga = [](const char *tipo, const char *codice, int facce) {
            QTest::addRow("%s %s", tipo, codice) << QString::fromUtf8(tipo) << QString::fromUtf8(codice) << facce;
        };
        // The third column is the number of faces drawn side by side. Only the 40 cm reduced face
        // shows three.
        riga("18 m", "V.40cm", 1);
        riga("18 m", "V.40cmR.", 3);
        riga("Altro", "V.122cm", 1);
        riga("Altro", "V.80cmR.", 1);
        riga("12+12", "V.HF", 1);
        riga("Trofeo Pinocchio", "V.80cm", 1);
        riga("Trofeo Pinocchio", "V.80cmR.", 1);
        riga("Trofeo Coni", "V.80cm", 1);
    }
    void immaginiDelleVisuali()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, codice);
        QFETCH(int, facce);
        prepara(record(Json::array()));
        tk::FoglioInferiore *foglio = SelezioneTipoAllenamento::apri(f.navigatore->cima());
        auto *s = foglio->findChild<SelezioneTipoAllenamento *>();
        // Choosing a type rebuilds the cards, so the face's card is awaited before it is
        // inspected.
        s->scegliTipo(tipo);
        QWidget *card = nullptr;
        QTRY_VERIFY((card = s->findChild<QWidget *>("opzione_" + codice)));
        // A drawn picture replaces the fallback icon on face cards, while the "Score" card keeps
        // its "iconaRiserva".
        QVERIFY(!card->findChild<QLabel *>("iconaRiserva"));
        auto *immagine = card->findChild<QLabel *>("immagineOpzione");
        QVERIFY(immagine);
        QTRY_VERIFY(!immagine->pixmap().isNull() && immagine->height() > 40);
        QVERIFY(s->findChild<QWidget *>("opzione_Score")->findChild<QLabel *>("iconaRiserva"));

        // The option is found by its code among those of the type's macro category. If no code
        // matches, an empty Opzione is used.
        const SelezioneTipoAllenamento::Opzione o = [&] {
            for (const auto &op : SelezioneTipoAllenamento::opzioniPer(TipiAllenamento::getMacroCategoria(tipo)))
                if (op.codice == codice)
                    return op;
            return SelezioneTipoAllenamento::Opzione{};
        }();
        // The reference colours follow the code. Every code other than the three named here is
        // checked against config40's colours.
        const VisualeConfig &config = codice == "V.40cmR." ? VisualeConfig::config40R()
                                      : codice == "V.80cmR." ? VisualeConfig::config80R()
                                      : codice == "V.HF"     ? VisualeConfig::configHF()
                                                             : VisualeConfig::config40();
        // At scale 1.0 the picture is 600 by 200 pixels.
        const QImage img = SelezioneTipoAllenamento::disegnoVisuale(o.immagine, 1.0);
        QCOMPARE(img.size(), QSize(600, 200));
        // The most frequent colour round each face's centre is its centre disc.
        const double passo = 200 * 0.92 + 12;
        for (int i = 0; i < facce; ++i) {
            const QPoint centro(int(300 + (i - (facce - 1) / 2.0) * passo), 100);
            QHash<QRgb, int> conti;
            // A 17×17 window round each centre is tallied. OR-ing in 0xFF000000 forces the alpha
            // to opaque, so pixels that differ only in alpha count as one colour.
            for (int dy = -8; dy <= 8; ++dy)
                for (int dx = -8; dx <= 8; ++dx)
                    ++conti[img.pixel(centro + QPoint(dx, dy)) | 0xFF000000u];
            // Every tallied key is opaque, so key 0 starts with a count of 0. The first colour
            // seen with any count takes the lead.
            QRgb piu = 0;
            for (auto it = conti.begin(); it != conti.end(); ++it)
                if (it.value() > conti.value(piu))
                    piu = it.key();
            // The winning colour must be the configuration's last colour, the centre disc.
            QCOMPARE(QColor(piu), config.colori.last());
        }
        // Not blank: every disc colour of the face is in the picture.
        QSet<QRgb> colori;
        // Every other pixel in both directions is sampled. Each configured colour, alpha included,
        // must appear at least once.
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2)
                colori.insert(img.pixel(x, y));
        for (const QColor &c : config.colori)
            QVERIFY2(colori.contains(c.rgba()), qPrintable(c.name()));
        foglio->chiudi();
    }

    void creaAllenamentoInviaIlVetEsatto()
    {
        prepara(record(Json::array()));
        tk::FoglioInferiore *foglio = SelezioneTipoAllenamento::apri(f.navigatore->cima());
        // The guard becomes false once the sheet is destroyed, which the last check relies on.
        tk::Guardia g(foglio);
        auto *s = foglio->findChild<SelezioneTipoAllenamento *>();
        // The full race name falls under the "Trofeo Pinocchio" category. The stored type joins
        // that category with the face code, while tipo_gara_ufficiale keeps the full name.
        s->scegliTipo("Trofeo Pinocchio Invernale");
        QWidget *ridotta = nullptr;
        QTRY_VERIFY((ridotta = s->findChild<QWidget *>("opzione_V.80cmR.")));
        QTRY_VERIFY(ridotta->isVisible());
        // A click inside the card's corner selects the reduced 80 cm face.
        QTest::mouseClick(ridotta, Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_COMPARE(f.setVet().size(), 1);
        // The comparison is on the exact string sent, so the field order, the empty lists and the
        // date of now all have to match.
        QCOMPARE(f.setVet()[0],
                 QString(R"(set_vet||[[],[{"data":"05-03-2026","cose_da_fare":"","descrizione":"","tipo":"Trofeo Pinocchio, V.80cmR.","tipo_gara_ufficiale":"Trofeo Pinocchio Invernale","allenamento_privato":false,"score":[]}],[],""])"));
        QTRY_VERIFY(qobject_cast<DettaglioAllenamentoPage *>(f.navigatore->cima()));
        QTRY_VERIFY(!g);
    }

    void creaAllenamentoVetMancanteOCortoRiempito_data()
    {
        QTest::addColumn<QString>("vet");
        QTest::addColumn<QString>("atteso");
        // For 12+12, the "Score" option stores the bare type "HF" with no face code.
        const QString nuovo = R"({"data":"05-03-2026","cose_da_fare":"","descrizione":"","tipo":"HF","tipo_gara_ufficiale":"12+12","allenamento_privato":false,"score":[]})";
        // A missing vet is rebuilt as an empty first list plus the new training. A single entry is
        // kept, and the new list is added at index 1. A null entry 1 is replaced, and the entries
        // after it stay.
        QTest::newRow("mancante") << "" << "[[]," "[" + nuovo + "]]";
        QTest::newRow("una voce") << R"([[{"c":1}]])" << R"([[{"c":1}],[)" + nuovo + "]]";
        QTest::newRow("nulla") << R"([[],null,[]])" << "[[],[" + nuovo + "],[]]";
    }
    void creaAllenamentoVetMancanteOCortoRiempito()
    {
        QFETCH(QString, vet);
        QFETCH(QString, atteso);
        Json r = record(Json::array());
        if (vet.isEmpty())
            r.erase("vet");
        else
            r["vet"] = Json::parse(vet.toStdString());
        prepara(r);
        tk::FoglioInferiore *foglio = SelezioneTipoAllenamento::apri(f.navigatore->cima());
        auto *s = foglio->findChild<SelezioneTipoAllenamento *>();
        s->scegliTipo("12+12");
        s->creaAllenamento("Score");
        QTRY_COMPARE(f.setVet().size(), 1);
        QCOMPARE(f.setVet()[0], "set_vet||" + atteso);
        QTRY_VERIFY(qobject_cast<DettaglioAllenamentoPage *>(f.navigatore->cima()));
    }

    // Refused by the server, the training made stands on the device, pending: the sheet
    // closes on it all the same and its detail opens.
    void creaAllenamentoRifiutatoRestaSulDispositivo()
    {
        prepara(record(Json::array()));
        // The server answers "no" to every set_vet from now on.
        f.server.rispostaFissa("set_vet", QString("no"));
        tk::FoglioInferiore *foglio = SelezioneTipoAllenamento::apri(f.navigatore->cima());
        tk::Guardia g(foglio);
        auto *s = foglio->findChild<SelezioneTipoAllenamento *>();
        tk::CatturaConsole console;
        s->creaAllenamento("V.40cm");
        // The refusal is only logged. The sheet still closes and the detail page still opens.
        QTRY_VERIFY(console.contiene("Errore salvataggio vet"));
        QTRY_VERIFY(!g);
        QTRY_VERIFY(qobject_cast<DettaglioAllenamentoPage *>(f.navigatore->cima()));
        // The training stays in the local record, and the session marks the vet part as pending.
        QVERIFY(DatiGlobali::arciere["vet"][1][0]["tipo"] == Json("Indoor, V.40cm"));
        QCOMPARE(DatiGlobali::arciere["vet"][1].size(), size_t(1));
        QVERIFY(SessioneUtente::inSospeso(ParteRecord::Vet));
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestPagine)
#include "tst_pagine.moc"
