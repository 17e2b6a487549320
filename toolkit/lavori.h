#pragma once
// Background work and debounced actions.
//
//     auto lavoro = tk::inBackground([img] { return codificaJpeg(img, 80); });   // named first (g++ 12)
//     QByteArray jpg = co_await std::move(lavoro);
//     TK_ESCI_SE_CHIUSA(g);      // the page may be gone when the worker ends
//
//     m_salvataggio = new tk::Antirimbalzo(300ms, this);      // debounce
//     m_salvataggio->chiama([this] { salvaOra(); });          // restarts the delay
//     m_salvataggio->eseguiSubito();   // "flush": run the pending action now (if any)
//     m_salvataggio->annulla();        // "cancel": drop it
//
// inBackground runs `f` on QtConcurrent's global pool; the awaiting coroutine
// resumes on the thread that awaited (the UI thread). `f` must not touch
// widgets; capture copies. A worker cannot be stopped: it runs to the end even
// when the page is gone, and its result is then dropped by the guard.
// Antirimbalzo: only the last action of a burst runs, once, `ritardo` after
// the last call, on the UI thread; destroying it drops a pending action.
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <functional>
#include <type_traits>

namespace tk {

template<typename F>
auto inBackground(F f) -> QCoro::Task<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
        co_await QtConcurrent::run(std::move(f));
    } else {
        co_return co_await QtConcurrent::run(std::move(f));
    }
}

class Antirimbalzo : public QObject
{
    Q_OBJECT
public:
    explicit Antirimbalzo(std::chrono::milliseconds ritardo, QObject *genitore = nullptr);

    void chiama(std::function<void()> azione);   // (re)starts the delay with this action
    void chiama();                               // restarts with the last action given
    void eseguiSubito();                         // flush
    void annulla();                              // cancel
    bool inAttesa() const;
    void impostaRitardo(std::chrono::milliseconds r);

private:
    QTimer m_timer;
    std::function<void()> m_azione;
    bool m_pendente = false;
};

} // namespace tk
