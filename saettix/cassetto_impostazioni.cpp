/*
 * Lays out the settings drawer's panel and lets the home append to it. The constructor fills the
 * panel with a scroll area. Inside it, a column stacks the entry list (stretch 1) over a divider
 * and the footer. m_lista ends with a stretch, and every add method inserts at count() - 1, just
 * before it, so items appear in call order. Entries connect with m_pagina as context, so this
 * object can be destroyed once the panel is built.
 */
#include "cassetto_impostazioni.h"

#include "dati_globali.h"
#include "selettore_tema.h"
#include "toolkit/disposizione.h"
#include "toolkit/drawer.h"
#include "toolkit/testi.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

CassettoImpostazioni::CassettoImpostazioni(QWidget *pagina, QWidget *pannello, const Opzioni &o) : m_pagina(pagina)
{
    pannello->setObjectName(o.nome);
    auto *esterno = new QVBoxLayout(pannello);
    esterno->setContentsMargins(0, 0, 0, 0);
    esterno->setSpacing(0);

    // The footer scrolls with the entries: at the panel's bottom while all fits, below
    // the last entry when they scroll, so it never covers one.
    auto *contenuto = new QWidget;
    auto *colonna = new QVBoxLayout(contenuto);
    colonna->setContentsMargins(0, 0, 0, 0);
    colonna->setSpacing(0);
    auto *lista = new QWidget;
    m_lista = new QVBoxLayout(lista);
    m_lista->setContentsMargins(16, 24, 16, 16);
    m_lista->setSpacing(8);
    m_lista->addWidget(tk::etichetta(o.titolo, {.dimensione = 22, .grassetto = true}));
    m_lista->addWidget(tk::divisore());
    // What the home adds goes above this stretch.
    m_lista->addStretch();
    colonna->addWidget(lista, 1);
    // The scroll area wraps the whole column, footer included, which is how the footer scrolls
    // with the entries.
    esterno->addWidget(tk::scorrimento(contenuto), 1);

    colonna->addWidget(tk::divisore());
    auto *piede = new QWidget;
    piede->setObjectName(o.nomePiede);
    auto *p = new QVBoxLayout(piede);
    p->setContentsMargins(16, 8, 16, 16);
    // m_piede is nested inside the footer before the credits, so whatever the home adds through
    // piede() lands above them.
    m_piede = new QVBoxLayout;
    m_piede->setContentsMargins(0, 0, 0, 0);
    p->addLayout(m_piede);
    p->addWidget(tk::etichetta(o.prodotto, tk::StileTesto::Grassetto));
    p->addWidget(tk::etichetta(QStringLiteral("Versione: ") + DatiGlobali::versioneApp, tk::StileTesto::Piccolo));
    p->addWidget(tk::etichetta(QStringLiteral("Creato da:"), tk::StileTesto::Piccolo));
    p->addWidget(tk::etichetta(QStringLiteral("Il gruppo di sviluppo di Saettix"), tk::StileTesto::Grassetto));
    colonna->addWidget(piede);
}

tk::Drawer::Opzioni CassettoImpostazioni::apertura()
{
    return {.lato = tk::Drawer::Lato::Destro, .frazione = 0.85};
}

QPushButton *CassettoImpostazioni::voce(const QString &testo, const QString &icona, const QString &nome,
                                        std::function<void()> azione, tk::TipoPulsante tipo)
{
    auto *b = tk::pulsante(testo, tipo, icona);
    b->setObjectName(nome);
    // With the page as context, the connection lives as long as the page. The drawer is closed
    // before the action runs, so a dialog opens with no drawer over the page.
    QObject::connect(b, &QPushButton::clicked, m_pagina, [pagina = m_pagina, azione = std::move(azione)] {
        tk::Drawer::chiudi(pagina);
        azione();
    });
    // After the title, the divider and the stretch, count() is 3; inserting at 2 places the entry
    // before the stretch.
    m_lista->insertWidget(m_lista->count() - 1, b);
    return b;
}

void CassettoImpostazioni::divisore()
{
    m_lista->insertWidget(m_lista->count() - 1, tk::divisore());
}

void CassettoImpostazioni::sceltaTema()
{
    m_lista->insertWidget(m_lista->count() - 1, tk::etichetta(QStringLiteral("Tema dell'applicazione"), tk::StileTesto::Grassetto));
    m_lista->insertWidget(m_lista->count() - 1, new SelettoreTema);
}

void CassettoImpostazioni::nota(const QString &testo)
{
    m_lista->insertWidget(m_lista->count() - 1, tk::etichetta(testo, tk::StileTesto::Piccolo));
}
