// The accounting commands of the club server: rights, carried-over years, deletes and
// the push to the other connections, over the real channel on loopback.
#include "anno_grande.h"
#include "archivio_contabilita.h"
#include "connessione.h"
#include "dati_globali.h"
#include "sessione_prova.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

using prova::invia;

// Qt Test case that starts one server and one logged-in session in initTestCase and shares them
// across every slot. There is no per-slot init or cleanup, so the slots run in declaration order
// on the same database and each one depends on what the earlier ones left. Examples are the years
// piling up behind anni()[0] and back(), and m_movimento and m_path set in
// movimentiAllegatiECategorie and read in atletaEIstruttoreRifiutati.
class TestServerContabilita : public QObject
{
    Q_OBJECT

    prova::SessioneProva s{QStringLiteral("100007"), QStringLiteral("contabile123")};
    // Filled from the id that aggiungi_movimento returns in movimentiAllegatiECategorie; the
    // rights test later edits, uploads to and deletes files of this movement.
    qint64 m_movimento = 0;   // a movement with one attachment, for the rights
    // Relative attachment path of the form contabilita/<movement id>/17_nota.txt, taken from the
    // movement after its second slice arrives.
    QString m_path;

    // Blocks the test thread with QCoro::waitFor until the reply to one text command comes back on
    // DatiGlobali::connessione. Every server answer (ok, no, an id or JSON) reaches the caller as
    // a QString.
    QString manda(const QString &testo) { return QCoro::waitFor(invia(DatiGlobali::connessione, testo)); }
    Json anni()
    {
        // Years are listed in creation order, as the a[1] == "Anno 2025" check shows, so callers
        // take back() for the year they just created.
        return Json::parse(manda(QStringLiteral("get_anni_contabili")).toStdString());
    }


    // The reply's bytes as they came.
    QByteArray mandaUtf8(const QString &testo)
    {
        // Uses inviaUtf8 with a 30 second limit so that the long streamed list in
        // movimentiComeLAlbero can be compared as raw bytes, with no pass through QString.
        const tk::Esito<QByteArray> r = QCoro::waitFor(DatiGlobali::connessione->inviaUtf8(testo, std::chrono::seconds(30)));
        // On failure the error text comes back prefixed with "errore: ". It can never equal a JSON
        // list, so a failed request shows up as a mismatch.
        return r ? *r : QByteArray("errore: ") + r.errore().toUtf8();
    }

    // Runs `fai` on a connection of the test's own to the server's file.
    template<class F>
    void sulFile(F fai)
    {
        {
            // The connection name "diretta" keeps this handle apart from the other named
            // connections in the file. The inner block ends db before removeDatabase, so no live
            // handle still uses the connection when it is removed.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "diretta");
            db.setDatabaseName(s.server.percorsoDatabase());
            QVERIFY(db.open());
            // The callback gets the open handle and runs SQL on the same file the server has open
            // through its own connection.
            fai(db);
        }
        QSqlDatabase::removeDatabase("diretta");
    }

    // The list as built before, one tree for the whole year then dumped, through Qt's driver.
    static std::string comeAlbero(const QSqlDatabase &db, qint64 anno)
    {
        // Same columns, the same year filter and the same order (date, then id) as the server's
        // list must use, so the two results can be compared byte for byte.
        QSqlQuery q(db);
        q.prepare("SELECT id_movimento, id_anno, data_movimento, tipo_movimento, metodo_pagamento, importo,"
                  " nome_categoria, descrizione, tessera_arciere, paths_allegati, importo_testo FROM movimenti_contabili"
                  " WHERE id_anno = ? ORDER BY data_movimento, id_movimento");
        q.addBindValue(anno);
        // A failed query gives the literal "errore", which never equals a dumped array, so the
        // comparison fails.
        if (!q.exec())
            return "errore";
        // Null text columns become JSON null. Any other value, the empty string included, becomes
        // a JSON string.
        const auto testoONull = [](const QVariant &v) { return v.isNull() ? Json(nullptr) : Json(v.toString().toStdString()); };
        // Starting from an empty array makes a year with no rows dump as [].
        Json lista = Json::array();
        while (q.next()) {
            Json o = Json::object();
            o["id_movimento"] = q.value(0).toLongLong();
            o["id_anno"] = q.value(1).toLongLong();
            o["data_movimento"] = q.value(2).toString().toStdString();
            o["tipo_movimento"] = q.value(3).toString().toStdString();
            o["metodo_pagamento"] = q.value(4).toString().toStdString();
            // importo_testo holds the amount text as received. When srv::leggiJson reads it as a
            // number, that number is used as it stands instead of the cents.
            const std::optional<Json> grezzo = q.value(10).isNull() ? std::nullopt : srv::leggiJson(q.value(10).toString());
            const qint64 c = q.value(5).toLongLong();
            // Otherwise the cents choose the form. 3000 % 100 == 0 gives the integer 30; 1234
            // gives the double 12.34; -250 % 100 is -50 in C++, so it gives the double -2.5.
            o["importo"] = grezzo && grezzo->is_number() ? *grezzo : c % 100 == 0 ? Json(c / 100) : Json(double(c) / 100.0);
            o["nome_categoria"] = testoONull(q.value(6));
            o["descrizione"] = testoONull(q.value(7));
            o["tessera_arciere"] = testoONull(q.value(8));
            // paths_allegati is emitted as a string in every case; a null column turns into an
            // empty string through QVariant::toString.
            o["paths_allegati"] = q.value(9).toString().toStdString();
            lista.push_back(std::move(o));
        }
        // srv::scriviJson turns the tree into the expected byte string.
        return srv::scriviJson(lista);
    }

    // Rows whose texts and amounts the writer must give back as the tree did.
    static bool righeDifficili(const QSqlDatabase &db, qint64 anno)
    {
        // Inserts rows meant to stress the list writer, through the caller's connection and for
        // the given year. Returns false as soon as a prepare or an insert fails, so callers wrap
        // it in QVERIFY.
        QSqlQuery q(db);
        // A QString with a NUL character between "prima" and "dopo", to check that text is not cut
        // at the NUL.
        const QString testoNul = QStringLiteral("prima") + QChar(0) + QStringLiteral("dopo");
        // One row to insert: its date, its amount in cents, and four optional texts that may each
        // be SQL NULL.
        struct Riga {
            QString data;
            qint64 importo;
            QVariant categoria, descrizione, tessera, testoImporto;
        };
        // A null QVariant of string type is bound as SQL NULL, unlike QString(""), which stores
        // empty text. The rows use both, for example the fifth row has an empty description and
        // card.
        const QVariant nullo(QMetaType::fromType<QString>());
        // The rows cover quotes and backslashes, control characters, non-ASCII text up to a
        // four-byte character, a negative amount, amount texts that are and are not numbers, a
        // date with a time, and 10000000000007 cents, which is past 32 bits.
        const std::vector<Riga> righe = {
            {"2024-01-01", 1234, QString("Quote \"sociali\""), QString("barra \\ e \\\" insieme"), nullo, nullo},
            {"2024-01-02", 1, QString("a\tb\nc\rd\be\ff"), QString("\x01\x1f\x7f fine"), QString("100001"), nullo},
            {"2024-01-03", -250, QString::fromUtf8("caffè ☕ 𝄞 Ω"), testoNul, nullo, QString("12.50")},
            {"2024-01-04", 100, nullo, nullo, nullo, QString("1e2")},
            {"2024-01-05", 999999, QString("/ slash"), QString(""), QString(""), QString("abc")},
            {"2024-01-06", 33, QString("spazi"), QString(" 3 "), nullo, QString(" 3 ")},
            {"2024-01-07 14:30:00", 10000000000007, QString("grande"), QString("x"), nullo, QString("-0.0")},
        };
        // Type and method are fixed in the SQL. The seven placeholders take, in order: year, date,
        // cents, category, description, card and amount text.
        if (!q.prepare("INSERT INTO movimenti_contabili (id_anno, data_movimento, tipo_movimento, metodo_pagamento,"
                       " importo, nome_categoria, descrizione, tessera_arciere, importo_testo)"
                       " VALUES (?, ?, 'Entrata', 'Contanti', ?, ?, ?, ?, ?)"))
            return false;
        for (const Riga &r : righe) {
            // Binds one row's seven values in placeholder order; each row is executed before the
            // next one is bound.
            for (const QVariant &v : {QVariant(anno), QVariant(r.data), QVariant(r.importo), r.categoria, r.descrizione,
                                      r.tessera, r.testoImporto})
                q.addBindValue(v);
            // The first failing insert stops the loop and reports false; the raw-byte insert that
            // follows runs only if every row went in.
            if (!q.exec())
                return false;
        }
        // Bytes that are not UTF-8, stored as text and as a blob.
        return q.exec(QStringLiteral("INSERT INTO movimenti_contabili (id_anno, data_movimento, tipo_movimento,"
                                     " metodo_pagamento, importo, nome_categoria, descrizione) VALUES"
                                     " (%1, '2024-01-08', 'Uscita', CAST(X'C328FF41' AS TEXT), 5, CAST(X'E282' AS TEXT),"
                                     "  X'41C0AF42'), (%1, '2024-01-09', 'Uscita', 'Telematico', 7, CAST(X'EDA080' AS TEXT),"
                                     "  CAST(X'F4908080' AS TEXT))").arg(anno));
    }

private slots:
    // Starts the server with an empty JSON configuration and adds the archers before opening the
    // session. A failure here stops every later slot, since Qt Test skips the rest when
    // initTestCase fails.
    void initTestCase()
    {
        QString errore;
        QVERIFY2(s.avviaServer(Json::object(), &errore), qPrintable(errore));
        // Rights strings are passed as they stand: the session's own card gets "C_", 100001 none,
        // 100002 "Am_Gb_" and 100008 "A_". The rights test expects the middle two to be refused
        // and 100008 to be admitted.
        s.server.aggiungiArciere(s.tessera, s.password, QStringLiteral("C_"), "{}");
        s.server.aggiungiArciere(QStringLiteral("100001"), QStringLiteral("atleta123"), QString(), "{}");
        s.server.aggiungiArciere(QStringLiteral("100002"), QStringLiteral("istruttore123"), QStringLiteral("Am_Gb_"), "{}");
        s.server.aggiungiArciere(QStringLiteral("100008"), QStringLiteral("admin123"), QStringLiteral("A_"), "{}");
        // Archers of the fee rows.
        for (const char *tessera : {"12345", "67890"})
            s.server.aggiungiArciere(QString::fromLatin1(tessera), QStringLiteral("socio123"), QString(), "{}");
        // Opens the session last, after every archer that later slots log in as already exists.
        QVERIFY2(s.apriSessione(Json::object(), {400, 700}, &errore), qPrintable(errore));
    }
    // Runs once after the last slot; nothing is reset between slots.
    void cleanupTestCase() { s.chiudiSessione(); }

    // Must run on an empty database: the first year gets no previous year (None) and keeps the
    // balances it was sent. The second year then derives its balances and carried fees from the
    // first.
    void annoDaZeroERiportato()
    {
        // An empty list of years is exactly the text [].
        QCOMPARE(manda(QStringLiteral("get_anni_contabili")), QStringLiteral("[]"));
        QCOMPARE(manda(QStringLiteral("crea_anno_contabile||Anno 2024||None||100.0||50.5")), QStringLiteral("ok"));
        Json a = anni();
        QCOMPARE(a.size(), size_t(1));
        const qint64 primo = a[0]["id_anno"].get<qint64>();
        QVERIFY(a[0]["id_anno_precedente"].is_null());
        // Balances come back as JSON numbers, so 100.0 dumps as 100 and 50.5 as 50.5.
        QCOMPARE(a[0]["saldo_iniziale_cassa"].dump(), std::string("100"));
        QCOMPARE(a[0]["saldo_iniziale_telematico"].dump(), std::string("50.5"));

        // In cents, cash is +3000 and −1000 and electronic is −2000 and +5000. Fees due are 20000
        // for 100001 and 5000 for 100002, with 3000 and 5000 paid through income linked to their
        // cards.
        s.server.aggiungiMovimentoContabile(primo, "2024-01-10", "Entrata", "Contanti", 3000, "Quote", {}, "100001");
        s.server.aggiungiMovimentoContabile(primo, "2024-02-01", "Uscita", "Telematico", 2000, "Luce");
        s.server.aggiungiMovimentoContabile(primo, "2024-02-02", "Uscita", "Contanti", 1000);
        s.server.aggiungiQuotaArciere(primo, "100001", "Quota", 20000);
        s.server.aggiungiQuotaArciere(primo, "100002", "Quota", 5000);
        s.server.aggiungiMovimentoContabile(primo, "2024-02-03", "Entrata", "Telematico", 5000, "Quote", {}, "100002");

        // The other numbers of the opening balances are ignored with an earlier year.
        QCOMPARE(manda(QStringLiteral("crea_anno_contabile||Anno 2025||%1||999.0||999.0").arg(primo)), QStringLiteral("ok"));
        // The second year is built from the first: cash 100 + 30 − 10 = 120 and electronic 50.5 −
        // 20 + 50 = 80.5. The 999.0 values sent are not used.
        a = anni();
        QCOMPARE(a.size(), size_t(2));
        QCOMPARE(a[1]["nome_anno"].get<std::string>(), std::string("Anno 2025"));
        QCOMPARE(a[1]["id_anno_precedente"].get<qint64>(), primo);
        QCOMPARE(a[1]["saldo_iniziale_cassa"].dump(), std::string("120"));
        QCOMPARE(a[1]["saldo_iniziale_telematico"].dump(), std::string("80.5"));

        {
            // A connection named "lettura" reads quote_arcieri directly, because no command here
            // lists the carried fee rows.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "lettura");
            db.setDatabaseName(s.server.percorsoDatabase());
            QVERIFY(db.open());
            QSqlQuery q(db);
            // Carried fee rows are found by their fixed name "Riporto Contabile" in the new year.
            QVERIFY(q.exec(QStringLiteral("SELECT tessera, importo_dovuto FROM quote_arcieri WHERE id_anno = %1"
                                          " AND nome_quota = 'Riporto Contabile'").arg(a[1]["id_anno"].get<qint64>())));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("100001"));
            // 100001 owed 20000 cents and paid 3000, so 17000 is carried. 100002 owed 5000 and
            // paid 5000, so it gets no row.
            QCOMPARE(q.value(1).toLongLong(), 17000LL);
            QVERIFY(!q.next());   // 100002 paid in full
        }
        // Called after the block, once db and q are destroyed.
        QSqlDatabase::removeDatabase("lettura");

        // The first year's four movements come ordered by date. Index 0 is the 2024-01-10 income
        // and index 2 is the 2024-02-02 cash expense, which was added with no category.
        const Json movimenti = Json::parse(manda(QStringLiteral("get_movimenti_contabili||%1").arg(primo)).toStdString());
        QCOMPARE(movimenti.size(), size_t(4));
        QVERIFY(movimenti[0]["id_movimento"].is_number_integer());
        // 3000 cents are listed as the integer 30, not 30.0.
        QCOMPARE(movimenti[0]["importo"].dump(), std::string("30"));
        QCOMPARE(movimenti[0]["tessera_arciere"].get<std::string>(), std::string("100001"));
        QVERIFY(movimenti[2]["nome_categoria"].is_null());
        // The path list is a string even for a movement added without attachments; clients parse
        // it as JSON themselves, as the paths lambda does later.
        QVERIFY(movimenti[2]["paths_allegati"].is_string());

        // Opening balances of an existing year can be changed; 12.34 comes back as 12.34.
        QCOMPARE(manda(QStringLiteral("modifica_saldi_iniziali||%1||12.34||0.0").arg(primo)), QStringLiteral("ok"));
        QCOMPARE(anni()[0]["saldo_iniziale_cassa"].dump(), std::string("12.34"));
        // An unknown year id and an amount that is not a number are both answered "no".
        QCOMPARE(manda(QStringLiteral("modifica_saldi_iniziali||999||1.0||0.0")), QStringLiteral("no"));
        QCOMPARE(manda(QStringLiteral("modifica_saldi_iniziali||%1||abc||0.0").arg(primo)), QStringLiteral("no"));
        // The first delete answers ok; the second answers no because the row is gone.
        QCOMPARE(manda(QStringLiteral("elimina_movimento||%1").arg(movimenti[2]["id_movimento"].get<qint64>())),
                 QStringLiteral("ok"));
        QCOMPARE(manda(QStringLiteral("elimina_movimento||%1").arg(movimenti[2]["id_movimento"].get<qint64>())),
                 QStringLiteral("no"));

        // After the first year is deleted, only the 2025 year is listed, and its old id lists no
        // movements.
        QCOMPARE(manda(QStringLiteral("elimina_anno_contabile||%1").arg(primo)), QStringLiteral("ok"));
        QCOMPARE(anni().size(), size_t(1));
        QCOMPARE(manda(QStringLiteral("get_movimenti_contabili||%1").arg(primo)), QStringLiteral("[]"));
    }

    // Creates the year "Movimenti" and checks the field rules of aggiungi_movimento, categories,
    // upload in slices, path checks and editing. It leaves m_movimento and m_path for the rights
    // test.
    void movimentiAllegatiECategorie()
    {
        QCOMPARE(manda(QStringLiteral("crea_anno_contabile||Movimenti||None||0.0||0.0")), QStringLiteral("ok"));
        const qint64 anno = anni().back()["id_anno"].get<qint64>();
        // The fields after the year are date, category, description, amount, type, method, card
        // (None for none) and attachment list. The refused cases below break one field each:
        // amount abc, comma decimal 1,5, the date 2025-02-30, lowercase uscita, method Bonifico,
        // empty category and empty list.
        const QString testa = QStringLiteral("aggiungi_movimento||%1||").arg(anno);
        // Refused: each field outside its values.
        for (const QString &resto : {QStringLiteral("2025-03-05||Utenze||x||abc||Uscita||Telematico||None||[]"),
                                     QStringLiteral("2025-03-05||Utenze||x||1,5||Uscita||Telematico||None||[]"),
                                     QStringLiteral("2025-02-30||Utenze||x||5.0||Uscita||Telematico||None||[]"),
                                     QStringLiteral("2025-03-05||Utenze||x||5.0||uscita||Telematico||None||[]"),
                                     QStringLiteral("2025-03-05||Utenze||x||5.0||Uscita||Bonifico||None||[]"),
                                     QStringLiteral("2025-03-05||||x||5.0||Uscita||Telematico||None||[]"),
                                     QStringLiteral("2025-03-05||Utenze||x||5.0||Uscita||Telematico||None||")})
            QCOMPARE(manda(testa + resto), QStringLiteral("no"));
        // A year id that does not exist is refused as well.
        QCOMPARE(manda(QStringLiteral("aggiungi_movimento||99999||2025-03-05||Utenze||x||5.0||Uscita||Telematico||None||[]")),
                 QStringLiteral("no"));
        // On success the reply is the new movement's id as text, not "ok".
        const QString id = manda(testa + QStringLiteral("2025-03-05||Pulizie||Bolletta||50.0||Entrata||Contanti||100001||[]"));
        QVERIFY(id.toLongLong() > 0);
        m_movimento = id.toLongLong();

        // Pulizie, used by one movement, must be listed exactly once among the categories.
        const Json categorie = Json::parse(manda(QStringLiteral("get_categorie_contabili")).toStdString());
        QStringList nomi;
        for (const Json &c : categorie)
            nomi << QString::fromStdString(c["nome_categoria"].get<std::string>());
        QVERIFY(nomi.contains(QStringLiteral("Utenze")) && nomi.contains(QStringLiteral("Pulizie")));
        QCOMPARE(nomi.count(QStringLiteral("Pulizie")), 1);

        // Two slices; the first one resent is not added twice; the path shows after the last.
        const QByteArray dati(196608 + 10, 'z');
        // The 196618 bytes encode to 262160 base64 characters. The first slice of 262144
        // characters covers exactly 196608 bytes; the second slice's 16 characters carry the last
        // 10 bytes.
        const QByteArray b64 = dati.toBase64();
        // Fields, in order: movement id, year id, file name, slice number counted from 1, total
        // slices, base64 text.
        const QString fetta = QStringLiteral("carica_file_chunk||%1||%2||17_nota.txt||%3||2||%4");
        QCOMPARE(manda(fetta.arg(id).arg(anno).arg(1).arg(QString::fromLatin1(b64.left(262144)))), QStringLiteral("ok"));
        // Sending slice 1 again still answers ok, and the path list stays empty until slice 2
        // arrives.
        QCOMPARE(manda(fetta.arg(id).arg(anno).arg(1).arg(QString::fromLatin1(b64.left(262144)))), QStringLiteral("ok"));
        // Reads the year's only movement and parses its paths_allegati string into a JSON array.
        const auto paths = [&] {
            const Json m = Json::parse(manda(QStringLiteral("get_movimenti_contabili||%1").arg(anno)).toStdString());
            return Json::parse(m[0]["paths_allegati"].get<std::string>());
        };
        QCOMPARE(paths().size(), size_t(0));
        QCOMPARE(manda(fetta.arg(id).arg(anno).arg(2).arg(QString::fromLatin1(b64.mid(262144)))), QStringLiteral("ok"));
        QCOMPARE(paths().size(), size_t(1));
        m_path = QString::fromStdString(paths()[0].get<std::string>());
        // The stored path is contabilita/<movement id>/ followed by the file name as sent.
        QCOMPARE(m_path, QStringLiteral("contabilita/%1/17_nota.txt").arg(id));
        // The download matches the original encoding exactly, so the repeated first slice was not
        // added twice.
        QCOMPARE(manda(QStringLiteral("scarica_allegato||") + m_path), QString::fromLatin1(b64));
        // The file is counted as two slices, the same number it was sent in.
        QCOMPARE(manda(QStringLiteral("get_totale_chunks||") + m_path), QStringLiteral("2"));
        // Another year's id, a path segment, and a path not listed are refused.
        QCOMPARE(manda(QStringLiteral("carica_file_chunk||%1||%2||1_a.txt||1||1||YQ==").arg(id).arg(anno + 1)), QStringLiteral("no"));
        // A file name containing ../ is refused.
        QCOMPARE(manda(QStringLiteral("carica_file_chunk||%1||%2||../a.txt||1||1||YQ==").arg(id).arg(anno)), QStringLiteral("no"));
        // Deleting a path that is not in the movement's list is refused.
        QCOMPARE(manda(QStringLiteral("elimina_foto_movimento||%1||contabilita/%1/altro.txt").arg(id)), QStringLiteral("no"));
        // A path that climbs out of the movement's folder gets "No" with a capital N, the same
        // refusal text the rights test expects from downloads.
        QCOMPARE(manda(QStringLiteral("scarica_allegato||contabilita/%1/../../saettix.sqlite").arg(id)), QStringLiteral("No"));

        // Editing takes the same fields as adding, without the attachment list. Card None clears
        // the 100001 set at creation.
        QCOMPARE(manda(QStringLiteral("modifica_dettagli_movimento||%1||2025-04-01||Quote||a b||12.5||Uscita||Telematico||None").arg(id)),
                 QStringLiteral("ok"));
        QCOMPARE(manda(QStringLiteral("modifica_dettagli_movimento||%1||2025-04-01||Quote||a b||abc||Uscita||Telematico||None").arg(id)),
                 QStringLiteral("no"));
        // The year holds one movement, so index 0 is the one just edited.
        const Json m = Json::parse(manda(QStringLiteral("get_movimenti_contabili||%1").arg(anno)).toStdString())[0];
        // 12.5 is listed as 12.5, with no trailing zero.
        QCOMPARE(m["importo"].dump(), std::string("12.5"));
        QCOMPARE(m["data_movimento"].get<std::string>(), std::string("2025-04-01"));
        QVERIFY(m["tessera_arciere"].is_null());
    }

    // The fee price list: add, edit (renaming that item's rows of the given year only),
    // delete; unreadable amounts and empty names refused.
    void listinoQuote()
    {
        // Starts from an empty price list, since no earlier slot adds items.
        QCOMPARE(manda(QStringLiteral("get_listino_quote")), QStringLiteral("[]"));
        QCOMPARE(manda(QStringLiteral("aggiungi_voce_listino||Quota Giovani||35.5")), QStringLiteral("ok"));
        // The name is trimmed: "  Quota Adulti " is listed as "Quota Adulti".
        QCOMPARE(manda(QStringLiteral("aggiungi_voce_listino||  Quota Adulti ||80")), QStringLiteral("ok"));
        for (const char *rifiutato : {"aggiungi_voce_listino||Quota||abc", "aggiungi_voce_listino||   ||10",
                                      "aggiungi_voce_listino||Quota||"})
            QCOMPARE(manda(QString::fromLatin1(rifiutato)), QStringLiteral("no"));
        // Items come in insertion order, and importo_base is a decimal number, 35.5 here.
        Json voci = Json::parse(manda(QStringLiteral("get_listino_quote")).toStdString());
        QCOMPARE(voci.size(), size_t(2));
        QCOMPARE(voci[0]["nome_quota"].get<std::string>(), std::string("Quota Giovani"));
        QCOMPARE(voci[0]["importo_base"].get<double>(), 35.5);
        QCOMPARE(voci[1]["nome_quota"].get<std::string>(), std::string("Quota Adulti"));
        const qint64 voce = voci[0]["id_listino"].get<qint64>();

        QCOMPARE(manda(QStringLiteral("crea_anno_contabile||Listino A||None||0.0||0.0")), QStringLiteral("ok"));
        QCOMPARE(manda(QStringLiteral("crea_anno_contabile||Listino B||None||0.0||0.0")), QStringLiteral("ok"));
        const Json a = anni();
        // The two newest years, A created before B.
        const qint64 annoA = a[a.size() - 2]["id_anno"].get<qint64>(), annoB = a.back()["id_anno"].get<qint64>();
        {
            // Puts one fee row for card 12345 and this item into each year directly, at 3550
            // cents. The edit below must rename only the row of the year it is given.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("listino"));
            db.setDatabaseName(s.server.percorsoDatabase());
            QVERIFY(db.open());
            for (qint64 anno : {annoA, annoB}) {
                QSqlQuery q(db);
                q.prepare("INSERT INTO quote_arcieri (id_anno, tessera, id_listino, nome_quota, importo_dovuto)"
                          " VALUES (?, '12345', ?, 'Quota Giovani', 3550)");
                q.addBindValue(anno);
                q.addBindValue(voce);
                QVERIFY(q.exec());
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("listino"));
        // Renames the item to Quota Ragazzi with base 40. The last field, year A, limits which fee
        // rows are renamed.
        QCOMPARE(manda(QStringLiteral("modifica_voce_listino||%1||Quota Ragazzi||40||%2").arg(voce).arg(annoA)),
                 QStringLiteral("ok"));
        // A non-numeric amount and an unknown item id are both refused.
        QCOMPARE(manda(QStringLiteral("modifica_voce_listino||%1||Quota||x||%2").arg(voce).arg(annoA)), QStringLiteral("no"));
        QCOMPARE(manda(QStringLiteral("modifica_voce_listino||99999||Quota||1||%1").arg(annoA)), QStringLiteral("no"));
        voci = Json::parse(manda(QStringLiteral("get_listino_quote")).toStdString());
        QCOMPARE(voci[0]["nome_quota"].get<std::string>(), std::string("Quota Ragazzi"));
        QCOMPARE(voci[0]["importo_base"].get<double>(), 40.0);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("listino"));
            db.setDatabaseName(s.server.percorsoDatabase());
            QVERIFY(db.open());
            QSqlQuery q(db);
            // Ordered by id_quota, year A's row comes first and is renamed, while year B's keeps
            // the old name. The rows are deleted afterwards so card 12345 starts the next slot
            // with no fees.
            QVERIFY(q.exec("SELECT id_anno, nome_quota FROM quote_arcieri WHERE tessera = '12345' ORDER BY id_quota"));
            QVERIFY(q.next());
            QCOMPARE(q.value(1).toString(), QStringLiteral("Quota Ragazzi"));
            QVERIFY(q.next());
            QCOMPARE(q.value(1).toString(), QStringLiteral("Quota Giovani"));
            QVERIFY(q.exec("DELETE FROM quote_arcieri WHERE tessera = '12345'"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("listino"));
        // Deleting twice gives ok then no. The other item is removed too, which leaves the price
        // list empty.
        QCOMPARE(manda(QStringLiteral("elimina_voce_listino||%1").arg(voce)), QStringLiteral("ok"));
        QCOMPARE(manda(QStringLiteral("elimina_voce_listino||%1").arg(voce)), QStringLiteral("no"));
        QCOMPARE(Json::parse(manda(QStringLiteral("get_listino_quote")).toStdString()).size(), size_t(1));
        QCOMPARE(manda(QStringLiteral("elimina_voce_listino||%1").arg(voci[1]["id_listino"].get<qint64>())), QStringLiteral("ok"));
    }

    // Fee rows by card, year and item: assign (again: updates), edit, delete, the paid
    // total from linked income; the import takes the previous year's item rows less the
    // excluded items and the carried-over rest.
    void quoteArcieriEImportazione()
    {
        // Adds Quota Giovani again; its id is the last one listed.
        QCOMPARE(manda(QStringLiteral("aggiungi_voce_listino||Quota Giovani||35.5")), QStringLiteral("ok"));
        const Json voci = Json::parse(manda(QStringLiteral("get_listino_quote")).toStdString());
        const qint64 voce = voci.back()["id_listino"].get<qint64>();
        QCOMPARE(manda(QStringLiteral("crea_anno_contabile||Quote A||None||0.0||0.0")), QStringLiteral("ok"));
        const qint64 annoA = anni().back()["id_anno"].get<qint64>();
        // The fields are year, card, item id (0 for none) and amount due. 12345 gets one row for
        // the item and one row with no item.
        QCOMPARE(manda(QStringLiteral("imposta_quota_arciere||%1||12345||%2||30").arg(annoA).arg(voce)), QStringLiteral("ok"));
        QCOMPARE(manda(QStringLiteral("imposta_quota_arciere||%1||12345||0||20").arg(annoA)), QStringLiteral("ok"));
        QCOMPARE(manda(QStringLiteral("imposta_quota_arciere||%1||67890||%2||12.5").arg(annoA).arg(voce)), QStringLiteral("ok"));
        // Assigning the same card, year and item again updates the row instead of adding one, so
        // the year ends with three rows.
        QCOMPARE(manda(QStringLiteral("imposta_quota_arciere||%1||67890||%2||12.5").arg(annoA).arg(voce)), QStringLiteral("ok"));
        // Refused: an unreadable amount, an unknown year, an unknown item, and editing or deleting
        // a fee of card 55555, which has none.
        for (const QString &rifiutato : {QStringLiteral("imposta_quota_arciere||%1||12345||%2||abc").arg(annoA).arg(voce),
                                         QStringLiteral("imposta_quota_arciere||99999||12345||%1||1").arg(voce),
                                         QStringLiteral("imposta_quota_arciere||%1||12345||99999||1").arg(annoA),
                                         QStringLiteral("modifica_quota_assegnata||55555||%1||0||1").arg(annoA),
                                         QStringLiteral("elimina_quota_arciere||55555||%1||0").arg(annoA)})
            QCOMPARE(manda(rifiutato), QStringLiteral("no"));
        // A 50 income linked to 12345 counts as paid; the 9 expense linked to the same card does
        // not.
        QCOMPARE(manda(QStringLiteral("aggiungi_movimento||%1||2025-03-05||Quote||x||50.0||Entrata||Contanti||12345||[]").arg(annoA)).toLongLong() > 0, true);
        QCOMPARE(manda(QStringLiteral("aggiungi_movimento||%1||2025-03-05||Varie||x||9.0||Uscita||Contanti||12345||[]").arg(annoA)).toLongLong() > 0, true);
        Json righe = Json::parse(manda(QStringLiteral("get_quote_arcieri||%1").arg(annoA)).toStdString());
        QCOMPARE(righe.size(), size_t(3));
        // Compares the whole first row. Fee amounts are doubles here (30.0, 50.0), unlike the
        // movement list, and totale_pagato 50.0 comes from the income alone.
        QCOMPARE(righe[0].dump(), Json::parse(QStringLiteral(R"({"tessera":"12345","id_listino":%1,"nome_quota":"Quota Giovani",)"
                                                             R"("importo_dovuto":30.0,"totale_pagato":50.0})").arg(voce).toStdString()).dump());
        // The row assigned with item 0 has null id_listino and nome_quota.
        QVERIFY(righe[1]["id_listino"].is_null() && righe[1]["nome_quota"].is_null());
        // 67890's row stays at 12.5 despite the repeated assignment, and nothing is paid against
        // it.
        QCOMPARE(righe[2]["importo_dovuto"].get<double>(), 12.5);
        QCOMPARE(righe[2]["totale_pagato"].get<double>(), 0.0);
        // modifica_quota_assegnata and elimina_quota_arciere take the card first and then year and
        // item, the reverse of imposta_quota_arciere.
        QCOMPARE(manda(QStringLiteral("modifica_quota_assegnata||67890||%1||%2||15").arg(annoA).arg(voce)), QStringLiteral("ok"));
        // Removes 12345's row with no item. What remains is its item row and 67890's row, now at
        // 15.
        QCOMPARE(manda(QStringLiteral("elimina_quota_arciere||12345||%1||0").arg(annoA)), QStringLiteral("ok"));
        righe = Json::parse(manda(QStringLiteral("get_quote_arcieri||%1").arg(annoA)).toStdString());
        QCOMPARE(righe.size(), size_t(2));
        QCOMPARE(righe[1]["importo_dovuto"].get<double>(), 15.0);

        // A second item, then the next year: "Riporto Contabile" rows come with the year;
        // the import skips the excluded item.
        QCOMPARE(manda(QStringLiteral("aggiungi_voce_listino||Quota Adulti||80")), QStringLiteral("ok"));
        const qint64 adulti = Json::parse(manda(QStringLiteral("get_listino_quote")).toStdString()).back()["id_listino"].get<qint64>();
        // 12345 also owes 80 for Quota Adulti in year A.
        QCOMPARE(manda(QStringLiteral("imposta_quota_arciere||%1||12345||%2||80").arg(annoA).arg(adulti)), QStringLiteral("ok"));
        // Creating B from A adds the carried rows at once, before any import.
        QCOMPARE(manda(QStringLiteral("crea_anno_contabile||Quote B||%1||0.0||0.0").arg(annoA)), QStringLiteral("ok"));
        const qint64 annoB = anni().back()["id_anno"].get<qint64>();
        // An exclusion list that is not a list of ids is refused.
        QCOMPARE(manda(QStringLiteral("importa_quote_anno_precedente||%1||%2||[x]").arg(annoB).arg(annoA)), QStringLiteral("no"));
        // Copies A's item rows into B except those of Quota Adulti.
        QCOMPARE(manda(QStringLiteral("importa_quote_anno_precedente||%1||%2||[%3]").arg(annoB).arg(annoA).arg(adulti)), QStringLiteral("ok"));
        righe = Json::parse(manda(QStringLiteral("get_quote_arcieri||%1").arg(annoB)).toStdString());
        QStringList viste;
        for (const Json &r : righe)
            viste << QStringLiteral("%1 %2 %3").arg(QString::fromStdString(r["tessera"].get<std::string>()),
                                                     r["nome_quota"].is_null() ? QStringLiteral("-") : QString::fromStdString(r["nome_quota"].get<std::string>()))
                         .arg(r["importo_dovuto"].get<double>());
        // Sorted so the check does not depend on the order of the reply.
        viste.sort();
        // 12345 owed 30 + 80 and paid 50, so 60 is carried; 67890 owed 15 and paid nothing, so 15
        // is carried. The copied item rows are the two Quota Giovani rows, since Adulti was
        // excluded.
        QCOMPARE(viste, (QStringList{QStringLiteral("12345 Quota Giovani 30"), QStringLiteral("12345 Riporto Contabile 60"),
                                     QStringLiteral("67890 Quota Giovani 15"), QStringLiteral("67890 Riporto Contabile 15")}));
        // Importing again adds nothing twice.
        QCOMPARE(manda(QStringLiteral("importa_quote_anno_precedente||%1||%2||[]").arg(annoB).arg(annoA)), QStringLiteral("ok"));
        // With no exclusions, the second import adds only the Adulti row skipped before, giving
        // five rows; rows already present are not copied twice.
        QCOMPARE(Json::parse(manda(QStringLiteral("get_quote_arcieri||%1").arg(annoB)).toStdString()).size(), size_t(5));
    }

    void altreConnessioniAvvisate()
    {
        QStringList ricevuti;
        // A second connection, logged in as 100008, stores every text the server pushes to it.
        auto altra = std::make_shared<Connessione>([&](const QString &t) { ricevuti << t; },
                                                   s.server.indirizzo().toString());
        // As in the rights test, collega's result is false when the login succeeds.
        QVERIFY(!QCoro::waitFor(prova::collega(altra, QStringLiteral("100008"), QStringLiteral("admin123"))));
        QCOMPARE(manda(QStringLiteral("crea_anno_contabile||Avvisato||None||0.0||0.0")), QStringLiteral("ok"));
        // QTRY_VERIFY keeps handling events while it waits, so the server's push can reach the
        // callback.
        QTRY_VERIFY(ricevuti.join(' ').contains(QStringLiteral("Aggiornamento_contabilita")));
        // Stops the connection before ricevuti, which the callback holds by reference, goes out of
        // scope.
        QCoro::waitFor(altra->stop());
    }

    // The server took amounts the application refuses (12.345, 1000000, a price below
    // zero): it refuses them on every command that carries one, stores nothing, and logs the
    // application's own reason; what the forms send is taken.
    void guasto_importiComeLApplicazione_data()
    {
        // Each row gives a command with placeholders and the log reason expected for a refusal; an
        // empty reason means the command must be taken.
        QTest::addColumn<QString>("comando");
        QTest::addColumn<QString>("motivo");   // "" = taken
        const QString decimali = QStringLiteral("Inserisci al massimo due decimali (es. 12,50).");
        const QString massimo = QStringLiteral("L'importo massimo è € 999999,99.");
        // {anno}, {mov} and {voce} are filled in by the test function once those records exist; %1
        // takes the amount.
        const QString movimento = QStringLiteral("aggiungi_movimento||{anno}||2025-03-05||Luce||x||%1||Uscita||Contanti||None||[]");
        const QString modifica = QStringLiteral("modifica_dettagli_movimento||{mov}||2025-03-05||Luce||x||%1||Uscita||Contanti||None");
        QTest::newRow("movimento, tre decimali") << movimento.arg("12.345") << decimali;
        QTest::newRow("movimento, oltre il massimo") << movimento.arg("1000000") << massimo;
        // 999999.99 is the largest amount taken; 12.340 has a third decimal, but it is zero, so it
        // is taken as well.
        QTest::newRow("movimento, il massimo") << movimento.arg("999999.99") << "";
        QTest::newRow("movimento, zeri oltre i centesimi") << movimento.arg("12.340") << "";
        QTest::newRow("modifica, tre decimali") << modifica.arg("12.345") << decimali;
        QTest::newRow("modifica, negativo") << modifica.arg("-5") << QStringLiteral("Inserisci un importo superiore a 0.");
        // 22 digits get the maximum-amount reason, like 1000000.
        QTest::newRow("modifica, ventidue cifre") << modifica.arg("1234567890123456789012") << massimo;
        // Item None assigns a fee with no item; only the amount is out of range.
        QTest::newRow("quota, oltre il massimo") << "imposta_quota_arciere||{anno}||12345||None||1000000" << massimo;
        QTest::newRow("quota modificata, tre decimali") << "modifica_quota_assegnata||12345||{anno}||None||1.005" << decimali;
        QTest::newRow("listino, negativo") << "aggiungi_voce_listino||Sconto||-5" << QStringLiteral("L'importo non può essere negativo.");
        // Zero is taken for a price list item.
        QTest::newRow("listino, zero") << "aggiungi_voce_listino||Omaggio||0.0" << "";
        QTest::newRow("listino modificato, oltre il massimo") << "modifica_voce_listino||{voce}||Quota||1000000||{anno}" << massimo;
        QTest::newRow("saldi, tre decimali") << "modifica_saldi_iniziali||{anno}||0.001||0.0" << decimali;
    }
    void guasto_importiComeLApplicazione()
    {
        QFETCH(QString, comando);
        QFETCH(QString, motivo);
        // Each row works in its own year, named after its data tag, so rows never see each other's
        // records.
        const QString nome = QStringLiteral("Importi ") + QTest::currentDataTag();
        QCOMPARE(manda(QStringLiteral("crea_anno_contabile||%1||None||0.0||0.0").arg(nome)), QStringLiteral("ok"));
        qint64 anno = 0;
        for (const Json &a : anni())
            if (a["nome_anno"] == nome.toStdString())
                anno = a["id_anno"].get<qint64>();
        QVERIFY(anno > 0);
        // A movement, a fee row for 12345 and a price item are made first, so every command has
        // something to change.
        const QString mov = manda(QStringLiteral("aggiungi_movimento||%1||2025-03-01||Luce||x||10.0||Uscita||Contanti||None||[]").arg(anno));
        QVERIFY(mov.toLongLong() > 0);
        QCOMPARE(manda(QStringLiteral("imposta_quota_arciere||%1||12345||None||30.0").arg(anno)), QStringLiteral("ok"));
        QCOMPARE(manda(QStringLiteral("aggiungi_voce_listino||Quota %1||20.0").arg(nome)), QStringLiteral("ok"));
        qint64 voce = 0;
        for (const Json &v : Json::parse(manda(QStringLiteral("get_listino_quote")).toStdString()))
            if (v["nome_quota"] == ("Quota " + nome).toStdString())
                voce = v["id_listino"].get<qint64>();
        QVERIFY(voce > 0);
        comando.replace("{anno}", QString::number(anno)).replace("{mov}", mov).replace("{voce}", QString::number(voce));
        // Takes the raw replies of all four lists. A refused command must leave them all equal; a
        // taken one must change at least one.
        const auto stato = [&] {
            return QStringList{manda(QStringLiteral("get_movimenti_contabili||%1").arg(anno)),
                               manda(QStringLiteral("get_quote_arcieri||%1").arg(anno)), manda(QStringLiteral("get_listino_quote")),
                               manda(QStringLiteral("get_anni_contabili"))};
        };
        const QStringList prima = stato();
        QStringList registro;
        // Collects only the log lines emitted while this one command runs; disconnecting right
        // after keeps later requests out.
        const QMetaObject::Connection c =
            connect(&s.server, &srv::Server::rigaRegistro, this, [&](const QString &riga) { registro << riga; });
        const QString risposta = manda(comando);
        disconnect(c);
        // The expected log tail is the command name, " rifiutato: " and the reason, for example
        // "aggiungi_movimento rifiutato: Inserisci al massimo due decimali (es. 12,50)."
        const QString rifiuto = comando.section(QStringLiteral("||"), 0, 0) + QStringLiteral(" rifiutato: ") + motivo;
        if (motivo.isEmpty()) {
            // A taken command answers ok, or the new id when it adds a movement.
            QVERIFY2(risposta == QLatin1String("ok") || risposta.toLongLong() > 0, qPrintable(risposta));
            QVERIFY(stato() != prima);
        } else {
            QCOMPARE(risposta, QStringLiteral("no"));
            QCOMPARE(stato(), prima);
            // Matched with endsWith, since the log line may carry text before the command name.
            QVERIFY2(std::any_of(registro.cbegin(), registro.cend(), [&](const QString &r) { return r.endsWith(rifiuto); }),
                     qPrintable(registro.join('\n')));
        }
    }

    // One row per archer added in initTestCase; only 100008 is expected to be admitted.
    void atletaEIstruttoreRifiutati_data()
    {
        QTest::addColumn<QString>("tessera");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("ammesso");
        QTest::newRow("atleta") << "100001" << "atleta123" << false;
        QTest::newRow("istruttore") << "100002" << "istruttore123" << false;
        QTest::newRow("amministratore") << "100008" << "admin123" << true;
    }
    void atletaEIstruttoreRifiutati()
    {
        QFETCH(QString, tessera);
        QFETCH(QString, password);
        QFETCH(bool, ammesso);
        // A fresh connection logged in as the row's archer; texts pushed to it are ignored.
        auto c = std::make_shared<Connessione>([](const QString &) {}, s.server.indirizzo().toString());
        QVERIFY(!QCoro::waitFor(prova::collega(c, tessera, password)));
        // The year id is read on the session's own connection, so it is valid whichever archer the
        // row uses.
        const qint64 anno = anni()[0]["id_anno"].get<qint64>();
        const QStringList comandi = {
            QStringLiteral("get_anni_contabili"),
            QStringLiteral("get_movimenti_contabili||%1").arg(anno),
            QStringLiteral("modifica_saldi_iniziali||%1||1.0||1.0").arg(anno),
            QStringLiteral("crea_anno_contabile||Prova %1||None||0.0||0.0").arg(tessera),
            QStringLiteral("elimina_movimento||1"),
            QStringLiteral("elimina_anno_contabile||999"),
            QStringLiteral("get_categorie_contabili"),
            QStringLiteral("aggiungi_movimento||%1||2025-03-05||Utenze||||50.0||Uscita||Telematico||None||[]").arg(anno),
            QStringLiteral("modifica_dettagli_movimento||%1||2025-03-05||Utenze||||50.0||Uscita||Telematico||None").arg(m_movimento),
            QStringLiteral("carica_file_chunk||%1||%2||1_a.txt||1||1||YQ==").arg(m_movimento).arg(anno),
            QStringLiteral("elimina_foto_movimento||%1||%2").arg(m_movimento).arg(m_path),
            QStringLiteral("get_listino_quote"),
            QStringLiteral("aggiungi_voce_listino||Quota %1||10").arg(tessera),
        };
        // Downloads of a movement's files: the accountants only.
        const QString r = QCoro::waitFor(invia(c, QStringLiteral("scarica_allegato||") + m_path));
        // Downloads answer "No" for the two refused archers and something else for 100008.
        QCOMPARE(r == QLatin1String("No"), !ammesso);
        for (const QString &comando : comandi) {
            const QString r = QCoro::waitFor(invia(c, comando));
            if (ammesso && comando.startsWith(QLatin1String("carica_file_chunk")))
                continue;   // the movement belongs to another year
            // For the admitted archer any reply except "no" passes. elimina_movimento||1 may
            // answer no, since movement 1 need not exist.
            if (ammesso)
                QVERIFY2(r != QLatin1String("no") || comando.startsWith(QLatin1String("elimina_movimento")), qPrintable(comando));
            else
                QVERIFY2(r == QLatin1String("no"), qPrintable(comando));
        }
        // Stops this connection before the next data row makes another.
        QCoro::waitFor(c->stop());
    }

    // The year's list is written straight from the rows: the same bytes as the tree the
    // server built before, for texts with quotes, backslashes, controls, NUL, non-ASCII,
    // bytes that are not UTF-8, null fields and amounts as received; a year too long to
    // be sent at once is written as the socket takes it.
    void movimentiComeLAlbero_data()
    {
        // normali is how many plain movements are seeded before the difficult rows; 12000 makes
        // the list larger than 1 MiB.
        QTest::addColumn<int>("normali");
        QTest::newRow("breve") << 0;
        QTest::newRow("scritta a fette") << 12000;
    }
    void movimentiComeLAlbero()
    {
        QFETCH(int, normali);
        const QString nome = QStringLiteral("Difficile %1").arg(normali);
        QCOMPARE(manda(QStringLiteral("crea_anno_contabile||%1||None||0.0||0.0").arg(nome)), QStringLiteral("ok"));
        const qint64 anno = anni().back()["id_anno"].get<qint64>();
        // seminaMovimenti writes the plain rows directly into the server's file.
        if (normali > 0)
            QVERIFY(prova::seminaMovimenti(s.server.percorsoDatabase(), anno, normali));
        std::string atteso;
        // The difficult rows are inserted and the expected bytes built on the test's own
        // connection, before the server is asked for the list.
        sulFile([&](const QSqlDatabase &db) {
            QVERIFY(righeDifficili(db, anno));
            atteso = comeAlbero(db, anno);
        });
        // Checks that the large case is really over 1 << 20 bytes and that the short case is not
        // empty.
        QVERIFY(atteso.size() > (normali > 0 ? size_t(1) << 20 : 0));
        const QByteArray r = mandaUtf8(QStringLiteral("get_movimenti_contabili||%1").arg(anno));
        // Lengths are compared first, so a mismatch reports two sizes instead of megabytes of
        // text.
        QCOMPARE(r.size(), qsizetype(atteso.size()));
        // Compared as raw bytes, with no QString conversion on either side.
        QVERIFY(r == QByteArray::fromStdString(atteso));
        // And the next request on the connection after it.
        QCOMPARE(manda(QStringLiteral("get_movimenti_contabili||999999")), QStringLiteral("[]"));
    }

    // The list holds the rows as they were when it began: rows added and removed while it
    // is written change neither its length nor its bytes.
    void movimentiDiUnaSolaIstantanea()
    {
        // A separate year of 3000 seeded rows, so the list is long enough to be read in several
        // pieces.
        QCOMPARE(manda(QStringLiteral("crea_anno_contabile||Istantanea||None||0.0||0.0")), QStringLiteral("ok"));
        const qint64 anno = anni().back()["id_anno"].get<qint64>();
        QVERIFY(prova::seminaMovimenti(s.server.percorsoDatabase(), anno, 3000));
        sulFile([&](const QSqlDatabase &db) {
            const std::string prima = comeAlbero(db, anno);
            // Builds the stream with ArchivioContabilita on the test's own connection, not through
            // the server; its full length is known before any byte is read.
            const std::shared_ptr<srv::FlussoRisposta> f = srv::ArchivioContabilita(db).movimenti(anno);
            QVERIFY(f);
            QCOMPARE(f->lunghezza(), qsizetype(prima.size()));
            QByteArray fatto;
            // Reads a first piece of up to 4096 bytes, then deletes the even ids and adds the
            // difficult rows while the stream is still open.
            QVERIFY(f->prossimi(fatto, 4096));
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("DELETE FROM movimenti_contabili WHERE id_anno = %1 AND id_movimento % 2 = 0").arg(anno)));
            QVERIFY(righeDifficili(db, anno));
            // tutto appends the rest, and the whole must still equal the list taken before the
            // changes.
            QVERIFY(f->tutto(fatto));
            QVERIFY(fatto == QByteArray::fromStdString(prima));
            // A list built now differs from the old one, which shows the changes did reach the
            // table.
            QVERIFY(comeAlbero(db, anno) != prima);
            QByteArray oltre;
            // Reading after the end succeeds and yields no bytes.
            QVERIFY(f->prossimi(oltre, 10));
            QVERIFY(oltre.isEmpty());
        });
    }
};

// Q_OBJECT is declared in this .cpp, so the moc output is included at the end.
QTEST_MAIN(TestServerContabilita)
#include "tst_server.moc"
