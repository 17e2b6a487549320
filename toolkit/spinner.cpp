/*
 * Provides a circular progress indicator and a modal spinner shared by reference count.
 * IndicatoreProgresso draws a fixed arc for a value from 0 to 1, or else a rotating arc driven by
 * a timer that runs only while it is shown. GuardiaSpinner reuses the open SpinnerModale of the
 * same overlay, or shows a new one, and counts itself in. The spinner closes when the last guard
 * lets go.
 */
#include "toolkit/spinner.h"
#include "toolkit/card.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace tk {

IndicatoreProgresso::IndicatoreProgresso(int diametro, QColor colore, QWidget *genitore)
    : QWidget(genitore), m_diametro(diametro), m_colore(colore)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer = new QTimer(this);
    m_timer->setInterval(16);
    m_fase = 40;   // the first frame already shows a long arc
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_fase = (m_fase + 1) % 1000000;
        update();
    });
}

QSize IndicatoreProgresso::sizeHint() const
{
    return {m_diametro, m_diametro};
}

void IndicatoreProgresso::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke is a tenth of the diameter, at least 2 (4.4 for 44 px). d leaves room for it so
    // the stroke stays inside the widget.
    const qreal spessore = qMax(2.0, m_diametro / 10.0);
    const qreal d = qMin(width(), height()) - spessore - 1;
    const QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    QPen pen(m_colore.isValid() ? m_colore : tema().primario, spessore, Qt::SolidLine, Qt::RoundCap);
    if (determinato()) {
        p.setPen(QPen(tema().divisore, spessore));
        p.drawEllipse(r);
        p.setPen(pen);
        // Angles are in sixteenths of a degree: the arc starts at twelve o'clock and a negative
        // span runs clockwise, so 0.25 draws a quarter.
        p.drawArc(r, 90 * 16, int(-qBound(0.0, m_valore, 1.0) * 360 * 16));
        return;
    }
    p.setPen(pen);
    // Rotation plus a sweep that grows and shrinks.
    const double t = m_fase / 60.0;   // seconds at 60 fps
    // At the first frame, phase 40, t is 0.67 s, ciclo about 0.51 and the sweep about 270 degrees.
    // Over each 1.3 s the sweep swings between 70 and 270 degrees.
    const double rotazione = std::fmod(t * 300.0, 360.0);
    const double ciclo = std::fmod(t, 1.3) / 1.3;
    const double ampiezza = 70 + 200 * (0.5 - 0.5 * std::cos(ciclo * 2 * M_PI));
    const double inizio = rotazione + (ciclo * 360.0);
    p.drawArc(r, int(-inizio * 16), int(-ampiezza * 16));
}

void IndicatoreProgresso::impostaValore(double frazione)
{
    // A negative fraction is stored as -1, and anything above 1 as 1. The timer starts only while
    // shown; a hidden indicator starts it in showEvent.
    m_valore = frazione < 0 ? -1 : qMin(frazione, 1.0);
    if (determinato())
        m_timer->stop();
    else if (isVisible())
        m_timer->start();
    update();
}

void IndicatoreProgresso::showEvent(QShowEvent *)
{
    if (!determinato())
        m_timer->start();
}

void IndicatoreProgresso::hideEvent(QHideEvent *)
{
    m_timer->stop();
}

SpinnerModale::SpinnerModale() : Modale({false, false, 0.5})
{
    auto *col = new QVBoxLayout(pannello());
    col->setContentsMargins(28, 28, 28, 28);
    col->setSpacing(16);
    col->addWidget(new IndicatoreProgresso(44), 0, Qt::AlignHCenter);
    m_testo = etichetta({}, StileTesto::Grassetto);
    m_testo->setAlignment(Qt::AlignHCenter);
    m_testo->setWordWrap(true);
    m_testo->hide();
    col->addWidget(m_testo);
}

SpinnerModale *SpinnerModale::di(QWidget *da)
{
    Overlay *ov = Overlay::di(da);
    if (!ov) return nullptr;
    for (SpinnerModale *s : ov->findChildren<SpinnerModale *>(QString(), Qt::FindDirectChildrenOnly))
        if (!s->chiusa()) return s;
    return nullptr;
}

void SpinnerModale::impostaTesto(const QString &t)
{
    m_testo->setText(t);
    m_testo->setVisible(!t.isEmpty());
    riposiziona();
    update();
}

QString SpinnerModale::testo() const
{
    return m_testo->text();
}

QRect SpinnerModale::geometriaPannello(const QRect &area, double t) const
{
    QLayout *l = pannello()->layout();
    // Without text the panel is 100 wide; with text it is at most 320 and 24 px short of each
    // side, so an area 300 wide gives 252. The height follows the wrapped text at that width.
    int w = m_testo->text().isEmpty() ? 100 : qMin(320, area.width() - 48);
    int h = l->hasHeightForWidth() ? l->totalHeightForWidth(w) : l->totalSizeHint().height();
    Q_UNUSED(t);
    return QRect(area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2, w, h);
}

GuardiaSpinner::GuardiaSpinner(QWidget *da, const QString &testo)
{
    SpinnerModale *s = SpinnerModale::di(da);
    if (!s) {
        s = new SpinnerModale;
        if (!testo.isEmpty()) s->impostaTesto(testo);
        s->mostra(da);
        if (s->chiusa()) return;   // no window
    } else if (!testo.isEmpty()) {
        s->impostaTesto(testo);
    }
    // Only a guard whose spinner is open counts in; after a failed show m_spinner stays empty and
    // the destructor does nothing.
    ++s->m_riferimenti;
    m_spinner = s;
}

GuardiaSpinner::~GuardiaSpinner()
{
    chiudi();
}

void GuardiaSpinner::impostaTesto(const QString &t)
{
    if (m_spinner) m_spinner->impostaTesto(t);
}

void GuardiaSpinner::chiudi()
{
    if (!m_spinner) return;
    SpinnerModale *s = m_spinner.data();
    // Cleared first, so a second chiudi, or the destructor after one, does not count down twice.
    m_spinner.clear();
    if (--s->m_riferimenti <= 0) s->chiudi();
}

} // namespace tk
