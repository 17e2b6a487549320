/*
 * Opens an attachment held in memory as base64. `apriAllegato` decodes it and chooses by
 * extension: pictures go to a pan-and-zoom page, PDF to a widget made by the platform channel
 * "saettix/pdf_viewer", plain text to a selectable label. Types on a short list are written to an
 * owner-only temporary folder under a cleaned name and handed to the "saettix/url_launcher"
 * channel. Anything else, or a launch that fails, is reported with the caller's texts.
 */
#include "nomi_file.h"
#include "visualizzatori_allegati.h"

#include "toolkit/barra_titolo.h"
#include "toolkit/canali.h"
#include "toolkit/console.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QDir>
#include <QGestureEvent>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QSaveFile>
#include <QScrollArea>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

const QColor nero(Qt::black);

} // namespace

VistaZoom::VistaZoom(QWidget *genitore) : QGraphicsView(genitore)
{
    setScene(new QGraphicsScene(this));
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(nero);
    setDragMode(QGraphicsView::ScrollHandDrag);
    // Wheel zoom is anchored under the cursor; `applica` recentres afterwards.
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setRenderHint(QPainter::SmoothPixmapTransform);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The pinch gesture is only delivered to `viewportEvent` once the viewport has grabbed it.
    viewport()->grabGesture(Qt::PinchGesture);
}

void VistaZoom::impostaImmagine(const QImage &img)
{
    // Clearing the scene deletes the previous pixmap item before `m_elemento` points at the new
    // one.
    scene()->clear();
    m_elemento = scene()->addPixmap(QPixmap::fromImage(img));
    m_elemento->setTransformationMode(Qt::SmoothTransformation);
    scene()->setSceneRect(m_elemento->boundingRect());
    // A new image always starts at the fitted size.
    m_zoom = 1.0;
    applica();
}

void VistaZoom::impostaZoom(double z)
{
    // Clamped to the fitted size times 0.5 to 5: a request of 6 gives 5.
    m_zoom = qBound(0.5, z, 5.0);
    applica();
}

void VistaZoom::applica()
{
    // Returns before the divisions below when there is no image or it failed to load.
    if (!m_elemento || m_elemento->pixmap().isNull())
        return;
    const QRectF r = m_elemento->boundingRect();
    // The scale that fits the whole image: 2000×1000 in a 500×500 viewport gives min(0.25, 0.5) =
    // 0.25.
    const double adatta = qMin(viewport()->width() / r.width(), viewport()->height() / r.height());
    // Taken before the new transform, so when zoomed in the point that was in the middle stays
    // there.
    const QPointF centro = mapToScene(viewport()->rect().center());
    setTransform(QTransform::fromScale(adatta * m_zoom, adatta * m_zoom));
    // At or below the fitted size the image is recentred, as it no longer fills the viewport.
    if (m_zoom <= 1.0)
        centerOn(r.center());
    else
        centerOn(centro);
}

void VistaZoom::wheelEvent(QWheelEvent *e)
{
    // One wheel notch of 120 multiplies the zoom by 1.0015^120 ≈ 1.197, a notch back by about
    // 0.835.
    impostaZoom(m_zoom * std::pow(1.0015, e->angleDelta().y()));
    e->accept();
}

void VistaZoom::resizeEvent(QResizeEvent *e)
{
    QGraphicsView::resizeEvent(e);
    // After the base class resizes, the fit is worked out again while the zoom factor is kept.
    applica();
}

bool VistaZoom::viewportEvent(QEvent *e)
{
    if (e->type() == QEvent::Gesture) {
        auto *g = static_cast<QGestureEvent *>(e);
        // The pinch's scale factor multiplies the current zoom; the event is consumed so the view
        // does not handle it too.
        if (auto *pinch = static_cast<QPinchGesture *>(g->gesture(Qt::PinchGesture))) {
            impostaZoom(m_zoom * pinch->scaleFactor());
            return true;
        }
    }
    return QGraphicsView::viewportEvent(e);
}

VisualizzatoreImmagine::VisualizzatoreImmagine(QByteArray c, QWidget *genitore)
    : tk::Pagina(genitore), contenuto(std::move(c))
{
    m_vista = conserva(new VistaZoom);
    m_vista->setObjectName(QStringLiteral("vistaImmagine"));
    QImage img;
    // Bytes that do not decode give a null image, which leaves the view black.
    img.loadFromData(contenuto);
    m_vista->impostaImmagine(img);
}

void VisualizzatoreImmagine::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo({});
    barraTitolo()->impostaSfondo(nero);
    tk::riempi(area, nero);
    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_vista);
}

VisualizzatorePdf::VisualizzatorePdf(QByteArray c, QString nome, QWidget *genitore)
    : tk::Pagina(genitore), contenuto(std::move(c)), nomeFile(std::move(nome))
{}

void VisualizzatorePdf::impostazione()
{
    // The coroutine is started and not awaited; the page shows a spinner until it rebuilds.
    crea();
}

QCoro::Task<> VisualizzatorePdf::crea()
{
    tk::Guardia g(this);
    QVariantMap argomenti;
    argomenti.insert(QStringLiteral("contenuto"), contenuto);
    const tk::RisultatoCanale r =
        co_await tk::Canali::invoca(QStringLiteral("saettix/pdf_viewer"), QStringLiteral("crea"), argomenti);
    TK_ESCI_SE_CHIUSA(g);
    // A result that is not a widget yields null and counts as a failure.
    auto *w = qobject_cast<QWidget *>(r.valore.value<QObject *>());
    if (!r.ok || !w) {
        tk::console(QStringLiteral("Errore visualizzatore PDF: ") + r.errore);
        // A widget that came back alongside an error is deleted; `delete` of null does nothing.
        delete w;
        co_return;
    }
    w->setObjectName(QStringLiteral("vistaPdf"));
    m_vista = conserva(w);
    ricostruisci();
}

void VisualizzatorePdf::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(nomeFile);
    barraTitolo()->impostaSfondo(tk::tema().sfondoBarraTitoloAssistenza);
    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    if (m_vista)
        col->addWidget(m_vista);
    else
        col->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignCenter);
}

VisualizzatoreTesto::VisualizzatoreTesto(QByteArray c, QString nome, QWidget *genitore)
    : tk::Pagina(genitore), contenuto(std::move(c)), nomeFile(std::move(nome))
{}

QString VisualizzatoreTesto::testoMostrato() const
{
    // fromUtf8 turns every malformed sequence into U+FFFD.
    return QString::fromUtf8(contenuto);
}

void VisualizzatoreTesto::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(nomeFile);
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("testo"), 16);
    // Wrapped at 16 pixels so long lines stay readable, and selectable for copying.
    auto *l = tk::etichetta(testoMostrato(), {.dimensione = 16, .aCapo = true});
    l->setObjectName(QStringLiteral("testoAllegato"));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    col->addWidget(l);
    col->addStretch();
}

namespace allegati {

std::optional<QByteArray> decodificaBase64(const QString &b64)
{
    // Any character outside base64 fails the whole decoding; characters that are not Latin-1 are
    // turned into '?' by `toLatin1`, so they fail too.
    auto r = QByteArray::fromBase64Encoding(b64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        return std::nullopt;
    return std::move(r.decoded);
}

bool apribileDalSistema(const QString &e)
{
    static const QStringList sicure = {
        QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("odt"),  QStringLiteral("rtf"),
        QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("ods"),  QStringLiteral("csv"),
        QStringLiteral("ppt"), QStringLiteral("pptx"), QStringLiteral("odp"),  QStringLiteral("gif"),
        QStringLiteral("bmp"), QStringLiteral("webp"), QStringLiteral("tif"),  QStringLiteral("tiff")};
    // Exact match, case included: an extension is found only if it is lower case.
    return sicure.contains(e);
}

// After the last "/" or "\"; control characters and <>:"/\|?* become "_"; no leading
// dot; a device name or nothing becomes "allegato.<ext>"; at most 120 characters.
QString nomeSicuro(const QString &nome, const QString &estensione)
{
    QString n = NomiFile::nomeBase(nome);
    for (QChar &c : n)
        if (c.category() == QChar::Other_Control || QStringLiteral("<>:\"/\\|?*").contains(c))
            c = QLatin1Char('_');
    while (n.startsWith(QLatin1Char('.')))
        n.remove(0, 1);
    n = n.trimmed();
    static const QStringList dispositivi = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                            QStringLiteral("NUL")};
    // Only the part before the first dot is checked, upper case: "con.txt" gives "CON" and
    // "COM1.doc" gives "COM1", both replaced.
    const QString radice = n.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    const bool dispositivo = dispositivi.contains(radice) ||
                             ((radice.startsWith(QLatin1String("COM")) || radice.startsWith(QLatin1String("LPT"))) &&
                              radice.size() == 4 && radice.at(3).isDigit());
    const QString coda = QLatin1Char('.') + estensione;
    // A name that is just its extension, e.g. ".docx" after its dot is stripped, also becomes
    // "allegato.docx".
    if (n.isEmpty() || dispositivo || n == coda.mid(1))
        return QStringLiteral("allegato") + coda;
    if (n.size() > 120)
        n = n.endsWith(coda) && coda.size() < 120 ? n.left(120 - coda.size()) + coda : n.left(120);
    return n;
}

QString cartellaTemporanea()
{
    const QString cartella = QDir(QDir::tempPath()).filePath(QStringLiteral("saettix-allegati"));
    // An empty path tells the caller that the folder cannot be made.
    if (!QDir().mkpath(cartella))
        return {};
    // Read, write and enter for the owner alone.
    QFile::setPermissions(cartella, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return cartella;
}

} // namespace allegati

QCoro::Task<> apriAllegato(tk::Pagina *da, VoceAllegato voce, TestiApertura testi)
{
    tk::Guardia g(da);
    const std::optional<QByteArray> decodificato = allegati::decodificaBase64(voce.b64);
    // Invalid base64 opens nothing and shows a red message.
    if (!decodificato) {
        tk::BarraMessaggio::mostra(da, {.testo = QStringLiteral("Errore durante il download."),
                                        .tipo = tk::TipoMessaggio::Errore});
        co_return;
    }
    const QByteArray byte = *decodificato;
    const QString nome = NomiFile::nomeVisualizzato(voce.nome);
    const QString e = NomiFile::estensione(nome);
    // With no navigator a viewer is built by none of the branches below.
    tk::Navigatore *nav = da->navigatore();
    if (NomiFile::isImmagine(e)) {
        if (nav)
            nav->push(new VisualizzatoreImmagine(byte));
        co_return;
    }
    if (e == QLatin1String("pdf")) {
        if (nav)
            nav->push(new VisualizzatorePdf(byte, nome));
        co_return;
    }
    if (e == QLatin1String("txt")) {
        if (nav)
            nav->push(new VisualizzatoreTesto(byte, nome));
        co_return;
    }
    auto rifiuta = [&] {
        // The message is shown only while the guard still holds the page.
        if (g)
            tk::BarraMessaggio::mostra(da, {.testo = testi.nessunaApp + e, .tipo = tk::TipoMessaggio::Avviso});
    };
    auto errore = [&](const QString &causa) {
        tk::console(QStringLiteral("Errore scrittura allegato: ") + causa);
        if (g && !testi.erroreApertura.isEmpty())
            tk::BarraMessaggio::mostra(da, {.testo = testi.erroreApertura, .tipo = tk::TipoMessaggio::Errore});
    };
    // Types not on the list are never written to disk.
    if (!allegati::apribileDalSistema(e)) {
        rifiuta();
        co_return;
    }
    const QString cartella = allegati::cartellaTemporanea();
    if (cartella.isEmpty()) {
        errore(QStringLiteral("cartella temporanea non disponibile"));
        co_return;
    }
    const QString percorso = QDir(cartella).filePath(allegati::nomeSicuro(nome, e));
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves no
    // partial file under the final name.
    QSaveFile f(percorso);
    // A short write counts as a failure, just as a failed open or commit does.
    if (!f.open(QIODevice::WriteOnly) || f.write(byte) != byte.size() || !f.commit()) {
        errore(f.errorString());
        co_return;
    }
    // The written file is readable and writable by its owner alone.
    QFile::setPermissions(percorso, QFile::ReadOwner | QFile::WriteOwner);
    QVariantMap argomenti;
    argomenti.insert(QStringLiteral("url"), QUrl::fromLocalFile(percorso).toString());
    const tk::RisultatoCanale r =
        co_await tk::Canali::invoca(QStringLiteral("saettix/url_launcher"), QStringLiteral("open"), argomenti);
    // A launch that fails is reported like an unknown type, with the orange text and the
    // extension.
    if (!r.ok)
        rifiuta();
}
