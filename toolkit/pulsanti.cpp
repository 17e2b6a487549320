#include "toolkit/pulsanti.h"
#include "toolkit/icone.h"
#include "toolkit/menu.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QStyle>

namespace tk {

namespace {
const char *nomeTipo(TipoPulsante t)
{
    switch (t) {
    case TipoPulsante::Pieno: return "pieno";
    case TipoPulsante::Contorno: return "contorno";
    case TipoPulsante::Testo: return "testo";
    case TipoPulsante::Pericolo: return "pericolo";
    case TipoPulsante::Successo: return "successo";
    case TipoPulsante::Tonale: return "tonale";
    case TipoPulsante::Voce: return "voce";
    }
    return "pieno";
}

QColor coloreTesto(TipoPulsante t)
{
    const Tema &tm = tema();
    switch (t) {
    case TipoPulsante::Pieno:
    case TipoPulsante::Pericolo:
    case TipoPulsante::Successo: return Qt::white;
    case TipoPulsante::Voce:
    case TipoPulsante::Tonale: return tm.testoSuSuperficie;
    default: return tm.testoPrimario;
    }
}

// A button of the toolkit. Its contents are at least 20 px high here, not through a
// min-height of the style sheet: that would overwrite the height a screen gives the
// button (setMinimumHeight, setFixedHeight) at every polish, a live theme change included.
class PulsanteTk : public QPushButton
{
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override
    {
        constexpr int minimo = 20;
        QSize s = QPushButton::sizeHint();
        const QString t = text().isEmpty() ? QStringLiteral("XXXX") : text();
        int contenuto = fontMetrics().size(Qt::TextShowMnemonic, t).height();
        if (!icon().isNull())
            contenuto = qMax(contenuto, iconSize().height());
        if (contenuto < minimo)
            s.rheight() += minimo - contenuto;
        return s;
    }
};

// Keeps a glyph icon in the button's text colour across theme changes.
class IconaPulsante : public QObject
{
public:
    IconaPulsante(QPushButton *b, QString nome, TipoPulsante tipo) : QObject(b), m_b(b), m_nome(std::move(nome)), m_tipo(tipo)
    {
        connect(&GestoreTema::istanza(), &GestoreTema::temaCambiato, this, [this] { aggiorna(); });
        aggiorna();
    }
    void aggiorna() { m_b->setIcon(icona(m_nome, coloreTesto(m_tipo))); }
    void impostaTipo(TipoPulsante t) { m_tipo = t; aggiorna(); }

private:
    QPushButton *m_b;
    QString m_nome;
    TipoPulsante m_tipo;
};
// Return presses a button as Space does (a QToolButton takes Space only).
class InvioPreme : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress) return false;
        auto *k = static_cast<QKeyEvent *>(e);
        if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) || (k->modifiers() & ~Qt::KeypadModifier)) return false;
        static_cast<QAbstractButton *>(o)->click();
        return true;
    }
};

InvioPreme *filtroInvio()
{
    static InvioPreme *filtro = new InvioPreme(qApp);
    return filtro;
}
} // namespace

void invioPreme(QAbstractButton *b)
{
    b->installEventFilter(filtroInvio());
}

QPushButton *pulsante(const QString &testo, TipoPulsante tipo, const QString &nomeIcona, QWidget *genitore)
{
    auto *b = new PulsanteTk(testo, genitore);
    b->setProperty("tkTipo", QString::fromLatin1(nomeTipo(tipo)));
    b->setCursor(Qt::PointingHandCursor);
    // Focus by keyboard only, so the focus ring marks what Tab reached; Return
    // presses a focused button as Space does.
    b->setFocusPolicy(Qt::TabFocus);
    b->setAutoDefault(true);
    if (!nomeIcona.isEmpty()) {
        new IconaPulsante(b, nomeIcona, tipo);
        b->setIconSize(QSize(20, 20));
    }
    return b;
}

void impostaTipoPulsante(QPushButton *b, TipoPulsante tipo)
{
    b->setProperty("tkTipo", QString::fromLatin1(nomeTipo(tipo)));
    if (auto *i = b->findChild<IconaPulsante *>(QString(), Qt::FindDirectChildrenOnly))
        i->impostaTipo(tipo);
    b->style()->unpolish(b);
    b->style()->polish(b);
    b->update();
}

QToolButton *pulsanteIcona(const QString &nomeIcona, const QString &suggerimento, QWidget *genitore, QColor colore)
{
    auto *b = new QToolButton(genitore);
    b->setProperty("tkIcona", true);
    b->setIcon(icona(nomeIcona, colore));
    b->setIconSize(QSize(24, 24));
    b->setToolTip(suggerimento);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoRaise(true);
    invioPreme(b);
    return b;
}

void impostaOccupato(QPushButton *b, bool occupato)
{
    if (!b) return;
    auto *ind = b->findChild<IndicatoreProgresso *>(QStringLiteral("tkOccupato"), Qt::FindDirectChildrenOnly);
    if (occupato) {
        if (ind) return;
        b->setProperty("_tk_testo", b->text());
        b->setProperty("_tk_icona", b->icon());
        // Keeps a shown button's width; a new one has no width of its own yet.
        if (b->isVisible())
            b->setMinimumWidth(qMax(b->minimumWidth(), b->width()));
        b->setText(QString());
        b->setIcon(QIcon());
        b->setEnabled(false);
        b->setProperty("tkOccupato", true);   // keeps its colours while disabled
        b->style()->unpolish(b);
        b->style()->polish(b);
        const QString tipo = b->property("tkTipo").toString();
        const QColor c = (tipo == QLatin1String("pieno") || tipo == QLatin1String("pericolo") || tipo == QLatin1String("successo")) ? QColor(Qt::white) : tema().testoPrimario;
        ind = new IndicatoreProgresso(20, c, b);
        ind->setObjectName(QStringLiteral("tkOccupato"));
        ind->setGeometry((b->width() - 20) / 2, (b->height() - 20) / 2, 20, 20);
        ind->show();
        // follow resizes
        struct Segui : QObject {
            IndicatoreProgresso *i;
            Segui(QObject *p, IndicatoreProgresso *i) : QObject(p), i(i) {}
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (e->type() == QEvent::Resize) {
                    auto *w = static_cast<QWidget *>(o);
                    i->move((w->width() - 20) / 2, (w->height() - 20) / 2);
                }
                return false;
            }
        };
        b->installEventFilter(new Segui(ind, ind));
    } else {
        if (!ind) return;
        delete ind;
        b->setText(b->property("_tk_testo").toString());
        b->setIcon(b->property("_tk_icona").value<QIcon>());
        b->setProperty("tkOccupato", false);
        b->style()->unpolish(b);
        b->style()->polish(b);
        b->setEnabled(true);
    }
}

QToolButton *pulsanteMenu(QMenu *menu, const QString &icona, const QString &suggerimento)
{
    QToolButton *b = pulsanteIcona(icona, suggerimento);
    menu->setParent(b, menu->windowFlags());
    QObject::connect(b, &QToolButton::clicked, menu, [b, menu] {
        // Focus comes by Tab only: a focused button was reached, and pressed, by keyboard.
        apriMenuPresso(menu, b, b->rect(), Qt::AlignLeft, b->hasFocus());
    });
    return b;
}

} // namespace tk
