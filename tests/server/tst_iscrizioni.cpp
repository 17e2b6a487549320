// The two registration lists built from every archer's followed competitions: the
// members' page ("get_iscritti_gare", HTML) and the staff's answers
// ("get_vet_iscritti_gare", JSON by competition and turn). Several archers, in card
// order, with the shapes a record may hold: entries withdrawn with and without a state,
// empty turns, fields of the wrong kind, a list that is not one, no name, text to escape.
#include "prova_server.h"

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

// vet[0] of a record around the followed competitions.
std::string conGare(const char *nome, const char *cognome, const char *gare)
{
    Json r = Json::object();
    if (nome)
        r["nome"] = nome;
    if (cognome)
        r["cognome"] = cognome;
    r["vet"] = Json::array({Json::parse(gare), Json::array(), Json::array()});
    return r.dump();
}

} // namespace

class TestIscrizioni : public QObject {
    Q_OBJECT
    AmbienteServer amb;
    std::unique_ptr<ClientProva> staff;

private slots:
    void initTestCase()
    {
        QVERIFY(amb.avvia());
        // The club calendar: G2 before G1, and one competition nobody asked for.
        amb.server.impostaBase(R"j({"agg":{},"Archi":[],"vet":[[)j"
                               R"j({"codice":"G2","luogo":"Campo (Colle)","data":"02/03/2026","tipo":"70 m","turni":1},)j"
                               R"j({"codice":"G0","luogo":"Sala","data":"01/01/2026","tipo":"18 m"},)j"
                               R"j({"codice":"G1","luogo":"Palazzetto (Riva) - Via Roma 1","data":"01/02/2026","tipo":"18 m","turni":3}]]})j");
        amb.server.aggiungiArciere("9000", "pw", "Gg_", R"j({"nome":"Staff","cognome":"Gare"})j");
        // "10" sorts before "2001": the lists follow the card text.
        amb.server.aggiungiArciere("2001", "pw", "", conGare("Mario", "Rossi", R"j([
            {"codice":"G1","luogo":"Palazzetto (Riva) - Via Roma 1","data":"01/02/2026","tipo":"18 m","turni":3,
             "partecipi":["Arco Olimpico, Stato:🟢","","d:Arco Olimpico, Note: sera, Stato:⏳"],
             "stato_disiscrizione":["","","🔴"]},
            {"codice":"G3","luogo":"Bosco","data":"Dal 05/04/2026 al 06/04/2026","tipo":"3D",
             "partecipi":["Arco Nudo <Master> & co, Stato:⏳"]}])j"));
        amb.server.aggiungiArciere("10", "pw", "", conGare("Anna", "Bianchi", R"j([
            {"codice":"G1","luogo":"Palazzetto (Riva) - Via Roma 1","data":"01/02/2026","tipo":"18 m",
             "partecipi":["d:Compound, Stato:🟢","Compound, Stato:🟠"]},
            {"codice":"G2","luogo":"Campo (Colle)","data":"02/03/2026","tipo":"70 m","partecipi":["d:Compound"]}])j"));
        // No name, fields of the wrong kind, entries that are not competitions.
        amb.server.aggiungiArciere("3003", "pw", "", conGare(nullptr, nullptr, R"j([
            "testo", 7, {"luogo":"senza codice","partecipi":["x"]},
            {"codice":"G2","partecipi":"non una lista"},
            {"codice":"G2","luogo":"Campo (Colle)","data":"02/03/2026","partecipi":[5,null,"Longbow, Stato:⏳"],
             "stato_disiscrizione":"no"}])j"));
        // vet[0] that is not a list, and a record with no vet.
        amb.server.aggiungiArciere("4004", "pw", "", R"j({"nome":"Piero","cognome":"Verdi","vet":[{"codice":"G1"}]})j");
        amb.server.aggiungiArciere("5005", "pw", "", R"j({"nome":"Lia","cognome":"Neri"})j");
        amb.server.aggiungiArciere("6006", "pw", "", R"j({"nome":"Ugo","cognome":"Gialli","vet":"[[]]"})j");
        staff = amb.clientConLogin("9000", "pw");
    }

    // By competition in the order first met (by card), struck-through withdrawals with
    // their state (⏳ when none), the text escaped, then the legend.
    void elencoDeiSoci()
    {
        const QString attesa = QString::fromUtf8(
            "<h3>Palazzetto (Riva) 01/02/2026, Iscritti: 4</h3>\n"
            "<s><b>Bianchi Anna:</b></s><br>&nbsp;&nbsp;<s>Compound, Stato:⏳</s><br>\n"
            "<b>Bianchi Anna:</b><br>&nbsp;&nbsp;Compound, Stato:🟠<br>\n"
            "<b>Rossi Mario:</b><br>&nbsp;&nbsp;Arco Olimpico, Stato:🟢<br>\n"
            "<s><b>Rossi Mario:</b></s><br>&nbsp;&nbsp;<s>Arco Olimpico, Note: sera, Stato:🔴</s><br>"
            "<hr><h3>Campo (Colle) 02/03/2026, Iscritti: 2</h3>\n"
            "<s><b>Bianchi Anna:</b></s><br>&nbsp;&nbsp;<s>Compound, Stato:⏳</s><br>\n"
            "<b>:</b><br>&nbsp;&nbsp;Longbow, Stato:⏳<br>"
            "<hr><h3>Bosco Dal 05/04/2026 al 06/04/2026, Iscritti: 1</h3>\n"
            "<b>Rossi Mario:</b><br>&nbsp;&nbsp;Arco Nudo &lt;Master&gt; &amp; co, Stato:⏳<br>"
            "<hr><b>Legenda:</b><br>⏳ Attesa<br>🟢 Confermato<br>🟠 Lista d'attesa<br>🔴 Annullato<br>"
            "<s>Barrato</s> = Disiscritto");
        QCOMPARE(risposta(*staff, "get_iscritti_gare"), attesa);
    }

    // The club calendar's order first (G2, then G1; G0 has no request), then the others
    // as met; every turn up to the competition's count, each request with its card and
    // its withdrawal state when it has one.
    void elencoDelloStaff()
    {
        const QString attesa = QString::fromUtf8(
            R"j({"G2":["Campo (Colle) • 02/03/2026 • 70 m",[[["Anna Bianchi:\nd:Compound","10"]],[],)j"
            R"j([[":\nLongbow, Stato:⏳","3003"]]]],)j"
            R"j("G1":["Palazzetto (Riva) - Via Roma 1 • 01/02/2026 • 18 m",)j"
            R"j([[["Anna Bianchi:\nd:Compound, Stato:🟢","10"],["Mario Rossi:\nArco Olimpico, Stato:🟢","2001",""]],)j"
            R"j([["Anna Bianchi:\nCompound, Stato:🟠","10"]],)j"
            R"j([["Mario Rossi:\nd:Arco Olimpico, Note: sera, Stato:⏳","2001","🔴"]]]],)j"
            R"j("G3":["Bosco • Dal 05/04/2026 al 06/04/2026 • 3D",[[["Mario Rossi:\nArco Nudo <Master> & co, Stato:⏳","2001"]]]]})j");
        QCOMPARE(risposta(*staff, "get_vet_iscritti_gare"), attesa);
    }

    // A record the staff change shows at once in both lists, in the calendar's place.
    void dopoUnaModifica()
    {
        QCOMPARE(risposta(*staff, QString::fromUtf8(
                                      R"j(set_gare_from_arciere||5005||[{"codice":"G0","luogo":"Sala","data":"01/01/2026",)j"
                                      R"j("tipo":"18 m","partecipi":["Arco Olimpico, Stato:⏳"]}])j")),
                 QString("ok"));
        QVERIFY(risposta(*staff, "get_iscritti_gare").contains(QString::fromUtf8("<h3>Sala 01/01/2026, Iscritti: 1</h3>\n"
                                                                                 "<b>Neri Lia:</b>")));
        const QString staffJson = risposta(*staff, "get_vet_iscritti_gare");
        QVERIFY(staffJson.contains(QString::fromUtf8(R"j("G0":["Sala • 01/01/2026 • 18 m",[[["Lia Neri:\nArco Olimpico, Stato:⏳","5005"]]]])j")));
        QVERIFY(staffJson.indexOf("\"G2\"") < staffJson.indexOf("\"G0\"") && staffJson.indexOf("\"G0\"") < staffJson.indexOf("\"G1\""));
    }

    // Mended: a device of the athlete holding a copy from before the staff's answers (a
    // training saved on an old phone) dropped the competition with them, and the staff's
    // list lost the confirmation and the approved withdrawal. The answers stay; what the
    // device saved of its own is stored.
    void copiaVecchiaControLeRisposte_data()
    {
        QTest::addColumn<QString>("gare");   // vet[0] of the stale device
        QTest::newRow("senza la gara") << "[]";
        QTest::newRow("nulla") << "null";
        QTest::newRow("gara ancora in attesa")
            << QString::fromUtf8(R"([{"codice":"G1","luogo":"Palazzetto (Riva) - Via Roma 1","data":"01/02/2026","tipo":"18 m","turni":3,)"
                                 R"("partecipi":["Arco Olimpico Seniores, Stato:⏳","d:Arco Nudo Master, Stato:⏳",""],)"
                                 R"("stato_disiscrizione":["","⏳",""]}])");
    }
    void copiaVecchiaControLeRisposte()
    {
        QFETCH(QString, gare);
        const QString tessera = QString::number(7001 + riga++);
        amb.server.aggiungiArciere(tessera, "pw", "", conGare("Ugo", "Blu", "[]"));
        auto telefono = amb.clientConLogin(tessera, "pw");
        auto vecchio = amb.clientConLogin(tessera, "pw");
        const QString g1 = R"({"codice":"G1","luogo":"Palazzetto (Riva) - Via Roma 1","data":"01/02/2026","tipo":"18 m","turni":3,)";
        // Two turns, then the second withdrawn; the staff confirm the first and approve the
        // withdrawal.
        QVERIFY(risposta(*telefono, "set_vet||[[" + g1 + QString::fromUtf8(R"("partecipi":["Arco Olimpico Seniores, Stato:⏳","Arco Nudo Master, Stato:⏳",""],"stato_disiscrizione":["","",""]}],[],[],""])")).startsWith("20"));
        QVERIFY(risposta(*telefono, "set_vet||[[" + g1 + QString::fromUtf8(R"("partecipi":["Arco Olimpico Seniores, Stato:⏳","d:Arco Nudo Master, Stato:⏳",""],"stato_disiscrizione":["","⏳",""]}],[],[],""])")).startsWith("20"));
        Json lista = Json::parse(risposta(*staff, "get_gare_from_arciere||" + tessera).toStdString(), nullptr, false);
        QVERIFY(lista.is_array() && lista.size() == 1);
        lista[0]["partecipi"][0] = "Arco Olimpico Seniores, Stato:🟢";
        lista[0]["stato_disiscrizione"][1] = "🟢";
        QCOMPARE(risposta(*staff, "set_gare_from_arciere||" + tessera + "||" + QString::fromStdString(lista.dump())), QString("ok"));

        QVERIFY(risposta(*vecchio, "set_vet||[" + gare + R"(,[{"data":"05-01-2027","descrizione":"dal vecchio telefono"}],[],""])").startsWith("20"));
        QCOMPARE(risposta(*staff, "get_gare_from_arciere||" + tessera), QString::fromStdString(lista.dump()));
        const QString elenco = risposta(*staff, "get_vet_iscritti_gare");
        const QString confermata = QString::fromUtf8("[\"Ugo Blu:\\nArco Olimpico Seniores, Stato:🟢\",\"") + tessera + "\",\"\"]";
        const QString ritiro = QString::fromUtf8("[\"Ugo Blu:\\nd:Arco Nudo Master, Stato:⏳\",\"") + tessera + QString::fromUtf8("\",\"🟢\"]");
        QVERIFY2(elenco.contains(confermata), qPrintable(elenco));
        QVERIFY2(elenco.contains(ritiro), qPrintable(elenco));
        const Json record = Json::parse(risposta(*telefono, "get_all").toStdString(), nullptr, false);
        QCOMPARE(QString::fromStdString(record["vet"][1].dump()), QString(R"([{"data":"05-01-2027","descrizione":"dal vecchio telefono"}])"));
    }

private:
    int riga = 0;
};

QTEST_GUILESS_MAIN(TestIscrizioni)
#include "tst_iscrizioni.moc"
