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
    // Explicitly set palettes get no ApplicationPaletteChange: follow the manager.
    SeguiTema(QLabel *l, const OpzioniEtichetta &o) : QObject(l), m_o(o), m_l(l)
    {
        connect(&GestoreTema::istanza(), &GestoreTema::temaCambiato, this, [this] { applicaStile(m_l, m_o); });
    }
    OpzioniEtichetta m_o;

private:
    QLabel *m_l;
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
    Ruolo colore = Ruolo::Testo;
    switch (o.stile) {
    case StileTesto::Corpo: break;
    case StileTesto::Grassetto: grassetto = true; break;
    case StileTesto::Piccolo:
        pixel = t.testoPiccolo;
        colore = Ruolo::TestoSecondario;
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
        pixel = 13;
        grassetto = true;
        colore = Ruolo::TestoErrore;
        break;
    }
    if (o.dimensione > 0) pixel = o.dimensione;
    if (o.colore) colore = *o.colore;
    QFont f = t.font(pixel, grassetto || o.grassetto);
    f.setStrikeOut(o.barrato);
    f.setItalic(o.corsivo);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, o.coloreDato.isValid() ? o.coloreDato : t.colore(colore));
    l->setPalette(pal);
    if (o.allineamento) l->setAlignment(o.allineamento);
    const bool aCapoStile = o.stile == StileTesto::Corpo || o.stile == StileTesto::Piccolo || o.stile == StileTesto::Errore;
    if (o.aCapo.value_or(aCapoStile)) l->setWordWrap(true);
    else if (o.aCapo) l->setWordWrap(false);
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
