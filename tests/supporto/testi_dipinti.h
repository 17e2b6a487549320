/*
 * Collects text without rasterising: a QPainter opened on TelaTesti draws through the
 * RegistroTesti engine, which records each text item with its baseline point and ignores pixmaps,
 * polygons and paths. testi() then reads the strings back in the order they were drawn. The device
 * reports its given size at 96 dpi with a pixel ratio of 1.
 */
#pragma once
// A paint device that keeps the texts drawn on it with their baseline position,
// so that a painter's labels can be read back without rasterising.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QList>

namespace prova {

class RegistroTesti : public QPaintEngine
{
public:
    struct Testo
    {
        QString testo;
        QPointF base;   // left end of the baseline
    };
    QList<Testo> testi;
    RegistroTesti() : QPaintEngine(AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath &) override {}
    // Each call appends, so a label drawn twice is listed twice.
    void drawTextItem(const QPointF &p, const QTextItem &t) override { testi.append({t.text(), p}); }
    Type type() const override { return User; }
};

class TelaTesti : public QPaintDevice
{
public:
    explicit TelaTesti(QSize dimensione = {400, 250}) : m_dimensione(dimensione) {}
    // It is mutable because the const paintEngine() must hand out a writable engine. The device
    // keeps this one engine, so the list grows across successive painters.
    mutable RegistroTesti motore;
    QPaintEngine *paintEngine() const override { return &motore; }
    QStringList testi() const
    {
        QStringList t;
        for (const RegistroTesti::Testo &x : motore.testi)
            t.append(x.testo);
        return t;
    }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_dimensione.width();
        case PdmHeight: return m_dimensione.height();
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        // The scaled form is the ratio 1 multiplied by Qt's fixed scale factor.
        case PdmDevicePixelRatioScaled: return 1 * devicePixelRatioFScale();
        default: return QPaintDevice::metric(m);
        }
    }

private:
    QSize m_dimensione;
};

} // namespace prova
