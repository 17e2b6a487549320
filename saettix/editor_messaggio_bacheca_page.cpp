#include "editor_messaggio_bacheca_page.h"

#include "allenamenti_archivio.h"
#include "caricamento_incompleto.h"
#include "connessione.h"
#include "dati_globali.h"
#include "fotocamera.h"
#include "preparazione_immagini.h"
#include "tessera_allegato.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/console.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/testi.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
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
    for (const QString &percorso : percorsi) {
        if (_fileDaCaricare.size() >= massimoFile)
            break;
        if (QFileInfo(percorso).size() > T::dimensioneMassimaFile) {
            messaggio(this, T::nomeBase(percorso) + QStringLiteral(" supera i 20MB."), tk::TipoMessaggio::Avviso);
            continue;
        }
        QCoro::Task<std::optional<FileDaCaricare>> lettura = T::leggiFile(percorso);
        std::optional<FileDaCaricare> f = co_await lettura;
        TK_ESCI_SE_CHIUSA(g);
        if (f)
            accoda(std::move(*f));
    }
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
    QCoro::Task<std::optional<QByteArray>> scatto = fotocamera::scatta(this);
    std::optional<QByteArray> jpeg = co_await scatto;
    TK_ESCI_SE_CHIUSA(g);
    if (!jpeg || jpeg->isEmpty())
        co_return;
    _elaborazioneFile = true;
    ricostruisci();
    QCoro::Task<std::optional<QString>> preparazione = immagini::prepara(*jpeg);
    std::optional<QString> b64 = co_await preparazione;
    TK_ESCI_SE_CHIUSA(g);
    const QString nome = QStringLiteral("Foto_Scattata_%1.jpg").arg(QDateTime::currentMSecsSinceEpoch());
    accoda({nome, b64 ? *b64 : QString::fromLatin1(jpeg->toBase64())});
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
        QCoro::Task<tk::Esito<QString>> invio = DatiGlobali::invia(comando);
        const tk::Esito<QString> r = co_await invio;
        TK_ESCI_SE_CHIUSA(g);
        if (!r) {
            fallito(r.errore());
            co_return;
        }
        // Only a whole number of at least 1 is a created message.
        bool ok = false;
        const qint64 id = r->trimmed().toLongLong(&ok);
        if (!ok || id < 1) {
            fallito(QStringLiteral("risposta ") + *r);
            co_return;
        }
        m_idCreato = id;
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

    auto *riga = new QHBoxLayout;
    auto *conto = tk::etichetta(QString(), tk::StileTesto::Grassetto);
    conto->setObjectName(QStringLiteral("contoAllegati"));
    const QString testoConto = QStringLiteral("Allegati (%1/%2):").arg(_fileDaCaricare.size()).arg(massimoFile);
    const int meta = qMax(80, tk::tema().larghezzaModulo / 2);
    conto->setMaximumWidth(meta);
    conto->setText(conto->fontMetrics().elidedText(testoConto, Qt::ElideRight, meta));
    riga->addWidget(conto);
    riga->addStretch();
    auto *scatta = tk::pulsante(QStringLiteral("Scatta"), tk::TipoPulsante::Contorno, QStringLiteral("photo_camera"));
    scatta->setObjectName(QStringLiteral("pulsanteScatta"));
    scatta->setEnabled(!_elaborazioneFile);
    connect(scatta, &QPushButton::clicked, this, [this] { _scattaFoto(); });
    auto *scegli = tk::pulsante(QStringLiteral("Scegli"), tk::TipoPulsante::Contorno, QStringLiteral("attach_file"));
    scegli->setObjectName(QStringLiteral("pulsanteScegli"));
    scegli->setEnabled(!_elaborazioneFile);
    connect(scegli, &QPushButton::clicked, this, [this] { _selezionaFile(); });
    riga->addWidget(scatta);
    riga->addWidget(scegli);
    col->addLayout(riga);

    if (_elaborazioneFile) {
        auto *barra = new QProgressBar;
        barra->setObjectName(QStringLiteral("elaborazioneFile"));
        barra->setRange(0, 0);
        barra->setTextVisible(false);
        barra->setFixedHeight(4);
        col->addWidget(barra);
    }

    if (!_fileDaCaricare.isEmpty()) {
        auto *griglia = new GrigliaTessere(latoTessera);
        for (int i = 0; i < _fileDaCaricare.size(); ++i) {
            const FileDaCaricare &f = _fileDaCaricare[i];
            // A file already on the server stays: it has no remove badge.
            std::function<void()> togli;
            if (i >= m_fileInviati)
                togli = [this, i] {
                    if (i < _fileDaCaricare.size() && i >= m_fileInviati && !_pubblicazione) {
                        _fileDaCaricare.removeAt(i);
                        ricostruisci();
                    }
                };
            griglia->aggiungi(new TesseraAllegato(f.nome, m_anteprime.value(f.b64), latoTessera, {}, togli));
        }
        col->addWidget(griglia);
    }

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
