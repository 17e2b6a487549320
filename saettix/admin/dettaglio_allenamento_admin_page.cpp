/*
 * Shows one training assigned to an athlete and lets the instructor edit its instructions or
 * delete it. impostazione splits the stored cose_da_fare into editable instructions and attachment
 * ids. costruisci lays out the page, starting one download per attachment id that has not been
 * seen yet; each finished download is stored and triggers a rebuild. salvaCoseDaFare and elimina
 * share the m_occupato flag, so only one write runs at a time. After a save, both the entry shown
 * and the matching entry in the shared list of all the athlete's trainings are replaced with the
 * server's fresh version.
 */
#include "admin/dettaglio_allenamento_admin_page.h"

#include "admin/allenamenti_assegnati.h"
#include "allenamenti_archivio.h"
#include "carte_allenamento.h"
#include "cose_da_fare.h"
#include "dettaglio_allenamento_page.h"
#include "pagina_score.h"
#include "statistiche_allenamento_widget.h"
#include "visualizza_allegato_page.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace AA = ArchivioAllenamenti;
using AllenamentiAssegnati::Stato;

namespace {

QPlainTextEdit *campo(const QString &nome, int righe)
{
    auto *c = new QPlainTextEdit;
    c->setObjectName(nome);
    c->setTabChangesFocus(true);
    // The height fits the requested number of text lines plus the document margin at top and
    // bottom, plus 6. With a 16 px line spacing, 4 lines and a margin of 4, it is 64 + 8 + 6 = 78.
    c->setFixedHeight(c->fontMetrics().lineSpacing() * righe + 2 * int(c->document()->documentMargin()) + 6);
    return c;
}

// The changes, made outside the coroutines (g++ 12 mishandles lambdas made inside one).
std::function<bool(Json &)> cambioIstruzioni(QString identita, QString vecchio, QString nuovo)
{
    // Only cose_da_fare is rewritten, so the other fields of the fresh entry, such as sheets the
    // athlete recorded, are sent back untouched.
    return [=](Json &lista) {
        const int i = AllenamentiAssegnati::trova(lista, identita, vecchio);
        if (i < 0)
            return false;
        lista[std::size_t(i)]["cose_da_fare"] = json::stringa(nuovo);
        return true;
    };
}

std::function<bool(Json &)> rimozione(QString identita, QString coseDaFare)
{
    // The position comes from the fresh list, never from m_indice, so entries added or removed
    // meanwhile cannot shift what gets erased.
    return [=](Json &lista) {
        const int i = AllenamentiAssegnati::trova(lista, identita, coseDaFare);
        if (i < 0)
            return false;
        lista.erase(lista.begin() + i);
        return true;
    };
}

} // namespace

DettaglioAllenamentoAdminPage::DettaglioAllenamentoAdminPage(QString tessera, Json allenamento,
                                                             std::shared_ptr<Json> allenamenti, int indice,
                                                             QWidget *genitore)
    : tk::Pagina(genitore)
    , m_tessera(std::move(tessera))
    , m_allenamento(std::move(allenamento))
    , m_allenamenti(allenamenti ? std::move(allenamenti) : std::make_shared<Json>(Json::array()))
    , m_indice(indice)
{
    setObjectName(QStringLiteral("dettaglioAllenamentoAdmin"));
    m_coseDaFare = conserva(campo(QStringLiteral("coseDaFare"), 4));
    m_feedback = conserva(campo(QStringLiteral("feedback"), 3));
    // Feedback comes from the athlete's descrizione; here it is only shown.
    m_feedback->setReadOnly(true);
}

void DettaglioAllenamentoAdminPage::impostazione()
{
    // Only the instructions go into the editor. The attachment ids are kept for the rows, and at
    // save sostituisciIstruzioni rebuilds the stored text from the old one plus the edited
    // instructions.
    const AA::CoseDaFare cose = AA::dividiCoseDaFare(json::testo(m_allenamento, "cose_da_fare"));
    m_coseDaFare->setPlainText(cose.istruzioni);
    m_idAllegati = cose.idAllegati;
    m_feedback->setPlainText(json::testo(m_allenamento, "descrizione"));
}

void DettaglioAllenamentoAdminPage::costruisci(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    barraTitolo()->impostaTitolo(json::testo(m_allenamento, "data"));
    barraTitolo()->impostaAzioni({{.icona = QStringLiteral("delete"),
                                   .suggerimento = QStringLiteral("Elimina Allenamento"),
                                   .azione = [this] { elimina(); }}});
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, t.larghezzaColonna);
    col->setSpacing(t.spaziatura);

    auto *tipo = tk::etichetta(QStringLiteral("Tipo: ") + AA::etichettaTipoIstruttore(m_allenamento),
                               tk::StileTesto::Grassetto);
    tipo->setObjectName(QStringLiteral("tipoAllenamento"));
    col->addWidget(tipo);
    col->addWidget(tk::etichetta(QStringLiteral("Cose da fare (Puoi modificare)"), tk::StileTesto::Piccolo));
    col->addWidget(m_coseDaFare);
    auto *salva = tk::pulsante(QStringLiteral("Salva Modifiche"), tk::TipoPulsante::Pieno, QStringLiteral("save"));
    salva->setObjectName(QStringLiteral("salvaModifiche"));
    // The button is rebuilt on every ricostruisci, so its enabled state follows m_occupato as it
    // was at the last rebuild.
    salva->setEnabled(!m_occupato);
    connect(salva, &QPushButton::clicked, this, [this] { salvaCoseDaFare(); });
    auto *rigaSalva = new QHBoxLayout;
    rigaSalva->addStretch();
    rigaSalva->addWidget(salva);
    col->addLayout(rigaSalva);
    col->addWidget(tk::divisore());

    if (!m_idAllegati.isEmpty()) {
        col->addWidget(tk::etichetta(QStringLiteral("Allegati della scheda:"), tk::StileTesto::Grassetto));
        // Each id is in one of three states. If it is not in m_datiAllegati, it is requested once,
        // because m_richiesti blocks repeats across rebuilds while the download runs. If it
        // arrived with data, its row is shown. If it arrived empty, nothing is shown.
        for (const QString &id : m_idAllegati) {
            const auto it = m_datiAllegati.find(id);
            if (it == m_datiAllegati.end()) {
                if (m_richiesti.insert(id).second)
                    caricaAllegato(id);
            } else if (it->second) {
                col->addWidget(costruisciRigaAllegato(id, *it->second));
            }
        }
        col->addWidget(tk::divisore());
    }

    col->addWidget(tk::etichetta(QStringLiteral("Feedback dell'atleta"), tk::StileTesto::Piccolo));
    col->addWidget(m_feedback);
    col->addWidget(costruisciSezioneScore());
    col->addStretch();
}

QCoro::Task<> DettaglioAllenamentoAdminPage::caricaAllegato(QString id)
{
    tk::Guardia g(this);
    // The id is copied before the await so the key stays valid for the rest of the coroutine.
    const QString richiesto = id;
    std::optional<Json> dati = co_await DettaglioAllenamentoPage::scaricaDatiAllegato(richiesto);
    TK_ESCI_SE_CHIUSA(g);
    // An empty result is stored too, so the id counts as arrived and is never requested again.
    m_datiAllegati[richiesto] = std::move(dati);
    ricostruisci();
}

QWidget *DettaglioAllenamentoAdminPage::costruisciRigaAllegato(const QString &id, const Json &dati)
{
    const tk::Tema &t = tk::tema();
    auto *card = new tk::Card;
    card->setObjectName(QStringLiteral("rigaAllegato"));
    card->setProperty("idAllegato", id);
    card->impostaCliccabile(true);
    card->impostaPadding(10);
    auto *r = new QHBoxLayout;
    r->setSpacing(12);
    r->addWidget(tk::etichettaIcona(QStringLiteral("attach_file"), 24, t.testoPrimario));
    // A missing titolo falls back to "Allegato". Otherwise json::testoOppureValore is used, so a
    // non-text titolo still gives a label.
    const QString titolo = dati.contains("titolo") ? json::testoOppureValore(dati, "titolo") : QStringLiteral("Allegato");
    r->addWidget(tk::etichetta(titolo, tk::StileTesto::Grassetto), 1);
    r->addWidget(tk::etichettaIcona(QStringLiteral("chevron_right"), 24, t.testoSecondario));
    card->colonna()->addLayout(r);
    // id and dati are captured by copy because dati refers into m_datiAllegati; the click then
    // does not depend on that reference.
    connect(card, &tk::Card::cliccata, this, [this, id, dati] {
        if (tk::Navigatore *nav = navigatore())
            nav->push(new VisualizzaAllegatoPage(id, dati));
    });
    return card;
}

QWidget *DettaglioAllenamentoAdminPage::costruisciSezioneScore()
{
    const tk::Tema &t = tk::tema();
    const Json &score = json::lista(m_allenamento, "score");
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(t.spaziatura);
    // The statistics widget appears only when at least one score exists; the empty case shows just
    // the heading and the message.
    if (!score.empty())
        col->addWidget(new StatisticheAllenamentoWidget(score, json::testo(m_allenamento, "tipo")));
    col->addWidget(tk::etichetta(QStringLiteral("Score Registrati:"), tk::StileTesto::Titolo));
    if (score.empty()) {
        auto *vuoto = tk::etichetta(QStringLiteral("Nessuno score registrato."),
                                    {.stile = tk::StileTesto::Corpo, .colore = tk::Ruolo::TestoSecondario});
        vuoto->setObjectName(QStringLiteral("nessunoScore"));
        col->addWidget(vuoto);
    }
    for (std::size_t i = 0; i < score.size(); ++i) {
        tk::Card *card = cartaScore(int(i), {.icona = QStringLiteral("assignment"),
                                             .colore = t.testoPrimario,
                                             .destra = tk::etichettaIcona(QStringLiteral("visibility"), 24, t.testoSecondario)});
        // Card i opens score i of m_allenamento as it is when clicked, read-only through
        // apriScoreInLettura.
        connect(card, &tk::Card::cliccata, this, [this, i] { apriScore(int(i)); });
        col->addWidget(card);
    }
    return box;
}

QCoro::Task<> DettaglioAllenamentoAdminPage::apriScore(int indice)
{
    tk::Attesa<QVariant> chiusa = apriScoreInLettura(this, m_allenamento, indice);
    // The result of the viewer is awaited but not used; nothing changes after it closes.
    co_await chiusa;
}

void DettaglioAllenamentoAdminPage::mostraEsito(int stato)
{
    if (stato == int(Stato::Inviato))
        return;
    // Inviato shows nothing. Sparito gets the "no longer present" text, and any other value gets
    // the generic save error.
    tk::BarraMessaggio::mostra(this, {.testo = stato == int(Stato::Sparito) ? QStringLiteral("Allenamento non più presente.")
                                                                             : QStringLiteral("Errore durante il salvataggio."),
                                      .tipo = tk::TipoMessaggio::Errore});
}

QCoro::Task<> DettaglioAllenamentoAdminPage::salvaCoseDaFare()
{
    tk::Guardia g(this);
    // The flag is set before the first await, so a second tap while a write runs returns at once.
    if (m_occupato)
        co_return;
    m_occupato = true;
    const QString vecchio = json::testo(m_allenamento, "cose_da_fare");
    // The new text is built from the stored text and the editor as they are at the tap; later
    // edits are not included.
    const QString nuovo = AA::sostituisciIstruzioni(vecchio, m_coseDaFare->toPlainText());
    const QString identita = AA::RiferimentoAllenamento::identitaAllenamento(m_allenamento);
    const QString tessera = m_tessera;
    const std::function<bool(Json &)> cambia = cambioIstruzioni(identita, vecchio, nuovo);
    AllenamentiAssegnati::EsitoModifica esito;
    {
        tk::GuardiaSpinner spinner(this);
        // The spinner lives only for this block, so it is removed as soon as the write settles,
        // before the page is checked.
        esito = co_await AllenamentiAssegnati::modifica(tessera, cambia);
    }
    TK_ESCI_SE_CHIUSA(g);
    m_occupato = false;
    if (esito.stato != Stato::Inviato) {
        if (!esito.errore.isEmpty())
            tk::console(QStringLiteral("Errore salvataggio allenamento assegnato: ") + esito.errore);
        mostraEsito(int(esito.stato));
        emit salvataggioFinito(false);
        co_return;
    }
    // The fresh entry (with the sheets recorded meanwhile) becomes the one shown.
    const int i = AllenamentiAssegnati::trova(esito.lista, identita, nuovo);
    if (i >= 0)
        m_allenamento = esito.lista[std::size_t(i)];
    else
        m_allenamento["cose_da_fare"] = json::stringa(nuovo);
    // The shared list still holds the old text, so it is searched for by vecchio. Anyone holding
    // the same shared_ptr sees the replacement.
    const int nellHub = AllenamentiAssegnati::trova(*m_allenamenti, identita, vecchio);
    if (nellHub >= 0)
        (*m_allenamenti)[std::size_t(nellHub)] = m_allenamento;
    // The athlete may have written feedback since the page opened, so it is refreshed from the
    // fresh entry.
    m_feedback->setPlainText(json::testo(m_allenamento, "descrizione"));
    ricostruisci();
    tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Modifiche salvate!"), .tipo = tk::TipoMessaggio::Successo});
    emit salvataggioFinito(true);
}

QCoro::Task<> DettaglioAllenamentoAdminPage::elimina()
{
    tk::Guardia g(this);
    if (m_occupato)
        co_return;
    tk::Attesa<bool> domanda = tk::conferma(this, {.titolo = QStringLiteral("Elimina Allenamento"),
                                                   .testo = QStringLiteral("Sei sicuro di voler eliminare questo allenamento?"),
                                                   .conferma = QStringLiteral("Ok"),
                                                   .distruttiva = true});
    const bool si = co_await domanda;
    TK_ESCI_SE_CHIUSA(g);
    // The flag is checked again because a save could have started while the confirmation dialog
    // was open.
    if (!si || m_occupato)
        co_return;
    m_occupato = true;
    const QString identita = AA::RiferimentoAllenamento::identitaAllenamento(m_allenamento);
    const QString tessera = m_tessera;
    // The entry to remove is named by the cose_da_fare last seen, so an entry edited elsewhere in
    // the meantime counts as Sparito and is not removed.
    const std::function<bool(Json &)> togli = rimozione(identita, json::testo(m_allenamento, "cose_da_fare"));
    AllenamentiAssegnati::EsitoModifica esito;
    {
        tk::GuardiaSpinner spinner(this);
        esito = co_await AllenamentiAssegnati::modifica(tessera, togli);
    }
    TK_ESCI_SE_CHIUSA(g);
    m_occupato = false;
    if (esito.stato == Stato::Inviato) {
        chiudi(true);
        co_return;
    }
    // Sparito leaves the error text empty, so only real failures reach the console.
    if (!esito.errore.isEmpty())
        tk::console(QStringLiteral("Errore eliminazione allenamento assegnato: ") + esito.errore);
    mostraEsito(int(esito.stato));
    emit salvataggioFinito(false);
}
