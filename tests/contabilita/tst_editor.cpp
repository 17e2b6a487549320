// "Registra Movimento" against the club server on loopback: the command it sends, the
// refused inputs, attachments in slices, cancel, and no movement twice when a reply
// is lost or an upload fails.
#include "../supporto/pixel_prova.h"
#include "Contabilita/editor_movimento_page.h"
#include "Contabilita/importo.h"
#include "connessione.h"
#include "dati_globali.h"
#include "scelta_arciere.h"
#include "Contabilita/visualizza_movimento_page.h"
#include "fotocamera.h"
#include "toolkit/canali.h"
#include "visualizzatori_allegati.h"
#include "toolkit/dialoghi.h"
#include "schermata_prova.h"
#include "sessione_prova.h"
#include "tastiera_prova.h"
#include "sezione_allegati.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/campo_testo.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/tema.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QCompleter>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

// Drives the accounting movement editor and the movement detail page against a real server on
// loopback, and judges each screen by the commands the server logs and the movements it stores.
// One SessioneProva (server, window, navigator) lives for the whole run. initTestCase creates an
// accounting year whose id every command and page receives. init and cleanup empty the command
// log, undo forced replies and delays, and delete every movement of that year. The helpers open an
// editor, fill it, click buttons found by object name and filter the log by command name. The
// failure scenarios delay, stop or restart the server, or drop the global connection mid-upload,
// then count the stored movements.
Q_DECLARE_METATYPE(tk::TipoMessaggio)

namespace {

using prova::trova;

// Bytes that differ slice by slice, so slices joined out of order show.
QByteArray motivo(qsizetype n, int seme = 0)
{
    // Uninitialized is enough because the loop writes every byte. Byte i is (7i + seme) mod 251,
    // so the pattern repeats every 251 bytes. A slice of 196608 bytes leaves 75 over a multiple of
    // 251, so consecutive slices begin at different points of the cycle. A different seme gives a
    // different file of the same length.
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char((i * 7 + seme) % 251);
    return b;
}

} // namespace

// The fixture runs each private slot in order against one shared session. Its helpers assume the
// global connection points at s.server, and that anno already holds the year created in
// initTestCase.
class TestEditorMovimento : public QObject
{
    Q_OBJECT

    prova::SessioneProva s{QStringLiteral("100007"), QStringLiteral("contabile123")};
    // The year id that initTestCase reads back from the server. Every movement command, editor and
    // seeded movement below uses it, and it stays 0 until initTestCase has run.
    qint64 anno = 0;

    // Sends one raw "command||arg||..." text through the global connection and blocks on the
    // coroutine until the raw reply arrives. A test that resets DatiGlobali::connessione must
    // restore it before calling this.
    QString manda(const QString &testo) { return QCoro::waitFor(prova::invia(DatiGlobali::connessione, testo)); }
    // Commands are logged as "name||arg||...". Matching the name followed by "||" keeps a longer
    // command that merely starts with the same name out of the list, and the log's order is kept.
    // A command logged with no arguments would not match.
    QStringList ricevuti(const QString &nome)
    {
        QStringList out;
        for (const QString &c : s.server.comandiRicevuti())
            if (c.startsWith(nome + QStringLiteral("||")))
                out << c;
        return out;
    }
    // Asks the server itself for the year's movements and parses the reply as JSON. cleanup
    // deletes each movement it returns, so every test starts on an empty year.
    Json movimenti()
    {
        return Json::parse(manda(QStringLiteral("get_movimenti_contabili||%1").arg(anno)).toStdString());
    }
    // True when a message bar with exactly this text is shown in the test window. cleanup closes
    // all bars, so a bar from an earlier test cannot satisfy the check.
    bool mostrato(const QString &testo) { return prova::barraMostrata(s.finestra.get(), testo); }
    tk::Attesa<QVariant> esito;   // the last opened editor's result
    // Pushes a fresh editor for the year and keeps the navigator's awaitable result in esito, so
    // later checks can see how the page ended. It waits for the save button, so the form is built
    // before the caller touches it. The returned QPointer becomes null once the page is deleted,
    // which the tests use to detect that a save closed it.
    QPointer<EditorMovimentoPage> apri()
    {
        auto *p = new EditorMovimentoPage(anno);
        esito = s.navigatore->push(p);
        (void)prova::atteso<QPushButton>(p, "registraMovimento");
        return p;
    }
    // Overwrites all three fields at once. The description defaults to empty, so a call without it
    // clears the description. The QVERIFY ends only this helper, not the calling test.
    void compila(EditorMovimentoPage *p, const QString &importo, const QString &categoria, const QString &descr = {})
    {
        auto *campoImporto = prova::atteso<tk::CampoTesto>(p, "campoImporto");
        auto *campoCategoria = prova::atteso<tk::CampoTesto>(p, "campoCategoria");
        auto *campoDescrizione = prova::atteso<QPlainTextEdit>(p, "campoDescrizione");
        QVERIFY(campoImporto && campoCategoria && campoDescrizione);
        campoImporto->impostaTesto(importo);
        campoCategoria->impostaTesto(categoria);
        campoDescrizione->setPlainText(descr);
    }
    // Polls until the save button exists and then clicks it. It is looked up each time because the
    // tests press it again after errors and restarts.
    void registra(EditorMovimentoPage *p)
    {
        QPushButton *b = nullptr;
        QTRY_VERIFY((b = trova<QPushButton>(p, "registraMovimento")));
        b->click();
    }
    // Segment buttons are named "segmento" followed by their value, as in "segmentoUscita". The
    // same helper picks both the movement type and the payment method, as in "Contanti".
    void tipo(EditorMovimentoPage *p, const char *valore)
    {
        QAbstractButton *b = nullptr;
        QTRY_VERIFY((b = trova<QAbstractButton>(p, QStringLiteral("segmento") + valore)));
        b->click();
    }

    // Stops the server once it has received the n-th slice, before its reply.
    QMetaObject::Connection fermaAllaFetta(int n)
    {
        // The 100 ms reply delay keeps the server from answering the n-th slice before it is
        // stopped. The delay stays on for later slices until cleanup or the test resets it.
        s.server.ritardaRisposta(QStringLiteral("carica_file_chunk"), 100);
        // Counts the logged slices on each received command and stops the server on the n-th. The
        // stop is deferred by a zero-time single shot, so it runs outside the signal handler. The
        // caller must disconnect the returned connection before restarting, otherwise the next
        // n-th slice stops the server again.
        return connect(&s.server, &srv::Server::comandoRicevuto, this, [this, n](const QString &c) {
            if (c.startsWith(QLatin1String("carica_file_chunk||")) && ricevuti(QStringLiteral("carica_file_chunk")).size() == n)
                QTimer::singleShot(0, this, [this] { s.server.ferma(); });
        });
    }
    // Again on its data: on the same address while it is free, else on another one of the
    // pool (tests of other programs may take it meanwhile), the channel following.
    bool riavvia(const QHostAddress &indirizzo, QString *errore)
    {
        // Uses the test folder's options so the restarted server sees the same stored movements
        // and files. It tries the old address first and falls back to any free loopback address.
        // errore carries the reason when both attempts fail.
        srv::Opzioni o = srv::prova::opzioniProva(s.cartella.path());
        o.indirizzo = indirizzo;
        o.hostComandi = indirizzo.toString();
        if (!s.server.avvia(o, errore)
            && !srv::prova::avviaSuLoopback(s.server, srv::prova::opzioniProva(s.cartella.path()), errore))
            return false;
        // Back on `indirizzo` after a round elsewhere: the channel follows either way.
        DatiGlobali::connessione->host = s.server.indirizzo().toString();
        return true;
    }

    // With SAETTIX_SCHERMATE set, the window in both themes as <nome>_chiaro/_scuro.png.
    void schermata(const QString &nome) { prova::schermata(s.finestra.get(), nome, {}); }

private slots:
    // Starts the server with an empty configuration and registers two archers: the session's own
    // user and card 12345, Mario Rossi, whom the archer picker tests choose. It opens the 420×760
    // window, creates one year and keeps the id of the last year the server lists, taking that to
    // be the one just created.
    void initTestCase()
    {
        QString errore;
        QVERIFY2(s.avviaServer(Json::object(), &errore), qPrintable(errore));
        s.server.aggiungiArciere(s.tessera, s.password, QStringLiteral("C_"), "{}");
        s.server.aggiungiArciere(QStringLiteral("12345"), QStringLiteral("x"), QString(),
                                 R"({"nome":"Mario","cognome":"Rossi"})");
        QVERIFY2(s.apriSessione(Json::object(), {420, 760}, &errore), qPrintable(errore));
        QCOMPARE(manda(QStringLiteral("crea_anno_contabile||Anno 2025||None||0.0||0.0")), QStringLiteral("ok"));
        const Json a = Json::parse(manda(QStringLiteral("get_anni_contabili")).toStdString());
        anno = a.back()["id_anno"].get<qint64>();
    }
    // Each test's counts from ricevuti cover only its own commands. The tests that seed data
    // through manda count those commands too.
    void init() { s.server.svuotaComandiRicevuti(); }
    // Pops every page before deleting anything, so no editor is left on screen over a deleted
    // movement. It closes the message bars, clears the fixed creation reply and both delays, then
    // deletes every movement of the year.
    void cleanup()
    {
        s.navigatore->chiudiFinoAlPrimo();
        tk::BarraMessaggio::chiudiTutte(s.finestra.get());
        s.server.rispostaFissa(QStringLiteral("aggiungi_movimento"), std::nullopt);
        s.server.ritardaRisposta(QStringLiteral("aggiungi_movimento"), 0);
        s.server.ritardaRisposta(QStringLiteral("carica_file_chunk"), 0);
        for (const Json &m : movimenti())
            manda(QStringLiteral("elimina_movimento||%1").arg(m["id_movimento"].get<qint64>()));
    }
    void cleanupTestCase() { s.chiudiSessione(); }

    // Right after typing in "Categoria" its suggestion list is open: the first
    // click on "Registra Movimento" closes it and saves.
    void primoClicDopoISuggerimenti()
    {
        // Seeds a movement with category "Utenze", so the category completer has something to
        // suggest for "Ut". This seeding command is the first of the two creations counted at the
        // end.
        manda(QStringLiteral("aggiungi_movimento||%1||2025-03-01||Utenze||Gas||10.0||Uscita").arg(anno));
        const bool animazioni = tk::GestoreTema::animazioni();
        // The previous setting is restored after the page has closed.
        tk::GestoreTema::impostaAnimazioni(false);   // the click lands on the page, not on a slide's picture
        // As at the program's start: the theme's first apply sets the application style.
        tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
        QPointer<EditorMovimentoPage> p = apri();
        auto *suggerimenti = p->findChild<QCompleter *>();
        QVERIFY(suggerimenti);
        // The suggestions load asynchronously, so typing before they arrive would open no popup.
        QTRY_VERIFY(suggerimenti->model()->rowCount() > 0);
        p->findChild<tk::CampoTesto *>("campoImporto")->impostaTesto(QStringLiteral("12"));
        QLineEdit *categoria = p->findChild<tk::CampoTesto *>("campoCategoria")->editor();
        categoria->setFocus();
        // Typing "Ut" with focus in the category field opens the completer popup over the form.
        QTest::keyClicks(categoria, QStringLiteral("Ut"));
        QTRY_VERIFY(suggerimenti->popup()->isVisible());
        QPushButton *b = trova<QPushButton>(p, "registraMovimento");
        QVERIFY(b);
        // The click goes through the window handle at the button's centre, mapped to window
        // coordinates, so it meets the open popup as a real mouse click would. Calling b->click()
        // would go around the popup.
        QTest::mouseClick(s.finestra->windowHandle(), Qt::LeftButton, {},
                          b->mapTo(s.finestra.get(), b->rect().center()));
        // The page is deleted only after a successful save, so a click swallowed by the popup
        // would leave p set and time out here.
        QTRY_VERIFY(!p);
        tk::GestoreTema::impostaAnimazioni(animazioni);
        QCOMPARE(ricevuti("aggiungi_movimento").size(), 2);   // the one made above, then the form's
        // The category sent is the typed "Ut", not the suggested "Utenze".
        QVERIFY2(ricevuti("aggiungi_movimento").last().contains(QStringLiteral("||Ut||")),
                 qPrintable(ricevuti("aggiungi_movimento").last()));
    }

    void spesaDellEsempio()
    {
        QPointer<EditorMovimentoPage> p = apri();
        // Reads the title bar's colour at pixel (3,3) of a grab of the bar.
        const auto coloreTesta = [&] { return p->barraTitolo()->grab().toImage().pixelColor(3, 3); };
        // The chosen type's segment and the save button in the type's colour, read at their middle.
        const auto colore = [&](const QString &nome) {
            // Returns an invalid colour while the button is missing, so QTRY_COMPARE keeps polling
            // instead of dereferencing null.
            QPushButton *b = trova<QPushButton>(p, nome);
            if (!b)
                return QColor();
            const QImage img = b->grab().toImage();
            return img.pixelColor(img.width() / 2, 3);
        };
        // The header's colours are fixed values, and the same value is expected in both themes.
        // The segment and the save button instead follow the current theme's bar colours.
        QTRY_COMPARE(coloreTesta(), QColor(0xD3, 0x2F, 0x2F));
        // Runs once in the light theme and once in the dark one. The chosen segment and the save
        // button take the error colour for "Uscita" and the success colour for "Entrata".
        for (bool scuro : {false, true}) {
            tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
            tipo(p, "Uscita");
            QTRY_COMPARE(colore("segmentoUscita"), tk::tema().barraErrore);
            QTRY_COMPARE(colore("registraMovimento"), tk::tema().barraErrore);
            tipo(p, "Entrata");
            QTRY_COMPARE(coloreTesta(), QColor(0x38, 0x8E, 0x3C));
            QTRY_COMPARE(colore("segmentoEntrata"), tk::tema().barraSuccesso);
            QTRY_COMPARE(colore("registraMovimento"), tk::tema().barraSuccesso);
            // The segment that is no longer chosen drops the expense colour.
            QVERIFY(colore("segmentoUscita") != tk::tema().barraErrore);
        }
        // Back to the light theme, so the save below runs in the same state as the other tests.
        tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
        tipo(p, "Uscita");
        QCOMPARE(p->tipoScelto(), QStringLiteral("Uscita"));
        // The date is set in code. The label shows it as day/month/year without leading zeros,
        // while the command carries the ISO form 2025-03-05.
        p->impostaDataScelta(QDate(2025, 3, 5));
        QTRY_COMPARE(prova::testoVisibile<QLabel>(p, "testoData"), QStringLiteral("5/3/2025"));
        compila(p, QStringLiteral("50"), QStringLiteral("Utenze"), QStringLiteral("Bolletta luce"));
        registra(p);
        QTRY_VERIFY(!p);
        // Fields in order: year id, ISO date, category, description, amount with a decimal point,
        // type, payment method, archer, attachment list. Nothing touched the payment method or the
        // archer, so this shows the defaults: "Telematico", "None" for no archer and an empty "[]"
        // list.
        QCOMPARE(ricevuti("aggiungi_movimento"),
                 QStringList{QStringLiteral("aggiungi_movimento||%1||2025-03-05||Utenze||Bolletta luce||50.0||Uscita"
                                            "||Telematico||None||[]").arg(anno)});
        QTRY_VERIFY(mostrato(QStringLiteral("Registrazione salvata con successo!")));
        const Json m = movimenti();
        QCOMPARE(m.size(), size_t(1));
        // dump() prints the stored number as "50.0", the same text the command carried.
        QCOMPARE(m[0]["importo"].dump(), std::string("50.0"));   // as sent
        QCOMPARE(m[0]["nome_categoria"].get<std::string>(), std::string("Utenze"));
    }

    // Each row gives an amount, a category and the message the form must show without contacting
    // the server. In the "vuoti" row both fields are empty and the amount message is expected, so
    // the amount is checked before the category.
    void importiECategorieRifiutati_data()
    {
        QTest::addColumn<QString>("importo");
        QTest::addColumn<QString>("categoria");
        QTest::addColumn<QString>("atteso");
        QTest::newRow("non importo") << "12a" << "Utenze" << "Importo non valido.";
        QTest::newRow("migliaia storte") << "1.23,4" << "Utenze" << "Importo non valido.";
        QTest::newRow("vuoti") << "" << "" << "Inserisci un importo superiore a 0.";
        QTest::newRow("zero") << "0" << "Utenze" << "Inserisci un importo superiore a 0.";
        QTest::newRow("negativo") << "-5" << "Utenze" << "Inserisci un importo superiore a 0.";
        // "12,5" is a valid amount, so only the whitespace-only category can cause the refusal.
        QTest::newRow("categoria bianca") << "12,5" << "   " << "Inserisci una Categoria.";
        // Saved with success, and the year's report then cut its totals.
        QTest::newRow("oltre quanto il resoconto stampa") << "99999999999" << "Utenze"
                                                          << QString("L'importo massimo è € 999999,99.");
        // Refused as if it were zero, which it is not.
        QTest::newRow("tre decimali") << "0,001" << "Utenze" << QString("Inserisci al massimo due decimali (es. 12,50).");
    }
    // For each refused pair the page stays open and is not saving, and no creation command reaches
    // the server. The validation therefore happens entirely in the form.
    void importiECategorieRifiutati()
    {
        QFETCH(QString, importo);
        QFETCH(QString, categoria);
        QFETCH(QString, atteso);
        QPointer<EditorMovimentoPage> p = apri();
        compila(p, importo, categoria);
        registra(p);
        QTRY_VERIFY(mostrato(atteso));
        QVERIFY(p && !p->salvataggio());
        QVERIFY(ricevuti("aggiungi_movimento").isEmpty());
    }

    // Every form of the reader reaches the server as the same amount.
    void importiScrittiAllItaliana_data()
    {
        // Each row gives the typed amount, the text expected in the command's amount field and the
        // cents the server ends up storing.
        QTest::addColumn<QString>("importo");
        QTest::addColumn<QString>("inviato");
        QTest::addColumn<qint64>("centesimi");
        // Worked case: "1234,56" is sent as 1234.56 and stored as 123456 cents. The dot form and
        // the grouped form "1.234,56" give the same result.
        QTest::newRow("virgola") << "1234,56" << "1234.56" << 123456LL;
        QTest::newRow("punto") << "1234.56" << "1234.56" << 123456LL;
        QTest::newRow("migliaia") << "1.234,56" << "1234.56" << 123456LL;
        // A thousand euro typed the Italian way, never one euro.
        QTest::newRow("mille col punto") << "1.000" << "1000.0" << 100000LL;
        // The largest accepted amount, 999999.99, is 99999999 cents.
        QTest::newRow("il massimo") << "999.999,99" << "999999.99" << 99999999LL;
        // Trailing zeros after the cents are dropped, so "12,500" is sent as 12.5 and stored as
        // 1250 cents. In contrast, "0,001" has a non-zero third decimal and is refused by the
        // previous test.
        QTest::newRow("zeri oltre i centesimi") << "12,500" << "12.5" << 1250LL;
    }
    void importiScrittiAllItaliana()
    {
        QFETCH(QString, importo);
        QFETCH(QString, inviato);
        QFETCH(qint64, centesimi);
        QPointer<EditorMovimentoPage> p = apri();
        compila(p, importo, QStringLiteral("Utenze"));
        registra(p);
        QTRY_VERIFY(!p);
        QCOMPARE(ricevuti("aggiungi_movimento").size(), 1);
        // Field 5 of "aggiungi_movimento||year||date||category||description||amount||..." is the
        // amount. The description here is empty, but its slot still counts.
        QCOMPARE(ricevuti("aggiungi_movimento").front().section(QStringLiteral("||"), 5, 5), inviato);
        // Reads the amount the server stored back as cents, so a rounding error in either
        // direction would fail here.
        QCOMPARE(Importo::daJson(movimenti()[0], "importo").centesimi(), centesimi);
    }

    void descrizioneEArciere()
    {
        QPointer<EditorMovimentoPage> p = apri();
        tipo(p, "Entrata");
        SceltaArciere *arciere = nullptr;
        // The archer picker is polled for because it appears only once "Entrata" is chosen.
        QTRY_VERIFY((arciere = trova<SceltaArciere>(p, QString())));
        // Choosing by card number fills the text as "Name Surname (card)" and links the card to
        // the movement.
        QVERIFY(arciere->scegli(QStringLiteral("12345")));
        QCOMPARE(arciere->testo(), QStringLiteral("Mario Rossi (12345)"));
        QCOMPARE(p->tesseraCollegata(), std::optional<QString>(QStringLiteral("12345")));
        // Editing the text away from the option drops the link.
        arciere->campo()->editor()->setText(QStringLiteral("Mario Ros"));
        QCOMPARE(p->tesseraCollegata(), std::nullopt);
        QVERIFY(arciere->scegli(QStringLiteral("12345")));
        // The category is padded with spaces and the description holds a newline and a "||". In
        // the command below, the category arrives trimmed, and the newline and the "||" each
        // become a single space ("riga 1 riga 2"). A raw "||" would split the description across
        // the command's fields.
        compila(p, QStringLiteral("12,5"), QStringLiteral("  Quote  "), QStringLiteral("riga 1\nriga||2"));
        tipo(p, "Contanti");
        registra(p);
        QTRY_VERIFY(!p);
        // No date was set, so today's date in ISO form is expected. The payment method is
        // "Contanti" and the archer field carries card 12345.
        QCOMPARE(ricevuti("aggiungi_movimento").value(0),
                 QStringLiteral("aggiungi_movimento||%1||%2||Quote||riga 1 riga 2||12.5||Entrata||Contanti||12345||[]")
                     .arg(anno).arg(QDate::currentDate().toString(Qt::ISODate)));

        // "Uscita" clears the archer.
        p = apri();
        tipo(p, "Entrata");
        QTRY_VERIFY(trova<SceltaArciere>(p, QString()));
        QVERIFY(trova<SceltaArciere>(p, QString())->scegli(QStringLiteral("12345")));
        tipo(p, "Uscita");
        compila(p, QStringLiteral("3"), QStringLiteral("Varie"));
        registra(p);
        QTRY_VERIFY(!p);
        // Switching to "Uscita" after choosing an archer sends "None" for the archer.
        QVERIFY(ricevuti("aggiungi_movimento").value(1).endsWith(QStringLiteral("||Uscita||Telematico||None||[]")));
    }

    void allegatiInPacchettiEProgresso()
    {
        QPointer<EditorMovimentoPage> p = apri();
        // 196611 bytes encode to 4 × 65537 = 262148 base64 characters, four more than fit in one
        // slice, which is why this one file needs two slices.
        const QByteArray grande = motivo(196611);   // 262148 base64 characters: two slices
        p->sezioneAllegati()->aggiungi({QStringLiteral("grande.txt"), QString::fromLatin1(grande.toBase64())});
        // An empty attachment still gets a tile, as the count of two tiles shows.
        p->sezioneAllegati()->aggiungi({QStringLiteral("vuoto.txt"), QString()});
        QTRY_COMPARE(p->findChildren<QWidget *>("tesseraAllegato").size(), 2);
        compila(p, QStringLiteral("10"), QStringLiteral("Materiale"));
        // The 150 ms delay on each slice's reply gives the polling loop time to read every status
        // text.
        s.server.ritardaRisposta(QStringLiteral("carica_file_chunk"), 150);
        QStringList stati;
        registra(p);
        // The lambda records each new text of the status label and returns false, so polling
        // continues until the page closes. "!p" is evaluated first, so the lambda never runs on a
        // deleted page.
        QTRY_VERIFY_WITH_TIMEOUT(!p || ([&] {
                                     if (auto *l = trova<QLabel>(p, "statoInvio"))
                                         if (!stati.contains(l->text()))
                                             stati << l->text();
                                     return false;
                                 }()),
                                 10000);
        // The status counts both files ("file 1 di 2") even though only the first one has slices
        // to send.
        QVERIFY(stati.contains(QStringLiteral("Caricamento file 1 di 2...\n(Pacchetto 1 di 2)")));
        QVERIFY(stati.contains(QStringLiteral("Caricamento file 1 di 2...\n(Pacchetto 2 di 2)")));
        const QStringList fette = ricevuti("carica_file_chunk");
        QCOMPARE(fette.size(), 2);   // the empty file sends nothing
        const Json m = movimenti();
        const QString id = QString::number(m[0]["id_movimento"].get<qint64>());
        // A slice command carries the movement id, the year id, a stored name ending in
        // "_grande.txt", then the slice number and the total, here "1||2".
        QVERIFY(fette[0].startsWith(QStringLiteral("carica_file_chunk||%1||%2||").arg(id).arg(anno)));
        QVERIFY(fette[0].contains(QStringLiteral("_grande.txt||1||2||")));
        // paths_allegati is itself a JSON string inside the movement's JSON, so it is parsed a
        // second time. It lists one path because the empty file was not stored.
        const Json paths = Json::parse(m[0]["paths_allegati"].get<std::string>());
        QCOMPARE(paths.size(), size_t(1));
        // The accountant downloads it whole again.
        QCOMPARE(manda(QStringLiteral("scarica_allegato||") + QString::fromStdString(paths[0].get<std::string>())),
                 QString::fromLatin1(grande.toBase64()));
        // A name never uploaded under this movement returns "No".
        QCOMPARE(manda(QStringLiteral("scarica_allegato||contabilita/%1/altro.txt").arg(id)), QStringLiteral("No"));
    }

    void limiteDiVentiMegabyte()
    {
        QTemporaryDir dir;
        // Creates a file of exactly n bytes by resizing it, without writing any content, and
        // returns its full path.
        const auto scrivi = [&](const QString &nome, qint64 n) {
            QFile f(dir.filePath(nome));
            f.open(QIODevice::WriteOnly);
            f.resize(n);
            return f.fileName();
        };
        QPointer<EditorMovimentoPage> p = apri();
        // 20971520 bytes is 20 × 1048576, exactly the limit, so this file is accepted. The next
        // file is one byte larger and is refused.
        const QString giusto = scrivi(QStringLiteral("giusto.pdf"), 20971520);
        const QString troppo = scrivi(QStringLiteral("troppo.pdf"), 20971521);
        // Waits until both paths have been processed. Only the file within the limit joins the
        // pending list.
        QCoro::waitFor(p->sezioneAllegati()->aggiungiPercorsi({giusto, troppo}));
        QCOMPARE(p->sezioneAllegati()->inAttesa().size(), 1);
        QCOMPARE(p->sezioneAllegati()->inAttesa()[0].nome, QStringLiteral("giusto.pdf"));
        QTRY_VERIFY(mostrato(QStringLiteral("Il file troppo.pdf supera il limite di 20MB e non è stato aggiunto.")));
        // The refused file leaves the save button enabled.
        QTRY_VERIFY(trova<QPushButton>(p, "registraMovimento") && trova<QPushButton>(p, "registraMovimento")->isEnabled());
    }

    void annullaDuranteLaCreazione()
    {
        QPointer<EditorMovimentoPage> p = apri();
        p->sezioneAllegati()->aggiungi({QStringLiteral("a.txt"), QString::fromLatin1(QByteArray("ciao").toBase64())});
        compila(p, QStringLiteral("10"), QStringLiteral("Varie"));
        // The 300 ms delay on creation keeps the cancel button on screen while the movement is
        // being created.
        s.server.ritardaRisposta(QStringLiteral("aggiungi_movimento"), 300);
        registra(p);
        QPushButton *annulla = nullptr;
        QTRY_VERIFY((annulla = trova<QPushButton>(p, "annullaInvio")));
        // Cancelling during creation does not undo the movement the server already received. It
        // stops the uploads before any slice is sent and closes the page with a message.
        annulla->click();
        QTRY_VERIFY(!p);
        QTRY_VERIFY(mostrato(QStringLiteral("Movimento salvato, ma caricamento allegati annullato.")));
        QVERIFY(ricevuti("carica_file_chunk").isEmpty());
        QCOMPARE(movimenti().size(), size_t(1));
    }

    void guasto_rispostaPersaNonCreaDueMovimenti()
    {
        QPointer<EditorMovimentoPage> p = apri();
        compila(p, QStringLiteral("7"), QStringLiteral("Varie"));
        // The server executes the first creation, then closes the connection before replying, so
        // the movement exists but the page never gets its answer.
        s.server.chiudiDopoEsecuzione(QStringLiteral("aggiungi_movimento"), 1);
        registra(p);
        QTRY_VERIFY_WITH_TIMEOUT(!p, 15000);
        // Whatever the page does after the lost reply, the year holds exactly one movement.
        QCOMPARE(movimenti().size(), size_t(1));
    }

    void guasto_caricamentoFallitoNonRipeteIlMovimento()
    {
        QPointer<EditorMovimentoPage> p = apri();
        // Seed 1 makes this file's bytes differ from the other tests' files of the same size.
        const QByteArray grande = motivo(196611, 1);
        p->sezioneAllegati()->aggiungi({QStringLiteral("primo.txt"), QString::fromLatin1(grande.toBase64())});
        compila(p, QStringLiteral("9"), QStringLiteral("Varie"));
        // The 300 ms delay keeps the first slice waiting for its reply when the channel is
        // dropped.
        s.server.ritardaRisposta(QStringLiteral("carica_file_chunk"), 300);
        registra(p);
        // The first slice is in flight: the next one finds no channel.
        QTRY_VERIFY(!ricevuti("carica_file_chunk").isEmpty());
        // The shared pointer is kept so the same channel can be restored later. Only the global
        // reference is reset.
        std::shared_ptr<Connessione> canale = DatiGlobali::connessione;
        DatiGlobali::connessione.reset();
        QTRY_VERIFY(mostrato(QStringLiteral("Errore durante il salvataggio")));
        QVERIFY(p && !p->salvataggio());
        // After the failed upload the page stays open, is not saving, and still holds the file as
        // pending.
        QCOMPARE(p->sezioneAllegati()->inAttesa().size(), 1);   // the form keeps the file
        DatiGlobali::connessione = canale;
        s.server.ritardaRisposta(QStringLiteral("carica_file_chunk"), 0);
        // The second press runs with the channel back and no delay. The log still shows a single
        // creation, so the retry reuses the movement already made.
        registra(p);
        QTRY_VERIFY(!p);
        QCOMPARE(ricevuti("aggiungi_movimento").size(), 1);
        const Json m = movimenti();
        QCOMPARE(m.size(), size_t(1));
        const Json paths = Json::parse(m[0]["paths_allegati"].get<std::string>());
        QCOMPARE(paths.size(), size_t(1));
        // The download matches the whole original file, so every slice is stored and in order.
        QCOMPARE(manda(QStringLiteral("scarica_allegato||") + QString::fromStdString(paths[0].get<std::string>())),
                 QString::fromLatin1(grande.toBase64()));
    }

    // The server stops during the second slice of the first file: the movement stands
    // without files. Restarted, "Registra Movimento" gives that same movement the fields
    // changed meanwhile and every file.
    void guasto_serverFermatoAMetaRiprendeLoStessoMovimento()
    {
        QPointer<EditorMovimentoPage> p = apri();
        // 3 × 196608 bytes encode to 3 × 262144 base64 characters, exactly three full slices.
        const QByteArray grande = motivo(3 * 196608, 2);   // three slices
        p->sezioneAllegati()->aggiungi({QStringLiteral("grande.pdf"), QString::fromLatin1(grande.toBase64())});
        p->sezioneAllegati()->aggiungi({QStringLiteral("piccolo.txt"), QString::fromLatin1(QByteArray("ciao").toBase64())});
        p->impostaDataScelta(QDate(2025, 3, 5));
        compila(p, QStringLiteral("9"), QStringLiteral("Varie"), QStringLiteral("prima"));
        // The address is remembered so riavvia can bring the server back on it.
        const QHostAddress indirizzo = s.server.indirizzo();
        // Slice 1 and slice 2 both belong to grande.pdf, so the server stops in the middle of the
        // first file.
        const QMetaObject::Connection arresto = fermaAllaFetta(2);
        registra(p);
        QTRY_VERIFY_WITH_TIMEOUT(mostrato(QStringLiteral("Errore durante il salvataggio")), 10000);
        // Disconnected before the restart, so later slices do not stop the server again.
        disconnect(arresto);
        QVERIFY(p && !p->salvataggio());
        // The page keeps the id of the movement it created, and the retry below reuses it.
        QVERIFY(p->idMovimentoCreato());
        const qint64 id = *p->idMovimentoCreato();
        QCOMPARE(ricevuti("aggiungi_movimento").size(), 1);
        // Both files are still pending: grande.pdf did not finish and piccolo.txt was never
        // started.
        QCOMPARE(p->sezioneAllegati()->inAttesa().size(), 2);

        // Changed while the server is away.
        tipo(p, "Entrata");
        QTRY_VERIFY(trova<SceltaArciere>(p, QString()));
        QVERIFY(trova<SceltaArciere>(p, QString())->scegli(QStringLiteral("12345")));
        tipo(p, "Contanti");
        p->impostaDataScelta(QDate(2025, 3, 6));
        compila(p, QStringLiteral("12,5"), QStringLiteral("Quote"), QStringLiteral("dopo"));
        QString errore;
        QVERIFY2(riavvia(indirizzo, &errore), qPrintable(errore));
        // Clearing the log here makes the checks below cover only what the retry sends.
        s.server.svuotaComandiRicevuti();
        registra(p);
        QTRY_VERIFY_WITH_TIMEOUT(!p, 10000);
        QTRY_VERIFY(mostrato(QStringLiteral("Registrazione salvata con successo!")));
        QVERIFY(esito.finita() && esito.valore() == QVariant(true));
        QVERIFY(ricevuti("aggiungi_movimento").isEmpty());
        // Instead of a second creation, the retry sends the changed fields to the existing id:
        // date, category, description, amount, type, method and archer. This command has no
        // attachment field.
        QCOMPARE(ricevuti("modifica_dettagli_movimento"),
                 QStringList{QStringLiteral("modifica_dettagli_movimento||%1||2025-03-06||Quote||dopo||12.5||Entrata"
                                            "||Contanti||12345").arg(id)});
        const Json m = movimenti();
        QCOMPARE(m.size(), size_t(1));
        QCOMPARE(m[0]["id_movimento"].get<qint64>(), id);
        QVERIFY(QString::fromStdString(m[0]["data_movimento"].get<std::string>()).startsWith(QStringLiteral("2025-03-06")));
        QCOMPARE(m[0]["nome_categoria"].get<std::string>(), std::string("Quote"));
        QCOMPARE(m[0]["descrizione"].get<std::string>(), std::string("dopo"));
        QCOMPARE(m[0]["tipo_movimento"].get<std::string>(), std::string("Entrata"));
        QCOMPARE(m[0]["metodo_pagamento"].get<std::string>(), std::string("Contanti"));
        QCOMPARE(m[0]["tessera_arciere"].get<std::string>(), std::string("12345"));
        QCOMPARE(Importo::daJson(m[0], "importo").centesimi(), 1250LL);
        const Json paths = Json::parse(m[0]["paths_allegati"].get<std::string>());
        // Both files are stored after the retry, in the order they were added.
        QCOMPARE(paths.size(), size_t(2));
        QVERIFY(QString::fromStdString(paths[0].get<std::string>()).endsWith(QStringLiteral("_grande.pdf")));
        QVERIFY(QString::fromStdString(paths[1].get<std::string>()).endsWith(QStringLiteral("_piccolo.txt")));
        QCOMPARE(manda(QStringLiteral("scarica_allegato||") + QString::fromStdString(paths[0].get<std::string>())),
                 QString::fromLatin1(grande.toBase64()));
    }

    // Leaving after a failed upload asks: "Annulla" stays, "Tieni" keeps the movement
    // without the missing files, "Elimina" deletes it on the server.
    void lasciareDopoUnCaricamentoFallitoChiede_data()
    {
        QTest::addColumn<QString>("scelta");
        QTest::newRow("annulla") << "Annulla";
        QTest::newRow("tieni") << "Tieni";
        QTest::newRow("elimina") << "Elimina";
    }
    void lasciareDopoUnCaricamentoFallitoChiede()
    {
        QFETCH(QString, scelta);
        QPointer<EditorMovimentoPage> p = apri();
        // The server stops in the middle of the second file, which it then drops.
        p->sezioneAllegati()->aggiungi({QStringLiteral("primo.txt"), QString::fromLatin1(QByteArray("uno").toBase64())});
        // The files are 3 bytes, 196611 bytes (two slices) and 3 bytes. Slice 1 is all of
        // primo.txt and slice 2 is the first of secondo.txt, so fermaAllaFetta(2) leaves primo
        // stored and secondo and terzo pending.
        p->sezioneAllegati()->aggiungi({QStringLiteral("secondo.txt"), QString::fromLatin1(motivo(196611).toBase64())});
        p->sezioneAllegati()->aggiungi({QStringLiteral("terzo.txt"), QString::fromLatin1(QByteArray("tre").toBase64())});
        compila(p, QStringLiteral("4"), QStringLiteral("Varie"));
        const QHostAddress indirizzo = s.server.indirizzo();
        const QMetaObject::Connection arresto = fermaAllaFetta(2);
        registra(p);
        QTRY_VERIFY_WITH_TIMEOUT(mostrato(QStringLiteral("Errore durante il salvataggio")), 10000);
        disconnect(arresto);
        QVERIFY(p && p->idMovimentoCreato());
        const qint64 id = *p->idMovimentoCreato();
        // The two pending files are the "2 allegati" counted in the dialog's text below.
        QCOMPARE(p->sezioneAllegati()->inAttesa().size(), 2);
        QString errore;
        QVERIFY2(riavvia(indirizzo, &errore), qPrintable(errore));
        // The log is cleared after the restart, so any slice re-sent by one of the three choices
        // would show up below.
        s.server.svuotaComandiRicevuti();

        const auto domanda = [&] { return trova<tk::Dialogo>(s.finestra.get(), "dialogoMovimentoIncompleto"); };
        // Going back with files still pending asks first: the dialog appears and the editor stays
        // on top of the stack.
        s.navigatore->indietro();
        QTRY_VERIFY(domanda());
        // The editor is still the navigator's top page while the dialog is open.
        QCOMPARE(s.navigatore->cima(), p.data());
        QCOMPARE(domanda()->etichettaTitolo()->text(), QStringLiteral("Movimento incompleto"));
        QStringList testi;
        for (QLabel *l : domanda()->findChildren<QLabel *>())
            testi << l->text();
        QVERIFY2(testi.contains(QStringLiteral("Il movimento è già registrato, ma 2 allegati non sono stati caricati."
                                               " Vuoi tenerlo senza gli allegati mancanti o eliminarlo?")),
                 qPrintable(testi.join('|')));
        if (scelta == QLatin1String("Annulla"))
            schermata(QStringLiteral("editor_incompleto"));
        // Clicks the dialog action whose text equals the chosen label.
        const auto premi = [&](const QString &testo) {
            for (QPushButton *b : domanda()->azioni())
                if (b->text() == testo)
                    b->click();
        };
        premi(scelta);
        // With "Annulla" the editor stays, its result is unset, and the next back asks again.
        if (scelta == QLatin1String("Annulla")) {
            QTRY_VERIFY(!domanda());
            QCOMPARE(s.navigatore->cima(), p.data());
            QVERIFY(!esito.finita());
            // Asked again on the next back.
            s.navigatore->indietro();
            QTRY_VERIFY(domanda());
            premi(QStringLiteral("Annulla"));
            QTRY_VERIFY(!domanda());
            QVERIFY(p);
        } else {
            QTRY_VERIFY(!p);
            // "Tieni" and "Elimina" both close the page with the result true.
            QVERIFY(esito.finita() && esito.valore() == QVariant(true));   // the year reloads
        }
        const Json m = movimenti();
        // None of the three choices re-sends a slice.
        QVERIFY(ricevuti("carica_file_chunk").isEmpty());
        if (scelta == QLatin1String("Elimina")) {
            // "Elimina" sends one delete for the created id, and the year ends empty.
            QCOMPARE(ricevuti("elimina_movimento"), QStringList{QStringLiteral("elimina_movimento||%1").arg(id)});
            QTRY_VERIFY(mostrato(QStringLiteral("Movimento eliminato.")));
            QCOMPARE(m.size(), size_t(0));
            return;
        }
        QCOMPARE(m.size(), size_t(1));
        const Json paths = Json::parse(m[0]["paths_allegati"].get<std::string>());
        QCOMPARE(paths.size(), size_t(1));
        // With "Tieni" the movement keeps only the file that was fully uploaded before the stop.
        QVERIFY(QString::fromStdString(paths[0].get<std::string>()).endsWith(QStringLiteral("_primo.txt")));
    }

    // Leaving while a file is sent: the slice in flight completes, no further one goes,
    // and the movement stands for the year to show.
    void indietroDuranteIlCaricamentoNonMandaAltreFette()
    {
        QPointer<EditorMovimentoPage> p = apri();
        p->sezioneAllegati()->aggiungi({QStringLiteral("grande.txt"), QString::fromLatin1(motivo(3 * 196608).toBase64())});
        compila(p, QStringLiteral("6"), QStringLiteral("Varie"));
        // The 200 ms delay keeps the first slice in flight when the back press arrives.
        s.server.ritardaRisposta(QStringLiteral("carica_file_chunk"), 200);
        registra(p);
        QTRY_COMPARE(ricevuti("carica_file_chunk").size(), 1);
        s.navigatore->indietro();
        // No dialog appears while an upload is still running.
        QVERIFY(!trova<tk::Dialogo>(s.finestra.get(), "dialogoMovimentoIncompleto"));
        QTRY_VERIFY(esito.finita());
        // This command waits for the slice in flight; a further slice would go before it.
        QCOMPARE(movimenti().size(), size_t(1));
        // Still one slice: leaving stopped the upload after the slice that was in flight.
        QCOMPARE(ricevuti("carica_file_chunk").size(), 1);
        QCOMPARE(esito.valore(), QVariant(true));
        QTRY_VERIFY(!p);
    }

    void schermate()
    {
        // Screenshots are optional, so without the variable the test is skipped rather than
        // failed.
        if (qEnvironmentVariableIsEmpty("SAETTIX_SCHERMATE"))
            QSKIP("SAETTIX_SCHERMATE not set");
        QPointer<EditorMovimentoPage> p = apri();
        QTRY_VERIFY(trova<QPushButton>(p, "registraMovimento"));
        schermata(QStringLiteral("editor_uscita"));
        tipo(p, "Entrata");
        QTRY_VERIFY(trova<SceltaArciere>(p, QString()));
        trova<SceltaArciere>(p, QString())->scegli(QStringLiteral("12345"));
        compila(p, QStringLiteral("35,50"), QStringLiteral("Quote"), QStringLiteral("Quota annuale"));
        // A two-coloured image saved as JPEG, so the receipt's tile has real picture content to
        // show.
        QImage img(800, 600, QImage::Format_RGB32);
        img.fill(QColor(0x64, 0xB5, 0xF6));
        QPainter(&img).fillRect(0, 300, 800, 300, QColor(0x43, 0xA0, 0x47));
        QByteArray jpg;
        QBuffer b(&jpg);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "JPG");
        p->sezioneAllegati()->aggiungi({QStringLiteral("Scontrino.jpg"), QString::fromLatin1(jpg.toBase64())});
        p->sezioneAllegati()->aggiungi({QStringLiteral("Fattura luce marzo.pdf"), QStringLiteral("JVBERg==")});
        p->sezioneAllegati()->aggiungi({QStringLiteral("Verbale.docx"), QStringLiteral("UEsDBA==")});
        QTRY_COMPARE(p->findChildren<QWidget *>("tesseraAllegato").size(), 3);
        schermata(QStringLiteral("editor_entrata"));
        // The 2000 ms delay holds the upload status on screen long enough for the screenshot. The
        // cancel button then closes the page.
        s.server.ritardaRisposta(QStringLiteral("carica_file_chunk"), 2000);
        registra(p);
        QTRY_VERIFY(trova<QLabel>(p, "statoInvio")
                    && trova<QLabel>(p, "statoInvio")->text().startsWith(QStringLiteral("Caricamento file")));
        schermata(QStringLiteral("editor_caricamento"));
        trova<QPushButton>(p, "annullaInvio")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!p, 5000);
    }

    void dettaglioModificaSenzaCambi()
    {
        // Seeds a movement directly on the server with a time of day, 5000 cents, a description
        // containing "||" and the text "null" as the archer.
        s.server.aggiungiMovimentoContabile(anno, QStringLiteral("2025-03-05 14:30:00"), QStringLiteral("Entrata"),
                                            QStringLiteral("Telematico"), 5000, QStringLiteral("Quote"),
                                            QStringLiteral("a||b"), QStringLiteral("null"));
        auto m = std::make_shared<Json>(movimenti()[0]);
        const qint64 id = (*m)["id_movimento"].get<qint64>();
        auto *p = new VisualizzaMovimentoPage(m, std::nullopt);
        QPointer<VisualizzaMovimentoPage> pagina = p;
        s.navigatore->push(p);
        QTRY_VERIFY(trova<QLabel>(p, "importoMovimento"));
        // 5000 cents show as "+ € 50,00": a sign for the type, a space, the euro sign and a comma
        // before the cents.
        QCOMPARE(trova<QLabel>(p, "importoMovimento")->text(), QStringLiteral("+ € 50,00"));
        QTRY_VERIFY(trova<QLabel>(p, "nessunAllegato"));
        // No archer row is shown, so the text "null" does not count as a card.
        QVERIFY(!trova<QLabel>(p, "valoreQuota Arciere"));   // "null" is no archer

        p->apriModificaDatiBase();
        tk::Dialogo *d = nullptr;
        QTRY_VERIFY((d = trova<tk::Dialogo>(s.finestra.get(), "dialogoModificaMovimento")));
        // The dialog shows the date as dd/MM/yyyy and drops the time of day. The amount shows
        // without decimals as "50", and the "||" of the description shows as a space.
        QCOMPARE(d->findChild<QPushButton *>("dataMovimento")->text(), QStringLiteral("05/03/2025"));
        QCOMPARE(d->findChild<tk::CampoTesto *>("importoModifica")->testo(), QStringLiteral("50"));
        QCOMPARE(d->findChild<QPlainTextEdit *>("descrizioneModifica")->toPlainText(), QStringLiteral("a b"));
        QCOMPARE(d->findChild<SceltaArciere *>()->tessera(), std::nullopt);
        schermata(QStringLiteral("dialogo_modifica"));
        s.server.svuotaComandiRicevuti();
        // Saving unchanged fields still sends one update: the ISO date without time, the amount as
        // 50.0 and "None" for the missing archer.
        d->findChild<QPushButton *>("salvaModifiche")->click();
        QTRY_VERIFY(!trova<tk::Dialogo>(s.finestra.get(), "dialogoModificaMovimento"));
        QCOMPARE(ricevuti("modifica_dettagli_movimento"),
                 QStringList{QStringLiteral("modifica_dettagli_movimento||%1||2025-03-05||Quote||a b||50.0||Entrata||Telematico||None").arg(id)});
        QTRY_COMPARE(prova::testoVisibile<QLabel>(p, "importoMovimento"), QStringLiteral("+ € 50,00"));
        QTRY_VERIFY(mostrato(QStringLiteral("Movimento aggiornato!")));
        // Saving marks the detail page as modified.
        QVERIFY(p->modificato());

        // An amount that does not read stays in the dialog and sends nothing.
        p->apriModificaDatiBase();
        QTRY_VERIFY((d = trova<tk::Dialogo>(s.finestra.get(), "dialogoModificaMovimento")));
        // "abc" does not read as an amount, so the dialog stays open and sends nothing.
        d->findChild<tk::CampoTesto *>("importoModifica")->impostaTesto(QStringLiteral("abc"));
        s.server.svuotaComandiRicevuti();
        d->findChild<QPushButton *>("salvaModifiche")->click();
        QTRY_VERIFY(mostrato(QStringLiteral("Importo non valido.")));
        QVERIFY(trova<tk::Dialogo>(s.finestra.get(), "dialogoModificaMovimento"));
        QVERIFY(ricevuti("modifica_dettagli_movimento").isEmpty());
        // The same text as the new movement reads it, thousands grouped.
        d->findChild<tk::CampoTesto *>("importoModifica")->impostaTesto(QStringLiteral("1.234,56"));
        d->findChild<QPushButton *>("salvaModifiche")->click();
        QTRY_VERIFY(!trova<tk::Dialogo>(s.finestra.get(), "dialogoModificaMovimento"));
        QCOMPARE(ricevuti("modifica_dettagli_movimento").size(), 1);
        // Fields: command, id, date, category, description, amount. Field 5 holds "1234.56", the
        // same text the new-movement editor sends for "1.234,56".
        QCOMPARE(ricevuti("modifica_dettagli_movimento").front().section(QStringLiteral("||"), 5, 5),
                 QStringLiteral("1234.56"));
    }

    // The edit dialog used to send what the server refuses and show only "Operazione
    // rifiutata dal server.": it says why, as the new movement's editor does, and sends nothing.
    void guasto_modificaDelDettaglioDiceIlPerche_data()
    {
        QTest::addColumn<QString>("importo");
        QTest::addColumn<QString>("categoria");
        QTest::addColumn<QString>("atteso");
        QTest::newRow("negativo") << "-5" << "Quote" << "Inserisci un importo superiore a 0.";
        QTest::newRow("zero") << "0" << "Quote" << "Inserisci un importo superiore a 0.";
        // A 22-digit amount and one million ("1.000.000") both go over the 999999,99 limit and
        // give the maximum message.
        QTest::newRow("ventidue cifre") << "1234567890123456789012" << "Quote" << "L'importo massimo è € 999999,99.";
        QTest::newRow("oltre il massimo") << "1.000.000" << "Quote" << "L'importo massimo è € 999999,99.";
        QTest::newRow("tre decimali") << "0,001" << "Quote" << "Inserisci al massimo due decimali (es. 12,50).";
        QTest::newRow("categoria vuota") << "12,5" << " " << "Inserisci una Categoria.";
    }
    void guasto_modificaDelDettaglioDiceIlPerche()
    {
        QFETCH(QString, importo);
        QFETCH(QString, categoria);
        QFETCH(QString, atteso);
        // Seeds an "Uscita" of 5000 cents. The test takes the year's last listed movement as the
        // one just seeded.
        s.server.aggiungiMovimentoContabile(anno, QStringLiteral("2025-03-05"), QStringLiteral("Uscita"),
                                            QStringLiteral("Contanti"), 5000, QStringLiteral("Quote"),
                                            QStringLiteral("x"), QString());
        auto m = std::make_shared<Json>(movimenti().back());
        auto *p = new VisualizzaMovimentoPage(m, std::nullopt);
        s.navigatore->push(p);
        QTRY_VERIFY(trova<QLabel>(p, "importoMovimento"));
        p->apriModificaDatiBase();
        tk::Dialogo *d = nullptr;
        QTRY_VERIFY((d = trova<tk::Dialogo>(s.finestra.get(), "dialogoModificaMovimento")));
        d->findChild<tk::CampoTesto *>("importoModifica")->impostaTesto(importo);
        auto *campoCategoria = d->findChild<tk::CampoTesto *>("categoriaModifica");
        QVERIFY(campoCategoria);
        campoCategoria->impostaTesto(categoria);
        s.server.svuotaComandiRicevuti();
        d->findChild<QPushButton *>("salvaModifiche")->click();
        QTRY_VERIFY(mostrato(atteso));
        // For each row the dialog stays open and no update reaches the server.
        QVERIFY(trova<tk::Dialogo>(s.finestra.get(), "dialogoModificaMovimento"));
        QVERIFY(ricevuti("modifica_dettagli_movimento").isEmpty());
        QPointer<tk::Dialogo> aperto = d;
        // Closing through the dialog's own "Annulla" action leaves no dialog over the next test.
        prova::azione(d, "Annulla")->click();
        QTRY_VERIFY(!aperto);
    }

    // The detail used to print the amount as received ("- €1.0"): now as every screen does.
    void guasto_importoDelDettaglioComeStampato_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<qint64>("centesimi");
        QTest::addColumn<QString>("atteso");
        // 100 cents as an expense print as "- € 1,00". 123456 cents as income print as "+ €
        // 1234,56", with no thousands separator.
        QTest::newRow("uscita di un euro") << "Uscita" << 100LL << "- € 1,00";
        QTest::newRow("entrata con centesimi") << "Entrata" << 123456LL << "+ € 1234,56";
    }
    void guasto_importoDelDettaglioComeStampato()
    {
        QFETCH(QString, tipo);
        QFETCH(qint64, centesimi);
        QFETCH(QString, atteso);
        s.server.aggiungiMovimentoContabile(anno, QStringLiteral("2025-04-01"), tipo, QStringLiteral("Contanti"), centesimi,
                                            QStringLiteral("Stampa"));
        Json scelto;
        // The seeded movement is found by its category "Stampa", not by its position in the list.
        for (const Json &m : movimenti())
            if (m.value("nome_categoria", Json()) == "Stampa")
                scelto = m;
        auto *p = new VisualizzaMovimentoPage(std::make_shared<Json>(scelto), std::nullopt);
        s.navigatore->push(p);
        QTRY_COMPARE(prova::testoVisibile<QLabel>(p, "importoMovimento"), atteso);
        // Deleted here too; cleanup would also remove it.
        manda(QStringLiteral("elimina_movimento||%1").arg(scelto["id_movimento"].get<qint64>()));
    }

    // The archers of both movement pages come through the one loader; a list that does
    // not load says so instead of leaving the suggestions silently empty.
    void arcieriNonCaricatiLoDicono_data()
    {
        QTest::addColumn<bool>("dettaglio");
        QTest::newRow("Registra Movimento") << false;
        QTest::newRow("Dettaglio Movimento") << true;
    }
    void arcieriNonCaricatiLoDicono()
    {
        QFETCH(bool, dettaglio);
        // The fixed reply to "get_tessere" is JSON that does not parse, so the archer list fails
        // to load.
        s.server.rispostaFissa(QStringLiteral("get_tessere"), QStringLiteral("[[\"rotto\""));
        if (dettaglio)
            s.navigatore->push(new VisualizzaMovimentoPage(std::make_shared<Json>(Json::object()), std::nullopt));
        else
            s.navigatore->push(new EditorMovimentoPage(anno));
        QTRY_VERIFY(mostrato(QStringLiteral("Impossibile caricare gli arcieri.")));
        // The fixed reply is cleared so later tests get the real archer list.
        s.server.rispostaFissa(QStringLiteral("get_tessere"), std::nullopt);
    }

    void dettaglioAllegatiEliminati()
    {
        // Creating a movement through the raw command returns its id, which the uploads below use.
        const QString id = manda(QStringLiteral("aggiungi_movimento||%1||2025-03-05||Varie||x||5.0||Uscita||Contanti||None||[]").arg(anno));
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        QByteArray jpg;
        QBuffer b(&jpg);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "JPG");
        // Each attachment goes up as a single slice ("1||1") under a name with a numeric prefix.
        QCOMPARE(manda(QStringLiteral("carica_file_chunk||%1||%2||1700000000000_Scontrino_cassa.jpg||1||1||%3")
                           .arg(id).arg(anno).arg(QString::fromLatin1(jpg.toBase64()))), QStringLiteral("ok"));
        QCOMPARE(manda(QStringLiteral("carica_file_chunk||%1||%2||1700000000001_Fattura.docx||1||1||UEsDBA==")
                           .arg(id).arg(anno)), QStringLiteral("ok"));
        auto m = std::make_shared<Json>(movimenti()[0]);
        // The 300 ms delay on downloads keeps the attachment section busy when the detail opens.
        s.server.ritardaRisposta(QStringLiteral("scarica_allegato"), 300);
        auto *p = new VisualizzaMovimentoPage(m, std::nullopt);
        QPointer<VisualizzaMovimentoPage> pagina = p;
        s.navigatore->push(p);
        QTRY_VERIFY(p->sezioneAllegati()->occupata());
        // The back action is refused while the section is busy, so the page survives and a waiting
        // message is shown.
        tk::azioneIndietro(p);   // busy: the back action is refused
        QVERIFY(pagina);
        QTRY_VERIFY(mostrato(QStringLiteral("Attendi il completamento del caricamento...")));
        QTRY_VERIFY_WITH_TIMEOUT(!p->sezioneAllegati()->occupata(), 5000);
        s.server.ritardaRisposta(QStringLiteral("scarica_allegato"), 0);
        // Both attachments are listed, but only the non-image tile has a name label. The numeric
        // prefix is dropped from the shown name.
        QCOMPARE(p->sezioneAllegati()->elenco().size(), 2);
        QTRY_COMPARE(p->findChildren<QWidget *>("tesseraAllegato").size(), 2);
        QStringList nomi;
        for (QLabel *l : p->findChildren<QLabel *>("nomeAllegato"))
            nomi << l->text();
        QCOMPARE(nomi, QStringList{QStringLiteral("Fattura.docx")});
        trova<QPushButton>(p, "gestisciAllegati")->click();
        QTRY_VERIFY(trova<QPushButton>(p, "scegliAllegato"));
        schermata(QStringLiteral("dettaglio_gestione"));
        // Iterates over a copy because each deletion changes the section's list.
        for (const VoceAllegato &v : QList<VoceAllegato>(p->sezioneAllegati()->elenco()))
            QCoro::waitFor(p->sezioneAllegati()->elimina(v.path));
        QTRY_VERIFY(trova<QLabel>(p, "nessunAllegato"));
        QVERIFY(p->modificato());
        // After deleting every file, both the page and the server list no attachments, and the
        // page counts as modified.
        QCOMPARE(Json::parse(movimenti()[0]["paths_allegati"].get<std::string>()).size(), size_t(0));
    }

    // An attachment the system cannot open says so with the movement's own texts: no
    // program for the type (orange, with the extension), the temporary file not written (red).
    void dettaglioAperturaNonRiuscita_data()
    {
        QTest::addColumn<QString>("nome");
        QTest::addColumn<bool>("scrivibile");
        QTest::addColumn<QString>("atteso");
        QTest::addColumn<tk::TipoMessaggio>("tipo");
        QTest::newRow("nessun programma") << "Fattura.docx" << true
                                          << "Impossibile aprire: Installa un'app compatibile con docx"
                                          << tk::TipoMessaggio::Avviso;
        QTest::newRow("tipo non aperto") << "setup.exe" << true
                                         << "Impossibile aprire: Installa un'app compatibile con exe"
                                         << tk::TipoMessaggio::Avviso;
        QTest::newRow("file non scritto") << "Fattura.docx" << false << "Errore durante l'apertura."
                                          << tk::TipoMessaggio::Errore;
    }
    void dettaglioAperturaNonRiuscita()
    {
        QFETCH(QString, nome);
        QFETCH(bool, scrivibile);
        QFETCH(QString, atteso);
        QFETCH(tk::TipoMessaggio, tipo);
        const QString id = manda(QStringLiteral("aggiungi_movimento||%1||2025-03-05||Varie||x||5.0||Uscita||Contanti||None||[]").arg(anno));
        // Stores one small attachment under the row's name as a single slice.
        QCOMPARE(manda(QStringLiteral("carica_file_chunk||%1||%2||1700000000001_%3||1||1||UEsDBA==").arg(id).arg(anno).arg(nome)),
                 QStringLiteral("ok"));
        // A temporary folder of this test; the file's place taken by a folder when it may not be written.
        QTemporaryDir temporanea;
        const QByteArray tmpPrima = qgetenv("TMPDIR");
        qputenv("TMPDIR", temporanea.path().toUtf8());
        if (!scrivibile)
            QVERIFY(QDir().mkpath(QDir(allegati::cartellaTemporanea()).filePath(nome)));
        int aperti = 0;
        // The system launcher channel is replaced for this scope with one that counts calls and
        // always fails.
        tk::SostituzioneCanale c(QStringLiteral("saettix/url_launcher"),
                                 [&](const QString &, const QVariantMap &) -> QCoro::Task<tk::RisultatoCanale> {
                                     ++aperti;
                                     co_return tk::RisultatoCanale::fallimento("nessuna app");
                                 });
        auto *p = new VisualizzaMovimentoPage(std::make_shared<Json>(movimenti()[0]), std::nullopt);
        s.navigatore->push(p);
        QTRY_VERIFY_WITH_TIMEOUT(!p->sezioneAllegati()->occupata(), 5000);
        QCOMPARE(p->sezioneAllegati()->elenco().size(), 1);
        QCoro::waitFor(p->sezioneAllegati()->apri(0));
        // Restored once the open has finished.
        qputenv("TMPDIR", tmpPrima);
        QTRY_VERIFY(mostrato(atteso));
        // Checks the message's kind (warning or error) as well as its text.
        for (auto *b : s.finestra->findChildren<tk::BarraMessaggio *>())
            if (b->isVisible() && b->testo() == atteso)
                QCOMPARE(b->tipo(), tipo);
        // The launcher is reached only for a ".docx" file that was written. A ".exe" never reaches
        // it, and neither does a file that could not be written.
        QCOMPARE(aperti, scrivibile && nome.endsWith(QLatin1String(".docx")) ? 1 : 0);
    }

    // "Scatta" in the editor and in the detail's file management goes through the camera
    // picker: a picture becomes a tile (editor) or an uploaded attachment (detail);
    // nothing taken changes nothing.
    void scattaUsaLaFotocamera()
    {
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::darkBlue);
        QByteArray jpg;
        QBuffer b(&jpg);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "JPG");
        {
            // An empty optional is a camera that returns no picture: one call, and nothing is
            // added.
            fotocamera::Sostituzione nessuna(std::optional<QByteArray>{});
            QPointer<EditorMovimentoPage> p = apri();
            trova<QPushButton>(p, "scattaAllegato")->click();
            QTRY_COMPARE(nessuna.chiamate(), 1);
            QVERIFY(p->sezioneAllegati()->inAttesa().isEmpty());
            s.navigatore->chiudiFinoAlPrimo();
        }
        {
            // With a picture, the editor adds one pending file named "Foto_Scattata_..." and one
            // tile.
            fotocamera::Sostituzione foto(jpg);
            QPointer<EditorMovimentoPage> p = apri();
            trova<QPushButton>(p, "scattaAllegato")->click();
            QTRY_COMPARE(p->sezioneAllegati()->inAttesa().size(), 1);
            QCOMPARE(foto.chiamate(), 1);
            QVERIFY(p->sezioneAllegati()->inAttesa()[0].nome.startsWith(QStringLiteral("Foto_Scattata_")));
            QTRY_COMPARE(p->findChildren<QWidget *>("tesseraAllegato").size(), 1);
            s.navigatore->chiudiFinoAlPrimo();
        }
        const QString id = manda(QStringLiteral("aggiungi_movimento||%1||2025-03-05||Varie||x||5.0||Uscita||Contanti||None||[]").arg(anno));
        auto m = std::make_shared<Json>(movimenti()[0]);
        // On the detail page the picture is uploaded at once under "contabilita/<id>/".
        fotocamera::Sostituzione foto(jpg);
        auto *p = new VisualizzaMovimentoPage(m, std::nullopt);
        s.navigatore->push(p);
        QTRY_VERIFY(trova<QPushButton>(p, "gestisciAllegati"));
        QTRY_VERIFY(!p->sezioneAllegati()->occupata());
        trova<QPushButton>(p, "gestisciAllegati")->click();
        QTRY_VERIFY(trova<QPushButton>(p, "scattaAllegato"));
        trova<QPushButton>(p, "scattaAllegato")->click();
        QTRY_VERIFY_WITH_TIMEOUT(mostrato(QStringLiteral("Foto scattata e aggiunta!")), 5000);
        QCOMPARE(foto.chiamate(), 1);
        const Json paths = Json::parse(movimenti()[0]["paths_allegati"].get<std::string>());
        QCOMPARE(paths.size(), size_t(1));
        QVERIFY(QString::fromStdString(paths[0].get<std::string>()).contains(QStringLiteral("_Foto_Scattata_")));
        QVERIFY(QString::fromStdString(paths[0].get<std::string>()).startsWith(QStringLiteral("contabilita/") + id + '/'));
    }

    void rispostaZeroTieneIlModulo()
    {
        QPointer<EditorMovimentoPage> p = apri();
        compila(p, QStringLiteral("5"), QStringLiteral("Varie"));
        // The creation returns "0", which the page reads as a failure: it keeps no movement id and
        // leaves the form as typed.
        s.server.rispostaFissa(QStringLiteral("aggiungi_movimento"), QStringLiteral("0"));
        registra(p);
        QTRY_VERIFY(mostrato(QStringLiteral("Errore durante il salvataggio")));
        QVERIFY(p && !p->idMovimentoCreato());
        QCOMPARE(p->findChild<tk::CampoTesto *>("campoImporto")->testo(), QStringLiteral("5"));
    }

    // Last: the keyboard walk leaves the window's focus and activation as a user would.
    // Tab follows the form from the top: the back arrow first, then the chosen segment
    // of each selector (the arrows move the choice), the amount and the date, the
    // category, the description, the attachments' commands and the save button.
    void ordineTab()
    {
        QPointer<EditorMovimentoPage> p = apri();
        QVERIFY(p);
        // The page takes focus when opened, so the tab walk starts from its top.
        QTRY_COMPARE(p->window()->focusWidget(), static_cast<QWidget *>(p.data()));
        QStringList atteso = {"tkIndietro", "segmentoUscita", "segmentoTelematico", "campoImporto", "boxData",
                              "campoCategoria", "campoDescrizione", "scattaAllegato", "scegliAllegato",
                              "registraMovimento"};
        // The tab walk must visit these object names in exactly this order.
        QCOMPARE(prova::giroTab().join(' '), atteso.join(' '));
    }

    // Each field's label stands right above its field as drawn: on a narrow and on a
    // full-HD window, in both themes, with no category, with a long list of them, and
    // after a live theme change. The labels' boxes touched their fields all along: on a
    // tall window the form took a share of the spare height and its labels drew their
    // text in the middle of it, some 20 px above the field.
    void etichetteAccantoAiCampi_data()
    {
        QTest::addColumn<QSize>("dimensione");
        QTest::addColumn<bool>("scuro");
        QTest::addColumn<int>("categorie");
        QTest::addColumn<bool>("dalVivo");   // opened in the other theme, switched while shown
        QTest::newRow("420, chiaro") << QSize(420, 760) << false << 0 << false;
        QTest::newRow("1920, chiaro") << QSize(1920, 1080) << false << 0 << false;
        QTest::newRow("1920, scuro") << QSize(1920, 1080) << true << 0 << false;
        QTest::newRow("1920, scuro, 3 categorie") << QSize(1920, 1080) << true << 3 << false;
        QTest::newRow("1920, scuro, 80 categorie") << QSize(1920, 1080) << true << 80 << false;
        QTest::newRow("1920, scuro dal vivo, 80 categorie") << QSize(1920, 1080) << true << 80 << true;
        QTest::newRow("1280, chiaro dal vivo") << QSize(1280, 720) << false << 3 << true;
    }
    void etichetteAccantoAiCampi()
    {
        QFETCH(QSize, dimensione);
        QFETCH(bool, scuro);
        QFETCH(int, categorie);
        QFETCH(bool, dalVivo);
        // Seeds one movement for each extra category, so the completer's list grows by that many
        // rows. Each creation must not return "no".
        for (int i = 0; i < categorie; ++i)
            QVERIFY(manda(QStringLiteral("aggiungi_movimento||%1||2025-03-01||Categoria di spesa numero %2||x||1.0||Uscita"
                                         "||Contanti||None||[]")
                              .arg(anno)
                              .arg(i))
                        != QLatin1String("no"));
        const auto applica = [](bool s) {
            tk::GestoreTema::istanza().applica(s ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
        };
        const QSize prima = s.finestra->size();
        s.finestra->resize(dimensione);
        // In a live row the page opens in the opposite theme and is switched while it is shown.
        applica(dalVivo ? !scuro : scuro);
        QPointer<EditorMovimentoPage> p = apri();
        QVERIFY(p);
        if (categorie > 0)
            QTRY_COMPARE(p->findChild<QCompleter *>()->model()->rowCount(), 8 + categorie);   // after the seeded ones
        tipo(p, "Entrata");
        // "Entrata" adds the archer field, which is measured with the other fields.
        QTRY_VERIFY(trova<QWidget>(p, "campoArciere"));
        if (dalVivo)
            applica(scuro);
        QTRY_VERIFY(prova::animazioniFerme(s.finestra.get()));   // the page as shown, not its slide's picture
        QStringList distanze;
        bool vicine = true;
        for (const char *nome : {"campoImporto", "campoCategoria", "campoArciere"}) {
            auto *c = trova<tk::CampoTesto>(p, nome);
            QVERIFY2(c, nome);
            // From the lowest row of the label's text, read from the pixels above the field.
            const int distanza = prova::spazioSopra(prova::comeMostrato(c), c->editor()->y());
            QVERIFY2(distanza >= 0, nome);
            distanze << QStringLiteral("%1: %2 px").arg(nome).arg(distanza);
            vicine = vicine && distanza <= 8;
        }
        // On failure, every field's distance is printed.
        QVERIFY2(vicine, qPrintable(distanze.join(", ")));
        schermata(QStringLiteral("editor_movimento_%1%2").arg(dimensione.width()).arg(categorie ? "_categorie" : ""));
        // The light theme and the window's previous size are restored for the following rows.
        applica(false);
        s.finestra->resize(prima);
    }
};

// Creates the application and runs the private slots in declaration order, which is why ordineTab
// and etichetteAccantoAiCampi come last.
QTEST_MAIN(TestEditorMovimento)
#include "tst_editor.moc"
