/*
 * Builds the settings card for a sheet not yet started and turns each control into a signal.
 * _buildSetupView reads the current arrows, targets and compound flag from the referenced
 * SchedaInCorso. It then sets the page's title bar, with a plain title and an info action, and
 * fills the given area with a scrolling column that holds a centred card. Sliders, the compound
 * switch and the start button only emit; applying a choice and rebuilding the page is left to
 * whoever listens.
 */
#include "visual_score_impostazioni.h"

#include "visual_score_scheda_in_corso.h"
#include "visual_score_widgets_p.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/disposizione.h"
#include "toolkit/interruttore.h"
#include "toolkit/pagina.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace visual_score {

Impostazioni::Impostazioni(const SchedaInCorso &scheda, tk::Pagina *pagina)
    : QObject(pagina), m_scheda(scheda), m_pagina(pagina)
{
}

void Impostazioni::_buildSetupView(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    const SchedaVisuale &scheda = m_scheda.scheda();
    tk::BarraTitolo *barra = m_pagina->barraTitolo();
    // Clears any custom title widget left by another view so the plain title shows.
    barra->impostaWidgetTitolo(nullptr);
    barra->impostaTitolo(QStringLiteral("Impostazioni Iniziali"));
    barra->impostaAzioni({{.icona = QStringLiteral("info_outline"),
                           .suggerimento = QStringLiteral("Informazioni"),
                           .azione = [this] { _mostraInfoSetup(); }}});

    auto *col = tk::colonnaScorrevole(area, QStringLiteral("impostazioni"));
    col->addStretch();
    auto *card = new tk::Card;
    card->setObjectName(QStringLiteral("cardImpostazioni"));
    auto *c = card->colonna();
    c->setSpacing(10);
    auto *titolo = tk::etichetta(QStringLiteral("Score Visuale"), {.stile = tk::StileTesto::Grande,
                                                                   .colore = tk::Ruolo::TestoAccento,
                                                                   .allineamento = Qt::AlignCenter});
    c->addWidget(titolo);

    // Builds one labelled slider. It captures c by reference, so it is only called while this
    // function runs. `segnale` is a pointer to one of this class's int signals and is emitted
    // through this->* on every value change.
    auto cursore = [&](const QString &testo, int valore, const QString &nome, auto segnale) {
        auto *l = tk::etichetta(testo + QString::number(valore), tk::StileTesto::Grassetto);
        l->setObjectName(nome + QStringLiteral("Etichetta"));
        c->addWidget(l);
        auto *s = new QSlider(Qt::Horizontal);
        s->setObjectName(nome);
        // Values run from 1 to 12 with one tick each; a page step of 1 makes a click on the groove
        // move a single unit.
        s->setRange(1, 12);
        s->setPageStep(1);
        s->setTickPosition(QSlider::TicksBelow);
        s->setTickInterval(1);
        s->setValue(valore);
        s->setToolTip(QString::number(valore));
        // The label and tooltip are refreshed here, not from the sheet, so they follow the slider
        // before any rebuild. Dragging to 6 shows "Frecce per volée: 6" and emits frecceScelte(6).
        connect(s, &QSlider::valueChanged, this, [this, l, s, testo, segnale](int v) {
            l->setText(testo + QString::number(v));
            s->setToolTip(QString::number(v));
            emit (this->*segnale)(v);
        });
        c->addWidget(s);
    };
    cursore(QStringLiteral("Frecce per volée: "), scheda.frecce, QStringLiteral("cursoreFrecce"),
            &Impostazioni::frecceScelte);
    cursore(QStringLiteral("Bersagli per volée: "), scheda.bersagli, QStringLiteral("cursoreBersagli"),
            &Impostazioni::bersagliScelti);

    // Matched by address against the two config instances, so only those exact objects get the
    // compound row; any other config shows none.
    if (&m_scheda.config() == &VisualeConfig::config40() || &m_scheda.config() == &VisualeConfig::config40R()) {
        auto *riga = new QHBoxLayout;
        auto *testi = new QVBoxLayout;
        testi->setSpacing(0);
        testi->addWidget(tk::etichetta(QStringLiteral("Arco Compound"), tk::StileTesto::Grassetto));
        testi->addWidget(tk::etichetta(QStringLiteral("Il 10 vale solo sulla X"), tk::StileTesto::Piccolo));
        riga->addLayout(testi, 1);
        auto *sw = new tk::Interruttore;
        sw->setObjectName(QStringLiteral("interruttoreCompound"));
        sw->setChecked(scheda.compound);
        sw->setToolTip(QStringLiteral("Arco Compound"));
        sw->setAccessibleName(QStringLiteral("Arco Compound"));
        // Forwards toggled(bool) directly as compoundScelto.
        connect(sw, &QAbstractButton::toggled, this, &Impostazioni::compoundScelto);
        riga->addWidget(sw);
        c->addLayout(riga);
    }
    auto *inizia = tk::pulsante(QStringLiteral("Inizia Score →"), tk::TipoPulsante::Pieno);
    inizia->setObjectName(QStringLiteral("iniziaScore"));
    inizia->setMinimumHeight(tk::tema().altezzaPulsante);
    connect(inizia, &QPushButton::clicked, this, &Impostazioni::iniziaScelto);
    c->addSpacing(8);
    c->addWidget(inizia);
    // A form: as wide as the window allows, at most the theme's form width, centred.
    auto *centrata = new tk::ColonnaCentrata(t.larghezzaModulo);
    centrata->colonna()->addWidget(card);
    col->addWidget(centrata);
    col->addStretch();
}

void Impostazioni::_mostraInfoSetup()
{
    mostraAiuto(m_pagina, QStringLiteral("Come funziona?"),
                QStringLiteral("Configura le regole per questa sessione di tiro:\n\n"
                               "• Frecce per volée: quante frecce tiri ogni volta.\n"
                               "• Bersagli per volée: se usi visuali multiple (es. visuale tripla = 3 bersagli).\n"
                               "• Arco Compound: se attivo, il punteggio di 10 viene assegnato solo se tocchi "
                               "l'anello interno della X."));
}

} // namespace visual_score
