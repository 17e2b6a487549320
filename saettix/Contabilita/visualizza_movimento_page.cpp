/*
 * Shows one accounting movement from the page's own JSON copy, m_movData, lets the user edit its
 * base fields through a dialog, and manages its attachments through a SezioneAllegati configured
 * in the constructor. impostazione starts the attachment info download and the loading of the
 * dialog's support data. costruisci lays the card out from m_movData on every rebuild. Edits and
 * attachment deletions are sent as commands and, once they succeed, written back into m_movData,
 * so the view shows them without a reload. The coroutines hold a tk::Guardia and check it after
 * their awaits before touching the page.
 */
#include "Contabilita/visualizza_movimento_page.h"

#include "Contabilita/anno_contabile.h"
#include "Contabilita/importo.h"
#include "comando.h"
#include "dati_globali.h"
#include "scrittura.h"
#include "sezione_allegati.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/disposizione.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/messaggi.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// `tessera_arciere` as a card; none for absent, null and the text "null".
std::optional<QString> tesseraDi(const Json &m)
{
    if (!m.contains("tessera_arciere") || m["tessera_arciere"].is_null())
        return std::nullopt;
    const QString t = json::qstr(m["tessera_arciere"]);
    if (t.isEmpty() || t == QLatin1String("null"))
        return std::nullopt;
    return t;
}

// Empty text for an absent or null key; any other value goes through json::qstr.
QString testoDi(const Json &m, const char *k)
{
    return m.contains(k) && !m[k].is_null() ? json::qstr(m[k]) : QString();
}

QWidget *buildRigaInfo(const QString &etichetta, const QString &valore)
{
    auto *w = new QWidget;
    auto *r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 8);
    auto *e = tk::etichetta(etichetta, {.stile = tk::StileTesto::Grassetto, .colore = tk::Ruolo::TestoSecondario});
    // The fixed label width lines the values of every row up in one column.
    e->setFixedWidth(100);
    r->addWidget(e, 0, Qt::AlignTop);
    auto *v = tk::etichetta(valore, {.aCapo = true});
    // The object name is "valore" plus the label without its last character; e.g. "Data:" gives
    // "valoreData".
    v->setObjectName(QStringLiteral("valore") + etichetta.chopped(1));
    r->addWidget(v, 1);
    return w;
}

} // namespace

VisualizzaMovimentoPage::VisualizzaMovimentoPage(std::shared_ptr<Json> movimento, std::optional<QString> nomeArciere,
                                                 QWidget *genitore)
    : tk::Pagina(genitore), m_movimento(std::move(movimento)), m_movData(m_movimento ? *m_movimento : Json::object()),
      m_nomeArciere(std::move(nomeArciere))
{
    setObjectName(QStringLiteral("VisualizzaMovimentoPage"));
    // Starts as "nothing changed"; richiestaIndietro sets the real result when the page is left.
    impostaRisultato(false);
    m_allegati = SezioneAllegati::dettaglio(
        this, {.titolo = QStringLiteral("Allegati (PDF, Word, Immagini):"),
               .testoTroppoGrande = QStringLiteral("Il file %1 supera 20MB e non è stato aggiunto."),
               .record = [this] {
                   // The ids are read from m_movData each time the section asks for the record,
                   // not once at construction.
                   const Json id = m_movData.value("id_movimento", Json()), anno = m_movData.value("id_anno", Json());
                   // Without a whole id there is nowhere to send: the upload fails.
                   const bool valido = id.is_number_integer() && id.get<qint64>() >= 1;
                   std::optional<Comando> fette;
                   if (valido)
                       fette = Comando(QStringLiteral("carica_file_chunk"))
                               << id.get<qint64>() << (anno.is_number_integer() ? anno.get<qint64>() : qint64(0));
                   // With an invalid id the command stays empty, which is the failing case noted
                   // above.
                   return RecordAllegati{.comando = fette,
                                         .oggetto = QStringLiteral("movimento"),
                                         .conserva = true};
               },
               .testoVuoto = QStringLiteral("Nessun file allegato a questo movimento."),
               .percorsi = [this](bool rileggi) { return percorsi(rileggi); },
               .elimina = [this](VoceAllegato v) { return eliminaAllegato(std::move(v)); },
               .apertura = {.nessunaApp = QStringLiteral("Impossibile aprire: Installa un'app compatibile con "),
                            .erroreApertura = QStringLiteral("Errore durante l'apertura.")},
               .testoFileAggiunti = QStringLiteral("File aggiunti con successo!")});
}

void VisualizzaMovimentoPage::impostazione()
{
    m_allegati->_scaricaInfoImmagini();
    // The returned task is not awaited: the page goes on while the support loads, and m_supporto
    // keeps its default until caricaSupporto stores the result.
    caricaSupporto();
}

bool VisualizzaMovimentoPage::modificato() const
{
    // The page counts as changed when a base-data edit was saved or the attachments section
    // reports its own change.
    return m_modificato || m_allegati->modificato();
}

bool VisualizzaMovimentoPage::richiestaIndietro()
{
    // Leaving is refused while the attachments section is busy; the user is told to wait and the
    // page stays open.
    if (m_allegati->occupata()) {
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Attendi il completamento del caricamento..."),
                                          .tipo = tk::TipoMessaggio::Avviso, .durata = 2s});
        return false;
    }
    // The result is set just before leaving, so it covers edits and attachment changes made at any
    // point.
    impostaRisultato(modificato());
    return true;
}

void VisualizzaMovimentoPage::costruisci(QWidget *area)
{
    // Any tipo_movimento other than exactly "Entrata", including a missing one, is drawn with the
    // negative colour.
    const bool entrata = testoDi(m_movData, "tipo_movimento") == QLatin1String("Entrata");
    const QColor colore = entrata ? tk::tema().statoPositivo : tk::tema().statoNegativo;
    auto *b = barraTitolo();
    b->impostaTitolo(QStringLiteral("Dettaglio Movimento"));
    b->impostaSfondo(colore);
    b->impostaAzioni({{.icona = QStringLiteral("edit"), .suggerimento = QStringLiteral("Modifica Testo/Importo"),
                       .azione = [this] { apriModificaDatiBase(); }}});

    auto *col = tk::colonnaScorrevole(area, QStringLiteral("dettaglio"), -1, tk::tema().larghezzaModulo);
    col->setSpacing(12);
    auto *card = new tk::Card;
    const QString categoria = testoDi(m_movData, "nome_categoria");
    // A missing category name shows the placeholder "Categoria".
    card->colonna()->addWidget(tk::etichetta(categoria.isEmpty() ? QStringLiteral("Categoria") : categoria,
                                             {.stile = tk::StileTesto::Titolo, .dimensione = 22}));
    auto *importo = tk::etichetta(Importo::daJson(m_movData, "importo").dettaglio(entrata),
                                  {.stile = tk::StileTesto::Grande, .dimensione = 32, .coloreDato = colore});
    importo->setObjectName(QStringLiteral("importoMovimento"));
    card->colonna()->addWidget(importo);
    auto *riga = new QFrame;
    riga->setFrameShape(QFrame::HLine);
    card->colonna()->addWidget(riga);
    const QString data = testoDi(m_movData, "data_movimento");
    // Only the part of the date before the first space is shown, so a value carrying a time after
    // a space loses the time.
    card->colonna()->addWidget(buildRigaInfo(QStringLiteral("Data:"), data.section(QLatin1Char(' '), 0, 0)));
    card->colonna()->addWidget(buildRigaInfo(QStringLiteral("Metodo:"), testoDi(m_movData, "metodo_pagamento")));
    const QString descr = testoDi(m_movData, "descrizione");
    card->colonna()->addWidget(buildRigaInfo(QStringLiteral("Descrizione:"), descr.isEmpty() ? QStringLiteral("-") : descr));
    // The archer row appears only when tesseraDi finds a card; it shows the archer name passed in,
    // or the card number when there is none.
    if (const std::optional<QString> t = tesseraDi(m_movData))
        card->colonna()->addWidget(buildRigaInfo(QStringLiteral("Quota Arciere:"), m_nomeArciere.value_or(*t)));
    col->addWidget(card);

    // The attachments section is appended to the same scrolling column, below the movement card.
    m_allegati->costruisci(col);
    col->addStretch();
}

// ---- loading ------------------------------------------------------------------------

QCoro::Task<> VisualizzaMovimentoPage::caricaSupporto()
{
    tk::Guardia g(this);
    auto caricamento = SupportoMovimento::carica(this);
    SupportoMovimento supporto = co_await caricamento;
    // If the page closed during the load, the result is dropped instead of being stored.
    TK_ESCI_SE_CHIUSA(g);
    m_supporto = std::move(supporto);
}

// ---- attachments ----------------------------------------------------------------------

QCoro::Task<std::optional<QString>> VisualizzaMovimentoPage::percorsi(bool rileggi)
{
    tk::Guardia g(this);
    // After an upload, the whole year's movement list is fetched again and this movement is found
    // in it by id_movimento.
    if (rileggi) {
        // After an upload: this movement's paths as the year now holds them (kept when not found).
        Comando comando(QStringLiteral("get_movimenti_contabili"));
        // The year id is sent as text, as testoDi returns it.
        comando << testoDi(m_movData, "id_anno");
        QCoro::Task<tk::Esito<Json>> invio = chiediElenco(comando);
        const tk::Esito<Json> lista = co_await invio;
        // A page closed during the request yields no paths at all.
        if (!g)
            co_return std::nullopt;
        // A failed request, like a movement not found or one without the key, leaves the stored
        // paths as they were.
        if (lista)
            for (const Json &m : *lista)
                if (m.is_object() && m.value("id_movimento", Json()) == m_movData.value("id_movimento", Json())
                    && m.contains("paths_allegati"))
                    m_movData["paths_allegati"] = m["paths_allegati"];
    }
    // The paths are returned as the stored JSON text, which is empty when the movement has none.
    co_return testoDi(m_movData, "paths_allegati");
}

QCoro::Task<bool> VisualizzaMovimentoPage::eliminaAllegato(VoceAllegato voce)
{
    tk::Guardia g(this);
    Comando comando(QStringLiteral("elimina_foto_movimento"));
    // The command sends the movement id as text and the path of the file to delete.
    comando << testoDi(m_movData, "id_movimento") << voce.path;
    auto invio = inviaScrittura(this, {.comando = comando, .cosa = QStringLiteral("eliminazione allegato")});
    const Scrittura r = co_await invio;
    // On failure, or when the page has closed, the stored path list is left untouched and false is
    // returned.
    if (!g || !r)
        co_return false;
    Json lista = Json::array();
    // paths_allegati is held as the JSON text of a list. Empty text is read as "[]", and text that
    // does not parse as a list leaves lista empty.
    if (auto l = json::leggi(testoDi(m_movData, "paths_allegati").isEmpty() ? QStringLiteral("[]")
                                                                            : testoDi(m_movData, "paths_allegati"),
                             json::Atteso::Lista))
        lista = std::move(*l);
    // Only the first string entry equal to the path is removed; e.g. ["a","b","a"] without "a"
    // becomes ["b","a"].
    for (auto it = lista.begin(); it != lista.end(); ++it)
        if (it->is_string() && json::qstr(*it) == voce.path) {
            lista.erase(it);
            break;
        }
    // The list is written back as JSON text, the same form percorsi returns.
    m_movData["paths_allegati"] = lista.dump();
    co_return true;
}

// ---- edit dialog --------------------------------------------------------------------------

QCoro::Task<> VisualizzaMovimentoPage::apriModificaDatiBase()
{
    tk::Guardia g(this);
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Modifica Movimento")});
    d->setObjectName(QStringLiteral("dialogoModificaMovimento"));
    auto *modulo = new ModuloMovimento(ModuloMovimento::Forma::Dialogo);
    // The form starts from the support data loaded so far and the movement as it now stands.
    modulo->impostaSupporto(m_supporto);
    modulo->impostaMovimento(m_movData, m_nomeArciere);
    d->contenuto()->addWidget(modulo);
    d->aggiungiAzione(QStringLiteral("Annulla"));
    // The QPointer lets inviaModifica see a null dialog if it was destroyed while the save was in
    // flight.
    QPointer<tk::Dialogo> dialogo = d;
    // The button pointer exists only after aggiungiAzione returns, but the click handler is
    // created before that; sharing a pointer lets the handler read the button when it is clicked.
    auto salva = std::make_shared<QPointer<QPushButton>>();
    *salva = d->aggiungiAzione(QStringLiteral("Salva Modifiche"), tk::Dialogo::Ruolo::Primaria, [=, this] {
        DatiMovimento m = modulo->dati();
        // What the server would refuse is told here, as the new movement's editor does.
        if (const std::optional<QString> rifiuto = m.rifiuto()) {
            tk::BarraMessaggio::mostra(this, {.testo = *rifiuto, .tipo = tk::TipoMessaggio::Avviso});
            return;
        }
        // The send is not awaited, so the dialog stays open and usable while the request runs.
        inviaModifica(std::move(m), dialogo, *salva);
    });
    (*salva)->setObjectName(QStringLiteral("salvaModifiche"));
    // The dialog closes on Annulla or when inviaModifica closes it after a successful save.
    co_await d->mostra(this);
}

QCoro::Task<> VisualizzaMovimentoPage::inviaModifica(DatiMovimento m, QPointer<tk::Dialogo> dialogo,
                                                    QPointer<QPushButton> pulsante)
{
    tk::Guardia g(this);
    Comando comando(QStringLiteral("modifica_dettagli_movimento"));
    // The command carries the movement id, then each field from m.campi() in that order.
    comando << testoDi(m_movData, "id_movimento");
    for (const QString &campo : m.campi())
        comando << campo;
    // The save button is disabled while the request runs, so a second click cannot send the edit
    // twice.
    if (pulsante)
        pulsante->setEnabled(false);
    auto invio = inviaScrittura(this, {.comando = comando, .cosa = QStringLiteral("modifica movimento")});
    const Scrittura r = co_await invio;
    // If the page closed during the send, nothing else is touched, not even the button.
    TK_ESCI_SE_CHIUSA(g);
    if (pulsante)
        pulsante->setEnabled(true);
    // On failure the dialog stays open with the user's input still in it.
    if (!r)
        co_return;
    // The amount is stored in euros as a double from the cents; e.g. 1250 cents becomes 12.5.
    m_movData["importo"] = double(m.importo->centesimi()) / 100.0;
    m_movData["descrizione"] = m.descrizione.toStdString();
    m_movData["nome_categoria"] = m.categoria.toStdString();
    m_movData["data_movimento"] = m.giorno.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    m_movData["tipo_movimento"] = m.tipo.toStdString();
    m_movData["metodo_pagamento"] = m.metodo.toStdString();
    // A removed card is stored as JSON null, which tesseraDi reads as "no archer".
    m_movData["tessera_arciere"] = m.tessera ? Json(m.tessera->toStdString()) : Json(nullptr);
    // The name shown is the form's label, or the card number when the label is empty; with no card
    // the name is cleared.
    m_nomeArciere = m.tessera ? std::optional<QString>(m.etichetta.isEmpty() ? *m.tessera : m.etichetta) : std::nullopt;
    m_modificato = true;
    // The rebuild redraws title colour, amount and rows from the updated m_movData.
    ricostruisci();
    // The success message is shown only when the dialog still exists to be closed.
    if (dialogo) {
        dialogo->chiudi(true);
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Movimento aggiornato!"),
                                          .tipo = tk::TipoMessaggio::Successo, .durata = 4s});
    }
}
