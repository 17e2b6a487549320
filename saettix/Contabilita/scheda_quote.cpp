/*
 * Builds the fees tab. Every archer card is listed with the fees it owes this year, and a card
 * folds open to show its fee lines. Dialogs assign, change and delete a fee, import fees from the
 * previous year, and manage the price list. The data lives in `m_quote` (fee rows as the server
 * sent them) and `m_arcieri` (card rows sorted by name). Every change to these, or to the search
 * text, the loading flag or the set of open cards, calls `_buildTabQuote`, which rebuilds the head
 * and the whole card model from scratch. Each list row carries a key [card, name, fee index],
 * which `rigaPremuta` decodes to pick the action. Writes go through `scrivi`, which reloads the
 * fees afterwards.
 */
#include "Contabilita/scheda_quote.h"

#include "Contabilita/importo.h"
#include "comando.h"
#include "dati_globali.h"
#include "riga_tessera.h"
#include "scrittura.h"
#include "toolkit/campo_testo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/disposizione.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/messaggi.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QHash>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A fee with this name is never offered for import, and the import button shows only while every
// fee of the year bears it.
const QString riporto = QStringLiteral("Riporto Contabile");

// An item id as an integer: 0 for null or a text that is not one.
qint64 idListino(const Json &riga)
{
    const Json v = riga.is_object() && riga.contains("id_listino") ? riga["id_listino"] : Json();
    if (v.is_number_integer())
        return v.get<qint64>();
    bool ok = false;
    const qint64 n = json::qstr(v).toLongLong(&ok);
    return ok ? n : 0;
}

// Gives null when the row is not an object or lacks the key, so callers never index a missing
// field.
Json campo(const Json &riga, const char *chiave)
{
    return riga.is_object() && riga.contains(chiave) ? riga[chiave] : Json();
}

// A missing or null name gives `senza`; any other value is turned into text.
QString nomeQuota(const Json &riga, const QString &senza)
{
    const Json v = riga.is_object() && riga.contains("nome_quota") ? riga["nome_quota"] : Json();
    return v.is_null() ? senza : json::qstr(v);
}

// Row keys of the fees list are [card number, name, index of the fee row or -1],
// and for a fee line also this name of it.
QString chiaveQuota(const QString &tessera, qint64 voce) { return QStringLiteral("quota_%1_%2").arg(tessera).arg(voce); }

// The old block is deleted (nothing the first time) and a fresh one is inserted at the same
// position. The reference keeps the member pointing at the new block.
QWidget *nuovoBlocco(QWidget *&blocco, QVBoxLayout *dove, int posizione, int allungamento = 0)
{
    delete blocco;
    blocco = new QWidget;
    dove->insertWidget(posizione, blocco, allungamento);
    return blocco;
}

// The amount typed in `campo`, for a dialog's confirm: none when blank, or when the form's
// reader refuses it (with its warning on `pagina`: such an amount is never sent as zero).
// A fee is above zero, a price-list item not below it, as the server takes them.
std::optional<Importo> importoScritto(QWidget *pagina, const tk::CampoTesto *campo, Importo::Segno segno)
{
    // A blank field gives none without a warning, so the dialog simply stays open.
    if (campo->testo().isEmpty())
        return std::nullopt;
    const tk::Esito<Importo> letto = Importo::leggiModulo(campo->testo(), segno);
    if (!letto) {
        tk::BarraMessaggio::mostra(pagina, {.testo = letto.errore(), .tipo = tk::TipoMessaggio::Avviso});
        return std::nullopt;
    }
    return *letto;
}

// The detail goes only to the console; the user sees the generic connection text.
void erroreLettura(QWidget *pagina, const QString &cosa, const QString &errore)
{
    tk::console(QStringLiteral("Errore %1: %2").arg(cosa, errore));
    tk::BarraMessaggio::mostra(pagina, {.testo = testoErroreConnessione(), .tipo = tk::TipoMessaggio::Errore});
}

} // namespace

SchedaQuote::SchedaQuote(AnnoContabile anno, QWidget *genitore) : QWidget(genitore), m_anno(std::move(anno))
{
    setObjectName(QStringLiteral("tabQuote"));
    m_colonna = new QVBoxLayout(this);
    m_colonna->setContentsMargins(12, 8, 12, 0);
    m_controllerRicercaQuote = tk::CampoTesto::ricerca(QStringLiteral("cercaQuote"),
                                      QStringLiteral("Cerca Arciere per assegnare/modificare quota..."),
                                      [this](const QString &t) {
                                          m_ricercaQuote = t;
                                          // Each keystroke rebuilds the whole list on the
                                          // interface thread, filtering the archers by the new
                                          // text.
                                          _buildTabQuote();
                                      });
    // The buttons, the field and the cards keep the theme's column on wide windows.
    auto *campo = new tk::ColonnaCentrata(tk::tema().larghezzaColonna);
    campo->colonna()->addWidget(m_controllerRicercaQuote);
    m_colonna->addWidget(campo);
    m_elenco = new tk::ElencoSchede;
    m_elenco->setObjectName(QStringLiteral("elencoQuote"));
    m_elenco->impostaMargine(0);   // the tab has its own margins
    // The model is given the list widget as its parent, so it is deleted with it.
    m_modello = new tk::ModelloSchedeFisse(m_elenco);
    m_elenco->impostaModello(m_modello);
    // Opening a card is handled as a press with no button id, which `rigaPremuta` treats like
    // "espandi".
    connect(m_elenco, &tk::ElencoSchede::aperta, this, [this](const QModelIndex &i) { rigaPremuta(i, QString()); });
    connect(m_elenco, &tk::ElencoSchede::pulsantePremuto, this, &SchedaQuote::rigaPremuta);
    m_colonna->addWidget(m_elenco, 1);
    _buildTabQuote();
}

// A year without `id_anno` gives 0.
qint64 SchedaQuote::idAnno() const { return m_anno->value("id_anno", qint64(0)); }

std::optional<QString> SchedaQuote::etichettaArciere(const QString &tessera) const
{
    // An empty card number never matches; otherwise the archers are searched in order and the
    // first whose column 0 equals it gives the label.
    if (tessera.isEmpty())
        return std::nullopt;
    for (const Json &r : m_arcieri)
        if (RigaTessera::campo(r, 0) == tessera)
            return RigaTessera::testoOpzione(r);
    return std::nullopt;
}

QCoro::Task<> SchedaQuote::carica()
{
    tk::Guardia g(this);
    // Both requests are started before either is awaited, so they are in flight together; each
    // rebuilds the tab when it lands.
    auto quote = caricaQuote();
    auto arcieri = caricaTuttiGliArcieri();
    co_await quote;
    co_await arcieri;
}

QCoro::Task<> SchedaQuote::caricaQuote()
{
    tk::Guardia g(this);
    // The flag makes the rebuild show only the spinner until the reply is in.
    m_caricamento = true;
    _buildTabQuote();
    QCoro::Task<tk::Esito<Json>> invio = chiediElenco(Comando(QStringLiteral("get_quote_arcieri")) << idAnno());
    const tk::Esito<Json> r = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    // On failure the previous `m_quote` stays, so the tab shows the fees it had before.
    tk::Esito<Json> righe = elencoOppureVuoto(r);
    if (righe)
        m_quote = std::move(*righe);
    else
        tk::console(QStringLiteral("Errore caricamento quote: ") + righe.errore());
    m_caricamento = false;
    _buildTabQuote();
}

QCoro::Task<> SchedaQuote::caricaTuttiGliArcieri()
{
    tk::Guardia g(this);
    QCoro::Task<tk::Esito<RigaTessera::Tessere>> caricamento = RigaTessera::carica();
    tk::Esito<RigaTessera::Tessere> tessere = co_await caricamento;
    TK_ESCI_SE_CHIUSA(g);
    // The error can sit on the whole reply or only on its archers part; either one stops the load.
    const QString errore = !tessere ? tessere.errore() : tessere->arcieri.errore();
    if (!errore.isEmpty()) {
        tk::console(QStringLiteral("Errore caricamento tessere: ") + errore);
        co_return;
    }
    // With an empty set of cards, the archers already held are left as they are.
    if (tessere->vuota)
        co_return;
    std::vector<Json> righe;
    // Only rows that are arrays with at least three fields are kept; anything else would break the
    // name and card reads below.
    for (Json &riga : *tessere->arcieri)
        if (riga.is_array() && riga.size() >= 3)
            righe.push_back(std::move(riga));
    // By display name in character-code order (capitals first), no locale.
    std::stable_sort(righe.begin(), righe.end(), [](const Json &a, const Json &b) {
        return QString::compare(RigaTessera::nomeVisualizzato(a), RigaTessera::nomeVisualizzato(b)) < 0;
    });
    m_arcieri = Json::array();
    for (Json &riga : righe)
        m_arcieri.push_back(std::move(riga));
    _buildTabQuote();
}

// Wraps a write with spinner, success text and a fee reload. The result counts any outcome but
// `Fallita` as success, and callers such as the price-list loop use it to decide whether to go on.
QCoro::Task<bool> SchedaQuote::scrivi(Comando comando, QString cosa, QString successo)
{
    auto invio = inviaScrittura(this, {.comando = std::move(comando), .cosa = std::move(cosa),
                                       .successo = std::move(successo), .spinner = true,
                                       .ricarica = [this] { caricaQuote(); }});
    const Scrittura r = co_await invio;
    co_return r.esito != Scrittura::Esito::Fallita;
}

// Taps on the fees list: an archer's card opens or closes, its buttons and fee lines act.
void SchedaQuote::rigaPremuta(const QModelIndex &i, const QString &pulsante)
{
    const QVariantList chiave = i.data(tk::ModelloSchede::RuoloChiave).toList();
    // Keys with fewer than three entries carry no card number or fee index, so the press is
    // ignored.
    if (chiave.size() < 3)
        return;
    const QString tessera = chiave[0].toString(), nome = chiave[1].toString();
    const int quota = chiave[2].toInt();
    // The fee row is looked up only when the index is in range; card rows carry -1 and get null.
    const Json riga = quota >= 0 && size_t(quota) < m_quote.size() ? m_quote[size_t(quota)] : Json();
    if (pulsante.isEmpty() || pulsante == QLatin1String("espandi")) {
        // Taps on fee lines do not fold anything; only a card's own row toggles.
        if (quota >= 0)
            return;
        // `remove` returns false when the card was closed, so the same line both closes an open
        // card and opens a closed one.
        if (!m_aperte.remove(tessera))
            m_aperte.insert(tessera);
        _buildTabQuote();
    } else if (pulsante == QLatin1String("assegna") || pulsante == QLatin1String("aggiungi")) {
        mostraDialogAssegnaQuota(tessera, nome);
    } else if (pulsante == QLatin1String("modifica")) {
        mostraDialogModificaQuotaAssegnata(tessera, nome, riga);
    } else if (pulsante == QLatin1String("elimina")) {
        eliminaQuota(tessera, riga);
    }
}

void SchedaQuote::_buildTabQuote()
{
    // Does nothing before the column layout exists.
    if (!m_colonna)
        return;
    QVBoxLayout *col = m_colonna;
    // The head is always the first item of the column. While loading it takes the stretch, so the
    // spinner sits in the middle of the tab.
    QWidget *testa = nuovoBlocco(m_testa, col, 0, m_caricamento ? 1 : 0);
    auto *fuori = new QVBoxLayout(testa);
    fuori->setContentsMargins(0, 0, 0, 0);
    m_controllerRicercaQuote->setVisible(!m_caricamento);
    // The "no archer" block is removed on every build and created again only if the list turns out
    // empty.
    delete m_vuoto;
    m_vuoto = nullptr;
    if (m_caricamento) {
        m_elenco->hide();
        fuori->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignCenter);
        return;
    }
    auto *centro = new tk::ColonnaCentrata(tk::tema().larghezzaColonna);
    fuori->addWidget(centro);
    QVBoxLayout *t = centro->colonna();
    auto *listino = tk::pulsante(QStringLiteral("Gestione Listino Quote Societarie"), tk::TipoPulsante::Contorno,
                                 QStringLiteral("settings"));
    listino->setObjectName(QStringLiteral("gestioneListino"));
    listino->setMinimumHeight(tk::tema().altezzaPulsantePrincipale);
    connect(listino, &QPushButton::clicked, this, [this] { apriGestioneListino(); });
    t->addWidget(listino);
    // For example, a year with a previous year and either no fees or only "Riporto Contabile" rows
    // offers the import; `all_of` is true on an empty list.
    const bool precedente = m_anno->contains("id_anno_precedente") && !(*m_anno)["id_anno_precedente"].is_null();
    const bool soloRiporto = std::all_of(m_quote.begin(), m_quote.end(),
                                         [](const Json &q) { return nomeQuota(q, QString()) == riporto; });
    if (precedente && soloRiporto) {
        auto *importa = tk::pulsante(QStringLiteral("Importa Quote da Anno Precedente"), tk::TipoPulsante::Contorno,
                                     QStringLiteral("download"));
        importa->setObjectName(QStringLiteral("importaQuote"));
        importa->setMinimumHeight(tk::tema().altezzaPulsantePrincipale);
        connect(importa, &QPushButton::clicked, this, [this] { importaQuoteDaAnnoPrecedente(); });
        t->addWidget(importa);
    }

    // The fee rows of each card number, in reply order (one pass, not one per archer).
    QHash<QString, std::vector<int>> perTessera;
    for (size_t k = 0; k < m_quote.size(); ++k) {
        const Json &q = m_quote[k];
        if (q.is_object())
            perTessera[json::qstr(q.contains("tessera") ? q["tessera"] : Json())].push_back(int(k));
    }
    const QString cerca = m_ricercaQuote.toLower();
    std::vector<tk::Scheda> righe;
    for (const Json &a : m_arcieri) {
        // The search text is lowercased before matching.
        if (!RigaTessera::testoRicerca(a).contains(cerca))
            continue;
        const QString tessera = RigaTessera::campo(a, 0), nome = RigaTessera::nomeVisualizzato(a);
        const auto trovate = perTessera.constFind(tessera);
        // An archer with no fee gets a single closed card whose only action is "Assegna".
        if (trovate == perTessera.constEnd()) {
            righe.push_back({.chiave = QVariantList{tessera, nome, -1},
                             .titolo = nome,
                             .dimensioneTitolo = tk::tema().testoCorpo,
                             .righe = {{.testo = QStringLiteral("Tessera: ") + tessera}},
                             .icona = QStringLiteral("person"),
                             .forma = tk::Scheda::Forma::Cerchio,
                             .coloreIcona = tk::Ruolo::TestoSecondario,
                             .sfondoIcona = tk::Ruolo::SfondoCampo,
                             .pulsanti = {{.id = QStringLiteral("assegna"), .tipo = tk::PulsanteScheda::Tipo::Tonale,
                                           .testo = QStringLiteral("Assegna")}},
                             .cliccabile = false});
            continue;
        }
        const std::vector<int> &sue = *trovate;
        // The amount owed is the sum over all of the card's rows, while the amount paid is read
        // from its first row alone. For example, rows owing 50 and 30 with `totale_pagato` 60 on
        // the first give "Pagato: 60 su 80" and "Resta 20".
        Importo dovuto;
        for (int k : sue)
            dovuto += Importo::daJson(m_quote[size_t(k)], "importo_dovuto");
        const Importo pagato = Importo::daJson(m_quote[size_t(sue.front())], "totale_pagato");
        const Importo resto = dovuto - pagato;
        // A balance of zero or below counts as settled, so overpaying also shows "SALDATO".
        const bool saldato = resto <= Importo();
        const bool aperta = m_aperte.contains(tessera);
        // An open card starts a group (`Inizio`), and its fee lines (`Mezzo`) and closing action
        // row (`Fine`) attach below it.
        righe.push_back({.posizione = aperta ? tk::Scheda::Posizione::Inizio : tk::Scheda::Posizione::Sola,
                         .chiave = QVariantList{tessera, nome, -1},
                         .titolo = nome,
                         .dimensioneTitolo = tk::tema().testoCorpo,
                         .righe = {{.testo = QStringLiteral("Pagato: ") + pagato.semplice() + QStringLiteral(" su ")
                                             + dovuto.semplice()},
                                   {.testo = saldato ? QStringLiteral("Stato: SALDATO")
                                                     : QStringLiteral("Stato: Resta ") + resto.semplice()}},
                         .icona = saldato ? QStringLiteral("check_circle") : QStringLiteral("warning"),
                         .forma = tk::Scheda::Forma::Icona,
                         .coloreIcona = saldato ? tk::Ruolo::TestoSuccesso : tk::Ruolo::TestoAvviso,
                         .pulsanti = {{.id = QStringLiteral("espandi"), .tipo = tk::PulsanteScheda::Tipo::Icona,
                                       .icona = aperta ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                       .suggerimento = aperta ? QStringLiteral("Chiudi") : QStringLiteral("Apri")}}});
        if (!aperta)
            continue;
        bool primo = true;
        for (int k : sue) {
            const Json &q = m_quote[size_t(k)];
            // The third key entry is the index into `m_quote`, so a fee line's buttons reach their
            // own row; the fourth is the line's name.
            righe.push_back({.posizione = tk::Scheda::Posizione::Mezzo,
                             .chiave = QVariantList{tessera, nome, k, chiaveQuota(tessera, idListino(q))},
                             .titolo = QStringLiteral("• ") + nomeQuota(q, QStringLiteral("Personalizzato")),
                             .dimensioneTitolo = tk::tema().testoCorpo,
                             .pulsanti = {{.id = QStringLiteral("importo"), .tipo = tk::PulsanteScheda::Tipo::Valore,
                                           .testo = Importo::daJson(q, "importo_dovuto").semplice(),
                                           .colore = tk::Ruolo::Testo},
                                          {.id = QStringLiteral("modifica"), .icona = QStringLiteral("edit"),
                                           .colore = tk::Ruolo::TestoInfo, .suggerimento = QStringLiteral("Modifica")},
                                          {.id = QStringLiteral("elimina"), .icona = QStringLiteral("delete"),
                                           .colore = tk::Ruolo::TestoErrore, .suggerimento = QStringLiteral("Elimina")}},
                             .densa = true,
                             .divisore = primo,
                             .cliccabile = false});
            primo = false;
        }
        // The action row repeats the card number and -1 as its key, so "aggiungi" opens the same
        // assign dialog as "Assegna".
        righe.push_back({.tipo = tk::Scheda::Tipo::Azione,
                         .posizione = tk::Scheda::Posizione::Fine,
                         .chiave = QVariantList{tessera, nome, -1},
                         .titolo = QStringLiteral("Aggiungi altra voce"),
                         .pulsanti = {{.id = QStringLiteral("aggiungi"), .tipo = tk::PulsanteScheda::Tipo::Testo,
                                       .icona = QStringLiteral("add"), .testo = QStringLiteral("Aggiungi altra voce")}}});
    }
    // With no rows, the list is hidden and a centred label is inserted after the head and the
    // search field.
    if (righe.empty()) {
        m_modello->imposta({});
        m_elenco->hide();
        QWidget *corpo = nuovoBlocco(m_vuoto, col, 2, 1);
        auto *c = new QVBoxLayout(corpo);
        c->addStretch();
        c->addWidget(tk::etichetta(QStringLiteral("Nessun arciere trovato."),
                                   {.stile = tk::StileTesto::Piccolo, .allineamento = Qt::AlignCenter}));
        c->addStretch();
        return;
    }
    m_modello->imposta(std::move(righe));
    m_elenco->show();
}

QCoro::Task<> SchedaQuote::eliminaQuota(QString tessera, QuotaAssegnata riga)
{
    tk::Guardia g(this);
    Comando comando(QStringLiteral("elimina_quota_arciere"));
    // Deletion names the card, then the year, then the price-list item.
    comando << tessera << idAnno() << idListino(riga);
    auto invio = scrivi(comando, QStringLiteral("eliminazione quota"), QString());
    co_await invio;
}

QCoro::Task<std::optional<Json>> SchedaQuote::caricaListino()
{
    tk::Guardia g(this);
    // The shared spinner covers the fetch, since this is called from dialogs and the loop, not
    // from the tab's own loading.
    QCoro::Task<tk::Esito<Json>> invio = tk::conSpinner(this, chiediElenco(Comando(QStringLiteral("get_listino_quote"))));
    const tk::Esito<Json> r = co_await invio;
    // A tab closed meanwhile gives none, like a failed load, so callers simply stop.
    if (!g)
        co_return std::nullopt;
    tk::Esito<Json> voci = elencoOppureVuoto(r);
    if (!voci) {
        erroreLettura(this, QStringLiteral("caricamento listino"), voci.errore());
        co_return std::nullopt;
    }
    co_return std::move(*voci);
}

QCoro::Task<> SchedaQuote::mostraDialogAssegnaQuota(QString tessera, QString nome)
{
    tk::Guardia g(this);
    auto carica = caricaListino();
    const std::optional<Json> voci = co_await carica;
    TK_ESCI_SE_CHIUSA(g);
    if (!voci)
        co_return;
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Quota per ") + nome});
    d->setObjectName(QStringLiteral("dialogoAssegnaQuota"));
    auto *scelta = new QComboBox;
    scelta->setObjectName(QStringLiteral("sceltaListino"));
    scelta->setPlaceholderText(QStringLiteral("Scegli Categoria Listino"));
    // Each entry shows its name and base price, and carries the item id as its data.
    for (const VoceListino &v : *voci)
        scelta->addItem(nomeQuota(v, QString()) + QStringLiteral(" (") + Importo::daJson(v, "importo_base").semplice()
                            + QLatin1Char(')'),
                        idListino(v));
    // No entry is preselected, so "Salva" needs an explicit choice.
    scelta->setCurrentIndex(-1);
    d->contenuto()->addWidget(scelta);
    auto *importo = new tk::CampoTesto(QStringLiteral("Importo Finale Dovuto (€)"));
    importo->setObjectName(QStringLiteral("importoDovuto"));
    d->contenuto()->addWidget(importo);
    d->contenuto()->addWidget(tk::etichetta(QStringLiteral("Puoi modificarlo se ha uno sconto/eccezione"),
                                            tk::StileTesto::Piccolo));
    // Picking an item fills the amount with its base price, which the user may then change for a
    // discount. The lambda keeps its own copy of the list.
    connect(scelta, &QComboBox::activated, d, [=, elenco = *voci](int i) {
        const qint64 id = scelta->itemData(i).toLongLong();
        for (const VoceListino &v : elenco)
            if (idListino(v) == id) {
                importo->impostaTesto(Importo::testoCampo(campo(v, "importo_base")));
                break;
            }
    });
    // Shared by the save action and the coroutine; it stays empty unless "Salva" accepted both an
    // item and an amount.
    auto valore = std::make_shared<std::optional<std::pair<qint64, Importo>>>();
    d->aggiungiAzione(QStringLiteral("Annulla"));
    d->aggiungiAzione(QStringLiteral("Salva"), tk::Dialogo::Ruolo::Primaria, [=, this] {
        // Without a chosen item, "Salva" returns without closing the dialog.
        if (scelta->currentIndex() < 0)
            return;
        const std::optional<Importo> letto = importoScritto(this, importo, Importo::Segno::Positivo);
        if (!letto)
            return;
        *valore = std::pair{scelta->currentData().toLongLong(), *letto};
        d->chiudi(true);
    });
    auto mostra = d->mostra(this);
    co_await mostra;
    TK_ESCI_SE_CHIUSA(g);
    if (!*valore)
        co_return;
    Comando comando(QStringLiteral("imposta_quota_arciere"));
    // Assignment sends the year first, then the card, the item and the amount; deletion and edit
    // put the card first.
    comando << idAnno() << tessera << (*valore)->first << (*valore)->second.comando();
    auto invio = scrivi(comando, QStringLiteral("assegnazione quota"), QStringLiteral("Quota salvata!"));
    co_await invio;
}

QCoro::Task<> SchedaQuote::mostraDialogModificaQuotaAssegnata(QString tessera, QString nome, QuotaAssegnata riga)
{
    tk::Guardia g(this);
    // The name and item id are read once from the row passed in, before the dialog opens.
    const QString quota = nomeQuota(riga, QStringLiteral("Personalizzato"));
    const qint64 voce = idListino(riga);
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Modifica ") + quota});
    d->setObjectName(QStringLiteral("dialogoModificaQuota"));
    auto *chi = new QHBoxLayout;
    chi->addWidget(tk::etichetta(QStringLiteral("Arciere: ")));
    chi->addWidget(tk::etichetta(nome, tk::StileTesto::Grassetto), 1);
    d->contenuto()->addLayout(chi);
    auto *importo = new tk::CampoTesto(QStringLiteral("Nuovo Importo Dovuto (€)"));
    importo->setObjectName(QStringLiteral("nuovoImporto"));
    // The field starts from the amount owed now.
    importo->impostaTesto(Importo::testoCampo(campo(riga, "importo_dovuto")));
    d->contenuto()->addWidget(importo);
    auto valore = std::make_shared<std::optional<Importo>>();
    d->aggiungiAzione(QStringLiteral("Annulla"));
    d->aggiungiAzione(QStringLiteral("Salva"), tk::Dialogo::Ruolo::Primaria, [=, this] {
        const std::optional<Importo> letto = importoScritto(this, importo, Importo::Segno::Positivo);
        if (!letto)
            return;
        *valore = *letto;
        d->chiudi(true);
    });
    auto mostra = d->mostra(this);
    co_await mostra;
    TK_ESCI_SE_CHIUSA(g);
    if (!*valore)
        co_return;
    Comando comando(QStringLiteral("modifica_quota_assegnata"));
    // The item id is what tells the server which of the card's fees to change.
    comando << tessera << idAnno() << voce << (*valore)->comando();
    auto invio = scrivi(comando, QStringLiteral("modifica quota"), QStringLiteral("Quota aggiornata!"));
    co_await invio;
}

QCoro::Task<> SchedaQuote::importaQuoteDaAnnoPrecedente()
{
    tk::Guardia g(this);
    const qint64 anno = idAnno();
    // The previous year's id is sent as text, both to read its fees and in the import command.
    const Json prec = m_anno->value("id_anno_precedente", Json());
    const QString precedente = json::qstr(prec);
    QCoro::Task<tk::Esito<Json>> lettura =
        tk::conSpinner(this, chiediElenco(Comando(QStringLiteral("get_quote_arcieri")) << precedente));
    const tk::Esito<Json> r = co_await lettura;
    TK_ESCI_SE_CHIUSA(g);
    const tk::Esito<Json> righe = elencoOppureVuoto(r);
    if (!righe) {
        erroreLettura(this, QStringLiteral("caricamento quote precedenti"), righe.errore());
        co_return;
    }
    struct Voce {
        qint64 id;
        QString nome;
        int conteggio;
    };
    std::vector<Voce> voci;
    for (const Json &q : *righe) {
        // Rows that are not objects, "Riporto Contabile" rows and rows without an item id are left
        // out.
        if (!q.is_object() || nomeQuota(q, QString()) == riporto || !q.contains("id_listino") || q["id_listino"].is_null())
            continue;
        const qint64 id = idListino(q);
        // Items are counted in order of first appearance. For example, three rows of item 4 and
        // one of item 9 give two checkboxes: "Assegnata a 3 arcieri" and "Assegnata a 1 arciere".
        auto it = std::find_if(voci.begin(), voci.end(), [id](const Voce &v) { return v.id == id; });
        if (it == voci.end())
            voci.push_back({id, nomeQuota(q, QStringLiteral("Quota senza nome")), 1});
        else
            ++it->conteggio;
    }
    if (voci.empty()) {
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Nessuna quota da importare dall'anno precedente."),
                                          .tipo = tk::TipoMessaggio::Avviso});
        co_return;
    }
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Importa Quote"), .larghezzaMassima = 720});
    d->setObjectName(QStringLiteral("dialogoImportaQuote"));
    d->contenuto()->addWidget(tk::etichetta(
        QStringLiteral("Deseleziona le voci del listino che NON vuoi riassegnare in automatico agli arcieri:"),
        {.stile = tk::StileTesto::Corpo, .dimensione = 14, .colore = tk::Ruolo::TestoSecondario, .aCapo = true}));
    d->contenuto()->addWidget(tk::divisore());
    std::vector<QCheckBox *> spunte;
    for (const Voce &v : voci) {
        auto *riga = new QHBoxLayout;
        auto *spunta = new QCheckBox;
        spunta->setObjectName(QStringLiteral("importa_%1").arg(v.id));
        spunta->setChecked(true);
        riga->addWidget(spunta, 0, Qt::AlignTop);
        auto *testi = new QVBoxLayout;
        testi->addWidget(tk::etichetta(v.nome, tk::StileTesto::Grassetto));
        testi->addWidget(tk::etichetta(QStringLiteral("Assegnata a %1 %2")
                                           .arg(v.conteggio)
                                           .arg(v.conteggio == 1 ? QStringLiteral("arciere") : QStringLiteral("arcieri")),
                                       tk::StileTesto::Piccolo));
        riga->addLayout(testi, 1);
        d->contenuto()->addLayout(riga);
        spunte.push_back(spunta);
    }
    d->aggiungiAzione(QStringLiteral("Annulla"));
    // The excluded items, in entry order; none until "Importa Selezionate".
    auto esclusi = std::make_shared<std::optional<Json>>();
    // Only the unchecked item ids are sent, as exclusions; an empty array imports everything.
    QPushButton *importa = d->aggiungiAzione(QStringLiteral("Importa Selezionate"), tk::Dialogo::Ruolo::Primaria, [=] {
        Json fuori = Json::array();
        for (size_t i = 0; i < voci.size(); ++i)
            if (!spunte[i]->isChecked())
                fuori.push_back(voci[i].id);
        *esclusi = std::move(fuori);
        d->chiudi(true);
    });
    importa->setObjectName(QStringLiteral("importaSelezionate"));
    // The import button is disabled while no box is checked, so there is always something to
    // import.
    for (QCheckBox *c : spunte)
        connect(c, &QCheckBox::toggled, d, [importa, spunte] {
            importa->setEnabled(std::any_of(spunte.begin(), spunte.end(), [](QCheckBox *x) { return x->isChecked(); }));
        });
    auto mostra = d->mostra(this);
    co_await mostra;
    TK_ESCI_SE_CHIUSA(g);
    if (!*esclusi)
        co_return;
    // The tab's spinner is set before the write, and `caricaQuote` below clears it again.
    m_caricamento = true;
    _buildTabQuote();
    Comando comando(QStringLiteral("importa_quote_anno_precedente"));
    comando << anno << precedente;
    comando.json(**esclusi);
    // The tab's own spinner turns until the fees are loaded again; the success shows after.
    auto invio = inviaScrittura(this, {.comando = comando, .cosa = QStringLiteral("importazione quote")});
    const Scrittura importate = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    // The fees are reloaded whatever the write's outcome; this is also what clears the loading
    // flag.
    auto ricarica = caricaQuote();
    co_await ricarica;
    TK_ESCI_SE_CHIUSA(g);
    if (importate)
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Quote selezionate importate con successo!"),
                                          .tipo = tk::TipoMessaggio::Successo});
}

// One coroutine: fetch the list, show it, act, reload the fees, and again, until the
// dialog is closed without a change.
QCoro::Task<> SchedaQuote::apriGestioneListino()
{
    tk::Guardia g(this);
    // Each round reloads the price list, so every dialog shows what the server holds after the
    // last change.
    for (;;) {
        auto carica = caricaListino();
        const std::optional<Json> voci = co_await carica;
        TK_ESCI_SE_CHIUSA(g);
        if (!voci)
            co_return;
        // `modificata` holds the id of the item being edited (empty while adding); `comando` is
        // what gets sent once the dialog closes.
        struct Stato {
            std::optional<qint64> modificata;
            std::optional<Comando> comando;
        };
        auto stato = std::make_shared<Stato>();
        auto *d = new tk::Dialogo({.titolo = QStringLiteral("Listino Quote"), .larghezzaMassima = 720});
        d->setObjectName(QStringLiteral("dialogoListino"));
        auto *vuoto = tk::etichetta(QStringLiteral("Il listino è vuoto."), {.corsivo = true});
        d->contenuto()->addWidget(vuoto);
        auto *elenco = new tk::ElencoSchede;
        elenco->setObjectName(QStringLiteral("elencoListino"));
        elenco->impostaMargine(0);
        auto *modello = new tk::ModelloSchedeFisse(elenco);
        elenco->impostaModello(modello);
        d->contenuto()->addWidget(elenco);
        d->contenuto()->addWidget(tk::divisore());
        auto *intestazione = new QLabel;
        intestazione->setObjectName(QStringLiteral("intestazioneVoce"));
        d->contenuto()->addWidget(intestazione);
        auto *nome = new tk::CampoTesto(QStringLiteral("Nome"));
        nome->setObjectName(QStringLiteral("nomeVoce"));
        auto *importo = new tk::CampoTesto(QStringLiteral("Importo (€)"));
        importo->setObjectName(QStringLiteral("importoVoce"));
        d->contenuto()->addWidget(nome);
        d->contenuto()->addWidget(importo);
        auto *annullaModifica = tk::pulsante(QStringLiteral("Annulla Modifica"), tk::TipoPulsante::Testo);
        annullaModifica->setObjectName(QStringLiteral("annullaModifica"));
        d->contenuto()->addWidget(annullaModifica, 0, Qt::AlignRight);
        d->aggiungiAzione(QStringLiteral("Chiudi"));
        // Adding needs a name and a readable amount. Zero is allowed here, unlike for a fee.
        QPushButton *conferma = d->aggiungiAzione(QStringLiteral("Aggiungi"), tk::Dialogo::Ruolo::Primaria, [=, this] {
            if (nome->testo().isEmpty())
                return;
            const std::optional<Importo> letto = importoScritto(this, importo, Importo::Segno::NonNegativo);
            if (!letto)
                return;
            const QString testo = testoInviabile(nome->testo());
            if (stato->modificata) {
                stato->comando.emplace(QStringLiteral("modifica_voce_listino"));
                *stato->comando << *stato->modificata << testo << letto->comando() << idAnno();
            } else {
                stato->comando.emplace(QStringLiteral("aggiungi_voce_listino"));
                *stato->comando << testo << letto->comando();
            }
            d->chiudi(true);
        });
        conferma->setObjectName(QStringLiteral("confermaVoce"));
        auto ridisegna = std::make_shared<std::function<void()>>();
        *ridisegna = [=, elenco = elenco, voci = *voci] {
            std::vector<tk::Scheda> righe;
            for (size_t k = 0; k < voci.size(); ++k) {
                const Json &v = voci[k];
                righe.push_back({.chiave = int(k),
                                 .titolo = nomeQuota(v, QString()),
                                 .dimensioneTitolo = tk::tema().testoCorpo,
                                 .righe = {{.testo = Importo::daJson(v, "importo_base").saldo()}},
                                 .pulsanti = {{.id = QStringLiteral("modificaVoce"), .icona = QStringLiteral("edit"),
                                               .colore = tk::Ruolo::TestoInfo, .suggerimento = QStringLiteral("Modifica")},
                                              {.id = QStringLiteral("eliminaVoce"), .icona = QStringLiteral("delete"),
                                               .colore = tk::Ruolo::TestoErrore, .suggerimento = QStringLiteral("Elimina")}},
                                 .selezionata = stato->modificata == idListino(v),
                                 .tinta = QColor(tk::tema().iconaAllegato.red(), tk::tema().iconaAllegato.green(), tk::tema().iconaAllegato.blue(), 64),
                                 .cliccabile = false});
            }
            // As tall as its rows, up to a few; the rest scrolls.
            const int alta = righe.empty() ? 0 : elenco->delegato()->misura(righe.front(), elenco->font()).height();
            // For example, 8 items 40 pixels tall give 5 × 40 + 2 = 202, and the rest scroll; an
            // empty list is 2 tall and hidden.
            elenco->setFixedHeight(std::min(int(righe.size()), 5) * alta + 2);
            vuoto->setVisible(righe.empty());
            elenco->setVisible(!righe.empty());
            modello->imposta(std::move(righe));
            const bool inModifica = stato->modificata.has_value();
            intestazione->setText(inModifica ? QStringLiteral("Modifica Voce Selezionata:") : QStringLiteral("Nuova Voce:"));
            tk::applicaStile(intestazione, {.stile = tk::StileTesto::Grassetto,
                                            .colore = inModifica ? tk::Ruolo::TestoInfo : tk::Ruolo::TestoSecondario});
            annullaModifica->setVisible(inModifica);
            conferma->setText(inModifica ? QStringLiteral("Salva Modifica") : QStringLiteral("Aggiungi"));
        };
        connect(elenco, &tk::ElencoSchede::pulsantePremuto, d, [=, voci = *voci](const QModelIndex &i, const QString &id) {
            const int k = i.data(tk::ModelloSchede::RuoloChiave).toInt();
            if (k < 0 || size_t(k) >= voci.size())
                return;
            const Json &v = voci[size_t(k)];
            if (id == QLatin1String("modificaVoce")) {
                nome->impostaTesto(nomeQuota(v, QString()));
                importo->impostaTesto(Importo::testoCampo(campo(v, "importo_base")));
                // The edit goes into the form, and the item's id turns the confirm button into
                // "Salva Modifica".
                stato->modificata = idListino(v);
                (*ridisegna)();
            } else if (id == QLatin1String("eliminaVoce")) {
                // Deletion asks for no confirmation: the command is set and the dialog closes at
                // once.
                stato->comando.emplace(QStringLiteral("elimina_voce_listino"));
                *stato->comando << idListino(v);
                d->chiudi(true);
            }
        });
        (*ridisegna)();
        connect(annullaModifica, &QPushButton::clicked, d, [=] {
            // Leaving an edit clears the form and returns the confirm button to adding.
            stato->modificata.reset();
            nome->impostaTesto(QString());
            importo->impostaTesto(QString());
            (*ridisegna)();
        });
        auto mostra = d->mostra(this);
        co_await mostra;
        *ridisegna = nullptr;
        TK_ESCI_SE_CHIUSA(g);
        if (!stato->comando)
            co_return;
        // A refusal reopens the list too: it shows what the server kept.
        auto invio = scrivi(*stato->comando, QStringLiteral("modifica listino"), QString());
        const bool risposta = co_await invio;
        TK_ESCI_SE_CHIUSA(g);
        // Only a failed write ends the loop; otherwise the list is fetched again and the dialog
        // reopens.
        if (!risposta)
            co_return;
    }
}
