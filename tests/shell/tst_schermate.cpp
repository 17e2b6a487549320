// PNGs of the login page (idle, busy, obsolete version) and of the home shell
// (light, dark, assistance mode), written to $SAETTIX_SCHERMATE (or a scratch
// folder) for a look. Each case also checks what the picture must show.
#include "ambiente_shell.h"

#include "connessione.h"
#include "dati_globali.h"
#include "home.h"
#include "login_page.h"

#include "toolkit/campo_testo.h"
#include "toolkit/card.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>

namespace {

// Reads the folder from SAETTIX_SCHERMATE, or falls back to a "saettix-schermate" folder in the
// system temp directory. mkpath runs on every call; a folder that already exists is fine, and its
// result is not checked.
QString cartellaSchermate()
{
    const QString c = qEnvironmentVariable("SAETTIX_SCHERMATE",
                                           QDir::temp().filePath(QStringLiteral("saettix-schermate")));
    QDir().mkpath(c);
    return c;
}

} // namespace

// Reaches into LoginPage's own members so a case can wait on the status text, fill both fields and
// start the login without clicking any widget.
class ProvaLogin
{
public:
    static QString stato(const LoginPage *p) { return p->m_messaggioStato; }
    static bool inCaricamento(const LoginPage *p) { return p->m_inCaricamento; }
    static void scrivi(LoginPage *p, const QString &t, const QString &pw)
    {
        p->m_tesseraController->impostaTesto(t);
        p->m_passwordController->impostaTesto(pw);
    }
    // Hands back the coroutine task itself; loginOccupato drops it, so the login keeps running
    // while the server holds its reply.
    static QCoro::Task<> login(LoginPage *p) { return p->eseguiLogin(); }
};

class TstSchermate : public QObject
{
    Q_OBJECT
private:
    // Built in init and dropped in cleanup, so every case and every data row gets a fresh server
    // and window.
    std::unique_ptr<prova::Ambiente> amb;

    // The repaint and the event pass come before the grab, so pending layout and painting land in
    // the picture. The whole window is grabbed, saved as nome.png and its path printed; the image
    // is returned so the caller can check pixels in it.
    QImage salva(const QString &nome)
    {
        QWidget *f = amb->finestra.get();
        f->repaint();
        QCoreApplication::processEvents();
        const QImage img = f->grab().toImage();
        const QString percorso = QDir(cartellaSchermate()).filePath(nome + QStringLiteral(".png"));
        img.save(percorso);
        qInfo("%s", qPrintable(percorso));
        return img;
    }
    LoginPage *apriLogin()
    {
        // amb->apri takes the new page into the shell window.
        auto *p = new LoginPage(false);
        amb->apri(p);
        return p;
    }
    // Logs in on a connection of its own, filling the DatiGlobali values Home reads: roles from
    // the login_v2 reply, the last change from get_data and the archer record from get_all. start
    // must finish before any send, and each waitFor blocks until its reply arrives.
    void accedi(const QString &tessera, const QString &password)
    {
        auto c = std::make_shared<Connessione>([](const QString &) {}, amb->server.indirizzo().toString());
        QCoro::waitFor(c->start());
        DatiGlobali::ruoliUtente = QCoro::waitFor(c->send("login_v2||" + tessera + "||" + password));
        c->utente = tessera;
        c->password = password;
        DatiGlobali::connessione = c;
        DatiGlobali::tesseraUtente = tessera;
        DatiGlobali::ultimaModifica = QCoro::waitFor(c->send("get_data"));
        // Dereferences the decoded reply, so get_all must answer with valid JSON.
        DatiGlobali::arciere = *json::decodifica(QCoro::waitFor(c->send("get_all")));
    }

private slots:
    void init()
    {
        amb = std::make_unique<prova::Ambiente>();
        QString errore;
        QVERIFY2(amb->avvia(&errore), qPrintable(errore));
        // The theme lives in a global singleton, so each case starts from light whatever the
        // previous one left.
        tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
    }
    void cleanup()
    {
        // The environment and its window go first; the theme is reset after that.
        amb.reset();
        tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
    }

    void loginInAttesa_data()
    {
        QTest::addColumn<bool>("scuro");
        QTest::newRow("login_inattivo") << false;
        QTest::newRow("login_inattivo_scuro") << true;
    }

    void loginInAttesa()
    {
        QFETCH(bool, scuro);
        tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
        prova::Ambiente::preferenze(true, false);
        LoginPage *p = apriLogin();
        // Connecting can take a while, so the status is polled for up to 10 s.
        QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), QStringLiteral("Connesso al server. Pronto per il login."),
                                  10000);
        ProvaLogin::scrivi(p, "100", "segreta");
        // The screenshot waits until no modal spinner covers the window.
        QTRY_VERIFY(!tk::SpinnerModale::di(amb->finestra.get()));
        const QImage img = salva(QString::fromLatin1(QTest::currentDataTag()));
        // A pixel two rows above the bottom edge, at mid width, must be the page ground of the
        // current theme, so the page reaches the window's bottom in both themes.
        QCOMPARE(img.pixelColor(img.width() / 2, img.height() - 2), tk::tema().sfondoPagina);
    }

    // On a wide window the form keeps a readable width, centred; the status
    // line reaches 4.5:1 on its card in both themes (it was 1.8:1 in the dark one).
    void loginLargo_data()
    {
        QTest::addColumn<bool>("scuro");
        QTest::newRow("login_1900") << false;
        QTest::newRow("login_1900_scuro") << true;
    }

    void loginLargo()
    {
        QFETCH(bool, scuro);
        tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
        prova::Ambiente::preferenze(true, false);
        LoginPage *p = apriLogin();
        // The resize comes after the page opens, so the checks below run on the relaid layout; the
        // width check is polled because the layout settles later.
        amb->finestra->resize(1900, 1000);
        QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), QStringLiteral("Connesso al server. Pronto per il login."),
                                  10000);
        QTRY_VERIFY(!tk::SpinnerModale::di(amb->finestra.get()));
        QWidget *f = amb->finestra.get();
        auto *campo = p->findChild<tk::CampoTesto *>(QStringLiteral("campoTessera"));
        auto *stato = p->findChild<QLabel *>(QStringLiteral("messaggioStato"));
        QVERIFY(campo && stato);
        QTRY_VERIFY(campo->width() <= 480);
        auto *card = qobject_cast<tk::Card *>(campo->parentWidget());
        QVERIFY(card);
        QCOMPARE(card->width(), tk::tema().larghezzaModulo);
        // sinistra is the gap left of the card. The gap on the right is the window width minus
        // that gap minus the card width. With a 1900-wide window and a 480-wide card, both gaps
        // are 710; one pixel of slack covers an odd remainder.
        const int sinistra = card->mapTo(f, QPoint(0, 0)).x();
        QVERIFY(qAbs(sinistra - (f->width() - sinistra - card->width())) <= 1);
        const QColor testo = stato->palette().color(QPalette::WindowText);
        QCOMPARE(testo, tk::tema().testoSecondario);
        // On failure, the message shows the measured ratio.
        QVERIFY2(tk::contrasto(testo, tk::tema().superficieCard) >= 4.5,
                 qPrintable(QString::number(tk::contrasto(testo, tk::tema().superficieCard))));
        const QImage img = salva(QString::fromLatin1(QTest::currentDataTag()));
        // The card's ground, and the page's on both sides of the form.
        const QPoint dentro = card->mapTo(f, QPoint(card->width() / 2, 4));
        QCOMPARE(img.pixelColor(dentro), tk::tema().superficieCard);
        // sinistra / 2 falls halfway into the left margin, and f->width() - sinistra / 2 halfway
        // into the right one, both 4 px below the card's top.
        QCOMPARE(img.pixelColor(sinistra / 2, dentro.y()), tk::tema().sfondoPagina);
        QCOMPARE(img.pixelColor(f->width() - sinistra / 2, dentro.y()), tk::tema().sfondoPagina);
    }

    void loginOccupato()
    {
        prova::Ambiente::preferenze(true, false);
        // Holding login_v2 for 3000 ms keeps the spinner up long enough to poll it and take the
        // picture.
        amb->server.ritardaRisposta("login_v2", 3000);
        LoginPage *p = apriLogin();
        QTRY_COMPARE_WITH_TIMEOUT(ProvaLogin::stato(p), QStringLiteral("Connesso al server. Pronto per il login."),
                                  10000);
        ProvaLogin::scrivi(p, "100", "segreta");
        ProvaLogin::login(p);
        QTRY_VERIFY(tk::SpinnerModale::di(amb->finestra.get()));
        QCOMPARE(tk::SpinnerModale::di(amb->finestra.get())->testo(), QStringLiteral("Accesso in corso..."));
        salva(QStringLiteral("login_occupato"));
        // The busy Login button must not widen the page past the window.
        QWidget *f = amb->finestra.get();
        // Only visible buttons count; each one's right edge, mapped to window coordinates, must
        // lie within the window width.
        for (auto *b : f->findChildren<QAbstractButton *>(QStringLiteral("ricordaCredenziali")))
            if (b->isVisible())
                QVERIFY(b->mapTo(f, QPoint(b->width(), 0)).x() <= f->width());
        // The delay is set back to 0 before the case ends.
        amb->server.ritardaRisposta("login_v2", 0);
    }

    void loginVersioneObsoleta()
    {
        // The server keeps its own address but reports version "4.1.0", which the page must answer
        // with the update-required status.
        amb->server.impostaConfigurazione(amb->server.indirizzo().toString(), "4.1.0");
        LoginPage *p = apriLogin();
        QTRY_VERIFY_WITH_TIMEOUT(ProvaLogin::stato(p).startsWith("AGGIORNAMENTO RICHIESTO!"), 10000);
        salva(QStringLiteral("login_obsoleto"));
    }

    // Three rows; dark and assistance are never combined.
    void home_data()
    {
        QTest::addColumn<bool>("scuro");
        QTest::addColumn<bool>("assistenza");
        QTest::newRow("home_chiaro") << false << false;
        QTest::newRow("home_scuro") << true << false;
        QTest::newRow("home_assistenza") << false << true;
    }

    void home()
    {
        QFETCH(bool, scuro);
        QFETCH(bool, assistenza);
        tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
        // The board message is added before Home opens, so Home's first request finds it.
        amb->server.aggiungiMessaggioBacheca("Gara sociale", "Domenica alle 9 al campo");
        if (assistenza) {
            // Archer 900 logs in, then login_admin||100 switches to member 100. The roles from
            // that reply replace the login ones, and get_all reloads the record for 100.
            // tesseraAdminAssistenza keeps 900 as the assisting account.
            amb->server.aggiungiArciere("900", "capo", "A_", R"({"tessera":"900","nome":"Anna"})");
            accedi("900", "capo");
            const auto c = DatiGlobali::connessione;
            DatiGlobali::ruoliUtente = QCoro::waitFor(c->send("login_admin||100"));
            DatiGlobali::tesseraAdminAssistenza = QStringLiteral("900");
            DatiGlobali::tesseraUtente = QStringLiteral("100");
            DatiGlobali::arciere = *json::decodifica(QCoro::waitFor(c->send("get_all")));
        } else {
            accedi("100", "segreta");
        }
        amb->apri(new Home);
        // Receiving this board request marks the point at which Home has sent its loading
        // requests. The extra event pass lets the reply be painted before the grab.
        QTRY_VERIFY_WITH_TIMEOUT(amb->server.comandiRicevuti().contains("get_messaggi_bacheca||2||0||None"), 10000);
        QCoreApplication::processEvents();
        const QImage img = salva(QString::fromLatin1(QTest::currentDataTag()));
        // The title bar: red in assistance mode, orange otherwise.
        QCOMPARE(img.pixelColor(img.width() / 2, 2), assistenza ? QColor(0xD3, 0x2F, 0x2F) : QColor(0xFF, 0x7F, 0x2A));
    }
};

QTEST_MAIN(TstSchermate)
#include "tst_schermate.moc"
