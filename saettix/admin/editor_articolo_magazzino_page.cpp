#include "admin/editor_articolo_magazzino_page.h"

#include "allenamenti_archivio.h"
#include "dati_globali.h"
#include "preparazione_immagini.h"
#include "sezione_allegati.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/campo_testo.h"
#include "toolkit/console.h"
#include "toolkit/disposizione.h"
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
#include <QVBoxLayout>
#include <QtMath>

#include <chrono>

using namespace std::chrono_literals;
using T = TrasferimentoAPacchetti;

namespace {

void messaggio(QWidget *da, const QString &testo, tk::TipoMessaggio tipo = tk::TipoMessaggio::Predefinito)
{
    tk::BarraMessaggio::mostra(da, {.testo = testo, .tipo = tipo, .durata = 4s});
}

} // namespace

EditorArticoloMagazzinoPage::EditorArticoloMagazzinoPage(QWidget *genitore)
    : tk::Pagina(genitore)
{
    setObjectName(QStringLiteral("EditorArticoloMagazzinoPage"));
    _campoNome = conserva(new tk::CampoTesto(QStringLiteral("Nome Oggetto/Attrezzo")));
    _campoNome->setObjectName(QStringLiteral("campoNome"));
    _campoCategoria = conserva(new tk::CampoTesto(QStringLiteral("Categoria (Es: Paglioni, Archi, Divise)")));
    _campoCategoria->setObjectName(QStringLiteral("campoCategoria"));
    _campoQuantita = conserva(new tk::CampoTesto(QStringLiteral("Quantità a magazzino")));
    _campoQuantita->setObjectName(QStringLiteral("campoQuantita"));
    _campoQuantita->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    _campoQuantita->impostaTesto(QStringLiteral("1"));
    _campoDescrizione = conserva(new QPlainTextEdit);
    _campoDescrizione->setObjectName(QStringLiteral("campoDescrizione"));
    _campoDescrizione->setPlaceholderText(QStringLiteral("Descrizione opzionale"));
    _campoDescrizione->setFixedHeight(_campoDescrizione->fontMetrics().lineSpacing() * 3 + 18);
    _campoDescrizione->setTabChangesFocus(true);
}

void EditorArticoloMagazzinoPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Aggiungi Articolo"));
    for (QWidget *w : std::initializer_list<QWidget *>{_campoNome, _campoCategoria, _campoQuantita, _campoDescrizione})
        w->setVisible(!_salvataggio);
    if (_salvataggio) {
        auto *col = new QVBoxLayout(area);
        col->addStretch();
        auto *anello = new tk::IndicatoreProgresso(64);
        anello->setObjectName(QStringLiteral("progressoCaricamento"));
        if (_progresso > 0)
            anello->impostaValore(_progresso);
        col->addWidget(anello, 0, Qt::AlignCenter);
        auto *stato = tk::etichetta(_testoProgresso, {.stile = tk::StileTesto::Grassetto, .allineamento = Qt::AlignCenter});
        stato->setObjectName(QStringLiteral("testoProgresso"));
        col->addWidget(stato);
        col->addStretch();
        return;
    }

    auto *col = tk::colonnaScorrevole(area, QStringLiteral("editor"), -1, tk::tema().larghezzaModulo);
    col->setSpacing(12);
    col->addWidget(_campoNome);
    col->addWidget(_campoCategoria);
    col->addWidget(_campoQuantita);
    col->addWidget(_campoDescrizione);

    QList<VoceAllegati> voci;
    for (int i = 0; i < _immagini.size(); ++i)
        voci.append({.nome = QStringLiteral("foto.jpg"), .anteprima = m_anteprime.value(_immagini[i].b64), .badge = [this, i] {
                         if (i < _immagini.size() && !_salvataggio) {
                             _immagini.removeAt(i);
                             ricostruisci();
                         }
                     }});
    costruisciSezioneAllegati(
        col, this,
        {.titolo = QStringLiteral("Foto allegate (%1/%2):").arg(_immagini.size()).arg(massimoFoto),
         .nomeTitolo = QStringLiteral("contoFoto"),
         .comandi = {{QStringLiteral("Scatta foto"), QStringLiteral("photo_camera"), QStringLiteral("scattaFoto"),
                      [this] { _scattaFoto(); }},
                     {QStringLiteral("Scegli immagini"), QStringLiteral("image"), QStringLiteral("scegliImmagini"),
                      [this] { _selezionaImmagini(); }}},
         .soloIcone = true,
         .preparazione = _elaborazioneFoto,
         .nomePreparazione = QStringLiteral("elaborazioneFoto"),
         .voci = voci,
         .trePerRiga = true});
    auto *salva = tk::pulsante(QStringLiteral("Salva in Magazzino"), tk::TipoPulsante::Pieno, QStringLiteral("save"));
    salva->setObjectName(QStringLiteral("salvaArticolo"));
    salva->setMinimumHeight(50);
    connect(salva, &QPushButton::clicked, this, [this] { _salvaArticolo(); });
    col->addWidget(salva);
    col->addStretch();
}

void EditorArticoloMagazzinoPage::aggiungi(FileDaCaricare f)
{
    if (!m_anteprime.contains(f.b64))
        anteprima(f.b64);
    _immagini.append(std::move(f));
    ricostruisci();
}

QCoro::Task<> EditorArticoloMagazzinoPage::anteprima(QString b64)
{
    tk::Guardia g(this);
    m_anteprime.insert(b64, QImage());
    QByteArray byte = QByteArray::fromBase64(b64.toLatin1());
    const int lato = qCeil(160 * devicePixelRatioF());
    QCoro::Task<QImage> decodifica = immagini::decodificaPerTessera(std::move(byte), lato);
    QImage img = co_await decodifica;
    TK_ESCI_SE_CHIUSA(g);
    img.setDevicePixelRatio(devicePixelRatioF());
    m_anteprime.insert(b64, img);
    ricostruisci();
}

// ---- photos ---------------------------------------------------------------------------

QCoro::Task<> EditorArticoloMagazzinoPage::_selezionaImmagini()
{
    tk::Guardia g(this);
    if (_immagini.size() >= massimoFoto) {
        messaggio(this, QStringLiteral("Massimo 5 foto."));
        co_return;
    }
    auto scelta = T::scegliImmagini();
    const QStringList percorsi = co_await scelta;
    TK_ESCI_SE_CHIUSA(g);
    if (percorsi.isEmpty())
        co_return;
    auto aggiunta = aggiungiPercorsi(percorsi);
    co_await aggiunta;
}

QCoro::Task<> EditorArticoloMagazzinoPage::aggiungiPercorsi(QStringList percorsi)
{
    tk::Guardia g(this);
    _elaborazioneFoto = true;
    ricostruisci();
    auto lettura = leggiPercorsi(
        this, std::move(percorsi),
        {.posti = [this] { return massimoFoto - int(_immagini.size()); },
         .limiteDimensione = false,
         .illeggibile = [](const QString &p) {
             tk::console(QStringLiteral("Errore selezione immagini: ") + p + QStringLiteral(" illeggibile"));
         },
         .fermaSeIlleggibile = true},
        [this](FileDaCaricare f) -> QCoro::Task<bool> {
            aggiungi(std::move(f));
            co_return true;
        });
    co_await lettura;
    TK_ESCI_SE_CHIUSA(g);
    _elaborazioneFoto = false;
    ricostruisci();
}

QCoro::Task<> EditorArticoloMagazzinoPage::_scattaFoto()
{
    tk::Guardia g(this);
    if (_immagini.size() >= massimoFoto) {
        messaggio(this, QStringLiteral("Massimo 5 foto."));
        co_return;
    }
    auto scatto = fotoScattata(this, QStringLiteral("Foto_%1.jpg"), [this] {
        _elaborazioneFoto = true;
        ricostruisci();
    });
    std::optional<FileDaCaricare> foto = co_await scatto;
    TK_ESCI_SE_CHIUSA(g);
    if (!foto)
        co_return;
    _elaborazioneFoto = false;
    if (_immagini.size() < massimoFoto)
        aggiungi(std::move(*foto));
    ricostruisci();
}

// ---- saving -----------------------------------------------------------------------------

QCoro::Task<> EditorArticoloMagazzinoPage::_salvaArticolo()
{
    tk::Guardia g(this);
    if (_salvataggio || _elaborazioneFoto)
        co_return;
    const QString nome = ArchivioAllenamenti::argomentoTesto(_campoNome->testo());
    QString categoria = ArchivioAllenamenti::argomentoTesto(_campoCategoria->testo());
    if (categoria.isEmpty())
        categoria = QStringLiteral("Varie");
    bool numero = false;
    qint64 quantita = _campoQuantita->testo().trimmed().toLongLong(&numero);
    if (!numero)
        quantita = 1;
    if (nome.isEmpty() || quantita <= 0) {
        messaggio(this, QStringLiteral("Nome e quantità > 0 obbligatori."));
        co_return;
    }
    QString descrizione = _campoDescrizione->toPlainText().trimmed();
    descrizione.replace(QStringLiteral("||"), QStringLiteral(" "));
    descrizione.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    descrizione.replace(QLatin1Char('\n'), QLatin1Char(' '));
    descrizione.replace(QLatin1Char('\r'), QLatin1Char(' '));
    descrizione = ArchivioAllenamenti::argomentoTesto(descrizione);

    _salvataggio = true;
    _progresso = 0;
    _testoProgresso = QStringLiteral("Registrazione nel database...");
    ricostruisci();
    const auto fallito = [this](const QString &causa, const QString &testo) {
        tk::console(QStringLiteral("Errore salvataggio articolo: ") + causa);
        _salvataggio = false;
        ricostruisci();
        messaggio(this, testo, tk::TipoMessaggio::Errore);
    };

    if (!m_idCreato) {
        const QString comando = QStringList{QStringLiteral("aggiungi_articolo_magazzino"), nome, descrizione, categoria,
                                            QString::number(quantita)}.join(QStringLiteral("||"));
        QCoro::Task<RecordCreato> creazione = creaRecord(comando);
        const RecordCreato creato = co_await creazione;
        TK_ESCI_SE_CHIUSA(g);
        if (!creato.id) {
            fallito(creato.causa, creato.connessione ? QStringLiteral("Errore di connessione.")
                                                     : QStringLiteral("Errore del server"));
            co_return;
        }
        m_idCreato = creato.id;
    }

    // A photo sent whole leaves the list, so a later try sends only the rest.
    int inviate = 0;
    while (!_immagini.isEmpty()) {
        const FileDaCaricare f = _immagini.first();
        const int k = inviate + 1, n = inviate + int(_immagini.size());
        const QString testa = QStringLiteral("carica_file_chunk_magazzino||%1||").arg(*m_idCreato);
        auto invio = T::caricaFile(
            testa, T::nomeMemorizzato(f.nome), f.b64,
            [this, k, n](int i, int t) {
                _testoProgresso = QStringLiteral("Caricamento foto %1 di %2...\n(Pacchetto %3 di %4)").arg(k).arg(n).arg(i).arg(t);
                _progresso = t > 0 ? double(i) / t : 0;
                ricostruisci();
            },
            {});
        const tk::Esito<> r = co_await invio;
        TK_ESCI_SE_CHIUSA(g);
        if (!r) {
            fallito(r.errore(), QStringLiteral("Errore di connessione."));
            co_return;
        }
        _immagini.removeFirst();
        ++inviate;
    }
    QPointer<QWidget> finestra = window();
    chiudi(true);
    if (finestra)
        tk::BarraMessaggio::mostra(finestra, {.testo = QStringLiteral("Articolo aggiunto al magazzino!"),
                                              .tipo = tk::TipoMessaggio::Successo, .durata = 4s});
}
