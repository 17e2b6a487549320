#pragma once
// The camera picker: a dialog over the caller's window with the live view of one
// camera, a choice among the cameras when there are several (segments for a few, a
// drop-down list for more; the first one is opened at once), "Annulla" and "Scatta".
//
//     tk::Esito<std::optional<QByteArray>> r = co_await SelettoreFotocamera::scegli(da, camere, elenco);
//     // value: the JPEG taken, or nullopt (Annulla, Esc, `da` or its window gone)
//     // error: the camera's failure (busy, refused, unplugged, capture failed)
//
// The camera is released as soon as the picker closes (or the still is taken),
// not when Qt deletes the dialog. The still is encoded to JPEG on a worker.
#include "sorgente_fotocamera.h"
#include "toolkit/dialoghi.h"
#include "toolkit/esito.h"

#include <QByteArray>
#include <QCoroTask>

#include <memory>
#include <optional>

class QComboBox;
class QPushButton;

namespace tk {
class Segmenti;
}

namespace fotocamera {

class VistaFotocamera;

class SelettoreFotocamera : public tk::Dialogo
{
    Q_OBJECT
public:
    using Esito = tk::Esito<std::optional<QByteArray>>;

    static QCoro::Task<Esito> scegli(QWidget *da, Camere camere, QList<Dispositivo> elenco);

    SelettoreFotocamera(Camere camere, QList<Dispositivo> elenco);
    ~SelettoreFotocamera() override;

    // The index in the list of the camera open now (-1: none).
    int scelta() const { return m_aperta; }
    SorgenteFotocamera *sorgente() const { return m_sorgente.get(); }

private:
    void apri(int indice);
    void rilascia();
    void termina(Esito esito);
    QCoro::Task<> codifica(QImage immagine);

    Camere m_camere;
    QList<Dispositivo> m_elenco;
    std::shared_ptr<Esito> m_esito;
    std::unique_ptr<SorgenteFotocamera> m_sorgente;
    VistaFotocamera *m_vista = nullptr;
    tk::Segmenti *m_segmenti = nullptr;     // a few cameras
    QComboBox *m_elencoCamere = nullptr;    // more

    QPushButton *m_scatta = nullptr;
    int m_aperta = -1;
    bool m_inScatto = false;
};

} // namespace fotocamera
