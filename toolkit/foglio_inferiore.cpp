/*
 * Builds the bottom sheet on Modale. The constructor fills the panel with an optional title and a
 * content column; the base class then asks geometriaPannello for the panel rect at each animation
 * step t, and dipingiPannello to draw it. With altezzaIniziale 0 the height follows the content,
 * capped by altezzaMassima. With altezzaIniziale > 0, m_frazione fixes the height, and a drag on
 * the panel's top strip, caught in eventFilter, moves it between altezzaIniziale and
 * altezzaMassima. scegliDaFoglio wraps the sheet in a list of choices that resolves to the index
 * pressed.
 */
#include "toolkit/foglio_inferiore.h"
#include "toolkit/card.h"
#include "toolkit/icone.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <algorithm>

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tk {

FoglioInferiore::FoglioInferiore(Opzioni o) : Modale({o.chiudibileFuori, o.chiudibileIndietro, 0.5}), m_op(o)
{
    m_durata = tema().durataNavigazione;
    auto *col = new QVBoxLayout(pannello());
    // The 28 px top margin leaves room for the handle drawn 10 px below the top and equals the
    // strip in which eventFilter starts a drag.
    col->setContentsMargins(24, 28, 24, 24);
    col->setSpacing(12);
    if (!o.titolo.isEmpty()) {
        auto *t = etichetta(o.titolo, StileTesto::Titolo);
        t->setWordWrap(true);
        col->addWidget(t);
    }
    m_contenuto = new QVBoxLayout;
    m_contenuto->setSpacing(8);
    col->addLayout(m_contenuto);
    m_frazione = o.altezzaIniziale;
}

void FoglioInferiore::impostaFrazioneAltezza(double f)
{
    // Content-sized sheets have no adjustable height, so the call is ignored.
    if (m_op.altezzaIniziale <= 0)
        return;
    // The upper bound is never below the lower one, so an altezzaMassima smaller than
    // altezzaIniziale pins the height instead of giving std::clamp an inverted range. Example:
    // 0.5..0.9 with f 1.2 gives 0.9.
    m_frazione = std::clamp(f, m_op.altezzaIniziale, std::max(m_op.altezzaIniziale, m_op.altezzaMassima));
    riposiziona();
    update();
}

bool FoglioInferiore::eventFilter(QObject *o, QEvent *e)
{
    // Only the panel's events in fixed-height mode, and only with a parent, whose height converts
    // pixels to a fraction.
    if (o == pannello() && m_op.altezzaIniziale > 0 && parentWidget()) {
        auto *m = static_cast<QMouseEvent *>(e);
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            if (m->position().y() < 28) {
                m_trascinaDa = int(m->globalPosition().y());
                m_frazioneIniziale = m_frazione;
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (m_trascinaDa) {
                const double alto = std::max(1, parentWidget()->height());
                // Example: a parent 800 tall, a press at y 600 with fraction 0.5, and a move to y
                // 440 give 0.5 + 160 / 800 = 0.7; dragging up raises the sheet.
                impostaFrazioneAltezza(m_frazioneIniziale + (*m_trascinaDa - m->globalPosition().y()) / alto);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_trascinaDa) {
                m_trascinaDa.reset();
                return true;
            }
            break;
        default:
            break;
        }
    }
    // Events that did not start, continue or end a drag go to Modale.
    return Modale::eventFilter(o, e);
}

QRect FoglioInferiore::geometriaPannello(const QRect &area, double t) const
{
    const int w = qMin(area.width(), m_op.larghezzaMassima);
    QLayout *l = pannello()->layout();
    int h = l->hasHeightForWidth() ? l->totalHeightForWidth(w) : l->totalSizeHint().height();
    // A set fraction overrides the content height entirely.
    h = m_frazione > 0 ? int(area.height() * m_frazione) : qMin(h, int(area.height() * m_op.altezzaMassima));
    // At t 0 the panel sits just below the area, and at t 1 its bottom is flush with it. Example:
    // bottom 799, h 400 and t 0.5 give y 600.
    const int y = area.bottom() + 1 - int(h * t);
    return QRect(area.left() + (area.width() - w) / 2, y, w, h);
}

void FoglioInferiore::dipingiPannello(QPainter &p, const QRect &r)
{
    const Tema &t = tema();
    const qreal rg = t.raggioFoglio;
    QPainterPath path;
    // The path and shadow extend rg below the rect, so only the top corners are rounded and the
    // bottom edge runs off the window.
    path.moveTo(r.left(), r.bottom() + 1 + rg);
    path.lineTo(r.left(), r.top() + rg);
    path.quadTo(r.left(), r.top(), r.left() + rg, r.top());
    path.lineTo(r.right() + 1 - rg, r.top());
    path.quadTo(r.right() + 1, r.top(), r.right() + 1, r.top() + rg);
    path.lineTo(r.right() + 1, r.bottom() + 1 + rg);
    path.closeSubpath();
    dipingiOmbra(p, QRectF(r).adjusted(0, 0, 0, rg), rg, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(t.superficie);
    p.drawPath(path);
    QColor maniglia = t.testoSuSuperficie;
    maniglia.setAlphaF(0.25);
    p.setBrush(maniglia);
    p.drawRoundedRect(QRectF(r.center().x() - 16, r.top() + 10, 32, 4), 2, 2);
}

Attesa<int> scegliDaFoglio(QWidget *da, OpzioniScelta o)
{
    auto *f = new FoglioInferiore({.titolo = o.titolo});
    for (size_t i = 0; i < o.voci.size(); ++i) {
        auto *b = pulsante(o.voci[i].testo, TipoPulsante::Voce, o.voci[i].icona, f->pannello());
        f->contenuto()->addWidget(b);
        // Each button closes the sheet with its own index as the result.
        QObject::connect(b, &QPushButton::clicked, f, [f, i] { f->chiudi(int(i)); });
    }
    auto promessa = std::make_shared<Promessa<int>>(-1);
    Attesa<int> a = promessa->attesa();
    // A dismissal yields an invalid value, which is resolved as -1; any other value is the pressed
    // index.
    f->mostra(da).poi(qApp, [promessa](const QVariant &v) { promessa->risolvi(v.isValid() ? v.toInt() : -1); });
    return a;
}

} // namespace tk
