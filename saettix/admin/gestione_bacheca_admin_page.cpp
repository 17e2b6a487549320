#include "admin/gestione_bacheca_admin_page.h"

#include "connessione.h"
#include "dati_globali.h"
#include "dettaglio_messaggio_bacheca_page.h"
#include "editor_messaggio_bacheca_page.h"
#include "elenco_messaggi_bacheca.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/dialoghi.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/pulsanti.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

GestioneBachecaAdminPage::GestioneBachecaAdminPage(QWidget *genitore)
    : tk::Pagina(genitore)
{
    m_elenco = conserva(new ElencoMessaggiBacheca);
    m_elenco->impostaTesti(QStringLiteral("Cerca un messaggio per titolo..."), QStringLiteral("Nessun messaggio in bacheca."));
    m_elenco->impostaDecoratore([this](tk::Card *c, const Json &m) { decora(c, m); });
    connect(m_elenco, &ElencoMessaggiBacheca::messaggioToccato, this, &GestioneBachecaAdminPage::toccato);
}

void GestioneBachecaAdminPage::impostazione()
{
    m_elenco->_caricaMessaggi(true);
}

void GestioneBachecaAdminPage::decora(tk::Card *card, const Json &m)
{
    const qint64 id = idMessaggio(m);
    card->setProperty("idMessaggio", id);
    auto *riga = qobject_cast<QHBoxLayout *>(card->colonna()->itemAt(0)->layout());
    if (!riga)
        return;
    auto *scelta = new QCheckBox;
    scelta->setObjectName(QStringLiteral("sceltaMessaggio"));
    riga->insertWidget(0, scelta);
    connect(scelta, &QCheckBox::toggled, this, [this, id](bool si) { si ? aggiungi(id) : togli(id); });

    auto *m2 = new QMenu;
    auto *seleziona = m2->addAction(tk::icona(QStringLiteral("check_box"), QColor(0x19, 0x76, 0xD2)), QStringLiteral("Seleziona"));
    seleziona->setObjectName(QStringLiteral("voceSeleziona"));
    auto *elimina = m2->addAction(tk::icona(QStringLiteral("delete"), tk::tema().errore), QStringLiteral("Elimina"));
    elimina->setObjectName(QStringLiteral("voceElimina"));
    auto *menu = tk::pulsanteMenu(m2);
    menu->setObjectName(QStringLiteral("menuMessaggio"));
    connect(seleziona, &QAction::triggered, this, [this, id] {
        _modalitaSelezione = true;
        aggiungi(id);
        aggiornaSelezione();
    });
    connect(elimina, &QAction::triggered, this, [this, id] { _eliminaSingolo(id); });
    riga->addWidget(menu);

    connect(card, &tk::Card::pressioneLunga, this, [this, id] {
        _modalitaSelezione = true;
        inverti(id);
    });
    aggiornaSelezione();
}

void GestioneBachecaAdminPage::aggiungi(qint64 id)
{
    if (!_selezionati.contains(id))
        _selezionati.append(id);
    aggiornaSelezione();
}

void GestioneBachecaAdminPage::togli(qint64 id)
{
    _selezionati.removeAll(id);
    if (_selezionati.isEmpty())
        _modalitaSelezione = false;
    aggiornaSelezione();
}

void GestioneBachecaAdminPage::inverti(qint64 id)
{
    _selezionati.contains(id) ? togli(id) : aggiungi(id);
}

void GestioneBachecaAdminPage::esciDallaSelezione()
{
    _modalitaSelezione = false;
    _selezionati.clear();
    aggiornaSelezione();
}

void GestioneBachecaAdminPage::toccato(const Json &m)
{
    if (_modalitaSelezione)
        inverti(idMessaggio(m));
    else
        apriDettaglio(m);
}

// The cards follow the selection in place; the chrome through a rebuild.
void GestioneBachecaAdminPage::aggiornaSelezione()
{
    for (tk::Card *c : m_elenco->findChildren<tk::Card *>(QStringLiteral("cardMessaggio"))) {
        const bool scelto = _selezionati.contains(c->property("idMessaggio").toLongLong());
        if (auto *s = c->findChild<QCheckBox *>(QStringLiteral("sceltaMessaggio"))) {
            const QSignalBlocker b(s);
            s->setChecked(scelto);
            s->setVisible(_modalitaSelezione);
        }
        if (auto *m = c->findChild<QToolButton *>(QStringLiteral("menuMessaggio")))
            m->setVisible(!_modalitaSelezione);
        c->impostaTinta(scelto ? tk::tema().primarioTenue : QColor());
    }
    ricostruisci();
}

QCoro::Task<> GestioneBachecaAdminPage::_eliminaSingolo(qint64 id)
{
    tk::Guardia g(this);
    tk::Attesa<bool> domanda = tk::conferma(this, {.titolo = QStringLiteral("Elimina"),
                                                  .testo = QStringLiteral("Sei sicuro di voler eliminare questo messaggio?"),
                                                  .conferma = QStringLiteral("Elimina"),
                                                  .distruttiva = true,
                                                  .titoloDistruttivo = true});
    const bool si = co_await domanda;
    TK_ESCI_SE_CHIUSA(g);
    std::shared_ptr<Connessione> canale = DatiGlobali::connessione;
    if (!si || !canale)
        co_return;
    try {
        const QString comando = QStringLiteral("elimina_messaggio_bacheca||%1").arg(id);
        co_await canale->send(comando);
    } catch (const ErroreConnessione &) {
        co_return;   // not reported; the list stays as it was
    }
    TK_ESCI_SE_CHIUSA(g);
    m_elenco->_caricaMessaggi(true);
}

QCoro::Task<> GestioneBachecaAdminPage::_eliminaSelezionati()
{
    tk::Guardia g(this);
    const QList<qint64> ids = _selezionati;
    if (ids.isEmpty())
        co_return;
    tk::Attesa<bool> domanda = tk::conferma(
        this, {.titolo = QStringLiteral("Elimina Selezionati"),
               .testo = QStringLiteral("Sei sicuro di voler eliminare %1 messaggi selezionati?").arg(ids.size()),
               .conferma = QStringLiteral("Elimina Tutti"),
               .distruttiva = true,
               .titoloDistruttivo = true});
    const bool si = co_await domanda;
    TK_ESCI_SE_CHIUSA(g);
    if (!si)
        co_return;
    for (qint64 id : ids) {
        std::shared_ptr<Connessione> canale = DatiGlobali::connessione;
        if (!canale)
            co_return;
        try {
            const QString comando = QStringLiteral("elimina_messaggio_bacheca||%1").arg(id);
            co_await canale->send(comando);
        } catch (const ErroreConnessione &) {
            co_return;   // what was deleted stays deleted; nothing later runs
        }
        TK_ESCI_SE_CHIUSA(g);
    }
    esciDallaSelezione();
    m_elenco->_caricaMessaggi(true);
}

QCoro::Task<> GestioneBachecaAdminPage::apriEditor()
{
    tk::Guardia g(this);
    tk::Navigatore *nav = navigatore();
    if (!nav)
        co_return;
    tk::Attesa<QVariant> chiusura = nav->push(new EditorMessaggioBachecaPage);
    const QVariant r = co_await chiusura;
    TK_ESCI_SE_CHIUSA(g);
    if (r.toBool())
        m_elenco->_caricaMessaggi(true);
}

QCoro::Task<> GestioneBachecaAdminPage::apriDettaglio(Json m)
{
    tk::Guardia g(this);
    tk::Navigatore *nav = navigatore();
    if (!nav)
        co_return;
    tk::Attesa<QVariant> chiusura = nav->push(new DettaglioMessaggioBachecaPage(std::move(m)));
    const QVariant r = co_await chiusura;
    TK_ESCI_SE_CHIUSA(g);
    if (r.toBool())
        m_elenco->_caricaMessaggi(true);
}

void GestioneBachecaAdminPage::costruisci(QWidget *area)
{
    tk::BarraTitolo *b = barraTitolo();
    if (_modalitaSelezione) {
        b->impostaTitolo(QStringLiteral("%1 Selezionati").arg(_selezionati.size()));
        b->impostaIndietro(tk::BarraTitolo::Indietro::Mai);
        b->impostaMenu([this] { esciDallaSelezione(); }, QStringLiteral("close"), QStringLiteral("Chiudi"));
        b->impostaAzioni({{.icona = QStringLiteral("delete"), .suggerimento = QStringLiteral("Elimina selezionati"),
                           .azione = [this] { _eliminaSelezionati(); }}});
        for (QToolButton *p : b->pulsantiAzione())
            p->setEnabled(!_selezionati.isEmpty());
    } else {
        b->impostaTitolo(QStringLiteral("Bacheca Società"));
        b->impostaIndietro(tk::BarraTitolo::Indietro::Auto);
        b->impostaMenu({});
        b->impostaAzioni({});
    }
    tk::PulsanteFlottante *fab = pulsanteFlottante();
    fab->imposta(QStringLiteral("add"), QStringLiteral("Nuovo Messaggio"), [this] { apriEditor(); });
    fab->impostaEtichetta(QStringLiteral("Nuovo Messaggio"));
    impostaPulsanteFlottanteVisibile(!_modalitaSelezione);

    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    auto *centro = new tk::ColonnaCentrata(tk::tema().larghezzaColonna);
    centro->colonna()->addWidget(m_elenco);
    col->addWidget(centro, 1);
}
