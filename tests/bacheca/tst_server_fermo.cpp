// An upload to a club server whose process stops answering (frozen with SIGSTOP, as a
// server machine that hangs): the staff detail's "Gestisci File" upload against the real
// saettix-server program on loopback.
#include <programma_server.h>
#include <sessione_prova.h>

#include "connessione.h"
#include "dati_globali.h"
#include "dettaglio_messaggio_bacheca_page.h"
#include "sezione_allegati.h"
#include "tessera_allegato.h"
#include "toolkit/canali.h"
#include "toolkit/messaggi.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <signal.h>

class TestServerFermo : public QObject
{
    Q_OBJECT
    QTemporaryDir dati;
    prova::Programma server;
    std::unique_ptr<QWidget> finestra;
    tk::Navigatore *navigatore = nullptr;

    QString manda(const QString &testo) { return QCoro::waitFor(prova::invia(DatiGlobali::connessione, testo)); }
    bool barra(const QString &testo) const { return prova::barraMostrata(finestra.get(), testo); }

private slots:
    void initTestCase()
    {
        tk::GestoreTema::impostaAnimazioni(false);
        Preferenze::usaFile(dati.filePath("preferenze.ini"));
        qputenv("SAETTIX_CA_FILE", srv::prova::fileCa().toUtf8());
        Impostazioni::ricarica();
        QVERIFY(server.avvia(dati.filePath("server")));
        auto c = std::make_shared<Connessione>([](const QString &) {}, server.indirizzo);
        c->utente = QStringLiteral("100008");
        c->password = QStringLiteral("admin123");
        const std::optional<QString> errore = QCoro::waitFor(prova::collega(c, c->utente, c->password));
        QVERIFY2(!errore, qPrintable(errore.value_or(QString())));
        DatiGlobali::connessione = c;
        finestra = std::make_unique<QWidget>();
        finestra->resize(420, 760);
        auto *l = new QVBoxLayout(finestra.get());
        l->setContentsMargins(0, 0, 0, 0);
        navigatore = new tk::Navigatore(finestra.get());
        l->addWidget(navigatore);
        navigatore->push(new prova::PaginaBase);
        finestra->show();
        QVERIFY(QTest::qWaitForWindowExposed(finestra.get()));
    }
    void cleanupTestCase()
    {
        finestra.reset();
        if (const std::shared_ptr<Connessione> c = DatiGlobali::connessione) {
            c->vietaRiconnessione();
            QCoro::waitFor(c->stop());
        }
        DatiGlobali::connessione.reset();
    }

    // The fault: with the server frozen the ring turned for ever. Every slice waits at
    // most the channel's time-out; then the upload fails with the red bar and its
    // "Riprova", which sends the file once the server answers again.
    void guasto_serverCongelatoNonGiraPerSempre()
    {
        const QString id = manda(QStringLiteral("aggiungi_messaggio_bacheca||Congelato||Testo||[]"));
        QVERIFY2(id.toLongLong() > 0, qPrintable(id));
        Json messaggio;
        for (const Json &m : Json::parse(manda(QStringLiteral("get_messaggi_bacheca||1000||0||None")).toStdString()))
            if (m["id_messaggio"] == id.toLongLong())
                messaggio = m;
        auto *p = new DettaglioMessaggioBachecaPage(messaggio);
        navigatore->push(p);
        SezioneAllegati *a = p->sezioneAllegati();
        QTRY_VERIFY(!a->occupata());
        a->impostaGestione(true);
        QFile f(dati.filePath("verbale.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3 * 196608, 'v'));   // three slices
        f.close();
        tk::SostituzioneCanale scelta(QStringLiteral("saettix/file_selector"),
                                      [&](const QString &, const QVariantMap &) -> QCoro::Task<tk::RisultatoCanale> {
                                          co_return tk::RisultatoCanale::successo(QStringList{f.fileName()});
                                      });

        server.segnale(SIGSTOP);
        QElapsedTimer tempo;
        tempo.start();
        QCoro::Task<> invio = a->_selezionaFile();
        QTRY_VERIFY_WITH_TIMEOUT(barra(QStringLiteral("Errore durante il caricamento degli allegati.")), 60000);
        qInfo("caricamento fallito dopo %lld ms", tempo.elapsed());
        // It ended at the slice's time-out, not after the channel's attempts to reach the
        // server again, which are still going on.
        QVERIFY(DatiGlobali::connessione->isOccupato());
        QCoro::waitFor(std::move(invio));
        QVERIFY(!a->occupata());
        QCOMPARE(a->inAttesa().size(), 1);

        server.segnale(SIGCONT);
        QPushButton *riprova = nullptr;
        QTRY_VERIFY((riprova = prova::visibile<QPushButton>(finestra.get(), "riprovaAllegati")));
        riprova->click();
        QTRY_VERIFY_WITH_TIMEOUT(!a->occupata() && a->inAttesa().isEmpty(), 30000);
        QTRY_COMPARE(a->elenco().size(), 1);
        QVERIFY(a->elenco()[0].nome.endsWith(QLatin1String("_verbale.txt")));
    }
};

QTEST_MAIN(TestServerFermo)
#include "tst_server_fermo.moc"
