/*
 * Holds one single-shot timer per record key, and each rimanda swaps in the newest notice and
 * restarts that key's wait. When a timer fires, its time-out takes the notice out and runs it.
 * Ended waits for other keys are pruned on a later rimanda; dimentica stops a wait but keeps its
 * entry.
 */
#include "avvisi_raccolti.h"

#include <iterator>

namespace srv {

void AvvisiRaccolti::rimanda(qint64 chiave, std::function<void()> invia)
{
    for (auto it = m_attese.begin(); it != m_attese.end();)
        it = it->first != chiave && !it->second->timer.isActive() ? m_attese.erase(it) : std::next(it);
    std::unique_ptr<Attesa> &a = m_attese[chiave];
    if (!a) {
        a = std::make_unique<Attesa>();
        a->timer.setSingleShot(true);
        a->timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&a->timer, &QTimer::timeout, [p = a.get()] {
            // The notice is moved out before it runs, so the entry is left empty and a later
            // time-out or dimentica finds nothing to send.
            const std::function<void()> avviso = std::exchange(p->invia, {});
            if (avviso)
                avviso();
        });
    }
    a->invia = std::move(invia);
    a->timer.start(m_attesa);
}

void AvvisiRaccolti::dimentica(qint64 chiave)
{
    if (const auto it = m_attese.find(chiave); it != m_attese.end()) {
        it->second->timer.stop();
        it->second->invia = {};
    }
}

} // namespace srv
