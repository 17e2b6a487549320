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
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QComboBox;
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

class AreaGrafico;

class GraficoAllenamentiWidget : public QWidget
{
    Q_OBJECT
public:
    static const QStringList &opzioniTipo();
    static const QStringList &opzioniPeriodo();
    static const QStringList &opzioniSorgente();
    static const QStringList &opzioniCalcolo();

    explicit GraficoAllenamentiWidget(QWidget *genitore = nullptr);

    QString tipoSelezionato() const { return _tipoSelezionato; }
    QString periodoSelezionato() const { return _periodoSelezionato; }
    QString sorgenteSelezionata() const { return _sorgenteSelezionata; }
    QString calcoloSelezionato() const { return _calcoloSelezionato; }
    void impostaScelte(const QString &tipo, const QString &periodo, const QString &sorgente,
                       const QString &calcolo);

    // Reads the archer record again and redraws (the build).
    void aggiorna();
    const QList<PuntoGrafico> &punti() const { return m_punti; }
    QWidget *area() const;

    QList<PuntoGrafico> _preparaDati() const;
    static QList<int> _estraiPunteggiSingoli(const Json &score);
    // The day of a `data` text "dd-MM-yyyy" at local midnight, out-of-range days and
    // months carried over; the current moment when a piece is missing or no integer.
    static QDateTime _parseData(const QString &data);
    QColor _getColorePerTipo() const;

signals:
    // A tap on a dot (the detail is opened by the chart itself as well).
    void puntoScelto(int indiceAllenamento, int indiceLista);

private:
    friend class AreaGrafico;
    void tocco(double x);
    QWidget *menu(const QString &etichetta, const QStringList &opzioni, QString *scelta);

    QString _tipoSelezionato;
    QString _periodoSelezionato;
    QString _sorgenteSelezionata;
    QString _calcoloSelezionato;
    QList<QComboBox *> m_menu;
    AreaGrafico *m_area = nullptr;
    QList<PuntoGrafico> m_punti;
};
