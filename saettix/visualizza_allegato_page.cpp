/*
 * Shows one training attachment: a card with its title and description, then a grid of square
 * image tiles that fills in as images arrive, with a spinner until loading ends. A static
 * coroutine holding only a QPointer to the page reads each image from a cached file checked
 * against its version, or asks the server for it, decodes it off the GUI thread and hands it to
 * `aggiungi`. `aggiungi` and then `fine` each rebuild the page. A tile opens a
 * `FullScreenImageViewer`, whose zoomable view paints the image fitted on black.
 */
#include "visualizza_allegato_page.h"

#include "allenamenti_archivio.h"
#include "comando.h"
#include "copia_versionata.h"
#include "dati_globali.h"
#include "link_score.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/lavori.h"
#include "toolkit/navigatore.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QBuffer>
#include <QDir>
#include <QGridLayout>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cmath>

using namespace std::chrono_literals;

namespace {

QImage leggiImmagine(const QByteArray &dati)
{
    // The buffer reads the bytes in place, so the format comes from their content and not from a
    // file name.
    QBuffer b;
    b.setData(dati);
    b.open(QIODevice::ReadOnly);
    QImageReader r(&b);
    r.setDecideFormatFromContent(true);
    return r.read();
}

// A square tile filled with its image, corners rounded; a tap opens it.
class Tessera : public QWidget
{
public:
    // The image is kept full size and scaled only when painted.
    Tessera(QImage img, std::function<void()> tocco) : m_img(std::move(img)), m_tocco(std::move(tocco))
    {
        setObjectName(QStringLiteral("tesseraImmagine"));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setMinimumSize(60, 60);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w; }
    QSize sizeHint() const override { return {200, 200}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Keeps the tile square even when its layout ignores heightForWidth.
        if (height() != width())
            setFixedHeight(width());
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath bordo;
        bordo.addRoundedRect(QRectF(rect()), 12, 12);
        p.setClipPath(bordo);
        // The scaled copy is cached and redone only when the physical size changes, e.g. after a
        // resize or on a screen with a different pixel ratio.
        if (m_scalata.size() != size() * devicePixelRatioF()) {
            // KeepAspectRatioByExpanding covers the whole square, so the overflow on one side is
            // centred at a negative offset and cut off by the rounded clip.
            m_scalata = m_img.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            m_scalata.setDevicePixelRatio(devicePixelRatioF());
        }
        const QSizeF s = m_scalata.deviceIndependentSize();
        p.drawImage(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), m_scalata);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Counts as a tap only when the left button is released inside the tile, so a press
        // dragged off it and released outside does nothing.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_tocco)
            m_tocco();
    }

private:
    QImage m_img;
    QImage m_scalata;
    std::function<void()> m_tocco;
};

class VistaImmagine : public tk::AreaZoom
{
public:
    explicit VistaImmagine(QImage img) : m_img(std::move(img))
    {
        setObjectName(QStringLiteral("vistaImmagine"));
        impostaLimiti(0.5, 4, 60);
    }
    QRectF adattato() const
    {
        // A null image gives an empty rectangle, so nothing but the black ground is drawn.
        if (m_img.isNull())
            return {};
        QSizeF s = m_img.size();
        // Fits the image inside the view: 2000×1000 in 800×800 gives 800×400, centred with 200
        // pixels above and below.
        s.scale(size(), Qt::KeepAspectRatio);
        return QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s);
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        // The black fill comes before the base painting, which draws the content over it.
        QPainter(this).fillRect(rect(), Qt::black);
        tk::AreaZoom::paintEvent(e);
    }
    void dipingiContenuto(QPainter &p) override { p.drawImage(adattato(), m_img); }

private:
    QImage m_img;
};

} // namespace

VisualizzaAllegatoPage::VisualizzaAllegatoPage(QString idAllegato, AllegatoAllenamento datiAllegato, QWidget *genitore)
    : tk::Pagina(genitore)
    , m_id(std::move(idAllegato))
    , m_dati(datiAllegato.is_object() ? std::move(datiAllegato) : Json::object())
{
    setObjectName(QStringLiteral("visualizzaAllegato"));
}

QString VisualizzaAllegatoPage::fileImmagine(const QString &cartella, const QString &id, int i)
{
    return QDir(cartella).filePath(QStringLiteral("allegato_%1_%2.png").arg(id).arg(i));
}

QString VisualizzaAllegatoPage::fileVersione(const QString &cartella, const QString &id, int i)
{
    return QDir(cartella).filePath(QStringLiteral("allegato_%1_%2.hash").arg(id).arg(i));
}

std::optional<QByteArray> VisualizzaAllegatoPage::decodificaImmagine(const QString &risposta, QString *errore)
{
    QString t = risposta.trimmed();
    if (t.startsWith(u'"') && t.endsWith(u'"')) {
        // Only a lone quote reaches here, as it both starts and ends the text: `"` has size 1.
        if (t.size() < 2) {
            if (errore)
                *errore = QStringLiteral("virgolette non chiuse");
            return std::nullopt;
        }
        t = t.mid(1, t.size() - 2);
    }
    std::optional<QByteArray> b = LinkScore::base64Rigoroso(t);
    if (!b && errore)
        *errore = QStringLiteral("testo base64 non valido");
    return b;
}

void VisualizzaAllegatoPage::impostazione()
{
    caricaImmaginiProgressivamente(QPointer<VisualizzaAllegatoPage>(this), m_id, json::lista(m_dati, "immagini"));
}

QCoro::Task<> VisualizzaAllegatoPage::caricaImmaginiProgressivamente(QPointer<VisualizzaAllegatoPage> pagina,
                                                                     QString id, Json immagini)
{
    // The page may be closed during any co_await below, so this is checked after each wait before
    // the page is touched.
    auto mostrata = [&pagina] { return pagina && !pagina->eliminata(); };
    const QString cartella = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The id becomes part of command texts and file names: digits only.
    if (ArchivioAllenamenti::idAllegatoValido(id)) {
        for (std::size_t i = 0; i < immagini.size(); ++i) {
            const QString versione = json::qstr(immagini[i]);
            const QString fileImg = fileImmagine(cartella, id, int(i));
            const QString fileVer = fileVersione(cartella, id, int(i));
            QCoro::Task<std::optional<QByteArray>> copia = copiaVersionata::leggi(fileImg, fileVer, versione);
            const std::optional<QByteArray> tenuta = co_await copia;
            // An empty result with no connection leaves `dati` empty, and the image is skipped
            // quietly at the check further down.
            QByteArray dati = tenuta.value_or(QByteArray());
            if (!tenuta && DatiGlobali::connessione) {
                Comando comando(QStringLiteral("get_imagine_allegato_allenamento"));
                comando << id << qint64(i);
                QCoro::Task<tk::Esito<QString>> invio = chiedi(comando, 30s);
                const tk::Esito<QString> r = co_await invio;
                // A refused or empty reply means there is no image at this index: skipped without
                // a console line.
                if (motivo(r) == Motivo::Rifiuto || motivo(r) == Motivo::Vuota)
                    continue;   // no picture at this place
                // Starts as the request's error, replaced by the decoding or writing error if a
                // later step fails.
                QString errore = r.errore();
                if (r) {
                    if (std::optional<QByteArray> b = decodificaImmagine(*r, &errore)) {
                        QCoro::Task<tk::Esito<>> scrittura = copiaVersionata::scrivi(fileImg, fileVer, versione, *b);
                        const tk::Esito<> scritta = co_await scrittura;
                        // An image is shown only once its copy and version file are written, so a
                        // failed write shows nothing for it and logs the cause.
                        if (scritta)
                            dati = *b;
                        else
                            errore = scritta.errore();
                    }
                }
                if (dati.isEmpty()) {
                    tk::console(QStringLiteral("Errore download immagine allegato %1: %2").arg(i).arg(errore));
                    continue;
                }
            }
            if (dati.isEmpty() || !mostrata())
                continue;
            // The bytes are captured by copy, so the background read works on its own data while
            // this coroutine is suspended.
            auto lettura = [dati] { return leggiImmagine(dati); };
            QImage img = co_await tk::inBackground(lettura);
            // Checked again after the background read: the page may have closed meanwhile, and
            // bytes that do not decode give a null image that is dropped.
            if (mostrata() && !img.isNull())
                pagina->aggiungi({fileImg, std::move(img)});
        }
    }
    if (mostrata())
        pagina->fine();
}

void VisualizzaAllegatoPage::aggiungi(ImmagineCaricata immagine)
{
    m_immagini.append(std::move(immagine));
    ricostruisci();
}

void VisualizzaAllegatoPage::fine()
{
    // Cleared before the rebuild, so `costruisci` leaves the spinner out.
    m_caricamento = false;
    ricostruisci();
    emit caricamentoFinito();
}

void VisualizzaAllegatoPage::costruisci(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    barraTitolo()->impostaTitolo(QStringLiteral("Dettaglio Allegato"));
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, t.larghezzaColonna);
    col->setSpacing(t.spaziatura);

    auto *card = new tk::Card;
    // A missing title shows "Allegato"; a present one is shown as text or as its value.
    const QString titolo = m_dati.contains("titolo") ? json::testoOppureValore(m_dati, "titolo") : QStringLiteral("Allegato");
    auto *rigaTitolo = new QHBoxLayout;
    rigaTitolo->setSpacing(4);
    rigaTitolo->addWidget(tk::etichetta(QStringLiteral("Titolo: "), tk::StileTesto::Grassetto));
    auto *valore = tk::etichetta(titolo);
    valore->setObjectName(QStringLiteral("titoloAllegato"));
    rigaTitolo->addWidget(valore, 1);
    card->colonna()->addLayout(rigaTitolo);
    const QString descrizione = json::testoOppureValore(m_dati, "descrizione");
    // Without a description the divider and its heading are left out too.
    if (!descrizione.isEmpty()) {
        card->colonna()->addWidget(tk::divisore());
        card->colonna()->addWidget(tk::etichetta(QStringLiteral("Descrizione:"), tk::StileTesto::Grassetto));
        auto *d = tk::etichetta(descrizione);
        d->setObjectName(QStringLiteral("descrizioneAllegato"));
        card->colonna()->addWidget(d);
    }
    col->addWidget(card);
    col->addWidget(tk::etichetta(QStringLiteral("Immagini allegate:"), tk::StileTesto::Grassetto));

    if (!m_immagini.isEmpty()) {
        auto *griglia = new QGridLayout;
        griglia->setSpacing(12);
        const int larghezza = std::max(1, width() - 2 * t.margine);
        // One column per 412 pixels (400 plus spacing), rounded up: a width of 800 gives
        // ceil(812/412) = 2 columns, one of 400 gives 1.
        const int colonne = std::max(1, int(std::ceil(double(larghezza + 12) / (400 + 12))));
        for (int c = 0; c < colonne; ++c)
            griglia->setColumnStretch(c, 1);
        for (int i = 0; i < m_immagini.size(); ++i) {
            // The image is copied into the tap lambda, so the full-screen page gets its own copy
            // of it.
            const QImage img = m_immagini[i].immagine;
            griglia->addWidget(new Tessera(img, [this, img] { navigatore()->push(new FullScreenImageViewer(img)); }),
                               i / colonne, i % colonne);
        }
        col->addLayout(griglia);
    }
    if (m_caricamento) {
        auto *spinner = new tk::IndicatoreProgresso;
        spinner->setObjectName(QStringLiteral("caricamentoImmagini"));
        col->addWidget(spinner, 0, Qt::AlignHCenter);
    }
    col->addStretch();
}

// ---- full screen --------------------------------------------------------------

FullScreenImageViewer::FullScreenImageViewer(QImage immagine, QWidget *genitore)
    : tk::Pagina(genitore)
    , m_vista(conserva(new VistaImmagine(std::move(immagine))))
{
    setObjectName(QStringLiteral("fullScreenImageViewer"));
}

void FullScreenImageViewer::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QString());
    barraTitolo()->impostaSfondo(Qt::black);
    // Zero margins let the black view fill the whole area.
    auto *l = new QVBoxLayout(area);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_vista);
}
