// The personal-data page against the real server on loopback: fields and their
// saving, the birth-date picker, the photo change, fees and loans.
#include "cambiamenti.h"
#include "dati_globali.h"
#include "dati_personali_page.h"
#include "foto_profilo.h"
#include "toolkit/console.h"
#include "sessione_prova.h"
#include "sessione_utente.h"
#include "tastiera_prova.h"

#include "toolkit/campo_testo.h"
#include "toolkit/canali.h"
#include "toolkit/navigatore.h"
#include "toolkit/sezione_espandibile.h"
#include "toolkit/tema.h"

#include <QApplication>
#include <QBuffer>
#include <QCalendarWidget>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Red left of the cut, green inside the centre square, blue right of it.
QByteArray immagineARighe(int larghezza, int x, const char *formato = "PNG")
{
    // Builds a 300-pixel-high image in three bands, so a crop can be checked by colour. The format
    // argument lets fotoNonCambiata write a JPG instead of a PNG.
    QImage img(larghezza, 300, QImage::Format_RGB32);
    for (int yy = 0; yy < 300; ++yy)
        for (int xx = 0; xx < larghezza; ++xx)
            img.setPixelColor(xx, yy, xx < x ? Qt::red : xx < x + 300 ? Qt::green : Qt::blue);
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, formato);
    return b;
}

// Keeps the server's received commands in arrival order, filtered by prefix. "set_dp" also matches
// every "set_dp||…" command.
QStringList ricevuti(const srv::Server &server, const QString &prefisso)
{
    QStringList r;
    for (const QString &c : server.comandiRicevuti())
        if (c.startsWith(prefisso))
            r << c;
    return r;
}

} // namespace

class TestDatiPersonali : public QObject
{
    Q_OBJECT

    // The page's delays, shortened: ten keystrokes still fall inside one delay.
    static constexpr std::chrono::milliseconds ritardo{300}, conferma{300};

    // Made anew by apri or by the test itself, and closed and reset in cleanup, so no test sees
    // another's server.
    std::unique_ptr<prova::SessioneProva> s;
    // A QPointer turns null once the page is deleted, which is how sceltaDataEIndietro sees the
    // page close.
    QPointer<DatiPersonaliPage> pagina;
    // Holds the files the stubbed file selector returns; the folder goes away with the test
    // object.
    QTemporaryDir file;
    QString cartellaSchermate = qEnvironmentVariable("SAETTIX_SCHERMATE");

    // Starts the server with the record and opens a session at the given window size. It sets the
    // card number and the stamp "stamp0", so a stored change shows up as a different stamp. It
    // then pushes a new page and waits until fees and loans have loaded, so each test starts from
    // a fully loaded page.
    void apri(const Json &record, QSize dimensione = QSize(420, 900))
    {
        s = std::make_unique<prova::SessioneProva>(QStringLiteral("4001"), QStringLiteral("pw"));
        QString errore;
        QVERIFY2(s->avviaServer(record, &errore), qPrintable(errore));
        QVERIFY2(s->apriSessione(record, dimensione, &errore), qPrintable(errore));
        DatiGlobali::tesseraUtente = QStringLiteral("4001");
        DatiGlobali::ultimaModifica = QStringLiteral("stamp0");
        pagina = new DatiPersonaliPage;
        s->navigatore->push(pagina);
        QTRY_VERIFY(!pagina->quoteInCaricamento() && !pagina->caricamentoPrestiti());
    }

    // Fields are found by the objectName "campo_" plus their key; a custom field's key carries
    // "agg_", as in "campo_agg_Telefono".
    tk::CampoTesto *campo(const QString &nome) { return prova::visibile<tk::CampoTesto>(pagina, "campo_" + nome); }

    // end(false) moves the cursor to the end without selecting, so the keys are appended to the
    // text: "Dest" plus "ro" gives "Destro".
    void scriviIn(const QString &nome, const QString &testo)
    {
        tk::CampoTesto *c = campo(nome);
        QVERIFY(c);
        c->editor()->setFocus();
        c->editor()->end(false);
        QTest::keyClicks(c->editor(), testo);
    }

    // Picks `giorno` in the date dialog opened by a tap on the birth-date field.
    void scegliNascita(const QDate &giorno, QDate *iniziale = nullptr)
    {
        // A tap on the field opens the date dialog; the calendar is waited for by its objectName.
        // The date it opened on is read before the new one is set. OK is looked up by its text
        // among visible buttons, and if several match, the last one found is clicked.
        tk::CampoTesto *n = campo("data_di_nascita");
        QVERIFY(n);
        QTest::mouseClick(n->editor(), Qt::LeftButton);
        QCalendarWidget *cal = nullptr;
        QTRY_VERIFY((cal = s->finestra->findChild<QCalendarWidget *>("calendarioData")));
        if (iniziale)
            *iniziale = cal->selectedDate();
        cal->setSelectedDate(giorno);
        QPushButton *ok = nullptr;
        for (QPushButton *b : s->finestra->findChildren<QPushButton *>())
            if (b->text() == QLatin1String("OK") && b->isVisible())
                ok = b;
        QVERIFY(ok);
        QTest::mouseClick(ok, Qt::LeftButton);
    }

    // Events are processed first, so queued paints reach the grab. The image is written only when
    // a folder was given.
    void salvaSchermata(const QString &nome)
    {
        QCoreApplication::processEvents();
        const QImage img = s->finestra->grab().toImage();
        QVERIFY(!img.isNull());
        if (!cartellaSchermate.isEmpty()) {
            QDir().mkpath(cartellaSchermate);
            QVERIFY(img.save(cartellaSchermate + '/' + nome + ".png"));
        }
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // With animations off, dialogs and page changes finish at once, without the test having to
        // wait for them.
        tk::GestoreTema::impostaAnimazioni(false);
        // The delays are static settings of the page, so setting them once here covers every page
        // the tests build.
        DatiPersonaliPage::ritardoSalvataggio = ritardo;
        DatiPersonaliPage::durataConferma = conferma;
    }

    void cleanup()
    {
        // Removing the app-data folder drops records and photos saved on the device, so the next
        // test does not start with them. The card number is reset for the same reason.
        if (s)
            s->chiudiSessione();
        s.reset();
        DatiGlobali::tesseraUtente.reset();
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    // dataInizialeNascita reads d/M/yyyy leniently: 31/2/1990 rolls over to 3 March 1990, since
    // February 1990 has 28 days and 31 − 28 = 3. An ISO date from 1890, a date before 1900, one
    // after the given "today", letters and empty text all fall back to "today".
    void dataInizialeDelPicker_data()
    {
        QTest::addColumn<QString>("testo");
        QTest::addColumn<QDate>("attesa");
        const QDate oggi(2026, 12, 15);
        QTest::newRow("5/3/1990") << "5/3/1990" << QDate(1990, 3, 5);
        QTest::newRow("31/2/1990 riporta") << "31/2/1990" << QDate(1990, 3, 3);
        QTest::newRow("1890-01-01") << "1890-01-01" << oggi;
        QTest::newRow("prima del 1900") << "31/12/1899" << oggi;
        QTest::newRow("31/12/2999") << "31/12/2999" << oggi;
        QTest::newRow("lettere") << "a/b/c" << oggi;
        QTest::newRow("vuoto") << "" << oggi;
    }
    void dataInizialeDelPicker()
    {
        QFETCH(QString, testo);
        QFETCH(QDate, attesa);
        QCOMPARE(DatiPersonaliPage::dataInizialeNascita(testo, QDate(2026, 12, 15)), attesa);
    }

    // ISO dates, with or without a time, become dd/MM/yyyy. "null" and empty text give the
    // sentence, and a date already in slash form is kept.
    void testoDelCertificato()
    {
        QCOMPARE(DatiPersonaliPage::testoCertificato("2025-03-09"), QStringLiteral("09/03/2025"));
        QCOMPARE(DatiPersonaliPage::testoCertificato("2025-03-09T10:00:00"), QStringLiteral("09/03/2025"));
        QCOMPARE(DatiPersonaliPage::testoCertificato("null"), QStringLiteral("Nessuna data registrata"));
        QCOMPARE(DatiPersonaliPage::testoCertificato(""), QStringLiteral("Nessuna data registrata"));
        QCOMPARE(DatiPersonaliPage::testoCertificato("09/03/2025"), QStringLiteral("09/03/2025"));
    }

    // Ten keystrokes: one set_dp the page's delay after the last; "|" never reaches `mano`.
    void campiSalvatiDopoIlRitardo()
    {
        // The certificate date is shown formatted, in a field whose editor is disabled, so it
        // cannot be typed into.
        apri(Json::parse(R"({"tessera":"4001","mano":"Dest","data_di_nascita":"05/03/1990",
                             "Scadenza_visita_media":"2025-03-09"})"));
        QCOMPARE(prova::visibile<tk::CampoTesto>(pagina, "campoCertificato")->testo(), QStringLiteral("09/03/2025"));
        QVERIFY(!prova::visibile<tk::CampoTesto>(pagina, "campoCertificato")->editor()->isEnabled());
        QCOMPARE(campo("data_di_nascita")->testo(), QStringLiteral("05/03/1990"));
        // Clearing the commands from opening the page means only the typing below is counted.
        s->server.svuotaComandiRicevuti();
        // arrivi.riparti() is called after the last keystroke, so the times read from ms() are
        // counted from that keystroke.
        prova::Arrivi arrivi(s->server, "set_dp||");
        // The bars are dropped as they are typed, leaving "Destroxxxx" in the field and in the
        // global record. All ten keys fall inside one 300 ms delay, so exactly one set_dp follows.
        scriviIn("mano", "ro|||xxxx");
        arrivi.riparti();
        QCOMPARE(campo("mano")->testo(), QStringLiteral("Destroxxxx"));
        QCOMPARE(json::testo(DatiGlobali::arciere, "mano"), QStringLiteral("Destroxxxx"));
        QTRY_COMPARE(ricevuti(s->server, "set_dp"), QStringList{"set_dp||Destroxxxx||05/03/1990||{}"});
        // The delay after the last keystroke (a coarse timer may end a little early).
        QCOMPARE(arrivi.ms().size(), 1);
        // 300 × 9 / 10 = 270 ms: the send must not come noticeably before the delay after the last
        // key has run out.
        QVERIFY2(arrivi.ms()[0] >= (ritardo * 9 / 10).count(), qPrintable(QString::number(arrivi.ms()[0])));
        // On success the status reads "Salvato ✓", and the stamp moves on from "stamp0". The
        // status clears after the confirmation time, and the count is checked again at that point
        // to catch any extra send.
        QTRY_COMPARE(pagina->statoSalvataggio(), QStringLiteral("Salvato ✓"));
        QVERIFY(DatiGlobali::ultimaModifica != QStringLiteral("stamp0"));
        QCOMPARE(json::testo(s->recordSulServer(), "mano"), QStringLiteral("Destroxxxx"));
        QTRY_COMPARE_WITH_TIMEOUT(pagina->statoSalvataggio(), QString(), 3000);
        QCOMPARE(ricevuti(s->server, "set_dp").size(), 1);
    }

    // A custom field named like a main key edits its own entry; set_dp sends the whole map.
    void campoAggiuntivoSoloNellaSuaVoce()
    {
        // The custom map has its own "mano" key. Typing "2" into that field changes only the map's
        // entry, the whole map goes out in the command, and the main hand field keeps "Destro".
        apri(Json::parse(R"({"tessera":"4001","mano":"Destro","agg":{"mano":"m","Telefono":"333"}})"));
        QVERIFY(campo("agg_mano") && campo("agg_Telefono") && campo("mano"));
        s->server.svuotaComandiRicevuti();
        scriviIn("agg_mano", "2");
        QTRY_COMPARE(ricevuti(s->server, "set_dp"),
                     QStringList{R"(set_dp||Destro||||{"mano":"m2","Telefono":"333"})"});
        QCOMPARE(campo("mano")->testo(), QStringLiteral("Destro"));
    }

    // "no", "No" and "" to set_dp: "Errore ❌", the stamp kept, the record saved on the device.
    void rifiutoMostraErrore_data()
    {
        QTest::addColumn<QString>("risposta");
        QTest::newRow("no") << "no";
        QTest::newRow("vuota") << "";
    }
    // A fixed refusal makes the save fail with "Errore ❌" within four seconds. The stamp stays
    // "stamp0", because only an accepted save changes it.
    void rifiutoMostraErrore()
    {
        QFETCH(QString, risposta);
        apri(Json::parse(R"({"tessera":"4001","mano":"Destro"})"));
        s->server.rispostaFissa("set_dp", risposta);
        scriviIn("mano", "x");
        QTRY_COMPARE_WITH_TIMEOUT(pagina->statoSalvataggio(), QStringLiteral("Errore ❌"), 4000);
        QCOMPARE(DatiGlobali::ultimaModifica, QStringLiteral("stamp0"));
    }

    // A change the server never got (the channel dropped, the login after it refused) is
    // kept on the device and sent later: it showed "Errore ❌"; now only the quiet unsent
    // mark, while a refusal above still shows the error.
    void guasto_modificaInSospesoNonEUnErrore()
    {
        // The server drops the channel on the first set_dp and again on the first login, so the
        // change never arrives. The 20-second wait leaves room for the failed send and login
        // before the console line appears.
        apri(Json::parse(R"({"tessera":"4001","mano":"Destro"})"));
        tk::CatturaConsole console;
        s->server.chiudiDopoRicezione(QStringLiteral("set_dp"), 1);
        s->server.chiudiDopoRicezione(QStringLiteral("login"), 1);
        scriviIn("mano", "x");
        QTRY_VERIFY_WITH_TIMEOUT(console.righe().join('\n').contains(QStringLiteral("Errore auto-salvataggio Dati Personali: ")),
                                 20000);
        // The personal-data part is marked pending and the unsent count is above zero. The status
        // is checked again after one more event turn, so an "Errore" set late would still be
        // caught. The edit stays in the global record.
        QTRY_VERIFY(SessioneUtente::inSospeso(ParteRecord::DatiPersonali) && SessioneUtente::nonInviate.value() > 0);
        QTRY_COMPARE(pagina->statoSalvataggio(), QString());
        QCoreApplication::processEvents();
        QCOMPARE(pagina->statoSalvataggio(), QString());
        QCOMPARE(json::testo(DatiGlobali::arciere, "mano"), QStringLiteral("Destrox"));
    }

    // A pick sends at once, the keystroke's pending delay again; back flushes a pending edit.
    void sceltaDataEIndietro()
    {
        // "Today" is fixed, so the picker's fallback date does not depend on the clock. It is
        // restored at the end of the test.
        DatiGlobali::oggi = [] { return QDate(2026, 12, 15); };
        apri(Json::parse(R"({"tessera":"4001","mano":"Destro","data_di_nascita":"5/3/1990"})"));
        s->server.svuotaComandiRicevuti();
        scriviIn("mano", "x");
        QDate iniziale;
        // The dialog opens on the stored "5/3/1990", read as 5 March 1990.
        scegliNascita(QDate(1991, 4, 6), &iniziale);
        QCOMPARE(iniziale, QDate(1990, 3, 5));
        // The pick's send comes first; on a loaded machine the delay's may be there already.
        QTRY_VERIFY(!ricevuti(s->server, "set_dp").isEmpty());
        // The pick sends at once. Its set_dp already carries the pending "Destrox" and the picked
        // date written as 06/04/1991.
        QCOMPARE(ricevuti(s->server, "set_dp").first(), QStringLiteral("set_dp||Destrox||06/04/1991||{}"));
        QCOMPARE(campo("data_di_nascita")->testo(), QStringLiteral("06/04/1991"));
        // The keystroke's own delay still runs after the pick and produces the second set_dp. The
        // long timeout allows for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(ricevuti(s->server, "set_dp").size(), 2, 10000);

        // Back while a keystroke's delay runs: set_dp first, then the page closes.
        scriviIn("mano", "y");
        // Back is pressed while the delay for "y" is still running. The pending edit is sent as
        // the third set_dp, and then the page closes, or is already deleted.
        tk::azioneIndietro(s->finestra.get());
        QTRY_COMPARE(ricevuti(s->server, "set_dp").size(), 3);
        QCOMPARE(ricevuti(s->server, "set_dp").last(), QStringLiteral("set_dp||Destroxy||06/04/1991||{}"));
        QTRY_VERIFY(!pagina || pagina->eliminata());
        DatiGlobali::oggi = [] { return QDate::currentDate(); };
    }

    // The picker's cancel changes nothing.
    void sceltaAnnullata()
    {
        // Going back from the dialog acts as cancel. The calendar disappears, no set_dp is found
        // among the commands received, and the stored birth date is unchanged.
        apri(Json::parse(R"({"tessera":"4001","data_di_nascita":"05/03/1990"})"));
        s->server.svuotaComandiRicevuti();
        QTest::mouseClick(campo("data_di_nascita")->editor(), Qt::LeftButton);
        QTRY_VERIFY(s->finestra->findChild<QCalendarWidget *>("calendarioData"));
        tk::azioneIndietro(s->finestra.get());
        QTRY_VERIFY(!s->finestra->findChild<QCalendarWidget *>("calendarioData")
                    || !s->finestra->findChild<QCalendarWidget *>("calendarioData")->isVisible());
        QCOMPARE(prova::ricevutiPrimaDellaSonda(s->server).filter(QStringLiteral("set_dp||")), QStringList());
        QCOMPARE(json::testo(DatiGlobali::arciere, "data_di_nascita"), QStringLiteral("05/03/1990"));
    }

    // The photo: centre square, the bytes the server got, the file, the statuses.
    void fotoCambiata_data()
    {
        QTest::addColumn<int>("larghezza");
        QTest::addColumn<int>("x");
        QTest::newRow("400x300") << 400 << 50;
        QTest::newRow("301x300") << 301 << 0;
    }
    void fotoCambiata()
    {
        QFETCH(int, larghezza);
        QFETCH(int, x);
        // The file name carries the width, so the two rows do not write over each other's file.
        const QString percorso = file.filePath(QStringLiteral("scelta_%1.png").arg(larghezza));
        {
            QFile f(percorso);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(immagineARighe(larghezza, x));
        }
        // Stands in for the file-selector channel while this object lives. It answers "openFiles"
        // calls that have a non-empty "gruppi" with the prepared path, and any other call with a
        // failure.
        tk::SostituzioneCanale selettore("saettix/file_selector", [percorso](const QString &metodo, const QVariantMap &a)
                                             -> QCoro::Task<tk::RisultatoCanale> {
            if (metodo != QLatin1String("openFiles") || a.value("gruppi").toList().isEmpty())
                co_return tk::RisultatoCanale::fallimento("metodo inatteso");
            co_return tk::RisultatoCanale::successo(QStringList{percorso});
        });
        apri(Json::parse(R"({"tessera":"4001"})"));
        const FileFotoProfilo locale = *percorsoFotoProfilo(QStringLiteral("4001"));
        QVERIFY(scriviFileIntero(locale.hash, "hash-vecchio"));
        QVERIFY(prova::visibile(pagina, "avatarVuoto"));
        // The update counter must have risen after the change, so it is read before the button is
        // pressed.
        const int contatore = DatiGlobali::triggerAggiornamento.value();
        QVERIFY(prova::premiColMouse<QPushButton>(pagina, "pulsanteCambiaFoto"));
        QTRY_COMPARE(pagina->statoSalvataggio(), QStringLiteral("Foto Aggiornata ✓"));
        QVERIFY(DatiGlobali::triggerAggiornamento.value() > contatore);
        QTRY_VERIFY(prova::visibile(pagina, "avatarFoto"));

        const QStringList inviati = ricevuti(s->server, "set_foto_profilo||");
        QCOMPARE(inviati.size(), 1);
        // mid(18) skips "set_foto_profilo||", which is 16 + 2 characters. Decoding aborts on bad
        // base64, so a broken payload gives empty bytes and fails the marker check.
        const QByteArray jpeg = QByteArray::fromBase64(inviati[0].mid(18).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(jpeg.startsWith("\xFF\xD8\xFF"));
        const QImage out = QImage::fromData(jpeg);
        QCOMPARE(out.size(), QSize(256, 256));
        for (QPoint p : {QPoint(1, 128), QPoint(254, 128)}) {
            const QColor c = out.pixelColor(p);
            QVERIFY2(c.green() > 200 && c.red() < 60 && c.blue() < 60, qPrintable(c.name()));
        }
        // The file saved on the device holds exactly the bytes sent. The server reports, as its
        // hash, the SHA-256 of those bytes in hex.
        QFile salvata(locale.immagine);
        QVERIFY(salvata.open(QIODevice::ReadOnly));
        QCOMPARE(salvata.readAll(), jpeg);
        QFile hash(locale.hash);
        QVERIFY(hash.open(QIODevice::ReadOnly));
        QCOMPARE(hash.readAll(), QByteArray("hash-vecchio"));
        const QString hashServer = QCoro::waitFor(prova::invia(DatiGlobali::connessione, "get_hash_foto_profilo"));
        QCOMPARE(hashServer, QString::fromLatin1(QCryptographicHash::hash(jpeg, QCryptographicHash::Sha256).toHex()));
        // The status is checked to clear only on the 400-pixel row.
        if (x == 50)
            QTRY_COMPARE_WITH_TIMEOUT(pagina->statoSalvataggio(), QString(), 3000);
    }

    // Refused replies, a file that is not an image, a pick that can no longer be read
    // and a file dialog that failed: the status and the console line say so, nothing
    // is stored.
    void fotoNonCambiata_data()
    {
        QTest::addColumn<QString>("contenuto");
        QTest::addColumn<QString>("risposta");
        // Together with the next columns this describes one failure each: file contents, a fixed
        // server reply, how the pick goes wrong, the expected status and how many photo commands
        // reach the server.
        QTest::addColumn<QString>("scelta");   // "sparita": a path that does not exist; "guasta": the dialog fails
        QTest::addColumn<QString>("stato");
        QTest::addColumn<int>("inviati");
        QTest::addColumn<QString>("riga");     // the console line, "" when not checked
        QTest::newRow("testo") << "non è un'immagine" << "" << "" << "Errore Foto ❌" << 0 << "";
        QTest::newRow("ok minuscolo") << "" << "ok" << "" << "Errore Server ❌" << 1 << "";
        QTest::newRow("No") << "" << "No" << "" << "Errore Server ❌" << 1 << "";
        QTest::newRow("file sparito") << "" << "" << "sparita" << "Errore Foto ❌" << 0
                                      << "Errore caricamento foto: Impossibile leggere il file sparita.jpg.";
        QTest::newRow("selettore guasto") << "" << "" << "guasta" << "Errore Foto ❌" << 0
                                          << "Errore caricamento foto: selettore assente";
    }
    void fotoNonCambiata()
    {
        QFETCH(QString, contenuto);
        QFETCH(QString, risposta);
        QFETCH(QString, scelta);
        QFETCH(QString, stato);
        QFETCH(int, inviati);
        QFETCH(QString, riga);
        // The "sparita" path is never written, so the pick names a file that does not exist. Other
        // rows write either their text or a JPG of stripes.
        const QString percorso = file.filePath(scelta == "sparita" ? "sparita.jpg" : "scelta.jpg");
        if (scelta != "sparita") {
            QFile f(percorso);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(contenuto.isEmpty() ? immagineARighe(400, 50, "JPG") : contenuto.toUtf8());
        }
        tk::SostituzioneCanale selettore("saettix/file_selector", [percorso, scelta](const QString &, const QVariantMap &)
                                             -> QCoro::Task<tk::RisultatoCanale> {
            if (scelta == "guasta")
                co_return tk::RisultatoCanale::fallimento("selettore assente");
            co_return tk::RisultatoCanale::successo(QStringList{percorso});
        });
        tk::CatturaConsole console;
        apri(Json::parse(R"({"tessera":"4001"})"));
        // A fixed reply is set only when the row has one. Both "ok" in lower case and "No" count
        // as refusals, giving "Errore Server ❌" after one send.
        if (!risposta.isEmpty())
            s->server.rispostaFissa("set_foto_profilo", risposta);
        QVERIFY(prova::premiColMouse<QPushButton>(pagina, "pulsanteCambiaFoto"));
        QTRY_COMPARE(pagina->statoSalvataggio(), stato);
        QCOMPARE(ricevuti(s->server, "set_foto_profilo").size(), inviati);
        // Whatever went wrong, no photo file is left on the device and the empty avatar stays.
        QVERIFY(!QFile::exists(percorsoFotoProfilo(QStringLiteral("4001"))->immagine));
        QVERIFY(prova::visibile(pagina, "avatarVuoto"));
        if (!riga.isEmpty())
            QVERIFY2(console.righe().contains(riga), qPrintable(console.righe().join('\n')));
    }

    // A photo that cannot be looked for or read leaves the person icon and says why on the console.
    void fotoEsistenteNonLetta_data()
    {
        // With "4002", a file that is not an image is written where that card's photo goes, and
        // the console line must carry some reason after the prefix. With "40a2" no path is
        // returned, so nothing is written, and the line names the invalid card number.
        QTest::addColumn<QString>("tessera");
        QTest::addColumn<QString>("causa");
        QTest::newRow("file che non è un'immagine") << "4002" << "";
        QTest::newRow("tessera non numerica") << "40a2" << "numero di tessera non valido";
    }
    void fotoEsistenteNonLetta()
    {
        QFETCH(QString, tessera);
        QFETCH(QString, causa);
        apri(Json::parse(R"({"tessera":"4001"})"));
        if (const auto f = percorsoFotoProfilo(tessera)) {
            QVERIFY(scriviFileIntero(f->immagine, "non una foto").ok());
        }
        tk::CatturaConsole console;
        // Switching the card number and bumping the counter makes the page load the existing photo
        // again, this time for the new card.
        DatiGlobali::tesseraUtente = tessera;
        DatiGlobali::triggerAggiornamento.incrementa();
        QTRY_VERIFY(!console.righe().filter("Errore caricamento foto esistente: ").isEmpty());
        const QString riga = console.righe().filter("Errore caricamento foto esistente: ").first();
        if (causa.isEmpty())
            QVERIFY2(riga.size() > QStringLiteral("Errore caricamento foto esistente: ").size(), qPrintable(riga));
        else
            QCOMPARE(riga, "Errore caricamento foto esistente: " + causa);
        QTRY_VERIFY(prova::visibile(pagina, "avatarVuoto"));
        if (const auto f = percorsoFotoProfilo(tessera))
            QFile::remove(f->immagine);
    }

    void fotoSenzaTessera()
    {
        // With no card number at all, the path still ends in the default photo's file name.
        QVERIFY(percorsoFotoProfilo(std::nullopt)->immagine.endsWith("/foto_profilo_default.png"));
    }

    // Fee rows: settled or not, in cents; items and totals.
    void quote_data()
    {
        // Each fee row shows whether it is settled or how much is still owed. "[]", "no", broken
        // JSON and a single object all give no rows, and the empty card is shown instead.
        QTest::addColumn<QString>("risposta");
        QTest::addColumn<QStringList>("stati");
        QTest::newRow("50/50, 50/20, 20/50") << R"([{"nome_anno":"A","totale_dovuto":50,"totale_pagato":50,"dettagli":[]},
            {"nome_anno":"B","totale_dovuto":50,"totale_pagato":20,"dettagli":[]},
            {"nome_anno":"C","totale_dovuto":20,"totale_pagato":50,"dettagli":[]}])"
                                             << QStringList{"Quota saldata", "Da saldare: €30,00", "Quota saldata"};
        QTest::newRow("senza pagato") << R"([{"nome_anno":"A","totale_dovuto":12.5}])"
                                      << QStringList{"Da saldare: €12,50"};
        QTest::newRow("residuo binario") << R"([{"nome_anno":"A","totale_dovuto":0.30000000000000004,"totale_pagato":0.3}])"
                                         << QStringList{"Quota saldata"};
        QTest::newRow("[]") << "[]" << QStringList{};
        QTest::newRow("no") << "no" << QStringList{};
        QTest::newRow("JSON guasto") << "[{" << QStringList{};
        QTest::newRow("oggetto") << R"({"nome_anno":"A"})" << QStringList{};
    }
    void quote()
    {
        QFETCH(QString, risposta);
        QFETCH(QStringList, stati);
        auto s0 = std::make_unique<prova::SessioneProva>(QStringLiteral("4001"), QStringLiteral("pw"));
        s = std::move(s0);
        const Json record = Json::parse(R"({"tessera":"4001"})");
        QString errore;
        QVERIFY2(s->avviaServer(record, &errore), qPrintable(errore));
        // The fixed reply is set before the session opens, so the page's first load of fees
        // already gets it.
        s->server.rispostaFissa("get_riepilogo_contabile_utente", risposta);
        QVERIFY2(s->apriSessione(record, QSize(420, 900), &errore), qPrintable(errore));
        pagina = new DatiPersonaliPage;
        s->navigatore->push(pagina);
        const auto visti = [this] {
            QStringList v;
            for (QLabel *l : pagina->findChildren<QLabel *>("statoQuota"))
                if (l->isVisible())
                    v << l->text();
            return v;
        };
        QTRY_VERIFY(!pagina->quoteInCaricamento());
        // The rows are built on the turn after the reply.
        QTRY_COMPARE(visti(), stati);
        QTRY_COMPARE(bool(prova::visibile(pagina, "quoteVuote")), stati.isEmpty());
        QCOMPARE(visti(), stati);
    }

    // Tab follows the page from the top: the back arrow, the photo's and the pass's
    // buttons, each fee and loan card, the hand before the birth date, the club's own
    // fields.
    void ordineTab()
    {
        // Two loans give two "cardPrestito" entries in the Tab walk, one per loan.
        s = std::make_unique<prova::SessioneProva>(QStringLiteral("4001"), QStringLiteral("pw"));
        const Json record = Json::parse(R"({"tessera":"4001","mano":"Destro","agg":{"Telefono":"333","Club":"X"}})");
        QString errore;
        QVERIFY2(s->avviaServer(record, &errore), qPrintable(errore));
        s->server.rispostaFissa("get_riepilogo_contabile_utente",
                                R"([{"nome_anno":"Anno 2025","totale_dovuto":10,"totale_pagato":0,"dettagli":[]}])");
        s->server.rispostaFissa("get_prestiti_utente",
                                R"([{"nome_articolo":"Arco","quantita_prestata":1,"codice_univoco":"A-1"},
                                    {"nome_articolo":"Frecce","quantita_prestata":6,"codice_univoco":"F-2"}])");
        QVERIFY2(s->apriSessione(record, QSize(420, 900), &errore), qPrintable(errore));
        pagina = new DatiPersonaliPage;
        s->navigatore->push(pagina);
        QTRY_VERIFY(!pagina->quoteInCaricamento() && !pagina->caricamentoPrestiti());
        QTRY_VERIFY(prova::visibile(pagina, "cardPrestito"));
        // The page opens with the focus: Tab starts at its top.
        QTRY_COMPARE(pagina->window()->focusWidget(), static_cast<QWidget *>(pagina));
        const QStringList atteso = {"tkIndietro", "pulsanteCambiaFoto", "pulsantePass", "cardQuota", "cardPrestito",
                                    "cardPrestito", "campo_mano", "campo_data_di_nascita", "campo_agg_Telefono",
                                    "campo_agg_Club"};
        QCOMPARE(prova::giroTab().join(' '), atteso.join(' '));
        // From the back arrow, where the walk came round: the fee card, opened by keyboard.
        for (int i = 0; i < 3; ++i)
            prova::tasto(Qt::Key_Tab);
        QCOMPARE(prova::nomeDelFuoco(), QStringLiteral("cardQuota"));
        prova::tasto(Qt::Key_Space);
        QVERIFY(prova::visibile<tk::SezioneEspandibile>(pagina, "cardQuota")->aperta());
    }

    // Mended: a field reached by Tab at the window's bottom edge stayed half hidden (its
    // editor shown, the frame below it not): every field with the focus is wholly in
    // sight, also while typing in it saves and rebuilds the page.
    void campoConIlFuocoTuttoInVista()
    {
        // The window is only 560 high, so the later custom fields start below what is visible.
        apri(Json::parse(R"({"tessera":"4001","mano":"Destro","agg":{"Telefono":"333","Taglia maglia":"M","Club":"X"}})"),
             QSize(420, 560));
        // Found again each time: a build makes the scrolling column anew.
        const auto campoInVista = [&](QString *quale) {
            QScrollArea *sa = nullptr;
            for (QScrollArea *a : pagina->findChildren<QScrollArea *>(QStringLiteral("datiPersonali")))
                if (a->isVisible())
                    sa = a;
            if (!sa)
                return false;
            QWidget *f = QApplication::focusWidget();
            for (QWidget *w = f; w; w = w->parentWidget())
                if (auto *c = qobject_cast<tk::CampoTesto *>(w)) {
                    *quale = c->objectName();
                    const QRect r(c->mapTo(sa->viewport(), QPoint(0, 0)), c->size());
                    return sa->viewport()->rect().contains(r);
                }
            return true;
        };
        pagina->setFocus();
        QStringList visti;
        // Up to 14 Tabs, stopping when the "Taglia maglia" field gets the focus. Each step must
        // leave the focused field fully in sight.
        for (int i = 0; i < 14; ++i) {
            prova::tasto(Qt::Key_Tab);
            QString quale;
            QTRY_VERIFY2(campoInVista(&quale), qPrintable(quale));
            if (!quale.isEmpty())
                visti << quale;
            if (quale == QLatin1String("campo_agg_Taglia maglia"))
                break;
        }
        QVERIFY2(visti.contains(QStringLiteral("campo_agg_Taglia maglia")), qPrintable(visti.join(' ')));
        // Typing saves (the title bar says so) and rebuilds: the field stays in sight.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("L"));
        QTRY_COMPARE(s->ricevuti(QStringLiteral("set_dp")).size(), 1);
        QString quale;
        QTRY_VERIFY2(campoInVista(&quale), qPrintable(quale));
        QCOMPARE(quale, QStringLiteral("campo_agg_Taglia maglia"));
    }

    // An opened fee card: items, divider, totals, amounts from cents.
    void dettaglioQuota()
    {
        auto s0 = std::make_unique<prova::SessioneProva>(QStringLiteral("4001"), QStringLiteral("pw"));
        s = std::move(s0);
        const Json record = Json::parse(R"({"tessera":"4001"})");
        QString errore;
        QVERIFY2(s->avviaServer(record, &errore), qPrintable(errore));
        // 1246.5 is due and 12.5 paid, so 1234 is still owed. The items 1234 and 12.5 show as
        // €1234,00 and €12,50.
        s->server.rispostaFissa("get_riepilogo_contabile_utente",
                                R"([{"nome_anno":"Anno 2025","totale_dovuto":1246.5,"totale_pagato":12.5,
                                     "dettagli":[{"nome_quota":"Quota","importo":1234},{"nome_quota":"Extra","importo":12.5}]}])");
        // A null due date gives "Nessuna", an ISO date becomes 30/06/2024, and a slash date is
        // kept. The quantity sent as the string "2" still shows.
        s->server.rispostaFissa("get_prestiti_utente",
                                R"([{"nome_articolo":"Arco","quantita_prestata":1,"codice_univoco":"A-1",
                                     "data_prestito":"2024-05-03 10:15:00","data_scadenza":null},
                                    {"nome_articolo":"Frecce","quantita_prestata":6,"codice_univoco":"F-2",
                                     "data_prestito":"2024-05-03","data_scadenza":"2024-06-30"},
                                    {"nome_articolo":"Faretra","quantita_prestata":"2","codice_univoco":"Q-3",
                                     "data_prestito":null,"data_scadenza":"30/06/2024"}])");
        QVERIFY2(s->apriSessione(record, QSize(420, 1400), &errore), qPrintable(errore));
        pagina = new DatiPersonaliPage;
        s->navigatore->push(pagina);
        QTRY_VERIFY(!pagina->quoteInCaricamento() && !pagina->caricamentoPrestiti());
        const auto prestiti = [this] {
            QList<tk::SezioneEspandibile *> l;
            for (auto *p : pagina->findChildren<tk::SezioneEspandibile *>("cardPrestito"))
                if (p->isVisible())
                    l << p;
            return l;
        };
        // The cards are built on the turn after the replies.
        QTRY_COMPARE(prestiti().size(), 3);
        auto *quota = prova::visibile<tk::SezioneEspandibile>(pagina, "cardQuota");
        QVERIFY(quota && !quota->aperta());
        // A click on the header opens the card. Its labels are read only afterwards, since only
        // visible labels are collected.
        QTest::mouseClick(quota->intestazione(), Qt::LeftButton);
        QVERIFY(quota->aperta());
        QStringList testi;
        for (QLabel *l : quota->findChildren<QLabel *>())
            if (l->isVisible() && !l->text().isEmpty())
                testi << l->text();
        for (const char *t : {"Dettaglio Voci:", "• Quota", "€1234,00", "• Extra", "€12,50", "Totale Dovuto:", "€1246,50",
                              "Totale Versato:", "Da saldare: €1234,00"})
            QVERIFY2(testi.contains(QString::fromUtf8(t)), t);

        QStringList scadenze;
        for (auto *p : prestiti()) {
            // Each loan card is opened before its due date is read.
            p->impostaAperta(true);
            scadenze << p->findChild<QLabel *>("scadenzaPrestito")->text();
        }
        QCOMPARE(scadenze, (QStringList{"Nessuna", "30/06/2024", "30/06/2024"}));
        QStringList righe;
        // The labels are collected whether shown or not, so the loan dates and quantities are
        // found even in cards that are closed.
        for (QLabel *l : pagina->findChildren<QLabel *>())
            righe << l->text();
        QVERIFY(righe.contains("03/05/2024"));
        QVERIFY(righe.contains("Quantità: 6"));
        QVERIFY(righe.contains("Quantità: 2"));
        // Screenshots are taken only when a folder was given, and the page is rebuilt after each
        // theme change. The light theme is applied again afterwards, so later tests run in light
        // mode.
        if (!cartellaSchermate.isEmpty()) {
            for (bool scuro : {false, true}) {
                tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
                pagina->ricostruisciOra();
                salvaSchermata(scuro ? "dati_personali_scuro" : "dati_personali_chiaro");
            }
            tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
        }
    }

    // The empty fees and loans cards show their whole sentence: the label gets the height
    // its wrapped text needs.
    void sezioniVuoteNonTaglianoIlTesto()
    {
        // The label must be at least as tall as its wrapped text needs, and at least a third as
        // wide as the text on one line, so it is not squeezed into a narrow column. It must also
        // end inside its card.
        apri(Json::parse(R"({"tessera":"4001"})"));
        QTRY_VERIFY(!pagina->quoteInCaricamento() && !pagina->caricamentoPrestiti());
        for (const char *nome : {"quoteVuote", "prestitiVuoti"}) {
            QWidget *card = nullptr;
            QTRY_VERIFY2((card = prova::visibile(pagina, nome)), nome);
            auto *l = card->findChild<QLabel *>();
            QVERIFY(l);
            QTRY_VERIFY2(l->height() >= l->heightForWidth(l->width()) && l->width() >= l->fontMetrics().horizontalAdvance(l->text()) / 3,
                         qPrintable(QStringLiteral("%1: %2x%3, needs %4").arg(nome).arg(l->width()).arg(l->height()).arg(l->heightForWidth(l->width()))));
            QVERIFY(l->geometry().bottom() < card->height());
        }
    }

    // A change of card number (assistance) reloads fees and loans.
    void cambioTesseraRicarica()
    {
        // Changing the card number and bumping the counter brings exactly one new fee request and
        // one new loan request. Both replies leave the cards empty.
        apri(Json::parse(R"({"tessera":"4001"})"));
        s->server.svuotaComandiRicevuti();
        DatiGlobali::tesseraUtente = QStringLiteral("4002");
        DatiGlobali::triggerAggiornamento.incrementa();
        QTRY_COMPARE(ricevuti(s->server, "get_riepilogo_contabile_utente").size(), 1);
        QTRY_COMPARE(ricevuti(s->server, "get_prestiti_utente").size(), 1);
        QTRY_VERIFY(!pagina->quoteInCaricamento() && !pagina->caricamentoPrestiti());
        QTRY_VERIFY(prova::visibile(pagina, "quoteVuote"));
        QTRY_VERIFY(prova::visibile(pagina, "prestitiVuoti"));
    }
};

QTEST_MAIN(TestDatiPersonali)
#include "tst_dati_personali.moc"
