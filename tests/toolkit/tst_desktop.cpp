// Keyboard and mouse as on a desktop: dialogs and sheets by keyboard (Return,
// Esc, Tab and the focus mark in both themes), the password eye and the tab
// row by keyboard, the wheel over value controls,
// drop-down heights, the first click after a suggestion list, disabled colours,
// popup menus kept inside the window, and the labelled drop-down.
#include "../supporto/finestra_prova.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/tk.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSpontaneKeyEvent>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

using prova::applicaTema;
using prova::Finestra;
using prova::PaginaVuota;

// Sends Tab, or Backtab when `avanti` is false, to whichever widget holds the focus now, so the
// key travels the focus chain as a user's would. A failed QVERIFY here records the failure and
// returns from this helper only.
void tab(bool avanti = true)
{
    QWidget *f = QApplication::focusWidget();
    QVERIFY(f);
    QTest::keyClick(f, avanti ? Qt::Key_Tab : Qt::Key_Backtab);
}

// Same as tab() for any key: Return, Esc, Space, the arrows, Home, End or PageDown go to the
// current focus widget, not to a widget the test picks.
void tasto(Qt::Key k)
{
    QWidget *f = QApplication::focusWidget();
    QVERIFY(f);
    QTest::keyClick(f, k);
}

// A dialog with every kind of control: a text field, a check box, a switch,
// "Annulla" and a main "Salva" enabled only while the name is not empty.
struct DialogoProva
{
    // Created with new and shown over `da`; this struct has no destructor and never deletes it.
    tk::Dialogo *d;
    tk::CampoTesto *nome;
    QCheckBox *casella;
    tk::Interruttore *interruttore;
    QPushButton *annulla;
    QPushButton *salva;
    // Counts the runs of Salva's action; `risultato` and `chiuso` record the value and the fact of
    // the dialog's chiusura signal.
    int salvato = 0;
    QVariant risultato;
    bool chiuso = false;

    // `chiudibileIndietro` is the only option a caller can change, so dialogoEsc can test Esc with
    // and without the back action.
    explicit DialogoProva(QWidget *da, bool chiudibileIndietro = true)
    {
        d = new tk::Dialogo({.titolo = QStringLiteral("Cambia Password"), .chiudibileFuori = false,
                             .chiudibileIndietro = chiudibileIndietro});
        nome = new tk::CampoTesto(QStringLiteral("Nome"));
        casella = new QCheckBox(QStringLiteral("Accetto i Termini di Utilizzo"));
        interruttore = new tk::Interruttore;
        d->contenuto()->addWidget(nome);
        d->contenuto()->addWidget(casella);
        d->contenuto()->addWidget(interruttore);
        // Annulla is added before Salva, which is why Tab reaches Annulla first and Salva second
        // in the focus tests.
        annulla = d->aggiungiAzione(QStringLiteral("Annulla"));
        salva = d->aggiungiAzione(QStringLiteral("Salva"), tk::Dialogo::Ruolo::Primaria, [this] { ++salvato; });
        // Salva starts disabled because the name is empty; the next connection keeps it enabled
        // exactly while the text is not empty, so typing "Ada" turns it on and clearing the field
        // turns it off.
        salva->setEnabled(false);
        QObject::connect(nome->editor(), &QLineEdit::textChanged, salva, [this](const QString &t) { salva->setEnabled(!t.isEmpty()); });
        // The dialog's closing value is stored; the tests expect 0 when Esc or Return closes it
        // through Annulla.
        QObject::connect(d, &tk::Modale::chiusura, [this](const QVariant &v) {
            risultato = v;
            chiuso = true;
        });
        // Shown last, after every control, action and connection exists, so the focus the dialog
        // sets on opening can land on the name field.
        d->mostra(da);
    }
};

// Pixels where `dopo` differs from `prima` by at least 3:1 of contrast.
int pixelDiversi(const QImage &prima, const QImage &dopo)
{
    // Only the overlap of the two images is compared, so a size change alone adds no pixels; a
    // pixel counts when tk::contrasto between its two colours is 3.0 or more.
    int n = 0;
    for (int y = 0; y < qMin(prima.height(), dopo.height()); ++y)
        for (int x = 0; x < qMin(prima.width(), dopo.width()); ++x)
            if (tk::contrasto(dopo.pixelColor(x, y), prima.pixelColor(x, y)) >= 3.0) ++n;
    return n;
}

// Rendering through grab() and converting to RGB32 drops alpha, so pixelColor reads opaque colours
// that vicino and contrasto can compare.
QImage immagine(QWidget *w)
{
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Colour `c` painted over `sotto`.
QColor sopra(const QColor &c, const QColor &sotto)
{
    // Per channel the result is c·a + sotto·(1−a): for example black at alpha 0.38 over white
    // gives 0·0.38 + 1·0.62 = 0.62, about 158 of 255 in each channel.
    const double a = c.alphaF();
    return QColor::fromRgbF(float(c.redF() * a + sotto.redF() * (1 - a)), float(c.greenF() * a + sotto.greenF() * (1 - a)),
                            float(c.blueF() * a + sotto.blueF() * (1 - a)));
}

// Per-channel absolute difference on the 0–255 scale, each within `tolleranza`; alpha is not
// compared.
bool vicino(const QColor &a, const QColor &b, int tolleranza = 10)
{
    return qAbs(a.red() - b.red()) <= tolleranza && qAbs(a.green() - b.green()) <= tolleranza
        && qAbs(a.blue() - b.blue()) <= tolleranza;
}

// A wheel notch as the window system delivers it (spontaneous: it travels to
// the parents when ignored).
void ruotaRotella(QWidget *w, int passi)
{
    // The centre is in the widget's own coordinates and also given globally; the vertical angle
    // delta is 120 per notch, so passi = −1 gives −120, a scroll downwards.
    const QPointF centro = QPointF(w->rect().center());
    QWheelEvent e(centro, w->mapToGlobal(centro), QPoint(), QPoint(0, 120 * passi), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    // Marked spontaneous before delivery; the existing comment above explains the effect on an
    // ignored event.
    QSpontaneKeyEvent::setSpontaneous(&e);
    // notify() delivers at once and synchronously, so the checks right after the call already see
    // any value or scroll change.
    qApp->notify(w, &e);
}


// A form's controls with a popup each: a typed name, a drop-down, a field with
// a suggestion list and a menu button.
struct ControlliModulo
{
    // Null until riempi() runs; escChiudeSoloIlPopup waits on `nome` to know that the page has
    // built its controls.
    QLineEdit *nome = nullptr;
    QComboBox *tendina = nullptr;
    QLineEdit *categoria = nullptr;
    tk::Menu *menu = nullptr;
    QToolButton *pulsanteMenu = nullptr;

    // Adds the four controls to `c` in Tab order and ends with a stretch so they stay at the top
    // of the page or sheet.
    void riempi(QBoxLayout *c)
    {
        nome = new QLineEdit(QStringLiteral("Mario"));
        tendina = new QComboBox;
        tendina->addItems({QStringLiteral("Personali"), QStringLiteral("Assegnati")});
        categoria = new QLineEdit;
        // The model and the completer are both parented to the field, so they are destroyed with
        // it; typing "U" matches both entries.
        categoria->setCompleter(new QCompleter(new QStringListModel({QStringLiteral("Utenze"), QStringLiteral("Uscite varie")},
                                                                    categoria),
                                               categoria));
        menu = new tk::Menu;
        menu->aggiungi(QStringLiteral("edit"), QStringLiteral("Modifica"));
        pulsanteMenu = tk::pulsanteMenu(menu);
        for (QWidget *w : {static_cast<QWidget *>(nome), static_cast<QWidget *>(tendina), static_cast<QWidget *>(categoria),
                           static_cast<QWidget *>(pulsanteMenu)})
            c->addWidget(w);
        c->addStretch();
    }
    // Opens the popup named `quale` ("tendina", "suggerimenti", "menu").
    void apri(const QString &quale)
    {
        // Each popup is opened the way a user would: the drop-down by focus then showPopup, the
        // suggestions by typing "U", and any other name falls to the menu button, focused with
        // TabFocusReason and clicked.
        if (quale == QLatin1String("tendina")) {
            tendina->setFocus();
            tendina->showPopup();
        } else if (quale == QLatin1String("suggerimenti")) {
            categoria->setFocus();
            QTest::keyClicks(categoria, QStringLiteral("U"));
        } else {
            pulsanteMenu->setFocus(Qt::TabFocusReason);
            pulsanteMenu->click();
        }
    }
};

class PaginaModulo : public tk::Pagina
{
protected:
    // The page builds its controls only when its area is constructed, so `c`'s pointers stay null
    // until then.
    void costruisci(QWidget *area) override { c.riempi(new QVBoxLayout(area)); }

public:
    // Public so a test can reach the page's controls after pushing it.
    ControlliModulo c;
};

// Esc as the window system delivers it to the active window.
void escDallaFinestra(QWidget *finestra)
{
    // Sent to the QWindow, not to a widget, so the key goes through the window's own routing to
    // the active popup or focus widget, as a key from the window system does.
    QTest::keyClick(finestra->windowHandle(), Qt::Key_Escape);
}
} // namespace

// Registers the enum with the meta-type system so it can be a QTest data column in
// pulsanteDisabilitato_data.
Q_DECLARE_METATYPE(tk::TipoPulsante)

class TestDesktop : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row: animations off so dialogs, sheets and
    // pages open and close without waiting, and the light theme as a known start.
    void init()
    {
        tk::GestoreTema::impostaAnimazioni(false);
        applicaTema(false);
    }
    // Many rows switch to the dark theme; restoring the light one keeps the next test's colours
    // predictable.
    void cleanup() { applicaTema(false); }

    // Typing "Ada" first enables Salva; otherwise the disabled Salva would be skipped and the
    // expected cycle would be one stop shorter.
    void dialogoApreSulPrimoCampoEGiraConTab()
    {
        Finestra f;
        DialogoProva p(f.pagina);
        QCOMPARE(QApplication::focusWidget(), p.nome->editor());
        QTest::keyClicks(p.nome->editor(), QStringLiteral("Ada"));
        // Five stops forward from the name field, the last one wrapping back to it, so the cycle
        // stays inside the dialog.
        const QList<QWidget *> avanti = {p.casella, p.interruttore, p.annulla, p.salva, p.nome->editor()};
        for (QWidget *atteso : avanti) {
            tab();
            QCOMPARE(QApplication::focusWidget(), atteso);
        }
        // Backwards from the name field the cycle wraps to Salva, then Annulla, then the switch.
        const QList<QWidget *> indietro = {p.salva, p.annulla, p.interruttore};
        for (QWidget *atteso : indietro) {
            tab(false);
            QCOMPARE(QApplication::focusWidget(), atteso);
        }
        // A disabled main button is passed over; the page below is never reached.
        p.salva->setEnabled(false);
        // Eight Tabs are more than the four remaining stops, so the loop wraps at least once and
        // would catch a Tab that escapes to the page.
        for (int i = 0; i < 8; ++i) {
            tab();
            QVERIFY(QApplication::focusWidget() != p.salva);
            QVERIFY(p.d->isAncestorOf(QApplication::focusWidget()));
        }
    }

    // A confirmation without fields: the dialog itself takes the focus, and Return runs its main
    // button.
    void dialogoSenzaCampiApreSuSeStesso()
    {
        Finestra f;
        bool confermato = false;
        tk::conferma(f.pagina, {.titolo = QStringLiteral("Conferma Eliminazione"), .conferma = QStringLiteral("Elimina"),
                                .distruttiva = true})
            .poi(qApp, [&](bool si) { confermato = si; });
        // The dialog is not returned by conferma(), so it is found as the top modal on the
        // window's overlay.
        auto *d = qobject_cast<tk::Dialogo *>(tk::Overlay::di(&f.w)->modaleInCima());
        QVERIFY(d);
        QCOMPARE(QApplication::focusWidget(), d);   // no button shows a ring at opening
        // The main button is the second action, the "Elimina" confirmation; Return while the
        // dialog itself has focus presses it and the promise resolves with true.
        QCOMPARE(d->pulsantePrincipale(), d->azioni().at(1));
        tasto(Qt::Key_Return);
        // QTRY because the poi() callback may run after the key has been handled.
        QTRY_VERIFY(confermato);
    }

    // Each row types `testo`, presses Tab `tabulazioni` times from the name field and then Return:
    // 0 stays in the field, 1 is the check box, 2 the switch, 3 Annulla, 4 Salva.
    void dialogoInvio_data()
    {
        QTest::addColumn<QString>("testo");
        QTest::addColumn<int>("tabulazioni");
        QTest::addColumn<int>("salvato");
        QTest::addColumn<bool>("chiuso");
        QTest::newRow("nel campo valido: Salva") << "Ada" << 0 << 1 << false;
        // With an empty name Salva is disabled, so Return in the field does nothing at all.
        QTest::newRow("nel campo vuoto: Salva spento, niente") << "" << 0 << 0 << false;
        QTest::newRow("sulla casella: Salva") << "Ada" << 1 << 1 << false;
        QTest::newRow("sull'interruttore: Salva") << "Ada" << 2 << 1 << false;
        // Three Tabs put the focus on Annulla, so Return presses it instead of Salva and closes
        // the dialog.
        QTest::newRow("su Annulla: Annulla") << "Ada" << 3 << 0 << true;
        QTest::newRow("su Salva: Salva") << "Ada" << 4 << 1 << false;
    }
    void dialogoInvio()
    {
        QFETCH(QString, testo);
        QFETCH(int, tabulazioni);
        QFETCH(int, salvato);
        QFETCH(bool, chiuso);
        Finestra f;
        DialogoProva p(f.pagina);
        // keyClicks with an empty string sends no key, which leaves Salva disabled in the "campo
        // vuoto" row.
        QTest::keyClicks(p.nome->editor(), testo);
        for (int i = 0; i < tabulazioni; ++i)
            tab();
        tasto(Qt::Key_Return);
        QCOMPARE(p.salvato, salvato);
        QCOMPARE(p.chiuso, chiuso);
        if (chiuso)
            QCOMPARE(p.risultato, QVariant(0));   // as a click on "Annulla"
        // The page's own field stays empty: neither the typing nor Return reached the page under
        // the dialog.
        QCOMPARE(f.pagina->campo->text(), QString());
    }

    // Space ticks the check box; Space on Salva presses it once it has been enabled.
    void dialogoSpazioSulPulsanteEDallaCasella()
    {
        Finestra f;
        DialogoProva p(f.pagina);
        tab();
        QCOMPARE(QApplication::focusWidget(), p.casella);
        tasto(Qt::Key_Space);
        QVERIFY(p.casella->isChecked());
        // keyClicks goes straight to the editor without moving the focus; the one letter is enough
        // to enable Salva.
        QTest::keyClicks(p.nome->editor(), QStringLiteral("x"));
        // TabFocusReason makes the focus look as if Tab brought it, without walking the chain from
        // the check box.
        p.salva->setFocus(Qt::TabFocusReason);
        tasto(Qt::Key_Space);
        QCOMPARE(p.salvato, 1);
    }

    // Esc closes through the back action when allowed; otherwise it acts as Annulla while Annulla
    // is enabled, and does nothing when Annulla is disabled.
    void dialogoEsc_data()
    {
        QTest::addColumn<bool>("chiudibileIndietro");
        QTest::addColumn<bool>("annullaAttivo");
        QTest::addColumn<bool>("chiuso");
        QTest::newRow("chiudibile") << true << true << true;
        QTest::newRow("non chiudibile dall'indietro, con Annulla") << false << true << true;
        QTest::newRow("Annulla spento mentre salva") << false << false << false;
    }
    void dialogoEsc()
    {
        QFETCH(bool, chiudibileIndietro);
        QFETCH(bool, annullaAttivo);
        QFETCH(bool, chiuso);
        Finestra f;
        DialogoProva p(f.pagina, chiudibileIndietro);
        // Disabling Annulla stands for the state the last row's name describes, a save in
        // progress.
        p.annulla->setEnabled(annullaAttivo);
        tasto(Qt::Key_Escape);
        QCOMPARE(p.chiuso, chiuso);
        if (chiuso)
            QCOMPARE(p.risultato, QVariant(0));
        // profondita() still 1 shows the Esc never turned into a back step on the navigation
        // stack.
        QCOMPARE(f.nav->profondita(), 1);   // the page stays
    }

    // With neither closing option and a single action, Esc must leave the dialog open, while
    // Return still reaches that action.
    void dialogoSenzaAnnullaNonChiudibile()
    {
        Finestra f;
        auto *d = new tk::Dialogo({.chiudibileFuori = false, .chiudibileIndietro = false});
        d->aggiungiAzione(QStringLiteral("Capito"));
        d->mostra(f.pagina);
        tasto(Qt::Key_Escape);
        QVERIFY(!d->chiusa());
        // The single action added without a role is still treated as the main one, so Return
        // presses it and closes the dialog.
        tasto(Qt::Key_Return);   // the only action is the main one
        QVERIFY(d->chiusa());
    }

    // The sheet itself has focus at opening, so Return presses its main button; the Tab cycle then
    // wraps inside the sheet from Salva back to the card.
    void foglioDaTastiera()
    {
        Finestra f;
        auto *foglio = new tk::FoglioInferiore({.titolo = QStringLiteral("Nuovo Allenamento")});
        auto *card = new tk::Card;
        card->impostaCliccabile(true);
        card->colonna()->addWidget(tk::etichetta(QStringLiteral("Visuale Intera")));
        auto *voce = tk::pulsante(QStringLiteral("Scatta"), tk::TipoPulsante::Voce, QStringLiteral("photo_camera"));
        auto *salva = tk::pulsante(QStringLiteral("Salva"));
        foglio->contenuto()->addWidget(card);
        foglio->contenuto()->addWidget(voce);
        foglio->contenuto()->addWidget(salva);
        foglio->impostaPulsantePrincipale(salva);
        int carte = 0, salvati = 0;
        QObject::connect(card, &tk::Card::cliccata, [&] { ++carte; });
        QObject::connect(salva, &QPushButton::clicked, [&] { ++salvati; });
        // Starts as a valid string so the final QTRY can tell that the close callback stored an
        // invalid QVariant.
        QVariant risultato = QStringLiteral("aperto");
        foglio->mostra(f.pagina).poi(qApp, [&](const QVariant &v) { risultato = v; });
        QCOMPARE(QApplication::focusWidget(), foglio);
        tasto(Qt::Key_Return);
        QCOMPARE(salvati, 1);
        for (QWidget *atteso : {static_cast<QWidget *>(card), static_cast<QWidget *>(voce), static_cast<QWidget *>(salva),
                                static_cast<QWidget *>(card)}) {
            tab();
            QCOMPARE(QApplication::focusWidget(), atteso);
        }
        // Return and Space on the focused card each click it, giving carte 2, while salvati stays
        // 1: Return on a card does not run the main button.
        tasto(Qt::Key_Return);
        tasto(Qt::Key_Space);
        QCOMPARE(carte, 2);
        QCOMPARE(salvati, 1);
        // Esc closes the sheet; the closing value arrives later through poi(), hence QTRY on the
        // next line.
        tasto(Qt::Key_Escape);
        QTRY_VERIFY(!risultato.isValid());
    }

    // The focus mark of every kind of control, in both themes: reached by Tab,
    // the control changes by at least 3:1 of contrast on a ring of pixels.
    void segnoDelFocus_data()
    {
        // Two themes times nine controls give 18 rows; "campo" is never a row because it opens
        // with the focus and has no control before it in the list.
        QTest::addColumn<bool>("scuro");
        QTest::addColumn<QString>("controllo");
        for (bool scuro : {false, true})
            for (const char *c : {"casella", "spunta", "interruttore", "annulla", "salva", "card", "voce", "pericolo", "contorno"})
                QTest::addRow("%s, %s", c, scuro ? "scuro" : "chiaro") << scuro << QString::fromLatin1(c);
    }
    void segnoDelFocus()
    {
        QFETCH(bool, scuro);
        QFETCH(QString, controllo);
        applicaTema(scuro);
        Finestra f;
        auto *foglio = new tk::FoglioInferiore({});
        auto *campo = new QLineEdit;
        auto *casella = new QCheckBox(QStringLiteral("Accetto la Privacy Policy"));
        auto *spunta = new QCheckBox;   // ticked, its label beside it (the report's categories)
        spunta->setChecked(true);
        auto *interruttore = new tk::Interruttore;
        auto *card = new tk::Card;
        card->impostaCliccabile(true);
        card->colonna()->addWidget(tk::etichetta(QStringLiteral("Score Classico")));
        // Added to the sheet in this order, which is also the Tab order; the name strings are
        // matched against the data row.
        const std::vector<std::pair<QString, QWidget *>> controlli = {
            {QStringLiteral("campo"), campo},
            {QStringLiteral("casella"), casella},
            {QStringLiteral("spunta"), spunta},
            {QStringLiteral("interruttore"), interruttore},
            {QStringLiteral("annulla"), tk::pulsante(QStringLiteral("Annulla"), tk::TipoPulsante::Testo)},
            {QStringLiteral("salva"), tk::pulsante(QStringLiteral("Salva"), tk::TipoPulsante::Pieno)},
            {QStringLiteral("card"), card},
            {QStringLiteral("voce"), tk::pulsante(QStringLiteral("Cronologia Notifiche"), tk::TipoPulsante::Voce, QStringLiteral("history"))},
            {QStringLiteral("pericolo"), tk::pulsante(QStringLiteral("Elimina"), tk::TipoPulsante::Pericolo)},
            {QStringLiteral("contorno"), tk::pulsante(QStringLiteral("Da Inizio"), tk::TipoPulsante::Contorno)},
        };
        QWidget *bersaglio = nullptr;
        QWidget *precedente = nullptr;
        // Every control goes in, and the target's predecessor is remembered so Tab can be walked
        // up to it.
        for (std::size_t i = 0; i < controlli.size(); ++i) {
            foglio->contenuto()->addWidget(controlli[i].second);
            if (controlli[i].first == controllo) {
                bersaglio = controlli[i].second;
                precedente = controlli[i - 1].second;
            }
        }
        QVERIFY(bersaglio);
        foglio->mostra(f.pagina);
        QCOMPARE(QApplication::focusWidget(), campo);
        // Walks the chain until the predecessor has the focus, so the next Tab gives the target
        // the focus with TabFocusReason, as a user's would.
        while (QApplication::focusWidget() != precedente)
            tab();
        QWidget *pannello = foglio->pannello();
        // The target's rectangle in pannello coordinates; the same rectangle is grabbed before and
        // after the Tab.
        const QRect r(bersaglio->mapTo(pannello, QPoint(0, 0)), bersaglio->size());
        const QImage prima = pannello->grab(r).toImage().convertToFormat(QImage::Format_RGB32);
        tab();
        QCOMPARE(QApplication::focusWidget(), bersaglio);
        const QImage dopo = pannello->grab(r).toImage().convertToFormat(QImage::Format_RGB32);
        const int segnati = pixelDiversi(prima, dopo);
        // At least 40 pixels must change by 3:1 contrast for the ring to count as visible.
        QVERIFY2(segnati >= 40, qPrintable(QStringLiteral("%1 pixel cambiati").arg(segnati)));
        QCOMPARE(prima.size(), dopo.size());   // the ring does not move the layout
        // The ticked check box is filled with the theme's primary colour; after the ring appears
        // at least a quarter of those pixels must remain, for example 200 before needs 50 or more
        // after.
        if (bersaglio == spunta) {
            // The ring does not cover the tick: its fill still shows inside.
            const auto pieni = [](const QImage &img) {
                int n = 0;
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x)
                        n += vicino(img.pixelColor(x, y), tk::tema().primario, 12);
                return n;
            };
            QVERIFY2(pieni(dopo) >= pieni(prima) / 4, qPrintable(QStringLiteral("%1 -> %2").arg(pieni(prima)).arg(pieni(dopo))));
        }
    }

    // The password eye: reached by Tab right after its field, pressed by Space
    // and Return (which does not run the dialog's main button), a ring in both
    // themes; a click on it leaves the focus in the field.
    void occhioDaTastiera_data()
    {
        QTest::addColumn<bool>("scuro");
        QTest::newRow("chiaro") << false;
        QTest::newRow("scuro") << true;
    }
    // Both fields are passwords; only the first field's eye is examined in detail, the second's
    // only for the Tab order.
    void occhioDaTastiera()
    {
        QFETCH(bool, scuro);
        applicaTema(scuro);
        Finestra f;
        auto *d = new tk::Dialogo({.titolo = QStringLiteral("Cambia Password")});
        auto *vecchia = new tk::CampoTesto(QStringLiteral("Vecchia password"), tk::CampoTesto::Password);
        auto *nuova = new tk::CampoTesto(QStringLiteral("Nuova password"), tk::CampoTesto::Password);
        d->contenuto()->addWidget(vecchia);
        d->contenuto()->addWidget(nuova);
        d->aggiungiAzione(QStringLiteral("Annulla"));
        int salvato = 0;
        d->aggiungiAzione(QStringLiteral("Salva"), tk::Dialogo::Ruolo::Primaria, [&] { ++salvato; });
        d->mostra(f.pagina);
        QToolButton *occhio = vecchia->occhio();
        QVERIFY(occhio);
        QCOMPARE(QApplication::focusWidget(), vecchia->editor());
        QTest::keyClicks(vecchia->editor(), QStringLiteral("segreta"));
        QCOMPARE(vecchia->editor()->echoMode(), QLineEdit::Password);

        // Over the field's right end, clear of the typed text.
        const QRect campo(vecchia->editor()->mapTo(vecchia, QPoint(0, 0)), vecchia->editor()->size());
        // The eye sits inside the editor, its right edge within 16 px of the editor's right edge,
        // and the editor's right text margin is at least the eye's width so typed text stops
        // before it.
        QVERIFY(campo.contains(occhio->geometry()));
        QVERIFY(occhio->geometry().right() > campo.right() - 16);
        QVERIFY(vecchia->editor()->textMargins().right() >= occhio->width());

        QWidget *pannello = d->pannello();
        const QRect r(occhio->mapTo(pannello, QPoint(0, 0)), occhio->size());
        const QImage prima = pannello->grab(r).toImage().convertToFormat(QImage::Format_RGB32);
        // The first Tab from the editor lands on its eye, and the ring must change at least 40
        // pixels.
        tab();
        QCOMPARE(QApplication::focusWidget(), occhio);
        const int segnati = pixelDiversi(prima, pannello->grab(r).toImage().convertToFormat(QImage::Format_RGB32));
        QVERIFY2(segnati >= 40, qPrintable(QStringLiteral("%1 pixel cambiati").arg(segnati)));

        // Space shows the text: echo mode Normal and the tooltip switches to "Nascondi password";
        // Return then hides it again.
        tasto(Qt::Key_Space);
        QVERIFY(vecchia->testoVisibile());
        QCOMPARE(vecchia->editor()->echoMode(), QLineEdit::Normal);
        QCOMPARE(occhio->toolTip(), QStringLiteral("Nascondi password"));
        tasto(Qt::Key_Return);
        QVERIFY(!vecchia->testoVisibile());
        QCOMPARE(vecchia->editor()->echoMode(), QLineEdit::Password);
        // Return on the eye only toggled it: Salva did not run, the dialog is open and the typed
        // text is unchanged.
        QCOMPARE(salvato, 0);
        QVERIFY(!d->chiusa());
        QCOMPARE(vecchia->testo(), QStringLiteral("segreta"));

        // Expected order: first editor, its eye, second editor, its eye; two Backtabs return to
        // the first eye and one more to the first editor.
        tab();
        QCOMPARE(QApplication::focusWidget(), nuova->editor());
        tab();
        QCOMPARE(QApplication::focusWidget(), nuova->occhio());
        tab(false);
        tab(false);
        QCOMPARE(QApplication::focusWidget(), occhio);
        tab(false);
        QCOMPARE(QApplication::focusWidget(), vecchia->editor());

        // A mouse click toggles the eye but leaves the focus in the editor, so the following
        // Return is a Return in the field and runs Salva.
        QTest::mouseClick(occhio, Qt::LeftButton);
        QVERIFY(vecchia->testoVisibile());
        QCOMPARE(QApplication::focusWidget(), vecchia->editor());
        tasto(Qt::Key_Return);   // in the field: the main button
        QCOMPARE(salvato, 1);
    }

    // The title bar's buttons (back arrow, an icon action, a text action) show
    // a ring when Tab reaches them, on the orange and on the red assistance bar.
    void pulsantiDellaBarraTitolo_data()
    {
        // Two themes, two bar backgrounds and three buttons give 12 rows.
        QTest::addColumn<bool>("scuro");
        QTest::addColumn<bool>("assistenza");
        QTest::addColumn<int>("pulsante");   // 0 back, 1 icon action, 2 text action
        for (bool scuro : {false, true})
            for (bool assistenza : {false, true})
                for (int b : {0, 1, 2})
                    QTest::addRow("%s, %s, %s", b == 0 ? "indietro" : b == 1 ? "icona" : "testo",
                                  assistenza ? "assistenza" : "arancio", scuro ? "scuro" : "chiaro")
                        << scuro << assistenza << b;
    }
    void pulsantiDellaBarraTitolo()
    {
        QFETCH(bool, scuro);
        QFETCH(bool, assistenza);
        QFETCH(int, pulsante);
        applicaTema(scuro);
        Finestra f;
        // A second page is pushed so the title bar shows its back arrow.
        auto *seconda = new PaginaVuota;
        f.nav->push(seconda);
        tk::BarraTitolo *b = seconda->barraTitolo();
        // One icon action with a tooltip and one text action, which pulsantiAzione() returns in
        // this order.
        b->impostaAzioni({{.icona = QStringLiteral("delete"), .suggerimento = QStringLiteral("Elimina")},
                          {.testo = QStringLiteral("Esci")}});
        if (assistenza)
            b->impostaSfondo(tk::tema().sfondoBarraTitoloAssistenza);
        QTRY_VERIFY(b->pulsanteIndietro()->isVisible());
        const QList<QToolButton *> azioni = b->pulsantiAzione();
        QCOMPARE(azioni.size(), 2);
        QToolButton *bersaglio = pulsante == 0 ? b->pulsanteIndietro() : azioni.at(pulsante - 1);
        // The page's field takes the focus first, so the "before" image shows the button without a
        // ring.
        seconda->campo->setFocus();
        const QRect r(bersaglio->mapTo(b, QPoint(0, 0)), bersaglio->size());
        const QImage prima = b->grab(r).toImage().convertToFormat(QImage::Format_RGB32);
        // TabFocusReason gives the same ring as a real Tab without walking the chain to the
        // button.
        bersaglio->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), bersaglio);
        const int segnati = pixelDiversi(prima, b->grab(r).toImage().convertToFormat(QImage::Format_RGB32));
        QVERIFY2(segnati >= 40, qPrintable(QStringLiteral("%1 pixel cambiati").arg(segnati)));
    }

    // Return presses the title bar's buttons and the icon buttons as Space does.
    void invioPremeIPulsantiIcona_data()
    {
        // The back arrow, a title-bar icon action, a plain icon button and a menu button.
        QTest::addColumn<QString>("pulsante");
        for (const char *p : {"indietro", "azione", "icona", "menu"})
            QTest::newRow(p) << QString::fromLatin1(p);
    }
    void invioPremeIPulsantiIcona()
    {
        QFETCH(QString, pulsante);
        Finestra f;
        auto *seconda = new PaginaVuota;
        f.nav->push(seconda);
        int premuto = 0;
        tk::BarraTitolo *b = seconda->barraTitolo();
        // The icon action and the plain icon button both increment `premuto`; only one of them is
        // the target of a row, so 1 means that target was pressed.
        b->impostaAzioni({{.icona = QStringLiteral("delete"), .suggerimento = QStringLiteral("Elimina"), .azione = [&] { ++premuto; }}});
        auto *menu = new tk::Menu;
        menu->aggiungi(QStringLiteral("edit"), QStringLiteral("Modifica"));
        QToolButton *conMenu = tk::pulsanteMenu(menu);
        QToolButton *icona = tk::pulsanteIcona(QStringLiteral("refresh"), QStringLiteral("Aggiorna"));
        QObject::connect(icona, &QToolButton::clicked, [&] { ++premuto; });
        // The row is placed by hand at y 100 because no layout of the page holds it.
        auto *riga = new QWidget(seconda);
        auto *l = new QHBoxLayout(riga);
        l->addWidget(conMenu);
        l->addWidget(icona);
        riga->setGeometry(0, 100, 200, 60);
        riga->show();
        QTRY_VERIFY(b->pulsanteIndietro()->isVisible());
        QToolButton *bersaglio = pulsante == QLatin1String("indietro") ? b->pulsanteIndietro()
            : pulsante == QLatin1String("azione")                     ? b->pulsantiAzione().at(0)
            : pulsante == QLatin1String("icona")                      ? icona
                                                                      : conMenu;
        bersaglio->setFocus(Qt::TabFocusReason);
        tasto(Qt::Key_Return);
        // Each kind of button has its own effect: back returns the stack to depth 1, the menu
        // button opens its menu, the others increment the counter once.
        if (pulsante == QLatin1String("indietro"))
            QTRY_COMPARE(f.nav->profondita(), 1);
        else if (pulsante == QLatin1String("menu"))
            QTRY_VERIFY(menu->isVisible());
        else
            QCOMPARE(premuto, 1);
        // Closes the menu so no popup stays open past the test; rows that never opened it reach
        // here too.
        menu->close();
    }

    // The tab row on a page: reached by Tab with a ring in both themes and both
    // styles; the arrows, Home and End change the tab; a click gives no focus.
    void barraSchedeDaTastiera_data()
    {
        // Two themes times two styles give four rows.
        QTest::addColumn<bool>("scuro");
        QTest::addColumn<bool>("suBarraTitolo");
        for (bool scuro : {false, true})
            for (bool suBarra : {false, true})
                QTest::addRow("%s, %s", suBarra ? "sulla barra" : "sulla superficie", scuro ? "scuro" : "chiaro")
                    << scuro << suBarra;
    }
    void barraSchedeDaTastiera()
    {
        QFETCH(bool, scuro);
        QFETCH(bool, suBarraTitolo);
        applicaTema(scuro);
        // A bare window instead of Finestra; it is made active and waited for so focus changes and
        // key events take effect.
        QWidget w;
        w.resize(800, 600);
        auto *l = new QVBoxLayout(&w);
        auto *campo = new QLineEdit;
        auto *schede = new tk::Schede(suBarraTitolo ? tk::Schede::Stile::SuBarraTitolo : tk::Schede::Stile::SuSuperficie);
        // Tab pages are built by lambdas; each one captures the title pointer, which points to a
        // string literal.
        for (const char *titolo : {"Movimenti", "Quote", "Report"})
            schede->aggiungi(QString::fromLatin1(titolo), [titolo] { return tk::etichetta(QString::fromLatin1(titolo)); });
        l->addWidget(campo);
        l->addWidget(schede, 1);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy cambi(schede, &tk::Schede::schedaCambiata);
        campo->setFocus();

        // The strip grabbed is 48 px tall at the top of the tabs widget, where the tab row is
        // drawn.
        const QRect riga(schede->mapTo(&w, QPoint(0, 0)), QSize(schede->width(), 48));
        const QImage prima = w.grab(riga).toImage().convertToFormat(QImage::Format_RGB32);
        tab();
        // Tab gives the focus to a direct child of the tabs widget, the row itself, not to the
        // tabs widget or a page.
        QWidget *barra = QApplication::focusWidget();
        QVERIFY(barra && barra->parentWidget() == schede);
        const int segnati = pixelDiversi(prima, w.grab(riga).toImage().convertToFormat(QImage::Format_RGB32));
        QVERIFY2(segnati >= 40, qPrintable(QStringLiteral("%1 pixel cambiati").arg(segnati)));

        // Right moves 0→1→2 and stops at 2 without wrapping; Home goes to 0, Left at 0 stays 0,
        // End goes to 2 and Left to 1.
        const std::pair<Qt::Key, int> passi[] = {{Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Right, 2},
                                                 {Qt::Key_Home, 0},  {Qt::Key_Left, 0},  {Qt::Key_End, 2},
                                                 {Qt::Key_Left, 1}};
        int attesi = 0, ultimo = 0;
        for (const auto &[k, indice] : passi) {
            tasto(k);
            QCOMPARE(schede->indice(), indice);
            // A signal is expected only when the index changes: the seven keys above give five
            // signals, for 1, 2, 0, 2 and 1.
            if (indice != ultimo) ++attesi;
            ultimo = indice;
            QCOMPARE(cambi.size(), attesi);
            QCOMPARE(cambi.last().at(0).toInt(), indice);
            QCOMPARE(QApplication::focusWidget(), barra);
        }

        campo->setFocus();
        // A click at a sixth of the width falls in the first third of the row, 24 px down, the
        // middle of the 48 px strip; it selects tab 0 but leaves the focus in the field.
        QTest::mouseClick(barra, Qt::LeftButton, {}, QPoint(barra->width() / 6, 24));
        QCOMPARE(schede->indice(), 0);
        QCOMPARE(QApplication::focusWidget(), campo);
    }

    // Tab goes from a field to the next control, never onto a scrolling page
    // around it (which shows no mark); a click on the page lets its keys scroll it.
    void tabSaltaLeAreeScorrevoli_data()
    {
        // The same check for tk::colonnaScorrevole, tk::scorrimento and a plain QScrollArea.
        QTest::addColumn<QString>("area");
        QTest::newRow("colonnaScorrevole") << "colonna";
        QTest::newRow("scorrimento") << "scorrimento";
        QTest::newRow("QScrollArea") << "semplice";
    }
    void tabSaltaLeAreeScorrevoli()
    {
        QFETCH(QString, area);
        QWidget w;
        w.resize(400, 300);
        auto *l = new QVBoxLayout(&w);
        auto *sopra = new QLineEdit;
        l->addWidget(sopra);
        auto *contenitore = new QWidget;
        l->addWidget(contenitore, 1);
        auto *dentro = tk::pulsante(QStringLiteral("Salva"));
        QScrollArea *sa = nullptr;
        // 600 px of spacing pushes the button below the bottom of the 300 px window, so reaching
        // it by Tab needs a scroll.
        if (area == QLatin1String("colonna")) {
            QVBoxLayout *col = tk::colonnaScorrevole(contenitore);
            col->addSpacing(600);
            col->addWidget(dentro);
            sa = contenitore->findChild<QScrollArea *>();
        } else {
            auto *interno = new QWidget;
            auto *col = new QVBoxLayout(interno);
            col->addSpacing(600);
            col->addWidget(dentro);
            if (area == QLatin1String("scorrimento")) {
                sa = tk::scorrimento(interno);
            } else {
                sa = new QScrollArea;
                sa->setWidget(interno);
            }
            (new QVBoxLayout(contenitore))->addWidget(sa);
        }
        QVERIFY(sa);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        sopra->setFocus();
        tab();
        // One Tab goes from the field directly to the button: the scroll area itself is skipped.
        QCOMPARE(QApplication::focusWidget(), dentro);
        // Tab from outside the scrolling page brings the control it reaches into sight.
        QTRY_VERIFY(sa->viewport()->rect().contains(QRect(dentro->mapTo(sa->viewport(), QPoint(0, 0)), dentro->size())));
        tab(false);
        QCOMPARE(QApplication::focusWidget(), sopra);
        // A click on the viewport gives the scroll area the focus, which lets PageDown scroll it.
        QTest::mouseClick(sa->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(QApplication::focusWidget(), sa);
        // Reset to the top so PageDown's effect shows as a value above 0.
        sa->verticalScrollBar()->setValue(0);   // Tab onto the button scrolled it into sight
        tasto(Qt::Key_PageDown);
        QVERIFY(sa->verticalScrollBar()->value() > 0);
    }

    void rotella_data()
    {
        QTest::addColumn<QString>("controllo");
        QTest::addColumn<bool>("conFocus");
        // A control without focus lets the wheel scroll the page; with focus it changes its value
        // instead.
        QTest::newRow("tendina senza focus: scorre la pagina") << "tendina" << false;
        QTest::newRow("tendina con focus: cambia valore") << "tendina" << true;
        QTest::newRow("numero senza focus: scorre la pagina") << "numero" << false;
        QTest::newRow("numero con focus: cambia valore") << "numero" << true;
    }
    void rotella()
    {
        QFETCH(QString, controllo);
        QFETCH(bool, conFocus);
        QWidget w;
        w.resize(400, 300);
        auto *l = new QVBoxLayout(&w);
        auto *interno = new QWidget;
        auto *col = new QVBoxLayout(interno);
        auto *campo = new QLineEdit;   // holds the focus when the control has none
        col->addWidget(campo);
        // 400 px above and 800 px below the controls make the page taller than the 300 px window,
        // so it can scroll in both directions from where the controls are shown.
        col->addSpacing(400);
        auto *tendina = new QComboBox;
        tendina->addItems({QStringLiteral("Auto Range"), QStringLiteral("Ultimo anno"), QStringLiteral("Ultimi 6 mesi")});
        auto *numero = new QSpinBox;
        numero->setValue(5);
        col->addWidget(tendina);
        col->addWidget(numero);
        col->addSpacing(800);
        QScrollArea *area = tk::scorrimento(interno);
        l->addWidget(area);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Scrolls so the controls are in view, leaving the scroll bar at a value from which a
        // downward wheel can still move it.
        area->ensureWidgetVisible(numero);
        QWidget *bersaglio = controllo == QLatin1String("tendina") ? static_cast<QWidget *>(tendina) : numero;
        if (conFocus)
            bersaglio->setFocus();
        else
            campo->setFocus();
        const int scorrimento = area->verticalScrollBar()->value();
        // One notch down: a focused drop-down moves off item 0 and a focused spin box moves off 5;
        // either change makes `cambiato` true.
        ruotaRotella(bersaglio, -1);
        // Both controls are read, because only the target can have changed.
        const bool cambiato = tendina->currentIndex() != 0 || numero->value() != 5;
        QCOMPARE(cambiato, conFocus);
        QCOMPARE(area->verticalScrollBar()->value() != scorrimento, !conFocus);
        // The wheel does not move the focus: a control without it stays without it.
        QCOMPARE(bersaglio->hasFocus(), conFocus);   // the wheel gives no focus
    }

    // Up to ten items are shown whole; 25 items show ten and leave the eleventh out of view.
    void tendinaMostraLeVoci_data()
    {
        QTest::addColumn<int>("voci");
        QTest::addColumn<int>("visibili");
        QTest::newRow("2") << 2 << 2;
        QTest::newRow("3") << 3 << 3;
        QTest::newRow("10") << 10 << 10;
        QTest::newRow("25: dieci e scorre") << 25 << 10;
    }
    void tendinaMostraLeVoci()
    {
        QFETCH(int, voci);
        QFETCH(int, visibili);
        QWidget w;
        w.resize(400, 600);
        auto *l = new QVBoxLayout(&w);
        auto *tendina = new QComboBox;
        for (int i = 0; i < voci; ++i)
            tendina->addItem(QStringLiteral("Voce %1").arg(i + 1));
        l->addWidget(tendina);
        l->addStretch();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        tendina->showPopup();
        QAbstractItemView *v = tendina->view();
        QTRY_VERIFY(v->isVisible());
        // The last row expected in view must fit inside the viewport; its bottom and the viewport
        // height go into the failure message.
        const QRect ultima = v->visualRect(tendina->model()->index(visibili - 1, 0));
        QVERIFY2(v->viewport()->rect().contains(ultima),
                 qPrintable(QStringLiteral("%1 in %2").arg(ultima.bottom()).arg(v->viewport()->height())));
        if (visibili < voci)
            QVERIFY(!v->viewport()->rect().contains(v->visualRect(tendina->model()->index(visibili, 0))));
        // Each row is at least 28 px tall.
        QVERIFY(ultima.height() >= 28);   // rows a pointer can hit
        tendina->hidePopup();
    }

    // A drop-down shows a chevron at its right end in the theme's secondary text
    // colour, in both themes and after a live switch.
    void tendinaHaLaFreccia()
    {
        QWidget w;
        w.resize(300, 80);
        auto *l = new QVBoxLayout(&w);
        auto *tendina = new QComboBox;
        tendina->addItems({QStringLiteral("Tutti"), QStringLiteral("Aperti")});
        l->addWidget(tendina);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Light, dark, then light again, so a live switch back to light is checked too.
        for (bool scuro : {false, true, false}) {
            applicaTema(scuro);
            const QImage im = immagine(tendina);
            const QColor atteso = tk::tema().testoSecondario;
            int punti = 0;
            // A 16 × 9 pixel box 8 to 24 px from the right edge, centred vertically; at least 8 of
            // its pixels must be within 24 of the secondary text colour.
            for (int y = im.height() / 2 - 4; y <= im.height() / 2 + 4; ++y)
                for (int x = im.width() - 24; x < im.width() - 8; ++x)
                    if (vicino(im.pixelColor(x, y), atteso, 24)) ++punti;
            QVERIFY2(punti >= 8, qPrintable(QStringLiteral("%1 punti della freccia, %2").arg(punti).arg(scuro ? "scuro" : "chiaro")));
        }
    }

    // A click on a button while a suggestion list is open both closes the list and presses the
    // button; the second click presses it again.
    void primoClicDopoISuggerimenti()
    {
        Finestra f;
        auto *campo = new QLineEdit(f.pagina);
        auto *salva = tk::pulsante(QStringLiteral("Registra Movimento"), tk::TipoPulsante::Pieno, {}, f.pagina);
        campo->setGeometry(20, 100, 300, 40);
        salva->setGeometry(20, 400, 300, 50);
        campo->show();
        salva->show();
        // Model and completer are parented to the field; typing "U" matches both entries and opens
        // the list.
        auto *suggerimenti = new QCompleter(new QStringListModel({QStringLiteral("Utenze"), QStringLiteral("Uscite varie")}, campo), campo);
        campo->setCompleter(suggerimenti);
        int premuto = 0;
        QObject::connect(salva, &QPushButton::clicked, [&] { ++premuto; });
        campo->setFocus();
        QTest::keyClicks(campo, QStringLiteral("U"));
        QTRY_VERIFY(suggerimenti->popup()->isVisible());
        // The button's centre in the window's coordinates, because the clicks go to the window
        // handle and pass through the popup first, as a real click does.
        const QPoint centro = salva->mapTo(&f.w, salva->rect().center());
        QTest::mouseClick(f.w.windowHandle(), Qt::LeftButton, {}, centro);
        QCOMPARE(premuto, 1);
        QVERIFY(!suggerimenti->popup()->isVisible());
        QTest::mouseClick(f.w.windowHandle(), Qt::LeftButton, {}, centro);
        QCOMPARE(premuto, 2);
    }

    void pulsanteDisabilitato_data()
    {
        QTest::addColumn<bool>("scuro");
        QTest::addColumn<tk::TipoPulsante>("tipo");
        QTest::addColumn<bool>("pieno");
        // Six button types times two themes give 12 rows; `pieno` is true for the types drawn with
        // a fill.
        const std::tuple<const char *, tk::TipoPulsante, bool> tipi[] = {
            {"pieno", tk::TipoPulsante::Pieno, true},        {"pericolo", tk::TipoPulsante::Pericolo, true},
            {"tonale", tk::TipoPulsante::Tonale, true},      {"contorno", tk::TipoPulsante::Contorno, false},
            {"testo", tk::TipoPulsante::Testo, false},       {"voce", tk::TipoPulsante::Voce, false},
        };
        for (bool scuro : {false, true})
            for (const auto &[nome, tipo, pieno] : tipi)
                QTest::addRow("%s, %s", nome, scuro ? "scuro" : "chiaro") << scuro << tipo << pieno;
    }
    void pulsanteDisabilitato()
    {
        QFETCH(bool, scuro);
        QFETCH(tk::TipoPulsante, tipo);
        QFETCH(bool, pieno);
        applicaTema(scuro);
        const tk::Tema &t = tk::tema();
        QWidget w;
        w.resize(300, 120);
        auto *l = new QVBoxLayout(&w);
        // The card surface is the known ground under the button.
        tk::riempi(&w, tk::Ruolo::SuperficieCard);
        // Wide letters and an icon give many text pixels for the scan below.
        auto *b = tk::pulsante(QStringLiteral("MMMM Presta"), tipo, QStringLiteral("add"));
        b->setEnabled(false);
        l->addWidget(b);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The button's geometry is in w's coordinates, so the grab covers exactly the button.
        const QImage im = w.grab(b->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
        // Filled types expect the disabled fill composed over the card surface, the others the
        // bare surface; the pixel 10 px in from the left, at mid height, must match within 4.
        const QColor fondo = pieno ? sopra(t.sfondoDisabilitato, t.superficieCard) : t.superficieCard;
        QVERIFY2(vicino(im.pixelColor(10, im.height() / 2), fondo, 4),
                 qPrintable(im.pixelColor(10, im.height() / 2).name() + " invece di " + fondo.name()));
        // The strongest pixel inside the edge (an outline stands inside a 2 px ring, like
        // a fill) is the disabled text colour over that ground.
        QColor testo = fondo;
        // The 6 px margin keeps the edge out of the scan; the pixel with the highest contrast
        // against the ground becomes the text colour.
        for (int y = 6; y < im.height() - 6; ++y)
            for (int x = 6; x < im.width() - 6; ++x)
                if (tk::contrasto(im.pixelColor(x, y), fondo) > tk::contrasto(testo, fondo))
                    testo = im.pixelColor(x, y);
        // The expected text is the disabled text colour composed over that ground, within 12 per
        // channel.
        const QColor atteso = sopra(t.testoDisabilitato, fondo);
        QVERIFY2(vicino(testo, atteso, 12), qPrintable(testo.name() + " invece di " + atteso.name()));
    }

    void pulsanteFlottanteDisabilitato()
    {
        // Each theme gets a new window on the stack, destroyed at the end of its pass.
        for (bool scuro : {false, true}) {
            applicaTema(scuro);
            const tk::Tema &t = tk::tema();
            QWidget w;
            w.resize(200, 120);
            tk::riempi(&w, tk::Ruolo::SfondoPagina);
            auto *fab = new tk::PulsanteFlottante(&w);
            fab->imposta(QStringLiteral("add"), QStringLiteral("Nuovo Articolo"), [] {});
            fab->impostaEtichetta(QStringLiteral("Nuovo Articolo"));
            fab->move(10, 10);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // 14 px from the right edge at mid height, a point on the button's fill away from its
            // label.
            const QPoint dentro(fab->width() - 14, fab->height() / 2);
            QVERIFY(vicino(immagine(fab).pixelColor(dentro), t.primario, 4));
            fab->setEnabled(false);
            // Disabled, the fill is the disabled ground over the surface colour, not over the page
            // background painted under the button.
            const QColor atteso = sopra(t.sfondoDisabilitato, t.superficie);
            QVERIFY2(vicino(immagine(fab).pixelColor(dentro), atteso, 4),
                     qPrintable(immagine(fab).pixelColor(dentro).name() + " invece di " + atteso.name()));
        }
    }

    // An Esc that closes a drop-down, a menu or a suggestion list does only that,
    // on a page and in a sheet: the page stays, the sheet keeps what was typed;
    // the next Esc is the back action.
    void escChiudeSoloIlPopup_data()
    {
        // Three popups in two places give six rows.
        QTest::addColumn<QString>("popup");
        QTest::addColumn<bool>("inFoglio");
        for (const char *popup : {"tendina", "menu", "suggerimenti"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 sulla pagina").arg(popup))) << QString::fromLatin1(popup) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 nel foglio").arg(popup))) << QString::fromLatin1(popup) << true;
        }
    }
    void escChiudeSoloIlPopup()
    {
        QFETCH(QString, popup);
        QFETCH(bool, inFoglio);
        Finestra f;
        // Pushing the page makes the stack two deep; its controls exist only after costruisci
        // runs, hence the QTRY.
        auto *pagina = new PaginaModulo;
        f.nav->push(pagina);
        QTRY_VERIFY(pagina->c.nome);
        ControlliModulo *c = &pagina->c;
        // Lives on the stack for the whole test; its widgets go into the sheet when one is shown.
        ControlliModulo nelFoglio;
        bool foglioChiuso = false;
        if (inFoglio) {
            auto *foglio = new tk::FoglioInferiore({.titolo = QStringLiteral("Nuovo Allenamento")});
            nelFoglio.riempi(foglio->contenuto());
            // The sheet opens over the page; its close callback sets `foglioChiuso`.
            foglio->mostra(pagina).poi(qApp, [&](const QVariant &) { foglioChiuso = true; });
            c = &nelFoglio;
        }
        // Set before opening the popup, so the check after Esc shows that nothing cleared the
        // field.
        c->nome->setText(QStringLiteral("Mario Rossi"));
        c->apri(popup);
        QTRY_VERIFY(QApplication::activePopupWidget());
        // QPointer because the popup may be destroyed on closing; the next check accepts either a
        // null pointer or a hidden popup.
        QPointer<QWidget> aperto = QApplication::activePopupWidget();
        escDallaFinestra(&f.w);
        QTRY_VERIFY(!aperto || !aperto->isVisible());
        // Lets any work queued by the Esc run before the depth and sheet checks.
        QCoreApplication::processEvents();
        QCOMPARE(f.nav->profondita(), 2);
        QCOMPARE(foglioChiuso, false);
        QCOMPARE(c->nome->text(), QStringLiteral("Mario Rossi"));

        // The second Esc is the back action: it closes the sheet and leaves the page at depth 2,
        // or pops the page back to depth 1.
        escDallaFinestra(&f.w);
        if (inFoglio) {
            QTRY_VERIFY(foglioChiuso);
            QCOMPARE(f.nav->profondita(), 2);
        } else {
            QTRY_COMPARE(f.nav->profondita(), 1);
        }
    }

    // Return presses a page's floating button ("+ Nuovo", "Aggiungi Atleta") as Space
    // does, round or with its label.
    void invioPremeIlPulsanteFlottante_data()
    {
        // An empty label and "Nuovo" times Return, keypad Enter and Space give six rows; the empty
        // label is the round button.
        QTest::addColumn<QString>("etichetta");
        QTest::addColumn<int>("tasto");
        for (const char *e : {"", "Nuovo"})
            for (int k : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Space)})
                QTest::addRow("%s, %s", *e ? e : "tondo", k == Qt::Key_Space ? "spazio" : k == Qt::Key_Enter ? "invio del tastierino" : "invio")
                    << QString::fromLatin1(e) << k;
    }
    void invioPremeIlPulsanteFlottante()
    {
        QFETCH(QString, etichetta);
        QFETCH(int, tasto);
        Finestra f;
        int premuto = 0;
        // The page's own floating button; once visible, one Tab from the page's field reaches it.
        tk::PulsanteFlottante *fab = f.pagina->pulsanteFlottante();
        fab->imposta(QStringLiteral("add"), QStringLiteral("Aggiungi Atleta"), [&] { ++premuto; });
        fab->impostaEtichetta(etichetta);
        f.pagina->impostaPulsanteFlottanteVisibile(true);
        QTRY_VERIFY(fab->isVisible());
        f.pagina->campo->setFocus();
        tab();
        QCOMPARE(QApplication::focusWidget(), fab);
        // Keypad Enter carries KeypadModifier, as a real keypad key does.
        QTest::keyClick(fab, Qt::Key(tasto), tasto == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(premuto, 1);
    }

    // A menu opened by keyboard (a row's menu key, a menu button reached by Tab) has
    // its first entry highlighted, so Return runs it at once; opened by the mouse, none.
    void menuDaTastieraEvidenziaLaPrimaVoce_data()
    {
        // Keyboard openings expect the first entry highlighted, mouse openings none.
        QTest::addColumn<QString>("apertura");
        QTest::addColumn<bool>("evidenziata");
        QTest::newRow("riga, tasto menu") << QStringLiteral("tastoMenu") << true;
        QTest::newRow("riga, Maiusc+F10") << QStringLiteral("maiuscF10") << true;
        QTest::newRow("riga, clic sul pulsante") << QStringLiteral("clicRiga") << false;
        QTest::newRow("pulsante raggiunto con Tab, spazio") << QStringLiteral("tabSpazio") << true;
        QTest::newRow("pulsante, clic") << QStringLiteral("clicPulsante") << false;
    }
    void menuDaTastieraEvidenziaLaPrimaVoce()
    {
        QFETCH(QString, apertura);
        QFETCH(bool, evidenziata);
        Finestra f;
        auto *elenco = new tk::ElencoSchede(f.pagina);
        auto *modello = new tk::ModelloSchedeFisse(elenco);
        tk::Scheda riga;
        riga.titolo = QStringLiteral("Arco Olimpico");
        // One row with a menu button; its id is left empty.
        riga.pulsanti = {tk::PulsanteScheda{.id = {}, .tipo = tk::PulsanteScheda::Tipo::Menu}};
        elenco->impostaModello(modello);
        modello->imposta({riga});
        int modificati = 0;
        // The callback fills the row's menu each time it opens, with Modifica first so it is the
        // entry highlighted.
        elenco->impostaMenu([&](tk::Menu *m, const QModelIndex &) {
            m->aggiungi(QStringLiteral("edit"), QStringLiteral("Modifica"), [&] { ++modificati; });
            m->aggiungiDistruttiva(QStringLiteral("delete"), QStringLiteral("Elimina"));
        });
        // A separate menu for the stand-alone button, with Modifica as its only entry.
        auto *menu = new tk::Menu;
        menu->aggiungi(QStringLiteral("edit"), QStringLiteral("Modifica"), [&] { ++modificati; });
        QToolButton *pulsante = tk::pulsanteMenu(menu);
        pulsante->setParent(f.pagina);
        pulsante->setGeometry(10, 60, 40, 40);
        elenco->setGeometry(0, 120, 600, 300);
        pulsante->show();
        elenco->show();
        QTRY_VERIFY(elenco->isVisible());
        QMenu *aperto = nullptr;
        // "tabSpazio" and "clicPulsante" use the stand-alone button; the other rows open the list
        // row's menu.
        if (apertura.startsWith(QLatin1String("tab")) || apertura == QLatin1String("clicPulsante")) {
            if (apertura == QLatin1String("tabSpazio")) {
                pulsante->setFocus(Qt::TabFocusReason);
                QTest::keyClick(pulsante, Qt::Key_Space);
            } else {
                QTest::mouseClick(pulsante, Qt::LeftButton);
            }
            aperto = menu;
        } else {
            // Focus by Tab and row 0 as current, so the menu key and Shift+F10 refer to that row.
            elenco->setFocus(Qt::TabFocusReason);
            elenco->setCurrentIndex(modello->index(0, 0));
            if (apertura == QLatin1String("tastoMenu"))
                QTest::keyClick(elenco, Qt::Key_Menu);
            else if (apertura == QLatin1String("maiuscF10"))
                QTest::keyClick(elenco, Qt::Key_F10, Qt::ShiftModifier);
            else
                QTest::mouseClick(elenco->viewport(), Qt::LeftButton, {},
                                  elenco->rettangoloPulsante(modello->index(0, 0), QStringLiteral("menu")).center());
            // The menu the list opened is read only after the key or click.
            aperto = elenco->menuAperto();
        }
        QTRY_VERIFY(aperto && aperto->isVisible());
        // An active action exists exactly when the menu was opened by keyboard.
        QCOMPARE(aperto->activeAction() != nullptr, evidenziata);
        if (!evidenziata) {
            aperto->close();
            return;
        }
        QCOMPARE(aperto->activeAction()->text(), QStringLiteral("Modifica"));
        // Return runs the highlighted Modifica; QTRY because the action's effect may arrive after
        // the key.
        QTest::keyClick(aperto, Qt::Key_Return);
        QTRY_COMPARE(modificati, 1);
    }

    // The bottom bar by keyboard: Tab walks its items after the page's controls and
    // leaves it after the last; the arrows move along it; Space and Return tap the
    // item with the focus ring; Ctrl+N and Alt+N tap item N, never from under a dialog.
    void barraInferioreDaTastiera()
    {
        Finestra f;
        auto *barra = new tk::BarraNavigazione;
        for (const char *v : {"Archi", "Home", "Gare", "Allenamenti"})
            barra->aggiungi(QStringLiteral("home"), QString::fromLatin1(v));
        // Four items with item 1 current.
        barra->impostaIndice(1);
        f.pagina->impostaBarraInferiore(barra);
        QList<int> toccate;
        QObject::connect(barra, &tk::BarraNavigazione::voceToccata, [&](int i) { toccate << i; });
        QTRY_VERIFY(barra->isVisible());
        f.pagina->campo->setFocus();
        // Grabbed while the page's field has focus, so the image shows no ring.
        const QImage senza = immagine(barra);
        // The bar is one focus widget: each of four Tabs keeps the focus on it and moves the
        // focused item from 0 to 3, ringed within that item's rectangle.
        for (int voce = 0; voce < 4; ++voce) {
            tab();
            QCOMPARE(QApplication::focusWidget(), barra);
            QCOMPARE(barra->voceConFocus(), voce);
            // The ring marks the item that has the focus.
            const QRect r = barra->rettangoloVoce(voce);
            const QImage con = immagine(barra);
            QVERIFY2(pixelDiversi(senza.copy(r), con.copy(r)) >= 40, qPrintable(QString::number(voce)));
        }
        // A fifth Tab leaves the bar; Backtab comes back to its last item, 3.
        tab();
        QVERIFY(QApplication::focusWidget() != barra);
        tab(false);
        QCOMPARE(barra->voceConFocus(), 3);
        // Two Lefts move from 3 to 1; Return taps 1, Right moves to 2, Space taps 2, giving {1,
        // 2}.
        tasto(Qt::Key_Left);
        tasto(Qt::Key_Left);
        QCOMPARE(barra->voceConFocus(), 1);
        tasto(Qt::Key_Return);
        tasto(Qt::Key_Right);
        tasto(Qt::Key_Space);
        QCOMPARE(toccate, (QList<int>{1, 2}));

        toccate.clear();
        f.pagina->campo->setFocus();
        // Sent to the window while the focus is in the page field; the digit counts from 1, so
        // Ctrl+1 taps item 0 and Alt+4 item 3, each exactly once.
        for (const auto &[tasti, voce] : std::vector<std::pair<QKeyCombination, int>>{
                 {Qt::CTRL | Qt::Key_1, 0}, {Qt::CTRL | Qt::Key_3, 2}, {Qt::ALT | Qt::Key_4, 3}, {Qt::ALT | Qt::Key_2, 1}}) {
            QTest::keyClick(f.w.windowHandle(), tasti.key(), tasti.keyboardModifiers());
            QCOMPARE(toccate.size(), 1);
            QCOMPARE(toccate.front(), voce);
            toccate.clear();
        }
        // With a dialog open over the page, Ctrl+3 must tap nothing.
        DialogoProva d(f.pagina);
        QTest::keyClick(f.w.windowHandle(), Qt::Key_3, Qt::ControlModifier);
        QVERIFY(toccate.isEmpty());
    }

    // A height a screen gives a button stays through live theme changes (the style
    // sheet no longer resets it); a button without one keeps its own.
    void altezzaDelPulsanteDopoIlCambioTema_data()
    {
        QTest::addColumn<QString>("modo");
        QTest::addColumn<int>("attesa");   // 0: the button's own height, as before the change
        // 50 for a fixed height set before or after showing and for a minimum height; 0 takes the
        // button's own height, read once it is shown.
        QTest::newRow("fissa prima di mostrarlo") << QStringLiteral("fissaPrima") << 50;
        QTest::newRow("fissa dopo") << QStringLiteral("fissaDopo") << 50;
        QTest::newRow("minima") << QStringLiteral("minima") << 50;
        QTest::newRow("sua") << QStringLiteral("sua") << 0;
    }
    void altezzaDelPulsanteDopoIlCambioTema()
    {
        QFETCH(QString, modo);
        QFETCH(int, attesa);
        QWidget w;
        w.resize(400, 300);
        auto *l = new QVBoxLayout(&w);
        auto *b = tk::pulsante(QStringLiteral("Gestisci Allegati"), tk::TipoPulsante::Contorno, QStringLiteral("edit"));
        if (modo == QLatin1String("fissaPrima"))
            b->setFixedHeight(50);
        else if (modo == QLatin1String("minima"))
            b->setMinimumHeight(50);
        l->addWidget(b);
        l->addStretch();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (modo == QLatin1String("fissaDopo"))
            b->setFixedHeight(50);
        // Waits until the layout has given the button a height.
        QTRY_VERIFY(b->height() > 0);
        // The height to keep: 50, or the button's own height as measured here before any theme
        // change.
        const int altezza = attesa ? attesa : b->height();
        // Any of these heights is at least 40.
        QVERIFY2(b->height() >= 40, qPrintable(QString::number(b->height())));
        QTRY_COMPARE(b->height(), altezza);
        // Dark, light, dark: each switch is followed by processEvents so the new style is applied
        // before the height is read.
        for (bool scuro : {true, false, true}) {
            applicaTema(scuro);
            QCoreApplication::processEvents();
            QTRY_COMPARE(b->height(), altezza);
        }
    }

    void menuNellaFinestra_data()
    {
        QTest::addColumn<QPoint>("posizione");   // of the button in the window
        QTest::addColumn<bool>("sotto");         // the menu opens below the button
        // The window is 400 × 300 at 100, 100; the button sits near the top-left corner, near the
        // top of the right edge, or near the bottom of the right edge.
        QTest::newRow("in alto a sinistra") << QPoint(10, 10) << true;
        QTest::newRow("in alto al bordo destro") << QPoint(360, 10) << true;
        QTest::newRow("in basso al bordo destro") << QPoint(360, 250) << false;
    }
    void menuNellaFinestra()
    {
        QFETCH(QPoint, posizione);
        QFETCH(bool, sotto);
        QWidget w;
        w.setGeometry(100, 100, 400, 300);
        auto *m = new tk::Menu;
        m->aggiungi(QStringLiteral("arrow_upward"), QStringLiteral("Porta su"));
        m->aggiungiDistruttiva(QStringLiteral("delete"), QStringLiteral("Elimina definitivamente"));
        QToolButton *b = tk::pulsanteMenu(m);
        b->setParent(&w);
        b->move(posizione);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        b->click();
        QTRY_VERIFY(m->isVisible());
        // The window's rectangle in global coordinates, the same space as the menu's geometry.
        const QRect finestra(w.mapToGlobal(QPoint(0, 0)), w.size());
        QVERIFY2(finestra.contains(m->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                   .arg(m->x()).arg(m->y()).arg(m->width()).arg(m->height())));
        const QRect pulsante(b->mapToGlobal(QPoint(0, 0)), b->size());
        // Below means the menu's top is at or under the button's bottom row; near the bottom edge
        // it must open above.
        QCOMPARE(m->geometry().top() >= pulsante.bottom(), sotto);
        // The button's rectangle shrunk by a row at top and bottom, so the menu may touch the
        // button's edge but never cover it.
        QVERIFY(!m->geometry().intersects(pulsante.adjusted(0, 1, 0, -1)));
        m->close();
    }

    // "Elimina" alone is red, the other icons and the ground are the theme's: the theme of
    // the moment the menu is shown, also when it was made in the other one.
    void menuVoceDistruttivaRossaNelTemaDelMomento_data()
    {
        // Built and shown in the same theme, or built in one and shown in the other.
        QTest::addColumn<bool>("scuroAllaCreazione");
        QTest::addColumn<bool>("scuroMostrato");
        QTest::newRow("chiaro") << false << false;
        QTest::newRow("scuro") << true << true;
        QTest::newRow("fatto nel chiaro, mostrato nello scuro") << false << true;
        QTest::newRow("fatto nello scuro, mostrato nel chiaro") << true << false;
    }
    void menuVoceDistruttivaRossaNelTemaDelMomento()
    {
        QFETCH(bool, scuroAllaCreazione);
        QFETCH(bool, scuroMostrato);
        applicaTema(scuroAllaCreazione);
        // A copy of the theme at creation, so its error red can be looked for after the switch.
        const tk::Tema creazione = tk::tema();
        tk::Menu m;
        QAction *su = m.aggiungi(QStringLiteral("arrow_upward"), QStringLiteral("Porta su"));
        QAction *elimina = m.aggiungiDistruttiva(QStringLiteral("delete"), QStringLiteral("Elimina"));
        // Only the entry added with aggiungiDistruttiva is marked destructive.
        QVERIFY(!tk::Menu::distruttiva(su) && tk::Menu::distruttiva(elimina));
        applicaTema(scuroMostrato);
        m.popup(QPoint(10, 10));
        QTRY_VERIFY(m.isVisible());
        const QImage im = immagine(&m);
        // Counts the pixels in `r` within 24 of `c`.
        const auto quanti = [&](const QRect &r, const QColor &c) {
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (vicino(im.pixelColor(x, y), c, 24)) ++n;
            return n;
        };
        // More than 30 current-theme red pixels in Elimina's row and none in Porta su's.
        QVERIFY(quanti(m.actionGeometry(elimina), tk::tema().errore) > 30);
        QCOMPARE(quanti(m.actionGeometry(su), tk::tema().errore), 0);
        // When the themes differ, no pixel of Elimina's row matches the red of the theme it was
        // made in.
        if (scuroAllaCreazione != scuroMostrato)
            QCOMPARE(quanti(m.actionGeometry(elimina), creazione.errore), 0);
        // Porta su's icon uses the current secondary text colour, and the pixel 4 px in from its
        // right end at mid height is the current surface colour.
        QVERIFY(quanti(m.actionGeometry(su), tk::tema().testoSecondario) > 10);
        QVERIFY(vicino(im.pixelColor(m.actionGeometry(su).right() - 4, m.actionGeometry(su).center().y()),
                       tk::tema().superficie, 12));
        m.close();
        applicaTema(false);
    }

    // A labelled drop-down: the small label over it, its name, a choice written
    // through and announced once; a quiet set, or the text already held, is no change.
    void menuEtichettato_data()
    {
        QTest::addColumn<bool>("scuro");
        QTest::newRow("chiaro") << false;
        QTest::newRow("scuro") << true;
    }
    void menuEtichettato()
    {
        QFETCH(bool, scuro);
        applicaTema(scuro);
        QString scelta = QStringLiteral("Mese");
        int cambi = 0;
        QWidget w;
        w.setAutoFillBackground(true);
        auto *l = new QVBoxLayout(&w);
        // The drop-down is bound to `scelta`: a choice is written there and the callback counts
        // announcements.
        const tk::MenuEtichettato m = tk::menuEtichettato(
            QStringLiteral("Periodo"), {QStringLiteral("Settimana"), QStringLiteral("Mese"), QStringLiteral("Anno")},
            &scelta, [&] { ++cambi; });
        l->addWidget(m.widget);
        l->addStretch();
        w.resize(220, 90);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The object name is "menu" followed by the label, and the accessible name is the label.
        QCOMPARE(m.tendina->objectName(), QStringLiteral("menuPeriodo"));
        QCOMPARE(m.tendina->accessibleName(), QStringLiteral("Periodo"));
        QCOMPARE(m.tendina->currentText(), QStringLiteral("Mese"));
        auto *etichetta = m.widget->findChild<QLabel *>();
        QVERIFY(etichetta && etichetta->text() == QStringLiteral("Periodo"));
        // The label sits wholly above the drop-down.
        QVERIFY(etichetta->geometry().bottom() < m.tendina->geometry().top());
        QVERIFY(m.tendina->width() > w.width() / 2);   // it takes the width it is given

        const QImage img = immagine(&w);
        // mkpath creates the folder, relative to the working directory, if it is missing; the
        // image is saved there per theme.
        QDir().mkpath(QStringLiteral("schermate"));
        img.save(QStringLiteral("schermate/menu_etichettato_") + (scuro ? "scuro" : "chiaro") + ".png");
        // More than 5 pixels in the label's rectangle must be within 40 of the secondary text
        // colour.
        int testo = 0;
        const QRect r = etichetta->geometry();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (vicino(img.pixelColor(x, y), tk::tema().testoSecondario, 40)) ++testo;
        QVERIFY2(testo > 5, qPrintable(QString::number(testo)));

        // Index 2 is "Anno": written to `scelta` and announced once.
        m.tendina->setCurrentIndex(2);
        QCOMPARE(scelta, QStringLiteral("Anno"));
        QCOMPARE(cambi, 1);
        {
            // QSignalBlocker silences the drop-down while it is in scope, so index 0 writes
            // nothing and announces nothing.
            const QSignalBlocker quieto(m.tendina);
            m.tendina->setCurrentIndex(0);
        }
        QCOMPARE(scelta, QStringLiteral("Anno"));
        QCOMPARE(cambi, 1);
        // The value is changed from outside; selecting "Mese", the text already held, is no
        // change, while "Anno" again writes and announces, making two.
        scelta = QStringLiteral("Mese");   // the owner's state moved on
        m.tendina->setCurrentIndex(1);
        QCOMPARE(cambi, 1);
        m.tendina->setCurrentIndex(2);
        QCOMPARE(scelta, QStringLiteral("Anno"));
        QCOMPARE(cambi, 2);
        applicaTema(false);
    }
};

// QTEST_MAIN makes the QApplication and runs every private slot; the moc include is needed because
// the Q_OBJECT class is defined in this file.
QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
