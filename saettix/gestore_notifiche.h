#pragma once
// Notification utilities. Nothing in the module writes "notifiche_attive" or
// schedules the background task; the shell asks sonoAttive() before redrawing.
#include <QCoroTask>
#include <QString>

class GestoreNotifiche
{
public:
    GestoreNotifiche() = delete;

    // The preference "notifiche_attive"; false when absent.
    static QCoro::Task<bool> sonoAttive();
    // A notification token as the server gives it: "", "No" and "NULL" mean none yet.
    static bool tokenUsabile(const QString &token)
    {
        return !token.isEmpty() && token != QLatin1String("No") && token != QLatin1String("NULL");
    }
};

// The entry a background-task runner would call: registers a task that
// completes with true at once (false, with a console line, on a failure).
bool callbackBackgroundNotifiche();
