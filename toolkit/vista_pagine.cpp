/*
 * Implements a horizontal page view that keeps one real page widget visible and, during a change,
 * paints two grabbed pixmaps sliding side by side instead. Pages are built on demand by assicura
 * from their factory, shown by mostraSolo, and dropped by scarta after each change unless marked
 * keep-alive. A programmatic change goes impostaIndice, then istantanea snapshots, then animaA,
 * whose animation writes m_pos and repaints until completa runs. A swipe comes through an
 * application-wide event filter that turns a mostly horizontal press-and-move into a drag, tracks
 * m_pos and chooses the target on release. m_da, m_a, m_pos and both pixmaps are shared by
 * paintEvent and both paths.
 */
#include "toolkit/vista_pagine.h"
#include "toolkit/pagina.h"
#include "toolkit/tema.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QDateTime>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace tk {

namespace {
// Dynamic property name; scarta honours it alongside Voce::mantieni.
constexpr const char *kMantieni = "_tk_mantieni_stato";
// Minimum horizontal travel in pixels before a press becomes a drag.
constexpr int kSoglia = 12;
}

QWidget *mantieniStato(QWidget *w)
{
    if (w) w->setProperty(kMantieni, true);
    return w;
}

bool mantieneStato(const QWidget *w)
{
    return w && w->property(kMantieni).toBool();
}

VistaPagine::VistaPagine(QWidget *genitore)
    : QWidget(genitore), m_anim(this, [this](double pos) {
          m_pos = pos;
          update();
      })
{
    // Filtering the whole application lets the view see presses on its child widgets; eventFilter
    // drops widgets outside this view.
    qApp->installEventFilter(this);
}

VistaPagine::~VistaPagine()
{
    // QPointer is null for pages already deleted, so only live pages are disposed.
    for (auto &v : m_voci)
        if (v.widget) Pagina::smontaAlbero(v.widget);
}

int VistaPagine::aggiungi(Fabbrica fabbrica, bool mantieni)
{
    m_voci.push_back({std::move(fabbrica), mantieni, {}});
    const int i = int(m_voci.size()) - 1;
    // An index set on an empty view is honoured here: impostaIndice(1) then two aggiungi calls
    // shows the second page as soon as it exists.
    if (i == m_indice && isVisible()) mostraSolo(i);
    return i;
}

QWidget *VistaPagine::pagina(int i) const
{
    return i >= 0 && i < int(m_voci.size()) ? m_voci[size_t(i)].widget.data() : nullptr;
}

bool VistaPagine::inAnimazione() const
{
    return m_trascina || m_anim.inCorso();
}

QWidget *VistaPagine::assicura(int i)
{
    if (i < 0 || i >= int(m_voci.size())) return nullptr;
    Voce &v = m_voci[size_t(i)];
    if (!v.widget) {
        QWidget *w = v.fabbrica ? v.fabbrica() : nullptr;
        // An empty factory or a null result still yields a blank widget, so every valid index has
        // a page.
        if (!w) w = new QWidget;
        if (v.mantieni) mantieniStato(w);
        w->setParent(this);
        w->setGeometry(rect());
        // Built hidden; mostraSolo or istantanea decides when it appears.
        w->hide();
        v.widget = w;
        Pagina::montaAlbero(w);
    }
    return v.widget;
}

QPixmap VistaPagine::istantanea(int i)
{
    QWidget *w = assicura(i);
    if (!w) return {};
    w->setGeometry(rect());
    const bool era = w->isVisible();
    // A hidden page is shown briefly so the grab renders it laid out at full size, then hidden
    // again.
    if (!era) {
        w->setAttribute(Qt::WA_DontShowOnScreen, false);
        w->show();
    }
    if (w->layout()) w->layout()->activate();
    // Flushes pending layout requests so the grab sees final child positions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QPixmap pm = w->grab();
    if (!era) w->hide();
    return pm;
}

void VistaPagine::mostraSolo(int i)
{
    QWidget *w = assicura(i);
    // A focus inside a page going out of sight passes to the page coming in (no
    // mark; Tab goes on into it), not to whatever Tab stop comes next.
    QWidget *fuoco = QApplication::focusWidget();
    // fuoco == this covers focus parked on the view during an animation.
    const bool daSpostare = fuoco && fuoco != w && (fuoco == this || isAncestorOf(fuoco)) && !(w && w->isAncestorOf(fuoco));
    if (daSpostare)
        setFocus(Qt::OtherFocusReason);
    for (int j = 0; j < int(m_voci.size()); ++j) {
        QWidget *x = m_voci[size_t(j)].widget;
        if (x && x != w) x->hide();
    }
    if (w) {
        w->setGeometry(rect());
        w->show();
        if (daSpostare)
            w->setFocus(Qt::OtherFocusReason);
    }
}

void VistaPagine::impostaIndice(int i, Animato animato)
{
    if (m_voci.empty()) {
        // With no pages the index is only stored, clamped at zero.
        m_indice = qMax(0, i);
        return;
    }
    i = qBound(0, i, int(m_voci.size()) - 1);
    // During a drag the release decides the page.
    if (m_trascina) return;
    // A running animation jumps to its target first, so m_indice is current before the comparison.
    if (m_anim.inCorso()) {
        m_anim.ferma();
        completa(m_a);
    }
    if (i == m_indice) return;
    if (!Animazione::consentita(animato) || !isVisible()) {
        completa(i);
        return;
    }
    m_da = m_indice;
    m_a = i;
    m_pixDa = istantanea(m_da);
    m_pixA = istantanea(m_a);
    m_pos = m_da;
    // While the pictures slide, a focus from the pages waits on the view.
    if (QWidget *f = QApplication::focusWidget(); f && isAncestorOf(f))
        setFocus(Qt::OtherFocusReason);
    // Real pages are hidden so only the painted pixmaps show.
    for (auto &v : m_voci)
        if (v.widget) v.widget->hide();
    animaA(m_a, m_a);
}

void VistaPagine::animaA(double destinazione, int nuovoIndice)
{
    // Distance left, as a fraction of the m_da..m_a span: with m_da 1, m_a 2, m_pos 1.4 and
    // destination 1 it is 0.4, so a 200 ms base gives 200*0.48 = 96 ms; never under 60 ms.
    const double distanza = std::abs(destinazione - m_pos) / std::max(1, std::abs(m_a - m_da));
    const std::chrono::milliseconds durata(
        std::max(60, int((m_durata.count() > 0 ? m_durata : tema().durataPagina).count() * std::min(1.0, distanza * 1.2))));
    m_anim.avvia({.da = m_pos, .a = destinazione, .durata = durata}, [this, nuovoIndice] { completa(nuovoIndice); });
}

void VistaPagine::completa(int nuovoIndice)
{
    // A snap back to the same page emits nothing.
    const bool cambiata = nuovoIndice != m_indice;
    m_indice = nuovoIndice;
    m_pos = nuovoIndice;
    m_pixDa = QPixmap();
    m_pixA = QPixmap();
    mostraSolo(nuovoIndice);
    // Pages are dropped only after the new one is shown, so the current page is never among them.
    scarta();
    update();
    if (cambiata) emit paginaCambiata(nuovoIndice);
}

void VistaPagine::scarta()
{
    for (int j = 0; j < int(m_voci.size()); ++j) {
        Voce &v = m_voci[size_t(j)];
        if (j == m_indice || !v.widget || v.mantieni || mantieneStato(v.widget)) continue;
        QWidget *w = v.widget;
        // Clearing the pointer first makes pagina() return nullptr at once; deleteLater defers the
        // deletion to the event loop.
        v.widget.clear();
        Pagina::smontaAlbero(w);
        w->hide();
        w->deleteLater();
    }
}

void VistaPagine::iniziaTrascinamento()
{
    m_trascina = true;
    if (m_bersaglioPremuto) {
        // The widget that got the press lets go without a click.
        m_sintetico = true;
        const QPointF fuori(-100000, -100000);
        QMouseEvent rilascio(QEvent::MouseButtonRelease, fuori, fuori, fuori, Qt::LeftButton, Qt::NoButton,
                             Qt::NoModifier);
        QCoreApplication::sendEvent(m_bersaglioPremuto, &rilascio);
        m_sintetico = false;
    }
    m_da = m_indice;
    m_a = m_indice;
    m_pixDa = istantanea(m_da);
    // The neighbour picture is taken only once the drag direction is known.
    m_pixA = QPixmap();
    m_pos = m_indice;
    if (QWidget *f = QApplication::focusWidget(); f && isAncestorOf(f))
        setFocus(Qt::OtherFocusReason);
    for (auto &v : m_voci)
        if (v.widget) v.widget->hide();
    // Grabbing keeps move events coming when the pointer leaves the view; skipped on the offscreen
    // platform.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) grabMouse();
}

bool VistaPagine::eventFilter(QObject *o, QEvent *e)
{
    const auto t = e->type();
    // The filter stays idle while the synthetic release is sent, when swiping is off, or with
    // fewer than two pages.
    if (m_sintetico || !m_swipe || m_voci.size() < 2) return false;
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseMove && t != QEvent::MouseButtonRelease) return false;
    if (!o->isWidgetType()) return false;
    auto *w = static_cast<QWidget *>(o);
    if (w != this && !isAncestorOf(w)) return false;
    auto *me = static_cast<QMouseEvent *>(e);

    if (t == QEvent::MouseButtonPress) {
        if (me->button() != Qt::LeftButton || inAnimazione()) return false;
        // Any widget from the pressed one up to the view carrying tkNoSwipe, or any slider, vetoes
        // the swipe.
        for (QWidget *x = w; x && x != this; x = x->parentWidget())
            if (x->property("tkNoSwipe").toBool() || qobject_cast<QAbstractSlider *>(x)) return false;
        m_premuto = true;
        m_inizio = me->globalPosition();
        m_tempoInizio = QDateTime::currentMSecsSinceEpoch();
        m_bersaglioPremuto = (w == this) ? nullptr : w;
        // The press is passed on so children still receive it.
        return false;
    }
    if (t == QEvent::MouseMove) {
        if (!m_premuto || !(me->buttons() & Qt::LeftButton)) return false;
        const QPointF d = me->globalPosition() - m_inizio;
        if (!m_trascina) {
            // Needs at least 12 px across and 1.5 times the vertical travel: dx 20, dy 15 gives 20
            // < 22.5, so no drag.
            if (std::abs(d.x()) < kSoglia || std::abs(d.x()) < 1.5 * std::abs(d.y())) return false;
            iniziaTrascinamento();
        }
        const double larghezza = std::max(1, width());
        // Dragging left raises pos: width 400 and dx -100 give m_da + 0.25, clamped to one page
        // either side and to valid indices.
        double pos = m_da - d.x() / larghezza;
        pos = std::clamp(pos, std::max(0.0, m_da - 1.0), std::min(double(m_voci.size() - 1), m_da + 1.0));
        const int vicino = pos > m_da ? m_da + 1 : pos < m_da ? m_da - 1 : m_a;
        if (vicino != m_a && vicino != m_da) {
            m_a = vicino;
            m_pixA = istantanea(m_a);
            if (QWidget *x = pagina(m_a)) x->hide();
        }
        m_pos = pos;
        update();
        // Moves are consumed during a drag so children do not react.
        return true;
    }
    // release
    if (!m_premuto || me->button() != Qt::LeftButton) return false;
    m_premuto = false;
    if (!m_trascina) return false;
    m_trascina = false;
    if (QWidget::mouseGrabber() == this) releaseMouse();
    // Floored at 1 ms to avoid dividing by zero.
    const double dt = std::max<qint64>(1, QDateTime::currentMSecsSinceEpoch() - m_tempoInizio);
    const double dx = me->globalPosition().x() - m_inizio.x();
    const double velocita = dx / dt;   // px/ms
    int destinazione = m_da;
    if (m_a != m_da) {
        const double avanzamento = std::abs(m_pos - m_da);
        const bool versoA = (m_a > m_da) == (dx < 0);
        // Commits past 30% of a page, or on a flick toward m_a faster than 0.5 px/ms: dx -120 in
        // 100 ms is 1.2 px/ms.
        if (avanzamento > 0.3 || (versoA && std::abs(velocita) > 0.5)) destinazione = m_a;
    }
    if (!GestoreTema::animazioni()) {
        completa(destinazione);
    } else {
        // No neighbour was chosen, so there is nothing to animate.
        if (destinazione == m_da && m_a == m_da) {
            completa(m_da);
            return true;
        }
        animaA(destinazione, destinazione);
    }
    return true;
}

void VistaPagine::resizeEvent(QResizeEvent *)
{
    for (auto &v : m_voci)
        if (v.widget) v.widget->setGeometry(rect());
}

void VistaPagine::paintEvent(QPaintEvent *)
{
    // Pixmaps exist only during a change; otherwise the real page paints itself.
    if (m_pixDa.isNull()) return;
    QPainter p(this);
    p.fillRect(rect(), tema().sfondoPagina);
    const int w = width();
    const double f = m_a == m_da ? 0.0 : (m_pos - m_da) / double(m_a - m_da);   // 0..1 toward m_a
    const int s = m_a >= m_da ? 1 : -1;
    // With width 400, f 0.25 and s 1, the source is drawn at -100 and the target at 300.
    p.drawPixmap(int(std::lround(-s * f * w)), 0, m_pixDa);
    if (!m_pixA.isNull()) p.drawPixmap(int(std::lround(s * (1.0 - f) * w)), 0, m_pixA);
}

void VistaPagine::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Showing clamps the index and shows its page, unless a change is in progress.
    if (!m_voci.empty() && !inAnimazione()) mostraSolo(qBound(0, m_indice, int(m_voci.size()) - 1));
}

} // namespace tk
