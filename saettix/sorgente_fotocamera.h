#pragma once
// What the camera picker needs of one camera, and how it finds and opens cameras.
// The picker owns the source it opened: destroying it releases the device.
//
//     std::unique_ptr<SorgenteFotocamera> s = camere.apri(camere.elenco().first());
//     connect(s.get(), &SorgenteFotocamera::fotogramma, vista, &VistaFotocamera::mostra);
//     connect(s.get(), &SorgenteFotocamera::scattata, ...);   // after scatta()
//     connect(s.get(), &SorgenteFotocamera::errore, ...);     // the device failed: stop using it
//     s->avvia();
//
// Signals may come at any time after `avvia` (an error even from inside it), always
// on the thread that owns the source.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace fotocamera {

struct Dispositivo
{
    QByteArray id;
    QString nome;
};

class SorgenteFotocamera : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void avvia() = 0;
    // Whether a still can be taken now (see `prontaCambiata`).
    virtual bool pronta() const = 0;
    // Takes one still: `scattata` or `errore` follows.
    virtual void scatta() = 0;

signals:
    void fotogramma(const QImage &immagine);   // the live view
    void prontaCambiata(bool pronta);
    void scattata(const QImage &immagine);
    void errore(const QString &causa);
};

// The cameras as the picker sees them: the list (default first), read when a
// picture is asked for, and how to open one of them.
struct Camere
{
    std::function<QList<Dispositivo>()> elenco;
    std::function<std::unique_ptr<SorgenteFotocamera>(const Dispositivo &)> apri;
};

// The machine's cameras live in a library beside the module, loaded at the first
// picture; its entry `void (Camere *)` fills in the machine's cameras.
inline constexpr char libreriaCamere[] = "fotocamera_qt.so";
inline constexpr char entrataCamere[] = "saettix_camere_di_sistema";

} // namespace fotocamera
