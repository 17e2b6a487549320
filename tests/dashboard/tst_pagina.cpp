// The dashboard inside the home shell against the club server on loopback: the
// server message card, the other archer's photo in assistance and a photo
// replaced on the personal-data page.
#include "../shell/ambiente_shell.h"
#include "../supporto/pixel_prova.h"

#include "cambiamenti.h"
#include "connessione.h"
#include "dashboard_page.h"
#include "dati_globali.h"
#include "dati_personali_page.h"
#include "foto_profilo.h"
#include "foto_profilo_home.h"
#include "home.h"

#include "toolkit/avatar.h"
#include "toolkit/card.h"
#include "toolkit/navigatore.h"
#include "toolkit/tema.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>

class ProvaHome
{
public:
    static std::optional<QImage> foto(Home *h) { return h->m_foto->foto(); }
    static bool fotoInCorso(Home *h) { return h->m_foto->inCorso(); }
};

namespace {

QByteArray immagine(const QColor &colore, const char *formato)
{
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(colore);
    QByteArray dati;
    QBuffer b(&dati);
    b.open(QIODevice::WriteOnly);
    img.save(&b, formato);
    return dati;
}

bool vicino(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}

// The pixel of `w` (as shown in its window) that stands out most from `fondo`.
QColor piuEvidente(QWidget *w, const QColor &fondo)
{
    for (QWidget *a = w->parentWidget(); a; a = a->parentWidget())
        if (auto *scorre = qobject_cast<QScrollArea *>(a))
            scorre->ensureWidgetVisible(w, 0, 0);
    QCoreApplication::processEvents();
    return prova::piuEvidente(prova::comeMostrato(w), fondo);
}

} // namespace

class TstPagina : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<prova::Ambiente> amb;
    Home *home = nullptr;

    std::shared_ptr<Connessione> collega(const QString &tessera, const QString &password)
    {
        auto c = std::make_shared<Connessione>([](const QString &) {}, amb->server.indirizzo().toString());
        QCoro::waitFor(c->start());
        const QString ruoli = QCoro::waitFor(c->send("login_v2||" + tessera + "||" + password));
        if (ruoli == "no")
            return nullptr;
        c->utente = tessera;
        c->password = password;
        return c;
    }
    // The archer's photo on the server, through its own session.
    void fotoSulServer(const QString &tessera, const QString &password, const QByteArray &dati)
    {
        std::shared_ptr<Connessione> c = collega(tessera, password);
        QVERIFY(c);
        QCOMPARE(QCoro::waitFor(c->send("set_foto_profilo||" + QString::fromLatin1(dati.toBase64()))), QString("Ok"));
        QCoro::waitFor(c->stop());
    }
    void apriHome(const QString &tessera, const QString &password)
    {
        std::shared_ptr<Connessione> c = collega(tessera, password);
        QVERIFY(c);
        DatiGlobali::connessione = c;
        DatiGlobali::ruoliUtente = QCoro::waitFor(c->send("login_v2||" + tessera + "||" + password));
        DatiGlobali::tesseraUtente = tessera;
        DatiGlobali::ultimaModifica = QCoro::waitFor(c->send("get_data"));
        DatiGlobali::arciere = *json::decodifica(QCoro::waitFor(c->send("get_all")));
        home = new Home;
        amb->apri(home);
    }
    template<class T> T *trova(const QString &nome) const { return amb->finestra->findChild<T *>(nome); }
    // The text of label `nome`, "" while there is none (a rebuild replaces it).
    QString testo(const QString &nome) const
    {
        auto *l = trova<QLabel>(nome);
        return l ? l->text() : QString();
    }
    // The colour at the centre of the dashboard's avatar as it is drawn; invalid without a photo.
    QColor coloreAvatar() const
    {
        auto *a = trova<tk::Avatar>("avatarFoto");
        if (!a || !a->isVisible())
            return {};
        const QImage img = a->grab().toImage();
        return img.pixelColor(img.width() / 2, img.height() / 2);
    }
    static void rimuoviFoto(const QString &tessera)
    {
        const std::optional<FileFotoProfilo> f = percorsoFotoProfilo(tessera);
        QFile::remove(f->immagine);
        QFile::remove(f->hash);
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        amb = std::make_unique<prova::Ambiente>();
        QString errore;
        QVERIFY2(amb->avvia(&errore), qPrintable(errore));
        amb->server.aggiungiArciere("200", "amministra", "A_",
                                    R"({"nome":"Anna","cognome":"Bianchi","Archi":[],"vet":[[],[],[],""]})");
        for (const char *t : {"100", "200"})
            rimuoviFoto(t);
    }
    void cleanup()
    {
        home = nullptr;
        amb.reset();
        for (const char *t : {"100", "200"})
            rimuoviFoto(t);
    }

    // A live theme change, both ways: the competitions title and the legend
    // take the text colour of the theme now in effect.
    void cambioTemaDalVivo()
    {
        amb->server.impostaGraficoGare("100", R"({"success":true,"totale":7,"dati":{"18 m":5,"3D":2}})");
        apriHome("100", "segreta");
        for (bool scuro : {false, true, false, true}) {
            tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro,
                                               tk::Animato::No);
            const tk::Tema &t = tk::tema();
            QLabel *titolo = nullptr;
            QTRY_VERIFY((titolo = prova::trova<QLabel>(amb->finestra.get(), "titoloGraficoGare")));
            QCOMPARE(titolo->text(), QString("Statistiche Gare (Totale: 7)"));
            const QColor testo = piuEvidente(titolo, t.superficieCard);
            QVERIFY2(vicino(testo, t.testoSuSuperficie), qPrintable(testo.name() + (scuro ? " scuro" : " chiaro")));
            QVERIFY(tk::contrasto(testo, t.superficieCard) >= 4.5);
            auto *area = prova::trova<QWidget>(amb->finestra.get(), "areaGraficoGare");
            QVERIFY(area);
            QVERIFY(tk::contrasto(piuEvidente(area, t.superficieCard), t.superficieCard) >= 4.5);
        }
        tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
    }

    // A five-line message shows two lines ending in "…"; a tap shows all five, another folds it again.
    void messaggioDiCinqueRighe()
    {
        const QString completo = "Prima riga\nSeconda riga\nTerza riga\nQuarta riga\nQuinta riga";
        DatiGlobali::messaggioServer = Json{{"testo", completo.toStdString()}};
        apriHome("100", "segreta");
        QTRY_VERIFY(trova<QLabel>("testoMessaggioServer"));
        QCOMPARE(trova<QLabel>("titoloMessaggioServer")->text(), QString("Comunicazione"));
        for (int giro = 0; giro < 2; ++giro) {
            QTRY_VERIFY(trova<QLabel>("testoMessaggioServer") && trova<QLabel>("testoMessaggioServer")->isVisible());
            QTRY_COMPARE(testo("testoMessaggioServer"), QString("Prima riga\nSeconda riga…"));
            QTest::mouseClick(trova<tk::Card>("cardMessaggio"), Qt::LeftButton);
            QTRY_COMPARE(testo("testoMessaggioServer"), completo);
            QTest::mouseClick(trova<tk::Card>("cardMessaggio"), Qt::LeftButton);
        }
        // A long single line folds at the card's width.
        const QString lunga = QString("parola ").repeated(80).trimmed();
        DatiGlobali::messaggioServer = Json{{"titolo", "Avviso"}, {"testo", lunga.toStdString()}};
        DatiGlobali::triggerAggiornamento.incrementa();
        QTRY_COMPARE(testo("titoloMessaggioServer"), QString("Avviso"));
        QTRY_VERIFY(testo("testoMessaggioServer").endsWith(QChar(0x2026)));
        QCOMPARE(testo("testoMessaggioServer").count('\n'), 1);
    }

    // Entering assistance clears the avatar at the end of the frame and loads the assisted archer's photo.
    void assistenzaCaricaLaFotoDellAltro()
    {
        fotoSulServer("200", "amministra", immagine(Qt::red, "PNG"));
        fotoSulServer("100", "segreta", immagine(Qt::blue, "JPG"));
        apriHome("200", "amministra");
        QTRY_VERIFY_WITH_TIMEOUT(vicino(coloreAvatar(), Qt::red), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!DatiGlobali::connessione->isOccupato(), 10000);
        // The assistance entry as the archers' administration makes it.
        const QString ruoli = QCoro::waitFor(DatiGlobali::connessione->send("login_admin||100"));
        QVERIFY(ruoli != "no");
        DatiGlobali::connessione->tesseraAssistita = QStringLiteral("100");
        DatiGlobali::tesseraAdminAssistenza = QStringLiteral("200");
        DatiGlobali::tesseraUtente = QStringLiteral("100");
        DatiGlobali::ruoliUtente = ruoli;
        DatiGlobali::arciere = *json::decodifica(QCoro::waitFor(DatiGlobali::connessione->send("get_all")));
        amb->server.svuotaComandiRicevuti();
        DatiGlobali::triggerAggiornamento.incrementa();
        QTRY_VERIFY_WITH_TIMEOUT(vicino(coloreAvatar(), Qt::blue), 10000);
        QVERIFY(prova::nomiComandi(amb->server.comandiRicevuti()).contains("get_foto_profilo"));
        QVERIFY(QFileInfo::exists(percorsoFotoProfilo(QStringLiteral("100"))->immagine));
        QVERIFY(!trova<QPushButton>("pulsanteStaff"));
    }

    // After the personal-data page, a photo file rewritten meanwhile (JPEG bytes in the ".png") is shown.
    void fotoSostituitaMostrataAlRitorno()
    {
        fotoSulServer("100", "segreta", immagine(Qt::red, "PNG"));
        apriHome("100", "segreta");
        QTRY_VERIFY_WITH_TIMEOUT(vicino(coloreAvatar(), Qt::red), 10000);
        // The photo's load has ended, its file read too (the channel is idle meanwhile).
        QTRY_VERIFY_WITH_TIMEOUT(!DatiGlobali::connessione->isOccupato() && !ProvaHome::fotoInCorso(home), 10000);
        trova<QPushButton>("pulsanteDatiPersonali")->click();
        QTRY_VERIFY(qobject_cast<DatiPersonaliPage *>(amb->navigatore->cima()));
        const QString file = percorsoFotoProfilo(QStringLiteral("100"))->immagine;
        QVERIFY(scriviFileIntero(file, immagine(Qt::green, "JPG")));
        amb->navigatore->cima()->chiudi();
        QTRY_VERIFY(qobject_cast<Home *>(amb->navigatore->cima()));
        QTRY_VERIFY_WITH_TIMEOUT(vicino(coloreAvatar(), Qt::green), 10000);
        QVERIFY(vicino(ProvaHome::foto(home)->pixelColor(8, 8), Qt::green));
        // The same file name rewritten again: read by content once more, never from a cache.
        // The photo's load has ended, its file read too (the channel is idle meanwhile).
        QTRY_VERIFY_WITH_TIMEOUT(!DatiGlobali::connessione->isOccupato() && !ProvaHome::fotoInCorso(home), 10000);
        trova<QPushButton>("pulsanteDatiPersonali")->click();
        QTRY_VERIFY(qobject_cast<DatiPersonaliPage *>(amb->navigatore->cima()));
        QVERIFY(scriviFileIntero(file, immagine(Qt::yellow, "PNG")));
        amb->navigatore->cima()->chiudi();
        QTRY_VERIFY_WITH_TIMEOUT(vicino(coloreAvatar(), Qt::yellow), 10000);
    }
};

QTEST_MAIN(TstPagina)
#include "tst_pagina.moc"
