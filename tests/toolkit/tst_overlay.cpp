// Message bars, dialogs, bottom sheets, the drawer and the modal spinner.
#include "../supporto/finestra_prova.h"
#include "toolkit/tk.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

using prova::Finestra;

// valore stays default-constructed until the await resumes. Some tests preset it (true, 5) so that
// the value which comes back visibly replaces it.
template<typename T>
struct Esito
{
    bool fatto = false;
    T valore{};
};

template<typename T>
QCoro::Task<> attendi(tk::Attesa<T> a, Esito<T> *e)
{
    e->valore = co_await a;
    e->fatto = true;
}

QCoro::Task<int> lavoroLento(int ms)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
    co_return 7;
}

QCoro::Task<> conSpinnerIn(QWidget *w, Esito<int> *e)
{
    // The spinner covers `w` while the 50 ms task runs. The awaited value is the task's 7, and the
    // spinner is gone once it has arrived.
    e->valore = co_await tk::conSpinner(w, lavoroLento(50), QStringLiteral("Attendere..."));
    e->fatto = true;
}

void clicFuori(QWidget *finestra)
{
    // (5, 5) lies outside every dialog, sheet or drawer these tests open. The click goes to the
    // widget under that point, with the point mapped into its coordinates.
    QWidget *sotto = finestra->childAt(5, 5);
    QVERIFY(sotto);
    QTest::mouseClick(sotto, Qt::LeftButton, {}, sotto->mapFrom(finestra, QPoint(5, 5)));
}

} // namespace

class TestOverlay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { tk::GestoreTema::impostaAnimazioni(false); }

    void barraMessaggioDurataETipo_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QColor>("colore");
        const tk::Tema &t = tk::tema();
        // The type is stored as an int and cast back in the test. Each row pairs a type with the
        // colour the theme gives its bar.
        QTest::newRow("errore rosso") << int(tk::TipoMessaggio::Errore) << t.barraErrore;
        QTest::newRow("successo verde") << int(tk::TipoMessaggio::Successo) << t.barraSuccesso;
        QTest::newRow("predefinito") << int(tk::TipoMessaggio::Predefinito) << t.barraPredefinita;
        QTest::newRow("avviso arancione") << int(tk::TipoMessaggio::Avviso) << t.barraAvviso;
    }
    void barraMessaggioDurataETipo()
    {
        QFETCH(int, tipo);
        QFETCH(QColor, colore);
        QElapsedTimer tempo;
        qint64 durata = -1;
        Finestra f;   // after them: the bar may go with the window
        tempo.start();
        QPointer<tk::BarraMessaggio> b =
            tk::BarraMessaggio::mostra(f.pagina, {.testo = QStringLiteral("Ciao"), .tipo = tk::TipoMessaggio(tipo), .durata = 120ms});
        QVERIFY(b);
        // The time is taken when the bar is destroyed. With 120 ms requested, down to 108 ms (10 %
        // early) is accepted.
        connect(b, &QObject::destroyed, this, [&durata, &tempo] { durata = tempo.elapsed(); });
        QCOMPARE(b->colore(), colore);
        QVERIFY(b->isVisible());
        QCOMPARE(b->window(), &f.w);
        QTRY_VERIFY_WITH_TIMEOUT(!b, 2000);
        // It stayed its whole time (a coarse timer may end a little early).
        QVERIFY2(durata >= 108, qPrintable(QString::number(durata)));
        QVERIFY(f.overlay()->barre().isEmpty());
    }

    void barraMessaggioDurataPredefinitaQuattroSecondi()
    {
        tk::OpzioniMessaggio o{.testo = QStringLiteral("x")};
        // Leaving out durata gives 4000 ms.
        QCOMPARE(o.durata, 4000ms);
    }

    void barreImpilateEChiudiTutte()
    {
        Finestra f;
        auto a = tk::BarraMessaggio::mostra(f.pagina, {.testo = QStringLiteral("prima"), .durata = 10s});
        auto b = tk::BarraMessaggio::mostra(f.pagina, {.testo = QStringLiteral("seconda"), .durata = 10s});
        QCOMPARE(f.overlay()->barre().size(), 2);
        QVERIFY(b->geometry().top() > a->geometry().bottom());   // the newest at the bottom
        QVERIFY(!f.overlay()->mask().isEmpty());                  // clicks elsewhere pass through
        // The widget at (5, 5) belongs to the window but not to the overlay, so the overlay's mask
        // leaves clicks there to the page.
        QCOMPARE(f.w.childAt(5, 5)->window(), &f.w);
        QVERIFY(!f.overlay()->isAncestorOf(f.w.childAt(5, 5)));
        // The list of bars empties at once, while the bar objects themselves are deleted later.
        tk::BarraMessaggio::chiudiTutte(f.pagina);
        QVERIFY(f.overlay()->barre().isEmpty());
        QTRY_VERIFY(!a && !b);
    }

    void dialogoClicFuori_data()
    {
        QTest::addColumn<bool>("chiudibileFuori");
        QTest::newRow("si chiude") << true;
        QTest::newRow("non si chiude") << false;
    }
    void dialogoClicFuori()
    {
        QFETCH(bool, chiudibileFuori);
        Finestra f;
        auto *d = new tk::Dialogo({.titolo = QStringLiteral("Titolo"), .chiudibileFuori = chiudibileFuori});
        d->aggiungiAzione(QStringLiteral("Annulla"));
        // Actions are numbered in the order they are added: "Annulla" is 0 and "OK" is 1.
        d->aggiungiAzione(QStringLiteral("OK"), tk::Dialogo::Ruolo::Primaria);
        Esito<QVariant> e;
        attendi(d->mostra(f.pagina), &e);
        clicFuori(&f.w);
        // An outside click closes the dialog only when chiudibileFuori is set, and then the
        // awaiter gets an invalid value. Otherwise clicking "OK" yields its index, 1.
        QCOMPARE(d->chiusa(), chiudibileFuori);
        if (chiudibileFuori) {
            QTRY_VERIFY(e.fatto);
            QVERIFY(!e.valore.isValid());
            return;
        }
        d->azioni().at(1)->click();
        QTRY_VERIFY(e.fatto);
        QCOMPARE(e.valore.toInt(), 1);
    }

    void dialogoBloccaLaTastieraSotto()
    {
        Finestra f;
        f.pagina->campo->setFocus();
        auto *d = new tk::Dialogo({.titolo = QStringLiteral("Titolo")});
        d->mostra(f.pagina);
        QTest::keyClicks(f.pagina->campo, QStringLiteral("abc"));
        // While the dialog is open, typing in the field below is blocked; once it is closed,
        // typing works.
        QCOMPARE(f.pagina->campo->text(), QString());
        d->chiudi();
        QTest::keyClicks(f.pagina->campo, QStringLiteral("abc"));
        QCOMPARE(f.pagina->campo->text(), QStringLiteral("abc"));
    }

    void dialogoConAzioneCheNonChiude()
    {
        Finestra f;
        auto *d = new tk::Dialogo({.titolo = QStringLiteral("Cambia Password"), .chiudibileFuori = false});
        int premuto = 0;
        // An action with a callback runs it without closing the dialog. chiudi(true) then deletes
        // the dialog at once (the guard is null) and yields true.
        d->aggiungiAzione(QStringLiteral("Salva"), tk::Dialogo::Ruolo::Primaria, [&] { ++premuto; });
        Esito<QVariant> e;
        attendi(d->mostra(f.pagina), &e);
        d->azioni().at(0)->click();
        QCOMPARE(premuto, 1);
        QVERIFY(!d->chiusa());
        tk::Guardia g(d);
        d->chiudi(true);
        QVERIFY(!g);
        QTRY_VERIFY(e.fatto);
        QCOMPARE(e.valore, QVariant(true));
    }

    void avvisoEConferma()
    {
        Finestra f;
        Esito<bool> c;
        attendi(tk::conferma(f.pagina, {.titolo = QStringLiteral("Eliminare?")}), &c);
        auto *d = qobject_cast<tk::Dialogo *>(f.overlay()->modaleInCima());
        QVERIFY(d);
        // Action 1 of the confirm dialog answers true.
        d->azioni().at(1)->click();
        QTRY_VERIFY(c.fatto);
        QVERIFY(c.valore);

        Esito<bool> c2;
        c2.valore = true;
        attendi(tk::conferma(f.pagina, {.titolo = QStringLiteral("Eliminare?")}), &c2);
        QVERIFY(tk::azioneIndietro(&f.w));   // Esc / back dismisses
        QTRY_VERIFY(c2.fatto);
        QVERIFY(!c2.valore);

        Esito<int> a;
        attendi(tk::avviso(f.pagina, {.titolo = QStringLiteral("Info"), .pulsanti = {QStringLiteral("No"), QStringLiteral("Sì")}}), &a);
        clicFuori(&f.w);
        QTRY_VERIFY(a.fatto);
        // A click outside the notice yields −1, not a button index.
        QCOMPARE(a.valore, -1);
    }

    void dialogoApertoQuandoLaFinestraSparisce()
    {
        auto *f = new Finestra;
        Esito<int> a;
        a.valore = 5;
        attendi(tk::avviso(f->pagina, {.titolo = QStringLiteral("Info")}), &a);
        // Deleting the window resolves the awaiter with −1, replacing the preset 5.
        delete f;
        QTRY_VERIFY(a.fatto);
        QCOMPARE(a.valore, -1);
    }

    void spinnerNonSiChiude()
    {
        Finestra f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w));
        auto *g = new tk::GuardiaSpinner(f.pagina, QStringLiteral("Attendere..."));
        tk::SpinnerModale *s = tk::SpinnerModale::di(f.pagina);
        QVERIFY(s && s->isVisible());
        QCOMPARE(s->testo(), QStringLiteral("Attendere..."));
        clicFuori(&f.w);
        QTest::keyClick(&f.w, Qt::Key_Escape);
        QTest::mouseClick(f.w.childAt(5, 5), Qt::BackButton);
        // An outside click, Esc and the mouse back button all leave the spinner open.
        QVERIFY(!s->chiusa());
        {
            // The inner guard reuses the same spinner. When it ends, the spinner stays, because
            // the outer guard is still alive.
            tk::GuardiaSpinner annidata(f.pagina);   // shares the one spinner
            QCOMPARE(tk::SpinnerModale::di(f.pagina), s);
        }
        QVERIFY(!s->chiusa());
        QPointer<tk::SpinnerModale> ps(s);
        // Deleting the last guard detaches the spinner at once; the object itself is deleted
        // later.
        delete g;
        QVERIFY(!tk::SpinnerModale::di(f.pagina));
        QTRY_VERIFY(!ps);
        // The back button did not pop the page under the spinner.
        QCOMPARE(f.nav->profondita(), 1);
    }

    void spinnerIntornoAUnLavoro()
    {
        Finestra f;
        Esito<int> e;
        conSpinnerIn(f.pagina, &e);
        QVERIFY(tk::SpinnerModale::di(f.pagina));
        QTRY_VERIFY(e.fatto);
        QCOMPARE(e.valore, 7);
        QVERIFY(!tk::SpinnerModale::di(f.pagina));
    }

    void foglioInferiore()
    {
        Finestra f;
        Esito<int> e;
        attendi(tk::scegliDaFoglio(f.pagina, {.titolo = QStringLiteral("Foto"),
                                              .voci = {{QStringLiteral("photo_camera"), QStringLiteral("Scatta")},
                                                       {QStringLiteral("image"), QStringLiteral("Galleria")}}}),
                &e);
        auto *foglio = qobject_cast<tk::FoglioInferiore *>(f.overlay()->modaleInCima());
        QVERIFY(foglio);
        // The sheet's panel sits against the bottom edge of the window.
        QCOMPARE(foglio->pannello()->geometry().bottom(), f.w.rect().bottom());
        const auto voci = foglio->pannello()->findChildren<QPushButton *>();
        QCOMPARE(voci.size(), 2);
        voci.at(1)->click();
        QTRY_VERIFY(e.fatto);
        QCOMPARE(e.valore, 1);

        Esito<int> e2;
        // An entry with an empty icon. An outside click yields −1.
        attendi(tk::scegliDaFoglio(f.pagina, {.voci = {{{}, QStringLiteral("Uno")}}}), &e2);
        clicFuori(&f.w);
        QTRY_VERIFY(e2.fatto);
        QCOMPARE(e2.valore, -1);
    }

    void drawerDaDestra()
    {
        Finestra f;
        bool costruito = false;
        QPointer<tk::Drawer> d = tk::Drawer::apri(f.pagina, {.lato = tk::Drawer::Lato::Destro, .frazione = 0.85},
                                                  [&](QWidget *p) {
                                                      costruito = true;
                                                      new QVBoxLayout(p);
                                                  });
        QVERIFY(costruito);
        QCOMPARE(tk::Drawer::aperto(f.pagina), d.data());
        const QRect r = d->pannello()->geometry();
        // A fraction of 0.85 of the 800 px window is 680 px, and the drawer takes the full 600 px
        // height.
        QCOMPARE(r.width(), 680);
        QCOMPARE(r.right(), f.w.rect().right());
        QCOMPARE(r.height(), 600);
        clicFuori(&f.w);   // the left edge is outside the drawer
        QVERIFY(!tk::Drawer::aperto(f.pagina));
        QTRY_VERIFY(!d);

        d = tk::Drawer::apri(f.pagina, {.lato = tk::Drawer::Lato::Sinistro, .frazione = 0.5}, {});
        QCOMPARE(d->pannello()->geometry().left(), 0);
        // Back closes the drawer rather than popping the page, so the depth stays 1.
        tk::azioneIndietro(&f.w);
        QVERIFY(!tk::Drawer::aperto(f.pagina));
        QCOMPARE(f.nav->profondita(), 1);
    }
};

QTEST_MAIN(TestOverlay)
#include "tst_overlay.moc"
