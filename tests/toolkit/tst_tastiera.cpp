// The keyboard on every page: a page that opens takes the focus, so that Esc and
// the keys act at once; Tab follows the screen (title bar, content in reading
// order, floating button, bottom bar) whatever the order the widgets were made in;
// a list card's buttons and an expandable section's header are Tab stops.
#include "../supporto/finestra_prova.h"
#include "../supporto/tastiera_prova.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/sezione_espandibile.h"
#include "toolkit/tk.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

using prova::Finestra;
using prova::PaginaVuota;

QPushButton *pulsante(const QString &nome)
{
    auto *b = tk::pulsante(nome);
    b->setObjectName(nome);
    return b;
}

// A page whose widgets are made out of reading order: a field kept from the
// constructor that stands low, the title bar's action configured at each build,
// a row of two buttons, a grid filled column by column, the floating button and
// a bottom bar.
class PaginaDisordinata : public tk::Pagina
{
public:
    PaginaDisordinata()
    {
        m_basso = conserva(new QLineEdit);
        m_basso->setObjectName(QStringLiteral("campoBasso"));
        impostaBarraInferiore([] {
            auto *b = new tk::BarraNavigazione;
            b->setObjectName(QStringLiteral("barraInferiore"));
            b->aggiungi(QStringLiteral("home"), QStringLiteral("Home"));
            b->aggiungi(QStringLiteral("list"), QStringLiteral("Lista"));
            return b;
        }());
    }

protected:
    void costruisci(QWidget *area) override
    {
        barraTitolo()->impostaTitolo(QStringLiteral("Disordinata"));
        barraTitolo()->impostaIndietro(tk::BarraTitolo::Indietro::Sempre);
        barraTitolo()->impostaAzioni({{.icona = QStringLiteral("info"), .suggerimento = QStringLiteral("Info"), .azione = [] {}},
                                      {.testo = QStringLiteral("Salvato ✓")}});   // a status: no stop
        pulsanteFlottante()->imposta(QStringLiteral("add"), QStringLiteral("Aggiungi"), [] {});
        pulsanteFlottante()->setObjectName(QStringLiteral("fab"));
        auto *col = new QVBoxLayout(area);
        auto *alto = new QLineEdit;
        alto->setObjectName(QStringLiteral("campoAlto"));
        auto *riga = new QHBoxLayout;
        QPushButton *destra = pulsante(QStringLiteral("destra"));   // made first, stands right
        riga->addWidget(pulsante(QStringLiteral("sinistra")));
        riga->addWidget(destra);
        auto *griglia = new QGridLayout;
        griglia->addWidget(pulsante(QStringLiteral("r0c1")), 0, 1);
        griglia->addWidget(pulsante(QStringLiteral("r1c0")), 1, 0);
        griglia->addWidget(pulsante(QStringLiteral("r0c0")), 0, 0);
        auto *sezione = new tk::SezioneEspandibile({.titolo = QStringLiteral("Dettagli")});
        sezione->setObjectName(QStringLiteral("sezione"));
        col->addWidget(alto);
        col->addLayout(riga);
        col->addLayout(griglia);
        col->addWidget(sezione);
        col->addWidget(m_basso);
        col->addStretch();
    }

private:
    QLineEdit *m_basso;
};

// Two faces, each laying out one of two retained fields (a login face and a home).
class PaginaDueFacce : public tk::Pagina
{
public:
    PaginaDueFacce()
    {
        m_accesso = conserva(new QLineEdit);
        m_accesso->setObjectName(QStringLiteral("campoAccesso"));
        m_home = conserva(new QLineEdit);
        m_home->setObjectName(QStringLiteral("campoHome"));
    }
    bool home = true;
    QLineEdit *m_accesso, *m_home;

protected:
    void costruisci(QWidget *area) override
    {
        barraTitolo()->impostaIndietro(tk::BarraTitolo::Indietro::Sempre);
        auto *col = new QVBoxLayout(area);
        col->addWidget(home ? m_home : m_accesso);
        col->addStretch();
    }
};

// The cards of a warehouse: a button "Presta" (disabled when nothing is free) and the menu.
std::vector<tk::Scheda> carteConPulsanti()
{
    std::vector<tk::Scheda> r;
    for (int i = 0; i < 3; ++i)
        r.push_back({.chiave = i,
                     .titolo = QStringLiteral("Articolo %1").arg(i),
                     .pulsanti = {{.id = QStringLiteral("presta"), .tipo = tk::PulsanteScheda::Tipo::Tonale,
                                   .testo = QStringLiteral("Presta"), .abilitato = i != 1},
                                  {.tipo = tk::PulsanteScheda::Tipo::Menu}}});
    return r;
}

class PaginaElenco : public tk::Pagina
{
public:
    PaginaElenco()
    {
        modello = new tk::ModelloSchedeFisse(this);
        modello->imposta(carteConPulsanti());
        elenco = conserva(new tk::ElencoSchede);
        elenco->setObjectName(QStringLiteral("elenco"));
        elenco->impostaModello(modello);
        elenco->impostaMenu([](tk::Menu *m, const QModelIndex &) { m->aggiungi(QStringLiteral("delete"), QStringLiteral("Elimina")); });
    }
    tk::ModelloSchedeFisse *modello;
    tk::ElencoSchede *elenco;

protected:
    void costruisci(QWidget *area) override
    {
        barraTitolo()->impostaTitolo(QStringLiteral("Magazzino"));
        barraTitolo()->impostaIndietro(tk::BarraTitolo::Indietro::Sempre);
        auto *col = new QVBoxLayout(area);
        auto *cerca = new QLineEdit;
        cerca->setObjectName(QStringLiteral("cerca"));
        col->addWidget(cerca);
        col->addWidget(elenco, 1);
    }
};

void esc(QWidget *finestra)
{
    QTest::keyClick(finestra->windowHandle(), Qt::Key_Escape);
}

} // namespace

class TestTastiera : public QObject
{
    Q_OBJECT

private slots:
    void init() { tk::GestoreTema::impostaAnimazioni(false); }

    // A page pushed while the focus is nowhere a key acts from takes it: Esc goes
    // back at once, Tab starts at its first control.
    void paginaApertaPrendeIlFocus_data()
    {
        QTest::addColumn<QString>("fuoco");
        QTest::newRow("nessun widget") << "nessuno";
        QTest::newRow("la finestra") << "finestra";
        QTest::newRow("un widget fuori dalle pagine") << "fuori";
        QTest::newRow("la pagina sotto") << "pagina";
        QTest::newRow("un dialogo chiuso dopo il cambio di pagina") << "dialogo";
    }
    void paginaApertaPrendeIlFocus()
    {
        QFETCH(QString, fuoco);
        Finestra f;
        auto *fuori = new QWidget(&f.w);   // as the engine's view that holds the host's focus
        fuori->setFocusPolicy(Qt::ClickFocus);
        fuori->setGeometry(0, 0, 1, 1);
        fuori->show();
        auto *seconda = new PaginaDisordinata;
        if (fuoco == QLatin1String("nessuno")) {
            if (QWidget *w = QApplication::focusWidget())
                w->clearFocus();
            QVERIFY(!QApplication::focusWidget());
        } else if (fuoco == QLatin1String("finestra")) {
            f.w.setFocus();
        } else if (fuoco == QLatin1String("fuori")) {
            fuori->setFocus();
        } else {
            f.pagina->campo->setFocus();
        }
        QPointer<tk::Dialogo> d;
        if (fuoco == QLatin1String("dialogo")) {
            // A busy dialog over the page, which is replaced meanwhile (a login giving
            // way to the home).
            d = new tk::Dialogo({.titolo = QStringLiteral("Attendere...")});
            d->mostra(f.pagina);
            QTRY_VERIFY(d->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == d);
            f.nav->push(new PaginaVuota);
            f.nav->sostituisci(seconda);
            d->chiudi();
        } else {
            f.nav->push(seconda);
        }
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(seconda));
        const int profondita = f.nav->profondita();
        esc(&f.w);
        QTRY_COMPARE(f.nav->profondita(), profondita - 1);
        // The page below has the focus again, for the next Esc or Tab.
        QVERIFY(fuocoInPagina(f.nav->cima()));
    }

    // A dialog whose page was rebuilt away gives the focus back to the page: Esc
    // then goes back at once.
    void dialogoChiusoRidaIlFocusAllaPagina()
    {
        Finestra f;
        auto *seconda = new PaginaDisordinata;
        f.nav->push(seconda);
        QLineEdit *alto = seconda->findChild<QLineEdit *>(QStringLiteral("campoAlto"));
        alto->setFocus();
        auto *d = new tk::Dialogo({.titolo = QStringLiteral("Info")});
        d->mostra(seconda);
        seconda->ricostruisciOra();   // the field it came from goes
        d->chiudi();
        QTRY_VERIFY(fuocoInPagina(seconda));
        esc(&f.w);
        QTRY_COMPARE(f.nav->profondita(), 1);
    }

    // Tab follows the screen: the title bar, then the content top to bottom and left
    // to right, the floating button, the bottom bar; Shift+Tab the other way.
    void tabSegueLoSchermo()
    {
        Finestra f;
        auto *p = new PaginaDisordinata;
        f.nav->push(p);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(p));
        const QStringList atteso = {"tkIndietro", "tkAzione0", "campoAlto", "sinistra", "destra", "r0c0", "r0c1",
                                    "r1c0", "sezione", "campoBasso", "fab", "barraInferiore#0",
                                    "barraInferiore#1"};
        QCOMPARE(prova::giroTab().join(' '), atteso.join(' '));
        // After a rebuild, the same order.
        p->ricostruisciOra();
        p->setFocus();
        QCOMPARE(prova::giroTab().join(' '), atteso.join(' '));
        // Backwards from the first stop: the bottom bar, then up.
        QCOMPARE(prova::nomeDelFuoco(), QStringLiteral("tkIndietro"));
        QTest::keyClick(f.w.windowHandle(), Qt::Key_Backtab);
        QCOMPARE(prova::nomeDelFuoco(), QStringLiteral("barraInferiore#1"));
        QTest::keyClick(f.w.windowHandle(), Qt::Key_Backtab);
        QCOMPARE(prova::nomeDelFuoco(), QStringLiteral("barraInferiore#0"));
        QTest::keyClick(f.w.windowHandle(), Qt::Key_Backtab);
        QCOMPARE(prova::nomeDelFuoco(), QStringLiteral("fab"));
    }

    // A retained widget the current build leaves out is neither shown nor a Tab stop,
    // from the first build on (it stood at the page's corner and came after the bottom
    // bar); laid out again, it shows.
    void conservatoFuoriDalleFacce()
    {
        Finestra f;
        auto *p = new PaginaDueFacce;
        f.nav->push(p);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(p));
        QVERIFY(!p->m_accesso->isVisible());
        QCOMPARE(prova::giroTab().join(' '), QStringLiteral("tkIndietro campoHome"));
        p->home = false;
        p->ricostruisciOra();
        p->setFocus();
        QVERIFY(p->m_accesso->isVisible() && !p->m_home->isVisible());
        QCOMPARE(prova::giroTab().join(' '), QStringLiteral("tkIndietro campoAccesso"));
    }

    // An expandable section's header: a Tab stop showing the ring, opened and closed
    // by Space and Return.
    void sezioneDaTastiera()
    {
        Finestra f;
        auto *p = new PaginaDisordinata;
        f.nav->push(p);
        auto *s = p->findChild<tk::SezioneEspandibile *>(QStringLiteral("sezione"));
        QVERIFY(s && !s->aperta());
        const QImage senza = s->intestazione()->grab().toImage();
        s->intestazione()->setFocus(Qt::TabFocusReason);
        QCOMPARE(senza.size(), s->intestazione()->grab().toImage().size());
        QVERIFY(senza != s->intestazione()->grab().toImage());   // the ring
        QTest::keyClick(f.w.windowHandle(), Qt::Key_Space);
        QVERIFY(s->aperta());
        QTest::keyClick(f.w.windowHandle(), Qt::Key_Return);
        QVERIFY(!s->aperta());
    }

    // Tab goes from a card along its enabled buttons, then out of the list; Space
    // presses the button that has the focus; Shift+Tab comes back to the last one.
    void pulsantiDelleCarteDaTastiera()
    {
        Finestra f;
        auto *p = new PaginaElenco;
        f.nav->push(p);
        QSignalSpy premuti(p->elenco, &tk::ElencoSchede::pulsantePremuto);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(p));
        QCOMPARE(prova::giroTab().join(' '), QStringList({"tkIndietro", "cerca", "elenco", "elenco#presta", "elenco#menu"}).join(' '));
        // Back on the list's first card's "Presta".
        QTest::keyClick(f.w.windowHandle(), Qt::Key_Backtab);   // from the back arrow: round to the menu
        QCOMPARE(prova::nomeDelFuoco(), QStringLiteral("elenco#menu"));
        QTest::keyClick(f.w.windowHandle(), Qt::Key_Backtab);
        QCOMPARE(prova::nomeDelFuoco(), QStringLiteral("elenco#presta"));
        QTest::keyClick(f.w.windowHandle(), Qt::Key_Space);
        QCOMPARE(premuti.size(), 1);
        QCOMPARE(premuti.at(0).at(0).value<QModelIndex>().row(), 0);
        QCOMPARE(premuti.at(0).at(1).toString(), QStringLiteral("presta"));
        // The next card, "Presta" disabled: only its menu.
        QTest::keyClick(f.w.windowHandle(), Qt::Key_Down);
        QCOMPARE(prova::nomeDelFuoco(), QStringLiteral("elenco"));
        QCOMPARE(p->elenco->currentIndex().row(), 1);
        QTest::keyClick(f.w.windowHandle(), Qt::Key_Tab);
        QCOMPARE(prova::nomeDelFuoco(), QStringLiteral("elenco#menu"));
        // Return on the menu button opens the row's menu with its first entry highlighted.
        QTest::keyClick(f.w.windowHandle(), Qt::Key_Return);
        QTRY_VERIFY(p->elenco->menuAperto() && p->elenco->menuAperto()->isVisible());
        QVERIFY(p->elenco->menuAperto()->activeAction());
        p->elenco->menuAperto()->close();
        QCOMPARE(premuti.size(), 1);
    }

private:
    static bool fuocoInPagina(tk::Pagina *p)
    {
        QWidget *f = QApplication::focusWidget();
        return p && f && (f == p || p->isAncestorOf(f));
    }
};

QTEST_MAIN(TestTastiera)
#include "tst_tastiera.moc"
