// The page tests' screenshot helper: both themes, the extra sizes on request, the
// window and the theme given back, nothing at all without SAETTIX_SCHERMATE.
#include "schermata_prova.h"

#include "toolkit/card.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;

// Each case builds its own window with finestra(); initTestCase leaves the light theme in force,
// so the checks after the helper show the size and theme were handed back.
class TestSchermata : public QObject
{
    Q_OBJECT

    // A window of a card on the page ground, which both themes paint differently.
    std::unique_ptr<QWidget> finestra()
    {
        auto w = std::make_unique<QWidget>();
        // Without auto-fill the corner pixel would not carry the palette ground, and the lightness
        // comparison in dueTemi would have no difference to find.
        w->setAutoFillBackground(true);
        auto *l = new QVBoxLayout(w.get());
        auto *c = new tk::Card;
        c->colonna()->addWidget(tk::etichetta(QStringLiteral("Prova")));
        l->addWidget(c);
        // 360 by 600 is the size dueTemi expects on the light image and on the window after the
        // helper returns.
        w->resize(360, 600);
        w->show();
        return w;
    }

private slots:
    // No animation, so the switch to light is complete before any case runs and
    // `!tk::tema().scuro` is a real check on the theme the helper restores.
    void initTestCase() { tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No); }

    // Unset after every case, so senzaCartellaNienteENessunaAttesa runs with the variable absent
    // even after dueTemi set it.
    void cleanup() { qunsetenv("SAETTIX_SCHERMATE"); }

    void dueTemi_data()
    {
        QTest::addColumn<bool>("dimensioni");
        QTest::addColumn<QStringList>("file");
        // The list is compared against entryList sorted by name, which is why the sized files,
        // whose names carry 1900 and 800, come before the plain pair.
        QTest::newRow("solo la sua") << false << QStringList{"p_chiaro.png", "p_scuro.png"};
        QTest::newRow("tre dimensioni") << true
                                        << QStringList{"p_1900_chiaro.png", "p_1900_scuro.png", "p_800_chiaro.png",
                                                       "p_800_scuro.png", "p_chiaro.png", "p_scuro.png"};
    }
    void dueTemi()
    {
        QFETCH(bool, dimensioni);
        QFETCH(QStringList, file);
        QTemporaryDir dir;
        const QString cartella = dir.filePath(QStringLiteral("schermate"));   // made by the helper
        qputenv("SAETTIX_SCHERMATE", cartella.toUtf8());
        auto w = finestra();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Counts every call to `pronta`; it answers true only from the third call on.
        int attese = 0;
        prova::schermata(w.get(), QStringLiteral("p"), {.dimensioni = dimensioni, .attesa = 0ms, .pronta = [&] {
                             return ++attese >= 3;   // ready on the third look
                         }});
        QVERIFY(attese >= 3);   // it waited for the page, and grabbed only then
        QCOMPARE(QDir(cartella).entryList(QDir::Files, QDir::Name), file);
        const QImage chiaro(cartella + QStringLiteral("/p_chiaro.png")), scuro(cartella + QStringLiteral("/p_scuro.png"));
        QCOMPARE(chiaro.size(), QSize(360, 600));
        // The light ground must be more than 100 lightness units above the dark one at the same
        // corner pixel.
        QVERIFY(chiaro.pixelColor(2, 2).lightness() > scuro.pixelColor(2, 2).lightness() + 100);
        if (dimensioni)
            QCOMPARE(QImage(cartella + QStringLiteral("/p_1900_scuro.png")).size(), QSize(1900, 1000));
        QCOMPARE(w->size(), QSize(360, 600));
        QVERIFY(!tk::tema().scuro);
    }

    void senzaCartellaNienteENessunaAttesa()
    {
        auto w = finestra();
        bool chiesta = false;
        // Without SAETTIX_SCHERMATE the readiness check must never be called and the window must
        // keep its size, even with the extra sizes asked for.
        prova::schermata(w.get(), QStringLiteral("p"), {.dimensioni = true, .pronta = [&] { return chiesta = true; }});
        QVERIFY(!chiesta);
        QCOMPARE(w->size(), QSize(360, 600));
    }
};

QTEST_MAIN(TestSchermata)
#include "tst_schermata.moc"
