// Trainings in the archer record: slots of `vet`, the type label, the attachment
// marker, the training record and finding a sheet or a training again after a reload.
#include "allenamenti_archivio.h"
#include "cose_da_fare.h"
#include "dati_globali.h"
#include "toolkit/console.h"

#include <QTest>

using namespace ArchivioAllenamenti;

namespace {
// The decoded value is dereferenced directly, so each text passed here must be valid JSON.
Json leggi(const char *testo)
{
    return *json::decodifica(QString::fromUtf8(testo));
}
} // namespace

class TestArchivio : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function and resets the global archer record, so no row sees data left
    // by another.
    void init() { DatiGlobali::arciere = Json::object(); }

    void letturaSlot_data();
    void letturaSlot();
    void vetCortoEstesoConSlotVuoti_data();
    void vetCortoEstesoConSlotVuoti();

    void etichettaTipo_data();
    void etichettaTipo();
    void marcatoreAllegati_data();
    void marcatoreAllegati();
    void componiESostituisci();
    void nuovaSchedaOrdineChiavi();

    void riferimentoScoreDopoRicarica_data();
    void riferimentoScoreDopoRicarica();
    void riferimentoScoreSeguitaAScrivere();
    void riferimentoAllenamentoDopoRicarica();
};

void TestArchivio::letturaSlot_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("personali");
    QTest::addColumn<int>("assegnati");
    QTest::addColumn<QString>("nota");
    // As the rows show, vet[1] holds personal trainings, vet[2] assigned ones and vet[3] the note;
    // "completo" gives 2, 1 and "**ciao**".
    QTest::newRow("senza vet") << QByteArray("{}") << 0 << 0 << "";
    QTest::newRow("un elemento") << QByteArray(R"({"vet":[[]]})") << 0 << 0 << "";
    QTest::newRow("due elementi") << QByteArray(R"({"vet":[[],[{"data":"x"}]]})") << 1 << 0 << "";
    QTest::newRow("completo") << QByteArray(R"({"vet":[[],[{},{}],[{}],"**ciao**"]})") << 2 << 1 << "**ciao**";
    // Slots that are not lists read as empty, and a note that is not a string reads as an empty
    // string.
    QTest::newRow("slot null e nota numero") << QByteArray(R"({"vet":[null,null,7,5]})") << 0 << 0 << "";
    QTest::newRow("vet non lista") << QByteArray(R"({"vet":"rotto"})") << 0 << 0 << "";
}

void TestArchivio::letturaSlot()
{
    QFETCH(QByteArray, record);
    QFETCH(int, personali);
    QFETCH(int, assegnati);
    QFETCH(QString, nota);
    DatiGlobali::arciere = leggi(record);
    const Json prima = DatiGlobali::arciere;
    QCOMPARE(int(lista(allenamentiPersonali).size()), personali);
    QCOMPARE(int(lista(allenamentiAssegnati).size()), assegnati);
    QCOMPARE(ArchivioAllenamenti::nota(), nota);
    // Positions below 0 or past the last slot read as empty lists.
    QCOMPARE(lista(-1).size(), std::size_t(0));
    QCOMPARE(lista(9).size(), std::size_t(0));
    QVERIFY(DatiGlobali::arciere == prima);   // reading never changes the record
}

// Fault mended: writing into a missing or short `vet` indexed past its end.
void TestArchivio::vetCortoEstesoConSlotVuoti_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("posizione");
    QTest::addColumn<bool>("scrivibile");
    QTest::addColumn<QByteArray>("vetDopo");
    // A missing, null or short vet is padded with empty lists up to the position: position 2 on {}
    // gives three empty lists.
    QTest::newRow("senza vet") << QByteArray("{}") << 2 << true << QByteArray("[[],[],[]]");
    QTest::newRow("vet null") << QByteArray(R"({"vet":null})") << 1 << true << QByteArray("[[],[]]");
    QTest::newRow("corto") << QByteArray(R"({"vet":[[{"g":1}]]})") << 2 << true
                           << QByteArray(R"([[{"g":1}],[],[]])");
    // Position 3 is the note: vet is still padded, with an empty string in that place, but no list
    // is returned.
    QTest::newRow("la nota non e una lista") << QByteArray(R"({"vet":[[]]})") << 3 << false
                                             << QByteArray(R"([[],[],[],""])");
    QTest::newRow("slot null") << QByteArray(R"({"vet":[[],null,[]]})") << 1 << true << QByteArray("[[],[],[]]");
    QTest::newRow("lungo resta") << QByteArray(R"({"vet":[[],[1],[2],"n"]})") << 1 << true
                                 << QByteArray(R"([[],[1],[2],"n"])");
    // A vet or slot that is not a list stays as it is and is refused.
    QTest::newRow("vet non lista") << QByteArray(R"({"vet":"x"})") << 1 << false << QByteArray(R"("x")");
    QTest::newRow("slot non lista") << QByteArray(R"({"vet":[[],"x"]})") << 1 << false << QByteArray(R"([[],"x"])");
    // A negative position changes nothing: vet stays absent and is compared as "null".
    QTest::newRow("posizione negativa") << QByteArray("{}") << -1 << false << QByteArray("null");
}

void TestArchivio::vetCortoEstesoConSlotVuoti()
{
    QFETCH(QByteArray, record);
    QFETCH(int, posizione);
    QFETCH(bool, scrivibile);
    QFETCH(QByteArray, vetDopo);
    DatiGlobali::arciere = leggi(record);
    Json *l = listaPerScrittura(posizione);
    QCOMPARE(l != nullptr, scrivibile);
    // An absent vet key is compared as a default Json, which encodes as "null".
    const Json &vet = DatiGlobali::arciere.contains("vet") ? DatiGlobali::arciere["vet"] : Json();
    QCOMPARE(json::codifica(vet), QString::fromUtf8(vetDopo));
    if (l) {
        // The push must show in the record, so the returned pointer points into
        // DatiGlobali::arciere.
        l->push_back(1);
        QVERIFY(lista(posizione).back() == Json(1));
    }
}

void TestArchivio::etichettaTipo_data()
{
    QTest::addColumn<QByteArray>("allenamento");
    QTest::addColumn<QString>("etichetta");
    const auto riga = [](const char *n, const char *j, const char *e) {
        QTest::newRow(n) << QByteArray(j) << QString::fromUtf8(e);
    };
    // With no tipo_gara_ufficiale key the label is tipo as it stands; with one, the label is its
    // value plus a bracketed target when tipo has a part after its last ", ".
    riga("senza tipo gara", R"({"tipo":"Indoor, V.40cm"})", "Indoor, V.40cm");
    riga("senza niente", R"({})", "");
    riga("tipo null senza gara", R"({"tipo":null})", "");
    riga("solo macro", R"({"tipo":"Targa","tipo_gara_ufficiale":"1/2 FITA"})", "1/2 FITA");
    riga("40cm", R"({"tipo":"Indoor, V.40cm","tipo_gara_ufficiale":"25 m"})", "25 m (Visuale Intera)");
    riga("40cmR", R"({"tipo":"Indoor, V.40cmR.","tipo_gara_ufficiale":"18 m"})", "18 m (Visuale Ridotta (Tripla))");
    riga("80cm", R"({"tipo":"Trofeo Coni, V.80cm","tipo_gara_ufficiale":"Trofeo Coni"})", "Trofeo Coni (Visuale Intera)");
    // The part after the last ", " picks the bracket: 40cmR. gives Visuale Ridotta (Tripla),
    // 80cmR. gives Visuale Ridotta, HF gives Visuale HF, and anything else gives Visuale Intera.
    riga("80cmR", R"({"tipo":"Targa, V.80cmR.","tipo_gara_ufficiale":"70mt Round + O.R."})",
         "70mt Round + O.R. (Visuale Ridotta)");
    riga("122cm", R"j({"tipo":"Targa, V.122cm","tipo_gara_ufficiale":"1440 Round (FITA)"})j",
         "1440 Round (FITA) (Visuale Intera)");
    riga("HF", R"({"tipo":"HF, V.HF","tipo_gara_ufficiale":"12+12"})", "12+12 (Visuale HF)");
    riga("codice sconosciuto", R"({"tipo":"Indoor, Visuale 40cm","tipo_gara_ufficiale":"18 m"})",
         "18 m (Visuale Intera)");
    riga("ultima virgola", R"({"tipo":"A, B, V.HF","tipo_gara_ufficiale":"x"})", "x (Visuale HF)");
    // Only a comma followed by a space splits tipo, so "Indoor,V.40cmR." adds no bracket.
    riga("virgola senza spazio", R"({"tipo":"Indoor,V.40cmR.","tipo_gara_ufficiale":"18 m"})", "18 m");
    riga("tipo assente con gara", R"({"tipo_gara_ufficiale":"3D"})", "3D");
    // A null official race type gives an empty label even with tipo set, unlike the absent key in
    // "senza tipo gara".
    riga("gara null", R"({"tipo":"Targa","tipo_gara_ufficiale":null})", "");
}

void TestArchivio::etichettaTipo()
{
    QFETCH(QByteArray, allenamento);
    QFETCH(QString, etichetta);
    QCOMPARE(ArchivioAllenamenti::etichettaTipo(leggi(allenamento)), etichetta);
}

void TestArchivio::marcatoreAllegati_data()
{
    QTest::addColumn<QString>("valore");
    QTest::addColumn<QString>("istruzioni");
    QTest::addColumn<bool>("conCoda");
    QTest::addColumn<QStringList>("id");
    // The ids follow the marker after a blank line and are split on commas; empty and blank pieces
    // are dropped, others are kept with their spaces.
    QTest::newRow("senza") << "Tira 30 frecce" << "Tira 30 frecce" << false << QStringList();
    QTest::newRow("due id") << "Tira\n\nAllegat_ijd87:12,15," << "Tira" << true << QStringList{"12", "15"};
    QTest::newRow("solo allegati") << "\n\nAllegat_ijd87:7,3," << "" << true << QStringList{"7", "3"};
    QTest::newRow("pezzi vuoti e spazi") << "x\n\nAllegat_ijd87:4,, ,5" << "x" << true << QStringList{"4", "5"};
    QTest::newRow("id con spazi tenuti") << "x\n\nAllegat_ijd87: 9 ," << "x" << true << QStringList{" 9 "};
    QTest::newRow("coda vuota") << "x\n\nAllegat_ijd87:" << "x" << true << QStringList();
    // A single newline before the marker is not enough: the whole text stays as instructions and
    // there is no tail.
    QTest::newRow("una riga sola non basta") << "x\nAllegat_ijd87:1," << "x\nAllegat_ijd87:1," << false << QStringList();
}

void TestArchivio::marcatoreAllegati()
{
    QFETCH(QString, valore);
    QFETCH(QString, istruzioni);
    QFETCH(bool, conCoda);
    QFETCH(QStringList, id);
    const CoseDaFare c = dividiCoseDaFare(valore);
    QCOMPARE(c.istruzioni, istruzioni);
    QCOMPARE(c.coda.has_value(), conCoda);
    QCOMPARE(c.idAllegati, id);
    // An edit keeps the marker and the ids unchanged.
    const QString modificato = sostituisciIstruzioni(valore, "Nuovo testo");
    QCOMPARE(dividiCoseDaFare(modificato).istruzioni, QStringLiteral("Nuovo testo"));
    QCOMPARE(dividiCoseDaFare(modificato).coda, c.coda);
}

void TestArchivio::componiESostituisci()
{
    // Empty text with no ids composes to an empty string; each id is followed by a comma, the last
    // one too.
    QCOMPARE(componiCoseDaFare("", {}), QString());
    QCOMPARE(componiCoseDaFare("", {"7", "3"}), QStringLiteral("\n\nAllegat_ijd87:7,3,"));
    QCOMPARE(componiCoseDaFare("Tira", {"12", "15"}), QStringLiteral("Tira\n\nAllegat_ijd87:12,15,"));
    QCOMPARE(sostituisciIstruzioni("Vecchio\n\nAllegat_ijd87:12,15,", "Nuovo"),
             QStringLiteral("Nuovo\n\nAllegat_ijd87:12,15,"));
    // Without a tail, the result is just the new text.
    QCOMPARE(sostituisciIstruzioni("Vecchio", "Nuovo"), QStringLiteral("Nuovo"));
}

void TestArchivio::nuovaSchedaOrdineChiavi()
{
    // The encoding must list keys in insertion order, with descrizione empty and score an empty
    // list added by the function.
    const Json a = nuovaSchedaAllenamento({.data = "05-03-2024",
                                           .coseDaFare = "Tira | prova",
                                           .tipo = "Indoor, V.40cmR.",
                                           .tipoGaraUfficiale = "18 m",
                                           .allenamentoPrivato = true});
    QCOMPARE(json::codifica(a), QStringLiteral(R"({"data":"05-03-2024","cose_da_fare":"Tira | prova",)"
                                               R"("descrizione":"","tipo":"Indoor, V.40cmR.",)"
                                               R"("tipo_gara_ufficiale":"18 m","allenamento_privato":true,"score":[]})"));
    QCOMPARE(ArchivioAllenamenti::etichettaTipo(a), QStringLiteral("18 m (Visuale Ridotta (Tripla))"));
    // testoPerComando must contain no pipe character, yet decoding its output gives back "Tira |
    // prova" intact.
    QCOMPARE(testoPerComando(a).contains('|'), false);
    QCOMPARE(json::testo(*json::decodifica(testoPerComando(a)), "cose_da_fare"), QStringLiteral("Tira | prova"));
}

// Fault mended: a save by stored position wrote into whatever stood there after
// the record was reloaded. `dove` is "allenamento/score" of the entry expected to
// change, or "" when the sheet is gone and nothing may change.
void TestArchivio::riferimentoScoreDopoRicarica_data()
{
    // Each row is the vet after the reload; the opened sheet belongs to the training with data
    // "02" and tipo "Indoor".
    QTest::addColumn<QByteArray>("ricaricato");
    QTest::addColumn<QString>("dove");
    // Opened: vet[1][1]["score"][1] == "L1" of the training {data "02", tipo "Indoor"}.
    QTest::newRow("nessuna ricarica")
        << QByteArray(R"([[],[{"data":"01","tipo":"Targa","score":["L1"]},{"data":"02","tipo":"Indoor","score":["L0","L1"]}]])")
        << "1/1";
    // A training added in front moves the opened one from index 1 to 2, while its sheet stays at
    // 1, hence "2/1".
    QTest::newRow("allenamento nuovo in testa")
        << QByteArray(R"([[],[{"data":"03","tipo":"HF","score":[]},{"data":"01","tipo":"Targa","score":["L1"]},{"data":"02","tipo":"Indoor","score":["L0","L1"]}]])")
        << "2/1";
    // With the earlier sheet removed, L1 sits at index 0 of the same training, hence "1/0".
    QTest::newRow("score precedente eliminato")
        << QByteArray(R"([[],[{"data":"01","tipo":"Targa","score":["L1"]},{"data":"02","tipo":"Indoor","score":["L1"]}]])")
        << "1/0";
    // The position still exists but holds L9, and L1 is gone from that training, so nothing is
    // written.
    QTest::newRow("al suo posto un altro score")
        << QByteArray(R"([[],[{"data":"01","tipo":"Targa","score":[]},{"data":"02","tipo":"Indoor","score":["L0","L9"]}]])")
        << "";
    // L1 still exists, but only in the other training and in one whose data is "09", so the link
    // alone does not find the opened sheet.
    QTest::newRow("stesso link in un altro allenamento non basta")
        << QByteArray(R"([[],[{"data":"01","tipo":"Targa","score":["L1","L1"]},{"data":"09","tipo":"Indoor","score":["L0","L1"]}]])")
        << "";
    QTest::newRow("allenamento eliminato")
        << QByteArray(R"([[],[{"data":"01","tipo":"Targa","score":["L1"]}]])") << "";
    QTest::newRow("lista sparita") << QByteArray(R"([[]])") << "";
}

void TestArchivio::riferimentoScoreDopoRicarica()
{
    QFETCH(QByteArray, ricaricato);
    QFETCH(QString, dove);
    DatiGlobali::arciere = leggi(R"({"vet":[[],[{"data":"01","tipo":"Targa","score":["L1"]},)"
                                 R"({"data":"02","tipo":"Indoor","score":["L0","L1"]}]]})");
    // Opens a reference to training 1 of slot 1, sheet 1, expecting the link L1 there.
    RiferimentoScore rif = RiferimentoScore::apri(1, 1, 1, "L1");

    // Replaces the whole record before the write, as a reload would.
    DatiGlobali::arciere = Json::object({{"vet", leggi(ricaricato)}});
    Json atteso = DatiGlobali::arciere;
    tk::CatturaConsole console;
    const bool scritto = rif.scrivi("NUOVO");
    QCOMPARE(scritto, !dove.isEmpty());
    if (scritto) {
        // "2/1" splits into training 2 and sheet 1.
        const int a = dove.section('/', 0, 0).toInt(), s = dove.section('/', 1, 1).toInt();
        atteso["vet"][1][a]["score"][s] = "NUOVO";
        // After a found write the reference holds the new indices and expects its own new value on
        // the next write.
        QCOMPARE(rif.indiceAllenamento, a);
        QCOMPARE(rif.indiceScore, s);
        QCOMPARE(rif.linkAtteso, QStringLiteral("NUOVO"));
        QVERIFY(console.righe().isEmpty());
    } else {
        QCOMPARE(console.righe(), QStringList{"Score non più presente nei dati: modifica non salvata"});
    }
    // In both cases the record must equal the expectation exactly: one entry changed, or none.
    QCOMPARE(json::codifica(DatiGlobali::arciere), json::codifica(atteso));
}

void TestArchivio::riferimentoScoreSeguitaAScrivere()
{
    DatiGlobali::arciere = leggi(R"({"vet":[[],[],[{"data":"01","tipo":"Indoor","score":["A","A"]}]]})");
    // Both sheets hold "A"; the reference is to index 1, the second one.
    RiferimentoScore rif = RiferimentoScore::apri(2, 0, 1, "A");
    QVERIFY(rif.scrivi("B"));
    QVERIFY(rif.scrivi("C"));   // checks against what it last wrote
    QCOMPARE(json::codifica(DatiGlobali::arciere["vet"][2][0]["score"]), QStringLiteral(R"(["A","C"])"));
    // Another writer changed the sheet meanwhile: the page does not overwrite it.
    DatiGlobali::arciere["vet"][2][0]["score"][1] = "ALTRO";
    tk::CatturaConsole console;
    // The sheet no longer holds "C", so the write is refused with one console line and the other
    // writer's value stays.
    QVERIFY(!rif.scrivi("D"));
    QCOMPARE(console.righe().size(), 1);
    QCOMPARE(json::codifica(DatiGlobali::arciere["vet"][2][0]["score"]), QStringLiteral(R"(["A","ALTRO"])"));
}

void TestArchivio::riferimentoAllenamentoDopoRicarica()
{
    DatiGlobali::arciere = leggi(R"({"vet":[[],[{"data":"01","tipo":"Targa","tipo_gara_ufficiale":"Clout","descrizione":""}]]})");
    RiferimentoAllenamento rif = RiferimentoAllenamento::apri(1, 0);
    const auto scrivi = [&](const char *testo) {
        // Each write goes through modifica, which finds the training again before applying the
        // change.
        return rif.modifica([&](Json &a) { a["descrizione"] = testo; });
    };
    QVERIFY(scrivi("uno"));
    // Reloaded with a new training in front: found again by its identity.
    DatiGlobali::arciere = leggi(R"({"vet":[[],[{"data":"05","tipo":"HF"},)"
                                 R"({"data":"01","tipo":"Targa","tipo_gara_ufficiale":"Clout","descrizione":"uno"}]]})");
    QVERIFY(scrivi("due"));
    // After the reload the training is found at index 1 by its identity, and the reference keeps
    // that index.
    QCOMPARE(rif.indiceAllenamento, 1);
    QCOMPARE(json::testo(DatiGlobali::arciere["vet"][1][1], "descrizione"), QStringLiteral("due"));
    // The training placed in front gets no description.
    QCOMPARE(DatiGlobali::arciere["vet"][1][0].contains("descrizione"), false);
    // Deleted elsewhere: nothing is written.
    DatiGlobali::arciere = leggi(R"({"vet":[[],[{"data":"05","tipo":"HF"}]]})");
    const Json prima = DatiGlobali::arciere;
    tk::CatturaConsole console;
    QVERIFY(!scrivi("tre"));
    QCOMPARE(console.righe(), QStringList{"Allenamento non più presente nei dati: modifica non salvata"});
    QVERIFY(DatiGlobali::arciere == prima);
    // A position that never held a training finds nothing.
    QVERIFY(!RiferimentoAllenamento::apri(1, 7).modifica([](Json &) {}));
}

// No application object is created: the tests here call only data functions and the console
// capture.
QTEST_APPLESS_MAIN(TestArchivio)
#include "tst_archivio.moc"
