// The declared preference keys: defaults for absent and foreign values, and
// writes through the table landing under the keys the file has always used, so a
// file written by an earlier version still reads.
#include "preferenze.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

// Each test gets a new temporary file through init, so every declared preference starts out
// absent.
class TestPreferenze : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init can replace it for each test; the previous directory and its
    // file go when it is replaced.
    std::unique_ptr<QTemporaryDir> cartella;
    QString file;

private slots:
    // Points Preferenze at a new file in a new temporary directory before each test; the test
    // fails at once if the directory could not be made.
    void init()
    {
        cartella = std::make_unique<QTemporaryDir>();
        QVERIFY(cartella->isValid());
        file = cartella->filePath(QStringLiteral("preferenze.ini"));
        Preferenze::usaFile(file);
    }

    // After each test, an empty path is given so the preferences no longer point at this test's
    // file.
    void cleanup() { Preferenze::usaFile({}); }

    // With nothing stored, valore() gives the declared default, letto() gives nullopt and
    // contiene() is false. A Preferenza declared here with default 7 behaves the same way.
    void assenteDaIlPredefinito()
    {
        QCOMPARE(Preferenze::temaSelezionato.valore(), QStringLiteral("system"));
        QCOMPARE(Preferenze::salvaCredenziali.valore(), false);
        QCOMPARE(Preferenze::liteTessera.valore(), QString());
        QCOMPARE(Preferenze::salvaCredenziali.letto(), std::nullopt);
        QVERIFY(!Preferenze::arciereJson.contiene());
        const Preferenza<int> numero{"numero_prova", 7};
        QCOMPARE(numero.valore(), 7);
    }

    // Stored text that does not parse as the declared type leaves letto() empty and valore() at
    // the default. Examples are "forse" for a bool and "12a" for an int. contiene() still reports
    // the key as present.
    void valoreDiAltroTipoDaIlPredefinito()
    {
        QVERIFY(Preferenze::impostaTesto(QStringLiteral("salva_credenziali"), QStringLiteral("forse")));
        QVERIFY(Preferenze::impostaTesto(QStringLiteral("numero_prova"), QStringLiteral("12a")));
        QCOMPARE(Preferenze::salvaCredenziali.letto(), std::nullopt);
        QCOMPARE(Preferenze::salvaCredenziali.valore(), false);
        const Preferenza<int> numero{"numero_prova", 7};
        QCOMPARE(numero.valore(), 7);
        QVERIFY(Preferenze::salvaCredenziali.contiene());
    }

    // Each declared key, written through the table, read back from the file by
    // the key text of the stored format; then removed.
    void chiaviDelFileDiSempre()
    {
        // One row per declared key: its key text, closures that write and remove through the typed
        // preference, and the text expected in the file.
        struct Caso
        {
            const char *chiave;
            std::function<bool()> scrivi;
            std::function<bool()> rimuovi;
            QString attesoNelFile;
        };
        // p is captured by reference, which works because the Preferenze objects are static; v is
        // captured by value and is also the text expected in the file.
        const auto testo = [](const Preferenza<QString> &p, QString v) {
            return Caso{p.chiave, [&p, v] { return p.imposta(v); }, [&p] { return p.rimuovi(); }, v};
        };
        // Bool preferences are written as true and must appear in the file as the text "true".
        const auto vero = [](const Preferenza<bool> &p) {
            return Caso{p.chiave, [&p] { return p.imposta(true); }, [&p] { return p.rimuovi(); }, "true"};
        };
        const QList<Caso> casi{
            testo(Preferenze::arciereJson, QStringLiteral(R"({"nome":"Anna"})")),
            testo(Preferenze::ultimaModifica, QStringLiteral("S1")),
            testo(Preferenze::temaSelezionato, QStringLiteral("dark")),
            vero(Preferenze::terminiAccettati),
            vero(Preferenze::salvaCredenziali),
            testo(Preferenze::liteTessera, QStringLiteral("555")),
            testo(Preferenze::tokenNotificaInterno, QStringLiteral("tok")),
            vero(Preferenze::notificheAttive),
        };
        // The key texts are spelled out independently, in the same order as casi, so renaming a
        // declared chiave fails the comparison below.
        const QStringList chiavi{"arciere_json", "ultima_modifica", "tema_selezionato", "termini_accettati",
                                 "salva_credenziali", "lite_tessera", "token_notifica_interno", "notifiche_attive"};
        // A key added to one list and not the other stops the test here, before the index loops.
        QCOMPARE(casi.size(), chiavi.size());
        for (qsizetype i = 0; i < casi.size(); ++i) {
            QCOMPARE(QLatin1String(casi[i].chiave), chiavi[i]);
            QVERIFY2(casi[i].scrivi(), casi[i].chiave);
        }
        Preferenze::usaFile(file);   // read back from the file itself
        for (qsizetype i = 0; i < casi.size(); ++i) {
            // Reads the raw stored text by key and expects exactly what was written. After
            // removal, the key must no longer be found.
            QCOMPARE(Preferenze::testo(chiavi[i]), std::optional<QString>(casi[i].attesoNelFile));
            QVERIFY(casi[i].rimuovi());
            QVERIFY2(!Preferenze::contiene(chiavi[i]), casi[i].chiave);
        }
    }
};

QTEST_GUILESS_MAIN(TestPreferenze)
#include "tst_preferenze.moc"
