/*
 * Turns window visibility and application state into lifecycle signals from a single observer
 * object. An application-wide event filter sees Show, Hide and state changes of top-level windows
 * and dialogs, and marks the ones that have been shown. Each of these changes schedules at most
 * one deferred evaluation per event-loop turn. valutaOra compares the current visibility with the
 * last known one and emits the matching sequence, and once Detached is emitted nothing further is
 * evaluated.
 */
#include "toolkit/ciclo_vita.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace tk {

namespace {
// Dynamic property marking a window shown at least once; only marked windows count.
constexpr const char *kMostrata = "_tk_mostrata";

bool finestraCandidata(const QWidget *w)
{
    if (!w->isWindow()) return false;
    const Qt::WindowType t = w->windowType();
    // Popups, tool windows and other window types are ignored.
    return t == Qt::Window || t == Qt::Dialog;
}
} // namespace

const char *nomeCicloVita(CicloVita s)
{
    switch (s) {
    case CicloVita::Resumed: return "resumed";
    case CicloVita::Inactive: return "inactive";
    case CicloVita::Hidden: return "hidden";
    case CicloVita::Paused: return "paused";
    case CicloVita::Detached: return "detached";
    }
    return "";
}

OsservatoreCicloVita &OsservatoreCicloVita::istanza()
{
    // Parented to qApp in the constructor, so it must first be called after the application object
    // exists.
    static OsservatoreCicloVita *o = new OsservatoreCicloVita;
    return *o;
}

OsservatoreCicloVita::OsservatoreCicloVita() : QObject(qApp)
{
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this] { pianifica(); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (!m_staccato) emetti(CicloVita::Detached);
    });
    // Windows already visible now get marked here, since their Show event came before the filter
    // was installed.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (finestraCandidata(w) && w->isVisible()) w->setProperty(kMostrata, true);
}

bool OsservatoreCicloVita::eventFilter(QObject *o, QEvent *e)
{
    switch (e->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        if (o->isWidgetType()) {
            auto *w = static_cast<QWidget *>(o);
            if (finestraCandidata(w)) {
                if (e->type() == QEvent::Show) w->setProperty(kMostrata, true);
                pianifica();
            }
        }
        break;
    default:
        break;
    }
    // The filter only observes; it never consumes an event.
    return false;
}

void OsservatoreCicloVita::pianifica()
{
    // Collapses any number of changes into one queued evaluation, and none at all after Detached.
    if (m_pianificato || m_staccato) return;
    m_pianificato = true;
    QTimer::singleShot(0, this, [this] { valutaOra(); });
}

void OsservatoreCicloVita::valutaOra()
{
    m_pianificato = false;
    if (m_staccato) return;
    bool candidate = false;
    bool visibile = false;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!finestraCandidata(w) || !w->property(kMostrata).toBool()) continue;
        candidate = true;
        if (w->isVisible() && !w->isMinimized()) visibile = true;
    }
    if (!candidate) return;   // nothing shown yet: no change
    const auto st = QGuiApplication::applicationState();
    if (st == Qt::ApplicationHidden || st == Qt::ApplicationSuspended) visibile = false;
    if (visibile == m_visibile) return;
    m_visibile = visibile;
    if (!visibile) {
        emetti(CicloVita::Inactive);
        if (m_visibile || m_staccato) return;   // a handler showed a window again / quit
        emetti(CicloVita::Hidden);
        if (m_visibile || m_staccato) return;
        emetti(CicloVita::Paused);
    } else {
        emetti(CicloVita::Resumed);
    }
}

void OsservatoreCicloVita::emetti(CicloVita s)
{
    // Detached is permanent: pianifica and valutaOra do nothing afterwards.
    if (s == CicloVita::Detached) m_staccato = true;
    m_stato = s;
    emit cambiato(s);
}

} // namespace tk
