/*
 * Composes a new board message: title and text fields, an attachments section in editor mode, and
 * a stack showing either the form or the publishing view, chosen by m_pubblicazione. Pubblica runs
 * salvaMessaggio, which checks the fields, switches to the publishing view, and hands the create
 * command, the texts and an edit-command builder to the section's salva, which returns an id or a
 * cause. On success the board change is announced and the page closes with result true. On failure
 * the form comes back with an error. Once m_record has an id, the section's upload and delete
 * commands use it.
 */
#include "editor_messaggio_bacheca_page.h"

#include "cambiamenti.h"
#include "comando.h"
#include "dati_globali.h"
#include "sezione_allegati.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/console.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The field gets a bold label above it, and the fixed vertical policy keeps the scroll column from
// stretching the box.
QWidget *conEtichetta(const QString &etichetta, QWidget *campo)
{
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    l->addWidget(tk::etichetta(etichetta, tk::StileTesto::Grassetto));
    l->addWidget(campo);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return box;
}

void messaggio(QWidget *da, const QString &testo, tk::TipoMessaggio tipo)
{
    tk::BarraMessaggio::mostra(da, {.testo = testo, .tipo = tipo});
}

} // namespace

EditorMessaggioBachecaPage::EditorMessaggioBachecaPage(QWidget *genitore)
    : tk::Pagina(genitore)
{
    // The fields are created once here, and vistaModulo places them again on every build.
    m_campoTitolo = conserva(new QLineEdit);
    m_campoTitolo->setObjectName(QStringLiteral("campoTitolo"));
    m_campoTesto = conserva(new QPlainTextEdit);
    m_campoTesto->setObjectName(QStringLiteral("campoTesto"));
    m_campoTesto->setTabChangesFocus(true);
    // This is the same height rule as the message edit dialog: six lines, both document margins
    // and 6 px.
    m_campoTesto->setFixedHeight(m_campoTesto->fontMetrics().lineSpacing() * 6 +
                                2 * int(m_campoTesto->document()->documentMargin()) + 6);
    m_allegati = SezioneAllegati::editor(
        this, {.titolo = QStringLiteral("Allegati (%1/%2):"),
               .massimo = massimoFile,
               .testoTroppoGrande = QStringLiteral("%1 supera i 20MB."),
               .record = [this]() -> std::optional<RecordAllegati> {
                   // With no id there is no message to attach files to, so the section gets
                   // nullopt.
                   const std::optional<qint64> id = m_record.id();
                   if (!id)
                       return std::nullopt;
                   return RecordAllegati{.comando = Comando(QStringLiteral("carica_file_chunk_bacheca")) << *id,
                                         .oggetto = QStringLiteral("messaggio"),
                                         .premessa = QStringLiteral("Il messaggio è già in bacheca"),
                                         .comandoElimina = Comando(QStringLiteral("elimina_messaggio_bacheca")) << *id};
               }});
}

bool EditorMessaggioBachecaPage::richiestaIndietro()
{
    // While publishing, going back acts as a cancel and reports true, because the message may
    // already exist.
    if (m_pubblicazione) {
        // As "Annulla": the slice in flight completes, nothing more is sent.
        m_allegati->annulla();
        impostaRisultato(true);
        messaggio(this, QStringLiteral("Upload annullato."), tk::TipoMessaggio::Avviso);
        return true;
    }
    // The section may refuse to let the page go; then the page stays.
    if (!m_allegati->lascia())
        return false;
    // A message that already has an id exists on the server, so the caller is told to reload.
    if (m_record.id())
        impostaRisultato(true);   // the message stands: the list reloads
    return true;
}

QCoro::Task<> EditorMessaggioBachecaPage::salvaMessaggio()
{
    tk::Guardia g(this);
    // A second press during publishing, or while a file is still being prepared, does nothing.
    if (m_pubblicazione || m_allegati->preparazione())
        co_return;
    // The texts are checked after testoInviabile, so only the form it returns has to be non-empty.
    const QString titolo = testoInviabile(m_campoTitolo->text());
    const QString testo = testoInviabile(m_campoTesto->toPlainText());
    if (titolo.isEmpty() || testo.isEmpty()) {
        messaggio(this, QStringLiteral("Titolo e testo obbligatori."), tk::TipoMessaggio::Predefinito);
        co_return;
    }
    m_pubblicazione = true;
    m_allegati->inizia(QStringLiteral("Creazione messaggio in corso..."));
    // With m_pubblicazione true, the rebuild shows the publishing view.
    ricostruisci();

    // On any failure the cause goes to the console, the flag is cleared and the form view comes
    // back with a generic error.
    const auto fallito = [this](const QString &causa) {
        tk::console(QStringLiteral("Errore pubblicazione messaggio: ") + causa);
        m_pubblicazione = false;
        messaggio(this, QStringLiteral("Errore durante il salvataggio"), tk::TipoMessaggio::Errore);
        ricostruisci();
    };

    Comando crea(QStringLiteral("aggiungi_messaggio_bacheca"));
    crea << titolo << testo;
    crea.json(Json::array());
    // The builder makes a modifica_messaggio_bacheca command for the id it is given, with the same
    // title and text; the section decides when to call it.
    QCoro::Task<RecordCreato> salvataggio = m_allegati->salva(m_record, crea, {titolo, testo}, [titolo, testo](qint64 id) {
        return Comando(QStringLiteral("modifica_messaggio_bacheca")) << id << titolo << testo;
    });
    const RecordCreato salvato = co_await salvataggio;
    // If the page was closed during the save, nothing more is done.
    TK_ESCI_SE_CHIUSA(g);
    // A result with no id means the message was not created.
    if (!salvato.id) {
        fallito(salvato.causa);
        co_return;
    }

    // The server tells the other sessions; this device's own pages that show the board
    // (Home's preview) hear of it here.
    Cambiamenti::bacheca.annuncia(QString::number(*salvato.id));
    // After a cancelled upload the message still exists, so the page still closes with true, but
    // shows a warning instead of success.
    const bool annullato = m_allegati->annullato();
    messaggio(this, annullato ? QStringLiteral("Upload annullato.") : QStringLiteral("Messaggio pubblicato!"),
              annullato ? tk::TipoMessaggio::Avviso : tk::TipoMessaggio::Successo);
    chiudi(true);
}

QWidget *EditorMessaggioBachecaPage::vistaModulo()
{
    auto *pagina = new QWidget;
    auto *col = tk::colonnaScorrevole(pagina, QStringLiteral("modulo"), -1, tk::tema().larghezzaModulo);
    col->addWidget(conEtichetta(QStringLiteral("Titolo"), m_campoTitolo));
    col->addWidget(conEtichetta(QStringLiteral("Testo del messaggio"), m_campoTesto));

    m_allegati->costruisci(col);

    auto *pubblica = tk::pulsante(QStringLiteral("Pubblica"), tk::TipoPulsante::Pieno);
    pubblica->setObjectName(QStringLiteral("pulsantePubblica"));
    pubblica->setFixedHeight(tk::tema().altezzaPulsantePrincipale);
    pubblica->setEnabled(!m_allegati->preparazione());   // a file prepared after the last upload would be lost
    // The returned task is not awaited; the guard inside salvaMessaggio covers the page closing.
    connect(pubblica, &QPushButton::clicked, this, [this] { salvaMessaggio(); });
    col->addSpacing(8);
    col->addWidget(pubblica);
    col->addStretch();
    return pagina;
}

QWidget *EditorMessaggioBachecaPage::vistaPubblicazione()
{
    auto *pagina = new QWidget;
    auto *col = new QVBoxLayout(pagina);
    col->setContentsMargins(tk::tema().margine, tk::tema().margine, tk::tema().margine, tk::tema().margine);
    col->setSpacing(16);
    // The section shows the upload progress here, and "Pubblicazione..." when there are no files.
    m_allegati->costruisciInvio(col, {.senzaFile = QStringLiteral("Pubblicazione...")});
    return pagina;
}

void EditorMessaggioBachecaPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Nuovo Messaggio"));
    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    auto *pila = new QStackedWidget;
    pila->setObjectName(QStringLiteral("pilaEditor"));
    pila->addWidget(vistaModulo());
    pila->addWidget(vistaPubblicazione());
    // The stack index follows m_pubblicazione, so each rebuild picks the form or the publishing
    // view.
    pila->setCurrentIndex(m_pubblicazione ? 1 : 0);
    col->addWidget(pila);
}
