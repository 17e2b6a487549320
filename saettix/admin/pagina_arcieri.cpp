/*
 * Shared machinery for pages that list archers: a persistent search field, a persistent card list
 * over a fixed-card model, and the loading flow. caricaElenco asks ElencoArcieri::carica for the
 * list prepared for the current search, and mostra stores it and fills the model. After that, each
 * keystroke filters the stored list locally through filtraArcieri. Row i of the model always
 * matches m_arcieriFiltrati[i], which is how a tap is mapped back to its JSON row.
 */
#include "admin/pagina_arcieri.h"

#include "riga_tessera.h"
#include "toolkit/console.h"
#include "toolkit/disposizione.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"

#include <QLineEdit>
#include <QVBoxLayout>

PaginaArcieri::PaginaArcieri(const QString &suggerimento, ElencoArcieri::FaiScheda scheda, QWidget *genitore)
    : tk::Pagina(genitore)
    , m_scheda(scheda)
{
    m_controllerRicerca = conserva(new QLineEdit);
    m_controllerRicerca->setObjectName(QStringLiteral("campoRicerca"));
    m_controllerRicerca->setPlaceholderText(suggerimento);
    m_controllerRicerca->setClearButtonEnabled(true);
    m_controllerRicerca->addAction(tk::icona(QStringLiteral("search"), tk::tema().testoSecondario),
                                  QLineEdit::LeadingPosition);
    m_controllerRicerca->setMinimumHeight(tk::tema().altezzaPulsante);
    // Every text change filters the already loaded list on this thread; nothing is fetched again.
    connect(m_controllerRicerca, &QLineEdit::textChanged, this, [this](const QString &t) { filtraArcieri(t); });
    m_elenco = conserva(new tk::ElencoSchede);
    m_elenco->setObjectName(QStringLiteral("elencoArcieri"));
    m_elenco->impostaAltezzeUniformi(true);
    m_modello = new tk::ModelloSchedeFisse(m_elenco);
    m_elenco->impostaModello(m_modello);
    connect(m_elenco, &tk::ElencoSchede::aperta, this, [this](const QModelIndex &i) {
        // The index is checked against the filtered list, so an invalid index is ignored rather
        // than read out of range. The empty button name marks a tap on the row itself.
        if (i.row() >= 0 && size_t(i.row()) < m_arcieriFiltrati.size())
            rigaPremuta(m_arcieriFiltrati[size_t(i.row())], QString());
    });
}

QVBoxLayout *PaginaArcieri::costruisciElenco(QWidget *area)
{
    if (m_caricamento) {
        auto *l = new QVBoxLayout(area);
        l->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignCenter);
        return nullptr;
    }
    auto *pagina = new QVBoxLayout(area);
    pagina->setContentsMargins(0, 0, 0, 0);
    pagina->setSpacing(0);
    auto *testa = new tk::ColonnaCentrata(tk::tema().larghezzaColonna);
    const int m = tk::tema().margine;   // as the cards' sides below
    testa->layout()->setContentsMargins(m, m, m, tk::tema().spaziatura);
    testa->colonna()->addWidget(m_controllerRicerca);
    pagina->addWidget(testa);
    pagina->addWidget(m_elenco, 1);
    return testa->colonna();
}

QCoro::Task<> PaginaArcieri::caricaElenco(QString erroreConsole, bool conSpinner)
{
    tk::Guardia g(this);
    if (conSpinner) {
        m_caricamento = true;
        ricostruisci();
    }
    // The text is read before the await, and mostra compares it with the field afterwards to
    // detect typing during the load.
    const QString ricerca = m_controllerRicerca->text();
    QCoro::Task<tk::Esito<ElencoArcieri>> caricamento = ElencoArcieri::carica(ricerca, m_scheda);
    tk::Esito<ElencoArcieri> elenco = co_await caricamento;
    TK_ESCI_SE_CHIUSA(g);
    m_caricamento = false;
    if (!elenco)
        tk::console(erroreConsole + elenco.errore());
    // A failed or empty load keeps the previous lists and model and only rebuilds, which removes
    // the spinner.
    if (!elenco || elenco->vuoto) {
        ricostruisci();
        co_return;
    }
    mostra(std::move(*elenco), ricerca);
}

void PaginaArcieri::mostra(ElencoArcieri elenco, const QString &ricerca)
{
    m_caricamento = false;
    m_arcieri = std::move(elenco.arcieri);
    // The prepared filter matches the old text, so the fresh full list is filtered again for the
    // current text and its cards are rebuilt here.
    if (m_controllerRicerca->text() != ricerca) {   // typed meanwhile
        filtraArcieri(m_controllerRicerca->text());
        return;
    }
    m_arcieriFiltrati = std::move(elenco.filtrati);
    mostraFiltrati(std::move(elenco.schede));
}

void PaginaArcieri::filtraArcieri(const QString &testo)
{
    m_arcieriFiltrati = RigaTessera::filtra(m_arcieri, testo);
    mostraFiltrati(ElencoArcieri::schedeDi(m_arcieriFiltrati, m_scheda));
}

void PaginaArcieri::mostraFiltrati(std::vector<tk::Scheda> righe)
{
    // The model gets the cards before the rebuild, so the list already shows them when it is added
    // again.
    m_modello->imposta(std::move(righe));
    ricostruisci();
}
