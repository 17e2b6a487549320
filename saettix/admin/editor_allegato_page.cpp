/*
 * Creates or edits a training attachment made of a title, a description and base64 images. For an
 * existing attachment, impostazione first fills the texts from the given JSON, then
 * caricaImmaginiEsistenti fetches the details and each image by index. Images are held as base64
 * text in m_immagini, and previews are decoded asynchronously into m_anteprime, keyed by that
 * text. Going back runs salvaUscendo, which waits for images still arriving, closes without
 * sending when nothing changed, and otherwise sends the whole image list. m_occupato blocks
 * overlapping actions, and m_eliminato stops loading and saving once a delete starts.
 */
#include "admin/editor_allegato_page.h"

#include "allenamenti_archivio.h"
#include "comando.h"
#include "dati_globali.h"
#include "lettura_percorsi.h"
#include "preparazione_immagini.h"
#include "scelta_file.h"
#include "visualizza_allegato_page.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/campo_testo.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QCoro/QCoroSignal>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// Side length passed when decoding previews for the tiles.
constexpr int latoAnteprima = 360;

// A square tile: the image cropped to fill it with rounded corners (a broken-image
// glyph when it does not decode), and a small red round button that removes it.
class TesseraImmagine : public QWidget
{
public:
    // The tile asks for height equal to width, so the grid keeps it square at any column width,
    // never below 72 px.
    TesseraImmagine(QImage immagine, bool pronta, std::function<void()> apri, std::function<void()> rimuovi)
        : m_immagine(std::move(immagine))
        , m_pronta(pronta)
        , m_apri(std::move(apri))
        , m_rimuovi(std::move(rimuovi))
    {
        setObjectName(QStringLiteral("tesseraImmagine"));
        QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
        p.setHeightForWidth(true);
        setSizePolicy(p);
        setMinimumSize(72, 72);
        setCursor(Qt::PointingHandCursor);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w; }
    QSize sizeHint() const override { return {110, 110}; }
    // A 28 px square 2 px from the top and right edges. At width 110 it spans x 80 to 107.
    QRect rettangoloRimuovi() const { return QRect(width() - 30, 2, 28, 28); }

protected:
    // The image is scaled to cover the rounded shape, centred and clipped, so a 400×200 image in a
    // 108 px tile becomes 216×108 with 54 px cut from each side. The broken glyph appears only
    // when decoding finished with no image. A tile still waiting shows just the background.
    void paintEvent(QPaintEvent *) override
    {
        const tk::Tema &t = tk::tema();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath forma;
        forma.addRoundedRect(r, 10, 10);
        p.fillPath(forma, t.sfondoCampo);
        if (!m_immagine.isNull()) {
            p.save();
            p.setClipPath(forma);
            const QSizeF s = QSizeF(m_immagine.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2, s.width(), s.height()),
                        m_immagine);
            p.restore();
        } else if (m_pronta) {
            p.drawPixmap(QRectF(r.center().x() - 18, r.center().y() - 18, 36, 36).toRect(),
                         tk::pixmapIcona(QStringLiteral("broken_image"), 36, t.testoSecondario, devicePixelRatioF()));
        }
        const QRectF x = rettangoloRimuovi().adjusted(3, 3, -3, -3);
        p.setPen(Qt::NoPen);
        p.setBrush(t.barraErrore);
        p.drawEllipse(x);
        p.setPen(QPen(t.testoBarra, 2));
        const QRectF c = x.adjusted(7, 7, -7, -7);
        p.drawLine(c.topLeft(), c.bottomRight());
        p.drawLine(c.topRight(), c.bottomLeft());
    }
    // Releases outside the tile are ignored. Inside, the remove circle's square takes priority
    // over opening the image.
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()))
            return;
        if (rettangoloRimuovi().contains(e->position().toPoint()))
            m_rimuovi();
        else
            m_apri();
    }

private:
    QImage m_immagine;
    bool m_pronta;
    std::function<void()> m_apri, m_rimuovi;
};

} // namespace

// m_id is the stored "id" of an existing attachment. For a new one it is empty.
EditorAllegatoPage::EditorAllegatoPage(std::optional<Json> allegatoEsistente, QWidget *genitore)
    : tk::Pagina(genitore)
    , m_esistente(std::move(allegatoEsistente))
    , m_id(m_esistente ? json::testoOppureValore(*m_esistente, "id") : QString())
{
    setObjectName(QStringLiteral("editorAllegato"));
    m_titolo = conserva(new tk::CampoTesto(QStringLiteral("Titolo")));
    m_titolo->setObjectName(QStringLiteral("campoTitolo"));
    m_descrizione = conserva(new QPlainTextEdit);
    m_descrizione->setObjectName(QStringLiteral("campoDescrizione"));
    m_descrizione->setTabChangesFocus(true);
    // Fixed at four text lines plus document margins and 6 px of frame.
    m_descrizione->setFixedHeight(m_descrizione->fontMetrics().lineSpacing() * 4
                                  + 2 * int(m_descrizione->document()->documentMargin()) + 6);
}

// 8 s plus 1 s for each whole 256 KiB. For example, 600000 bytes gives 600000 / 262144 = 2, so
// 10000 ms. An empty command gets 8000 ms.
std::chrono::milliseconds EditorAllegatoPage::tempoLimiteSalvataggio(qsizetype byte)
{
    return std::chrono::milliseconds(8000 + 1000 * (byte / (256 * 1024)));
}

// The reply is trimmed and must pass leggiTesto. Then one pair of surrounding double quotes is
// dropped, so "\"abc\"" becomes abc; a lone quote character stays as it is.
std::optional<QString> EditorAllegatoPage::testoImmagine(const QString &risposta)
{
    QString t = risposta.trimmed();
    if (!leggiTesto(t))
        return std::nullopt;
    if (t.size() >= 2 && t.startsWith(u'"') && t.endsWith(u'"'))
        t = t.mid(1, t.size() - 2);
    return t;
}

// A new attachment starts empty. For an existing one, missing or null fields become empty text.
// These loaded values are what salvaUscendo compares against.
void EditorAllegatoPage::impostazione()
{
    if (!m_esistente)
        return;
    const Json &e = *m_esistente;
    m_titoloCaricato = e.is_object() && e.contains("titolo") && !e["titolo"].is_null() ? json::testoOppureValore(e, "titolo") : QString();
    m_descrizioneCaricata = e.is_object() && e.contains("descrizione") && !e["descrizione"].is_null()
                               ? json::testoOppureValore(e, "descrizione") : QString();
    m_titolo->impostaTesto(m_titoloCaricato);
    m_descrizione->setPlainText(m_descrizioneCaricata);
    caricaImmaginiEsistenti();
}

// Returning false keeps the page. salvaUscendo decides whether and when to close it.
bool EditorAllegatoPage::richiestaIndietro()
{
    salvaUscendo();
    return false;
}

void EditorAllegatoPage::costruisci(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    barraTitolo()->impostaTitolo(m_esistente ? QStringLiteral("Modifica Allegato") : QStringLiteral("Nuovo Allegato"));
    // The delete action is disabled while a save, delete or file read is running.
    if (m_esistente) {
        barraTitolo()->impostaAzioni({{.icona = QStringLiteral("delete"), .suggerimento = QStringLiteral("Elimina"),
                                       .azione = [this] { elimina(); }}});
        for (QToolButton *b : barraTitolo()->pulsantiAzione())
            b->setEnabled(!m_occupato);
    }
    // While loading or busy the whole area is a spinner. The kept form widgets return on the next
    // rebuild.
    if (m_caricamento || m_occupato) {
        auto *l = new QVBoxLayout(area);
        l->addStretch();
        l->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignCenter);
        auto *attendere = tk::etichetta(QStringLiteral("Attendere prego..."),
                                        {.stile = tk::StileTesto::Grassetto, .allineamento = Qt::AlignCenter});
        attendere->setObjectName(QStringLiteral("attenderePrego"));
        l->addWidget(attendere);
        l->addStretch();
        return;
    }
    // A form: at most the theme's form width, centred on a wide window.
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, t.larghezzaModulo);
    col->setSpacing(t.spaziatura);
    col->addWidget(m_titolo);
    col->addWidget(tk::etichetta(QStringLiteral("Descrizione"), tk::StileTesto::Piccolo));
    col->addWidget(m_descrizione);
    auto *riga = new QHBoxLayout;
    riga->addWidget(tk::etichetta(QStringLiteral("Immagini:"), tk::StileTesto::Grassetto), 1);
    auto *aggiungi = tk::pulsante(QStringLiteral("Aggiungi Foto"), tk::TipoPulsante::Testo, QStringLiteral("add_a_photo"));
    aggiungi->setObjectName(QStringLiteral("aggiungiFoto"));
    connect(aggiungi, &QPushButton::clicked, this, [this] { selezionaImmagini(); });
    riga->addWidget(aggiungi);
    col->addLayout(riga);
    if (m_immagini.isEmpty()) {
        auto *vuota = tk::etichetta(QStringLiteral("Nessuna immagine aggiunta. Usa solo JPG o PNG."),
                                    {.stile = tk::StileTesto::Corpo, .colore = tk::Ruolo::TestoSecondario});
        vuota->setObjectName(QStringLiteral("nessunaImmagine"));
        col->addWidget(vuota);
    } else {
        col->addWidget(costruisciGriglia());
    }
    col->addStretch();
}

// Three columns: image i goes to row i / 3, column i % 3, so i = 4 lands at row 1, column 1.
// Opening decodes the full base64 again and pushes the viewer only for a valid image with a
// navigator present.
QWidget *EditorAllegatoPage::costruisciGriglia()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("grigliaImmagini"));
    auto *g = new QGridLayout(box);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(8);
    for (int i = 0; i < m_immagini.size(); ++i) {
        const QString testo = m_immagini[i];
        const auto it = m_anteprime.constFind(testo);
        const bool pronta = it != m_anteprime.constEnd();
        auto *tessera = new TesseraImmagine(
            pronta ? *it : QImage(), pronta,
            [this, testo] {
                const QByteArray byte = QByteArray::fromBase64(testo.toLatin1());
                QImage img;
                img.loadFromData(byte);
                if (!img.isNull() && navigatore())
                    navigatore()->push(new FullScreenImageViewer(img));
            },
            [this, i] { rimuoviImmagine(i); });
        g->addWidget(tessera, i / 3, i % 3);
    }
    for (int c = 0; c < 3; ++c)
        g->setColumnStretch(c, 1);
    return box;
}

// Duplicates are kept in the list, but a preview is decoded once per distinct text. caricata marks
// the image as part of the stored baseline.
void EditorAllegatoPage::aggiungiImmagine(const QString &testo, bool caricata)
{
    m_immagini.append(testo);
    if (caricata)
        m_immaginiCaricate.append(testo);
    if (!m_anteprime.contains(testo))
        preparaAnteprima(testo);
    ricostruisci();
}

// The decoded image is stored even when null, so the tile counts as ready and paints the broken
// glyph.
QCoro::Task<> EditorAllegatoPage::preparaAnteprima(QString testo)
{
    tk::Guardia g(this);
    const QByteArray byte = QByteArray::fromBase64(testo.toLatin1());
    const int lato = latoAnteprima;
    QImage img = co_await immagini::decodificaPerTessera(byte, lato);
    TK_ESCI_SE_CHIUSA(g);
    m_anteprime.insert(testo, img);
    ricostruisci();
    emit anteprimaPronta();
}

// Out-of-range indices and removals while busy are ignored. The baseline list is not touched, so a
// removal counts as a change.
void EditorAllegatoPage::rimuoviImmagine(int indice)
{
    if (indice < 0 || indice >= m_immagini.size() || m_occupato)
        return;
    m_immagini.removeAt(indice);
    ricostruisci();
}

QCoro::Task<> EditorAllegatoPage::caricaImmaginiEsistenti()
{
    tk::Guardia g(this);
    // m_immaginiInArrivo makes salvaUscendo wait until the loop below ends.
    m_caricamento = true;
    m_immaginiInArrivo = true;
    ricostruisci();
    const QString id = m_id;
    QString errore;
    // With no connection or an invalid id nothing is asked, and the read counts as failed.
    if (!DatiGlobali::connessione)
        errore = QStringLiteral("nessuna connessione");
    else if (!ArchivioAllenamenti::idAllegatoValido(id))
        errore = QStringLiteral("id non valido");
    // What is stored is not known after a failure: a changed attachment would lose images.
    if (!errore.isEmpty()) {
        m_letturaFallita = true;
    } else {
        QCoro::Task<tk::Esito<Json>> invio = chiediOggetto(Comando(QStringLiteral("get_dati_allegato_allenamento")) << id);
        const tk::Esito<Json> dati = co_await invio;
        TK_ESCI_SE_CHIUSA(g);
        // Only a channel failure marks the read as failed. A refusal leaves the texts from the
        // given JSON and still allows saving.
        if (motivo(dati) == Motivo::Canale)
            m_letturaFallita = true;
        if (!dati) {
            // "no": no such attachment; the library item's texts stay.
            errore = dati.errore();
        } else {
            if (dati->contains("titolo") && !(*dati)["titolo"].is_null()) {
                m_titoloCaricato = json::testoOppureValore(*dati, "titolo");
                m_titolo->impostaTesto(m_titoloCaricato);
            }
            if (dati->contains("descrizione") && !(*dati)["descrizione"].is_null()) {
                m_descrizioneCaricata = json::testoOppureValore(*dati, "descrizione");
                m_descrizione->setPlainText(m_descrizioneCaricata);
            }
            // The form appears as soon as the texts are known, and images join it one by one.
            m_caricamento = false;
            ricostruisci();
            // The details give only the number of images. Each one is fetched by its index.
            const int numero = int(json::lista(*dati, "immagini").size());
            for (int i = 0; i < numero; ++i) {
                QCoro::Task<tk::Esito<QString>> invioImmagine =
                    chiedi(Comando(QStringLiteral("get_imagine_allegato_allenamento")) << id << i);
                const tk::Esito<QString> immagine = co_await invioImmagine;
                TK_ESCI_SE_CHIUSA(g);
                // "no" and "": that image is not there.
                if (!immagine && !nessunRisultato(immagine)) {
                    // A real error stops the loop and blocks saving changes, since the stored
                    // images are then only partly known.
                    errore = immagine.errore();
                    m_letturaFallita = true;
                    break;
                }
                // A delete started meanwhile ends the loading.
                if (m_eliminato)
                    break;
                if (!immagine)
                    continue;
                // Images that pass testoImmagine join both the list and the baseline.
                if (const std::optional<QString> testo = testoImmagine(*immagine))
                    aggiungiImmagine(*testo, true);
            }
        }
    }
    if (!errore.isEmpty())
        tk::console(QStringLiteral("Errore caricamento vecchie immagini: ") + errore);
    // Every path that still has the page resets the flags and emits immaginiArrivate, so a waiting
    // salvaUscendo always resumes.
    m_caricamento = false;
    m_immaginiInArrivo = false;
    ricostruisci();
    emit immaginiArrivate();
}

QCoro::Task<> EditorAllegatoPage::selezionaImmagini()
{
    tk::Guardia g(this);
    if (m_occupato)
        co_return;
    QCoro::Task<QStringList> scelta = SceltaFile::scegliFile(QStringLiteral("Seleziona immagini"), QStringLiteral("Immagini"),
                                                    {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")});
    const QStringList scelti = co_await scelta;
    TK_ESCI_SE_CHIUSA(g);
    if (scelti.isEmpty())
        co_return;
    // The form turns into a spinner while the chosen files are read and prepared.
    m_occupato = true;
    ricostruisci();
    // Pictures only, read whatever their size, and each prepared, or refused saying why.
    auto lettura = leggiPercorsi(this, scelti,
                                 {.limiteDimensione = false,
                                  .massimo = 0,
                                  .testoFormato = QStringLiteral("Formato non supportato (%1). Usa JPG o PNG."),
                                  .mostraIlleggibile = true,
                                  .nonPreparata = [this](const QString &percorso) {
                                      tk::console(QStringLiteral("Errore durante l'elaborazione dell'immagine in background: ")
                                                  + percorso);
                                      tk::BarraMessaggio::mostra(
                                          this, {.testo = QStringLiteral("Errore durante l'elaborazione di un'immagine."),
                                                 .tipo = tk::TipoMessaggio::Errore});
                                  }},
                                 [this](FileDaCaricare f) -> QCoro::Task<bool> {
                                     // Chosen images are not part of the stored baseline, so each
                                     // counts as a change.
                                     aggiungiImmagine(f.b64, false);
                                     co_return true;
                                 });
    co_await lettura;
    TK_ESCI_SE_CHIUSA(g);
    m_occupato = false;
    ricostruisci();
}

QCoro::Task<> EditorAllegatoPage::salvaUscendo()
{
    tk::Guardia g(this);
    // m_uscitaInCorso makes a second back press during the wait do nothing.
    if (m_eliminato || m_occupato || m_uscitaInCorso)
        co_return;
    m_uscitaInCorso = true;
    // Suspends until caricaImmaginiEsistenti emits immaginiArrivate.
    if (m_immaginiInArrivo) {
        // Compared against every stored image, never against part of them.
        co_await qCoro(this, &EditorAllegatoPage::immaginiArrivate);
        TK_ESCI_SE_CHIUSA(g);
    }
    m_uscitaInCorso = false;
    // A delete or another action may have started during the wait.
    if (m_eliminato || m_occupato)
        co_return;
    const QString titolo = m_titolo->testo().trimmed();
    const QString descrizione = m_descrizione->toPlainText().trimmed();
    if (m_esistente) {
        // The lists are compared in order, so removing an image and adding it back moves it to the
        // end and counts as a change.
        if (titolo == m_titoloCaricato && descrizione == m_descrizioneCaricata && m_immagini == m_immaginiCaricate) {
            chiudi(false);
            co_return;
        }
        // After a failed read the changes are never sent. The message goes to the navigator, which
        // outlives the closed page.
        if (m_letturaFallita) {
            tk::Navigatore *nav = navigatore();
            chiudi(false);
            if (nav)
                tk::BarraMessaggio::mostra(nav, {.testo = QStringLiteral("Immagini non caricate: modifiche non salvate."),
                                                 .tipo = tk::TipoMessaggio::Errore});
            co_return;
        }
    } else if (titolo.isEmpty() && descrizione.isEmpty() && m_immagini.isEmpty()) {
        // A new attachment left entirely empty is discarded without a request.
        chiudi(false);
        co_return;
    }
    // A title that is empty once made sendable gets the default title.
    QString titoloInviato = testoInviabile(titolo);
    if (titoloInviato.isEmpty())
        titoloInviato = QStringLiteral("Allegato Senza Titolo");
    Json lista = Json::array();
    for (const QString &i : m_immagini)
        lista.push_back(json::stringa(i));
    // An edit sends the id first. Both commands then carry title, description and the full image
    // list.
    Comando comando(m_esistente ? QStringLiteral("modifica_dettagli_allegato_allenamento")
                                : QStringLiteral("aggiungi_allegato_allenamento"));
    if (m_esistente)
        comando << m_id;
    comando << titoloInviato << testoInviabile(descrizione);
    comando.json(lista);
    // The timeout grows with the command length, which includes all the base64 images.
    const std::chrono::milliseconds limite = tempoLimiteSalvataggio(comando.lunghezza());
    m_occupato = true;
    ricostruisci();
    QCoro::Task<tk::Esito<QString>> invio = chiedi(comando, limite);
    const tk::Esito<QString> ricevuta = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    m_occupato = false;
    // On failure the page stays with the form restored and an error shown, so back can try again.
    if (!ricevuta) {
        tk::console(QStringLiteral("Errore salvataggio automatico: ")
                    + (nessunRisultato(ricevuta) ? QStringLiteral("il server ha rifiutato l'allegato") : ricevuta.errore()));
        ricostruisci();
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Errore durante il salvataggio."),
                                          .tipo = tk::TipoMessaggio::Errore});
        co_return;
    }
    // Result true tells the caller the attachment was saved.
    chiudi(true);
}

QCoro::Task<> EditorAllegatoPage::elimina()
{
    tk::Guardia g(this);
    if (!m_esistente || m_occupato || m_eliminato)
        co_return;
    tk::Attesa<bool> domanda =
        tk::conferma(this, {.titolo = QStringLiteral("Conferma Eliminazione"),
                            .testo = QStringLiteral("Sei sicuro di voler eliminare definitivamente questo allegato?"),
                            .conferma = QStringLiteral("Elimina"),
                            .distruttiva = true});
    const bool si = co_await domanda;
    TK_ESCI_SE_CHIUSA(g);
    // The state is checked again because another action may have started while the question was
    // open.
    if (!si || m_occupato || m_eliminato)
        co_return;
    m_occupato = true;
    // Set before the request so the image loop and salvaUscendo stop. Both flags are cleared again
    // if the delete fails.
    m_eliminato = true;
    ricostruisci();
    QCoro::Task<tk::Esito<QString>> invio = chiedi(Comando(QStringLiteral("elimina_allegato_allenamento")) << m_id);
    const tk::Esito<QString> ricevuta = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    if (!ricevuta) {
        tk::console(QStringLiteral("Errore eliminazione allegato: ")
                    + (nessunRisultato(ricevuta) ? QStringLiteral("il server ha rifiutato l'eliminazione") : ricevuta.errore()));
        m_occupato = false;
        m_eliminato = false;
        ricostruisci();
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Errore durante il salvataggio."),
                                          .tipo = tk::TipoMessaggio::Errore});
        co_return;
    }
    // The navigator is taken before chiudi, so the message can still appear after the page is
    // gone.
    tk::Navigatore *nav = navigatore();
    chiudi(true);
    if (nav)
        tk::BarraMessaggio::mostra(nav, {.testo = QStringLiteral("Allegato eliminato.")});
}
