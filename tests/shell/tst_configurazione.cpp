// ConfigurazioneApp decoding and the version test.
#include "configurazione_app.h"

#include <QTest>

class TstConfigurazione : public QObject
{
    Q_OBJECT
private slots:
    void versione_data();
    void versione();
    void decodifica_data();
    void decodifica();
};

// Each row gives a server minimum and whether the module counts as obsolete against it; the rows
// expect the module's own version to compare equal to 4.0.3, so only minima above it are true.
void TstConfigurazione::versione_data()
{
    QTest::addColumn<QString>("minima");
    QTest::addColumn<bool>("obsoleta");
    QTest::newRow("4.0.4") << "4.0.4" << true;
    QTest::newRow("4.1") << "4.1" << true;
    QTest::newRow("5") << "5" << true;
    QTest::newRow("4.0.3.1") << "4.0.3.1" << true;
    QTest::newRow("4.0.3") << "4.0.3" << false;
    QTest::newRow("4.0.2") << "4.0.2" << false;
    QTest::newRow("4.0.3.0") << "4.0.3.0" << false;
    QTest::newRow("3.9.9") << "3.9.9" << false;
    // Missing parts count as zero, so "4.0" reads as 4.0.0, below 4.0.3.
    QTest::newRow("4.0") << "4.0" << false;
    QTest::newRow("3.99.99") << "3.99.99" << false;
    // Parts compare as numbers: 10 > 3 makes 4.0.10 higher, though "10" sorts before "3" as text.
    QTest::newRow("4.0.10 numeric not text") << "4.0.10" << true;
    // "x" counts as 0, giving 4.0.5, which is above 4.0.3.
    QTest::newRow("non-number part counts 0") << "4.x.5" << true;
    // The first part reads as 0, so 0.9.9 is below the module.
    QTest::newRow("non-number first part") << "x.9.9" << false;
    QTest::newRow("non-number last part") << "4.0.3.x" << false;
    // An empty minimum never marks the module obsolete.
    QTest::newRow("empty") << "" << false;
}

void TstConfigurazione::versione()
{
    QFETCH(QString, minima);
    QFETCH(bool, obsoleta);
    // versioneInferiore is true when its first argument is below its second, here the module's
    // version against the row's minimum.
    QCOMPARE(versioneInferiore(QString::fromLatin1(versioneModulo), minima), obsoleta);
}

// For invalid rows the last four columns only fill the row: decodifica returns before fetching
// them.
void TstConfigurazione::decodifica_data()
{
    QTest::addColumn<QString>("corpo");
    QTest::addColumn<bool>("valida");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("versione");   // "-" = absent
    QTest::addColumn<bool>("manutenzione");
    QTest::addColumn<QString>("titoloMessaggio");   // "-" = no message

    QTest::newRow("minimal") << R"({"host":"a.b","versione_minima":"4.0.0"})" << true << "a.b"
                             << "4.0.0" << false << "-";
    QTest::newRow("maintenance") << R"({"host":"a","versione_minima":"1","manutenzione":true})"
                                 << true << "a" << "1" << true << "-";
    // A null maintenance flag reads as false, while a non-boolean value such as "si" rejects the
    // whole body.
    QTest::newRow("maintenance null") << R"({"host":"a","versione_minima":"1","manutenzione":null})"
                                      << true << "a" << "1" << false << "-";
    QTest::newRow("message active")
        << R"({"host":"a","versione_minima":"1","messaggio":{"attivo":true,"titolo":"T","testo":"x"}})"
        << true << "a" << "1" << false << "T";
    QTest::newRow("message inactive")
        << R"({"host":"a","versione_minima":"1","messaggio":{"attivo":false,"titolo":"T"}})" << true
        << "a" << "1" << false << "-";
    QTest::newRow("message attivo missing")
        << R"({"host":"a","versione_minima":"1","messaggio":{"titolo":"T"}})" << true << "a" << "1"
        << false << "-";
    // Only the boolean true keeps the message; 1, absence or false drop it to no message.
    QTest::newRow("message attivo not exactly true")
        << R"({"host":"a","versione_minima":"1","messaggio":{"attivo":1,"titolo":"T"}})" << true
        << "a" << "1" << false << "-";
    QTest::newRow("message null") << R"({"host":"a","versione_minima":"1","messaggio":null})"
                                  << true << "a" << "1" << false << "-";
    // versione_minima may be absent, leaving versioneMinima empty, while a non-text value rejects
    // the body.
    QTest::newRow("no version (resume)") << R"({"host":"a"})" << true << "a" << "-" << false << "-";
    QTest::newRow("host missing") << R"({"versione_minima":"1"})" << false << "" << "" << false << "";
    QTest::newRow("host not text") << R"({"host":5,"versione_minima":"1"})" << false << "" << ""
                                   << false << "";
    QTest::newRow("version not text") << R"({"host":"a","versione_minima":4})" << false << "" << ""
                                      << false << "";
    QTest::newRow("maintenance not bool")
        << R"({"host":"a","versione_minima":"1","manutenzione":"si"})" << false << "" << "" << false
        << "";
    QTest::newRow("list") << R"([1,2])" << false << "" << "" << false << "";
    QTest::newRow("not json") << "<html>" << false << "" << "" << false << "";
    QTest::newRow("empty") << "" << false << "" << "" << false << "";
}

void TstConfigurazione::decodifica()
{
    QFETCH(QString, corpo);
    QFETCH(bool, valida);
    const ConfigurazioneApp::Esito esito = ConfigurazioneApp::decodifica(corpo);
    QCOMPARE(esito.configurazione.has_value(), valida);
    // A rejected body must still carry a non-empty error text.
    if (!valida) {
        QVERIFY(!esito.errore.isEmpty());
        return;
    }
    QFETCH(QString, host);
    QFETCH(QString, versione);
    QFETCH(bool, manutenzione);
    QFETCH(QString, titoloMessaggio);
    const ConfigurazioneApp &c = *esito.configurazione;
    QCOMPARE(c.host, host);
    // value_or maps an absent minimum onto the "-" used in the table.
    QCOMPARE(c.versioneMinima.value_or(QStringLiteral("-")), versione);
    QCOMPARE(c.manutenzione, manutenzione);
    // A kept message is compared by its "titolo" field; no message maps to "-".
    QCOMPARE(c.messaggio ? json::testo(*c.messaggio, "titolo") : QStringLiteral("-"), titoloMessaggio);
}

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TstConfigurazione)
#include "tst_configurazione.moc"
