#pragma once
// Memory a large screen held, given back to the system when it goes.
//
//     auto righe = tk::condivisoGrande(std::move(decodificate));   // on the worker that made them
//     m_righe = righe;   // whoever lets go last, the rows are freed on a worker
//     tk::liberaInBackground(std::exchange(m_altre, {}));          // the same for a plain value
//
// A list of 100,000 rows is hundreds of thousands of small pieces, many made on workers:
// freed, glibc keeps their pages in its arenas for reuse, and the process stays as large
// as at its peak. After such a list is freed, `restituisciMemoria` returns what is free
// to the system (`malloc_trim`, on a worker: it walks the whole heap), at most once a
// second: a request within a second of the last trim waits for the rest of it. Freeing that many pieces also costs the interface thread tens of
// milliseconds: both helpers free on a worker.
#include <QThreadPool>

#include <memory>
#include <utility>

namespace tk {

void restituisciMemoria();

template<typename T>
void liberaInBackground(T oggetto)
{
    // Moved into the task: a copy left here would be the last one whenever the worker
    // is done first, and the object would be freed on the interface thread after all.
    auto o = std::make_shared<T>(std::move(oggetto));
    QThreadPool::globalInstance()->start([o = std::move(o)]() mutable {
        o.reset();
        restituisciMemoria();
    });
}

template<typename T>
std::shared_ptr<const T> condivisoGrande(T valore)
{
    return std::shared_ptr<const T>(new T(std::move(valore)),
                                    [](const T *p) { liberaInBackground(std::unique_ptr<const T>(p)); });
}

} // namespace tk
