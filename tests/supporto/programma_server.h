#pragma once
// The saettix-server program run by a test, on a loopback address of the test
// certificate, port 9181, with the demo club; `segnale` freezes it (SIGSTOP) or lets it go.
// The test target names the program: SAETTIX_SERVER_PROGRAMMA.
#include <saettix_test_support.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <signal.h>

#ifndef SAETTIX_SERVER_PROGRAMMA
#error "SAETTIX_SERVER_PROGRAMMA must name the saettix-server program"
#endif

namespace prova {

struct Programma
{
    QProcess p;
    QString indirizzo;

    bool avvia(const QString &dati)
    {
        // Its own address first; the pool's only when that one is taken.
        QStringList indirizzi{srv::prova::indirizzoProgramma()};
        const int inizio = int(QCoreApplication::applicationPid() % 39);
        for (int i = 0; i < 39; ++i)
            indirizzi << QStringLiteral("127.0.0.%1").arg(2 + (inizio + i) % 39);
        for (const QString &ip : indirizzi) {
            const QString cert = srv::prova::cartellaCertificati();
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(SAETTIX_SERVER_PROGRAMMA, {"--bind", ip, "--port", "9181", "--web-port", "0", "--cert",
                                               cert + "/server.pem", "--key", cert + "/server.key", "--data", dati,
                                               "--demo"});
            static const QRegularExpression pronto("comandi su \\S+:9181");
            QString uscita;
            (void)QTest::qWaitFor([&] {
                uscita += QString::fromUtf8(p.readAll());
                return pronto.match(uscita).hasMatch() || p.state() == QProcess::NotRunning;
            }, 60000);   // the demo's passwords are hashed at the first start
            if (p.state() == QProcess::Running && pronto.match(uscita).hasMatch()) {
                indirizzo = ip;
                return true;
            }
            p.kill();
            p.waitForFinished();
        }
        return false;
    }
    void segnale(int s) { ::kill(pid_t(p.processId()), s); }
    ~Programma()
    {
        if (p.state() == QProcess::NotRunning)
            return;
        segnale(SIGCONT);
        p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished();
        }
    }
};


} // namespace prova
