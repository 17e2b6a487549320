/*
 * Shows the competitions that one national-calendar search returned, as month headings followed by
 * one card per competition. At set-up it downloads `url`; prepara then runs on a worker, where it
 * decodes the reply, sorts it by date and builds the rows. Back on the GUI thread, mostraRisposta
 * stores the competitions and the rows together and rebuilds the page. costruisci shows one of
 * three states: a spinner while loading, an empty-result message, or the list. A card's key is its
 * index in m_gareFuture, and apriGara uses it to open the detail. A quick search also queues one
 * animated scroll to the current month's heading.
 */
#include "gare_regione_page.h"

#include "competizioni.h"
#include "dettaglio_gara_page.h"
#include "gestore_rete.h"

#include "toolkit/animazione.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/guardia.h"
#include "toolkit/lavori.h"
#include "toolkit/navigatore.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Competizioni;

namespace {

// What the worker hands over: the sorted competitions and their rows.
struct Elenco {
    // Sorted competitions, in the order the cards are keyed.
    std::vector<Json> gare;
    std::vector<tk::Scheda> righe;
    // Index into `gare` of the first competition at or after the current month, as returned by
    // ordina.
    int indiceMeseCorrente = -1;
    // Model row of that competition's month heading, set only for a quick search; -1 otherwise.
    int rigaMeseCorrente = -1;
};

// Headings (month and year) before the first competition of each month, then a
// card per competition (type tile, place, "data • tipo", chevron).
Elenco prepara(const QString &testo, bool ricercaRapida)
{
    Elenco e;
    // A reply that cannot be read (nullopt) falls back to an empty list, so it ends in the same
    // "no competitions" state as an empty reply.
    e.gare = GareRegionePage::leggiRisposta(testo).value_or(std::vector<Json>());
    e.indiceMeseCorrente = GareRegionePage::ordina(e.gare);
    // At most one heading precedes each card, so twice the count is enough room.
    e.righe.reserve(e.gare.size() * 2);
    QDate precedente;
    for (size_t i = 0; i < e.gare.size(); ++i) {
        const Json &g = e.gare[i];
        const QDate d = GareRegionePage::dataDaTesto(json::testo(g, "data")).date();
        // A heading goes before index 0 and wherever month or year changes. Example: with
        // competitions in April, May and May, headings are emitted before indices 0 and 1 only.
        if (i == 0 || d.month() != precedente.month() || d.year() != precedente.year()) {
            // In sorted order, the competition ordina found is always preceded by one from an
            // earlier month, so it always opens a heading and this row is recorded.
            if (ricercaRapida && int(i) == e.indiceMeseCorrente)
                e.rigaMeseCorrente = int(e.righe.size());
            e.righe.push_back({.tipo = tk::Scheda::Tipo::Intestazione,
                               .titolo = nomeMese(d.month()) + ' ' + QString::number(d.year())});
        }
        precedente = d;
        // The key is the sorted index, which apriGara reads back. Heading rows carry no key.
        e.righe.push_back({.chiave = int(i),
                           .titolo = luogoBreve(json::testo(g, "luogo")),
                           .dimensioneTitolo = 16,
                           .righe = {{.testo = json::testo(g, "data") + QStringLiteral(" • ") + json::testo(g, "tipo"),
                                      .dimensione = 13}},
                           .icona = getIconaGara(json::testo(g, "tipo")),
                           .forma = tk::Scheda::Forma::Tessera,
                           .pulsanti = {{.tipo = tk::PulsanteScheda::Tipo::Chevron}}});
    }
    return e;
}

} // namespace

// The view and its fixed model are created here, and the model is parented to the view. Opening a
// card forwards the row's key to apriGara.
GareRegionePage::GareRegionePage(std::optional<QString> nomeRegione_, QString url_, std::optional<QString> titoloPagina_,
                                 bool ricercaRapida_, bool daLite_, QWidget *genitore)
    : tk::Pagina(genitore)
    , nomeRegione(std::move(nomeRegione_))
    , url(std::move(url_))
    , titoloPagina(std::move(titoloPagina_))
    , ricercaRapida(ricercaRapida_)
    , daLite(daLite_)
{
    setObjectName(QStringLiteral("GareRegionePage"));
    m_vista = conserva(new tk::ElencoSchede);
    m_vista->setObjectName(QStringLiteral("elencoGareRegione"));
    m_modello = new tk::ModelloSchedeFisse(m_vista);
    m_vista->impostaModello(m_modello);
    connect(m_vista, &tk::ElencoSchede::aperta, this,
            [this](const QModelIndex &i) { apriGara(i.data(tk::ModelloSchede::RuoloChiave).toInt()); });
}

GareRegionePage::~GareRegionePage() = default;

QString GareRegionePage::titolo() const
{
    // An explicit page title wins. Otherwise the title is "Gare " followed by the region name, or
    // nothing after it when that is absent too.
    return titoloPagina ? *titoloPagina : QStringLiteral("Gare ") + nomeRegione.value_or(QString());
}

QDateTime GareRegionePage::dataDaTesto(const QString &testo) { return estraiData(testo, Variante::Dettaglio); }

// An empty text returns an empty list rather than nullopt. GestoreRete::scaricaTesto gives "" on
// any network error, so a failed download shows "no competitions".
std::optional<std::vector<Json>> GareRegionePage::leggiRisposta(const QString &testo)
{
    std::vector<Json> out;
    if (testo.isEmpty())
        return out;
    const tk::Esito<Json> r = json::leggi(testo);
    if (!r)
        return std::nullopt;
    // Valid JSON without a "gare" array is an empty result, not a failure.
    if (!r->is_object() || !r->contains("gare") || !(*r)["gare"].is_array())
        return out;
    // Missing keys become null Json values instead of being left out.
    const auto valore = [](const Json &o, const char *k) { return o.contains(k) ? o[k] : Json(); };
    for (const Json &e : (*r)["gare"]) {
        // A single non-object element rejects the whole reply, and the maps already built are
        // discarded.
        if (!e.is_object())
            return std::nullopt;
        // Server keys are renamed (localita becomes luogo, tipologia becomes tipo). Every record
        // also gets turni = 1 and a one-element partecipi list.
        Json g = Json::object();
        g["data"] = valore(e, "data");
        g["luogo"] = valore(e, "localita");
        g["tipo"] = valore(e, "tipologia");
        g["codice"] = valore(e, "codice");
        g["societa"] = valore(e, "societa");
        g["turni"] = 1;
        g["partecipi"] = Json::array({""});
        out.push_back(std::move(g));
    }
    return out;
}

int GareRegionePage::ordina(std::vector<Json> &gare)
{
    // Each date is parsed once into a key paired with its original index, instead of being parsed
    // again on every comparison.
    std::vector<std::pair<QDateTime, size_t>> chiavi;
    chiavi.reserve(gare.size());
    for (size_t i = 0; i < gare.size(); ++i)
        chiavi.emplace_back(dataDaTesto(json::testo(gare[i], "data")), i);
    // stable_sort keeps the server's order for competitions on the same date.
    std::stable_sort(chiavi.begin(), chiavi.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<Json> ordinate;
    ordinate.reserve(gare.size());
    for (const auto &[d, i] : chiavi)
        ordinate.push_back(std::move(gare[i]));
    gare = std::move(ordinate);
    const QDate ora = adesso().date();
    // Only year and month are compared. With the clock in March, a February competition is skipped
    // and the first one in March or later is returned.
    for (size_t i = 0; i < chiavi.size(); ++i) {
        const QDate d = chiavi[i].first.date();
        if (d.year() > ora.year() || (d.year() == ora.year() && d.month() >= ora.month()))
            return int(i);
    }
    return -1;
}

void GareRegionePage::impostazione()
{
    scaricaGareRegione();
}

QCoro::Task<> GareRegionePage::scaricaGareRegione()
{
    // The guard spans the download await, so the page can be left while the request is in flight.
    tk::Guardia g(this);
    const QString indirizzo = url;
    const QString testo = co_await GestoreRete::scaricaTesto(indirizzo);
    TK_ESCI_SE_CHIUSA(g);
    auto mostra = mostraRisposta(testo);
    co_await mostra;
}

QCoro::Task<> GareRegionePage::mostraRisposta(QString testo)
{
    tk::Guardia g(this);
    // Set before the worker starts, so any rebuild in the meantime shows the spinner.
    m_caricamento = true;
    // The worker gets its own copies of the text and the flag and reads no member of the page.
    const bool rapida = ricercaRapida;
    auto lavoro = tk::inBackground([testo = std::move(testo), rapida] { return prepara(testo, rapida); });
    Elenco e = co_await lavoro;
    TK_ESCI_SE_CHIUSA(g);
    // Competitions and rows are replaced together, because the row keys index this vector.
    m_gareFuture = std::move(e.gare);
    m_indiceMeseCorrente = e.indiceMeseCorrente;
    // Holds a model row number (the heading), not a card key.
    m_chiaveMeseCorrente = e.rigaMeseCorrente;
    m_modello->imposta(std::move(e.righe));
    m_caricamento = false;
    ricostruisciOra();   // the list is sorted and headed as soon as it is known
}

QStringList GareRegionePage::intestazioni() const
{
    QStringList out;
    for (const tk::Scheda &r : m_modello->righe())
        if (r.tipo == tk::Scheda::Tipo::Intestazione)
            out << r.titolo;
    return out;
}

void GareRegionePage::apriGara(int indice)
{
    // Keys outside the stored range are ignored.
    if (indice >= 0 && size_t(indice) < m_gareFuture.size())
        tk::Navigatore::di(this)->push(new DettaglioGaraPage(m_gareFuture[size_t(indice)], daLite));
}

void GareRegionePage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(titolo());
    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    // The view stays hidden in the spinner and empty states, since it is not added to the layout
    // then.
    if (m_caricamento) {
        m_vista->hide();
        col->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignCenter);
        return;
    }
    if (m_gareFuture.empty()) {
        m_vista->hide();
        auto *l = tk::etichetta(QStringLiteral("Nessuna gara trovata per questi criteri."),
                                {.stile = tk::StileTesto::Grassetto, .allineamento = Qt::AlignCenter});
        l->setObjectName(QStringLiteral("nessunaGaraTrovata"));
        col->addWidget(l);
        return;
    }
    m_vista->show();
    col->addWidget(m_vista, 1);
    // The scroll runs once per page. It is queued through the event loop so that it runs after
    // costruisci has put the view into the layout.
    if (ricercaRapida && !m_scrollEseguito && m_indiceMeseCorrente != -1) {
        m_scrollEseguito = true;
        QTimer::singleShot(0, this, [this] { eseguiScrollAlMeseCorrente(); });
    }
}

void GareRegionePage::eseguiScrollAlMeseCorrente()
{
    const int riga = m_chiaveMeseCorrente;
    // -1 (no quick search or no current month) or a row past the model end leaves the position
    // unchanged.
    if (riga < 0 || riga >= m_modello->rowCount())
        return;
    m_meseScorso = m_modello->righe()[size_t(riga)].titolo;
    QScrollBar *barra = m_vista->verticalScrollBar();
    const QModelIndex i = m_modello->index(riga);
    // The target is the current offset plus the heading's top in the viewport, capped at the
    // scroll maximum. Example: value 100, top 400, maximum 350 gives 350.
    const int obiettivo = std::min(barra->maximum(), barra->value() + m_vista->visualRect(i).top());
    // The animation is kept in a member so it outlives this call for its 600 ms. Assigning a new
    // one destroys the previous one.
    m_scrollController = std::make_unique<tk::Animazione>(m_vista, [barra](double v) { barra->setValue(int(v)); });
    m_scrollController->avvia({.da = double(barra->value()), .a = double(obiettivo),
                          .durata = std::chrono::milliseconds(600), .curva = QEasingCurve::InOutQuad});
}
