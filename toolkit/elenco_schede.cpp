/*
 * A list of cards built on QListView. Models hand out one Scheda per row; DelegatoSchede measures
 * each row, caching heights by the card's shape, lays out its parts on demand and passes painting
 * to the pittura functions. ElencoSchede turns mouse, keyboard and focus events into signals for
 * pressed buttons, opened cards, long presses and row menus, recomputing each row's layout from
 * visualRect whenever it hit-tests. Across model resets it keeps the scroll position and the
 * current card with its focused button. It also places a spinner widget over a trailing loading
 * row and can reserve room under the last row.
 */
#include "toolkit/elenco_schede.h"
#include "toolkit/card.h"
#include "toolkit/pittura_schede.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/spinner.h"

#include <QContextMenuEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVarLengthArray>

namespace tk {

namespace {

using pittura::fontPulsante;
using pittura::fontRiga;
using pittura::fontTitolo;
using pittura::idDi;
using pittura::pixelRiga;
using pittura::pixelTitolo;

constexpr int altezzaIntestazione = 16 + 26 + 9;
constexpr int altezzaCaricamento = 56;
constexpr int altezzaAzione = 44;
constexpr int spazioCard = 10;       // between two cards
constexpr int lato = 40;             // an icon button
constexpr int latoDenso = 32;
constexpr int casella = 20;

// Dense cards have 4 px above and below their content, others 12; misura and disponi both use
// this, so the measured height and the drawn layout agree.
int paddingVerticale(const Scheda &s) { return s.densa ? 4 : 12; }

// Side of the square icon slot for each shape; Nessuna gives 0, which disponi reads as no icon
// slot and misura as no minimum height.
int latoIcona(Scheda::Forma f)
{
    switch (f) {
    case Scheda::Forma::Tessera: return 44;
    case Scheda::Forma::Cerchio: return 40;
    case Scheda::Forma::Icona: return 24;
    case Scheda::Forma::Nessuna: break;
    }
    return 0;
}

// Only these types take a click or the keyboard focus; Chevron, Etichetta and Valore buttons are
// drawn, but colpito and pulsantiDaTastiera pass over them.
bool premibile(PulsanteScheda::Tipo t)
{
    using T = PulsanteScheda::Tipo;
    return t == T::Icona || t == T::Menu || t == T::Tonale || t == T::Testo;
}

// Example: a Tonale with text 60 px wide and an icon is 60 + 32 + 24 = 116 by 36; Icon and Menu
// buttons are fixed squares, 32 px when dense and 40 otherwise. Heights depend only on the type
// and density, which lets formaDi key a card's buttons by type alone.
QSize misuraPulsante(const PulsanteScheda &b, const QFont &base, bool densa)
{
    using T = PulsanteScheda::Tipo;
    const QFontMetrics fm(fontPulsante(base, b.tipo));
    const int icona = b.icona.isEmpty() ? 0 : 18 + 6;
    switch (b.tipo) {
    case T::Icona:
    case T::Menu: return densa ? QSize(latoDenso, latoDenso) : QSize(lato, lato);
    case T::Chevron: return {32, 32};
    case T::Tonale: return {fm.horizontalAdvance(b.testo) + 32 + icona, 36};
    case T::Testo: return {fm.horizontalAdvance(b.testo) + 24 + icona, 36};
    case T::Etichetta: return {(b.icona.isEmpty() ? 0 : 18 + 4) + fm.horizontalAdvance(b.testo), 24};
    case T::Valore: return {fm.horizontalAdvance(b.testo) + 4, 24};
    }
    return {};
}

// Line heights by pixel size and weight, for the layout of every row (interface thread).
struct Metriche {
    int altezza = 0, interlinea = 0;
};
Metriche metriche(const QFont &f)
{
    // Keyed by QFont::key, and entries are never removed, so each distinct font is measured only
    // once.
    static QHash<QString, Metriche> cache;
    const QString chiave = f.key();
    auto it = cache.constFind(chiave);
    if (it != cache.constEnd())
        return *it;
    const QFontMetrics fm(f);
    return *cache.insert(chiave, {fm.height(), fm.lineSpacing()});
}

} // namespace

// ---- models -------------------------------------------------------------------------

QVariant ModelloSchede::data(const QModelIndex &i, int ruolo) const
{
    // Rows past rowCount give an empty QVariant, so scheda is only asked for rows that exist.
    if (!i.isValid() || i.row() >= rowCount())
        return {};
    switch (ruolo) {
    case Qt::DisplayRole: return scheda(i.row()).titolo;
    // Read by assistive tools as the title and each text line joined by ", ", e.g. "Title, line
    // one, line two".
    case Qt::AccessibleTextRole: {
        const Scheda s = scheda(i.row());
        QStringList t{s.titolo};
        for (const TestoScheda &r : s.righe)
            t << r.testo;
        return t.join(QStringLiteral(", "));
    }
    case RuoloScheda: return QVariant::fromValue(scheda(i.row()));
    case RuoloChiave: return scheda(i.row()).chiave;
    case RuoloTipo: return int(scheda(i.row()).tipo);
    default: return {};
    }
}

Qt::ItemFlags ModelloSchede::flags(const QModelIndex &i) const
{
    if (!i.isValid())
        return Qt::NoItemFlags;
    // Only Card and Azione rows are selectable; moveCursor and ripristinaCorrente read this flag
    // to step over headers and loading rows.
    const Scheda::Tipo t = Scheda::Tipo(data(i, RuoloTipo).toInt());
    return t == Scheda::Tipo::Card || t == Scheda::Tipo::Azione ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                                                 : Qt::ItemIsEnabled;
}

void ModelloSchedeFisse::imposta(std::vector<Scheda> righe)
{
    // A full reset: ElencoSchede saves the scroll position and the current card on
    // modelAboutToBeReset and restores them on modelReset.
    beginResetModel();
    m_righe = std::move(righe);
    endResetModel();
}

void ModelloSchedeFisse::cambia(int riga, Scheda s)
{
    // Rows out of range are ignored; a valid one sends a single dataChanged and no reset, so the
    // view keeps its scroll position and current card.
    if (riga < 0 || riga >= int(m_righe.size()))
        return;
    m_righe[size_t(riga)] = std::move(s);
    emit dataChanged(index(riga), index(riga));
}

const Scheda *ModelloSchedeFisse::schedaSalvata(int riga) const
{
    // Points into the vector and stays valid only until the next imposta or cambia; it lets
    // sizeHint and chiaveDi read a row without copying it.
    return riga >= 0 && riga < int(m_righe.size()) ? &m_righe[size_t(riga)] : nullptr;
}

Scheda ModelloSchedeFisse::scheda(int riga) const
{
    return riga >= 0 && riga < int(m_righe.size()) ? m_righe[size_t(riga)] : Scheda{};
}

// ---- delegate -----------------------------------------------------------------------

DelegatoSchede::DelegatoSchede(QObject *genitore) : QStyledItemDelegate(genitore), m_larghezzaMassima(tema().larghezzaColonna)
{
}

Scheda DelegatoSchede::schedaDi(const QModelIndex &i)
{
    // Models of this family answer directly; any other model is read through RuoloScheda.
    if (const auto *m = qobject_cast<const ModelloSchede *>(i.model()))
        return m->scheda(i.row());
    return i.data(ModelloSchede::RuoloScheda).value<Scheda>();
}

QRect DelegatoSchede::colonna(const QRect &riga) const
{
    // The theme margin is reduced by the card's shadow margin, so the shadow is drawn inside the
    // margin. Example: a 1000 px row, margin 16, shadow 4 and maximum 480: the margins become 12,
    // the band is 976 wide, massima is 488, and the band is cut to 488 px starting at 12 + 244 =
    // 256.
    const int om = Card::margineOmbra();
    const int margine = qMax(0, (m_margine >= 0 ? m_margine : tema().margine) - om);
    QRect c = riga.adjusted(margine, 0, -margine, 0);
    const int massima = m_larghezzaMassima > 0 ? m_larghezzaMassima + 2 * om : c.width();
    if (c.width() > massima)
        c = QRect(c.left() + (c.width() - massima) / 2, c.top(), massima, c.height());
    return c;
}

// What a card's height depends on, and nothing else: rows of one shape share one measure.
QByteArray DelegatoSchede::formaDi(const Scheda &s)
{
    // Text content is left out because misura returns width 1 and heights come from font sizes and
    // line counts, not from wrapping; equal shapes therefore share one cached height.
    QVarLengthArray<qint16, 32> k;
    k << qint16(s.posizione) << qint16(s.forma) << qint16(s.densa) << qint16(s.divisore) << qint16(s.casella.has_value())
      << qint16(s.titolo.isEmpty() ? 0 : pixelTitolo(s)) << qint16(s.righe.size());
    for (const TestoScheda &r : s.righe)
        k << qint16(pixelRiga(r)) << qint16(r.grassetto) << qint16(r.barrato)
          << qint16(qMax(1, r.righe));
    for (const PulsanteScheda &b : s.pulsanti)
        k << qint16(b.tipo);
    // The 16-bit fields are copied as raw bytes into a QByteArray, which serves as the QHash key.
    return QByteArray(reinterpret_cast<const char *>(k.constData()), k.size() * qsizetype(sizeof(qint16)));
}

QSize DelegatoSchede::misura(const Scheda &s, const QFont &font) const
{
    using T = Scheda::Tipo;
    using P = Scheda::Posizione;
    // A Sola card gets half a card gap (5 px) above and below, Inizio only above, Fine only below,
    // and a middle card none, so the cards of a group touch and groups stand apart.
    const int sopra = s.posizione == P::Sola || s.posizione == P::Inizio ? spazioCard / 2 : 0;
    const int sotto = s.posizione == P::Sola || s.posizione == P::Fine ? spazioCard / 2 : 0;
    switch (s.tipo) {
    // Width 1 everywhere: the view's width sets the row width; only the height is measured here.
    case T::Intestazione: return {1, altezzaIntestazione};
    case T::Caricamento: return {1, altezzaCaricamento};
    case T::Azione: return {1, altezzaAzione + sopra + sotto};
    case T::Card: break;
    }
    // Every row is measured at each layout: the fonts' metrics once per shape of card.
    if (!(font == m_fontMisure)) {
        // A different font invalidates every cached height, because all of them come from font
        // metrics.
        m_fontMisure = font;
        m_altezze.clear();
    }
    const QByteArray forma = formaDi(s);
    if (const auto it = m_altezze.constFind(forma); it != m_altezze.constEnd())
        return {1, *it};
    int testi = 0;
    if (!s.titolo.isEmpty())
        testi += metriche(fontTitolo(font, s)).altezza;
    for (const TestoScheda &r : s.righe)
        testi += 2 + metriche(fontRiga(font, r)).interlinea * qMax(1, r.righe);
    int contenuto = qMax(testi, latoIcona(s.forma));
    for (const PulsanteScheda &b : s.pulsanti)
        contenuto = qMax(contenuto, misuraPulsante(b, font, s.densa).height());
    if (s.casella)
        contenuto = qMax(contenuto, casella);
    // Example: a title 20 px high and one line with 18 px spacing give 20 + 2 + 18 = 40; a Cerchio
    // icon keeps 40; non-dense padding adds 24, a Sola card adds 5 + 5, and a divider adds 1: 75
    // px.
    const int altezza = contenuto + 2 * paddingVerticale(s) + sopra + sotto + (s.divisore ? 1 : 0);
    m_altezze.insert(forma, altezza);
    return {1, altezza};
}

QSize DelegatoSchede::sizeHint(const QStyleOptionViewItem &o, const QModelIndex &i) const
{
    // Measured for every row at each layout: no copy of stored rows.
    if (const auto *m = qobject_cast<const ModelloSchede *>(i.model()))
        if (const Scheda *s = m->schedaSalvata(i.row()))
            return misura(*s, o.font);
    return misura(schedaDi(i), o.font);
}

DelegatoSchede::Disposizione DelegatoSchede::disponi(const Scheda &s, const QRect &riga, const QFont &font) const
{
    using P = Scheda::Posizione;
    // Nothing of this is stored: paint, colpito and rettangoloPulsante each recompute it from the
    // row's current rectangle, so hit areas always match what is drawn.
    Disposizione d;
    const int om = Card::margineOmbra();
    const QRect c = colonna(riga);
    const int sopra = s.posizione == P::Sola || s.posizione == P::Inizio ? spazioCard / 2 : 0;
    const int sotto = s.posizione == P::Sola || s.posizione == P::Fine ? spazioCard / 2 : 0;
    d.carta = QRectF(c.adjusted(om, sopra, -om, -sotto));
    const QRect carta = d.carta.toRect();
    // Parts are centred on this line, moved down one pixel when the card draws a divider.
    const int cy = carta.center().y() + (s.divisore ? 1 : 0);
    // An Azione row shows only its first button, at normal density, 4 px in from the card's left
    // edge.
    if (s.tipo == Scheda::Tipo::Azione) {
        if (!s.pulsanti.empty()) {
            const QSize m = misuraPulsante(s.pulsanti.front(), font, false);
            d.pulsanti.push_back(QRect(carta.left() + 4, cy - m.height() / 2, m.width(), m.height()));
        }
        return d;
    }
    // Left to right from 12 px inside the card: the checkbox, then the icon, each followed by a 12
    // px gap.
    int x = carta.left() + 12;
    if (s.casella) {
        d.casella = QRect(x, cy - casella / 2, casella, casella);
        x += casella + 12;
    }
    if (const int l = latoIcona(s.forma)) {
        d.icona = QRect(x, cy - l / 2, l, l);
        x += l + 12;
    }
    int destra = carta.right() - 6;
    d.pulsanti.resize(s.pulsanti.size());
    // Buttons are placed from the last one backwards, so the last sits 6 px from the right edge
    // and each earlier one 4 px to its left; the + 1 makes up for QRect::right being inclusive.
    for (size_t k = s.pulsanti.size(); k-- > 0;) {
        const QSize m = misuraPulsante(s.pulsanti[k], font, s.densa);
        d.pulsanti[k] = QRect(destra - m.width() + 1, cy - m.height() / 2, m.width(), m.height());
        destra -= m.width() + 4;
    }
    const int pv = paddingVerticale(s);
    // The text gets the room between the left parts and the buttons, less 4 px, clamped to 0 when
    // the buttons fill the card.
    d.testi = QRect(x, carta.top() + pv + (s.divisore ? 1 : 0), qMax(0, destra - x - 4),
                    qMax(0, carta.height() - 2 * pv - (s.divisore ? 1 : 0)));
    return d;
}

void DelegatoSchede::paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const
{
    const Scheda s = schedaDi(i);
    // The spinner widget stands over a loading row: nothing to paint.
    if (s.tipo == Scheda::Tipo::Caricamento)
        return;
    const auto *vista = qobject_cast<const QAbstractItemView *>(o.widget);
    const auto *elenco = qobject_cast<const ElencoSchede *>(vista);
    pittura::Riga r{.rettangolo = o.rect, .colonna = colonna(o.rect), .font = o.font,
                    .sopra = bool(o.state & QStyle::State_MouseOver),
                    .corrente = vista && vista->hasFocus() && vista->currentIndex() == i};
    if (r.corrente && elenco)
        r.pulsanteFocus = elenco->pulsanteConFocus();
    // Saved and restored so antialiasing and painter state stay within this row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    switch (s.tipo) {
    case Scheda::Tipo::Intestazione: pittura::intestazione(*p, s, r); break;
    case Scheda::Tipo::Card: pittura::card(*p, s, disponi(s, o.rect, o.font), r); break;
    case Scheda::Tipo::Azione: pittura::azione(*p, s, disponi(s, o.rect, o.font), r); break;
    case Scheda::Tipo::Caricamento: break;
    }
    p->restore();
}

// ---- view ---------------------------------------------------------------------------

ElencoSchede::ElencoSchede(QWidget *genitore)
    : QListView(genitore)
    , m_delegato(new DelegatoSchede(this))
    , m_spinner(new IndicatoreProgresso(32))
    , m_timerPressione(new QTimer(this))
{
    setItemDelegate(m_delegato);
    setFrameShape(QFrame::NoFrame);
    // No selection: the current index alone carries keyboard navigation and the focused button.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Adjust lays rows out again on every resize, and heights vary by card, so the sizes are not
    // uniform.
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setFocusPolicy(Qt::StrongFocus);
    // Mouse tracking and WA_Hover make the view pass State_MouseOver to the delegate for the hover
    // look.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    // A child of the viewport, so it is placed in viewport coordinates and clipped with the rows.
    m_spinner->setParent(viewport());
    m_spinner->hide();
    m_timerPressione->setSingleShot(true);
    m_timerPressione->setInterval(Card::msPressioneLunga);
    // Fires only for a press on a card's body (no button id); m_lungaEmessa then stops the release
    // from also activating the card.
    connect(m_timerPressione, &QTimer::timeout, this, [this] {
        if (!m_premuto.isValid() || !m_pulsantePremuto.isEmpty())
            return;
        m_lungaEmessa = true;
        emit pressioneLunga(m_premuto);
    });
    connect(&GestoreTema::istanza(), &GestoreTema::temaCambiato, this, [this] {
        // A theme change can change fonts and sizes, so every row is measured again and repainted.
        scheduleDelayedItemsLayout();
        viewport()->update();
    });
}

void ElencoSchede::impostaModello(QAbstractItemModel *m)
{
    // Drops every connection from the previous model to this view, so a model set twice does not
    // double its handlers.
    if (m_modello)
        disconnect(m_modello, nullptr, this, nullptr);
    m_modello = m;
    setModel(m);
    if (!m)
        return;
    // A reset keeps the scroll position (a rebuilt list stays where the user was).
    connect(m, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_scorrimentoSalvato = verticalScrollBar()->value();
        ricordaCorrente();
    });
    connect(m, &QAbstractItemModel::modelReset, this, [this] {
        ripristinaCorrente();
        if (m_scorrimentoSalvato <= 0)
            return;
        // The rows are laid out first so the scroll range already covers the saved value; setting
        // it before would clamp it to the empty list's range.
        doItemsLayout();
        verticalScrollBar()->setValue(m_scorrimentoSalvato);
    });
    // Deferred to the event loop so the spinner is placed after the view has laid out the changed
    // rows.
    const auto dopo = [this] { QTimer::singleShot(0, this, [this] { posizionaSpinner(); }); };
    connect(m, &QAbstractItemModel::modelReset, this, dopo);
    connect(m, &QAbstractItemModel::layoutChanged, this, dopo);
    connect(m, &QAbstractItemModel::rowsRemoved, this, dopo);
}

void ElencoSchede::impostaLarghezzaMassima(int pixel)
{
    m_delegato->impostaLarghezzaMassima(pixel);
    viewport()->update();
}

void ElencoSchede::impostaMargine(int pixel)
{
    m_delegato->impostaMargine(pixel);
    viewport()->update();
}

void ElencoSchede::impostaSpazioPulsanteFlottante(bool si)
{
    // Room under the last row so the floating button does not cover the last card; a layout is
    // scheduled only when the room changes.
    const int spazio = si ? PulsanteFlottante::spazioRiservato() : 0;
    if (spazio == m_spazio)
        return;
    m_spazio = spazio;
    scheduleDelayedItemsLayout();
}

QRect ElencoSchede::rettangoloPulsante(const QModelIndex &i, const QString &id) const
{
    if (!i.isValid())
        return {};
    const Scheda s = DelegatoSchede::schedaDi(i);
    const DelegatoSchede::Disposizione d = m_delegato->disponi(s, visualRect(i), font());
    // "casella" is the reserved id of the checkbox; an id that matches nothing gives an empty
    // rectangle.
    if (id == QLatin1String("casella"))
        return s.casella ? d.casella : QRect();
    for (size_t k = 0; k < s.pulsanti.size() && k < d.pulsanti.size(); ++k)
        if (idDi(s.pulsanti[k]) == id)
            return d.pulsanti[k];
    return {};
}

std::pair<QModelIndex, QString> ElencoSchede::colpito(const QPoint &p) const
{
    const QModelIndex i = indexAt(p);
    if (!i.isValid())
        return {};
    const Scheda s = DelegatoSchede::schedaDi(i);
    if (s.tipo == Scheda::Tipo::Intestazione || s.tipo == Scheda::Tipo::Caricamento)
        return {};
    const DelegatoSchede::Disposizione d = m_delegato->disponi(s, visualRect(i), font());
    // The checkbox hit area reaches 10 px beyond each side, so a 20 px box takes taps in 40 px.
    // The order is checkbox, buttons, then the card body; headers, loading rows and an Azione
    // row's body are never hit.
    if (s.casella && d.casella.adjusted(-10, -10, 10, 10).contains(p))
        return {i, QStringLiteral("casella")};
    for (size_t k = 0; k < s.pulsanti.size() && k < d.pulsanti.size(); ++k)
        if (premibile(s.pulsanti[k].tipo) && d.pulsanti[k].contains(p))
            return {i, s.pulsanti[k].abilitato ? idDi(s.pulsanti[k]) : QStringLiteral("#spento")};
    if (s.tipo == Scheda::Tipo::Card && d.carta.contains(p))
        return {i, QString()};
    return {};
}

void ElencoSchede::attiva(const QModelIndex &i, const QString &id)
{
    if (!i.isValid() || id == QLatin1String("#spento"))
        return;
    const Scheda s = DelegatoSchede::schedaDi(i);
    // An empty id means the row itself: an Azione row presses its first button and a clickable
    // Card emits aperta.
    if (id.isEmpty()) {
        if (s.tipo == Scheda::Tipo::Azione && !s.pulsanti.empty())
            emit pulsantePremuto(i, idDi(s.pulsanti.front()));
        else if (s.tipo == Scheda::Tipo::Card && s.cliccabile)
            emit aperta(i);
        return;
    }
    for (const PulsanteScheda &b : s.pulsanti)
        if (idDi(b) == id && b.tipo == PulsanteScheda::Tipo::Menu) {
            apriMenu(i);
            return;
        }
    emit pulsantePremuto(i, id);
}

Menu *ElencoSchede::apriMenu(const QModelIndex &i, bool daTastiera)
{
    if (!i.isValid() || !m_riempiMenu)
        return nullptr;
    const Scheda s = DelegatoSchede::schedaDi(i);
    const auto b = std::find_if(s.pulsanti.begin(), s.pulsanti.end(),
                                [](const PulsanteScheda &x) { return x.tipo == PulsanteScheda::Tipo::Menu; });
    // Returns nullptr when no filler is set, the row has no Menu button, that button is disabled,
    // or the filler adds no action.
    if (b == s.pulsanti.end() || !b->abilitato)
        return nullptr;
    // One row menu at a time: an open one is closed first.
    if (m_menu)
        m_menu->close();
    m_menu = new Menu(this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->setObjectName(QStringLiteral("menuRiga"));
    m_riempiMenu(m_menu, i);
    if (m_menu->actions().isEmpty()) {
        m_menu->deleteLater();
        return nullptr;
    }
    // Scrolled first so the button the menu is anchored to is in view.
    scrollTo(i);
    apriMenuPresso(m_menu, viewport(), rettangoloPulsante(i, idDi(*b)), Qt::AlignRight, daTastiera);
    return m_menu;
}

void ElencoSchede::mousePressEvent(QMouseEvent *e)
{
    QListView::mousePressEvent(e);
    // Press state is reset on every press, so a right click drops a pending left press.
    m_lungaEmessa = false;
    m_premuto = QPersistentModelIndex();
    m_pulsantePremuto.clear();
    if (e->button() != Qt::LeftButton)
        return;
    const auto [i, id] = colpito(e->position().toPoint());
    if (!i.isValid())
        return;
    m_premuto = i;
    m_pulsantePremuto = id;
    // The timer runs only when something listens to pressioneLunga and the press is on the card's
    // body.
    if (id.isEmpty() && isSignalConnected(QMetaMethod::fromSignal(&ElencoSchede::pressioneLunga)))
        m_timerPressione->start();
}

void ElencoSchede::mouseMoveEvent(QMouseEvent *e)
{
    QListView::mouseMoveEvent(e);
    // Moving off the pressed target, as a drag or scroll does, cancels the long press.
    if (m_premuto.isValid() && colpito(e->position().toPoint()) != std::pair<QModelIndex, QString>(m_premuto, m_pulsantePremuto))
        m_timerPressione->stop();
}

void ElencoSchede::mouseReleaseEvent(QMouseEvent *e)
{
    QListView::mouseReleaseEvent(e);
    m_timerPressione->stop();
    const QPersistentModelIndex premuto = m_premuto;
    const QString id = m_pulsantePremuto;
    m_premuto = QPersistentModelIndex();
    // A click needs a left release on the same row and target as the press; it is dropped after a
    // long press has fired.
    if (e->button() != Qt::LeftButton || !premuto.isValid() || m_lungaEmessa)
        return;
    const auto [i, qui] = colpito(e->position().toPoint());
    if (i != premuto || qui != id)
        return;
    attiva(i, id);
}

void ElencoSchede::keyPressEvent(QKeyEvent *e)
{
    const QModelIndex i = currentIndex();
    // The Menu key and Shift+F10 open the current row's menu and are always consumed.
    const bool menu = e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && (e->modifiers() & Qt::ShiftModifier));
    if (menu) {
        if (i.isValid())
            apriMenu(i, true);
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        if (!i.isValid()) {
            QListView::keyPressEvent(e);
            return;
        }
        // Enter and Space press the button Tab has focused; otherwise Space toggles a card's
        // checkbox, and any other case activates the row.
        if (!m_pulsanteFocus.isEmpty())
            premiDaTastiera(i, m_pulsanteFocus);
        else if (e->key() == Qt::Key_Space && DelegatoSchede::schedaDi(i).casella)
            attiva(i, QStringLiteral("casella"));
        else
            attiva(i, QString());
        e->accept();
        return;
    }
    QListView::keyPressEvent(e);
}

QStringList ElencoSchede::pulsantiDaTastiera(const QModelIndex &i) const
{
    QStringList r;
    if (!i.isValid())
        return r;
    const Scheda s = DelegatoSchede::schedaDi(i);
    // Only Card rows have buttons reachable by Tab, in their own order, skipping disabled and
    // non-pressable ones.
    if (s.tipo != Scheda::Tipo::Card)
        return r;
    for (const PulsanteScheda &b : s.pulsanti)
        if (premibile(b.tipo) && b.abilitato)
            r << idDi(b);
    return r;
}

void ElencoSchede::impostaPulsanteConFocus(const QString &id)
{
    if (id == m_pulsanteFocus)
        return;
    m_pulsanteFocus = id;
    // Only the current row is repainted to move the focus mark.
    if (currentIndex().isValid())
        viewport()->update(visualRect(currentIndex()));
}

void ElencoSchede::premiDaTastiera(const QModelIndex &i, const QString &id)
{
    const Scheda s = DelegatoSchede::schedaDi(i);
    for (const PulsanteScheda &b : s.pulsanti)
        if (idDi(b) == id && b.tipo == PulsanteScheda::Tipo::Menu) {
            apriMenu(i, true);
            return;
        }
    attiva(i, id);
}

bool ElencoSchede::focusNextPrevChild(bool avanti)
{
    // Tab goes from the current card along its buttons, then on out of the list.
    if (hasFocus()) {
        const QStringList pulsanti = pulsantiDaTastiera(currentIndex());
        // indexOf gives -1 when no button is focused, so Tab goes to the first one. Example:
        // buttons a and b with b focused: Shift+Tab goes to a, then to the card, then out of the
        // list.
        const auto k = pulsanti.indexOf(m_pulsanteFocus);
        if (avanti && k + 1 < pulsanti.size()) {
            impostaPulsanteConFocus(pulsanti[k + 1]);
            return true;
        }
        if (!avanti && !m_pulsanteFocus.isEmpty()) {
            impostaPulsanteConFocus(k > 0 ? pulsanti[k - 1] : QString());
            return true;
        }
    }
    // Leaving the list clears the focused button.
    impostaPulsanteConFocus(QString());
    return QListView::focusNextPrevChild(avanti);
}

void ElencoSchede::focusInEvent(QFocusEvent *e)
{
    QListView::focusInEvent(e);
    // Shift+Tab from below comes back to the current card's last button, Tab and a
    // click to the card; a focus given back (after a dialog, a menu or a page it
    // opened) to the button that had it.
    const QStringList pulsanti = pulsantiDaTastiera(currentIndex());
    switch (e->reason()) {
    case Qt::BacktabFocusReason:
        impostaPulsanteConFocus(pulsanti.isEmpty() ? QString() : pulsanti.back());
        break;
    case Qt::TabFocusReason:
    case Qt::MouseFocusReason:
        impostaPulsanteConFocus(QString());
        break;
    default:
        impostaPulsanteConFocus(pulsanti.contains(m_pulsanteFocus) ? m_pulsanteFocus : QString());
        break;
    }
}

void ElencoSchede::focusOutEvent(QFocusEvent *e)
{
    // Kept while something opened from the list holds the focus (a dialog, a menu, a
    // page) or while a rebuild parks the list: it comes back there. Tab leaving the list
    // has cleared it already; a click elsewhere clears it.
    if (e->reason() == Qt::MouseFocusReason)
        impostaPulsanteConFocus(QString());
    QListView::focusOutEvent(e);
}

QVariant ElencoSchede::chiaveDi(int riga) const
{
    // Models of this family give the key without copying the row; others are read through
    // RuoloChiave.
    if (auto *ms = qobject_cast<const ModelloSchede *>(m_modello)) {
        if (const Scheda *s = ms->schedaSalvata(riga))
            return s->chiave;
    }
    return m_modello->index(riga, 0, rootIndex()).data(ModelloSchede::RuoloChiave);
}

void ElencoSchede::ricordaCorrente()
{
    // No current card: one noted before a reset that emptied the list is still to come.
    const QModelIndex c = currentIndex();
    if (c.isValid())
        m_correnteSalvata = Corrente{chiaveDi(c.row()), c.row(), m_pulsanteFocus};
}

void ElencoSchede::ripristinaCorrente()
{
    const int n = m_modello ? m_modello->rowCount(rootIndex()) : 0;
    // A row can become current only if it is selectable, i.e. a Card or Azione row.
    const auto scegli = [this](int riga) { return bool(m_modello->index(riga, 0, rootIndex()).flags() & Qt::ItemIsSelectable); };
    // A reload that empties the list first (or shows its loading row): the card waits for the rows.
    bool carte = false;
    for (int r = 0; r < n && !carte; ++r)
        carte = scegli(r);
    if (!m_correnteSalvata || !carte)
        return;
    // The saved card is consumed here, once rows are back; if nothing is found later it is not
    // tried again.
    const std::optional<Corrente> salvata = std::exchange(m_correnteSalvata, std::nullopt);
    int trovata = -1;
    // The same row looked for near where it stood: a reload moves rows a little.
    constexpr int raggio = 500;
    // Searches outward from the old row, alternately above and below, up to 500 rows away; an
    // invalid key skips this search.
    if (salvata->chiave.isValid())
        for (int d = 0; d <= raggio && trovata < 0; ++d)
            for (const int r : {salvata->riga - d, salvata->riga + d})
                if (r >= 0 && r < n && scegli(r) && chiaveDi(r) == salvata->chiave) {
                    trovata = r;
                    break;
                }
    // Gone: the card now where it stood (the next one), else the one before.
    for (int d = 0; trovata < 0 && d < n; ++d)
        for (const int r : {qMin(salvata->riga, n - 1) + d, qMin(salvata->riga, n - 1) - d})
            if (r >= 0 && r < n && scegli(r)) {
                trovata = r;
                break;
            }
    if (trovata < 0)
        return;
    const bool scorre = hasAutoScroll();
    setAutoScroll(false);   // the reset keeps the scroll position
    // NoUpdate leaves the selection alone; autoscroll is off only for this call, so setting the
    // current index does not scroll away from the restored position.
    selectionModel()->setCurrentIndex(m_modello->index(trovata, 0, rootIndex()), QItemSelectionModel::NoUpdate);
    setAutoScroll(scorre);
    // Its button, or the same one of the card now in its place (the next row's ⋮).
    const QStringList pulsanti = pulsantiDaTastiera(currentIndex());
    // Set after setCurrentIndex, because currentChanged clears the focused button.
    impostaPulsanteConFocus(pulsanti.contains(salvata->pulsante) ? salvata->pulsante : QString());
}

void ElencoSchede::currentChanged(const QModelIndex &corrente, const QModelIndex &precedente)
{
    QListView::currentChanged(corrente, precedente);
    // A new current card starts with no button focused.
    m_pulsanteFocus.clear();
}

void ElencoSchede::contextMenuEvent(QContextMenuEvent *e)
{
    // A mouse request uses the row under the pointer and a keyboard request uses the current row;
    // if no menu opens, the base class handles the event.
    const QModelIndex i = e->reason() == QContextMenuEvent::Mouse ? indexAt(e->pos()) : currentIndex();
    if (i.isValid() && apriMenu(i, e->reason() == QContextMenuEvent::Keyboard)) {
        e->accept();
        return;
    }
    QListView::contextMenuEvent(e);
}

QModelIndex ElencoSchede::moveCursor(CursorAction azione, Qt::KeyboardModifiers m)
{
    QModelIndex i = QListView::moveCursor(azione, m);
    if (!m_modello || !i.isValid())
        return i;
    // MoveEnd counts as backward: from the last row the search for a card goes up.
    const bool indietro = azione == MoveUp || azione == MovePrevious || azione == MovePageUp || azione == MoveEnd
                          || azione == MoveLeft;
    const auto saltata = [](const QModelIndex &x) { return !(x.flags() & Qt::ItemIsSelectable); };
    int riga = i.row();
    const int n = m_modello->rowCount(rootIndex());
    while (riga >= 0 && riga < n && saltata(m_modello->index(riga, 0, rootIndex())))
        riga += indietro ? -1 : 1;
    // Example: a header in row 0 and the current card in row 1: Up gives row 0, the search runs
    // off the top, turns back to row 1, and Up then keeps the current card.
    if (riga < 0 || riga >= n) {
        // Past the end: the other way (Home on a header, Up from the first card).
        riga = i.row();
        while (riga >= 0 && riga < n && saltata(m_modello->index(riga, 0, rootIndex())))
            riga += indietro ? 1 : -1;
        if (riga < 0 || riga >= n)
            return currentIndex();
        if (currentIndex().isValid() && (azione == MoveUp || azione == MoveDown))
            return currentIndex();
    }
    return m_modello->index(riga, 0, rootIndex());
}

// The room under the last row is added to the contents' height once per layout,
// before the view sets its scroll range from it: a range set afterwards would
// disagree with the one the scroll area lays its bars out by, and a list that
// fits only without the room would show and hide its scroll bar for ever.
void ElencoSchede::doItemsLayout()
{
    // Marks a fresh layout so updateGeometries adds the room under the last row only once.
    m_contenutoFresco = true;
    QListView::doItemsLayout();
}

void ElencoSchede::impostaAltezzaDalContenuto(bool si)
{
    // With the list as tall as its contents there is no scroll bar and a fixed height, for a list
    // placed inside an outer scroll area.
    m_altezzaDalContenuto = si;
    setVerticalScrollBarPolicy(si ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setSizePolicy(sizePolicy().horizontalPolicy(), si ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    updateGeometries();
}

void ElencoSchede::scrollTo(const QModelIndex &i, ScrollHint suggerimento)
{
    QListView::scrollTo(i, suggerimento);
    if (!m_altezzaDalContenuto || !i.isValid())
        return;
    // In that mode the list cannot scroll, so the nearest ancestor QScrollArea is scrolled to the
    // row's centre with half the row's size as margins, showing the whole row.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            if (!area->widget())
                return;
            const QRect r = visualRect(i);
            const QPoint c = viewport()->mapTo(area->widget(), r.center());
            area->ensureVisible(c.x(), c.y(), r.width() / 2, r.height() / 2);
            return;
        }
}

void ElencoSchede::updateGeometries()
{
    // The flag is cleared at once: without it every call would add the room again and the contents
    // would keep growing.
    if (m_spazio > 0 && m_contenutoFresco && !m_altezzaDalContenuto) {
        m_contenutoFresco = false;
        const QSize c = contentsSize();
        resizeContents(c.width(), c.height() + m_spazio);
    }
    QListView::updateGeometries();
    if (m_altezzaDalContenuto) {
        // Example: contents 600 px high, 80 px of room and no frame give a fixed height of 680;
        // the empty range keeps the list itself from scrolling.
        const int altezza = qMax(0, contentsSize().height()) + m_spazio + 2 * frameWidth();
        if (height() != altezza || minimumHeight() != altezza)
            setFixedHeight(altezza);
        verticalScrollBar()->setRange(0, 0);
    }
    posizionaSpinner();
}

void ElencoSchede::resizeEvent(QResizeEvent *e)
{
    QListView::resizeEvent(e);
    // The spinner follows every resize and scroll, since its row moves with them.
    posizionaSpinner();
}

void ElencoSchede::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    posizionaSpinner();
}

void ElencoSchede::rowsInserted(const QModelIndex &genitore, int primo, int ultimo)
{
    QListView::rowsInserted(genitore, primo, ultimo);
    // Deferred so the inserted rows have their rectangles before the spinner is placed.
    QTimer::singleShot(0, this, [this] { posizionaSpinner(); });
}

void ElencoSchede::leaveEvent(QEvent *e)
{
    QListView::leaveEvent(e);
    // Repainted so the hover look goes away when the pointer leaves.
    viewport()->update();
}

void ElencoSchede::posizionaSpinner()
{
    const int n = m_modello ? m_modello->rowCount(rootIndex()) : 0;
    const QModelIndex ultimo = n > 0 ? m_modello->index(n - 1, 0, rootIndex()) : QModelIndex();
    // The spinner stands only over a last row of type Caricamento, which paint leaves blank.
    if (!ultimo.isValid() || Scheda::Tipo(ultimo.data(ModelloSchede::RuoloTipo).toInt()) != Scheda::Tipo::Caricamento) {
        m_spinner->hide();
        return;
    }
    // Shown (and clipped) wherever its row stands, in sight or not.
    const QRect r = visualRect(ultimo);
    // An empty rectangle, as before the row is laid out, hides it.
    if (r.isEmpty()) {
        m_spinner->hide();
        return;
    }
    const QSize s = m_spinner->sizeHint();
    m_spinner->setGeometry(QRect(QPoint(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2), s));
    m_spinner->show();
}

} // namespace tk
