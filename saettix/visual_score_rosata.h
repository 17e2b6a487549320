#pragma once
// The rosette view of the visual score page: what it gathers (one end, one arrow number,
// one target, or everything), its title and the line under it, and the view itself,
// whose drawing area the page retains across rebuilds.
//
//     rosata->apri(Rosata::Modo::volee, 2);   // the page then shows the rosette view
//     rosata->_buildRosetteView(area);               // in the page's build
#include <QList>
#include <QObject>
#include <QString>

#include "link_score.h"

class VisualScoreRosetteView;
namespace tk { class Pagina; }

namespace visual_score {

class SchedaInCorso;

class Rosata : public QObject
{
    Q_OBJECT
public:
    enum class Modo { volee, arrow, target, total };
    Q_ENUM(Modo)

    Rosata(const SchedaInCorso &scheda, tk::Pagina *pagina);

    // `indice` < 0 keeps the last one.
    void apri(Modo modo, int indice);
    Modo modo() const { return m_modoRosata; }
    int indice() const { return m_indiceRosata; }
    QList<Freccia> frecce() const;
    QString titolo() const;
    QString sottotitolo() const;

    VisualScoreRosetteView *area() const { return m_area; }
    void _buildRosetteView(QWidget *area);
    void nascondi();

signals:
    void indietroScelto();

private:
    const SchedaInCorso &m_scheda;
    tk::Pagina *m_pagina;
    Modo m_modoRosata = Modo::total;
    int m_indiceRosata = -1;
    VisualScoreRosetteView *m_area = nullptr;
};

} // namespace visual_score
