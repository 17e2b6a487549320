// The camera road of every "Scatta": no camera, the picker against stand-in cameras
// that give a fixed frame (taking, cancelling, failing, choosing among two, the
// caller's page going away), the machine's own camera layer failing on a device
// that is not there, and grabs of the picker in both themes, saved as PNG files
// into $SAETTIX_SCHERMATE (a temporary folder when unset).
#include "fotocamera.h"
#include "preferenze.h"
#include "selettore_fotocamera.h"
#include "sorgente_fotocamera.h"
#include "toolkit/console.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/overlay.h"
#include "toolkit/pagina.h"
#include "toolkit/segmenti.h"
#include "toolkit/tema.h"
#include "vista_fotocamera.h"

#include <QComboBox>
#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <link.h>

#include <cstring>
#include <map>
#include <memory>

using namespace fotocamera;
using Risultato = std::optional<QByteArray>;

namespace {

// A minimal page whose area holds an empty vertical layout. It serves both as the bottom page and
// as the caller passed to fotocamera::scatta.
class PaginaBase : public tk::Pagina
{
protected:
    void costruisci(QWidget *area) override { new QVBoxLayout(area); }
};

// What a stand-in camera does after `avvia`.
enum class Comportamento {
    Funziona,          // ready, one frame, the still is the frame
    FallisceAvvio,     // error from inside avvia
    FallisceInVista,   // ready and one frame, then an error from the event loop
    FallisceScatto,    // error instead of the still
    MaiPronta,         // frames but never ready to take a still
};

// The file of a library loaded in this process whose name contains `nome`.
std::optional<QString> caricata(const char *nome)
{
    // The pair carries the searched name in and the found path out through the callback's void
    // pointer. The lambda cannot capture because it must convert to a plain function pointer.
    std::pair<const char *, std::optional<QString>> cerca{nome, std::nullopt};
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *dati) {
            auto *c = static_cast<std::pair<const char *, std::optional<QString>> *>(dati);
            if (info->dlpi_name && std::strstr(info->dlpi_name, c->first))
                c->second = QString::fromLocal8Bit(info->dlpi_name);
            // Returning nonzero stops dl_iterate_phdr, so the first loaded library whose name
            // contains the text wins.
            return c->second ? 1 : 0;
        },
        &cerca);
    return cerca.second;
}

// The frame is filled with one colour and has a white disc at its centre, radius a quarter of the
// shorter side. For 640×480, r = 120 around (320, 240), so the centre pixel is white and the
// corners keep the fill colour.
QImage quadro(QSize dimensione, QColor colore)
{
    QImage img(dimensione, QImage::Format_RGB32);
    img.fill(colore);
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const int r = qMin(dimensione.width(), dimensione.height()) / 4;
    p.drawEllipse(QPoint(dimensione.width() / 2, dimensione.height() / 2), r, r);
    return img;
}

// A camera source whose every signal follows the chosen Comportamento. This lets the picker be
// driven without a real device.
class SorgenteProva : public SorgenteFotocamera
{
public:
    SorgenteProva(QImage quadro, Comportamento comportamento)
        : m_quadro(std::move(quadro)), m_comportamento(comportamento)
    {
    }

    // With FallisceAvvio the error comes out synchronously from inside avvia and nothing else is
    // emitted. Every other mode sends exactly one frame.
    void avvia() override
    {
        if (m_comportamento == Comportamento::FallisceAvvio) {
            emit errore(QStringLiteral("dispositivo occupato"));
            return;
        }
        // MaiPronta still sends a frame but never prontaCambiata, so the picker shows a preview it
        // cannot take.
        m_pronta = m_comportamento != Comportamento::MaiPronta;
        emit fotogramma(m_quadro);
        if (m_pronta)
            emit prontaCambiata(true);
        // The queued call delivers the error only after avvia returns and the event loop runs
        // again. By then the picker is already showing the frame.
        if (m_comportamento == Comportamento::FallisceInVista)
            QMetaObject::invokeMethod(this, [this] { emit errore(QStringLiteral("fotocamera scollegata")); },
                                      Qt::QueuedConnection);
    }
    bool pronta() const override { return m_pronta; }
    void scatta() override
    {
        // Every call is counted, failing ones included. This lets a test prove that the take
        // button did nothing while the source was not ready.
        ++scatti;
        if (m_comportamento == Comportamento::FallisceScatto)
            emit errore(QStringLiteral("scatto non riuscito"));
        else
            emit scattata(m_quadro);
    }

    int scatti = 0;

private:
    QImage m_quadro;
    Comportamento m_comportamento;
    bool m_pronta = false;
};

// Stand-in cameras: each id gives its own frame; every source opened is remembered.
struct CamereProva
{
    // The devices that the list function returns, in the order they were added.
    QList<Dispositivo> elenco;
    // Frames keyed by device id. The open function looks up the frame for the device it is asked
    // to open.
    std::map<QByteArray, QImage> quadri;
    // The behaviour given to every source opened from now on.
    Comportamento comportamento = Comportamento::Funziona;
    // These pointers become null once a source is destroyed, which is how vive counts released
    // devices.
    QList<QPointer<SorgenteProva>> aperte;
    // Device ids in the order they were opened, one entry per open.
    QList<QByteArray> idAperti;
    // How many times the list was read, one per list call.
    int letture = 0;

    // A device added after camere() was built still shows up, because the list function reads
    // elenco at each call.
    void aggiungi(const QByteArray &id, const QString &nome, QImage q)
    {
        elenco.append({id, nome});
        quadri[id] = std::move(q);
    }
    // Both functions capture this, so the object must outlive the returned Camere and any
    // SostituzioneCamere built from it.
    Camere camere()
    {
        return {.elenco =
                    [this] {
                        ++letture;
                        return elenco;
                    },
                .apri = [this](const Dispositivo &d) -> std::unique_ptr<SorgenteFotocamera> {
                    // quadri.at throws for an id that was never added.
                    auto s = std::make_unique<SorgenteProva>(quadri.at(d.id), comportamento);
                    // The source is owned by the caller. Only a QPointer is kept here, to watch
                    // for its destruction.
                    aperte.append(s.get());
                    idAperti.append(d.id);
                    return s;
                }};
    }
    // Counts the sources opened so far that have not yet been destroyed.
    int vive() const
    {
        int n = 0;
        for (const auto &s : aperte)
            n += s ? 1 : 0;
        return n;
    }
};

} // namespace

// Registering the enum lets it be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Comportamento)

class TestFotocamera : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void camereDiSistemaAlPrimoUso();
    void senzaFotocamera_data();
    void senzaFotocamera();
    void selettore_data();
    void selettore();
    void piuFotocamere_data();
    void piuFotocamere();
    void chiamanteChiuso_data();
    void chiamanteChiuso();
    void sistemaSenzaFotocamere();
    void sorgenteDiSistemaFallita();
    void schermate_data();
    void schermate();

private:
    void apriFinestra(QSize dimensione);
    SelettoreFotocamera *selettoreAperto() const;
    bool barra(const QString &testo) const;
    int barre() const;

    // The temporary folder lives for the whole test case. It holds the preferences file and the
    // default folder for the grabs.
    QTemporaryDir m_temporanea;
    QString m_cartella;
    // Resetting this destroys the window together with its navigator, pages, picker and message
    // bars.
    std::unique_ptr<QWidget> m_finestra;
    tk::Navigatore *m_navigatore = nullptr;
    // The pointer becomes null when the caller page is popped and deleted, which chiamanteChiuso
    // waits for.
    QPointer<tk::Pagina> m_pagina;
};

void TestFotocamera::initTestCase()
{
    tk::GestoreTema::impostaAnimazioni(false);
    // Preferences written during this run go to the temporary folder.
    Preferenze::usaFile(m_temporanea.filePath("preferenze.ini"));
    // The second argument is the value used when SAETTIX_SCHERMATE is unset.
    m_cartella = qEnvironmentVariable("SAETTIX_SCHERMATE", m_temporanea.path());
    QDir().mkpath(m_cartella);
}

void TestFotocamera::init()
{
    // Each test function gets a fresh window with the default narrow size.
    apriFinestra({360, 600});
}

void TestFotocamera::cleanup()
{
    // The window is destroyed first. Then the navigator pointer, which pointed at one of its
    // children, is cleared.
    m_finestra.reset();
    m_navigatore = nullptr;
    // schermate switches the theme, so light is restored for the next test function.
    tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
}

// Two pages are pushed so the caller page sits above a base page and can be popped. Assigning the
// pointer destroys any previous window, so schermate can replace the window from init with another
// size.
void TestFotocamera::apriFinestra(QSize dimensione)
{
    m_finestra = std::make_unique<QWidget>();
    m_finestra->resize(dimensione);
    auto *l = new QVBoxLayout(m_finestra.get());
    l->setContentsMargins(0, 0, 0, 0);
    m_navigatore = new tk::Navigatore(m_finestra.get());
    l->addWidget(m_navigatore);
    m_navigatore->push(new PaginaBase);
    m_pagina = new PaginaBase;
    m_navigatore->push(m_pagina);
    m_finestra->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_finestra.get()));
}

// A picker that is closing can still exist and be visible until it is deleted, so closed ones are
// skipped.
SelettoreFotocamera *TestFotocamera::selettoreAperto() const
{
    if (!m_finestra)
        return nullptr;
    for (auto *s : m_finestra->findChildren<SelettoreFotocamera *>())
        if (s->isVisible() && !s->chiusa())
            return s;
    return nullptr;
}

// Only a warning-type bar with exactly this text counts.
bool TestFotocamera::barra(const QString &testo) const
{
    for (tk::BarraMessaggio *b : m_finestra->findChildren<tk::BarraMessaggio *>())
        if (b->testo() == testo && b->tipo() == tk::TipoMessaggio::Avviso)
            return true;
    return false;
}

// Counts message bars of every type and text.
int TestFotocamera::barre() const
{
    return int(m_finestra->findChildren<tk::BarraMessaggio *>().size());
}

void TestFotocamera::senzaFotocamera_data()
{
    QTest::addColumn<bool>("conElenco");
    QTest::newRow("nessuna fotocamera nell'elenco") << true;
    QTest::newRow("nessun elenco") << false;
}

void TestFotocamera::senzaFotocamera()
{
    QFETCH(bool, conElenco);
    CamereProva prova;
    Camere camere = prova.camere();
    // An empty function object, rather than a function returning an empty list, covers the case of
    // no list at all.
    if (!conElenco)
        camere.elenco = {};
    SostituzioneCamere sost(camere);
    tk::CatturaConsole console;
    // waitFor runs the event loop until the task finishes. With no camera the task ends without
    // any picker being opened.
    const Risultato r = QCoro::waitFor(fotocamera::scatta(m_pagina));
    QVERIFY(!r);
    QVERIFY(barra("Nessuna fotocamera disponibile."));
    QCOMPARE(tk::Overlay::di(m_finestra.get())->numeroModali(), 0);
    QVERIFY(prova.aperte.isEmpty());
    // A missing camera is only shown to the user as a bar and writes no console line.
    QVERIFY(console.righe().isEmpty());

    // The list is read again at the next press: a camera plugged in meanwhile is found.
    if (!conElenco)
        return;
    prova.aggiungi("usb", "USB", quadro({64, 48}, Qt::red));
    QCoro::Task<Risultato> scatto = fotocamera::scatta(m_pagina);
    QTRY_VERIFY(selettoreAperto());
    // The second press reads the list again, so letture is 2 and the camera added meanwhile is
    // found.
    QCOMPARE(prova.letture, 2);
    // With a single camera, it is opened at once without any choice being offered.
    QCOMPARE(prova.idAperti, QList<QByteArray>{"usb"});
    selettoreAperto()->findChild<QPushButton *>("annullaFoto")->click();
    QVERIFY(!QCoro::waitFor(scatto));
}

void TestFotocamera::selettore_data()
{
    QTest::addColumn<Comportamento>("comportamento");
    QTest::addColumn<QString>("azione");     // "scatta", "annulla", "esc" or "" (none)
    QTest::addColumn<bool>("foto");
    QTest::addColumn<QString>("causa");      // the console line's cause, "" for none

    QTest::newRow("scatta") << Comportamento::Funziona << "scatta" << true << "";
    QTest::newRow("annulla") << Comportamento::Funziona << "annulla" << false << "";
    QTest::newRow("esc") << Comportamento::Funziona << "esc" << false << "";
    QTest::newRow("non pronta: scatta non fa nulla, poi annulla")
        << Comportamento::MaiPronta << "annulla" << false << "";
    QTest::newRow("occupata all'avvio") << Comportamento::FallisceAvvio << "" << false << "dispositivo occupato";
    QTest::newRow("scollegata durante la vista")
        << Comportamento::FallisceInVista << "" << false << "fotocamera scollegata";
    QTest::newRow("scatto fallito") << Comportamento::FallisceScatto << "scatta" << false << "scatto non riuscito";
}

// Each row drives one picker through its behaviour and optional action, then checks the photo, the
// release of the device and the error report.
void TestFotocamera::selettore()
{
    QFETCH(Comportamento, comportamento);
    QFETCH(QString, azione);
    QFETCH(bool, foto);
    QFETCH(QString, causa);

    CamereProva prova;
    prova.comportamento = comportamento;
    const QImage q = quadro({640, 480}, QColor(30, 90, 160));
    prova.aggiungi("int", "Integrata", q);
    SostituzioneCamere sost(prova.camere());
    tk::CatturaConsole console;

    QCoro::Task<Risultato> scatto = fotocamera::scatta(m_pagina);
    // With FallisceAvvio the picker is not waited for, since the error from avvia ends the flow at
    // once.
    if (comportamento != Comportamento::FallisceAvvio) {
        QTRY_VERIFY(selettoreAperto());
        SelettoreFotocamera *s = selettoreAperto();
        QVERIFY(!s->findChild<QComboBox *>("sceltaFotocamera"));   // one camera: no choice
        QCOMPARE(s->findChild<VistaFotocamera *>("vistaFotocamera")->fotogramma().size(), q.size());
        QPushButton *scatta = s->findChild<QPushButton *>("scattaFoto");
        // The take button is enabled exactly when the source is ready.
        QCOMPARE(scatta->isEnabled(), comportamento != Comportamento::MaiPronta);
        if (comportamento == Comportamento::MaiPronta) {
            // A click on the disabled button must not reach the source, so its take count stays 0.
            scatta->click();
            QCOMPARE(prova.aperte.first()->scatti, 0);
        }
        if (azione == "scatta")
            scatta->click();
        else if (azione == "annulla")
            s->findChild<QPushButton *>("annullaFoto")->click();
        else if (azione == "esc")
            QTest::keyClick(s, Qt::Key_Escape);
    }
    const Risultato r = QCoro::waitFor(scatto);

    // Every row opens the device exactly once, failures included.
    QCOMPARE(prova.idAperti.size(), 1);
    QCOMPARE(bool(r), foto);
    if (foto) {
        QImage letta;
        QVERIFY(letta.loadFromData(*r, "JPEG"));
        QCOMPARE(letta.size(), q.size());
        // The centre of the frame is white, its corner the frame's colour.
        QVERIFY(qGray(letta.pixel(320, 240)) > 240);
        // 12 leaves room for JPEG loss around the frame's blue value of 160.
        QVERIFY(qAbs(QColor(letta.pixel(5, 5)).blue() - 160) < 12);
    }
    // The device is released and the picker gone.
    QTRY_COMPARE(prova.vive(), 0);
    QTRY_VERIFY(!selettoreAperto());
    QTRY_COMPARE(tk::Overlay::di(m_finestra.get())->numeroModali(), 0);
    if (causa.isEmpty()) {
        QVERIFY(console.righe().isEmpty());
        QVERIFY(!barra("Impossibile usare la fotocamera."));
    } else {
        // The failure is logged once, as a fixed prefix plus the source's own message, and the
        // user sees a warning bar.
        QCOMPARE(console.righe(), QStringList{"Errore fotocamera: " + causa});
        QVERIFY(barra("Impossibile usare la fotocamera."));
    }
}

void TestFotocamera::piuFotocamere_data()
{
    QTest::addColumn<int>("camere");
    QTest::newRow("due: segmenti") << 2;
    QTest::newRow("quattro: elenco a discesa") << 4;
}

// Up to three cameras are offered as segments, and more as a drop-down. Both use the object name
// "sceltaFotocamera", so only one of the two lookups finds a widget.
void TestFotocamera::piuFotocamere()
{
    QFETCH(int, camere);
    CamereProva prova;
    prova.aggiungi("anteriore", "Anteriore", quadro({320, 240}, Qt::darkRed));
    prova.aggiungi("posteriore", "Posteriore USB", quadro({800, 600}, Qt::darkGreen));
    for (int i = 2; i < camere; ++i)
        prova.aggiungi(QByteArray::number(i), QStringLiteral("Altra %1").arg(i), quadro({64, 48}, Qt::gray));
    SostituzioneCamere sost(prova.camere());

    QCoro::Task<Risultato> scatto = fotocamera::scatta(m_pagina);
    QTRY_VERIFY(selettoreAperto());
    SelettoreFotocamera *s = selettoreAperto();
    auto *segmenti = s->findChild<tk::Segmenti *>("sceltaFotocamera");
    auto *elenco = s->findChild<QComboBox *>("sceltaFotocamera");
    QCOMPARE(bool(segmenti), camere <= 3);
    QCOMPARE(bool(elenco), camere > 3);
    QStringList nomi;
    for (int i = 0; i < camere; ++i)
        nomi << (segmenti ? segmenti->segmento(i)->text() : elenco->itemText(i));
    QCOMPARE(nomi.mid(0, 2), (QStringList{"Anteriore", "Posteriore USB"}));
    QCOMPARE(nomi.size(), camere);
    QCOMPARE(segmenti ? segmenti->selezionato() : elenco->currentIndex(), 0);
    // Only the first camera is opened when the picker appears.
    QCOMPARE(prova.idAperti, QList<QByteArray>{"anteriore"});
    auto *vista = s->findChild<VistaFotocamera *>("vistaFotocamera");
    QCOMPARE(vista->fotogramma().size(), QSize(320, 240));

    if (segmenti) {
        segmenti->segmento(1)->click();
    } else {
        elenco->setFocus();
        // Down on the focused drop-down selects index 1, the same choice as clicking the second
        // segment.
        QTest::keyClick(elenco, Qt::Key_Down);
    }
    // The switch opens the second device synchronously, so no QTRY is needed. The release of the
    // first device is awaited below.
    QCOMPARE(prova.idAperti, (QList<QByteArray>{"anteriore", "posteriore"}));
    QCOMPARE(s->scelta(), 1);
    QCOMPARE(segmenti ? segmenti->selezionato() : elenco->currentIndex(), 1);
    QTRY_VERIFY(!prova.aperte[0]);   // the first camera is released
    QCOMPARE(prova.vive(), 1);
    QCOMPARE(vista->fotogramma().size(), QSize(800, 600));

    s->findChild<QPushButton *>("scattaFoto")->click();
    const Risultato r = QCoro::waitFor(scatto);
    QVERIFY(r);
    // The photo comes from the camera chosen last, so it has the second frame's size.
    QCOMPARE(QImage::fromData(*r, "JPEG").size(), QSize(800, 600));
    QTRY_COMPARE(prova.vive(), 0);
}

void TestFotocamera::chiamanteChiuso_data()
{
    QTest::addColumn<bool>("finestra");
    QTest::newRow("pagina tolta") << false;
    QTest::newRow("finestra chiusa") << true;
}

// The caller page is popped, or the whole window is destroyed, while the picker is open. The task
// must end with no photo and release the device without logging anything.
void TestFotocamera::chiamanteChiuso()
{
    QFETCH(bool, finestra);
    CamereProva prova;
    prova.aggiungi("int", "Integrata", quadro({64, 48}, Qt::gray));
    SostituzioneCamere sost(prova.camere());
    tk::CatturaConsole console;

    QCoro::Task<Risultato> scatto = fotocamera::scatta(m_pagina);
    QTRY_VERIFY(selettoreAperto());
    QPointer<SelettoreFotocamera> s = selettoreAperto();
    if (finestra) {
        m_finestra.reset();
    } else {
        QVERIFY(m_navigatore->pop());
        // The popped page is deleted later, so the QPointer is polled until it becomes null.
        QTRY_VERIFY(!m_pagina);
    }
    const Risultato r = QCoro::waitFor(scatto);
    QVERIFY(!r);
    QTRY_VERIFY(!s);
    QTRY_COMPARE(prova.vive(), 0);
    QVERIFY(console.righe().isEmpty());
    // When the window survives, there must be no modal left and no message bar for a caller that
    // is gone.
    if (!finestra) {
        QTRY_COMPARE(tk::Overlay::di(m_finestra.get())->numeroModali(), 0);
        QCOMPARE(barre(), 0);
    }
}

void TestFotocamera::camereDiSistemaAlPrimoUso()
{
    // Qt Multimedia stays out of the process until the machine's cameras are asked
    // for; pictures taken with stand-in cameras do not load it either.
    QVERIFY(!caricata("libQt6Multimedia"));
    CamereProva prova;
    prova.aggiungi("int", "Integrata", quadro({64, 48}, Qt::darkGreen));
    {
        SostituzioneCamere sost(prova.camere());
        QCoro::Task<Risultato> scatto = fotocamera::scatta(m_pagina);
        QTRY_VERIFY(selettoreAperto());
        selettoreAperto()->findChild<QPushButton *>("annullaFoto")->click();
        QVERIFY(!QCoro::waitFor(scatto));
    }
    QVERIFY(!caricata("libQt6Multimedia"));

    // Asking for the machine's cameras is what may load the multimedia library.
    const Camere sistema = camereDiSistema();
    QVERIFY(sistema.elenco);
    // The library is looked for next to the loaded library whose name contains "app.so". If it is
    // not there, the build has no camera layer and the test is skipped.
    if (!QFileInfo::exists(QFileInfo(caricata("app.so").value_or(QString())).absolutePath() + '/' + libreriaCamere))
        QSKIP("built without Qt Multimedia");
    QVERIFY(caricata("libQt6Multimedia"));
    QVERIFY(sistema.apri);
}

void TestFotocamera::sistemaSenzaFotocamere()
{
    // This machine (or a build without Qt Multimedia) lists no camera.
    Camere sistema = camereDiSistema();
    QVERIFY(sistema.elenco);
    // Only a machine that lists no camera can check the "no camera" road through the real layer.
    if (!sistema.elenco().isEmpty())
        QSKIP("this machine has a camera");
    SostituzioneCamere diSistema(sistema);
    QVERIFY(!QCoro::waitFor(fotocamera::scatta(m_pagina)));
    QVERIFY(barra("Nessuna fotocamera disponibile."));
    QCOMPARE(tk::Overlay::di(m_finestra.get())->numeroModali(), 0);
}

void TestFotocamera::sorgenteDiSistemaFallita()
{
    // The machine's camera layer, asked to open a device that is not there: the
    // picker ends at once with the layer's own error.
    Camere camere = camereDiSistema();
    // Without the camera layer there is no open function to test.
    if (!camere.apri)
        QSKIP("built without Qt Multimedia");
    // Only the list is replaced. The device it names is opened by the machine's own layer.
    camere.elenco = [] { return QList<Dispositivo>{{"/dev/nessuna", "Nessuna"}}; };
    SostituzioneCamere sost(camere);
    tk::CatturaConsole console;

    const Risultato r = QCoro::waitFor(fotocamera::scatta(m_pagina));
    QVERIFY(!r);
    QTRY_VERIFY(!selettoreAperto());
    QCOMPARE(console.righe(), QStringList{"Errore fotocamera: fotocamera scollegata"});
    QVERIFY(barra("Impossibile usare la fotocamera."));
}

void TestFotocamera::schermate_data()
{
    QTest::addColumn<QSize>("dimensione");
    QTest::addColumn<int>("camere");
    QTest::newRow("stretta") << QSize(360, 600) << 1;
    QTest::newRow("stretta due camere") << QSize(360, 600) << 2;
    QTest::newRow("larga due camere") << QSize(1024, 700) << 2;
}

// For each window size and camera count, the picker is checked to fit the window in both themes.
// It is grabbed to a PNG each time.
void TestFotocamera::schermate()
{
    QFETCH(QSize, dimensione);
    QFETCH(int, camere);
    // This replaces the window made by init with the size from the row.
    apriFinestra(dimensione);
    CamereProva prova;
    prova.aggiungi("int", "Integrata", quadro({640, 480}, QColor(40, 110, 70)));
    if (camere > 1)
        prova.aggiungi("usb", "Webcam USB HD", quadro({1280, 720}, QColor(120, 60, 30)));
    SostituzioneCamere sost(prova.camere());

    QCoro::Task<Risultato> scatto = fotocamera::scatta(m_pagina);
    QTRY_VERIFY(selettoreAperto());
    SelettoreFotocamera *s = selettoreAperto();
    for (bool scuro : {false, true}) {
        tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro,
                                           tk::Animato::No);
        // Letting pending events run gives the theme change time to relayout and repaint before
        // the geometry is read.
        QCoreApplication::processEvents();
        // Everything fits the window: the panel, its live view and both actions.
        const QRect pannello = s->pannello()->geometry();
        QVERIFY(QRect(QPoint(), dimensione).contains(pannello));
        for (QWidget *w : {static_cast<QWidget *>(s->findChild<VistaFotocamera *>("vistaFotocamera")),
                           static_cast<QWidget *>(s->findChild<QPushButton *>("scattaFoto")),
                           static_cast<QWidget *>(s->findChild<QPushButton *>("annullaFoto"))}) {
            QVERIFY(w->isVisible());
            // Each widget's rectangle is mapped through its parent into panel coordinates. It must
            // lie wholly inside the panel.
            QVERIFY(s->pannello()->rect().contains(w->geometry().translated(w->parentWidget()->mapTo(s->pannello(), QPoint()))));
        }
        const QImage img = m_finestra->grab().toImage();
        const QString nome = QStringLiteral("selettore_fotocamera_%1x%2_%3_%4.png")
                                 .arg(dimensione.width())
                                 .arg(dimensione.height())
                                 .arg(camere)
                                 .arg(scuro ? "scuro" : "chiaro");
        QVERIFY(img.save(QDir(m_cartella).filePath(nome)));
        // The frame shows in the middle of the live view.
        auto *vista = s->findChild<VistaFotocamera *>("vistaFotocamera");
        const QPoint centro = vista->mapTo(m_finestra.get(), vista->rect().center());
        // The frame's white disc must appear at the centre of the live view in the grab.
        QVERIFY(qGray(img.pixel(centro)) > 240);
    }
    // Cancelling ends the pending task, which must yield no photo.
    s->findChild<QPushButton *>("annullaFoto")->click();
    QVERIFY(!QCoro::waitFor(scatto));
}

// QTEST_MAIN creates the application object and runs every private slot above in order.
QTEST_MAIN(TestFotocamera)
#include "tst_fotocamera.moc"
