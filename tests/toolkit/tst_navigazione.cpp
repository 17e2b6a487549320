// Navigation stack, back action, page rebuilds and the page view.
#include "toolkit/tk.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <giri_prova.h>

namespace {

class PaginaProva : public tk::Pagina
{
public:
    // Each counter counts calls to one lifecycle hook or to richiestaIndietro, so the tests can
    // check how many times the navigator drove each one; consentiIndietro decides how a back
    // request is answered.
    explicit PaginaProva(QString nome = {}) : nome(std::move(nome)) {}
    QString nome;
    int costruzioni = 0;
    int impostazioni = 0;
    int eliminazioni = 0;
    int richiesteIndietro = 0;
    bool consentiIndietro = true;

    // Every back request is counted and answered with consentiIndietro. azioneIndietro expects
    // exactly one request whether the answer is true (depth drops to 1) or false (depth stays 2).
    bool richiestaIndietro() override
    {
        ++richiesteIndietro;
        return consentiIndietro;
    }

protected:
    void impostazione() override { ++impostazioni; }
    // Each build sets the bar title to nome and adds one label. costruzioni counts builds, so a
    // test sees 1 after the push and 2 once a grouped rebuild has run.
    void costruisci(QWidget *area) override
    {
        ++costruzioni;
        barraTitolo()->impostaTitolo(nome);
        auto *c = new QVBoxLayout(area);
        c->addWidget(tk::etichetta(nome));
    }
    void eliminazione() override { ++eliminazioni; }
};

// What attendiPush records: fatto is set only once the await has resumed, valore is what push
// yielded, and guardiaViva tells whether the pushing page still existed at that moment.
struct Esito
{
    bool fatto = false;
    QVariant valore;
    bool guardiaViva = false;
};

// Pushes `figlia` from `da` and records what comes back and whether `da` is still there.
QCoro::Task<> attendiPush(tk::Pagina *da, tk::Pagina *figlia, Esito *esito)
{
    // The guard on `da` is taken before the suspension, so after resuming the coroutine can tell
    // whether `da` was destroyed in between. The tests expect it dead after sostituisciTutto or
    // after deleting the window.
    tk::Guardia g(da);
    // The coroutine suspends here and control goes back to the caller, so tests call attendiPush
    // without awaiting it and poll fatto with QTRY_VERIFY. A page removed without a result
    // (sostituisci, chiudiFinoAlPrimo, navigator deleted) yields an invalid QVariant.
    esito->valore = co_await tk::Navigatore::di(da)->push(figlia);
    esito->guardiaViva = bool(g);
    esito->fatto = true;
}

// An 800×600 window filled by a Navigatore that already holds the root PaginaProva. It is shown
// and made active so key and mouse events can reach it. Deleting a Finestra deletes w, and with it
// the navigator and every page it holds.
struct Finestra
{
    QWidget w;
    tk::Navigatore *nav;
    PaginaProva *radice;
    Finestra()
    {
        w.resize(800, 600);
        nav = new tk::Navigatore(&w);
        auto *l = new QVBoxLayout(&w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(nav);
        radice = new PaginaProva(QStringLiteral("radice"));
        nav->push(radice);
        w.show();
        QApplication::setActiveWindow(&w);
    }
};

class PaginaLista : public tk::Pagina
{
public:
    // The field is made once and passed to conserva. The rebuild test checks that this same
    // QLineEdit keeps its text and focus and ends up inside the new scroll area after a rebuild.
    PaginaLista() { campo = conserva(new QLineEdit); }
    QLineEdit *campo;
    // Sixty rows make the column taller than the window, so the scroll bar's maximum exceeds 400.
    // The rebuild test changes this to 61 so that the content differs.
    int righe = 60;
    int costruzioni = 0;

protected:
    void costruisci(QWidget *area) override
    {
        ++costruzioni;
        // The scroll column is named "lista" so tests can find its QScrollArea with findChild.
        // Each build makes a new one, and the old one is deleted later.
        auto *col = tk::colonnaScorrevole(area, QStringLiteral("lista"));
        col->addWidget(campo);
        for (int i = 0; i < righe; ++i) col->addWidget(tk::etichetta(QStringLiteral("Riga %1").arg(i)));
    }
};

// A page whose area is one colour, changed at will (as a theme change or rows filled).
class PaginaTinta : public tk::Pagina
{
public:
    // m_tela is created in the constructor and kept with conserva, so colora can repaint it at any
    // moment, even while a slide is half-way, without a rebuild.
    explicit PaginaTinta(QColor c) : m_tela(conserva(new QWidget)) { colora(c); }
    void colora(QColor c)
    {
        QPalette p = m_tela->palette();
        p.setColor(QPalette::Window, c);
        m_tela->setPalette(p);
        // Without autoFillBackground the Window colour of the palette is not painted, and the
        // sampled pixels would not show `c`.
        m_tela->setAutoFillBackground(true);
        m_tela->update();
    }

protected:
    void costruisci(QWidget *area) override
    {
        // With the title bar hidden, m_tela fills the whole page, so any pixel sampled from the
        // page shows its colour.
        impostaBarraTitoloVisibile(false);
        auto *c = new QVBoxLayout(area);
        c->setContentsMargins(0, 0, 0, 0);
        c->addWidget(m_tela);
    }

private:
    QWidget *m_tela;
};

// The navigator's running slide held half-way; null when none runs.
QVariantAnimation *slittaAMeta(tk::Navigatore *nav)
{
    // Only the first running animation found is held. Setting it to half its duration puts both
    // pages on screen at once; for example, a 200 ms slide is held at 100 ms.
    for (QVariantAnimation *a : nav->findChildren<QVariantAnimation *>())
        if (a->state() == QAbstractAnimation::Running) {
            a->pause();
            a->setCurrentTime(a->duration() / 2);
            return a;
        }
    return nullptr;
}

bool slittaInCorso(tk::Navigatore *nav)
{
    const auto a = nav->findChildren<QVariantAnimation *>();
    // A paused animation is not Stopped, so a slide held by slittaAMeta counts as in progress
    // until it is run to its end.
    return std::any_of(a.begin(), a.end(), [](QVariantAnimation *x) { return x->state() != QAbstractAnimation::Stopped; });
}

// Mostly `c` (a veil may darken it): each channel within 45 % below and 12 above.
bool simile(QColor visto, QColor c)
{
    // Example: for an expected 200, the accepted range is 98 (200 × 0.55 − 12) to 212; for an
    // expected 0, it is 0 to 12.
    const auto vicino = [](int v, int atteso) { return v <= atteso + 12 && v >= atteso * 0.55 - 12; };
    return vicino(visto.red(), c.red()) && vicino(visto.green(), c.green()) && vicino(visto.blue(), c.blue());
}

} // namespace

class TestNavigazione : public QObject
{
    Q_OBJECT

private slots:
    // Animations are off by default, so pushes and pops finish at once. Tests that need a slide
    // turn animations on and then back off.
    void initTestCase() { tk::GestoreTema::impostaAnimazioni(false); }

    void pushRestituisceIlRisultatoDiChiudi()
    {
        Finestra f;
        auto *b = new PaginaProva(QStringLiteral("b"));
        Esito e;
        // Not awaited: the coroutine runs until it suspends inside push, so the depth and the hook
        // counts can be checked straight away.
        attendiPush(f.radice, b, &e);
        QCOMPARE(f.nav->profondita(), 2);
        QCOMPARE(b->impostazioni, 1);
        QCOMPARE(b->costruzioni, 1);
        QVERIFY(!e.fatto);
        tk::Guardia gb(b);
        QPointer<PaginaProva> pb(b);
        // chiudi(42) disposes the page at once (the guard is null and eliminazione ran once), but
        // the awaiter resumes only later and the object is deleted later still.
        b->chiudi(42);
        QVERIFY(!gb);                         // closed at once
        QCOMPARE(b->eliminazioni, 1);
        QVERIFY(!e.fatto);                    // the awaiter resumes from the event loop
        QTRY_VERIFY(e.fatto);
        QCOMPARE(e.valore.toInt(), 42);
        // The root page stays on the stack, so the guard taken on it is still alive when the
        // awaiter resumes.
        QVERIFY(e.guardiaViva);
        QCOMPARE(f.nav->profondita(), 1);
        QTRY_VERIFY(!pb);                     // deleted later
    }

    void indietroRestituisceIlRisultatoImpostato()
    {
        Finestra f;
        auto *b = new PaginaProva;
        Esito e;
        attendiPush(f.radice, b, &e);
        // The stored result is what the awaiter receives when the page leaves through indietro
        // rather than chiudi.
        b->impostaRisultato(true);
        QVERIFY(f.nav->indietro());
        QTRY_VERIFY(e.fatto);
        QCOMPARE(e.valore, QVariant(true));
    }

    void popMentreLaPaginaInAttesaVieneDistrutta()
    {
        Finestra f;
        auto *b = new PaginaProva;
        auto *c = new PaginaProva;
        Esito eb, ec;
        attendiPush(f.radice, b, &eb);
        attendiPush(b, c, &ec);
        // Logout-like: the whole stack goes, with `b` awaiting `c`.
        f.nav->sostituisciTutto(new PaginaProva(QStringLiteral("login")));
        // Only the new page remains. `b` was disposed once, and both suspended coroutines still
        // resume, each with an invalid value.
        QCOMPARE(f.nav->profondita(), 1);
        QCOMPARE(b->eliminazioni, 1);
        QTRY_VERIFY(eb.fatto && ec.fatto);
        QVERIFY(!ec.valore.isValid());
        QVERIFY(!ec.guardiaViva);             // `b` is gone: the coroutine must not touch it
        QVERIFY(!eb.guardiaViva);
    }

    void navigatoreDistruttoDuranteLAttesa()
    {
        auto *f = new Finestra;
        auto *b = new PaginaProva;
        Esito e;
        attendiPush(f->radice, b, &e);
        // The window, navigator and pages are destroyed while the coroutine is suspended. It still
        // resumes, with an invalid value and with its guard on the root dead.
        delete f;
        QTRY_VERIFY(e.fatto);
        QVERIFY(!e.valore.isValid());
        QVERIFY(!e.guardiaViva);
    }

    void sostituisciAnnullaLAttesaDellaPaginaSostituita()
    {
        Finestra f;
        auto *b = new PaginaProva;
        Esito e;
        attendiPush(f.radice, b, &e);
        auto *c = new PaginaProva(QStringLiteral("c"));
        // The top page `b` is swapped for `c`, so the depth stays 2. `b` is disposed and its
        // awaiter gets an invalid value, while the root stays hidden under `c`.
        f.nav->sostituisci(c);
        QCOMPARE(f.nav->profondita(), 2);
        QCOMPARE(f.nav->cima(), c);
        QCOMPARE(b->eliminazioni, 1);
        QTRY_VERIFY(e.fatto);
        QVERIFY(!e.valore.isValid());
        QVERIFY(c->isVisible());
        QVERIFY(f.radice->isHidden());
    }

    void chiudiFinoAlPrimo()
    {
        Finestra f;
        Esito e1, e2, e3;
        auto *b = new PaginaProva, *c = new PaginaProva, *d = new PaginaProva;
        attendiPush(f.radice, b, &e1);
        attendiPush(b, c, &e2);
        attendiPush(c, d, &e3);
        QCOMPARE(f.nav->profondita(), 4);
        // One call removes every page above the first. Each of b, c and d is disposed once, and
        // the three awaiters resume with invalid values.
        f.nav->chiudiFinoAlPrimo();
        QCOMPARE(f.nav->profondita(), 1);
        QCOMPARE(f.nav->cima(), f.radice);
        QVERIFY(f.radice->isVisible());
        QCOMPARE(b->eliminazioni + c->eliminazioni + d->eliminazioni, 3);
        QTRY_VERIFY(e1.fatto && e2.fatto && e3.fatto);
        QVERIFY(e1.guardiaViva);              // the first page stays
        QVERIFY(!e1.valore.isValid());
        QVERIFY(!f.nav->pop());               // never below the first page
    }

    void azioneIndietro_data()
    {
        // Four rows: Esc or the mouse back button, each with the back request allowed or refused.
        QTest::addColumn<bool>("tastoEsc");
        QTest::addColumn<bool>("consenti");
        QTest::newRow("Esc consentito") << true << true;
        QTest::newRow("Esc rifiutato") << true << false;
        QTest::newRow("tasto indietro del mouse consentito") << false << true;
        QTest::newRow("tasto indietro del mouse rifiutato") << false << false;
    }
    void azioneIndietro()
    {
        QFETCH(bool, tastoEsc);
        QFETCH(bool, consenti);
        Finestra f;
        // Key and mouse events are only delivered once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&f.w));
        auto *b = new PaginaProva(QStringLiteral("b"));
        b->consentiIndietro = consenti;
        f.nav->push(b);
        // The events go to the pushed page's title bar. In both the allowed and the refused case
        // only that page is asked; a refusal does not fall through to the root.
        QWidget *bersaglio = b->barraTitolo();
        if (tastoEsc)
            QTest::keyClick(bersaglio, Qt::Key_Escape);
        else
            QTest::mouseClick(bersaglio, Qt::BackButton, {}, QPoint(200, 20));
        QCOMPARE(b->richiesteIndietro, 1);
        QCOMPARE(f.nav->profondita(), consenti ? 1 : 2);
        QCOMPARE(f.radice->richiesteIndietro, 0);
    }

    void frecciaIndietroVisibileSoloSopraLaPrima()
    {
        Finestra f;
        // The back arrow is hidden on the first page and shown on pages above it. Clicking it goes
        // through richiestaIndietro like Esc does.
        QVERIFY(f.radice->barraTitolo()->pulsanteIndietro()->isHidden());
        auto *b = new PaginaProva;
        f.nav->push(b);
        QVERIFY(b->barraTitolo()->pulsanteIndietro()->isVisible());
        b->barraTitolo()->pulsanteIndietro()->click();
        QCOMPARE(b->richiesteIndietro, 1);
        QCOMPARE(f.nav->profondita(), 1);
    }

    void indietroChiudePrimaIlDialogoInCima()
    {
        Finestra f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w));
        auto *b = new PaginaProva;
        f.nav->push(b);
        auto *d = new tk::Dialogo({.titolo = QStringLiteral("Prova")});
        // The dialog is shown on `b`. The first Esc closes only the dialog, without asking `b`;
        // the second Esc asks `b` and pops it.
        d->mostra(b);
        QTest::keyClick(&f.w, Qt::Key_Escape);
        QVERIFY(d->chiusa());
        QCOMPARE(b->richiesteIndietro, 0);
        QCOMPARE(f.nav->profondita(), 2);
        QTest::keyClick(&f.w, Qt::Key_Escape);
        QCOMPARE(f.nav->profondita(), 1);
    }

    void ricostruzioneRaggruppataInUnTurno()
    {
        Finestra f;
        auto *b = new PaginaProva;
        f.nav->push(b);
        QCOMPARE(b->costruzioni, 1);
        // Three requests in the same turn run no build right away (costruzioni is still 1) and are
        // merged into a single later build.
        b->ricostruisci();
        b->ricostruisci();
        b->ricostruisci();
        QCOMPARE(b->costruzioni, 1);
        QTRY_COMPARE(b->costruzioni, 2);
        prova::giri();   // a second rebuild would have been queued for one of these turns
        QCOMPARE(b->costruzioni, 2);
    }

    void ricostruzioneConservaScorrimentoECampo()
    {
        Finestra f;
        auto *p = new PaginaLista;
        f.nav->push(p);
        auto *sa = p->findChild<QScrollArea *>(QStringLiteral("lista"));
        QVERIFY(sa);
        // The test waits for the layout so that the range exceeds 400 and the value 300 can be
        // reached.
        QTRY_VERIFY(sa->verticalScrollBar()->maximum() > 400);
        sa->verticalScrollBar()->setValue(300);
        p->campo->setText(QStringLiteral("abc"));
        p->campo->setFocus();
        QPointer<QScrollArea> vecchia(sa);
        p->righe = 61;
        // The old scroll area is deleted later, not at once. The new area must come back to the
        // value 300 and hold the same field, with its text and focus.
        p->ricostruisciOra();
        QTRY_VERIFY(!vecchia);
        auto *nuova = p->findChild<QScrollArea *>(QStringLiteral("lista"));
        QVERIFY(nuova);
        QTRY_COMPARE(nuova->verticalScrollBar()->value(), 300);
        QCOMPARE(p->campo->text(), QStringLiteral("abc"));
        QVERIFY(nuova->widget()->isAncestorOf(p->campo));
        QVERIFY(p->campo->hasFocus());
    }

    // A page that takes the focus at set-up (the score table's keys) has it
    // once shown, also when the focus was inside the page it covers and the
    // window holds another widget that takes focus (the engine's view).
    void paginaCheChiedeIlFocusLoHaDopoIlPush_data()
    {
        // Four rows: animations on or off, crossed with the focus being in the page below or
        // nowhere.
        QTest::addColumn<bool>("animazioni");
        QTest::addColumn<bool>("fuocoSotto");
        for (bool a : {false, true})
            for (bool sotto : {false, true})
                QTest::addRow("%s, %s", a ? "animata" : "senza animazioni", sotto ? "focus nella pagina sotto" : "senza focus")
                    << a << sotto;
    }
    void paginaCheChiedeIlFocusLoHaDopoIlPush()
    {
        QFETCH(bool, animazioni);
        QFETCH(bool, fuocoSotto);
        tk::GestoreTema::impostaAnimazioni(animazioni);
        Finestra f;
        // The window itself accepts focus, so it is a candidate that could take the focus away
        // from the pushed page.
        f.w.setFocusPolicy(Qt::StrongFocus);
        QVERIFY(QTest::qWaitForWindowExposed(&f.w));
        auto *campo = new QLineEdit(f.radice);
        campo->show();
        if (fuocoSotto) {
            campo->setFocus();
            QCOMPARE(QApplication::focusWidget(), campo);
        }
        struct Tastiera : tk::Pagina
        {
            Tastiera() { setFocusPolicy(Qt::StrongFocus); }
            // The page asks for the focus in impostazione, before it is shown. It must still hold
            // the focus right after the push, even while a slide is running.
            void impostazione() override { setFocus(Qt::OtherFocusReason); }
            void costruisci(QWidget *area) override { new QVBoxLayout(area); }
        };
        auto *t = new Tastiera;
        f.nav->push(t);
        QCOMPARE(QApplication::focusWidget(), t);
        // Back to the default set in initTestCase, so later tests run without animations.
        tk::GestoreTema::impostaAnimazioni(false);
    }

    // A focus in the page below goes to the pushed page (no button of it gets a
    // ring unasked) and back to its field after the pop; also on a replace.
    void fuocoTraLePagine_data()
    {
        QTest::addColumn<bool>("sostituisci");
        QTest::newRow("push e pop") << false;
        QTest::newRow("sostituisci") << true;
    }
    void fuocoTraLePagine()
    {
        QFETCH(bool, sostituisci);
        Finestra f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.w));
        auto *campo = new QLineEdit(f.radice);
        campo->show();
        campo->setFocus();
        struct ConPulsante : tk::Pagina
        {
            void costruisci(QWidget *area) override
            {
                // A title-bar action and a "Salva" button give the page focusable children;
                // neither of them may get the focus, only the page itself.
                barraTitolo()->impostaAzioni({{.icona = QStringLiteral("menu"), .suggerimento = QStringLiteral("Menu")}});
                (new QVBoxLayout(area))->addWidget(tk::pulsante(QStringLiteral("Salva")));
            }
        };
        auto *nuova = new ConPulsante;
        if (sostituisci)
            f.nav->sostituisci(nuova);
        else
            f.nav->push(nuova);
        // After a replace, the root and its field are no longer on the stack, so there is nothing
        // to return to and the test ends here.
        QCOMPARE(QApplication::focusWidget(), nuova);
        if (sostituisci)
            return;
        f.nav->pop();
        // The pop gives the focus back to the field that held it before the push.
        QCOMPARE(QApplication::focusWidget(), campo);
    }

    // A rebuild while the focus is in the old area (the scrolling page, clicked
    // before a page above was opened and closed) leaves it on the page, which
    // shows no mark: not on the next Tab stop, the back arrow with its ring.
    void ricostruzioneConIlFocusNellAreaNonLoDaAiPulsanti()
    {
        Finestra f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.w));
        auto *p = new PaginaLista;
        f.nav->push(p);
        p->barraTitolo()->impostaTitolo(QStringLiteral("Dettaglio"));
        auto *sa = p->findChild<QScrollArea *>(QStringLiteral("lista"));
        QVERIFY(sa);
        QTest::mouseClick(sa->viewport(), Qt::LeftButton, {}, QPoint(10, 200));
        // The click on the viewport puts the focus on the scroll area. The navigator then restores
        // it there when the page above closes.
        QCOMPARE(QApplication::focusWidget(), sa);
        auto *sopra = new PaginaProva(QStringLiteral("sopra"));
        f.nav->push(sopra);
        f.nav->pop();
        QCOMPARE(QApplication::focusWidget(), sa);
        p->ricostruisciOra();
        // The old area is gone after the rebuild, and the focus must be on the page itself. On
        // failure, the message names the class of the widget that holds the focus instead.
        QVERIFY2(QApplication::focusWidget() == p,
                 QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nessuno");
        QTest::keyClick(p, Qt::Key_Tab);   // Tab goes on from the page
        QVERIFY(QApplication::focusWidget() && QApplication::focusWidget() != p);
    }

    void vistaPagineCambioAnimatoEMantenimento()
    {
        // Animations are on so that vaiA slides instead of switching at once.
        tk::GestoreTema::impostaAnimazioni(true);
        QWidget w;
        w.resize(600, 400);
        auto *vista = new tk::VistaPagine(&w);
        vista->resize(600, 400);
        int create0 = 0, create1 = 0;
        QPointer<PaginaProva> p1;
        // Page 0 is wrapped by mantieniStato. Its factory runs only once, and the widget together
        // with its text survives leaving the page.
        vista->aggiungi([&] {
            ++create0;
            auto *e = new QLineEdit;
            e->setObjectName(QStringLiteral("stato"));
            return tk::mantieniStato(e);
        });
        // Page 1 is not kept: leaving it disposes and deletes it, and coming back calls its
        // factory again.
        vista->aggiungi([&] {
            ++create1;
            auto *p = new PaginaProva(QStringLiteral("uno"));
            p1 = p;
            return p;
        });
        vista->aggiungi([] { return new QWidget; });
        w.show();
        QCOMPARE(create0, 1);
        auto *campo = qobject_cast<QLineEdit *>(vista->pagina(0));
        campo->setText(QStringLiteral("tenuto"));
        QSignalSpy cambi(vista, &tk::VistaPagine::paginaCambiata);
        QElapsedTimer t;
        t.start();
        // During the slide, indice is still 0. paginaCambiata fires only once the slide has ended,
        // carrying 1, and not before 150 ms have passed.
        vista->vaiA(1);
        QVERIFY(vista->inAnimazione());
        QCOMPARE(vista->indice(), 0);
        QTRY_COMPARE(cambi.count(), 1);
        QVERIFY(t.elapsed() >= 150);
        QCOMPARE(cambi.at(0).at(0).toInt(), 1);
        QVERIFY(p1 && p1->impostazioni == 1);
        QCOMPARE(vista->pagina(0), campo);      // keep-alive page stays
        PaginaProva *uno = p1;
        QSignalSpy distrutta(uno, &QObject::destroyed);
        // Animato::No switches at once, so eliminazione has already run when the next line checks
        // it.
        vista->impostaIndice(2, tk::Animato::No);
        QCOMPARE(uno->eliminazioni, 1);         // not keep-alive: disposed...
        QVERIFY(!vista->pagina(1));
        QTRY_COMPARE(distrutta.count(), 1);     // ...and deleted
        vista->impostaIndice(1, tk::Animato::No);
        QCOMPARE(create1, 2);                   // rebuilt by its factory
        vista->impostaIndice(0, tk::Animato::No);
        QCOMPARE(create0, 1);
        QCOMPARE(qobject_cast<QLineEdit *>(vista->pagina(0))->text(), QStringLiteral("tenuto"));
        tk::GestoreTema::impostaAnimazioni(false);
    }

    // A push slides the top page in live: what it paints after the push (rows loaded, a
    // theme change) is in the slide at once. The picture of the page below is one reused
    // from slide to slide: after a resize it is the new size, and it shows the page as it
    // is now, not as at the last slide.
    void slittaLaPaginaVivaSuUnQuadroRiusato()
    {
        tk::GestoreTema::impostaAnimazioni(true);
        QWidget w;
        w.resize(300, 400);
        auto *nav = new tk::Navigatore(&w);
        auto *l = new QVBoxLayout(&w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(nav);
        QColor coloreSotto(0, 200, 0);
        auto *sotto = new PaginaTinta(coloreSotto);
        nav->push(sotto);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // verso pushes a page of colour `inizio`, holds the slide half-way and repaints the page
        // to `dopo`. It grabs the navigator and samples the bottom-right corner (the top page) and
        // the bottom-left corner (the page below). Then it runs the slide to its end and returns
        // the mismatches, which is an empty string when both corners match.
        const auto verso = [&](QColor inizio, QColor dopo) {
            auto *sopra = new PaginaTinta(inizio);
            nav->push(sopra);
            QVariantAnimation *a = slittaAMeta(nav);
            if (!a) return QStringLiteral("nessuno scorrimento");
            sopra->colora(dopo);
            const QImage im = nav->grab().toImage();
            const QColor destra = im.pixelColor(im.width() - 4, im.height() - 4);
            const QColor sinistra = im.pixelColor(2, im.height() - 4);
            // Running the slide to its end lets the QTRY_VERIFY that follows see no animation in
            // progress.
            a->setCurrentTime(a->duration());
            QString errore;
            if (!simile(destra, dopo)) errore += QStringLiteral("pagina in cima %1 ").arg(destra.name());
            if (!simile(sinistra, coloreSotto))
                errore += QStringLiteral("pagina sotto %1").arg(sinistra.name());
            return errore;
        };
        QCOMPARE(verso(QColor(0, 0, 200), QColor(200, 0, 0)), QString());
        QTRY_VERIFY(!slittaInCorso(nav));
        nav->pop();
        QTRY_VERIFY(!slittaInCorso(nav));
        // Resizing the window and recolouring the page below check that the reused picture is
        // retaken: the left corner must show the new blue at the new size.
        w.resize(500, 600);
        coloreSotto = QColor(0, 0, 220);
        sotto->colora(coloreSotto);
        QTRY_COMPARE(nav->size(), QSize(500, 600));
        QCOMPARE(verso(QColor(220, 220, 0), QColor(200, 0, 200)), QString());
        tk::GestoreTema::impostaAnimazioni(false);
    }

    void vistaPagineScorrimentoConIlMouse()
    {
        QWidget w;
        w.resize(600, 400);
        auto *vista = new tk::VistaPagine(&w);
        vista->resize(600, 400);
        QPushButton *pulsante = nullptr;
        int clic = 0;
        vista->aggiungi([&] {
            pulsante = new QPushButton(QStringLiteral("premi"));
            QObject::connect(pulsante, &QPushButton::clicked, [&] { ++clic; });
            auto *c = new QWidget;
            auto *l = new QVBoxLayout(c);
            l->addWidget(pulsante);
            return c;
        });
        vista->aggiungi([] { return new QWidget; });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // invia builds a mouse event with local and global positions and delivers it to the button
        // at once through sendEvent. It leaves out the window system.
        auto invia = [](QWidget *dest, QEvent::Type tipo, QPoint locale, Qt::MouseButtons tasti) {
            const QPointF g = dest->mapToGlobal(QPointF(locale));
            QMouseEvent e(tipo, QPointF(locale), g, g, Qt::LeftButton, tasti, Qt::NoModifier);
            QCoreApplication::sendEvent(dest, &e);
        };
        const QPoint centro = pulsante->rect().center();
        invia(pulsante, QEvent::MouseButtonPress, centro, Qt::LeftButton);
        // The pointer moves left in 40 px steps from 20 to 300 px (eight moves), and the release
        // lands 300 px left of the centre.
        for (int dx = 20; dx <= 300; dx += 40) invia(pulsante, QEvent::MouseMove, centro - QPoint(dx, 0), Qt::LeftButton);
        invia(pulsante, QEvent::MouseButtonRelease, centro - QPoint(300, 0), Qt::NoButton);
        // A 300 px drag to the left moves to page 1. The button gets no click and is not left held
        // down.
        QTRY_COMPARE(vista->indice(), 1);
        QCOMPARE(clic, 0);                      // a swipe is not a click
        QVERIFY(!pulsante->isDown());
    }
};

QTEST_MAIN(TestNavigazione)
#include "tst_navigazione.moc"
