#pragma once
// tk::Avatar: a round picture of a person: the photo cut to a circle (centred,
// filling it), or a person icon in the accent on the tonal background.
//
//     auto *a = new tk::Avatar(70, leggiFotoProfilo(file));   // std::optional<QImage>
//     a->impostaNeutro(true);   // without a photo: a grey icon on the field background
#include <QImage>
#include <QWidget>

#include <optional>

namespace tk {

class Avatar : public QWidget
{
public:
    explicit Avatar(int diametro, std::optional<QImage> foto = std::nullopt, QWidget *genitore = nullptr);
    bool haFoto() const { return m_foto.has_value(); }
    void impostaNeutro(bool neutro)
    {
        m_neutro = neutro;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::optional<QImage> m_foto;
    bool m_neutro = false;
};

} // namespace tk
