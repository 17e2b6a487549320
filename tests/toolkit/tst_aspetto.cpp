// The look: contrast of the text roles, labels and fills by role, the switch,
// the centred column on wide windows, the flow rows, the title-bar subtitle, the logo, and
// the animation helper with the global switch honoured by every animated piece.
#include "../supporto/finestra_prova.h"
#include "../supporto/pixel_prova.h"
#include "toolkit/flusso.h"
#include "toolkit/tk.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <giri_prova.h>

using namespace std::chrono_literals;

namespace {

// One text and ground pair to check for contrast. It names the two colours as pointers to members
// of tk::Tema, not as colour values, so the same pair can be read from the light or the dark theme
// through `t.*c.testo`.
struct Coppia
{
    // The row label used by contrastoDeiRuoli_data. The theme name is added to it there, so each
    // name appears in two rows.
    const char *nome;
    // Pointer to the tk::Tema member holding the foreground colour. It is applied to whichever
    // theme object tk::Tema::per returns.
    QColor tk::Tema::*testo;
    // Pointer to the tk::Tema member holding the ground the text is drawn on.
    QColor tk::Tema::*sfondo;
    bool marchio = false;   // white on the brand orange: fixed by the product
};

using T = tk::Tema;
// The pairs are addressed by position: the data function stores the index `i` in each row, and the
// test reads `coppie[indice]`. There are 29 entries, giving 58 rows across both themes. Only the
// last two entries set `marchio`.
const Coppia coppie[] = {
    {"testo su pagina", &T::testoSuSuperficie, &T::sfondoPagina},
    {"testo su superficie", &T::testoSuSuperficie, &T::superficie},
    {"testo su card", &T::testoSuSuperficie, &T::superficieCard},
    {"testo su campo", &T::testoSuSuperficie, &T::sfondoCampo},
    {"testo su tonale", &T::testoSuSuperficie, &T::primarioTenue},
    {"secondario su pagina", &T::testoSecondario, &T::sfondoPagina},
    {"secondario su card", &T::testoSecondario, &T::superficieCard},
    {"secondario su campo", &T::testoSecondario, &T::sfondoCampo},
    {"accento su pagina", &T::testoPrimario, &T::sfondoPagina},
    {"accento su card", &T::testoPrimario, &T::superficieCard},
    {"errore su pagina", &T::errore, &T::sfondoPagina},
    {"errore su card", &T::errore, &T::superficieCard},
    {"errore su campo", &T::errore, &T::sfondoCampo},
    {"successo su pagina", &T::testoSuccesso, &T::sfondoPagina},
    {"successo su card", &T::testoSuccesso, &T::superficieCard},
    {"avviso su pagina", &T::testoAvviso, &T::sfondoPagina},
    {"avviso su card", &T::testoAvviso, &T::superficieCard},
    {"info su pagina", &T::testoInfo, &T::sfondoPagina},
    {"info su card", &T::testoInfo, &T::superficieCard},
    {"voce selezionata", &T::voceSelezionata, &T::sfondoBarraNavigazione},
    {"voce non selezionata", &T::voceNonSelezionata, &T::sfondoBarraNavigazione},
    {"barra errore", &T::testoBarra, &T::barraErrore},
    {"barra successo", &T::testoBarra, &T::barraSuccesso},
    {"barra predefinita", &T::testoBarra, &T::barraPredefinita},
    {"azione su barra predefinita", &T::azioneBarra, &T::barraPredefinita},
    {"barra avviso", &T::testoBarraAvviso, &T::barraAvviso},
    {"barra titolo assistenza", &T::testoBarraTitolo, &T::sfondoBarraTitoloAssistenza},
    {"barra titolo", &T::testoBarraTitolo, &T::sfondoBarraTitolo, true},
    {"su primario", &T::testoSuPrimario, &T::primario, true},
};

// A window that is already shown and exposed when the test starts. It has a zero-margin vertical
// layout, so widgets added to `col` start at the window's edge. Widgets added to `col` are
// reparented to `w` and deleted with it when the Finestra goes out of scope.
struct Finestra
{
    // Held by value, so the window and everything laid out in it is destroyed at the end of the
    // test that made it.
    QWidget w;
    QVBoxLayout *col;
    // The default 400 x 300 is the size most tests rely on. colonnaLimitata and
    // colonnaCentrataDaSola pass their own widths to test centring on wide windows.
    explicit Finestra(QSize dimensione = {400, 300})
    {
        w.resize(dimensione);
        // The layout is parented to `w`, which installs it as w's layout. Later `addWidget` calls
        // therefore reparent each widget into the window.
        col = new QVBoxLayout(&w);
        col->setContentsMargins(0, 0, 0, 0);
        w.show();
        // Waiting for exposure means later grab() calls and geometry checks see a laid-out,
        // painted window.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
};

// Renders `w` off-screen with grab() and reads one pixel in widget coordinates. The colour is what
// the widget paints now, not what its palette says.
QColor pixel(QWidget *w, QPoint p)
{
    return w->grab().toImage().pixelColor(p);
}

using prova::applicaTema;

// Every animation object under `radice` that is running.
int animazioniInCorso(QObject *radice)
{
    // findChildren searches recursively by default, so animations owned by grandchildren are
    // counted too. A root with no animation children gives 0.
    int n = 0;
    for (auto *a : radice->findChildren<QAbstractAnimation *>())
        if (a->state() == QAbstractAnimation::Running) ++n;
    return n;
}

} // namespace

Q_DECLARE_METATYPE(tk::OpzioniEtichetta)
Q_DECLARE_METATYPE(tk::Ruolo)

class TestAspetto : public QObject
{
    Q_OBJECT

private slots:
    // Every test starts with animations off and the light theme. Tests that turn animations on or
    // switch to dark rely on this and on cleanup to leave no state behind for the next one.
    void init()
    {
        tk::GestoreTema::impostaAnimazioni(false);
        applicaTema(false);
    }
    void cleanup()
    {
        tk::GestoreTema::impostaAnimazioni(false);
        applicaTema(false);
    }

    void contrastoNoto_data()
    {
        QTest::addColumn<QColor>("testo");
        QTest::addColumn<QColor>("sfondo");
        QTest::addColumn<double>("atteso");
        // The expected ratios follow the WCAG formula (L1 + 0.05) / (L2 + 0.05). For black on
        // white that is 1.05 / 0.05 = 21. Two equal colours always give 1.
        QTest::newRow("nero su bianco") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("uguali") << QColor(0x3A, 0x3A, 0x3A) << QColor(0x3A, 0x3A, 0x3A) << 1.0;
        QTest::newRow("grigio #616161 su card scura") << QColor(0x61, 0x61, 0x61) << QColor(0x3A, 0x3A, 0x3A) << 1.84;
        QTest::newRow("bianco su arancio") << QColor(Qt::white) << QColor(0xFF, 0x7F, 0x2A) << 2.52;
        // A translucent text colour is expected to be blended onto the ground before the ratio is
        // taken. As the row name says, 50% black over white counts like #7F7F7F, about 4:1, not
        // like opaque black at 21:1.
        QTest::newRow("nero al 50% su bianco, come #7F7F7F") << QColor(0, 0, 0, 128) << QColor(Qt::white) << 4.0;
    }
    void contrastoNoto()
    {
        QFETCH(QColor, testo);
        QFETCH(QColor, sfondo);
        QFETCH(double, atteso);
        // A tolerance of 0.02 allows for rounding in the luminance maths. On failure the message
        // shows the ratio actually computed.
        QVERIFY2(std::abs(tk::contrasto(testo, sfondo) - atteso) < 0.02,
                 qPrintable(QString::number(tk::contrasto(testo, sfondo))));
    }

    // Every text role reaches 4.5:1 on the grounds it is drawn on, in both themes.
    void contrastoDeiRuoli_data()
    {
        QTest::addColumn<bool>("scuro");
        QTest::addColumn<int>("indice");
        // The theme loop is outside, so row order is all light pairs, then all dark pairs.
        for (bool scuro : {false, true})
            for (int i = 0; i < int(std::size(coppie)); ++i)
                QTest::addRow("%s, %s", coppie[i].nome, scuro ? "scuro" : "chiaro") << scuro << i;
    }
    void contrastoDeiRuoli()
    {
        QFETCH(bool, scuro);
        QFETCH(int, indice);
        const Coppia &c = coppie[indice];
        // tk::Tema::per gives the theme object for a mode directly, without applying it. No
        // widgets are involved in this check.
        const tk::Tema &t = tk::Tema::per(scuro);
        const double r = tk::contrasto(t.*c.testo, t.*c.sfondo);
        if (c.marchio) {
            // White on #FF7F2A is the product's title bar and primary colour (2.5:1).
            QVERIFY(r >= 2.5);
            // With Continue, the 4.5 check below is logged as an expected failure and the row
            // still passes. If a brand pair ever reached 4.5:1, QTest would report an unexpected
            // pass, which fails the row until `marchio` is cleared.
            QEXPECT_FAIL("", "white on the brand orange is fixed by the product", Continue);
        }
        // The message carries the pair's name and the ratio to two decimals, for example "su
        // primario: 2.52:1".
        QVERIFY2(r >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(QString::fromLatin1(c.nome)).arg(r, 0, 'f', 2)));
    }

    // The same by role, as screens ask for them: every text role for surfaces
    // on every surface role.
    void contrastoRuoliSuSuperfici_data()
    {
        QTest::addColumn<bool>("scuro");
        QTest::addColumn<tk::Ruolo>("testo");
        QTest::addColumn<tk::Ruolo>("sfondo");
        using R = tk::Ruolo;
        const std::pair<R, const char *> testi[] = {{R::Testo, "testo"},
                                                    {R::TestoSecondario, "secondario"},
                                                    {R::TestoAccento, "accento"},
                                                    {R::TestoErrore, "errore"},
                                                    {R::TestoSuccesso, "successo"},
                                                    {R::TestoAvviso, "avviso"},
                                                    {R::TestoInfo, "info"}};
        const std::pair<R, const char *> sfondi[] = {{R::SfondoPagina, "pagina"},
                                                     {R::Superficie, "superficie"},
                                                     {R::SuperficieCard, "card"},
                                                     {R::SfondoCampo, "campo"}};
        // 2 themes x 7 text roles x 4 grounds gives 56 rows. Each is named like "errore su campo,
        // scuro".
        for (bool scuro : {false, true})
            for (auto [t, nt] : testi)
                for (auto [f, nf] : sfondi)
                    QTest::addRow("%s su %s, %s", nt, nf, scuro ? "scuro" : "chiaro") << scuro << t << f;
    }
    void contrastoRuoliSuSuperfici()
    {
        QFETCH(bool, scuro);
        QFETCH(tk::Ruolo, testo);
        QFETCH(tk::Ruolo, sfondo);
        const tk::Tema &t = tk::Tema::per(scuro);
        // This goes through Tema::colore(Ruolo), the lookup screens use, rather than through
        // member pointers. A role mapped to the wrong member fails here even if the member itself
        // has enough contrast.
        const double r = tk::contrasto(t.colore(testo), t.colore(sfondo));
        QVERIFY2(r >= 4.5, qPrintable(QString::number(r, 'f', 2)));
        // This guards against a role lookup that returns the same colour for text and ground. That
        // would give a ratio of 1, but this check makes the cause explicit.
        QVERIFY(t.colore(testo) != t.colore(sfondo));
    }

    // A label kept across rebuilds (conserva) follows a live theme change in both
    // directions, also after the rebuild moves it into the new area.
    void etichettaConservataSegueIlTema()
    {
        // A page that builds its content once in impostazione and only places it in costruisci.
        // This lets it test a widget that outlives each rebuild's area.
        struct Pagina : tk::Pagina {
            QLabel *titolo = nullptr;
            QWidget *riquadro = nullptr;
            void impostazione() override
            {
                // `conserva` is what keeps `riquadro` alive across rebuilds. The label inside it
                // is created only once, so a theme change has to reach it without it being
                // recreated.
                riquadro = conserva(new QWidget);
                auto *c = new QVBoxLayout(riquadro);
                titolo = tk::etichetta(QStringLiteral("Statistiche Gare (Totale: 7)"), tk::StileTesto::Grassetto);
                c->addWidget(titolo);
            }
            void costruisci(QWidget *area) override
            {
                auto *c = new QVBoxLayout(area);
                // Each rebuild gives a new `area`. Adding the kept widget to its layout moves it
                // out of the previous area.
                c->addWidget(riquadro);
            }
        };
        QWidget w;
        w.resize(400, 300);
        auto *nav = new tk::Navigatore(&w);
        auto *l = new QVBoxLayout(&w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(nav);
        auto *p = new Pagina;
        nav->push(p);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The sequence dark, light, dark checks both directions of the switch. It also checks that
        // the label still follows the theme after more than one move between areas.
        for (bool scuro : {true, false, true}) {
            applicaTema(scuro);
            // ricostruisciOra forces the rebuild at once, so the label has moved into the fresh
            // area before the colour is checked.
            p->ricostruisciOra();
            QCoreApplication::processEvents();
            // The colour is compared against the theme now applied. This works because each pass
            // has just applied the theme it checks.
            QCOMPARE(p->titolo->palette().color(QPalette::WindowText), tk::tema().testoSuSuperficie);
            QCOMPARE(p->titolo->font().bold(), true);
        }
    }

    void etichettaConOpzioni_data()
    {
        QTest::addColumn<bool>("scuro");
        QTest::addColumn<tk::OpzioniEtichetta>("opzioni");
        QTest::addColumn<int>("pixel");
        QTest::addColumn<bool>("grassetto");
        QTest::addColumn<QColor>("colore");
        QTest::addColumn<bool>("aCapo");
        // The expected colours are read from the theme object of each row, so the rows stay right
        // if the palettes change. The pixel sizes are literal.
        for (bool scuro : {false, true}) {
            const tk::Tema &t = tk::Tema::per(scuro);
            const char *tema = scuro ? "scuro" : "chiaro";
            // The defaults are 14 px, regular weight, the main text colour and word wrap on. Per
            // these rows, plain, Piccolo and Errore labels wrap, while Grassetto and Titolo labels
            // do not.
            QTest::addRow("predefinita, %s", tema) << scuro << tk::OpzioniEtichetta{} << 14 << false << t.testoSuSuperficie << true;
            QTest::addRow("piccolo: secondario, %s", tema)
                << scuro << tk::OpzioniEtichetta{.stile = tk::StileTesto::Piccolo} << 12 << false << t.testoSecondario << true;
            QTest::addRow("errore, %s", tema)
                << scuro << tk::OpzioniEtichetta{.stile = tk::StileTesto::Errore} << 13 << true << t.errore << true;
            QTest::addRow("dimensione e grassetto, %s", tema)
                << scuro << tk::OpzioniEtichetta{.dimensione = 20, .grassetto = true, .aCapo = false} << 20 << true
                << t.testoSuSuperficie << false;
            // When both are given, the colour role wins over the style's colour, while the style
            // still sets the weight. Here Grassetto stays bold but takes the secondary colour.
            QTest::addRow("ruolo sopra lo stile, %s", tema)
                << scuro
                << tk::OpzioniEtichetta{.stile = tk::StileTesto::Grassetto, .colore = tk::Ruolo::TestoSecondario}
                << 14 << true << t.testoSecondario << false;
            QTest::addRow("accento, %s", tema)
                << scuro << tk::OpzioniEtichetta{.stile = tk::StileTesto::Titolo, .colore = tk::Ruolo::TestoAccento}
                << 18 << true << t.testoPrimario << false;
            // A data colour wins over a role: TestoErrore is given too, yet the label shows
            // 0x123456.
            QTest::addRow("colore di un dato, %s", tema)
                << scuro << tk::OpzioniEtichetta{.colore = tk::Ruolo::TestoErrore, .coloreDato = QColor(0x12, 0x34, 0x56)}
                << 14 << false << QColor(0x12, 0x34, 0x56) << true;
        }
    }
    void etichettaConOpzioni()
    {
        QFETCH(bool, scuro);
        QFETCH(tk::OpzioniEtichetta, opzioni);
        QFETCH(int, pixel);
        QFETCH(bool, grassetto);
        QFETCH(QColor, colore);
        QFETCH(bool, aCapo);
        // Made in the other theme, then switched: the label in a window follows.
        applicaTema(!scuro);
        QWidget finestra;
        QLabel *l = tk::etichetta(QStringLiteral("<b>Gara</b> & co"), opzioni, &finestra);
        applicaTema(scuro);
        // The text holds markup and an ampersand. Plain text format means they are shown literally
        // and never parsed as rich text.
        QCOMPARE(l->textFormat(), Qt::PlainText);
        QCOMPARE(l->font().pixelSize(), pixel);
        QCOMPARE(l->font().bold(), grassetto);
        QCOMPARE(l->palette().color(QPalette::WindowText), colore);
        QCOMPARE(l->wordWrap(), aCapo);
        // An empty style sheet proves the colour and font come from palette and font alone. That
        // is the path a theme switch updates.
        QVERIFY(l->styleSheet().isEmpty());
    }

    // Labels with a colour of their own (secondary, error) kept the old theme's
    // colour after a switch: their palette is explicit, so Qt sends them no
    // application palette change.
    void guasto_etichettaSecondariaRestavaNelVecchioTema()
    {
        // The labels join a window that is already shown before the switch. Their colours are
        // checked right after applicaTema returns, with no wait in between.
        Finestra f;
        QLabel *piccola = tk::etichetta(QStringLiteral("Tessera 123456"), tk::StileTesto::Piccolo);
        QLabel *errore = tk::etichetta(QStringLiteral("Errore"), tk::StileTesto::Errore);
        f.col->addWidget(piccola);
        f.col->addWidget(errore);
        applicaTema(true);
        QCOMPARE(piccola->palette().color(QPalette::WindowText), tk::Tema::per(true).testoSecondario);
        QCOMPARE(errore->palette().color(QPalette::WindowText), tk::Tema::per(true).errore);
    }

    // A field's label was shown before it had a parent: every field built flashed a
    // small window of its own on the screen (at start-up, the login page's two).
    void guasto_campoTestoMostravaUnaFinestraPerLEtichetta()
    {
        // An application-wide event filter that records the class of every top-level widget
        // receiving a Show event.
        struct Finestre : QObject
        {
            QStringList mostrate;
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget *>(o)->isWindow())
                    mostrate << o->metaObject()->className();
                // Returning false lets every event through unchanged. The filter only watches.
                return false;
            }
        } spia;
        Finestra f;
        // The filter is installed only while the two fields are constructed. One field has no
        // parent and one has the shown window as parent, so both paths are covered.
        qApp->installEventFilter(&spia);
        auto *campo = new tk::CampoTesto(QStringLiteral("Numero Tessera"));
        auto *password = new tk::CampoTesto(QStringLiteral("Password"), tk::CampoTesto::Password, &f.w);
        // It is removed before the fields go into the layout, so their expected showing inside the
        // window is not recorded.
        qApp->removeEventFilter(&spia);
        QCOMPARE(spia.mostrate, QStringList());
        f.col->addWidget(campo);
        f.col->addWidget(password);
        // QTRY waits for the label to become visible once its field is in a shown window. So the
        // label is not simply left hidden.
        QTRY_VERIFY(campo->findChild<QLabel *>()->isVisible());
    }

    // A field given more height than it needs (a form with no end stretch on a tall
    // window) keeps its label's text on the field, not in the middle of the spare height.
    void etichettaDelCampoSulCampo()
    {
        QWidget w;
        // A window 400 px tall with no stretch after the field hands all the spare height to the
        // field.
        w.resize(300, 400);
        auto *col = new QVBoxLayout(&w);
        auto *campo = new tk::CampoTesto(QStringLiteral("Categoria (es. Utenze)"));
        col->addWidget(campo);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *etichetta = campo->findChild<QLabel *>();
        // This asserts the setup really gives the label over 20 px more height than its text
        // needs. Without it, the check below could pass on a layout with no spare height at all.
        QVERIFY(etichetta->height() > etichetta->heightForWidth(etichetta->width()) + 20);   // spare height
        // prova::spazioSopra measures from the field's image relative to the editor's top edge.
        // The gap must stay within 0 to 8 px, whatever extra height the field receives.
        const int spazio = prova::spazioSopra(campo->grab().toImage(), campo->editor()->y());
        QVERIFY2(spazio >= 0 && spazio <= 8, qPrintable(QString::number(spazio)));
    }

    // In a row, an outlined button and the filled ones stand equally high: the same size
    // and their box (the outline, the fill) drawn on the same rows, also with the focus.
    // The outline was drawn at the edge and the filled ones inside a 2 px ring.
    void pulsantiAllaStessaAltezza()
    {
        QWidget w;
        auto *riga = new QHBoxLayout(&w);
        QList<QPushButton *> pulsanti;
        // Each of the five button types gets equal stretch. The row's layout then gives them the
        // same width, and heights are compared on like-sized buttons.
        for (tk::TipoPulsante t : {tk::TipoPulsante::Contorno, tk::TipoPulsante::Pieno, tk::TipoPulsante::Successo,
                                   tk::TipoPulsante::Pericolo, tk::TipoPulsante::Tonale}) {
            pulsanti << tk::pulsante(QStringLiteral("Uscita"), t, QStringLiteral("arrow_upward"));
            riga->addWidget(pulsanti.back(), 1);
        }
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The first row from the top whose middle differs from the ring's corner.
        const auto cimaDelRiquadro = [](QPushButton *b) {
            const QImage img = b->grab().toImage();
            // The top-left pixel serves as the colour outside the box for that button's image.
            const QColor fondo = img.pixelColor(0, 0);
            for (int y = 0; y < img.height(); ++y)
                if (tk::contrasto(img.pixelColor(img.width() / 3, y), fondo) > 1.2)
                    return y;
            return -1;
        };
        for (QPushButton *b : pulsanti) {
            // Every button is measured against the first one, the outlined button. So both the
            // outer size and the row where its box starts must match the filled types.
            QCOMPARE(b->height(), pulsanti[0]->height());
            QCOMPARE(cimaDelRiquadro(b), cimaDelRiquadro(pulsanti[0]));
        }
        // Focused, the outline's size stays.
        const int altezza = pulsanti[0]->sizeHint().height();
        pulsanti[0]->setFocus(Qt::TabFocusReason);
        // QTRY because focus can arrive only after the window is activated.
        QTRY_VERIFY(pulsanti[0]->hasFocus());
        // The size hint is compared before and after focus. A focus ring that grew the button
        // would change its row height whenever focus moved.
        QCOMPARE(pulsanti[0]->sizeHint().height(), altezza);
    }

    void etichettaAllineata()
    {
        // The label has no parent, so unique_ptr owns and deletes it.
        std::unique_ptr<QLabel> l(tk::etichetta(QStringLiteral("x"), {.allineamento = Qt::AlignCenter}));
        QCOMPARE(l->alignment(), Qt::AlignCenter);
    }

    // The fill is drawn in the role's colour and follows a theme change; a
    // data colour stays as given.
    void riempiSegueIlTema()
    {
        Finestra f;
        auto *ruolo = new QWidget;
        auto *dato = new QWidget;
        tk::riempi(ruolo, tk::Ruolo::SuperficieCard);
        tk::riempi(dato, QColor(0x12, 0x34, 0x56));
        // Equal stretch splits the 300 px height between the two fills. The point (20, 20) then
        // lies inside each of them.
        f.col->addWidget(ruolo, 1);
        f.col->addWidget(dato, 1);
        QCoreApplication::processEvents();
        const QPoint centro(20, 20);
        // The theme is switched with both fills shown. The role fill must repaint in the new
        // colour, while the data fill stays at 0x123456 in both themes.
        applicaTema(true);
        QCOMPARE(pixel(ruolo, centro), tk::Tema::per(true).superficieCard);
        QCOMPARE(pixel(dato, centro), QColor(0x12, 0x34, 0x56));
        applicaTema(false);
        QCOMPARE(pixel(ruolo, centro), tk::Tema::per(false).superficieCard);
        QCOMPARE(pixel(dato, centro), QColor(0x12, 0x34, 0x56));
        // A filled content keeps its fill inside a scroller.
        auto *contenuto = new QWidget;
        contenuto->setMinimumSize(50, 50);
        tk::riempi(contenuto, tk::Ruolo::PrimarioTenue);
        // Scrolling horizontally gives no vertical bar, a horizontal bar only when needed and a
        // resizable content. The checks below read this policy from the scroller.
        QScrollArea *s = tk::scorrimento(contenuto, Qt::Horizontal);
        QCOMPARE(s->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(s->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QVERIFY(s->widgetResizable());
        f.col->addWidget(s, 1);
        QCoreApplication::processEvents();
        // `contenuto` is grabbed directly, so this reads its own fill, not the viewport behind it.
        QCOMPARE(pixel(contenuto, centro), tk::tema().primarioTenue);
    }

    void interruttoreCommuta()
    {
        Finestra f;
        auto *s = new tk::Interruttore;
        // Left and top alignment plus the stretch keep the switch at its hinted size. The sample
        // points below are relative to that size.
        f.col->addWidget(s, 0, Qt::AlignLeft | Qt::AlignTop);
        f.col->addStretch();
        QTRY_VERIFY(s->isVisible());
        QSignalSpy spy(s, &QAbstractButton::toggled);
        const tk::Tema &t = tk::tema();
        // Off: the field-coloured track, seen at its right end (the thumb is left).
        const QPoint destra(s->width() - 12, s->height() / 2);
        // 11 px in from the left is checked only when on, when the thumb has moved right and the
        // left end shows the primary track colour.
        const QPoint sinistra(11, s->height() / 2);
        QCOMPARE(pixel(s, destra), t.sfondoCampo);

        QTest::mouseClick(s, Qt::LeftButton);
        QVERIFY(s->isChecked());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        // Animations are off from init, so `posizione` is already 1.0 straight after the click.
        QCOMPARE(s->posizione(), 1.0);
        QCOMPARE(pixel(s, sinistra), t.primario);

        s->setFocus();
        // Space toggles a focused button, as with any QAbstractButton, so the keyboard path emits
        // the second toggled signal.
        QTest::keyClick(s, Qt::Key_Space);
        QVERIFY(!s->isChecked());
        QCOMPARE(spy.count(), 2);
        QCOMPARE(pixel(s, destra), t.sfondoCampo);

        s->setEnabled(false);
        // A disabled switch ignores the click: the state stays off and no third signal arrives.
        QTest::mouseClick(s, Qt::LeftButton);
        QVERIFY(!s->isChecked());
        QCOMPARE(spy.count(), 2);
    }

    // With animations on, the state flips at once and the thumb slides.
    void interruttoreScorre()
    {
        tk::GestoreTema::impostaAnimazioni(true);
        Finestra f;
        auto *s = new tk::Interruttore;
        f.col->addWidget(s, 0, Qt::AlignLeft | Qt::AlignTop);
        QTRY_VERIFY(s->isVisible());
        // The checked state changes synchronously while `posizione` still lags below 1.0. The QTRY
        // then waits for the slide to reach the end.
        s->setChecked(true);
        QVERIFY(s->isChecked());
        QVERIFY(s->posizione() < 1.0);
        QTRY_COMPARE(s->posizione(), 1.0);
        // Not shown yet: no slide.
        tk::Interruttore nascosto;
        // A switch never shown jumps straight to 1.0 even with animations on, so nothing slides
        // where it cannot be seen.
        nascosto.setChecked(true);
        QCOMPARE(nascosto.posizione(), 1.0);
    }

    // A form at most tema().larghezzaModulo wide, a card column at most
    // tema().larghezzaColonna, centred; narrow windows keep the theme margins.
    void colonnaLimitata_data()
    {
        QTest::addColumn<int>("larghezzaFinestra");
        QTest::addColumn<int>("massima");
        QTest::addColumn<int>("larghezza");
        QTest::addColumn<int>("sinistra");
        // Centred, the left edge is (1900 - 480) / 2 = 710.
        QTest::newRow("modulo a 1900") << 1900 << 480 << 480 << 710;
        // (1900 - 900) / 2 = 500.
        QTest::newRow("colonna di card a 1900") << 1900 << 900 << 900 << 500;
        // Narrower than the limit, the card fills the window less the 16 px margins on each side:
        // 400 - 2 x 16 = 368.
        QTest::newRow("modulo a 400") << 400 << 480 << 368 << 16;
        // 512 - 2 x 16 = 480, exactly the limit, so the card is full size and still keeps 16 px on
        // each side.
        QTest::newRow("modulo a 512") << 512 << 480 << 480 << 16;
        // A limit of 0 means no cap: 1900 - 2 x 16 = 1868.
        QTest::newRow("senza limite a 1900") << 1900 << 0 << 1868 << 16;
    }
    void colonnaLimitata()
    {
        QFETCH(int, larghezzaFinestra);
        QFETCH(int, massima);
        QFETCH(int, larghezza);
        QFETCH(int, sinistra);
        Finestra f({larghezzaFinestra, 700});
        auto *area = new QWidget;
        f.col->addWidget(area);
        // `massima` is the column's width limit, taken from the row; 0 disables it. The returned
        // layout is where the content goes.
        QVBoxLayout *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, massima);
        auto *card = new tk::Card;
        card->colonna()->addWidget(new tk::CampoTesto(QStringLiteral("Tessera")));
        col->addWidget(card);
        col->addStretch(1);
        // QTRY because the final width is known only after the layout settles in the shown window.
        QTRY_COMPARE(card->width(), larghezza);
        QCOMPARE(card->mapTo(&f.w, QPoint(0, 0)).x(), sinistra);
        // The right margin must match the left one, which proves the column is centred. In the 512
        // case both sides are 16.
        QCOMPARE(f.w.width() - (sinistra + larghezza), larghezzaFinestra == 512 ? 16 : sinistra);
    }

    void colonnaCentrataDaSola()
    {
        Finestra f({1900, 400});
        // A ColonnaCentrata on its own, without a scroller around it. It caps its content at the
        // column width and centres it.
        auto *c = new tk::ColonnaCentrata(tk::tema().larghezzaColonna);
        auto *dentro = new QWidget;
        dentro->setMinimumHeight(30);
        c->colonna()->addWidget(dentro);
        f.col->addWidget(c);
        QTRY_COMPARE(dentro->width(), 900);
        // (1900 - 900) / 2 = 500, as in colonnaLimitata.
        QCOMPARE(dentro->mapTo(&f.w, QPoint(0, 0)).x(), 500);
        f.w.resize(600, 400);
        // Once the window is narrower than the cap, the content takes the full 600 px at x 0. Here
        // no margin is added, unlike the scrolling column.
        QTRY_COMPARE(dentro->width(), 600);
        QCOMPARE(dentro->mapTo(&f.w, QPoint(0, 0)).x(), 0);
    }

    // Flow rows wrap at the width (an item that just fits stays); centred rows
    // stand each in the middle of the width, the last one too.
    void flussoDisponeLeRighe_data()
    {
        QTest::addColumn<int>("larghezza");
        QTest::addColumn<bool>("centrate");
        QTest::addColumn<QList<int>>("x");
        QTest::addColumn<QList<int>>("y");
        // Five items of 50 x 20, 10 apart across and 5 down.
        QTest::newRow("una riga a sinistra") << 300 << false << QList<int>{0, 60, 120, 180, 240}
                                             << QList<int>{0, 0, 0, 0, 0};
        // Total row width is 5 x 50 + 4 x 10 = 290, so centring offsets it by (300 - 290) / 2 = 5.
        QTest::newRow("una riga centrata") << 300 << true << QList<int>{5, 65, 125, 185, 245}
                                           << QList<int>{0, 0, 0, 0, 0};
        // Three items take 3 x 50 + 2 x 10 = 170, exactly the width, so the third stays on the
        // first row. The next row starts at y = 20 + 5 = 25.
        QTest::newRow("riga piena, resto a sinistra") << 170 << false << QList<int>{0, 60, 120, 0, 60}
                                                      << QList<int>{0, 0, 0, 25, 25};
        // The last row holds two items, 50 + 10 + 50 = 110 wide, so centring puts it at (170 -
        // 110) / 2 = 30.
        QTest::newRow("riga piena, resto centrato") << 170 << true << QList<int>{0, 60, 120, 30, 90}
                                                    << QList<int>{0, 0, 0, 25, 25};
        // Two items would need 110 > 100, so each row holds one item at (100 - 50) / 2 = 25. Rows
        // step down by 25.
        QTest::newRow("una per riga, centrate") << 100 << true << QList<int>{25, 25, 25, 25, 25}
                                                << QList<int>{0, 25, 50, 75, 100};
    }
    void flussoDisponeLeRighe()
    {
        QFETCH(int, larghezza);
        QFETCH(bool, centrate);
        QFETCH(QList<int>, x);
        QFETCH(QList<int>, y);
        QWidget contenitore;
        // The two numbers are the horizontal and vertical spacings, 10 and 5 in the data's
        // arithmetic.
        auto *flusso = new tk::LayoutFlusso(10, 5, &contenitore);
        flusso->impostaRigheCentrate(centrate);
        QList<QWidget *> voci;
        for (int i = 0; i < 5; ++i) {
            auto *v = new QWidget;
            v->setFixedSize(50, 20);
            flusso->addWidget(v);
            voci << v;
        }
        contenitore.show();
        QVERIFY(QTest::qWaitForWindowExposed(&contenitore));
        // The geometry is set on the layout directly, so the width under test is exact rather than
        // whatever the shown window has.
        flusso->setGeometry(QRect(0, 0, larghezza, 400));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(voci[i]->geometry(), QRect(x[i], y[i], 50, 20));
        // heightForWidth must agree with the arrangement: the last row's top plus one item's 20 px
        // height, e.g. 25 + 20 = 45 at width 170.
        QCOMPARE(flusso->heightForWidth(larghezza), y.last() + 20);
    }

    void sottotitoloBarra()
    {
        Finestra f;
        auto *b = new tk::BarraTitolo;
        f.col->addWidget(b);
        f.col->addStretch();
        b->impostaTitolo(QStringLiteral("Bersagli"));
        // The parts are found by object name, so renaming tkTitolo or tkSottotitolo in the title
        // bar breaks this test.
        auto *titolo = b->findChild<QLabel *>(QStringLiteral("tkTitolo"));
        auto *sotto = b->findChild<QLabel *>(QStringLiteral("tkSottotitolo"));
        QVERIFY(titolo && sotto);
        QVERIFY(!sotto->isVisible());
        // With no subtitle, the title uses the bar's own larger size, testoTitoloBarra.
        QCOMPARE(titolo->font().pixelSize(), tk::tema().testoTitoloBarra);

        b->impostaSottotitolo(QStringLiteral("<i>Volée</i> 3"));
        // The getter returns the string exactly as given, markup included.
        QCOMPARE(b->sottotitolo(), QStringLiteral("<i>Volée</i> 3"));
        QTRY_VERIFY(sotto->isVisible());
        QCOMPARE(sotto->textFormat(), Qt::PlainText);
        QCOMPARE(sotto->text(), QStringLiteral("<i>Volée</i> 3"));
        // With a subtitle shown, the title drops to testoTitolo so both lines fit. The two checks
        // below assert they stay inside the bar.
        QCOMPARE(titolo->font().pixelSize(), tk::tema().testoTitolo);
        // Both lines inside the bar.
        QVERIFY(sotto->mapTo(b, QPoint(0, sotto->height())).y() <= b->height());
        QVERIFY(titolo->mapTo(b, QPoint(0, 0)).y() >= 0);

        // An empty string hides the subtitle and restores the single-line title size.
        b->impostaSottotitolo(QString());
        QVERIFY(!sotto->isVisible());
        QCOMPARE(titolo->font().pixelSize(), tk::tema().testoTitoloBarra);
    }

    // An inner view of a page: the bar's own arrow (Indietro::Sempre) asks the
    // page, which steps back inside itself and stays on the stack.
    void vistaInternaUsaLaFrecciaDellaBarra()
    {
        struct PaginaViste : tk::Pagina {
            // Each page starts in its inner view 1, which shows a subtitle and forces the back
            // arrow.
            int vista = 1;
            int richieste = 0;
            // The first request steps back to view 0 and returns false, so the navigator keeps the
            // page. Any later request returns true and lets the page be popped.
            bool richiestaIndietro() override
            {
                ++richieste;
                if (vista == 0) return true;
                vista = 0;
                // Rebuilding runs costruisci again, which resets the title, the subtitle and the
                // arrow mode for view 0.
                ricostruisci();
                return false;
            }
            void costruisci(QWidget *area) override
            {
                // Every rebuild needs a fresh layout on the new area. Nothing else is placed in
                // it.
                new QVBoxLayout(area);
                barraTitolo()->impostaTitolo(vista ? QStringLiteral("Bersaglio") : QStringLiteral("Score"));
                barraTitolo()->impostaSottotitolo(vista ? QStringLiteral("Volée 2") : QString());
                barraTitolo()->impostaIndietro(vista ? tk::BarraTitolo::Indietro::Sempre : tk::BarraTitolo::Indietro::Auto);
            }
        };
        Finestra f;
        auto *nav = new tk::Navigatore;
        f.col->addWidget(nav);
        auto *radice = new PaginaViste;
        nav->push(radice);
        auto *pagina = new PaginaViste;
        nav->push(pagina);
        QToolButton *freccia = nullptr;
        // The assignment inside QTRY keeps the arrow for the clicks below once it exists and is
        // shown.
        QTRY_VERIFY((freccia = pagina->barraTitolo()->pulsanteIndietro()) && freccia->isVisible());
        QCOMPARE(pagina->barraTitolo()->sottotitolo(), QStringLiteral("Volée 2"));
        QTest::mouseClick(freccia, Qt::LeftButton);
        QCOMPARE(pagina->richieste, 1);
        // After the first click the page is still on top, because richiestaIndietro returned
        // false.
        QCOMPARE(nav->cima(), pagina);
        QTRY_COMPARE(pagina->barraTitolo()->titolo(), QStringLiteral("Score"));
        QVERIFY(pagina->barraTitolo()->sottotitolo().isEmpty());
        QVERIFY(freccia->isVisible());   // Auto: the page can pop
        QTest::mouseClick(freccia, Qt::LeftButton);
        // The second click returns true and the navigator pops back to the root page. QTRY waits
        // for the pop.
        QTRY_COMPARE(nav->cima(), radice);
        // On the root page, Sempre still shows the arrow for its inner view.
        QTRY_VERIFY(radice->barraTitolo()->pulsanteIndietro()->isVisible());
    }

    void logo()
    {
        Finestra f;
        // A relative path: the picture is found only if it exists relative to where the test runs.
        QWidget *l = tk::logo(QStringLiteral("assets/images/logo.png"), 40);
        QWidget *manca = tk::logo(QStringLiteral("assets/images/non_esiste.png"), 40);
        f.col->addWidget(l, 0, Qt::AlignLeft);
        f.col->addWidget(manca, 0, Qt::AlignLeft);
        f.col->addStretch();
        QCOMPARE(l->size(), QSize(40, 40));   // a square picture
        // A missing file still takes the same 40 x 40 square, so layouts do not shift when the
        // image cannot be loaded.
        QCOMPARE(manca->size(), QSize(40, 40));
        const QImage img = l->grab().toImage();
        int pieni = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) != tk::tema().sfondoPagina) ++pieni;
        // More than 100 of the 1600 pixels differ from the page background, which shows the
        // picture was actually drawn.
        QVERIFY(pieni > 100);
        const QImage vuoto = manca->grab().toImage();
        // The centre of the missing logo shows only the page background.
        QCOMPARE(vuoto.pixelColor(20, 20), tk::tema().sfondoPagina);
    }

    void animazioneSpenta()
    {
        QObject proprietario;
        QList<double> valori;
        // The callback receives every value the animation sets, so the tests can count steps and
        // read the last value.
        tk::Animazione a(&proprietario, [&](double v) { valori << v; });
        bool finita = false;
        // Off by the switch, by the caller, or by a zero duration: end value and `fine` at once.
        a.avvia({.da = 0, .a = 1, .durata = 200ms}, [&] { finita = true; });
        QVERIFY(finita);
        QCOMPARE(valori, QList<double>{1.0});
        QVERIFY(!a.inCorso());

        tk::GestoreTema::impostaAnimazioni(true);
        finita = false;
        // With the switch on, Animato::No still jumps to the end value 0 at once.
        a.avvia({.da = 1, .a = 0, .durata = 200ms, .animato = tk::Animato::No}, [&] { finita = true; });
        QVERIFY(finita);
        QCOMPARE(a.valore(), 0.0);
        finita = false;
        // A zero duration also finishes inside avvia, with the switch on.
        a.avvia({.da = 0, .a = 1, .durata = 0ms}, [&] { finita = true; });
        QVERIFY(finita);
        QCOMPARE(a.valore(), 1.0);
    }

    void animazioneAccesa()
    {
        tk::GestoreTema::impostaAnimazioni(true);
        QObject proprietario;
        QList<double> valori;
        tk::Animazione a(&proprietario, [&](double v) { valori << v; });
        int primaFinita = 0, secondaFinita = 0;
        // The 5000 ms duration keeps the first run from ending on its own during the test.
        a.avvia({.da = 0, .a = 1, .durata = 5000ms}, [&] { ++primaFinita; });
        QVERIFY(a.inCorso());
        QCOMPARE(primaFinita, 0);
        // A new start replaces the running one; the old `fine` never runs.
        a.avvia({.da = 0.5, .a = 2, .durata = 60ms, .curva = QEasingCurve::Linear}, [&] { ++secondaFinita; });
        QTRY_COMPARE(secondaFinita, 1);
        QCOMPARE(primaFinita, 0);
        // The last reported value is exactly the end value 2.0, not a value just short of it.
        QCOMPARE(valori.last(), 2.0);
        QCOMPARE(a.valore(), 2.0);
        QVERIFY(!a.inCorso());
        // No QAbstractAnimation child of the owner is left running after completion.
        QCOMPARE(animazioniInCorso(&proprietario), 0);

        // Stopped: no more steps, no `fine`.
        a.avvia({.da = 0, .a = 1, .durata = 60ms}, [&] { ++primaFinita; });
        a.ferma();
        const int passi = valori.size();
        // Waiting 120 ms, twice the duration, gives a stopped animation time to have ended had it
        // kept running.
        QVERIFY(prova::dopoIlTimer(120ms));   // past its end
        QCOMPARE(valori.size(), passi);
        QCOMPARE(primaFinita, 0);
    }

    void animazioneMuoreColProprietario()
    {
        tk::GestoreTema::impostaAnimazioni(true);
        int passi = 0;
        bool finita = false;
        {
            QObject proprietario;
            // `a` is declared after the owner, so at the end of the block it is destroyed before
            // the owner.
            tk::Animazione a(&proprietario, [&](double) { ++passi; });
            a.avvia({.durata = 5000ms}, [&] { finita = true; });
            QVERIFY(a.inCorso());
        }
        const int prima = passi;
        // Pending events are processed after the owner is gone. Any leftover timer would add steps
        // or call `fine` here.
        QCoreApplication::processEvents();
        QCOMPARE(passi, prima);
        QVERIFY(!finita);
    }

    // Every animated piece moves only when the switch allows it.
    void ogniAnimazioneRispettaLInterruttore_data()
    {
        QTest::addColumn<QString>("pezzo");
        QTest::addColumn<bool>("attive");
        // 7 pieces x 2 switch states gives 14 rows. Each row builds only the piece it names.
        for (const char *p : {"vista pagine", "schede", "messaggio", "dialogo", "navigatore", "tema", "interruttore"}) {
            QTest::addRow("%s, accese", p) << QString::fromLatin1(p) << true;
            QTest::addRow("%s, spente", p) << QString::fromLatin1(p) << false;
        }
    }
    void ogniAnimazioneRispettaLInterruttore()
    {
        QFETCH(QString, pezzo);
        QFETCH(bool, attive);
        tk::GestoreTema::impostaAnimazioni(attive);
        QWidget w;
        w.resize(400, 500);
        auto *nav = new tk::Navigatore(&w);
        auto *l = new QVBoxLayout(&w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(nav);
        struct Pagina : tk::Pagina {
            void costruisci(QWidget *area) override { new QVBoxLayout(area); }
        };
        auto *pagina = new Pagina;
        nav->push(pagina);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The pieces are parented to the page widget itself, not to an area built by costruisci.
        QWidget *area = pagina;

        if (pezzo == QLatin1String("vista pagine")) {
            auto *v = new tk::VistaPagine(area);
            v->aggiungi([] { return new QLabel(QStringLiteral("uno")); });
            v->aggiungi([] { return new QLabel(QStringLiteral("due")); });
            v->resize(300, 300);
            v->show();
            v->vaiA(1);
            // Right after vaiA, inAnimazione is true only with the switch on. The index reaches 1
            // either way.
            QCOMPARE(v->inAnimazione(), attive);
            QTRY_COMPARE(v->indice(), 1);
        } else if (pezzo == QLatin1String("schede")) {
            auto *s = new tk::Schede(tk::Schede::Stile::SuSuperficie, area);
            s->aggiungi(QStringLiteral("A"), [] { return new QLabel(QStringLiteral("a")); });
            s->aggiungi(QStringLiteral("B"), [] { return new QLabel(QStringLiteral("b")); });
            s->resize(300, 300);
            s->show();
            s->impostaIndice(1);
            // Any running animation under the tabs right after the index change counts as
            // animating.
            QCOMPARE(animazioniInCorso(s) > 0, attive);
            QTRY_COMPARE(s->indice(), 1);
        } else if (pezzo == QLatin1String("messaggio")) {
            QPointer<tk::BarraMessaggio> b = tk::BarraMessaggio::mostra(pagina, {.testo = QStringLiteral("Ciao")});
            QVERIFY(b);
            QCOMPARE(animazioniInCorso(b) > 0, attive);
            // The opening animation must finish before chiudi, so the closing one can be told
            // apart below.
            QTRY_COMPARE(animazioniInCorso(b), 0);
            b->chiudi();
            // With animations off the bar hides at once. With them on, exactly one animation, the
            // closing one, is running.
            if (!attive) QVERIFY(!b->isVisible());
            else QCOMPARE(animazioniInCorso(b), 1);
            // The QPointer turns null once the bar is deleted, so closing ends in deletion in both
            // cases.
            QTRY_VERIFY(!b);
        } else if (pezzo == QLatin1String("dialogo")) {
            QPointer<tk::Dialogo> d = new tk::Dialogo({.titolo = QStringLiteral("Prova")});
            d->mostra(pagina);
            // As with the message bar: the dialog animates on opening only with the switch on,
            // then again on closing, and is deleted afterwards.
            QCOMPARE(animazioniInCorso(d) > 0, attive);
            QTRY_COMPARE(animazioniInCorso(d), 0);
            d->chiudi();
            QCOMPARE(animazioniInCorso(d) > 0, attive);
            QTRY_VERIFY(!d);
        } else if (pezzo == QLatin1String("navigatore")) {
            nav->push(new Pagina);
            // Pushing a second page animates the change only with the switch on.
            QCOMPARE(animazioniInCorso(nav) > 0, attive);
            QTRY_COMPARE(animazioniInCorso(nav), 0);
        } else if (pezzo == QLatin1String("tema")) {
            tk::GestoreTema::istanza().applica(tk::ModalitaTema::Scuro);
            // The theme change counts animations anywhere under the window, since the transition
            // can be owned by any widget in it.
            QCOMPARE(animazioniInCorso(&w) > 0, attive);
            QTRY_COMPARE(animazioniInCorso(&w), 0);
            // Asked not to animate: never, even with the switch on.
            tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
            // The mode is switched back to light with Animato::No, which starts nothing even when
            // the switch is on.
            QCOMPARE(animazioniInCorso(&w), 0);
        } else if (pezzo == QLatin1String("interruttore")) {
            auto *s = new tk::Interruttore(area);
            s->show();
            // The switch is shown before checking, because an unshown switch jumps straight to the
            // end, as interruttoreScorre shows.
            s->setChecked(true);
            QCOMPARE(animazioniInCorso(s) > 0, attive);
            QTRY_COMPARE(s->posizione(), 1.0);
        }
    }
};

// QTEST_MAIN builds the application object and runs every private slot as a test, calling init
// before and cleanup after each one.
QTEST_MAIN(TestAspetto)
#include "tst_aspetto.moc"
