#pragma once
// The summary face of a started visual sheet: the title bar's total, the scorecard
// (one row of target cells per end, or more on a narrow window, with each end's sum,
// the running sum and its rosette), the averages by arrow number, the rosettes by
// target, "Rosata Totale" and "Aggiungi Volée" (not on a read-only page). Each choice
// is a signal to the page.
#include "visual_score_rosata.h"

#include <QObject>

namespace tk { class Pagina; }

namespace visual_score {

class SchedaInCorso;

class Scorecard : public QObject
{
    Q_OBJECT
public:
    Scorecard(const SchedaInCorso &scheda, tk::Pagina *pagina, bool solaLettura);

    // Fills the page's area and its title bar, for the page's width.
    void _buildScoreView(QWidget *area);
    // Target columns for a window `larghezza` pixels wide.
    static int colonne(int larghezza, int bersagli);
    // The page's width now asks for other columns than the last build's.
    bool daRiadattare(int larghezza) const;

signals:
    void voleeScelta(int indice);
    void rosataScelta(Rosata::Modo modo, int indice);
    void aggiuntaScelta();

private:
    const SchedaInCorso &m_scheda;
    tk::Pagina *m_pagina;
    const bool m_solaLettura;
    int m_colonneCostruite = 0;
};

} // namespace visual_score
