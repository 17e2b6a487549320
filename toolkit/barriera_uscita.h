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
// `termina()` is the program's end: the engine runs it when the host's window is
// asked to close (the host's own message loop never emits aboutToQuit), and it runs
// on QCoreApplication::aboutToQuit too. It calls every registered flush, then runs a
// local event loop until no `Lavoro` is left or `attesaUscita` has passed; for work
// still running then, one console line per context: context + "il server non ha
// risposto entro N ms". `completa(limite)` does the same on demand (tests).
// It never names who registered.
// Surprises: both spin a local event loop (user input excluded), so call them only
// at the end (the main loop over, or the close request, which refuses a second close
// meanwhile: `inAttesa()`) or from a test; called while one is already waiting, they
// return false at once. A registration ends by itself when its owner is destroyed.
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
    // True from the first `termina()` (or aboutToQuit) on.
    static bool inUscita();
    // A completion is waiting now.
    static bool inAttesa();

    // The program ends: `inUscita()` from now on, then `completa(attesaUscita)`.
    static bool termina();

    // Flushes, then waits up to `limite` for every `Lavoro`; true when none is left.
    static bool completa(std::chrono::milliseconds limite);
};

} // namespace tk
