/*
 * Shows an instructor's view of one athlete: buttons for the notes and shared trainings, a score
 * chart, then the assigned trainings as rows grouped by month. A load shows a spinner and fetches
 * the list through `AllenamentiAssegnati::carica`. It sorts the list and builds the rows on a
 * worker, then rebuilds the page. The sorted list lives in a shared pointer handed to the detail
 * page, and row keys are indexes into it. A reload follows a change signal for this athlete, and
 * also a true result from the new-training or detail page.
 */
#include "admin/hub_allenamenti_atleta_page.h"

#include "admin/allenamenti_assegnati.h"
#include "admin/allenamenti_personali_atleta_page.h"
#include "admin/dettaglio_allenamento_admin_page.h"
#include "admin/grafico_atleta_admin_widget.h"
#include "admin/nota_istruttore_admin_page.h"
#include "admin/nuovo_allenamento_admin_page.h"
#include "allenamenti_archivio.h"
#include "cambiamenti.h"
#include "dati_globali.h"
#include "lista_allenamenti_page.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/lavori.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

HubAllenamentiAtletaPage::HubAllenamentiAtletaPage(QString tessera, QString parteNome1, QString parteNome2,
                                                   QWidget *genitore)
    : tk::Pagina(genitore)
    , m_tessera(std::move(tessera))
    , m_parteNome1(std::move(parteNome1))
    , m_parteNome2(std::move(parteNome2))
{
    setObjectName(QStringLiteral("hubAllenamenti"));
    // This athlete's trainings changed elsewhere (the athlete, another instructor).
    m_ascoltatore = Cambiamenti::atleti.aggiungiAscoltatore(this, [this](const QString &tessera) {
        // An empty card number is treated as "any athlete", so it also reloads.
        if (tessera.isEmpty() || tessera == m_tessera)
            caricaAllenamenti();
    });
    // Made once here and reused by every `costruisci`, so its model and rows survive page
    // rebuilds; only the fixed block above it is remade.
    m_elenco = conserva(new tk::ElencoSchede);
    m_elenco->setObjectName(QStringLiteral("elencoAllenamenti"));
    // It sits inside the page's scrolling column, so it takes its full content height instead of
    // scrolling itself.
    m_elenco->impostaAltezzaDalContenuto(true);
    m_elenco->impostaMargine(0);   // the page's column has its own
    m_elenco->impostaSpazioPulsanteFlottante(true);
    m_modello = new tk::ModelloSchedeFisse(m_elenco);
    m_elenco->impostaModello(m_modello);
    connect(m_elenco, &tk::ElencoSchede::aperta, this,
            [this](const QModelIndex &i) { apriDettaglio(i.data(tk::ModelloSchede::RuoloChiave).toInt()); });
}

namespace {

struct Ordinati
{
    Json lista = Json::array();
    std::vector<tk::Scheda> righe;
};

// Later dates first, a month header above each month's first training: work for a worker.
Ordinati ordina(const Json &lista)
{
    Ordinati o;
    // The list itself is reordered, so a row's key `i` indexes this sorted list, which replaces
    // `m_allenamenti`.
    for (int i : ListaAllenamentiPage::ordineRighe(lista))
        o.lista.push_back(lista[std::size_t(i)]);
    // The -1 sentinels force a header before the first training. For example, two trainings of one
    // month followed by one of the month before give header, row 0, row 1, header, row 2.
    int meseSopra = -1, annoSopra = -1;
    for (std::size_t i = 0; i < o.lista.size(); ++i) {
        const Json &a = o.lista[i];
        const QDate d = ListaAllenamentiPage::dataDaTesto(a.is_object() ? json::testo(a, "data") : QString()).date();
        if (d.month() != meseSopra || d.year() != annoSopra) {
            meseSopra = d.month();
            annoSopra = d.year();
            o.righe.push_back({.tipo = tk::Scheda::Tipo::Intestazione,
                               .titolo = ListaAllenamentiPage::getNomeMese(d.month()) + u' ' + QString::number(d.year())});
        }
        o.righe.push_back({.chiave = int(i),
                           .titolo = json::testo(a, "data"),
                           .righe = {{.testo = ArchivioAllenamenti::etichettaTipoIstruttore(a)}},
                           .icona = QStringLiteral("directions_run"),
                           .forma = tk::Scheda::Forma::Icona,
                           .pulsanti = {{.tipo = tk::PulsanteScheda::Tipo::Chevron}}});
    }
    return o;
}

} // namespace

void HubAllenamentiAtletaPage::impostazione() { caricaAllenamenti(); }

void HubAllenamentiAtletaPage::eliminazione()
{
    ContatoreOsservabile::rimuoviAscoltatore(m_ascoltatore);
}

QCoro::Task<> HubAllenamentiAtletaPage::caricaAllenamenti()
{
    tk::Guardia g(this);
    m_caricamento = true;
    ricostruisci();
    // Counts every load started, whether it succeeds or not.
    ++m_caricamenti;
    const QString tessera = m_tessera;
    tk::Esito<Json> lista = co_await AllenamentiAssegnati::carica(tessera);
    TK_ESCI_SE_CHIUSA(g);
    // On failure the previous list, rows and `m_caricato` stay as they were, so a failed reload
    // still shows the last good data.
    if (!lista) {
        tk::console(QStringLiteral("Errore caricamento allenamenti: ") + lista.errore());
    } else {
        // The worker owns its own copy of the list, so nothing shared is touched off the main
        // thread.
        auto lavoro = tk::inBackground([l = std::move(*lista)] { return ordina(l); });
        Ordinati o = co_await lavoro;
        // Checked again because the page can close while the worker runs.
        TK_ESCI_SE_CHIUSA(g);
        *m_allenamenti = std::move(o.lista);
        m_modello->imposta(std::move(o.righe));
        m_caricato = true;
    }
    m_caricamento = false;
    ricostruisci();
    // Emitted after both success and failure.
    emit caricamentoFinito();
}

void HubAllenamentiAtletaPage::costruisci(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    barraTitolo()->impostaTitolo(nomeAtleta());
    auto *fab = pulsanteFlottante();
    fab->imposta(QStringLiteral("add"), QStringLiteral("Assegna"), [this] { apriNuovo(); });
    fab->impostaEtichetta(QStringLiteral("Assegna"));
    fab->setObjectName(QStringLiteral("pulsanteAssegna"));
    // The same condition that `apriNuovo` checks, so the button and the action agree.
    fab->setEnabled(m_caricato && !m_caricamento);
    impostaPulsanteFlottanteVisibile(true);

    if (m_caricamento) {
        auto *l = new QVBoxLayout(area);
        l->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignCenter);
        return;
    }
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, t.larghezzaColonna);
    col->setSpacing(8);
    col->addWidget(bloccoFisso());
    col->addWidget(m_elenco);
    col->addStretch();
}

QWidget *HubAllenamentiAtletaPage::bloccoFisso()
{
    const tk::Tema &t = tk::tema();
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(t.spaziatura);
    auto *nota = tk::pulsante(QStringLiteral("Note sull'atleta"), tk::TipoPulsante::Pieno, QStringLiteral("note"));
    nota->setObjectName(QStringLiteral("pulsanteNote"));
    nota->setMinimumHeight(tk::tema().altezzaPulsante);
    connect(nota, &QPushButton::clicked, this, [this] {
        if (tk::Navigatore *nav = navigatore())
            nav->push(new NotaIstruttoreAdminPage(m_tessera));
    });
    col->addWidget(nota);
    auto *condivisi = tk::pulsante(QStringLiteral("Vedi Allenamenti Personali (Condivisi)"), tk::TipoPulsante::Contorno,
                                   QStringLiteral("lock_open"));
    condivisi->setObjectName(QStringLiteral("pulsanteCondivisi"));
    condivisi->setMinimumHeight(tk::tema().altezzaPulsante);
    connect(condivisi, &QPushButton::clicked, this, [this] {
        if (tk::Navigatore *nav = navigatore())
            nav->push(new AllenamentiPersonaliAtletaPage(m_tessera, nomeAtleta()));
    });
    col->addWidget(condivisi);
    auto *rendimento = new tk::Card;
    rendimento->colonna()->addWidget(tk::etichetta(QStringLiteral("Rendimento Atleta:"), tk::StileTesto::Titolo));
    // A new chart is made on each rebuild, with a copy of the current list. It fetches the shared
    // trainings again itself.
    rendimento->colonna()->addWidget(new GraficoAtletaAdminWidget(m_tessera, *m_allenamenti));
    col->addWidget(rendimento);
    col->addWidget(tk::etichetta(QStringLiteral("Lista Allenamenti Assegnati:"), tk::StileTesto::Titolo));
    if (m_allenamenti->empty()) {
        auto *vuota = tk::etichetta(QStringLiteral("Nessun allenamento assegnato."),
                                    {.stile = tk::StileTesto::Corpo, .colore = tk::Ruolo::TestoSecondario});
        vuota->setObjectName(QStringLiteral("nessunAllenamento"));
        col->addWidget(vuota);
    }
    return box;
}

QCoro::Task<> HubAllenamentiAtletaPage::apriNuovo()
{
    tk::Guardia g(this);
    tk::Navigatore *nav = navigatore();
    // Assigning needs the full list of a successful load, since the new page receives a copy of
    // it.
    if (!nav || !m_caricato || m_caricamento)
        co_return;
    tk::Attesa<QVariant> chiusa = nav->push(new NuovoAllenamentoAdminPage(m_tessera, *m_allenamenti));
    const QVariant r = co_await chiusa;
    TK_ESCI_SE_CHIUSA(g);
    // Only a true result from the closed page means something was saved, so only then is the list
    // reloaded.
    if (r.toBool())
        co_await caricaAllenamenti();
}

QCoro::Task<> HubAllenamentiAtletaPage::apriDettaglio(int indice)
{
    tk::Guardia g(this);
    tk::Navigatore *nav = navigatore();
    // Negative or stale keys are ignored, for example a row tapped after a reload shortened the
    // list.
    if (!nav || indice < 0 || std::size_t(indice) >= m_allenamenti->size())
        co_return;
    // A copy of the training, together with the shared list and the index, is what lets the detail
    // page write its instructions back into the list.
    const Json allenamento = (*m_allenamenti)[std::size_t(indice)];
    tk::Attesa<QVariant> chiusa =
        nav->push(new DettaglioAllenamentoAdminPage(m_tessera, allenamento, m_allenamenti, indice));
    const QVariant r = co_await chiusa;
    TK_ESCI_SE_CHIUSA(g);
    if (r.toBool())
        co_await caricaAllenamenti();
}
