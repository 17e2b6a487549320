/*
 * Builds the tool tiles and lays them out inside a widget whose height follows its width.
 * elencoStrumenti gives the fixed list, taking the F.O.C. path from the variant.
 * creaBottoneStrumento wraps one entry in a self-painted button that runs a callback on click.
 * GrigliaStrumenti puts one tile per entry into a horizontally scrolling inner widget, and on each
 * resize it places them either as a two-row strip or as centred rows of squares. The variant is
 * held by reference, so it must outlive the grid, as the static home and lite do.
 */
#include "strumenti.h"

#include "impostazioni.h"

#include "toolkit/disposizione.h"
#include "toolkit/icone.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>

#include <algorithm>

namespace {

// Gap in pixels between tiles, both across and down.
constexpr int spazio = 10;
constexpr int cellaStriscia = 95;
// Two strip cells plus one gap: 95 * 2 + 10 = 210.
constexpr int altezzaStriscia = 210;

class Tessera : public QAbstractButton
{
public:
    Tessera(Strumento s, QWidget *genitore) : QAbstractButton(genitore), m_s(std::move(s))
    {
        setCursor(Qt::PointingHandCursor);
        // Reached by Tab only, marked by the focus ring, pressed by Space or Return.
        setFocusPolicy(Qt::TabFocus);
        tk::invioPreme(this);
        setText(m_s.titolo);
        setAccessibleName(m_s.titolo);
        // Colours are read from the theme at paint time, so a theme change only needs a repaint.
        connect(&tk::GestoreTema::istanza(), &tk::GestoreTema::temaCambiato, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const tk::Tema &t = tk::tema();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the 1 px antialiased border on pixel centres, inside the
        // widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor bordo = t.testoSuSuperficie;
        bordo.setAlphaF(0.10);
        p.setPen(hasFocus() ? QPen(t.anelloFocus, 2) : QPen(bordo, 1));
        p.setBrush(isDown() ? t.primarioTenue : t.superficieCard);
        // The 2 px focus pen needs another half pixel of inset so its outer edge is not clipped.
        p.drawRoundedRect(hasFocus() ? r.adjusted(0.5, 0.5, -0.5, -0.5) : r, 16, 16);

        // Content 100 x 90 (circle 44, gap 6, two title lines), scaled down to fit.
        const double naturale = 92;
        // A 70 px tile gives (70 - 8) / 92 ≈ 0.67. Tiles of 100 px or more stay at 1.
        const double scala = std::min(1.0, (std::min(width(), height()) - 8) / naturale);
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(scala, scala);
        QColor fondo = m_s.colore;
        fondo.setAlphaF(0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(fondo);
        // The origin is the tile's centre, so the circle spans -46 to -2 and the title box starts
        // at 4.
        const QPointF centro(0, -naturale / 2 + 22);
        p.drawEllipse(centro, 22, 22);
        // The icon is rendered at the device ratio times the painter scale, so it stays sharp
        // after scaling.
        const QPixmap ic = tk::pixmapIcona(m_s.icona, 26, m_s.colore, devicePixelRatioF() * scala);
        p.drawPixmap(QRectF(centro.x() - 13, centro.y() - 13, 26, 26), ic, QRectF(ic.rect()));
        p.setPen(t.testoSuSuperficie);
        p.setFont(t.font(12, true));
        p.drawText(QRectF(-50, -naturale / 2 + 50, 100, 40), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   m_s.titolo);
    }

private:
    Strumento m_s;
};

// Each column needs 110 px, with no gap after the last. Width 540 gives 5 columns, and 539 gives
// 4, which selects the strip.
int colonneHome(int w) { return (w + 10) / 110; }
bool strisciaHome(int w) { return colonneHome(w) < 5; }
int colonneLite(int w) { return w < 500 ? 4 : w < 700 ? 5 : 7; }
bool strisciaLite(int w) { return w < 380; }

} // namespace

const VarianteStrumenti VarianteStrumenti::home{colonneHome, strisciaHome, "/calcolo_FOC.html"};
const VarianteStrumenti VarianteStrumenti::lite{colonneLite, strisciaLite, "/vari/calcolo_FOC.html"};

// Only the last six entries have the theme flag. Ranking is the only entry served from the
// federation address rather than urlWeb.
std::vector<Strumento> elencoStrumenti(const VarianteStrumenti &variante)
{
    const QString web = Impostazioni::urlWeb();
    return {
        {QStringLiteral("Ranking"), QStringLiteral("leaderboard"), QColor(0xFF2196F3),
         Impostazioni::urlFederazione() + QStringLiteral("/gare-e-risultati/ranking.html"), false},
        {QStringLiteral("Distanze HF"), QStringLiteral("forest"), QColor(0xFF4CAF50), web + QStringLiteral("/vari/distanzeHF.html"), false},
        {QStringLiteral("Semaforo"), QStringLiteral("traffic"), QColor(0xFFF44336), web + QStringLiteral("/vari/Semaforo/index.html"), false},
        {QStringLiteral("Delay Cam"), QStringLiteral("videocam"), QColor(0xFF673AB7), web + QStringLiteral("/delay.html"), false},
        {QStringLiteral("Calcolatrice"), QStringLiteral("calculate"), QColor(0xFFFF9800), web + QStringLiteral("/vari/calcolatrice.html"), true},
        {QStringLiteral("Metronomo"), QStringLiteral("timer"), QColor(0xFFFF5722), web + QStringLiteral("/vari/metronomo.html"), true},
        {QStringLiteral("Calcola F.O.C."), QStringLiteral("balance"), QColor(0xFF3F51B5), web + QString::fromLatin1(variante.percorsoFoc), true},
        {QStringLiteral("Convertitore"), QStringLiteral("swap_horiz"), QColor(0xFF00BCD4), web + QStringLiteral("/vari/convertitore.html"), true},
        {QStringLiteral("Livella"), QStringLiteral("straighten"), QColor(0xFFAFB42B), web + QStringLiteral("/vari/livella.html"), true},
        {QStringLiteral("Calendario"), QStringLiteral("calendar_month"), QColor(0xFF009688), web + QStringLiteral("/vari/Calendario.php"), true},
    };
}

QString indirizzoStrumento(const Strumento &s, bool scuro)
{
    if (!s.tema)
        return s.url;
    // Uses "&" when the address already has a query. For example, ".../metronomo.html" in dark
    // becomes ".../metronomo.html?mode=dark".
    return s.url + (s.url.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?"))
           + QStringLiteral("mode=") + (scuro ? QStringLiteral("dark") : QStringLiteral("light"));
}

QWidget *creaBottoneStrumento(const Strumento &s, std::function<void()> tocco, QWidget *genitore)
{
    auto *t = new Tessera(s, genitore);
    t->setObjectName(QStringLiteral("strumento"));
    // An empty callback is skipped rather than called.
    QObject::connect(t, &QAbstractButton::clicked, t, [tocco = std::move(tocco)] {
        if (tocco)
            tocco();
    });
    return t;
}

GrigliaStrumenti::GrigliaStrumenti(std::function<void(QString)> apri, QWidget *genitore,
                                   const VarianteStrumenti &variante)
    : QWidget(genitore), m_variante(variante)
{
    setObjectName(QStringLiteral("grigliaStrumenti"));
    m_interno = new QWidget;
    m_interno->setObjectName(QStringLiteral("strisciaStrumenti"));
    m_scorrimento = tk::scorrimento(m_interno, Qt::Horizontal, this);
    // Not resizable: disponi sets the inner widget's size, which lets the strip overflow and
    // scroll sideways.
    m_scorrimento->setWidgetResizable(false);
    tk::trascinabile(m_scorrimento);
    for (const Strumento &s : elencoStrumenti(variante))
        m_tessere.push_back(creaBottoneStrumento(s, [apri, s] {
            // The theme is read at click time, so the address follows the theme in effect then,
            // not the one at construction.
            apri(indirizzoStrumento(s, tk::GestoreTema::istanza().scuroEffettivo()));
        }, m_interno));
    // A fixed vertical policy together with height-for-width makes layouts use heightForWidth for
    // this widget's height.
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

int GrigliaStrumenti::lato(int larghezza, const VarianteStrumenti &v)
{
    const int n = v.colonne(larghezza);
    // Home at 600 px: n = 5, and (600 - 40) / 5 = 112 is capped to 110. std::max guards against
    // zero columns.
    return std::min(110, (larghezza - (n - 1) * spazio) / std::max(1, n));
}

int GrigliaStrumenti::heightForWidth(int w) const
{
    if (m_variante.striscia(w))
        return altezzaStriscia;
    const int n = m_variante.colonne(w);
    const int s = lato(w, m_variante);
    // Rows are rounded up: 10 tiles in 5 columns give 2 rows, so 2 * 110 + 10 = 230 px.
    const int righe = (int(m_tessere.size()) + n - 1) / n;
    return righe * s + (righe - 1) * spazio;
}

void GrigliaStrumenti::resizeEvent(QResizeEvent *)
{
    // The vertical policy is fixed, so layouts take the hint's height: it follows
    // the width the grid was given.
    if (heightForWidth(width()) != m_altezzaData) {
        m_altezzaData = heightForWidth(width());
        updateGeometry();
    }
    disponi();
}

void GrigliaStrumenti::disponi()
{
    const int w = width();
    const int n = m_variante.colonne(w);
    m_striscia = m_variante.striscia(w);
    m_scorrimento->setGeometry(rect());
    if (m_striscia) {
        // Column by column: tools 1 and 2 form the first column.
        const int colonneStriscia = (int(m_tessere.size()) + 1) / 2;
        for (size_t i = 0; i < m_tessere.size(); ++i)
            m_tessere[i]->setGeometry(int(i / 2) * (cellaStriscia + spazio), int(i % 2) * (cellaStriscia + spazio),
                                      cellaStriscia, cellaStriscia);
        m_interno->resize(colonneStriscia * cellaStriscia + (colonneStriscia - 1) * spazio, altezzaStriscia);
        return;
    }
    const int s = lato(w, m_variante);
    const int totale = int(m_tessere.size());
    for (int i = 0; i < totale; ++i) {
        const int riga = i / n;
        // The last row may be partial, and x0 centres each row on its own width. Lite at 600 px
        // has 5 columns of 110 px, giving a 590 px row and x0 = 5.
        const int inRiga = std::min(n, totale - riga * n);
        const int larghezzaRiga = inRiga * s + (inRiga - 1) * spazio;
        const int x0 = (w - larghezzaRiga) / 2;
        m_tessere[size_t(i)]->setGeometry(x0 + (i % n) * (s + spazio), riga * (s + spazio), s, s);
    }
    // The inner widget matches the grid's width, so in grid mode there is nothing to scroll.
    m_interno->resize(w, heightForWidth(w));
}
