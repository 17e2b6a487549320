/*
 * Builds labels styled from the theme's text roles, plus a one-pixel divider. applicaStile sets
 * the label's font and its WindowText palette colour from the options. It also gives each label
 * one SeguiTema child that stores those options and applies them again on every temaCambiato, and
 * whenever a palette change leaves the label with a different text colour. Calling applicaStile
 * again on the same label replaces the stored options instead of adding a second follower.
 */
#include "toolkit/testi.h"
#include "toolkit/tema.h"

#include <QEvent>
#include <QPainter>

namespace tk {

namespace {
// A valid coloreDato wins. Otherwise an explicit role is used; failing that, the style picks one:
// Piccolo gives TestoSecondario, Errore gives TestoErrore, and any other style gives Testo.
QColor coloreEtichetta(const OpzioniEtichetta &o)
{
    if (o.coloreDato.isValid()) return o.coloreDato;
    const Ruolo r = o.stile == StileTesto::Piccolo ? Ruolo::TestoSecondario
                    : o.stile == StileTesto::Errore ? Ruolo::TestoErrore
                                                    : Ruolo::Testo;
    return tema().colore(o.colore.value_or(r));
}

// Re-applies colours that are not palette roles (secondary, error) on theme change.
// The application style sheet keeps a copy of each widget's palette from its last
// polish and puts it back when the widget is polished again (a retained widget
// moved into a rebuilt page): a colour of an older theme coming back so is set
// right again.
class SeguiTema : public QObject
{
public:
    // Explicitly set palettes get no ApplicationPaletteChange: follow the manager.
    SeguiTema(QLabel *l, const OpzioniEtichetta &o) : QObject(l), m_o(o), m_l(l)
    {
        // The connection's context is this object, a child of the label, so reapplying stops once
        // the label is destroyed.
        connect(&GestoreTema::istanza(), &GestoreTema::temaCambiato, this, [this] { applicaStile(m_l, m_o); });
        l->installEventFilter(this);
    }
    OpzioniEtichetta m_o;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // applicaStile calls setPalette, which raises another PaletteChange. The m_inCorso flag,
        // together with the colour comparison, keeps that from looping, and a palette that already
        // has the right colour triggers nothing.
        if (o == m_l && e->type() == QEvent::PaletteChange && !m_inCorso
            && m_l->palette().color(QPalette::WindowText) != coloreEtichetta(m_o)) {
            m_inCorso = true;
            applicaStile(m_l, m_o);
            m_inCorso = false;
        }
        // Always false, so the label still handles the event itself.
        return false;
    }

private:
    QLabel *m_l;
    bool m_inCorso = false;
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
    applicaStile(l, OpzioniEtichetta{.stile = s});
}

void applicaStile(QLabel *l, const OpzioniEtichetta &o)
{
    const Tema &t = tema();
    int pixel = t.testoCorpo;
    bool grassetto = false;
    switch (o.stile) {
    case StileTesto::Corpo: break;
    case StileTesto::Grassetto: grassetto = true; break;
    case StileTesto::Piccolo:
        pixel = t.testoPiccolo;
        break;
    case StileTesto::Titolo:
        pixel = t.testoTitolo;
        grassetto = true;
        break;
    case StileTesto::Grande:
        pixel = t.testoGrande;
        grassetto = true;
        break;
    case StileTesto::Errore:
        // Errore uses a fixed 13 px rather than a theme metric.
        pixel = 13;
        grassetto = true;
        break;
    }
    // A positive dimensione overrides the style's size: Titolo with dimensione 20 becomes 20 px
    // bold.
    if (o.dimensione > 0) pixel = o.dimensione;
    QFont f = t.font(pixel, grassetto || o.grassetto);
    f.setStrikeOut(o.barrato);
    f.setItalic(o.corsivo);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, coloreEtichetta(o));
    l->setPalette(pal);
    if (o.allineamento) l->setAlignment(o.allineamento);
    // An explicit aCapo wins; otherwise Corpo, Piccolo and Errore wrap. A style that does not
    // wrap, with no aCapo set, leaves the label's current wrapping untouched.
    const bool aCapoStile = o.stile == StileTesto::Corpo || o.stile == StileTesto::Piccolo || o.stile == StileTesto::Errore;
    if (o.aCapo.value_or(aCapoStile)) l->setWordWrap(true);
    else if (o.aCapo) l->setWordWrap(false);
    // A label styled again keeps its existing follower, which takes the new options so later theme
    // changes use them.
    for (QObject *c : l->children())
        if (auto *segui = dynamic_cast<SeguiTema *>(c)) {
            segui->m_o = o;
            return;
        }
    new SeguiTema(l, o);
}

QLabel *etichetta(const QString &testo, StileTesto stile, QWidget *genitore)
{
    auto *l = new QLabel(genitore);
    // Plain text, so markup in the text is shown as written and not parsed.
    l->setTextFormat(Qt::PlainText);
    l->setText(testo);
    applicaStile(l, stile);
    return l;
}

QLabel *etichetta(const QString &testo, const OpzioniEtichetta &opzioni, QWidget *genitore)
{
    auto *l = new QLabel(genitore);
    l->setTextFormat(Qt::PlainText);
    l->setText(testo);
    applicaStile(l, opzioni);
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
