// A live theme switch on the pages that were never seen switching: the lists of
// trainings, competitions, board messages, archers and warehouse items, the
// accounting year's movements and its report, against the club server on loopback.
// After each switch the page shows no surface of the theme it left.
#include "Contabilita/dettaglio_anno_contabile_page.h"
#include "admin/gestione_arcieri_page.h"
#include "admin/gestione_magazzino_page.h"
#include "bacheca_utente_page.h"
#include "dati_globali.h"
#include "gare_page.h"
#include "lista_allenamenti_page.h"
#include "pixel_prova.h"
#include "sessione_prova.h"

#include "toolkit/schede.h"
#include "toolkit/tema.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QTest>

#include <functional>

namespace {

// One archer record, with a single training as the only item of the second "vet" entry. It seeds
// the server and becomes member 100's record.
Json record()
{
    Json allenamento = {{"data", "05-03-2026"},   {"cose_da_fare", "Tecnica"},         {"descrizione", "Buona"},
                        {"tipo", "Indoor"},       {"tipo_gara_ufficiale", "18 m"},     {"allenamento_privato", false},
                        {"score", Json::array()}};
    return Json{{"tessera", "100"}, {"nome", "Mario"},  {"cognome", "Rossi"},
                {"Archi", Json::array()}, {"vet", Json::array({Json::array(), Json::array({allenamento}), Json::array(), ""})}};
}

// Each channel may differ by up to 3, so a colour a step off from rounding still counts.
bool vicino(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
}

// Share of the page's pixels (as shown) in the page ground or the card colour of `tema`.
double quotaDelTema(QWidget *pagina, const tk::Tema &tema)
{
    const QImage img = prova::comeMostrato(pagina);
    qint64 n = 0;
    // Every second pixel in both directions is sampled. The divisor is that sample count,
    // ceil(h/2) times ceil(w/2); a 5 x 3 image gives 3 x 2 = 6 samples.
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2) {
            const QColor c = img.pixelColor(x, y);
            n += vicino(c, tema.sfondoPagina) || vicino(c, tema.superficieCard);
        }
    return double(n) / double(((img.height() + 1) / 2) * ((img.width() + 1) / 2));
}

// Any running animation under the window, such as a page transition, means a grab would catch the
// page mid-way.
bool animazioneInCorso(QWidget *finestra)
{
    const auto animazioni = finestra->findChildren<QAbstractAnimation *>();
    return std::any_of(animazioni.cbegin(), animazioni.cend(),
                       [](QAbstractAnimation *a) { return a->state() == QAbstractAnimation::Running; });
}

} // namespace

// Lets a QTest data column hold a page factory, so each row builds a fresh page when it runs.
Q_DECLARE_METATYPE(std::function<tk::Pagina *()>)

class TstTemaDalVivo : public QObject
{
    Q_OBJECT

    prova::SessioneProva s{QStringLiteral("100"), QStringLiteral("segreta")};
    // The accounting year created in initTestCase, found again by name; the year rows build their
    // page from a copy of it.
    Json m_anno;

private slots:
    void initTestCase()
    {
        // Animations are switched off globally, so theme changes and page pushes finish at once.
        tk::GestoreTema::impostaAnimazioni(false);
        QString errore;
        QVERIFY2(s.avviaServer(record(), &errore), qPrintable(errore));
        // The second archer and the board message give the lists something to show.
        s.server.aggiungiArciere(s.tessera, s.password, QStringLiteral("A_C_Gm_"), record().dump());
        s.server.aggiungiArciere(QStringLiteral("4711"), QStringLiteral("x"), QString(),
                                 R"({"tessera":"4711","nome":"Anna","cognome":"Bianchi"})");
        s.server.aggiungiMessaggioBacheca(QStringLiteral("Gara sociale"), QStringLiteral("Domenica al campo"));
        QVERIFY2(s.apriSessione(record(), {900, 760}, &errore), qPrintable(errore));
        DatiGlobali::tesseraUtente = s.tessera;
        DatiGlobali::ruoliUtente = QStringLiteral("A_C_Gm_");
        const QString nome = QStringLiteral("Anno Tema");
        QCoro::waitFor(prova::invia(DatiGlobali::connessione,
                                    QStringLiteral("crea_anno_contabile||%1||None||100.0||0.0").arg(nome)));
        // The new year's id comes only from get_anni_contabili, so the year is looked up by name.
        // Both movements need that id, so they are added after the lookup.
        for (const Json &a : Json::parse(
                 QCoro::waitFor(prova::invia(DatiGlobali::connessione, QStringLiteral("get_anni_contabili"))).toStdString()))
            if (a["nome_anno"] == nome.toStdString())
                m_anno = a;
        QVERIFY(m_anno.contains("id_anno"));
        const qint64 id = m_anno["id_anno"].get<qint64>();
        s.server.aggiungiMovimentoContabile(id, "2024-01-10", "Entrata", "Contanti", 5000, "Quote");
        s.server.aggiungiMovimentoContabile(id, "2024-02-01", "Uscita", "Telematico", 2000, "Luce");
    }
    void cleanup()
    {
        // Back to light and down to the root page, so the next row starts from the same base and
        // theme.
        tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
        while (s.navigatore->profondita() > 1)
            s.navigatore->pop();
    }
    void cleanupTestCase() { s.chiudiSessione(); }

    void pagineNelTemaDelMomento_data()
    {
        QTest::addColumn<std::function<tk::Pagina *()>>("pagina");
        QTest::addColumn<int>("scheda");   // of a tab view, -1 none
        QTest::newRow("Allenamenti Personale")
            << std::function<tk::Pagina *()>([] { return new ListaAllenamentiPage(1, QStringLiteral("Personale")); }) << -1;
        QTest::newRow("Gare") << std::function<tk::Pagina *()>([] { return new GarePage; }) << -1;
        QTest::newRow("Bacheca") << std::function<tk::Pagina *()>([] { return new BachecaUtentePage; }) << -1;
        QTest::newRow("Gestione Arcieri") << std::function<tk::Pagina *()>([] { return new GestioneArcieriPage; }) << -1;
        QTest::newRow("Gestione Magazzino") << std::function<tk::Pagina *()>([] { return new GestioneMagazzinoPage; }) << -1;
        // Captures this and copies m_anno each time it is called, so both year rows get pages of
        // their own.
        const auto anno = [this] { return new DettaglioAnnoContabilePage(std::make_shared<Json>(m_anno)); };
        QTest::newRow("anno, Movimenti") << std::function<tk::Pagina *()>(anno) << 0;
        QTest::newRow("anno, Resoconto") << std::function<tk::Pagina *()>(anno) << 2;
    }
    void pagineNelTemaDelMomento()
    {
        QFETCH(std::function<tk::Pagina *()>, pagina);
        QFETCH(int, scheda);
        tk::Pagina *p = pagina();
        s.navigatore->push(p);
        // The page must be shown, with its transition over, before a tab is chosen or any pixel
        // counted.
        QTRY_VERIFY(p->isVisible() && !animazioneInCorso(s.finestra.get()));
        if (scheda >= 0) {
            auto *schede = p->findChild<tk::Schede *>();
            QVERIFY(schede);
            schede->impostaIndice(scheda, tk::Animato::No);
        }
        // Its data loaded: nothing more reaches the server for a moment.
        QTRY_VERIFY_WITH_TIMEOUT(!DatiGlobali::connessione->isOccupato(), 10000);
        // Starting from the light theme cleanup left, the page goes to dark and back twice, so a
        // page that repaints only on its first change fails.
        for (bool scuro : {true, false, true, false}) {
            // The theme being left is kept to measure what of it remains.
            const tk::Tema lasciato = tk::tema();
            tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro,
                                               tk::Animato::No);
            QCoreApplication::processEvents();
            // Polled until fewer than 1 % of the samples match the left theme's page or card
            // colours. On failure, the message gives that share to one decimal and names the
            // theme.
            QTRY_VERIFY2(quotaDelTema(p, lasciato) < 0.01,
                         qPrintable(QStringLiteral("%1 %% del tema %2 lasciato")
                                        .arg(100 * quotaDelTema(p, lasciato), 0, 'f', 1)
                                        .arg(lasciato.scuro ? "scuro" : "chiaro")));
            // The page stands on the new theme's grounds.
            QVERIFY(quotaDelTema(p, tk::tema()) > 0.3);
        }
    }
};

QTEST_MAIN(TstTemaDalVivo)
#include "tst_tema_dal_vivo.moc"
