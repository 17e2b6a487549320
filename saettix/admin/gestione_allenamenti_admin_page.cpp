#include "admin/gestione_allenamenti_admin_page.h"

#include "admin/hub_allenamenti_atleta_page.h"
#include "dati_globali.h"
#include "riga_tessera.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/console.h"
#include "toolkit/disposizione.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/lavori.h"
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

std::vector<tk::Scheda> schede(const Json &righe)
{
    std::vector<tk::Scheda> s;
    s.reserve(righe.size());
    for (const Json &r : righe)
        s.push_back(schedaArciere(r));
    return s;
}

struct Letti
{
    Json arcieri;
    Json filtrati = Json::array();
    std::vector<tk::Scheda> righe;
};

} // namespace

QCoro::Task<> GestioneAllenamentiAdminPage::_caricaArcieri()
{
    tk::Guardia g(this);
    QCoro::Task<tk::Esito<RigaTessera::Tessere>> caricamento = RigaTessera::carica();
    tk::Esito<RigaTessera::Tessere> tessere = co_await caricamento;
    TK_ESCI_SE_CHIUSA(g);
    const QString errore = !tessere ? tessere.errore() : tessere->arcieri.errore();
    if (!errore.isEmpty())
        tk::console(QStringLiteral("Errore caricamento arcieri per allenamenti: ") + errore);
    if (!errore.isEmpty() || tessere->vuota()) {
        _caricamento = false;
        ricostruisci();
        co_return;
    }
    // Filtered and made into rows on a worker too.
    const QString ricerca = _controllerRicerca->text();
    auto lavoro = tk::inBackground([arcieri = std::move(*tessere->arcieri), ricerca]() mutable {
        Letti l{.arcieri = std::move(arcieri)};
        l.filtrati = RigaTessera::filtra(l.arcieri, ricerca);
        l.righe = schede(l.filtrati);
        return l;
    });
    Letti letti = co_await lavoro;
    TK_ESCI_SE_CHIUSA(g);
    _caricamento = false;
    _arcieri = std::move(letti.arcieri);
    if (_controllerRicerca->text() != ricerca) {   // typed meanwhile
        _filtraArcieri(_controllerRicerca->text());
        co_return;
    }
    _arcieriFiltrati = std::move(letti.filtrati);
    m_modello->imposta(std::move(letti.righe));
    ricostruisci();
}

void GestioneAllenamentiAdminPage::_filtraArcieri(const QString &testo)
{
    _arcieriFiltrati = RigaTessera::filtra(_arcieri, testo);
    m_modello->imposta(schede(_arcieriFiltrati));
    ricostruisci();
}
