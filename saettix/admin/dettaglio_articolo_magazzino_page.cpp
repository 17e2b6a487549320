/*
 * Shows one warehouse item with edit and delete actions, its photos and its loan history. The page
 * works on m_artData. impostazione starts the photo info download and the history load. costruisci
 * lays out the current state again on every ricostruisci. The history load asks the server for the
 * text, parses it off the interface thread into rows, then fills the model and rebuilds. Edits and
 * deletes go through inviaScrittura tied to their dialog. A successful edit updates m_artData and
 * sets m_modificato. A successful delete closes the page with true.
 */
#include "admin/dettaglio_articolo_magazzino_page.h"

#include "comando.h"
#include "scrittura.h"
#include "formati.h"
#include "sezione_allegati.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/campo_testo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/disposizione.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/lavori.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Upper limit handed to the attachments section, which counts photos against it.
constexpr int massimoFoto = 5;

// Returns empty text when o is not an object, the key is missing or its value is null. Otherwise
// the value is read by json::testoOppureValore.
QString testoDi(const Json &o, const char *k)
{
    return o.is_object() && o.contains(k) && !o[k].is_null() ? json::testoOppureValore(o, k) : QString();
}

// Numbers are read directly. Anything else goes through text and toLongLong, so "12" gives 12,
// while "abc" or a missing key gives 0.
qint64 interoDi(const Json &o, const char *k)
{
    if (!o.is_object() || !o.contains(k))
        return 0;
    if (o[k].is_number())
        return o[k].get<qint64>();
    return testoDi(o, k).toLongLong();
}

// Every message from this page shows for 4 seconds.
void messaggio(QWidget *da, const QString &testo, tk::TipoMessaggio tipo = tk::TipoMessaggio::Predefinito)
{
    tk::BarraMessaggio::mostra(da, {.testo = testo, .tipo = tipo, .durata = 4s});
}

} // namespace

DettaglioArticoloMagazzinoPage::DettaglioArticoloMagazzinoPage(ArticoloMagazzino articolo_, QWidget *genitore)
    : tk::Pagina(genitore), articolo(std::move(articolo_)), m_artData(articolo.is_object() ? articolo : Json::object())
{
    setObjectName(QStringLiteral("DettaglioArticoloMagazzinoPage"));
    // The result stays false until back is requested, which then sets the real value.
    impostaRisultato(false);
    // The history scrolls with the page: as tall as its rows, painted where shown.
    m_elencoStorico = conserva(new tk::ElencoSchede);
    m_elencoStorico->setObjectName(QStringLiteral("elencoStorico"));
    m_elencoStorico->impostaAltezzaDalContenuto(true);
    m_elencoStorico->impostaAltezzeUniformi(true);
    m_elencoStorico->impostaMargine(0);   // the page's column has its own
    m_elencoStorico->impostaLarghezzaMassima(tk::tema().larghezzaModulo);
    m_modelloStorico = new tk::ModelloSchedeFisse(m_elencoStorico);
    m_elencoStorico->impostaModello(m_modelloStorico);
    // The record lambda rebuilds the upload command on each call, using the item's current id. The
    // bool passed to percorsi is ignored.
    m_allegati = SezioneAllegati::dettaglio(
        this, {.titolo = QStringLiteral("Foto Articolo:"),
               .massimo = massimoFoto,
               .soloImmagini = true,
               .record = [this] { return RecordAllegati{.comando = Comando(QStringLiteral("carica_file_chunk_magazzino")) << id()}; },
               .testoVuoto = QStringLiteral("Nessuna foto inserita."),
               .percorsi = [this](bool) { return percorsi(); },
               .elimina = [this](VoceAllegato v) { return eliminaFoto(std::move(v)); }});
}

// The id is formatted from the integer, so a missing or non-numeric id_articolo becomes "0".
QString DettaglioArticoloMagazzinoPage::id() const
{
    return QString::number(interoDi(m_artData, "id_articolo"));
}

// Both loads start here and run independently. caricaStorico goes on after its awaits and rebuilds
// the page when done.
void DettaglioArticoloMagazzinoPage::impostazione()
{
    m_allegati->_scaricaInfoImmagini();
    caricaStorico();
}

// True after a saved data edit or any change in the attachments section.
bool DettaglioArticoloMagazzinoPage::modificato() const
{
    return m_modificato || m_allegati->modificato();
}

// Back is always allowed; the result records whether anything changed.
bool DettaglioArticoloMagazzinoPage::richiestaIndietro()
{
    impostaRisultato(modificato());
    return true;
}

void DettaglioArticoloMagazzinoPage::costruisci(QWidget *area)
{
    auto *b = barraTitolo();
    b->impostaTitolo(QStringLiteral("Dettaglio Oggetto"));
    b->impostaAzioni({{.icona = QStringLiteral("edit"), .suggerimento = QStringLiteral("Modifica Articolo"),
                       .azione = [this] { apriModificaDati(); }},
                      {.icona = QStringLiteral("delete"), .suggerimento = QStringLiteral("Elimina"),
                       .azione = [this] { eliminaArticolo(); }}});

    auto *col = tk::colonnaScorrevole(area, QStringLiteral("dettaglio"), -1, tk::tema().larghezzaModulo);
    col->setSpacing(12);
    auto *card = new tk::Card;
    auto *nome = tk::etichetta(testoDi(m_artData, "nome"), {.stile = tk::StileTesto::Titolo, .dimensione = 22, .aCapo = true});
    nome->setObjectName(QStringLiteral("nomeArticolo"));
    card->colonna()->addWidget(nome);
    const QString categoria = testoDi(m_artData, "nome_categoria");
    card->colonna()->addWidget(tk::etichetta(QStringLiteral("Codice: %1 • Categoria: %2")
                                                 .arg(testoDi(m_artData, "codice_univoco"),
                                                      categoria.isEmpty() ? QStringLiteral("N/A") : categoria),
                                             {.colore = tk::Ruolo::TestoSecondario, .aCapo = true}));
    auto *linea = new QFrame;
    linea->setFrameShape(QFrame::HLine);
    card->colonna()->addWidget(linea);
    // Free quantity is the total minus what is on loan. For example, 10 total with 3 on loan gives
    // 7. Anything below 1, including a negative value, is shown in the error colour.
    const qint64 totale = interoDi(m_artData, "quantita_totale");
    const qint64 liberi = totale - interoDi(m_artData, "quantita_in_prestito");
    auto *riga = new QHBoxLayout;
    auto *disp = tk::etichetta(QStringLiteral("Disponibili: %1").arg(liberi),
                               {.stile = tk::StileTesto::Grassetto,
                                .colore = liberi < 1 ? tk::Ruolo::TestoErrore : tk::Ruolo::TestoSuccesso});
    disp->setObjectName(QStringLiteral("disponibili"));
    riga->addWidget(disp);
    riga->addStretch();
    auto *tot = tk::etichetta(QStringLiteral("Totale: %1").arg(totale), tk::StileTesto::Grassetto);
    tot->setObjectName(QStringLiteral("totale"));
    riga->addWidget(tot);
    card->colonna()->addLayout(riga);
    card->colonna()->addWidget(tk::etichetta(QStringLiteral("Descrizione:"),
                                             {.stile = tk::StileTesto::Grassetto, .colore = tk::Ruolo::TestoAccento}));
    // Only a missing or null description shows the placeholder. An empty string shows an empty
    // label.
    const bool senza = !m_artData.contains("descrizione") || m_artData["descrizione"].is_null();
    auto *descr = tk::etichetta(senza ? QStringLiteral("Nessuna descrizione") : testoDi(m_artData, "descrizione"), {.aCapo = true});
    descr->setObjectName(QStringLiteral("descrizione"));
    card->colonna()->addWidget(descr);
    col->addWidget(card);

    // The attachments section places its own widgets in this column, between the item card and the
    // history.
    m_allegati->costruisci(col);

    col->addWidget(tk::etichetta(QStringLiteral("Storico Prestiti:"), tk::StileTesto::Grassetto));
    // There are three states: a spinner until caricaStorico finishes, a message when no loan
    // object was read, otherwise the list kept since construction.
    if (m_caricamentoStorico) {
        col->addWidget(new tk::IndicatoreProgresso(40), 0, Qt::AlignCenter);
    } else if (m_storico.empty()) {
        auto *v = tk::etichetta(QStringLiteral("L'articolo non è mai stato prestato."), {.colore = tk::Ruolo::TestoSecondario});
        v->setObjectName(QStringLiteral("nessunPrestito"));
        col->addWidget(v);
    } else {
        col->addWidget(m_elencoStorico);
    }
    col->addStretch();
}

// ---- photos ---------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> DettaglioArticoloMagazzinoPage::percorsi()
{
    // If the page closes during the request, nullopt is returned.
    tk::Guardia g(this);
    QCoro::Task<tk::Esito<QString>> invio = chiedi(Comando(QStringLiteral("get_paths_immagini_articolo")) << id());
    const tk::Esito<QString> r = co_await invio;
    if (!g)
        co_return std::nullopt;
    // "no" and an empty reply: no photos.
    if (nessunRisultato(r))
        co_return QStringLiteral("[]");
    // Other failures are logged and give nullopt. Success hands the raw reply text to the
    // attachments section.
    if (!r) {
        tk::console(QStringLiteral("Errore caricamento foto articolo: ") + r.errore());
        co_return std::nullopt;
    }
    co_return *r;
}

// True only when the write succeeded.
QCoro::Task<bool> DettaglioArticoloMagazzinoPage::eliminaFoto(VoceAllegato voce)
{
    // After a failure the list is read again: it shows what the server kept.
    QCoro::Task<Scrittura> invio =
        inviaScrittura(this, {.comando = Comando(QStringLiteral("elimina_foto_magazzino")) << id() << voce.path,
                              .cosa = QStringLiteral("eliminazione foto articolo")});
    const Scrittura r = co_await invio;
    co_return bool(r);
}

// ---- history ----------------------------------------------------------------------------

namespace {

// The loan objects and their rows are kept in the same order; each row's chiave is its index in
// that order.
struct StoricoLetto
{
    Json lista = Json::array();
    std::vector<tk::Scheda> righe;
};

// The loans of the item (objects only) and their rows, made off the interface thread.
StoricoLetto leggiStorico(const QString &risposta)
{
    // An empty reply or text that does not parse as a list gives two empty lists.
    StoricoLetto l;
    if (risposta.isEmpty())
        return l;
    tk::Esito<Json> lista = json::leggi(risposta, json::Atteso::Lista);
    if (!lista)
        return l;
    // Entries that are not objects are skipped, so the keys count objects only: for [obj, 5, obj]
    // they are 0 and 1.
    for (Json &p : *lista) {
        if (!p.is_object())
            continue;
        // A loan is open when data_restituzione is missing or null. It then shows its due date
        // with a timer icon; a returned loan shows its return date.
        const bool aperto = !p.contains("data_restituzione") || p["data_restituzione"].is_null();
        l.righe.push_back(
            {.chiave = int(l.righe.size()),
             .titolo = testoDi(p, "nome_arciere"),
             .righe = {{.testo = QStringLiteral("Qta: %1 | Da: %2")
                                     .arg(testoDi(p, "quantita_prestata"), formattaDataIt(testoDi(p, "data_prestito")))},
                       {.testo = aperto ? QStringLiteral("Scadenza: ") + formattaDataIt(testoDi(p, "data_scadenza"))
                                        : QStringLiteral("Restituito: ") + formattaDataIt(testoDi(p, "data_restituzione"))}},
             .icona = aperto ? QStringLiteral("timer") : QStringLiteral("done_all"),
             .forma = tk::Scheda::Forma::Icona,
             .coloreIcona = aperto ? tk::tema().statoInCorso : tk::tema().statoPositivo,
             .cliccabile = false});
        // The object is moved only after every field it feeds has been read.
        l.lista.push_back(std::move(p));
    }
    return l;
}

} // namespace

QCoro::Task<> DettaglioArticoloMagazzinoPage::caricaStorico()
{
    tk::Guardia g(this);
    QCoro::Task<tk::Esito<QString>> invio = chiedi(Comando(QStringLiteral("get_storico_articolo")) << id());
    const tk::Esito<QString> r = co_await invio;
    // The page may have closed while the request was pending.
    TK_ESCI_SE_CHIUSA(g);
    // "no" and "": no loans.
    if (!r && !nessunRisultato(r))
        tk::console(QStringLiteral("Errore caricamento storico articolo: ") + r.errore());
    // The reply text is copied into the job. After a failure it is empty, so parsing yields no
    // rows and the spinner still gives way to the "never loaned" message.
    auto lavoro = tk::inBackground([t = r ? *r : QString()] { return leggiStorico(t); });
    StoricoLetto letto = co_await lavoro;
    TK_ESCI_SE_CHIUSA(g);
    // All three fields are set before ricostruisci, so costruisci picks the list, the empty
    // message or the spinner from the new state.
    m_storico = std::move(letto.lista);
    m_modelloStorico->imposta(std::move(letto.righe));
    m_caricamentoStorico = false;
    ricostruisci();
}

// ---- edit and delete ------------------------------------------------------------------------

void DettaglioArticoloMagazzinoPage::apriModificaDati()
{
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Modifica Articolo")});
    d->setObjectName(QStringLiteral("dialogoModificaArticolo"));
    auto *nome = new tk::CampoTesto(QStringLiteral("Nome"));
    nome->setObjectName(QStringLiteral("modificaNome"));
    nome->impostaTesto(testoDi(m_artData, "nome"));
    auto *categoria = new tk::CampoTesto(QStringLiteral("Categoria"));
    categoria->setObjectName(QStringLiteral("modificaCategoria"));
    categoria->impostaTesto(testoDi(m_artData, "nome_categoria"));
    auto *quantita = new tk::CampoTesto(QStringLiteral("Quantità Totale Massima"));
    quantita->setObjectName(QStringLiteral("modificaQuantita"));
    // The hint only guides the keyboard. The text is still checked when saving.
    quantita->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    quantita->impostaTesto(testoDi(m_artData, "quantita_totale"));
    auto *descrizione = new QPlainTextEdit;
    descrizione->setObjectName(QStringLiteral("modificaDescrizione"));
    descrizione->setPlaceholderText(QStringLiteral("Descrizione"));
    descrizione->setPlainText(testoDi(m_artData, "descrizione"));
    // Two text lines plus 18 px for frame and margins.
    descrizione->setFixedHeight(descrizione->fontMetrics().lineSpacing() * 2 + 18);
    descrizione->setTabChangesFocus(true);
    // Labelled like the single-line fields: once filled, the placeholder says nothing.
    auto *campoDescrizione = new QWidget;
    auto *colDescrizione = new QVBoxLayout(campoDescrizione);
    colDescrizione->setContentsMargins(0, 0, 0, 0);
    colDescrizione->setSpacing(4);
    auto *etichettaDescrizione = tk::etichetta(QStringLiteral("Descrizione"), tk::StileTesto::Piccolo);
    etichettaDescrizione->setObjectName(QStringLiteral("etichettaModificaDescrizione"));
    colDescrizione->addWidget(etichettaDescrizione);
    colDescrizione->addWidget(descrizione);
    for (QWidget *w : std::initializer_list<QWidget *>{nome, categoria, quantita, campoDescrizione})
        d->contenuto()->addWidget(w);
    d->aggiungiAzione(QStringLiteral("Annulla"), tk::Dialogo::Ruolo::Normale, [d] { d->chiudi(); });
    // The guarded pointer lets inviaModifica tell whether the dialog still exists when the reply
    // comes.
    QPointer<QWidget> dialogo = d;
    auto *salva = d->aggiungiAzione(QStringLiteral("Salva"), tk::Dialogo::Ruolo::Primaria, [=, this] {
        bool numero = false;
        // Text that is not a whole number becomes 1, so "" or "x" sends 1, while " 007 " sends 7.
        qint64 q = quantita->testo().trimmed().toLongLong(&numero);
        if (!numero)
            q = 1;
        inviaModifica(dialogo, rigaInviabile(nome->testo()), rigaInviabile(descrizione->toPlainText()),
                      rigaInviabile(categoria->testo()), q);
    });
    salva->setObjectName(QStringLiteral("salvaModifica"));
    d->mostra(this);
}

QCoro::Task<> DettaglioArticoloMagazzinoPage::inviaModifica(QPointer<QWidget> dialogo, QString nome, QString descrizione,
                                                            QString categoria, qint64 quantita)
{
    tk::Guardia g(this);
    Comando comando(QStringLiteral("modifica_articolo_magazzino"));
    // The server receives, in this order: id, name, description, category, quantity.
    comando << id() << nome << descrizione << categoria << quantita;
    // A channel failure keeps the dialog open; a refusal closes it, the item as the server
    // kept it.
    const QPointer<tk::Dialogo> d = qobject_cast<tk::Dialogo *>(dialogo.data());
    // The reply "Errore_Quantita" is classed as this page's own case and handled below instead of
    // as a generic refusal.
    QCoro::Task<Scrittura> invio =
        inviaScrittura(this, {.comando = comando,
                              .cosa = QStringLiteral("modifica articolo"),
                              .dialogo = d,
                              .chiudiSeRifiutata = true,
                              .propria = [](const QString &r) { return r == QLatin1String("Errore_Quantita"); }});
    const Scrittura r = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    // The server kept the old data. The dialog closes and a warning explains why, with m_artData
    // left unchanged.
    if (r.esito == Scrittura::Esito::Propria) {
        if (d)
            d->chiudi();
        messaggio(this, QStringLiteral("Impossibile: la quantità totale non può essere inferiore al numero di oggetti "
                                       "attualmente in prestito."), tk::TipoMessaggio::Avviso);
        co_return;
    }
    // inviaScrittura has already dealt with the dialog for other failures: it keeps it open on a
    // channel failure and closes it on a refusal.
    if (!r)
        co_return;
    // The local copy takes the sent values, so the rebuild shows them without reading the item
    // again. m_modificato makes the closing result true.
    m_artData["nome"] = nome.toStdString();
    m_artData["nome_categoria"] = categoria.toStdString();
    m_artData["descrizione"] = descrizione.toStdString();
    // Stored as a number, so interoDi reads it directly.
    m_artData["quantita_totale"] = quantita;
    m_modificato = true;
    ricostruisci();
}

void DettaglioArticoloMagazzinoPage::eliminaArticolo()
{
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Elimina Definitivamente"),
                               .testo = QStringLiteral("Sei sicuro? Verrà rimosso lo storico dei prestiti collegato a questo oggetto."),
                               .titoloDistruttivo = true});
    d->setObjectName(QStringLiteral("dialogoEliminaArticolo"));
    d->aggiungiAzione(QStringLiteral("Annulla"), tk::Dialogo::Ruolo::Normale, [d] { d->chiudi(); });
    QPointer<QWidget> dialogo = d;
    // Only the guarded pointer is captured, so the request can tell whether the dialog is gone.
    auto *elimina = d->aggiungiAzione(QStringLiteral("Elimina"), tk::Dialogo::Ruolo::Distruttiva,
                                      [this, dialogo] { inviaEliminazione(dialogo); });
    elimina->setObjectName(QStringLiteral("confermaElimina"));
    d->mostra(this);
}

QCoro::Task<> DettaglioArticoloMagazzinoPage::inviaEliminazione(QPointer<QWidget> dialogo)
{
    tk::Guardia g(this);
    // A channel failure keeps the dialog open; a refusal closes it and the page stays.
    QCoro::Task<Scrittura> invio =
        inviaScrittura(this, {.comando = Comando(QStringLiteral("elimina_articolo_magazzino")) << id(),
                              .cosa = QStringLiteral("eliminazione articolo"),
                              .dialogo = qobject_cast<tk::Dialogo *>(dialogo.data()), .chiudiSeRifiutata = true});
    const Scrittura r = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    // Only success closes the page, with result true. Failures leave it open.
    if (r)
        chiudi(true);
}
