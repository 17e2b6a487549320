/*
 * Builds a field as a vertical column: a small label, a QLineEdit, and an error label that stays
 * hidden until impostaErrore gets text. The editor is the focus proxy. Password fields add an eye
 * button, a sibling placed over the editor's right edge; an event filter on the editor places it
 * again on every resize or move. Clicks flip m_visibile through impostaVisibile, which sets the
 * echo mode, refreshes the icon and tooltip, and emits visibilitaCambiata. Theme changes refresh
 * the icon colour.
 */
#include "toolkit/campo_testo.h"
#include "toolkit/icone.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QEvent>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace tk {

namespace {
constexpr int latoOcchio = 32;      // 20 px glyph and the icon button's padding
constexpr int margineOcchio = 5;    // from the field's right edge
} // namespace

CampoTesto *CampoTesto::ricerca(const QString &nome, const QString &suggerimento,
                                std::function<void(const QString &)> cambiato)
{
    auto *c = new CampoTesto;
    c->setObjectName(nome);
    c->impostaSuggerimento(suggerimento);
    c->editor()->addAction(icona(QStringLiteral("search")), QLineEdit::LeadingPosition);
    c->editor()->setClearButtonEnabled(true);
    // textChanged, unlike textEdited, also fires for text set through impostaTesto; using the
    // field as context drops the connection when the field is destroyed.
    QObject::connect(c->editor(), &QLineEdit::textChanged, c, std::move(cambiato));
    return c;
}

CampoTesto::CampoTesto(const QString &etichettaTesto, Tipo tipo, QWidget *genitore) : QWidget(genitore)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    m_etichetta = etichetta(etichettaTesto, StileTesto::Piccolo);
    // Given more height than its text needs (a form that grows with its page), the
    // label's text still sits on its field.
    m_etichetta->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // Shown only once it has a parent: a parentless label shown is a window of its own.
    col->addWidget(m_etichetta);
    m_etichetta->setVisible(!etichettaTesto.isEmpty());
    m_editor = new QLineEdit(this);
    m_editor->setMinimumHeight(42);
    col->addWidget(m_editor);
    m_errore = etichetta({}, StileTesto::Errore);
    m_errore->hide();
    col->addWidget(m_errore);
    setFocusProxy(m_editor);
    if (tipo == Password) {
        // A sibling over the field, not a QLineEdit action (those take no focus),
        // made after the field so that Tab reaches it next.
        m_occhio = pulsanteIcona(QStringLiteral("visibility_off"), QStringLiteral("Mostra password"), this);
        m_occhio->setObjectName(QStringLiteral("tkOcchio"));
        // Tab focus only, so a mouse click on the eye leaves the focus in the editor.
        m_occhio->setFocusPolicy(Qt::TabFocus);
        m_occhio->setIconSize(QSize(20, 20));
        m_occhio->setFixedSize(latoOcchio, latoOcchio);
        m_editor->installEventFilter(this);
        // A right text margin as wide as the eye keeps typed text from running under it.
        m_editor->setTextMargins(0, 0, latoOcchio, 0);
        connect(m_occhio, &QToolButton::clicked, this, [this] { impostaVisibile(!m_visibile); });
        connect(&GestoreTema::istanza(), &GestoreTema::temaCambiato, this, [this] { aggiornaOcchio(); });
        // Starts hidden: echo mode Password and the closed-eye icon with the "Mostra password"
        // tooltip.
        impostaVisibile(false);
    }
}

bool CampoTesto::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_editor && (e->type() == QEvent::Resize || e->type() == QEvent::Move)) disponiOcchio();
    return QWidget::eventFilter(o, e);
}

void CampoTesto::disponiOcchio()
{
    const QRect r = m_editor->geometry();
    // With the editor at x 0 and width 300 (right() 299), and at top 20 with height 42 (center y
    // 40), the eye goes to x 263, y 25, so its 32 px square ends 5 px from the right edge and sits
    // 5 px from the top and the bottom.
    m_occhio->move(r.right() + 1 - margineOcchio - latoOcchio, r.center().y() + 1 - latoOcchio / 2);
}

void CampoTesto::aggiornaOcchio()
{
    if (!m_occhio) return;
    m_occhio->setIcon(icona(m_visibile ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), tema().testoSecondario));
    m_occhio->setToolTip(m_visibile ? QStringLiteral("Nascondi password") : QStringLiteral("Mostra password"));
}

QString CampoTesto::testo() const
{
    return m_editor->text();
}

void CampoTesto::impostaTesto(const QString &t)
{
    // setText moves the cursor to the end, so equal text is skipped to leave the cursor where the
    // user put it.
    if (m_editor->text() != t) m_editor->setText(t);
}

void CampoTesto::impostaEtichetta(const QString &t)
{
    m_etichetta->setText(t);
    m_etichetta->setVisible(!t.isEmpty());
}

void CampoTesto::impostaSuggerimento(const QString &placeholder)
{
    m_editor->setPlaceholderText(placeholder);
}

void CampoTesto::impostaErrore(const QString &errore)
{
    m_errore->setText(errore);
    m_errore->setVisible(!errore.isEmpty());
}

void CampoTesto::impostaSoloNumeri(bool si)
{
    if (si) {
        // The pattern accepts the empty string, so the field can still be cleared; the validator
        // is a child of the editor, and the digits hint asks virtual keyboards for a number pad.
        m_editor->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_editor));
        m_editor->setInputMethodHints(Qt::ImhDigitsOnly);
    } else {
        m_editor->setValidator(nullptr);
        m_editor->setInputMethodHints(Qt::ImhNone);
    }
}

void CampoTesto::impostaVisibile(bool visibile)
{
    m_visibile = visibile;
    m_editor->setEchoMode(visibile ? QLineEdit::Normal : QLineEdit::Password);
    aggiornaOcchio();
    emit visibilitaCambiata(visibile);
}

} // namespace tk
