/*
 * Loads and shows the user's fee summary or loan list. A static Tipo for each kind names the
 * command, the object names, the empty text and the row builder. azzera starts a new generation
 * and marks loading; carica fetches the list and emits cambiato. costruisci then returns a spinner
 * card, an empty card or one expandable section per row. Each section's open state is remembered
 * across rebuilds.
 */
#include "riepilogo_personale.h"

#include "Contabilita/importo.h"
#include "comando.h"
#include "dati_globali.h"
#include "formati.h"

#include "toolkit/card.h"
#include "toolkit/guardia.h"
#include "toolkit/pagina.h"
#include "toolkit/sezione_espandibile.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <optional>

namespace {

// The list of a loading command; nullopt for "no", "", "[]", a failure or a reply
// that is not a JSON list.
QCoro::Task<std::optional<Json>> caricaLista(Comando comando)
{
    QCoro::Task<tk::Esito<Json>> invio = chiediElenco(std::move(comando));
    tk::Esito<Json> lista = co_await invio;
    // Every failure of chiediElenco collapses to nullopt, which carica treats as no rows.
    if (!lista)
        co_return std::nullopt;
    co_return std::move(*lista);
}

// A label at the left and a value at the right.
QHBoxLayout *rigaValore(QWidget *sinistra, QWidget *destra)
{
    auto *r = new QHBoxLayout;
    r->setContentsMargins(0, 0, 0, 0);
    // The label takes all the stretch, so the value keeps its own width at the right edge.
    r->addWidget(sinistra, 1);
    r->addWidget(destra, 0, Qt::AlignRight | Qt::AlignVCenter);
    return r;
}

QLabel *valore(const QString &testo, bool grassetto = false, std::optional<tk::Ruolo> colore = std::nullopt)
{
    return tk::etichetta(testo, {.grassetto = grassetto, .colore = colore, .aCapo = false});
}

const Json &oggettoOVuoto(const Json &v)
{
    // The static keeps the returned reference valid. A row that is not an object, null included,
    // is read as an object with no fields.
    static const Json vuoto = Json::object();
    return v.is_object() ? v : vuoto;
}

QWidget *cardSezione(QWidget *contenuto)
{
    auto *card = new tk::Card;
    // A label takes the card's width and centres its own text: an aligned wrapping label
    // would get a narrow width and one line's height, and lose its other lines.
    if (qobject_cast<QLabel *>(contenuto))
        card->colonna()->addWidget(contenuto);
    else
        card->colonna()->addWidget(contenuto, 0, Qt::AlignHCenter);
    return card;
}

} // namespace

RiepilogoPersonale *RiepilogoPersonale::quote(tk::Pagina *pagina)
{
    static const Tipo tipo{.comando = QStringLiteral("get_riepilogo_contabile_utente"),
                           .nomeElenco = QStringLiteral("quote"),
                           .nomeCaricamento = QStringLiteral("quoteInCaricamento"),
                           .nomeVuoto = QStringLiteral("quoteVuote"),
                           .testoVuoto = QStringLiteral("Nessuna quota registrata a tuo nome."),
                           .chiave = QStringLiteral("quota_"),
                           .sezione = &RiepilogoPersonale::costruisciQuota};
    return new RiepilogoPersonale(tipo, pagina);
}

RiepilogoPersonale *RiepilogoPersonale::prestiti(tk::Pagina *pagina)
{
    static const Tipo tipo{.comando = QStringLiteral("get_prestiti_utente"),
                           .nomeElenco = QStringLiteral("prestiti"),
                           .nomeCaricamento = QStringLiteral("prestitiInCaricamento"),
                           .nomeVuoto = QStringLiteral("prestitiVuoti"),
                           .testoVuoto = QStringLiteral("Nessun materiale in prestito."),
                           .chiave = QStringLiteral("prestito_"),
                           .sezione = &RiepilogoPersonale::costruisciPrestito};
    return new RiepilogoPersonale(tipo, pagina);
}

// Parented to the page, so Qt deletes it together with the page.
RiepilogoPersonale::RiepilogoPersonale(const Tipo &tipo, tk::Pagina *pagina)
    : QObject(pagina)
    , m_tipo(tipo)
    , m_pagina(pagina)
{
}

QLabel *RiepilogoPersonale::intestazione(const QString &testo)
{
    return tk::etichetta(testo, {.stile = tk::StileTesto::Grassetto, .colore = tk::Ruolo::TestoSecondario});
}

void RiepilogoPersonale::azzera()
{
    // Bumping the generation makes any carica still awaiting its reply discard that reply when it
    // arrives.
    ++m_generazione;
    m_righe = Json::array();
    m_caricamento = true;
}

QCoro::Task<> RiepilogoPersonale::carica()
{
    tk::Guardia g(m_pagina);
    // The generation is read before the await. If azzera ran meanwhile, the values differ at the
    // check below and this older reply is dropped, so overlapping loads never install a stale
    // list.
    const int generazione = m_generazione;
    QCoro::Task<std::optional<Json>> lettura = caricaLista(Comando(m_tipo.comando));
    std::optional<Json> lista = co_await lettura;
    TK_ESCI_SE_CHIUSA(g);
    if (generazione != m_generazione)
        co_return;
    // On failure m_righe stays the empty array set by azzera, and loading still ends, so the empty
    // card replaces the spinner.
    if (lista)
        m_righe = std::move(*lista);
    m_caricamento = false;
    emit cambiato();
}

QWidget *RiepilogoPersonale::costruisci()
{
    if (m_caricamento) {
        QWidget *c = cardSezione(new tk::IndicatoreProgresso(32));
        c->setObjectName(m_tipo.nomeCaricamento);
        return c;
    }
    // A reply that is not an array, or an empty one, gives the card named nomeVuoto with the
    // kind's empty text.
    if (!m_righe.is_array() || m_righe.empty()) {
        QWidget *c = cardSezione(tk::etichetta(m_tipo.testoVuoto, {.corsivo = true, .allineamento = Qt::AlignCenter}));
        c->setObjectName(m_tipo.nomeVuoto);
        return c;
    }
    auto *blocco = new QWidget;
    blocco->setObjectName(m_tipo.nomeElenco);
    auto *l = new QVBoxLayout(blocco);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(tk::tema().spaziatura / 2);
    for (size_t i = 0; i < m_righe.size(); ++i) {
        // The open state is keyed by kind prefix and row index, for example "quota_2". It
        // therefore follows the position in the list, not the row's content.
        const QString chiave = m_tipo.chiave + QString::number(i);
        tk::SezioneEspandibile *s = m_tipo.sezione(oggettoOVuoto(m_righe[i]), m_aperte.value(chiave, false));
        // Writing back into m_aperte lets the next costruisci reopen the same sections after a
        // reload.
        connect(s, &tk::SezioneEspandibile::apertaCambiata, this, [this, chiave](bool a) { m_aperte[chiave] = a; });
        l->addWidget(s);
    }
    return blocco;
}

tk::SezioneEspandibile *RiepilogoPersonale::costruisciQuota(const RiepilogoQuote &riga, bool aperta)
{
    const tk::Tema &t = tk::tema();
    const Importo dovuto = Importo::daJson(riga, "totale_dovuto");
    const Importo pagato = Importo::daJson(riga, "totale_pagato");
    // The debt is what is still owed: dovuto 150 and pagato 100 give 50, shown as "Da saldare: "
    // followed by its semplice text. A debt not above a default-made Importo shows "Quota saldata"
    // with the check icon.
    const Importo debito = dovuto - pagato;
    const bool saldata = debito <= Importo();
    const tk::Ruolo colore = saldata ? tk::Ruolo::TestoSuccesso : tk::Ruolo::TestoAvviso;
    auto *sotto = tk::etichetta(saldata ? QStringLiteral("Quota saldata") : QStringLiteral("Da saldare: ") + debito.semplice(),
                                {.stile = tk::StileTesto::Grassetto, .colore = colore});
    sotto->setObjectName(QStringLiteral("statoQuota"));
    auto *s = new tk::SezioneEspandibile({.titolo = json::testoOppureValore(riga, "nome_anno"),
                                          .icona = saldata ? QStringLiteral("check_circle") : QStringLiteral("warning"),
                                          .coloreIcona = t.colore(colore),
                                          .sottotitolo = sotto,
                                          .aperta = aperta});
    s->setObjectName(QStringLiteral("cardQuota"));
    QVBoxLayout *c = s->contenuto();
    c->addWidget(intestazione(QStringLiteral("Dettaglio Voci:")));
    const Json &dettagli = json::lista(riga, "dettagli");
    for (const Json &voce : dettagli) {
        // Each detail entry passes through oggettoOVuoto, so an entry that is not an object still
        // produces a row, read as an object with no fields.
        const Json &v = oggettoOVuoto(voce);
        c->addLayout(rigaValore(tk::etichetta(QStringLiteral("• ") + json::testoOppureValore(v, "nome_quota")),
                                valore(Importo::daJson(v, "importo").semplice())));
    }
    c->addWidget(tk::divisore());
    // The totals come from the row's own fields, not from adding up the detail lines, so the two
    // can disagree.
    c->addLayout(rigaValore(tk::etichetta(QStringLiteral("Totale Dovuto:")), valore(dovuto.semplice(), true)));
    c->addLayout(rigaValore(tk::etichetta(QStringLiteral("Totale Versato:")),
                            valore(pagato.semplice(), true, tk::Ruolo::TestoSuccesso)));
    return s;
}

tk::SezioneEspandibile *RiepilogoPersonale::costruisciPrestito(const Json &p, bool aperta)
{
    const tk::Tema &t = tk::tema();
    auto *sotto = tk::etichetta(QStringLiteral("Quantità: ") + json::testoOppureValore(p, "quantita_prestata"),
                                {.stile = tk::StileTesto::Grassetto, .colore = tk::Ruolo::TestoInfo});
    auto *s = new tk::SezioneEspandibile({.titolo = json::testoOppureValore(p, "nome_articolo"),
                                          .icona = QStringLiteral("inventory_2"),
                                          .coloreIcona = t.colore(tk::Ruolo::TestoInfo),
                                          .sottotitolo = sotto,
                                          .aperta = aperta});
    s->setObjectName(QStringLiteral("cardPrestito"));
    QVBoxLayout *c = s->contenuto();
    c->addLayout(rigaValore(tk::etichetta(QStringLiteral("Codice Univoco:")),
                            valore(json::testoOppureValore(p, "codice_univoco"), true)));
    c->addLayout(rigaValore(tk::etichetta(QStringLiteral("In prestito dal:")),
                            valore(formattaDataIt(json::testoOppureValore(p, "data_prestito")))));
    const QString scadenza = json::testoOppureValore(p, "data_scadenza");
    auto *testoScadenza = valore(formattaDataIt(scadenza), true,
                                 dataAssente(scadenza) ? tk::Ruolo::TestoSecondario : tk::Ruolo::TestoAvviso);
    testoScadenza->setObjectName(QStringLiteral("scadenzaPrestito"));
    c->addLayout(rigaValore(tk::etichetta(QStringLiteral("Scadenza:")), testoScadenza));
    return s;
}
