// The command channel against the in-process club server, over TLS on loopback.
#include "connessione.h"
#include "impostazioni.h"
#include "toolkit/console.h"

#include <saettix_test_support.h>

#include <QCoroTask>
#include <QFile>
#include <QPointer>
#include <QSemaphore>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QtEndian>

#include "comando.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace std::chrono_literals;

// While set, memory given back through `operator delete` is filled with 0xA5 and never
// reused: a read of a freed object takes a pointer of that pattern and faults at once.
static std::atomic<bool> avvelenaLiberati{false};

void *operator new(std::size_t n)
{
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept
{
    if (p && avvelenaLiberati.load(std::memory_order_relaxed)) {
        std::memset(p, 0xA5, malloc_usable_size(p));
        return;   // left allocated: nothing else lands there
    }
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept { operator delete(p); }

// Feeds bytes to the channel as if the socket had delivered them.
class ProvaConnessione
{
public:
    static void alimenta(Connessione &c, const QByteArray &bytes) { c.onDataReceived(bytes); }
    static void chiusa(Connessione &c) { c.finePerChiusura(); }
    static void errore(Connessione &c) { c.finePerErrore(QStringLiteral("errore di prova")); }
    static bool rispostaInAttesa(const Connessione &c) { return c.rispostaInAttesa(); }
    static qsizetype capacitaGrande(const Connessione &c) { return c.m_grande.capacita(); }
    static qsizetype ricevutiGrande(const Connessione &c) { return c.m_grande.ricevuti(); }
};

namespace {

struct Esito
{
    bool finito = false;
    QString risposta;
    std::optional<QString> errore;
};

// Any exception other than ErroreConnessione escapes and fails the test.
QCoro::Task<> inviaIn(std::shared_ptr<Connessione> c, QString testo, std::chrono::milliseconds timeout,
                      std::shared_ptr<Esito> esito)
{
    try {
        esito->risposta = co_await c->send(testo, timeout);
    } catch (const ErroreConnessione &e) {
        esito->errore = e.messaggio();
    }
    esito->finito = true;
}

// Starts a send; the result fills in while the event loop runs.
struct EsitoJson
{
    bool finito = false;
    tk::Esito<Json> risposta;
};

// `chiediOggetto` on `c`; the result fills in while the event loop runs.
QCoro::Task<> chiediOggettoIn(std::shared_ptr<Connessione> c, QString comando, std::shared_ptr<EsitoJson> esito)
{
    QCoro::Task<tk::Esito<Json>> chiamata = chiediOggetto(c, Comando(comando));
    esito->risposta = co_await chiamata;
    esito->finito = true;
}

std::shared_ptr<EsitoJson> avviaChiediOggetto(const std::shared_ptr<Connessione> &c, const QString &comando)
{
    auto esito = std::make_shared<EsitoJson>();
    chiediOggettoIn(c, comando, esito);
    return esito;
}

// A JSON object of about `byte` bytes, with characters of two and four bytes.
QByteArray oggettoGrande(qsizetype byte)
{
    QByteArray voci;
    for (int i = 0; voci.size() < byte; ++i)
        voci += (i ? "," : "") + QByteArray("\"v") + QByteArray::number(i) + "\":\"è🎯" + QByteArray(200, 'x') + "\"";
    return "{" + voci + "}";
}

std::shared_ptr<Esito> avviaInvio(const std::shared_ptr<Connessione> &c, const QString &testo,
                                  std::chrono::milliseconds timeout = 8s)
{
    auto esito = std::make_shared<Esito>();
    inviaIn(c, testo, timeout, esito);
    return esito;
}

QCoro::Task<std::optional<QString>> avviaIn(std::shared_ptr<Connessione> c)
{
    try {
        co_await c->start();
    } catch (const ErroreConnessione &e) {
        co_return e.messaggio();
    }
    co_return std::nullopt;
}

QByteArray frame(const QByteArray &payload)
{
    QByteArray f(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), f.data());
    return f + payload;
}

// Holds every thread of the global pool until `libera` (or destruction): work handed
// to a worker meanwhile waits.
class LavoratoriFermi
{
public:
    LavoratoriFermi()
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        n = pool->maxThreadCount();
        for (int i = 0; i < n; ++i)
            pool->start([this] {
                partiti.release();
                via.acquire();
            });
        partiti.acquire(n);
    }
    ~LavoratoriFermi() { libera(); }
    void libera()
    {
        via.release(n);
        n = 0;
    }

private:
    int n = 0;
    QSemaphore partiti, via;
};

// A TLS server of the test's own on the channel's port, at another loopback address:
// `risposta` answers each command frame (connection number from 1, the command) by
// writing whatever it likes on the socket.
class ServerFinto
{
public:
    using Risposta = std::function<void(QSslSocket *, int connessione, const QByteArray &comando)>;
    Risposta risposta;
    QList<QByteArray> comandi;
    int connessioni = 0;

    bool avvia()
    {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        QFile fc(srv::prova::cartellaCertificati() + "/server.pem"), fk(srv::prova::cartellaCertificati() + "/server.key");
        if (!fc.open(QIODevice::ReadOnly) || !fk.open(QIODevice::ReadOnly))
            return false;
        conf.setLocalCertificateChain(QSslCertificate::fromData(fc.readAll()));
        conf.setPrivateKey(QSslKey(fk.readAll(), QSsl::Rsa));
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(conf);
        for (int i = 40; i >= 2 && host.isEmpty(); --i)
            if (m_server.listen(QHostAddress(QStringLiteral("127.0.0.%1").arg(i)), 9181))
                host = QStringLiteral("127.0.0.%1").arg(i);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
            while (auto *s = qobject_cast<QSslSocket *>(m_server.nextPendingConnection())) {
                const int numero = ++connessioni;
                auto ricevuti = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QIODevice::readyRead, s, [this, s, numero, ricevuti] {
                    ricevuti->append(s->readAll());
                    while (ricevuti->size() >= 4) {
                        const qsizetype n = qFromBigEndian<quint32>(ricevuti->constData());
                        if (ricevuti->size() < 4 + n)
                            break;
                        const QByteArray comando = ricevuti->mid(4, n);
                        ricevuti->remove(0, 4 + n);
                        comandi.append(comando);
                        if (risposta)
                            risposta(s, numero, comando);
                    }
                });
            }
        });
        return !host.isEmpty();
    }

    QString host;

private:
    QSslServer m_server;
};

const QString tessera = QStringLiteral("1001");
const QString segreta = QStringLiteral("segreta");

} // namespace

class TestConnessione : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dati;
    srv::Server server;
    QString host;
    std::shared_ptr<Connessione> c;
    QStringList push;

    void nuovoCanale(bool conCredenziali = true)
    {
        push.clear();
        c = std::make_shared<Connessione>([this](const QString &t) { push.append(t); }, host);
        if (conCredenziali) {
            c->utente = tessera;
            c->password = segreta;
        }
    }

    void avvia()
    {
        const std::optional<QString> errore = QCoro::waitFor(avviaIn(c));
        QVERIFY2(!errore, qPrintable(errore.value_or(QString())));
        QTRY_COMPARE(server.sessioniAperte(), 1);
    }

    Esito invia(const QString &testo, std::chrono::milliseconds timeout = 8s)
    {
        auto esito = avviaInvio(c, testo, timeout);
        while (!esito->finito)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return *esito;
    }

    static void fidatiDellaCaDiProva(bool si)
    {
        if (si)
            qputenv("SAETTIX_CA_FILE", srv::prova::fileCa().toUtf8());
        else
            qunsetenv("SAETTIX_CA_FILE");
        Impostazioni::ricarica();
    }

    // A started channel with one request that the server received and will not answer
    // for a minute: the test feeds the reply itself.
    std::shared_ptr<Esito> richiestaInAttesa()
    {
        server.rispostaFissa(QStringLiteral("lento"), QStringLiteral("troppo tardi"));
        server.ritardaRisposta(QStringLiteral("lento"), 60000);
        avvia();
        QSignalSpy ricevuti(&server, &srv::Server::comandoRicevuto);
        auto esito = avviaInvio(c, QStringLiteral("lento"));
        if (!QTest::qWaitFor([&] { return ricevuti.size() == 1; }, 5000))
            return nullptr;
        return esito;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dati.isValid());
        QString errore;
        QVERIFY2(srv::prova::avviaSuLoopback(server, srv::prova::opzioniProva(dati.path()), &errore),
                 qPrintable(errore));
        host = server.indirizzo().toString();
        QCOMPARE(server.portaComandi(), quint16(9181));
        server.aggiungiArciere(tessera, segreta, QString(), R"({"nome":"Anna"})");
        fidatiDellaCaDiProva(true);
    }

    void init()
    {
        nuovoCanale();
        server.rispostaFissa(QStringLiteral("ping"), QStringLiteral("pong"));
        server.svuotaComandiRicevuti();
    }

    void cleanup()
    {
        if (c)
            QCoro::waitFor(c->stop());
        c.reset();
        for (const char *nome : {"lento", "login", "vuoto", "è", "🎯 Niccolò", "crea"}) {
            server.ritardaRisposta(QString::fromUtf8(nome), 0);
            server.rispostaFissa(QString::fromUtf8(nome), std::nullopt);
            server.chiudiDopoRicezione(QString::fromUtf8(nome), 0);
            server.chiudiDopoEsecuzione(QString::fromUtf8(nome), 0);
        }
        server.dividiRisposte(0);
        fidatiDellaCaDiProva(true);
        QTRY_COMPARE(server.sessioniAperte(), 0);
    }

    // Deliveries cut at awkward places while a request waits; the server's own
    // reply is held back for the whole test.
    void consegneFrammentate_data()
    {
        QTest::addColumn<QList<QByteArray>>("consegne");
        QTest::addColumn<QStringList>("pushAttesi");
        QTest::addColumn<QString>("risposta");
        QTest::addColumn<int>("righeScartate");

        const QByteArray terzo = frame("modifica_dati||terzo");
        QTest::newRow("due frame e due byte di intestazione")
            << QList<QByteArray>{frame("modifica_dati||primo") + frame("risposta") + terzo.left(2),
                                 terzo.mid(2, 5), terzo.mid(7)}
            << QStringList{QStringLiteral("primo"), QStringLiteral("terzo")} << QStringLiteral("risposta") << 0;
        const QByteArray uno = frame("ciao");
        QTest::newRow("intestazione 1 + 3")
            << QList<QByteArray>{uno.left(1), uno.mid(1, 3), uno.mid(4)} << QStringList{}
            << QStringLiteral("ciao") << 0;
        QTest::newRow("N = 0") << QList<QByteArray>{frame({})} << QStringList{} << QString() << 0;
        QTest::newRow("N = 0 e push nella stessa consegna")
            << QList<QByteArray>{frame("modifica_dati||") + frame({}) + frame("dopo")} << QStringList{QString()}
            << QString() << 0;
        const QByteArray grande(300000, 'x');
        QList<QByteArray> pezzi;
        const QByteArray tutto = frame(grande);
        for (qsizetype i = 0; i < tutto.size(); i += 16384)
            pezzi.append(tutto.mid(i, 16384));
        QTest::newRow("frame grande in 16 KiB") << pezzi << QStringList{} << QString::fromLatin1(grande) << 0;
        // Mended: an invalid payload is dropped and the frames behind it are read.
        QTest::newRow("UTF-8 non valido in mezzo")
            << QList<QByteArray>{frame("\xff\xfe") + frame("modifica_dati||dopo") + frame("ok")}
            << QStringList{QStringLiteral("dopo")} << QStringLiteral("ok") << 1;
        QTest::newRow("UTF-8 non valido, poi intestazione spezzata")
            << QList<QByteArray>{frame("\xc3") + frame("ok").left(3), frame("ok").mid(3)} << QStringList{}
            << QStringLiteral("ok") << 1;
        // ASCII is told from the rest a word at a time: a high byte in a word and in the tail.
        QTest::newRow("byte alti in una parola e nella coda")
            << QList<QByteArray>{frame("modifica_dati||abcdefg\xff" "hij") + frame("modifica_dati||\xc3\xa8" "abcdefgh")
                                 + frame("modifica_dati||abcdefgh\xc3\xa8") + frame("modifica_dati||abcdefgh\xc3")
                                 + frame("ok")}
            << QStringList{QStringLiteral("èabcdefgh"), QStringLiteral("abcdefghè")} << QStringLiteral("ok") << 2;
        // Replies of 1 MiB or more become text on a worker; the frames behind wait for them.
        const QByteArray enorme = QByteArray(2 << 20, 'y') + "\xc3\xa8";
        QTest::newRow("risposta da 2 MiB, push dietro nella stessa consegna")
            << QList<QByteArray>{frame(enorme) + frame("modifica_dati||dopo")} << QStringList{QStringLiteral("dopo")}
            << QString::fromUtf8(enorme) << 0;
        const QByteArray enormeAscii = frame(QByteArray(1 << 20, 'z'));
        QTest::newRow("risposta ASCII da 1 MiB in due consegne, push prima e dopo")
            << QList<QByteArray>{frame("modifica_dati||prima") + enormeAscii.left(700000),
                                 enormeAscii.mid(700000) + frame("modifica_dati||dopo")}
            << QStringList{QStringLiteral("prima"), QStringLiteral("dopo")} << QString(1 << 20, QLatin1Char('z')) << 0;
        QTest::newRow("2 MiB non UTF-8 scartati, la risposta dietro arriva")
            << QList<QByteArray>{frame(QByteArray(2 << 20, 'y') + "\xff"), frame("modifica_dati||dopo") + frame("ok")}
            << QStringList{QStringLiteral("dopo")} << QStringLiteral("ok") << 1;
        // A large frame goes to the worker in pieces as it arrives: characters of two and
        // four bytes cut at every place by deliveries and pieces, an invalid or truncated
        // sequence anywhere drops the frame alone.
        QByteArray misto;
        while (misto.size() < (3 << 20))
            misto += "a\xc3\xa8\xf0\x9f\x8e\xaf\xe2\x82\xac";
        const QByteArray tuttoMisto = frame(misto) + frame("modifica_dati||dopo");
        QList<QByteArray> dispari;
        for (qsizetype i = 0; i < tuttoMisto.size(); i += 99999)
            dispari.append(tuttoMisto.mid(i, 99999));
        QTest::newRow("risposta da 3 MiB multibyte in consegne dispari")
            << dispari << QStringList{QStringLiteral("dopo")} << QString::fromUtf8(misto) << 0;
        QList<QByteArray> aByte{tuttoMisto.left(5)};
        for (qsizetype i = 5; i < 64; ++i)
            aByte.append(tuttoMisto.mid(i, 1));
        aByte.append(tuttoMisto.mid(64));
        QTest::newRow("risposta grande, i primi byte uno alla volta")
            << aByte << QStringList{QStringLiteral("dopo")} << QString::fromUtf8(misto) << 0;
        QTest::newRow("risposta grande troncata a metà di un carattere")
            << QList<QByteArray>{frame(QByteArray(2 << 20, 'y') + "\xf0\x9f\x8e"), frame("ok")} << QStringList{}
            << QStringLiteral("ok") << 1;
        const QByteArray nonValida = frame(QByteArray((256 << 10) - 1, 'y') + "\xe2\x82" + QByteArray(2 << 20, 'y'))
                                     + frame("ok");
        QList<QByteArray> aPezzi;
        for (qsizetype i = 0; i < nonValida.size(); i += 10000)
            aPezzi.append(nonValida.mid(i, 10000));
        QTest::newRow("risposta grande, sequenza non valida fra due pezzi")
            << aPezzi << QStringList{} << QStringLiteral("ok") << 1;
        QTest::newRow("multibyte spezzato fra due consegne")
            << QList<QByteArray>{frame("\xc3\xa8").left(5), frame("\xc3\xa8").mid(5)} << QStringList{}
            << QStringLiteral("è") << 0;
    }

    void consegneFrammentate()
    {
        QFETCH(QList<QByteArray>, consegne);
        QFETCH(QStringList, pushAttesi);
        QFETCH(QString, risposta);
        QFETCH(int, righeScartate);

        const std::shared_ptr<Esito> esito = richiestaInAttesa();
        QVERIFY(esito);

        tk::CatturaConsole console;
        for (const QByteArray &consegna : consegne)
            ProvaConnessione::alimenta(*c, consegna);
        QTRY_VERIFY(esito->finito);
        QCOMPARE(esito->errore, std::nullopt);
        QCOMPARE(esito->risposta, risposta);
        QCOMPARE(push, pushAttesi);
        QCOMPARE(console.righe().size(), righeScartate);
        if (righeScartate)
            QVERIFY(console.righe().constFirst().contains(QStringLiteral("UTF-8")));
        QVERIFY(!c->isOccupato());
    }

    // A large reply received whole, then the connection closes or fails at once: the
    // reply still reaches its request (it becomes text on a worker meanwhile).
    void rispostaGrandePrimaDellaChiusura_data()
    {
        QTest::addColumn<bool>("chiusura");
        QTest::newRow("chiusura") << true;
        QTest::newRow("errore") << false;
    }

    void rispostaGrandePrimaDellaChiusura()
    {
        QFETCH(bool, chiusura);
        const std::shared_ptr<Esito> esito = richiestaInAttesa();
        QVERIFY(esito);
        const QByteArray grande(2 << 20, 'g');
        ProvaConnessione::alimenta(*c, frame(grande) + frame("modifica_dati||dopo"));
        if (chiusura)
            ProvaConnessione::chiusa(*c);
        else
            ProvaConnessione::errore(*c);
        QTRY_VERIFY(esito->finito);
        QCOMPARE(esito->errore, std::nullopt);
        QCOMPARE(esito->risposta, QString::fromLatin1(grande));
        QCOMPARE(push, QStringList{QStringLiteral("dopo")});
    }

    // Mended: a large reply of the old connection, still becoming text when the channel
    // reconnected, answered the first command sent on the new one.
    void rispostaGrandeVecchiaNonRispondeAlNuovoComando_data()
    {
        QTest::addColumn<int>("ricevuti");   // bytes of the 2 MiB frame received before the reconnect
        QTest::newRow("ricevuta intera, testo in preparazione") << -1;
        QTest::newRow("ricevuta a metà") << (1 << 20);
        QTest::newRow("solo l'intestazione") << 4;
    }

    void rispostaGrandeVecchiaNonRispondeAlNuovoComando()
    {
        QFETCH(int, ricevuti);
        server.rispostaFissa(QStringLiteral("lento"), QStringLiteral("fatto"));
        server.ritardaRisposta(QStringLiteral("lento"), 200);
        avvia();
        const QByteArray vecchia = frame(QByteArray(2 << 20, 'v'));
        {
            // Every worker held: the text of the old reply cannot be ready before the
            // new command waits for its own.
            LavoratoriFermi fermi;
            ProvaConnessione::alimenta(*c, ricevuti < 0 ? vecchia : vecchia.left(ricevuti));
            QCoro::waitFor(c->stop());
            QVERIFY(!QCoro::waitFor(avviaIn(c)));
            QSignalSpy comandi(&server, &srv::Server::comandoRicevuto);
            auto esito = avviaInvio(c, QStringLiteral("lento"));
            QTRY_COMPARE(comandi.size(), 1);
            fermi.libera();
            QTRY_VERIFY(esito->finito);
            QCOMPARE(esito->errore, std::nullopt);
            QCOMPARE(esito->risposta, QStringLiteral("fatto"));
        }
        QCOMPARE(invia(QStringLiteral("ping")).risposta, QStringLiteral("pong"));
        QCOMPARE(push, QStringList{});
    }

    // The server splits every reply into two writes with a pause between them.
    void risposteDivise_data()
    {
        QTest::addColumn<int>("taglio");
        QTest::addColumn<QString>("risposta");
        QTest::newRow("intestazione 1 + 3") << 1 << QStringLiteral("pong");
        QTest::newRow("intestazione 2 + 2") << 2 << QStringLiteral("pong");
        QTest::newRow("intestazione 3 + 1") << 3 << QStringLiteral("pong");
        QTest::newRow("dopo l'intestazione") << 4 << QStringLiteral("pong");
        QTest::newRow("dentro un carattere multibyte") << 5 << QStringLiteral("èèè");
        QTest::newRow("N = 0, intestazione 2 + 2") << 2 << QString();
    }

    void risposteDivise()
    {
        QFETCH(int, taglio);
        QFETCH(QString, risposta);
        server.rispostaFissa(QStringLiteral("vuoto"), risposta);
        server.dividiRisposte(taglio);
        avvia();
        for (int i = 0; i < 2; ++i) {
            const Esito e = invia(QStringLiteral("vuoto"));
            QCOMPARE(e.errore, std::nullopt);
            QCOMPARE(e.risposta, risposta);
        }
    }

    void pushDuranteUnaRichiesta()
    {
        server.rispostaFissa(QStringLiteral("lento"), QStringLiteral("fatto"));
        server.ritardaRisposta(QStringLiteral("lento"), 300);
        avvia();
        connect(&server, &srv::Server::comandoRicevuto, this, [this](const QString &t) {
            if (t == QLatin1String("lento"))
                server.inviaPush(QString(), QString::fromLatin1(srv::tokenBacheca));
        });
        auto esito = avviaInvio(c, QStringLiteral("lento"));
        QTRY_COMPARE(push, QStringList{QString::fromLatin1(srv::tokenBacheca)});
        QVERIFY(!esito->finito);   // the push was not taken as the reply
        QTRY_VERIFY(esito->finito);
        QCOMPARE(esito->risposta, QStringLiteral("fatto"));
        disconnect(&server, &srv::Server::comandoRicevuto, this, nullptr);

        // A push with no request in flight reaches the callback too.
        server.inviaPush(QString(), QStringLiteral("Aggiornamento_contabilita"));
        QTRY_COMPARE(push.size(), 2);
        QCOMPARE(push.last(), QStringLiteral("Aggiornamento_contabilita"));
    }

    // Bytes arriving while a reply is awaited restart its time-out: a long reply that keeps
    // coming is not cut short and sent again; silence still ends the wait, and so does a
    // stream of bytes that never brings the reply.
    void byteInArrivoProlunganoLAttesa_data()
    {
        QTest::addColumn<int>("ritardo");       // the server's reply after this many ms
        QTest::addColumn<int>("attesa");        // the request's time-out
        QTest::addColumn<bool>("segni");        // pushes every 200 ms meanwhile
        QTest::addColumn<bool>("risposta");
        QTest::newRow("segni fino alla risposta") << 5000 << 2000 << true << true;
        QTest::newRow("silenzio") << 5000 << 2000 << false << false;
        QTest::newRow("segni senza fine") << 60000 << 500 << true << false;
    }
    void byteInArrivoProlunganoLAttesa()
    {
        QFETCH(int, ritardo);
        QFETCH(int, attesa);
        QFETCH(bool, segni);
        QFETCH(bool, risposta);
        server.rispostaFissa(QStringLiteral("lento"), QStringLiteral("fatto"));
        server.ritardaRisposta(QStringLiteral("lento"), ritardo);
        avvia();
        QTimer battito;
        connect(&battito, &QTimer::timeout, this, [this] { server.inviaPush(QString(), QStringLiteral("battito")); });
        if (segni)
            battito.start(200);
        auto esito = avviaInvio(c, QStringLiteral("lento"), std::chrono::milliseconds(attesa));
        QTRY_VERIFY_WITH_TIMEOUT(esito->finito, 60000);
        battito.stop();
        QCOMPARE(esito->errore.has_value(), !risposta);
        if (risposta) {
            QCOMPARE(esito->risposta, QStringLiteral("fatto"));
            QCOMPARE(server.comandiRicevuti().count(QStringLiteral("lento")), 1);   // never sent again
        }
    }

    // Mended: a push whose handler dropped the channel (the last owner) was followed by a
    // read of the channel's push text, freed with it. The handler may drop or stop the
    // channel and read its text afterwards; nothing after it is dispatched.
    void pushCheChiudeIlCanale_data()
    {
        QTest::addColumn<QString>("azione");
        QTest::addColumn<qsizetype>("byte");   // of the first push's text
        QTest::newRow("lasciato, push breve") << "lascia" << qsizetype(40);
        QTest::newRow("lasciato, push grande") << "lascia" << qsizetype(canale::frameGrande + 10);
        QTest::newRow("fermato, push breve") << "ferma" << qsizetype(40);
        QTest::newRow("fermato, push grande") << "ferma" << qsizetype(canale::frameGrande + 10);
    }

    void pushCheChiudeIlCanale()
    {
        QFETCH(QString, azione);
        QFETCH(qsizetype, byte);
        QStringList letti;
        const QString primo = QStringLiteral("Aggiornamento_bacheca") + QString(byte - 21, u'x');
        c->callbackNotifiche = [this, azione, &letti](const QString &testo) {
            if (azione == QLatin1String("lascia"))
                c.reset();
            else
                c->stop();
            letti.append(testo.left(30) + QString::number(testo.size()));
        };
        const QByteArray consegna = frame("modifica_dati||" + primo.toUtf8())
                                    + frame("modifica_dati||Aggiornamento_contabilita");
        Connessione *canale = c.get();
        avvelenaLiberati = true;
        ProvaConnessione::alimenta(*canale, consegna);
        avvelenaLiberati = false;
        QCOMPARE(letti, QStringList{primo.left(30) + QString::number(primo.size())});
        QCOMPARE(bool(c), azione != QLatin1String("lascia"));
        if (c)
            c->callbackNotifiche = nullptr;
        QTest::qWait(0);
    }

    void frameSenzaRichiestaScartato()
    {
        avvia();
        server.inviaFrameGrezzo("orfano");
        server.inviaPush(QString(), QStringLiteral("segnale"));   // behind the orphan frame
        QTRY_COMPARE(push, QStringList{QStringLiteral("segnale")});
        const Esito e = invia(QStringLiteral("ping"));
        QCOMPARE(e.risposta, QStringLiteral("pong"));
    }

    void utf8NonValidoDalServer_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("byte 0xFF") << QByteArray("\xff");
        QTest::newRow("sequenza troncata") << QByteArray("a\xc3");
        QTest::newRow("surrogato") << QByteArray("\xed\xa0\x80");
        QTest::newRow("forma troppo lunga") << QByteArray("\xc0\xaf");
    }

    // Mended: the invalid frame is dropped with one console line; the real reply behind it arrives.
    void utf8NonValidoDalServer()
    {
        QFETCH(QByteArray, payload);
        server.rispostaFissa(QStringLiteral("lento"), QStringLiteral("fatto"));
        server.ritardaRisposta(QStringLiteral("lento"), 200);
        avvia();
        connect(&server, &srv::Server::comandoRicevuto, this, [this, payload](const QString &t) {
            if (t == QLatin1String("lento"))
                server.inviaFrameGrezzo(payload);
        });
        tk::CatturaConsole console;
        const Esito e = invia(QStringLiteral("lento"));
        disconnect(&server, &srv::Server::comandoRicevuto, this, nullptr);
        QCOMPARE(e.errore, std::nullopt);
        QCOMPARE(e.risposta, QStringLiteral("fatto"));
        QCOMPARE(console.righe().size(), 1);
        QVERIFY(console.righe().constFirst().contains(QStringLiteral("UTF-8")));
        QCOMPARE(invia(QStringLiteral("ping")).risposta, QStringLiteral("pong"));
    }

    // The length field counts bytes in both directions.
    void lunghezzaInByte_data()
    {
        QTest::addColumn<QString>("comando");
        QTest::addColumn<QString>("risposta");
        QTest::newRow("è, N = 2") << QStringLiteral("è") << QStringLiteral("è");
        QTest::newRow("emoji e accenti") << QStringLiteral("🎯 Niccolò") << QStringLiteral("ò🏹ò");
        QString grande;
        while (grande.size() < (2 << 20))
            grande += QStringLiteral("è🏹a");
        QTest::newRow("risposta di 3,5 MiB multibyte") << QStringLiteral("è") << grande;
    }

    void lunghezzaInByte()
    {
        QFETCH(QString, comando);
        QFETCH(QString, risposta);
        server.rispostaFissa(comando, risposta);
        avvia();
        const Esito e = invia(comando);
        QCOMPARE(e.risposta, risposta);
        QCOMPARE(server.comandiRicevuti(), QStringList{comando});
        QCOMPARE(invia(QStringLiteral("ping")).risposta, QStringLiteral("pong"));
    }

    // A failed first attempt: stop, start, re-login when credentials are set, resend.
    void recupero_data()
    {
        QTest::addColumn<QString>("guasto");
        QTest::addColumn<QString>("utente");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("comandiAttesi");
        QTest::addColumn<QString>("causaInConsole");

        const QString login = QStringLiteral("login||1001||***");
        const QString lento = QStringLiteral("lento");
        QTest::newRow("tempo scaduto") << "ritardo" << tessera << segreta << QStringList{lento, login, lento}
                                       << "Timeout";
        QTest::newRow("server chiude") << "chiusura" << tessera << segreta << QStringList{lento, login, lento}
                                       << "Connessione chiusa";
        QTest::newRow("mai avviato") << "mai avviato" << tessera << segreta << QStringList{login, lento}
                                     << "Socket non connesso";
        QTest::newRow("credenziali vuote") << "chiusura" << QString() << QString() << QStringList{lento, lento}
                                           << "Connessione chiusa";
        QTest::newRow("utente di soli spazi") << "chiusura" << QStringLiteral("  \t") << segreta
                                              << QStringList{lento, lento} << "Connessione chiusa";
        // Nothing to restore: the socket is opened at the turn, with no failed attempt.
        QTest::newRow("password di soli spazi, mai avviato") << "mai avviato" << tessera << QStringLiteral(" ")
                                                             << QStringList{lento} << QString();
    }

    void recupero()
    {
        QFETCH(QString, guasto);
        QFETCH(QString, utente);
        QFETCH(QString, password);
        QFETCH(QStringList, comandiAttesi);
        QFETCH(QString, causaInConsole);

        c->utente = utente;
        c->password = password;
        server.rispostaFissa(QStringLiteral("lento"), QStringLiteral("fatto"));
        if (guasto != QLatin1String("mai avviato"))
            avvia();
        if (guasto == QLatin1String("ritardo")) {
            server.ritardaRisposta(QStringLiteral("lento"), 1500);
            // Only the first copy is slow; its late reply would come on the old connection.
            connect(&server, &srv::Server::comandoRicevuto, this, [this, copie = 0](const QString &t) mutable {
                if (t == QLatin1String("lento") && ++copie == 2)
                    server.ritardaRisposta(t, 0);
            });
        } else if (guasto == QLatin1String("chiusura")) {
            server.chiudiDopoRicezione(QStringLiteral("lento"), 1);
        }

        tk::CatturaConsole console;
        const Esito e = invia(QStringLiteral("lento"), 500ms);
        disconnect(&server, &srv::Server::comandoRicevuto, this, nullptr);
        QCOMPARE(e.errore, std::nullopt);
        QCOMPARE(e.risposta, QStringLiteral("fatto"));
        QCOMPARE(server.comandiRicevuti(), comandiAttesi);
        QVERIFY(!c->isOccupato());
        if (causaInConsole.isEmpty()) {
            QCOMPARE(console.righe(), QStringList{});
        } else {
            QVERIFY(console.contiene(QStringLiteral("Errore o Timeout invio messaggio: ") + causaInConsole));
            QVERIFY(console.contiene(QStringLiteral(". Tentativo riconnessione...")));
        }
        if (guasto == QLatin1String("chiusura"))
            QCOMPARE(console.righe().count(QStringLiteral("Connessione persa o chiusa dal server.")), 1);
        for (const QString &riga : console.righe())
            QVERIFY2(!riga.contains(segreta), qPrintable(riga));

        // The old connection is gone, so its late reply can never be taken for a new request.
        QTRY_COMPARE(server.sessioniAperte(), 1);
        QCOMPARE(invia(QStringLiteral("ping")).risposta, QStringLiteral("pong"));
    }

    // Mended: a creating command the server had run on the dropped connection was run
    // again when the channel resent it after the re-login.
    void comandoCreanteRinviatoNonCreaDueVolte_data()
    {
        QTest::addColumn<QString>("guasto");
        QTest::newRow("chiusa dopo l'esecuzione") << "chiusura";
        QTest::newRow("risposta oltre il tempo") << "ritardo";
    }

    void comandoCreanteRinviatoNonCreaDueVolte()
    {
        QFETCH(QString, guasto);
        const QString crea = QStringLiteral("crea||nuovo messaggio ") + guasto;
        server.comandoCreanteDiProva(QStringLiteral("crea"));
        avvia();
        QCOMPARE(invia(QStringLiteral("login||1001||segreta")).risposta, QStringLiteral("Atleta"));
        if (guasto == QLatin1String("chiusura")) {
            server.chiudiDopoEsecuzione(QStringLiteral("crea"), 1);
        } else {
            server.ritardaRisposta(QStringLiteral("crea"), 1500);
            connect(&server, &srv::Server::comandoRicevuto, this, [this, copie = 0](const QString &t) mutable {
                if (t.startsWith(QLatin1String("crea||")) && ++copie == 2)
                    server.ritardaRisposta(QStringLiteral("crea"), 0);
            });
        }
        server.svuotaComandiRicevuti();

        const Esito e = invia(crea, 500ms);
        disconnect(&server, &srv::Server::comandoRicevuto, this, nullptr);
        QCOMPARE(e.errore, std::nullopt);
        QCOMPARE(e.risposta, QStringLiteral("creato 1"));
        QCOMPARE(server.comandiRicevuti(), (QStringList{crea, QStringLiteral("login||1001||***"), crea}));
        // Run once; the same text sent again on the new connection runs again.
        QCOMPARE(invia(crea).risposta, QStringLiteral("creato 2"));
        QCOMPARE(invia(crea).risposta, QStringLiteral("creato 3"));
    }

    // Mended: "no", an empty reply and the throttle text all refuse the re-login.
    void loginRifiutatoDopoRiconnessione_data()
    {
        QTest::addColumn<std::optional<QString>>("rispostaLogin");
        QTest::addColumn<QString>("password");
        QTest::newRow("password errata") << std::optional<QString>() << QStringLiteral("sbagliata");
        QTest::newRow("no") << std::optional<QString>(QStringLiteral("no")) << segreta;
        QTest::newRow("vuota") << std::optional<QString>(QString()) << segreta;
        QTest::newRow("Troppi") << std::optional<QString>(QStringLiteral("Troppi tentativi, riprova tra qualche minuto."))
                                << segreta;
    }

    void loginRifiutatoDopoRiconnessione()
    {
        QFETCH(std::optional<QString>, rispostaLogin);
        QFETCH(QString, password);
        server.rispostaFissa(QStringLiteral("login"), rispostaLogin);
        c->password = password;
        const Esito e = invia(QStringLiteral("ping"));
        QCOMPARE(e.errore, std::optional<QString>(QStringLiteral("Riconnessione fallita: Login fallito dopo riconnessione")));
        QVERIFY(!c->isOccupato());
        QCOMPARE(server.comandiRicevuti(), QStringList{QStringLiteral("login||1001||***")});
    }

    void dueMittentiInSerie()
    {
        server.rispostaFissa(QStringLiteral("lento"), QStringLiteral("fatto"));
        server.ritardaRisposta(QStringLiteral("lento"), 300);
        avvia();
        std::shared_ptr<Esito> primo, secondo;
        bool primoFinitoQuandoArrivaIlSecondo = false;
        connect(&server, &srv::Server::comandoRicevuto, this, [&](const QString &t) {
            if (t == QLatin1String("ping"))
                primoFinitoQuandoArrivaIlSecondo = primo->finito;
        });
        primo = avviaInvio(c, QStringLiteral("lento"));
        secondo = avviaInvio(c, QStringLiteral("ping"));
        QVERIFY(c->isOccupato());
        QTRY_VERIFY(primo->finito && secondo->finito);
        disconnect(&server, &srv::Server::comandoRicevuto, this, nullptr);
        QCOMPARE(primo->risposta, QStringLiteral("fatto"));
        QCOMPARE(secondo->risposta, QStringLiteral("pong"));
        QVERIFY(primoFinitoQuandoArrivaIlSecondo);
        QCOMPARE(server.comandiRicevuti(), (QStringList{QStringLiteral("lento"), QStringLiteral("ping")}));
    }

    // A channel replaced while a request is in flight stays alive for that request.
    void canaleSostituitoDuranteUnaRichiesta()
    {
        server.rispostaFissa(QStringLiteral("lento"), QStringLiteral("fatto"));
        server.ritardaRisposta(QStringLiteral("lento"), 200);
        avvia();
        auto esito = avviaInvio(c, QStringLiteral("lento"));
        std::weak_ptr<Connessione> vecchio = c;
        nuovoCanale();
        QTRY_VERIFY(esito->finito);
        QCOMPARE(esito->risposta, QStringLiteral("fatto"));
        QTRY_VERIFY(vecchio.expired());
    }

    // After vietaRiconnessione the channel never connects again: a dropped request
    // fails without a re-login, a start in flight drops its socket.
    void riconnessioneVietata_data()
    {
        QTest::addColumn<QString>("quando");
        QTest::addColumn<QStringList>("comandiAttesi");
        QTest::newRow("connesso, il server chiude") << "connesso" << QStringList{QStringLiteral("lento")};
        QTest::newRow("avvio in corso") << "avvio in corso" << QStringList{};
        QTest::newRow("mai avviato") << "mai avviato" << QStringList{};
    }

    void riconnessioneVietata()
    {
        QFETCH(QString, quando);
        QFETCH(QStringList, comandiAttesi);
        server.rispostaFissa(QStringLiteral("lento"), QStringLiteral("fatto"));
        server.chiudiDopoRicezione(QStringLiteral("lento"), 1);
        if (quando == QLatin1String("connesso"))
            avvia();
        std::optional<QCoro::Task<std::optional<QString>>> avvio;
        if (quando == QLatin1String("avvio in corso"))
            avvio.emplace(avviaIn(c));
        c->vietaRiconnessione();
        if (avvio) {
            const std::optional<QString> errore = QCoro::waitFor(*avvio);
            QCOMPARE(errore, std::optional<QString>(QStringLiteral("Connessione chiusa")));
        }

        const Esito e = invia(quando == QLatin1String("connesso") ? QStringLiteral("lento") : QStringLiteral("ping"));
        QCOMPARE(e.errore, std::optional<QString>(QStringLiteral("Riconnessione fallita: Connessione chiusa")));
        QVERIFY(!c->isOccupato());
        QTRY_COMPARE(server.sessioniAperte(), 0);
        const std::optional<QString> ancora = QCoro::waitFor(avviaIn(c));
        QCOMPARE(ancora, std::optional<QString>(QStringLiteral("Connessione chiusa")));
        QCOMPARE(server.comandiRicevuti(), comandiAttesi);
        QCOMPARE(server.sessioniAperte(), 0);
    }

    void certificatoRifiutato_data()
    {
        QTest::addColumn<bool>("caFidata");
        QTest::addColumn<QString>("indirizzo");
        QTest::newRow("CA non fidata") << false << QString();
        QTest::newRow("nome non corrispondente") << true << srv::prova::indirizzoFuoriCertificato();
    }

    void certificatoRifiutato()
    {
        QFETCH(bool, caFidata);
        QFETCH(QString, indirizzo);
        srv::Server altro;
        QTemporaryDir datiAltro;
        if (!indirizzo.isEmpty()) {
            srv::Opzioni o = srv::prova::opzioniProva(datiAltro.path());
            o.indirizzo = QHostAddress(indirizzo);
            if (!altro.avvia(o))
                QSKIP(qPrintable(indirizzo + ":9181 non disponibile"));
            c = std::make_shared<Connessione>(nullptr, indirizzo);
        }
        fidatiDellaCaDiProva(caFidata);

        tk::CatturaConsole console;
        const std::optional<QString> errore = QCoro::waitFor(avviaIn(c));
        QVERIFY(errore);
        QVERIFY(!errore->isEmpty());
        QCOMPARE(console.righe(), QStringList{QStringLiteral("Errore durante la connessione: ") + *errore});

        const Esito e = invia(QStringLiteral("ping"));
        QCOMPARE(e.errore, std::optional<QString>(QStringLiteral("Riconnessione fallita: ") + *errore));
        QVERIFY(server.comandiRicevuti().isEmpty());
        QCoro::waitFor(c->stop());
    }

    // Mended: requests waiting for the turn each polled on its own, so the first to wake
    // after the long one went first, whatever the order they were made in.
    void richiesteInCodaInOrdine()
    {
        server.rispostaFissa(QStringLiteral("lento"), QStringLiteral("fatto"));
        server.ritardaRisposta(QStringLiteral("lento"), 400);
        avvia();
        QSignalSpy ricevuti(&server, &srv::Server::comandoRicevuto);
        std::vector<std::shared_ptr<Esito>> tutti{avviaInvio(c, QStringLiteral("lento"))};
        QVERIFY(ricevuti.wait(5000));
        QStringList attesi{QStringLiteral("lento")};
        for (int i = 1; i <= 8; ++i) {
            tutti.push_back(avviaInvio(c, QStringLiteral("ping||%1").arg(i)));
            attesi.append(QStringLiteral("ping||%1").arg(i));
            // Made at different moments, as a user's taps are.
            QTest::qWait(9);
        }
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(tutti.begin(), tutti.end(), [](const auto &e) { return e->finito; }), 20000);
        QCOMPARE(tutti.front()->risposta, QStringLiteral("fatto"));
        for (size_t i = 1; i < tutti.size(); ++i)
            QCOMPARE(tutti[i]->risposta, QStringLiteral("pong"));
        QCOMPARE(server.comandiRicevuti(), attesi);
        QVERIFY(!c->isOccupato());
    }

    // Mended: a queued request left up to 50 ms after the one ahead of it. It takes the turn
    // as that one ends: its request is on the wire before the event loop runs anything
    // queued after the first reply was handed over.
    void richiestaInCodaParteAllaFineDellaPrecedente()
    {
        server.rispostaFissa(QStringLiteral("lento"), QStringLiteral("fatto"));
        server.ritardaRisposta(QStringLiteral("lento"), 200);
        avvia();
        std::optional<bool> secondoInVolo;
        auto primo = [](std::shared_ptr<Connessione> canale, std::optional<bool> *inVolo) -> QCoro::Task<> {
            QCoro::Task<QString> invio = canale->send(QStringLiteral("lento"));
            co_await invio;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [canale, inVolo] { *inVolo = ProvaConnessione::rispostaInAttesa(*canale); },
                Qt::QueuedConnection);
        };
        primo(c, &secondoInVolo);
        auto secondo = avviaInvio(c, QStringLiteral("ping"));
        QTRY_VERIFY(secondoInVolo.has_value());
        QVERIFY(*secondoInVolo);
        QTRY_VERIFY(secondo->finito);
        QCOMPARE(secondo->risposta, QStringLiteral("pong"));
    }

    // A command made at its turn: after the requests queued before it have ended, right
    // before it goes; one that declines is not sent and the turn goes on.
    void comandoFattoAlSuoTurno()
    {
        server.rispostaFissa(QStringLiteral("lento"), QStringLiteral("fatto"));
        server.ritardaRisposta(QStringLiteral("lento"), 200);
        server.rispostaFissa(QStringLiteral("salva"), QStringLiteral("ok"));
        avvia();
        QString stato = QStringLiteral("vecchio");
        auto primo = [](std::shared_ptr<Connessione> canale, QString *stato) -> QCoro::Task<> {
            QCoro::Task<QString> invio = canale->send(QStringLiteral("lento"));
            *stato = co_await invio;   // what the reply changes
        };
        primo(c, &stato);
        tk::Esito<QString> rifiutato = tk::Errore{QString()};
        tk::Esito<QString> salvato = tk::Errore{QString()};
        bool finitoRifiutato = false, finitoSalvato = false;
        auto alTurno = [](std::shared_ptr<Connessione> canale, Connessione::TestoAlTurno testo, tk::Esito<QString> *r,
                          bool *finito) -> QCoro::Task<> {
            QCoro::Task<tk::Esito<QByteArray>> invio = canale->inviaAlTurno(std::move(testo));
            const tk::Esito<QByteArray> b = co_await invio;
            *r = b ? tk::Esito<QString>(QString::fromUtf8(*b)) : tk::Esito<QString>(tk::Errore{b.errore(), b.tipoErrore()});
            *finito = true;
        };
        alTurno(c, [] { return tk::Esito<QString>(tk::Errore{QStringLiteral("niente da salvare"), 7}); }, &rifiutato,
                &finitoRifiutato);
        alTurno(c, [&stato] { return tk::Esito<QString>(QStringLiteral("salva||") + stato); }, &salvato, &finitoSalvato);
        QTRY_VERIFY(finitoRifiutato && finitoSalvato);
        QCOMPARE(rifiutato.errore(), QStringLiteral("niente da salvare"));
        QCOMPARE(rifiutato.tipoErrore(), 7);
        QCOMPARE(salvato.valoreOppure(salvato.errore()), QStringLiteral("ok"));
        QCOMPARE(server.comandiRicevuti(), (QStringList{QStringLiteral("lento"), QStringLiteral("salva||fatto")}));
        QVERIFY(!c->isOccupato());
    }

    // Mended: a header announcing 0xFFFFFFF0 bytes reserved 8 GiB before a byte of it came.
    // Beyond the largest reply the header ends the connection; below it the buffer grows
    // with the bytes that arrive.
    void intestazioneDaServerFinto_data()
    {
        QTest::addColumn<quint32>("annunciati");
        QTest::addColumn<bool>("rifiutata");
        QTest::newRow("0xFFFFFFF0") << quint32(0xFFFFFFF0) << true;
        QTest::newRow("oltre il massimo di un byte") << quint32(canale::frameMassimo + 1) << true;
        QTest::newRow("200 MiB annunciati, pochi inviati") << quint32(200 << 20) << false;
    }

    void intestazioneDaServerFinto()
    {
        QFETCH(quint32, annunciati);
        QFETCH(bool, rifiutata);
        ServerFinto finto;
        QVERIFY(finto.avvia());
        QPointer<QSslSocket> ultimo;
        finto.risposta = [&](QSslSocket *s, int, const QByteArray &) {
            ultimo = s;
            char testa[4];
            qToBigEndian<quint32>(annunciati, testa);
            s->write(testa, 4);
            s->write(QByteArray(2 << 20, 'a'));
        };
        c = std::make_shared<Connessione>(nullptr, finto.host);
        tk::CatturaConsole console;
        auto esito = avviaInvio(c, QStringLiteral("ping"), 30s);
        if (rifiutata) {
            QTRY_VERIFY_WITH_TIMEOUT(esito->finito, 20000);
            QVERIFY(esito->errore);
            const QString riga = QStringLiteral("Errore nel socket: un frame annuncia %1 byte, oltre il massimo di %2")
                                     .arg(annunciati)
                                     .arg(canale::frameMassimo);
            QCOMPARE(console.righe().count(riga), 2);   // the attempt and the one after the reconnection
            QCOMPARE(finto.connessioni, 2);
            return;
        }
        QTRY_COMPARE(ProvaConnessione::ricevutiGrande(*c), qsizetype(2 << 20));
        QVERIFY(ProvaConnessione::capacitaGrande(*c) <= canale::FrameGrande::primaRiserva);
        ultimo->write(QByteArray(6 << 20, 'a'));
        QTRY_COMPARE(ProvaConnessione::ricevutiGrande(*c), qsizetype(8 << 20));
        QVERIFY(ProvaConnessione::capacitaGrande(*c) <= qsizetype(16 << 20));
        QVERIFY(!esito->finito);
        c->vietaRiconnessione();
        QCoro::waitFor(c->stop());
        QTRY_VERIFY(esito->finito);
    }

    // A JSON reply is read from its bytes: a frame that is not UTF-8 is dropped before it,
    // as on the text road, and the real reply behind it is read.
    void rispostaJsonDopoUnFrameNonUtf8_data()
    {
        QTest::addColumn<QByteArray>("nonValido");
        QTest::newRow("byte 0xFF") << QByteArray("{\"a\":\"\xff\"}");
        QTest::newRow("surrogato") << QByteArray("{\"a\":\"\xed\xa0\x80\"}");
        QTest::newRow("forma troppo lunga") << QByteArray("{\"a\":\"\xc0\xaf\"}");
        QTest::newRow("oltre U+10FFFF") << QByteArray("{\"a\":\"\xf4\x90\x80\x80\"}");
        QTest::newRow("sequenza troncata in fondo") << QByteArray("{\"a\":1}\xe2\x82");
        QTest::newRow("2 MiB, un byte non valido in mezzo")
            << QByteArray("{\"a\":\"" + QByteArray(1 << 20, 'x') + "\x80" + QByteArray(1 << 20, 'x') + "\"}");
    }

    void rispostaJsonDopoUnFrameNonUtf8()
    {
        QFETCH(QByteArray, nonValido);
        server.rispostaFissa(QStringLiteral("lento"), QStringLiteral("{\"a\":\"è\"}"));
        server.ritardaRisposta(QStringLiteral("lento"), 200);
        avvia();
        connect(&server, &srv::Server::comandoRicevuto, this, [this, nonValido](const QString &t) {
            if (t == QLatin1String("lento"))
                server.inviaFrameGrezzo(nonValido);
        });
        tk::CatturaConsole console;
        auto esito = avviaChiediOggetto(c, QStringLiteral("lento"));
        QTRY_VERIFY(esito->finito);
        disconnect(&server, &srv::Server::comandoRicevuto, this, nullptr);
        QVERIFY2(esito->risposta, qPrintable(esito->risposta.errore()));
        QCOMPARE(json::testo(*esito->risposta, "a"), QStringLiteral("è"));
        QCOMPARE(console.righe().size(), 1);
        QVERIFY(console.righe().constFirst().contains(QStringLiteral("UTF-8")));
    }

    // Pushes, short and large, around a large JSON reply cut at awkward places: each push
    // reaches the handler, the reply its request, whole.
    void pushIntornoAUnaRispostaGrande()
    {
        server.rispostaFissa(QStringLiteral("lento"), QStringLiteral("troppo tardi"));
        server.ritardaRisposta(QStringLiteral("lento"), 60000);
        avvia();
        QSignalSpy ricevuti(&server, &srv::Server::comandoRicevuto);
        auto esito = avviaChiediOggetto(c, QStringLiteral("lento"));
        QVERIFY(ricevuti.wait(5000));
        const QByteArray oggetto = oggettoGrande(3 << 20);
        const QByteArray pushGrande = "modifica_dati||" + QByteArray(2 << 20, 'p') + "è";
        const QByteArray tutto = frame("modifica_dati||prima") + frame(oggetto) + frame(pushGrande)
                                 + frame("modifica_dati||dopo");
        // Cut inside the first header, inside the reply's header, inside a character, and
        // between the two large frames.
        const qsizetype inizioRisposta = frame("modifica_dati||prima").size();
        const QList<qsizetype> tagli{2, inizioRisposta + 3, inizioRisposta + 4 + oggetto.indexOf("è") + 1,
                                     inizioRisposta + 4 + oggetto.size() + 2, tutto.size() - 3};
        qsizetype da = 0;
        for (const qsizetype a : tagli) {
            ProvaConnessione::alimenta(*c, tutto.mid(da, a - da));
            da = a;
        }
        ProvaConnessione::alimenta(*c, tutto.mid(da));
        QTRY_VERIFY(esito->finito);
        QVERIFY2(esito->risposta, qPrintable(esito->risposta.errore()));
        QCOMPARE(*esito->risposta, Json::parse(oggetto.constData()));
        QCOMPARE(push.size(), 3);
        QCOMPARE(push[0], QStringLiteral("prima"));
        QCOMPARE(push[1], QString::fromUtf8(pushGrande.mid(15)));
        QCOMPARE(push[2], QStringLiteral("dopo"));
    }

    // A large reply cut by the closed connection is never read as a reply: the request
    // goes again on a new connection and reads the whole one.
    void rispostaGrandeTroncataDallaChiusura_data()
    {
        QTest::addColumn<qsizetype>("inviati");   // bytes of the frame sent before the close
        QTest::newRow("solo l'intestazione") << qsizetype(4);
        QTest::newRow("a metà") << qsizetype(3 << 19);
        QTest::newRow("manca un byte") << qsizetype(-1);
    }

    void rispostaGrandeTroncataDallaChiusura()
    {
        QFETCH(qsizetype, inviati);
        const QByteArray oggetto = oggettoGrande(3 << 20);
        ServerFinto finto;
        QVERIFY(finto.avvia());
        finto.risposta = [&](QSslSocket *s, int connessione, const QByteArray &) {
            if (connessione == 1) {
                const QByteArray f = frame(oggetto);
                s->write(f.left(inviati < 0 ? f.size() - 1 : inviati));
                s->disconnectFromHost();
            } else {
                s->write(frame(oggetto));
            }
        };
        c = std::make_shared<Connessione>(nullptr, finto.host);
        auto esito = avviaChiediOggetto(c, QStringLiteral("get_all"));
        QTRY_VERIFY_WITH_TIMEOUT(esito->finito, 20000);
        QVERIFY2(esito->risposta, qPrintable(esito->risposta.errore()));
        QCOMPARE(*esito->risposta, Json::parse(oggetto.constData()));
        QCOMPARE(finto.comandi, (QList<QByteArray>{"get_all", "get_all"}));
        QCOMPARE(finto.connessioni, 2);
    }
};

QTEST_GUILESS_MAIN(TestConnessione)
#include "tst_connessione.moc"
