#pragma once
// Pull-to-refresh on a scroll area: a drag down or a wheel turn past the top
// runs an awaitable action under a spinner at the top, which stays until the
// action ends. A pull while the action runs does nothing.
//
//     auto *t = new tk::TiraPerAggiornare(scroll, [this]() -> QCoro::Task<> {
//         co_await caricaMessaggi(true);
//     });
//     t->aggiorna();     // as a pull would (tests)
#include <QCoroTask>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QAbstractScrollArea;

namespace tk {

class IndicatoreProgresso;

class TiraPerAggiornare : public QObject
{
    Q_OBJECT
public:
    using Azione = std::function<QCoro::Task<>()>;
    // Child of `area`; watches its viewport.
    TiraPerAggiornare(QAbstractScrollArea *area, Azione azione);

    static constexpr int soglia = 80;   // pixels of drag past the top
    QCoro::Task<> aggiorna();
    bool inCorso() const { return m_inCorso; }
    IndicatoreProgresso *indicatore() const { return m_indicatore; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    bool inCima() const;
    void posiziona();
    QAbstractScrollArea *m_area;
    Azione m_azione;
    IndicatoreProgresso *m_indicatore;
    bool m_inCorso = false;
    bool m_trascina = false;
    QPoint m_inizio;
    int m_rotella = 0;
};

} // namespace tk
