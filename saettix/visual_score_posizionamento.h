#pragma once
// Placing the arrows of one target of an end on the drawn face ("Volée N · BM"): the
// strip of arrow chips, the face (retained by the page across rebuilds) where an arrow
// is dragged into place, "← Prec" / "← B. Prec", the bin, "Succ →" / "B. Succ →", and
// the title bar's help and end total. It keeps the drag; each choice is a signal to the
// page, a drag ended on the face `frecciaPosata` with the point in face radii. A
// read-only page drags nothing.
#include <QObject>
#include <QPointF>

#include <optional>

class VisualScoreTargetArea;
namespace tk { class Pagina; }

namespace visual_score {

class SchedaInCorso;

class Posizionamento : public QObject
{
    Q_OBJECT
public:
    Posizionamento(const SchedaInCorso &scheda, tk::Pagina *pagina, bool solaLettura);

    // Fills the page's area and its title bar.
    void _buildTargetView(QWidget *area);
    // The face shows the sheet as it is now.
    void aggiornaArea();
    void nascondi();

    VisualScoreTargetArea *area() const { return m_area; }
    bool inPosizionamento() const { return m_inPosizionamento; }
    std::optional<QPointF> puntoTocco() const { return m_puntoTocco; }

signals:
    void frecciaScelta(int numero);
    void eliminazioneScelta();
    void bersaglioPrecedenteScelto();
    void bersaglioSuccessivoScelto();
    void frecciaPosata(QPointF raggi);
    void indietroScelto();

private:
    void _mostraInfoTarget();
    void iniziaTrascinamento(QPointF punto);
    void muoviTrascinamento(QPointF punto);
    void fineTrascinamento();

    const SchedaInCorso &m_scheda;
    tk::Pagina *m_pagina;
    const bool m_solaLettura;
    VisualScoreTargetArea *m_area = nullptr;
    bool m_inPosizionamento = false;
    std::optional<QPointF> m_puntoTocco;
};

} // namespace visual_score
