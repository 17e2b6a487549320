/*
 * sonoAttive reads the stored notification preference and completes at once.
 * callbackBackgroundNotifiche runs a task that returns true, and turns any thrown std::exception
 * into a console line and false.
 */
#include "gestore_notifiche.h"

#include "preferenze.h"
#include "toolkit/console.h"

#include <exception>
#include <functional>

QCoro::Task<bool> GestoreNotifiche::sonoAttive()
{
    co_return Preferenze::notificheAttive.valore();
}

bool callbackBackgroundNotifiche()
{
    const std::function<bool()> compito = [] { return true; };
    try {
        return compito();
    } catch (const std::exception &e) {
        tk::console(QStringLiteral("Errore nel worker background: ") + QString::fromUtf8(e.what()));
        return false;
    }
}
