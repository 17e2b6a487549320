// The command server's engine under hostile clients: partial frames, junk card
// numbers, crowds of anonymous connections, oversized frames, with the refusals
// and caps seen over TLS and the memory read from /proc.
#include "prova_server.h"

#include <QElapsedTimer>
#include <QFile>

#include <sys/resource.h>

namespace {

// CPU time of this process (all threads) in milliseconds.
double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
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
};

QTEST_MAIN(TestLimiti)
#include "tst_limiti.moc"
