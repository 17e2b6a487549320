/*
 * Keeps one overlay widget per window above its content to host modal dialogs and message bars,
 * together with an application-wide filter for the back action and for keys. Overlay::di finds or
 * creates a window's overlay. Modals and bars register through the aggiungi/rimuovi calls, after
 * which aggiornaStato purges dead pointers, lays them out, and shows or hides the overlay. A
 * Modale is built without a parent, moved into the overlay by mostra, resolves its promise in
 * chiudi, and animates out before removing itself. While a modal is open, FiltroGlobale sends keys
 * aimed below it to that modal.
 */
#include "toolkit/overlay.h"
#include "toolkit/card.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/ordine_lettura.h"
#include "toolkit/tema.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QAbstractButton>
#include <QPushButton>
#include <QTimer>

namespace tk {

namespace {

// A popup window (drop-down list, menu, suggestion list) or a widget inside one.
bool inPopup(const QWidget *w)
{
    return w && w->window()->windowType() == Qt::Popup;
}

// Application-wide: the mouse back button, Esc as the back action, and keys
// aimed below an open modal.
//
// Esc is the back action only when its press reaches a window holding an
// overlay (no widget on its way took it), or is aimed below an open modal.
// An Esc that starts while a popup is open belongs to the popup: a drop-down
// list closes itself on the key's shortcut check, before the press, which then
// goes to the page; that press (and any other outside a popup until the key is
// released) is swallowed.
class FiltroGlobale : public QObject
{
public:
    static void installa()
    {
        // The function-local static makes the filter get created and installed once per process;
        // later calls return at once. It is parented to qApp, so it goes away with the
        // application.
        static FiltroGlobale *f = nullptr;
        if (f || !qApp) return;
        f = new FiltroGlobale;
        f->setParent(qApp);
        qApp->installEventFilter(f);
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        const auto t = e->type();
        if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick) {
            auto *me = static_cast<QMouseEvent *>(e);
            // Press, release and double click of the back button are all swallowed for widgets;
            // only the press triggers the back action.
            if (me->button() == Qt::BackButton && o->isWidgetType()) {
                if (t == QEvent::MouseButtonPress) azioneIndietro(static_cast<QWidget *>(o));
                return true;
            }
            return false;
        }
        if (t != QEvent::KeyPress && t != QEvent::KeyRelease && t != QEvent::ShortcutOverride) return false;
        auto *ke = static_cast<QKeyEvent *>(e);
        const bool esc = ke->key() == Qt::Key_Escape;
        // The flag is set when Esc's shortcut check runs with a popup open, and it stays set until
        // Esc is released, so every Esc press until then is swallowed.
        if (esc && t == QEvent::ShortcutOverride && QApplication::activePopupWidget()) m_escDelPopup = true;
        if (esc && t == QEvent::KeyRelease) m_escDelPopup = false;
        // The flag is updated before this check, so it follows the key whatever object receives
        // it.
        if (!o->isWidgetType()) return false;
        auto *w = static_cast<QWidget *>(o);
        if (esc && t == QEvent::KeyPress && !inPopup(w)) {
            if (m_escDelPopup) return true;
            // Only an Esc that reaches the window itself, meaning no widget on its way took it,
            // triggers back here.
            if (w->isWindow() && w->findChild<Overlay *>(QString(), Qt::FindDirectChildrenOnly)) {
                azioneIndietro(w);
                return true;
            }
        }
        QWidget *fin = w->window();
        if (!fin) return false;
        auto *ov = fin->findChild<Overlay *>(QString(), Qt::FindDirectChildrenOnly);
        if (!ov) return false;
        Modale *m = ov->modaleInCima();
        // Keys aimed at the top modal or inside it pass through unchanged. A target inside a lower
        // modal counts as below and is redirected.
        if (!m || m == w || m->isAncestorOf(w)) return false;
        // The shortcut check is left alone; the key press that follows is what gets redirected.
        if (t == QEvent::ShortcutOverride) return false;
        if (esc && t == QEvent::KeyPress) {
            azioneIndietro(fin);
        } else if (t == QEvent::KeyPress) {
            // A focus left below the dialog: the dialog takes it and the key (Tab reaches
            // its first control at once).
            m->setFocus(Qt::PopupFocusReason);
            QCoreApplication::sendEvent(m, e);
        }
        // Releases aimed below the modal are swallowed along with presses.
        return true;                                      // keys do not reach the page below
    }

private:
    bool m_escDelPopup = false;
};

} // namespace

// ---------------------------------------------------------------- Overlay

Overlay *Overlay::di(QWidget *w)
{
    QWidget *fin = w ? w->window() : QApplication::activeWindow();
    if (!fin) {
        // With no widget given and no active window, the first visible top-level normal window or
        // dialog is used.
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->isVisible() && (t->windowType() == Qt::Window || t->windowType() == Qt::Dialog)) {
                fin = t;
                break;
            }
    }
    if (!fin) return nullptr;
    if (auto *o = qobject_cast<Overlay *>(fin)) return o;
    if (auto *o = fin->findChild<Overlay *>(QString(), Qt::FindDirectChildrenOnly)) return o;
    // The overlay is created on first request, so null is returned only when no window was found.
    return new Overlay(fin);
}

Overlay::Overlay(QWidget *finestra) : QWidget(finestra), m_finestra(finestra)
{
    setObjectName(QStringLiteral("tkOverlay"));
    setGeometry(finestra->rect());
    // Filtering the window lets the overlay follow its resizes and stay above children added
    // later.
    finestra->installEventFilter(this);
    FiltroGlobale::installa();
    // The overlay starts hidden; aggiornaStato shows it once a modal or bar registers.
    hide();
}

Modale *Overlay::modaleInCima() const
{
    // Walks from the newest modal. A modal that has closed but is still animating out is passed
    // over, so the one below becomes the top at once.
    for (auto it = m_modali.rbegin(); it != m_modali.rend(); ++it)
        if (*it && !(*it)->chiusa()) return it->data();
    return nullptr;
}

QList<BarraMessaggio *> Overlay::barre() const
{
    QList<BarraMessaggio *> r;
    for (const auto &b : m_barre)
        if (b) r << b.data();
    return r;
}

bool Overlay::indietro()
{
    if (Modale *m = modaleInCima()) {
        // The back action is consumed even when the modal refuses to close, so the navigator is
        // not asked.
        m->richiestaIndietro();
        return true;
    }
    return false;
}

int Overlay::insetInferiore() const
{
    if (!m_finestra) return 0;
    int inset = 0;
    const QList<QWidget *> tutti = m_finestra->findChildren<QWidget *>();
    for (QWidget *w : tutti) {
        // Only visible navigation bars outside this overlay count. One whose bottom edge lies
        // within 2 px of the window's bottom sets the inset to its height, and the tallest one
        // wins.
        if (!w->inherits("tk::BarraNavigazione") || !w->isVisible() || isAncestorOf(w)) continue;
        const QRect r(w->mapTo(m_finestra, QPoint(0, 0)), w->size());
        if (qAbs(r.bottom() - m_finestra->rect().bottom()) <= 2) inset = qMax(inset, r.height());
    }
    return inset;
}

void Overlay::aggiungiModale(Modale *m)
{
    m_modali.emplace_back(m);
    aggiornaStato();
}

void Overlay::rimuoviModale(Modale *m)
{
    // Dead pointers are purged together with `m`; a null `m` purges only those.
    std::erase_if(m_modali, [m](const QPointer<Modale> &p) { return !p || p == m; });
    aggiornaStato();
}

void Overlay::aggiungiBarra(BarraMessaggio *b)
{
    m_barre.emplace_back(b);
    aggiornaStato();
}

void Overlay::rimuoviBarra(BarraMessaggio *b)
{
    std::erase_if(m_barre, [b](const QPointer<BarraMessaggio> &p) { return !p || p == b; });
    aggiornaStato();
}

void Overlay::aggiornaStato()
{
    std::erase_if(m_modali, [](const QPointer<Modale> &p) { return !p; });
    std::erase_if(m_barre, [](const QPointer<BarraMessaggio> &p) { return !p; });
    if (m_modali.empty() && m_barre.empty()) {
        hide();
        return;
    }
    disponi();
    if (!isVisible()) show();
    // Raising keeps the overlay above pages shown after it.
    raise();
}

void Overlay::disponi()
{
    if (m_finestra) setGeometry(m_finestra->rect());
    for (auto &m : m_modali)
        if (m) m->setGeometry(rect());
    // Message bars: newest at the bottom, older ones above it.
    const Tema &t = tema();
    // For example, width 400 with margine 16 gives 368, placed at x = (400-368)/2 = 16. Wide
    // windows cap the bar at 600.
    const int larghezza = qMin(600, width() - 2 * t.margine);
    int fondo = height() - t.margine - insetInferiore();
    QRegion regione;
    // Walks from the newest (last registered) bar upward. Each bar sits 8 px above the previous
    // one's top, starting above the margin and any bottom navigation bar.
    for (auto it = m_barre.rbegin(); it != m_barre.rend(); ++it) {
        BarraMessaggio *b = it->data();
        if (!b) continue;
        const int h = b->altezzaPer(larghezza);
        const QRect r((width() - larghezza) / 2, fondo - h, larghezza, h);
        b->setGeometry(r);
        b->raise();
        regione += r;
        fondo = r.top() - 8;
    }
    bool modaliAperti = false;
    for (auto &m : m_modali)
        if (m) modaliAperti = true;
    // With a modal open, the whole overlay takes input behind the veil. With only bars, the mask
    // limits input to their rectangles, so clicks elsewhere reach the page.
    if (modaliAperti)
        clearMask();
    else if (!regione.isEmpty())
        setMask(regione);
}

bool Overlay::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_finestra) {
        if (e->type() == QEvent::Resize) {
            disponi();
        } else if (e->type() == QEvent::ChildAdded && isVisible()) {
            // The overlay is raised again on the next event-loop turn, so it goes back above a
            // child just added to the window.
            QTimer::singleShot(0, this, [this] {
                if (isVisible()) raise();
            });
        }
    }
    return false;
}

// ---------------------------------------------------------------- Modale

Modale::Modale(Opzioni opzioni)
    : QWidget(nullptr), m_durata(tema().durataBreve), m_opzioni(opzioni), m_anim(this, [this](double t) {
          // Each animation step moves the panel and repaints the veil.
          m_t = t;
          riposiziona();
          update();
      })
{
    setAttribute(Qt::WA_NoSystemBackground);
    // This lets the modal hold the focus itself when the panel has no field to take it.
    setFocusPolicy(Qt::StrongFocus);
    m_pannello = new QWidget(this);
    m_pannello->setObjectName(QStringLiteral("tkPannello"));
    m_pannello->setAutoFillBackground(false);
    m_pannello->installEventFilter(this);
}

bool Modale::eventFilter(QObject *o, QEvent *e)
{
    // When the panel's content asks for a new layout while the modal is open, the panel is placed
    // again and repainted on the next turn of the event loop.
    if (o == m_pannello && e->type() == QEvent::LayoutRequest && m_aperta) QTimer::singleShot(0, this, [this] { riposiziona(); update(); });
    return QWidget::eventFilter(o, e);
}

Modale::~Modale()
{
    segnaChiuso(this);
    if (auto *ov = qobject_cast<Overlay *>(parentWidget())) {
        QPointer<Overlay> p(ov);
        // By the time the queued call runs, this modal's QPointer in the overlay is null, so
        // rimuoviModale(nullptr) purges it. The `p` guard covers an overlay deleted in the
        // meantime.
        QTimer::singleShot(0, ov, [p] {
            if (p) p->rimuoviModale(nullptr);
        });
    }
}

void Modale::impostaChiudibile(bool fuori, bool indietro)
{
    m_opzioni.chiudibileFuori = fuori;
    m_opzioni.chiudibileIndietro = indietro;
}

Attesa<QVariant> Modale::mostra(QWidget *da)
{
    // The wait is taken before any check, so the caller always gets one, even on the failing path.
    Attesa<QVariant> a = m_promessa.attesa();
    Overlay *ov = Overlay::di(da);
    // If there is no overlay, or the modal is already open or closed: a modal never opened is
    // cancelled and deleted, while a second call on an open one only returns another wait on the
    // same promise.
    if (!ov || m_aperta || m_chiusa) {
        if (!m_aperta) {
            m_chiusa = true;
            segnaChiuso(this);
            m_promessa.annulla();
            deleteLater();
        }
        return a;
    }
    m_aperta = true;
    // Records where the focus stands before the modal takes it, so chiudi can restore it.
    m_ritorno = RitornoFuoco::qui(ov);
    setParent(ov);
    setGeometry(ov->rect());
    ov->aggiungiModale(this);
    show();
    raise();
    riposiziona();
    // Focus into the panel's first field (not a button, box or card), else the modal itself.
    QWidget *primo = nullptr;
    // Picks the first stop in reading order that is neither a button nor a Card. A panel with only
    // buttons leaves the focus on the modal, and Enter then goes to the primary button.
    for (QWidget *c : catenaFocus())
        if (!qobject_cast<QAbstractButton *>(c) && !qobject_cast<Card *>(c)) {
            primo = c;
            break;
        }
    (primo ? primo : static_cast<QWidget *>(this))->setFocus(Qt::PopupFocusReason);
    // Animates m_t from its current value to 1, which fades in the veil and moves the panel
    // through geometriaPannello.
    animaVerso(1);
    return a;
}

void Modale::chiudi(QVariant risultato)
{
    // Repeat calls do nothing, so the promise is resolved and chiusura emitted only once.
    if (m_chiusa) return;
    m_chiusa = true;
    segnaChiuso(this);
    m_promessa.risolvi(risultato);
    emit chiusura(risultato);
    // The focus goes back where it came from (or to what took its place in that page or
    // panel, else its nearest control), unless that is under a dialog still open (a
    // spinner closing under a dialog shown meanwhile): then that dialog keeps it.
    auto *ov = qobject_cast<Overlay *>(parentWidget());
    Modale *sopra = ov ? ov->modaleInCima() : nullptr;
    const auto in = [](const QWidget *w, const QWidget *dentro) { return w && (w == dentro || dentro->isAncestorOf(w)); };
    // For example, a spinner is opened from a page and a dialog is shown over it. When the spinner
    // closes, its return point lies in the page under the dialog, so the dialog keeps or takes the
    // focus instead.
    if (sopra && sopra != this && !in(m_ritorno.radice(), sopra)) {
        if (!in(window()->focusWidget(), sopra)) sopra->setFocus(Qt::PopupFocusReason);
    } else {
        m_ritorno.ripristina(Qt::PopupFocusReason);
    }
    // When its page is gone (replaced meanwhile) or there was none, the dialog below
    // or the page takes the focus.
    if (m_aperta) fuocoAllaCima(this, this);
    // fuocoAllaCima above gets this modal as excluded, so a focus still inside it counts as lost
    // and goes to the modal below or the top page. A modal closed before it was ever shown is only
    // deleted.
    if (!m_aperta) {
        deleteLater();
        return;
    }
    auto fine = [this] {
        if (auto *ov = qobject_cast<Overlay *>(parentWidget())) ov->rimuoviModale(this);
        hide();
        deleteLater();
    };
    // A hidden modal skips the closing animation.
    if (!isVisible()) {
        fine();
        return;
    }
    // The modal stays registered in the overlay until the fade-out ends, when `fine` removes,
    // hides and deletes it.
    animaVerso(0, fine);
}

bool Modale::richiestaIndietro()
{
    // Returns true even when back may not close the dialog, so Esc always stops at the modal.
    if (m_opzioni.chiudibileIndietro) chiudi();
    return true;
}

void Modale::animaVerso(double fine, std::function<void()> alTermine)
{
    // Starting from the current m_t means closing during the opening reverses from where it
    // stands. OutCubic is used when growing, InCubic when shrinking.
    m_anim.avvia({.da = m_t,
                  .a = fine,
                  .durata = m_durata,
                  .curva = fine > m_t ? QEasingCurve::OutCubic : QEasingCurve::InCubic},
                 std::move(alTermine));
}

void Modale::riposiziona()
{
    m_pannello->setGeometry(geometriaPannello(rect(), m_t));
}

void Modale::dipingiPannello(QPainter &p, const QRect &r)
{
    const Tema &t = tema();
    dipingiOmbra(p, r, t.raggioDialogo, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(t.superficie);
    p.drawRoundedRect(r, t.raggioDialogo, t.raggioDialogo);
}

void Modale::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor velo = tema().velo;
    // The veil's alpha follows the animation; for example, opacitaVelo 0.5 at m_t 0.4 gives 0.2.
    velo.setAlphaF(qBound(0.0, m_opzioni.opacitaVelo * m_t, 1.0));
    p.fillRect(rect(), velo);
    dipingiPannello(p, m_pannello->geometry());
}

void Modale::mousePressEvent(QMouseEvent *e)
{
    // Remembers whether the press began outside the panel, so a drag that starts inside and ends
    // outside does not close the modal.
    m_premutoFuori = !m_pannello->geometry().contains(e->position().toPoint());
    e->accept();
}

void Modale::mouseReleaseEvent(QMouseEvent *e)
{
    const bool fuori = !m_pannello->geometry().contains(e->position().toPoint());
    // Closing by the veil needs the press and the release both outside the panel, the left button,
    // and chiudibileFuori. The events are accepted, so they never reach the page below.
    if (fuori && m_premutoFuori && m_opzioni.chiudibileFuori && e->button() == Qt::LeftButton) chiudi();
    m_premutoFuori = false;
    e->accept();
}

void Modale::resizeEvent(QResizeEvent *)
{
    riposiziona();
}

void Modale::impostaPulsantePrincipale(QAbstractButton *b)
{
    m_principale = b;
}

QAbstractButton *Modale::pulsantePrincipale() const
{
    return m_principale;
}

void Modale::keyPressEvent(QKeyEvent *e)
{
    // Enter counts only when no modifier other than the keypad one is held.
    const bool invio = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (e->key() == Qt::Key_Escape) {
        richiestaIndietro();
    } else if (invio && !(e->modifiers() & ~Qt::KeypadModifier)) {
        // A plain QPushButton does not press itself on Return outside a QDialog.
        auto *b = qobject_cast<QPushButton *>(QApplication::focusWidget());
        // Enter presses the focused push button when it lies in the panel, and otherwise the
        // primary button.
        QAbstractButton *premuto = b && m_pannello->isAncestorOf(b) ? b : pulsantePrincipale();
        if (premuto && premuto->isEnabled() && premuto->isVisibleTo(this)) premuto->click();
    }
    // Every key is accepted, so none propagates past the modal.
    e->accept();
}

QList<QWidget *> Modale::catenaFocus() const
{
    return fermateInLettura(m_pannello);
}

bool Modale::focusNextPrevChild(bool avanti)
{
    QWidget *fuoco = QApplication::focusWidget();
    // The focused widget is put in the list even when it is not a stop, so Tab moves on from where
    // it is.
    const QList<QWidget *> catena = fermateInLettura(m_pannello, {}, fuoco);
    passaAllaFermata(catena, fuoco, avanti);
    // Always true, so Tab cycles inside the panel and never leaves the modal.
    return true;
}

} // namespace tk
