#pragma once
// The athlete's score chart inside the instructor's hub: the totals of the score
// sheets of one macro category, from the assigned trainings, the shared personal
// ones (loaded once with "get_allenamenti_publici") or both, one value per day
// (mean, sum or best). A tap near a dot opens that day's last sheet in the browser.
// The drawing is the trend chart's painter with this chart's colours.
#include "grafico_allenamenti_widget.h"
#include "json.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

class QPainter;

struct PuntoGraficoAdmin
{
    QDateTime data;   // the day at local midnight
    double valore = 0;
    QString url;      // the day's last sheet read
};

class ChartPainterAdmin
{
public:
    QList<PuntoGraficoAdmin> punti;   // oldest day first
    QColor coloreLinea;
    QColor coloreTesto;
    QColor coloreGriglia;
    QColor coloreSfondo;

    void paint(QPainter &p, QSizeF dimensione) const;
    // The trend chart's painter with these points and colours.
    ChartPainter pittore() const;
};

class GraficoAtletaAdminWidget : public QWidget
{
    Q_OBJECT
public:
    static const QStringList &opzioniSorgente();

    GraficoAtletaAdminWidget(QString tessera, Json allenamentiAssegnati, QWidget *genitore = nullptr);

    bool caricamento() const { return m_caricamento; }
    void impostaScelte(const QString &tipo, const QString &periodo, const QString &sorgente, const QString &calcolo);
    const QList<PuntoGraficoAdmin> &punti() const { return m_punti; }
    // The chart box (absent while loading).
    QWidget *area() const;
    // The tap on the box at `x`; returns the link opened, if any.
    std::optional<QString> tocco(double x);

    QList<PuntoGraficoAdmin> preparaDati() const;
    QColor coloreDelTipo() const;

signals:
    void caricato();

private:
    QCoro::Task<> scaricaPersonali();
    void costruisci();
    void aggiorna();

    const QString m_tessera;
    const Json m_allenamentiAssegnati;
    Json m_condivisi = Json::array();
    bool m_caricamento = true;
    ScelteGrafico m_scelte;
    AreaGrafico *m_area = nullptr;
    QList<PuntoGraficoAdmin> m_punti;
};
