#pragma once
// The bounded wait at quit for work that must not be lost (saves on their way
// to the server). Anything that may hold such work registers a flush; the work
// itself is counted while a `Lavoro` lives.
//
//     tk::BarrieraUscita::registra(this, [this] { salvaSubito(); });   // flush at quit
//     ...
//     {
//         tk::BarrieraUscita::Lavoro lavoro(QStringLiteral("Errore salvataggio score: "));
//         co_await invia();                                            // counted meanwhile
//     }
//
// On QCoreApplication::aboutToQuit (the main loop has already returned) it calls
// every registered flush, then runs a local event loop until no `Lavoro` is left
// or `attesaUscita` has passed; for work still running then, one console line per
// context: context + "il server non ha risposto entro N ms". `completa(limite)`
// does the same on demand (hosts, tests). It never names who registered.
// Surprises: `completa` spins a local event loop (user input excluded), so call it
// only when the main loop is over or from a test, never from an event handler;
// called while it is already waiting, it returns false at once. A registration
// ends by itself when its owner is destroyed.
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

namespace tk {

class BarrieraUscita
{
public:
    static constexpr std::chrono::milliseconds attesaUscita{3000};

    // `svuota` runs at quit (and on every `completa`) while `proprietario` lives.
    static void registra(QObject *proprietario, std::function<void()> svuota);
    static void rimuovi(QObject *proprietario);

    // One piece of work the quit waits for, for as long as it lives.
    class Lavoro
    {
    public:
        explicit Lavoro(QString contesto);
        ~Lavoro();
        Lavoro(const Lavoro &) = delete;
        Lavoro &operator=(const Lavoro &) = delete;

    private:
        QString m_contesto;
    };

    static int lavoriInCorso();
    // True from aboutToQuit on.
    static bool inUscita();

    // Flushes, then waits up to `limite` for every `Lavoro`; true when none is left.
    static bool completa(std::chrono::milliseconds limite);
};

} // namespace tk
