/*
 * Builds the year page around three tab widgets that load their own data, and coordinates them.
 * Each movements list the first tab loads feeds the report tab and is checked against any open
 * movement detail. The page reloads every tab after the editor, the detail or the balances dialog
 * report a change, and whenever a change notice names this year or no year. The title bar's edit
 * action exists only for years opened from zero, and the add button shows only on the first tab.
 */
#include "Contabilita/dettaglio_anno_contabile_page.h"

#include "Contabilita/editor_movimento_page.h"
#include "Contabilita/importo.h"
#include "Contabilita/scheda_movimenti.h"
#include "Contabilita/scheda_quote.h"
#include "Contabilita/scheda_resoconto.h"
#include "Contabilita/visualizza_movimento_page.h"
#include "cambiamenti.h"
#include "comando.h"
#include "dati_globali.h"
#include "eliminato_altrove.h"
#include "scrittura.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/campo_testo.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/schede.h"
#include "toolkit/testi.h"

#include <QVBoxLayout>

#include <algorithm>

DettaglioAnnoContabilePage::DettaglioAnnoContabilePage(AnnoContabile anno, QWidget *genitore)
    : tk::Pagina(genitore), m_anno(std::move(anno))
{
    setObjectName(QStringLiteral("DettaglioAnnoContabilePage"));
    // Children of the page until their tab first shows them: a tab never opened goes with
    // the page (the report holds the movements).
    m_movimenti = new SchedaMovimenti(m_anno, this);
    m_quote = new SchedaQuote(m_anno, this);
    m_resoconto = new SchedaResoconto(m_anno, this);
    for (QWidget *w : std::initializer_list<QWidget *>{m_movimenti, m_quote, m_resoconto})
        w->hide();
    // This is connected before any tab is shown, so the report receives every movements list, even
    // one loaded while its own tab was never opened.
    connect(m_movimenti, &SchedaMovimenti::movimentiCaricati, m_resoconto, &SchedaResoconto::impostaMovimenti);
    connect(m_movimenti, &SchedaMovimenti::movimentiCaricati, this, [this](const SchedaMovimenti::Movimenti &l) {
        // A failed load (null list) or no open detail leaves things alone. m_dettaglio is a
        // QPointer, so it becomes null once the detail page is destroyed.
        if (!m_dettaglio || !l)
            return;
        const Json id = m_dettaglio->movData().value("id_movimento", Json());
        // The detail's id_movimento is compared as Json with each loaded movement's id. When none
        // matches, the detail is told its movement was deleted elsewhere.
        if (std::none_of(l->begin(), l->end(), [&](const MovimentoContabile &m) { return Json(m.id) == id; }))
            eliminatoAltrove(m_dettaglio, QStringLiteral("Il movimento è stato eliminato da un altro dispositivo."));
    });
    connect(m_movimenti, &SchedaMovimenti::aperturaRichiesta, this,
            [this](const MovimentoContabile &m) { apriMovimento(m); });
    connect(m_movimenti, &SchedaMovimenti::ricaricaRichiesta, this, [this] { caricaDati(); });

    m_schede = conserva(new tk::Schede(tk::Schede::Stile::SuBarraTitolo));
    m_schede->setObjectName(QStringLiteral("schedeAnno"));
    // Each factory returns the widget made above, so a tab shows the same object, with its state,
    // every time it is built.
    m_schede->aggiungi(QStringLiteral("Movimenti"), [this] { return m_movimenti; });
    m_schede->aggiungi(QStringLiteral("Quote"), [this] { return m_quote; });
    m_schede->aggiungi(QStringLiteral("Resoconto"), [this] { return m_resoconto; });
    // Switching tab rebuilds the page, and costruisci then shows the add button only when the
    // first tab is current.
    connect(m_schede, &tk::Schede::schedaCambiata, this, [this] { ricostruisci(); });
}

void DettaglioAnnoContabilePage::impostazione()
{
    m_ascolto = Cambiamenti::contabilita.aggiungiAscoltatore(this, [this](const QString &soggetto) {
        // An empty subject is a change not tied to one year, so it reloads too. Otherwise the
        // subject is compared with this year's id as decimal text: id_anno 12 matches "12".
        if (soggetto.isEmpty() || soggetto == QString::number(m_anno->value("id_anno", qint64(0))))
            caricaDati();
    });
    caricaDati();
}

void DettaglioAnnoContabilePage::eliminazione()
{
    // This removes the listener added in impostazione, so change notices stop calling caricaDati
    // once the page goes.
    ContatoreOsservabile::rimuoviAscoltatore(m_ascolto);
}

void DettaglioAnnoContabilePage::costruisci(QWidget *area)
{
    auto *b = barraTitolo();
    b->impostaTitolo(nomeAnno(*m_anno));
    // Only a year opened from zero has typed-in balances, so only it gets the edit action. Other
    // years get an empty action list, which clears any action left from an earlier build.
    if (annoDaZero(*m_anno))
        b->impostaAzioni({{.icona = QStringLiteral("edit"), .suggerimento = QStringLiteral("Modifica Saldi Iniziali"),
                           .azione = [this] { mostraDialogModificaSaldi(); }}});
    else
        b->impostaAzioni({});
    pulsanteFlottante()->imposta(QStringLiteral("add"), QStringLiteral("Registra"), [this] { apriEditor(); });
    impostaPulsanteFlottanteVisibile(m_schede->indice() == 0);
    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_schede);
}

const std::vector<MovimentoContabile> &DettaglioAnnoContabilePage::movimenti() const { return *m_movimenti->movimenti(); }
bool DettaglioAnnoContabilePage::caricamentoMovimenti() const { return m_movimenti->caricamento(); }
Saldi DettaglioAnnoContabilePage::saldi() const { return m_movimenti->saldi(); }
const FiltriMovimenti &DettaglioAnnoContabilePage::filtri() const { return m_movimenti->filtri(); }
const std::vector<int> &DettaglioAnnoContabilePage::filtrati() const { return m_movimenti->filtrati(); }
const Resoconto &DettaglioAnnoContabilePage::resoconto() const { return m_resoconto->resoconto(); }
DatiStampa DettaglioAnnoContabilePage::datiStampa() const { return m_resoconto->datiStampa(); }
const Json &DettaglioAnnoContabilePage::quoteArcieri() const { return m_quote->quoteArcieri(); }
bool DettaglioAnnoContabilePage::caricamentoQuote() const { return m_quote->caricamentoQuote(); }
const Json &DettaglioAnnoContabilePage::tuttiGliArcieri() const { return m_quote->tuttiGliArcieri(); }

// Every tab's loads side by side; done when all are.
QCoro::Task<> DettaglioAnnoContabilePage::caricaDati()
{
    // The report is put into waiting first. Both load tasks are created before either is awaited,
    // so movements and quotas load at the same time.
    tk::Guardia g(this);
    m_resoconto->impostaAttesa(true);
    auto movimenti = m_movimenti->_caricaMovimenti();
    auto quote = m_quote->carica();
    co_await movimenti;
    co_await quote;
}

QCoro::Task<> DettaglioAnnoContabilePage::apriMovimento(MovimentoContabile m)
{
    tk::Guardia g(this);
    auto *dettaglio = new VisualizzaMovimentoPage(m.dati, m_quote->etichettaArciere(m.tessera));
    // The detail is remembered so that a later movements load can tell it that its movement is
    // gone.
    m_dettaglio = dettaglio;
    const QVariant v = co_await tk::Navigatore::di(this)->push(dettaglio);
    TK_ESCI_SE_CHIUSA(g);
    // A true result from the pushed page means something changed, so every tab reloads. The reload
    // is started, not awaited.
    if (v.toBool())
        caricaDati();
}

QCoro::Task<> DettaglioAnnoContabilePage::apriEditor()
{
    tk::Guardia g(this);
    const QVariant v =
        co_await tk::Navigatore::di(this)->push(new EditorMovimentoPage(m_anno->value("id_anno", qint64(0))));
    TK_ESCI_SE_CHIUSA(g);
    if (v.toBool())
        caricaDati();
}

// ---- opening balances ------------------------------------------------------------

QCoro::Task<> DettaglioAnnoContabilePage::mostraDialogModificaSaldi()
{
    tk::Guardia g(this);
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Modifica Saldi Iniziali")});
    d->setObjectName(QStringLiteral("dialogoSaldi"));
    d->contenuto()->addWidget(tk::etichetta(QStringLiteral("Modifica le cifre di partenza di questo esercizio:")));
    auto *cassa = new tk::CampoTesto(QStringLiteral("Cassa Iniziale (€)"));
    auto *banca = new tk::CampoTesto(QStringLiteral("Banca Iniziale (€)"));
    cassa->setObjectName(QStringLiteral("cassaIniziale"));
    banca->setObjectName(QStringLiteral("bancaIniziale"));
    // The fields start from the year's stored balances, or "0" when a key is missing from the map.
    const auto grezzo = [this](const char *k) {
        return m_anno->contains(k) ? Importo::testoCampo((*m_anno)[k]) : QStringLiteral("0");
    };
    cassa->impostaTesto(grezzo("saldo_iniziale_cassa"));
    banca->impostaTesto(grezzo("saldo_iniziale_telematico"));
    d->contenuto()->addWidget(cassa);
    d->contenuto()->addWidget(banca);
    // This is shared with the Salva action. It stays empty when the dialog closes any other way,
    // and it holds both amounts only when both parse.
    auto valori = std::make_shared<std::optional<std::pair<Importo, Importo>>>();
    d->aggiungiAzione(QStringLiteral("Annulla"));
    d->aggiungiAzione(QStringLiteral("Salva"), tk::Dialogo::Ruolo::Primaria, [=, this] {
        const tk::Esito<Importo> c = Importo::leggiModulo(cassa->testo()), b = Importo::leggiModulo(banca->testo());
        if (!c || !b) {
            // The error shown is cassa's when cassa fails, and banca's otherwise.
            tk::BarraMessaggio::mostra(this, {.testo = (c ? b : c).errore(), .tipo = tk::TipoMessaggio::Avviso});
            return;
        }
        *valori = std::pair{*c, *b};
        d->chiudi(true);
    });
    co_await d->mostra(this);
    TK_ESCI_SE_CHIUSA(g);
    if (!*valori)
        co_return;
    const auto [c, b] = **valori;
    // The movements tab waits while the write is in flight. On failure the wait is lifted below;
    // on success caricaDati follows.
    m_movimenti->impostaAttesa(true);
    // Anything but "ok" leaves the server's balances, and so the year's, as they were.
    auto invio = inviaScrittura(this, {.comando = Comando(QStringLiteral("modifica_saldi_iniziali"))
                                                  << m_anno->value("id_anno", qint64(0)) << c.comando() << b.comando(),
                                       .cosa = QStringLiteral("modifica saldi iniziali"),
                                       .successo = QStringLiteral("Saldi iniziali aggiornati!"),
                                       .rifiuto = QStringLiteral("Errore durante il salvataggio."),
                                       .atteso = QStringLiteral("ok")});
    const Scrittura r = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    if (!r) {
        m_movimenti->impostaAttesa(false);
        co_return;
    }
    (*m_anno)["saldo_iniziale_cassa"] = double(c.centesimi()) / 100.0;
    (*m_anno)["saldo_iniziale_telematico"] = double(b.centesimi()) / 100.0;
    caricaDati();
}
