/*
 * Shows transient message bars on a window's Overlay. mostra creates a bar, registers it with the
 * overlay and shows it. Each bar fades and slides in through m_anim, and closes on its timer, on
 * its action or through chiudiTutte. On closing it fades out, leaves the overlay and deletes
 * itself later. m_chiusa keeps a bar from closing twice.
 */
#include "toolkit/messaggi.h"
#include "toolkit/overlay.h"
#include "toolkit/tema.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace tk {

namespace {
constexpr int kPaddingX = 16;
constexpr int kPaddingY = 14;
}

QPointer<BarraMessaggio> BarraMessaggio::mostra(QWidget *da, OpzioniMessaggio opzioni)
{
    Overlay *ov = Overlay::di(da);
    // No overlay for that widget: no bar, and an empty pointer is returned.
    if (!ov) return {};
    auto *b = new BarraMessaggio(std::move(opzioni), ov);
    ov->aggiungiBarra(b);
    b->show();
    b->raise();
    return b;
}

void BarraMessaggio::chiudiTutte(QWidget *da)
{
    Overlay *ov = Overlay::di(da);
    if (!ov) return;
    for (BarraMessaggio *b : ov->barre()) {
        // Marked closed so a timer or action firing afterwards finds chiudi a no-op; these bars go
        // at once, without the fade.
        b->m_chiusa = true;
        ov->rimuoviBarra(b);
        b->hide();
        b->deleteLater();
    }
}

BarraMessaggio::BarraMessaggio(OpzioniMessaggio o, QWidget *genitore)
    : QWidget(genitore), m_op(std::move(o)), m_anim(this, [this](double t) {
          m_t = t;
          update();
      })
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &BarraMessaggio::chiudi);
    // A zero or negative duration leaves the bar up until it is closed.
    if (m_op.durata.count() > 0) m_timer->start(m_op.durata);
    m_anim.avvia({.da = 0.0, .a = 1.0, .durata = tema().durataBreve, .curva = QEasingCurve::OutCubic});
}

void BarraMessaggio::chiudi()
{
    if (m_chiusa) return;
    m_chiusa = true;
    m_timer->stop();
    auto fine = [this] {
        if (auto *ov = qobject_cast<Overlay *>(parentWidget())) ov->rimuoviBarra(this);
        hide();
        deleteLater();
    };
    // Fades out from the current m_t, so a bar closed while still entering leaves from where it
    // is; fine unhooks and deletes it at the end.
    m_anim.avvia({.da = m_t,
                  .a = 0.0,
                  .durata = tema().durataBreve,
                  .curva = QEasingCurve::Linear,
                  .animato = isVisible() ? Animato::Si : Animato::No},
                 fine);
}

QColor BarraMessaggio::colore() const
{
    const Tema &t = tema();
    switch (m_op.tipo) {
    case TipoMessaggio::Successo: return t.barraSuccesso;
    case TipoMessaggio::Errore: return t.barraErrore;
    case TipoMessaggio::Avviso: return t.barraAvviso;
    case TipoMessaggio::Predefinito: break;
    }
    return t.barraPredefinita;
}

QRect BarraMessaggio::rettangoloAzione() const
{
    if (m_op.azione.isEmpty()) return {};
    const QFont f = tema().font(tema().testoCorpo, true);
    const int w = QFontMetrics(f).horizontalAdvance(m_op.azione) + 24;
    // Right-aligned: the text width plus 24, 4 pixels from the edge.
    return QRect(width() - w - 4, 0, w, height());
}

int BarraMessaggio::altezzaPer(int larghezza) const
{
    const Tema &t = tema();
    const QFont f = t.font(t.testoCorpo);
    int wAzione = 0;
    // The action takes its text width plus 28, the 24 of rettangoloAzione and its 4-pixel margin.
    // The text keeps at least 40 pixels and the bar at least 48 in height: one 20-pixel line gives
    // 20 plus twice kPaddingY, 48.
    if (!m_op.azione.isEmpty()) wAzione = QFontMetrics(t.font(t.testoCorpo, true)).horizontalAdvance(m_op.azione) + 28;
    const int wt = qMax(40, larghezza - 2 * kPaddingX - wAzione);
    const int h = QFontMetrics(f).boundingRect(QRect(0, 0, wt, 10000), Qt::TextWordWrap, m_op.testo).height();
    return qMax(48, h + 2 * kPaddingY);
}

QSize BarraMessaggio::sizeHint() const
{
    return {400, altezzaPer(400)};
}

void BarraMessaggio::paintEvent(QPaintEvent *)
{
    const Tema &t = tema();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_t);
    // At t 0 the bar is transparent and 10 pixels low; it rises into place as it fades in.
    p.translate(0, (1.0 - m_t) * 10);
    p.setPen(Qt::NoPen);
    p.setBrush(colore());
    p.drawRoundedRect(QRectF(rect()), t.raggioBarraMessaggio, t.raggioBarraMessaggio);
    const QRect ra = rettangoloAzione();
    QRect rt = rect().adjusted(kPaddingX, 0, -kPaddingX, 0);
    if (!ra.isNull()) rt.setRight(ra.left() - 4);
    p.setPen(m_op.tipo == TipoMessaggio::Avviso ? t.testoBarraAvviso : t.testoBarra);
    p.setFont(t.font(t.testoCorpo));
    p.drawText(rt, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, m_op.testo);
    if (!ra.isNull()) {
        p.setFont(t.font(t.testoCorpo, true));
        p.setPen(m_op.tipo == TipoMessaggio::Predefinito ? t.azioneBarra
                 : m_op.tipo == TipoMessaggio::Avviso     ? t.testoBarraAvviso
                                                          : t.testoBarra);
        p.drawText(ra, Qt::AlignCenter, m_op.azione);
    }
}

void BarraMessaggio::mouseReleaseEvent(QMouseEvent *e)
{
    const QRect ra = rettangoloAzione();
    if (!ra.isNull() && ra.contains(e->position().toPoint()) && e->button() == Qt::LeftButton) {
        // The callback runs after chiudi, so the bar is already on its way out when the action
        // starts.
        auto f = m_op.suAzione;
        chiudi();
        if (f) f();
    }
}

} // namespace tk
