/*
 * Runs the warehouse administration page with two tabs. The inventory tab is backed by a model
 * that builds each item's card only when a row is painted or read. The loans tab is built the
 * first time it is shown and offers a text search and a status filter. caricaDati fetches
 * "get_inventario", then parses and sorts the reply on a worker and shows it. Only if that
 * succeeded does it fetch "get_prestiti_magazzino", turning each loan on a worker into a
 * precomputed row: card, lowercase names and open flag. Filtering then works only on these rows.
 * Row buttons open the loan and return dialogs, which send through inviaModifica; that call
 * reloads whatever the outcome. A listener on Cambiamenti::magazzino, added in impostazione and
 * removed in eliminazione, reloads on any warehouse change. After each reload, an open detail page
 * or loan dialog whose item is gone gets closed.
 */
#include "admin/gestione_magazzino_page.h"

#include "admin/dettaglio_articolo_magazzino_page.h"
#include "admin/editor_articolo_magazzino_page.h"
#include "cambiamenti.h"
#include "comando.h"
#include "dati_globali.h"
#include "eliminato_altrove.h"
#include "formati.h"
#include "riga_tessera.h"
#include "scelta_arciere.h"
#include "scrittura.h"
#include "toolkit/ritorno_fuoco.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/campo_testo.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/disposizione.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/lavori.h"
#include "toolkit/memoria.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/pulsanti.h"
#include "toolkit/scelta_data.h"
#include "toolkit/schede.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// An id, a code or a quantity as text: numbers without exponent.
QString testoValore(const Json &o, const char *chiave)
{
    // A non-object or a missing key gives an empty string.
    if (!o.is_object() || !o.contains(chiave))
        return {};
    const Json &v = o[chiave];
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    if (v.is_number_unsigned())
        return QString::number(v.get<quint64>());
    // Floats print with no decimals, rounded: 12.0 gives "12" and 12.6 gives "13".
    if (v.is_number_float())
        return QString::number(v.get<double>(), 'f', 0);
    // Strings and any other type go through json::qstr.
    return json::qstr(v);
}

// A missing key counts as 0 through the default passed to json::numero.
qint64 intero(const Json &o, const char *chiave)
{
    return qint64(json::numero(o, chiave, 0));
}

// Free units are total minus lent: 5 total and 2 lent give 3. Inconsistent data can give a
// negative value, which callers treat like 0.
qint64 liberi(const Json &articolo)
{
    return intero(articolo, "quantita_totale") - intero(articolo, "quantita_in_prestito");
}

// A loan is open when it has no return date or the return date is null.
bool aperto(const Json &prestito)
{
    return !prestito.contains("data_restituzione") || prestito["data_restituzione"].is_null();
}

// The field as a whole number; not one counts as 0.
qint64 quantitaLetta(const QString &testo)
{
    bool ok = false;
    const qint64 v = testo.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// Plain text, so names containing markup characters are shown literally instead of being rendered
// as rich text.
QLabel *testo(const QString &t, tk::OpzioniEtichetta o = {})
{
    auto *l = tk::etichetta(t, o);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// An empty reply (the server's "no" or "") is an empty list; anything else must be one.
// The reply's bytes are freed before the list is built.
std::optional<Json> lista(QByteArray &&utf8, QString &errore)
{
    if (utf8.isEmpty())
        return Json::array();
    tk::Esito<Json> l = json::leggi(utf8, json::Atteso::Lista);
    utf8 = QByteArray();
    // On a parse failure the message goes to the caller's out-parameter and nullopt is returned.
    // On success, errore is left untouched.
    if (!l) {
        errore = l.errore();
        return std::nullopt;
    }
    return std::move(*l);
}

// The items by name, then by code, numbers within them as numbers ("Arco 9" before "Arco 10").
Json inOrdineNaturale(Json articoli)
{
    // Keys are read once per item so the comparator does not reparse JSON on each comparison. The
    // index records where the item sits in the input.
    struct Chiave
    {
        QString nome, codice;
        size_t indice;
    };
    std::vector<Chiave> chiavi;
    chiavi.reserve(articoli.size());
    for (size_t i = 0; i < articoli.size(); ++i)
        chiavi.push_back({json::testo(articoli[i], "nome"), testoValore(articoli[i], "codice_univoco"), i});
    // A stable sort, so items with the same name and code keep the server's order.
    std::stable_sort(chiavi.begin(), chiavi.end(), [](const Chiave &a, const Chiave &b) {
        const int n = confrontoNaturale(a.nome, b.nome);
        return n != 0 ? n < 0 : confrontoNaturale(a.codice, b.codice) < 0;
    });
    Json ordinati = Json::array();
    for (const Chiave &c : chiavi)
        ordinati.push_back(std::move(articoli[c.indice]));
    return ordinati;
}

// The card key is the row index, which the page later uses to find the item in inventario(). With
// no free unit (for example 4 total, 4 lent, giving "Disponibili: 0 su 4") the icon turns negative
// and Presta is disabled.
tk::Scheda schedaArticolo(const Json &a, int indice)
{
    const qint64 free = liberi(a);
    const QString categoria = json::testo(a, "nome_categoria");
    return {.chiave = indice,
            .titolo = QStringLiteral("%1 (Cod: %2)").arg(json::testo(a, "nome"), testoValore(a, "codice_univoco")),
            .righe = {{.testo = QStringLiteral("Categoria: ") + (categoria.isEmpty() ? QStringLiteral("N/A") : categoria)},
                      {.testo = QStringLiteral("Disponibili: %1 su %2").arg(free).arg(intero(a, "quantita_totale"))}},
            .icona = free < 1 ? QStringLiteral("cancel") : QStringLiteral("check_circle"),
            .forma = tk::Scheda::Forma::Icona,
            .coloreIcona = free < 1 ? tk::tema().statoNegativo : tk::tema().statoPositivo,
            .pulsanti = {{.id = QStringLiteral("presta"), .tipo = tk::PulsanteScheda::Tipo::Tonale,
                          .testo = QStringLiteral("Presta"), .abilitato = free >= 1}}};
}

// An open loan shows its due date and a tonal "Ritira" button; a closed one shows the return date
// and a coloured "Chiuso" marker instead. The key is the loan's index in the full unfiltered list,
// so a filtered row still maps to the right loan in m_prestiti. The card itself is not clickable.
tk::Scheda schedaPrestito(const Json &p, int indice)
{
    const bool inCorso = aperto(p);
    tk::PulsanteScheda fine = inCorso ? tk::PulsanteScheda{.id = QStringLiteral("ritira"),
                                                           .tipo = tk::PulsanteScheda::Tipo::Tonale,
                                                           .testo = QStringLiteral("Ritira")}
                                      : tk::PulsanteScheda{.id = QStringLiteral("chiuso"),
                                                           .tipo = tk::PulsanteScheda::Tipo::Valore,
                                                           .testo = QStringLiteral("Chiuso"), .colore = tk::tema().statoPositivo};
    return {.chiave = indice,
            .titolo = QStringLiteral("%1 -> %2").arg(json::testo(p, "nome_arciere"), json::testo(p, "nome_articolo")),
            .righe = {{.testo = QStringLiteral("Qta: %1 | Prestato il: %2")
                                    .arg(testoValore(p, "quantita_prestata"),
                                         formattaDataIt(json::qstr(p.value("data_prestito", Json()))))},
                      {.testo = inCorso ? QStringLiteral("Scadenza: ") + formattaDataIt(json::qstr(p.value("data_scadenza", Json())))
                                        : QStringLiteral("Restituito il: ")
                                              + formattaDataIt(json::qstr(p.value("data_restituzione", Json())))}},
            .icona = inCorso ? QStringLiteral("timer") : QStringLiteral("done_all"),
            .forma = tk::Scheda::Forma::Icona,
            .coloreIcona = inCorso ? tk::tema().statoInCorso : tk::tema().statoPositivo,
            .pulsanti = {std::move(fine)},
            .cliccabile = false};
}

// Both lists use uniform row heights and leave room at the bottom for the floating button.
tk::ElencoSchede *elenco(const QString &nome)
{
    auto *e = new tk::ElencoSchede;
    e->setObjectName(nome);
    e->impostaAltezzeUniformi(true);
    e->impostaSpazioPulsanteFlottante(true);   // "Nuovo Articolo" stands on both tabs
    return e;
}

// Starts hidden; costruisciInventario and costruisciPrestiti decide when each empty label shows.
QLabel *vuoto(const QString &t)
{
    auto *l = tk::etichetta(t, {.stile = tk::StileTesto::Piccolo, .allineamento = Qt::AlignCenter});
    l->hide();
    return l;
}

} // namespace

// The items, whole (the detail page and the loan dialog take them), and their rows,
// made when a row is painted or read (the list measures only its first row): no
// card is kept per item.
class GestioneMagazzinoPage::ModelloArticoli : public tk::ModelloSchede
{
public:
    using tk::ModelloSchede::ModelloSchede;
    const Json &articoli() const { return m_articoli; }
    // Resetting around the swap makes attached views drop their rows before the JSON they index
    // changes.
    void imposta(Json articoli)
    {
        beginResetModel();
        m_articoli = std::move(articoli);
        endResetModel();
    }
    // A flat list: any valid parent has no children.
    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : int(m_articoli.size()); }
    // Each card is rebuilt on request from the stored item, with the row as its key.
    tk::Scheda scheda(int riga) const override { return schedaArticolo(m_articoli[size_t(riga)], riga); }

private:
    Json m_articoli = Json::array();
};

// The model's array is the only stored copy of the inventory.
const Json &GestioneMagazzinoPage::inventario() const
{
    return m_modelloInventario->articoli();
}

GestioneMagazzinoPage::GestioneMagazzinoPage(QWidget *genitore)
    : tk::Pagina(genitore)
{
    setObjectName(QStringLiteral("GestioneMagazzinoPage"));
    // Children of the page until their tab first shows them: a tab never opened goes with it.
    m_tabInventario = new QWidget(this);
    m_tabInventario->hide();
    auto *colI = new QVBoxLayout(m_tabInventario);
    colI->setContentsMargins(0, 0, 0, 0);
    m_elencoInventario = elenco(QStringLiteral("elencoInventario"));
    m_modelloInventario = new ModelloArticoli(m_elencoInventario);
    m_elencoInventario->impostaModello(m_modelloInventario);
    // The key is bounds-checked against the current inventory because a reload may have shortened
    // the list since the row was painted.
    connect(m_elencoInventario, &tk::ElencoSchede::aperta, this, [this](const QModelIndex &i) {
        const int k = i.data(tk::ModelloSchede::RuoloChiave).toInt();
        if (k >= 0 && size_t(k) < inventario().size())
            apriDettaglio(inventario()[size_t(k)]);
    });
    // Only the "presta" button is handled on inventory cards.
    connect(m_elencoInventario, &tk::ElencoSchede::pulsantePremuto, this, [this](const QModelIndex &i, const QString &id) {
        const int k = i.data(tk::ModelloSchede::RuoloChiave).toInt();
        if (id == QLatin1String("presta") && k >= 0 && size_t(k) < inventario().size())
            mostraDialogPrestito(inventario()[size_t(k)]);
    });
    colI->addWidget(m_elencoInventario, 1);
    m_vuotoInventario = vuoto(QStringLiteral("Nessun articolo in magazzino."));
    colI->addWidget(m_vuotoInventario, 1);

    // The inventory tab hands over its prebuilt widget, while the loans tab goes through
    // tabPrestiti, which builds it only once.
    m_schede = conserva(new tk::Schede(tk::Schede::Stile::SuBarraTitolo));
    m_schede->setObjectName(QStringLiteral("schedeMagazzino"));
    m_schede->aggiungi(QStringLiteral("Inventario"), [this] { return m_tabInventario; });
    m_schede->aggiungi(QStringLiteral("Prestiti & Storico"), [this] { return tabPrestiti(); });
    m_attesa = conserva(new tk::IndicatoreProgresso);
    m_attesa->setObjectName(QStringLiteral("attesaMagazzino"));
    // Applies the empty state of the still-empty model before the first load.
    costruisciInventario();
}

// The loans tab, built when it is first shown: the inventory's first frame does not wait for it.
QWidget *GestioneMagazzinoPage::tabPrestiti()
{
    // Later calls return the same widget.
    if (m_tabPrestiti)
        return m_tabPrestiti;
    m_tabPrestiti = new QWidget(this);
    m_tabPrestiti->hide();
    auto *colP = new QVBoxLayout(m_tabPrestiti);
    colP->setContentsMargins(0, 8, 0, 0);
    auto *testa = new tk::ColonnaCentrata(tk::tema().larghezzaColonna);
    testa->layout()->setContentsMargins(tk::tema().margine, 0, tk::tema().margine, 0);   // as the cards' sides
    auto *riga = new QHBoxLayout;
    auto *cerca = new tk::CampoTesto;
    cerca->setObjectName(QStringLiteral("cercaPrestiti"));
    cerca->impostaSuggerimento(QStringLiteral("Cerca..."));
    cerca->editor()->addAction(tk::icona(QStringLiteral("search")), QLineEdit::LeadingPosition);
    // Every keystroke refilters the stored rows; nothing is asked of the server.
    connect(cerca->editor(), &QLineEdit::textChanged, this, [this](const QString &t) {
        m_ricerca = t;
        costruisciPrestiti();
    });
    riga->addWidget(cerca, 1);
    auto *filtro = new QComboBox;
    filtro->setObjectName(QStringLiteral("filtroStato"));
    filtro->addItems({QStringLiteral("Tutti"), QStringLiteral("In Corso"), QStringLiteral("Restituiti")});
    // costruisciPrestiti compares the filter's text literally, so these item texts must stay "In
    // Corso" and "Restituiti".
    connect(filtro, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        m_filtroStato = t;
        costruisciPrestiti();
    });
    riga->addWidget(filtro);
    testa->colonna()->addLayout(riga);
    colP->addWidget(testa);
    m_elencoPrestiti = elenco(QStringLiteral("elencoPrestiti"));
    m_modelloPrestiti = new tk::ModelloSchedeFisse(m_elencoPrestiti);
    m_elencoPrestiti->impostaModello(m_modelloPrestiti);
    // The key indexes the full loan list and is checked against its current size.
    connect(m_elencoPrestiti, &tk::ElencoSchede::pulsantePremuto, this, [this](const QModelIndex &i, const QString &id) {
        const int k = i.data(tk::ModelloSchede::RuoloChiave).toInt();
        if (id == QLatin1String("ritira") && k >= 0 && size_t(k) < m_prestiti.size())
            mostraDialogRestituzione(m_prestiti[size_t(k)]);
    });
    colP->addWidget(m_elencoPrestiti, 1);
    m_vuotoPrestiti = vuoto(QStringLiteral("Nessun prestito trovato."));
    colP->addWidget(m_vuotoPrestiti, 1);
    // Fills the new tab with any loans already loaded.
    costruisciPrestiti();
    return m_tabPrestiti;
}

void GestioneMagazzinoPage::impostazione()
{
    // The listener's handle is kept so that eliminazione can remove it; any warehouse change
    // triggers a full reload.
    m_ascolto = Cambiamenti::magazzino.aggiungiAscoltatore(this, [this] { caricaDati(); });
    caricaDati();
}

void GestioneMagazzinoPage::eliminazione()
{
    ContatoreOsservabile::rimuoviAscoltatore(m_ascolto);
}

void GestioneMagazzinoPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Gestione Magazzino"));
    // The floating button stays visible on both tabs.
    pulsanteFlottante()->imposta(QStringLiteral("add"), QStringLiteral("Nuovo Articolo"), [this] { apriEditor(); });
    pulsanteFlottante()->impostaEtichetta(QStringLiteral("Nuovo Articolo"));
    impostaPulsanteFlottanteVisibile(true);
    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_schede);
    // The spinner shares the column with the tabs; aggiornaAttesa moves the stretch between them.
    col->addWidget(m_attesa, 1, Qt::AlignCenter);
    aggiornaAttesa();
}

void GestioneMagazzinoPage::aggiornaAttesa()
{
    // One spinner stands in place of both tabs.
    m_attesa->setVisible(m_attesaInventario);
    // The tabs' view is hidden while the inventory loads.
    tk::RitornoFuoco::nascondiPerUnPo(m_schede->vista(), m_attesaInventario);
    // While waiting, the tabs get stretch 0 so the spinner takes the space, and they get 1
    // afterwards. Before costruisci has placed the tabs there is no parent layout, and this step
    // is skipped.
    if (auto *col = m_schede->parentWidget() ? qobject_cast<QVBoxLayout *>(m_schede->parentWidget()->layout()) : nullptr)
        col->setStretchFactor(m_schede, m_attesaInventario ? 0 : 1);
}

// ---- loading -------------------------------------------------------------------

GestioneMagazzinoPage::Letto GestioneMagazzinoPage::leggiInventario(QByteArray risposta)
{
    Letto l;
    l.lista = lista(std::move(risposta), l.errore);   // freed here, on the worker
    // The sorting also runs on the worker.
    if (l.lista)
        *l.lista = inOrdineNaturale(std::move(*l.lista));
    return l;
}

// Keeps the server's order and lowercases the names once, so filtering never repeats toLower per
// keystroke.
GestioneMagazzinoPage::Letto GestioneMagazzinoPage::leggiPrestiti(QByteArray risposta)
{
    Letto l;
    l.lista = lista(std::move(risposta), l.errore);
    if (!l.lista)
        return l;
    l.prestiti.reserve(l.lista->size());
    for (size_t i = 0; i < l.lista->size(); ++i) {
        const Json &p = (*l.lista)[i];
        l.prestiti.push_back({.scheda = schedaPrestito(p, int(i)),
                              .arciere = json::testo(p, "nome_arciere").toLower(),
                              .articolo = json::testo(p, "nome_articolo").toLower(),
                              .aperto = aperto(p)});
    }
    return l;
}

QCoro::Task<> GestioneMagazzinoPage::caricaDati()
{
    tk::Guardia g(this);
    m_caricamento = true;
    m_attesaInventario = true;
    aggiornaAttesa();
    QCoro::Task<tk::Esito<QByteArray>> invioInv = chiediUtf8(Comando(QStringLiteral("get_inventario")));
    tk::Esito<QByteArray> inv = co_await invioInv;
    TK_ESCI_SE_CHIUSA(g);
    // An empty result counts as success; its empty bytes become an empty list.
    const bool invOk = inv || nessunRisultato(inv);
    // Thousands of items: read on a worker, the spinner turning; the reply is handed over.
    auto lavoroInventario = tk::inBackground([t = inv ? std::move(*inv) : QByteArray()]() mutable {
        return leggiInventario(std::move(t));
    });
    Letto letto = co_await lavoroInventario;
    TK_ESCI_SE_CHIUSA(g);
    const bool inventarioLetto = invOk && letto.lista;
    if (inventarioLetto) {
        m_modelloInventario->imposta(std::move(*letto.lista));
        // Runs after the model holds the new list, so open pages are checked against fresh data.
        chiudiSeEliminato();
    } else {
        // The logged error comes from parsing when the request succeeded, and from the request
        // otherwise.
        tk::console(QStringLiteral("Errore caricamento inventario: ") + (invOk ? letto.errore : inv.errore()));
    }
    // The first tab's rows paint while the loans are asked for.
    m_attesaInventario = false;
    // Stays true only when the loans will be fetched next, which keeps the loans' empty label
    // hidden until they arrive. After a failed inventory read it is false.
    m_caricamento = inventarioLetto;
    costruisciInventario();
    costruisciPrestiti();
    aggiornaAttesa();
    // When the inventory failed, loans are not asked for and the previous loans stay shown.
    if (!inventarioLetto)
        co_return;
    QCoro::Task<tk::Esito<QByteArray>> invioPre = chiediUtf8(Comando(QStringLiteral("get_prestiti_magazzino")));
    tk::Esito<QByteArray> pre = co_await invioPre;
    TK_ESCI_SE_CHIUSA(g);
    const bool preOk = pre || nessunRisultato(pre);
    auto lavoroPrestiti = tk::inBackground([t = pre ? std::move(*pre) : QByteArray()]() mutable {
        return leggiPrestiti(std::move(t));
    });
    Letto prestiti = co_await lavoroPrestiti;
    TK_ESCI_SE_CHIUSA(g);
    // A failed loans read also keeps the previous loans and rows.
    if (preOk && prestiti.lista) {
        m_prestiti = std::move(*prestiti.lista);
        m_righePrestiti = std::move(prestiti.prestiti);
    } else {
        tk::console(QStringLiteral("Errore caricamento prestiti: ") + (preOk ? prestiti.errore : pre.errore()));
    }
    m_caricamento = false;
    costruisciPrestiti();
    tk::restituisciMemoria();   // the replies' bytes, freed on the workers
}

// Acts only while a detail page or the loan dialog is open and an item id was recorded.
void GestioneMagazzinoPage::chiudiSeEliminato()
{
    if ((!m_dettaglio && !m_dialogoPrestito) || m_articoloAperto.isEmpty())
        return;
    const Json &articoli = inventario();
    // Ids are compared as text through testoValore, so a number 7 and a string "7" match.
    if (std::any_of(articoli.begin(), articoli.end(),
                    [this](const Json &a) { return testoValore(a, "id_articolo") == m_articoloAperto; }))
        return;
    const QString testo = QStringLiteral("L'articolo è stato eliminato da un altro dispositivo.");
    // A detail page is handled by eliminatoAltrove. Otherwise the loan dialog is closed and a
    // warning bar is shown.
    if (m_dettaglio) {
        eliminatoAltrove(m_dettaglio, testo);
        return;
    }
    m_dialogoPrestito->chiudi();
    tk::console(testo);
    tk::BarraMessaggio::mostra(this, {.testo = testo, .tipo = tk::TipoMessaggio::Avviso});
}

// ---- inventory tab ---------------------------------------------------------------

void GestioneMagazzinoPage::costruisciInventario()
{
    // Swaps the list and the empty label according to whether any item was loaded.
    const bool niente = inventario().empty();
    m_elencoInventario->setVisible(!niente);
    m_vuotoInventario->setVisible(niente);
}

// ---- loans tab -------------------------------------------------------------------

bool GestioneMagazzinoPage::passaFiltro(const Json &p, const QString &ricerca, const QString &filtroStato)
{
    // The match is case-insensitive on either the archer or the item name; an empty search matches
    // every loan.
    const QString r = ricerca.toLower();
    const bool testoOk = json::testo(p, "nome_arciere").toLower().contains(r)
                         || json::testo(p, "nome_articolo").toLower().contains(r);
    if (!testoOk)
        return false;
    // "Tutti", or any other text, lets every status through.
    if (filtroStato == QLatin1String("In Corso"))
        return aperto(p);
    if (filtroStato == QLatin1String("Restituiti"))
        return !aperto(p);
    return true;
}

// The same test as passaFiltro, on the texts read once per load.
void GestioneMagazzinoPage::costruisciPrestiti()
{
    if (!m_tabPrestiti)
        return;   // made when the tab is built
    const QString r = m_ricerca.toLower();
    const bool inCorso = m_filtroStato == QLatin1String("In Corso");
    const bool restituiti = m_filtroStato == QLatin1String("Restituiti");
    std::vector<tk::Scheda> righe;
    // Applies the same rules to the rows prepared at load time. Cards are copied, so
    // m_righePrestiti stays whole for the next filter.
    for (const RigaPrestito &p : m_righePrestiti) {
        if (!p.arciere.contains(r) && !p.articolo.contains(r))
            continue;
        if ((inCorso && !p.aperto) || (restituiti && p.aperto))
            continue;
        righe.push_back(p.scheda);
    }
    const bool niente = righe.empty();
    m_modelloPrestiti->imposta(std::move(righe));
    m_elencoPrestiti->setVisible(!niente);
    m_vuotoPrestiti->setVisible(niente && !m_caricamento);   // not while the loans are read
}

// ---- navigation ----------------------------------------------------------------

QCoro::Task<> GestioneMagazzinoPage::apriEditor()
{
    // Reloads after the editor is popped, whatever it returned.
    tk::Guardia g(this);
    auto *editor = new EditorArticoloMagazzinoPage;
    co_await tk::Navigatore::di(this)->push(editor);
    TK_ESCI_SE_CHIUSA(g);
    caricaDati();
}

QCoro::Task<> GestioneMagazzinoPage::apriDettaglio(Json articolo)
{
    tk::Guardia g(this);
    // The id is recorded before the push so that chiudiSeEliminato can tell whether this item
    // vanished.
    m_articoloAperto = testoValore(articolo, "id_articolo");
    auto *dettaglio = new DettaglioArticoloMagazzinoPage(std::move(articolo));
    m_dettaglio = dettaglio;
    const QVariant v = co_await tk::Navigatore::di(this)->push(dettaglio);
    TK_ESCI_SE_CHIUSA(g);
    // Reloads only when the detail page returns true.
    if (v.toBool())
        caricaDati();
}

// ---- dialogs ---------------------------------------------------------------------

QCoro::Task<> GestioneMagazzinoPage::inviaModifica(Comando comando, QString cosa)
{
    // The send shows its own messages; the ricarica callback reloads both lists.
    tk::Guardia g(this);
    m_caricamento = true;
    aggiornaAttesa();
    // Refused or not, the lists are loaded again: they show what the server did.
    auto invio = inviaScrittura(this, {.comando = std::move(comando), .cosa = std::move(cosa),
                                       .ricarica = [this] { caricaDati(); }});
    co_await invio;
}

QCoro::Task<> GestioneMagazzinoPage::mostraDialogPrestito(Json articolo)
{
    tk::Guardia g(this);
    // Uses the free count of the item snapshot taken when its button was pressed.
    const qint64 free = liberi(articolo);
    if (free <= 0) {
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Articolo esaurito, impossibile prestare.")});
        co_return;
    }
    QCoro::Task<tk::Esito<RigaTessera::Tessere>> caricamento = RigaTessera::carica();
    tk::Esito<RigaTessera::Tessere> tessere = co_await caricamento;
    TK_ESCI_SE_CHIUSA(g);
    // The error comes from the whole card load when that failed, and from its archers part
    // otherwise.
    const QString errore = !tessere ? tessere.errore() : tessere->arcieri.errore();
    if (!errore.isEmpty()) {
        tk::console(QStringLiteral("Errore caricamento arcieri: ") + errore);
        co_return;
    }
    Json righe = Json::array();
    // Only rows that are arrays of at least three elements are kept; they are moved out of the
    // loaded data.
    for (Json &riga : *tessere->arcieri)
        if (riga.is_array() && riga.size() >= 3)
            righe.push_back(std::move(riga));

    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Presta ") + json::testo(articolo, "nome")});
    d->setObjectName(QStringLiteral("dialogPrestito"));
    // Recorded so a reload that drops this item can close the dialog.
    m_dialogoPrestito = d;
    m_articoloAperto = testoValore(articolo, "id_articolo");
    auto *arciere = new SceltaArciere;
    arciere->campo()->impostaEtichetta(QStringLiteral("Cerca Arciere"));
    arciere->impostaRighe(righe);
    d->contenuto()->addWidget(arciere);
    auto *quantita = new tk::CampoTesto(QStringLiteral("Quantità da prestare (Max %1)").arg(free));
    quantita->setObjectName(QStringLiteral("quantitaPrestito"));
    quantita->impostaSoloNumeri(true);
    quantita->impostaTesto(QStringLiteral("1"));
    d->contenuto()->addWidget(quantita);
    // Shared so the date chosen in the picker's lambda is seen by the confirm action.
    auto scadenza = std::make_shared<std::optional<QDate>>();
    auto *rigaData = tk::pulsante(QStringLiteral("Data scadenza (Opzionale)"), tk::TipoPulsante::Voce,
                                  QStringLiteral("calendar_today"));
    rigaData->setObjectName(QStringLiteral("dataScadenza"));
    d->contenuto()->addWidget(rigaData);
    auto *testoData = testo(QStringLiteral("Nessuna scadenza fissa"), {.stile = tk::StileTesto::Piccolo});
    testoData->setObjectName(QStringLiteral("testoScadenza"));
    d->contenuto()->addWidget(testoData);
    connect(rigaData, &QPushButton::clicked, d, [d, scadenza, testoData]() -> QCoro::Task<> {
        tk::Guardia gd(d);
        const QDate oggi = QDate::currentDate();
        // Dates run from today to 1 January 2100.
        auto scelta = tk::scegliData(d, {.iniziale = oggi, .primo = oggi, .ultimo = QDate(2100, 1, 1)});
        const std::optional<QDate> data = co_await scelta;
        TK_ESCI_SE_CHIUSA(gd);
        if (!data)
            co_return;
        *scadenza = *data;
        // Shown as day/month/year without zero padding.
        testoData->setText(QStringLiteral("%1/%2/%3").arg(data->day()).arg(data->month()).arg(data->year()));
    });
    d->aggiungiAzione(QStringLiteral("Annulla"));
    const QString idArticolo = testoValore(articolo, "id_articolo");
    d->aggiungiAzione(QStringLiteral("Conferma Prestito"), tk::Dialogo::Ruolo::Primaria,
                      [this, d, arciere, quantita, scadenza, free, idArticolo] {
                          const qint64 q = quantitaLetta(quantita->testo());
                          const std::optional<QString> tessera = arciere->tessera();
                          if (!tessera || q <= 0 || q > free)
                              return;
                          // With no due date the command carries the text "None"; otherwise it
                          // carries the date as yyyy-MM-dd.
                          const QString data = *scadenza ? (*scadenza)->toString(QStringLiteral("yyyy-MM-dd"))
                                                         : QStringLiteral("None");
                          Comando comando(QStringLiteral("crea_prestito"));
                          // The fields go in this order: item id, card, quantity, date.
                          comando << idArticolo << *tessera << q << data;
                          // The dialog closes first; inviaModifica runs on its own and is not
                          // awaited.
                          d->chiudi(true);
                          inviaModifica(comando, QStringLiteral("creazione prestito"));
                      });
    auto mostra = d->mostra(this);
    co_await mostra;
}

QCoro::Task<> GestioneMagazzinoPage::mostraDialogRestituzione(Json prestito)
{
    // The return field starts at the full lent quantity; any amount from 1 up to it is accepted,
    // so partial returns are possible.
    const qint64 lenti = intero(prestito, "quantita_prestata");
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Registra Restituzione")});
    d->setObjectName(QStringLiteral("dialogRestituzione"));
    d->contenuto()->addWidget(testo(QStringLiteral("Stai ritirando l'articolo:\n%1 (Cod: %2)")
                                        .arg(json::testo(prestito, "nome_articolo"), testoValore(prestito, "codice_univoco"))));
    auto *quantita = new tk::CampoTesto(QStringLiteral("Quantità restituita (Max %1)").arg(lenti));
    quantita->setObjectName(QStringLiteral("quantitaRestituita"));
    quantita->impostaSoloNumeri(true);
    quantita->impostaTesto(QString::number(lenti));
    d->contenuto()->addWidget(quantita);
    d->aggiungiAzione(QStringLiteral("Annulla"));
    const QString id = testoValore(prestito, "id_prestito");
    d->aggiungiAzione(QStringLiteral("Conferma Restituzione"), tk::Dialogo::Ruolo::Primaria, [this, d, quantita, lenti, id] {
        const qint64 q = quantitaLetta(quantita->testo());
        if (q <= 0 || q > lenti)
            return;
        d->chiudi(true);
        // Sends the loan id and the returned quantity, then reloads through inviaModifica.
        inviaModifica(Comando(QStringLiteral("chiudi_prestito")) << id << q, QStringLiteral("restituzione prestito"));
    });
    auto mostra = d->mostra(this);
    co_await mostra;
}
