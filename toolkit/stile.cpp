#include "toolkit/stile.h"
#include "toolkit/tema.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTimer>
#include <QWindow>

namespace tk {

namespace {

bool controlloValore(const QWidget *w)
{
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
        || (qobject_cast<const QAbstractSlider *>(w) && !qobject_cast<const QScrollBar *>(w));
}

// An ignored wheel event travels on to the parents, up to the scrolling page.
class FiltroRotella : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::Wheel || static_cast<QWidget *>(o)->hasFocus()) return false;
        e->ignore();
        return true;
    }
};

FiltroRotella *filtroRotella()
{
    static FiltroRotella *f = new FiltroRotella(qApp);
    return f;
}

// A control that takes the keyboard focus (by Tab, also from outside the scrolling
// page around it, or given back after a dialog or a rebuild) is scrolled wholly into
// sight: the whole control, a field's label and frame too, not only the editor inside
// it; QScrollArea does it only for a Tab that starts inside it, and only for the editor.
// A click leaves the page where it is.
class FiltroFocusVisibile : public QObject
{
public:
    using QObject::QObject;

    static void mostra(QWidget *w)
    {
        for (QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
            auto *sa = qobject_cast<QScrollArea *>(p);
            if (!sa || !sa->widget() || !sa->widget()->isAncestorOf(w)) continue;
            QWidget *controllo = w;
            // The widget that hands the focus to `w` (a tk::CampoTesto to its editor).
            for (QWidget *a = w->parentWidget(); a && a != sa->widget(); a = a->parentWidget()) {
                const QWidget *d = a->focusProxy();
                while (d && d->focusProxy()) d = d->focusProxy();
                if (d != w) break;
                controllo = a;
            }
            // Taller than the view (a list scrolling with the page): it shows its current row itself.
            if (controllo->height() + 16 <= sa->viewport()->height()) sa->ensureWidgetVisible(controllo, 8, 8);
        }
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::FocusIn || !o->isWidgetType()) return false;
        const Qt::FocusReason motivo = static_cast<QFocusEvent *>(e)->reason();
        if (motivo == Qt::MouseFocusReason || motivo == Qt::ActiveWindowFocusReason || motivo == Qt::NoFocusReason)
            return false;
        auto *w = static_cast<QWidget *>(o);
        mostra(w);
        // Again once pending layouts have run (a control just shown or rebuilt).
        QTimer::singleShot(0, w, [w] {
            if (w->hasFocus()) mostra(w);
        });
        return false;
    }
};

// A press outside an open suggestion list: the list closes and the press is
// delivered again through the window under it, as a press of the window system.
class FiltroSuggerimenti : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // The list is sized from its rows before it first shows: polished beforehand,
        // its rows have their padded height from the start.
        if (e->type() == QEvent::FocusIn)
            if (auto *campo = qobject_cast<QLineEdit *>(o); campo && campo->completer())
                campo->completer()->popup()->ensurePolished();
        if (e->type() != QEvent::MouseButtonPress) return false;
        auto *lista = qobject_cast<QAbstractItemView *>(o);
        if (!lista || !lista->isWindow() || lista->windowType() != Qt::Popup || !lista->isVisible()) return false;
        auto *me = static_cast<QMouseEvent *>(e);
        const QPointF globale = me->globalPosition();
        if (lista->rect().contains(lista->mapFromGlobal(globale).toPoint())) return false;
        lista->setAttribute(Qt::WA_NoMouseReplay);   // else a platform replay presses twice
        lista->hide();
        QWidget *sotto = QApplication::widgetAt(globale.toPoint());
        QWindow *finestra = sotto ? sotto->window()->windowHandle() : nullptr;
        if (finestra) {
            const QPointF locale = finestra->mapFromGlobal(globale);
            QMouseEvent ripetuto(QEvent::MouseButtonPress, locale, locale, globale, me->button(), me->buttons(),
                                 me->modifiers(), me->pointingDevice());
            ripetuto.setTimestamp(me->timestamp());
            QCoreApplication::sendEvent(finestra, &ripetuto);
        }
        return true;
    }
};

// The style sheet's drop-down part draws no arrow: a chevron in the theme's
// secondary text colour is painted over the field's right end after it paints.
class FiltroFreccia : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::Paint || m_dentro) return false;
        auto *w = static_cast<QComboBox *>(o);
        m_dentro = true;
        QCoreApplication::sendEvent(w, e);
        m_dentro = false;
        const Tema &t = tema();
        QPainter p(w);
        p.setClipRegion(static_cast<QPaintEvent *>(e)->region());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(w->isEnabled() ? t.testoSecondario : t.testoDisabilitato, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c(w->width() - 16.0, w->height() / 2.0);
        p.drawPolyline(QPolygonF({c + QPointF(-5, -2.5), c + QPointF(0, 2.5), c + QPointF(5, -2.5)}));
        return true;
    }

private:
    bool m_dentro = false;
};

FiltroFreccia *filtroFreccia()
{
    static FiltroFreccia *f = new FiltroFreccia(qApp);
    return f;
}

// A check box or radio button whose label stands beside it (no text of its
// own): the focus frame would fall on the box, hidden in the tick's fill.
bool casellaSenzaTesto(const QWidget *w)
{
    const auto *b = qobject_cast<const QAbstractButton *>(w);
    return b && (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w)) && b->text().isEmpty();
}

} // namespace

Stile::Stile(QStyle *base) : QProxyStyle(base) {}

void Stile::polish(QWidget *w)
{
    QProxyStyle::polish(w);
    // A suggestion list (a QCompleter's popup: an item view that is a window of its
    // own) gets the theme's list look, padded rows in a framed surface; the style
    // sheet matches the property, read after this polish.
    if (auto *v = qobject_cast<QAbstractItemView *>(w); v && v->windowType() == Qt::Popup && !v->parentWidget())
        v->setProperty("tkSuggerimenti", true);
    // A scrolling page draws no focus mark: Tab passes it by; a click on it
    // still gives it the keys that scroll it.
    if (qobject_cast<QScrollArea *>(w) && w->focusPolicy() == Qt::StrongFocus) w->setFocusPolicy(Qt::ClickFocus);
    if (qobject_cast<QComboBox *>(w)) w->installEventFilter(filtroFreccia());
    if (!controlloValore(w)) return;
    if (w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
    w->installEventFilter(filtroRotella());
}

void Stile::unpolish(QWidget *w)
{
    if (controlloValore(w)) w->removeEventFilter(filtroRotella());
    if (qobject_cast<QComboBox *>(w)) w->removeEventFilter(filtroFreccia());
    QProxyStyle::unpolish(w);
}

int Stile::styleHint(StyleHint h, const QStyleOption *o, const QWidget *w, QStyleHintReturn *r) const
{
    // A plain list under the field, sized to its rows (the menu-like popup cuts
    // the last row behind its scroll arrows).
    if (h == SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(h, o, w, r);
}

void Stile::drawPrimitive(PrimitiveElement pe, const QStyleOption *o, QPainter *p, const QWidget *w) const
{
    const Tema &t = tema();
    const bool attivo = o->state & State_Enabled;
    switch (pe) {
    case PE_FrameFocusRect:
        // Toolkit buttons show focus by their ring (style sheet); boxes and lists by this frame.
        if (!(o->state & State_KeyboardFocusChange) || (w && w->property("tkTipo").isValid()) || casellaSenzaTesto(w))
            return;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(t.anelloFocus, 2));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(o->rect).adjusted(1, 1, -1, -1), 4, 4);
        p->restore();
        return;
    case PE_IndicatorCheckBox:
    case PE_IndicatorRadioButton: {
        const bool acceso = o->state & (State_On | State_NoChange);
        double lato = qMin(o->rect.width(), o->rect.height()) - 2;
        QRectF r(o->rect.x() + (o->rect.width() - lato) / 2, o->rect.y() + (o->rect.height() - lato) / 2, lato, lato);
        // A box without text shows its focus as a ring at its edge, the box drawn smaller inside.
        if ((o->state & State_HasFocus) && (o->state & State_KeyboardFocusChange) && casellaSenzaTesto(w)) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(t.anelloFocus, 2));
            p->setBrush(Qt::NoBrush);
            const QRectF anello = QRectF(o->rect).adjusted(1, 1, -1, -1);
            if (pe == PE_IndicatorRadioButton)
                p->drawEllipse(anello);
            else
                p->drawRoundedRect(anello, 4, 4);
            p->restore();
            r = r.adjusted(2, 2, -2, -2);
            lato = r.width();
        }
        const QColor pieno = attivo ? t.primario : t.testoDisabilitato;
        const QColor bordo = !attivo ? t.testoDisabilitato : acceso ? t.primario : t.testoSecondario;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (pe == PE_IndicatorRadioButton) {
            p->setPen(QPen(bordo, 2));
            p->setBrush(Qt::NoBrush);
            p->drawEllipse(r.adjusted(1, 1, -1, -1));
            if (acceso) {
                p->setPen(Qt::NoPen);
                p->setBrush(pieno);
                p->drawEllipse(r.adjusted(lato * 0.28, lato * 0.28, -lato * 0.28, -lato * 0.28));
            }
        } else if (!acceso) {
            p->setPen(QPen(bordo, 2));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(r.adjusted(1, 1, -1, -1), 2, 2);
        } else {
            p->setPen(Qt::NoPen);
            p->setBrush(pieno);
            p->drawRoundedRect(r, 2, 2);
            QPen segno(t.testoSuPrimario, qMax(1.5, lato / 7));
            segno.setCapStyle(Qt::RoundCap);
            segno.setJoinStyle(Qt::RoundJoin);
            p->setPen(segno);
            if (o->state & State_NoChange) {
                p->drawLine(QPointF(r.left() + lato * 0.25, r.center().y()), QPointF(r.right() - lato * 0.25, r.center().y()));
            } else {
                QPainterPath v;
                v.moveTo(r.left() + lato * 0.22, r.top() + lato * 0.52);
                v.lineTo(r.left() + lato * 0.42, r.top() + lato * 0.72);
                v.lineTo(r.left() + lato * 0.78, r.top() + lato * 0.30);
                p->drawPath(v);
            }
        }
        p->restore();
        return;
    }
    default: break;
    }
    QProxyStyle::drawPrimitive(pe, o, p, w);
}

void installaStile()
{
    static bool fatto = false;
    if (fatto || !qApp) return;
    fatto = true;
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(new Stile(fusion));
    qApp->installEventFilter(new FiltroSuggerimenti(qApp));
    qApp->installEventFilter(new FiltroFocusVisibile(qApp));
}

} // namespace tk
