// The one JSON decoder of outside text and the result type it returns.
#include "json.h"

#include "toolkit/esito.h"

#include <QCoroTask>
#include <QTest>

namespace {

// Returns `livelli` opening brackets, then `dentro`, then as many closing brackets. For example,
// annidato(3) gives "[[[]]]", which is a list nested three deep with nothing inside.
QByteArray annidato(int livelli, const char *dentro = "")
{
    return QByteArray(livelli, '[') + dentro + QByteArray(livelli, ']');
}

// Halves an even n and fails on an odd one, so the tests see both co_return roads of a valued
// Esito. dimezza(8) yields 4, and dimezza(7) yields the error "7 è dispari".
QCoro::Task<tk::Esito<int>> dimezza(int n)
{
    if (n % 2 != 0)
        co_return tk::Errore{QStringLiteral("%1 è dispari").arg(n)};
    co_return n / 2;
}

// Value-less form of the same pattern: success is returned as tk::riuscito and refusal as an
// Errore with the text "rifiutato".
QCoro::Task<tk::Esito<>> controlla(bool ok)
{
    if (!ok)
        co_return tk::Errore{QStringLiteral("rifiutato")};
    co_return tk::riuscito;
}

} // namespace

class TestJson : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the raw bytes, the kind asked of the decoder stored as an int, and either an
    // empty string or the expected start of the failure reason.
    void leggi_data()
    {
        QTest::addColumn<QByteArray>("testo");
        QTest::addColumn<int>("atteso");      // json::Atteso
        QTest::addColumn<QString>("errore");  // "" = decoded; else the start of the reason
        // The enum values are converted to int because the column is declared int, and leggi turns
        // them back with json::Atteso(atteso).
        const int valore = int(json::Atteso::Valore);
        const int oggetto = int(json::Atteso::Oggetto);
        const int lista = int(json::Atteso::Lista);
        QTest::newRow("oggetto") << QByteArray(R"({"b":1,"a":[2]})") << oggetto << "";
        QTest::newRow("lista") << QByteArray("[1,2]") << lista << "";
        QTest::newRow("numero come valore") << QByteArray("12") << valore << "";
        // The text parses in both of these rows, but a value of the wrong kind is still a failure
        // with its own reason.
        QTest::newRow("lista al posto di oggetto") << QByteArray("[]") << oggetto << "il JSON non è un oggetto";
        QTest::newRow("oggetto al posto di lista") << QByteArray("{}") << lista << "il JSON non è una lista";
        // Only the prefix of a parse failure is compared, since the text after "JSON non valido: "
        // is the parser's own reason.
        QTest::newRow("troncato") << QByteArray("{\"a\":") << oggetto << "JSON non valido: ";
        QTest::newRow("vuoto") << QByteArray() << valore << "JSON non valido: ";
        // The 64 and 65 rows bracket the depth limit: 64 nested lists pass and 65 are refused. The
        // object row shows that braces count toward the same limit.
        QTest::newRow("64 livelli") << annidato(64) << lista << "";
        QTest::newRow("65 livelli") << annidato(65) << lista << "JSON annidato oltre 64 livelli";
        QTest::newRow("oggetti 65 livelli") << QByteArray("{\"a\":").repeated(65) + "1" + QByteArray(65, '}')
                                             << oggetto << "JSON annidato oltre 64 livelli";
        // Fault mended: a value nested 100,000 deep overflowed the stack of the reader.
        QTest::newRow("guasto: 100000 livelli") << annidato(100000) << lista << "JSON annidato oltre 64 livelli";
        // Brackets inside strings, escaped quotes included, are text.
        QTest::newRow("parentesi nelle stringhe")
            << QByteArray("[\"") + QByteArray(200, '[') + "\\\"[[[\", \"\\\\\"]" << lista << "";
    }

    // Decodes each row with the asked kind, checks the verdict and the reason, and on success
    // checks that the value equals what Json::parse makes of the same bytes.
    void leggi()
    {
        QFETCH(QByteArray, testo);
        QFETCH(int, atteso);
        QFETCH(QString, errore);
        const tk::Esito<Json> r = json::leggi(testo, json::Atteso(atteso));
        // ok() must be true exactly when the row expects no error.
        QCOMPARE(r.ok(), errore.isEmpty());
        // The actual reason is printed on mismatch, so a wrong prefix shows what the decoder said.
        QVERIFY2(errore.isEmpty() ? r.errore().isEmpty() : r.errore().startsWith(errore), qPrintable(r.errore()));
        if (errore.isEmpty())
            QCOMPARE(r->dump(), Json::parse(testo).dump());
        // The optional form is the same decoder, of any kind.
        QString motivo;
        // decodifica takes a QString and reports through an out pointer. Its reason must equal
        // leggi's exactly, including the empty text on success.
        const std::optional<Json> o = json::decodifica(QString::fromUtf8(testo), &motivo);
        const tk::Esito<Json> qualsiasi = json::leggi(testo);
        QCOMPARE(o.has_value(), qualsiasi.ok());
        QCOMPARE(motivo, qualsiasi.errore());
    }

    // Decoding must keep key order, with z before a, keep 1 as an integer beside 2.5, and give
    // non-ASCII text back unchanged through codifica.
    void leggiTieneOrdineEInteri()
    {
        const tk::Esito<Json> r = json::leggi(QStringLiteral(R"({"z":1,"a":2.5,"n":"Niccolò"})"),
                                              json::Atteso::Oggetto);
        QVERIFY(r);
        QCOMPARE(json::codifica(*r), QStringLiteral(R"({"z":1,"a":2.5,"n":"Niccolò"})"));
        // A whole number in the text must stay integer-typed and not become a double.
        QVERIFY((*r)["z"].is_number_integer());
    }

    // The error road: the text travels, the value is never read; in coroutines as well.
    void esito()
    {
        // A success carries its value: -> reaches into it, and the rvalue valore() moves it out.
        tk::Esito<QString> buono(QStringLiteral("x"));
        QVERIFY(buono.ok());
        QVERIFY(buono.errore().isEmpty());
        QCOMPARE(buono->size(), 1);
        QCOMPARE(std::move(buono).valore(), QStringLiteral("x"));

        // An Errore converts straight into a failed Esito, and valoreOppure then gives the
        // fallback instead of a value.
        const tk::Esito<QString> cattivo = tk::Errore{QStringLiteral("risposta vuota")};
        QVERIFY(!cattivo);
        QCOMPARE(cattivo.errore(), QStringLiteral("risposta vuota"));
        QCOMPARE(cattivo.valoreOppure(QStringLiteral("predefinito")), QStringLiteral("predefinito"));

        // QCoro::waitFor runs the coroutine to its end before the result is checked.
        const tk::Esito<int> pari = QCoro::waitFor(dimezza(8));
        QVERIFY(pari);
        QCOMPARE(*pari, 4);
        const tk::Esito<int> dispari = QCoro::waitFor(dimezza(7));
        QVERIFY(!dispari);
        QCOMPARE(dispari.errore(), QStringLiteral("7 è dispari"));

        QVERIFY(QCoro::waitFor(controlla(true)).ok());
        const tk::Esito<> no = QCoro::waitFor(controlla(false));
        QVERIFY(!no);
        QCOMPARE(no.errore(), QStringLiteral("rifiutato"));

        // A default-made Esito is the same failure whatever it carries; success is said.
        const tk::Esito<int> nienteValore;
        const tk::Esito<> nienteVuoto;
        QVERIFY(!nienteValore);
        QVERIFY(!nienteVuoto);
        // The default-made reason is the same text whether the Esito holds an int or nothing.
        QCOMPARE(nienteVuoto.errore(), nienteValore.errore());
        QCOMPARE(nienteVuoto.errore(), QStringLiteral("nessun risultato"));
        const tk::Esito<> riuscito = tk::riuscito;
        QVERIFY(riuscito);
        QVERIFY(riuscito.errore().isEmpty());
        // tipoErrore() is 0 for a success.
        QCOMPARE(riuscito.tipoErrore(), 0);
    }
};

// QTEST_GUILESS_MAIN provides a core application and its event loop, which the coroutines above
// run on, without a GUI.
QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
