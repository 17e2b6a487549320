#pragma once
// The camera picker behind every "Scatta" of the application: a JPEG picture,
// or nothing (no camera, cancelled, failed).
//
//     std::optional<QByteArray> jpeg = co_await fotocamera::scatta(this);
//     TK_ESCI_SE_CHIUSA(g);
//     if (!jpeg) co_return;
//
// This build has no camera layer of its own (the system's multimedia library is
// not part of it): `scatta` shows orange "Nessuna fotocamera disponibile." and
// gives nothing. Tests put a picture in its place with `fotocamera::Sostituzione`.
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

} // namespace fotocamera
