#pragma once
// The card "Statistiche Sessione": averages, a proportional bar of the scoring
// zones and one chip per zone hit, worked out from a training's score links when
// the card is made (it keeps no state and changes nothing). With no arrow in the
// links it is hidden and takes no space.
#include "calcolatore_statistiche.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class StatisticheAllenamentoWidget : public QWidget
{
    Q_OBJECT
public:
    StatisticheAllenamentoWidget(QStringList elencoScore, QString tipoAllenamento, QWidget *genitore = nullptr);
    // The `score` list of a training as stored (each entry used by its text form).
    StatisticheAllenamentoWidget(const Json &elencoScore, QString tipoAllenamento, QWidget *genitore = nullptr);

    struct ZonaMostrata
    {
        QString zona;
        int conteggio = 0;
        QColor colore;
        QColor coloreTesto;
    };

    const DatiStatisticiAllenamento &statistiche() const { return m_dati; }
    // Zones with arrows, in the order of the training type: one bar segment and one chip each.
    const QList<ZonaMostrata> &zoneMostrate() const { return m_zone; }

    // Zones shown for a training type ("3D", field rounds, everything else).
    static QStringList getOrdineChiavi(const QString &tipoAllenamento);
    static QColor getColorePunteggio(const QString &zona, const QString &tipoAllenamento);
    // Black on light colours (relative luminance above 0.5), else white.
    static QColor getColoreTesto(const QColor &colore);
    // `numeratore / denominatore` with `decimali` decimals, an exact half rounded upwards.
    static QString formattaMedia(qint64 numeratore, qint64 denominatore, int decimali);

private:
    void build();
    QWidget *_buildMetricTile(const QString &etichetta, const QString &valore, const QString &icona);

    QStringList m_elencoScore;
    QString m_tipo;
    DatiStatisticiAllenamento m_dati;
    QList<ZonaMostrata> m_zone;
};
