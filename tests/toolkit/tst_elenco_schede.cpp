// The card list: painted rows and section headers, the hit areas of the row
// buttons, the keyboard, row menus kept inside the window with a red "Elimina",
// both themes by pixels (grabs saved as PNG), the room left for the floating
// button, the centred column on a wide window, and a model of 100,000 rows.
#include "../supporto/testi_dipinti.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/tk.h"

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using tk::PulsanteScheda;
using tk::Scheda;

namespace {

Scheda intestazione(const QString &t)
{
    return {.tipo = Scheda::Tipo::Intestazione, .titolo = t};
}

Scheda card(const QString &titolo, int chiave, std::vector<PulsanteScheda> pulsanti = {})
{
    return {.chiave = chiave,
            .titolo = titolo,
            .righe = {{.testo = QStringLiteral("Indoor • 18 m")}},
            .icona = QStringLiteral("home"),
            .forma = Scheda::Forma::Tessera,
            .pulsanti = std::move(pulsanti)};
}

PulsanteScheda menu() { return {.tipo = PulsanteScheda::Tipo::Menu}; }

// The rows of a training list: two months, a menu on every card.
std::vector<Scheda> righeEsempio()
{
    return {intestazione(QStringLiteral("Marzo 2025")), card(QStringLiteral("12-03-2025"), 2, {menu()}),
            card(QStringLiteral("05-03-2025"), 0, {menu()}), intestazione(QStringLiteral("Febbraio 2025")),
            card(QStringLiteral("28-02-2025"), 1, {menu()})};
}

// A model that makes its rows on demand and counts how many it made.
class ModelloGrande : public tk::ModelloSchede
{
public:
    explicit ModelloGrande(int n) : m_n(n) {}
    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : m_n; }
    Scheda scheda(int riga) const override
    {
        ++fatte;
        if (riga % 20 == 0)
            return intestazione(QStringLiteral("Gruppo %1").arg(riga / 20));
        return card(QStringLiteral("Riga %1").arg(riga), riga, {menu()});
    }
    mutable qint64 fatte = 0;

private:
    int m_n;
};

struct Banco
{
    QWidget finestra;
    tk::ElencoSchede *elenco = new tk::ElencoSchede;
    tk::ModelloSchedeFisse *modello = new tk::ModelloSchedeFisse(elenco);

    explicit Banco(std::vector<Scheda> righe, QSize dimensione = {420, 520})
    {
        tk::riempi(&finestra, tk::Ruolo::SfondoPagina);
        auto *l = new QVBoxLayout(&finestra);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(elenco);
        elenco->impostaModello(modello);
        modello->imposta(std::move(righe));
        finestra.resize(dimensione);
        finestra.show();
        QVERIFY(QTest::qWaitForWindowExposed(&finestra));
        QCoreApplication::processEvents();
    }
    QModelIndex indice(int r) const { return modello->index(r); }
    QPoint centro(int riga, const QString &id) const { return elenco->rettangoloPulsante(indice(riga), id).center(); }
};

QImage grabSalvato(QWidget *w, const QString &nome)
{
    QCoreApplication::processEvents();
    const QImage img = w->grab().toImage();
    QDir().mkpath(QStringLiteral("schermate"));
    img.save(QStringLiteral("schermate/") + nome + QStringLiteral(".png"));
    return img;
}

bool vicino(const QColor &a, const QColor &b, int tolleranza = 3)
{
    return std::abs(a.red() - b.red()) <= tolleranza && std::abs(a.green() - b.green()) <= tolleranza
           && std::abs(a.blue() - b.blue()) <= tolleranza;
}

// Pixels of `img` inside `r` whose colour is near `c`.
int quanti(const QImage &img, const QRect &r, const QColor &c, int tolleranza = 40)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += vicino(img.pixelColor(x, y), c, tolleranza);
    return n;
}

} // namespace

class TestElencoSchede : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
        tk::GestoreTema::impostaAnimazioni(false);
    }
    void cleanup() { tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No); }

    // Headers are short, not selectable, and paint their text; cards paint title
    // and lines, cut with an ellipsis when the row is narrow.
    void righeEIntestazioni()
    {
        Banco b(righeEsempio());
        const int hIntestazione = b.elenco->visualRect(b.indice(0)).height();
        const int hCard = b.elenco->visualRect(b.indice(1)).height();
        QVERIFY(hIntestazione > 30 && hIntestazione < hCard);
        QCOMPARE(b.elenco->visualRect(b.indice(2)).height(), hCard);
        QVERIFY(!(b.indice(0).flags() & Qt::ItemIsSelectable));
        QVERIFY(b.indice(1).flags() & Qt::ItemIsSelectable);
        QCOMPARE(b.indice(1).data(tk::ModelloSchede::RuoloChiave).toInt(), 2);
        QCOMPARE(b.indice(4).data(Qt::AccessibleTextRole).toString(), QStringLiteral("28-02-2025, Indoor • 18 m"));

        // Texts as painted, in row order.
        prova::TelaTesti tela(b.elenco->viewport()->size());
        {
            QPainter p(&tela);
            for (int r = 0; r < b.modello->rowCount(); ++r) {
                QStyleOptionViewItem o;
                o.initFrom(b.elenco->viewport());
                o.rect = b.elenco->visualRect(b.indice(r));
                b.elenco->itemDelegate()->paint(&p, o, b.indice(r));
            }
        }
        QStringList senzaIcone;
        for (const QString &t : tela.testi())
            if (t != QLatin1String("home") && t != QLatin1String("more_vert"))
                senzaIcone << t;
        QCOMPARE(senzaIcone, (QStringList{"Marzo 2025", "12-03-2025", "Indoor • 18 m", "05-03-2025", "Indoor • 18 m",
                                          "Febbraio 2025", "28-02-2025", "Indoor • 18 m"}));

        // A long title in a narrow window is elided, never painted past its row's buttons.
        Banco stretto({card(QStringLiteral("Un titolo molto lungo che non entra nella riga di una finestra stretta"), 0,
                            {menu()})},
                      {360, 300});
        prova::TelaTesti t2(stretto.elenco->viewport()->size());
        {
            QPainter p(&t2);
            QStyleOptionViewItem o;
            o.initFrom(stretto.elenco->viewport());
            o.rect = stretto.elenco->visualRect(stretto.indice(0));
            stretto.elenco->itemDelegate()->paint(&p, o, stretto.indice(0));
        }
        const QStringList scritti = t2.testi();
        QVERIFY(scritti.contains(QStringLiteral("more_vert")));
        const auto titolo = std::find_if(scritti.begin(), scritti.end(), [](const QString &s) { return s.startsWith("Un titolo"); });
        QVERIFY(titolo != scritti.end());
        QVERIFY(titolo->endsWith(QChar(0x2026)));
    }

    // Where a press lands decides what happens: the card opens, a button gives its
    // id, the menu button opens the row menu, a disabled button and a header do nothing.
    void areeDeiPulsanti_data()
    {
        QTest::addColumn<int>("riga");
        QTest::addColumn<QString>("dove");
        QTest::addColumn<QString>("atteso");   // "aperta", "menu", "niente" or the button's id
        QTest::newRow("corpo della card") << 1 << "corpo" << "aperta";
        QTest::newRow("Ritira") << 1 << "ritira" << "ritira";
        QTest::newRow("badge elimina") << 1 << "elimina" << "elimina";
        QTest::newRow("menu") << 1 << "menu" << "menu";
        QTest::newRow("casella") << 2 << "casella" << "casella";
        QTest::newRow("pulsante spento") << 2 << "spento" << "niente";
        QTest::newRow("chevron non è un pulsante") << 2 << "chevron" << "aperta";
        QTest::newRow("intestazione") << 0 << "intestazione" << "niente";
        QTest::newRow("riga azione") << 3 << "altra" << "altra";
    }
    void areeDeiPulsanti()
    {
        QFETCH(int, riga);
        QFETCH(QString, dove);
        QFETCH(QString, atteso);
        Scheda conCasella = card(QStringLiteral("Selezionabile"), 7,
                                 {{.id = QStringLiteral("spento"), .icona = QStringLiteral("edit"), .abilitato = false},
                                  {.id = QStringLiteral("chevron"), .tipo = PulsanteScheda::Tipo::Chevron}});
        conCasella.casella = false;
        Banco b({intestazione(QStringLiteral("Prestiti")),
                 card(QStringLiteral("Arco 1"), 3,
                      {{.id = QStringLiteral("ritira"), .tipo = PulsanteScheda::Tipo::Tonale, .testo = QStringLiteral("Ritira")},
                       {.id = QStringLiteral("elimina"), .icona = QStringLiteral("delete"), .colore = tk::Ruolo::TestoErrore},
                       menu()}),
                 conCasella,
                 {.tipo = Scheda::Tipo::Azione,
                  .titolo = QStringLiteral("Aggiungi altra voce"),
                  .pulsanti = {{.id = QStringLiteral("altra"), .tipo = PulsanteScheda::Tipo::Testo, .icona = QStringLiteral("add"),
                                .testo = QStringLiteral("Aggiungi altra voce")}}}});
        int menuRiempiti = 0;
        b.elenco->impostaMenu([&](tk::Menu *m, const QModelIndex &) {
            ++menuRiempiti;
            m->aggiungi(QStringLiteral("delete"), QStringLiteral("Elimina"), {}, {.distruttiva = true});
        });
        QSignalSpy aperte(b.elenco, &tk::ElencoSchede::aperta);
        QSignalSpy premuti(b.elenco, &tk::ElencoSchede::pulsantePremuto);
        QPoint p;
        if (dove == "corpo") {
            const QRect r = b.elenco->visualRect(b.indice(riga));
            p = QPoint(r.left() + r.width() / 3, r.center().y());
        } else if (dove == "intestazione") {
            p = b.elenco->visualRect(b.indice(0)).center();
        } else {
            QVERIFY(!b.elenco->rettangoloPulsante(b.indice(riga), dove).isEmpty());
            p = b.centro(riga, dove);
        }
        QTest::mouseClick(b.elenco->viewport(), Qt::LeftButton, {}, p);
        if (atteso == "aperta") {
            QCOMPARE(aperte.size(), 1);
            QCOMPARE(aperte.front().front().toModelIndex().row(), riga);
            QCOMPARE(premuti.size(), 0);
        } else if (atteso == "menu") {
            QCOMPARE(menuRiempiti, 1);
            QTRY_VERIFY(b.elenco->menuAperto() && b.elenco->menuAperto()->isVisible());
            QCOMPARE(aperte.size() + premuti.size(), 0);
            b.elenco->menuAperto()->close();
        } else if (atteso == "niente") {
            QCOMPARE(aperte.size() + premuti.size() + menuRiempiti, 0);
        } else {
            QCOMPARE(premuti.size(), 1);
            QCOMPARE(premuti.front()[0].toModelIndex().row(), riga);
            QCOMPARE(premuti.front()[1].toString(), atteso);
            QCOMPARE(aperte.size(), 0);
        }
    }

    // A press held on a card gives pressioneLunga and no tap; a short one is a tap.
    void pressioneLunga()
    {
        Banco b(righeEsempio());
        QSignalSpy lunghe(b.elenco, &tk::ElencoSchede::pressioneLunga);
        QSignalSpy aperte(b.elenco, &tk::ElencoSchede::aperta);
        const QPoint p = b.elenco->visualRect(b.indice(2)).center() - QPoint(60, 0);
        QTest::mousePress(b.elenco->viewport(), Qt::LeftButton, {}, p);
        QTRY_COMPARE(lunghe.size(), 1);
        QTest::mouseRelease(b.elenco->viewport(), Qt::LeftButton, {}, p);
        QCOMPARE(lunghe.front().front().toModelIndex().row(), 2);
        QCOMPARE(aperte.size(), 0);
        QTest::mouseClick(b.elenco->viewport(), Qt::LeftButton, {}, p);
        QCOMPARE(aperte.size(), 1);
    }

    // Arrows go from card to card over the headers, Return opens, Space ticks the
    // check box, the menu key opens the row menu with the keyboard inside it.
    void tastiera()
    {
        std::vector<Scheda> righe = righeEsempio();
        righe[4].casella = false;
        Banco b(std::move(righe));
        b.elenco->impostaMenu([](tk::Menu *m, const QModelIndex &) {
            m->aggiungi(QStringLiteral("check_box"), QStringLiteral("Seleziona"), {});
            m->aggiungi(QStringLiteral("delete"), QStringLiteral("Elimina"), {}, {.distruttiva = true});
        });
        QSignalSpy aperte(b.elenco, &tk::ElencoSchede::aperta);
        QSignalSpy premuti(b.elenco, &tk::ElencoSchede::pulsantePremuto);
        b.elenco->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(b.elenco->hasFocus());
        QCOMPARE(b.elenco->currentIndex().row(), 1);   // the first card, not the header
        QTest::keyClick(b.elenco, Qt::Key_Up);
        QCOMPARE(b.elenco->currentIndex().row(), 1);
        QTest::keyClick(b.elenco, Qt::Key_Down);
        QCOMPARE(b.elenco->currentIndex().row(), 2);
        QTest::keyClick(b.elenco, Qt::Key_Down);
        QCOMPARE(b.elenco->currentIndex().row(), 4);   // over "Febbraio 2025"
        QTest::keyClick(b.elenco, Qt::Key_Down);
        QCOMPARE(b.elenco->currentIndex().row(), 4);
        QTest::keyClick(b.elenco, Qt::Key_Up);
        QCOMPARE(b.elenco->currentIndex().row(), 2);
        QTest::keyClick(b.elenco, Qt::Key_Return);
        QCOMPARE(aperte.size(), 1);
        QCOMPARE(aperte.back().front().toModelIndex().row(), 2);
        QTest::keyClick(b.elenco, Qt::Key_End);
        QCOMPARE(b.elenco->currentIndex().row(), 4);
        QTest::keyClick(b.elenco, Qt::Key_Space);
        QCOMPARE(premuti.size(), 1);
        QCOMPARE(premuti.back()[1].toString(), QStringLiteral("casella"));
        QTest::keyClick(b.elenco, Qt::Key_Home);
        QCOMPARE(b.elenco->currentIndex().row(), 1);

        QTest::keyClick(b.elenco, Qt::Key_Menu);
        tk::Menu *m = b.elenco->menuAperto();
        QVERIFY(m);
        QTRY_VERIFY(m->isVisible());
        // Opened by keyboard, its first entry is already highlighted.
        QVERIFY(m->activeAction());
        QCOMPARE(m->activeAction()->text(), QStringLiteral("Seleziona"));
        QTest::keyClick(m, Qt::Key_Down);
        QCOMPARE(m->activeAction()->text(), QStringLiteral("Elimina"));
        QTest::keyClick(m, Qt::Key_Escape);
        QTRY_VERIFY(!b.elenco->menuAperto() || !b.elenco->menuAperto()->isVisible());
        QTest::keyClick(b.elenco, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(b.elenco->menuAperto() && b.elenco->menuAperto()->isVisible());
        b.elenco->menuAperto()->close();
    }

    // The menu's place for an anchor: under it, right-aligned (a row's menu) or
    // left-aligned (a button's menu, or a point), moved left at the window's right
    // edge, upwards at its bottom.
    void posizioneDelMenu_data()
    {
        QTest::addColumn<QRect>("ancora");
        QTest::addColumn<int>("bordo");
        QTest::addColumn<QPoint>("atteso");
        const int destra = Qt::AlignRight, sinistra = Qt::AlignLeft;
        QTest::newRow("in mezzo") << QRect(400, 200, 40, 40) << destra << QPoint(440 - 150, 240);
        QTest::newRow("bordo destro") << QRect(680, 200, 40, 40) << destra << QPoint(700 - 150, 240);
        QTest::newRow("bordo sinistro") << QRect(100, 200, 40, 40) << destra << QPoint(100, 240);
        QTest::newRow("in fondo") << QRect(400, 440, 40, 40) << destra << QPoint(290, 440 - 80);
        QTest::newRow("a sinistra, in mezzo") << QRect(400, 200, 40, 40) << sinistra << QPoint(400, 240);
        QTest::newRow("a sinistra, bordo destro") << QRect(680, 200, 40, 40) << sinistra << QPoint(700 - 150, 240);
        QTest::newRow("un punto in fondo a destra") << QRect(650, 450, 0, 0) << sinistra << QPoint(700 - 150, 450 - 80);
        QTest::newRow("più alto della finestra") << QRect(400, 200, 40, 40) << sinistra << QPoint(400, 100);
    }
    void posizioneDelMenu()
    {
        QFETCH(QRect, ancora);
        QFETCH(int, bordo);
        QFETCH(QPoint, atteso);
        const QSize dimensione(150, QTest::currentDataTag() == QByteArray("più alto della finestra") ? 450 : 80);
        QCOMPARE(tk::posizioneMenu(dimensione, ancora, QRect(100, 100, 600, 400), Qt::AlignmentFlag(bordo)), atteso);
    }

    // A real row menu at the window's right edge stays inside the window; its
    // "Elimina" is drawn red and "Seleziona" is not, in both themes.
    void menuNellaFinestraConEliminaRosso_data()
    {
        QTest::addColumn<bool>("scuro");
        QTest::newRow("chiaro") << false;
        QTest::newRow("scuro") << true;
    }
    void menuNellaFinestraConEliminaRosso()
    {
        QFETCH(bool, scuro);
        tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
        Banco b(righeEsempio(), {420, 300});
        b.finestra.move(0, 0);
        b.elenco->impostaMenu([](tk::Menu *m, const QModelIndex &) {
            m->aggiungi(QStringLiteral("check_box"), QStringLiteral("Seleziona"), {});
            m->aggiungi(QStringLiteral("delete"), QStringLiteral("Elimina"), {}, {.distruttiva = true, .nome = QStringLiteral("azioneElimina")});
        });
        QTest::mouseClick(b.elenco->viewport(), Qt::LeftButton, {}, b.centro(4, QStringLiteral("menu")));
        tk::Menu *m = b.elenco->menuAperto();
        QVERIFY(m);
        QTRY_VERIFY(m->isVisible());
        const QRect finestra(b.finestra.mapToGlobal(QPoint(0, 0)), b.finestra.size());
        QVERIFY2(finestra.contains(m->geometry()), qPrintable(QStringLiteral("menu %1,%2 %3x%4")
                                                                  .arg(m->x()).arg(m->y()).arg(m->width()).arg(m->height())));
        const QImage img = grabSalvato(m, QStringLiteral("menu_riga_") + (scuro ? "scuro" : "chiaro"));
        QAction *seleziona = m->actions().at(0);
        QAction *elimina = m->findChild<QAction *>(QStringLiteral("azioneElimina"));
        QVERIFY(elimina && tk::Menu::distruttiva(elimina) && !tk::Menu::distruttiva(seleziona));
        // The text part of each entry (right of the icon).
        const auto testo = [&](QAction *a) { return m->actionGeometry(a).adjusted(40, 2, -2, -2); };
        const QColor rosso = tk::tema().errore;
        QVERIFY(quanti(img, testo(elimina), rosso) > 20);
        QCOMPARE(quanti(img, testo(seleziona), rosso), 0);
        m->close();
    }

    // Both themes: card surface, page ground, header in the accent colour, the
    // focus ring on the current card; the grabs are saved to look at.
    void temi_data()
    {
        QTest::addColumn<bool>("scuro");
        QTest::newRow("chiaro") << false;
        QTest::newRow("scuro") << true;
    }
    void temi()
    {
        QFETCH(bool, scuro);
        tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
        std::vector<Scheda> righe = righeEsempio();
        righe[2].selezionata = true;
        righe[2].casella = true;
        righe.push_back({.tipo = Scheda::Tipo::Caricamento});
        Banco b(std::move(righe));
        b.elenco->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(b.elenco->hasFocus());
        QTRY_VERIFY(b.elenco->indicatoreCaricamento()->isVisible());
        const QImage img = grabSalvato(&b.finestra, QStringLiteral("elenco_schede_") + (scuro ? "scuro" : "chiaro"));
        const tk::Tema &t = tk::tema();
        const QPoint origine = b.elenco->viewport()->mapTo(&b.finestra, QPoint(0, 0));
        const QRect r4 = b.elenco->visualRect(b.indice(4)).translated(origine);
        QVERIFY(vicino(img.pixelColor(r4.center().x() + 40, r4.top() + 14), t.superficieCard));
        QVERIFY(vicino(img.pixelColor(2, r4.center().y()), t.sfondoPagina));
        const QRect r3 = b.elenco->visualRect(b.indice(3)).translated(origine);
        QVERIFY(quanti(img, r3.adjusted(0, 10, -r3.width() / 2, -8), t.testoPrimario) > 20);
        // The selected card is tinted, the current one ringed in the primary colour.
        const QRect r2 = b.elenco->visualRect(b.indice(2)).translated(origine);
        QVERIFY(!vicino(img.pixelColor(r2.center().x() + 40, r2.top() + 14), t.superficieCard, 2));
        const QRect r1 = b.elenco->visualRect(b.indice(1)).translated(origine);
        QVERIFY(quanti(img, QRect(r1.left() + 40, r1.top() + 3, r1.width() - 80, 4), t.primario, 30) > 40);
        // Live change: the other theme's colours at the next paint.
        tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Chiaro : tk::ModalitaTema::Scuro, tk::Animato::No);
        const QImage dopo = grabSalvato(&b.finestra, QStringLiteral("elenco_schede_cambio_") + (scuro ? "chiaro" : "scuro"));
        QVERIFY(vicino(dopo.pixelColor(r4.center().x() + 40, r4.top() + 14), tk::tema().superficieCard));
    }

    // The floating button covers the bottom of the list: with the room kept, the
    // last row scrolls fully above it; without, its menu stays under the button.
    void spazioPerIlPulsanteFlottante_data()
    {
        QTest::addColumn<bool>("spazio");
        QTest::addColumn<int>("righe");
        QTest::newRow("lunga, con spazio") << true << 30;
        QTest::newRow("lunga, senza spazio") << false << 30;
        QTest::newRow("corta, con spazio") << true << 5;
    }
    void spazioPerIlPulsanteFlottante()
    {
        QFETCH(bool, spazio);
        QFETCH(int, righe);
        struct Pagina : tk::Pagina {
            tk::ElencoSchede *elenco = conserva(new tk::ElencoSchede);
            void costruisci(QWidget *area) override
            {
                auto *l = new QVBoxLayout(area);
                l->setContentsMargins(0, 0, 0, 0);
                l->addWidget(elenco);
                pulsanteFlottante()->imposta(QStringLiteral("add"), QStringLiteral("Nuovo"), [] {});
                pulsanteFlottante()->impostaEtichetta(QStringLiteral("Nuovo"));
                impostaPulsanteFlottanteVisibile(true);
            }
        };
        QWidget finestra;
        auto *nav = new tk::Navigatore(&finestra);
        auto *l = new QVBoxLayout(&finestra);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(nav);
        auto *pagina = new Pagina;
        auto *modello = new tk::ModelloSchedeFisse(pagina);
        std::vector<Scheda> v;
        for (int i = 0; i < righe; ++i)
            v.push_back(card(QStringLiteral("Riga %1").arg(i), i, {menu()}));
        modello->imposta(std::move(v));
        pagina->elenco->impostaModello(modello);
        pagina->elenco->impostaSpazioPulsanteFlottante(spazio);
        nav->push(pagina);
        finestra.resize(420, 600);
        finestra.show();
        QVERIFY(QTest::qWaitForWindowExposed(&finestra));
        QTRY_VERIFY(pagina->pulsanteFlottante()->isVisible());
        QCoreApplication::processEvents();
        tk::ElencoSchede *e = pagina->elenco;
        e->verticalScrollBar()->setValue(e->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        const QModelIndex ultimo = modello->index(righe - 1);
        const QRect menuUltimo = e->rettangoloPulsante(ultimo, QStringLiteral("menu"));
        const QRect fab = pagina->pulsanteFlottante()->geometry();
        const QRect menuInPagina(e->viewport()->mapTo(pagina, menuUltimo.topLeft()), menuUltimo.size());
        QCOMPARE(menuInPagina.intersects(fab), !spazio);
        if (spazio)   // a short list does not scroll for nothing
            QCOMPARE(e->verticalScrollBar()->maximum() > 0, righe > 5);
    }

    // The fault: a list that fits its view only without the room for the button
    // showed and hid its scroll bar for ever, and the window hung.
    void guasto_spazioAlLimiteFacevaOscillareLaBarra()
    {
        std::vector<Scheda> v;
        for (int i = 0; i < 6; ++i)
            v.push_back(card(QStringLiteral("Riga %1").arg(i), i, {menu()}));
        Banco b(std::move(v));
        const int contenuto = b.elenco->visualRect(b.indice(5)).bottom() + 1 + b.elenco->verticalScrollBar()->value();
        b.elenco->impostaSpazioPulsanteFlottante(true);
        struct Conta : QObject {
            int n = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                n += e->type() == QEvent::Show || e->type() == QEvent::Hide;
                return false;
            }
        } conta;
        b.elenco->verticalScrollBar()->installEventFilter(&conta);
        b.finestra.resize(b.finestra.width(), contenuto + b.elenco->spazioInferiore() / 2);
        // Bounded rounds: with the fault the queue never empties.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QVERIFY2(conta.n <= 2, qPrintable(QString::number(conta.n)));
        QVERIFY(b.elenco->verticalScrollBar()->maximum() > 0);
    }

    // Rows that fit only without the room: the list settles, its bar reaching the
    // room (it once showed and hid its scroll bar at every pass, for ever).
    void guasto_spazioSenzaOscillare()
    {
        std::vector<Scheda> v;
        for (int i = 0; i < 4; ++i)
            v.push_back(card(QStringLiteral("Riga %1").arg(i), i));
        Banco b(std::move(v));
        tk::ElencoSchede *e = b.elenco;
        const int righe = e->visualRect(b.indice(3)).bottom() + 1;
        b.finestra.resize(420, righe + e->frameWidth() * 2 + 20);
        e->impostaSpazioPulsanteFlottante(true);
        QVERIFY(e->spazioInferiore() > 40);
        struct Contatore : QObject {
            int ridimensionamenti = 0;
            bool eventFilter(QObject *, QEvent *ev) override
            {
                ridimensionamenti += ev->type() == QEvent::Resize;
                return false;
            }
        } contatore;
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        e->installEventFilter(&contatore);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(contatore.ridimensionamenti, 0);
        QCOMPARE(e->verticalScrollBar()->maximum(), righe + e->spazioInferiore() - e->viewport()->height());
        QVERIFY(e->verticalScrollBar()->isVisible());
    }

    // On a wide window the cards keep the theme's column width, centred.
    void colonnaCentrata()
    {
        Banco b(righeEsempio(), {1900, 500});
        const tk::DelegatoSchede::Disposizione d = b.elenco->delegato()->disponi(
            tk::DelegatoSchede::schedaDi(b.indice(1)), b.elenco->visualRect(b.indice(1)), b.elenco->font());
        QCOMPARE(int(d.carta.width()), tk::tema().larghezzaColonna);
        const int centro = b.elenco->viewport()->width() / 2;
        QVERIFY(std::abs(int(d.carta.center().x()) - centro) <= 1);
        QVERIFY(b.elenco->rettangoloPulsante(b.indice(1), QStringLiteral("menu")).right() <= d.carta.right());
    }

    // 100,000 rows: the first screen is painted at once from the rows in sight,
    // with no widget per row.
    void centomilaRighe_data()
    {
        QTest::addColumn<bool>("uniformi");
        QTest::newRow("altezze uniformi") << true;
        QTest::newRow("con intestazioni") << false;
    }
    void centomilaRighe()
    {
        QFETCH(bool, uniformi);
        QWidget finestra;
        auto *l = new QVBoxLayout(&finestra);
        auto *e = new tk::ElencoSchede;
        l->addWidget(e);
        ModelloGrande modello(100000);
        e->impostaAltezzeUniformi(uniformi);
        e->impostaModello(&modello);
        finestra.resize(420, 700);
        finestra.show();
        QVERIFY(QTest::qWaitForWindowExposed(&finestra));
        const QImage img = e->viewport()->grab().toImage();
        // Only the rows in sight (and the first, measured) were made; rows of their own
        // heights are each measured once, not at every layout.
        QVERIFY2(modello.fatte < (uniformi ? 1000 : 2 * 100000), qPrintable(QString::number(modello.fatte)));
        QVERIFY(e->visualRect(modello.index(1)).intersects(e->viewport()->rect()));
        QVERIFY(!img.isNull());
        QVERIFY(finestra.findChildren<QWidget *>().size() < 20);
        e->verticalScrollBar()->setValue(e->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        QVERIFY(e->indexAt(QPoint(e->viewport()->width() / 2, e->viewport()->height() - 20)).row() > 99000);
        QVERIFY(finestra.findChildren<QWidget *>().size() < 20);
        e->setModel(nullptr);
    }
};

QTEST_MAIN(TestElencoSchede)
#include "tst_elenco_schede.moc"
