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
    _controllerRicerca = conserva(new QLineEdit);
    _controllerRicerca->setObjectName(QStringLiteral("campoRicerca"));
    _controllerRicerca->setPlaceholderText(suggerimento);
    _controllerRicerca->setClearButtonEnabled(true);
    _controllerRicerca->addAction(tk::icona(QStringLiteral("search"), tk::tema().testoSecondario),
                                  QLineEdit::LeadingPosition);
    _controllerRicerca->setMinimumHeight(44);
    connect(_controllerRicerca, &QLineEdit::textChanged, this, [this](const QString &t) { _filtraArcieri(t); });
    m_elenco = conserva(new tk::ElencoSchede);
    m_elenco->setObjectName(QStringLiteral("elencoArcieri"));
    m_elenco->impostaAltezzeUniformi(true);
    m_modello = new tk::ModelloSchedeFisse(m_elenco);
    m_elenco->impostaModello(m_modello);
    connect(m_elenco, &tk::ElencoSchede::aperta, this, [this](const QModelIndex &i) {
        if (i.row() >= 0 && size_t(i.row()) < _arcieriFiltrati.size())
            rigaPremuta(_arcieriFiltrati[size_t(i.row())], QString());
    });
}

QVBoxLayout *PaginaArcieri::costruisciElenco(QWidget *area)
{
    if (_caricamento) {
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
    testa->colonna()->addWidget(_controllerRicerca);
    pagina->addWidget(testa);
    pagina->addWidget(m_elenco, 1);
    return testa->colonna();
}

QCoro::Task<> PaginaArcieri::caricaElenco(QString erroreConsole, bool conSpinner)
{
    tk::Guardia g(this);
    if (conSpinner) {
        _caricamento = true;
        ricostruisci();
    }
    const QString ricerca = _controllerRicerca->text();
    QCoro::Task<tk::Esito<ElencoArcieri>> caricamento = ElencoArcieri::carica(ricerca, m_scheda);
    tk::Esito<ElencoArcieri> elenco = co_await caricamento;
    TK_ESCI_SE_CHIUSA(g);
    _caricamento = false;
    if (!elenco)
        tk::console(erroreConsole + elenco.errore());
    if (!elenco || elenco->vuoto) {
        ricostruisci();
        co_return;
    }
    mostra(std::move(*elenco), ricerca);
}

void PaginaArcieri::mostra(ElencoArcieri elenco, const QString &ricerca)
{
    _caricamento = false;
    _arcieri = std::move(elenco.arcieri);
    if (_controllerRicerca->text() != ricerca) {   // typed meanwhile
        _filtraArcieri(_controllerRicerca->text());
        return;
    }
    _arcieriFiltrati = std::move(elenco.filtrati);
    mostraFiltrati(std::move(elenco.schede));
}

void PaginaArcieri::_filtraArcieri(const QString &testo)
{
    _arcieriFiltrati = RigaTessera::filtra(_arcieri, testo);
    mostraFiltrati(ElencoArcieri::schedeDi(_arcieriFiltrati, m_scheda));
}

void PaginaArcieri::mostraFiltrati(std::vector<tk::Scheda> righe)
{
    m_modello->imposta(std::move(righe));
    ricostruisci();
}
