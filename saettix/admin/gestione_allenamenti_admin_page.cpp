#include "admin/gestione_allenamenti_admin_page.h"

#include "admin/hub_allenamenti_atleta_page.h"
#include "admin/riga_tessera.h"
#include "dati_globali.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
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
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, tk::tema().larghezzaColonna);
    col->addWidget(tk::etichetta(QStringLiteral("Seleziona un atleta per gestirne gli allenamenti e le note.")));
    col->addWidget(_controllerRicerca);
    for (const Json &riga : _arcieriFiltrati)
        col->addWidget(rigaArciere(riga));
    col->addStretch();
}

QWidget *GestioneAllenamentiAdminPage::rigaArciere(const Json &riga)
{
    const tk::Tema &t = tk::tema();
    const QString tessera = RigaTessera::campo(riga, 0), parte1 = RigaTessera::campo(riga, 1),
                  parte2 = RigaTessera::campo(riga, 2);
    auto *c = new tk::Card;
    c->setObjectName(QStringLiteral("rigaArciere"));
    c->setProperty("tessera", tessera);
    c->impostaCliccabile(true);
    c->impostaPadding(10);
    auto *h = new QHBoxLayout;
    h->setSpacing(12);
    auto *avatar = new tk::Card;
    avatar->impostaElevazione(0);
    avatar->impostaColore(t.primarioTenue);
    avatar->impostaPadding(8);
    avatar->colonna()->addWidget(tk::etichettaIcona(QStringLiteral("directions_run"), 24, t.testoPrimario));
    h->addWidget(avatar);
    auto *testi = new QVBoxLayout;
    testi->setSpacing(2);
    testi->addWidget(tk::etichetta(RigaTessera::nomeVisualizzato(riga), tk::StileTesto::Grassetto));
    testi->addWidget(tk::etichetta(QStringLiteral("Tessera: ") + tessera, tk::StileTesto::Piccolo));
    h->addLayout(testi, 1);
    h->addWidget(tk::etichettaIcona(QStringLiteral("chevron_right"), 24, t.testoSecondario));
    c->colonna()->addLayout(h);
    connect(c, &tk::Card::cliccata, this, [this, tessera, parte1, parte2] {
        if (tk::Navigatore *nav = navigatore())
            nav->push(new HubAllenamentiAtletaPage(tessera, parte1, parte2));
    });
    return c;
}

QCoro::Task<> GestioneAllenamentiAdminPage::_caricaArcieri()
{
    tk::Guardia g(this);
    const std::shared_ptr<Connessione> c = DatiGlobali::connessione;
    QString risposta;
    try {
        if (!c)
            throw ErroreConnessione(QStringLiteral("nessuna connessione"));
        risposta = co_await c->send(QStringLiteral("get_tessere"));
    } catch (const ErroreConnessione &e) {
        if (!g)
            co_return;
        tk::console(QStringLiteral("Errore caricamento arcieri per allenamenti: ") + e.messaggio());
        _caricamento = false;
        ricostruisci();
        co_return;
    }
    TK_ESCI_SE_CHIUSA(g);
    _caricamento = false;
    if (risposta.isEmpty() || risposta == QLatin1String("no")) {
        ricostruisci();
        co_return;
    }
    tk::Esito<Json> arcieri = RigaTessera::leggiArcieri(risposta);
    if (!arcieri) {
        tk::console(QStringLiteral("Errore caricamento arcieri per allenamenti: ") + arcieri.errore());
        ricostruisci();
        co_return;
    }
    _arcieri = std::move(*arcieri);
    _filtraArcieri(_controllerRicerca->text());
}

void GestioneAllenamentiAdminPage::_filtraArcieri(const QString &testo)
{
    _arcieriFiltrati = RigaTessera::filtra(_arcieri, testo);
    ricostruisci();
}
