/*
 * Builds the light and dark colour sets and the style sheet made from them, and switches the
 * running application between them. GestoreTema::applica turns a mode (light, dark or follow the
 * system) into a dark-or-light choice. For the system case, sistemaPreferisceScuro asks an
 * environment override first, then the Windows registry or the desktop portal over D-Bus (which
 * anticipaSistema may have started reading on another thread), then GTK_THEME, then the palette
 * seen before the first apply. applicaOra stores the choice in the file-level flag that tema()
 * reads, installs the style once, sets palette and style sheet and repaints every widget. An
 * animated change first lays a fading snapshot over each visible window, and a portal change
 * signal re-applies only while the mode is Sistema.
 */
#include "toolkit/tema.h"
#include "toolkit/stile.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QSettings>
#include <QWidget>

#include <cmath>
#include <utility>

#ifdef TK_CON_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#endif

namespace tk {

namespace {
// Read by applica: when false, theme changes switch at once with no snapshot laid over the
// windows.
bool g_animazioni = true;
// The only input of tema(); written only by applicaOra, so every painter between two applies sees
// the same set.
bool g_scuroCorrente = false;
bool g_paletteIniziale = false;     // the platform palette seen before our first apply was dark
// Makes the platform palette be read once only: after applicaOra sets the application palette, a
// second read would see the theme's own colours instead of the platform's.
bool g_paletteLetta = false;

// Tried in this order by QFont::setFamilies in Tema::font, so the first one installed is used.
QStringList famiglieTesto()
{
    return {QStringLiteral("Roboto"), QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"),
            QStringLiteral("Open Sans"), QStringLiteral("DejaVu Sans")};
}

// Style sheet colour text with alpha as an 8-bit integer, e.g. opaque white gives
// rgba(255,255,255,255).
QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Focus and disabled colours follow the text colour of the theme.
void derivaStati(Tema &t)
{
    // Must run after testoSuSuperficie is final, which is why both builders call it last;
    // temaScuro calls it again because it starts from the light set's derived values.
    t.anelloFocus = t.testoSuSuperficie;
    t.testoDisabilitato = t.testoSuSuperficie;
    // The alpha stays in the colour, so both the style sheet and the check box painter blend it
    // over whatever ground lies below.
    t.testoDisabilitato.setAlphaF(0.38f);
    t.sfondoDisabilitato = t.testoSuSuperficie;
    t.sfondoDisabilitato.setAlphaF(0.12f);
}

// Runs once, and only when an application exists; lightness under 128 on QColor's 0..255 scale
// counts as dark.
void leggiPaletteIniziale()
{
    if (g_paletteLetta || !qApp) return;
    g_paletteLetta = true;
    g_paletteIniziale = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

// A frozen picture of the window painted over it, fading out.
class Dissolvenza : public QWidget
{
public:
    // Child of the window covering its whole rect and raised above its siblings; it deletes itself
    // when the animation ends, and lets clicks through to the repainted widgets beneath while it
    // fades.
    Dissolvenza(QWidget *finestra, QPixmap pm) : QWidget(finestra), m_pm(std::move(pm))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(finestra->rect());
        raise();
        show();
        // temaScuro starts from temaChiaro and never changes durataPagina, so the fade lasts the
        // same in both directions.
        m_anim.avvia({.da = 1.0, .a = 0.0, .durata = tema().durataPagina, .curva = QEasingCurve::Linear},
                     [this] { deleteLater(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // t runs linearly from 1 to 0, so the picture of the old look thins out over the window
        // already painted in the new colours.
        p.setOpacity(m_t);
        p.drawPixmap(0, 0, m_pm);
    }

private:
    QPixmap m_pm;
    double m_t = 1;
    // Declared after m_pm and m_t, so it is built last; avvia in the constructor body runs only
    // once all members exist.
    Animazione m_anim{this, [this](double t) {
        m_t = t;
        update();
    }};
};
} // namespace

QString nomeModalita(ModalitaTema m)
{
    switch (m) {
    case ModalitaTema::Chiaro: return QStringLiteral("light");
    case ModalitaTema::Scuro: return QStringLiteral("dark");
    case ModalitaTema::Sistema: break;
    }
    return QStringLiteral("system");
}

// Any unknown text, the empty one included, gives Sistema; the three names of nomeModalita map
// back to their own modes.
ModalitaTema modalitaDaNome(const QString &nome)
{
    if (nome == QLatin1String("light")) return ModalitaTema::Chiaro;
    if (nome == QLatin1String("dark")) return ModalitaTema::Scuro;
    return ModalitaTema::Sistema;
}

// The dark set is built on this one, so every field temaScuro does not override (title bar, state
// colours, bars, primario) is shared by both.
Tema Tema::temaChiaro()
{
    Tema t;
    t.scuro = false;
    t.sfondoPagina = QColor(0xED, 0xED, 0xED);
    t.superficie = Qt::white;
    t.superficieCard = Qt::white;
    t.testoSuSuperficie = QColor(0x02, 0x02, 0x02);
    t.testoSecondario = QColor(0x61, 0x61, 0x61);
    t.divisore = QColor(0xDD, 0xDD, 0xDD);
    t.ombra = QColor(0, 0, 0, 70);
    t.velo = QColor(0, 0, 0);
    t.primario = QColor(0xFF, 0x7F, 0x2A);
    t.testoSuPrimario = Qt::white;
    t.primarioTenue = QColor(0xFF, 0xE6, 0xD5);
    t.testoPrimario = QColor(0xB3, 0x47, 0x00);
    t.testoSuccesso = QColor(0x1B, 0x5E, 0x20);
    t.testoAvviso = QColor(0xB3, 0x47, 0x00);
    t.testoInfo = QColor(0x15, 0x65, 0xC0);
    t.statoPositivo = QColor(0x38, 0x8E, 0x3C);   // kept by the dark theme
    t.statoNegativo = QColor(0xD3, 0x2F, 0x2F);
    t.statoInCorso = QColor(0xF5, 0x7C, 0x00);
    t.iconaAllegato = QColor(0x21, 0x96, 0xF3);
    t.iconaSelezione = QColor(0x19, 0x76, 0xD2);
    t.sfondoBarraTitolo = QColor(0xFF, 0x7F, 0x2A);
    t.testoBarraTitolo = Qt::white;
    t.sfondoBarraTitoloAssistenza = QColor(0xD3, 0x2F, 0x2F);
    t.sfondoBarraNavigazione = Qt::white;
    // A copy by value: temaScuro must assign it again after changing testoPrimario, or it would
    // keep the light colour.
    t.voceSelezionata = t.testoPrimario;
    t.voceNonSelezionata = QColor(0x02, 0x02, 0x02, 153);
    t.barraErrore = QColor(0xD3, 0x2F, 0x2F);
    t.barraSuccesso = QColor(0x2E, 0x7D, 0x32);
    t.barraPredefinita = QColor(0x32, 0x32, 0x32);
    t.barraAvviso = QColor(0xF5, 0x7C, 0x00);
    t.testoBarra = Qt::white;
    t.testoBarraAvviso = QColor(0x02, 0x02, 0x02);
    t.azioneBarra = QColor(0xFF, 0x9A, 0x5C);
    t.bordoCampo = QColor(0x9E, 0x9E, 0x9E);
    t.sfondoCampo = Qt::white;
    t.errore = QColor(0xC6, 0x28, 0x28);
    t.sfondoPass = QColor(0xF2, 0xF2, 0xF7);
    t.sfondoAnteprimaBacheca = QColor(0xFF, 0xF3, 0xE0);
    t.tintaEntrata = QColor(0xE8, 0xF5, 0xE9);
    t.tintaUscita = QColor(0xFF, 0xEB, 0xEE);
    // Derived colours come after the base ones; the font list last.
    derivaStati(t);
    t.famiglieFont = famiglieTesto();
    return t;
}

Tema Tema::temaScuro()
{
    // Only the fields below differ from the light set.
    Tema t = temaChiaro();
    t.scuro = true;
    t.sfondoPagina = QColor(0x2C, 0x2C, 0x2C);
    t.superficie = QColor(0x3A, 0x3A, 0x3A);
    t.superficieCard = QColor(0x3A, 0x3A, 0x3A);
    t.testoSuSuperficie = QColor(0xFC, 0xFC, 0xFC);
    t.testoSecondario = QColor(0xB4, 0xB4, 0xB4);
    t.divisore = QColor(0x55, 0x55, 0x55);
    t.ombra = QColor(0, 0, 0, 140);
    t.primarioTenue = QColor(0x5C, 0x3F, 0x2C);
    t.testoPrimario = QColor(0xFF, 0x9A, 0x5C);
    t.testoSuccesso = QColor(0x81, 0xC7, 0x84);
    t.testoAvviso = QColor(0xFF, 0xB7, 0x4D);
    t.testoInfo = QColor(0x90, 0xCA, 0xF9);
    t.sfondoBarraNavigazione = QColor(0x3A, 0x3A, 0x3A);
    t.voceSelezionata = t.testoPrimario;
    t.voceNonSelezionata = QColor(0xFC, 0xFC, 0xFC, 153);
    t.barraPredefinita = QColor(0x42, 0x42, 0x42);
    t.bordoCampo = QColor(0x80, 0x80, 0x80);
    t.sfondoCampo = QColor(0x33, 0x33, 0x33);
    t.errore = QColor(0xFF, 0x8A, 0x80);
    t.sfondoPass = QColor(0x1C, 0x1C, 0x1E);
    t.sfondoAnteprimaBacheca = QColor(0x42, 0x42, 0x42);
    t.tintaEntrata = QColor(0x4C, 0xAF, 0x50);
    // The dark tints are translucent at 20% so they blend into dark surfaces, where the light set
    // uses opaque pale colours.
    t.tintaEntrata.setAlphaF(0.2);
    t.tintaUscita = QColor(0xF4, 0x43, 0x36);
    t.tintaUscita.setAlphaF(0.2);
    // Needed again because testoSuSuperficie changed; without it focus ring and disabled colours
    // would keep the light set's near-black.
    derivaStati(t);
    return t;
}

// Both sets are built once on first call and live for the whole program; a reference taken from
// tema() before a change keeps pointing at the old set.
const Tema &Tema::per(bool scuro)
{
    static const Tema chiaro = temaChiaro();
    static const Tema scuroT = temaScuro();
    return scuro ? scuroT : chiaro;
}

// Size in pixels; bold only changes the weight, the families list is the theme's.
QFont Tema::font(int pixel, bool grassetto) const
{
    QFont f;
    f.setFamilies(famiglieFont);
    f.setPixelSize(pixel);
    if (grassetto) f.setWeight(QFont::Bold);
    return f;
}

// Maps a role to this set's field; a value outside the listed enumerators falls through to the
// main text colour.
QColor Tema::colore(Ruolo r) const
{
    switch (r) {
    case Ruolo::Testo: return testoSuSuperficie;
    case Ruolo::TestoSecondario: return testoSecondario;
    case Ruolo::TestoAccento: return testoPrimario;
    case Ruolo::TestoErrore: return errore;
    case Ruolo::TestoSuccesso: return testoSuccesso;
    case Ruolo::TestoAvviso: return testoAvviso;
    case Ruolo::TestoInfo: return testoInfo;
    case Ruolo::TestoSuPrimario: return testoSuPrimario;
    case Ruolo::TestoBarraTitolo: return testoBarraTitolo;
    case Ruolo::SfondoPagina: return sfondoPagina;
    case Ruolo::Superficie: return superficie;
    case Ruolo::SuperficieCard: return superficieCard;
    case Ruolo::SfondoCampo: return sfondoCampo;
    case Ruolo::Primario: return primario;
    case Ruolo::PrimarioTenue: return primarioTenue;
    case Ruolo::SfondoBarraTitolo: return sfondoBarraTitolo;
    case Ruolo::Divisore: return divisore;
    case Ruolo::SfondoPass: return sfondoPass;
    case Ruolo::SfondoAnteprimaBacheca: return sfondoAnteprimaBacheca;
    case Ruolo::TintaEntrata: return tintaEntrata;
    case Ruolo::TintaUscita: return tintaUscita;
    }
    return testoSuSuperficie;
}

// Ratio of the relative luminances of the two colours, with each channel linearised from sRGB
// first; it runs from 1 (same luminance) to 21.
double contrasto(const QColor &testo, const QColor &sfondo)
{
    const auto lineare = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const auto luminanza = [&](double r, double g, double b) {
        return 0.2126 * lineare(r) + 0.7152 * lineare(g) + 0.0722 * lineare(b);
    };
    // The text is first blended over the background by its own alpha, so translucent text is
    // judged as it shows: black at alpha 0.5 on white gives 0.5 in each channel.
    const double a = testo.alphaF();
    const double r = testo.redF() * a + sfondo.redF() * (1 - a);
    const double g = testo.greenF() * a + sfondo.greenF() * (1 - a);
    const double b = testo.blueF() * a + sfondo.blueF() * (1 - a);
    const double l1 = luminanza(r, g, b);
    const double l2 = luminanza(sfondo.redF(), sfondo.greenF(), sfondo.blueF());
    // Order does not matter; e.g. white on black gives (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

// Whichever of white and black contrasts more with the ground; a tie goes to white.
QColor testoSu(const QColor &fondo)
{
    const QColor bianco(Qt::white), nero(Qt::black);
    return contrasto(bianco, fondo) >= contrasto(nero, fondo) ? bianco : nero;
}

QString Tema::foglioStile() const
{
    const QString testo = rgba(testoSuSuperficie);
    const QString prim = rgba(primario);
    const QString accento = rgba(testoPrimario);
    // Hover shade of filled buttons; the pressed one is darker(130).
    QColor primScuro = primario.darker(115);
    const QString disab = rgba(testoDisabilitato);
    const QString disabSfondo = rgba(sfondoDisabilitato);
    const QString anello = rgba(anelloFocus);
    // Primary at 10% and 20% opacity, the hover and pressed grounds of transparent buttons, menu
    // rows and list selection.
    QColor sopra = primario;
    sopra.setAlphaF(0.10);
    QColor premuto = primario;
    premuto.setAlphaF(0.20);
    QColor pericolo = barraErrore;
    QColor tonale = primarioTenue;
    QColor barra = testoSuSuperficie;
    barra.setAlphaF(0.30);

    // Each QString::arg call fills the lowest-numbered markers still left, so the button block's
    // chain fills %1 with the radius, then %2–%9, %10–%13 and %14–%15 in turn.
    QString s;
    // On focus the field border grows by 1 px and the padding shrinks by 1 px, so the size stays:
    // 1 + 8 = 2 + 7.
    s += QStringLiteral(
             "QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QComboBox {"
             " background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 8px 10px;"
             " selection-background-color: %4; selection-color: white; }"
             "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus,"
             " QDateEdit:focus, QComboBox:focus { border: 2px solid %4; padding: 7px 9px; }"
             "QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QComboBox:disabled { color: %5; }"
             "QComboBox::drop-down { border: none; width: 24px; }"
             "QComboBox QAbstractItemView { background: %6; color: %2; selection-background-color: %7;"
             " selection-color: %2; border: 1px solid %3; }"
             "QComboBox QAbstractItemView::item { min-height: 32px; padding-left: 10px; }"
             "QAbstractItemView[tkSuggerimenti=\"true\"] { background: %6; color: %2; selection-background-color: %7;"
             " selection-color: %2; border: 1px solid %3; padding: 0px 6px; }"
             "QAbstractItemView[tkSuggerimenti=\"true\"]::item { min-height: 32px; padding: 0px 10px; }")
             .arg(rgba(sfondoCampo), testo, rgba(bordoCampo), prim, disab, rgba(superficie), rgba(sopra));
    // Buttons made by tk::pulsante carry the property tkTipo (no min-height here: the
    // button keeps its contents 20 px high itself, so a height set by a screen stays
    // across polishes and theme changes). They take focus by
    // keyboard only; the focus mark is a 2 px ring at the button's edge (the
    // padding shrunk by the ring so that the size stays). Filled buttons keep a
    // transparent ring round their fill, so the mark stands on the page's ground; an
    // outlined one draws its line inside the same ring, so both stand equally high in a row.
    s += QStringLiteral(
             "QPushButton[tkTipo] { border-radius: %1px; padding: 10px 20px; font-weight: 600; }"
             "QPushButton[tkTipo=\"pieno\"] { background: %2; color: white; border: 2px solid transparent; background-clip: padding; padding: 8px 18px; }"
             "QPushButton[tkTipo=\"pieno\"]:hover { background: %3; }"
             "QPushButton[tkTipo=\"pieno\"]:pressed { background: %4; }"
             "QPushButton[tkTipo=\"pieno\"]:disabled { background: %5; color: %6; }"
             "QPushButton[tkTipo=\"pieno\"][tkOccupato=\"true\"] { background: %2; }"
             "QPushButton[tkTipo=\"pericolo\"] { background: %7; color: white; border: 2px solid transparent; background-clip: padding; padding: 8px 18px; }"
             "QPushButton[tkTipo=\"pericolo\"]:hover { background: %8; }"
             "QPushButton[tkTipo=\"pericolo\"]:disabled { background: %5; color: %6; }"
             "QPushButton[tkTipo=\"pericolo\"][tkOccupato=\"true\"] { background: %7; }"
             "QPushButton[tkTipo=\"successo\"] { background: %14; color: white; border: 2px solid transparent; background-clip: padding; padding: 8px 18px; }"
             "QPushButton[tkTipo=\"successo\"]:hover { background: %15; }"
             "QPushButton[tkTipo=\"successo\"]:disabled { background: %5; color: %6; }"
             "QPushButton[tkTipo=\"successo\"][tkOccupato=\"true\"] { background: %14; }"
             "QPushButton[tkTipo=\"contorno\"] { background: transparent; color: %13; border: 1px solid %13; margin: 2px; padding: 7px 17px; }"
             "QPushButton[tkTipo=\"contorno\"]:hover { background: %9; }"
             "QPushButton[tkTipo=\"contorno\"]:disabled { color: %6; border-color: %6; }"
             "QPushButton[tkTipo=\"testo\"] { background: transparent; color: %13; border: none; padding: 8px 12px; }"
             "QPushButton[tkTipo=\"testo\"]:hover { background: %9; }"
             "QPushButton[tkTipo=\"testo\"]:pressed { background: %10; }"
             "QPushButton[tkTipo=\"testo\"]:disabled { color: %6; }"
             "QPushButton[tkTipo=\"tonale\"] { background: %11; color: %12; border: 2px solid transparent; background-clip: padding; padding: 8px 18px; }"
             "QPushButton[tkTipo=\"tonale\"]:hover { background: %10; }"
             "QPushButton[tkTipo=\"tonale\"]:disabled { background: %5; color: %6; }"
             "QPushButton[tkTipo=\"voce\"] { background: transparent; color: %12; border: none; text-align: left;"
             " padding: 12px 12px; font-weight: 400; }"
             "QPushButton[tkTipo=\"voce\"]:hover { background: %9; }"
             "QPushButton[tkTipo=\"voce\"]:pressed { background: %10; }"
             "QPushButton[tkTipo=\"voce\"]:disabled { color: %6; }")
             .arg(raggioPulsante)
             .arg(prim, rgba(primScuro), rgba(primario.darker(130)), disabSfondo, disab, rgba(pericolo),
                  rgba(pericolo.darker(115)), rgba(sopra))
             .arg(rgba(premuto), rgba(tonale), testo, accento)
             .arg(rgba(barraSuccesso), rgba(barraSuccesso.darker(115)));
    // These carry the :focus pseudo-class and so outrank the plain type rules; the padding keeps
    // each button's size, e.g. outlined: 2 margin + 1 border + 7 padding = 0 + 2 + 8, text: 0 + 8
    // = 2 + 6.
    s += QStringLiteral(
             "QPushButton[tkTipo]:focus { border: 2px solid %1; padding: 8px 18px; }"
             "QPushButton[tkTipo=\"contorno\"]:focus { margin: 0px; }"
             "QPushButton[tkTipo=\"testo\"]:focus { padding: 6px 10px; background: %2; }"
             "QPushButton[tkTipo=\"voce\"]:focus { padding: 10px 10px; background: %2; }")
             .arg(anello, rgba(sopra));
    // The 2 px focus border takes 2 px from the 6 px padding, so the icon button keeps its size.
    s += QStringLiteral(
             "QToolButton[tkIcona=\"true\"] { background: transparent; border: none; border-radius: 20px; padding: 6px; }"
             "QToolButton[tkIcona=\"true\"]:hover { background: %1; }"
             "QToolButton[tkIcona=\"true\"]:pressed { background: %2; }"
             "QToolButton[tkIcona=\"true\"]:focus { border: 2px solid %3; padding: 4px; }")
             .arg(rgba(sopra), rgba(premuto), anello);
    // Scroll bars lose their arrow buttons (zero size) and draw only a handle at 30% of the text
    // colour; tool tip colours are the same in both themes.
    s += QStringLiteral(
             "QScrollArea { background: transparent; border: none; }"
             "QScrollArea > QWidget > QWidget#tkInternoScorrevole { background: transparent; }"
             "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
             "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }"
             "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px; }"
             "QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 32px; }"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
             "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
             "QToolTip { background: %2; color: white; border: none; padding: 6px 8px; border-radius: 4px; }"
             "QMenu { background: %3; border: 1px solid %5; padding: 4px; }"
             "QMenu::item { padding: 8px 24px; border-radius: 4px; }"
             "QMenu::item:selected { background: %6; }"
             "QCheckBox, QRadioButton { color: %4; spacing: 8px; }")
             .arg(rgba(barra), rgba(QColor(0x50, 0x50, 0x50, 235)), rgba(superficie), testo, rgba(divisore),
                  rgba(sopra));
    return s;
}

// Before the first applicaOra this is the light set.
const Tema &tema()
{
    return Tema::per(g_scuroCorrente);
}

// Created on first call and parented to the application object, so a first call must come after
// the application exists for the manager to be deleted with it.
GestoreTema &GestoreTema::istanza()
{
    static GestoreTema *g = new GestoreTema;
    return *g;
}

// The platform palette is read here, before any apply can replace it.
GestoreTema::GestoreTema() : QObject(qApp)
{
    leggiPaletteIniziale();
    ascoltaSistema();
}

void GestoreTema::impostaAnimazioni(bool attive)
{
    // Takes effect at the next applica; a fade already running goes on.
    g_animazioni = attive;
}

bool GestoreTema::animazioni()
{
    return g_animazioni;
}

#if defined(TK_CON_DBUS) && !defined(Q_OS_WIN)
namespace {

// The desktop portal's colour scheme: 1 dark, 0 light, -1 none said (or no portal).
int schemaDelPortale()
{
    // -1 both when there is no session bus and when the portal gives no usable answer.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return -1;
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    m << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // A portal that is not running is not started for this question; the call blocks for at most
    // 300 ms.
    m.setAutoStartService(false);
    const QDBusMessage r = bus.call(m, QDBus::Block, 300);
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty())
        return -1;
    QVariant v = r.arguments().first();
    // The reply wraps the value in nested D-Bus variants, unwrapped up to three levels; anything
    // that is not a number ends as 0 and so as -1.
    for (int i = 0; i < 3 && v.canConvert<QDBusVariant>(); ++i) v = v.value<QDBusVariant>().variant();
    const uint schema = v.toUInt();
    return schema == 1 ? 1 : schema == 2 ? 0 : -1;   // 1 prefers dark, 2 light
}

// A reading started early (anticipaSistema), taken by the first one asked while it is fresh.
struct LetturaAnticipata
{
    // Started by anticipaSistema on a pool thread; eta starts at the same moment.
    QFuture<int> schema;
    QElapsedTimer eta;
    // A reading counts for up to 1000 ms after it started; an older one is dropped and the portal
    // asked again.
    bool fresca() const { return schema.isValid() && eta.elapsed() < 1000; }
};
LetturaAnticipata g_anticipata;

} // namespace
#endif

void GestoreTema::anticipaSistema()
{
#if defined(TK_CON_DBUS) && !defined(Q_OS_WIN)
    // Skipped with no session bus, when the environment override makes the portal irrelevant, or
    // while a fresh reading is already under way.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || qEnvironmentVariableIsSet("SAETTIX_TEMA_SISTEMA")
        || g_anticipata.fresca())
        return;
    g_anticipata.schema = QtConcurrent::run(schemaDelPortale);
    g_anticipata.eta.start();
#endif
}

bool GestoreTema::sistemaPreferisceScuro()
{
    // The environment override wins over every platform source; any other value of it is ignored.
    const QByteArray forzato = qgetenv("SAETTIX_TEMA_SISTEMA");
    if (forzato == "dark") return true;
    if (forzato == "light") return false;
#ifdef Q_OS_WIN
    QSettings reg(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
                  QSettings::NativeFormat);
    const QVariant v = reg.value(QStringLiteral("AppsUseLightTheme"));
    // A value of 0 means dark; a missing value counts as light.
    return v.isValid() && v.toInt() == 0;
#else
#ifdef TK_CON_DBUS
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        // Taken and emptied at once, so an early reading serves at most one question.
        const LetturaAnticipata anticipata = std::exchange(g_anticipata, {});
        // Fresh: read while the module loaded. A later question reads again.
        const int schema = anticipata.fresca() ? anticipata.schema.result() : schemaDelPortale();
        // With no answer (-1) the choice falls through to GTK_THEME and then the palette.
        if (schema >= 0)
            return schema == 1;
    }
#endif
    const QByteArray gtk = qgetenv("GTK_THEME");
    // Case-insensitive: a theme written as "Name:dark" or "Name-dark" counts as dark.
    if (!gtk.isEmpty()) return gtk.toLower().contains(":dark") || gtk.toLower().endsWith("-dark");
    leggiPaletteIniziale();
    // Last resort: the platform palette as it was before this theme replaced it.
    return g_paletteIniziale;
#endif
}

void GestoreTema::ascoltaSistema()
{
#if defined(TK_CON_DBUS) && !defined(Q_OS_WIN)
    // The third argument of the signal (the new value) is dropped: the slot takes only namespace
    // and key, and the value is read again through applica.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), this,
                SLOT(impostazioneSistemaCambiata(QString, QString)));
#endif
}

void GestoreTema::impostazioneSistemaCambiata(const QString &spazio, const QString &chiave)
{
    // Every other portal setting change is ignored.
    if (spazio != QLatin1String("org.freedesktop.appearance") || chiave != QLatin1String("color-scheme")) return;
    // With an explicit light or dark mode the desktop change leaves the application as it is.
    if (m_modalita == ModalitaTema::Sistema) applica(ModalitaTema::Sistema, Animato::Si);
}

bool GestoreTema::scuroPer(ModalitaTema m)
{
    return m == ModalitaTema::Scuro || (m == ModalitaTema::Sistema && sistemaPreferisceScuro());
}

void GestoreTema::applica(ModalitaTema m, Animato animato)
{
    // For Sistema this asks the system again on every call.
    const bool scuro = scuroPer(m);
    const bool cambiaModalita = m != m_modalita;
    m_modalita = m;
    // When the same darkness is already applied nothing is repainted; e.g. Scuro to Sistema on a
    // dark desktop only emits modalitaCambiata.
    if (m_applicato && scuro == m_scuro) {
        if (cambiaModalita) emit modalitaCambiata(m);
        return;
    }
    // The snapshots are taken before the switch, so they show the old look; no fade on the first
    // apply or for hidden, minimised, popup and tool tip windows.
    if (animato == Animato::Si && m_applicato && g_animazioni) {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w->isMinimized() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
                continue;
            // The fade is owned by the window as its child and deletes itself.
            new Dissolvenza(w, w->grab());
        }
    }
    applicaOra(scuro);
    if (cambiaModalita) emit modalitaCambiata(m);
}

void GestoreTema::applicaOra(bool scuro)
{
    m_scuro = scuro;
    g_scuroCorrente = scuro;
    m_applicato = true;
    const Tema &t = tema();
    // Without a QApplication only the flags are set and the signal emitted.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // Style and font are set once per application; installaStile also keeps its own once-only
        // guard.
        if (!app->property("_tk_stile").toBool()) {
            installaStile();
            app->setProperty("_tk_stile", true);
            // Set on the first apply only, so later theme switches leave the application font
            // alone.
            QFont f = t.font(t.testoCorpo);
            QApplication::setFont(f);
        }
        // Only the three text roles get their own disabled colour; the other roles are the same in
        // every colour group.
        QPalette p;
        p.setColor(QPalette::Window, t.sfondoPagina);
        p.setColor(QPalette::WindowText, t.testoSuSuperficie);
        p.setColor(QPalette::Base, t.sfondoCampo);
        p.setColor(QPalette::AlternateBase, t.sfondoPagina);
        p.setColor(QPalette::Text, t.testoSuSuperficie);
        p.setColor(QPalette::Button, t.superficie);
        p.setColor(QPalette::ButtonText, t.testoSuSuperficie);
        p.setColor(QPalette::BrightText, Qt::white);
        p.setColor(QPalette::Highlight, t.primario);
        p.setColor(QPalette::HighlightedText, Qt::white);
        p.setColor(QPalette::Link, t.primario);
        p.setColor(QPalette::LinkVisited, t.primario.darker(120));
        p.setColor(QPalette::ToolTipBase, QColor(0x50, 0x50, 0x50));
        p.setColor(QPalette::ToolTipText, Qt::white);
        p.setColor(QPalette::PlaceholderText, t.testoSecondario);
        p.setColor(QPalette::Light, t.superficie.lighter(120));
        p.setColor(QPalette::Midlight, t.divisore);
        p.setColor(QPalette::Mid, t.bordoCampo);
        p.setColor(QPalette::Dark, t.bordoCampo.darker(130));
        p.setColor(QPalette::Shadow, QColor(0, 0, 0));
        for (auto r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(QPalette::Disabled, r, t.testoDisabilitato);
        QApplication::setPalette(p);
        // Built again on each apply, since the colours are written into the sheet as text.
        app->setStyleSheet(t.foglioStile());
        // Repaints widgets that read tema() at paint time, such as the check box indicators and
        // the drop-down chevron.
        for (QWidget *w : QApplication::allWidgets()) w->update();
    }
    // Emitted on each real switch, once palette and sheet are in place.
    emit temaCambiato();
}

} // namespace tk
