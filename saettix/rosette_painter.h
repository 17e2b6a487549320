#pragma once
// Draws a group of arrows on the bare face, each a numbered disc, with a grey
// ellipse over the group's mean point and spread and a green cross on the mean.
#include "visuale_config.h"

#include <QList>
#include <QRectF>
#include <QSizeF>

class QPainter;

class RosettePainter
{
public:
    RosettePainter(const VisualeConfig &config, QList<Freccia> frecce);

    void paint(QPainter &p, QSizeF size) const;

    // The spread ellipse in canvas pixels for a canvas of `size`; empty without arrows.
    QRectF ellisse(QSizeF size) const;

private:
    const VisualeConfig &m_config;
    QList<Freccia> m_frecce;
};
