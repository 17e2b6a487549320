#pragma once
// The overlay host: ONE per top-level window, above all its content, holding
// the drawer, bottom sheets, dialogs, the modal spinner and the message bars.
// Screens never create or touch it: they call tk::Dialogo, tk::FoglioInferiore,
// tk::Drawer, tk::GuardiaSpinner, tk::BarraMessaggio, which find it from any
// widget of the window (`Overlay::di(widget)` creates it on first use).
//
// tk::Modale is the common base of everything modal in the overlay: a scrim
// covering the window plus a panel. It blocks mouse and keyboard input to the
// window beneath; the back action (Esc, mouse back button) closes the topmost
// Modale when it is dismissable "dall'indietro", else is swallowed; a click on
// the scrim closes it when it is dismissable "fuori". Closing resolves the
// Attesa returned by `mostra` (with an invalid QVariant when dismissed).
#include "animazione.h"
#include "attesa.h"
#include "ritorno_fuoco.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <chrono>
#include <vector>

class QAbstractButton;
class QPainter;

namespace tk {

class BarraMessaggio;
class Modale;

class Overlay : public QWidget
{
    Q_OBJECT
public:
    // The host of `w`'s window (created on first use). `w` may be any widget of
    // the window; nullptr means the active window (or the first top-level one).
    static Overlay *di(QWidget *w);

    Modale *modaleInCima() const;
    int numeroModali() const { return int(m_modali.size()); }
    QList<BarraMessaggio *> barre() const;

    // Back action for this window: true when the overlay consumed it.
    bool indietro();

    // Height kept free at the bottom for message bars (a visible bottom navigation bar).
    int insetInferiore() const;

    // Internal, used by Modale and BarraMessaggio.
    void aggiungiModale(Modale *m);
    void rimuoviModale(Modale *m);
    void aggiungiBarra(BarraMessaggio *b);
    void rimuoviBarra(BarraMessaggio *b);
    void disponi();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    explicit Overlay(QWidget *finestra);
    void aggiornaStato();
    QPointer<QWidget> m_finestra;
    std::vector<QPointer<Modale>> m_modali;
    std::vector<QPointer<BarraMessaggio>> m_barre;
};

class Modale : public QWidget
{
    Q_OBJECT
public:
    struct Opzioni
    {
        bool chiudibileFuori = true;      // a click on the scrim dismisses
        bool chiudibileIndietro = true;   // Esc / mouse back dismisses
        double opacitaVelo = 0.5;         // scrim darkness 0..1
    };

    explicit Modale(Opzioni opzioni);
    ~Modale() override;

    // Shows it in the overlay of `da`'s window; the result is what `chiudi`
    // is given (invalid QVariant when dismissed or destroyed).
    Attesa<QVariant> mostra(QWidget *da);
    void chiudi(QVariant risultato = {});
    bool aperta() const { return m_aperta; }
    bool chiusa() const { return m_chiusa; }

    QWidget *pannello() const { return m_pannello; }
    const Opzioni &opzioni() const { return m_opzioni; }
    void impostaChiudibile(bool fuori, bool indietro);

    // Called by the overlay on Esc / mouse back; true when consumed.
    virtual bool richiestaIndietro();

    // The button Return presses when focus is not on a button (a sheet's
    // "Salva"); tk::Dialogo finds its own from the action roles.
    void impostaPulsantePrincipale(QAbstractButton *b);
    virtual QAbstractButton *pulsantePrincipale() const;

signals:
    void chiusura(const QVariant &risultato);

protected:
    // Geometry of the panel for the overlay area `area` and the animation
    // progress `t` (0 closed .. 1 open).
    virtual QRect geometriaPannello(const QRect &area, double t) const = 0;
    double progresso() const { return m_t; }
    // Paints the panel's surface (and shadow) behind the panel's widgets.
    virtual void dipingiPannello(QPainter &p, const QRect &r);

    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    bool focusNextPrevChild(bool avanti) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void riposiziona();
    // The panel's controls that Tab reaches, in reading order.
    QList<QWidget *> catenaFocus() const;

    std::chrono::milliseconds m_durata;

private:
    void animaVerso(double fine, std::function<void()> alTermine = {});
    friend class Overlay;
    Opzioni m_opzioni;
    QWidget *m_pannello = nullptr;
    Promessa<QVariant> m_promessa;
    RitornoFuoco m_ritorno;   // where the focus goes back on closing
    QPointer<QAbstractButton> m_principale;
    double m_t = 0;
    Animazione m_anim;
    bool m_aperta = false;
    bool m_chiusa = false;
    bool m_premutoFuori = false;
};

} // namespace tk
