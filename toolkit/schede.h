#pragma once
// tk::Schede: a tab view: a row of tabs with an animated underline above a
// swipeable body (a tk::VistaPagine, so the same keep-alive rules apply;
// tabs are kept alive by default).
//
//     auto *s = conserva(new tk::Schede(tk::Schede::Stile::SuBarraTitolo));
//     s->aggiungi("Movimenti", [this] { return new MovimentiTab(m_anno); });
//     s->aggiungi("Report", [this] { return new ReportTab(m_anno); });
//     connect(s, &tk::Schede::schedaCambiata, ...);
//
// Styles: SuBarraTitolo (orange like the title bar, white text: put it right
// under the title bar) or SuSuperficie (surface colour, primary underline).
// The tab row is reached by Tab and shows a ring round the chosen tab; Left,
// Right, Home and End change the tab as a tap does.
#include "vista_pagine.h"

#include <QWidget>

namespace tk {

class BarraSchede;

class Schede : public QWidget
{
    Q_OBJECT
public:
    enum class Stile { SuBarraTitolo, SuSuperficie };
    explicit Schede(Stile stile = Stile::SuSuperficie, QWidget *genitore = nullptr);

    int aggiungi(const QString &titolo, VistaPagine::Fabbrica fabbrica, bool mantieni = true);
    int indice() const;
    void impostaIndice(int i, Animato animato = Animato::Si);
    VistaPagine *vista() const { return m_vista; }
    int conteggio() const;

signals:
    void schedaCambiata(int indice);

private:
    BarraSchede *m_barra;
    VistaPagine *m_vista;
};

} // namespace tk
