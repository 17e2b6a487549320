/*
 * Draws a tab row over a VistaPagine and keeps the two in step. A tap or key in BarraSchede calls
 * suTocco, which moves both the bar and the view. When the view reports paginaCambiata, the bar
 * follows and schedaCambiata is emitted. Titles live in the bar and pages in the view; aggiungi
 * adds one of each, so the i-th title names the i-th page.
 */
#include "toolkit/schede.h"
#include "toolkit/anello_focus.h"
#include "toolkit/tema.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tk {

class BarraSchede : public QWidget
{
public:
    BarraSchede(Schede::Stile stile, QWidget *g)
        : QWidget(g), anim(this, [this](double v) {
              indicatore = v;
              update();
          }), m_stile(stile)
    {
        setFixedHeight(48);
        setCursor(Qt::PointingHandCursor);
        // Reached by Tab (a click does not show the ring); the arrows change tab.
        setFocusPolicy(Qt::TabFocus);
    }
    std::function<void(int)> suTocco;
    QStringList titoli;
    int indice = 0;
    double indicatore = 0;
    Animazione anim;

    void vaiA(int i, Animato animato = Animato::Si)
    {
        // indice jumps at once, so the labels and focus ring show the target while only the
        // underline slides; a hidden bar is set without animation.
        indice = i;
        anim.avvia({.da = indicatore,
                    .a = double(i),
                    .durata = tema().durataPagina,
                    .animato = isVisible() ? animato : Animato::No});
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Tema &t = tema();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool suBarra = m_stile == Schede::Stile::SuBarraTitolo;
        p.fillRect(rect(), suBarra ? t.sfondoBarraTitolo : t.superficie);
        if (!suBarra) p.fillRect(QRect(0, height() - 1, width(), 1), t.divisore);
        const int n = titoli.size();
        if (n == 0) return;
        // Tabs share the width equally: width 300 with 3 titles gives lw 100, and indicatore 1.5
        // puts the underline at x 162, 76 wide.
        const double lw = double(width()) / n;
        for (int i = 0; i < n; ++i) {
            const bool sel = i == indice;
            QColor c = suBarra ? t.testoBarraTitolo : (sel ? t.testoPrimario : t.testoSecondario);
            if (suBarra && !sel) c.setAlphaF(0.75);
            p.setPen(c);
            p.setFont(t.font(t.testoCorpo, true));
            p.drawText(QRectF(i * lw, 0, lw, height()), Qt::AlignCenter, titoli[i]);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(suBarra ? t.testoBarraTitolo : t.primario);
        p.drawRoundedRect(QRectF(indicatore * lw + 12, height() - 3, lw - 24, 3), 1.5, 1.5);
        if (hasFocus()) {
            p.setPen(QPen(suBarra ? anelloFocusSu(t.sfondoBarraTitolo) : t.anelloFocus, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(indice * lw + 4, 5, lw - 8, height() - 10), 6, 6);
        }
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        const int n = int(titoli.size());
        int i = indice;
        switch (e->key()) {
        case Qt::Key_Left: i = indice - 1; break;
        case Qt::Key_Right: i = indice + 1; break;
        case Qt::Key_Home: i = 0; break;
        case Qt::Key_End: i = n - 1; break;
        default: QWidget::keyPressEvent(e); return;
        }
        e->accept();
        // Moves past either end are accepted but ignored, with no wrap: Left on tab 0 gives -1 and
        // nothing happens.
        if (n > 0 && i >= 0 && i < n && i != indice && suTocco) suTocco(i);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() != Qt::LeftButton || titoli.isEmpty()) return;
        // Picks the tab under the pointer: x 250 on a 300-wide bar of 3 tabs gives 2. qBound keeps
        // a release at the right edge in range.
        const int i = int(e->position().x() / (double(width()) / titoli.size()));
        if (suTocco) suTocco(qBound(0, i, int(titoli.size()) - 1));
    }

private:
    Schede::Stile m_stile;
};

Schede::Schede(Stile stile, QWidget *genitore) : QWidget(genitore)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_barra = new BarraSchede(stile, this);
    m_vista = new VistaPagine(this);
    col->addWidget(m_barra);
    col->addWidget(m_vista, 1);
    m_barra->suTocco = [this](int i) {
        // Bar and view are moved together, so the underline starts as the page does.
        m_barra->vaiA(i);
        m_vista->vaiA(i);
    };
    connect(m_vista, &VistaPagine::paginaCambiata, this, [this](int i) {
        m_barra->vaiA(i);
        emit schedaCambiata(i);
    });
}

int Schede::aggiungi(const QString &titolo, VistaPagine::Fabbrica fabbrica, bool mantieni)
{
    m_barra->titoli << titolo;
    m_barra->update();
    return m_vista->aggiungi(std::move(fabbrica), mantieni);
}

int Schede::indice() const
{
    return m_vista->indice();
}

void Schede::impostaIndice(int i, Animato animato)
{
    m_vista->impostaIndice(i, animato);
    // Only an unanimated change moves the bar here, to the index the view reports after the change
    // rather than to i.
    if (animato == Animato::No) m_barra->vaiA(m_vista->indice(), Animato::No);
}

int Schede::conteggio() const
{
    return m_vista->conteggio();
}

} // namespace tk
