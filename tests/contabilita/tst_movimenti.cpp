// Decoding the movements, the current balances, the movements tab's filters and
// order, and the report of a period, as pure rules over a server reply.
#include "Contabilita/filtri_movimenti.h"
#include "Contabilita/resoconto.h"

#include <QTest>

namespace {

// Builds one movement row in the shape of a server reply; category and description default to JSON
// null, the card number is always null and the attachment paths are the text "[]" rather than a
// list.
Json mov(qint64 id, const char *data, const char *tipo, const char *metodo, Json importo,
         Json categoria = nullptr, Json descrizione = nullptr)
{
    return Json{{"id_movimento", id}, {"id_anno", 1}, {"data_movimento", data}, {"tipo_movimento", tipo},
                {"metodo_pagamento", metodo}, {"importo", importo}, {"nome_categoria", categoria},
                {"descrizione", descrizione}, {"tessera_arciere", nullptr}, {"paths_allegati", "[]"}};
}

// Sends a fixture through the same text path as a real reply: the list is encoded with
// json::codifica and read back by decodificaMovimenti. A decoding failure stops the whole run with
// qFatal instead of failing one check, so every fixture passed here must be a valid reply.
std::vector<MovimentoContabile> decodifica(const Json &lista)
{
    auto r = decodificaMovimenti(json::codifica(lista).toUtf8());
    if (!r)
        qFatal("%s", qPrintable(r.errore()));
    return *r;
}

// Maps the indices returned by movimentiFiltrati back to movement ids in the order given, so one
// comparison checks both which rows were kept and their order; indices are used unchecked.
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
// Row 3 has no category, and the report rows below expect it under "Varie". Worked: cash 100 + 50
// − 5.50 = 144.50, bank 0 − 20 = −20.00, total 124.50.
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
    // Empty text, "no" and "[]" all decode to success with no rows; an object, a list holding a
    // number, a textual or fractional id and non-JSON text are all failures.
    void risposteSenzaMovimentiEErrate()
    {
        for (const char *vuota : {"", "no", "[]"}) {
            auto r = decodificaMovimenti(vuota);
            QVERIFY(r);
            QVERIFY(r->empty());
        }
        QVERIFY(!decodificaMovimenti("{\"a\":1}"));
        QVERIFY(!decodificaMovimenti("[1]"));
        QVERIFY(!decodificaMovimenti("[{\"id_movimento\":\"3\"}]"));
        QVERIFY(!decodificaMovimenti("[{\"id_movimento\":2.5}]"));
        QVERIFY(!decodificaMovimenti("non json"));
    }

    // The reply is read in one pass; every row gives the fields and the map that the
    // rule over a parsed map (movimentoDa) gives for it, odd rows included.
    void righeComeLaRegolaSullaMappa_data()
    {
        QTest::addColumn<QString>("riga");
        // The regular row escapes a quote, a character by code and a surrogate pair, so the
        // decoder's unescaping is held to the general parser's result.
        QTest::newRow("regolare") << "{\"id_movimento\":7,\"id_anno\":1,\"data_movimento\":\"2024-03-05 14:30:00\","
            "\"tipo_movimento\":\"Entrata\",\"metodo_pagamento\":\"Contanti\",\"importo\":12.35,\"nome_categoria\":\"Quote\","
            "\"descrizione\":\"Quota \\\"Rossi\\\" \\u00e8 \\ud83c\\udff9\",\"tessera_arciere\":\"100001\",\"paths_allegati\":\"[]\"}";
        QTest::newRow("ordine diverso, campi assenti") << "{\"importo\":3,\"id_movimento\":8,\"tipo_movimento\":\"Uscita\"}";
        // With repeated keys, the map built by Json::parse decides which value counts, and the
        // decoder must pick the same one for each field.
        QTest::newRow("chiave ripetuta") << "{\"id_movimento\":9,\"tipo_movimento\":\"Entrata\",\"importo\":5,"
            "\"tipo_movimento\":7,\"nome_categoria\":\"A\",\"nome_categoria\":null,\"data_movimento\":\"2024-01-01\",\"data_movimento\":null}";
        // Lists and objects stand where text or numbers are expected, and an unknown key holds
        // nested empties; the decoder must skip them the way movimentoDa reads them.
        QTest::newRow("valori annidati") << "{\"id_movimento\":10,\"descrizione\":{\"a\":[1,{\"b\":2}]},"
            "\"data_movimento\":[2024],\"importo\":[1],\"nome_categoria\":{\"x\":1},\"tessera_arciere\":[\"1\"],\"altro\":[[],{}]}";
        QTest::newRow("tessera e data non testo") << "{\"id_movimento\":11,\"tessera_arciere\":123456,"
            "\"data_movimento\":20240305,\"metodo_pagamento\":true,\"importo\":\"12\"}";
        QTest::newRow("tessera booleana, data booleana") << "{\"id_movimento\":12,\"tessera_arciere\":false,\"data_movimento\":true}";
        // 18446744073709551615 is the largest unsigned 64-bit value, beyond the range of qint64,
        // as an amount here and as the id in the last row.
        QTest::newRow("importi") << "{\"id_movimento\":13,\"importo\":18446744073709551615,\"descrizione\":null,\"tessera_arciere\":null}";
        // 1.005 has no exact binary form, so its rounding to cents must come out as movimentoDa
        // rounds it.
        QTest::newRow("importo 1.005") << "{\"id_movimento\":14,\"importo\":1.005,\"nome_categoria\":\"\"}";
        QTest::newRow("id senza segno") << "{\"id_movimento\":18446744073709551615}";
    }
    // The expected movement comes from movimentoDa over the map parsed from the same row, so the
    // one-pass decoder and the map rule cannot drift apart field by field.
    void righeComeLaRegolaSullaMappa()
    {
        QFETCH(QString, riga);
        const Json mappa = Json::parse(riga.toStdString());
        const MovimentoContabile atteso = movimentoDa(mappa);
        // Alone, and after a regular row whose texts the odd one could inherit.
        const QString prima = QStringLiteral("{\"id_movimento\":1,\"data_movimento\":\"2024-01-01\",\"tipo_movimento\":\"Entrata\","
            "\"metodo_pagamento\":\"Contanti\",\"importo\":1,\"nome_categoria\":\"Quote\",\"descrizione\":\"d\",\"tessera_arciere\":\"9\"}");
        // The second reply puts a full regular row first; checking r->back() makes the odd row the
        // one compared, so a field it lacks cannot pass by showing the previous row's value.
        for (const QString &risposta : {"[" + riga + "]", "[" + prima + "," + riga + "]"}) {
            auto r = decodificaMovimenti(risposta.toUtf8());
            QVERIFY2(r, qPrintable(r ? QString() : r.errore()));
            const MovimentoContabile &m = r->back();
            // The kept map must equal the parsed one both by value and by its dumped text.
            QVERIFY(*m.dati == mappa);
            QCOMPARE(QString::fromStdString(m.dati->dump()), QString::fromStdString(mappa.dump()));
            QCOMPARE(m.id, atteso.id);
            QCOMPARE(m.data, atteso.data);
            QCOMPARE(m.testoData, atteso.testoData);
            QCOMPARE(m.importo, atteso.importo);
            QCOMPARE(m.tipo, atteso.tipo);
            QCOMPARE(m.metodo, atteso.metodo);
            QCOMPARE(m.entrata, atteso.entrata);
            QCOMPARE(m.contanti, atteso.contanti);
            QCOMPARE(m.categoria, atteso.categoria);
            QCOMPARE(m.haCategoria, atteso.haCategoria);
            QCOMPARE(m.descrizione, atteso.descrizione);
            QCOMPARE(m.tessera, atteso.tessera);
        }
    }

    // More distinct days and categories than the decoder shares: each row keeps its own.
    void moltiTestiDiversi()
    {
        // 9000 rows, each with its own day (1 January 2000 plus i days), its own category "C<i>"
        // and an amount of i.
        QString risposta = QStringLiteral("[");
        constexpr int righe = 9000;
        for (int i = 0; i < righe; ++i)
            risposta += QStringLiteral("%1{\"id_movimento\":%2,\"data_movimento\":\"%3\",\"nome_categoria\":\"C%2\",\"importo\":%2}")
                            .arg(i ? "," : "")
                            .arg(i)
                            .arg(QDate(2000, 1, 1).addDays(i).toString(Qt::ISODate));
        risposta += QLatin1Char(']');
        auto r = decodificaMovimenti(risposta.toUtf8());
        QVERIFY(r);
        QCOMPARE(r->size(), size_t(righe));
        // Spot-checks both ends and the rows on either side of index 8192.
        for (int i : {0, 8191, 8192, 8193, righe - 1}) {
            const MovimentoContabile &m = (*r)[size_t(i)];
            QCOMPARE(m.categoria, QStringLiteral("C%1").arg(i));
            QCOMPARE(m.data, QDate(2000, 1, 1).addDays(i));
            QCOMPARE(m.testoData, m.data.toString(Qt::ISODate));
            // An amount of i euros is i × 100 cents; row 8193 must give 819300.
            QCOMPARE(m.importo.centesimi(), qint64(i) * 100);
        }
    }

    void risposteErrate_data()
    {
        QTest::addColumn<QString>("risposta");
        QTest::addColumn<QString>("errore");   // the start of the reason
        // Counting the outer list, the row object and the "x" list, these 62 extra pairs make 65
        // levels, one past the limit.
        const QString profondo = QString("[").repeated(62) + QString("]").repeated(62);
        QTest::newRow("oggetto") << "{\"a\":1}" << "il JSON non è una lista";
        QTest::newRow("numero") << "5" << "il JSON non è una lista";
        QTest::newRow("testo") << "\"x\"" << "il JSON non è una lista";
        QTest::newRow("numero in lista") << "[1]" << "un movimento non è un oggetto";
        QTest::newRow("lista in lista") << "[{\"id_movimento\":1},[]]" << "un movimento non è un oggetto";
        QTest::newRow("id testo") << "[{\"id_movimento\":\"3\"}]" << "id_movimento non intero";
        QTest::newRow("id reale") << "[{\"id_movimento\":2.5}]" << "id_movimento non intero";
        // A valid first row does not save the reply: the second row, lacking an id, fails it.
        QTest::newRow("senza id") << "[{\"id_movimento\":1},{}]" << "id_movimento non intero";
        QTest::newRow("id annidato") << "[{\"id_movimento\":[1]}]" << "id_movimento non intero";
        QTest::newRow("non json") << "non json" << "JSON non valido: ";
        // This truncated text would also hold a non-object row, but the syntax error is reported,
        // so the whole text is checked before the shape of any row.
        QTest::newRow("la sintassi prima della forma") << "[1,{\"id_movimento\":1}," << "JSON non valido: ";
        QTest::newRow("testo dopo la lista") << "[{\"id_movimento\":1}] x" << "JSON non valido: ";
        QTest::newRow("troppo annidato") << "[{\"id_movimento\":1,\"x\":[" + profondo + "]}]" << "JSON annidato oltre 64 livelli";
    }
    // Only the start of the reason is compared, so the detail after "JSON non valido: " may vary.
    void risposteErrate()
    {
        QFETCH(QString, risposta);
        QFETCH(QString, errore);
        const auto r = decodificaMovimenti(risposta.toUtf8());
        QVERIFY(!r);
        QVERIFY2(r.errore().startsWith(errore), qPrintable(r.errore()));
    }

    void annidamentoAlLimite()
    {
        // List, row and 62 more levels: 64 in all.
        const QString profondo = QString("[").repeated(61) + QString("]").repeated(61);
        // Exactly 64 levels are still accepted and yield the single row.
        const auto r = decodificaMovimenti(("[{\"id_movimento\":1,\"x\":[" + profondo + "]}]").toUtf8());
        QVERIFY2(r, qPrintable(r ? QString() : r.errore()));
        QCOMPARE(r->size(), size_t(1));
    }

    void dataDelMovimento_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QDate>("data");
        QTest::newRow("iso") << "\"2024-03-05\"" << QDate(2024, 3, 5);
        // When a time follows the date, only the date part is kept.
        QTest::newRow("con ora") << "\"2024-03-05 14:30:00\"" << QDate(2024, 3, 5);
        // Unreadable text, null and a bare number all fall back to 1 January 1970.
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

    // Worked: cash 100 + 30 − 10 = 120.00; bank 50 − 20 = 30.00.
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
        // "Rimborso" is not "Entrata" and "Bonifico" is not "Contanti", so 70 leaves the bank;
        // with no opening balances in the year the bank ends at −70.00.
        QCOMPARE(calcolaSaldi(Json::object(), altri).banca.saldo(), QStringLiteral("€ -70,00"));
        // With no movements the cash is its opening balance alone: 100 euros, 10000 cents.
        QCOMPARE(calcolaSaldi(anno, {}).cassa.centesimi(), 10000LL);
        // The row text puts the sign, a space and then the euro sign, with no space before the
        // digits.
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
        // Oldest first, so the expected ids below read in calendar order.
        f.piuRecentiInAlto = false;
        f.dal = QDate(2024, 3, 5);
        f.al = QDate(2024, 3, 10);
        // Both bounds are inclusive: the 5th and the 10th are kept, the 4th and the 11th are not.
        QCOMPARE(ids(m, movimentiFiltrati(m, f)), (QList<qint64>{2, 3}));
        f.dal = f.al = QDate(2024, 3, 31);
        QCOMPARE(ids(m, movimentiFiltrati(m, f)), (QList<qint64>{6}));
        f.dal = QDate(2024, 4, 1);
        f.al.reset();
        QCOMPARE(ids(m, movimentiFiltrati(m, f)), (QList<qint64>{7, 9, 10, 11}));
        f.dal.reset();
        f.al = QDate(2024, 3, 30);
        QCOMPARE(ids(m, movimentiFiltrati(m, f)), (QList<qint64>{1, 2, 3, 4, 5}));
        // 27 October 2024 is the autumn clock change in Rome, a 25-hour day that must still match
        // only itself.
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
        // The default is newest first by the whole date text, ties by id: "2024-03-06" (4), then
        // "2024-03-05 14:30:00" (3), then the two bare "2024-03-05" rows as 12 before 8; ascending
        // reverses all of it.
        QCOMPARE(ids(m, movimentiFiltrati(m, f)), (QList<qint64>{4, 3, 12, 8}));
        f.piuRecentiInAlto = false;
        QCOMPARE(ids(m, movimentiFiltrati(m, f)), (QList<qint64>{8, 12, 3, 4}));
        // The time after the date sorts by the whole text but filters by the date.
        f.al = QDate(2024, 3, 5);
        QCOMPARE(ids(m, movimentiFiltrati(m, f)), (QList<qint64>{8, 12, 3}));
        QCOMPARE(m[2].dataMostrata(), QStringLiteral("2024-03-05"));
        f.al.reset();
        f.ricerca = QStringLiteral("quota");
        // The search ignores case and looks at description and category: "QUOTA Rossi" and "quota
        // extra" match, while the category "Quote" does not contain "quota".
        QCOMPARE(ids(m, movimentiFiltrati(m, f)), (QList<qint64>{12, 4}));
        f.ricerca = QStringLiteral("luce");
        QCOMPARE(ids(m, movimentiFiltrati(m, f)), (QList<qint64>{8}));
        f.ricerca.clear();
        f.tipo = QStringLiteral("Uscita");
        f.metodo = QStringLiteral("Contanti");
        // Type and method combine: only movement 3 is both an outflow and in cash.
        QCOMPARE(ids(m, movimentiFiltrati(m, f)), (QList<qint64>{3}));
    }

    void resettaFiltriSoloConTipoMetodoODate()
    {
        FiltriMovimenti f;
        f.ricerca = QStringLiteral("x");
        f.piuRecentiInAlto = false;
        // The search text and the sort order do not count as active filters; only type, method and
        // dates do, and "Tutti" means no filter on that field.
        QVERIFY(!f.filtriAttivi());
        f.tipo = QStringLiteral("Entrata");
        QVERIFY(f.filtriAttivi());
        f.tipo = QStringLiteral("Tutti");
        f.metodo = QStringLiteral("Contanti");
        QVERIFY(f.filtriAttivi());
        f.metodo = QStringLiteral("Tutti");
        f.al = QDate(2024, 1, 1);
        QVERIFY(f.filtriAttivi());
        // Resetting clears type, method and dates and restores newest first, but leaves the search
        // text as it was.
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
        // The whole year, with the uncategorized row under "Varie": income 50, outgoings 25.50,
        // result 24.50, and the closing balances 144.50 cash, −20.00 bank, 124.50 in all.
        QTest::newRow("tutto") << QDate() << QDate() << "Quote=€50,00" << "Luce=€20,00 Varie=€5,50"
                               << "50,00 25,50 24,50 144,50 -20,00 124,50" << "Tutto l'anno";
        // Balances run up to the end of the period: only January's +50 counts, so cash is 150.00
        // and the bank is still 0.00.
        QTest::newRow("fino al 31 gennaio") << QDate() << QDate(2024, 1, 31) << "Quote=€50,00" << ""
                                            << "50,00 0,00 50,00 150,00 0,00 150,00"
                                            << "Periodo analizzato: dal Inizio al 31/1/2024";
        // Balances ignore the start date: the January income is outside the period's totals yet
        // still in the 144.50 cash.
        QTest::newRow("dal primo febbraio") << QDate(2024, 2, 1) << QDate() << "" << "Luce=€20,00 Varie=€5,50"
                                            << "0,00 25,50 -25,50 144,50 -20,00 124,50"
                                            << "Periodo analizzato: dal 1/2/2024 al Fine";
        // A start after the end is neither swapped nor rejected: the period holds nothing, the
        // balances stop at 31 January and the text shows the dates as given.
        QTest::newRow("inizio dopo la fine") << QDate(2024, 2, 2) << QDate(2024, 1, 31) << "" << ""
                                             << "0,00 0,00 0,00 150,00 0,00 150,00"
                                             << "Periodo analizzato: dal 2/2/2024 al 31/1/2024";
        // Both the 10th of January and the 1st of February are included; the 3 February cash
        // outgoing is not, so cash stays 150.00 and the total is 130.00.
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
        // An invalid QDate in a data row means no bound, so that end of the period stays unset.
        if (dal.isValid())
            p.resocontoDal = dal;
        if (al.isValid())
            p.resocontoAl = al;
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
        // Dates print as day/month/year without leading zeros, a missing end as "Inizio" or
        // "Fine", and with neither end the text reads "Tutto l'anno".
        QCOMPARE(testoPeriodo(p.resocontoDal, p.resocontoAl), periodo);
    }

    void gruppiEdEsclusioni()
    {
        const auto m = movimentiResoconto();
        // Free categories follow the order of first appearance, with "Varie" standing for the row
        // that has none.
        QCOMPARE(categorieLibere(m, {}), (QStringList{"Quote", "Luce", "Varie"}));
        ParametriResoconto p;
        // Grouping Varie and Luce under "Utenze" leaves only Quote free and merges the outgoings
        // into one entry of 20 + 5.50 = 25.50.
        impostaGruppo(p.gruppiAccorpati, QStringLiteral("Utenze"), {QStringLiteral("Varie"), QStringLiteral("Luce")});
        QCOMPARE(categorieLibere(m, p.gruppiAccorpati), (QStringList{"Quote"}));
        Resoconto r = calcolaResoconto(annoResoconto, m, p);
        QCOMPARE(r.uscite.voci().size(), size_t(1));
        QCOMPARE(r.uscite.valore(QStringLiteral("Utenze"))->semplice(), QStringLiteral("€25,50"));
        // A group given an existing name replaces its list and keeps its place.
        impostaGruppo(p.gruppiAccorpati, QStringLiteral("Tutto"), {QStringLiteral("Quote"), QStringLiteral("Luce")});
        // Setting "Utenze" again replaces its list, and it stays ahead of "Tutto".
        impostaGruppo(p.gruppiAccorpati, QStringLiteral("Utenze"), {QStringLiteral("Varie"), QStringLiteral("Quote")});
        QCOMPARE(p.gruppiAccorpati.front().first, QStringLiteral("Utenze"));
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

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestMovimenti)
#include "tst_movimenti.moc"
