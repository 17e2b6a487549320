// The Lite mode on real widgets: the lookup against the project's web server, the
// manual entry, the trainings file, the backups and the navigation.
#include "fixture_lite.h"

#include "compressione.h"
#include "home_lite.h"
#include "login_page.h"
#include "native_table_score_page.h"
#include "strumenti.h"

#include "toolkit/campo_testo.h"
#include "toolkit/canali.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/drawer.h"
#include "toolkit/vista_pagine.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/barra_navigazione.h"
#include "toolkit/card.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>

#include <zlib.h>

using namespace prova;
using Prova = srv::Server::ProvaFederazione;

namespace {

// Athlete cell with nested tags and blanks around the name, and a club label in ISO-8859-1 bytes
// (the fixture's default charset). The lookup row using it expects "Neri Sara", so the tags are
// dropped and the ends trimmed; the club cell comes back as written.
const QByteArray paginaCompleta =
    "<html><body><table><tr><td>Atleta</td><td class=\"v\"> <span><b>Neri</b></span> Sara </td></tr>"
    "<tr><td>Societ\xe0</td><td>03/004 - Arcieri Prova</td></tr>"
    "<tr><td>Matricola</td><td>100004</td></tr></table></body></html>";


// gunzip by zlib itself, without the module's helper.
QByteArray gunzipZlib(const QByteArray &gz)
{
    // Zero-initialised stream, so zalloc, zfree and opaque are null and zlib uses its default
    // allocator.
    z_stream z{};
    // With 16 added to the 15-bit window, zlib accepts only a gzip wrapper. A raw deflate or
    // zlib-wrapped input fails instead of being inflated.
    inflateInit2(&z, 15 + 16);
    // One fixed 1 MiB output buffer. Input that inflates to more than this stops short of
    // Z_STREAM_END, so the function returns an empty array.
    QByteArray out(1 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(gz.constData()));
    z.avail_in = uInt(gz.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    // A single Z_FINISH call: the whole input and output are handed over at once, so no loop is
    // needed for the sizes these tests use.
    const int r = inflate(&z, Z_FINISH);
    // Cut the buffer to the bytes actually produced, so the comparison sees no trailing zeros.
    out.truncate(qsizetype(z.total_out));
    inflateEnd(&z);
    // Anything but a complete stream, whether truncated, corrupt or too large, gives an empty
    // array rather than partial output.
    return r == Z_STREAM_END ? out : QByteArray();
}

// One stored training as JSON, with the day fixed by the fixture. Type defaults to scoreT and
// total to empty, the state of a training still in progress.
Json record(const QString &link, const QString &tipo = QStringLiteral("scoreT"), const QString &totale = {})
{
    // Field order is link, type, day, total; the JSON comparisons below expect keys in the same
    // order.
    return AllenamentoLite{link, tipo, QStringLiteral("05/03/2026"), totale}.json();
}

// Screenshots go to the folder named by SAETTIX_SCHERMATE, else to a saettix-lite folder in the
// system temp dir. mkpath creates it on each call, so a missing folder is never the reason a save
// fails.
QString cartellaSchermate()
{
    const QString c = qEnvironmentVariable("SAETTIX_SCHERMATE", QDir::temp().filePath(QStringLiteral("saettix-lite")));
    QDir().mkpath(c);
    return c;
}

} // namespace

// Each case gets a fresh AmbienteLite in init and loses it in cleanup. The helpers below find
// widgets by object name in the current window and drive them with real mouse clicks.
class TstLite : public QObject
{
    Q_OBJECT
private:
    // Rebuilt per case: its destructor closes the window and restores the preferences file, the
    // documents folder, the clock and the federation wait, so no case sees another's state.
    std::unique_ptr<AmbienteLite> amb;

    // The navigator's top page as a Lite page; null when another page, such as the login page, is
    // on top.
    SaettixLitePage *lite() const { return qobject_cast<SaettixLitePage *>(amb->navigatore->cima()); }
    // A failed check in this helper returns from the helper only, so the calling test carries on
    // and shows its own failure next.
    void digita(const QString &testo)
    {
        // Waits for the access screen's card field, since the page may build its content after the
        // first event loop turns.
        auto *campo = amb->atteso<tk::CampoTesto>(QStringLiteral("campoTesseraLite"));
        QVERIFY(campo);
        // Sets the text directly, without keystrokes; invioNelCampoPremeAccedi types keys instead
        // when the Return behaviour matters.
        campo->impostaTesto(testo);
    }
    // Whether the shown button `nome` is enabled (false while none is shown).
    bool abilitato(const QString &nome) const
    {
        // visibile returns null when no such button is shown, which makes this false rather than a
        // null dereference.
        auto *b = amb->visibile(nome);
        return b && b->isEnabled();
    }
    // Saves a PNG of the whole window under the screenshots folder, named after the step and the
    // theme.
    void foto(const QString &nome)
    {
        QWidget *f = amb->finestra.get();
        // Pending events and a synchronous repaint first, so the grab shows the latest rebuild
        // rather than the previous frame.
        QCoreApplication::processEvents();
        f->repaint();
        f->grab().toImage().save(QDir(cartellaSchermate()).filePath(nome + QStringLiteral(".png")));
    }
    // Manual entry of an identity from the access screen.
    void entraAMano(SaettixLitePage *p, const QString &nome, const QString &tessera, const QString &societa)
    {
        // The manual entry button only exists on the access screen, so this also waits for that
        // screen to be built.
        QTRY_VERIFY(amb->visibile(QStringLiteral("pulsanteInserisci")));
        QVERIFY(amb->clicca(QStringLiteral("pulsanteInserisci")));
        auto *campoNome = amb->atteso<tk::CampoTesto>(QStringLiteral("campoNomeLite"));
        auto *campoTessera = amb->atteso<tk::CampoTesto>(QStringLiteral("campoTesseraManuale"));
        auto *campoSocieta = amb->atteso<tk::CampoTesto>(QStringLiteral("campoSocietaLite"));
        // All three fields must exist before any are filled; one missing field stops the helper.
        QVERIFY(campoNome && campoTessera && campoSocieta);
        campoNome->impostaTesto(nome);
        campoTessera->impostaTesto(tessera);
        campoSocieta->impostaTesto(societa);
        QVERIFY(amb->clicca(QStringLiteral("accediDatiLite")));
        // Polled, because entering through the dialog is not guaranteed to update the page within
        // the click.
        QTRY_VERIFY(p->identificato());
    }
    void vaiAllaPagina(SaettixLitePage *p, int i)
    {
        // The bottom bar sends the page index from the click position, so the click lands at the
        // centre of the rectangle for entry i.
        auto *barra = amb->visibile<tk::BarraNavigazione>(QStringLiteral("barraNavigazioneLite"));
        QVERIFY(barra);
        QTest::mouseClick(barra, Qt::LeftButton, {}, barra->rettangoloVoce(i).center());
        // Both the page's own index and the page view's index are checked; the second can lag
        // while the switch is in progress.
        QTRY_COMPARE(p->pagina(), i);
        QTRY_COMPARE(p->vistaPagine()->indice(), i);
    }
    // Only visible labels count, so cards on pages that are built but not shown are left out and
    // the order is the children's order.
    QStringList titoliCard() const
    {
        QStringList t;
        for (QLabel *l : amb->finestra->findChildren<QLabel *>(QStringLiteral("titoloAllenamento")))
            if (l->isVisible())
                t << l->text();
        return t;
    }
    QStringList sottotitoliCard() const
    {
        QStringList t;
        for (QLabel *l : amb->finestra->findChildren<QLabel *>(QStringLiteral("sottotitoloAllenamento")))
            if (l->isVisible())
                t << l->text();
        return t;
    }
    // Searches every dialog in the window for a visible action button with exactly this text; used
    // to wait for a confirmation dialog to show up.
    QPushButton *pulsanteDialogo(const QString &testo) const
    {
        for (tk::Dialogo *d : amb->finestra->findChildren<tk::Dialogo *>())
            for (QPushButton *b : d->azioni())
                if (b->isVisible() && b->text() == testo)
                    return b;
        return nullptr;
    }
    // True while any dialog in the window is visible; dialogs that are closed but not yet deleted
    // do not count.
    bool dialogoAperto() const
    {
        for (tk::Dialogo *d : amb->finestra->findChildren<tk::Dialogo *>())
            if (d->isVisible())
                return true;
        return false;
    }
    // Answers the confirmation dialog open now with the button `testo`.
    bool rispondi(const QString &testo)
    {
        // Same search as pulsanteDialogo, but it clicks the first match. False when no dialog
        // shows that button, so callers wrap it in QVERIFY.
        for (tk::Dialogo *d : amb->finestra->findChildren<tk::Dialogo *>())
            for (QPushButton *b : d->azioni())
                if (b->isVisible() && b->text() == testo) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    return true;
                }
        return false;
    }

private slots:
    // The server is shared by the whole program, but avvia points the settings, preferences and
    // documents folder at this case's scratch directory each time.
    void init()
    {
        amb = std::make_unique<AmbienteLite>();
        QString errore;
        // avvia fails only when the shared server did not start; its error text becomes the
        // failure message.
        QVERIFY2(amb->avvia(&errore), qPrintable(errore));
        // Every case starts in the light theme without animations; indirizzoMieGare and schermate
        // switch themes themselves.
        tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
    }
    // Destroys the window first, then restores the globals, inside the fixture's destructor.
    void cleanup() { amb.reset(); }

    void ricerca_data();
    void ricerca();
    void ricercaSoloSpaziNonFaNulla();
    void accediMentreOccupatoDisabilitato();
    void invioNelCampoPremeAccedi();
    void manuale_data();
    void manuale();
    void manualeAnnulla();
    void riavvio_data();
    void riavvio();
    void guasto_identificazioneNonCancellaIlFileEsistente();

    void nuovoAllenamentoTarga();
    void punteggioNellaPaginaTabella();
    void indiceDelTipo();
    void eliminaAllenamento();
    void migrazione_data();
    void migrazione();
    void guasto_fileIllegibileSpostatoNonSovrascritto();
    void guasto_scritturaFallitaLasciaIlFileIntero();
    void salvaScoreSuFileGuastoNonScrive();
    void eliminaTuttoEdEsci();

    void backupAndataERitorno();
    void backupDecodificatoConZlib();
    void importazione_data();
    void importazione();
    void dialoghiAnnullati();
    void nessunDatoDaEsportare();
    void backupNonRiuscito_data();
    void backupNonRiuscito();

    void drawerSoloSullaHome();
    void tornaAlLoginEPoiRiavvio();
    void indirizzoMieGare();
    void schermate();
};

// ---- Lookup ------------------------------------------------------------------

void TstLite::ricerca_data()
{
    // Text typed into the card number field, blanks included.
    QTest::addColumn<QString>("digitato");
    // The server's scripted reply: status, delay in ms, body (none means the server's own page)
    // and declared charset. An empty optional restores the default reply.
    QTest::addColumn<std::optional<Prova>>("prova");
    QTest::addColumn<QString>("alias");          // "-" leaves the default
    QTest::addColumn<QString>("federazione");    // "" the server, else this address
    QTest::addColumn<QString>("tessera");        // "" not identified
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("societa");
    QTest::addColumn<QString>("messaggio");

    const QString societaDemo = QStringLiteral("01/001 - A.S.D. Arcieri Città di Saettix");
    const QString nonTrovato = QStringLiteral("Numero di tessera non trovato o errato. Riprova.");
    const QString rete = QStringLiteral("Errore di rete. Controlla la connessione.");
    // A 200 reply with no delay and the given body, declared as ISO-8859-1 unless another charset
    // is passed.
    auto corpo = [](QByteArray b, QByteArray charset = "ISO-8859-1") {
        return std::optional<Prova>(Prova{200, 0, std::move(b), std::move(charset)});
    };
    // No script: the server answers with its own federation page for the number.
    const std::optional<Prova> nessuna;
    // The first two rows go through the server's own data: card 100001 and, after trimming, card
    // 100003.
    QTest::newRow("full page, Latin-1") << "100001" << nessuna << "-" << "" << "100001" << "ROSSI MARIO" << societaDemo << "";
    QTest::newRow("blanks around") << "  100003 " << nessuna << "-" << "" << "100003" << "VERDI LUCA" << societaDemo << "";
    QTest::newRow("markup in the athlete cell") << "100004" << corpo(paginaCompleta) << "-" << "" << "100004"
                                                << "Neri Sara" << "03/004 - Arcieri Prova" << "";
    // Same numbers under three other charset declarations, including none at all; the name and
    // club must decode the same way each time.
    QTest::newRow("windows-1252") << "100001" << std::optional<Prova>(Prova{200, 0, std::nullopt, "windows-1252"}) << "-" << ""
                                  << "100001" << "ROSSI MARIO" << societaDemo << "";
    QTest::newRow("UTF-8") << "100001" << std::optional<Prova>(Prova{200, 0, std::nullopt, "UTF-8"}) << "-" << ""
                           << "100001" << "ROSSI MARIO" << societaDemo << "";
    QTest::newRow("no charset declared") << "100001" << std::optional<Prova>(Prova{200, 0, std::nullopt, ""}) << "-" << ""
                                         << "100001" << "ROSSI MARIO" << societaDemo << "";
    // A page without the Atleta cell still identifies; the name falls back to the default text.
    QTest::newRow("no Atleta") << "7" << corpo("<td>Societ\xe0</td><td>Club</td><td>Matricola</td><td>7</td>") << "-" << ""
                               << "7" << "Atleta Sconosciuto" << "Club" << "";
    // Without the club cell the club falls back to the default text, while the name is taken from
    // the page.
    QTest::newRow("no Società") << "7" << corpo("<td>Atleta</td><td>Uno</td><td>Matricola</td><td>7</td>") << "-" << ""
                                << "7" << "Uno" << "Società non definita" << "";
    // The number is judged unknown when the page has no Matricola cell.
    QTest::newRow("unknown number: no Matricola") << "999" << nessuna << "-" << "" << "" << "" << "" << nonTrovato;
    // A Matricola cell holding only blanks counts as missing, so this is not found either.
    QTest::newRow("empty Matricola") << "7" << corpo("<td>Atleta</td><td>Uno</td><td>Matricola</td><td>  </td>") << "-" << ""
                                     << "" << "" << "" << nonTrovato;
    // A non-200 status gets its own message, different from the network error.
    QTest::newRow("status 404") << "100001" << std::optional<Prova>(Prova{404, 0, std::nullopt, "ISO-8859-1"}) << "-" << ""
                                << "" << "" << "" << "Impossibile contattare il server FITArco.";
    // Port 9 on an address where no server listens: the connection is refused and the network
    // message is shown.
    QTest::newRow("closed port") << "100001" << nessuna << "-"
                                 << QStringLiteral("https://%1:9").arg(srv::prova::indirizzoSenzaServer())
                                 << "" << "" << "" << rete;
    // The 450 ms delay is longer than the 200 ms wait that ricerca sets for delayed replies, so
    // the lookup gives up with the network message.
    QTest::newRow("fault: time-out") << "100001" << std::optional<Prova>(Prova{200, 450, std::nullopt, "ISO-8859-1"}) << "-" << ""
                                     << "" << "" << "" << rete;
    // Alias column "-" keeps the default alias setting, under which 58206 is looked up as card
    // 672051.
    QTest::newRow("58206, alias on") << "58206" << nessuna << "-" << "" << "672051" << "MORETTI CARLA"
                                     << "07/012 - Compagnia Arcieri Città Alta" << "";
    // An empty alias variable turns the mapping off, and 58206 on its own is not found.
    QTest::newRow("fault: 58206, alias off") << "58206" << nessuna << "" << "" << "" << "" << "" << nonTrovato;
    // The ampersand and the rest are sent inside the card value, not as a separate query
    // parameter, so no card matches.
    QTest::newRow("fault: & stays in the value") << "100001&Codice=100001" << nessuna << "-" << "" << "" << "" << "" << nonTrovato;
    QTest::newRow("fault: / stays in the value") << "100001/" << nessuna << "-" << "" << "" << "" << "" << nonTrovato;
}

void TstLite::ricerca()
{
    QFETCH(QString, digitato);
    QFETCH(std::optional<Prova>, prova);
    QFETCH(QString, alias);
    QFETCH(QString, federazione);
    QFETCH(QString, tessera);
    QFETCH(QString, nome);
    QFETCH(QString, societa);
    QFETCH(QString, messaggio);
    // Rows without a script pass an empty optional, which restores the default reply left by an
    // earlier row.
    amb->server.provaFederazione(prova);
    // avvia unset the alias variable, so "-" leaves it unset; any other value, even empty, is set.
    if (alias != QLatin1String("-"))
        qputenv("SAETTIX_LITE_ALIAS_TESSERA", alias.toUtf8());
    // Only the closed-port row moves the federation address away from the server.
    if (!federazione.isEmpty())
        qputenv("SAETTIX_FEDERATION_URL", federazione.toUtf8());
    // Reloads the settings so the variables just set take effect before the page is built.
    Impostazioni::ricarica();
    // Delayed replies get a 200 ms wait so the time-out row fails quickly: its 450 ms delay is
    // past the wait. Other rows get 5000 ms. The destructor restores 20000.
    AccessoLite::attesaFederazioneMs = prova && prova->ritardoMs > 0 ? 200 : 5000;

    SaettixLitePage *p = amb->apriLite();
    QTRY_VERIFY(amb->visibile(QStringLiteral("pulsanteAccedi")));
    digita(digitato);
    QVERIFY(amb->clicca(QStringLiteral("pulsanteAccedi")));
    // Waiting for loading to start first keeps the next wait from passing before the request has
    // begun.
    QTRY_VERIFY(p->inCaricamento());
    // Up to 5 s for the reply or the time-out to end loading.
    QTRY_VERIFY_WITH_TIMEOUT(!p->inCaricamento(), 5000);
    QCOMPARE(p->identificato(), !tessera.isEmpty());
    if (!tessera.isEmpty()) {
        QCOMPARE(p->tessera(), tessera);
        QCOMPARE(p->nome(), nome);
        QCOMPARE(p->societa(), societa);
        QCOMPARE(Preferenze::liteTessera.valore(), tessera);
        QCOMPARE(Preferenze::liteNome.valore(), nome);
        QCOMPARE(Preferenze::liteSocieta.valore(), societa);
        // A successful identification with no file before creates an empty list in the trainings
        // file.
        QCOMPARE(amb->contenutoFile(), QByteArray("[]"));
        QTRY_VERIFY(amb->visibile<QLabel>(QStringLiteral("nomeLite")));
        QCOMPARE(amb->visibile<QLabel>(QStringLiteral("nomeLite"))->text(), nome);
        // Success shows no message bar at all.
        QVERIFY(amb->barre().isEmpty());
    } else {
        // Exactly one bar, carrying the row's message.
        QTRY_COMPARE(amb->barre(), QStringList{messaggio});
        // A failed lookup stores no card number.
        QVERIFY(!Preferenze::liteTessera.contiene());
        // The buttons come back and the field keeps its text.
        QTRY_VERIFY(abilitato(QStringLiteral("pulsanteAccedi")));
        QTRY_VERIFY(abilitato(QStringLiteral("pulsanteInserisci")));
        auto *campo = amb->atteso<tk::CampoTesto>(QStringLiteral("campoTesseraLite"));
        QVERIFY(campo);
        QCOMPARE(campo->testo(), digitato);
    }
}

// A number made only of blanks starts no search and shows no message.
void TstLite::ricercaSoloSpaziNonFaNulla()
{
    SaettixLitePage *p = amb->apriLite();
    QTRY_VERIFY(amb->visibile(QStringLiteral("pulsanteAccedi")));
    digita(QStringLiteral("   "));
    QVERIFY(amb->clicca(QStringLiteral("pulsanteAccedi")));
    // One pass of the event loop: a search, if started, would already be loading by now.
    QCoreApplication::processEvents();
    QVERIFY(!p->inCaricamento());
    QVERIFY(!p->identificato());
    QVERIFY(amb->barre().isEmpty());
}

void TstLite::accediMentreOccupatoDisabilitato()
{
    // A 400 ms delay keeps the page busy long enough to try the buttons during the lookup.
    amb->server.provaFederazione(Prova{200, 400, std::nullopt, "ISO-8859-1"});
    SaettixLitePage *p = amb->apriLite();
    QTRY_VERIFY(amb->visibile(QStringLiteral("pulsanteAccedi")));
    digita(QStringLiteral("100001"));
    QVERIFY(amb->clicca(QStringLiteral("pulsanteAccedi")));
    // Polled because the busy screen is a rebuild: the access button shown during the lookup is a
    // new, disabled widget.
    QTRY_VERIFY(amb->visibile(QStringLiteral("pulsanteAccedi")) && !amb->visibile(QStringLiteral("pulsanteAccedi"))->isEnabled());
    QVERIFY(!amb->visibile(QStringLiteral("pulsanteInserisci"))->isEnabled());
    // clicca refuses disabled buttons, so these false results show both stay disabled.
    QVERIFY(!amb->clicca(QStringLiteral("pulsanteAccedi")));
    QVERIFY(!amb->clicca(QStringLiteral("pulsanteInserisci")));
    // A busy button made by the rebuild does not widen the column (it once took 640 px).
    QVERIFY(amb->visibile(QStringLiteral("pulsanteAccedi"))->width() < amb->finestra->width());
    // After the delay the first lookup completes on its own.
    QTRY_VERIFY_WITH_TIMEOUT(p->identificato(), 5000);
    QCOMPARE(p->tessera(), QStringLiteral("100001"));
    // The clicks during the busy state opened no dialog.
    QVERIFY(!dialogoAperto());
}

void TstLite::invioNelCampoPremeAccedi()
{
    // The same 400 ms delay, so the second Return arrives while the first lookup is still running.
    amb->server.provaFederazione(Prova{200, 400, std::nullopt, "ISO-8859-1"});
    SaettixLitePage *p = amb->apriLite();
    QTRY_VERIFY(amb->visibile(QStringLiteral("pulsanteAccedi")));
    auto *campo = amb->atteso<tk::CampoTesto>(QStringLiteral("campoTesseraLite"));
    QVERIFY(campo);
    // Real keystrokes into the inner editor, so the Return handling of the field itself is
    // exercised.
    QTest::keyClicks(campo->editor(), QStringLiteral("100001"));
    QTest::keyClick(campo->editor(), Qt::Key_Return);
    // Not polled: Return must start the lookup synchronously, within the key event.
    QVERIFY(p->inCaricamento());
    QTest::keyClick(campo->editor(), Qt::Key_Return);   // busy: no second search
    QTRY_VERIFY_WITH_TIMEOUT(p->identificato(), 5000);
    QCOMPARE(p->tessera(), QStringLiteral("100001"));
}

// ---- Manual entry -------------------------------------------------------------

void TstLite::manuale_data()
{
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("tessera");
    QTest::addColumn<QString>("societa");
    QTest::addColumn<QStringList>("attesi");
    // Blank or whitespace-only fields fall back to three default texts, in the order name, card
    // number, club.
    QTest::newRow("all blank") << "" << "  " << "   " << QStringList{"Atleta Sconosciuto", "Tessera Sconosciuta", "Società non definita"};
    // A club with text is kept as typed, leading blank included; trimming only decides whether a
    // field counts as blank.
    QTest::newRow("club with a leading blank") << "Arciere Uno" << "123" << " Arcieri"
                                               << QStringList{"Arciere Uno", "123", " Arcieri"};
}

void TstLite::manuale()
{
    QFETCH(QString, nome);
    QFETCH(QString, tessera);
    QFETCH(QString, societa);
    QFETCH(QStringList, attesi);
    SaettixLitePage *p = amb->apriLite();
    entraAMano(p, nome, tessera, societa);
    // Compared in the same order as the expected list: name, card number, club.
    QCOMPARE((QStringList{p->nome(), p->tessera(), p->societa()}), attesi);
    // Polls until the club reaches the preferences, then compares the other two keys once.
    QTRY_COMPARE(Preferenze::liteSocieta.valore(), attesi[2]);
    QCOMPARE(Preferenze::liteTessera.valore(), attesi[1]);
    QCOMPARE(Preferenze::liteNome.valore(), attesi[0]);
    QTRY_VERIFY(amb->visibile<QLabel>(QStringLiteral("tesseraLite")));
    // The home screen shows the card number behind a fixed "Tessera: " prefix.
    QCOMPARE(amb->visibile<QLabel>(QStringLiteral("tesseraLite"))->text(), QStringLiteral("Tessera: ") + attesi[1]);
}

void TstLite::manualeAnnulla()
{
    // Cancelling the manual entry dialog must leave no identity and no trainings file.
    SaettixLitePage *p = amb->apriLite();
    QTRY_VERIFY(amb->visibile(QStringLiteral("pulsanteInserisci")));
        QVERIFY(amb->clicca(QStringLiteral("pulsanteInserisci")));
    auto *campoNome = amb->atteso<tk::CampoTesto>(QStringLiteral("campoNomeLite"));
    QVERIFY(campoNome);
    campoNome->impostaTesto(QStringLiteral("Qualcuno"));
    QVERIFY(amb->clicca(QStringLiteral("annullaDatiLite")));
    QTRY_VERIFY(!dialogoAperto());
    QVERIFY(!p->identificato());
    QVERIFY(!Preferenze::liteTessera.contiene());
    // No trainings file is created when the dialog is cancelled.
    QVERIFY(!QFile::exists(amb->percorsoFile()));
}

void TstLite::riavvio_data()
{
    // Stored card number before the page opens; an empty one counts as absent.
    QTest::addColumn<QString>("tessera");
    QTest::addColumn<bool>("conSocieta");
    // Expected club text, or empty when the access screen is expected instead.
    QTest::addColumn<QString>("societa");   // "" = the access screen
    // A card number without a club still identifies, with default texts for the club and the name.
    QTest::newRow("lite_societa missing") << "123" << false << "Società non specificata";
    QTest::newRow("lite_tessera empty") << "" << true << "";
}

void TstLite::riavvio()
{
    QFETCH(QString, tessera);
    QFETCH(bool, conSocieta);
    QFETCH(QString, societa);
    // Set before the page is created, because the page reads the stored identity when it is built.
    Preferenze::liteTessera.imposta(tessera);
    if (conSocieta)
        Preferenze::liteSocieta.imposta(QStringLiteral("Club"));
    SaettixLitePage *p = amb->apriLite();
    // One event loop turn lets the page finish building before the identity is checked.
    QCoreApplication::processEvents();
    QCOMPARE(p->identificato(), !societa.isEmpty());
    if (societa.isEmpty()) {
        QTRY_VERIFY(amb->visibile(QStringLiteral("pulsanteAccedi")));
        return;
    }
    QCOMPARE(p->societa(), societa);
    QCOMPARE(p->nome(), QStringLiteral("Atleta Sconosciuto"));
    QTRY_VERIFY(amb->visibile<QLabel>(QStringLiteral("societaLite")));
    QCOMPARE(amb->visibile<QLabel>(QStringLiteral("societaLite"))->text(), societa);
}

void TstLite::guasto_identificazioneNonCancellaIlFileEsistente()
{
    // Preferences lost, the trainings file still there: entering keeps it.
    const QByteArray vecchio = QByteArray::fromStdString(Json::array({record("https://x/scoreT.php?a=1")}).dump());
    // The file is written before the page exists, as if left from an earlier run.
    amb->scriviFile(vecchio);
    SaettixLitePage *p = amb->apriLite();
    entraAMano(p, QStringLiteral("Uno"), QStringLiteral("1"), QStringLiteral("C"));
    // Waits until the identity is saved, after which the list and the file are checked.
    QTRY_COMPARE(Preferenze::liteTessera.valore(), QStringLiteral("1"));
    // The page loads the existing record instead of starting a new empty list.
    QCOMPARE(p->allenamenti().size(), size_t(1));
    // Byte for byte the same: identifying did not rewrite the file.
    QCOMPARE(amb->contenutoFile(), vecchio);
}

// ---- The trainings file --------------------------------------------------------

void TstLite::nuovoAllenamentoTarga()
{
    // Starts with the identity already stored, so the page opens on the home screen.
    identitaSalvata();
    SaettixLitePage *p = amb->apriLite();
    QTRY_VERIFY(p->identificato());
    // Page index 2 holds the trainings list.
    vaiAllaPagina(p, 2);
    QTRY_VERIFY(amb->visibile<QLabel>(QStringLiteral("nessunAllenamento")));
    auto *tipo = amb->visibile<QComboBox>(QStringLiteral("tipoNuovoAllenamento"));
    QVERIFY(tipo);
    // Six types; indiceDelTipo checks the order, in which index 1 is scoreT.
    QCOMPARE(tipo->count(), 6);
    tipo->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the test
    // emits it to reach the page's handler.
    emit tipo->activated(1);
    // Two clicks add two trainings of the chosen type.
    for (int i = 0; i < 2; ++i)
        QVERIFY(amb->clicca(QStringLiteral("pulsanteAggiungiLite")));
    // Each card title is the day, a dash and the type; an empty total shows as in progress.
    QTRY_COMPARE(titoliCard(), (QStringList{"05/03/2026 - scoreT", "05/03/2026 - scoreT"}));
    QCOMPARE(sottotitoliCard(), (QStringList{"In corso...", "In corso..."}));
    const Json &r = p->allenamenti()[0];
    // The link carries the name percent-encoded, the card number and the day under the web address
    // from the settings; the total starts empty.
    QCOMPARE(QString::fromStdString(r.dump()),
             QStringLiteral("{\"link\":\"%1/scoreT.php?nome=Arciere%20Uno&tessera=123&giorno=05/03/2026\","
                            "\"type\":\"scoreT\",\"date\":\"05/03/2026\",\"total\":\"\"}")
                 .arg(Impostazioni::urlWeb()));
    // The file must end up exactly as the page's list serialises.
    QTRY_COMPARE(amb->contenutoFile(), QByteArray::fromStdString(p->allenamenti().dump()));
}

void TstLite::punteggioNellaPaginaTabella()
{
    identitaSalvata();
    // A scoreT record built the same way the add button builds one, so its link points at the
    // score page, followed by an unrelated score18 record.
    const Json lista = Json::array({FileAllenamentiLite::nuovo("scoreT", "Arciere Uno", "123", QDate(2026, 3, 5)).json(),
                                    record("https://altro/score18.php?x=1", "score18")});
    amb->scriviFile(QByteArray::fromStdString(lista.dump()));
    SaettixLitePage *p = amb->apriLite();
    QTRY_VERIFY(p->identificato());
    vaiAllaPagina(p, 2);
    // Clicking the first card opens its score page in the navigator.
    QTRY_VERIFY(amb->visibile<tk::Card>(QStringLiteral("allenamentoLite_0")));
    QTest::mouseClick(amb->visibile<tk::Card>(QStringLiteral("allenamentoLite_0")), Qt::LeftButton);
    NativeTableScorePage *s = nullptr;
    // Polled: the score page is pushed asynchronously after the click.
    QTRY_VERIFY((s = qobject_cast<NativeTableScorePage *>(amb->navigatore->cima())));
    // 28 tens and a seven.
    for (int i = 0; i < 29; ++i) {
        // Key names are tasto_ plus the value; 28 tens and one seven give 28 × 10 + 7 = 287.
        const QString tasto = QStringLiteral("tasto_") + (i < 28 ? QStringLiteral("10") : QStringLiteral("7"));
        QAbstractButton *b = nullptr;
        QTRY_VERIFY((b = amb->visibile(tasto)));
        // The spy starts before the click. If the rebuild happens during mouseClick, wait times
        // out but count is already 1, which the check also accepts.
        QSignalSpy ricostruita(s, &tk::Pagina::ricostruita);
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(ricostruita.wait(1000) || ricostruita.count() > 0);
    }
    // Going back returns to the Lite page, which must show the total saved by the score page.
    amb->navigatore->indietro();
    QTRY_COMPARE(amb->navigatore->cima(), p);
    // The first card now shows its total; the second is still in progress.
    QTRY_COMPARE(sottotitoliCard(), (QStringList{"Totale: 287", "In corso..."}));
    const auto letto = FileAllenamentiLite::leggi();
    // leggi gives an optional result whose inner value must also be set for the file to have been
    // read.
    QVERIFY(letto && *letto);
    QCOMPARE(json::testo(letto->valore()[0], "total"), QStringLiteral("287"));
    // The other record is left exactly as written.
    QVERIFY(letto->valore()[1] == lista[1]);
}

void TstLite::indiceDelTipo()
{
    // The expected order of types in the new training menu, index equal to position.
    const QStringList tipi{"score18", "scoreT", "scoreHF", "score3D", "scorePinocchio", "scoreConi"};
    for (int i = 0; i < tipi.size(); ++i)
        QCOMPARE(HomeLite::indiceTipo(tipi[i]), i);
    // Unknown and empty types both fall back to index 0.
    QCOMPARE(HomeLite::indiceTipo(QStringLiteral("scoreIgnoto")), 0);
    QCOMPARE(HomeLite::indiceTipo(QString()), 0);
}

void TstLite::eliminaAllenamento()
{
    identitaSalvata();
    // Two records; the second, score18 with total 99, is the one expected to survive.
    const Json lista = Json::array({record("https://a/scoreT.php?n=1"), record("https://a/scoreT.php?n=2", "score18", "99")});
    amb->scriviFile(QByteArray::fromStdString(lista.dump()));
    SaettixLitePage *p = amb->apriLite();
    QTRY_VERIFY(p->identificato());
    vaiAllaPagina(p, 2);
    QTRY_COMPARE(titoliCard().size(), 2);
    // "Annulla" keeps it, "Elimina" removes it.
    for (const QString &risposta : {QStringLiteral("Annulla"), QStringLiteral("Elimina")}) {
        // findChildren order need not match screen order, so the visible delete button with the
        // smallest y in window coordinates is taken as the first card's.
        auto pulsanti = amb->finestra->findChildren<QToolButton *>(QStringLiteral("eliminaAllenamento"));
        QToolButton *primo = nullptr;
        for (QToolButton *b : pulsanti)
            if (b->isVisible() && (!primo || b->mapTo(amb->finestra.get(), QPoint()).y() < primo->mapTo(amb->finestra.get(), QPoint()).y()))
                primo = b;
        QVERIFY(primo);
        QTest::mouseClick(primo, Qt::LeftButton);
        QTRY_VERIFY(pulsanteDialogo(risposta));
        // The first pass answers Annulla and keeps the record; the second answers Elimina and
        // removes it.
        QVERIFY(rispondi(risposta));
        QTRY_VERIFY(!dialogoAperto());
    }
    // Only the score18 record remains, on screen and in the file.
    QTRY_COMPARE(titoliCard(), QStringList{"05/03/2026 - score18"});
    QTRY_COMPARE(amb->contenutoFile(), QByteArray::fromStdString(Json::array({lista[1]}).dump()));
}

void TstLite::migrazione_data()
{
    QTest::addColumn<QString>("vecchio");
    QTest::addColumn<bool>("conFile");
    QTest::addColumn<QByteArray>("atteso");
    // A legacy list stored in the preferences, one record long.
    const QString lista = QString::fromStdString(Json::array({record("https://v/scoreT.php?m=1")}).dump());
    // When both exist, the preferences list replaces the file's content.
    QTest::newRow("legacy list wins over the file") << lista << true << lista.toUtf8();
    QTest::newRow("legacy list, no file") << lista << false << lista.toUtf8();
    // Text that is not JSON, or JSON that is not a list, migrates to an empty list.
    QTest::newRow("legacy invalid text") << "{non json" << true << QByteArray("[]");
    QTest::newRow("legacy object") << "{\"a\":1}" << false << QByteArray("[]");
}

void TstLite::migrazione()
{
    QFETCH(QString, vecchio);
    QFETCH(bool, conFile);
    QFETCH(QByteArray, atteso);
    identitaSalvata();
    // The legacy key is set before the page opens, because migration happens when the page loads.
    Preferenze::liteTrainings.imposta(vecchio);
    if (conFile)
        amb->scriviFile(QByteArray::fromStdString(Json::array({record("https://f/score18.php")}).dump()));
    SaettixLitePage *p = amb->apriLite();
    QTRY_VERIFY(p->identificato());
    QCOMPARE(QByteArray::fromStdString(p->allenamenti().dump()), atteso);
    QCOMPARE(amb->contenutoFile(), atteso);
    // The legacy key is removed whatever its content was.
    QVERIFY(!Preferenze::liteTrainings.contiene());
}

void TstLite::guasto_fileIllegibileSpostatoNonSovrascritto()
{
    identitaSalvata();
    // JSON cut off mid-string, so the file cannot be parsed.
    const QByteArray troncato = "[{\"link\":\"https://a/scoreT.php\",\"type\":\"sco";
    amb->scriviFile(troncato);
    SaettixLitePage *p = amb->apriLite();
    QTRY_VERIFY(p->identificato());
    // An unreadable file loads as an empty list.
    QCOMPARE(p->allenamenti().size(), size_t(0));
    QCOMPARE(amb->contenutoFile(), troncato);   // reading changes nothing
    vaiAllaPagina(p, 2);
    // The first save after an unreadable read moves the old file aside and writes the new list in
    // its place.
    QVERIFY(amb->clicca(QStringLiteral("pulsanteAggiungiLite")));
    QTRY_COMPARE(amb->contenutoFile(), QByteArray::fromStdString(p->allenamenti().dump()));
    // The moved copy keeps the old content under the same name plus .bad.
    QFile bad(amb->percorsoFile() + QStringLiteral(".bad"));
    QVERIFY(bad.open(QIODevice::ReadOnly));
    QCOMPARE(bad.readAll(), troncato);

    // A second bad file goes beside the first one.
    amb->scriviFile("{\"non\":\"lista\"}");
    QVERIFY(amb->clicca(QStringLiteral("pulsanteAggiungiLite")));
    QTRY_COMPARE(amb->contenutoFile(), QByteArray::fromStdString(p->allenamenti().dump()));
    // The page keeps its own list of two added trainings; the bad file's content is not merged in.
    QCOMPARE(p->allenamenti().size(), size_t(2));
    // .bad is taken, so the second copy gets a -1 suffix and the first copy is left as it was.
    QFile bad1(amb->percorsoFile() + QStringLiteral(".bad-1"));
    QVERIFY(bad1.open(QIODevice::ReadOnly));
    QCOMPARE(bad1.readAll(), QByteArray("{\"non\":\"lista\"}"));
    QFile primo(amb->percorsoFile() + QStringLiteral(".bad"));
    QVERIFY(primo.open(QIODevice::ReadOnly));
    QCOMPARE(primo.readAll(), troncato);
}

void TstLite::guasto_scritturaFallitaLasciaIlFileIntero()
{
    // Writes are made to fail only after the page has loaded the file.
    identitaSalvata();
    const QByteArray intero = QByteArray::fromStdString(Json::array({record("https://a/scoreT.php?k=1")}).dump());
    amb->scriviFile(intero);
    SaettixLitePage *p = amb->apriLite();
    QTRY_VERIFY(p->identificato());
    vaiAllaPagina(p, 2);
    // From here every write of the trainings file fails, until the fixture resets it.
    FileAllenamentiLite::impostaGuastoScrittura(true);
    QVERIFY(amb->clicca(QStringLiteral("pulsanteAggiungiLite")));
    // The screen keeps the added training even though the write failed.
    QTRY_COMPARE(titoliCard().size(), 2);   // the screen keeps the change
    QCOMPARE(amb->contenutoFile(), intero);
    // The failed write leaves no temporary or backup file beside the trainings file.
    QCOMPARE(QDir(QFileInfo(amb->percorsoFile()).path()).entryList(QDir::Files), QStringList{"lite_trainings.json"});
}

void TstLite::salvaScoreSuFileGuastoNonScrive()
{
    // A live instance registers itself as the active archive, as the next check shows.
    FileAllenamentiLite archivio;
    QCOMPARE(ArchivioLite::attivo(), &archivio);
    const QString link = QStringLiteral("https://a/scoreT.php?k=1");
    // No trainings file yet, so nothing can be saved.
    QVERIFY(!archivio.salvaScore(0, link, link + "&x", 10));   // no file
    // A truncated file refuses the save and keeps its bytes.
    amb->scriviFile("[{\"link\":");
    QVERIFY(!archivio.salvaScore(0, link, link + "&x", 10));
    QCOMPARE(amb->contenutoFile(), QByteArray("[{\"link\":"));
    // By position, else by the expected link; an unknown one writes nothing.
    amb->scriviFile(QByteArray::fromStdString(Json::array({record("https://b/"), record(link)}).dump()));
    QVERIFY(archivio.salvaScore(0, link, link + "&x", 10));
    QCOMPARE(json::testo(FileAllenamentiLite::leggi()->valore()[1], "total"), QStringLiteral("10"));
    // At index 1 the link does not match, and the unknown link exists nowhere in the file: the
    // save is refused.
    QVERIFY(!archivio.salvaScore(1, QStringLiteral("https://ignoto/"), link, 5));
}

void TstLite::eliminaTuttoEdEsci()
{
    identitaSalvata();
    // An empty legacy list makes the page create the trainings file when it opens.
    Preferenze::liteTrainings.imposta(QStringLiteral("[]"));
    SaettixLitePage *p = amb->apriLite();
    QTRY_VERIFY(p->identificato());
    QVERIFY(QFile::exists(amb->percorsoFile()));
    // Through the drawer each time: Annulla keeps everything, then Elimina wipes it.
    for (const QString &risposta : {QStringLiteral("Annulla"), QStringLiteral("Elimina")}) {
        QTRY_VERIFY(!dialogoAperto());
        // The title bar's action button opens the drawer; polled because the bar is rebuilt with
        // the page.
        QTRY_VERIFY(!p->barraTitolo()->pulsantiAzione().isEmpty());
        p->barraTitolo()->pulsantiAzione().first()->click();
        QTRY_VERIFY(amb->visibile(QStringLiteral("eliminaTutto")));
        QVERIFY(amb->clicca(QStringLiteral("eliminaTutto")));
        QTRY_VERIFY(pulsanteDialogo(risposta));
        QVERIFY(rispondi(risposta));
    }
    // After the wipe the page is not identified and the trainings file is gone.
    QTRY_VERIFY(!p->identificato());
    QVERIFY(!QFile::exists(amb->percorsoFile()));
    // All four Lite preference keys are removed, not just emptied.
    for (const char *k : {"lite_tessera", "lite_nome", "lite_societa", "lite_trainings"})
        QVERIFY2(!Preferenze::contiene(QLatin1String(k)), k);
    QTRY_VERIFY(amb->visibile(QStringLiteral("pulsanteAccedi")));
    // The wipe also closes the drawer, leaving the access screen.
    QTRY_VERIFY(!tk::Drawer::aperto(p));
}

// ---- Backups -------------------------------------------------------------------

void TstLite::backupAndataERitorno()
{
    identitaSalvata();
    const Json lista = Json::array({record("https://a/scoreT.php?n=2", "scoreT", "287"), record("https://a/score18.php?n=1", "score18")});
    amb->scriviFile(QByteArray::fromStdString(lista.dump()));
    // The path the replaced file selector returns; the export writes the backup there.
    const QString percorso = amb->cartella.filePath(QStringLiteral("scelto.BKSaettixDurozLite"));
    QVariantMap ultimiArgomenti;
    // For its lifetime this replaces the handler of the file selector channel: every request
    // records its arguments and answers with the chosen path.
    tk::SostituzioneCanale canale(QStringLiteral("saettix/file_selector"),
                                  [&](const QString &, const QVariantMap &a) -> QCoro::Task<tk::RisultatoCanale> {
                                      ultimiArgomenti = a;
                                      co_return tk::RisultatoCanale::successo(percorso);
                                  });
    SaettixLitePage *p = amb->apriLite();
    QTRY_VERIFY(p->identificato());
    p->barraTitolo()->pulsantiAzione().first()->click();
    QTRY_VERIFY(amb->visibile(QStringLiteral("voceEsporta")));
        QVERIFY(amb->clicca(QStringLiteral("voceEsporta")));
    // Export ends with exactly one success bar.
    QTRY_COMPARE(amb->barre(), QStringList{"Backup salvato con successo!"});
    // The suggested file name is built from the fixed day and the backup extension.
    QCOMPARE(ultimiArgomenti.value("nomeSuggerito").toString(), QStringLiteral("Backup_05_03_2026.BKSaettixDurozLite"));
    QFile f(percorso);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray testo = f.readAll();
    // The backup is a single line of text.
    QVERIFY(!testo.contains('\n'));

    // Another list in the file, then the backup back: the same list, the same identity.
    amb->scriviFile("[]");
    // apri replaces the window and so destroys the old page; p is taken again from the navigator's
    // top.
    amb->apriLite();
    p = lite();
    QTRY_VERIFY(p->identificato());
    QCOMPARE(p->allenamenti().size(), size_t(0));
    p->barraTitolo()->pulsantiAzione().first()->click();
    QTRY_VERIFY(amb->visibile(QStringLiteral("voceImporta")));
        QVERIFY(amb->clicca(QStringLiteral("voceImporta")));
    QTRY_VERIFY(amb->visibile(QStringLiteral("scegliFile")));
        // Importing from a file asks the same replaced selector, which returns the backup written
        // above.
        QVERIFY(amb->clicca(QStringLiteral("scegliFile")));
    QTRY_COMPARE(amb->barre(), QStringList{"Dati ripristinati con successo da file!"});
    // The whole list comes back, totals included, on the page and in the file.
    QVERIFY(p->allenamenti() == lista);
    QCOMPARE(amb->contenutoFile(), QByteArray::fromStdString(lista.dump()));
    QTRY_VERIFY(!dialogoAperto());
    // The identity after the import matches the stored identity, in the order card number, name,
    // club.
    QCOMPARE((QStringList{p->tessera(), p->nome(), p->societa()}), (QStringList{"123", "Arciere Uno", "Arcieri Prova"}));
    QCOMPARE(Preferenze::liteTessera.valore(), QStringLiteral("123"));
}

void TstLite::backupDecodificatoConZlib()
{
    // A single record is enough to check the encoding of the backup without the module's reader.
    const Json lista = Json::array({record("https://a/scoreT.php?nome=Arciere%20Uno")});
    // The backup text is base64 of a gzip stream.
    const QByteArray gz = QByteArray::fromBase64(FileAllenamentiLite::testoBackup(lista));
    QCOMPARE(gunzipZlib(gz),
             QByteArray("[{\"link\":\"https://a/scoreT.php?nome=Arciere%20Uno\",\"type\":\"scoreT\","
                        "\"date\":\"05/03/2026\",\"total\":\"\"}]"));
    // Gzip header bytes and the deflate method, so other tools can read the stream.
    QCOMPARE(gz.left(3), QByteArray("\x1f\x8b\x08"));
}

void TstLite::importazione_data()
{
    // Whether the content is chosen as a file or pasted into the legacy text box.
    QTest::addColumn<bool>("daFile");
    QTest::addColumn<QByteArray>("contenuto");
    QTest::addColumn<QString>("messaggio");
    // The page's list after the attempt, serialised.
    QTest::addColumn<QByteArray>("atteso");   // the list afterwards
    const Json uno = Json::array({record("https://a/scoreT.php?u=1")});
    const QByteArray unoTesto = QByteArray::fromStdString(uno.dump());
    // A real backup of a single record, made by the same code the export uses.
    const QByteArray backup = FileAllenamentiLite::testoBackup(uno);
    const QString daFile = QStringLiteral("Dati ripristinati con successo da file!");
    const QString fileNonValido = QStringLiteral("File non valido o corrotto!");
    const QString testoNonValido = QStringLiteral("Formato di testo non valido!");
    // Builds gzip streams with content the export would never produce, at compression level 6,
    // base64-encoded like a backup.
    auto gz = [](const QByteArray &b) { return Compressione::gzip(b, 6).toBase64(); };
    // Blanks and line ends around a backup file are ignored.
    QTest::newRow("blanks and a line end around") << true << "  \r\n" + backup + "\n " << daFile << unoTesto;
    // The legacy text is the list itself in base64, without gzip, and is accepted only when
    // pasted.
    QTest::newRow("legacy text") << false << unoTesto.toBase64() << "Dati ripristinati dal vecchio formato!" << unoTesto;
    // The two formats do not cross: a backup pasted as text is rejected, and so is a legacy text
    // chosen as a file.
    QTest::newRow("export pasted as legacy") << false << backup << testoNonValido << QByteArray("[]");
    QTest::newRow("legacy chosen as a file") << true << unoTesto.toBase64() << fileNonValido << QByteArray("[]");
    // A text box with only blanks is invalid text.
    QTest::newRow("empty field") << false << QByteArray("   ") << testoNonValido << QByteArray("[]");
    QTest::newRow("non-list JSON") << true << gz("{\"link\":\"x\"}") << fileNonValido << QByteArray("[]");
    QTest::newRow("not UTF-8") << true << gz("[\"\xff\xfe\"]") << fileNonValido << QByteArray("[]");
    // Records are kept field by field: a numeric type becomes text, unknown keys are dropped and
    // non-text totals or missing days become empty. Non-objects and records with no text link or
    // an empty link are dropped.
    QTest::newRow("fault: malformed entries dropped") << true
        << gz("[{\"link\":\"x\",\"type\":5,\"extra\":1,\"total\":{\"a\":1}},3,{\"link\":\"\"},{\"type\":\"scoreT\"},{\"link\":7}]")
        << daFile << QByteArray("[{\"link\":\"x\",\"type\":\"5\",\"date\":\"\",\"total\":\"\"}]");
    // When no record survives, the file is rejected rather than emptying the list.
    QTest::newRow("fault: no entry kept") << true << gz("[1,{\"link\":\"\"}]") << fileNonValido << QByteArray("[]");
    // An empty list is a valid backup and restores nothing.
    QTest::newRow("empty list") << true << gz("[]") << daFile << QByteArray("[]");
    // (16 << 20) + 16 blanks, which is 16,777,232 bytes, inflate past the 16 MiB cap, so the file
    // is rejected.
    QTest::newRow("fault: gzip over the cap") << true
        << gz("[" + QByteArray((16 << 20) + 16, ' ') + "]") << fileNonValido << QByteArray("[]");
}

void TstLite::importazione()
{
    QFETCH(bool, daFile);
    QFETCH(QByteArray, contenuto);
    QFETCH(QString, messaggio);
    QFETCH(QByteArray, atteso);
    identitaSalvata();
    // The content goes outside the documents folder, so the trainings file does not exist before
    // the import.
    const QString percorso = amb->cartella.filePath(QStringLiteral("backup"));
    amb->scriviFile(contenuto, percorso);
    tk::SostituzioneCanale canale(QStringLiteral("saettix/file_selector"),
                                  [&](const QString &, const QVariantMap &) -> QCoro::Task<tk::RisultatoCanale> {
                                      co_return tk::RisultatoCanale::successo(percorso);
                                  });
    SaettixLitePage *p = amb->apriLite();
    QTRY_VERIFY(p->identificato());
    p->barraTitolo()->pulsantiAzione().first()->click();
    QTRY_VERIFY(amb->visibile(QStringLiteral("voceImporta")));
        QVERIFY(amb->clicca(QStringLiteral("voceImporta")));
    // The import dialog holds both the legacy text box and the file button.
    auto *testoVecchio = amb->atteso<QPlainTextEdit>(QStringLiteral("testoVecchio"));
    QVERIFY(testoVecchio);
    if (daFile) {
        QVERIFY(amb->clicca(QStringLiteral("scegliFile")));
    } else {
        // Latin-1 maps each byte to one character, so the pasted text carries the row's bytes
        // unchanged.
        testoVecchio->setPlainText(QString::fromLatin1(contenuto));
        QVERIFY(amb->clicca(QStringLiteral("ripristinaTesto")));
    }
    QTRY_COMPARE(amb->barre(), QStringList{messaggio});
    QCOMPARE(QByteArray::fromStdString(p->allenamenti().dump()), atteso);
    // Every success message starts with "Dati", which splits the rows into restored and rejected.
    const bool riuscito = messaggio.startsWith(QLatin1String("Dati"));
    // A rejected import leaves the dialog open; a successful one closes it.
    QTRY_COMPARE(dialogoAperto(), !riuscito);
    // Only a success writes the file; after a rejection it is still absent, read as empty.
    QCOMPARE(amb->contenutoFile(), riuscito ? atteso : QByteArray());   // no file before
    // Neither outcome touches the stored identity.
    QCOMPARE(Preferenze::liteNome.valore(), QStringLiteral("Arciere Uno"));
}

void TstLite::dialoghiAnnullati()
{
    identitaSalvata();
    const QByteArray lista = QByteArray::fromStdString(Json::array({record("https://a/scoreT.php")}).dump());
    amb->scriviFile(lista);
    QStringList metodi;
    // An empty path in a successful reply means the selector was closed without choosing.
    tk::SostituzioneCanale canale(QStringLiteral("saettix/file_selector"),
                                  [&](const QString &m, const QVariantMap &) -> QCoro::Task<tk::RisultatoCanale> {
                                      metodi << m;
                                      co_return tk::RisultatoCanale::successo(QString());
                                  });
    SaettixLitePage *p = amb->apriLite();
    QTRY_VERIFY(p->identificato());
    p->barraTitolo()->pulsantiAzione().first()->click();
    QTRY_VERIFY(amb->visibile(QStringLiteral("voceEsporta")));
        QVERIFY(amb->clicca(QStringLiteral("voceEsporta")));
    // The channel method name for export is saveFile.
    QTRY_COMPARE(metodi, QStringList{"saveFile"});
    p->barraTitolo()->pulsantiAzione().first()->click();
    QTRY_VERIFY(amb->visibile(QStringLiteral("voceImporta")));
        QVERIFY(amb->clicca(QStringLiteral("voceImporta")));
    QTRY_VERIFY(amb->visibile(QStringLiteral("scegliFile")));
        QVERIFY(amb->clicca(QStringLiteral("scegliFile")));
    // Import asks the selector with openFile.
    QTRY_COMPARE(metodi, (QStringList{"saveFile", "openFile"}));
    QCoreApplication::processEvents();
    // A cancelled selector leaves the import dialog open.
    QVERIFY(amb->visibile<QPlainTextEdit>(QStringLiteral("testoVecchio")));   // the dialog stays
    QVERIFY(amb->barre().isEmpty());
    QCOMPARE(amb->contenutoFile(), lista);
    // Nothing was written into the scratch folder: only the preferences file is a plain file
    // there, the documents folder being a directory.
    QCOMPARE(QDir(amb->cartella.path()).entryList(QDir::Files), QStringList{"preferenze.ini"});
}

void TstLite::nessunDatoDaEsportare()
{
    identitaSalvata();
    // Counts selector requests, which must stay at zero.
    int chiamate = 0;
    tk::SostituzioneCanale canale(QStringLiteral("saettix/file_selector"),
                                  [&](const QString &, const QVariantMap &) -> QCoro::Task<tk::RisultatoCanale> {
                                      ++chiamate;
                                      co_return tk::RisultatoCanale::successo(QString());
                                  });
    SaettixLitePage *p = amb->apriLite();
    QTRY_VERIFY(p->identificato());
    p->barraTitolo()->pulsantiAzione().first()->click();
    QTRY_VERIFY(amb->visibile(QStringLiteral("voceEsporta")));
        QVERIFY(amb->clicca(QStringLiteral("voceEsporta")));
    // With no trainings file, the export stops before asking for a destination.
    QTRY_COMPARE(amb->barre(), QStringList{"Nessun dato da esportare."});
    QCOMPARE(chiamate, 0);
}

// A dialog that fails, a folder that is not there, a file that is gone: the user is told,
// the cause is one console line, nothing is replaced.
void TstLite::backupNonRiuscito_data()
{
    // Which drawer entry is used.
    QTest::addColumn<QString>("voce");      // "voceEsporta" or "voceImporta"
    // True when the selector itself fails; false when it returns a path in a missing folder.
    QTest::addColumn<bool>("canaleGuasto");
    QTest::addColumn<QString>("messaggio");
    QTest::addColumn<QString>("riga");      // the console line's beginning
    // For export the bar carries the cause after a fixed prefix; the console gets its own line.
    QTest::newRow("export, dialog failed") << "voceEsporta" << true << "Errore durante l'esportazione: selettore guasto"
                                           << "Selezione del file di backup non riuscita: selettore guasto";
    QTest::newRow("export, no such folder") << "voceEsporta" << false << "Errore durante l'esportazione: "
                                            << "Backup Lite non scritto in ";
    // Import reports any failure with the same message, with the cause only on the console.
    QTest::newRow("import, dialog failed") << "voceImporta" << true << "File non valido o corrotto!"
                                           << "Selezione del file di backup non riuscita: selettore guasto";
    QTest::newRow("import, file gone") << "voceImporta" << false << "File non valido o corrotto!"
                                       << "Errore lettura file: ";
}

void TstLite::backupNonRiuscito()
{
    QFETCH(QString, voce);
    QFETCH(bool, canaleGuasto);
    QFETCH(QString, messaggio);
    QFETCH(QString, riga);
    identitaSalvata();
    const QByteArray lista = QByteArray::fromStdString(Json::array({record("https://a/scoreT.php")}).dump());
    amb->scriviFile(lista);
    // A path inside a folder that does not exist, so writing fails and reading finds nothing.
    const QString assente = amb->cartella.filePath(QStringLiteral("manca/backup.BKSaettixDurozLite"));
    tk::SostituzioneCanale canale(QStringLiteral("saettix/file_selector"),
                                  [&](const QString &, const QVariantMap &) -> QCoro::Task<tk::RisultatoCanale> {
                                      if (canaleGuasto)
                                          co_return tk::RisultatoCanale::fallimento(QStringLiteral("selettore guasto"));
                                      co_return tk::RisultatoCanale::successo(assente);
                                  });
    // Collects console lines while it lives, so the cause can be checked after the failure.
    tk::CatturaConsole console;
    SaettixLitePage *p = amb->apriLite();
    QTRY_VERIFY(p->identificato());
    p->barraTitolo()->pulsantiAzione().first()->click();
    QTRY_VERIFY(amb->visibile(voce));
        QVERIFY(amb->clicca(voce));
    // Import needs a second click on the file button inside its dialog.
    if (voce == QLatin1String("voceImporta")) {
        QTRY_VERIFY(amb->visibile(QStringLiteral("scegliFile")));
            QVERIFY(amb->clicca(QStringLiteral("scegliFile")));
    }
    // Exactly one bar, whose start must match, because the cause text that follows depends on the
    // system.
    QTRY_COMPARE(amb->barre().size(), 1);
    QVERIFY2(amb->barre().first().startsWith(messaggio), qPrintable(amb->barre().first()));
    QVERIFY2(console.contiene(riga), qPrintable(console.righe().join('\n')));
    // Neither a failed export nor a failed import changes the trainings file or the page's list.
    QCOMPARE(amb->contenutoFile(), lista);
    QCOMPARE(p->allenamenti().size(), size_t(1));
    // The failed export did not create the missing folder or the file.
    QVERIFY(!QFileInfo::exists(assente));
}

// ---- Navigation ----------------------------------------------------------------

void TstLite::drawerSoloSullaHome()
{
    identitaSalvata();
    SaettixLitePage *p = amb->apriLite();
    QTRY_VERIFY(p->identificato());
    // An identified page opens on index 1, the home page.
    QCOMPARE(p->pagina(), 1);
    // Only the home page puts an action button, the drawer opener, in the title bar.
    QTRY_COMPARE(p->barraTitolo()->pulsantiAzione().size(), 1);
    // Pages 0 and 2 clear the title bar's actions.
    for (int i : {0, 2}) {
        vaiAllaPagina(p, i);
        QTRY_VERIFY(p->barraTitolo()->pulsantiAzione().isEmpty());
    }
    vaiAllaPagina(p, 1);
    QTRY_COMPARE(p->barraTitolo()->pulsantiAzione().size(), 1);
    // Back on the home page the drawer opens again.
    p->barraTitolo()->pulsantiAzione().first()->click();
    QTRY_VERIFY(tk::Drawer::aperto(p));
}

void TstLite::tornaAlLoginEPoiRiavvio()
{
    identitaSalvata();
    SaettixLitePage *p = amb->apriLite();
    QTRY_VERIFY(p->identificato());
    p->barraTitolo()->pulsantiAzione().first()->click();
    QTRY_VERIFY(amb->visibile(QStringLiteral("voceTornaLogin")));
        // The drawer entry replaces the navigator's stack with a login page.
        QVERIFY(amb->clicca(QStringLiteral("voceTornaLogin")));
    QTRY_VERIFY(qobject_cast<LoginPage *>(amb->navigatore->cima()));
    // The Lite page is gone: the stack holds only the login page.
    QCOMPARE(amb->navigatore->profondita(), 1);
    // The login page knows it was reached by leaving Lite.
    QVERIFY(qobject_cast<LoginPage *>(amb->navigatore->cima())->daLogout());
    // Leaving keeps the stored identity.
    QCOMPARE(Preferenze::liteTessera.valore(), QStringLiteral("123"));
    // One more event loop turn: the login page reached this way stays and does not go back to Lite
    // by itself.
    QCoreApplication::processEvents();
    QVERIFY(qobject_cast<LoginPage *>(amb->navigatore->cima()));

    // A new start: the login page's start road opens the Lite home.
    amb->apri(new LoginPage(false));
    QTRY_VERIFY(lite());
    QTRY_VERIFY(lite()->identificato());
    QCOMPARE(lite()->nome(), QStringLiteral("Arciere Uno"));
}

void TstLite::indirizzoMieGare()
{
    // A card number with an ampersand, to check how it is escaped in the address.
    identitaSalvata(QStringLiteral("12&3"));
    QStringList aperti;
    // Replaces the URL launcher channel and records the address of each open request.
    tk::SostituzioneCanale canale(QStringLiteral("saettix/url_launcher"),
                                  [&](const QString &m, const QVariantMap &a) -> QCoro::Task<tk::RisultatoCanale> {
                                      if (m == QLatin1String("open"))
                                          aperti << a.value("url").toString();
                                      co_return tk::RisultatoCanale::successo(true);
                                  });
    SaettixLitePage *p = amb->apriLite();
    QTRY_VERIFY(p->identificato());
    // The ampersand is percent-encoded as %26, so the card number stays a single parameter.
    const QString base = Impostazioni::urlWeb() + QStringLiteral("/Fitarco/MieGare.php?tessera=12%263");
    // Dark first: the dark theme adds mode=dark to the address, the light one adds nothing.
    for (const bool scuro : {true, false}) {
        tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
        QTRY_VERIFY(amb->visibile(QStringLiteral("pulsanteMieGare")));
        QVERIFY(amb->clicca(QStringLiteral("pulsanteMieGare")));
        QTRY_COMPARE(aperti.size(), scuro ? 1 : 2);
        QCOMPARE(aperti.last(), scuro ? base + QStringLiteral("&mode=dark") : base);
        // Opening the address does not push a page, so the Lite page stays on top.
        QTRY_COMPARE(amb->navigatore->cima(), p);
    }
    // The grid is as high as its rows at the width it was given (all ten tiles show).
    auto *griglia = amb->visibile<QWidget>(QStringLiteral("grigliaStrumenti"));
    QVERIFY(griglia);
    // Polled until the layout gives the grid the height it asks for at its width.
    QTRY_COMPARE(griglia->height(), griglia->heightForWidth(griglia->width()));
    // Three rows of square tiles plus 20 px for spacing.
    QCOMPARE(griglia->heightForWidth(griglia->width()), 3 * GrigliaStrumenti::lato(griglia->width(), VarianteStrumenti::lite) + 20);
    // The Lite F.O.C. path and columns.
    QCOMPARE(GrigliaStrumenti::colonne(499, VarianteStrumenti::lite), 4);
    QCOMPARE(GrigliaStrumenti::colonne(500, VarianteStrumenti::lite), 5);
    QCOMPARE(GrigliaStrumenti::colonne(700, VarianteStrumenti::lite), 7);
    // At 1200 px wide a tile side is 110 px.
    QCOMPARE(GrigliaStrumenti::lato(1200, VarianteStrumenti::lite), 110);
    // The strip layout applies below 380 px and not at 380.
    QVERIFY(VarianteStrumenti::lite.striscia(379) && !VarianteStrumenti::lite.striscia(380));
    // Entry 6 in the Lite tool list links to the F.O.C. calculator page.
    QVERIFY(elencoStrumenti(VarianteStrumenti::lite)[6].url.endsWith(QLatin1String("/vari/calcolo_FOC.html")));
}

void TstLite::schermate()
{
    // A 400 ms delay keeps the busy screen on long enough to photograph it.
    amb->server.provaFederazione(Prova{200, 400, std::nullopt, "ISO-8859-1"});
    for (const bool scuro : {false, true}) {
        tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
        const QString t = scuro ? QStringLiteral("_scuro") : QStringLiteral("_chiaro");
        // Each theme pass starts on the access screen, so the stored card number is removed first.
        Preferenze::liteTessera.rimuovi();
        SaettixLitePage *p = amb->apriLite();
        QTRY_VERIFY(amb->visibile(QStringLiteral("pulsanteAccedi")));
        foto(QStringLiteral("accesso") + t);
        digita(QStringLiteral("100001"));
        QVERIFY(amb->clicca(QStringLiteral("pulsanteAccedi")));
        QTRY_VERIFY(p->inCaricamento());
        // 50 ms for the busy state to be painted before the grab.
        QTest::qWait(50);
        foto(QStringLiteral("accesso_occupato") + t);
        QTRY_VERIFY_WITH_TIMEOUT(p->identificato(), 5000);
        p = amb->apriLite();
        // The lookup stored the card number again; removing it makes the next page open on the
        // access screen for the manual entry shots.
        Preferenze::liteTessera.rimuovi();
        amb->apriLite();
        // apriLite replaced the window, so the current page is taken from the navigator.
        p = lite();
        QTRY_VERIFY(amb->visibile(QStringLiteral("pulsanteInserisci")));
        QVERIFY(amb->clicca(QStringLiteral("pulsanteInserisci")));
        auto *campoNome = amb->atteso<tk::CampoTesto>(QStringLiteral("campoNomeLite"));
        QVERIFY(campoNome);
        foto(QStringLiteral("dialogo_dati") + t);
        campoNome->impostaTesto(QStringLiteral("Arciere Uno"));
        QVERIFY(amb->clicca(QStringLiteral("accediDatiLite")));
        QTRY_VERIFY(p->identificato());
        QTRY_VERIFY(amb->visibile<QLabel>(QStringLiteral("nomeLite")));
        foto(QStringLiteral("home") + t);
        p->barraTitolo()->pulsantiAzione().first()->click();
        QTRY_VERIFY(amb->visibile(QStringLiteral("eliminaTutto")));
        // The drawer is open here, so the import entry is reached from it directly.
        foto(QStringLiteral("drawer") + t);
        QVERIFY(amb->clicca(QStringLiteral("voceImporta")));
        QTRY_VERIFY(amb->visibile<QPlainTextEdit>(QStringLiteral("testoVecchio")));
        foto(QStringLiteral("dialogo_importa") + t);
        // Cancelling keeps the list and leaves no dialog for the next steps.
        QVERIFY(amb->clicca(QStringLiteral("annullaImporta")));
        QTRY_VERIFY(!dialogoAperto());
        vaiAllaPagina(p, 2);
        for (int i = 0; i < 2; ++i)
            QVERIFY(amb->clicca(QStringLiteral("pulsanteAggiungiLite")));
        // The trainings file survives between passes, since identifying keeps an existing file, so
        // the dark pass sees the two cards from the light pass plus its own two.
        QTRY_COMPARE(titoliCard().size(), 2 + (scuro ? 2 : 0));
        foto(QStringLiteral("allenamenti") + t);
        vaiAllaPagina(p, 0);
        foto(QStringLiteral("gare") + t);
    }
    // Back to the light theme for the cases that follow in this program.
    tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
}

// A full widget application, since the tests build and click real windows.
QTEST_MAIN(TstLite)
#include "tst_pagina.moc"
