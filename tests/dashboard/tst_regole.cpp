// Rules of the dashboard, the tools, the drawer's dialogs, the photo files and
// the pass, with the barcodes read back by zbarimg from a grab.
#include "cassetto_home.h"
#include "codice_zint.h"
#include "dashboard_page.h"
#include "date_iso.h"
#include "foto_profilo.h"
#include "gestore_rete.h"
#include "saettix_pass_page.h"
#include "strumenti.h"
#include "dati_globali.h"
#include "impostazioni.h"

#include "toolkit/disposizione.h"
#include "toolkit/navigatore.h"
#include "toolkit/tema.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <saettix_test_support.h>

// Each private slot is a Qt Test function and runs in declaration order. A slot ending in _data
// fills the rows for the slot of the same name without the suffix, which reads them back with
// QFETCH. The other slots run once each.
class TstRegole : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void banner_data();
    void banner();
    void pulsanteStaff_data();
    void pulsanteStaff();
    void strumenti();
    void guasto_vecchiaPasswordConSeparatore_data();
    void guasto_vecchiaPasswordConSeparatore();
    void guasto_telegramSoloCifre();
    void guasto_tokenCodificatoComeComponente();
    void guasto_tesseraNonNumericaSenzaFile();
    void base64Rigoroso();
    void formattaData();
    void rigaNome();
    void codiciLettiDaZbar_data();
    void codiciLettiDaZbar();
    void guasto_titoloPassSottoLaFreccia();
    void guasto_strisceBachecaNelTemaPrecedente();
    void guasto_strumentoDaTastiera_data();
    void guasto_strumentoDaTastiera();
    void schermate();
};

// The dashboards opened here load their competitions chart: from where no server listens.
void TstRegole::initTestCase()
{
    // Port 1 on an address with no server makes every chart request fail instead of reaching a
    // network service. Both variables are set before Impostazioni::ricarica so the reload can pick
    // them up.
    const QByteArray nessuno = ("https://" + srv::prova::indirizzoSenzaServer() + ":1").toUtf8();
    qputenv("SAETTIX_WEB_URL", nessuno);
    qputenv("SAETTIX_FEDERATION_URL", nessuno);
    Impostazioni::ricarica();
}

void TstRegole::banner_data()
{
    QTest::addColumn<QString>("scadenza");
    QTest::addColumn<QString>("testo");
    // Same fixed day that banner passes to bannerCertificato, so every row gives the same result
    // whatever the real date is. For example, +40 is 2025-04-19 and still shows a banner, while
    // +41 shows none.
    const QDate oggi(2025, 3, 10);
    QTest::newRow("yesterday") << "2025-03-09" << "Certificato Medico SCADUTO da 1 giorni!";
    QTest::newRow("today with a time") << "2025-03-10T23:59:00" << "Il tuo Certificato Medico scade OGGI!";
    QTest::newRow("today with a blank time") << "2025-03-10 08:00" << "Il tuo Certificato Medico scade OGGI!";
    QTest::newRow("tomorrow") << "2025-03-11" << "Il tuo Certificato Medico scade tra 1 giorni";
    QTest::newRow("+40") << oggi.addDays(40).toString(Qt::ISODate) << "Il tuo Certificato Medico scade tra 40 giorni";
    QTest::newRow("+41") << oggi.addDays(41).toString(Qt::ISODate) << "";
    QTest::newRow("null") << "null" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("dd/MM/yyyy") << "09/03/2025" << "";
}

void TstRegole::banner()
{
    QFETCH(QString, scadenza);
    QFETCH(QString, testo);
    // An empty expected text stands for no banner at all. A row whose date is blank, "null" or
    // written as dd/MM/yyyy must therefore make bannerCertificato return nothing.
    const auto b = bannerCertificato(scadenza, QDate(2025, 3, 10));
    QCOMPARE(b ? b->testo : QString(), testo);
}

void TstRegole::pulsanteStaff_data()
{
    // When more than one role is given, the rows fix which button wins. "Am_C_" shows the
    // instructor area over accounting, "Gb_C_" shows management, and "A_Am_" shows the
    // administrator panel. Assistance or no roles gives no button.
    QTest::addColumn<QString>("ruoli");
    QTest::addColumn<bool>("assistenza");
    QTest::addColumn<QString>("testo");
    QTest::newRow("C_") << "C_" << false << "Area Contabilità";
    QTest::newRow("Am_C_") << "Am_C_" << false << "Area Istruttore";
    QTest::newRow("Gb_C_") << "Gb_C_" << false << "Area Gestione";
    QTest::newRow("A_Am_") << "A_Am_" << false << "Pannello Amministratore";
    QTest::newRow("A_ in assistance") << "A_" << true << "";
    QTest::newRow("empty") << "" << false << "";
}

void TstRegole::pulsanteStaff()
{
    QFETCH(QString, ruoli);
    QFETCH(bool, assistenza);
    QFETCH(QString, testo);
    const auto b = DashboardPage::pulsanteStaff(ruoli, assistenza);
    QCOMPARE(b ? b->testo : QString(), testo);
}

void TstRegole::strumenti()
{
    // These values pin the column breakpoint between 539 and 540 px and the tile side at three
    // widths. For example, 1200 px gives 11 columns of side 100.
    QCOMPARE(GrigliaStrumenti::colonne(539), 4);
    QCOMPARE(GrigliaStrumenti::colonne(540), 5);
    QCOMPARE(GrigliaStrumenti::lato(540), 100);
    QCOMPARE(GrigliaStrumenti::lato(600), 110);
    QCOMPARE(GrigliaStrumenti::colonne(1200), 11);
    QCOMPARE(GrigliaStrumenti::lato(1200), 100);
    const auto elenco = elencoStrumenti();
    QCOMPARE(elenco.size(), size_t(10));
    QVERIFY(indirizzoStrumento(elenco[4], true).endsWith("/vari/calcolatrice.html?mode=dark"));
    QVERIFY(indirizzoStrumento(elenco[5], false).endsWith("/vari/metronomo.html?mode=light"));
    QCOMPARE(indirizzoStrumento(elenco[0], true), indirizzoStrumento(elenco[0], false));
    QVERIFY(elenco[0].url.endsWith("/gare-e-risultati/ranking.html"));

    // The open callback does nothing here because only layout is checked. QTRY waits for the
    // widget to switch between strip and grid after the resize events are handled.
    GrigliaStrumenti g([](QString) {});
    g.resize(539, g.heightForWidth(539));
    g.show();
    QTRY_VERIFY(g.inStriscia());
    // In strip form at 539 px the height is 210. In grid form at 600 px it is 230. Both are read
    // through heightForWidth so the layout system gets the same values.
    QCOMPARE(g.heightForWidth(539), 210);
    g.resize(600, g.heightForWidth(600));
    QTRY_VERIFY(!g.inStriscia());
    QCOMPARE(g.heightForWidth(600), 230);
}

void TstRegole::guasto_vecchiaPasswordConSeparatore_data()
{
    QTest::addColumn<QString>("vecchia");
    QTest::addColumn<QString>("nuova");
    QTest::addColumn<QString>("conferma");
    QTest::addColumn<QString>("errore");
    // Row order shows which error wins. A mismatch is reported before the length check ("abc"
    // against "abd"). Separators, even a single '|' at either end or inside the old password, are
    // reported before length. Eight blanks count as empty, not as eight characters.
    QTest::newRow("differ, also short") << "v" << "abc" << "abd" << "Errore, le password non corrispondono";
    QTest::newRow("|| in the new") << "v" << "abcd||efgh" << "abcd||efgh" << "Errore, caratteri non accettati";
    QTest::newRow("&|& in the new") << "v" << "abcd&|&efgh" << "abcd&|&efgh" << "Errore, caratteri non accettati";
    QTest::newRow("|| in the old") << "vec||chia" << "nuovapassword" << "nuovapassword" << "Errore, caratteri non accettati";
    QTest::newRow("| starting the new") << "v" << "|abcdefgh" << "|abcdefgh" << "Errore, caratteri non accettati";
    QTest::newRow("| ending the old") << "vecchia|" << "nuovapassword" << "nuovapassword" << "Errore, caratteri non accettati";
    QTest::newRow("eight blanks") << "v" << "        " << "        " << "Errore, completa i campi";
    QTest::newRow("seven") << "v" << "1234567" << "1234567" << "Errore, minimo 8 caratteri";
    // Exactly eight characters with no separator pass, and the empty string means no error.
    QTest::newRow("good") << "v" << "12345678" << "12345678" << "";
}

void TstRegole::guasto_vecchiaPasswordConSeparatore()
{
    QFETCH(QString, vecchia);
    QFETCH(QString, nuova);
    QFETCH(QString, conferma);
    QFETCH(QString, errore);
    QCOMPARE(CassettoHome::erroreNuovaPassword(vecchia, nuova, conferma), errore);
}

void TstRegole::guasto_telegramSoloCifre()
{
    // "0", blanks and empty text all clear the id by sending NULL. Surrounding spaces are trimmed
    // before the digits check. Text with a letter or a separator produces no command at all.
    QCOMPARE(CassettoHome::comandoIdTelegram("0")->testo(), QStringLiteral("set_idTelegram||NULL"));
    QCOMPARE(CassettoHome::comandoIdTelegram("   ")->testo(), QStringLiteral("set_idTelegram||NULL"));
    QCOMPARE(CassettoHome::comandoIdTelegram("")->testo(), QStringLiteral("set_idTelegram||NULL"));
    QCOMPARE(CassettoHome::comandoIdTelegram(" 12345 ")->testo(), QStringLiteral("set_idTelegram||12345"));
    QVERIFY(!CassettoHome::comandoIdTelegram("12a45"));
    QVERIFY(!CassettoHome::comandoIdTelegram("1||x"));
}

void TstRegole::guasto_tokenCodificatoComeComponente()
{
    // '+', '/', space, '&' and '=' are percent-encoded. The set -_.!~*'() is kept as it is, and a
    // non-ASCII letter becomes its UTF-8 bytes.
    QCOMPARE(codificaComponenteUri("a+b/c"), QStringLiteral("a%2Bb%2Fc"));
    QCOMPARE(codificaComponenteUri("a b&c=d"), QStringLiteral("a%20b%26c%3Dd"));
    QCOMPARE(codificaComponenteUri("-_.!~*'()"), QStringLiteral("-_.!~*'()"));
    QCOMPARE(codificaComponenteUri("è"), QStringLiteral("%C3%A8"));
    // The token is encoded as one query component and last_id starts at 0. mode=dark is appended
    // only for the dark theme; with light the URL ends at last_id.
    QVERIFY(CassettoHome::indirizzoCronologia("a+b/c", true).endsWith("cronologia.php?token=a%2Bb%2Fc&last_id=0&mode=dark"));
    QVERIFY(CassettoHome::indirizzoCronologia("abc", false).endsWith("token=abc&last_id=0"));
}

void TstRegole::guasto_tesseraNonNumericaSenzaFile()
{
    // A card with a path separator or a trailing space gets no file path. Only plain digit strings
    // are turned into file names, so a card value cannot reach another folder.
    QVERIFY(!percorsoFotoProfilo(QStringLiteral("1/../2")));
    QVERIFY(!percorsoFotoProfilo(QStringLiteral("100 ")));
    // With no card at all, the default photo file is returned instead of nothing.
    const auto d = percorsoFotoProfilo(std::nullopt);
    QVERIFY(d && d->immagine.endsWith("foto_profilo_default.png"));
    const auto t = percorsoFotoProfilo(QStringLiteral("100001"));
    QVERIFY(t && t->hash.endsWith("foto_profilo_100001.hash"));
}

void TstRegole::base64Rigoroso()
{
    // Surrounding whitespace (a leading space, a trailing newline) is dropped. Missing padding, a
    // character outside the alphabet, or a non-ASCII byte makes the whole decode fail rather than
    // return partial bytes.
    QCOMPARE(*immagini::decodificaBase64(" aGVsbG8=\n"), QByteArray("hello"));
    QVERIFY(!immagini::decodificaBase64("aGVsbG8"));
    QVERIFY(!immagini::decodificaBase64("aGV*bG8="));
    QVERIFY(!immagini::decodificaBase64("è"));
}

void TstRegole::formattaData()
{
    // Missing, "None" and blank dates all show "N/D". dd/MM/yyyy, ISO date-time and dd-MM-yyyy all
    // end up as dd-MM-yyyy.
    QCOMPARE(SaettixPassPage::formattaData(std::nullopt), QStringLiteral("N/D"));
    QCOMPARE(SaettixPassPage::formattaData(QStringLiteral("None")), QStringLiteral("N/D"));
    QCOMPARE(SaettixPassPage::formattaData(QStringLiteral("  ")), QStringLiteral("N/D"));
    QCOMPARE(SaettixPassPage::formattaData(QStringLiteral("15/03/1990")), QStringLiteral("15-03-1990"));
    QCOMPARE(SaettixPassPage::formattaData(QStringLiteral("1990-03-15T10:00:00")), QStringLiteral("15-03-1990"));
    QCOMPARE(SaettixPassPage::formattaData(QStringLiteral("15-03-1990")), QStringLiteral("15-03-1990"));
    // A certificate counts as expired only when its date is strictly before today; the same day is
    // still valid. A date not in ISO form is never treated as expired.
    QVERIFY(SaettixPassPage::scaduto(Json{{"Scadenza_visita_media", "2025-03-09"}}, QDate(2025, 3, 10)));
    QVERIFY(!SaettixPassPage::scaduto(Json{{"Scadenza_visita_media", "2025-03-10"}}, QDate(2025, 3, 10)));
    QVERIFY(!SaettixPassPage::scaduto(Json{{"Scadenza_visita_media", "10/03/2020"}}, QDate(2025, 3, 10)));
}

// The pass's name line: surname in capitals, then the first name, both trimmed.
void TstRegole::rigaNome()
{
    tk::GestoreTema::impostaAnimazioni(false);
    // Extra spaces around both names check the trimming. The expected line puts the uppercased
    // surname first.
    DatiGlobali::arciere = Json{{"tessera", "100001"}, {"nome", " Anna Maria "}, {"cognome", " de rossi "}};
    tk::Navigatore nav;
    nav.resize(420, 900);
    auto *pass = new SaettixPassPage;
    nav.push(pass);
    nav.show();
    QTRY_VERIFY(pass->findChild<QLabel *>(QStringLiteral("rigaNome")));
    QCOMPARE(pass->findChild<QLabel *>(QStringLiteral("rigaNome"))->text(), QStringLiteral("DE ROSSI Anna Maria"));
    // DatiGlobali is shared by every slot in this process. Resetting the archer keeps this one out
    // of later tests.
    DatiGlobali::arciere = Json::object();
}

void TstRegole::codiciLettiDaZbar_data()
{
    QTest::addColumn<QString>("tessera");
    QTest::newRow("000000") << "000000";
    QTest::newRow("card") << "100001";
}

void TstRegole::codiciLettiDaZbar()
{
    QFETCH(QString, tessera);
    // zbarimg is looked up on PATH, and the test is skipped where it is missing.
    const QString zbar = QStandardPaths::findExecutable("zbarimg");
    if (zbar.isEmpty())
        QSKIP("zbarimg (zbar-tools) non installato");
    QTemporaryDir dir;
    // Each entry gives a code type, the widget size to draw it at, and the type prefix zbarimg
    // prints before the decoded data.
    for (auto [tipo, dim, atteso] : {std::tuple{CodiceZint::Tipo::Code128, QSize(300, 60), QStringLiteral("CODE-128:")},
                                     std::tuple{CodiceZint::Tipo::QrCode, QSize(95, 95), QStringLiteral("QR-Code:")}}) {
        // The "000000" row checks that leading zeros survive encoding and decoding.
        CodiceZint c(tipo, tessera);
        QVERIFY(c.valido());
        c.resize(dim);
        // A white margin around the grab, as on the card.
        QImage img(dim + QSize(40, 40), QImage::Format_RGB32);
        img.fill(Qt::white);
        const QImage presa = c.grab().toImage().scaled(dim * 3);
        // Scaling a QImage copies its pixels, so the canvas is filled white again after the scale.
        img = img.scaled(img.size() * 3);
        img.fill(Qt::white);
        QPainter(&img).drawImage(60, 60, presa);
        const QString file = dir.filePath("codice.png");
        QVERIFY(img.save(file));
        QProcess p;
        // With --quiet, zbarimg prints only one "TYPE:data" line per symbol. The trimmed output
        // must then be exactly the prefix followed by the card.
        p.start(zbar, {"--quiet", file});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), atteso + tessera);
    }
}

// PNGs of the dashboard and the pass in both themes when SAETTIX_SCHERMATE names a folder.
// The pass's title was laid under the back arrow in a grab taken as soon as the page showed;
// the italic footer line.
void TstRegole::guasto_titoloPassSottoLaFreccia()
{
    tk::GestoreTema::impostaAnimazioni(false);
    DatiGlobali::arciere = Json{{"tessera", "100001"}, {"nome", "Mario"}, {"cognome", "Rossi"}};
    QWidget finestra;
    finestra.resize(420, 900);
    auto *l = new QVBoxLayout(&finestra);
    l->setContentsMargins(0, 0, 0, 0);
    auto *nav = new tk::Navigatore;
    l->addWidget(nav);
    // A dashboard is pushed first so the pass sits above another page, as when it is opened from
    // the dashboard.
    nav->push(new DashboardPage);
    finestra.show();
    QVERIFY(QTest::qWaitForWindowExposed(&finestra));
    auto *pass = new SaettixPassPage;
    nav->push(pass);
    QTRY_VERIFY(pass->findChild<QWidget *>(QStringLiteral("cardPass")));
    QLabel *titolo = nullptr;
    for (QLabel *t : pass->findChildren<QLabel *>(QStringLiteral("tkTitolo")))
        if (t->text() == QLatin1String("Saettix Pass"))
            titolo = t;
    QVERIFY(titolo);
    QToolButton *freccia = nullptr;
    // Only a visible button with the "Indietro" tooltip counts, so a hidden back button cannot
    // satisfy the check.
    for (QToolButton *b : pass->findChildren<QToolButton *>())
        if (b->toolTip() == QLatin1String("Indietro") && b->isVisible())
            freccia = b;
    QVERIFY(freccia);
    // Both rectangles are mapped into the pass's own coordinates so they can be compared, whatever
    // widgets lie between.
    const QRect rt(titolo->mapTo(pass, QPoint(0, 0)), titolo->size());
    const QRect rf(freccia->mapTo(pass, QPoint(0, 0)), freccia->size());
    QVERIFY2(!rt.intersects(rf), qPrintable(QStringLiteral("titolo %1,%2 freccia %3,%4")
                                                .arg(rt.left()).arg(rt.width()).arg(rf.left()).arg(rf.width())));
    QLabel *piede = nullptr;
    for (QLabel *t : pass->findChildren<QLabel *>())
        if (t->text() == QLatin1String("Generato digitalmente da Saettix Divur"))
            piede = t;
    QVERIFY(piede && piede->font().italic());
}

// The board strips kept the light ground after a change to the dark theme (light text on cream).
void TstRegole::guasto_strisceBachecaNelTemaPrecedente()
{
    tk::GestoreTema::impostaAnimazioni(false);
    tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro);
    QWidget finestra;
    finestra.resize(420, 900);
    auto *l = new QVBoxLayout(&finestra);
    l->setContentsMargins(0, 0, 0, 0);
    auto *nav = new tk::Navigatore;
    l->addWidget(nav);
    auto *d = new DashboardPage;
    d->impostaMessaggi(Json::array({Json{{"titolo", "Gara"}, {"testo", "Domenica"}}}));
    nav->push(d);
    finestra.show();
    // The strip's Window colour comes from its palette. An invalid colour is returned while the
    // strip does not exist yet, so the QTRY calls keep waiting.
    const auto fondo = [d] {
        auto *s = d->findChild<QWidget *>(QStringLiteral("strisciaMessaggio"));
        return s ? s->palette().color(QPalette::Window) : QColor();
    };
    QTRY_COMPARE(fondo(), QColor(0xFFFFF3E0));
    // The theme goes light, then dark, then light again, so the strip must follow the change in
    // both directions, not only the first one.
    tk::GestoreTema::istanza().applica(tk::ModalitaTema::Scuro);
    QTRY_COMPARE(fondo(), QColor(0xFF424242));
    tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro);
    QTRY_COMPARE(fondo(), QColor(0xFFFFF3E0));
}

void TstRegole::schermate()
{
    // Without the variable there is nowhere to save the images, so the test is skipped.
    const QString cartella = qEnvironmentVariable("SAETTIX_SCHERMATE");
    if (cartella.isEmpty())
        QSKIP("SAETTIX_SCHERMATE non impostata");
    QDir().mkpath(cartella);
    tk::GestoreTema::impostaAnimazioni(false);
    // A fixed "today" makes the banners and the pass expiry look the same in every run.
    DatiGlobali::oggi = [] { return QDate(2025, 3, 10); };
    DatiGlobali::tesseraUtente = QStringLiteral("100001");
    DatiGlobali::ruoliUtente = QStringLiteral("Am_");
    DatiGlobali::messaggioServer = Json{{"testo", "Riga uno del messaggio della società\nRiga due\nRiga tre\nRiga quattro\nRiga cinque"}};
    DatiGlobali::arciere = Json{{"tessera", "100001"}, {"nome", "Mario"}, {"cognome", "Rossi"},
                                {"data_di_nascita", "15/03/1990"}, {"Scadenza_visita_media", "2025-03-30"},
                                {"classe", "Seniores"}, {"categoria", "Arco Olimpico"}, {"Societa", "A.S.D. Arcieri del Borgo"}};
    for (bool scuro : {false, true}) {
        tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro);
        const QString suffisso = scuro ? QStringLiteral("_scuro.png") : QStringLiteral("_chiaro.png");
        // 539 and 1200 fall on either side of the 540 px breakpoint, giving one strip grab and one
        // grid grab.
        for (int w : {539, 1200}) {
            GrigliaStrumenti g([](QString) {});
            g.resize(w, g.heightForWidth(w));
            g.show();
            QTRY_COMPARE(g.inStriscia(), w < 540);
            QVERIFY(g.grab().save(cartella + QStringLiteral("/strumenti_%1").arg(w) + suffisso));
        }
        QWidget finestra;
        finestra.resize(420, 1100);
        auto *l = new QVBoxLayout(&finestra);
        l->setContentsMargins(0, 0, 0, 0);
        auto *nav = new tk::Navigatore;
        l->addWidget(nav);
        auto *d = new DashboardPage;
        d->impostaMessaggi(Json::array({Json{{"titolo", "Gara sociale"}, {"testo", "Domenica gara indoor"}, {"paths_allegati", "[\"a.pdf\"]"}},
                                        Json{{"titolo", "Orari"}, {"testo", "Palestra aperta"}}}));
        nav->push(d);
        finestra.show();
        QVERIFY(QTest::qWaitForWindowExposed(&finestra));
        QTRY_VERIFY(d->findChild<QWidget *>(QStringLiteral("cardProfilo")));
        QVERIFY(finestra.grab().save(cartella + QStringLiteral("/dashboard") + suffisso));
        // One date after the fixed today and one before it give a valid pass and an expired pass.
        for (const char *scad : {"2025-06-30", "2025-03-01"}) {
            DatiGlobali::arciere["Scadenza_visita_media"] = scad;
            auto *pass = new SaettixPassPage;
            nav->push(pass);
            QTRY_VERIFY(pass->findChild<QWidget *>(QStringLiteral("cardPass")));
            QVERIFY(QTest::qWaitForWindowExposed(&finestra));
            QVERIFY(finestra.grab().save(cartella + QStringLiteral("/pass_") + QString::fromLatin1(scad) + suffisso));
            // Closing the pass returns to the dashboard, so the next pass is pushed onto the same
            // stack.
            pass->chiudi();
        }
    }
}

// About nine Tab stops passed through the tool tiles with no mark and Return did
// nothing on them: a tile reached by Tab shows the focus ring, in both themes, and
// Return or Space opens it.
void TstRegole::guasto_strumentoDaTastiera_data()
{
    QTest::addColumn<bool>("scuro");
    QTest::newRow("chiaro") << false;
    QTest::newRow("scuro") << true;
}

void TstRegole::guasto_strumentoDaTastiera()
{
    QFETCH(bool, scuro);
    tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
    QWidget w;
    w.resize(300, 200);
    // The page-background role gives the window its real background, so the focus ring is measured
    // against what the tile normally sits on.
    tk::riempi(&w, tk::Ruolo::SfondoPagina);
    auto *campo = new QLineEdit(&w);
    campo->setGeometry(10, 10, 200, 30);
    int aperti = 0;
    // The first tool of the home set is used. Its open callback counts how many times the tile was
    // activated.
    QWidget *tessera = creaBottoneStrumento(elencoStrumenti(VarianteStrumenti::home).front(), [&] { ++aperti; }, &w);
    tessera->setGeometry(10, 60, 100, 100);
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    campo->setFocus();
    // The tile is grabbed before it gets focus so every pixel can be compared with the focused
    // grab.
    const QImage prima = tessera->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QTest::keyClick(campo, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), tessera);
    const QImage dopo = tessera->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A pixel counts as marked when its contrast between the two grabs is at least 3.0. The ring
    // must change at least 100 pixels, in either theme.
    int segnati = 0;
    for (int y = 0; y < dopo.height(); ++y)
        for (int x = 0; x < dopo.width(); ++x)
            segnati += tk::contrasto(dopo.pixelColor(x, y), prima.pixelColor(x, y)) >= 3.0;
    QVERIFY2(segnati >= 100, qPrintable(QString::number(segnati)));
    QTest::keyClick(tessera, Qt::Key_Return);
    QTest::keyClick(tessera, Qt::Key_Space);
    // Return and Space must each open the tool exactly once, making two openings.
    QCOMPARE(aperti, 2);
    // The mouse gives no focus: a click opens the tool and leaves no ring.
    campo->setFocus();
    QTest::mouseClick(tessera, Qt::LeftButton);
    // The click is the third opening, and focus stays on the line edit, so the tile does not take
    // focus from the mouse.
    QCOMPARE(aperti, 3);
    QCOMPARE(QApplication::focusWidget(), campo);
    // The theme is a process-wide setting, so light is restored for the slots that run after this
    // one.
    tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
}

// QTEST_MAIN creates the application object and runs every private slot above in order.
QTEST_MAIN(TstRegole)
#include "tst_regole.moc"
