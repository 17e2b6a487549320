// Grabs of the placement view (with a drag in progress), the scorecard, the target
// selection and the rosette, in the light and the dark theme, saved as PNG files
// into $SAETTIX_SCHERMATE (a temporary folder when unset) for a person to look at;
// known pixels are checked against the theme's roles and the face's ring colours.
// No server: the page has no channel and saves on the device only.
#include "dati_globali.h"
#include "impostazioni.h"
#include "link_score.h"
#include "native_visual_score_page.h"
#include "preferenze.h"
#include "toolkit/navigatore.h"
#include "toolkit/tema.h"
#include "visual_score_rosette_view.h"
#include "visual_score_target_area.h"
#include "toolkit/barra_titolo.h"

#include <QAbstractButton>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

class PaginaBase : public tk::Pagina
{
protected:
    void costruisci(QWidget *area) override { new QVBoxLayout(area); }
};

Freccia freccia(int n, double x, double y)
{
    Freccia f;
    f.numero = n;
    f.x = x;
    f.y = y;
    return f;
}

QString linkDiProva(int bersagli)
{
    SchedaVisuale s;
    s.iniziata = true;
    s.frecce = 3;
    s.bersagli = bersagli;
    for (int v = 0; v < 4; ++v) {
        VoleeFrecce volee(bersagli);
        for (int b = 0; b < bersagli; ++b)
            for (int n = 1; n <= 3; ++n)
                volee[b].append(freccia(n, 0.08 * n - 0.1 * v + 0.03 * b, 0.06 * v - 0.05 * n + 0.02 * b));
        s.volee.append(volee);
    }
    const QString tipo = bersagli > 1 ? QStringLiteral("Indoor, V.40cmR.") : QStringLiteral("Indoor, V.40cm");
    return LinkScore::scriviVisuale(LinkScore::nuovoLink(Impostazioni::urlWeb(), tipo, "Rossi", "Mario", "1", QDate(2026, 3, 5)), s);
}

} // namespace

class TestSchermate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void schermate_data();
    void schermate();
    void impostazioni_data();
    void impostazioni();

private:
    QTemporaryDir temporanea;
    QString cartella;
};

void TestSchermate::initTestCase()
{
    tk::GestoreTema::impostaAnimazioni(false);
    Preferenze::usaFile(temporanea.filePath("preferenze.ini"));
    cartella = qEnvironmentVariable("SAETTIX_SCHERMATE", temporanea.path());
    QDir().mkpath(cartella);
}

void TestSchermate::schermate_data()
{
    QTest::addColumn<bool>("scuro");
    QTest::addColumn<int>("bersagli");
    QTest::newRow("chiaro") << false << 1;
    QTest::newRow("scuro") << true << 1;
    QTest::newRow("chiaro tripla") << false << 3;
    QTest::newRow("scuro tripla") << true << 3;
}

void TestSchermate::schermate()
{
    QFETCH(bool, scuro);
    QFETCH(int, bersagli);
    tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
    const QString link = linkDiProva(bersagli);
    Json score = Json::array({json::stringa(link)});
    DatiGlobali::arciere = Json{{"vet", Json::array({Json::array(),
                                                     Json::array({Json{{"data", "05-03-2026"}, {"score", score}}}),
                                                     Json::array(), ""})}};
    QWidget finestra;
    finestra.resize(480, 860);
    auto *l = new QVBoxLayout(&finestra);
    l->setContentsMargins(0, 0, 0, 0);
    auto *nav = new tk::Navigatore(&finestra);
    l->addWidget(nav);
    nav->push(new PaginaBase);
    auto *p = new NativeVisualScorePage(link, {.indiceLista = 1, .accesso = AccessoScore::SolaLettura});
    nav->push(p);
    finestra.show();
    QVERIFY(QTest::qWaitForWindowExposed(&finestra));
    const QString suffisso = QStringLiteral("%1_%2.png").arg(scuro ? "scuro" : "chiaro").arg(bersagli);
    const tk::Tema &t = tk::tema();
    QImage img;
    auto salva = [&](const QString &nome) {
        QCoreApplication::processEvents();
        img = finestra.grab().toImage();
        QVERIFY(img.save(QDir(cartella).filePath(nome + suffisso)));
        QVERIFY(img.pixel(img.width() / 2, img.height() / 2) != img.pixel(2, img.height() - 2));
        QCOMPARE(img.pixelColor(finestra.width() / 2, 2), t.sfondoBarraTitolo);
    };
    // The colour at `punto` of the shown widget `nome`.
    auto pixel = [&](const QString &nome, QPoint punto) {
        for (QWidget *w : finestra.findChildren<QWidget *>(nome))
            if (w->isVisible())
                return img.pixelColor(w->mapTo(&finestra, punto));
        return QColor();
    };
    QTRY_VERIFY(p->findChild<QWidget *>("tabellaScore"));
    salva("scorecard_");
    QCOMPARE(img.pixelColor(2, t.altezzaBarraTitolo + 4), t.sfondoPagina);
    QCOMPARE(pixel("tabellaScore", QPoint(3, 3)), t.primarioTenue);               // header cell
    QCOMPARE(pixel("totaleVolee0", QPoint(2, 2)), t.superficieCard);             // row cell
    QCOMPARE(pixel("cardStatistiche", QPoint(10, 40)), t.superficieCard);
    if (bersagli > 1) {
        p->apriVolee(1);
        QTRY_VERIFY(p->findChild<QWidget *>("grigliaBersagli"));
        salva("selezione_");
        QCOMPARE(pixel("barraVolee", QPoint(4, 4)), t.superficie);
        QCOMPARE(pixel("bersaglio0", QPoint(12, 12)), t.superficieCard);
    }
    p->apriVolee(2);
    if (bersagli > 1)
        p->scegliBersaglio(1);
    QTRY_VERIFY(p->areaBersaglio()->isVisible());
    // A drag in progress: the page would refuse it read-only, so the area is driven directly.
    auto *area = p->areaBersaglio();
    area->impostaTocco(true, QPointF(area->width() * 0.62, area->height() * 0.5 + 40));
    salva("posizionamento_");
    QCOMPARE(pixel("strisciaFrecce", QPoint(2, 2)), t.primarioTenue);
    // Left of the centre at 0.55 of the face's radius: the 5 ring (light blue) of the
    // full face, the 8 ring (dark red) of the reduced one.
    const double R = VisualScoreTargetArea::raggioFaccia(area->size());
    const QPoint anello = area->rect().center() - QPoint(int(0.55 * R), 0);
    QCOMPARE(img.pixelColor(area->mapTo(&finestra, anello)),
             bersagli > 1 ? QColor(0xB7, 0x1C, 0x2C) : QColor(0x3B, 0x9E, 0xD8));
    area->impostaTocco(false, std::nullopt);
    p->apriRosata(NativeVisualScorePage::ModoRosata::total, -1);
    QTRY_VERIFY(p->areaRosata()->isVisible());
    salva("rosata_");
    QCOMPARE(img.pixelColor(2, t.altezzaBarraTitolo + 2), t.sfondoPagina);
}

void TestSchermate::impostazioni_data()
{
    QTest::addColumn<bool>("scuro");
    QTest::newRow("chiaro") << false;
    QTest::newRow("scuro") << true;
}

// The settings view of a new sheet, with the compound switch on.
void TestSchermate::impostazioni()
{
    QFETCH(bool, scuro);
    tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
    const QString link = LinkScore::nuovoLink(Impostazioni::urlWeb(), "Indoor, V.40cm", "Rossi", "Mario", "1", QDate(2026, 3, 5));
    QWidget finestra;
    finestra.resize(480, 860);
    auto *l = new QVBoxLayout(&finestra);
    l->setContentsMargins(0, 0, 0, 0);
    auto *nav = new tk::Navigatore(&finestra);
    l->addWidget(nav);
    nav->push(new PaginaBase);
    auto *p = new NativeVisualScorePage(link, {.indiceLista = 1, .accesso = AccessoScore::SolaLettura});
    nav->push(p);
    finestra.show();
    QVERIFY(QTest::qWaitForWindowExposed(&finestra));
    QTRY_VERIFY(p->findChild<QWidget *>("cardImpostazioni"));
    p->impostaArcoCompound(true);
    QTRY_VERIFY(p->findChild<QAbstractButton *>("interruttoreCompound")
                && p->findChild<QAbstractButton *>("interruttoreCompound")->isChecked());
    QCoreApplication::processEvents();
    const QImage img = finestra.grab().toImage();
    QVERIFY(img.save(QDir(cartella).filePath(QStringLiteral("impostazioni_%1.png").arg(scuro ? "scuro" : "chiaro"))));
    const tk::Tema &t = tk::tema();
    QCOMPARE(img.pixelColor(finestra.width() / 2, 2), t.sfondoBarraTitolo);
    auto *card = p->findChild<QWidget *>("cardImpostazioni");
    QCOMPARE(img.pixelColor(card->mapTo(&finestra, QPoint(card->width() / 2, card->height() - 12))),
             t.superficieCard);
    // The switch is on: its track is the accent colour left of the thumb.
    auto *sw = p->findChild<QAbstractButton *>("interruttoreCompound");
    QCOMPARE(img.pixelColor(sw->mapTo(&finestra, QPoint(12, sw->height() / 2))), t.primario);
}

QTEST_MAIN(TestSchermate)
#include "tst_schermate.moc"
