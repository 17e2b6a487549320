// One tap, one record, when the club server's process stalls past the channel's time-out
// (frozen with SIGSTOP): the channel gives the connection up, logs in again on a new one
// and resends, and the server, let go, reads both the copy on the dropped connection and
// the resend. The real saettix-server program on loopback, the real channel and commands.
#include <programma_server.h>
#include <sessione_prova.h>

#include "comando.h"
#include "connessione.h"
#include "impostazioni.h"
#include "toolkit/console.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <signal.h>

using namespace std::chrono_literals;

namespace {

struct Chiamata
{
    bool finita = false;
    tk::Esito<QString> risposta = tk::Errore{QStringLiteral("non finita")};
};

QCoro::Task<> chiama(std::shared_ptr<Connessione> c, Comando comando, std::shared_ptr<Chiamata> esito)
{
    QCoro::Task<tk::Esito<QString>> invio = chiedi(c, std::move(comando), 1500ms);
    esito->risposta = co_await invio;
    esito->finita = true;
}

// A text "nome||campo||..." as the command a page would make.
Comando comandoDa(const QString &testo)
{
    const QStringList parti = testo.split(QStringLiteral("||"));
    Comando c(parti.first());
    for (qsizetype i = 1; i < parti.size(); ++i)
        c << parti[i];
    return c;
}

// The local ports of this side's connections to `ip`:9181 in the kernel's table, in state
// `stato` (01: established).
QSet<QString> porteVerso(const QString &ip, const char *stato)
{
    const QStringList ottetti = ip.split(u'.');
    QString remoto;
    for (qsizetype i = ottetti.size() - 1; i >= 0; --i)
        remoto += QStringLiteral("%1").arg(ottetti[i].toInt(), 2, 16, QLatin1Char('0')).toUpper();
    remoto += QStringLiteral(":23DD");   // 9181
    QSet<QString> porte;
    QFile f(QStringLiteral("/proc/net/tcp"));
    if (!f.open(QIODevice::ReadOnly))
        return porte;
    for (const QByteArray &riga : f.readAll().split('\n')) {
        const QStringList c = QString::fromLatin1(riga).simplified().split(u' ');
        if (c.size() > 3 && c[2] == remoto && c[3] == QLatin1String(stato))
            porte.insert(c[1]);
    }
    return porte;
}

} // namespace

class TestServerCongelato : public QObject
{
    Q_OBJECT
    QTemporaryDir dati;
    prova::Programma server;
    std::shared_ptr<Connessione> c;
    QHash<QString, QString> valori;

    QString manda(const QString &testo) { return QCoro::waitFor(prova::invia(c, testo)); }
    qsizetype righe(const QString &elenco)
    {
        const Json j = Json::parse(manda(elenco).toStdString(), nullptr, false);
        return j.is_array() ? qsizetype(j.size()) : -1;
    }
    QString conValori(QString testo) const
    {
        for (auto it = valori.begin(); it != valori.end(); ++it)
            testo.replace(it.key(), it.value());
        return testo;
    }

private slots:
    void initTestCase()
    {
        qputenv("SAETTIX_CA_FILE", srv::prova::fileCa().toUtf8());
        Impostazioni::ricarica();
        QVERIFY(server.avvia(dati.filePath("server")));
        c = std::make_shared<Connessione>([](const QString &) {}, server.indirizzo);
        c->utente = QStringLiteral("100008");
        c->password = QStringLiteral("admin123");
        const std::optional<QString> errore = QCoro::waitFor(prova::collega(c, c->utente, c->password));
        QVERIFY2(!errore, qPrintable(errore.value_or(QString())));
        const Json anni = Json::parse(manda(QStringLiteral("get_anni_contabili")).toStdString(), nullptr, false);
        QVERIFY(anni.is_array() && !anni.empty());
        valori[QStringLiteral("{anno}")] = QString::number(anni[0].value("id_anno", qint64(0)));
        const QString articolo = manda(QStringLiteral("aggiungi_articolo_magazzino||Faretra congelata||d||c||4"));
        QVERIFY2(articolo.toLongLong() > 0, qPrintable(articolo));
        valori[QStringLiteral("{articolo}")] = articolo;
    }

    void cleanupTestCase()
    {
        server.segnale(SIGCONT);
        if (c) {
            c->vietaRiconnessione();
            QCoro::waitFor(c->stop());
        }
    }

    // Mended: the movement and the loan were recorded twice.
    void unTapUnRecord_data()
    {
        QTest::addColumn<QString>("comando");
        QTest::addColumn<QString>("elenco");
        QTest::newRow("movimento") << "aggiungi_movimento||{anno}||2026-03-05||Varie||Congelamento||4.44||Uscita||Contanti||None||[]"
                                   << "get_movimenti_contabili||{anno}";
        QTest::newRow("prestito") << "crea_prestito||{articolo}||100001||1||None" << "get_prestiti_magazzino";
        QTest::newRow("articolo") << "aggiungi_articolo_magazzino||Paglione||d||c||1" << "get_inventario";
    }

    void unTapUnRecord()
    {
        QFETCH(QString, comando);
        QFETCH(QString, elenco);
        comando = conValori(comando);
        elenco = conValori(elenco);
        const qsizetype prima = righe(elenco);
        QVERIFY(prima >= 0);
        server.p.readAll();
        const QSet<QString> aperte = porteVerso(server.indirizzo, "01");

        tk::CatturaConsole console;
        server.segnale(SIGSTOP);
        auto esito = std::make_shared<Chiamata>();
        chiama(c, comandoDa(comando), esito);
        // The channel has given the frozen connection up and opened another one, which
        // waits for the server: then the server goes on.
        QTRY_VERIFY_WITH_TIMEOUT(console.contiene(QStringLiteral(". Tentativo riconnessione...")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!(porteVerso(server.indirizzo, "01") - aperte).isEmpty(), 20000);
        server.segnale(SIGCONT);
        QTRY_VERIFY_WITH_TIMEOUT(esito->finita, 30000);
        QVERIFY2(esito->risposta, qPrintable(esito->risposta.errore()));
        QCOMPARE(righe(elenco), prima + 1);
        QString registro;
        QTRY_VERIFY((registro += QString::fromUtf8(server.p.readAll())).contains(QStringLiteral("già eseguito")));
    }
};

QTEST_GUILESS_MAIN(TestServerCongelato)
#include "tst_server_congelato.moc"
