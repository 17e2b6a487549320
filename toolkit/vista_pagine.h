#pragma once
// tk::VistaPagine: a horizontal page view (the home shell's four pages).
// Pages are made by factories when first needed; swiping with the mouse or a
// finger drags between neighbours; `vaiA(i)` animates in the theme's page time
// (200 ms) or the one given to `impostaDurata`, ease-in-out.
//
//     auto *vista = conserva(new tk::VistaPagine);
//     vista->aggiungi([] { return tk::mantieniStato(new ElencoArchiPage); });
//     vista->aggiungi([this] { return creaDashboard(); });
//     vista->impostaIndice(1, tk::Animato::No);               // initial page
//     connect(vista, &tk::VistaPagine::paginaCambiata, this, [this](int i) { m_pagina = i; ricostruisci(); });
//     vista->vaiA(2);                                          // bottom navigation tap
//
// Keep-alive: a page scrolled out of sight is disposed and deleted (and
// rebuilt by its factory when it comes back) UNLESS it is marked keep-alive
// with tk::mantieniStato(widget) (the module's MantieniStato does it) or
// aggiungi(factory, true): then its widgets, state and scroll position stay.
// tk::Pagina widgets in a page are mounted when it is made and disposed when
// it is dropped. `paginaCambiata` is emitted when a change completes (tap or swipe).
// A horizontal drag that starts on a widget with the property "tkNoSwipe" set
// to true (or inside one), or on a slider / scroll bar, does not swipe pages.
#include "toolkit/animazione.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace tk {

// Marks `w` keep-alive for a page view; returns `w`.
QWidget *mantieniStato(QWidget *w);
bool mantieneStato(const QWidget *w);

class VistaPagine : public QWidget
{
    Q_OBJECT
public:
    using Fabbrica = std::function<QWidget *()>;

    explicit VistaPagine(QWidget *genitore = nullptr);
    ~VistaPagine() override;

    int aggiungi(Fabbrica fabbrica, bool mantieni = false);
    int conteggio() const { return int(m_voci.size()); }
    int indice() const { return m_indice; }
    void impostaIndice(int i, Animato animato = Animato::Si);
    void vaiA(int i) { impostaIndice(i, Animato::Si); }
    // The page widget at `i` if it exists now (nullptr when not built).
    QWidget *pagina(int i) const;
    bool inAnimazione() const;
    void impostaScorrimentoAbilitato(bool si) { m_swipe = si; }
    // Duration of a whole page change; zero returns to the theme's.
    void impostaDurata(std::chrono::milliseconds durata) { m_durata = durata; }

signals:
    void paginaCambiata(int indice);

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    struct Voce
    {
        Fabbrica fabbrica;
        bool mantieni = false;
        QPointer<QWidget> widget;
    };
    QWidget *assicura(int i);
    QPixmap istantanea(int i);
    void iniziaTrascinamento();
    void animaA(double destinazione, int nuovoIndice);
    void completa(int nuovoIndice);
    void scarta();
    void mostraSolo(int i);
    std::vector<Voce> m_voci;
    int m_indice = 0;
    // drag / animation: offset in pages, e.g. 1.3 = between page 1 and 2
    double m_pos = 0;
    int m_da = 0, m_a = 0;
    QPixmap m_pixDa, m_pixA;
    Animazione m_anim;
    bool m_swipe = true;
    std::chrono::milliseconds m_durata{0};
    bool m_premuto = false;
    bool m_trascina = false;
    bool m_sintetico = false;
    QPointF m_inizio;
    qint64 m_tempoInizio = 0;
    double m_posInizio = 0;
    QPointer<QWidget> m_bersaglioPremuto;
};

} // namespace tk
