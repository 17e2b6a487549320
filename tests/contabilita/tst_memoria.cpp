// A year of a large club (100,000 movements) opened and closed again and again on the
// club server on loopback: the memory each opening takes goes back when the page goes.
#include "Contabilita/dettaglio_anno_contabile_page.h"
#include "anno_grande.h"
#include "dati_globali.h"
#include "sessione_prova.h"

#include <QEventLoop>
#include <QFile>
#include <QPointer>

namespace {

constexpr int movimenti = 100000;
constexpr qint64 mib = 1024 * 1024;

// Resident memory of this process (client and server alike), from /proc.
qint64 residente()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> campi = f.readAll().split(' ');
    return campi.size() > 1 ? campi[1].toLongLong() * 4096 : 0;
}

} // namespace

class TestMemoriaContabilita : public QObject
{
    Q_OBJECT

    prova::SessioneProva s{QStringLiteral("100007"), QStringLiteral("contabile123")};
    Json m_anno;

    QString manda(const QString &testo) { return QCoro::waitFor(prova::invia(DatiGlobali::connessione, testo)); }

    // Runs the events until `fatto()`, with no time bound (ctest's time-out bounds the
    // run): each turn waits for the next event; deferred deletions go too.
    template<typename F>
    static void attendi(F fatto)
    {
        while (!fatto()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The year page opened until its own load ends, however long the machine takes,
    // then closed until it is gone; the resident memory while it was open. False, with
    // the cause, when the load did not show every movement.
    bool apriEChiudi(qint64 &aperta, QString *errore)
    {
        QPointer<DettaglioAnnoContabilePage> p = new DettaglioAnnoContabilePage(std::make_shared<Json>(m_anno));
        s.navigatore->push(p);
        attendi([&] { return !p || !p->caricamentoMovimenti(); });
        const qsizetype mostrati = p ? qsizetype(p->filtrati().size()) : -1;
        aperta = residente();
        s.navigatore->chiudiFinoAlPrimo();
        attendi([&] { return !p; });
        if (mostrati == movimenti)
            return true;
        *errore = QStringLiteral("%1 movimenti mostrati su %2").arg(mostrati).arg(movimenti);
        return false;
    }

private slots:
    void initTestCase()
    {
        QString errore;
        QVERIFY2(s.avviaServer(Json::object(), &errore), qPrintable(errore));
        s.server.aggiungiArciere(s.tessera, s.password, QStringLiteral("C_"), "{}");
        QVERIFY2(s.apriSessione(Json::object(), {480, 800}, &errore), qPrintable(errore));
        manda(QStringLiteral("crea_anno_contabile||Grande||None||0.0||0.0"));
        m_anno = Json::parse(manda(QStringLiteral("get_anni_contabili")).toStdString()).at(0);
        const qint64 id = m_anno["id_anno"].get<qint64>();
        QVERIFY(prova::seminaMovimenti(s.server.percorsoDatabase(), id, movimenti));
        // The year is read on the server's reader threads, as a server of its own reads
        // it: a read on this thread would stop the channel's loop as well, and its wait
        // for the reply would run out while the reply stood ready, unread.
    }
    void cleanupTestCase() { s.chiudiSessione(); }

    // Each opening used to add over 100 MB that stayed after the page had gone.
    void guasto_memoriaRestituitaDopoOgniApertura()
    {
        const qint64 prima = residente();
        qint64 aperta = 0;
        QString errore;
        QVERIFY2(apriEChiudi(aperta, &errore), qPrintable(errore));
        // Settled: most of what the page took is back.
        QTRY_VERIFY2_WITH_TIMEOUT(residente() <= prima + (aperta - prima) / 2,
                                  qPrintable(QStringLiteral("%1 MiB prima, %2 MiB aperta, %3 MiB chiusa")
                                                 .arg(prima / mib).arg(aperta / mib).arg(residente() / mib)),
                                  10000);
        const qint64 dopoLaPrima = residente();
        for (int i = 1; i < 5; ++i)
            QVERIFY2(apriEChiudi(aperta, &errore), qPrintable(QStringLiteral("apertura %1: %2").arg(i + 1).arg(errore)));
        const auto aggiunta = [&] { return residente() - dopoLaPrima; };
        QTRY_VERIFY2_WITH_TIMEOUT(aggiunta() <= 30 * mib,
                                  qPrintable(QStringLiteral("%1 MiB in più dopo cinque aperture").arg(aggiunta() / mib)),
                                  10000);
    }
};

QTEST_MAIN(TestMemoriaContabilita)
#include "tst_memoria.moc"
