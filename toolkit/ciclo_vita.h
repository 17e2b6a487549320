#pragma once
// Application lifecycle notifications: resumed, inactive, hidden, paused, detached.
//
//     connect(&tk::OsservatoreCicloVita::istanza(), &tk::OsservatoreCicloVita::cambiato,
//             this, [this](tk::CicloVita s) { if (s == tk::CicloVita::Resumed) riprendi(); });
//     // tk::Pagina subclasses just override cicloVitaCambiato(s).
//
// Mapping (watched: every top-level widget window of the application that has
// been shown at least once, plus
// QGuiApplication::applicationState and aboutToQuit):
//  - some window is shown and not minimised            -> "visible"
//  - no window visible (all minimised or hidden), or the
//    application state is Hidden / Suspended            -> "away"
//  visible -> away   emits Inactive, Hidden, Paused (in that order)
//  away -> visible   emits Resumed (the only way to get Resumed)
//  QCoreApplication::aboutToQuit             emits Detached (once, last)
//  Focus/activation changes alone (between windows of the application, or to
//  another application) emit NOTHING: Inactive only ever precedes Hidden.
//  Changes are collected and evaluated on the next event-loop turn, so a
//  window that is hidden and shown again in the same turn emits nothing.
#include <QObject>

namespace tk {

enum class CicloVita { Resumed, Inactive, Hidden, Paused, Detached };

const char *nomeCicloVita(CicloVita s);   // "resumed", "inactive", ...

class OsservatoreCicloVita : public QObject
{
    Q_OBJECT
public:
    static OsservatoreCicloVita &istanza();
    CicloVita stato() const { return m_stato; }

    // Re-evaluates now instead of on the next turn (tests, hosts).
    void valutaOra();

signals:
    void cambiato(tk::CicloVita stato);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    OsservatoreCicloVita();
    void pianifica();
    void emetti(CicloVita s);
    CicloVita m_stato = CicloVita::Resumed;
    bool m_visibile = true;
    bool m_pianificato = false;
    bool m_staccato = false;
};

} // namespace tk
