/*
 * Builds a Dialogo as a modal panel with a title, optional body text, a layout for custom content
 * and a right-aligned row of actions. It also chooses which buttons Return and Esc press. Each
 * action's result index is its position in the order of aggiungiAzione calls. avviso and conferma
 * create a Dialogo, show it and turn its QVariant result into an awaitable int or bool.
 */
#include "toolkit/dialoghi.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tk {

Dialogo::Dialogo(Opzioni o) : Modale({o.chiudibileFuori, o.chiudibileIndietro, 0.5}), m_larghezzaMassima(o.larghezzaMassima)
{
    auto *col = new QVBoxLayout(pannello());
    col->setContentsMargins(24, 24, 24, 16);
    col->setSpacing(16);
    if (!o.titolo.isEmpty()) {
        m_titolo = o.titoloDistruttivo ? etichetta(o.titolo, {.stile = StileTesto::Titolo, .colore = tk::Ruolo::TestoErrore})
                                       : etichetta(o.titolo, StileTesto::Titolo);
        m_titolo->setWordWrap(true);
        if (o.titoloCentrato) m_titolo->setAlignment(Qt::AlignHCenter);
        col->addWidget(m_titolo);
    }
    if (!o.testo.isEmpty()) {
        auto *t = etichetta(o.testo, StileTesto::Corpo);
        t->setWordWrap(true);
        col->addWidget(t);
    }
    m_contenuto = new QVBoxLayout;
    m_contenuto->setSpacing(12);
    col->addLayout(m_contenuto);
    m_rigaAzioni = new QHBoxLayout;
    m_rigaAzioni->setSpacing(8);
    // The stretch is added before any button, so actions line up at the right.
    m_rigaAzioni->addStretch(1);
    col->addLayout(m_rigaAzioni);
}

QPushButton *Dialogo::aggiungiAzione(const QString &testo, Ruolo ruolo, std::function<void()> azione)
{
    const TipoPulsante tipo = ruolo == Ruolo::Primaria      ? TipoPulsante::Pieno
                              : ruolo == Ruolo::Distruttiva ? TipoPulsante::Pericolo
                                                            : TipoPulsante::Testo;
    auto *b = pulsante(testo, tipo, {}, pannello());
    // The index captured is the position at add time, so the first action closes with 0, the
    // second with 1, and so on.
    const int indice = int(m_pulsanti.size());
    m_pulsanti << b;
    m_ruoli << ruolo;
    // The first action whose text is "Annulla" becomes the cancel action unless one is already
    // set; impostaAzioneAnnulla can still replace it.
    if (!m_annulla && testo == QLatin1String("Annulla")) m_annulla = b;
    m_rigaAzioni->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, indice, azione] {
        // Ignores clicks that arrive after the dialog has closed.
        if (chiusa()) return;
        if (azione)
            azione();
        else
            chiudi(indice);
    });
    return b;
}

QAbstractButton *Dialogo::pulsantePrincipale() const
{
    // A main button set in Modale takes precedence over the choice below.
    if (QAbstractButton *b = Modale::pulsantePrincipale()) return b;
    // Example: for [Annulla, Salva (Primaria), Altro] this picks Salva; with no Primaria or
    // Distruttiva it falls back to Altro. The index is signed, so the loop ends below zero.
    for (auto i = m_pulsanti.size() - 1; i >= 0; --i)
        if (m_ruoli[i] != Ruolo::Normale && m_pulsanti[i] != m_annulla) return m_pulsanti[i];
    for (auto i = m_pulsanti.size() - 1; i >= 0; --i)
        if (m_pulsanti[i] != m_annulla) return m_pulsanti[i];
    return nullptr;
}

bool Dialogo::richiestaIndietro()
{
    // With no visible cancel action, Esc uses Modale's handling. Otherwise Esc is consumed even
    // while cancel is disabled.
    if (!m_annulla || !m_annulla->isVisibleTo(this)) return Modale::richiestaIndietro();
    if (m_annulla->isEnabled()) m_annulla->click();
    return true;
}

void Dialogo::impostaAzioniAbilitate(bool si)
{
    for (QPushButton *b : m_pulsanti) b->setEnabled(si);
}

QRect Dialogo::geometriaPannello(const QRect &area, double t) const
{
    // Width is area−48, kept between min(280, area−32) and the maximum. An area 1000 wide gives
    // 560, 400 gives 352, and 300 gives 268.
    const int w = qBound(qMin(280, area.width() - 32), area.width() - 48, m_larghezzaMassima);
    QLayout *l = pannello()->layout();
    // Height-for-width lets wrapped text grow the panel to the chosen width.
    int h = l->hasHeightForWidth() ? l->totalHeightForWidth(w) : l->totalSizeHint().height();
    h = qMax(h, l->totalMinimumSize().height());
    h = qMin(h, area.height() - 48);
    // t is the animation progress: at 0 the panel sits 24 pixels below centre, and at 1 it is
    // centred.
    const int y = area.top() + (area.height() - h) / 2 + int((1.0 - t) * 24);
    return QRect(area.left() + (area.width() - w) / 2, y, w, h);
}

Attesa<int> avviso(QWidget *da, OpzioniAvviso o)
{
    auto *d = new Dialogo({.titolo = o.titolo, .testo = o.testo, .chiudibileFuori = o.chiudibileFuori});
    for (const QString &p : o.pulsanti) d->aggiungiAzione(p);
    // Shared so the continuation keeps the promise alive after this function returns.
    auto promessa = std::make_shared<Promessa<int>>(-1);
    Attesa<int> a = promessa->attesa();
    // A dismissal yields an invalid QVariant, which becomes -1.
    d->mostra(da).poi(qApp, [promessa](const QVariant &v) { promessa->risolvi(v.isValid() ? v.toInt() : -1); });
    return a;
}

Attesa<bool> conferma(QWidget *da, OpzioniConferma o)
{
    auto *d = new Dialogo({.titolo = o.titolo, .testo = o.testo, .chiudibileFuori = o.chiudibileFuori,
                           .titoloDistruttivo = o.titoloDistruttivo});
    // Cancel is added first (index 0) and confirm second (index 1), so only a result of 1 means
    // true.
    d->impostaAzioneAnnulla(d->aggiungiAzione(o.annulla));
    d->aggiungiAzione(o.conferma, o.distruttiva ? Dialogo::Ruolo::Distruttiva : Dialogo::Ruolo::Primaria);
    auto promessa = std::make_shared<Promessa<bool>>(false);
    Attesa<bool> a = promessa->attesa();
    d->mostra(da).poi(qApp, [promessa](const QVariant &v) { promessa->risolvi(v.isValid() && v.toInt() == 1); });
    return a;
}

} // namespace tk
