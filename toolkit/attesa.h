#pragma once
// Awaitable results of the toolkit: what `Navigatore::push`, the dialogs, the
// bottom sheets and the drawer hand back.
//
//     tk::Guardia g(this);                 // before the first wait (see guardia.h)
//     QVariant r = co_await tk::Navigatore::di(this)->push(new DettaglioPage(id));
//     TK_ESCI_SE_CHIUSA(g);
//
// `tk::Attesa<T>` can be `co_await`ed inside any `QCoro::Task<>` coroutine, or
// ignored (fire and forget), or observed with `poi(contesto, callback)`.
// Surprising on purpose:
//  - the awaiting coroutine (and every `poi` callback) is ALWAYS resumed from
//    the event loop (queued), never inside the call that produced the result:
//    so a page that pops itself, or a dialog that is being destroyed, is never
//    re-entered from its own destructor;
//  - when the producer goes away without a result (the page is destroyed, the
//    window closes, the dialog is dismissed) the awaiter resumes with the
//    "cancel" value: `T{}` unless the producer chose another (dialog indices
//    use -1). It never dangles and never hangs while the event loop runs;
//  - one coroutine may `co_await` an Attesa (the last one wins); `poi` may be
//    called any number of times.
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tk {

namespace detail {
template<typename T>
struct StatoAttesa
{
    std::optional<T> valore;
    T annullamento{};
    bool finita = false;
    std::coroutine_handle<> continuazione;
    std::vector<std::pair<QPointer<QObject>, std::function<void(const T &)>>> richiami;
};

// Runs `f` from the event loop (queued on the application object).
void accoda(std::function<void()> f);
} // namespace detail

template<typename T>
class Promessa;

template<typename T>
class Attesa
{
public:
    Attesa() : m_stato(std::make_shared<detail::StatoAttesa<T>>()) { m_stato->finita = true; }

    // True once the result (or the cancel value) is known.
    bool finita() const { return m_stato->finita; }
    // The result so far (cancel value while unfinished).
    T valore() const { return m_stato->valore.value_or(m_stato->annullamento); }

    // Calls `f(result)` from the event loop when done, unless `contesto` is gone.
    template<typename F>
    void poi(QObject *contesto, F &&f) const
    {
        auto st = m_stato;
        if (st->finita) {
            QPointer<QObject> c(contesto);
            T v = st->valore.value_or(st->annullamento);
            detail::accoda([c, v, f = std::function<void(const T &)>(std::forward<F>(f))] {
                if (c) f(v);
            });
            return;
        }
        st->richiami.emplace_back(QPointer<QObject>(contesto), std::function<void(const T &)>(std::forward<F>(f)));
    }

    // Awaiter protocol.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        m_stato->continuazione = h;
        if (m_stato->finita) {
            auto st = m_stato;
            detail::accoda([st] {
                if (auto c = std::exchange(st->continuazione, {})) c.resume();
            });
        }
    }
    T await_resume() { return m_stato->valore.value_or(m_stato->annullamento); }

private:
    friend class Promessa<T>;
    explicit Attesa(std::shared_ptr<detail::StatoAttesa<T>> s) : m_stato(std::move(s)) {}
    std::shared_ptr<detail::StatoAttesa<T>> m_stato;
};

// The producing side: owned by whoever will deliver the result (a navigator
// entry, a dialog). Move-only. Destroying an unresolved Promessa resolves it
// with the cancel value.
template<typename T>
class Promessa
{
public:
    explicit Promessa(T annullamento = T{}) : m_stato(std::make_shared<detail::StatoAttesa<T>>())
    {
        m_stato->annullamento = std::move(annullamento);
    }
    Promessa(Promessa &&o) noexcept : m_stato(std::move(o.m_stato)) {}
    Promessa &operator=(Promessa &&o) noexcept
    {
        if (this != &o) {
            annulla();
            m_stato = std::move(o.m_stato);
        }
        return *this;
    }
    Promessa(const Promessa &) = delete;
    Promessa &operator=(const Promessa &) = delete;
    ~Promessa() { annulla(); }

    Attesa<T> attesa() const { return Attesa<T>(m_stato); }
    bool risolta() const { return !m_stato || m_stato->finita; }

    // Delivers `v`; later calls are ignored. Resumption is queued.
    void risolvi(T v)
    {
        if (!m_stato || m_stato->finita) return;
        m_stato->finita = true;
        m_stato->valore = std::move(v);
        auto st = m_stato;
        detail::accoda([st] {
            auto richiami = std::move(st->richiami);
            const T v = st->valore.value_or(st->annullamento);
            for (auto &[c, f] : richiami)
                if (c) f(v);
            if (auto c = std::exchange(st->continuazione, {})) c.resume();
        });
    }
    // Delivers the cancel value.
    void annulla()
    {
        if (m_stato && !m_stato->finita) risolvi(m_stato->annullamento);
    }

private:
    std::shared_ptr<detail::StatoAttesa<T>> m_stato;
};

} // namespace tk
