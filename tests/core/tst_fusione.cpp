// The record received from the server merged with this device's unsent changes
// (FusioneRecord::fondi): a table of three copies (what the server held, this device,
// the server now) and the record that must come out.
#include "fusione_record.h"

#include <QTest>

Q_DECLARE_METATYPE(Json)

namespace {

Json allenamento(const char *data, const char *cose, const char *descrizione = "", Json score = Json::array())
{
    return Json{{"data", data},        {"cose_da_fare", cose}, {"descrizione", descrizione},
                {"tipo", "Indoor"},    {"tipo_gara_ufficiale", "18 m"}, {"allenamento_privato", false},
                {"score", std::move(score)}};
}

Json record(Json personali, Json assegnati = Json::array(), Json nota = "", Json archi = Json::array())
{
    return Json{{"tessera", "4242"},
                {"Archi", std::move(archi)},
                {"vet", Json::array({Json::array(), std::move(personali), std::move(assegnati), std::move(nota)})}};
}

} // namespace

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
        QTest::newRow("nulla in sospeso: il server") << record(Json::array({t0})) << record(Json::array({t0}))
                                                     << record(Json::array({nuovoB, t0}))
                                                     << record(Json::array({nuovoB, t0}));
        QTest::newRow("frecce qui, allenamento nuovo sul server")
            << record(Json::array({t0})) << record(Json::array({t0Frecce})) << record(Json::array({nuovoB, t0}))
            << record(Json::array({nuovoB, t0Frecce}));
        QTest::newRow("allenamento nuovo qui va in testa")
            << record(Json::array({t0})) << record(Json::array({allenamento("06-03-2026", "qui"), t0}))
            << record(Json::array({t0, nuovoB}))
            << record(Json::array({allenamento("06-03-2026", "qui"), t0, nuovoB}));
        QTest::newRow("eliminato qui, invariato sul server")
            << record(Json::array({nuovoB, t0})) << record(Json::array({nuovoB})) << record(Json::array({nuovoB, t0}))
            << record(Json::array({nuovoB}));
        QTest::newRow("eliminato qui, cambiato sul server: resta")
            << record(Json::array({t0})) << record(Json::array()) << record(Json::array({t0Frecce}))
            << record(Json::array({t0Frecce}));
        QTest::newRow("cambiato qui, eliminato sul server: torna")
            << record(Json::array({t0})) << record(Json::array({t0Frecce})) << record(Json::array())
            << record(Json::array({t0Frecce}));
        QTest::newRow("campi diversi dai due lati")
            << record(Json::array({t0})) << record(Json::array({allenamento("05-03-2026", "mia", "fatto")}))
            << record(Json::array({allenamento("05-03-2026", "cambiata")}))
            << record(Json::array({allenamento("05-03-2026", "cambiata", "fatto")}));
        QTest::newRow("schede aggiunte dai due lati")
            << record(Json::array({allenamento("05-03-2026", "", "", Json::array({"a"}))}))
            << record(Json::array({allenamento("05-03-2026", "", "", Json::array({"a+", "qui"}))}))
            << record(Json::array({allenamento("05-03-2026", "", "", Json::array({"a", "la"}))}))
            << record(Json::array({allenamento("05-03-2026", "", "", Json::array({"a+", "la", "qui"}))}));

        // Assigned trainings: the server's entries; from here only the athlete's fields.
        const Json assegnato = allenamento("01-03-2026", "istruzioni");
        Json assegnatoQui = allenamento("01-03-2026", "cambiate qui", "feedback", Json::array({"s"}));
        Json attesoAssegnato = allenamento("01-03-2026", "nuove istruzioni", "feedback", Json::array({"s"}));
        QTest::newRow("assegnato: solo i campi dell'atleta")
            << record(Json::array(), Json::array({assegnato}), "nota")
            << record(Json::array(), Json::array({assegnatoQui, allenamento("02-03-2026", "aggiunto qui")}), "nota vecchia")
            << record(Json::array(), Json::array({allenamento("01-03-2026", "nuove istruzioni"), allenamento("04-03-2026", "quinto")}), "nota nuova")
            << record(Json::array(), Json::array({attesoAssegnato, allenamento("04-03-2026", "quinto")}), "nota nuova");
        // The visibility is the athlete's as well: set here, it holds over the staff's new text.
        Json privatoQui = assegnato;
        privatoQui["allenamento_privato"] = true;
        Json attesoPrivato = allenamento("01-03-2026", "nuove istruzioni");
        attesoPrivato["allenamento_privato"] = true;
        QTest::newRow("assegnato: reso privato qui")
            << record(Json::array(), Json::array({assegnato})) << record(Json::array(), Json::array({privatoQui}))
            << record(Json::array(), Json::array({allenamento("01-03-2026", "nuove istruzioni")}))
            << record(Json::array(), Json::array({attesoPrivato}));

        // Bows: matched by kind and content, new ones at the end.
        const Json arcoA = {{"tipo", "Compound"}, {"arco", "A"}};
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
        const FusioneRecord::Esito e = FusioneRecord::fondi(FusioneRecord::parti(base), locale, server);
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
        const Json prima = record(Json::array({t0})), inviato = record(Json::array({nuovo, t0}));
        QTest::newRow("preso: un allenamento solo") << prima << inviato << inviato << inviato << inviato;
        QTest::newRow("preso, poi uno nuovo da un altro dispositivo")
            << prima << inviato << inviato << record(Json::array({daB, nuovo, t0})) << record(Json::array({daB, nuovo, t0}));
        QTest::newRow("preso, poi frecce qui") << prima << inviato << record(Json::array({nuovoFrecce, t0})) << inviato
                                               << record(Json::array({nuovoFrecce, t0}));
        QTest::newRow("preso, poi cambiato altrove")
            << prima << inviato << inviato << record(Json::array({nuovo, allenamento("04-03-2026", "cambiato")}))
            << record(Json::array({nuovo, allenamento("04-03-2026", "cambiato")}));
        QTest::newRow("non preso") << prima << inviato << inviato << prima << inviato;
        const Json conScheda = record(Json::array({allenamento("04-03-2026", "", "", Json::array({"a", "b"}))}));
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
        const Json b = FusioneRecord::baseDopoInvio(FusioneRecord::parti(base), Json{{"vet", inviato["vet"]}}, server);
        const FusioneRecord::Esito e = FusioneRecord::fondi(b, locale, server);
        QCOMPARE(QString::fromStdString(e.record.dump()), QString::fromStdString(atteso.dump()));
    }

    // Where each training of this device went: an equal one inserted above by another
    // device is the new one, never this device's.
    void corrispondenza()
    {
        const Json t = allenamento("05-03-2026", "");
        const Json r = record(Json::array({t}));
        const FusioneRecord::Esito sopra = FusioneRecord::fondi(FusioneRecord::parti(r), r, record(Json::array({t, t})));
        QCOMPARE(sopra.personali, FusioneRecord::Corrispondenza{1});
        const FusioneRecord::Esito via = FusioneRecord::fondi(FusioneRecord::parti(r), r, record(Json::array()));
        QCOMPARE(via.personali, FusioneRecord::Corrispondenza{-1});
    }
};

QTEST_MAIN(TestFusione)
#include "tst_fusione.moc"
