// The record received from the server merged with this device's unsent changes
// (FusioneRecord::fondi): a table of three copies (what the server held, this device,
// the server now) and the record that must come out.
#include "fusione_record.h"
#include "link_score.h"

#include <QTest>

// Registers Json as a Qt metatype, so the data functions can hold Json columns through
// QTest::addColumn and the test functions can take them back out with QFETCH.
Q_DECLARE_METATYPE(Json)

using Volee = QList<QList<double>>;   // ends of one target: the x of each arrow, y 0
Q_DECLARE_METATYPE(Volee)

namespace {

// Kind, official round and privacy are fixed here, so two trainings built from the same arguments
// produce equal JSON. The rows rely on this: the same t0 in base and server counts as unchanged.
Json allenamento(const char *data, const char *cose, const char *descrizione = "", Json score = Json::array())
{
    return Json{{"data", data},        {"cose_da_fare", cose}, {"descrizione", descrizione},
                {"tipo", "Indoor"},    {"tipo_gara_ufficiale", "18 m"}, {"allenamento_privato", false},
                {"score", std::move(score)}};
}

// Each record has the same card, "4242". Inside vet, slot 0 is always an empty array, slot 1 holds
// the personal trainings, slot 2 the assigned ones and slot 3 the note. The assigned-training rows
// fill slots 2 and 3 through this layout.
Json record(Json personali, Json assegnati = Json::array(), Json nota = "", Json archi = Json::array())
{
    return Json{{"tessera", "4242"},
                {"Archi", std::move(archi)},
                {"vet", Json::array({Json::array(), std::move(personali), std::move(assegnati), std::move(nota)})}};
}

// A started visual sheet (40 cm face, 3 arrows, one target) of these ends.
QString visuale(const Volee &volee)
{
    SchedaVisuale s;
    s.iniziata = true;
    for (const QList<double> &v : volee) {
        BersaglioFrecce b;
        // Arrows are numbered from 1 and every y is 0, so within a row an end is told apart from
        // another only by its x values.
        for (int i = 0; i < v.size(); ++i)
            b.append(Freccia{i + 1, v[i], 0});
        s.volee.append(VoleeFrecce{b});
    }
    // An empty list still produces a sheet with one end, made by SchedaVisuale::_creaVoleeVota(1).
    if (s.volee.isEmpty())
        s.volee = {SchedaVisuale::_creaVoleeVota(1)};
    // Every visual sheet in this file is written onto this same base URL. Within a row, base,
    // local and server therefore differ only in the ends written into them.
    return LinkScore::scriviVisuale(
        QStringLiteral("https://web.test/ScoreVisuale/ScoreVisuale40.php?nome=Rossi%20Maria&tessera=4242"), s);
}

// Reads a link back and keeps only the x of each arrow on target 0. An end without a target yields
// an empty list, because value(0) returns an empty target.
Volee voleeDi(const QString &link)
{
    Volee r;
    for (const VoleeFrecce &v : LinkScore::leggiVisuale(link).volee) {
        QList<double> x;
        for (const Freccia &f : v.value(0))
            x.append(f.x);
        r.append(x);
    }
    return r;
}

// An 18 m table sheet (10 ends of 3) of these cells, the rest empty.
QString tabella(const QStringList &celle)
{
    // Starts from the sheet read from the bare score18 address, then sets name, card and day. The
    // day matters: fogliDiversi changes it to make a different sheet.
    SchedaTabella t = LinkScore::leggiTabella(QStringLiteral("https://web.test/score18.php"));
    t.nome = QStringLiteral("Rossi Maria");
    t.tessera = QStringLiteral("4242");
    t.giorno = QStringLiteral("05-03-2026");
    // Cells are filled from index 0, and the rest keep what leggiTabella gave them. As the rows
    // use it, cell i belongs to end i / 3. For example, piene(2, "9") fills cells 0 to 5, which
    // are ends 1 and 2.
    for (int i = 0; i < celle.size(); ++i)
        t.celle[i] = celle[i];
    return LinkScore::scriviTabella(QStringLiteral("https://web.test/score18.php"), t);
}

// Returns volee * 3 copies of valore, which is whole ends of three arrows. For example, piene(1,
// "5") gives {"5", "5", "5"}.
QStringList piene(int volee, const QString &valore)
{
    QStringList c;
    for (int i = 0; i < volee * 3; ++i)
        c << valore;
    return c;
}

} // namespace

// Checks FusioneRecord three ways: the merge of whole records, the merge of one score sheet, and
// the warnings and copyable texts the merge produces.
class TestFusione : public QObject
{
    Q_OBJECT
private slots:
    void fondi_data()
    {
        QTest::addColumn<Json>("base");
        QTest::addColumn<Json>("locale");
        QTest::addColumn<Json>("server");
        QTest::addColumn<Json>("atteso");

        const Json t0 = allenamento("05-03-2026", "mia");
        const Json t0Frecce = allenamento("05-03-2026", "mia", "", Json::array({"s1+"}));
        const Json nuovoB = allenamento("05-03-2026", "da B");
        // Nothing is pending locally, because locale equals base. The result is then the server's
        // record exactly as it arrived.
        QTest::newRow("nulla in sospeso: il server") << record(Json::array({t0})) << record(Json::array({t0}))
                                                     << record(Json::array({nuovoB, t0}))
                                                     << record(Json::array({nuovoB, t0}));
        // The score added to t0 on this device is applied to the server's copy. B's new training
        // stays ahead of it.
        QTest::newRow("frecce qui, allenamento nuovo sul server")
            << record(Json::array({t0})) << record(Json::array({t0Frecce})) << record(Json::array({nuovoB, t0}))
            << record(Json::array({nuovoB, t0Frecce}));
        // The server's order is {t0, nuovoB}. The training created on this device goes to the top,
        // ahead of both.
        QTest::newRow("allenamento nuovo qui va in testa")
            << record(Json::array({t0})) << record(Json::array({allenamento("06-03-2026", "qui"), t0}))
            << record(Json::array({t0, nuovoB}))
            << record(Json::array({allenamento("06-03-2026", "qui"), t0, nuovoB}));
        // The removal made here wins, because the server still holds t0 exactly as it was in the
        // base.
        QTest::newRow("eliminato qui, invariato sul server")
            << record(Json::array({nuovoB, t0})) << record(Json::array({nuovoB})) << record(Json::array({nuovoB, t0}))
            << record(Json::array({nuovoB}));
        // The removal made here gives way, because the server changed the same training in the
        // meantime. The server's version with arrows stays.
        QTest::newRow("eliminato qui, cambiato sul server: resta")
            << record(Json::array({t0})) << record(Json::array()) << record(Json::array({t0Frecce}))
            << record(Json::array({t0Frecce}));
        // The opposite case: the server deleted the training and this device changed it, so this
        // device's copy comes back.
        QTest::newRow("cambiato qui, eliminato sul server: torna")
            << record(Json::array({t0})) << record(Json::array({t0Frecce})) << record(Json::array())
            << record(Json::array({t0Frecce}));
        // The merge works field by field. descrizione comes from this device ("fatto") and
        // cose_da_fare from the server ("cambiata").
        QTest::newRow("campi diversi dai due lati")
            << record(Json::array({t0})) << record(Json::array({allenamento("05-03-2026", "mia", "fatto")}))
            << record(Json::array({allenamento("05-03-2026", "cambiata")}))
            << record(Json::array({allenamento("05-03-2026", "cambiata", "fatto")}));
        // The score lists merge entry by entry. The change "a" to "a+" made here is kept, and the
        // server's added "la" comes before this device's added "qui".
        QTest::newRow("schede aggiunte dai due lati")
            << record(Json::array({allenamento("05-03-2026", "", "", Json::array({"a"}))}))
            << record(Json::array({allenamento("05-03-2026", "", "", Json::array({"a+", "qui"}))}))
            << record(Json::array({allenamento("05-03-2026", "", "", Json::array({"a", "la"}))}))
            << record(Json::array({allenamento("05-03-2026", "", "", Json::array({"a+", "la", "qui"}))}));

        // Assigned trainings: the server's entries; from here only the athlete's fields.
        const Json assegnato = allenamento("01-03-2026", "istruzioni");
        // This device changed the instructions, the description and the score. The expected result
        // keeps the server's instructions but this device's description and score, because those
        // two are the athlete's fields.
        Json assegnatoQui = allenamento("01-03-2026", "cambiate qui", "feedback", Json::array({"s"}));
        Json attesoAssegnato = allenamento("01-03-2026", "nuove istruzioni", "feedback", Json::array({"s"}));
        // Three rules show in the expected record. The training added here to the assigned list
        // (02-03) is dropped. The server's assigned entries (01-03 and 04-03) set the list. The
        // note is the server's, "nota nuova", even though this device held "nota vecchia".
        QTest::newRow("assegnato: solo i campi dell'atleta")
            << record(Json::array(), Json::array({assegnato}), "nota")
            << record(Json::array(), Json::array({assegnatoQui, allenamento("02-03-2026", "aggiunto qui")}), "nota vecchia")
            << record(Json::array(), Json::array({allenamento("01-03-2026", "nuove istruzioni"), allenamento("04-03-2026", "quinto")}), "nota nuova")
            << record(Json::array(), Json::array({attesoAssegnato, allenamento("04-03-2026", "quinto")}), "nota nuova");
        // The visibility is the athlete's as well: set here, it holds over the staff's new text.
        Json privatoQui = assegnato;
        // Privacy changed only here. It survives even though the server rewrote cose_da_fare on
        // the same training.
        privatoQui["allenamento_privato"] = true;
        Json attesoPrivato = allenamento("01-03-2026", "nuove istruzioni");
        attesoPrivato["allenamento_privato"] = true;
        QTest::newRow("assegnato: reso privato qui")
            << record(Json::array(), Json::array({assegnato})) << record(Json::array(), Json::array({privatoQui}))
            << record(Json::array(), Json::array({allenamento("01-03-2026", "nuove istruzioni")}))
            << record(Json::array(), Json::array({attesoPrivato}));

        // Bows: matched by kind and content, new ones at the end.
        const Json arcoA = {{"tipo", "Compound"}, {"arco", "A"}};
        // The server changed arcoA to A2, and that is matched to the same bow rather than added.
        // The Olimpico bow added here is appended after it.
        QTest::newRow("arco aggiunto qui, altro cambiato sul server")
            << record(Json::array(), Json::array(), "", Json::array({arcoA}))
            << record(Json::array(), Json::array(), "", Json::array({arcoA, Json{{"tipo", "Olimpico"}}}))
            << record(Json::array(), Json::array(), "", Json::array({Json{{"tipo", "Compound"}, {"arco", "A2"}}}))
            << record(Json::array(), Json::array(), "",
                      Json::array({Json{{"tipo", "Compound"}, {"arco", "A2"}}, Json{{"tipo", "Olimpico"}}}));
    }

    void fondi()
    {
        QFETCH(Json, base);
        QFETCH(Json, locale);
        QFETCH(Json, server);
        QFETCH(Json, atteso);
        // The base goes through FusioneRecord::parti first, while locale and server go in as whole
        // records. The merged record comes back in Esito::record.
        const FusioneRecord::Esito e = FusioneRecord::fondi(FusioneRecord::parti(base), locale, server);
        // The comparison is on dump() text, so key order and array order both count, and a failure
        // prints both records in full.
        QCOMPARE(QString::fromStdString(e.record.dump()), QString::fromStdString(atteso.dump()));
    }

    // A store sent without a reply (`inviato`): where the record received holds it as
    // sent, it is the server's already, so nothing of it is added a second time.
    void fondiDopoInvioSenzaRisposta_data()
    {
        QTest::addColumn<Json>("base");
        QTest::addColumn<Json>("inviato");
        QTest::addColumn<Json>("locale");
        QTest::addColumn<Json>("server");
        QTest::addColumn<Json>("atteso");
        const Json t0 = allenamento("04-03-2026", "ieri");
        const Json nuovo = allenamento("05-03-2026", "");
        const Json nuovoFrecce = allenamento("05-03-2026", "", "", Json::array({"s1"}));
        const Json daB = allenamento("05-03-2026", "da B");
        // prima is the copy the device started from. inviato is the same record with nuovo added
        // on top, and it was sent without any reply arriving.
        const Json prima = record(Json::array({t0})), inviato = record(Json::array({nuovo, t0}));
        // The server took the store and nothing changed afterwards: all three copies are inviato,
        // and so is the result.
        QTest::newRow("preso: un allenamento solo") << prima << inviato << inviato << inviato << inviato;
        QTest::newRow("preso, poi uno nuovo da un altro dispositivo")
            << prima << inviato << inviato << record(Json::array({daB, nuovo, t0})) << record(Json::array({daB, nuovo, t0}));
        // Arrows were added here after the send, while the server still holds exactly what was
        // sent. Only the arrows count as this device's change.
        QTest::newRow("preso, poi frecce qui") << prima << inviato << record(Json::array({nuovoFrecce, t0})) << inviato
                                               << record(Json::array({nuovoFrecce, t0}));
        // The server took the store, then another device changed t0. The server's t0 is kept, and
        // nuovo appears once, not a second time.
        QTest::newRow("preso, poi cambiato altrove")
            << prima << inviato << inviato << record(Json::array({nuovo, allenamento("04-03-2026", "cambiato")}))
            << record(Json::array({nuovo, allenamento("04-03-2026", "cambiato")}));
        // The store never reached the server, because server equals prima. nuovo is therefore
        // still this device's addition and ends up in the result.
        QTest::newRow("non preso") << prima << inviato << inviato << prima << inviato;
        const Json conScheda = record(Json::array({allenamento("04-03-2026", "", "", Json::array({"a", "b"}))}));
        // The score entry "b" was sent and taken, and another device then added daB. "b" is not
        // appended again after the server's copy.
        QTest::newRow("scheda aggiunta, presa")
            << record(Json::array({allenamento("04-03-2026", "", "", Json::array({"a"}))})) << conScheda << conScheda
            << record(Json::array({daB, allenamento("04-03-2026", "", "", Json::array({"a", "b"}))}))
            << record(Json::array({daB, allenamento("04-03-2026", "", "", Json::array({"a", "b"}))}));
    }

    void fondiDopoInvioSenzaRisposta()
    {
        QFETCH(Json, base);
        QFETCH(Json, inviato);
        QFETCH(Json, locale);
        QFETCH(Json, server);
        QFETCH(Json, atteso);
        // baseDopoInvio receives only the vet of the sent record, wrapped in an object. Its result
        // replaces the plain base when calling fondi.
        const Json b = FusioneRecord::baseDopoInvio(FusioneRecord::parti(base), Json{{"vet", inviato["vet"]}}, server);
        const FusioneRecord::Esito e = FusioneRecord::fondi(b, locale, server);
        QCOMPARE(QString::fromStdString(e.record.dump()), QString::fromStdString(atteso.dump()));
    }

    // One sheet changed on two devices since the copy both started from: ends added on
    // both are all kept (the server's first), an end changed on both keeps the server's
    // and is named, and this device's ends are followed to where they went.
    void fondiFoglio_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("atteso");
        // dove maps each end of the local sheet to its index in the merged sheet, or -1 when that
        // end was dropped. contese lists the indices of ends changed on both sides.
        QTest::addColumn<QList<int>>("dove");
        QTest::addColumn<QList<int>>("contese");

        const QList<double> e1{0.1, 0.2, 0.3}, e2{0.4, 0.5, 0.6}, qui{0.7, 0.7, 0.7}, la{0.05, 0.05, 0.05};
        // The server's "la" takes index 2. This device's third end, qui, moves to index 3, which
        // gives dove {0, 1, 3}.
        QTest::newRow("visuale: volée aggiunte dai due lati")
            << visuale({e1, e2}) << visuale({e1, e2, qui}) << visuale({e1, e2, la}) << visuale({e1, e2, la, qui})
            << QList<int>{0, 1, 3} << QList<int>{};
        QTest::newRow("visuale: cambiata qui, aggiunta là")
            << visuale({e1, e2}) << visuale({e1, qui}) << visuale({e1, e2, la}) << visuale({e1, qui, la})
            << QList<int>{0, 1} << QList<int>{};
        // End 2 changed on both sides. The server's "la" stays, this device's end is lost (dove[1]
        // = -1), and index 1 is named in contese.
        QTest::newRow("visuale: stessa volée cambiata dai due lati")
            << visuale({e1, e2}) << visuale({e1, qui}) << visuale({e1, la}) << visuale({e1, la})
            << QList<int>{0, -1} << QList<int>{1};
        // An end that was empty in the base counts as added on both sides. The server's "la" keeps
        // index 1 and this device's qui moves to index 2.
        QTest::newRow("visuale: volée vuota riempita dai due lati")
            << visuale({e1, {}}) << visuale({e1, qui}) << visuale({e1, la}) << visuale({e1, la, qui})
            << QList<int>{0, 2} << QList<int>{};
        // The base is the bare URL with no ends, a sheet not yet started. Both sides starting it
        // count as two additions.
        QTest::newRow("visuale: iniziata dai due lati")
            << QStringLiteral("https://web.test/ScoreVisuale/ScoreVisuale40.php?nome=Rossi%20Maria&tessera=4242")
            << visuale({qui}) << visuale({la}) << visuale({la, qui}) << QList<int>{1} << QList<int>{};
        // Nineteen equal ends, with each side appending a twentieth. The server's twentieth fills
        // the last place, so this device's end is dropped (-1) and index 19 is contested.
        Volee diciannove(19, e1);
        Volee venti = diciannove, ventiQui = diciannove;
        venti.append(la);
        ventiQui.append(qui);
        // The lambda builds the expected dove: 0 to 18 for the shared ends, then -1 for this
        // device's dropped twentieth.
        QTest::newRow("visuale: nessun posto oltre le 20 volée")
            << visuale(diciannove) << visuale(ventiQui) << visuale(venti) << visuale(venti)
            << [] { QList<int> d; for (int i = 0; i < 19; ++i) d << i; return d << -1; }() << QList<int>{19};

        const QStringList due = piene(2, "9");
        // dove covers all ten ends of the table, empty ones included. Here this device left end 3
        // empty and filled end 4, so the server's 5s fill end 3 and the 4s stay at end 4.
        QTest::newRow("tabella: volée diverse dai due lati")
            << tabella(due) << tabella(due + QStringList{"", "", "", "4", "4", "4"}) << tabella(due + piene(1, "5"))
            << tabella(due + piene(1, "5") + piene(1, "4")) << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}
            << QList<int>{};
        // Both sides filled end 3. The server's 5s keep index 2, and this device's 4s move to
        // index 3, so dove[2] is 3.
        QTest::newRow("tabella: stessa volée nuova dai due lati, quella di qui dopo")
            << tabella(due) << tabella(due + piene(1, "4")) << tabella(due + piene(1, "5"))
            << tabella(due + piene(1, "5") + piene(1, "4")) << QList<int>{0, 1, 3, 3, 4, 5, 6, 7, 8, 9}
            << QList<int>{};
        // The first arrow of end 1 changed on both sides. The server's "8" stays, local end 0 maps
        // to -1, and contese is {0}.
        QTest::newRow("tabella: volée piena cambiata dai due lati")
            << tabella(due) << tabella(QStringList{"10"} + due.mid(1)) << tabella(QStringList{"8"} + due.mid(1))
            << tabella(QStringList{"8"} + due.mid(1)) << QList<int>{-1, 1, 2, 3, 4, 5, 6, 7, 8, 9}
            << QList<int>{0};
        // Nine full ends, with both sides filling the tenth and last. The server's "2" end takes
        // it, leaving no place for this device's "1" end.
        QTest::newRow("tabella: piena, nessun posto")
            << tabella(piene(9, "9")) << tabella(piene(9, "9") + piene(1, "1")) << tabella(piene(9, "9") + piene(1, "2"))
            << tabella(piene(9, "9") + piene(1, "2")) << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, -1} << QList<int>{9};
    }

    void fondiFoglio()
    {
        QFETCH(QString, base);
        QFETCH(QString, locale);
        QFETCH(QString, server);
        QFETCH(QString, atteso);
        QFETCH(QList<int>, dove);
        QFETCH(QList<int>, contese);
        // Precondition for every row: locale and server must be the same sheet, or fondiFoglio
        // would have nothing to merge.
        QVERIFY(FusioneRecord::stessoFoglio(locale, server));
        const FusioneRecord::EsitoFoglio e = FusioneRecord::fondiFoglio(base, locale, server);
        // For visual sheets the decoded ends are compared first, so a failure shows which ends
        // differ before the raw links are compared.
        if (LinkScore::isVisuale(atteso))
            QCOMPARE(voleeDi(e.link), voleeDi(atteso));
        QCOMPARE(e.link, atteso);
        QCOMPARE(e.dove, dove);
        QCOMPARE(e.contese, contese);
    }

    // Another archer's, another day's or another kind of sheet is never merged into this one.
    void fogliDiversi()
    {
        const QString t = tabella(piene(1, "9"));
        // Same archer and kind, another day.
        QVERIFY(!FusioneRecord::stessoFoglio(t, QString(t).replace("05-03-2026", "06-03-2026")));
        // Same archer and day, another kind of table.
        QVERIFY(!FusioneRecord::stessoFoglio(t, QString(t).replace("score18.php", "scoreT.php")));
        // A visual sheet is never the same sheet as a table.
        QVERIFY(!FusioneRecord::stessoFoglio(t, visuale({{0.1}})));
        // Plain score text that is not a link never matches a sheet.
        QVERIFY(!FusioneRecord::stessoFoglio(t, "a+"));
        // The same archer, day and kind with one more end filled is the same sheet. Only the ends
        // differ.
        QVERIFY(FusioneRecord::stessoFoglio(t, tabella(piene(2, "9"))));
    }

    // A change of this device that cannot stand as it is, told with its text to copy:
    // a training's text changed on both devices keeps both, an assigned training the
    // instructor removed stays removed, a sheet changed on both is merged.
    void fondiConAvvisi_data()
    {
        QTest::addColumn<Json>("base");
        QTest::addColumn<Json>("locale");
        QTest::addColumn<Json>("server");
        QTest::addColumn<Json>("atteso");
        QTest::addColumn<QStringList>("avvisi");
        QTest::addColumn<QStringList>("daCopiare");

        // Both sides changed descrizione. The server's text comes first, then a blank line and
        // this device's text, and the warning gives this device's text to copy.
        QTest::newRow("descrizione cambiata dai due lati: entrambi i testi")
            << record(Json::array({allenamento("05-03-2026", "", "prima")}))
            << record(Json::array({allenamento("05-03-2026", "", "PARK-A")}))
            << record(Json::array({allenamento("05-03-2026", "", " NEWER-h1")}))
            << record(Json::array({allenamento("05-03-2026", "", " NEWER-h1\n\nPARK-A")}))
            << QStringList{"Allenamento del 05-03-2026: «Descrizione» era stato cambiato su un altro dispositivo "
                           "prima che la modifica di questo arrivasse al server. Restano entrambi i testi: quello di "
                           "questo dispositivo è in fondo."}
            << QStringList{"PARK-A"};
        // Only this device changed descrizione, and only the server changed cose_da_fare. Both
        // changes apply and there is no warning.
        QTest::newRow("descrizione cambiata solo qui: senza avviso")
            << record(Json::array({allenamento("05-03-2026", "", "prima")}))
            << record(Json::array({allenamento("05-03-2026", "", "PARK-A")}))
            << record(Json::array({allenamento("05-03-2026", "altro", "prima")}))
            << record(Json::array({allenamento("05-03-2026", "altro", "PARK-A")})) << QStringList{} << QStringList{};
        const QString marcatore = "\n\nAllegat_ijd87:12,";
        // The server's text ends with marcatore. The merge puts this device's text after the
        // server's, separated by a blank line, and before marcatore, which stays last.
        QTest::newRow("cose da fare dai due lati: gli allegati restano in fondo")
            << record(Json::array({allenamento("05-03-2026", "prima")}))
            << record(Json::array({allenamento("05-03-2026", "qui")}))
            << record(Json::array({allenamento("05-03-2026", ("là" + marcatore).toUtf8().constData())}))
            << record(Json::array({allenamento("05-03-2026", ("là\n\nqui" + marcatore).toUtf8().constData())}))
            << QStringList{"Allenamento del 05-03-2026: «Cose da fare» era stato cambiato su un altro dispositivo "
                           "prima che la modifica di questo arrivasse al server. Restano entrambi i testi: quello di "
                           "questo dispositivo è in fondo."}
            << QStringList{"qui"};
        // The instructor deleted the assigned training that held feedback written here. The record
        // loses it, and the feedback is returned as the text to copy.
        QTest::newRow("assegnato eliminato dall'istruttore con feedback scritto qui")
            << record(Json::array(), Json::array({allenamento("01-03-2026", "istruzioni")}))
            << record(Json::array(), Json::array({allenamento("01-03-2026", "istruzioni", "il mio feedback")}))
            << record(Json::array(), Json::array()) << record(Json::array(), Json::array())
            << QStringList{"L'istruttore ha eliminato l'allenamento assegnato del 01-03-2026: le modifiche fatte "
                           "qui e non ancora inviate non sono state salvate. Il tuo feedback è qui sotto, da copiare."}
            << QStringList{"il mio feedback"};
        // The deleted 01-03 training was unchanged here, so there is no warning. The 02-03
        // training keeps the feedback "f" written here.
        QTest::newRow("assegnato eliminato, niente cambiato qui")
            << record(Json::array(), Json::array({allenamento("01-03-2026", "istruzioni"), allenamento("02-03-2026", "x")}))
            << record(Json::array(), Json::array({allenamento("01-03-2026", "istruzioni"), allenamento("02-03-2026", "x", "f")}))
            << record(Json::array(), Json::array({allenamento("02-03-2026", "x")}))
            << record(Json::array(), Json::array({allenamento("02-03-2026", "x", "f")})) << QStringList{}
            << QStringList{};
        const QList<double> e1{0.1, 0.2, 0.3}, qui{0.7, 0.7, 0.7}, la{0.05, 0.05, 0.05};
        // Wraps a sheet link as the only score entry of a 05-03-2026 training, so sheet merging is
        // tested inside a whole record.
        const auto conScore = [](const QString &link) {
            return record(Json::array({allenamento("05-03-2026", "", "", Json::array({link.toStdString()}))}));
        };
        // The score link merges end by end, as in fondiFoglio. Both added ends are kept, and there
        // is no warning.
        QTest::newRow("score cambiato dai due lati: volée di entrambi")
            << conScore(visuale({e1})) << conScore(visuale({e1, qui})) << conScore(visuale({e1, la}))
            << conScore(visuale({e1, la, qui})) << QStringList{} << QStringList{};
        // End 1 changed on both sides. The server's end stays, and the warning names the training,
        // score 1 and end 1. Its text to copy is empty.
        QTest::newRow("score: stessa volée cambiata dai due lati")
            << conScore(visuale({e1})) << conScore(visuale({qui})) << conScore(visuale({la}))
            << conScore(visuale({la}))
            << QStringList{"Allenamento del 05-03-2026, score 1. La volée 1 era stata cambiata anche su un altro "
                           "dispositivo: resta quella salvata per prima."}
            << QStringList{""};
    }

    void fondiConAvvisi()
    {
        QFETCH(Json, base);
        QFETCH(Json, locale);
        QFETCH(Json, server);
        QFETCH(Json, atteso);
        QFETCH(QStringList, avvisi);
        QFETCH(QStringList, daCopiare);
        const FusioneRecord::Esito e = FusioneRecord::fondi(FusioneRecord::parti(base), locale, server);
        QCOMPARE(QString::fromStdString(e.record.dump()), QString::fromStdString(atteso.dump()));
        QStringList testi, copie;
        // Texts and copies are collected in the order fondi returns the warnings, so both lists
        // compare in that order.
        for (const FusioneRecord::Avviso &a : e.avvisi) {
            testi << a.testo;
            copie << a.daCopiare;
        }
        QCOMPARE(testi, avvisi);
        QCOMPARE(copie, daCopiare);
    }

    // Where each training of this device went: an equal one inserted above by another
    // device is the new one, never this device's.
    void corrispondenza()
    {
        const Json t = allenamento("05-03-2026", "");
        const Json r = record(Json::array({t}));
        // The server holds t, then an equal t above it. This device's training maps to index 1, so
        // the top one counts as the new one from another device.
        const FusioneRecord::Esito sopra = FusioneRecord::fondi(FusioneRecord::parti(r), r, record(Json::array({t, t})));
        QCOMPARE(sopra.personali, FusioneRecord::Corrispondenza{1});
        // The server holds no trainings, so this device's training has no place and maps to -1.
        const FusioneRecord::Esito via = FusioneRecord::fondi(FusioneRecord::parti(r), r, record(Json::array()));
        QCOMPARE(via.personali, FusioneRecord::Corrispondenza{-1});
    }
};

// Generates main, which runs every private slot of TestFusione. The .moc include is needed because
// this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestFusione)
#include "tst_fusione.moc"
