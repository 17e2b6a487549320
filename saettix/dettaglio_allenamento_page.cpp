/*
 * Shows one training session of a list and lets it be edited: a date and type card, a visibility
 * switch for personal sessions only, the "cose da fare" and description editors, the attachments
 * fetched from the server and the score sheets with their statistics. Each edit sets a per-field
 * flag and restarts `m_timerSalvataggio`, which after 1 s calls `scriviNellAllenamento` on the
 * record that `m_riferimento` finds, writing only the flagged fields. A
 * `DatiGlobali::triggerAggiornamento` refresh runs `aggiornaCampi`, which reloads only the fields
 * with no pending edit, and then rebuilds the page. `costruisci` reads `m_isPersonale` and
 * `m_idAllegati`, which `impostazione` and `aggiornaCampi` set.
 */
#include "dettaglio_allenamento_page.h"

#include "carte_allenamento.h"
#include "comando.h"
#include "compressione.h"
#include "cose_da_fare.h"
#include "dati_globali.h"
#include "impostazioni.h"
#include "link_score.h"
#include "pagina_score.h"
#include "segno_non_inviato.h"
#include "statistiche_allenamento_widget.h"
#include "visualizza_allegato_page.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/canali.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/interruttore.h"
#include "toolkit/lavori.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QPointer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace std::chrono_literals;
namespace AA = ArchivioAllenamenti;

namespace {

// Channel name for the "canOpen" and "open" calls in `esportaPdf`.
const QString canaleUrl = QStringLiteral("saettix/url_launcher");

QPlainTextEdit *campo(const QString &nome, int righe)
{
    auto *c = new QPlainTextEdit;
    c->setObjectName(nome);
    c->setTabChangesFocus(true);
    // The height fits exactly `righe` lines plus the document margins: with a line spacing of 17,
    // 3 lines and a margin of 4, it is 51 + 8 + 6 = 65.
    const int h = c->fontMetrics().lineSpacing() * righe + 2 * int(c->document()->documentMargin()) + 6;
    c->setFixedHeight(h);
    return c;
}

QWidget *conEtichetta(const QString &etichetta, QWidget *w)
{
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    l->addWidget(tk::etichetta(etichetta, {.stile = tk::StileTesto::Piccolo, .aCapo = false}));
    l->addWidget(w);
    // A fixed vertical policy keeps the column's stretch from growing the editor box.
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return box;
}

} // namespace

// The saver calls `scriviNellAllenamento` on the record that `m_riferimento` points to, 1 s after
// the last `modificato()`.
DettaglioAllenamentoPage::DettaglioAllenamentoPage(int indiceAllenamento, int indiceLista, QWidget *genitore)
    : tk::Pagina(genitore)
    , m_riferimento(AA::RiferimentoAllenamento::apri(indiceLista, indiceAllenamento))
    , m_indiceLista(indiceLista)
    , m_timerSalvataggio(SalvataggioScheda::nellAllenamento(m_riferimento, [this](Json &a) { scriviNellAllenamento(a); }),
                        {.ritardo = 1s, .contesto = QStringLiteral("Errore salvataggio allenamento: "),
                         .aggiornaContatore = false})
{
    SegnoNonInviato::segui(this);
    setObjectName(QStringLiteral("dettaglioAllenamento"));
    // The editors and the switch are made once and held through `conserva`, so each `costruisci`
    // places the same widgets again and text typed before a rebuild stays.
    m_coseDaFareController = conserva(campo(QStringLiteral("coseDaFare"), 3));
    m_descrizioneController = conserva(campo(QStringLiteral("descrizione"), 4));
    m_interruttore = conserva(new tk::Interruttore);
    m_interruttore->setAccessibleName(QStringLiteral("Allenamento Visibile"));
    m_interruttore->setObjectName(QStringLiteral("allenamentoVisibile"));
    // A global refresh first brings untouched fields up to date, then redraws the rest of the page
    // from the record.
    DatiGlobali::triggerAggiornamento.aggiungiAscoltatore(this, [this] {
        aggiornaCampi();
        ricostruisci();
    });
}

// Returns the live record or nullptr when it can't be found; each successful lookup copies it into
// `m_ultimo`, so `costruisci` can still draw a record that has gone.
const Json *DettaglioAllenamentoPage::allenamento()
{
    Json *a = m_riferimento.trova();
    if (a)
        m_ultimo = *a;
    return a;
}

bool DettaglioAllenamentoPage::salvataggioInAttesa() const { return m_timerSalvataggio.inAttesa(); }

void DettaglioAllenamentoPage::impostazione()
{
    m_isPersonale = m_indiceLista == AA::allenamentiPersonali;
    const Json *a = allenamento();
    const Json vuoto = Json::object();
    const Json &all = a ? *a : vuoto;
    m_visibile = json::booleano(all, "allenamento_privato");
    const AA::CoseDaFare cose = AA::dividiCoseDaFare(json::testo(all, "cose_da_fare"));
    // The texts are set before the signals below are connected, so loading them neither flags a
    // field as modified nor schedules a save.
    m_coseDaFareController->setPlainText(cose.istruzioni);
    m_idAllegati = cose.idAllegati;
    m_descrizioneController->setPlainText(json::testo(all, "descrizione"));
    // Instructions can be edited only on the personal list; the description stays editable on
    // every list.
    m_coseDaFareController->setReadOnly(!m_isPersonale);
    m_interruttore->setChecked(m_visibile);
    connect(m_interruttore, &QAbstractButton::toggled, this, [this](bool si) { impostaVisibile(si); });
    // Each editor sets its own flag, so a save writes only the fields edited on this page.
    connect(m_coseDaFareController, &QPlainTextEdit::textChanged, this, [this] {
        m_coseModificate = true;
        onTextChanged();
    });
    connect(m_descrizioneController, &QPlainTextEdit::textChanged, this, [this] {
        m_descrizioneModificata = true;
        onTextChanged();
    });
}

namespace {

// `testo` into `campo` without a change signal, the caret kept where it was.
void sostituisciTesto(QPlainTextEdit *campo, const QString &testo)
{
    // Identical text returns early, so a refresh with nothing new leaves the caret and the undo
    // history alone.
    if (campo->toPlainText() == testo)
        return;
    const int posizione = campo->textCursor().position();
    // With the signals blocked, the reload doesn't set `m_coseModificate` or
    // `m_descrizioneModificata` and doesn't schedule a save.
    const QSignalBlocker blocco(campo);
    campo->setPlainText(testo);
    QTextCursor c = campo->textCursor();
    // The caret goes back to its old offset, capped at the new length: a caret at 40 in a new
    // 25-character text ends at 25.
    c.setPosition(std::min(posizione, int(testo.size())));
    campo->setTextCursor(c);
}

} // namespace

void DettaglioAllenamentoPage::aggiornaCampi()
{
    const Json *a = allenamento();
    if (!a) {
        // Without a record, the editors are locked only when it was deleted elsewhere; otherwise
        // they keep what they show.
        if (eliminatoAltrove()) {
            m_coseDaFareController->setReadOnly(true);
            m_descrizioneController->setReadOnly(true);
            m_interruttore->setEnabled(false);
        }
        return;
    }
    const AA::CoseDaFare cose = AA::dividiCoseDaFare(json::testo(*a, "cose_da_fare"));
    // The attachment ids are always refreshed, even while the instructions have unsaved edits.
    m_idAllegati = cose.idAllegati;
    if (!m_coseModificate)
        sostituisciTesto(m_coseDaFareController, cose.istruzioni);
    if (!m_descrizioneModificata)
        sostituisciTesto(m_descrizioneController, json::testo(*a, "descrizione"));
    if (!m_visibileModificato) {
        m_visibile = json::booleano(*a, "allenamento_privato");
        // Blocking stops `toggled` from calling `impostaVisibile`, which would flag the switch as
        // edited and save the reloaded value back.
        const QSignalBlocker b(m_interruttore);
        m_interruttore->setChecked(m_visibile);
    }
}

void DettaglioAllenamentoPage::impostaVisibile(bool visibile)
{
    // A value equal to the current one is ignored, so no save is scheduled for it.
    if (m_visibile == visibile)
        return;
    m_visibile = visibile;
    m_visibileModificato = true;
    // When called from `toggled` the switch already matches; the blocked set only aligns it for
    // other callers without re-entering here.
    if (m_interruttore->isChecked() != visibile) {
        const QSignalBlocker b(m_interruttore);
        m_interruttore->setChecked(visibile);
    }
    // The switch shares the text editors' delayed save.
    onTextChanged();
}

void DettaglioAllenamentoPage::onTextChanged()
{
    m_timerSalvataggio.modificato();
}

void DettaglioAllenamentoPage::scriviNellAllenamento(Json &a)
{
    // Only what changed here: the other fields stay as a reload left them.
    if (m_coseModificate || !a.contains("cose_da_fare")) {
        // The attachment marker and ids of the stored text survive every edit.
        const QString vecchio = json::testo(a, "cose_da_fare");
        a["cose_da_fare"] = json::stringa(AA::sostituisciIstruzioni(vecchio, m_coseDaFareController->toPlainText()));
    }
    if (m_descrizioneModificata || !a.contains("descrizione"))
        a["descrizione"] = json::stringa(m_descrizioneController->toPlainText());
    if (m_visibileModificato || !a.contains("allenamento_privato"))
        a["allenamento_privato"] = m_visibile;
    // Clearing the flags after writing lets the next refresh update these fields again; a later
    // edit sets its flag anew.
    m_coseModificate = m_descrizioneModificata = m_visibileModificato = false;
}

QCoro::Task<bool> DettaglioAllenamentoPage::salvaDati()
{
    // Stores at once without the delay and returns whether the store succeeded.
    co_return co_await m_timerSalvataggio.salvaEAttendi();
}

bool DettaglioAllenamentoPage::richiestaIndietro()
{
    // Stored once on every departure by back, kept on the device at once: leaving never
    // waits for the server.
    m_timerSalvataggio.salvaInUscita();
    tk::Navigatore *nav = navigatore();
    // The page closes itself only when it is the navigator's top page and there is a page to go
    // back to; the result is false in every case.
    if (nav && nav->puoTornare() && nav->cima() == this)
        chiudi();
    return false;
}

void DettaglioAllenamentoPage::eliminazione()
{
    // Hands page removal to the saver.
    m_timerSalvataggio.eliminazione();
}

// ---- build ------------------------------------------------------------------

void DettaglioAllenamentoPage::costruisci(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    barraTitolo()->impostaTitolo(QStringLiteral("Dettaglio Allenamento"));
    const Json *trovato = allenamento();
    // A record no longer found is drawn from the last copy that `allenamento()` kept.
    const Json &all = trovato ? *trovato : m_ultimo;
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, tk::tema().larghezzaColonna);
    col->setSpacing(t.spaziatura);

    // The warning appears when the record was deleted on another device, matching the editors
    // locked in `aggiornaCampi`.
    if (eliminatoAltrove()) {
        auto *avviso = tk::etichetta(QStringLiteral("Questo allenamento è stato eliminato su un altro dispositivo: "
                                                    "le modifiche non vengono salvate."),
                                     tk::StileTesto::Errore);
        avviso->setObjectName(QStringLiteral("allenamentoEliminato"));
        col->addWidget(avviso);
    }

    col->addWidget(cartaDataTipo(json::testo(all, "data"), AA::etichettaTipo(all)));

    if (m_isPersonale) {
        auto *card = new tk::Card;
        auto *r = new QHBoxLayout;
        auto *testi = new QVBoxLayout;
        testi->setSpacing(2);
        testi->addWidget(tk::etichetta(QStringLiteral("Allenamento Visibile"), tk::StileTesto::Grassetto));
        testi->addWidget(tk::etichetta(QStringLiteral("Se attivo, l'istruttore vedrà questo allenamento."),
                                       tk::StileTesto::Piccolo));
        r->addLayout(testi, 1);
        r->addWidget(m_interruttore);
        card->colonna()->addLayout(r);
        col->addWidget(card);
    } else {
        // On other lists the switch is hidden, yet it stays owned by the page.
        m_interruttore->hide();
    }

    col->addWidget(conEtichetta(QStringLiteral("Cose da fare"), m_coseDaFareController));
    // The same field is the description on personal sessions and the feedback for the instructor
    // on the others.
    col->addWidget(conEtichetta(m_isPersonale ? QStringLiteral("Descrizione") : QStringLiteral("Feedback per l'istruttore"),
                                m_descrizioneController));

    if (!m_idAllegati.isEmpty()) {
        col->addWidget(tk::etichetta(QStringLiteral("Allegati:"), tk::StileTesto::Grassetto));
        for (const QString &id : m_idAllegati)
            col->addWidget(voceAllegato(id));
    }

    col->addWidget(sezioneScore(all));
    col->addStretch();
}

QWidget *DettaglioAllenamentoPage::voceAllegato(const QString &id)
{
    const tk::Tema &t = tk::tema();
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("allegato_") + id);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    // The box stays hidden, taking no space, until the coroutine below fills it; an invalid id
    // leaves it hidden for good.
    box->hide();   // no space until the data is there
    if (!AA::idAllegatoValido(id))
        return box;
    // `g` follows the box's lifetime, so the coroutine doesn't touch a box already destroyed by a
    // rebuild.
    tk::Guardia g(box);
    // An immediately invoked coroutine lambda with no captures: box, guard, id and page are
    // parameters, so they are copied into the coroutine frame and stay valid after `voceAllegato`
    // returns.
    [](QWidget *box, tk::Guardia g, QString id, QPointer<DettaglioAllenamentoPage> pagina) -> QCoro::Task<> {
        const std::optional<Json> dati = co_await scaricaDatiAllegato(id);
        if (!g || !pagina || !dati)
            co_return;
        const tk::Tema &t = tk::tema();
        auto *card = new tk::Card;
        card->setObjectName(QStringLiteral("cardAllegato"));
        card->impostaCliccabile(true);
        auto *r = new QHBoxLayout;
        r->setSpacing(12);
        r->addWidget(tk::etichettaIcona(QStringLiteral("attach_file"), 24, tk::tema().iconaAllegato));
        auto *testi = new QVBoxLayout;
        testi->setSpacing(2);
        const QString titolo = dati->contains("titolo") ? json::testoOppureValore(*dati, "titolo") : QStringLiteral("Allegato");
        testi->addWidget(tk::etichetta(titolo, tk::StileTesto::Grassetto));
        testi->addWidget(tk::etichetta(QStringLiteral("Clicca per visualizzare le immagini"), tk::StileTesto::Piccolo));
        r->addLayout(testi, 1);
        r->addWidget(tk::etichettaIcona(QStringLiteral("chevron_right"), 24, t.testoSecondario));
        card->colonna()->addLayout(r);
        // The click handler keeps its own copy of the data, which the attachment viewer page
        // receives.
        QObject::connect(card, &tk::Card::cliccata, pagina, [pagina, id, d = *dati] {
            if (pagina && pagina->navigatore())
                pagina->navigatore()->push(new VisualizzaAllegatoPage(id, d));
        });
        box->layout()->addWidget(card);
        box->show();
    }(box, g, id, QPointer<DettaglioAllenamentoPage>(this));
    Q_UNUSED(t);
    return box;
}

QCoro::Task<std::optional<Json>> DettaglioAllenamentoPage::scaricaDatiAllegato(QString id)
{
    // Without a connection or with an invalid id, nothing is requested and there is no data.
    if (!DatiGlobali::connessione || !AA::idAllegatoValido(id))
        co_return std::nullopt;
    QCoro::Task<tk::Esito<Json>> invio = chiediOggetto(Comando(QStringLiteral("get_dati_allegato_allenamento")) << id);
    tk::Esito<Json> dati = co_await invio;
    if (!dati) {
        // "no" or nothing: no attachment data, nothing to say.
        const Motivo m = motivo(dati);
        // A refusal or an empty answer just means no data; only other failures are logged.
        if (m != Motivo::Rifiuto && m != Motivo::Vuota)
            tk::console(QStringLiteral("Errore recupero dati allegato: ") + dati.errore());
        co_return std::nullopt;
    }
    co_return std::move(*dati);
}

// ---- score sheets -----------------------------------------------------------

int DettaglioAllenamentoPage::calcolaTotale(const QString &link)
{
    // The sheet total read from the link, or 0 when it can't be read.
    return LinkScore::totale(link).value_or(0);
}

QWidget *DettaglioAllenamentoPage::sezioneScore(const Json &all)
{
    const tk::Tema &t = tk::tema();
    const Json &score = json::lista(all, "score");
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("sezioneScore"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(t.spaziatura);
    // The statistics widget appears only when there is at least one sheet.
    if (!score.empty())
        col->addWidget(new StatisticheAllenamentoWidget(score, json::testo(all, "tipo")));

    col->addLayout(testataScore(score));

    if (score.empty()) {
        auto *vuoto = tk::etichetta(QStringLiteral("Nessuno score registrato. Premi aggiungi per iniziare."));
        vuoto->setObjectName(QStringLiteral("nessunoScore"));
        vuoto->setAlignment(Qt::AlignCenter);
        col->addWidget(vuoto);
    }
    for (std::size_t i = 0; i < score.size(); ++i) {
        auto *m = new QMenu;
        QAction *elimina = m->addAction(tk::icona(QStringLiteral("delete"), t.errore), QStringLiteral("Elimina Score"));
        elimina->setObjectName(QStringLiteral("azioneEliminaScore"));
        // The handlers hold the index from the time of building; each add and delete rebuilds the
        // page, so the indices match the record again.
        connect(elimina, &QAction::triggered, this, [this, i] { eliminaScore(int(i)); });
        auto *menu = tk::pulsanteMenu(m);
        menu->setObjectName(QStringLiteral("menuScore"));
        tk::Card *card = cartaScore(int(i), {.icona = QStringLiteral("assignment_turned_in"),
                                             .colore = t.barraSuccesso,
                                             .totale = calcolaTotale(json::qstr(score[i])),
                                             .destra = menu});
        connect(card, &tk::Card::cliccata, this, [this, i] { apriScore(int(i)); });
        col->addWidget(card);
    }

    auto *pulsanti = new QHBoxLayout;
    pulsanti->setSpacing(12);
    auto *aggiungi = tk::pulsante(QStringLiteral("Aggiungi"), tk::TipoPulsante::Pieno, QStringLiteral("add"));
    aggiungi->setObjectName(QStringLiteral("aggiungiScore"));
    auto *pdf = tk::pulsante(QStringLiteral("Esporta PDF"), tk::TipoPulsante::Tonale, QStringLiteral("picture_as_pdf"));
    pdf->setObjectName(QStringLiteral("esportaPdf"));
    for (auto *b : {aggiungi, pdf}) {
        b->setMinimumHeight(tk::tema().altezzaPulsante);
        pulsanti->addWidget(b, 1);
    }
    // Adding is disabled for a record deleted elsewhere; delete and export stay enabled.
    aggiungi->setEnabled(!eliminatoAltrove());
    connect(aggiungi, &QPushButton::clicked, this, [this] { aggiungiScore(); });
    connect(pdf, &QPushButton::clicked, this, [this] { esportaPdf(); });
    col->addLayout(pulsanti);
    return box;
}

QCoro::Task<> DettaglioAllenamentoPage::apriScore(int indice)
{
    tk::Guardia g(this);
    const Json *a = allenamento();
    // The score page is built from the current record; without a record nothing opens.
    tk::Pagina *pagina = a ? paginaScore(*a, {.indiceAllenamento = m_riferimento.indiceAllenamento,
                                             .indiceScore = indice,
                                             .indiceLista = m_indiceLista})
                           : nullptr;
    if (!pagina)
        co_return;
    tk::Attesa<QVariant> chiusa = navigatore()->push(pagina);
    co_await chiusa;
    // If this page was closed while the score page was open, the coroutine stops here.
    TK_ESCI_SE_CHIUSA(g);
    // Looks the record up again and redraws, so totals and statistics show what the score page
    // changed.
    m_riferimento.trova();
    ricostruisci();
}

// The sheet goes into the record at once and opens, as scoring does: the record, with
// the page's own edits, is on the device at once and pending until the server takes it
// (with the server down, or a store the channel's recovery held back, it goes later).
QCoro::Task<> DettaglioAllenamentoPage::aggiungiScore()
{
    tk::Guardia g(this);
    const Json &arciere = DatiGlobali::arciere;
    int nuovo = -1;
    // `modifica` returns false when the change couldn't be made, and then nothing opens; the new
    // sheet's index is the last one, so with two sheets it is 2.
    const bool scritto = m_riferimento.modifica([&](Json &a) {
        const QString link = LinkScore::nuovoLink(Impostazioni::urlWeb(), json::testo(a, "tipo"),
                                                  json::testoOppureValore(arciere, "cognome"),
                                                  json::testoOppureValore(arciere, "nome"),
                                                  json::testoOppureValore(arciere, "tessera"), DatiGlobali::oggi());
        // A missing or non-array "score" is replaced by an empty array before the new link is
        // appended.
        if (!a.contains("score") || !a["score"].is_array())
            a["score"] = Json::array();
        a["score"].push_back(json::stringa(link));
        nuovo = int(a["score"].size()) - 1;
    });
    if (!scritto)
        co_return;
    ricostruisci();
    // The record is stored at once rather than after the 1 s delay, including any pending field
    // edits.
    m_timerSalvataggio.salvaInUscita();
    // Raising the trigger also reaches this page's own listener, which runs `aggiornaCampi` and
    // rebuilds.
    DatiGlobali::triggerAggiornamento.incrementa();
    co_await apriScore(nuovo);
}

QCoro::Task<> DettaglioAllenamentoPage::eliminaScore(int indice)
{
    tk::Guardia g(this);
    const bool scritto = m_riferimento.modifica([&](Json &a) {
        // An out-of-range index leaves the record unchanged, but the page is still rebuilt and
        // saved.
        if (a.contains("score") && a["score"].is_array() && indice >= 0 && std::size_t(indice) < a["score"].size())
            a["score"].erase(a["score"].begin() + indice);
    });
    if (!scritto)
        co_return;
    ricostruisci();
    // Waits for the store, and announces the change to the other pages only when it succeeded.
    const bool ok = co_await salvaDati();
    if (ok)
        DatiGlobali::triggerAggiornamento.incrementa();
}

QString DettaglioAllenamentoPage::indirizzoPdf(const Json &score)
{
    // The sheets go as JSON, gzip at level 6, then URL-safe base64 with its "=" padding, which the
    // percent encoding turns into "%3D".
    const QByteArray compresso = Compressione::gzip(json::codifica(score).toUtf8(), 6);
    const QByteArray b64 = compresso.toBase64(QByteArray::Base64UrlEncoding);
    return Impostazioni::urlWeb() + QStringLiteral("/Score2PDF.php?d=") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(b64)));
}

QCoro::Task<> DettaglioAllenamentoPage::esportaPdf()
{
    tk::Guardia g(this);
    const Json *a = allenamento();
    const Json score = a ? json::lista(*a, "score") : Json::array();
    // With no record or no sheets there is nothing to send, and only a message is shown.
    if (score.empty()) {
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Nessuno score da esportare!")});
        co_return;
    }
    const QVariantMap argomenti{{QStringLiteral("url"), indirizzoPdf(score)}};
    const QString puoAprire = QStringLiteral("canOpen"), apri = QStringLiteral("open");
    const tk::RisultatoCanale prova = co_await tk::Canali::invoca(canaleUrl, puoAprire, argomenti);
    // The link opens only when "canOpen" succeeds and answers true; a failed "open" is logged as
    // well.
    if (prova.ok && prova.valore.toBool()) {
        const tk::RisultatoCanale aperto = co_await tk::Canali::invoca(canaleUrl, apri, argomenti);
        if (aperto.ok)
            co_return;
        tk::console(QStringLiteral("Errore apertura link: ") + aperto.errore);
    }
    // Every failure ends in the error message, unless the page was closed meanwhile.
    TK_ESCI_SE_CHIUSA(g);
    tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Impossibile aprire il browser."), .tipo = tk::TipoMessaggio::Errore});
}
