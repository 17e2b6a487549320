// Change notices reach only the pages that read them, with the real home shell and the
// club server on loopback: an administrator holds the board preview, the warehouse and
// a year of 100,000 movements open while another staff member's device changes the
// board, the accounts or the warehouse. Each change reloads what shows it and nothing
// else; a board post used to load the whole year again.
#include "../shell/ambiente_shell.h"
#include "anno_grande.h"
#include "connessione.h"
#include "dati_globali.h"
#include "sessione_prova.h"

#include "Contabilita/dettaglio_anno_contabile_page.h"
#include "admin/gestione_magazzino_page.h"
#include "cambiamenti.h"
#include "home.h"

#include <QPointer>

#include <array>
#include <numeric>

namespace {

constexpr int movimenti = 100000;
const QString admin = QStringLiteral("900");
const QString altroAdmin = QStringLiteral("901");
const QString password = QStringLiteral("capo");

} // namespace

class TestAvvisi : public QObject
{
    Q_OBJECT

    std::unique_ptr<prova::Ambiente> amb;
    std::shared_ptr<Connessione> m_altro;   // the other staff member's device
    QString m_idAnno;
    QPointer<DettaglioAnnoContabilePage> m_anno;
    QPointer<GestioneMagazzinoPage> m_magazzino;

    static QString invia(const std::shared_ptr<Connessione> &c, const QString &testo)
    {
        return QCoro::waitFor(prova::invia(c, testo));
    }
    std::shared_ptr<Connessione> collegato(const QString &tessera)
    {
        auto c = std::make_shared<Connessione>([](const QString &) {}, amb->server.indirizzo().toString());
        c->utente = tessera;
        c->password = password;
        const std::optional<QString> errore = QCoro::waitFor(prova::collega(c, tessera, password));
        return errore ? nullptr : c;
    }

private slots:
    void initTestCase()
    {
        amb = std::make_unique<prova::Ambiente>();
        QString errore;
        QVERIFY2(amb->avvia(&errore), qPrintable(errore));
        for (const QString &t : {admin, altroAdmin})
            amb->server.aggiungiArciere(t, password, QStringLiteral("A_"), R"({"nome":"Anna","cognome":"Bianchi"})");
        const std::shared_ptr<Connessione> c = collegato(admin);
        QVERIFY(c);
        DatiGlobali::connessione = c;
        DatiGlobali::ruoliUtente = QStringLiteral("A_");
        DatiGlobali::tesseraUtente = admin;
        DatiGlobali::ultimaModifica = invia(c, QStringLiteral("get_data"));
        DatiGlobali::arciere = *json::decodifica(invia(c, QStringLiteral("get_all")));
        QCOMPARE(invia(c, QStringLiteral("crea_anno_contabile||Grande||None||0.0||0.0")), QStringLiteral("ok"));
        const Json anno = Json::parse(invia(c, QStringLiteral("get_anni_contabili")).toStdString()).at(0);
        m_idAnno = QString::number(anno["id_anno"].get<qint64>());
        QVERIFY(prova::seminaMovimenti(amb->server.percorsoDatabase(), m_idAnno.toLongLong(), movimenti));
        // The year is read on the server's reader threads, as the memory test reads it.

        amb->apri(new Home);
        QTRY_VERIFY_WITH_TIMEOUT(amb->server.comandiRicevuti().contains("get_messaggi_bacheca||2||0||None"), 10000);
        m_magazzino = new GestioneMagazzinoPage;
        amb->navigatore->push(m_magazzino);
        QTRY_VERIFY_WITH_TIMEOUT(!m_magazzino->caricamento(), 10000);
        m_anno = new DettaglioAnnoContabilePage(std::make_shared<Json>(anno));
        amb->navigatore->push(m_anno);
        QTRY_VERIFY_WITH_TIMEOUT(m_anno && !m_anno->caricamentoMovimenti() && m_anno->filtrati().size() == size_t(movimenti),
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!DatiGlobali::connessione->isOccupato(), 10000);
        m_altro = collegato(altroAdmin);
        QVERIFY(m_altro);
    }
    void cleanupTestCase()
    {
        if (m_altro)
            QCoro::waitFor(m_altro->stop());
        amb.reset();
    }

    void guasto_avvisoSoloAllePagineCheLoLeggono_data()
    {
        QTest::addColumn<QString>("comando");
        QTest::addColumn<QString>("ricarica");   // the one load that follows
        QTest::newRow("messaggio in bacheca") << "aggiungi_messaggio_bacheca||Orari||Palestra chiusa||[]"
                                              << "get_messaggi_bacheca";
        QTest::newRow("movimento") << "aggiungi_movimento||{anno}||2024-05-05||Luce||Bolletta||12.5||Uscita||Contanti||None||[]"
                                   << "get_movimenti_contabili";
        QTest::newRow("articolo di magazzino") << "aggiungi_articolo_magazzino||Faretra||d||c||2" << "get_inventario";
    }
    void guasto_avvisoSoloAllePagineCheLoLeggono()
    {
        QFETCH(QString, comando);
        QFETCH(QString, ricarica);
        const std::array<ContatoreOsservabile *, 3> segnali = {&Cambiamenti::bacheca, &Cambiamenti::contabilita,
                                                               &Cambiamenti::magazzino};
        int prima = 0;
        for (ContatoreOsservabile *s : segnali)
            prima += s->value();
        amb->server.svuotaComandiRicevuti();
        const QString risposta = invia(m_altro, comando.replace(QStringLiteral("{anno}"), m_idAnno));
        QVERIFY2(risposta == QLatin1String("ok") || risposta.toLongLong() > 0, qPrintable(risposta));
        // The notice has reached this session when one of its signals moved; what the pages
        // sent on it goes before the probe.
        QTRY_VERIFY_WITH_TIMEOUT(std::accumulate(segnali.begin(), segnali.end(), 0,
                                                 [](int n, ContatoreOsservabile *s) { return n + s->value(); })
                                     == prima + 1,
                                 10000);
        // A whole year's reply may take a while on a loaded machine: the probe waits behind
        // what is left only.
        QTRY_VERIFY_WITH_TIMEOUT(!DatiGlobali::connessione->isOccupato(), 30000);
        QStringList caricati;
        for (const QString &c : prova::ricevutiPrimaDellaSonda(amb->server))
            for (const char *lettura : {"get_messaggi_bacheca", "get_movimenti_contabili", "get_inventario"})
                if (prova::nomiComandi({c}).value(0) == QLatin1String(lettura))
                    caricati.append(QLatin1String(lettura));
        QCOMPARE(caricati, QStringList{ricarica});
        QVERIFY(m_anno && m_magazzino);
        QTRY_VERIFY_WITH_TIMEOUT(!m_anno->caricamentoMovimenti() && !m_magazzino->caricamento(), 30000);
    }
};

QTEST_MAIN(TestAvvisi)
#include "tst_avvisi.moc"
