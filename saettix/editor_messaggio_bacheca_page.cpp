#include "editor_messaggio_bacheca_page.h"

#include "allenamenti_archivio.h"
#include "caricamento_incompleto.h"
#include "connessione.h"
#include "dati_globali.h"
#include "preparazione_immagini.h"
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

using T = TrasferimentoAPacchetti;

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
}

bool EditorMessaggioBachecaPage::richiestaIndietro()
{
    if (_pubblicazione) {
        // As "Annulla": the slice in flight completes, nothing more is sent.
        *_annullato = true;
        impostaRisultato(true);
        messaggio(this, QStringLiteral("Upload annullato."), tk::TipoMessaggio::Avviso);
        return true;
    }
    if (m_idCreato && m_fileInviati < _fileDaCaricare.size()) {
        if (!m_domanda)
            chiediSeTenere();
        return false;
    }
    if (m_idCreato)
        impostaRisultato(true);   // the message stands: the list reloads
    return true;
}

QCoro::Task<> EditorMessaggioBachecaPage::chiediSeTenere()
{
    tk::Guardia g(this);
    m_domanda = true;
    QCoro::Task<bool> domanda = caricamentoIncompleto::chiedi(
        this, {.oggetto = QStringLiteral("messaggio"), .premessa = QStringLiteral("Il messaggio è già in bacheca"),
               .mancanti = _fileDaCaricare.size() - m_fileInviati,
               .comandoElimina = QStringLiteral("elimina_messaggio_bacheca||%1").arg(*m_idCreato)});
    const bool esci = co_await domanda;
    TK_ESCI_SE_CHIUSA(g);
    m_domanda = false;
    if (esci)
        chiudi(true);
}

void EditorMessaggioBachecaPage::accoda(FileDaCaricare f)
{
    const bool immagine = T::isImmagine(T::estensione(f.nome));
    const QString b64 = f.b64;
    _fileDaCaricare.append(std::move(f));
    if (immagine && !m_anteprime.contains(b64))
        anteprima(b64);
    ricostruisci();
}

QCoro::Task<> EditorMessaggioBachecaPage::anteprima(QString b64)
{
    tk::Guardia g(this);
    m_anteprime.insert(b64, QImage());
    QByteArray byte = QByteArray::fromBase64(b64.toLatin1());
    const int lato = qCeil(latoTessera * devicePixelRatioF());
    QImage img = co_await immagini::decodificaPerTessera(std::move(byte), lato);
    TK_ESCI_SE_CHIUSA(g);
    img.setDevicePixelRatio(devicePixelRatioF());
    m_anteprime.insert(b64, img);
    ricostruisci();
}

QCoro::Task<> EditorMessaggioBachecaPage::_selezionaFile()
{
    tk::Guardia g(this);
    if (_fileDaCaricare.size() >= massimoFile) {
        messaggio(this, QStringLiteral("Massimo 10 file ammessi."), tk::TipoMessaggio::Predefinito);
        co_return;
    }
    QCoro::Task<QStringList> scelta = T::scegliFile();
    const QStringList percorsi = co_await scelta;
    TK_ESCI_SE_CHIUSA(g);
    if (percorsi.isEmpty())
        co_return;
    _elaborazioneFile = true;
    ricostruisci();
    auto lettura = leggiPercorsi(this, percorsi,
                                 {.posti = [this] { return massimoFile - int(_fileDaCaricare.size()); },
                                  .testoTroppoGrande = QStringLiteral("%1 supera i 20MB.")},
                                 [this](FileDaCaricare f) -> QCoro::Task<bool> {
                                     accoda(std::move(f));
                                     co_return true;
                                 });
    co_await lettura;
    TK_ESCI_SE_CHIUSA(g);
    _elaborazioneFile = false;
    ricostruisci();
}

QCoro::Task<> EditorMessaggioBachecaPage::_scattaFoto()
{
    tk::Guardia g(this);
    if (_fileDaCaricare.size() >= massimoFile) {
        messaggio(this, QStringLiteral("Massimo 10 file ammessi."), tk::TipoMessaggio::Predefinito);
        co_return;
    }
    auto scatto = fotoScattata(this, QStringLiteral("Foto_Scattata_%1.jpg"), [this] {
        _elaborazioneFile = true;
        ricostruisci();
    });
    std::optional<FileDaCaricare> foto = co_await scatto;
    TK_ESCI_SE_CHIUSA(g);
    if (!foto)
        co_return;
    accoda(std::move(*foto));
    _elaborazioneFile = false;
    ricostruisci();
}

QCoro::Task<> EditorMessaggioBachecaPage::_salvaMessaggio()
{
    tk::Guardia g(this);
    if (_pubblicazione)
        co_return;
    const QString titolo = ArchivioAllenamenti::argomentoTesto(_campoTitolo->text());
    const QString testo = ArchivioAllenamenti::argomentoTesto(_campoTesto->toPlainText());
    if (titolo.isEmpty() || testo.isEmpty()) {
        messaggio(this, QStringLiteral("Titolo e testo obbligatori."), tk::TipoMessaggio::Predefinito);
        co_return;
    }
    _pubblicazione = true;
    _annullato = std::make_shared<bool>(false);
    _progresso = 0;
    _statoCaricamento = QStringLiteral("Creazione messaggio in corso...");
    ricostruisci();

    const std::shared_ptr<bool> annullato = _annullato;
    const auto fallito = [this](const QString &causa) {
        tk::console(QStringLiteral("Errore pubblicazione messaggio: ") + causa);
        _pubblicazione = false;
        messaggio(this, QStringLiteral("Errore durante il salvataggio"), tk::TipoMessaggio::Errore);
        ricostruisci();
    };

    if (!m_idCreato) {
        const QString comando = QStringLiteral("aggiungi_messaggio_bacheca||") + titolo + QStringLiteral("||") + testo +
                                QStringLiteral("||[]");
        QCoro::Task<RecordCreato> creazione = creaRecord(comando);
        const RecordCreato creato = co_await creazione;
        TK_ESCI_SE_CHIUSA(g);
        if (!creato.id) {
            fallito(creato.causa);
            co_return;
        }
        m_idCreato = creato.id;
        m_titoloInviato = titolo;
        m_testoInviato = testo;
    } else if (titolo != m_titoloInviato || testo != m_testoInviato) {
        // Changed after the message was created: the same message takes the new texts.
        const QString comando = QStringLiteral("modifica_messaggio_bacheca||%1||").arg(*m_idCreato) + titolo +
                                QStringLiteral("||") + testo;
        QCoro::Task<tk::Esito<QString>> invio = DatiGlobali::invia(comando);
        const tk::Esito<QString> r = co_await invio;
        TK_ESCI_SE_CHIUSA(g);
        if (!r || *r == QLatin1String("no")) {
            fallito(r ? QStringLiteral("risposta ") + *r : r.errore());
            co_return;
        }
        m_titoloInviato = titolo;
        m_testoInviato = testo;
    }

    // A file sent whole counts as on the server: a later try starts after it.
    const QString testa = QStringLiteral("carica_file_chunk_bacheca||%1||").arg(*m_idCreato);
    QPointer<EditorMessaggioBachecaPage> pagina(this);
    while (m_fileInviati < _fileDaCaricare.size() && !*annullato) {
        const int k = m_fileInviati;
        const FileDaCaricare f = _fileDaCaricare[k];
        const int n = int(_fileDaCaricare.size());
        auto progresso = [pagina, k, n](int i, int t) {
            if (!pagina)
                return;
            pagina->_statoCaricamento = T::testoProgressoCaricamento(k + 1, n, i, t);
            pagina->_progresso = t > 0 ? double(i) / t : 0;
            pagina->ricostruisci();
        };
        QCoro::Task<tk::Esito<>> invio =
            T::caricaFile(testa, T::nomeMemorizzato(f.nome), f.b64, progresso, [annullato] { return *annullato; });
        const tk::Esito<> r = co_await invio;
        TK_ESCI_SE_CHIUSA(g);
        if (!r) {
            fallito(r.errore());
            co_return;
        }
        if (*annullato)
            break;
        ++m_fileInviati;
    }
    messaggio(this, *annullato ? QStringLiteral("Upload annullato.") : QStringLiteral("Messaggio pubblicato!"),
              *annullato ? tk::TipoMessaggio::Avviso : tk::TipoMessaggio::Successo);
    chiudi(true);
}

QWidget *EditorMessaggioBachecaPage::vistaModulo()
{
    auto *pagina = new QWidget;
    auto *col = tk::colonnaScorrevole(pagina, QStringLiteral("modulo"), -1, tk::tema().larghezzaModulo);
    col->addWidget(conEtichetta(QStringLiteral("Titolo"), _campoTitolo));
    col->addWidget(conEtichetta(QStringLiteral("Testo del messaggio"), _campoTesto));

    QList<VoceAllegati> voci;
    for (int i = 0; i < _fileDaCaricare.size(); ++i) {
        const FileDaCaricare &f = _fileDaCaricare[i];
        VoceAllegati voce{.nome = f.nome, .anteprima = m_anteprime.value(f.b64)};
        // A file already on the server stays: it has no remove badge.
        if (i >= m_fileInviati)
            voce.badge = [this, i] {
                if (i < _fileDaCaricare.size() && i >= m_fileInviati && !_pubblicazione) {
                    _fileDaCaricare.removeAt(i);
                    ricostruisci();
                }
            };
        voci.append(std::move(voce));
    }
    costruisciSezioneAllegati(
        col, this,
        {.titolo = QStringLiteral("Allegati (%1/%2):").arg(_fileDaCaricare.size()).arg(massimoFile),
         .nomeTitolo = QStringLiteral("contoAllegati"),
         .larghezzaTitolo = qMax(80, tk::tema().larghezzaModulo / 2),
         .comandi = {{QStringLiteral("Scatta"), QStringLiteral("photo_camera"), QStringLiteral("pulsanteScatta"),
                      [this] { _scattaFoto(); }},
                     {QStringLiteral("Scegli"), QStringLiteral("attach_file"), QStringLiteral("pulsanteScegli"),
                      [this] { _selezionaFile(); }}},
         .preparazione = _elaborazioneFile,
         .nomePreparazione = QStringLiteral("elaborazioneFile"),
         .voci = voci,
         .lato = latoTessera});

    auto *pubblica = tk::pulsante(QStringLiteral("Pubblica"), tk::TipoPulsante::Pieno);
    pubblica->setObjectName(QStringLiteral("pulsantePubblica"));
    pubblica->setFixedHeight(50);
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
    col->addStretch();
    auto *indicatore = new tk::IndicatoreProgresso(64);
    indicatore->setObjectName(QStringLiteral("progressoPubblicazione"));
    col->addWidget(indicatore, 0, Qt::AlignHCenter);
    if (_fileDaCaricare.isEmpty()) {
        col->addWidget(tk::etichetta(QStringLiteral("Pubblicazione..."), {.allineamento = Qt::AlignCenter}));
    } else {
        indicatore->impostaValore(_progresso);
        auto *stato = tk::etichetta(_statoCaricamento, {.stile = tk::StileTesto::Grassetto, .allineamento = Qt::AlignCenter,
                                                       .aCapo = true});
        stato->setObjectName(QStringLiteral("statoCaricamento"));
        col->addWidget(stato);
        auto *annulla = tk::pulsante(QStringLiteral("Annulla"), tk::TipoPulsante::Pericolo, QStringLiteral("cancel"));
        annulla->setObjectName(QStringLiteral("pulsanteAnnulla"));
        connect(annulla, &QPushButton::clicked, this, [this] { *_annullato = true; });
        col->addWidget(annulla, 0, Qt::AlignHCenter);
    }
    col->addStretch();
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
