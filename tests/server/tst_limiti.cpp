// The command server's engine under hostile clients: partial frames, junk card
// numbers, crowds of anonymous connections, oversized frames, with the refusals
// and caps seen over TLS and the memory read from /proc.
#include "json.h"
#include "link_score.h"
#include "prova_server.h"
#include "vet_atleta.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

#include <sys/resource.h>

namespace {

// CPU time of this process (all threads) in milliseconds.
double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// A TLS client from the given loopback source address.
std::unique_ptr<ClientProva> clientDa(const srv::Server &s, const QString &sorgente)
{
    auto c = std::make_unique<ClientProva>();
    c->socket->bind(QHostAddress(sorgente));
    QSslSocket *sock = c->socket.get();
    sock->connectToHostEncrypted(s.indirizzo().toString(), s.portaComandi());
    const bool cifrata = QTest::qWaitFor([sock] {
        return sock->isEncrypted() || sock->state() == QAbstractSocket::UnconnectedState;
    }, 5000) && sock->isEncrypted();
    return cifrata ? std::move(c) : nullptr;
}

const QString chiusa = QStringLiteral("<chiusa>");

// A frame header announcing `n` bytes.
QByteArray intestazioneFrame(quint32 n)
{
    QByteArray h(4, Qt::Uninitialized);
    qToBigEndian(n, h.data());
    return h;
}

// A text of `n` characters as a member writes notes (accented letters, blanks, lines).
QString note(int n, int seme)
{
    static const QString parole[] = {"Tiro", "più", "rilassato,", "ancoraggio", "basso;", "la", "freccia", "è",
                                     "uscita", "pulita.\n", "Vento", "da", "sinistra,", "mirino", "corretto"};
    QString t;
    for (int i = seme; t.size() < n; ++i)
        t += parole[i % std::size(parole)] + QLatin1Char(' ');
    return t.left(n);
}

// A visual sheet of a whole 72-arrow distance (12 ends of 6 arrows) on the 122 cm face,
// as the visual score page writes it, arrows spread over the face.
QString schedaDiSettantadueFrecce(const QString &tessera, const QDate &giorno, int seme)
{
    SchedaVisuale s;
    s.iniziata = true;
    s.frecce = 6;
    quint32 x = 2166136261u ^ quint32(seme);
    const auto caso = [&x] {
        x = x * 1664525u + 1013904223u;
        return (int(x >> 8) % 1999 - 999) / 1000.0;
    };
    for (int v = 0; v < 12; ++v) {
        BersaglioFrecce frecce;
        for (int f = 1; f <= 6; ++f)
            frecce.append({f, caso(), caso()});
        s.volee.append({frecce});
    }
    const QString nuovo = LinkScore::nuovoLink("https://www.saettix.it", "Targa, V.122cm", "Bianchi", "Maria Luisa",
                                               tessera, giorno);
    return LinkScore::scriviVisuale(nuovo, s);
}

// The record of a member who for twenty years trained every week, as the application
// writes it: each week a personal training with a whole 1440 round (two sheets of 72
// arrows) and notes, an assigned training with its instructions, attachments, feedback
// and sheet; 25 followed competitions a year with a registration; the instructor's note.
Json ventAnniDiAllenamenti()
{
    const QString tessera = "1001";
    Json gare = Json::array(), personali = Json::array(), assegnati = Json::array();
    const QDate inizio(2026, 1, 5);
    for (int settimana = 0; settimana < 52 * 20; ++settimana) {
        const QDate giorno = inizio.addDays(7 * settimana);
        const std::string data = giorno.toString("dd-MM-yyyy").toStdString();
        Json punti = Json::array();
        for (int k = 0; k < 2; ++k)
            punti.push_back(schedaDiSettantadueFrecce(tessera, giorno, 2 * settimana + k).toStdString());
        // A new training goes to the top.
        personali.insert(personali.begin(),
                         Json{{"data", data}, {"cose_da_fare", note(600, settimana).toStdString()},
                              {"descrizione", note(600, settimana + 3).toStdString()}, {"tipo", "Targa, V.122cm"},
                              {"tipo_gara_ufficiale", "1440 Round (FITA)"}, {"allenamento_privato", true},
                              {"score", std::move(punti)}});
        const QString istruzioni = note(600, settimana + 5) + srv::marcatoreAllegati
                                   + QString("%1,%2,%3,").arg(3 * settimana + 1).arg(3 * settimana + 2).arg(3 * settimana + 3);
        assegnati.push_back(Json{{"data", giorno.addDays(2).toString("dd-MM-yyyy").toStdString()},
                                 {"cose_da_fare", istruzioni.toStdString()},
                                 {"descrizione", note(600, settimana + 7).toStdString()}, {"tipo", "Targa, V.122cm"},
                                 {"tipo_gara_ufficiale", "1440 Round (FITA)"}, {"allenamento_privato", true},
                                 {"score", Json::array({schedaDiSettantadueFrecce(tessera, giorno, -settimana).toStdString()})}});
        if (settimana % 52 < 25) {
            const std::string entrata = "Arco Olimpico Seniores, Note: " + note(100, settimana).toStdString() + ", Stato:⏳";
            gare.push_back(Json{{"data", giorno.toString("dd/MM/yyyy").toStdString()},
                                {"luogo", "Palazzetto dello Sport (Borgo San Lorenzo) - Via dei Campi 12"},
                                {"tipo", "1440 Round (FITA)"}, {"codice", QString("%1/%2").arg(settimana).arg(2026).toStdString()},
                                {"societa", "09001 - Arcieri del Mugello"}, {"turni", 2},
                                {"partecipi", Json::array({entrata, ""})}, {"stato_disiscrizione", Json::array({"", ""})}});
        }
    }
    return Json::array({gare, personali, assegnati, note(4000, 1).toStdString()});
}

// The `set_vet` field as the application sends it.
QByteArray campoVet(const Json &vet)
{
    return json::codifica(vet).replace(QLatin1Char('|'), QLatin1String("\\u007c")).toUtf8();
}

} // namespace

class TestLimiti : public QObject {
    Q_OBJECT
    AmbienteServer amb;

private slots:
    void initTestCase()
    {
        QVERIFY(amb.avvia());
        amb.server.aggiungiArciere("1001", "segreta", "", R"({"nome":"Mario"})");
    }

    // Two bytes of a header leave the server idle; the frame completed later is answered.
    void frameParzialeNonOccupaLaCpu()
    {
        auto c = amb.client();
        const QByteArray f = frame("login_v2||1001||segreta");
        c->inviaGrezzo(f.left(2));
        const double prima = cpuMs();
        QElapsedTimer t;
        t.start();
        QTest::qWait(2000);   // the window measured, not a wait for something
        const double usata = cpuMs() - prima;
        QVERIFY2(usata < 0.2 * double(t.elapsed()), qPrintable(QString("CPU %1 ms in %2 ms").arg(usata).arg(t.elapsed())));
        c->inviaGrezzo(f.mid(2));
        QCOMPARE(c->prossimo().value_or("<nessuna risposta>"), QByteArray("Atleta"));
    }

    // The largest record a member makes in twenty years of weekly training fits the
    // bound on `set_vet` with room to spare, and is stored.
    void ventAnniDiAllenamentiEntroIlLimite()
    {
        const QByteArray vet = campoVet(ventAnniDiAllenamenti());
        const srv::Opzioni predefinite;
        qInfo("vet di vent'anni: %lld byte (%.1f MiB), limite %lld", qint64(vet.size()), vet.size() / 1048576.0,
              qint64(predefinite.vetMassimo));
        QVERIFY(vet.size() * 3 / 2 < predefinite.vetMassimo);
        QVERIFY(vet.size() > predefinite.vetMassimo / 4);   // the bound is not far beyond what a member writes
        amb.server.aggiungiArciere("1901", "pw", "", R"({"nome":"N","vet":[[],[],[],""]})");
        auto c = amb.clientConLogin("1901", "pw");
        QVERIFY(risposta(*c, "set_vet||" + QString::fromUtf8(vet)).startsWith("20"));
    }

    // Mended: the fields a member writes were bounded only by the frame (32 MiB), and
    // one record grew past what the application can read back in its time. Each at its
    // bound is stored, one byte more answers "no" and stores nothing.
    void campiDeiSociLimitati_data()
    {
        QTest::addColumn<QString>("comando");   // "{}" stands for the filler
        QTest::addColumn<qsizetype>("fisso");   // bytes of the field besides the filler
        QTest::addColumn<qsizetype>("limite");
        QTest::addColumn<QString>("riempitivo");
        QTest::addColumn<QString>("lettura");   // the command that reads it back ("" none)
        const srv::Opzioni o;
        QTest::newRow("id Telegram") << "set_idTelegram||{}" << qsizetype(0) << o.identificativoMassimo << "7" << "get_idTelegram";
        QTest::newRow("stamp del client") << "set_ultimo_aggiornamento_del_client||{}" << qsizetype(0)
                                          << o.identificativoMassimo << "2" << "";
        // hand "Destro" + date "2000-01-01" + {"Note":"…"}
        QTest::newRow("dati personali") << R"(set_dp||Destro||2000-01-01||{"Note":"{}"})" << qsizetype(6 + 10 + 11)
                                        << o.datiPersonaliMassimi << "a" << "get_all";
        QTest::newRow("archi") << R"(set_archi||[{"tipo":"Olimpico","note":"{}"}])" << qsizetype(31) << o.archiMassimi << "a"
                               << "get_all";
        QTest::newRow("vet") << R"(set_vet||[[],[],[],"{}"])" << qsizetype(13) << o.vetMassimo << "a" << "";
    }
    void campiDeiSociLimitati()
    {
        QFETCH(QString, comando);
        QFETCH(qsizetype, fisso);
        QFETCH(qsizetype, limite);
        QFETCH(QString, riempitivo);
        QFETCH(QString, lettura);
        const QString tessera = "1910";
        for (const qsizetype piu : {qsizetype(0), qsizetype(1)}) {
            AmbienteServer a;
            QVERIFY(a.avvia());
            a.server.aggiungiArciere(tessera, "pw", "", R"({"nome":"N","vet":[[],[],[],""]})");
            const std::string prima = a.server.record(tessera);
            auto c = a.clientConLogin(tessera, "pw");
            const QString campo = riempitivo.repeated(limite + piu - fisso);
            const QString r = risposta(*c, QString(comando).replace("{}", campo));
            if (piu == 0) {
                QVERIFY2(r != "no" && !r.startsWith('<'), qPrintable(QString("%1 al limite: %2").arg(limite).arg(r.left(80))));
                if (!lettura.isEmpty())
                    QVERIFY(risposta(*c, lettura).contains(campo));
            } else {
                QCOMPARE(r, QString("no"));
                QCOMPARE(a.server.record(tessera), prima);
                if (!lettura.isEmpty())
                    QVERIFY(!risposta(*c, lettura).contains(campo.left(limite / 2)));
            }
        }
    }

    // Each frame on a fresh connection: the reply, or `chiusa` when the server drops it.
    void rifiuti_data()
    {
        QTest::addColumn<bool>("login");
        QTest::addColumn<QByteArray>("grezzo");
        QTest::addColumn<QString>("atteso");
        QTest::addColumn<int>("tessereTracciate");
        auto login = [](const QByteArray &tessera) { return frame("login_v2||" + tessera + "||x"); };
        QTest::newRow("tessera di 16 cifre") << false << login(QByteArray(16, '7')) << "no" << 1;
        QTest::newRow("tessera di 17 cifre") << false << login(QByteArray(17, '7')) << "no" << 0;
        QTest::newRow("tessera di 1 MiB") << false << login(QByteArray((1 << 20) - 16, '7')) << "no" << 0;
        QByteArray oltre(4, '\0');
        qToBigEndian(quint32((1 << 20) + 1), oltre.data());
        QTest::newRow("frame anonimo oltre 1 MiB") << false << oltre << chiusa << 0;
        qToBigEndian(quint32((32 << 20) + 1), oltre.data());
        QTest::newRow("frame oltre 32 MiB dopo il login") << true << oltre << chiusa << 0;
        QTest::newRow("frame di 32 MiB annunciato dopo il login")
            << true << oltre.left(3) + char(0) + QByteArray("get_data") << "<nessuna risposta>" << 0;
    }
    void rifiuti()
    {
        QFETCH(bool, login);
        QFETCH(QByteArray, grezzo);
        QFETCH(QString, atteso);
        QFETCH(int, tessereTracciate);
        AmbienteServer a;
        QVERIFY(a.avvia());
        a.server.aggiungiArciere("1001", "segreta", "", "{}");
        auto c = login ? a.clientConLogin("1001", "segreta") : a.client();
        c->inviaGrezzo(grezzo);
        // A reply or the close; a frame still announced gets neither, while the server
        // serves another connection's round trips sent after it (several turns of its loop).
        if (atteso.startsWith("<nessuna")) {
            auto altro = a.client();
            for (int i = 0; i < 3; ++i)
                QCOMPARE(altro->richiesta("get_data"), QString("no"));
        } else {
            (void)QTest::qWaitFor([&] { return !c->frames.empty() || c->socket->state() == QAbstractSocket::UnconnectedState; });
        }
        const std::optional<QByteArray> r = c->prossimo(0);
        const QString letto = r ? QString::fromUtf8(*r)
                              : c->socket->state() == QAbstractSocket::UnconnectedState ? chiusa
                                                                                         : QStringLiteral("<nessuna risposta>");
        QCOMPARE(letto, atteso);
        QCOMPARE(a.server.tessereTracciate(), tessereTracciate);
    }

    // Mended: a notice stored up to 32 MiB of text per call, and a card could store
    // notices without end. A sentence of the registration sheet has a few hundred
    // characters; a card stores a bounded number a day, others and the next day not
    // held back.
    void notificheLimitate_data()
    {
        QTest::addColumn<QString>("testo");
        QTest::addColumn<QString>("atteso");
        QTest::newRow("frase della scheda")
            << "Rossi Mario si e' iscritto/a a Borgo 12/05/2026, al turno 1, come Arco Olimpico Seniores" << "ok";
        QTest::newRow("500 caratteri") << QString(500, 'a') << "ok";
        QTest::newRow("500 caratteri accentati") << QString(500, QChar(0x00e8)) << "ok";
        QTest::newRow("501 caratteri") << QString(501, 'a') << "no";
        QTest::newRow("1 MiB") << QString(1 << 20, 'a') << "no";
    }
    void notificheLimitate()
    {
        QFETCH(QString, testo);
        QFETCH(QString, atteso);
        qint64 ora = QDateTime(QDate(2026, 5, 12), QTime(10, 0)).toMSecsSinceEpoch();   // outlives the server
        AmbienteServer a;
        QVERIFY(a.avvia());
        a.server.impostaOrologio([&ora] { return ora; });
        a.server.aggiungiArciere("1001", "segreta", "", "{}");
        a.server.aggiungiArciere("1002", "segreta", "", "{}");
        auto c = a.clientConLogin("1001", "segreta");
        QCOMPARE(c->richiesta("notifi||" + testo), atteso);
        QCOMPARE(a.server.notifiche().size(), atteso == "ok" ? 1 : 0);
        if (atteso != "ok")
            return;
        for (int i = 1; i < 100; ++i)
            QCOMPARE(c->richiesta(QString("notifi||%1 %2").arg(testo.left(10)).arg(i)), QString("ok"));
        QCOMPARE(c->richiesta("notifi||una di troppo"), QString("no"));
        QCOMPARE(a.clientConLogin("1002", "segreta")->richiesta("notifi||altra tessera"), QString("ok"));
        ora += 24 * 3600 * 1000;
        QCOMPARE(c->richiesta("notifi||il giorno dopo"), QString("ok"));
        QCOMPARE(a.server.notifiche().size(), 102);
    }

    // Refused logins with distinct card numbers of nearly 1 MiB leave neither throttle
    // entries nor memory behind.
    void tessereSpazzaturaSenzaMemoria()
    {
        AmbienteServer a;
        QVERIFY(a.avvia([](srv::Opzioni &o) { o.conservaComandi = false; }));   // that record keeps every text
        auto c = a.client();
        QCOMPARE(c->richiesta("login_v2||1||x"), QString("no"));
        const qint64 prima = memoriaResidente();
        for (int i = 0; i < 48; ++i) {
            QByteArray tessera = QByteArray::number(i).rightJustified((1 << 20) - 32, '9');
            c->inviaGrezzo(frame("login_v2||" + tessera + "||x"));
            std::optional<QByteArray> r = c->prossimo();
            if (!r && c->chiuso(0)) {
                // Not logged in within the server's time for a login, which a loaded
                // machine may outlast over 48 MiB: the same frame on a new connection.
                c = a.client();
                c->inviaGrezzo(frame("login_v2||" + tessera + "||x"));
                r = c->prossimo();
            }
            QCOMPARE(r.value_or("<nessuna risposta>"), QByteArray("no"));
        }
        const qint64 crescita = memoriaResidente() - prima;
        qInfo("memoria cresciuta di %lld KiB", crescita >> 10);
        QVERIFY2(crescita < (16 << 20), qPrintable(QString("memoria cresciuta di %1 MiB").arg(crescita >> 20)));
        QCOMPARE(a.server.tessereTracciate(), 1);
    }

    // Large frames arriving together share a budget of what they hold: one that does not
    // fit waits, read no further, until another is complete; nothing is lost. Which of
    // two frames finds the room full is the server's own affair: the log names the
    // waiting one by its size.
    void frameGrandiInsiemeAttendonoIlTurno()
    {
        AmbienteServer a;
        QVERIFY(a.avvia([](srv::Opzioni &o) {
            o.frameInCorsoMassimi = 1 << 20;
            o.attesaFrameMs = o.frameFermoMs = 600000;   // neither gives way: the one held waits
        }));
        a.server.aggiungiArciere("1001", "segreta", "", R"({"vet":[]})");
        QStringList righe;
        QObject ascolto;   // disconnects before `righe` goes
        connect(&a.server, &srv::Server::rigaRegistro, &ascolto, [&](const QString &r) { righe.append(r); });
        struct Invio {
            std::unique_ptr<ClientProva> c;
            QByteArray vet, f;
        };
        // Each part more than the budget leaves beside the other's first part.
        constexpr int primaParte = 100 * 1024, parte = 950 * 1024;
        Invio primo{a.clientConLogin("1001", "segreta"), "[[],\"" + QByteArray(980 * 1024, 'a') + "\"]", {}};
        Invio secondo{a.clientConLogin("1001", "segreta"), "[[],\"" + QByteArray(981 * 1024, 'b') + "\"]", {}};
        auto terzo = a.clientConLogin("1001", "segreta");
        // Their headers read with a round trip before them on the same connection, then the
        // rest of their parts.
        for (Invio *i : {&primo, &secondo}) {
            i->f = frame("set_vet||" + i->vet);
            i->c->inviaGrezzo(frame("get_data") + i->f.left(primaParte));
            QCOMPARE(i->c->prossimaRisposta().value_or("<nessuna risposta>"), a.server.stamp("1001").toUtf8());
        }
        for (Invio *i : {&primo, &secondo})
            i->c->inviaGrezzo(i->f.mid(primaParte, parte - primaParte));
        // Both parts sent: together more than the budget, so the one begun first holds
        // and the other waits.
        const auto inAttesa = [&](const Invio &i) {
            const QString riga = QStringLiteral(" frame di %1 byte in attesa di memoria").arg(i.f.size() - 4);
            return std::any_of(righe.begin(), righe.end(), [&](const QString &r) { return r.endsWith(riga); });
        };
        QTRY_VERIFY(inAttesa(primo) || inAttesa(secondo));
        QVERIFY(!(inAttesa(primo) && inAttesa(secondo)));
        Invio &attende = inAttesa(primo) ? primo : secondo;
        Invio &tiene = inAttesa(primo) ? secondo : primo;

        // The waiting one sends the rest and a read: neither is answered while the other
        // frame is in progress, though a third connection is served meanwhile.
        attende.c->inviaGrezzo(attende.f.mid(parte));
        attende.c->invia("get_data");
        QCOMPARE(terzo->richiesta("get_data"), a.server.stamp("1001"));
        QVERIFY(attende.c->frames.empty());

        tiene.c->inviaGrezzo(tiene.f.mid(parte));
        const std::optional<QByteArray> primaRisposta = tiene.c->prossimaRisposta();
        QVERIFY(primaRisposta && *primaRisposta != "no" && !primaRisposta->startsWith('<'));
        auto risposta = [&] { return attende.c->prossimaRisposta().value_or("<nessuna risposta>"); };
        const QByteArray stamp = risposta();
        QVERIFY(stamp != "no" && !stamp.startsWith('<'));
        QCOMPARE(risposta(), stamp);
        QVERIFY(QByteArray::fromStdString(a.server.record("1001")).contains(attende.vet));
    }

    // Mended: frames announced and never completed held the budget by their announced
    // size, so that two members announcing 32 MiB on a few sessions each, or anonymous
    // connections of a few addresses announcing 1 MiB, kept every other member's save
    // waiting for seconds (and the room freed went to the holders' next headers). Only
    // what has come holds room, a logged-in frame of up to 1 MiB can always use the last
    // part of the budget, and a holder that stopped sending gives way at once: another
    // member's save of 1 MiB is taken within 2 s, twice. Rows: the holders (cards x
    // sessions, or addresses x anonymous connections), what each announces and sends
    // before it stops, and the budget (0: as shipped).
    void frameAnnunciatiNonFermanoGliAltri_data()
    {
        QTest::addColumn<int>("gruppi");
        QTest::addColumn<int>("perGruppo");
        QTest::addColumn<bool>("anonimi");
        QTest::addColumn<int>("annunciati");
        QTest::addColumn<int>("inviati");
        QTest::addColumn<int>("budget");
        QTest::newRow("una tessera, 4 frame di 32 MiB annunciati") << 1 << 4 << false << (32 << 20) << (256 << 10) << 0;
        QTest::newRow("due tessere x 3, 32 MiB annunciati, 1 MiB inviato") << 2 << 3 << false << (32 << 20) << (1 << 20) << 0;
        QTest::newRow("10 indirizzi x 16 anonime, 1 MiB annunciato") << 10 << 16 << true << (1 << 20) - 1 << 16 << 0;
        QTest::newRow("due tessere x 4 ferme su un budget pieno") << 2 << 4 << false << (4 << 20) << (3 << 20) << (8 << 20);
        QTest::newRow("4 indirizzi x 8 anonime ferme su un budget pieno") << 4 << 8 << true << (1 << 20) - 1 << (1 << 20) - 64
                                                                          << (8 << 20);
    }
    void frameAnnunciatiNonFermanoGliAltri()
    {
        QFETCH(int, gruppi);
        QFETCH(int, perGruppo);
        QFETCH(bool, anonimi);
        QFETCH(int, annunciati);
        QFETCH(int, inviati);
        QFETCH(int, budget);
        AmbienteServer a;
        QVERIFY(a.avvia([&](srv::Opzioni &o) {
            o.conservaComandi = false;
            o.attesaLoginMs = 600000;
            if (budget) {
                o.frameInCorsoMassimi = budget;
                o.frameInCorsoPerTessera = o.frameMassimo = budget / 2;
            }
        }));
        for (int g = 0; g < gruppi; ++g)
            a.server.aggiungiArciere(QString::number(1001 + g), "segreta", "", R"({"vet":[]})");
        a.server.aggiungiArciere("1900", "altra", "", R"({"vet":[]})");
        std::vector<std::unique_ptr<ClientProva>> fermi;
        const QByteArray inizio = intestazioneFrame(quint32(annunciati)) + QByteArray(inviati, 'x');
        for (int g = 0; g < gruppi; ++g)
            for (int i = 0; i < perGruppo; ++i) {
                fermi.push_back(anonimi ? clientDa(a.server, QStringLiteral("127.0.0.%1").arg(100 + g))
                                        : clientDa(a.server, "127.0.0.1"));
                QVERIFY(fermi.back());
                if (!anonimi)
                    QVERIFY(fermi.back()->login(QString::number(1001 + g), "segreta"));
                fermi.back()->inviaGrezzo(inizio);
            }
        auto altro = clientDa(a.server, "127.0.0.99");
        QVERIFY(altro && altro->login("1900", "altra"));
        for (int volta = 1; volta <= 2; ++volta) {
            const QByteArray vet = "[[],\"" + QByteArray(1000 * 1024, 'f') + QByteArray::number(volta) + "\"]";
            QElapsedTimer t;
            t.start();
            altro->invia("set_vet||" + vet);
            const QByteArray stamp = altro->prossimaRisposta().value_or("<nessuna risposta>");
            const qint64 ms = t.elapsed();
            qInfo("salvataggio %d di 1 MiB: %lld ms", volta, ms);
            QVERIFY2(!stamp.startsWith('<') && stamp != "no", stamp.constData());
            QVERIFY2(ms < 2000, qPrintable(QString("salvataggio %1 dopo %2 ms").arg(volta).arg(ms)));
            QVERIFY(QByteArray::fromStdString(a.server.record("1900")).contains(vet.mid(5, vet.size() - 7)));
        }
        // A holder that sent part of a large frame and goes on is not closed for it.
        if (!budget && !anonimi)
            QCOMPARE(fermi.front()->socket->state(), QAbstractSocket::ConnectedState);
    }

    // A handful of addresses holding connections without logging in cannot fill the
    // server: past a few per address they wait, their handshake not begun, until one of
    // that address logs in or goes, and when the server is full the oldest connection
    // not logged in gives way; logged-in ones stay.
    void anonimeLimitate()
    {
        AmbienteServer a;
        QVERIFY(a.avvia([](srv::Opzioni &o) {
            o.connessioniMassime = 6;
            o.anonimePerIndirizzo = 2;
        }));
        a.server.aggiungiArciere("1001", "segreta", "", "{}");
        auto dentro = clientDa(a.server, "127.0.0.60");
        QVERIFY(dentro && dentro->login("1001", "segreta"));
        std::vector<std::unique_ptr<ClientProva>> anonime;
        for (const char *da : {"127.0.0.61", "127.0.0.61", "127.0.0.62", "127.0.0.62"}) {
            anonime.push_back(clientDa(a.server, da));
            QVERIFY(anonime.back());
        }
        // A third from one address waits while the two hold their places...
        ClientProva terza;
        terza.socket->bind(QHostAddress("127.0.0.61"));
        terza.socket->connectToHostEncrypted(a.server.indirizzo().toString(), a.server.portaComandi());
        QTest::qWait(300);
        QVERIFY(!terza.socket->isEncrypted());
        QCOMPARE(a.server.sessioniAperte(), 5);
        // ...and gets in once one of them logs in.
        QVERIFY(anonime[0]->login("1001", "segreta"));
        QTRY_VERIFY(terza.socket->isEncrypted());
        QTRY_COMPARE(a.server.sessioniAperte(), 6);
        // Full: each newcomer gets in, the oldest anonymous one goes.
        auto altra = clientDa(a.server, "127.0.0.60");
        QVERIFY(altra);
        QVERIFY(anonime[1]->chiuso());
        auto nuova = clientDa(a.server, "127.0.0.63");
        QVERIFY(nuova);
        QVERIFY(anonime[2]->chiuso());
        QCOMPARE(nuova->richiesta("login_v2||1001||segreta"), QString("Atleta"));
        QCOMPARE(dentro->richiesta("get_data"), a.server.stamp("1001"));
        QCOMPARE(anonime[0]->richiesta("get_data"), a.server.stamp("1001"));
        QCOMPARE(anonime.back()->socket->state(), QAbstractSocket::ConnectedState);
        QCOMPARE(terza.socket->state(), QAbstractSocket::ConnectedState);
    }

    // One member logging in again and again (from a few addresses) once filled the port
    // with its sessions and shut every other card out: a card keeps a few sessions, its
    // oldest gives way, the others find room.
    void sessioniDiUnaTesseraNonChiudonoFuoriIlClub()
    {
        AmbienteServer a;
        QVERIFY(a.avvia([](srv::Opzioni &o) { o.connessioniMassime = 24; }));
        a.server.aggiungiArciere("1001", "segreta", "", "{}");
        a.server.aggiungiArciere("1002", "altra", "", "{}");
        a.server.aggiungiArciere("1003", "admin", "A_", "{}");
        std::vector<std::unique_ptr<ClientProva>> sue;
        int entrate = 0;
        for (int i = 0; i < 60; ++i) {
            auto c = clientDa(a.server, QStringLiteral("127.0.0.%1").arg(70 + i % 6));
            if (c && c->login("1001", "segreta"))
                ++entrate;
            sue.push_back(std::move(c));
        }
        QCOMPARE(entrate, 60);
        QVERIFY(sue.front()->chiuso());
        QTRY_VERIFY(a.server.sessioniAperte() <= 8);   // a few, as one person uses at once
        QCOMPARE(sue.back()->richiesta("get_data"), a.server.stamp("1001"));
        for (const auto &[da, tessera, password] : {std::tuple{"127.0.0.70", "1002", "altra"},
                                                     std::tuple{"127.0.0.76", "1003", "admin"}}) {
            auto altro = clientDa(a.server, da);
            QVERIFY2(altro && altro->login(tessera, password), tessera);
        }
    }

    // A club behind one address (its Wi-Fi, a school's NAT) logging in all at once after
    // a restart: the cap on anonymous connections of an address once reset most of them,
    // and on a loaded machine those waiting in line for their handshake were closed when
    // their time ran out in the line. Every one gets in; the idle ones are still held to
    // the cap (`anonimeLimitate`).
    void accessiInsiemeDaUnIndirizzoNonRifiutati()
    {
        AmbienteServer a;
        QVERIFY(a.avvia([](srv::Opzioni &o) { o.conservaComandi = false; }));
        constexpr int membri = 200;
        for (int i = 0; i < membri; ++i)
            a.server.aggiungiArciere(QString::number(20000 + i), "segreta", "", "{}");
        std::vector<std::unique_ptr<ClientProva>> club;
        for (int i = 0; i < membri; ++i) {
            auto c = std::make_unique<ClientProva>();
            QSslSocket *sock = c->socket.get();
            sock->bind(QHostAddress("127.0.0.90"));
            QObject::connect(sock, &QSslSocket::encrypted, sock, [sock, i] {
                sock->write(frame("login_v2||" + QByteArray::number(20000 + i) + "||segreta"));
            });
            sock->connectToHostEncrypted(a.server.indirizzo().toString(), a.server.portaComandi());
            club.push_back(std::move(c));
        }
        const auto entrati = [&] {
            return std::count_if(club.begin(), club.end(), [](const auto &c) {
                return !c->frames.empty() && c->frames.front() == "Atleta";
            });
        };
        const auto finiti = [&] {
            return std::all_of(club.begin(), club.end(), [](const auto &c) {
                return !c->frames.empty() || c->socket->state() == QAbstractSocket::UnconnectedState;
            });
        };
        // Each one ends with its reply or its close; how soon depends on the machine.
        QTRY_VERIFY_WITH_TIMEOUT(finiti(), 60000);
        QCOMPARE(entrati(), membri);
    }
};

QTEST_MAIN(TestLimiti)
#include "tst_limiti.moc"
