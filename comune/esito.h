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
// `Esito<>` (= Esito<void>) carries no value: its success is `tk::riuscito`
// (`return tk::riuscito;`). A default-made Esito of any type is a failure, "nessun
// risultato" (only for code that needs a default, as QCoro::waitFor).
// In a coroutine `co_return tk::Errore{...};` converts like a plain return.
// Reading the value of a failed Esito is a programming error (asserted).
#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

namespace tk {

// The failure side; converts to an Esito of any type. `tipo` tells failures apart for
// callers that must (0: none given); its values are the caller's enum.
struct Errore
{
    QString testo;
    int tipo = 0;
};

// The success of an `Esito<>`.
struct Riuscito
{
};
inline constexpr Riuscito riuscito{};

template<typename T = void>
class [[nodiscard]] Esito
{
public:
    // A failure with no text of its own, for code that needs a default (QCoro::waitFor).
    Esito() : m_errore(QStringLiteral("nessun risultato")) {}
    Esito(const T &valore) : m_valore(valore) {}
    Esito(T &&valore) : m_valore(std::move(valore)) {}
    Esito(Errore errore) : m_errore(std::move(errore.testo)), m_tipo(errore.tipo) {}

    bool ok() const { return m_valore.has_value(); }
    explicit operator bool() const { return ok(); }

    // The error text; "" on success.
    const QString &errore() const { return m_errore; }
    // The failure's kind (`Errore::tipo`); 0 on success.
    int tipoErrore() const { return m_tipo; }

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
    int m_tipo = 0;
};

template<>
class [[nodiscard]] Esito<void>
{
public:
    // A failure with no text of its own, as `Esito<T>()`.
    Esito() : m_errore(QStringLiteral("nessun risultato")) {}
    Esito(Riuscito) : m_ok(true) {}
    Esito(Errore errore) : m_errore(std::move(errore.testo)), m_tipo(errore.tipo) {}

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const QString &errore() const { return m_errore; }
    int tipoErrore() const { return m_tipo; }

private:
    bool m_ok = false;
    QString m_errore;
    int m_tipo = 0;
};

} // namespace tk
