// The pending-changes road against the club server, stopped and started again: what
// a card changed without the server stays that card's across another card's login on
// the same device; an acknowledgement never clears a change made while its store was
// on its way; a refused store is not tried again; a training removed here that another
// device brings back is told.
#include <sessione_prova.h>

#include "allenamenti_archivio.h"
#include "archivio_record.h"
#include "connessione.h"
#include "dati_globali.h"
#include "sessione_utente.h"

using namespace std::chrono_literals;

namespace {

const QString tesseraA = QStringLiteral("100");
const QString tesseraB = QStringLiteral("200");

Json allenamento(const char *data, const char *cose)
{
    return Json{{"data", data},          {"cose_da_fare", cose}, {"descrizione", ""}, {"tipo", "Indoor"},
                {"tipo_gara_ufficiale", "18 m"}, {"allenamento_privato", false}, {"score", Json::array()}};
}

Json recordDi(const QString &tessera, const char *nome, Json personali = Json::array())
{
    return Json{{"tessera", tessera.toStdString()},
                {"nome", nome},
                {"mano", "destra"},
                {"agg", Json{{"Taglia maglia", "M"}, {"Telefono", "111"}}},
                {"Archi", Json::array({Json{{"tipo", "Olimpico"}, {"libbre", "30"}}})},
                {"vet", Json::array({Json::array(), std::move(personali), Json::array(), ""})}};
}

} // namespace

class TestInSospeso : public QObject
{
    Q_OBJECT
    std::unique_ptr<prova::SessioneProva> s;
    QHostAddress indirizzo;
    QStringList avvisi;

    Json recordSulServer(const QString &tessera) const
    {
        return Json::parse(s->server.record(tessera), nullptr, false);
    }

    // This device logs `tessera` in, as the login page does: a channel, then the
    // session road.
    bool accedi(const QString &tessera, const QString &password)
    {
        auto c = std::make_shared<Connessione>([](const QString &) {}, indirizzo.toString());
        c->utente = tessera;
        c->password = password;
        if (auto e = QCoro::waitFor(prova::collega(c, tessera, password))) {
            qWarning("accesso di %s: %s", qPrintable(tessera), qPrintable(*e));
            return false;
        }
        DatiGlobali::connessione = c;
        DatiGlobali::tesseraUtente = tessera;
        const tk::Esito<Sincronizzazione> r = QCoro::waitFor(DatiGlobali::sincronizzaArciere(c, tessera));
        if (!r)
            qWarning("sincronizzazione di %s: %s", qPrintable(tessera), qPrintable(r.errore()));
        return r.ok();
    }

    // The logout: the channel goes for good.
    void esci()
    {
        if (const std::shared_ptr<Connessione> c = std::exchange(DatiGlobali::connessione, nullptr)) {
            QTRY_VERIFY(!c->isOccupato());
            c->vietaRiconnessione();
            QCoro::waitFor(c->stop());
        }
    }

    bool riavviaServer()
    {
        srv::Opzioni o = srv::prova::opzioniProva(s->cartella.path());
        o.indirizzo = indirizzo;
        o.hostComandi = indirizzo.toString();
        QString errore;
        if (!s->server.avvia(o, &errore)
            && !srv::prova::avviaSuLoopback(s->server, srv::prova::opzioniProva(s->cartella.path()), &errore)) {
            qWarning("riavvio del server: %s", qPrintable(errore));
            return false;
        }
        indirizzo = s->server.indirizzo();
        return true;
    }

private slots:
    void init()
    {
        s = std::make_unique<prova::SessioneProva>(tesseraA, QStringLiteral("segreta"));
        QString errore;
        QVERIFY2(s->avviaServer(recordDi(tesseraA, "Anna"), &errore), qPrintable(errore));
        s->server.aggiungiArciere(tesseraB, QStringLiteral("altra"), QString(), recordDi(tesseraB, "Bruno").dump());
        indirizzo = s->server.indirizzo();
        DatiGlobali::arciere = Json::object();
        DatiGlobali::ultimaModifica = QStringLiteral("mai_sincronizzato");
        SessioneUtente::intervalloRiprova = 200ms;
        avvisi.clear();
        DatiGlobali::avvisaUtente = [this](const QString &t, const QString &) { avvisi << t; };
    }

    void cleanup()
    {
        esci();
        DatiGlobali::tesseraUtente.reset();
        DatiGlobali::avvisaUtente = nullptr;
        SessioneUtente::intervalloRiprova = 30s;
        s.reset();
    }

    // Card A changes a custom field, a bow and a training with the server down; card B
    // logs in on the same device once the server is back (A's changes stay A's: none
    // reaches B's record or A's through B's session), then A again: A's changes reach
    // the server. Also across a restart of the program between the two logins.
    void modificheRestanoDellaLoroTessera_data()
    {
        QTest::addColumn<bool>("riavvioProgramma");
        QTest::newRow("stesso programma") << false;
        QTest::newRow("programma riavviato") << true;
    }

    void modificheRestanoDellaLoroTessera()
    {
        QFETCH(bool, riavvioProgramma);
        QVERIFY(accedi(tesseraA, "segreta"));
        s->server.ferma();
        DatiGlobali::arciere["agg"]["Taglia maglia"] = "XL";
        DatiGlobali::arciere["Archi"][0]["libbre"] = "34";
        DatiGlobali::arciere["vet"][1] = Json::array({allenamento("05-03-2026", "offline")});
        QCoro::waitFor(ArchivioRecord::salvaDatiPersonali());
        QCoro::waitFor(ArchivioRecord::salvaArchi());
        QCoro::waitFor(ArchivioAllenamenti::salvaVet(false));
        QCOMPARE(SessioneUtente::nonInviate.value(), 3);
        QVERIFY(SessioneUtente::haModificheInSospeso());
        esci();

        QVERIFY(riavviaServer());
        const std::string suServerB = s->server.record(tesseraB), suServerA = s->server.record(tesseraA);
        QVERIFY(accedi(tesseraB, "altra"));
        QCOMPARE(json::testo(DatiGlobali::arciere, "nome"), QStringLiteral("Bruno"));
        QCOMPARE(SessioneUtente::nonInviate.value(), 0);
        QCOMPARE(s->ricevuti("set_vet").size() + s->ricevuti("set_archi").size() + s->ricevuti("set_dp").size(), 0);
        QVERIFY(s->server.record(tesseraB) == suServerB);
        QVERIFY(s->server.record(tesseraA) == suServerA);
        esci();

        if (riavvioProgramma) {
            DatiGlobali::arciere = Json::object();
            QVERIFY(DatiGlobali::caricaDatiLocale());
            QCOMPARE(json::testo(DatiGlobali::arciere, "nome"), QStringLiteral("Bruno"));
        }
        QVERIFY(accedi(tesseraA, "segreta"));
        QTRY_COMPARE(SessioneUtente::nonInviate.value(), 0);
        QTRY_COMPARE(prova::voce(recordSulServer(tesseraA), "/vet/1").size(), size_t(1));
        const Json a = recordSulServer(tesseraA);
        QCOMPARE(json::testo(prova::voce(a, "/vet/1/0"), "cose_da_fare"), QStringLiteral("offline"));
        QCOMPARE(json::qstr(prova::voce(a, "/Archi/0/libbre")), QStringLiteral("34"));
        QCOMPARE(json::qstr(prova::voce(a, "/agg/Taglia maglia")), QStringLiteral("XL"));
        QCOMPARE(json::qstr(prova::voce(a, "/agg/Telefono")), QStringLiteral("111"));
        QVERIFY(!Preferenze::modificheAltreTessere.contiene());
        QVERIFY(s->server.record(tesseraB) == suServerB);
    }

    // A change made while the store of the same part is on its way stays pending after
    // that store's acknowledgement, and reaches the server.
    void ackNonCancellaLaModificaFattaDuranteLInvio()
    {
        QVERIFY(accedi(tesseraA, "segreta"));
        s->server.ritardaRisposta("set_vet", 300);
        DatiGlobali::arciere["vet"][1] = Json::array({allenamento("05-03-2026", "prima")});
        QCoro::Task<ArchivioAllenamenti::EsitoSalvataggio> invio = ArchivioAllenamenti::salvaVet(false);
        QTRY_COMPARE(s->ricevuti("set_vet").size(), 1);
        DatiGlobali::arciere["vet"][1][0]["cose_da_fare"] = "seconda";   // a page edits in place
        const ArchivioAllenamenti::EsitoSalvataggio esito = QCoro::waitFor(std::move(invio));
        QVERIFY(esito.inviato);
        QVERIFY(SessioneUtente::inSospeso(ParteRecord::Vet));
        QCOMPARE(SessioneUtente::nonInviate.value(), 1);

        s->server.ritardaRisposta("set_vet", 0);
        QCoro::waitFor(SessioneUtente::inviaInSospeso());
        QCOMPARE(json::testo(prova::voce(recordSulServer(tesseraA), "/vet/1/0"), "cose_da_fare"),
                 QStringLiteral("seconda"));
        QCOMPARE(SessioneUtente::nonInviate.value(), 0);
    }

    // The clock tries a store again after a channel failure only: a refusal stays pending
    // on the device and is not sent again by itself.
    void riprovaSoloDopoUnGuastoDelCanale_data()
    {
        QTest::addColumn<bool>("rifiutato");
        QTest::newRow("rifiutato") << true;
        QTest::newRow("canale caduto") << false;
    }

    void riprovaSoloDopoUnGuastoDelCanale()
    {
        QFETCH(bool, rifiutato);
        QVERIFY(accedi(tesseraA, "segreta"));
        SessioneUtente::intervalloRiprova = 20ms;
        if (rifiutato)
            s->server.rispostaFissa("set_vet", "no");
        else
            s->server.chiudiDopoRicezione("set_vet", 1);
        DatiGlobali::arciere["vet"][1] = Json::array({allenamento("05-03-2026", "nota")});
        const ArchivioAllenamenti::EsitoSalvataggio esito = QCoro::waitFor(ArchivioAllenamenti::salvaVet(false));
        QVERIFY(!esito.inviato);
        QCOMPARE(esito.rifiutato, rifiutato);
        QCOMPARE(SessioneUtente::nonInviate.value(), 1);
        if (!rifiutato) {
            QTRY_COMPARE(SessioneUtente::nonInviate.value(), 0);
            QCOMPARE(json::testo(prova::voce(recordSulServer(tesseraA), "/vet/1/0"), "cose_da_fare"),
                     QStringLiteral("nota"));
            return;
        }
        // Fifty turns of the clock: nothing is sent again (an absence has no event to wait on).
        QTest::qWait(1000);
        QCOMPARE(s->ricevuti("set_vet").size(), 1);
        QCOMPARE(SessioneUtente::nonInviate.value(), 1);
    }

    // A training removed here comes back because another device changed it: the user of
    // this device is told, whether the removal had reached the server already or was
    // still pending here.
    void eliminazioneAnnullataDaUnAltroDispositivoEDetta_data()
    {
        QTest::addColumn<bool>("inviata");
        QTest::newRow("eliminazione già sul server") << true;
        QTest::newRow("eliminazione in sospeso") << false;
    }

    void eliminazioneAnnullataDaUnAltroDispositivoEDetta()
    {
        QFETCH(bool, inviata);
        s->server.aggiungiArciere(tesseraA, "segreta", QString(),
                                  recordDi(tesseraA, "Anna", Json::array({allenamento("04-03-2026", "tenere"),
                                                                          allenamento("05-03-2026", "da eliminare")}))
                                      .dump());
        QVERIFY(accedi(tesseraA, "segreta"));
        auto altro = std::make_shared<Connessione>([](const QString &) {}, indirizzo.toString());
        QVERIFY(!QCoro::waitFor(prova::collega(altro, tesseraA, "segreta")));
        Json vetAltro = prova::voce(recordSulServer(tesseraA), "/vet");

        if (!inviata)
            s->server.rispostaFissa("set_vet", "no");
        DatiGlobali::arciere["vet"][1].erase(1);
        QCOMPARE(QCoro::waitFor(ArchivioAllenamenti::salvaVet(false)).inviato, inviata);
        s->server.rispostaFissa("set_vet", std::nullopt);
        QCOMPARE(prova::voce(recordSulServer(tesseraA), "/vet/1").size(), inviata ? size_t(1) : size_t(2));

        // The other device's unsent change to it reaches the server.
        vetAltro[1][1]["descrizione"] = "cambiato altrove";
        const QString r = QCoro::waitFor(prova::invia(altro, "set_vet||" + ArchivioAllenamenti::testoPerComando(vetAltro)));
        QVERIFY2(r != "no" && !r.startsWith("Riconnessione"), qPrintable(r));
        QVERIFY(avvisi.isEmpty());

        QVERIFY(QCoro::waitFor(DatiGlobali::sincronizzaArciere(DatiGlobali::connessione, tesseraA)).ok());
        QCOMPARE(prova::voce(DatiGlobali::arciere, "/vet/1").size(), size_t(2));
        QCOMPARE(avvisi, QStringList{"L'allenamento del 05-03-2026 che avevi eliminato è tornato: un altro "
                                     "dispositivo vi aveva modifiche non ancora inviate."});
        // Told once.
        QVERIFY(QCoro::waitFor(DatiGlobali::sincronizzaArciere(DatiGlobali::connessione, tesseraA, true)).ok());
        QCOMPARE(avvisi.size(), 1);
        altro->vietaRiconnessione();
        QCoro::waitFor(altro->stop());
    }
};

QTEST_MAIN(TestInSospeso)
#include "tst_in_sospeso.moc"
