#pragma once
// tk::Pagina: the base class of every screen ("...Page").
//
// THE PAGE CONVENTION: "build rebuilds a region from state".
//  - The page keeps its state in members (what a `...PageState` would hold).
//  - `costruisci(area)` fills a fresh, empty `area` widget from that state
//    (set a layout on it, add widgets). It runs once after set-up and again
//    after every `ricostruisci()`. The previous area is thrown away.
//  - After changing state, call `ricostruisci()`: coalesced, it rebuilds once on
//    the next turn of the event loop (`ricostruisciOra()` rebuilds at once).
//  - The chrome is RETAINED and only configured from build: the title bar
//    (`barraTitolo()`), the floating button, the bottom bar. Setting the same
//    values again is free, so build may set them every time.
//  - Widgets whose inner state must survive rebuilds (text fields being typed
//    in, a target-face painter, a chart, a QListView with many rows) are made
//    once (constructor or set-up), registered with `conserva(w)` and put into
//    the new area's layout by every build; the toolkit reparents them out of
//    the old area before deleting it, and gives focus back if they had it; a
//    focus on any other widget of the old area goes to the page itself.
//  - A focus on a control of the old area passes to the control the new build made
//    in its place (same object name and kind: a slider moved by its arrow keys, a
//    switch toggled), else to the page itself.
//  - Scroll positions: every QAbstractScrollArea in the area (e.g. from
//    tk::colonnaScorrevole) gets its scroll values back after a rebuild, matched
//    by objectName, else by order. Keep-alive pages of a tk::VistaPagine keep
//    their whole widget tree (and so scroll and loaded data) while out of sight.
//
//     class ElencoArchiPage : public tk::Pagina {
//     public:
//         ElencoArchiPage() { m_cerca = conserva(new QLineEdit); }
//     protected:
//         void impostazione() override { carica(); }                 // once
//         void costruisci(QWidget *area) override {
//             barraTitolo()->impostaTitolo("I Miei Archi");
//             auto *col = tk::colonnaScorrevole(area);                  // scrolls
//             col->addWidget(m_cerca);
//             if (m_caricamento) { col->addWidget(new tk::IndicatoreProgresso); return; }
//             for (const auto &arco : m_archi) col->addWidget(rigaArco(arco));
//             col->addStretch();
//         }
//     private:
//         QCoro::Task<> carica() {
//             tk::Guardia g(this);
//             m_caricamento = true; ricostruisci();
//             QCoro::Task<tk::Esito<Json>> invio = chiediOggetto(Comando(QStringLiteral("get_base")));
//             const tk::Esito<Json> r = co_await invio;   // a named task: no temporary inside co_await
//             TK_ESCI_SE_CHIUSA(g);
//             m_archi = ...; m_caricamento = false; ricostruisci();
//         }
//         QLineEdit *m_cerca; bool m_caricamento = false; QList<...> m_archi;
//     };
//
// Operations by role:
//  state creation = the constructor; set-up = `impostazione()` (once, when first
//  inserted in a navigator / page view / shown); build = `costruisci()`;
//  dispose = `eliminazione()` (once, when popped, replaced or its container
//  goes away; afterwards tk::Guardia reads false and Qt deletes the page later);
//  lifecycle change = `cicloVitaCambiato()` (every mounted page gets it).
// Back: Esc, the mouse back button and the title bar's arrow call
// `richiestaIndietro()` on the top page; true (default) pops it with
// `risultato()`, false refuses (the page may do something else instead).
// `chiudi(v)` pops this page with result v (what `co_await push(...)` yields).
#include "ciclo_vita.h"
#include "disposizione.h"
#include "ritorno_fuoco.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace tk {

class BarraTitolo;
class Navigatore;
class PulsanteFlottante;

class Pagina : public QWidget
{
    Q_OBJECT
public:
    explicit Pagina(QWidget *genitore = nullptr);
    ~Pagina() override;

    void ricostruisci();          // coalesced rebuild on the next event-loop turn
    void ricostruisciOra();       // rebuild now (never from inside the old area's own signals: use ricostruisci)

    // Retained chrome, created on first call.
    BarraTitolo *barraTitolo();
    bool haBarraTitolo() const { return m_barraTitolo != nullptr; }
    void impostaBarraTitoloVisibile(bool visibile);
    // The floating button at the bottom right, above the bottom bar (created on first call).
    PulsanteFlottante *pulsanteFlottante();
    void impostaPulsanteFlottanteVisibile(bool visibile);
    // A retained widget under the content (e.g. tk::BarraNavigazione); ownership passes.
    // Tab reaches it after everything else of the page, as it is laid out.
    void impostaBarraInferiore(QWidget *barra);
    QWidget *barraInferiore() const { return m_barraInferiore; }

    // Keeps `w` across rebuilds (see above); returns `w`. The page owns it.
    template<typename W>
    W *conserva(W *w)
    {
        registraConservato(w);
        return w;
    }

    Navigatore *navigatore() const;           // nearest navigator, or nullptr
    void chiudi(QVariant risultato = {});      // pop this page with a result
    void impostaRisultato(QVariant r) { m_risultato = std::move(r); }   // result when left by back
    QVariant risultato() const { return m_risultato; }

    bool montata() const { return m_montata; }     // set-up done
    bool eliminata() const { return m_eliminata; } // disposed

    // A face of the page shown in place of another (a view of its own, not a pushed
    // page) closes: after the next build the focus goes back by `ritorno`, noted with
    // `tk::RitornoFuoco::qui(this, this)` when the face opened.
    void ripristinaFuocoDopoRicostruzione(RitornoFuoco ritorno) { m_ritornoDopo = std::move(ritorno); }

    // Back request; true lets the navigator pop this page.
    virtual bool richiestaIndietro() { return true; }

    // Called by containers (navigator, page view). Idempotent.
    void monta();
    void smonta();
    // Mounts / disposes every tk::Pagina in `radice`'s tree (deepest first when disposing).
    static void montaAlbero(QWidget *radice);
    static void smontaAlbero(QWidget *radice);

signals:
    void ricostruita();

protected:
    virtual void impostazione() {}
    virtual void costruisci(QWidget *area) = 0;
    virtual void eliminazione() {}
    virtual void cicloVitaCambiato(CicloVita stato) { Q_UNUSED(stato); }

    QWidget *area() const { return m_area; }
    void showEvent(QShowEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool focusNextPrevChild(bool avanti) override;
    void paintEvent(QPaintEvent *) override;

private:
    void registraConservato(QWidget *w);
    void posizionaPulsante();
    QVBoxLayout *m_colonna = nullptr;
    QWidget *m_area = nullptr;
    BarraTitolo *m_barraTitolo = nullptr;
    PulsanteFlottante *m_fab = nullptr;
    QWidget *m_barraInferiore = nullptr;
    std::vector<QPointer<QWidget>> m_conservati;
    // Where retained widgets wait while no build lays them out: hidden, so that one
    // the current build leaves out is neither shown nor a Tab stop.
    QWidget *m_parcheggio = nullptr;
    QWidget *parcheggio();
    QVariant m_risultato;
    RitornoFuoco m_ritornoDopo;
    QMetaObject::Connection m_connCiclo;
    bool m_montata = false;
    bool m_eliminata = false;
    bool m_ricostruzionePendente = false;
    bool m_inCostruzione = false;
};

} // namespace tk
