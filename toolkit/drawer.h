#pragma once
// tk::Drawer: a side panel over the window, opening from either edge at a
// fraction of the window width, with a scrim; closes on a click outside, Esc,
// the mouse back button, or `chiudi()`. Content is built by a callback into
// the drawer's panel (surface colour).
//
//     tk::Drawer::apri(this, {.lato = tk::Drawer::Lato::Destro, .frazione = 0.85},
//                      [this](QWidget *pannello) { costruisciImpostazioni(pannello); });
//     tk::Drawer::chiudi(this);          // e.g. first thing an entry does
//
// At most one drawer per window: opening another closes the first.
#include "overlay.h"

#include <functional>

namespace tk {

class Drawer : public Modale
{
    Q_OBJECT
public:
    enum class Lato { Sinistro, Destro };
    struct Opzioni
    {
        Lato lato = Lato::Sinistro;
        double frazione = 0.85;      // of the window width
        int larghezzaMassima = 0;    // pixels; 0 = none
    };

    static QPointer<Drawer> apri(QWidget *da, Opzioni opzioni, std::function<void(QWidget *pannello)> costruisci);
    static void chiudi(QWidget *da);
    static Drawer *aperto(QWidget *da);
    using Modale::chiudi;

    const Opzioni &opzioniDrawer() const { return m_op; }

protected:
    QRect geometriaPannello(const QRect &area, double t) const override;
    void dipingiPannello(QPainter &p, const QRect &r) override;

private:
    explicit Drawer(Opzioni o);
    Opzioni m_op;
};

} // namespace tk
