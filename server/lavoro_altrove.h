#pragma once
// Work on a thread pool whose result is handed back to the thread of `contesto`:
// `poi(risultato)` runs there, once, unless `contesto` is gone by then.
//
// Not `QFuture::then(contesto, …)`: with Qt 6.4 such a continuation can be run twice when
// the work ends while it is being attached, and its second run dies on the promise the
// first one took.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <utility>

namespace srv {

template<typename Lavoro, typename Poi>
void lavoraAltrove(QThreadPool &pool, QObject *contesto, Lavoro lavoro, Poi poi)
{
    pool.start([lavoro = std::move(lavoro), poi = std::move(poi), c = QPointer<QObject>(contesto)]() mutable {
        auto risultato = lavoro();
        if (QObject *dove = c.data())
            QMetaObject::invokeMethod(dove, [poi = std::move(poi), r = std::move(risultato)]() mutable { poi(r); },
                                      Qt::QueuedConnection);
    });
}

} // namespace srv
