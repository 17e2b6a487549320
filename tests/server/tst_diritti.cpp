// Rights the server keeps whatever a client sends: every role on every area's commands,
// the registration states of the athletes' records, and the training attachments an
// athlete reaches only through the instructor's assignments.
#include "prova_server.h"

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

// Minimal JSON record for each archer made in initTestCase and in fixture. The registration and
// attachment tests give their archers a record with an empty `vet` instead.
const char *recordBase = R"({"nome":"N","cognome":"C"})";
// This card number also appears literally as 4100 inside many command texts in aree() and in the
// fixture loans. initTestCase creates it as a plain archer with password "pw".
const QString atleta = "4100";   // the archer the staff commands act on

// A command of an area and the reply that refuses it; a command with no refusal only
// prepares the next one and is not checked.
struct ComandoArea {
    // Command sent as written, with its fields joined by "||". Before sending, ruoliPerArea
    // replaces every {…} key with the value from the row's fixture.
    QString testo;
    // The exact reply expected from a role that is not let in. A role that is let in must get a
    // reply that differs from it, from "no" and from "<nessuna risposta>". Downloads expect "No".
    // An empty value turns off every check on the command.
    QString rifiuto = "no";
};

// One permission area: its name selects the fixture branch, and `ruoli` decides the `ammesso`
// column of each data row.
struct Area {
    QString nome;
    QStringList ruoli;   // role tokens let in ("" = every logged-in archer)
    // The commands run in list order on one logged-in client. Later commands act on objects made
    // or changed by earlier ones in the same row.
    QList<ComandoArea> comandi;
};

// Every area with its commands, each written so that it succeeds for a role let in;
// {…} are filled from the row's fixture. Deleting commands come after their uses.
QList<Area> aree()
{
    // Empty refusal text given to get_new_password in "amministrazione", so its reply is never
    // compared. Only reset_password and the commands after it are checked.
    const QString prepara;
    // Placeholders used here are {t}, {anno}, {annoPrec}, {mov}, {fileMov}, {voce}, {articolo},
    // {foto}, {prestito}, {msg}, {fileMsg}, {gara}, {allegato}, {nuova} and {daTogliere}. A key
    // the fixture does not fill is sent unchanged.
    return {
        {"contabilita", {"A_", "C_"}, {
             {"get_anni_contabili"}, {"get_movimenti_contabili||{anno}"}, {"get_categorie_contabili"},
             {"get_quote_arcieri||{anno}"}, {"get_listino_quote"},
             {"crea_anno_contabile||Anno {t}||None||0.0||0.0"}, {"modifica_saldi_iniziali||{anno}||1.0||2.0"},
             {"aggiungi_movimento||{anno}||2025-03-05||Varie||x||5.0||Uscita||Contanti||None||[]"},
             {"modifica_dettagli_movimento||{mov}||2025-03-06||Varie||y||6.0||Uscita||Contanti||None"},
             {"carica_file_chunk||{mov}||{anno}||{t}.txt||1||1||YQ=="},
             {"scarica_allegato||{fileMov}", "No"}, {"get_totale_chunks||{fileMov}", "No"},
             {"scarica_allegato_chunk||{fileMov}||0", "No"}, {"elimina_foto_movimento||{mov}||{fileMov}"},
             {"aggiungi_voce_listino||Voce {t}||10.0"}, {"modifica_voce_listino||{voce}||Voce {t}||11.0||{anno}"},
             {"imposta_quota_arciere||{anno}||4100||{voce}||10.0"}, {"modifica_quota_assegnata||4100||{anno}||{voce}||12.0"},
             {"elimina_quota_arciere||4100||{anno}||{voce}"}, {"importa_quote_anno_precedente||{anno}||{annoPrec}||[]"},
             {"elimina_voce_listino||{voce}"}, {"elimina_movimento||{mov}"}, {"elimina_anno_contabile||{anno}"},
         }},
        {"magazzino", {"A_", "Gm_"}, {
             {"get_inventario"}, {"get_prestiti_magazzino"}, {"get_storico_articolo||{articolo}"},
             {"aggiungi_articolo_magazzino||Arco {t}||d||c||3"}, {"modifica_articolo_magazzino||{articolo}||Arco {t}||d||c||3"},
             {"carica_file_chunk_magazzino||{articolo}||{t}.jpg||1||1||YQ=="}, {"get_paths_immagini_articolo||{articolo}"},
             {"scarica_allegato||{foto}", "No"}, {"elimina_foto_magazzino||{articolo}||{foto}"},
             {"crea_prestito||{articolo}||4100||1||None"}, {"chiudi_prestito||{prestito}||1"},
             {"elimina_articolo_magazzino||{articolo}"},
         }},
        {"bacheca", {"A_", "Gb_"}, {
             {"aggiungi_messaggio_bacheca||T {t}||X||[]"}, {"modifica_messaggio_bacheca||{msg}||T||Y"},
             {"carica_file_chunk_bacheca||{msg}||{t}.txt||1||1||YQ=="}, {"elimina_allegato_bacheca||{msg}||{fileMsg}"},
             {"elimina_messaggio_bacheca||{msg}"},
         }},
        {"gare", {"A_", "Gg_"}, {
             {"get_vet_iscritti_gare"}, {"get_gare_from_arciere||4100"}, {"set_gare_from_arciere||4100||[]"},
             {"aggiungi_gara||{gara}||2"}, {"elimina_gara||{gara}"},
         }},
        {"istruttore", {"A_", "Am_"}, {
             {"get_allenamenti||4100"}, {"set_allenamenti||4100||[]"}, {"get_allenamenti_publici||4100"},
             {"set_note_dell_istruttore||4100||bm90YQ=="}, {"get_note_dell_istruttore||4100"}, {"get_arciere||4100"},
             {"get_foto_profilo_arciere_for_admin||4100"}, {"get_allegati_allenamenti_propri"},
             {"get_dati_allegato_allenamento||{allegato}"}, {"get_imagine_allegato_allenamento||{allegato}||0"},
             {"aggiungi_allegato_allenamento||T {t}||D||[]"}, {"modifica_dettagli_allegato_allenamento||{allegato}||T||D||[]"},
             {"elimina_allegato_allenamento||{allegato}"},
         }},
        {"atleti", {"A_", "Ga_"}, {
             {"get_new_password"}, {"new_arciere||Nome||Cognome||{nuova}"}, {"delate_arciere||{daTogliere}"},
         }},
        {"amministrazione", {"A_"}, {
             {"get_ruoli"}, {"set_ruoli||{}"}, {"set_scadenza_certificato_medico_atleta||4100||2027-01-01"},
             {"update_campi||Telefono||||||||"}, {"get_new_password", prepara}, {"reset_password||{daTogliere}"},
             {"login_admin||4100"},
         }},
        {"elenco arcieri", {"A_", "Am_", "Ga_", "Gm_", "C_"}, {{"get_tessere"}}},
        {"ogni arciere", {""}, {
             {"get_data"}, {"get_all"}, {"get_base"}, {"get_messaggi_bacheca||10||0||None"}, {"get_iscritti_gare"},
             {"get_riepilogo_contabile_utente"}, {"get_prestiti_utente"}, {"notifi||prova"},
             {"scarica_allegato||{fileMsg}", "No"},
         }},
    };
}

// Each role token paired with the card number of the archer holding it. Card 4000 has no token, so
// it is the plain athlete and appears as "atleta" in row names.
const QList<std::pair<QString, QString>> &ruoli()
{
    // Built once on first call; initTestCase and ruoliPerArea_data both iterate this same list.
    static const QList<std::pair<QString, QString>> r = {
        {"4000", ""}, {"4001", "A_"}, {"4002", "Am_"}, {"4003", "Gg_"},
        {"4004", "Ga_"}, {"4005", "Gb_"}, {"4006", "Gm_"}, {"4007", "C_"},
    };
    return r;
}

// The integer `chiave` of the first or last object of a JSON list reply; 0 when absent.
qint64 idIn(const QString &risposta, bool ultimo, const char *chiave)
{
    // Parsed with exceptions disabled, so a reply such as "no" or an empty text becomes a
    // discarded value. That value fails is_array and yields 0 instead of throwing.
    const Json l = Json::parse(risposta.toStdString(), nullptr, false);
    if (!l.is_array() || l.empty())
        return 0;
    // `ultimo` picks the last element, otherwise the first. The fixture reads the last year and
    // list entry as the one it just created; initTestCase reads the first year.
    const Json &o = ultimo ? l.back() : l.front();
    // A non-object element, a missing key or a non-integer value all give 0. ruoliPerArea rejects
    // 0 so that a failed setup is not taken for a refusal.
    return o.is_object() && o.contains(chiave) && o[chiave].is_number_integer() ? o[chiave].get<qint64>() : 0;
}

} // namespace

// One server environment serves every test function and data row. Objects and archers pile up
// across rows, which is why names and card numbers are made unique with `riga`.
class TestDiritti : public QObject {
    Q_OBJECT
    AmbienteServer amb;
    // Client logged in as card 4001, which holds "A_". It is created in initTestCase and used only
    // to build fixtures, whatever role the row tests.
    std::unique_ptr<ClientProva> admin;
    // Id of the "Precedente" year made in initTestCase; it fills {annoPrec} for
    // importa_quote_anno_precedente.
    qint64 annoPrecedente = 0;
    // Counter shared by fixture, statoIscrizione and allegatiDalleAssegnazioni. Every use
    // increments it, so texts, card numbers and year names never repeat between rows.
    int riga = 0;

    // Fresh objects of the area, made by the administrator, with the row's texts.
    QHash<QString, QString> fixture(const QString &area, const QString &tessera)
    {
        QHash<QString, QString> f;
        // Pre-increment, so the first fixture gets "r1"; later uses of `riga` in the same call see
        // that same value.
        const QString t = QString("r%1").arg(++riga);
        f["{t}"] = t;
        if (area == "contabilita") {
            f["{annoPrec}"] = QString::number(annoPrecedente);
            // The reply is not checked; the new year's id is read back from the list on the next
            // line.
            risposta(*admin, "crea_anno_contabile||Anno " + t + "||None||0.0||0.0");
            const qint64 anno = idIn(risposta(*admin, "get_anni_contabili"), true, "id_anno");
            f["{anno}"] = QString::number(anno);
            // The movement is created directly on the server object, not through a command, so it
            // exists even before any role is tested.
            const qint64 mov = amb.server.aggiungiMovimentoContabile(anno, "2025-01-10", "Entrata", "Contanti", 1000, "Quote");
            f["{mov}"] = QString::number(mov);
            // Single-chunk upload (chunk 1 of 1). {fileMov} is composed from the movement id here,
            // not taken from any reply.
            risposta(*admin, QString("carica_file_chunk||%1||%2||f.txt||1||1||YQ==").arg(mov).arg(anno));
            f["{fileMov}"] = QString("contabilita/%1/f.txt").arg(mov);
            risposta(*admin, "aggiungi_voce_listino||Voce " + t + "||10.0");
            // Last entry of the price list after adding "Voce r<n>"; its id fills {voce} for the
            // quote commands.
            f["{voce}"] = QString::number(idIn(risposta(*admin, "get_listino_quote"), true, "id_listino"));
        } else if (area == "magazzino") {
            // The raw reply text of the add command is used directly as the article id, and
            // ruoliPerArea later checks that it parses to a positive number.
            const QString articolo = risposta(*admin, "aggiungi_articolo_magazzino||Arco " + t + "||d||c||3");
            f["{articolo}"] = articolo;
            risposta(*admin, QString("carica_file_chunk_magazzino||%1||f.jpg||1||1||YQ==").arg(articolo));
            f["{foto}"] = QString("magazzino/%1/f.jpg").arg(articolo);
            risposta(*admin, QString("crea_prestito||%1||4100||1||None").arg(articolo));
            // The loan id comes from the first entry of the article's history, which the line
            // above has just filled with one loan to 4100.
            f["{prestito}"] = QString::number(idIn(risposta(*admin, "get_storico_articolo||" + articolo), false, "id_prestito"));
        } else if (area == "bacheca" || area == "ogni arciere") {
            const qint64 msg = amb.server.aggiungiMessaggioBacheca("M " + t, "testo");
            f["{msg}"] = QString::number(msg);
            risposta(*admin, QString("carica_file_chunk_bacheca||%1||f.txt||1||1||YQ==").arg(msg));
            f["{fileMsg}"] = QString("bacheca/%1/f.txt").arg(msg);
        } else if (area == "gare") {
            f["{gara}"] = "G" + t;
            // The race is put in the server's calendar by name, and aggiungi_gara then refers to
            // it through {gara}, e.g. "Gr7".
            amb.server.aggiungiGaraCalendario("G" + t, "01/06/2027", "Campo", "18 m", "04001 - Club");
        } else if (area == "istruttore") {
            // The attachment belongs to the card being tested, so the instructor commands in this
            // row act on an attachment of the client's own card.
            f["{allegato}"] = QString::number(amb.server.aggiungiAllegato(tessera, "A " + t, "", {QByteArray("img")}));
        } else if (area == "atleti" || area == "amministrazione") {
            // Unused card number for new_arciere, e.g. 5003 when `riga` is 3.
            f["{nuova}"] = QString::number(5000 + riga);
            // Archer created just for this row, e.g. 6003, so that delate_arciere or
            // reset_password has a fresh target each time.
            f["{daTogliere}"] = QString::number(6000 + riga);
            amb.server.aggiungiArciere(f["{daTogliere}"], "pw", "", recordBase);
        }
        return f;
    }

private slots:
    void initTestCase()
    {
        // Every later step needs the running server, so the whole test case stops here if it fails
        // to start.
        QVERIFY(amb.avvia());
        for (const auto &[tessera, r] : ruoli())
            amb.server.aggiungiArciere(tessera, "pw", r, recordBase);
        amb.server.aggiungiArciere(atleta, "pw", "", recordBase);
        // Must come after the archers are created, since it logs in as 4001.
        admin = amb.clientConLogin("4001", "pw");
        QCOMPARE(risposta(*admin, "crea_anno_contabile||Precedente||None||0.0||0.0"), QString("ok"));
        // Only one year exists at this point, so the first entry of the list is the one just made.
        annoPrecedente = idIn(risposta(*admin, "get_anni_contabili"), false, "id_anno");
        QVERIFY(annoPrecedente > 0);
    }

    // Each role on each area: a role let in runs every command, any other role is
    // refused every one of them.
    void ruoliPerArea_data()
    {
        QTest::addColumn<QString>("tessera");
        QTest::addColumn<QString>("area");
        QTest::addColumn<bool>("ammesso");
        for (const Area &a : aree())
            for (const auto &[tessera, r] : ruoli()) {
                // An area whose list holds "" lets in every role, including card 4000.
                const bool ammesso = a.ruoli.contains("") || a.ruoli.contains(r);
                // Row names read like "Gg_ gare" or "atleta contabilita"; there is one row per
                // area and role, so 9 × 8 rows.
                QTest::addRow("%s %s", qPrintable(r.isEmpty() ? "atleta" : r), qPrintable(a.nome)) << tessera << a.nome << ammesso;
            }
    }
    void ruoliPerArea()
    {
        QFETCH(QString, tessera);
        QFETCH(QString, area);
        QFETCH(bool, ammesso);
        // The fixture is built through the administrator before the tested client logs in. A
        // refused role therefore faces objects that really exist, and its refusal is not just a
        // lookup failure.
        const QHash<QString, QString> f = fixture(area, tessera);
        // Ids the fixture read back must be positive; keys the area's fixture does not fill are
        // skipped.
        for (const char *id : {"{anno}", "{mov}", "{voce}", "{articolo}", "{prestito}", "{msg}", "{allegato}"})
            QVERIFY2(!f.contains(id) || f.value(id).toLongLong() > 0, id);
        auto c = amb.clientConLogin(tessera, "pw");
        for (const Area &a : aree()) {
            // aree() is rebuilt here, and only the entry matching the row's area is run.
            if (a.nome != area)
                continue;
            for (const ComandoArea &comando : a.comandi) {
                QString testo = comando.testo;
                // Plain text replacement of each key; a key with an empty value would remove the
                // placeholder from the command.
                for (auto it = f.begin(); it != f.end(); ++it)
                    testo.replace(it.key(), it.value());
                // Every command is sent, even unchecked ones, because later commands depend on its
                // effect.
                const QString r = risposta(*c, testo);
                if (comando.rifiuto.isEmpty())
                    continue;
                // Rows let in fail on any refusal-like reply, while refused rows must match the
                // exact text. The commands keep running after a refusal, so each one is checked on
                // its own.
                if (ammesso)
                    QVERIFY2(r != comando.rifiuto && r != "no" && r != "<nessuna risposta>", qPrintable(testo + " -> " + r));
                else
                    QVERIFY2(r == comando.rifiuto, qPrintable(testo + " -> " + r));
            }
        }
    }

    // The registration state over the protocol: the staff's answer stored with their
    // own command, then the athlete's whole `vet` sent; what the record keeps.
    void statoIscrizione_data()
    {
        QTest::addColumn<QStringList>("memorizzata");   // entry and withdrawal answer of turn 1, none when empty
        // Turn 1 values of `partecipi` and `stato_disiscrizione` that the athlete sends in `vet`.
        QTest::addColumn<QStringList>("inviata");
        // What the record must hold afterwards in the same two places.
        QTest::addColumn<QStringList>("tenuta");
        const QString ol = "Arco Olimpico Seniores, Stato:";
        // An empty list makes statoIscrizione skip the staff's set_gare_from_arciere step.
        const QStringList nessuna;
        QTest::newRow("nuova iscrizione confermata da sé") << nessuna << QStringList{ol + "🟢", ""} << QStringList{ol + "⏳", ""};
        // The athlete sends an entry with no status; the record must end with ", Stato:⏳"
        // appended.
        QTest::newRow("nuova iscrizione senza stato") << nessuna << QStringList{"Arco Nudo Master", ""}
                                                      << QStringList{"Arco Nudo Master, Stato:⏳", ""};
        QTest::newRow("conferma dello staff tenuta") << QStringList{ol + "🟢", ""} << QStringList{ol + "⏳", ""}
                                                     << QStringList{ol + "🟢", ""};
        QTest::newRow("lista d'attesa tenuta con la nota")
            << QStringList{"Arco Nudo Seniores, Note: mattina, Stato:🟠", ""}
            << QStringList{"Arco Nudo Seniores, Note: mattina, Stato:🟢", ""}
            << QStringList{"Arco Nudo Seniores, Note: mattina, Stato:🟠", ""};
        // The staff's answer stays: the athlete leaves a registration only by withdrawing.
        QTest::newRow("iscrizione confermata cambiata resta") << QStringList{ol + "🟢", ""}
                                                              << QStringList{"Arco Nudo Seniores, Stato:🟢", ""}
                                                              << QStringList{ol + "🟢", ""};
        QTest::newRow("iscrizione in attesa cambiata torna in attesa") << QStringList{ol + "⏳", ""}
                                                                       << QStringList{"Arco Nudo Seniores, Stato:🟢", ""}
                                                                       << QStringList{"Arco Nudo Seniores, Stato:⏳", ""};
        // A withdrawal is sent as the entry prefixed "d:". The withdrawal answer the athlete
        // leaves empty must come back as "⏳".
        QTest::newRow("ritiro dell'atleta") << QStringList{ol + "🟢", ""} << QStringList{"d:" + ol + "🟢", ""}
                                            << QStringList{"d:" + ol + "🟢", "⏳"};
        QTest::newRow("ritiro con stati scritti da sé") << QStringList{ol + "⏳", ""} << QStringList{"d:" + ol + "🟢", "🟢"}
                                                        << QStringList{"d:" + ol + "⏳", "⏳"};
        QTest::newRow("risposta dello staff al ritiro tenuta") << QStringList{"d:" + ol + "🟢", "🟢"}
                                                               << QStringList{"d:" + ol + "🟢", "⏳"}
                                                               << QStringList{"d:" + ol + "🟢", "🟢"};
        QTest::newRow("nuova iscrizione dopo il ritiro") << QStringList{"d:" + ol + "🟢", "🟢"} << QStringList{ol + "🟢", ""}
                                                         << QStringList{ol + "⏳", ""};
        // A mark the athlete plants after the waiting one: one status, the waiting mark.
        QTest::newRow("marchio piantato su una nuova iscrizione") << nessuna << QStringList{ol + "🟢, Stato:", ""}
                                                                  << QStringList{ol + "⏳", ""};
        QTest::newRow("due stati su una nuova iscrizione") << nessuna << QStringList{ol + "⏳, Stato:🟢", ""}
                                                           << QStringList{ol + "⏳", ""};
        QTest::newRow("marchio piantato su un ritiro nuovo") << nessuna << QStringList{"d:" + ol + "🟢, Stato:", "🟢"}
                                                             << QStringList{"d:" + ol + "⏳", "⏳"};
        QTest::newRow("marchio piantato su un'iscrizione cambiata") << QStringList{ol + "⏳", ""}
                                                                    << QStringList{"Arco Nudo Seniores, Stato:🟢, Stato:", ""}
                                                                    << QStringList{"Arco Nudo Seniores, Stato:⏳", ""};
        QTest::newRow("marchio aggiunto alla stessa iscrizione") << QStringList{ol + "🟠", ""} << QStringList{ol + "🟠, Stato:🟢", ""}
                                                                 << QStringList{ol + "🟠", ""};
        // Emptying a turn that the staff confirmed does not remove it; the stored entry stays
        // unchanged.
        QTest::newRow("turno confermato svuotato dall'atleta resta") << QStringList{ol + "🟢", ""} << QStringList{"", ""}
                                                                     << QStringList{ol + "🟢", ""};
    }
    void statoIscrizione()
    {
        QFETCH(QStringList, memorizzata);
        QFETCH(QStringList, inviata);
        QFETCH(QStringList, tenuta);
        // Builds the same race each time, with two turns, of which only turn 1 varies, plus an
        // extra "extra" field. The expected and actual objects are compared as dumped text of
        // ordered JSON, so key order and the extra field must both survive storage.
        const auto gara = [](const QStringList &turno) {
            return Json{{"data", "01/06/2027"}, {"luogo", "Campo (Borgo)"}, {"tipo", "18 m"}, {"codice", "D0101"},
                        {"societa", ""}, {"turni", 2}, {"partecipi", Json::array({turno[0].toStdString(), ""})},
                        {"stato_disiscrizione", Json::array({turno[1].toStdString(), ""})}, {"extra", 7}};
        };
        // Post-increment: each row gets a new card from 4300 up, so stored answers from earlier
        // rows never interfere.
        const QString tessera = QString::number(4300 + riga++);
        amb.server.aggiungiArciere(tessera, "pw", "", R"({"nome":"N","cognome":"C","vet":[[],[],[],""]})");
        if (!memorizzata.isEmpty()) {
            // Card 4003 holds "Gg_", the race staff, which writes the answer the athlete's later
            // `vet` must not override.
            auto staff = amb.clientConLogin("4003", "pw");
            const Json lista = Json::array({gara(memorizzata)});
            QCOMPARE(risposta(*staff, QString("set_gare_from_arciere||%1||%2").arg(tessera, QString::fromStdString(lista.dump()))),
                     QString("ok"));
        }
        auto c = amb.clientConLogin(tessera, "pw");
        // The race goes in slot 0 of the four-slot `vet`; the other slots stay empty.
        const Json vet = Json::array({Json::array({gara(inviata)}), Json::array(), Json::array(), ""});
        // The reply is only required not to be "no"; what matters is the stored record read next.
        QVERIFY(risposta(*c, "set_vet||" + QString::fromStdString(vet.dump())) != "no");
        const Json record = Json::parse(risposta(*c, "get_all").toStdString(), nullptr, false);
        QVERIFY(record.is_object() && record.contains("vet"));
        // Only the first race of slot 0 is compared, as serialized text against gara(tenuta).
        QCOMPARE(QString::fromStdString(record["vet"][0][0].dump()), QString::fromStdString(gara(tenuta).dump()));
    }

    // An athlete reaches a training attachment only when the instructor linked it to one
    // of their assigned trainings: a link written into their own record opens nothing,
    // and the stored link stays whatever the athlete sends.
    void allegatiDalleAssegnazioni_data()
    {
        QTest::addColumn<QString>("cose");        // `cose_da_fare` the athlete sends ({x}, {y}: the ids)
        QTest::addColumn<bool>("secondaVoce");    // a training of the athlete's own added with it
        QTest::addColumn<QString>("memorizzata");
        // Marker text joining a training's text to a list of attachment ids, each followed by a
        // comma.
        const QString m = "\n\nAllegat_ijd87:";
        // Rows change the text, add the unassigned id, drop the list, or add an own training that
        // lists the unassigned id. In every case the stored text must stay as the instructor wrote
        // it.
        QTest::newRow("testo cambiato, coda tenuta") << "Nuovo testo" + m + "{y}," << false << "Tira" + m + "{y},";
        QTest::newRow("id aggiunto alla coda") << "Tira" + m + "{y},{x}," << false << "Tira" + m + "{y},";
        QTest::newRow("coda tolta") << "Solo testo" << false << "Tira" + m + "{y},";
        QTest::newRow("voce nuova con un altro id") << "Tira" + m + "{y}," << true << "Tira" + m + "{y},";
    }
    void allegatiDalleAssegnazioni()
    {
        QFETCH(QString, cose);
        QFETCH(bool, secondaVoce);
        QFETCH(QString, memorizzata);
        // Both attachments are owned by card 4002, which holds "Am_". Only `y` is linked in the
        // training assigned below; `x` is never assigned.
        const QString y = QString::number(amb.server.aggiungiAllegato("4002", "Assegnato", "", {QByteArray("y")}));
        const QString x = QString::number(amb.server.aggiungiAllegato("4002", "Altrui", "", {QByteArray("x")}));
        // The lambda takes the text by value, so replacing ids never changes the row's data.
        const auto ids = [&](QString t) { return t.replace("{y}", y).replace("{x}", x); };
        const auto voce = [&](const QString &testo) {
            return Json{{"data", "01-06-2027"}, {"cose_da_fare", ids(testo).toStdString()}, {"descrizione", ""},
                        {"tipo", "Indoor"}, {"tipo_gara_ufficiale", "18 m"}, {"allenamento_privato", true},
                        {"score", Json::array()}};
        };
        const QString tessera = QString::number(4400 + riga++);
        amb.server.aggiungiArciere(tessera, "pw", "", R"({"nome":"N","cognome":"C","vet":[[],[],[],""]})");
        auto istruttore = amb.clientConLogin("4002", "pw");
        // Assigned training text "Tira" followed by the marker and the id of `y`. This is the
        // stored value every row expects afterwards.
        const Json assegnati = Json::array({voce("Tira\n\nAllegat_ijd87:{y},")});
        QCOMPARE(risposta(*istruttore, QString("set_allenamenti||%1||%2").arg(tessera, QString::fromStdString(assegnati.dump()))),
                 QString("ok"));
        auto c = amb.clientConLogin(tessera, "pw");
        // Before the athlete writes anything, the assigned attachment opens and the unassigned one
        // is refused; these checks set the baseline for the ones after set_vet.
        QVERIFY(risposta(*c, "get_dati_allegato_allenamento||" + y) != "no");
        QCOMPARE(risposta(*c, "get_dati_allegato_allenamento||" + x), QString("no"));

        Json inviati = Json::array({voce(cose)});
        // Own training listing `x`, sent in the same slot as the assigned one.
        if (secondaVoce)
            inviati.push_back(voce("Mio\n\nAllegat_ijd87:{x},"));
        // Trainings are in slot 2 of `vet`, unlike races in slot 0.
        const Json vet = Json::array({Json::array(), Json::array(), inviati, ""});
        QVERIFY(risposta(*c, "set_vet||" + QString::fromStdString(vet.dump())) != "no");
        QVERIFY(risposta(*c, "get_dati_allegato_allenamento||" + y) != "no");
        QCOMPARE(risposta(*c, "get_dati_allegato_allenamento||" + x), QString("no"));
        // The image of `x` must be refused too, not just its data.
        QCOMPARE(risposta(*c, "get_imagine_allegato_allenamento||" + x + "||0"), QString("no"));
        const Json record = Json::parse(risposta(*c, "get_all").toStdString(), nullptr, false);
        // Points at the text of the first training in slot 2, the one the instructor assigned.
        const Json::json_pointer tenuta("/vet/2/0/cose_da_fare");
        QVERIFY(record.contains(tenuta));
        // The expected text with real ids, encoded as a JSON string, so the comparison runs dumped
        // string against dumped string.
        QCOMPARE(QString::fromStdString(record[tenuta].dump()), QString::fromStdString(Json(ids(memorizzata).toStdString()).dump()));
    }
};

// Runs the tests without a GUI application object; the .moc include below is needed because
// Q_OBJECT is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDiritti)
#include "tst_diritti.moc"
