#pragma once
// tk::Avatar: a round picture of `raggio` pixels: the photo, scaled to fill the
// circle, or a person icon in the primary colour on its light tint.
//
//     riga->addWidget(new tk::Avatar(35, fotoProfilo));   // std::optional<QImage>
//     riga->addWidget(new tk::Avatar(30));                // the icon only
#include <QImage>
#include <QWidget>
#include <optional>

namespace tk {

class Avatar : public QWidget
{
    Q_OBJECT
public:
    explicit Avatar(int raggio, std::optional<QImage> foto = std::nullopt, QWidget *genitore = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::optional<QImage> m_foto;
};

} // namespace tk
