#pragma once
// The camera picker behind every "Scatta" of the application: a JPEG picture,
// or nothing (no camera, cancelled, failed).
//
//     std::optional<QByteArray> jpeg = co_await fotocamera::scatta(this);
//     TK_ESCI_SE_CHIUSA(g);
//     if (!jpeg) co_return;
//
// The cameras are listed at every call: none (or a build without Qt Multimedia)
// shows orange "Nessuna fotocamera disponibile." at once. Otherwise the picker
// (selettore_fotocamera.h) opens over `da`'s window; a camera failure writes the
// console line "Errore fotocamera: " and the cause and shows orange
// "Impossibile usare la fotocamera.". Nothing is shown once `da` is closed.
// Tests put a picture in its place with `fotocamera::Sostituzione`, or their own
// cameras with `fotocamera::SostituzioneCamere`.
#include "sorgente_fotocamera.h"

#include <QByteArray>
#include <QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace fotocamera {

using Scatto = std::function<QCoro::Task<std::optional<QByteArray>>(QWidget *)>;

QCoro::Task<std::optional<QByteArray>> scatta(QWidget *da);

// While alive, `scatta` runs `scatto` instead of the camera (then the previous one again).
class Sostituzione
{
public:
    explicit Sostituzione(Scatto scatto);
    // A fixed picture (nullopt: as if nothing was taken).
    explicit Sostituzione(std::optional<QByteArray> jpeg);
    ~Sostituzione();
    Sostituzione(const Sostituzione &) = delete;
    Sostituzione &operator=(const Sostituzione &) = delete;
    int chiamate() const { return *m_chiamate; }

private:
    Scatto m_precedente;
    std::shared_ptr<int> m_chiamate = std::make_shared<int>(0);
};

// The machine's cameras through Qt Multimedia (no list and no `apri` without it).
Camere camereDiSistema();

// While alive, `scatta` lists and opens `camere` instead of the machine's.
class SostituzioneCamere
{
public:
    explicit SostituzioneCamere(Camere camere);
    ~SostituzioneCamere();
    SostituzioneCamere(const SostituzioneCamere &) = delete;
    SostituzioneCamere &operator=(const SostituzioneCamere &) = delete;

private:
    std::optional<Camere> m_precedenti;
};

} // namespace fotocamera
