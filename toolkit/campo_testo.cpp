#include "toolkit/campo_testo.h"
#include "toolkit/icone.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QAction>
#include <QEvent>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tk {

CampoTesto::CampoTesto(const QString &etichettaTesto, Tipo tipo, QWidget *genitore) : QWidget(genitore)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    m_etichetta = etichetta(etichettaTesto, StileTesto::Piccolo);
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
        auto *azione = m_editor->addAction(icona(QStringLiteral("visibility_off")), QLineEdit::TrailingPosition);
        azione->setToolTip(QStringLiteral("Mostra password"));
        connect(azione, &QAction::triggered, this, [this] { impostaVisibile(!m_visibile); });
        setProperty("_tk_azioneOcchio", QVariant::fromValue(static_cast<QObject *>(azione)));
        impostaVisibile(false);
    }
}

QString CampoTesto::testo() const
{
    return m_editor->text();
}

void CampoTesto::impostaTesto(const QString &t)
{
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
    if (auto *a = qobject_cast<QAction *>(property("_tk_azioneOcchio").value<QObject *>())) {
        a->setIcon(icona(visibile ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), tema().testoSecondario));
        a->setToolTip(visibile ? QStringLiteral("Nascondi password") : QStringLiteral("Mostra password"));
    }
    emit visibilitaCambiata(visibile);
}

} // namespace tk
