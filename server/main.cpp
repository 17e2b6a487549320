// saettix-server: the club command server and the maker's web server.
#include "certificati.h"
#include "server_comandi.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QSocketNotifier>
#include <QTextStream>
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// SIGTERM and SIGINT stop the server in order, SIGHUP is only logged (the certificate
// files are read again while running): each signal's number goes through a pipe to the
// event loop, where it is acted on.
int tuboSegnali[2] = {-1, -1};

// The handler only writes one byte to the pipe, and it saves and restores errno so that the code
// it interrupted sees its own errno.
void segnale(int numero)
{
    const char c = char(numero);
    const int salvato = errno;
    (void)!::write(tuboSegnali[1], &c, 1);
    errno = salvato;
}

bool ascoltaSegnali()
{
    // O_NONBLOCK keeps the handler's write from blocking when the pipe is full, and it ends the
    // read loop in main once the pipe is empty; O_CLOEXEC keeps both ends from passing to any
    // program the process executes.
    if (::pipe2(tuboSegnali, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction sa = {};
    sa.sa_handler = segnale;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls interrupted by these signals resume rather than fail with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    // Any failure makes main exit with 1.
    for (const int numero : {SIGTERM, SIGINT, SIGHUP})
        if (::sigaction(numero, &sa, nullptr) != 0)
            return false;
    return true;
}

// Longest the orderly stop waits for the connections before the server stops anyway.
constexpr int arrestoMassimoMs = 8000;

} // namespace

int main(int argc, char *argv[])
{
    // The PDF export paints with QPainter: a GUI application without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created after QT_QPA_PLATFORM is set, so that it picks the offscreen platform.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName("saettix-server");

    QCommandLineParser p;
    p.setApplicationDescription("Server dei comandi della società e server web di Saettix.");
    p.addHelpOption();
    const QCommandLineOption bind("bind", "Indirizzo di ascolto.", "ADDR", "127.0.0.1");
    const QCommandLineOption porta("port", "Porta dei comandi (TLS).", "PORT", "9181");
    const QCommandLineOption portaWeb("web-port", "Porta HTTPS.", "PORT", "8443");
    const QString datiUtente = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The default may be empty; that case is refused further down.
    const QCommandLineOption dati("data", "Cartella dei dati (file SQLite).", "DIR", datiUtente);
    const QCommandLineOption cert("cert", "Certificato del server (PEM). Senza --cert e --key il server usa "
                                          "una CA locale e un certificato creati una volta in DIR/certs.", "FILE");
    const QCommandLineOption chiave("key", "Chiave del server (PEM).", "FILE");
    const QCommandLineOption demo("demo", "Crea la società dimostrativa.");
    const QCommandLineOption hostComandi("host-comandi", "Valore di `host` in /app_config.json.", "HOST", "localhost");
    const QCommandLineOption versione("versione-minima", "Valore di `versione_minima`.", "VER", "4.0.0");
    const QCommandLineOption manutenzione("manutenzione", "Server in manutenzione.");
    const QCommandLineOption messaggio("messaggio", "Oggetto JSON di `messaggio`.", "JSON");
    p.addOptions({bind, porta, portaWeb, dati, cert, chiave, demo, hostComandi, versione, manutenzione, messaggio});
    p.process(app);

    QTextStream err(stderr);
    // Accepts 0 to 65535; "70000" or any text that is not a number prints an error, and main exits
    // with 2.
    auto porta16 = [&](const QCommandLineOption &o, quint16 &dest) {
        bool ok = false;
        const uint v = p.value(o).toUInt(&ok);
        if (!ok || v > 65535) {
            err << "Porta non valida: " << p.value(o) << Qt::endl;
            return false;
        }
        dest = quint16(v);
        return true;
    };

    srv::Opzioni o;
    o.registro = true;
    // Bad arguments end with 2, and failures to set up or start end with 1.
    if (!o.indirizzo.setAddress(p.value(bind))) {
        err << "Indirizzo non valido: " << p.value(bind) << Qt::endl;
        return 2;
    }
    if (!porta16(porta, o.porta) || !porta16(portaWeb, o.portaWeb))
        return 2;
    // Either both files are given, or neither, in which case the local certificates are used.
    if (p.isSet(cert) != p.isSet(chiave)) {
        err << "--cert e --key vanno indicati insieme." << Qt::endl;
        return 2;
    }
    o.cartellaDati = p.value(dati);
    if (o.cartellaDati.isEmpty()) {
        err << "Nessuna cartella dei dati: indicala con --data." << Qt::endl;
        return 2;
    }
    QTextStream out(stdout);
    if (p.isSet(cert)) {
        o.fileCertificato = p.value(cert);
        o.fileChiave = p.value(chiave);
    } else {
        // The names the clients may use: loopback, the configured host and the bound address.
        QStringList nomi = {"localhost", "127.0.0.1", "::1"};
        // Adds a name unless it is empty or already present: host names are compared ignoring
        // case, and addresses with QHostAddress::isEqual, so "LocalHost" or "0:0:0:0:0:0:0:1" adds
        // nothing.
        auto aggiungi = [&nomi](const QString &n) {
            const QHostAddress ip(n);
            const bool presente = ip.isNull() ? nomi.contains(n, Qt::CaseInsensitive)
                                              : std::any_of(nomi.begin(), nomi.end(), [&](const QString &x) {
                                                    return QHostAddress(x).isEqual(ip);
                                                });
            if (!n.isEmpty() && !presente)
                nomi.append(n);
        };
        aggiungi(p.value(hostComandi).trimmed());
        // A wildcard bind adds no name.
        if (o.indirizzo != QHostAddress::Any && o.indirizzo != QHostAddress::AnyIPv4
            && o.indirizzo != QHostAddress::AnyIPv6)
            aggiungi(o.indirizzo.toString());
        srv::CertificatiLocali c;
        QString errore;
        if (!srv::preparaCertificati(QDir(o.cartellaDati).filePath("certs"), nomi, &c, &errore)) {
            err << "Certificati non pronti: " << errore << Qt::endl;
            return 1;
        }
        if (c.creati)
            out << "Certificati creati in " << QDir::toNativeSeparators(QFileInfo(c.ca).absolutePath()) << Qt::endl;
        out << "CA da dare all'applicazione: SAETTIX_CA_FILE=" << QDir::toNativeSeparators(c.ca) << Qt::endl;
        o.fileCertificato = c.certificato;
        o.fileChiave = c.chiave;
        o.cartellaCertificati = QDir(o.cartellaDati).filePath("certs");   // renewed while running
        o.nomiCertificato = nomi;
    }
    o.demo = p.isSet(demo);
    o.hostComandi = p.value(hostComandi);
    o.versioneMinima = p.value(versione);
    o.manutenzione = p.isSet(manutenzione);
    o.messaggioJson = p.value(messaggio);
    // --demo without --messaggio serves the demo club's message.
    if (o.demo && !p.isSet(messaggio))
        o.messaggioJson = srv::messaggioServerDemo();

    srv::Server server;
    QString errore;
    // The pipe is set up before the server starts, so a signal that comes during startup waits in
    // the pipe.
    if (!ascoltaSegnali()) {
        err << "Segnali non gestibili: " << qt_error_string(errno) << Qt::endl;
        return 1;
    }
    QSocketNotifier notificaSegnali(tuboSegnali[0], QSocketNotifier::Read);
    QObject::connect(&notificaSegnali, &QSocketNotifier::activated, &server, [&server] {
        char c = 0;
        // Reads until the pipe is empty, because several signals may queue before the event loop
        // runs.
        while (::read(tuboSegnali[0], &c, 1) == 1) {
            const int numero = c;
            // Only these three signals are handled, so any other byte is taken as SIGHUP.
            const char *nome = numero == SIGTERM ? "SIGTERM" : numero == SIGINT ? "SIGINT" : "SIGHUP";
            std::fprintf(stderr, "[saettix-server] %s ricevuto%s\n", nome,
                         numero == SIGHUP ? ": il server resta attivo" : ": arresto in corso");
            std::fflush(stderr);
            // The stop waits at most arrestoMassimoMs for the connections; Server::fermato then
            // ends the event loop with 0.
            if (numero != SIGHUP)
                server.arresta(arrestoMassimoMs);
        }
    });
    // Connected before avvia, so a stop during startup still ends the application.
    QObject::connect(&server, &srv::Server::fermato, &app, [] { QCoreApplication::exit(0); });
    if (!server.avvia(o, &errore)) {
        err << "Avvio non riuscito: " << errore << Qt::endl;
        return 1;
    }
    if (o.demo) {
        out << "Account dimostrativi (tessera, password, ruoli):" << Qt::endl;
        for (const srv::AccountDemo &a : srv::accountDemo())
            out << "  " << a.tessera << "  " << a.password << "  " << a.ruoli << "  (" << a.nome << ")" << Qt::endl;
    }
    // The server runs until a signal stops it.
    return app.exec();
}
