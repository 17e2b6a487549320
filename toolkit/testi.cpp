#include "toolkit/testi.h"
#include "toolkit/tema.h"

#include <QEvent>
#include <QPainter>

namespace tk {

namespace {
// Re-applies colours that are not palette roles (secondary, error) on theme change.
class SeguiTema : public QObject
{
public:
    SeguiTema(QLabel *l, StileTesto s) : QObject(l), m_l(l), m_s(s) { l->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::ApplicationPaletteChange) applicaStile(m_l, m_s);
        return false;
    }

private:
    QLabel *m_l;
    StileTesto m_s;
};

class Divisore : public QWidget
{
public:
    explicit Divisore(QWidget *g) : QWidget(g) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), tema().divisore);
    }
};
} // namespace

void applicaStile(QLabel *l, StileTesto s)
{
    const Tema &t = tema();
    QFont f;
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, t.testoSuSuperficie);
    switch (s) {
    case StileTesto::Corpo: f = t.font(t.testoCorpo); break;
    case StileTesto::Grassetto: f = t.font(t.testoCorpo, true); break;
    case StileTesto::Piccolo:
        f = t.font(t.testoPiccolo);
        pal.setColor(QPalette::WindowText, t.testoSecondario);
        break;
    case StileTesto::Titolo: f = t.font(t.testoTitolo, true); break;
    case StileTesto::Grande: f = t.font(t.testoGrande, true); break;
    case StileTesto::Errore:
        f = t.font(13, true);
        pal.setColor(QPalette::WindowText, t.errore);
        break;
    }
    l->setFont(f);
    l->setPalette(pal);
    if (s == StileTesto::Corpo || s == StileTesto::Piccolo || s == StileTesto::Errore) l->setWordWrap(true);
    if (!l->findChild<SeguiTema *>(QString(), Qt::FindDirectChildrenOnly)) new SeguiTema(l, s);
}

QLabel *etichetta(const QString &testo, StileTesto stile, QWidget *genitore)
{
    auto *l = new QLabel(genitore);
    l->setTextFormat(Qt::PlainText);
    l->setText(testo);
    applicaStile(l, stile);
    return l;
}

QLabel *etichettaRicca(const QString &html, StileTesto stile, QWidget *genitore)
{
    auto *l = new QLabel(genitore);
    l->setTextFormat(Qt::RichText);
    l->setText(html);
    applicaStile(l, stile);
    return l;
}

QWidget *divisore(QWidget *genitore)
{
    return new Divisore(genitore);
}

} // namespace tk
