#pragma once
// The picker's live view: the camera's latest frame scaled to fit (letterboxed
// on the field colour), or "Avvio della fotocamera..." until the first frame.
// Its height follows its width (4:3).
#include <QImage>
#include <QWidget>

namespace fotocamera {

class VistaFotocamera : public QWidget
{
    Q_OBJECT
public:
    explicit VistaFotocamera(QWidget *genitore = nullptr);

    void mostra(const QImage &fotogramma);
    void svuota();
    const QImage &fotogramma() const { return m_fotogramma; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int larghezza) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QImage m_fotogramma;
};

} // namespace fotocamera
