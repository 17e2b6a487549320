/*
 * Debounces an action with a single-shot timer: each chiama stores the action, marks it pending
 * and restarts the delay, and the timeout, eseguiSubito and annulla each clear the pending flag,
 * so a burst runs the action at most once.
 */
#include "toolkit/lavori.h"

namespace tk {

Antirimbalzo::Antirimbalzo(std::chrono::milliseconds ritardo, QObject *genitore) : QObject(genitore)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(ritardo);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!m_pendente) return;
        // Cleared before the action runs, so a chiama made from inside it arms a new pending run.
        m_pendente = false;
        if (m_azione) {
            auto f = m_azione;   // the action may re-arm the debounce
            f();
        }
    });
}

void Antirimbalzo::chiama(std::function<void()> azione)
{
    m_azione = std::move(azione);
    chiama();
}

void Antirimbalzo::chiama()
{
    m_pendente = true;
    m_timer.start();
}

void Antirimbalzo::eseguiSubito()
{
    if (!m_pendente) return;
    m_timer.stop();
    m_pendente = false;
    if (m_azione) {
        auto f = m_azione;
        f();
    }
}

void Antirimbalzo::annulla()
{
    m_timer.stop();
    m_pendente = false;
}

bool Antirimbalzo::inAttesa() const
{
    return m_pendente;
}

void Antirimbalzo::impostaRitardo(std::chrono::milliseconds r)
{
    m_timer.setInterval(r);
}

} // namespace tk
