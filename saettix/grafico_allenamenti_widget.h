#pragma once
// The trend chart of the trainings hub: the totals of the score sheets of one
// macro category within a period, one value per day (mean, sum or best), drawn
// as a smooth line with dots, value labels and dates. A tap on a dot opens the
// detail of the day's last training. It reads the archer record on every
// `aggiorna()` and changes nothing.
#include "json.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QGridLayout;
class QPainter;

struct PuntoGrafico
{
    QDate dataGiorno;
    double valore = 0;
    int indiceAllenamento = 0;
    int indiceLista = 1;   // 1 personal, 2 assigned
};

class ChartPainter
{
public:
    QList<PuntoGrafico> punti;   // ascending by day
    QColor coloreLinea;
    QColor coloreTesto;
    QColor coloreGriglia;
    QColor coloreSuperficie;

    void paint(QPainter &p, QSizeF dimensione) const;
    // The chart's card in `area`: the rounded box, then the chart in the theme's
    // colours with `coloreLinea`, or "Nessun dato per questo periodo" without points.
    void paintCard(QPainter &p, const QRect &area);

    // x of point `i` of `n` in a box `larghezza` wide (the tap uses the same rule).
    static double xPunto(int i, int n, double larghezza);
    // Index of the point a tap at `x` hits, or nullopt.
    static std::optional<int> puntoToccato(int n, double larghezza, double x);
};

// The chart's box, shared by both trend charts: 250 px high, drawn by `paintCard`
// of the painter `pittore` makes, into an image kept until `ridisegna` (its data
// changed), the theme or the size change: the repaints of a page pushed over it (the
// pressed button's, the navigator's snapshot) copy that image. A left-button release
// inside it hands its x to `tocco`.
class AreaGrafico : public QWidget
{
public:
    AreaGrafico(std::function<ChartPainter()> pittore, std::function<void(double x)> tocco, QWidget *genitore);

    void ridisegna();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    std::function<ChartPainter()> m_pittore;
    std::function<void(double)> m_tocco;
    QPixmap m_disegno;
    bool m_disegnoValido = false;
};

// The choices of a trend chart and their drop-downs "Tipo", "Periodo", "Sorgente" and
// "Calcolo" in two columns (`costruisci`, bound to the choices; made again by each call).
class ScelteGrafico
{
public:
    // `sorgenti`: the chart's sources; `sorgente` the one chosen at first.
    ScelteGrafico(QStringList sorgenti, QString sorgente);

    const QString &tipo() const { return m_tipo; }
    const QString &periodo() const { return m_periodo; }
    const QString &sorgente() const { return m_sorgente; }
    const QString &calcolo() const { return m_calcolo; }
    // The four choices and the drop-downs built, without their signals.
    void imposta(const QString &tipo, const QString &periodo, const QString &sorgente, const QString &calcolo);
    // The grid of the drop-downs; `cambiato` after a pick.
    QGridLayout *costruisci(const std::function<void()> &cambiato);
    // Days back from today that the chosen period covers; nullopt: no bound ("Auto
    // Range", "Tutto").
    std::optional<int> giorniPeriodo() const;
    // A day's value from its totals (at least one) by the chosen calculation: their
    // average, their sum ("Somma Giornaliera") or the best ("Miglior Punteggio").
    double valoreGiorno(const QList<int> &totali) const;

private:
    const QStringList m_sorgenti;
    QString m_tipo, m_periodo, m_sorgente, m_calcolo;
    QList<QComboBox *> m_menu;   // of the last build, in the order of the choices
};

class GraficoAllenamentiWidget : public QWidget
{
    Q_OBJECT
public:
    static const QStringList &opzioniTipo();
    static const QStringList &opzioniPeriodo();
    static const QStringList &opzioniSorgente();
    static const QStringList &opzioniCalcolo();

    explicit GraficoAllenamentiWidget(QWidget *genitore = nullptr);

    QString tipoSelezionato() const { return m_scelte.tipo(); }
    QString periodoSelezionato() const { return m_scelte.periodo(); }
    QString sorgenteSelezionata() const { return m_scelte.sorgente(); }
    QString calcoloSelezionato() const { return m_scelte.calcolo(); }
    void impostaScelte(const QString &tipo, const QString &periodo, const QString &sorgente,
                       const QString &calcolo);

    // Reads the archer record again and redraws (the build).
    void aggiorna();
    const QList<PuntoGrafico> &punti() const { return m_punti; }
    QWidget *area() const;

    QList<PuntoGrafico> preparaDati() const;
    static QList<int> estraiPunteggiSingoli(const Json &score);
    // The day of a `data` text "dd-MM-yyyy" at local midnight, out-of-range days and
    // months carried over; the current moment when a piece is missing or no integer.
    static QDateTime parseData(const QString &data);
    QColor coloreDelTipo() const;

signals:
    // A tap on a dot (the detail is opened by the chart itself as well).
    void puntoScelto(int indiceAllenamento, int indiceLista);

private:
    void tocco(double x);

    ScelteGrafico m_scelte;
    AreaGrafico *m_area = nullptr;
    QList<PuntoGrafico> m_punti;
};
