/*
 * Turns a long press on an added widget into a drag. The event filter on each item tracks press,
 * move and release, and the timer calls inizia after pressioneLunga. A label on the top-level
 * window then shows a grabbed image of the item, which grows through m_crescita and follows the
 * pointer. Release computes the new slot, tears the surface down through annulla and emits
 * spostato. m_premuto is the pressed item waiting for the long press, m_trascinato the item being
 * dragged, and -1 means none.
 */
#include "lista_riordinabile.h"

#include "toolkit/tema.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace tk {

ListaRiordinabile::ListaRiordinabile(QWidget *genitore)
    : QWidget(genitore), m_crescita(this, [this](double t) {
          m_fattore = t;
          if (m_superficie && !m_immagine.isNull()) {
              // Rescaled from the original grab at each step, as logical size times the pixmap's
              // pixel ratio: a 200×60 item at ratio 2 becomes 206×62 logical, 412×124 pixels, at t
              // 1.03.
              const QSize s = (QSizeF(m_immagine.size()) / m_immagine.devicePixelRatio() * t).toSize();
              m_superficie->setPixmap(m_immagine.scaled(s * m_immagine.devicePixelRatio(), Qt::IgnoreAspectRatio,
                                                        Qt::SmoothTransformation));
              m_superficie->resize(s);
          }
      })
{
    m_colonna = new QVBoxLayout(this);
    m_colonna->setContentsMargins(0, 0, 0, 0);
    m_colonna->setSpacing(tema().spaziatura);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(pressioneLunga);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // A release, or a move past the threshold, resets m_premuto first, so a cancelled press
        // starts no drag.
        if (m_premuto >= 0)
            inizia(m_premuto);
    });
}

void ListaRiordinabile::aggiungi(QWidget *elemento)
{
    m_elementi.append(elemento);
    m_colonna->addWidget(elemento);
    elemento->installEventFilter(this);
}

bool ListaRiordinabile::eventFilter(QObject *o, QEvent *e)
{
    auto *w = qobject_cast<QWidget *>(o);
    // Only widgets added through aggiungi are handled; events of anything else pass on untouched.
    const int indice = w ? int(m_elementi.indexOf(w)) : -1;
    if (indice < 0)
        return QWidget::eventFilter(o, e);
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(e);
        if (m->button() != Qt::LeftButton)
            break;
        // A button inside the item keeps its own press.
        if (qobject_cast<QAbstractButton *>(w->childAt(m->position().toPoint())))
            break;
        m_premuto = indice;
        m_inizioGlobale = m->globalPosition().toPoint();
        m_presa = m->position().toPoint();
        m_timer->start();
        // Consumed, so the item itself never sees the press that may become a drag.
        return true;
    }
    case QEvent::MouseMove: {
        auto *m = static_cast<QMouseEvent *>(e);
        if (m_trascinato >= 0) {
            muovi(m->globalPosition().toPoint());
            return true;
        }
        // Moving before the long press ends it: the pointer meant something else.
        if (m_premuto >= 0 && (m->globalPosition().toPoint() - m_inizioGlobale).manhattanLength() > 12) {
            m_timer->stop();
            m_premuto = -1;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *m = static_cast<QMouseEvent *>(e);
        m_timer->stop();
        m_premuto = -1;
        if (m_trascinato >= 0) {
            rilascia(m->globalPosition().toPoint());
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(o, e);
}

void ListaRiordinabile::inizia(int indice)
{
    QWidget *w = m_elementi.value(indice);
    if (!w)
        return;
    m_trascinato = indice;
    m_immagine = w->grab();
    QWidget *sopra = window();
    m_superficie = new QLabel(sopra);
    m_superficie->setObjectName(QStringLiteral("superficieTrascinamento"));
    m_superficie->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_superficie->setAttribute(Qt::WA_TranslucentBackground);
    m_superficie->setPixmap(m_immagine);
    m_superficie->resize(w->size());
    m_superficie->move(sopra->mapFromGlobal(w->mapToGlobal(QPoint(0, 0))));
    m_superficie->show();
    m_superficie->raise();
    w->setVisible(true);
    w->setEnabled(false);   // the place it leaves, dimmed
    m_crescita.avvia({.da = 1.0, .a = scala, .durata = std::chrono::milliseconds(200)});
}

void ListaRiordinabile::muovi(QPoint globale)
{
    if (!m_superficie)
        return;
    QWidget *sopra = m_superficie->parentWidget();
    // The press point scales with the surface, so the spot first grabbed stays under the pointer:
    // a grab at (100,20) sits at (103,21) from the corner at factor 1.03.
    const QPoint angolo = globale - m_presa * m_fattore;
    m_superficie->move(sopra->mapFromGlobal(angolo));
}

void ListaRiordinabile::rilascia(QPoint globale)
{
    // Read before annulla resets m_trascinato to -1.
    const int da = m_trascinato;
    const int a = destinazione(globale);
    annulla();
    if (a != da)
        emit spostato(da, a);
}

void ListaRiordinabile::annulla()
{
    // value() yields null for -1, so annulla does nothing to the items when no drag is on.
    if (QWidget *w = m_elementi.value(m_trascinato))
        w->setEnabled(true);
    m_crescita.ferma();
    delete m_superficie;
    m_trascinato = -1;
    m_fattore = 1.0;
}

int ListaRiordinabile::destinazione(QPoint globale) const
{
    // The other items in order; the drop goes before the first whose middle is below the pointer.
    const int y = mapFromGlobal(globale).y();
    int posto = 0;
    for (int i = 0; i < m_elementi.size(); ++i) {
        if (i == m_trascinato)
            continue;
        const QRect r = m_elementi[i]->geometry();
        if (y > r.center().y())
            ++posto;
    }
    // For items whose middles are at y 20, 80 and 140, dragging the first to y 100 gives 1, after
    // the second; at y 10 it gives 0, the old place, and rilascia emits nothing.
    return posto;
}

} // namespace tk
