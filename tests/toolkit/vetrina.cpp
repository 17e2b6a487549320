// Showcase of the toolkit: builds a demo home (title bar, cards, bottom
// navigation, floating button) and grabs PNGs of it with a message bar, a
// dialog, a bottom sheet, the drawer and the spinner, a form with both
// progress indicators and labelled drop-downs, a list under pull-to-refresh, the focus ring reached
// by keyboard and a row menu at the window's edge, in both themes.
// Every grab is also checked: known pixels (title bar, page, bars, panels,
// cards) must show the theme's colours.
// Usage: toolkit_vetrina <output folder>. Exits non-zero if a grab or a check failed.
#include "toolkit/avatar.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/tira_per_aggiornare.h"
#include "toolkit/tk.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoroSignal>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

namespace {

// Demo home page: impostazione creates the page view and the bottom bar, and costruisci reads the
// public fields pagina and assistenza to choose the title, the actions, the status mark and the
// floating button. main changes these fields and calls ricostruisciOra to get another look without
// building a new page.
class PaginaDemo : public tk::Pagina
{
public:
    // Index of the shown tab. It starts at 1 so the first build agrees with
    // vista->impostaIndice(1) and with the Home entry of the bar.
    int pagina = 1;
    // Set in impostazione. costruisci dereferences vista and barra, so it relies on impostazione
    // having run first.
    tk::VistaPagine *vista = nullptr;
    tk::BarraNavigazione *barra = nullptr;
    // main sets this before ricostruisciOra. costruisci then shows the assistance title text,
    // background and "Esci" action instead of the normal ones.
    bool assistenza = false;

protected:
    void impostazione() override
    {
        // vista goes through conserva because costruisci adds this same widget to the fresh area
        // layout on every rebuild instead of creating a new one.
        vista = conserva(new tk::VistaPagine);
        // The four pages are given as factories wrapped in mantieniStato. Their order (0 Archi, 1
        // dashboard, 2 Gare, 3 Allenamenti) must match the order of the bar entries, because the
        // bar's index is passed straight to vaiA.
        vista->aggiungi([] { return tk::mantieniStato(paginaArchi()); });
        vista->aggiungi([] { return tk::mantieniStato(paginaDashboard()); });
        vista->aggiungi([] { return tk::mantieniStato(segnaposto("Gare")); });
        vista->aggiungi([] { return tk::mantieniStato(segnaposto("Allenamenti")); });
        // The view starts on Home without animation, matching the initial value of pagina.
        vista->impostaIndice(1, tk::Animato::No);
        barra = new tk::BarraNavigazione;
        barra->aggiungi(QStringLiteral("sports"), QStringLiteral("Archi"));
        barra->aggiungi(QStringLiteral("home"), QStringLiteral("Home"));
        barra->aggiungi(QStringLiteral("emoji_events"), QStringLiteral("Gare"));
        barra->aggiungi(QStringLiteral("fitness_center"), QStringLiteral("Allenamenti"));
        impostaBarraInferiore(barra);
        // Tapping a bar entry forwards its index to the view.
        QObject::connect(barra, &tk::BarraNavigazione::voceToccata, vista, &tk::VistaPagine::vaiA);
        // Every page change stores the index and rebuilds the whole page. The title actions, the
        // status mark and the floating button depend on pagina, and costruisci re-syncs the bar.
        QObject::connect(vista, &tk::VistaPagine::paginaCambiata, this, [this](int i) {
            pagina = i;
            ricostruisci();
        });
    }

    void costruisci(QWidget *area) override
    {
        // Colours come from the theme in force at build time, so a rebuild after a theme change
        // picks up the new ones.
        const tk::Tema &t = tk::tema();
        auto *b = barraTitolo();
        // Title widget: an icon and a label in a zero-margin row. The trailing stretch keeps both
        // at the left.
        auto *titolo = new QWidget;
        auto *riga = new QHBoxLayout(titolo);
        riga->setContentsMargins(0, 0, 0, 0);
        riga->addWidget(tk::etichettaIcona(QStringLiteral("gps_fixed"), 32, t.testoBarraTitolo));
        // In assistance the text changes and the size drops from 20 to 15. aCapo false keeps the
        // title on one line.
        riga->addWidget(tk::etichetta(assistenza ? QStringLiteral("MODALITÀ ASSISTENZA") : QStringLiteral("Saettix"),
                                      {.dimensione = assistenza ? 15 : 20,
                                       .grassetto = true,
                                       .colore = tk::Ruolo::TestoBarraTitolo,
                                       .aCapo = false}));
        riga->addStretch();
        b->impostaWidgetTitolo(titolo);
        // Outside assistance an invalid QColor is passed. main's checks then expect
        // sfondoBarraTitolo at the top of the window, and sfondoBarraTitoloAssistenza after
        // assistenza is set.
        b->impostaSfondo(assistenza ? t.sfondoBarraTitoloAssistenza : QColor());
        // Assistance wins over the page. Otherwise only Home (index 1) gets the menu action, and
        // every other page gets no actions.
        if (assistenza)
            b->impostaAzioni({{.icona = QStringLiteral("logout"), .testo = QStringLiteral("Esci")}});
        else if (pagina == 1)
            b->impostaAzioni({{.icona = QStringLiteral("menu"), .suggerimento = QStringLiteral("Menu")}});
        else
            b->impostaAzioni({});
        // The quiet status mark, as the unsent-changes mark shows it.
        b->impostaSegno(pagina == 0 ? QStringLiteral("cloud_off") : QString(), QStringLiteral("Modifiche non inviate"));
        // Keeps the bar in step when the page was changed through the view rather than through the
        // bar.
        barra->impostaIndice(pagina);
        // The view fills the area edge to edge.
        auto *col = new QVBoxLayout(area);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(vista);
        // The floating button is set up on every build but shown only on Archi (index 0). Its
        // handler does nothing.
        auto *fab = pulsanteFlottante();
        fab->imposta(QStringLiteral("add"), QStringLiteral("Aggiungi Arco"), [] {});
        impostaPulsanteFlottanteVisibile(pagina == 0);
    }

    // Placeholder page: the name in the large style, centred.
    static QWidget *segnaposto(const QString &nome)
    {
        auto *w = new QWidget;
        auto *c = new QVBoxLayout(w);
        c->addWidget(tk::etichetta(nome, tk::StileTesto::Grande), 0, Qt::AlignCenter);
        return w;
    }

    // Archi page: a scrolling column named "archi" holding a title and three cards, each with a
    // bold name and a small detail line. A struck-through entry in the secondary colour follows,
    // and the stretch keeps everything at the top.
    static QWidget *paginaArchi()
    {
        auto *w = new QWidget;
        auto *col = tk::colonnaScorrevole(w, QStringLiteral("archi"));
        col->addWidget(tk::etichetta(QStringLiteral("I Miei Archi"), tk::StileTesto::Titolo));
        for (const char *n : {"Hoyt Formula Xi", "Win&Win Wiawis ATF-X", "Arco da caccia"}) {
            auto *c = new tk::Card;
            c->colonna()->addWidget(tk::etichetta(QString::fromUtf8(n), tk::StileTesto::Grassetto));
            c->colonna()->addWidget(tk::etichetta(QStringLiteral("Libbraggio 38 • Allungo 28\""), tk::StileTesto::Piccolo));
            col->addWidget(c);
        }
        col->addWidget(tk::etichetta(QStringLiteral("Arco dismesso"), {.barrato = true, .colore = tk::Ruolo::TestoSecondario}));
        col->addStretch();
        return w;
    }

    // Dashboard page: a warning card, a profile card, a row of four tools, a clickable
    // notice-board card and an outlined admin button, all in a scrolling column named "dashboard".
    static QWidget *paginaDashboard()
    {
        const tk::Tema &t = tk::tema();
        auto *w = new QWidget;
        auto *col = tk::colonnaScorrevole(w, QStringLiteral("dashboard"));
        auto *avviso = new tk::Card;
        // The warning card takes the theme's warning colour directly. Its text colour is passed as
        // a concrete colour (coloreDato) rather than as a role.
        avviso->impostaColore(t.barraAvviso);
        avviso->colonna()->addWidget(tk::etichetta(QStringLiteral("Il tuo Certificato Medico scade tra 12 giorni"),
                                                   {.stile = tk::StileTesto::Grassetto, .coloreDato = t.testoBarraAvviso}));
        col->addWidget(avviso);

        auto *profilo = new tk::Card;
        auto *riga = new QHBoxLayout;
        riga->addWidget(tk::etichettaIcona(QStringLiteral("account_circle"), 56, t.primario));
        auto *nomi = new QVBoxLayout;
        nomi->addWidget(tk::etichetta(QStringLiteral("Ciao, Giulia Bianchi"), tk::StileTesto::Titolo));
        nomi->addWidget(tk::etichetta(QStringLiteral("Tessera 123456"), tk::StileTesto::Piccolo));
        // Stretch factor 1 on the name column pushes the "Dati Personali" button to the right edge
        // of the card.
        riga->addLayout(nomi, 1);
        riga->addWidget(tk::pulsante(QStringLiteral("Dati Personali"), tk::TipoPulsante::Tonale, QStringLiteral("person")));
        profilo->colonna()->addLayout(riga);
        col->addWidget(profilo);

        col->addWidget(tk::etichetta(QStringLiteral("Strumenti"), tk::StileTesto::Titolo));
        auto *strumenti = new tk::Card;
        auto *griglia = new QHBoxLayout;
        // Each pair is an icon name and a label. The literals are ASCII, so fromLatin1 converts
        // them exactly.
        for (auto [ic, nome] : {std::pair{"calculate", "Calcolatore"}, {"leaderboard", "Classifiche"},
                                {"wb_sunny", "Meteo"}, {"menu_book", "Regolamento"}}) {
            auto *v = new QVBoxLayout;
            // Each tool is a vertical pair: an icon of 32 in the primary colour, centred, over a
            // centred body label.
            v->addWidget(tk::etichettaIcona(QString::fromLatin1(ic), 32, t.primario), 0, Qt::AlignHCenter);
            auto *l = tk::etichetta(QString::fromLatin1(nome), tk::StileTesto::Corpo);
            l->setAlignment(Qt::AlignHCenter);
            v->addWidget(l);
            griglia->addLayout(v);
        }
        strumenti->colonna()->addLayout(griglia);
        col->addWidget(strumenti);

        auto *bacheca = new tk::Card;
        // Marks the notice-board card as clickable. Its two notices are split by a divider.
        bacheca->impostaCliccabile(true);
        bacheca->colonna()->addWidget(tk::etichetta(QStringLiteral("Bacheca"), tk::StileTesto::Titolo));
        bacheca->colonna()->addWidget(tk::etichetta(QStringLiteral("Gara sociale di domenica: iscrizioni aperte fino a venerdì."), tk::StileTesto::Corpo));
        bacheca->colonna()->addWidget(tk::divisore());
        bacheca->colonna()->addWidget(tk::etichetta(QStringLiteral("Nuovi orari della palestra invernale."), tk::StileTesto::Corpo));
        col->addWidget(bacheca);
        col->addWidget(tk::pulsante(QStringLiteral("Pannello Amministratore"), tk::TipoPulsante::Contorno,
                                    QStringLiteral("admin_panel_settings")));
        col->addStretch();
        return w;
    }
};

// Animations are off: what was asked is done once posted events (layouts,
// deferred deletes of closed panels) have run.
void scarica()
{
    // processEvents on its own does not deliver DeferredDelete events, so they are sent
    // explicitly. The second processEvents handles whatever the deletions and layouts posted in
    // turn.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Settles pending events, grabs the whole window, writes the PNG and prints "salvato" or "ERRORE"
// with the path. The image is returned even when saving failed, so the pixel checks still run on
// it.
QImage salva(QWidget *finestra, const QString &percorso, bool *ok)
{
    scarica();
    const QImage img = finestra->grab().toImage();
    const bool salvato = img.save(percorso);
    std::printf("%s %s\n", salvato ? "salvato" : "ERRORE", qPrintable(percorso));
    *ok &= salvato;
    return img;
}

// One known pixel: its colour must be `atteso` (within `tolleranza` per channel).
void verifica(const QImage &img, QPoint p, const QColor &atteso, const char *cosa, bool *ok, int tolleranza = 0)
{
    // Only red, green and blue are compared; alpha is ignored. The point must lie inside the grab.
    const QColor c = img.pixelColor(p);
    // Example: a pixel with red 128 against an expected 130 differs by 2. That passes with
    // tolleranza 2 and fails with the default 0.
    const bool uguale = std::abs(c.red() - atteso.red()) <= tolleranza
        && std::abs(c.green() - atteso.green()) <= tolleranza && std::abs(c.blue() - atteso.blue()) <= tolleranza;
    // A mismatch prints the point and both colours as #rrggbb, and only clears ok.
    if (!uguale) {
        std::printf("ERRORE %s: pixel (%d, %d) %s, atteso %s\n", cosa, p.x(), p.y(), qPrintable(c.name()),
                    qPrintable(atteso.name()));
        *ok = false;
    }
}

// Colour of a veil of opacity alfa laid over an opaque background, mixed per channel. Example:
// white under black at 0.5 gives 0.5 on each channel, a mid grey. Callers pass tolerance 2 to
// absorb rounding.
QColor sotto(const QColor &sfondo, const QColor &velo, double alfa)
{
    return QColor::fromRgbF(sfondo.redF() * (1 - alfa) + velo.redF() * alfa, sfondo.greenF() * (1 - alfa) + velo.greenF() * alfa,
                            sfondo.blueF() * (1 - alfa) + velo.blueF() * alfa);
}

// Point dx pixels in from w's left edge at half its height, in finestra coordinates. It samples a
// widget's fill near its left side, away from centred text.
QPoint centroSinistro(QWidget *w, QWidget *finestra, int dx)
{
    return w->mapTo(finestra, QPoint(dx, w->height() / 2));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    tk::installaLocalizzazioneItaliana();
    // The output folder is argv[1], or "vetrina" relative to the working directory when no
    // argument is given.
    const QString cartella = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("vetrina");
    // mkpath also creates missing parents. Its result is not checked, so a failure surfaces as
    // save errors.
    QDir().mkpath(cartella);
    bool ok = true;
    // Two passes, light then dark. The window and every page are built anew inside each pass.
    for (bool scuro : {false, true}) {
        // Theme applied without animation and animations turned off, so after scarica each grab
        // shows the final state rather than a transition.
        tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
        tk::GestoreTema::impostaAnimazioni(false);
        const QString s = scuro ? QStringLiteral("scuro") : QStringLiteral("chiaro");
        // The window is local to the pass and is destroyed at its end, together with its child
        // navigator.
        QWidget finestra;
        // 1280×720. w and h are read back after show, so the checks use the real size: w/2 = 640
        // and h - 3 = 717.
        finestra.resize(1280, 720);
        auto *nav = new tk::Navigatore(&finestra);
        auto *lay = new QVBoxLayout(&finestra);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(nav);
        auto *home = new PaginaDemo;
        nav->push(home);
        finestra.show();
        // Grabbing an unexposed window gives no usable image. A timeout ends the program with 1 at
        // once, skipping any remaining pass.
        if (!QTest::qWaitForWindowExposed(&finestra)) {
            std::printf("ERRORE finestra mai mostrata\n");
            return 1;
        }
        // Read after the theme was applied, so every expected colour belongs to this pass.
        const tk::Tema &t = tk::tema();
        const int w = finestra.width(), h = finestra.height();

        // Held through QPointer so that a bar already closed and deleted shows up as null instead
        // of dangling. The 30-second duration keeps both bars up through the grab.
        QPointer<tk::BarraMessaggio> m1 =
            tk::BarraMessaggio::mostra(home, {.testo = QStringLiteral("Premi di nuovo per uscire"), .durata = std::chrono::seconds(30)});
        QPointer<tk::BarraMessaggio> m2 = tk::BarraMessaggio::mostra(
            home, {.testo = QStringLiteral("Password cambiata con successo!"), .tipo = tk::TipoMessaggio::Successo,
                   .durata = std::chrono::seconds(30)});
        {
            const QImage img = salva(&finestra, cartella + "/home_" + s + ".png", &ok);
            // Three fixed points: the top centre for the title bar, 40 px below the title bar for
            // the page background, and 3 px above the bottom for the navigation bar.
            verifica(img, {w / 2, 2}, t.sfondoBarraTitolo, "barra del titolo", &ok);
            verifica(img, {4, t.altezzaBarraTitolo + 40}, t.sfondoPagina, "sfondo della pagina", &ok);
            verifica(img, {4, h - 3}, t.sfondoBarraNavigazione, "barra di navigazione", &ok);
            // Each message bar is sampled 4 px from its own left edge, where its fill colour
            // shows.
            if (m1 && m2) {
                verifica(img, centroSinistro(m1, &finestra, 4), t.barraPredefinita, "barra messaggio", &ok);
                verifica(img, centroSinistro(m2, &finestra, 4), t.barraSuccesso, "barra successo", &ok);
            } else {
                std::printf("ERRORE barre dei messaggi mancanti\n");
                ok = false;
            }
        }
        // All bars are closed so they do not appear in the following grabs.
        tk::BarraMessaggio::chiudiTutte(home);

        // chiudibileFuori false is set for this dialog.
        auto *d = new tk::Dialogo({.titolo = QStringLiteral("Cambia Password"), .chiudibileFuori = false});
        for (const char *l : {"Vecchia password", "Nuova password", "Conferma password"})
            d->contenuto()->addWidget(new tk::CampoTesto(QString::fromUtf8(l), tk::CampoTesto::Password));
        d->contenuto()->addWidget(tk::etichetta(QStringLiteral("Errore, minimo 8 caratteri"), tk::StileTesto::Errore));
        d->aggiungiAzione(QStringLiteral("Annulla"));
        d->aggiungiAzione(QStringLiteral("Salva"), tk::Dialogo::Ruolo::Primaria, [] {});
        d->mostra(home);
        {
            const QImage img = salva(&finestra, cartella + "/dialogo_" + s + ".png", &ok);
            // The panel is sampled 3 px in. The page point must show the page background under the
            // theme veil at the dialog's own opacitaVelo, within 2 per channel.
            verifica(img, centroSinistro(d->pannello(), &finestra, 3), t.superficie, "pannello del dialogo", &ok);
            verifica(img, {4, t.altezzaBarraTitolo + 40}, sotto(t.sfondoPagina, t.velo, d->opzioni().opacitaVelo),
                     "velo sulla pagina", &ok, 2);
        }
        // Closing is followed by scarica so the panel's deferred deletion has run before the next
        // dialog appears.
        d->chiudi();
        scarica();

        // By keyboard: check boxes, a disabled button and the focus ring on "OK" reached by Tab.
        auto *dt = new tk::Dialogo({.titolo = QStringLiteral("Informativa e Termini"), .chiudibileFuori = false});
        // The checked box gives the keyboard grab one box on and one off.
        auto *privacy = new QCheckBox(QStringLiteral("Accetto la Privacy Policy"));
        privacy->setChecked(true);
        dt->contenuto()->addWidget(privacy);
        dt->contenuto()->addWidget(new QCheckBox(QStringLiteral("Accetto i Termini di Utilizzo")));
        auto *presta = tk::pulsante(QStringLiteral("Presta"), tk::TipoPulsante::Tonale);
        // A disabled button cannot take focus, so the Tab presses below pass over it.
        presta->setEnabled(false);
        dt->contenuto()->addWidget(presta);
        dt->aggiungiAzione(QStringLiteral("Annulla"));
        QPushButton *okTermini = dt->aggiungiAzione(QStringLiteral("OK"), tk::Dialogo::Ruolo::Primaria, [] {});
        // The window is made active so that focus and key events reach the dialog's widgets.
        QApplication::setActiveWindow(&finestra);
        dt->mostra(home);
        // Each Tab goes to the current focus widget, or to the dialog while nothing has focus yet.
        // Four presses from the starting focus must land on "OK", otherwise the ring check fails.
        for (int i = 0; i < 4; ++i) {
            QWidget *fuoco = QApplication::focusWidget();
            QTest::keyClick(fuoco ? fuoco : static_cast<QWidget *>(dt), Qt::Key_Tab);
        }
        {
            const QImage img = salva(&finestra, cartella + "/tastiera_" + s + ".png", &ok);
            // dx 0 samples the left edge of "OK", where the focus ring is drawn. Tolerance 40
            // allows for antialiasing.
            verifica(img, centroSinistro(okTermini, &finestra, 0), t.anelloFocus, "segno del focus su OK", &ok, 40);
        }
        dt->chiudi();
        scarica();

        // A row menu at the window's right edge, with its red "Elimina".
        auto *menu = new tk::Menu(&finestra);
        menu->aggiungi(QStringLiteral("arrow_upward"), QStringLiteral("Porta su"));
        menu->aggiungi(QStringLiteral("arrow_downward"), QStringLiteral("Porta giù"));
        menu->addSeparator();
        menu->aggiungiDistruttiva(QStringLiteral("delete"), QStringLiteral("Elimina"));
        // Opened 10 px from the right edge, so a menu of normal width would overflow. The check
        // below requires it to end inside the window.
        menu->apriIn(&finestra, QPoint(w - 10, 80));
        scarica();
        {
            // The menu is grabbed on its own rather than through salva. A failed save is printed
            // but does not clear ok.
            const QImage img = menu->grab().toImage();
            const QString percorso = cartella + "/menu_" + s + ".png";
            std::printf("%s %s\n", img.save(percorso) ? "salvato" : "ERRORE", qPrintable(percorso));
            // The menu's right edge is compared in screen coordinates with the window's last
            // column, x = w - 1 = 1279, mapped to global.
            if (menu->geometry().right() > finestra.mapToGlobal(QPoint(w - 1, 0)).x()) {
                std::printf("ERRORE menu oltre il bordo destro della finestra\n");
                ok = false;
            }
        }
        delete menu;

        // Destructive confirmation. Only its veil is checked: the title bar at the top centre must
        // show the title-bar colour under the veil at 0.5.
        tk::conferma(home, {.titolo = QStringLiteral("Eliminare l'arco?"), .testo = QStringLiteral("L'operazione non si può annullare."),
                            .conferma = QStringLiteral("Elimina"), .distruttiva = true});
        {
            const QImage img = salva(&finestra, cartella + "/conferma_" + s + ".png", &ok);
            verifica(img, {w / 2, 2}, sotto(t.sfondoBarraTitolo, t.velo, 0.5), "velo sulla barra del titolo", &ok, 2);
        }
        // The confirmation is dismissed through the back action rather than one of its buttons,
        // then events are settled.
        tk::azioneIndietro(&finestra);
        scarica();

        // Bottom sheet with three choices. At (640, 717) it must cover the navigation bar with the
        // surface colour.
        tk::scegliDaFoglio(home, {.titolo = QStringLiteral("Foto profilo"),
                                  .voci = {{QStringLiteral("photo_camera"), QStringLiteral("Scatta una foto")},
                                           {QStringLiteral("image"), QStringLiteral("Scegli dalla galleria")},
                                           {QStringLiteral("delete"), QStringLiteral("Rimuovi foto")}}});
        {
            const QImage img = salva(&finestra, cartella + "/foglio_" + s + ".png", &ok);
            verifica(img, {w / 2, h - 3}, t.superficie, "foglio inferiore", &ok);
        }
        tk::azioneIndietro(&finestra);
        scarica();

        // The drawer opens on the right. The callback fills the panel it is given with settings
        // entries of several button types and a small version line at the bottom.
        tk::Drawer::apri(home, {.lato = tk::Drawer::Lato::Destro, .frazione = 0.85, .larghezzaMassima = 420}, [](QWidget *p) {
            auto *c = new QVBoxLayout(p);
            c->setContentsMargins(16, 24, 16, 16);
            c->addWidget(tk::etichetta(QStringLiteral("Impostazioni"), tk::StileTesto::Grande));
            c->addWidget(tk::divisore());
            c->addWidget(tk::pulsante(QStringLiteral("Cambia Password"), tk::TipoPulsante::Voce, QStringLiteral("lock_reset")));
            c->addWidget(tk::divisore());
            c->addWidget(tk::etichetta(QStringLiteral("Tema dell'applicazione"), tk::StileTesto::Grassetto));
            c->addWidget(tk::pulsante(QStringLiteral("Associa a Telegram"), tk::TipoPulsante::Voce, QStringLiteral("send")));
            c->addWidget(tk::pulsante(QStringLiteral("Cronologia Notifiche"), tk::TipoPulsante::Voce, QStringLiteral("history")));
            c->addWidget(tk::pulsante(QStringLiteral("Esci"), tk::TipoPulsante::Pericolo, QStringLiteral("logout")));
            c->addWidget(tk::pulsante(QStringLiteral("Entrata"), tk::TipoPulsante::Successo, QStringLiteral("arrow_downward")));
            c->addStretch();
            c->addWidget(tk::etichetta(QStringLiteral("Versione: 4.0.3"), tk::StileTesto::Piccolo));
        });
        {
            const QImage img = salva(&finestra, cartella + "/drawer_" + s + ".png", &ok);
            // At x = w - 4 = 1276, half height, the drawer's surface must show. The page on the
            // left must be under a 0.5 veil.
            verifica(img, {w - 4, h / 2}, t.superficie, "drawer", &ok);
            verifica(img, {4, t.altezzaBarraTitolo + 40}, sotto(t.sfondoPagina, t.velo, 0.5), "velo del drawer", &ok, 2);
        }
        tk::Drawer::chiudi(home);
        scarica();

        {
            // The spinner lives as long as g. The grab is taken inside the block, where the
            // navigation bar must appear under black at 0.5. Leaving the block removes the
            // spinner, and scarica settles that.
            tk::GuardiaSpinner g(home, QStringLiteral("Attendere..."));
            const QImage img = salva(&finestra, cartella + "/spinner_" + s + ".png", &ok);
            verifica(img, {4, h - 3}, sotto(t.sfondoBarraNavigazione, QColor(Qt::black), 0.5), "velo dello spinner", &ok, 2);
        }
        scarica();

        // Back to Archi without animation, assistance on, then an immediate rebuild so the grab
        // shows the assistance title bar.
        home->vista->impostaIndice(0, tk::Animato::No);
        home->assistenza = true;
        home->ricostruisciOra();
        {
            const QImage img = salva(&finestra, cartella + "/archi_assistenza_" + s + ".png", &ok);
            verifica(img, {w / 2, 2}, t.sfondoBarraTitoloAssistenza, "barra del titolo in assistenza", &ok);
        }

        // A pushed page with the back arrow and a form.
        struct Form : tk::Pagina {
            // menuEtichettato receives pointers to these members. As fields of the page they
            // outlive the costruisci call that hands them out.
            QString tipo = QStringLiteral("18 m"), periodo = QStringLiteral("Ultimo mese");
            void costruisci(QWidget *area) override
            {
                barraTitolo()->impostaTitolo(QStringLiteral("Dettaglio Arco"));
                barraTitolo()->impostaSottotitolo(QStringLiteral("Hoyt Formula Xi"));
                barraTitolo()->impostaAzioni({{.icona = QStringLiteral("delete"), .suggerimento = QStringLiteral("Elimina")}});
                // Scrolling column on the area with one card holding the form fields.
                auto *col = tk::colonnaScorrevole(area);
                auto *c = new tk::Card;
                auto *n = new tk::CampoTesto(QStringLiteral("Nome dell'arco"));
                n->impostaTesto(QStringLiteral("Hoyt Formula Xi"));
                c->colonna()->addWidget(n);
                auto *l = new tk::CampoTesto(QStringLiteral("Libbraggio"));
                // One field shows an error state, one is prefilled, and a switch is shown on.
                l->impostaErrore(QStringLiteral("Inserisci un numero"));
                c->colonna()->addWidget(l);
                auto *riga = new QHBoxLayout;
                riga->addWidget(tk::etichetta(QStringLiteral("Arco principale"), {.aCapo = false}), 1);
                auto *interruttore = new tk::Interruttore;
                interruttore->setChecked(true);
                riga->addWidget(interruttore);
                c->colonna()->addLayout(riga);
                auto *menu = new QHBoxLayout;
                // "Tipo" starts on "18 m", one of its two choices. "Periodo" has a single choice.
                menu->addWidget(tk::menuEtichettato(QStringLiteral("Tipo"), {QStringLiteral("Tutti"), QStringLiteral("18 m")},
                                                    &tipo, {}).widget);
                menu->addWidget(tk::menuEtichettato(QStringLiteral("Periodo"), {QStringLiteral("Ultimo mese")}, &periodo, {})
                                    .widget);
                c->colonna()->addLayout(menu);
                c->colonna()->addWidget(tk::etichetta(QStringLiteral("Salvato alle 10:42"),
                                                      {.stile = tk::StileTesto::Piccolo, .colore = tk::Ruolo::TestoSuccesso}));
                // The local named salva hides the function salva inside this method only.
                auto *salva = tk::pulsante(QStringLiteral("Salva"));
                c->colonna()->addWidget(salva);
                auto *occ = tk::pulsante(QStringLiteral("Login"));
                occ->setMinimumHeight(50);
                c->colonna()->addWidget(occ);
                // The "Login" button is shown in its busy state, with a minimum height of 50.
                tk::impostaOccupato(occ, true);
                c->colonna()->addWidget(new tk::Avatar(60), 0, Qt::AlignLeft);
                col->addWidget(c);
                // Two tabs built on demand by their factories, at least 120 px high.
                auto *tabs = new tk::Schede(tk::Schede::Stile::SuSuperficie);
                tabs->aggiungi(QStringLiteral("Movimenti"), [] { return new QLabel(QStringLiteral("Movimenti")); });
                tabs->aggiungi(QStringLiteral("Report"), [] { return new QLabel(QStringLiteral("Report")); });
                tabs->setMinimumHeight(120);
                col->addWidget(tabs);
                auto *indicatori = new QHBoxLayout;
                indicatori->addStretch();
                // An indicator with no value next to one set to 0.67, both centred by the
                // stretches on either side.
                indicatori->addWidget(new tk::IndicatoreProgresso);
                auto *determinato = new tk::IndicatoreProgresso;
                determinato->impostaValore(0.67);
                indicatori->addWidget(determinato);
                indicatori->addStretch();
                col->addLayout(indicatori);
                col->addStretch();
            }
        };
        // The form is pushed above home, so its title bar must show the normal colour even though
        // home is in assistance.
        nav->push(new Form);
        {
            const QImage img = salva(&finestra, cartella + "/form_" + s + ".png", &ok);
            verifica(img, {w / 2, 2}, t.sfondoBarraTitolo, "barra del titolo del form", &ok);
            // The first Card found under the top page is sampled at its centre x, margineOmbra() +
            // 4 px down, inside the card past its shadow margin.
            if (auto *card = nav->cima()->findChild<tk::Card *>()) {
                const QPoint p = card->mapTo(&finestra, QPoint(card->width() / 2, tk::Card::margineOmbra() + 4));
                verifica(img, p, t.superficieCard, "card del form", &ok);
            } else {
                std::printf("ERRORE card del form mancante\n");
                ok = false;
            }
        }

        // The card list: month headers, cards with icon tile, lines and row menu, the "+" kept clear.
        struct Schede : tk::Pagina {
            // elenco goes through conserva because costruisci adds the same list to each new area
            // layout. The model is parented to the page.
            tk::ElencoSchede *elenco = conserva(new tk::ElencoSchede);
            tk::ModelloSchedeFisse *modello = new tk::ModelloSchedeFisse(this);
            // Rows are built once, in the constructor: 3 months of one header and 3 cards each
            // make 12 rows, then the "Soci" header and two member rows, 15 in all.
            Schede()
            {
                std::vector<tk::Scheda> righe;
                for (int m = 0; m < 3; ++m) {
                    righe.push_back({.tipo = tk::Scheda::Tipo::Intestazione,
                                     .titolo = QStringList{"Marzo 2025", "Febbraio 2025", "Gennaio 2025"}[m]});
                    // Card titles: %1 is 28 − 9g, giving 28, 19, 10, and %2 is 3 − m. For example
                    // m = 0, g = 0 gives "28-03-2025" and m = 2, g = 2 gives "10-01-2025".
                    for (int g = 0; g < 3; ++g)
                        righe.push_back({.titolo = QStringLiteral("%1-0%2-2025").arg(28 - 9 * g).arg(3 - m),
                                         .righe = {{.testo = QStringLiteral("Indoor, V.40cm")}},
                                         .icona = QStringLiteral("home"),
                                         .forma = tk::Scheda::Forma::Tessera,
                                         .pulsanti = {{.tipo = tk::PulsanteScheda::Tipo::Menu}}});
                }
                // An initial on a disc; a struck-through request with its status mark.
                righe.push_back({.tipo = tk::Scheda::Tipo::Intestazione, .titolo = QStringLiteral("Soci")});
                // iconaTesto true shows "M" as text on a disc rather than as an icon name.
                righe.push_back({.titolo = QStringLiteral("Mario Rossi"), .righe = {{.testo = QStringLiteral("4711")}},
                                 .icona = QStringLiteral("M"), .forma = tk::Scheda::Forma::Cerchio, .iconaTesto = true});
                // This row has no title. Its first line carries its own size, bold and
                // strike-through, and its menu button shows an hourglass as the status mark.
                righe.push_back({.righe = {{.testo = QStringLiteral("Anna Bianchi"), .dimensione = 15, .grassetto = true,
                                            .barrato = true},
                                           {.testo = QStringLiteral("Tessera: 5811")}},
                                 .pulsanti = {{.tipo = tk::PulsanteScheda::Tipo::Menu, .testo = QStringLiteral("⏳")}}});
                modello->imposta(std::move(righe));
                elenco->impostaModello(modello);
                // Keeps room for the floating "+" so it does not cover the last rows.
                elenco->impostaSpazioPulsanteFlottante(true);
            }
            void costruisci(QWidget *area) override
            {
                barraTitolo()->impostaTitolo(QStringLiteral("Allenamenti Personale"));
                auto *l = new QVBoxLayout(area);
                l->setContentsMargins(0, 0, 0, 0);
                l->addWidget(elenco);
                pulsanteFlottante()->imposta(QStringLiteral("add"), QStringLiteral("Nuovo"), [] {});
                pulsanteFlottante()->impostaEtichetta(QStringLiteral("Nuovo"));
                impostaPulsanteFlottanteVisibile(true);
            }
        };
        auto *schede = new Schede;
        nav->push(schede);
        {
            const QImage img = salva(&finestra, cartella + "/elenco_schede_" + s + ".png", &ok);
            // Row 1 is the first card; row 0 is the March header. The sample is taken 12 px below
            // the card's top at its centre.
            const QRect r = schede->elenco->visualRect(schede->modello->index(1));
            const QPoint p = schede->elenco->viewport()->mapTo(&finestra, QPoint(r.center().x(), r.top() + 12));
            verifica(img, p, t.superficieCard, "card dell'elenco", &ok);
        }
        // The list page is popped; the form and home stay below.
        nav->pop();
        scarica();

        // A list being refreshed by a pull: the spinner stays at the top until the action ends.
        struct Elenco : tk::Pagina {
            void costruisci(QWidget *area) override
            {
                barraTitolo()->impostaTitolo(QStringLiteral("Bacheca"));
                auto *col = tk::colonnaScorrevole(area);
                for (int i = 1; i <= 6; ++i) {
                    auto *c = new tk::Card;
                    c->colonna()->addWidget(tk::etichetta(QStringLiteral("Avviso %1").arg(i), tk::StileTesto::Grassetto));
                    c->colonna()->addWidget(tk::etichetta(QStringLiteral("Dettagli in segreteria."), tk::StileTesto::Piccolo));
                    col->addWidget(c);
                }
                col->addStretch();
            }
        };
        nav->push(new Elenco);
        scarica();
        // The refresh action awaits this timer's timeout, so the refresh stays in progress until
        // main starts it.
        QTimer fine;
        fine.setSingleShot(true);
        // Stays null if the page has no scroll area. The checks below treat null as a failure.
        QPointer<tk::TiraPerAggiornare> tira;
        if (auto *scroll = nav->cima()->findChild<QScrollArea *>()) {
            tira = new tk::TiraPerAggiornare(scroll, [&fine]() -> QCoro::Task<> { co_await qCoro(&fine, &QTimer::timeout); });
            // Starts a refresh without a real pull, so the grab shows the indicator at the top.
            tira->aggiorna();
        }
        {
            salva(&finestra, cartella + "/tira_per_aggiornare_" + s + ".png", &ok);
            // While the action is suspended on the timer, the refresh must be running and its
            // indicator visible.
            if (!tira || !tira->inCorso() || !tira->indicatore()->isVisible()) {
                std::printf("ERRORE indicatore del tira per aggiornare non mostrato\n");
                ok = false;
            }
        }
        // A zero interval fires on the next event-loop pass. qWait(0) lets the timeout reach the
        // coroutine so the action ends, and scarica settles the hiding.
        fine.start(0);
        QTest::qWait(0);
        scarica();
        // After the action ends, neither the running state nor the indicator may remain.
        if (tira && (tira->inCorso() || tira->indicatore()->isVisible())) {
            std::printf("ERRORE tira per aggiornare ancora in corso\n");
            ok = false;
        }
    }
    // Non-zero if any save or check failed in either theme. The menu save failure is the one
    // exception, since it never clears ok.
    return ok ? 0 : 1;
}
