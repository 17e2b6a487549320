// Connections of the command port ended every way a network or a client ends them,
// while the server closes them for each of its own reasons: a table of end x reason
// (one test function per reason, one row per end), each row one connection on a server
// of its own. After each row the server is alive (a fresh login is answered) and, in the
// sanitizer build, clean; a connection that stays open until the reason acts is seen
// closed by that reason, with no wait of its own for a peer that reads nothing.
#include "client_grezzo.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "certificati.h"

namespace {

enum class Fine { Notifica, Fin, Rst, HandshakeAMeta, MetaFrame, MetaRisposta, NonLette, ProprieOltreIlLimite };
enum class Motivo {
    NessunLogin, Handshake, LimiteSessioni, CambioPassword, Reimpostazione, Eliminazione, CedeFrame,
    LimiteUscita, RinnovoCertificato, Arresto
};

const char *nomeFine(Fine f)
{
    switch (f) {
    case Fine::Notifica: return "chiusura TLS, TCP aperto";
    case Fine::Fin: return "FIN";
    case Fine::Rst: return "RST";
    case Fine::HandshakeAMeta: return "handshake a meta";
    case Fine::MetaFrame: return "a meta frame";
    case Fine::MetaRisposta: return "a meta risposta";
    case Fine::NonLette: return "risposte non lette";
    case Fine::ProprieOltreIlLimite: return "risposte proprie oltre il limite";
    }
    return "";
}

// The ends after which the connection stays open until the server acts (the session's own
// replies past the output bound: until its own requests are served).
bool restaAperta(Fine f)
{
    return f == Fine::HandshakeAMeta || f == Fine::MetaFrame || f == Fine::MetaRisposta || f == Fine::NonLette
        || f == Fine::ProprieOltreIlLimite;
}

// The ends with large replies: the archer's record holds a large sheet.
bool conRecordGrande(Fine f) { return f == Fine::MetaRisposta || f == Fine::ProprieOltreIlLimite; }

// The log line by which the reason acts on the connection #id ("" for none of its own).
QString rigaDelMotivo(Motivo m)
{
    switch (m) {
    case Motivo::NessunLogin: return QStringLiteral("nessun login entro");
    case Motivo::LimiteSessioni: return QStringLiteral("lascia il posto");
    case Motivo::CambioPassword:
    case Motivo::Reimpostazione:
    case Motivo::Eliminazione: return QStringLiteral("sessione di 1001 chiusa");
    case Motivo::CedeFrame: return QStringLiteral("non completato in");
    case Motivo::LimiteUscita: return QStringLiteral("byte di risposte non ritirati");
    default: return {};
    }
}

const QByteArray vetGrande = "[[],\"" + QByteArray(6 << 20, 'v') + "\"]";

} // namespace

class TestCicloVita : public QObject {
    Q_OBJECT

    void fini(std::initializer_list<Fine> fini)
    {
        QTest::addColumn<int>("fine");
        for (Fine f : fini)
            QTest::newRow(nomeFine(f)) << int(f);
    }
    void prova(Motivo motivo);

private slots:
    void initTestCase() { ignoraSigpipe(); }

    void nessunLogin_data() { fini({Fine::Notifica, Fine::Fin, Fine::Rst, Fine::MetaFrame, Fine::NonLette}); }
    void nessunLogin() { prova(Motivo::NessunLogin); }
    void limiteHandshake_data() { fini({Fine::HandshakeAMeta}); }
    void limiteHandshake() { prova(Motivo::Handshake); }
    void limiteSessioniDellaTessera_data() { tutteDaEntrati(); }
    void limiteSessioniDellaTessera() { prova(Motivo::LimiteSessioni); }
    void cambioPassword_data() { tutteDaEntrati(); }
    void cambioPassword() { prova(Motivo::CambioPassword); }
    void passwordReimpostata_data() { tutteDaEntrati(); }
    void passwordReimpostata() { prova(Motivo::Reimpostazione); }
    void arciereEliminato_data() { tutteDaEntrati(); }
    void arciereEliminato() { prova(Motivo::Eliminazione); }
    void frameCheCede_data() { fini({Fine::Notifica, Fine::Fin, Fine::Rst, Fine::MetaFrame}); }
    void frameCheCede() { prova(Motivo::CedeFrame); }
    void limiteUscita_data()
    {
        tutteDaEntrati();
        QTest::newRow(nomeFine(Fine::ProprieOltreIlLimite)) << int(Fine::ProprieOltreIlLimite);
    }
    void limiteUscita() { prova(Motivo::LimiteUscita); }
    void certificatoRinnovato_data() { tutte(); }
    void certificatoRinnovato() { prova(Motivo::RinnovoCertificato); }
    void serverFermato_data() { tutte(); }
    void serverFermato() { prova(Motivo::Arresto); }

private:
    void tutteDaEntrati() { fini({Fine::Notifica, Fine::Fin, Fine::Rst, Fine::MetaFrame, Fine::MetaRisposta, Fine::NonLette}); }
    void tutte()
    {
        fini({Fine::Notifica, Fine::Fin, Fine::Rst, Fine::HandshakeAMeta, Fine::MetaFrame, Fine::MetaRisposta, Fine::NonLette});
    }
};

void TestCicloVita::prova(Motivo motivo)
{
    QFETCH(int, fine);
    const Fine f = Fine(fine);
    const bool anonima = motivo == Motivo::NessunLogin || motivo == Motivo::Handshake;

    QTemporaryDir certificati;
    srv::CertificatiLocali propri;
    if (motivo == Motivo::RinnovoCertificato) {
        QStringList nomi;
        for (int i = 2; i <= 40; ++i)
            nomi.append(QStringLiteral("127.0.0.%1").arg(i));
        QString errore;
        QVERIFY2(srv::preparaCertificati(certificati.path(), nomi, &propri, &errore), qPrintable(errore));
    }
    const auto opzioni = [&](srv::Opzioni &o) {
        o.conservaComandi = false;
        o.attesaChiusuraMs = 500;
        if (anonima)
            o.attesaLoginMs = 600;
        if (motivo == Motivo::CedeFrame) {
            o.frameInCorsoMassimi = o.frameInCorsoPerTessera = 1 << 20;
            o.attesaFrameMs = 300;
        }
        if (motivo == Motivo::LimiteUscita) {
            o.uscitaPerConnessioneMassima = 8 << 20;
            if (f == Fine::ProprieOltreIlLimite) {
                // Its requests are read on past the bound on all connections together,
                // which it alone passes: the one holding most is the session being served.
                o.uscitaMassima = 32 << 20;
                o.uscitaTotaleMassima = 8 << 20;
            }
        }
        if (motivo == Motivo::RinnovoCertificato) {
            o.fileCertificato = propri.certificato;
            o.fileChiave = propri.chiave;
            o.cartellaCertificati = certificati.path();
            o.nomiCertificato = {QStringLiteral("localhost")};
            o.controlloCertificatoMs = 100;
        }
    };
    AmbienteServer a;
    QVERIFY(a.avvia(opzioni));
    a.server.aggiungiArciere("1001", "segreta", "", conRecordGrande(f) ? "{\"vet\":" + vetGrande.toStdString() + "}" : "{}");
    a.server.aggiungiArciere("1002", "altra", "", "{}");
    a.server.aggiungiArciere("3001", "admin", "A_", "{}");
    QStringList righe;
    QObject ascolto;
    connect(&a.server, &srv::Server::rigaRegistro, &ascolto, [&](const QString &r) { righe.append(r); });
    const auto riga = [&](const QString &testo) {
        return std::any_of(righe.begin(), righe.end(), [&](const QString &r) { return r.contains(testo); });
    };

    // The staff and the other member the reasons need, connected before the row's own.
    std::unique_ptr<ClientProva> admin, altra, membro;
    if (motivo == Motivo::Reimpostazione || motivo == Motivo::Eliminazione)
        admin = a.clientConLogin("3001", "admin");
    if (motivo == Motivo::CambioPassword)
        altra = a.clientConLogin("1001", "segreta");
    if (motivo == Motivo::CedeFrame)
        membro = a.clientConLogin("1002", "altra");
    QString nuovaPassword;
    if (admin && motivo == Motivo::Reimpostazione) {
        nuovaPassword = admin->richiesta("get_new_password");
        QVERIFY(nuovaPassword.size() >= 8);
    }

    // A connection whose round trip, after the row's end, shows the server has read that
    // end (its bytes were on the socket first).
    ClientGrezzo testimone;
    QVERIFY(testimone.apri(a.server.indirizzo(), a.server.portaComandi()) && testimone.cifra());

    // The row's connection: its session's number from the server's log.
    const QRegularExpression daRiga(QStringLiteral("^#(\\d+) connessione da "));
    const auto connesse = [&] { return righe.filter(daRiga).size(); };
    const qsizetype prima = connesse();
    ClientGrezzo c;
    QVERIFY(c.apri(a.server.indirizzo(), a.server.portaComandi(), 16 * 1024));
    if (f == Fine::HandshakeAMeta) {
        QVERIFY(c.iniziaHandshake());
    } else {
        QVERIFY(c.cifra());
        if (!anonima)
            QCOMPARE(c.risposta("login_v2||1001||segreta"), QString("Atleta"));
    }
    int id = 0;
    if (f != Fine::HandshakeAMeta) {
        QTRY_VERIFY(connesse() > prima);
        id = daRiga.match(righe.filter(daRiga).last()).captured(1).toInt();
        QVERIFY(id > 0);
    }
    // A line about the row's connection.
    const auto sua = [&](const QString &testo) {
        const QString numero = QStringLiteral("#%1 ").arg(id);
        return std::any_of(righe.begin(), righe.end(), [&](const QString &r) { return r.startsWith(numero) && r.contains(testo); });
    };

    if (motivo == Motivo::CedeFrame) {
        // Room held in the budget by a frame begun and not sent on, more than the other
        // member's frame leaves; read before that frame comes (a round trip of it goes after).
        QVERIFY(c.scrivi(intestazione(900 * 1024) + QByteArray(600 * 1024, 'x')));
        QCOMPARE(membro->richiesta("get_data"), a.server.stamp("1002"));
    }

    switch (f) {
    case Fine::Notifica: c.notifica(); break;
    case Fine::Fin: c.fin(); break;
    case Fine::Rst: c.rst(); break;
    case Fine::HandshakeAMeta: break;
    case Fine::MetaFrame:
        if (motivo != Motivo::CedeFrame)
            QVERIFY(c.scrivi(intestazione(200 * 1000) + QByteArray(1000, 'x')));
        break;
    case Fine::MetaRisposta:
        QVERIFY(c.invia("get_all"));
        QCOMPARE(c.leggi(64 * 1024).size(), 64 * 1024);   // then nothing more is read
        break;
    case Fine::ProprieOltreIlLimite:
        // Replies of 6 MiB each, none read: past the bound while the server serves this
        // very session, which closes there.
        QVERIFY(c.scrivi(frame("get_all") + frame("get_all") + frame("get_all") + frame("get_all")));
        break;
    case Fine::NonLette: {
        QByteArray molte;
        for (int i = 0; i < 2000; ++i)
            molte += frame("get_data");
        QVERIFY(c.scrivi(molte));
        break;
    }
    }

    QVERIFY(!testimone.risposta(anonima ? "get_data" : "login_v2||1002||altra").startsWith('<'));

    // The reason acts.
    std::vector<std::unique_ptr<ClientProva>> nuove;
    switch (motivo) {
    case Motivo::NessunLogin:
    case Motivo::Handshake:
        break;   // the time limits run out
    case Motivo::LimiteSessioni:
        // The card's session used least recently gives way: the row's requests have all
        // come before the new logins.
        if (f == Fine::NonLette)
            QTRY_COMPARE_WITH_TIMEOUT(righe.filter(QStringLiteral("#%1 <- get_data").arg(id)).size(), 2000, attesaRisposta);
        for (int i = 0; i < 8; ++i)
            nuove.push_back(a.clientConLogin("1001", "segreta"));
        break;
    case Motivo::CambioPassword:
        QCOMPARE(altra->richiesta("change_pass||segreta||Nuova-segreta1"), QString("ok"));
        break;
    case Motivo::Reimpostazione:
        QCOMPARE(admin->richiesta("reset_password||1001"), QString("ok"));
        break;
    case Motivo::Eliminazione:
        QCOMPARE(admin->richiesta("delate_arciere||1001"), QString("ok"));
        break;
    case Motivo::CedeFrame: {
        const QByteArray vet = "[[],\"" + QByteArray(500 * 1024, 'm') + "\"]";
        const QString stamp = membro->richiesta("set_vet||" + QString::fromLatin1(vet));
        QVERIFY2(stamp.size() > 8 && !stamp.startsWith('<'), qPrintable(stamp.left(40)));
        break;
    }
    case Motivo::LimiteUscita:
        // Pushes to the card's sessions until the connection holds more than its bound;
        // one that went already takes none.
        for (int i = 0; i < 40 && f != Fine::ProprieOltreIlLimite && !sua(rigaDelMotivo(motivo)); ++i) {
            a.server.inviaPush("1001", QString(1 << 20, 'p'));
            QTest::qWait(0);
        }
        break;
    case Motivo::RinnovoCertificato:
        QVERIFY(QFile::remove(propri.certificato));   // made again at the next check
        QTRY_VERIFY_WITH_TIMEOUT(riga("certificato rinnovato"), attesaRisposta);
        break;
    case Motivo::Arresto:
        a.server.ferma();
        QVERIFY(c.chiusoDalServer());
        QVERIFY(a.avvia(opzioni));
        break;
    }

    // The connection is closed by the reason (or its own end); the server does not wait
    // for a peer that reads nothing.
    const bool chiudeLui = motivo != Motivo::RinnovoCertificato;
    if (restaAperta(f) && motivo != Motivo::Arresto) {
        if (const QString r = rigaDelMotivo(motivo); !r.isEmpty())
            QTRY_VERIFY2_WITH_TIMEOUT(sua(r), qPrintable(r), attesaRisposta);
    }
    if (f == Fine::HandshakeAMeta) {
        if (motivo == Motivo::Handshake)
            QVERIFY(c.chiusoDalServer());
    } else if (motivo != Motivo::Arresto && (chiudeLui || !restaAperta(f))) {
        QTRY_VERIFY_WITH_TIMEOUT(sua("connessione chiusa"), attesaRisposta);
        QVERIFY(c.chiusoDalServer());
    } else if (motivo == Motivo::RinnovoCertificato) {
        QVERIFY(!sua("connessione chiusa"));
    }

    // Alive: a fresh login is answered, and so is a read after it.
    ClientGrezzo nuovo;
    QVERIFY(nuovo.apri(a.server.indirizzo(), a.server.portaComandi()));
    QVERIFY(nuovo.cifra());
    QCOMPARE(nuovo.risposta("login_v2||1002||altra"), QString("Atleta"));
    QCOMPARE(nuovo.risposta("get_data"), a.server.stamp("1002"));
}

QTEST_GUILESS_MAIN(TestCicloVita)
#include "tst_ciclo_vita.moc"
