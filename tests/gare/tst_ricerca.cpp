// The national search, its results by month and the competitions chart against
// the real club server's web side (calendar fixtures).
#include "dati_globali.h"
#include "fixture_gare.h"

#include "dettaglio_gara_page.h"
#include "gare_italia_page.h"
#include "gare_regione_page.h"
#include "grafico_mie_gare.h"
#include "tipi_allenamento.h"

#include "pixel_prova.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/dialoghi.h"
#include "toolkit/guardia.h"
#include "toolkit/navigatore.h"
#include "toolkit/sezione_espandibile.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace prova;

namespace {

// A page holding one chart, so its taps reach the navigator.
class PaginaGrafico : public tk::Pagina
{
public:
    // The chart is built in the constructor, so tests can reach `grafico` before the page lays
    // itself out.
    explicit PaginaGrafico(const QString &tessera) { grafico = conserva(new GraficoMieGare(tessera)); }
    GraficoMieGare *grafico;

protected:
    // The stretch below keeps the chart at the top with its own height instead of filling the
    // page.
    void costruisci(QWidget *area) override
    {
        auto *l = new QVBoxLayout(area);
        l->addWidget(grafico);
        l->addStretch();
    }
};

// Every expected address is built on the configured web root, so the tests do not depend on which
// host the fixture serves.
QString base() { return Impostazioni::urlWeb(); }

// The text of label `etichetta` in the shown row `riga`, "" while there is none: safe to
// poll while a rebuild replaces the row.
QString testoInRiga(QWidget *p, const QString &riga, const QString &etichetta = QStringLiteral("titoloRiga"))
{
    // Each step accepts a missing widget, so a QTRY loop can keep calling this while the row is
    // rebuilt.
    auto *r = visibile<QPushButton>(p, riga);
    auto *l = r ? r->findChild<QLabel *>(etichetta) : nullptr;
    return l ? l->text() : QString();
}

} // namespace

// Drives the national search page, its result list and the competitions chart against the fixture
// server, checking addresses, filters, dialogs, layout and error states.
class TestRicerca : public QObject
{
    Q_OBJECT
private slots:
    // The fixture is started once for all tests, and the calendar is filled before any search
    // runs.
    void initTestCase()
    {
        QString e;
        QVERIFY2(f.avvia(&e), qPrintable(e));
        calendarioFisso();
    }
    // Clearing the network cache before every test stops figures loaded by an earlier test from
    // being reused.
    void init() { GestoreRete::svuotaCache(); }
    // Closes the session and puts back both clocks and the raw configuration. Several tests
    // override these, for example DatiGlobali::oggi in ricercaRapidaSecondoLaStagione and the raw
    // body in risultatiVuotiOFalliti.
    void cleanup()
    {
        f.chiudi();
        Competizioni::adesso = [] { return QDateTime(oggiProva, QTime(10, 0)); };
        DatiGlobali::oggi = [] { return oggiProva; };
        f.sessione.server.configurazioneGrezza(std::nullopt);
    }

    void serverFiltraIlCalendario_data();
    void serverFiltraIlCalendario();
    void indirizziDellaRicerca();
    void ricercaRapidaSecondoLaStagione_data();
    void ricercaRapidaSecondoLaStagione();
    void sceltaMultipla();
    void intervalloDate();
    void grigliaERegioni();
    void risultatiPerMese_data();
    void risultatiPerMese();
    void risultatiVuotiOFalliti_data();
    void risultatiVuotiOFalliti();
    void mappaDeiRisultatiEDettaglio();
    void grafico();
    void graficoAltezzaPerAltraLarghezzaNonTagliaLaBarra();
    void graficoStatiEdErrori_data();
    void graficoStatiEdErrori();
    void guasto_graficoColoriDistintiEConteggiLeggibili_data();
    void guasto_graficoColoriDistintiEConteggiLeggibili();
    void schermate();

private:
    // Seven competitions: three in Lazio in 2026, three in Veneto in 2025 and one abroad. The
    // number after the region is the type id matched by idsTipoGare (18 m is 12, 25 m is 11). The
    // last letter is the class matched by idClasseEvento. A3 carries a "Dal … al" range.
    void calendarioFisso()
    {
        srv::Server &s = f.sessione.server;
        s.svuotaCalendario();
        s.aggiungiGaraCalendario("A1", "02/02/2026", "Roma (RM) - Campo 2", "18 m", "04001 - A.S.D. Arcieri del Borgo", "Lazio", 12, "N");
        s.aggiungiGaraCalendario("A2", "15/01/2026", "Latina (LT)", "25 m", "", "Lazio", 11, "R");
        s.aggiungiGaraCalendario("A3", "Dal 20/01/2026 al 21/01/2026", "Rieti", "3D", "Compagnia Rieti", "Lazio", 40, "N");
        s.aggiungiGaraCalendario("V1", "05/03/2025", "Treviso (TV)", "18 m", "", "Veneto", 12, "N");
        s.aggiungiGaraCalendario("V2", "04/05/2025", "Padova (PD)", "25 m", "", "Veneto", 11, "N");
        s.aggiungiGaraCalendario("V3", "05/05/2025", "Verona (VR)", "18 m", "", "Veneto", 12, "N");
        s.aggiungiGaraCalendario("G1", "10/04/2025", "Lugano (CH)", "Clout", "", "Estero", 31, "G");
    }
    // Opens a session with no followed competitions and pushes the search page. On failure it
    // warns and returns null, so the caller's QVERIFY(p) fails with the reason already logged.
    GareItaliaPage *apriRicerca(bool daLite = false)
    {
        QString e;
        if (!f.apri(Json::array(), &e)) {
            qWarning("%s", qPrintable(e));
            return nullptr;
        }
        auto *p = new GareItaliaPage(daLite);
        f.sessione.navigatore->push(p);
        return p;
    }
    // Null while any other page is on top, so QTRY_VERIFY(risultati()) waits for the navigation to
    // finish.
    GareRegionePage *risultati() const
    {
        return qobject_cast<GareRegionePage *>(f.sessione.navigatore->cima());
    }
    // Returns the first open dialog with the given name. An empty name matches any dialog. Dialogs
    // that tk::chiuso reports as closed are skipped, so a dialog that is still closing is not
    // found again.
    tk::Dialogo *dialogo(const QString &nome = QStringLiteral("dialogoMultiSelect")) const
    {
        for (auto *d : f.sessione.finestra->findChildren<tk::Dialogo *>())
            if ((nome.isEmpty() || d->objectName() == nome) && !tk::chiuso(d))
                return d;
        return nullptr;
    }
    // Collects the "codice" of each item in "gare" in response order, so tests compare the
    // server's ordering as well as its content.
    QStringList codici(const QString &corpo) const
    {
        QStringList out;
        const Json r = Json::parse(corpo.toStdString());
        for (const Json &g : r["gare"])
            out << QString::fromStdString(g["codice"].get<std::string>());
        return out;
    }
    // Shared by every test: initTestCase starts it, each test opens a session on it, and cleanup
    // closes that session.
    FixtureGare f;
};

void TestRicerca::serverFiltraIlCalendario_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("stato");
    QTest::addColumn<QStringList>("attesi");
    // All seven codes ordered by first day, from 05/03/2025 to 02/02/2026.
    const QStringList tutti{"V1", "G1", "V2", "V3", "A2", "A3", "A1"};
    QTest::newRow("nessun filtro") << "" << 200 << tutti;
    // Both ends are inclusive: V1 on 5/3 and V2 on 4/5 are kept, while V3 on 5/5 is out. The Lazio
    // competitions fall in 2026, and G1 is neither in the regions nor of a listed type.
    QTest::newRow("periodo, regioni, tipi, classe")
        << "dal=2025-03-05&al=2025-05-04&regione=6,12&idsTipoGare=12,11&idClasseEvento=N" << 200
        << QStringList{"V1", "V2"};
    // A3 runs 20–21 January and is kept because its first day is inside the range. A2 (15/01) and
    // A1 (02/02) fall outside.
    QTest::newRow("intervallo al primo giorno") << "regione=12&dal=2026-01-20&al=2026-01-31" << 200 << QStringList{"A3"};
    QTest::newRow("Estero") << "regione=100" << 200 << QStringList{"G1"};
    QTest::newRow("nulla") << "regione=2" << 200 << QStringList{};
    // Malformed parameters must be refused with 400. The rows below cover a non-numeric region, an
    // impossible date, a two-letter class and an empty type list.
    QTest::newRow("regione non numerica") << "regione=6;DROP" << 400 << QStringList{};
    QTest::newRow("data impossibile") << "dal=2025-02-30" << 400 << QStringList{};
    QTest::newRow("classe di due lettere") << "idClasseEvento=NN" << 400 << QStringList{};
    QTest::newRow("tipi vuoti") << "idsTipoGare=" << 400 << QStringList{};
}

// Waits for the reply synchronously through QCoro::waitFor. Codes and keys are checked only on
// 200, since the refused rows carry no list.
void TestRicerca::serverFiltraIlCalendario()
{
    QFETCH(QString, query);
    QFETCH(int, stato);
    QFETCH(QStringList, attesi);
    auto t = GestoreRete::richiesta(base() + "/get_gare_italia.php?" + query);
    const GestoreRete::Risposta r = QCoro::waitFor(t);
    QCOMPARE(r.stato, stato);
    if (stato != 200)
        return;
    QVERIFY2(codici(QString::fromUtf8(r.corpo)) == attesi, r.corpo.constData());
    if (!attesi.isEmpty()) {
        // The first item is checked for the server's own field names, which leggiRisposta later
        // maps to the record keys.
        const Json primo = Json::parse(r.corpo.toStdString())["gare"][0];
        QVERIFY(primo.contains("data") && primo.contains("localita") && primo.contains("tipologia") && primo.contains("regione"));
    }
}

// The advanced search's address in the filters' order, the bare "?", the title.
void TestRicerca::indirizziDellaRicerca()
{
    GareItaliaPage *p = apriRicerca();
    QVERIFY(p);
    QTRY_VERIFY(p->isVisible());
    QVERIFY(p->haBarraTitolo());
    QVERIFY(!visibile<QPushButton>(p, "avviaRicerca"));   // collapsed
    auto *sezione = atteso<tk::SezioneEspandibile>(p, "ricercaAvanzata");
    QVERIFY(sezione);
    // Clicking the header opens the section, and only then does the search button become visible.
    QTest::mouseClick(sezione->intestazione(), Qt::LeftButton);
    QVERIFY(premiColMouse<QPushButton>(p, "avviaRicerca"));
    QTRY_VERIFY(risultati());
    // With no filter set, the address ends in a bare "?" and all seven competitions come back.
    QCOMPARE(risultati()->url, base() + "/get_gare_italia.php?");
    QCOMPARE(risultati()->titolo(), QStringLiteral("Risultati Ricerca"));
    QVERIFY(!risultati()->ricercaRapida);
    QTRY_VERIFY(!risultati()->caricamento());
    QCOMPARE(risultati()->gare().size(), size_t(7));
    f.sessione.navigatore->pop();
    QTRY_COMPARE(f.sessione.navigatore->cima(), p);

    // The filters are set directly on the page's members, then the page is rebuilt so its rows
    // show them.
    p->m_periodo = std::pair{QDate(2025, 3, 5), QDate(2025, 5, 4)};
    p->m_regioniSelezionate = {"Veneto", "Lazio"};
    p->m_tipiSelezionati = {"12", "11"};
    p->m_classeSelezionata = "N";
    p->ricostruisciOra();
    QTRY_VERIFY(visibile<QPushButton>(p, "rigaRegioni"));
    // The period text uses day and month without leading zeros.
    QCOMPARE(p->testoPeriodo(), QStringLiteral("Dal 5/3/2025 al 4/5/2025"));
    QCOMPARE(testoInRiga(p, "rigaRegioni"), QStringLiteral("2 Regioni selezionate"));
    auto *rigaTipi = atteso<QPushButton>(p, "rigaTipi");
    QVERIFY(rigaTipi);
    auto *sottotitoloTipi = rigaTipi->findChild<QLabel *>("sottotitoloRiga");
    QVERIFY(sottotitoloTipi);
    // The subtitle's tooltip lists the names for type ids 12 and 11.
    QCOMPARE(sottotitoloTipi->toolTip(), QStringLiteral("18 m, 25 m"));
    auto *classe = atteso<QComboBox>(p, "classeEvento");
    QVERIFY(classe);
    QCOMPARE(classe->currentText(), QStringLiteral("Nazionale"));
    // Parameters follow the order dal, al, regione, idsTipoGare, idClasseEvento. Regions become
    // ids in selection order, Veneto 6 then Lazio 12. This is the same query the server test
    // expects to return V1 and V2.
    QCOMPARE(p->urlRicercaAvanzata(),
             base() + "/get_gare_italia.php?dal=2025-03-05&al=2025-05-04&regione=6,12&idsTipoGare=12,11&idClasseEvento=N");
    QVERIFY(premiColMouse<QPushButton>(p, "avviaRicerca"));
    QTRY_VERIFY(risultati());
    QTRY_VERIFY(!risultati()->caricamento());
    QCOMPARE(risultati()->gare().size(), size_t(2));
    QVERIFY(risultati()->meseScorso().isEmpty());   // never from an advanced search
    f.sessione.navigatore->pop();
    QTRY_COMPARE(f.sessione.navigatore->cima(), p);
    QCOMPARE(p->m_regioniSelezionate, (QStringList{"Veneto", "Lazio"}));   // kept on return

    // Resetting clears all four filters, and the rows fall back to their default texts.
    QVERIFY(premiColMouse<QPushButton>(p, "resetta"));
    QTRY_VERIFY(p->m_regioniSelezionate.isEmpty());
    QVERIFY(!p->m_periodo && !p->m_classeSelezionata && p->m_tipiSelezionati.isEmpty());
    QTRY_COMPARE(testoInRiga(p, "rigaRegioni"), QStringLiteral("Tutte le Regioni"));
    QCOMPARE(p->testoPeriodo(), QStringLiteral("Seleziona periodo (Opzionale)"));
    classe = atteso<QComboBox>(p, "classeEvento");
    QVERIFY(classe);
    QCOMPARE(classe->currentText(), QStringLiteral("Tutte le classi"));
}

void TestRicerca::ricercaRapidaSecondoLaStagione_data()
{
    QTest::addColumn<QDate>("oggi");
    QTest::addColumn<QString>("regione");
    QTest::addColumn<QString>("query");
    // A quick search covers 1 January to 31 December up to 30 September. From 1 October it extends
    // to 31 March of the next year. "Estero" uses region id 100.
    QTest::newRow("30 settembre") << QDate(2025, 9, 30) << "Piemonte" << "regione=1&dal=2025-01-01&al=2025-12-31";
    QTest::newRow("1 ottobre") << QDate(2025, 10, 1) << "Piemonte" << "regione=1&dal=2025-01-01&al=2026-03-31";
    QTest::newRow("Estero") << QDate(2025, 4, 1) << "Estero" << "regione=100&dal=2025-01-01&al=2025-12-31";
}

void TestRicerca::ricercaRapidaSecondoLaStagione()
{
    QFETCH(QDate, oggi);
    QFETCH(QString, regione);
    QFETCH(QString, query);
    // Overrides today for this row. cleanup puts the shared value back.
    DatiGlobali::oggi = [oggi] { return oggi; };
    // Opening from the lite view hides the title bar, which the next check confirms.
    GareItaliaPage *p = apriRicerca(true);
    QVERIFY(p);
    QTRY_VERIFY(p->isVisible());
    QVERIFY(!p->barraTitolo()->isVisible());
    QPushButton *b = nullptr;
    // Region buttons share one object name and are told apart by their "regione" property.
    for (auto *x : p->findChildren<QPushButton *>("regione"))
        if (x->isVisible() && x->property("regione").toString() == regione)
            b = x;
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
    QTRY_VERIFY(risultati());
    QCOMPARE(risultati()->url, base() + "/get_gare_italia.php?" + query);
    QCOMPARE(risultati()->titolo(), "Gare " + regione);
    // The result page records that it came from a quick search and from the lite view.
    QVERIFY(risultati()->ricercaRapida);
    QVERIFY(risultati()->daLite);
}

// Filtering by lower-cased substring, ticks kept while filtered out, Annulla and Conferma.
void TestRicerca::sceltaMultipla()
{
    GareItaliaPage *p = apriRicerca();
    QVERIFY(p);
    QTRY_VERIFY(p->isVisible());
    auto *sezione = atteso<tk::SezioneEspandibile>(p, "ricercaAvanzata");
    QVERIFY(sezione);
    sezione->impostaAperta(true);
    // Lists the texts of the options the filter leaves shown.
    const auto visibili = [this] {
        QStringList out;
        for (auto *c : dialogo()->findChildren<QCheckBox *>("opzione"))
            if (!c->isHidden())
                out << c->text();
        return out;
    };
    // Toggles the option with that exact text, even while the filter hides it.
    const auto spunta = [this](const QString &testo) {
        for (auto *c : dialogo()->findChildren<QCheckBox *>("opzione"))
            if (c->text() == testo)
                c->setChecked(!c->isChecked());
    };
    QVERIFY(premiColMouse<QPushButton>(p, "rigaRegioni"));
    QTRY_VERIFY(dialogo());
    // 22 options, the same count as the region buttons in grigliaERegioni.
    QCOMPARE(visibili().size(), 22);
    spunta("Veneto");
    // The filter matches a substring without regard to case, so "mar" leaves only Marche.
    dialogo()->findChild<QLineEdit *>("cercaMultiSelect")->setText("mar");
    QCOMPARE(visibili(), QStringList{"Marche"});
    spunta("Marche");
    dialogo()->findChild<QLineEdit *>("cercaMultiSelect")->setText("");
    // With the filter cleared, Veneto, which was hidden while "mar" was typed, is still ticked, as
    // is Marche.
    for (auto *c : dialogo()->findChildren<QCheckBox *>("opzione"))
        QCOMPARE(c->isChecked(), c->text() == "Veneto" || c->text() == "Marche");
    QTest::mouseClick(prova::azione(dialogo(), "Conferma"), Qt::LeftButton);
    QTRY_VERIFY(!dialogo());
    QTRY_COMPARE(p->m_regioniSelezionate, (QStringList{"Veneto", "Marche"}));   // order of ticking

    // Annulla keeps the selection.
    QVERIFY(premiColMouse<QPushButton>(p, "rigaRegioni"));
    QTRY_VERIFY(dialogo());
    spunta("Lazio");
    QTest::mouseClick(prova::azione(dialogo(), "Annulla"), Qt::LeftButton);
    QTRY_VERIFY(!dialogo());
    QCOMPARE(p->m_regioniSelezionate, (QStringList{"Veneto", "Marche"}));

    // Conferma with nothing ticked empties it.
    QVERIFY(premiColMouse<QPushButton>(p, "rigaRegioni"));
    QTRY_VERIFY(dialogo());
    // Unticking both leaves nothing ticked, and Conferma then stores an empty selection.
    spunta("Veneto");
    spunta("Marche");
    QTest::mouseClick(prova::azione(dialogo(), "Conferma"), Qt::LeftButton);
    QTRY_VERIFY(p->m_regioniSelezionate.isEmpty());
    QTRY_COMPARE(testoInRiga(p, "rigaRegioni"), QStringLiteral("Tutte le Regioni"));

    // Types: "TROFEO" leaves the three Trofeo rounds; a ticked row filtered out stays ticked.
    QVERIFY(premiColMouse<QPushButton>(p, "rigaTipi"));
    QTRY_VERIFY(dialogo());
    spunta("18 m");
    dialogo()->findChild<QLineEdit *>("cercaMultiSelect")->setText("TROFEO");
    QCOMPARE(visibili(), (QStringList{"Trofeo Pinocchio Estivo", "Trofeo Pinocchio Invernale", "Trofeo Coni"}));
    spunta("Trofeo Coni");
    QTest::mouseClick(prova::azione(dialogo(), "Conferma"), Qt::LeftButton);
    // Ids come in tick order: "18 m" is 12, ticked before the filter hid it, and "Trofeo Coni" is
    // 54.
    QTRY_COMPARE(p->m_tipiSelezionati, (QStringList{"12", "54"}));
    QTRY_COMPARE(testoInRiga(p, "rigaTipi"), QStringLiteral("2 Tipologie selezionate"));
    auto *rigaTipi = atteso<QPushButton>(p, "rigaTipi");
    QVERIFY(rigaTipi && rigaTipi->findChild<QWidget *>("pulisci"));
    // The clear button on the row empties only the type filter.
    QTest::mouseClick(rigaTipi->findChild<QWidget *>("pulisci"), Qt::LeftButton);
    QTRY_VERIFY(p->m_tipiSelezionati.isEmpty());
}

// The limits, a reversed pair swapped, the initial range clamped, cancel.
void TestRicerca::intervalloDate()
{
    // Today is set close to the calendar's upper bound, so the default range has to be clamped.
    DatiGlobali::oggi = [] { return QDate(2029, 11, 3); };
    GareItaliaPage *p = apriRicerca();
    QVERIFY(p);
    QTRY_VERIFY(p->isVisible());
    auto *sezione = atteso<tk::SezioneEspandibile>(p, "ricercaAvanzata");
    QVERIFY(sezione);
    sezione->impostaAperta(true);
    QVERIFY(premiColMouse<QPushButton>(p, "rigaPeriodo"));
    QTRY_VERIFY(dialogo(QString()));
    auto *c = dialogo(QString())->findChild<QCalendarWidget *>("calendarioIntervallo");
    QVERIFY(c);
    // In this setup the calendar is bounded by 1 January 2020 and 1 January 2030.
    QCOMPARE(c->minimumDate(), QDate(2020, 1, 1));
    QCOMPARE(c->maximumDate(), QDate(2030, 1, 1));
    QTest::mouseClick(prova::azione(dialogo(QString()), "Conferma"), Qt::LeftButton);
    QTRY_VERIFY(p->m_periodo);
    // 3 Nov 2029 + 60 days passes the last selectable day.
    QCOMPARE(*p->m_periodo, (std::pair{QDate(2029, 11, 3), QDate(2030, 1, 1)}));

    QVERIFY(premiColMouse<QPushButton>(p, "rigaPeriodo"));
    QTRY_VERIFY(dialogo(QString()));
    c = dialogo(QString())->findChild<QCalendarWidget *>("calendarioIntervallo");
    QVERIFY(c);
    // The later day is clicked first. Confirming stores the pair earliest first.
    emit c->clicked(QDate(2025, 5, 4));
    emit c->clicked(QDate(2025, 3, 5));
    QTest::mouseClick(prova::azione(dialogo(QString()), "Conferma"), Qt::LeftButton);
    QTRY_COMPARE(*p->m_periodo, (std::pair{QDate(2025, 3, 5), QDate(2025, 5, 4)}));
    QTRY_COMPARE(testoInRiga(p, "rigaPeriodo"), QStringLiteral("Dal 5/3/2025 al 4/5/2025"));

    QVERIFY(premiColMouse<QPushButton>(p, "rigaPeriodo"));
    QTRY_VERIFY(dialogo(QString()));
    c = dialogo(QString())->findChild<QCalendarWidget *>("calendarioIntervallo");
    QVERIFY(c);
    // A click followed by Annulla leaves the stored period unchanged.
    emit c->clicked(QDate(2024, 1, 1));
    QTest::mouseClick(prova::azione(dialogo(QString()), "Annulla"), Qt::LeftButton);
    QTRY_VERIFY(!dialogo(QString()));
    QCOMPARE(*p->m_periodo, (std::pair{QDate(2025, 3, 5), QDate(2025, 5, 4)}));

    auto *rigaPeriodo = atteso<QPushButton>(p, "rigaPeriodo");
    QVERIFY(rigaPeriodo && rigaPeriodo->findChild<QWidget *>("pulisci"));
    // The row's clear button drops the period entirely.
    QTest::mouseClick(rigaPeriodo->findChild<QWidget *>("pulisci"), Qt::LeftButton);
    QTRY_VERIFY(!p->m_periodo);
}

void TestRicerca::grigliaERegioni()
{
    // Below 350 px the grid has one column, from 350 to 699 px two, and from 700 px four.
    for (const auto &[w, c] : {std::pair{349, 1}, {350, 2}, {699, 2}, {700, 4}})
        QCOMPARE(GareItaliaPage::colonneGriglia(w), c);
    bool trovata = true;
    // Reports through `trovata` whether the region has its own image.
    GareItaliaPage::getIconaRegione("Estero", &trovata);
    QVERIFY(trovata);   // the globe
    // A region without an image still gets a 34×34 pixmap, and `trovata` turns false.
    const QPixmap fallback = GareItaliaPage::getIconaRegione("Regione senza immagine", &trovata);
    QVERIFY(!trovata);
    QCOMPARE(fallback.size(), QSize(34, 34));

    GareItaliaPage *p = apriRicerca();
    QVERIFY(p);
    QTRY_VERIFY(p->isVisible());
    QStringList nomi;
    for (auto *x : p->findChildren<QPushButton *>("regione"))
        if (x->isVisible())
            nomi << x->property("regione").toString();
    // Regions appear alphabetically with "Estero" last, so Marche sits at index 10.
    QCOMPARE(nomi.size(), 22);
    QCOMPARE(nomi.first(), QStringLiteral("Abruzzo"));
    QCOMPARE(nomi[10], QStringLiteral("Marche"));
    QCOMPARE(nomi.last(), QStringLiteral("Estero"));
    auto *b = visibile<QPushButton>(p, "regione");
    QVERIFY(b);
    // Buttons keep a 2.5:1 width-to-height ratio, compared to one decimal.
    QCOMPARE(qRound(b->width() / double(b->height()) * 10), 25);
}

void TestRicerca::risultatiPerMese_data()
{
    QTest::addColumn<QDate>("oggi");
    QTest::addColumn<bool>("rapida");
    QTest::addColumn<QString>("scorso");
    // On 10 January, the Gennaio 2026 heading is the current month and the list scrolls to it. On
    // 10 March every month has passed, so no scroll happens. An advanced search never scrolls.
    QTest::newRow("rapida il 10 gennaio") << QDate(2026, 1, 10) << true << "Gennaio 2026";
    QTest::newRow("rapida il 10 marzo: tutte passate") << QDate(2026, 3, 10) << true << "";
    QTest::newRow("avanzata") << QDate(2026, 1, 10) << false << "";
}

// 02/02, 15/01 and the range from 20/01 come out by first day under two headings;
// only a quick search with a current month scrolls, to put its heading on top.
void TestRicerca::risultatiPerMese()
{
    QFETCH(QDate, oggi);
    QFETCH(bool, rapida);
    QFETCH(QString, scorso);
    Competizioni::adesso = [oggi] { return QDateTime(oggi, QTime(10, 0)); };
    QString e;
    // The window is only 260 px high, so the list is taller than its view and scrolling is
    // possible.
    QVERIFY2(f.apri(Json::array(), &e, QSize(420, 260)), qPrintable(e));
    // The region name gives the title "Gare Lazio" when no title is passed. The fourth argument
    // marks a quick search.
    auto *p = new GareRegionePage(QStringLiteral("Lazio"), base() + "/get_gare_italia.php?regione=12", std::nullopt,
                                  rapida, false);
    f.sessione.navigatore->push(p);
    QTRY_VERIFY(!p->caricamento());
    QStringList date;
    for (const Json &g : p->gare())
        date << QString::fromStdString(g["data"].get<std::string>());
    // Items come ordered by first day, with the 20–21 range placed at its 20th.
    QCOMPARE(date, (QStringList{"15/01/2026", "Dal 20/01/2026 al 21/01/2026", "02/02/2026"}));
    QCOMPARE(p->intestazioni(), (QStringList{"Gennaio 2026", "Febbraio 2026"}));
    QTRY_VERIFY(p->vista()->isVisible());
    QTRY_COMPARE(p->meseScorso(), scorso);
    QCOMPARE(p->titolo(), QStringLiteral("Gare Lazio"));
}

void TestRicerca::risultatiVuotiOFalliti_data()
{
    QTest::addColumn<QString>("percorso");
    QTest::addColumn<QByteArray>("corpo");
    // Each row must end on the "no competitions" message. The cases are: an empty region, a page
    // that is not JSON, a list holding a non-object element, "gare" that is not a list, and a
    // missing page.
    QTest::newRow("nessuna gara") << "/get_gare_italia.php?regione=2" << QByteArray();
    QTest::newRow("non JSON") << "/privacy.html" << QByteArray();
    QTest::newRow("elemento non oggetto") << "/app_config.json" << QByteArray(R"({"gare":[{"codice":"X"},1]})");
    QTest::newRow("senza lista") << "/app_config.json" << QByteArray(R"({"gare":{}})");
    QTest::newRow("404") << "/nessuna_pagina.php" << QByteArray();
}

void TestRicerca::risultatiVuotiOFalliti()
{
    QFETCH(QString, percorso);
    QFETCH(QByteArray, corpo);
    // Only rows with a body replace what /app_config.json serves. cleanup restores it.
    if (!corpo.isEmpty())
        f.sessione.server.configurazioneGrezza(corpo);
    QString e;
    QVERIFY2(f.apri(Json::array(), &e), qPrintable(e));
    auto *p = new GareRegionePage(std::nullopt, base() + percorso, QStringLiteral("Risultati Ricerca"), false, false);
    f.sessione.navigatore->push(p);
    QTRY_VERIFY(!p->caricamento());
    QTRY_VERIFY(visibile<QLabel>(p, "nessunaGaraTrovata"));
    QCOMPARE(visibile<QLabel>(p, "nessunaGaraTrovata")->text(), QStringLiteral("Nessuna gara trovata per questi criteri."));
}

// The result map's keys in order with nulls for what is absent; a tap opens the
// detail with the map and daLite.
void TestRicerca::mappaDeiRisultatiEDettaglio()
{
    // Server fields map to the record keys in a fixed order. "localita" goes into "luogo"
    // unshortened, and absent fields become null. A single turn with an empty entry is added, and
    // the unknown "extra" key is dropped.
    const auto r = GareRegionePage::leggiRisposta(R"({"gare":[{"codice":"C1","localita":"Roma (RM) - Campo 2","extra":1}]})");
    QVERIFY(r && r->size() == 1);
    QCOMPARE(QString::fromStdString((*r)[0].dump()),
             QStringLiteral(R"({"data":null,"luogo":"Roma (RM) - Campo 2","tipo":null,"codice":"C1","societa":null,"turni":1,"partecipi":[""]})"));
    // Unparsable text gives no result instead of an empty list.
    QVERIFY(!GareRegionePage::leggiRisposta("{"));

    // Runs once per value, to check that daLite reaches the detail page.
    for (bool daLite : {false, true}) {
        QString e;
        QVERIFY2(f.apri(Json::array(), &e), qPrintable(e));
        auto *p = new GareRegionePage(QStringLiteral("Lazio"), base() + "/get_gare_italia.php?regione=12&idsTipoGare=12",
                                      std::nullopt, true, daLite);
        f.sessione.navigatore->push(p);
        QTRY_VERIFY(!p->caricamento());
        QTRY_VERIFY(p->vista()->isVisible());
        QListView *v = p->vista();
        // Row 0 is the month heading and row 1 is A1, the only Lazio competition of type 12. It
        // shows the shortened place.
        QTRY_COMPARE(v->model()->rowCount(), 2);
        QCOMPARE(v->model()->index(1, 0).data().toString(), QStringLiteral("Roma (RM)"));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(1, 0)).center());
        QTRY_VERIFY(qobject_cast<DettaglioGaraPage *>(f.sessione.navigatore->cima()));
        auto *d = qobject_cast<DettaglioGaraPage *>(f.sessione.navigatore->cima());
        QCOMPARE(d->daLite(), daLite);
        // The detail page gets the whole mapped record, including the society, not just the row's
        // text.
        QCOMPARE(json::testo(d->gara(), "codice"), QStringLiteral("A1"));
        QCOMPARE(json::testo(d->gara(), "societa"), QStringLiteral("04001 - A.S.D. Arcieri del Borgo"));
        // Closing the session each round means the next one starts on a fresh navigator.
        f.chiudi();
    }
}

// 15 : 4 : 1 in key order with labels on the first two, colours by type, a tap
// opening the web chart with the type encoded, and one load per card number.
void TestRicerca::grafico()
{
    srv::Server &s = f.sessione.server;
    // Figures are served per card: 20 in total split 15, 4 and 1. A second card whose text needs
    // encoding is set up too.
    s.impostaGraficoGare("123456", R"({"success":true,"totale":20,"dati":{"18 m":15,"3D":4,"Clout":1}})");
    s.impostaGraficoGare("a b+c", R"({"success":true,"totale":3,"dati":{"Indoor":3}})");
    QString e;
    QVERIFY2(f.apri(Json::array(), &e, QSize(640, 600)), qPrintable(e));
    auto *pg = new PaginaGrafico("123456");
    f.sessione.navigatore->push(pg);
    GraficoMieGare *g = pg->grafico;
    QTRY_COMPARE(g->stato(), GraficoMieGare::Stato::Dati);
    QTRY_VERIFY(g->areaGrafico() && g->areaGrafico()->isVisible());
    auto *titolo = atteso<QLabel>(g, "titoloGraficoGare");
    QVERIFY(titolo);
    QCOMPARE(titolo->text(), QStringLiteral("Statistiche Gare (Totale: 20)"));
    const QList<GraficoMieGare::Voce> v = g->voci();
    QCOMPARE(v.size(), 3);
    QCOMPARE(v[0].tipo, QStringLiteral("18 m"));
    QCOMPARE(v[1].tipo, QStringLiteral("3D"));
    QCOMPARE(v[2].tipo, QStringLiteral("Clout"));
    const int w = g->areaGrafico()->width();
    // Each segment's width is proportional to its count, within 1 px of rounding.
    QVERIFY(qAbs(v[0].segmento.width() - w * 15 / 20) <= 1);
    QVERIFY(qAbs(v[1].segmento.width() - w * 4 / 20) <= 1);
    QVERIFY(qAbs(v[2].segmento.width() - w * 1 / 20) <= 1);
    // Segments are contiguous, with no gap between them.
    QCOMPARE(v[0].segmento.right() + 1, v[1].segmento.left());
    QCOMPARE(v[0].etichetta, true);
    QCOMPARE(v[1].etichetta, true);
    QCOMPARE(v[2].etichetta, false);   // exactly 5 %
    // "18 m" keeps its colour; "3D", whose colour is the same, takes the next free one.
    QCOMPARE(v[0].colore, TipiAllenamento::getColorePerTipo("18 m"));
    QCOMPARE(TipiAllenamento::getColorePerTipo("3D"), v[0].colore);
    QVERIFY(v[1].colore != v[0].colore);
    // The bar is 35 px high, and the legend starts at least 15 px below it.
    QCOMPARE(v[0].segmento.height(), 35);
    QVERIFY(v[1].legenda.top() >= 35 + 15);

    // The dark theme, a tap on a legend item.
    s.impostaGraficoGare("123456", R"({"success":true,"totale":1,"dati":{"25+18":1}})");
    tk::GestoreTema::istanza().applica(tk::ModalitaTema::Scuro, tk::Animato::No);
    auto *pg2 = new PaginaGrafico("123456");   // same card: the cached figures
    f.sessione.navigatore->push(pg2);
    QTRY_COMPARE(pg2->grafico->stato(), GraficoMieGare::Stato::Dati);
    QCOMPARE(pg2->grafico->voci().size(), 3);
    // "+" in the type becomes %2B, and the dark theme adds mode=dark.
    QCOMPARE(pg2->grafico->urlGraficoWeb("25+18"),
             base() + "/Fitarco/GraficoGareArcere.php?indietro=flase&tessera=123456&tipo=25%2B18&mode=dark");
    QTRY_VERIFY(pg2->grafico->areaGrafico() && pg2->grafico->areaGrafico()->isVisible());
    // Tapping the third legend item opens the web chart for Clout. The fixture records every
    // opened address in `aperti`.
    QTest::mouseClick(pg2->grafico->areaGrafico(), Qt::LeftButton, {}, pg2->grafico->voci()[2].legenda.center());
    QTRY_COMPARE(f.aperti.size(), 1);
    QCOMPARE(f.aperti[0], base() + "/Fitarco/GraficoGareArcere.php?indietro=flase&tessera=123456&tipo=Clout&mode=dark");
    // The theme is global, so it is set back before the next checks.
    tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);

    // A new card number reloads; the same one does not. Its text is encoded.
    pg2->grafico->impostaTessera("123456");
    QCOMPARE(pg2->grafico->stato(), GraficoMieGare::Stato::Dati);
    // A new card drops at once to Attesa and requests its figures. The space and "+" in the card
    // are encoded.
    pg2->grafico->impostaTessera("a b+c");
    QCOMPARE(pg2->grafico->stato(), GraficoMieGare::Stato::Attesa);
    QCOMPARE(pg2->grafico->urlDati(), base() + "/GraficoMieGareJson.php?tessera=a%20b%2Bc");
    QTRY_COMPARE(pg2->grafico->stato(), GraficoMieGare::Stato::Dati);
    QCOMPARE(pg2->grafico->voci()[0].colore, TipiAllenamento::getColorePerTipo("18 m"));   // "Indoor"
    // In the light theme the address carries no mode parameter.
    QCOMPARE(pg2->grafico->urlGraficoWeb("Indoor"),
             base() + "/Fitarco/GraficoGareArcere.php?indietro=flase&tessera=a%20b%2Bc&tipo=Indoor");
}

// The layout asks the bar's height for widths other than its own; the segments and the
// legend stay laid out for the width it has, so the last types are not cut off.
void TestRicerca::graficoAltezzaPerAltraLarghezzaNonTagliaLaBarra()
{
    // Six types totalling 36, three of which have 8, so the last segment is 8/36 of the width.
    f.sessione.server.impostaGraficoGare(
        "123456", R"j({"success":true,"totale":36,"dati":{"18 m":8,"25+18":5,"1440 Round (FITA)":8,"3D":2,"Clout":5,"Fita Forest Round":8}})j");
    QString e;
    QVERIFY2(f.apri(Json::array(), &e, QSize(640, 600)), qPrintable(e));
    auto *pg = new PaginaGrafico("123456");
    f.sessione.navigatore->push(pg);
    GraficoMieGare *g = pg->grafico;
    QTRY_VERIFY(g->areaGrafico() && g->areaGrafico()->isVisible());
    QWidget *area = g->areaGrafico();
    const int w = area->width();
    const int altezza = area->height();
    // Asked at its own width, the area reports the height it actually has.
    QCOMPARE(area->heightForWidth(w), altezza);
    // After each height query for a different width, the items must still fit the real width w.
    // The last segment ends at w and every legend lies inside the area.
    for (const int altra : {w * 2, w / 3}) {
        area->heightForWidth(altra);
        const QList<GraficoMieGare::Voce> v = g->voci();
        QCOMPARE(v.size(), 6);
        QCOMPARE(v.last().segmento.right() + 1, w);
        QVERIFY(qAbs(v.last().segmento.width() - w * 8 / 36) <= 1);
        for (const GraficoMieGare::Voce &voce : v)
            QVERIFY2(voce.legenda.right() < w && voce.legenda.bottom() < altezza, qPrintable(voce.tipo));
    }
}

void TestRicerca::graficoStatiEdErrori_data()
{
    QTest::addColumn<QString>("tessera");
    QTest::addColumn<QString>("risposta");
    QTest::addColumn<QString>("testo");
    const QString errore = QStringLiteral("Nessuna gara trovata o errore di rete");
    const QString vuoto = QStringLiteral("Ancora nessuna gara registrata.");
    // An empty data list, or counts that are all zero, gives the "nothing registered yet" text.
    // success false, a list or scalar reply, broken JSON, or an unknown card gives the error text.
    QTest::newRow("dati come lista") << "9001" << R"({"success":true,"totale":0,"dati":[]})" << vuoto;
    QTest::newRow("conteggi a zero con totale") << "9002" << R"({"success":true,"totale":4,"dati":{"3D":0}})" << vuoto;
    QTest::newRow("success false") << "9003" << R"({"success":false})" << errore;
    QTest::newRow("risposta lista") << "9004" << R"([1,2])" << errore;
    QTest::newRow("risposta scalare") << "9005" << R"(7)" << errore;
    QTest::newRow("non JSON") << "9006" << R"({"success":tru)" << errore;
    QTest::newRow("tessera sconosciuta") << "9007" << "" << errore;
    // With no figures set, card 7101 is expected to show the empty text, while card 9007 in the
    // row above shows the error.
    QTest::newRow("arciere senza gare") << "7101" << "" << vuoto;
}

void TestRicerca::graficoStatiEdErrori()
{
    QFETCH(QString, tessera);
    QFETCH(QString, risposta);
    QFETCH(QString, testo);
    f.sessione.server.impostaGraficoGare(tessera, risposta);
    QString e;
    QVERIFY2(f.apri(Json::array(), &e), qPrintable(e));
    auto *pg = new PaginaGrafico(tessera);
    f.sessione.navigatore->push(pg);
    // Waits for loading to end whichever way it ends, then reads the shown state label.
    QTRY_VERIFY(pg->grafico->stato() != GraficoMieGare::Stato::Attesa);
    QTRY_VERIFY(visibile<QLabel>(pg->grafico, "statoGraficoGare"));
    QCOMPARE(visibile<QLabel>(pg->grafico, "statoGraficoGare")->text(), testo);
}

void TestRicerca::schermate()
{
    // Runs only when a folder is given in the environment, saving one PNG per screen and theme.
    const QString cartella = qEnvironmentVariable("SAETTIX_SCHERMATE");
    if (cartella.isEmpty())
        QSKIP("SAETTIX_SCHERMATE non impostata");
    QDir().mkpath(cartella);
    f.sessione.server.impostaGraficoGare("7101", R"({"success":true,"totale":20,"dati":{"18 m":9,"25+18":4,"3D":4,"Clout":1,"Fita Forest Round":2}})");
    // Card "404" gets a failed reply, so the error screen can be captured.
    f.sessione.server.impostaGraficoGare("404", R"({"success":false})");
    Competizioni::adesso = [] { return QDateTime(QDate(2026, 1, 10), QTime(10, 0)); };
    for (bool scuro : {false, true}) {
        tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
        const QString tema = scuro ? "scuro" : "chiaro";
        const auto salva = [&](const QString &nome) {
            // Lets pending events run so the grab shows the current layout.
            QTest::qWait(0);
            QVERIFY(f.sessione.finestra->grab().save(cartella + "/" + nome + "_" + tema + ".png"));
        };
        GareItaliaPage *p = apriRicerca();
        QVERIFY(p);
        QTRY_VERIFY(p->isVisible());
        salva("ricerca_chiusa");
        auto *sezione = atteso<tk::SezioneEspandibile>(p, "ricercaAvanzata");
        QVERIFY(sezione);
        sezione->impostaAperta(true);
        p->m_regioniSelezionate = {"Veneto", "Lazio", "Friuli Venezia Giulia"};
        p->m_classeSelezionata = "N";
        p->m_periodo = std::pair{QDate(2025, 3, 5), QDate(2025, 5, 4)};
        p->ricostruisciOra();
        salva("ricerca_aperta");
        QVERIFY(premiColMouse<QPushButton>(p, "rigaTipi"));
        QTRY_VERIFY(dialogo());
        salva("scelta_multipla");
        QTest::mouseClick(prova::azione(dialogo(), "Annulla"), Qt::LeftButton);
        QTRY_VERIFY(!dialogo());
        QVERIFY(premiColMouse<QPushButton>(p, "rigaPeriodo"));
        QTRY_VERIFY(dialogo(QString()));
        salva("intervallo_date");
        QTest::mouseClick(prova::azione(dialogo(QString()), "Annulla"), Qt::LeftButton);
        QTRY_VERIFY(!dialogo(QString()));
        f.chiudi();

        // Each result page is pushed onto a freshly opened session. The three cover a quick
        // search, an advanced search and a region with no competitions.
        for (const auto &[nome, pagina] : {std::pair{QString("risultati_rapida"), new GareRegionePage("Lazio", base() + "/get_gare_italia.php?regione=12", std::nullopt, true, false)},
                                           {QString("risultati_avanzata"), new GareRegionePage(std::nullopt, base() + "/get_gare_italia.php?", QStringLiteral("Risultati Ricerca"), false, false)},
                                           {QString("risultati_vuoti"), new GareRegionePage("Valle d'Aosta", base() + "/get_gare_italia.php?regione=2", std::nullopt, true, false)}}) {
            QString e;
            QVERIFY2(f.apri(Json::array(), &e), qPrintable(e));
            f.sessione.navigatore->push(pagina);
            QTRY_VERIFY(!pagina->caricamento());
            // A short pause before the grab so loading and scrolling have settled.
            QTest::qWait(50);
            salva(nome);
            f.chiudi();
        }
        for (const auto &[nome, tessera] : {std::pair{QString("grafico_dati"), QString("7101")}, {QString("grafico_errore"), QString("404")},
                                            {QString("grafico_vuoto"), QString("7102")}}) {
            // Card 7102 is registered as an archer with no figures, giving the empty-chart screen.
            if (tessera == "7102")
                f.sessione.server.aggiungiArciere("7102", "x-7102-segreta", QString(), R"({"tessera":"7102"})");
            QString e;
            QVERIFY2(f.apri(Json::array(), &e, QSize(420, 300)), qPrintable(e));
            auto *pg = new PaginaGrafico(tessera);
            f.sessione.navigatore->push(pg);
            QTRY_VERIFY(pg->grafico->stato() != GraficoMieGare::Stato::Attesa);
            salva(nome);
            f.chiudi();
        }
    }
    // Leaves the global theme light for whatever runs next.
    tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
}

// Widgets are shown and grabbed, so a full application object is needed.
QTEST_MAIN(TestRicerca)
// "18 m" and "3D" shared one green on the bar and the white count on the yellow
// segment read at under 2:1: every category its own colour, each count at 4.5:1 or
// more on its segment, in both themes.
void TestRicerca::guasto_graficoColoriDistintiEConteggiLeggibili_data()
{
    // The same checks run once in each theme.
    QTest::addColumn<bool>("scuro");
    QTest::newRow("chiaro") << false;
    QTest::newRow("scuro") << true;
}

void TestRicerca::guasto_graficoColoriDistintiEConteggiLeggibili()
{
    QFETCH(bool, scuro);
    // The theme is applied before the chart is built, so its colours are chosen in that theme.
    tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
    f.sessione.server.impostaGraficoGare(
        "424242", R"({"success":true,"totale":20,"dati":{"18 m":5,"3D":5,"Trofeo Pinocchio":5,"Targa":5}})");
    QString e;
    QVERIFY2(f.apri(Json::array(), &e, QSize(640, 600)), qPrintable(e));
    auto *pg = new PaginaGrafico("424242");
    f.sessione.navigatore->push(pg);
    GraficoMieGare *g = pg->grafico;
    QTRY_VERIFY(g->areaGrafico() && g->areaGrafico()->isVisible());
    const QList<GraficoMieGare::Voce> v = g->voci();
    QCOMPARE(v.size(), 4);
    // Every pair of segments must differ in colour.
    for (int i = 0; i < v.size(); ++i)
        for (int j = i + 1; j < v.size(); ++j)
            QVERIFY2(v[i].colore != v[j].colore, qPrintable(v[i].tipo + " / " + v[j].tipo));
    // Renders the bar as displayed. For each segment, the inner area 3 px from every edge is
    // cropped to avoid the borders. prova::piuEvidente takes from that crop the colour read as the
    // count's text, and its contrast against the segment must reach 4.5:1.
    const QImage barra = prova::comeMostrato(g->areaGrafico());
    for (const GraficoMieGare::Voce &voce : v) {
        QVERIFY(voce.etichetta);
        const QRect dentro = voce.segmento.adjusted(3, 3, -3, -3);
        const QColor testo = prova::piuEvidente(barra.copy(dentro), voce.colore);
        QVERIFY2(tk::contrasto(testo, voce.colore) >= 4.5,
                 qPrintable(QStringLiteral("%1: %2 su %3").arg(voce.tipo, testo.name(), voce.colore.name())));
    }
    // Restores the light theme, since the test changed the global setting.
    tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
}

#include "tst_ricerca.moc"
