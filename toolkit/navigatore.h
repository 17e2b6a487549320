#pragma once
// tk::Navigatore: the navigation stack of pages (one per window is usual).
//
//     auto *nav = new tk::Navigatore(finestra);          // root of the window
//     nav->push(new LoginPage(false));                   // first page
//     ...
//     QVariant r = co_await tk::Navigatore::di(this)->push(new BowEditorPage(arco));
//     TK_ESCI_SE_CHIUSA(g);
//     if (r.toBool()) ricarica();
//     tk::Navigatore::di(this)->sostituisci(new Home);   // login -> home
//     tk::Navigatore::di(this)->sostituisciTutto(new LoginPage(true));   // logout
//
// Ownership: the navigator owns its pages. Popped / replaced pages are
// disposed at once (tk::Guardia reads false) and deleted later.
// Results: the Attesa of a page resolves when it leaves the stack: with the
// value given to pop/chiudi, with `Pagina::risultato()` when left by back,
// with an invalid QVariant when replaced, removed by chiudiFinoAlPrimo /
// sostituisciTutto, or destroyed with the navigator. Never dangles.
// Changes of the stack are immediate; the slide animation paints a picture of
// the page that goes (or stays below) and the top page live: rows it fills while
// sliding are on screen at once. One picture is reused from slide to slide.
// Back: Esc / mouse back button of the window reach the topmost dismissable
// overlay item first, then `indietro()` of the window's active navigator (the
// innermost visible one). Esc counts only when no widget on its way took it and
// no popup (drop-down, menu, suggestion list) was open: closing one is all it does.
#include "attesa.h"
#include "ritorno_fuoco.h"

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <vector>

namespace tk {

class Pagina;

// The back action of `w`'s window (what Esc and the mouse back button do):
// the overlay's topmost item first, then the active navigator. True if consumed.
bool azioneIndietro(QWidget *w);

// Whether `f` lies in a page or the overlay that is shown (a key pressed there
// reaches a page, a dialog or the window's back action through them).
bool fuocoInUnaPagina(const QWidget *f);
// Every page opens with the focus: when the focus of `finestra`'s window is
// nowhere a key acts from (no widget, the window, the engine's view, a widget
// hidden or outside every page), the top page of the active navigator takes it
// (the page itself, which shows no mark; Tab goes on to its first control).
// A focus inside `escluso` (a dialog closing) counts as nowhere; an open dialog
// below it takes the focus before the page. The navigator does it on every
// change of its top page, a closing dialog when the widget it came from is gone.
void fuocoAllaCima(QWidget *finestra, const QWidget *escluso = nullptr);

class Navigatore : public QWidget
{
    Q_OBJECT
public:
    explicit Navigatore(QWidget *genitore = nullptr);
    ~Navigatore() override;

    // The navigator holding `w` (nearest ancestor); for widgets outside any
    // navigator (dialog content in the overlay) the window's main navigator.
    static Navigatore *di(const QWidget *w);
    // The innermost visible navigator of `finestra` (the one back acts on).
    static Navigatore *attivo(QWidget *finestra);

    Attesa<QVariant> push(Pagina *p);
    Attesa<QVariant> sostituisci(Pagina *p);       // replaces the top page
    Attesa<QVariant> sostituisciTutto(Pagina *p);  // clears the stack, then pushes
    bool pop(QVariant risultato = {});             // false on the first page
    bool rimuovi(Pagina *p, QVariant risultato = {});   // takes `p` out wherever it is
    void chiudiFinoAlPrimo();                      // pops every page above the first

    // Back action: asks the top page; pops it with its risultato() if allowed.
    // Returns true when a page was popped.
    bool indietro();

    bool puoTornare() const { return m_voci.size() > 1; }
    int profondita() const { return int(m_voci.size()); }
    Pagina *cima() const;
    Pagina *pagina(int indice) const;
    bool contiene(const Pagina *p) const;

signals:
    void pilaCambiata();

protected:
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    struct Voce
    {
        Pagina *pagina;
        Promessa<QVariant> promessa;
        // Where the focus stood in this page when the next one covered it.
        RitornoFuoco ritorno;
    };
    void inserisci(Pagina *p);
    void ricordaFuocoSotto();
    void togli(size_t indice, const QVariant &risultato);
    void mostraCima();
    void animaTransizione(bool avanti);
    // Paints the top page into m_quadro before the stack changes; false: no slide.
    bool istantanea();
    std::vector<Voce> m_voci;
    QPointer<QWidget> m_transizione;
    // The picture of the page that goes (or stays below) while a slide runs, kept for
    // the next one until the slides have been still for a while.
    QPixmap m_quadro;
    QTimer m_rilascioQuadro;
};

} // namespace tk
