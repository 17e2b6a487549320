#pragma once
// Barcodes drawn from libzint's vector output: Code 128 without the
// human-readable text and QR code, black rectangles on white painted with
// QPainter, sharp at any device pixel ratio. Both encode exactly `testo`.
#include <QWidget>

class CodiceZint : public QWidget
{
    Q_OBJECT
public:
    enum class Tipo { Code128, QrCode };
    CodiceZint(Tipo tipo, QString testo, QWidget *genitore = nullptr);

    const QString testo;
    // False when libzint refused the text (nothing is drawn but white).
    bool valido() const { return !m_rettangoli.isEmpty(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QList<QRectF> m_rettangoli;
    QSizeF m_dimensione;
    Tipo m_tipo;
};
