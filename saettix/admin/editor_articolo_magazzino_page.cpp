/*
 * Builds the form that adds one warehouse item: name, category, quantity, optional description and
 * a photo section. The input widgets are made once in the constructor and placed again by every
 * costruisci call, which shows either the form or a send view depending on m_salvataggio.
 * salvaArticolo checks and cleans the input, then hands the create command and m_record to the
 * photo section, which creates the item and sends its photos. Success closes the page with true;
 * failure brings the form back with an error message.
 */
#include "admin/editor_articolo_magazzino_page.h"

#include "comando.h"
#include "sezione_allegati.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/campo_testo.h"
#include "toolkit/console.h"
#include "toolkit/disposizione.h"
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
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Shows a four-second message bar on the given widget; the type defaults to the plain one.
void messaggio(QWidget *da, const QString &testo, tk::TipoMessaggio tipo = tk::TipoMessaggio::Predefinito)
{
    tk::BarraMessaggio::mostra(da, {.testo = testo, .tipo = tipo, .durata = 4s});
}

} // namespace

EditorArticoloMagazzinoPage::EditorArticoloMagazzinoPage(QWidget *genitore)
    : tk::Pagina(genitore)
{
    setObjectName(QStringLiteral("EditorArticoloMagazzinoPage"));
    // The widgets are made here, not in costruisci, so their text survives each rebuild.
    m_campoNome = conserva(new tk::CampoTesto(QStringLiteral("Nome Oggetto/Attrezzo")));
    m_campoNome->setObjectName(QStringLiteral("campoNome"));
    m_campoCategoria = conserva(new tk::CampoTesto(QStringLiteral("Categoria (Es: Paglioni, Archi, Divise)")));
    m_campoCategoria->setObjectName(QStringLiteral("campoCategoria"));
    m_campoQuantita = conserva(new tk::CampoTesto(QStringLiteral("Quantità a magazzino")));
    m_campoQuantita->setObjectName(QStringLiteral("campoQuantita"));
    // This is only a keyboard hint: salvaArticolo still parses the text and falls back to 1.
    m_campoQuantita->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_campoQuantita->impostaTesto(QStringLiteral("1"));
    m_campoDescrizione = conserva(new QPlainTextEdit);
    m_campoDescrizione->setObjectName(QStringLiteral("campoDescrizione"));
    m_campoDescrizione->setPlaceholderText(QStringLiteral("Descrizione opzionale"));
    // Three text lines tall plus 18 px of padding.
    m_campoDescrizione->setFixedHeight(m_campoDescrizione->fontMetrics().lineSpacing() * 3 + 18);
    m_campoDescrizione->setTabChangesFocus(true);
    m_allegati = SezioneAllegati::editor(
        this, {.titolo = QStringLiteral("Foto allegate (%1/%2):"),
               .massimo = massimoFoto,
               .soloImmagini = true,
               .record = [this]() -> std::optional<RecordAllegati> {
                   const std::optional<qint64> id = m_record.id();
                   if (!id)
                       return std::nullopt;
                   return RecordAllegati{.comando = Comando(QStringLiteral("carica_file_chunk_magazzino")) << *id};
               }});
}

void EditorArticoloMagazzinoPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Aggiungi Articolo"));
    // While saving, the fields are hidden and the area holds only the send progress, with no
    // cancel. Clearing m_salvataggio and rebuilding brings the form back.
    for (QWidget *w : std::initializer_list<QWidget *>{m_campoNome, m_campoCategoria, m_campoQuantita, m_campoDescrizione})
        w->setVisible(!m_salvataggio);
    if (m_salvataggio) {
        m_allegati->costruisciInvio(new QVBoxLayout(area), {.annullabile = false});
        return;
    }

    auto *col = tk::colonnaScorrevole(area, QStringLiteral("editor"), -1, tk::tema().larghezzaModulo);
    col->setSpacing(12);
    col->addWidget(m_campoNome);
    col->addWidget(m_campoCategoria);
    col->addWidget(m_campoQuantita);
    col->addWidget(m_campoDescrizione);

    m_allegati->costruisci(col);
    auto *salva = tk::pulsante(QStringLiteral("Salva in Magazzino"), tk::TipoPulsante::Pieno, QStringLiteral("save"));
    salva->setObjectName(QStringLiteral("salvaArticolo"));
    salva->setMinimumHeight(tk::tema().altezzaPulsantePrincipale);
    salva->setEnabled(!m_allegati->preparazione());   // a photo prepared after the last upload would be lost
    connect(salva, &QPushButton::clicked, this, [this] { salvaArticolo(); });
    col->addWidget(salva);
    col->addStretch();
}

// ---- saving -----------------------------------------------------------------------------

QCoro::Task<> EditorArticoloMagazzinoPage::salvaArticolo()
{
    tk::Guardia g(this);
    // Drops a second tap while a save runs or while a photo is still being prepared.
    if (m_salvataggio || m_allegati->preparazione())
        co_return;
    const QString nome = testoInviabile(m_campoNome->testo());
    QString categoria = testoInviabile(m_campoCategoria->testo());
    if (categoria.isEmpty())
        categoria = QStringLiteral("Varie");
    bool numero = false;
    // A non-numeric quantity becomes 1: "abc" gives 1 and " 7 " gives 7. "0" or "-3" parse fine
    // and are refused just below.
    qint64 quantita = m_campoQuantita->testo().trimmed().toLongLong(&numero);
    if (!numero)
        quantita = 1;
    if (nome.isEmpty() || quantita <= 0) {
        messaggio(this, QStringLiteral("Nome e quantità > 0 obbligatori."));
        co_return;
    }
    const QString descrizione = rigaInviabile(m_campoDescrizione->toPlainText());

    // Set before the first await, so the check above rejects re-entry and costruisci builds the
    // send view.
    m_salvataggio = true;
    m_allegati->inizia(QStringLiteral("Registrazione nel database..."));
    // Logs the cause, restores the form and shows the error.
    const auto fallito = [this](const QString &causa, const QString &testo) {
        tk::console(QStringLiteral("Errore salvataggio articolo: ") + causa);
        m_salvataggio = false;
        ricostruisci();
        messaggio(this, testo, tk::TipoMessaggio::Errore);
    };

    // Every text cleaned above: the command is always sendable.
    Comando crea(QStringLiteral("aggiungi_articolo_magazzino"));
    crea << nome << descrizione << categoria << quantita;
    QCoro::Task<RecordCreato> salvataggio = m_allegati->salva(m_record, crea, {});
    const RecordCreato salvato = co_await salvataggio;
    TK_ESCI_SE_CHIUSA(g);
    if (!salvato.id) {
        // Connection failures and server refusals get different texts.
        fallito(salvato.causa, salvato.connessione ? QStringLiteral("Errore di connessione.") : QStringLiteral("Errore del server"));
        co_return;
    }

    // Taken before chiudi(true), so the success message goes on the window, which outlives this
    // page. The QPointer is null if the window is gone.
    QPointer<QWidget> finestra = window();
    chiudi(true);
    if (finestra)
        tk::BarraMessaggio::mostra(finestra, {.testo = QStringLiteral("Articolo aggiunto al magazzino!"),
                                              .tipo = tk::TipoMessaggio::Successo, .durata = 4s});
}
