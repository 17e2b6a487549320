/*
 * Adds pull-to-refresh to a scroll area. A filter on the viewport watches left-button drags and
 * upward wheel turns made while the vertical bar is at its minimum, and calls aggiorna once they
 * pass a threshold. aggiorna shows a spinner centred near the top, awaits the action, then hides
 * the spinner; m_inCorso makes any pull during the run a no-op. The filter on the area itself only
 * repositions the spinner on resize.
 */
#include "toolkit/tira_per_aggiornare.h"

#include "toolkit/guardia.h"
#include "toolkit/spinner.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace tk {

TiraPerAggiornare::TiraPerAggiornare(QAbstractScrollArea *area, Azione azione)
    : QObject(area), m_area(area), m_azione(std::move(azione))
{
    m_indicatore = new IndicatoreProgresso(32, {}, area);
    m_indicatore->setObjectName(QStringLiteral("indicatoreAggiornamento"));
    m_indicatore->hide();
    area->viewport()->installEventFilter(this);
    area->installEventFilter(this);
}

bool TiraPerAggiornare::inCima() const
{
    return m_area->verticalScrollBar()->value() <= m_area->verticalScrollBar()->minimum();
}

void TiraPerAggiornare::posiziona()
{
    const QSize s = m_indicatore->sizeHint();
    // Centred horizontally, 12 px from the top; raise keeps it above the viewport.
    m_indicatore->setGeometry((m_area->width() - s.width()) / 2, 12, s.width(), s.height());
    m_indicatore->raise();
}

QCoro::Task<> TiraPerAggiornare::aggiorna()
{
    // With no action set, or one already running, nothing happens.
    if (m_inCorso || !m_azione)
        co_return;
    Guardia g(this);
    m_inCorso = true;
    posiziona();
    m_indicatore->show();
    co_await m_azione();
    TK_ESCI_SE_CHIUSA(g);
    m_inCorso = false;
    m_indicatore->hide();
}

bool TiraPerAggiornare::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_area) {
        if (e->type() == QEvent::Resize)
            posiziona();
        return false;
    }
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(e);
        // A drag is armed only by a left press made while the view is at the top.
        m_trascina = m->button() == Qt::LeftButton && inCima();
        m_inizio = m->position().toPoint();
        break;
    }
    case QEvent::MouseMove:
        // A press at y=10 followed by a move to y=90 gives 80 ≥ soglia and triggers. Clearing the
        // flag means one drag fires only once, and an upward move never reaches the threshold.
        if (m_trascina && static_cast<QMouseEvent *>(e)->position().y() - m_inizio.y() >= soglia) {
            m_trascina = false;
            aggiorna();
        }
        break;
    case QEvent::MouseButtonRelease:
        m_trascina = false;
        break;
    case QEvent::Wheel: {
        const int dy = static_cast<QWheelEvent *>(e)->angleDelta().y();
        if (dy > 0 && inCima()) {
            m_rotella += dy;
            // Upward turns accumulate only while at the top; with the usual 120 per notch, 240
            // means two notches. Any other turn resets the count.
            if (m_rotella >= 240) {
                m_rotella = 0;
                aggiorna();
            }
        } else {
            m_rotella = 0;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace tk
