#pragma once
// Notification utilities. Nothing in the module writes "notifiche_attive" or
// schedules the background task; the shell asks sonoAttive() before redrawing.
#include <QByteArray>
#include <QCoroTask>
#include <QString>

class GestoreNotifiche
{
public:
    GestoreNotifiche() = delete;

    // The preference "notifiche_attive"; false when absent.
    static QCoro::Task<bool> sonoAttive();
};

// The entry a background-task runner would call: registers a task that
// completes with true at once (false, with a console line, on a failure).
bool callbackBackgroundNotifiche();

namespace immagini {
// The bytes a base64 text encodes; run on a background worker by the photo cache.
QByteArray _decodificaImmagineInBackground(const QString &testo);
} // namespace immagini
