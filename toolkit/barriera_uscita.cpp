/*
 * Keeps one process-wide state, reached through stato(), holding the registered flushes and the
 * live Lavoro counts, both per context and in total. Lavoro's constructor and destructor move
 * those counts. completa runs the flushes, then spins a local event loop that ends when the last
 * Lavoro's destructor or a timer stops it. termina marks the exit before calling completa. The
 * attesa pointer marks a wait in progress and also keeps a second wait from starting.
 */
#include "toolkit/barriera_uscita.h"

#include "toolkit/console.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <vector>

namespace tk {

namespace {

struct Registrazione
{
    QPointer<QObject> proprietario;
    std::function<void()> svuota;
};

struct Stato
{
    std::vector<Registrazione> registrate;
    QHash<QString, int> lavori;   // context -> pieces of work alive
    int totale = 0;
    bool uscita = false;
    QEventLoop *attesa = nullptr;
    bool collegata = false;
};

Stato &stato()
{
    static Stato s;
    return s;
}

// Connects at most once, and only once an application exists; if called before that, it returns
// and a later entry point tries again.
void collegaUscita()
{
    Stato &s = stato();
    if (s.collegata || !QCoreApplication::instance())
        return;
    s.collegata = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     QCoreApplication::instance(), [] { BarrieraUscita::termina(); });
}

} // namespace

void BarrieraUscita::registra(QObject *proprietario, std::function<void()> svuota)
{
    collegaUscita();
    // Removing first keeps one entry per owner, so registering again replaces that owner's flush.
    rimuovi(proprietario);
    stato().registrate.push_back({proprietario, std::move(svuota)});
}

void BarrieraUscita::rimuovi(QObject *proprietario)
{
    auto &r = stato().registrate;
    // Also drops every entry whose owner has been destroyed, which is how a registration ends with
    // its owner.
    std::erase_if(r, [proprietario](const Registrazione &x) { return !x.proprietario || x.proprietario == proprietario; });
}

BarrieraUscita::Lavoro::Lavoro(QString contesto) : m_contesto(std::move(contesto))
{
    collegaUscita();
    Stato &s = stato();
    ++s.lavori[m_contesto];
    ++s.totale;
}

BarrieraUscita::Lavoro::~Lavoro()
{
    Stato &s = stato();
    if (--s.lavori[m_contesto] == 0)
        s.lavori.remove(m_contesto);
    // Only the last Lavoro to finish ends a running wait; the loop then returns and completa finds
    // totale at zero.
    if (--s.totale == 0 && s.attesa)
        s.attesa->quit();
}

int BarrieraUscita::lavoriInCorso()
{
    return stato().totale;
}

bool BarrieraUscita::inUscita()
{
    return stato().uscita;
}

bool BarrieraUscita::inAttesa()
{
    return stato().attesa != nullptr;
}

bool BarrieraUscita::termina()
{
    collegaUscita();
    stato().uscita = true;
    return completa(attesaUscita);
}

bool BarrieraUscita::completa(std::chrono::milliseconds limite)
{
    Stato &s = stato();
    // Called from inside the running loop (by a flush or a second close request), it returns false
    // without flushing again.
    if (s.attesa)
        return false;
    // A flush may register or remove others: run over a copy.
    const std::vector<Registrazione> registrate = s.registrate;
    for (const Registrazione &r : registrate)
        if (r.proprietario && r.svuota)
            r.svuota();
    if (s.totale == 0)
        return true;

    QEventLoop attesa;
    s.attesa = &attesa;
    QTimer limiteAttesa;
    limiteAttesa.setSingleShot(true);
    limiteAttesa.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limiteAttesa, &QTimer::timeout, &attesa, &QEventLoop::quit);
    limiteAttesa.start(limite);
    attesa.exec(QEventLoop::ExcludeUserInputEvents);
    s.attesa = nullptr;
    if (s.totale == 0)
        return true;
    // One line per context still counted: context "Errore salvataggio score: " with limite 3000
    // prints "Errore salvataggio score: il server non ha risposto entro 3000 ms".
    for (auto it = s.lavori.cbegin(); it != s.lavori.cend(); ++it)
        console(it.key() + QStringLiteral("il server non ha risposto entro %1 ms").arg(qint64(limite.count())));
    return false;
}

} // namespace tk
