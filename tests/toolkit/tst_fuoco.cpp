// Where the keyboard focus goes: back to the control that opened a page, a dialog, a
// sheet or the drawer when it closes (or to what a rebuild made in its place, or to
// the nearest control when it is gone); kept on a control whose value change rebuilt
// the page; a focused control scrolled wholly into sight.
#include "toolkit/elenco_schede.h"
#include "toolkit/tk.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A page with every kind of opener: a title bar action, a button in a scrolling
// column (made again by every build), the cards of a list (retained) and the
// floating button.
class PaginaApritori : public tk::Pagina
{
public:
    PaginaApritori()
    {
        elenco = conserva(new tk::ElencoSchede);
        elenco->setObjectName(QStringLiteral("elenco"));
        elenco->impostaModello(&modello);
        elenco->setMinimumHeight(300);
        riempi(5);
    }
    void riempi(int n, int senza = -1)
    {
        std::vector<tk::Scheda> righe;
        for (int i = 0; i < n; ++i) {
            if (i == senza)
                continue;
            tk::Scheda s;
            s.chiave = i;
            s.titolo = QStringLiteral("Riga %1").arg(i);
            s.pulsanti = {{.id = QStringLiteral("presta"), .tipo = tk::PulsanteScheda::Tipo::Tonale, .testo = QStringLiteral("Presta")},
                          {.id = QStringLiteral("elimina"), .icona = QStringLiteral("delete")}};
            righe.push_back(s);
        }
        modello.imposta(std::move(righe));
    }

    QWidget *contenuto() const { return area(); }
    tk::ElencoSchede *elenco;
    tk::ModelloSchedeFisse modello;
    bool conPulsante = true;
    bool conMenu = true, conSalva = false;   // the title bar's actions
    int valore = 4;

protected:
    void costruisci(QWidget *area) override
    {
        barraTitolo()->impostaTitolo(QStringLiteral("Apritori"));
        std::vector<tk::AzioneBarra> azioni;
        if (conSalva)
            azioni.push_back({.icona = QStringLiteral("save"), .suggerimento = QStringLiteral("Salva"), .azione = [] {}});
        if (conMenu)
            azioni.push_back({.icona = QStringLiteral("menu"), .suggerimento = QStringLiteral("Menu"), .azione = [] {}});
        barraTitolo()->impostaAzioni(std::move(azioni));
        pulsanteFlottante()->imposta(QStringLiteral("add"), QStringLiteral("Aggiungi"), [] {});
        auto *col = tk::colonnaScorrevole(area, QStringLiteral("colonna"));
        auto *prima = tk::pulsante(QStringLiteral("Prima"));
        prima->setObjectName(QStringLiteral("prima"));
        col->addWidget(prima);
        if (conPulsante) {
            auto *b = tk::pulsante(QStringLiteral("Apri"));
            b->setObjectName(QStringLiteral("apri"));
            col->addWidget(b);
        }
        auto *cursore = new QSlider(Qt::Horizontal);
        cursore->setObjectName(QStringLiteral("cursore"));
        cursore->setRange(1, 12);
        cursore->setValue(valore);
        // A value change rebuilds the page, as the score settings do.
        connect(cursore, &QSlider::valueChanged, this, [this](int v) {
            valore = v;
            ricostruisci();
        });
        col->addWidget(cursore);
        auto *dopo = tk::pulsante(QStringLiteral("Dopo"));
        dopo->setObjectName(QStringLiteral("dopo"));
        col->addWidget(dopo);
        col->addWidget(elenco);
    }
};

QWidget *fuoco() { return QApplication::focusWidget(); }

QString descrivi(QWidget *w)
{
    if (!w)
        return QStringLiteral("(nessuno)");
    QString n = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (auto *e = qobject_cast<tk::ElencoSchede *>(w))
        n += QStringLiteral("[%1]#%2").arg(e->currentIndex().row()).arg(e->pulsanteConFocus());
    return n;
}

} // namespace

class TstFuoco : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_finestra;
    tk::Navigatore *m_nav = nullptr;

    PaginaApritori *apri()
    {
        m_finestra = std::make_unique<QWidget>();
        m_finestra->resize(800, 700);
        m_nav = new tk::Navigatore(m_finestra.get());
        auto *l = new QVBoxLayout(m_finestra.get());
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(m_nav);
        auto *p = new PaginaApritori;
        m_nav->push(p);
        m_finestra->show();
        QApplication::setActiveWindow(m_finestra.get());
        if (!QTest::qWaitForWindowExposed(m_finestra.get()))
            return nullptr;
        return p;
    }

    // The focus on the opener as a keyboard user leaves it there.
    static bool metti(PaginaApritori *p, const QString &apritore)
    {
        if (apritore == QLatin1String("azione della barra")) {
            p->barraTitolo()->pulsantiAzione().front()->setFocus(Qt::TabFocusReason);
        } else if (apritore == QLatin1String("pulsante flottante")) {
            p->pulsanteFlottante()->setFocus(Qt::TabFocusReason);
        } else if (apritore.startsWith(QLatin1String("elenco"))) {
            p->elenco->setFocus(Qt::TabFocusReason);
            p->elenco->setCurrentIndex(p->modello.index(2));
            QTest::keyClick(p->elenco, Qt::Key_Tab);   // onto the card's "Presta"
            return p->elenco->pulsanteConFocus() == QLatin1String("presta");
        } else if (auto *b = p->contenuto()->findChild<QPushButton *>(QStringLiteral("apri"))) {
            b->setFocus(Qt::TabFocusReason);
        }
        return fuoco() && fuoco() != p;
    }

    // What happens to the page while the thing it opened is shown.
    static void intanto(PaginaApritori *p, const QString &apritore)
    {
        if (apritore == QLatin1String("pulsante rifatto")) {
            p->ricostruisciOra();
        } else if (apritore == QLatin1String("pulsante tolto")) {
            p->conPulsante = false;
            p->ricostruisciOra();
        } else if (apritore == QLatin1String("elenco ricaricato")) {
            p->riempi(6);   // a reload: the same rows and one more
        } else if (apritore == QLatin1String("elenco, riga tolta")) {
            p->riempi(5, 2);   // the row that opened it deleted
        }
    }

    // Opens `cosa` from the focused opener; the widget that then holds the focus.
    QPointer<QWidget> mostra(PaginaApritori *p, const QString &cosa)
    {
        if (cosa == QLatin1String("pagina")) {
            m_nav->push(new PaginaApritori);
        } else if (cosa == QLatin1String("dialogo")) {
            auto *d = new tk::Dialogo({.titolo = QStringLiteral("Conferma")});
            d->aggiungiAzione(QStringLiteral("Annulla"));
            d->aggiungiAzione(QStringLiteral("Ok"), tk::Dialogo::Ruolo::Primaria);
            d->mostra(p);
        } else if (cosa == QLatin1String("foglio")) {
            auto *f = new tk::FoglioInferiore({.titolo = QStringLiteral("Scegli")});
            f->contenuto()->addWidget(tk::pulsante(QStringLiteral("Una")));
            f->mostra(p);
        } else {
            tk::Drawer::apri(p, {.lato = tk::Drawer::Lato::Destro},
                             [](QWidget *pannello) { (new QVBoxLayout(pannello))->addWidget(tk::pulsante(QStringLiteral("Voce"))); });
        }
        return fuoco();
    }

private slots:
    void initTestCase()
    {
        tk::GestoreTema::impostaAnimazioni(false);
        tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);   // the style and its filters
    }
    void cleanup()
    {
        m_finestra.reset();
        m_nav = nullptr;
    }

    // Every close gives the focus back to what opened it: opener × what it opened.
    void chiusuraRidaIlFuocoAllApritore_data()
    {
        QTest::addColumn<QString>("apritore");
        QTest::addColumn<QString>("cosa");
        QTest::addColumn<QString>("atteso");   // the widget, a list as elenco[row]#button
        const QList<std::pair<QString, QString>> apritori = {
            {QStringLiteral("azione della barra"), QString()},
            {QStringLiteral("pulsante"), QStringLiteral("apri")},
            {QStringLiteral("pulsante rifatto"), QStringLiteral("apri")},
            {QStringLiteral("pulsante tolto"), QStringLiteral("cursore")},   // the nearest control
            {QStringLiteral("pulsante flottante"), QStringLiteral("tkPulsanteFlottante")},
            {QStringLiteral("elenco"), QStringLiteral("elenco[2]#presta")},
            {QStringLiteral("elenco ricaricato"), QStringLiteral("elenco[2]#presta")},
            {QStringLiteral("elenco, riga tolta"), QStringLiteral("elenco[2]#presta")},   // the next card, its button
        };
        for (const QString &cosa : {QStringLiteral("pagina"), QStringLiteral("dialogo"), QStringLiteral("foglio"), QStringLiteral("drawer")})
            for (const auto &[apritore, atteso] : apritori)
                QTest::newRow(qPrintable(apritore + QStringLiteral(" x ") + cosa)) << apritore << cosa << atteso;
    }
    void chiusuraRidaIlFuocoAllApritore()
    {
        QFETCH(QString, apritore);
        QFETCH(QString, cosa);
        QFETCH(QString, atteso);
        PaginaApritori *p = apri();
        QVERIFY(p);
        QVERIFY2(metti(p, apritore), qPrintable(descrivi(fuoco())));
        QPointer<QWidget> aperto = fuoco();
        const QPointer<QWidget> dentro = mostra(p, cosa);
        QVERIFY2(dentro && dentro != aperto, qPrintable(descrivi(dentro)));
        intanto(p, apritore);
        QTest::keyClick(fuoco(), Qt::Key_Escape);
        QTRY_VERIFY(!tk::Overlay::di(m_finestra.get())->modaleInCima() && m_nav->profondita() == 1);
        if (atteso.isEmpty())
            QCOMPARE(fuoco(), static_cast<QWidget *>(p->barraTitolo()->pulsantiAzione().front()));
        else
            QCOMPARE(descrivi(fuoco()), atteso);
        // The list's current card is the one the focus went back to.
        if (apritore == QLatin1String("elenco ricaricato") || apritore == QLatin1String("elenco, riga tolta"))
            QCOMPARE(p->elenco->currentIndex().data(tk::ModelloSchede::RuoloChiave).toInt(),
                     apritore.contains(QLatin1String("tolta")) ? 3 : 2);
    }

    // A control that rebuilds its page when its value changes keeps the focus: arrow
    // steps one after another, and Tab goes on from it.
    void controlloCheRicostruisceTieneIlFuoco()
    {
        PaginaApritori *p = apri();
        QVERIFY(p);
        auto *cursore = p->contenuto()->findChild<QSlider *>(QStringLiteral("cursore"));
        QVERIFY(cursore);
        cursore->setFocus(Qt::TabFocusReason);
        for (int passo = 1; passo <= 3; ++passo) {
            QTest::keyClick(fuoco(), Qt::Key_Right);
            QTRY_COMPARE(p->valore, 4 + passo);
            QTRY_VERIFY(p->contenuto()->isAncestorOf(fuoco()));
            QCOMPARE(descrivi(fuoco()), QStringLiteral("cursore"));
        }
        // Keys typed faster than the rebuild: each acts.
        QTest::keyClick(fuoco(), Qt::Key_Left);
        QTest::keyClick(fuoco(), Qt::Key_Left);
        QTRY_COMPARE(p->valore, 5);
        QTRY_COMPARE(descrivi(fuoco()), QStringLiteral("cursore"));
        QTest::keyClick(fuoco(), Qt::Key_Tab);
        QCOMPARE(descrivi(fuoco()), QStringLiteral("dopo"));
    }

    // A focused title bar action that a rebuild's new set of actions drops handed the focus
    // by Tab to the next stop (a bottom bar's first item): the same action in the new set
    // takes it, else the content's first stop.
    void azioneConIlFuocoCheVa_data()
    {
        QTest::addColumn<bool>("resta");
        QTest::addColumn<QString>("dopo");
        QTest::newRow("resta, un'altra prima") << true << QStringLiteral("tkAzione1");
        QTest::newRow("va") << false << QStringLiteral("prima");
    }
    void azioneConIlFuocoCheVa()
    {
        QFETCH(bool, resta);
        QFETCH(QString, dopo);
        PaginaApritori *p = apri();
        QVERIFY(p);
        QToolButton *menu = p->barraTitolo()->pulsantiAzione().value(0);
        QVERIFY(menu);
        menu->setFocus(Qt::TabFocusReason);
        p->conSalva = resta;
        p->conMenu = resta;
        p->ricostruisci();
        QTRY_COMPARE(descrivi(fuoco()), dopo);
        if (resta)
            QCOMPARE(static_cast<QToolButton *>(fuoco())->toolTip(), QStringLiteral("Menu"));
        // Tab goes on from there.
        QTest::keyClick(fuoco(), Qt::Key_Tab);
        QCOMPARE(descrivi(fuoco()), resta ? QStringLiteral("prima") : QStringLiteral("apri"));
    }

    // A focused control is scrolled wholly into sight, a field's frame and label too.
    void controlloConIlFuocoTuttoInVista_data()
    {
        QTest::addColumn<int>("motivo");
        QTest::newRow("Tab") << int(Qt::TabFocusReason);
        QTest::newRow("ridato dopo un dialogo") << int(Qt::PopupFocusReason);
        QTest::newRow("dopo una ricostruzione") << int(Qt::OtherFocusReason);
    }
    void controlloConIlFuocoTuttoInVista()
    {
        QFETCH(int, motivo);
        m_finestra = std::make_unique<QWidget>();
        m_finestra->resize(400, 300);
        auto *sa = tk::scorrimento(new QWidget, Qt::Vertical, m_finestra.get());
        sa->setGeometry(0, 0, 400, 300);
        auto *col = new QVBoxLayout(sa->widget());
        col->setSpacing(0);
        auto *prima = new QPushButton(QStringLiteral("Prima"));
        col->addWidget(prima);
        for (int i = 0; i < 30; ++i)
            col->addWidget(tk::etichetta(QStringLiteral("Riga %1").arg(i)));
        auto *campo = new tk::CampoTesto(QStringLiteral("Telefono"));
        campo->setObjectName(QStringLiteral("telefono"));
        col->addWidget(campo);
        col->addSpacing(600);
        m_finestra->show();
        QApplication::setActiveWindow(m_finestra.get());
        QVERIFY(QTest::qWaitForWindowActive(m_finestra.get()));
        // The field's top at the view's bottom edge: little of it shows.
        QTRY_VERIFY(campo->y() > sa->viewport()->height());
        const int y = campo->y() - sa->viewport()->height() + 12;
        sa->verticalScrollBar()->setValue(y);
        QCOMPARE(sa->verticalScrollBar()->value(), y);
        prima->setFocus(Qt::MouseFocusReason);   // (a press: the view stays where it is)
        QCOMPARE(sa->verticalScrollBar()->value(), y);
        campo->editor()->setFocus(Qt::FocusReason(motivo));
        const auto inVista = [&] {
            const QRect r(campo->mapTo(sa->viewport(), QPoint(0, 0)), campo->size());
            return sa->viewport()->rect().contains(r);
        };
        QTRY_VERIFY2(inVista(), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6 focus %7")
                                               .arg(campo->mapTo(sa->viewport(), QPoint(0, 0)).x())
                                               .arg(campo->mapTo(sa->viewport(), QPoint(0, 0)).y())
                                               .arg(campo->width()).arg(campo->height())
                                               .arg(sa->viewport()->width()).arg(sa->viewport()->height())
                                               .arg(campo->editor()->hasFocus())));
    }
};

QTEST_MAIN(TstFuoco)
#include "tst_fuoco.moc"
