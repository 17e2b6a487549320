// The table score page on real widgets against the in-process club server.
#include "cambiamenti.h"
#include "dati_globali.h"
#include "fixture_pagina.h"
#include "lite_archivio_interfaccia.h"
#include "sessione_utente.h"
#include "toolkit/barriera_uscita.h"
#include "toolkit/ciclo_vita.h"
#include "toolkit/console.h"

#include <QLabel>
#include <QMouseEvent>

using namespace prova;
using namespace std::chrono_literals;

namespace {

// Records what the page stores in Lite mode.
class ArchivioLiteProva : public ArchivioLite
{
public:
    // One recorded salvaScore call: the position, the link the page believes is stored there, the
    // new link and its total.
    struct Chiamata
    {
        int indice;
        QString linkAtteso, link;
        int totale;
    };
    QList<Chiamata> chiamate;
    // Returned as-is to the page on every call.
    bool esito = true;
    // Appends each call, so a test can count the saves and check that each one's expected link is
    // the link written by the save before it.
    bool salvaScore(int indice, const QString &linkAtteso, const QString &link, int totale) override
    {
        chiamate.append({indice, linkAtteso, link, totale});
        return esito;
    }
};

// Pads with empty strings or cuts to `n` cells; for example {"", "10"} with n = 30 gives those two
// cells and 28 empty ones.
QStringList riempi(QStringList celle, int n)
{
    celle.resize(n);
    return celle;
}

// Clicks the arrow cell `indice` of the painted table.
bool tocca(NativeTableScorePage *p, int indice)
{
    auto *tabella = visibile(p, "tabellaScore");
    if (!tabella)
        return false;
    const int fpv = p->freccePerVolee();
    // A targa end is drawn as two rows of three 35-pixel cells, so it is 70 pixels high; the other
    // kinds draw an end as one row of fpv cells, 35 pixels high.
    const int colonne = p->tipo() == TipoTabella::targa ? 3 : fpv;
    const int e = indice / fpv, a = indice % fpv;
    const int hVolee = p->tipo() == TipoTabella::targa ? 70 : 35;
    // Cells start 33 pixels from the left and 35 from the top, and +17 hits the middle of a
    // 35-pixel cell; treD cell 23 (fpv 2) gives e = 11, a = 1 and the point (85, 437).
    const QPoint centro(33 + (a % colonne) * 35 + 17, 35 + e * hVolee + (a / colonne) * 35 + 17);
    QTest::mouseClick(tabella, Qt::LeftButton, {}, centro);
    return true;
}

} // namespace

// The server starts once for all cases; init opens a fresh session and window before each case,
// and cleanup closes them.
class TestPaginaTabella : public QObject
{
    Q_OBJECT

    FixturePagina f;

private slots:
    void initTestCase()
    {
        QVERIFY(f.cartella.isValid());
        QString errore;
        QVERIFY2(f.avviaServer(&errore), qPrintable(errore));
    }

    void init()
    {
        QString errore;
        QVERIFY2(f.prepara(&errore), qPrintable(errore));
    }

    void cleanup()
    {
        // The Lite archive is cleared before the session closes, since liteSalvaNellArchivio
        // installs an archive that lives on its own stack.
        ArchivioLite::impostaAttivo(nullptr);
        f.chiudi();
    }

    // Kind, size and cells read from the link.
    void lettura_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("tipo");
        QTest::addColumn<int>("volee");
        QTest::addColumn<int>("frecce");
        QTest::addColumn<QStringList>("celle");   // leading cells; the rest empty

        // "0X" and "x" are read as X and "m" as M, so the cells come back in one normalised form.
        QTest::newRow("scoreT targa 6x6") << linkTabella("scoreT.php", {"0X", "x", "m"}) << int(TipoTabella::targa)
                                         << 6 << 6 << QStringList{"X", "X", "M"};
        QTest::newRow("scoreHF") << linkTabella("scoreHF.php", {}) << int(TipoTabella::hf) << 12 << 3 << QStringList{};
        QTest::newRow("score3D") << linkTabella("score3D.php", {}) << int(TipoTabella::treD) << 12 << 2
                                 << QStringList{};
        QTest::newRow("scorePinocchio") << linkTabella("scorePinocchio.php", {}) << int(TipoTabella::pinocchio) << 8
                                        << 3 << QStringList{};
        QTest::newRow("scoreConi") << linkTabella("scoreConi.php", {}) << int(TipoTabella::coni) << 10 << 3
                                   << QStringList{};
        // A leading empty cell is kept in place, not dropped.
        QTest::newRow("score18 indoor") << linkTabella("score18.php", {"", "10"}) << int(TipoTabella::indoor) << 10
                                        << 3 << QStringList{"", "10"};
        // A page name the reader does not know falls back to the indoor layout of 10 ends of 3
        // arrows.
        QTest::newRow("pagina sconosciuta indoor")
            << linkTabella("altro.php", {}) << int(TipoTabella::indoor) << 10 << 3 << QStringList{};
        // Forty cells valued 1 to 10 for a 30-cell sheet: only the first 30 are kept.
        QStringList quaranta;
        for (int i = 0; i < 40; ++i)
            quaranta << QString::number(i % 10 + 1);
        QTest::newRow("40 celle indoor: le prime 30")
            << linkTabella("score18.php", quaranta) << int(TipoTabella::indoor) << 10 << 3 << quaranta.mid(0, 30);
    }

    void lettura()
    {
        QFETCH(QString, link);
        QFETCH(int, tipo);
        QFETCH(int, volee);
        QFETCH(int, frecce);
        QFETCH(QStringList, celle);

        // Built on the stack and read-only: reading the link needs neither the navigator nor the
        // server.
        NativeTableScorePage p(link, {.indiceLista = 1, .accesso = AccessoScore::SolaLettura});
        QCOMPARE(int(p.tipo()), tipo);
        QCOMPARE(p.numeroVolee(), volee);
        QCOMPARE(p.freccePerVolee(), frecce);
        // The cells are always a full sheet, volee × frecce long, for example 6 × 6 = 36 on targa.
        QCOMPARE(p.celle(), riempi(celle, volee * frecce));
        QCOMPARE(p.nome(), QStringLiteral("Rossi Mario"));
        QCOMPARE(p.tessera(), QStringLiteral("123"));
        QCOMPARE(p.giorno(), QStringLiteral("05-03-2026"));
    }

    // End totals and counters of stored cells.
    void totaliVolee_data()
    {
        QTest::addColumn<QString>("pagina");
        QTest::addColumn<QStringList>("volee");
        QTest::addColumn<int>("tot");
        QTest::addColumn<int>("s1");
        QTest::addColumn<int>("s2");

        // 10 + 10 + 9 + 8 + 0 + 10 = 47; the two X give s1 = 2, and the X together with the 10
        // give s2 = 3.
        QTest::newRow("targa X 10 9 8 M X") << "scoreT.php" << QStringList{"X", "10", "9", "8", "M", "X"} << 47 << 2
                                            << 3;
        QTest::newRow("treD 11 10") << "score3D.php" << QStringList{"11", "10"} << 21 << 1 << 1;
        // X scores 10 here: 10 + 10 + 9 = 29; s1 = 2 counts the X and the 10, and s2 = 1 counts
        // the 9.
        QTest::newRow("indoor X conta 10") << "score18.php" << QStringList{"X", "10", "9"} << 29 << 2 << 1;
        QTest::newRow("indoor 11 fuori dai contatori") << "score18.php" << QStringList{"11", "", "8"} << 19 << 0 << 0;
        QTest::newRow("hf 6 5 5") << "scoreHF.php" << QStringList{"6", "5", "5"} << 16 << 1 << 2;
        // 11 + 10 + 0 = 21: the unreadable "abc" scores nothing and counts nowhere.
        QTest::newRow("coni 11 fuori dai contatori") << "scoreConi.php" << QStringList{"11", "X", "abc"} << 21 << 1
                                                     << 1;
    }

    void totaliVolee()
    {
        QFETCH(QString, pagina);
        QFETCH(QStringList, volee);
        QFETCH(int, tot);
        QFETCH(int, s1);
        QFETCH(int, s2);

        NativeTableScorePage p(linkTabella(pagina, volee), {.indiceLista = 1, .accesso = AccessoScore::SolaLettura});
        // Every row fits in the first end, so that end's total must equal the grand total.
        const NativeTableScorePage::TotaliVolee t = p.calcolaVolee(0);
        QCOMPARE(t.tot, tot);
        QCOMPARE(t.s1, s1);
        QCOMPARE(t.s2, s2);
        QCOMPARE(p.totaleGenerale(), tot);
    }

    // Keys pressed on every kind of sheet, and the link that reaches the server.
    void tastiera_data()
    {
        QTest::addColumn<int>("indiceScore");
        QTest::addColumn<QStringList>("tasti");
        QTest::addColumn<QStringList>("celle");   // leading cells after the keys
        QTest::addColumn<int>("cursore");
        QTest::addColumn<int>("totale");
        QTest::addColumn<int>("s1");
        QTest::addColumn<int>("s2");

        // Seven keys leave the cursor on cell 7: 10 + 10 + 9 + 8 + 0 + 10 + 7 = 54.
        QTest::newRow("targa") << 0 << QStringList{"X", "10", "9", "8", "M", "X", "7"}
                               << QStringList{"X", "10", "9", "8", "M", "X", "7"} << 7 << 54 << 2 << 3;
        QTest::newRow("hf") << 1 << QStringList{"6", "5", "4", "M", "1"} << QStringList{"6", "5", "4", "M", "1"} << 5
                            << 16 << 1 << 1;
        QTest::newRow("treD") << 2 << QStringList{"11", "10", "8", "5"} << QStringList{"11", "10", "8", "5"} << 4
                              << 34 << 1 << 1;
        QTest::newRow("pinocchio") << 3 << QStringList{"X", "9", "10"} << QStringList{"X", "9", "10"} << 3 << 29 << 1
                                   << 2;
        QTest::newRow("coni") << 4 << QStringList{"X", "X", "M", "2"} << QStringList{"X", "X", "M", "2"} << 4 << 22
                              << 2 << 2;
        // cancella takes back the 9 just typed and steps the cursor back, so 8 and 7 follow the
        // 10: 10 + 8 + 7 = 25, cursor 3.
        QTest::newRow("indoor con cancella")
            << 5 << QStringList{"10", "9", "cancella", "8", "7"} << QStringList{"10", "8", "7"} << 3 << 25 << 1 << 0;
        // Two cancellations empty both cells and return the cursor to 0, so the 8 lands first.
        QTest::newRow("indoor cancella due volte")
            << 5 << QStringList{"10", "9", "cancella", "cancella", "8"} << QStringList{"8"} << 1 << 8 << 0 << 0;
        // Two steps right put the 9 in cell 2 (cursor 3); two steps left reach cell 1, where the 3
        // goes, leaving the cursor on 2.
        QTest::newRow("indoor frecce di spostamento")
            << 5
            << QStringList{">frecciaSuccessiva", ">frecciaSuccessiva", "9", "<frecciaPrecedente", "<frecciaPrecedente", "3"}
            << QStringList{"", "3", "9"} << 2 << 12 << 0 << 1;
        // At cell 0 a step back stays on 0, and cancella on an empty first cell changes nothing.
        QTest::newRow("cancella sulla prima vuota") << 5 << QStringList{"<frecciaPrecedente", "cancella"}
                                                    << QStringList{} << 0 << 0 << 0 << 0;
    }

    void tastiera()
    {
        QFETCH(int, indiceScore);
        QFETCH(QStringList, tasti);
        QFETCH(QStringList, celle);
        QFETCH(int, cursore);
        QFETCH(int, totale);
        QFETCH(int, s1);
        QFETCH(int, s2);

        NativeTableScorePage *p = f.apri(indiceScore);
        QTRY_VERIFY(pulsanteVisibile(p, "tasto_M"));
        for (const QString &t : tasti) {
            // A leading < or > marks a navigation button, clicked by its own name with no wait for
            // a rebuild; processEvents lets the click take effect before the next key.
            if (t.startsWith('<') || t.startsWith('>')) {
                QVERIFY2(clicca(p, t.mid(1)), qPrintable(t));
                QCoreApplication::processEvents();
            } else {
                QVERIFY2(premi(p, t), qPrintable(t));
            }
        }
        // The expected cells are the listed ones padded to the full sheet.
        const QStringList attese = riempi(celle, p->totaleFrecce());
        QCOMPARE(p->celle(), attese);
        QCOMPARE(p->cursore(), cursore);
        QCOMPARE(p->totaleGenerale(), totale);
        int somma1 = 0, somma2 = 0;
        // The counters are summed over every end, since the keys can run past the first end.
        for (int e = 0; e < p->numeroVolee(); ++e) {
            somma1 += p->calcolaVolee(e).s1;
            somma2 += p->calcolaVolee(e).s2;
        }
        QCOMPARE(somma1, s1);
        QCOMPARE(somma2, s2);
        auto *posizione = visibile<QLabel>(p, "posizioneCursore");
        QVERIFY(posizione);
        // The label is 1-based: cursor 7 on a 36-cell sheet reads "Freccia 8 di 36".
        QTRY_COMPARE(posizione->text(), QStringLiteral("Freccia %1 di %2").arg(cursore + 1).arg(p->totaleFrecce()));

        // One debounced save; the link on the server reads back as typed.
        QTRY_COMPARE(f.setVetRicevuti(), 1);
        QVERIFY(!p->salvataggioInAttesa());
        const QString link = f.linkSulServer(indiceScore);
        // The page's current link, the stored link and the global record must agree, and the link
        // must parse back to the same cells and total.
        QCOMPARE(link, p->linkCorrente());
        QCOMPARE(LinkScore::leggiTabella(link).celle, attese);
        QCOMPARE(LinkScore::totale(link), std::optional<int>(totale));
        QCOMPARE(json::qstr(DatiGlobali::arciere["vet"][1][0]["score"][size_t(indiceScore)]), link);
        // The written link carries the name with a plain space, while the fixture's link had it as
        // %20.
        QVERIFY(link.contains(QStringLiteral("nome=Rossi Mario&tessera=123&giorno=05-03-2026&data=")));
    }

    // The physical keyboard types as the on-screen keys do: "\b" Backspace,
    // "<" ">" the arrows, "\n" Return; a digit that begins a longer key waits.
    void tastieraFisica_data()
    {
        QTest::addColumn<int>("indiceScore");
        QTest::addColumn<QString>("digitati");
        QTest::addColumn<QStringList>("celle");
        QTest::addColumn<int>("cursore");
        // On targa x gives X, a lone 0 gives 10 and m gives M.
        QTest::newRow("targa: x, 0 per 10, m") << 0 << "x09m" << QStringList{"X", "10", "9", "M"} << 4;
        // The 1 waits, and the following 0 turns it into 10.
        QTest::newRow("targa: 1 e 0 fanno 10") << 0 << "107" << QStringList{"10", "7"} << 2;
        // 9 cannot extend a pending 1, so the 1 is entered on its own and the 9 follows.
        QTest::newRow("indoor: 1 poi 9 fa due frecce") << 5 << "19" << QStringList{"1", "9"} << 2;
        QTest::newRow("indoor: Invio conferma l'1") << 5 << "1\n" << QStringList{"1"} << 1;
        // Indoor has no X key, so the x is dropped and the 8 goes in cell 0.
        QTest::newRow("indoor: X non c'è") << 5 << "x8" << QStringList{"8"} << 1;
        QTest::newRow("indoor: Backspace come cancella") << 5 << "98\b\b7" << QStringList{"7"} << 1;
        // Backspace drops only the pending 1; the 9 already entered stays.
        QTest::newRow("indoor: Backspace toglie l'1 in attesa") << 5 << "91\b8" << QStringList{"9", "8"} << 2;
        QTest::newRow("indoor: frecce") << 5 << ">>9<<3" << QStringList{"", "3", "9"} << 2;
        QTest::newRow("treD: 11 e 10") << 2 << "1110" << QStringList{"11", "10"} << 2;
        // treD has no 1 key, so the pending 1 is dropped once the 8 arrives.
        QTest::newRow("treD: 1 da solo non è un tasto") << 2 << "185" << QStringList{"8", "5"} << 2;
        // hf has no 10, so the final 0 does nothing.
        QTest::newRow("hf: 6 5 m, niente 10") << 1 << "65m0" << QStringList{"6", "5", "M"} << 3;
    }
    void tastieraFisica()
    {
        QFETCH(int, indiceScore);
        QFETCH(QString, digitati);
        QFETCH(QStringList, celle);
        QFETCH(int, cursore);
        NativeTableScorePage *p = f.apri(indiceScore);
        QTRY_VERIFY(pulsanteVisibile(p, "tasto_M"));
        QTRY_VERIFY(QApplication::focusWidget() && (QApplication::focusWidget() == p || p->isAncestorOf(QApplication::focusWidget())));
        // Pressing M and then cancella leaves the cells empty again while the focus settles on the
        // page itself.
        QVERIFY(clicca(p, "tasto_M"));   // an on-screen key leaves the focus on the page
        QVERIFY(premi(p, "cancella"));
        QTRY_VERIFY(QApplication::focusWidget() == p);
        for (const QChar c : digitati) {
            // Each key goes to the widget that holds the focus, as it would from a real keyboard.
            QWidget *w = QApplication::focusWidget();
            QVERIFY(w);
            switch (c.unicode()) {
            case '\b': QTest::keyClick(w, Qt::Key_Backspace); break;
            case '<': QTest::keyClick(w, Qt::Key_Left); break;
            case '>': QTest::keyClick(w, Qt::Key_Right); break;
            case '\n': QTest::keyClick(w, Qt::Key_Return); break;
            default: QTest::keyClick(w, c.toLatin1());
            }
            QCoreApplication::processEvents();
        }
        QCOMPARE(p->celle(), riempi(celle, p->totaleFrecce()));
        QCOMPARE(p->cursore(), cursore);
        // M, cancella and the typed keys all fold into one debounced save.
        QTRY_COMPARE(f.setVetRicevuti(), 1);
        QCOMPARE(LinkScore::leggiTabella(f.linkSulServer(indiceScore)).celle, riempi(celle, p->totaleFrecce()));
    }

    void tastieraFisicaL1InAttesaEntraDopoUnaPausa()
    {
        NativeTableScorePage *p = f.apri(5);
        QTRY_VERIFY(pulsanteVisibile(p, "tasto_M"));
        QTRY_VERIFY(QApplication::focusWidget() == p);
        QTest::keyClick(p, '1');
        // A lone 1 could still become 10, so it is not entered at once; the retry then waits for
        // it to arrive after the pause.
        QCOMPARE(p->celle().at(0), QString());
        QTRY_COMPARE(p->celle().at(0), QStringLiteral("1"));
        QCOMPARE(p->cursore(), 1);
    }

    // On a read-only sheet the keys and Backspace must leave the cells as they were.
    void tastieraFisicaSolaLettura()
    {
        NativeTableScorePage *p = f.apri(5, true);
        const QStringList prima = p->celle();
        QTest::keyClick(p, '9');
        QTest::keyClick(p, Qt::Key_Backspace);
        QCOMPARE(p->celle(), prima);
    }

    void ultimaCellaTieneIlCursore()
    {
        // treD has 12 ends of 2 arrows; tapping cell 23 puts the cursor on the last cell.
        NativeTableScorePage *p = f.apri(2);   // treD: 24 cells
        QTRY_VERIFY(pulsanteVisibile(p, "tasto_M"));
        QVERIFY(tocca(p, 23));
        QTRY_COMPARE(p->cursore(), 23);
        QVERIFY(premi(p, "10"));
        QVERIFY(premi(p, "8"));
        // On the last cell the cursor does not advance: the 8 overwrites the 10 there, and cell 22
        // stays empty.
        QCOMPARE(p->cursore(), 23);
        QCOMPARE(p->celle().at(23), QStringLiteral("8"));
        QCOMPARE(p->celle().at(22), QString());
    }

    // Tapping a cell moves the cursor and shows the keyboard; a tap elsewhere on the
    // page hides it, a tap on the panel's background does not.
    void tocchiETastiera()
    {
        NativeTableScorePage *p = f.apri(5);
        QTRY_VERIFY(visibile(p, "tastiera"));
        auto *pannello = visibile(p, "tastiera");
        // The bottom-left corner of the panel is its background, not a key, so the keyboard must
        // stay shown.
        QTest::mouseClick(pannello, Qt::LeftButton, {}, QPoint(3, pannello->height() - 3));
        QCoreApplication::processEvents();
        QVERIFY(p->tastieraVisibile());

        auto *foglio = visibile(p, "foglio");
        QVERIFY(foglio);
        // A tap on the sheet away from the cells hides the keyboard without moving the cursor.
        QTest::mouseClick(foglio, Qt::LeftButton, {}, QPoint(foglio->width() / 2, 30));
        QTRY_VERIFY(!p->tastieraVisibile());
        QTRY_VERIFY(!visibile(p, "tastiera"));
        QCOMPARE(p->cursore(), 0);

        QVERIFY(tocca(p, 7));
        QTRY_VERIFY(p->tastieraVisibile());
        QCOMPARE(p->cursore(), 7);
        QTRY_VERIFY(visibile(p, "tastiera"));
        // Taps alone change no cell, so nothing is sent and nothing waits to be saved.
        QCOMPARE(f.setVetRicevuti(), 0);
        QVERIFY(!p->salvataggioInAttesa());
    }

    void debounceUnSalvataggioPerRaffica()
    {
        NativeTableScorePage *p = f.apri(5);
        QTRY_VERIFY(pulsanteVisibile(p, "tasto_M"));
        // The update trigger must rise by exactly one for the single save.
        const int contatore = DatiGlobali::triggerAggiornamento.value();
        QSignalSpy salvato(p, &NativeTableScorePage::salvato);
        for (const char *t : {"10", "9", "8", "cancella", "7"})
            QVERIFY(premi(p, t));
        QVERIFY(p->salvataggioInAttesa());
        QCOMPARE(f.setVetRicevuti(), 0);
        QTRY_COMPARE(salvato.count(), 1);
        QCOMPARE(f.setVetRicevuti(), 1);
        QVERIFY(!p->salvataggioInAttesa());
        QCOMPARE(DatiGlobali::triggerAggiornamento.value(), contatore + 1);
        // cancella removed the 8, so the 7 took its place after 10 and 9.
        QCOMPARE(LinkScore::leggiTabella(f.linkSulServer(5)).celle.mid(0, 3), (QStringList{"10", "9", "7"}));
        // The local copy holds the same link.
        QVERIFY(Preferenze::testo("arciere_json").value_or(QString()).contains(p->linkCorrente()));
    }

    void salvaSuIndietro()
    {
        NativeTableScorePage *p = f.apri(0);
        QTRY_VERIFY(pulsanteVisibile(p, "tasto_X"));
        QVERIFY(premi(p, "X"));
        QVERIFY(p->salvataggioInAttesa());
        QVERIFY(f.navigatore->indietro());   // it leaves at once; the store goes on
        // Depth 1 means only the base page is left.
        QCOMPARE(f.navigatore->profondita(), 1);
        QTRY_COMPARE(f.setVetRicevuti(), 1);
        QCOMPARE(LinkScore::leggiTabella(f.linkSulServer(0)).celle.first(), QStringLiteral("X"));
    }

    // A refused set_vet on back never keeps the page: it leaves at once, the failure is
    // one console line and never ends the program, and the sheet stays on the device,
    // pending, until the server takes it.
    void salvataggioRifiutatoEsceERestaInSospeso()
    {
        NativeTableScorePage *p = f.apri(5);
        QTRY_VERIFY(pulsanteVisibile(p, "tasto_9"));
        // The server now refuses every set_vet with "no".
        f.server.rispostaFissa("set_vet", QStringLiteral("no"));
        tk::CatturaConsole console;
        QVERIFY(premi(p, "9"));
        QVERIFY(f.navigatore->indietro());
        QCOMPARE(f.navigatore->profondita(), 1);
        QTRY_COMPARE(f.setVetRicevuti(), 1);
        QTRY_VERIFY(console.contiene("Errore salvataggio vet: "));
        // Events are let through once more so any later console line is counted too.
        QCoreApplication::processEvents();
        QStringList errori;
        for (const QString &r : console.righe())
            if (r.startsWith("Errore"))
                errori << r;
        QCOMPARE(errori.size(), 1);
        // The refused vet stays marked as pending, and the local copy already holds the new link.
        QVERIFY(SessioneUtente::inSospeso(ParteRecord::Vet));
        QVERIFY(Preferenze::testo("arciere_json").value_or(QString()).contains(
            json::qstr(DatiGlobali::arciere["vet"][1][0]["score"][5])));

        // With the normal answer back, sending the pending parts delivers the vet a second time,
        // carrying the 9.
        f.server.rispostaFissa("set_vet", std::nullopt);
        QCoro::waitFor(SessioneUtente::inviaInSospeso());
        QCOMPARE(f.setVetRicevuti(), 2);
        QCOMPARE(LinkScore::leggiTabella(f.linkSulServer(5)).celle.first(), QStringLiteral("9"));
    }

    void cicloVita_data()
    {
        QTest::addColumn<int>("stato");
        QTest::addColumn<bool>("salva");
        // Inactive, hidden and paused store the change at once; resumed and detached leave it
        // waiting for the debounce.
        QTest::newRow("inactive") << int(tk::CicloVita::Inactive) << true;
        QTest::newRow("hidden") << int(tk::CicloVita::Hidden) << true;
        QTest::newRow("paused") << int(tk::CicloVita::Paused) << true;
        QTest::newRow("resumed") << int(tk::CicloVita::Resumed) << false;
        QTest::newRow("detached") << int(tk::CicloVita::Detached) << false;
    }

    void cicloVita()
    {
        QFETCH(int, stato);
        QFETCH(bool, salva);
        NativeTableScorePage *p = f.apri(1);
        QTRY_VERIFY(pulsanteVisibile(p, "tasto_6"));
        QVERIFY(premi(p, "6"));
        QSignalSpy salvato(p, &NativeTableScorePage::salvato);
        // The lifecycle change is emitted straight from the observer singleton, with no real state
        // change.
        emit tk::OsservatoreCicloVita::istanza().cambiato(tk::CicloVita(stato));
        QCOMPARE(p->salvataggioInAttesa(), !salva);
        if (salva) {
            QTRY_COMPARE(salvato.count(), 1);
            QCOMPARE(f.setVetRicevuti(), 1);
        }
        p->disconnect(&tk::OsservatoreCicloVita::istanza());
    }

    // Mended: minimising reports inactive, hidden and paused in a row; they store
    // the change once instead of sending the same vet three times.
    void cicloVitaUnSoloSalvataggioPerUscita()
    {
        NativeTableScorePage *p = f.apri(1);
        QTRY_VERIFY(pulsanteVisibile(p, "tasto_6"));
        QVERIFY(premi(p, "6"));
        QSignalSpy salvato(p, &NativeTableScorePage::salvato);
        for (tk::CicloVita s : {tk::CicloVita::Inactive, tk::CicloVita::Hidden, tk::CicloVita::Paused})
            emit tk::OsservatoreCicloVita::istanza().cambiato(s);
        QTRY_COMPARE(salvato.count(), 1);
        QCOMPARE(f.setVetRicevuti(), 1);
    }

    void chiusuraConSalvataggioInAttesa()
    {
        NativeTableScorePage *p = f.apri(3);
        QTRY_VERIFY(pulsanteVisibile(p, "tasto_X"));
        QVERIFY(premi(p, "X"));
        // Removing the page from the navigator with a save pending must still deliver it to the
        // server.
        QVERIFY(f.navigatore->rimuovi(p));
        QTRY_COMPARE(f.setVetRicevuti(), 1);
        QCOMPARE(LinkScore::leggiTabella(f.linkSulServer(3)).celle.first(), QStringLiteral("X"));
    }

    // Mended: closing the window with a save pending runs it before the program
    // ends: the local copy at once, then the server within a bounded wait.
    void chiusuraFinestraCompletaIlSalvataggio_data()
    {
        QTest::addColumn<int>("ritardoServer");
        QTest::addColumn<bool>("completo");
        QTest::newRow("server pronto") << 0 << true;
        QTest::newRow("server lento: attesa limitata") << 3000 << false;
    }

    void chiusuraFinestraCompletaIlSalvataggio()
    {
        QFETCH(int, ritardoServer);
        QFETCH(bool, completo);
        // Delays the server's answer to set_vet by this many milliseconds.
        f.server.ritardaRisposta("set_vet", ritardoServer);
        NativeTableScorePage *p = f.apri(4);
        QTRY_VERIFY(pulsanteVisibile(p, "tasto_X"));
        QVERIFY(premi(p, "X"));
        QVERIFY(premi(p, "8"));
        // The local copy is removed first, so reading it later shows that closing the window wrote
        // it.
        Preferenze::rimuovi("arciere_json");
        tk::CatturaConsole console;
        f.finestra.reset();   // the window goes with its pages

        // A 3000 ms delay cannot fit in the 500 ms bound, so the barrier gives up and returns
        // false.
        QCOMPARE(tk::BarrieraUscita::completa(500ms), completo);
        // Not completed: given up at the bound, the store still on its way.
        QCOMPARE(tk::BarrieraUscita::lavoriInCorso() > 0, !completo);
        const QString locale = Preferenze::testo("arciere_json").value_or(QString());
        const Json record = Json::parse(locale.toStdString());
        const QString link = json::qstr(record["vet"][1][0]["score"][4]);
        // The local copy holds X and 8 in both rows, whatever the server did.
        QCOMPARE(LinkScore::leggiTabella(link).celle.mid(0, 2), (QStringList{"X", "8"}));
        if (completo) {
            QCOMPARE(f.linkSulServer(4), link);
        } else {
            QVERIFY(console.contiene("Errore salvataggio score: il server non ha risposto entro 500 ms"));
            // The slow answer still arrives later; the retry waits up to 10 seconds for it.
            QTRY_COMPARE_WITH_TIMEOUT(f.linkSulServer(4), link, 10000);
        }
    }

    void solaLetturaNonSalvaMai()
    {
        QString link = linkTabella("scoreT.php", {"X", "9"});
        auto *p = new NativeTableScorePage(link, {.indiceLista = 1, .accesso = AccessoScore::SolaLettura});
        f.navigatore->push(p);
        QTRY_VERIFY(visibile(p, "tabellaScore"));
        QVERIFY(!visibile(p, "tastiera"));
        QVERIFY(!pulsanteVisibile(p, "tasto_X"));
        // Tapping a cell on a read-only sheet must not move the cursor.
        QVERIFY(tocca(p, 3));
        QCoreApplication::processEvents();
        QCOMPARE(p->cursore(), 0);
        emit tk::OsservatoreCicloVita::istanza().cambiato(tk::CicloVita::Paused);
        QVERIFY(f.navigatore->indietro());
        QCOMPARE(f.navigatore->profondita(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(f.setVetRicevuti(), 0);
        // With nothing pending the barrier completes within 100 ms, and no vet is ever sent.
        QCOMPARE(tk::BarrieraUscita::completa(100ms), true);
        QCOMPARE(f.setVetRicevuti(), 0);
    }

    // Mended: saving by position checks that the place still holds the sheet that
    // was opened; after a reload put another training first, the sheet is found again.
    void salvataggioPerPosizioneVerificaLIdentita()
    {
        NativeTableScorePage *p = f.apri(5);
        QTRY_VERIFY(pulsanteVisibile(p, "tasto_9"));
        Json nuovo = DatiGlobali::arciere["vet"][1][0];
        nuovo["data"] = "06-03-2026";
        nuovo["score"] = Json::array({json::stringa(linkTabella("score18.php", {}, "Altro"))});
        // After the page opens, a new training is put first in list 1, so the opened sheet now
        // sits one place further on.
        DatiGlobali::arciere["vet"][1].insert(DatiGlobali::arciere["vet"][1].begin(), nuovo);

        QVERIFY(premi(p, "9"));
        QTRY_COMPARE(f.setVetRicevuti(), 1);
        const Json r = Json::parse(f.server.record(tessera));
        // The inserted training's only sheet is left untouched, and the 9 lands in the sheet at
        // its new place.
        QCOMPARE(json::qstr(r["vet"][1][0]["score"][0]), linkTabella("score18.php", {}, "Altro"));
        QCOMPARE(LinkScore::leggiTabella(json::qstr(r["vet"][1][1]["score"][5])).celle.first(),
                 QStringLiteral("9"));
    }

    void liteSalvaNellArchivio()
    {
        ArchivioLiteProva archivio;
        ArchivioLite::impostaAttivo(&archivio);
        // A link with no data or total parameters; the page starts from an empty targa sheet.
        const QString link = QStringLiteral(
            "https://saettix.test/scoreT.php?nome=Arciere%20Uno&tessera=123&giorno=05/03/2026");
        // The training index 2 is what the archive receives as `indice`.
        auto *p = new NativeTableScorePage(link, {.indiceAllenamento = 2, .indiceLista = 1}, ArchivioScore::Lite);
        f.navigatore->push(p);
        QTRY_VERIFY(pulsanteVisibile(p, "tasto_X"));
        QSignalSpy salvato(p, &NativeTableScorePage::salvato);
        QVERIFY(premi(p, "X"));
        QVERIFY(premi(p, "10"));
        QTRY_COMPARE(salvato.count(), 1);
        QCOMPARE(archivio.chiamate.size(), 1);
        QCOMPARE(archivio.chiamate[0].indice, 2);
        QCOMPARE(archivio.chiamate[0].linkAtteso, link);
        // X + 10 = 20.
        QCOMPARE(archivio.chiamate[0].totale, 20);
        QVERIFY(archivio.chiamate[0].link.startsWith(
            "https://saettix.test/scoreT.php?nome=Arciere Uno&tessera=123&giorno=05/03/2026&data="));
        QCOMPARE(LinkScore::totale(archivio.chiamate[0].link), std::optional<int>(20));

        QVERIFY(premi(p, "9"));
        QVERIFY(f.navigatore->indietro());
        QCOMPARE(f.navigatore->profondita(), 1);
        // Going back stores at once, so the second call is already there, with total 20 + 9 = 29.
        QCOMPARE(archivio.chiamate.size(), 2);
        QCOMPARE(archivio.chiamate[1].linkAtteso, archivio.chiamate[0].link);
        QCOMPARE(archivio.chiamate[1].totale, 29);
        // In Lite mode nothing ever reaches the server.
        QCOMPARE(f.setVetRicevuti(), 0);
    }
};

QTEST_MAIN(TestPaginaTabella)
#include "tst_pagina_tabella.moc"
