// Fields the server refuses: a separator "||" inside a text field (the fields after it
// move), values a command cannot take; each with the command's own refusal and nothing
// stored. A free text that is the last field is kept whole.
#include "prova_server.h"

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

// Every row runs on one server and one admin login, in table order, so accepted rows change data
// that later rows read.
class TestCampi : public QObject {
    Q_OBJECT
    AmbienteServer amb;
    std::unique_ptr<ClientProva> admin;
    // Placeholders in braces mapped to ids made in initTestCase; filled into commands by riempi.
    QHash<QString, QString> valori;

    // Replaces each key in t; with {mov} = 5, elimina_movimento||+{mov} becomes
    // elimina_movimento||+5. Keys share no text, so the hash's order does not matter.
    QString riempi(QString t) const
    {
        for (auto it = valori.begin(); it != valori.end(); ++it)
            t.replace(it.key(), it.value());
        return t;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(amb.avvia());
        // 3001 with A_ is the admin; 3002, with no roles, is the club member the movement and
        // quota rows name.
        amb.server.aggiungiArciere("3001", "pw", "A_", R"({"nome":"N","cognome":"C"})");
        amb.server.aggiungiArciere("3002", "pw", "", R"({"nome":"S","cognome":"O"})");
        admin = amb.clientConLogin("3001", "pw");
        QCOMPARE(risposta(*admin, "crea_anno_contabile||Anno||None||0.0||0.0"), QString("ok"));
        // Parsed without exceptions: a reply that is not JSON gives a discarded value, which fails
        // is_array below.
        const Json anni = Json::parse(risposta(*admin, "get_anni_contabili").toStdString(), nullptr, false);
        // Exactly one year, so anni[0] is the one just made.
        QVERIFY(anni.is_array() && anni.size() == 1);
        valori["{anno}"] = QString::number(anni[0]["id_anno"].get<qint64>());
        valori["{mov}"] = QString::number(amb.server.aggiungiMovimentoContabile(anni[0]["id_anno"].get<qint64>(), "2025-01-10",
                                                                               "Entrata", "Contanti", 1000, "Quote"));
        valori["{msg}"] = QString::number(amb.server.aggiungiMessaggioBacheca("Titolo", "Testo"));
        // The add command answers the new article's id, checked as positive below.
        valori["{articolo}"] = risposta(*admin, "aggiungi_articolo_magazzino||Arco||d||c||2");
        valori["{allegato}"] = QString::number(amb.server.aggiungiAllegato("3001", "A", "D", {QByteArray("i")}));
        valori["{voce}"] = "0";
        QVERIFY(valori["{articolo}"].toLongLong() > 0);
    }

    // Each command sent as the administrator; `lettura` shows what it would have stored.
    // A refused one answers `risposta` and leaves `lettura` as it was; one let through
    // (the boundary next to a refusal) changes it.
    void rifiuti_data()
    {
        QTest::addColumn<QString>("comando");
        QTest::addColumn<QString>("attesa");   // the refusal; empty: not refused
        // A read whose reply is taken before and after the command and compared.
        QTest::addColumn<QString>("lettura");
        const QString bacheca = "get_messaggi_bacheca||100||0||None";
        const QString movimenti = "get_movimenti_contabili||{anno}";
        const QString quote = "get_quote_arcieri||{anno}";
        const QString arcieri = "get_tessere";
        const QString inventario = "get_inventario";
        const QString allegati = "get_allegati_allenamenti_propri";
        // A separator inside a text field.
        QTest::newRow("messaggio, testo con ||") << "aggiungi_messaggio_bacheca||T||a || b||[]" << "no" << bacheca;
        QTest::newRow("messaggio, titolo con ||") << "aggiungi_messaggio_bacheca||T || x||b||[]" << "no" << bacheca;
        QTest::newRow("modifica messaggio, titolo con ||") << "modifica_messaggio_bacheca||{msg}||T || x||b" << "no" << bacheca;
        QTest::newRow("nuovo anno, nome con ||") << "crea_anno_contabile||A || B||None||0.0||0.0" << "no" << "get_anni_contabili";
        QTest::newRow("movimento, descrizione con ||")
            << "aggiungi_movimento||{anno}||2025-03-05||Varie||a||b||5.0||Uscita||Contanti||None||[]" << "no" << movimenti;
        // Refused whole: the first nine fields alone would make a valid movement of 5.0, which
        // must not be stored with the rest ignored.
        QTest::newRow("movimento, descrizione con || e campi") << "aggiungi_movimento||{anno}||2025-03-05||Varie||a||5.0||"
                                                                  "Uscita||Contanti||None||[]||6.0||Uscita||Contanti||None||[]"
                                                               << "no" << movimenti;
        // Likewise the first eight fields are a valid change, followed by four more.
        QTest::newRow("modifica movimento, descrizione con || e campi")
            << "modifica_dettagli_movimento||{mov}||2025-03-06||Varie||x||7.0||Uscita||Contanti||None||8.0||Uscita||Contanti||None"
            << "no" << movimenti;
        QTest::newRow("voce di listino, nome con ||") << "aggiungi_voce_listino||Quota || ridotta||10.0" << "no" << "get_listino_quote";
        // This command's refusal is Errore, not no.
        QTest::newRow("articolo, descrizione con ||") << "aggiungi_articolo_magazzino||Arco||a || b||c||1" << "Errore" << inventario;
        QTest::newRow("modifica articolo, categoria con ||") << "modifica_articolo_magazzino||{articolo}||Arco||d||c||x||3"
                                                             << "no" << inventario;
        QTest::newRow("allegato, descrizione con ||") << "aggiungi_allegato_allenamento||T||a || b||[]" << "no" << allegati;
        QTest::newRow("modifica allegato, titolo con ||") << "modifica_dettagli_allegato_allenamento||{allegato}||T || x||D||[]"
                                                          << "no" << allegati;
        QTest::newRow("nuovo arciere, nome con ||") << "new_arciere||Ma || rio||Rossi||4444" << "no" << arcieri;
        // Values.
        QTest::newRow("tessera con lettere") << "new_arciere||Mario||Rossi||12a" << "no" << arcieri;
        QTest::newRow("tessera come percorso") << "new_arciere||Mario||Rossi||../x" << "no" << arcieri;
        QTest::newRow("tessera con spazio") << "new_arciere||Mario||Rossi||12 3" << "no" << arcieri;
        // A leading zero is still digits only, so the card is created.
        QTest::newRow("tessera di sole cifre") << "new_arciere||Mario||Rossi||0123" << "" << arcieri;
        // A card the login would refuse could never log in.
        QTest::newRow("tessera più lunga di quelle del login")
            << "new_arciere||Mario||Rossi||12345678901234567" << "no" << arcieri;
        // Sixteen digits are created, so the bound lies between sixteen and seventeen.
        QTest::newRow("tessera lunga quanto quelle del login") << "new_arciere||Mario||Rossi||1234567890123456" << "" << arcieri;
        QTest::newRow("movimento negativo")
            << "aggiungi_movimento||{anno}||2025-03-05||Varie||x||-50.0||Uscita||Contanti||None||[]" << "no" << movimenti;
        QTest::newRow("movimento a zero")
            << "aggiungi_movimento||{anno}||2025-03-05||Varie||x||0.0||Uscita||Contanti||None||[]" << "no" << movimenti;
        // 0.01 is the smallest amount accepted; 0.0 and negatives are refused.
        QTest::newRow("movimento di un centesimo")
            << "aggiungi_movimento||{anno}||2025-03-05||Varie||x||0.01||Uscita||Contanti||None||[]" << "" << movimenti;
        QTest::newRow("movimento di un arciere sconosciuto")
            << "aggiungi_movimento||{anno}||2025-03-05||Quote||x||50.0||Entrata||Contanti||999999||[]" << "no" << movimenti;
        QTest::newRow("movimento di un arciere del club")
            << "aggiungi_movimento||{anno}||2025-03-05||Quote||x||50.0||Entrata||Contanti||3002||[]" << "" << movimenti;
        // 999999 is expected to be no archer of the club; 3002 was added in initTestCase.
        QTest::newRow("quota di un arciere sconosciuto") << "imposta_quota_arciere||{anno}||999999||{voce}||20.0" << "no" << quote;
        QTest::newRow("quota di un arciere del club") << "imposta_quota_arciere||{anno}||3002||{voce}||20.0" << "" << quote;
        // Mended: a change took what the creating command refuses.
        const QString modifica = "modifica_dettagli_movimento||{mov}||2025-03-06||Quote||x||";
        // Each entry becomes one row: modifica + importo + ||Entrata||Contanti|| + tessera, so the
        // first reads
        // modifica_dettagli_movimento||{mov}||2025-03-06||Quote||x||7.0||Entrata||Contanti||999999.
        const struct {
            const char *riga, *importo, *tessera;
        } movimentiCambiati[] = {
            {"arciere sconosciuto", "7.0", "999999"},
            {"tessera con lettere", "7.0", "abc"},
            {"tessera con segno", "7.0", "+3002"},
            {"tessera con apice", "7.0", "3002' OR '1'='1"},
            {"importo a zero", "0.0", "3002"},
            {"importo negativo", "-5.0", "3002"},
            {"importo a zero senza arciere", "0", "None"},
        };
        for (const auto &c : movimentiCambiati)
            QTest::addRow("modifica movimento, %s", c.riga)
                << modifica + c.importo + "||Entrata||Contanti||" + c.tessera << "no" << movimenti;
        QTest::newRow("modifica movimento, categoria vuota")
            << "modifica_dettagli_movimento||{mov}||2025-03-06|| ||x||7.0||Entrata||Contanti||3002" << "no" << movimenti;
        // The two accepted changes differ from each other and from the state before, so each one
        // changes the reading as the check requires; a change equal to the current state would
        // fail it.
        QTest::newRow("modifica movimento, un centesimo e un arciere del club")
            << modifica + "0.01||Entrata||Contanti||3002" << "" << movimenti;
        QTest::newRow("modifica movimento, senza arciere") << modifica + "7.0||Uscita||Contanti||None" << "" << movimenti;
        QTest::newRow("quota a zero") << "imposta_quota_arciere||{anno}||3002||{voce}||0.0" << "no" << quote;
        QTest::newRow("quota negativa") << "imposta_quota_arciere||{anno}||3002||{voce}||-5" << "no" << quote;
        // These changes find a quota to change because the row assigning 20.0 to 3002 ran earlier.
        QTest::newRow("modifica quota a zero") << "modifica_quota_assegnata||3002||{anno}||{voce}||0.0" << "no" << quote;
        QTest::newRow("modifica quota negativa") << "modifica_quota_assegnata||3002||{anno}||{voce}||-5.0" << "no" << quote;
        QTest::newRow("modifica quota di un centesimo") << "modifica_quota_assegnata||3002||{anno}||{voce}||0.01" << "" << quote;
        // An id is digits only, in every area.
        QTest::newRow("id con segno") << "elimina_movimento||+{mov}" << "no" << movimenti;
        // Leading zeros are accepted and the movement {mov} is deleted, so this row must stay
        // after every row that changes {mov}.
        QTest::newRow("id con zeri davanti") << "elimina_movimento||0{mov}" << "" << movimenti;
    }
    void rifiuti()
    {
        QFETCH(QString, comando);
        QFETCH(QString, attesa);
        QFETCH(QString, lettura);
        // Each new_arciere row first asks for a new password, which must not be refused.
        if (comando.startsWith("new_arciere"))
            QVERIFY(risposta(*admin, "get_new_password") != "no");
        // The three requests go back to back on one connection, so the second reading sees the
        // command's effect.
        const QString prima = risposta(*admin, riempi(lettura));
        const QString r = risposta(*admin, riempi(comando));
        const QString dopo = risposta(*admin, riempi(lettura));
        // Accepted: the reply is neither refusal and the reading changed.
        if (attesa.isEmpty()) {
            QVERIFY2(r != "no" && r != "Errore", qPrintable(r));
            QVERIFY(dopo != prima);
        } else {
            // Refused: exactly this command's refusal, and an unchanged reading.
            QCOMPARE(r, attesa);
            QCOMPARE(dopo, prima);
        }
    }

    // A free text that is the command's last field keeps its separators.
    void testoInteroInFondo()
    {
        // The notice text after notifi keeps its || as part of one field.
        QCOMPARE(risposta(*admin, "notifi||Rossi Mario si e' iscritto/a a Campo || Borgo"), QString("ok"));
        // Checks what the server stored: the last element of its last notice.
        QCOMPARE(amb.server.notifiche().last().last(), QString("Rossi Mario si e' iscritto/a a Campo || Borgo"));
        // A single | is not a separator, so the text stays whole.
        QCOMPARE(risposta(*admin, "modifica_messaggio_bacheca||" + valori["{msg}"] + "||Titolo||a | b"), QString("ok"));
        // The listing holds the text unchanged.
        QVERIFY(risposta(*admin, "get_messaggi_bacheca||1||0||a | b").contains("\"testo\":\"a | b\""));
    }
};

QTEST_GUILESS_MAIN(TestCampi)
#include "tst_campi.moc"
