// Renders every table kind and the statistics card in both themes and checks
// known pixels against the theme's roles and the sheet's fixed colours. With
// SAETTIX_SCHERMATE set to a folder, the images are also written there as PNG
// files to be looked at.
#include "fixture_pagina.h"
#include "statistiche_allenamento_widget.h"
#include "toolkit/tema.h"

#include <QDir>

using namespace prova;

class TestSchermate : public QObject
{
    Q_OBJECT

    QString cartella = qEnvironmentVariable("SAETTIX_SCHERMATE");

    QImage salva(QWidget *w, const QString &nome)
    {
        const QImage img = w->grab().toImage();
        [&] {
            QVERIFY(!img.isNull());
            QVERIFY(img.width() > 100 && img.height() > 100);
            if (!cartella.isEmpty()) {
                QDir().mkpath(cartella);
                QVERIFY(img.save(cartella + '/' + nome + ".png"));
            }
        }();
        return img;
    }

    // The colour of the grab at `punto` of the shown widget `nome`.
    static QColor pixel(const QImage &img, QWidget *finestra, const QString &nome, QPoint punto)
    {
        QWidget *w = visibile(finestra, nome);
        if (!w)
            return {};
        return img.pixelColor(w->mapTo(finestra, punto));
    }

private slots:
    void initTestCase() { tk::GestoreTema::impostaAnimazioni(false); }

    void fogli_data()
    {
        QTest::addColumn<QString>("pagina");
        QTest::addColumn<QStringList>("celle");
        QTest::addColumn<bool>("scuro");
        const QList<QPair<QString, QStringList>> fogli = {
            {"scoreT.php", {"X", "10", "9", "8", "M", "X", "10", "10", "9", "9", "8", "7"}},
            {"scoreHF.php", {"6", "5", "4", "3", "2", "1", "M", "5"}},
            {"score3D.php", {"11", "10", "8", "5", "M", "10"}},
            {"scorePinocchio.php", {"X", "9", "10", "8", "7"}},
            {"scoreConi.php", {"X", "X", "M", "10", "6"}},
            {"score18.php", {"10", "9", "9", "8", "7", "6", "5", "4"}},
        };
        for (bool scuro : {false, true})
            for (const auto &[pagina, celle] : fogli)
                QTest::newRow(qPrintable(QString(pagina).remove(".php") + (scuro ? "_scuro" : "_chiaro")))
                    << pagina << celle << scuro;
    }

    void fogli()
    {
        QFETCH(QString, pagina);
        QFETCH(QStringList, celle);
        QFETCH(bool, scuro);
        tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);

        QWidget finestra;
        finestra.resize(480, 960);
        auto *l = new QVBoxLayout(&finestra);
        l->setContentsMargins(0, 0, 0, 0);
        auto *nav = new tk::Navigatore(&finestra);
        l->addWidget(nav);
        nav->push(new PaginaBase);
        auto *p = new NativeTableScorePage(linkTabella(pagina, celle), {.indiceLista = 1});
        nav->push(p);
        finestra.show();
        QVERIFY(QTest::qWaitForWindowExposed(&finestra));
        QTRY_VERIFY(p->findChild<QWidget *>("tastiera"));
        QCoreApplication::processEvents();
        const QImage img = salva(&finestra, "foglio_" + QString(QTest::currentDataTag()));
        if (QTest::currentTestFailed())
            return;
        const tk::Tema &t = tk::tema();
        QCOMPARE(img.pixelColor(finestra.width() / 2, 2), t.sfondoBarraTitolo);
        // The page around the sheet: FFF4F4F4 in the light theme, the theme's page in the dark one.
        QCOMPARE(img.pixelColor(4, t.altezzaBarraTitolo + 8), scuro ? t.sfondoPagina : QColor(0xF4, 0xF4, 0xF4));
        // The sheet is white paper in both themes; the first cell holds the cursor (light orange).
        QCOMPARE(pixel(img, &finestra, "foglio", QPoint(30, 40)), QColor(Qt::white));
        QCOMPARE(pixel(img, &finestra, "tabellaScore", QPoint(33 + 3, 35 + 3)), QColor(0xFF, 0xE0, 0xB2));
        QCOMPARE(pixel(img, &finestra, "tabellaScore", QPoint(3, 3)), QColor(0xF4, 0xF4, 0xF4));
        // The keyboard on the theme's surface; keys in the ring colours (M grey 400, delete red 700);
        // every sheet below starts with its kind's top value.
        QCOMPARE(pixel(img, &finestra, "tastiera", QPoint(4, 20)), t.superficie);
        QCOMPARE(pixel(img, &finestra, "tasto_M", QPoint(6, 25)), QColor(0xBD, 0xBD, 0xBD));
        QCOMPARE(pixel(img, &finestra, "tasto_cancella", QPoint(6, 25)), QColor(0xD3, 0x2F, 0x2F));
        // The top value of every kind is on gold (amber 500).
        QCOMPARE(pixel(img, &finestra, "tasto_" + celle.first(), QPoint(6, 25)), QColor(0xFF, 0xC1, 0x07));
    }

    void scheda_data()
    {
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<bool>("scuro");
        const QStringList indoor = {linkTabella("score18.php", {"X", "X", "9", "10", "8", "7", "6", "5", "1", "M", "2",
                                                                "3", "4", "9", "9"}),
                                    linkTabella("score18.php", {"10", "10", "9"})};
        const QStringList hf = {linkTabella("scoreHF.php", {"6", "5", "4", "3", "2", "1", "M", "5", "5"})};
        for (bool scuro : {false, true}) {
            QTest::newRow(scuro ? "indoor_scuro" : "indoor_chiaro") << indoor << "Indoor" << scuro;
            QTest::newRow(scuro ? "hf_scuro" : "hf_chiaro") << hf << "HF" << scuro;
        }
    }

    void scheda()
    {
        QFETCH(QStringList, links);
        QFETCH(QString, tipo);
        QFETCH(bool, scuro);
        tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);

        QWidget sfondo;
        QPalette pal = sfondo.palette();
        pal.setColor(QPalette::Window, tk::tema().sfondoPagina);
        sfondo.setPalette(pal);
        sfondo.setAutoFillBackground(true);
        auto *l = new QVBoxLayout(&sfondo);
        l->addWidget(new StatisticheAllenamentoWidget(links, tipo));
        l->addStretch();
        sfondo.resize(420, 340);
        sfondo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sfondo));
        QCoreApplication::processEvents();
        const QImage img = salva(&sfondo, "statistiche_" + QString(QTest::currentDataTag()));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(img.pixelColor(2, 2), tk::tema().sfondoPagina);
        auto *card = sfondo.findChild<StatisticheAllenamentoWidget *>();
        QCOMPARE(img.pixelColor(card->mapTo(&sfondo, QPoint(card->width() / 2, 14))), tk::tema().superficieCard);
    }
};

QTEST_MAIN(TestSchermate)
#include "tst_schermate.moc"
