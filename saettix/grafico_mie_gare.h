#pragma once
// The chart of the archer's competitions. Still minimal: a titled empty area.
#include <QWidget>

class GraficoMieGare : public QWidget
{
    Q_OBJECT
public:
    explicit GraficoMieGare(QString tesseraArciere, QWidget *genitore = nullptr);

    const QString tesseraArciere;
};
