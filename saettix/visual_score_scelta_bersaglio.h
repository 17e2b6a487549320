#pragma once
// The target selection of an end with several targets ("Volée N - Scegli Bersaglio"):
// a card per target with its face and points, and the bar under them moving between
// ends ("Prec", "Volée N / M", "Succ", or "Nuova" on the last). Each choice is a
// signal to the page.
#include <QObject>

namespace tk { class Pagina; }

namespace visual_score {

class SchedaInCorso;

class SceltaBersaglio : public QObject
{
    Q_OBJECT
public:
    SceltaBersaglio(const SchedaInCorso &scheda, tk::Pagina *pagina);

    // Fills the page's area and its title bar.
    void _buildTargetSelectionView(QWidget *area);

signals:
    void bersaglioScelto(int indice);
    void voleePrecedenteScelta();
    void voleeSuccessivaScelta();
    void nuovaVoleeScelta();
    void indietroScelto();

private:
    const SchedaInCorso &m_scheda;
    tk::Pagina *m_pagina;
};

} // namespace visual_score
