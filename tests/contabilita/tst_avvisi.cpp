// Change notices reach only the pages that read them, with the real home shell and the
// club server on loopback: an administrator holds the board preview, the warehouse, a
// year of 100,000 movements and a small one, the archers, the registrations and one
// athlete's hub open while another staff member's device, or an athlete's, changes the
// board, the accounts, the warehouse, the archers or a record. Each change reloads what
// shows it and nothing else; a board post used to load the whole year again, a movement
// every open year. A movement or an item deleted under its open detail closes it.
#include "../shell/ambiente_shell.h"
#include "anno_grande.h"
#include "connessione.h"
#include "dati_globali.h"
#include "sessione_prova.h"

#include "Contabilita/dettaglio_anno_contabile_page.h"
#include "Contabilita/scheda_movimenti.h"
#include "Contabilita/visualizza_movimento_page.h"
#include "admin/dettaglio_articolo_magazzino_page.h"
#include "admin/gestione_arcieri_page.h"
#include "admin/gestione_magazzino_page.h"
#include "admin/hub_allenamenti_atleta_page.h"
#include "admin/iscritti_gare_admin_page.h"
#include "toolkit/dialoghi.h"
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
const QString atleta = QStringLiteral("300"), altroAtleta = QStringLiteral("301");

// The reads that show which page reloaded, as "name" or "name||its first field".
const QStringList letture = {"get_messaggi_bacheca", "get_movimenti_contabili", "get_quote_arcieri", "get_inventario",
                             "get_tessere", "get_vet_iscritti_gare", "get_allenamenti"};

} // namespace

class TestAvvisi : public QObject
{
    Q_OBJECT

    std::unique_ptr<prova::Ambiente> amb;
    std::shared_ptr<Connessione> m_altro;   // the other staff member's device
    QString m_idAnno, m_idPiccolo;
    QPointer<DettaglioAnnoContabilePage> m_anno, m_piccolo;
    QPointer<GestioneMagazzinoPage> m_magazzino;
    QPointer<GestioneArcieriPage> m_arcieri;
    QPointer<IscrittiGareAdminPage> m_iscritti;
    QPointer<HubAllenamentiAtletaPage> m_hub;

    // Every change kind's signal, summed: moved once a notice reached this session.
    static int avvisiGiunti()
    {
        int n = 0;
        for (ContatoreOsservabile *c : std::initializer_list<ContatoreOsservabile *>{
                 &Cambiamenti::bacheca, &Cambiamenti::contabilita, &Cambiamenti::magazzino, &Cambiamenti::atleti,
                 &Cambiamenti::arcieri, &DatiGlobali::triggerAggiornamento})
            n += c->value();
        return n;
    }
    // The reads the pages sent since `svuotaComandiRicevuti`, once every load has ended.
    QStringList caricatiDallePagine()
    {
        (void)QTest::qWaitFor([] { return !DatiGlobali::connessione->isOccupato(); }, 30000);
        QStringList caricati;
        for (const QString &c : prova::ricevutiPrimaDellaSonda(amb->server)) {
            const QString nome = c.section(QStringLiteral("||"), 0, 0);
            if (!letture.contains(nome))
                continue;
            const bool conCampo = nome == QLatin1String("get_movimenti_contabili") || nome == QLatin1String("get_quote_arcieri")
                                  || nome == QLatin1String("get_allenamenti");
            QString campo = c.section(QStringLiteral("||"), 1, 1);
            campo.replace(m_idAnno, QStringLiteral("grande")).replace(m_idPiccolo, QStringLiteral("piccolo"));
            caricati << (conCampo ? nome + QStringLiteral("||") + campo : nome);
        }
        caricati.sort();
        return caricati;
    }
    bool tuttoCaricato() const
    {
        return m_anno && m_piccolo && m_magazzino && m_arcieri && m_iscritti && m_hub && !m_anno->caricamentoMovimenti()
               && !m_piccolo->caricamentoMovimenti() && !m_magazzino->caricamento() && !m_arcieri->caricamento();
    }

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
        for (const QString &t : {atleta, altroAtleta})
            amb->server.aggiungiArciere(t, password, QString(), R"({"nome":"Luca","cognome":"Verdi"})");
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
        QCOMPARE(invia(c, QStringLiteral("crea_anno_contabile||Piccolo||None||0.0||0.0")), QStringLiteral("ok"));
        for (const Json &a : Json::parse(invia(c, QStringLiteral("get_anni_contabili")).toStdString()))
            if (a["nome_anno"] == "Piccolo") {
                m_idPiccolo = QString::number(a["id_anno"].get<qint64>());
                m_piccolo = new DettaglioAnnoContabilePage(std::make_shared<Json>(a));
            }
        QVERIFY(m_piccolo);
        for (int i = 0; i < 3; ++i)
            QVERIFY(invia(c, QStringLiteral("aggiungi_movimento||%1||2024-05-0%2||Luce||x||1.0||Uscita||Contanti||None||[]")
                                 .arg(m_idPiccolo).arg(i + 1)).toLongLong() > 0);
        amb->navigatore->push(m_piccolo);
        m_arcieri = new GestioneArcieriPage;
        amb->navigatore->push(m_arcieri);
        m_iscritti = new IscrittiGareAdminPage;
        amb->navigatore->push(m_iscritti);
        m_hub = new HubAllenamentiAtletaPage(atleta, QStringLiteral("Luca"), QStringLiteral("Verdi"));
        amb->navigatore->push(m_hub);
        QTRY_VERIFY_WITH_TIMEOUT(tuttoCaricato() && m_piccolo->movimenti().size() == 3, 30000);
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

    // Each notice names what changed, and only the pages that show that reload: a movement
    // of one year no other year; an archer added elsewhere the open archers' list (which
    // heard nothing); an athlete's record the registrations and that athlete's hub alone
    // (which listened to the staff member's own record).
    void guasto_avvisoSoloAlleTabelleDelSoggetto_data()
    {
        QTest::addColumn<QString>("chi");        // who changes it: "altro" (staff) or an athlete's card
        QTest::addColumn<QString>("comando");
        QTest::addColumn<QStringList>("ricaricati");
        const QStringList anno = {"get_movimenti_contabili||%1", "get_quote_arcieri||%1", "get_tessere"};
        QTest::newRow("messaggio in bacheca") << "altro" << "aggiungi_messaggio_bacheca||Orari||Chiuso||[]"
                                              << QStringList{"get_messaggi_bacheca"};
        QTest::newRow("movimento dell'anno grande")
            << "altro" << "aggiungi_movimento||{grande}||2024-05-05||Luce||x||12.5||Uscita||Contanti||None||[]"
            << QStringList{anno[0].arg("grande"), anno[1].arg("grande"), anno[2]};
        QTest::newRow("movimento dell'anno piccolo")
            << "altro" << "aggiungi_movimento||{piccolo}||2024-05-05||Luce||x||12.5||Uscita||Contanti||None||[]"
            << QStringList{anno[0].arg("piccolo"), anno[1].arg("piccolo"), anno[2]};
        QTest::newRow("quota dell'anno piccolo") << "altro" << "imposta_quota_arciere||{piccolo}||300||None||30.0"
                                                 << QStringList{anno[0].arg("piccolo"), anno[1].arg("piccolo"), anno[2]};
        QTest::newRow("articolo di magazzino") << "altro" << "aggiungi_articolo_magazzino||Faretra||d||c||2"
                                               << QStringList{"get_inventario"};
        QTest::newRow("nuovo arciere") << "altro" << "new_arciere||Nuovo||Socio||{nuovo}" << QStringList{"get_tessere"};
        QTest::newRow("allenamento dell'atleta del hub") << atleta << "set_vet||[[],[{\"data\":\"{nuovo}\"}],[],\"\"]"
                                                          << QStringList{"get_allenamenti||300", "get_vet_iscritti_gare"};
        QTest::newRow("allenamento di un altro atleta") << altroAtleta << "set_vet||[[],[{\"data\":\"{nuovo}\"}],[],\"\"]"
                                                         << QStringList{"get_vet_iscritti_gare"};
    }
    void guasto_avvisoSoloAlleTabelleDelSoggetto()
    {
        QFETCH(QString, chi);
        QFETCH(QString, comando);
        QFETCH(QStringList, ricaricati);
        QVERIFY(tuttoCaricato());
        static int n = 0;
        comando.replace(QStringLiteral("{grande}"), m_idAnno)
            .replace(QStringLiteral("{piccolo}"), m_idPiccolo)
            .replace(QStringLiteral("{nuovo}"), QString::number(7000 + ++n));
        const std::shared_ptr<Connessione> autore = chi == QLatin1String("altro") ? m_altro : collegato(chi);
        QVERIFY(autore);
        if (comando.startsWith(QLatin1String("new_arciere")))
            QVERIFY(!invia(autore, QStringLiteral("get_new_password")).isEmpty());
        const int prima = avvisiGiunti();
        amb->server.svuotaComandiRicevuti();
        const QString risposta = invia(autore, comando);
        // "ok", a new id, or the stamp of a record saved.
        QVERIFY2(!risposta.isEmpty() && risposta != QLatin1String("no"), qPrintable(risposta));
        QTRY_VERIFY_WITH_TIMEOUT(avvisiGiunti() > prima, 10000);
        ricaricati.sort();
        QCOMPARE(caricatiDallePagine(), ricaricati);
        if (autore != m_altro)
            QCoro::waitFor(autore->stop());
        QTRY_VERIFY_WITH_TIMEOUT(tuttoCaricato(), 30000);
    }

    // Accountant A had a movement's detail open when B deleted it: the year behind
    // reloaded, the detail stayed and every action on it failed. It says so and closes.
    void guasto_movimentoEliminatoAltroveChiudeIlDettaglio()
    {
        QVERIFY(m_piccolo && !m_piccolo->movimenti().empty());
        const MovimentoContabile m = m_piccolo->movimenti().front();
        emit m_piccolo->schedaMovimenti()->aperturaRichiesta(m);
        QPointer<VisualizzaMovimentoPage> dettaglio;
        QTRY_VERIFY((dettaglio = amb->finestra->findChild<VisualizzaMovimentoPage *>()));
        dettaglio->apriModificaDatiBase();
        QTRY_VERIFY(amb->finestra->findChild<tk::Dialogo *>(QStringLiteral("dialogoModificaMovimento")));
        QCOMPARE(invia(m_altro, QStringLiteral("elimina_movimento||%1").arg(m.id)), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(!dettaglio, 10000);
        QTRY_VERIFY(prova::barraMostrata(amb->finestra.get(),
                                         QStringLiteral("Il movimento è stato eliminato da un altro dispositivo.")));
        QTRY_VERIFY(!prova::visibile<tk::Dialogo>(amb->finestra.get(), QStringLiteral("dialogoModificaMovimento")));
        QTRY_VERIFY_WITH_TIMEOUT(tuttoCaricato(), 30000);
    }

    // The same for an item: its "Presta" dialog, and its detail.
    void guasto_articoloEliminatoAltroveChiude_data()
    {
        QTest::addColumn<bool>("dettaglio");   // else the loan dialog
        QTest::newRow("Presta") << false;
        QTest::newRow("Dettaglio Oggetto") << true;
    }
    void guasto_articoloEliminatoAltroveChiude()
    {
        QFETCH(bool, dettaglio);
        QVERIFY(m_magazzino);
        const QString id = invia(m_altro, QStringLiteral("aggiungi_articolo_magazzino||Paglione %1||d||c||3").arg(dettaglio));
        QVERIFY(id.toLongLong() > 0);
        QAbstractItemModel *modello = m_magazzino->elencoInventario()->model();
        const auto riga = [&]() -> QModelIndex {
            for (int r = 0; r < modello->rowCount(); ++r) {
                const QModelIndex i = modello->index(r, 0);
                const int k = i.data(tk::ModelloSchede::RuoloChiave).toInt();
                if (k >= 0 && size_t(k) < m_magazzino->inventario().size()
                    && QString::number(m_magazzino->inventario()[size_t(k)].value("id_articolo", qint64(0))) == id)
                    return i;
            }
            return {};
        };
        QTRY_VERIFY_WITH_TIMEOUT(riga().isValid() && !m_magazzino->caricamento(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!DatiGlobali::connessione->isOccupato(), 10000);
        QPointer<QWidget> aperto;
        if (dettaglio) {
            emit m_magazzino->elencoInventario()->aperta(riga());
            QTRY_VERIFY((aperto = amb->finestra->findChild<DettaglioArticoloMagazzinoPage *>()));
        } else {
            emit m_magazzino->elencoInventario()->pulsantePremuto(riga(), QStringLiteral("presta"));
            QTRY_VERIFY((aperto = amb->finestra->findChild<tk::Dialogo *>(QStringLiteral("dialogPrestito"))));
        }
        QCOMPARE(invia(m_altro, QStringLiteral("elimina_articolo_magazzino||") + id), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(!aperto || (!dettaglio && static_cast<tk::Dialogo *>(aperto.data())->chiusa()), 10000);
        QTRY_VERIFY(prova::barraMostrata(amb->finestra.get(), QStringLiteral("L'articolo è stato eliminato da un altro dispositivo.")));
        QTRY_VERIFY_WITH_TIMEOUT(tuttoCaricato(), 30000);
    }
};

QTEST_MAIN(TestAvvisi)
#include "tst_avvisi.moc"
