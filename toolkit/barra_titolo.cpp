/*
 * Builds a coloured title bar as a horizontal row: a back button, a menu button, a title block
 * (title over an optional subtitle, replaceable by a custom widget), an optional status glyph and
 * a row of action buttons. Buttons are PulsanteBarra tool buttons that paint their own hover,
 * focus ring and white content, and they ask the bar for its current ground so the ring contrasts
 * with it. impostaAzioni rebuilds the action buttons only when their signature changes, carries
 * keyboard focus across the rebuild and rebinds callbacks on every call. In Auto mode the back
 * button follows the navigator's stack.
 */
#include "toolkit/barra_titolo.h"
#include "toolkit/anello_focus.h"
#include "toolkit/icone.h"
#include "toolkit/navigatore.h"
#include "toolkit/ordine_lettura.h"
#include "toolkit/pagina.h"
#include "toolkit/tema.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace tk {

namespace {
// A white icon (and optional bold label) button for coloured bars.
class PulsanteBarra : public QToolButton
{
public:
    // `sfondo` is called at paint time, so a later impostaSfondo on the bar reaches the ring
    // without rebuilding the buttons.
    PulsanteBarra(const QString &icona, const QString &testo, QWidget *g, std::function<QColor()> sfondo)
        : QToolButton(g), m_icona(icona), m_testo(testo), m_sfondo(std::move(sfondo))
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::TabFocus);
        setText(testo);
    }
    bool grassetto = true;
    void impostaIcona(const QString &icona)
    {
        m_icona = icona;
        update();
    }
    QSize sizeHint() const override
    {
        // Icon-only buttons are 44x44. Labelled ones take the text width plus 12 px padding on
        // each side, plus 28 for an icon: a 60 px label with an icon asks for 112x40.
        if (m_testo.isEmpty()) return {44, 44};
        const QFont f = tema().font(tema().testoCorpo + 1, grassetto);
        const int tw = QFontMetrics(f).horizontalAdvance(m_testo);
        return {tw + (m_icona.isEmpty() ? 24 : 24 + 28), 40};
    }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        // Return presses it as Space does, as on the toolkit's other buttons.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & ~Qt::KeypadModifier))
            click();
        else
            QToolButton::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent *) override
    {
        const Tema &t = tema();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            // Hover lightens with white at alpha 36 and a press at 64; the shape is a circle for
            // icon-only buttons and a pill otherwise.
            p.setBrush(QColor(255, 255, 255, isDown() ? 64 : 36));
            if (m_testo.isEmpty())
                p.drawEllipse(rect().adjusted(2, 2, -2, -2));
            else
                p.drawRoundedRect(rect().adjusted(0, 2, 0, -2), 18, 18);
        }
        if (hasFocus()) {
            p.setPen(QPen(anelloFocusSu(m_sfondo()), 2));
            p.setBrush(Qt::NoBrush);
            if (m_testo.isEmpty())
                p.drawEllipse(QRectF(rect()).adjusted(3, 3, -3, -3));
            else
                p.drawRoundedRect(QRectF(rect()).adjusted(1, 3, -1, -3), 17, 17);
        }
        const QColor c = t.testoBarraTitolo;
        if (m_testo.isEmpty()) {
            p.setFont(fontIcone(t.dimensioneIcona));
            p.setPen(c);
            p.drawText(rect(), Qt::AlignCenter, m_icona);
            return;
        }
        // Labelled layout: 12 px left padding, then a 24 px icon cell plus a 4 px gap when there
        // is an icon, then the text up to 12 px from the right edge.
        int x = 12;
        if (!m_icona.isEmpty()) {
            p.setFont(fontIcone(22));
            p.setPen(c);
            p.drawText(QRect(x, 0, 24, height()), Qt::AlignCenter, m_icona);
            x += 28;
        }
        p.setFont(t.font(t.testoCorpo + 1, grassetto));
        p.setPen(c);
        p.drawText(QRect(x, 0, width() - x - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, m_testo);
    }

private:
    QString m_icona, m_testo;
    std::function<QColor()> m_sfondo;   // the bar's ground, for the focus ring
};

Pagina *paginaDi(QWidget *w)
{
    // The walk starts from the parent, so a bar inside a page finds that page; outside any Pagina
    // it returns nullptr.
    for (QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto *pg = qobject_cast<Pagina *>(p)) return pg;
    return nullptr;
}
} // namespace

BarraTitolo::BarraTitolo(QWidget *genitore) : QWidget(genitore)
{
    setAttribute(Qt::WA_StyledBackground, false);
    const Tema &t = tema();
    setFixedHeight(t.altezzaBarraTitolo);
    m_riga = new QHBoxLayout(this);
    m_riga->setContentsMargins(4, 0, 8, 0);
    m_riga->setSpacing(4);

    // m_sfondo stays invalid until impostaSfondo sets it; until then the theme's title bar colour
    // applies.
    const auto sfondo = [this] { return m_sfondo.isValid() ? m_sfondo : tema().sfondoBarraTitolo; };
    m_indietro = new PulsanteBarra(QStringLiteral("arrow_back"), {}, this, sfondo);
    m_indietro->setObjectName(QStringLiteral("tkIndietro"));
    m_indietro->setToolTip(QStringLiteral("Indietro"));
    m_indietro->hide();
    connect(m_indietro, &QToolButton::clicked, this, [this] {
        Pagina *pg = paginaDi(this);
        Navigatore *n = pg ? Navigatore::di(pg) : nullptr;
        // The navigator pops only when this bar's page is its top page; otherwise the press goes
        // to azioneIndietro(this).
        if (n && pg && n->cima() == pg)
            n->indietro();
        else
            azioneIndietro(this);
    });
    m_riga->addWidget(m_indietro);

    m_menu = new PulsanteBarra(QStringLiteral("menu"), {}, this, sfondo);
    m_menu->setObjectName(QStringLiteral("tkMenu"));
    m_menu->setToolTip(QStringLiteral("Menu"));
    m_menu->hide();
    connect(m_menu, &QToolButton::clicked, this, [this] {
        if (m_azioneMenu) m_azioneMenu();
    });
    m_riga->addWidget(m_menu);

    m_bloccoTitolo = new QWidget(this);
    auto *blocco = new QVBoxLayout(m_bloccoTitolo);
    blocco->setContentsMargins(0, 0, 0, 0);
    blocco->setSpacing(0);
    m_titolo = new QLabel(m_bloccoTitolo);
    m_titolo->setObjectName(QStringLiteral("tkTitolo"));
    m_titolo->setTextFormat(Qt::PlainText);
    m_sottotitolo = new QLabel(m_bloccoTitolo);
    m_sottotitolo->setObjectName(QStringLiteral("tkSottotitolo"));
    m_sottotitolo->setTextFormat(Qt::PlainText);
    m_sottotitolo->hide();
    // The stretches above and below centre the title block vertically within the bar height.
    blocco->addStretch(1);
    blocco->addWidget(m_titolo);
    blocco->addWidget(m_sottotitolo);
    blocco->addStretch(1);
    m_riga->addSpacing(12);
    m_riga->addWidget(m_bloccoTitolo, 1);

    m_azioni = new QWidget(this);
    m_rigaAzioni = new QHBoxLayout(m_azioni);
    m_rigaAzioni->setContentsMargins(0, 0, 0, 0);
    m_rigaAzioni->setSpacing(2);
    m_riga->addWidget(m_azioni);
    connect(&GestoreTema::istanza(), &GestoreTema::temaCambiato, this, [this] { aggiornaColori(); });
    aggiornaColori();
}

void BarraTitolo::aggiornaColori()
{
    const Tema &t = tema();
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, t.testoBarraTitolo);
    pal.setColor(QPalette::ButtonText, t.testoBarraTitolo);
    pal.setColor(QPalette::Text, t.testoBarraTitolo);
    setPalette(pal);
    // With the application style sheet active palettes do not reach children
    // added later (a custom title): a local rule does.
    setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(t.testoBarraTitolo.name()));
    // With a subtitle the title steps down to the page-title size, so both fit.
    const int dimensione = m_dimTitolo > 0 ? m_dimTitolo
        : m_testoSottotitolo.isEmpty()     ? t.testoTitoloBarra
                                           : t.testoTitolo;
    // A positive m_dimTitolo, from impostaDimensioneTitolo, overrides both theme sizes.
    m_titolo->setFont(t.font(dimensione, true));
    m_sottotitolo->setFont(t.font(t.testoPiccolo + 1));
}

void BarraTitolo::impostaSottotitolo(const QString &testo)
{
    // Unchanged text returns early, so the font and style sheet are not refreshed.
    if (testo == m_testoSottotitolo) return;
    m_testoSottotitolo = testo;
    m_sottotitolo->setText(testo);
    m_sottotitolo->setVisible(!testo.isEmpty());
    aggiornaColori();
}

void BarraTitolo::impostaTitolo(const QString &titolo)
{
    m_testoTitolo = titolo;
    if (m_titolo->text() != titolo) m_titolo->setText(titolo);
}

void BarraTitolo::impostaDimensioneTitolo(int pixel)
{
    m_dimTitolo = pixel;
    aggiornaColori();
}

void BarraTitolo::impostaWidgetTitolo(QWidget *w)
{
    // The old custom widget is hidden at once and deleted later. The new one takes the title
    // block's place in the row with stretch 1, and nullptr brings the block back.
    if (w == m_widgetTitolo) return;
    if (m_widgetTitolo) {
        m_widgetTitolo->hide();
        m_widgetTitolo->deleteLater();
    }
    m_widgetTitolo = w;
    if (w) {
        m_riga->insertWidget(m_riga->indexOf(m_bloccoTitolo), w, 1);
        m_bloccoTitolo->hide();
    } else {
        m_bloccoTitolo->show();
    }
}

namespace {
QString firmaAzione(const AzioneBarra &a)
{
    // Fields are separated by character 1 and each action ends with character 2. Splitting the
    // whole list's signature on character 2 therefore gives one part per action.
    return a.icona + QChar(1) + a.testo + QChar(1) + a.suggerimento + QChar(2);
}
} // namespace

void BarraTitolo::impostaAzioni(std::vector<AzioneBarra> azioni)
{
    QString firma;
    // Callbacks are not part of the signature, so a list that differs only in callbacks keeps its
    // existing buttons.
    for (const auto &a : azioni) firma += firmaAzione(a);
    if (firma != m_firmaAzioni) {
        // A focused action about to go would hand the focus to the next Tab stop with a
        // Tab reason (a bottom bar then rings its first item, not the one chosen).
        const auto vecchi = pulsantiAzione();
        const auto fuoco = std::find_if(vecchi.begin(), vecchi.end(), [](QToolButton *b) { return b->hasFocus(); });
        // The focused button's position indexes the old signature split on character 2, giving
        // that action's own signature; focus on the second of three buttons picks part 1.
        const QString firmaFuoco = fuoco == vecchi.end()
            ? QString()
            : m_firmaAzioni.split(QChar(2)).value(int(fuoco - vecchi.begin())) + QChar(2);
        m_firmaAzioni = firma;
        if (fuoco != vecchi.end()) lasciaFuoco(azioni, firmaFuoco);
        // takeAt(0) until it returns null removes every layout item; the widgets are deleted after
        // the current event.
        while (QLayoutItem *it = m_rigaAzioni->takeAt(0)) {
            if (it->widget()) {
                it->widget()->hide();   // no Tab stop or click until it goes
                it->widget()->deleteLater();
            }
            delete it;
        }
        for (size_t i = 0; i < azioni.size(); ++i) {
            auto *b = new PulsanteBarra(azioni[i].icona, azioni[i].testo, m_azioni, [this] { return m_sfondo.isValid() ? m_sfondo : tema().sfondoBarraTitolo; });
            b->grassetto = azioni[i].grassetto;
            b->setToolTip(azioni[i].suggerimento);
            b->setProperty("_tk_indice", int(i));
            b->setObjectName(QStringLiteral("tkAzione%1").arg(i));
            m_rigaAzioni->addWidget(b);
        }
        // Focus goes to the first new action that has a callback and whose signature equals the
        // focused one, matching the test in lasciaFuoco.
        if (!firmaFuoco.isEmpty())
            for (size_t i = 0; i < azioni.size(); ++i)
                if (azioni[i].azione && firmaAzione(azioni[i]) == firmaFuoco) {
                    QToolButton *b = pulsantiAzione().value(int(i));
                    b->show();   // the layout would show it on the next turn: too late for the focus
                    b->setFocus(Qt::OtherFocusReason);
                    break;
                }
    }
    // Callbacks are refreshed on every call (they may capture new state).
    const auto pulsanti = pulsantiAzione();
    for (int i = 0; i < pulsanti.size() && i < int(azioni.size()); ++i) {
        // Earlier clicked connections are dropped first, so a button never runs a stale callback
        // alongside the new one.
        disconnect(pulsanti[i], &QToolButton::clicked, nullptr, nullptr);
        auto f = azioni[size_t(i)].azione;
        // An entry without an action (a save status) is shown, not pressed: no Tab stop.
        pulsanti[i]->setFocusPolicy(f ? Qt::TabFocus : Qt::NoFocus);
        connect(pulsanti[i], &QToolButton::clicked, this, [f] {
            if (f) f();
        });
    }
}

void BarraTitolo::lasciaFuoco(const std::vector<AzioneBarra> &azioni, const QString &firma)
{
    // The bar holds it meanwhile (no mark): the same action in the new set takes it back.
    setFocus(Qt::OtherFocusReason);
    if (std::any_of(azioni.begin(), azioni.end(), [&](const AzioneBarra &a) { return a.azione && firmaAzione(a) == firma; }))
        return;
    // Else, once the page's new build is shown, its first stop after this bar: the content,
    // else the floating or bottom bar (not by Tab: a bottom bar then rings its selected item).
    QTimer::singleShot(0, this, [this] {
        if (QApplication::focusWidget() != this) return;   // moved on meanwhile
        QWidget *pagina = parentWidget();
        while (pagina && !qobject_cast<Pagina *>(pagina) && !pagina->isWindow()) pagina = pagina->parentWidget();
        if (!pagina) return;
        // The first stop that is neither the bar nor inside it takes focus; when none exists, the
        // page or window itself does.
        for (QWidget *w : fermateInLettura(pagina, {this}))
            if (w != this && !isAncestorOf(w)) {
                w->setFocus(Qt::OtherFocusReason);
                return;
            }
        pagina->setFocus(Qt::OtherFocusReason);
    });
}

void BarraTitolo::impostaSegno(const QString &icona, const QString &suggerimento)
{
    // Made on the first call even when hidden: later calls (possibly while the page
    // goes) only change it.
    if (!m_segno) {
        m_segno = new QLabel(this);
        m_segno->setObjectName(QStringLiteral("tkSegno"));
        m_segno->setFocusPolicy(Qt::NoFocus);
        m_segno->setAlignment(Qt::AlignCenter);
        m_segno->setFixedWidth(28);
        // Inserted just before the action row, so the glyph sits between the title and the
        // actions.
        m_riga->insertWidget(m_riga->indexOf(m_azioni), m_segno);
    }
    m_segno->setFont(fontIcone(18));
    m_segno->setText(icona);
    m_segno->setToolTip(suggerimento);
    m_segno->setAccessibleName(suggerimento);
    // An empty icon hides the label but keeps it for later calls.
    m_segno->setVisible(!icona.isEmpty());
}

QList<QToolButton *> BarraTitolo::pulsantiAzione() const
{
    QList<QToolButton *> r;
    // Only QToolButton widgets count, in layout order; this is the order that action indices refer
    // to.
    for (int i = 0; i < m_rigaAzioni->count(); ++i)
        if (auto *b = qobject_cast<QToolButton *>(m_rigaAzioni->itemAt(i)->widget())) r << b;
    return r;
}

void BarraTitolo::impostaSfondo(QColor colore)
{
    // An invalid QColor brings back the theme ground, because painting and the buttons both test
    // isValid.
    if (colore == m_sfondo) return;
    m_sfondo = colore;
    update();
}

void BarraTitolo::impostaIndietro(Indietro modo)
{
    m_modoIndietro = modo;
    aggiornaIndietro();
}

void BarraTitolo::impostaMenu(std::function<void()> azione, const QString &icona, const QString &suggerimento)
{
    m_azioneMenu = std::move(azione);
    // m_menu is made as a PulsanteBarra in the constructor, so the static_cast holds.
    static_cast<PulsanteBarra *>(m_menu)->impostaIcona(icona);
    m_menu->setToolTip(suggerimento);
    // The button shows only while a callable is set; an empty std::function hides it.
    m_menu->setVisible(bool(m_azioneMenu));
}

void BarraTitolo::aggiornaIndietro()
{
    bool visibile = m_modoIndietro == Indietro::Sempre;
    if (m_modoIndietro == Indietro::Auto) {
        Pagina *pg = paginaDi(this);
        Navigatore *n = pg ? Navigatore::di(pg) : nullptr;
        // In Auto mode the arrow shows only when the navigator holds this page and it is not the
        // page at index 0.
        visibile = n && n->contiene(pg) && n->pagina(0) != pg;
        // The property records that pilaCambiata is already connected, so repeated calls from
        // showEvent do not stack connections.
        if (n && !property("_tk_collegata").toBool()) {
            setProperty("_tk_collegata", true);
            connect(n, &Navigatore::pilaCambiata, this, [this] { aggiornaIndietro(); });
        }
    }
    // isVisibleTo(this) compares the explicit state, not on-screen visibility, so the check works
    // while the bar itself is hidden.
    if (m_indietro->isVisibleTo(this) != visibile) {
        m_indietro->setVisible(visibile);
        // Lay the title out beside the arrow now: a grab before the next event
        // loop turn would show it under the arrow.
        m_riga->activate();
    }
}

QSize BarraTitolo::sizeHint() const
{
    return {400, tema().altezzaBarraTitolo};
}

void BarraTitolo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_sfondo.isValid() ? m_sfondo : tema().sfondoBarraTitolo);
}

void BarraTitolo::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Rechecked on show, since paginaDi needs the parent chain up to the page, which a bar built
    // without a parent lacks at construction.
    aggiornaIndietro();
}


} // namespace tk
