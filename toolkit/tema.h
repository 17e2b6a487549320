#pragma once
// Theme: colours by role, metrics and durations, and the global apply of
// light / dark / system to the whole QApplication (palette + style sheet at
// once, with a 200 ms cross-fade of every visible window).
//
//     tk::GestoreTema::istanza().applica(tk::ModalitaTema::Scuro);   // ThemeManager does this
//     const tk::Tema &t = tk::tema();                                // in paintEvent / build
//     painter.fillRect(r, t.superficieCard);
//     connect(&tk::GestoreTema::istanza(), &tk::GestoreTema::temaCambiato, this, ...);
//
// Screens never write colour literals: they take a role from tk::tema().
// Toolkit widgets read tk::tema() when they paint, so they follow a change by
// themselves; ordinary Qt widgets follow the application palette/style sheet.
// System mode: Linux asks the desktop portal (org.freedesktop.appearance
// color-scheme) over D-Bus when the toolkit was built with Qt DBus, then
// GTK_THEME ("...:dark"), then the platform palette seen at start; Windows reads
// HKCU\...\Themes\Personalize\AppsUseLightTheme. Anything unknown: light.
// The first apply also sets the application style (tk::Stile over Fusion, with
// its desktop habits: toolkit/stile.h) and the application font.
#include "toolkit/animazione.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>

namespace tk {

enum class ModalitaTema { Sistema, Chiaro, Scuro };

// A colour of the theme named by what it is for; Tema::colore maps it in the
// theme in effect. Text roles reach 4.5:1 against the surfaces they are meant
// for in both themes (tests/toolkit checks the table), except white on the
// brand orange, which the product fixes.
enum class Ruolo {
    // text on pages, cards, dialogs and fields
    Testo,                 // testoSuSuperficie
    TestoSecondario,       // captions, hints, neutral status lines
    TestoAccento,          // the orange as text (text buttons, links, selected tab)
    TestoErrore,           // red text
    TestoSuccesso,         // green text
    TestoAvviso,           // orange text for warnings
    TestoInfo,             // blue text for neutral data (a quantity on loan)
    // text on coloured grounds
    TestoSuPrimario,       // on primario (filled buttons)
    TestoBarraTitolo,      // on the title bar
    // surfaces
    SfondoPagina,
    Superficie,
    SuperficieCard,
    SfondoCampo,
    Primario,
    PrimarioTenue,
    SfondoBarraTitolo,
    Divisore,
    // grounds of one kind of content
    SfondoPass,              // the membership pass page
    SfondoAnteprimaBacheca,  // a board message in the home's preview
    TintaEntrata,            // the amount card of an income (translucent in dark)
    TintaUscita,             // the amount card of an expense (translucent in dark)
};

// WCAG contrast ratio of two opaque colours (1 .. 21). A translucent `testo`
// is first blended over `sfondo`.
double contrasto(const QColor &testo, const QColor &sfondo);

// White or black, whichever reads better on the opaque `fondo`: text on a colour of
// the data (a chart's segment) reaches 4.5:1 on any colour.
QColor testoSu(const QColor &fondo);

// "system" / "light" / "dark" <-> ModalitaTema (unknown text: Sistema).
QString nomeModalita(ModalitaTema m);
ModalitaTema modalitaDaNome(const QString &nome);

struct Tema
{
    bool scuro = false;

    // Surfaces
    QColor sfondoPagina;          // page background (#EDEDED / #2C2C2C)
    QColor superficie;            // dialogs, sheets, drawer, bottom bar
    QColor superficieCard;        // cards (white / #3A3A3A)
    QColor testoSuSuperficie;     // text on pages, cards, dialogs (#020202 / #FCFCFC)
    QColor testoSecondario;       // captions, hints (text at ~60 %)
    QColor divisore;              // thin lines
    QColor ombra;                 // card / button shadow colour (alpha used)
    QColor velo;                  // scrim behind dialogs, sheets, drawer

    // Accent
    QColor primario;              // #FF7F2A
    QColor testoSuPrimario;       // white
    QColor primarioTenue;         // selected backgrounds, ripples
    QColor testoPrimario;         // the accent as text on surfaces (darker orange in light)
    QColor testoSuccesso;         // green text on surfaces
    QColor testoAvviso;           // orange text on surfaces
    QColor testoInfo;             // blue text on surfaces

    // Title bars
    QColor sfondoBarraTitolo;     // orange #FF7F2A
    QColor testoBarraTitolo;      // white
    QColor sfondoBarraTitoloAssistenza;   // red #D32F2F (assistance mode)

    // Bottom navigation
    QColor sfondoBarraNavigazione;
    QColor voceSelezionata;       // primary
    QColor voceNonSelezionata;    // text at 60 %

    // Message bars
    QColor barraErrore;           // red
    QColor barraSuccesso;         // green
    QColor barraPredefinita;      // dark grey
    QColor barraAvviso;           // orange
    QColor testoBarra;            // white (text on error / success / default bars)
    QColor testoBarraAvviso;      // dark text on the orange warning bar
    QColor azioneBarra;           // action text on the default bar

    // Status colours of icons, chips and amounts, the same in both themes (as icons and
    // tints; as text they go through a contrast check, Contabilita/colori.h)
    QColor statoPositivo;           // green #388E3C: an income, available, closed, add
    QColor statoNegativo;           // red #D32F2F: an expense, none left, delete
    QColor statoInCorso;            // orange #F57C00: a loan open, to confirm
    QColor iconaAllegato;           // blue #2196F3: attachments
    QColor iconaSelezione;          // blue #1976D2: the select-mode icon, a document

    // Grounds of one kind of content
    QColor sfondoPass;              // #F2F2F7 / #1C1C1E
    QColor sfondoAnteprimaBacheca;  // cream #FFF3E0 / #424242
    QColor tintaEntrata;            // #E8F5E9 / #4CAF50 at 20 %
    QColor tintaUscita;             // #FFEBEE / #F44336 at 20 %

    // Fields
    QColor bordoCampo;
    QColor sfondoCampo;
    QColor errore;                // red text (#C62828 / #FF8A80)

    // Keyboard focus and disabled controls
    QColor anelloFocus;           // the focus mark of buttons, cards, switches, check boxes
    QColor testoDisabilitato;     // text and icons of disabled controls (text at 38 %)
    QColor sfondoDisabilitato;    // fill of disabled filled buttons (text at 12 %)

    // Metrics (pixels)
    int altezzaBarraTitolo = 56;
    int altezzaBarraNavigazione = 64;
    int margine = 16;             // page padding
    int spaziatura = 12;          // between cards / rows
    int raggioCard = 12;
    int raggioDialogo = 20;
    int raggioFoglio = 20;
    int raggioPulsante = 10;
    int raggioBarraMessaggio = 8;
    int elevazioneCard = 3;
    int dimensioneIcona = 24;
    int diametroPulsanteFlottante = 56;
    int altezzaPulsantePrincipale = 50;   // a page's main action (save, publish, log in)
    int altezzaPulsanteSecondario = 45;   // the actions beside it (Lite, pass, delete all)
    int altezzaPulsanteModulo = 48;       // a form's own action (assign, save a note)
    int altezzaPulsante = 44;             // any other button of a page and search fields
    int larghezzaModulo = 480;    // forms and their cards on wide windows (colonnaCentrata)
    int larghezzaColonna = 900;   // single columns of cards (dashboard-like pages)

    // Typography (pixel sizes)
    // Preferred families, the first installed one is used: matched when text is
    // drawn, so making the theme does not read the installed fonts (~20 ms).
    QStringList famiglieFont;
    int testoCorpo = 14;
    int testoPiccolo = 12;
    int testoTitoloBarra = 20;
    int testoTitolo = 18;
    int testoGrande = 24;

    // Durations
    std::chrono::milliseconds durataBreve{150};     // fades, small moves
    std::chrono::milliseconds durataPagina{200};    // page views, theme cross-fade
    std::chrono::milliseconds durataNavigazione{250};  // push / pop slides, drawer
    std::chrono::milliseconds durataMessaggio{4000};   // message bars by default

    static Tema temaChiaro();
    static Tema temaScuro();
    static const Tema &per(bool scuro);

    QFont font(int pixel, bool grassetto = false) const;
    QColor colore(Ruolo r) const;
    QString foglioStile() const;  // the application style sheet generated from the roles
};

// The theme in effect (light until the first apply).
const Tema &tema();

class GestoreTema : public QObject
{
    Q_OBJECT
public:
    static GestoreTema &istanza();

    // Applies `m` to the whole application at once; animates a 200 ms
    // cross-fade of the visible windows when `animato` and animations are on.
    void applica(ModalitaTema m, Animato animato = Animato::Si);
    ModalitaTema modalita() const { return m_modalita; }
    bool scuroEffettivo() const { return m_scuro; }   // what is shown (system resolved)

    // What the platform prefers right now (true = dark).
    static bool sistemaPreferisceScuro();
    // Whether `m` shows the dark theme now (Sistema: the platform's preference).
    static bool scuroPer(ModalitaTema m);
    // Starts reading it on a worker (on Linux the desktop portal, over the session bus
    // this connects): the next sistemaPreferisceScuro within a second takes that reading.
    static void anticipaSistema();

    // Global switch for every toolkit animation (tests turn it off for speed
    // when they do not test an animation). Default on. tk::Animazione honours it.
    static void impostaAnimazioni(bool attive);
    static bool animazioni();

signals:
    void temaCambiato();          // after palette and style sheet were applied
    void modalitaCambiata(tk::ModalitaTema m);

private slots:
    void impostazioneSistemaCambiata(const QString &spazio, const QString &chiave);   // portal signal

private:
    GestoreTema();
    void applicaOra(bool scuro);
    void ascoltaSistema();
    ModalitaTema m_modalita = ModalitaTema::Sistema;
    bool m_scuro = false;
    bool m_applicato = false;
};

} // namespace tk
