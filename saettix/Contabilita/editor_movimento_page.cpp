#include "Contabilita/editor_movimento_page.h"

#include "Contabilita/anno_contabile.h"
#include "Contabilita/importo.h"
#include "allenamenti_archivio.h"
#include "dati_globali.h"
#include "scelta_arciere.h"
#include "sezione_allegati.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/campo_testo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/disposizione.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/messaggi.h"
#include "toolkit/pulsanti.h"
#include "toolkit/scelta_data.h"
#include "toolkit/spinner.h"
#include "toolkit/testi.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCompleter>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {

const QColor verde(0x38, 0x8E, 0x3C), rosso(0xD3, 0x2F, 0x2F);

QPushButton *segmento(QButtonGroup *gruppo, const QString &testo, const QString &icona, const QString &valore)
{
    auto *b = tk::pulsante(testo, tk::TipoPulsante::Contorno, icona);
    b->setCheckable(true);
    b->setProperty("valore", valore);
    b->setObjectName(QStringLiteral("segmento") + valore);
    gruppo->addButton(b);
    return b;
}

} // namespace

EditorMovimentoPage::EditorMovimentoPage(qint64 idAnnoContabile, QWidget *genitore)
    : tk::Pagina(genitore), m_idAnno(idAnnoContabile)
{
    setObjectName(QStringLiteral("EditorMovimentoPage"));

    m_tipi = new QButtonGroup(this);
    m_metodi = new QButtonGroup(this);
    conserva(segmento(m_tipi, QStringLiteral("Uscita"), QStringLiteral("arrow_upward"), QStringLiteral("Uscita")));
    conserva(segmento(m_tipi, QStringLiteral("Entrata"), QStringLiteral("arrow_downward"), QStringLiteral("Entrata")));
    conserva(segmento(m_metodi, QStringLiteral("Banca"), QStringLiteral("account_balance"), QStringLiteral("Telematico")));
    conserva(segmento(m_metodi, QStringLiteral("Cassa"), QStringLiteral("payments"), QStringLiteral("Contanti")));
    connect(m_tipi, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton *b) { impostaTipo(b->property("valore").toString()); });
    connect(m_metodi, &QButtonGroup::buttonClicked, this, [this](QAbstractButton *b) {
        _metodoScelto = b->property("valore").toString();
        ricostruisci();
    });

    // Kept through its card.
    _campoImporto = new tk::CampoTesto(QStringLiteral("Importo (€)"));
    _campoImporto->setObjectName(QStringLiteral("campoImporto"));
    _campoImporto->editor()->addAction(tk::icona(QStringLiteral("euro")), QLineEdit::LeadingPosition);
    _campoImporto->editor()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    QFont f = _campoImporto->editor()->font();
    f.setPixelSize(22);
    f.setBold(true);
    _campoImporto->editor()->setFont(f);
    m_cardImporto = conserva(new tk::Card);
    m_cardImporto->impostaElevazione(0);
    m_cardImporto->impostaPadding(6);
    m_cardImporto->colonna()->addWidget(_campoImporto);

    _campoCategoria = conserva(new tk::CampoTesto(QStringLiteral("Categoria (es. Utenze)")));
    _campoCategoria->setObjectName(QStringLiteral("campoCategoria"));
    m_modelloCategorie = new QStringListModel(this);
    m_completamentoCategorie = new QCompleter(m_modelloCategorie, this);
    m_completamentoCategorie->setCaseSensitivity(Qt::CaseInsensitive);
    m_completamentoCategorie->setFilterMode(Qt::MatchContains);
    _campoCategoria->editor()->setCompleter(m_completamentoCategorie);

    _campoDescrizione = conserva(new QPlainTextEdit);
    _campoDescrizione->setObjectName(QStringLiteral("campoDescrizione"));
    _campoDescrizione->setPlaceholderText(QStringLiteral("Descrizione opzionale"));
    _campoDescrizione->setFixedHeight(_campoDescrizione->fontMetrics().lineSpacing() * 2 + 18);
    _campoDescrizione->setTabChangesFocus(true);

    m_allegati = SezioneAllegati::editor(
        this, {.titolo = QStringLiteral("Allegati (PDF, Immagini, DOC):"),
               .testoTroppoGrande = QStringLiteral("Il file %1 supera il limite di 20MB e non è stato aggiunto."),
               .record = [this]() -> std::optional<RecordAllegati> {
                   const std::optional<qint64> id = m_record.id();
                   if (!id)
                       return std::nullopt;
                   return RecordAllegati{.comando = QStringLiteral("carica_file_chunk||%1||%2||").arg(*id).arg(m_idAnno),
                                         .oggetto = QStringLiteral("movimento"),
                                         .premessa = QStringLiteral("Il movimento è già registrato"),
                                         .comandoElimina = QStringLiteral("elimina_movimento||%1").arg(*id),
                                         .conserva = true};
               }});

    m_arciere = conserva(new SceltaArciere);
    connect(m_arciere, &SceltaArciere::cambiata, this, [this] { ricostruisci(); });
    // The amount's tint differs between the themes.
    connect(&tk::GestoreTema::istanza(), &tk::GestoreTema::temaCambiato, this, [this] { ricostruisci(); });
}

void EditorMovimentoPage::impostazione()
{
    _caricaDatiSupporto();
}

bool EditorMovimentoPage::richiestaIndietro()
{
    // Leaving during a save: the slice in flight completes, nothing more is sent.
    if (!_salvataggio && !m_allegati->lascia())
        return false;
    if (m_record.id())
        impostaRisultato(true);   // the movement stands: the year reloads
    return true;
}

std::optional<QString> EditorMovimentoPage::tesseraCollegata() const
{
    return _tipoScelto == QLatin1String("Entrata") ? m_arciere->tessera() : std::nullopt;
}

void EditorMovimentoPage::impostaTipo(const QString &tipo)
{
    _tipoScelto = tipo;
    if (tipo == QLatin1String("Uscita"))
        m_arciere->impostaScelta(std::nullopt);
    ricostruisci();
}

// ---- building ---------------------------------------------------------------------

void EditorMovimentoPage::costruisci(QWidget *area)
{
    const bool entrata = _tipoScelto == QLatin1String("Entrata");
    const QColor colore = entrata ? verde : rosso;
    barraTitolo()->impostaTitolo(QStringLiteral("Registra Movimento"));
    barraTitolo()->impostaSfondo(colore);

    const bool occupato = _inCaricamento || _salvataggio;
    for (QWidget *w : std::initializer_list<QWidget *>{m_cardImporto, _campoCategoria, _campoDescrizione, m_arciere})
        w->setVisible(!occupato);
    for (QAbstractButton *b : m_tipi->buttons() + m_metodi->buttons())
        b->setVisible(!occupato);
    if (occupato) {
        auto *col = new QVBoxLayout(area);
        if (_salvataggio) {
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
    for (QButtonGroup *g : {m_tipi, m_metodi}) {
        auto *riga = new QHBoxLayout;
        riga->setSpacing(0);
        const QString scelto = g == m_tipi ? _tipoScelto : _metodoScelto;
        for (QAbstractButton *b : g->buttons()) {
            auto *p = static_cast<QPushButton *>(b);
            const bool si = p->property("valore").toString() == scelto;
            p->setChecked(si);
            const tk::TipoPulsante pieno =
                g != m_tipi ? tk::TipoPulsante::Pieno : entrata ? tk::TipoPulsante::Successo : tk::TipoPulsante::Pericolo;
            tk::impostaTipoPulsante(p, si ? pieno : tk::TipoPulsante::Contorno);
            riga->addWidget(p, 1);
        }
        col->addLayout(riga);
    }

    auto *rigaImporto = new QHBoxLayout;
    m_cardImporto->impostaColore(tk::tema().colore(entrata ? tk::Ruolo::TintaEntrata : tk::Ruolo::TintaUscita));
    rigaImporto->addWidget(m_cardImporto, 2);
    auto *data = new tk::Card;
    data->setObjectName(QStringLiteral("boxData"));
    data->impostaCliccabile(true);
    data->impostaElevazione(0);
    data->colonna()->addWidget(tk::etichetta(QStringLiteral("Data"), tk::StileTesto::Piccolo));
    auto *testoData = tk::etichetta(_dataScelta.date().toString(QStringLiteral("d/M/yyyy")), tk::StileTesto::Grassetto);
    testoData->setObjectName(QStringLiteral("testoData"));
    data->colonna()->addWidget(testoData);
    connect(data, &tk::Card::cliccata, this, [this] { _scegliData(); });
    rigaImporto->addWidget(data, 1);
    col->addLayout(rigaImporto);

    col->addWidget(_campoCategoria);
    col->addWidget(_campoDescrizione);
    m_arciere->setVisible(entrata);
    if (entrata)
        col->addWidget(m_arciere);

    m_allegati->costruisci(col);

    // Disabled while files are prepared: one prepared after the last upload would be lost.
    auto *registra = tk::pulsante(QStringLiteral("Registra Movimento"),
                                  entrata ? tk::TipoPulsante::Successo : tk::TipoPulsante::Pericolo);
    registra->setObjectName(QStringLiteral("registraMovimento"));
    registra->setMinimumHeight(50);
    registra->setEnabled(!m_allegati->preparazione());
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
    const tk::Esito<QString> c = co_await DatiGlobali::invia(QStringLiteral("get_categorie_contabili"));
    TK_ESCI_SE_CHIUSA(g);
    bool ok = c.ok();
    if (ok && *c != QLatin1String("no") && *c != QLatin1String("[]") && !c->isEmpty()) {
        auto letto = json::leggi(*c, json::Atteso::Lista);
        ok = letto.ok();
        if (ok) {
            QStringList nomi;
            for (const Json &o : *letto)
                if (o.is_object() && o.contains("nome_categoria"))
                    nomi << json::qstr(o["nome_categoria"]);
            _categorie = nomi;
            m_modelloCategorie->setStringList(_categorie);
        }
    }
    if (ok) {
        const tk::Esito<QString> t = co_await DatiGlobali::invia(QStringLiteral("get_tessere"));
        TK_ESCI_SE_CHIUSA(g);
        if (t && *t != QLatin1String("no") && *t != QLatin1String("[]") && !t->isEmpty())
            if (auto righe = json::leggi(*t, json::Atteso::Lista))
                m_arciere->impostaRighe(std::move(*righe));
    }
    _inCaricamento = false;
    ricostruisci();
}

// ---- date and files -----------------------------------------------------------------

QCoro::Task<> EditorMovimentoPage::_scegliData()
{
    tk::Guardia g(this);
    auto scelta = tk::scegliData(this, opzioniDataContabile(_dataScelta.date()));
    const std::optional<QDate> d = co_await scelta;
    TK_ESCI_SE_CHIUSA(g);
    if (d)
        impostaDataScelta(*d);
}

// ---- saving -------------------------------------------------------------------------

QCoro::Task<> EditorMovimentoPage::_salvaMovimento()
{
    tk::Guardia g(this);
    if (_salvataggio || m_allegati->preparazione())
        co_return;
    const std::optional<Importo> letto = Importo::leggiCampo(_campoImporto->testo());
    const QString categoria = ArchivioAllenamenti::argomentoTesto(_campoCategoria->testo());
    QString descrizione = _campoDescrizione->toPlainText();
    descrizione.replace(QStringLiteral("||"), QStringLiteral(" "));
    descrizione.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    descrizione.replace(QLatin1Char('\n'), QLatin1Char(' '));
    descrizione.replace(QLatin1Char('\r'), QLatin1Char(' '));
    descrizione = ArchivioAllenamenti::argomentoTesto(descrizione);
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
    m_allegati->inizia(QStringLiteral("Creazione movimento in corso..."));

    const auto fallito = [this](const QString &causa) {
        tk::console(QStringLiteral("Errore salvataggio movimento: ") + causa);
        _salvataggio = false;
        ricostruisci();
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Errore durante il salvataggio"),
                                          .tipo = tk::TipoMessaggio::Errore, .durata = 4s});
    };

    const std::optional<QString> tessera = tesseraCollegata();
    const QStringList campi = {_dataScelta.date().toString(QStringLiteral("yyyy-MM-dd")), categoria, descrizione,
                               importo.comando(), _tipoScelto, _metodoScelto, tessera.value_or(QStringLiteral("None"))};
    const QString crea = QStringLiteral("aggiungi_movimento||%1||").arg(m_idAnno) + campi.join(QStringLiteral("||"))
                         + QStringLiteral("||[]");
    QCoro::Task<RecordCreato> salvataggio = m_allegati->salva(m_record, crea, campi, [campi](qint64 id) {
        return QStringLiteral("modifica_dettagli_movimento||%1||").arg(id) + campi.join(QStringLiteral("||"));
    });
    const RecordCreato salvato = co_await salvataggio;
    TK_ESCI_SE_CHIUSA(g);
    if (!salvato.id) {
        fallito(salvato.causa);
        co_return;
    }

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
