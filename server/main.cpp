// saettix-server: the club command server and the maker's web server.
#include "server_comandi.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("saettix-server");

    QCommandLineParser p;
    p.setApplicationDescription("Server dei comandi della società e server web di Saettix.");
    p.addHelpOption();
    const QCommandLineOption bind("bind", "Indirizzo di ascolto.", "ADDR", "127.0.0.1");
    const QCommandLineOption porta("port", "Porta dei comandi (TLS).", "PORT", "9181");
    const QCommandLineOption portaWeb("web-port", "Porta HTTPS.", "PORT", "8443");
    const QCommandLineOption dati("data", "Cartella dei dati (file SQLite).", "DIR");
    const QCommandLineOption cert("cert", "Certificato del server (PEM).", "FILE");
    const QCommandLineOption chiave("key", "Chiave del server (PEM).", "FILE");
    const QCommandLineOption demo("demo", "Crea la società dimostrativa.");
    const QCommandLineOption hostComandi("host-comandi", "Valore di `host` in /app_config.json.", "HOST", "localhost");
    const QCommandLineOption versione("versione-minima", "Valore di `versione_minima`.", "VER", "4.0.0");
    const QCommandLineOption manutenzione("manutenzione", "Server in manutenzione.");
    const QCommandLineOption messaggio("messaggio", "Oggetto JSON di `messaggio`.", "JSON");
    p.addOptions({bind, porta, portaWeb, dati, cert, chiave, demo, hostComandi, versione, manutenzione, messaggio});
    p.process(app);

    QTextStream err(stderr);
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
    if (!o.indirizzo.setAddress(p.value(bind))) {
        err << "Indirizzo non valido: " << p.value(bind) << Qt::endl;
        return 2;
    }
    if (!porta16(porta, o.porta) || !porta16(portaWeb, o.portaWeb))
        return 2;
    if (!p.isSet(dati) || !p.isSet(cert) || !p.isSet(chiave)) {
        err << "Servono --data, --cert e --key." << Qt::endl;
        return 2;
    }
    o.cartellaDati = p.value(dati);
    o.fileCertificato = p.value(cert);
    o.fileChiave = p.value(chiave);
    o.demo = p.isSet(demo);
    o.hostComandi = p.value(hostComandi);
    o.versioneMinima = p.value(versione);
    o.manutenzione = p.isSet(manutenzione);
    o.messaggioJson = p.value(messaggio);

    srv::Server server;
    QString errore;
    if (!server.avvia(o, &errore)) {
        err << "Avvio non riuscito: " << errore << Qt::endl;
        return 1;
    }
    if (o.demo) {
        QTextStream out(stdout);
        out << "Account dimostrativi (tessera, password, ruoli):" << Qt::endl;
        for (const srv::AccountDemo &a : srv::accountDemo())
            out << "  " << a.tessera << "  " << a.password << "  " << a.ruoli << "  (" << a.nome << ")" << Qt::endl;
    }
    return app.exec();
}
