// A 20 MiB attachment through TrasferimentoAPacchetti: caricaFile to the club server on
// loopback, then scaricaFile back, beside a plain reference that shares no code with
// the project: a QSslSocket writing the same bytes to a minimal QSslServer sink and
// reading them back. Both run in this process on one thread, interleaved; medians of
// the rounds, MiB/s of file bytes, ratios and the peak resident memory of each.
//
//   bench_trasferimento [giri [MiB]]   (default 5 rounds of 20 MiB)
#include "comando.h"
#include "connessione.h"
#include "dati_globali.h"
#include "impostazioni.h"
#include "trasferimento_a_pacchetti.h"

#include <saettix_test_support.h>

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Must not be empty. It sorts a copy and returns the element at index size/2.
double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void azzeraPicco()
{
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double piccoMiB()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &riga : f.readAll().split('\n'))
        if (riga.startsWith("VmHWM:"))
            return riga.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// Blocks in the event loop until the condition holds, with no timeout. Any way out, such as a
// dropped socket, has to be part of the condition itself.
void attendi(const std::function<bool()> &condizione)
{
    while (!condizione())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The sink: "S<n>\n" then n bytes are read and answered with one byte; "R<n>\n"
// is answered with n bytes of the file.
class Pozzo
{
public:
    // Loads the test certificate and key, turns off peer verification and listens on port 0, so
    // the system picks a free port, which porta() reports.
    explicit Pozzo(const QByteArray &file) : m_file(file)
    {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        QFile fc(srv::prova::cartellaCertificati() + "/server.pem"), fk(srv::prova::cartellaCertificati() + "/server.key");
        fc.open(QIODevice::ReadOnly);
        fk.open(QIODevice::ReadOnly);
        conf.setLocalCertificateChain(QSslCertificate::fromData(fc.readAll()));
        conf.setPrivateKey(QSslKey(fk.readAll(), QSsl::Rsa));
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(conf);
        m_server.listen(QHostAddress(srv::prova::indirizzoPorteEffimere()), 0);
        // Every accepted socket is deleted once it disconnects and feeds its incoming bytes to
        // leggi.
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QIODevice::readyRead, s, [this, s] { leggi(s); });
            }
        });
    }
    quint16 porta() const { return m_server.serverPort(); }

private:
    // The loop goes on until no full command and no awaited bytes are left, so several commands
    // that arrive in one read are all served. m_attesi belongs to the sink, not to a socket, so it
    // assumes one client at a time.
    void leggi(QTcpSocket *s)
    {
        for (;;) {
            if (m_attesi > 0) {
                // Bytes are read only to be counted. For example, "S20971520\n" sets m_attesi to
                // 20971520, and each read subtracts what arrived until the count reaches 0.
                m_attesi -= s->read(m_attesi).size();   // counted, not kept
                if (m_attesi == 0)
                    s->write("k");
                if (m_attesi > 0)
                    return;
            }
            if (!s->canReadLine())
                return;
            const QByteArray riga = s->readLine().trimmed();
            // The number after the command letter. Lines that start with any other letter are read
            // and ignored.
            const qint64 n = riga.mid(1).toLongLong();
            if (riga.startsWith('S'))
                m_attesi = n;
            else if (riga.startsWith('R'))
                s->write(m_file.left(n));
        }
    }

    QSslServer m_server;
    QByteArray m_file;
    qint64 m_attesi = 0;
};

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication exists, so the window below can be shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A missing or non-numeric argument makes atoi return 0, which std::max raises to 1 round.
    const int giri = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    // Size in MiB shifted by 20 bits: the default 20 becomes 20971520 bytes.
    const qint64 byte = qint64(argc > 2 ? std::max(1, atoi(argv[2])) : 20) << 20;

    QByteArray file(byte, Qt::Uninitialized);
    // Each byte is computed from its index, so the content is fixed and varied. A lost, extra or
    // reordered byte makes the comparisons at the end of each round fail.
    for (qint64 i = 0; i < byte; ++i)
        file[i] = char((i * 2654435761u) >> 13);

    QTemporaryDir dati;
    srv::Server server;
    QString errore;
    srv::Opzioni opzioni = srv::prova::opzioniProva(dati.path());
    opzioni.conservaComandi = false;   // as the real server
    if (!srv::prova::avviaSuLoopback(server, opzioni, &errore)) {
        std::fprintf(stderr, "Server non avviato: %s\n", qPrintable(errore));
        return 1;
    }
    // The account that the channel below logs in with.
    server.aggiungiArciere("100005", "pw", "Gb_", R"({"tessera":"100005"})");
    // The CA path is set and Impostazioni::ricarica is called before the Connessione is built and
    // started.
    qputenv("SAETTIX_CA_FILE", srv::prova::fileCa().toUtf8());
    Impostazioni::ricarica();
    auto canale = std::make_shared<Connessione>([](const QString &) {}, server.indirizzo().toString());
    canale->utente = "100005";
    canale->password = "pw";
    // Start and login finish before the channel is put into DatiGlobali::connessione, so every
    // transfer runs on a logged-in channel.
    QCoro::waitFor(canale->start());
    QCoro::waitFor(canale->send("login||100005||pw"));
    DatiGlobali::connessione = canale;
    // A shown window is passed to scaricaFile as its widget.
    QWidget finestra;
    finestra.resize(420, 700);
    finestra.show();

    Pozzo pozzo(file);
    const double mib = double(byte) / 1048576.0;
    std::vector<double> suProgetto, giuProgetto, suRif, giuRif, memSu, memGiu, memRif;
    QElapsedTimer t;

    auto giroProgetto = [&](int g) {
        // A new board message each round gives the attachment a new path, bacheca/<id>/<name>.
        const qint64 id = server.aggiungiMessaggioBacheca(QStringLiteral("Giro %1").arg(g), "x");
        const QString nome = QStringLiteral("dati_%1.bin").arg(g);
        azzeraPicco();
        const double prima = piccoMiB();
        t.start();
        // Base64 encoding falls inside the timed upload, as it does for the project's caller.
        const QString b64 = QString::fromLatin1(file.toBase64());
        const tk::Esito<> r = QCoro::waitFor(TrasferimentoAPacchetti::caricaFile(
            Comando(QStringLiteral("carica_file_chunk_bacheca")) << id, nome, b64, {}, {}));
        // Throughput counts file bytes. Base64 makes the sent text about 4/3 as large, but that
        // extra does not count toward MiB/s.
        suProgetto.push_back(mib / (t.nsecsElapsed() / 1e9));
        memSu.push_back(piccoMiB() - prima);
        if (!r.ok())
            return false;
        VoceAllegato voce{QStringLiteral("bacheca/%1/%2").arg(id).arg(nome), nome, {}, false};
        azzeraPicco();
        const double primaGiu = piccoMiB();
        t.start();
        const std::optional<QString> giu = QCoro::waitFor(TrasferimentoAPacchetti::scaricaFile(&finestra, voce));
        // A failed download gives an empty array, so the comparison below returns false.
        const QByteArray indietro = giu ? QByteArray::fromBase64(giu->toLatin1()) : QByteArray();
        giuProgetto.push_back(mib / (t.nsecsElapsed() / 1e9));
        memGiu.push_back(piccoMiB() - primaGiu);
        return indietro == file;
    };

    auto giroRiferimento = [&] {
        QSslSocket s;
        s.setSslConfiguration(srv::prova::configurazioneClient());
        s.connectToHostEncrypted(srv::prova::indirizzoPorteEffimere(), pozzo.porta());
        // Waits until the handshake finishes or the socket falls back to unconnected. Both end the
        // wait.
        attendi([&] { return s.isEncrypted() || s.state() == QAbstractSocket::UnconnectedState; });
        if (!s.isEncrypted())
            return false;
        azzeraPicco();
        const double prima = piccoMiB();
        t.start();
        // Upload time runs until the sink's one-byte acknowledgement, so it covers every byte
        // reaching the sink, not just the bytes queued locally.
        s.write("S" + QByteArray::number(byte) + "\n");
        s.write(file);
        attendi([&] { return s.bytesAvailable() >= 1; });
        s.read(1);
        suRif.push_back(mib / (t.nsecsElapsed() / 1e9));
        t.start();
        s.write("R" + QByteArray::number(byte) + "\n");
        QByteArray letti;
        // Reserving the full size avoids repeated growth while the reply builds up in the loop
        // below.
        letti.reserve(byte);
        attendi([&] {
            letti += s.readAll();
            return letti.size() >= byte;
        });
        giuRif.push_back(mib / (t.nsecsElapsed() / 1e9));
        // One memory figure covers both directions of the reference round.
        memRif.push_back(piccoMiB() - prima);
        s.disconnectFromHost();
        return letti == file;
    };

    for (int g = 0; g < giri; ++g) {
        // The order swaps every round, so neither side always runs first. Because &&
        // short-circuits, the second half of a round is skipped when the first fails.
        const bool ok = g % 2 == 0 ? giroProgetto(g) && giroRiferimento() : giroRiferimento() && giroProgetto(g);
        if (!ok) {
            std::fprintf(stderr, "Giro %d non riuscito\n", g);
            return 1;
        }
    }
    QCoro::waitFor(canale->stop());
    DatiGlobali::connessione.reset();

    std::printf("Mediane di %d giri, %.0f MiB, server e canale del progetto contro QSslSocket verso un pozzo TLS\n",
                giri, mib);
    // Ratios compare throughput, so a value above 1 means the project moved data faster.
    std::printf("caricaFile   %8.1f MiB/s  riferimento %8.1f MiB/s  rapporto %.2f  picco +%.0f MiB\n",
                mediana(suProgetto), mediana(suRif), mediana(suProgetto) / mediana(suRif), mediana(memSu));
    std::printf("scaricaFile  %8.1f MiB/s  riferimento %8.1f MiB/s  rapporto %.2f  picco +%.0f MiB\n",
                mediana(giuProgetto), mediana(giuRif), mediana(giuProgetto) / mediana(giuRif), mediana(memGiu));
    std::printf("riferimento, andata e ritorno: picco +%.0f MiB\n", mediana(memRif));
    return 0;
}
