/*
 * Exposes the machine's video inputs through Qt Multimedia as camera sources. `camere` builds the
 * picker's list and opener. Each source wires a QCamera, a QImageCapture and a QVideoSink into one
 * capture session in its constructor; `avvia` then starts the camera and `scatta` asks for a
 * still. Every failure goes through `fallisci`, whose `m_fallita` flag makes the error one-shot
 * and silences later readiness, still and frame signals.
 */
#include "sorgente_fotocamera_qt.h"

#include <QVideoFrame>

namespace fotocamera {

Camere SorgenteFotocameraQt::camere()
{
    Camere c;
    // Rebuilt on each call, so the list reflects the inputs at the time of asking. An unnamed
    // input gets the count of entries listed before it plus one: with three inputs and the second
    // unnamed, it becomes "Fotocamera 2".
    c.elenco = [] {
        const QCameraDevice predefinita = QMediaDevices::defaultVideoInput();
        QList<Dispositivo> elenco;
        for (const QCameraDevice &d : QMediaDevices::videoInputs()) {
            const QString nome = d.description().isEmpty()
                                     ? QStringLiteral("Fotocamera %1").arg(elenco.size() + 1)
                                     : d.description();
            // The default input goes to the front; the others keep Qt's order.
            if (d == predefinita)
                elenco.prepend({d.id(), nome});
            else
                elenco.append({d.id(), nome});
        }
        return elenco;
    };
    // Looks the choice up again by id. When no input matches, `trovato` stays a null device and
    // `avvia` reports the camera as unplugged.
    c.apri = [](const Dispositivo &scelto) -> std::unique_ptr<SorgenteFotocamera> {
        QCameraDevice trovato;
        for (const QCameraDevice &d : QMediaDevices::videoInputs())
            if (d.id() == scelto.id)
                trovato = d;
        return std::make_unique<SorgenteFotocameraQt>(trovato);
    };
    return c;
}

SorgenteFotocameraQt::SorgenteFotocameraQt(const QCameraDevice &dispositivo, QObject *genitore)
    : SorgenteFotocamera(genitore), m_dispositivo(dispositivo), m_camera(dispositivo)
{
    m_sessione.setCamera(&m_camera);
    m_sessione.setImageCapture(&m_cattura);
    m_sessione.setVideoSink(&m_vista);

    connect(&m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString &testo) {
        fallisci(testo);
    });
    connect(&m_cattura, &QImageCapture::errorOccurred, this,
            [this](int, QImageCapture::Error, const QString &testo) { fallisci(testo); });
    connect(&m_cattura, &QImageCapture::readyForCaptureChanged, this, [this](bool si) {
        if (!m_fallita)
            emit prontaCambiata(si);
    });
    connect(&m_cattura, &QImageCapture::imageCaptured, this, [this](int, const QImage &immagine) {
        if (m_fallita)
            return;
        if (immagine.isNull())
            fallisci(QStringLiteral("immagine vuota"));
        else
            emit scattata(immagine);
    });
    connect(&m_dispositivi, &QMediaDevices::videoInputsChanged, this, [this] {
        if (!QMediaDevices::videoInputs().contains(m_dispositivo))
            fallisci(QStringLiteral("fotocamera scollegata"));
    });
    // Frames may come from a streaming thread: only the newest waiting one is converted.
    connect(
        &m_vista, &QVideoSink::videoFrameChanged, this,
        [this](const QVideoFrame &f) {
            // Runs on the thread that delivered the frame. The first frame raises the counter from
            // 0 and queues a conversion. Frames that arrive while one is queued undo their
            // increment and are dropped, so at most one conversion waits at a time.
            if (m_fotogrammiInCoda.fetch_add(1) > 0) {
                --m_fotogrammiInCoda;
                return;
            }
            QMetaObject::invokeMethod(
                this,
                [this, f] {
                    // Reset on the owning thread before converting, so the next frame can queue
                    // again. The frame converted is the copy `f` taken when this call was queued.
                    m_fotogrammiInCoda = 0;
                    if (m_fallita)
                        return;
                    const QImage immagine = f.toImage();
                    if (!immagine.isNull())
                        emit fotogramma(immagine);
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

SorgenteFotocameraQt::~SorgenteFotocameraQt()
{
    // Marked failed first, so `fallisci` stays silent while the camera stops.
    m_fallita = true;
    m_camera.stop();
}

void SorgenteFotocameraQt::avvia()
{
    if (m_dispositivo.isNull()) {
        fallisci(QStringLiteral("fotocamera scollegata"));
        return;
    }
    // An error the camera raised while being set up, before the connections existed, is reported
    // here rather than lost.
    if (m_camera.error() != QCamera::NoError) {
        fallisci(m_camera.errorString());
        return;
    }
    m_camera.start();
}

bool SorgenteFotocameraQt::pronta() const
{
    return !m_fallita && m_cattura.isReadyForCapture();
}

void SorgenteFotocameraQt::scatta()
{
    // `capture` returns a negative id when it cannot start. Its error text may be empty, in which
    // case a fixed cause is used.
    if (m_cattura.capture() < 0 && !m_fallita)
        fallisci(m_cattura.errorString().isEmpty() ? QStringLiteral("scatto non riuscito") : m_cattura.errorString());
}

void SorgenteFotocameraQt::fallisci(const QString &causa)
{
    // Only the first failure is reported; later ones, including any raised by the stop below,
    // return here.
    if (m_fallita)
        return;
    m_fallita = true;
    m_camera.stop();
    emit errore(causa.isEmpty() ? QStringLiteral("errore del dispositivo") : causa);
}

} // namespace fotocamera

// The library's entry (see sorgente_fotocamera.h).
extern "C" Q_DECL_EXPORT void saettix_camere_di_sistema(fotocamera::Camere *camere)
{
    *camere = fotocamera::SorgenteFotocameraQt::camere();
}
