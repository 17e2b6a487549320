#pragma once
// tk::Animazione: one number moving from `da` to `a` over a duration with a
// curve; the owner paints from it. Every toolkit animation goes through it, so
// one place honours the global switch (GestoreTema::impostaAnimazioni) and the
// caller's Animato::No.
//
//     Animazione m_anim{this, [this](double t) { m_t = t; update(); }};
//     m_anim.avvia({.da = m_t, .a = 1.0, .durata = tema().durataBreve}, [this] { ... });
//
// Surprises:
// - with animations off, Animato::No or a zero duration, avvia() calls the step
//   with `a` and then `fine` at once, before it returns;
// - a new avvia() replaces a running one without calling the old `fine`;
//   ferma() stops without calling it either;
// - `fine` runs after the last step; it may delete the owner with deleteLater.
#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>

class QVariantAnimation;

namespace tk {

// Whether a change may animate (when the global switch allows it).
enum class Animato { Si, No };

struct OpzioniAnimazione
{
    double da = 0.0;
    double a = 1.0;
    std::chrono::milliseconds durata{150};
    QEasingCurve::Type curva = QEasingCurve::InOutCubic;
    Animato animato = Animato::Si;
};

class Animazione
{
public:
    // `passo` receives every value, the last one included. The animation
    // object is a child of `proprietario` and dies with it.
    Animazione(QObject *proprietario, std::function<void(double)> passo);
    ~Animazione();
    Animazione(const Animazione &) = delete;
    Animazione &operator=(const Animazione &) = delete;

    void avvia(OpzioniAnimazione opzioni, std::function<void()> fine = {});
    void ferma();
    bool inCorso() const;
    double valore() const { return m_valore; }

    // True when `animato` and the global switch both allow motion.
    static bool consentita(Animato animato = Animato::Si);

private:
    QObject *m_proprietario;
    std::function<void(double)> m_passo;
    QPointer<QVariantAnimation> m_anim;
    double m_valore = 0;
};

} // namespace tk
