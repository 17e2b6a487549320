#include "toolkit/memoria.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <chrono>

using namespace std::chrono_literals;

namespace tk {

namespace {

constexpr qint64 intervalloMs = 1000;

void taglia()
{
#ifdef __GLIBC__
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
}

// On the interface thread: when the last trim ran, and the one waiting for its second.
struct Restituzione
{
    QElapsedTimer ultima;
    QTimer attesa;
    Restituzione()
    {
        attesa.setSingleShot(true);
        QObject::connect(&attesa, &QTimer::timeout, [this] {
            ultima.start();
            taglia();
        });
    }
};

} // namespace

void restituisciMemoria()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, [] {
        static Restituzione *r = new Restituzione;   // lives as long as the process
        if (r->attesa.isActive())
            return;
        const qint64 passati = r->ultima.isValid() ? r->ultima.elapsed() : intervalloMs;
        if (passati >= intervalloMs) {
            r->ultima.start();
            taglia();
        } else {
            r->attesa.start(int(intervalloMs - passati));
        }
    }, Qt::QueuedConnection);
}

} // namespace tk
