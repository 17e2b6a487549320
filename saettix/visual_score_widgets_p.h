#pragma once
// Private widgets of the visual score page's views (visual_score_*.cpp only):
// scorecard cells, arrow chips and discs, target cards and their grid, and the
// small builders the views share.
#include "link_score.h"
#include "target_painter.h"
#include "toolkit/tema.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

class QLabel;
class QPainter;
class QToolButton;

namespace visual_score {

// Colours that belong to the sheet's data, not to the theme.
inline const QColor coloreSpunta{0xFF4CAF50};
inline const QColor grigioVuoto{0xFF9E9E9E};

inline constexpr int diametroChip = 42;

// "-" without arrows, else the mean with one decimal.
QString testoFrecciaMedia(double somma, int conteggio);

// A widget that paints itself; `clic` runs on a left click released inside it.
class Cliccabile : public QWidget
{
public:
    using QWidget::QWidget;
    std::function<void()> clic;

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
};

// One target cell of the scorecard: an optional "B<n>" caption, then a grey dot
// for an empty target or one disc per arrow labelled with its ring.
class CellaBersaglio : public Cliccabile
{
public:
    CellaBersaglio(const VisualeConfig &config, bool compound, const BersaglioFrecce &frecce, QString didascalia);
    const BersaglioFrecce &frecce() const { return m_frecce; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return QSize(60, heightForWidth(60)); }
    QSize minimumSizeHint() const override { return QSize(passo + 8, 30); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    static constexpr int passo = 22;
    const VisualeConfig &m_config;
    bool m_compound;
    BersaglioFrecce m_frecce;
    QString m_didascalia;
};

// A disc with an arrow number (statistics rows).
class DiscoFreccia : public QWidget
{
public:
    explicit DiscoFreccia(int numero);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_numero;
};

// A round chip of the arrow strip.
class ChipFreccia : public QAbstractButton
{
public:
    ChipFreccia(int numero, bool posizionata, bool selezionata);
    bool posizionata() const { return m_posizionata; }
    bool selezionata() const { return m_selezionata; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_numero;
    bool m_posizionata;
    bool m_selezionata;
};

// A card of the target selection: caption, small face, points strip.
class SchedaBersaglio : public Cliccabile
{
public:
    SchedaBersaglio(const VisualeConfig &config, const ElencoVolee &volee, int indiceVolee, int bersaglio, int punti);
    QString didascalia() const;
    bool mostraFaccia() const { return height() >= 120; }
    QString testoPunti() const { return QStringLiteral("Punti: %1").arg(m_punti); }

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    const VisualeConfig &m_config;
    const ElencoVolee &m_volee;
    int m_indiceVolee;
    int m_bersaglio;
    int m_punti;
};

// Lays out the target cards: columns of at most 310 pixels, 16 apart, width to
// height 0.8, a 16-pixel margin.
class GrigliaSchede : public QWidget
{
public:
    void aggiungi(QWidget *w);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return QSize(360, heightForWidth(360)); }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    static std::pair<int, double> misure(int w);
    QList<QWidget *> m_schede;
};

// The rosette button of a scorecard row or statistics line.
QToolButton *pulsanteRosata(const QString &nome, std::function<void()> azione);

// A cell of the scorecard grid: text and ground by role.
QLabel *etichettaCella(const QString &testo, bool grassetto, tk::Ruolo colore = tk::Ruolo::Testo,
                       tk::Ruolo sfondo = tk::Ruolo::SuperficieCard);

// The title bar content of the inner views: own back arrow, title and line
// under it, then trailing widgets.
QWidget *titoloInterno(const QString &titolo, const QString &sottotitolo, std::function<void()> indietro,
                       const QList<QWidget *> &coda = {});

// A view's help: `titolo`, the body text (in a scroll of at least `altezzaScorrevole`
// pixels when given) and "Capito".
void mostraAiuto(QWidget *da, const QString &titolo, const QString &testo, int altezzaScorrevole = 0);

} // namespace visual_score
