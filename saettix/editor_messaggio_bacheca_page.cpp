#include "editor_messaggio_bacheca_page.h"

#include "allenamenti_archivio.h"
#include "dati_globali.h"
#include "sezione_allegati.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/console.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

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
    _campoTitolo = conserva(new QLineEdit);
    _campoTitolo->setObjectName(QStringLiteral("campoTitolo"));
    _campoTesto = conserva(new QPlainTextEdit);
    _campoTesto->setObjectName(QStringLiteral("campoTesto"));
    _campoTesto->setTabChangesFocus(true);
    _campoTesto->setFixedHeight(_campoTesto->fontMetrics().lineSpacing() * 6 +
                                2 * int(_campoTesto->document()->documentMargin()) + 6);
    m_allegati = SezioneAllegati::editor(
        this, {.titolo = QStringLiteral("Allegati (%1/%2):"),
               .massimo = massimoFile,
               .testoTroppoGrande = QStringLiteral("%1 supera i 20MB."),
               .record = [this]() -> std::optional<RecordAllegati> {
                   const std::optional<qint64> id = m_record.id();
                   if (!id)
                       return std::nullopt;
                   return RecordAllegati{.comando = QStringLiteral("carica_file_chunk_bacheca||%1||").arg(*id),
                                         .oggetto = QStringLiteral("messaggio"),
                                         .premessa = QStringLiteral("Il messaggio è già in bacheca"),
                                         .comandoElimina = QStringLiteral("elimina_messaggio_bacheca||%1").arg(*id)};
               }});
}

bool EditorMessaggioBachecaPage::richiestaIndietro()
{
    if (_pubblicazione) {
        // As "Annulla": the slice in flight completes, nothing more is sent.
        m_allegati->annulla();
        impostaRisultato(true);
        messaggio(this, QStringLiteral("Upload annullato."), tk::TipoMessaggio::Avviso);
        return true;
    }
    if (!m_allegati->lascia())
        return false;
    if (m_record.id())
        impostaRisultato(true);   // the message stands: the list reloads
    return true;
}

QCoro::Task<> EditorMessaggioBachecaPage::_salvaMessaggio()
{
    tk::Guardia g(this);
    if (_pubblicazione || m_allegati->preparazione())
        co_return;
    const QString titolo = ArchivioAllenamenti::argomentoTesto(_campoTitolo->text());
    const QString testo = ArchivioAllenamenti::argomentoTesto(_campoTesto->toPlainText());
    if (titolo.isEmpty() || testo.isEmpty()) {
        messaggio(this, QStringLiteral("Titolo e testo obbligatori."), tk::TipoMessaggio::Predefinito);
        co_return;
    }
    _pubblicazione = true;
    m_allegati->inizia(QStringLiteral("Creazione messaggio in corso..."));
    ricostruisci();

    const auto fallito = [this](const QString &causa) {
        tk::console(QStringLiteral("Errore pubblicazione messaggio: ") + causa);
        _pubblicazione = false;
        messaggio(this, QStringLiteral("Errore durante il salvataggio"), tk::TipoMessaggio::Errore);
        ricostruisci();
    };

    const QString crea = QStringLiteral("aggiungi_messaggio_bacheca||") + titolo + QStringLiteral("||") + testo
                         + QStringLiteral("||[]");
    QCoro::Task<RecordCreato> salvataggio = m_allegati->salva(m_record, crea, {titolo, testo}, [titolo, testo](qint64 id) {
        return QStringLiteral("modifica_messaggio_bacheca||%1||").arg(id) + titolo + QStringLiteral("||") + testo;
    });
    const RecordCreato salvato = co_await salvataggio;
    TK_ESCI_SE_CHIUSA(g);
    if (!salvato.id) {
        fallito(salvato.causa);
        co_return;
    }

    const bool annullato = m_allegati->annullato();
    messaggio(this, annullato ? QStringLiteral("Upload annullato.") : QStringLiteral("Messaggio pubblicato!"),
              annullato ? tk::TipoMessaggio::Avviso : tk::TipoMessaggio::Successo);
    chiudi(true);
}

QWidget *EditorMessaggioBachecaPage::vistaModulo()
{
    auto *pagina = new QWidget;
    auto *col = tk::colonnaScorrevole(pagina, QStringLiteral("modulo"), -1, tk::tema().larghezzaModulo);
    col->addWidget(conEtichetta(QStringLiteral("Titolo"), _campoTitolo));
    col->addWidget(conEtichetta(QStringLiteral("Testo del messaggio"), _campoTesto));

    m_allegati->costruisci(col);

    auto *pubblica = tk::pulsante(QStringLiteral("Pubblica"), tk::TipoPulsante::Pieno);
    pubblica->setObjectName(QStringLiteral("pulsantePubblica"));
    pubblica->setFixedHeight(50);
    pubblica->setEnabled(!m_allegati->preparazione());   // a file prepared after the last upload would be lost
    connect(pubblica, &QPushButton::clicked, this, [this] { _salvaMessaggio(); });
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
    pila->setCurrentIndex(_pubblicazione ? 1 : 0);
    col->addWidget(pila);
}
