#include "Contabilita/editor_movimento_page.h"

#include "Contabilita/importo.h"
#include "Contabilita/modulo_movimento.h"
#include "caricamento_incompleto.h"
#include "dati_globali.h"
#include "sezione_allegati.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/console.h"
#include "toolkit/disposizione.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/testi.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {

const QColor verde(0x38, 0x8E, 0x3C), rosso(0xD3, 0x2F, 0x2F);

} // namespace

EditorMovimentoPage::EditorMovimentoPage(qint64 idAnnoContabile, QWidget *genitore)
    : tk::Pagina(genitore), m_idAnno(idAnnoContabile)
{
    setObjectName(QStringLiteral("EditorMovimentoPage"));
    m_modulo = conserva(new ModuloMovimento(ModuloMovimento::Forma::Pagina));
    // The title bar and the save button take the type's colour.
    connect(m_modulo, &ModuloMovimento::cambiato, this, [this] { ricostruisci(); });
}

void EditorMovimentoPage::impostazione()
{
    _caricaDatiSupporto();
}

void EditorMovimentoPage::eliminazione()
{
    // The slice in flight completes; nothing more is sent.
    *_annullato = true;
}

bool EditorMovimentoPage::richiestaIndietro()
{
    if (!_salvataggio && m_idCreato && !_fileDaCaricare.isEmpty()) {
        if (!m_domanda)
            chiediSeTenere();
        return false;
    }
    if (m_idCreato)
        impostaRisultato(true);   // the movement stands: the year reloads
    return true;
}

QCoro::Task<> EditorMovimentoPage::chiediSeTenere()
{
    tk::Guardia g(this);
    m_domanda = true;
    QCoro::Task<bool> domanda = caricamentoIncompleto::chiedi(
        this, {.oggetto = QStringLiteral("movimento"), .premessa = QStringLiteral("Il movimento è già registrato"),
               .mancanti = _fileDaCaricare.size(),
               .comandoElimina = QStringLiteral("elimina_movimento||%1").arg(*m_idCreato)});
    const bool esci = co_await domanda;
    TK_ESCI_SE_CHIUSA(g);
    m_domanda = false;
    if (esci)
        chiudi(true);
}

QString EditorMovimentoPage::tipoScelto() const { return m_modulo->tipo(); }
std::optional<QString> EditorMovimentoPage::tesseraCollegata() const { return m_modulo->tessera(); }
QDate EditorMovimentoPage::dataScelta() const { return m_modulo->data(); }
void EditorMovimentoPage::impostaDataScelta(QDate d) { m_modulo->impostaData(d); }

void EditorMovimentoPage::aggiungiFile(FileDaCaricare f)
{
    _fileDaCaricare.append(std::move(f));
    ricostruisci();
}

// ---- building ---------------------------------------------------------------------

void EditorMovimentoPage::costruisci(QWidget *area)
{
    const bool entrata = m_modulo->tipo() == QLatin1String("Entrata");
    const QColor colore = entrata ? verde : rosso;
    barraTitolo()->impostaTitolo(QStringLiteral("Registra Movimento"));
    barraTitolo()->impostaSfondo(colore);

    const bool occupato = _inCaricamento || _salvataggio;
    m_modulo->setVisible(!occupato);
    if (occupato) {
        auto *col = new QVBoxLayout(area);
        col->addStretch();
        if (_salvataggio && !_fileDaCaricare.isEmpty()) {
            auto *anello = new tk::IndicatoreProgresso(64, colore);
            anello->setObjectName(QStringLiteral("progressoCaricamento"));
            anello->impostaValore(_progresso);
            col->addWidget(anello, 0, Qt::AlignCenter);
            auto *stato = tk::etichetta(_statoCaricamento, {.stile = tk::StileTesto::Grassetto,
                                                            .allineamento = Qt::AlignCenter});
            stato->setObjectName(QStringLiteral("statoCaricamento"));
            col->addWidget(stato);
            auto *annulla = tk::pulsante(QStringLiteral("Annulla"), tk::TipoPulsante::Pericolo, QStringLiteral("cancel"));
            annulla->setObjectName(QStringLiteral("annullaCaricamento"));
            annulla->setEnabled(!*_annullato);
            connect(annulla, &QPushButton::clicked, this, [this, annulla] {
                *_annullato = true;
                annulla->setEnabled(false);
            });
            col->addWidget(annulla, 0, Qt::AlignCenter);
        } else {
            col->addWidget(new tk::IndicatoreProgresso(40, colore), 0, Qt::AlignCenter);
            auto *t = tk::etichetta(_salvataggio ? QStringLiteral("Salvataggio sul server...")
                                                 : QStringLiteral("Attendere..."),
                                    {.allineamento = Qt::AlignCenter});
            t->setObjectName(QStringLiteral("statoCaricamento"));
            col->addWidget(t);
        }
        col->addStretch();
        return;
    }

    auto *col = tk::colonnaScorrevole(area, QStringLiteral("editor"), -1, tk::tema().larghezzaModulo);
    col->setSpacing(12);
    col->addWidget(m_modulo);

    QList<VoceAllegati> voci;
    for (int i = 0; i < _fileDaCaricare.size(); ++i)
        voci.append({.nome = _fileDaCaricare[i].nome, .b64 = _fileDaCaricare[i].b64, .badge = [this, i] {
                         if (i < _fileDaCaricare.size())
                             _fileDaCaricare.removeAt(i);
                         ricostruisci();
                     }});
    costruisciSezioneAllegati(
        col, this,
        {.titolo = QStringLiteral("Allegati (PDF, Immagini, DOC):"),
         .larghezzaTitolo = int(window()->width() * 0.7),
         .comandi = {{QStringLiteral("Scatta"), QStringLiteral("photo_camera"), QStringLiteral("scattaFoto"),
                      [this] { _scattaFoto(); }, tk::TipoPulsante::Testo},
                     {QStringLiteral("Scegli"), QStringLiteral("attach_file"), QStringLiteral("scegliFile"),
                      [this] { _selezionaFile(); }, tk::TipoPulsante::Testo}},
         .preparazione = _elaborazioneFile,
         .voci = voci,
         .tessereCard = true,
         .lato = 120,
         .iconaBadge = QStringLiteral("cancel")});

    // Disabled while files are prepared: one prepared after the last upload would be lost.
    auto *registra = tk::pulsante(QStringLiteral("Registra Movimento"),
                                  entrata ? tk::TipoPulsante::Successo : tk::TipoPulsante::Pericolo);
    registra->setObjectName(QStringLiteral("registraMovimento"));
    registra->setMinimumHeight(50);
    registra->setEnabled(!_elaborazioneFile);
    connect(registra, &QPushButton::clicked, this, [this] { _salvaMovimento(); });
    col->addWidget(registra);
    col->addStretch();
}

// ---- loading ----------------------------------------------------------------------

QCoro::Task<> EditorMovimentoPage::_caricaDatiSupporto()
{
    tk::Guardia g(this);
    _inCaricamento = true;
    ricostruisci();
    auto caricamento = SupportoMovimento::carica(this);
    const SupportoMovimento supporto = co_await caricamento;
    TK_ESCI_SE_CHIUSA(g);
    m_modulo->impostaSupporto(supporto);
    _inCaricamento = false;
    ricostruisci();
}

// ---- files ----------------------------------------------------------------------------

QCoro::Task<> EditorMovimentoPage::_selezionaFile()
{
    tk::Guardia g(this);
    auto scelta = TrasferimentoAPacchetti::scegliFile();
    const QStringList percorsi = co_await scelta;
    TK_ESCI_SE_CHIUSA(g);
    if (percorsi.isEmpty())
        co_return;
    auto aggiunta = aggiungiPercorsi(percorsi);
    co_await aggiunta;
}

QCoro::Task<> EditorMovimentoPage::aggiungiPercorsi(QStringList percorsi)
{
    tk::Guardia g(this);
    _elaborazioneFile = true;
    ricostruisci();
    auto lettura = leggiPercorsi(
        this, std::move(percorsi),
        {.testoTroppoGrande = QStringLiteral("Il file %1 supera il limite di 20MB e non è stato aggiunto."),
         .illeggibile = [](const QString &p) {
             tk::console(QStringLiteral("Errore durante la selezione del file: ") + TrasferimentoAPacchetti::nomeBase(p)
                         + QStringLiteral(" illeggibile"));
         }},
        [this](FileDaCaricare f) -> QCoro::Task<bool> {
            _fileDaCaricare.append(std::move(f));
            ricostruisci();
            co_return true;
        });
    co_await lettura;
    TK_ESCI_SE_CHIUSA(g);
    _elaborazioneFile = false;
    ricostruisci();
}

QCoro::Task<> EditorMovimentoPage::_scattaFoto()
{
    tk::Guardia g(this);
    auto scatto = fotoScattata(this, QStringLiteral("Foto_Scattata_%1.jpg"), [this] {
        _elaborazioneFile = true;
        ricostruisci();
    });
    std::optional<FileDaCaricare> foto = co_await scatto;
    TK_ESCI_SE_CHIUSA(g);
    if (!foto)
        co_return;
    _fileDaCaricare.append(std::move(*foto));
    _elaborazioneFile = false;
    ricostruisci();
}

// ---- saving -------------------------------------------------------------------------

QCoro::Task<> EditorMovimentoPage::_salvaMovimento()
{
    tk::Guardia g(this);
    if (_salvataggio || _elaborazioneFile)
        co_return;
    const DatiMovimento dati = m_modulo->dati();
    const std::optional<Importo> letto = dati.importo;
    const QString categoria = dati.categoria;
    if (!letto) {
        tk::BarraMessaggio::mostra(this, {.testo = Importo::testoNonValido(), .tipo = tk::TipoMessaggio::Avviso,
                                          .durata = 4s});
        co_return;
    }
    const Importo importo = *letto;
    if (importo.centesimi() <= 0) {
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Inserisci un importo superiore a 0."), .durata = 4s});
        co_return;
    }
    if (categoria.isEmpty()) {
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Inserisci una Categoria."), .durata = 4s});
        co_return;
    }
    _salvataggio = true;
    _progresso = 0;
    _statoCaricamento = QStringLiteral("Creazione movimento in corso...");
    ricostruisci();

    const auto fallito = [this](const QString &causa) {
        tk::console(QStringLiteral("Errore salvataggio movimento: ") + causa);
        _salvataggio = false;
        ricostruisci();
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Errore durante il salvataggio"),
                                          .tipo = tk::TipoMessaggio::Errore, .durata = 4s});
    };

    const QStringList campi = dati.campi();
    if (!m_idCreato) {
        const QString comando = QStringLiteral("aggiungi_movimento||%1||").arg(m_idAnno) + campi.join(QStringLiteral("||"))
                                + QStringLiteral("||[]");
        QCoro::Task<RecordCreato> creazione = creaRecord(comando);
        const RecordCreato creato = co_await creazione;
        TK_ESCI_SE_CHIUSA(g);
        if (!creato.id) {
            fallito(creato.causa);
            co_return;
        }
        m_idCreato = creato.id;
        m_campiInviati = campi;
    } else if (campi != m_campiInviati) {
        // Changed after the movement was created: the same movement takes the new fields.
        const QString comando = QStringLiteral("modifica_dettagli_movimento||%1||").arg(*m_idCreato)
                                + campi.join(QStringLiteral("||"));
        QCoro::Task<tk::Esito<QString>> invio = DatiGlobali::invia(comando);
        const tk::Esito<QString> r = co_await invio;
        TK_ESCI_SE_CHIUSA(g);
        if (!r || *r != QLatin1String("ok")) {
            fallito(r ? QStringLiteral("risposta ") + *r : r.errore());
            co_return;
        }
        m_campiInviati = campi;
    }

    // The list's length is taken afresh before each file; a file sent whole leaves it,
    // so a later try sends only the rest.
    const std::shared_ptr<bool> annullato = _annullato;
    QPointer<EditorMovimentoPage> pagina(this);
    int inviati = 0;
    while (!*annullato && !_fileDaCaricare.isEmpty()) {
        const FileDaCaricare f = _fileDaCaricare.first();
        const int k = inviati + 1, n = inviati + int(_fileDaCaricare.size());
        const QString testa = QStringLiteral("carica_file_chunk||%1||%2||").arg(*m_idCreato).arg(m_idAnno);
        auto invio = TrasferimentoAPacchetti::caricaFile(
            testa, TrasferimentoAPacchetti::nomeMemorizzato(f.nome), f.b64,
            [pagina, k, n](int i, int t) {
                if (!pagina)
                    return;
                pagina->_statoCaricamento = TrasferimentoAPacchetti::testoProgressoCaricamento(k, n, i, t);
                pagina->_progresso = t > 0 ? double(i) / t : 0;
                pagina->ricostruisci();
            },
            [annullato] { return *annullato; });
        const tk::Esito<> r = co_await invio;
        TK_ESCI_SE_CHIUSA(g);
        if (!r) {
            fallito(r.errore());
            co_return;
        }
        if (*annullato)
            break;
        _fileDaCaricare.removeFirst();
        ++inviati;
    }

    QPointer<QWidget> finestra = window();
    const bool fermato = *annullato;
    chiudi(true);
    if (finestra)
        tk::BarraMessaggio::mostra(finestra, fermato
            ? tk::OpzioniMessaggio{.testo = QStringLiteral("Movimento salvato, ma caricamento allegati annullato."),
                                   .tipo = tk::TipoMessaggio::Avviso, .durata = 4s}
            : tk::OpzioniMessaggio{.testo = QStringLiteral("Registrazione salvata con successo!"),
                                   .tipo = tk::TipoMessaggio::Successo, .durata = 4s});
}
