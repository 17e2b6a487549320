// Decoding the movements, the current balances, the movements tab's filters and
// order, and the report of a period, as pure rules over a server reply.
#include "Contabilita/filtri_movimenti.h"
#include "Contabilita/resoconto.h"

#include <QTest>

namespace {

Json mov(qint64 id, const char *data, const char *tipo, const char *metodo, Json importo,
         Json categoria = nullptr, Json descrizione = nullptr)
{
    return Json{{"id_movimento", id}, {"id_anno", 1}, {"data_movimento", data}, {"tipo_movimento", tipo},
                {"metodo_pagamento", metodo}, {"importo", importo}, {"nome_categoria", categoria},
                {"descrizione", descrizione}, {"tessera_arciere", nullptr}, {"paths_allegati", "[]"}};
}

std::vector<MovimentoContabile> decodifica(const Json &lista)
{
    auto r = decodificaMovimenti(json::codifica(lista));
    if (!r)
        qFatal("%s", qPrintable(r.errore()));
    return *r;
}

QList<qint64> ids(const std::vector<MovimentoContabile> &m, const std::vector<int> &indici)
{
    QList<qint64> out;
    for (int i : indici)
        out.append(m[size_t(i)].id);
    return out;
}

// The report example: cash 100, bank 0, Quote +50 cash in January, Luce -20 bank in February.
const Json annoResoconto = Json{{"id_anno", 1}, {"nome_anno", "Anno 2024"}, {"saldo_iniziale_cassa", 100},
                                {"saldo_iniziale_telematico", nullptr}};
std::vector<MovimentoContabile> movimentiResoconto()
{
    return decodifica(Json::array({mov(1, "2024-01-10", "Entrata", "Contanti", 50, "Quote"),
                                   mov(2, "2024-02-01", "Uscita", "Telematico", 20, "Luce"),
                                   mov(3, "2024-02-03", "Uscita", "Contanti", 5.5)}));
}

} // namespace

class TestMovimenti : public QObject
{
    Q_OBJECT
private slots:
    void risposteSenzaMovimentiEErrate()
    {
        for (const char *vuota : {"", "no", "[]"}) {
            auto r = decodificaMovimenti(QString::fromLatin1(vuota));
            QVERIFY(r);
            QVERIFY(r->empty());
        }
        QVERIFY(!decodificaMovimenti(QStringLiteral("{\"a\":1}")));
        QVERIFY(!decodificaMovimenti(QStringLiteral("[1]")));
        QVERIFY(!decodificaMovimenti(QStringLiteral("[{\"id_movimento\":\"3\"}]")));
        QVERIFY(!decodificaMovimenti(QStringLiteral("[{\"id_movimento\":2.5}]")));
        QVERIFY(!decodificaMovimenti(QStringLiteral("non json")));
    }

    void dataDelMovimento_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QDate>("data");
        QTest::newRow("iso") << "\"2024-03-05\"" << QDate(2024, 3, 5);
        QTest::newRow("con ora") << "\"2024-03-05 14:30:00\"" << QDate(2024, 3, 5);
        QTest::newRow("illeggibile") << "\"5/3/2024\"" << QDate(1970, 1, 1);
        QTest::newRow("nulla") << "null" << QDate(1970, 1, 1);
        QTest::newRow("numero") << "20240305" << QDate(1970, 1, 1);
    }
    void dataDelMovimento()
    {
        QFETCH(QString, json);
        QFETCH(QDate, data);
        QCOMPARE(dataDiMovimento(Json::parse(json.toStdString())), data);
    }

    void saldiCorrenti()
    {
        const Json anno{{"saldo_iniziale_cassa", 100}, {"saldo_iniziale_telematico", 50.0}};
        const auto m = decodifica(Json::array({mov(1, "2024-01-01", "Entrata", "Contanti", 30),
                                               mov(2, "2024-01-02", "Uscita", "Telematico", 20),
                                               mov(3, "2024-01-03", "Uscita", "Contanti", 10)}));
        const Saldi s = calcolaSaldi(anno, m);
        QCOMPARE(s.cassa.saldo(), QStringLiteral("€ 120,00"));
        QCOMPARE(s.banca.saldo(), QStringLiteral("€ 30,00"));
        // Any other method moves the bank, any other type subtracts.
        const auto altri = decodifica(Json::array({mov(1, "2024-01-01", "Rimborso", "Bonifico", 70)}));
        QCOMPARE(calcolaSaldi(Json::object(), altri).banca.saldo(), QStringLiteral("€ -70,00"));
        QCOMPARE(calcolaSaldi(anno, {}).cassa.centesimi(), 10000LL);
        QCOMPARE(m[0].importo.riga(m[0].entrata), QStringLiteral("+ €30,00"));
        QCOMPARE(m[1].importo.riga(m[1].entrata), QStringLiteral("- €20,00"));
    }

    // The two chosen days are included exactly, also across the spring clock change
    // (31/3/2024 in Rome) where 86400 seconds are not one calendar day.
    void filtroDateComparaGiorniDelCalendario()
    {
        const auto m = decodifica(Json::array({mov(1, "2024-03-04", "Entrata", "Contanti", 1),
                                               mov(2, "2024-03-05", "Entrata", "Contanti", 1),
                                               mov(3, "2024-03-10", "Entrata", "Contanti", 1),
                                               mov(4, "2024-03-11", "Entrata", "Contanti", 1),
                                               mov(5, "2024-03-30", "Entrata", "Contanti", 1),
                                               mov(6, "2024-03-31", "Entrata", "Contanti", 1),
                                               mov(7, "2024-04-01", "Entrata", "Contanti", 1),
                                               mov(9, "2024-10-26", "Entrata", "Contanti", 1),
                                               mov(10, "2024-10-27", "Entrata", "Contanti", 1),
                                               mov(11, "2024-10-28", "Entrata", "Contanti", 1)}));
        FiltriMovimenti f;
        f.piuRecentiInAlto = false;
        f.dal = QDate(2024, 3, 5);
        f.al = QDate(2024, 3, 10);
        QCOMPARE(ids(m, movimentiFiltrati(m, f)), (QList<qint64>{2, 3}));
        f.dal = f.al = QDate(2024, 3, 31);
        QCOMPARE(ids(m, movimentiFiltrati(m, f)), (QList<qint64>{6}));
        f.dal = QDate(2024, 4, 1);
        f.al.reset();
        QCOMPARE(ids(m, movimentiFiltrati(m, f)), (QList<qint64>{7, 9, 10, 11}));
        f.dal.reset();
        f.al = QDate(2024, 3, 30);
        QCOMPARE(ids(m, movimentiFiltrati(m, f)), (QList<qint64>{1, 2, 3, 4, 5}));
        f.dal = f.al = QDate(2024, 10, 27);
        QCOMPARE(ids(m, movimentiFiltrati(m, f)), (QList<qint64>{10}));
    }

    void ordineRicercaETipo()
    {
        const auto m = decodifica(Json::array({mov(12, "2024-03-05", "Entrata", "Contanti", 1, "Quote", "QUOTA Rossi"),
                                               mov(8, "2024-03-05", "Uscita", "Telematico", 1, "LUCE"),
                                               mov(3, "2024-03-05 14:30:00", "Uscita", "Contanti", 1),
                                               mov(4, "2024-03-06", "Entrata", "Telematico", 1, nullptr, "quota extra")}));
        FiltriMovimenti f;
        QCOMPARE(ids(m, movimentiFiltrati(m, f)), (QList<qint64>{4, 3, 12, 8}));
        f.piuRecentiInAlto = false;
        QCOMPARE(ids(m, movimentiFiltrati(m, f)), (QList<qint64>{8, 12, 3, 4}));
        // The time after the date sorts by the whole text but filters by the date.
        f.al = QDate(2024, 3, 5);
        QCOMPARE(ids(m, movimentiFiltrati(m, f)), (QList<qint64>{8, 12, 3}));
        QCOMPARE(m[2].dataMostrata(), QStringLiteral("2024-03-05"));
        f.al.reset();
        f.ricerca = QStringLiteral("quota");
        QCOMPARE(ids(m, movimentiFiltrati(m, f)), (QList<qint64>{12, 4}));
        f.ricerca = QStringLiteral("luce");
        QCOMPARE(ids(m, movimentiFiltrati(m, f)), (QList<qint64>{8}));
        f.ricerca.clear();
        f.tipo = QStringLiteral("Uscita");
        f.metodo = QStringLiteral("Contanti");
        QCOMPARE(ids(m, movimentiFiltrati(m, f)), (QList<qint64>{3}));
    }

    void resettaFiltriSoloConTipoMetodoODate()
    {
        FiltriMovimenti f;
        f.ricerca = QStringLiteral("x");
        f.piuRecentiInAlto = false;
        QVERIFY(!f.filtriAttivi());
        f.tipo = QStringLiteral("Entrata");
        QVERIFY(f.filtriAttivi());
        f.tipo = QStringLiteral("Tutti");
        f.metodo = QStringLiteral("Contanti");
        QVERIFY(f.filtriAttivi());
        f.metodo = QStringLiteral("Tutti");
        f.al = QDate(2024, 1, 1);
        QVERIFY(f.filtriAttivi());
        f.resetta();
        QVERIFY(!f.filtriAttivi());
        QVERIFY(f.piuRecentiInAlto);
        QCOMPARE(f.ricerca, QStringLiteral("x"));
    }

    void resocontoPeriodi_data()
    {
        QTest::addColumn<QDate>("dal");
        QTest::addColumn<QDate>("al");
        QTest::addColumn<QString>("entrate");
        QTest::addColumn<QString>("uscite");
        QTest::addColumn<QString>("totali");   // entrate uscite utile cassa banca totale
        QTest::addColumn<QString>("periodo");
        QTest::newRow("tutto") << QDate() << QDate() << "Quote=€50,00" << "Luce=€20,00 Varie=€5,50"
                               << "50,00 25,50 24,50 144,50 -20,00 124,50" << "Tutto l'anno";
        QTest::newRow("fino al 31 gennaio") << QDate() << QDate(2024, 1, 31) << "Quote=€50,00" << ""
                                            << "50,00 0,00 50,00 150,00 0,00 150,00"
                                            << "Periodo analizzato: dal Inizio al 31/1/2024";
        QTest::newRow("dal primo febbraio") << QDate(2024, 2, 1) << QDate() << "" << "Luce=€20,00 Varie=€5,50"
                                            << "0,00 25,50 -25,50 144,50 -20,00 124,50"
                                            << "Periodo analizzato: dal 1/2/2024 al Fine";
        QTest::newRow("inizio dopo la fine") << QDate(2024, 2, 2) << QDate(2024, 1, 31) << "" << ""
                                             << "0,00 0,00 0,00 150,00 0,00 150,00"
                                             << "Periodo analizzato: dal 2/2/2024 al 31/1/2024";
        QTest::newRow("giorni inclusi") << QDate(2024, 1, 10) << QDate(2024, 2, 1) << "Quote=€50,00" << "Luce=€20,00"
                                        << "50,00 20,00 30,00 150,00 -20,00 130,00"
                                        << "Periodo analizzato: dal 10/1/2024 al 1/2/2024";
    }
    void resocontoPeriodi()
    {
        QFETCH(QDate, dal);
        QFETCH(QDate, al);
        QFETCH(QString, entrate);
        QFETCH(QString, uscite);
        QFETCH(QString, totali);
        QFETCH(QString, periodo);
        ParametriResoconto p;
        if (dal.isValid())
            p.dal = dal;
        if (al.isValid())
            p.al = al;
        const Resoconto r = calcolaResoconto(annoResoconto, movimentiResoconto(), p);
        const auto voci = [](const VociImporto &v) {
            QStringList out;
            for (const auto &[n, i] : v.voci())
                out << n + '=' + i.semplice();
            return out.join(' ');
        };
        QCOMPARE(voci(r.entrate), entrate);
        QCOMPARE(voci(r.uscite), uscite);
        QCOMPARE(QStringList({r.totaleEntrate.cifre(), r.totaleUscite.cifre(), r.risultato.cifre(), r.saldoCassa.cifre(),
                              r.saldoBanca.cifre(), r.patrimonioTotale.cifre()}).join(' '),
                 totali);
        QCOMPARE(testoPeriodo(p.dal, p.al), periodo);
    }

    void gruppiEdEsclusioni()
    {
        const auto m = movimentiResoconto();
        QCOMPARE(categorieLibere(m, {}), (QStringList{"Quote", "Luce", "Varie"}));
        ParametriResoconto p;
        impostaGruppo(p.gruppi, QStringLiteral("Utenze"), {QStringLiteral("Varie"), QStringLiteral("Luce")});
        QCOMPARE(categorieLibere(m, p.gruppi), (QStringList{"Quote"}));
        Resoconto r = calcolaResoconto(annoResoconto, m, p);
        QCOMPARE(r.uscite.voci().size(), size_t(1));
        QCOMPARE(r.uscite.valore(QStringLiteral("Utenze"))->semplice(), QStringLiteral("€25,50"));
        // A group given an existing name replaces its list and keeps its place.
        impostaGruppo(p.gruppi, QStringLiteral("Tutto"), {QStringLiteral("Quote"), QStringLiteral("Luce")});
        impostaGruppo(p.gruppi, QStringLiteral("Utenze"), {QStringLiteral("Varie"), QStringLiteral("Quote")});
        QCOMPARE(p.gruppi.front().first, QStringLiteral("Utenze"));
        r = calcolaResoconto(annoResoconto, m, p);
        // One pass: the first group holding the category wins.
        QCOMPARE(r.entrate.valore(QStringLiteral("Utenze"))->cifre(), QStringLiteral("50,00"));
        QCOMPARE(r.uscite.valore(QStringLiteral("Tutto"))->cifre(), QStringLiteral("20,00"));
        // Exclusions shape the printed maps only.
        const VociImporto stampa = r.uscite.senza({QStringLiteral("Tutto")});
        QCOMPARE(stampa.voci().size(), size_t(1));
        QCOMPARE(r.totaleUscite.cifre(), QStringLiteral("25,50"));
    }
};

QTEST_GUILESS_MAIN(TestMovimenti)
#include "tst_movimenti.moc"
