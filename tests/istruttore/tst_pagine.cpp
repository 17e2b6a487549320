// The instructor area against the club server on loopback, pages offscreen: the
// picker and the hub, assigning, the assigned-training detail, the whole-list
// saves that never wipe the athlete's sheets, the attachment library and its
// editor, and the rights the server checks.
#include "../supporto/pixel_prova.h"
#include "admin/allenamenti_assegnati.h"
#include "admin/allenamenti_personali_atleta_page.h"
#include "admin/grafico_atleta_admin_widget.h"
#include "connessione.h"
#include "grafico_allenamenti_widget.h"
#include "admin/profili_atleti_istruttore_page.h"
#include "generic_web_view_page.h"
#include "native_table_score_page.h"
#include "native_visual_score_page.h"
#include "toolkit/avatar.h"
#include "toolkit/sezione_espandibile.h"
#include "admin/dettaglio_allenamento_personale_condiviso_page.h"
#include "admin/nota_istruttore_admin_page.h"
#include "admin/dettaglio_allenamento_admin_page.h"
#include "admin/editor_allegato_page.h"
#include "admin/gestione_allegati_admin_page.h"
#include "admin/gestione_allenamenti_admin_page.h"
#include "admin/hub_allenamenti_atleta_page.h"
#include "admin/nuovo_allenamento_admin_page.h"
#include "riga_tessera.h"
#include "allenamenti_archivio.h"
#include "dati_globali.h"
#include "tipi_allenamento.h"

#include "toolkit/barra_titolo.h"
#include "toolkit/campo_testo.h"
#include "toolkit/canali.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/interruttore.h"
#include "toolkit/messaggi.h"
#include "toolkit/overlay.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"

#include <elenco_prova.h>
#include <scelta_file_prova.h>
#include <schermata_prova.h>
#include <sessione_prova.h>
#include <tastiera_prova.h>
#include <testi_dipinti.h>

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QPushButton>
#include <QToolButton>

#include <map>

using namespace std::chrono_literals;

namespace {

const QString istruttore = QStringLiteral("100002");
const QString passwordIstruttore = QStringLiteral("istruttore123");
const QString atleta = QStringLiteral("100001");

QByteArray png(QColor colore, int lato = 64) { return prova::png(QSize(lato, lato), colore); }

Json allenamento(const char *data, const char *cose, const char *tipo, const char *gara, Json score = Json::array())
{
    Json a = Json::object();
    a["data"] = data;
    a["cose_da_fare"] = cose;
    a["descrizione"] = "";
    a["tipo"] = tipo;
    a["tipo_gara_ufficiale"] = gara;
    a["allenamento_privato"] = true;
    a["score"] = std::move(score);
    return a;
}

Json recordAtleta(Json assegnati)
{
    return Json{{"tessera", atleta.toStdString()},
                {"nome", "Mario"},
                {"cognome", "Rossi"},
                {"vet", Json::array({Json::array({Json{{"codice", "G1"}}}),
                                     Json::array({allenamento("01-01-2025", "mio", "Indoor", "18 m")}),
                                     std::move(assegnati), "nota"})}};
}

Json vetSulServer(const srv::Server &s, const QString &tessera = atleta)
{
    return Json::parse(s.record(tessera))["vet"];
}

QStringList testi(QWidget *radice, const QString &nome)
{
    QList<QLabel *> l;
    for (QLabel *e : radice->findChildren<QLabel *>(nome))
        if (e->isVisible())
            l.append(e);
    std::sort(l.begin(), l.end(), [radice](QLabel *a, QLabel *b) {
        return a->mapTo(radice, QPoint()).y() < b->mapTo(radice, QPoint()).y();
    });
    QStringList t;
    for (QLabel *e : l)
        t.append(e->text());
    return t;
}

template<typename W = QWidget>
QList<W *> visibili(QWidget *radice, const QString &nome)
{
    QList<W *> l;
    for (W *w : radice->findChildren<W *>(nome))
        if (w->isVisible())
            l.append(w);
    return l;
}

// The texts of the shown card list `nome`, read through its model: the cards'
// titles, their first lines, or the section headers.
enum class Parte { Titolo, Riga, Intestazione };
QStringList testiElenco(QWidget *radice, const QString &nome, Parte parte)
{
    tk::ElencoSchede *e = prova::elenco(radice, nome);
    switch (parte) {
    case Parte::Titolo: return prova::titoli(e);
    case Parte::Riga: return prova::primeRighe(e);
    case Parte::Intestazione: return prova::titoli(e, tk::Scheda::Tipo::Intestazione);
    }
    return {};
}

QPushButton *pulsanteTesto(QWidget *finestra, const QString &testo)
{
    for (QPushButton *b : finestra->findChildren<QPushButton *>())
        if (b->isVisible() && b->text() == testo)
            return b;
    return nullptr;
}

// A page holding only the athlete's chart, its box exactly `larghezza` wide.
class PaginaGrafico : public tk::Pagina
{
public:
    PaginaGrafico(const QString &tessera, int larghezza)
    {
        grafico = conserva(new GraficoAtletaAdminWidget(tessera, Json::array()));
        grafico->setFixedWidth(larghezza);
    }
    GraficoAtletaAdminWidget *grafico;

protected:
    void costruisci(QWidget *area) override
    {
        auto *l = new QVBoxLayout(area);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(grafico, 0, Qt::AlignLeft | Qt::AlignTop);
        l->addStretch();
    }
};

using prova::ultimaBarra;

} // namespace

class TstPagine : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<prova::SessioneProva> s;
    std::unique_ptr<tk::CatturaConsole> console;
    QTemporaryDir file;

    QWidget *finestra() const { return s->finestra.get(); }

    void schermata(const QString &nome)
    {
        QWidget *w = finestra();
        prova::schermata(w, nome, {.dimensioni = true, .attesa = 0ms, .pronta = [w] { return !tk::SpinnerModale::di(w); }});
    }

    void seminaAtleta(const Json &assegnati)
    {
        s->server.aggiungiArciere(atleta, "atleta123", "", recordAtleta(assegnati).dump());
    }

    QStringList ricevuti(const QString &inizio) const
    {
        QStringList l;
        for (const QString &c : s->server.comandiRicevuti())
            if (c.startsWith(inizio))
                l.append(c);
        return l;
    }

    // The hub once its load ended (null when it did not: check before use).
    HubAllenamentiAtletaPage *apriHub()
    {
        auto *hub = new HubAllenamentiAtletaPage(atleta, "Rossi", "Mario");
        s->navigatore->push(hub);
        return QTest::qWaitFor([&] { return !hub->caricamento(); }, prova::attesaProva) ? hub : nullptr;
    }

    // A tap on the card of training `indice` in the hub's list, as the user opens it; the
    // detail page, null when none opened.
    DettaglioAllenamentoAdminPage *apriDettaglio(HubAllenamentiAtletaPage *hub, int indice)
    {
        tk::ElencoSchede *e = hub->elenco();
        if (!QTest::qWaitFor([&] { return e->isVisible() && e->model()->rowCount() > 0; }, prova::attesaProva))
            return nullptr;
        for (int r = 0; r < e->model()->rowCount(); ++r) {
            const QModelIndex i = e->model()->index(r, 0);
            if (tk::DelegatoSchede::schedaDi(i).tipo != tk::Scheda::Tipo::Card
                || i.data(tk::ModelloSchede::RuoloChiave).toInt() != indice)
                continue;
            e->scrollTo(i);
            QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, e->visualRect(i).center());
            break;
        }
        (void)QTest::qWaitFor([&] { return qobject_cast<DettaglioAllenamentoAdminPage *>(s->navigatore->cima()); },
                              prova::attesaProva);
        return qobject_cast<DettaglioAllenamentoAdminPage *>(s->navigatore->cima());
    }

    qint64 allegatoDi(const QString &proprietario, const QString &titolo, int immagini)
    {
        QList<QByteArray> l;
        for (int i = 0; i < immagini; ++i)
            l.append(png(QColor::fromHsv(40 * i, 200, 220)));
        return s->server.aggiungiAllegato(proprietario, titolo, "Descrizione", l);
    }

    EditorAllegatoPage *apriEditor(std::optional<Json> voce)
    {
        auto *e = new EditorAllegatoPage(std::move(voce));
        s->navigatore->push(e);
        return e;
    }

    void indietro() { tk::azioneIndietro(finestra()); }

private slots:
    void initTestCase()
    {
        tk::GestoreTema::impostaAnimazioni(false);
        s = std::make_unique<prova::SessioneProva>(istruttore, passwordIstruttore);
        QString errore;
        const Json r{{"tessera", istruttore.toStdString()}, {"nome", "Giulia"}, {"cognome", "Bianchi"}};
        QVERIFY2(s->avviaServer(r, &errore), qPrintable(errore));
        s->server.aggiungiArciere(istruttore, passwordIstruttore, "Am_", r.dump());
        s->server.aggiungiArciere("4711", "x", "", Json{{"tessera", "4711"}, {"nome", "Anna"}, {"cognome", "Rossini"}}.dump());
        s->server.aggiungiArciere("5811", "x", "", Json{{"tessera", "5811"}, {"nome", "Luca"}, {"cognome", "Verdi"}}.dump());
        s->server.aggiungiArciere("7ross", "x", "", Json{{"tessera", "7ross"}, {"nome", "Pia"}, {"cognome", "Neri"}}.dump());
        seminaAtleta(Json::array());
        QVERIFY2(s->apriSessione(r, QSize(420, 760), &errore), qPrintable(errore));
        DatiGlobali::ruoliUtente = "Am_";
        console = std::make_unique<tk::CatturaConsole>();
    }
    void cleanupTestCase()
    {
        s->chiudiSessione();
        s.reset();
    }
    void cleanup()
    {
        while (auto *m = tk::Overlay::di(finestra())->modaleInCima())
            m->chiudi();
        tk::BarraMessaggio::chiudiTutte(finestra());
        // Editors refuse back: take every page out directly.
        while (s->navigatore->profondita() > 1)
            s->navigatore->rimuovi(s->navigatore->cima());
        for (const char *c : {"get_allenamenti", "set_allenamenti", "get_imagine_allegato_allenamento",
                              "elimina_allegato_allenamento", "aggiungi_allegato_allenamento",
                              "modifica_dettagli_allegato_allenamento", "set_note_dell_istruttore"}) {
            s->server.chiudiDopoRicezione(c, 0);
            s->server.chiudiDopoEsecuzione(c, 0);
            s->server.ritardaRisposta(c, 0);
            s->server.rispostaFissa(c, std::nullopt);
        }
        s->server.svuotaComandiRicevuti();
    }

    // ---- picker and hub ----------------------------------------------------

    void sceltaAtleta()
    {
        auto *p = new GestioneAllenamentiAdminPage;
        s->navigatore->push(p);
        QTRY_VERIFY(!p->caricamento());
        for (const Json &r : p->arcieri())
            QVERIFY(!RigaTessera::base(r));
        QVERIFY(p->arcieri().size() >= 5);
        const auto tessere = [p] {
            QStringList t;
            for (const Json &r : p->arcieriFiltrati())
                t.append(RigaTessera::campo(r, 0));
            return t;
        };
        p->campoRicerca()->setText("  ROSS ");
        QCOMPARE(tessere(), (QStringList{"100001", "4711", "7ross"}));
        p->campoRicerca()->setText("Mario Rossi");
        QCOMPARE(tessere(), QStringList());
        p->campoRicerca()->setText("base");
        QCOMPARE(tessere(), QStringList());
        p->campoRicerca()->clear();
        QCOMPARE(qsizetype(p->arcieriFiltrati().size()), qsizetype(p->arcieri().size()));
        p->campoRicerca()->setText("Mario");
        QTRY_COMPARE(prova::numeroRighe(prova::elenco(finestra(), "elencoArcieri")), 1);
        schermata("scelta_atleta");
        tk::ElencoSchede *arcieri = prova::elenco(finestra(), "elencoArcieri");
        prova::clicca(arcieri, arcieri->model()->index(0, 0));
        auto *hub = qobject_cast<HubAllenamentiAtletaPage *>(s->navigatore->cima());
        QVERIFY(hub);
        QCOMPARE(hub->nomeAtleta(), QString("Mario Rossi"));
    }

    void hubVuoto()
    {
        seminaAtleta(Json::array());
        auto *hub = apriHub();
        QVERIFY(hub);
        QTRY_VERIFY(prova::visibile<QLabel>(finestra(), "nessunAllenamento"));
        QVERIFY(hub->caricato());
        QVERIFY(hub->pulsanteFlottante()->isEnabled());
        schermata("hub_vuoto");
    }

    void hubMesiEEtichette()
    {
        seminaAtleta(Json::array({allenamento("20-01-2024", "", "Targa, V.122cm", "1440 Round (FITA)"),
                                  allenamento("31-02-2025", "", "Indoor, V.40cmR.", "18 m"),
                                  allenamento("15-01-2025", "", "Targa", "900 round"),
                                  [] {
                                      Json a = allenamento("16-01-2025", "", "HF", "");
                                      a.erase("tipo_gara_ufficiale");
                                      return a;
                                  }()}));
        auto *hub = apriHub();
        QVERIFY(hub);
        QTRY_COMPARE(testiElenco(finestra(), "elencoAllenamenti", Parte::Titolo),
                     (QStringList{"31-02-2025", "16-01-2025", "15-01-2025", "20-01-2024"}));
        QCOMPARE(testiElenco(finestra(), "elencoAllenamenti", Parte::Intestazione),
                 (QStringList{"Marzo 2025", "Gennaio 2025", "Gennaio 2024"}));
        QCOMPARE(testiElenco(finestra(), "elencoAllenamenti", Parte::Riga),
                 (QStringList{"18 m (V.40cmR.)", "HF", "900 round", "1440 Round (FITA) (V.122cm)"}));
        schermata("hub");

        // Back from the assign screen without assigning: no reload.
        const int prima = hub->caricamenti();
        hub->apriNuovo();
        auto *nuovo = qobject_cast<NuovoAllenamentoAdminPage *>(s->navigatore->cima());
        QVERIFY(nuovo);
        QTRY_VERIFY(!nuovo->caricamento());
        indietro();
        QTRY_COMPARE(s->navigatore->cima(), hub);
        QCoreApplication::processEvents();
        QCOMPARE(hub->caricamenti(), prima);
    }

    void primoCaricamentoCadutoNonOffreAssegna()
    {
        seminaAtleta(Json::array({allenamento("15-01-2025", "", "Indoor", "18 m")}));
        s->server.chiudiDopoRicezione("get_allenamenti", 2);
        auto *hub = apriHub();
        QVERIFY(hub);
        QVERIFY(!hub->caricato());
        QVERIFY(!hub->pulsanteFlottante()->isEnabled());
        hub->apriNuovo();
        QCOMPARE(s->navigatore->cima(), hub);
        QVERIFY(ricevuti("set_allenamenti").isEmpty());
    }

    // ---- assigning ---------------------------------------------------------

    void assegnaAggiungeEsattamente()
    {
        seminaAtleta(Json::array({allenamento("15-01-2025", "vecchio", "Indoor", "18 m")}));
        const qint64 a12 = allegatoDi(istruttore, "Dodici", 0), a15 = allegatoDi(istruttore, "Quindici", 0);
        auto *hub = apriHub();
        QVERIFY(hub);
        hub->apriNuovo();
        auto *p = qobject_cast<NuovoAllenamentoAdminPage *>(s->navigatore->cima());
        QTRY_VERIFY(p && !p->caricamento());
        p->impostaData(QDate(2025, 3, 5));
        p->impostaTipoGara("18 m");
        p->impostaModalita("Visuale 40cm");
        p->campoCoseDaFare()->setPlainText("  Tira 30 frecce  ");
        QTRY_VERIFY(prova::visibile<tk::Interruttore>(finestra(), "allegato_" + QString::number(a12)));
        QVERIFY(prova::premi<tk::Interruttore>(finestra(), "allegato_" + QString::number(a12)));
        QVERIFY(prova::premi<tk::Interruttore>(finestra(), "allegato_" + QString::number(a15)));
        schermata("assegna");
        const QString atteso = QString(R"({"data":"05-03-2025","cose_da_fare":"Tira 30 frecce\n\nAllegat_ijd87:%1,%2,","descrizione":"","tipo":"Indoor, V.40cm","tipo_gara_ufficiale":"18 m","allenamento_privato":true,"score":[]})")
                                   .arg(a12).arg(a15);
        QCOMPARE(json::codifica(p->allenamentoDaAssegnare()), atteso);
        const int caricamenti = hub->caricamenti();
        QVERIFY(prova::premi<QPushButton>(finestra(), "assegna"));
        QTRY_COMPARE(s->navigatore->cima(), hub);
        QTRY_COMPARE(hub->caricamenti(), caricamenti + 1);
        const Json vet = vetSulServer(s->server);
        QCOMPARE(vet[2].size(), std::size_t(2));
        QCOMPARE(json::codifica(vet[2][1]), atteso);
        QVERIFY(vet[2][0]["cose_da_fare"] == "vecchio");
        QVERIFY(vet[1][0]["cose_da_fare"] == "mio");
        QVERIFY(vet[3] == "nota");
        // Re-read first, then one list.
        const QStringList comandi = s->server.comandiRicevuti();
        const qsizetype set = comandi.indexOf(ricevuti("set_allenamenti").value(0));
        QVERIFY(set > 0 && comandi[set - 1].startsWith("get_allenamenti||"));
    }

    void barraVerticaleEscapata()
    {
        seminaAtleta(Json::array());
        auto *p = new NuovoAllenamentoAdminPage(atleta, Json::array());
        s->navigatore->push(p);
        QTRY_VERIFY(!p->caricamento());
        p->campoCoseDaFare()->setPlainText("a|b||c");
        p->salva();
        QTRY_COMPARE(ricevuti("set_allenamenti").size(), 1);
        const QString c = ricevuti("set_allenamenti").first();
        QVERIFY(c.contains(R"(a\u007cb\u007c\u007cc)"));
        QCOMPARE(c.count("||"), 2);
        QVERIFY(vetSulServer(s->server)[2][0]["cose_da_fare"] == "a|b||c");
    }

    void modalitaPerCategoria_data()
    {
        QTest::addColumn<QString>("gara");
        QTest::addColumn<QStringList>("modi");
        const QString sc = "Score";
        QTest::newRow("18 m") << "18 m" << QStringList{sc, "Visuale 40cm", "Visuale 40cm Ridotta"};
        QTest::newRow("1440") << "1440 Round (FITA)" << QStringList{sc, "Visuale 122cm", "Visuale 80cm Ridotta"};
        QTest::newRow("24+24") << "24+24" << QStringList{sc, "Visuale HF"};
        QTest::newRow("3D") << "3D" << QStringList{sc};
        QTest::newRow("Pinocchio") << "Trofeo Pinocchio Invernale" << QStringList{sc, "Visuale 80cm", "Visuale 80cm Ridotta"};
        QTest::newRow("Coni") << "Trofeo Coni" << QStringList{sc, "Visuale 80cm"};
    }
    void modalitaPerCategoria()
    {
        QFETCH(QString, gara);
        QFETCH(QStringList, modi);
        auto *p = new NuovoAllenamentoAdminPage(atleta, Json::array());
        s->navigatore->push(p);
        QTRY_VERIFY(!p->caricamento());
        p->impostaModalita("Visuale 40cm");
        p->impostaTipoGara(gara);
        QCOMPARE(p->modalita(), QString("Score"));
        const auto mostrati = [this] {
            QStringList l;
            if (auto *combo = prova::visibile<QComboBox>(finestra(), "modalita"))
                for (int i = 0; i < combo->count(); ++i)
                    l.append(combo->itemText(i));
            return l;
        };
        QTRY_COMPARE(mostrati(), modi);
        auto *tipoGara = prova::atteso<QComboBox>(finestra(), "tipoGara");
        QVERIFY(tipoGara);
        QCOMPARE(tipoGara->count(), 23);
    }

    void interruttoreAccesoSpentoAcceso()
    {
        const qint64 a = allegatoDi(istruttore, "Uno", 0), b = allegatoDi(istruttore, "Due", 0);
        auto *p = new NuovoAllenamentoAdminPage(atleta, Json::array());
        s->navigatore->push(p);
        QTRY_VERIFY(!p->caricamento());
        QTRY_VERIFY(prova::visibile<tk::Interruttore>(finestra(), "allegato_" + QString::number(a)));
        auto premi = [&](qint64 id) { return prova::premi<tk::Interruttore>(finestra(), "allegato_" + QString::number(id)); };
        QVERIFY(premi(a));
        QVERIFY(premi(b));
        QVERIFY(premi(a));
        QVERIFY(premi(a));
        QCOMPARE(p->selezionati(), (QStringList{QString::number(b), QString::number(a)}));
    }

    // ---- detail ------------------------------------------------------------

    void dettaglioCodaEUnaRiga()
    {
        const qint64 id = allegatoDi(istruttore, "Postura", 1);
        const QString cose = "\n\nAllegat_ijd87:" + QString::number(id) + ',';
        seminaAtleta(Json::array({allenamento("15-01-2025", cose.toUtf8().constData(), "Targa, V.122cm", "1440 Round (FITA)")}));
        auto *hub = apriHub();
        QVERIFY(hub);
        auto *d = apriDettaglio(hub, 0);
        QVERIFY(d);
        QCOMPARE(d->campoCoseDaFare()->toPlainText(), QString());
        QTRY_COMPARE(visibili<tk::Card>(finestra(), "rigaAllegato").size(), 1);
        QVERIFY(prova::visibile<QLabel>(finestra(), "nessunoScore"));
        auto *tipo = prova::atteso<QLabel>(finestra(), "tipoAllenamento");
        QVERIFY(tipo);
        QCOMPARE(tipo->text(), QString("Tipo: 1440 Round (FITA) (V.122cm)"));
        schermata("dettaglio");
        d->campoCoseDaFare()->setPlainText("Nuovo ");
        QVERIFY(prova::premi<QPushButton>(finestra(), "salvaModifiche"));
        QTRY_COMPARE(ultimaBarra(finestra()), QString("Modifiche salvate!"));
        QCOMPARE(json::qstr(vetSulServer(s->server)[2][0]["cose_da_fare"]), "Nuovo " + cose);
        // A second save finds the entry by its new text.
        d->campoCoseDaFare()->setPlainText("Ancora");
        QVERIFY(prova::premi<QPushButton>(finestra(), "salvaModifiche"));
        QTRY_COMPARE(json::qstr(vetSulServer(s->server)[2][0]["cose_da_fare"]), "Ancora" + cose);
        QCOMPARE(json::qstr((*std::as_const(hub)).allenamenti()[0]["cose_da_fare"]), "Ancora" + cose);
    }

    void eliminaUltimoEAnnulla()
    {
        seminaAtleta(Json::array({allenamento("15-01-2025", "unico", "Indoor", "18 m")}));
        auto *hub = apriHub();
        QVERIFY(hub);
        auto *d = apriDettaglio(hub, 0);
        QVERIFY(d);
        d->elimina();
        QTRY_VERIFY(pulsanteTesto(finestra(), "Annulla"));
        pulsanteTesto(finestra(), "Annulla")->click();
        QTRY_COMPARE(tk::Overlay::di(finestra())->numeroModali(), 0);
        QCOMPARE(s->navigatore->cima(), d);
        QVERIFY(ricevuti("set_allenamenti").isEmpty());
        d->elimina();
        QTRY_VERIFY(pulsanteTesto(finestra(), "Ok"));
        pulsanteTesto(finestra(), "Ok")->click();
        QTRY_COMPARE(s->navigatore->cima(), hub);
        QCOMPARE(ricevuti("set_allenamenti"), QStringList{"set_allenamenti||" + atleta + "||[]"});
        QTRY_VERIFY(prova::visibile<QLabel>(finestra(), "nessunAllenamento"));
    }

    // ---- whole-list saves --------------------------------------------------

    void schedaRegistrataDopoIlCaricamentoSopravvive()
    {
        seminaAtleta(Json::array({allenamento("15-01-2025", "istruzioni", "Indoor", "18 m"),
                                  allenamento("10-01-2025", "altro", "Indoor", "18 m")}));
        auto *hub = apriHub();
        QVERIFY(hub);
        auto *d = apriDettaglio(hub, 0);
        QVERIFY(d);
        // The athlete records a sheet meanwhile, through the real server.
        auto c = std::make_shared<Connessione>([](const QString &) {}, s->server.indirizzo().toString());
        QCOMPARE(QCoro::waitFor(prova::collega(c, atleta, "atleta123")), std::nullopt);
        Json vet = vetSulServer(s->server);
        vet[2][0]["score"].push_back("https://x/score18.php?tot=287");
        vet[2][1]["descrizione"] = "Fatto";
        QVERIFY(QCoro::waitFor(prova::invia(c, "set_vet||" + json::codifica(vet))) != "no");
        QCoro::waitFor(c->stop());

        d->campoCoseDaFare()->setPlainText("nuove istruzioni");
        QVERIFY(prova::premi<QPushButton>(finestra(), "salvaModifiche"));
        QTRY_COMPARE(ultimaBarra(finestra()), QString("Modifiche salvate!"));
        const Json dopo = vetSulServer(s->server);
        QVERIFY(dopo[2][0]["cose_da_fare"] == "nuove istruzioni");
        QVERIFY(dopo[2][0]["score"] == Json::array({"https://x/score18.php?tot=287"}));
        QVERIFY(dopo[2][1]["descrizione"] == "Fatto");
        QTRY_COMPARE(visibili<tk::Card>(finestra(), "cardScore").size(), 1);
        // The instructor's sheet card: its title and no score line.
        QCOMPARE(testi(finestra(), "titoloScore"), QStringList{"Score 1"});
        QVERIFY(testi(finestra(), "sottotitoloScore").isEmpty());

        // Deleting the other one keeps the sheet too.
        indietro();
        QTRY_COMPARE(s->navigatore->cima(), hub);
        auto *altro = apriDettaglio(hub, 1);
        QVERIFY(altro);
        altro->elimina();
        QTRY_VERIFY(pulsanteTesto(finestra(), "Ok"));
        pulsanteTesto(finestra(), "Ok")->click();
        QTRY_COMPARE(s->navigatore->cima(), hub);
        const Json fine = vetSulServer(s->server);
        QCOMPARE(fine[2].size(), std::size_t(1));
        QVERIFY(fine[2][0]["score"] == Json::array({"https://x/score18.php?tot=287"}));
    }

    void allenamentoTolto_data()
    {
        QTest::addColumn<bool>("elimina");
        QTest::newRow("salva") << false;
        QTest::newRow("elimina") << true;
    }
    void allenamentoTolto()
    {
        QFETCH(bool, elimina);
        seminaAtleta(Json::array({allenamento("15-01-2025", "istruzioni", "Indoor", "18 m")}));
        auto *hub = apriHub();
        QVERIFY(hub);
        auto *d = apriDettaglio(hub, 0);
        QVERIFY(d);
        seminaAtleta(Json::array({allenamento("15-01-2025", "cambiate altrove", "Indoor", "18 m")}));
        if (elimina) {
            d->elimina();
            QTRY_VERIFY(pulsanteTesto(finestra(), "Ok"));
            pulsanteTesto(finestra(), "Ok")->click();
        } else {
            QVERIFY(prova::premi<QPushButton>(finestra(), "salvaModifiche"));
        }
        QTRY_COMPARE(ultimaBarra(finestra()), QString("Allenamento non più presente."));
        QCOMPARE(s->navigatore->cima(), d);
        QVERIFY(ricevuti("set_allenamenti").isEmpty());
        QVERIFY(vetSulServer(s->server)[2][0]["cose_da_fare"] == "cambiate altrove");
    }

    void rileggituraCadutaNonInviaNulla_data()
    {
        QTest::addColumn<QString>("comando");
        QTest::newRow("rilettura") << "get_allenamenti";
        QTest::newRow("invio") << "set_allenamenti";
    }
    void rileggituraCadutaNonInviaNulla()
    {
        QFETCH(QString, comando);
        seminaAtleta(Json::array({allenamento("15-01-2025", "istruzioni", "Indoor", "18 m")}));
        auto *hub = apriHub();
        QVERIFY(hub);
        auto *d = apriDettaglio(hub, 0);
        QVERIFY(d);
        s->server.chiudiDopoRicezione(comando, 2);
        d->campoCoseDaFare()->setPlainText("x");
        QVERIFY(prova::premi<QPushButton>(finestra(), "salvaModifiche"));
        QTRY_COMPARE(ultimaBarra(finestra()), QString("Errore durante il salvataggio."));
        QTRY_VERIFY(!tk::SpinnerModale::di(finestra()));
        QCOMPARE(s->navigatore->cima(), d);
        QVERIFY(vetSulServer(s->server)[2][0]["cose_da_fare"] == "istruzioni");
    }

    // ---- library and editor ------------------------------------------------

    void libreria()
    {
        s->server.aggiungiArciere("100020", "y", "Am_", Json{{"tessera", "100020"}}.dump());
        auto *p = new GestioneAllegatiAdminPage;
        s->navigatore->push(p);
        QTRY_VERIFY(!p->caricamento());
        QVERIFY(!p->allegati().empty());
        for (const Json &a : p->allegati())
            QVERIFY(a.contains("id") && a.contains("titolo"));
        schermata("libreria");
    }

    void editorInvariatoONuovoVuotoNonInvia()
    {
        const qint64 id = allegatoDi(istruttore, "Titolo", 2);
        auto *e = apriEditor(Json{{"id", id}, {"titolo", "Titolo"}});
        QTRY_COMPARE(e->immagini().size(), 2);
        QTRY_VERIFY(!e->caricamento());
        schermata("editor_immagini");
        e->campoTitolo()->impostaTesto("  Titolo  ");
        indietro();
        QTRY_VERIFY(s->navigatore->cima() != e);
        auto *nuovo = apriEditor(std::nullopt);
        schermata("editor_nuovo");
        nuovo->campoTitolo()->impostaTesto("   ");
        indietro();
        QTRY_VERIFY(s->navigatore->cima() != nuovo);
        QVERIFY(ricevuti("modifica_dettagli").isEmpty());
        QVERIFY(ricevuti("aggiungi_allegato").isEmpty());
    }

    void editorTitoloVuotoEBarre()
    {
        auto *e = apriEditor(std::nullopt);
        e->campoDescrizione()->setPlainText("Esercizio||1");
        indietro();
        QTRY_COMPARE(ricevuti("aggiungi_allegato_allenamento").size(), 1);
        QCOMPARE(ricevuti("aggiungi_allegato_allenamento").first(),
                 QString("aggiungi_allegato_allenamento||Allegato Senza Titolo||Esercizio 1||[]"));
        QTRY_VERIFY(s->navigatore->cima() != e);
    }

    void tempoLimiteSalvataggio_data()
    {
        QTest::addColumn<qint64>("byte");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("vuoto") << qint64(0) << qint64(8000);
        QTest::newRow("sotto 256 KiB") << qint64(262143) << qint64(8000);
        QTest::newRow("256 KiB") << qint64(262144) << qint64(9000);
        QTest::newRow("10 MiB") << qint64(10 << 20) << qint64(48000);
    }
    void tempoLimiteSalvataggio()
    {
        QFETCH(qint64, byte);
        QFETCH(qint64, ms);
        QCOMPARE(qint64(EditorAllegatoPage::tempoLimiteSalvataggio(byte).count()), ms);
    }

    void frecciaDellaBarraSalva()
    {
        auto *e = apriEditor(std::nullopt);
        e->campoTitolo()->impostaTesto(" |Freccia|| ");
        QTRY_VERIFY(e->barraTitolo()->pulsanteIndietro()->isVisible());
        e->barraTitolo()->pulsanteIndietro()->click();
        QTRY_COMPARE(ricevuti("aggiungi_allegato_allenamento"),
                     QStringList{"aggiungi_allegato_allenamento||Freccia||||[]"});
        QTRY_VERIFY(s->navigatore->cima() != e);
    }

    void editorSceltaFile()
    {
        QFile jpg(file.filePath("FOTO.JPG"));
        QVERIFY(jpg.open(QIODevice::WriteOnly));
        jpg.write(png(Qt::red, 80));
        jpg.close();
        QFile pdf(file.filePath("scheda.pdf"));
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.write("%PDF-1.4");
        pdf.close();
        QFile rotta(file.filePath("rotta.png"));
        QVERIFY(rotta.open(QIODevice::WriteOnly));
        rotta.write("non un'immagine");
        rotta.close();
        tk::SostituzioneCanale canale("saettix/file_selector", [&](const QString &, const QVariantMap &) -> QCoro::Task<tk::RisultatoCanale> {
            co_return tk::RisultatoCanale::successo(QStringList{file.filePath("scheda.pdf"), file.filePath("FOTO.JPG"),
                                                                file.filePath("rotta.png")});
        });
        auto *e = apriEditor(std::nullopt);
        e->selezionaImmagini();
        QTRY_COMPARE(e->immagini().size(), 1);
        QTRY_VERIFY(!e->occupato());
        QVERIFY(console->righe().join('\n').contains("Errore durante l'elaborazione dell'immagine in background"));
        QTRY_COMPARE(visibili(finestra(), "tesseraImmagine").size(), 1);
        bool avviso = false;
        for (auto *b : tk::Overlay::di(finestra())->barre())
            avviso = avviso || b->testo() == "Formato non supportato (pdf). Usa JPG o PNG.";
        QVERIFY(avviso || ultimaBarra(finestra()) == "Errore durante l'elaborazione di un'immagine.");
        schermata("editor_aggiunta");
        indietro();
        QTRY_COMPARE(ricevuti("aggiungi_allegato_allenamento").size(), 1);
        QVERIFY(ricevuti("aggiungi_allegato_allenamento").first().contains("||Allegato Senza Titolo||||[\"/9j/"));
    }

    // One pick at a time: what each kind of file becomes, and the bar the user sees.
    // A file that cannot be read says so, instead of passing for a broken picture.
    void editorFileScelto_data()
    {
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QByteArray>("contenuto");
        QTest::addColumn<int>("immagini");
        QTest::addColumn<QString>("barra");
        QTest::newRow("png") << "prova.png" << png(Qt::blue, 40) << 1 << "";
        QTest::newRow("jpeg maiuscolo") << "FOTO.JPEG" << png(Qt::red, 40) << 1 << "";
        QTest::newRow("pdf") << "scheda.pdf" << QByteArray("%PDF-1.4") << 0 << "Formato non supportato (pdf). Usa JPG o PNG.";
        QTest::newRow("senza estensione in una cartella col punto") << "album.png/foto" << png(Qt::red, 40) << 0
                                                                     << "Formato non supportato (foto). Usa JPG o PNG.";
        QTest::newRow("png rotto") << "rotta.png" << QByteArray("non un'immagine") << 0
                                   << "Errore durante l'elaborazione di un'immagine.";
        QTest::newRow("file sparito") << "sparita.png" << QByteArray() << 0 << "Impossibile leggere il file sparita.png.";
    }
    void editorFileScelto()
    {
        QFETCH(QString, nome);
        QFETCH(QByteArray, contenuto);
        QFETCH(int, immagini);
        QFETCH(QString, barra);
        QTemporaryDir cartella;
        const QString percorso = cartella.filePath(nome);
        if (!contenuto.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(percorso).path()));
            QFile f(percorso);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contenuto);
        }
        prova::SceltaFile scelta{{percorso}};
        auto *e = apriEditor(std::nullopt);
        QTRY_VERIFY(prova::visibile(finestra(), "aggiungiFoto"));
        QTest::mouseClick(prova::visibile<QPushButton>(finestra(), "aggiungiFoto"), Qt::LeftButton);
        QTRY_COMPARE(ultimaBarra(finestra()), barra);
        QTRY_COMPARE(visibili(finestra(), "tesseraImmagine").size(), immagini);
        QTRY_VERIFY(!e->occupato());
        QCOMPARE(e->immagini().size(), immagini);
    }

    void editorRispostaTraVirgolette()
    {
        const qint64 id = allegatoDi(istruttore, "Virgolette", 1);
        s->server.rispostaFissa("get_imagine_allegato_allenamento", QString("  \"QUJD\"\n"));
        auto *e = apriEditor(Json{{"id", id}, {"titolo", "Virgolette"}});
        QTRY_COMPARE(e->immagini(), QStringList{"QUJD"});
        QTRY_VERIFY(prova::visibile(finestra(), "tesseraImmagine"));
        s->server.rispostaFissa("get_imagine_allegato_allenamento", QString("no"));
        QCOMPARE(EditorAllegatoPage::testoImmagine("no"), std::nullopt);
    }

    void uscitaMentreArrivanoLeImmagini()
    {
        const qint64 id = allegatoDi(istruttore, "Lento", 3);
        s->server.ritardaRisposta("get_imagine_allegato_allenamento", 150);
        auto *e = apriEditor(Json{{"id", id}, {"titolo", "Lento"}});
        QTRY_COMPARE(e->immagini().size(), 1);
        indietro();
        QTRY_VERIFY(s->navigatore->cima() != e);
        QCOMPARE(ricevuti("get_imagine_allegato_allenamento").size(), 3);
        QVERIFY(ricevuti("modifica_dettagli").isEmpty());
        QCOMPARE(s->server.comandiRicevuti().count(), ricevuti("get_").size());
    }

    void letturaImmagineCadutaNonInvia()
    {
        const qint64 id = allegatoDi(istruttore, "Caduta", 2);
        s->server.chiudiDopoRicezione("get_imagine_allegato_allenamento", 2);
        auto *e = apriEditor(Json{{"id", id}, {"titolo", "Caduta"}});
        QTRY_VERIFY(!e->caricamento());
        QTRY_VERIFY(console->righe().join('\n').contains("Errore caricamento vecchie immagini: "));
        e->campoTitolo()->impostaTesto("Cambiato");
        indietro();
        QTRY_VERIFY(s->navigatore->cima() != e);
        QCOMPARE(ultimaBarra(finestra()), QString("Immagini non caricate: modifiche non salvate."));
        QVERIFY(ricevuti("modifica_dettagli").isEmpty());
        QCOMPARE(s->server.record(istruttore).empty(), false);
    }

    void eliminazioneCaduta()
    {
        const qint64 id = allegatoDi(istruttore, "DaEliminare", 0);
        auto *e = apriEditor(Json{{"id", id}, {"titolo", "DaEliminare"}});
        QTRY_VERIFY(!e->caricamento());
        s->server.chiudiDopoRicezione("elimina_allegato_allenamento", 2);
        e->elimina();
        QTRY_VERIFY(pulsanteTesto(finestra(), "Elimina"));
        pulsanteTesto(finestra(), "Elimina")->click();
        QTRY_COMPARE(ultimaBarra(finestra()), QString("Errore durante il salvataggio."));
        QVERIFY(!e->occupato());
        QVERIFY(!e->eliminato());
        QCOMPARE(s->navigatore->cima(), e);
        s->server.chiudiDopoRicezione("elimina_allegato_allenamento", 0);
        e->elimina();
        QTRY_VERIFY(pulsanteTesto(finestra(), "Elimina"));
        pulsanteTesto(finestra(), "Elimina")->click();
        QTRY_VERIFY(s->navigatore->cima() != e);
        QCOMPARE(QCoro::waitFor(prova::invia(DatiGlobali::connessione, "get_dati_allegato_allenamento||" + QString::number(id))),
                 QString("no"));
    }

    void rispostaPersaUnSoloAllegato()
    {
        const auto quanti = [this] {
            return Json::parse(QCoro::waitFor(prova::invia(DatiGlobali::connessione, "get_allegati_allenamenti_propri")).toStdString()).size();
        };
        const std::size_t prima = quanti();
        s->server.chiudiDopoEsecuzione("aggiungi_allegato_allenamento", 1);
        auto *e = apriEditor(std::nullopt);
        e->campoTitolo()->impostaTesto("Una volta");
        indietro();
        QTRY_VERIFY(s->navigatore->cima() != e);
        QCOMPARE(quanti(), prima + 1);
    }

    void immagineSostituitaNuovaVersione()
    {
        const qint64 id = allegatoDi(istruttore, "Versioni", 2);
        const QString b0 = QString::fromLatin1(png(Qt::blue).toBase64()), b1 = QString::fromLatin1(png(Qt::green).toBase64());
        const QString r = QCoro::waitFor(prova::invia(DatiGlobali::connessione,
                                                      QString("modifica_dettagli_allegato_allenamento||%1||T||D||[\"%2\",\"%3\"]")
                                                          .arg(id).arg(QString::fromLatin1(png(QColor::fromHsv(0, 200, 220)).toBase64()), b1)));
        QCOMPARE(r, QString("ok"));
        const Json d = Json::parse(QCoro::waitFor(prova::invia(DatiGlobali::connessione,
                                                               "get_dati_allegato_allenamento||" + QString::number(id))).toStdString());
        QVERIFY(d["immagini"][0] == "1");
        QVERIFY(d["immagini"][1] != "1");
        QVERIFY(d["titolo"] == "T");
        Q_UNUSED(b0);
    }

    // ---- rights ------------------------------------------------------------

    void dirittiSulServer()
    {
        const qint64 altrui = allegatoDi("100030", "Altrui", 1);
        s->server.aggiungiArciere("100030", "z", "Am_", Json{{"tessera", "100030"}}.dump());
        const QStringList comandi = {
            "get_allenamenti||" + atleta,
            "set_allenamenti||" + atleta + "||[]",
            "get_allegati_allenamenti_propri",
            "aggiungi_allegato_allenamento||T||D||[]",
            "modifica_dettagli_allegato_allenamento||" + QString::number(altrui) + "||T||D||[]",
            "elimina_allegato_allenamento||" + QString::number(altrui),
        };
        seminaAtleta(Json::array({allenamento("15-01-2025", "resta", "Indoor", "18 m")}));
        for (const QString &ruolo : {QString(), QString("C_"), QString("Gg_")}) {
            const QString tessera = "88" + QString::number(ruolo.size());
            s->server.aggiungiArciere(tessera, "p", ruolo, Json{{"tessera", tessera.toStdString()}}.dump());
            auto c = std::make_shared<Connessione>([](const QString &) {}, s->server.indirizzo().toString());
            QCOMPARE(QCoro::waitFor(prova::collega(c, tessera, "p")), std::nullopt);
            for (const QString &comando : comandi)
                QVERIFY2(QCoro::waitFor(prova::invia(c, comando)) == "no", qPrintable(ruolo + ": " + comando));
            QCoro::waitFor(c->stop());
        }
        // Another instructor's attachment: neither changed nor deleted by this one.
        for (const QString &comando : comandi.mid(4))
            QCOMPARE(QCoro::waitFor(prova::invia(DatiGlobali::connessione, comando)), QString("no"));
        QVERIFY(Json::parse(QCoro::waitFor(prova::invia(DatiGlobali::connessione,
                                                        "get_dati_allegato_allenamento||" + QString::number(altrui))).toStdString())["titolo"] == "Altrui");
        // Unknown card and the base row's card.
        for (const QString &t : {QString("0"), QString("999999")})
            QCOMPARE(QCoro::waitFor(prova::invia(DatiGlobali::connessione, "get_allenamenti||" + t)), QString("no"));
        QVERIFY(vetSulServer(s->server)[2][0]["cose_da_fare"] == "resta");
        // An administrator may change any attachment.
        s->server.aggiungiArciere("100040", "a", "A_", Json{{"tessera", "100040"}}.dump());
        auto c = std::make_shared<Connessione>([](const QString &) {}, s->server.indirizzo().toString());
        QCOMPARE(QCoro::waitFor(prova::collega(c, "100040", "a")), std::nullopt);
        QCOMPARE(QCoro::waitFor(prova::invia(c, comandi[4])), QString("ok"));
        QCoro::waitFor(c->stop());
    }

    void setAllenamentiCambiaSoloLeAssegnate()
    {
        seminaAtleta(Json::array({allenamento("15-01-2025", "vecchie", "Indoor", "18 m")}));
        const Json prima = vetSulServer(s->server);
        const QString stampPrima = s->server.stamp(atleta);
        auto c = std::make_shared<Connessione>([](const QString &) {}, s->server.indirizzo().toString());
        QStringList avvisi;
        c = std::make_shared<Connessione>([&](const QString &t) { avvisi.append(t); }, s->server.indirizzo().toString());
        QCOMPARE(QCoro::waitFor(prova::collega(c, atleta, "atleta123")), std::nullopt);
        QCOMPARE(QCoro::waitFor(prova::invia(DatiGlobali::connessione, "set_allenamenti||" + atleta + "||non json")), QString("no"));
        QCOMPARE(QCoro::waitFor(prova::invia(DatiGlobali::connessione, "set_allenamenti||" + atleta + "||{}")), QString("no"));
        QCOMPARE(QCoro::waitFor(prova::invia(DatiGlobali::connessione, "set_allenamenti||" + atleta + "||[{\"data\":\"01-02-2025\"}]")),
                 QString("ok"));
        const Json dopo = vetSulServer(s->server);
        QVERIFY(dopo[0] == prima[0]);
        QVERIFY(dopo[1] == prima[1]);
        QVERIFY(dopo[3] == prima[3]);
        QVERIFY(dopo[2] == Json::parse(R"([{"data":"01-02-2025"}])"));
        QVERIFY(s->server.stamp(atleta) != stampPrima);
        QTRY_VERIFY(!avvisi.isEmpty());
        QVERIFY2(avvisi.first().contains("Aggiornamento_dati"), qPrintable(avvisi.first()));
        QCoro::waitFor(c->stop());
        QCOMPARE(QCoro::waitFor(prova::invia(DatiGlobali::connessione, "get_allenamenti||" + atleta)),
                 QString(R"([{"data":"01-02-2025"}])"));
        s->server.aggiungiArciere("4712", "x", "", Json{{"tessera", "4712"}}.dump());
        QCOMPARE(QCoro::waitFor(prova::invia(DatiGlobali::connessione, "get_allenamenti||4712")), QString("[]"));
    }
    // ---- shared personal trainings -----------------------------------------

    void condivisi()
    {
        Json r = recordAtleta(Json::array());
        Json condiviso = allenamento("10-02-2025", "Da solo\n\nAllegat_ijd87:4,", "Indoor, V.40cm", "18 m",
                                     Json::array({"https://x/ScoreVisuale/ScoreVisuale40.php?n=Rossi#d=AA&tot=287&comp=1",
                                                  "https://x/score18.php?n=Rossi"}));
        Json privato = allenamento("11-02-2025", "mio", "Indoor", "18 m");
        privato["allenamento_privato"] = false;
        Json query = allenamento("12-02-2025", "", "Targa", "900 round", Json::array({"https://x/scoreT.php?tot=300&n=a"}));
        Json senza = allenamento("13-02-2025", "", "HF", "12+12");
        senza.erase("score");
        r["vet"][1] = Json::array({condiviso, privato, query, senza});
        s->server.aggiungiArciere(atleta, "atleta123", "", r.dump());
        auto *p = new AllenamentiPersonaliAtletaPage(atleta, "Mario Rossi");
        s->navigatore->push(p);
        QTRY_VERIFY(!p->caricamento());
        // The rows are built after the reply, off the interface thread.
        QTRY_COMPARE(testiElenco(finestra(), "elencoCondivisi", Parte::Titolo),
                 (QStringList{"10-02-2025", "12-02-2025", "13-02-2025"}));
        QCOMPARE(testiElenco(finestra(), "elencoCondivisi", Parte::Riga), (QStringList{"18 m (V.40cm)", "900 round", "12+12"}));
        schermata("condivisi");
        const auto dettaglio = [&](const Json &a) {
            s->navigatore->push(new DettaglioAllenamentoPersonaleCondivisoPage(a));
            QCoreApplication::processEvents();
        };
        dettaglio(condiviso);
        QTRY_COMPARE(testi(finestra(), "sottotitoloScore"), (QStringList{"Punteggio: 287", "In corso..."}));
        QCOMPARE(testi(finestra(), "titoloScore"), (QStringList{"Score 1", "Score 2"}));
        QCOMPARE(testi(finestra(), "dataAllenamento"), QStringList{"10-02-2025"});
        QCOMPARE(testi(finestra(), "tipoAllenamento"), QStringList{"Indoor, V.40cm"});
        QCOMPARE(testi(finestra(), "totaleScore"), QStringList{"Tot: 287"});
        // A sheet opens read-only, in the page of its kind.
        auto *pagina = qobject_cast<DettaglioAllenamentoPersonaleCondivisoPage *>(s->navigatore->cima());
        QVERIFY(pagina);
        pagina->apriScore(0);
        QTRY_VERIFY(qobject_cast<NativeVisualScorePage *>(s->navigatore->cima()));
        QVERIFY(qobject_cast<NativeVisualScorePage *>(s->navigatore->cima())->solaLettura());
        indietro();
        QTRY_COMPARE(s->navigatore->cima(), pagina);
        pagina->apriScore(1);
        QTRY_VERIFY(qobject_cast<NativeTableScorePage *>(s->navigatore->cima()));
        QVERIFY(prova::visibile<QWidget>(finestra(), "tabellaScore"));
        QVERIFY(!prova::visibile<QWidget>(finestra(), "tastiera"));
        indietro();
        QTRY_COMPARE(s->navigatore->cima(), pagina);
        auto *cose = prova::atteso<QPlainTextEdit>(finestra(), "coseDaFare");
        QVERIFY(cose);
        QCOMPARE(cose->toPlainText(), QString("Da solo\n\nAllegat_ijd87:4,"));
        schermata("condiviso_dettaglio");
        dettaglio(query);
        QTRY_COMPARE(testi(finestra(), "totaleScore"), QStringList{"Tot: 300"});
        dettaglio(senza);
        QTRY_VERIFY(prova::visibile<QLabel>(finestra(), "nessunoScore"));
        QVERIFY(testi(finestra(), "totaleScore").isEmpty());
        // Nothing shared.
        r["vet"][1] = Json::array({privato});
        s->server.aggiungiArciere(atleta, "atleta123", "", r.dump());
        auto *vuota = new AllenamentiPersonaliAtletaPage(atleta, "Mario Rossi");
        s->navigatore->push(vuota);
        QTRY_VERIFY(prova::visibile<QLabel>(finestra(), "nessunCondiviso"));
    }

    // ---- instructor note ---------------------------------------------------

    NotaIstruttoreAdminPage *apriNota(const char *nota)
    {
        Json r = recordAtleta(Json::array());
        r["vet"][3] = nota;
        s->server.aggiungiArciere(atleta, "atleta123", "", r.dump());
        auto *p = new NotaIstruttoreAdminPage(atleta);
        s->navigatore->push(p);
        return QTest::qWaitFor([&] { return !p->caricamento(); }, prova::attesaProva) ? p : nullptr;
    }

    void notaPulsanti()
    {
        auto *p = apriNota("abc");
        QVERIFY(p);
        QCOMPARE(p->campo()->toPlainText(), QString("abc"));
        p->inserisciFormattazione("**", "**");
        QCOMPARE(p->campo()->toPlainText(), QString("abc****"));
        QCOMPARE(p->campo()->textCursor().position(), 5);

        p->campo()->setPlainText("un tiro");
        QTextCursor c = p->campo()->textCursor();
        c.setPosition(3);
        c.setPosition(7, QTextCursor::KeepAnchor);
        p->campo()->setTextCursor(c);
        p->inserisciFormattazione("**", "**");
        QCOMPARE(p->campo()->toPlainText(), QString("un **tiro**"));
        QCOMPARE(p->campo()->textCursor().position(), 11);

        p->campo()->setPlainText("tiro");
        c = p->campo()->textCursor();
        c.setPosition(0);
        c.setPosition(4, QTextCursor::KeepAnchor);
        p->campo()->setTextCursor(c);
        p->inserisciFormattazione("**", "**");
        QCOMPARE(p->campo()->toPlainText(), QString("**tiro**"));
        QCOMPARE(p->campo()->textCursor().position(), 8);

        p->campo()->setPlainText("primasecondo");
        c.setPosition(5);
        p->campo()->setTextCursor(c);
        p->inserisciFormattazione("\n- ", "");
        QCOMPARE(p->campo()->toPlainText(), QString("prima\n- secondo"));
        QCOMPARE(p->campo()->textCursor().position(), 8);

        c = p->campo()->textCursor();
        c.setPosition(2);
        p->campo()->setTextCursor(c);
        p->inserisciFormattazione("*", "*");
        QCOMPARE(p->campo()->toPlainText(), QString("pr**ima\n- secondo"));
        QCOMPARE(p->campo()->textCursor().position(), 3);
        for (const auto &[nome, suggerimento] : {std::pair{"grassetto", "Grassetto"}, std::pair{"corsivo", "Corsivo"},
                                                std::pair{"puntoElenco", "Punto Elenco"}}) {
            auto *b = prova::atteso<QToolButton>(finestra(), nome);
            QVERIFY2(b, nome);
            QCOMPARE(b->toolTip(), QString(suggerimento));
        }
    }

    // Mended: Tab inside the note typed a tab character, the toolbar was no Tab stop and
    // "Salva ed Esci" came only by Shift+Tab. Tab leaves the field, every button is a stop
    // in reading order, and a toolbar button pressed by keyboard acts at the caret.
    void notaDaTastiera()
    {
        auto *p = apriNota("abc");
        QVERIFY(p);
        QTRY_VERIFY(prova::visibile<QPushButton>(finestra(), "salvaNota"));
        p->setFocus();
        QCOMPARE(prova::giroTab().join(' '),
                 QStringList({"tkIndietro", "grassetto", "corsivo", "puntoElenco", "campoNota", "salvaNota"}).join(' '));
        p->campo()->setFocus(Qt::TabFocusReason);
        p->campo()->moveCursor(QTextCursor::End);
        prova::tasto(Qt::Key_Tab);
        QCOMPARE(prova::nomeDelFuoco(), QStringLiteral("salvaNota"));
        QCOMPARE(p->campo()->toPlainText(), QStringLiteral("abc"));
        prova::tasto(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(prova::nomeDelFuoco(), QStringLiteral("campoNota"));
        prova::tasto(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(prova::nomeDelFuoco(), QStringLiteral("puntoElenco"));
        prova::tasto(Qt::Key_Space);
        QTRY_COMPARE(p->campo()->toPlainText(), QStringLiteral("abc\n- "));
        QCOMPARE(prova::nomeDelFuoco(), QStringLiteral("campoNota"));
    }

    // A refused save kept the page and the text but said nothing.
    void guasto_notaRifiutataSenzaMessaggio()
    {
        auto *p = apriNota("prima");
        QVERIFY(p);
        s->server.rispostaFissa("set_note_dell_istruttore", QString("no"));
        p->campo()->setPlainText("dopo");
        QVERIFY(prova::premi<QPushButton>(finestra(), "salvaNota"));
        QTRY_COMPARE(ultimaBarra(finestra()), QString("Operazione rifiutata dal server."));
        QCOMPARE(s->navigatore->cima(), p);
        QCOMPARE(p->campo()->toPlainText(), QString("dopo"));
        QTRY_VERIFY([&] {
            auto *salva = prova::visibile<QPushButton>(finestra(), "salvaNota");
            return salva && salva->isEnabled();
        }());
        QVERIFY(vetSulServer(s->server)[3] == "prima");
    }

    void notaAspetto()
    {
        auto *p = apriNota("  - arco\nun ** aperto\n**a\nb** e *c*");
        QVERIFY(p);
        schermata("nota");
        const auto formato = [&](int riga, int colonna) {
            const QTextBlock b = p->campo()->document()->findBlockByNumber(riga);
            for (const QTextLayout::FormatRange &f : b.layout()->formats())
                if (colonna >= f.start && colonna < f.start + f.length)
                    return f.format;
            return QTextCharFormat();
        };
        const QColor grigio(0xBD, 0xBD, 0xBD);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(formato(0, i).foreground().color(), grigio);
            QCOMPARE(formato(0, i).fontWeight(), 700);
        }
        QVERIFY(formato(0, 4).foreground().color() != grigio);
        QVERIFY(formato(0, 4).fontWeight() != 700);
        // "**" without its pair on the line: an empty italic, both stars grey.
        QCOMPARE(formato(1, 3).foreground().color(), grigio);
        QCOMPARE(formato(1, 4).foreground().color(), grigio);
        // Bold across two lines is not bold; "*c*" on the second line is italic.
        QVERIFY(formato(2, 2).fontWeight() != 700);
        QVERIFY(formato(3, 0).fontWeight() != 700);
        QVERIFY(formato(3, 7).fontItalic());
        QCOMPARE(p->campo()->toPlainText(), QString("  - arco\nun ** aperto\n**a\nb** e *c*"));
    }

    void notaSulFilo()
    {
        auto *p = apriNota("Città\nè");
        QVERIFY(p);
        QVERIFY(!p->caricamentoFallito());
        QCOMPARE(p->campo()->toPlainText(), QString("Città\nè"));
        p->campo()->appendPlainText("  **nuovo**  ");
        QVERIFY(prova::premi<QPushButton>(finestra(), "salvaNota"));
        QTRY_VERIFY(s->navigatore->cima() != p);
        QCOMPARE(ultimaBarra(finestra()), QString("Nota salvata!"));
        QVERIFY(vetSulServer(s->server)[3] == "Città\nè\n  **nuovo**  ");
        QCOMPARE(QCoro::waitFor(prova::invia(DatiGlobali::connessione, "get_note_dell_istruttore||" + atleta)),
                 QString::fromLatin1(QByteArray("Città\nè\n  **nuovo**  ").toBase64()));
        s->server.svuotaComandiRicevuti();

        QVERIFY(apriNota("x"));
        for (const QString &risposta : {QString("%%%"), QString("/w=="), QString("Q2l0dMOg")}) {
            s->server.rispostaFissa("get_note_dell_istruttore", risposta == "Q2l0dMOg" ? QString("Q2l0dMOgw") : risposta);
            auto *n = new NotaIstruttoreAdminPage(atleta);
            s->navigatore->push(n);
            QTRY_VERIFY(!n->caricamento());
            QVERIFY2(n->caricamentoFallito(), qPrintable(risposta));
            QCOMPARE(n->campo()->toPlainText(), QString());
            auto *salva = prova::atteso<QPushButton>(finestra(), "salvaNota");
            QVERIFY(salva);
            QVERIFY(!salva->isEnabled());
            QVERIFY(prova::visibile<QLabel>(finestra(), "erroreNota"));
            n->salvaNota();
        }
        s->server.rispostaFissa("get_note_dell_istruttore", std::nullopt);
        QVERIFY(ricevuti("set_note_dell_istruttore").isEmpty());
        QVERIFY(vetSulServer(s->server)[3] == "x");
        QCOMPARE(NotaIstruttoreAdminPage::decodificaNota("Q2l0dMOgCsOo"), std::optional<QString>("Città\nè"));
    }

    void dirittiDelleNoteEProfili()
    {
        s->server.aggiungiArciere("883", "p", "", Json{{"tessera", "883"}}.dump());
        auto c = std::make_shared<Connessione>([](const QString &) {}, s->server.indirizzo().toString());
        QCOMPARE(QCoro::waitFor(prova::collega(c, "883", "p")), std::nullopt);
        for (const QString &comando : {"get_allenamenti_publici||" + atleta, "get_note_dell_istruttore||" + atleta,
                                       "set_note_dell_istruttore||" + atleta + "||eA==", "get_arciere||" + atleta})
            QCOMPARE(QCoro::waitFor(prova::invia(c, comando)), QString("no"));
        QCoro::waitFor(c->stop());
        const Json r = Json::parse(QCoro::waitFor(prova::invia(DatiGlobali::connessione, "get_arciere||" + atleta)).toStdString());
        QVERIFY(r["nome"] == "Mario");
        for (const QString &t : {QString("0"), QString("999999")})
            QCOMPARE(QCoro::waitFor(prova::invia(DatiGlobali::connessione, "get_arciere||" + t)), QString("no"));
        QCOMPARE(QCoro::waitFor(prova::invia(DatiGlobali::connessione, "set_note_dell_istruttore||" + atleta + "||/w==")),
                 QString("no"));
    }

    // ---- the athlete's chart ---------------------------------------------------

    void graficoPunti_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("periodo");
        QTest::addColumn<QString>("sorgente");
        QTest::addColumn<QString>("calcolo");
        QTest::addColumn<QList<double>>("valori");
        // Assigned: today 280 and 300 (Indoor, V.40cm), 30 days ago 250, 31 days ago 200,
        // 90/91 days ago 150/140, 180/181 days ago 130/120, 365/366 days ago 110/100,
        // one without tipo. Shared: 10 days ago 270 (visual, "&comp=1" after tot).
        const QList<double> tutti{100, 110, 120, 130, 140, 150, 200, 250, 290};
        QTest::newRow("media") << "Indoor" << "Tutto" << "Assegnati" << "Media Giornaliera" << tutti;
        QTest::newRow("somma") << "Indoor" << "Tutto" << "Assegnati" << "Somma Giornaliera"
                               << QList<double>{100, 110, 120, 130, 140, 150, 200, 250, 580};
        QTest::newRow("migliore") << "Indoor" << "Tutto" << "Assegnati" << "Miglior Punteggio"
                                  << QList<double>{100, 110, 120, 130, 140, 150, 200, 250, 300};
        QTest::newRow("auto come tutto") << "Indoor" << "Auto Range" << "Assegnati" << "Media Giornaliera" << tutti;
        QTest::newRow("un mese: il giorno d'inizio conta") << "Indoor" << "Ultimo mese" << "Assegnati" << "Media Giornaliera" << QList<double>{250, 290};
        QTest::newRow("3 mesi: il giorno d'inizio conta") << "Indoor" << "Ultimi 3 mesi" << "Assegnati" << "Media Giornaliera"
                                                          << QList<double>{150, 200, 250, 290};
        QTest::newRow("6 mesi: il giorno d'inizio conta") << "Indoor" << "Ultimi 6 mesi" << "Assegnati" << "Media Giornaliera"
                                                          << QList<double>{130, 140, 150, 200, 250, 290};
        QTest::newRow("un anno: il giorno d'inizio conta") << "Indoor" << "Ultimo anno" << "Assegnati" << "Media Giornaliera"
                                                           << QList<double>{110, 120, 130, 140, 150, 200, 250, 290};
        QTest::newRow("condivisi") << "Indoor" << "Tutto" << "Condivisi" << "Media Giornaliera" << QList<double>{270};
        QTest::newRow("entrambi") << "Indoor" << "Ultimo mese" << "Entrambi" << "Media Giornaliera" << QList<double>{250, 270, 290};
        QTest::newRow("altra categoria") << "Targa" << "Tutto" << "Entrambi" << "Media Giornaliera" << QList<double>{};
    }
    void graficoPunti()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, periodo);
        QFETCH(QString, sorgente);
        QFETCH(QString, calcolo);
        QFETCH(QList<double>, valori);
        const QDateTime ora(QDate(2025, 6, 15), QTime(18, 30));
        DatiGlobali::adesso = [ora] { return ora; };
        auto giorno = [&](int indietro) { return ora.date().addDays(-indietro).toString("dd-MM-yyyy").toStdString(); };
        const QString base = "https://club.example/score.php?x=1";
        auto foglio = [&](int tot) { return (base + "#a=1&tot=" + QString::number(tot)).toStdString(); };
        Json assegnati = Json::array({
            allenamento(giorno(0).c_str(), "", "Indoor, V.40cm", "18 m", Json::array({foglio(280), foglio(300)})),
            allenamento(giorno(30).c_str(), "", "Indoor", "18 m", Json::array({foglio(250), (base + "#a=1").toStdString()})),
            allenamento(giorno(31).c_str(), "", "Indoor", "18 m", Json::array({foglio(200)})),
            allenamento(giorno(5).c_str(), "", "Indoor", "18 m", Json::array({foglio(999)})),
        });
        assegnati[3].erase("tipo");
        for (const auto &[indietro, tot] : {std::pair{90, 150}, {91, 140}, {180, 130}, {181, 120}, {365, 110}, {366, 100}})
            assegnati.push_back(allenamento(giorno(indietro).c_str(), "", "Indoor", "18 m", Json::array({foglio(tot)})));
        Json rec = recordAtleta(Json::array());
        Json personale = allenamento(giorno(10).c_str(), "", "Indoor", "18 m",
                                     Json::array({(base + "#visuale=1&tot=270&comp=1").toStdString()}));
        Json privato = allenamento(giorno(9).c_str(), "", "Indoor", "18 m", Json::array({foglio(10)}));
        privato["allenamento_privato"] = false;
        rec["vet"][1] = Json::array({personale, privato});
        s->server.aggiungiArciere(atleta, "atleta123", "", rec.dump());

        GraficoAtletaAdminWidget g(atleta, assegnati);
        QVERIFY(g.caricamento());
        QTRY_VERIFY(!g.caricamento());
        g.impostaScelte(tipo, periodo, sorgente, calcolo);
        QList<double> v;
        for (const PuntoGraficoAdmin &p : g.punti())
            v.append(p.valore);
        QCOMPARE(v, valori);
        if (!valori.isEmpty() && sorgente == "Assegnati")
            QCOMPARE(g.punti().last().url, QString::fromStdString(foglio(300)));
        DatiGlobali::adesso = [] { return QDateTime::currentDateTime(); };
        seminaAtleta(Json::array());
    }

    void graficoCaricamentoFallito()
    {
        s->server.chiudiDopoRicezione("get_allenamenti_publici", 1);
        Json assegnati = Json::array({allenamento("01-03-2025", "", "Indoor", "18 m",
                                                  Json::array({"https://a.example/s#tot=300"}))});
        GraficoAtletaAdminWidget g(atleta, assegnati);
        QTRY_VERIFY(!g.caricamento());
        g.impostaScelte("Indoor", "Tutto", "Entrambi", "Media Giornaliera");
        QCOMPARE(g.punti().size(), 1);
        QCOMPARE(g.punti()[0].valore, 300.0);
        g.impostaScelte("Indoor", "Tutto", "Condivisi", "Media Giornaliera");
        QVERIFY(g.punti().isEmpty());
        s->server.chiudiDopoRicezione("get_allenamenti_publici", 0);
    }

    void graficoDisegno()
    {
        // The chart's colours and the painter's line: the Indoor colour of "18 m".
        ChartPainterAdmin cp;
        cp.punti = {{QDate(2025, 3, 1).startOfDay(), 100, {}}, {QDate(2025, 3, 2).startOfDay(), 110, {}}};
        cp.coloreLinea = QColor(0x8EC73E);
        cp.coloreTesto = Qt::black;
        cp.coloreGriglia = Qt::gray;
        cp.coloreSfondo = Qt::white;
        QImage img(400, 250, QImage::Format_ARGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            cp.paint(p, img.size());
        }
        // Point 0 at x = 40, y = 220 - (100 - 98.5) / 13 * 180.
        const int y0 = int(std::lround(220 - 1.5 / 13 * 180));
        QCOMPARE(img.pixelColor(40 + 4, y0).rgb() & 0xFFFFFF, QColor(0x8EC73E).rgb() & 0xFFFFFF);
        QCOMPARE(img.pixelColor(40, y0).rgb() & 0xFFFFFF, 0xFFFFFFu);   // the dot's centre
        QCOMPARE(TipiAllenamento::getColorePerTipo("Indoor"), QColor(0x8EC73E));
        QCOMPARE(TipiAllenamento::getColorePerTipo("Trofeo Coni"), QColor(0x9C27B0));
    }

    void graficoEtichette_data()
    {
        QTest::addColumn<QList<double>>("valori");
        QTest::addColumn<QStringList>("scala");
        QTest::addColumn<QStringList>("etichette");
        QTest::newRow("100 e 110") << QList<double>{100, 110} << QStringList{"98", "101", "103", "106", "108", "111"}
                                   << QStringList{"100", "110"};
        QTest::newRow("5 e 100") << QList<double>{5, 100} << QStringList{"0", "22", "45", "68", "91", "114"}
                                 << QStringList{"5", "100"};
        QTest::newRow("287.5 troncato") << QList<double>{287.5} << QStringList{"282", "284", "286", "288", "290", "292"}
                                        << QStringList{"287"};
    }
    void graficoEtichette()
    {
        QFETCH(QList<double>, valori);
        QFETCH(QStringList, scala);
        QFETCH(QStringList, etichette);
        ChartPainterAdmin cp;
        for (int i = 0; i < int(valori.size()); ++i)
            cp.punti.append({QDate(2025, 3, 1 + 7 * i).startOfDay(), valori[i], {}});
        prova::TelaTesti tela({400, 250});
        {
            QPainter p(&tela);
            cp.paint(p, QSizeF(400, 250));
        }
        const QStringList t = tela.testi();
        QStringList date;
        for (const PuntoGraficoAdmin &pt : cp.punti)
            date.append(pt.data.toString("dd/MM"));
        QCOMPARE(t, scala + etichette + date);
        if (valori.size() == 1) {
            // At the middle (x = 210), its value label above the dot (y = 130).
            const prova::RegistroTesti::Testo &v = tela.motore.testi[6];
            QVERIFY2(v.base.y() < 130 - 5, qPrintable(QString::number(v.base.y())));
            QVERIFY2(v.base.x() > 190 && v.base.x() < 210, qPrintable(QString::number(v.base.x())));
        }
    }

    void graficoColorePerTipo()
    {
        // The line and dots of the chart box take the selected type's colour.
        Json assegnati = Json::array();
        for (const QString &tipo : GraficoAllenamentiWidget::opzioniTipo())
            for (int giorno : {1, 8})
                assegnati.push_back(allenamento(QString("%1-03-2025").arg(giorno, 2, 10, QChar('0')).toUtf8().constData(),
                                                "", tipo.toUtf8().constData(), "",
                                                Json::array({"https://a.example/s#tot=" + std::to_string(250 + giorno)})));
        GraficoAtletaAdminWidget g(atleta, assegnati);
        g.resize(400, 400);
        QTRY_VERIFY(!g.caricamento());
        const std::map<QString, QRgb> attesi{{"Indoor", 0x8EC73E}, {"Targa", 0xFF9800}, {"HF", 0x009688},
                                             {"3D", 0x8EC73E}, {"Trofeo Pinocchio", 0xFFEB3B}, {"Trofeo Coni", 0x9C27B0}};
        for (const auto &[tipo, colore] : attesi) {
            g.impostaScelte(tipo, "Tutto", "Assegnati", "Media Giornaliera");
            QCOMPARE(g.punti().size(), 2);
            QCOMPARE(g.coloreDelTipo().rgb() & 0xFFFFFF, colore);
            const QImage img = g.area()->grab().toImage();
            int trovati = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    trovati += (img.pixel(x, y) & 0xFFFFFF) == colore;
            QVERIFY2(trovati > 200, qPrintable(tipo + ": " + QString::number(trovati)));
        }
    }

    void graficoTocco_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("atteso");   // -1: nothing opens
        // Box 380 wide: one point at 200; two at 40 and 360; nine every 40 px from 40.
        QTest::newRow("uno, 29 a destra") << 1 << 229 << 0;
        QTest::newRow("uno, 30 a destra") << 1 << 230 << -1;
        QTest::newRow("due, 29 a destra del primo") << 2 << 69 << 0;
        QTest::newRow("due, 30 a destra del primo") << 2 << 70 << -1;
        QTest::newRow("due, 29 a sinistra del primo") << 2 << 11 << 0;
        QTest::newRow("due, 29 a sinistra dell'ultimo") << 2 << 331 << 1;
        QTest::newRow("due, 30 a sinistra dell'ultimo") << 2 << 330 << -1;
        QTest::newRow("nove, a pari distanza da 0 e 1: il primo") << 9 << 60 << 0;
        QTest::newRow("nove, a pari distanza da 4 e 5: il primo") << 9 << 220 << 4;
        QTest::newRow("nove, a pari distanza da 7 e 8: il primo") << 9 << 340 << 7;
        QTest::newRow("nove, sull'ultimo") << 9 << 360 << 8;
    }
    void graficoTocco()
    {
        QFETCH(int, n);
        QFETCH(int, x);
        QFETCH(int, atteso);
        // The athlete's shared trainings, one sheet a day, read from the server.
        Json rec = recordAtleta(Json::array());
        rec["vet"][1] = Json::array();
        QStringList link;
        for (int i = 0; i < n; ++i) {
            link.append(QString("https://a.example/s%1#a=1&tot=%2").arg(i).arg(250 + 5 * (i % 3)));
            rec["vet"][1].push_back(allenamento(QDate(2025, 3, 1).addDays(i).toString("dd-MM-yyyy").toUtf8().constData(),
                                                "", "Indoor", "18 m", Json::array({link.last().toStdString()})));
        }
        s->server.aggiungiArciere(atleta, "atleta123", "", rec.dump());
        QStringList aperti;
        bool paginaBrowser = false;
        tk::SostituzioneCanale url("saettix/url_launcher",
                                   [&](const QString &metodo, const QVariantMap &a) -> QCoro::Task<tk::RisultatoCanale> {
                                       if (metodo == "canOpen")
                                           paginaBrowser = qobject_cast<GenericWebViewPage *>(s->navigatore->cima());
                                       else
                                           aperti.append(a.value("url").toString());
                                       co_return tk::RisultatoCanale::successo(true);
                                   });
        auto *p = new PaginaGrafico(atleta, 380);
        s->navigatore->push(p);
        GraficoAtletaAdminWidget *g = p->grafico;
        QTRY_VERIFY(!g->caricamento());
        g->impostaScelte("Indoor", "Tutto", "Condivisi", "Media Giornaliera");
        QCOMPARE(g->punti().size(), n);
        QTRY_COMPARE(g->area()->width(), 380);
        // The height of the tap plays no part.
        for (int y : {3, 246}) {
            QTest::mouseClick(g->area(), Qt::LeftButton, {}, QPoint(x, y));
            if (atteso < 0) {
                QCoreApplication::processEvents();
                QCOMPARE(s->navigatore->cima(), p);
                QVERIFY(aperti.isEmpty());
                continue;
            }
            QTRY_COMPARE(aperti, QStringList{link[atteso]});
            QVERIFY(paginaBrowser);
            QTRY_COMPARE(s->navigatore->cima(), p);   // the browser page closes itself
            aperti.clear();
            paginaBrowser = false;
        }
        seminaAtleta(Json::array());
    }

    void graficoNelHub()
    {
        seminaAtleta(Json::array({allenamento("01-03-2025", "", "Indoor", "18 m", Json::array({"https://a.example/s#tot=300"})),
                                  allenamento("08-03-2025", "", "Indoor", "18 m", Json::array({"https://a.example/s#tot=287"}))}));
        auto *hub = apriHub();
        QVERIFY(hub);
        // The chart is built once the hub's data arrive.
        const auto grafico = [&] { return hub->findChild<GraficoAtletaAdminWidget *>(); };
        QTRY_VERIFY(grafico() && !grafico()->caricamento());
        QTRY_VERIFY(grafico() && grafico()->punti().size() == 2);
        schermata("hub_grafico");
        seminaAtleta(Json::array());
    }

    // ---- profiles ----------------------------------------------------------------

    void profiliLista()
    {
        s->server.rispostaFissa("get_tessere", QStringLiteral("no"));
        auto *p = new ProfiliAtletiIstruttorePage;
        s->navigatore->push(p);
        QTRY_VERIFY(!p->caricamento());
        QVERIFY(p->campoRicerca()->isVisible());
        QCOMPARE(prova::numeroRighe(prova::elenco(p, "elencoArcieri")), 0);
        s->server.rispostaFissa("get_tessere", std::nullopt);
        s->navigatore->rimuovi(p);

        p = new ProfiliAtletiIstruttorePage;
        s->navigatore->push(p);
        QTRY_VERIFY(!p->caricamento());
        const int tutte = int(p->arcieri().size());
        QVERIFY(tutte >= 4);
        for (const Json &r : p->arcieri())
            QVERIFY(!RigaTessera::base(r));
        p->campoRicerca()->setText("  ROSS ");
        QStringList trovate;
        for (const Json &r : p->arcieriFiltrati())
            trovate.append(RigaTessera::campo(r, 0));
        QVERIFY(trovate.contains("4711"));
        QVERIFY(trovate.contains("7ross"));
        QVERIFY(trovate.contains(atleta));
        QVERIFY(!trovate.contains("5811"));
        p->campoRicerca()->setText("811");
        QCOMPARE(p->arcieriFiltrati().size(), 1);
        QTRY_COMPARE(prova::numeroRighe(prova::elenco(p, "elencoArcieri")), 1);
        p->campoRicerca()->clear();
        QTRY_COMPARE(prova::numeroRighe(prova::elenco(p, "elencoArcieri")), tutte);
        schermata("profili_lista");
    }

    void profiloDettaglio()
    {
        Json agg = Json::object();
        agg["Società"] = "Arcieri del Lago";
        agg["Allenatore"] = "Giulia";
        agg["Anni"] = 12;
        Json arcoVisette{{"tipo", "Olimpico"}, {"riser", "Riser X"}, {"visette", "Vis 2"},
                         {"asta_i", ""}, {"punta_i", "100 gr"}, {"asta_e", "X10"}, {"punta_e", "110 gr"},
                         {"sequenza_di_tiro", "Piedi, presa, aggancio"}, {"agg", Json{{"Colore", "  "}}}};
        Json arcoAnonimo{{"libbre", "30"}};
        Json rec{{"tessera", "6611"}, {"nome", "Sara"}, {"cognome", "Galli"}, {"data_di_nascita", "02-04-2001"},
                 {"mano", " "}, {"agg", agg}, {"Archi", Json::array({arcoVisette, arcoAnonimo})}};
        s->server.aggiungiArciere("6611", "x", "", rec.dump());
        auto *p = new DettaglioProfiloArcierePage("6611");
        s->navigatore->push(p);
        QTRY_VERIFY(!p->caricamento());
        QTRY_COMPARE(s->navigatore->cima()->barraTitolo()->titolo(), QString("Galli Sara"));
        QVERIFY(!p->haFoto());
        QTRY_VERIFY(p->findChild<tk::Avatar *>("avatarProfilo"));
        QVERIFY(!p->findChild<tk::Avatar *>("avatarProfilo")->haFoto());
        QStringList etichette;
        for (QWidget *r : p->findChildren<QWidget *>("rigaInfo"))
            if (!r->parentWidget()->objectName().isEmpty() || true)
                etichette.append(r->property("etichetta").toString());
        QVERIFY(etichette.contains("Data Nascita"));
        QVERIFY(!etichette.contains("Mano"));   // blank takes no room
        // Custom fields in the record's order.
        auto *dati = p->findChild<tk::Card *>("cardDatiAggiuntivi");
        QVERIFY(dati);
        QStringList ordine;
        for (QWidget *r : dati->findChildren<QWidget *>("rigaInfo"))
            ordine.append(r->property("etichetta").toString());
        QCOMPARE(ordine, (QStringList{"Società", "Allenatore", "Anni"}));

        const auto archi = p->findChildren<tk::SezioneEspandibile *>("cardArco");
        QCOMPARE(archi.size(), 2);
        QVERIFY(!archi[0]->aperta());
        QCOMPARE(archi[1]->titolo(), QString("Arco Sconosciuto"));
        QCOMPARE(archi[1]->findChild<QLabel *>("modelloArco")->text(), QString("Modello non specificato"));
        QCOMPARE(archi[0]->findChild<QLabel *>("modelloArco")->text(), QString("Riser X"));
        archi[0]->impostaAperta(true);
        QStringList sezioni;
        for (QLabel *l : archi[0]->findChildren<QLabel *>("titoloGruppo"))
            sezioni.append(l->text());
        QCOMPARE(sezioni.join(","), QString("SPECIFICHE TECNICHE,FRECCE OUTDOOR"));
        QString visette;
        QStringList righeArco;
        for (QWidget *r : archi[0]->findChildren<QWidget *>("rigaInfo")) {
            righeArco.append(r->property("etichetta").toString());
            if (r->property("etichetta") == "Visette")
                visette = r->findChild<QLabel *>("valoreInfo")->text();
        }
        QCOMPARE(visette, QString("Vis 2"));
        QVERIFY(righeArco.contains("Sequenza di tiro"));
        QCOMPARE(righeArco.count("Punta"), 1);   // the outdoor one only
        schermata("profilo_arco_aperto");
    }

    void profiloFotoEMancante()
    {
        const QByteArray foto = png(QColor(30, 120, 200)).toBase64();
        s->server.rispostaFissa("get_foto_profilo_arciere_for_admin", QString::fromLatin1(foto));
        auto *p = new DettaglioProfiloArcierePage("4711");
        s->navigatore->push(p);
        QTRY_VERIFY(!p->caricamento());
        QVERIFY(p->haFoto());
        QTRY_VERIFY(p->findChild<QLabel *>("nessunArco"));
        QVERIFY(p->findChild<tk::Avatar *>("avatarProfilo")->haFoto());
        QVERIFY(!p->findChild<tk::Card *>("cardDatiAggiuntivi"));
        s->server.rispostaFissa("get_foto_profilo_arciere_for_admin", std::nullopt);
        s->navigatore->rimuovi(p);

        p = new DettaglioProfiloArcierePage("sconosciuta");
        s->navigatore->push(p);
        QTRY_VERIFY(!p->caricamento());
        QVERIFY(!p->profilo());
        QTRY_VERIFY(p->findChild<QLabel *>("profiloNonCaricato"));   // the page rebuilds on the next turn
    }
};

QTEST_MAIN(TstPagine)
#include "tst_pagine.moc"
