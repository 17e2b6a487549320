#pragma once
// The score table of the table page, drawn like the printed score card in both
// themes (`StileFoglio`): `TabellaScore` paints the header, one row per end with
// its total, running total and two counters of top scores, and the footer;
// `targa` ends stand in two lines of 3. It is a fixed-size picture of what it was
// given: the page builds a new one from its state at every build. `CartaFoglio`
// is the white sheet card, rounded by 10 with a light shadow, that holds it.
//
//     auto *tabella = new TabellaScore(std::move(dati), [](int cella) { ... }, [] { ... }, nullptr);
#include "link_score.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

struct TotaliVolee
{
    int tot = 0;   // points of the end
    int s1 = 0;    // counter 1 of the kind
    int s2 = 0;    // counter 2 of the kind
};

// What the painted table shows.
struct DatiTabella
{
    TipoTabella tipo = TipoTabella::indoor;
    int volee = 0;
    int freccePerVolee = 0;
    QStringList celle;
    std::vector<TotaliVolee> totali;   // one per end
    int cursore = -1;                  // -1: no highlight
    bool interattiva = false;
};

class TabellaScore : public QWidget
{
public:
    // A press on an arrow cell calls `suCella` with its index, anywhere else `suAltro`
    // (only when `interattiva`).
    TabellaScore(DatiTabella dati, std::function<void(int)> suCella, std::function<void()> suAltro,
                 QWidget *genitore);

    // Rectangle of an arrow cell.
    QRect rettangoloCella(int indice) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    int colonneFreccia() const;
    int lineePerVolee() const;
    int altezzaVolee() const;
    int larghezza() const;
    int altezza() const;

    DatiTabella m_d;
    std::function<void(int)> m_suCella;
    std::function<void()> m_suAltro;
};

class CartaFoglio : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override;
};
