#pragma once
// The settings face of a visual sheet not started yet ("Impostazioni Iniziali"): arrows
// and targets per end, the compound switch on the 40 cm faces, "Inizia Score →" and the
// title bar's help. It changes nothing itself: each choice is a signal to the page.
#include <QObject>

namespace tk { class Pagina; }

namespace visual_score {

class SchedaInCorso;

class Impostazioni : public QObject
{
    Q_OBJECT
public:
    Impostazioni(const SchedaInCorso &scheda, tk::Pagina *pagina);

    // Fills the page's area and its title bar.
    void _buildSetupView(QWidget *area);

signals:
    void frecceScelte(int n);
    void bersagliScelti(int n);
    void compoundScelto(bool si);
    void iniziaScelto();

private:
    void _mostraInfoSetup();

    const SchedaInCorso &m_scheda;
    tk::Pagina *m_pagina;
};

} // namespace visual_score
