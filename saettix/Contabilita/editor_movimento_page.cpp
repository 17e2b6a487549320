/*
 * Records one accounting movement with its attachments. While the support data loads the page
 * shows a spinner, and then it shows the form, the attachments section and a save button. Saving
 * checks the form, builds a creation command and a builder for the modification command, and
 * awaits the attachments section's salva. On an id the page closes with true. The flags
 * m_inCaricamento and m_salvataggio decide which of three layouts costruisci builds, and each
 * change to them or to the form is followed by ricostruisci. m_record holds the server's id and is
 * shared by the save, the attachments' record callback and richiestaIndietro.
 */
#include "Contabilita/editor_movimento_page.h"

#include "Contabilita/importo.h"
#include "Contabilita/modulo_movimento.h"
#include "comando.h"
#include "dati_globali.h"
#include "sezione_allegati.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/console.h"
#include "toolkit/disposizione.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

EditorMovimentoPage::EditorMovimentoPage(qint64 idAnnoContabile, QWidget *genitore)
    : tk::Pagina(genitore), m_idAnno(idAnnoContabile)
{
    setObjectName(QStringLiteral("EditorMovimentoPage"));

    // The form is created once here, and costruisci only re-adds it to each rebuilt column, so
    // what the user typed survives every ricostruisci.
    m_modulo = conserva(new ModuloMovimento(ModuloMovimento::Forma::Pagina));
    // The title bar and the save button take the type's colour.
    connect(m_modulo, &ModuloMovimento::cambiato, this, [this] { ricostruisci(); });

    // The record callback gives the attachments section nothing until the server has returned the
    // movement's id. After that it builds the chunk upload command from that id and the year, and
    // the delete command for the same id.
    m_allegati = SezioneAllegati::editor(
        this, {.titolo = QStringLiteral("Allegati (PDF, Immagini, DOC):"),
               .testoTroppoGrande = QStringLiteral("Il file %1 supera il limite di 20MB e non è stato aggiunto."),
               .record = [this]() -> std::optional<RecordAllegati> {
                   const std::optional<qint64> id = m_record.id();
                   if (!id)
                       return std::nullopt;
                   return RecordAllegati{.comando = Comando(QStringLiteral("carica_file_chunk")) << *id << m_idAnno,
                                         .oggetto = QStringLiteral("movimento"),
                                         .premessa = QStringLiteral("Il movimento è già registrato"),
                                         .comandoElimina = Comando(QStringLiteral("elimina_movimento")) << *id,
                                         .conserva = true};
               }});

}

// The coroutine is started and its task is not awaited. Loading goes on by itself, and the
// TK_ESCI_SE_CHIUSA check after its await keeps it from touching a page that has closed.
void EditorMovimentoPage::impostazione()
{
    caricaDatiSupporto();
}

// Returning false keeps the page open. During a save the attachments section is not consulted and
// the page may leave at once; otherwise a false from lascia cancels the back navigation.
bool EditorMovimentoPage::richiestaIndietro()
{
    // Leaving during a save: the slice in flight completes, nothing more is sent.
    if (!m_salvataggio && !m_allegati->lascia())
        return false;
    if (m_record.id())
        impostaRisultato(true);   // the movement stands: the year reloads
    return true;
}

// These accessors read straight from the form, because the page keeps no copy of the type, the
// archer's card or the date.
QString EditorMovimentoPage::tipoScelto() const { return m_modulo->tipo(); }
std::optional<QString> EditorMovimentoPage::tesseraCollegata() const { return m_modulo->tessera(); }
QDate EditorMovimentoPage::dataScelta() const { return m_modulo->data(); }
void EditorMovimentoPage::impostaDataScelta(QDate d) { m_modulo->impostaData(d); }

// ---- building ---------------------------------------------------------------------

void EditorMovimentoPage::costruisci(QWidget *area)
{
    // Only the exact text Entrata counts as income. Any other type, an empty one included, gets
    // the negative colour and the danger button.
    const bool entrata = m_modulo->tipo() == QLatin1String("Entrata");
    const QColor colore = entrata ? tk::tema().statoPositivo : tk::tema().statoNegativo;
    barraTitolo()->impostaTitolo(QStringLiteral("Registra Movimento"));
    barraTitolo()->impostaSfondo(colore);

    // There are three layouts: the upload progress drawn by the attachments section while saving,
    // a spinner while loading, and the scrolling form otherwise. In the first two the form is
    // hidden rather than dropped, so it keeps its input.
    const bool occupato = m_inCaricamento || m_salvataggio;
    m_modulo->setVisible(!occupato);
    if (occupato) {
        auto *col = new QVBoxLayout(area);
        if (m_salvataggio) {
            m_allegati->costruisciInvio(col, {.colore = colore, .senzaFile = QStringLiteral("Salvataggio sul server...")});
            return;
        }
        col->addStretch();
        col->addWidget(new tk::IndicatoreProgresso(40, colore), 0, Qt::AlignCenter);
        auto *t = tk::etichetta(QStringLiteral("Attendere..."), {.allineamento = Qt::AlignCenter});
        t->setObjectName(QStringLiteral("statoCaricamento"));
        col->addWidget(t);
        col->addStretch();
        return;
    }

    auto *col = tk::colonnaScorrevole(area, QStringLiteral("editor"), -1, tk::tema().larghezzaModulo);
    col->setSpacing(12);
    col->addWidget(m_modulo);

    m_allegati->costruisci(col);

    // Disabled while files are prepared: one prepared after the last upload would be lost.
    auto *registra = tk::pulsante(QStringLiteral("Registra Movimento"),
                                  entrata ? tk::TipoPulsante::Successo : tk::TipoPulsante::Pericolo);
    registra->setObjectName(QStringLiteral("registraMovimento"));
    registra->setMinimumHeight(tk::tema().altezzaPulsantePrincipale);
    registra->setEnabled(!m_allegati->preparazione());
    connect(registra, &QPushButton::clicked, this, [this] { salvaMovimento(); });
    col->addWidget(registra);
    col->addStretch();
}

// ---- loading ----------------------------------------------------------------------

QCoro::Task<> EditorMovimentoPage::caricaDatiSupporto()
{
    tk::Guardia g(this);
    m_inCaricamento = true;
    ricostruisci();
    // The loading flag and a rebuild come before the await so that the spinner is on screen. The
    // check after the await returns early if the page closed meanwhile.
    auto caricamento = SupportoMovimento::carica(this);
    const SupportoMovimento supporto = co_await caricamento;
    TK_ESCI_SE_CHIUSA(g);
    m_modulo->impostaSupporto(supporto);
    // The flag is cleared only after the support data is in the form, so the rebuild shows a
    // filled form.
    m_inCaricamento = false;
    ricostruisci();
}

// ---- saving -------------------------------------------------------------------------

QCoro::Task<> EditorMovimentoPage::salvaMovimento()
{
    tk::Guardia g(this);
    // This is a re-entry guard. While a save is running or files are still being prepared the call
    // does nothing, so a second creation command is not sent from here.
    if (m_salvataggio || m_allegati->preparazione())
        co_return;
    const DatiMovimento dati = m_modulo->dati();
    // When the data has a reason to be refused, that text is shown for 4 s and nothing is sent.
    if (const std::optional<QString> rifiuto = dati.rifiuto()) {
        tk::BarraMessaggio::mostra(this, {.testo = *rifiuto, .tipo = tk::TipoMessaggio::Avviso, .durata = 4s});
        co_return;
    }
    // The flag is set before any await. From here richiestaIndietro stops consulting the
    // attachments section, and the next costruisci shows the upload view.
    m_salvataggio = true;
    m_allegati->inizia(QStringLiteral("Creazione movimento in corso..."));

    // On failure the flag is cleared and the form is rebuilt so the user can retry. m_record is
    // left as it is and is passed to salva again on the next attempt.
    const auto fallito = [this](const QString &causa) {
        tk::console(QStringLiteral("Errore salvataggio movimento: ") + causa);
        m_salvataggio = false;
        ricostruisci();
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Errore durante il salvataggio"),
                                          .tipo = tk::TipoMessaggio::Errore, .durata = 4s});
    };

    // Example: fields [a, b] give aggiungi_movimento <year> a b followed by an empty JSON array,
    // and modifica_dettagli_movimento <id> a b for the modification.
    const QStringList campi = dati.campi();
    Comando crea(QStringLiteral("aggiungi_movimento"));
    crea << m_idAnno;
    for (const QString &campo : campi)
        crea << campo;
    crea.json(Json::array());
    // The builder lets salva make the modification command for an id it only learns later. It
    // captures campi by value, so it stays valid after this frame.
    QCoro::Task<RecordCreato> salvataggio = m_allegati->salva(m_record, crea, campi, [campi](qint64 id) {
        Comando modifica(QStringLiteral("modifica_dettagli_movimento"));
        modifica << id;
        for (const QString &campo : campi)
            modifica << campo;
        return modifica;
    });
    const RecordCreato salvato = co_await salvataggio;
    TK_ESCI_SE_CHIUSA(g);
    // A missing id means the movement was not created. The cause goes only to the console, and the
    // user sees a generic error.
    if (!salvato.id) {
        fallito(salvato.causa);
        co_return;
    }

    // The window and the cancelled state are read before chiudi(true), which ends the page. The
    // QPointer becomes null if the window goes too, and then no message is shown.
    QPointer<QWidget> finestra = window();
    const bool fermato = m_allegati->annullato();
    chiudi(true);
    if (finestra)
        tk::BarraMessaggio::mostra(finestra, fermato
            ? tk::OpzioniMessaggio{.testo = QStringLiteral("Movimento salvato, ma caricamento allegati annullato."),
                                   .tipo = tk::TipoMessaggio::Avviso, .durata = 4s}
            : tk::OpzioniMessaggio{.testo = QStringLiteral("Registrazione salvata con successo!"),
                                   .tipo = tk::TipoMessaggio::Successo, .durata = 4s});
}
