// What an athlete's own `set_vet` stores: withdrawals of any shape leave the server
// standing, the turn counts are the server's and bounded, and the staff's parts of the
// record (assigned trainings, the instructor's note) survive the athlete's stale copy.
#include "prova_server.h"

#include <nlohmann/json.hpp>

#include <algorithm>

using Json = nlohmann::ordered_json;

Q_DECLARE_METATYPE(Json)

namespace {

Json leggi(const QString &testo) { return Json::parse(testo.toStdString(), nullptr, false); }

QString testo(const Json &j) { return QString::fromStdString(j.dump()); }

// An assigned training as the instructor's pages write it.
Json allenamento(const char *data, const char *cose, const char *tipo = "Indoor", const char *descrizione = "",
                 Json score = Json::array())
{
    return Json{{"data", data}, {"cose_da_fare", cose}, {"descrizione", descrizione}, {"tipo", tipo},
                {"tipo_gara_ufficiale", "18 m"}, {"allenamento_privato", true}, {"score", std::move(score)}};
}

} // namespace

class TestRecordAtleta : public QObject {
    Q_OBJECT
    AmbienteServer amb;
    int riga = 0;

    // A new athlete with `vet` stored (none when null), and a session of theirs.
    std::pair<QString, std::unique_ptr<ClientProva>> atleta(const Json &vet)
    {
        const QString tessera = QString::number(5100 + riga++);
        Json record = {{"nome", "N"}, {"cognome", "C"}};
        if (!vet.is_null())
            record["vet"] = vet;
        amb.server.aggiungiArciere(tessera, "pw", "", testo(record).toStdString());
        return {tessera, amb.clientConLogin(tessera, "pw")};
    }
    Json vetDi(const QString &tessera) { return leggi(QString::fromStdString(amb.server.record(tessera)))["vet"]; }

private slots:
    void initTestCase()
    {
        QVERIFY(amb.avvia());
        // The club calendar: G3 has three turns.
        amb.server.impostaBase(R"j({"agg":{},"Archi":[],"vet":[[{"codice":"G3","luogo":"Sala","data":"01/02/2027","tipo":"18 m","turni":3}]]})j");
        amb.server.aggiungiArciere("5000", "pw", "Am_", R"({"nome":"Istruttore","cognome":"I"})");
    }

    // A withdrawal in a competition record without `stato_disiscrizione` made the merge
    // write through a reference into freed memory: the server died at the first try.
    void ritiroSenzaStatiNonUsaMemoriaLiberata_data()
    {
        QTest::addColumn<QString>("gare");     // vet[0] sent
        QTest::addColumn<QString>("tenute");   // vet[0] stored
        QTest::newRow("solo partecipi") << R"([{"partecipi":["d:x"]}])" << R"([{"partecipi":["d:x, Stato:⏳"],"stato_disiscrizione":["⏳"]}])";
        QTest::newRow("due ritiri") << R"([{"codice":"Z1","turni":2,"partecipi":["d:x","d:y"]}])"
                                    << R"([{"codice":"Z1","turni":2,"partecipi":["d:x, Stato:⏳","d:y, Stato:⏳"],"stato_disiscrizione":["⏳","⏳"]}])";
        QTest::newRow("partecipi tra altre chiavi")
            << R"([{"a":1,"b":2,"partecipi":["","d:x"],"c":3,"d":4,"e":5}])"
            << R"([{"a":1,"b":2,"partecipi":["","d:x, Stato:⏳"],"c":3,"d":4,"e":5,"stato_disiscrizione":["","⏳"]}])";
        QTest::newRow("stati non lista") << R"([{"stato_disiscrizione":"no","partecipi":["d:x"]}])"
                                         << R"([{"stato_disiscrizione":["⏳"],"partecipi":["d:x, Stato:⏳"]}])";
        QTest::newRow("due gare") << R"([{"partecipi":["d:x"]},{"partecipi":["Arco Nudo Master","d:y"],"turni":2}])"
                                  << R"([{"partecipi":["d:x, Stato:⏳"],"stato_disiscrizione":["⏳"]},)"
                                     R"({"partecipi":["Arco Nudo Master, Stato:⏳","d:y, Stato:⏳"],"turni":2,"stato_disiscrizione":["","⏳"]}])";
    }
    void ritiroSenzaStatiNonUsaMemoriaLiberata()
    {
        QFETCH(QString, gare);
        QFETCH(QString, tenute);
        auto [tessera, c] = atleta(Json::array({Json::array(), Json::array(), Json::array(), ""}));
        QVERIFY(risposta(*c, "set_vet||[" + gare + ",[],[],\"\"]").startsWith("20"));
        QCOMPARE(testo(leggi(risposta(*c, "get_all"))["vet"][0]), testo(leggi(tenute)));
    }

    // The turn count came from the athlete unbounded: a withdrawal padded the answers up
    // to it (66 bytes stored 9 MB; 2147483647 aborted the server). It is the stored
    // record's, else the club calendar's; a competition the server does not know keeps a
    // count a competition can have, and a save claiming more is refused.
    void turniDalServer_data()
    {
        QTest::addColumn<QString>("memorizzata");   // vet[0] stored
        QTest::addColumn<QString>("inviata");       // one competition sent (partecipi ["d:x"])
        QTest::addColumn<QString>("turni");         // stored `turni` ("" absent, "rifiutato": refused)
        QTest::addColumn<int>("stati");             // stored answers
        QTest::newRow("ignota, tre milioni") << "[]" << R"("codice":"Z9","turni":3000000)" << "rifiutato" << 0;
        QTest::newRow("ignota, massimo intero") << "[]" << R"("codice":"Z9","turni":2147483647)" << "rifiutato" << 0;
        QTest::newRow("ignota, oltre int") << "[]" << R"("codice":"Z9","turni":9223372036854775807)" << "rifiutato" << 0;
        QTest::newRow("ignota, senza segno") << "[]" << R"("codice":"Z9","turni":18446744073709551615)" << "rifiutato" << 0;
        QTest::newRow("ignota, negativa") << "[]" << R"("codice":"Z9","turni":-4)" << "rifiutato" << 0;
        QTest::newRow("ignota, testo") << "[]" << R"("codice":"Z9","turni":"3000000")" << "rifiutato" << 0;
        QTest::newRow("ignota, cento") << "[]" << R"("codice":"Z9","turni":100)" << "rifiutato" << 0;
        QTest::newRow("ignota, novantanove") << "[]" << R"("codice":"Z9","turni":99)" << "99" << 99;
        QTest::newRow("ignota, senza turni") << "[]" << R"("codice":"Z9")" << "" << 1;
        QTest::newRow("del calendario") << "[]" << R"("codice":"G3","turni":2147483647)" << "3" << 3;
        QTest::newRow("del calendario, senza turni") << "[]" << R"("codice":"G3")" << "3" << 3;
        QTest::newRow("seguita") << R"([{"codice":"Z5","turni":2,"partecipi":["Arco Nudo Master, Stato:🟢",""]}])"
                                 << R"("codice":"Z5","turni":3000000)" << "2" << 2;
        QTest::newRow("seguita con un conteggio gonfiato") << R"([{"codice":"Z6","turni":3000000,"partecipi":[""]}])"
                                                           << R"("codice":"Z6","turni":3000000)" << "1" << 1;
    }
    void turniDalServer()
    {
        QFETCH(QString, memorizzata);
        QFETCH(QString, inviata);
        QFETCH(QString, turni);
        QFETCH(int, stati);
        const Json vet = Json::array({leggi(memorizzata), Json::array(), Json::array(), ""});
        auto [tessera, c] = atleta(vet);
        const QString stamp = amb.server.stamp(tessera);
        const QString r = risposta(*c, R"(set_vet||[[{)" + inviata + R"(,"partecipi":["d:x"]}],[],[],""])");
        const Json tenuto = vetDi(tessera);
        QVERIFY(amb.server.record(tessera).size() < 4000);
        if (turni == "rifiutato") {
            QCOMPARE(r, QString("no"));
            QCOMPARE(amb.server.stamp(tessera), stamp);
            QCOMPARE(testo(tenuto), testo(vet));
            return;
        }
        QVERIFY2(r.startsWith("20"), qPrintable(r));
        const Json &g = tenuto[0][0];
        QCOMPARE(g.contains("turni") ? QString::number(g["turni"].get<int>()) : QString(), turni);
        QCOMPARE(int(g["stato_disiscrizione"].size()), stati);
        QCOMPARE(g["stato_disiscrizione"][0], Json("⏳"));
    }

    // The athlete's pages change only the feedback, the sheets and the visibility of the
    // assigned trainings; the athlete's stale copy (sent whole after the instructor's
    // work, a reconnection, a restart) took back the old note and the old list.
    void copiaVecchiaNonCancellaIlLavoroDelloStaff_data()
    {
        QTest::addColumn<QString>("istruttore");   // the instructor's list after the athlete's copy ("" unchanged)
        QTest::addColumn<QString>("nota");         // the instructor's note after it ("" unchanged)
        QTest::addColumn<QString>("inviato");      // vet the athlete sends
        QTest::addColumn<QString>("tenuto");       // vet[2] and vet[3] stored

        const Json a = allenamento("01-03-2027", "Tira 30 frecce\n\nAllegat_ijd87:7,");
        const Json b = allenamento("02-03-2027", "Tecnica", "Targa");
        const Json copia = Json::array({a, b});   // what the athlete's device holds, note "A"
        const auto con = [](Json t, const char *chiave, Json v) { t[chiave] = std::move(v); return t; };
        const Json punti = Json::array({"S1"});
        const auto vet = [](const Json &assegnati, const char *nota = "A") {
            return testo(Json::array({Json::array(), Json::array(), assegnati, nota}));
        };
        const auto fine = [](const Json &assegnati, const char *nota) { return testo(Json::array({assegnati, nota})); };

        QTest::newRow("nota cambiata") << "" << "B" << vet(Json::array({con(a, "descrizione", "fatto"), b}))
                                       << fine(Json::array({con(a, "descrizione", "fatto"), b}), "B");
        QTest::newRow("voce aggiunta") << testo(Json::array({a, b, allenamento("09-03-2027", "Nuovo")})) << ""
                                       << vet(Json::array({a, con(b, "score", punti)}))
                                       << fine(Json::array({a, con(b, "score", punti), allenamento("09-03-2027", "Nuovo")}), "A");
        QTest::newRow("voce tolta") << testo(Json::array({b})) << "" << vet(Json::array({con(a, "score", punti), con(b, "descrizione", "ok")}))
                                    << fine(Json::array({con(b, "descrizione", "ok")}), "A");
        QTest::newRow("campi dello staff cambiati")
            << testo(Json::array({con(a, "cose_da_fare", "Tira 60 frecce\n\nAllegat_ijd87:7,8,"), b})) << ""
            << vet(Json::array({con(a, "score", punti), b}))
            << fine(Json::array({con(con(a, "cose_da_fare", "Tira 60 frecce\n\nAllegat_ijd87:7,8,"), "score", punti), b}), "A");
        QTest::newRow("ordine cambiato") << testo(Json::array({b, a})) << ""
                                         << vet(Json::array({con(a, "descrizione", "fatto"), con(b, "score", punti)}))
                                         << fine(Json::array({con(b, "score", punti), con(a, "descrizione", "fatto")}), "A");
        QTest::newRow("campi dell'atleta") << "" << ""
                                           << vet(Json::array({con(con(a, "descrizione", "fatto"), "allenamento_privato", false),
                                                               con(b, "score", punti)}))
                                           << fine(Json::array({con(con(a, "descrizione", "fatto"), "allenamento_privato", false),
                                                                con(b, "score", punti)}), "A");
        // What only the staff write, sent by the athlete.
        QTest::newRow("nota scritta dall'atleta") << "" << "" << vet(copia, "scritta da me") << fine(copia, "A");
        QTest::newRow("vet corto") << "" << "" << testo(Json::array({Json::array(), Json::array()})) << fine(copia, "A");
        QTest::newRow("assegnati vuoti") << "" << "" << vet(Json::array()) << fine(copia, "A");
        QTest::newRow("voce aggiunta dall'atleta") << "" << ""
                                                   << vet(Json::array({a, b, allenamento("10-03-2027", "Mio\n\nAllegat_ijd87:9,")}))
                                                   << fine(copia, "A");
        QTest::newRow("istruzioni e allegati scritti dall'atleta")
            << "" << "" << vet(Json::array({con(con(a, "cose_da_fare", "Niente\n\nAllegat_ijd87:9,"), "descrizione", "x"), b}))
            << fine(Json::array({con(a, "descrizione", "x"), b}), "A");
        QTest::newRow("campi di tipo errato") << "" << ""
                                              << vet(Json::array({con(con(con(a, "descrizione", 5), "score", "S1"), "allenamento_privato", "no"), b}))
                                              << fine(copia, "A");
        // Two trainings of one day and kind: the one the instructor removed is told apart
        // by its content, not by its place.
        const Json a2 = allenamento("01-03-2027", "Seconda serie");
        QTest::newRow("stesso giorno, la prima tolta") << testo(Json::array({a2, b})) << ""
                                                       << vet(Json::array({a, con(a2, "score", punti), b}))
                                                       << fine(Json::array({con(a2, "score", punti), b}), "A");
        QTest::newRow("stesso giorno, istruzioni della seconda cambiate")
            << testo(Json::array({a, con(a2, "cose_da_fare", "Terza serie"), b})) << ""
            << vet(Json::array({con(a, "descrizione", "1"), con(a2, "descrizione", "2"), b}))
            << fine(Json::array({con(a, "descrizione", "1"), con(con(a2, "cose_da_fare", "Terza serie"), "descrizione", "2"), b}), "A");
    }
    void copiaVecchiaNonCancellaIlLavoroDelloStaff()
    {
        QFETCH(QString, istruttore);
        QFETCH(QString, nota);
        QFETCH(QString, inviato);
        QFETCH(QString, tenuto);
        const Json a = allenamento("01-03-2027", "Tira 30 frecce\n\nAllegat_ijd87:7,");
        const Json b = allenamento("02-03-2027", "Tecnica", "Targa");
        auto [tessera, c] = atleta(Json::array({Json::array(), Json::array(), Json::array({a, b}), "A"}));
        auto staff = amb.clientConLogin("5000", "pw");
        if (!istruttore.isEmpty())
            QCOMPARE(risposta(*staff, "set_allenamenti||" + tessera + "||" + istruttore), QString("ok"));
        if (!nota.isEmpty())
            QCOMPARE(risposta(*staff, "set_note_dell_istruttore||" + tessera + "||" + nota.toUtf8().toBase64()), QString("ok"));

        QVERIFY(risposta(*c, "set_vet||" + inviato).startsWith("20"));
        const Json vet = leggi(risposta(*c, "get_all"))["vet"];
        QCOMPARE(vet.size(), std::size_t(4));
        QCOMPARE(testo(Json::array({vet[2], vet[3]})), tenuto);
        QCOMPARE(QByteArray::fromBase64(risposta(*staff, "get_note_dell_istruttore||" + tessera).toUtf8()),
                 QByteArray::fromStdString(vet[3].get<std::string>()));
    }

    // Mended: a turn of a registered competition sent as "" (or as no text, or left out
    // of a shorter list) replaced the staff's confirmation. A turn the server holds is left
    // only by its withdrawal, and a status the staff set is never changed by the athlete.
    void iscrizioneTenutaDalServer_data()
    {
        QTest::addColumn<QString>("partecipi");   // "partecipi" sent ("-": the key left out), the rest as stored
        QTest::addColumn<QString>("stati");       // "stato_disiscrizione" sent ("-": as stored)
        QTest::addColumn<QString>("attese");      // partecipi stored after ("": unchanged)
        QTest::addColumn<QString>("risposte");    // stato_disiscrizione stored after ("": unchanged)
        const QString tenute = QString::fromUtf8(
            R"(["Arco Olimpico Seniores, Stato:🟢","Arco Nudo Master, Stato:🟠","d:Arco Compound Master, Stato:🟢","Arco Longbow Seniores, Stato:⏳"])");
        const auto con = [&](int t, const QString &voce) {
            Json p = leggi(tenute);
            p[std::size_t(t)] = leggi(voce);
            return testo(p);
        };
        QTest::newRow("confermata vuota") << con(0, R"("")") << "-" << "" << "";
        QTest::newRow("confermata nulla") << con(0, "null") << "-" << "" << "";
        QTest::newRow("confermata numero") << con(0, "7") << "-" << "" << "";
        QTest::newRow("lista d'attesa vuota") << con(1, R"("")") << "-" << "" << "";
        QTest::newRow("in attesa vuota") << con(3, R"("")") << "-" << "" << "";
        QTest::newRow("ritiro vuoto") << con(2, R"("")") << "[]" << "" << "";
        QTest::newRow("tutte vuote") << R"(["","","",""])" << "[]" << "" << "";
        QTest::newRow("lista piu corta") << QString::fromUtf8(R"(["Arco Olimpico Seniores, Stato:🟢"])") << "-" << "" << "";
        QTest::newRow("lista vuota") << "[]" << "-" << "" << "";
        QTest::newRow("senza partecipi") << "-" << "-" << "" << "";
        QTest::newRow("partecipi non lista") << R"("no")" << "-" << "" << "";
        QTest::newRow("stato cambiato dall'atleta") << con(0, QString::fromUtf8(R"("Arco Olimpico Seniores, Stato:🔴")")) << "-" << "" << "";
        QTest::newRow("confermata riscritta") << con(0, R"("Arco Compound Seniores, Stato:⏳")") << "-" << "" << "";
        QTest::newRow("lista d'attesa riscritta") << con(1, R"("Arco Nudo Seniores")") << "-" << "" << "";
        // What the athlete may do: change an entry still waiting, withdraw, register again.
        QTest::newRow("in attesa cambiata") << con(3, R"("Arco Longbow Master, Stato:⏳")") << "-"
                                            << con(3, R"("Arco Longbow Master, Stato:⏳")") << "";
        QTest::newRow("ritiro della confermata")
            << con(0, QString::fromUtf8(R"("d:Arco Olimpico Seniores, Stato:🟢")")) << "-"
            << con(0, QString::fromUtf8(R"("d:Arco Olimpico Seniores, Stato:🟢")")) << QString::fromUtf8(R"(["⏳","","🟢",""])");
        QTest::newRow("iscritto di nuovo dopo il ritiro") << con(2, R"("Arco Compound Master, Stato:⏳")") << R"(["","","",""])"
                                                          << con(2, R"("Arco Compound Master, Stato:⏳")") << R"(["","","",""])";
    }
    void iscrizioneTenutaDalServer()
    {
        QFETCH(QString, partecipi);
        QFETCH(QString, stati);
        QFETCH(QString, attese);
        QFETCH(QString, risposte);
        const Json gara = leggi(QString::fromUtf8(
            R"({"codice":"Z7","luogo":"Sala","data":"01/02/2027","tipo":"18 m","turni":4,)"
            R"("partecipi":["Arco Olimpico Seniores, Stato:🟢","Arco Nudo Master, Stato:🟠","d:Arco Compound Master, Stato:🟢","Arco Longbow Seniores, Stato:⏳"],)"
            R"("stato_disiscrizione":["","","🟢",""]})"));
        QVERIFY(gara.is_object());
        auto [tessera, c] = atleta(Json::array({Json::array({gara}), Json::array(), Json::array(), ""}));
        Json inviata = gara;
        if (partecipi == "-")
            inviata.erase("partecipi");
        else
            inviata["partecipi"] = leggi(partecipi);
        if (stati != "-")
            inviata["stato_disiscrizione"] = leggi(stati);
        const QString r = risposta(*c, "set_vet||" + testo(Json::array({Json::array({inviata}), Json::array(), Json::array(), ""})));
        QVERIFY2(r.startsWith("20"), qPrintable(r));
        const Json tenuta = vetDi(tessera)[0][0];
        QCOMPARE(testo(tenuta["partecipi"]), attese.isEmpty() ? testo(gara["partecipi"]) : testo(leggi(attese)));
        QCOMPARE(testo(tenuta["stato_disiscrizione"]),
                 risposte.isEmpty() ? testo(gara["stato_disiscrizione"]) : testo(leggi(risposte)));
    }

    // Mended: a followed competition left out of the athlete's list went with the staff's
    // answers (its confirmations, its approved withdrawals; sent again, it waited anew).
    // One the staff answered stays as stored, at its place; what the athlete's list may
    // drop goes: a competition nobody answered, a past manual registration. A list of
    // competitions that is not one is refused.
    void garaTolta_data()
    {
        QTest::addColumn<QString>("gare");      // vet[0] sent
        QTest::addColumn<QString>("attese");    // codes stored after, in order ("no": refused, unchanged)
        QTest::newRow("lista vuota") << "[]" << "C,R,M,A";
        QTest::newRow("nulla") << "null" << "C,R,M,A";
        QTest::newRow("testo") << R"("x")" << "no";
        QTest::newRow("oggetto") << R"({"codice":"C"})" << "no";
        QTest::newRow("numero") << "7" << "no";
        QTest::newRow("solo quella in attesa") << R"([{"codice":"W","partecipi":["Arco Nudo Master, Stato:⏳"]}])"
                                               << "C,W,R,M,A";
        QTest::newRow("una nuova") << R"([{"codice":"N","partecipi":["Arco Nudo Master"]}])" << "C,N,R,M,A";
        QTest::newRow("voci senza codice") << R"([{"partecipi":[]},{"codice":7}])" << "C,-,R,-,M,A";
        QTest::newRow("tutte tranne la confermata")
            << R"([{"codice":"W"},{"codice":"R"},{"codice":"P"},{"codice":"M"},{"codice":"A"}])" << "C,W,R,P,M,A";
    }
    void garaTolta()
    {
        QFETCH(QString, gare);
        QFETCH(QString, attese);
        // C confirmed, W waiting, R an approved withdrawal, P a past manual registration
        // the staff confirmed, M a manual one still to come, A a withdrawal of a
        // confirmed entry still waiting for its answer; a second C after the first.
        const Json memorizzate = leggi(QString::fromUtf8(R"([
            {"codice":"C","luogo":"Sala","data":"01/02/2099","turni":2,"partecipi":["Arco Olimpico Seniores, Stato:🟢",""],
             "stato_disiscrizione":["",""],"mia":1},
            {"codice":"W","partecipi":["Arco Nudo Master, Stato:⏳"]},
            {"codice":"R","data":"01/03/2099","partecipi":["d:Arco Nudo Master, Stato:⏳"],"stato_disiscrizione":["🟢"]},
            {"codice":"P","data":"Dal 01/01/2020 al 02/01/2020","partecipi":["Arco Nudo Master, Note: sera, Stato:🟢"]},
            {"codice":"M","data":"01/01/2099","partecipi":["Arco Nudo Master, Note: sera, Stato:🟠"]},
            {"codice":"A","data":"01/01/2099","partecipi":["d:Arco Nudo Master, Stato:🟢"],"stato_disiscrizione":["⏳"]},
            {"codice":"C","partecipi":["Arco Compound Master, Stato:🟢"]}])"));
        QVERIFY(memorizzate.is_array());
        const Json vet = Json::array({memorizzate, Json::array(), Json::array(), ""});
        auto [tessera, c] = atleta(vet);
        const QString r = risposta(*c, "set_vet||[" + gare + ",[],[],\"\"]");
        const Json tenute = vetDi(tessera)[0];
        if (attese == "no") {
            QCOMPARE(r, QString("no"));
            QCOMPARE(testo(vetDi(tessera)), testo(vet));
            return;
        }
        QVERIFY2(r.startsWith("20"), qPrintable(r));
        QStringList codici;
        for (const Json &g : tenute)
            codici << (g.is_object() && g.value("codice", Json()).is_string() ? QString::fromStdString(g["codice"].get<std::string>())
                                                                              : QString("-"));
        QCOMPARE(codici.join(','), attese);
        // What was put back is the first stored record of its code as it stood.
        const Json inviate = leggi(gare);
        for (const Json &g : tenute) {
            const Json codice = g.value("codice", Json());
            const auto tra = [&](const Json &lista) {
                return std::find_if(lista.begin(), lista.end(), [&](const Json &x) { return x.value("codice", Json()) == codice; });
            };
            if (tra(inviate) == inviate.end())
                QCOMPARE(testo(g), testo(*tra(memorizzate)));
        }
    }

    // Mended: a save that changed nothing told the card's other sessions, which then read
    // the whole record again. Only a change is told (every save takes a new stamp).
    void soloUnCambioAvvisa_data()
    {
        QTest::addColumn<QString>("inviato");   // vet sent
        QTest::addColumn<bool>("cambia");
        const QString memorizzato = QString::fromUtf8(
            R"([[{"codice":"C","partecipi":["Arco Nudo Master, Stato:🟢"]}],[{"data":"01-01-2027"}],[],"A"])");
        QTest::newRow("lo stesso record") << memorizzato << false;
        QTest::newRow("lo stesso in un'altra forma") << QString(memorizzato).replace("],[", "] , [") << false;
        QTest::newRow("copia vecchia tutta respinta")
            << QString::fromUtf8(R"([[],[{"data":"01-01-2027"}],[],"nota mia"])") << false;
        QTest::newRow("un allenamento in più")
            << QString::fromUtf8(R"([[{"codice":"C","partecipi":["Arco Nudo Master, Stato:🟢"]}],[{"data":"01-01-2027"},{"data":"02-01-2027"}],[],"A"])")
            << true;
    }
    void soloUnCambioAvvisa()
    {
        QFETCH(QString, inviato);
        QFETCH(bool, cambia);
        auto [tessera, c] = atleta(leggi(QString::fromUtf8(
            R"([[{"codice":"C","partecipi":["Arco Nudo Master, Stato:🟢"]}],[{"data":"01-01-2027"}],[],"A"])")));
        auto altro = amb.clientConLogin(tessera, "pw");
        const QString stamp = amb.server.stamp(tessera);
        const Json prima = vetDi(tessera);
        const QString r = risposta(*c, "set_vet||" + inviato);
        QVERIFY2(r.startsWith("20") && r != stamp, qPrintable(r));
        QCOMPARE(amb.server.stamp(tessera), r);
        QCOMPARE(vetDi(tessera) == prima, !cambia);
        if (cambia)
            QCOMPARE(altro->prossimo().value_or(""), QByteArray("modifica_dati||Aggiornamento_dati"));
        // A frame to every connection comes next: nothing else was pushed.
        amb.server.inviaFrameGrezzo("fine");
        for (ClientProva *s : {c.get(), altro.get()})
            QCOMPARE(s->prossimo().value_or("<nessuna>"), QByteArray("fine"));
    }

    // The athlete's own slots are taken as sent; a slot not sent stays as stored.
    void partiDellAtleta()
    {
        const Json gare = Json::array({Json{{"codice", "Z1"}, {"partecipi", Json::array({"Arco Nudo Master, Stato:⏳"})}}});
        auto [tessera, c] = atleta(Json::array({gare, Json::array({Json{{"data", "01-01-2027"}}}), Json::array(), "A"}));
        const Json personali = Json::array({Json{{"data", "05-01-2027"}, {"descrizione", "nuovo"}}, Json{{"data", "01-01-2027"}}});
        QVERIFY(risposta(*c, "set_vet||" + testo(Json::array({gare, personali}))).startsWith("20"));
        QCOMPARE(testo(vetDi(tessera)), testo(Json::array({gare, personali, Json::array(), "A"})));
        QVERIFY(risposta(*c, "set_vet||[[]]").startsWith("20"));
        QCOMPARE(testo(vetDi(tessera)), testo(Json::array({Json::array(), personali, Json::array(), "A"})));
    }

    // A record with no assigned trainings stored (no `vet`, or one of the athlete's two
    // slots only) takes none from the athlete's copy, nor a note.
    void assegnatiSoloDalloStaff_data()
    {
        QTest::addColumn<Json>("memorizzato");
        QTest::newRow("senza vet") << Json();
        QTest::newRow("vet vuoto") << Json::array();
        QTest::newRow("vet di due posti") << Json::array({Json::array(), Json::array({Json{{"data", "01-01-2027"}}})});
    }
    void assegnatiSoloDalloStaff()
    {
        QFETCH(Json, memorizzato);
        auto [tessera, c] = atleta(memorizzato);
        const Json personali = Json::array({Json{{"data", "05-01-2027"}}});
        const Json inventato = Json::array({allenamento("01-03-2027", "Scritto dall'atleta")});
        QVERIFY(risposta(*c, "set_vet||" + testo(Json::array({Json::array(), personali, inventato, "nota mia"}))).startsWith("20"));
        QCOMPARE(testo(vetDi(tessera)), testo(Json::array({Json::array(), personali, Json::array()})));
    }

    // A save counts turns by the club calendar as it is stored at that moment: after the
    // staff add, remove or re-add a competition, the next athlete's save follows the
    // change, not the calendar of an earlier save.
    void turniSeguonoIlCalendarioDiOra_data()
    {
        QTest::addColumn<QString>("codice");
        QTest::addColumn<QStringList>("prima");    // the staff's commands before the first save
        QTest::addColumn<QStringList>("cambio");   // and between the two saves
        QTest::addColumn<int>("turniPrima");
        QTest::addColumn<int>("turniDopo");        // the athlete sends 5 each time
        QTest::newRow("aggiunta") << "N1" << QStringList() << QStringList{"aggiungi_gara||N1||2"} << 5 << 2;
        QTest::newRow("tolta") << "N2" << QStringList{"aggiungi_gara||N2||4"} << QStringList{"elimina_gara||N2"} << 4 << 5;
        QTest::newRow("tolta e aggiunta di nuovo")
            << "N3" << QStringList{"aggiungi_gara||N3||2"} << QStringList{"elimina_gara||N3", "aggiungi_gara||N3||7"} << 2 << 7;
    }
    void turniSeguonoIlCalendarioDiOra()
    {
        QFETCH(QString, codice);
        QFETCH(QStringList, prima);
        QFETCH(QStringList, cambio);
        QFETCH(int, turniPrima);
        QFETCH(int, turniDopo);
        amb.server.aggiungiGaraCalendario(codice, "01/06/2027", "Campo", "18 m", "04001 - Club");
        amb.server.aggiungiArciere("5099", "pw", "Gg_", R"({"nome":"Gestore","cognome":"G"})");
        auto gestore = amb.clientConLogin("5099", "pw");
        const Json vuoto = Json::array({Json::array(), Json::array(), Json::array(), ""});
        // The stored count of a new athlete's save after `staff`, or what went wrong.
        const auto salva = [&](const QStringList &staff) -> QString {
            for (const QString &comando : staff)
                if (const QString r = risposta(*gestore, comando); r != "ok")
                    return comando + ": " + r;
            auto [tessera, c] = atleta(vuoto);
            const QString r = risposta(*c, R"(set_vet||[[{"codice":")" + codice + R"(","turni":5,"partecipi":["d:x"]}],[],[],""])");
            if (!r.startsWith("20"))
                return "set_vet: " + r;
            return QString::number(vetDi(tessera)[0][0].value("turni", 0));
        };
        QCOMPARE(salva(prima), QString::number(turniPrima));
        QCOMPARE(salva(cambio), QString::number(turniDopo));
    }
};

QTEST_GUILESS_MAIN(TestRecordAtleta)
#include "tst_record_atleta.moc"
