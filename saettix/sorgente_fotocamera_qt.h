#pragma once
// A camera of this machine through Qt Multimedia: QCamera in a QMediaCaptureSession
// with a QImageCapture for the still and a QVideoSink for the live view.
// Built only when Qt Multimedia is present, into the library that fotocamera.cpp loads
// at the first picture (saettix/CMakeLists.txt).
//
// The device is opened by `avvia` and released when the source is destroyed.
// Every failure of the camera or of the capture, and the device leaving the
// list of inputs (unplugged), is reported once through `errore`.
#include "sorgente_fotocamera.h"

#include <QCamera>
#include <QCameraDevice>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoSink>

#include <atomic>

namespace fotocamera {

class SorgenteFotocameraQt : public SorgenteFotocamera
{
    Q_OBJECT
public:
    // The machine's cameras, the default one first.
    static Camere camere();

    explicit SorgenteFotocameraQt(const QCameraDevice &dispositivo, QObject *genitore = nullptr);
    ~SorgenteFotocameraQt() override;

    void avvia() override;
    bool pronta() const override;
    void scatta() override;

private:
    void fallisci(const QString &causa);

    QCameraDevice m_dispositivo;
    QMediaDevices m_dispositivi;
    QCamera m_camera;
    QImageCapture m_cattura;
    QVideoSink m_vista;
    QMediaCaptureSession m_sessione;
    std::atomic<int> m_fotogrammiInCoda{0};
    bool m_fallita = false;
};

} // namespace fotocamera
