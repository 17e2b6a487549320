/*
 * Builds a collapsible section: a focusable Intestazione row over a body widget that holds the
 * caller's content. The row carries an optional icon, the title, an optional subtitle widget and
 * an arrow. Clicks and key presses on the header call alterna through suClic; impostaAperta then
 * shows or hides the body, redraws the arrow and emits apertaCambiata. The icon and arrow pixmaps
 * are drawn again on each theme change.
 */
#include "sezione_espandibile.h"

#include "toolkit/card.h"
#include "toolkit/icone.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>

namespace tk {

namespace {

// The header row: a click anywhere on it toggles the section; reached by Tab
// (with the focus ring), Space or Return toggle it too.
class Intestazione : public QWidget
{
public:
    std::function<void()> suClic;
    explicit Intestazione(QWidget *genitore = nullptr) : QWidget(genitore) { setFocusPolicy(Qt::TabFocus); }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Acting on release only inside the row lets a press dragged off the header cancel the
        // toggle.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && suClic)
            suClic();
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        const bool premi = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        // A key with any modifier other than the keypad one (Ctrl+Return, Shift+Space) is passed
        // on unhandled, as is any key when there is no suClic.
        if (!premi || (e->modifiers() & ~Qt::KeypadModifier) || !suClic)
            return QWidget::keyPressEvent(e);
        e->accept();
        suClic();
    }
    void paintEvent(QPaintEvent *) override
    {
        // The row paints nothing but its focus ring; its background is whatever lies behind it.
        if (!hasFocus())
            return;
        const Tema &t = tema();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.anelloFocus, 2));
        p.setBrush(Qt::NoBrush);
        // The ring is inset by 1 px, so its radius is one less than the card's to follow the
        // card's corners.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), t.raggioCard - 1, t.raggioCard - 1);
    }
    void focusInEvent(QFocusEvent *e) override
    {
        QWidget::focusInEvent(e);
        // Repaints on every focus change, since paintEvent draws the ring only while focused.
        update();
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        QWidget::focusOutEvent(e);
        update();
    }
};

} // namespace

SezioneEspandibile::SezioneEspandibile(Opzioni opzioni, QWidget *genitore)
    : QWidget(genitore), m_opzioni(std::move(opzioni)), m_aperta(m_opzioni.aperta)
{
    const Tema &t = tema();
    auto *esterno = new QVBoxLayout(this);
    esterno->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout *colonna = esterno;
    if (m_opzioni.card) {
        auto *card = new Card;
        // With no padding, the header and its ring reach the card's edges; the margins come from
        // the header row and the content layout instead.
        card->impostaPadding(0);
        esterno->addWidget(card);
        colonna = card->colonna();
    }
    colonna->setSpacing(0);

    auto *intestazione = new Intestazione;
    intestazione->setObjectName(QStringLiteral("intestazioneSezione"));
    intestazione->setCursor(Qt::PointingHandCursor);
    intestazione->suClic = [this] { alterna(); };
    m_intestazione = intestazione;
    auto *riga = new QHBoxLayout(intestazione);
    riga->setContentsMargins(t.margine, t.spaziatura, t.margine, t.spaziatura);
    riga->setSpacing(t.spaziatura);
    QLabel *icona = nullptr;
    if (!m_opzioni.icona.isEmpty()) {
        icona = new QLabel;
        icona->setObjectName(QStringLiteral("iconaSezione"));
        riga->addWidget(icona, 0, Qt::AlignVCenter);
    }
    auto *testi = new QVBoxLayout;
    testi->setSpacing(2);
    auto *titolo = etichetta(m_opzioni.titolo, {.stile = StileTesto::Grassetto, .aCapo = true});
    titolo->setObjectName(QStringLiteral("titoloSezione"));
    testi->addWidget(titolo);
    if (m_opzioni.sottotitolo)
        testi->addWidget(m_opzioni.sottotitolo);
    riga->addLayout(testi, 1);
    m_freccia = new QLabel;
    riga->addWidget(m_freccia, 0, Qt::AlignVCenter);
    colonna->addWidget(intestazione);

    m_corpo = new QWidget;
    m_corpo->setObjectName(QStringLiteral("corpoSezione"));
    m_contenuto = new QVBoxLayout(m_corpo);
    m_contenuto->setContentsMargins(t.margine, 0, t.margine, t.margine);
    m_contenuto->setSpacing(t.spaziatura);
    // The body is built now whatever the state; a closed section only hides it.
    m_corpo->setVisible(m_aperta);
    colonna->addWidget(m_corpo);

    auto colora = [this, icona] {
        if (icona) {
            // An invalid coloreIcona falls back to the theme's primary text colour.
            const QColor c = m_opzioni.coloreIcona.isValid() ? m_opzioni.coloreIcona : tema().testoPrimario;
            icona->setPixmap(pixmapIcona(m_opzioni.icona, tema().dimensioneIcona, c, devicePixelRatioF()));
        }
        aggiornaFreccia();
    };
    colora();
    connect(&GestoreTema::istanza(), &GestoreTema::temaCambiato, this, colora);
}

void SezioneEspandibile::impostaAperta(bool aperta)
{
    // Setting the current state again does nothing and emits nothing; the constructor's initial
    // state emits no signal either.
    if (aperta == m_aperta)
        return;
    m_aperta = aperta;
    m_corpo->setVisible(aperta);
    aggiornaFreccia();
    emit apertaCambiata(aperta);
}

void SezioneEspandibile::aggiornaFreccia()
{
    m_freccia->setPixmap(pixmapIcona(m_aperta ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                     tema().dimensioneIcona, tema().testoSecondario, devicePixelRatioF()));
}

} // namespace tk
