/*
 * Shows the personal trainings an athlete shares, as a list of rows that each open a read-only
 * detail. impostazione starts caricaAllenamenti, which fetches the reply, parses it and builds the
 * rows on a worker, then stores the list and the rows together, clears the loading flag, rebuilds
 * and emits caricamentoFinito. costruisci picks the spinner, the empty message or the list from
 * that state. The list widget and its model are made once in the constructor and reused by every
 * rebuild.
 */
#include "admin/allenamenti_personali_atleta_page.h"

#include "admin/dettaglio_allenamento_personale_condiviso_page.h"
#include "allenamenti_archivio.h"
#include "comando.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/console.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/lavori.h"
#include "toolkit/navigatore.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QVBoxLayout>

AllenamentiPersonaliAtletaPage::AllenamentiPersonaliAtletaPage(QString tessera, QString nomeAtleta, QWidget *genitore)
    : tk::Pagina(genitore)
    , m_tessera(std::move(tessera))
    , m_nomeAtleta(std::move(nomeAtleta))
{
    setObjectName(QStringLiteral("allenamentiCondivisi"));
    m_elenco = conserva(new tk::ElencoSchede);
    m_elenco->setObjectName(QStringLiteral("elencoCondivisi"));
    m_elenco->impostaAltezzeUniformi(true);
    m_modello = new tk::ModelloSchedeFisse(m_elenco);
    m_elenco->impostaModello(m_modello);
    connect(m_elenco, &tk::ElencoSchede::aperta, this, [this](const QModelIndex &i) {
        // The row number indexes m_allenamenti directly. The rows and the list are always replaced
        // together, so a row past the end can only be a stale index.
        if (i.row() < 0 || size_t(i.row()) >= m_allenamenti.size())
            return;
        if (tk::Navigatore *nav = navigatore())
            nav->push(new DettaglioAllenamentoPersonaleCondivisoPage(m_allenamenti[size_t(i.row())]));
    });
}

namespace {

// Without lista, the parse failed and errore holds the reason; righe is then empty.
struct Letti
{
    std::optional<Json> lista;
    QString errore;
    std::vector<tk::Scheda> righe;
};

// The trainings and their rows (date, type, the arrow): work for a worker.
Letti leggi(const QByteArray &risposta)
{
    Letti l;
    tk::Esito<Json> lista = json::leggi(risposta, json::Atteso::Lista);
    if (!lista) {
        l.errore = lista.errore();
        return l;
    }
    l.righe.reserve(lista->size());
    // One row per element in the same order, so row i is element i; the tap handler depends on
    // this.
    for (const Json &a : *lista)
        l.righe.push_back({.titolo = json::testo(a, "data"),
                           .righe = {{.testo = ArchivioAllenamenti::etichettaTipoIstruttore(a)}},
                           .icona = QStringLiteral("directions_run"),
                           .forma = tk::Scheda::Forma::Icona,
                           .pulsanti = {{.tipo = tk::PulsanteScheda::Tipo::Chevron}}});
    l.lista = std::move(*lista);
    return l;
}

} // namespace

void AllenamentiPersonaliAtletaPage::impostazione() { caricaAllenamenti(); }

QCoro::Task<> AllenamentiPersonaliAtletaPage::caricaAllenamenti()
{
    tk::Guardia g(this);
    QCoro::Task<tk::Esito<QByteArray>> invio =
        chiediUtf8(Comando(QStringLiteral("get_allenamenti_publici")) << m_tessera);
    const tk::Esito<QByteArray> ricevuta = co_await invio;
    // The page may have closed while the request was running; nothing after this line may touch it
    // then.
    TK_ESCI_SE_CHIUSA(g);
    // "no" and "": nothing shared.
    if (!ricevuta && !nessunRisultato(ricevuta))
        tk::console(QStringLiteral("Errore caricamento allenamenti condivisi: ") + ricevuta.errore());
    if (ricevuta) {
        // The reply is captured by copy, so the worker owns its bytes and the page can go away
        // meanwhile.
        auto lavoro = tk::inBackground([risposta = *ricevuta] { return leggi(risposta); });
        Letti letti = co_await lavoro;
        TK_ESCI_SE_CHIUSA(g);
        // If parsing fails, the previous list and rows stay as they were and only the console
        // hears of it.
        if (letti.lista) {
            m_allenamenti = std::move(*letti.lista);
            m_modello->imposta(std::move(letti.righe));
        } else {
            tk::console(QStringLiteral("Errore caricamento allenamenti condivisi: ") + letti.errore);
        }
    }
    // Reached on every path that did not leave early, including failures, so the spinner always
    // gives way to the list or to the empty message.
    m_caricamento = false;
    ricostruisci();
    emit caricamentoFinito();
}

void AllenamentiPersonaliAtletaPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Condivisi da ") + m_nomeAtleta);
    // Three states: loading shows the spinner, a finished empty list shows the message, and
    // anything else shows the kept list widget.
    if (m_caricamento || m_allenamenti.empty()) {
        auto *l = new QVBoxLayout(area);
        if (m_caricamento) {
            l->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignCenter);
        } else {
            auto *vuota = tk::etichetta(QStringLiteral("Nessun allenamento personale condiviso."),
                                        {.colore = tk::Ruolo::TestoSecondario, .allineamento = Qt::AlignCenter});
            vuota->setObjectName(QStringLiteral("nessunCondiviso"));
            l->addWidget(vuota, 1, Qt::AlignCenter);
        }
        return;
    }
    auto *l = new QVBoxLayout(area);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_elenco);
}
