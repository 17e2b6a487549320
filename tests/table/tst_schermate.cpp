// Renders every table kind and the statistics card in both themes. With
// SAETTIX_SCHERMATE set to a folder, the images are written there as PNG files
// to be looked at; otherwise only the rendering itself is checked.
#include "fixture_pagina.h"
#include "statistiche_allenamento_widget.h"
#include "toolkit/tema.h"

#include <QDir>

using namespace prova;

class TestSchermate : public QObject
{
    Q_OBJECT

    QString cartella = qEnvironmentVariable("SAETTIX_SCHERMATE");

    void salva(QWidget *w, const QString &nome)
    {
        const QImage img = w->grab().toImage();
        QVERIFY(!img.isNull());
        QVERIFY(img.width() > 100 && img.height() > 100);
        if (!cartella.isEmpty()) {
            QDir().mkpath(cartella);
            QVERIFY(img.save(cartella + '/' + nome + ".png"));
        }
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
        auto *p = new NativeTableScorePage(linkTabella(pagina, celle), 0, 0, 1, false, false);
        nav->push(p);
        finestra.show();
        QVERIFY(QTest::qWaitForWindowExposed(&finestra));
        QTRY_VERIFY(p->findChild<QWidget *>("tastiera"));
        salva(&finestra, "foglio_" + QString(QTest::currentDataTag()));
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
        salva(&sfondo, "statistiche_" + QString(QTest::currentDataTag()));
    }
};

QTEST_MAIN(TestSchermate)
#include "tst_schermate.moc"
