#include "admin/gestione_allenamenti_admin_page.h"

#include "admin/hub_allenamenti_atleta_page.h"
#include "dati_globali.h"
#include "elenco_arcieri.h"
#include "riga_tessera.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/console.h"
#include "toolkit/disposizione.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/navigatore.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

GestioneAllenamentiAdminPage::GestioneAllenamentiAdminPage(QWidget *genitore)
    : tk::Pagina(genitore)
{
    setObjectName(QStringLiteral("gestioneAllenamenti"));
    _controllerRicerca = conserva(new QLineEdit);
    _controllerRicerca->setObjectName(QStringLiteral("campoRicerca"));
    _controllerRicerca->setPlaceholderText(QStringLiteral("Cerca atleta..."));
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
    connect(m_elenco, &tk::ElencoSchede::aperta, this, [this](const QModelIndex &i) { apri(i.row()); });
}

void GestioneAllenamentiAdminPage::impostazione() { _caricaArcieri(); }

void GestioneAllenamentiAdminPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Gestione Allenamenti"));
    if (_caricamento) {
        auto *l = new QVBoxLayout(area);
        l->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignCenter);
        return;
    }
    auto *pagina = new QVBoxLayout(area);
    pagina->setContentsMargins(0, 0, 0, 0);
    pagina->setSpacing(0);
    auto *testa = new tk::ColonnaCentrata(tk::tema().larghezzaColonna);
    const int m = tk::tema().margine;   // as the cards' sides below
    testa->layout()->setContentsMargins(m, m, m, tk::tema().spaziatura);
    testa->colonna()->addWidget(tk::etichetta(QStringLiteral("Seleziona un atleta per gestirne gli allenamenti e le note.")));
    testa->colonna()->addWidget(_controllerRicerca);
    pagina->addWidget(testa);
    pagina->addWidget(m_elenco, 1);
}

void GestioneAllenamentiAdminPage::apri(int riga)
{
    if (riga < 0 || size_t(riga) >= _arcieriFiltrati.size())
        return;
    const Json &r = _arcieriFiltrati[size_t(riga)];
    if (tk::Navigatore *nav = navigatore())
        nav->push(new HubAllenamentiAtletaPage(RigaTessera::campo(r, 0), RigaTessera::campo(r, 1), RigaTessera::campo(r, 2)));
}

namespace {

// A running figure on a tonal tile, the name, the card, the arrow.
tk::Scheda schedaArciere(const Json &riga)
{
    const QString tessera = RigaTessera::campo(riga, 0);
    return {.chiave = tessera,
            .titolo = RigaTessera::nomeVisualizzato(riga),
            .righe = {{.testo = QStringLiteral("Tessera: ") + tessera}},
            .icona = QStringLiteral("directions_run"),
            .forma = tk::Scheda::Forma::Tessera,
            .pulsanti = {{.tipo = tk::PulsanteScheda::Tipo::Chevron}}};
}

} // namespace

QCoro::Task<> GestioneAllenamentiAdminPage::_caricaArcieri()
{
    tk::Guardia g(this);
    const QString ricerca = _controllerRicerca->text();
    QCoro::Task<tk::Esito<ElencoArcieri>> caricamento = ElencoArcieri::carica(ricerca, &schedaArciere);
    tk::Esito<ElencoArcieri> elenco = co_await caricamento;
    TK_ESCI_SE_CHIUSA(g);
    _caricamento = false;
    if (!elenco)
        tk::console(QStringLiteral("Errore caricamento arcieri per allenamenti: ") + elenco.errore());
    if (!elenco || elenco->vuoto) {
        ricostruisci();
        co_return;
    }
    _arcieri = std::move(elenco->arcieri);
    if (_controllerRicerca->text() != ricerca) {   // typed meanwhile
        _filtraArcieri(_controllerRicerca->text());
        co_return;
    }
    _arcieriFiltrati = std::move(elenco->filtrati);
    m_modello->imposta(std::move(elenco->schede));
    ricostruisci();
}

void GestioneAllenamentiAdminPage::_filtraArcieri(const QString &testo)
{
    _arcieriFiltrati = RigaTessera::filtra(_arcieri, testo);
    m_modello->imposta(ElencoArcieri::schedeDi(_arcieriFiltrati, &schedaArciere));
    ricostruisci();
}
