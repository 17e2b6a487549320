#pragma once
// Turns of this thread's event loop, a measure that no load stretches: a wait that
// ended within a few turns of an event ended because of it, not at its own limit; work
// seen running on a worker of the global pool while the loop kept turning ran off
// this thread.
//
//     prova::Giri giri;
//     giri.avvia([&] { return !canale->isOccupato(); });   // one queued call per turn from now on
//     ... QTRY_VERIFY(caricato); giri.ferma();
//     QVERIFY(giri.conLavoro() >= 10);   // turns taken while a worker was busy and the channel idle
//
// While counting, the loop never idles (each turn queues the next): keep the phase short.
//
// Absence checks wait on a later event instead of a sleep: `giri(n)` runs n turns, after
// which whatever a turn queues (a zero timer, a queued call, a rebuild) has run;
// `dopoIlTimer(t)` returns once a precise timer of t started now fired, after every
// timer of this thread due before it.
#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <functional>
#include <limits>

namespace prova {

inline void giri(int n = 3)
{
    for (int i = 0; i < n; ++i)
        QCoreApplication::processEvents();
}

[[nodiscard]] inline bool dopoIlTimer(std::chrono::milliseconds t)
{
    bool scattato = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&scattato] { scattato = true; });
    timer.start(t);
    return QTest::qWaitFor([&scattato] { return scattato; }, int(t.count()) + 10000);
}

class Giri : public QObject
{
public:
    // Counting stops by itself after `massimo` turns.
    explicit Giri(int massimo = std::numeric_limits<int>::max()) : m_massimo(massimo) {}

    // `inoltre`, when given, must hold too for a turn to count in conLavoro() (the busy
    // worker is then not someone else's).
    void avvia(std::function<bool()> inoltre = {})
    {
        ++m_serie;
        m_giri = m_conLavoro = 0;
        m_inoltre = std::move(inoltre);
        prossimo(m_serie);
    }
    void ferma() { ++m_serie; }
    int giri() const { return m_giri; }
    int conLavoro() const { return m_conLavoro; }

private:
    void prossimo(int serie)
    {
        QMetaObject::invokeMethod(
            this,
            [this, serie] {
                if (serie != m_serie)
                    return;
                ++m_giri;
                if (QThreadPool::globalInstance()->activeThreadCount() > 0 && (!m_inoltre || m_inoltre()))
                    ++m_conLavoro;
                if (m_giri < m_massimo)
                    prossimo(serie);
            },
            Qt::QueuedConnection);
    }

    int m_massimo;
    std::function<bool()> m_inoltre;
    int m_serie = 0;
    int m_giri = 0;
    int m_conLavoro = 0;
};

} // namespace prova
