#pragma once
// The result of an operation that can fail: a value, or an Italian error text
// ready for a console line or a status text. Errors are values: code that can
// fail returns an Esito instead of throwing to its own catch.
//
//   tk::Esito<Json> leggi(const QString &testo)
//   {
//       if (testo.isEmpty())
//           return tk::Errore{QStringLiteral("risposta vuota")};
//       return Json::object();
//   }
//
//   const tk::Esito<Json> r = leggi(risposta);
//   if (!r) {
//       tk::console(QStringLiteral("Errore: ") + r.errore());
//       return;
//   }
//   usa(*r);
//
// `Esito<>` (= Esito<void>) carries no value: `tk::Esito<>()` is a success.
// In a coroutine `co_return tk::Errore{...};` converts like a plain return.
// Reading the value of a failed Esito is a programming error (asserted).
#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

namespace tk {

// The failure side; converts to an Esito of any type.
struct Errore
{
    QString testo;
};

template<typename T = void>
class [[nodiscard]] Esito
{
public:
    // A failure with no text of its own, for code that needs a default (QCoro::waitFor).
    Esito() : m_errore(QStringLiteral("nessun risultato")) {}
    Esito(const T &valore) : m_valore(valore) {}
    Esito(T &&valore) : m_valore(std::move(valore)) {}
    Esito(Errore errore) : m_errore(std::move(errore.testo)) {}

    bool ok() const { return m_valore.has_value(); }
    explicit operator bool() const { return ok(); }

    // The error text; "" on success.
    const QString &errore() const { return m_errore; }

    T &valore() &
    {
        Q_ASSERT(ok());
        return *m_valore;
    }
    const T &valore() const &
    {
        Q_ASSERT(ok());
        return *m_valore;
    }
    T &&valore() &&
    {
        Q_ASSERT(ok());
        return std::move(*m_valore);
    }
    T &operator*() & { return valore(); }
    const T &operator*() const & { return valore(); }
    T &&operator*() && { return std::move(*this).valore(); }
    T *operator->() { return &valore(); }
    const T *operator->() const { return &valore(); }

    // The value, or `predefinito` on failure.
    T valoreOppure(T predefinito) const & { return ok() ? *m_valore : std::move(predefinito); }

private:
    std::optional<T> m_valore;
    QString m_errore;
};

template<>
class [[nodiscard]] Esito<void>
{
public:
    Esito() = default;
    Esito(Errore errore) : m_ok(false), m_errore(std::move(errore.testo)) {}

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const QString &errore() const { return m_errore; }

private:
    bool m_ok = true;
    QString m_errore;
};

} // namespace tk
