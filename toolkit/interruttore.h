#pragma once
// tk::Interruttore: an on/off switch (a track with a round thumb), checkable
// like a QCheckBox: toggled(bool), setChecked, click or Space to flip it. The
// thumb slides when animations are on; isChecked() changes at once.
//
//     auto *s = new tk::Interruttore;
//     s->setAccessibleName("Salva Tessera e Password");   // it draws no text
//     s->setChecked(ricorda);
//     connect(s, &QAbstractButton::toggled, this, [this](bool si) { ricorda = si; });
//
// Colours: primario track with a testoSuPrimario thumb when on, sfondoCampo
// track with a bordoCampo outline and thumb when off.
#include "toolkit/animazione.h"

#include <QAbstractButton>

namespace tk {

class Interruttore : public QAbstractButton
{
    Q_OBJECT
public:
    explicit Interruttore(QWidget *genitore = nullptr);
    QSize sizeHint() const override { return {52, 32}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Thumb position, 0 off .. 1 on (moves through the slide).
    double posizione() const { return m_pos; }

protected:
    void paintEvent(QPaintEvent *) override;
    void checkStateSet() override;
    void nextCheckState() override;   // a click sets the state without checkStateSet

private:
    void seguiStato();
    double m_pos = 0;
    Animazione m_anim;
};

} // namespace tk
