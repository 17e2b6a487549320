/*
 * Draws an on/off switch whose thumb position m_pos runs from 0 to 1. The base class flips the
 * checked state, and both state hooks call seguiStato, which runs m_pos toward the new state
 * through an Animazione that stores each step and repaints. paintEvent derives the track colour
 * and the thumb's size and place from m_pos alone, so a slide halfway through draws an in-between
 * switch.
 */
#include "toolkit/interruttore.h"
#include "toolkit/tema.h"

#include <QPainter>

namespace tk {

Interruttore::Interruttore(QWidget *genitore)
    : QAbstractButton(genitore), m_anim(this, [this](double t) {
          m_pos = t;
          update();
      })
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Interruttore::checkStateSet()
{
    QAbstractButton::checkStateSet();
    seguiStato();
}

void Interruttore::nextCheckState()
{
    QAbstractButton::nextCheckState();
    seguiStato();
}

void Interruttore::seguiStato()
{
    const double meta = isChecked() ? 1.0 : 0.0;
    // Already at the target and idle: nothing to start. A flip during a slide restarts from the
    // current m_pos, so the thumb turns back from where it is.
    if (meta == m_pos && !m_anim.inCorso()) return;
    m_anim.avvia({.da = m_pos,
                  .a = meta,
                  .durata = tema().durataBreve,
                  .curva = QEasingCurve::OutCubic,
                  .animato = isVisible() ? Animato::Si : Animato::No});
}

void Interruttore::paintEvent(QPaintEvent *)
{
    const Tema &t = tema();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pista = QRectF(rect()).adjusted(2, 4, -2, -4);
    const qreal r = pista.height() / 2;
    const bool acceso = m_pos >= 0.5;
    QColor fondo = t.sfondoCampo;
    if (m_pos > 0) {
        // The track fills with the accent as the thumb moves.
        const QColor a = t.primario;
        // Linear blend by m_pos, channel by channel: at 0.25 the track is a quarter of the way
        // from sfondoCampo to primario.
        fondo = QColor::fromRgbF(fondo.redF() + (a.redF() - fondo.redF()) * m_pos,
                                 fondo.greenF() + (a.greenF() - fondo.greenF()) * m_pos,
                                 fondo.blueF() + (a.blueF() - fondo.blueF()) * m_pos);
    }
    p.setPen(acceso ? Qt::NoPen : QPen(t.bordoCampo, 2));
    p.setBrush(fondo);
    p.drawRoundedRect(pista, r, r);
    // For the 52×32 hint the track is 48×24 at (2,4): the thumb grows from 12 to 16 and its left
    // edge moves from x 8 to 30, so at m_pos 0.5 it is 14 wide at x 19.
    const qreal dSpento = pista.height() - 12;
    const qreal dAcceso = pista.height() - 8;
    const qreal d = dSpento + (dAcceso - dSpento) * m_pos;
    const qreal xSpento = pista.left() + 6;
    const qreal xAcceso = pista.right() - 4 - dAcceso;
    const qreal x = xSpento + (xAcceso - xSpento) * m_pos;
    p.setPen(Qt::NoPen);
    p.setBrush(acceso ? t.testoSuPrimario : t.bordoCampo);
    p.drawEllipse(QRectF(x, pista.center().y() - d / 2, d, d));
    if (!isEnabled()) {
        QColor velo = t.sfondoCampo;
        velo.setAlphaF(0.5);
        p.setBrush(velo);
        p.drawRoundedRect(pista, r, r);
    }
    if (hasFocus()) {
        p.setPen(QPen(t.anelloFocus, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), r + 2, r + 2);
    }
}

} // namespace tk
