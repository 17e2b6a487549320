// Grabs every trainings page in both themes. With SAETTIX_SCHERMATE set to a folder
// the images are written there as PNG files to be looked at; otherwise only the
// rendering itself is checked.
#include "dati_globali.h"
#include "fixture_allenamenti.h"
#include "elenco_prova.h"

#include "dettaglio_allenamento_page.h"
#include "lista_allenamenti_page.h"
#include "pagina_allenamenti.h"
#include "selezione_tipo_allenamento.h"
#include "visualizza_allegato_page.h"
#include "toolkit/foglio_inferiore.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>

using namespace prova;

namespace {

// Builds a 640x480 JPEG in memory: the given background colour with a yellow disc of radius 150
// centred at (320, 240). The bytes are written into `out` through the QBuffer, so no file is
// created. initTestCase uses two of these, in different colours, as the images of one attachment.
QByteArray jpeg(QColor colore)
{
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(colore);
    QPainter p(&img);
    p.setBrush(Qt::yellow);
    p.drawEllipse(QPoint(320, 240), 150, 150);
    p.end();
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG");
    return out;
}

// Builds a score link whose query carries the day and a total. recordDemo passes two halves of one
// day's points, so the two links of a day add up to that day's total.
QString link(int tot, const QString &giorno)
{
    return "https://web.test/score18.php?nome=Rossi%20Maria%20Luisa&tessera=4242&giorno=" + giorno + "&tot=" + QString::number(tot);
}

} // namespace

class TestSchermate : public QObject
{
    Q_OBJECT

    FixtureAllenamenti f;
    // When the variable is unset this is empty, and salva only checks the grab without writing any
    // file.
    QString cartella = qEnvironmentVariable("SAETTIX_SCHERMATE");
    // Zero until initTestCase stores the id the server gives the attachment. recordDemo and the
    // attachment rows read it, so they depend on initTestCase having run first.
    qint64 idAllegato = 0;

    void salva(const QString &nome)
    {
        // Letting pending events run before the grab gives queued layout and paint work a turn, so
        // the image shows the page as it settled.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        const QImage img = f.finestra->grab().toImage();
        QVERIFY(!img.isNull());
        // A grab smaller than 400x400 means the window was not laid out at the size given to
        // prepara, which is 480x960.
        QVERIFY(img.width() >= 400 && img.height() >= 400);
        if (!cartella.isEmpty()) {
            QDir().mkpath(cartella);
            QVERIFY(img.save(cartella + '/' + nome + ".png"));
        }
    }

    // Eight personal Indoor trainings, nine days apart going back from 04-03-2026, each with two
    // score links. It also adds one Targa training with no links and one assigned private
    // training. The assigned training's text ends with the marker, as written, followed by
    // idAllegato and a comma, so that page shows the attachment added in initTestCase.
    Json recordDemo()
    {
        Json personali = Json::array();
        const int punti[] = {520, 535, 548, 530, 552, 561, 544, 570};
        for (int i = 0; i < 8; ++i) {
            const QString g = QDate(2026, 3, 4).addDays(-9 * i).toString("dd-MM-yyyy");
            // The halves use integer division, and the second link gets the remainder, so the two
            // always add up to the day's points. For example, 535 gives 267 and 268.
            personali.push_back(allenamento(g, "Indoor", {link(punti[i] / 2, g), link(punti[i] - punti[i] / 2, g)}));
        }
        personali.push_back(allenamento("10-01-2026", "Targa, V.80cmR.", {}, "70mt Round + O.R."));
        Json assegnato = allenamento("06-03-2026", "Indoor, V.40cmR.", {}, "18 m",
                                     "Tre serie da dieci volée curando l'ancoraggio.\n\nAllegat_ijd87:" + QString::number(idAllegato) + ",");
        assegnato["allenamento_privato"] = true;
        return record(personali, Json::array({assegnato}),
                      "# Obiettivi\n**Indoor:** superare i 540 punti.\nCurare l'_ancoraggio_ e la trazione continua.");
    }

private slots:
    void initTestCase()
    {
        // Test mode moves the standard locations to test-only folders, so files saved by the app
        // do not land in the user's real ones.
        QStandardPaths::setTestModeEnabled(true);
        QString errore;
        QVERIFY2(f.avviaServer(&errore), qPrintable(errore));
        // One attachment with two images, one green and one grey-blue. The returned id is the one
        // recordDemo and the attachment rows refer to.
        idAllegato = f.server.aggiungiAllegato("100002", "Postura e allineamento", "Schede della posizione di tiro.",
                                               {jpeg(QColor(0x3E, 0x7C, 0x3A)), jpeg(QColor(0x45, 0x5A, 0x64))});
    }

    // The session is closed after every row, so each row's prepara starts from a fresh window and
    // record.
    void cleanup() { f.chiudiSessione(); }

    // Nine pages in two themes give 18 rows, named like "hub_chiaro" or "immagine_scuro". The row
    // name also gives the PNG file name.
    void pagine_data()
    {
        QTest::addColumn<QString>("pagina");
        QTest::addColumn<bool>("scuro");
        for (bool scuro : {false, true})
            for (const char *p : {"hub", "nota", "personali", "assegnati", "nuovo", "dettaglio", "dettaglio_assegnato",
                                  "allegato", "immagine"})
                QTest::newRow(qPrintable(QString(p) + (scuro ? "_scuro" : "_chiaro"))) << QString(p) << scuro;
    }
    void pagine()
    {
        QFETCH(QString, pagina);
        QFETCH(bool, scuro);
        // The theme is applied without animation and before prepara, so the page is built and
        // grabbed in that theme at once.
        tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
        QString errore;
        QVERIFY2(f.prepara(recordDemo(), &errore, QSize(480, 960)), qPrintable(errore));
        const QString nome = "allenamenti_" + pagina + (scuro ? "_scuro" : "_chiaro");
        if (pagina == "hub") {
            auto *hub = f.apri(new PaginaAllenamenti);
            // The chart is only touched once it exists and is shown; setting its choices earlier
            // would hit a null chart.
            QTRY_VERIFY(hub->grafico() && hub->grafico()->isVisible());
            hub->grafico()->impostaScelte("Indoor", "Tutto", "Personali", "Somma Giornaliera");
        } else if (pagina == "nota") {
            f.apri(new PaginaNotaIstruttore(json::qstr(DatiGlobali::arciere["vet"][3])));
        } else if (pagina == "personali" || pagina == "assegnati") {
            // Kind 1 goes with "Personale" and kind 2 with "Assegnati". The wait for at least one
            // row keeps the grab from showing an empty, still-loading list.
            auto *l = f.apri(new ListaAllenamentiPage(pagina == "personali" ? 1 : 2, pagina == "personali" ? "Personale" : "Assegnati"));
            QTRY_VERIFY(!prova::righe(prova::elenco(l, "elencoAllenamenti")).empty());
        } else if (pagina == "nuovo") {
            f.apri(new ListaAllenamentiPage(1, "Personale"));
            // Opens the type choice over the page on top of the navigator. The short wait gives it
            // time to show before the grab.
            SelezioneTipoAllenamento::apri(f.navigatore->cima());
            QTest::qWait(50);
        } else if (pagina == "dettaglio") {
            auto *d = f.apri(new DettaglioAllenamentoPage(0, 1));
            QTRY_VERIFY(!visibili(d, "cardScore").isEmpty());
        } else if (pagina == "dettaglio_assegnato") {
            auto *d = f.apri(new DettaglioAllenamentoPage(0, 2));
            QTRY_VERIFY(!visibili(d, "cardAllegato").isEmpty());
        } else if (pagina == "allegato" || pagina == "immagine") {
            // Fetches the attachment's data over the live connection and hands the parsed reply to
            // the page, as the app would.
            const QString r = QCoro::waitFor(invia(DatiGlobali::connessione, "get_dati_allegato_allenamento||" + QString::number(idAllegato)));
            auto *a = f.apri(new VisualizzaAllegatoPage(QString::number(idAllegato), Json::parse(r.toStdString())));
            QTRY_VERIFY(!a->caricamento());
            // Two tiles, one per image attached in initTestCase. The image row then opens the
            // full-screen viewer on the first one.
            QTRY_COMPARE(visibili(a, "tesseraImmagine").size(), 2);
            if (pagina == "immagine") {
                f.apri(new FullScreenImageViewer(a->immagini()[0].immagine));
                QTest::qWait(20);
            }
        }
        salva(nome);
    }
};

QTEST_MAIN(TestSchermate)
#include "tst_schermate.moc"
